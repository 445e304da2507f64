// The navigator's analysis line: the weakness, resistance and closing passes over the planted
// line tables, the fixed lines for two weaknesses, the encounter-417 lines, and the enemies and
// encounters that get no line. Draws are checked against a copy of the effect random generator.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "Battle/btl_effect_calls.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Graphics/Effect/eff_misc.h"
#include "battle_data_fixture.h"

namespace {

constexpr GuestAddress kWork = 0x1B00000, kUnit = 0x1B10000, kData = 0x1B20000, kGenus = 0x1B30000;
constexpr int kEnemy = 12;

std::map<int32_t, uint32_t>& affinities() {
  static std::map<int32_t, uint32_t> m;
  return m;
}
uint32_t affinity_of(DatUnit* unit, int32_t attribute) {
  EXPECT_EQ(qz_h2g(unit), kData);
  auto it = affinities().find(attribute);
  return it == affinities().end() ? 100 : it->second;
}

class NaviAnalysis : public battle_data_test::BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    std::memset(qz_g2h(kUnit), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(kData), 0, 60);
    std::memset(qz_g2h(kGenus), 0, sizeof(DatUnitGenus));
    qz_guest_ptr<BtlWork>(kWork)->request.enemies = kGenus;
    qz_guest_ptr<BtlUnit>(kUnit)->datUnit = kData;
    const uint16_t id = kEnemy;
    std::memcpy(qz_g2h(kData + 2), &id, 2);
    set_encounter(5);
    for (GuestAddress t : {kBtlNaviLinesFlagSet, kBtlNaviLinesFlagClear}) plant_table(t, t == kBtlNaviLinesFlagSet ? 0 : 5000);
    affinities().clear();
    btlVoiceUseAffinity(affinity_of);
    datSetScenarioMode(0);
    effMiscRandInit(qz_guest_ptr<EffRandState>(kEffRandGlobalState), 77);
    expect = *qz_guest_ptr<EffRandState>(kEffRandGlobalState);
  }
  void TearDown() override {
    btlVoiceUseAffinity(nullptr);
    datSetScenarioMode(0);
    qz_guest_write32(kBtlWorkPointer, 0);
  }
  static void set_encounter(uint16_t e) { qz_guest_ptr<DatUnitGenus>(kGenus)->encounter = e; }
  static void put16(GuestAddress a, int16_t v) { std::memcpy(qz_g2h(a), &v, 2); }
  // Attribute a's weakness lines are base + 100a + 0..2 (count 3 for even a, 2 for odd), its
  // special line base + 100a + 50, its resistance lines base + 100a + 10..12 (count 1 + a % 3);
  // the closing row's lines base + 2000..2002 (count 3), its special line base + 2050. Attribute 8
  // has no weakness line and attribute 9 no resistance line.
  static void plant_table(GuestAddress t, int base) {
    std::memset(qz_g2h(t), 0, 190);
    for (int a = 0; a < 10; ++a) {
      const GuestAddress row = t + 18 * a;
      for (int k = 0; k < 3; ++k) {
        put16(row + 2 * k, static_cast<int16_t>(base + 100 * a + k));
        put16(row + 10 + 2 * k, static_cast<int16_t>(base + 100 * a + 10 + k));
      }
      *qz_guest_ptr<uint8_t>(row + 6) = a == 8 ? 0 : (a % 2 == 0 ? 3 : 2);
      put16(row + 8, static_cast<int16_t>(base + 100 * a + 50));
      *qz_guest_ptr<uint8_t>(row + 16) = a == 9 ? 0 : static_cast<uint8_t>(1 + a % 3);
    }
    for (int k = 0; k < 3; ++k) put16(t + 180 + 2 * k, static_cast<int16_t>(base + 2000 + k));
    *qz_guest_ptr<uint8_t>(t + 186) = 3;
    put16(t + 188, static_cast<int16_t>(base + 2050));
  }
  // The next draw of datCalcRand(n) (n not 100), on the test's copy of the generator.
  uint32_t draw(uint32_t n) { return effMiscRand(&expect) % n; }
  void expect_draws_used() {
    EXPECT_EQ(std::memcmp(&expect, qz_g2h(kEffRandGlobalState), sizeof expect), 0) << "draws differ in number";
  }
  EffRandState expect;
};

TEST_F(NaviAnalysis, TwoWeaknessesGiveTheFixedLineOfTheNavigator) {
  affinities() = {{2, 0x8000000 | 150}, {7, 0x8000000 | 150}};
  for (const bool flag : {true, false}) {
    datSetFlag(kBtlNaviFlag, flag ? 1 : 0);
    draw(3);  // the collections of attributes 2 and 7 still draw
    draw(2);
    EXPECT_EQ(FUN_002dbb00(kUnit), flag ? 521 : 980);
    expect_draws_used();
  }
}

TEST_F(NaviAnalysis, OneWeaknessGivesALineOfItsRowAndTheSpecialEncounterItsSpecialLine) {
  affinities() = {{3, 0x8000000 | 0x10000000}, {5, 0x1000000}, {8, 0x8000000}};  // 8: no weakness lines
  datSetFlag(kBtlNaviFlag, 0);
  const uint32_t pick = draw(2);
  draw(1);
  EXPECT_EQ(FUN_002dbb00(kUnit), static_cast<int32_t>(5000 + 300 + pick));
  expect_draws_used();
  set_encounter(417);
  draw(1);  // the special line is collected without a draw; its taking draws once
  EXPECT_EQ(FUN_002dbb00(kUnit), 5350);
  expect_draws_used();
}

TEST_F(NaviAnalysis, WithoutWeaknessAResistedAttributeIsPickedAmongTheResistedPicksEvenInTheSpecialEncounter) {
  affinities() = {{1, 0x1000000}, {4, 0x4000000}, {6, 0x10000000}, {9, 0x2000000}};  // 6 resist only; 9 no lines
  datSetFlag(kBtlNaviFlag, 1);
  for (const uint16_t encounter : {5, 417}) {
    set_encounter(encounter);
    const int32_t picks[2] = {static_cast<int32_t>(100 + 10 + draw(2)), static_cast<int32_t>(400 + 10 + draw(2))};
    const int32_t want = picks[draw(2)];
    EXPECT_EQ(FUN_002dbb00(kUnit), want) << encounter;
    expect_draws_used();
  }
}

TEST_F(NaviAnalysis, AnEnemyWithoutNotableAffinitiesGetsAClosingLine) {
  datSetFlag(kBtlNaviFlag, 1);
  const uint32_t pick = draw(3);
  EXPECT_EQ(FUN_002dbb00(kUnit), static_cast<int32_t>(2000 + pick));
  expect_draws_used();
  set_encounter(417);
  EXPECT_EQ(FUN_002dbb00(kUnit), 2050);
  expect_draws_used();
  // A closing row without lines has none to give.
  set_encounter(5);
  *qz_guest_ptr<uint8_t>(kBtlNaviLinesFlagSet + 186) = 0;
  EXPECT_EQ(FUN_002dbb00(kUnit), -1);
  expect_draws_used();
}

TEST_F(NaviAnalysis, SomeEnemiesAndEncountersHaveNoLine) {
  affinities() = {{0, 0x8000000}};
  struct Case {
    const char* what;
    uint32_t scenario;
    uint16_t encounter, id;
    uint8_t rowByte30;
    int32_t want;  // -1, or 0 for "a line"
  };
  const Case cases[] = {
      {"row bit 0x20", 0, 5, kEnemy, 0x20, -1},      {"row bit 0x20 among others", 0, 5, kEnemy, 0xFF, -1},
      {"scenario, encounter 433", 1, 433, kEnemy, 0, -1}, {"scenario, encounter 435", 1, 435, kEnemy, 0, -1},
      {"main story, encounter 434", 0, 434, kEnemy, 0, 0}, {"scenario, encounter 436", 1, 436, kEnemy, 0, 0},
      {"id outside the table", 0, 5, 336, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    datSetScenarioMode(c.scenario);
    set_encounter(c.encounter);
    std::memcpy(qz_g2h(kData + 2), &c.id, 2);
    reinterpret_cast<uint8_t*>(&enemy(kEnemy))[30] = c.rowByte30;
    const int32_t got = FUN_002dbb00(kUnit);
    if (c.want == -1) EXPECT_EQ(got, -1);
    else EXPECT_GE(got, 0);
  }
}

// ---- Analysis slots and known affinities ----

constexpr GuestAddress kActions = 0x1B40000, kUnits = 0x1B50000, kDataUnits = 0x1B60000;

class AnalysisSlots : public NaviAnalysis {
 protected:
  // Action i drives unit i (side, affinity row id), linked into its side's list.
  static GuestAddress action(int i, uint8_t side, uint16_t row) {
    const GuestAddress a = kActions + 1200 * i, u = kUnits + 2616 * i, d = kDataUnits + 64 * i;
    std::memset(qz_g2h(a), 0, 1200);
    std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(d), 0, 60);
    const uint16_t has_unit = 1;
    std::memcpy(qz_g2h(a + 26), &has_unit, 2);
    qz_guest_write32(a + 44, u);
    auto* unit = qz_guest_ptr<BtlUnit>(u);
    unit->side = side;
    unit->datUnit = d;
    std::memcpy(qz_g2h(d + 4), &row, 2);
    BtlWork* w = qz_guest_ptr<BtlWork>(kWork);
    // Appended as the list's newest: it links back to the older units through `prev`.
    unit->prev = w->unitLists[side].newest;
    if (unit->prev) qz_guest_ptr<BtlUnit>(unit->prev)->next = u;
    else w->unitLists[side].oldest = u;
    w->unitLists[side].newest = u;
    return a;
  }
  static void unlink_all(uint8_t side) { qz_guest_ptr<BtlWork>(kWork)->unitLists[side] = {}; }
  static int8_t slot_side(int i) { return static_cast<int8_t>(qz_guest_ptr<BtlWork>(kWork)->analysisSlots[i][0]); }
  void SetUp() override {
    NaviAnalysis::SetUp();
    for (auto& s : qz_guest_ptr<BtlWork>(kWork)->analysisSlots) s[0] = 0xFF;
  }
};

TEST_F(AnalysisSlots, EnemiesKeepTheirSlotWhilePresentAndGoneOnesAreFreed) {
  const GuestAddress a = action(0, 1, 40), b = action(1, 1, 41);
  const GuestAddress sa = func_002e3120(a), sb = func_002e3120(b);
  EXPECT_EQ(sa, kWork + offsetof(BtlWork, analysisSlots));
  EXPECT_EQ(sb, sa + 4);
  EXPECT_EQ(func_002e3120(a), sa);
  // Both leave the list: the next look-up frees their slots and takes the first free one.
  unlink_all(1);
  const GuestAddress c = action(2, 1, 42);
  EXPECT_EQ(func_002e3120(c), sa);
  EXPECT_EQ(slot_side(1), -1);
  // An enemy of a row still present keeps that row's slot.
  const GuestAddress d = action(3, 1, 41);
  EXPECT_EQ(func_002e3120(d), sb);
  EXPECT_EQ(func_002e3120(c), sa);
  // An action without a unit has no slot.
  std::memset(qz_g2h(kActions + 26), 0, 2);
  EXPECT_EQ(func_002e3120(kActions), 0u);
}

TEST_F(AnalysisSlots, AHitOfAnElementMakesTheEnemysAffinityKnownAndOtherAttributesReadKnown) {
  const GuestAddress hero = action(0, 0, 1), enemy = action(1, 1, 60);
  set_attribute(200, 3);
  set_attribute(201, 7);
  set_attribute(202, 12);
  // Party units and the attributes outside the record read known.
  for (int32_t attribute : {-1, 7, 10, 18}) EXPECT_EQ(btlAnalyzeIsElementKnown(enemy, attribute), 1) << attribute;
  for (int32_t attribute : {0, 3, 9}) {
    EXPECT_EQ(btlAnalyzeIsElementKnown(enemy, attribute), 0) << attribute;
    EXPECT_EQ(btlAnalyzeIsElementKnown(hero, attribute), 1) << attribute;
  }
  btlAnalyzeMarkElementKnown(hero, enemy, 200);
  EXPECT_EQ(btlAnalyzeIsElementKnown(enemy, 3), 1);
  EXPECT_EQ(datIsAffinityKnown(60, 3), 1);
  // Attribute 7 is recorded (it is in the record); 12 is not; a party target records nothing.
  btlAnalyzeMarkElementKnown(hero, enemy, 201);
  EXPECT_EQ(datIsAffinityKnown(60, 7), 1);
  btlAnalyzeMarkElementKnown(hero, enemy, 202);
  btlAnalyzeMarkElementKnown(enemy, hero, 200);
  EXPECT_EQ(datIsAffinityKnown(1, 3), 0);
  for (int32_t attribute : {0, 1, 2, 4, 5, 6, 8, 9}) EXPECT_EQ(datIsAffinityKnown(60, attribute), 0) << attribute;
}

}  // namespace
