// The shops' help node (topics of row-menu kind 1, input unlocked once the menu has settled, the
// explanation between the backdrop and guide bar going out and back, the cancel's close) and the
// talk node (the shop type's talk line, ended on the frame its window closes).
#include "Event/Fcl/fcl_shop_help.h"

#include "Event/Fcl/fcl_core.h"
#include "Event/Fcl/fcl_shop.h"
#include "fcl_help_fixture.h"
#include "sg/sg_engine.h"
#include "sg/sg_random.h"

using namespace helptest;

namespace {

void* step_done() { return qz_g2h(qz_fn_h2g_sig(reinterpret_cast<const void*>(nmStepDone), "iii")); }

class ShopHelp : public HelpNode {
 protected:
  void SetUp() override {
    HelpNode::SetUp();
    datSetFlag(300, 1);
    // The second topic's second condition fails: it is not listed.
    plant(1, {{0, 0, 80}, {300, 301, 81}, {300, 0, 82}});
    ASSERT_EQ(fclShopHelpNodeInit(S(), N()), 0);
    ASSERT_NE(menu(), 0u);
    ASSERT_EQ(state(), 2);
  }
  void TearDown() override {
    if (menu()) fclShopHelpNodeDestroy(S(), N());
    HelpNode::TearDown();
  }
  void* frame() { return fclShopHelpNodeUpdate(S(), N()); }
};

TEST_F(ShopHelp, OnlyTopicsWhoseConditionsHoldAreListedAndChosen) {
  ASSERT_EQ(rows().size(), 2u);
  gSettled = true;
  frame();
  EXPECT_EQ(take(), (Log{"panel 1 show"}));
  set_cursor(rows()[1]);
  report(kNmCmdConfirmed);
  frame();
  EXPECT_EQ(take(), (Log{"cue 1", "panel 1 hide", "panel 5 hide", "select"}));
  EXPECT_TRUE(locked());
  report(0);
  frame();
  EXPECT_EQ(take(), (Log{"mes 82"}));
  gMesOpen = 0;
  frame();
  EXPECT_EQ(take(), (Log{"release", "panel 5 show", "reopen"}));
  EXPECT_EQ(state(), 3);
}

TEST_F(ShopHelp, InputStaysLockedWhileTheMenusPanelsMove) {
  nmCmdListLockInput(list());
  report(kNmCmdConfirmed);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(), nullptr);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(state(), 3);
  EXPECT_TRUE(locked());
  // Once settled the confirm of the same frame is taken.
  gSettled = true;
  frame();
  EXPECT_EQ(take(), (Log{"panel 1 show", "cue 1", "panel 1 hide", "panel 5 hide", "select"}));
  EXPECT_EQ(state(), 5);
}

TEST_F(ShopHelp, CancelClosesTheMenuHidesTheBackdropAndTheCloseEndsTheNode) {
  gSettled = true;
  frame();
  take();
  report(kNmCmdCancelled | kNmCmdPagedUp);
  frame();
  EXPECT_EQ(take(), (Log{"cue 5", "cue 2", "close"}));
  const uint32_t f = qz_guest_read32(qz_guest_read32(list() + kNmListExtra) + kNmCmdFlags);
  EXPECT_EQ(f & (kNmCmdCloseRequest | kNmCmdFinishRequest), kNmCmdCloseRequest | kNmCmdFinishRequest);
  report(0);
  frame();
  EXPECT_EQ(take(), (Log{"panel 1 hide"}));
  EXPECT_EQ(state(), 0);
  frame();
  EXPECT_TRUE(take().empty());
  gMenuResult = 3;
  EXPECT_EQ(frame(), step_done());
  EXPECT_EQ(qz_guest_read32(work()), 0u) << "the result word the take reads";
  EXPECT_EQ(fclShopHelpNodeDraw(S(), N()), 0);
  EXPECT_EQ(take(), (Log{"draw"}));
}

// The talk line: the shop definitions' line data at 0, so its talk list lies at 12.
GuestAddress gLine = 0;
const FclShopLineCalls kLines = {
    [](int32_t) -> GuestAddress { return 0x6B3000; },
    [](GuestAddress list, int32_t) -> GuestAddress { return list == 12 ? gLine : 0; },
    [](GuestAddress, int32_t) -> GuestAddress { return 0; },
};

TEST_F(ShopHelp, TalkShowsTheShopsTalkLineAndEndsOnTheFrameItsWindowCloses) {
  std::memset(qz_g2h(0x6B3000), 0, 64);
  gLine = 0x6B3100;
  std::memset(qz_g2h(gLine), 0, 16);
  *qz_guest_ptr<int16_t>(gLine + 8) = 333;
  fclShopUseLineCalls(&kLines);
  // The engine generator's block (a line pick draws once).
  constexpr uint32_t kOffset = 0x380;
  qz_guest_write32(kSgRandomOffsetWord, kOffset);
  auto* g = qz_guest_ptr<SgpRandomGlobals>(kSgEngineGlobals + kOffset);
  g->state = 0x6B4000, g->end = 0x6B4000 + 4 * kSgRandomWords;
  qzsg_SgpRandomSeed(1);
  qz_guest_ptr<FclShopContext>(nmSeqGetExtra(seq))->type = 3;
  EXPECT_EQ(fclShopTalkNodeInit(S(), N()), 0);
  fclShopUseLineCalls(nullptr);
  EXPECT_EQ(take(), (Log{"mes 333"}));
  EXPECT_EQ(fclShopTalkNodeUpdate(), nullptr);
  EXPECT_TRUE(take().empty());
  gMesOpen = 0;
  EXPECT_EQ(fclShopTalkNodeUpdate(), step_done());
  EXPECT_EQ(take(), (Log{"release"}));
}

}  // namespace

namespace {

class ShopHelpSlots : public fcltest::Guest {};

TEST_F(ShopHelpSlots, TheNodeKindSlotsAreBoundToTheHelpAndTalkBodies) {
  const GuestAddress slots[8] = {0x6A7200, 0x6A7204, 0x6A7208, 0x6A720C, 0x6A7230, 0x6A7234, 0x6A7238, 0x6A723C};
  const void* bodies[8] = {reinterpret_cast<const void*>(fclShopHelpNodeInit),
                           reinterpret_cast<const void*>(fclShopHelpNodeDestroy),
                           reinterpret_cast<const void*>(fclShopHelpNodeUpdate),
                           reinterpret_cast<const void*>(fclShopHelpNodeDraw),
                           reinterpret_cast<const void*>(fclShopTalkNodeInit),
                           reinterpret_cast<const void*>(fclShopTalkNodeDestroy),
                           reinterpret_cast<const void*>(fclShopTalkNodeUpdate),
                           reinterpret_cast<const void*>(fclShopTalkNodeDraw)};
  // The game's descriptors hold its own function addresses; these stand for them.
  for (int i = 0; i < 8; ++i) qz_guest_write32(slots[i], 0x3EE680 + 8 * static_cast<GuestAddress>(i));
  qzpc_apply_patches();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(qz_fn_g2h(0x3EE680 + 8 * static_cast<GuestAddress>(i)), bodies[i]) << i;
}

}  // namespace
