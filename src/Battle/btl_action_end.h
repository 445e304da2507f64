// The action states that close a turn and a unit's part in the battle: PACKET (waits for the
// action's choreography), END (turn accounting, the battle-end test, the all-out attack offer and
// the hand-back to the turn order), DEAD (a fallen unit; a party member waits to be revived) and
// EXIT (releases the unit and asks for the action's release). The state handlers themselves are
// declared with the action table (Battle/btl_action.h).
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlPacket;
struct BtlUnit;
struct DatUnit;

// Services the closing states call, in one table so that tests can stand in for them.
// Defaults: the real functions (trap bodies where their module is not built yet).
struct BtlActionEndCalls {
  int32_t (*check_end)();                    // 1 when the battle is decided
  void (*end_turn)(GuestAddress action);     // the turn goes back to the order
  void (*act_again)(GuestAddress action);    // the action keeps the turn
  int32_t (*order_remove)(GuestAddress action);
  int32_t (*order_add)(GuestAddress action);
  int32_t (*end_event)(GuestAddress action);  // 1 when an end-of-action event starts
  int32_t (*can_round_up)(GuestAddress action);
  void (*advance_buffs)(GuestAddress dataUnit);
  void (*clear_buffs)(GuestAddress dataUnit);
  void (*turn_timers)(int32_t normalEnd);
  void (*rewards)(GuestAddress action);
  void (*count_defeat)(int32_t enemy);
  DatUnit* (*remove_enemy)(GuestAddress genus, DatUnit* unit);
  void (*release_unit)(BtlUnit* unit);
  void (*camera_clear)(GuestAddress action);
  void (*rebuild_panel)();
  // Packet creators (unregistered packets; null from a creator without a body).
  BtlPacket* (*colour_fade)(GuestAddress unit, uint32_t colour, int32_t frames, int32_t a, int32_t b, int32_t c);
  BtlPacket* (*formation)(GuestAddress state, GuestAddress unit, GuestAddress target, int32_t anchor, int32_t flags);
  BtlPacket* (*channel_cue)(int32_t slot, int32_t set, int32_t sequence);
};
BtlActionEndCalls btlActionEndDefaultCalls();
// Null restores the defaults.
void btlActionEndUseCalls(const BtlActionEndCalls* calls);

// Services of other modules that the states call: the all-out attack offer (which also gathers
// the joining members), the special-action turn timers and the enemy rewards.
int32_t btlActionCanRoundUp(GuestAddress action);
void btlActionUpdateTurnTimers(int32_t normalEnd);
void btlTargetAddEnemyRewards(GuestAddress action);

// The all-out attack prompt's callback ("ip", argument the asking action): 1 once answered.
int32_t btlActionIsRoundUpPromptDone(void* action);
