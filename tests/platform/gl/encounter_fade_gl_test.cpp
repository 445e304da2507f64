// The encounter fade's drawers on real GL: the frame quad shows the displayed frame over the
// screen the right way up, and the radial fan glows from its centre colour out to its rim colour.
// Each picture is read back and written as a PNG for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Battle/btl_fade.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "gl_test_env.h"
#include "platform/gl/aspect.h"
#include "platform/gl/camera.h"
#include "platform/gl/camera_target.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im2d.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "raster_gl_fixture.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_plugin.h"
#include "sg_clump_modules.h"
#include "test_picture.h"

namespace {

// Target, readback buffer and pixel indexing share this size, while the probe positions in both
// tests are written out for 640 x 448 and must be changed along with it.
constexpr uint32_t kW = 640, kH = 448;
using Px = std::vector<uint8_t>;

// Each test paints the readback framebuffer, runs one drawer between the camera's begin and end,
// then compares pixels of the frame read back. SetUp opens the engine in dependency order and
// TearDown closes it in reverse.
class EncounterFadeGl : public RasterGl {
 protected:
  void SetUp() override {
    RasterGl::SetUp();
    qzgl_aspect_set(1.0f);
    qzgl_camera_reset();
    // Taken before the first engine word below is written; TearDown resets it only after the frame
    // objects and the plugin registry are closed.
    kept_ = std::make_unique<KeptEngineWords>();
    // The static initialiser runs once per process, so later tests in the same run do not apply
    // the patches again.
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    sgtest::open_engine_base(false);
    ASSERT_EQ(qzsg__sgPluginRegistryOpen(), 1);
    sgtest::reset_object_registries();
    ASSERT_TRUE(sgtest::open_frame_objects());
    // A failed ASSERT leaves SetUp early, yet gtest still runs TearDown; this flag stops it
    // closing frame objects that were never opened.
    opened_ = true;
    qz_guest_write32(kSgStandardFunctions + 4 * kSgStdCameraBeginUpdate,
                     qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004d84c0), "ippi"));
    qz_guest_write32(kSgStandardFunctions + 4 * kSgStdCameraEndUpdate,
                     qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004d8e80), "ippi"));
    kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004edba0), "iipi"));
    kwln::set_word(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004d6b90), "iii"));
    auto* c = static_cast<SgCamera*>(qzsg_SgCameraCreate());
    ASSERT_NE(c, nullptr);
    void* frame = qzsg_SgFrameCreate();
    ASSERT_NE(frame, nullptr);
    qzsg__sgObjectHasFrameSetFrame(c, frame);
    qzsg_SgCameraSetProjection(c, kSgParallel);
    c->farPlane = 10.0f;
    main_ = c;
    kwln::set_word(kwln::kMainCamera, qz_h2g(main_));
    ASSERT_NE(qzgl_frame_rasters_open(), 0u);
    ASSERT_NE(func_004e3630(), 0u);
  }
  void TearDown() override {
    qzgl_camera_reset();
    kwln::set_render_state(1, 0);
    qzgl_glDisable(GL_BLEND);
    RasterGl::TearDown();
    if (opened_) sgtest::close_frame_objects();
    qzsg__sgPluginRegistryClose();
    kept_.reset();
    EXPECT_EQ(qzgl_readback_configure(1, kW, kH), 0);
  }
  // The ASSERT returns from this helper alone, so after a failed configure the test body still
  // goes on.
  static void ground(uint8_t r, uint8_t g, uint8_t b) {
    ASSERT_EQ(qzgl_readback_configure(1, kW, kH), 0);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, GLsizei(kW), GLsizei(kH));
    gl_test_fill_target(r, g, b);
  }
  // A rectangle of the frame target, in rows counted from the top, in one colour.
  static void fill(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
    // The colour becomes a 1 x 1 texture on a temporary read framebuffer, and a nearest blit
    // stretches that texel over the rectangle, so no shader or vertex state is involved.
    const uint8_t rgba[4] = {r, g, b, 255};
    GLuint tex = 0, fb = 0;
    qzgl_glGenTextures(1, &tex);
    qzgl_glBindTexture(GL_TEXTURE_2D, tex);
    qzgl_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    qzgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    qzgl_glGenFramebuffers(1, &fb);
    qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
    qzgl_glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, qzgl_readback_framebuffer());
    // GL counts rows from the bottom, so the top-based rows are flipped: y0 = 0, y1 = 32 becomes
    // rows 416 to 448.
    qzgl_glBlitFramebuffer(0, 0, 1, 1, x0, GLint(kH) - y1, x1, GLint(kH) - y0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Binds the target for both reading and drawing again before the temporary framebuffer is
    // deleted; deleting one that is still bound would drop that binding to framebuffer 0.
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glDeleteFramebuffers(1, &fb);
    qzgl_glDeleteTextures(1, &tex);
  }
  static Px read() {
    // The 0xEE filler makes pixels the readback did not write show as 238, which cannot pass for
    // black.
    Px px(size_t(kW) * kH * 4, 0xEE);
    EXPECT_EQ(qzgl_readback_rgba(kW, kH, px.data()), 0);
    return px;
  }
  static Px rgb(const Px& px, uint32_t x, uint32_t y) {
    const uint8_t* p = &px[(size_t(y) * kW + x) * 4];
    return {p[0], p[1], p[2]};
  }
  static std::string str(const Px& p) {
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
  }
  // The tolerance is inclusive and applies to each channel separately: 128 with tolerance 8
  // accepts 120 to 136.
  static bool near(const Px& got, const Px& want, int tolerance) {
    for (size_t i = 0; i < 3; ++i)
      if (std::abs(int(got[i]) - int(want[i])) > tolerance) return false;
    return true;
  }
  template <class F>
  void in_camera(F draw) {
    // If the begin fails, neither the draw nor the end runs, and the caller then reads a frame
    // without the drawer's output.
    ASSERT_NE(qzsg_SgCameraBeginUpdate(main_), nullptr);
    draw();
    qzsg_SgCameraEndUpdate(main_);
  }

  SgCamera* main_ = nullptr;
  std::unique_ptr<KeptEngineWords> kept_;
  bool opened_ = false;
  // As a member it is in force from before SetUp until after TearDown, covering the engine calls
  // in all three stages.
  QzpcEeFloatModeScope mode_;
};

// The yellow strip lies only in the top 32 rows, so a flipped copy would put yellow at row 440 and
// blue at row 10, failing the probes.
TEST_F(EncounterFadeGl, TheFrameQuadShowsTheDisplayedFrameTheRightWayUp) {
  const Px blue{0, 0, 96}, yellow{255, 200, 0};
  ground(0, 0, 96);
  fill(0, 0, 640, 32, 255, 200, 0);
  // The picture has to be presented before the clear below, which wipes the framebuffer it was
  // painted in.
  qzgl_frame_rasters_present();
  // The next frame starts with its clear, as the camera's clear makes it.
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  // Dark red occurs in neither expected colour, so a quad that draws nothing leaves (96, 0, 0) and
  // fails each probe. The extra quarter keeps the value at 96 whether it is rounded or cut off.
  qzgl_camera_services().clear_colour((96 + 0.25f) / 255.0f, 0.0f, 0.0f, 1.0f);
  qzgl_camera_services().clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The renderer takes vertex colour and alpha bytes on a 0 to 255 scale: at 255 the copy comes
  // back as it was shown.
  const uint8_t unit[4] = {255, 255, 255, 255};
  in_camera([&] { FUN_002fe0b0(0.0f, unit, kBtlFadeBlendNormal, kBtlFadeTest, 1); });
  const Px px = read();
  EXPECT_TRUE(put_test_png("encounter-fade-gl-quad.png", px.data(), kW, kH, true));
  const struct {
    uint32_t x, y;
    Px want;
  } probes[] = {{320, 10, yellow}, {20, 16, yellow}, {320, 300, blue}, {600, 440, blue}};
  for (const auto& p : probes)
    EXPECT_TRUE(near(rgb(px, p.x, p.y), p.want, 6))
        << "at " << p.x << ", " << p.y << ": " << str(rgb(px, p.x, p.y)) << " for " << str(p.want);
}

TEST_F(EncounterFadeGl, TheRadialFanGlowsFromItsCentreToItsClearRim) {
  // Over black, with white at both centre and rim, the blended grey equals the interpolated alpha,
  // so the checks below read alpha directly.
  ground(0, 0, 0);
  const uint8_t centre[4] = {255, 255, 255, 255}, rim[4] = {255, 255, 255, 0};
  in_camera([&] { FUN_002fe780(1.0f, centre, rim, kBtlFadeBlendNormal, kBtlFadeTest); });
  const Px px = read();
  EXPECT_TRUE(put_test_png("encounter-fade-gl-fan.png", px.data(), kW, kH, true));
  // Alpha falls linearly across each triangle from the centre to the rim chord, 389.4 out (the
  // ring's 390.61 radius times cos 4.5 degrees) along the triangle's middle.
  const Px c = rgb(px, 320, 224), half = rgb(px, 320 + 195, 224), out = rgb(px, 320 + 300, 224), corner = rgb(px, 1, 1);
  EXPECT_GE(c[0], 250) << str(c);
  // 195 of 389.4 leaves 0.499 of the alpha, about 127; at 300 out 0.23 remains, about 59.
  EXPECT_TRUE(near(half, {128, 128, 128}, 8)) << "half way out: " << str(half);
  EXPECT_TRUE(near(out, {59, 59, 59}, 8)) << "three quarters out: " << str(out);
  EXPECT_TRUE(near(corner, {0, 0, 0}, 2)) << "outside the ring: " << str(corner);
}

}  // namespace
