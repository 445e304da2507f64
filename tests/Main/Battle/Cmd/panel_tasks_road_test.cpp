// The requests, the battle-start overlay and the action-start banner on the battle panels' own
// road: bound by the panel tasks' creation, answered and started through the facade, stepped by
// the update task, drawn by the draw task and unbound by the teardown. The sub-panels not built
// yet report trap lines, which continue; the cues and the drawing calls are recorded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../../Kernel/engine_standin.h"
#include "../../../Kernel/task_fixture.h"
#include "Battle/btl_work.h"
#include "Main/Battle/Cmd/bai_main.h"
#include "Main/Battle/Cmd/bas_main.h"
#include "Main/Battle/Cmd/bcm_main.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Cmd/bpo_main.h"
#include "Main/Battle/Cmd/bse_main.h"
#include "Main/Battle/Panel/bp_semblan.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/OpEd/op_draw.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"
#include "battle_table_builder.h"

namespace {

std::vector<std::string> gCues;
int gTriangles = 0;

void cue(int32_t a, int32_t b, int32_t c, int32_t d) {
  gCues.push_back(std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d));
}
const BseCalls kBseCalls = {bpRoot001fe510, cue};
const BaiCalls kBaiCalls = {bsRootGetRaster, cue};
const BpoCalls kBpoCalls = {bpResGetTexture, cue};
const OpDrawCalls kDraw = {[](uint32_t, uint32_t) {}, [](int32_t, uint32_t) { return 1; },
                           [](SgIm2DVertex*, int32_t, int32_t, int32_t, int32_t) { ++gTriangles; }};

uint32_t rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

class PanelRoad : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    testing::internal::CaptureStderr();  // the trap lines of the sub-panels not built yet
    for (GuestAddress a : {kBtlWorkPointer, kBpRootTask, kBpSemblanSlot, kBaiWorkPointer}) qz_guest_write32(a, 0);
    battle_table::plant_fusion_table(0x1D40000);  // offers no fusion spell
    gCues.clear();
    gTriangles = 0;
    bseUseCalls(&kBseCalls);
    baiUseCalls(&kBaiCalls);
    bpoUseCalls(&kBpoCalls);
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
    bseUseCalls(nullptr);
    baiUseCalls(nullptr);
    bpoUseCalls(nullptr);
    opDrawUseCalls(nullptr);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  uint32_t flags() const { return rd32(w); }
  GuestAddress at(uint32_t offset) const { return qz_h2g(w + offset); }
  void update() const { bpRootUpdateBattlePanelTask(panel); }
  void draw() const { bpRootUpdateBattlePanelDrawTask(panel); }

  KwlnTask* battle = nullptr;
  KwlnTask* panel = nullptr;
  uint8_t* w = nullptr;
  QzpcEeFloatModeScope mode_;
};

TEST_F(PanelRoad, TheRecordsAreBoundInTheBlockAndAnsweredThroughTheFacade) {
  EXPECT_EQ(qz_guest_read32(kBseWorkPointer), at(bp_root::kBse));
  EXPECT_EQ(qz_guest_read32(kBasWorkPointer), at(bp_root::kBas));
  EXPECT_EQ(qz_guest_read32(kBaiWorkPointer), at(bp_root::kBai));
  EXPECT_EQ(qz_guest_read32(kBpoWorkPointer), at(bp_root::kBpo));

  bpRootBeginCommandInput();
  bseRequestSelection(1);
  EXPECT_NE(flags() & kBpSelectionPending, 0u);
  EXPECT_EQ(rd32(w + bp_root::kSelectionKind), 1u);
  EXPECT_NE(bseIsSelectionPending(), 0);
  bpRoot001fe3b0(42);  // the battle's answer
  EXPECT_EQ(flags() & kBpSelectionPending, 0u);
  EXPECT_EQ(bseIsSelectionPending(), 0);
  EXPECT_EQ(bseGetSelectionResult(), 42);
  bseRequestSelection(0);
  bpRoot001fe430();  // cancelled
  EXPECT_NE(bseWasSelectionCancelled(), 0);
  EXPECT_EQ(gCues, std::vector<std::string>{"0 0 0 2"});

  basRequestAnalyze(7);  // through the program's own post
  EXPECT_NE(flags() & kBpAnalyzePending, 0u);
  EXPECT_EQ(rd32(w + bp_root::kAnalyzeUnit), 7u);
  bpRootCompleteAnalyze();
  EXPECT_EQ(flags() & kBpAnalyzePending, 0u);
  EXPECT_EQ(basIsAnalyzePending(), 0);

  kwlnTaskDestroyWithHierarchy(battle);
  for (int i = 0; i < 4; ++i) kwlnTaskMain();
  EXPECT_EQ(qz_guest_read32(kBseWorkPointer), 0u);
  EXPECT_EQ(qz_guest_read32(kBasWorkPointer), 0u);
  EXPECT_EQ(qz_guest_read32(kBpoWorkPointer), 0u);
}

TEST_F(PanelRoad, TheOverlayRunsInTheUpdateTaskUntilTheFacadeSeesItDone) {
  gTriangles = 0;
  draw();
  const int others = gTriangles;  // what the other sub-panels draw
  bpRoot001febf0(1);
  bpRoot001fec50();
  const auto* bai = qz_guest_ptr<BaiWork>(at(bp_root::kBai));
  EXPECT_EQ(bai->kind, 1);
  EXPECT_NE(flags() & kBpBannerRunning, 0u);
  for (int i = 0; i < 60; ++i) update();
  EXPECT_EQ(bai->frame, 60);
  EXPECT_NE(flags() & kBpBannerRunning, 0u);
  gTriangles = 0;
  draw();
  EXPECT_EQ(gTriangles - others, 7);  // tint 2, wedge 1, picture 2, zoom 2
  update();  // the 61st ends it, and the facade sees it at once
  EXPECT_EQ(bpRoot001fecc0(), 0);
  EXPECT_EQ(flags() & kBpBannerRunning, 0u);
  EXPECT_EQ(gCues, std::vector<std::string>{"1 0 7 5"});
}

TEST_F(PanelRoad, TheBannerStartsThroughTheFacadeAndShowsThirtyDrawnFrames) {
  gTriangles = 0;
  draw();
  const int others = gTriangles;  // what the other sub-panels draw
  bpRoot001fef30(0);
  EXPECT_EQ(gCues, std::vector<std::string>{"1 15 2 15"});
  const auto* bpo = qz_guest_ptr<BpoWork>(at(bp_root::kBpo));
  int drawn = 0;
  for (int i = 0; i < 32; ++i) {
    update();
    gTriangles = 0;
    draw();
    if (gTriangles - others == 6) ++drawn;
    else EXPECT_EQ(gTriangles - others, 0);
  }
  EXPECT_EQ(drawn, 30);
  EXPECT_EQ(bpo->flags & kBpoShowing, 0u);
}

}  // namespace
