// Texture dictionaries (chunk 35) read onto the GL device: the driver's format choice and
// set-image conversion write the console layouts, and the uploaded textures show the images'
// colours (one true-colour and one palettised texture, and a 16-bit raster of the same image).
#include <cstring>
#include <memory>
#include <vector>

#include "chunk_builder.h"
#include "gl_raster_engine.h"
#include "raster_gl_fixture.h"
#include "sg/sg.h"
#include "sg/sg_image.h"
#include "sg/sg_pi_texdict.h"
#include "sg/sg_raster_convert.h"
#include "sg/sg_texture.h"
#include "sg_object_modules.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int32_t kImageOffset = 0x400;

// Stores the raster as a guest address, with a null raster kept as 0. SetUp puts it in slot 8, so
// the texture code reaches it through the device table.
int32_t set_texture_raster(void* texture, void* raster, int32_t) {
  static_cast<SgTexture*>(texture)->raster = raster ? qz_h2g(raster) : 0;
  return 1;
}

// A 4 x 2 true-colour image (alpha 255 but for one pixel of 64) and a 4 x 2 8-bit image over a
// palette whose entries 8 and 16 differ (so the exchanged palette order shows).
Bytes true_colour() {
  Bytes p;
  // Each pixel differs from its neighbours, so a shifted or swapped row shows up. Pixel 5, for
  // example, is (150, 100, 35, 64).
  for (int i = 0; i < 8; ++i) p.insert(p.end(), {uint8_t(30 * i), uint8_t(200 - 20 * i), uint8_t(7 * i), uint8_t(i == 5 ? 64 : 255)});
  return p;
}
// Entry 8 is (8, 247, 24) and entry 16 is (16, 239, 48), so a palette left in the exchanged order
// would give wrong pixels here.
const uint8_t kIndices[8] = {0, 8, 16, 24, 7, 31, 8, 16};
Bytes palette256() {
  Bytes p;
  // The red byte equals the index, which keeps all 256 entries distinct even though i * 3 wraps:
  // entry 100 has 300 - 256 = 44 there.
  for (int i = 0; i < 256; ++i) p.insert(p.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 255});
  return p;
}
void image_chunk(ChunkBuilder& b, int32_t depth, const Bytes& rows, const Bytes& palette) {
  Bytes head(16);
  // The last word is the bytes in one row: 4 pixels of 4 bytes make 16, and 4 one-byte indices
  // make 4. The rows passed in must therefore hold 32 or 8 bytes; an empty palette adds nothing.
  const int32_t v[4] = {4, 2, depth, depth == 32 ? 16 : 4};
  std::memcpy(head.data(), v, 16);
  b.begin(kSgChunkImage).chunk(1, head).bytes(rows).bytes(palette).end();
}
// The name goes into a zero-filled field of 32 bytes, so it may have at most 31 characters if it
// is to stay terminated.
void texture(ChunkBuilder& b, const char* name, int32_t depth, const Bytes& rows, const Bytes& palette) {
  Bytes n(32, 0);
  std::memcpy(n.data(), name, std::strlen(name));
  b.bytes(n).bytes(Bytes(32, 0)).u32(1).u32(0x1102);
  image_chunk(b, depth, rows, palette);
}

class PiTexDictUpload : public RasterGl {
 protected:
  void SetUp() override {
    RasterGl::SetUp();
    // The static initialiser runs once per process, so later tests in the same run do not apply
    // the patches again.
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    kept_ = std::make_unique<KeptEngineWords>();
    ASSERT_TRUE(open_gl_raster_engine());
    *qz_guest_ptr<SgPluginRegistry>(kSgImageRegistry) = SgPluginRegistry{kSgImageRecordSize, kSgImageRecordSize, 0, 0, 0, 0};
    qzsg_SgImageSetFreeListCreateParams(16, 1);
    qzsg_SgImageFormatSetFreeListCreateParams(8, 1);
    ASSERT_NE(qzsg__sgImageOpen(qz_g2h(kSgEngineGlobals), kImageOffset, 544), nullptr);
    qzsg_func_003ebff0(1.0f);
    gl_standard_slot(7, func_004ebfb0);
    gl_standard_slot(8, set_texture_raster);
    gl_standard_slot(9, func_004e98a0);
    gl_standard_slot(23, func_004def10);
    gl_standard_slot(24, func_004defd0);
    gl_standard_slot(28, func_004df0e0);
    // Counted once the engine is up, as the baseline that TearDown compares with.
    live_ = qzgl_raster_live_count();
  }
  void TearDown() override {
    // The dictionary has to go before the count, as its textures' rasters are still live until
    // then. It is null when a test reads no dictionary.
    if (dictionary_) qzsg_SgTexDictionaryDestroy(dictionary_);
    EXPECT_EQ(qzgl_raster_live_count(), live_);
    qzsg__sgImageClose(qz_g2h(kSgEngineGlobals), kImageOffset, 544);
    sgtest::close_object_modules(true, false);
    kept_.reset();
    RasterGl::TearDown();
  }
  // The callback has no captures, so the name and the result travel through the void pointer. A
  // name that matches no texture gives null.
  SgTexture* find(const char* name) {
    struct Find {
      const char* name;
      SgTexture* found;
    } f{name, nullptr};
    qzsg_SgTexDictionaryForAllTextures(
        dictionary_,
        [](SgTexture* t, void* p) -> SgTexture* {
          auto* f = static_cast<Find*>(p);
          if (std::strcmp(t->name, f->name) == 0) f->found = t;
          return t;
        },
        &f);
    return f.found;
  }
  static Bytes shown(const SgTexture* t) {
    const auto* r = qz_guest_ptr<SgRaster>(t->raster);
    return read_texture(qzgl_raster_texture(const_cast<SgRaster*>(r)), r->width, r->height);
  }
  SgTexDictionary* dictionary_ = nullptr;
  uint32_t live_ = 0;
  std::unique_ptr<KeptEngineWords> kept_;
};

TEST_F(PiTexDictUpload, TrueColourAndPalettisedTexturesShowTheirImages) {
  ChunkBuilder b;
  b.u16(2).u16(0);
  texture(b, "rgba", 32, true_colour(), {});
  texture(b, "indexed", 8, Bytes(kIndices, kIndices + 8), palette256());
  const Bytes body = b.build();
  const GuestAddress block = qz_h2g(sgtest::arena_alloc(uint32_t(body.size()) + 1, 0));
  std::memcpy(qz_g2h(block), body.data(), body.size());
  // The stream reads from a guest address, which is why the body is first copied into the arena.
  // The size given leaves out the extra byte allocated.
  const SgMemory m{block, uint32_t(body.size())};
  auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &m));
  const GuestAddress d = SgtPITexDictionaryStreamRead(qz_h2g(s));
  qzsg_SgStreamClose(s, nullptr);
  ASSERT_NE(d, 0u);
  // From here TearDown owns the dictionary, even if a later assertion ends the test early.
  dictionary_ = qz_guest_ptr<SgTexDictionary>(d);

  SgTexture* rgba = find("rgba");
  ASSERT_NE(rgba, nullptr);
  const auto* r = qz_guest_ptr<SgRaster>(rgba->raster);
  EXPECT_EQ(r->format & 0x6F, 0x05);
  // The raster holds the console layout (alpha 255 as 128, 64 as 32) ...
  const uint8_t* px = qzgl_raster_find(r)->pixels;
  EXPECT_EQ(px[3], 128);
  EXPECT_EQ(px[4 * 5 + 3], 32);
  // ... and the texture shows the image.
  Bytes want = true_colour();
  want[4 * 5 + 3] = 64;
  EXPECT_EQ(shown(rgba), want);

  SgTexture* indexed = find("indexed");
  ASSERT_NE(indexed, nullptr);
  const auto* ri = qz_guest_ptr<SgRaster>(indexed->raster);
  // 0x25 is the true-colour texture's 0x05 with bit 0x20 added.
  EXPECT_EQ(ri->format & 0x6F, 0x25);
  const Bytes pal = palette256();
  Bytes wantIndexed;
  // Looks each index up in the palette as written to the file, before any reordering: index 24
  // takes bytes 96 to 99, which are (24, 231, 72, 255).
  for (uint8_t i : kIndices) wantIndexed.insert(wantIndexed.end(), pal.begin() + 4 * i, pal.begin() + 4 * i + 4);
  EXPECT_EQ(shown(indexed), wantIndexed);
}

TEST_F(PiTexDictUpload, ASixteenBitRasterOfTheConversionShowsItsColours) {
  // A normal raster in the 16-bit layout, filled by the set-image conversion directly.
  auto* im = static_cast<SgImage*>(qzsg_SgImageCreate(2, 1, 32));
  ASSERT_NE(qzsg_SgImageAllocatePixels(im), nullptr);
  const uint8_t colours[8] = {0xF8, 0, 0, 255, 0, 0x08, 0xF8, 0};
  std::memcpy(qz_g2h(im->pixels), colours, 8);
  auto* r = static_cast<SgRaster*>(qzsg_SgRasterCreate(2, 1, 0, 0x100));
  ASSERT_NE(r, nullptr);
  ASSERT_NE(qzsg_SgRasterSetFromImage(r, im), nullptr);
  uint16_t v[2];
  std::memcpy(v, qzgl_raster_find(r)->pixels, 4);
  // 0xF8 >> 3 is 31, which fills the low five bits, and alpha 255 sets bit 15.
  EXPECT_EQ(v[0], 0x801F);  // red in the low bits
  // Green 8 >> 3 is 1 at bit 5 (0x20), blue 31 sits at bit 10 (0x7C00), and alpha 0 leaves bit 15
  // clear.
  EXPECT_EQ(v[1], 0x7C20);
  // Five bits widen back to eight, so 31 reads as 255 rather than the 0xF8 put in, while 1 reads
  // as 8.
  EXPECT_EQ(read_texture(qzgl_raster_texture(r), 2, 1), (Bytes{255, 0, 0, 255, 0, 8, 255, 0}));
  // No dictionary holds this raster, so it is destroyed here; otherwise the live count in TearDown
  // would be one too high.
  qzsg_SgRasterDestroy(r);
  qzsg_SgImageDestroy(im);
}

}  // namespace
