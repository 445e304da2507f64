// The battle random roll and the data units' statistics: level, HP and SP with their maxima, the
// bad-status word, skills and passive skills, equipment effects, stats, attributes, weapons,
// skill costs and usability, and the skill and arcana names.
#include <cstring>

#include "Battle/dat_calc.h"
#include "Graphics/Effect/eff_misc.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "platform/pad/pad_hooks.h"
#include "platform/runtime/bindings.h"
#include "platform/settings/jq_platform.h"

namespace {

constexpr const char* kSource = "src/Main/Battle/Data/datCalc";
constexpr uint16_t kPartyHpSpCap = 999;
constexpr uint32_t kStatusBit8 = 0x100;
// The byte of a weapon record that is both its attack class (1..6) and the attribute of its
// weapon skills. Choice: the first byte no other reader names (+16); the record's tables give
// no offset for it.
constexpr uint32_t kWeaponClassByte = 16;
// Weapon types by the set bit of the hero's weapon kind mask, and fixed types of members 2..10.
constexpr uint8_t kHeroWeaponTypes[16] = {1, 0, 6, 4, 2, 3, 7, 5, 1, 0, 6, 4, 2, 3, 7, 5};
constexpr uint8_t kMemberWeaponTypes[11] = {0, 0, 6, 7, 0, 1, 0, 3, 4, 2, 5};
constexpr uint16_t kAttackSkills[6] = {351, 350, 349, 346, 348, 347};

bool is_enemy(const DatUnit* u) { return u->flags & kDatUnitEnemy; }
int32_t id_of(const DatUnit* u) { return static_cast<uint16_t>(u->charId); }
const DatEnemyRow* row_of(const DatUnit* u) { return datUnitEnemyRow(id_of(u)); }

int32_t clamp_stat(int32_t v) { return v == 0 ? 1 : (v > 99 ? 99 : v); }

// The equipment entry index in slot 0..3 of a character, negative when the slot is empty.
int32_t slot_index(int32_t character, int32_t slot) {
  return static_cast<int16_t>(datGetEquipmentIdx(character, slot));
}

// The static weapon record of a member's held weapon, or null.
const DatWeaponRecord* held_weapon_record(const DatUnit* u) {
  const int32_t idx = slot_index(id_of(u), 0);
  if (idx < 0) return nullptr;
  return datGetWeaponRecord(datGetEquipmentId(id_of(u), idx));
}
int32_t weapon_class(const DatUnit* u) {
  const DatWeaponRecord* w = held_weapon_record(u);
  return w ? reinterpret_cast<const uint8_t*>(w)[kWeaponClassByte] : 0;
}

int32_t table_attribute(int32_t skill) {
  if (static_cast<uint32_t>(skill) >= static_cast<uint32_t>(kDatSkillIds)) Q_Assert(kSource, 0);
  return *qz_guest_ptr<int8_t>(qz_guest_read32(kDatSkillClassRowsWord) + 2u * static_cast<uint32_t>(skill));
}

bool buff_active(const DatUnit* u, int buff) {
  uint32_t bits;
  std::memcpy(&bits, reinterpret_cast<const uint8_t*>(u) + kDatUnitBuffActive, 4);
  return bits & (1u << buff);
}

// Maximum HP (hp true) or SP from the base and the passive skills and equipment effects.
int32_t max_of(DatUnit* u, bool hp) {
  const bool enemy = is_enemy(u);
  const int32_t b = enemy ? (hp ? row_of(u)->hp : row_of(u)->sp)
                          : (hp ? datGetBaseMaxHp(id_of(u)) : datGetBaseMaxSp(id_of(u)));
  const int32_t s0 = hp ? 537 : 540;
  int32_t f = 0;
  if (datCalcHasSkill(u, s0)) f += b / 10;
  if (datCalcHasSkill(u, s0 + 1)) f += b / 5;
  if (datCalcHasSkill(u, s0 + 2)) f += 3 * b / 10;
  const int32_t e0 = hp ? 26 : 31;
  int32_t e = 0;
  for (int k = 0; k < 5; ++k) e += 10 * (k + 1) * datCalcCountEquipmentWithEffect(u, e0 + k);
  e += 100 * datCalcCountEquipmentWithEffect(u, hp ? 142 : 143);
  const int32_t raise = hp ? 567 : 568, lower = hp ? 568 : 567;
  int32_t total = b + (datCalcHasSkill(u, hp ? 620 : 621) ? b / 2 : 0) + (datCalcHasSkill(u, raise) ? b : 0) + f + e -
                  (datCalcHasSkill(u, lower) ? b / 2 : 0);
  if (!enemy && total > kPartyHpSpCap) total = kPartyHpSpCap;
  return static_cast<uint16_t>(total);
}

int32_t store_hp_sp(DatUnit* u, int32_t value, bool hp) {
  uint16_t v = static_cast<uint16_t>(value);
  if (!is_enemy(u) && v >= 1000) v = kPartyHpSpCap;
  (hp ? u->hp : u->sp) = v;
  return v;
}

int32_t add_hp_sp(DatUnit* u, int32_t delta, bool hp) {
  int32_t v = (hp ? u->hp : u->sp) + delta;
  if (v <= 0) {
    v = 0;
  } else {
    const int32_t max = hp ? datCalcGetMaxHp(u) : datCalcGetMaxSp(u);
    if (v > max) v = max;
  }
  (hp ? u->hp : u->sp) = static_cast<uint16_t>(v);
  return static_cast<uint16_t>(v);
}

}  // namespace

// ---- Random roll ----

int32_t datCalcRand(int32_t n) {
  qzpc_dcr_pre();
  const auto request = static_cast<uint32_t>(n);
  uint32_t value;
  if (request == 100) {
    const uint32_t r1 = effMiscRand(nullptr), r2 = effMiscRand(nullptr);
    uint32_t h = ((r1 + r2) & 0xFFF) / 41;
    const uint32_t p = qz_guest_read32(kDatLastPercentRoll);
    // Unsigned bounds: below 3 the lower bound wraps and no redraw happens.
    if (h - 3 <= p && p <= h + 3) {
      const uint32_t r3 = effMiscRand(nullptr), r4 = effMiscRand(nullptr);
      h = ((r3 + r4) & 0xFFF) / 41;
    }
    qz_guest_write32(kDatLastPercentRoll, h);
    value = h;
  } else if (request == 0) {
    // Mend: a range of 0 has no value below it and the console's division by zero gave none; the
    // draw is still taken and the roll is 0.
    effMiscRand(nullptr);
    value = 0;
  } else {
    value = effMiscRand(nullptr) % request;
  }
  return static_cast<int32_t>(qzpc_dcr_value(request, value));
}

// ---- Level, HP, SP ----

int32_t datCalcGetLevel(DatUnit* unit) {
  int32_t level;
  if (is_enemy(unit) || id_of(unit) == 1) {
    level = unit->level;
  } else {
    const DatSemblan* s = datSemblanGetByPcId(id_of(unit));
    level = s ? datSemblanGetLevel(s) : 0;
  }
  if (level == 0) Q_Assert(kSource, 0);
  return static_cast<uint8_t>(level);
}

int32_t datCalcGetHp(DatUnit* unit) { return unit->hp; }
int32_t datCalcGetSp(DatUnit* unit) { return unit->sp; }
int32_t datCalcSetHp(DatUnit* unit, int32_t value) { return store_hp_sp(unit, value, true); }
int32_t datCalcSetSp(DatUnit* unit, int32_t value) { return store_hp_sp(unit, value, false); }
int32_t datCalcAddHp(DatUnit* unit, int32_t delta) { return add_hp_sp(unit, delta, true); }
int32_t datCalcAddSp(DatUnit* unit, int32_t delta) { return add_hp_sp(unit, delta, false); }
int32_t datCalcGetMaxHp(DatUnit* unit) { return max_of(unit, true); }
int32_t datCalcGetMaxSp(DatUnit* unit) { return max_of(unit, false); }

// ---- Bad-status word ----

uint32_t datCalcSetBadStatus(DatUnit* unit, uint32_t bits) {
  uint32_t w = unit->badStatus;
  if (bits & kDatAilmentField) w = (w & ~kDatAilmentField) | (bits & kDatAilmentField);
  w |= bits & ~kDatAilmentField;
  unit->badStatus = w;
  return w;
}
uint32_t datCalcGetBadStatus(DatUnit* unit) { return unit->badStatus; }
uint32_t datCalcGetBadStatusNoDown(DatUnit* unit) { return unit->badStatus & kDatAilmentField; }
uint32_t datCalcClearBadStatus(DatUnit* unit, uint32_t bits) { return unit->badStatus &= ~bits; }
int32_t datCalcChkBadStatus(DatUnit* unit, uint32_t mask) { return (unit->badStatus & mask) ? 1 : 0; }

int32_t datCalcIsDead(GuestAddress unit, int32_t delta) {
  const DatUnit* u = qz_guest_ptr<DatUnit>(unit);
  return ((u->badStatus & kDatStatusDead) || static_cast<int32_t>(u->hp) + delta <= 0) ? 1 : 0;
}

int32_t datCalcIsLowHp(DatUnit* unit) {
  const auto max = static_cast<uint32_t>(datCalcGetMaxHp(unit));
  // Mend: a maximum of 0 would divide by zero; such a unit has no HP to speak of and counts as low.
  if (max == 0) return 1;
  return static_cast<uint32_t>(unit->hp) * 100u / max < 26 ? 1 : 0;
}

int32_t datCalcGetUnitPhysicalCondition(DatUnit* unit) {
  return is_enemy(unit) ? 0 : datGetPhysicalCondition(id_of(unit));
}

// ---- Skills ----

DatSkillRow* datCalcSkillRow(int32_t skill) {
  if (static_cast<uint32_t>(skill) >= static_cast<uint32_t>(kDatSkillRows)) Q_Assert(kSource, 0);
  return qz_guest_ptr<DatSkillRow>(qz_guest_read32(kDatSkillRowsWord) +
                                   static_cast<uint32_t>(skill) * sizeof(DatSkillRow));
}

uint16_t* datCalcGetUnitSkills(DatUnit* unit) {
  if (is_enemy(unit)) return const_cast<uint16_t*>(row_of(unit)->skills);
  return reinterpret_cast<uint16_t*>(datSemblanGetSkillsByPcId(id_of(unit)));
}

int32_t datCalc00308ba0() { return 8; }
QZ_NATIVE(0x308BA0, datCalc00308ba0, "i");

int32_t datCalcHasSkill(DatUnit* unit, int32_t skill) {
  if (const uint16_t* skills = datCalcGetUnitSkills(unit))
    for (int k = 0; k < 8; ++k)
      if (skills[k] == static_cast<uint16_t>(skill)) return 1;
  if (is_enemy(unit)) return 0;
  const int32_t idx = slot_index(id_of(unit), 3);
  if (idx < 0) return 0;
  const DatAccessoryRecord* a = datGetAccessoryRecord(datGetEquipmentId(id_of(unit), idx));
  if (!a) return 0;
  uint32_t granted;
  std::memcpy(&granted, reinterpret_cast<const uint8_t*>(a) + 28, 4);
  return granted == static_cast<uint32_t>(skill) ? 1 : 0;
}

int32_t datCalcGetPassiveSkillFlags(DatUnit* unit) {
  constexpr int16_t kPassives[8] = {547, 548, 549, 550, 551, 552, 607, 608};
  int32_t bits = 0;
  for (int k = 0; k < 8; ++k)
    if (datCalcHasSkill(unit, kPassives[k])) bits |= 1 << k;
  return bits;
}

int32_t FUN_00308a80(DatUnit* unit) {
  const uint16_t* skills = datCalcGetUnitSkills(unit);
  uint16_t found[8];
  uint32_t count = 0;
  for (int k = 0; skills && k < 8; ++k)
    if (datCalcIsSpecialItem(skills[k])) found[count++] = skills[k];
  if (count == 0) return 0;
  return found[datCalcRand(static_cast<int32_t>(count))];
}
QZ_NATIVE(0x308A80, FUN_00308a80, "ip");

int32_t datCalcIsSpecialItem(int32_t id) { return (id >= 192 && id <= 197) ? 1 : 0; }
int32_t datCalcIsWeaponSkill(int32_t skill) { return (datCalcSkillRow(skill)->flags & 0x02) ? 1 : 0; }

int32_t datCalcGetAttackSkillId(DatUnit* unit) {
  if (is_enemy(unit)) return row_of(unit)->attackSkill;
  const int32_t c = weapon_class(unit);
  return (c >= 1 && c <= 6) ? kAttackSkills[c - 1] : 0;
}

int32_t datCalcGetSkillCardSkillId(int32_t item) {
  const DatUsableRecord* r = datGetSkillCardRecord(item);
  // Mend: an id that is no skill card has no record; it teaches nothing instead of reading null.
  return r ? r->skill : 0;
}

const char* datCalcGetSkillName(int32_t skill) {
  if (static_cast<uint32_t>(skill) >= static_cast<uint32_t>(kDatSkillIds)) Q_Assert(kSource, 0);
  return qz_guest_ptr<const char>(qz_guest_read32(kDatSkillNamesWord) + 19u * static_cast<uint32_t>(skill));
}
const char* datCalcGetArcanaName(int32_t arcana) {
  if (static_cast<uint32_t>(arcana) >= 32u) Q_Assert(kSource, 0);
  return qz_guest_ptr<const char>(qz_guest_read32(kDatArcanaNamesWord) + 21u * static_cast<uint32_t>(arcana));
}

// ---- Equipment effects ----

int32_t datCalcCountEquipmentWithEffectById(int32_t character, int32_t effect) {
  int32_t n = 0;
  for (int slot = 0; slot < 3; ++slot) {
    const int32_t idx = slot_index(character, slot);
    // Mend: an empty slot (negative index) carries no effect; its index would reach past the list.
    if (idx >= 0 && datGetEquipmentEffect(character, idx) == effect) ++n;
  }
  return n;
}
int32_t datCalcPcHasEquipmentEffect(int32_t character, int32_t effect) {
  return datCalcCountEquipmentWithEffectById(character, effect) ? 1 : 0;
}
int32_t datCalcCountEquipmentWithEffect(DatUnit* unit, int32_t effect) {
  return is_enemy(unit) ? 0 : datCalcCountEquipmentWithEffectById(id_of(unit), effect);
}
int32_t datCalcUnitHasItem(DatUnit* unit, int32_t item) {
  return (!is_enemy(unit) && datGetItemCount(id_of(unit), item) != 0) ? 1 : 0;
}

// ---- Stats ----

int32_t FUN_00300b60(DatUnit* unit, int32_t stat) {
  if (static_cast<uint32_t>(stat) > 4) Q_Assert(kSource, 0);
  return clamp_stat(is_enemy(unit) ? row_of(unit)->stats[stat] : func_00173510(id_of(unit), stat));
}
QZ_NATIVE(0x300B60, FUN_00300b60, "ipi");

int32_t datCalcGetTotalStat(DatUnit* unit, int32_t stat) {
  if (is_enemy(unit)) return clamp_stat(FUN_00300b60(unit, stat));
  return clamp_stat(datSemblanGetStatWithEquipmentByPcId(id_of(unit), stat));
}

// ---- Attributes ----

int32_t datCalcGetSkillAttribute(DatUnit* unit, int32_t skill) {
  if (unit && skill < kDatSkillRows && datCalcIsWeaponSkill(skill)) {
    if (!is_enemy(unit)) return static_cast<int8_t>(weapon_class(unit));
    return table_attribute(row_of(unit)->attackSkill);
  }
  return table_attribute(skill);
}

uint32_t datCalcGetElementBit(int32_t attribute) {
  if (attribute > 18) Q_Assert(kSource, 0);
  return 1u << (attribute + 1);
}

int32_t FUN_00300e90(DatUnit* unit, int32_t skill) {
  const int32_t a = table_attribute(skill);
  if (a >= 0 && a <= 2) return buff_active(unit, 17) ? 1 : 0;
  if ((a >= 3 && a <= 6) || (a >= 8 && a <= 15)) return buff_active(unit, 18) ? 1 : 0;
  return 0;
}
QZ_NATIVE(0x300E90, FUN_00300e90, "ipi");

// ---- Weapons ----

int32_t datCalcGetHeldWeaponType(DatUnit* unit) {
  if (is_enemy(unit)) return 0;
  const int32_t c = id_of(unit);
  if (c != 1) {
    if (c < 2 || c > 10) {
      Q_Assert(kSource, 0);
      return 0;
    }
    return kMemberWeaponTypes[c];
  }
  const DatWeaponRecord* w = held_weapon_record(unit);
  const uint32_t mask = w ? w->kind : 0;
  for (int b = 0; b < 16; ++b)
    if (mask == (1u << b)) return kHeroWeaponTypes[b];
  Q_Assert(kSource, 0);
  return 0;
}

int32_t datCalcGetWeaponId(DatUnit* unit) {
  if (is_enemy(unit)) return 0;
  const int32_t idx = slot_index(id_of(unit), 0);
  // Mend: no weapon (negative index) gives 0 rather than an entry before the list.
  if (idx < 0) return 0;
  const int32_t id = datGetEquipmentId(id_of(unit), idx);
  if (id > 254) Q_Assert(kSource, 0);
  return id;
}

int32_t FUN_00308f80(DatUnit* unit) {
  if (is_enemy(unit)) return 1;
  return *qz_guest_ptr<uint8_t>(kDatHitCountTable + static_cast<uint32_t>(datCalcGetHeldWeaponType(unit)));
}
QZ_NATIVE(0x308F80, FUN_00308f80, "ip");

int32_t FUN_00308fd0(DatUnit* unit, int32_t hitKind) {
  if (is_enemy(unit)) return 1;
  const int32_t hits = FUN_00308f80(unit);
  if (hits <= 1) return 1;
  if (hitKind & (2 | 4)) return hits;
  return hitKind == 8 ? 2 : 1;
}
QZ_NATIVE(0x308FD0, FUN_00308fd0, "ipi");

int32_t FUN_00309080(DatUnit* unit, int32_t mode) {
  if (mode != 0 && mode != 1) return 0;
  if (is_enemy(unit)) {
    const DatEnemyRow* r = row_of(unit);
    if (!datCalcIsWeaponSkill(r->attackSkill)) Q_Assert(kSource, 0);
    return mode == 1 ? r->accuracy : r->attack;
  }
  const int32_t c = id_of(unit), idx = slot_index(c, 0);
  // Mend: no weapon gives 0 rather than reading an entry before the list.
  if (idx < 0) return 0;
  return mode == 1 ? datGetEquipmentAccuracy(c, idx) : datGetEquipmentAttack(c, idx);
}
QZ_NATIVE(0x309080, FUN_00309080, "ipi");

int32_t FUN_00309250(DatUnit* unit, int32_t mode) {
  if (mode != 0 && mode != 1) return 0;
  if (is_enemy(unit)) return 10;
  const int32_t c = id_of(unit), idx = slot_index(c, mode == 1 ? 1 : 2);
  // Mend: an empty slot gives 0 rather than reading an entry before the list.
  if (idx < 0) return 0;
  return mode == 1 ? datGetEquipmentDefense(c, idx) : datGetEquipmentEvasion(c, idx);
}
QZ_NATIVE(0x309250, FUN_00309250, "ipi");

int32_t FUN_003093a0(DatUnit* unit) {
  const int32_t id = datCalcGetWeaponId(unit);
  // Mend: an id outside 192..223 has no entry; 0 instead of a byte beyond the table.
  if (id < 192 || id > 223) {
    Q_Assert(kSource, 0);
    return 0;
  }
  return *qz_guest_ptr<uint8_t>(qz_guest_read32(kDatWeaponByteTableWord) + static_cast<uint32_t>(id - 192));
}
QZ_NATIVE(0x3093A0, FUN_003093a0, "ip");

int32_t datCalcEnemyHasTableFlag(DatUnit* unit) {
  return (is_enemy(unit) && (row_of(unit)->flags & kDatEnemyCameraFlag)) ? 1 : 0;
}

// ---- Skill cost and usability ----

int32_t datCalcGetSkillCost(DatUnit* unit, int32_t skill) {
  if (datGetScenarioMode() != 0 && (unit->badStatus & kStatusBit8)) return 0;
  const DatSkillRow* r = datCalcSkillRow(skill);
  if (r->costType == 2) {
    if (is_enemy(unit) && (row_of(unit)->flags & kDatEnemyFreeSpSkills)) return 0;
    int32_t a = ((r->flags & 0x10) ? datCalcGetMaxSp(unit) * r->costAmount / 100 : r->costAmount) + r->costAddend;
    if (a == 0) return 0;
    if (datCalcHasSkill(unit, 565)) a = a / 2 > 0 ? a / 2 : 1;
    return a;
  }
  if (r->costType == 1) {
    if (is_enemy(unit)) return 0;
    int32_t a = datCalcGetMaxHp(unit) * r->costAmount / 100 + r->costAddend;
    if (datCalcHasSkill(unit, 566)) a >>= 1;
    return a == 0 ? 1 : a;
  }
  return 0;
}

int32_t datCalcGetSkillCostType(DatUnit*, int32_t skill) { return datCalcSkillRow(skill)->costType; }

int32_t datCalcGetSkillUsability(DatUnit* unit, int32_t skill) {
  // Mend: skills from 464 (passive skills) have no row in the skill table and no cost: usable,
  // rather than reading the next table's bytes as a cost.
  if (skill >= kDatSkillRows) return 0;
  const DatSkillRow* r = datCalcSkillRow(skill);
  if (r->costType != 1 && r->costType != 2) return 0;
  const int32_t c = datCalcGetSkillCost(unit, skill);
  if (r->costType == 2) {
    if (datCalcHasSkill(unit, 577)) return 3;
    return c > unit->sp ? 2 : 0;
  }
  if (datCalcHasSkill(unit, 578)) return 3;
  if (r->flags & 0x01) return c > unit->hp ? 1 : 0;
  return c >= unit->hp ? 1 : 0;
}

int32_t datCalcIsSkillUsableInCamp(int32_t skill) {
  if (skill > 463) return 0;
  const DatSkillRow* r = datCalcSkillRow(skill);
  if (r->flags & 0x02) return 0;
  return r->camp & 1;
}
