// The effect maths against bit patterns from the console float model (eff_math_model.py: the
// vector unit's truncating add and multiply in the routines' own order), compared register by
// register, on both paths of the vector unit. Each model case has at least one add where a
// round-to-nearest adder gives other bits.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "Graphics/Effect/eff_misc.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"

namespace {

using Lanes = std::array<uint32_t, 4>;
using Rows = std::array<Lanes, 4>;
constexpr uint32_t kOne = 0x3F800000;

void set(int r, const Lanes& v) { std::memcpy(qzpc_vu0.vf[r], v.data(), 16); }
Lanes get(int r) {
  Lanes v;
  std::memcpy(v.data(), qzpc_vu0.vf[r], 16);
  return v;
}
void set_rows(int r0, const Rows& m) {
  for (int i = 0; i < 4; ++i) set(r0 + i, m[i]);
}
Rows get_rows(int r0) { return {get(r0), get(r0 + 1), get(r0 + 2), get(r0 + 3)}; }
float fl(uint32_t u) { return qzpc_ee_float(u); }

constexpr Lanes kA = {0x3E99999A, 0xBF000000, 0x3F333333, 0x3ECCCCCD};  // (0.3, -0.5, 0.7, 0.4)
constexpr Lanes kB = {0xBF19999A, 0x3E4CCCCD, 0x3DCCCCCD, 0x3F451EB8};  // (-0.6, 0.2, 0.1, 0.77)
constexpr Lanes kQuatProduct = {0xBE4BC6A7, 0xBF4147AD, 0x3EAD9166, 0x3F049BA5};
constexpr Lanes kToNormalise = {0x3F333333, 0xBE99999A, 0x3DE147AE, 0x3F19999A};  // (0.7, -0.3, 0.11, 0.6)
constexpr Lanes kNormalised = {0x3F37A707, 0xBE9D6A99, 0x3DE6E09B, 0x3F1D6A99};
constexpr Lanes kUnit = {0x3DD21ED1, 0x3E521ED1, 0x3E9D971D, 0x3F6C62AB};  // (0.1, 0.2, 0.3, 0.9) normalised
constexpr Rows kRotationRows = {{{0x3F39EFD3, 0xBF06BCA1, 0x3EE25B9F, 0}, {0x3F1C4B74, 0x3F4A1AF1, 0xBD8158EC, 0},
                                 {0xBEA1AF28, 0x3EA1AF29, 0x3F650D78, 0}, {0, 0, 0, kOne}}};
constexpr Lanes kEuler = {0xBF07D6FE, 0x3D2C4B42, 0xBF531785, 0x3E4446EE};  // (0.3, -1.1, 2.5)
constexpr Rows kRotateX = {{{kOne, 0, 0, 0}, {0, 0x3F43CCB3, 0x3F24EB73, 0}, {0, 0xBF24EB73, 0x3F43CCB3, 0}, {0, 0, 0, kOne}}};
constexpr Rows kRotateY = {{{0x3F6BCAA7, 0, 0x3EC761D8, 0}, {0, kOne, 0, 0}, {0xBEC761D8, 0, 0x3F6BCAA7, 0}, {0, 0, 0, kOne}}};
constexpr Rows kCombined = {{{0x3EFE5ED0, 0xBF06BCA1, 0x3F30A6E3, 0}, {0x3F1640D4, 0x3F4A1AF1, 0x3E37E344, 0},
                             {0xBF23A865, 0x3EA1AF29, 0x3F337D72, 0}, {0, 0, 0, kOne}}};
constexpr Rows kAxisAngle = {{{0x3ED0D8BC, 0x3F56A06D, 0xBEB91E29, 0}, {0xBF27FCDA, 0x3F0B670D, 0x3F05BA3E, 0},
                              {0x3F228471, 0x3CC60F70, 0x3F45B385, 0}, {0, 0, 0, kOne}}};
constexpr Lanes kAxisNormalised = {0x3E88D677, 0x3F08D677, 0x3F4D41B2, 0};
// A zero axis: every product of the clamped reciprocal root is 0, so only cos(0.5) remains.
constexpr Rows kZeroAxis = {{{0x3F60A940, 0, 0, 0}, {0, 0x3F60A940, 0, 0}, {0, 0, 0x3F60A940, 0}, {0, 0, 0, kOne}}};
const Rows kIdentity = {{{kOne, 0, 0, 0}, {0, kOne, 0, 0}, {0, 0, kOne, 0}, {0, 0, 0, kOne}}};

// Both paths of the vector unit: 1 SIMD (the program's), 0 lanes.
class EffMath : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    std::memcpy(&saved_, &qzpc_vu0, sizeof saved_);
    saved_simd_ = qzpc_vu0_simd;
    qzpc_vu0_simd = GetParam();
  }
  void TearDown() override {
    std::memcpy(&qzpc_vu0, &saved_, sizeof saved_);
    qzpc_vu0_simd = saved_simd_;
  }
  QzpcEeFloatModeScope mode_;
  QzpcVu0 saved_;
  int32_t saved_simd_ = 0;
};

TEST_P(EffMath, QuaternionProductAndNormalise) {
  set(10, kA);
  set(11, kB);
  effMiscQuatMultiplyVU();
  EXPECT_EQ(get(10), kQuatProduct);
  // The identity on either side gives q back.
  for (int side = 0; side < 2; ++side) {
    set(10 + side, kA);
    set(11 - side, {0, 0, 0, kOne});
    effMiscQuatMultiplyVU();
    EXPECT_EQ(get(10), kA) << "identity on side " << side;
  }
  set(10, kToNormalise);
  effMiscNormalizeVU();
  EXPECT_EQ(get(10), kNormalised);
  set(10, {0, 0, 0, 0});
  effMiscNormalizeVU();
  EXPECT_EQ(get(10), (Lanes{0, 0, 0, 0}));
  EXPECT_EQ(qzpc_ee_bits(qzpc_vu0.q), kQzpcEeMaxBits) << "the clamped root of 0";
}

TEST_P(EffMath, RotationRowsOfQuaternionsAndAngles) {
  set(10, kUnit);
  effMiscBuildRotationVU();
  EXPECT_EQ(get_rows(28), kRotationRows);
  set(10, {0, 0, 0, kOne});
  effMiscBuildRotationVU();
  EXPECT_EQ(get_rows(28), kIdentity);

  effMiscEulerToQuatVU(fl(0x3E99999A), fl(0xBF8CCCCD), fl(0x40200000));  // 0.3, -1.1, 2.5
  EXPECT_EQ(get(10), kEuler);

  effMiscRotateXVU(fl(0x3F333333));  // 0.7
  EXPECT_EQ(get_rows(28), kRotateX);
  effMiscRotateYVU(fl(0xBECCCCCD));  // -0.4
  EXPECT_EQ(get_rows(24), kRotateY);
  set_rows(28, kRotationRows);
  effMiscCombineRotationVU();
  EXPECT_EQ(get_rows(28), kCombined);
  effMiscRotateXVU(0.0f);
  effMiscRotateYVU(0.0f);
  effMiscCombineRotationVU();
  EXPECT_EQ(get_rows(28), kIdentity);
}

TEST_P(EffMath, AxisAngleRows) {
  const float axis[3] = {1.0f, 2.0f, 3.0f};
  alignas(16) float m[16];
  effMiscAxisAngleMatrix(fl(0x3F99999A), axis, m);  // 1.2
  Rows got;
  std::memcpy(got.data(), m, 64);
  EXPECT_EQ(got, kAxisAngle);
  EXPECT_EQ(get(10), kAxisNormalised);
  effMiscAxisAngleVU(fl(0x3F99999A), axis);
  EXPECT_EQ(get_rows(28), kAxisAngle);

  // Angle 0 about an axis that normalises exactly gives the identity (about (1, 2, 3) the
  // truncating adds leave the diagonal one step below 1).
  const float z_axis[3] = {0.0f, 0.0f, 2.0f};
  effMiscAxisAngleVU(0.0f, z_axis);
  EXPECT_EQ(get_rows(28), kIdentity);
  const float zero[3] = {0, 0, 0};
  effMiscAxisAngleVU(fl(0x3F000000), zero);  // 0.5
  EXPECT_EQ(get_rows(28), kZeroAxis);
}

INSTANTIATE_TEST_SUITE_P(Paths, EffMath, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "Simd" : "Lanes"; });

}  // namespace
