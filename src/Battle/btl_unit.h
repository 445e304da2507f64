// Battle units: the staged actor of one combatant (party member, enemy or Semblan) with its
// transform, colours, geometry, motion and animation state, model, effect handle and pool. The
// records live in guest memory and sit in the four side lists of the battle work.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SgMatrix;
struct DatUnit;

struct BtlUnit {
  uint16_t displayFlags;  // 0x1/0x2 fade-out requests, 0x4 stay visible
  // Choice: the HP gauge's visible byte sits in the byte the unit code leaves unused.
  uint8_t hpGaugeVisible;
  uint8_t pad3;
  float pos[3];
  float posOffset[3];  // display offset added when the model transform is built
  float rot[4];        // quaternion x, y, z, w
  float scale;
  uint8_t baseColor[4];  // red, green, blue, alpha
  uint8_t fadeColor[4];  // alpha byte is the visibility fade
  uint8_t colourSaved[4];  // effect colour saved at the start of a battle effect's fade
  union {
    uint8_t effectColor[4];  // multiplied in by battle effects
    uint8_t colour[4];       // the name the effect nodes use
  };
  uint8_t tintColor[4];
  uint8_t tintFrom[4];
  uint8_t tintTo[4];
  uint16_t tintFrames;
  uint8_t drawColor[4];  // base x fade x effect x tint (unaligned)
  uint8_t pad82[2];
  float lightPoint[3];
  float lightColorSaved[4];  // light colour saved at the start of a battle effect's fade
  float lightColor[4];
  float sphereOffset[3];
  float height;
  float radius;
  int16_t cellX;
  int16_t cellZ;
  union {
    uint32_t state;  // kBtlUnitState* below
    uint8_t flags;   // its low byte, the name the effect nodes use
  };
  uint32_t options;  // kBtlUnitOpt* below
  int16_t packetCount;
  uint8_t side;  // 0 party, 1 enemy, 2 Semblan, 3 fourth list
  uint8_t pad163;
  uint16_t charId;
  uint8_t pad166[2];
  int32_t id;
  uint8_t semblanShow;
  uint8_t pad173[3];
  int16_t lookAtMode;
  uint8_t pad178[2];
  int32_t lookAtUnitId;
  float lookAtPoint[3];
  uint32_t moveOptions;
  uint16_t motion;
  uint8_t pad202[2];
  float moveSpeed;
  float faceTarget[3];
  float moveDest[3];
  float stopDistance;
  float routePoints[128][2];  // x, z
  uint16_t routeCount;
  uint16_t routeCurrent;
  uint8_t routeState;
  uint8_t pad1265[3];
  float turnDivisor;
  uint32_t turnWord;       // zeroed when a turn starts
  uint8_t obstacle[1232];  // the route search's obstacle block
  uint16_t animFlags;
  uint16_t animId;
  uint16_t animMode;
  uint8_t pad2514[2];
  float animSpeed;
  uint16_t animCount;
  int16_t holdFrame;
  int16_t holdFrames;
  uint8_t pad2526[2];
  uint16_t idleAnimId;
  int16_t idleBlend;
  float idleSpeed;
  uint8_t idleMode;
  uint8_t pad2537[3];
  GuestAddress animTable;  // BtlAnimEntry rows inside the model table row
  int8_t formationSlot;
  uint8_t pad2545;
  uint16_t modelRes;
  GuestAddress model;
  GuestAddress effectHandle;
  GuestAddress effectPool;
  GuestAddress semblan;
  uint8_t gauges[40];  // two 20-byte gauge records
  GuestAddress datUnit;
  GuestAddress next;  // newer unit of the same list
  GuestAddress prev;  // older unit of the same list
};
static_assert(sizeof(BtlUnit) == 2616);
static_assert(offsetof(BtlUnit, pos) == 4 && offsetof(BtlUnit, posOffset) == 16 && offsetof(BtlUnit, rot) == 28 &&
              offsetof(BtlUnit, scale) == 44 && offsetof(BtlUnit, baseColor) == 48 &&
              offsetof(BtlUnit, fadeColor) == 52 && offsetof(BtlUnit, colourSaved) == 56 &&
              offsetof(BtlUnit, effectColor) == 60 && offsetof(BtlUnit, tintColor) == 64 &&
              offsetof(BtlUnit, tintFrames) == 76 && offsetof(BtlUnit, drawColor) == 78 &&
              offsetof(BtlUnit, lightPoint) == 84 && offsetof(BtlUnit, lightColorSaved) == 96 &&
              offsetof(BtlUnit, lightColor) == 112 && offsetof(BtlUnit, sphereOffset) == 128 &&
              offsetof(BtlUnit, height) == 140 && offsetof(BtlUnit, radius) == 144 && offsetof(BtlUnit, cellX) == 148 &&
              offsetof(BtlUnit, state) == 152 && offsetof(BtlUnit, options) == 156 &&
              offsetof(BtlUnit, packetCount) == 160 && offsetof(BtlUnit, side) == 162 &&
              offsetof(BtlUnit, charId) == 164 && offsetof(BtlUnit, id) == 168 && offsetof(BtlUnit, semblanShow) == 172 &&
              offsetof(BtlUnit, lookAtMode) == 176 && offsetof(BtlUnit, lookAtUnitId) == 180 &&
              offsetof(BtlUnit, lookAtPoint) == 184 && offsetof(BtlUnit, moveOptions) == 196 &&
              offsetof(BtlUnit, motion) == 200 && offsetof(BtlUnit, moveSpeed) == 204 &&
              offsetof(BtlUnit, faceTarget) == 208 && offsetof(BtlUnit, moveDest) == 220 &&
              offsetof(BtlUnit, stopDistance) == 232 && offsetof(BtlUnit, routePoints) == 236 &&
              offsetof(BtlUnit, routeCount) == 1260 && offsetof(BtlUnit, routeState) == 1264 &&
              offsetof(BtlUnit, turnDivisor) == 1268 && offsetof(BtlUnit, obstacle) == 1276 &&
              offsetof(BtlUnit, animFlags) == 2508 && offsetof(BtlUnit, animId) == 2510 &&
              offsetof(BtlUnit, animSpeed) == 2516 && offsetof(BtlUnit, animCount) == 2520 &&
              offsetof(BtlUnit, holdFrame) == 2522 && offsetof(BtlUnit, idleAnimId) == 2528 &&
              offsetof(BtlUnit, idleSpeed) == 2532 && offsetof(BtlUnit, idleMode) == 2536 &&
              offsetof(BtlUnit, animTable) == 2540 && offsetof(BtlUnit, formationSlot) == 2544 &&
              offsetof(BtlUnit, modelRes) == 2546 && offsetof(BtlUnit, model) == 2548 &&
              offsetof(BtlUnit, effectHandle) == 2552 && offsetof(BtlUnit, effectPool) == 2556 &&
              offsetof(BtlUnit, semblan) == 2560 && offsetof(BtlUnit, gauges) == 2564 &&
              offsetof(BtlUnit, datUnit) == 2604 && offsetof(BtlUnit, next) == 2608 && offsetof(BtlUnit, prev) == 2612);

// `state` bits.
constexpr uint32_t kBtlUnitStateLoading = 0x1, kBtlUnitStateModel = 0x2, kBtlUnitStateDirty = 0x4,
                   kBtlUnitStateBorrowed = 0x8;
// The effect nodes' names of the low byte's bits.
constexpr uint8_t kBtlUnitHasModel = 0x02, kBtlUnitColourChanged = 0x04;
// `options` bits.
constexpr uint32_t kBtlUnitOptDead = 0x1, kBtlUnitOptShownNoRes = 0x2, kBtlUnitOptObstacle = 0x4,
                   kBtlUnitOptOnField = 0x8, kBtlUnitOptEnduring = 0x10, kBtlUnitOptNoMove = 0x400,
                   kBtlUnitOptSceneHidden = 0x800, kBtlUnitOptModelHidden = 0x1000, kBtlUnitOptRotLocked = 0x2000;
// `animFlags` bits.
constexpr uint16_t kBtlUnitAnimByEffect = 0x08;

// Unit sides (list numbers).
constexpr uint8_t kBtlSideParty = 0, kBtlSideEnemy = 1, kBtlSideSemblan = 2;

// The battle model tables: the member and hero weapon tables are Battle/btl_table.h's
// kBtlMemberActorTableWord and kBtlHeroActorTableWord, the Semblan table Main/dat_record.h's
// kDatSemblanFlagRowsWord; the enemy table's word is kBtlEnemyModelTableWord (Battle/btl_table.h).
constexpr uint32_t kBtlEnemyModelRowBytes = 232, kBtlSemblanModelRowBytes = 88;
// Game data: the shared zero vector. The default model colour is Battle/btl_effect.h's
// kBtlEffectDefaultTintWord.
constexpr GuestAddress kBtlZeroVector = 0x957180;

// One 10-byte geometry block of a model table row.
struct BtlGeometryBlock {
  int16_t x, y, z;
  uint16_t height;
  uint16_t radius;
};
static_assert(sizeof(BtlGeometryBlock) == 10);

// The unit record at a guest address (null for 0).
inline BtlUnit* btl_unit_at(GuestAddress a) { return a ? qz_guest_ptr<BtlUnit>(a) : nullptr; }

// Record and life cycle.
BtlUnit* btlUnitCreate(int32_t side);
void btlUnitInitFromCharId(BtlUnit* unit, int32_t charId);
void btlUnitInitSemblan(BtlUnit* owner, int32_t semblanId);
void btlUnit002880e0(BtlUnit* unit, int32_t value);
// The unit (guest address) whose id equals the argument's low 16 bits, or 0.
uint32_t btlUnitFindFromId(uint32_t unitId);
BtlUnit* btlUnitFindByGenusAndCharId(int32_t side, int32_t charId);
void btlUnitReleaseModel(BtlUnit* unit);
void func_00287860(BtlUnit* unit);
void btlUnitRelease(BtlUnit* unit);
void btlUnitReleaseAll();

// Setters (each marks the transform or colour dirty).
void btlUnitSetPos(GuestAddress unit, const float* position);
void btlUnitSetRot(GuestAddress unit, const float* rotation);
void btlUnitSetRotFromMat(GuestAddress unit, const SgMatrix* matrix);
void btlUnitSetScale(BtlUnit* unit, float scale);
void btlUnitSetColor(BtlUnit* unit, const uint8_t* rgba);
void btlUnitSetFlags(BtlUnit* unit, uint32_t bits);
void btlUnitClearFlags(BtlUnit* unit, uint32_t bits);
int32_t btlUnitIsModelShown(const BtlUnit* unit);
uint8_t* btlUnitGetDrawColor(BtlUnit* unit);

// The running id counter (program-wide, first value 1); tests set it to reach the wrap.
int32_t btl_unit_next_id();
void btl_unit_set_next_id(int32_t id);

// Services of other modules the units call, in one table so that tests can stand in for them.
// Defaults: the real functions (trap bodies where their module is not built yet).
struct BtlUnitCalls {
  void (*init_gauges)(GuestAddress unit, uint8_t* gauges);
  void (*remove_obstacle)(GuestAddress unit);
  void (*set_slot_occupancy)(GuestAddress unit, int32_t slot, int32_t value);
  void (*destroy_res)(uint32_t resId);
  void (*destroy_model)(void* model);
  void (*display_option_off)(GuestAddress unit, int32_t kind);
  int32_t (*dat_unit_init)(DatUnit* unit, int32_t kind, int32_t id);
  int32_t (*held_weapon_type)(DatUnit* unit);
};
BtlUnitCalls btlUnitDefaultCalls();
// Null restores the defaults.
void btlUnitUseCalls(const BtlUnitCalls* calls);

// What the units call of modules not built yet (trap bodies in this folder's pending.cpp).
void btlEffectInitUnitGauges(GuestAddress unit, uint8_t* gauges);
void btlEffectDrawAllUnitHpGauges();  // the HP gauges of all units (the info slots' draw)
void btlTargetRemoveUnitObstacle(GuestAddress unit);
void btlFormationSetSlotOccupancy(GuestAddress unit, int32_t slot, int32_t value);
// The per-frame steps of a unit's motion (Battle/btl_unit_motion.h) and look-at.
void btlUnitUpdateMovement(BtlUnit* unit);
void btlUnitUpdateLookAt(BtlUnit* unit);
// Brings the unit's route obstacle up to date with its position.
int32_t btlTargetRefreshUnitObstacle(GuestAddress unit);
// The geometry block (guest address) of a unit for a battle animation, 0 for none.
GuestAddress btlUnitGetActorGeometry(BtlUnit* unit, int32_t anim);
// Motion packets (Battle/btl_unit_motion.h): the resistance shake, the knock-back slide and the dodge.
struct BtlPacket;
BtlPacket* btlUnitCreateResNullifiedAnimPacket(GuestAddress unit, float amplitude);
BtlPacket* btlUnitCreateArcMovePacket(GuestAddress unit, int32_t frames);
BtlPacket* btlUnitCreateEnmDodgeAnimPacket(GuestAddress unit);
