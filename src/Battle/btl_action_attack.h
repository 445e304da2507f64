// The ATTACK action state: a plain weapon attack's whole choreography (swings, hit reactions,
// effects, sounds, cameras, gauge steps, result packets, comments and voice lines, knock-downs,
// stumbles, repels and blocks) built as one graph of packets in a single update, and the test of
// whether a kill brings in the enemy reinforcements. The state handlers themselves are declared
// with the action table (Battle/btl_action.h).
#pragma once
#include <cstdint>

#include "Battle/btl_result_packet.h"
#include "Battle/btl_target_calc.h"
#include "platform/runtime/guest_memory.h"

struct BtlPacket;
struct BtlUnit;
struct DatUnit;

// Game data the state reads.
constexpr GuestAddress kBtlSwingAnimTableWord = 0x7CE484;  // bytes at 24 + 3 x weapon type + swing
constexpr GuestAddress kBtlEnemySwingTiming = 0x7CC528;    // 2 entries of 4 bytes
constexpr GuestAddress kBtlHitSoundTable = 0x690E20;       // i16 cue per weapon id, negative none

// 1 when a kill leaving `count - subtract` living enemies brings in the reinforcements.
int32_t btlActionCounterEndsFormation(GuestAddress action, int16_t count, int16_t subtract);

// Services the attack state calls, in one table so that tests can stand in for them.
// Defaults: the real functions (trap bodies where their module is not built yet).
struct BtlActionAttackCalls {
  void (*flush_resets)(GuestAddress action);
  int32_t (*ranged)(GuestAddress action);
  int32_t (*weapon_swings)(DatUnit* unit);       // FUN_00308f80
  int32_t (*held_weapon_type)(DatUnit* unit);
  int32_t (*weapon_byte)(DatUnit* unit);         // FUN_003093a0
  int32_t (*weapon_id)(DatUnit* unit);
  int32_t (*skill_attribute)(DatUnit* unit, int32_t skill);
  int32_t (*boss_swing)(GuestAddress unit, int32_t skill);  // func_002f8eb0: -1 none
  GuestAddress (*impact_list)(BtlUnit* unit, int32_t anim);  // func_00283fe0: 0 none
  int32_t (*hits)(BtlUnit* unit, int32_t anim);              // func_00283c70
  int32_t (*hit_interval)(BtlUnit* unit, int32_t anim);      // func_00283e40
  int32_t (*anim_frames)(BtlUnit* unit, int32_t anim, float speed);
  int32_t (*model_frames)(GuestAddress unit, int32_t anim, float speed);
  int32_t (*second_key)(BtlUnit* unit, int32_t anim, float speed);  // func_00283750
  void (*effect_formations)(GuestAddress action, uint16_t skill, int16_t* swing, int16_t* heavy,
                            int16_t* finishLight, int16_t* finishHeavy);
  GuestAddress (*repel_formation)(GuestAddress targetAction);  // func_002fd160: 0 none
  int32_t (*count_living)(int32_t sideMask, uint32_t status);
  int32_t (*rand)(int32_t n);
  int16_t (*select_entry)();
  int32_t (*damaged)(GuestAddress action);    // FUN_002d6130
  int32_t (*nullified)(GuestAddress action);  // btlActionAnyTargetNullifiedAbsorbedOrRepelled
  int32_t (*repelled)(GuestAddress action);   // btlActionAnyTargetRepelled
  int32_t (*is_poisoned)(GuestAddress action);
  // Packet creators (unregistered packets; null from a creator without a body).
  BtlPacket* (*skill_name)(GuestAddress unit, int32_t skill);
  BtlPacket* (*cast_message)(GuestAddress unit, int32_t value);
  BtlPacket* (*hp_ratio)(GuestAddress unit);
  BtlPacket* (*counter)(GuestAddress unit, int32_t gauge, int32_t delta);
  BtlPacket* (*popup)(GuestAddress source, GuestAddress target, int32_t skill, int16_t outcome, int16_t hitKind,
                      int32_t hitIndex, int32_t hitCount, const void* resolution);
  BtlPacket* (*camera)(GuestAddress action, uint16_t state);
  BtlPacket* (*anim)(GuestAddress unit, int16_t anim, int16_t blend, float speed, int32_t mode);
  BtlPacket* (*rotate_toward)(GuestAddress unit, GuestAddress target, int32_t mode);
  BtlPacket* (*look_at)(GuestAddress unit, GuestAddress target, int32_t mode);
  BtlPacket* (*look_at_off)(GuestAddress unit, int32_t mode);
  BtlPacket* (*backstep)(GuestAddress unit, int32_t parameter);
  BtlPacket* (*wait_idle)(GuestAddress unit);
  BtlPacket* (*formation)(GuestAddress state, GuestAddress unitA, GuestAddress unitB, int32_t anchor, int32_t flags);
  BtlPacket* (*dash)(GuestAddress unit, GuestAddress toward, float distance, int32_t mode);
  BtlPacket* (*result)(GuestAddress actor, GuestAddress receiver, const void* resolution, int16_t outcome,
                       int16_t hitKind);
  BtlPacket* (*record)(GuestAddress action);
  BtlPacket* (*turn_bonus)(GuestAddress action, uint32_t code);
  BtlPacket* (*comment)(GuestAddress action, int32_t index, int32_t a, int32_t b, int32_t c);
  BtlPacket* (*channel_cue)(int32_t slot, int32_t set, int32_t sequence);
  BtlPacket* (*voice)(GuestAddress action, int32_t kind, int32_t arg1, int32_t arg2);
  BtlPacket* (*timer)();
};
BtlActionAttackCalls btlActionAttackDefaultCalls();
// Null restores the defaults.
void btlActionAttackUseCalls(const BtlActionAttackCalls* calls);

// Services of modules not built yet that the state calls (trap bodies in this folder's
// pending.cpp): the boss swing and repel rules and the dash.
int32_t func_002f8eb0(GuestAddress unit, int32_t skill);
GuestAddress func_002fd160(GuestAddress targetAction);
BtlPacket* btlFormationCreateMovePacket(GuestAddress unit, GuestAddress toward, float distance, int32_t mode);
