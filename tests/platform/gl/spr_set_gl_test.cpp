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
#include "test_picture.h"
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

}  // namespace
