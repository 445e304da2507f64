// The party panel list on the battle panels' own road: bound and enabled by the panel tasks'
// creation, filled at the battle's start through the facade, stepped by the update task, laid out
// by the draw task, hidden and shaken through the facade's operations and unbound by the teardown.
// The sub-panels not built yet report trap lines, which continue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "../../../Kernel/engine_standin.h"
#include "../../../Kernel/task_fixture.h"
#include "Battle/btl_work.h"
#include "Main/Battle/Cmd/bcm_main.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Cmd/bpp_main.h"
#include "Main/Battle/Panel/bp_semblan.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/OpEd/op_draw.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"

namespace {

std::vector<int32_t> gParty;
const BppMainCalls kCalls = {
    [] { return static_cast<int32_t>(gParty.size()); },
    [](int32_t n) { return gParty[static_cast<size_t>(n)]; },
    [](int32_t) { return static_cast<BtlUnit*>(nullptr); },
    [] { return GuestAddress{0}; },
    [](GuestAddress) { return int32_t{0}; },
    [](int32_t id) { return 10 * id; },
    [](int32_t id) { return id; },
    [](int32_t) { return int32_t{500}; },
    [](int32_t) { return int32_t{50}; },
    [](int32_t) { return 0u; },
    [](int32_t) { return int32_t{0}; },
};
const BppPanelCalls kPlateCalls = {
    [](int32_t) { return static_cast<BpTexSet*>(nullptr); },
    [](int32_t) { return static_cast<BpTexSet*>(nullptr); },
    [] { return 0; },
    [] { return 0u; },
};
const OpDrawCalls kDraw = {[](uint32_t, uint32_t) {}, [](int32_t, uint32_t) { return 1; },
                           [](SgIm2DVertex*, int32_t, int32_t, int32_t, int32_t) {}};

class PartyPanelRoad : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    testing::internal::CaptureStderr();  // the trap lines of the sub-panels not built yet
    for (GuestAddress a : {kBtlWorkPointer, kBpRootTask, kBpSemblanSlot, kBppMainWorkPointer, kBsRootRushSet})
      qz_guest_write32(a, 0);
    gParty = {1, 4};
    bppMainUseCalls(&kCalls);
    bppPanelUseCalls(&kPlateCalls);
    opDrawUseCalls(&kDraw);
    battle = kwlnTaskCreate(nullptr, "battle", 10, nullptr, nullptr, nullptr);
    panel = bpRootCreateTasks(battle);
    ASSERT_NE(panel, nullptr);
    w = static_cast<uint8_t*>(kwlnTaskGetWorkData(panel));
  }
  void TearDown() override {
    // The panel's tasks bound the command menu to a record in this test's heap: unbound again.
    if (bcm_work()) bcmDestroy();
    testing::internal::GetCapturedStderr();
    bppMainUseCalls(nullptr);
    bppPanelUseCalls(nullptr);
    opDrawUseCalls(nullptr);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  BppMainWork* list() const { return reinterpret_cast<BppMainWork*>(w + bp_root::kBpp); }
  void frames(int n) const {
    for (int i = 0; i < n; ++i) {
      bpRootUpdateBattlePanelTask(panel);
      bpRootUpdateBattlePanelDrawTask(panel);
    }
  }

  KwlnTask* battle = nullptr;
  KwlnTask* panel = nullptr;
  uint8_t* w = nullptr;
  QzpcEeFloatModeScope mode_;
};

TEST_F(PartyPanelRoad, PlatesComeInThroughTheFacadeAndLeaveWithTheTasks) {
  EXPECT_EQ(qz_guest_read32(kBppMainWorkPointer), qz_h2g(list()));
  EXPECT_EQ(list()->flags, kBppMainEnabled);

  bpRoot001fdd20();  // the battle starts
  ASSERT_EQ(list()->count, 2);
  frames(8);  // two plates: in place after 2 x 2 + 4 frames
  EXPECT_EQ(list()->slideCounter, 8);
  const BppPanel& top = list()->entries[0].plate;
  const BppPanel& bottom = list()->entries[1].plate;
  EXPECT_EQ(top.hp, 10);
  EXPECT_EQ(bottom.sp, 4);
  EXPECT_EQ(top.slide, 1.0f);
  EXPECT_EQ(top.slideX, 0.0f);

  // A hit on member 4: its plate shakes in the draw task's layouts.
  bpRoot001feea0(4);
  frames(3);
  EXPECT_EQ(bottom.shakeCounter, 3);
  EXPECT_EQ(top.flags & kBppShaking, 0u);

  // A battle event hides the panel; its end shows it again.
  FUN_001FF390();
  frames(6);
  EXPECT_EQ(list()->slideCounter, 2);
  EXPECT_EQ(top.slide, 0.0f);  // the top plate leaves first
  EXPECT_FLOAT_EQ(bottom.slide, 2.0f / 6.0f);
  FUN_001FF3B0();
  frames(6);
  EXPECT_EQ(list()->slideCounter, 8);

  // A party change rebuilds in place.
  gParty = {1, 4, 6};
  bpRoot001fdd40();
  EXPECT_EQ(list()->count, 3);
  EXPECT_EQ(list()->slideCounter, 8 * 10 / 8);

  kwlnTaskDestroyWithHierarchy(battle);
  for (int i = 0; i < 4; ++i) kwlnTaskMain();
  EXPECT_EQ(qz_guest_read32(kBppMainWorkPointer), 0u);
}

}  // namespace
