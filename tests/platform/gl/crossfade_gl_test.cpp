// The screen crossfade on real GL: a displayed frame with a bar along its top is copied into the
// crossfade's camera raster by the capture draw, then faded out over a new picture by the fade
// draw; each step is read back and written as a PNG for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Graphics/Effect/eff_crossfade.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im2d.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_lifecycle.h"
#include "gl_test_env.h"
#include "platform/gl/aspect.h"
#include "platform/gl/camera.h"
#include "platform/gl/camera_target.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/renderer_services.h"
#include "raster_gl_fixture.h"
#include "sg_clump_modules.h"
#include "sg/sg_plugin.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "test_picture.h"

namespace {

constexpr uint32_t kW = 640, kH = 448;
using Px = std::vector<uint8_t>;

class CrossfadeGl : public RasterGl {
 protected:
  void SetUp() override {
    RasterGl::SetUp();
    qzgl_aspect_set(1.0f);
    qzgl_camera_reset();
    kept_ = std::make_unique<KeptEngineWords>();
    // The engine's base, frames and cameras; camera updates and 2D drawing by the GL device.
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    sgtest::open_engine_base(false);
    ASSERT_EQ(qzsg__sgPluginRegistryOpen(), 1);
    sgtest::reset_object_registries();
    ASSERT_TRUE(sgtest::open_frame_objects());
    opened_ = true;
    standard_slot(kSgStdCameraBeginUpdate, func_004d84c0);
    standard_slot(kSgStdCameraEndUpdate, func_004d8e80);
    kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004edba0), "iipi"));
    kwln::set_word(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004d6b90), "iii"));
    // The main camera and the crossfade's own camera over its copy raster, made by the engine as
    // the task's start makes them: parallel, with a frame, far plane 10.
    main_ = camera();
    ASSERT_NE(main_, nullptr);
    kwln::set_word(kwln::kMainCamera, qz_h2g(main_));
    copy_ = make(kEffCrossfadeWidth, kEffCrossfadeHeight, kEffCrossfadeRasterFlags, kEffCrossfadeDepth);
    ASSERT_NE(copy_, nullptr);
    camera_ = camera();
    ASSERT_NE(camera_, nullptr);
    camera_->frameBuffer = qz_h2g(copy_);
    work_ = EffCrossfadeWork{};
    work_.state = kEffCrossfadeFading;
    work_.duration = 8;
    work_.raster = qz_h2g(copy_);
    work_.camera = qz_h2g(camera_);
    // The frame rasters made with the context, their words written again over this engine.
    ASSERT_NE(qzgl_frame_rasters_open(), 0u);
    ASSERT_EQ(func_004e3630(), qz_h2g(qzgl_frame_raster(2)));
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

  static void standard_slot(uint32_t s, int (*f)(void*, void*, int32_t)) {
    qz_guest_write32(kSgStandardFunctions + 4 * s, qz_fn_h2g_sig(reinterpret_cast<const void*>(f), "ippi"));
  }
  static SgCamera* camera() {
    auto* c = static_cast<SgCamera*>(qzsg_SgCameraCreate());
    void* frame = c ? qzsg_SgFrameCreate() : nullptr;
    if (!frame) return nullptr;
    qzsg__sgObjectHasFrameSetFrame(c, frame);
    qzsg_SgCameraSetProjection(c, kSgParallel);
    c->farPlane = 10.0f;
    return c;
  }
  // The frame target cleared to the colour.
  static void ground(uint8_t r, uint8_t g, uint8_t b) {
    ASSERT_EQ(qzgl_readback_configure(1, kW, kH), 0);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, GLsizei(kW), GLsizei(kH));
    gl_test_fill_target(r, g, b);
  }
  // A rectangle of the frame target, in rows counted from the top, in one colour.
  static void fill(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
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
    qzgl_glBlitFramebuffer(0, 0, 1, 1, x0, GLint(kH) - y1, x1, GLint(kH) - y0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glDeleteFramebuffers(1, &fb);
    qzgl_glDeleteTextures(1, &tex);
  }
  static Px read() {
    Px px(size_t(kW) * kH * 4, 0xEE);
    EXPECT_EQ(qzgl_readback_rgba(kW, kH, px.data()), 0);
    return px;
  }
  static Px rgb(const Px& px, uint32_t x, uint32_t y) {
    const uint8_t* p = &px[(size_t(y) * kW + x) * 4];
    return {p[0], p[1], p[2]};
  }
  static bool near(const Px& got, const Px& want, int tolerance) {
    for (size_t i = 0; i < 3; ++i)
      if (std::abs(int(got[i]) - int(want[i])) > tolerance) return false;
    return true;
  }

  SgCamera* main_ = nullptr;
  SgCamera* camera_ = nullptr;
  SgRaster* copy_ = nullptr;
  EffCrossfadeWork work_{};
  std::unique_ptr<KeptEngineWords> kept_;
  bool opened_ = false;
};

std::string str(const Px& p) {
  return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
}

TEST_F(CrossfadeGl, TheCapturedFrameFadesOutOverTheNewPictureTheRightWayUp) {
  // The old picture: dark blue with a yellow bar along its top and a green block under its left end.
  const Px blue{0, 0, 96}, yellow{255, 200, 0}, green{0, 255, 0};
  ground(0, 0, 96);
  fill(0, 0, 640, 32, 255, 200, 0);
  fill(0, 32, 64, 64, 0, 255, 0);
  const Px old_picture = read();
  EXPECT_TRUE(put_test_png("crossfade-gl-0-old.png", old_picture.data(), kW, kH, true));
  qzgl_frame_rasters_present();
  ASSERT_EQ(mdlEffectCaptureCrossfadeDisplay(&work_), 1);

  // The new picture: dark red with a white block at the bottom right.
  const Px red{96, 0, 0}, white{255, 255, 255};
  struct Step {
    uint16_t count;
    int alpha;
  };
  for (const Step s : {Step{0, 255}, Step{4, 127}, Step{7, 31}}) {
    SCOPED_TRACE(s.count);
    ground(96, 0, 0);
    fill(560, 400, 640, 448, 255, 255, 255);
    work_.count = s.count;
    ASSERT_EQ(effCrossfadeAlpha(work_.count, work_.duration), s.alpha);
    mdlEffectDrawCameraFade(&work_);
    const Px px = read();
    EXPECT_TRUE(put_test_png("crossfade-gl-" + std::to_string(s.count + 1) + "-alpha" + std::to_string(s.alpha) + ".png",
                             px.data(), kW, kH, true));
    // Where each colour of the old picture lies, the blend of it over the new one: the copy's
    // vertex alpha halved into the GS's 0x80 = 1 scale, so alpha / 255 of the old picture.
    const double f = s.alpha / 255.0;
    const auto mix = [&](const Px& a, const Px& b) {
      Px m(3);
      for (int i = 0; i < 3; ++i) m[size_t(i)] = uint8_t(b[size_t(i)] + (a[size_t(i)] - b[size_t(i)]) * f + 0.5);
      return m;
    };
    const struct {
      uint32_t x, y;
      Px want;
    } probes[] = {
        {320, 10, mix(yellow, red)},   // the bar at the top
        {20, 40, mix(green, red)},     // the block under its left end
        {20, 400, mix(blue, red)},     // not at the bottom left, where a copy upside down puts it
        {600, 40, mix(blue, red)},     // nor at the right, where a mirrored copy puts it
        {320, 440, mix(blue, red)},    // the bottom: no bar there
        {100, 40, mix(blue, red)},     // right of the block
        {600, 430, mix(blue, white)},  // the new picture's block
    };
    for (const auto& p : probes)
      EXPECT_TRUE(near(rgb(px, p.x, p.y), p.want, 4))
          << "at " << p.x << ", " << p.y << ": " << str(rgb(px, p.x, p.y)) << " for " << str(p.want);
  }
}

}  // namespace
