// The fusion ritual's magic circle on real GL (llvmpipe): the circle quad fading in (command 2)
// while the circle tilts (command 19), drawn by the effect's own quad drawer through the immediate
// 3D renderer in front of a perspective camera. Six frames are read back, checked against the
// circle's projection and fade worked out from the commands' formulas, and put side by side in a
// contact sheet for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../../platform/gl/raster_gl_fixture.h"
#include "Event/Fcl/fcl_combine_effect.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "Text/nm_list.h"
#include "gl_test_env.h"
#include "platform/gl/camera.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im3d.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "sg/sg_im3d.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_plugin.h"
#include "sg/sg_plugin_statics.h"
#include "sg/sg_texture.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"
#include "test_picture.h"

namespace {

constexpr GuestAddress kViewCamera = 0x1F80000;
constexpr GuestAddress kViewFrame = 0x1F81000;
constexpr GuestAddress kIm3DModule = 0x1F83000;
constexpr GuestAddress kTextureRecord = 0x1F84000;
constexpr uint32_t kW = 640, kH = 448;
constexpr uint8_t kOrange[3] = {255, 128, 0}, kBlue[3] = {0, 64, 255};
constexpr int32_t kDuration = 10;

class RitualCircleGl : public RasterGl {
 protected:
  void SetUp() override {
    RasterGl::SetUp();
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    kept_ = std::make_unique<KeptEngineWords>();
    sgtest::open_engine_base(false);
    ASSERT_EQ(qzsg__sgPluginRegistryOpen(), 1);
    sgtest::reset_object_registries();
    ASSERT_TRUE(sgtest::open_frame_objects());
    qzgl_camera_reset();
    std::memset(qz_g2h(kViewCamera), 0, kTextureRecord + 0x100 - kViewCamera);
    savedSetter_ = qz_guest_read32(kwln::kSgRenderStateSetWord);
    qz_guest_write32(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004d6b90), "iii"));
    savedIm3D_ = sg_im3d_services();
    ASSERT_NE(qzsg__sgIm3DOpen(qz_g2h(kIm3DModule), 0, 124), nullptr);
    // The main camera: perspective at the origin looking along +z, window 1 x 1, an identity frame.
    auto* frame = qz_guest_ptr<SgFrame>(kViewFrame);
    frame->modelling.right = {1, 0, 0}, frame->modelling.up = {0, 1, 0}, frame->modelling.at = {0, 0, 1};
    frame->ltm = frame->modelling;
    frame->root = kViewFrame;
    SgCamera* view = qz_guest_ptr<SgCamera>(kViewCamera);
    view->projection = kSgPerspective;
    view->viewWindow = {1.0f, 1.0f};
    view->recipViewWindow = {1.0f, 1.0f};
    view->nearPlane = 1.0f;
    view->farPlane = 2000.0f;
    view->frame = kViewFrame;
    savedCamera_ = qz_guest_read32(kwln::kMainCamera);
    qz_guest_write32(kwln::kMainCamera, kViewCamera);
    ASSERT_EQ(qzgl_readback_configure(1, kW, kH), 0);
  }
  void TearDown() override {
    func_004d6b90(1, 0);
    qzgl_camera_reset();
    qzgl_im3d_end();
    while (sg_im3d_open_count() > 0) qzsg__sgIm3DClose(qz_g2h(kIm3DModule), 0, 124);
    qzsg__sgIm3DGlobals = 0;
    sg_im3d_services() = savedIm3D_;
    qz_guest_write32(kwln::kSgRenderStateSetWord, savedSetter_);
    qz_guest_write32(kwln::kMainCamera, savedCamera_);
    EXPECT_EQ(qzgl_readback_configure(1, 640, 448), 0);
    RasterGl::TearDown();
    sgtest::close_frame_objects();
    qzsg__sgPluginRegistryClose();
    sgtest::close_engine_base(false);
    kept_.reset();
  }
  // One frame: a black ground, the camera update open while the quad draws.
  std::vector<uint8_t> draw(void* quad) {
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, GLsizei(kW), GLsizei(kH));
    qzgl_glDisable(GL_BLEND);
    qzgl_glClearColor(0, 0, 0, 1);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    EXPECT_EQ(func_004d84c0(nullptr, qz_g2h(kViewCamera), 0), 1);
    FUN_0041bf80(quad);
    func_004d8e80(nullptr, qz_g2h(kViewCamera), 0);
    std::vector<uint8_t> px(size_t(kW) * kH * 4, 0xEE);
    EXPECT_EQ(qzgl_readback_rgba(kW, kH, px.data()), 0);
    return px;
  }
  static const uint8_t* at(const std::vector<uint8_t>& px, uint32_t x, uint32_t y) {
    return &px[(size_t(y) * kW + x) * 4];
  }
  static bool lit(const std::vector<uint8_t>& px, uint32_t x, uint32_t y) {
    const uint8_t* p = at(px, x, y);
    return p[0] > 24 || p[1] > 24 || p[2] > 24;
  }

  std::unique_ptr<KeptEngineWords> kept_;
  GuestAddress savedSetter_ = 0, savedCamera_ = 0;
  SgIm3DServices savedIm3D_{};
};

// Screen row (from the top) of a camera-space point seen through the 1 x 1 window.
double row_of(double y, double z) { return kH / 2.0 * (1.0 - y / z); }

TEST_F(RitualCircleGl, TheCircleFadesInAndTiltsOverTheCommandsFramesAsTheirFormulasSay) {
  // The circle's image: an opaque orange disc on blue, 32 x 32.
  SgRaster* raster = make(32, 32, 0x504);
  ASSERT_NE(raster, nullptr);
  std::vector<uint8_t> texels(32 * 32 * 4);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const float dx = float(x) + 0.5f - 16, dy = float(y) + 0.5f - 16;
      const bool disc = dx * dx + dy * dy < 14 * 14;
      uint8_t* t = &texels[size_t(y * 32 + x) * 4];
      t[0] = disc ? kOrange[0] : kBlue[0], t[1] = disc ? kOrange[1] : kBlue[1], t[2] = disc ? kOrange[2] : kBlue[2];
      t[3] = 0xFF;
    }
  ASSERT_EQ(fill(raster, texels), 1);
  auto* texture = qz_guest_ptr<SgTexture>(kTextureRecord);
  texture->raster = qz_h2g(raster);
  texture->refCount = 1;

  // The effect's player with the circle quad (0x0002) and the virtual node, as the loader leaves them.
  QzpcEeFloatModeScope mode;
  FclCmbEffPlayer* player = FUN_00418030();
  ASSERT_NE(player, nullptr);
  FclCmbEffWork work{};
  work.player = qz_h2g(player);
  work.cameraFrame = kViewFrame;
  static const float kPositions[12] = {-212, 212, 0, 212, 212, 0, -212, -212, 0, 212, -212, 0};
  static const float kUvs[8] = {0, 0, 0, 1, 1, 0, 1, 1};
  static const uint8_t kWhite[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  void* quad = FUN_0041bc90(kPositions, kUvs, kWhite, 4, texture);
  ASSERT_NE(quad, nullptr);
  static_cast<FclCmbEffQuad*>(quad)->flags |= 1;  // camera-relative, as the loader makes it
  ASSERT_NE(FUN_004180e0(player, 0x0002), nullptr);
  auto* circle = qz_guest_ptr<FclCmbEffResource>(fclCmbEffFindResource(player, 0x0002));
  circle->handle = qz_h2g(quad);
  ASSERT_NE(FUN_004180e0(player, kFclCmbEffVirtual), nullptr);
  const float pi = 3.1415927f;
  std::memcpy(qz_g2h(0x7CAE00), &pi, 4);  // K of the tilt: half a sine over the command

  FclCmbEffActive fade{}, tilt{};
  fade.copy = {0, 0x0002, 2, kDuration, 0x203, 0, 0, 0};
  fade.resource = fclCmbEffFindResource(player, 0x0002);
  tilt.copy = {0, 0x0040, 19, kDuration, 0, 0, 0, 0};
  tilt.resource = fclCmbEffFindResource(player, 0x0040);

  std::vector<std::vector<uint8_t>> shots;
  for (int32_t clock = 0; clock <= kDuration; ++clock) {
    player->clock = clock;
    const int32_t stored = clock == 0 ? 0 : clock - 1;  // the count the previous frame left
    FUN_00418390(&work, &fade);
    FUN_00419f20(&work, &tilt);
    const auto px = draw(quad);
    if (clock % 2) continue;
    // The fade: alpha = stored x 255 / d over black; the tilt: 35 + 20 sin(stored pi / d) degrees.
    const double alpha = double(stored * 255 / kDuration) / 255.0;
    const double t = (35 + 20 * std::sin(stored * M_PI / kDuration)) * M_PI / 180;
    const double cy = row_of(23, 550);
    const uint8_t* centre = at(px, kW / 2, uint32_t(cy));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre[c], kOrange[c] * alpha, 10) << "clock " << clock << " channel " << c;
    if (stored > 2) {
      // The circle's top and bottom edges on the centre column, tilted about X: (23 +- 212 cos t,
      // 550 +- 212 sin t) in camera space.
      const double top = row_of(23 + 212 * std::cos(t), 550 + 212 * std::sin(t));
      const double bottom = row_of(23 - 212 * std::cos(t), 550 - 212 * std::sin(t));
      int first = -1, last = -1;
      for (uint32_t y = 0; y < kH; ++y)
        if (lit(px, kW / 2, y)) (first < 0 ? first : last) = int(y), last = int(y);
      EXPECT_NEAR(first, top, 2.0) << "clock " << clock;
      EXPECT_NEAR(last, bottom, 2.0) << "clock " << clock;
      // Its width on the row of its centre: +-212 at depth 550 through a 320-pixel half width.
      int left = -1, right = -1;
      for (uint32_t x = 0; x < kW; ++x)
        if (lit(px, x, uint32_t(cy))) (left < 0 ? left : right) = int(x), right = int(x);
      EXPECT_NEAR(left, kW / 2.0 - 212.0 / 550 * 320, 2.0) << "clock " << clock;
      EXPECT_NEAR(right, kW / 2.0 + 212.0 / 550 * 320, 2.0) << "clock " << clock;
    }
    shots.push_back(px);
  }
  ASSERT_EQ(shots.size(), 6u);
  // The contact sheet: the six frames at half size, three to a row.
  const uint32_t sw = kW / 2, sh = kH / 2;
  std::vector<uint8_t> sheet(size_t(sw) * 3 * sh * 2 * 4, 0);
  for (size_t i = 0; i < shots.size(); ++i)
    for (uint32_t y = 0; y < sh; ++y)
      for (uint32_t x = 0; x < sw; ++x)
        std::memcpy(&sheet[((size_t(i / 3) * sh + y) * sw * 3 + (i % 3) * sw + x) * 4], at(shots[i], 2 * x, 2 * y), 4);
  EXPECT_TRUE(put_test_png("ritual-circle-gl-contact-sheet.png", sheet.data(), sw * 3, sh * 2, true));
  EXPECT_EQ(FUN_0041be50(quad), texture);
  circle->handle = 0;
  FUN_004180a0(player);
}

}  // namespace
