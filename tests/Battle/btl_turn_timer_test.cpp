// Turn timers: arming draws each timer's length; completed turns (not extra actions) advance
// them; the analysis timer follows its enemy id and runs out when none is left; the reserve timer
// picks a group that can still join, names it through the navigator and brings it in once; a
// timer that runs out queues the hero's event turn only while the hero is not already queued.
#include "Battle/btl_turn_timer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Battle/btl_action.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "battle_data_fixture.h"

namespace btl_turn_timer_test {

constexpr GuestAddress kWork = 0x1B00000, kActions = 0x1B40000, kUnits = 0x1B80000, kDataUnits = 0x1BC0000,
                       kGroups = 0x1BE0000;

std::vector<std::string> seen;
std::vector<int32_t> draws;       // the rolls' ranges
int32_t roll = 0;                 // every roll answers this (below its range)
bool heroQueued = false;
std::vector<GuestAddress> defeated;
int32_t reserveState = 0;
GuestAddress created = 0;

GuestAddress g(const void* p) { return qz_h2g(p); }

class TurnTimer : public battle_data_test::BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    std::memset(qz_g2h(kActions), 0, 4 * sizeof(BtlAction));
    std::memset(qz_g2h(kUnits), 0, 4 * sizeof(BtlUnit));
    std::memset(qz_g2h(kDataUnits), 0, 4 * 0x100);
    std::memset(qz_g2h(kGroups), 0, 3 * 0x20);
    w()->heroAction = g(act(0));
    seen.clear();
    draws.clear();
    defeated.clear();
    roll = 0;
    heroQueued = false;
    reserveState = 0;
    created = g(act(3));
    BtlTurnTimerCalls c = btlTurnTimerDefaultCalls();
    c.rand = [](int32_t n) {
      draws.push_back(n);
      return roll < n ? roll : 0;
    };
    c.queued = [](GuestAddress a) { return int32_t{a == qz_h2g(act(0)) && heroQueued}; };
    c.append = [](GuestAddress a) {
      seen.push_back("append " + std::to_string(a == qz_h2g(act(0)) ? 0 : 3) + " state " +
                     std::to_string(btl_action_at(a)->outOfTurnState));
      return int32_t{1};
    };
    c.create_action = [](int16_t side, uint16_t id, GuestAddress d) {
      seen.push_back("create " + std::to_string(side) + " " + std::to_string(id) + " " + std::to_string(d - kDataUnits));
      return created;
    };
    c.rebuild_panel = [] { seen.push_back("panel"); };
    c.request = [](GuestAddress a, int32_t s, int32_t x, int32_t y, int32_t f) {
      seen.push_back("situation " + std::to_string(a) + " " + std::to_string(s) + " " + std::to_string(x) + " " +
                     std::to_string(y) + " " + std::to_string(f));
      return int32_t{1};
    };
    c.reserve_state = [] { return reserveState; };
    c.genus_defeated = [](uint32_t grp) {
      for (GuestAddress d : defeated)
        if (d == grp) return int32_t{1};
      return int32_t{0};
    };
    btlTurnTimerUseCalls(&c);
  }
  void TearDown() override { btlTurnTimerUseCalls(nullptr); }
  static BtlWork* w() { return qz_guest_ptr<BtlWork>(kWork); }
  static BtlAction* act(int i) { return qz_guest_ptr<BtlAction>(kActions + i * sizeof(BtlAction)); }
  static BtlUnit* unit(int i) { return qz_guest_ptr<BtlUnit>(kUnits + i * sizeof(BtlUnit)); }
  static DatUnit* data(int i) { return qz_guest_ptr<DatUnit>(kDataUnits + i * 0x100); }
  static GuestAddress group(int i) { return kGroups + i * 0x20; }
  // Enemy units 0..n-1, oldest first, linked into the enemy list.
  static void enemies(std::initializer_list<std::pair<int16_t, bool>> ids) {
    int i = 0;
    BtlUnit* prev = nullptr;
    for (const auto& [id, onField] : ids) {
      BtlUnit* u = unit(i);
      u->side = kBtlSideEnemy;
      u->charId = static_cast<uint16_t>(id);
      u->id = 100 + i;
      u->options = onField ? kBtlUnitOptOnField : 0;
      u->datUnit = g(data(i));
      data(i)->hp = 10;
      u->prev = prev ? g(prev) : 0;
      if (prev)
        prev->next = g(u);
      else
        w()->unitLists[kBtlSideEnemy].oldest = g(u);
      w()->unitLists[kBtlSideEnemy].newest = g(u);
      prev = u;
      ++i;
    }
  }
  // Reserve group i: its first member's data unit is data unit i (character id), joined or not.
  static void reserve(int i, int16_t charId, bool joined) {
    auto* grp = qz_guest_ptr<DatUnitGenus>(group(i));
    grp->unit = g(data(i));
    data(i)->charId = charId;
    *qz_guest_ptr<uint8_t>(group(i) + kBtlGenusJoinedByte) = joined ? 1 : 0;
    w()->request.absent[i].genus = group(i);
  }
};

TEST_F(TurnTimer, ArmingDrawsEachTimersLength) {
  struct Case {
    const char* what;
    int32_t timer;
    int32_t flag;  // game flag set, 0 none
    int32_t roll;
    std::vector<int32_t> draws;
    uint16_t length;
  };
  const Case cases[] = {
      {"reserve: 2 or 3", 0, 0, 1, {2}, 3},
      {"assist: always 2, the draw still made", 1, 0, 0, {1}, 2},
      {"analysis with flag 320", 2, 320, 1, {2}, 3},
      {"analysis with flag 321", 2, 321, 1, {2}, 4},
      {"analysis with neither flag: no draw, runs out at once", 2, 0, 1, {}, 0},
      {"a timer nothing counts: only the bit", 7, 0, 1, {}, 0},
  };
  for (const Case& c : cases) {
    std::memset(&w()->navi, 0xEE, sizeof w()->navi);
    w()->turnTimers = 0;
    datSetFlag(320, c.flag == 320);
    datSetFlag(321, c.flag == 321);
    draws.clear();
    roll = c.roll;
    btlActionArmTurnTimer(c.timer);
    EXPECT_EQ(w()->turnTimers, 1u << c.timer) << c.what;
    EXPECT_EQ(btlActionIsTurnTimerRunning(c.timer), 1) << c.what;
    EXPECT_EQ(draws, c.draws) << c.what;
    if (c.timer < 3) {
      EXPECT_EQ(w()->navi.timers[c.timer].count, 0) << c.what;
      EXPECT_EQ(w()->navi.timers[c.timer].length, c.length) << c.what;
    }
    if (c.timer == 0) {
      EXPECT_EQ(w()->navi.chosenGroup, 0u) << c.what;
    }
    btlActionDisarmTurnTimer(c.timer);
    EXPECT_EQ(w()->turnTimers, 0u) << c.what;
    EXPECT_EQ(btlActionIsTurnTimerRunning(c.timer), 0) << c.what;
  }
}

TEST_F(TurnTimer, TheAnalysisFollowsItsEnemyIdAndRunsOutWhenNoneIsLeft) {
  // Newest first: 103 (id 7, on the field), 102 (id 7, off the field), 101 (id 9), 100 (id 7, watched).
  enemies({{7, true}, {9, true}, {7, false}, {7, true}});
  datSetFlag(321, 1);
  roll = 1;
  btlActionArmTurnTimer(2);  // 4 turns
  FUN_002db650(100);
  EXPECT_EQ(btlGetPreloadTarget(), 100);
  EXPECT_EQ(w()->navi.watchedCharId, 7);

  btlActionUpdateTurnTimers(1);
  EXPECT_EQ(w()->navi.timers[2].count, 1);
  data(0)->badStatus = 0x80000;  // the watched enemy dies: the newest living one of id 7 on the field
  btlActionUpdateTurnTimers(0);  // an extra action: no count
  EXPECT_EQ(w()->navi.timers[2].count, 1);
  EXPECT_EQ(btlGetPreloadTarget(), 103);
  EXPECT_TRUE(seen.empty());

  data(3)->hp = 0;  // the last one of id 7 on the field: the analysis comes now, with count 0
  heroQueued = true;  // ... but not while the hero is already queued
  btlActionUpdateTurnTimers(0);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(w()->turnTimers, 1u << 2);
  heroQueued = false;
  btlActionUpdateTurnTimers(0);
  EXPECT_EQ(seen, std::vector<std::string>{"append 0 state 7"});
  EXPECT_EQ(w()->turnTimers, 0u);
}

TEST_F(TurnTimer, TheAssistComesAfterTwoCompletedTurnsAndBeforeTheAnalysis) {
  enemies({{7, true}});
  btlActionArmTurnTimer(1);
  btlActionArmTurnTimer(2);  // neither flag: runs out at the first check
  FUN_002db650(100);
  btlActionUpdateTurnTimers(0);  // turns that end with an extra action count nothing
  btlActionUpdateTurnTimers(0);
  EXPECT_EQ(w()->navi.timers[1].count, 0);
  // The analysis fires first: the update ends there.
  EXPECT_EQ(seen, std::vector<std::string>{"append 0 state 7"});
  seen.clear();
  btlActionUpdateTurnTimers(1);
  EXPECT_TRUE(seen.empty());
  btlActionUpdateTurnTimers(1);
  EXPECT_EQ(seen, std::vector<std::string>{"append 0 state 19"});
  EXPECT_EQ(w()->turnTimers, 0u);
}

TEST_F(TurnTimer, TheReserveTimerChoosesAGroupThatCanJoinAndBringsItInOnce) {
  reserve(0, 3, false);
  reserve(1, 4, true);   // joined already
  reserve(2, 5, false);  // defeated
  defeated.push_back(group(2));
  roll = 0;
  btlActionArmTurnTimer(0);  // 2 turns
  heroQueued = true;  // no choice while the hero is queued
  btlActionUpdateTurnTimers(1);
  EXPECT_EQ(w()->navi.chosenGroup, 0u);
  heroQueued = false;
  draws.clear();
  btlActionUpdateTurnTimers(1);
  EXPECT_EQ(draws, (std::vector<int32_t>{1, 2}));  // one group listed, then the new length
  // Run out at once (count 2 of 2): the member joins with a REINFORCE turn and the timer starts over.
  EXPECT_EQ(seen, (std::vector<std::string>{"situation 0 7 3 0 4", "create 0 3 0", "panel", "append 3 state 17"}));
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(group(0) + kBtlGenusJoinedByte), 1);
  EXPECT_EQ(w()->turnTimerFlags, kBtlTimerReserveJoined);
  EXPECT_EQ(w()->turnTimers, 1u);
  EXPECT_EQ(w()->navi.timers[0].count, 0);
  EXPECT_EQ(w()->navi.chosenGroup, 0u);

  // A second member never joins while the joined bit stays: the timer keeps counting.
  reserve(1, 4, false);
  seen.clear();
  for (int i = 0; i < 4; ++i) btlActionUpdateTurnTimers(1);
  EXPECT_EQ(seen, std::vector<std::string>{"situation 0 7 4 0 4"});
  EXPECT_EQ(w()->turnTimers, 1u);

  // Once the bit is cleared a group no longer available makes the timer give up.
  w()->turnTimerFlags = 0;
  reserveState = 2;
  btlActionUpdateTurnTimers(1);
  EXPECT_EQ(w()->turnTimers, 0u);
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(TurnTimer, WithNoGroupLeftTheReserveTimerDisarmsWithoutAComment) {
  reserve(0, 3, true);
  reserve(1, 4, false);
  defeated.push_back(group(1));
  btlActionArmTurnTimer(0);
  btlActionUpdateTurnTimers(1);
  EXPECT_EQ(w()->turnTimers, 0u);
  EXPECT_TRUE(seen.empty());
}

}  // namespace btl_turn_timer_test
