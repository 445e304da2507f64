// Bad-status turns: the turn-start roll, the action's per-ailment turn counters, the recovery
// roll, poison damage and the message ids of the forced command and of the recovery.
#include "Battle/btl_bad_status.h"

#include <bit>

#include "Battle/btl_action.h"
#include "Battle/btl_unit.h"
#include "Battle/dat_calc.h"
#include "Main/Battle/Data/datScript.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "Main/dat_record.h"

namespace {

BtlBadStatusCalls default_calls() { return {datCalcRand, datScriptRunFormula}; }
BtlBadStatusCalls& calls() {
  static BtlBadStatusCalls c = default_calls();
  return c;
}

constexpr int kCounterBits = 24;
constexpr uint32_t kDown = kDatStatusDown;  // bit 20
constexpr uint32_t kTakesTurn = 0x10037F;   // bits 0-6, 8, 9 and the down bit
constexpr uint32_t kFear = 0x8;
constexpr uint32_t kPoison = 0x80;
constexpr int kRage = 4;
constexpr int32_t kSkillHalvesLimit = 610, kSkillLimitOne = 611;

// Recovery of ailment bits 0-6: the formula (its extra argument is the bit's mask) and the turn
// limit after which the bit recovers for certain.
constexpr struct {
  int32_t formula;
  int32_t limit;
} kRecovery[7] = {{8, 4}, {9, 3}, {10, 3}, {11, 3}, {12, 4}, {13, 2}, {14, 2}};

// Forced-command messages (party ids; the other sides take id + 1).
constexpr int32_t kCharmAttack = 6, kCharmOther = 8, kFearEscape = 14, kFearWait = 16, kRageMessage = 18,
                  kFreezeWait = 10, kShockWait = 12, kBit9Wait = 20;
// Recovery messages of bits 0..9 (-1: none).
constexpr int32_t kCureMessages[10] = {40, 42, 44, 46, 48, 50, 52, -1, 54, 56};

// Command kinds of the wait commands.
bool is_wait(int16_t kind) { return kind == 7 || kind == 8 || kind == 11; }

BtlUnit* unit_of(const BtlAction* a) { return a ? btl_unit_at(a->unit) : nullptr; }
DatUnit* dat_of(const BtlAction* a) {
  const BtlUnit* u = unit_of(a);
  return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr;
}

// The one ailment bit (0..19) of a field with exactly one bit set, else -1.
int single_bit(uint32_t field) { return std::popcount(field) == 1 ? std::countr_zero(field) : -1; }

// The id for the unit's side: party ids even, the other sides the odd id after it.
int32_t for_side(const BtlUnit* u, int32_t id) { return id < 0 ? -1 : (u->side != kBtlSideParty ? id + 1 : id); }

}  // namespace

BtlBadStatusCalls btlBadStatusDefaultCalls() { return default_calls(); }
void btlBadStatusUseCalls(const BtlBadStatusCalls* c) { calls() = c ? *c : default_calls(); }

int32_t FUN_002dc070(GuestAddress action) {
  DatUnit* d = dat_of(btl_action_at(action));
  // Mend: an action without a unit or data unit has no ailment to take its turn; nothing is read
  // through a null record.
  if (!d) return 0;
  const uint32_t word = datCalcGetBadStatus(d);
  if (word & kDown) return 1;
  if (!(word & kTakesTurn)) return 0;
  const int32_t percent = datCalcGetBadStatusNoDown(d) == kFear ? 50 : 100;
  return calls().rand(100) < percent ? 1 : 0;
}

int32_t btlActionIsPoisoned(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  DatUnit* d = dat_of(a);
  // Mend: no unit, no poison (nothing is read through a null record).
  if (!d || (a->flagsA & kBtlActAOutOfTurn)) return 0;
  return datCalcChkBadStatus(d, kPoison) ? 1 : 0;
}

uint32_t btlSupportBumpBadStatusTurns(GuestAddress action) {
  BtlAction* a = btl_action_at(action);
  DatUnit* d = dat_of(a);
  // Mend: an action without a data unit holds no bits; its counters stay.
  if (!d) return 0;
  const uint32_t word = datCalcGetBadStatus(d);
  for (int i = 0; i < kCounterBits; ++i)
    if ((word >> i) & 1u && a->ailmentTurns[i] != 255) ++a->ailmentTurns[i];
  return word;
}

void btlSupportClearBadStatusTurns(GuestAddress action, uint32_t mask) {
  if (mask == 0) return;
  BtlAction* a = btl_action_at(action);
  DatUnit* d = dat_of(a);
  // Mend: without a data unit there is no word to compare with; the counters stay.
  if (!d) return;
  const uint32_t word = datCalcGetBadStatus(d);
  for (int i = 0; i < kCounterBits; ++i)
    if ((mask >> i) & 1u && !((word >> i) & 1u)) a->ailmentTurns[i] = 0;
}

uint32_t btlActionRollBadStatusCures(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  DatUnit* d = dat_of(a);
  // Mend: no data unit, nothing to cure.
  if (!d) return 0;
  const uint32_t word = datCalcGetBadStatus(d);
  uint32_t cured = 0;
  for (int i = 0; i < kCounterBits; ++i) {
    const uint32_t bit = 1u << i;
    if (!(word & bit)) continue;
    int32_t chance = 0, limit = 0;
    if (i < 7) {
      if (i == kRage && (a->extraTurns || a->bonusTurns)) {
        // Rage during an extra or bonus turn is never cured.
      } else {
        chance = calls().run_formula(kRecovery[i].formula, d, d, 0, static_cast<int32_t>(bit));
        limit = kRecovery[i].limit;
        if (datCalcHasSkill(d, kSkillLimitOne))
          limit = 1;
        else if (datCalcHasSkill(d, kSkillHalvesLimit))
          limit /= 2;
      }
    } else if (i == 8) {
      limit = datGetScenarioMode() != 0 ? 5 : 4;
    } else if (i == 9) {
      limit = 3;
    }
    const int32_t c = a->ailmentTurns[i];
    const bool needsTwo = i != 5 && i != 6;  // freeze and shock may recover from counter 0
    if (needsTwo && c < 2) continue;
    if (limit != 0 && c >= limit) {
      cured |= bit;
      continue;
    }
    if (calls().rand(100) < chance) cured |= bit;
  }
  return cured;
}

int32_t btlActionGetPoisonDamage(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  const BtlUnit* u = unit_of(a);
  DatUnit* d = dat_of(a);
  // Mend: no data unit, no poison.
  if (!d || datCalcGetBadStatusNoDown(d) != kPoison) return 0;
  const int32_t max = static_cast<uint16_t>(datCalcGetMaxHp(d));
  int32_t change;
  if (!(d->flags & kDatUnitEnemy)) {
    change = -(max / 5);
  } else {
    const uint16_t flags = datUnitEnemyRow(static_cast<uint16_t>(d->charId))->flags;
    if (flags & 0x0400)
      change = -50;
    else if (flags & 0x0800)
      change = -100;
    else if (flags & 0x1000)
      change = -150;
    else if (flags & 0x2000)
      change = -200;
    else
      change = -(max * 100 / 333);
  }
  if (datCalcIsDead(u->datUnit, change)) change = 1 - datCalcGetHp(d);
  return static_cast<int16_t>(change);
}

int32_t btlActionGetBadStatusCommandMessageId(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  const BtlUnit* u = unit_of(a);
  DatUnit* d = dat_of(a);
  // Mend: the flag alone is not trusted; a unit without a data unit gives no message either.
  if (!a || !(a->flagsB & kBtlActBHasUnit) || !d) return -1;
  const int16_t kind = a->command.kind;
  int32_t id = -1;
  switch (single_bit(datCalcGetBadStatusNoDown(d))) {
    case 0:
      id = kind == kBtlCommandAttack ? kCharmAttack : kCharmOther;
      break;
    case 3:
      if (kind == kBtlCommandEscape || kind == kBtlCommandEnemyEscape)
        id = kFearEscape;
      else if (is_wait(kind))
        id = kFearWait;
      break;
    case kRage:
      if (a->extraTurns == 0 && a->bonusTurns == 0) id = kRageMessage;
      break;
    case 5:
      if (kind == 11) id = kFreezeWait;
      break;
    case 6:
      if (kind == 11) id = kShockWait;
      break;
    case 9:
      if (is_wait(kind)) id = kBit9Wait;
      break;
    default:
      break;
  }
  return for_side(u, id);
}

int32_t btlActionGetBadStatusCureMessageId(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  const BtlUnit* u = unit_of(a);
  DatUnit* d = dat_of(a);
  // Mend: as the command message, a unit without a data unit gives none.
  if (!a || !(a->flagsB & kBtlActBHasUnit) || !d) return -1;
  const int bit = single_bit(datCalcGetBadStatusNoDown(d));
  return for_side(u, bit >= 0 && bit < 10 ? kCureMessages[bit] : -1);
}
