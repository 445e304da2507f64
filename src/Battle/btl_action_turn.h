// The turn-start action states: STANDBY between turns, START (boss start event, formation
// change, rush toggle, extra-turn banner, the tactic-10 self-effect, the passive regeneration
// one per pass), START HOME, CHANGE FORMATION, SUPPORT (expired buffs), BAD (cures, forced
// commands, the knock-down recovery) and BAD DAMAGE (poison at the end of the turn). The state
// handlers themselves are declared with the action table (Battle/btl_action.h).
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlPacket;
struct BtlCommand;
struct DatUnit;

// 1 when the enemy formation is due to re-form at the start of this action's turn.
int32_t btlActionFormationChangePending(GuestAddress action);

// Guest data the states read.
constexpr GuestAddress kBtlWalkSpeedTable = 0x693300;  // f32 per speed class
constexpr GuestAddress kBtlReformSpeed = 0x7CADD0;     // f32 speed of the walk home on a re-forming

// Services the turn-start states call, in one table so that tests can stand in for them.
// Defaults: the real functions (trap bodies where their module is not built yet).
struct BtlActionTurnCalls {
  // Queries and side effects.
  int32_t (*start_event)(GuestAddress action);
  int32_t (*tutorial_pending)();
  int32_t (*rush_possible)();
  void (*stop_rush)();
  void (*banner)(int32_t enemy);
  void (*clear_work)(void* resultBlock);
  int32_t (*passive_flags)(DatUnit* unit);
  uint8_t (*expired_buff)(DatUnit* unit);
  void (*clear_buff)(DatUnit* unit, int32_t buff);
  int32_t (*bad_turn)(GuestAddress action);
  uint32_t (*bump_bad_turns)(GuestAddress action);
  uint32_t (*roll_cures)(GuestAddress action);
  int32_t (*cure_message)(GuestAddress action);
  int32_t (*command_message)(GuestAddress action);
  int32_t (*is_poisoned)(GuestAddress action);
  int32_t (*poison_damage)(GuestAddress action);
  void (*pick_bad_command)(GuestAddress action, BtlCommand* command, uint32_t status);
  int32_t (*acts_next)(GuestAddress action);
  void (*home)(GuestAddress unit, float* home, float* rot, float* focus);
  int32_t (*is_moving)(GuestAddress unit);
  int32_t (*count_living)(int32_t sides, uint32_t bits);
  int16_t (*select_entry)();
  int32_t (*anim_frames)(GuestAddress unit, int32_t anim, float speed);
  int32_t (*rand)(int32_t n);
  int32_t (*max_hp)(DatUnit* unit);
  int32_t (*condition)(DatUnit* unit);
  int32_t (*event_flag)(int32_t flag);
  GuestAddress (*alloc_state)(uint16_t kind);
  void (*release_state)(GuestAddress state);
  // Packet creators (unregistered packets; null from a creator without a body).
  BtlPacket* (*voice)(GuestAddress action, int32_t kind, int32_t arg1, int32_t arg2);
  BtlPacket* (*camera)(GuestAddress action, uint16_t state);
  BtlPacket* (*cast_message)(GuestAddress unit, int32_t message);
  BtlPacket* (*skill_name)(GuestAddress unit, int32_t skill);
  BtlPacket* (*result)(GuestAddress action, GuestAddress target, const void* resolution, int16_t a, int16_t b);
  BtlPacket* (*comment)(GuestAddress action, int32_t index, int32_t a, int32_t b, int32_t c);
  BtlPacket* (*hp_ratio)(GuestAddress unit);
  BtlPacket* (*counter)(GuestAddress unit, int32_t a, int32_t b);
  BtlPacket* (*popup)(GuestAddress unit, GuestAddress target, int32_t a, int16_t b, int16_t c, int32_t d, int32_t e,
                      const void* resolution);
  BtlPacket* (*formation)(GuestAddress state, GuestAddress unit, GuestAddress target, int32_t anchor, int32_t flags);
  BtlPacket* (*named_formation)(GuestAddress state, const char* path, int16_t flags);
  BtlPacket* (*reform)(int32_t value);
  BtlPacket* (*formation_reset)(int16_t a, int16_t b);
  BtlPacket* (*skill_se)(int32_t sound, int32_t defer);
  BtlPacket* (*channel_cue)(int32_t slot, int32_t set, int32_t sequence);
  BtlPacket* (*cue_queue)(int32_t mode);
  BtlPacket* (*colour_lerp)(uint32_t ambient, uint32_t directional, int32_t frames);
  BtlPacket* (*colour_work)(uint32_t stage, uint32_t ambient, uint32_t directional, int32_t frames, uint16_t mode);
  BtlPacket* (*tint)(uint32_t colour, int32_t frames);
  BtlPacket* (*timing)(int32_t frames);
  BtlPacket* (*fade)(int32_t frames, uint16_t mode);
  BtlPacket* (*colour_fade)(int32_t frames);
  BtlPacket* (*anim)(GuestAddress unit, int16_t anim, int16_t blend, float speed, int32_t mode);
  BtlPacket* (*return_idle)(GuestAddress unit, int32_t blend);
  BtlPacket* (*wait_idle)(GuestAddress unit);
  BtlPacket* (*move)(GuestAddress unit, const float* point, float speed, int32_t mode);
  BtlPacket* (*rotate)(GuestAddress unit, const float* point, int32_t mode);
  BtlPacket* (*rotate_toward)(GuestAddress unit, GuestAddress target, int32_t mode);
  BtlPacket* (*look_at)(GuestAddress unit, GuestAddress target, int32_t mode);
  BtlPacket* (*look_at_off)(GuestAddress unit, int32_t mode);
  BtlPacket* (*clear_effect_flags)(GuestAddress unit);
};
BtlActionTurnCalls btlActionTurnDefaultCalls();
// Null restores the defaults.
void btlActionTurnUseCalls(const BtlActionTurnCalls* calls);

// Services of modules not built yet that the states call (trap bodies in this folder's
// pending.cpp): the bad-status turn rules, the target and formation helpers,
// the captions and messages and two unit packets.
int32_t FUN_002dc070(GuestAddress action);  // the unit's ailment takes this turn
uint32_t btlSupportBumpBadStatusTurns(GuestAddress action);
uint32_t btlActionRollBadStatusCures(GuestAddress action);
int32_t btlActionGetBadStatusCureMessageId(GuestAddress action);
int32_t btlActionGetBadStatusCommandMessageId(GuestAddress action);
int32_t btlActionIsPoisoned(GuestAddress action);
int32_t btlActionGetPoisonDamage(GuestAddress action);
void btlTargetClearWork(void* resultBlock);
void btlTargetPickBadStatusCommand(GuestAddress action, BtlCommand* command, uint32_t status);
int32_t FUN_0029a3e0(GuestAddress action);  // the action acts again or next
int16_t btlFormationSelectEnemyEntry();
int32_t btlUnitIsMoving(GuestAddress unit);
BtlPacket* btlFormation002b8f40(int32_t value);
BtlPacket* btlPacketCreateCastMessage(GuestAddress unit, int32_t message);
BtlPacket* btlEffectCreateSkillNameMessagePacket(GuestAddress unit, int32_t skill);
BtlPacket* btlUnitCreateWaitIdleAnimPacket(GuestAddress unit);
BtlPacket* btlUnitCreateRotateTowardUnitPacket(GuestAddress unit, GuestAddress target, int32_t mode);
BtlPacket* btlUnitCreateLookAtUnitPacket(GuestAddress unit, GuestAddress target, int32_t mode);
