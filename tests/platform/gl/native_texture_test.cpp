// Native textures read from chunk streams made by the chunk builder: header sizes, console alpha,
// GS packet streams (tags, transfers, palettes in console order), both swizzles (built on the
// storing side by the test swizzler), linear indices, the addressing word, the size and write
// standard functions, and a hostile family that must fail without writing past the records.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chunk_builder.h"
#include "fresh_process.h"
#include "gs_swizzle.h"
#include "platform/gl/native_texture.h"
#include "platform/settings/qzpng.h"
#include "png_read.h"
#include "gl_raster_engine.h"
#include "raster_gl_fixture.h"
#include "sg/sg.h"
#include "sg/sg_texture.h"
#include "sg_object_modules.h"
#include "test_picture.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4, 0);
  memcpy(&b[at], &v, 4);
}

// GS transfer packets: a tag (its low 64 bits; the high ones zero) and its data.
struct Packets {
  Bytes out;
  Packets& tag(uint64_t nloop, uint64_t flg, uint64_t nreg) {
    const uint64_t lo = nloop | flg << 58 | nreg << 60;
    out.resize(out.size() + 16, 0);
    memcpy(&out[out.size() - 16], &lo, 8);
    return *this;
  }
  Packets& raw(const Bytes& b) {
    out.insert(out.end(), b.begin(), b.end());
    return *this;
  }
  // An image transfer of the bytes (padded to whole quadwords), optionally `short_by` less.
  Packets& image(Bytes b, size_t short_by = 0) {
    b.resize((b.size() + 15) / 16 * 16, 0);
    b.resize(b.size() - short_by);
    tag(b.size() / 16, 2, 0);
    return raw(b);
  }
  Packets& end() { return tag(0, 3, 0); }
};

// A native texture as the files hold it.
struct Native {
  int32_t w = 4, h = 4, depth = 32;
  uint32_t format = 0x0504;  // kind in bits 16+
  uint32_t pixel_bytes = 0, palette_bytes = 0;
  Bytes data;
  uint32_t header_len = 64;
  uint32_t filter = 0x1102;
  std::string name = "tex", mask = "";
  uint32_t struct_len = 8;

  Bytes header() const {
    Bytes b(64, 0);
    put32(b, 0, uint32_t(w));
    put32(b, 4, uint32_t(h));
    put32(b, 8, uint32_t(depth));
    put32(b, 12, format);
    put32(b, 48, pixel_bytes);
    put32(b, 52, palette_bytes);
    b.resize(header_len, 0);
    return b;
  }
  // Chunk 4's content: the header and the pixel chunk.
  void raster(ChunkBuilder& b) const { b.chunk(1, header()).chunk(1, data); }
  Bytes texture() const {
    ChunkBuilder b;
    Bytes head(struct_len, 0);
    put32(head, 0, kQzglNativePlatform);
    put32(head, 4, filter);
    head.resize(struct_len);
    b.chunk(1, head).chunk(2, name + std::string(4 - name.size() % 4, '\0'))
        .chunk(2, mask + std::string(4 - mask.size() % 4, '\0'));
    b.begin(1);
    raster(b);
    b.end();
    return b.build();
  }
};

uint32_t swap34(uint32_t i) { return (i & ~0x18u) | (i & 8) << 1 | (i & 16) >> 1; }

// A palette of n distinct entries with console alpha.
Bytes palette_of(int n) {
  Bytes p(size_t(n) * 4);
  for (int i = 0; i < n; ++i) {
    p[4 * i] = uint8_t(i * 255 / (n - 1));
    p[4 * i + 1] = uint8_t(255 - i * 255 / (n - 1));
    p[4 * i + 2] = uint8_t((i * 37) & 0xFF);
    p[4 * i + 3] = uint8_t(i % 2 ? 0x80 : 0x40);
  }
  return p;
}
Bytes picture(int w, int h, int levels) {
  Bytes p(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = uint8_t((x * 7 + y * 13 + x * y) % levels);
  return p;
}

class NativeTexture : public RasterGl {
 protected:
  void SetUp() override {
    RasterGl::SetUp();
    // The guest library's string functions at their guest addresses (the string chunks use them).
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    kept_ = std::make_unique<KeptEngineWords>();
    ASSERT_TRUE(open_gl_raster_engine());
    gl_standard_slot(12, func_004dcea0);
    gl_standard_slot(23, func_004def10);
    gl_standard_slot(24, func_004defd0);
    gl_standard_slot(28, func_004df0e0);
    gl_standard_slot(25, func_004df7c0);
    gl_standard_slot(26, func_004df9d0);
    gl_standard_slot(27, func_004df870);
    live_ = qzgl_raster_live_count();
  }
  void TearDown() override {
    for (SgRaster* r : rasters_) qzsg_SgRasterDestroy(r);
    for (SgTexture* t : textures_) qzsg_SgTextureDestroy(t);
    EXPECT_EQ(qzgl_raster_live_count(), live_);
    sgtest::close_object_modules(true, false);
    kept_.reset();
    RasterGl::TearDown();
  }
  SgStream* stream(const Bytes& bytes) {
    const GuestAddress b = qz_h2g(sgtest::arena_alloc(uint32_t(bytes.size()) + 1, 0));
    memcpy(qz_g2h(b), bytes.data(), bytes.size());
    const SgMemory m{b, uint32_t(bytes.size())};
    return static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &m));
  }
  // Chunk 4's content read into a raster (kept until the test ends), with what was printed.
  SgRaster* read_raster(const Native& n, std::string* err = nullptr) {
    ChunkBuilder b;
    n.raster(b);
    return read_raster_bytes(b.build(), err);
  }
  SgRaster* read_raster_bytes(const Bytes& bytes, std::string* err = nullptr) {
    SgStream* s = stream(bytes);
    testing::internal::CaptureStderr();
    auto* r = static_cast<SgRaster*>(func_004df3f0(s));
    const std::string e = testing::internal::GetCapturedStderr();
    if (err) *err = e;
    qzsg_SgStreamClose(s, nullptr);
    if (r) rasters_.push_back(r);
    return r;
  }
  SgTexture* read_texture(const Native& n) {
    SgStream* s = stream(n.texture());
    GuestAddress t = 0xDEAD;
    const int ok = func_004df9d0(s, &t, 0);
    qzsg_SgStreamClose(s, nullptr);
    EXPECT_EQ(ok, t ? 1 : 0);
    if (!t) return nullptr;
    auto* tex = static_cast<SgTexture*>(qz_g2h(t));
    textures_.push_back(tex);
    return tex;
  }
  static const uint8_t* px(SgRaster* r) { return static_cast<const uint8_t*>(qz_g2h(qzgl_raster_find(r) ? qz_h2g(qzgl_raster_find(r)->pixels) : 0)); }
  // The raster's picture as uploaded.
  static Bytes shown(SgRaster* r) { return ::read_texture(qzgl_raster_texture(r), r->width, r->height); }
  // The 8-bit index picture of a raster (4-bit unpacked).
  static Bytes indices(SgRaster* r) {
    Bytes out(size_t(r->width) * r->height);
    const uint8_t* p = px(r);
    const bool four = (r->format & 0x7F) >= 0x40;
    for (int y = 0; y < r->height; ++y)
      for (int x = 0; x < r->width; ++x)
        out[size_t(y) * r->width + x] =
            four ? uint8_t((p[size_t(y) * r->stride + x / 2] >> ((x & 1) * 4)) & 0xF) : p[size_t(y) * r->stride + x];
    return out;
  }
  uint32_t live_ = 0;
  std::unique_ptr<KeptEngineWords> kept_;
  std::vector<SgRaster*> rasters_;
  std::vector<SgTexture*> textures_;
};

// 8888 pixels with console alpha.
Bytes rgba_console(int w, int h) {
  Bytes b(size_t(w) * h * 4);
  for (int i = 0; i < w * h; ++i) {
    b[4 * i] = uint8_t(i * 16), b[4 * i + 1] = uint8_t(255 - i), b[4 * i + 2] = uint8_t(i * 3);
    b[4 * i + 3] = i % 2 ? 0x80 : 0x40;
  }
  return b;
}

TEST_F(NativeTexture, RasterHeadersOf15And65BytesAreRefusedAnd16Accepted) {
  for (uint32_t len : {15u, 65u}) {
    Native n;
    n.header_len = len;
    n.data = rgba_console(4, 4);
    std::string err;
    EXPECT_EQ(read_raster(n, &err), nullptr) << len;
    EXPECT_EQ(err, "qzgl_native: native texture header of " + std::to_string(len) + " bytes\n");
  }
  Native n;
  n.header_len = 16;
  n.data = rgba_console(4, 4);
  std::string err;
  SgRaster* r = read_raster(n, &err);
  ASSERT_NE(r, nullptr) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(r->width, 4);
  EXPECT_EQ(r->format, 5);
}

TEST_F(NativeTexture, KindZero8888ConsoleAlphaWidensTo255And0x80) {
  Native n;
  n.data = rgba_console(4, 4);
  SgRaster* r = read_raster(n);
  ASSERT_NE(r, nullptr);
  const uint8_t* p = px(r);
  EXPECT_EQ(p[3], 0x80);   // 0x40
  EXPECT_EQ(p[7], 255);    // 0x80
  EXPECT_EQ(memcmp(p, n.data.data(), 3), 0);
  const Bytes s = shown(r);
  EXPECT_EQ(texel(s, 4, 0, 0), (Bytes{0, 255, 0, 0x80}));
  EXPECT_EQ(texel(s, 4, 1, 0), (Bytes{16, 254, 3, 255}));
}

TEST_F(NativeTexture, Kind2ThirtyTwoBitFromTheFirstTransferAndShortByOneQuadwordFails) {
  Native n;
  n.format = 0x20504;
  const Bytes pixels = rgba_console(4, 4);
  n.data = Packets().tag(1, 0, 1).raw(Bytes(16, 0xCC)).image(pixels).end().out;
  SgRaster* r = read_raster(n);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(px(r)[7], 255);
  EXPECT_EQ(memcmp(px(r) + 8, pixels.data() + 8, 3), 0);

  n.data = Packets().image(pixels, 16).end().out;
  std::string err;
  EXPECT_EQ(read_raster(n, &err), nullptr);
  EXPECT_EQ(err,
            "qzgl_native: decode of a 4x4 depth 32 kind 2 texture failed\n"
            "qzgl_native: native texture read failed (error 0)\n");
}

TEST_F(NativeTexture, PacketTagsSkipTheirRegisterDataAndRecordImageTransfers) {
  // Packed registers NLOOP 1 NREG 1: 16 bytes; a register list NLOOP 1 NREG 3: (24 + 8) bytes;
  // NREG 0 counts 16 registers.
  const Bytes a(32, 1), b(48, 2);
  const Bytes data = Packets().tag(1, 0, 1).raw(Bytes(16, 9)).image(a).tag(1, 1, 3).raw(Bytes(32, 9))
                         .tag(1, 0, 0).raw(Bytes(256, 9)).image(b).end().image(a).out;
  QzglGsTransfer t[kQzglGsMaxTransfers];
  ASSERT_EQ(qzgl_gs_transfers(data.data(), data.size(), t), 2);
  EXPECT_EQ(t[0].offset, 16u + 16 + 16);
  EXPECT_EQ(t[0].length, 32u);
  EXPECT_EQ(t[1].offset, 48u + 32 + 16 + 32 + 16 + 256 + 16);
  EXPECT_EQ(t[1].length, 48u);
  // A transfer whose end lies past the data, and a seventeenth transfer, are refused.
  Bytes cut = Packets().image(a).out;
  cut.resize(cut.size() - 1);
  EXPECT_EQ(qzgl_gs_transfers(cut.data(), cut.size(), t), -1);
  Packets many;
  for (int i = 0; i < 17; ++i) many.image(Bytes(16, 0));
  EXPECT_EQ(qzgl_gs_transfers(many.out.data(), many.out.size(), t), -1);
}

TEST_F(NativeTexture, BothUnswizzlesUndoTheStoringSideAtManySizes) {
  // Every pitch and height from 16 up, with blocks exactly n x h long (the last rows take the
  // per-byte path) and 32 bytes longer (every row takes the vector path).
  for (int n : {16, 32, 48, 128, 512})
    for (int h : {16, 32, 80}) {
      Bytes pic(size_t(n) * h);
      uint32_t seed = uint32_t(n * 977 + h);
      for (auto& b : pic) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
      for (size_t extra : {size_t(0), size_t(32)}) {
        Bytes block = gs_swizzle8(pic, n, h);
        block.resize(block.size() + extra, 0);
        Bytes out(pic.size(), 0xEE);
        ASSERT_TRUE(qzgl_gs_unswizzle8(block.data(), block.size(), n, h, out.data()));
        EXPECT_EQ(out, pic) << n << "x" << h << " +" << extra;
      }
      Bytes nibbles(pic);
      for (auto& b : nibbles) b &= 0xF;
      const Bytes v = gs_swizzle4(nibbles, n, h);
      Bytes out(pic.size(), 0xEE);
      ASSERT_TRUE(qzgl_gs_unswizzle4(v.data(), v.size(), n, h, out.data()));
      EXPECT_EQ(out, nibbles) << n << "x" << h << " 4-bit";
    }
  Bytes block(16 * 16);
  Bytes out(block.size());
  EXPECT_FALSE(qzgl_gs_unswizzle8(block.data(), block.size() - 1, 16, 16, out.data()));
  EXPECT_FALSE(qzgl_gs_unswizzle8(block.data(), block.size(), 24, 8, out.data()));
  EXPECT_FALSE(qzgl_gs_unswizzle4(block.data(), 63, 16, 8, out.data()));
  EXPECT_FALSE(qzgl_gs_unswizzle4(block.data(), block.size(), 16, 12, out.data()));
}

TEST_F(NativeTexture, APalettisedKind2StreamWithOneTransferFails) {
  Native n;
  n.w = n.h = 16;
  n.depth = 8;
  n.format = 0x22504;
  n.data = Packets().image(gs_swizzle8(picture(16, 16, 256), 16, 16)).end().out;
  std::string err;
  EXPECT_EQ(read_raster(n, &err), nullptr);
  EXPECT_NE(err.find("decode of a 16x16 depth 8 kind 2 texture failed"), std::string::npos) << err;
}

TEST_F(NativeTexture, Kind2EightBitPaletteKeepsClut8And16SoIndex8ShowsClut16) {
  Native n;
  n.w = n.h = 16;
  n.depth = 8;
  n.format = 0x22504;
  Bytes pic = picture(16, 16, 256);
  pic[5] = pic[200] = 8;
  Bytes clut(1024, 0);
  const uint8_t at8[4] = {10, 20, 30, 0x80}, at16[4] = {200, 100, 50, 0x40};
  memcpy(&clut[8 * 4], at8, 4);
  memcpy(&clut[16 * 4], at16, 4);
  n.data = Packets().image(gs_swizzle8(pic, 16, 16)).image(clut).end().out;
  SgRaster* r = read_raster(n);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(indices(r), pic);
  EXPECT_EQ(memcmp(palette(r) + 8 * 4, at8, 4), 0);
  EXPECT_EQ(memcmp(palette(r) + 16 * 4, at16, 4), 0);
  // The upload reads 8-bit palettes in console order: index 8 shows CLUT position 16.
  int found = 0;
  const Bytes s = shown(r);
  for (int i = 0; i < 256; ++i)
    if (pic[i] == 8) {
      EXPECT_EQ(texel(s, 16, i % 16, i / 16), (Bytes{200, 100, 50, 0x80}));
      ++found;
    }
  EXPECT_GT(found, 0);
}

TEST_F(NativeTexture, A24WideEightBitTextureIsDecodedAtPitch32AndCropped) {
  Native n;
  n.w = 24;
  n.h = 16;
  n.depth = 8;
  n.format = 0x22504;
  const Bytes wide = picture(32, 16, 256);
  n.data = Packets().image(gs_swizzle8(wide, 32, 16)).image(palette_of(256)).end().out;
  SgRaster* r = read_raster(n);
  ASSERT_NE(r, nullptr);
  Bytes want;
  for (int y = 0; y < 16; ++y) want.insert(want.end(), wide.begin() + y * 32, wide.begin() + y * 32 + 24);
  EXPECT_EQ(indices(r), want);
}

TEST_F(NativeTexture, FourBitKind1GoesThroughTheFourBitUnswizzleAnd24WideFails) {
  for (int w : {16, 32, 256}) {
    for (int h : {8, 16, 136}) {
      Native n;
      n.w = w;
      n.h = h;
      n.depth = 4;
      n.format = 0x14504;
      const Bytes pic = picture(w, h, 16);
      n.data = gs_swizzle4(pic, w, h);
      n.pixel_bytes = uint32_t(n.data.size());
      const Bytes pal = palette_of(16);
      n.data.insert(n.data.end(), pal.begin(), pal.end());
      n.palette_bytes = 64;
      SgRaster* r = read_raster(n);
      ASSERT_NE(r, nullptr) << w << "x" << h;
      EXPECT_EQ(indices(r), pic) << w << "x" << h;
      EXPECT_EQ(memcmp(palette(r), pal.data(), 64), 0);
    }
  }
  Native n;
  n.w = 24;
  n.h = 8;
  n.depth = 4;
  n.format = 0x14504;
  n.data = Bytes(96 + 64, 0);
  n.pixel_bytes = 96;
  n.palette_bytes = 64;
  std::string err;
  EXPECT_EQ(read_raster(n, &err), nullptr);
  EXPECT_NE(err.find("decode of a 24x8 depth 4 kind 1 texture failed"), std::string::npos) << err;
}

TEST_F(NativeTexture, LinearAndSwizzledEightBitAndLinearFourBitIndices) {
  // Kind 0, 4 bits, width 3: two bytes a row, the even pixel in the low nibble.
  Native n;
  n.w = 3;
  n.h = 2;
  n.depth = 4;
  n.format = 0x4504;
  n.data = {0x21, 0x03, 0x54, 0x06};
  n.pixel_bytes = 4;
  const Bytes pal = palette_of(16);
  n.data.insert(n.data.end(), pal.begin(), pal.end());
  n.palette_bytes = 64;
  SgRaster* r = read_raster(n);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(indices(r), (Bytes{1, 2, 3, 4, 5, 6}));
  // Kind 1, 8 bits: swizzled bytes, palette in stored order.
  Native s;
  s.w = 32;
  s.h = 16;
  s.depth = 8;
  s.format = 0x12504;
  const Bytes pic = picture(32, 16, 256);
  s.data = gs_swizzle8(pic, 32, 16);
  s.pixel_bytes = uint32_t(s.data.size());
  const Bytes pal8 = palette_of(256);
  s.data.insert(s.data.end(), pal8.begin(), pal8.end());
  s.palette_bytes = 1024;
  r = read_raster(s);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(indices(r), pic);
  EXPECT_EQ(memcmp(palette(r), pal8.data(), 1024), 0);
}

TEST_F(NativeTexture, TheTextureTakesNamesAndVAddressingCopiesUWhenZero) {
  struct Case {
    uint32_t word, low;
  } cases[] = {{0x0301, 0x3301}, {0x2301, 0x2301}, {0xABC0306, 0x3306}, {0x0006, 0x0006}};
  for (const Case& c : cases) {
    Native n;
    n.filter = c.word;
    n.name = "a name of thirty-three characters";
    n.mask = "mask";
    n.data = rgba_console(4, 4);
    SgTexture* t = read_texture(n);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->filterAddressing & 0xFFFF, c.low) << std::hex << c.word;
    EXPECT_EQ(std::string(t->name), "a name of thirty-three characte");
    EXPECT_EQ(std::string(t->mask), "mask");
    ASSERT_NE(t->raster, 0u);
    EXPECT_EQ(static_cast<SgRaster*>(qz_g2h(t->raster))->width, 4);
  }
  // A wrong platform, a struct of 4 bytes: no texture. A struct of 12 bytes is read for its 8.
  Native wrong;
  wrong.data = rgba_console(4, 4);
  Bytes bytes = wrong.texture();
  put32(bytes, 12, 0x00325351);
  SgStream* s = stream(bytes);
  GuestAddress out = 1;
  EXPECT_EQ(func_004df9d0(s, &out, 0), 0);
  EXPECT_EQ(out, 0u);
  qzsg_SgStreamClose(s, nullptr);
  Native small = wrong;
  small.struct_len = 4;
  EXPECT_EQ(read_texture(small), nullptr);
  Native longer = wrong;
  longer.struct_len = 12;
  EXPECT_NE(read_texture(longer), nullptr);
}

TEST_F(NativeTexture, AVersionOutOfRangeSetsTheEngineError) {
  Native n;
  n.data = rgba_console(4, 4);
  ChunkBuilder b;
  b.chunk(1, n.header(), ChunkBuilder::stamped(ChunkBuilder::stamp(0x38000, 0)));
  std::string err;
  SgError e{};
  qzsg_SgErrorGet(&e);
  EXPECT_EQ(read_raster_bytes(b.build(), &err), nullptr);
  EXPECT_EQ(err, "qzgl_native: native texture read failed (error 1)\n");
  qzsg_SgErrorGet(&e);
  EXPECT_EQ(uint32_t(e.code), 0x80000004u);
  // No header chunk at all.
  EXPECT_EQ(read_raster_bytes(ChunkBuilder().chunk(2, std::string("x\0\0\0", 4)).build(), &err), nullptr);
  EXPECT_EQ(err, "qzgl_native: no native texture chunk header\n");
}

TEST_F(NativeTexture, AHostileFamilyFailsWithoutWritingPastTheRecords) {
  struct Case {
    const char* what;
    int32_t w, h, depth;
    uint32_t format;
    size_t data;
    uint32_t pixel_bytes, palette_bytes;
  } cases[] = {
      {"depth 8 under the 4-bit flag", 16, 16, 8, 0x14504, 256 + 1024, 256, 1024},
      {"depth 8 under the 4-bit flag, linear", 16, 16, 8, 0x4504, 256 + 1024, 256, 1024},
      {"depth 4 under the 8-bit flag", 16, 16, 4, 0x2504, 128 + 64, 128, 64},
      {"depth 32 under the 8-bit flag", 4, 4, 32, 0x22504, 64, 0, 0},
      {"wider than 4096", 4097, 1, 8, 0x2504, 4097 + 1024, 4097, 1024},
      {"pixel count past the data", 16, 16, 8, 0x2504, 256 + 1024, 100000, 1024},
      {"palette short", 16, 16, 8, 0x2504, 256 + 1000, 256, 1000},
      {"no palette flag, depth 8, kind 2", 16, 16, 8, 0x20104, 256, 0, 0},
  };
  for (const Case& c : cases) {
    Native n;
    n.w = c.w, n.h = c.h, n.depth = c.depth, n.format = c.format;
    n.data = Bytes(c.data, 0x5A);
    n.pixel_bytes = c.pixel_bytes, n.palette_bytes = c.palette_bytes;
    std::string err;
    EXPECT_EQ(read_raster(n, &err), nullptr) << c.what;
    EXPECT_NE(err.find("qzgl_native: native texture read failed (error 0)\n"), std::string::npos) << c.what << err;
  }
  // A pixel chunk claiming more than the stream holds is refused before it is allocated.
  Native n;
  ChunkBuilder b;
  b.chunk(1, n.header()).header(1, 0x7FFFFFF0).bytes(Bytes(64, 0));
  std::string err;
  EXPECT_EQ(read_raster_bytes(b.build(), &err), nullptr);
  EXPECT_EQ(err, "qzgl_native: native texture read failed (error 0)\n");
  EXPECT_EQ(qzgl_raster_live_count(), live_);
}

TEST_F(NativeTexture, SizeCountsNameMaskAndTheExtensionCountsAndTheWriteStopsAtTheRasterData) {
  Native n;
  n.data = rgba_console(4, 4);
  SgTexture* t = read_texture(n);
  ASSERT_NE(t, nullptr);
  uint32_t size = 0;
  EXPECT_EQ(func_004df7c0(&size, t, 0), 1);
  EXPECT_EQ(size, 20u + (4 + 12) + (4 + 12) + 100);
  // Writing reaches the raster-data writer, which has no body: the trap report names it (the
  // tests' trap policy continues, so the write then fails). The headers before it are written.
  // A trap is reported once a process, which may have met this one already (another case, an
  // earlier repetition): the report is checked in a fresh process.
  {
    FreshProcess fresh;
    const auto write = [t] {
      const SgMemory m{0, 0};
      auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, &m));
      exit(s && func_004df870(s, t, 0) == 0 ? 0 : 1);
    };
    EXPECT_EXIT(write(), testing::ExitedWithCode(0), "TRAP func_004df140 \\(no body\\) \\(PS2 0x004df140\\)");
  }
  const SgMemory m{0, 0};
  auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, &m));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(func_004df870(s, t, 0), 0);
  SgMemory written{0, 0};
  qzsg_SgStreamClose(s, &written);
  ASSERT_EQ(written.length, 20u + 16 + 16 + 12);
  const uint8_t* w = static_cast<const uint8_t*>(qz_g2h(written.start));
  const uint32_t want[5] = {1, 8, 0x1C020037, kQzglNativePlatform, 0x1102};
  EXPECT_EQ(memcmp(w, want, sizeof want), 0);
  // Then the name "tex" and the mask "" as string chunks, and chunk 4's header of length 88.
  const uint32_t raster_head[3] = {1, 88, 0x1C020037};
  EXPECT_EQ(memcmp(w + 20 + 16 + 16, raster_head, 12), 0);
}

TEST_F(NativeTexture, ASheetOfEveryKindAndDepthForAPersonToLookAt) {
  constexpr int T = 32;
  std::vector<Native> all;
  const Bytes pic8 = picture(T, T, 256), pic4 = picture(T, T, 16);
  Bytes pal8(1024), pal4(64);
  for (int i = 0; i < 256; ++i) {
    const Bytes e = {uint8_t(i), uint8_t((i * 5) & 0xFF), uint8_t(255 - i), 0x80};
    memcpy(&pal8[4 * swap34(uint32_t(i))], e.data(), 4);  // console order
    if (i < 16) memcpy(&pal4[4 * i], Bytes{uint8_t(i * 17), uint8_t(255 - i * 17), 128, 0x80}.data(), 4);
  }
  auto with_palette = [](Native n, Bytes px, const Bytes& pal) {
    n.pixel_bytes = uint32_t(px.size());
    n.palette_bytes = uint32_t(pal.size());
    px.insert(px.end(), pal.begin(), pal.end());
    n.data = px;
    return n;
  };
  Native base;
  base.w = base.h = T;
  Native k0 = base;  // kind 0, 8888
  k0.data = rgba_console(T, T);
  for (int i = 0; i < T * T; ++i) k0.data[4 * i + 2] = uint8_t((i % T) * 8);
  all.push_back(k0);
  Native k2 = k0;  // kind 2, 32 bits
  k2.format = 0x20504;
  k2.data = Packets().image(k0.data).end().out;
  all.push_back(k2);
  Native e = base;
  e.depth = 8;
  e.format = 0x2504;
  Bytes linear4((T / 2) * T);
  for (int i = 0; i < T * T; ++i) linear4[i / 2] |= uint8_t(pic4[i] << ((i & 1) * 4));
  all.push_back(with_palette(e, pic8, pal8));  // kind 0, 8 bits
  e.format = 0x12504;
  all.push_back(with_palette(e, gs_swizzle8(pic8, T, T), pal8));  // kind 1, 8 bits
  e.format = 0x22504;
  // The transfer holds the palette as the raster stores it (the two swaps of the read cancel).
  e.data = Packets().image(gs_swizzle8(pic8, T, T)).image(pal8).end().out;
  all.push_back(e);  // kind 2, 8 bits
  Native f = base;
  f.depth = 4;
  f.format = 0x4504;
  all.push_back(with_palette(f, linear4, pal4));  // kind 0, 4 bits
  f.format = 0x14504;
  all.push_back(with_palette(f, gs_swizzle4(pic4, T, T), pal4));  // kind 1, 4 bits
  f.format = 0x24504;
  f.data = Packets().image(gs_swizzle4(pic4, T, T)).image(pal4).end().out;
  all.push_back(f);  // kind 2, 4 bits
  const int SW = T * 4, SH = T * 2;
  Bytes sheet(size_t(SW) * SH * 4, 0);
  std::vector<Bytes> tiles;
  for (size_t k = 0; k < all.size(); ++k) {
    SgRaster* r = read_raster(all[k]);
    ASSERT_NE(r, nullptr) << k;
    tiles.push_back(shown(r));
    const int ox = int(k % 4) * T, oy = int(k / 4) * T;
    for (int y = 0; y < T; ++y) memcpy(&sheet[(size_t(oy + y) * SW + ox) * 4], &tiles[k][size_t(y) * T * 4], T * 4);
  }
  // The same picture whatever the storage: the two 32-bit kinds, the three 8-bit and the three 4-bit.
  EXPECT_EQ(tiles[0], tiles[1]);
  EXPECT_EQ(tiles[2], tiles[3]);
  EXPECT_EQ(tiles[2], tiles[4]);
  EXPECT_EQ(tiles[5], tiles[6]);
  EXPECT_EQ(tiles[5], tiles[7]);
  EXPECT_TRUE(put_test_png("native-textures-sheet.png", sheet.data(), SW, SH));
}

}  // namespace
