// Images: pixel storage and strides, depth copies, masks (with an allocation that fails), gamma
// tables, the image chunk (round trip and refused broken chunks), the format registry with the
// search path, and box-filter resampling.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "chunk_builder.h"
#include "sg/sg_engine.h"
#include "sg/sg_fs.h"
#include "sg/sg_image.h"
#include "sg_exists_file_system.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;

constexpr int32_t kImageOffset = 0x200;

SgImage* I(void* p) { return static_cast<SgImage*>(p); }
// Resolved anew on each call, so it follows the image after a resize or a mask has replaced its
// pixel block; a pointer kept from before would not.
uint8_t* px(const SgImage* im) { return static_cast<uint8_t*>(qz_g2h(im->pixels)); }
uint8_t* pal(const SgImage* im) { return static_cast<uint8_t*>(qz_g2h(im->palette)); }

// The files that "exist" for the test file system, and the names the read callback saw.
std::set<std::string>& existing() {
  static std::set<std::string> s;
  return s;
}
std::vector<std::string>& reads() {
  static std::vector<std::string> v;
  return v;
}
int32_t test_exists(void*, GuestAddress path) {
  return existing().count(static_cast<const char*>(qz_g2h(path))) ? 1 : 0;
}
// Opens no file: it notes the name and returns a 2x2 image at depth 32, so any two reads agree in
// size. The pixels are not filled in here.
void* test_read(const char* name) {
  reads().push_back(name);
  void* im = qzsg_SgImageCreate(2, 2, 32);
  return im && qzsg_SgImageAllocatePixels(I(im)) ? im : nullptr;
}
void* other_read(const char*) { return nullptr; }
// The answer carries the name's length, so a test sees both that the writer ran and which name it
// got: out.png has 7 characters and gives 107.
int32_t test_write(void*, const char* name) { return 100 + static_cast<int32_t>(std::strlen(name)); }

class Images : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_streams();
    *qz_guest_ptr<SgPluginRegistry>(kSgImageRegistry) = SgPluginRegistry{kSgImageRecordSize, kSgImageRecordSize, 0, 0, 0, 0};
    qzsg_SgImageSetFreeListCreateParams(16, 1);
    qzsg_SgImageFormatSetFreeListCreateParams(8, 1);
    ASSERT_NE(qzsg__sgImageOpen(globals(), kImageOffset, 544), nullptr);
    // Both lists are statics that outlive a test, so files and reads of the previous one would
    // carry over into this one.
    existing().clear();
    reads().clear();
  }
  void TearDown() override {
    qzsg__sgImageClose(globals(), kImageOffset, 544);
    Engine::TearDown();
  }
  static SgImage* image(int32_t w, int32_t h, int32_t depth) {
    SgImage* im = I(qzsg_SgImageCreate(w, h, depth));
    EXPECT_NE(im, nullptr);
    EXPECT_NE(qzsg_SgImageAllocatePixels(im), nullptr);
    return im;
  }
  // Four bytes a pixel, so it fits depth 32 only; rows are found by the stride and not the width.
  static void set_rgba(SgImage* im, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = px(im) + y * im->stride + 4 * x;
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  }
  // A file system that answers only the exists question, default for names without a prefix.
  void install_file_system() { install_exists_file_system(fn(&test_exists, "ipi")); }
  static SgImageGlobals* m() { return sg_image_globals(); }
};

TEST_F(Images, StrideAndPixelBlockWithPalette) {
  SgImage* a = image(16, 1, 8);
  EXPECT_EQ(a->stride, 16);
  // Pixels and palette share one block. The single row takes 16 bytes, so the palette starts at 16
  // and adds 256 entries of 4 bytes, 1040 in all.
  EXPECT_EQ(a->palette, a->pixels + 16);
  EXPECT_EQ(arena_header(px(a))[0], 16u + 1024u);
  EXPECT_EQ(arena().hints.back(), 0x30018u);
  EXPECT_EQ(a->flags, kSgImageFlagOwnsPixels);
  struct {
    // A row takes width times bytes per pixel, rounded up to a multiple of 4. Depth 4 uses a whole
    // byte for each pixel: width 5 gives 8, where packed pixels would fit in 4. Depth 16 at width
    // 3 gives 6, rounded to 8.
    int32_t w, depth, stride;
  } cases[] = {{3, 32, 12}, {3, 8, 4}, {3, 4, 4}, {5, 4, 8}, {1, 24, 4}, {3, 16, 8}};
  for (const auto& c : cases) {
    SgImage* im = image(c.w, 2, c.depth);
    EXPECT_EQ(im->stride, c.stride) << c.w << "x" << c.depth;
    EXPECT_EQ(im->palette != 0, c.depth <= 8);
    qzsg_SgImageDestroy(im);
  }
  const uint32_t live = arena().live;
  qzsg_SgImageFreePixels(a);
  EXPECT_EQ(a->pixels, 0u);
  EXPECT_EQ(a->flags, 0u);
  EXPECT_EQ(arena().live, live - 1);
  // A block beyond 32-bit sizes is refused, not wrapped.
  SgImage* huge = I(qzsg_SgImageCreate(0x10000, 0x10000, 32));
  EXPECT_EQ(qzsg_SgImageAllocatePixels(huge), nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000013));
}

TEST_F(Images, CopyExpandsThroughThePaletteAndRefusesNarrowing) {
  SgImage* s = image(2, 2, 8);
  // Puts the index in the first byte of its entry, so that an output pixel shows which entry it
  // came from: index 200 becomes 200, 1, 2, 3.
  for (int i = 0; i < 256; ++i) std::memcpy(pal(s) + 4 * i, std::vector<uint8_t>{uint8_t(i), 1, 2, 3}.data(), 4);
  px(s)[0] = 9, px(s)[1] = 200, px(s)[4] = 0, px(s)[5] = 255;
  s->flags |= kSgImageFlagGamma;
  SgImage* d = image(2, 2, 32);
  ASSERT_EQ(qzsg_SgImageCopy(d, s), d);
  const uint8_t want[16] = {9, 1, 2, 3, 200, 1, 2, 3, 0, 1, 2, 3, 255, 1, 2, 3};
  EXPECT_EQ(std::memcmp(px(d), want, 8), 0);
  EXPECT_EQ(std::memcmp(px(d) + d->stride, want + 8, 8), 0);
  EXPECT_TRUE(d->flags & kSgImageFlagGamma);
  std::vector<uint8_t> before(px(s), px(s) + 8);
  EXPECT_EQ(qzsg_SgImageCopy(s, d), nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000009));
  EXPECT_EQ(std::vector<uint8_t>(px(s), px(s) + 8), before);
  // 4 to 8 bits: indices only, the palette left alone.
  SgImage* four = image(2, 2, 4);
  px(four)[0] = 7;
  // Marks entry 0 of the destination's palette, so that overwriting it with the source's palette
  // would show.
  std::memset(pal(s), 0xEE, 4);
  ASSERT_EQ(qzsg_SgImageCopy(s, four), s);
  EXPECT_EQ(px(s)[0], 7);
  EXPECT_EQ(pal(s)[0], 0xEE);
}

TEST_F(Images, ResizeKeepsTheTopLeft) {
  SgImage* im = image(2, 2, 32);
  set_rgba(im, 0, 0, 1, 2, 3, 4);
  set_rgba(im, 1, 1, 5, 6, 7, 8);
  ASSERT_EQ(qzsg_SgImageResize(im, 3, 1), im);
  EXPECT_EQ(im->width, 3);
  EXPECT_EQ(im->height, 1);
  EXPECT_EQ(im->stride, 12);
  EXPECT_EQ(px(im)[0], 1);
  EXPECT_EQ(px(im)[3], 4);
  // Out of memory: the image stays as it was.
  arena().fail_after = 0;
  EXPECT_EQ(qzsg_SgImageResize(im, 8, 8), nullptr);
  arena().fail_after = -1;
  EXPECT_EQ(im->width, 3);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000013));
}

TEST_F(Images, MasksTakeAlphaFromTheLargestColour) {
  SgImage* mask = image(2, 1, 32);
  set_rgba(mask, 0, 0, 10, 200, 30, 0);
  set_rgba(mask, 1, 0, 0, 0, 5, 99);
  qzsg_SgImageMakeMask(mask);
  EXPECT_EQ(px(mask)[3], 200);
  EXPECT_EQ(px(mask)[7], 5);
  SgImage* im = image(2, 1, 8);
  px(im)[0] = 1, px(im)[1] = 2;
  // Fills entries 1 and 2, the two indices used above; entry 0 begins 4 bytes earlier and is not
  // touched.
  std::memcpy(pal(im) + 4, "\x11\x12\x13\x14\x21\x22\x23\x24", 8);
  ASSERT_EQ(qzsg_SgImageApplyMask(im, mask), im);
  EXPECT_EQ(im->depth, 32);
  EXPECT_EQ(im->palette, 0u);
  // Colours come from the palette and alpha from the mask, so 200 and 5 replace the 0x14 and 0x24
  // of the entries.
  const uint8_t want[8] = {0x11, 0x12, 0x13, 200, 0x21, 0x22, 0x23, 5};
  EXPECT_EQ(std::memcmp(px(im), want, 8), 0);
  SgImage* small = image(1, 1, 32);
  EXPECT_EQ(qzsg_SgImageApplyMask(im, small), nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x8000000A));
}

TEST_F(Images, FailedMaskAllocationKeepsTheImageAndFreesTheTemporary) {
  SgImage* mask = image(2, 2, 32);
  SgImage* im = image(2, 2, 4);
  px(im)[0] = 3;
  const GuestAddress pixels = im->pixels;
  // Counted after both images exist, so an equal count at the end means that the temporary's block
  // was freed.
  const uint32_t live = arena().live;
  // The temporary's pixels succeed; the 32-bit pixels for the image fail.
  arena().fail_after = 1;
  EXPECT_EQ(qzsg_SgImageApplyMask(im, mask), nullptr);
  arena().fail_after = -1;
  EXPECT_EQ(im->depth, 4);
  EXPECT_EQ(im->pixels, pixels);
  EXPECT_EQ(px(im)[0], 3);
  EXPECT_NE(im->palette, 0u);
  EXPECT_EQ(arena().live, live);
  EXPECT_EQ(arena().bad_frees, 0u);
}

TEST_F(Images, GammaTables) {
  for (int k = 0; k < 256; ++k) {
    ASSERT_EQ(m()->gammaTable[k], k);
    ASSERT_EQ(m()->inverseGammaTable[k], k);
  }
  ASSERT_EQ(qzsg_func_003ebff0(2.2f), 1);
  EXPECT_EQ(qzsg_SgImageGetGamma(), 2.2f);
  EXPECT_EQ(m()->gammaTable[128], 186);  // 255 x (128/255)^(1/2.2) = 186.4
  EXPECT_EQ(m()->inverseGammaTable[128], 56);  // 255 x (128/255)^2.2 = 56.1
  EXPECT_EQ(m()->gammaTable[255], 255);
  for (int k = 1; k < 256; ++k) {
    const double want = 255.0 * std::pow(k / 255.0, 1 / 2.2) + 0.5;
    // Adding 0.5 before the floor rounds to nearest; the table may differ from that by 1.
    ASSERT_NEAR(m()->gammaTable[k], std::floor(want), 1.0) << k;
  }
  SgImage* im = image(1, 1, 32);
  set_rgba(im, 0, 0, 128, 0, 255, 128);
  ASSERT_EQ(qzsg_SgImageGammaCorrect(im), im);
  EXPECT_EQ(px(im)[0], 186);
  EXPECT_EQ(px(im)[3], 128);
  EXPECT_TRUE(im->flags & kSgImageFlagGamma);
  uint8_t c[4] = {128, 128, 128, 128};
  qzsg_SgRGBAGammaCorrect(c);
  EXPECT_EQ(c[0], 186);
  EXPECT_EQ(c[3], 128);
  uint8_t d[4];
  qzsg__sgImageGammaUnCorrectArrayOfRGBA(d, c, 1);
  EXPECT_EQ(d[0], m()->inverseGammaTable[186]);
  SgImage* none = I(qzsg_SgImageCreate(1, 1, 8));
  EXPECT_EQ(qzsg_SgImageGammaCorrect(none), nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000016));
  // This image has no pixels either, yet it gets the error for its depth and not the one above.
  SgImage* odd = I(qzsg_SgImageCreate(1, 1, 16));
  EXPECT_EQ(qzsg_SgImageGammaCorrect(odd), nullptr);
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000008));
}

std::vector<uint8_t> written(SgStream* s) {
  SgMemory out{};
  // Closing the memory stream is what hands over the buffer, so the bytes are copied out only
  // after it.
  qzsg_SgStreamClose(s, &out);
  const auto* p = static_cast<const uint8_t*>(qz_g2h(out.start));
  return std::vector<uint8_t>(p, p + out.length);
}

TEST_F(Images, ChunkRoundTrip) {
  SgImage* im = image(3, 2, 8);
  // 8 bytes are two rows of stride 4, so the padding byte of each row is written and compared too.
  for (int i = 0; i < 8; ++i) px(im)[i] = uint8_t(i + 1);
  for (int i = 0; i < 1024; ++i) pal(im)[i] = uint8_t(i * 7);
  // 28 is the nested struct chunk, a header of 12 bytes and 16 bytes of data. The outer header is
  // not counted, hence the extra 12 in the written bytes.
  EXPECT_EQ(qzsg_SgImageStreamGetSize(im), 28u + 8u + 1024u);
  auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
  ASSERT_EQ(qzsg_SgImageStreamWrite(im, w), im);
  const std::vector<uint8_t> bytes = written(w);
  ASSERT_EQ(bytes.size(), 12u + 28u + 8u + 1024u);
  const uint32_t head[5] = {24, 28 + 8 + 1024, 0x1C020037, 1, 16};
  EXPECT_EQ(std::memcmp(bytes.data(), head, sizeof head), 0);
  SgStream* r = read_stream(bytes);
  ASSERT_TRUE(qzsg_SgStreamFindChunk(r, 24, nullptr, nullptr));
  SgImage* back = qzsg_SgImageStreamRead(r);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->depth, 8);
  EXPECT_EQ(std::memcmp(px(back), px(im), 8), 0);
  EXPECT_EQ(std::memcmp(pal(back), pal(im), 1024), 0);
  EXPECT_EQ(qzsg_SgImageStreamGetSize(I(image(2, 2, 32))), 44u);
}

std::vector<uint8_t> image_chunk(int32_t w, int32_t h, int32_t depth, int32_t stride, size_t data,
                                 uint32_t struct_length = 16) {
  // Writes the fields unchecked, so the caller can describe an image that does not match its data.
  // struct_length changes only the length in the header; the 16 bytes of fields always follow. The
  // payload counts up from 0, so a byte's value gives its position.
  ChunkBuilder b;
  b.header(1, struct_length).u32(uint32_t(w)).u32(uint32_t(h)).u32(uint32_t(depth)).u32(uint32_t(stride));
  std::vector<uint8_t> payload(data);
  for (size_t i = 0; i < data; ++i) payload[i] = uint8_t(i);
  b.bytes(payload);
  return b.build();
}

TEST_F(Images, WiderStoredRowsAreSkipped) {
  SgImage* im = I(qzsg_SgImageStreamRead(read_stream(image_chunk(2, 2, 32, 12, 24))));
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->stride, 8);
  // Rows are stored 12 bytes apart and hold 8 bytes of pixels, so bytes 8 to 11 are skipped and
  // the second row starts with 12.
  const uint8_t row1[8] = {12, 13, 14, 15, 16, 17, 18, 19};
  // The payload begins after 12 bytes of header and 16 of fields.
  EXPECT_EQ(std::memcmp(px(im), image_chunk(2, 2, 32, 12, 24).data() + 28, 8), 0);
  EXPECT_EQ(std::memcmp(px(im) + 8, row1, 8), 0);
}

TEST_F(Images, BrokenChunksAreRefusedWithAReadError) {
  // Truncated data: the stream reports running past the end first (the record keeps the first
  // error); the other faults are refused by the reader itself with the read error.
  struct Case {
    const char* what;
    // The bad depths 5 and 1 carry a full palette of 32 and 2 entries, so that a lack of data
    // cannot be the reason for refusal. In both size cases a product reaches 2^32, which 32 bits
    // hold as 0: 0x10000 x 0x10000 and 0x40000000 x 4. The wide rows with 20 bytes have all their
    // pixels, as 12 + 8 = 20, and lack only the last row's padding, which is still an error.
    std::vector<uint8_t> bytes;
    bool truncated;
  } cases[] = {
      {"depth 5 (no palette to read into)", image_chunk(2, 2, 5, 4, 8 + 128), false},
      {"depth 1", image_chunk(2, 2, 1, 4, 8 + 8), false},
      {"depth 0", image_chunk(2, 2, 0, 4, 64), false},
      {"depth 33", image_chunk(2, 2, 33, 20, 64), false},
      {"width 0", image_chunk(0, 2, 32, 4, 64), false},
      {"negative height", image_chunk(2, -1, 32, 8, 64), false},
      {"negative stride", image_chunk(2, 2, 32, -8, 64), false},
      {"stride x height overflows", image_chunk(4, 0x10000, 32, 0x10000, 64), false},
      {"huge size", image_chunk(0x40000000, 4, 32, 16, 64), false},
      {"short struct", image_chunk(2, 2, 32, 8, 16, 8), false},
      {"truncated pixels", image_chunk(2, 2, 32, 8, 15), true},
      {"truncated rows with wider stride", image_chunk(2, 2, 32, 12, 20), true},
      {"truncated palette", image_chunk(2, 2, 8, 4, 8 + 1023), true},
      {"truncated struct", ChunkBuilder().header(1, 16).u32(2).u32(2).build(), true},
  };
  SgImage* keep = image(1, 1, 32);  // keeps the free list's block in use
  for (const Case& c : cases) {
    // Needed before each case, because the record keeps the first error and would report the
    // previous one.
    take_error();
    SgStream* s = read_stream(c.bytes);
    const uint32_t live = arena().live;
    EXPECT_EQ(qzsg_SgImageStreamRead(s), nullptr) << c.what;
    const SgError e = take_error();
    if (c.truncated)
      EXPECT_NE(e.code, kSgErrorNone) << c.what;
    else
      EXPECT_TRUE(error_is(e, 0, 0x8000001A)) << c.what;
    EXPECT_EQ(arena().live, live) << c.what;  // nothing made from the chunk is left behind
    EXPECT_EQ(arena().bad_frees, 0u) << c.what;
  }
  qzsg_SgImageDestroy(keep);
  // No struct chunk at all.
  EXPECT_EQ(qzsg_SgImageStreamRead(read_stream({})), nullptr);
}

TEST_F(Images, RegisteringAFormatWithTheModuleNotOpenIsRefused) {
  // An engine whose start failed leaves the module's words zero: no format list to take from.
  const GuestAddress list = m()->formatFreeList;
  m()->formatFreeList = 0;
  EXPECT_EQ(qzsg_SgImageRegisterImageFormat("png", fn(&test_read, "pp"), 0), 0);
  EXPECT_EQ(m()->formats, 0u);
  m()->formatFreeList = list;
}

TEST_F(Images, FormatRegistryMatchesExactCaseForms) {
  ASSERT_EQ(qzsg_SgImageRegisterImageFormat("Png", fn(&test_read, "pp"), 0), 1);
  const SgImageFormat* f = qz_guest_ptr<SgImageFormat>(m()->formats);
  EXPECT_STREQ(f->lowerExtension, ".png");
  EXPECT_STREQ(f->upperExtension, ".PNG");
  // A second registration with no read callback keeps the first; it adds the writer.
  ASSERT_EQ(qzsg_SgImageRegisterImageFormat("PNG", 0, fn(&test_write, "ipp")), 1);
  EXPECT_EQ(f->next, 0u);
  EXPECT_EQ(f->read, fn(&test_read, "pp"));
  ASSERT_EQ(qzsg_SgImageRegisterImageFormat("abcdefghijklmnopqrstuvwxyz", 0, 0), 1);
  // A new format goes to the head of the list. Its text is cut to 18 letters, which with the dot
  // and the closing zero makes 20 bytes.
  EXPECT_STREQ(qz_guest_ptr<SgImageFormat>(m()->formats)->lowerExtension, ".abcdefghijklmnopqr");
  install_file_system();
  // All three files exist, so the refusal of x.Png comes from the extension: it is neither the
  // lower nor the upper form.
  existing() = {"x.png", "x.PNG", "x.Png"};
  EXPECT_NE(qzsg_SgImageRead("x.png"), nullptr);
  EXPECT_NE(qzsg_SgImageRead("x.PNG"), nullptr);
  EXPECT_EQ(qzsg_SgImageRead("x.Png"), nullptr);
  EXPECT_EQ(qzsg_SgImageWrite(nullptr, "out.png"), 107);
  EXPECT_EQ(qzsg_SgImageWrite(nullptr, "out.bmp"), 0);
  // A dot only in a directory: no extension for reading, the text from the dot for writing.
  qzsg_SgImageRegisterImageFormat("old/name", fn(&test_read, "pp"), fn(&test_write, "ipp"));
  existing() = {"dir.old/name"};
  EXPECT_EQ(qzsg_SgImageRead("dir.old/name"), nullptr);
  // The name has 12 characters, and the text after its dot, old/name, is the extension registered
  // above.
  EXPECT_EQ(qzsg_SgImageWrite(nullptr, "dir.old/name"), 112);
}

TEST_F(Images, SearchPathCandidates) {
  qzsg_SgImageRegisterImageFormat("bmp", fn(&test_read, "pp"), 0);
  install_file_system();
  // a/x.bmp is absent, so the walk moves on to b/. The bare x.bmp exists as well and must not be
  // read while a prefix has the file.
  existing() = {"b/x.bmp", "x.bmp", "\\x.bmp"};
  EXPECT_STREQ(qzsg_SgImageSetPath("a/;b/"), "a/;b/");
  EXPECT_NE(qzsg_SgImageRead("x.bmp"), nullptr);
  EXPECT_EQ(reads(), std::vector<std::string>{"b/x.bmp"});
  reads().clear();
  // An absolute name is tried unchanged (a drive letter needs the game's character classes,
  // which these tests do not load, so the backslash form stands for both).
  EXPECT_NE(qzsg_SgImageRead("\\x.bmp"), nullptr);
  EXPECT_EQ(reads(), std::vector<std::string>{"\\x.bmp"});
  reads().clear();
  qzsg_SgImageSetPath(";a/");  // an empty prefix is the bare name
  EXPECT_NE(qzsg_SgImageRead("x.bmp"), nullptr);
  EXPECT_EQ(reads(), std::vector<std::string>{"x.bmp"});
  reads().clear();
  qzsg_SgImageSetPath("");
  existing() = {"a/x.bmp"};
  EXPECT_EQ(qzsg_SgImageRead("x.bmp"), nullptr);
  EXPECT_TRUE(reads().empty());
  // A longer path grows the buffer to exactly its length plus 1.
  const std::string long_path(300, 'p');
  qzsg_SgImageSetPath(long_path.c_str());
  EXPECT_EQ(m()->searchPathCapacity, 301);
  EXPECT_EQ(qzsg_SgImageGetPath(), long_path);
  // The game reads the path by its guest address: the module's buffer itself.
  const GuestAddress guest_path = qz_fn_call_target<GuestAddress()>(0x4CC6B0, qz_fn_sig_parse("i"))();
  EXPECT_EQ(guest_path, m()->searchPath);
  EXPECT_EQ(static_cast<const char*>(qz_g2h(guest_path)), long_path);
  // 400 characters do not fit the 301 bytes, so the buffer has to grow. The failure must leave the
  // old path readable.
  arena().fail_after = 0;
  EXPECT_EQ(qzsg_SgImageSetPath(std::string(400, 'q').c_str()), nullptr);
  arena().fail_after = -1;
  EXPECT_TRUE(error_is(take_error(), 0, 0x80000013));
  EXPECT_EQ(qzsg_SgImageGetPath(), long_path);
}

TEST_F(Images, FindFileTypeReportsTheFormThatExists) {
  qzsg_SgImageRegisterImageFormat("bmp", fn(&other_read, "pp"), 0);
  qzsg_SgImageRegisterImageFormat("tm2", fn(&other_read, "pp"), 0);
  install_file_system();
  qzsg_SgImageSetPath("a/;b/");
  existing() = {"b/pic.BMP"};
  EXPECT_STREQ(qzsg_SgImageFindFileType("pic"), ".BMP");
  existing() = {"a/pic.tm2", "b/pic.bmp"};
  EXPECT_STREQ(qzsg_SgImageFindFileType("pic"), ".tm2");
  existing() = {};
  EXPECT_EQ(qzsg_SgImageFindFileType("pic"), nullptr);
  // A read callback that gives no image lets the walk go on to the next prefix.
  existing() = {"a/pic.bmp", "b/pic.bmp"};
  EXPECT_EQ(qzsg_SgImageRead("pic.bmp"), nullptr);
}

TEST_F(Images, ReadMaskedImageAppliesTheMask) {
  qzsg_SgImageRegisterImageFormat("bmp", fn(&test_read, "pp"), 0);
  install_file_system();
  existing() = {"c.bmp", "m.bmp"};
  auto* im = I(qzsg_SgImageReadMaskedImage("c.bmp", "m.bmp"));
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(reads(), (std::vector<std::string>{"c.bmp", "m.bmp"}));
  const uint32_t live = arena().live;
  EXPECT_EQ(qzsg_SgImageReadMaskedImage("c.bmp", "gone.bmp"), nullptr);
  // The first image was already read when the mask turned out to be absent, so an unchanged count
  // shows that it was freed.
  EXPECT_EQ(arena().live, live);
  EXPECT_NE(qzsg_SgImageReadMaskedImage("c.bmp", ""), nullptr);
}

// ---- Resampling ----

TEST_F(Images, ResampleSameSizeIsTheIdentity) {
  SgImage* s = image(64, 64, 32);
  // A row has 256 bytes, after which i * 31 repeats modulo 256. The term i >> 8 adds the row
  // number, so that mixed up rows would show.
  for (int i = 0; i < 64 * 64 * 4; ++i) px(s)[i] = uint8_t(i * 31 + (i >> 8));
  SgImage* d = image(64, 64, 32);
  ASSERT_EQ(qzsg_SgImageResample(d, s), d);
  EXPECT_EQ(std::memcmp(px(d), px(s), 64 * 64 * 4), 0);
}

TEST_F(Images, ResampleDoublingRepeatsAndUniformKeepsItsColour) {
  SgImage* s = image(32, 32, 32);
  for (int i = 0; i < 32 * 32 * 4; ++i) px(s)[i] = uint8_t(i * 13);
  SgImage* d = image(64, 64, 32);
  qzsg_SgImageResample(d, s);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(std::memcmp(px(d) + y * d->stride + 4 * x, px(s) + (y / 2) * s->stride + 4 * (x / 2), 4), 0)
          << x << "," << y;
  SgImage* u = image(7, 5, 32);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) set_rgba(u, x, y, 10, 128, 250, 77);
  // The first two sizes are no whole multiple or fraction of 7 x 5, so source pixels count in
  // part. One colour everywhere must still come out exactly: no rounding of the weights may turn
  // 250 into 249.
  for (auto [w, h] : {std::pair{3, 2}, {13, 11}, {1, 1}}) {
    SgImage* r = qzsg_SgImageCreateResample(u, w, h);
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < w * h; ++i) {
      const uint8_t* p = px(r) + (i / w) * r->stride + 4 * (i % w);
      ASSERT_EQ(p[0], 10);
      ASSERT_EQ(p[1], 128);
      ASSERT_EQ(p[2], 250);
      ASSERT_EQ(p[3], 77);
    }
  }
}

TEST_F(Images, ResampleHalvingAveragesBlocks) {
  SgImage* s = image(64, 64, 32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) set_rgba(s, x, y, uint8_t(x * 4), uint8_t(y * 4), uint8_t((x + y) & 1 ? 200 : 0), 255);
  SgImage* d = image(32, 32, 32);
  qzsg_SgImageResample(d, s);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint8_t* p = px(d) + y * d->stride + 4 * x;
      // The right and bottom pixels weigh 65535/65536: the mean, less a hair.
      ASSERT_NEAR(p[0], (8 * x + 8 * x + 4) / 2.0, 1.0);
      // Source rows 2y and 2y + 1 hold 8y and 8y + 4, with a mean of 8y + 2: for y = 3, 24 and 28
      // give 26. Columns do the same for the first channel.
      ASSERT_NEAR(p[1], (8 * y + 8 * y + 4) / 2.0, 1.0);
      ASSERT_NEAR(p[2], 100, 1.0);
      // Alpha has no tolerance: 255 throughout must stay 255, even with the slightly smaller
      // weights.
      ASSERT_EQ(p[3], 255);
    }
  // A palettised source comes out at depth 32; a destination of width 0 is returned untouched.
  SgImage* p8 = image(4, 4, 8);
  std::memset(px(p8), 1, 16);
  std::memcpy(pal(p8) + 4, "\x40\x50\x60\x70", 4);
  SgImage* r = qzsg_SgImageCreateResample(p8, 2, 2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->depth, 32);
  EXPECT_EQ(px(r)[0], 0x40);
  EXPECT_EQ(px(r)[3], 0x70);
  // Never given pixels, so the call must return before it touches the destination.
  SgImage* empty = I(qzsg_SgImageCreate(0, 4, 32));
  EXPECT_EQ(qzsg_SgImageResample(empty, s), empty);
}

}  // namespace
