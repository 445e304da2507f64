// Attributes, affinity and damage: packed affinities, guarding equipment, skill-granted kinds and
// attribute breaks on a unit's affinity word; the fixed damage modes, the clamp and spread, the
// critical factors, the reflected hit, healing modifiers, and the draws each path takes.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Battle/btl_work.h"
#include "Main/Battle/Data/datScript.h"
#include "Main/Battle/Data/datSemblan.h"
#include "platform/pad/pad_hooks.h"
#include "platform/pad/roll_inject.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "battle_data_fixture.h"

namespace {

using battle_data_test::BattleDataTest;

constexpr GuestAddress kEnemyAffinities = 0x1A52000;
constexpr GuestAddress kSemblanAffinities = 0x1A54000;
constexpr GuestAddress kBuffRates = 0x1A56000;
constexpr GuestAddress kMoonRates = 0x1A56100;

// The stand-in of a damage formula: stores the planted amount and counts its calls.
int32_t sPlantedAmount = 0;
int sFormulaCalls = 0;
int32_t sFormulaPart = 0;
int32_t planted_formula() {
  ++sFormulaCalls;
  sFormulaPart = datScriptContext()->value;
  datScriptSetCalculationResult(sPlantedAmount);
  return 1;
}

class DamageTest : public BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    for (int c = 1; c <= 1; ++c)
      for (int slot = 0; slot < 4; ++slot) datSetEquipmentIdx(c, slot, -1);
    std::memset(qz_g2h(kEnemyAffinities), 0, 32 * 64);
    std::memset(qz_g2h(kSemblanAffinities), 0, 32 * 64);
    qz_guest_write32(kDatEnemyAffinityTableWord, kEnemyAffinities);
    qz_guest_write32(kDatSemblanAffinityRowsWord, kSemblanAffinities);
    std::memset(qz_g2h(kBuffRates), 100, 12);  // every buff level rates 1.0
    qz_guest_write32(kDatBuffRateTableWord, kBuffRates);
    for (int i = 0; i < 30; ++i) *qz_guest_ptr<uint16_t>(kMoonRates + 2 * i) = 100;
    qz_guest_write32(kDatMoonRateTableAWord, kMoonRates);
    qz_guest_write32(kDatMoonRateTableBWord, kMoonRates);
    // Formulas 1 and 2 of the mode-0 table are the planted stand-in.
    const GuestAddress fn = qz_fn_h2g_sig(reinterpret_cast<const void*>(&planted_formula), "i");
    qz_guest_write32(kDatFormulaTableMode0 + 4, fn);
    qz_guest_write32(kDatFormulaTableMode0 + 8, fn);
    sFormulaCalls = 0;
    qz_guest_write32(kBtlWorkPointer, 0);
    datSetFlag(kDatFlagMode1, 0);
    datSetFlag(kDatFlagMode2, 0);
  }
  void TearDown() override {
    while (qzpc_rng_injection().active) qzpc_dcr_inject(0xFFFFFFFFu);
  }

  // Arms scripted rolls {maximum, value}; `drawn` then tells how many were taken in order.
  static void rolls(std::initializer_list<std::pair<uint16_t, uint16_t>> list) { battle_data_test::arm_rolls(list); }
  static int drawn() { return qzpc_rng_injection().position; }

  static void enemy_affinity(int row, int attribute, uint16_t packed) {
    *qz_guest_ptr<uint16_t>(kEnemyAffinities + 32 * row + 2 * attribute) = packed;
  }
  DatUnit* foe(int id, uint16_t hp = 300) {
    plant_enemy(id, hp, 50);
    return enemy_unit(id);
  }
  // Member 5 with Semblan id 9 and the packed affinity for one attribute.
  DatUnit* member(int attribute = 0, uint16_t packed = 0) {
    member_semblan(5, 10).id = 9;
    *qz_guest_ptr<uint16_t>(kSemblanAffinities + 32 * 9 + 2 * attribute) = packed;
    return datGetUnit(5);
  }
  static DatSkillRow& damage_skill(int id, uint8_t hpMode, int16_t power = 0, uint8_t kind = 0) {
    DatSkillRow& r = skill(id);
    r.hpMode = hpMode;
    r.hpPower = power;
    r.kind = kind;
    return r;
  }
  static uint32_t queue(DatUnit* u) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<uint8_t*>(u) + kDatUnitBuffQueue, 4);
    return v;
  }

  QzpcEeFloatModeScope floatMode;
};

TEST_F(DamageTest, PackedAffinitiesUnpackWithDefaultRates) {
  struct Case {
    int flag, mode2;
    uint16_t packed;
    uint32_t word;
  } cases[] = {
      {0, 0, 0x0814, kDatAffWeak | 100}, {0, 0, 0x0800, kDatAffWeak | 125}, {1, 1, 0x0800, kDatAffWeak | 150},
      {0, 1, 0x0800, kDatAffWeak | 125}, {1, 0, 0x0800, kDatAffWeak | 125}, {0, 0, 0x1000, kDatAffResist | 50},
      {0, 0, 0x0000, 0},                 {0, 0, 0x0100, kDatAffNull | 100}, {0, 0, 0x2000, kDatAffAilmentProof | 100},
      {0, 0, 0x0A, 50},                  {0, 0, 0x1800, kDatAffWeak | kDatAffResist | 125},
  };
  for (const Case& c : cases) {
    datSetFlag(kDatFlagMode2, c.mode2);
    EXPECT_EQ(datCalcUnpackAffinity(c.flag, c.packed), c.word) << std::hex << c.packed << " flag " << c.flag;
  }
  // The Semblan table unpacks with flag 0, the enemy table with flag 1.
  datSetFlag(kDatFlagMode2, 1);
  enemy_affinity(20, 3, 0x0800);
  EXPECT_EQ(datCalcGetUnitAffinity(foe(20), 3), kDatAffWeak | 150);
  EXPECT_EQ(datCalcGetUnitAffinity(member(3, 0x0800), 3), kDatAffWeak | 125);
}

TEST_F(DamageTest, GuardsSkillsAndBreaksReshapeTheAffinityWord) {
  // Weak to attribute 1, guarded by effect 74: rate 100 and no weak bit.
  DatUnit* m = member(1, 0x0800);
  EXPECT_EQ(datCalcGetUnitAffinity(m, 1), kDatAffWeak | 125);
  equip(5, 1, 1010, 74);
  EXPECT_EQ(datCalcGetUnitAffinity(m, 1), 100u);
  struct Case {
    int attribute;
    uint16_t packed;
    std::initializer_list<uint16_t> skills;
    uint32_t word;
  } cases[] = {
      {4, 0x0400, {480}, kDatAffAbsorb | 100},       // resist leaves an absorb
      {4, 0x0400, {482}, kDatAffAbsorb | 100},       // so does repel
      {0, 0x0100, {466}, kDatAffRepel | 100},        // null becomes repel
      {3, 0x0000, {476}, kDatAffResist | 50},
      {3, 0x0800, {477}, kDatAffNull | 100},         // null replaces weak
      {2, 0x2000, {475}, kDatAffAbsorb | kDatAffAilmentProof | 100},
      {7, 0x0800, {507}, kDatAffWeak | 125},         // attribute 7 takes no skill bits
      {12, 0x0000, {507}, kDatAffNull | 100},
      {10, 0x0000, {506}, kDatAffNull | 100},
      {11, 0x0000, {506}, 0},                        // poison: only 505 nulls
      {-1, 0x0000, {}, 0},
      {17, 0x0000, {}, 100},
  };
  int id = 30;
  for (const Case& c : cases) {
    plant_enemy(id, 100, 10, c.skills);
    if (c.attribute >= 0 && c.attribute < 16) enemy_affinity(id, c.attribute, c.packed);
    EXPECT_EQ(datCalcGetUnitAffinity(enemy_unit(id), c.attribute), c.word) << "attribute " << c.attribute;
    ++id;
  }
  // A fire break (buff 13) strips null but keeps weak.
  enemy_affinity(50, 3, 0x0100);
  DatUnit* broken = foe(50);
  FUN_00301030(broken, 13, 1);
  EXPECT_EQ(datCalcGetUnitAffinity(broken, 3), 100u);
  enemy_affinity(51, 3, 0x0800);
  DatUnit* weak = foe(51);
  FUN_00301030(weak, 13, 1);
  EXPECT_EQ(datCalcGetUnitAffinity(weak, 3), kDatAffWeak | 125);
  FUN_00301030(weak, 14, 1);  // another element's break does not reach attribute 3's null
  enemy_affinity(51, 3, 0x0100);
  FUN_00301030(weak, 13, 0);
  EXPECT_EQ(datCalcGetUnitAffinity(weak, 3), kDatAffNull | 100);
}

TEST_F(DamageTest, FixedModesTakeNoDrawAndTheOutcomeDecidesTheSign) {
  DatUnit* s = foe(60);
  struct Case {
    uint8_t mode;
    int16_t power;
    uint16_t hp;
    int32_t outcome;
    int32_t change;
  } cases[] = {
      {3, 1, 250, 1, -249}, {3, 1, 1, 1, 0},     {8, 10, 5, 1, -1},     {8, 10, 20, 1, -2},
      {10, 10, 300, 1, -30}, {4, 30, 9, 1024, 30}, {4, 30, 9, 256, 0},  {4, 30, 9, 512, -30},
      {5, 12, 9, 1, 12},    {9, 10, 5, 1, 1},     {11, 50, 9, 1, 150},  {13, 40, 25, 1, -25},
      {13, 40, 90, 2, 0},   {0, 99, 9, 1, 0},     {17, 10, 9, 1, 0},
  };
  for (const Case& c : cases) {
    DatUnit* t = foe(61);
    t->hp = c.hp;
    damage_skill(30, c.mode, c.power);
    rolls({{11, 0}});
    EXPECT_EQ(datCalcCalcDamage(30, s, t, 1, c.outcome, 1, 0, 1), c.change) << "mode " << int(c.mode);
    EXPECT_EQ(drawn(), 0);
  }
  // The SP part reads the SP mode and power against the target's SP.
  skill(31).spMode = 3;
  skill(31).spPower = 10;
  EXPECT_EQ(datCalcCalcDamage(31, s, foe(62), 1, 1, 1, 0, 2), -40);
  EXPECT_EQ(datCalcCalcDamage(31, s, foe(62), 1, 1, 1, 0, 3), 0) << "no such part";
}

TEST_F(DamageTest, FormulaDamageIsClampedThenSpread) {
  DatUnit* s = foe(70);
  DatUnit* t = foe(71);
  damage_skill(32, 1, 0, 1);
  struct Case {
    int32_t formula;
    uint16_t minimum;
    uint16_t roll;
    int32_t change;
  } cases[] = {
      {100, 0, 0, -95}, {100, 0, 10, -105}, {40000, 0, 0, -29450}, {31000, 0, 10, -32550},
      {50, 80, 5, -80}, {0, 0, 0, -1},  // the formula's 0 is raised to 1, the spread keeps it
  };
  for (const Case& c : cases) {
    sPlantedAmount = c.formula;
    skill(32).minimum = c.minimum;
    rolls({{11, c.roll}});
    EXPECT_EQ(datCalcCalcDamage(32, s, t, 1, 1, 1, 0, 1), c.change) << c.formula;
    EXPECT_EQ(drawn(), 1);
  }
  EXPECT_EQ(sFormulaPart, 1);
  EXPECT_EQ(queue(s) & (1u << 19), 1u << 19) << "a physical skill queues the source's power flag";
  // Mode 14 divides by the count; a miss still draws but changes nothing; plain skips the spread.
  skill(32).hpMode = 14;
  skill(32).minimum = 0;
  sPlantedAmount = 300;
  rolls({{11, 5}});
  EXPECT_EQ(datCalcCalcDamage(32, s, t, 3, 1, 1, 0, 1), -100);
  rolls({{11, 5}});
  EXPECT_EQ(datCalcCalcDamage(32, s, t, 1, 4, 1, 0, 1), 0);
  EXPECT_EQ(drawn(), 1);
  skill(32).hpMode = 1;
  sPlantedAmount = 7;
  rolls({{11, 5}});
  EXPECT_EQ(datCalcCalcDamage(32, s, t, 1, 1, 1, 1, 1), -7);
  EXPECT_EQ(drawn(), 0);
  // Mode 12 caps the formula at the target's current HP.
  skill(32).hpMode = 12;
  sPlantedAmount = 500;
  t->hp = 60;
  rolls({{11, 5}});
  EXPECT_EQ(datCalcCalcDamage(32, s, t, 1, 1, 1, 0, 1), -60);
}

TEST_F(DamageTest, CriticalHitsBonusHitsAndAReflectedHit) {
  DatUnit* e = foe(80);
  DatUnit* m = member();
  DatUnit* t = foe(81);
  damage_skill(33, 6);  // D = 50, kind 0: no buff rates
  // 2.2f x 50 truncates to 110 (0x42DC0000); 1.8f (0x3FE66666) x 50 truncates to 0x42B3FFFF, just
  // below 90, so the damage is 89 where a product rounded to nearest would give 90.
  struct Case {
    DatUnit* source;
    int mode2;
    int32_t kind;
    int32_t change;
    int draws;
  } cases[] = {
      {e, 1, 2, -110, 1}, {e, 0, 2, -89, 1}, {m, 1, 2, -89, 1}, {e, 0, 8, -75, 1},
      {e, 0, 1, -50, 1},  {e, 0, 16, -500, 0},
  };
  for (const Case& c : cases) {
    datSetFlag(kDatFlagMode2, c.mode2);
    rolls({{11, 5}});  // spread x1.00
    EXPECT_EQ(datCalcCalcDamage(33, c.source, t, 1, 1, c.kind, 0, 1), c.change) << "kind " << c.kind;
    EXPECT_EQ(drawn(), c.draws);
  }
  // A target in rage takes x3, an enemy source with row flag 0x0020 deals x0.75.
  datSetFlag(kDatFlagMode2, 0);
  t->badStatus = 0x10;
  rolls({{11, 5}});
  EXPECT_EQ(datCalcCalcDamage(33, e, t, 1, 1, 1, 0, 1), -150);
  enemy(80).flags = 0x0020;
  rolls({{11, 5}});
  EXPECT_EQ(datCalcCalcDamage(33, e, t, 1, 1, 1, 0, 1), -112);
}

TEST_F(DamageTest, HealingHalvesForAnExhaustedMemberAndDoublesWithTheHealingSkill) {
  DatUnit* m = member();
  DatUnit* e = foe(90);
  damage_skill(34, 7);  // H = 50
  rolls({{11, 5}});
  EXPECT_EQ(datCalcCalcDamage(34, e, m, 1, 1, 1, 0, 1), 50);
  m->condition = 5;
  rolls({{11, 5}});
  EXPECT_EQ(datCalcCalcDamage(34, e, m, 1, 1, 1, 0, 1), 25);
  plant_enemy(91, 100, 10, {570});
  rolls({{11, 0}});
  EXPECT_EQ(datCalcCalcDamage(34, enemy_unit(91), m, 1, 1, 1, 0, 1), 47) << "50 x 0.5 x 2 spread x0.95";
  // Mode 15 draws the amount itself and takes no modifiers.
  damage_skill(35, 15, 40);
  rolls({{40, 17}});
  EXPECT_EQ(datCalcCalcDamage(35, e, m, 1, 1, 1, 0, 1), 17);
  EXPECT_EQ(drawn(), 1);
}

}  // namespace
