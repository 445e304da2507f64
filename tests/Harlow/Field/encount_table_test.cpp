// The floor encounter and object tables: which row a field reads (dungeon floors, boss floors,
// the field rows of the picks and of the counts), the band draw and the weighted walks with their
// draw counts, floor effects 3 and 2, empty entries and bands, and tables that are not loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "../../Kernel/cdvd_fixture.h"
#include "Battle/btl_table.h"
#include "Harlow/Field/q_encount_table.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Kernel/process.h"

namespace {

constexpr GuestAddress kSets = 0x1F40000, kFloorRows = 0x1F50000, kFieldRows = 0x1F52000, kObjectSets = 0x1F54000;
constexpr int kFloorCount = 32, kFieldCount = 200;
// Floor row f names encounter set and object set f; field row i names set kFieldSet0 + i.
constexpr int kFieldSet0 = 40;

std::deque<uint32_t> sDraws;
int sDrawn = 0;
int32_t sEffect = 0;
std::vector<int> sAsserts;

const FldEncountCalls kCalls = {
    [] {
      ++sDrawn;
      if (sDraws.empty()) return 0u;
      const uint32_t v = sDraws.front();
      sDraws.pop_front();
      return v;
    },
    [] { return sEffect; },
};

FldEncountRow* floor_row(int f) { return qz_guest_ptr<FldEncountRow>(kFloorRows) + f; }
FldEncountRow* field_row(int i) { return qz_guest_ptr<FldEncountRow>(kFieldRows) + i; }
FldEncountSet* set(int n) { return qz_guest_ptr<FldEncountSet>(kSets) + n; }
FldObjectSet* objects(int n) { return qz_guest_ptr<FldObjectSet>(kObjectSets) + n; }

class EncountTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cdvd_test::set_up_memory());
    std::memset(qz_g2h(kSets), 0, 0x20000);
    qz_guest_write32(kFldEncountSetsWord, kSets);
    qz_guest_write32(kFldFloorEncountRowsWord, kFloorRows);
    qz_guest_write32(kFldFieldEncountRowsWord, kFieldRows);
    qz_guest_write32(kFldObjectSetsWord, kObjectSets);
    // Every row and set tells which it is: set n holds encounter n + 1 alone in band 1 and
    // object n + 1 alone; a row's counts are its number plus 1, 2 and 3 (in a byte).
    auto fill = [](FldEncountRow* r, int n, int s) {
      r->encountSet = r->objectSet = static_cast<uint16_t>(s);
      r->keepCount = static_cast<uint8_t>(n + 1), r->startCount = static_cast<uint8_t>(n + 2);
      r->objectCount = static_cast<uint8_t>(n + 3);
    };
    for (int f = 0; f < kFloorCount; ++f) fill(floor_row(f), f, f);
    for (int i = 0; i < kFieldCount; ++i) fill(field_row(i), 100 + i, kFieldSet0 + i);
    for (int n = 0; n < kFieldSet0 + kFieldCount; ++n) {
      set(n)->bandWeight[0] = 1;
      set(n)->entries[0] = {static_cast<uint16_t>(n + 1), 1};
      objects(n)->entries[0].weight = 1, objects(n)->entries[0].id = static_cast<uint16_t>(n + 1);
    }
    sDraws.clear();
    sDrawn = 0;
    sEffect = 0;
    sAsserts.clear();
    Q_Encount_UseTableCalls(&kCalls);
    Q_AssertObserve([](const char*, int line) { sAsserts.push_back(line); });
  }
  void TearDown() override {
    btl_table_forget_slot(kFldEncountSetsWord);
    btl_table_forget_slot(kFldObjectSetsWord);
    Q_Encount_UseTableCalls(nullptr);
    Q_AssertObserve(nullptr);
    cdvd_test::traps_continue(false);
  }
  static int32_t pick(std::vector<uint32_t> draws, int major = 21, int minor = 0, int floor = 3) {
    sDraws.assign(draws.begin(), draws.end());
    sDrawn = 0;
    return Q_Encount_PickEnemyEncounter(major, minor, floor);
  }
  static int object_id(int major, int minor, int floor) {
    const FldObjectEntry* e = Q_Encount_PickWeightedObjectEntry(major, minor, floor);
    return e ? e->id : -1;
  }
};

TEST_F(EncountTable, FieldClassChoosesTheRowOfPicksAndCounts) {
  // row: the set a pick comes from (-1 none); counted: the row number the counts read (-1 none).
  const struct {
    int major, minor, floor;
    int pickedSet, countedRow;
  } cases[] = {
      {21, 0, 5, 5, 5},                    // dungeon floor: the floor row
      {48, 0, 9, 9, 9},
      {21, 1, 5, -1, -1},                  // a dungeon major with a minor: no row
      {52, 3, 7, 7, 7},                    // boss floors: the floor row whatever the minor
      {78, 12, 30, 30, 30},
      {30, 4, 5, -1, 100},                 // major 30: counts only, row 0
      {31, 1, 5, kFieldSet0 + 0, 100 + 20},
      {33, 2, 5, kFieldSet0 + 41, 100 + 60},  // picks by major and minor, counts by major
      {39, 20, 0, kFieldSet0 + 179, 100 + 180},
      {40, 0, 2, 2, 2},
      {19, 0, 2, -1, -1}, {29, 0, 2, -1, -1}, {49, 0, 2, -1, -1}, {59, 0, 2, -1, -1}, {70, 0, 2, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << "/" << c.minor << " floor " << c.floor);
    const int32_t got = pick({0, 0}, c.major, c.minor, c.floor);
    EXPECT_EQ(got, c.pickedSet < 0 ? -1 : (c.pickedSet + 1) | kFldEncountBand1);
    EXPECT_EQ(sDrawn, c.pickedSet < 0 ? 0 : 2);
    EXPECT_EQ(object_id(c.major, c.minor, c.floor), c.pickedSet < 0 ? -1 : c.pickedSet + 1);
    const int n = c.countedRow;
    EXPECT_EQ(Q_Encount_001d76e0(c.major, c.minor, c.floor), n < 0 ? 0 : uint8_t(n + 1));
    EXPECT_EQ(Q_Encount_GetFloorEnemyCount(c.major, c.minor, c.floor), n < 0 ? 0 : uint8_t(n + 2));
    EXPECT_EQ(Q_Encount_GetFloorObjectCount(c.major, c.minor, c.floor), n < 0 ? 0 : uint8_t(n + 3));
  }
  EXPECT_TRUE(sAsserts.empty());
}

TEST_F(EncountTable, BandDrawAndWeightedWalk) {
  // Floor 3's set: band weights as given; band 1 holds an empty entry with a large weight between
  // entries 7 (weight 3) and 9 (weight 2); band 2 entry 11 alone; band 3 entries 13 (1), 14 (4).
  FldEncountSet* s = set(3);
  std::memset(s, 0, sizeof *s);
  s->entries[0] = {0, 50}, s->entries[1] = {7, 3}, s->entries[2] = {0, 9}, s->entries[3] = {9, 2};
  s->entries[22] = {11, 6};
  s->entries[25] = {13, 1}, s->entries[29] = {14, 4};
  const struct {
    uint8_t w1, w2, w3;
    int32_t effect;
    uint32_t band, walk;
    int32_t expected;
    int draws;
  } cases[] = {
      {10, 5, 5, 0, 9, 2, 7 | kFldEncountBand1, 2},       // r % 20 = 9: band 1; p = 2 ends in 7
      {10, 5, 5, 0, 29, 8, 9 | kFldEncountBand1, 2},      // p = 8 % 5 = 3: past 7, in 9
      {10, 5, 5, 0, 10, 5, 11 | kFldEncountBand2, 2},     // band 2 from 10
      {10, 5, 5, 0, 14, 0, 11 | kFldEncountBand2, 2},
      {10, 5, 5, 0, 15, 0, 13 | kFldEncountBand3, 2},     // band 3 from 15
      {10, 5, 5, 0, 19, 1, 14 | kFldEncountBand3, 2},
      {0, 0, 7, 0, 0, 4, 14 | kFldEncountBand3, 2},       // weights 0, 0, w: always band 3
      {0, 0, 7, 0, 6, 0, 13 | kFldEncountBand3, 2},
      {0, 0, 0, 0, 12345, 0, -1, 0},                      // all weights 0: no band, no draw
      {0, 0, 0, 3, 12345, 0, -1, 0},                      // not even with floor effect 3
      {10, 5, 5, 3, 0, 3, 14 | kFldEncountBand3, 2},      // effect 3: band 3 whatever the draw
      {10, 5, 5, 3, 12, 0, 13 | kFldEncountBand3, 2},
      {10, 5, 5, 2, 0, 0, 7 | kFldEncountBand1, 2},       // other effects change nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "weights " << +c.w1 << "," << +c.w2 << "," << +c.w3 << " effect " << c.effect
                                    << " draws " << c.band << "," << c.walk);
    s->bandWeight[0] = c.w1, s->bandWeight[1] = c.w2, s->bandWeight[2] = c.w3;
    sEffect = c.effect;
    EXPECT_EQ(pick({c.band, c.walk}), c.expected);
    EXPECT_EQ(sDrawn, c.draws);
  }
}

TEST_F(EncountTable, EmptyBandGivesNoneAfterOneDraw) {
  FldEncountSet* s = set(3);
  std::memset(s, 0, sizeof *s);
  s->bandWeight[0] = 1, s->bandWeight[2] = 1;
  s->entries[4] = {0, 30};  // weight without an id: the band is still empty
  s->entries[26] = {5, 0};  // an id with weight 0: the sum stays 0
  EXPECT_EQ(pick({0}), -1);
  EXPECT_EQ(sDrawn, 1);
  EXPECT_EQ(pick({1}), -1);
  EXPECT_EQ(sDrawn, 1);
  sEffect = 3;
  EXPECT_EQ(pick({0}), -1);
  EXPECT_EQ(sDrawn, 1);
}

TEST_F(EncountTable, ObjectPickFavoursFlaggedEntriesOnEffectTwo) {
  // Floor 4's object set: 20 (weight 2), an empty entry, 21 (weight 3, flagged), 22 (weight 1).
  FldObjectSet* o = objects(4);
  std::memset(o, 0, sizeof *o);
  o->entries[0].weight = 2, o->entries[0].id = 20;
  o->entries[1].weight = 40;
  o->entries[2].weight = 3, o->entries[2].id = 21, o->entries[2].flags = 1;
  o->entries[5].weight = 1, o->entries[5].id = 22;
  const struct {
    int32_t effect;
    uint32_t draw;
    int expectedEntry;
  } cases[] = {
      {0, 1, 0}, {0, 2, 2}, {0, 4, 2}, {0, 5, 5}, {0, 6, 0},  // sum 6
      {2, 2, 2}, {2, 7, 2}, {2, 8, 5}, {2, 9, 0},             // sum 9: entry 21 counts 6
      {3, 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "effect " << c.effect << " draw " << c.draw);
    sEffect = c.effect;
    sDraws = {c.draw};
    sDrawn = 0;
    EXPECT_EQ(Q_Encount_PickWeightedObjectEntry(21, 0, 4), &o->entries[c.expectedEntry]);
    EXPECT_EQ(sDrawn, 1);
  }
  // Nothing to pick: the check's line is reported, nothing is drawn.
  for (FldObjectEntry& e : o->entries) e.id = 0;
  sDrawn = 0;
  EXPECT_EQ(Q_Encount_PickWeightedObjectEntry(21, 0, 4), nullptr);
  EXPECT_EQ(sDrawn, 0);
  EXPECT_EQ(sAsserts, std::vector<int>{327});
}

TEST_F(EncountTable, TablesNotLoadedOrRowsOutsideGuestMemoryGiveNeutralResults) {
  // Each table missing in turn: what still reads the others is unchanged.
  const struct {
    GuestAddress word;
    bool floorPick, fieldPick, floorObject, fieldObject;
  } cases[] = {
      {kFldEncountSetsWord, false, false, true, true},
      {kFldFloorEncountRowsWord, false, true, false, true},
      {kFldFieldEncountRowsWord, true, false, true, false},
      {kFldObjectSetsWord, true, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const uint32_t kept = qz_guest_read32(c.word);
    qz_guest_write32(c.word, 0);
    EXPECT_EQ(pick({0, 0}), c.floorPick ? 4 | kFldEncountBand1 : -1);
    EXPECT_EQ(pick({0, 0}, 33, 2), c.fieldPick ? (kFieldSet0 + 42) | kFldEncountBand1 : -1);
    EXPECT_EQ(object_id(21, 0, 3), c.floorObject ? 4 : -1);
    EXPECT_EQ(object_id(33, 2, 3), c.fieldObject ? kFieldSet0 + 42 : -1);
    qz_guest_write32(c.word, kept);
  }
  EXPECT_EQ(Q_Encount_GetFloorObjectCount(21, 0, 3), 6);
  qz_guest_write32(kFldFloorEncountRowsWord, 0);
  EXPECT_EQ(Q_Encount_GetFloorEnemyCount(21, 0, 3), 0);
  // Indices far past the guest block, and before address 0.
  qz_guest_write32(kFldFloorEncountRowsWord, kFloorRows);
  EXPECT_EQ(pick({0, 0}, 21, 0, 0x7FFFFFFF), -1);
  EXPECT_EQ(Q_Encount_001d76e0(21, 0, -0x1000000), 0);
  floor_row(3)->encountSet = floor_row(3)->objectSet = 0xFFFF;
  qz_guest_write32(kFldEncountSetsWord, kGuestBlockSize - 200 * 124);
  qz_guest_write32(kFldObjectSetsWord, kGuestBlockSize - 200 * 180);
  EXPECT_EQ(pick({0, 0}), -1);
  EXPECT_EQ(object_id(21, 0, 3), -1);
}

TEST_F(EncountTable, IndicesOutsideTheTablesAreRefusedNotReadFromTheNeighbouringRows) {
  // A field minor of 0 or above 20 would name a row of the major before or after it: (32, 0)
  // would read (31, 20)'s row and (32, 21) (33, 1)'s.
  for (int minor : {0, 21, -1, 1000}) {
    SCOPED_TRACE(minor);
    EXPECT_EQ(pick({0, 0}, 32, minor), -1);
    EXPECT_EQ(sDrawn, 0);
    EXPECT_EQ(object_id(32, minor, 0), -1);
  }
  EXPECT_EQ(pick({0, 0}, 32, 20), (kFieldSet0 + 40) | kFldEncountBand1);
  // Floors 0 to 511 have rows; 512 and beyond, and below 0, have none.
  floor_row(511)->encountSet = floor_row(511)->objectSet = 7;
  floor_row(511)->startCount = 9;
  EXPECT_EQ(pick({0, 0}, 21, 0, 511), 8 | kFldEncountBand1);
  EXPECT_EQ(Q_Encount_GetFloorEnemyCount(21, 0, 511), 9);
  floor_row(512)->encountSet = floor_row(512)->objectSet = 7;
  floor_row(512)->startCount = floor_row(512)->keepCount = floor_row(512)->objectCount = 9;
  for (int floor : {512, 600, -1}) {
    SCOPED_TRACE(floor);
    EXPECT_EQ(pick({0, 0}, 21, 0, floor), -1);
    EXPECT_EQ(object_id(21, 0, floor), -1);
    EXPECT_EQ(Q_Encount_GetFloorEnemyCount(21, 0, floor), 0);
    EXPECT_EQ(Q_Encount_001d76e0(21, 0, floor), 0);
    EXPECT_EQ(Q_Encount_GetFloorObjectCount(21, 0, floor), 0);
  }
  // Set tables the loader placed hold as many sets as their bytes: floor 5's set 5 is the sixth.
  btl_table_note_slot_bytes(kFldEncountSetsWord, 6 * sizeof(FldEncountSet));
  btl_table_note_slot_bytes(kFldObjectSetsWord, 6 * sizeof(FldObjectSet));
  EXPECT_EQ(pick({0, 0}, 21, 0, 5), 6 | kFldEncountBand1);
  EXPECT_EQ(object_id(21, 0, 5), 6);
  EXPECT_EQ(pick({0, 0}, 21, 0, 6), -1);
  EXPECT_EQ(sDrawn, 0);
  EXPECT_EQ(object_id(21, 0, 6), -1);
  // A placed table shorter than one set, or of 0 bytes (an empty record), holds no set at all.
  for (const uint32_t part : {1u, 0u}) {
    SCOPED_TRACE(part);
    btl_table_note_slot_bytes(kFldEncountSetsWord, part ? sizeof(FldEncountSet) - part : 0);
    btl_table_note_slot_bytes(kFldObjectSetsWord, part ? sizeof(FldObjectSet) - part : 0);
    EXPECT_EQ(pick({0, 0}, 21, 0, 0), -1);
    EXPECT_EQ(object_id(21, 0, 0), -1);
    EXPECT_EQ(sDrawn, 0);
  }
  EXPECT_TRUE(sAsserts.empty());
}

TEST_F(EncountTable, EnemyUnitsReachTheTablesByDefault) {
  const FldEnemyUnitCalls& c = fld_enemy_unit_default_calls();
  EXPECT_EQ(c.pick_encounter, &Q_Encount_PickEnemyEncounter);
  EXPECT_EQ(c.floor_enemy_count, &Q_Encount_GetFloorEnemyCount);
  EXPECT_EQ(c.floor_keep_count, &Q_Encount_001d76e0);
}

}  // namespace
