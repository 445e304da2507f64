// Characters and party: unit records, levels and experience, social-stat levels, physical
// condition and fatigue, equipment slots, AI tactics and the party line-up.
#include <gmock/gmock.h>

#include "dat_fixture.h"

namespace {

using namespace dat_test;
using ::testing::HasSubstr;

DatUnit& hero() { return datGameData().heroUnit; }
// Members start at id 2, so id 2 is members[0] and id 11 is members[9]. The index is not checked
// here, and id 1 must go through hero().
DatUnit& member(int id) { return datGameData().members[id - 2].unit; }

TEST_F(DatTest, EachCharacterIdReachesItsOwnUnitRecord) {
  EXPECT_EQ(qz_h2g(datGetUnit(1)), 0x836224u);
  // At id 2 the formula gives 0x834014, 4 bytes past the start of the members block at 0x834010:
  // the unit stands 4 bytes into each 868-byte record.
  for (int id = 2; id <= 11; ++id) EXPECT_EQ(qz_h2g(datGetUnit(id)), 0x83394Cu + 868 * GuestAddress(id)) << id;
  // Ids are 16-bit: 0x10001 is the hero.
  EXPECT_EQ(datGetUnit(0x10001), &hero());
  // Ids without a record are reported; their accessors read 0 and write nothing.
  const auto before = snapshot();
  for (int id : {0, -1, 12, 300}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(datGetUnit(id), nullptr) << id;
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("has no unit record"));
    ::testing::internal::CaptureStderr();
    // The second capture only keeps these calls' reports out of the test output; that they write
    // nothing is checked by the snapshot after the loop.
    EXPECT_EQ(datGetHp(id), 0);
    datSetHp(id, 5);
    datSetPhysicalCondition(id, 3);
    datInitUnit(id);
    ::testing::internal::GetCapturedStderr();
  }
  EXPECT_TRUE(changed(before).empty());
}

TEST_F(DatTest, InitialisingAUnitClearsItsBattlePartAndKeepsTheRest) {
  const auto before = snapshot();
  datInitUnit(4);
  const DatUnit& u = member(4);
  EXPECT_EQ(u.charId, 4);
  EXPECT_EQ(u.secondId, 4);
  EXPECT_EQ(u.aiTactic, 1);
  EXPECT_EQ(u.flags, 0);
  EXPECT_EQ(u.hp, 0);
  EXPECT_EQ(u.badStatus, 0u);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&u);
  // This relies on the record being filled with kPattern before the test: the unit is 80 bytes
  // long, and its last 20 must still hold that byte after the call.
  for (int i = 60; i < 80; ++i) EXPECT_EQ(bytes[i], kPattern) << i;
  const GuestAddress a = qz_h2g(&u);
  for (const auto& run : changed(before)) {
    EXPECT_GE(run.first, a);
    // A run gives its first and its last changed byte, both inclusive, so the last one may stand
    // at offset 59 at most.
    EXPECT_LT(run.second, a + 60);
  }
}

TEST_F(DatTest, FieldsKeepTheirWidthsAndTheHeroOnlySettersRefuseMembers) {
  // HP and SP are cut to 16 bits: 0x12345 becomes 0x2345, and -1 reads back as 0xFFFF, not as a
  // negative number.
  datSetHp(3, 0x12345);
  datSetSp(3, -1);
  EXPECT_EQ(datGetHp(3), 0x2345);
  EXPECT_EQ(datGetSp(3), 0xFFFF);
  // Only the low 8 bits of the level are kept, so 0x163 becomes 0x63.
  datSetLevel(1, 0x163);
  EXPECT_EQ(hero().level, 0x63);
  const auto before = snapshot();
  // For a member both setters must leave the whole record untouched; a member's experience is read
  // from its Semblan instead.
  datSetLevel(2, 5);
  datSetExp(2, 500);
  EXPECT_TRUE(changed(before).empty());
  datSetExp(1, 777);
  EXPECT_EQ(datGetExp(1), 777u);
  datSetFatigueCounter(5, 0x10020);
  datSetOldFatigueCounter(5, 40);
  EXPECT_EQ(datGetFatigueCounter(5), 0x20);
  EXPECT_EQ(datGetOldFatigueCounter(5), 40);
  // Social points are stored even when out of range (after the report).
  datSetAcademicPoint(1, 1200);
  datSetCharmPoint(1, 999);
  // 65543 does not fit 16 bits and is stored as 7, while 1200 and 999 fit and are kept as given.
  datSetCouragePoint(1, 65536 + 7);
  EXPECT_EQ(datGetAcademicPoint(1), 1200);
  EXPECT_EQ(datGetCharmPoint(1), 999);
  EXPECT_EQ(datGetCouragePoint(1), 7);
  EXPECT_EQ(hero().academics, 1200);
}

TEST_F(DatTest, TheBattleLayerGivesLevelsMaximaAndBadStatus) {
  // These maps are keyed by the unit's address, so an accessor finds its value only if it passes
  // on the very record that belongs to the id.
  outside().levels[&member(6)] = 12;
  outside().max_hp[&hero()] = 345;
  // 0x1000C is cut to 16 bits on the way out, which leaves 12.
  outside().max_sp[&hero()] = 0x10000 + 12;
  EXPECT_EQ(datGetLevel(6), 12);
  EXPECT_EQ(datGetMaxHp(1), 345);
  EXPECT_EQ(datGetMaxSp(1), 12);
  hero().badStatus = 0x00300005;
  // Bits 20 and 21 are left out of this reading, so 0x00300005 gives 5.
  EXPECT_EQ(datGetBadStatusNoDown(1), 5u);
  datSetBadStatus(1, 0x00400002);
  // Setting replaces the old low bits but keeps bits 20 and 21 that were already on: 0x00300000 |
  // 0x00400002 = 0x00700002, with the old 5 gone.
  EXPECT_EQ(hero().badStatus, 0x00700002u);
  datClearBadStatus(1, 0x00100002);
  // Clearing makes no exception for those two bits: bit 20 goes together with bit 1, and
  // 0x00600000 is left.
  EXPECT_EQ(hero().badStatus, 0x00600000u);
}

TEST_F(DatTest, TheBaseMaximaComeFromTheLevelRowOfTheConsoleTable) {
  // Rows of 44 bytes by level, pairs {HP, SP} by character id.
  for (GuestAddress level = 0; level < 4; ++level)
    for (GuestAddress id = 0; id <= 10; ++id) {
      // Eleven pairs of 4 bytes fill one 44-byte row, id 10 taking the last pair at offset 40.
      // Each value carries its level and id, so a read from a wrong row or column shows in the
      // number.
      uint16_t* pair = qz_guest_ptr<uint16_t>(0x5DC1B4 + 44 * level + 4 * id);
      pair[0] = uint16_t(100 * level + id);
      pair[1] = uint16_t(1000 + 100 * level + id);
    }
  // The row is chosen by the level the battle layer gives. Level 3 and id 1 lead to 300 + 1 = 301
  // HP and 1301 SP.
  outside().levels[&hero()] = 3;
  outside().levels[&member(10)] = 2;
  EXPECT_EQ(datGetBaseMaxHp(1), 301);
  EXPECT_EQ(datGetBaseMaxSp(1), 1301);
  EXPECT_EQ(datGetBaseMaxHp(10), 210);
  EXPECT_EQ(datGetBaseMaxSp(10), 1210);
}

TEST_F(DatTest, LevelsFollowTheExperienceTable) {
  struct Case {
    int32_t exp, level;
  };
  // The pairs straddle thresholds: level 2 starts at 20 points, level 3 at 47, level 20 at 11210
  // and level 99 at 1358428. Beyond that the level stays 99, and negative experience gives 0, not
  // 1.
  const Case cases[] = {{0, 1},       {19, 1},  {20, 2},       {46, 2},         {47, 3},
                        {11209, 19},  {11210, 20}, {1358427, 98}, {1358428, 99}, {0x7FFFFFFF, 99},
                        {-1, 0},      {int32_t(0x80000000), 0}};
  for (const Case& c : cases) EXPECT_EQ(datLevelFromExp(c.exp), c.level) << c.exp;
}

TEST_F(DatTest, ExperienceUntilTheNextLevelAndTheLevelUpTest) {
  hero().exp = 0;
  // The result is the next threshold less the present experience: 20 - 0 here, 11210 - 11200 = 10
  // below, and 0 once the last threshold is passed.
  EXPECT_EQ(datGetExpUntilNextLevel(1), 20);
  hero().exp = 11200;
  EXPECT_EQ(datGetExpUntilNextLevel(1), 10);
  hero().exp = 2000000;
  EXPECT_EQ(datGetExpUntilNextLevel(1), 0);
  // A member's experience is its Semblan's.
  datGameData().members[0].semblan.exp = 30;
  EXPECT_EQ(datGetExp(2), 30u);
  // Id 2 is members[0]; with 30 points the next threshold is 47, so 17 are missing.
  EXPECT_EQ(datGetExpUntilNextLevel(2), 17);

  hero().exp = 10;
  hero().level = 1;
  // The call is not a plain query: it adds the points first and then judges the sum. 10 + 5 = 15
  // is still level 1, and the next 5 reach 20.
  EXPECT_EQ(datDidCharacterLevelUp(1, 5), 0);
  EXPECT_EQ(hero().exp, 15u);
  EXPECT_EQ(datDidCharacterLevelUp(1, 5), 1);  // 20: level 2
  EXPECT_EQ(hero().exp, 20u);
  EXPECT_EQ(hero().level, 1);  // the stored level is not changed
  const auto before = snapshot();
  // Members are refused before anything is added, so the 100 points go nowhere.
  EXPECT_EQ(datDidCharacterLevelUp(3, 100), 0);
  EXPECT_TRUE(changed(before).empty());
}

TEST_F(DatTest, SocialStatLevelsUseTheirThresholds) {
  struct Case {
    int32_t points, academics, charm;
  };
  // Charm and courage share one column because they give the same levels for these points.
  // Academics rises later: 20 points are needed for level 2 where charm needs 15, and 260 for
  // level 6 where charm needs 80. Negative points count as level 1.
  const Case cases[] = {{0, 1, 1},    {14, 1, 1},   {15, 1, 2},   {19, 1, 2},  {20, 2, 2},  {79, 2, 5},
                        {80, 3, 6},   {139, 3, 6},  {140, 4, 6},  {200, 5, 6}, {259, 5, 6}, {260, 6, 6},
                        {999, 6, 6},  {-5, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(datGetAcademicLevel(c.points), c.academics) << c.points;
    EXPECT_EQ(datGetCharmLevel(c.points), c.charm) << c.points;
    EXPECT_EQ(datGetCourageLevel(c.points), c.charm) << c.points;
  }
  EXPECT_EQ(datGetCharmLevel(30), 3);
  EXPECT_EQ(datGetCourageLevel(45), 4);
  EXPECT_EQ(datGetCourageLevel(60), 5);
}

TEST_F(DatTest, AChangeOfConditionSetsItsCountersAndLeavingThreeRestoresFatigue) {
  struct Case {
    int old_condition, condition;
    int32_t day_counter, second_counter;  // -1: untouched
    bool fatigue_restored;
  };
  // Only a real change touches the counters: 0 to 2 sets them to 1 and 0, but 2 to 2 leaves both
  // alone. Likewise 3 to 3 does not restore fatigue. An unknown condition such as 9 is stored
  // without setting a counter.
  const Case cases[] = {
      {1, 0, 0, -1, false}, {0, 1, -1, -1, false}, {0, 2, 1, 0, false}, {0, 3, 50, -1, false},
      {0, 4, -1, -1, false}, {0, 5, 60, -1, false}, {3, 0, 0, -1, true}, {3, 4, -1, -1, true},
      {3, 3, -1, -1, false}, {2, 2, -1, -1, false}, {0, 9, -1, -1, false},
  };
  for (const Case& c : cases) {
    for (int id : {1, 7}) {
      DatUnit& u = datGetUnit(id)[0];
      u.condition = uint16_t(c.old_condition);
      u.fatigue = 3;
      u.oldFatigue = 32;
      // Counters are found by character id: 16 and 26 for the hero, 22 and 32 for id 7. The
      // markers -7 and -8 differ from every value the table expects, so an untouched counter can
      // be told from one set to 0.
      datSetAuxData(15 + id, -7);
      datSetAuxData(25 + id, -8);
      datSetPhysicalCondition(id, c.condition);
      EXPECT_EQ(datGetPhysicalCondition(id), c.condition);
      EXPECT_EQ(datGetAuxData(15 + id), c.day_counter < 0 ? -7 : c.day_counter) << c.old_condition << c.condition;
      EXPECT_EQ(datGetAuxData(25 + id), c.second_counter < 0 ? -8 : c.second_counter) << c.condition;
      // Leaving condition 3 copies oldFatigue (32) over fatigue (3); any other case keeps the 3.
      EXPECT_EQ(u.fatigue, c.fatigue_restored ? 32 : 3) << c.old_condition << " " << c.condition;
    }
  }
}

TEST_F(DatTest, AConditionSetByAnEventMarksFlag2442) {
  datClearFlagAll();
  hero().condition = 3;
  hero().fatigue = 1;
  hero().oldFatigue = 20;
  EXPECT_EQ(FUN_00172860(), 0);
  FUN_00172820(5);
  EXPECT_EQ(FUN_00172860(), 1);
  // 2442 = 76 * 32 + 10, so the flag is bit 10 of word 76. The whole word can be compared because
  // all flags were cleared first.
  EXPECT_EQ(qz_guest_read32(0x83A21C + 4 * 76), 1u << 10);
  EXPECT_EQ(hero().condition, 5);
  // The event goes through the same change of condition as the setter: leaving 3 brings back the
  // old fatigue of 20, and condition 5 starts the hero's counter, 15 + 1, at 60.
  EXPECT_EQ(hero().fatigue, 20);
  EXPECT_EQ(datGetAuxData(16), 60);
}

TEST_F(DatTest, AddingFatigueStaysBetweenZeroAndThePreviousCounter) {
  struct Case {
    int fatigue, old_fatigue;
    int32_t delta;
    int after;
  };
  // The sum is held between 0 and oldFatigue: 10 - 20 gives 0 and 10 + 30 gives 32. As 16 bits,
  // 0xFFFF is -1, so 10 becomes 9. The limit applies even to a delta of 0, which pulls 40 down to
  // 32.
  const Case cases[] = {{10, 32, -20, 0}, {10, 32, -10, 0}, {10, 32, 5, 15}, {10, 32, 30, 32},
                        {10, 32, 0x10005, 15},  // delta taken as 16 bits
                        {10, 32, 0xFFFF, 9},    {40, 32, 0, 32}, {0, 0, 1, 0}};
  for (const Case& c : cases) {
    DatUnit& u = member(8);
    u.fatigue = uint16_t(c.fatigue);
    u.oldFatigue = uint16_t(c.old_fatigue);
    datAddFatigueCounter(8, c.delta);
    EXPECT_EQ(u.fatigue, c.after) << c.fatigue << " " << c.delta;
  }
}

TEST_F(DatTest, EquipmentSlotsOfTheHeroAndOfAMember) {
  for (int slot = 0; slot < 4; ++slot) {
    // An empty slot is written as -1 and read back as 65535, since the slots are 16 bits wide and
    // read unsigned.
    datSetEquipmentIdx(1, slot, slot == 2 ? -1 : 10 + slot);
    datSetEquipmentIdx(9, slot, slot == 1 ? -1 : slot);
  }
  EXPECT_EQ(datGameData().heroEquipIdx[0], 10);
  EXPECT_EQ(datGetEquipmentIdx(1, 2), 65535);
  EXPECT_EQ(datGetEquipmentIdx(1, 3), 13);
  EXPECT_EQ(datGameData().members[7].equipIdx[3], 3);
  EXPECT_EQ(datGetEquipmentIdx(9, 1), 65535);
  // A member's slots follow its 80-byte unit directly, so slot 0 is at offset 80.
  EXPECT_EQ(*qz_guest_ptr<int16_t>(qz_h2g(&member(9)) + 80), 0);
  const auto before = snapshot();
  ::testing::internal::CaptureStderr();
  datSetEquipmentIdx(1, 4, 7);
  // A slot outside 0..3 reads as 65535, the same value as an empty slot; only the report on stderr
  // tells them apart.
  EXPECT_EQ(datGetEquipmentIdx(9, -1), 65535);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("outside 0..3"));
  EXPECT_TRUE(changed(before).empty());
}

TEST_F(DatTest, AiTacticsAreReadSignedAndStoredEvenWhenTooLarge) {
  datSetAiTactic(2, 10);
  EXPECT_EQ(datGetAiTactic(2), 10);
  datSetAiTactic(2, 11);
  EXPECT_EQ(datGetAiTactic(2), 11);
  datSetAiTactic(2, 0x1FF);
  // The tactic is one byte: 0x1FF is stored as 0xFF and reads as -1.
  EXPECT_EQ(datGetAiTactic(2), -1);
}

TEST_F(DatTest, TheSemblanOfEachCharacter) {
  DatGameData& g = datGameData();
  EXPECT_EQ(datSemblanGetByPcId(5), &g.members[3].semblan);
  // The Semblan stands 220 bytes into a member's record: for id 2 the formula gives 0x8340EC, and
  // the record starts at 0x834010.
  EXPECT_EQ(qz_h2g(datSemblanGetByPcId(5)), 0x833A24u + 868 * 5);
  func_001754a0(1);  // 6 usable slots
  for (auto& s : g.stock) s.flags = 0;
  g.stock[4].flags = 1;
  g.stock[4].id = 77;
  g.stock[4].exp = 900;
  // Slot 7 is marked as used although only slots 0..5 are usable, which sets up the lookup beyond
  // the capacity further down.
  g.stock[7].flags = 1;
  g.equippedStockSlot = 4;
  EXPECT_EQ(datSemblanGetByPcId(1), &g.stock[4]);
  EXPECT_EQ(datGetSemblanId(1), 77);
  EXPECT_EQ(datGetEquippedSemblan(), 4);
  // Slot 3 lies within the capacity but has no flag set, so the hero counts as having no Semblan
  // equipped.
  g.equippedStockSlot = 3;
  EXPECT_EQ(datSemblanGetByPcId(1), nullptr);  // not valid
  g.equippedStockSlot = -1;
  EXPECT_EQ(datSemblanGetByPcId(1), nullptr);
  EXPECT_EQ(datGetEquippedSemblan(), -1);
  EXPECT_EQ(datSemblanHeroSemblanValid(4), 1);
  EXPECT_EQ(datSemblanHeroSemblanValid(5), 0);
  EXPECT_EQ(datSemblanGetHeroSemblan(4), &g.stock[4]);
  EXPECT_EQ(datSemblanGetHeroSemblan(5), nullptr);
  EXPECT_EQ(datSemblanGetHeroSemblan(7), &g.stock[7]);  // beyond the capacity: reported, still given
  // The stock has 12 entries, so 12 is one past the end. 0x8000 becomes -32768 if taken as 16
  // bits, and is no slot either way.
  EXPECT_EQ(datSemblanGetHeroSemblan(12), nullptr);
  EXPECT_EQ(datSemblanGetHeroSemblan(0x8000), nullptr);
  EXPECT_EQ(datSemblanGetExp(&g.stock[4]), 900u);
}

TEST_F(DatTest, ASemblansArcanaIsByteTwoOfItsBaseRow) {
  // This word holds the address of the base table. While it is 0, the lookup must give 0 rather
  // than read through it.
  qz_guest_write32(0x7CE420, 0);
  EXPECT_EQ(datSemblanGetArcana(5), 0);
  qz_guest_write32(0x7CE420, 0x1C00000);
  for (int id = 0; id < 256; ++id) *qz_guest_ptr<uint8_t>(0x1C00000 + 14 * id + 2) = uint8_t(id * 3);
  EXPECT_EQ(datSemblanGetArcana(0), 0);
  EXPECT_EQ(datSemblanGetArcana(40), 120);
  // Each row is 14 bytes, and the value is one unsigned byte: 255 * 3 = 765 is stored as 253.
  EXPECT_EQ(datSemblanGetArcana(255), uint8_t(255 * 3));
  // Id 256 is one past the last filled row and gives 0.
  EXPECT_EQ(datSemblanGetArcana(256), 0);
}

}  // namespace
