// The fusion rules over planted base rows, arcana tables and stock records: the rule test, normal
// fusion with its pickers (upwards, downwards, the fallback), the two-way recipes, the triangle's
// lead, the spreads, skill inheritance with scripted draws, the accident, wild-card and heart-item
// rolls, recipe matching against the stock, the partner masks and the lookups.
#include <array>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Event/Fcl/fcl_combine.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "fcl_fixture.h"

namespace {

// ---- Stand-ins: scripted draws of the engine generator, the moon phase ----

struct Draws {
  std::vector<uint32_t> values;
  size_t taken = 0;
  int32_t moon = 1;
};
Draws gD;

uint32_t scripted_draw() {
  if (gD.taken >= gD.values.size()) {
    ADD_FAILURE() << "more draws than scripted (" << gD.values.size() << ")";
    ++gD.taken;
    return 0;
  }
  return gD.values[gD.taken++];
}
int32_t moon_phase() { return gD.moon; }
const FclCombineCalls kStandIns = {scripted_draw, moon_phase};

std::vector<int> gAsserts;
void note_assert(const char*, int line) { gAsserts.push_back(line); }

// ---- Planted data ----

constexpr GuestAddress kBaseRows = 0x1D00000, kGrowthRows = 0x1D01000, kClassRows = 0x1D06000;
constexpr GuestAddress kRecords = 0x1D08000;  // ingredient records, 64 bytes apart
constexpr GuestAddress kArcanaArea = 0x6A5600, kArcanaAreaEnd = 0x6A5D00;

// Semblans by arcana: 3 {30 lv 12, 32 lv 90}, 5 {31 lv 16}, 4 {40 lv 5, 41 lv 10, 42 lv 12, 43 lv 20},
// 7 {20 lv 10, 24 lv 15, 22 lv 18, 23 lv 30 never picked, 28 lv 16 closed by its rule},
// 1 {50 lv 20, 51 lv 22, 52 lv 24}, 2 {60}, 9 {61}.
struct Row {
  int id, arcana, level, flags;
};
constexpr Row kRows[] = {{30, 3, 12, 0}, {32, 3, 90, 0}, {31, 5, 16, 0}, {40, 4, 5, 0},  {41, 4, 10, 0},
                         {42, 4, 12, 0}, {43, 4, 20, 0}, {20, 7, 10, 0}, {24, 7, 15, 0}, {22, 7, 18, 0},
                         {23, 7, 30, 1}, {28, 7, 16, 0}, {50, 1, 20, 0}, {51, 1, 22, 0}, {52, 1, 24, 0},
                         {60, 2, 8, 0},  {61, 9, 8, 0},  {9, 6, 6, 0},   {133, 6, 40, 0}, {112, 6, 30, 0},
                         {1, 0, 1, 0}};

uint8_t* base(int id) { return static_cast<uint8_t*>(qz_g2h(kBaseRows + 14 * id)); }
void put_arcana(GuestAddress table, int x, int y, uint8_t v) {
  *static_cast<uint8_t*>(qz_g2h(table + 22 * (x < y ? x : y) + (x < y ? y : x))) = v;
}
// The skills a Semblan has at its base level.
void give_base_skills(int id, std::initializer_list<int16_t> skills) {
  auto* e = static_cast<uint8_t*>(qz_g2h(kGrowthRows + 70 * id + 6));
  for (int16_t s : skills) {
    e[0] = 0, e[1] = 1;
    std::memcpy(e + 2, &s, 2);
    e += 4;
  }
}

class FclRules : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    gD = Draws{};
    fclCombineUseCalls(&kStandIns);
    Q_AssertObserve(note_assert);
    std::memset(qz_g2h(kBaseRows), 0, kRecords + 0x1000 - kBaseRows);
    qz_guest_write32(kDatSemblanBaseRowsWord, kBaseRows);
    qz_guest_write32(kDatSemblanGrowthRowsWord, kGrowthRows);
    qz_guest_write32(kDatSkillClassRowsWord, kClassRows);
    std::memset(qz_g2h(kArcanaArea), 0, kArcanaAreaEnd - kArcanaArea);
    std::memset(&datGameData(), 0, sizeof(DatGameData));
    datGameData().flags[144] = 0x4;  // twelve stock slots
    datGameData().equippedStockSlot = -1;
    datInitUnit(1);
    datSetLevel(1, 20);
    for (const Row& r : kRows) base(r.id)[2] = static_cast<uint8_t>(r.arcana), base(r.id)[3] = static_cast<uint8_t>(r.level),
                                base(r.id)[0] = static_cast<uint8_t>(r.flags);
    put_arcana(kFclArcanaNormalTable, 3, 5, 7);
    put_arcana(kFclArcanaNormalTable, 7, 3, 7);
    put_arcana(kFclArcanaNormalTable, 4, 4, 4);
    gAsserts.clear();
  }
  void TearDown() override {
    Q_AssertObserve(nullptr);
    fclCombineUseCalls(nullptr);
    Guest::TearDown();
  }
  // A stock-like record at slot n of the record area.
  static GuestAddress record(int n, uint16_t id, uint8_t level = 1, std::initializer_list<int16_t> skills = {}) {
    const GuestAddress a = kRecords + 64 * static_cast<GuestAddress>(n);
    auto* s = qz_guest_ptr<DatSemblan>(a);
    *s = DatSemblan{};
    s->flags = 1;
    s->id = id;
    s->level = level;
    int k = 0;
    for (int16_t v : skills) s->skills[k++] = v;
    return a;
  }
  static void hold(int slot, uint16_t id) {
    datGameData().stock[slot] = DatSemblan{};
    datGameData().stock[slot].flags = 1;
    datGameData().stock[slot].id = id;
  }
  static void script(std::initializer_list<uint32_t> v) { gD.values = v, gD.taken = 0; }
  static uint8_t* skill_class(int skill) { return static_cast<uint8_t*>(qz_g2h(kClassRows + 2 * skill)); }
};

// ---- The rule test ----

TEST_F(FclRules, RuleTestOpensByAnyOfAnIdsEntriesAndEntry33RefusesAtOnce) {
  struct Case {
    int id;
    std::vector<int> flags;
    int allowed;
  } cases[] = {
      {112, {}, 1},           // named by no entry
      {48, {}, 0},            // its entry closed
      {48, {516}, 1},
      {2, {4101}, 1},         // the second entry (flag 4101) opens it
      {169, {}, 0},           // entry 33 refuses while flag 566 is clear
      {169, {566}, 1},
      {169, {566, 4101}, 1},
  };
  for (const Case& c : cases) {
    std::memset(datGameData().flags, 0, sizeof datGameData().flags);
    for (int f : c.flags) datSetFlag(f, 1);
    EXPECT_EQ(fclCombineIsResultAllowed(c.id), c.allowed) << c.id;
  }
}

// ---- Normal fusion ----

TEST_F(FclRules, NormalFusionPicksWithinTheTablesArcana) {
  struct Case {
    int a, b, result, id;
  } cases[] = {
      {30, 31, 1, 24},  // 3 x 5 -> 7 at (12 + 16) / 2 + 1 = 15: the lowest at or above (24, not 28 closed)
      {31, 30, 1, 24},
      {22, 32, 1, 22},  // 7 x 3 at 55: nothing reaches it, the highest (an ingredient) is the fallback
      {41, 43, 1, 42},  // 4 x 4 -> 4 at 16, downwards: the highest at or below that is no ingredient
      {40, 41, 0, 0},   // 4 x 4 at 8: downwards only 40 qualifies and it is an ingredient; 43 is above 8
      {30, 30, 0, 0},   // 3 x 3: no table entry
  };
  for (const Case& c : cases) {
    DatSemblan p;
    std::memset(&p, 0xEE, sizeof p);
    const int32_t r = fclCombineFuseNormal(&p, c.a, c.b);
    EXPECT_EQ(r, c.result) << c.a << " x " << c.b;
    if (c.result) {
      EXPECT_EQ(p.id, c.id) << c.a << " x " << c.b;
      EXPECT_EQ(p.level, base(c.id)[3]);
    }
  }
  // 3 x 3 clears the record; an empty pick leaves it to the caller.
  DatSemblan p;
  std::memset(&p, 0xEE, sizeof p);
  fclCombineFuseNormal(&p, 30, 30);
  EXPECT_EQ(p.id, 0);
  EXPECT_EQ(p.flags, 0);
}

TEST_F(FclRules, TwoWayRecipesComeFirstInEitherOrderWhileAllowed) {
  base(1)[2] = 6, base(1)[3] = 40, base(90)[2] = 6, base(90)[3] = 54, base(138)[2] = 6, base(138)[3] = 50;
  put_arcana(kFclArcanaNormalTable, 6, 6, 6);
  DatSemblan p{};
  EXPECT_EQ(fclCombineFuseNormal(&p, 9, 133), 2);
  EXPECT_EQ(p.id, 112);
  EXPECT_EQ(fclCombineFuseNormal(&p, 133, 9), 2);
  EXPECT_EQ(p.id, 112);
  // 1 + 90 gives 138 only once its flag is set; before, the table gives 6 x 6 downwards at 48
  // (112 at 30 and 133 at 40 qualify; 90 and 138 are closed).
  EXPECT_EQ(fclCombineFuseNormal(&p, 1, 90), 1);
  EXPECT_EQ(p.id, 133);
  datSetFlag(4834, 1);
  EXPECT_EQ(fclCombineFuseNormal(&p, 90, 1), 2);
  EXPECT_EQ(p.id, 138);
}

TEST_F(FclRules, AnIngredientOfArcanaZeroFusesIntoNothing) {
  base(70)[3] = 5;  // arcana 0
  DatSemblan p{};
  p.id = 99;
  EXPECT_EQ(fclCombineFuseNormal(&p, 70, 30), 0);
  EXPECT_EQ(p.id, 0);
  EXPECT_EQ(gAsserts.size(), 1u);
}

// ---- Triangle fusion ----

TEST_F(FclRules, TriangleLeadIsTheHighestLevelAndTheLowerArcanaOnATie) {
  // 60 (arcana 2, level 30) ties 31 (arcana 5, level 30); 61 (arcana 9) is below.
  const GuestAddress x = record(0, 31, 30), y = record(1, 60, 30), z = record(2, 61, 10);
  put_arcana(kFclArcanaTrianglePairTable, 5, 9, 11);  // the pair behind lead 60
  put_arcana(kFclArcanaTrianglePairTable, 2, 9, 12);  // the pair behind lead 31
  put_arcana(kFclArcanaTriangleLeadTable, 2, 11, 4);
  put_arcana(kFclArcanaTriangleLeadTable, 5, 12, 7);
  const std::array<GuestAddress, 3> in = {x, y, z};
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& o : orders) EXPECT_EQ(fclCombineGetTriangleArcana(in[o[0]], in[o[1]], in[o[2]]), 4);
  // Level (16 + 8 + 8) / 3 + 5 = 15 upwards in arcana 4: 43.
  DatSemblan p{};
  EXPECT_EQ(fclCombineFuseTriangle(&p, z, x, y), 1);
  EXPECT_EQ(p.id, 43);
  // No pair entry: nothing, and the record is cleared.
  put_arcana(kFclArcanaTrianglePairTable, 5, 9, 0);
  EXPECT_EQ(fclCombineFuseTriangle(&p, x, y, z), 0);
  EXPECT_EQ(p.id, 0);
}

// ---- Spreads and the whole result ----

TEST_F(FclRules, SpreadsFuseOnlyByTheirRecipes) {
  base(34)[2] = 12, base(169)[2] = 21, base(169)[3] = 80;
  std::array<GuestAddress, 6> cross = {record(0, 100), record(1, 99), record(2, 103), record(3, 101)};
  DatSemblan p{};
  EXPECT_EQ(fclCombineFuse(&p, 2, cross.data()), 0);  // 34 is closed until its flag is set
  datSetFlag(520, 1);
  EXPECT_EQ(fclCombineFuse(&p, 2, cross.data()), 2);
  EXPECT_EQ(p.id, 34);
  cross[3] = record(3, 102);
  EXPECT_EQ(fclCombineFuse(&p, 2, cross.data()), 0);
  EXPECT_EQ(p.id, 0);
  const std::array<GuestAddress, 6> hexagon = {record(0, 138), record(1, 90),  record(2, 139),
                                               record(3, 111), record(4, 140), record(5, 117)};
  EXPECT_EQ(fclCombineFuse(&p, 4, hexagon.data()), 0);
  datSetFlag(566, 1);
  EXPECT_EQ(fclCombineFuse(&p, 4, hexagon.data()), 2);
  EXPECT_EQ(p.id, 169);
  EXPECT_EQ(p.level, 80);
}

TEST_F(FclRules, BuildResultAddsStatBonusesInheritsByWeightAndMarksTheResult) {
  give_base_skills(24, {10});
  // Candidates 13 (rank 2, type 0: 10 x 15 / 2 = 75) and 3 (rank 5, no type: 10 x 15 / 5 = 30);
  // 16 has rank 0, 10 is known already. Six entries inherit two skills.
  skill_class(10)[0] = 3, skill_class(13)[0] = 0, skill_class(16)[0] = 0, skill_class(3)[0] = 0xFF;
  struct Case {
    uint32_t firstDraw;
    int16_t first, second;
  } cases[] = {
      {46810, 13, 3},          // t = 74: inside 13's weight
      {46811, 3, 13},          // t = 75: the first running sum above it is 3's
      {65535 + 46811, 3, 13},  // the draw is taken mod 65535
  };
  for (const Case& c : cases) {
    std::array<GuestAddress, 2> in = {record(0, 30, 12, {10, 13, 16}), record(1, 31, 16, {16, 3, 13})};
    qz_guest_ptr<DatSemblan>(in[0])->bonus[0] = 3;
    qz_guest_ptr<DatSemblan>(in[1])->carried[0] = 9;
    script({c.firstDraw, 0});
    FclCombineResult r;
    std::memset(&r, 0xEE, sizeof r);
    EXPECT_EQ(fclCombineBuildResult(&r, 0, in.data()), 1);
    EXPECT_EQ(gD.taken, 2u);
    EXPECT_EQ(r.semblan.id, 24);
    EXPECT_EQ(r.semblan.carried[0], 3 + 9 / 2);
    const int16_t skills[8] = {10, c.first, c.second};
    const uint16_t inherited[8] = {0, static_cast<uint16_t>(c.first), static_cast<uint16_t>(c.second)};
    EXPECT_EQ(std::memcmp(r.semblan.skills, skills, sizeof skills), 0) << c.firstDraw;
    EXPECT_EQ(std::memcmp(r.inheritedSkills, inherited, sizeof inherited), 0);
    EXPECT_EQ(r.flags, 0u);  // the hero (20) is above 15, no recipe
    for (int8_t d : r.statDelta) EXPECT_EQ(d, 0);
    EXPECT_EQ(r.linkBonusExp, 0);
  }
  // A result above the hero's level by a recipe.
  datSetLevel(1, 10);
  const std::array<GuestAddress, 2> recipe = {record(0, 9), record(1, 133)};
  FclCombineResult r{};
  EXPECT_EQ(fclCombineBuildResult(&r, 0, recipe.data()), 2);
  EXPECT_EQ(r.flags, kFclResultSpecial | kFclResultOverLevel);
}

TEST_F(FclRules, InheritedCountFollowsTheEntryStepsAndTheFreeSlots) {
  // Hexagon recipe 0 gives 2; every skill 1..72 outside ranks 0 is a candidate.
  datSetFlag(4832, 1);
  std::vector<int16_t> candidates;
  for (int16_t s = 1; s <= 72; ++s)
    if ((s - 1) % 9 != 6 && (s - 1) % 9 != 7) candidates.push_back(s);
  struct Case {
    int entries, known, draws;
  } cases[] = {{48, 0, 8}, {42, 1, 7}, {41, 0, 6}, {9, 0, 3}, {8, 6, 2}, {1, 0, 1}, {48, 8, 0}};
  for (const Case& c : cases) {
    std::vector<int16_t> known(candidates.begin(), candidates.begin() + c.known);
    base(2)[2] = 1, base(2)[3] = 5;
    std::memset(qz_g2h(kGrowthRows + 70 * 2), 0, 70);
    for (size_t k = 0; k < known.size(); ++k) {
      auto* e = static_cast<uint8_t*>(qz_g2h(kGrowthRows + 70 * 2 + 6 + 4 * k));
      e[1] = 1;
      std::memcpy(e + 2, &known[k], 2);
    }
    const uint16_t ids[6] = {1, 129, 12, 119, 65, 4};
    std::array<GuestAddress, 6> in{};
    int given = 0;
    for (int i = 0; i < 6; ++i) {
      std::vector<int16_t> own;
      for (int k = 0; k < 8 && given < c.entries; ++k, ++given) own.push_back(candidates[given % candidates.size()]);
      in[i] = record(i, ids[i]);
      std::copy(own.begin(), own.end(), qz_guest_ptr<DatSemblan>(in[i])->skills);
    }
    gD.values.assign(static_cast<size_t>(c.draws), 0);
    gD.taken = 0;
    FclCombineResult r{};
    EXPECT_EQ(fclCombineBuildResult(&r, 4, in.data()), 2);
    EXPECT_EQ(gD.taken, static_cast<size_t>(c.draws)) << c.entries << " entries";
    EXPECT_EQ(datSemblanCountValidSkills(&r.semblan), c.known + c.draws < 8 ? c.known + c.draws : 8);
  }
}

// ---- Random outcomes ----

TEST_F(FclRules, AccidentChanceByKindAndFlag3037) {
  struct Case {
    int kind, flag;
    uint32_t draw;
    int accident;
    size_t draws;
  } cases[] = {
      {0, 0, 1023, 1, 1},  {0, 0, 1024, 0, 1},  {0, 1, 10922, 1, 1}, {0, 1, 10923, 0, 1},
      {1, 0, 2047, 1, 1},  {1, 0, 2048, 0, 1},  {1, 1, 21844, 1, 1}, {1, 1, 21845, 0, 1},
      {0, 0, 65535 + 1023, 1, 1}, {2, 1, 0, 0, 1}, {3, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    datSetFlag(3037, c.flag);
    script({c.draw});
    gD.values.resize(c.draws);
    EXPECT_EQ(fclCombineRollAccident(c.kind), c.accident) << c.kind << " " << c.draw;
    EXPECT_EQ(gD.taken, c.draws);
  }
  script({32767, 32768, 65535 + 32767});
  EXPECT_EQ(fclCombineRollWildCard(), 1);
  EXPECT_EQ(fclCombineRollWildCard(), 0);
  EXPECT_EQ(fclCombineRollWildCard(), 1);
}

TEST_F(FclRules, AccidentSemblanRedrawsPastHeldIdsAndTakesTheNormalResultsGifts) {
  FclCombineResult normal{};
  normal.semblan.id = 42;
  normal.semblan.bonus[1] = 4;
  normal.semblan.carried[2] = 6;
  normal.inheritedSkills[3] = 55;
  hold(0, 24);
  // r1 17247 gives arcana 7; r2 27307 level 20 + 5 - 10 = 15 (24, held), then r2 43691 level 18 (22).
  script({17247, 27307, 17247, 43691});
  const uint16_t exclusions[kFclCombineExclusions] = {30, 31};
  FclCombineResult out;
  std::memset(&out, 0xEE, sizeof out);
  EXPECT_EQ(fclCombineMakeAccidentSemblan(&out, &normal, exclusions), 1);
  EXPECT_EQ(gD.taken, 4u);
  EXPECT_EQ(out.semblan.id, 22);
  EXPECT_EQ(out.semblan.skills[0], 55);
  EXPECT_EQ(out.inheritedSkills[0], 55);
  EXPECT_EQ(out.semblan.bonus[1], 4);
  EXPECT_EQ(out.semblan.carried[2], 6);
  EXPECT_EQ(out.flags, 0u);
  // At hero 40 the pick (level 30 upwards: only the fallback 22 at 18) is too far below him.
  datSetLevel(1, 40);
  script({17247, 0});
  EXPECT_EQ(fclCombineMakeAccidentSemblan(&out, &normal, exclusions), 0);
}

TEST_F(FclRules, WildCardIsTheHighestArcanaOneAtHeroLevelPlusThree) {
  FclCombineResult normal{};
  normal.semblan.id = 99;
  normal.inheritedSkills[0] = 7;
  const uint16_t none[kFclCombineExclusions] = {};
  FclCombineResult out{};
  EXPECT_EQ(fclCombineMakeWildCard(&out, &normal, none), 1);  // hero 20: at or below 23
  EXPECT_EQ(out.semblan.id, 51);
  EXPECT_EQ(out.inheritedSkills[0], 7);
  normal.semblan.id = 51;
  EXPECT_EQ(fclCombineMakeWildCard(&out, &normal, none), 0);
  normal.semblan.id = 99;
  hold(3, 51);
  EXPECT_EQ(fclCombineMakeWildCard(&out, &normal, none), 0);
  EXPECT_EQ(gD.taken, 0u);
}

TEST_F(FclRules, GivingInheritedSkillsStopsAtAFullRecordAndKeepsItsMarks) {
  FclCombineResult normal{};
  normal.inheritedSkills[0] = 5, normal.inheritedSkills[2] = 6, normal.inheritedSkills[4] = 7;
  FclCombineResult out{};
  const int16_t seven[8] = {1, 2, 3, 4, 6, 8, 9, 0};
  std::memcpy(out.semblan.skills, seven, sizeof seven);
  out.inheritedSkills[7] = 0x1234;
  FUN_003d6e60(&out, &normal);
  EXPECT_EQ(out.semblan.skills[7], 5);
  EXPECT_EQ(out.inheritedSkills[7], 0x1234);  // stopped before the marks were redone
  const int16_t four[8] = {1, 6, 3, 0, 0, 0, 0, 0};
  std::memcpy(out.semblan.skills, four, sizeof four);
  FUN_003d6e60(&out, &normal);
  const int16_t skills[8] = {1, 6, 3, 5, 7};
  const uint16_t marks[8] = {0, 0, 0, 5, 7};
  EXPECT_EQ(std::memcmp(out.semblan.skills, skills, sizeof skills), 0);
  EXPECT_EQ(std::memcmp(out.inheritedSkills, marks, sizeof marks), 0);
}

TEST_F(FclRules, HeartItemChanceScalesWithTheMoonFromHeroLevelTen) {
  base(24)[12] = 10;
  struct Case {
    int hero, moon, id;
    uint32_t draw;
    uint16_t bits;
    size_t draws;
  } cases[] = {
      {9, 0, 24, 0, 0, 0},           // below level 10: nothing, no draw
      {10, 0, 24, 13106, 0xC, 2},    // doubled: 19 < 20, one more draw
      {10, 0, 24, 13107, 0, 1},      // 20 is not below 20
      {10, 1, 24, 6553, 0xC, 2},     // 9 < 10
      {10, 1, 24, 6554, 0, 1},
      {10, 29, 24, 13106, 0xC, 2},
      {10, 30, 24, 0, 0, 1},         // scale 0
      {10, 0, 0, 0, 0x4, 2},         // id 0: bit 2 only (row 0's rate 10 planted below)
  };
  base(0)[12] = 10;
  for (const Case& c : cases) {
    datSetLevel(1, c.hero);
    gD.moon = c.moon;
    script({c.draw, 0});
    gD.values.resize(c.draws);
    DatSemblan p{};
    p.id = static_cast<uint16_t>(c.id);
    EXPECT_EQ(fclCombineRollHeartItem(&p), 0);
    EXPECT_EQ(p.flags, c.bits) << c.hero << " " << c.moon << " " << c.draw;
    EXPECT_EQ(gD.taken, c.draws);
  }
}

// ---- Recipes against the stock ----

TEST_F(FclRules, RecipeAvailabilityAndMatchingAgainstTheStock) {
  std::array<FclCombineStockSlot, kFclCombineStockSlots> stock{};
  const uint16_t ids[] = {7, 103, 100, 0, 101, 100};
  for (int i = 0; i < 6; ++i)
    if (ids[i]) stock[i].semblan = record(i, ids[i]);
  EXPECT_EQ(fclCombineHasUnlockedRecipe(stock.data(), 0), 1);  // 112 is named by no rule
  EXPECT_EQ(fclCombineHasUnlockedRecipe(stock.data(), 4), 0);
  datSetFlag(534, 1);
  EXPECT_EQ(fclCombineHasUnlockedRecipe(stock.data(), 4), 1);
  EXPECT_EQ(fclCombineGetRecipeCount(2), 8);

  datSetFlag(520, 1);
  EXPECT_EQ(fclCombineHasCompleteRecipe(stock.data(), 2), 0);  // 99 is missing
  FclCombineRecipeMatch m;
  std::memset(&m, 0xEE, sizeof m);
  EXPECT_EQ(fclCombineMatchRecipeByIndex(&m, 2, 0, stock.data()), 1);
  EXPECT_EQ(m.flags, kFclMatchIncomplete);
  const GuestAddress filled[8] = {stock[1].semblan, stock[4].semblan, stock[2].semblan, 0};
  EXPECT_EQ(std::memcmp(m.semblans, filled, sizeof filled), 0);
  stock[3].semblan = record(3, 99);
  EXPECT_EQ(fclCombineHasCompleteRecipe(stock.data(), 2), 1);
  EXPECT_EQ(fclCombineMatchRecipeByIndex(&m, 2, 0, stock.data()), 1);
  EXPECT_EQ(m.flags, 0);
  EXPECT_EQ(m.semblans[3], stock[3].semblan);
  EXPECT_EQ(fclCombineMatchRecipeByIndex(&m, 2, 8, stock.data()), 0);
  EXPECT_EQ(fclCombineMatchRecipeByIndex(&m, 2, 1, stock.data()), 0);  // 113 is closed

  // Materials: an arcana ingredient, a required one, and ids taken once each.
  FclCombineRecipe r{};
  r.result = 50;
  r.ingredients[0] = kFclIngredientArcana | 7;
  r.ingredients[1] = kFclIngredientRequired | 30;
  r.ingredients[2] = 31;
  r.ingredients[3] = 31;
  const uint16_t have[] = {24, 31, 30, 22};
  int32_t n = -1;
  EXPECT_EQ(fclCombineMatchMaterials(&r, 0, have, 4, &n), 0x7u);
  EXPECT_EQ(n, 3);
  const uint16_t lacking[] = {24, 31, 31};
  EXPECT_EQ(fclCombineMatchMaterials(&r, 0, lacking, 3, &n), 0u);
  r.result = 0;
  EXPECT_EQ(fclCombineMatchMaterials(&r, 0, have, 4, nullptr), 0u);
}

TEST_F(FclRules, PartnerMasksMarkTheSlotsThatFuseWithThePicked) {
  std::array<FclCombineStockSlot, kFclCombineStockSlots> stock{};
  const uint16_t ids[] = {30, 31, 41, 43, 0, 40};
  for (int i = 0; i < 6; ++i)
    if (ids[i]) stock[i].semblan = record(i, ids[i]);
  EXPECT_EQ(fclCombineGetNormalPartnerMask(stock.data(), 0), 0x2u);  // 3 x 5 only
  EXPECT_EQ(fclCombineGetNormalPartnerMask(stock.data(), 2), 0x8u);   // 41 x 40 picks nothing at level 8
  EXPECT_EQ(fclCombineGetNormalPartnerMask(stock.data(), 4), 0u);     // an empty slot
  // Triangles with 30 and 31: a third of arcana 4 leads to pair (4, 5), one of arcana 9 to (5, 9).
  stock[5].semblan = record(5, 61);
  put_arcana(kFclArcanaTrianglePairTable, 4, 5, 9);
  put_arcana(kFclArcanaTriangleLeadTable, 3, 9, 1);
  EXPECT_EQ(fclCombineGetTrianglePartnerMask(stock.data(), 0, 1), 0xCu);
}

// ---- Lookups ----

TEST_F(FclRules, RankMapFollowsTheScenario) {
  struct Row {
    int skill, journey, answer;
  } rows[] = {{0, 0, 0},     {1, 1, 1},     {2, 3, 3},     {9, 9, 9},     {7, 0, 0},     {36, 9, 9},
              {77, 0, 0},    {111, 0, 0},   {123, 3, 0},   {124, 3, 0},   {144, 0, 8},   {145, 0, 6},
              {149, 6, 0},   {150, 8, 0},   {151, 0, 0},   {191, 0, 0},   {239, 0, 0},   {463, 0, 0},
              {464, 5, 5},   {467, 8, 8},   {475, 8, 8},   {573, 6, 0},   {582, 6, 0},   {586, 6, 0},
              {607, 0, 0},   {623, 0, 0}};
  datSetScenarioMode(0);
  const int8_t* journey = fclCombineGetSkillRankMap();
  datSetScenarioMode(1);
  const int8_t* answer = fclCombineGetSkillRankMap();
  for (const Row& r : rows) {
    EXPECT_EQ(journey[r.skill], r.journey) << r.skill;
    EXPECT_EQ(answer[r.skill], r.answer) << r.skill;
  }
  int differ = 0;
  for (int s = 0; s < 624; ++s) differ += journey[s] != answer[s];
  EXPECT_EQ(differ, 12);
}

TEST_F(FclRules, PromptAndArrivalMessages) {
  auto* arcana = static_cast<int8_t*>(qz_g2h(kDatLinkArcanaTable));
  std::memset(arcana, 0, kDatSocialLinks);
  arcana[4] = 7;
  datSetSocialLinkLevel(4, 0);
  EXPECT_EQ(fclCombineGetSocialLinkPromptMessage(24), 78);
  datSetSocialLinkLevel(4, 3);
  EXPECT_EQ(fclCombineGetSocialLinkPromptMessage(24), 70);
  datSetSocialLinkLevel(4, 10);
  EXPECT_EQ(fclCombineGetSocialLinkPromptMessage(24), 77);
  EXPECT_EQ(fclCombineGetSocialLinkPromptMessage(41), 78);  // arcana 4 has no link
  base(24)[13] = 0, base(22)[13] = 37;
  EXPECT_EQ(fclCombineGetArrivalMessage(24), 21);
  EXPECT_EQ(fclCombineGetArrivalMessage(22), 58);
  EXPECT_EQ(datGetSemblanArrivalMessage(22), 58);  // the data store asks the rules
}

}  // namespace
