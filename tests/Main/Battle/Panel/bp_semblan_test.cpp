// The Semblan preview slot: registered at panel creation, a preview opened on the status panel
// (a real panel task: battle kind, fade-in asked, label mode by the hero's stock) with both flag
// bits, the load ending only for an existing preview, a switch that marks it loading again, and
// the shutdown that unregisters the slot.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Event/Fcl/ps_status.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Battle/Panel/bp_semblan.h"
#include "Main/dat_record.h"
#include "sg_test_arena.h"
#include "fresh_process.h"
#include "platform/runtime/trap.h"

namespace {

constexpr GuestAddress kSlot = 0x1A00000;

std::vector<std::string> traps(const std::string& err) {
  std::vector<std::string> out;
  std::istringstream in(err);
  const std::string trap = "qzpc: TRAP ";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(trap, 0) == 0) out.push_back(line.substr(trap.size(), line.find(' ', trap.size()) - trap.size()));
  return out;
}

void APreviewOpensSwitchesAndGoesWithTheSlot() {
  CHILD_CHECK(qz_guest_init() == 0);
  sgtest::open_engine_base(false);
  std::memset(qz_g2h(0x7CE040), 0, 0x100);  // the kernel words: no task lists
  H_Malloc_Init(qz_g2h(0x1800000), 640 * 1024);
  setenv("QZPC_TRAP_CONTINUE", "1", 1);
  qzpc_trap_configure();
  qz_guest_write32(kBpSemblanSlot, 0);
  auto* slot = qz_guest_ptr<BpSemblanSlot>(kSlot);
  std::memset(slot, 0xCD, sizeof *slot);
  bpSemblanInit(slot);
  CHILD_CHECK(qz_guest_read32(kBpSemblanSlot) == kSlot && slot->flags == 0);
  CHILD_CHECK(bpSemblanIsLoading() == 0);
  const auto opened = traps(stderr_of([] { bpSemblanLoad(42); }));
  CHILD_CHECK(opened.empty());
  KwlnTask* panel = qz_guest_ptr<KwlnTask>(slot->panel);
  CHILD_CHECK(slot->panel != 0 && std::string(panel->name) == "psStatus");
  const auto* w = static_cast<const PsStatusWork*>(kwlnTaskGetWorkData(panel));
  CHILD_CHECK(w->kind == 0 && w->fadeInFrames == 5 && w->fadeOutFrames == 1 && w->flags == kPsStatusFadeIn &&
              w->pictureTint == 0xFFFFFFFFu && w->labelMode == 0);
  CHILD_CHECK(slot->flags == (kBpSemblanExists | kBpSemblanLoading) && slot->semblanId == 42);
  CHILD_CHECK(bpSemblanIsLoading() == static_cast<int32_t>(kBpSemblanLoading));
  // The status panel has not loaded its archive yet: the slot stays loading.
  CHILD_CHECK(traps(stderr_of([] { bpSemblanUpdate(); })).empty());
  CHILD_CHECK(slot->flags == (kBpSemblanExists | kBpSemblanLoading));
  // Its archive in (the panel's own loaded bit): a slot loading without a preview stays loading,
  // one whose preview exists stops.
  static_cast<PsStatusWork*>(kwlnTaskGetWorkData(panel))->flags |= kPsStatusLoaded;
  slot->flags = kBpSemblanLoading;
  bpSemblanUpdate();
  CHILD_CHECK(slot->flags == kBpSemblanLoading);
  slot->flags = kBpSemblanExists | kBpSemblanLoading;
  bpSemblanUpdate();
  CHILD_CHECK(slot->flags == kBpSemblanExists);
  slot->flags = kBpSemblanExists;
  bpSemblanSetSemblan(43);
  CHILD_CHECK(slot->semblanId == 43 && slot->flags == (kBpSemblanExists | kBpSemblanLoading));
  bpSemblanShutdown();  // ends the panel task
  CHILD_CHECK(qz_guest_read32(kBpSemblanSlot) == 0 && slot->flags == kBpSemblanLoading);
  // Without a registered slot every operation does nothing.
  bpSemblanLoad(44);
  bpSemblanUpdate();
  CHILD_CHECK(slot->semblanId == 43 && bpSemblanIsLoading() == 0);
  // The label mode: 1 once the hero holds two Semblans or more, else 0.
  bpSemblanInit(slot);
  struct Row {
    int held, mode;
  };
  for (const Row r : {Row{1, 0}, Row{2, 1}, Row{3, 1}}) {
    datSemblanClearHeroSemblans();
    for (int k = 0; k < r.held; ++k) {
      DatSemblan& s = datGameData().stock[k];
      s = {};
      s.flags = 1, s.id = static_cast<uint16_t>(100 + k);
    }
    bpSemblanLoad(100);
    const auto* shown = static_cast<const PsStatusWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(slot->panel)));
    if (shown->labelMode != r.mode) fprintf(stderr, "with %d Semblans: label mode %d\n", r.held, shown->labelMode);
    CHILD_CHECK(shown->labelMode == r.mode);
    bpSemblanDestroy();
  }
  datSemblanClearHeroSemblans();
  bpSemblanShutdown();
}
TEST(BpSemblan, APreviewOpensSwitchesAndGoesWithTheSlot) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        APreviewOpensSwitchesAndGoesWithTheSlot();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
