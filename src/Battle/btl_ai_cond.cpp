// AI condition table: the 71 tests, the side scans they run and the normal-hit check.
#include "Battle/btl_ai_cond.h"

#include "Battle/btl_action.h"
#include "Battle/btl_action_command.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"

namespace {

// Answers yes-or-no questions about a battle action, its unit or the units of either side, each
// taking an action address and one parameter whose meaning depends on the question. The questions
// about one unit read its data directly. Most questions about a side reuse such a one-unit
// question as a predicate, which a shared walk over the battle's action list applies to unit after
// unit until one matches. Calls that depend on affinity, buffs or analysis go through one
// replaceable call table shared by the whole file. Lookup by index and a parallel list of address
// bindings expose the same functions in the same order.
constexpr const char* kSource = "src/Battle/btl_ai_cond";
// Both bits must be set, so the tests compare the masked value with kInBattle instead of testing
// for non-zero.
constexpr uint16_t kInBattle = kBtlActBHasUnit | kBtlActBInBattle;  // mask 9
constexpr uint32_t kDead = kDatStatusDead, kDown = kDatStatusDown;
constexpr uint32_t kBlocksSkill = 0x80274, kBlocksEscape = 0x80271;
// These flags sit in bits 24 to 27 of an affinity word, so a plain number such as 100 in the low
// bits sets none of them.
constexpr uint32_t kAffNull = 1u << 24, kAffRepel = 1u << 25, kAffAbsorb = 1u << 26, kAffWeak = 1u << 27;
// Masks over the result of datCalcGetElementBit. Bits in kElemPhysical are stopped by buff 17,
// other bits by buff 18, kElemSeven by neither, and kElemUnguarded skips the guard question
// altogether.
constexpr uint32_t kElemPhysical = 0xE, kElemSeven = 0x100, kElemUnguarded = 0xE0001;
constexpr int32_t kBuffPhysicalGuard = 17, kBuffMagicGuard = 18;
constexpr uint8_t kSideParty = 0, kSideEnemy = 1;
constexpr uint16_t kDataFlagDownGuard = 0x10, kDataFlagSlipGuard = 0x20, kDataFlagPhysicalGuard = 0x200;

// Read afresh at each use, so a table installed by btlAiCondUseCalls takes effect with the next
// condition asked.
BtlAiCondCalls sCalls = btlAiCondDefaultCalls();

BtlAction* act(GuestAddress a) { return btl_action_at(a); }
BtlUnit* unit_of(GuestAddress a) {
  const BtlAction* r = act(a);
  return r && r->unit ? qz_guest_ptr<BtlUnit>(r->unit) : nullptr;
}
// A non-null result proves that the action and its unit exist too. Several conditions test only
// this pointer and then use the unit or action without another check.
DatUnit* data_of(GuestAddress a) {
  const BtlUnit* u = unit_of(a);
  return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr;
}
// Side masks hold one bit per side: the party (0) gives 1 and the enemy (1) gives 2.
uint32_t own_mask(const BtlUnit* u) { return 1u << u->side; }
uint32_t opposing_mask(const BtlUnit* u) { return u->side == kSideParty ? 1u << 1 : 1u << 0; }
// Without battle work the list is empty, so the walks end at once and give their no-match result.
GuestAddress list_head() {
  const BtlWork* w = btlWork();
  return w ? w->actionList : 0;
}
// Reads through the unit pointer, so callers check that the unit and its data exist first.
bool dead(const BtlUnit* u) { return datCalcIsDead(u->datUnit, 0) != 0; }
// Only the low byte of the level counts, so comparisons work on 0 to 255.
uint32_t level8(DatUnit* d) { return static_cast<uint32_t>(datCalcGetLevel(d)) & 0xFF; }
// All three must hold: the unit is an enemy, this attribute is not known for it, and its character
// id bit is not set. Party units therefore never count as unknown.
bool unanalysed_enemy(GuestAddress a, const BtlUnit* u, const DatUnit* d, int32_t attribute) {
  return u->side == kSideEnemy && !sCalls.element_known(a, attribute) && !datIsCharIdBitSet(d->charId);
}
// The skill ids 1..463 the unit holds.
template <typename F>
bool any_own_skill(DatUnit* d, F&& f) {
  // Walks the eight skill slots and stops at the first accepted skill; empty or out-of-range slots
  // are skipped without calling f.
  const uint16_t* skills = datCalcGetUnitSkills(d);
  if (!skills) return false;
  for (int k = 0; k < 8; ++k)
    if (skills[k] >= 1 && skills[k] <= 463 && f(static_cast<int32_t>(skills[k]))) return true;
  return false;
}

// The side scan; `exclude` is an action the scan passes over (0: none).
int32_t scan(int32_t p, uint32_t sideMask, uint32_t badMask, uint32_t gate, BtlAiCondFn pred,
             GuestAddress exclude) {
  // Filters run from cheap to specific, and pred sees only units that pass them all. The first
  // match ends the walk with 1; an exhausted list gives 0.
  gate &= 0xFFFF;
  for (GuestAddress cur = list_head(); cur; cur = act(cur)->next) {
    const BtlAction* a = act(cur);
    if ((a->flagsB & kInBattle) != kInBattle || cur == exclude) continue;
    const BtlUnit* u = unit_of(cur);
    DatUnit* d = data_of(cur);
    // The shift binds tighter than the final &, so this picks the mask bit of the unit's side:
    // mask 2 shifted by side 1 leaves 1, by side 0 leaves 0.
    if (!d || !((sideMask & 0xFFFF) >> u->side & 1)) continue;  // mend: no data unit, nothing to test
    if (gate) {
      // The down gate keeps only units that are down, so a caller using it must not also put kDown
      // in badMask, or no unit could pass.
      if ((gate & kBtlAiGateDown) && !datCalcChkBadStatus(d, kDown)) continue;
      // This gate reads p as an attribute. With element bits 0x4 a unit whose buff 17 is above 0
      // is passed over; with 0x100 neither buff matters.
      if (gate & kBtlAiGateGuard) {
        const uint32_t e = datCalcGetElementBit(p);
        if (!(e & kElemUnguarded)) {
          if ((e & kElemPhysical) && sCalls.buff_level(d, kBuffPhysicalGuard) > 0) continue;
          if (!(e & kElemPhysical) && e != kElemSeven && sCalls.buff_level(d, kBuffMagicGuard) > 0) continue;
        }
      }
      // An unknown enemy is settled here without asking pred, so its real affinity does not
      // influence the answer. Skipping wins if both gate bits are set; otherwise the scan answers
      // 1 at once, ahead of the badMask tests. The guard gate has already run, so a guarded
      // unknown enemy is passed over.
      if ((gate & (kBtlAiGateSkipUnknown | kBtlAiGateUnknownCounts)) && unanalysed_enemy(cur, u, d, p)) {
        if (gate & kBtlAiGateSkipUnknown) continue;
        return 1;
      }
    }
    // Death is checked in two ways, by datCalcIsDead here and by the status bits below. A caller
    // that leaves kDead out of badMask lets dead units reach pred.
    if ((badMask & kDead) && dead(u)) continue;
    if (datCalcChkBadStatus(d, badMask)) continue;
    if (pred(cur, p)) return 1;
  }
  return 0;
}

// Own side is relative to the asking unit, and that unit is included: a unit alone on its side can
// satisfy its own FR condition.
int32_t fr(GuestAddress a, int32_t p, uint32_t bad, uint32_t gate, BtlAiCondFn pred) {
  const BtlUnit* u = unit_of(a);
  return u ? btlAICommandAnySideUnitMatches(a, p, own_mask(u), bad, gate, pred) : 0;
}
// Same scan over the side facing the asking unit, so one condition serves party and enemy actors
// alike.
int32_t en(GuestAddress a, int32_t p, uint32_t bad, uint32_t gate, BtlAiCondFn pred) {
  const BtlUnit* u = unit_of(a);
  return u ? btlAICommandAnySideUnitMatches(a, p, opposing_mask(u), bad, gate, pred) : 0;
}
// Passes the asking action as the one to exclude, unlike fr, so a unit cannot match itself.
int32_t other_own(GuestAddress a, int32_t p, BtlAiCondFn pred) {
  const BtlUnit* u = unit_of(a);
  return u ? scan(p, own_mask(u), kDead, 0, pred, a) : 0;
}
bool affinity_has(GuestAddress a, int32_t p, uint32_t bit) {
  DatUnit* d = data_of(a);
  return d && (sCalls.affinity(d, p) & bit);
}
// Sum of HP x 100 <= p x sum of max HP over the living units of the side mask.
int32_t all_hp(GuestAddress action, int32_t p, bool own) {
  // The sums are compared as a whole, not unit by unit. HP 30 of 100 and 50 of 100 with p = 40
  // gives 8000 <= 8000, which holds although the second unit is above 40 percent.
  const BtlUnit* me = unit_of(action);
  if (!me) return 0;
  const uint32_t mask = own ? own_mask(me) : opposing_mask(me);
  uint32_t hp = 0, max = 0;
  for (GuestAddress cur = list_head(); cur; cur = act(cur)->next) {
    const BtlUnit* u = unit_of(cur);
    DatUnit* d = data_of(cur);
    if ((act(cur)->flagsB & kInBattle) != kInBattle || !d || !(mask >> u->side & 1) || dead(u) ||
        datCalcChkBadStatus(d, kDead))
      continue;
    hp += static_cast<uint32_t>(datCalcGetHp(d));
    max += static_cast<uint32_t>(datCalcGetMaxHp(d));
  }
  // With no living unit on the side both sums are 0, and 0 <= 0 answers 1.
  return hp * 100u <= static_cast<uint32_t>(p) * max ? 1 : 0;
}
// The unit must be free of the blocking statuses, hold the skill, and get usability code 0, which
// is the only code accepted.
bool skill_ready(DatUnit* d, int32_t skill) {
  return !datCalcChkBadStatus(d, kBlocksSkill) && datCalcHasSkill(d, skill) && datCalcGetSkillUsability(d, skill) == 0;
}

}  // namespace

BtlAiCondCalls btlAiCondDefaultCalls() {
  BtlAiCondCalls c{};
  c.affinity = datCalcGetUnitAffinity;
  c.buff_level = datCalcGetBuffLevel;
  c.buff_state = FUN_00301ca0;
  c.element_known = btlAnalyzeIsElementKnown;
  c.collect_units = btlTargetSelectionCollectUnits;
  return c;
}
// The table is copied, so the caller's struct may go away afterwards. Null puts the default calls
// back, and a given table must fill every entry the conditions use.
void btlAiCondUseCalls(const BtlAiCondCalls* calls) { sCalls = calls ? *calls : btlAiCondDefaultCalls(); }

// ---- Helpers ----

int32_t btlAICommandAnySideUnitMatches(GuestAddress action, int32_t parameter, uint32_t sideMask, uint32_t badMask,
                                       uint32_t gate, BtlAiCondFn predicate) {
  (void)action;  // the asking action is scanned like any other
  return scan(parameter, sideMask, badMask, gate, predicate, 0);
}

// Returns the first match in list order, or 0 when nobody fits; later units with the same id are
// not reported.
GuestAddress btlActionFindByCharIdAndStatus(int32_t id, uint32_t sideMask, uint32_t badMask) {
  for (GuestAddress cur = list_head(); cur; cur = act(cur)->next) {
    const BtlUnit* u = unit_of(cur);
    DatUnit* d = data_of(cur);
    if ((act(cur)->flagsB & kInBattle) != kInBattle || !d || !(sideMask >> u->side & 1)) continue;
    if ((badMask & kDead) && dead(u)) continue;
    if (datCalcChkBadStatus(d, badMask)) continue;
    // Both ids are cut to 16 bits, so a sign-extended id still matches its stored form.
    if (static_cast<uint16_t>(d->charId) == static_cast<uint16_t>(id)) return cur;
  }
  return 0;
}

// Filters the candidates that the target selection gathers for this action and mode. The result is
// the number kept, and out may be null when only the count is wanted; otherwise it needs room for
// twelve addresses.
int32_t func_002c0f40(GuestAddress action, int32_t parameter, uint32_t badMask, int32_t mode, int32_t reject,
                      BtlAiCondFn predicate, GuestAddress* out) {
  BtlTargetSelection sel{};
  sCalls.collect_units(action, &sel, mode, 0, 0);
  int32_t kept = 0;
  // Mend: a count above the twelve candidate slots reads no further than the slots.
  for (uint32_t i = 0; i < sel.count && i < 12; ++i) {
    const GuestAddress c = sel.candidates[i];
    const BtlAction* a = act(c);
    DatUnit* d = data_of(c);
    if (!a || !d || (a->flagsB & kInBattle) != kInBattle || datCalcChkBadStatus(d, badMask)) continue;
    // The comparison is exact: reject = 0 keeps the units the predicate accepts, while reject = 1
    // keeps those for which it returns anything but 1. Predicates passed with 1 must therefore
    // return exactly 1 for yes.
    if (predicate(c, parameter) == reject) continue;
    if (out && kept < 12) out[kept] = c;
    ++kept;
  }
  return kept;
}

// Attribute -1 and attributes 16 to 18 never reach the affinity call. Neither 0 nor 100 has a bit
// from 24 up, so btlAICommandNomalCheck sees no null, repel or absorb for them.
uint32_t FUN_0030b4b0(DatUnit* unit, int32_t attribute) {
  if (attribute == -1) return 0;
  if (attribute >= 16 && attribute <= 18) return 100;
  return sCalls.affinity(unit, attribute);
}

// Asks whether an attribute would get through to this unit. Only gate = 1 brings in the guard
// buffs; flags, passive skills and affinity are tested for any gate value.
int32_t btlAICommandNomalCheck(GuestAddress action, int32_t attribute, int32_t gate) {
  const BtlUnit* u = unit_of(action);
  DatUnit* d = data_of(action);
  if (!d) return 0;  // mend: no unit, nothing to hit
  // Must stay ahead of the tests below: for an unknown enemy the answer is 1 even if a guard or an
  // affinity would stop the hit, so the result does not reveal what has not been learned.
  if (unanalysed_enemy(action, u, d, attribute)) return 1;
  const uint32_t e = datCalcGetElementBit(attribute);
  bool physical = (e & kElemPhysical) != 0;
  if (gate == 1 && !(e & kElemUnguarded)) {
    if (physical) {
      if (sCalls.buff_level(d, kBuffPhysicalGuard) > 0) return 0;
    } else if (e != kElemSeven) {
      if (sCalls.buff_level(d, kBuffMagicGuard) > 0) return 0;
    }
  }
  if (physical) {
    // The data flag counts for enemies only, while any one of the three skills below stops
    // physical attributes on either side.
    if (u->side == kSideEnemy && (d->flags & kDataFlagPhysicalGuard)) return 0;
    if (datCalcHasSkill(d, 544) || datCalcHasSkill(d, 545) || datCalcHasSkill(d, 546)) return 0;
  }
  // Weakness does not matter here: an affinity word with bit 25 set gives 0, and one with only bit
  // 27 gives 1.
  return (FUN_0030b4b0(d, attribute) & (kAffNull | kAffRepel | kAffAbsorb)) ? 0 : 1;
}

// Has the two-argument shape of a condition, so it can serve as a predicate where guard buffs
// should be ignored.
int32_t btlAICommandNomalCheckNoGate(GuestAddress action, int32_t attribute) {
  return btlAICommandNomalCheck(action, attribute, 0);
}

// Counterpart of btlCond_MYHP with the comparison turned round. Both hold when HP is exactly p
// percent.
int32_t func_002c1360(GuestAddress action, int32_t p) {
  DatUnit* d = data_of(action);
  if (!d) return 0;
  return static_cast<uint32_t>(datCalcGetHp(d)) * 100u >= static_cast<uint32_t>(p) * static_cast<uint32_t>(datCalcGetMaxHp(d));
}

// ---- The conditions ----

int32_t btlCond_MYHP(GuestAddress a, int32_t p) {
  DatUnit* d = data_of(a);
  if (!d) return 0;
  // Cross-multiplying avoids the rounding of a division: HP 45 of 180 with p = 25 gives 4500 <=
  // 4500 and holds, while HP 46 gives 4600 and does not.
  return static_cast<uint32_t>(datCalcGetHp(d)) * 100u <= static_cast<uint32_t>(p) * static_cast<uint32_t>(datCalcGetMaxHp(d));
}
int32_t btlCond_MYMP(GuestAddress a, int32_t p) {
  DatUnit* d = data_of(a);
  if (!d) return 0;
  return static_cast<uint32_t>(datCalcGetSp(d)) * 100u <= static_cast<uint32_t>(p) * static_cast<uint32_t>(datCalcGetMaxSp(d));
}
int32_t btlCond_FRHP(GuestAddress a, int32_t p) { return fr(a, p, kDead, 0, btlCond_MYHP); }
int32_t btlCond_ENHP(GuestAddress a, int32_t p) { return en(a, p, kDead, 0, btlCond_MYHP); }
int32_t btlCond_ENHP_O(GuestAddress a, int32_t p) { return en(a, p, kDead, 0, func_002c1360); }
int32_t btlCond_MYLV_O(GuestAddress a, int32_t p) {
  DatUnit* d = data_of(a);
  return d && static_cast<int32_t>(level8(d)) >= p;
}
// Tests the side's average level, so one strong unit alone need not satisfy it.
int32_t btlCond_FRLV_O(GuestAddress a, int32_t p) {
  const BtlUnit* u = unit_of(a);
  return u && btlTargetGetAverageLevel(static_cast<uint16_t>(own_mask(u)), kDead) >= p;
}
int32_t btlCond_ENLV_O(GuestAddress a, int32_t p) {
  const BtlUnit* u = unit_of(a);
  return u && btlTargetGetAverageLevel(static_cast<uint16_t>(opposing_mask(u)), kDead) >= p;
}
// An upper limit: it holds when p or fewer units without the dead status are left, and so also
// when none are.
int32_t btlCond_FRCNT(GuestAddress a, int32_t p) {
  const BtlUnit* u = unit_of(a);
  return u && btlTargetCountUnitsWithoutBadStatus(static_cast<int32_t>(own_mask(u)), kDead) <= p;
}
int32_t btlCond_ENCNT(GuestAddress a, int32_t p) {
  const BtlUnit* u = unit_of(a);
  return u && btlTargetCountUnitsWithoutBadStatus(static_cast<int32_t>(opposing_mask(u)), kDead) <= p;
}
// Here p is a mask of statuses, not a percentage or an id.
int32_t btlCond_MYBAD(GuestAddress a, int32_t p) {
  DatUnit* d = data_of(a);
  return d && datCalcChkBadStatus(d, static_cast<uint32_t>(p));
}
// Dead units are normally filtered out, but when p itself asks for the dead status that bit is
// taken out of the filter; otherwise the scan would drop the very units being looked for.
int32_t btlCond_FRBAD(GuestAddress a, int32_t p) { return fr(a, p, ~static_cast<uint32_t>(p) & kDead, 0, btlCond_MYBAD); }
int32_t btlCond_ENBAD(GuestAddress a, int32_t p) { return en(a, p, ~static_cast<uint32_t>(p) & kDead, 0, btlCond_MYBAD); }
// Looks for a counterexample: the first living opponent without the status gives 0. With no living
// opponent nothing contradicts it and the answer is 1.
int32_t btlCond_ENBAD_ALL(GuestAddress a, int32_t p) {
  const BtlUnit* me = unit_of(a);
  if (!me) return 0;
  const uint32_t mask = opposing_mask(me);
  for (GuestAddress cur = list_head(); cur; cur = act(cur)->next) {
    const BtlUnit* u = unit_of(cur);
    DatUnit* d = data_of(cur);
    if ((act(cur)->flagsB & kInBattle) != kInBattle || !d || !(mask >> u->side & 1) || dead(u) ||
        datCalcChkBadStatus(d, kDead))
      continue;
    if (!datCalcChkBadStatus(d, static_cast<uint32_t>(p))) return 0;
  }
  return 1;
}
// Uses other_own, so the asker's own id does not count; the same holds for btlCond_FRHOJO.
int32_t btlCond_FRID(GuestAddress a, int32_t p) { return other_own(a, p, btlCond_MYID); }
int32_t btlCond_ENID(GuestAddress a, int32_t p) { return en(a, p, kDead, 0, btlCond_MYID); }
int32_t btlCond_FRHOJO(GuestAddress a, int32_t p) { return other_own(a, p, btlCond_MYHOJO); }
int32_t btlCond_ENHOJO(GuestAddress a, int32_t p) { return en(a, p, kDead, 0, btlCond_MYHOJO); }
int32_t btlCond_ESCAPE(GuestAddress a, int32_t) {
  DatUnit* d = data_of(a);
  if (!d || datCalcChkBadStatus(d, kBlocksEscape) || (act(a)->flagsA & kBtlActAEscapeDeclined)) return 0;
  // Mend: without an encounter table (its word 0) there is no row to read; the enemies may not flee.
  if (qz_guest_read32(kDatEncountTableWord) == 0) return 0;
  // The final word lies with bit 0 of the current encounter's row; the unit's own state has only
  // been able to forbid escape up to here.
  return (datUnitEncountRow(btlGetEncountId())->flags & 1u) ? 1 : 0;
}
// Constantly false, but it keeps its place in the table so that later indices do not shift.
int32_t btlCond_SUMMON(GuestAddress, int32_t) { return 0; }
int32_t btlCond_SENSEI(GuestAddress a, int32_t) {
  const BtlUnit* u = unit_of(a);
  const BtlWork* w = btlWork();
  // Only an action with no counted turns qualifies, and then openingSide must name the unit's
  // side: 1 for the party, 2 for the enemy.
  if (!u || !w || static_cast<int32_t>(act(a)->turnCount) > 0) return 0;
  if (u->side == kSideParty) return w->openingSide == 1;
  if (u->side == kSideEnemy) return w->openingSide == 2;
  return 0;
}
// For this and the next three, p is an attribute and one affinity bit decides. They use the real
// affinity, even for an enemy not yet analysed.
int32_t btlCond_MYHANSYA(GuestAddress a, int32_t p) { return affinity_has(a, p, kAffRepel); }
int32_t btlCond_MYKYUSYU(GuestAddress a, int32_t p) { return affinity_has(a, p, kAffAbsorb); }
int32_t btlCond_MYMUKOU(GuestAddress a, int32_t p) { return affinity_has(a, p, kAffNull); }
int32_t btlCond_MYWEAK(GuestAddress a, int32_t p) { return affinity_has(a, p, kAffWeak); }
int32_t btlCond_FRHANSYA(GuestAddress a, int32_t p) { return fr(a, p, kDead, 0, btlCond_MYHANSYA); }
int32_t btlCond_ENHANSYA(GuestAddress a, int32_t p) { return en(a, p, kDead, 0, btlCond_MYHANSYA); }
int32_t btlCond_FRKYUSYU(GuestAddress a, int32_t p) { return fr(a, p, kDead, 0, btlCond_MYKYUSYU); }
int32_t btlCond_ENKYUSYU(GuestAddress a, int32_t p) { return en(a, p, kDead, 0, btlCond_MYKYUSYU); }
int32_t btlCond_FRMUKOU(GuestAddress a, int32_t p) { return fr(a, p, kDead, 0, btlCond_MYMUKOU); }
int32_t btlCond_ENMUKOU(GuestAddress a, int32_t p) { return en(a, p, kDead, 0, btlCond_MYMUKOU); }
int32_t btlCond_FRWEAK(GuestAddress a, int32_t p) { return fr(a, p, kDead, 0, btlCond_MYWEAK); }
int32_t btlCond_ENWEAK(GuestAddress a, int32_t p) { return en(a, p, kDead, 0, btlCond_MYWEAK); }
// Judges the skill saved in the action's command, with the attribute it has for this particular
// unit.
int32_t btlCond_MYUSEATTR(GuestAddress a, int32_t p) {
  DatUnit* d = data_of(a);
  return d && datCalcGetSkillAttribute(d, act(a)->command.savedSkill) == p;
}
int32_t btlCond_FRUSEATTR(GuestAddress a, int32_t p) { return fr(a, p, kDead, 0, btlCond_MYUSEATTR); }
int32_t btlCond_ENUSEATTR(GuestAddress a, int32_t p) { return en(a, p, kDead, 0, btlCond_MYUSEATTR); }
int32_t btlCond_MYUSESKIL(GuestAddress a, int32_t p) {
  const BtlAction* r = act(a);
  if (!r) return 0;
  // The kind is narrowed to 16 bits before comparing. A command of any other kind gives 0 even if
  // savedSkill happens to equal p.
  const auto kind = static_cast<int16_t>(r->command.savedKind);
  return (kind == kBtlCommandAttack || kind == kBtlCommandSkill) && r->command.savedSkill == p;
}
int32_t btlCond_FRUSESKIL(GuestAddress a, int32_t p) { return fr(a, p, kDead, 0, btlCond_MYUSESKIL); }
int32_t btlCond_ENUSESKIL(GuestAddress a, int32_t p) { return en(a, p, kDead, 0, btlCond_MYUSESKIL); }
int32_t btlCond_MYGROUP(GuestAddress a, int32_t) {
  const BtlAction* r = act(a);
  // Mend: skills past the skill table's rows have no range byte to read; they are not group skills.
  if (!r || r->command.savedSkill >= kDatSkillRows) return 0;
  const uint8_t range = datCalcSkillRow(r->command.savedSkill)->target[0];
  // Only the range byte of the saved skill is examined; the command kind is not.
  return range == 1 || range == 2;
}
int32_t btlCond_FRGROUP(GuestAddress a, int32_t p) { return fr(a, p, kDead, 0, btlCond_MYGROUP); }
int32_t btlCond_ENGROUP(GuestAddress a, int32_t p) { return en(a, p, kDead, 0, btlCond_MYGROUP); }
// Holds up to and including turn p, while btlCond_TURN_O holds from turn p on, so both are true
// when the count equals p. The comparison is unsigned.
int32_t btlCond_TURN(GuestAddress a, int32_t p) {
  const BtlAction* r = act(a);
  return r && static_cast<uint32_t>(p) >= r->turnCount;
}
int32_t btlCond_TURN_O(GuestAddress a, int32_t p) {
  const BtlAction* r = act(a);
  return r && r->turnCount >= static_cast<uint32_t>(p);
}
// Asks only whether such a skill is held; unlike btlCond_MYATTRSKIL it does not require that the
// skill can be used now.
int32_t btlCond_MYHREC(GuestAddress a, int32_t) {
  DatUnit* d = data_of(a);
  return d && any_own_skill(d, [](int32_t s) { return datCalcIsSpecialItem(s) != 0; });
}
int32_t btlCond_MORE(GuestAddress a, int32_t) {
  const BtlAction* r = act(a);
  return r && r->extraTurns != 0;
}
// The _ST forms add kDown to the rejected statuses, so only units that are neither dead nor down
// are put to the affinity test.
int32_t btlCond_FRHANSYA_ST(GuestAddress a, int32_t p) { return fr(a, p, kDead | kDown, 0, btlCond_MYHANSYA); }
int32_t btlCond_ENHANSYA_ST(GuestAddress a, int32_t p) { return en(a, p, kDead | kDown, 0, btlCond_MYHANSYA); }
int32_t btlCond_FRKYUSYU_ST(GuestAddress a, int32_t p) { return fr(a, p, kDead | kDown, 0, btlCond_MYKYUSYU); }
int32_t btlCond_ENKYUSYU_ST(GuestAddress a, int32_t p) { return en(a, p, kDead | kDown, 0, btlCond_MYKYUSYU); }
int32_t btlCond_FRMUKOU_ST(GuestAddress a, int32_t p) { return fr(a, p, kDead | kDown, 0, btlCond_MYMUKOU); }
int32_t btlCond_ENMUKOU_ST(GuestAddress a, int32_t p) { return en(a, p, kDead | kDown, 0, btlCond_MYMUKOU); }
int32_t btlCond_FRWEAK_ST(GuestAddress a, int32_t p) { return fr(a, p, kDead | kDown, 0, btlCond_MYWEAK); }
int32_t btlCond_ENWEAK_ST(GuestAddress a, int32_t p) { return en(a, p, kDead | kDown, 0, btlCond_MYWEAK); }
int32_t btlCond_MYID(GuestAddress a, int32_t p) {
  DatUnit* d = data_of(a);
  // The stored id is widened without sign, so p must be 0 to 65535 to match at all.
  return d && static_cast<uint16_t>(d->charId) == p;
}
int32_t btlCond_FRALLHP(GuestAddress a, int32_t p) { return all_hp(a, p, true); }
int32_t btlCond_ENALLHP(GuestAddress a, int32_t p) { return all_hp(a, p, false); }
int32_t btlCond_MYABLESKIL(GuestAddress a, int32_t p) {
  // The unsigned cast makes a negative id large, so a single comparison catches both ends of the
  // range.
  if (static_cast<uint32_t>(p) >= static_cast<uint32_t>(kDatSkillIds)) Q_Assert(kSource, 1128);
  DatUnit* d = data_of(a);
  return d && skill_ready(d, p);
}
// The _PAI forms ignore enemies whose affinity is not yet known and those behind a matching guard
// buff, so a weakness counts only when it is known and can be reached.
int32_t btlCond_ENWEAK_PAI(GuestAddress a, int32_t p) {
  return en(a, p, kDead, kBtlAiGateGuard | kBtlAiGateSkipUnknown, btlCond_MYWEAK);
}
int32_t btlCond_ENWEAK_ST_PAI(GuestAddress a, int32_t p) {
  return en(a, p, kDead | kDown, kBtlAiGateGuard | kBtlAiGateSkipUnknown, btlCond_MYWEAK);
}
// Down units are required here, so unlike the _ST form the reject mask holds kDead alone.
int32_t btlCond_ENWEAK_DW_PAI(GuestAddress a, int32_t p) {
  return en(a, p, kDead, kBtlAiGateDown | kBtlAiGateGuard | kBtlAiGateSkipUnknown, btlCond_MYWEAK);
}
int32_t btlCond_MYATTRSKIL(GuestAddress a, int32_t p) {
  DatUnit* d = data_of(a);
  if (!d) return 0;
  // Skill 0 needs no readiness test; a held skill must match the attribute and also be usable at
  // this moment.
  if (datCalcGetSkillAttribute(d, 0) == p) return 1;
  return any_own_skill(d, [d, p](int32_t s) { return datCalcGetSkillAttribute(d, s) == p && skill_ready(d, s); });
}
int32_t btlCond_MYNOMAL(GuestAddress a, int32_t p) { return btlAICommandNomalCheck(a, p, 1); }
// Unknown enemies count as hittable here. The scan checks guards before it checks for unknowns, so
// a guarded unknown enemy is passed over, whereas btlCond_MYNOMAL asked directly about that enemy
// gives 1.
int32_t btlCond_ENNOMAL(GuestAddress a, int32_t p) {
  return en(a, p, kDead, kBtlAiGateGuard | kBtlAiGateUnknownCounts, btlCond_MYNOMAL);
}
int32_t btlCond_ENNOMAL_ST(GuestAddress a, int32_t p) {
  return en(a, p, kDead | kDown, kBtlAiGateGuard | kBtlAiGateUnknownCounts, btlCond_MYNOMAL);
}
int32_t btlCond_ENNOMAL_DW(GuestAddress a, int32_t p) {
  return en(a, p, kDead, kBtlAiGateDown | kBtlAiGateGuard | kBtlAiGateUnknownCounts, btlCond_MYNOMAL);
}
int32_t btlCond_ANALYZE(GuestAddress a, int32_t) {
  const BtlUnit* u = unit_of(a);
  DatUnit* d = data_of(a);
  return d && u->side == kSideEnemy && datIsCharIdBitSet(d->charId) != 0;
}
// True when the flag is absent: it tells whether the unit lacks this protection, not whether it is
// down now. btlCond_SLIP works the same way with its own flag.
int32_t btlCond_DOWN(GuestAddress a, int32_t) {
  DatUnit* d = data_of(a);
  return d && !(d->flags & kDataFlagDownGuard);
}
int32_t btlCond_SLIP(GuestAddress a, int32_t) {
  DatUnit* d = data_of(a);
  return d && !(d->flags & kDataFlagSlipGuard);
}
// True when some opponent is at least p levels above the asker: at level 10 with p = 5, an
// opponent at level 15 matches and one at 14 does not. No status filter is applied.
int32_t btlCond_ENOVERLV(GuestAddress a, int32_t p) {
  const BtlUnit* me = unit_of(a);
  DatUnit* md = data_of(a);
  if (!md) return 0;
  const uint32_t mask = opposing_mask(me), mine = level8(md);
  for (GuestAddress cur = list_head(); cur; cur = act(cur)->next) {
    const BtlUnit* u = unit_of(cur);
    DatUnit* d = data_of(cur);
    if ((act(cur)->flagsB & kInBattle) != kInBattle || !d || !(mask >> u->side & 1)) continue;
    const uint32_t lv = level8(d);
    // Testing lv >= mine first keeps the unsigned difference from wrapping and rejects lower-level
    // opponents whatever p is.
    if (lv >= mine && static_cast<int32_t>(lv - mine) >= p) return 1;
  }
  return 0;
}
int32_t btlCond_MYHOJO(GuestAddress a, int32_t p) {
  DatUnit* d = data_of(a);
  return d && sCalls.buff_state(d, static_cast<uint32_t>(p)) != 0;
}

BtlAiCondFn btlAiCondByIndex(int32_t index) {
  // Position is the condition's index, from btlCond_MYHP at 1 to btlCond_MYHOJO at 71. Inserting
  // or reordering entries changes what every stored index means, and the bindings below must
  // follow the same order.
  static constexpr BtlAiCondFn kTable[kBtlAiCondCount] = {
      nullptr,          btlCond_MYHP,        btlCond_MYMP,         btlCond_FRHP,         btlCond_ENHP,
      btlCond_ENHP_O,   btlCond_MYLV_O,      btlCond_FRLV_O,       btlCond_ENLV_O,       btlCond_FRCNT,
      btlCond_ENCNT,    btlCond_MYBAD,       btlCond_FRBAD,        btlCond_ENBAD,        btlCond_ENBAD_ALL,
      btlCond_FRID,     btlCond_ENID,        btlCond_FRHOJO,       btlCond_ENHOJO,       btlCond_ESCAPE,
      btlCond_SUMMON,   btlCond_SENSEI,      btlCond_MYHANSYA,     btlCond_MYKYUSYU,     btlCond_MYMUKOU,
      btlCond_MYWEAK,   btlCond_FRHANSYA,    btlCond_ENHANSYA,     btlCond_FRKYUSYU,     btlCond_ENKYUSYU,
      btlCond_FRMUKOU,  btlCond_ENMUKOU,     btlCond_FRWEAK,       btlCond_ENWEAK,       btlCond_MYUSEATTR,
      btlCond_FRUSEATTR, btlCond_ENUSEATTR,  btlCond_MYUSESKIL,    btlCond_FRUSESKIL,    btlCond_ENUSESKIL,
      btlCond_MYGROUP,  btlCond_FRGROUP,     btlCond_ENGROUP,      btlCond_TURN,         btlCond_TURN_O,
      btlCond_MYHREC,   btlCond_MORE,        btlCond_FRHANSYA_ST,  btlCond_ENHANSYA_ST,  btlCond_FRKYUSYU_ST,
      btlCond_ENKYUSYU_ST, btlCond_FRMUKOU_ST, btlCond_ENMUKOU_ST, btlCond_FRWEAK_ST,    btlCond_ENWEAK_ST,
      btlCond_MYID,     btlCond_FRALLHP,     btlCond_ENALLHP,      btlCond_MYABLESKIL,   btlCond_ENWEAK_PAI,
      btlCond_ENWEAK_ST_PAI, btlCond_ENWEAK_DW_PAI, btlCond_MYATTRSKIL, btlCond_MYNOMAL, btlCond_ENNOMAL,
      btlCond_ENNOMAL_ST, btlCond_ENNOMAL_DW, btlCond_ANALYZE,     btlCond_DOWN,         btlCond_SLIP,
      btlCond_ENOVERLV, btlCond_MYHOJO};
  // Zero, negative and too large indices give null, so callers must check the result before
  // calling it.
  return index > 0 && index < kBtlAiCondCount ? kTable[index] : nullptr;
}

// The native conditions bound to the table's function words.
QZ_PATCH(0x6971BC, btlCond_MYHP, "iii");
// Each binding lies 12 bytes after the previous one, at 0x6971BC + 12 x (index - 1); index 2 gives
// 0x6971C8.
QZ_PATCH(0x6971C8, btlCond_MYMP, "iii");
QZ_PATCH(0x6971D4, btlCond_FRHP, "iii");
QZ_PATCH(0x6971E0, btlCond_ENHP, "iii");
QZ_PATCH(0x6971EC, btlCond_ENHP_O, "iii");
QZ_PATCH(0x6971F8, btlCond_MYLV_O, "iii");
QZ_PATCH(0x697204, btlCond_FRLV_O, "iii");
QZ_PATCH(0x697210, btlCond_ENLV_O, "iii");
QZ_PATCH(0x69721C, btlCond_FRCNT, "iii");
QZ_PATCH(0x697228, btlCond_ENCNT, "iii");
QZ_PATCH(0x697234, btlCond_MYBAD, "iii");
QZ_PATCH(0x697240, btlCond_FRBAD, "iii");
QZ_PATCH(0x69724C, btlCond_ENBAD, "iii");
QZ_PATCH(0x697258, btlCond_ENBAD_ALL, "iii");
QZ_PATCH(0x697264, btlCond_FRID, "iii");
QZ_PATCH(0x697270, btlCond_ENID, "iii");
QZ_PATCH(0x69727C, btlCond_FRHOJO, "iii");
QZ_PATCH(0x697288, btlCond_ENHOJO, "iii");
QZ_PATCH(0x697294, btlCond_ESCAPE, "iii");
QZ_PATCH(0x6972A0, btlCond_SUMMON, "iii");
QZ_PATCH(0x6972AC, btlCond_SENSEI, "iii");
QZ_PATCH(0x6972B8, btlCond_MYHANSYA, "iii");
QZ_PATCH(0x6972C4, btlCond_MYKYUSYU, "iii");
QZ_PATCH(0x6972D0, btlCond_MYMUKOU, "iii");
QZ_PATCH(0x6972DC, btlCond_MYWEAK, "iii");
QZ_PATCH(0x6972E8, btlCond_FRHANSYA, "iii");
QZ_PATCH(0x6972F4, btlCond_ENHANSYA, "iii");
QZ_PATCH(0x697300, btlCond_FRKYUSYU, "iii");
QZ_PATCH(0x69730C, btlCond_ENKYUSYU, "iii");
QZ_PATCH(0x697318, btlCond_FRMUKOU, "iii");
QZ_PATCH(0x697324, btlCond_ENMUKOU, "iii");
QZ_PATCH(0x697330, btlCond_FRWEAK, "iii");
QZ_PATCH(0x69733C, btlCond_ENWEAK, "iii");
QZ_PATCH(0x697348, btlCond_MYUSEATTR, "iii");
QZ_PATCH(0x697354, btlCond_FRUSEATTR, "iii");
QZ_PATCH(0x697360, btlCond_ENUSEATTR, "iii");
QZ_PATCH(0x69736C, btlCond_MYUSESKIL, "iii");
QZ_PATCH(0x697378, btlCond_FRUSESKIL, "iii");
QZ_PATCH(0x697384, btlCond_ENUSESKIL, "iii");
// Index 40 checks the spacing midway: 39 x 12 is 0x1D4, which added to 0x6971BC gives 0x697390.
QZ_PATCH(0x697390, btlCond_MYGROUP, "iii");
QZ_PATCH(0x69739C, btlCond_FRGROUP, "iii");
QZ_PATCH(0x6973A8, btlCond_ENGROUP, "iii");
QZ_PATCH(0x6973B4, btlCond_TURN, "iii");
QZ_PATCH(0x6973C0, btlCond_TURN_O, "iii");
QZ_PATCH(0x6973CC, btlCond_MYHREC, "iii");
QZ_PATCH(0x6973D8, btlCond_MORE, "iii");
QZ_PATCH(0x6973E4, btlCond_FRHANSYA_ST, "iii");
QZ_PATCH(0x6973F0, btlCond_ENHANSYA_ST, "iii");
QZ_PATCH(0x6973FC, btlCond_FRKYUSYU_ST, "iii");
QZ_PATCH(0x697408, btlCond_ENKYUSYU_ST, "iii");
QZ_PATCH(0x697414, btlCond_FRMUKOU_ST, "iii");
QZ_PATCH(0x697420, btlCond_ENMUKOU_ST, "iii");
QZ_PATCH(0x69742C, btlCond_FRWEAK_ST, "iii");
QZ_PATCH(0x697438, btlCond_ENWEAK_ST, "iii");
QZ_PATCH(0x697444, btlCond_MYID, "iii");
QZ_PATCH(0x697450, btlCond_FRALLHP, "iii");
QZ_PATCH(0x69745C, btlCond_ENALLHP, "iii");
QZ_PATCH(0x697468, btlCond_MYABLESKIL, "iii");
QZ_PATCH(0x697474, btlCond_ENWEAK_PAI, "iii");
QZ_PATCH(0x697480, btlCond_ENWEAK_ST_PAI, "iii");
QZ_PATCH(0x69748C, btlCond_ENWEAK_DW_PAI, "iii");
QZ_PATCH(0x697498, btlCond_MYATTRSKIL, "iii");
QZ_PATCH(0x6974A4, btlCond_MYNOMAL, "iii");
QZ_PATCH(0x6974B0, btlCond_ENNOMAL, "iii");
QZ_PATCH(0x6974BC, btlCond_ENNOMAL_ST, "iii");
QZ_PATCH(0x6974C8, btlCond_ENNOMAL_DW, "iii");
QZ_PATCH(0x6974D4, btlCond_ANALYZE, "iii");
QZ_PATCH(0x6974E0, btlCond_DOWN, "iii");
QZ_PATCH(0x6974EC, btlCond_SLIP, "iii");
QZ_PATCH(0x6974F8, btlCond_ENOVERLV, "iii");
// The last binding, index 71, lies 70 x 12 = 0x348 bytes past the first. A new condition needs
// both a table entry and a binding.
QZ_PATCH(0x697504, btlCond_MYHOJO, "iii");
