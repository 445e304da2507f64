// Raster upload on real GL: every console format converted bit for bit (read back from the
// texture), palettes with console alpha and CLUT order, power-of-two textures, the alpha range,
// the vector path against the per-pixel path, a second upload as a sub-image only, and a sheet of
// converted rasters as a PNG for a person to look at.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "gl_spy.h"
#include "png_read.h"
#include "raster_gl_fixture.h"
#include "platform/gl/renderer_services.h"
#include "platform/settings/qzpng.h"
#include "test_picture.h"

namespace {

using Px = std::vector<uint8_t>;

// Low bits of a raster's flags; `flags_of` ORs them in beneath the format byte.
constexpr int32_t kTexture = 4;
// The format byte lands in bits 8 to 15, so palette format 0x20 gives 0x2004. The codes in
// `VectorAndPerPixelPathsAgree` are the same shifted bytes without the low bits.
int32_t flags_of(uint32_t format_byte) { return int32_t(format_byte << 8) | kTexture; }

// The expected RGBA of one 16-bit pixel, from the layouts: 5-bit x widened (x << 3) | (x >> 2),
// 6-bit (x << 2) | (x >> 4), nibbles times 17.
Px want16(uint32_t format, uint16_t v) {
  // Sums in place of the shifts and ORs: x * 8 leaves the low three bits clear and x / 4 is at
  // most 7, so nothing carries. 31 gives 248 + 7 = 255 and 11 gives 88 + 2 = 90.
  auto w5 = [](uint32_t x) { return uint8_t(x * 8 + x / 4); };
  auto w6 = [](uint32_t x) { return uint8_t(x * 4 + x / 16); };
  switch (format) {
    // Red needs its mask because the alpha bit sits above it. 0x2D6B splits into 11, 11, 11 with
    // the top bit clear, which gives {90, 90, 90, 0}.
    case 1: return {w5(v >> 10 & 31), w5(v >> 5 & 31), w5(v & 31), uint8_t(v >= 0x8000 ? 255 : 0)};
    case 2: return {w5(v >> 11), w6(v >> 5 & 63), w5(v & 31), 255};
    // Alpha is the top nibble but comes last in the result, so 0x1234 becomes {0x22, 0x33, 0x44,
    // 0x11}.
    default: return {uint8_t((v >> 8 & 15) * 17), uint8_t((v >> 4 & 15) * 17), uint8_t((v & 15) * 17),
                     uint8_t((v >> 12) * 17)};
  }
}

class RasterUpload : public RasterGl {};

TEST_F(RasterUpload, SixteenBitPixelsConvertBitForBitOnTheVectorPathAndItsTail) {
  struct Case {
    uint32_t format;
    uint16_t value;
    Px rgba;
  };
  // The first five expectations are written out by hand, so they also hold the formulas of
  // `want16` to account; the last three take mixed bit patterns from it.
  const Case cases[] = {
      {1, 0x7C00, {255, 0, 0, 0}},   {1, 0x801F, {0, 0, 255, 255}},        {2, 0x07E0, {0, 255, 0, 255}},
      {3, 0xF00F, {0, 0, 255, 255}}, {3, 0x1234, {0x22, 0x33, 0x44, 0x11}}, {1, 0x2D6B, want16(1, 0x2D6B)},
      {2, 0xA5C3, want16(2, 0xA5C3)}, {3, 0x9E71, want16(3, 0x9E71)},
  };
  // 19 pixels a row: two 8-pixel vector steps and a 3-pixel tail.
  constexpr int W = 19, H = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SgRaster* r = make(W, H, flags_of(c.format), 16);
    ASSERT_NE(r, nullptr);
    // 38 bytes a row with no padding, which lets the flat byte list below serve as the whole
    // image.
    ASSERT_EQ(r->stride, W * 2);
    Px bytes;
    // Pixels are stored low byte first.
    for (int i = 0; i < W * H; ++i) bytes.push_back(uint8_t(c.value)), bytes.push_back(uint8_t(c.value >> 8));
    ASSERT_EQ(fill(r, bytes), 1);
    const Px px = read_texture(qzgl_raster_texture(r), W, H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) ASSERT_EQ(texel(px, W, x, y), c.rgba) << x << "," << y;
  }
}

TEST_F(RasterUpload, LuminanceTwentyFourAndThirtyTwoBitPixels) {
  SgRaster* lum = make(5, 1, flags_of(4), 8);
  SgRaster* rgb = make(5, 1, flags_of(6), 24);
  SgRaster* rgba = make(5, 1, flags_of(5));
  ASSERT_TRUE(lum && rgb && rgba);
  // One, three and four bytes a pixel, with rows not padded to a multiple of four even at 5 and 15
  // bytes.
  EXPECT_EQ(lum->stride, 5);
  EXPECT_EQ(rgb->stride, 15);
  EXPECT_EQ(rgba->stride, 20);
  ASSERT_EQ(fill(lum, {0, 0x5A, 0xFF, 1, 0x80}), 1);
  ASSERT_EQ(fill(rgb, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), 1);
  Px src;
  // The largest value is 19 * 13 = 247, so nothing wraps and the 20 bytes are distinct: a swapped
  // channel or pixel would show.
  for (int i = 0; i < 20; ++i) src.push_back(uint8_t(i * 13));
  ASSERT_EQ(fill(rgba, src), 1);
  const Px l = read_texture(qzgl_raster_texture(lum), 5, 1);
  const Px c = read_texture(qzgl_raster_texture(rgb), 5, 1);
  const Px a = read_texture(qzgl_raster_texture(rgba), 5, 1);
  EXPECT_EQ(texel(l, 5, 1, 0), (Px{0x5A, 0x5A, 0x5A, 255}));
  EXPECT_EQ(texel(l, 5, 4, 0), (Px{0x80, 0x80, 0x80, 255}));
  EXPECT_EQ(texel(c, 5, 0, 0), (Px{1, 2, 3, 255}));
  EXPECT_EQ(texel(c, 5, 4, 0), (Px{13, 14, 15, 255}));
  // Whole-image equality: 32-bit pixels pass through unchanged, alpha included, unlike palette
  // alpha, which is widened.
  EXPECT_EQ(a, src);
}

TEST_F(RasterUpload, PaletteAlphaWidensAndEightBitIndicesReadTheClutOrder) {
  SgRaster* r = make(4, 1, flags_of(0x20), 8);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->stride, 4);
  ASSERT_NE(r->palette, 0u);
  uint8_t* pal = palette(r);
  // Red holds the entry's own position, so a texel's red tells which entry was read. Alpha 0x80 is
  // full on the console's scale.
  for (int i = 0; i < 256; ++i) pal[i * 4] = uint8_t(i), pal[i * 4 + 1] = 7, pal[i * 4 + 2] = 9, pal[i * 4 + 3] = 0x80;
  pal[16 * 4 + 3] = 0x7F;  // position 16: what index 8 shows
  pal[8 * 4 + 3] = 0x81;   // position 8: what index 16 shows
  pal[3] = 0;
  // Eight-bit indices have bits 3 and 4 exchanged before the lookup: 8 reads position 16 and 16
  // reads position 8, while 0 and 1 stay where they are.
  ASSERT_EQ(fill(r, {8, 16, 0, 1}), 1);
  const Px px = read_texture(qzgl_raster_texture(r), 4, 1);
  // Alpha below 0x80 doubles, 127 to 254; from 0x80 up it is held at 255, as the 0x81 of the next
  // texel shows.
  EXPECT_EQ(texel(px, 4, 0, 0), (Px{16, 7, 9, 254}));
  EXPECT_EQ(texel(px, 4, 1, 0), (Px{8, 7, 9, 255}));
  EXPECT_EQ(texel(px, 4, 2, 0), (Px{0, 7, 9, 0}));
  EXPECT_EQ(texel(px, 4, 3, 0), (Px{1, 7, 9, 255}));
}

TEST_F(RasterUpload, FourBitRowsTakeTheLowNibbleFirst) {
  SgRaster* r = make(3, 2, flags_of(0x40), 4);
  ASSERT_NE(r, nullptr);
  // Three 4-bit pixels take a byte and a half, rounded up to 2. The high nibble of each row's
  // second byte is padding.
  EXPECT_EQ(r->stride, 2);
  uint8_t* pal = palette(r);
  // Green and blue are not written here, so the zeros expected for them below rely on the palette
  // memory starting out cleared.
  for (int i = 0; i < 16; ++i) pal[i * 4] = uint8_t(i * 10), pal[i * 4 + 3] = uint8_t(i * 8);
  ASSERT_EQ(fill(r, {0x21, 0x03, 0xFE, 0x0D}), 1);
  const Px px = read_texture(qzgl_raster_texture(r), 3, 2);
  // Row 0 is 0x21, 0x03: low nibble 1, high nibble 2, then 3. Row 1 is 0xFE, 0x0D: 14, 15, then
  // 13.
  const int want[2][3] = {{1, 2, 3}, {14, 15, 13}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const int i = want[y][x];
      EXPECT_EQ(texel(px, 3, x, y), (Px{uint8_t(i * 10), 0, 0, uint8_t(i * 8 >= 128 ? 255 : i * 16)})) << x << "," << y;
    }
}

TEST_F(RasterUpload, TexturesArePowersOfTwoWithTheRasterInTheCornerAndTheAlphaRangeOnlyThen) {
  SgRaster* frame_sized = make(640, 448, flags_of(5));
  ASSERT_NE(frame_sized, nullptr);
  gl_spy::install();
  // Empties the record, so the next `take` returns the calls of this one upload.
  gl_spy::take();
  ASSERT_EQ(func_004dece0(nullptr, frame_sized, 0), 1);
  std::vector<gl_spy::Call> calls = gl_spy::take();
  // The real entry points must be back before the later uploads and texture reads, which need a
  // working context.
  restore_gl();
  bool defined = false, corner = false;
  for (const gl_spy::Call& c : calls) {
    // Arguments 3 and 4 of this call are width and height: 640 rounds up to 1024 and 448 to 512. A
    // later call of the same name would overwrite the result, so the last one decides.
    if (c.name == "TexImage2D") defined = c.a[3] == 1024 && c.a[4] == 512;
    // Offsets are arguments 2 and 3, the size 4 and 5: the image goes to the origin at its own
    // size.
    if (c.name == "TexSubImage2D") corner = c.a[2] == 0 && c.a[3] == 0 && c.a[4] == 640 && c.a[5] == 448;
    if (c.name == "PixelStorei") {
      EXPECT_EQ(c.a, (std::vector<uint64_t>{GL_UNPACK_ALIGNMENT, 1}));
    }
  }
  EXPECT_TRUE(defined && corner);
  uint8_t lo = 0, hi = 0;
  // The raster does not fill its 1024 x 512 texture, so a range taken from its pixels would not
  // cover the texels around it, and none is reported.
  EXPECT_EQ(qzgl_raster_alpha_range(frame_sized, &lo, &hi), 0);

  // The rest of the new texture is zero.
  SgRaster* small = make(3, 3, flags_of(5));
  // 3 x 3 pixels of 4 bytes are 36; the texture behind them is 4 x 4, read whole below.
  ASSERT_EQ(fill(small, Px(36, 0xFF)), 1);
  const Px px = read_texture(qzgl_raster_texture(small), 4, 4);
  // The raster's last texel, then one just right of it and one just below it.
  EXPECT_EQ(texel(px, 4, 2, 2), (Px{255, 255, 255, 255}));
  EXPECT_EQ(texel(px, 4, 3, 1), (Px{0, 0, 0, 0}));
  EXPECT_EQ(texel(px, 4, 1, 3), (Px{0, 0, 0, 0}));

  // Both sides are already powers of two, so the raster covers its texture and the range is
  // available.
  SgRaster* opaque = make(256, 256, flags_of(5));
  ASSERT_EQ(fill(opaque, Px(256 * 256 * 4, 0xFF)), 1);
  ASSERT_EQ(qzgl_raster_alpha_range(opaque, &lo, &hi), 1);
  EXPECT_EQ(lo, 255);
  EXPECT_EQ(hi, 255);
  SgRaster* mixed = make(16, 8, flags_of(3), 16);
  Px m(16 * 8 * 2, 0);
  // The high byte of a 16-bit pixel carries the alpha nibble, hence the + 1. Pixel 21 is x 5, y 1.
  // The filler nibble 7 lies between 3 and 12, so each end of the range, 51 and 204, comes from a
  // single pixel.
  m[2 * 21 + 1] = 0x30;  // alpha nibble 3 at pixel 21
  m[2 * 100 + 1] = 0xC0;
  for (int i = 0; i < 16 * 8; ++i)
    if (i != 21 && i != 100) m[2 * i + 1] = 0x70;
  ASSERT_EQ(fill(mixed, m), 1);
  ASSERT_EQ(qzgl_raster_alpha_range(mixed, &lo, &hi), 1);
  EXPECT_EQ(lo, 3 * 17);
  EXPECT_EQ(hi, 12 * 17);
}

TEST_F(RasterUpload, ASecondUploadOnlyReplacesTheImage) {
  SgRaster* r = make(8, 8, flags_of(5));
  // 8 x 8 pixels of 4 bytes. This first upload creates the texture, so the recorded one that
  // follows finds it in place.
  ASSERT_EQ(fill(r, Px(256, 0x11)), 1);
  const uint32_t texture = qzgl_raster_texture(r);
  ASSERT_NE(texture, 0u);
  gl_spy::install();
  gl_spy::take();
  ASSERT_EQ(fill(r, Px(256, 0x22)), 1);
  const std::vector<gl_spy::Call> calls = gl_spy::take();
  restore_gl();
  // The exact list matters: a `TexImage2D` or a new texture name would mean the storage was made
  // again.
  EXPECT_EQ(gl_spy::names(calls), (std::vector<std::string>{"PixelStorei", "BindTexture", "TexSubImage2D"}));
  ASSERT_EQ(calls.size(), 3u);
  // Argument 1 of `BindTexture` is the texture name, which must be the one from the first upload.
  EXPECT_EQ(calls[1].a[1], texture);
  // The same upload on the context's own entry points replaces the image in place.
  ASSERT_EQ(fill(r, Px(256, 0x22)), 1);
  EXPECT_EQ(qzgl_raster_texture(r), texture);
  EXPECT_EQ(read_texture(texture, 8, 8), Px(256, 0x22));
}

TEST_F(RasterUpload, UploadsOfFramebufferRastersAndMoviesKeepNoAlphaRange) {
  SgRaster* r = make(4, 4, flags_of(5));
  Px rgba(64);
  for (int i = 0; i < 64; ++i) rgba[i] = uint8_t(i * 3);
  EXPECT_EQ(qzgl_raster_set_rgba(r, rgba.data(), 4, 4), 0);
  // A size other than the raster's own, or null pixels, is refused with -1. The read-back below
  // comes after both refusals and still finds the first image.
  EXPECT_EQ(qzgl_raster_set_rgba(r, rgba.data(), 4, 3), -1);
  EXPECT_EQ(qzgl_raster_set_rgba(r, nullptr, 4, 4), -1);
  EXPECT_EQ(read_texture(qzgl_raster_texture(r), 4, 4), rgba);
  EXPECT_EQ(qzgl_raster_find(r)->content_origin, 5);
  uint8_t lo, hi;
  // 4 x 4 is a power of two, so here the missing range comes from the way the pixels arrived, not
  // from the size.
  EXPECT_EQ(qzgl_raster_alpha_range(r, &lo, &hi), 0);
  SgRaster* target = make(3, 5, flags_of(5) | 1);  // a camera texture
  EXPECT_NE(qzgl_raster_image_texture(target), 0u);
  // 3 * 5 * 4 = 60 zero bytes: the image texture of a camera raster starts cleared.
  EXPECT_EQ(read_texture(qzgl_raster_image_texture(target), 3, 5), Px(60, 0));
}

// The vector path and the per-pixel path give the same bytes and alpha range, for every format,
// width (tails of every length) and stride.
TEST(RasterConvert, VectorAndPerPixelPathsAgree) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(54);
  // The largest case, 37 pixels of 4 bytes plus 2 of padding over 3 rows, needs 450 bytes, well
  // within `src`. The palette is 256 entries of 4 bytes.
  std::vector<uint8_t> src(64 * 40 * 4 + 64), pal(1024);
  for (uint8_t& b : pal) b = uint8_t(rng());
  const uint32_t codes[] = {0x100, 0x200, 0x300, 0x400, 0x500, 0x600, 0x2000, 0x4000};
  for (uint32_t code : codes)
    for (int32_t w = 1; w <= 37; w += 3)
      for (int extra = 0; extra < 3; ++extra) {
        for (uint8_t& b : src) b = uint8_t(rng());
        // Up to 2 bytes of padding follow each row, so rows can begin at odd addresses and a path
        // that assumes tight rows would drift.
        const int64_t stride = int64_t(qzgl_raster_row_bytes(code, w)) + extra;
        const int32_t h = 1 + (w % 5);
        QzglConvertSource s{code, w, h, stride, src.data(), pal.data()};
        std::vector<uint8_t> a(size_t(w) * h * 4), b(a.size());
        uint8_t alo, ahi, blo, bhi;
        // The last argument picks the path: 1 for vector, 0 for per-pixel.
        qzgl_raster_convert(s, a.data(), &alo, &ahi, 1);
        qzgl_raster_convert(s, b.data(), &blo, &bhi, 0);
        ASSERT_EQ(a, b) << std::hex << code << " w " << std::dec << w;
        ASSERT_EQ(alo, blo);
        ASSERT_EQ(ahi, bhi);
        // The range is worked out again from the output bytes, since two paths that agree could
        // still both report a wrong one.
        uint8_t lo = 255, hi = 0;
        for (size_t i = 3; i < a.size(); i += 4) lo = std::min(lo, a[i]), hi = std::max(hi, a[i]);
        // These formats carry no alpha of their own, so 255 is demanded outright instead of being
        // taken from the output.
        const bool opaque = code == 0x200 || code == 0x400 || code == 0x600;
        EXPECT_EQ(alo, opaque ? 255 : lo);
        EXPECT_EQ(ahi, opaque ? 255 : hi);
      }
  // No rows: the range stays (255, 0).
  uint8_t lo = 0, hi = 9;
  // With height 0 neither the null palette nor the null destination is touched. The starting
  // values 0 and 9 differ from the expected ones, so the call must have written both.
  qzgl_raster_convert(QzglConvertSource{0x500, 4, 0, 16, src.data(), nullptr}, nullptr, &lo, &hi, 1);
  EXPECT_EQ(lo, 255);
  EXPECT_EQ(hi, 0);
}

// A 64 x 64 tile of every format, converted and read back, laid out in a 4 x 2 sheet; each tile
// matches the per-pixel rules and the PNG holds the sheet.
TEST_F(RasterUpload, ASheetOfEveryFormatForAPersonToLookAt) {
  constexpr int T = 64, SW = 4 * T, SH = 2 * T;
  std::vector<uint8_t> sheet(size_t(SW) * SH * 4, 0);
  const uint32_t formats[] = {1, 2, 3, 4, 5, 6, 0x20, 0x40};
  for (int k = 0; k < 8; ++k) {
    const uint32_t f = formats[k];
    SgRaster* r = make(T, T, flags_of(f));
    ASSERT_NE(r, nullptr);
    if (r->palette) {
      uint8_t* pal = palette(r);
      const int n = f == 0x20 ? 256 : 16;
      for (int i = 0; i < n; ++i) {
        // Exchanges bits 3 and 4, so 8 goes to 16, 16 to 8, and 24 stays. Storing index i's colour
        // there lets the expected pixel below be worked out from i alone.
        const int pos = f == 0x20 ? ((i & ~0x18) | (i & 8) << 1 | (i & 16) >> 1) : i;
        pal[pos * 4] = uint8_t(i * (256 / n));
        pal[pos * 4 + 1] = uint8_t(255 - i * (256 / n));
        pal[pos * 4 + 2] = uint8_t((i * 7 * (256 / n)) & 0xFF);
        // A ramp from 0 to exactly 128 at the last entry, so both the doubling and the step to 255
        // occur.
        pal[pos * 4 + 3] = uint8_t(i * 128 / (n - 1));
      }
    }
    // Must start zeroed: 4-bit pixels are ORed in a nibble at a time.
    Px bytes(size_t(r->stride) * T, 0);
    Px want(size_t(T) * T * 4);
    for (int y = 0; y < T; ++y)
      for (int x = 0; x < T; ++x) {
        uint8_t* row = &bytes[size_t(y) * r->stride];
        uint8_t* w = &want[(size_t(y) * T + x) * 4];
        const uint8_t gx = uint8_t(x * 4), gy = uint8_t(y * 4);
        Px e;
        if (f <= 3) {
          // Each field stays within its bits for x and y up to 63; (x + y) / 4, for one, ends at
          // 31. In format 1, x 5 and y 10 give 0x8000 | 2 << 10 | 5 << 5 | 3 = 0x88A3, and alpha
          // alternates by column.
          const uint16_t v = f == 1   ? uint16_t((x & 1) << 15 | (x / 2) << 10 | (y / 2) << 5 | ((x + y) / 4))
                             : f == 2 ? uint16_t((x / 2) << 11 | y << 5 | ((63 - y) / 2))
                                      : uint16_t((y / 4) << 12 | (x / 4) << 8 | (y / 4) << 4 | ((x + y) / 8));
          row[x * 2] = uint8_t(v), row[x * 2 + 1] = uint8_t(v >> 8);
          e = want16(f, v);
        } else if (f == 4) {
          row[x] = uint8_t(gx ^ gy);
          e = {uint8_t(gx ^ gy), uint8_t(gx ^ gy), uint8_t(gx ^ gy), 255};
        } else if (f == 5) {
          // Alpha runs from 128 to 254 and is expected back as it is; the console widening applies
          // to palettes alone.
          e = {gx, gy, uint8_t(255 - gx), uint8_t(128 + gy / 2)};
          memcpy(row + x * 4, e.data(), 4);
        } else if (f == 6) {
          e = {gy, uint8_t(255 - gy), gx, 255};
          memcpy(row + x * 3, e.data(), 3);
        } else {
          const int n = f == 0x20 ? 256 : 16;
          // The 8-bit tile wraps past 255: x 63, y 63 gives 315, so index 59. The 4-bit tile is
          // sixteen upright bands, each four pixels wide.
          const int i = f == 0x20 ? (x + y * 4) & 255 : (x / 4) & 15;
          if (f == 0x20) row[x] = uint8_t(i);
          else row[x / 2] |= uint8_t(i << ((x & 1) * 4));
          // Repeats the palette's alpha ramp, then widens it: index 7 of 16 gives 59 and so 118,
          // index 15 gives 128 and so 255.
          const uint8_t a = uint8_t(i * 128 / (n - 1));
          e = {uint8_t(i * (256 / n)), uint8_t(255 - i * (256 / n)), uint8_t((i * 7 * (256 / n)) & 0xFF),
               uint8_t(a >= 128 ? 255 : a * 2)};
        }
        memcpy(w, e.data(), 4);
      }
    ASSERT_EQ(fill(r, bytes), 1);
    const Px got = read_texture(qzgl_raster_texture(r), T, T);
    ASSERT_EQ(got, want) << "format byte 0x" << std::hex << f;
    // Tiles fill the sheet row by row: k 5 lands at x 64, y 64.
    const int ox = (k % 4) * T, oy = (k / 4) * T;
    // Copies the pixels read back from the texture, not the expected ones, so the picture shows
    // what GL holds.
    for (int y = 0; y < T; ++y) memcpy(&sheet[(size_t(oy + y) * SW + ox) * 4], &got[size_t(y) * T * 4], T * 4);
  }
  // Several test processes draw this picture at once: each writes and reads back its own file,
  // then puts it in place.
  EXPECT_TRUE(put_test_png("raster-formats-sheet.png", sheet.data(), SW, SH));
}

}  // namespace
