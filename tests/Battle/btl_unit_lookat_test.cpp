// Battle unit look-at: the per-frame pass (animations switch it off, a blending stance or a held
// look-at hands no point, the unit form follows its target's gauge point and drops a lost or own
// target), the switch-off, and the three look-at packets for one unit and for whole sides. Units
// are planted in the side lists; the model's look-at calls are recording stand-ins.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_lookat.h"
#include "Battle/btl_work.h"
#include "Graphics/Model/mdl_model.h"
#include "platform/runtime/registry.h"

namespace {

constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kUnits = 0x1E10000;   // one unit every 0x1000 bytes
constexpr GuestAddress kModels = 0x1E80000;  // one model every 0x1000 bytes

std::vector<std::string> made;
int active = 1;
uint16_t look_flags = 0;

// Which model a call went to: "m<n>" by its place in the model block.
std::string who(void* m) { return "m" + std::to_string((qz_h2g(m) - kModels) / 0x1000); }
std::string num(float f) {
  char s[32];
  std::snprintf(s, sizeof s, "%g", f);
  return s;
}

BtlUnitLookAtCalls recording() {
  BtlUnitLookAtCalls c = btlUnitLookAtDefaultCalls();  // unit lookup and gauge point are real
  c.is_active = [](void*) { return active; };
  c.clear_state = [](void* m) { made.push_back(who(m) + " clear"); };
  c.disable_target = [](void* m) { made.push_back(who(m) + " off"); };
  c.set_target = [](void* m, const float* p) {
    made.push_back(who(m) + " target " + num(p[0]) + " " + num(p[1]) + " " + num(p[2]));
  };
  c.set_max_angles = [](void* m, float a, float b) { made.push_back(who(m) + " angles " + num(a) + " " + num(b)); };
  c.set_blend_factor = [](void* m, float f) { made.push_back(who(m) + " factor " + num(f)); };
  c.flags = [](void*) { return look_flags; };
  c.option_on = [](GuestAddress u, int32_t k) {
    made.push_back("u" + std::to_string((u - kUnits) / 0x1000) + " option " + std::to_string(k));
  };
  return c;
}

struct BtlUnitLookAt : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    engine_standin::install();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    const float on = 0.25f, off = 0.125f;
    std::memcpy(qz_g2h(kBtlLookAtOnFactor), &on, 4);
    std::memcpy(qz_g2h(kBtlLookAtOffFactor), &off, 4);
    static const BtlUnitLookAtCalls c = recording();
    btlUnitLookAtUseCalls(&c);
    made.clear();
    active = 1;
    look_flags = 0;
    count = 0;
  }
  void TearDown() override { btlUnitLookAtUseCalls(nullptr); }

  // Unit n (and its model n when `model`) appended to list `side`, on the field, standing.
  BtlUnit* unit(uint8_t side, bool model = true) {
    const uint32_t n = count++;
    const GuestAddress a = kUnits + 0x1000 * n;
    auto* u = qz_guest_ptr<BtlUnit>(a);
    std::memset(u, 0, sizeof *u);
    u->side = side;
    u->id = static_cast<int32_t>(n + 1);
    u->scale = 1.0f;
    u->rot[3] = 1.0f;
    u->pos[0] = 10.0f * static_cast<float>(n);
    u->sphereOffset[1] = 75.0f;
    u->height = 150.0f;
    u->options = kBtlUnitOptOnField;
    if (model) {
      const GuestAddress m = kModels + 0x1000 * n;
      std::memset(qz_g2h(m), 0, sizeof(MdlModel));
      const float blended = 1.0f;
      std::memcpy(qz_g2h(m + 264), &blended, 4);
      u->state = kBtlUnitStateModel;
      u->model = m;
    }
    auto& list = btlWork()->unitLists[side];
    u->prev = list.newest;
    if (list.newest) qz_guest_ptr<BtlUnit>(list.newest)->next = a;
    else list.oldest = a;
    list.newest = a;
    return u;
  }
  static GuestAddress g(const BtlUnit* u) { return qz_h2g(u); }
  uint32_t count = 0;
};

using Lines = std::vector<std::string>;

TEST_F(BtlUnitLookAt, AnyAnimationButTheStanceSwitchesTheLookAtOff) {
  BtlUnit* u = unit(kBtlSideParty);
  u->lookAtMode = kBtlLookAtPoint;
  struct Case {
    uint16_t anim;
    int active;
    Lines want;
  } cases[] = {
      {5, 1, {"m0 clear", "m0 off"}},
      {5, 0, {"m0 clear"}},
      {16, 1, {"m0 off"}},  // animation 16 keeps the look-at state word
      {16, 0, {}},
  };
  for (const Case& c : cases) {
    made.clear();
    u->animId = c.anim;
    active = c.active;
    btlUnitUpdateLookAt(u);
    EXPECT_EQ(made, c.want) << c.anim << " " << c.active;
  }
  // Without a model nothing is asked at all.
  made.clear();
  u->state = 0;
  btlUnitUpdateLookAt(u);
  EXPECT_TRUE(made.empty());
}

TEST_F(BtlUnitLookAt, ThePointIsHandedOnlyOnceTheStanceHasBlendedIn) {
  BtlUnit* u = unit(kBtlSideParty);
  u->lookAtMode = kBtlLookAtPoint;
  u->lookAtPoint[0] = 1.0f, u->lookAtPoint[1] = 2.0f, u->lookAtPoint[2] = 3.0f;
  btlUnitUpdateLookAt(u);
  EXPECT_EQ(made, Lines{"m0 target 1 2 3"});
  made.clear();
  const float blending = 0.5f;
  std::memcpy(qz_g2h(u->model + 264), &blending, 4);
  btlUnitUpdateLookAt(u);
  const float blended = 1.0f;
  std::memcpy(qz_g2h(u->model + 264), &blended, 4);
  look_flags = 0x200;
  btlUnitUpdateLookAt(u);
  look_flags = 0;
  u->lookAtMode = kBtlLookAtNone;
  btlUnitUpdateLookAt(u);
  EXPECT_TRUE(made.empty());
}

TEST_F(BtlUnitLookAt, TheUnitFormFollowsItsTargetAndDropsALostOrOwnTarget) {
  BtlUnit* u = unit(kBtlSideParty);
  BtlUnit* t = unit(kBtlSideEnemy, false);
  t->scale = 2.0f;  // gauge point: 75 x 2 + 150 x 2 x 0.1 above its position
  u->lookAtMode = kBtlLookAtUnit;
  u->lookAtUnitId = t->id;
  btlUnitUpdateLookAt(u);
  EXPECT_EQ(made, Lines{"m0 target 10 180 0"});
  EXPECT_EQ(u->lookAtUnitId, t->id);

  for (int32_t id : {u->id, 77}) {  // itself, a released unit
    made.clear();
    u->lookAtUnitId = id;
    btlUnitUpdateLookAt(u);
    EXPECT_EQ(made, Lines{"m0 off"});
    EXPECT_EQ(u->lookAtUnitId, 0);
  }
}

TEST_F(BtlUnitLookAt, DisablingClearsOnlyAnActiveLookAt) {
  BtlUnit* u = unit(kBtlSideParty);
  btlUnitDisableLookAt(g(u));
  EXPECT_EQ(made, (Lines{"m0 clear", "m0 off"}));
  made.clear();
  active = 0;
  btlUnitDisableLookAt(g(u));
  EXPECT_TRUE(made.empty());
}

// Runs a packet's callbacks as the scheduler does; returns the update's answer.
int32_t run(BtlPacket* p, const std::vector<BtlUnit*>& held) {
  auto call = [](GuestAddress fn, GuestAddress payload) {
    return qz_fn_call_target<int32_t(void*)>(fn, qz_fn_sig_parse("ip"))(qz_g2h(payload));
  };
  call(p->init, p->payload);
  for (BtlUnit* u : held) EXPECT_EQ(u->packetCount, 1);
  const int32_t done = call(p->update, p->payload);
  call(p->destroy, p->payload);
  for (BtlUnit* u : held) EXPECT_EQ(u->packetCount, 0);
  return done;
}

TEST_F(BtlUnitLookAt, LookAtAPointForOneUnitOrTheWholeParty) {
  BtlUnit* a = unit(kBtlSideParty);
  BtlUnit* b = unit(kBtlSideParty, false);
  BtlUnit* off = unit(kBtlSideParty);
  BtlUnit* enemy = unit(kBtlSideEnemy);
  off->options = 0;
  const float p[3] = {4.0f, 5.0f, 6.0f};
  BtlPacket* one = btlUnitCreateLookAtPacket(g(off), p, 0);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->kindId, kBtlPacketUnitLookAt);
  EXPECT_EQ(run(one, {off}), 1);
  // The single form does not ask whether the unit is on the field.
  EXPECT_EQ(made, (Lines{"m2 angles 70 75", "m2 factor 0.25", "u2 option 3"}));
  EXPECT_EQ(off->lookAtMode, kBtlLookAtPoint);
  EXPECT_EQ(std::memcmp(off->lookAtPoint, p, sizeof p), 0);

  made.clear();
  off->lookAtMode = 0;
  EXPECT_EQ(run(btlUnitCreateLookAtPacket(0, p, kBtlLookAtParty | kBtlLookAtEnemies), {}), 1);
  // Party units on the field, oldest first; a unit without a model still takes the point.
  EXPECT_EQ(made, (Lines{"m0 angles 70 75", "m0 factor 0.25", "u0 option 3", "u1 option 3"}));
  EXPECT_EQ(a->lookAtMode, kBtlLookAtPoint);
  EXPECT_EQ(b->lookAtMode, kBtlLookAtPoint);
  EXPECT_EQ(b->lookAtPoint[2], 6.0f);
  EXPECT_EQ(off->lookAtMode, 0);
  EXPECT_EQ(enemy->lookAtMode, 0);
}

TEST_F(BtlUnitLookAt, LookAtAUnitHoldsBothUnitsAndAddressesTheSidesPartyFirst) {
  BtlUnit* enemy = unit(kBtlSideEnemy, false);
  BtlUnit* a = unit(kBtlSideParty);
  BtlUnit* target = unit(kBtlSideEnemy);
  BtlPacket* one = btlUnitCreateLookAtUnitPacket(g(a), g(target), 0);
  EXPECT_EQ(one->kindId, kBtlPacketUnitLookAtUnit);
  EXPECT_EQ(run(one, {a, target}), 1);
  EXPECT_EQ(made, (Lines{"m1 angles 70 75", "m1 factor 0.25", "u1 option 3"}));
  EXPECT_EQ(a->lookAtMode, kBtlLookAtUnit);
  EXPECT_EQ(a->lookAtUnitId, target->id);
  EXPECT_EQ(target->lookAtMode, 0);

  made.clear();
  EXPECT_EQ(run(btlUnitCreateLookAtUnitPacket(0, g(a), kBtlLookAtParty | kBtlLookAtEnemies), {a}), 1);
  EXPECT_EQ(made, (Lines{"m1 angles 70 75", "m1 factor 0.25", "u1 option 3", "u0 option 3", "m2 angles 70 75",
                         "m2 factor 0.25", "u2 option 3"}));
  for (BtlUnit* u : {enemy, a, target}) {
    EXPECT_EQ(u->lookAtMode, kBtlLookAtUnit);
    EXPECT_EQ(u->lookAtUnitId, a->id);
  }
}

TEST_F(BtlUnitLookAt, SwitchingOffLeavesUnitsWithoutAModelAlone) {
  BtlUnit* a = unit(kBtlSideParty);
  BtlUnit* bare = unit(kBtlSideParty, false);
  BtlUnit* enemy = unit(kBtlSideEnemy);
  for (BtlUnit* u : {a, bare, enemy}) u->lookAtMode = kBtlLookAtUnit;
  BtlPacket* one = btlUnitCreateLookAtDeactivatePacket(g(a), 0);
  EXPECT_EQ(one->kindId, kBtlPacketUnitLookAtOff);
  EXPECT_EQ(run(one, {a}), 1);
  EXPECT_EQ(made, (Lines{"m0 factor 0.125", "m0 angles 70 75", "m0 off"}));
  EXPECT_EQ(a->lookAtMode, 0);
  EXPECT_EQ(enemy->lookAtMode, kBtlLookAtUnit);

  made.clear();
  EXPECT_EQ(run(btlUnitCreateLookAtDeactivatePacket(0, kBtlLookAtEnemies), {}), 1);
  EXPECT_EQ(made, (Lines{"m2 factor 0.125", "m2 angles 70 75", "m2 off"}));
  EXPECT_EQ(enemy->lookAtMode, 0);
  EXPECT_EQ(bare->lookAtMode, kBtlLookAtUnit);
  made.clear();
  EXPECT_EQ(run(btlUnitCreateLookAtDeactivatePacket(0, kBtlLookAtParty), {}), 1);
  EXPECT_EQ(made, (Lines{"m0 factor 0.125", "m0 angles 70 75", "m0 off"}));
  EXPECT_EQ(bare->lookAtMode, kBtlLookAtUnit);  // a unit without a model keeps its mode
}

}  // namespace
