// A sprite-set frame drawn on real GL through the immediate 2D renderer at 640 x 448: the .spr
// image loaded by the set's step (its TMX image made into a GL raster by the engine), a queued
// sprite record drawn by the queue's pass, the frame read back and checked inside and outside
// the sprite's box (the frame is written as a PNG to look at).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "Presentation/spr_set.h"
#include "gl_raster_engine.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/im2d.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/bindings.h"
#include "raster_gl_fixture.h"
#include "sprite_gl_fixture.h"
#include "sg_object_modules.h"
#include "spr_builder.h"
#include "box_pixels.h"
#include "test_picture.h"
#include "texel_ramp.h"
#include "tmx_builder.h"

namespace {

constexpr int kW = 640, kH = 448;

std::string le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

class SprSetGl : public SpriteGl {};

TEST_F(SprSetGl, AQueuedFrameOfALoadedSetDrawsItsTexelsInItsBox) {
  // A 16 x 16 image: the left half red, the right half blue, opaque on the console's alpha scale.
  std::string px;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) px += x < 8 ? std::string("\xFF\x00\x00\x80", 4) : std::string("\x00\x00\xFF\x80", 4);
  const std::string tmx = TmxBuilder(0, 16, 16).pixels(px).build();
  SprFrame f{};
  f.right = f.bottom = 16;
  f.colourTopLeft = f.colourTopRight = f.colourBottomLeft = f.colourBottomRight = 0x80808080u;
  std::string file(32, '\0');
  file[20] = 1, file[22] = 1;
  const uint32_t tmx_at = 48, frame_at = uint32_t(tmx_at + tmx.size());
  file += le32(0) + le32(tmx_at) + le32(0) + le32(frame_at) + tmx;
  file.append(reinterpret_cast<const char*>(&f), sizeof f);
  void* image = sgtest::arena_alloc(uint32_t(file.size()), 0);
  std::memcpy(image, file.data(), file.size());

  const GuestAddress set = func_00112420(qz_h2g(image));
  func_001120c0();  // the 2D draw-begin phase services the set first
  ASSERT_EQ(H_Maestro_00111f30(set), 1);
  ASSERT_NE(qz_guest_ptr<SprSet>(set)->rasters[0], 0u);
  const GuestAddress sprite = campD8MakeSprite(0, set, 0);
  auto* sp = qz_guest_ptr<CampD8Sprite>(sprite);
  sp->x = 100, sp->y = 60, sp->scaleX = sp->scaleY = 8192;  // twice the size: 32 x 32

  ASSERT_EQ(qzgl_readback_configure(1, kW, kH), 0);
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_glViewport(0, 0, kW, kH);
  qzgl_glClearColor(0, 0, 0, 0);
  qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  func_001125d0();  // then draws the queued records
  qzgl_im2d_flush();
  std::vector<uint8_t> frame(size_t(kW) * kH * 4);
  ASSERT_EQ(qzgl_readback_rgba(kW, kH, frame.data()), 0);
  EXPECT_TRUE(put_test_png("spr-set-gl.png", frame.data(), kW, kH));
  campD8SubmitSprite(sprite);
  func_001124b0(set);

  auto at = [&](int x, int y) { return &frame[(size_t(y) * kW + x) * 4]; };
  int outside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool in_box = x >= 99 && x <= 132 && y >= 59 && y <= 92;
      const uint8_t* p = at(x, y);
      if (!in_box && (p[0] | p[1] | p[2])) ++outside;
    }
  EXPECT_EQ(outside, 0);
  // Well inside each half: its colour at full strength (128 is full on the console's scale).
  for (int y : {64, 76, 88}) {
    EXPECT_GT(at(106, y)[0], 230) << y;
    EXPECT_LT(at(106, y)[2], 25) << y;
    EXPECT_GT(at(126, y)[2], 230) << y;
    EXPECT_LT(at(126, y)[0], 25) << y;
  }
}

// A sprite's edges as the player sees them over what lies beneath: each frame a quarter of a 32 x
// 32 image of four colours (so it borders on the image's edge, whose border addressing is
// transparent, and on the other quarters), drawn at its own size, stretched, flipped and with an
// edge smeared, over a green ground. Every pixel of the sprite's box is the quarter's colour, up to
// its last row and column, and the ground around the box stays the ground. (The suite runs on
// desktop OpenGL, whose border is the hardware's, and on OpenGL ES 3.0, whose border is the
// shader's.)
class Im2dSpriteEdges : public SpriteGl {
 protected:
  static constexpr uint8_t kGround[3] = {0, 255, 0};
  // The sprite set of one image and `frames`, loaded by the set's step; 0 when it did not load.
  GuestAddress load_set(const std::string& tmx, const std::vector<SprFrame>& frames) {
    const std::string file = spr_file({tmx}, frames);
    void* image = sgtest::arena_alloc(uint32_t(file.size()), 0);
    std::memcpy(image, file.data(), file.size());
    const GuestAddress set = func_00112420(qz_h2g(image));
    func_001120c0();
    EXPECT_EQ(H_Maestro_00111f30(set), 1);
    EXPECT_EQ(qzgl_readback_configure(1, kW, kH), 0);
    return set;
  }
  // Frame `frame` of `set` drawn as a sprite at (x, y) over the green ground, the frame read back
  // and written as the PNG `png`.
  std::vector<uint8_t> draw(GuestAddress set, int frame, int x, int y, const std::string& png) {
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, kW, kH);
    qzgl_glClearColor(kGround[0] / 255.0f, kGround[1] / 255.0f, kGround[2] / 255.0f, 1);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const GuestAddress sprite = campD8MakeSprite(0, set, int32_t(frame));
    qz_guest_ptr<CampD8Sprite>(sprite)->x = float(x);
    qz_guest_ptr<CampD8Sprite>(sprite)->y = float(y);
    func_001125d0();
    qzgl_im2d_flush();
    campD8SubmitSprite(sprite);
    std::vector<uint8_t> rgba(size_t(kW) * kH * 4);
    EXPECT_EQ(qzgl_readback_rgba(kW, kH, rgba.data()), 0);
    EXPECT_TRUE(put_test_png(png, rgba.data(), kW, kH, true));
    return rgba;
  }
};

struct EdgeCase {
  const char* name;
  int quarter;  // 0 top left, 1 top right, 2 bottom left, 3 bottom right
  int16_t width, height;  // display size; 0: the frame's own
  uint8_t flags;
  int32_t extend_right, extend_bottom;
};

TEST_F(Im2dSpriteEdges, ASpriteShowsItsTexelsToItsEdgesAndNothingBeneathThem) {
  constexpr uint8_t kQuarters[4][3] = {{200, 40, 40}, {40, 40, 200}, {220, 200, 60}, {120, 40, 160}};
  std::string px;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint8_t* c = kQuarters[(y / 16) * 2 + x / 16];
      px += std::string{char(c[0]), char(c[1]), char(c[2]), char(0x80)};
    }
  const EdgeCase cases[] = {
      {"own_size", 0, 0, 0, 0, 0, 0},
      {"stretched", 0, 160, 112, 0, 0, 0},
      {"stretched_at_the_image_corner", 3, 160, 112, 0, 0, 0},
      {"flipped_both_ways", 1, 0, 0, kSprFlipHorizontal | kSprFlipVertical, 0, 0},
      {"flipped_and_stretched", 2, 96, 64, kSprFlipHorizontal, 0, 0},
      {"right_column_smeared", 2, 0, 0, 0, 24, 0},
      {"bottom_row_smeared", 3, 48, 32, 0, 0, 20},
  };
  std::vector<SprFrame> frames;
  for (const EdgeCase& c : cases) {
    const int x = (c.quarter % 2) * 16, y = (c.quarter / 2) * 16;
    SprFrame f = spr_frame(x, y, x + 16, y + 16);
    f.displayWidth = c.width, f.displayHeight = c.height;
    f.flags = c.flags;
    f.extendRight = c.extend_right, f.extendBottom = c.extend_bottom;
    frames.push_back(f);
  }
  const GuestAddress set = load_set(TmxBuilder(0, 32, 32).pixels(px).build(), frames);
  ASSERT_FALSE(HasFailure());

  constexpr int kX = 100, kY = 60, kRing = 4;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const EdgeCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> frame = draw(set, int(i), kX, kY, std::string("Im2dSpriteEdges_") + c.name + ".png");

    // The box the Part gives: the display size (the frame's own when 0) and the smeared strip.
    const int w = (c.width ? c.width : 16) + c.extend_right, h = (c.height ? c.height : 16) + c.extend_bottom;
    const uint8_t* want = kQuarters[c.quarter];
    const uint8_t* middle = &frame[(size_t(kY + h / 2) * kW + kX + w / 2) * 4];
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(int(middle[k]), int(want[k]), 3) << "the quarter's colour, channel " << k;
    const BoxFaults f = box_faults(
        frame.data(), kW, kX - kRing, kY - kRing, kX + w + kRing, kY + h + kRing,
        [&](int x, int y) { return x >= kX && x < kX + w && y >= kY && y < kY + h; },
        [&](const uint8_t* p, bool in_box) { return rgb_near(p, in_box ? middle : kGround, 0); });
    EXPECT_EQ(f.inside, 0) << "pixels of the sprite's box that are not its quarter's colour:" << f.where;
    EXPECT_EQ(f.around, 0) << "pixels around the box that are not the ground:" << f.where;
  }
  func_001124b0(set);
}

// A ramp of distinct texel columns and rows in a sprite's frame, at its own size, enlarged and
// flipped: the sprite's edges sit at its frame's first and last texel centres (its last column and
// row those of right - 1 and bottom - 1), each pixel between shows the texel column and row its
// position falls on, blended by the linear filter between them, and never a texel outside the
// frame; the ground around the box stays the ground.
struct RampCase {
  const char* name;
  int left, top, right, bottom;  // the frame's texels
  int16_t width, height;         // display size; 0: the frame's own
  uint8_t flags;
};

TEST_F(Im2dSpriteEdges, ARampInASpriteShowsEachTexelColumnAndRowWhereItsPositionFalls) {
  using texel_ramp::Span;
  constexpr int kT = 16, kX = 100, kY = 60, kRing = 4;
  const RampCase cases[] = {
      {"own_size", 2, 3, 14, 13, 0, 0, 0},
      {"enlarged", 2, 3, 14, 13, 84, 70, 0},
      {"enlarged_unevenly", 2, 3, 14, 13, 100, 33, 0},
      {"flipped_and_enlarged", 2, 3, 14, 13, 60, 50, kSprFlipHorizontal | kSprFlipVertical},
      {"whole_image_enlarged", 0, 0, kT, kT, 160, 112, 0},
  };
  std::vector<SprFrame> frames;
  for (const RampCase& c : cases) {
    SprFrame f = spr_frame(c.left, c.top, c.right, c.bottom);
    f.displayWidth = c.width, f.displayHeight = c.height;
    f.flags = c.flags;
    frames.push_back(f);
  }
  const GuestAddress set = load_set(TmxBuilder(0, kT, kT).pixels(texel_ramp::pixels(kT, kT)).build(), frames);
  ASSERT_FALSE(HasFailure());

  for (size_t i = 0; i < std::size(cases); ++i) {
    const RampCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> frame = draw(set, int(i), kX, kY, std::string("Im2dSpriteEdges_ramp_") + c.name + ".png");

    const int w = c.width ? c.width : c.right - c.left, h = c.height ? c.height : c.bottom - c.top;
    Span u{double(c.left), double(c.right - 1), w, kT}, v{double(c.top), double(c.bottom - 1), h, kT};
    if (c.flags & kSprFlipHorizontal) std::swap(u.first, u.last);
    if (c.flags & kSprFlipVertical) std::swap(v.first, v.last);
    const texel_ramp::Faults f = texel_ramp::box_faults(frame.data(), kW, kX, kY, u, v);
    EXPECT_EQ(f.count, 0) << "pixels of the sprite's box that do not show their texel column and row:" << f.where;
    const BoxFaults g = box_faults(
        frame.data(), kW, kX - kRing, kY - kRing, kX + w + kRing, kY + h + kRing,
        [&](int x, int y) { return x >= kX && x < kX + w && y >= kY && y < kY + h; },
        [&](const uint8_t* p, bool in_box) { return in_box || rgb_near(p, kGround, 0); });
    EXPECT_EQ(g.around, 0) << "pixels around the box that are not the ground:" << g.where;
  }
  func_001124b0(set);
}

}  // namespace
