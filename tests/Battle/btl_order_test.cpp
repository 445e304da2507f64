// The battle's turn order: slot operations, the agility sort and side grouping, turn cycles with
// their weighted shuffle and side merge (the battle rolls scripted through the roll table, which
// also checks every roll's maximum), the end of a turn, the per-frame dispatch with the
// out-of-turn queue, decision states and advantage cycles, and the "prepares for its turn" test.
// Actions, units and enemy data units (whose agility the test sets) are planted in guest memory;
// the action states' handlers are recording stand-ins.
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Battle/btl_action.h"
#include "Battle/btl_order.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "battle_data_fixture.h"
#include "platform/pad/roll_inject.h"
#include "platform/runtime/registry.h"

namespace {

using battle_data_test::BattleDataTest;

constexpr GuestAddress kWork = 0x1B00000;
constexpr GuestAddress kActions = 0x1B10000;  // 0x500 apart
constexpr GuestAddress kUnits = 0x1B20000;    // 0x1000 apart

std::vector<std::string> entered;
void rec_init(BtlAction* a) { entered.push_back(std::to_string(a->runningId) + ">" + std::to_string(a->state)); }
void rec_update(BtlAction*) {}

class BtlOrderTest : public BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    w()->flags = kBtlFlagsDefault;  // finishing a turn rotates the order
    BtlActionStateEntry* t = btlActionStateTable();
    std::memcpy(saved_, t, sizeof saved_);
    const GuestAddress init = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_init), "vp");
    const GuestAddress update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_update), "vp");
    for (int s = 0; s < kBtlActStateCount; ++s) t[s].init = init, t[s].update = update;
    entered.clear();
    weights({7, 3, 5, 5, 5, 5, 5, 5, 5, 5, 5});
  }
  void TearDown() override {
    // A table left over would stand in for a later test's rolls: use it up.
    while (qzpc_rng_injection().active) datCalcRand(1);
    std::memcpy(btlActionStateTable(), saved_, sizeof saved_);
    qz_guest_write32(kBtlWorkPointer, 0);
  }
  static BtlWork* w() { return btlWork(); }
  static BtlAction* at(GuestAddress a) { return btl_action_at(a); }

  // An action in STANDBY with a unit on `side` whose data unit has that agility, added to the
  // order; charId 1 on the party side makes it the hero's action.
  GuestAddress add(uint8_t side, uint8_t agility, bool hero = false) {
    const int n = count_++;
    const GuestAddress action = kActions + 0x500 * n, unit = kUnits + 0x1000 * n;
    std::memset(qz_g2h(action), 0, sizeof(BtlAction));
    std::memset(qz_g2h(unit), 0, sizeof(BtlUnit));
    enemy(100 + n).stats[3] = agility;
    btl_unit_at(unit)->side = side;
    btl_unit_at(unit)->datUnit = qz_h2g(enemy_unit(100 + n));
    at(action)->unit = unit;
    at(action)->runningId = n + 1;
    at(action)->state = kBtlActStandBy;
    if (hero) w()->heroAction = action;
    EXPECT_EQ(btlOrderAddAction(action), 1);
    return action;
  }
  static void weights(std::initializer_list<uint8_t> v) {
    std::memcpy(qz_g2h(kBtlOrderPartyWeights), v.begin(), v.size());
  }
  // Scripts the next battle rolls as {maximum, value}, closed by a 1-roll the order never asks.
  static void rolls(const std::vector<std::pair<uint16_t, uint16_t>>& table) {
    static QzpcRollSnapshot snap;
    rngEmpty(&snap);
    for (const auto& [max, value] : table) {
      snap.roll_max[snap.roll_count] = max;
      snap.roll_value[snap.roll_count++] = value;
    }
    snap.roll_max[snap.roll_count] = 1;
    snap.roll_value[snap.roll_count++] = 0;
    rngApply(&snap, "turn order", 0);
  }
  // Every scripted roll was asked for, each with its own maximum, and no roll more: a differing
  // maximum, or any roll asked of the closing 1-roll, ends the table.
  static void expect_rolls_used(int count) {
    EXPECT_EQ(qzpc_rng_injection().position, count);
    EXPECT_EQ(qzpc_rng_injection().active, 1);
  }
  static std::vector<GuestAddress> order() { return {w()->order, w()->order + kBtlOrderSlots}; }
  static std::vector<GuestAddress> slots(std::initializer_list<GuestAddress> filled) {
    std::vector<GuestAddress> v(filled);
    v.resize(kBtlOrderSlots, 0);
    return v;
  }

  int count_ = 0;
  BtlActionStateEntry saved_[kBtlActStateCount];
};

TEST_F(BtlOrderTest, SlotOperationsKeepTheFilledRunAtTheFrontAndRefuseFullOrAbsent) {
  const GuestAddress a = add(0, 1), b = add(1, 1), c = add(1, 1);
  EXPECT_EQ(btlOrderMoveActionToFront(c), 1);
  EXPECT_EQ(order(), slots({c, a, b}));
  EXPECT_EQ(FUN_0029a4f0(c), 1);
  EXPECT_EQ(order(), slots({a, b, c}));
  EXPECT_EQ(btlOrderMoveActionToFront(0x1F00000), 0);
  EXPECT_EQ(FUN_0029a4f0(0), 0) << "none is never an empty slot";
  EXPECT_EQ(order(), slots({a, b, c}));
  EXPECT_EQ(btlOrderGetActionByIdx(1), b);
  EXPECT_EQ(btlOrderGetActionByIdx(5), 0u);
  EXPECT_EQ(btlOrderGetActionByIdx(12), 0u);
  EXPECT_EQ(btlOrderGetUnitByIdx(2), at(c)->unit);
  EXPECT_EQ(btlOrderGetUnitByIdx(3), 0u);
  EXPECT_EQ(btlOrderGetUnitByIdx(12), 0u);

  // A second entry of the same action (the boss rule's double turn); the order then fills up.
  EXPECT_EQ(btlOrderAddAction(a), 1);
  for (int i = 4; i < kBtlOrderSlots; ++i) EXPECT_EQ(btlOrderAddAction(b), 1);
  const std::vector<GuestAddress> full = order();
  EXPECT_EQ(btlOrderAddAction(c), 0);
  EXPECT_EQ(order(), full);
  EXPECT_EQ(btlOrderRemoveActionAll(b), 1);
  EXPECT_EQ(order(), slots({a, c, a}));
  EXPECT_EQ(btlOrderRemoveActionAll(b), 0);
  EXPECT_EQ(btlOrderRemoveAction(w()->order, kBtlOrderSlots, a), 1) << "the first occurrence only";
  EXPECT_EQ(order(), slots({c, a}));

  for (int i = 0; i < kBtlOrderSlots; ++i) EXPECT_EQ(btlOrderAppendAction2(a), 1);
  EXPECT_EQ(btlOrderAppendAction2(b), 0);
  EXPECT_EQ(FUN_0029adf0(a), 1);
  EXPECT_EQ(FUN_0029adf0(b), 0);
  EXPECT_EQ(FUN_0029adf0(0), 0);
  EXPECT_EQ(btlOrderGetActionPlaying(), a) << "the out-of-turn queue plays first";
  std::memset(w()->interruptQueue, 0, sizeof w()->interruptQueue);
  EXPECT_EQ(btlOrderGetActionPlaying(), c);
}

TEST_F(BtlOrderTest, TheSortKeepsTiesAndGroupingASideKeepsEachGroupsOrder) {
  const GuestAddress e1 = add(1, 20), p1 = add(0, 30), e2 = add(1, 30), p2 = add(0, 20), p3 = add(0, 30);
  btlOrderSortByAgility();
  EXPECT_EQ(order(), slots({p1, e2, p3, e1, p2}));
  btlOrderMoveGenusFirst(1);
  EXPECT_EQ(order(), slots({e2, e1, p1, p3, p2}));
  btlOrderMoveGenusFirst(0);
  EXPECT_EQ(order(), slots({p1, p3, p2, e2, e1}));
  // A unit of a third side neither blocks the grouping nor makes it swap for ever.
  const GuestAddress s = add(2, 1);
  btlOrderMoveGenusFirst(1);
  EXPECT_EQ(order(), slots({e2, e1, p1, p3, p2, s}));
}

TEST_F(BtlOrderTest, ACycleStartsWithTheHeroAndMergesTheShuffledSidesWithAlternatingBias) {
  const GuestAddress h = add(0, 5, true), m2 = add(0, 20), e2 = add(1, 10), m1 = add(0, 30), e1 = add(1, 25);
  // Agility order m1, e1, m2, e2: m1 is party rank 0 (weight 7), m2 rank 1 (weight 3).
  rolls({{10, 8},     // past m1 (7), r = 1: m2 (3) is taken
         {7, 0},      // m1
         {20, 15},    // past e1 (10), r = 5: e2
         {10, 3},     // e1
         {100, 50},   // slot 1: 50 is not below 50, an enemy
         {100, 79},   // slot 2 (even): below 80, a member
         {100, 20}});  // slot 3 (odd): not below 20, an enemy; slot 4 without a roll
  FUN_0029a750();
  expect_rolls_used(7);
  EXPECT_EQ(order(), slots({h, e2, m2, e1, m1}));
}

TEST_F(BtlOrderTest, ACycleOfOneSideOrOfTheHeroAloneTakesNoSideRolls) {
  struct Case {
    const char* name;
    std::vector<uint8_t> sides;  // after the hero
    std::vector<std::pair<uint16_t, uint16_t>> rolls;
    std::vector<int> want;  // indices into the actions, the hero 0
  };
  const Case cases[] = {
      {"the hero alone", {}, {}, {0}},
      // Agilities fall with the index: rank 0 weight 7, rank 1 weight 3.
      {"members only", {0, 0}, {{10, 7}, {7, 6}}, {0, 2, 1}},  // weight 7 is not above 7
      {"enemies only", {1, 1, 1}, {{30, 20}, {20, 0}, {10, 9}}, {0, 3, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    btlOrderInit();
    count_ = 0;
    std::vector<GuestAddress> actions = {add(0, 5, true)};
    for (size_t i = 0; i < c.sides.size(); ++i) actions.push_back(add(c.sides[i], uint8_t(90 - 10 * i)));
    w()->order[kBtlOrderSlots - 1] = 0x1F00000;  // a stale slot past the filled run is cleared
    rolls(c.rolls);
    FUN_0029a750();
    expect_rolls_used(int(c.rolls.size()));
    std::vector<GuestAddress> want;
    for (int i : c.want) want.push_back(actions[size_t(i)]);
    want.resize(kBtlOrderSlots, 0);
    EXPECT_EQ(order(), want);
    while (qzpc_rng_injection().active) datCalcRand(1);
  }
}

TEST_F(BtlOrderTest, AZeroWeightInTheGameDataTakesTheRestInOrderWithoutARollOfZero) {
  weights({5, 0});
  const GuestAddress h = add(0, 1, true), m1 = add(0, 30), m2 = add(0, 20);
  rolls({{5, 4}});  // m1; then no weight is left and m2 follows without a roll
  FUN_0029a750();
  expect_rolls_used(1);
  EXPECT_EQ(order(), slots({h, m1, m2}));
}

TEST_F(BtlOrderTest, EndingATurnRotatesTheOrderOrLeavesTheQueueAndAlwaysSetsReady) {
  const GuestAddress a = add(0, 1), b = add(1, 1), c = add(1, 1);
  FUN_0029abe0(a);
  EXPECT_EQ(order(), slots({b, c, a}));
  EXPECT_EQ(btlOrderGetPrevActionPlaying(), a);
  EXPECT_EQ(w()->orderFlags, kBtlOrderReady);

  // An extra turn: the same action keeps slot 0.
  w()->orderFlags = 0;
  FUN_0029ac70(b);
  EXPECT_EQ(order(), slots({b, c, a}));
  EXPECT_EQ(w()->orderFlags, kBtlOrderReady);

  // Out of turn: it leaves the queue and loses its mark; the order does not move.
  btlOrderAppendAction2(c);
  btlOrderAppendAction2(a);
  at(c)->flagsA |= kBtlActAOutOfTurn;
  w()->orderFlags = 0;
  FUN_0029ac70(c);
  EXPECT_EQ(w()->interruptQueue[0], a);
  EXPECT_EQ(w()->interruptQueue[1], 0u);
  EXPECT_EQ(at(c)->flagsA & kBtlActAOutOfTurn, 0);
  EXPECT_EQ(order(), slots({b, c, a}));
  EXPECT_EQ(btlOrderGetPrevActionPlaying(), a);
  EXPECT_EQ(w()->orderFlags, kBtlOrderReady);

  // Without the rotation flag, and for an action outside the order, only the ready bit is set.
  w()->flags &= ~0x8u;
  w()->orderFlags = 0;
  btlOrderFinishAction(b);
  EXPECT_EQ(order(), slots({b, c, a}));
  EXPECT_EQ(btlOrderGetPrevActionPlaying(), a);
  EXPECT_EQ(w()->orderFlags, kBtlOrderReady);
  w()->flags |= 0x8u;
  const GuestAddress outside = add(1, 1);
  btlOrderRemoveActionAll(outside);
  btlOrderFinishAction(outside);
  EXPECT_EQ(order(), slots({b, c, a}));
  EXPECT_EQ(btlOrderGetPrevActionPlaying(), outside);
}

TEST_F(BtlOrderTest, TheDispatchHandsOutOneTurnWhenActiveAndReadyAndSetsTheDecisionState) {
  struct Case {
    const char* name;
    uint8_t side;
    bool hero, rush;
    uint16_t decision;
  };
  const Case cases[] = {{"enemy", 1, false, false, kBtlActAI},     {"hero", 0, true, false, kBtlActCommand},
                        {"member", 0, false, false, kBtlActAI},    {"member, rush", 0, false, true, kBtlActAuto},
                        {"hero, rush", 0, true, true, kBtlActAuto}, {"enemy, rush", 1, false, true, kBtlActAI}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    btlOrderInit();
    count_ = 0;
    w()->heroAction = 0;
    const GuestAddress a = add(c.side, 1, c.hero);
    w()->flags = c.rush ? (kBtlFlagsDefault | 0x2000) : (kBtlFlagsDefault & ~0x2000u);
    btlOrder0029ae40();
    EXPECT_EQ(at(a)->state, kBtlActStandBy) << "inactive";
    w()->orderFlags = kBtlOrderActive;
    btlOrder0029ae40();
    EXPECT_EQ(at(a)->state, kBtlActStandBy) << "not ready";
    FUN_0029b040();
    w()->flags |= 0x80000;
    btlOrder0029ae40();
    EXPECT_EQ(at(a)->state, kBtlActStandBy) << "ENEMY DEAD runs";
    w()->flags &= ~0x80000u;
    btlOrder0029ae40();
    EXPECT_EQ(at(a)->state, kBtlActStart);
    EXPECT_EQ(at(a)->decisionState, c.decision);
    EXPECT_EQ(w()->turnCount, 1);
    EXPECT_EQ(w()->orderFlags, kBtlOrderActive);
    // The next turn waits for this one's end, then for the action to stand by again.
    btlOrder0029ae40();
    EXPECT_EQ(w()->turnCount, 1);
    FUN_0029abe0(a);
    btlOrder0029ae40();
    EXPECT_EQ(w()->turnCount, 1);
    EXPECT_EQ(w()->orderFlags, kBtlOrderActive | kBtlOrderReady);
    at(a)->state = kBtlActStandBy;
    btlOrder0029ae40();
    EXPECT_EQ(w()->turnCount, 2);
    FUN_0029b070();
    EXPECT_EQ(w()->orderFlags, 0);
  }
}

TEST_F(BtlOrderTest, AnOutOfTurnActionIsDispatchedBeforeAReadySlotZero) {
  const GuestAddress h = add(0, 1, true), e = add(1, 1);
  btlOrderAppendAction2(e);
  at(e)->state = kBtlActEnd;
  at(e)->outOfTurnState = kBtlActRoundUp;
  FUN_0029b040();
  btlOrder0029ae40();
  EXPECT_TRUE(entered.empty()) << "the queue's first waits; slot 0 is not skipped to";
  at(e)->state = kBtlActStandBy;
  btlOrder0029ae40();
  EXPECT_EQ(entered, (std::vector<std::string>{"2>29"}));
  EXPECT_EQ(at(e)->flagsA & kBtlActAOutOfTurn, kBtlActAOutOfTurn);
  EXPECT_EQ(w()->turnCount, 1);
  EXPECT_EQ(w()->orderFlags, kBtlOrderActive);
  EXPECT_EQ(btlOrderGetActionPlaying(), e);
  FUN_0029abe0(e);
  EXPECT_EQ(order(), slots({h, e}));
  btlOrder0029ae40();
  EXPECT_EQ(entered.back(), "1>2");
  EXPECT_EQ(at(h)->decisionState, kBtlActCommand);
  EXPECT_EQ(w()->turnCount, 2);
}

TEST_F(BtlOrderTest, AfterAPartyAdvantageTheFirstEnemyTurnRebuildsTheCycleFromTheHero) {
  const GuestAddress e1 = add(1, 25), h = add(0, 5, true), m = add(0, 30), e2 = add(1, 10);
  // The opening: the party first with the hero at slot 0.
  btlOrderMoveGenusFirst(0);
  btlOrderMoveActionToFront(h);
  EXPECT_EQ(order(), slots({h, m, e1, e2}));
  w()->orderFlags |= kBtlOrderPartyAdvantage;
  FUN_0029b040();
  for (GuestAddress playing : {h, m}) {
    btlOrder0029ae40();
    EXPECT_EQ(at(playing)->state, kBtlActStart);
    at(playing)->state = kBtlActStandBy;
    FUN_0029abe0(playing);
  }
  EXPECT_EQ(order(), slots({e1, e2, h, m}));
  rolls({{7, 0},       // the member alone
         {20, 0},      // e1
         {10, 0},      // e2
         {100, 49}});  // slot 1: a member; slots 2 and 3 the enemies
  btlOrder0029ae40();
  expect_rolls_used(4);
  EXPECT_EQ(order(), slots({h, m, e1, e2}));
  EXPECT_EQ(at(h)->state, kBtlActStart);
  EXPECT_EQ(at(e1)->state, kBtlActStandBy);
  EXPECT_EQ(w()->orderFlags, kBtlOrderActive);
  EXPECT_EQ(w()->turnCount, 3);
}

TEST_F(BtlOrderTest, AnActionPreparesForItsTurnWhenItActsAgainOrNext) {
  const GuestAddress a = add(0, 1), b = add(1, 1), c = add(1, 1);
  EXPECT_EQ(FUN_0029a3e0(a), 0) << "slot 0, nothing pending";
  EXPECT_EQ(FUN_0029a3e0(b), 1) << "slot 1";
  EXPECT_EQ(FUN_0029a3e0(c), 0);
  at(c)->extraTurns = 1;
  EXPECT_EQ(FUN_0029a3e0(c), 1);
  at(c)->extraTurns = 0;
  at(c)->bonusTurns = 2;
  EXPECT_EQ(FUN_0029a3e0(c), 1);
  at(c)->bonusTurns = 0;
  btlOrderAppendAction2(c);
  EXPECT_EQ(FUN_0029a3e0(c), 1) << "first of the queue";
  at(c)->flagsA |= kBtlActAOutOfTurn;
  EXPECT_EQ(FUN_0029a3e0(c), 0) << "its out-of-turn turn is the one playing";
  EXPECT_EQ(func_0029b0c0(c), 0);
  EXPECT_EQ(func_0029b0c0(a), 1);
  w()->flags &= ~0x8u;
  EXPECT_EQ(FUN_0029a3e0(a), 1) << "the order does not rotate";
}

}  // namespace
