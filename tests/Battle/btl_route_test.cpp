// Route search around unit obstacles: the cell rule, obstacle registration and refresh, the
// blocking test, routes around one obstacle and through or around a narrow gap, the open-list
// pop, and the targeting module's vector helpers. Units are plain records in guest memory; their
// sphere centre is a stand-in that answers the unit's position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Battle/btl_route.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"

namespace {

constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kCamera = 0x1E02000;
constexpr GuestAddress kUnits = 0x1E10000;  // 0x1000 apart
constexpr GuestAddress kOut = 0x1E08000;

int centre_calls = 0;

class BtlRouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    w = qz_guest_ptr<BtlWork>(kWork);
    const float s = 0.70710677f;
    const float dirs[8] = {-s, -s, s, -s, s, s, -s, s};
    std::memcpy(qz_g2h(kBtlRouteCornerDirections), dirs, sizeof dirs);
    const float up[3] = {0.0f, 1.0f, 0.0f};
    std::memcpy(qz_g2h(kBtlRouteFacingAxis), up, sizeof up);
    centre_calls = 0;
    BtlRouteCalls c = btlRouteDefaultCalls();
    c.sphere_center = [](GuestAddress u, float* out) {
      ++centre_calls;
      std::memcpy(out, btl_unit_at(u)->pos, 12);
    };
    btlRouteUseCalls(&c);
    btlTargetResetRouteSearch();
  }
  void TearDown() override {
    btlRouteUseCalls(nullptr);
    qz_guest_write32(kBtlWorkPointer, 0);
  }

  // A unit standing at (x, 0, z) with the radius (scale 1).
  GuestAddress unit(int i, float x, float z, float radius, float scale = 1.0f) {
    const GuestAddress a = kUnits + 0x1000u * static_cast<uint32_t>(i);
    std::memset(qz_g2h(a), 0, sizeof(BtlUnit));
    BtlUnit* u = btl_unit_at(a);
    u->pos[0] = x, u->pos[2] = z;
    u->radius = radius;
    u->scale = scale;
    return a;
  }
  GuestAddress obstacle(int i, float x, float z, float radius) {
    const GuestAddress a = unit(i, x, z, radius);
    btlTargetAddUnitObstacle(a, 0);
    return a;
  }
  static BtlRouteObstacle* block(GuestAddress u) { return btl_route_obstacle_of(btl_unit_at(u)); }

  BtlWork* w = nullptr;
  QzpcEeFloatModeScope mode_;
};

TEST_F(BtlRouteTest, PositionsSnapToTheNearestCellAndOnlyGivenOutputsAreWritten) {
  struct Case {
    float x;
    int16_t cell;
  } const cases[] = {{-1750.0f, 0}, {-1737.5f, 0}, {-1737.0f, 1}, {0.0f, 70}, {12.4f, 70}, {13.0f, 71},
                     {-1760.0f, 0}, {1750.0f, 140}};
  for (const Case& c : cases) {
    const float p[3] = {c.x, 99.0f, c.x};
    int16_t cx = -7, cz = -7;
    btlTargetPositionToCell(&cx, &cz, p);
    EXPECT_EQ(cx, c.cell) << c.x;
    EXPECT_EQ(cz, c.cell) << c.x;
  }
  const float p[3] = {0.0f, 0.0f, 100.0f};
  int16_t cz = -7;
  btlTargetPositionToCell(nullptr, &cz, p);
  EXPECT_EQ(cz, 74);
}

TEST_F(BtlRouteTest, ResetLeavesNoObstacleAndPutsTheArenaCornersAtTheFieldCorners) {
  w->route.newest = 0x1234;
  btlTargetResetRouteSearch();
  EXPECT_EQ(w->route.newest, 0u);
  const float want[4][2] = {{-1750, -1750}, {-1750, 1750}, {1750, -1750}, {1750, 1750}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(w->route.arena[i].raw[0], want[i][0]);
    EXPECT_EQ(w->route.arena[i].raw[1], want[i][1]);
  }
  EXPECT_EQ(w->route.start.gateLength, -1.0f);
  EXPECT_EQ(w->route.goal.gateLength, -1.0f);
}

TEST_F(BtlRouteTest, AUnitRegistersItsSquareOfCellsAndTheListKeepsItsOrderThroughRemovals) {
  const GuestAddress a = unit(0, 100.0f, 200.0f, 30.0f, 1.5f);
  EXPECT_EQ(btlTargetAddUnitObstacle(a, kOut), 45.0f);
  const BtlRouteObstacle* o = block(a);
  EXPECT_EQ(o->cellX, 74);
  EXPECT_EQ(o->cellZ, 78);
  EXPECT_EQ(o->radius, 45.0f);
  // 45 covers two cells on each side of the centre cell.
  const float corners[4][2] = {{50, 150}, {150, 150}, {150, 250}, {50, 250}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(o->corners[i].raw[0], corners[i][0]) << i;
    EXPECT_EQ(o->corners[i].raw[1], corners[i][1]) << i;
  }
  const float* out = static_cast<const float*>(qz_g2h(kOut));
  EXPECT_EQ(out[0], 100.0f);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[2], 200.0f);
  EXPECT_TRUE(btl_unit_at(a)->options & kBtlUnitOptObstacle);

  const GuestAddress b = obstacle(1, 0.0f, 0.0f, 10.0f);
  const GuestAddress c = obstacle(2, 300.0f, 0.0f, 10.0f);
  EXPECT_EQ(w->route.newest, qz_h2g(block(c)));
  EXPECT_EQ(block(c)->older, qz_h2g(block(b)));
  EXPECT_EQ(block(b)->newer, qz_h2g(block(c)));
  // Registered again (a model change): still one link per block.
  btlTargetAddUnitObstacle(b, 0);
  EXPECT_EQ(w->route.newest, qz_h2g(block(b)));
  EXPECT_EQ(block(b)->older, qz_h2g(block(c)));
  EXPECT_EQ(block(c)->older, qz_h2g(block(a)));
  EXPECT_EQ(block(a)->older, 0u);

  btlTargetRemoveUnitObstacle(c);  // from the middle
  EXPECT_EQ(block(b)->older, qz_h2g(block(a)));
  EXPECT_EQ(block(a)->newer, qz_h2g(block(b)));
  EXPECT_FALSE(btl_unit_at(c)->options & kBtlUnitOptObstacle);
  btlTargetRemoveUnitObstacle(c);  // not registered: nothing changes
  EXPECT_EQ(block(b)->older, qz_h2g(block(a)));
  btlTargetRemoveUnitObstacle(b);  // the newest: the head moves to the older block
  EXPECT_EQ(w->route.newest, qz_h2g(block(a)));
  EXPECT_EQ(block(a)->newer, 0u);
  btlTargetRemoveUnitObstacle(a);
  EXPECT_EQ(w->route.newest, 0u);
}

TEST_F(BtlRouteTest, RefreshRewritesASquareOnlyWhenItsCellOrRadiusChanged) {
  const GuestAddress a = obstacle(0, 0.0f, 0.0f, 40.0f);
  obstacle(1, 500.0f, 0.0f, 40.0f);
  BtlRouteObstacle before;
  std::memcpy(&before, block(a), sizeof before);
  btl_unit_at(a)->pos[0] = 12.0f;  // still cell 70
  EXPECT_EQ(btlTargetRefreshUnitObstacle(a), 0);
  EXPECT_EQ(std::memcmp(&before, block(a), sizeof before), 0);

  btl_unit_at(a)->pos[0] = 13.0f;  // cell 71
  EXPECT_EQ(btlTargetRefreshUnitObstacle(a), 1);
  EXPECT_EQ(block(a)->cellX, 71);
  EXPECT_EQ(block(a)->corners[0].raw[0], -25.0f);
  EXPECT_EQ(block(a)->corners[1].raw[0], 75.0f);
  EXPECT_EQ(block(a)->newer, before.newer);  // the list is not touched
  EXPECT_EQ(block(a)->older, before.older);

  btl_unit_at(a)->scale = 2.0f;  // radius 80: four cells
  EXPECT_EQ(btlTargetRefreshUnitObstacle(a), 1);
  EXPECT_EQ(block(a)->radius, 80.0f);
  EXPECT_EQ(block(a)->corners[2].raw[1], 100.0f);

  const GuestAddress loose = unit(2, 0.0f, 0.0f, 40.0f);
  const int calls = centre_calls;
  EXPECT_EQ(btlTargetRefreshUnitObstacle(loose), 0);
  EXPECT_EQ(centre_calls, calls);
}

TEST_F(BtlRouteTest, SegmentsAreBlockedByCrossingAnEdgeOrPassingNearACorner) {
  obstacle(0, 0.0f, 0.0f, 100.0f);  // square from -100 to 100
  struct Case {
    float a[2], b[2], r;
    int32_t hit;
    const char* what;
  } const cases[] = {
      {{-300, 0}, {300, 0}, 0, 1, "through the square"},
      {{-300, 200}, {300, 200}, 0, 0, "beside it"},
      {{0, 0}, {300, 0}, 0, 0, "leaving it from inside"},
      {{-300, 0}, {50, 50}, 0, 0, "ending inside it"},
      {{-300, -120}, {300, -120}, 30, 1, "within the radius of two corners"},
      {{-300, -120}, {300, -120}, 10, 0, "outside the radius"},
      {{-300, -300}, {-300, -200}, 1000, 0, "corner feet outside the segment's extent"},
  };
  for (const Case& c : cases) EXPECT_EQ(btlTargetSegmentHitsObstacle(c.a, c.b, c.r), c.hit) << c.what;
}

TEST_F(BtlRouteTest, AClearLineIsATwoPointRoute) {
  obstacle(0, 0.0f, 0.0f, 100.0f);
  BtlRouteWork route{};
  const float from[2] = {-300, 300}, to[2] = {300, 300};
  EXPECT_EQ(btlTargetFindRoute(&route, from, to, 50.0f), 1);
  EXPECT_EQ(route.state, kBtlRouteStateReady);
  ASSERT_EQ(route.count, 2);
  EXPECT_EQ(route.points[0][0], -300.0f);
  EXPECT_EQ(route.points[1][0], 300.0f);
  // No graph was built.
  EXPECT_EQ(w->route.arena[1].raw[1], 1750.0f);
  route.current = 1;
  btlTargetResetWork(&route);
  EXPECT_EQ(route.count, 0);
  EXPECT_EQ(route.current, 0);
}

bool inside_square(const float* p, float lo_x, float hi_x, float lo_z, float hi_z) {
  return p[0] > lo_x && p[0] < hi_x && p[1] > lo_z && p[1] < hi_z;
}

TEST_F(BtlRouteTest, ARouteGoesAroundAnObstacleThroughAGateMidpointAndIsRounded) {
  obstacle(0, 0.0f, 0.0f, 100.0f);
  BtlRouteWork route{};
  const float from[2] = {-600, 0}, to[2] = {600, 0};
  ASSERT_EQ(btlTargetFindRoute(&route, from, to, 50.0f), 1);
  EXPECT_EQ(route.state, kBtlRouteStateReady);
  // The arena corners lie 24 cells (radius + 500) beyond the only obstacle's cell.
  EXPECT_EQ(w->route.arena[0].raw[0], -600.0f);
  EXPECT_EQ(w->route.arena[2].raw[1], 600.0f);
  // Kept: start, one gate midpoint (the corner's gate to its arena corner), goal: two legs of four
  // samples and the goal.
  ASSERT_EQ(route.count, 9);
  EXPECT_EQ(route.points[0][0], -600.0f);
  EXPECT_EQ(route.points[0][1], 0.0f);
  EXPECT_EQ(route.points[8][0], 600.0f);
  EXPECT_EQ(route.points[8][1], 0.0f);
  const float mx = route.points[4][0], mz = route.points[4][1];
  EXPECT_NEAR(mx, -350.0f, 0.01f);
  EXPECT_NEAR(std::fabs(mz), 350.0f, 0.01f);
  // The first sample of the first leg: K0 = K1 = start.
  EXPECT_NEAR(route.points[2][0], (-0.0625 * -600 + 0.5625 * -600 + 0.5625 * mx - 0.0625 * 600), 0.05);
  EXPECT_NEAR(route.points[2][1], 0.5625 * mz, 0.05);
  for (int i = 0; i < route.count; ++i)
    EXPECT_FALSE(inside_square(route.points[i], -100, 100, -100, 100)) << i;
}

TEST_F(BtlRouteTest, SharpTurnsOfLongLegsAreCutByTwoPointsOnTheirLegs) {
  // Start and goal hug the square's sides: the path goes out to two gate midpoints (one below
  // the square), and both corners turn by more than 80 degrees over legs of 250 or more.
  obstacle(0, 0.0f, 0.0f, 100.0f);
  BtlRouteWork route{};
  const float from[2] = {-130, 0}, to[2] = {130, 0};
  ASSERT_EQ(btlTargetFindRoute(&route, from, to, 50.0f), 1);
  ASSERT_EQ(route.count, 21);  // six kept points
  const float s = route.points[8][1] < 0 ? 1.0f : -1.0f;  // the side the search took
  // Kept from the start end: the start; 35% along the last leg out of the second corner; 65%
  // along the middle leg, measured from the point before that corner (the corner's earlier cut);
  // 35% along the middle leg; 65% along the first leg; the goal.
  const float want[6][2] = {{-130, 0},      {-273, -227.5f * s}, {-350, -350 * s},
                            {105, -350 * s}, {273, -227.5f * s},  {130, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(route.points[4 * i][0], want[i][0], 0.01f) << i;
    EXPECT_NEAR(route.points[4 * i][1], want[i][1], 0.01f) << i;
  }
}

TEST_F(BtlRouteTest, AMoverWiderThanEveryGateHasNoRoute) {
  obstacle(0, 0.0f, 0.0f, 100.0f);  // its gates' clearance is about 748
  BtlRouteWork route{};
  route.count = 5;
  const float from[2] = {-600, 0}, to[2] = {600, 0};
  EXPECT_EQ(btlTargetFindRoute(&route, from, to, 800.0f), 0);
  EXPECT_EQ(route.state, kBtlRouteStateNone);
  EXPECT_EQ(route.count, 0);
}

TEST_F(BtlRouteTest, ANarrowGapIsUsedOnlyByMoversThatFitThroughIt) {
  // Squares from -275 to -25 and from 25 to 275 in x; the gap's clearance is 300 - 220 = 80.
  obstacle(0, -150.0f, 0.0f, 110.0f);
  obstacle(1, 150.0f, 0.0f, 110.0f);
  const float from[2] = {0, -600}, to[2] = {0, 600};

  BtlRouteWork through{};
  ASSERT_EQ(btlTargetFindRoute(&through, from, to, 60.0f), 1);
  ASSERT_EQ(through.count, 13);  // start, both gate midpoints, goal
  for (int i = 0; i < through.count; ++i) EXPECT_NEAR(through.points[i][0], 0.0f, 1e-4) << i;
  EXPECT_EQ(through.points[4][1], -125.0f);
  EXPECT_EQ(through.points[8][1], 125.0f);

  BtlRouteWork around{};
  ASSERT_EQ(btlTargetFindRoute(&around, from, to, 100.0f), 1);
  EXPECT_EQ(around.state, kBtlRouteStateReady);
  float widest = 0.0f;
  for (int i = 0; i < around.count; ++i) {
    widest = std::fmax(widest, std::fabs(around.points[i][0]));
    EXPECT_FALSE(inside_square(around.points[i], -275, -25, -125, 125)) << i;
    EXPECT_FALSE(inside_square(around.points[i], 25, 275, -125, 125)) << i;
  }
  EXPECT_GT(widest, 275.0f);
  EXPECT_EQ(around.points[around.count - 1][1], 600.0f);
}

TEST_F(BtlRouteTest, TheOpenListGivesItsCheapestNodeBelowTheLimitFirstInOrderOnTies) {
  BtlRouteNode* n = w->route.arena;
  const float f[4] = {20.0f, 10.0f, 10.0f, 350000.0f};
  for (int i = 0; i < 4; ++i) {
    n[i].f = f[i];
    n[i].nextOpen = i < 3 ? qz_h2g(&n[i + 1]) : 0;
  }
  w->route.openHead = qz_h2g(&n[0]);
  EXPECT_EQ(btlTargetPopBestOpenNode(), &n[1]);
  EXPECT_EQ(n[0].nextOpen, qz_h2g(&n[2]));
  EXPECT_EQ(btlTargetPopBestOpenNode(), &n[2]);
  EXPECT_EQ(btlTargetPopBestOpenNode(), &n[0]);
  EXPECT_EQ(w->route.openHead, qz_h2g(&n[3]));
  // Only a node at the limit is left: none, and the list stays.
  EXPECT_EQ(btlTargetPopBestOpenNode(), nullptr);
  EXPECT_EQ(w->route.openHead, qz_h2g(&n[3]));
}

TEST_F(BtlRouteTest, SignsSidesAndNearSegments) {
  const float a[2] = {0, 0}, b[2] = {10, 0}, left[2] = {5, 3}, right[2] = {5, -3}, on[2] = {20, 0};
  EXPECT_EQ(btlTargetCrossSign(a, b, left), 1);
  EXPECT_EQ(btlTargetCrossSign(a, b, right), -1);
  EXPECT_EQ(btlTargetCrossSign(a, b, on), 0);
  EXPECT_EQ(btlTargetCheckSide(a, b, on), 1);
  EXPECT_EQ(btlTargetCheckSide(a, b, right), -1);
  EXPECT_EQ(btlTargetNearSegment(a, b, left, 3.5f), 1);
  EXPECT_EQ(btlTargetNearSegment(a, b, left, 3.0f), 0);  // the distance must be below r
  const float past[2] = {12, 1};
  EXPECT_EQ(btlTargetNearSegment(a, b, past, 5.0f), 0);  // the foot lies beyond b
}

TEST_F(BtlRouteTest, PointLineDistanceGivesTheFootAndCopesWithAPointLine) {
  const float a[2] = {0, 0}, b[2] = {10, 0}, p[2] = {3, 4};
  float foot[2] = {};
  EXPECT_EQ(btlTargetPointLineDistance(a, b, p, foot), 4.0f);
  EXPECT_EQ(foot[0], 3.0f);
  EXPECT_EQ(foot[1], 0.0f);
  EXPECT_EQ(btlTargetPointLineDistance(a, a, p, nullptr), 5.0f);
}

TEST_F(BtlRouteTest, SmoothStepSpeedsUpThenSlowsDownAndEndsAtOne) {
  float s[5] = {4.0f, 4.0f, 0.5f, 0.0f, 0.0f};  // total, remaining, acceleration, speed, value
  const float values[3] = {0.5f, 1.5f, 2.0f};   // speed 0.5, 1.0 (remaining 2 is not below 2), 0.5
  for (float v : values) EXPECT_EQ(btlTargetSmoothStep(1.0f, s), v);
  EXPECT_EQ(s[1], 1.0f);
  EXPECT_EQ(s[3], 0.5f);
  const float kept[5] = {s[0], s[1], s[2], s[3], s[4]};
  EXPECT_EQ(btlTargetSmoothStep(1.0f, s), 1.0f);
  EXPECT_EQ(std::memcmp(kept, s, sizeof kept), 0);
}

TEST_F(BtlRouteTest, FindInRangeProjectsThroughTheMainCameraWithinItsClipPlanes) {
  qzsg__sgVectorSetMultFn(nullptr, nullptr, nullptr, nullptr);  // the engine's vector module, as at start-up
  auto* camera = qz_guest_ptr<SgCamera>(kCamera);
  std::memset(camera, 0, sizeof(SgCamera));
  camera->viewMatrix.right = {1, 0, 0};
  camera->viewMatrix.up = {0, 1, 0};
  camera->viewMatrix.at = {0, 0, 1};
  camera->nearPlane = 10.0f;
  camera->farPlane = 1000.0f;
  qz_guest_write32(kwln::kMainCamera, kCamera);
  struct Case {
    float p[3];
    int32_t in;
    float sx, sy;
  } const cases[] = {
      {{50, 25, 100}, 1, 320, 112},  {{200, 200, 100}, 1, 1280, 896}, {{-100, -100, 100}, 1, -640, -448},
      {{201, 0, 100}, 0, 0, 0},      {{0, 0, 10}, 0, 0, 0},           {{0, 0, 1000}, 0, 0, 0},
      {{0, 0, -100}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    float out[2] = {-1, -1};
    EXPECT_EQ(btlTargetFindInRange(c.p, out), c.in) << c.p[0] << " " << c.p[2];
    if (c.in) {
      EXPECT_EQ(out[0], c.sx);
      EXPECT_EQ(out[1], c.sy);
    } else {
      EXPECT_EQ(out[0], -1.0f);
    }
  }
  qz_guest_write32(kwln::kMainCamera, 0);
}

TEST_F(BtlRouteTest, DistancesFacingAndQuaternionAngles) {
  const float a[3] = {1, 2, 3}, b[3] = {4, 14, 7};
  EXPECT_EQ(btlTargetGetPointDistance(a, b), 13.0f);
  EXPECT_EQ(btlTargetVectorDistance(a, b), 5.0f);

  float q[4] = {9, 9, 9, 9};
  const float from[3] = {0, 0, 0}, to[3] = {1, 5, 1};
  btlTargetBlendVectors(q, from, to);  // 45 degrees about the up axis
  EXPECT_NEAR(q[0], 0.0f, 1e-6);
  EXPECT_NEAR(q[1], std::sin(M_PI / 8), 1e-5);
  EXPECT_NEAR(q[2], 0.0f, 1e-6);
  EXPECT_NEAR(q[3], std::cos(M_PI / 8), 1e-5);
  btlTargetBlendVectors(q, from, from);
  EXPECT_NEAR(q[1], 0.0f, 1e-6);
  EXPECT_NEAR(q[3], 1.0f, 1e-6);

  const float id[4] = {0, 0, 0, 1}, quarter[4] = {0, 0.70710677f, 0, 0.70710677f},
              flipped[4] = {0, -0.70710677f, 0, -0.70710677f};
  EXPECT_NEAR(btlTargetQuatAngle(id, quarter), M_PI / 2, 1e-4);
  EXPECT_NEAR(btlTargetQuatAngle(id, flipped), M_PI / 2, 1e-4);
}

}  // namespace
