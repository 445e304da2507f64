// Card nodes: adding cards to the pool and list, piles and the cards they show, opening a pile in
// place, the round's texture requests and releases, the end of a round and the node dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../dat_fixture.h"
#include "Kernel/process.h"
#include "Main/Social/sfl_card.h"

namespace sfl_card_test {

constexpr GuestAddress kWork = 0x1C00000;

// The calls are kept in one list in the order they happen, so a test can check the order between
// different kinds of call; reported asserts go to a list of their own.
struct Log {
  std::vector<std::string> calls;
  std::vector<std::string> asserts;
} gLog;

// Points at the same memory the module is bound to, so that the plain functions here, which can't
// reach the fixture, can look into the pool.
SflCardWork* gWork = nullptr;

// A pose is named by its owner's pool index and its letter.
std::string pose_name(GcPose* p) {
  // Finds the owner by comparing addresses with every pose of every pool node, in use or not; for
  // example the turn pose of node 2 becomes "2R". A pointer that belongs to no node gives "?",
  // which makes the comparison of the log fail visibly.
  for (const SflCardNode& n : gWork->nodes) {
    const std::pair<const GcPose*, char> poses[] = {{&n.position, 'P'}, {&n.sway, 'S'},    {&n.move, 'T'},
                                                    {&n.rotation, 'Q'}, {&n.turn, 'R'},    {&n.wobble, 'W'}};
    for (const auto& [pose, letter] : poses)
      if (pose == p) return std::to_string(n.poolIndex) + letter;
  }
  return "?";
}
// The entries are matched to the members of SflCardCalls by position, so their order must follow
// that struct. Each one only writes its arguments to the log, in decimal.
const SflCardCalls kStandIns = {
    [](GcPose* p) { gLog.calls.push_back("unregister " + pose_name(p)); },
    [](GuestAddress t) { gLog.calls.push_back("destroy effect " + std::to_string(t)); },
    [](int32_t s, int32_t r) { gLog.calls.push_back("request suit " + std::to_string(s) + "/" + std::to_string(r)); },
    [](int32_t id) { gLog.calls.push_back("request semblan " + std::to_string(id)); },
    [](int32_t s, int32_t r) { gLog.calls.push_back("release suit " + std::to_string(s) + "/" + std::to_string(r)); },
    [](int32_t id) { gLog.calls.push_back("release semblan " + std::to_string(id)); },
};
// Keeps the source name and drops the number passed with it, so the expectations don't depend on
// that number.
void observe(const char* source, int) { gLog.asserts.push_back(source); }

class CardNodes : public dat_test::DatTest {
 protected:
  // The recording functions and the assert observer are in place before sflCardInit, so anything
  // the init calls or reports is caught as well. The log is emptied first, so each test starts
  // with a clean record.
  void SetUp() override {
    dat_test::DatTest::SetUp();
    gWork = qz_guest_ptr<SflCardWork>(kWork);
    std::memset(static_cast<void*>(gWork), 0xA5, sizeof(SflCardWork));  // init must not rely on zeros
    gLog = Log{};
    sflCardUseCalls(&kStandIns);
    Q_AssertObserve(observe);
    sflCardInit(gWork);
  }
  void TearDown() override {
    Q_AssertObserve(nullptr);
    sflCardUseCalls(nullptr);
    // A test may have shut the module down itself, and then there is no work left to shut down.
    if (sflCardWork()) sflCardShutdown();
    dat_test::DatTest::TearDown();
  }
  // The list from head to tail as pool indices.
  static std::vector<int> list() {
    std::vector<int> out;
    GuestAddress prev = 0;
    // Walks the next links until address 0 and checks each backward link on the way. An empty list
    // passes too: prev stays 0 and the tail must be 0.
    for (GuestAddress a = gWork->head; a; a = qz_guest_ptr<SflCardNode>(a)->next) {
      const SflCardNode* n = qz_guest_ptr<SflCardNode>(a);
      EXPECT_EQ(n->previous, prev) << "backward link of " << n->poolIndex;
      prev = a;
      out.push_back(n->poolIndex);
      // The pool has 16 nodes, so a seventeenth entry means the links form a loop; stopping here
      // keeps the test from hanging.
      if (out.size() > 16) break;
    }
    EXPECT_EQ(gWork->tail, prev);
    return out;
  }
  // Makes a pile of the top-level nodes at the given slots, as closing them would: a pool node
  // with the pile flag at the first slot, the cards its children in that order.
  static SflCardNode* plant_pile(const std::vector<int>& slots, bool spread) {
    // The cards are looked up before anything changes, because the code below renumbers the slots.
    // The given slots must be adjacent and ascending: the pile takes the first, and every
    // top-level node beyond it moves left by the number of cards less one, so a gap would put two
    // nodes on one slot.
    std::vector<SflCardNode*> cards;
    for (int s : slots) cards.push_back(sflCardFindNodeByIndex(s));
    // sflCardAddBlankNode below takes the same first free node, so this pointer must be fetched
    // before that call; afterwards the node is no longer free.
    SflCardNode* pile = sflCardFindFreeNode();
    const int32_t slot = cards[0]->slot;
    // Read before the blank node is added, since adding it raises the count by one.
    const int32_t count_before = gWork->slotCount;
    sflCardAddBlankNode();  // links it at the tail and marks it in use
    pile->flags |= kSflNodePile | (spread ? kSflNodeSpread : 0);
    pile->slot = slot;
    // The gathered cards give up their slots and the pile takes one: five cards with three
    // gathered leave 5 - 3 + 1 = 3.
    gWork->slotCount = count_before - static_cast<int32_t>(slots.size()) + 1;
    for (size_t i = 0; i < cards.size(); ++i) {
      cards[i]->flags |= kSflNodeChild;
      cards[i]->parent = qz_h2g(pile);
      // A child's slot counts from 0 inside its pile, not along the table.
      cards[i]->slot = static_cast<int32_t>(i);
    }
    // Top-level nodes right of the gathered ones close up.
    for (SflCardNode& n : gWork->nodes)
      if ((n.flags & kSflNodeInUse) && !(n.flags & kSflNodeChild) && &n != pile && n.slot > slot)
        n.slot -= static_cast<int32_t>(slots.size()) - 1;
    return pile;
  }
};

TEST_F(CardNodes, InitClearsTheWorkAndNumbersThePoolWithFullAlpha) {
  EXPECT_EQ(gWork->flags, 0u);
  EXPECT_EQ(gWork->slotCount, 0);
  EXPECT_EQ(gWork->pileCount, 0);
  EXPECT_EQ(gWork->actionCount, 0);
  // Joining the two with a bitwise or checks in one line that both links are zero.
  EXPECT_EQ(gWork->head | gWork->tail, 0u);
  EXPECT_EQ(gWork->globalAlpha, 256);
  // The index must be written even for unused nodes, because the 0xA5 fill would otherwise show
  // through.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(gWork->nodes[i].flags, 0u);
    EXPECT_EQ(gWork->nodes[i].poolIndex, i);
  }
  EXPECT_EQ(sflCardWork(), gWork);
}

TEST_F(CardNodes, CardsTakeSlotsAndPoolNodesInTheOrderTheyAreAdded) {
  SflCardNode* semblan = sflCardAddSemblanNode(0x123);
  SflCardNode* suit = sflCardAddSuitNode(2, 7);
  SflCardNode* blank = sflCardAddBlankNode();
  struct Case {
    SflCardNode* node;
    int32_t kind, slot, pool;
  };
  for (const Case& c : {Case{semblan, 0, 0, 0}, Case{suit, 1, 1, 1}, Case{blank, 2, 2, 2}}) {
    EXPECT_EQ(c.node->kind, c.kind);
    EXPECT_EQ(c.node->slot, c.slot);
    EXPECT_EQ(c.node->poolIndex, c.pool);
    // An exact comparison: a new card carries the in-use flag and no other, so it is not yet
    // posed, moving or part of a pile.
    EXPECT_EQ(c.node->flags, kSflNodeInUse);
    EXPECT_EQ(sflCardFindNodeById(c.slot), c.node);
    EXPECT_EQ(sflCardFindNodeByIndex(c.slot), c.node);
  }
  EXPECT_EQ(semblan->valueA, 0x123);
  EXPECT_EQ(suit->valueA, 2);
  EXPECT_EQ(suit->valueB, 7);
  EXPECT_EQ(list(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(gWork->slotCount, 3);
  EXPECT_EQ(sflCardGetRootCount(), 3);
  EXPECT_EQ(sflCardGetNodeCount(), 3);
  gWork->cursor = 1;
  EXPECT_EQ(sflCardGetCurrentNode(), suit);
  EXPECT_TRUE(gLog.asserts.empty());
  // A lookup past the last slot returns null and also reports, while the lookups before it left
  // the assert list empty.
  EXPECT_EQ(sflCardFindNodeById(3), nullptr);  // no such slot: reported
  EXPECT_EQ(gLog.asserts, (std::vector<std::string>{"Main/Social/sfl_card"}));
}

TEST_F(CardNodes, TheSeventeenthCardFindsNoFreeNodeAndIsReported) {
  for (int i = 0; i < 16; ++i) ASSERT_NE(sflCardAddBlankNode(), nullptr);
  // The search for a free node returns null without a report. Only the failed add on the next line
  // writes the single assert, and it leaves the slot count and the list as they were.
  EXPECT_EQ(sflCardFindFreeNode(), nullptr);
  EXPECT_EQ(sflCardAddSuitNode(0, 1), nullptr);
  EXPECT_EQ(gLog.asserts.size(), 1u);
  EXPECT_EQ(gWork->slotCount, 16);
  EXPECT_EQ(list().size(), 16u);
}

TEST_F(CardNodes, APileShowsItsFirstCardWhenClosedAndAllItsCardsInSlotOrderWhenSpread) {
  SflCardNode* cards[4];
  for (int i = 0; i < 4; ++i) cards[i] = sflCardAddSuitNode(i % 4, i + 1);
  SflCardNode* out[6] = {};
  int32_t count = -1;
  // A card outside any pile is its own only leaf.
  sflCardCollectLeaves(cards[3], out, &count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(out[0], cards[3]);

  SflCardNode* pile = plant_pile({0, 1, 2}, false);
  sflCardCollectLeaves(pile, out, &count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(out[0], cards[0]);
  // Opens the same pile by its flag alone, so the change from one leaf to three depends on nothing
  // else.
  pile->flags |= kSflNodeSpread;
  sflCardCollectLeaves(pile, out, &count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ((std::vector<SflCardNode*>(out, out + 3)), (std::vector<SflCardNode*>{cards[0], cards[1], cards[2]}));
  GuestAddress models[6] = {};
  sflCardCollectLeafPos(pile, models, &count);
  ASSERT_EQ(count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(models[i], qz_h2g(&cards[i]->model));

  // Children of the pile by their slots; a pile inside a pile stands for its first card.
  SflCardNode* kids[6] = {};
  sflCard00259190(pile, kids, &count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(kids[2], cards[2]);
  // After the first pile was made, card 3 closed up from slot 3 to slot 1. The inner pile still
  // has its spread flag set, yet inside the outer pile it yields only its first card.
  SflCardNode* outer = plant_pile({0, 1}, true);  // the pile at slot 0 and the card at slot 1
  sflCardCollectLeaves(outer, out, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(out[0], cards[0]);
  EXPECT_EQ(out[1], cards[3]);
  EXPECT_TRUE(gLog.asserts.empty());
  EXPECT_EQ(sflCardGetRootCount(), 1);
}

TEST_F(CardNodes, OpeningAPileInPlaceShiftsTheRightHandSlotsAndFreesThePile) {
  SflCardNode* cards[5];
  for (int i = 0; i < 5; ++i) cards[i] = sflCardAddSuitNode(1, i + 1);
  // Card 4 moves from slot 4 to slot 2, and opening the pile has to move it back.
  SflCardNode* pile = plant_pile({1, 2, 3}, false);  // table: card 0, pile, card 4
  ASSERT_EQ(sflCardGetRootCount(), 3);
  ASSERT_EQ(cards[4]->slot, 2);
  // The move poses as the rendering set-up leaves them: held positions.
  for (SflCardNode& n : gWork->nodes) n.move.kind = kGcPosePosition, n.move.v3.mode = kGcPosFixed;
  const float at[3] = {4.0f, -2.0f, 9.5f};
  // Gives the pile a position unlike the cards' own, so the check further down can tell that the
  // cards took it over.
  gcPoseSetPosition(&pile->move, at);
  const int pile_pool = pile->poolIndex;

  // The result is the new number of top-level slots: three before, less the pile, plus its three
  // cards.
  EXPECT_EQ(sflCardExpandRootNode(pile), 5);
  EXPECT_EQ(gWork->slotCount, 5);
  const int32_t slots[5] = {0, 1, 2, 3, 4};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(cards[i]->slot, slots[i]) << i;
    EXPECT_FALSE(cards[i]->flags & kSflNodeChild) << i;
    EXPECT_EQ(sflCardFindNodeById(i), cards[i]) << i;
  }
  // The released cards start where the pile lay, so they can spread out from there.
  for (int i = 1; i <= 3; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(cards[i]->move.v3.value[k], at[k]) << i;
  EXPECT_FALSE(pile->flags & kSflNodeInUse);
  // The five cards fill the first five pool nodes, so the freed pile is again the first free one.
  EXPECT_EQ(sflCardFindFreeNode(), pile);
  EXPECT_EQ(list(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_NE(pile_pool, -1);
  EXPECT_TRUE(gLog.asserts.empty());
}

TEST_F(CardNodes, ARoundRequestsTheTexturesOfItsCardsAndReleasesThemAgain) {
  sflCardAddSemblanNode(0x45);
  sflCardAddSuitNode(3, 10);
  sflCardAddBlankNode();
  sflCardAddSuitNode(0, 1);
  EXPECT_EQ(sflCardIsReady(), 0);
  sflCardFinishNodeStreams();
  // Requests follow the order in which the cards were added, and the blank card asks for nothing.
  // The id 0x45 is logged as 69.
  EXPECT_EQ(gLog.calls, (std::vector<std::string>{"request semblan 69", "request suit 3/10", "request suit 0/1"}));
  EXPECT_EQ(gWork->flags & 0x600u, 0x600u);
  // Nonzero means that the textures are still awaited; the query gives 0 both before the request
  // and after the wait has ended.
  EXPECT_NE(sflCardIsReady(), 0);
  gWork->flags &= ~kSflCardTexturesPending;  // the per-frame update, once the loads are done
  EXPECT_EQ(sflCardIsReady(), 0);
  gLog.calls.clear();
  sflCardReleaseStreams();
  EXPECT_EQ(gLog.calls, (std::vector<std::string>{"release semblan 69", "release suit 3/10", "release suit 0/1"}));
  EXPECT_EQ(gWork->flags & kSflCardTexturesHeld, 0u);

  // A pile among the nodes is reported and neither requests nor releases anything.
  plant_pile({1, 2}, false);
  gLog.calls.clear();
  sflCardFinishNodeStreams();
  EXPECT_EQ(gLog.asserts.size(), 1u);
  // The two cards inside the pile are still visited: the three requests are the same as without
  // it, and only the pile node adds the assert. The release then brings the log to six.
  EXPECT_EQ(gLog.calls.size(), 3u);
  sflCardReleaseStreams();
  EXPECT_EQ(gLog.calls.size(), 6u);
}

TEST_F(CardNodes, ResetTakesDownPosedNodesAndLeavesAnEmptyPool) {
  SflCardNode* a = sflCardAddSuitNode(1, 5);
  SflCardNode* b = sflCardAddBlankNode();
  SflCardNode* c = sflCardAddSemblanNode(7);
  sflCardFinishNodeStreams();
  // Sets the flag by hand without setting up any poses. That is enough here, because the teardown
  // goes by the flag and the calls only record.
  a->flags |= kSflNodePosed;
  sflCard00255190(a);
  a->shineEffect = 0x1234560;
  c->flags |= kSflNodePosed;
  c->flags |= kSflNodeMoving;
  EXPECT_NE(sflCard002561d0(a), 0);
  EXPECT_EQ(sflCard002561d0(b), 0);
  sflCard00255170(c);
  EXPECT_NE(sflCard002561c0(c), 0);
  EXPECT_EQ(sflCard002561c0(a), 0);
  gWork->flags |= kSflCardRendering;
  // Values other than zero, so that the check after the reset proves they were cleared.
  gWork->actionCount = 3, gWork->pileCount = 2;
  gLog.calls.clear();

  sflCardResetAllNodes();
  // The order matters here: an effect goes before its node's poses, and the textures are released
  // after the last node. Node 1 has no posed flag and so leaves no entry. The effect number is
  // 0x1234560 in decimal.
  EXPECT_EQ(gLog.calls, (std::vector<std::string>{"destroy effect 19088736", "unregister 0P", "unregister 0T",
                                                  "unregister 0S", "unregister 0Q", "unregister 0R", "unregister 0W",
                                                  "unregister 2P", "unregister 2T", "unregister 2S", "unregister 2Q",
                                                  "unregister 2R", "unregister 2W", "release suit 1/5",
                                                  "release semblan 7"}));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(gWork->nodes[i].flags, 0u);
    EXPECT_EQ(gWork->nodes[i].poolIndex, i);
  }
  EXPECT_EQ(gWork->slotCount | gWork->pileCount | gWork->actionCount, 0);
  EXPECT_EQ(gWork->head | gWork->tail, 0u);
  EXPECT_EQ(gWork->flags & kSflCardRendering, kSflCardRendering);  // the root ends rendering itself
  // Both the pool search and the slot numbering start again from 0.
  SflCardNode* next = sflCardAddBlankNode();
  EXPECT_EQ(next->poolIndex, 0);
  EXPECT_EQ(next->slot, 0);
}

TEST_F(CardNodes, ShutdownDestroysPosedNodesAndUnbindsTheWork) {
  sflCardAddBlankNode();
  SflCardNode* b = sflCardAddBlankNode();
  b->flags |= kSflNodePosed;
  sflCardDestroyNode(sflCardFindNodeById(0));  // poses not registered: nothing to take down
  EXPECT_TRUE(gLog.calls.empty());
  sflCardShutdown();
  // Only node 1 is posed, so its six poses are the whole log.
  EXPECT_EQ(gLog.calls.size(), 6u);
  EXPECT_EQ(gLog.calls[0], "unregister 1P");
  EXPECT_EQ(sflCardWork(), nullptr);
  // Unbound: every operation reports it and changes nothing.
  EXPECT_EQ(sflCardAddBlankNode(), nullptr);
  // With no work bound, the counting and ready queries fall back to 0 and an add returns null.
  EXPECT_EQ(sflCardGetRootCount(), 0);
  EXPECT_EQ(sflCardIsReady(), 0);
  EXPECT_GE(gLog.asserts.size(), 3u);
  for (const std::string& s : gLog.asserts) EXPECT_EQ(s, "Main/Social/sfl_card");
}

TEST_F(CardNodes, TheDumpListsTheNodesWithTheirChildPileAndMovingMarks) {
  for (int i = 0; i < 3; ++i) sflCardAddSuitNode(0, i + 1);
  plant_pile({0, 1}, false);
  // The pile took slot 0 and the third card closed up to slot 1, so the moving mark goes to pool
  // node 2. In the expected text the two gathered cards carry c, this card a and the pile n.
  sflCardFindNodeById(1)->flags |= kSflNodeMoving;
  testing::internal::CaptureStdout();
  sflCardDumpNodes();
  // Empties the stdio buffer, so that the whole dump is in the capture before it is read.
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "dump\n0c,1c,2a,3n,\n\n");
}

}  // namespace sfl_card_test
