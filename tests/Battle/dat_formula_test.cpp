// Battle formulas: the game mode's table chosen by the two event flags, the previous result kept
// by a formula that stores none, the level-difference terms, a console-float hit rate, and the
// escape, recovery and weapon-damage formulas reached through the bound table words.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Battle/btl_script.h"
#include "Battle/btl_work.h"
#include "Main/Battle/Data/datScript.h"
#include "Script/scrScriptProcess.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "battle_data_fixture.h"

namespace {

using battle_data_test::BattleDataTest;

constexpr GuestAddress kLevelRates = 0x1A50000;
constexpr GuestAddress kLevelClasses = 0x1A50400;
constexpr GuestAddress kMagicTenths = 0x1A50500;
constexpr GuestAddress kMagicFifths = 0x1A50600;
constexpr GuestAddress kAffinityRows = 0x1A51000;
constexpr GuestAddress kWork = 0x1A60000;

void writef(GuestAddress a, float v) { qz_guest_write32(a, qzpc_ee_bits(v)); }

class FormulaTest : public BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    for (int slot = 0; slot < 4; ++slot) datSetEquipmentIdx(1, slot, -1);
    // Console addresses in words 0..16 of the three tables; the program's patch rows bind them.
    const GuestAddress tables[3] = {kDatFormulaTableMode0, kDatFormulaTableMode1, kDatFormulaTableMode2};
    for (int m = 0; m < 3; ++m)
      for (int f = 0; f < 20; ++f) qz_guest_write32(tables[m] + 4 * f, f < 17 ? 0x30C000 + 0x1000 * m + 16 * f : 0);
    std::vector<const QzPatchRow*> rows;
    for (size_t i = 0; i < qzpc_patch_count; ++i) {
      const auto loc = static_cast<GuestAddress>(qzpc_patch_table[i]->location);
      for (GuestAddress t : tables)
        if (loc >= t && loc < t + 80) rows.push_back(qzpc_patch_table[i]);
    }
    ASSERT_EQ(rows.size(), 51u);
    qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, rows.data(), rows.size()});
    // Term tables whose entries name their own index.
    for (int i = 0; i < 126; ++i) writef(kLevelRates + 4 * i, static_cast<float>(i));
    for (int i = 0; i < 13; ++i) writef(kLevelClasses + 4 * i, static_cast<float>(100 + i));
    qz_guest_write32(kDatLevelRateTableWord, kLevelRates);
    qz_guest_write32(kDatLevelClassTableWord, kLevelClasses);
    qz_guest_write32(kDatMagicTenthsTableWord, kMagicTenths);
    qz_guest_write32(kDatMagicFifthsTableWord, kMagicFifths);
    writef(kDatEnemyScale, 0.8f);
    std::memset(qz_g2h(kAffinityRows), 0, 32 * 64);
    qz_guest_write32(kDatEnemyAffinityTableWord, kAffinityRows);
    qz_guest_write32(kBtlWorkPointer, 0);
    datSetFlag(kDatFlagMode1, 0);
    datSetFlag(kDatFlagMode2, 0);
  }
  void TearDown() override { qz_guest_write32(kBtlWorkPointer, 0); }

  // An enemy data unit of a fresh enemy id with level, Agility and Luck.
  DatUnit* foe(int id, uint8_t level, uint8_t agility = 10, uint8_t luck = 10) {
    DatEnemyRow& r = plant_enemy(id, 300, 50);
    r.level = level;
    r.stats[3] = agility;
    r.stats[4] = luck;
    return enemy_unit(id);
  }
  static void affinity(int row, int attribute, uint16_t packed) {
    *qz_guest_ptr<uint16_t>(kAffinityRows + 32 * row + 2 * attribute) = packed;
  }
  BtlWork* start_battle() {
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    return qz_guest_ptr<BtlWork>(kWork);
  }
  static float term(DatUnit* s, DatUnit* t, int n) {
    datScriptContext()->source = qz_h2g(s);
    datScriptContext()->target = qz_h2g(t);
    return datScriptEvalTerm(n, 0);
  }

  QzpcEeFloatModeScope floatMode;
};

TEST_F(FormulaTest, TheEventFlagsChooseTheTableAndTheEscapeChanceCountsAttempts) {
  DatUnit* u = foe(30, 5, 40, 60);
  struct Case {
    int mode1, mode2;
    int16_t attempts;
    bool battle;
    int32_t chance;
  } cases[] = {
      {0, 0, 0, false, 75}, {0, 0, 2, true, 85}, {1, 0, 2, true, 95}, {0, 1, 2, true, 40},
      {1, 1, 0, true, 85},  // both flags: the mode-1 table
      {0, 1, 0, false, 30},
  };
  for (const Case& c : cases) {
    datSetFlag(kDatFlagMode1, c.mode1);
    datSetFlag(kDatFlagMode2, c.mode2);
    if (c.battle) start_battle()->escapeCount = c.attempts;
    else qz_guest_write32(kBtlWorkPointer, 0);
    EXPECT_EQ(datScriptRunFormula(7, u, u, 0, 0), c.chance) << c.mode1 << c.mode2 << " attempts " << c.attempts;
    EXPECT_EQ(datScriptContext()->flags & 1, 1);
  }
}

TEST_F(FormulaTest, FormulaZeroAndAnUnknownNumberLeaveThePreviousResult) {
  DatUnit* u = foe(31, 5);
  ASSERT_EQ(datScriptRunFormula(13, u, u, 0, 0x20), 100);  // freeze recovery
  EXPECT_EQ(datScriptRunFormula(0, u, u, 0, 0), 100);
  EXPECT_EQ(datScriptContext()->flags & 1, 0) << "no result was stored";
  EXPECT_EQ(datScriptRunFormula(17, u, u, 0, 0), 100);
  EXPECT_EQ(datScriptContext()->skill, 0);
  EXPECT_EQ(datScriptContext()->source, qz_h2g(u));
}

TEST_F(FormulaTest, LevelDifferenceTermsPickTheirTableEntries) {
  struct Case {
    uint8_t source, target;
    float inBattle23, outside23, term24, term33;
  } cases[] = {
      {10, 10, 31, 94, 106, 31},  // d 0: v 1, class 6; outside a battle entry 94
      {11, 10, 32, 95, 106, 32},  // d 1: v 0
      {9, 10, 30, 93, 106, 30},   // d -1: v 0
      {14, 10, 35, 98, 107, 35},  // d 4: v 3, class 7
      {6, 10, 27, 90, 105, 27},   // d -4: v -3, class 5
      {35, 10, 56, 119, 112, 56}, // d 25: class 12
      {10, 35, 6, 69, 100, 6},    // d -25: class 0
      {60, 10, 62, 125, 112, 62}, // d 50 clamps to 31 for terms 23 and 33
  };
  for (const Case& c : cases) {
    DatUnit* s = foe(40, c.source);
    DatUnit* t = foe(41, c.target);
    qz_guest_write32(kBtlWorkPointer, 0);
    EXPECT_EQ(term(s, t, 23), c.outside23) << int(c.source) << " vs " << int(c.target);
    EXPECT_EQ(term(s, t, 33), c.term33);
    EXPECT_EQ(term(s, t, 24), c.term24);
    start_battle();
    EXPECT_EQ(term(s, t, 23), c.inBattle23);
  }
}

TEST_F(FormulaTest, ThePartyHitRateTruncatesItsConsoleProduct) {
  // 5 x (287 / 205): the quotient rounds to 0x3FB33333 (just below 1.4) and the product truncates
  // to 0x40DFFFFF (just below 7), so the rate is 6; a product rounded to nearest would give 7.
  // Worked out with the console float model (tests/platform/guestlib/fmath_model.py).
  datGameData().stock[0].natural[3] = 87;
  DatUnit* hero = datGetUnit(1);
  ASSERT_EQ(datCalcGetTotalStat(hero, 3), 87);
  DatUnit* t = foe(42, 5, 5);
  skill(20).hitRate = 5;
  EXPECT_EQ(datScriptRunFormula(4, hero, t, 20, 0), 6);
  // The enemy form divides again by its own evasion term: 5 x (1.4 x 287 / (10 / 2 + 200)) = 9.8.
  DatUnit* s = foe(43, 5, 87);
  EXPECT_EQ(datScriptRunFormula(4, s, t, 20, 0), 9);
}

TEST_F(FormulaTest, DamageHealingCriticalAndAilmentFormulasOfTheThreeModes) {
  // Results worked out with the console float model (tests/platform/guestlib/fmath_model.py) in
  // the nesting of each formula: party source first, then an enemy source; modes 0, 1, 2.
  struct Row {
    int formula;
    int32_t value;
    int32_t results[6];
  } rows[] = {
      {1, 1, {124, 161, 124, 104, 65, 162}}, {2, 1, {164, 213, 164, 143, 91, 221}},
      {3, 1, {80, 120, 80, 72, 70, 72}},     {5, 0, {13, 13, 13, 11, 6, 11}},
      {16, 0x1, {34, 34, 34, 27, 17, 52}},
  };
  writef(kLevelRates + 4 * 94, 1.05f);  // equal levels outside a battle
  *qz_guest_ptr<int16_t>(kMagicTenths + 2 * 3) = 12;
  *qz_guest_ptr<int16_t>(kMagicFifths + 2 * 6) = 20;
  DatUnit* hero = datGetUnit(1);
  hero->level = 10;
  const uint8_t stats[5] = {20, 30, 5, 5, 25};
  std::memcpy(datGameData().stock[0].natural, stats, 5);
  DatEnemyRow& foeRow = plant_enemy(46, 300, 50);
  std::memcpy(foeRow.stats, stats, 5);
  foeRow.level = 10;
  DatUnit* enemySource = enemy_unit(46);
  DatEnemyRow& targetRow = plant_enemy(47, 300, 50);
  targetRow.level = 10;
  targetRow.stats[2] = 8;
  targetRow.stats[4] = 15;
  DatUnit* target = enemy_unit(47);
  affinity(47, 3, 0x0019);   // rate 125 with no kind
  affinity(47, 10, 0x0010);  // charm: rate 80
  DatSkillRow& r = skill(22);
  r.hpPower = 60;
  r.ailmentChance = 40;
  r.criticalRate = 12;
  set_attribute(22, 3);
  for (const Row& row : rows)
    for (int k = 0; k < 6; ++k) {
      const int mode = k % 3;
      datSetFlag(kDatFlagMode1, mode == 1);
      datSetFlag(kDatFlagMode2, mode == 2);
      DatUnit* source = k < 3 ? hero : enemySource;
      EXPECT_EQ(datScriptRunFormula(row.formula, source, target, 22, row.value), row.results[k])
          << "formula " << row.formula << (k < 3 ? " party" : " enemy") << " mode " << mode;
    }
}

TEST_F(FormulaTest, RecoveryNeedsAnAffinityToTheAilment) {
  DatUnit* u = foe(44, 3, 10, 40);
  // Charm (bit 0) has ailment attribute 10; rate 0 gives 1, rate 100 gives 40 / (3 x 2 + 2) x 50.
  EXPECT_EQ(datScriptRunFormula(8, u, u, 0, 0x1), 1);
  affinity(44, 10, 0x0014);
  EXPECT_EQ(datScriptRunFormula(8, u, u, 0, 0x1), 250);
  EXPECT_EQ(datScriptRunFormula(11, u, u, 0, 0x8), 1) << "fear: attribute 14, rate 0";
}

TEST_F(FormulaTest, APartyWeaponSkillWithAttackThirtyDealsNothingBeforeTheDamageRaise) {
  member_semblan(5, 10);
  DatUnit* member = datGetUnit(5);
  equip(5, 0, 200).attack = 30;
  skill(21).flags = 0x02;
  skill(21).kind = 1;
  skill(21).hpMode = 1;
  DatUnit* t = foe(45, 5);
  EXPECT_EQ(datScriptRunFormula(1, member, t, 21, 1), 0);
  EXPECT_EQ(datCalcCalcDamage(21, member, t, 1, 1, 1, 1, 1), -1) << "raised to 1, plain";
}

TEST_F(FormulaTest, TheScriptCommandsAndTheCurrentScriptTest) {
  const struct {
    GuestAddress slot;
    const void* fn;
  } commands[] = {{0x7B92B0 + 8 * 0x30, reinterpret_cast<const void*>(&datScriptReturnTrueCommand)},
                  {0x7B92B0 + 8 * 0x31, reinterpret_cast<const void*>(&FUN_00311180)},
                  {0x7B92B0 + 8 * 0x32, reinterpret_cast<const void*>(&FUN_0030fdc0)},
                  {0x7B92B0 + 8 * 0x93, reinterpret_cast<const void*>(&datScriptRestorePartyCommand)}};
  for (const auto& c : commands) {
    int found = 0;
    for (size_t i = 0; i < qzpc_patch_count; ++i)
      if (qzpc_patch_table[i]->location == c.slot) {
        ++found;
        EXPECT_EQ(reinterpret_cast<const void*>(qzpc_patch_table[i]->native), c.fn);
      }
    EXPECT_EQ(found, 1) << std::hex << c.slot;
  }
  EXPECT_EQ(FUN_00311180(), 1);
  auto* record = static_cast<ScrProcessRecord*>(sg_malloc(sizeof(ScrProcessRecord), 0));
  qz_guest_write32(kDatCurrentScriptWord, qz_h2g(record));
  EXPECT_EQ(datScriptIsCurrent(record), 1);
  qz_guest_write32(kDatCurrentScriptWord, 0);
  EXPECT_EQ(datScriptIsCurrent(record), 0);
  EXPECT_EQ(datScriptIsCurrent(nullptr), 0);
}

}  // namespace
