// The framing-mode selector of the skill-execution shots. Units and actions are planted in guest
// memory (the target sides come from them); the skill and camera predicates are stand-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Battle/btl_action.h"
#include "Battle/btl_camera_boss.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_camera_select.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"

namespace {

// The work, units and actions sit at fixed guest addresses. The tests use unit slots 0 to 4 and
// action slots 0 to 3, so the last unit starts at 0x1E14000, below the first action. A unit slot
// of 16 or more would run into the actions.
constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kUnits = 0x1E10000;    // 0x1000 apart
constexpr GuestAddress kActions = 0x1E20000;  // 0x800 apart

int no_class, phys, movement, all_own, abnormal, boss_rule;
// The unit the movement predicate was last asked about, or 0 if it was not called.
GuestAddress movement_unit;
// The framer calls: which framer ("self", "result", "group", "duel", "wide") with which switches.
struct Framed {
  std::string framer;
  int32_t crossfade, move;
};
std::vector<Framed> framed;
// One recorded setup_geometry call. The two addresses are reduced to whether both were non-zero,
// since the tests check that points were given and not where they lie.
struct Geom {
  bool points;
  float r;
  int32_t mode;
};
std::vector<Geom> geoms;

class BtlCameraSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    c = &qz_guest_ptr<BtlWork>(kWork)->camera;
    no_class = phys = movement = all_own = abnormal = boss_rule = 0;
    movement_unit = 0;
    framed.clear();
    geoms.clear();
    // The initialisers bind to the members of BtlCameraSelectCalls by position. Several share a
    // signature, such as the four framers with two switches, so a change of member order there
    // would still compile and mix up the recorded names.
    calls_ = {[](GuestAddress) { return no_class; }, [](int32_t) { return phys; },
              [](GuestAddress semblan, int32_t, int32_t allow) {
                EXPECT_EQ(allow, 1);
                movement_unit = semblan;
                return movement;
              },
              [](GuestAddress) { return all_own; }, [](GuestAddress) { return abnormal; },
              [](GuestAddress, GuestAddress) { return boss_rule; },
              [](BtlCameraWork*, int32_t a, int32_t b) { framed.push_back({"self", a, b}); },
              [](BtlCameraWork*, int32_t a, int32_t b) { framed.push_back({"result", a, b}); },
              [](BtlCameraWork*, int32_t a, int32_t b) { framed.push_back({"group", a, b}); },
              [](BtlCameraWork*, int32_t a, int32_t b) { framed.push_back({"duel", a, b}); },
              [](BtlCameraWork*) { framed.push_back({"wide", 0, 0}); }};
    btlCameraSelectUseCalls(&calls_);
    // Starting from the default calls leaves the other entries as they are; setup_geometry alone
    // is replaced, so a geometry request ends up in geoms.
    frame_calls_ = btlCameraFrameDefaultCalls();
    frame_calls_.setup_geometry = [](int32_t, int32_t a, int32_t b, float r, int32_t mode) {
      geoms.push_back({a && b, r, mode});
    };
    btlCameraFrameUseCalls(&frame_calls_);
  }
  void TearDown() override {
    btlCameraSelectUseCalls(nullptr);
    btlCameraFrameUseCalls(nullptr);
  }
  // Builds a cleared unit in slot i. Calling it again for the same slot wipes what an earlier case
  // stored there, the semblan address included. Sides used here are 0 for the party, 1 for the
  // enemy and 2 for a Semblan.
  GuestAddress unit_at(int i, int side) {
    const GuestAddress a = kUnits + 0x1000 * i;
    std::memset(qz_g2h(a), 0, sizeof(BtlUnit));
    qz_guest_ptr<BtlUnit>(a)->side = static_cast<uint8_t>(side);
    return a;
  }
  // Targets are addresses of actions, not of units: a target's side is reached through that
  // action's unit. The list must fit command.targets; the tests pass at most two.
  GuestAddress action_at(int i, GuestAddress unit, std::vector<GuestAddress> targets = {}) {
    const GuestAddress a = kActions + 0x800 * i;
    std::memset(qz_g2h(a), 0, sizeof(BtlAction));
    BtlAction* x = btl_action_at(a);
    x->unit = unit;
    for (size_t k = 0; k < targets.size(); ++k) x->command.targets[k] = targets[k];
    x->command.targetCount = static_cast<uint16_t>(targets.size());
    return a;
  }

  BtlCameraSelectCalls calls_{};
  BtlCameraFrameCalls frame_calls_{};
  BtlCameraWork* c = nullptr;
};

// Targets: who the action aims at. Self: the action itself; Ally, Ally2: other party members;
// Foe: an enemy.
enum Who { Self, Ally, Ally2, Foe };

TEST_F(BtlCameraSelectTest, TheModeFollowsTheTargetsTheSkillAndTheActor) {
  struct Case {
    const char* what;
    int actor_side;
    bool has_semblan;
    std::vector<Who> targets;
    int no_class, phys, movement, all_own, abnormal;
    int32_t mode;
  };
  // The numbers after the targets are no_class, phys, movement, all_own, abnormal and the expected
  // mode. "physical, enemy actor" gives 4, and the next row, with abnormal turned on, gives 2. The
  // first row has abnormal set as well and still gives 1, so the self check has to come before the
  // abnormal one.
  const Case cases[] = {
      // Without a target class.
      {"self before anything else", 0, true, {Self}, 1, 1, 1, 0, 1, 1},
      {"repelled or abnormal", 0, true, {Foe}, 1, 1, 1, 0, 1, 2},
      {"not physical", 0, true, {Foe}, 1, 0, 1, 0, 0, 2},
      {"physical, enemy actor", 1, true, {Ally}, 1, 1, 0, 0, 0, 4},
      {"physical, enemy actor caught", 1, true, {Ally}, 1, 1, 0, 0, 1, 2},
      {"physical movement command", 0, true, {Foe}, 1, 1, 1, 0, 0, 4},
      {"physical, no movement", 0, true, {Foe}, 1, 1, 0, 0, 0, 2},
      {"physical, no Semblan unit", 0, false, {Foe}, 1, 1, 1, 0, 0, 2},
      // With a target class.
      {"both sides", 0, true, {Ally, Foe}, 0, 0, 0, 0, 0, 6},
      {"both sides, physical", 1, true, {Foe, Ally}, 0, 1, 0, 0, 0, 6},
      {"only enemies, non-physical", 0, true, {Foe}, 0, 0, 0, 0, 0, 3},
      {"only enemies, physical", 0, true, {Foe}, 0, 1, 0, 0, 0, 5},
      {"party targets, enemy actor", 1, true, {Ally}, 0, 0, 0, 0, 0, 3},
      {"party targets, enemy actor, physical", 1, true, {Ally}, 0, 1, 0, 0, 0, 5},
      {"two or more on the actor's side", 0, true, {Ally, Ally2}, 0, 0, 0, 1, 0, 6},
      {"one party target that is the actor", 0, true, {Self}, 0, 1, 0, 0, 0, 1},
      {"one other party member, non-physical", 0, true, {Ally}, 0, 0, 0, 0, 0, 2},
      {"one other party member, physical", 0, true, {Ally}, 0, 1, 0, 0, 0, 4},
  };
  for (const Case& k : cases) {
    const GuestAddress me = unit_at(0, k.actor_side);
    const GuestAddress semblan = unit_at(4, 2);
    if (k.has_semblan) qz_guest_ptr<BtlUnit>(me)->semblan = semblan;
    // The action under test is built in slot 0 further down, so its address is known beforehand
    // and a case can list it as its own target.
    const GuestAddress self = kActions;
    std::vector<GuestAddress> targets;
    for (Who w : k.targets) {
      switch (w) {
        case Self: targets.push_back(self); break;
        case Ally: targets.push_back(action_at(1, unit_at(1, 0))); break;
        case Ally2: targets.push_back(action_at(2, unit_at(2, 0))); break;
        case Foe: targets.push_back(action_at(3, unit_at(3, 1))); break;
      }
    }
    c->camParam = action_at(0, me, targets);
    no_class = k.no_class, phys = k.phys, movement = k.movement, all_own = k.all_own, abnormal = k.abnormal;
    movement_unit = 0;
    EXPECT_EQ(btlCameraSelectMode(c), k.mode) << k.what;
    // Among the rows without a target class, the party actor reaches mode 4 through the movement
    // command, and the predicate must be asked about the Semblan unit, not the actor. The enemy
    // actor's row gets 4 with movement at 0, so it is left out of this check.
    if (k.no_class && k.mode == 4 && k.actor_side == 0) {
      EXPECT_EQ(movement_unit, semblan) << k.what;
    }
  }
}

TEST_F(BtlCameraSelectTest, WithoutAnActionOrItsUnitTheResultShotIsChosen) {
  c->camParam = 0;
  EXPECT_EQ(btlCameraSelectMode(c), 2);
  // An action whose unit is address 0 must fall back to mode 2 just as a missing action does.
  c->camParam = action_at(0, 0, {});
  EXPECT_EQ(btlCameraSelectMode(c), 2);
}

TEST_F(BtlCameraSelectTest, TheInitRunsTheModesFramerWithTheSwitchesOfThePreviousState) {
  const GuestAddress me = unit_at(0, 0);
  qz_guest_ptr<BtlUnit>(me)->semblan = unit_at(4, 2);
  const GuestAddress foe = action_at(3, unit_at(3, 1));
  const GuestAddress ally = action_at(1, unit_at(1, 0));
  // no_class stays 0 from SetUp, so the modes come from the rules with a target class. The
  // previous state decides the switches: 16 gives 1 for both crossfade and move, 25 gives 0 for
  // both.
  struct Case {
    std::vector<GuestAddress> targets;
    int phys, boss, prev_state;
    uint16_t mode;
    const char* framer;
    int32_t switches;
  };
  const Case cases[] = {
      {{kActions}, 0, 0, 16, 1, "self", 1},
      {{ally}, 0, 0, 16, 2, "result", 1},
      {{ally}, 0, 0, 25, 2, "result", 0},  // after SKILL_EXEC_PS: no crossfade, no move
      {{foe}, 0, 0, 16, 3, "group", 1},
      {{foe}, 1, 0, 25, 5, "group", 0},
      {{ally}, 1, 0, 16, 4, "duel", 1},
      {{ally}, 1, 1, 16, 4, "result", 1},  // the boss rule frames the duel as a result
      {{ally, foe}, 0, 0, 16, 6, "wide", 0},
  };
  for (const Case& k : cases) {
    c->camParam = action_at(0, me, k.targets);
    c->camPrevState = static_cast<int16_t>(k.prev_state);
    phys = k.phys, boss_rule = k.boss;
    framed.clear();
    btlCameraInitStateSkillExecPc(c);
    // The init leaves its mode as 16 bits at offset 272 of the camera work and the boss rule's
    // answer as 32 bits at 276. In the boss row the stored mode stays 4 although the framer called
    // is "result".
    EXPECT_EQ(*qz_guest_ptr<uint16_t>(qz_h2g(c) + 272), k.mode);
    EXPECT_EQ(qz_guest_read32(qz_h2g(c) + 276), static_cast<uint32_t>(k.boss));
    ASSERT_EQ(framed.size(), 1u) << k.mode;
    EXPECT_EQ(framed[0].framer, k.framer) << k.mode;
    if (k.mode != 6) {
      EXPECT_EQ(framed[0].crossfade, k.switches) << k.mode;
      EXPECT_EQ(framed[0].move, k.switches) << k.mode;
    }
  }
}

TEST_F(BtlCameraSelectTest, TheUpdateKeepsTheShotCleanByMode) {
  const GuestAddress me = unit_at(0, 0);
  const GuestAddress first = action_at(1, unit_at(1, 0));
  c->camParam = action_at(0, me, {first});
  btl_action_at(c->camParam)->flagsB = kBtlActBHasUnit;
  // Plants the state's fields directly, so the update can be tried in any mode without running the
  // init: the mode at 272, the boss answer at 276 and the saved target action at 256. geoms is
  // emptied first, so a check sees the calls of a single update.
  const auto set = [&](uint16_t mode, int32_t boss) {
    *qz_guest_ptr<uint16_t>(qz_h2g(c) + 272) = mode;
    qz_guest_write32(qz_h2g(c) + 276, static_cast<uint32_t>(boss));
    qz_guest_write32(qz_h2g(c) + 256, first);
    geoms.clear();
    btlCameraUpdateStateSkillExecPc(c);
  };
  // Modes 3 and 5: only the shot's units, once the delay is over.
  for (uint16_t mode : {3, 5}) {
    c->camDelay = 2;
    set(mode, 0);
    EXPECT_TRUE(geoms.empty()) << mode;
    c->camDelay = 0;
    set(mode, 0);
    ASSERT_EQ(geoms.size(), 1u) << mode;
    EXPECT_EQ(geoms[0].mode, 3);
    EXPECT_FALSE(geoms[0].points);
  }
  // Mode 4: the line to the saved target centre fades units within 10, while the target stays.
  set(4, 0);
  ASSERT_EQ(geoms.size(), 1u);
  EXPECT_EQ(geoms[0].mode, 51);
  EXPECT_EQ(geoms[0].r, 10.0f);
  EXPECT_TRUE(geoms[0].points);
  set(4, 1);
  EXPECT_TRUE(geoms.empty()) << "the boss rule's duel only re-shows";
  for (uint16_t mode : {1, 2, 6}) {
    set(mode, 0);
    EXPECT_TRUE(geoms.empty()) << mode;
  }
  // The occlusion stops once the target list changes, and everything stops once the action leaves.
  btl_action_at(c->camParam)->command.targetCount = 2;
  set(4, 0);
  EXPECT_TRUE(geoms.empty());
  btl_action_at(c->camParam)->command.targetCount = 1;
  // With the count back at 1 and the delay at 0, mode 3 would ask for geometry as it did above, so
  // the cleared flag is the one thing left to stop it.
  btl_action_at(c->camParam)->flagsB = 0;
  c->camDelay = 0;
  set(3, 0);
  EXPECT_TRUE(geoms.empty());
}

}  // namespace
