// The field's sight and distance queries over planted unit rows, models and event-grid blocks,
// with the real field raycast over test geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Harlow/Field/q_epl.h"
#include "Harlow/Field/q_fldSight.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/dat.h"
#include "platform/runtime/ee_float.h"
#include "unit_fixture.h"

namespace field_test {
namespace {

class FieldSight : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    const float k = 57.2957763671875f;
    std::memcpy(qz_g2h(kFldRadToDeg), &k, 4);
    run([] { datSetFlag(3173, 0); });
  }
  void TearDown() override {
    Q_FldEvent_UseRaycast(nullptr);
    FieldUnits::TearDown();
  }
  // A model at (x, y, z) facing along the compass bearing `facing` (bearing 180 is +z).
  GuestAddress model_at(float x, float y, float z, float facing = 180.0f) {
    const GuestAddress m = plant_model(zeroed(layout::kModel), x, y, z);
    const double r = (facing - 180.0) * 3.14159265358979 / 180.0;
    float at[3] = {static_cast<float>(std::sin(r)), 0.0f, static_cast<float>(std::cos(r))};
    std::memcpy(qz_g2h(m + layout::kModelMatrix + 32), at, 12);
    return m;
  }
  GuestAddress party(int m, float x, float z, float facing = 180.0f, int32_t level = 0, uint16_t charId = 0) {
    const GuestAddress row = qz_h2g(fld_party_row(m));
    plant_unit_row(row, 0x100 + m, model_at(x, 0, z, facing), zeroed(16), charId);
    fld_party_row(m)->level = level;
    return row;
  }
  GuestAddress enemy(int e, float x, float z, int32_t level = 0) {
    const GuestAddress row = qz_h2g(fld_enemy_row(e));
    plant_unit_row(row, 0x200 + e, model_at(x, 0, z), zeroed(16));
    fld_enemy_row(e)->level = level;
    return row;
  }
  template <class F>
  static auto on_stack(F f) {
    decltype(f()) r{};
    run([&] { r = f(); });
    return r;
  }
  int32_t fov(GuestAddress model, const float* p, float angle) {
    return on_stack([&] { return Q_FldEvent_IsPosWithinFov(model, p, angle); });
  }
};

TEST_F(FieldSight, ViewWedgeWrapsAndIncludesItsEdges) {
  struct Case {
    float facing, fov, targetBearing;
    int32_t inside;
  };
  // A target along bearing b from the viewer at the origin, 100 away on the ground.
  const Case cases[] = {{350, 40, 5, 1},  {350, 40, 15, 0},  {350, 40, 330, 1}, {350, 40, 329, 0},
                        {10, 40, 355, 1}, {10, 40, 345, 0},  {180, 90, 135, 1}, {180, 90, 225, 1},
                        {180, 90, 134, 0}, {90, 20, 270, 0}};
  for (const Case& c : cases) {
    const GuestAddress m = model_at(0, 0, 0, c.facing);
    const double r = (c.targetBearing - 180.0) * 3.14159265358979 / 180.0;
    const float p[3] = {static_cast<float>(100 * std::sin(r)), 0, static_cast<float>(100 * std::cos(r))};
    EXPECT_EQ(fov(m, p, c.fov), c.inside) << c.facing << " " << c.fov << " " << c.targetBearing;
  }
  // Straight above lies at bearing 270 (finite, no NaN): inside a wedge about 270 only.
  const float above[3] = {0, 500, 0};
  EXPECT_EQ(fov(model_at(0, 0, 0, 270), above, 2), 1);
  EXPECT_EQ(fov(model_at(0, 0, 0, 90), above, 2), 0);
  // A viewer standing on its target: the zero vector normalises without NaN (bearing 270).
  const float here[3] = {0, 0, 0};
  EXPECT_EQ(fov(model_at(0, 0, 0, 270), here, 2), 1);
}

TEST_F(FieldSight, LineOfSightCastsBothWays) {
  // A one-sided wall across x = 50 whose front faces -x: a ray from +x (target side) hits it, a
  // ray from -x (viewer side) passes through its back.
  std::vector<float> wall = {50, -100, -100, 50, 400, -100, 50, -100, 100};
  std::vector<float> wall2 = {50, 400, -100, 50, 400, 100, 50, -100, 100};
  field_geometry(0, clump_of({wall, wall2}), 0);
  const GuestAddress viewer = model_at(0, 0, 0, 270);  // facing +x
  const float target[3] = {100, 0, 0};
  float seg[6] = {0, 100, 0, 100, 100, 0}, out[3] = {0, 0, 0};
  const float back[6] = {100, 100, 0, 0, 100, 0};
  const int forward = raycast(seg, out), backward = raycast(back, out);
  ASSERT_NE(forward, backward) << "the wall must block one direction only";
  EXPECT_EQ(on_stack([&] { return FldEvent_HasLineOfSight(viewer, target, 90, 1000); }), 0);
  field_geometry(0, clump_of({}), 0);
  EXPECT_EQ(on_stack([&] { return FldEvent_HasLineOfSight(viewer, target, 90, 1000); }), 1);
  // The range is strict, and the wedge comes first.
  EXPECT_EQ(on_stack([&] { return FldEvent_HasLineOfSight(viewer, target, 90, 100); }), 0);
  EXPECT_EQ(on_stack([&] { return FldEvent_HasLineOfSight(model_at(0, 0, 0, 90), target, 90, 1000); }), 0);
}

TEST_F(FieldSight, EngagementRule) {
  struct Case {
    int32_t party[4];  // levels of rows on the field; -1: the row is empty
    int32_t enemyLevel;
    int32_t engage;
  };
  const Case cases[] = {
      {{25, 25, 25, 25}, 19, 0},  {{25, 25, 25, 25}, 21, 1},  {{10, 10, -1, -1}, 7, 0},
      {{10, 10, -1, -1}, 8, 1},   {{20, 21, -1, -1}, 16, 0},  {{101, 101, -1, -1}, 1, 1},
      {{99, 99, 99, 99}, 1000, 1}, {{-1, -1, -1, -1}, 1, 1},
  };
  for (const Case& c : cases) {
    clear_field_globals();
    for (int m = 0; m < 4; ++m)
      if (c.party[m] >= 0) party(m, 0, 0, 180, c.party[m]);
    const GuestAddress e = enemy(0, 0, 0, c.enemyLevel);
    EXPECT_EQ(on_stack([&] { return Q_FldEvent_WillEnemyEngage(e); }), c.engage) << c.party[0] << " " << c.enemyLevel;
  }
  // A row without its scene resource does not count towards the average.
  clear_field_globals();
  party(0, 0, 0, 180, 25);
  party(1, 0, 0, 180, 1);
  fld_party_row(1)->sceneRes = 0;
  const GuestAddress e = enemy(0, 0, 0, 19);
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_WillEnemyEngage(e); }), 0);
  run([] { datSetFlag(3173, 1); });
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_WillEnemyEngage(e); }), 1);
}

TEST_F(FieldSight, NearestEnemySearchesTheAskersBlock) {
  field_geometry(0, clump_of({}), 0);
  const GuestAddress hero = party(0, 0, 0, 180);
  const GuestAddress e0 = enemy(0, 0, 300), e1 = enemy(1, 300, 0), e2 = enemy(2, 0, 100);
  fld_enemy_row(3)->genus = 0;
  FldEventGridBlock* b = fld_event_grid_block(0, 0);
  b->enemies[0] = e0, b->enemies[1] = e1, b->enemies[2] = qz_h2g(fld_enemy_row(3)), b->enemies[3] = e2;
  // Ties keep the earlier entry; the range and the best distance are strict.
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_FindNearestVisibleEnemy(hero, 1000); }), e2);
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_FindNearestVisibleEnemy(hero, 100); }), 0u);
  b->enemies[3] = 0;
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_FindNearestVisibleEnemy(hero, 1000); }), e0);
  // In view: the hero faces +z (180), a wedge of 90 excludes the enemy along +x.
  b->enemies[0] = e1, b->enemies[1] = e0;
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_FindNearestVisibleEnemy(hero, 1000); }), e1);
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_FindNearestVisibleEnemyInFov(hero, 1000, 90); }), e0);
  // Ordinary fields use block (0, 0) only: an enemy listed in another block is not seen.
  FldEventGridBlock* other = fld_event_grid_block(1, 0);
  b->enemies[0] = 0;
  other->enemies[0] = e2;
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_FindNearestVisibleEnemy(hero, 1000); }), 0u);
}

TEST_F(FieldSight, NearestPartyMember) {
  const GuestAddress hero = party(0, 0, 0);
  party(1, 0, 200);
  party(2, 0, 200);
  const GuestAddress f3 = party(3, 0, 100);
  unit_answers().defeated_genera = {0x103};
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_FindNearestPcIndex(hero, 1000); }), 1);  // tie: the lower row
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_FindNearestPcIndex(hero, 200); }), -1);
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_FindNearestPcUnit(hero, 200); }), 0u);
  unit_answers().defeated_genera.clear();
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_FindNearestPcIndex(hero, 1000); }), 3);
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_FindNearestPcIndex(f3, 1000); }), 0);  // never the asker
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_FindNearestPcInFov(hero, 90, 1000); }), f3);
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_FindNearestPcInFov(party(0, 0, 0, 0), 90, 1000); }), 0u);
}

TEST_F(FieldSight, DistancesAreStrict) {
  const GuestAddress a = party(0, 0, 0), b = party(1, 30, 40);
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_AreUnitsWithinDist(a, b, 50); }), 0);
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_AreUnitsWithinDist(a, b, 50.01f); }), 1);
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_IsUnitWithinDistOfHero(b, 50.01f); }), 1);
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_IsUnitHero(a); }), 1);
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_IsUnitHero(b); }), 0);
  const GuestAddress empty = qz_h2g(fld_party_row(2));
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_AreUnitsWithinDist(a, empty, 0); }), 0);
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_AreUnitsWithinDist(empty, a, 1e9f); }), 0);
}

TEST_F(FieldSight, ObjectWithinReachIsTheFirstInListOrder) {
  const GuestAddress hero = party(0, 0, 0);
  auto object = [&](int k, float x, float z, int32_t inUse) {
    FldObject* o = fld_object(k);
    o->inUse = inUse;
    const float p[3] = {x, 0, z};
    std::memcpy(reinterpret_cast<uint8_t*>(o) + 268, p, 12);
    return qz_h2g(o);
  };
  FldEventGridBlock* b = fld_event_grid_block(0, 0);
  b->objects[0] = object(0, 10, 0, 0);   // not present
  b->objects[1] = object(1, 150, 0, 1);  // within 200, listed before the nearer one
  b->objects[2] = object(2, 20, 0, 1);
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_FindObjectWithinDist(hero, 200); }), b->objects[1]);
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_FindObjectWithinDist(hero, 150); }), b->objects[2]);
  EXPECT_EQ(on_stack([&] { return Q_FldEvent_FindObjectWithinDist(hero, 20); }), 0u);
}

TEST_F(FieldSight, OrdersRefusedOnTheListedFields) {
  struct Case {
    int32_t major, minor, allowed;
  };
  const Case cases[] = {{4, 0, 0},   {7, 3, 0},   {10, 1, 0},  {12, 0, 0},  {14, 5, 0},  {33, 9, 0},
                        {39, 1, 0},  {26, 51, 0}, {26, 53, 0}, {26, 50, 1}, {27, 50, 0}, {27, 51, 1},
                        {32, 1, 0},  {32, 2, 0},  {32, 3, 1},  {35, 1, 0},  {35, 2, 1},  {37, 1, 0},
                        {37, 0, 1},  {3, 0, 1},   {11, 0, 1},  {13, 0, 1},  {40, 1, 1}};
  for (const Case& c : cases) {
    plant_scene(kScene, kManager, c.major, c.minor);
    EXPECT_EQ(on_stack([] { return Q_FldEvent_AreOrdersAllowed(); }), c.allowed) << c.major << "/" << c.minor;
  }
}

TEST_F(FieldSight, CharacterNearHeroByTheSavedPositions) {
  party(0, 0, 0, 180, 0, 1);
  party(1, 0, 0, 180, 0, 2);
  const float far[3] = {0, 0, 1600}, nearer[3] = {0, 0, 1599};
  std::memcpy(fld_party_row(1)->savedMatrix + 48, far, 12);
  EXPECT_EQ(on_stack([] { return Q_FldEvent_IsCharNearHeroBeforeBtl(1); }), 1);
  EXPECT_EQ(on_stack([] { return Q_FldEvent_IsCharNearHeroBeforeBtl(2); }), 0);
  EXPECT_EQ(on_stack([] { return Q_FldEvent_IsCharNearHeroBeforeBtl(5); }), 0);
  std::memcpy(fld_party_row(1)->savedMatrix + 48, nearer, 12);
  EXPECT_EQ(on_stack([] { return Q_FldEvent_IsCharNearHeroBeforeBtl(2); }), 1);
  plant_scene(kScene, kManager, 32, 2);
  for (int32_t id : {1, 2, 5, 9}) EXPECT_EQ(on_stack([&] { return Q_FldEvent_IsCharNearHeroBeforeBtl(id); }), 1);
}

}  // namespace
}  // namespace field_test
