/*
 * Rasterises quads in memory by testing pixel centres against two triangles and blending the
 * colour where either test passes. The picture starts opaque, and each paint blends over the
 * result of earlier ones, so call order matters where quads overlap. Alpha weighs only the three
 * colour bytes; the fourth stays 255.
 */
#include "quad_picture.h"

#include <algorithm>
#include <cmath>

namespace test_support {

namespace {

// Twice the signed area of (a, b, p): which side of the edge a-b the point p lies on.
double edge(const SgIm2DVertex& a, const SgIm2DVertex& b, double px, double py) {
  return (static_cast<double>(b.x) - a.x) * (py - a.y) - (static_cast<double>(b.y) - a.y) * (px - a.x);
}

bool in_triangle(const SgIm2DVertex& a, const SgIm2DVertex& b, const SgIm2DVertex& c, double px, double py) {
  const double e0 = edge(a, b, px, py), e1 = edge(b, c, px, py), e2 = edge(c, a, px, py);
  // Either sign passes because the two triangles of a strip wind in opposite directions.
  return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

}  // namespace

uint8_t blend_byte(uint8_t under, uint8_t over, float alpha) {
  const double a = std::clamp(static_cast<double>(alpha), 0.0, 255.0) / 255.0;
  return static_cast<uint8_t>(std::lround(under * (1.0 - a) + over * a));
}

QuadPicture::QuadPicture(uint32_t width, uint32_t height, const uint8_t background[3])
    : width_(width), height_(height), rgba_(4u * width * height) {
  for (uint32_t i = 0; i < width * height; ++i) {
    rgba_[4 * i] = background[0], rgba_[4 * i + 1] = background[1], rgba_[4 * i + 2] = background[2];
    rgba_[4 * i + 3] = 255;
  }
}

void QuadPicture::paint(const SgIm2DVertex* q, const uint8_t colour[3], float alpha) {
  for (uint32_t y = 0; y < height_; ++y)
    for (uint32_t x = 0; x < width_; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // One joint test per pixel means a centre on the shared edge 1-2 is blended once, not twice.
      if (!in_triangle(q[0], q[1], q[2], px, py) && !in_triangle(q[1], q[2], q[3], px, py)) continue;
      uint8_t* p = &rgba_[4 * (y * width_ + x)];
      for (int k = 0; k < 3; ++k) p[k] = blend_byte(p[k], colour[k], alpha);
    }
}

}  // namespace test_support
