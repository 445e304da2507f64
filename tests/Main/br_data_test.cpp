// The battle result's rules: experience scaling and growth shares, the learn window, the skills
// still to come, the shift and item targets of a stock Semblan with scripted draws, and the hero
// Semblan's starting experience.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/process.h"
#include "Main/Battle/Result/br_data.h"
#include "dat_fixture.h"
#include "platform/runtime/ee_float.h"
#include "semblan_tables.h"

namespace dat_test {
namespace {

std::vector<int>& asserts() {
  static std::vector<int> v;
  return v;
}
// The lines of this module's reports (the data store's own are not counted here).
void on_assert(const char* source, int line) {
  if (std::string(source) == "src/Main/Battle/Result/br_data") asserts().push_back(line);
}

class BrDataTest : public DatTest {
 protected:
  void SetUp() override {
    DatTest::SetUp();
    tables = std::make_unique<SemblanTables>();
    datGameData().flags[144] = 0;  // four usable stock slots
    datGameData().equippedStockSlot = -1;
    std::memset(datGameData().stock, 0, sizeof datGameData().stock);
    next_ = tables->end();
    rates_ = take(kBrExpLevelRateWord, 21 * 4);
    encounters_ = take(kBrEncountTableWord, 8 * kBrEncountRowBytes);
    evo_ = take(kBrEvolutionListWord, 32 * sizeof(BrEvoRow));
    change_ = take(kBrItemChangeListWord, 32 * sizeof(BrEvoRow));
    fallback_ = take(kBrFallbackListWord, 2 * kBrFallbackCount);
    items_ = take(kBrLevelItemTableWord, 32 * sizeof(BrLevelItemRow));
    // Rates 0.5, 0.625, ... 3.0 by index: every index gives its own exact value.
    for (int i = 0; i < 21; ++i) {
      const float r = 0.5f + 0.125f * static_cast<float>(i);
      std::memcpy(qz_g2h(rates_ + 4 * i), &r, 4);
    }
    qz_guest_write32(encounters_ + kBrEncountRowBytes * kFixedEncounter, 0x80);
    qz_guest_write32(encounters_ + kBrEncountRowBytes * kOtherFlagsEncounter, 0xFFFFFF7Fu);
    asserts().clear();
    Q_AssertObserve(on_assert);
    brDataUseRandom(random_draw);
  }
  void TearDown() override {
    brDataUseRandom(nullptr);
    Q_AssertObserve(nullptr);
    DatTest::TearDown();
  }
  GuestAddress take(GuestAddress word, uint32_t bytes) {
    const GuestAddress a = next_;
    std::memset(qz_g2h(a), 0, bytes);
    qz_guest_write32(word, a);
    next_ = (a + bytes + 15) & ~15u;
    return a;
  }
  static void put_rows(GuestAddress at, std::initializer_list<BrEvoRow> rows) {
    for (const BrEvoRow& r : rows) {
      std::memcpy(qz_g2h(at), &r, sizeof r);
      at += sizeof r;
    }
  }
  void put_items(std::initializer_list<BrLevelItemRow> rows) {
    GuestAddress at = items_;
    for (const BrLevelItemRow& r : rows) {
      std::memcpy(qz_g2h(at), &r, sizeof r);
      at += sizeof r;
    }
  }
  void put_fallback(std::initializer_list<uint16_t> ids) {
    int i = 0;
    for (uint16_t id : ids) std::memcpy(qz_g2h(fallback_ + 2 * i++), &id, 2);
  }
  static void hold(int slot, uint16_t id, uint8_t level) {
    DatSemblan& s = datGameData().stock[slot];
    s = DatSemblan{};
    s.flags = 1;
    s.id = id;
    s.level = level;
  }
  // Sets the hero's experience to the least that gives the level.
  static void hero_level(int level) {
    uint32_t exp = 0;
    while (datLevelFromExp(static_cast<int32_t>(exp)) < level) ++exp;
    datSetExp(1, exp);
    ASSERT_EQ(datLevelFromExp(static_cast<int32_t>(datGetExp(1))), level);
  }
  static void draws(std::vector<uint32_t> v) {
    outside().engine_draws = std::move(v);
    outside().engine_draws_taken = 0;
  }
  static size_t draws_taken() { return outside().engine_draws_taken; }

  static constexpr int kPlainEncounter = 1, kFixedEncounter = 2, kOtherFlagsEncounter = 3;
  std::unique_ptr<SemblanTables> tables;
  GuestAddress next_ = 0, rates_ = 0, encounters_ = 0, evo_ = 0, change_ = 0, fallback_ = 0, items_ = 0;
  QzpcEeFloatModeScope float_mode_;
};

// ---- Experience ----

TEST_F(BrDataTest, ExperienceScalesByTheClampedLevelDifferenceAndThePartySize) {
  struct Case {
    int receiver, reference, base, encounter, party, want;
  } cases[] = {
      {10, 22, 100, kPlainEncounter, 3, 300},       // 12 above: index 20, as 10 above
      {10, 20, 100, kPlainEncounter, 3, 300},       // 10 above: index 20
      {20, 5, 100, kPlainEncounter, 3, 50},         // 15 below: index 0
      {7, 7, 100, kPlainEncounter, 3, 175},         // equal: index 10
      {7, 10, 100, kPlainEncounter, 3, 212},        // 212.5 truncated
      {7, 10, 100, kOtherFlagsEncounter, 3, 212},   // other flag bits do not fix the experience
      {1, 99, 1234, kFixedEncounter, 3, 1234},      // fixed: base unchanged at multiplier 1.0
      {1, 1, 200000, kFixedEncounter, 3, 65535},    // capped
      {1, 1, 100, kFixedEncounter, 1, 43},          // the party multipliers
      {1, 1, 100, kFixedEncounter, 2, 73},
      {1, 1, 100, kFixedEncounter, 4, 120},
      {1, 1, 1000, kFixedEncounter, 1, 430},
      {5, 5, 0, kPlainEncounter, 3, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(brDataAdjustExperience(c.receiver, c.reference, c.base, c.encounter, c.party), c.want)
        << c.receiver << " " << c.reference << " " << c.base << " " << c.party;
  EXPECT_TRUE(asserts().empty());
  EXPECT_EQ(brDataAdjustExperience(1, 1, 100, kFixedEncounter, 0), 0);
  EXPECT_EQ(brDataAdjustExperience(1, 1, 100, kFixedEncounter, 5), 0);
  EXPECT_EQ(asserts(), (std::vector<int>{542, 542}));
}

TEST_F(BrDataTest, GrowthShareTakesTheSkillsShareOfTheScaledExperience) {
  struct Case {
    int receiver, reference, base, skill, encounter, party, want;
  } cases[] = {
      {1, 50, 101, 554, kFixedEncounter, 3, 50},  // rate 1.0: 50.5 truncated
      {1, 50, 100, 553, kFixedEncounter, 3, 25},
      {1, 50, 100, 555, kFixedEncounter, 3, 100},
      {7, 7, 100, 555, kPlainEncounter, 3, 175},  // the level rate at index 10
      {7, 25, 100, 554, kPlainEncounter, 3, 150}, // index 20
      {1, 1, 100, 555, kFixedEncounter, 1, 43},
      {1, 1, 300000, 555, kFixedEncounter, 4, 65535},
  };
  for (const Case& c : cases)
    EXPECT_EQ(func_001fbfa0(c.receiver, c.reference, c.base, c.skill, c.encounter, c.party), c.want)
        << c.skill << " " << c.base << " " << c.party;
  EXPECT_TRUE(asserts().empty());
  EXPECT_EQ(func_001fbfa0(1, 1, 100, 552, kFixedEncounter, 3), 0);
  EXPECT_EQ(func_001fbfa0(1, 1, 100, 556, kFixedEncounter, 3), 0);
  EXPECT_EQ(func_001fbfa0(1, 1, 100, 555, kFixedEncounter, 0), 0);
  EXPECT_EQ(asserts(), (std::vector<int>{579, 579, 590}));
}

// ---- Learn entries ----

TEST_F(BrDataTest, LearnWindowCoversTheLevelsGained) {
  const SbnLearnEntry list[] = {{5, 1, 1}, {8, 1, 2}, {8, 2, 3}, {12, 1, 4}, {0, 0, 0}, {20, 1, 5}};
  struct Case {
    int max, level, gained, start, count;
  } cases[] = {
      {16, 7, 1, 1, 2},   // the two entries at level 8
      {16, 7, 0, 1, 0},   // nothing gained: start still found
      {16, 7, 5, 1, 3},   // up to 12
      {16, 0, 99, 0, 4},  // the terminator ends the list: level 20 is never read
      {16, 12, 10, 0, 0}, // nothing above
      {2, 7, 10, 1, 1},   // the maximum count stops the walk
      {16, 4, 3, 0, 1},
  };
  for (const Case& c : cases) {
    int32_t start = -1, count = -1;
    func_001fb4b0(list, c.max, c.level, c.gained, &start, &count);
    EXPECT_EQ(start, c.start) << c.level << "+" << c.gained;
    EXPECT_EQ(count, c.count) << c.level << "+" << c.gained;
  }
}

TEST_F(BrDataTest, SkillsToComeAreTheNewLearnedSkillsOfTheReachableRange) {
  // Base level 10: entry levels are levels above it; 89 reaches level 99, 90 does not.
  tables->set_base(5, 10, {1, 1, 1, 1, 1});
  tables->set_growth(5, {}, {{0, 1, 11}, {2, 1, 12}, {4, 2, 13}, {5, 1, 14}, {7, 1, 15}, {89, 1, 16}, {90, 1, 17}});
  DatSemblan s{};
  s.flags = 1;
  s.id = 5;
  s.level = 13;
  s.skills[0] = 11;
  s.skills[1] = 14;
  uint16_t out[8] = {};
  int32_t n = -1;
  func_001fb1f0(&s, out, &n);
  ASSERT_EQ(n, 2);  // 12 lies below the Semblan, 13 is forgotten, 14 is held, 17 is out of reach
  EXPECT_EQ(out[0], 15);
  EXPECT_EQ(out[1], 16);
  EXPECT_EQ(func_001fc230(&s), 1);
  EXPECT_EQ(func_001fc3c0(&s), 17);

  s.skills[2] = 15;
  EXPECT_EQ(func_001fc3c0(&s), 99);
  s.skills[3] = 16;
  func_001fb1f0(&s, out, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(func_001fc230(&s), 0);

  s.level = 99;  // nothing above is reachable
  s.skills[2] = s.skills[3] = 0;
  func_001fb1f0(&s, out, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(func_001fc230(&s), 0);
}

TEST_F(BrDataTest, PartySemblanSkillsUseAbsoluteLevelsAndStopAtEight) {
  std::vector<SkillListEntry> entries;
  for (int k = 0; k < 10; ++k) entries.push_back({static_cast<uint8_t>(10 + k), 1, static_cast<int16_t>(300 + k)});
  tables->set_base(200, 40, {1, 1, 1, 1, 1});  // a party Semblan's base level plays no part
  tables->set_party(200, 3, {entries[0], entries[1], entries[2], entries[3], entries[4], entries[5], entries[6],
                             entries[7], entries[8], entries[9]});
  DatSemblan s{};
  s.flags = 1;
  s.id = 200;
  s.level = 5;
  uint16_t out[9];
  std::memset(out, 0xEE, sizeof out);
  int32_t n = -1;
  func_001fb1f0(&s, out, &n);
  ASSERT_EQ(n, 8);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(out[k], 300 + k);
  EXPECT_EQ(out[8], 0xEEEE);  // never more than 8 written
  EXPECT_EQ(func_001fc3c0(&s), 10);
  s.level = 15;
  EXPECT_EQ(func_001fc3c0(&s), 16);
}

// ---- Shift target ----

TEST_F(BrDataTest, ShiftTakesTheFirstHitOfTheEvolutionListSkippingOwnedResults) {
  hero_level(25);
  hold(0, 10, 20);
  hold(1, 20, 1);
  put_rows(evo_, {{9, 30, 100, 0}, {10, 20, 100, 0}, {10, 21, 50, 0}, {10, 22, 100, 0}});
  tables->set_base(21, 25, {1, 1, 1, 1, 1});
  draws({149});  // 49 < 50: a hit; the owned 20 took no draw
  EXPECT_EQ(func_001fb560(10), 21);
  EXPECT_EQ(draws_taken(), 1u);

  draws({150, 0});  // 50: through; then 22 hits at base level 0
  EXPECT_EQ(func_001fb560(10), 22);
  EXPECT_EQ(draws_taken(), 2u);
}

TEST_F(BrDataTest, ShiftHitAboveTheHerosLevelEndsTheListAndSearchesTheLevelBand) {
  hero_level(25);
  hold(0, 10, 20);
  hold(1, 35, 1);
  put_rows(evo_, {{10, 21, 100, 0}, {10, 22, 100, 0}});
  tables->set_base(21, 26, {1});    // above the hero: the hit ends the list
  tables->set_base(22, 30, {1});    // never rolled
  tables->set_base(30, 20, {1});    // the source's own level
  tables->set_base(31, 25, {1});    // the hero's level
  tables->set_base(32, 26, {1});    // above the hero
  tables->set_base(33, 19, {1});    // below the source
  tables->set_base(34, 22, {1}, 0x02);  // flagged rows are never offered
  tables->set_base(36, 23, {1}, 0x10);
  tables->set_base(37, 24, {1}, 0x21);  // bits 0 and 5 do not keep a row out
  tables->set_base(35, 21, {1});    // owned
  draws({0, 5});
  testing::internal::CaptureStdout();
  const uint16_t got = func_001fb560(10);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(draws_taken(), 2u);
  EXPECT_EQ(got, 37);  // candidates 30, 31, 37: 5 mod 3 = 2
  const char* want =
      "get shift id:a\ncheck evo list\nevo num : 2\nid:15\nr<p : 0<100\nhit\n"
      "lv_dest <= lv_player  : 26 <= 25\nthrough\nsearch semblan\nsemblan num : 3\nhit\nlist dump\n"
      "[0]30\n[1]31\n[2]37\nrand : 2\n";
  EXPECT_NE(out.find(want), std::string::npos) << out;
}

// The band is the source's level to ten above it, both ends included.
TEST_F(BrDataTest, ShiftBandEndsTenLevelsAboveTheSource) {
  hero_level(40);
  hold(0, 10, 20);
  tables->set_base(30, 30, {1});  // ten above the source: in the band
  tables->set_base(31, 31, {1});  // eleven above: out
  draws({7});
  testing::internal::CaptureStdout();
  const uint16_t got = func_001fb560(10);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(got, 30);
  EXPECT_NE(out.find("semblan num : 1\nhit\nlist dump\n[0]30\n"), std::string::npos) << out;
}

TEST_F(BrDataTest, ShiftWithAnEmptyBandFallsBackToTheFirstUnownedId) {
  hero_level(25);
  hold(0, 10, 60);  // no Semblan between 60 and 70 at or below the hero's level
  hold(1, 40, 1);
  put_fallback({10, 40, 41, 42});
  draws({});
  EXPECT_EQ(func_001fb560(10), 41);
  EXPECT_TRUE(asserts().empty());

  put_fallback({10, 40, 10, 40, 10, 40, 10, 40, 10, 40, 10, 40, 40});
  EXPECT_EQ(func_001fb560(10), 0);
  EXPECT_EQ(asserts(), std::vector<int>{361});
}

// ---- Item target and level items ----

TEST_F(BrDataTest, ItemTargetTakesTheFirstHitOfTheSourcesRows) {
  hold(0, 10, 20);
  put_rows(change_, {{10, 500, 20, 0}, {11, 700, 100, 0}, {10, 501, 60, 0}});

  draws({10});  // 10 < 20: the first row
  EXPECT_EQ(func_001fba70(10), 500);
  EXPECT_EQ(draws_taken(), 1u);

  // The source has two rows, read consecutively from its first: the second is 11's.
  draws({20, 100});
  testing::internal::CaptureStdout();
  EXPECT_EQ(func_001fba70(10), 700);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("dpeis num : 2\nid:1f4\nr<p : 20<20\nthrough\nid:2bc\nr<p : 0<100\nhit\n"), std::string::npos)
      << out;
  EXPECT_EQ(draws_taken(), 2u);
}

TEST_F(BrDataTest, ItemTargetFallsToTheLevelItemsAfterMisses) {
  hold(0, 10, 20);
  put_rows(change_, {{10, 500, 20, 0}, {10, 501, 60, 0}});
  put_items({{1, 10, 600}, {5, 30, 601}, {20, 21, 602}, {25, 40, 603}, {0, 0, 0}, {0, 99, 604}});
  draws({20, 60, 5});
  testing::internal::CaptureStdout();
  EXPECT_EQ(func_001fba70(10), 602);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(draws_taken(), 3u);
  EXPECT_NE(out.find("through\n5 <= 20 < 30\n20 <= 20 < 21\nitem num 2\nrand 1\n"), std::string::npos) << out;

  EXPECT_EQ(func_001fbca0(20), 2);
  EXPECT_EQ(func_001fbca0(99), 0);  // the row after the terminator is never read
  EXPECT_EQ(func_001fbca0(30), 1);
  ASSERT_NE(func_001fbd50(20, 0), nullptr);
  EXPECT_EQ(func_001fbd50(20, 0)->item, 601);
  EXPECT_EQ(func_001fbd50(20, 1)->item, 602);
  EXPECT_TRUE(asserts().empty());
  EXPECT_EQ(func_001fbd50(20, 2), nullptr);
  EXPECT_EQ(asserts(), std::vector<int>{499});

  hold(0, 10, 50);  // no covering row: no draw, no item
  draws({99, 99});
  asserts().clear();
  EXPECT_EQ(func_001fba70(10), 0);
  EXPECT_EQ(draws_taken(), 2u);
  EXPECT_EQ(asserts(), std::vector<int>{435});
}

// ---- New game ----

TEST_F(BrDataTest, StartingExperienceGoesToTheHerosEquippedSemblan) {
  hold(2, 10, 1);
  datGameData().stock[2].exp = 100;
  datGameData().equippedStockSlot = 2;
  func_001fc1f0();
  EXPECT_EQ(datGameData().stock[2].exp, 124u);
  datGameData().equippedStockSlot = -1;
  func_001fc1f0();  // nothing equipped: nothing changes
  EXPECT_EQ(datGameData().stock[2].exp, 124u);
}

}  // namespace
}  // namespace dat_test
