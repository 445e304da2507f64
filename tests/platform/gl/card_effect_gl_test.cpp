// One frame of the arcana card effect's draw task on real GL through the immediate 2D renderer at
// 640 x 448: the black overlay at half strength over a cleared backdrop, the card's face (a test
// raster, red left and blue right) at the top of the screen, and the glow pulse larger and fainter
// about it. The frame is read back, written as a PNG to look at, and checked: the dimmed backdrop
// away from the card, the face's two halves inside it, and the glow's tint in the band around it.
#include <cstring>
#include <memory>
#include <vector>

#include "Event/evt_card_effect.h"
#include "Kernel/Kwln/kwln_task.h"
#include "gl_raster_engine.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im2d.h"
#include "platform/gl/renderer_services.h"
#include "platform/settings/jq_platform.h"
#include "raster_gl_fixture.h"
#include "sg/sg_texture.h"
#include "test_picture.h"

namespace {

constexpr int kW = 640, kH = 448;
constexpr uint8_t kBackdrop[3] = {200, 160, 80};

class CardEffectGl : public RasterGl {
 protected:
  void SetUp() override {
    RasterGl::SetUp();
    qzpc_apply_patches();
    kept_ = std::make_unique<KeptEngineWords>();
    ASSERT_TRUE(open_gl_2d_engine());
    qzgl_aspect_set(1.0f);
    // The face: 16 x 16, red on the left half, blue on the right; the back: dark green.
    face_ = texture(16, 16, [](int x, int) { return x < 8 ? 0xFF0000u : 0x0000FFu; });
    back_ = texture(16, 16, [](int, int) { return 0x004000u; });
    // Console data planted here: the glow's colour word (its alpha byte is replaced).
    const uint8_t glow[4] = {255, 255, 255, 0};
    std::memcpy(qz_g2h(kCardGlowColourWord), glow, 4);
  }
  void TearDown() override {
    qzgl_im2d_flush();
    func_004d6b90(1, 0);
    SgpGsRenderStateSet(2, 0);
    sgtest::close_object_modules(true, false);
    kept_.reset();
    RasterGl::TearDown();
  }
  // An engine texture record over a new raster filled by colour (0xRRGGBB) per texel.
  template <class F>
  GuestAddress texture(int w, int h, F colour) {
    SgRaster* r = make(w, h, 0x0504);
    EXPECT_NE(r, nullptr);
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t c = colour(x, y);
        uint8_t* p = &px[(size_t(y) * w + x) * 4];
        p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c), p[3] = 0x80;
      }
    EXPECT_EQ(fill(r, px), 1);
    auto* t = static_cast<SgTexture*>(sgtest::arena_alloc(sizeof(SgTexture), 0));
    std::memset(t, 0, sizeof *t);
    t->raster = qz_h2g(r);
    t->refCount = 1;
    return qz_h2g(t);
  }
  std::unique_ptr<KeptEngineWords> kept_;
  GuestAddress face_ = 0, back_ = 0;
};

const uint8_t* at(const std::vector<uint8_t>& px, int x, int y) { return &px[(size_t(y) * kW + x) * 4]; }

TEST_F(CardEffectGl, OneFrameShowsTheDimmedSceneTheCardFaceAndItsGlow) {
  auto* w = static_cast<CardEffectWork*>(sgtest::arena_alloc(sizeof(CardEffectWork), 0));
  std::memset(w, 0, sizeof *w);
  w->drawEnabled = 1;
  w->dim = 64;  // a quarter of full alpha (255)
  w->textures[0] = back_;
  w->textures[1] = face_;
  w->textureCount = 2;
  w->colour[0] = w->colour[1] = w->colour[2] = 255;
  w->cardAlpha = 255;
  w->turn = 180.0f;        // the face at its full width
  w->pulseFrame = 20;      // the glow mid-cycle
  w->pulsePhase = 30.0f;   // s = 0.5: 1.125 times the card, alpha 64
  auto* task = static_cast<KwlnTask*>(sgtest::arena_alloc(sizeof(KwlnTask), 0));
  std::memset(task, 0, sizeof *task);
  task->work = qz_h2g(w);

  EXPECT_EQ(qzgl_readback_configure(1, kW, kH), 0);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_glViewport(0, 0, kW, kH);
  qzgl_glClearColor(kBackdrop[0] / 255.0f, kBackdrop[1] / 255.0f, kBackdrop[2] / 255.0f, 1.0f);
  qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  EXPECT_EQ(evtMessageUpdateCardEffDrawProcTask(task), 0u);
  qzgl_im2d_flush();
  std::vector<uint8_t> px(size_t(kW) * kH * 4);
  ASSERT_EQ(qzgl_readback_rgba(kW, kH, px.data()), 0);
  EXPECT_TRUE(put_test_png("card-effect-gl.png", px.data(), kW, kH, true));  // shown opaque, as on a screen

  EXPECT_EQ(w->pulseFrame, 21);
  // Away from the card: the backdrop under black at alpha 64 of 255, within rounding of the blend.
  const auto dimmed = [](int c) { return kBackdrop[c] * (255 - 64) / 255; };
  for (auto [x, y] : {std::pair{20, 20}, {620, 430}, {100, 300}}) {
    const uint8_t* p = at(px, x, y);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], dimmed(c), 2) << x << "," << y << " channel " << c;
  }
  // The card: 127 (95 in widescreen) wide about x 320, from y 96 to 260; red left, blue right.
  const int half = (jqws_active() ? 95 : 127) / 2;
  for (int y : {110, 178, 250}) {
    const uint8_t* left = at(px, 320 - half / 2, y);
    const uint8_t* right = at(px, 320 + half / 2, y);
    EXPECT_GT(left[0], 150) << y;
    EXPECT_LT(left[2], 60) << y;
    EXPECT_GT(right[2], 150) << y;
    EXPECT_GT(right[2], right[0] + 80) << y;  // the faint glow over it tints it a little
  }
  // Just outside the card's left edge, inside the larger glow (the face's red half under the white
  // glow colour): red lifted over the dimmed backdrop; well outside the glow nothing is.
  const uint8_t* glow = at(px, 320 - half - 4, 178);
  const uint8_t* plain = at(px, 320 - half - 60, 178);
  EXPECT_GT(glow[0], plain[0] + 10);
  EXPECT_NEAR(plain[0], dimmed(0), 2);
}

}  // namespace
