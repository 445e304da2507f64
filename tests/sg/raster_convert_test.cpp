// The driver's image-to-raster functions on rasters of the test's own making: the format choice
// (console sizes, layouts by alpha class and video mode), the console pixel and palette layouts,
// 4-bit packing at sub-raster offsets, quantised palettes and the set-image locks.
#include <array>
#include <map>
#include <set>
#include <vector>

#include "sg/sg_lifecycle.h"
#include "sg/sg_quantise.h"
#include "sg/sg_raster_convert.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;
using Bytes = std::vector<uint8_t>;

// Depth the fake device reports for its video mode. Tests set it to 16 or 32 to steer the format
// choice between the 16-bit and 32-bit layouts; it outlives a single test, so SetUp puts 32 back
// each time.
int32_t gModeDepth = 32;
// Stands in for the device's system function. The mode record is built during the call, so a test
// may change gModeDepth between two format choices and the second one sees the new depth. Messages
// other than 6 and 10 return 0 and leave the output alone.
int32_t device_system(uint32_t message, void* out, void*, int32_t) {
  if (message == 10) {
    const int32_t mode = 3;
    std::memcpy(out, &mode, 4);
    return 1;
  }
  if (message == 6) {
    SgVideoMode m{640, 448, gModeDepth, 1, {0, 0}};
    std::memcpy(out, &m, sizeof m);
    return 1;
  }
  return 0;
}

// Lock and unlock counts of the fake device, and failures it is told to give.
struct Locks {
  // Locks and unlocks are counted apart, so a lock that was never given back shows up as a
  // difference between the two counts.
  int pixels = 0, pixelsOut = 0, palette = 0, paletteOut = 0;
  bool failPalette = false;
} gLocks;
// Hands out the guest address already in the raster record, so the conversion writes into the very
// block the test reads afterwards.
int32_t lock_pixels(void* out, void* raster, int32_t mode) {
  ++gLocks.pixels;
  EXPECT_EQ(mode, 1);  // level 0, for writing
  std::memcpy(out, &static_cast<SgRaster*>(raster)->pixels, 4);
  return 1;
}
int32_t unlock_pixels(void*, void*, int32_t) { return ++gLocks.pixelsOut, 1; }
int32_t lock_palette(void* out, void* raster, int32_t mode) {
  // The refusal comes before the count, so a failed palette lock leaves both palette counts at
  // zero.
  if (gLocks.failPalette) return 0;
  ++gLocks.palette;
  EXPECT_EQ(mode, 1);
  std::memcpy(out, &static_cast<SgRaster*>(raster)->palette, 4);
  return 1;
}
int32_t unlock_palette(void*, void*, int32_t) { return ++gLocks.paletteOut, 1; }

class RasterConvert : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    gModeDepth = 32;
    gLocks = Locks{};
    qz_guest_write32(kSgDeviceRecord + 4, fn(&device_system, "iippi"));
    // Slot numbers in the standard function table paired with their fakes. An entry is four bytes
    // wide, so slot 15 sits 60 bytes into the table.
    const std::pair<uint32_t, int32_t (*)(void*, void*, int32_t)> slots[] = {
        {15, lock_pixels}, {16, unlock_pixels}, {23, lock_palette}, {24, unlock_palette}};
    for (const auto& s : slots) qz_guest_write32(kSgStandardFunctions + 4 * s.first, fn(s.second, "ippi"));
    // At depth 8 the quantiser gives each distinct colour a cell of its own, which the exact
    // colour checks below rely on.
    qz_guest_write32(kSgQuantDepthWord, 8);
  }
  void TearDown() override {
    qz_guest_write32(kSgDeviceRecord + 4, 0);
    Engine::TearDown();
  }
  // An image of the test's own (pixels and palette in the arena, rows padded by `pad` bytes).
  static SgImage* image(int32_t w, int32_t h, int32_t depth, int32_t pad = 0) {
    auto* im = static_cast<SgImage*>(arena_alloc(sizeof(SgImage), 0));
    std::memset(im, 0, sizeof *im);
    im->width = w, im->height = h, im->depth = depth;
    // Anything but a 32-bit image holds one index per byte, 4-bit images included. A 3-wide 4-bit
    // image with 5 bytes of padding therefore has a stride of 8.
    im->stride = w * (depth == 32 ? 4 : 1) + pad;
    im->pixels = block(uint32_t(im->stride * h) + 4);
    std::memset(qz_g2h(im->pixels), 0, size_t(im->stride * h));
    if (depth != 32) {
      // Four bytes for each of 2^depth entries: 64 bytes at depth 4, 1024 at depth 8.
      im->palette = block(4u << depth);
      std::memset(qz_g2h(im->palette), 0, 4u << depth);
    }
    return im;
  }
  // Rows are found by stride, not by width, so the padding is skipped. The caller keeps x and y
  // inside the image; nothing is checked here.
  static uint8_t* px(const SgImage* im, int32_t x, int32_t y) {
    return static_cast<uint8_t*>(qz_g2h(im->pixels)) + y * im->stride + x * (im->depth == 32 ? 4 : 1);
  }
  static void set_palette(SgImage* im, int i, std::array<uint8_t, 4> c) {
    std::memcpy(static_cast<uint8_t*>(qz_g2h(im->palette)) + 4 * i, c.data(), 4);
  }
  // A raster record with pixel and palette blocks of its own, filled with 0xEE.
  static SgRaster* raster(int32_t w, int32_t h, uint8_t format, int32_t stride, int32_t depth = 0) {
    auto* r = static_cast<SgRaster*>(arena_alloc(sizeof(SgRaster), 0));
    std::memset(r, 0, sizeof *r);
    r->width = w, r->height = h, r->depth = depth, r->format = format, r->stride = stride, r->type = 4;
    r->pixels = block(uint32_t(stride * h) + 4);
    // The filler makes untouched bytes visible: a test that still finds 0xEE knows the conversion
    // did not write there.
    std::memset(qz_g2h(r->pixels), 0xEE, size_t(stride * h));
    // Always room for 256 entries of four bytes, whatever the format, so one helper serves 4-bit,
    // 8-bit and true colour rasters.
    r->palette = block(1024);
    std::memset(qz_g2h(r->palette), 0xEE, 1024);
    return r;
  }
  static const uint8_t* rp(const SgRaster* r) { return static_cast<const uint8_t*>(qz_g2h(r->pixels)); }
  static const uint8_t* rpal(const SgRaster* r) { return static_cast<const uint8_t*>(qz_g2h(r->palette)); }
  // Runs the format choice on a zeroed record and returns the record even when the call reports
  // failure, so tests can also look at what a refused choice filled in.
  static SgRaster choose(const SgImage* im, int32_t flags, int* result) {
    SgRaster r{};
    *result = func_004e98a0(&r, const_cast<SgImage*>(im), flags);
    return r;
  }
};

TEST_F(RasterConvert, TextureSizesRoundDownToPowersOfTwoCappedAt1024) {
  const struct {
    int32_t w, h, ww, wh;
  } cases[] = {{640, 448, 512, 256}, {2048, 16, 1024, 16}, {1, 1, 1, 1}, {0, 0, 1, 1}, {3, 1023, 2, 512}, {1024, 1025, 1024, 1024}};
  for (const auto& c : cases) {
    // Only the sizes matter here; the record has no pixel or palette block.
    SgImage im{0, c.w, c.h, 32, c.w * 4, 0, 0};
    int ok = 0;
    // The low bits hold the raster type, 4 for a texture. 0x9000 shifted down by eight gives 0x90,
    // and the 32-bit layout 5 joins it to make 0x95.
    const SgRaster r = choose(&im, 4 | 0x9000, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(r.width, c.ww) << c.w;
    EXPECT_EQ(r.height, c.wh) << c.h;
    EXPECT_EQ(r.depth, 0);
    EXPECT_EQ(r.type, 4);
    EXPECT_EQ(r.format, 0x95);  // 32-bit (32-bit video mode), with the mip bits carried over
  }
}

// Type 0 takes its layout from the flags: 0x600 gives 6, and 0x2500 gives 5 because the palette
// bit 0x20 is dropped. With no layout asked for it gets 1. Types 3, 6 and 7 are refused, yet the
// sizes and flags are still filled in.
TEST_F(RasterConvert, FormatByTypeAndUnhandledTypes) {
  SgImage im{0, 7, 5, 32, 28, 0, 0};
  const struct {
    int32_t flags;
    int ok;
    uint8_t format;
  } cases[] = {{0, 1, 1}, {0x600, 1, 6}, {0x2500, 1, 5}, {1, 1, 0}, {2, 1, 1}, {5, 1, 1}, {3, 0, 0}, {6, 0, 0}, {7, 0, 0}};
  for (const auto& c : cases) {
    int ok = -1;
    // 0x88 leaves the low three bits clear, so it does not disturb the type and must come back
    // unchanged in the raster's flags.
    const SgRaster r = choose(&im, c.flags | 0x88, &ok);
    EXPECT_EQ(ok, c.ok) << c.flags;
    EXPECT_EQ(r.width, 7);  // sizes as the image's outside textures
    EXPECT_EQ(r.flags, 0x88);
    if (c.ok) {
      EXPECT_EQ(r.format, c.format) << c.flags;
    }
  }
}

TEST_F(RasterConvert, AlphaClassDecidesTheLayoutInA16BitMode) {
  gModeDepth = 16;
  SgImage* cut = image(4, 2, 32);
  // Alpha alternates between 0 and 255. With nothing in between, the image counts as a cut-out and
  // the 16-bit layout is enough.
  for (int i = 0; i < 8; ++i) px(cut, i % 4, i / 4)[3] = (i & 1) ? 255 : 0;
  EXPECT_EQ(func_004d1900(cut), kSgAlphaCutOut);
  int ok;
  EXPECT_EQ(choose(cut, 4, &ok).format, 1);
  // Pixel 6 had alpha 0. One in-between value makes the whole image translucent, which selects the
  // 32-bit layout even in a 16-bit mode.
  px(cut, 2, 1)[3] = 128;
  EXPECT_EQ(func_004d1900(cut), kSgAlphaTranslucent);
  EXPECT_EQ(choose(cut, 4, &ok).format, 5);
  // One pixel's alpha decides: below 16 is a cut-out, 16 to 254 translucent.
  for (const auto& [alpha, kind] : {std::pair{15, kSgAlphaCutOut}, std::pair{16, kSgAlphaTranslucent},
                                    std::pair{254, kSgAlphaTranslucent}}) {
    px(cut, 2, 1)[3] = uint8_t(alpha);
    EXPECT_EQ(func_004d1900(cut), kind) << "alpha " << alpha;
  }
  px(cut, 2, 1)[3] = 15;

  SgImage* pal = image(3, 1, 8);
  // Alphas run from 240 to 255, all on the opaque side of the limit. The pixels use entries 0 and
  // 200 only.
  for (int i = 0; i < 256; ++i) set_palette(pal, i, {1, 2, 3, uint8_t(240 + i % 16)});
  *px(pal, 1, 0) = 200;
  EXPECT_EQ(func_004d1900(pal), kSgAlphaOpaque);
  EXPECT_EQ(choose(pal, 4, &ok).format, 0x21);
  // A palette entry's alpha: 240 and more opaque, 16 to 239 translucent, below 16 a cut-out.
  for (const auto& [alpha, kind] : {std::pair{240, kSgAlphaOpaque}, std::pair{239, kSgAlphaTranslucent},
                                    std::pair{16, kSgAlphaTranslucent}, std::pair{15, kSgAlphaCutOut}}) {
    // Entry 200 is used by the middle pixel alone, so the class can change only if the check
    // follows that pixel's index into the palette.
    set_palette(pal, 200, {1, 2, 3, uint8_t(alpha)});
    EXPECT_EQ(func_004d1900(pal), kind) << "palette alpha " << alpha;
  }

  // A 4-bit image's indices are masked to its 16 entries: 0x13 reads entry 3.
  SgImage* four = image(2, 1, 4);
  for (int i = 0; i < 16; ++i) set_palette(four, i, {0, 0, 0, 255});
  set_palette(four, 3, {0, 0, 0, 5});
  *px(four, 0, 0) = 0x13;
  EXPECT_EQ(func_004d1900(four), kSgAlphaCutOut);
  EXPECT_EQ(choose(four, 4, &ok).format, 0x41);
  gModeDepth = 32;
  // The same image gets another layout once the mode changes, 0x41 becoming 0x45: the 4-bit
  // palette part stays and only the low nibble follows the video mode.
  EXPECT_EQ(choose(four, 4, &ok).format, 0x45);
}

// The 16-bit layout keeps the top five bits of each colour, red lowest, and sets bit 15 from alpha
// 128 upwards. So {8, 8, 8, 127} becomes 1 + 0x20 + 0x400 = 0x0421 with bit 15 clear.
TEST_F(RasterConvert, TrueColourLayouts) {
  const struct {
    std::array<uint8_t, 4> c;
    uint16_t v16;
    std::array<uint8_t, 4> v32;
  } cases[] = {{{255, 255, 255, 255}, 0xFFFF, {255, 255, 255, 128}},
               {{8, 8, 8, 127}, 0x0421, {8, 8, 8, 63}},
               {{0xF8, 0, 0, 128}, 0x801F, {0xF8, 0, 0, 64}},
               {{0, 0, 0xFF, 1}, 0x7C00, {0, 0, 0xFF, 0}},
               {{1, 2, 3, 254}, 0x8000, {1, 2, 3, 127}}};
  for (const auto& c : cases) {
    SgImage* im = image(1, 1, 32);
    std::memcpy(px(im, 0, 0), c.c.data(), 4);
    SgRaster* r16 = raster(1, 1, 1, 2);
    ASSERT_EQ(func_004ebb40(r16, im), 1);
    uint16_t v;
    std::memcpy(&v, rp(r16), 2);
    EXPECT_EQ(v, c.v16);
    SgRaster* r0 = raster(1, 1, 0, 2);  // nibble 0 is the 16-bit layout too
    ASSERT_EQ(func_004ebb40(r0, im), 1);
    EXPECT_EQ(std::memcmp(rp(r0), rp(r16), 2), 0);
    SgRaster* r32 = raster(1, 1, 5, 4);
    ASSERT_EQ(func_004ebb40(r32, im), 1);
    EXPECT_EQ(std::vector<uint8_t>(rp(r32), rp(r32) + 4), std::vector<uint8_t>(c.v32.begin(), c.v32.end()));
    // Format 6 also steps four bytes a pixel but writes three, so the filler survives in the
    // fourth.
    SgRaster* r24 = raster(1, 1, 6, 4);
    ASSERT_EQ(func_004ebb40(r24, im), 1);
    EXPECT_EQ(std::vector<uint8_t>(rp(r24), rp(r24) + 4), (std::vector<uint8_t>{c.c[0], c.c[1], c.c[2], 0xEE}));
  }
  // The 32-bit alpha: alpha x 128 / 255 rounded down, for every byte.
  for (int a = 0; a < 256; ++a) {
    const uint8_t c[4] = {0, 0, 0, uint8_t(a)};
    EXPECT_EQ(sg_console_pixel32(c) >> 24, uint32_t(a * 128 / 255)) << a;
  }
}

TEST_F(RasterConvert, TrueColourFromPalettesRowsByStrideAndUnknownFormats) {
  SgImage* im = image(3, 2, 4, 5);
  set_palette(im, 2, {16, 32, 48, 255});
  *px(im, 2, 1) = 0xF2;  // masked to entry 2
  // Three 4-byte pixels fill 12 of the 20 bytes in a row. The last pixel of the second row thus
  // starts at 20 + 8.
  SgRaster* r = raster(3, 2, 5, 20);
  ASSERT_EQ(func_004ebb40(r, im), 1);
  EXPECT_EQ(std::vector<uint8_t>(rp(r) + 20 + 8, rp(r) + 20 + 12), (std::vector<uint8_t>{16, 32, 48, 128}));
  EXPECT_EQ(rp(r)[12], 0xEE);  // the stride's padding is left alone
  for (uint8_t format : {2, 3, 4, 7, 15}) EXPECT_EQ(func_004ebb40(raster(3, 2, format, 20), im), 0) << int(format);
  // Built as an 8-bit image so that it has a full palette, then relabelled as depth 16, which the
  // conversion must refuse.
  SgImage* odd = image(3, 2, 16 / 2);
  odd->depth = 16;
  EXPECT_EQ(func_004ebb40(r, odd), 0);
}

TEST_F(RasterConvert, EightBitPalettesTradeEntries8To15With16To23) {
  SgImage* im = image(4, 2, 8, 3);
  // Each colour's red is its own index, so a red value read from the raster's palette tells which
  // source entry landed there.
  for (int i = 0; i < 256; ++i) set_palette(im, i, {uint8_t(i), 0, 0, 255});
  for (int i = 0; i < 8; ++i) *px(im, i % 4, i / 4) = uint8_t(i * 17);
  SgRaster* r = raster(4, 2, 0x25, 8);
  ASSERT_EQ(func_004eb8c0(r, im), 1);
  const uint8_t* pal = rpal(r);
  EXPECT_EQ(pal[4 * 16], 8);
  EXPECT_EQ(pal[4 * 8], 16);
  EXPECT_EQ(pal[4 * 7], 7);
  EXPECT_EQ(pal[4 * 31], 31);
  // The exchange repeats in each group of 32 entries: 40 is 32 + 8 and so receives colour 32 + 16
  // = 48.
  EXPECT_EQ(pal[4 * 40], 48);
  EXPECT_EQ(pal[4 * 3 + 3], 128);
  for (int j = 0; j < 256; ++j) ASSERT_EQ(pal[4 * j], sg_palette_exchange(j)) << j;
  // Indices copied as they are, row by row.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rp(r)[(i / 4) * 8 + i % 4], uint8_t(i * 17));
  // The 16-bit palette layout: two bytes an entry.
  SgRaster* r16 = raster(4, 2, 0x21, 8);
  ASSERT_EQ(func_004eb8c0(r16, im), 1);
  uint16_t e;
  std::memcpy(&e, rpal(r16) + 2 * 16, 2);
  // Palette entry 16 holds colour 8, whose red gives 8 >> 3 = 1; alpha 255 sets the top bit, for
  // 0x8001.
  EXPECT_EQ(e, 0x8000 | (8 >> 3));
}

TEST_F(RasterConvert, AnEightBitRasterFromAFourBitImageZeroesTheOtherEntries) {
  SgImage* im = image(2, 1, 4);
  for (int i = 0; i < 16; ++i) set_palette(im, i, {uint8_t(100 + i), 1, 1, 255});
  *px(im, 1, 0) = 9;
  SgRaster* r = raster(2, 1, 0x25, 4);
  ASSERT_EQ(func_004eb8c0(r, im), 1);
  const uint8_t* pal = rpal(r);
  EXPECT_EQ(pal[4 * 16], 108);  // colour 8 in the exchanged entry
  EXPECT_EQ(pal[4 * 7], 107);
  // Entry 15 trades places with 23, and a 4-bit image has no colour 23, so it stays zero although
  // 15 is a valid source index.
  EXPECT_EQ(pal[4 * 15], 0);  // colour 23
  for (int j : {24, 100, 255}) EXPECT_EQ(std::vector<uint8_t>(pal + 4 * j, pal + 4 * j + 4), std::vector<uint8_t>(4, 0)) << j;
  EXPECT_EQ(rp(r)[1], 9);
}

TEST_F(RasterConvert, FourBitPixelsFollowTheSubRasterOffset) {
  SgImage* im = image(3, 2, 4);
  for (int i = 0; i < 16; ++i) set_palette(im, i, {uint8_t(i), 0, 0, 255});
  const uint8_t v[6] = {1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 6; ++i) *px(im, i % 3, i / 3) = uint8_t(0x30 | v[i]);  // high bits masked
  SgRaster* even = raster(3, 2, 0x45, 4);
  ASSERT_EQ(func_004eb8c0(even, im), 1);
  // Pixels 1 and 2 share the first byte as 0x21. The third pixel fills only a low nibble, so the
  // filler's high nibble remains in 0xE3.
  EXPECT_EQ(std::vector<uint8_t>(rp(even), rp(even) + 8), (std::vector<uint8_t>{0x21, 0xE3, 0xEE, 0xEE, 0x54, 0xE6, 0xEE, 0xEE}));
  SgRaster* odd = raster(3, 2, 0x45, 4);
  odd->offsetX = 1;
  ASSERT_EQ(func_004eb8c0(odd, im), 1);
  // The first pixel goes into the high nibble; the low nibble is kept.
  EXPECT_EQ(std::vector<uint8_t>(rp(odd), rp(odd) + 8), (std::vector<uint8_t>{0x1E, 0x32, 0xEE, 0xEE, 0x4E, 0x65, 0xEE, 0xEE}));
  // Unlike 8-bit palettes, 4-bit ones are not exchanged; otherwise colour 9 would have moved to
  // entry 17.
  EXPECT_EQ(rpal(odd)[4 * 9], 9);  // 16 entries in index order
  EXPECT_EQ(rpal(odd)[4 * 9 + 3], 128);
  // Format 0x05 has neither palette bit set, so the palettised writer refuses it.
  EXPECT_EQ(func_004eb8c0(raster(3, 2, 0x05, 4), im), 0);
}

// The order of a quantised palette is the quantiser's own affair, so each pixel's colour is looked
// up through its index instead of expecting fixed index values.
TEST_F(RasterConvert, QuantisedImagesGiveTheirColoursBackThroughThePalette) {
  SgImage* im = image(4, 4, 32);
  const std::array<uint8_t, 4> colours[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  for (int i = 0; i < 16; ++i) std::memcpy(px(im, i % 4, i / 4), colours[i % 3].data(), 4);
  for (uint8_t format : {0x25, 0x45}) {
    const bool four = format == 0x45;
    SgRaster* r = raster(4, 4, format, four ? 2 : 4);
    ASSERT_EQ(func_004eb8c0(r, im), 1) << int(format);
    for (int i = 0; i < 16; ++i) {
      const uint8_t* row = rp(r) + (i / 4) * r->stride;
      // The quantiser packs from the low nibble.
      const uint32_t index = four ? (row[(i % 4) / 2] >> (4 * (i % 2))) & 15 : row[i % 4];
      // An 8-bit raster stores the plain index while its palette is exchanged, so the lookup must
      // apply the same exchange. The 4-bit palette is read directly.
      const uint8_t* e = rpal(r) + 4 * (four ? index : sg_palette_exchange(index));
      EXPECT_EQ(std::vector<uint8_t>(e, e + 4),
                (std::vector<uint8_t>{colours[i % 3][0], colours[i % 3][1], colours[i % 3][2], 128}))
          << int(format) << " " << i;
    }
  }
}

TEST_F(RasterConvert, TheQuantiserStartsInTheLowNibbleWhateverTheOffset) {
  SgImage* im = image(2, 1, 8);
  set_palette(im, 0, {255, 0, 0, 255});
  set_palette(im, 1, {0, 0, 255, 255});
  *px(im, 1, 0) = 1;
  // An 8-bit image has too many possible indices for a 4-bit raster, so this goes through the
  // quantiser. The one-byte row holds both pixels.
  SgRaster* r = raster(2, 1, 0x45, 1);
  r->offsetX = 1;  // the direct 4-bit path would start in the high nibble here
  ASSERT_EQ(func_004eb8c0(r, im), 1);
  const uint8_t b = rp(r)[0];
  const uint8_t* first = rpal(r) + 4 * (b & 15);
  const uint8_t* second = rpal(r) + 4 * (b >> 4);
  EXPECT_EQ(Bytes(first, first + 3), (Bytes{255, 0, 0}));
  EXPECT_EQ(Bytes(second, second + 3), (Bytes{0, 0, 255}));
}

TEST_F(RasterConvert, SetImageLocksWhatIsNotLockedAndRefusesAnotherSize) {
  SgImage* im = image(2, 2, 8);
  set_palette(im, 1, {9, 9, 9, 255});
  *px(im, 1, 1) = 1;
  SgRaster* r = raster(2, 2, 0x25, 4);
  EXPECT_EQ(func_004ebfb0(r, im, 0), 1);
  EXPECT_EQ(gLocks.pixels, 1);
  EXPECT_EQ(gLocks.pixelsOut, 1);
  EXPECT_EQ(gLocks.palette, 1);
  EXPECT_EQ(gLocks.paletteOut, 1);
  EXPECT_EQ(rp(r)[4 + 1], 1);
  gLocks = Locks{};
  // With both lock flags already set, the call must neither lock nor unlock.
  r->privateFlags = kSgRasterPixelsLockedWrite | kSgRasterPaletteLockedWrite;
  EXPECT_EQ(func_004ebfb0(r, im, 0), 1);
  EXPECT_EQ(gLocks.pixels + gLocks.pixelsOut + gLocks.palette + gLocks.paletteOut, 0);
  EXPECT_EQ(r->privateFlags, kSgRasterPixelsLockedWrite | kSgRasterPaletteLockedWrite);  // held locks stay held
  r->privateFlags = 0;
  gLocks = Locks{};
  // The palette lock is refused after the pixels have been locked, which exercises the path that
  // has to undo the first lock.
  gLocks.failPalette = true;
  EXPECT_EQ(func_004ebfb0(r, im, 0), 0);
  EXPECT_EQ(gLocks.pixels, 1);
  EXPECT_EQ(gLocks.pixelsOut, 1);  // the pixel lock is given back
  gLocks = Locks{};
  SgImage* big = image(4, 2, 8);
  EXPECT_EQ(func_004ebfb0(r, big, 0), 0);
  // The size check comes before any locking, so a refused image leaves nothing to give back.
  EXPECT_EQ(gLocks.pixels, 0);
  // True colour: no palette lock.
  SgImage* tc = image(2, 2, 32);
  SgRaster* t = raster(2, 2, 5, 8);
  EXPECT_EQ(func_004ebfb0(t, tc, 0), 1);
  EXPECT_EQ(gLocks.palette, 0);
}

}  // namespace
