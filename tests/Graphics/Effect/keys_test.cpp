// Keyed tracks: colour sampling checked bit for bit against the console float model
// (eff_math_model.py colour: truncating vector-unit multiply-add, console scalar adds and
// divisions), on both paths of the vector unit; key segments, durations of 0, alpha wrap; the
// Catmull-Rom point and the matrix to quaternion conversion, compared by bits.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "Graphics/Effect/eff_keys.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"

namespace {

using Lanes = std::array<uint32_t, 4>;
Lanes vf10() {
  Lanes v;
  std::memcpy(v.data(), qzpc_vu0.vf[10], 16);
  return v;
}
uint32_t bits(float f) { return qzpc_ee_bits(f); }

class EffKeys : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    saved_simd_ = qzpc_vu0_simd;
    qzpc_vu0_simd = GetParam();
  }
  void TearDown() override { qzpc_vu0_simd = saved_simd_; }
  QzpcEeFloatModeScope mode_;
  int32_t saved_simd_ = 0;
};
INSTANTIATE_TEST_SUITE_P(BothPaths, EffKeys, ::testing::Values(1, 0));

struct ColourCase {
  uint8_t mode;
  uint32_t keys[4];  // start, middle 1, middle 2, end
  float t1, t2;
  uint32_t alpha;
  float fade_in, fade_out;
  int32_t frame, duration;
  uint32_t expected;
};

// From the model; the last case is one where a round-to-nearest adder gives 0xFFA49149.
constexpr ColourCase kColourCases[] = {
    {0, {0x00FF8040, 0, 0, 0x0010C0FF}, 0.0f, 0.0f, 200, 0.25f, 0.75f, 7, 30, 0xC8C78E6C},
    {1, {0x00204060, 0x00F0E0D0, 0, 0}, 0.5f, 0.0f, 255, 0.0f, 0.5f, 14, 30, 0xFFE2D5C8},
    {2, {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC}, 0.3f, 0.6f, 180, 0.1f, 0.8f, 27, 30, 0x5A9DAEBF},
    {0, {0x00010203, 0, 0, 0x00FDFEFF}, 0.0f, 0.0f, 77, 0.5f, 0.9f, 3, 19, 0x1928292A},
    {0, {0x00C8A014, 0, 0, 0x003264FA}, 0.0f, 0.0f, 255, 0.0f, 1.0f, 7, 30, 0xFFA59249},
};

EffColorKeys colour_keys(const ColourCase& c) {
  EffColorKeys k{};
  k.mode = c.mode;
  k.startColor = c.keys[0], k.midColor1 = c.keys[1], k.midColor2 = c.keys[2], k.endColor = c.keys[3];
  k.midTime1 = c.t1, k.midTime2 = c.t2;
  return k;
}

TEST_P(EffKeys, ColourSamplesMatchTheConsoleModelBitForBit) {
  for (const ColourCase& c : kColourCases) {
    const EffColorKeys k = colour_keys(c);
    const EffAlphaEnvelope e{c.alpha, 0, c.fade_in, c.fade_out};
    EXPECT_EQ(mdlEffectSamplePackedColor(&k, &e, c.frame, c.duration), c.expected) << "frame " << c.frame;
  }
}

TEST_P(EffKeys, ColourEdges) {
  EffColorKeys k{};
  k.startColor = 0x7F112233;
  k.endColor = 0x00FFFFFF;
  EffAlphaEnvelope e{0x1C0, 0, 0.0f, 0.5f};
  // Duration 0: the start colour's red, green and blue with the alpha word unscaled.
  EXPECT_EQ(mdlEffectSamplePackedColor(&k, &e, 5, 0), 0xC0112233u);
  // An alpha above 255 wraps: 0x1C0 at full alpha keeps its low byte.
  EXPECT_EQ(mdlEffectSamplePackedColor(&k, &e, 4, 10) >> 24, 0xC0u);
  // A frame exactly at the fade-out start has full alpha; the last frame has 0.
  e.alpha = 200;
  EXPECT_EQ(mdlEffectSamplePackedColor(&k, &e, 5, 10) >> 24, 200u);
  EXPECT_EQ(mdlEffectSamplePackedColor(&k, &e, 10, 10) >> 24, 0u);
  // Channels of 255 and 0 in both keys stay so for every fraction.
  k.startColor = k.endColor = 0x0000FF00;
  for (int f = 0; f <= 10; ++f) EXPECT_EQ(mdlEffectSamplePackedColor(&k, &e, f, 10) & 0xFFFFFF, 0x00FF00u) << f;
  // Mode 3 and above: the start key throughout.
  k.mode = 3;
  k.startColor = 0x00405060;
  EXPECT_EQ(mdlEffectSamplePackedColor(&k, &e, 6, 10) & 0xFFFFFF, 0x405060u);
}

TEST_P(EffKeys, ScalarSegmentsMeetTheirKeysExactly) {
  EffScalarKeys k{};
  k.mode = 1;
  k.startValue = 2.0f, k.midValue1 = 10.0f, k.endValue = -6.0f, k.midTime1 = 0.5f;
  EXPECT_EQ(mdlEffectSampleScalarKeys(&k, 3, 0), 2.0f) << "duration 0";
  EXPECT_EQ(mdlEffectSampleScalarKeys(&k, 10, 20), 10.0f) << "the middle key's frame is the middle key";
  EXPECT_EQ(mdlEffectSampleScalarKeys(&k, 5, 20), 6.0f);
  // One below the middle: 2 + 0.9 x 8, the product truncated.
  EXPECT_EQ(bits(mdlEffectSampleScalarKeys(&k, 9, 20)), bits(qzpc_ee_add(2.0f, qzpc_ee_div(9.0f, 10.0f) * 8.0f)));
  EXPECT_EQ(mdlEffectSampleScalarKeys(&k, 15, 20), 2.0f) << "halfway from 10 to -6";
  k.mode = 2;
  k.midValue2 = 0.0f, k.midTime2 = 0.75f;
  EXPECT_EQ(mdlEffectSampleScalarKeys(&k, 15, 20), 0.0f);
  EXPECT_EQ(mdlEffectSampleScalarKeys(&k, 12, 20), 6.0f);
  k.mode = 7;
  EXPECT_EQ(mdlEffectSampleScalarKeys(&k, 12, 20), 2.0f);
}

TEST_P(EffKeys, CatmullRomRunsFromC1ToC2) {
  alignas(16) const float c[16] = {0, 0, 0, 7, 1, 2, 3, 7, 4, 6, 8, 7, 9, 9, 9, 7};
  mdlEffectCatmullRomVU(c, 0.0f);
  EXPECT_EQ(vf10(), (Lanes{bits(1), bits(2), bits(3), 0}));
  mdlEffectCatmullRomVU(c, 1.0f);
  EXPECT_EQ(vf10(), (Lanes{bits(4), bits(6), bits(8), 0}));
  // Collinear, evenly spaced points give evenly spaced results.
  alignas(16) const float line[16] = {0, 0, 0, 1, 2, 0, 0, 1, 4, 0, 0, 1, 6, 0, 0, 1};
  for (float t : {0.25f, 0.5f, 0.75f}) {
    mdlEffectCatmullRomVU(line, t);
    EXPECT_EQ(qzpc_vu0.vf[10][0], 2.0f + 2.0f * t) << t;
  }
}

TEST_P(EffKeys, MatrixToQuaternionStandsForTheInverseRotation) {
  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  effMiscMatrixToQuatVU(identity);
  EXPECT_EQ(vf10(), (Lanes{0, 0, 0, 0xBF800000}));
  const float flip[12] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0};
  effMiscMatrixToQuatVU(flip);
  EXPECT_EQ(vf10(), (Lanes{0x3F800000, 0, 0, 0x80000000}));
  // A quarter turn about z (x goes to y): w negative where the usual conversion gives +.
  const float quarter[12] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0};
  effMiscMatrixToQuatVU(quarter);
  const Lanes q = vf10();
  EXPECT_EQ(q[0], 0u);
  EXPECT_EQ(q[1], 0u);
  EXPECT_GT(qzpc_ee_float(q[2]), 0.7f);
  EXPECT_LT(qzpc_ee_float(q[3]), -0.7f);
}

}  // namespace
