// Guest state for the battle data layer's tests: a cleared game state record, the engine's memory
// functions, and planted battle and item tables (enemy, encounter, skill, skill attribute,
// weapon and accessory rows) that each test fills with what its case needs.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>

#include "../Kernel/engine_standin.h"
#include "Battle/dat_calc.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "platform/pad/pad_hooks.h"
#include "platform/pad/roll_inject.h"

namespace battle_data_test {

constexpr GuestAddress kEnemyTable = 0x1A00000;
constexpr GuestAddress kEncountTable = 0x1A08000;
constexpr GuestAddress kSkillTable = 0x1A10000;
constexpr GuestAddress kSkillAttrTable = 0x1A18000;
constexpr GuestAddress kWeaponTable = 0x1A20000;
constexpr GuestAddress kAccessoryTable = 0x1A30000;
constexpr GuestAddress kWeaponByteTable = 0x1A40000;
constexpr GuestAddress kSkillNames = 0x1A41000;
constexpr GuestAddress kArcanaNames = 0x1A45000;
constexpr int kEncounters = 64;

// Arms a table of {maximum, value} rolls for the next datCalcRand calls (each draw must ask for its
// row's maximum); qzpc_rng_injection().position then counts the rolls taken.
inline void arm_rolls(std::initializer_list<std::pair<uint16_t, uint16_t>> list) {
  QzpcRollSnapshot snap;
  rngEmpty(&snap);
  for (const auto& r : list) {
    snap.roll_max[snap.roll_count] = r.first;
    snap.roll_value[snap.roll_count++] = r.second;
  }
  rngApply(&snap, "test", 0);
}
// Ends a table of rolls not used up.
inline void disarm_rolls() {
  while (qzpc_rng_injection().active) qzpc_dcr_inject(0xFFFFFFFFu);
}

class BattleDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    engine_standin::install();
    plant_tables();
  }

 public:
  // A cleared game state record and the planted tables, over whatever engine memory is installed.
  static void plant_tables() {
    std::memset(&datGameData(), 0, sizeof(DatGameData));
    std::memset(qz_g2h(kEnemyTable), 0, kDatEnemyIds * sizeof(DatEnemyRow));
    std::memset(qz_g2h(kEncountTable), 0, kEncounters * sizeof(EncountEntry));
    std::memset(qz_g2h(kSkillTable), 0, kDatSkillRows * sizeof(DatSkillRow));
    std::memset(qz_g2h(kSkillAttrTable), 0xFF, kDatSkillIds * 2);  // every skill: no attribute
    std::memset(qz_g2h(kWeaponTable), 0, 1000 * sizeof(DatWeaponRecord));
    std::memset(qz_g2h(kAccessoryTable), 0, 1000 * sizeof(DatAccessoryRecord));
    qz_guest_write32(kDatEnemyTableWord, kEnemyTable);
    qz_guest_write32(kDatEncountTableWord, kEncountTable);
    qz_guest_write32(kDatSkillRowsWord, kSkillTable);
    qz_guest_write32(kDatSkillClassRowsWord, kSkillAttrTable);
    qz_guest_write32(kDatWeaponTableWord, kWeaponTable);
    qz_guest_write32(kDatAccessoryTableWord, kAccessoryTable);
    qz_guest_write32(kDatWeaponByteTableWord, kWeaponByteTable);
    qz_guest_write32(kDatSkillNamesWord, kSkillNames);
    qz_guest_write32(kDatArcanaNamesWord, kArcanaNames);
    qz_guest_write32(kDatLastPercentRoll, 0);
    // The hero's Semblan: stock slot 0, valid.
    datGameData().stock[0].flags = 1;
    // Each character's record names its character, as a new game leaves it.
    for (int c = 1; c <= 11; ++c) datGetUnit(c)->charId = static_cast<int16_t>(c);
    for (int c = 2; c <= 11; ++c)
      for (int slot = 0; slot < 4; ++slot) datSetEquipmentIdx(c, slot, -1);
  }

  static DatEnemyRow& enemy(int id) { return *qz_guest_ptr<DatEnemyRow>(kEnemyTable + id * sizeof(DatEnemyRow)); }
  static EncountEntry& encounter(int e) {
    return *qz_guest_ptr<EncountEntry>(kEncountTable + e * sizeof(EncountEntry));
  }
  static DatSkillRow& skill(int s) { return *qz_guest_ptr<DatSkillRow>(kSkillTable + s * sizeof(DatSkillRow)); }
  static void set_attribute(int s, int8_t a) { *qz_guest_ptr<int8_t>(kSkillAttrTable + 2 * s) = a; }
  static DatWeaponRecord& weapon(int id) {
    return *qz_guest_ptr<DatWeaponRecord>(kWeaponTable + id * sizeof(DatWeaponRecord));
  }
  static DatAccessoryRecord& accessory(int id) {
    return *qz_guest_ptr<DatAccessoryRecord>(kAccessoryTable + (id - 3000) * sizeof(DatAccessoryRecord));
  }
  // An enemy row with the given HP, SP and skills.
  static DatEnemyRow& plant_enemy(int id, uint16_t hp, uint16_t sp, std::initializer_list<uint16_t> skills = {}) {
    DatEnemyRow& r = enemy(id);
    r.level = 7;
    r.hp = hp;
    r.sp = sp;
    std::memset(r.skills, 0, sizeof r.skills);
    int k = 0;
    for (uint16_t s : skills) r.skills[k++] = s;
    return r;
  }
  // A standalone enemy data unit for enemy id (its own 60 bytes from the engine arena).
  static DatUnit* enemy_unit(int id) {
    auto* u = static_cast<DatUnit*>(sg_malloc(64, 0));
    std::memset(u, 0, 64);
    datUnitInit(u, 1, id);
    return u;
  }
  // Member c's Semblan with the given level and skills.
  static DatSemblan& member_semblan(int c, uint8_t level, std::initializer_list<int16_t> skills = {}) {
    DatSemblan& s = datGameData().members[c - 2].semblan;
    s.flags = 1;
    s.level = level;
    std::memset(s.skills, 0, sizeof s.skills);
    int k = 0;
    for (int16_t v : skills) s.skills[k++] = v;
    return s;
  }
  // Member c's equipment entry k (0..3) in slot k, holding item `item` with added effect `effect`.
  static DatEquipEntry& equip(int c, int slot, uint16_t item, uint8_t effect = 0) {
    datSetEquipmentIdx(c, slot, slot);
    DatEquipEntry* e = func_0016fdb0(c, slot);
    e->itemId = item;
    e->effect = effect;
    return *e;
  }
  // The base maximum HP and SP of character c at the given level.
  static void set_base(int c, int level, uint16_t hp, uint16_t sp) {
    auto* p = qz_guest_ptr<uint16_t>(kDatBaseHpSpTable + 44 * level + 4 * c);
    p[0] = hp;
    p[1] = sp;
  }
};

}  // namespace battle_data_test
