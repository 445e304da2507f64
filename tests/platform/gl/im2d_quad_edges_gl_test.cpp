// The edges of the 2D drawers that put a whole image, or a texel rectangle of one, on a quad, as
// the player sees them over what lies beneath: on real GL through the immediate 2D renderer at
// 640 x 448, over a green ground, at the image's own size and enlarged. Every pixel of the quad's
// box is the image's colour up to its last row and column, and the ground around the box stays
// the ground. (The suite runs on desktop OpenGL, whose border is the hardware's, and on OpenGL ES
// 3.0, whose border is the shader's.)
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Camp/h_camp.h"
#include "Pennick/w_misc_disp.h"
#include "Presentation/presentation.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/im2d.h"
#include "sprite_gl_fixture.h"
#include "box_pixels.h"
#include "test_picture.h"
#include "texel_ramp.h"
#include "tmx_builder.h"

namespace {

constexpr int kW = 640, kH = 448;
constexpr uint8_t kGround[3] = {0, 255, 0};
// Four quarters of different colours: a texel rectangle of one quarter borders on the image's
// edge (whose border addressing is transparent) and on the other quarters.
constexpr uint8_t kQuarters[4][3] = {{200, 40, 40}, {40, 40, 200}, {220, 200, 60}, {120, 40, 160}};
constexpr uint8_t kWhole[3] = {60, 90, 220};

int widescreen_on() { return 1; }

class Im2dQuadEdges : public SpriteGl {
 protected:
  // An engine texture (its first word the raster) of a TMX image made into a GL raster.
  GuestAddress texture(int w, int h, bool quarters) {
    std::string px;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* c = quarters ? kQuarters[(y * 2 / h) * 2 + x * 2 / w] : kWhole;
        px += std::string{char(c[0]), char(c[1]), char(c[2]), char(0x80)};
      }
    return texture(w, h, px);
  }
  GuestAddress texture(int w, int h, const std::string& px) {
    const std::string tmx = TmxBuilder(0, uint16_t(w), uint16_t(h)).pixels(px).build();
    void* image = sgtest::arena_alloc(uint32_t(tmx.size()), 16);
    std::memcpy(image, tmx.data(), tmx.size());
    const GuestAddress raster = uttmxCreateRasterFromTmx(qz_h2g(image));
    EXPECT_NE(raster, 0u);
    if (raster) rasters_.push_back(raster);
    auto* t = static_cast<uint32_t*>(sgtest::arena_alloc(16, 16));
    t[0] = raster;
    return qz_h2g(t);
  }
  // What `draw` puts over the green ground, read back and written as the PNG `png`.
  std::vector<uint8_t> drawn(const std::function<void()>& draw, const std::string& png) {
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, kW, kH);
    qzgl_glClearColor(kGround[0] / 255.0f, kGround[1] / 255.0f, kGround[2] / 255.0f, 1);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw();
    qzgl_im2d_flush();
    std::vector<uint8_t> frame(size_t(kW) * kH * 4);
    EXPECT_EQ(qzgl_readback_rgba(kW, kH, frame.data()), 0);
    EXPECT_TRUE(put_test_png(png, frame.data(), kW, kH, true));
    return frame;
  }
  void TearDown() override {
    for (GuestAddress r : rasters_) qzsg_SgRasterDestroy(qz_g2h(r));
    h_campUseStatusServices(nullptr);
    SpriteGl::TearDown();
  }
  std::vector<GuestAddress> rasters_;
};

struct Box {
  int x, y, w, h;
  bool has(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

struct QuadCase {
  const char* name;
  int tw, th;               // the image's size
  bool quarters;            // four quarters (else one colour)
  int colour;               // the colour the boxes show: a quarter, or -1 for the one colour
  bool additive;            // added to the ground
  std::vector<Box> boxes;   // what the quads cover on the screen; the first is the drawn one's
  std::function<void(GuestAddress texture, const Box&)> draw;
  Box checked = {0, 0, kW, kH};  // the part of the screen checked
};

TEST_F(Im2dQuadEdges, AnImageOnAQuadShowsItsTexelsToItsEdgesAndNothingBeneathThem) {
  auto whole = [](GuestAddress t, const Box& b) { func_001140d0(0, 0xFFFFFFFF, b.x, b.y, b.w, b.h, t); };
  auto whole_additive = [](GuestAddress t, const Box& b) { func_00114af0(0, 0xFFFFFFFF, b.x, b.y, b.w, b.h, t); };
  auto one_shot = [](GuestAddress t, const Box& b) { FUN_00427e70(0, 0xFFFFFFFF, b.x, b.y, b.w, b.h, t); };
  auto quarter = [](int q, int flip) {
    return [q, flip](GuestAddress t, const Box& b) {
      func_00114e70(flip, 0, 0xFFFFFFFF, b.x, b.y, float((q % 2) * b.w), float((q / 2) * b.h), b.w, b.h, t);
    };
  };
  auto band = [](GuestAddress t, const Box& b) { func_00114450(0, 0xFFFFFFFF, 0xFF, b.x, b.y, 0, b.h, t); };
  // The status page's figure: 512 x 1024, two copies 1,104 pixels apart; the first one's bottom
  // is the first box's, the second one's top 80 pixels below it.
  auto figure = [](bool wide) {
    return [wide](GuestAddress t, const Box& b) {
      static const CampStatusServices kWide = [] {
        CampStatusServices s{};
        s.widescreen = widescreen_on;
        return s;
      }();
      if (wide) h_campUseStatusServices(&kWide);
      h_campStatusDrawViewport(t, b.x, b.y + b.h - 1024, 0, 255);
      h_campUseStatusServices(nullptr);
    };
  };
  const std::vector<Box> kFigure = {{64, 0, 512, 150}, {64, 230, 512, kH - 230}};
  const QuadCase cases[] = {
      {"whole_own_size", 32, 32, false, -1, false, {{100, 60, 32, 32}}, whole},
      {"whole_enlarged", 16, 16, false, -1, false, {{100, 60, 160, 112}}, whole},
      {"whole_additive_own_size", 32, 16, false, -1, true, {{100, 60, 32, 16}}, whole_additive},
      {"whole_additive_enlarged", 16, 16, false, -1, true, {{100, 60, 96, 200}}, whole_additive},
      {"one_shot_own_size", 64, 32, false, -1, true, {{100, 60, 64, 32}}, one_shot},
      {"one_shot_enlarged", 16, 32, false, -1, true, {{100, 60, 200, 80}}, one_shot},
      {"texel_rectangle_at_the_image_corner", 32, 32, true, 0, false, {{100, 60, 16, 16}}, quarter(0, 0)},
      {"texel_rectangle_at_the_far_corner", 32, 32, true, 3, false, {{100, 60, 16, 16}}, quarter(3, 0)},
      {"texel_rectangle_flipped", 32, 32, true, 1, false, {{100, 60, 16, 16}}, quarter(1, 1)},
      {"texel_rectangle_upside_down", 32, 32, true, 2, false, {{100, 60, 16, 16}}, quarter(2, 2)},
      {"band_nearly_its_own_size", 512, 8, false, -1, false, {{0, 60, 640, 8}}, band},
      {"band_enlarged", 32, 16, false, -1, false, {{0, 60, 640, 120}}, band},
      {"figure_enlarged", 16, 16, false, -1, false, kFigure, figure(false)},
      // In widescreen the top-right u reaches past the image (into its border): the left half.
      {"figure_widescreen_left_half", 16, 16, false, -1, false, kFigure, figure(true), {0, 0, 320, kH}},
  };
  ASSERT_EQ(qzgl_readback_configure(1, kW, kH), 0);
  for (const QuadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const GuestAddress t = texture(c.tw, c.th, c.quarters);
    const std::vector<uint8_t> frame = drawn([&] { c.draw(t, c.boxes[0]); }, std::string("Im2dQuadEdges_") + c.name + ".png");

    // The middle of the first box's checked part is the image's colour (added to the ground for
    // the additive ones).
    const Box& first = c.boxes[0];
    const int x0 = std::max(first.x, c.checked.x), x1 = std::min(first.x + first.w, c.checked.x + c.checked.w);
    const uint8_t* want = c.colour < 0 ? kWhole : kQuarters[c.colour];
    const uint8_t* middle = &frame[(size_t(first.y + first.h / 2) * kW + (x0 + x1) / 2) * 4];
    for (int k = 0; k < 3; ++k) {
      const int expected = c.additive ? std::min(255, want[k] + kGround[k]) : want[k];
      EXPECT_NEAR(int(middle[k]), expected, 3) << "the image's colour, channel " << k;
    }
    // Every pixel of the boxes is that colour to their edges, every other one the ground. (Within
    // a few steps: the renderer moves vertices 1/128 pixel for the console's edge rule, so a
    // rectangle at its own size samples 1/128 of a texel past its last texel centres, 1/64 in its
    // last corner.)
    constexpr int kNudge = 6;
    const BoxFaults f = box_faults(
        frame.data(), kW, c.checked.x, c.checked.y, c.checked.x + c.checked.w, c.checked.y + c.checked.h,
        [&](int x, int y) {
          for (const Box& b : c.boxes)
            if (b.has(x, y)) return true;
          return false;
        },
        [&](const uint8_t* p, bool in_box) { return rgb_near(p, in_box ? middle : kGround, in_box ? kNudge : 0); });
    EXPECT_EQ(f.inside, 0) << "pixels of the quads' boxes that are not the image's colour:" << f.where;
    EXPECT_EQ(f.around, 0) << "pixels around the boxes that are not the ground:" << f.where;
  }
}

// A ramp of distinct texel columns and rows on each drawer's quad, at its own size and enlarged:
// each pixel shows the texel column and row the drawer's texel positions give it (a whole image
// spans positions 0 to its width and height, a texel rectangle its own texels, a mirrored one from
// its last texel), blended by the linear filter between them, and the ground around the box stays
// the ground.
TEST_F(Im2dQuadEdges, ARampOnAQuadShowsEachTexelColumnAndRowWhereItsPositionFalls) {
  using texel_ramp::Span;
  constexpr int kX = 100, kY = 60, kRing = 4;
  struct RampCase {
    const char* name;
    int tw, th;
    int w, h;                // the box
    bool additive;
    double u0, u1, v0, v1;   // the texel positions at the box's left, right, top and bottom edges
    std::function<void(GuestAddress texture, int w, int h)> draw;
  };
  auto whole = [](GuestAddress t, int w, int h) { func_001140d0(0, 0xFFFFFFFF, kX, kY, w, h, t); };
  auto whole_additive = [](GuestAddress t, int w, int h) { func_00114af0(0, 0xFFFFFFFF, kX, kY, w, h, t); };
  auto one_shot = [](GuestAddress t, int w, int h) { FUN_00427e70(0, 0xFFFFFFFF, kX, kY, w, h, t); };
  // The texel rectangle from texel (3, 5).
  auto rectangle = [](int flip) {
    return [flip](GuestAddress t, int w, int h) { func_00114e70(flip, 0, 0xFFFFFFFF, kX, kY, 3.0f, 5.0f, w, h, t); };
  };
  // The 640-wide band: its two halves span the image's two halves.
  auto band = [](GuestAddress t, int, int h) { func_00114450(0, 0xFFFFFFFF, 0xFF, 0, kY, 0, h, t); };
  const RampCase cases[] = {
      {"whole_own_size", 16, 8, 16, 8, false, 0, 16, 0, 8, whole},
      {"whole_enlarged", 16, 8, 100, 60, false, 0, 16, 0, 8, whole},
      {"whole_additive_enlarged", 16, 16, 112, 72, true, 0, 16, 0, 16, whole_additive},
      {"one_shot_own_size", 16, 8, 16, 8, true, 0, 16, 0, 8, one_shot},
      {"one_shot_enlarged", 8, 16, 80, 88, true, 0, 8, 0, 16, one_shot},
      {"texel_rectangle", 16, 16, 8, 6, false, 3, 11, 5, 11, rectangle(0)},
      {"texel_rectangle_flipped", 16, 16, 8, 6, false, 10, 2, 5, 11, rectangle(1)},
      {"texel_rectangle_upside_down", 16, 16, 8, 6, false, 3, 11, 10, 4, rectangle(2)},
      {"band_enlarged", 16, 8, 640, 64, false, 0, 16, 0, 8, band},
  };
  ASSERT_EQ(qzgl_readback_configure(1, kW, kH), 0);
  for (const RampCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Span u{c.u0, c.u1, c.w, c.tw}, v{c.v0, c.v1, c.h, c.th};
    const GuestAddress t = texture(c.tw, c.th, texel_ramp::pixels(c.tw, c.th));
    const std::vector<uint8_t> frame = drawn([&] { c.draw(t, c.w, c.h); }, std::string("Im2dQuadEdges_ramp_") + c.name + ".png");

    const int x = c.w == kW ? 0 : kX;
    const texel_ramp::Faults f = texel_ramp::box_faults(frame.data(), kW, x, kY, u, v, 2, c.additive ? kGround : nullptr);
    EXPECT_EQ(f.count, 0) << "pixels of the box that do not show their texel column and row:" << f.where;
    const BoxFaults g = box_faults(
        frame.data(), kW, std::max(0, x - kRing), kY - kRing, std::min(kW, x + c.w + kRing), kY + c.h + kRing,
        [&](int px, int py) { return px >= x && px < x + c.w && py >= kY && py < kY + c.h; },
        [](const uint8_t* p, bool in_box) { return in_box || rgb_near(p, kGround, 0); });
    EXPECT_EQ(g.around, 0) << "pixels around the box that are not the ground:" << g.where;
  }
}

// A raster whose width (or height) is not a power of two fills only the corner of its GL texture;
// the drawers' coordinates span the raster's own size, and the whole image shows: every column and
// row of a ramp image (each texel its own colour) lands on its own pixel at the image's own size.
TEST_F(Im2dQuadEdges, ARasterThatIsNotAPowerOfTwoShowsItsWholeImage) {
  // Columns: red up and down the column's low byte, blue its 256s; rows: green up and down. Each
  // texel its own colour, neighbours never far apart (the renderer's 1/128-pixel nudge then moves
  // a pixel a step at most).
  auto ramp = [](int x, int y) {
    const int r = x % 512 < 256 ? x % 256 : 255 - x % 256, g = (y * 5) % 400 < 200 ? (y * 5) % 200 : 199 - (y * 5) % 200;
    return texel_ramp::Colour{double(r), double(40 + g), double(40 + 80 * (x >> 8))};
  };
  struct Case {
    const char* name;
    int tw, th;
    Box box;
    std::function<void(GuestAddress, const Box&)> draw;
  } cases[] = {
      {"band_640_wide", 640, 16, {0, 60, 640, 16},
       [](GuestAddress t, const Box& b) { func_00114450(0, 0xFFFFFFFF, 0xFF, b.x, b.y, 0, b.h, t); }},
      {"whole_640x448", 640, 448, {0, 0, 640, 448},
       [](GuestAddress t, const Box& b) { func_001140d0(0, 0xFFFFFFFF, b.x, b.y, b.w, b.h, t); }},
      {"whole_300x40", 300, 40, {170, 200, 300, 40},
       [](GuestAddress t, const Box& b) { func_001140d0(0, 0xFFFFFFFF, b.x, b.y, b.w, b.h, t); }},
  };
  ASSERT_EQ(qzgl_readback_configure(1, kW, kH), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string px;
    for (int y = 0; y < c.th; ++y)
      for (int x = 0; x < c.tw; ++x) {
        const texel_ramp::Colour k = ramp(x, y);
        px += std::string{char(uint8_t(k[0])), char(uint8_t(k[1])), char(uint8_t(k[2])), char(0x80)};
      }
    const GuestAddress t = texture(c.tw, c.th, px);
    const std::vector<uint8_t> frame =
        drawn([&] { c.draw(t, c.box); }, std::string("Im2dQuadEdges_not_a_power_of_two_") + c.name + ".png");
    const texel_ramp::Span u{0, double(c.tw), c.box.w, c.tw}, v{0, double(c.th), c.box.h, c.th};
    const texel_ramp::Faults f = texel_ramp::image_faults(frame.data(), kW, c.box.x, c.box.y, u, v, ramp);
    EXPECT_EQ(f.count, 0) << "pixels that are not their own texel:" << f.where;
  }
}

}  // namespace
