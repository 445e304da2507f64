// Bad-status turns: the turn-start roll that lets an ailment take the turn, the per-ailment turn
// counters of the action, the recovery roll with its formulas and turn limits, poison damage at
// the end of the turn, and the message ids of the forced command and of the recovery. Every
// function takes the acting BtlAction's guest address and examines its unit's data unit.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct DatUnit;

// 1 when the ailment takes this turn (the action goes through BAD), else 0.
int32_t FUN_002dc070(GuestAddress action);
// 1 when the unit is poisoned and the turn is not an out-of-turn one.
int32_t btlActionIsPoisoned(GuestAddress action);
// Adds one turn (up to 255) to the counter of every bit 0..23 held; returns the bad-status word.
uint32_t btlSupportBumpBadStatusTurns(GuestAddress action);
// Resets the counters of the bits of the mask that the unit no longer holds.
void btlSupportClearBadStatusTurns(GuestAddress action, uint32_t mask);
// The ailment bits cured this turn.
uint32_t btlActionRollBadStatusCures(GuestAddress action);
// The HP change of poison: 0 or negative, never lethal.
int32_t btlActionGetPoisonDamage(GuestAddress action);
// Message ids of the battle message file, or -1.
int32_t btlActionGetBadStatusCommandMessageId(GuestAddress action);
int32_t btlActionGetBadStatusCureMessageId(GuestAddress action);

// The rolls and formulas the rules draw, in one table so that tests can stand in for them.
// Defaults: datCalcRand and datScriptRunFormula.
struct BtlBadStatusCalls {
  int32_t (*rand)(int32_t n);
  int32_t (*run_formula)(int32_t formula, DatUnit* source, DatUnit* target, int32_t skill, int32_t value);
};
BtlBadStatusCalls btlBadStatusDefaultCalls();
// Null restores the defaults.
void btlBadStatusUseCalls(const BtlBadStatusCalls* calls);
