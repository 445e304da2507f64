// Enemy formation selection and placement: the size classes, the entry search, the report of odd
// combinations, the spots of the party and the enemies snapped to the route grid, the facing, the
// occupancy words and the single returning member. The formation table, the battle work, the
// actions and units are planted; death, the boss placement, the living count, the group centre,
// the sphere centres and the facing are recording stand-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Battle/btl_action.h"
#include "Battle/btl_formation.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Main/Battle/Data/datUnit.h"

namespace {

constexpr GuestAddress kWork = 0x1E00000, kHeroAction = 0x1E01000, kGenus = 0x1E02000;
constexpr GuestAddress kUnits = 0x1E10000;  // unit i at kUnits + 0x1000 i
constexpr GuestAddress kDeadData = 0xDEAD0;

std::vector<std::string> made;
int32_t boss_places = 0;

void note(const std::string& s) { made.push_back(s); }

BtlFormationCalls recording() {
  BtlFormationCalls c = btlFormationDefaultCalls();
  c.is_dead = [](GuestAddress data, int32_t delta) {
    EXPECT_EQ(delta, 0);
    return int32_t{data == kDeadData};
  };
  c.boss_place = [] { return boss_places; };
  c.count_living = [](int32_t mask, uint32_t status) {
    note("count " + std::to_string(mask) + " " + std::to_string(status));
    return 3;
  };
  c.group_bounds = [](int32_t mask, int32_t exclude, float* centre, float* highest, float* lowest, int32_t mode) {
    note("group " + std::to_string(mask) + " " + std::to_string(exclude) + " " + std::to_string(mode));
    EXPECT_EQ(highest, nullptr);
    EXPECT_EQ(lowest, nullptr);
    centre[0] = 0.0f;
    centre[1] = 50.0f;
    centre[2] = 500.0f;
    return 100.0f;
  };
  // The sphere centre: the unit's position raised by 100.
  c.sphere_center = [](GuestAddress u, float* out) {
    const BtlUnit* p = qz_guest_ptr<BtlUnit>(u);
    out[0] = p->pos[0];
    out[1] = p->pos[1] + 100.0f;
    out[2] = p->pos[2];
  };
  // The facing: a marker quaternion holding the target point's x and z.
  c.face = [](float* q, const float*, const float* to) {
    q[0] = to[0];
    q[1] = 7.0f;
    q[2] = to[2];
    q[3] = 1.0f;
  };
  c.report = [](const char* message, const char* source, int line) {
    note(std::string("report ") + message + source + " " + std::to_string(line));
  };
  return c;
}

BtlWork* w() { return qz_guest_ptr<BtlWork>(kWork); }
BtlUnit* unit(int i) { return qz_guest_ptr<BtlUnit>(kUnits + 0x1000 * i); }
BtlFormationEntry* entry(int i) {
  return qz_guest_ptr<BtlFormationEntry>(kBtlFormationTable + i * sizeof(BtlFormationEntry));
}

// Appends unit i to side list `side` as its newest unit.
BtlUnit* add_unit(int i, uint8_t side, float radius, float height, bool dead = false) {
  BtlUnit* u = unit(i);
  std::memset(u, 0, sizeof *u);
  u->side = side;
  u->scale = 1.0f;
  u->radius = radius;
  u->height = height;
  u->rot[3] = 1.0f;
  u->formationSlot = -1;
  u->datUnit = dead ? kDeadData : 0x1000 + i;
  auto& list = w()->unitLists[side];
  const GuestAddress a = qz_h2g(u);
  u->prev = list.newest;
  if (list.newest)
    qz_guest_ptr<BtlUnit>(list.newest)->next = a;
  else
    list.oldest = a;
  list.newest = a;
  return u;
}

void set_slot(BtlFormationSlot& s, float x, float z, float radiusCap = 0, float heightCap = 0) {
  s.available = 1;
  s.x = x;
  s.z = z;
  s.radiusCap = radiusCap;
  s.heightCap = heightCap;
}

void set_up() {
  ASSERT_EQ(qz_guest_init(), 0);
  static const BtlFormationCalls c = recording();
  btlFormationUseCalls(&c);
  made.clear();
  boss_places = 0;
  std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
  qz_guest_write32(kBtlWorkPointer, kWork);
  std::memset(qz_g2h(kHeroAction), 0, sizeof(BtlAction));
  w()->heroAction = kHeroAction;
  auto* g = qz_guest_ptr<DatUnitGenus>(kGenus);
  std::memset(g, 0, sizeof *g);
  g->encounter = 0x1A4;
  w()->request.enemies = kGenus;
  std::memset(qz_g2h(kBtlFormationTable), 0, kBtlFormationEntries * sizeof(BtlFormationEntry));
  // Entries take every count by default; the tests narrow the ones they look at.
  for (int i = 0; i < kBtlFormationEntries; ++i) entry(i)->smallCap = entry(i)->mediumCap = entry(i)->largeCap = 9;
}

struct BtlFormationPlaceTest : ::testing::Test {
  void SetUp() override { set_up(); }
  void TearDown() override { btlFormationUseCalls(nullptr); }
};

TEST_F(BtlFormationPlaceTest, EnemiesAreClassedByScaledRadiusAndHeightAndAllLivingOnesCount) {
  struct Case {
    float radius, height, scale;
    BtlFormationSizeCounts want;
  } cases[] = {
      {60, 180, 1, {1, 0, 0, 1}},   {60, 250, 1, {0, 1, 0, 1}},   {250, 150, 1, {0, 0, 0, 1}},
      {10, 301, 1, {0, 0, 1, 1}},   {75, 200, 1, {1, 0, 0, 1}},   {76, 200, 1, {0, 1, 0, 1}},
      {126, 250, 1, {0, 0, 1, 1}},  {201, 250, 1, {0, 0, 0, 1}},  {40, 110, 2, {0, 1, 0, 1}},
      {300, 301, 1, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    set_up();
    BtlUnit* u = add_unit(0, kBtlSideEnemy, c.radius, c.height);
    u->scale = c.scale;
    add_unit(1, kBtlSideEnemy, 60, 180, true);  // dead: not counted
    BtlFormationSizeCounts got{9, 9, 9, 9};
    btlFormationCountEnemySizes(&got);
    EXPECT_EQ(got.small, c.want.small) << c.radius << " " << c.height;
    EXPECT_EQ(got.medium, c.want.medium) << c.radius << " " << c.height;
    EXPECT_EQ(got.large, c.want.large) << c.radius << " " << c.height;
    EXPECT_EQ(got.total, c.want.total) << c.radius << " " << c.height;
  }
}

TEST_F(BtlFormationPlaceTest, TheFirstEntryWithRoomWinsAndEntry23TakesWhatNoneFits) {
  for (int i = 0; i < kBtlFormationEntries; ++i) entry(i)->smallCap = entry(i)->mediumCap = entry(i)->largeCap = 0;
  entry(4)->smallCap = 3;
  entry(7)->smallCap = 3;
  entry(7)->mediumCap = 1;
  entry(9)->largeCap = 2;
  struct Case {
    BtlFormationSizeCounts counts;
    int32_t want;
  } cases[] = {
      {{0, 0, 0, 0}, 0}, {{2, 0, 0, 2}, 4}, {{3, 1, 0, 4}, 7}, {{0, 0, 2, 2}, 9}, {{4, 0, 0, 4}, 23}, {{0, 0, 3, 3}, 23},
  };
  for (const Case& c : cases) EXPECT_EQ(btlFormationFindEntryIndex(&c.counts), c.want) << c.counts.small;
}

TEST_F(BtlFormationPlaceTest, OddCombinationsAreReportedAndStillGetAnEntry) {
  struct Case {
    int large, medium, small;
    bool reported;
  } cases[] = {
      {2, 1, 0, false}, {2, 2, 0, true}, {2, 0, 2, false}, {2, 0, 3, true},  {3, 0, 0, false},
      {3, 0, 1, true},  {3, 1, 0, true}, {4, 0, 0, true},  {1, 3, 4, false},
  };
  for (const Case& c : cases) {
    set_up();
    int i = 0;
    for (int k = 0; k < c.large; ++k) add_unit(i++, kBtlSideEnemy, 150, 150);
    for (int k = 0; k < c.medium; ++k) add_unit(i++, kBtlSideEnemy, 100, 150);
    for (int k = 0; k < c.small; ++k) add_unit(i++, kBtlSideEnemy, 50, 150);
    entry(0)->largeCap = 0;  // entry 0 never fits a large enemy
    const int16_t want = c.large ? 1 : 0;
    EXPECT_EQ(btlFormationSelectEnemyEntry(), want);
    std::vector<std::string> expect;
    if (c.reported) {
      char line[96];
      std::snprintf(line, sizeof line, "report FORM:1A4[L:%d M:%d S:%d]\nbtlFormation 366", c.large, c.medium, c.small);
      expect.push_back(line);
    }
    EXPECT_EQ(made, expect) << c.large << c.medium << c.small;
  }
  set_up();
  boss_places = 1;
  EXPECT_EQ(btlFormationSelectEnemyEntry(), -1);
}

TEST_F(BtlFormationPlaceTest, TheHeroTakesSpotZeroMembersTheNextAvailableAndEnemiesTheTightestFit) {
  BtlFormationEntry* e = entry(0);
  set_slot(e->partySlots[0], 0, -300);
  set_slot(e->partySlots[2], 113, -300);  // spot 1 is not used: the first member takes spot 2
  set_slot(e->partySlots[3], -113, -300);
  set_slot(e->enemySlots[0], -200, 300, 200, 200);
  set_slot(e->enemySlots[1], 200, 300, 110, 200);
  set_slot(e->enemySlots[2], 0, 400, 300, 400);
  BtlUnit* m1 = add_unit(0, kBtlSideParty, 50, 150);
  BtlUnit* hero = add_unit(1, kBtlSideParty, 50, 150);
  BtlUnit* m2 = add_unit(2, kBtlSideParty, 50, 150);  // newest: placed first
  qz_guest_ptr<BtlAction>(kHeroAction)->unit = qz_h2g(hero);
  BtlUnit* big = add_unit(3, kBtlSideEnemy, 180, 150);
  BtlUnit* dead = add_unit(4, kBtlSideEnemy, 100, 150, true);
  BtlUnit* small = add_unit(5, kBtlSideEnemy, 100, 150);  // newest enemy: takes its fit first
  dead->pos[0] = 999.0f;
  w()->partySlotUsed[1] = 1;  // cleared by the placement

  btlFormationPlaceUnits();

  struct Want {
    BtlUnit* u;
    int8_t slot;
    float x, z;
  } wants[] = {{hero, 0, 0, -300},  {m2, 2, 125, -300},  {m1, 3, -125, -300},
               {small, 1, 200, 300}, {big, 0, -200, 300}};
  for (const Want& want : wants) {
    EXPECT_EQ(want.u->formationSlot, want.slot);
    EXPECT_EQ(want.u->pos[0], want.x);
    EXPECT_EQ(want.u->pos[1], 0.0f);
    EXPECT_EQ(want.u->pos[2], want.z);
    EXPECT_EQ(want.u->cellX, static_cast<int16_t>((want.x + 1750) / 25));
  }
  // Radius 100 took the spot made for 110 over the one for 200 (same height caps); radius 180 then
  // the one for 200, spot 2 being looser on both counts.
  EXPECT_EQ(dead->formationSlot, -1);
  EXPECT_EQ(dead->pos[0], 999.0f);
  EXPECT_EQ(std::vector<int32_t>(w()->partySlotUsed, w()->partySlotUsed + 4), (std::vector<int32_t>{1, 0, 1, 1}));
  EXPECT_EQ(std::vector<int32_t>(w()->enemySlotUsed, w()->enemySlotUsed + 5), (std::vector<int32_t>{1, 1, 0, 0, 0}));
  // Facing: the party toward the enemy group's centre, the enemies toward the hero's sphere centre.
  for (BtlUnit* u : {hero, m1, m2}) {
    EXPECT_EQ(u->rot[0], 0.0f);
    EXPECT_EQ(u->rot[2], 500.0f);
  }
  for (BtlUnit* u : {big, small, dead}) {
    EXPECT_EQ(u->rot[0], 0.0f);
    EXPECT_EQ(u->rot[2], -300.0f);
    EXPECT_EQ(u->rot[1], 7.0f);
  }
  EXPECT_EQ(made, (std::vector<std::string>{"group 2 1 1", "count 2 524288"}));
  EXPECT_EQ(w()->reinforceEntry, 0);
  EXPECT_EQ(w()->reinforceCount, 3);

  // Release of a unit frees its spot; other sides write nothing.
  btlFormationSetSlotOccupancy(qz_h2g(m2), m2->formationSlot, 0);
  EXPECT_EQ(w()->partySlotUsed[2], 0);
  btlFormationSetSlotOccupancy(qz_h2g(small), 1, 0);
  EXPECT_EQ(w()->enemySlotUsed[1], 0);
}

TEST_F(BtlFormationPlaceTest, ABossPlacementLeavesEverythingToTheBoss) {
  BtlUnit* u = add_unit(0, kBtlSideEnemy, 50, 100);
  u->pos[0] = 321.0f;
  w()->reinforceEntry = 5;
  boss_places = 1;
  btlFormationPlaceUnits();
  EXPECT_EQ(w()->reinforceEntry, -1);
  EXPECT_EQ(u->pos[0], 321.0f);
  EXPECT_EQ(u->formationSlot, -1);
  EXPECT_TRUE(made.empty());
}

TEST_F(BtlFormationPlaceTest, AReturningMemberTakesTheFirstFreeSpotAndFacesTheEnemies) {
  BtlFormationEntry* e = entry(6);
  set_slot(e->partySlots[0], 0, -300);
  set_slot(e->partySlots[1], 100, -300);
  set_slot(e->partySlots[3], -100, -300);
  w()->reinforceEntry = 6;
  w()->partySlotUsed[0] = 1;
  BtlUnit* placed = add_unit(0, kBtlSideParty, 50, 100);
  placed->formationSlot = 2;
  BtlUnit* enemy = add_unit(1, kBtlSideEnemy, 50, 100);
  BtlUnit* back = add_unit(2, kBtlSideParty, 50, 100);
  func_002b77c0(qz_h2g(placed));
  func_002b77c0(qz_h2g(enemy));
  EXPECT_EQ(placed->formationSlot, 2);
  EXPECT_EQ(enemy->formationSlot, -1);
  EXPECT_TRUE(made.empty());
  func_002b77c0(qz_h2g(back));
  EXPECT_EQ(back->formationSlot, 1);
  EXPECT_EQ(back->pos[0], 100.0f);
  EXPECT_EQ(back->pos[2], -300.0f);
  EXPECT_EQ(back->rot[2], 500.0f);
  EXPECT_EQ(w()->partySlotUsed[1], 1);
  EXPECT_EQ(made, std::vector<std::string>{"group 2 1 1"});
}

}  // namespace
