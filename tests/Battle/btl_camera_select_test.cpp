// The framing-mode selector of the skill-execution shots. Units and actions are planted in guest
// memory (the target sides come from them); the skill and camera predicates are stand-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Battle/btl_action.h"
#include "Battle/btl_camera_boss.h"
#include "Battle/btl_camera_select.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"

namespace {

constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kUnits = 0x1E10000;    // 0x1000 apart
constexpr GuestAddress kActions = 0x1E20000;  // 0x800 apart

int no_class, phys, movement, all_own, abnormal;
GuestAddress movement_unit;

class BtlCameraSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    c = &qz_guest_ptr<BtlWork>(kWork)->camera;
    no_class = phys = movement = all_own = abnormal = 0;
    movement_unit = 0;
    calls_ = {[](GuestAddress) { return no_class; }, [](int32_t) { return phys; },
              [](GuestAddress semblan, int32_t, int32_t allow) {
                EXPECT_EQ(allow, 1);
                movement_unit = semblan;
                return movement;
              },
              [](GuestAddress) { return all_own; }, [](GuestAddress) { return abnormal; }};
    btlCameraSelectUseCalls(&calls_);
  }
  void TearDown() override { btlCameraSelectUseCalls(nullptr); }
  GuestAddress unit_at(int i, int side) {
    const GuestAddress a = kUnits + 0x1000 * i;
    std::memset(qz_g2h(a), 0, sizeof(BtlUnit));
    qz_guest_ptr<BtlUnit>(a)->side = static_cast<uint8_t>(side);
    return a;
  }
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
    if (k.no_class && k.mode == 4 && k.actor_side == 0) {
      EXPECT_EQ(movement_unit, semblan) << k.what;
    }
  }
}

TEST_F(BtlCameraSelectTest, WithoutAnActionOrItsUnitTheResultShotIsChosen) {
  c->camParam = 0;
  EXPECT_EQ(btlCameraSelectMode(c), 2);
  c->camParam = action_at(0, 0, {});
  EXPECT_EQ(btlCameraSelectMode(c), 2);
}

}  // namespace
