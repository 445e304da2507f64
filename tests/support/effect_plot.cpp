/*
 * Rasterises coloured triangles into an RGBA byte picture in software. The constructor fixes the
 * scale from plot units to pixels and fills the ground; each triangle() call then blends over what
 * is already there, so the order of drawing shows in the result. plot_around() only chooses the
 * area and hands it to the constructor.
 */
#include "effect_plot.h"

#include <algorithm>
#include <cmath>

namespace effplot {

namespace {
constexpr uint8_t kGround[4] = {16, 16, 24, 255};
}

// The area needs a width and a height other than zero, since the scales divide by both.
Plot::Plot(uint32_t width, uint32_t height, float x0, float y0, float x1, float y1)
    : width_(width), height_(height), x0_(x0), y0_(y0), sx_(float(width) / (x1 - x0)), sy_(float(height) / (y1 - y0)),
      pixels_(size_t(width) * height * 4) {
  for (size_t i = 0; i < pixels_.size(); i += 4) std::copy(kGround, kGround + 4, pixels_.begin() + long(i));
}

void Plot::triangle(const Vertex& a, const Vertex& b, const Vertex& c) {
  // Picture coordinates, top row first.
  const float px[3] = {(a.x - x0_) * sx_, (b.x - x0_) * sx_, (c.x - x0_) * sx_};
  const float py[3] = {float(height_) - (a.y - y0_) * sy_, float(height_) - (b.y - y0_) * sy_,
                       float(height_) - (c.y - y0_) * sy_};
  const float area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
  // Written as a negated test so that a NaN area is dropped along with one too small to divide by.
  if (!(std::fabs(area) > 1e-6f)) return;
  const int xmin = std::max(0, int(std::floor(std::min({px[0], px[1], px[2]}))));
  const int xmax = std::min(int(width_) - 1, int(std::ceil(std::max({px[0], px[1], px[2]}))));
  const int ymin = std::max(0, int(std::floor(std::min({py[0], py[1], py[2]}))));
  const int ymax = std::min(int(height_) - 1, int(std::ceil(std::max({py[0], py[1], py[2]}))));
  const Vertex* v[3] = {&a, &b, &c};
  for (int y = ymin; y <= ymax; ++y)
    for (int x = xmin; x <= xmax; ++x) {
      const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
      // The weights are ratios to the signed area, so inside the triangle they are positive for
      // either winding.
      const float w0 = ((px[1] - cx) * (py[2] - cy) - (px[2] - cx) * (py[1] - cy)) / area;
      const float w1 = ((px[2] - cx) * (py[0] - cy) - (px[0] - cx) * (py[2] - cy)) / area;
      const float w2 = 1.0f - w0 - w1;
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      const float w[3] = {w0, w1, w2};
      float col[4] = {0, 0, 0, 0};
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) col[k] += w[i] * float(v[i]->rgba[k]);
      uint8_t* p = &pixels_[(size_t(y) * width_ + size_t(x)) * 4];
      const float alpha = col[3] / 255.0f;
      // Only the colour bytes change; the picture's own alpha stays 255. A colour of 255 at alpha
      // 128 over a ground byte of 16 gives 7.97 + 128 = 135.97, stored as 135.
      for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::min(255.0f, float(p[k]) * (1.0f - alpha) + col[k] * alpha));
    }
}

uint32_t Plot::lit() const {
  uint32_t n = 0;
  // A pixel painted in exactly the ground's colour is not counted.
  for (size_t i = 0; i < pixels_.size(); i += 4)
    if (!std::equal(kGround, kGround + 3, pixels_.begin() + long(i))) ++n;
  return n;
}

Plot plot_around(const std::vector<Vertex>& all, uint32_t width, uint32_t height) {
  float x0 = all[0].x, x1 = x0, y0 = all[0].y, y1 = y0;
  for (const auto& p : all) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  float half_w = (x1 - x0) / 2 * 1.1f + 1, half_h = (y1 - y0) / 2 * 1.1f + 1;
  // The direction that is too small for the aspect is widened, so no vertex is cut off. Vertices
  // spanning 20 x 0 in a 200 x 100 picture give halves of 12 and 1; 12 * 100 is not below 1 * 200,
  // so half_h becomes 6.
  if (half_w * float(height) < half_h * float(width)) half_w = half_h * float(width) / float(height);
  else half_h = half_w * float(height) / float(width);
  return Plot(width, height, cx - half_w, cy - half_h, cx + half_w, cy + half_h);
}

}  // namespace effplot
