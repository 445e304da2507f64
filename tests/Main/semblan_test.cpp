// Semblan records: the experience curve, level-up rolls with scripted draws, skill slots, the
// hero's stock, the compendium registration, stats with the equipment bonus and affinities.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "Main/Battle/Data/datSemblan.h"
#include "dat_fixture.h"
#include "semblan_tables.h"

namespace dat_test {
namespace {

// Drives the Semblan record functions against row tables that the tests fill themselves, and
// checks return values, record bytes and the log of random draws. Much of the code works on the
// shared datGameData(), so the fixture empties the hero's stock and compendium before every test.
// A typical test sets rows, builds a record with record() or plants one in the stock with hold(),
// makes the call and compares fields. Where nothing may change, it takes snapshot() first and
// expects changed() to be empty. A to D are distinct skill ids and must not be 0, because 0 marks
// an empty skill slot.
constexpr int16_t A = 101, B = 102, C = 103, D = 104;

class SemblanTest : public DatTest {
 protected:
  void SetUp() override {
    DatTest::SetUp();
    // Created after the base SetUp and owned by the fixture, so each test begins with its own
    // tables and can add rows at once.
    tables = std::make_unique<SemblanTables>();
    datGameData().flags[144] = 0;  // no capacity bits: four usable slots
    // -1 means that no slot is equipped; 0 would name the first slot.
    datGameData().equippedStockSlot = -1;
    // A zeroed slot reads as empty. The clearing is needed because untouched game data is not zero
    // here: a later test finds flags 0xA5A5 in a member it left alone, and the set low bit there
    // would make a stock slot look occupied.
    std::memset(datGameData().stock, 0, sizeof datGameData().stock);
    std::memset(datGameData().compendium, 0, sizeof datGameData().compendium);
  }
  // A record of the id with the given stats and no skills.
  static DatSemblan record(uint16_t id, uint8_t level, std::array<int, 3> stat0 = {10, 0, 0}) {
    // Zeroing first gives the fields not set below, such as exp, the skills and word44, a known
    // value; the byte comparisons further down rely on it.
    DatSemblan r{};
    r.flags = 1;
    r.id = id;
    r.level = level;
    // All five stats start at a natural 10. The parameter replaces the three parts of stat 0 in
    // the order natural, bonus, carried, so {90, 5, 3} gives a total of 98. Bonus and carried are
    // signed bytes and may be negative.
    for (int s = 0; s < 5; ++s) r.natural[s] = 10;
    r.natural[0] = static_cast<uint8_t>(stat0[0]);
    r.bonus[0] = static_cast<int8_t>(stat0[1]);
    r.carried[0] = static_cast<int8_t>(stat0[2]);
    return r;
  }
  // Writes the slot directly, past the add functions: no capacity check runs and the compendium
  // gets no entry. That lets a test fill slot 6 or 11 while only four slots are usable.
  static void hold(int slot, uint16_t id) {
    datGameData().stock[slot] = record(id, 1);
    datGameData().stock[slot].word44 = 1000u + static_cast<uint32_t>(slot);  // tells the records apart
  }
  std::unique_ptr<SemblanTables> tables;
};

// ---- The experience curve ----

TEST_F(SemblanTest, ExperienceCurveOfAnOrdinarySemblanFollowsTheScenario) {
  tables->set_base(5, 1, {10, 10, 10, 10, 10});
  const DatSemblan r = record(5, 1);
  // The curve depends on this global mode as well as on the record, so the test sets it before
  // reading totals. Level 2 costs 44 in mode 0 and 37 in mode 1.
  datSetScenarioMode(0);
  EXPECT_EQ(datSemblanGetExpForLevel(&r, 2), 44u);
  EXPECT_EQ(datSemblanGetExpForLevel(&r, 10), 4323u);
  // Levels above 99 are read as 99, and levels 0 and 1 cost nothing.
  EXPECT_EQ(datSemblanGetExpForLevel(&r, 150), datSemblanGetExpForLevel(&r, 99));
  EXPECT_GT(datSemblanGetExpForLevel(&r, 99), datSemblanGetExpForLevel(&r, 98));
  EXPECT_EQ(datSemblanGetExpForLevel(&r, 0), 0u);
  EXPECT_EQ(datSemblanGetExpForLevel(&r, 1), 0u);
  datSetScenarioMode(1);
  EXPECT_EQ(datSemblanGetExpForLevel(&r, 2), 37u);
  EXPECT_EQ(datSemblanGetExpForLevel(&r, 1), 0u);
  EXPECT_EQ(datSemblanGetExpForNextLevel(&r), 37u);
}

TEST_F(SemblanTest, ExperienceCurveOfAPartySemblanIsItsOwnersTable) {
  tables->set_party(195, 4);
  tables->set_party_exp(4, 2, 120);
  tables->set_party_exp(4, 99, 999999);
  // A different total in another owner's row: reading row 3 in place of row 4 would return 77
  // where 120 is expected.
  tables->set_party_exp(3, 2, 77);
  const DatSemblan r = record(195, 1);
  EXPECT_EQ(datSemblanGetExpForLevel(&r, 2), 120u);
  EXPECT_EQ(datSemblanGetExpForLevel(&r, 99), 999999u);
  EXPECT_EQ(datSemblanGetExpForLevel(&r, 120), 999999u);
  EXPECT_EQ(datSemblanGetExpForLevel(&r, 1), 0u);
}

TEST_F(SemblanTest, CanLevelUpComparesTheNextLevelsTotal) {
  tables->set_base(5, 1, {10, 10, 10, 10, 10});
  DatSemblan r = record(5, 1);
  // Experience is a running total, not a remainder within the level. Level 2 needs 44, so 43 is
  // one short and adding 1 is just enough.
  r.exp = 43;
  EXPECT_EQ(datSemblanCanLevelUp(&r), 0);
  datSemblanAddExp(&r, 1);
  EXPECT_EQ(r.exp, 44u);
  EXPECT_EQ(datSemblanCanLevelUp(&r), 1);
  // At level 99 even the largest 32-bit total allows no further level.
  r.level = 99;
  r.exp = 0xFFFFFFFF;
  EXPECT_EQ(datSemblanCanLevelUp(&r), 0);
}

// ---- Level-up rolls ----

TEST_F(SemblanTest, ThreeLevelsAtOnceTakeNineWeightedDraws) {
  tables->set_base(5, 1, {10, 10, 10, 10, 10});
  // The weights add up to 10, which becomes the range of every draw. Stat 4 has weight 0 and can
  // never be picked.
  tables->set_growth(5, {1, 2, 3, 4, 0});
  DatSemblan r = record(5, 1);
  r.exp = datSemblanGetExpForLevel(&r, 4);  // covers levels 2, 3 and 4
  // F = draw + 1 against the running sums 1, 3, 6, 10: stats 0, 1, 1, 2, 2, 2, 3, 3, 3.
  outside().draws = {0, 1, 2, 3, 4, 5, 6, 8, 9};
  SemblanLevelUpRoll roll{};
  // The 0xEE fill shows that the roll writes the whole result: the unused bytes checked below must
  // come back as 0, not as leftovers.
  std::memset(&roll, 0xEE, sizeof roll);
  const DatSemblan before = r;
  // The return value is the total for the level after the last one gained: from level 1, three
  // gains reach 4, so it is the total of level 5.
  EXPECT_EQ(datSemblanRollLevelUps(&r, &roll), datSemblanGetExpForLevel(&r, 5));
  // Three draws per level for three levels make nine, each with the range 10.
  EXPECT_EQ(outside().draw_ranges, std::vector<int32_t>(9, 10));
  EXPECT_EQ(roll.levels, 3);
  EXPECT_EQ(std::vector<uint8_t>(roll.gains, roll.gains + 5), (std::vector<uint8_t>{1, 2, 3, 3, 0}));
  for (int k = 1; k < 34; ++k) EXPECT_EQ(roll.unused1[k - 1], 0) << k;
  EXPECT_EQ(roll.unused39, 0);
  EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0);  // the roll changes nothing
  // Rolling and applying are separate steps. Until this call the record keeps its old level and
  // stats; the call then adds 3 to the level and the gains to the natural stats, so 10 plus {1, 2,
  // 3, 3, 0} gives {11, 12, 13, 13, 10}.
  datSemblanApplyLevelUps(&r, &roll);
  EXPECT_EQ(r.level, 4);
  EXPECT_EQ(std::vector<uint8_t>(r.natural, r.natural + 5), (std::vector<uint8_t>{11, 12, 13, 13, 10}));
}

TEST_F(SemblanTest, CappedStatsLeaveTheWeightsAndMayEndTheDraws) {
  tables->set_base(5, 1, {10, 10, 10, 10, 10});
  tables->set_growth(5, {5, 0, 0, 0, 0});
  DatSemblan r = record(5, 1, {90, 5, 3});  // stat 0 total 98: one more, then capped
  r.exp = datSemblanGetExpForLevel(&r, 3);
  SemblanLevelUpRoll roll{};
  datSemblanRollLevelUps(&r, &roll);
  // Two levels would allow six draws. The first lifts stat 0 from 98 to 99, its weight 5 leaves
  // the sum, and with nothing left to weigh no further draw is made. Both levels still count.
  EXPECT_EQ(outside().draw_ranges, std::vector<int32_t>{5});  // then the only weight is capped
  EXPECT_EQ(roll.levels, 2);
  EXPECT_EQ(roll.gains[0], 1);

  // The log of ranges grows across calls, so it is emptied before each further roll that is
  // checked.
  outside().draw_ranges.clear();
  DatSemblan capped = record(5, 1, {95, 4, 0});  // total 99
  capped.exp = datSemblanGetExpForLevel(&capped, 3);
  datSemblanRollLevelUps(&capped, &roll);
  EXPECT_TRUE(outside().draw_ranges.empty());
  EXPECT_EQ(roll.levels, 2);
  EXPECT_EQ(roll.gains[0], 0);

  // A negative total reads as a large unsigned value and never gains.
  outside().draw_ranges.clear();
  // The total is 2 - 10 = -8. Compared as unsigned it lies far above the cap, so the stat counts
  // as full and its weight is dropped.
  DatSemblan negative = record(5, 1, {2, -10, 0});
  negative.exp = datSemblanGetExpForLevel(&negative, 2);
  datSemblanRollLevelUps(&negative, &roll);
  EXPECT_TRUE(outside().draw_ranges.empty());
}

TEST_F(SemblanTest, LevelNinetyNineGainsNothing) {
  tables->set_base(5, 1, {10, 10, 10, 10, 10});
  tables->set_growth(5, {1, 1, 1, 1, 1});
  DatSemblan r = record(5, 99);
  r.exp = 0xFFFFFFFF;
  SemblanLevelUpRoll roll{};
  // Level 100 is read as 99, so the total returned at the top is that of level 99 itself.
  EXPECT_EQ(datSemblanRollLevelUps(&r, &roll), datSemblanGetExpForLevel(&r, 99));
  EXPECT_EQ(roll.levels, 0);
  EXPECT_TRUE(outside().draw_ranges.empty());
  // One level short of the top: stops after 99.
  r.level = 97;
  // From 97 the roll can gain levels 98 and 99, and two levels at three draws each make six. The
  // log was empty before this call.
  datSemblanRollLevelUps(&r, &roll);
  EXPECT_EQ(roll.levels, 2);
  EXPECT_EQ(outside().draw_ranges.size(), 6u);
}

TEST_F(SemblanTest, PartySemblanGainsTheRowsBytesUpToTheCap) {
  tables->set_party(194, 3);
  tables->set_party_exp(3, 2, 50);
  tables->set_party_exp(3, 3, 100);
  tables->set_party_exp(3, 4, 1000);
  tables->set_party_gain(194, 2, 0, 5);  // total 97 + 5: capped at 2
  tables->set_party_gain(194, 2, 1, 3);
  tables->set_party_gain(194, 3, 0, 5);  // stat 0 is full by then
  tables->set_party_gain(194, 3, 1, 1);
  DatSemblan r = record(194, 1, {97, 0, 0});
  // 100 covers level 2 (50) and level 3 (100) but not level 4 (1000), so two levels are gained and
  // 1000 is returned as the next total.
  r.exp = 100;
  SemblanLevelUpRoll roll{};
  EXPECT_EQ(datSemblanRollLevelUps(&r, &roll), 1000u);
  EXPECT_EQ(roll.levels, 2);
  // Stat 0 stands at 97 and the cap is 99, so of the 5 points offered at level 2 just 2 are taken
  // and the 5 at level 3 add nothing. Stat 1 has room and takes 3 + 1 = 4.
  EXPECT_EQ(roll.gains[0], 2);
  EXPECT_EQ(roll.gains[1], 4);
  EXPECT_TRUE(outside().draw_ranges.empty());
}

// ---- Building a record ----

// Without a disc the Semblan tables are never loaded: their row words are 0, so Semblan 0's rows
// start at guest address 0. Building and rolling it reads zeros instead of faulting.
TEST_F(SemblanTest, RowsOfTablesNeverLoadedReadAsZeros) {
  // Overrides the words after the fixture has built its tables, so the rows of id 0 are looked up
  // from address 0.
  for (GuestAddress w : {kDatSemblanBaseRowsWord, kDatSemblanGrowthRowsWord, kDatPartySemblanRowsWord})
    qz_guest_write32(w, 0);
  DatSemblan r;
  datSemblanInit(&r, 0);
  EXPECT_EQ(r.id, 0);
  EXPECT_EQ(std::vector<uint8_t>(r.natural, r.natural + 5), (std::vector<uint8_t>(5, 0)));
  r.exp = datSemblanGetExpForLevel(&r, 3);
  SemblanLevelUpRoll roll{};
  datSemblanRollLevelUps(&r, &roll);
  EXPECT_TRUE(outside().draw_ranges.empty());  // every weight is 0: no draw
  EXPECT_EQ(std::vector<uint8_t>(roll.gains, roll.gains + 5), (std::vector<uint8_t>(5, 0)));
}

TEST_F(SemblanTest, InitBuildsTheRecordFromItsRows) {
  tables->set_base(7, 1, {3, 4, 5, 6, 7}, 0, 0x42);
  // A start skill is an entry whose first value is 0 and second is 1. Of the five entries A and B
  // qualify; 55 and 77 fail on the second value and 66 on the first. The skipped ones leave no
  // gap, so A and B land in slots 0 and 1.
  tables->set_growth(7, {1, 1, 1, 1, 1},
                     {{0, 1, A}, {0, 0, 55}, {3, 1, 66}, {0, 2, 77}, {0, 1, B}});
  DatSemblan r;
  // The 0x5A pattern separates the bytes that the init writes from those it leaves alone: flags,
  // pad6 and pad43 must still hold it afterwards.
  std::memset(&r, 0x5A, sizeof r);
  datSemblanInit(&r, 7);
  EXPECT_EQ(r.flags, 0x5A5A);  // the caller sets the flags
  EXPECT_EQ(r.id, 7);
  EXPECT_EQ(r.level, 1);
  EXPECT_EQ(r.byte5, 0x42);
  EXPECT_EQ(r.pad6[0], 0x5A);
  EXPECT_EQ(r.pad43, 0x5A);
  EXPECT_EQ(r.exp, 0u);
  EXPECT_EQ(r.word44, 0u);
  EXPECT_EQ(r.word48, 0u);
  EXPECT_EQ(std::vector<uint8_t>(r.natural, r.natural + 5), (std::vector<uint8_t>{3, 4, 5, 6, 7}));
  // The OR is 0 only when both the bonus and the carried value of the stat are 0.
  for (int s = 0; s < 5; ++s) EXPECT_EQ(r.bonus[s] | r.carried[s], 0);
  EXPECT_EQ(std::vector<int16_t>(r.skills, r.skills + 8), (std::vector<int16_t>{A, B, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(outside().draw_ranges.empty());
}

TEST_F(SemblanTest, StartSkillsPastEightSlotsAreDropped) {
  tables->set_base(8, 3, {1, 1, 1, 1, 1});
  // Nine entries qualify for eight slots. The first eight are kept in row order and the ninth is
  // left out.
  tables->set_growth(8, {1, 1, 1, 1, 1},
                     {{0, 1, 1}, {0, 1, 2}, {0, 1, 3}, {0, 1, 4}, {0, 1, 5}, {0, 1, 6}, {0, 1, 7}, {0, 1, 8}, {0, 1, 9}});
  DatSemblan r{};
  datSemblanInit(&r, 8);
  EXPECT_EQ(std::vector<int16_t>(r.skills, r.skills + 8), (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(r.level, 3);
  // A Semblan that starts at level 3 also starts with that level's total, so experience and level
  // agree from the beginning.
  EXPECT_EQ(r.exp, datSemblanGetExpForLevel(&r, 3));
}

// ---- Skill slots ----

TEST_F(SemblanTest, SettingAndFindingSkills) {
  DatSemblan r = record(5, 1);
  r.skills[0] = A;
  r.skills[2] = B;
  // The new skill goes into the first empty slot, here the hole at index 1, and not behind the
  // last skill.
  EXPECT_EQ(datSemblanSetSkill(&r, C), 1);
  EXPECT_EQ(r.skills[1], C);
  EXPECT_EQ(datSemblanFindSkillIdx(&r, B), 2);
  EXPECT_EQ(datSemblanFindSkillIdx(&r, D), -1);
  EXPECT_EQ(datSemblanCountValidSkills(&r), 3);
  for (int16_t k = 0; k < 8; ++k) r.skills[k] = static_cast<int16_t>(200 + k);
  const DatSemblan full = r;
  // With no empty slot the call returns 0 and leaves every byte of the record as it was.
  EXPECT_EQ(datSemblanSetSkill(&r, D), 0);
  EXPECT_EQ(std::memcmp(&full, &r, sizeof r), 0);
  EXPECT_EQ(datSemblanCountValidSkills(&r), 8);
}

TEST_F(SemblanTest, ResetSkillClosesTheGapOfAPackedList) {
  DatSemblan r = record(5, 1);
  const int16_t skills[8] = {A, B, C, D, 0, 0, 0, 0};
  std::memcpy(r.skills, skills, sizeof skills);
  // Returns 1 when the skill was found. C and D each move up one slot and keep their order; a
  // second call for the same skill returns 0 and moves nothing.
  EXPECT_EQ(datSemblanResetSkill(&r, B), 1);
  EXPECT_EQ(std::vector<int16_t>(r.skills, r.skills + 8), (std::vector<int16_t>{A, C, D, 0, 0, 0, 0, 0}));
  EXPECT_EQ(datSemblanResetSkill(&r, B), 0);
  EXPECT_EQ(std::vector<int16_t>(r.skills, r.skills + 8), (std::vector<int16_t>{A, C, D, 0, 0, 0, 0, 0}));
}

TEST_F(SemblanTest, CompactionOfAnUnpackedListKeepsTheGamesDuplicates) {
  struct Case {
    std::vector<int16_t> in, out;
  };
  // The result is not always packed. In the first row B appears twice, at 1 and 2, C moves just
  // from 5 to 4, and a hole stays at 3. A single one-slot gap, as in the fourth row, closes
  // properly.
  const Case cases[] = {
      {{A, 0, 0, B, 0, C, 0, 0}, {A, B, B, 0, C, 0, 0, 0}},
      {{0, A, 0, 0, 0, 0, 0, 0}, {A, 0, 0, 0, 0, 0, 0, 0}},
      {{0, A, 0, B, 0, 0, 0, 0}, {A, 0, B, 0, 0, 0, 0, 0}},
      {{A, B, 0, C, 0, 0, 0, 0}, {A, B, C, 0, 0, 0, 0, 0}},
      {{A, B, C, D, 1, 2, 3, 4}, {A, B, C, D, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    DatSemblan r = record(5, 1);
    std::memcpy(r.skills, c.in.data(), 16);
    datSemblanMoveValidSkillsOnTop(&r);
    EXPECT_EQ(std::vector<int16_t>(r.skills, r.skills + 8), c.out);
  }
}

TEST_F(SemblanTest, SkillListsOfTheRows) {
  tables->set_growth(9, {1, 1, 1, 1, 1}, {{0, 1, A}, {4, 1, B}, {0, 0, 0}, {6, 1, C}, {0, 1, D}, {7, 2, 99}});
  int16_t out[16] = {};
  int32_t count = -1;
  // Collects the start skills in row order, here A and D, and overwrites the count. The entries
  // {0, 0, 0} and {7, 2, 99} are left out because their second value is not 1.
  func_00176fb0(9, out, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(out[0], A);
  EXPECT_EQ(out[1], D);
  // The result is the number of later-learned entries that come before the skill: none before B,
  // one before C.
  EXPECT_EQ(FUN_001770D0(9, B), 0);
  EXPECT_EQ(FUN_001770D0(9, C), 1);
  EXPECT_EQ(FUN_001770D0(9, 999), 2);  // absent: all later-learned entries
  // For a party Semblan the same two functions read the list in its party row.
  tables->set_party(200, 5, {{0, 1, C}, {2, 1, A}, {0, 1, B}});
  func_00176fb0(200, out, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(out[0], C);
  EXPECT_EQ(out[1], B);
  EXPECT_EQ(FUN_001770D0(200, A), 0);
}

// ---- The stock ----

TEST_F(SemblanTest, CapacityComesFromTheBitsInOrder) {
  struct Case {
    uint32_t bits;
    int capacity, level;
  };
  // When several bits are set, one decides and the capacities are not added up: 0x1002 gives 10
  // slots and not 6, and 0x7 gives the same 12 as 0x4 alone. Bit 0x10 has no effect.
  const Case cases[] = {{0, 4, 0},      {0x1000, 6, 1}, {0x2000, 8, 2}, {0x3001, 9, 3},
                        {0x1002, 10, 4}, {0x7, 12, 5},  {0x4, 12, 5},   {0x10, 4, 0}};
  for (const Case& c : cases) {
    datGameData().flags[144] = c.bits;
    EXPECT_EQ(datSemblanGetHeroStockCapacity(), c.capacity) << std::hex << c.bits;
    EXPECT_EQ(func_001755c0(), c.level) << std::hex << c.bits;
  }
  for (int level = 0; level <= 5; ++level) {
    // The setter and the getter must agree for every level, even with the bits of the previous
    // round still in the word.
    func_001754a0(level);
    EXPECT_EQ(func_001755c0(), level);
  }
}

TEST_F(SemblanTest, SearchesStopAtTheUsableSlots) {
  for (int k = 0; k < 4; ++k) hold(k, static_cast<uint16_t>(10 + k));
  // This record lies beyond the four usable slots. Searches and counts ignore it until the
  // capacity grows.
  hold(6, 30);
  EXPECT_EQ(FUN_001748c0(), -1);  // slot 4 is free but not usable
  EXPECT_EQ(datSemblanCountHeroSemblans(), 4);
  EXPECT_EQ(datSemblanGetHeroSemblanById(30), nullptr);
  EXPECT_EQ(datSemblanGetHeroSemblanById(12), &datGameData().stock[2]);
  EXPECT_EQ(datSemblanAddHeroSemblan(5), nullptr);
  datGameData().flags[144] = 0x3001;  // nine usable slots
  EXPECT_EQ(FUN_001748c0(), 4);
  // With nine usable slots the record in slot 6 joins the first four, which makes five, and slot 4
  // becomes the first free one.
  EXPECT_EQ(datSemblanCountHeroSemblans(), 5);
  EXPECT_EQ(datSemblanGetHeroSemblanById(30), &datGameData().stock[6]);
}

TEST_F(SemblanTest, AddingANewSemblanKeepsTheSlotsHeartMarksAndRegisters) {
  tables->set_base(5, 1, {1, 2, 3, 4, 5});
  hold(0, 10);
  datGameData().stock[1].flags = 0xFFFE;  // not valid; old marks in bits 2 and 3
  DatSemblan* s = FUN_00174e70(5);
  ASSERT_EQ(s, &datGameData().stock[1]);
  // 0xD is the valid bit 0 plus the marks in bits 2 and 3. Out of the old 0xFFFE just those two
  // marks survive.
  EXPECT_EQ(s->flags, 0xD);
  EXPECT_EQ(s->id, 5);
  EXPECT_EQ(datGameData().compendium[5].flags, 0xD);
  EXPECT_EQ(datGameData().compendium[5].natural[4], 5);
}

TEST_F(SemblanTest, AddingToAFullStockChangesNothing) {
  tables->set_base(5, 1, {1, 2, 3, 4, 5});
  for (int k = 0; k < 4; ++k) hold(k, static_cast<uint16_t>(10 + k));
  // The snapshot also shows that a refused add leaves no entry in the compendium.
  const auto before = snapshot();
  EXPECT_EQ(FUN_00174e70(5), nullptr);
  EXPECT_EQ(datSemblanAddHeroSemblan(5), nullptr);
  const DatSemblan copy = record(5, 3);
  EXPECT_EQ(datSemblanAddHeroSemblanCopy(&copy), 0);
  EXPECT_TRUE(changed(before).empty());
}

TEST_F(SemblanTest, AddingACopyKeepsItsValuesAndMarks) {
  tables->set_base(5, 1, {1, 2, 3, 4, 5});
  DatSemblan copy = record(5, 17);
  // The low bit is clear in this copy. The stored flags become 0xD: the two marks are kept, the
  // valid bit is added and the high bits are dropped.
  copy.flags = 0xFFF0 | 0xC;
  copy.exp = 12345;
  EXPECT_EQ(datSemblanAddHeroSemblanCopy(&copy), 1);
  EXPECT_EQ(datGameData().stock[0].flags, 0xD);
  // Level 17 comes from the copy; a record built from the row would start at 1.
  EXPECT_EQ(datGameData().stock[0].level, 17);
  EXPECT_EQ(datGameData().stock[0].exp, 12345u);
  EXPECT_EQ(datGameData().compendium[5].level, 17);
}

TEST_F(SemblanTest, RemovalShiftsTheLaterSlotsAndFollowsTheEquippedSemblan) {
  datGameData().flags[144] = 0x7;
  for (int k = 0; k < 5; ++k) hold(k, static_cast<uint16_t>(10 + k));
  hold(11, 21);
  datGameData().equippedStockSlot = 4;
  // The slots after 2 each move up by one, empty ones included: 13 goes to slot 2, 14 to slot 3,
  // and 21 from slot 11 to 10. Nothing moves into slot 11, which is zeroed.
  EXPECT_EQ(datSemblanRemoveHeroSemblan(2), 1);
  EXPECT_EQ(datGameData().stock[2].id, 13);
  EXPECT_EQ(datGameData().stock[3].id, 14);
  EXPECT_EQ(datGameData().stock[10].id, 21);
  // word44 was 1004 in slot 4, so the whole record travels and not just its id.
  EXPECT_EQ(datGameData().stock[3].word44, 1004u);
  const DatSemblan zero{};
  EXPECT_EQ(std::memcmp(&datGameData().stock[11], &zero, sizeof zero), 0);
  // The equipped index drops from 4 to 3 and so still names the record with id 14.
  EXPECT_EQ(datGameData().equippedStockSlot, 3);
  EXPECT_EQ(datSemblanRemoveHeroSemblan(5), 0);  // empty now
}

TEST_F(SemblanTest, RemovingTheEquippedSemblanKeepsTheIndex) {
  for (int k = 0; k < 3; ++k) hold(k, static_cast<uint16_t>(10 + k));
  datGameData().equippedStockSlot = 1;
  EXPECT_EQ(datSemblanRemoveHeroSemblanById(11), 1);
  // Removing the equipped slot itself does not lower the index, unlike removing an earlier one.
  // The index then names whatever moved into the slot.
  EXPECT_EQ(datGameData().equippedStockSlot, 1);
  EXPECT_EQ(datGameData().stock[1].id, 12);  // the record that moved up
  datGameData().equippedStockSlot = 1;
  EXPECT_EQ(datSemblanRemoveHeroSemblan(1), 1);
  EXPECT_EQ(datGameData().equippedStockSlot, 1);  // now an empty slot
  EXPECT_EQ(datSemblanHeroSemblanValid(1), 0);
  EXPECT_EQ(datSemblanRemoveHeroSemblanById(77), 0);
  // With no equipped slot the index stays -1.
  datGameData().equippedStockSlot = -1;
  EXPECT_EQ(datSemblanRemoveHeroSemblan(0), 1);
  EXPECT_EQ(datGameData().equippedStockSlot, -1);
}

TEST_F(SemblanTest, Equipping) {
  hold(0, 10);
  hold(2, 12);
  // Slot 1 is empty, so the call returns 0 and the previous choice stays. The failing calls below
  // keep it in the same way.
  EXPECT_EQ(datSemblanSetEquippedHeroSemblan(1), 0);
  EXPECT_EQ(datGameData().equippedStockSlot, -1);
  EXPECT_EQ(datSemblanSetEquippedHeroSemblan(2), 1);
  EXPECT_EQ(datSemblanGetEquippedHeroSemblanSlot(), 2);
  EXPECT_EQ(datSemblanGetEquippedHeroSemblanId(), 12);
  EXPECT_EQ(datSemblanSetEquippedHeroSemblan(9), 0);  // not usable
  EXPECT_EQ(datSemblanEquipHeroSemblanById(10), 1);
  EXPECT_EQ(datGameData().equippedStockSlot, 0);
  EXPECT_EQ(datSemblanEquipHeroSemblanById(99), 0);
  EXPECT_EQ(datGameData().equippedStockSlot, 0);
}

TEST_F(SemblanTest, GivingCharactersTheirSemblans) {
  tables->set_base(5, 1, {1, 2, 3, 4, 5});
  tables->set_base(193, 4, {9, 9, 9, 9, 9});
  tables->set_party(193, 3, {{0, 1, A}});
  tables->set_party_exp(3, 4, 300);
  // Every later level costs 1000000, so an experience of 300 can only be the total of level 4.
  for (int level = 5; level <= 99; ++level) tables->set_party_exp(3, level, 1000000);
  datInitSemblan(1);
  // For the hero one call adds the Semblan to the stock, equips its slot and registers it.
  EXPECT_EQ(datSemblanSetPcSemblan(1, 5), 1);
  EXPECT_EQ(datGameData().equippedStockSlot, 0);
  EXPECT_EQ(datGameData().stock[0].flags, 1);
  EXPECT_EQ(datGameData().compendium[5].id, 5);

  datInitSemblan(3);
  EXPECT_EQ(datSemblanSetPcSemblan(3, 193), 1);
  // Character 3 is kept in members[1]; the test of datInitSemblan below finds character 4 in
  // members[2].
  const DatSemblan& m = datGameData().members[1].semblan;
  EXPECT_EQ(m.flags, 1);
  EXPECT_EQ(m.level, 4);
  EXPECT_EQ(m.exp, 300u);
  EXPECT_EQ(m.skills[0], A);
  EXPECT_EQ(datGameData().compendium[193].flags, 0);  // a member's Semblan is not registered

  const auto before = snapshot();
  // Character 11 is accepted with a return value of 1, but no data changes.
  EXPECT_EQ(datSemblanSetPcSemblan(11, 5), 1);
  EXPECT_TRUE(changed(before).empty());
}

TEST_F(SemblanTest, GivingTheHeroASemblanWithAFullStockEquipsAnExistingOne) {
  tables->set_base(5, 1, {1, 2, 3, 4, 5});
  hold(0, 10);
  hold(1, 5);
  hold(2, 12);
  hold(3, 5);
  // All four usable slots are taken and id 5 sits in slots 1 and 3. The first match is equipped,
  // and its word44 of 1001 shows that the record was not rebuilt.
  EXPECT_EQ(datSemblanSetPcSemblan(1, 5), 1);
  EXPECT_EQ(datGameData().equippedStockSlot, 1);
  EXPECT_EQ(datGameData().stock[1].word44, 1001u);
}

TEST_F(SemblanTest, InitClearsTheCharactersRecords) {
  hold(0, 10);
  // Slot 11 is outside the usable slots, yet the init must clear it too.
  hold(11, 11);
  datGameData().equippedStockSlot = 0;
  datInitSemblan(1);
  EXPECT_EQ(datGameData().equippedStockSlot, -1);
  const DatSemblan zero{};
  for (const DatSemblan& s : datGameData().stock) EXPECT_EQ(std::memcmp(&s, &zero, sizeof zero), 0);
  datInitSemblan(4);
  EXPECT_EQ(std::memcmp(&datGameData().members[2].semblan, &zero, sizeof zero), 0);
  // The neighbouring member still holds the fill pattern, so exactly one member record was
  // cleared.
  EXPECT_EQ(datGameData().members[3].semblan.flags, 0xA5A5);
  // A fill without zero bytes makes every cleared byte count as a change, so the run below shows
  // the full extent: 13312 bytes, which is 256 records of 52 bytes. The end of a run is inclusive,
  // hence the -1.
  std::memset(datGameData().compendium, 0x11, sizeof datGameData().compendium);
  const auto before = snapshot();
  datCompendiumInit();
  const auto runs = changed(before);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].first, 0x836E1Cu);
  EXPECT_EQ(runs[0].second, 0x836E1Cu + 13312 - 1);
}

// ---- The compendium registration ----

TEST_F(SemblanTest, RegistrationHappensOnceAndNeverForExcludedRows) {
  tables->set_base(5, 1, {1, 1, 1, 1, 1});
  tables->set_base(6, 1, {1, 1, 1, 1, 1}, 0x08);
  tables->set_base(7, 1, {1, 1, 1, 1, 1}, 0x20);
  // 0xD7 has every bit set except 0x08 and 0x20, the two that exclude a row. None of the others
  // prevents registration.
  tables->set_base(8, 1, {1, 1, 1, 1, 1}, 0xD7);
  DatSemblan first = record(5, 3);
  // The return value tells three cases apart: nullptr for a new entry, the existing entry when the
  // id is already registered, and the argument itself when the row is excluded. The first record
  // stays, so level 3 is not replaced by 40.
  EXPECT_EQ(FUN_0017cd30(&first), nullptr);
  DatSemblan second = record(5, 40);
  EXPECT_EQ(FUN_0017cd30(&second), &datGameData().compendium[5]);
  EXPECT_EQ(datGameData().compendium[5].level, 3);
  for (uint16_t id : {6, 7}) {
    DatSemblan r = record(id, 2);
    EXPECT_EQ(FUN_0017cd30(&r), &r);
    EXPECT_EQ(datGameData().compendium[id].flags, 0);
  }
  DatSemblan other = record(8, 2);
  EXPECT_EQ(FUN_0017cd30(&other), nullptr);
}

TEST_F(SemblanTest, RegistrationOfAnIdPastTheCompendiumCopiesNothing) {
  // The compendium holds ids 0 to 255, so 256 is the first id outside it. It is answered like an
  // excluded row, with the argument itself.
  DatSemblan r = record(256, 2);
  const auto before = snapshot();
  EXPECT_EQ(FUN_0017cd30(&r), &r);
  EXPECT_TRUE(changed(before).empty());  // the event flags after the compendium stay
}

// ---- Stats ----

TEST_F(SemblanTest, TotalsAndStatsWithEquipment) {
  datGameData().heroEquipIdx[3] = -1;
  struct Case {
    int natural, bonus, carried, total, withEquipment;
  };
  // The first row adds up to 102 and is cut to 99. In the second, 5 - 10 = -5 stays negative in
  // the plain total, and just the variant with equipment raises it to 0.
  const Case cases[] = {{95, 3, 4, 99, 99}, {5, -10, 0, -5, 0}, {40, 2, -1, 41, 41}, {99, 0, 0, 99, 99}};
  for (const Case& c : cases) {
    const DatSemblan r = record(5, 1, {c.natural, c.bonus, c.carried});
    EXPECT_EQ(datSemblanGetTotalStat(&r, 0), c.total);
    EXPECT_EQ(FUN_00173a00(&r, 0), c.total);
    EXPECT_EQ(datSemblanGetStatWithEquipment(&r, 0), c.withEquipment);
  }
  const DatSemblan r = record(5, 1, {50, -3, -2});
  EXPECT_EQ(datSemblanGetNaturalStat(&r, 0), 50);
  // The single parts come back as unsigned bytes, so -3 reads as 253 and -2 as 254.
  EXPECT_EQ(datSemblanGetBonusStat(&r, 0), 253);
  EXPECT_EQ(datSemblanGetStat3(&r, 0), 254);
}

TEST_F(SemblanTest, EquipmentBonusCountsTheOwnersAddedEffects) {
  datGameData().heroEquipIdx[3] = -1;
  datGameData().members[1].equipIdx[3] = -1;
  tables->set_party(196, 3);
  // Keys pair a character with an effect and values say how often it is present. For the hero (1),
  // effect 2 gives stat 0 two points, effect 6 gives stat 2 one point each time, and effect 138
  // gives 3 to each stat checked. For character 3, effect 141 gives 10 and effect 15 gives stat 1
  // five points each time.
  outside().effect_counts = {{{1, 2}, 1}, {{1, 6}, 2}, {{1, 138}, 1}, {{3, 141}, 1}, {{3, 15}, 3}};
  const DatSemblan hero = record(5, 1);
  EXPECT_EQ(datSemblanGetEquipmentStatBonus(&hero, 0), 2 + 3);
  EXPECT_EQ(datSemblanGetEquipmentStatBonus(&hero, 1), 3);
  EXPECT_EQ(datSemblanGetEquipmentStatBonus(&hero, 2), 2 + 3);  // effect 6 is stat 2's +1
  const DatSemblan party = record(196, 1);
  EXPECT_EQ(datSemblanGetEquipmentStatBonus(&party, 0), 10);
  EXPECT_EQ(datSemblanGetEquipmentStatBonus(&party, 1), 10 + 15);
  // The bonus is added as a signed byte and the sum clamped.
  const DatSemblan strong = record(196, 1, {80, 0, 0});
  EXPECT_EQ(datSemblanGetStatWithEquipment(&strong, 1), 10 + 25);
  // 13 times 10 is 130, which wraps to -126 as a signed byte. 80 - 126 = -46 is then raised to 0.
  outside().effect_counts[{3, 141}] = 13;  // 130 reads as -126
  EXPECT_EQ(datSemblanGetStatWithEquipment(&strong, 0), 0);
}

TEST_F(SemblanTest, StatChangesByCharacterAndSlot) {
  tables->set_base(5, 1, {1, 1, 1, 1, 1});
  hold(0, 5);
  datGameData().equippedStockSlot = 0;
  DatSemblan* s = &datGameData().stock[0];
  s->natural[2] = 80;
  EXPECT_EQ(datSemblanAddToNaturalStat(s, 2, 200), 80 - 56);  // 200 is -56 as a signed byte
  EXPECT_EQ(s->natural[2], 24);
  EXPECT_EQ(datSemblanAddToNaturalStat(s, 2, -100), 0);
  // Natural stats stay between 0 and 99: the call above stopped 24 - 100 at 0, and 0 + 120 stops
  // at 99 here.
  EXPECT_EQ(datSemblanAddToNaturalStatHeroSemblan(0, 2, 120), 99);
  EXPECT_EQ(datSemblanAddToNaturalStatHeroSemblan(1, 2, 5), 0);  // empty slot
  // Just the low byte 0xFE is stored, which is -2. The returned pointer is the record equipped by
  // the hero.
  EXPECT_EQ(datSemblanSetBonusStatByPcId(1, 3, 0x1FE), s);
  EXPECT_EQ(s->bonus[3], -2);
  datSemblanAddToBonusStatByPcId(1, 3, 3);
  EXPECT_EQ(s->bonus[3], 1);
  // Unlike a natural stat, a bonus is not clamped: 1 + 127 = 128 is stored as -128.
  datSemblanAddToBonusStatByPcId(1, 3, 0x7F);
  EXPECT_EQ(s->bonus[3], -128);  // wraps at 8 bits
  EXPECT_EQ(func_00173510(1, 2), 99);
  EXPECT_EQ(datSemblanGetLevelByPcId(1), 1);
  EXPECT_EQ(datSemblanGetSkillsByPcId(1), s->skills);
}

TEST_F(SemblanTest, FusionCarryOver) {
  DatSemblan result = record(5, 1);
  result.carried[0] = 1;
  DatSemblan* a = &datGameData().stock[0];
  DatSemblan* b = &datGameData().stock[1];
  *a = record(6, 1);
  *b = record(7, 1);
  a->bonus[0] = 2;
  b->bonus[0] = 3;
  a->carried[0] = 4;
  b->carried[0] = 5;
  a->bonus[1] = -1;  // reads as 255: the game gives 99
  // The sources are passed as guest addresses, so the two records live in the stock and not in
  // local variables.
  const GuestAddress sources[2] = {qz_h2g(a), qz_h2g(b)};
  EXPECT_EQ(FUN_00176ac0(&result, sources, 2), 0);
  // The carried value that the result already had takes part: 1 + 5 + 4 = 10. Stat 2 has nothing
  // to inherit and stays 0.
  EXPECT_EQ(result.carried[0], 1 + 5 + 4);
  EXPECT_EQ(result.carried[1], 99);
  EXPECT_EQ(result.carried[2], 0);
  const DatSemblan unchanged = result;
  // With a source count of 0 the result is left exactly as it was.
  FUN_00176ac0(&result, sources, 0);
  EXPECT_EQ(std::memcmp(&unchanged, &result, sizeof result), 0);

  DatSemblan dst = record(9, 1);
  FUN_00176c80(&dst, a);
  EXPECT_EQ(dst.bonus[0], 2);
  EXPECT_EQ(dst.carried[0], 4);
  // Puts the source's bonus of 3 into the carried value, not its carried 5, and leaves the
  // target's bonus alone. The call before it copied both parts one to one.
  FUN_00176d10(&dst, b);
  EXPECT_EQ(dst.carried[0], 3);
  EXPECT_EQ(dst.bonus[0], 2);
}

TEST_F(SemblanTest, HeartItemStateAffinitiesAndNames) {
  DatSemblan r = record(5, 1);
  // Bit 3 counts only together with bit 2: 0xD gives state 2, while 0x9 gives 0 like a record with
  // no mark.
  const std::pair<uint16_t, int> states[] = {{0x1, 0}, {0x5, 1}, {0xD, 2}, {0x9, 0}};
  for (auto [flags, state] : states) {
    r.flags = flags;
    EXPECT_EQ(FUN_00176600(&r), state) << flags;
  }
  tables->set_affinity(5, 15, -2);
  tables->set_affinity(5, 3, 0x0814);
  // The 16-bit entry is returned without sign extension and with bit 16 set: -2 becomes 0xFFFE and
  // then 0x1FFFE.
  EXPECT_EQ(datSemblanGetAffinity(&r, 15), 0x1FFFEu);
  EXPECT_EQ(datSemblanGetAffinity(&r, 3), 0x10814u);
  EXPECT_EQ(datSemblanIsPartySemblan(&r), 0);
  // 223 is the last id that counts as a party Semblan.
  r.id = 223;
  EXPECT_EQ(datSemblanIsPartySemblan(&r), 1);
  r.id = 224;
  EXPECT_EQ(datSemblanIsPartySemblan(&r), 0);
  tables->set_name(5, "Ardent");
  EXPECT_STREQ(datSemblanGetRow(5), "Ardent");
}

}  // namespace
}  // namespace dat_test
