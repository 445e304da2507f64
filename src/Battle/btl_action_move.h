// The movement action states: MOVE TARGET (the approach before a command), MOVE HOME (back to the
// home place before a command that needs no approach) and END HOME (the walk home after the turn
// and the last turn toward the focus point), and the approach test READY chooses by. The state
// handlers themselves are declared with the action table (Battle/btl_action.h).
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlPacket;
struct BtlTargetSelection;

// Services the movement states call, in one table so that tests can stand in for them.
// Defaults: the real functions (trap bodies where their module is not built yet).
struct BtlActionMoveCalls {
  int32_t (*collect_for_skill)(GuestAddress action, BtlTargetSelection* selection, int32_t skill, int32_t extra);
  int32_t (*skill_is_physical)(int32_t skill);
  int32_t (*ranged)(GuestAddress action);
  int32_t (*approach_allowed)();  // FUN_002fdb70: 0 in the boss arena
  int32_t (*spell_move_allowed)();  // FUN_002fdb90: 0 in the boss arena
  int32_t (*boss_point)(GuestAddress action, float* point);  // FUN_002fde40
  int32_t (*stumbles)(GuestAddress action);
  int32_t (*no_target_class)(GuestAddress action);
  int32_t (*is_movement)(GuestAddress semblan, int32_t skill, int32_t noTargetClass);
  int32_t (*placement_category)(GuestAddress semblan, GuestAddress caster, int32_t skill, int32_t flag);
  void (*placement)(GuestAddress semblan, GuestAddress owner, GuestAddress target, int32_t anim, float* position,
                    float* rotation, int32_t mode);
  float (*anim_reach)(GuestAddress unit, GuestAddress target, int32_t anim);
  void (*centre)(GuestAddress unit, float* out);
  void (*grid_centre_toward)(GuestAddress unit, GuestAddress other, float* out);
  void (*home)(GuestAddress unit, float* home, float* facing, float* focus);
  int32_t (*is_moving)(GuestAddress unit);
  int32_t (*is_dead)(GuestAddress dataUnit, int32_t delta);
  GuestAddress (*playing)();
  void (*flush_resets)(GuestAddress action);
  // Packet creators (unregistered packets; null from a creator without a body).
  BtlPacket* (*look_at)(GuestAddress unit, GuestAddress target, int32_t mode);
  BtlPacket* (*look_at_off)(GuestAddress unit, int32_t mode);
  BtlPacket* (*set_down)(GuestAddress unit, const float* position, const float* rotation, const uint8_t* colour);
  BtlPacket* (*move_to_unit)(GuestAddress unit, GuestAddress target, float reach, float speed, int32_t flags);
  BtlPacket* (*move)(GuestAddress unit, const float* point, float speed, int32_t mode);
  BtlPacket* (*rotate)(GuestAddress unit, const float* point, int32_t mode);
  BtlPacket* (*camera)(GuestAddress action, uint16_t state);
};
BtlActionMoveCalls btlActionMoveDefaultCalls();
// Null restores the defaults.
void btlActionMoveUseCalls(const BtlActionMoveCalls* calls);

// The command kind's execution state: ATTACK, SKILL (skills and items), SUMMON, else NON.
uint16_t btlActionExecutionState(int16_t kind);

// Services of modules not built yet that the approach calls (trap bodies in pending.cpp).
int32_t FUN_002fdb70();
int32_t FUN_002fdb90();
int32_t FUN_002fde40(GuestAddress action, float* point);
int32_t btlActionAnyTargetResultHasStumble(GuestAddress action);
int32_t btlActionHasNoTargetClass(GuestAddress action);
int32_t btlCommandIsMovement(GuestAddress semblan, int32_t skill, int32_t noTargetClass);

// The action's walking speed (its unit's speed class; party units class 2).
struct BtlAction;
float btlActionWalkSpeed(const BtlAction* action);
