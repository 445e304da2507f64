// Bezier paths, curve lengths, sampling and easing under the console float rules.
#include <gtest/gtest.h>

#include <array>

#include "scene_fixture.h"

using namespace scene_test;

namespace {

class ScenePathTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    set_float(kSceneChordStep, 0.05f);
    set_float(kSceneEndParameter, 0.99f);
    // Easing curves {x1, x2, y1, y2}: 0 straight, 3 ease-in (y = t^3).
    const float curves[6][4] = {{0.25f, 0.75f, 0.25f, 0.75f}, {0.4f, 0.6f, 0.0f, 1.0f}, {0, 1, 1, 0},
                                {0.3f, 0.6f, 0.0f, 0.0f},      {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 1, 1}};
    std::memcpy(qz_g2h(kSceneEasingCurves), curves, sizeof curves);
  }
  // A path of straight segments through the given points, controls at thirds.
  static ScenePath straight(const std::vector<std::array<float, 3>>& pts) {
    ScenePath p;
    std::memset(&p, 0, sizeof p);
    p.count = static_cast<int8_t>(pts.size() - 1);
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      for (int a = 0; a < 3; ++a) {
        const float d = fsub(pts[i + 1][a], pts[i][a]);
        p.points[3 * i][a] = pts[i][a];
        p.points[3 * i + 1][a] = fadd(pts[i][a], fdiv(d, 3.0f));
        p.points[3 * i + 2][a] = fsub(pts[i + 1][a], fdiv(d, 3.0f));
        p.points[3 * i + 3][a] = pts[i + 1][a];
      }
    }
    return p;
  }
  QzpcEeFloatModeScope float_mode;
};

// The rule for one axis, step by step with the console's operations.
float bezier_rule(float t, const float* k) {
  const float c = fsub(1.0f, t), e = c * c, f = c * e, h = t * (e * 3.0f), g = t * t, u = g * (c * 3.0f), w = t * g;
  return fadd(fadd(fadd(f * k[0], h * k[1]), u * k[2]), w * k[3]);
}

TEST_F(ScenePathTest, CubicBezierFollowsTheConsolesSumOrder) {
  const float x[4] = {0, 1, 2, 3}, y[4] = {1.5f, -7.25f, 3.1f, 0.2f}, z[4] = {10, 20, 30, 40};
  struct Case {
    float t, x;
  };
  for (const Case& c : {Case{0.0f, 0.0f}, Case{1.0f, 3.0f}, Case{0.5f, 1.5f}}) {
    float ox, oy, oz;
    MT_Scene_EvalCubicBezier(c.t, x, y, z, &ox, &oy, &oz);
    EXPECT_EQ(bits(ox), bits(c.x)) << c.t;
  }
  for (float t : {0.3f, 0.05f, 0.95f, 0.7071f}) {
    float ox, oy, oz;
    MT_Scene_EvalCubicBezier(t, x, y, z, &ox, &oy, &oz);
    EXPECT_EQ(bits(ox), bits(bezier_rule(t, x))) << t;
    EXPECT_EQ(bits(oy), bits(bezier_rule(t, y))) << t;
    EXPECT_EQ(bits(oz), bits(bezier_rule(t, z))) << t;
  }
}

TEST_F(ScenePathTest, CurveLengthSumsTwentyChordsPerSegmentWithTheConsolesStep) {
  const ScenePath p = straight({{0, 0, 0}, {0, 0, 30}});
  const float length = MT_Scene_GetCurveLength(&p);
  EXPECT_NEAR(length, 30.0f, 1e-4f);
  // The same sum by the rule: chords of the segment summed, then added to the total.
  float sum = 0.0f;
  for (int j = 0; j < 20; ++j) {
    const float t0 = static_cast<float>(j) * 0.05f, t1 = static_cast<float>(j + 1) * 0.05f;
    const float z0 = bezier_rule(t0, std::array<float, 4>{0, 10, 20, 30}.data());
    const float z1 = bezier_rule(t1, std::array<float, 4>{0, 10, 20, 30}.data());
    sum = fadd(sum, qzpc_ee_sqrt(fsub(z1, z0) * fsub(z1, z0)));
  }
  EXPECT_EQ(bits(length), bits(fadd(0.0f, sum)));
  // A coarser step from the console's data measures a shorter stretch of each segment.
  set_float(kSceneChordStep, 0.025f);
  EXPECT_NEAR(MT_Scene_GetCurveLength(&p), 15.0f, 1e-4f);
  ScenePath empty = p;
  empty.count = 0;
  EXPECT_EQ(bits(MT_Scene_GetCurveLength(&empty)), 0u);
  empty.count = -3;
  EXPECT_EQ(bits(MT_Scene_GetCurveLength(&empty)), 0u);
}

TEST_F(ScenePathTest, LengthOfTheFirstSegmentsAndTheLastIndex) {
  const ScenePath p = straight({{0, 0, 0}, {0, 0, 30}, {40, 0, 30}, {40, 0, 0}});
  EXPECT_EQ(FUN_003bc8f0(&p), 2);
  EXPECT_NEAR(FUN_003bc730(&p, 1), 30.0f, 1e-4f);
  EXPECT_NEAR(FUN_003bc730(&p, 2), 70.0f, 1e-3f);
  EXPECT_EQ(bits(FUN_003bc730(&p, 0)), 0u);
  EXPECT_EQ(bits(FUN_003bc730(&p, 3)), 0u);  // as many as the path has: the walk ends first
  EXPECT_EQ(bits(FUN_003bc730(&p, 7)), 0u);
}

TEST_F(ScenePathTest, SamplingByParameterSplitsUEvenlyOverTheSegments) {
  const ScenePath p = straight({{0, 0, 0}, {0, 0, 30}, {40, 0, 30}});
  float out[3] = {-1, -1, -1};
  MT_Scene_SampleCurve(&p, 0.5f, out);
  EXPECT_EQ(bits(out[0]), bits(0.0f));
  EXPECT_EQ(bits(out[2]), bits(30.0f));
  MT_Scene_SampleCurve(&p, 1.0f, out);
  EXPECT_EQ(bits(out[0]), bits(40.0f));
  MT_Scene_SampleCurve(&p, 7.0f, out);
  EXPECT_EQ(bits(out[0]), bits(40.0f));
  MT_Scene_SampleCurve(&p, 0.0f, out);
  EXPECT_EQ(bits(out[2]), bits(0.0f));
  MT_Scene_SampleCurve(&p, 0.75f, out);  // the middle of the second segment
  EXPECT_EQ(bits(out[0]), bits(bezier_rule(0.5f, std::array<float, 4>{0, p.points[4][0], p.points[5][0], 40}.data())));
  ScenePath empty = p;
  empty.count = 0;
  out[0] = 123.0f;
  MT_Scene_SampleCurve(&empty, 0.5f, out);
  EXPECT_EQ(out[0], 123.0f);
}

TEST_F(ScenePathTest, SamplingByDistanceWalksTheChordsAndHeadsAlongThePath) {
  const ScenePath p = straight({{0, 0, 0}, {0, 0, 30}});
  const float length = MT_Scene_GetCurveLength(&p);
  float pos[3], rot[3];
  MT_Scene_SamplePath(&p, 15.0f, length, pos, rot);
  EXPECT_NEAR(pos[2], 15.0f, 1e-4f);
  EXPECT_EQ(bits(pos[0]), 0u);
  for (float r : rot) EXPECT_EQ(bits(r), 0u);  // forward reference along z
  MT_Scene_SamplePath(&p, 0.0f, length, pos, rot);
  EXPECT_EQ(bits(pos[2]), 0u);
  MT_Scene_SamplePath(&p, length, length, pos, rot);
  EXPECT_EQ(bits(pos[2]), bits(30.0f));
  MT_Scene_SamplePath(&p, 99.0f, length, pos, rot);
  EXPECT_EQ(bits(pos[2]), bits(30.0f));
  EXPECT_NEAR(rot[1], 0.0f, 0.05f);
  // Walking the second leg, along +x: a heading of about 90 degrees.
  const ScenePath l = straight({{0, 0, 0}, {0, 0, 30}, {40, 0, 30}});
  const float ll = MT_Scene_GetCurveLength(&l);
  MT_Scene_SamplePath(&l, 50.0f, ll, pos, rot);
  EXPECT_NEAR(pos[0], 20.0f, 1e-3f);
  EXPECT_NEAR(rot[1], 90.0f, 0.1f);
  // Past the end: the end point and the heading of its last stretch.
  MT_Scene_SamplePath(&l, ll, ll, pos, rot);
  EXPECT_EQ(bits(pos[0]), bits(40.0f));
  EXPECT_NEAR(rot[1], 90.0f, 0.1f);
  // A distance the chords never reach (a length given too long) writes nothing.
  pos[0] = rot[1] = -5.0f;
  MT_Scene_SamplePath(&p, 31.0f, 40.0f, pos, rot);
  EXPECT_EQ(pos[0], -5.0f);
  EXPECT_EQ(rot[1], -5.0f);
}

TEST_F(ScenePathTest, SamplingByDistanceFollowsAPathEditedInPlace) {
  ScenePath p = straight({{0, 0, 0}, {0, 0, 30}});
  float pos[3], rot[3], again[3], again_rot[3];
  MT_Scene_SamplePath(&p, 12.5f, 30.0f, pos, rot);
  MT_Scene_SamplePath(&p, 12.5f, 30.0f, again, again_rot);  // the kept chords give the same bits
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(bits(again[a]), bits(pos[a]));
    EXPECT_EQ(bits(again_rot[a]), bits(rot[a]));
  }
  // The same block now runs along x and is twice as long: its chords are measured again.
  p = straight({{0, 0, 0}, {60, 0, 0}});
  MT_Scene_SamplePath(&p, 12.5f, 60.0f, pos, rot);
  EXPECT_NEAR(pos[0], 12.5f, 1e-3f);
  EXPECT_EQ(bits(pos[2]), 0u);
  MT_Scene_ForgetPathChords();
  MT_Scene_SamplePath(&p, 12.5f, 60.0f, again, again_rot);
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(bits(again[a]), bits(pos[a]));
    EXPECT_EQ(bits(again_rot[a]), bits(rot[a]));
  }
}

TEST_F(ScenePathTest, EasingSamplesTheEditableCurveByItsParameter) {
  struct Case {
    int kind;
    float duration, elapsed, want;
  };
  const Case cases[] = {
      {0, 10.0f, 5.0f, 5.0f},   // straight: y(0.5) = 0.5
      {3, 8.0f, 4.0f, 1.0f},    // ease-in: 8 x 0.5^3
      {3, 8.0f, 8.0f, 8.0f},    // the end
      {3, 8.0f, 20.0f, 8.0f},   // past the end: the duration
      {0, 0.0f, 5.0f, 0.0f},    // no duration: 0 x the end value
      {3, 8.0f, 0.0f, 0.0f},    // the start
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bits(MT_Scene_EvalEasing(c.kind, c.duration, c.elapsed)), bits(c.want))
        << c.kind << " " << c.duration << " " << c.elapsed;
  }
  // Any other point: the duration times the curve's y at u = E / D.
  const float* k1 = qz_guest_ptr<float>(kSceneEasingCurves + 16);
  const float u = fdiv(3.0f, 7.0f);
  const float y = bezier_rule(u, std::array<float, 4>{0, k1[2], k1[3], 1}.data());
  EXPECT_EQ(bits(MT_Scene_EvalEasing(1, 7.0f, 3.0f)), bits(7.0f * y));
}

TEST_F(ScenePathTest, EasingCurvesAreReadAndRewrittenByIndex) {
  EXPECT_EQ(FUN_003b55b0(0), kSceneEasingCurves);
  EXPECT_EQ(FUN_003b55b0(5), kSceneEasingCurves + 80);
  const float linear[4] = {0.25f, 0.75f, 0.25f, 0.75f};
  std::vector<uint8_t> before(static_cast<uint8_t*>(qz_g2h(kSceneEasingCurves)),
                              static_cast<uint8_t*>(qz_g2h(kSceneEasingCurves)) + 112);
  FUN_003b55d0(6, linear);
  FUN_003b55d0(0xFFFFFFFFu, linear);
  EXPECT_EQ(std::memcmp(before.data(), qz_g2h(kSceneEasingCurves), 112), 0);
  FUN_003b55d0(3, linear);
  EXPECT_EQ(bits(MT_Scene_EvalEasing(3, 8.0f, 4.0f)), bits(4.0f));  // now straight
}

}  // namespace
