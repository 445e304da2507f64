// The carry-over import: its task and script commands over the real data store, in fresh
// processes where the compendium calls (not built yet) report their trap and continue. The card
// flow cannot start (its slot list gets no memory): the test stands in for it between the task's
// two states.
#include "Kernel/hmalloc_import.h"
#include "Kernel/mc.h"

#include <gtest/gtest.h>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/new_game.h"
#include "Main/dat.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "fresh_process.h"
#include "kernel_main_fixture.h"

namespace {

using namespace kernel_main_test;

// The system's services, but a slot list that gets no memory: the card flow does not start.
void card_flow_without_memory() {
  static McServices s = mcServices();
  s.cmdListCreate = [](uint32_t, uint32_t, int32_t, int32_t) -> GuestAddress { return 0; };
  mcUseServices(&s);
}

KwlnTask* import_task() { return qz_guest_ptr<KwlnTask>(hmallocImportTask()); }
const HmallocImportWork* import_work() {
  return static_cast<const HmallocImportWork*>(kwlnTaskGetWorkData(import_task()));
}

void ALoadedSaveCarriesThePointsAndTheTableFlagsOnly() {
  start_kernel();
  card_flow_without_memory();
  std::memset(&datGameData(), 0, sizeof(DatGameData));
  datAllocHeroEquipmentBag();
  plant_zeroed_item_tables();
  datSetFlag(516, 1);   // carried, cleared by the save
  datSetFlag(600, 1);   // not carried: stays
  CHILD_CHECK(hmallocCmdStartCarryOverImport() == 1);
  CHILD_CHECK(hmallocImportTask() != 0);
  CHILD_CHECK(hmallocCmdPollCarryOverImport() == 0);
  const std::vector<std::string> first = events(stderr_of([] { kwlnTaskMain(); }));
  // The memory-card flow could not start: no card task, and nothing else was called.
  KERNEL_CHILD_EXPECT_EVENTS(first, std::vector<std::string>{});
  CHILD_CHECK(import_work()->card == 0);
  CHILD_CHECK(qz_guest_read32(kHmallocImportModeWord) == 1);
  CHILD_CHECK(qz_guest_read32(kKwlnLoadedDataWord) == 0);
  // The card flow fills the buffers and reports a load.
  auto* hero = qz_guest_ptr<DatUnit>(kwln::word(kwln::kImportHeroUnit));
  hero->academics = 11;
  hero->charm = 22;
  hero->courage = 33;
  auto* flags = qz_guest_ptr<uint32_t>(kwln::word(kwln::kImportEventFlags));
  for (int32_t f : {4832, 5089, 600, 700}) flags[f / 32] |= 1u << (f % 32);
  auto* records = qz_guest_ptr<DatSemblan>(kwln::word(kwln::kImportCompendium));
  records[0].flags = 1;  // record 0 counts like any other
  records[5].flags = 1;
  records[5].id = 77;
  records[6].id = 78;  // not valid
  const GuestAddress buffers[] = {kwln::word(kwln::kImportHeroUnit), kwln::word(kwln::kImportCompendium),
                                  kwln::word(kwln::kImportEventFlags), kwln::word(kwln::kImportChunk24)};
  for (GuestAddress b : buffers) CHILD_CHECK(b != 0);
  qz_guest_write32(kKwlnLoadedDataWord, 1);
  kwlnTaskMain();
  CHILD_CHECK(qz_guest_read32(kHmallocImportModeWord) == 0);
  CHILD_CHECK(qz_guest_read32(kKwlnLoadedDataWord) == 0);
  CHILD_CHECK(datGetAcademicPoint(1) == 11 && datGetCharmPoint(1) == 22);
  CHILD_CHECK(datGetFlag(4832) == 1 && datGetFlag(5089) == 1 && datGetFlag(516) == 0);
  CHILD_CHECK(datGetFlag(600) == 1 && datGetFlag(700) == 0);  // outside the table: unchanged
  // Valid records get fresh records registered in the compendium; invalid ones do not.
  CHILD_CHECK(datGameData().compendium[77].id == 77);
  CHILD_CHECK(datGameData().compendium[78].id == 0);
  for (GuestAddress b : buffers) CHILD_CHECK(std::count(engine().freed.begin(), engine().freed.end(), b) == 1);
  for (GuestAddress w : {kwln::kImportHeroUnit, kwln::kImportCompendium, kwln::kImportEventFlags, kwln::kImportChunk24})
    CHILD_CHECK(kwln::word(w) == 0);
  CHILD_CHECK(import_work()->result == 1);
  CHILD_CHECK(hmallocCmdPollCarryOverImport() == 0);
  kwlnTaskMain();  // the task ends
  CHILD_CHECK(hmallocCmdPollCarryOverImport() == 1);
  CHILD_CHECK(hmallocImportTask() == 0);
  _exit(0);
}
TEST(CarryOverImport, ALoadedSaveCarriesThePointsAndTheTableFlagsOnly) {
  expect_child_passes(ALoadedSaveCarriesThePointsAndTheTableFlagsOnly);
}

void NothingLoadedAppliesNothingAndEndsWithMinusOne() {
  start_kernel();
  card_flow_without_memory();
  std::memset(&datGameData(), 0, sizeof(DatGameData));
  datAllocHeroEquipmentBag();
  plant_zeroed_item_tables();
  datSetFlag(516, 1);
  hmallocCmdStartCarryOverImport();
  kwlnTaskMain();
  qz_guest_ptr<uint32_t>(kwln::word(kwln::kImportEventFlags))[516 / 32] = 0;  // the save would clear it
  kwlnTaskMain();
  CHILD_CHECK(import_work()->result == -1);
  CHILD_CHECK(datGetFlag(516) == 1);
  CHILD_CHECK(kwln::word(kwln::kImportEventFlags) == 0);
  _exit(0);
}
TEST(CarryOverImport, NothingLoadedAppliesNothingAndEndsWithMinusOne) {
  expect_child_passes(NothingLoadedAppliesNothingAndEndsWithMinusOne);
}

void WithoutATaskThePollReportsNothingLoadedAndIsDone() {
  start_kernel();
  card_flow_without_memory();
  kwln::set_word(kSgCallocWord, 0);  // no engine memory: no work, no task
  CHILD_CHECK(hmallocCmdStartCarryOverImport() == 1);
  CHILD_CHECK(hmallocImportTask() == 0);
  CHILD_CHECK(hmallocCmdPollCarryOverImport() == 1);
  _exit(0);
}
TEST(CarryOverImport, WithoutATaskThePollReportsNothingLoadedAndIsDone) {
  expect_child_passes(WithoutATaskThePollReportsNothingLoadedAndIsDone);
}

// An import task that is gone (ended and freed in a pass before the poll ran) ends the wait too,
// and answers the script: 1 when an earlier poll read a loaded save, else 0 (not what an earlier
// command left in the return register).
void AnImportTaskAlreadyGoneEndsThePoll() {
  start_kernel();
  card_flow_without_memory();
  std::memset(&datGameData(), 0, sizeof(DatGameData));
  datAllocHeroEquipmentBag();
  plant_zeroed_item_tables();
  auto* script = static_cast<ScrProcessRecord*>(kwln::sg_calloc(1, sizeof(ScrProcessRecord), 0x40000));
  CHILD_CHECK(script != nullptr);
  qz_guest_write32(kScrCurrentScript, qz_h2g(script));
  for (const int32_t loaded : {0, 1}) {
    CHILD_CHECK(hmallocCmdStartCarryOverImport() == 1);
    KwlnTask* task = import_task();
    CHILD_CHECK(task != nullptr);
    if (loaded) {
      // The card flow has applied a save, and a poll has read it.
      static_cast<HmallocImportWork*>(kwlnTaskGetWorkData(task))->result = 1;
      CHILD_CHECK(hmallocCmdPollCarryOverImport() == 0);
    }
    script->types[kScrReturnRegister] = kScrTypeInt;
    script->values[kScrReturnRegister] = 7;  // what an earlier command answered
    task->destroyDelay = 0;
    kwlnTaskDestroy(task);
    CHILD_CHECK(kwlnTaskExists(task) == 0);
    CHILD_CHECK(hmallocCmdPollCarryOverImport() == 1);
    CHILD_CHECK(hmallocImportTask() == 0);
    CHILD_CHECK(script->types[kScrReturnRegister] == kScrTypeInt);
    CHILD_CHECK(script->values[kScrReturnRegister] == loaded);
  }
  qz_guest_write32(kScrCurrentScript, 0);
  _exit(0);
}
TEST(CarryOverImport, AnImportTaskAlreadyGoneEndsThePoll) { expect_child_passes(AnImportTaskAlreadyGoneEndsThePoll); }

}  // namespace
