// Carry-over import.
#include "Kernel/hmalloc_import.h"

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/main.h"
#include "Kernel/mc.h"
#include "Kernel/new_game.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"

const int32_t kHmallocCarriedFlags[kHmallocCarriedFlagCount] = {
    4832, 516,  522,  523,  519,  520,  521,  526,  525,  528,  529,  524,  531,
    4833, 533,  534,  535,  536,  537,  538,  4834, 5072, 5073, 5074, 5075, 5076,
    5077, 5078, 5079, 5080, 5081, 5082, 5083, 5084, 5085, 5086, 5087, 5088, 5089};

namespace {

constexpr uint32_t kAllocHint = 0x40000;
constexpr uint32_t kSetupPriority = 4207;
constexpr uint32_t kCompendiumRecords = 256;
constexpr int32_t kHero = 1;

struct Buffer {
  GuestAddress word;
  uint32_t size;
};
constexpr Buffer kBuffers[] = {{kwln::kImportHeroUnit, kHmallocImportHeroSize},
                               {kwln::kImportCompendium, kHmallocImportCompendiumSize},
                               {kwln::kImportEventFlags, kHmallocImportFlagsSize},
                               {kwln::kImportChunk24, kHmallocImportChunk24Size}};

GuestAddress sImportTask = 0;
// The script's answer a poll of this import last gave: 1 once it read a loaded save, else 0.
int32_t sImportAnswer = 0;

template <class T>
T* buffer(GuestAddress word) {
  const GuestAddress a = kwln::word(word);
  return a ? qz_guest_ptr<T>(a) : nullptr;
}

}  // namespace

GuestAddress hmallocImportTask() { return sImportTask; }

void hmallocReleaseImportResources() {
  for (const Buffer& b : kBuffers) {
    if (kwln::word(b.word)) kwln::sg_free(qz_guest_ptr<void>(kwln::word(b.word)));
    kwln::set_word(b.word, 0);
  }
}

void hmallocApplyCarryOverImport() {
  if (const DatUnit* hero = buffer<DatUnit>(kwln::kImportHeroUnit)) {
    datSetAcademicPoint(kHero, hero->academics);
    datSetCharmPoint(kHero, hero->charm);
    datSetCouragePoint(kHero, hero->courage);
  }
  if (const uint32_t* flags = buffer<uint32_t>(kwln::kImportEventFlags)) {
    for (int32_t f : kHmallocCarriedFlags) datSetFlag(f, (flags[f / 32] >> (f % 32)) & 1);
  }
  if (const DatSemblan* records = buffer<DatSemblan>(kwln::kImportCompendium)) {
    for (uint32_t i = 0; i < kCompendiumRecords; ++i) {
      if (!(records[i].flags & 1)) continue;
      // Only the id carries over: the record is made fresh for it.
      DatSemblan fresh{};
      datSemblanInit(&fresh, records[i].id);
      fresh.flags |= 1;
      FUN_0017cd30(&fresh);
    }
  }
}

GuestAddress hmallocUpdateHikitugiDataProcTask(KwlnTask* task) {
  auto* w = static_cast<HmallocImportWork*>(kwlnTaskGetWorkData(task));
  if (!w) return 0;
  switch (w->state) {
    case 0: {
      hmallocReleaseImportResources();
      for (const Buffer& b : kBuffers) {
        void* p = kwln::sg_calloc(1, b.size, kAllocHint);
        kwln::set_word(b.word, p ? qz_h2g(p) : 0);
      }
      kwln::set_word(kKwlnLoadedDataWord, 0);
      kwln::set_word(kHmallocImportModeWord, 1);
      KwlnTask* card = mcCreateProcTask(task, 0);
      w->card = card ? qz_h2g(card) : 0;
      w->state = 1;
      break;
    }
    case 1:
      // Without a card task there is nothing to wait for (the flow could not start).
      if (w->card && kwlnTaskGetState(qz_guest_ptr<KwlnTask>(w->card)) != static_cast<int>(kKwlnTaskEnding)) break;
      kwln::set_word(kHmallocImportModeWord, 0);
      if (kwln::word(kKwlnLoadedDataWord)) {
        w->result = 1;
        hmallocApplyCarryOverImport();
        kwln::set_word(kKwlnLoadedDataWord, 0);
      } else {
        w->result = -1;
      }
      hmallocReleaseImportResources();
      w->state = 3;
      break;
    case 3:
      return kKwlnTaskEnd;
    default:
      break;
  }
  return 0;
}

void hmallocDestroyHikitugiDataProcTask(KwlnTask* task) {
  hmallocReleaseImportResources();
  kwln::sg_free(kwlnTaskGetWorkData(task));
}

int32_t hmallocCmdStartCarryOverImport() {
  auto* w = static_cast<HmallocImportWork*>(kwln::sg_calloc(1, sizeof(HmallocImportWork), kAllocHint));
  KwlnTask* task = w ? kwlnTaskCreateWithAutoPriority(nullptr, kSetupPriority, "HikitugiDataProc",
                                                      hmallocUpdateHikitugiDataProcTask,
                                                      hmallocDestroyHikitugiDataProcTask, w)
                     : nullptr;
  if (w && !task) kwln::sg_free(w);  // no task to own the work
  sImportTask = task ? qz_h2g(task) : 0;
  sImportAnswer = 0;
  return 1;
}

int32_t hmallocCmdPollCarryOverImport() {
  // No import task (its work or task could not be made): nothing was loaded, done at once.
  if (!sImportTask) {
    scrSetIntReturnVal(0);
    return 1;
  }
  KwlnTask* task = qz_guest_ptr<KwlnTask>(sImportTask);
  // Mend: a task already gone (freed at the end of the pass it ended in) is done too, where its
  // freed record was read and the wait never ended.
  if (!kwlnTaskExists(task)) {
    // Mend: the script's answer was left as an earlier command had set it; the work is gone, so
    // the answer is what an earlier poll read (1 for a loaded save), else 0.
    scrSetIntReturnVal(sImportAnswer);
    sImportTask = 0;
    return 1;
  }
  if (kwlnTaskGetState(task) == static_cast<int>(kKwlnTaskEnding)) {
    sImportTask = 0;
    return 1;
  }
  const auto* w = static_cast<const HmallocImportWork*>(kwlnTaskGetWorkData(task));
  if (w && w->result == -1) scrSetIntReturnVal(sImportAnswer = 0);
  if (w && w->result == 1) scrSetIntReturnVal(sImportAnswer = 1);
  return 0;
}

QZ_HOSTFN(hmallocUpdateHikitugiDataProcTask, "ip");
QZ_HOSTFN(hmallocDestroyHikitugiDataProcTask, "vp");
QZ_PATCH(0x7BA248, hmallocCmdStartCarryOverImport, "i");
QZ_PATCH(0x7BA250, hmallocCmdPollCarryOverImport, "i");
