// An image of distinct texel columns and rows, and what a 2D draw of it must show. Its red steps up
// column by column and its blue row by row, so each pixel's red and blue say which texel column and
// row it shows. A drawer puts the two edges of a box's side at texel positions (texel i's centre at
// position i, as the console's sampler has it); the pixel i of n pixels between them shows the
// position i / n of the way (pixel centres on whole screen positions, as the console's are), which
// the linear filter takes from the two texels around it, clamped at the image's edges.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace texel_ramp {

constexpr uint8_t kGreen = 40;
inline uint8_t red(int column) { return uint8_t(20 + 14 * column); }
inline uint8_t blue(int row) { return uint8_t(20 + 14 * row); }

// The RGBA texels of a w x h ramp (at most 16 each way), top row first, opaque on the console's
// alpha scale, as TmxBuilder takes them.
inline std::string pixels(int w, int h) {
  std::string px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px += std::string{char(red(x)), char(kGreen), char(blue(y)), char(0x80)};
  return px;
}

// One side of a drawn box: its first `pixels` pixels from the box's edge, the texel positions the
// drawer puts at that edge and at the far one, and the image's texels along the side.
struct Span {
  double first, last;
  int pixels, texels;
  double at(int i) const { return first + (last - first) * i / pixels; }
};

using Colour = std::array<double, 3>;
inline Colour ramp(int x, int y) { return {double(red(x)), double(kGreen), double(blue(y))}; }

// The colour the linear filter gives at texel position (pu, pv) of an image of w x h texels whose
// texel (x, y) is `texel(x, y)`, clamped at the image's edges.
template <class TexelAt>
Colour filtered(TexelAt texel, double pu, double pv, int w, int h) {
  const double x0 = std::floor(pu), y0 = std::floor(pv), su = pu - x0, sv = pv - y0;
  auto at = [&](double x, double y) { return texel(std::clamp(int(x), 0, w - 1), std::clamp(int(y), 0, h - 1)); };
  const Colour a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
  Colour out;
  for (int k = 0; k < 3; ++k)
    out[k] = (a[k] * (1 - su) + b[k] * su) * (1 - sv) + (c[k] * (1 - su) + d[k] * su) * sv;
  return out;
}

// Whether a position shows one texel unblended: a texel's centre within the renderer's nudge (its
// vertices move 1/128 pixel for the console's edge rule).
inline bool on_centre(double position) {
  const double off = position - std::round(position);
  return std::abs(off) < 1.0 / 32;
}

struct Faults {
  int count = 0;
  std::string where;  // "(x,y) got r,g,b want r,g,b" of the first few
};

// The pixels of the box at (x, y) of an RGBA frame `width` pixels wide (top row first) that are
// not the image `texel(x, y)` of u.texels x v.texels as the spans place it: within one step where
// a pixel shows one texel, within `blend` steps where the filter blends (the weights' rounding).
// With `added`, the image is added to that ground (a channel saturating at 255).
template <class TexelAt>
Faults image_faults(const uint8_t* rgba, int width, int x, int y, const Span& u, const Span& v, TexelAt texel,
                    int blend = 2, const uint8_t* added = nullptr) {
  Faults f;
  for (int j = 0; j < v.pixels; ++j)
    for (int i = 0; i < u.pixels; ++i) {
      const double pu = u.at(i), pv = v.at(j);
      const double by = on_centre(pu) && on_centre(pv) ? 1.0 : double(blend);
      Colour want = filtered(texel, pu, pv, u.texels, v.texels);
      if (added)
        for (int k = 0; k < 3; ++k) want[k] = std::min(255.0, want[k] + added[k]);
      const uint8_t* p = &rgba[(size_t(y + j) * size_t(width) + size_t(x + i)) * 4];
      bool ok = true;
      for (int k = 0; k < 3; ++k) ok = ok && std::abs(p[k] - want[k]) <= by;
      if (ok) continue;
      ++f.count;
      if (f.where.size() < 400)
        f.where += " (" + std::to_string(x + i) + "," + std::to_string(y + j) + ") got " + std::to_string(p[0]) + "," +
                   std::to_string(p[1]) + "," + std::to_string(p[2]) + " want " + std::to_string(std::lround(want[0])) +
                   "," + std::to_string(std::lround(want[1])) + "," + std::to_string(std::lround(want[2]));
    }
  return f;
}

// The same for the ramp.
inline Faults box_faults(const uint8_t* rgba, int width, int x, int y, const Span& u, const Span& v, int blend = 2,
                         const uint8_t* added = nullptr) {
  return image_faults(rgba, width, x, y, u, v, ramp, blend, added);
}

}  // namespace texel_ramp
