// Recorded 2D quads painted into a small RGBA picture: for a person to look at (written as a PNG
// with put_test_png) and for pixel checks against what a test works out itself. A quad is four
// vertices in the engine's strip order (triangles 0-1-2 and 1-2-3); a pixel is painted when its
// centre lies inside either triangle, edges included.
#pragma once
#include <cstdint>
#include <vector>

#include "sg/sg.h"

namespace test_support {

class QuadPicture {
 public:
  QuadPicture(uint32_t width, uint32_t height, const uint8_t background[3]);
  // Paints the quad in the colour, `alpha` (0 to 255) of it over what the pixel held.
  void paint(const SgIm2DVertex* quad, const uint8_t colour[3], float alpha = 255.0f);
  const uint8_t* at(uint32_t x, uint32_t y) const { return &rgba_[4 * (y * width_ + x)]; }
  const uint8_t* data() const { return rgba_.data(); }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

 private:
  uint32_t width_, height_;
  std::vector<uint8_t> rgba_;
};

// The byte a pixel of `under` becomes with `over` blended at `alpha` (0 to 255), rounded.
uint8_t blend_byte(uint8_t under, uint8_t over, float alpha);

}  // namespace test_support
