// Sprite drawings on real GL from sprite sets the test makes: one 32 x 32 texture of sixteen
// coloured 8 x 8 cells, frames that show the middle of one cell at a chosen display size, the
// frame target cleared at 640 x 448, read back and written as a PNG, and pixels compared with a
// cell's colour.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl/frame_target.h"
#include "platform/gl/renderer_services.h"
#include "spr_builder.h"
#include "sprite_gl_fixture.h"
#include "test_picture.h"
#include "tmx_builder.h"

namespace sprite_cells {

constexpr int kW = 640, kH = 448;
// The cells' colours (console alpha 0x80: opaque).
constexpr uint8_t kCells[16][3] = {{200, 40, 40},  {40, 200, 40},  {40, 40, 200},  {200, 200, 40},
                                   {200, 40, 200}, {40, 200, 200}, {120, 60, 20},  {230, 220, 190},
                                   {220, 180, 40}, {120, 120, 120}, {250, 140, 20}, {240, 240, 240},
                                   {60, 60, 60},   {150, 20, 30},  {250, 250, 250}, {10, 10, 10}};
inline std::string texture() {
  std::string px;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint8_t* c = kCells[(y / 8) * 4 + x / 8];
      px += std::string{char(c[0]), char(c[1]), char(c[2]), char(0x80)};
    }
  return TmxBuilder(0, 32, 32).pixels(px).build();
}
// A frame showing the middle of one cell at the given display size.
inline SprFrame cell_frame(int cell, int w, int h) {
  const int cx = (cell % 4) * 8 + 2, cy = (cell / 4) * 8 + 2;
  SprFrame f = spr_frame(cx, cy, cx + 4, cy + 4);
  f.displayWidth = int16_t(w);
  f.displayHeight = int16_t(h);
  return f;
}

}  // namespace sprite_cells

class SpriteCellsGl : public SpriteGl {
 protected:
  void TearDown() override {
    for (GuestAddress s : sets_) func_001124b0(s);
    sets_.clear();
    SpriteGl::TearDown();
  }
  GuestAddress make_set(const std::vector<SprFrame>& frames) {
    const std::string file = spr_file({sprite_cells::texture()}, frames);
    void* image = sgtest::arena_alloc(uint32_t(file.size()), 0);
    std::memcpy(image, file.data(), file.size());
    const GuestAddress s = func_00112420(qz_h2g(image));
    sets_.push_back(s);
    return s;
  }
  // The sets loaded and the frame target cleared.
  void begin() {
    func_001120c0();
    for (GuestAddress s : sets_) ASSERT_EQ(H_Maestro_00111f30(s), 1);
    ASSERT_EQ(qzgl_readback_configure(1, sprite_cells::kW, sprite_cells::kH), 0);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, sprite_cells::kW, sprite_cells::kH);
    qzgl_glClearColor(0, 0, 0, 0);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // What was drawn, read back and written as the PNG.
  std::vector<uint8_t> finish(const char* png) {
    qzgl_im2d_flush();
    std::vector<uint8_t> frame(size_t(sprite_cells::kW) * sprite_cells::kH * 4);
    EXPECT_EQ(qzgl_readback_rgba(sprite_cells::kW, sprite_cells::kH, frame.data()), 0);
    EXPECT_TRUE(put_test_png(png, frame.data(), sprite_cells::kW, sprite_cells::kH, true));
    return frame;
  }
  static void expect_colour(const std::vector<uint8_t>& f, int x, int y, const uint8_t (&c)[3], const char* what) {
    const uint8_t* p = &f[(size_t(y) * sprite_cells::kW + x) * 4];
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(int(p[k]), int(c[k]), 8) << what << " at " << x << "," << y << " channel " << k;
  }
  std::vector<GuestAddress> sets_;
};
