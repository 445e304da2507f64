// Hit, ailment and knock-down rolls: whether and how a skill hits, how many times, knock-downs,
// stumbles after a miss, what lets a unit endure a killing hit, the ailments a hit inflicts and
// cures, and the out-of-battle use of a skill with its would-it-do-anything question.
#include <cstring>

#include "Battle/btl_ai_cond.h"
#include "Battle/dat_calc.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datScript.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr const char* kSource = "src/Main/Battle/Data/datCalc";
constexpr uint8_t kSkillWeapon = 0x02;
constexpr uint8_t kOptionNoCounter = 0x02;
constexpr uint32_t kStatusFear = 0x8, kStatusBit8 = 0x100;
// FUN_0030b640 tests these bits and sets none of them: 0x0040 makes it return 0 at once, 0x0008
// rules out skill 571 and 0x0400 rules out skill 572.
constexpr uint16_t kFlagEndureSpent = 0x0008, kFlagAlwaysSurvive = 0x0040, kFlagEndure572Spent = 0x0400;

bool is_enemy(const DatUnit* u) { return u->flags & kDatUnitEnemy; }
int32_t id_of(const DatUnit* u) { return static_cast<uint16_t>(u->charId); }
bool mode2() { return datGetFlag(kDatFlagMode2) != 0; }
// An enemy's charId is an enemy row number, not a character id, so the enemy test must stay in
// front of the equipment lookup.
bool has_effect(const DatUnit* u, int32_t effect) {
  return !is_enemy(u) && datCalcPcHasEquipmentEffect(id_of(u), effect);
}
bool is_down(const DatUnit* u) { return u->badStatus & kDatStatusDown; }
uint32_t ailments(const DatUnit* u) { return u->badStatus & kDatAilmentField; }
// Enemies get -1, which matches none of the condition numbers 2, 4 and 5 tested below, so the
// condition factors leave them alone.
int32_t condition_of(DatUnit* u) { return is_enemy(u) ? -1 : datCalcGetUnitPhysicalCondition(u); }
bool weapon_skill(const DatSkillRow* r) { return r->flags & kSkillWeapon; }

// The queue is a 32-bit word at a byte offset inside the unit; memcpy avoids any alignment or
// aliasing demand. Bits accumulate: queuing 17 and then 18 on an empty queue leaves 0x60000.
void queue_buff(DatUnit* u, int bit) {
  uint8_t* p = reinterpret_cast<uint8_t*>(u) + kDatUnitBuffQueue;
  uint32_t q;
  std::memcpy(&q, p, 4);
  q |= 1u << bit;
  std::memcpy(p, &q, 4);
}
void clear_queue(DatUnit* u) { std::memset(reinterpret_cast<uint8_t*>(u) + kDatUnitBuffQueue, 0, 4); }
void set_message(DatUnit* u, int32_t id) {
  const auto v = static_cast<uint16_t>(id);
  std::memcpy(reinterpret_cast<uint8_t*>(u) + kDatUnitReasonMessage, &v, 2);
}

// For 0x8, 0x8 & 0x7 is 0, so one bit is set; for 0x6, 0x6 & 0x5 is 0x4, so there are more. Zero
// is refused first.
bool single_bit(uint32_t v) { return v && !(v & (v - 1)); }

// The guard of a party target against attribute a: 5, 10, 15 for each guarding effect carried.
int32_t hit_guard(DatUnit* t, int32_t a) {
  // Each entry is the first of three consecutive effect ids for attributes 0..6. These and the
  // three shared ids add up, so a target carrying all six is guarded by 30 + 30 = 60.
  constexpr int32_t kOwn[7] = {106, 103, 109, 115, 118, 124, 121};
  if (is_enemy(t) || a < 0 || a > 6) return 0;
  int32_t v = 0;
  const int32_t shared = a <= 2 ? 112 : 127;
  for (int k = 0; k < 3; ++k)
    if (has_effect(t, shared + k)) v += 5 * (k + 1);
  for (int k = 0; k < 3; ++k)
    if (has_effect(t, kOwn[a] + k)) v += 5 * (k + 1);
  return v;
}

}  // namespace

// Returns 1 for a hit, 4 for a miss, 256 when the target nullifies the skill, 512 when it is
// turned back and 1024 when it is absorbed. The checks run from the most binding to the accuracy
// roll, and the first that applies decides.
int32_t datCalcRollHitOutcome(DatUnit* src, DatUnit* tgt, int32_t skill, int32_t options) {
  const DatSkillRow* r = datCalcSkillRow(skill);
  // 1. Skills that hit only a frightened target.
  if (r->condition == 1) return (tgt->badStatus & kStatusFear) ? 1 : 4;
  const int32_t a = datCalcGetSkillAttribute(src, skill);
  const bool noCounter = options & kOptionNoCounter;
  // 3. Shields, counters, repel-all and the target's affinity.
  if (!(a == -1 || (a >= 16 && a <= 18))) {
    // Attributes 0..2 are stopped by buff 17 or a counter roll, the others by buff 18. Attribute 7
    // is exempt from buff 18 but still meets buffs 8, 9 and 11 and the affinity below.
    if (a >= 0 && a <= 2) {
      if (datCalcGetBuffLevel(tgt, 17)) {
        queue_buff(tgt, 17);
        return 512;
      }
      if (!noCounter) {
        // The strongest source wins and chances are not summed: skill 546 together with effect 177
        // gives 20, not 30.
        int32_t chance = 0, message = 0;
        if (datCalcHasSkill(tgt, 546) || has_effect(tgt, 179)) chance = 20, message = 4642;
        else if (datCalcHasSkill(tgt, 545) || has_effect(tgt, 178)) chance = 15, message = 4641;
        else if (datCalcHasSkill(tgt, 544) || has_effect(tgt, 177)) chance = 10, message = 4640;
        // Testing chance first means that a target without a counter uses up no random number.
        if (chance && datCalcRand(100) < chance) {
          set_message(tgt, message);
          return 512;
        }
      }
    } else if (a != 7 && datCalcGetBuffLevel(tgt, 18)) {
      queue_buff(tgt, 18);
      return 512;
    }
    if (datCalcGetBuffLevel(tgt, 11) > 0) return 512;
    if (datCalcGetBuffLevel(tgt, 8) > 0 || datCalcGetBuffLevel(tgt, 9) > 0) return 256;
    // The bits are tested in a fixed order, so a target with several of them repels before it
    // absorbs and absorbs before it nullifies.
    const uint32_t w = FUN_0030b4b0(tgt, a);
    if (w & kDatAffRepel) return 512;
    if (w & kDatAffAbsorb) return 1024;
    if (w & kDatAffNull) return 256;
  }
  // 4. Certain outcomes.
  if (r->hitRate == 0) return 4;
  // This stands after the hitRate 0 test, so a skill with no hit rate misses even a target that is
  // down.
  if (is_down(tgt)) return 1;
  if (r->hitRate > 99 || (tgt->flags & kDatUnitNoEvade)) return 1;
  const uint32_t field = ailments(tgt);
  // These are comparisons of the whole ailment field, not bit tests: 0x20 alone makes the hit
  // certain, while 0x22 goes on to the roll.
  if (field == 0x2 || field == 0x20 || field == 0x40 || field == 0x200) return 1;
  // 5..7. Accuracy, evasion, conditions and evasion skills.
  const float l = FUN_00301880(src, 4), m = FUN_00301880(tgt, 2);
  const bool g2 = mode2();
  float o = 1.0f;
  const int32_t sc = condition_of(src), tc = condition_of(tgt);
  // Both units' conditions go into the one factor o. With both in condition 4 it is 0.5 x 2.0 =
  // 1.0, and 0.4 x 2.2 = 0.88 in mode 2.
  if (sc == 4 || sc == 5) o = g2 ? 0.4f : 0.5f;
  if (tc == 4 || tc == 5) o = o * (g2 ? 2.2f : 2.0f);
  else if (tc == 2) o = o * 0.9f;
  float t = 1.0f;
  int32_t n = 0;
  if (!noCounter) {
    // Strong and weak evasion skills of attributes 0..6 with their messages.
    constexpr int16_t kEvade[7][4] = {{509, 508, 4605, 4604}, {511, 510, 4607, 4606}, {513, 512, 4609, 4608},
                                      {515, 514, 4611, 4610}, {517, 516, 4613, 4612}, {521, 520, 4617, 4616},
                                      {519, 518, 4615, 4614}};
    float u = 1.0f;
    bool found = false;
    if (a >= 0 && a <= 6) {
      if (datCalcHasSkill(tgt, kEvade[a][0])) u = 0.6f, n = kEvade[a][2], found = true;
      else if (datCalcHasSkill(tgt, kEvade[a][1])) u = 0.85f, n = kEvade[a][3], found = true;
    }
    // The general skills 526 and 527 count only when no skill for the exact attribute was found.
    // Their attribute ranges do not overlap, so at most one of them applies.
    if (!found) {
      u = 1.0f;
      n = 0;
      if (a >= 0 && a <= 2 && datCalcHasSkill(tgt, 526)) u = 0.85f, n = 4622;
      if (((a >= 3 && a <= 6) || a == 8 || a == 9) && datCalcHasSkill(tgt, 527)) u = u * 0.85f, n = 4623;
    }
    // Skill 564 on the target gives a certain hit, whatever evasion was found above. Like the
    // other factors of this block it is skipped when the no-counter option is set.
    if (datCalcHasSkill(tgt, 564)) return 1;
    if (datCalcHasSkill(tgt, 563)) u = u * 0.5f;
    t = datCalcGetBuffLevel(tgt, 10) > 0 ? u * 0.7f : u;
    if (tgt->badStatus & kStatusBit8) o = o * 0.5f;
  }
  // 8..11.
  const float rate = static_cast<float>(datScriptRunFormula(4, src, tgt, skill, 0));
  // The product is truncated before the guard is taken off. With rate 90, l, m and o at 1 and t at
  // 0.85, 76.5 becomes 76, and a guard of 15 leaves 61.
  int32_t p = qzpc_ee_ftoi(t * (o * (m * (l * rate)))) - hit_guard(tgt, a);
  // The chance is kept within 50..99: rate 90 with a strong evasion skill gives 54, a guard of 15
  // leaves 39, and the roll is made against 50.
  if (p < 51) p = 50;
  if (p > 99) p = 99;
  if (datCalcRand(100) < p) return 1;
  // Written on a miss only. Without an evasion skill n is 0, which overwrites the message left by
  // an earlier roll.
  set_message(tgt, n);
  return 4;
}

// Returns 1 for a plain hit, 2 for a critical, 4 for a hit on a weakness and 8 for a double weapon
// hit. Outcomes that did not land are plain by definition and draw nothing.
int32_t datCalcRollHitKind(DatUnit* src, DatUnit* tgt, int32_t skill, int32_t outcome) {
  if (outcome == 2 || outcome == 4 || outcome == 256 || outcome == 512 || outcome == 1024) return 1;
  const DatSkillRow* r = datCalcSkillRow(skill);
  const int32_t a = datCalcGetSkillAttribute(src, skill);
  if (a == -1 || (a >= 16 && a <= 18)) return 1;
  const bool weak = datCalcGetUnitAffinity(tgt, a) & kDatAffWeak;
  // Criticals exist only for attributes 0..2, and for attribute 7 when the skill's kind is 1. For
  // the rest the weakness alone decides.
  if (!(a >= 0 && a <= 2) && !(a == 7 && r->kind == 1)) return weak ? 4 : 1;
  if (r->criticalRate == 0 || (tgt->flags & kDatUnitPlainHitKinds)) return weak ? 4 : 1;
  // A weakness takes precedence, so such a hit is never rolled for a critical.
  if (weak) return 4;
  if (r->kind != 1) return 1;
  const bool certain = r->criticalRate == 100;
  const int32_t v = certain ? 100 : datScriptRunFormula(5, src, tgt, skill, 0);
  // Skill 561 on the target halves the formula's value and skill 562 on the source doubles it;
  // together they cancel out.
  float factor = datCalcHasSkill(tgt, 561) ? 0.5f : 1.0f;
  if (datCalcHasSkill(src, 562)) factor = factor * 2.0f;
  int32_t k = 0;
  const uint32_t field = ailments(tgt);
  // The bonus needs exactly one ailment on the target; with two at once k stays 0.
  if (single_bit(field)) {
    if (field == 0x2) k = 50;
    else if (field == 0x4) k = 40;
    else if (field == 0x8 || field == 0x40) k = 100;
  }
  const bool partySource = !is_enemy(src);
  if (partySource && condition_of(src) == 2) k += 15;
  if (weapon_skill(r) && partySource)
    for (int e = 0; e < 3; ++e)
      if (has_effect(src, 67 + e)) k += 5 * (e + 1);
  if (datCalcGetBuffLevel(src, 5) > 0) k += 7;
  if (datCalcGetBuffLevel(src, 6) > 0) k += 15;
  // The bonuses in k are added after the factor and so are neither halved nor doubled: v = 20 with
  // factor 0.5 and k = 50 gives 60.
  const int32_t bigK = k + qzpc_ee_ftoi(static_cast<float>(v) * factor);
  const int32_t j = bigK < 0 ? 0 : (bigK > 100 ? 100 : bigK);
  const int32_t first = datCalcRand(100);
  if (certain && first < 100) return 2;
  // A critical that is not certain is decided by the third number drawn. Removing one of the
  // earlier draws would change which numbers this and later rolls receive.
  if (!certain) {
    datCalcRand(100);  // drawn and not used
    if (datCalcRand(100) < j) return 2;
  }
  // A failed critical can still become a double hit when FUN_00308f80 gives at least 2. The chance
  // is twice the critical chance, so 20 gives 40, and it stays at 50 from 26 upward.
  if (weapon_skill(r) && partySource && FUN_00308f80(src) >= 2)
    if (datCalcRand(100) < (bigK < 26 ? 2 * j : 50)) return 8;
  return 1;
}

// Weapon skills take their count from the attacker and the hit kind, other skills from the range
// in their row. An enemy's weapon skill hits once.
int32_t datCalcRollHitCount(DatUnit* src, int32_t skill, int32_t kind) {
  const DatSkillRow* r = datCalcSkillRow(skill);
  if (weapon_skill(r)) {
    if (is_enemy(src)) return 1;
    const int32_t b = FUN_00308f80(src);
    if (b == 1) return 1;
    // Only a critical or a weakness hit uses the full count b; a double hit gives 2 even when b is
    // larger.
    if (kind == 2 || kind == 4) return static_cast<uint8_t>(b);
    return kind == 8 ? 2 : 1;
  }
  const int32_t low = r->hitLower, bound = r->hitBound;
  if (low == 0 || bound == 0) Q_Assert(kSource, 0);
  // The upper bound is exclusive: 2 and 5 give 2, 3 or 4. Equal bounds skip the draw, which would
  // have an empty range, and return the lower one.
  if (low < bound) return static_cast<uint8_t>(low + datCalcRand(bound - low));
  return static_cast<uint8_t>(low);
}

int32_t datCalcRollStumbleOnMiss(DatUnit* src, DatUnit* tgt, int32_t skill, int32_t outcome) {
  if (!weapon_skill(datCalcSkillRow(skill)) || is_down(tgt) || (src->flags & kDatUnitNoStumble)) return 0;
  if (!is_enemy(src)) {
    // Characters 2 and 3 are exempt altogether, character 1 only while holding weapon type 6 or 7.
    const int32_t c = id_of(src);
    if (c == 2 || c == 3) return 0;
    if (c == 1) {
      const int32_t type = datCalcGetHeldWeaponType(src);
      if (type == 6 || type == 7) return 0;
    }
  }
  if (outcome != 4 && outcome != 2) return 0;
  // An enemy keeps the full 100. For a party unit the later effect overrides the earlier: carrying
  // both 100 and 102 gives 0, not 80.
  int32_t chance = 100;
  if (!is_enemy(src)) {
    chance = 70;
    if (has_effect(src, 100)) chance = 80;
    if (has_effect(src, 101)) chance = 50;
    if (has_effect(src, 102)) chance = 0;
  }
  return datCalcRand(100) < chance ? 1 : 0;
}

// Tells whether the hit could knock the target down at all, without regard to its kind.
// datCalcCheckKnockDown adds the demand for kind 2 or 4.
int32_t FUN_0030af00(DatUnit* src, DatUnit* tgt, int32_t skill, int32_t outcome) {
  if (outcome != 1 || is_down(tgt) || (tgt->flags & kDatUnitNoKnockDown)) return 0;
  const DatSkillRow* r = datCalcSkillRow(skill);
  // A skill that does not touch HP qualifies only if it inflicts the death status in ailment mode
  // 1.
  if (r->hpMode == 0 && !(r->ailmentMode == 1 && (r->ailmentMask & kDatStatusDead))) return 0;
  const int32_t a = datCalcGetSkillAttribute(src, skill);
  return (a >= 0 && a <= 15) ? 1 : 0;
}

int32_t datCalcCheckKnockDown(DatUnit* src, DatUnit* tgt, int32_t skill, int32_t outcome, int32_t kind) {
  return ((kind == 2 || kind == 4) && FUN_0030af00(src, tgt, skill, outcome)) ? 1 : 0;
}

// Returns the id of what lets the unit endure, 0xFFFF when nothing does, or 0 for a unit flagged
// to survive regardless. Callers must tell 0 and 0xFFFF apart.
uint16_t FUN_0030b640(DatUnit* unit, int32_t skill) {
  if (unit->flags & kFlagAlwaysSurvive) return 0;
  const int32_t a = datCalcGetSkillAttribute(unit, skill);
  int32_t result = 0xFFFF;
  bool decided = false;
  if (a == 8 || a == 9) {
    const int32_t k = a - 8;
    // Candidates overwrite each other in rising order: item 4039 gives 438, then 580 + k at 10 in
    // 100, then 587 + k at 50 in 100. Skill 601 + k beats them all without a roll, yet the earlier
    // draws have already been made.
    int32_t c = datCalcUnitHasItem(unit, 4039) ? 438 : 0xFFFF;
    if (datCalcHasSkill(unit, 580 + k) && datCalcRand(100) < 10) c = 580 + k;
    if (datCalcHasSkill(unit, 587 + k) && datCalcRand(100) < 50) c = 587 + k;
    if (datCalcHasSkill(unit, 601 + k)) {
      result = 601 + k;
      decided = true;
    } else if (c != 0xFFFF) {
      result = c;
      decided = true;
    }
  }
  if (!decided) {
    // Skill 572 is tried before 571 and has its own spent flag, so it still works after
    // kFlagEndureSpent is set.
    if (datCalcHasSkill(unit, 572) && !(unit->flags & kFlagEndure572Spent)) result = 572;
    else if (unit->flags & kFlagEndureSpent) result = 0xFFFF;
    else if (datCalcHasSkill(unit, 571)) result = 571;
    else result = 0xFFFF;
  }
  // Skill 609 replaces whatever was chosen, including 0xFFFF, so its holder always gets an id
  // here.
  if (datCalcHasSkill(unit, 609)) result = 609;
  return static_cast<uint16_t>(result);
}

int32_t FUN_00308120(int32_t skill, uint32_t mask) {
  // Mend: a skill outside the attribute table (the battle opening asks with -1) has no entry to
  // read; it is taken as no skill of attribute 8.
  const bool inTable = skill >= 0 && skill < kDatSkillIds;
  const int32_t own = inTable ? datCalcGetSkillAttribute(nullptr, skill) : -1;
  // An attribute 8 skill keeps its own attribute whatever the mask says.
  if (own == 8) return 8;
  constexpr struct {
    uint32_t bit;
    int8_t attribute;
  } kMap[] = {{0x1, 10},   {0x2, 12},   {0x4, 13},   {0x8, 14},    {0x10, 15},     {0x20, 4}, {0x40, 5},
              {0x80, 11},  {0x100, 7},  {0x200, 7},  {0x400, 7},   {0x80000, 9},   {0x100000, 7}};
  // The mask must equal one entry exactly. 0x20 gives 4, but 0x60 matches neither 0x20 nor 0x40
  // and ends in the assertion.
  for (const auto& m : kMap)
    if (mask == m.bit) return m.attribute;
  Q_Assert(kSource, 0);
  return own;
}

// Returns the ailment bits that take, or 0. Modes 1 and 3 weigh the target's resistance; mode 2,
// used for cures by FUN_00306510, skips that block and keeps the factor at 1.
uint32_t datCalcRollBadStatus(int32_t skill, DatUnit* src, DatUnit* tgt) {
  const DatSkillRow* r = datCalcSkillRow(skill);
  uint32_t e = r->ailmentMask & 0xFFFFFF;
  if (r->ailmentMode == 3) {
    int32_t bits[24], count = 0;
    for (int b = 0; b < 24; ++b)
      if (e & (1u << b)) bits[count++] = b;
    // Mend: an empty mask would draw from an empty range (a division by zero); nothing takes.
    if (count == 0) {
      Q_Assert(kSource, 0);
      return 0;
    }
    // One set bit is picked with equal chance: mask 0x1A holds bits 1, 3 and 4, and a draw of 2
    // gives 0x10.
    e = 1u << bits[datCalcRand(count)];
  } else if (e == 0) {
    return 0;
  }
  float f = 1.0f;
  if (r->ailmentMode == 1 || r->ailmentMode == 3) {
    if (r->condition == 1 && (tgt->badStatus & kStatusFear)) return e;
    const int32_t a = FUN_00308120(skill, e);
    uint32_t w = datCalcGetUnitAffinity(tgt, a);
    if ((a == 4 && datCalcHasSkill(tgt, 503)) || (a == 5 && datCalcHasSkill(tgt, 504))) w |= kDatAffNull;
    if (w & (kDatAffNull | kDatAffRepel | kDatAffAbsorb | kDatAffAilmentProof)) return 0;
    if ((e & kDatStatusDown) && (is_down(tgt) || (tgt->flags & kDatUnitNoKnockDown))) return 0;
    // The low 16 bits of the affinity are a percentage, so 150 becomes a factor of 1.5.
    f = qzpc_ee_div(static_cast<float>(w & 0xFFFF), 100.0f);
    const bool dead = e & kDatStatusDead;
    if (!dead) {
      const int32_t tc = condition_of(tgt);
      if (tc == 4 || tc == 5) f = f * (mode2() ? 2.5f : 2.0f);
      if (datCalcGetBuffLevel(tgt, 7) > 0) f = f * 1.5f;
    }
    constexpr int16_t kBoost[8] = {599, 600, 592, 593, 594, 595, 596, 597};  // attributes 8..15
    const int32_t sa = datCalcGetSkillAttribute(src, skill);
    // Skill 598 below multiplies on top of this one: both give 1.25 x 1.25 = 1.5625. The death
    // status gets the attribute boost but not that of 598.
    if (sa >= 8 && sa <= 15 && datCalcHasSkill(src, kBoost[sa - 8])) f = f * 1.25f;
    if (!dead && datCalcHasSkill(src, 598)) f = f * 1.25f;
  }
  // A chance of 100 skips the roll, but only after the immunities above have had their say.
  if (r->ailmentChance > 99) return e;
  // The chosen bits travel as the formula's value, from which the ailment rate term finds the
  // attribute.
  int32_t p = qzpc_ee_ftoi(f * static_cast<float>(datScriptRunFormula(16, src, tgt, skill, static_cast<int32_t>(e))));
  if (p < 0) p = 0;
  if (p > 99) p = 99;
  return datCalcRand(100) < p ? e : 0;
}

uint32_t FUN_00306020(int32_t skill, DatUnit* src, DatUnit* tgt, int32_t outcome) {
  if (outcome != 1) return 0;
  const DatSkillRow* r = datCalcSkillRow(skill);
  if (r->ailmentMode == 1 || r->ailmentMode == 3) {
    const uint32_t v = datCalcRollBadStatus(skill, src, tgt);
    // A target holds one ailment at a time, so a new one is dropped if it already has another;
    // death and down are let through.
    return ((v & (kDatStatusDead | kDatStatusDown)) || ailments(tgt) == 0) ? v : 0;
  }
  if (!weapon_skill(r) || ailments(tgt) != 0 || is_enemy(src)) return 0;
  const int32_t c = id_of(src);
  // The narrowing cast makes an index of 0xFFFF read as -1, which the next test catches.
  const auto idx = static_cast<int16_t>(datGetEquipmentIdx(c, 0));
  if (idx < 0) return 0;  // no weapon, no added effect
  const int32_t effect = datGetEquipmentEffect(c, idx);
  int32_t added = 0;
  // Weapon effects 49..66 map to skills 160..177 and 170..172 to 178..180. That skill's row then
  // supplies the mask and chance.
  if (effect >= 49 && effect <= 66) added = effect + 111;
  else if (effect >= 170 && effect <= 172) added = effect + 8;
  return added ? datCalcRollBadStatus(added, src, tgt) : 0;
}

uint32_t FUN_00306510(int32_t skill, DatUnit* src, DatUnit* tgt, int32_t outcome) {
  if (outcome == 1 && datCalcSkillRow(skill)->ailmentMode == 2) return datCalcRollBadStatus(skill, src, tgt);
  return 0;
}

// Returns 0 when the skill would do something and 0xFFFF when it would do nothing. Otherwise the
// bits say what was in vain: 1 for full HP, 2 for full SP, 4 for no ailment to cure.
int32_t datCalcWouldSkillHaveEffect(int32_t skill, DatUnit* src, DatUnit* tgt, int32_t options) {
  if (!src || !tgt) return 0;
  const auto opt = static_cast<uint32_t>(options);
  const int32_t c = datCalcCalcDamage(skill, src, tgt, 1, 1, 1, opt, 1);
  const int32_t d = datCalcCalcDamage(skill, src, tgt, 1, 1, 1, opt, 2);
  const uint32_t e = FUN_00306020(skill, src, tgt, 1);
  const uint32_t f = FUN_00306510(skill, src, tgt, 1);
  // Both queues are emptied after the trial calculations, which also discards bits queued before
  // this call.
  clear_queue(src);
  clear_queue(tgt);
  const uint32_t g = tgt->badStatus;
  int32_t r = (c == 0 && d == 0 && e == 0 && f == 0) ? 0xFFFF : 0;
  if (f) {
    if (g & f) return 0;
    r |= 4;
    if (f & kDatStatusDead) return r;
  }
  if (g & kDatStatusDead) return 0xFFFF;
  if (d > 0) {
    if (datCalcGetSp(tgt) < datCalcGetMaxSp(tgt)) return 0;
    r |= 2;
  }
  if (c > 0) {
    if (datCalcGetHp(tgt) < datCalcGetMaxHp(tgt)) return 0;
    return r | 1;
  }
  return r;
}

// Computes and reports the amounts without applying them. Each output pointer may be null, and a
// result of 1 means only that both units were given.
int32_t FUN_00306bc0(int32_t skill, DatUnit* src, DatUnit* tgt, int32_t options, int32_t* hp, int32_t* sp,
                     int32_t* cured) {
  if (!src || !tgt) return 0;
  const auto opt = static_cast<uint32_t>(options);
  // Choice: the preview computes the three values it reports, in the order of a real use.
  const int32_t c = datCalcCalcDamage(skill, src, tgt, 1, 1, 1, opt, 1);
  const int32_t d = datCalcCalcDamage(skill, src, tgt, 1, 1, 1, opt, 2);
  const auto f = static_cast<int32_t>(FUN_00306510(skill, src, tgt, 1));
  if (hp) *hp = c;
  if (sp) *sp = d;
  if (cured) *cured = f;
  return 1;
}

// Applies the skill and returns 0 only when all four results are zero; a missing unit returns 1.
int32_t FUN_00306610(int32_t skill, DatUnit* src, DatUnit* tgt, int32_t options) {
  if (!src || !tgt) return 1;
  const auto opt = static_cast<uint32_t>(options);
  const int32_t c = datCalcCalcDamage(skill, src, tgt, 1, 1, 1, opt, 1);
  const int32_t d = datCalcCalcDamage(skill, src, tgt, 1, 1, 1, opt, 2);
  const uint32_t e = FUN_00306020(skill, src, tgt, 1);
  const uint32_t f = FUN_00306510(skill, src, tgt, 1);
  if (c == 0 && d == 0 && e == 0 && f == 0) return 0;
  datCalcSetBadStatus(tgt, e);
  // The cure comes before the HP change, so a death status set because HP reached 0 is not wiped
  // by the same skill.
  datCalcClearBadStatus(tgt, f);
  if (d) datCalcAddSp(tgt, d);
  if (c && datCalcAddHp(tgt, c) == 0) datCalcSetBadStatus(tgt, kDatStatusDead);
  return 1;
}
