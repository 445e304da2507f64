// The unit formation packets (0xB00 to 0xB04) by value: the dash of the move packet, the step of a
// party actor up to its single target and an enemy's pull of the party, the Semblan placement
// (holding its Semblan while it lives), the reset to the formation cells and the re-place with the
// party stepping back; and the packet scheduler waiting on their ids. Units, actions, the
// formation table and the console axes are planted; every service is the real one.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_action.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_formation.h"
#include "Battle/btl_formation_packet.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_unit_motion.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Main/dat_record.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_base.h"
#include "sg/sg_math.h"

namespace {

constexpr GuestAddress kWork = 0x1E00000, kUnits = 0x1E10000, kActions = 0x1E20000, kDats = 0x1E40000,
                       kModels = 0x1E48000;
constexpr int32_t kVectorOffset = 0x80;

void put_vec(GuestAddress a, float x, float y, float z) {
  const float v[3] = {x, y, z};
  std::memcpy(qz_g2h(a), v, 12);
}
double flat_distance(const float* a, const float* b) { return std::hypot(double(a[0]) - b[0], double(a[2]) - b[2]); }

class BtlFormationPacketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    engine_standin::install();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    w = qz_guest_ptr<BtlWork>(kWork);
    put_vec(kBtlCamAxisPitch, 1, 0, 0);
    put_vec(kBtlCamAxisUp, 0, 1, 0);
    put_vec(kBtlCamAxisFront, 0, 0, 1);
    put_vec(kBtlCamAxisBack, 0, 0, -1);
    ASSERT_NE(qzsg__sgVectorOpen(qz_g2h(kSgEngineGlobals), kVectorOffset, 24), nullptr);
    count_ = 0;
    // The enemy model table: zero rows (no geometry offsets).
    std::memset(qz_g2h(kModels), 0, 0x1000);
    qz_guest_write32(kBtlEnemyModelTableWord, kModels);
  }
  void TearDown() override {
    btlPacketDestroyAll();
    btlFormationUseCalls(nullptr);
    qzsg__sgVectorClose(qz_g2h(kSgEngineGlobals), kVectorOffset, 24);
    qz_guest_write32(kBtlEnemyModelTableWord, 0);
    qz_guest_write32(kBtlWorkPointer, 0);
  }
  // Unit i of a side at (x, 0, z), facing +z, on the field and in the formation, with a living
  // data unit.
  BtlUnit* unit(uint8_t side, float x, float z, float r = 50.0f) {
    const int i = count_++;
    const GuestAddress a = kUnits + 0x1000 * i;
    std::memset(qz_g2h(a), 0, sizeof(BtlUnit));
    BtlUnit* u = btl_unit_at(a);
    u->side = side;
    u->pos[0] = x, u->pos[2] = z;
    u->rot[3] = 1.0f;
    u->scale = 1.0f;
    u->radius = r;
    u->height = 200.0f;
    u->sphereOffset[1] = 100.0f;
    u->options = kBtlUnitOptOnField | kBtlUnitOptObstacle;
    u->formationSlot = -1;
    u->cellX = static_cast<int16_t>((x + 1750) / 25), u->cellZ = static_cast<int16_t>((z + 1750) / 25);
    DatUnit* d = qz_guest_ptr<DatUnit>(kDats + 0x100 * i);
    std::memset(d, 0, sizeof *d);
    d->hp = 100;
    u->datUnit = qz_h2g(d);
    u->prev = w->unitLists[side].newest;
    if (BtlUnit* older = btl_unit_at(u->prev)) older->next = a;
    else w->unitLists[side].oldest = a;
    w->unitLists[side].newest = a;
    return u;
  }
  GuestAddress action(BtlUnit* u, std::initializer_list<GuestAddress> targets = {}) {
    const GuestAddress a = kActions + 0x800 * count_++;
    std::memset(qz_g2h(a), 0, sizeof(BtlAction));
    BtlAction* x = btl_action_at(a);
    x->unit = qz_h2g(u);
    x->flagsB = kBtlActBHasUnit;
    x->uid = 0x900 + a;
    for (GuestAddress t : targets) x->command.targets[x->command.targetCount++] = t;
    return a;
  }
  // Runs a packet through list 0 until it is gone (at most a few frames).
  void run(BtlPacket* p) {
    ASSERT_NE(p, nullptr);
    btlPacketRegister(p, 0);
    for (int i = 0; i < 4 && btlPacketCount(); ++i) btlPacketUpdateList(0);
  }
  BtlWork* w = nullptr;
  int count_ = 0;
};

TEST_F(BtlFormationPacketTest, TheMovePacketDashesByItsDistanceAndTakesTheSemblanAlong) {
  BtlUnit* mover = unit(kBtlSideParty, 0, 0);
  BtlUnit* sem = unit(kBtlSideSemblan, 100, 0);
  BtlUnit* ref = unit(kBtlSideEnemy, 0, 600);
  mover->semblan = qz_h2g(sem);
  struct Case {
    int32_t flags;
    float mover_z, sem_z, ref_z;
  };
  // The reference's anchor is its position (no geometry block): the mover is pushed away from it by
  // the distance, and the reference by the same vector.
  for (const Case k : {Case{0, 0, 0, 600}, Case{1, -400, -400, 600}, Case{2, 0, 0, 200}, Case{3, -400, -400, 200}}) {
    mover->pos[2] = 0, sem->pos[2] = 0, ref->pos[2] = 600;
    BtlPacket* p = btlFormationCreateMovePacket(qz_h2g(mover), qz_h2g(ref), 400.0f, k.flags);
    EXPECT_EQ(p->kindId, kBtlPacketFormationMove);
    run(p);
    EXPECT_FLOAT_EQ(mover->pos[2], k.mover_z) << k.flags;
    EXPECT_FLOAT_EQ(sem->pos[2], k.sem_z) << k.flags;
    EXPECT_FLOAT_EQ(ref->pos[2], k.ref_z) << k.flags;
    EXPECT_FLOAT_EQ(sem->pos[0], 100.0f);
  }
  // A mover standing on the reference's anchor moves nobody.
  mover->pos[2] = 600, ref->pos[2] = 600;
  run(btlFormationCreateMovePacket(qz_h2g(mover), qz_h2g(ref), 400.0f, 3));
  EXPECT_FLOAT_EQ(mover->pos[2], 600.0f);
  EXPECT_FLOAT_EQ(ref->pos[2], 600.0f);
}

TEST_F(BtlFormationPacketTest, AStepBringsAPartyActorTo300BeyondTheRadiiOfItsSingleTarget) {
  struct Case {
    float start_z;
    double want_gap;  // from the target's sphere centre; 0: not moved
  };
  for (const Case k : {Case{-1000, 0}, Case{-320, 400}, Case{-100, 400}}) {
    count_ = 0;
    std::memset(w->unitLists, 0, sizeof w->unitLists);
    BtlUnit* actor = unit(kBtlSideParty, 0, k.start_z);
    BtlUnit* foe = unit(kBtlSideEnemy, 0, 0);
    const GuestAddress a = action(actor, {action(foe)});
    run(btlFormationCreateStepPacket(a, 1, 0));
    if (k.want_gap == 0) {
      EXPECT_FLOAT_EQ(actor->pos[2], k.start_z) << "950 from the target: no step";
    } else {
      EXPECT_NEAR(flat_distance(actor->pos, foe->pos), k.want_gap, 1e-3) << k.start_z;
      EXPECT_LT(actor->pos[2], 0.0f) << "on its own side";
    }
    EXPECT_EQ(w->flags & kBtlFlagResetsPending, 0u);
  }
  // Turn 1: the target turns to face the actor and stops turning.
  count_ = 0;
  std::memset(w->unitLists, 0, sizeof w->unitLists);
  BtlUnit* actor = unit(kBtlSideParty, 300, -300);
  BtlUnit* foe = unit(kBtlSideEnemy, 0, 0);
  run(btlFormationCreateStepPacket(action(actor, {action(foe)}), 0, 1));
  SgV3d f;
  qzsg_SgtQuatTransformVectors(&f, qz_guest_ptr<SgV3d>(kBtlCamAxisFront), 1, reinterpret_cast<SgtQuat*>(foe->rot));
  EXPECT_NEAR(f.x, std::sqrt(0.5), 1e-4);
  EXPECT_NEAR(f.z, -std::sqrt(0.5), 1e-4);
  EXPECT_FLOAT_EQ(actor->pos[0], 300.0f) << "move 0: the actor stays";
}

TEST_F(BtlFormationPacketTest, AnEnemyTargetingThePartyPullsItsMembersInAndAsksForTheResets) {
  BtlUnit* foe = unit(kBtlSideEnemy, 0, 500, 100);
  BtlUnit* near = unit(kBtlSideParty, 0, 150);     // 350 from the enemy's centre line: 0.7 of 250 + 100 = 275
  BtlUnit* far = unit(kBtlSideParty, 400, -500);
  BtlUnit* lone = unit(kBtlSideParty, 0, -1200);
  const GuestAddress a = action(foe, {action(near), action(far)});
  near->pos[1] = far->pos[1] = 30.0f;
  const float far_before = static_cast<float>(flat_distance(far->pos, foe->pos));
  run(btlFormationCreateStepPacket(a, 0, 1));
  EXPECT_NEAR(flat_distance(near->pos, foe->pos), 350.0, 1e-3) << "(350 - 100) x 0.7 + 100 = 275 is under 300";
  EXPECT_NEAR(flat_distance(far->pos, foe->pos), (far_before - 100) * 0.7 + 100, 1e-2);
  EXPECT_EQ(far->pos[1], 0.0f) << "a pulled member stands on the floor";
  EXPECT_GT(flat_distance(lone->pos, foe->pos), 1000.0) << "every party unit is pulled, not only targets";
  EXPECT_NE(w->flags & kBtlFlagResetsPending, 0u);
  EXPECT_EQ(w->pendingResets, 0x2 | 0x4 | 0x8 | 0x10);
  // A single target: nothing moves.
  w->flags = 0, w->pendingResets = 0;
  const float z = far->pos[2];
  run(btlFormationCreateStepPacket(action(foe, {action(far)}), 0, 1));
  EXPECT_EQ(far->pos[2], z);
  EXPECT_EQ(w->pendingResets, 0);
}

TEST_F(BtlFormationPacketTest, TheSemblanPlacementHoldsItsSemblanWhileQueuedAndPlacesIt) {
  BtlUnit* owner = unit(kBtlSideParty, 0, -300);
  BtlUnit* sem = unit(kBtlSideSemblan, 500, 500);
  owner->semblan = qz_h2g(sem);
  const GuestAddress a = action(owner);
  BtlPacket* p = btlFormationCreateTurnPacket(qz_h2g(sem), a, 0, 7);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kindId, kBtlPacketFormationPlace);
  // Where the placement puts it: the same computation the packet makes.
  float want_pos[3] = {}, want_rot[4] = {0, 0, 0, 1};
  const int32_t cat = btlCommandGetPlacementCategory(qz_h2g(sem), owner ? qz_h2g(owner) : 0, 7, 0);
  btlUnitComputePlacement(qz_h2g(sem), qz_h2g(owner), 0, cat, want_pos, want_rot, cat & 1);
  // Held from the packet's init to its destroy; the wait keeps it queued for two frames.
  p->startWaits[0].kind = kBtlWaitFrames;
  p->startWaits[0].param = 2;
  btlPacketRegister(p, 0);
  btlPacketUpdateList(0);
  EXPECT_EQ(sem->packetCount, 1);
  EXPECT_FLOAT_EQ(sem->pos[0], 500.0f);
  for (int i = 0; i < 4 && btlPacketCount(); ++i) btlPacketUpdateList(0);
  EXPECT_EQ(btlPacketCount(), 0);
  EXPECT_EQ(sem->packetCount, 0);
  EXPECT_EQ(std::memcmp(sem->pos, want_pos, 12), 0);
  EXPECT_EQ(std::memcmp(sem->rot, want_rot, 16), 0);
}

TEST_F(BtlFormationPacketTest, TheResetSendsFormationUnitsToTheirCellsAndTheSchedulerWaitsOnIt) {
  BtlUnit* member = unit(kBtlSideParty, 0, -300);
  BtlUnit* walker = unit(kBtlSideParty, 100, -300);
  BtlUnit* loose = unit(kBtlSideParty, -100, -300);
  BtlUnit* foe = unit(kBtlSideEnemy, 0, 300);
  loose->options &= ~kBtlUnitOptObstacle;  // not registered in the formation
  for (BtlUnit* u : {member, walker, loose, foe}) u->pos[0] += 40.0f, u->pos[2] += 60.0f, u->rot[1] = 0.5f;
  walker->motion |= kBtlMotionMoving;
  // Flags 0x8001: positions only, walking units left alone; the enemies' list is not in the mask.
  BtlPacket* reset = btlFormationCreateResetPacket(1, static_cast<int16_t>(0x8001));
  EXPECT_EQ(reset->kindId, kBtlPacketFormationReset);
  const uint64_t id = btlPacketRegister(reset, 0);
  // A packet waiting on the reset's id runs only once the reset is gone.
  BtlPacket* after = btlFormationCreateResetPacket(2, 0x3);
  after->startWaits[0].kind = kBtlWaitUidGone;
  after->startWaits[0].param = id;
  btlPacketRegister(after, 0);
  btlPacketUpdateList(0);
  EXPECT_FLOAT_EQ(member->pos[0], 0.0f);
  EXPECT_FLOAT_EQ(member->pos[2], -300.0f);
  EXPECT_EQ(member->rot[1], 0.5f) << "no rotation reset";
  EXPECT_FLOAT_EQ(walker->pos[0], 140.0f) << "a walking unit is skipped";
  EXPECT_FLOAT_EQ(loose->pos[0], -60.0f) << "a unit outside the formation is skipped";
  for (int i = 0; i < 4 && btlPacketCount(); ++i) btlPacketUpdateList(0);
  EXPECT_EQ(btlPacketCount(), 0);
  EXPECT_FLOAT_EQ(foe->pos[0], 0.0f) << "the waiting reset of the enemies ran after";
  EXPECT_FLOAT_EQ(foe->pos[2], 300.0f);
  EXPECT_NE(foe->rot[1], 0.5f) << "and turned them to their facing";
}

TEST_F(BtlFormationPacketTest, TheReplaceLaysTheFormationOutAgainAndThePartyStepsBack) {
  BtlFormationCalls calls = btlFormationDefaultCalls();
  calls.boss_place = [] { return 0; };
  calls.count_living = [](int32_t, uint32_t) { return 1; };
  btlFormationUseCalls(&calls);
  std::memset(qz_g2h(kBtlFormationTable), 0, kBtlFormationEntries * sizeof(BtlFormationEntry));
  auto* e = qz_guest_ptr<BtlFormationEntry>(kBtlFormationTable);
  e->smallCap = e->mediumCap = e->largeCap = 9;
  for (auto* s : {&e->partySlots[0], &e->partySlots[1], &e->enemySlots[0]}) s->available = 1;
  e->partySlots[0].x = 0, e->partySlots[0].z = -300;
  e->partySlots[1].x = 150, e->partySlots[1].z = -300;
  e->enemySlots[0].x = 0, e->enemySlots[0].z = 300, e->enemySlots[0].radiusCap = 300, e->enemySlots[0].heightCap = 300;
  BtlUnit* other = unit(kBtlSideParty, 700, 700);
  BtlUnit* hero = unit(kBtlSideParty, -700, 700);
  unit(kBtlSideEnemy, 900, 900);
  const GuestAddress ha = action(hero);
  w->heroAction = ha;
  w->order[0] = ha;  // the hero's action plays
  for (int flags : {0, 1}) {
    run(btlFormation002b8f40(flags));
    // The formation spots: the hero on spot 0, the other member on spot 1, the enemy on its spot.
    const float step = flags ? 1.0f : 0.0f;
    EXPECT_NEAR(hero->pos[0], 0.0f, 1e-3) << flags;
    EXPECT_NEAR(hero->pos[2], -300.0f - step * 250.0f, 1e-2) << "the playing member steps back 250";
    EXPECT_NEAR(other->pos[2], -300.0f - step * 350.0f * 600.0f / std::hypot(150.0f, 600.0f), 0.5)
        << "the others 350, away from the enemies";
    EXPECT_NEAR(flat_distance(other->pos, std::array<float, 3>{150, 0, -300}.data()), step * 350.0f, 1e-2);
  }
}

}  // namespace
