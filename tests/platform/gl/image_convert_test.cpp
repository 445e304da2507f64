// Image and raster conversions and the small driver entries: pixel packing both ways, palettes
// through both conversions, the raster format an image asks for, mipmap K and L, the raster
// context record, the clipper words and the texture stream extension.
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/gl/image_convert.h"
#include "raster_gl_fixture.h"
#include "sg/sg.h"
#include "sg/sg_texture.h"
#include "sg_test_arena.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr GuestAddress kImages = 0x1E00000;  // image records, pixels and palettes

class ImageConvert : public RasterGl {
 protected:
  void SetUp() override {
    RasterGl::SetUp();
    memset(qz_g2h(kImages), 0, 0x80000);
    next_image_ = kImages;
  }
  GuestAddress take(uint32_t n) {
    const GuestAddress a = next_image_;
    next_image_ += (n + 15) & ~15u;
    return a;
  }
  SgImage* image(int32_t w, int32_t h, int32_t depth) {
    auto* im = static_cast<SgImage*>(qz_g2h(take(sizeof(SgImage))));
    im->width = w, im->height = h, im->depth = depth;
    im->stride = depth == 32 ? w * 4 : w;
    im->pixels = take(uint32_t(im->stride * h));
    if (depth <= 8) im->palette = take(4u << depth);
    return im;
  }
  static uint8_t* bytes(GuestAddress a) { return static_cast<uint8_t*>(qz_g2h(a)); }
  GuestAddress next_image_ = kImages;
};

TEST_F(ImageConvert, ColourToPixelPacksTheLayoutsTheUploadReads) {
  struct Case {
    uint8_t c[4];
    int32_t flags;
    int ok;
    uint32_t pixel;
  } cases[] = {
      {{255, 0, 0, 255}, 0x0500, 1, 0xFF0000FF}, {{255, 0, 0, 255}, 0x0100, 1, 0xFC00},
      {{255, 0, 0, 255}, 0x0600, 1, 0xFF0000FF}, {{1, 2, 3, 127}, 0x0504, 1, 0x7F030201},
      {{8, 16, 248, 127}, 0x0000, 1, 0x045F},    {{255, 0, 0, 255}, 0x0200, 0, 0},
      {{255, 0, 0, 255}, 0x0400, 0, 0},          {{255, 0, 0, 255}, 0x2000 | 0x0800, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t pixel = 0xDEADBEEF;
    EXPECT_EQ(func_004e96c0(&pixel, const_cast<uint8_t*>(c.c), c.flags), c.ok) << std::hex << c.flags;
    if (c.ok) {
      EXPECT_EQ(pixel, c.pixel) << std::hex << c.flags;
    }
  }
}

TEST_F(ImageConvert, PixelToColourReadsTheLayoutsTheUploadReads) {
  struct Case {
    uint32_t pixel;
    int32_t flags;
    Bytes colour;
  } cases[] = {
      {0x80FF00FF, 0x0500, {255, 0, 255, 128}}, {0x40FF00FF, 0x0500, {255, 0, 255, 64}},
      {0x00010203, 0x0500, {3, 2, 1, 0}},       {0x12345678, 0x0600, {0x78, 0x56, 0x34, 255}},
      {0x801F, 0x0100, {0, 0, 248, 255}},       {0x7C00, 0x0000, {248, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    uint8_t out[4] = {};
    uint32_t pixel = c.pixel;
    EXPECT_EQ(func_004e97c0(out, &pixel, c.flags), 1);
    EXPECT_EQ(Bytes(out, out + 4), c.colour) << std::hex << c.pixel;
  }
  uint8_t out[4];
  uint32_t pixel = 0;
  EXPECT_EQ(func_004e97c0(out, &pixel, 0x0300), 0);
}

TEST_F(ImageConvert, AnEightBitPaletteGoesInAsConsoleAlphaAndComesBackAs255) {
  SgRaster* r = make(4, 2, 0x2504);
  ASSERT_NE(r, nullptr);
  SgImage* im = image(4, 2, 8);
  for (int i = 0; i < 8; ++i) bytes(im->pixels)[i] = uint8_t(i * 3);
  for (int i = 0; i < 256; ++i) {
    uint8_t* e = bytes(im->palette) + 4 * i;
    e[0] = uint8_t(i), e[1] = uint8_t(255 - i), e[2] = 7, e[3] = i == 9 ? 254 : 255;
  }
  ASSERT_EQ(_sgGsRasterSetImage(r, im), 1);
  // Entry 8 lies at position 16 of the console order, alpha 255 -> 128, 254 -> 127.
  EXPECT_EQ(Bytes(palette(r) + 16 * 4, palette(r) + 16 * 4 + 4), (Bytes{8, 247, 7, 128}));
  EXPECT_EQ(palette(r)[17 * 4 + 3], 127);  // entry 9 at position 17
  // The swap runs both ways: entry 16 (bit 4 set) lies at position 8, entry 24 (both bits) stays.
  EXPECT_EQ(Bytes(palette(r) + 8 * 4, palette(r) + 8 * 4 + 4), (Bytes{16, 239, 7, 128}));
  EXPECT_EQ(Bytes(palette(r) + 24 * 4, palette(r) + 24 * 4 + 4), (Bytes{24, 231, 7, 128}));
  SgImage* back = image(4, 2, 8);
  ASSERT_EQ(func_004e9aa0(back, r, 0), 1);
  EXPECT_EQ(memcmp(bytes(back->pixels), bytes(im->pixels), 8), 0);
  EXPECT_EQ(Bytes(bytes(back->palette) + 32, bytes(back->palette) + 36), (Bytes{8, 247, 7, 255}));
  EXPECT_EQ(bytes(back->palette)[9 * 4 + 3], 254);
  EXPECT_EQ(Bytes(bytes(back->palette) + 16 * 4, bytes(back->palette) + 16 * 4 + 4), (Bytes{16, 239, 7, 255}));
  // A 4-bit raster packs two indices a byte, the even pixel low.
  SgRaster* r4 = make(3, 1, 0x4504);
  SgImage* im4 = image(3, 1, 4);
  bytes(im4->pixels)[0] = 0x11, bytes(im4->pixels)[1] = 2, bytes(im4->pixels)[2] = 3;
  ASSERT_EQ(_sgGsRasterSetImage(r4, im4), 1);
  GuestAddress px = 0;
  ASSERT_EQ(func_004de0a0(&px, r4, 2), 1);
  EXPECT_EQ(bytes(px)[0], 0x21);
  EXPECT_EQ(bytes(px)[1] & 0xF, 3);
  func_004dece0(nullptr, r4, 0);
  // An image of the wrong depth for the palette is refused.
  EXPECT_EQ(_sgGsRasterSetImage(r4, im), 0);
  EXPECT_EQ(func_004e9aa0(im, r4, 0), 0);
}

TEST_F(ImageConvert, DirectRastersTakeImageColoursInTheirOwnLayouts) {
  struct Case {
    int32_t flags;
    Bytes stored;
  } cases[] = {
      {0x0104, {0x00, 0xFC}},  // 1555: alpha, red high
      {0x0204, {0x00, 0xF8}},  // 565
      {0x0304, {0x00, 0xFF}},  // 4444
      {0x0404, {85}},          // LUM8
      {0x0604, {255, 0, 0}},
      {0x0504, {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SgRaster* r = make(1, 1, c.flags);
    ASSERT_NE(r, nullptr);
    SgImage* im = image(1, 1, 32);
    const uint8_t red[4] = {255, 0, 0, 255};
    memcpy(bytes(im->pixels), red, 4);
    ASSERT_EQ(_sgGsRasterSetImage(r, im), 1);
    GuestAddress px = 0;
    ASSERT_EQ(func_004de0a0(&px, r, 2), 1);
    EXPECT_EQ(Bytes(bytes(px), bytes(px) + c.stored.size()), c.stored) << std::hex << c.flags;
    func_004dece0(nullptr, r, 0);
    // What the screen shows: the upload's reading of the stored pixel is red.
    const Bytes shown = read_texture(qzgl_raster_texture(r), 1, 1);
    if (c.flags != 0x0404) {
      EXPECT_EQ(shown[0], 255) << std::hex << c.flags;
      EXPECT_EQ(shown[1] | shown[2], 0) << std::hex << c.flags;
    }
  }
  // Through an indexed image's palette, and an indexed image without palette fails.
  SgRaster* r = make(2, 1, 0x0504);
  SgImage* im = image(2, 1, 8);
  bytes(im->pixels)[1] = 5;
  memcpy(bytes(im->palette) + 20, Bytes{1, 2, 3, 4}.data(), 4);
  ASSERT_EQ(_sgGsRasterSetImage(r, im), 1);
  GuestAddress px = 0;
  ASSERT_EQ(func_004de0a0(&px, r, 2), 1);
  EXPECT_EQ(Bytes(bytes(px) + 4, bytes(px) + 8), (Bytes{1, 2, 3, 4}));
  func_004dece0(nullptr, r, 0);
  im->palette = 0;
  EXPECT_EQ(_sgGsRasterSetImage(r, im), 0);
}

// One colour written into a raster through every conversion road of the device (the colour-to-
// pixel packing stored through a lock, the set-image of 32-bit, 8-bit and 4-bit images into each
// direct format and into both palette formats) shows as that colour in the GL texture, as the
// upload's table reads each format; the pixel read back through pixel-to-colour is the colour too
// (its fields are multiples of 8, so no bits are lost in 16 bits).
TEST_F(ImageConvert, OneColourThroughEveryConversionRoadReadsBackFromTheTexture) {
  const uint8_t colour[4] = {200, 96, 40, 255};
  auto w5 = [](uint32_t v) { return uint8_t((v >> 3) << 3 | (v >> 3) >> 2); };
  auto w6 = [](uint32_t v) { return uint8_t((v >> 2) << 2 | (v >> 2) >> 4); };
  auto w4 = [](uint32_t v) { return uint8_t((v >> 4) * 17); };
  const uint8_t lum = uint8_t((200 + 96 + 40) / 3);
  struct Format {
    int32_t flags;
    const char* name;
    Bytes shown;
    uint32_t bytes;  // per pixel in the block
  } direct[] = {
      {0x0104, "1555", {w5(200), w5(96), w5(40), 255}, 2}, {0x0204, "565", {w5(200), w6(96), w5(40), 255}, 2},
      {0x0304, "4444", {w4(200), w4(96), w4(40), 255}, 2}, {0x0404, "LUM8", {lum, lum, lum, 255}, 1},
      {0x0604, "888", {200, 96, 40, 255}, 3},              {0x0504, "8888", {200, 96, 40, 255}, 4},
  };
  auto shown = [&](SgRaster* r) { return read_texture(qzgl_raster_texture(r), 1, 1); };

  // The colour-to-pixel packing of the formats it packs, stored through a write lock.
  for (const Format& f : direct) {
    if (f.flags != 0x0104 && f.flags != 0x0504 && f.flags != 0x0604) continue;
    SgRaster* r = make(1, 1, f.flags);
    ASSERT_NE(r, nullptr) << f.name;
    uint32_t pixel = 0;
    ASSERT_EQ(func_004e96c0(&pixel, const_cast<uint8_t*>(colour), f.flags), 1) << f.name;
    GuestAddress px = 0;
    ASSERT_EQ(func_004de0a0(&px, r, 1), 1) << f.name;
    memcpy(bytes(px), &pixel, f.bytes);
    func_004dece0(nullptr, r, 0);
    EXPECT_EQ(shown(r), f.shown) << "colour to pixel, " << f.name;
    uint8_t back[4] = {};
    ASSERT_EQ(func_004e97c0(back, &pixel, f.flags), 1) << f.name;
    // Pixel to colour gives the packed fields back unwidened: this colour's are multiples of 8.
    EXPECT_EQ(Bytes(back, back + 4), Bytes(colour, colour + 4)) << "pixel to colour, " << f.name;
  }

  // The set-image of a 32-bit image and of 8-bit and 4-bit images whose palette holds the colour.
  for (int32_t depth : {32, 8, 4}) {
    for (const Format& f : direct) {
      SgRaster* r = make(1, 1, f.flags);
      ASSERT_NE(r, nullptr) << f.name;
      SgImage* im = image(1, 1, depth);
      if (depth == 32) {
        memcpy(bytes(im->pixels), colour, 4);
      } else {
        bytes(im->pixels)[0] = 3;
        memcpy(bytes(im->palette) + 12, colour, 4);
      }
      ASSERT_EQ(_sgGsRasterSetImage(r, im), 1) << f.name << " from depth " << depth;
      EXPECT_EQ(shown(r), f.shown) << "set-image, " << f.name << " from depth " << depth;
    }
  }
  for (const auto& [flags, depth] : {std::pair{0x2504, 8}, std::pair{0x4504, 4}}) {
    SgRaster* r = make(1, 1, flags);
    ASSERT_NE(r, nullptr) << std::hex << flags;
    SgImage* im = image(1, 1, depth);
    bytes(im->pixels)[0] = 3;
    memcpy(bytes(im->palette) + 12, colour, 4);
    ASSERT_EQ(_sgGsRasterSetImage(r, im), 1) << std::hex << flags;
    EXPECT_EQ(shown(r), (Bytes{200, 96, 40, 255})) << "set-image, palette raster " << std::hex << flags;
  }
}

TEST_F(ImageConvert, ImageFromRasterCopies8888AndRefuses565) {
  SgRaster* r = make(2, 2, 0x0504);
  const Bytes px = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(fill(r, px), 1);
  SgImage* im = image(2, 2, 32);
  ASSERT_EQ(func_004e9aa0(im, r, 0), 1);
  EXPECT_EQ(Bytes(bytes(im->pixels), bytes(im->pixels) + 16), px);
  SgRaster* r565 = make(2, 2, 0x0204);
  EXPECT_EQ(func_004e9aa0(im, r565, 0), 0);
  EXPECT_EQ(func_004e9aa0(im, nullptr, 0), 0);
}

TEST_F(ImageConvert, TheRasterFormatOfAnImage) {
  struct Case {
    int32_t w, h, depth, flags, ok, rw, rh;
    uint8_t type, format;
  } cases[] = {
      {300, 200, 8, 0x0004, 1, 512, 256, 4, 0x25},  {2048, 16, 32, 0x0004, 1, 1024, 16, 4, 0x05},
      {3, 5, 4, 0x9004, 1, 4, 8, 4, 0xD5},          {300, 200, 32, 0x0000, 1, 300, 200, 0, 0x01},
      {300, 200, 32, 0x0600, 1, 300, 200, 0, 0x06}, {8, 8, 32, 0x0001, 1, 8, 8, 1, 0x00},
      {8, 8, 32, 0x0002, 1, 8, 8, 2, 0x05},         {8, 8, 32, 0x0005, 1, 8, 8, 5, 0x05},
      {8, 8, 32, 0x0003, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SgImage* im = image(c.w, c.h, c.depth);
    SgRaster out{};
    out.depth = 99;
    EXPECT_EQ(_sgGsImageFindRasterFormat(&out, im, c.flags | 0x10), c.ok) << c.w << " " << std::hex << c.flags;
    if (!c.ok) continue;
    EXPECT_EQ(out.width, c.rw);
    EXPECT_EQ(out.height, c.rh);
    EXPECT_EQ(out.depth, 0);
    EXPECT_EQ(out.type, c.type);
    EXPECT_EQ(out.flags, 0x10);
    EXPECT_EQ(out.format, c.format) << std::hex << c.flags;
  }
}

TEST_F(ImageConvert, MipmapKAndLAreClampedAndStored) {
  SgRaster* r = make(4, 4, 0x0504);
  SgTexture tex{};
  tex.raster = qz_h2g(r);
  QzglRasterRecord* rec = qzgl_raster_find(r);
  ASSERT_NE(rec, nullptr);
  struct Case {
    float k;
    int16_t stored;
  } cases[] = {{1.5f, 24}, {-200.0f, -2048}, {500.0f, 2047}, {-0.99f, -15}, {0.0f, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(SgpGsTextureSetMipmapK(&tex, c.k), &tex);
    EXPECT_EQ(rec->mipmap_k, c.stored) << c.k;
  }
  for (auto [l, stored] : {std::pair<uint32_t, uint8_t>{7, 3}, {2, 2}, {3, 3}}) {
    EXPECT_EQ(qzonly_func_003f68a0(&tex, l), &tex);
    EXPECT_EQ(rec->mipmap_l, stored);
  }
  EXPECT_EQ(SgpGsTextureSetMipmapK(nullptr, 1.0f), nullptr);
  SgTexture bare{};
  EXPECT_EQ(SgpGsTextureSetMipmapK(&bare, 1.0f), nullptr);
  EXPECT_EQ(qzonly_func_003f68a0(&bare, 1), nullptr);
  // A raster without a record: the texture comes back unchanged.
  SgRaster* loose = fresh(4, 4, 0);
  SgTexture other{};
  other.raster = qz_h2g(loose);
  EXPECT_EQ(SgpGsTextureSetMipmapK(&other, 3.0f), &other);
}

TEST_F(ImageConvert, RasterContextClippersAndTheTextureExtension) {
  SgRaster* r = make(64, 32, 0x0504);
  r->offsetX = -3;
  r->offsetY = 7;
  EXPECT_EQ(qzonly_func_00407bd0(nullptr, r, 0), 1);
  EXPECT_EQ(qz_guest_read32(kQzglContextRasterWord), qz_h2g(r));
  EXPECT_EQ(qz_guest_read32(0x965840), uint32_t(-3));
  EXPECT_EQ(qz_guest_read32(0x965844), 7u);
  EXPECT_EQ(qz_guest_read32(0x965848), 64u);
  EXPECT_EQ(qz_guest_read32(0x96584C), 32u);
  EXPECT_EQ(SgpGsSelectTrueTSClipper(5), 1);
  EXPECT_EQ(SgpGsSelectTrueTLClipper(6), 1);
  EXPECT_EQ(qz_guest_read32(0x7CE684), 5u);
  EXPECT_EQ(qz_guest_read32(0x7CD900), 6u);

  const KeptEngineWords kept;
  sgtest::open_engine_base(true);
  SgTexture tex{};
  EXPECT_EQ(func_004d84a0(&tex), 0);
  tex.raster = qz_h2g(r);
  EXPECT_EQ(func_004d84a0(&tex), 4);
  const SgMemory none{0, 0};
  auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, &none));
  EXPECT_EQ(func_004d8440(w, 4, &tex), w);
  SgTexture bare{};
  EXPECT_EQ(func_004d8440(w, 4, &bare), nullptr);
  SgMemory written{0, 0};
  qzsg_SgStreamClose(w, &written);
  ASSERT_EQ(written.length, 4u);
  EXPECT_EQ(qz_guest_read32(written.start), 0xFC0u);
  // The read takes 4 bytes only for a length of 4 and a texture with a raster.
  const GuestAddress data = qz_h2g(sgtest::arena_alloc(8, 0));
  const SgMemory six{data, 6};
  auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &six));
  EXPECT_EQ(func_004d83c0(s, 8, &tex), nullptr);
  EXPECT_EQ(func_004d83c0(s, 4, &bare), nullptr);
  EXPECT_EQ(func_004d83c0(s, 4, &tex), s);
  EXPECT_EQ(func_004d83c0(s, 4, &tex), nullptr);  // 2 bytes left: a short read
  qzsg_SgStreamClose(s, nullptr);
}

}  // namespace
