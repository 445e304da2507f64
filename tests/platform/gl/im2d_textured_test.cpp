// Textured immediate 2D draws through the device function: a sprite of a raster at 640x448 and
// 3x, and the effect code's clamp override turning a clamp-addressed texture into a wrapping one.
#include <cstring>
#include <string>

#include "im2d_gl_fixture.h"
#include "platform/gl/im2d.h"
#include "platform/gl/renderer_services.h"
#include "raster_gl_fixture.h"

namespace {

constexpr GuestAddress kSpriteVerts = 0x1E00000;
const float kWhite[4] = {255, 255, 255, 255};

}  // namespace

// The fixture has external linkage: the test classes derived from it do too.
class Im2dTextured : public RasterGl {
 protected:
  void SetUp() override {
    RasterGl::SetUp();
    qzgl_aspect_set(1.0f);
    // A 4x4 raster (32-bit): columns 0-1 red, 2-3 blue, alpha 0x80 (opaque on the console).
    raster_ = make(4, 4, 0x0504);
    ASSERT_NE(raster_, nullptr);
    std::vector<uint8_t> px(4 * 4 * 4);
    for (int i = 0; i < 16; ++i) {
      const bool red = (i % 4) < 2;
      px[size_t(i) * 4] = red ? 255 : 0;
      px[size_t(i) * 4 + 2] = red ? 0 : 255;
      px[size_t(i) * 4 + 3] = 0x80;
    }
    ASSERT_EQ(fill(raster_, px), 1);
    func_004d6b90(1, qz_h2g(raster_));
    func_004d6b90(9, 1);  // nearest
    func_004d6b90(2, 3);  // clamp
    SgpGsRenderStateSet(2, 0);  // no blend: the texels as they are
  }
  void TearDown() override {
    qzgl_im2d_flush();
    for (int32_t slot : {1, 2, 9}) func_004d6b90(slot, 0);
    qzgl_gs_clamp_clear();
    SgpGsRenderStateSet(2, 0);
    RasterGl::TearDown();
    ASSERT_EQ(qzgl_readback_configure(1, 640, 448), 0);
  }
  // A sprite over x 10..90, y 10..30 with u from 0 to u1 (q at every corner), drawn into a
  // cleared w x h frame.
  std::vector<uint8_t> sprite(uint32_t w, uint32_t h, float u1, float q = 1) {
    EXPECT_EQ(qzgl_readback_configure(1, w, h), 0);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, GLsizei(w), GLsizei(h));
    qzgl_glClearColor(0, 0, 0, 0);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    std::vector<SgIm2DVertex> v = im2d_quad(10, 10, 90, 30, kWhite);
    for (int k = 0; k < 4; ++k) {
      v[size_t(k)].u = k % 2 ? u1 : 0;
      v[size_t(k)].v = k < 2 ? 0 : 1;
      v[size_t(k)].recipZ = q;
    }
    std::memcpy(qz_g2h(kSpriteVerts), v.data(), v.size() * sizeof v[0]);
    EXPECT_EQ(func_004edba0(4, qz_g2h(kSpriteVerts), 4), 1);
    qzgl_im2d_flush();
    std::vector<uint8_t> px(size_t(w) * h * 4);
    EXPECT_EQ(qzgl_readback_rgba(w, h, px.data()), 0);
    return px;
  }
  static bool red_at(const std::vector<uint8_t>& px, uint32_t w, uint32_t x, uint32_t y) {
    const uint8_t* p = &px[(size_t(y) * w + x) * 4];
    return p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] == 0x80;
  }
  static bool blue_at(const std::vector<uint8_t>& px, uint32_t w, uint32_t x, uint32_t y) {
    const uint8_t* p = &px[(size_t(y) * w + x) * 4];
    return p[0] == 0 && p[1] == 0 && p[2] == 255 && p[3] == 0x80;
  }
  SgRaster* raster_ = nullptr;
};

TEST_F(Im2dTextured, ASpriteShowsItsTexelsAt640x448AndThreeTimes) {
  for (uint32_t s : {1u, 3u}) {
    const auto px = sprite(640 * s, 448 * s, 1);
    const uint32_t w = 640 * s;
    // 80 pixels over 4 texels: 20 per texel, red left of x 50, blue right of it.
    EXPECT_TRUE(red_at(px, w, 10 * s, 10 * s)) << s;
    EXPECT_TRUE(red_at(px, w, 50 * s - 1, 29 * s)) << s;
    EXPECT_TRUE(blue_at(px, w, 50 * s, 20 * s)) << s;
    EXPECT_TRUE(blue_at(px, w, 90 * s - 1, 29 * s + s - 1)) << s;
    EXPECT_EQ(px[(size_t(30 * s) * w + 20 * s) * 4 + 3], 0) << s;  // below the sprite: untouched
    EXPECT_EQ(px[(size_t(20 * s) * w + 90 * s) * 4 + 3], 0) << s;
  }
}

// The 2D layer's sprites carry a q of their own (the movie's and the name entry's quads 0.05): the
// texels cover the same share of the sprite at the console's size and at every other frame size
// (two and three times, 1280 x 960, whose rows are not a whole multiple of 448, and a size of
// the WxH form that is no multiple either way), drawn as plain triangles or as logical cells.
TEST_F(Im2dTextured, ASpriteWithItsOwnQShowsItsTexelsOverItsWholeRectangleAtEverySize) {
  const struct {
    uint32_t w, h;
  } sizes[] = {{640, 448}, {1280, 896}, {1280, 960}, {1920, 1344}, {1000, 700}};
  for (const float q : {1.0f, 0.05f, 4.0f})
    for (const auto& size : sizes) {
      SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " q " + std::to_string(q));
      const auto px = sprite(size.w, size.h, 1, q);
      // The frame pixel whose centre is at console position (x, y).
      auto frame_x = [&](float x) { return uint32_t(x * float(size.w) / 640.0f); };
      auto frame_y = [&](float y) { return uint32_t(y * float(size.h) / 448.0f); };
      // Red over x 10..50, blue over 50..90, the whole height 10..30; nothing past its edges.
      for (const float y : {10.5f, 20.0f, 29.5f}) {
        for (const float x : {10.5f, 30.0f, 49.5f}) EXPECT_TRUE(red_at(px, size.w, frame_x(x), frame_y(y))) << x << "," << y;
        for (const float x : {50.5f, 70.0f, 89.5f})
          EXPECT_TRUE(blue_at(px, size.w, frame_x(x), frame_y(y))) << x << "," << y;
      }
      EXPECT_EQ(px[(size_t(frame_y(30.5f)) * size.w + frame_x(20)) * 4 + 3], 0);
      EXPECT_EQ(px[(size_t(frame_y(20)) * size.w + frame_x(90.5f)) * 4 + 3], 0);
    }
}

TEST_F(Im2dTextured, AClampOverrideOfZeroWrapsAClampAddressedTextureUntilCleared) {
  // u 0..2: clamped, the second half is the last texel (blue); wrapped, it repeats (red at u 1.25).
  auto px = sprite(640, 448, 2);
  EXPECT_TRUE(blue_at(px, 640, 62, 20));
  qzgl_mdleffect_clamp_set(0);
  px = sprite(640, 448, 2);
  EXPECT_TRUE(red_at(px, 640, 62, 20));
  px = sprite(640, 448, 2);  // still in force for the next draw
  EXPECT_TRUE(red_at(px, 640, 62, 20));
  qzgl_mdleffect_clamp_clear();
  px = sprite(640, 448, 2);
  EXPECT_TRUE(blue_at(px, 640, 62, 20));
}
