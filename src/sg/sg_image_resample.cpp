// Image resampling: an area-weighted box filter over 32-bit images in 16.16 fixed-point source
// positions, the colour sums in single precision under the console float rules.
#include "sg/sg_float.h"
#include "sg/sg_image.h"

namespace {

// The stride counts bytes and each pixel takes four, so the image must be 32 bits deep.
// Coordinates are not clipped.
const uint8_t* pixel(const SgImage* s, int32_t column, int32_t row) {
  return static_cast<const uint8_t*>(qz_g2h(s->pixels)) + row * s->stride + 4 * column;
}
const float kByteScale = sgf::pattern(0x3B808081u);  // 1/255
const float kFixed = 1.0f / 65536.0f;

}  // namespace

// Averages one source row between two 16.16 positions and writes four channels scaled to 0..1.
// Only the whole part of y is used; weighting between rows is left to the caller. x1 must lie
// above x0, since the sum is divided by their distance.
void ImageResampleGetSpan(const SgImage* s, int32_t x0, int32_t x1, int32_t y, float* out) {
  const int32_t row = y >> 16;
  const uint8_t* p = pixel(s, x0 >> 16, row);
  const float m = static_cast<float>(x1 - x0) * kFixed;
  float v[4];
  // Inside one pixel the weight m cancels against the final division, so the result is that
  // pixel's own colour.
  if ((x0 >> 16) == (x1 >> 16)) {
    for (int c = 0; c < 4; ++c) v[c] = (p[c] * kByteScale) * m;
  } else {
    // b is the next pixel boundary and a the share of the first pixel. For x0 = 0x8000 and x1 =
    // 0x27FFF, the first pixel weighs 0.5, the second 1 and the last 0x7FFF/65536, which together
    // make m, about 1.99998.
    int32_t b = static_cast<int32_t>((static_cast<uint32_t>(x0) & 0xFFFF0000u) + 0x10000u);
    const float a = static_cast<float>(b - x0) * kFixed;
    for (int c = 0; c < 4; ++c) v[c] = (p[c] * kByteScale) * a;
    while ((b >> 16) != (x1 >> 16)) {
      p += 4;
      for (int c = 0; c < 4; ++c) v[c] = sgf::add(v[c], p[c] * kByteScale);
      b += 0x10000;
    }
    const float e = static_cast<float>(x1 - b) * kFixed;
    const uint8_t* last = pixel(s, x1 >> 16, row);
    for (int c = 0; c < 4; ++c) v[c] = sgf::add(v[c], (last[c] * kByteScale) * e);
  }
  // Dividing by the total weight turns the sum into an average.
  const float r = sgf::div(1.0f, m);
  for (int c = 0; c < 4; ++c) out[c] = v[c] * r;
}

namespace {
// 32767 shifted left by 16 still fits a signed 32-bit integer; 32768 does not.
constexpr int32_t kResampleLimit = 32768;
bool resample_fits(const SgImage* im) { return im->width < kResampleLimit && im->height < kResampleLimit; }
}  // namespace

// Both images must be 32 bits deep with pixels allocated, because rows are read and written as
// four-byte pixels.
SgImage* qzsg_SgImageResample(SgImage* d, const SgImage* s) {
  // Mended: sides the 16.16 positions cannot reach leave the destination as it is.
  if (!resample_fits(s) || !resample_fits(d)) return d;
  d->flags |= s->flags & kSgImageFlagGamma;
  const float fx = sgf::div(static_cast<float>(s->width), static_cast<float>(d->width));
  const float fy = sgf::div(static_cast<float>(s->height), static_cast<float>(d->height));
  // Tested before the ratios become integers, so a ratio from an empty destination is never
  // converted.
  if (d->height <= 0 || d->width <= 0) return d;
  // The source step per destination pixel: 640 columns into 256 give 2.5, or 0x28000.
  const int32_t sx = static_cast<int32_t>(fx * 65536.0f);
  const int32_t sy = static_cast<int32_t>(fy * 65536.0f);
  const float hy = static_cast<float>(sy - 1) * kFixed;
  int32_t y = 0;
  for (int32_t row = 0; row < d->height; ++row, y += sy) {
    // Ends one unit short of the next step, so a whole ratio does not touch the neighbouring row:
    // at 2:1 the first output row covers 0 to 0x1FFFF, which is rows 0 and 1 but not 2.
    const int32_t y1 = y + sy - 1;
    const int32_t r0 = y >> 16, r1 = y1 >> 16;
    const int32_t b = static_cast<int32_t>((static_cast<uint32_t>(y) & 0xFFFF0000u) + 0x10000u);
    const float w0 = static_cast<float>(b - y) * kFixed;
    uint8_t* out = static_cast<uint8_t*>(qz_g2h(d->pixels)) + row * d->stride;
    int32_t x = 0;
    for (int32_t col = 0; col < d->width; ++col, x += sx, out += 4) {
      const int32_t x1 = x + sx - 1;
      float acc[4], span[4];
      ImageResampleGetSpan(s, x, x1, y, span);
      if (r0 == r1) {
        for (int c = 0; c < 4; ++c) acc[c] = span[c] * hy;
      } else {
        // The rows are weighted as the span weights its pixels: a partial first row, whole rows
        // between, a partial last one.
        for (int c = 0; c < 4; ++c) acc[c] = span[c] * w0;
        int32_t r = b;
        while ((r >> 16) != r1) {
          ImageResampleGetSpan(s, x, x1, r, span);
          for (int c = 0; c < 4; ++c) acc[c] = sgf::add(acc[c], span[c]);
          r += 0x10000;
        }
        ImageResampleGetSpan(s, x, x1, r, span);
        const float wl = static_cast<float>(y1 - r) * kFixed;
        for (int c = 0; c < 4; ++c) acc[c] = sgf::add(acc[c], span[c] * wl);
      }
      const float dv = sgf::div(1.0f, hy);
      // Back to bytes; the added 0.5 makes the truncating cast round to nearest.
      for (int c = 0; c < 4; ++c)
        out[c] = static_cast<uint8_t>(static_cast<int32_t>(sgf::add((acc[c] * dv) * 255.0f, 0.5f)));
    }
  }
  return d;
}

// The caller owns the returned 32-bit image. Each failure destroys what was created so far and
// returns null.
SgImage* qzsg_SgImageCreateResample(const SgImage* im, int32_t w, int32_t h) {
  // Mended: a side of 32,768 pixels or more would overflow the 16.16 source positions.
  if (!resample_fits(im) || w >= kResampleLimit || h >= kResampleLimit) return nullptr;
  auto* d = static_cast<SgImage*>(qzsg_SgImageCreate(w, h, 32));
  if (!d) return nullptr;
  if (!qzsg_SgImageAllocatePixels(d)) {
    qzsg_SgImageDestroy(d);
    return nullptr;
  }
  if (im->depth == 32) return qzsg_SgImageResample(d, im);
  // The filter reads four bytes per pixel, so a source of another depth first goes through a
  // temporary 32-bit copy.
  auto* t = static_cast<SgImage*>(qzsg_SgImageCreate(im->width, im->height, 32));
  if (!t || !qzsg_SgImageAllocatePixels(t)) {
    if (t) qzsg_SgImageDestroy(t);
    qzsg_SgImageDestroy(d);
    return nullptr;
  }
  qzsg_SgImageCopy(t, im);
  qzsg_SgImageResample(d, t);
  qzsg_SgImageDestroy(t);
  return d;
}
