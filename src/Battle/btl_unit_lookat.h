// Battle unit look-at: a unit in its plain stance turns its model's head toward a point or another
// unit. Three unit packets set it up or switch it off (for one unit or a whole side); the per-frame
// pass, run from the units' draw pass, hands the model the current target point.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlUnit;
struct BtlPacket;

// Game data: the model's look-at blend rotation factor when a look-at is set up and when it is
// switched off.
constexpr GuestAddress kBtlLookAtOnFactor = 0x7CB080, kBtlLookAtOffFactor = 0x7CAD7C;
// Look-at packet kinds and their group options.
constexpr uint32_t kBtlPacketUnitLookAt = 0x117, kBtlPacketUnitLookAtUnit = 0x118, kBtlPacketUnitLookAtOff = 0x119;
constexpr int32_t kBtlLookAtParty = 0x1, kBtlLookAtEnemies = 0x2;
// `lookAtMode` values.
constexpr int16_t kBtlLookAtNone = 0, kBtlLookAtPoint = 1, kBtlLookAtUnit = 2;

struct BtlLookAtPayload {
  GuestAddress unit;
  float point[3];
  int32_t options;
};
static_assert(sizeof(BtlLookAtPayload) == 20);
struct BtlLookAtUnitPayload {
  GuestAddress unit;
  GuestAddress target;
  int32_t options;
};
static_assert(sizeof(BtlLookAtUnitPayload) == 12);
struct BtlLookAtOffPayload {
  GuestAddress unit;
  int32_t options;
};
static_assert(sizeof(BtlLookAtOffPayload) == 8);

// The per-frame look-at pass of one unit.
void btlUnitUpdateLookAt(BtlUnit* unit);
// Clears an active look-at of the unit's model.
void btlUnitDisableLookAt(GuestAddress unit);

BtlPacket* btlUnitCreateLookAtPacket(GuestAddress unit, const float* point, int32_t options);
BtlPacket* btlUnitCreateLookAtUnitPacket(GuestAddress unit, GuestAddress target, int32_t options);
BtlPacket* btlUnitCreateLookAtDeactivatePacket(GuestAddress unit, int32_t options);
int32_t btlUnitUpdateLookAtPacket(void* payload);
int32_t btlUnitUpdateLookAtUnitPacket(void* payload);
int32_t btlUnitUpdateLookAtDeactivatePacket(void* payload);

// Services of other modules the look-at calls, in one table so that tests can stand in for them.
// Defaults: the real functions (trap bodies where their module is not built yet).
struct BtlUnitLookAtCalls {
  int32_t (*is_active)(void* model);
  void (*clear_state)(void* model);  // mdl003191b0
  void (*disable_target)(void* model);
  void (*set_target)(void* model, const float* point);
  void (*set_max_angles)(void* model, float first, float second);
  void (*set_blend_factor)(void* model, float factor);
  uint16_t (*flags)(void* model);
  void (*option_on)(GuestAddress unit, int32_t kind);  // display option on
  uint32_t (*find_unit)(uint32_t id);
  void (*hud_anchor)(GuestAddress unit, float* out);
};
BtlUnitLookAtCalls btlUnitLookAtDefaultCalls();
// Null restores the defaults.
void btlUnitLookAtUseCalls(const BtlUnitLookAtCalls* calls);
