// Battle formulas: the formula context, the terms, the formula tables of the three game modes and
// their formulas, the current-script test and the data layer's script commands.
#include "Main/Battle/Data/datScript.h"

#include "Battle/btl_script.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

constexpr const char* kSource = "src/Main/Battle/Data/datScript";
// Cleared by datScriptRunFormula before each formula and set by datScriptSetCalculationResult, so
// a formula that stored nothing can be told from one that stored 0.
constexpr uint8_t kResultStored = 0x01;
constexpr int kStatStrength = 0, kStatMagic = 1, kStatEndurance = 2, kStatAgility = 3, kStatLuck = 4;

// There is one context in guest memory, shared by all formulas. A formula started inside another
// would replace its units, skill and value.
DatFormulaContext* ctx() { return qz_guest_ptr<DatFormulaContext>(kDatFormulaContext); }
DatUnit* unit_at(GuestAddress a) { return a ? qz_guest_ptr<DatUnit>(a) : nullptr; }
DatUnit* src() { return unit_at(ctx()->source); }
DatUnit* tgt() { return unit_at(ctx()->target); }

// Console arithmetic: additions, subtractions and divisions by the console rules, products plain.
float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
float sqr(float x) { return func_0052c398(x); }
float f(int32_t v) { return static_cast<float>(v); }
// The word is read as raw bits and converted by the console's float rules rather than
// reinterpreted directly.
float readf(GuestAddress a) { return qzpc_ee_float(qz_guest_read32(a)); }
float enemy_scale() { return readf(kDatEnemyScale); }

float stat(DatUnit* u, int32_t which) {
  if (!u) {
    Q_Assert(kSource, 0);
    return 0.0f;
  }
  return f(datCalcGetTotalStat(u, which));
}
float t(int32_t term, int32_t argument = 0) { return datScriptEvalTerm(term, argument); }
// Formulas work in floats but hand over an integer, so the fraction is lost only here, at the very
// end.
void store(float v) { datScriptSetCalculationResult(qzpc_ee_ftoi(v)); }

int32_t level_of(DatUnit* u) { return u ? datCalcGetLevel(u) : 0; }

// Level difference of source and target, clamped to -31..31.
int32_t level_difference() {
  // The clamp keeps d + 31 within 0..62 and d + 94 within 63..125, the two index ranges used on
  // the level rate table.
  int32_t d = level_of(src()) - level_of(tgt());
  if (d < -31) d = -31;
  if (d > 31) d = 31;
  return d;
}
// The given word holds the table's address, not its first entry, hence two reads: one for the
// pointer and one for the element.
float table_float(GuestAddress word, int32_t index) {
  return readf(qz_guest_read32(word) + 4u * static_cast<uint32_t>(index));
}
float table_i16(GuestAddress word, int32_t index) {
  return f(*qz_guest_ptr<int16_t>(qz_guest_read32(word) + 2u * static_cast<uint32_t>(index)));
}

// Affinity rate / 100 of a unit for an attribute.
float rate_of(DatUnit* u, int32_t attribute) {
  if (!u) {
    Q_Assert(kSource, 0);
    return 0.0f;
  }
  // Only the low 16 bits are the percentage; the bits above them are flags such as weak or repel
  // and must be masked off.
  return div(f(static_cast<int32_t>(datCalcGetUnitAffinity(u, attribute) & 0xFFFF)), 100.0f);
}
float ailment_rate_of(DatUnit* u) {
  // For ailment formulas the context's value is the ailment mask. Attributes -1 and 16..18 have no
  // affinity and count as 1.0, which leaves the product unchanged.
  const int32_t a = FUN_00308120(ctx()->skill, static_cast<uint32_t>(ctx()->value));
  if (a == -1 || (a >= 16 && a <= 18)) return 1.0f;
  return rate_of(u, a);
}

const DatSkillRow* skill_row() { return datCalcSkillRow(ctx()->skill); }

// Game mode of a formula variant: 0, 1 (flag 4881) or 2 (flag 4889).
enum Mode { kMode0 = 0, kMode1 = 1, kMode2 = 2 };

// The enemy factor that modes 0, 1 and 2 put where mode 0 has 0.9.
float enemy_damage_factor(Mode m) { return m == kMode1 ? 0.6f : (m == kMode2 ? 1.35f : 0.9f); }

// R = S((stat(s) / 5) x (a x 30 / n)).
float root_term(int32_t statIndex, float a, float n) {
  // With a stat of 50, a = 100 and n = 300 the two quotients are 10 and 10, so S is taken of 100.
  return sqr(div(stat(src(), statIndex), 5.0f) * div(a * 30.0f, n));
}
// Used when the source is a party unit, so the endurance is the target's: 30 gives n = 5 x 60 =
// 300.
float party_n() {
  const float e = stat(tgt(), kStatEndurance);
  return 5.0f * add(e, e);
}
// Used when the source is an enemy. A quarter of term 32 joins the doubled endurance: 30 with a
// term of 40 and a scale of 1 gives 5 x (60 + 10) = 350.
float enemy_n() {
  const float e = stat(tgt(), kStatEndurance);
  return 5.0f * (enemy_scale() * add(add(e, e), div(div(t(32), 2.0f), 2.0f)));
}

void physical_damage(Mode m) {
  const float a = t(19);
  if (datScriptIsSourcePc()) {
    // Weapon skills of a party source lose 30 from the power before the root; an enemy's power is
    // used as it is.
    const float a2 = datScript00311250() ? sub(a, 30.0f) : a;
    const float r = root_term(kStatStrength, a2, party_n());
    float v = t(23) * (t(12) * (10.0f * r));
    if (m == kMode1) v = v * 1.3f;
    store(v);
    return;
  }
  const float r = root_term(kStatStrength, a, enemy_n());
  const float k = enemy_damage_factor(m);
  // A weapon skill is scaled directly. Any other skill loses 10 before the affinity in term 12 is
  // applied, so a resistance shrinks that deduction too.
  if (datScript00311250())
    store(k * (t(23) * (t(12) * (10.0f * r))));
  else
    store(t(12) * sub(k * (t(23) * (10.0f * r)), 10.0f));
}

void magic_damage(Mode m) {
  const float a = t(19);
  if (datScriptIsSourcePc()) {
    const float r = root_term(kStatMagic, a, party_n());
    // The bonus from the magic table, term 25, is added after level rate and affinity, so for a
    // party source neither of them changes it.
    const float v = add(t(23) * (t(12) * (10.0f * r)), t(25));
    store(m == kMode1 ? 1.3f * v : v);
    return;
  }
  const float r = root_term(kStatMagic, a, enemy_n());
  // On the enemy side the bonus goes inside the bracket, so the mode factor and the affinity both
  // act on it.
  store(t(12) * sub(enemy_damage_factor(m) * add(t(23) * (10.0f * r), t(25)), 10.0f));
}

void healing(Mode m) {
  if (datScriptIsSourcePc()) {
    // In mode 1 the whole sum is raised: power 50 and a bonus of 20 give 70, or 105 in mode 1.
    const float v = add(t(19), t(26));
    store(m == kMode1 ? v * 1.5f : v);
  } else {
    // An enemy gets only part of the magic bonus but the full power: 50 and 20 give 62, or 60 in
    // mode 1.
    store(add((m == kMode1 ? 0.5f : 0.6f) * t(26), t(19)));
  }
}

void hit_rate() {
  const float as = add(stat(src(), kStatAgility), 200.0f);
  // The offset of 200 softens differences in agility: 40 against 50 gives 240 / 250 = 0.96, so a
  // base rate of 95 ends at 91.
  const float q = div(as, add(stat(tgt(), kStatAgility), 200.0f));
  // For an enemy source the ratio is multiplied by the source's agility sum again and divided by
  // one built from half of term 31, so that term also lowers its hit rate.
  if (datScriptIsSourcePc())
    store(t(17) * q);
  else
    store(t(17) * div(q * as, add(div(t(31), 2.0f), 200.0f)));
}

void critical_rate(Mode m) {
  // Luck of 30 against 50 gives 80 / 100, so a base rate of 10 becomes 8 for a party source.
  // Enemies are scaled further, by half in mode 1 and by the enemy scale otherwise.
  const float v = t(20) * div(add(stat(src(), kStatLuck), 50.0f), add(stat(tgt(), kStatLuck), 50.0f));
  if (datScriptIsSourcePc())
    store(v);
  else
    store(v * (m == kMode1 ? 0.5f : enemy_scale()));
}

void escape_chance(Mode m) {
  const float agi = m == kMode1 ? 60.0f : (m == kMode2 ? 150.0f : 100.0f);
  const float luk = m == kMode1 ? 30.0f : (m == kMode2 ? 150.0f : 100.0f);
  const float factor = m == kMode1 ? 85.0f : (m == kMode2 ? 30.0f : 75.0f);
  // FUN_0030c2a0 passes the same unit as source and target, which makes both ratios 1. The result
  // is then the mode's factor plus 5 for each counted escape: 75 + 2 x 5 = 85 in mode 0.
  const float q = div(add(stat(src(), kStatAgility), agi), add(stat(tgt(), kStatAgility), agi));
  const float v = div(q * add(stat(src(), kStatLuck), luk), add(stat(tgt(), kStatLuck), luk)) * factor;
  store(add(v, 5.0f * t(34)));
}

void recovery(float m) {
  // The divisor grows with the source's level, 2 at level 1 and 29 at level 10. At level 10 with a
  // rate of 1, luck 58 and m = 50 give 58 / 29 x 50 = 100.
  const float x = t(16) * add(3.0f * sub(t(1), 1.0f), 2.0f);
  // A rate of 0 would make the divisor 0, so this case stores 1 and never reaches the division.
  if (x <= 0.0f)
    datScriptSetCalculationResult(1);
  else
    store(div(stat(src(), kStatLuck), x) * m);
}

void all_out_damage(Mode m) {
  const float e = stat(tgt(), kStatEndurance);
  // The root is the one used for weapon skills of a party source, with 30 always taken off the
  // power, whatever the skill.
  const float r = sqr(div(stat(src(), kStatStrength), 5.0f) * div(sub(t(19), 30.0f) * 30.0f, 5.0f * add(e, e)));
  float inner = t(23) * (t(12) * (10.0f * r));
  if (m == kMode1) inner = 2.0f * inner;
  // Term 27 is the member count plus one, so the damage grows with each member. The enemy scale
  // applies in all three modes, unlike in the physical formula.
  store(t(33) * (t(27) * inner) * enemy_scale());
}

void ailment_rate(Mode m) {
  // The skill's chance is weighted by the target's ailment rate and the luck ratio: 40 x 1.5 with
  // luck 20 against 50 gives 60 x 120 / 150 = 48 for a party source.
  const float v = div((t(18) * t(16)) * add(stat(src(), kStatLuck), 100.0f), add(stat(tgt(), kStatLuck), 100.0f));
  if (datScriptIsSourcePc())
    store(v);
  else
    store(v * (m == kMode1 ? 0.5f : (m == kMode2 ? 1.5f : enemy_scale())));
}

void formula_6() { store(t(21)); }

GuestAddress table_of_mode() {
  // Mode 1 is tested first and wins if both flags are set.
  if (datGetFlag(kDatFlagMode1) == 1) return kDatFormulaTableMode1;
  if (datGetFlag(kDatFlagMode2) == 1) return kDatFormulaTableMode2;
  return kDatFormulaTableMode0;
}

BtlWork* battle() { return btlWork(); }

}  // namespace

DatFormulaContext* datScriptContext() { return ctx(); }

// Fills the shared context, calls the formula through the table of the current mode and returns
// what it stored. Formulas take no arguments: they reach units, skill and value through the
// context, which keeps them after the call.
int32_t datScriptRunFormula(int32_t formula, DatUnit* source, DatUnit* target, int32_t skill, int32_t value) {
  DatFormulaContext* c = ctx();
  c->skill = static_cast<int16_t>(skill);
  c->source = source ? qz_h2g(source) : 0;
  c->target = target ? qz_h2g(target) : 0;
  c->value = value;
  // Only the flag is cleared. The old result stays in place, which is what a formula that stores
  // nothing returns and what term 28 can read.
  c->flags &= static_cast<uint8_t>(~kResultStored);
  const GuestAddress table = table_of_mode();
  // Mend: a number outside 0..16 would call a word past the formulas (or outside the table), and a
  // word of 0 names no function; neither is called, and the previous result stands.
  if (formula < 0 || formula >= kDatFormulaCount) {
    Q_Assert(kSource, 0);
    return c->result;
  }
  // Each table is an array of 4-byte guest function addresses, so formula 7 is read 28 bytes into
  // it.
  const GuestAddress fn = qz_guest_read32(table + 4u * static_cast<uint32_t>(formula));
  if (fn) qz_fn_call_target<int32_t()>(fn, qz_fn_sig_parse("i"))();
  if (!(c->flags & kResultStored)) Q_Assert(kSource, 0);
  return c->result;
}

void datScriptSetCalculationResult(int32_t result) {
  ctx()->result = result;
  ctx()->flags |= kResultStored;
}

int32_t datScriptIsSourcePc() {
  const DatUnit* s = src();
  // With no source the answer is 0, so the formulas then take their enemy branch.
  if (!s) {
    Q_Assert(kSource, 0);
    return 0;
  }
  return (s->flags & kDatUnitEnemy) ? 0 : 1;
}

// Tells whether the context's skill is a weapon skill, which decides whether power and hit rate
// come from the attacker or from the skill's row.
int32_t datScript00311250() {
  const int32_t skill = ctx()->skill;
  if (skill < 0 || skill >= kDatSkillRows) Q_Assert(kSource, 0);
  return datCalcIsWeaponSkill(skill);
}

// Supplies one input of a formula as a float, read afresh from the context's units on each call.
// The argument matters only to terms 13 and 14, where it selects the stat.
float datScriptEvalTerm(int32_t term, int32_t argument) {
  DatUnit* s = src();
  DatUnit* g = tgt();
  // A missing unit is an assertion case; terms of it read as 0.
  auto need = [](DatUnit* u) {
    if (!u) Q_Assert(kSource, 0);
    return u != nullptr;
  };
  switch (term) {
    case 1: return need(s) ? f(datCalcGetLevel(s)) : 0.0f;
    case 2: return need(g) ? f(datCalcGetLevel(g)) : 0.0f;
    case 3: return need(s) ? f(datCalcGetHp(s)) : 0.0f;
    case 4: return need(g) ? f(datCalcGetHp(g)) : 0.0f;
    case 5: return need(s) ? f(datCalcGetMaxHp(s)) : 0.0f;
    case 6: return need(g) ? f(datCalcGetMaxHp(g)) : 0.0f;
    case 7: return need(s) ? f(datCalcGetSp(s)) : 0.0f;
    case 8: return need(g) ? f(datCalcGetSp(g)) : 0.0f;
    case 9: return need(s) ? f(datCalcGetMaxSp(s)) : 0.0f;
    case 10: return need(g) ? f(datCalcGetMaxSp(g)) : 0.0f;
    case 11:
    case 12: {
      // Both terms use the attribute the skill has for the source; they differ only in whose
      // affinity is looked up.
      const int32_t a = datCalcGetSkillAttribute(s, ctx()->skill);
      return rate_of(term == 11 ? s : g, a);
    }
    case 13: return stat(s, argument);
    case 14: return stat(g, argument);
    case 15: return ailment_rate_of(s);
    case 16: return ailment_rate_of(g);
    case 17: return datScript00311250() ? f(FUN_00309080(s, 1)) : f(skill_row()->hitRate);
    case 18: return f(skill_row()->ailmentChance);
    case 19: {
      // Weapon skills and HP mode 16 take their power from the attacker. Otherwise the context's
      // value selects it: 1 for the HP power, 2 for the SP power.
      if (datScript00311250() || skill_row()->hpMode == 16) return f(FUN_00309080(s, 0));
      if (ctx()->value == 2) return f(skill_row()->spPower);
      if (ctx()->value == 1) return f(skill_row()->hpPower);
      Q_Assert(kSource, 0);
      return 0.0f;
    }
    case 20: return f(skill_row()->criticalRate);
    case 21: return f(skill_row()->formula6);
    case 22: return 31000.0f;
    case 23: {
      const int32_t d = level_difference();
      // The table holds two runs of 63 entries: 0..62 for battle and 63..125 when no battle work
      // exists. Equal levels read entry 31 or 94.
      return table_float(kDatLevelRateTableWord, qz_guest_read32(kBtlWorkPointer) == 0 ? d + 94 : d + 31);
    }
    case 24: {
      const int32_t d = level_of(s) - level_of(g);
      // The difference is moved by one and sorted into classes 0..12. A lead of 10 levels gives v
      // = 9 and class 3 + 6 = 9, while v from -2 to 2 falls in class 6 because the division
      // truncates toward zero.
      const int32_t v = d > 0 ? d - 1 : d + 1;
      const int32_t cls = v < -20 ? 0 : (v > 20 ? 12 : v / 3 + 6);
      return table_float(kDatLevelClassTableWord, cls);
    }
    case 25: {
      const int32_t m = datCalcGetTotalStat(s, kStatMagic);
      // One entry for every ten points, with the last shared by 90 and above: magic 57 reads entry
      // 5.
      return table_i16(kDatMagicTenthsTableWord, m >= 100 ? 9 : m / 10);
    }
    case 26: {
      const int32_t m = datCalcGetTotalStat(s, kStatMagic);
      // One entry for every five points, up to entry 20 from 100 on: magic 57 reads entry 11.
      return table_i16(kDatMagicFifthsTableWord, m >= 105 ? 20 : m / 5);
    }
    // Mend: with no battle running there is no work record; the counters read as 0.
    case 27: return f((battle() ? battle()->allOutMemberCount : 0) + 1);
    // While a formula has stored nothing yet, this is the result of the formula run before it.
    case 28: return f(ctx()->result);
    case 29: return f(FUN_00309250(s, 0));
    case 30: return f(FUN_00309250(s, 1));
    case 31: return f(FUN_00309250(g, 0));
    case 32: return f(FUN_00309250(g, 1));
    // Unlike term 23 this reads the battle half of the table even when no battle is running.
    case 33: return table_float(kDatLevelRateTableWord, level_difference() + 31);
    case 34: return f(battle() ? battle()->escapeCount : 0);
    default: Q_Assert(kSource, 0); return 0.0f;
  }
}

// ---- The formulas of the three tables ----

int32_t datCalcNoOp() { return 1; }
// The functions for formula 0 store no result, so running one ends in the assertion and returns
// the previous result.
int32_t FUN_0030d750() { return 1; }
int32_t FUN_0030e9f0() { return 1; }
int32_t FUN_0030cec0() { formula_6(); return 1; }
int32_t FUN_0030e140() { formula_6(); return 1; }
int32_t FUN_0030f3a0() { formula_6(); return 1; }

// Makes three functions from one body, which sees its mode as m. The cast to void keeps bodies
// that do not use m free of an unused-variable warning.
#define DAT_FORMULA_MODES(name, body)                   \
  int32_t name() { Mode m = kMode0; (void)m; body; return 1; }          \
  int32_t name##Flag1311() { Mode m = kMode1; (void)m; body; return 1; } \
  int32_t name##Flag1319() { Mode m = kMode2; (void)m; body; return 1; }
DAT_FORMULA_MODES(datCalcFormulaPhysicalDamage, physical_damage(m))
DAT_FORMULA_MODES(datCalcFormulaMagicDamage, magic_damage(m))
DAT_FORMULA_MODES(datCalcFormulaHealing, healing(m))
DAT_FORMULA_MODES(datCalcFormulaHitRate, hit_rate())
DAT_FORMULA_MODES(datCalcFormulaCriticalRate, critical_rate(m))
DAT_FORMULA_MODES(datCalcFormulaEscapeChance, escape_chance(m))
DAT_FORMULA_MODES(datCalcFormulaCharmRecovery, recovery(50.0f))
DAT_FORMULA_MODES(datCalcFormulaDistressRecovery, recovery(50.0f))
DAT_FORMULA_MODES(datCalcFormulaDizzyRecovery, recovery(50.0f))
DAT_FORMULA_MODES(datCalcFormulaFearRecovery, recovery(40.0f))
DAT_FORMULA_MODES(datCalcFormulaRageRecovery, recovery(30.0f))
DAT_FORMULA_MODES(datCalcFormulaFreezeRecovery, datScriptSetCalculationResult(100))
DAT_FORMULA_MODES(datCalcFormulaShockRecovery, datScriptSetCalculationResult(100))
DAT_FORMULA_MODES(datCalcFormulaAllOutDamage, all_out_damage(m))
DAT_FORMULA_MODES(datCalcFormulaAilmentRate, ailment_rate(m))
#undef DAT_FORMULA_MODES

// Words 0..16 of each table.
QZ_PATCH(0x69AA90, datCalcNoOp, "i");
// A word's place in the table is its formula number: 0x69AA94 is number 1 and 0x69AAA0 number 4,
// the one the hit roll asks for. Moving an entry would change which formula its callers get.
QZ_PATCH(0x69AA94, datCalcFormulaPhysicalDamage, "i");
QZ_PATCH(0x69AA98, datCalcFormulaMagicDamage, "i");
QZ_PATCH(0x69AA9C, datCalcFormulaHealing, "i");
QZ_PATCH(0x69AAA0, datCalcFormulaHitRate, "i");
QZ_PATCH(0x69AAA4, datCalcFormulaCriticalRate, "i");
QZ_PATCH(0x69AAA8, FUN_0030cec0, "i");
QZ_PATCH(0x69AAAC, datCalcFormulaEscapeChance, "i");
QZ_PATCH(0x69AAB0, datCalcFormulaCharmRecovery, "i");
QZ_PATCH(0x69AAB4, datCalcFormulaDistressRecovery, "i");
QZ_PATCH(0x69AAB8, datCalcFormulaDizzyRecovery, "i");
QZ_PATCH(0x69AABC, datCalcFormulaFearRecovery, "i");
QZ_PATCH(0x69AAC0, datCalcFormulaRageRecovery, "i");
QZ_PATCH(0x69AAC4, datCalcFormulaFreezeRecovery, "i");
QZ_PATCH(0x69AAC8, datCalcFormulaShockRecovery, "i");
QZ_PATCH(0x69AACC, datCalcFormulaAllOutDamage, "i");
QZ_PATCH(0x69AAD0, datCalcFormulaAilmentRate, "i");
// The mode 1 table starts 0x50 after the first. Its 17 words must follow the same order, since the
// mode changes only the table's base.
QZ_PATCH(0x69AAE0, FUN_0030d750, "i");
QZ_PATCH(0x69AAE4, datCalcFormulaPhysicalDamageFlag1311, "i");
QZ_PATCH(0x69AAE8, datCalcFormulaMagicDamageFlag1311, "i");
QZ_PATCH(0x69AAEC, datCalcFormulaHealingFlag1311, "i");
QZ_PATCH(0x69AAF0, datCalcFormulaHitRateFlag1311, "i");
QZ_PATCH(0x69AAF4, datCalcFormulaCriticalRateFlag1311, "i");
QZ_PATCH(0x69AAF8, FUN_0030e140, "i");
QZ_PATCH(0x69AAFC, datCalcFormulaEscapeChanceFlag1311, "i");
QZ_PATCH(0x69AB00, datCalcFormulaCharmRecoveryFlag1311, "i");
QZ_PATCH(0x69AB04, datCalcFormulaDistressRecoveryFlag1311, "i");
QZ_PATCH(0x69AB08, datCalcFormulaDizzyRecoveryFlag1311, "i");
QZ_PATCH(0x69AB0C, datCalcFormulaFearRecoveryFlag1311, "i");
QZ_PATCH(0x69AB10, datCalcFormulaRageRecoveryFlag1311, "i");
QZ_PATCH(0x69AB14, datCalcFormulaFreezeRecoveryFlag1311, "i");
QZ_PATCH(0x69AB18, datCalcFormulaShockRecoveryFlag1311, "i");
QZ_PATCH(0x69AB1C, datCalcFormulaAllOutDamageFlag1311, "i");
QZ_PATCH(0x69AB20, datCalcFormulaAilmentRateFlag1311, "i");
// The mode 2 table, another 0x50 further on, again in the same order.
QZ_PATCH(0x69AB30, FUN_0030e9f0, "i");
QZ_PATCH(0x69AB34, datCalcFormulaPhysicalDamageFlag1319, "i");
QZ_PATCH(0x69AB38, datCalcFormulaMagicDamageFlag1319, "i");
QZ_PATCH(0x69AB3C, datCalcFormulaHealingFlag1319, "i");
QZ_PATCH(0x69AB40, datCalcFormulaHitRateFlag1319, "i");
QZ_PATCH(0x69AB44, datCalcFormulaCriticalRateFlag1319, "i");
QZ_PATCH(0x69AB48, FUN_0030f3a0, "i");
QZ_PATCH(0x69AB4C, datCalcFormulaEscapeChanceFlag1319, "i");
QZ_PATCH(0x69AB50, datCalcFormulaCharmRecoveryFlag1319, "i");
QZ_PATCH(0x69AB54, datCalcFormulaDistressRecoveryFlag1319, "i");
QZ_PATCH(0x69AB58, datCalcFormulaDizzyRecoveryFlag1319, "i");
QZ_PATCH(0x69AB5C, datCalcFormulaFearRecoveryFlag1319, "i");
QZ_PATCH(0x69AB60, datCalcFormulaRageRecoveryFlag1319, "i");
QZ_PATCH(0x69AB64, datCalcFormulaFreezeRecoveryFlag1319, "i");
QZ_PATCH(0x69AB68, datCalcFormulaShockRecoveryFlag1319, "i");
QZ_PATCH(0x69AB6C, datCalcFormulaAllOutDamageFlag1319, "i");
QZ_PATCH(0x69AB70, datCalcFormulaAilmentRateFlag1319, "i");

// ---- The current script and the script commands ----

int32_t datScriptIsCurrent(ScrProcessRecord* record) {
  // The stored word is a guest address, so the record is converted before comparing. The null test
  // keeps a missing record from matching a word of 0.
  return (record && qz_h2g(record) == qz_guest_read32(kDatCurrentScriptWord)) ? 1 : 0;
}

int32_t datScriptReturnTrueCommand() {
  scrSetIntReturnVal(1);
  return 1;
}
// Unlike its neighbours it sets no script return value; the 1 goes only to its caller.
int32_t FUN_00311180() { return 1; }
int32_t FUN_0030fdc0() {
  scrSetFloatReturnVal(0.0f);
  return 1;
}
// Restores characters 1..10 to full HP and SP and clears their status bits, whether or not they
// are in the party.
int32_t datScriptRestorePartyCommand() {
  datCalcInitializeCharacters();
  return 1;
}
QZ_PATCH(0x7B9430, datScriptReturnTrueCommand, "i");
QZ_PATCH(0x7B9438, FUN_00311180, "i");
QZ_PATCH(0x7B9440, FUN_0030fdc0, "i");
QZ_PATCH(0x7B9748, datScriptRestorePartyCommand, "i");
