// Field raycasts against the field clump, the hit model of a dungeon cell and the sector world,
// and the ground snapping of controllers.
#include <cmath>

#include "unit_fixture.h"

namespace field_test {
namespace {

class Raycast : public FieldUnits {
 protected:
  static constexpr float kMiss = -77.0f;
  float out_[3] = {kMiss, kMiss, kMiss};
  bool untouched() const { return out_[0] == kMiss && out_[1] == kMiss && out_[2] == kMiss; }
  int32_t down(float x, float z, float from = 600.0f, float to = -1000.0f) {
    const float s[6] = {x, from, z, x, to, z};
    return raycast(s, out_);
  }
};

TEST_F(Raycast, AClumpWithTwoFloorsReportsTheNearerCrossingWhicheverAtomicComesFirst) {
  std::vector<float> upper, lower;
  floor(upper, -500, 500, -500, 500, 0);
  floor(lower, -500, 500, -500, 500, -500);
  for (const auto& order : {std::vector<std::vector<float>>{upper, lower}, {lower, upper}}) {
    const GuestAddress clump = clump_of(order);
    field_geometry(0, clump, 0);
    out_[0] = out_[1] = out_[2] = kMiss;
    ASSERT_EQ(down(10, 20), 1);
    EXPECT_EQ(out_[0], 10.0f);
    EXPECT_EQ(out_[1], 0.0f);  // 600 - 1600 x 0.375
    EXPECT_EQ(out_[2], 20.0f);
    // The given-clump form agrees.
    float o[3] = {0, 0, 0};
    int32_t r = 0;
    run([&] {
      const float s[6] = {10, 600, 20, 10, -1000, 20};
      float p[3];
      r = FldFrame_RaycastWorld(qz_guest_ptr<SgpClump>(clump), s, p);
      std::memcpy(o, p, sizeof o);
    });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(o[1], 0.0f);
  }
}

TEST_F(Raycast, MissesLeaveTheOutputUntouched) {
  std::vector<float> v;
  floor(v, -500, 500, -500, 500, 0);
  // No geometry record at all, then a segment that passes beside the floor or stops above it.
  EXPECT_EQ(down(0, 0), 0);
  EXPECT_TRUE(untouched());
  field_geometry(0, clump_of({v}), 0);
  EXPECT_EQ(down(900, 0), 0);
  EXPECT_EQ(down(0, 0, 600, 100), 0);
  EXPECT_TRUE(untouched());
  // No clump: nothing, for both forms.
  field_geometry(0, 0, 0);
  EXPECT_EQ(down(0, 0), 0);
  int32_t r = 1;
  run([&] {
    const float s[6] = {0, 600, 0, 0, -1000, 0};
    float p[3];
    r = FldFrame_RaycastWorld(nullptr, s, p);
  });
  EXPECT_EQ(r, 0);
  // A record that marks a world but holds none.
  field_geometry(kFldGeomIsWorld, clump_of({v}), 0);
  EXPECT_EQ(down(0, 0), 0);
  EXPECT_TRUE(untouched());
}

TEST_F(Raycast, OnDungeonFieldsOnlyTheHitModelOfTheStartCellCounts) {
  // One floor spans cells 0 to 2 along x; only cell (1, 0) names it as its hit model.
  std::vector<float> v;
  floor(v, -1400, 2000, -300, 300, 0);
  const GuestAddress clump = clump_of({v});
  plant_cell(kFldStateAddress, 1, 0, room_res(4, clump));
  plant_cell(kFldStateAddress, 2, 0, 0x3063);  // an id the type-12 list does not hold
  field_geometry(0, clump_of({v}), 0);         // the field clump is not used on dungeon fields
  struct Case {
    int32_t major;
    int32_t randomFloor;
    float x;
    int32_t hit;
  } const cases[] = {
      {51, 0, 800, 1},   {51, 0, 0, 0},    {51, 0, 1600, 0}, {78, 0, 800, 1}, {1, 1, 800, 1}, {1, 1, 0, 0},
      {78, 0, 0, 0},      // the last dungeon major: cell 0 has no hit model, the field clump is not asked
      {51, 0, -1300, 0},  // cell -1: beyond the grid, no geometry
      {1, 0, 0, 1},       // not a dungeon field: the field clump
      {50, 0, 0, 1},      {79, 0, 0, 1},  // just outside 51 to 78
  };
  for (const Case& k : cases) {
    qz_guest_ptr<SceneInfo>(kScene)->major = k.major;
    unit_answers().random_floor = k.randomFloor;
    out_[0] = out_[1] = out_[2] = kMiss;
    EXPECT_EQ(down(k.x, 0), k.hit) << k.major << " " << k.x;
    EXPECT_EQ(untouched(), !k.hit) << k.major << " " << k.x;
  }
  // With an empty type-12 list, no cell has geometry.
  qz_guest_ptr<SceneInfo>(kScene)->major = 51;
  qz_guest_write32(kManager + 4 * kResFld, 0);
  EXPECT_EQ(down(800, 0), 0);
  EXPECT_EQ(fld_cell_clump(1, 0), 0u);
  EXPECT_EQ(fld_cell_clump(16, 0), 0u);
}

TEST_F(Raycast, TheSectorWorldGivesThePlaneCrossingOfTheLastTriangleTheQueryReports) {
  // Two floors in one sector: the query reports both, nearest first; the callback keeps the search
  // going, so the later (lower) one gives the point. A reading that stopped at the first report
  // would give the upper floor.
  std::vector<float> v;
  floor(v, -500, 500, -500, 500, 0);
  floor(v, -500, 500, -500, 500, -500);
  const GuestAddress world = world_of(v);
  const float s[6] = {10, 600, 20, 10, -1000, 20};
  const std::vector<colltest::Call> reported = world_line(world, s, s + 3);
  ASSERT_EQ(reported.size(), 2u);
  const float firstY = reported.front().hit.point.y, lastY = reported.back().hit.point.y;
  EXPECT_NE(firstY, lastY);
  field_geometry(kFldGeomIsWorld, 0, world);
  ASSERT_EQ(down(10, 20), 1);
  EXPECT_EQ(out_[0], 10.0f);
  EXPECT_EQ(out_[1], lastY);
  EXPECT_EQ(out_[1], -500.0f);
  EXPECT_EQ(out_[2], 20.0f);
}

TEST_F(Raycast, APlaneParallelToTheLineGivesAFinitePoint) {
  // The sector callback with n.d = 0 (a wall's normal across a vertical line).
  FldRayQuery* r = qz_guest_ptr<FldRayQuery>(zeroed(sizeof(FldRayQuery)));
  const GuestAddress out = zeroed(12);
  r->out = out;
  const float line[6] = {0, 600, 0, 0, -1000, 0};
  std::memcpy(r->query.words, line, sizeof line);
  r->query.type = kCollLine;
  CollTriangleHit hit{};
  hit.normal = SgV3d{1, 0, 0};
  hit.point = SgV3d{50, 0, 0};
  void* back = nullptr;
  run([&] { back = FldFrame_RaycastSector(&r->query, nullptr, &hit, r); });
  EXPECT_EQ(back, &hit);
  EXPECT_EQ(r->hit, 1);
  const float* p = qz_guest_ptr<float>(out);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(p[i])) << i;
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_EQ(p[1], -FLT_MAX);  // 600 - 1600 x the largest finite quotient, saturated
}

// ---- Ground snapping ----

class Snapping : public Raycast {
 protected:
  KwlnTask* controller(float x, float y, float z, float radius = 60.0f) {
    unit_res(kResModelChar, 0, x, y, z, &model_);
    KwlnTask* t = nullptr;
    run([&] { t = Q_FldFrame_CreateCtlTask(nullptr, 0x400, 0, radius); });
    return t;
  }
  // The ground as the field clump and as the hit model of dungeon cell (0, 0) and (1, 0).
  void ground_at(float y) {
    std::vector<float> v;
    floor(v, -5000, 5000, -5000, 5000, y);
    const GuestAddress clump = clump_of({v});
    field_geometry(0, clump, 0);
    qz_guest_write32(kManager + 4 * kResFld, 0);
    const uint16_t room = room_res(1, clump);
    plant_cell(kFldStateAddress, 0, 0, room);
    plant_cell(kFldStateAddress, 1, 0, room);
  }
  const SgV3d& pos() const { return matrix(model_)->pos; }
  GuestAddress model_ = 0;
};

TEST_F(Snapping, ThePerStepRayStarts600AboveOnRandomFloors200ElsewhereAndEnds1000Below) {
  struct Case {
    int32_t randomFloor;
    float ground;  // relative to the model
    float stepY;   // the step's height after the update's snapping
  } const cases[] = {
      {1, 400, 400}, {0, 400, 7}, {0, 150, 150}, {1, -999, -999}, {0, -1001, 7}, {0, 0, 0},
  };
  for (const Case& k : cases) {
    unit_answers().random_floor = k.randomFloor;
    KwlnTask* t = controller(100, 1000, 100);
    ground_at(1000 + k.ground);
    run([&] {
      Q_FldFrame_CtlSetFlags(t, CTL_GROUND_SNAP);
      const float d[3] = {0, 1, 0};
      Q_FldFrame_CtlMoveInDir(7, t, d);
      Q_FldFrame_UpdateCtlTask(t);
    });
    EXPECT_NEAR(fld_ctl(t)->step[1], k.stepY, 1e-3) << k.randomFloor << " " << k.ground;
    EXPECT_NEAR(pos().y, 1000 + k.stepY, 1e-3) << k.randomFloor << " " << k.ground;
  }
}

TEST_F(Snapping, SnapToGroundLeavesTheModel3AboveTheHitAndRecomputesTheCell) {
  KwlnTask* t = controller(850, 100, -20, 50);
  ground_at(-600);  // within radius above to 800 below
  run([&] { Q_FldFrame_SnapToGround(t); });
  EXPECT_EQ(pos().x, 850.0f);
  EXPECT_NEAR(pos().y, -597.0f, 1e-3);
  EXPECT_EQ(pos().z, -20.0f);
  EXPECT_EQ(Q_FldFrame_CtlGetXGrid(t), 1);
  EXPECT_EQ(Q_FldFrame_CtlGetZGrid(t), 0);
  // Ground beyond 800 below: nothing changes.
  ground_at(-600 - 900);
  const float snapped = pos().y;
  run([&] { Q_FldFrame_SnapToGround(t); });
  EXPECT_EQ(pos().y, snapped);
  // Ground above the radius: nothing either.
  ground_at(-597 + 52);
  run([&] { Q_FldFrame_SnapToGround(t); });
  EXPECT_EQ(pos().y, snapped);
  // Ground within the radius above the model: the segment starts above it, so the model climbs.
  ground_at(-597 + 40);
  run([&] { Q_FldFrame_SnapToGround(t); });
  EXPECT_NEAR(pos().y, -597.0f + 40 + 3, 1e-3);
}

}  // namespace
}  // namespace field_test
