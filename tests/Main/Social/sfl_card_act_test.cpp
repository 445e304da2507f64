// Card actions and shuffles: the queue of swaps, closes and opens and its start, the settling of
// the other cards, the move cues, the lift-and-drop shuffle step by step, the instant shuffle and
// the reported misuses.
#include <algorithm>

#include "card_table_fixture.h"
#include "Main/Social/sfl_script.h"

namespace sfl_card_act_test {
namespace {

using card_table::gRec;

// Plays card moves on a dealt table and compares the nodes, the work block and the recorded
// sounds, draws and asserts with worked values. Most tests deal cards, set a duration with
// sflCard002584e0, queue actions, then call sflCardApplyActions, which empties into timed moves
// that frame() steps until sflCardHasPendingNode answers 0. The duration must be set before the
// actions start, since the moves take their length from it. Node pointers are fetched before an
// action because at() looks a card up by slot, and the actions renumber the slots. Loops over
// several cases reset the nodes first and end rendering last, so that each case starts from a
// fresh deal.
class CardActions : public card_table::Table {};

// The span values are three quarters of the speed with the fraction dropped: 4 gives 3, 18 gives
// 13 (from 13.5) and 11 gives 8 (from 8.25). The lift frames grow more slowly, from 5 to 8 over
// the same speeds.
TEST_F(CardActions, TheSpeedSetsTheShufflesSpanAndLiftFrames) {
  struct Case {
    int32_t speed, span, lift;
  };
  for (const Case& c : {Case{4, 3, 5}, Case{18, 13, 8}, Case{11, 8, 6}}) {
    sflCardResetAllNodes();
    deal(3);
    sflCard002584e0(c.speed);
    sflCardShuffleNodes();
    EXPECT_EQ(work_->shuffleSpan, c.span) << c.speed;
    EXPECT_EQ(work_->shuffleLiftFrames, c.lift) << c.speed;
    EXPECT_EQ(sflCardIsShuffleActive(), 1);
    // With the draws all 0 the order stays 0, 1, 2: the card at slot 0 rises at once.
    EXPECT_EQ(at(0)->flags & (kSflNodeLifted | kSflNodeMoving), kSflNodeLifted | kSflNodeMoving);
    // The cards rise one after another, so right after the start the second card must still be
    // down.
    EXPECT_EQ(at(1)->flags & kSflNodeLifted, 0u);
    // The first rise aims 200 above the card's own slot in y and lasts the lift frames, not the
    // speed that was set.
    std::vector<float> up = slot_pos(at(0), 0, 3);
    up[1] += 200;
    EXPECT_EQ(target(at(0)), up);
    EXPECT_EQ(motion_frames(at(0)->move), c.lift);
    sflCardEndRender();
  }
}

// Starting the queue also gives every card that no action names a timed move to its own slot. With
// nothing queued that is all that happens: three moves of 7 frames, no cue and no action left
// over.
TEST_F(CardActions, AStartWithAnEmptyQueueOnlySettlesTheCards) {
  deal(3);
  sflCard002584e0(7);
  sflCardApplyActions();
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(gcPose00250b90(&at(i)->move)) << i;
    EXPECT_EQ(target(at(i)), slot_pos(at(i), i, 3)) << i;
    EXPECT_EQ(motion_frames(at(i)->move), 7) << i;
  }
  EXPECT_TRUE(gRec.sounds.empty());
  EXPECT_EQ(work_->actionCount, 0);
}

TEST_F(CardActions, ASwapSendsTheCardsAlongOpposedCurvesAndExchangesTheirSlots) {
  deal(3);
  // Kept as pointers because at(0) and at(2) name the opposite cards once the swap has been
  // applied.
  SflCardNode* a = at(0);
  SflCardNode* b = at(2);
  SflCardNode* middle = at(1);
  sflCard002584e0(8);
  sflCardQueueNodePair(0, 2);
  // Queuing alone marks both cards as moving, before any pose has started. That mark is what lets
  // a later action on the same card be noticed.
  EXPECT_NE(a->flags & kSflNodeMoving, 0u);
  EXPECT_NE(b->flags & kSflNodeMoving, 0u);
  EXPECT_EQ(sflCardHasPendingNode(), 1);  // queued, not started, still counts
  // Each target is worked out from the card that will travel there, before the start changes the
  // slots.
  const std::vector<float> to_b = slot_pos(a, 2, 3), to_a = slot_pos(b, 0, 3);
  sflCardApplyActions();
  // The slots change hands at the start of the move, not on arrival, so lookups by slot already
  // give the new order while the cards are in flight.
  EXPECT_EQ(a->slot, 2);
  EXPECT_EQ(b->slot, 0);
  // The two curve vectors are exact negatives, so the cards pass on opposite sides instead of
  // through each other.
  EXPECT_EQ(std::vector<float>(a->move.v3.timed.b, a->move.v3.timed.b + 3), (std::vector<float>{300, 600, 400}));
  EXPECT_EQ(std::vector<float>(b->move.v3.timed.b, b->move.v3.timed.b + 3),
            (std::vector<float>{-300, -600, -400}));
  EXPECT_EQ(target(a), to_b);
  EXPECT_EQ(target(b), to_a);
  EXPECT_EQ(motion_frames(a->move), 8);
  // One cue is played for the whole swap, not one for each card.
  EXPECT_EQ(gRec.sounds, (std::vector<std::string>{"1,0,6,3"}));
  // The middle card was not named: it settles into its own slot.
  EXPECT_EQ(target(middle), slot_pos(middle, 1, 3));
  // The cards land and the table is still.
  for (int i = 0; i < 20 && sflCardHasPendingNode(); ++i) frame();
  EXPECT_EQ(sflCardHasPendingNode(), 0);
  EXPECT_EQ(gRec.asserts, 0);
}

// The last number of the cue depends on the duration: 4 frames gives 4, the cases from 5 to 9 give
// 3, and those from 10 up give 2. The cases 4, 5, 9 and 10 sit on both sides of each change.
TEST_F(CardActions, TheMoveCueIsSharperForQuickerMoves) {
  struct Case {
    int32_t frames;
    const char* cue;
  };
  for (const Case& c : {Case{4, "1,0,6,4"}, Case{5, "1,0,6,3"}, Case{7, "1,0,6,3"}, Case{9, "1,0,6,3"},
                        Case{10, "1,0,6,2"}, Case{12, "1,0,6,2"}}) {
    sflCardResetAllNodes();
    deal(2);
    // The log is emptied after the deal, so the comparison sees just the cue of this swap.
    gRec.sounds.clear();
    sflCard002584e0(c.frames);
    sflCardQueueNodePair(0, 1);
    sflCardApplyActions();
    EXPECT_EQ(gRec.sounds, (std::vector<std::string>{c.cue})) << c.frames;
    sflCardEndRender();
  }
}

TEST_F(CardActions, ClosingTwoOfFiveCardsMakesAPileAndClosesTheGap) {
  deal(5);
  SflCardNode* before[5];
  // The nodes are remembered by their old slots, because closing renumbers the cards and puts a
  // new node at slot 1.
  for (int i = 0; i < 5; ++i) before[i] = at(i);
  sflCard002584e0(6);
  // The arguments are the first slot and a count, so this takes slots 1 and 2 and leaves slot 3
  // unmarked.
  sflCardQueueNodeRange(1, 2);
  EXPECT_NE(before[1]->flags & kSflNodeMoving, 0u);
  EXPECT_NE(before[2]->flags & kSflNodeMoving, 0u);
  EXPECT_EQ(before[3]->flags & kSflNodeMoving, 0u);
  sflCardApplyActions();
  // Two cards leave the top level and one pile joins it: 5 - 2 + 1 = 4.
  EXPECT_EQ(sflCardGetRootCount(), 4);
  EXPECT_EQ(work_->slotCount, 4);
  EXPECT_EQ(work_->pileCount, 1);
  SflCardNode* pile = at(1);
  ASSERT_NE(pile, nullptr);
  EXPECT_EQ(work_->piles[0], qz_h2g(pile));
  EXPECT_EQ(pile->flags & (kSflNodeInUse | kSflNodePile | kSflNodeSpread | kSflNodeMoving | kSflNodePosed),
            kSflNodeInUse | kSflNodePile | kSflNodeSpread | kSflNodeMoving | kSflNodePosed);
  // The card on the left keeps its slot, while those on the right move down by one: old slot 3
  // becomes 2 and old slot 4 becomes 3.
  EXPECT_EQ(at(0), before[0]);
  EXPECT_EQ(at(2), before[3]);
  EXPECT_EQ(at(3), before[4]);
  for (int i = 0; i < 2; ++i) {
    SflCardNode* g = before[1 + i];
    // A child's slot counts within its pile from 0, so it no longer says where the card lies on
    // the table.
    EXPECT_EQ(g->slot, i);
    EXPECT_EQ(g->parent, qz_h2g(pile));
    EXPECT_NE(g->flags & kSflNodeChild, 0u);
  }
  // The pile stands at once at slot 1 of four; its cards ease to it; no turn on the pile.
  const std::vector<float> place = slot_pos(before[1], 1, 4);
  EXPECT_EQ(std::vector<float>(pile->move.v3.value, pile->move.v3.value + 3), place);
  EXPECT_EQ(target(before[1]), place);
  EXPECT_EQ(target(before[2]), place);
  EXPECT_NEAR(pile->turn.q.value[3], 1.0f, 1e-6);
  // The pile's flip runs for the 6 frames set as the duration, the same length as the move that
  // brings its cards in.
  EXPECT_EQ(pile->flipKind, 0);
  EXPECT_EQ(pile->flipLength, 6);
  EXPECT_NE(pile->flags & kSflNodeFlipping, 0u);
  // The cards to the right settle into their new slots.
  EXPECT_EQ(target(before[3]), slot_pos(before[3], 2, 4));
  // Once its cards have arrived the pile closes and shows one card.
  for (int i = 0; i < 20 && sflCardHasPendingNode(); ++i) frame();
  EXPECT_EQ(pile->flags & (kSflNodeSpread | kSflNodeMoving), 0u);
  EXPECT_EQ(gRec.asserts, 0);
}

TEST_F(CardActions, OpenNamesThePilesFromTheMostRecentlyClosed) {
  struct Case {
    int32_t open;
    int kept;  // the pile left in the list: 0 the first closed, 1 the second
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}}) {
    sflCardResetAllNodes();
    deal(6);
    sflCard002584e0(4);
    sflCardQueueNodeRange(0, 2);
    // The first close has only been queued here, so the slots still have their old numbers and the
    // second pile is made from slots 3 and 4.
    sflCardQueueNodeRange(3, 2);
    sflCardApplyActions();
    for (int i = 0; i < 20 && sflCardHasPendingNode(); ++i) frame();
    ASSERT_EQ(work_->pileCount, 2);
    // Copied now because queuing an open already takes the pile out of the list, before the action
    // is started.
    const GuestAddress piles[2] = {work_->piles[0], work_->piles[1]};
    // Six cards less the four closed ones, plus two piles, leaves 4 at the top level.
    EXPECT_EQ(sflCardGetRootCount(), 4);
    sflCardRemoveNodeAt(c.open);
    ASSERT_EQ(work_->actionCount, 1);
    EXPECT_EQ(work_->actions[0].kind, 2);
    // Index 0 picks the last entry, piles[1], and index 1 picks piles[0]. When the first entry
    // goes, the other moves down, so the remaining pile is found at piles[0] in both cases.
    EXPECT_EQ(work_->actions[0].nodes[0], piles[1 - c.kept]) << c.open;
    EXPECT_EQ(work_->pileCount, 1);
    EXPECT_EQ(work_->piles[0], piles[c.kept]) << c.open;
    // Opening puts the pile's two cards back on the table, each easing to its new slot.
    sflCardApplyActions();
    // The opened pile gives up its slot and its two cards return: 4 - 1 + 2 = 5.
    EXPECT_EQ(sflCardGetRootCount(), 5);
    EXPECT_EQ(work_->slotCount, 5);
    for (int i = 0; i < 5; ++i) EXPECT_NE(at(i), nullptr) << i;
    for (int i = 0; i < 30 && sflCardHasPendingNode(); ++i) frame();
    for (int i = 0; i < 5; ++i) {
      SflCardNode* n = at(i);
      if (n->flags & kSflNodePile) continue;
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(n->move.v3.value[k], slot_pos(n, i, 5)[k], 1e-2) << i;
    }
    EXPECT_EQ(gRec.asserts, 0);
    sflCardEndRender();
  }
}

TEST_F(CardActions, TheDropPhaseFellsCardsEveryThreeStepsWithItsCues) {
  deal(4);
  sflCard002584e0(4);
  sflCardShuffleNodes();  // draws all 0: the order stays 0..3
  int frames = 0;
  while (work_->shufflePhase == 0 && frames < 200) frame(), ++frames;
  ASSERT_EQ(work_->shufflePhase, 1);
  for (int j = 0; j < 4; ++j) {
    // When the lift phase ends, each card must stand exactly 400 above its slot, twice the height
    // of the first rise's target.
    std::vector<float> high = slot_pos(at(j), j, 4);
    high[1] += 400;
    EXPECT_EQ(std::vector<float>(at(j)->move.v3.value, at(j)->move.v3.value + 3), high) << j;
  }
  std::vector<int> fell, cues;
  // Held by pointer so that each card's lifted flag can be followed from frame to frame whatever
  // its slot.
  SflCardNode* nodes[4] = {at(0), at(1), at(2), at(3)};
  bool was[4] = {true, true, true, true};
  while (sflCardIsShuffleActive() && work_->shuffleStep < 200) {
    // Comparing the log's length around one frame leaves out the sounds of the lift phase and
    // records the step at which a new cue came.
    const size_t sounds = gRec.sounds.size();
    frame();
    for (int j = 0; j < 4; ++j) {
      const bool lifted = nodes[j]->flags & kSflNodeLifted;
      if (was[j] && !lifted) fell.push_back(work_->shuffleStep);
      was[j] = lifted;
    }
    if (gRec.sounds.size() > sounds) cues.push_back(work_->shuffleStep);
  }
  // The step is read after the frame, so the first fall shows as 1. The others come at 3, 6 and 9,
  // and the four cues follow at 6, 9, 12 and 15, again three steps apart.
  EXPECT_EQ(fell, (std::vector<int>{1, 3, 6, 9}));
  EXPECT_EQ(cues, (std::vector<int>{6, 9, 12, 15}));
  EXPECT_EQ(sflCardIsShuffleActive(), 0);
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(at(j)->move.v3.value[k], slot_pos(at(j), j, 4)[k], 1e-2) << j;
}

TEST_F(CardActions, TheLiftAndDropShuffleLandsTheCardsInTheirNewOrder) {
  deal(2);
  SflCardNode* first = at(0);
  SflCardNode* second = at(1);
  gRec.draws = {1};  // 257 exchanges of the only pair: the two slots change places
  sflCard002584e0(4);
  sflCardShuffleNodes();
  // One draw comes first and two more go to each exchange: 1 + 257 x 2 = 515. An odd number of
  // exchanges of the same pair leaves it swapped.
  EXPECT_EQ(gRec.drawsTaken, 1 + 257 * 2);
  EXPECT_EQ((std::vector<int32_t>{work_->shuffleOrder[0], work_->shuffleOrder[1]}), (std::vector<int32_t>{1, 0}));
  // The card whose order is 0 (slot 1) rises first.
  EXPECT_NE(second->flags & kSflNodeLifted, 0u);
  EXPECT_EQ(first->flags & kSflNodeLifted, 0u);
  // The frame count is bounded so that a shuffle that never ends fails the test.
  const int limit = frames_until_clear(sflCardIsShuffleActive);
  EXPECT_LE(limit, 100);
  EXPECT_EQ(first->slot, 1);
  EXPECT_EQ(second->slot, 0);
  EXPECT_EQ(sflCardHasPendingNode(), 0);
  EXPECT_EQ(first->flags & kSflNodeLifted, 0u);
}

TEST_F(CardActions, TheInstantShuffleOpensThePilesAndSetsTheCardsDownAtOnce) {
  deal(3);
  SflCardNode* cards[3] = {at(0), at(1), at(2)};
  sflCard002584e0(4);
  sflCardQueueNodeRange(1, 2);
  sflCardApplyActions();
  ASSERT_EQ(work_->pileCount, 1);
  // Set by hand so that the check further down can show that the instant shuffle clears it.
  work_->flags |= kSflCardShuffling;
  gRec.draws = {1};  // 1025 exchanges of slots 0 and 1
  // No frame has run since the close, so the pile's cards are still on their way in. The shuffle
  // has to stop those moves as well as open the pile.
  sflCardShuffleCards();
  EXPECT_EQ(gRec.drawsTaken, 1 + 1025 * 2);
  EXPECT_EQ(work_->pileCount, 0);
  EXPECT_EQ(work_->slotCount, 3);
  EXPECT_EQ(sflCardGetRootCount(), 3);
  EXPECT_EQ(work_->flags & kSflCardShuffling, 0u);
  // With the pile opened the cards are back at slots 0, 1 and 2. The odd number of exchanges then
  // swaps the first two and leaves the third.
  EXPECT_EQ(at(0), cards[1]);
  EXPECT_EQ(at(1), cards[0]);
  EXPECT_EQ(at(2), cards[2]);
  for (int k = 0; k < 3; ++k) {
    SflCardNode* n = at(k);
    // Neither the move nor the turn may still be running, and the place is compared exactly
    // because the cards are set down, not eased.
    EXPECT_FALSE(gcPose00250b90(&n->move)) << k;
    EXPECT_FALSE(gcPose00250e70(&n->turn)) << k;
    EXPECT_EQ(std::vector<float>(n->move.v3.value, n->move.v3.value + 3), slot_pos(n, k, 3)) << k;
    EXPECT_EQ(n->sway.v3.sway.scale, 1.0f) << k;
    EXPECT_EQ(n->wobble.q.sway.scale, 1.0f) << k;
  }
}

TEST_F(CardActions, AShuffleScriptPlaysThroughTheCardsToAStillTable) {
  deal(4);
  SflCardNode* cards[4] = {at(0), at(1), at(2), at(3)};
  const GuestAddress script = block(sizeof(SflScriptWork)), buffer = block(1024);
  // The script's work block is zeroed before it is initialised, and the command buffer is given
  // before any command is queued.
  std::memset(qz_g2h(script), 0, sizeof(SflScriptWork));
  sflScriptInit(qz_g2h(script));
  sflScriptConfigureCommandBuffer(buffer, 1024);
  sflScriptQueueSetCardValueCommand(6);
  sflScriptQueueSwapCommand(0, 3);
  sflScriptQueueCloseCommand(1, 2);
  sflScriptQueueStartActionsCommand();
  // The wait holds back the open until the pile has been formed, since the open needs a closed
  // pile to name.
  sflScriptQueueWaitForActionsCommand();
  sflScriptQueueOpenCommand(0);
  sflScriptQueueStartActionsCommand();
  sflScriptQueueWaitForActionsCommand();
  sflScriptQueueShuffleCommand();
  sflScriptQueueEndCommand();
  gRec.draws = {1};
  sflScriptStartQueuedCommands();
  int frames = 0;
  // Whatever is printed while the script runs is captured and dropped, which keeps it out of the
  // test's output.
  testing::internal::CaptureStdout();
  for (; frames < 400 && sflScriptIsRunning(); ++frames) {
    // Commands are dispatched before the cards are stepped, so an action started by the script
    // begins to move in the same frame.
    sflScriptDispatchCommands();
    frame();
  }
  testing::internal::GetCapturedStdout();
  EXPECT_LT(frames, 400);
  // The script may end before the last movement does, so a few more frames run before the table is
  // checked for stillness.
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(work_->pileCount, 0);
  EXPECT_EQ(work_->slotCount, 4);
  EXPECT_EQ(sflCardHasPendingNode(), 0);
  EXPECT_EQ(sflCardIsShuffleActive(), 0);
  std::vector<int32_t> slots;
  for (SflCardNode* n : cards) {
    EXPECT_EQ(n->flags & (kSflNodeChild | kSflNodeLifted), 0u);
    slots.push_back(n->slot);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(n->move.v3.value[k], slot_pos(n, n->slot, 4)[k], 1e-2) << n->slot;
  }
  // The order the shuffle produces is not fixed here. Sorting the slots shows that each of 0 to 3
  // is held by exactly one card.
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(slots, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(gRec.asserts, 0);
  sflScriptClearWork();
}

TEST_F(CardActions, MisusesAreReportedAndQueueNothingUnsafe) {
  struct Case {
    const char* what;
    void (*act)();
    int32_t queued;  // actions in the queue afterwards
  };
  // A report does not always mean a refusal: the second swap of a moving card is reported yet
  // stays queued, giving 2. The range 2, 2 would need slot 3 of a three-card table and is refused,
  // and the queue stops at eight actions.
  const Case cases[] = {
      {"swap of a moving card", [] { sflCardQueueNodePair(0, 1), sflCardQueueNodePair(1, 2); }, 2},
      {"close beyond the last slot", [] { sflCardQueueNodeRange(2, 2); }, 0},
      {"close of no card", [] { sflCardQueueNodeRange(0, 0); }, 0},
      {"open without a pile", [] { sflCardRemoveNodeAt(0); }, 0},
      {"a ninth action", [] { for (int i = 0; i < 9; ++i) sflCardQueueNodeRange(0, 1); }, 8},
  };
  for (const Case& c : cases) {
    sflCardResetAllNodes();
    deal(3);
    // Cleared after the deal, so that the count covers just the misuse itself.
    gRec.asserts = 0;
    c.act();
    EXPECT_GE(gRec.asserts, 1) << c.what;
    EXPECT_EQ(work_->actionCount, c.queued) << c.what;
    // The queued actions are dropped without being started, so that none of them reaches the next
    // case.
    work_->actionCount = 0;
    sflCardEndRender();
  }
}

}  // namespace
}  // namespace sfl_card_act_test
