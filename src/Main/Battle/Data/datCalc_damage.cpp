// Attributes, affinity and damage: packed affinities, a unit's affinity word for an attribute
// (the enemy and Semblan tables, guarding equipment, skill-granted resistances, attribute breaks)
// and the damage and healing computation with its modifiers, clamp and spread.
#include <cstring>

#include "Battle/dat_calc.h"
#include "Calendar/calendar.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datScript.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "platform/runtime/ee_float.h"

namespace {

// Answers two separate questions about a skill striking a unit. The affinity path starts from a
// table or Semblan value and layers guarding equipment, skill-granted kinds and break buffs over
// it, giving a word with kind bits above and a percentage in the low 16 bits. The damage path
// turns a skill row's mode and power into a raw amount, scales it, spreads it at random and
// returns it signed, negative for a loss. It does not look up affinity itself; the caller passes
// in the outcome and hit kind. Computing damage also writes to the source unit, which may get
// queued buff clears and a message number.
constexpr const char* kSource = "src/Main/Battle/Data/datCalc";

constexpr uint32_t kRateMask = 0xFFFF;
constexpr uint32_t kKindBits = 0x1F000000;  // bits 24..28, replaced by the skill-granted steps

constexpr uint32_t kStatusCharm = 0x1, kStatusDistress = 0x2, kStatusRage = 0x10, kStatusBit8 = 0x100,
                   kStatusBit9 = 0x200;
constexpr uint16_t kEnemyWeakDamage = 0x0020;  // enemy row flag: its damage x0.75
constexpr uint8_t kSkillWeapon = 0x02;
constexpr int32_t kDamageCap = 31000;

bool is_enemy(const DatUnit* u) { return u->flags & kDatUnitEnemy; }
int32_t id_of(const DatUnit* u) { return static_cast<uint16_t>(u->charId); }
bool mode2() { return datGetFlag(kDatFlagMode2) != 0; }
// Enemies are ruled out before the lookup, which takes a party member's id.
bool has_effect(const DatUnit* u, int32_t effect) {
  return !is_enemy(u) && datCalcPcHasEquipmentEffect(id_of(u), effect);
}
bool has_effect_count(DatUnit* u, int32_t effect) { return datCalcCountEquipmentWithEffect(u, effect) != 0; }
// Enemies get -1, which matches none of the condition numbers compared below.
int32_t condition_of(DatUnit* u) { return is_enemy(u) ? -1 : datCalcGetUnitPhysicalCondition(u); }
// Swaps the kind and percentage together and keeps the remaining bits, so a word does not end up
// with a new kind and the old rate.
uint32_t replace_kind(uint32_t w, uint32_t kind, uint32_t rate) { return (w & ~(kKindBits | kRateMask)) | kind | rate; }

// Marks a buff for datCalcApplyBuffClearQueue instead of clearing it now, so its rate still counts
// until the queue is applied.
void queue_buff(DatUnit* u, int bit) {
  uint8_t* p = reinterpret_cast<uint8_t*>(u) + kDatUnitBuffQueue;
  uint32_t q;
  std::memcpy(&q, p, 4);
  q |= 1u << bit;
  std::memcpy(p, &q, 4);
}
void set_message(DatUnit* u, uint16_t id) {
  std::memcpy(reinterpret_cast<uint8_t*>(u) + kDatUnitReasonMessage, &id, 2);
}

// The attribute's own guarding equipment effects (three strengths), attributes 0..6.
constexpr int32_t kOwnGuard[7][3] = {{76, 77, 78}, {73, 74, 75}, {79, 80, 81}, {85, 86, 87},
                                     {88, 89, 90}, {94, 95, 96}, {91, 92, 93}};

// Skill-granted kinds by attribute: resist, null, repel, absorb skills (0: none); attributes 10..15
// also take a resist effect and a second null skill.
struct Granted {
  int16_t resist, null, repel, absorb, resistEffect, nullAlso;
};
constexpr Granted kGranted[16] = {
    {464, 465, 466, 467, 0, 0},   {468, 469, 470, 471, 0, 0}, {472, 473, 474, 475, 0, 0},
    {476, 477, 478, 479, 0, 0},   {480, 481, 482, 483, 0, 0}, {484, 485, 486, 487, 0, 0},
    {488, 489, 490, 491, 0, 0},   {0, 0, 0, 0, 0, 0},         {492, 493, 494, 0, 0, 0},
    {495, 496, 497, 0, 0, 0},     {612, 498, 0, 0, 183, 506}, {619, 505, 0, 0, 188, 0},
    {613, 499, 0, 0, 184, 506},   {614, 500, 0, 0, 185, 506}, {615, 501, 0, 0, 186, 506},
    {616, 502, 0, 0, 187, 506}};

bool skill(DatUnit* u, int32_t s) { return s != 0 && datCalcHasSkill(u, s); }

uint32_t granted_bits(DatUnit* u, int32_t a) {
  if (a == 7 || a < 0 || a > 15) return 0;
  const Granted& g = kGranted[a];
  uint32_t s = 0;
  if (skill(u, g.resist) || (g.resistEffect && has_effect_count(u, g.resistEffect))) s |= kDatAffResist;
  // Skill 507 grants null for every attribute that gets this far, 0..15 except 7.
  if (skill(u, g.null) || skill(u, g.nullAlso) || datCalcHasSkill(u, 507)) s |= kDatAffNull;
  if (skill(u, g.repel)) s |= kDatAffRepel;
  if (skill(u, g.absorb)) s |= kDatAffAbsorb;
  return s;
}

// Any one of the three strengths is enough here, either the attribute's own or the shared set
// (82..84 for attributes 0..2, 97..99 for 3..6). The strengths differ only in the damage
// modifiers.
bool guarded(DatUnit* u, int32_t a) {
  if (is_enemy(u) || a < 0 || a > 6) return false;
  const int32_t c = id_of(u);
  const int32_t shared = a <= 2 ? 82 : 97;
  for (int k = 0; k < 3; ++k)
    if (datCalcPcHasEquipmentEffect(c, shared + k) || datCalcPcHasEquipmentEffect(c, kOwnGuard[a][k])) return true;
  return false;
}

// The break buff of an element: buffs 13, 14, 16, 15 for attributes 3, 4, 5, 6.
bool broken(DatUnit* u, int32_t a) {
  constexpr int kBreak[4] = {13, 14, 16, 15};
  return a >= 3 && a <= 6 && datCalcGetBuffLevel(u, kBreak[a - 3]) > 0;
}

uint16_t moon_rate(GuestAddress word) {
  return *qz_guest_ptr<uint16_t>(qz_guest_read32(word) + 2u * static_cast<uint32_t>(clndGetCurrentMoonPhase()));
}

int32_t formula(int32_t n, int32_t skillId, DatUnit* s, DatUnit* t, int32_t part) {
  return datScriptRunFormula(n, s, t, skillId, part);
}

// The amount of a formula mode (1, 12, 14) by the skill's kind.
int32_t damage_formula(const DatSkillRow* r, int32_t skillId, DatUnit* s, DatUnit* t, int32_t part) {
  if (r->kind == 1) return formula(1, skillId, s, t, part);
  if (r->kind == 2) return formula(2, skillId, s, t, part);
  return 0;
}

int32_t at_least(int32_t v, int32_t low) { return v < low ? low : v; }

// The spread: (95 + v) x x / 100 for v drawn from 0..10, unsigned.
uint32_t spread(uint32_t x) {
  const auto v = static_cast<uint32_t>(datCalcRand(11));
  const uint32_t p = (95u + v) * x;
  return p < 100u ? 1u : p / 100u;
}

int32_t clamp_amount(int32_t x, uint16_t minimum) {
  if (x > kDamageCap) return kDamageCap;
  return x < minimum ? minimum : x;
}

int32_t heal_modifiers(int32_t h, const DatSkillRow* r, DatUnit* s, DatUnit* t) {
  // Condition 5 of a party target halves the healing and skill 570 of the source doubles it, so
  // with both an amount of 120 stays 120 before the spread.
  const float f = (!is_enemy(t) && condition_of(t) == 5) ? 0.5f : 1.0f;
  const float m = datCalcHasSkill(s, 570) ? 2.0f : 1.0f;
  h = clamp_amount(qzpc_ee_ftoi(static_cast<float>(h) * f * m), r->minimum);
  return static_cast<int32_t>(spread(static_cast<uint32_t>(h)));
}

// Gathers four factors and applies them together at the end: e for the source's buffs, the hit and
// the skill, df for the target's buff 3, c for boosting skills, and sf for statuses and physical
// conditions. Factors that apply together multiply rather than add.
int32_t damage_modifiers(int32_t d, int32_t skillId, const DatSkillRow* r, DatUnit* s, DatUnit* t, int32_t kind) {
  float e = 1.0f, df = 1.0f, c = 1.0f, sf = 1.0f;
  const bool g2 = mode2();
  const bool partySource = !is_enemy(s), partyTarget = !is_enemy(t);
  // 1. Buff rates.
  if (r->kind == 1 || r->kind == 2) {
    e = FUN_00301880(s, r->kind == 1 ? 0 : 1);
    // The one-shot power flag is queued for clearing after its rate has been read, and it is
    // queued whether or not it was set, since clearing an unset flag changes nothing.
    queue_buff(s, r->kind == 1 ? 19 : 20);
    df = FUN_00301880(t, 3);
  }
  // 2. Element boosts.
  const int32_t a = datCalcGetSkillAttribute(s, skillId);
  if (a >= 3 && a <= 6) {
    // Each element has two boosting skills and one equipment effect. Attribute 4 gives k = 1, so
    // skills 530 and 531 and effect 174; the first skill or the effect gives 1.25, and the second
    // skill brings it to 1.875.
    const int32_t k = a - 3;
    if (datCalcHasSkill(s, 528 + 2 * k) || has_effect(s, 173 + k)) c = 1.25f;
    if (datCalcHasSkill(s, 529 + 2 * k)) c = c * 1.5f;
  }
  // 3. Rage with its boosting skill.
  if ((s->badStatus & kStatusRage) && datCalcHasSkill(s, 543)) {
    set_message(s, 4639);
    c = qzpc_ee_add(c, c);
  }
  // 4. Weapon mastery, or the general physical and magic boosts.
  if ((r->flags & kSkillWeapon) && partySource) {
    constexpr int16_t kMastery[8] = {584, 585, 573, 586, 582, 0, 583, 0};
    const int16_t m = kMastery[datCalcGetHeldWeaponType(s) & 7];
    if (m && datCalcHasSkill(s, m)) c = c * 1.25f;
  } else if ((r->kind == 1 && datCalcHasSkill(s, 575)) || (r->kind == 2 && datCalcHasSkill(s, 574))) {
    c = c * 1.25f;
  }
  // 5.
  if (datCalcHasSkill(t, 564)) c = c * 0.5f;
  // 6. Status bit 8 of the source, bonus hits and critical hits.
  sf = (s->badStatus & kStatusBit8) ? 1.5f : 1.0f;
  if (kind == 8) e = e * 1.5f;
  if (kind == 2) e = e * ((!partySource && g2) ? 2.2f : 1.8f);
  // 7. Rage of the source; the target's statuses.
  if (s->badStatus & kStatusRage) sf = sf * 1.5f;
  // The target's statuses stack: rage with down gives 3.0 x 1.2 = 3.6 outside mode 2.
  const uint32_t ts = t->badStatus;
  if (ts & kStatusRage) sf = sf * 3.0f;
  if (ts & kStatusDistress) sf = sf * (g2 ? 1.5f : 1.2f);
  if (ts & kStatusBit9) sf = sf * 3.0f;
  if (ts & kDatStatusDown) sf = sf * (g2 ? 1.4f : 1.2f);
  if (ts & kStatusBit8) sf = sf * 0.5f;
  // 8.
  if (!partySource && (datUnitEnemyRow(id_of(s))->flags & kEnemyWeakDamage)) e = e * 0.75f;
  // 9. Physical conditions.
  if (partySource) {
    const int32_t pc = condition_of(s);
    if (pc == 3) sf = sf * (g2 ? 0.7f : 0.8f);
    else if (pc == 5) sf = sf * (g2 ? 0.5f : 0.8f);
  }
  if (partyTarget) {
    const int32_t pc = condition_of(t);
    if (pc == 3) sf = sf * (g2 ? 1.8f : 1.5f);
    else if (pc == 5) sf = sf * (g2 ? 2.0f : 1.5f);
  }
  // 10. The skill's condition byte.
  switch (r->condition) {
    // The tables hold percentages for the current moon phase, so an entry of 150 gives 1.5.
    case 2: e = e * qzpc_ee_div(static_cast<float>(moon_rate(kDatMoonRateTableAWord)), 100.0f); break;
    case 3: e = e * qzpc_ee_div(static_cast<float>(moon_rate(kDatMoonRateTableBWord)), 100.0f); break;
    case 4:
      if (partySource) {
        const int32_t pc = condition_of(s);
        if (pc == 2) e = e * 2.0f;
        else if (pc == 1) e = e * 1.5f;
      }
      break;
    case 5:
      if (partySource) {
        const int32_t pc = condition_of(s);
        if (pc == 5) e = e * 2.2f;
        else if (pc == 4) e = e * 1.875f;
        else if (pc == 3) e = e * 1.5f;
      }
      break;
    case 7:
      if (ts & kStatusCharm) e = e * 2.0f;
      break;
    case 8:
      if (ts & kDatStatusDown) e = e * 2.0f;
      break;
    default: break;
  }
  // 11. Slayer equipment.
  if ((r->flags & kSkillWeapon) && partySource && !partyTarget) {
    // Categories 2..14 each map to three effects: category 2 uses 36, 144 and 145. They stack, and
    // all three together give 1.25 x 1.5 x 1.75, about 3.28.
    const int32_t k = datUnitEnemyRow(id_of(t))->category;
    if (k >= 2 && k <= 14) {
      if (has_effect(s, 34 + k)) e = e * 1.25f;
      if (has_effect(s, 140 + 2 * k)) e = e * 1.5f;
      if (has_effect(s, 141 + 2 * k)) e = e * 1.75f;
    }
  }
  // 12. Guarding equipment of a party target.
  if (partyTarget && a >= 0 && a <= 6) {
    // Here every strength worn counts: all three of one set give 0.9 x 0.8 x 0.7 = 0.504, and the
    // attribute's own set multiplies with the shared one.
    constexpr float kGuard[3] = {0.9f, 0.8f, 0.7f};
    const int32_t shared = a <= 2 ? 82 : 97;
    for (int k = 0; k < 3; ++k)
      if (has_effect(t, shared + k)) e = e * kGuard[k];
    for (int k = 0; k < 3; ++k)
      if (has_effect(t, kOwnGuard[a][k])) e = e * kGuard[k];
  }
  // 13. A reflected repel-all hit.
  if (kind == 16) return 500;
  // 14..16.
  d = qzpc_ee_ftoi(c * (sf * (df * (e * static_cast<float>(d)))));
  d = clamp_amount(d, r->minimum);
  return at_least(static_cast<int32_t>(spread(static_cast<uint32_t>(d))), 1);
}

}  // namespace

// Moves the high byte of the packed value to bits 24..31 and turns the low byte into a percentage
// in steps of 5, so 0x1E gives 150. A low byte of 0 means the usual rate of the kind: 0x0800 gives
// 125, or 150 in mode 2 if flag is not 0.
uint32_t datCalcUnpackAffinity(int32_t flag, int32_t packed) {
  const auto p = static_cast<uint32_t>(packed);
  const uint32_t w = ((p << 16) & 0xFF000000u) | (p & 0xFF) * 5;
  if (p & 0xFF) return w;
  if (p & 0x800) return w + ((mode2() && flag != 0) ? 150 : 125);
  if (p & 0x2700) return w + 100;
  if (p & 0x1000) return w + 50;
  return w;
}

uint32_t datCalcGetUnitAffinity(DatUnit* unit, int32_t a) {
  if (a == -1) return 0;
  // Attributes 16..18 are a flat 100 with no kind bits, whoever the unit is; this comes before the
  // unit check, so the unit may be null here.
  if (a >= 16 && a <= 18) return 100;
  // Mend: attributes outside -1..18 have no table entry; they read as no affinity rather than past
  // the row. A missing unit has none either.
  if (a < -1 || a > 18 || !unit) {
    Q_Assert(kSource, 0);
    return 0;
  }
  uint32_t b;
  if (is_enemy(unit)) {
    const auto row = static_cast<uint16_t>(unit->secondId);
    if (row >= kDatEnemyIds) Q_Assert(kSource, 0);
    // A row is 16 halfwords, 32 bytes: row 3, attribute 5 lies at 96 + 10 = 106.
    const uint16_t packed =
        *qz_guest_ptr<uint16_t>(qz_guest_read32(kDatEnemyAffinityTableWord) + 32u * row + 2u * static_cast<uint32_t>(a));
    b = datCalcUnpackAffinity(1, packed);
  } else {
    b = datSemblanGetAffinityByPcId(id_of(unit), a);
  }
  const bool g = guarded(unit, a);
  const uint32_t s = granted_bits(unit, a);
  const bool k = broken(unit, a);
  uint32_t h = b;
  // Guarding equipment only lifts a weakness to the normal 100; the finer reductions belong to the
  // damage modifiers.
  if (g && (h & kDatAffWeak)) h = (h & ~(kDatAffWeak | kRateMask)) | 100;
  if (s) {
    // The kinds are ranked so that a weaker grant does not displace a stronger one: resist yields
    // to null, repel and absorb, null yields to repel and absorb, and repel yields only to absorb.
    // A unit with base null and a resist skill stays null, while a repel skill turns it to repel.
    uint32_t h1 = h;
    if ((s & kDatAffResist) && !(b & (kDatAffNull | kDatAffRepel | kDatAffAbsorb))) h1 = replace_kind(h, kDatAffResist, 50);
    if ((s & kDatAffNull) && !(h1 & (kDatAffRepel | kDatAffAbsorb))) h1 = replace_kind(h1, kDatAffNull, 100);
    if (s & kDatAffAbsorb)
      h = replace_kind(h1, kDatAffAbsorb, 100);
    else if ((s & kDatAffRepel) && !(h1 & kDatAffAbsorb))
      h = replace_kind(h1, kDatAffRepel, 100);
    else
      h = h1;
  }
  constexpr uint32_t kBreakable = kDatAffNull | kDatAffRepel | kDatAffAbsorb | kDatAffResist;
  // The break comes last so that it also cancels kinds granted by skills. A weakness is not among
  // the breakable kinds, so a unit that is only weak keeps its higher rate.
  if (k && (h & kBreakable)) h = (h & ~(kBreakable | kRateMask)) | 100;
  return h;
}

// Works on HP for part 1 and SP for part 2. The mode fills either d (loss) or h (gain), then the
// matching modifiers run unless bit 0 of options is set. The sign of the result carries the
// direction: a loss of 40 returns -40, a gain of 40 returns 40.
int32_t datCalcCalcDamage(int32_t skillId, DatUnit* source, DatUnit* target, int32_t count, int32_t outcome,
                          int32_t kind, uint32_t options, int32_t part) {
  if (part != 1 && part != 2) {
    Q_Assert(kSource, 0);
    return 0;
  }
  // Mend: without both units there is nothing to compute on.
  if (!source || !target) {
    Q_Assert(kSource, 0);
    return 0;
  }
  const DatSkillRow* r = datCalcSkillRow(skillId);
  const int32_t mode = part == 1 ? r->hpMode : r->spMode;
  const int32_t power = part == 1 ? r->hpPower : r->spPower;
  const int32_t current = part == 1 ? datCalcGetHp(target) : datCalcGetSp(target);
  const int32_t maximum = part == 1 ? datCalcGetMaxHp(target) : datCalcGetMaxSp(target);
  const bool plain = options & 1;
  int32_t d = 0, h = 0;
  // 1 damage modifiers, 2 heal modifiers, 0 none.
  int mods = 0;
  // Mode 8's rule: at least 1 when the power is positive and the product is below 100.
  auto percent_damage = [power](int32_t base) {
    const int32_t p = base * power;
    return (power > 0 && p < 100) ? 1 : p / 100;
  };
  switch (mode) {
    case 0: return 0;
    case 1: d = at_least(damage_formula(r, skillId, source, target, part), 1); mods = 1; break;
    case 2: {
      const int32_t v = r->kind == 2 ? formula(3, skillId, source, target, part)
                                     : (r->kind == 1 ? formula(1, skillId, source, target, part) : 0);
      h = at_least(v, 1);
      mods = 2;
      break;
    }
    // The loss is whatever the target holds above the power: 80 with a power of 1 gives 79, and a
    // target already at or below the power loses nothing.
    case 3: d = at_least(current - power, 0); break;
    case 4: d = power; break;
    case 5: h = power; break;
    case 6: d = 50; mods = 1; break;
    case 7: h = 50; mods = 2; break;
    case 8: d = percent_damage(current); break;
    // Unlike the damage modes 8 and 10, the percentage heals give at least 1 even with a power of
    // 0.
    case 9: h = at_least(current * power / 100, 1); break;
    case 10: d = percent_damage(maximum); break;
    case 11: h = at_least(maximum * power / 100, 1); break;
    case 12: {
      int32_t v = damage_formula(r, skillId, source, target, part);
      // The limit applies to the raw amount, so the modifiers can still carry the result past the
      // current value.
      if (v > current) v = current;
      d = at_least(v, 1);
      mods = 1;
      break;
    }
    case 13: d = power < current ? power : current; break;
    case 14: {
      int32_t v = damage_formula(r, skillId, source, target, part);
      // Splits the amount over the count: 90 with a count of 3 gives 30. Counts of 0 and 1 leave
      // it whole, which also avoids dividing by zero.
      if (count >= 2) v /= count;
      d = at_least(v, 1);
      mods = 1;
      break;
    }
    // Mend: a power of 0 would draw from an empty range (a division by zero); it heals nothing.
    case 15: h = power == 0 ? 0 : datCalcRand(power); break;
    case 16: d = at_least(formula(15, skillId, source, target, part), 1); mods = 1; break;
    default: Q_Assert(kSource, 0); return 0;
  }
  if (!plain) {
    if (mods == 2) h = heal_modifiers(h, r, source, target);
    if (mods == 1) d = damage_modifiers(d, skillId, r, source, target, kind);
  }
  // These outcomes give 0 only after the modifiers have run, so the random draw and any queued
  // power clear still take place.
  if (outcome == 2 || outcome == 4 || outcome == 256) return 0;
  // Outcome 1024 hands the damage back with a positive sign, so the caller sees it as a gain.
  if (outcome == 1024 && d > 0) return d;
  if (d > 0) return -d;
  return h;
}
