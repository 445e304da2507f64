// Platform-independent texture dictionaries (chunk 35) in both layouts, read through the real
// format choice and set-image conversion over a device of the test's own: names, modes, levels
// and resampling, the pixels that reach the raster, hostile counts, names and strings, and where
// the stream stands afterwards.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "chunk_builder.h"
#include "platform/guestlib/engine_shims.h"
#include "sg/sg_image.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_pi_texdict.h"
#include "sg/sg_raster_convert.h"
#include "sg/sg_texture.h"
#include "sg_fixture.h"
#include "sg_raster_device.h"

namespace {

using namespace sgtest;
using namespace rasterdev;
using Bytes = std::vector<uint8_t>;

// ---- Chunk data ----
struct Image {
  int32_t w = 2, h = 2, depth = 32;
  uint8_t seed = 10;
  int32_t storedDepth = 0;  // a depth written in place of the true one
};
// Pixel (x, y) of a 32-bit image: R = seed + x, G = seed + y, B = seed, A = 255; indexed images
// use index (x + y) % 4 over palette entry i = (16 i, 32 i, 48 i, 255).
void add_image(ChunkBuilder& b, const Image& im) {
  const int32_t stride = im.w * (im.depth == 32 ? 4 : 1);
  Bytes head(16);
  const int32_t v[4] = {im.w, im.h, im.storedDepth ? im.storedDepth : im.depth, stride};
  std::memcpy(head.data(), v, 16);
  Bytes rows;
  for (int32_t y = 0; y < im.h; ++y)
    for (int32_t x = 0; x < im.w; ++x) {
      if (im.depth == 32) {
        rows.insert(rows.end(), {uint8_t(im.seed + x), uint8_t(im.seed + y), im.seed, 255});
      } else {
        rows.push_back(uint8_t((x + y) % 4));
      }
    }
  b.begin(kSgChunkImage).chunk(1, head).bytes(rows);
  if (im.depth <= 8)
    for (int i = 0; i < (1 << im.depth); ++i) b.bytes({uint8_t(16 * i), uint8_t(32 * i), uint8_t(48 * i), 255});
  b.end();
}
Bytes name32(const std::string& s) {
  Bytes n(32, 0);
  std::memcpy(n.data(), s.data(), std::min<size_t>(32, s.size()));
  return n;
}
void first_texture(ChunkBuilder& b, const std::string& name, const std::string& mask, uint32_t word,
                   const std::vector<Image>& images, std::optional<int32_t> count = std::nullopt) {
  b.bytes(name32(name)).bytes(name32(mask)).u32(uint32_t(count ? *count : int32_t(images.size()))).u32(word);
  for (const Image& im : images) add_image(b, im);
}
Bytes padded(const std::string& s) {
  Bytes t(s.begin(), s.end());
  do t.push_back(0);
  while (t.size() % 4);
  return t;
}
struct TexChunk {
  uint32_t word = 0x1102;
  std::string name = "tex", mask = "";
  uint32_t stamp = ChunkBuilder::kStamp;
  uint32_t structBytes = 4;
};
void second_texture(ChunkBuilder& b, const std::vector<Image>& images, const TexChunk& t = {}) {
  b.u32(uint32_t(images.size()));
  for (const Image& im : images) add_image(b, im);
  Bytes word(t.structBytes, 0x5A);
  std::memcpy(word.data(), &t.word, std::min<uint32_t>(4, t.structBytes));
  b.begin(kSgChunkTexture).chunk(1, word, ChunkBuilder::stamped(t.stamp)).chunk(2, padded(t.name)).chunk(2, padded(t.mask));
  b.begin(3).end().end();
}
// The stream: the dictionary body, then a marker chunk.
Bytes with_marker(ChunkBuilder b) {
  b.chunk(0x99, Bytes{1, 2, 3, 4});
  return b.build();
}

class PiTexDict : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_streams();
    open_registry();
    ASSERT_TRUE(open_texture_modules(globals()));
  }
  void TearDown() override {
    close_texture_modules(globals());
    Engine::TearDown();
  }
  // Reads the dictionary; `next` receives the type of the chunk that follows (0 when none).
  SgTexDictionary* read(const Bytes& b, uint32_t* next = nullptr) {
    stream_ = read_stream(b);
    ++gDev.blocksMade;
    const GuestAddress d = SgtPITexDictionaryStreamRead(qz_h2g(stream_));
    if (next) {
      uint32_t type = 0, length = 0, version = 0;
      *next = qzsg_SgStreamReadChunkHeader(stream_, &type, &length, &version, nullptr) ? type : 0;
    }
    qzsg_SgStreamClose(stream_, nullptr);
    return d ? qz_guest_ptr<SgTexDictionary>(d) : nullptr;
  }
  static std::vector<SgTexture*> textures(SgTexDictionary* d) {
    std::vector<SgTexture*> v;
    qzsg_SgTexDictionaryForAllTextures(
        d, [](SgTexture* t, void* p) { static_cast<std::vector<SgTexture*>*>(p)->push_back(t); return t; }, &v);
    return v;
  }
  static const uint8_t* level_pixels(const SgTexture* t, int level) {
    return static_cast<const uint8_t*>(qz_g2h(gDev.blocks.at({t->raster, level})));
  }
  static SgRaster* raster_of(const SgTexture* t) { return qz_guest_ptr<SgRaster>(t->raster); }
  // Live arena blocks other than the device's and the streams', after a first read has made the
  // engine's lists.
  int64_t baseline() {
    ChunkBuilder b;
    b.u16(1).u16(0);
    first_texture(b, "warm", "", 1, {Image{1, 1, 32}});
    qzsg_SgTexDictionaryDestroy(read(b.build()));
    return int64_t(arena().live) - gDev.blocksMade;
  }
  SgStream* stream_ = nullptr;
};

TEST_F(PiTexDict, CountZeroGivesAnEmptyDictionaryInBothLayouts) {
  for (const uint16_t layout : {0, 1}) {
    ChunkBuilder b;
    b.u16(0).u16(layout);
    uint32_t next = 0;
    SgTexDictionary* d = read(with_marker(b), &next);
    ASSERT_NE(d, nullptr) << layout;
    EXPECT_TRUE(textures(d).empty());
    EXPECT_EQ(next, 0x99u);
    qzsg_SgTexDictionaryDestroy(d);
  }
  ChunkBuilder shorter;
  shorter.u16(1);
  EXPECT_EQ(read(shorter.build()), nullptr);
}

TEST_F(PiTexDict, FirstLayoutTexturesComeWithNamesModesAndConsolePixels) {
  ChunkBuilder b;
  b.u16(4).u16(0);
  first_texture(b, "wall", "wallm", 0xFFFF3002, {Image{4, 4, 32, 10}});  // U 0, V 3 -> 3, 3
  first_texture(b, "floor", "", 0x0001, {Image{2, 2, 8}});              // U 0, V 0 -> 1, 1
  first_texture(b, "edge", "", 0x0301, {Image{2, 2, 32}});              // U 3, V 0 -> 3, 3
  first_texture(b, std::string(32, 'N'), std::string(32, 'M'), 0x2102, {Image{2, 2, 4}});
  uint32_t next = 0;
  SgTexDictionary* d = read(with_marker(b), &next);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(next, 0x99u);
  const auto ts = textures(d);
  ASSERT_EQ(ts.size(), 4u);
  std::map<std::string, SgTexture*> by;
  for (SgTexture* t : ts) by[std::string(t->name, strnlen(t->name, 32))] = t;
  SgTexture* wall = by.at("wall");
  EXPECT_STREQ(wall->mask, "wallm");
  EXPECT_EQ(wall->filterAddressing & 0xFFFF, 0x3302u);
  EXPECT_EQ(raster_of(wall)->type, 4);
  EXPECT_EQ(raster_of(wall)->format, 0x05);  // one image, filter 2: no levels
  SgTexture* floor = by.at("floor");
  EXPECT_EQ(floor->filterAddressing & 0xFFFF, 0x1101u);
  EXPECT_EQ(raster_of(floor)->format & 0x6F, 0x25);
  SgTexture* edge = by.at("edge");
  EXPECT_EQ(edge->filterAddressing & 0xFFFF, 0x3301u);
  // Console layout: alpha 255 becomes 128.
  const uint8_t* p = level_pixels(wall, 0);
  EXPECT_EQ(Bytes(p + 4 * 5, p + 4 * 6), (Bytes{11, 11, 10, 128}));  // pixel (1, 1)
  // Palette entry 1 in the exchanged order (1 stays), alpha 128.
  const uint8_t* pal = static_cast<const uint8_t*>(qz_g2h(raster_of(floor)->palette));
  EXPECT_EQ(Bytes(pal + 4, pal + 8), (Bytes{16, 32, 48, 128}));
  EXPECT_EQ(level_pixels(floor, 0)[3], 2);  // index (1 + 1) % 4
  // Names of 32 bytes without a terminator stay inside their fields.
  for (SgTexture* t : ts)
    if (t != wall && t != floor && t != edge) {
      EXPECT_EQ(std::string(t->name, strnlen(t->name, 32)).substr(0, 31), std::string(31, 'N'));
      EXPECT_EQ(std::string(t->mask, strnlen(t->mask, 32)).substr(0, 31), std::string(31, 'M'));
      EXPECT_EQ(raster_of(t)->format & 0x6F, 0x45);
    }
  qzsg_SgTexDictionaryDestroy(d);
  EXPECT_EQ(gDev.created, gDev.destroyed);
}

TEST_F(PiTexDict, RasterTypeByLevelCountAndFilterMode) {
  const struct {
    uint32_t filter;
    int images;
    uint8_t mipBits;  // format byte bits 0x80 and 0x10
  } cases[] = {{1, 1, 0}, {2, 1, 0}, {0, 1, 0x90}, {3, 1, 0x90}, {6, 1, 0x90}, {1, 2, 0x80}, {4, 3, 0x80}};
  for (const auto& c : cases) {
    gDev = Device{};
    gDev.levels = 3;
    ChunkBuilder b;
    b.u16(1).u16(0);
    std::vector<Image> images;
    for (int i = 0; i < c.images; ++i) images.push_back(Image{4 >> i, 4 >> i, 32, uint8_t(10 * i)});
    first_texture(b, "t", "", c.filter, images);
    SgTexDictionary* d = read(b.build());
    ASSERT_NE(d, nullptr);
    const auto ts = textures(d);
    ASSERT_EQ(ts.size(), 1u);
    EXPECT_EQ(raster_of(ts[0])->format & 0x90, c.mipBits) << c.filter << "/" << c.images;
    // Stored levels go in with the automatic-level flag cleared, and it is restored after.
    ASSERT_EQ(gDev.uploads.size(), size_t(c.mipBits ? std::min(3, c.images) : 1));
    for (const Upload& u : gDev.uploads) EXPECT_EQ(u.format & 0x10, c.images >= 2 ? 0 : c.mipBits & 0x10);
    qzsg_SgTexDictionaryDestroy(d);
  }
}

TEST_F(PiTexDict, AnotherRasterSizeResamplesEveryLevelToHalfThePrevious) {
  gDev.levels = 4;
  ChunkBuilder b;
  b.u16(1).u16(0);
  // 6 x 3 rounds down to 4 x 2; the levels come to 4 x 2, 2 x 1, 1 x 1 (never below 1).
  first_texture(b, "t", "", 0, {Image{6, 3, 32}, Image{3, 2, 32}, Image{2, 1, 32}});
  SgTexDictionary* d = read(b.build());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(gDev.uploads.size(), 3u);
  const int32_t want[3][2] = {{4, 2}, {2, 1}, {1, 1}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(gDev.uploads[i].level, i);
    EXPECT_EQ(gDev.uploads[i].width, want[i][0]) << i;
    EXPECT_EQ(gDev.uploads[i].height, want[i][1]) << i;
    EXPECT_EQ(gDev.uploads[i].depth, 32);
  }
  qzsg_SgTexDictionaryDestroy(d);
  // An 8-bit image whose raster is resized still converts (quantised into the palettised raster).
  gDev = Device{};
  ChunkBuilder p;
  p.u16(1).u16(0);
  first_texture(p, "p", "", 1, {Image{3, 3, 8}});
  d = read(p.build());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(gDev.uploads.size(), 1u);
  EXPECT_EQ(gDev.uploads[0].width, 2);
  EXPECT_EQ(gDev.uploads[0].format & 0x60, 0x20);
  qzsg_SgTexDictionaryDestroy(d);
}

TEST_F(PiTexDict, AFailedFirstLayoutTextureEndsTheReadAtTheChunkEnd) {
  const int64_t live = baseline();
  ChunkBuilder b;
  b.u16(4).u16(0);
  first_texture(b, "good", "", 1, {Image{2, 2, 32}});
  first_texture(b, "bad", "", 1, {Image{2, 2, 32}, Image{2, 2, 32, 1, 7}, Image{1, 1, 32}});  // depth 7
  first_texture(b, "after", "", 1, {Image{2, 2, 32}});
  first_texture(b, "last", "", 1, {Image{2, 2, 32}, Image{1, 1, 32}});
  uint32_t next = 0;
  SgTexDictionary* d = read(with_marker(b), &next);
  ASSERT_NE(d, nullptr);
  const auto ts = textures(d);
  ASSERT_EQ(ts.size(), 1u);
  EXPECT_STREQ(ts[0]->name, "good");
  EXPECT_EQ(next, 0x99u);
  qzsg_SgTexDictionaryDestroy(d);
  EXPECT_EQ(gDev.created, gDev.destroyed);
  EXPECT_EQ(int64_t(arena().live) - gDev.blocksMade, live);  // nothing of the reads is left

  // Hostile level counts: 0, negative, above 32.
  for (const int32_t count : {0, -1, 33, 0x40000001}) {
    ChunkBuilder h;
    h.u16(2).u16(0);
    first_texture(h, "h", "", 1, {Image{1, 1, 32}}, count);
    first_texture(h, "next", "", 1, {Image{1, 1, 32}});
    d = read(with_marker(h), &next);
    ASSERT_NE(d, nullptr) << count;
    EXPECT_TRUE(textures(d).empty()) << count;
    qzsg_SgTexDictionaryDestroy(d);
  }
  EXPECT_EQ(int64_t(arena().live) - gDev.blocksMade, live);  // nothing of the reads is left
}

TEST_F(PiTexDict, SecondLayoutTexturesReadTheirTextureChunk) {
  SgTexDictionary* before = static_cast<SgTexDictionary*>(qzsg_SgTexDictionaryCreate());
  qzsg_SgTexDictionarySetCurrent(before);
  ChunkBuilder b;
  b.u16(2).u16(1);
  second_texture(b, {Image{4, 4, 32}}, TexChunk{0xABCD0302, "first", "firstm"});  // V 0 takes U
  second_texture(b, {Image{2, 2, 8}, Image{1, 1, 8}}, TexChunk{0x1101, "second", "", ChunkBuilder::kStamp, 12});
  uint32_t next = 0;
  SgTexDictionary* d = read(with_marker(b), &next);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(next, 0x99u);
  EXPECT_EQ(qzsg_SgTexDictionaryGetCurrent(), before);
  EXPECT_TRUE(textures(before).empty());
  const auto ts = textures(d);
  ASSERT_EQ(ts.size(), 2u);
  for (SgTexture* t : ts) {
    if (std::string(t->name) == "first") {
      EXPECT_STREQ(t->mask, "firstm");
      EXPECT_EQ(t->filterAddressing, 0x3302u);  // the upper 16 bits dropped
      EXPECT_EQ(raster_of(t)->format & 0x90, 0);
    } else {
      EXPECT_STREQ(t->name, "second");
      EXPECT_EQ(t->filterAddressing, 0x1101u);
      EXPECT_EQ(raster_of(t)->format & 0x80, 0x80);
    }
  }
  qzsg_SgTexDictionaryDestroy(d);
  qzsg_SgTexDictionaryDestroy(before);
}

TEST_F(PiTexDict, TextureChunkVersionsAndHostileStringsInTheSecondLayout) {
  const int64_t live = baseline();
  const struct {
    uint32_t version;
    bool ok;
  } versions[] = {{0x34FFF, false}, {0x35000, true}, {0x37002, true}, {0x37003, false}};
  for (const auto& v : versions) {
    SgTexDictionary* before = static_cast<SgTexDictionary*>(qzsg_SgTexDictionaryCreate());
    qzsg_SgTexDictionarySetCurrent(before);
    ChunkBuilder b;
    b.u16(2).u16(1);
    second_texture(b, {Image{2, 2, 32}});
    second_texture(b, {Image{2, 2, 32}}, TexChunk{0x1101, "v", "", ChunkBuilder::stamp(v.version, 0x37)});
    take_error();
    SgTexDictionary* d = read(b.build());
    EXPECT_EQ(d != nullptr, v.ok) << std::hex << v.version;
    EXPECT_EQ(qzsg_SgTexDictionaryGetCurrent(), before);
    if (!v.ok) {
      EXPECT_EQ(take_error().code, kSgErrBadVersion);
    }
    if (d) qzsg_SgTexDictionaryDestroy(d);
    qzsg_SgTexDictionaryDestroy(before);
  }
  EXPECT_EQ(gDev.created, gDev.destroyed);
  const TexChunk hostile[] = {{0x1101, std::string(128, 'x'), ""}, {0x1101, "n", std::string(200, 'y')},
                              {0x1101, "short", "", ChunkBuilder::kStamp, 2}};
  for (const TexChunk& t : hostile) {
    ChunkBuilder b;
    b.u16(1).u16(1);
    second_texture(b, {Image{2, 2, 32}}, t);
    EXPECT_EQ(read(b.build()), nullptr) << t.name.size() << "/" << t.structBytes;
  }
  // 127 bytes still fit.
  ChunkBuilder fits;
  fits.u16(1).u16(1);
  second_texture(fits, {Image{2, 2, 32}}, TexChunk{0x1101, std::string(127, 'z'), ""});
  SgTexDictionary* d = read(fits.build());
  ASSERT_NE(d, nullptr);
  qzsg_SgTexDictionaryDestroy(d);
  for (const int32_t count : {0, -4, 33}) {
    ChunkBuilder b;
    b.u16(1).u16(1).u32(uint32_t(count));
    EXPECT_EQ(read(b.build()), nullptr) << count;
  }
  qzsg_SgTexDictionarySetCurrent(nullptr);
  EXPECT_EQ(gDev.created, gDev.destroyed);
  EXPECT_EQ(int64_t(arena().live) - gDev.blocksMade, live);  // nothing of the reads is left
}

TEST_F(PiTexDict, ImageChunksWithBadStructsAreRefusedThroughTheGameEntry) {
  ChunkBuilder b;
  const int32_t head[4] = {4, 4, 32, 8};  // a stored stride shorter than the row
  Bytes h(16);
  std::memcpy(h.data(), head, 16);
  b.chunk(1, h).bytes(Bytes(32, 1));
  SgStream* s = read_stream(b.build());
  const GuestAddress im = func_004cd750(qz_h2g(s));
  ASSERT_NE(im, 0u);
  EXPECT_EQ(qz_guest_ptr<SgImage>(im)->width, 4);
  qzsg_SgImageDestroy(qz_g2h(im));
  for (const auto& v : std::vector<std::array<int32_t, 4>>{{0, 4, 32, 16}, {4, 4, 7, 16}, {0x7FFFFFFF, 2, 32, 16}, {4, -1, 32, 16}}) {
    ChunkBuilder c;
    Bytes hv(16);
    std::memcpy(hv.data(), v.data(), 16);
    c.chunk(1, hv).bytes(Bytes(64, 1));
    EXPECT_EQ(func_004cd750(qz_h2g(read_stream(c.build()))), 0u) << v[0] << "x" << v[1] << "x" << v[2];
  }
  ChunkBuilder cut;  // rows cut short
  cut.chunk(1, h).bytes(Bytes(20, 1));
  EXPECT_EQ(func_004cd750(qz_h2g(read_stream(cut.build()))), 0u);
}

}  // namespace

namespace {

// The format choice of the driver, but with a depth of 8 reported (as a device that derives
// depths would): a resized 8-bit choice is replaced by an 8888 raster, or 1555 when that fails.
int32_t find_format_depth8(void* record, void* image, int32_t flags) {
  const int32_t ok = func_004e98a0(record, image, flags);
  static_cast<SgRaster*>(record)->depth = 8;
  return ok;
}

TEST_F(PiTexDict, AResizedEightBitChoiceBecomes8888Else1555) {
  qz_guest_write32(kSgStandardFunctions + 4 * 9, fn(&find_format_depth8, "ippi"));
  for (const bool fail32 : {false, true}) {
    gDev = Device{};
    gDev.failCreate32 = fail32;
    ChunkBuilder b;
    b.u16(1).u16(0);
    first_texture(b, "p", "", 1, {Image{3, 3, 8}});
    SgTexDictionary* d = read(b.build());
    ASSERT_NE(d, nullptr);
    const auto ts = textures(d);
    ASSERT_EQ(ts.size(), 1u);
    EXPECT_EQ(raster_of(ts[0])->format, fail32 ? 0x01 : 0x05) << fail32;
    EXPECT_EQ(raster_of(ts[0])->width, 2);
    ASSERT_EQ(gDev.uploads.size(), 1u);
    EXPECT_EQ(gDev.uploads[0].depth, 32);  // the resampled image
    qzsg_SgTexDictionaryDestroy(d);
    EXPECT_EQ(gDev.created, gDev.destroyed);
  }
}

TEST_F(PiTexDict, ImagesAreGammaCorrectedBeforeTheUpload) {
  qzsg_func_003ebff0(2.0f);
  uint8_t want[4] = {11, 11, 10, 255};  // pixel (1, 1) of the stored image
  qzsg_SgRGBAGammaCorrect(want);
  ASSERT_NE(want[0], 11);  // the table changes the colour
  ChunkBuilder b;
  b.u16(1).u16(0);
  first_texture(b, "g", "", 1, {Image{2, 2, 32, 10}});
  SgTexDictionary* d = read(b.build());
  ASSERT_NE(d, nullptr);
  const uint8_t* p = level_pixels(textures(d)[0], 0);
  EXPECT_EQ(Bytes(p + 12, p + 15), Bytes(want, want + 3));
  EXPECT_NE(raster_of(textures(d)[0])->privateFlags & kSgRasterGammaCorrected, 0);
  qzsg_SgTexDictionaryDestroy(d);
}

}  // namespace

namespace {

TEST_F(PiTexDict, AnImageTooWideToResampleFailsItsTexture) {
  const int64_t live = baseline();
  // 40,000 pixels: the device's 1,024 would need a resample whose 16.16 positions overflow.
  ChunkBuilder b;
  b.u16(2).u16(0);
  first_texture(b, "wide", "", 1, {Image{40000, 1, 8}});
  first_texture(b, "next", "", 1, {Image{2, 2, 32}});
  uint32_t next = 0;
  SgTexDictionary* d = read(with_marker(b), &next);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(textures(d).empty());
  EXPECT_EQ(next, 0x99u);
  qzsg_SgTexDictionaryDestroy(d);
  EXPECT_EQ(gDev.created, gDev.destroyed);
  EXPECT_EQ(int64_t(arena().live) - gDev.blocksMade, live);
}

}  // namespace

namespace {

TEST_F(PiTexDict, FourBitIndicesAboveFifteenReadTheirSixteenEntriesWhenResampled) {
  // A stored 4-bit image may hold any byte; the copy to 32 bits before a resample reads entry
  // (index AND 15).
  auto* s = static_cast<SgImage*>(qzsg_SgImageCreate(1, 1, 4));
  ASSERT_NE(qzsg_SgImageAllocatePixels(s), nullptr);
  auto* pal = static_cast<uint8_t*>(qz_g2h(s->palette));
  std::memset(pal, 0, 64);
  const uint8_t entry[4] = {1, 2, 3, 4};
  std::memcpy(pal + 12, entry, 4);
  *static_cast<uint8_t*>(qz_g2h(s->pixels)) = 0x13;
  auto* d = static_cast<SgImage*>(qzsg_SgImageCreate(1, 1, 32));
  ASSERT_NE(qzsg_SgImageAllocatePixels(d), nullptr);
  ASSERT_NE(qzsg_SgImageCopy(d, s), nullptr);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(qz_g2h(d->pixels)), static_cast<uint8_t*>(qz_g2h(d->pixels)) + 4),
            Bytes(entry, entry + 4));
  qzsg_SgImageDestroy(d);
  qzsg_SgImageDestroy(s);
}

}  // namespace
