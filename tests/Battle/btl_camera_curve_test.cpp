// The camera's keyframe curve: the key ring and its appends, the builders, the key blend and the
// spherical interpolation (shorter arc, stored ends, each caller's own sine terms), the linear and
// Bezier evaluators, the advance that ends a move, the sampling by key count, the two timings and
// the effect controllers' reset through the battle work record. The console data the curve reads
// is planted by each test: segment length 0.25 keeps the linear cases exact.
#include <gtest/gtest.h>

#include <cstring>

#include "Battle/btl_camera.h"
#include "Battle/btl_camera_curve.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_work.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr GuestAddress kWork = 0x1E00000;
constexpr uint32_t kSinC13 = 0x2F309231u, kSinC9 = 0x3638EF1Bu, kSinC3 = 0xBE2AAAABu;
constexpr float kHalf = 0.70710677f;

void put_f32(GuestAddress a, float f) { qz_guest_write32(a, qzpc_ee_bits(f)); }

BtlCameraPose pose(float x, float y, float z, float qx = 0, float qy = 0, float qz = 0, float qw = 1) {
  return BtlCameraPose{{x, y, z}, {qx, qy, qz, qw}};
}

class BtlCameraCurveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    w = qz_guest_ptr<BtlWork>(kWork);
    c = &w->camera.curve;
    put_f32(kBtlCamKeySpacing, 0.25f);
    put_f32(kBtlCurveFirstBlend, 0.25f);
    for (GuestAddress a : {kBtlCurveBlendSinC13, kBtlCurveEvalSinC13}) qz_guest_write32(a, kSinC13);
    qz_guest_write32(kBtlCurveBlendSinC9, kSinC9);
    for (GuestAddress a : {kBtlCurveBlendSinC3, kBtlCurveEvalSinC3}) qz_guest_write32(a, kSinC3);
    std::memset(qz_g2h(kBtlCurveOrigin), 0, 12);
  }
  void TearDown() override { qz_guest_write32(kBtlWorkPointer, 0); }
  // Four keys with flag 0x1 (no spline), positions x = 0, 8, 16, 24 from slot `base` on.
  void four_keys(uint16_t base) {
    const BtlCameraPose k[4] = {pose(0, 0, 0), pose(8, 1, 0), pose(16, 2, 0), pose(24, 3, 0)};
    btlMainCurveSetFourPoses(c, &k[0], &k[1], &k[2], &k[3], kBtlCurveBezier);
    BtlCameraPose ring[4];
    for (int n = 0; n < 4; ++n) ring[(base + n) & 3] = c->keys[n];
    std::memcpy(c->keys, ring, sizeof ring);
    c->keyIndex = base;
  }

  QzpcEeFloatModeScope mode_;
  BtlWork* w = nullptr;
  BtlCameraCurve* c = nullptr;
};

TEST_F(BtlCameraCurveTest, AppendsFillTheRingAndAFifthChangesNothing) {
  std::memset(c, 0, sizeof *c);
  c->flags = kBtlCurveBezier;
  c->writeIndex = 2;
  const float p[3] = {1, 2, 3}, q[4] = {0, 1, 0, 0};
  EXPECT_EQ(btlMainCurveAppendKeyframe(c, p, q), 1);
  EXPECT_EQ(c->keys[2].pos[2], 3.0f);
  EXPECT_EQ(c->keys[2].rot[1], 1.0f);
  EXPECT_EQ(btlMainCurveAppendKeyframe(c, nullptr, q), 1) << "a missing position leaves the slot's";
  EXPECT_EQ(c->keys[3].pos[0], 0.0f);
  EXPECT_EQ(c->writeIndex, 0) << "the write slot wraps";
  EXPECT_EQ(btlMainCurveAppendKeyframe(c, p, nullptr), 1);
  EXPECT_EQ(c->keys[0].rot[3], 0.0f);
  EXPECT_EQ(btlMainCurveAppendKeyframe(c, p, q), 1);
  const BtlCameraCurve before = *c;
  EXPECT_EQ(btlMainCurveAppendKeyframe(c, q, q), 0);
  EXPECT_EQ(std::memcmp(&before, c, sizeof before), 0);
  EXPECT_EQ(c->keyCount, 4);
}

TEST_F(BtlCameraCurveTest, TheControllersResetTheBattleCameraToOnePose) {
  EXPECT_EQ(btlMainGetCameraCurve(), kWork + offsetof(BtlWork, camera));
  EXPECT_EQ(btlMainGetCameraFov(), &w->camera.camFov);
  c->flags = kBtlCurveBezier | kBtlCurveEaseOut;
  c->keyIndex = 3;
  c->keyCount = 4;
  c->writeIndex = 1;
  c->segmentTime = 0.5f;
  c->time = 0.7f;
  c->duration = 12.0f;
  const float key[7] = {5, 6, 7, 0, 0, kHalf, kHalf};
  btlMainCurveReset(btlMainGetCameraCurve(), key);
  EXPECT_EQ(c->flags, 0);
  EXPECT_EQ(c->keyIndex, 0);
  EXPECT_EQ(c->keyCount, 1);
  EXPECT_EQ(c->writeIndex, 1);
  EXPECT_EQ(c->segmentTime, 0.0f);
  EXPECT_EQ(c->time, 0.0f);
  EXPECT_EQ(c->duration, 12.0f) << "timing is left alone";
  float pos[3] = {}, rot[4] = {};
  EXPECT_EQ(btlCameraSampleKeyframes(c, pos, rot), 0);
  EXPECT_EQ(std::memcmp(pos, key, 12), 0);
  EXPECT_EQ(std::memcmp(rot, key + 3, 16), 0);
  // No battle: no curve, no field of view, and the reset does nothing.
  qz_guest_write32(kBtlWorkPointer, 0);
  EXPECT_EQ(btlMainGetCameraCurve(), 0u);
  EXPECT_EQ(btlMainGetCameraFov(), nullptr);
  btlMainCurveReset(0, key);
}

TEST_F(BtlCameraCurveTest, TwoPosesGiveFourKeysAlongTheWay) {
  c->flags = kBtlCurveEaseOut;
  c->keyIndex = 2;
  const float q[4] = {0, 0.6f, 0, 0.8f};
  const BtlCameraPose a = pose(0, 0, 0, q[0], q[1], q[2], q[3]), b = pose(30, 60, -90, q[0], q[1], q[2], q[3]);
  btlMainCurveSetPoses(c, &a, &b, kBtlCurveBezier);
  EXPECT_EQ(c->flags, kBtlCurveBezier);
  EXPECT_EQ(c->keyIndex, 0);
  EXPECT_EQ(c->keyCount, 4);
  EXPECT_EQ(c->keys[0].pos[1], 0.0f);
  EXPECT_EQ(c->keys[1].pos[0], 7.5f) << "the first blend sits at the data's fraction";
  EXPECT_NEAR(c->keys[2].pos[1], 40.0f, 1e-4);
  EXPECT_EQ(c->keys[3].pos[2], -90.0f);
  // The same rotation everywhere: every key and every parameter gives it back.
  for (const float p : {0.0f, 0.1f, 0.3f, 0.55f, 0.74f}) {
    float rot[4];
    btlMainEvalSlerpRotation(c, rot, p);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(rot[i], q[i], 2e-7) << p << " " << i;
  }
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(c->keys[k].rot[i], q[i], 2e-7) << k;
}

TEST_F(BtlCameraCurveTest, RotationsTakeTheShorterArcAndKeepTheStoredEnds) {
  // A quarter turn about y, given with its sign flipped: the dot product is negative.
  const BtlCameraPose a = pose(0, 0, 0), b = pose(0, 0, 0, 0, -kHalf, 0, -kHalf);
  BtlCameraPose out;
  btlMainBlendCameraKeyFrames(&out, &a, &b, 0.5f);
  EXPECT_NEAR(out.rot[1], 0.38268343f, 2e-6);
  EXPECT_NEAR(out.rot[3], 0.92387953f, 2e-6);
  EXPECT_NEAR(out.rot[0], 0.0f, 1e-7);
  btlMainBlendCameraKeyFrames(&out, &a, &b, 1.0f);
  EXPECT_EQ(std::memcmp(out.rot, b.rot, 16), 0) << "the far end as stored, not negated";
  btlMainBlendCameraKeyFrames(&out, &a, &b, -0.5f);
  EXPECT_EQ(std::memcmp(out.rot, a.rot, 16), 0);
  // The output may be an input.
  BtlCameraPose same = a;
  btlMainBlendCameraKeyFrames(&same, &same, &b, 0.5f);
  EXPECT_NEAR(same.rot[1], 0.38268343f, 2e-6);
}

TEST_F(BtlCameraCurveTest, TheBlendAndTheEvaluatorReadTheirOwnSineTerms) {
  const BtlCameraPose a = pose(0, 0, 0), b = pose(0, 0, 0, 0, kHalf, 0, kHalf);
  std::memset(c, 0, sizeof *c);
  c->flags = kBtlCurveBezier;
  btlMainCurveAppendKeyframe(c, a.pos, a.rot);
  btlMainCurveAppendKeyframe(c, b.pos, b.rot);
  const auto blend = [&] {
    BtlCameraPose out;
    btlMainBlendCameraKeyFrames(&out, &a, &b, 0.5f);
    return qzpc_ee_bits(out.rot[1]);
  };
  const auto eval = [&] {
    float rot[4];
    btlMainEvalSlerpRotation(c, rot, 0.125f);  // half-way through the first segment
    return qzpc_ee_bits(rot[1]);
  };
  const uint32_t base = blend();
  EXPECT_EQ(eval(), base) << "same terms, same bits";
  qz_guest_write32(kBtlCurveEvalSinC3, 0xBE200000u);
  EXPECT_EQ(blend(), base);
  EXPECT_NE(eval(), base);
  qz_guest_write32(kBtlCurveEvalSinC3, kSinC3);
  qz_guest_write32(kBtlCurveBlendSinC3, 0xBE200000u);
  EXPECT_NE(blend(), base);
  EXPECT_EQ(eval(), base);
}

TEST_F(BtlCameraCurveTest, PositionsFollowTheSegmentsOrTheBezier) {
  // Two and three keys: linear within the segment the parameter falls in.
  std::memset(c, 0, sizeof *c);
  c->flags = kBtlCurveBezier;
  c->writeIndex = c->keyIndex = 3;
  for (const float x : {0.0f, 10.0f, 30.0f}) {
    const float p[3] = {x, -x, 1}, q[4] = {0, 0, 0, 1};
    btlMainCurveAppendKeyframe(c, p, q);
  }
  struct Case {
    float parameter, x;
  };
  for (const Case k : {Case{0.0f, 0.0f}, Case{0.125f, 5.0f}, Case{0.25f, 10.0f}, Case{0.375f, 20.0f}}) {
    float pos[3];
    btlMainEvalLinearPosition(c, pos, k.parameter);
    EXPECT_EQ(pos[0], k.x) << k.parameter;
    EXPECT_EQ(pos[1], -k.x) << k.parameter;
  }
  // Four keys with flag 0x1: the Bezier over the whole parameter, from the data's origin, from
  // the base slot around the ring.
  four_keys(2);
  float pos[3];
  btlMainEvalBezierPosition(c, pos, 0.0f);
  EXPECT_EQ(pos[0], 0.0f);
  btlMainEvalBezierPosition(c, pos, 1.0f);
  EXPECT_EQ(pos[0], 24.0f);
  EXPECT_EQ(pos[1], 3.0f);
  put_f32(kBtlCurveOrigin, 100.0f);
  btlMainEvalBezierPosition(c, pos, 0.5f);
  EXPECT_EQ(pos[0], 112.0f) << "weights 1/8, 3/8, 3/8, 1/8";
  float rot[4];
  c->segmentTime = 0.5f;
  EXPECT_EQ(btlCameraSampleKeyframes(c, pos, rot), 1);
  EXPECT_EQ(pos[0], 112.0f);
}

TEST_F(BtlCameraCurveTest, AdvancingEndsAMoveOnItsLastKey) {
  struct Case {
    uint16_t count, base;
    float from, step;
    int32_t result;
    uint16_t wantCount, wantBase;
    float want;
  };
  const Case cases[] = {
      {0, 0, 0.4f, 0.1f, 0, 0, 0, 0.0f},
      {1, 2, 0.4f, 0.1f, 0, 1, 2, 0.0f},
      {2, 3, 0.2f, 0.04f, 1, 2, 3, 0.24f},
      {2, 3, 0.2f, 0.1f, 1, 1, 0, 0.0f},     // past the segment: 0, not the overshoot
      {3, 1, 0.6f, 0.05f, 1, 3, 1, 0.65f},
      {3, 1, 0.6f, 0.1f, 1, 1, 3, 0.0f},
      {4, 0, 0.95f, 0.06f, 1, 1, 3, 0.01f},  // the overshoot past 1 is kept
      {4, 2, 0.95f, 0.06f, 1, 1, 1, 0.01f},
      {4, 0, 0.9f, 0.05f, 1, 4, 0, 0.95f},
  };
  for (const Case& k : cases) {
    four_keys(0);
    c->keyCount = k.count;
    c->keyIndex = k.base;
    c->segmentTime = k.from;
    EXPECT_EQ(btlCameraAdvanceKeyframes(c, k.step), k.result) << k.count << " " << k.from;
    EXPECT_EQ(c->keyCount, k.wantCount) << k.count << " " << k.from;
    EXPECT_EQ(c->keyIndex, k.wantBase) << k.count << " " << k.from;
    EXPECT_NEAR(c->segmentTime, k.want, 1e-6) << k.count << " " << k.from;
  }
  // After the four-key move the curve samples its last key unchanged.
  four_keys(1);
  c->keys[0].rot[1] = kHalf;
  c->keys[0].rot[3] = kHalf;
  c->segmentTime = 0.95f;
  btlCameraAdvanceKeyframes(c, 0.06f);
  float pos[3], rot[4];
  EXPECT_EQ(btlCameraSampleKeyframes(c, pos, rot), 0);
  EXPECT_EQ(pos[0], 24.0f);
  EXPECT_EQ(rot[1], kHalf);
  // No key: nothing is written.
  c->keyCount = 0;
  pos[0] = -1.0f;
  EXPECT_EQ(btlCameraSampleKeyframes(c, pos, rot), 0);
  EXPECT_EQ(pos[0], -1.0f);
}

TEST_F(BtlCameraCurveTest, TheTimingsSetTheDurationAndTheMode) {
  c->flags = kBtlCurveBezier | kBtlCurveSmooth;
  c->easeParam = 0.9f;
  btlCameraSetCurveDuration(c, 0.5f);
  EXPECT_EQ(c->duration, 30.0f);
  EXPECT_EQ(c->easeParam, 0.5f);
  EXPECT_EQ(c->flags, kBtlCurveBezier | kBtlCurveEaseOut);
  c->flags = kBtlCurveBezier | kBtlCurveSmooth | kBtlCurveEaseOut;
  c->easeParam = 0.9f;
  FUN_002a3160(c, 1.0f);
  EXPECT_EQ(c->duration, 30.0f);
  EXPECT_EQ(c->easeParam, 0.9f);
  EXPECT_EQ(c->flags, kBtlCurveBezier);
}

TEST_F(BtlCameraCurveTest, AZeroSegmentLengthInTheDataDoesNotHang) {
  put_f32(kBtlCamKeySpacing, 0.0f);
  four_keys(0);
  c->flags = 0;
  float pos[3], rot[4];
  btlMainEvalLinearPosition(c, pos, 0.5f);
  btlMainEvalSlerpRotation(c, rot, 0.5f);
  EXPECT_EQ(btlCameraSampleKeyframes(c, pos, rot), 1) << "no spline: the position is left";
}

}  // namespace
