// Screen anchors through a main camera planted in guest memory (identity view, so camera space is
// world space): visibility bounds, the clip planes, the screen scale and its cap, the camera
// copies, the axis-angle basis, the particle angle that follows screen motion, and the clamp
// hooks as the renderer records them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "Graphics/Effect/eff_anchor.h"
#include "Graphics/Effect/eff_keys.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/engine_shims.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_math.h"
#include "sg_test_arena.h"

namespace {

constexpr int32_t kVectorOffset = 0x80;
constexpr GuestAddress kCamera = 0x6FC000;
constexpr GuestAddress kFrame = 0x6FC400;
constexpr GuestAddress kPoint = 0x6FC800;   // a particle point, then its previous position
constexpr GuestAddress kParams = 0x6FC900;  // 200 bytes of emitter parameters

void put(const float (&v)[4]) { std::memcpy(qzpc_vu0.vf[10], v, 16); }
std::array<float, 4> vf(int r) {
  std::array<float, 4> v;
  std::memcpy(v.data(), qzpc_vu0.vf[r], 16);
  return v;
}

class EffAnchor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    sgtest::open_engine_base(false);
    ASSERT_NE(qzsg__sgVectorOpen(qz_g2h(kSgEngineGlobals), kVectorOffset, 24), nullptr);
    qz_guest_write32(engine_words::kScratchTop, 0x6D0000);
    qz_guest_write32(engine_words::kScratchBottom, 0x6C0000);
    std::memset(qz_g2h(kCamera), 0, 0x1000);
    auto* cam = qz_guest_ptr<SgCamera>(kCamera);
    cam->viewMatrix.right.x = cam->viewMatrix.up.y = cam->viewMatrix.at.z = 1.0f;
    cam->nearPlane = 0.05f;
    cam->farPlane = 100.0f;
    cam->frame = kFrame;
    // A root frame in sync: its world matrix is the one given here.
    auto* f = qz_guest_ptr<SgFrame>(kFrame);
    f->root = kFrame;
    f->ltm.at = SgV3d{0.0f, 0.6f, 0.8f};
    f->ltm.pos = SgV3d{7.0f, 8.0f, 9.0f};
    f->ltm.right.x = f->ltm.up.y = 1.0f;
    kwln::set_word(kwln::kMainCamera, kCamera);
  }
  void TearDown() override {
    EXPECT_EQ(qz_guest_read32(engine_words::kScratchTop), 0x6D0000u) << "the scratch stack is given back";
    kwln::set_word(kwln::kMainCamera, 0);
    qzsg__sgVectorClose(qz_g2h(kSgEngineGlobals), kVectorOffset, 24);
    sgtest::close_engine_base(false);
  }
  QzpcEeFloatModeScope mode_;
};

TEST_F(EffAnchor, VisibilityHoldsOnTheScreenEdgesButNotOnTheClipPlanes) {
  const struct {
    float p[4];
    int32_t visible;
  } cases[] = {
      {{1.0f, 0.0f, 1.0f, 1.0f}, 1},      // x exactly 640
      {{0.0f, 1.0f, 1.0f, 1.0f}, 1},      // x 0, y exactly 448
      {{1.001f, 0.5f, 1.0f, 1.0f}, 0},    // past the right edge
      {{-0.001f, 0.5f, 1.0f, 1.0f}, 0},   // past the left edge
      {{0.0f, 0.0f, 0.05f, 1.0f}, 0},     // on the near plane
      {{0.0f, 0.0f, 100.0f, 1.0f}, 0},    // on the far plane
      {{0.0f, 0.0f, -2.0f, 1.0f}, 0},     // behind the camera
      {{0.5f, 0.25f, 2.0f, 1.0f}, 1},
  };
  for (const auto& c : cases) {
    put(c.p);
    EXPECT_EQ(mdlEffectAnchorOnScreen(), c.visible) << c.p[0] << " " << c.p[1] << " " << c.p[2];
    const std::array<float, 4> r = vf(10);
    if (c.visible) {
      EXPECT_EQ(r[0], qzpc_ee_div(c.p[0], c.p[2]) * 640.0f);
      EXPECT_EQ(r[1], qzpc_ee_div(c.p[1], c.p[2]) * 448.0f);
      EXPECT_EQ(r[2], 0.0f);
    } else {
      EXPECT_EQ(r, (std::array<float, 4>{c.p[0], c.p[1], c.p[2], c.p[3]})) << "the input point is kept";
    }
    EXPECT_EQ(std::memcmp(qz_g2h(kEffScratchVector), c.p, 16), 0) << "stored in the scratch vector";
  }
  put({0.5f, 0.5f, -4.0f, 1.0f});
  EXPECT_EQ(mdlEffectProjectAnchorDepth(), -4.0f) << "the depth anchor does no clip test";
  EXPECT_EQ(vf(10), (std::array<float, 4>{-80.0f, -56.0f, 0.0f, 0.0f}));
}

TEST_F(EffAnchor, ScreenScaleGrowsAsTheDistanceShrinksUpToItsCap) {
  // The distance counts from the camera frame's modelling position (at the origin here).
  put({0.0f, 0.0f, 0.5f, 1.0f});
  EXPECT_EQ(mdlEffectAnchorScreenScale(1.0f), 1300.0f);
  put({0.0f, 0.0f, 0.1f, 1.0f});
  EXPECT_EQ(mdlEffectAnchorScreenScale(1.0f), 1500.0f);
  put({0.0f, 0.0f, 0.5f, 1.0f});
  EXPECT_EQ(mdlEffectAnchorScreenScale(2.0f), 1500.0f) << "2600 is capped";
  qz_guest_ptr<SgFrame>(kFrame)->modelling.pos = SgV3d{0.0f, 0.0f, -1.5f};
  put({0.0f, 0.0f, 0.5f, 1.0f});
  EXPECT_EQ(mdlEffectAnchorScreenScale(1.0f), 325.0f);
  EXPECT_EQ(qzpc_ee_float(qz_guest_read32(kEffScratchVector + 8)), -1.5f) << "the camera position is left there";
  put({3.0f, 0.0f, -1.0f, 1.0f});
  EXPECT_EQ(mdlEffectAnchorScreenScale(1.0f), 0.0f) << "behind the camera";
  EXPECT_EQ(vf(10)[0], -1920.0f) << "the screen position is still given";
}

TEST_F(EffAnchor, CameraCopiesTakeTheWorldMatrixRowsWithWZero) {
  alignas(16) float at[4] = {9, 9, 9, 9}, pos[4] = {9, 9, 9, 9};
  mdlEffectCopyCameraAt(at);
  mdlEffectCopyCameraPosition(pos);
  EXPECT_EQ(std::to_array(at), (std::array<float, 4>{0.0f, 0.6f, 0.8f, 0.0f}));
  EXPECT_EQ(std::to_array(pos), (std::array<float, 4>{7.0f, 8.0f, 9.0f, 0.0f}));
}

TEST_F(EffAnchor, AxisAngleBasis) {
  put({0.0f, 0.0f, 1.0f, 0.0f});
  mdlEffectAxisAngleBasisVU(0.0f);
  EXPECT_EQ(vf(28), (std::array<float, 4>{1, 0, 0, 0}));
  EXPECT_EQ(vf(29), (std::array<float, 4>{0, 1, 0, 0}));
  EXPECT_EQ(vf(30), (std::array<float, 4>{0, 0, 1, 0}));
  mdlEffectAxisAngleBasisVU(1.5707964f);
  EXPECT_NEAR(vf(28)[0], 0.0f, 1e-6f);
  EXPECT_EQ(vf(28)[1], 1.0f) << "x turns into y";
  EXPECT_EQ(vf(29)[0], -1.0f);
  EXPECT_EQ(vf(30)[2], 1.0f);
}

TEST_F(EffAnchor, ASpinningParticleFacesAlongItsScreenMotion) {
  std::memset(qz_g2h(kParams), 0, 200);
  auto* p = static_cast<uint8_t*>(qz_g2h(kParams));
  const int32_t lifetime = 10;
  std::memcpy(p + kEffParamsLifetime, &lifetime, 4);
  const float size_start = 3.0f, angle_start = 0.25f;
  std::memcpy(p + kEffParamsSizeKeys + 4, &size_start, 4);
  std::memcpy(p + kEffParamsSizeKeys + 8, &size_start, 4);
  std::memcpy(p + kEffParamsAngleKeys + 4, &angle_start, 4);
  std::memcpy(p + kEffParamsAngleKeys + 8, &angle_start, 4);
  const uint32_t white = 0x00FFFFFF, alpha = 255;
  std::memcpy(p + kEffParamsColorKeys + 4, &white, 4);
  std::memcpy(p + kEffParamsColorKeys + 8, &white, 4);
  std::memcpy(p + kEffParamsAlpha, &alpha, 4);
  const float no_fade_out = 1.0f;
  std::memcpy(p + kEffParamsAlpha + 12, &no_fade_out, 4);
  const float now[4] = {0.0f, 0.0f, 1.0f, 1.0f}, left[4] = {-0.5f, 0.0f, 1.0f, 1.0f};
  std::memcpy(qz_g2h(kPoint), now, 16);
  auto angle = [] { return qzpc_ee_float(qz_guest_read32(kPoint + 28)); };
  // Spin mode 0: the angle track.
  std::memcpy(qz_g2h(kPoint + 64), left, 16);
  mdlEffectSampleKeyState(kPoint, p, 4, kPoint + 64);
  EXPECT_EQ(angle(), 0.25f);
  EXPECT_EQ(qzpc_ee_float(qz_guest_read32(kPoint + 24)), 3.0f);
  EXPECT_EQ(qz_guest_read32(kPoint + 20), 0xFFFFFFFFu);
  // Spin mode 2: moving right gives pi (d points back to the previous position); no motion 0.
  p[kEffParamsSpinMode] = 2;
  mdlEffectSampleKeyState(kPoint, p, 4, kPoint + 64);
  EXPECT_EQ(angle(), func_0052ea18(0.0f, -320.0f));
  EXPECT_GT(angle(), 3.14f);
  std::memcpy(qz_g2h(kPoint + 64), now, 16);
  mdlEffectSampleKeyState(kPoint, p, 4, kPoint + 64);
  EXPECT_EQ(angle(), 0.0f);
}

TEST_F(EffAnchor, ClampHooksSetAndClearTheOverride) {
  qzgl_gs_clamp_clear();
  mdlEffectEmitValuePacket(0x6);  // U clamp 2, V clamp 1
  int u = -1, v = -1;
  ASSERT_EQ(qzgl_gs_clamp_get(&u, &v), 1);
  EXPECT_EQ(u, 2);
  EXPECT_EQ(v, 1);
  mdlEffectEmitSlotPacket();
  EXPECT_EQ(qzgl_gs_clamp_get(&u, &v), 0);
}

}  // namespace
