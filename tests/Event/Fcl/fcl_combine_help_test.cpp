// The fusion help node: the field scene hidden for the node's life, input unlocked only once the
// row menu has settled, the confirmed topic's message between panels 7 and 1 going out and coming
// back, the cancel's close, and the end when the menu reports its close.
#include "Event/Fcl/fcl_combine_help.h"
#include "Event/Fcl/fcl_core.h"
#include "fcl_help_fixture.h"

using namespace helptest;

namespace {

class CombineHelp : public HelpNode {
 protected:
  void SetUp() override {
    HelpNode::SetUp();
    plant(0, {{0, 0, 70}, {0, 0, 71}, {0, 0, 72}});
    ASSERT_EQ(fclCombineHelpNodeInit(S(), N()), 0);
    ASSERT_NE(menu(), 0u);
    ASSERT_EQ(state(), kFclCombineHelpBegin);
  }
  void TearDown() override {
    if (menu()) fclCombineHelpNodeDestroy(S(), N());
    HelpNode::TearDown();
  }
  void* frame() { return fclCombineHelpNodeUpdate(S(), N()); }
};

const Log kHide = {"field 0,1", "res 3072=0", "res 3073=0", "res 3074=0"};
const Log kShow = {"field 1,1", "res 3072=1", "res 3073=1", "res 3074=1"};

TEST_F(CombineHelp, FieldHidesOnTheFirstFrameAndInputWaitsForTheMenuToSettle) {
  EXPECT_EQ(frame(), nullptr);
  EXPECT_EQ(take(), kHide);
  EXPECT_EQ(state(), kFclCombineHelpOpening);
  // A confirm while the menu still unfolds is not taken.
  report(kNmCmdConfirmed);
  nmCmdListLockInput(list());
  frame();
  EXPECT_TRUE(take().empty());
  EXPECT_TRUE(locked());
  EXPECT_EQ(state(), kFclCombineHelpOpening);
  report(0);
  gSettled = true;
  frame();
  EXPECT_EQ(take(), (Log{"panel 1 in"}));
  EXPECT_FALSE(locked());
  EXPECT_EQ(state(), kFclCombineHelpChoosing);
}

TEST_F(CombineHelp, ConfirmedTopicShowsItsMessageBetweenThePanelsGoingOutAndBack) {
  gSettled = true;
  frame();
  take();
  set_cursor(rows()[1]);
  report(kNmCmdConfirmed);
  frame();
  EXPECT_EQ(take(), (Log{"cue 1", "panel 1 out", "panel 7 out", "select"}));
  EXPECT_TRUE(locked());
  report(0);
  gSettled = false;  // the select animation runs
  frame();
  EXPECT_TRUE(take().empty());
  gSettled = true;
  frame();
  EXPECT_EQ(take(), (Log{"mes 71"}));
  EXPECT_EQ(state(), kFclCombineHelpMessage);
  frame();  // the window stays open
  EXPECT_TRUE(take().empty());
  gMesOpen = 0;
  frame();
  EXPECT_EQ(take(), (Log{"release", "panel 7 in", "reopen"}));
  EXPECT_EQ(state(), kFclCombineHelpOpening);
  // Panel 1 comes back once the re-opened menu has settled, and the list takes input again.
  frame();
  EXPECT_EQ(take(), (Log{"panel 1 in"}));
  EXPECT_FALSE(locked());
}

TEST_F(CombineHelp, CancelShowsTheFieldOnTheNextFrameAndTheMenusCloseEndsTheNode) {
  gSettled = true;
  frame();
  take();
  report(kNmCmdCancelled | kNmCmdMovedNext);
  frame();
  EXPECT_EQ(take(), (Log{"cue 0", "cue 2", "close"}));
  const uint32_t f = qz_guest_read32(qz_guest_read32(list() + kNmListExtra) + kNmCmdFlags);
  EXPECT_EQ(f & (kNmCmdCloseRequest | kNmCmdFinishRequest), kNmCmdCloseRequest | kNmCmdFinishRequest);
  report(kNmCmdPagedDown);
  frame();
  Log want = {"cue 5"};
  want.insert(want.end(), kShow.begin(), kShow.end());
  want.push_back("panel 1 out");
  EXPECT_EQ(take(), want);
  EXPECT_EQ(state(), kFclCombineHelpClosing);
  report(0);
  EXPECT_EQ(frame(), nullptr);
  EXPECT_TRUE(take().empty());
  gMenuResult = 3;
  void* done = frame();
  EXPECT_EQ(done, qz_g2h(qz_fn_h2g_sig(reinterpret_cast<const void*>(nmStepDone), "iii")));
  // The result word is never written.
  EXPECT_EQ(qz_guest_read32(work()), 0u);
  EXPECT_EQ(fclCombineHelpNodeDraw(S(), N()), 0);
  EXPECT_EQ(take(), (Log{"draw"}));
}

TEST_F(CombineHelp, DestroyTakesScreenPanelZeroOut) {
  EXPECT_EQ(fclCombineHelpNodeDestroy(S(), N()), 0);
  EXPECT_EQ(take(), (Log{"panel 0 out"}));
  qz_guest_write32(work() + 8, 0);
}

}  // namespace
