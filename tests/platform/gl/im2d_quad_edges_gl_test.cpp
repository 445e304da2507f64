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
  // The same of an image whose texel (x, y) is colour(x, y).
  GuestAddress ramp_texture(int w, int h, const std::function<std::array<uint8_t, 3>(int, int)>& colour) {
    std::string px;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::array<uint8_t, 3> c = colour(x, y);
        px += std::string{char(c[0]), char(c[1]), char(c[2]), char(0x80)};
      }
    return texture_of(TmxBuilder(0, uint16_t(w), uint16_t(h)).pixels(px).build());
  }
  GuestAddress texture_of(const std::string& tmx) {
    void* image = sgtest::arena_alloc(uint32_t(tmx.size()), 16);
    std::memcpy(image, tmx.data(), tmx.size());
    const GuestAddress raster = uttmxCreateRasterFromTmx(qz_h2g(image));
    EXPECT_NE(raster, 0u);
    if (raster) rasters_.push_back(raster);
    auto* t = static_cast<uint32_t*>(sgtest::arena_alloc(16, 16));
    t[0] = raster;
    return qz_h2g(t);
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
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, kW, kH);
    qzgl_glClearColor(kGround[0] / 255.0f, kGround[1] / 255.0f, kGround[2] / 255.0f, 1);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    c.draw(t, c.boxes[0]);
    qzgl_im2d_flush();
    std::vector<uint8_t> frame(size_t(kW) * kH * 4);
    ASSERT_EQ(qzgl_readback_rgba(kW, kH, frame.data()), 0);
    EXPECT_TRUE(put_test_png(std::string("Im2dQuadEdges_") + c.name + ".png", frame.data(), kW, kH, true));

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

// A raster whose width (or height) is not a power of two fills only the corner of its GL texture;
// the drawers' coordinates span the raster's own size, and the whole image shows: every column and
// row of a ramp image (each texel its own colour) lands on its own pixel at the image's own size.
TEST_F(Im2dQuadEdges, ARasterThatIsNotAPowerOfTwoShowsItsWholeImage) {
  // Columns: red the column's low byte, blue its 256s; rows: green.
  auto ramp = [](int x, int y) {
    return std::array<uint8_t, 3>{uint8_t(x & 255), uint8_t(40 + (y * 5) % 200), uint8_t(40 + 80 * (x >> 8))};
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
    const GuestAddress t = ramp_texture(c.tw, c.th, ramp);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, kW, kH);
    qzgl_glClearColor(kGround[0] / 255.0f, kGround[1] / 255.0f, kGround[2] / 255.0f, 1);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    c.draw(t, c.box);
    qzgl_im2d_flush();
    std::vector<uint8_t> frame(size_t(kW) * kH * 4);
    ASSERT_EQ(qzgl_readback_rgba(kW, kH, frame.data()), 0);
    EXPECT_TRUE(put_test_png(std::string("Im2dQuadEdges_not_a_power_of_two_") + c.name + ".png", frame.data(), kW, kH,
                             true));
    // Within a step or two: the renderer moves vertices 1/128 pixel for the console's edge rule.
    int wrong = 0;
    std::string where;
    for (int y = c.box.y; y < c.box.y + c.box.h; ++y)
      for (int x = c.box.x; x < c.box.x + c.box.w; ++x) {
        const std::array<uint8_t, 3> want = ramp(x - c.box.x, y - c.box.y);
        const uint8_t* p = &frame[(size_t(y) * kW + x) * 4];
        bool near = true;
        for (int k = 0; k < 3; ++k) near = near && std::abs(int(p[k]) - int(want[k])) <= 3;
        if (!near && ++wrong <= 4)
          where += " (" + std::to_string(x) + "," + std::to_string(y) + ") is " + std::to_string(p[0]) + "," +
                   std::to_string(p[1]) + "," + std::to_string(p[2]) + " for texel " + std::to_string(x - c.box.x) +
                   "," + std::to_string(y - c.box.y);
      }
    EXPECT_EQ(wrong, 0) << "pixels that are not their own texel:" << where;
  }
}

}  // namespace
