// Movie rasters on real GL: YUV 4:2:0 frames built here, converted by the exact path (bit for bit
// against the fixed-point formula) and the scaling path (within one step of a double-precision
// tent filter), odd sizes, refusals, plane definitions only on size changes (spy table), the
// same picture after a lost context, and a colour-bar frame for a person to look at.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gl_spy.h"
#include "platform/gl/context.h"
#include "platform/gl/movie_raster.h"
#include "platform/settings/qzpng.h"
#include "png_read.h"
#include "raster_gl_fixture.h"
#include "test_picture.h"


namespace {

using Bytes = std::vector<uint8_t>;

// A frame's three planes, each with rows `pad` bytes longer than the plane.
struct Yuv {
  // Chroma sizes round up, so an odd width or height still has a chroma sample for its last column
  // or row: w 37 gives cw 19.
  int w, h, cw, ch, pad;
  Bytes y, u, v;
  int32_t rows[3];
  Yuv(int w_, int h_, int pad_ = 0) : w(w_), h(h_), cw((w_ + 1) / 2), ch((h_ + 1) / 2), pad(pad_) {
    // Row lengths are in bytes and include the padding; for w 37 and pad 5 they are 42 for Y and
    // 24 for U and V. Indexing must go through them, never through w or cw.
    rows[0] = w + pad, rows[1] = rows[2] = cw + pad;
    y.assign(size_t(rows[0]) * h, 0);
    u.assign(size_t(rows[1]) * ch, 0);
    v.assign(size_t(rows[2]) * ch, 0);
  }
  uint8_t& Y(int x, int yy) { return y[size_t(yy) * rows[0] + x]; }
  uint8_t& U(int x, int yy) { return u[size_t(yy) * rows[1] + x]; }
  uint8_t& V(int x, int yy) { return v[size_t(yy) * rows[2] + x]; }
  void fill(uint8_t yv, uint8_t uv, uint8_t vv) {
    std::fill(y.begin(), y.end(), yv);
    std::fill(u.begin(), u.end(), uv);
    std::fill(v.begin(), v.end(), vv);
  }
  // The padding bytes are randomised too, so a conversion that steps by the plane width instead of
  // the row length gives a different picture. The seed runs on from plane to plane, and the high
  // byte is taken because the low bits of such a generator repeat quickly.
  void random(uint32_t seed) {
    for (auto* p : {&y, &u, &v})
      for (auto& b : *p) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
      }
  }
};

int clamp255(int c) { return c < 0 ? 0 : c > 255 ? 255 : c; }

// The fixed-point conversion of one pixel.
void exact_rgb(int yb, int ub, int vb, uint8_t out[3]) {
  // Samples are scaled by 8 and the products shifted down by 16. Y 16 gives 0; Y 235 gives 1752 *
  // 9539 >> 16 = 255.
  const int u = (ub - 128) * 8, v = (vb - 128) * 8;
  const int yy = ((8 * yb - 128) * 9539) >> 16;
  out[0] = uint8_t(clamp255(yy + ((v * 13075) >> 16)));
  // The two chroma terms are shifted separately, each rounding down, and merging them would break
  // bit equality: U 129 with V 127 gives -1 + 0 = -1 here, but 0 from one shift of the sum.
  out[1] = uint8_t(clamp255(yy + ((u * -3209) >> 16) + ((v * -6660) >> 16)));
  out[2] = uint8_t(clamp255(yy + ((u * 16525) >> 16)));
}

// Chroma is repeated over 2 x 2 pixels without interpolation, and the output rows are packed with
// no padding.
Bytes exact_reference(Yuv& f) {
  Bytes out(size_t(f.w) * f.h * 4);
  for (int y = 0; y < f.h; ++y)
    for (int x = 0; x < f.w; ++x) {
      uint8_t* p = &out[(size_t(y) * f.w + x) * 4];
      exact_rgb(f.Y(x, y), f.U(x / 2, y / 2), f.V(x / 2, y / 2), p);
      p[3] = 255;
    }
  return out;
}

// The tent-filtered sample of a plane (double precision).
double tent(const uint8_t* plane, int row, int pw, int ph, double cx, double cy, double rx, double ry) {
  // The bounds keep only samples strictly inside the radius, then clip to the plane. With cx
  // 0.0625 and rx 1.125 the columns would be -1 to 1, and clipping leaves 0 and 1.
  const int x0 = std::max(int(std::floor(cx - rx)) + 1, 0), x1 = std::min(int(std::ceil(cx + rx)) - 1, pw - 1);
  const int y0 = std::max(int(std::floor(cy - ry)) + 1, 0), y1 = std::min(int(std::ceil(cy + ry)) - 1, ph - 1);
  double sum = 0, weights = 0;
  for (int j = y0; j <= y1; ++j)
    for (int i = x0; i <= x1; ++i) {
      const double w = std::max(0.0, 1 - std::fabs(i - cx) / rx) * std::max(0.0, 1 - std::fabs(j - cy) / ry);
      sum += w * plane[size_t(j) * row + i];
      weights += w;
    }
  // Dividing by the weights actually used keeps the brightness right at the borders, where
  // clipping drops part of the tent. Callers pass radii of at least 1, so some sample near the
  // centre has a weight above zero.
  return sum / weights;
}

Bytes scaled_reference(const Yuv& f, int rw, int rh, const double coef[4], const double range[3]) {
  Bytes out(size_t(rw) * rh * 4);
  const double rx = double(f.w) / rw, ry = double(f.h) / rh;
  // Horizontally one chroma sample serves a pair of output pixels, while vertically there is one
  // for each output row. For 720 x 480 to 640 x 448 the steps are 360 / 320 = 1.125 and 240 / 448,
  // about 0.54.
  const double crx = double(f.cw) / ((rw + 1) / 2), cry = double(f.ch) / rh;
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < rw; ++x) {
      // The half-pixel terms line up pixel centres. A radius held at 1 or more means plain linear
      // interpolation when enlarging and a wider average when shrinking.
      const double Ys = tent(f.y.data(), f.rows[0], f.w, f.h, (x + 0.5) * rx - 0.5, (y + 0.5) * ry - 0.5,
                             std::max(rx, 1.0), std::max(ry, 1.0));
      const double ccx = ((x >> 1) + 0.5) * crx - 0.5, ccy = (y + 0.5) * cry - 0.5;
      const double Us = tent(f.u.data(), f.rows[1], f.cw, f.ch, ccx, ccy, std::max(crx, 1.0), std::max(cry, 1.0));
      const double Vs = tent(f.v.data(), f.rows[2], f.cw, f.ch, ccx, ccy, std::max(crx, 1.0), std::max(cry, 1.0));
      // range holds the black level, the luma gain and the chroma gain; coef holds Cr to red, Cb
      // to green, Cr to green and Cb to blue.
      const double yy = (Ys - range[0]) * range[1], cb = (Us - 128) * range[2], cr = (Vs - 128) * range[2];
      const double rgb[3] = {yy + coef[0] * cr, yy - coef[1] * cb - coef[2] * cr, yy + coef[3] * cb};
      uint8_t* p = &out[(size_t(y) * rw + x) * 4];
      // Clamping comes before the cast, which would otherwise wrap values outside 0 to 255.
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::lround(std::min(255.0, std::max(0.0, rgb[c]))));
      p[3] = 255;
    }
  return out;
}

int max_difference(const Bytes& a, const Bytes& b) {
  // 999 is beyond any byte difference, so pictures of unequal size cannot pass a tolerance check
  // on their common part.
  int m = a.size() == b.size() ? 0 : 999;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) m = std::max(m, std::abs(int(a[i]) - int(b[i])));
  return m;
}

class MovieRaster : public RasterGl {
 protected:
  int exact(SgRaster* r, Yuv& f) {
    return qzgl_raster_set_yuv420(r, f.y.data(), f.u.data(), f.v.data(), f.rows, f.w, f.h);
  }
  int scaled(SgRaster* r, Yuv& f, int matrix, int full) {
    return qzgl_raster_set_yuv420_scaled(r, f.y.data(), f.u.data(), f.v.data(), f.rows, f.w, f.h, matrix, full);
  }
  static Bytes shown(SgRaster* r) { return read_texture(qzgl_raster_texture(r), r->width, r->height); }
};

TEST_F(MovieRaster, BlackAndWhiteFromTheExactPath) {
  SgRaster* r = make(640, 448, 0x0504);
  ASSERT_NE(r, nullptr);
  Yuv f(640, 448);
  struct Case {
    uint8_t y;
    uint8_t rgb;
  } cases[] = {{16, 0}, {235, 255}, {255, 255}, {0, 0}};
  // Neutral chroma leaves only the luma term: Y 255 reaches 278 and Y 0 reaches -19, so these two
  // cases test the clamps.
  for (const Case& c : cases) {
    f.fill(c.y, 128, 128);
    ASSERT_EQ(exact(r, f), 0);
    const Bytes s = shown(r);
    Bytes want(s.size(), c.rgb);
    for (size_t i = 3; i < want.size(); i += 4) want[i] = 255;
    EXPECT_EQ(s, want) << int(c.y);
  }
}

TEST_F(MovieRaster, TheExactPathIsBitExactWithPaddedRowsAndOddSizes) {
  // 641 x 449 has 321 x 225 chroma planes: the last column and row read chroma 320 and 224.
  for (auto [w, h, pad] : {std::tuple{64, 48, 0}, std::tuple{37, 21, 5}, std::tuple{641, 449, 3}}) {
    SgRaster* r = make(w, h, 0x0504);
    ASSERT_NE(r, nullptr);
    Yuv f(w, h, pad);
    EXPECT_EQ(f.cw, (w + 1) / 2);
    f.random(uint32_t(w * 131 + h));
    ASSERT_EQ(exact(r, f), 0) << w;
    EXPECT_EQ(shown(r), exact_reference(f)) << w << "x" << h;
  }
}

TEST_F(MovieRaster, ScalingUsesTheChosenMatrixAndRange) {
  SgRaster* r = make(640, 448, 0x0504);
  ASSERT_NE(r, nullptr);
  Yuv f(720, 480, 2);
  // Smooth colour ramps (a scaler's differences show on edges, not here) with some noise.
  for (int y = 0; y < f.h; ++y)
    for (int x = 0; x < f.w; ++x) f.Y(x, y) = uint8_t(16 + (x * 219) / f.w + ((x * 7 + y * 3) % 5));
  // The ramps stay within a byte: Y peaks at 16 + 218 + 4 = 238, U runs from 40 to 209 and V from
  // 220 down to 41.
  for (int y = 0; y < f.ch; ++y)
    for (int x = 0; x < f.cw; ++x) {
      f.U(x, y) = uint8_t(40 + (y * 170) / f.ch);
      f.V(x, y) = uint8_t(220 - (x * 180) / f.cw);
    }
  const double bt709[4] = {1.5748, 0.187324, 0.468124, 1.8556}, bt601[4] = {1.402, 0.344136, 0.714136, 1.772};
  // The limited gains are 255 / 219 for luma and 255 / 224 for chroma.
  const double limited[3] = {16.0, 1.1643835, 1.1383928}, full[3] = {0, 1, 1};
  ASSERT_EQ(scaled(r, f, 1, 0), 0);
  const Bytes s = shown(r);
  EXPECT_LE(max_difference(s, scaled_reference(f, 640, 448, bt709, limited)), 1);
  // Another matrix or range would show: the rows of the table differ by far more than a step.
  EXPECT_GT(max_difference(s, scaled_reference(f, 640, 448, bt601, limited)), 8);
  ASSERT_EQ(scaled(r, f, 0, 1), 0);
  EXPECT_LE(max_difference(shown(r), scaled_reference(f, 640, 448, bt601, full)), 1);
}

TEST_F(MovieRaster, BadArgumentsAreRefusedWithoutGlWork) {
  SgRaster* r = make(64, 64, 0x0504);
  ASSERT_NE(r, nullptr);
  Yuv f(64, 64), big(576, 64), tall(64, 576), wide(4097, 2), other(32, 64);
  EXPECT_EQ(scaled(r, f, 3, 0), -1);
  EXPECT_EQ(scaled(r, f, -1, 0), -1);
  EXPECT_EQ(scaled(r, big, 0, 0), -1);  // 9 times the raster's width
  EXPECT_EQ(scaled(r, tall, 0, 0), -1);
  // Exactly 8 times the raster's width is still accepted, which pins the limit from both sides.
  Yuv eight(512, 64);
  EXPECT_EQ(scaled(r, eight, 0, 0), 0);
  EXPECT_EQ(exact(r, other), -1);  // not the raster's size
  EXPECT_EQ(exact(nullptr, f), -1);
  EXPECT_EQ(qzgl_raster_set_yuv420(r, f.y.data(), nullptr, f.v.data(), f.rows, 64, 64), -1);
  // The raster matches the frame's size here, so the refusal comes from the width and not from a
  // mismatch.
  SgRaster* huge = make(4097, 2, 0x0404);
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(exact(huge, wide), -1);
}

TEST_F(MovieRaster, PlanesAreDefinedOnlyWhenTheSizeChanges) {
  SgRaster* a = make(32, 16, 0x0504);
  SgRaster* b = make(48, 16, 0x0504);
  Yuv fa(32, 16), fb(48, 16);
  fa.fill(100, 90, 80);
  fb.fill(100, 90, 80);
  // Programs, framebuffer with its check and both rasters' textures on real GL first.
  ASSERT_EQ(exact(b, fb), 0);
  // Converting a last leaves the planes at its size, which the first count below relies on.
  ASSERT_EQ(exact(a, fa), 0);
  gl_spy::install();
  auto defines = [](const std::vector<gl_spy::Call>& calls) {
    int n = 0, rows = 0;
    for (const auto& c : calls) {
      n += c.name == "TexImage2D";
      rows += c.name == "PixelStorei" && c.a[0] == GL_UNPACK_ROW_LENGTH;
    }
    return std::pair{n, rows};
  };
  // Discards what was recorded so far, so each later count covers one conversion.
  gl_spy::take();
  ASSERT_EQ(exact(a, fa), 0);
  EXPECT_EQ(defines(gl_spy::take()), (std::pair{0, 6}));
  // Going from 32 to 48 wide changes the luma and both chroma widths, hence three definitions;
  // repeating b then needs none.
  ASSERT_EQ(exact(b, fb), 0);
  EXPECT_EQ(defines(gl_spy::take()), (std::pair{3, 6}));
  ASSERT_EQ(exact(b, fb), 0);
  EXPECT_EQ(defines(gl_spy::take()), (std::pair{0, 6}));
  restore_gl();
}

TEST_F(MovieRaster, TheSamePictureAfterAContextLoss) {
  if (!gl_test_context_loss_runs_here()) return;
  SgRaster* r = make(40, 24, 0x0504);
  Yuv f(40, 24);
  f.random(7);
  ASSERT_EQ(exact(r, f), 0);
  const Bytes before = shown(r);
  // Tying the first picture to the reference keeps the later comparison from passing on two
  // equally wrong pictures.
  EXPECT_EQ(before, exact_reference(f));
  const uint32_t recoveries = qzgl_context_recoveries();
  gl_test_lose_context();
  ASSERT_EQ(qzgl_context_recoveries(), recoveries + 1);
  ASSERT_EQ(exact(r, f), 0);
  EXPECT_EQ(shown(r), before);
}

TEST_F(MovieRaster, AColourBarFrameForAPersonToLookAt) {
  constexpr int W = 640, H = 448;
  SgRaster* r = make(W, H, 0x0504);
  Yuv f(W, H);
  // 75% bars (white, yellow, cyan, green, magenta, red, blue, black) in limited-range BT.601.
  const uint8_t bars[8][3] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                              {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) f.Y(x, y) = bars[x * 8 / W][0];
  // A chroma column spans two pixels, hence 16 in place of 8: column 60 and pixel 120 both fall in
  // bar 1. Bars are 80 pixels wide, an even number, so no chroma sample straddles an edge.
  for (int y = 0; y < f.ch; ++y)
    for (int x = 0; x < f.cw; ++x) f.U(x, y) = bars[x * 16 / W][1], f.V(x, y) = bars[x * 16 / W][2];
  ASSERT_EQ(exact(r, f), 0);
  const Bytes s = shown(r);
  EXPECT_EQ(s, exact_reference(f));
  // The yellow bar is yellow and the blue bar blue.
  EXPECT_GT(s[(100 * W + 120) * 4], 150);
  // Yellow converts to red 192 and blue 0, well clear of both thresholds.
  EXPECT_LT(s[(100 * W + 120) * 4 + 2], 40);
  // Pixel 520 lies in bar 6, where blue comes out at 22 + 169 = 191.
  EXPECT_GT(s[(100 * W + 520) * 4 + 2], 150);
  EXPECT_TRUE(put_test_png("movie-colour-bars.png", s.data(), W, H));
}

}  // namespace
