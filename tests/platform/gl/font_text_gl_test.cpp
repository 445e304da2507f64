// One-call text of a builder font drawn on real GL through the immediate 2D renderer at
// 640 x 448: the glyph rasters made, uploaded and drawn by the font code, the frame read back,
// pixels set inside each glyph's box and nowhere else (the frame is written as a PNG to look at).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "Text/fm_gsl_cont.h"
#include "Text/fr_font_draw.h"
#include "Text/fr_font_raster.h"
#include "font_builder.h"
#include "platform/gl/im2d.h"
#include "platform/gl/renderer_services.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/raster_table.h"
#include "sg/sg_image.h"
#include "png_write.h"
#include "gl_raster_engine.h"
#include "raster_gl_fixture.h"
#include "sg/sg.h"
#include "sg_object_modules.h"
#include "box_pixels.h"
#include "test_picture.h"
#include "texel_ramp.h"

namespace {

constexpr int kW = 640, kH = 448;

class FontTextGl : public RasterGl {
 protected:
  void SetUp() override {
    RasterGl::SetUp();
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    kept_ = std::make_unique<KeptEngineWords>();
    ASSERT_TRUE(open_gl_2d_engine());

    // Palette 0: index 0 clear, every other index white and opaque (console alpha 0x80).
    for (int i = 0; i < 16; ++i) {
      const uint8_t c[4] = {uint8_t(i ? 255 : 0), uint8_t(i ? 255 : 0), uint8_t(i ? 255 : 0), uint8_t(i ? 0x80 : 0)};
      std::memcpy(qz_g2h(kFrPalettes + 4 * uint32_t(i)), c, 4);
    }
    std::memset(qz_g2h(kFrStyleSlots), 0, 9 * sizeof(FrStyleSlot));
    std::memset(qz_g2h(0x95AE10), 0, 16);
    std::memset(qz_g2h(kFmCellArray), 0, 0x20);
    *qz_guest_ptr<uint16_t>(kFrFontFlags) = 0;
    for (int s = 0; s < 9; ++s) *qz_guest_ptr<uint8_t>(kFrSlotSize + s) = 32;
    // 'A' a solid block, 'B' its left half only, 'C' every texel ink of an index its neighbours
    // do not share (mixed_index).
    fontbuild::Spec spec = fontbuild::pattern_spec(40, false);
    spec.glyphs[33].fill(0x11);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 16; ++x) spec.glyphs[34][size_t(y * 16 + x)] = x < 8 ? 0x11 : 0x00;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; x += 2)
        spec.glyphs[35][size_t(y * 16 + x / 2)] = uint8_t(mixed_index(x, y) | mixed_index(x + 1, y) << 4);
    font_ = fontbuild::build(spec);
    const GuestAddress image = qz_h2g(sgtest::arena_alloc(uint32_t(font_.bytes.size()), 0));
    std::memcpy(qz_g2h(image), font_.bytes.data(), font_.bytes.size());
    ASSERT_NE(frFontSlotLoad(0, image, 0, uint32_t(font_.bytes.size())), 0u);
    ASSERT_EQ(fmGslContCacheInit(0, 16, 16, 32, 32, 16), 1);
    frFontRasterCreateCache(16);
    qz_guest_write32(kFrNodeRing, fmGslContAllocNodes(int32_t(sizeof(FrGlyphNode)), 64));
    qz_guest_write32(kFrListRing, fmGslContAllocNodes(int32_t(sizeof(FrTextList)), 16));
  }
  void TearDown() override {
    qzgl_im2d_flush();
    frFontRasterDestroyCache();
    fmGslContCacheDestroy();
    for (GuestAddress ring : {kFrNodeRing, kFrListRing}) fmGslContFreeNode(qz_guest_read32(ring));
    sgtest::close_object_modules(true, false);
    kept_.reset();
    RasterGl::TearDown();
  }
  // The text drawn into a 640 x 448 frame cleared to `ground` (transparent black by default); its
  // RGBA, top row first.
  std::vector<uint8_t> frame(const char* text, float x, float y, const float (&ground)[4] = {0, 0, 0, 0}) {
    EXPECT_EQ(qzgl_readback_configure(1, kW, kH), 0);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, kW, kH);
    qzgl_glClearColor(ground[0], ground[1], ground[2], ground[3]);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    frFontDrawText(x, y, 0.0f, 0xFFFFFFFFu, 0, 0, text, 0);
    qzgl_im2d_flush();
    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    EXPECT_EQ(qzgl_readback_rgba(kW, kH, px.data()), 0);
    return px;
  }
  static bool lit(const std::vector<uint8_t>& px, int x, int y) { return px[(size_t(y) * kW + x) * 4] > 128; }
  // Glyph 'C''s palette index at texel (x, y): 1 to 15 and back along its diagonals, so that
  // each texel's neighbours along its row and column are one index above or below it. (The first
  // pixel of a byte is in its low four bits.)
  static int mixed_index(int x, int y) { return 15 - std::abs((x + y) % 28 - 14); }
  std::unique_ptr<KeptEngineWords> kept_;
  fontbuild::Font font_;
};

TEST_F(FontTextGl, ABuilderFontDrawsInsideItsGlyphBoxes) {
  // "A" at (100, 60) and "B" right after it: fixed advance 32.
  const std::vector<uint8_t> px = frame("AB", 100.0f, 60.0f);
  EXPECT_TRUE(put_test_png("font-text-gl.png", px.data(), kW, kH));
  int inside = 0, outside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool in_a = x >= 100 && x < 132 && y >= 60 && y < 92;
      const bool in_b = x >= 132 && x < 148 && y >= 60 && y < 92;  // the left half of B's box
      if (lit(px, x, y)) (in_a || in_b ? inside : outside)++;
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, (32 * 32 + 16 * 32) * 9 / 10);
  // Well inside each box the glyphs are set; B's right half is not.
  EXPECT_TRUE(lit(px, 116, 76));
  EXPECT_TRUE(lit(px, 140, 76));
  EXPECT_FALSE(lit(px, 156, 76));
}

// A glyph whose ink fills its whole cell, drawn over a green ground at the style slot's size (its
// own, reduced and enlarged): every pixel of its box is ink up to its first and last rows and
// columns, and the ground around the box stays the ground. (Within a few steps inside: the
// renderer moves vertices 1/128 pixel for the console's edge rule.)
TEST_F(FontTextGl, AGlyphShowsItsInkToItsCellsEdgesAndNothingBeneathIt) {
  constexpr float kGround[4] = {0, 1, 0, 1};
  constexpr int kX = 100, kY = 60, kNudge = 6;
  struct SizeCase {
    const char* name;
    uint8_t size;
  };
  const SizeCase cases[] = {{"own_size", 32}, {"reduced", 24}, {"enlarged", 48}};
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    *qz_guest_ptr<uint8_t>(kFrSlotSize) = c.size;
    const std::vector<uint8_t> px = frame("A", float(kX), float(kY), kGround);
    EXPECT_TRUE(put_test_png(std::string("FontTextGl_glyph_edges_") + c.name + ".png", px.data(), kW, kH, true));
    static constexpr uint8_t kInk[3] = {255, 255, 255}, kGreen[3] = {0, 255, 0};
    const BoxFaults f = box_faults(
        px.data(), kW, 0, 0, kW, kH,
        [&](int x, int y) { return x >= kX && x < kX + c.size && y >= kY && y < kY + c.size; },
        [](const uint8_t* p, bool in_box) { return rgb_near(p, in_box ? kInk : kGreen, in_box ? kNudge : 0); });
    EXPECT_EQ(f.inside, 0) << "pixels of the glyph's box that are not its ink:" << f.where;
    EXPECT_EQ(f.around, 0) << "pixels around the glyph's box that are not the ground:" << f.where;
  }
}

// Glyph 'C', whose texels' palette colours step along its rows and columns, drawn over a green
// ground at the style slot's size (its own, reduced and enlarged): its cell's edges lie at texel
// positions 0 and 32, and each pixel of its box shows the texel its position falls on, blended
// by the linear filter between its neighbours (clamped at the cell's edges); the ground around
// the box stays the ground.
TEST_F(FontTextGl, AGlyphShowsEachTexelWhereItsPositionFalls) {
  constexpr float kGround[4] = {0, 1, 0, 1};
  constexpr uint8_t kGreen[3] = {0, 255, 0};
  constexpr int kX = 100, kY = 60, kRing = 4, kCell = 32;
  auto colour = [](int index) { return std::array<uint8_t, 3>{uint8_t(10 + 16 * index), 40, uint8_t(250 - 16 * index)}; };
  for (int i = 1; i < 16; ++i) {
    const auto c = colour(i);
    const uint8_t entry[4] = {c[0], c[1], c[2], 0x80};
    std::memcpy(qz_g2h(kFrPalettes + 4 * uint32_t(i)), entry, 4);
  }
  auto texel = [&](int x, int y) {
    const auto c = colour(mixed_index(x, y));
    return texel_ramp::Colour{double(c[0]), double(c[1]), double(c[2])};
  };
  for (uint8_t size : {uint8_t(32), uint8_t(24), uint8_t(48)}) {
    SCOPED_TRACE(int(size));
    *qz_guest_ptr<uint8_t>(kFrSlotSize) = size;
    const std::vector<uint8_t> px = frame("C", float(kX), float(kY), kGround);
    EXPECT_TRUE(put_test_png("FontTextGl_glyph_texels_" + std::to_string(size) + ".png", px.data(), kW, kH, true));
    const texel_ramp::Span side{0, double(kCell), size, kCell};
    const texel_ramp::Faults f = texel_ramp::image_faults(px.data(), kW, kX, kY, side, side, texel);
    EXPECT_EQ(f.count, 0) << "pixels of the glyph's box that do not show their texels:" << f.where;
    const BoxFaults g = box_faults(
        px.data(), kW, kX - kRing, kY - kRing, kX + size + kRing, kY + size + kRing,
        [&](int x, int y) { return x >= kX && x < kX + size && y >= kY && y < kY + size; },
        [&](const uint8_t* p, bool in_box) { return in_box || rgb_near(p, kGreen, 0); });
    EXPECT_EQ(g.around, 0) << "pixels around the glyph's box that are not the ground:" << g.where;
  }
}

}  // namespace
