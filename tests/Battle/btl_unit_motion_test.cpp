// Battle unit motion: the per-frame walk along a route and the turn, and the motion packets (moves,
// move to a unit, turns, the backstep, the knock-back slide, the shake, the dodge and the position,
// rotation and colour write). Units and the game data's constants are planted by the test; the
// route search, the facing helper, the geometry, the look-at and the random value are recording
// stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_motion.h"
#include "Battle/btl_unit_update.h"
#include "Battle/btl_work.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/registry.h"
#include "sg/sg_math.h"

namespace {

constexpr GuestAddress kUnit = 0x1E10000, kTarget = 0x1E11000, kGeometry = 0x1E20000;

std::vector<std::string> made;
// What the route search stand-in answers: its state and the route it writes.
uint8_t route_state = 2;
std::vector<std::pair<float, float>> route;
float opponent[3] = {0, 0, 0};
float grid_centre[3] = {0, 0, 0};
GuestAddress geometry = 0;

void note(const std::string& s) { made.push_back(s); }

BtlUnitMotionCalls recording() {
  BtlUnitMotionCalls c{};
  c.reset_route = [](GuestAddress r) {
    note("reset");
    auto* u = qz_guest_ptr<BtlUnit>(r - static_cast<GuestAddress>(offsetof(BtlUnit, routePoints)));
    u->routeCount = u->routeCurrent = 0;
  };
  c.find_route = [](GuestAddress r, const float* from, const float* to, float radius) {
    note("find " + std::to_string(int(from[0])) + "," + std::to_string(int(from[1])) + " " +
         std::to_string(int(to[0])) + "," + std::to_string(int(to[1])) + " " + std::to_string(int(radius)));
    auto* u = qz_guest_ptr<BtlUnit>(r - static_cast<GuestAddress>(offsetof(BtlUnit, routePoints)));
    u->routeState = route_state;
    u->routeCount = static_cast<uint16_t>(route.size());
    for (size_t i = 0; i < route.size(); ++i) {
      u->routePoints[i][0] = route[i].first;
      u->routePoints[i][1] = route[i].second;
    }
    return int32_t{route_state == 2};
  };
  c.facing = [](float* q, const float*, const float*) {
    note("facing");
    q[0] = q[1] = q[2] = 0.0f;
    q[3] = 1.0f;
  };
  c.actor_geometry = [](BtlUnit*, int32_t anim) {
    note("geometry " + std::to_string(anim));
    return geometry;
  };
  c.grid_sphere_center = [](GuestAddress, float* out) { std::memcpy(out, grid_centre, 12); };
  c.opponents = [](GuestAddress, float* cell, float* facing, float* opp) {
    note(std::string("opponents") + (cell || facing ? " with cell or facing" : ""));
    std::memcpy(opp, opponent, 12);
  };
  c.disable_look_at = [](GuestAddress) { note("look-at off"); };
  c.rand_float = [] { return 0.0f; };
  return c;
}

void put_vec(GuestAddress a, float x, float y, float z) {
  const float v[3] = {x, y, z};
  std::memcpy(qz_g2h(a), v, sizeof v);
}
void put_float(GuestAddress a, float f) { std::memcpy(qz_g2h(a), &f, 4); }

BtlUnit* put_unit(GuestAddress a) {
  auto* u = qz_guest_ptr<BtlUnit>(a);
  std::memset(u, 0, sizeof *u);
  u->rot[3] = 1.0f;
  u->scale = 1.0f;
  u->radius = 50.0f;
  u->height = 150.0f;
  u->sphereOffset[1] = 75.0f;
  u->moveSpeed = 27.0f;
  u->turnDivisor = 4.0f;
  return u;
}

BtlUnit* set_up() {
  EXPECT_EQ(qz_guest_init(), 0);
  engine_standin::install();
  static const BtlUnitMotionCalls c = recording();
  btlUnitMotionUseCalls(&c);
  made.clear();
  route_state = 2;
  route.clear();
  geometry = 0;
  put_float(kBtlMotionDegPerRad, 57.29578f);
  put_float(kBtlMotionEaseEnd, 0.999f);
  put_float(kBtlMotionShakeDecay, 0.5f);
  put_vec(kBtlMotionDirA, 1, 0, 0);
  put_vec(kBtlMotionDirB, 0, 1, 0);
  put_vec(kBtlMotionDirV, 0, 0, 1);
  put_vec(kBtlMotionDirD, 0, 0, -1);
  put_vec(kBtlZeroVector, 0, 0, 0);
  put_unit(kTarget);
  return put_unit(kUnit);
}

// The yaw (degrees) the unit faces: its forward axis (0, 0, 1) turned by its rotation.
float facing_yaw(const BtlUnit* u) {
  const SgV3d f{0, 0, 1};
  SgV3d out{};
  qzsg_SgtQuatTransformVectors(&out, &f, 1, reinterpret_cast<const SgtQuat*>(u->rot));
  return std::atan2(out.x, out.z) * 57.29578f;
}
void face_yaw(BtlUnit* u, float degrees) {
  const SgV3d up{0, 1, 0};
  qzsg_SgtQuatRotate(reinterpret_cast<SgtQuat*>(u->rot), &up, degrees, 0);
}

int32_t call(GuestAddress fn, GuestAddress payload) {
  return qz_fn_call_target<int32_t(void*)>(fn, qz_fn_sig_parse("ip"))(qz_g2h(payload));
}
// Runs a packet as the scheduler does, with the unit's mover after each update: init, updates until
// finished (at most n), destroy. Gives the number of updates that kept it running.
int run(BtlPacket* p, int n = 40, bool mover = true) {
  if (p->init) call(p->init, p->payload);
  int frames = 0;
  while (frames < n && !call(p->update, p->payload)) {
    ++frames;
    if (mover) btlUnitUpdateMovement(qz_guest_ptr<BtlUnit>(kUnit));
  }
  if (p->destroy) call(p->destroy, p->payload);
  return frames;
}

struct BtlUnitMotion : ::testing::Test {
  void TearDown() override { btlUnitMotionUseCalls(nullptr); }
};

TEST_F(BtlUnitMotion, AStraightWalkStopsItsStopDistanceShortOfTheLastPoint) {
  BtlUnit* u = set_up();
  u->routePoints[1][0] = 300.0f;
  u->routeCount = 2;
  u->stopDistance = 100.0f;
  u->motion = kBtlMotionMoving | kBtlMotionRoute;
  for (int frame = 1; frame <= 8; ++frame) {
    btlUnitUpdateMovement(u);
    EXPECT_EQ(u->pos[0], 27.0f * frame) << frame;
    EXPECT_TRUE(btlUnitIsMoving(kUnit));
    EXPECT_EQ(u->faceTarget[0], 27.0f * frame + 1.0f);  // one step of the direction beyond
  }
  u->state = 0;
  btlUnitUpdateMovement(u);
  EXPECT_EQ(u->pos[0], 227.0f);
  EXPECT_EQ(u->pos[2], 0.0f);
  EXPECT_FALSE(btlUnitIsMoving(kUnit));
  EXPECT_EQ(u->motion & kBtlMotionRoute, 0);
  EXPECT_EQ(u->state, kBtlUnitStateDirty);
  EXPECT_EQ(u->motion, kBtlMotionTurning);  // still turning along the walk's direction
  for (int i = 0; i < 60 && u->motion; ++i) btlUnitUpdateMovement(u);
  EXPECT_NEAR(facing_yaw(u), 90.0f, 1e-3);
  EXPECT_EQ(u->pos[0], 227.0f);
}

TEST_F(BtlUnitMotion, ShortSegmentsAreWalkedThroughAndTheLastOptionJumps) {
  struct Case {
    uint32_t options;
    float speed;
    uint16_t want_current;
  };
  // Segments of 10, 10 and 10: 27 a frame passes two points in one frame; 0x1 goes to the last at once.
  for (const Case c : {Case{0, 40.0f, 3}, Case{kBtlMoveToLastPoint, 1.0f, 3}}) {
    BtlUnit* u = set_up();
    const float pts[4][2] = {{0, 0}, {10, 0}, {10, 10}, {20, 10}};
    std::memcpy(u->routePoints, pts, sizeof pts);
    u->routeCount = 4;
    u->moveSpeed = c.speed;
    u->moveOptions = c.options;
    u->motion = kBtlMotionMoving | kBtlMotionRoute;
    btlUnitUpdateMovement(u);
    EXPECT_EQ(u->pos[0], 20.0f);
    EXPECT_EQ(u->pos[2], 10.0f);
    EXPECT_EQ(u->routeCurrent, c.want_current);
    EXPECT_EQ(u->faceTarget[0], 20.0f);
    EXPECT_EQ(u->faceTarget[2], 10.0f);
    EXPECT_EQ(u->motion, 0) << "the face target is where the unit stands: the turn ends at once";
  }
  // 27 a frame over the same route: the first frame passes two points and ends 7 along the third segment.
  BtlUnit* u = set_up();
  const float pts[4][2] = {{0, 0}, {10, 0}, {10, 10}, {20, 10}};
  std::memcpy(u->routePoints, pts, sizeof pts);
  u->routeCount = 4;
  u->motion = kBtlMotionMoving | kBtlMotionRoute;
  btlUnitUpdateMovement(u);
  EXPECT_EQ(u->routeCurrent, 2);
  EXPECT_EQ(u->pos[0], 17.0f);
  EXPECT_EQ(u->pos[2], 10.0f);
  EXPECT_TRUE(btlUnitIsMoving(kUnit));

  // An empty route with the last-point option: the walk ends where the unit stands.
  u = set_up();
  u->pos[0] = 5.0f;
  u->routePoints[127][1] = 99.0f;
  u->moveOptions = kBtlMoveToLastPoint;
  u->motion = kBtlMotionMoving | kBtlMotionRoute;
  btlUnitUpdateMovement(u);
  EXPECT_EQ(u->pos[0], 5.0f);
  EXPECT_EQ(u->pos[2], 0.0f);
  EXPECT_EQ(u->routeCurrent, 0);
  EXPECT_EQ(u->motion, 0);
}

TEST_F(BtlUnitMotion, TurnsTakeTheShortWayByTheDivisorOrAtOnce) {
  // A turn of 190 degrees (from -95 to 95) goes -170: a quarter of it is 42.5 a frame.
  BtlUnit* u = set_up();
  face_yaw(u, -95.0f);
  const float yaw95 = 95.0f / 57.29578f;
  u->faceTarget[0] = 100.0f * std::sin(yaw95);
  u->faceTarget[2] = 100.0f * std::cos(yaw95);
  u->motion = kBtlMotionTurning;
  btlUnitUpdateMovement(u);
  EXPECT_NEAR(facing_yaw(u), -137.5f, 2e-3);
  EXPECT_EQ(u->motion, kBtlMotionTurning);
  EXPECT_EQ(u->state, kBtlUnitStateDirty);
  for (int i = 0; i < 60 && (u->motion & kBtlMotionTurning); ++i) btlUnitUpdateMovement(u);
  EXPECT_EQ(u->motion, 0);
  EXPECT_NEAR(facing_yaw(u), 95.0f, 1e-3);

  // Turn at once; a rotation-locked unit and a target on the unit end the turn untouched.
  struct Case {
    uint32_t moveOptions, options;
    float tx;
    bool turns;
  };
  for (const Case c : {Case{kBtlMoveTurnAtOnce, 0, 50, true}, Case{0, kBtlUnitOptRotLocked, 50, false},
                       Case{0, 0, 0, false}}) {
    BtlUnit* v = set_up();
    v->moveOptions = c.moveOptions;
    v->options = c.options;
    v->faceTarget[0] = c.tx;
    v->motion = kBtlMotionTurning;
    btlUnitUpdateMovement(v);
    EXPECT_EQ(v->motion, 0);
    EXPECT_EQ(v->state, c.turns ? kBtlUnitStateDirty : 0u);
    EXPECT_NEAR(facing_yaw(v), c.turns ? 90.0f : 0.0f, 1e-3);
  }
  BtlUnit* w = set_up();
  w->motion = kBtlMotionMoving | kBtlMotionTurning;
  btlUnitStopRotating(kUnit);
  EXPECT_EQ(w->motion, kBtlMotionMoving);
  btlUnitStopMoving(kUnit);
  EXPECT_EQ(w->motion, 0);
}

TEST_F(BtlUnitMotion, MovePacketsWithoutSearchPlaceOrWalkStraight) {
  // Placed at once, the stop distance short of the destination on the side the unit came from.
  BtlUnit* u = set_up();
  const float dest[3] = {100, 5, 0};
  BtlPacket* p = btlUnitCreateMovePacket(kUnit, dest, 0.5f, kBtlMoveNoSearch | kBtlMoveToLastPoint);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kindId, kBtlPacketUnitMove);
  qz_guest_ptr<BtlMovePayload>(p->payload)->stopDistance = 30.0f;
  call(p->init, p->payload);
  EXPECT_EQ(u->packetCount, 1);
  EXPECT_EQ(call(p->update, p->payload), 0);
  EXPECT_EQ(u->pos[0], 70.0f);
  EXPECT_EQ(u->pos[1], 0.0f);
  EXPECT_EQ(u->moveDest[0], 100.0f);
  EXPECT_EQ(u->moveSpeed, 13.5f);
  EXPECT_EQ(u->motion, 0);
  EXPECT_EQ(call(p->update, p->payload), 1);
  call(p->destroy, p->payload);
  EXPECT_EQ(u->packetCount, 0);
  EXPECT_EQ(made, (std::vector<std::string>{"reset"}));

  // A straight two-point walk at speed 1 (27 a frame) to the unit's own cell centre.
  u = set_up();
  u->pos[0] = -1750.0f;
  u->cellX = 74;  // x = 100
  u->cellZ = 70;  // z = 0
  const int frames = run(btlUnitCreateMovePacket(kUnit, nullptr, 1.0f, kBtlMoveNoSearch | kBtlMoveToOwnCell), 200);
  EXPECT_EQ(u->pos[0], 100.0f);
  EXPECT_EQ(u->pos[2], 0.0f);
  EXPECT_EQ(u->moveOptions, uint32_t(kBtlMoveNoSearch | kBtlMoveToOwnCell));
  EXPECT_EQ(u->routeCount, 2);
  EXPECT_EQ(frames, 69);  // 1850 / 27 rounded up: the last walking frame also ends the turn
  EXPECT_EQ(u->packetCount, 0);
}

TEST_F(BtlUnitMotion, MovePacketsWithSearchWaitForTheRouteAndAimShortOfIt) {
  BtlUnit* u = set_up();
  route_state = 1;  // searching
  route = {{0, 0}, {0, 100}, {100, 100}};
  const float dest[3] = {100, 0, 100};
  BtlPacket* p = btlUnitCreateMovePacket(kUnit, dest, 2.0f, 0);
  qz_guest_ptr<BtlMovePayload>(p->payload)->stopDistance = 40.0f;
  call(p->init, p->payload);
  EXPECT_EQ(call(p->update, p->payload), 0);
  EXPECT_EQ(call(p->update, p->payload), 0);
  EXPECT_EQ(made, (std::vector<std::string>{"reset", "find 0,0 100,100 50"}));
  EXPECT_EQ(u->moveSpeed, 54.0f);
  EXPECT_EQ(u->motion, 0);  // still waiting for the search
  // The point before the last lies toward -x: the end of the move is 40 that way.
  EXPECT_EQ(u->moveDest[0], 60.0f);
  EXPECT_EQ(u->moveDest[2], 100.0f);
  EXPECT_EQ(qz_guest_ptr<BtlMovePayload>(p->payload)->count, 2u);
  u->routeState = 2;
  EXPECT_EQ(call(p->update, p->payload), 0);
  EXPECT_EQ(u->motion, kBtlMotionMoving | kBtlMotionRoute);
  EXPECT_EQ(u->routeCount, 3);
  call(p->destroy, p->payload);

  // No route: the move walks the straight line.
  u = set_up();
  route_state = 3;
  route.clear();
  EXPECT_EQ(run(btlUnitCreateMovePacket(kUnit, dest, 2.0f, 0), 40, false), 40);
  EXPECT_EQ(u->routeCount, 2);
  EXPECT_EQ(u->routePoints[1][0], 100.0f);
  EXPECT_EQ(u->routePoints[1][1], 100.0f);
  EXPECT_EQ(u->moveDest[0], 100.0f);
  EXPECT_TRUE(btlUnitIsMoving(kUnit));
}

TEST_F(BtlUnitMotion, MoveToUnitAimsAtTheTargetsSphereOrItsFrontWhenLocked) {
  BtlUnit* u = set_up();
  BtlUnit* t = qz_guest_ptr<BtlUnit>(kTarget);
  t->pos[0] = 200.0f;
  t->scale = 2.0f;
  t->sphereOffset[2] = 10.0f;  // (0, 75, 10) x 2
  BtlPacket* p = btlUnitCreateMoveToUnitPacket(kUnit, kTarget, 30.0f, 1.0f, kBtlMoveNoSearch);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kindId, kBtlPacketUnitMoveToUnit);
  call(p->init, p->payload);
  EXPECT_EQ(t->packetCount, 1);
  EXPECT_EQ(call(p->update, p->payload), 0);
  const auto* m = qz_guest_ptr<BtlMoveToUnitPayload>(p->payload);
  EXPECT_EQ(m->move.dest[0], 200.0f);
  EXPECT_EQ(m->move.dest[1], 150.0f);
  EXPECT_EQ(m->move.dest[2], 20.0f);
  EXPECT_EQ(u->stopDistance, 30.0f);
  EXPECT_EQ(made, (std::vector<std::string>{"facing", "reset"}));
  call(p->update, p->payload);  // later updates keep the destination
  EXPECT_EQ(made.size(), 2u);
  call(p->destroy, p->payload);
  EXPECT_EQ(t->packetCount, 0);
  EXPECT_EQ(u->packetCount, 0);

  // A rotation-locked target: its geometry block turned by its rotation, then V x the stop distance.
  u = set_up();
  t = qz_guest_ptr<BtlUnit>(kTarget);
  t->options = kBtlUnitOptRotLocked;
  const BtlGeometryBlock b{4, 60, 0, 150, 50};
  std::memcpy(qz_g2h(kGeometry), &b, sizeof b);
  geometry = kGeometry;
  p = btlUnitCreateMoveToUnitPacket(kUnit, kTarget, 30.0f, 1.0f, kBtlMoveNoSearch | kBtlMoveToGeometry);
  call(p->update, p->payload);
  m = qz_guest_ptr<BtlMoveToUnitPayload>(p->payload);
  EXPECT_EQ(m->move.dest[0], 4.0f);
  EXPECT_EQ(m->move.dest[1], 60.0f);
  EXPECT_EQ(m->move.dest[2], 30.0f);
  EXPECT_EQ(m->move.stopDistance, 0.0f);
  EXPECT_EQ(made.front(), "geometry 0");
}

TEST_F(BtlUnitMotion, BackstepAndKnockBackEaseOutToTheirFullDistance) {
  // Backstep of 16 frames along D = (0, 0, -1) x 400: e = 0.45609375 on the first update; t grows by
  // 1/32 from 0.6, so e first reaches the threshold 0.999 on update 13 (t = 1.00625).
  BtlUnit* u = set_up();
  u->pos[2] = 50.0f;
  BtlPacket* p = btlUnitCreateBackstepPacket(kUnit, 16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kindId, kBtlPacketUnitBackstep);
  if (p->init) call(p->init, p->payload);
  EXPECT_EQ(call(p->update, p->payload), 0);
  EXPECT_NEAR(u->pos[2], 50.0f - 400.0f * 0.45609375f, 1e-3);
  EXPECT_EQ(u->state, kBtlUnitStateDirty);
  int updates = 1;
  while (!call(p->update, p->payload)) ++updates;
  EXPECT_EQ(updates + 1, 13);
  EXPECT_EQ(u->pos[2], -350.0f);
  if (p->destroy) call(p->destroy, p->payload);
  EXPECT_EQ(u->packetCount, 0);

  // Knock-back of 6 frames along A: the larger of radius x scale x 1.25 and 75, unless the unit may
  // not be moved; the timing is the same either way.
  struct Case {
    float radius;
    uint32_t options;
    float want_x;
  };
  for (const Case c : {Case{50, 0, 75}, Case{100, 0, 125}, Case{100, kBtlUnitOptNoMove, 10}}) {
    u = set_up();
    u->pos[0] = 10.0f;
    u->radius = c.radius;
    u->options = c.options;
    EXPECT_EQ(run(btlUnitCreateArcMovePacket(kUnit, 6), 40, false), 5);
    EXPECT_EQ(u->pos[0], c.options ? c.want_x : 10.0f + c.want_x) << c.radius;
    EXPECT_EQ(u->packetCount, 0);
  }
}

TEST_F(BtlUnitMotion, TheShakeAlternatesAndDecays) {
  BtlUnit* u = set_up();
  BtlPacket* p = btlUnitCreateResNullifiedAnimPacket(kUnit, 32.0f);
  EXPECT_EQ(p->kindId, kBtlPacketUnitShake);
  call(p->init, p->payload);
  EXPECT_EQ(u->packetCount, 1);
  // r = 0: each displacement is half the amplitude, which halves each frame (decay 0.5).
  const float want[] = {-16, 8, -4, 2, -1, 0.5f};
  for (float w : want) {
    EXPECT_EQ(call(p->update, p->payload), 0);
    EXPECT_EQ(u->posOffset[0], w);
    EXPECT_EQ(u->animFlags, 0x1);
  }
  EXPECT_EQ(call(p->update, p->payload), 1);  // 0.5 is not above 0.5
  EXPECT_EQ(u->posOffset[0], 0.0f);
  EXPECT_EQ(u->animFlags, 0);
  call(p->destroy, p->payload);
  EXPECT_EQ(u->packetCount, 0);
}

TEST_F(BtlUnitMotion, TheDodgeGoesOutAndBackAndAPinnedUnitKeepsItsOffset) {
  BtlUnit* u = set_up();
  float widest = 0.0f;
  BtlPacket* p = btlUnitCreateEnmDodgeAnimPacket(kUnit);
  EXPECT_EQ(p->kindId, kBtlPacketUnitDodge);
  call(p->init, p->payload);
  int frames = 0;
  while (!call(p->update, p->payload)) {
    ++frames;
    widest = std::max(widest, u->posOffset[0]);
    EXPECT_EQ(u->posOffset[1], 0.0f);
  }
  call(p->destroy, p->payload);
  EXPECT_EQ(u->posOffset[0], 0.0f);
  EXPECT_GT(widest, 39.6f);  // out to 0.99 of min(50 x 0.8, 100)
  EXPECT_LE(widest, 40.0f);
  EXPECT_GT(frames, 10);

  u = set_up();
  u->options = kBtlUnitOptNoMove;
  u->posOffset[0] = 7.0f;
  EXPECT_EQ(run(btlUnitCreateEnmDodgeAnimPacket(kUnit), 400, false), frames);
  EXPECT_EQ(u->posOffset[0], 7.0f);
}

TEST_F(BtlUnitMotion, RotatePacketsTurnThroughTheMover) {
  // Facing the opposing side: the point comes from the opponent query; the mover turns the unit.
  BtlUnit* u = set_up();
  opponent[0] = 0;
  opponent[2] = -500;
  u->stopDistance = 9.0f;
  u->turnWord = 9;
  BtlPacket* p = btlUnitCreateRotatePacket(kUnit, nullptr, kBtlRotateFaceOpponents);
  EXPECT_EQ(p->kindId, kBtlPacketUnitRotate);
  call(p->init, p->payload);
  EXPECT_EQ(call(p->update, p->payload), 0);
  EXPECT_EQ(made, (std::vector<std::string>{"opponents"}));
  EXPECT_EQ(u->faceTarget[2], -500.0f);
  EXPECT_EQ(u->stopDistance, 0.0f);
  EXPECT_EQ(u->turnWord, 0u);
  EXPECT_EQ(u->moveOptions, uint32_t(kBtlRotateFaceOpponents));
  EXPECT_EQ(u->motion, kBtlMotionTurning);
  EXPECT_EQ(u->packetCount, 1);
  int frames = 1;
  for (; frames < 100; ++frames) {
    btlUnitUpdateMovement(u);
    if (call(p->update, p->payload)) break;
  }
  call(p->destroy, p->payload);
  EXPECT_LT(frames, 100);
  EXPECT_NEAR(std::fabs(facing_yaw(u)), 180.0f, 1e-3);
  EXPECT_EQ(u->packetCount, 0);

  // Toward a unit at once: the unit faces it about B, the look-at goes off, the packet ends at once;
  // a rotation-locked unit only loses its look-at.
  for (const uint32_t options : {0u, kBtlUnitOptRotLocked}) {
    u = set_up();
    u->options = options;
    u->motion = kBtlMotionTurning;
    qz_guest_ptr<BtlUnit>(kTarget)->pos[0] = -100.0f;
    p = btlUnitCreateRotateTowardUnitPacket(kUnit, kTarget, kBtlMoveTurnAtOnce);
    EXPECT_EQ(p->kindId, kBtlPacketUnitRotateToward);
    call(p->init, p->payload);
    EXPECT_EQ(u->packetCount, 1);
    EXPECT_EQ(qz_guest_ptr<BtlUnit>(kTarget)->packetCount, 1);
    EXPECT_EQ(call(p->update, p->payload), 1);
    call(p->destroy, p->payload);
    EXPECT_EQ(u->motion, 0);
    EXPECT_EQ(made, (std::vector<std::string>{"look-at off"}));
    EXPECT_NEAR(facing_yaw(u), options ? 0.0f : -90.0f, 1e-3);
    EXPECT_EQ(u->packetCount + qz_guest_ptr<BtlUnit>(kTarget)->packetCount, 0);
  }
  // Gradually toward the target's cell centre (x, z) at its height.
  u = set_up();
  BtlUnit* t = qz_guest_ptr<BtlUnit>(kTarget);
  t->cellX = 72;
  t->cellZ = 68;
  t->pos[1] = 33.0f;
  p = btlUnitCreateRotateTowardUnitPacket(kUnit, kTarget, kBtlRotateToGrid);
  EXPECT_EQ(call(p->update, p->payload), 0);
  EXPECT_EQ(u->faceTarget[0], 50.0f);
  EXPECT_EQ(u->faceTarget[1], 33.0f);
  EXPECT_EQ(u->faceTarget[2], -50.0f);
  EXPECT_EQ(u->moveOptions, uint32_t(kBtlRotateToGrid));
  btlUnitUpdateMovement(u);
  EXPECT_NEAR(facing_yaw(u), 135.0f / 4.0f, 1e-3);
}

TEST_F(BtlUnitMotion, PositionRotationColourWritesWhatWasGiven) {
  const float pos[3] = {1, 2, 3}, rot[4] = {0, 1, 0, 0};
  const uint8_t col[4] = {10, 20, 30, 40};
  for (const uint32_t options : {0u, kBtlUnitOptRotLocked}) {
    BtlUnit* u = set_up();
    u->options = options;
    BtlPacket* p = btlUnitCreatePosRotColPacket(kUnit, pos, rot, col);
    EXPECT_EQ(p->kindId, kBtlPacketUnitPosRotCol);
    EXPECT_EQ(qz_guest_ptr<BtlPosRotColPayload>(p->payload)->mask, 0x7);
    EXPECT_EQ(run(p), 0);
    EXPECT_EQ(std::memcmp(u->pos, pos, 12), 0);
    EXPECT_EQ(u->rot[1], options ? 0.0f : 1.0f);
    EXPECT_EQ(std::memcmp(u->baseColor, col, 4), 0);
    EXPECT_EQ(u->state, kBtlUnitStateDirty);
    EXPECT_EQ(u->packetCount, 0);
  }
  BtlUnit* u = set_up();
  BtlPacket* p = btlUnitCreatePosRotColPacket(kUnit, nullptr, nullptr, col);
  EXPECT_EQ(qz_guest_ptr<BtlPosRotColPayload>(p->payload)->mask, 0x4);
  run(p);
  EXPECT_EQ(u->pos[0], 0.0f);
  EXPECT_EQ(u->rot[3], 1.0f);
  EXPECT_EQ(u->baseColor[0], 10);
}

// The battle's frame road: packet list 0 runs the move packet, then the unit update runs the mover.
TEST_F(BtlUnitMotion, ABattleFrameWalksAUnitThroughItsMovePacket) {
  BtlUnit* u = set_up();
  constexpr GuestAddress kWork = 0x1E00000;
  std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
  qz_guest_write32(kBtlWorkPointer, kWork);
  BtlWork* w = btlWork();
  w->unitLists[0].oldest = w->unitLists[0].newest = kUnit;
  // Every other step of the unit update stands aside; the mover is the real one.
  BtlUnitUpdateCalls c = btlUnitUpdateDefaultCalls();
  const auto mover = c.update_movement;
  std::memset(&c, 0, sizeof c);
  c.update_movement = mover;
  c.update_animation = c.update_look_at = c.boss_unit_hook = c.unit_lighting = [](BtlUnit*) {};
  c.refresh_obstacle = [](GuestAddress) {};
  c.slot_from_mask = [](uint32_t) { return int32_t{-1}; };
  c.handle_get_slot = [](BtlEffectHandle*) { return int16_t{-1}; };
  c.handle_set_slot = [](BtlEffectHandle*, int16_t) {};
  c.handle_update = [](BtlEffectHandle*) {};
  btlUnitUpdateUseCalls(&c);

  const float dest[3] = {0, 0, 100};
  btlPacketRegister(btlUnitCreateMovePacket(kUnit, dest, 1.0f, kBtlMoveNoSearch), 0);
  int frames = 0;
  for (; frames < 20 && btlPacketCount() > 0; ++frames) {
    btlPacketUpdateList(0);
    btlUnitUpdateAll();
  }
  btlUnitUpdateUseCalls(nullptr);
  EXPECT_EQ(u->pos[2], 100.0f);
  EXPECT_EQ(u->motion, 0);
  EXPECT_EQ(u->packetCount, 0);
  EXPECT_LT(frames, 20);
  EXPECT_EQ(made, (std::vector<std::string>{"reset"}));
}

}  // namespace
