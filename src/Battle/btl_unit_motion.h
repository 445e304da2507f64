// Battle unit motion: the per-frame walk along a route and the turn toward a point, and the motion
// packets that set them up (moves, turns, the backstep, the knock-back slide, the resistance shake,
// the dodge and the position, rotation and colour write).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlUnit;
struct BtlPacket;

// Motion packet kinds.
constexpr uint32_t kBtlPacketUnitShake = 0x107, kBtlPacketUnitArcMove = 0x108, kBtlPacketUnitDodge = 0x109,
                   kBtlPacketUnitMove = 0x10A, kBtlPacketUnitMoveToUnit = 0x10B, kBtlPacketUnitBackstep = 0x10C,
                   kBtlPacketUnitRotate = 0x10D, kBtlPacketUnitRotateToward = 0x10E,
                   kBtlPacketUnitPosRotCol = 0x11B;

// `motion` bits.
constexpr uint16_t kBtlMotionMoving = 0x1, kBtlMotionTurning = 0x2, kBtlMotionRoute = 0x10;
// `moveOptions` bits (the move packets copy their whole flags word there).
constexpr uint32_t kBtlMoveToLastPoint = 0x1, kBtlMoveTurnAtOnce = 0x2, kBtlMoveFastWalk = 0x4;
// Further flags of the move packets.
constexpr int32_t kBtlMoveNoSearch = 0x8, kBtlMoveToOwnCell = 0x10, kBtlMoveToGeometry = 0x40;
// Rotate packet options: face the opposing side; use the target's grid geometry.
constexpr int32_t kBtlRotateFaceOpponents = 0x20, kBtlRotateToGrid = 0x20;
// Position, rotation and colour packet mask bits.
constexpr int16_t kBtlPrcPosition = 0x1, kBtlPrcRotation = 0x2, kBtlPrcColour = 0x4;

// Game data of the console executable: radians to degrees, the ease threshold of the slides, the
// shake decay factor and four unit-space direction vectors.
constexpr GuestAddress kBtlMotionDegPerRad = 0x7CADC0, kBtlMotionEaseEnd = 0x7CAEA4, kBtlMotionShakeDecay = 0x7CAE10;
constexpr GuestAddress kBtlMotionDirA = 0x697870, kBtlMotionDirB = 0x697880, kBtlMotionDirV = 0x697890,
                       kBtlMotionDirD = 0x6978A0;

// Payloads.
struct BtlMovePayload {
  GuestAddress unit;
  float dest[3];
  int32_t flags;
  int16_t step;
  uint8_t pad22[2];
  uint32_t count;
  float stopDistance;
  float speed;
};
static_assert(sizeof(BtlMovePayload) == 36 && offsetof(BtlMovePayload, step) == 20 &&
              offsetof(BtlMovePayload, stopDistance) == 28);
struct BtlMoveToUnitPayload {
  BtlMovePayload move;
  GuestAddress target;
};
static_assert(sizeof(BtlMoveToUnitPayload) == 40);
struct BtlBackstepPayload {
  float start[3];
  float offset[3];
  GuestAddress unit;
  uint16_t frames;
  uint16_t count;
  float t;
};
static_assert(sizeof(BtlBackstepPayload) == 36 && offsetof(BtlBackstepPayload, unit) == 24);
struct BtlArcMovePayload {
  float start[3];
  GuestAddress unit;
  uint16_t frames;
  uint16_t count;
  float t;
};
static_assert(sizeof(BtlArcMovePayload) == 24 && offsetof(BtlArcMovePayload, unit) == 12);
struct BtlShakePayload {
  GuestAddress unit;
  float amplitude;
  uint32_t count;
};
static_assert(sizeof(BtlShakePayload) == 12);
struct BtlDodgePayload {
  GuestAddress unit;
  uint32_t count;
  float fraction;
  float rate;
};
static_assert(sizeof(BtlDodgePayload) == 16);
struct BtlRotatePayload {
  GuestAddress unit;
  float point[3];
  int32_t options;
  uint32_t count;
};
static_assert(sizeof(BtlRotatePayload) == 24);
struct BtlRotateTowardPayload {
  GuestAddress unit;
  GuestAddress target;
  int32_t options;
  uint32_t count;
};
static_assert(sizeof(BtlRotateTowardPayload) == 16);
struct BtlPosRotColPayload {
  GuestAddress unit;
  float pos[3];
  float rot[4];
  uint8_t colour[4];
  int16_t mask;
  uint8_t pad38[2];
};
static_assert(sizeof(BtlPosRotColPayload) == 40 && offsetof(BtlPosRotColPayload, mask) == 36);

// The per-frame walk and turn of one unit.
void btlUnitUpdateMovement(BtlUnit* unit);
int32_t btlUnitIsMoving(GuestAddress unit);
void btlUnitStopMoving(GuestAddress unit);
void btlUnitStopRotating(GuestAddress unit);

BtlPacket* btlUnitCreatePosRotColPacket(GuestAddress unit, const float* position, const float* rotation,
                                        const uint8_t* colour);
BtlPacket* btlUnitCreateMovePacket(GuestAddress unit, const float* point, float speed, int32_t mode);
BtlPacket* btlUnitCreateMoveToUnitPacket(GuestAddress unit, GuestAddress target, float stopDistance, float speed,
                                         int32_t flags);
BtlPacket* btlUnitCreateBackstepPacket(GuestAddress unit, int32_t frames);
BtlPacket* btlUnitCreateRotatePacket(GuestAddress unit, const float* point, int32_t mode);
BtlPacket* btlUnitCreateRotateTowardUnitPacket(GuestAddress unit, GuestAddress target, int32_t mode);
BtlPacket* btlUnitCreateArcMovePacket(GuestAddress unit, int32_t frames);
BtlPacket* btlUnitCreateResNullifiedAnimPacket(GuestAddress unit, float amplitude);
BtlPacket* btlUnitCreateEnmDodgeAnimPacket(GuestAddress unit);

int32_t btlUnitUpdatePosRotColPacket(void* payload);
int32_t btlUnitUpdateMovePacket(void* payload);
int32_t btlUnitUpdateMoveToUnitPacket(void* payload);
int32_t btlUnitUpdateBackstepPacket(void* payload);
int32_t btlUnitUpdateRotatePacket(void* payload);
int32_t btlUnitUpdateRotateTowardUnitPacket(void* payload);
int32_t btlUnitUpdateArcMovePacket(void* payload);
int32_t btlUnitUpdateResNullifiedAnimPacket(void* payload);
int32_t btlUnitUpdateEnmDodgeAnimPacket(void* payload);

// What motion calls of other modules, in one table so that tests can stand in for them.
// Defaults: the real functions (trap bodies where their module is not built yet).
struct BtlUnitMotionCalls {
  void (*reset_route)(GuestAddress route);
  int32_t (*find_route)(GuestAddress route, const float* start, const float* goal, float radius);
  void (*facing)(float* quat, const float* from, const float* to);  // the yaw from one point toward another
  GuestAddress (*actor_geometry)(BtlUnit* unit, int32_t anim);
  void (*grid_sphere_center)(GuestAddress unit, float* out);
  void (*opponents)(GuestAddress unit, float* cell, float* facing, float* opponent);
  void (*disable_look_at)(GuestAddress unit);
  float (*rand_float)();
};
BtlUnitMotionCalls btlUnitMotionDefaultCalls();
// Null restores the defaults.
void btlUnitMotionUseCalls(const BtlUnitMotionCalls* calls);

