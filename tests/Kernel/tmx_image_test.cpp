// The TMX reader against a stand-in engine that keeps its images in guest memory: the five pixel
// layouts, the console alpha scale, both palette kinds and the 8-bit palette order, every header
// refusal, and the read through an engine stream.
#include "Kernel/tmx_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/game_heap.h"
#include "Kernel/main.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "tmx_builder.h"

namespace {

// The arena runs from 0x1C00000 up to 0x1E00000. The registered allocator functions at 0x1F02000
// lie beyond its end, so allocations can't run into them.
constexpr GuestAddress kArena = 0x1C00000;
constexpr uint32_t kArenaSize = 0x200000;
constexpr GuestAddress kFns = 0x1F02000;
constexpr uint8_t kUnwritten = 0xCD;  // the stand-in does not clear what it allocates

// One record serves as the arena cursor, the failure switches, the call counters and the stream's
// contents. SetUp assigns a fresh one before each test, so a test that changes a switch halfway
// has to set it back itself.
struct StandIn {
  GuestAddress next = kArena;
  bool fail_create = false, fail_allocate = false, fail_malloc = false;
  int destroyed = 0, mallocs = 0, frees = 0, closes = 0;
  std::string file;  // what the stream reads
  size_t position = 0;
  bool stream_opens = true;
  std::string opened;
};
StandIn& engine() {
  static StandIn e;
  return e;
}

// Hands out guest memory in steps of 16 bytes and reuses nothing: a request for 65 bytes moves the
// cursor by 80. The cursor moves before the limit is checked, so once a request has run past the
// arena the later ones get null as well.
void* bump(uint32_t size) {
  const GuestAddress a = engine().next;
  engine().next += (size + 15) & ~15u;
  if (engine().next > kArena + kArenaSize) return nullptr;
  return qz_g2h(a);
}

// Gives only the header. Stride, pixels and palette stay 0 until image_allocate fills them in, so
// creating and allocating can be made to fail separately.
void* image_create(int32_t w, int32_t h, int32_t depth) {
  if (engine().fail_create) return nullptr;
  auto* im = static_cast<SgImage*>(bump(sizeof(SgImage)));
  *im = SgImage{0, w, h, depth, 0, 0, 0};
  return im;
}
// Rows of the stride the engine gives (bytes of a pixel times the width, a depth of 4 counting
// as one byte, rounded up to 4) and, for 4 and 8 bits, the palette behind them.
void* image_allocate(void* image) {
  if (engine().fail_allocate) return nullptr;
  auto* im = static_cast<SgImage*>(image);
  const int bytes = im->depth == 32 ? 4 : 1;
  // A 32-bit image 3 wide has a stride of 12; a 4-bit image 5 wide gets 8, because each index
  // takes a whole byte in memory.
  im->stride = (im->width * bytes + 3) & ~3;
  const uint32_t pixels = static_cast<uint32_t>(im->stride * im->height);
  // Four bytes for each entry: 64 bytes at depth 4, 1024 at depth 8, none for direct colour.
  const uint32_t palette = im->depth <= 8 ? (4u << im->depth) : 0;
  // The extra byte makes even an image without pixels move the cursor, so the next allocation gets
  // another address.
  auto* p = static_cast<uint8_t*>(bump(pixels + palette + 1));
  if (!p) return nullptr;
  // The fill pattern lets a test tell a byte the decoder left alone from one it wrote as 0.
  std::memset(p, kUnwritten, pixels + palette);
  im->pixels = qz_h2g(p);
  im->palette = palette ? qz_h2g(p + pixels) : 0;
  return image;
}
int image_destroy(void*) {
  ++engine().destroyed;
  return 1;
}
// The engine record doubles as the stream handle, and stream_read casts it back. Opening rewinds
// the position, so the same file contents can be read again by a later call.
void* stream_open(int32_t type, int32_t access, const void* name) {
  if (type != kSgStreamFileName || access != kSgStreamRead || !engine().stream_opens) return nullptr;
  engine().opened = static_cast<const char*>(name);
  engine().position = 0;
  return &engine();
}
uint32_t stream_read(void* stream, void* buffer, uint32_t length) {
  auto* e = static_cast<StandIn*>(stream);
  // A read near the end returns the shorter count instead of failing. The position therefore never
  // passes the file size, and the subtraction can't wrap.
  const size_t n = std::min<size_t>(length, e->file.size() - e->position);
  std::memcpy(buffer, e->file.data() + e->position, n);
  e->position += n;
  return static_cast<uint32_t>(n);
}
int stream_close(void*, void*) {
  ++engine().closes;
  return 1;
}
// Counts attempts, failed ones included, so with fail_malloc set a test sees a malloc that has no
// matching free.
void* sg_malloc(uint32_t size, uint32_t) {
  ++engine().mallocs;
  return engine().fail_malloc ? nullptr : bump(size);
}
void sg_free(void*) { ++engine().frees; }

// Filled by position, so the functions must stay in the order of TmxEngine's members.
constexpr TmxEngine kStandIn = {stream_open, stream_read, stream_close, image_create, image_allocate, image_destroy};

class TmxTest : public ::testing::Test {
 protected:
  // Guest memory has to be up before the two allocator words can be written. The functions are
  // registered under guest addresses first, and those addresses then go into the words, which is
  // how sg_malloc and sg_free above come to be called and counted.
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    engine() = StandIn{};
    tmxUseEngine(&kStandIn);
    qz_fn_register_sig(kFns, reinterpret_cast<const void*>(&sg_malloc), "pii");
    qz_fn_register_sig(kFns + 0x10, reinterpret_cast<const void*>(&sg_free), "vp");
    qz_guest_write32(kSgMallocWord, kFns);
    qz_guest_write32(kSgFreeWord, kFns + 0x10);
  }
  void TearDown() override {
    tmxUseEngine(nullptr);
    qz_guest_write32(kSgMallocWord, 0);
    qz_guest_write32(kSgFreeWord, 0);
  }

  static SgImage* decode(const std::string& file) {
    return static_cast<SgImage*>(tmxDecodeBuffer(file.data(), file.size()));
  }
  // Standard error of a decode, and its image.
  static std::string decode_err(const std::string& file, SgImage** out) {
    // The capture must be closed by GetCapturedStderr before another one starts, which is why the
    // decode in between only stores its result and asserts nothing.
    testing::internal::CaptureStderr();
    *out = decode(file);
    return testing::internal::GetCapturedStderr();
  }
  static const uint8_t* px(const SgImage* im) { return static_cast<const uint8_t*>(qz_g2h(im->pixels)); }
  static const uint8_t* pal(const SgImage* im) { return static_cast<const uint8_t*>(qz_g2h(im->palette)); }
};

std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

TEST_F(TmxTest, ThirtyTwoBitPixelsTakeTheConsoleAlphaScale) {
  struct Case {
    int stored, alpha;
  };
  // Alpha roughly doubles up to 126, which gives 251. Then 127 jumps to 255, and the larger values
  // tested stay there. The neighbours 126, 127 and 128 pin that step.
  const Case cases[] = {{0, 0}, {1, 1}, {64, 127}, {126, 251}, {127, 255}, {128, 255}, {255, 255}};
  std::string pixels;
  for (const Case& c : cases) pixels += bytes({10, 20, 30, c.stored});
  SgImage* im = decode(TmxBuilder(0, 7, 1).pixels(pixels).build());
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->depth, 32);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(px(im)[4 * i + 0], 10);
    EXPECT_EQ(px(im)[4 * i + 1], 20);
    EXPECT_EQ(px(im)[4 * i + 2], 30);
    EXPECT_EQ(px(im)[4 * i + 3], cases[i].alpha) << "stored " << cases[i].stored;
  }
}

TEST_F(TmxTest, TwentyFourAndSixteenBitPixelsAreOpaqueAndRowsFollowTheStride) {
  // 24-bit, 3 x 2: the image's rows are 12 bytes, the file's 9.
  SgImage* im = decode(TmxBuilder(1, 3, 2).pixels(bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19})).build());
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->depth, 32);
  // Row 1 must begin with 11, the file's tenth byte. Stepping through the file by the image's
  // 12-byte stride would begin it with 14 instead.
  const uint8_t want24[] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 11, 12, 13, 255, 14, 15, 16, 255, 17, 18, 19, 255};
  EXPECT_EQ(0, std::memcmp(px(im), want24, sizeof want24));

  // 16-bit in both formats: 5-bit fields shifted left by 3; bit 15 is not read.
  for (uint8_t format : {uint8_t{2}, uint8_t{10}}) {
    // All fields of a are 31, which gives 248 and not 255. The fields of b are 1, 2 and 3 from the
    // lowest up, giving 8, 16 and 24. Only b has bit 15 set, yet both pixels come out opaque.
    const uint16_t a = 0x7FFF, b = 0x8000 | (3 << 10) | (2 << 5) | 1;
    im = decode(TmxBuilder(format, 2, 1).pixels(bytes({a & 0xFF, a >> 8, b & 0xFF, b >> 8})).build());
    ASSERT_NE(im, nullptr);
    const uint8_t want[] = {248, 248, 248, 255, 8, 16, 24, 255};
    EXPECT_EQ(0, std::memcmp(px(im), want, sizeof want)) << int(format);
  }
}

TEST_F(TmxTest, EightBitImagesUseTheFirstOfTwoPalettesInSwappedOrderAndFindThePixelsAfterBoth) {
  // Palette 0: entry i = {i, 255 - i, 7, 128}; palette 1: all 0xEE.
  std::string palettes;
  // Red holds the entry's own number, so each image entry later shows which file entry it came
  // from. The stored alpha of 128 comes out as 255.
  for (int i = 0; i < 256; ++i) palettes += bytes({i, 255 - i, 7, 128});
  // The filler exposes two mistakes: using the second palette would put 0xEE in the colours, and
  // skipping only one palette would put it in the pixels.
  palettes += std::string(1024, '\xEE');
  SgImage* im = decode(TmxBuilder(19, 4, 1).palettes(2, 0, palettes).pixels(bytes({0, 8, 16, 255})).build());
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->depth, 8);
  // Indices are copied unchanged; the swap is made in the palette alone. Reordering both would
  // cancel out.
  EXPECT_EQ(0, std::memcmp(px(im), "\x00\x08\x10\xFF", 4));
  // Which file entry each image entry holds: in every group of 32, 8..15 and 16..23 trade places.
  for (int i = 0; i < 256; ++i) {
    // Bits 3 and 4 choose the quarter within a group of 32. Entry 40 has 8 there and comes from
    // file entry 48, entry 48 comes from 40, and entry 56 has both bits set and stays.
    const int g = i & 0x18;
    const int from = g == 8 ? i + 8 : g == 16 ? i - 8 : i;
    ASSERT_EQ(pal(im)[4 * i], from) << i;
    ASSERT_EQ(pal(im)[4 * i + 1], 255 - from) << i;
    ASSERT_EQ(pal(im)[4 * i + 3], 255) << i;
  }
}

TEST_F(TmxTest, SixteenBitPaletteGivesEntryZeroAlphaZeroWhateverBitFifteenHolds) {
  std::string palette;
  for (int i = 0; i < 16; ++i) palette += bytes({0x1F, i % 2 ? 0x80 : 0x00});  // red 31, bit 15 alternating
  // Byte 1 is the high byte of entry 0. With its bit 15 set, an alpha taken from that bit would be
  // 255, while the test wants 0; the other even entries have the bit clear and must still be
  // opaque.
  palette[1] = '\x80';                                                         // entry 0 with bit 15 set
  for (uint8_t format : {uint8_t{2}, uint8_t{10}}) {
    SgImage* im = decode(TmxBuilder(20, 2, 1).palettes(1, format, palette).pixels(bytes({0x10})).build());
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->depth, 4);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(pal(im)[4 * i], 248);
      EXPECT_EQ(pal(im)[4 * i + 3], i == 0 ? 0 : 255) << i;
    }
    // 4-bit palettes are not reordered: entry 8 is still the file's entry 8 (alpha 255).
    EXPECT_EQ(pal(im)[4 * 8 + 3], 255);
  }
}

TEST_F(TmxTest, FourBitRowsReadHalfTheWidthLowNibbleFirst) {
  // Width 5: 2 bytes a row, 4 index bytes written, the fifth pixel stays as allocated.
  SgImage* im = decode(TmxBuilder(36, 5, 2).pixels(bytes({0x21, 0x43, 0x65, 0x87})).build());
  ASSERT_NE(im, nullptr);
  ASSERT_EQ(im->stride, 8);
  // Byte 0x21 gives index 1, then 2. Half of width 5 rounds down to 2 file bytes, so row 1 starts
  // at the third byte, 0x65.
  const uint8_t row0[] = {1, 2, 3, 4, kUnwritten}, row1[] = {5, 6, 7, 8, kUnwritten};
  EXPECT_EQ(0, std::memcmp(px(im), row0, 5));
  EXPECT_EQ(0, std::memcmp(px(im) + 8, row1, 5));
  // Width 1: nothing to read and nothing written.
  for (uint8_t format : {uint8_t{20}, uint8_t{44}}) {
    // Half of width 1 rounds down to 0 bytes a row, so a file with no pixel data still passes the
    // length check.
    im = decode(TmxBuilder(format, 1, 3).build());
    ASSERT_NE(im, nullptr);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(px(im)[4 * y], kUnwritten);
  }
  // An 8-bit image of another format value copies its rows byte for byte.
  im = decode(TmxBuilder(27, 3, 2).pixels(bytes({1, 2, 3, 4, 5, 6})).build());
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(0, std::memcmp(px(im), "\x01\x02\x03", 3));
  // Three pixels have a stride of 4, so the second row starts at byte 4 of the image but at byte 3
  // of the pixel data.
  EXPECT_EQ(0, std::memcmp(px(im) + 4, "\x04\x05\x06", 3));
}

TEST_F(TmxTest, AFileOfAnotherFormatIsRefusedWithoutALine) {
  const std::string good = TmxBuilder(0, 1, 1).pixels("abcd").build();
  // The unchanged file must decode first; otherwise the refusals below could have some cause other
  // than the one altered byte.
  ASSERT_NE(decode(good), nullptr);
  std::vector<std::pair<size_t, uint8_t>> faults = {{0, 1}, {0, 3}, {1, 1}, {8, 'X'}, {9, 'x'}, {10, 'x'}, {11, '1'}};
  // Byte 22 holds the pixel format. The values tried lie beside or between accepted ones, such as
  // 18 before 19, 21 after 20 and 45 after 44, so a range check in place of exact values would
  // fail here.
  for (uint8_t format : {3, 4, 18, 21, 28, 37, 45, 255}) faults.emplace_back(22, format);
  for (const auto& [offset, value] : faults) {
    SgImage* im = nullptr;
    std::string file = TmxBuilder(0, 1, 1).pixels("abcd").header_byte(offset, value).build();
    EXPECT_EQ(decode_err(file, &im), "") << offset << " " << int(value);
    EXPECT_EQ(im, nullptr) << offset << " " << int(value);
  }
}

TEST_F(TmxTest, MalformedSizesAndBlocksAreRefusedWithOneLine) {
  std::string palette16(16 * 4, '\0');
  struct Case {
    const char* what;
    std::string file;
    const char* line;
  };
  // The size word, not the buffer length, bounds the data: a 67-byte file whose size word says 66
  // is refused although its 3 pixel bytes are present. The 65535 x 65535 image needs
  // 17,179,344,900 bytes, more than 32 bits can hold, and must still be found too large.
  const Case cases[] = {
      {"shorter than a header", TmxBuilder(0, 1, 1).pixels("abcd").build().substr(0, 63),
       "tmx: file shorter than its 64-byte header: no image\n"},
      {"size word 63", TmxBuilder(0, 0, 0).size_word(63).build(), "tmx: size word below the 64-byte header: no image\n"},
      {"size word past the file", TmxBuilder(0, 1, 1).pixels("abcd").size_word(69).build(),
       "tmx: size word past the end of the file: no image\n"},
      {"pixels past the size", TmxBuilder(0, 2, 1).pixels("abcd").build(),
       "tmx: palettes or pixels past the end of the file: no image\n"},
      {"pixels past a shortened size", TmxBuilder(1, 1, 1).pixels("abc").size_word(66).build(),
       "tmx: palettes or pixels past the end of the file: no image\n"},
      {"second palette missing", TmxBuilder(20, 2, 1).palettes(2, 0, palette16).pixels("\x01").build(),
       "tmx: palettes or pixels past the end of the file: no image\n"},
      {"a huge image", TmxBuilder(0, 0xFFFF, 0xFFFF).build(), "tmx: palettes or pixels past the end of the file: no image\n"},
      {"palette on 32-bit pixels", TmxBuilder(0, 1, 1).palettes(1, 0, "").pixels("abcd").build(),
       "tmx: palette on a direct-colour pixel format: no image\n"},
      {"palette on 16-bit pixels", TmxBuilder(10, 1, 1).palettes(1, 2, "").pixels("ab").build(),
       "tmx: palette on a direct-colour pixel format: no image\n"},
  };
  for (const Case& c : cases) {
    SgImage* im = nullptr;
    EXPECT_EQ(decode_err(c.file, &im), c.line) << c.what;
    EXPECT_EQ(im, nullptr) << c.what;
  }
  // None of these refusals passes an image to destroy, unlike a failed pixel allocation, which has
  // a created image to undo.
  EXPECT_EQ(engine().destroyed, 0);
  // A palette format that carries no palette bytes: the palette stays as allocated.
  SgImage* im = decode(TmxBuilder(19, 1, 1).palettes(3, 1, "").pixels("\x05").build());
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(pal(im)[0], kUnwritten);
  EXPECT_EQ(px(im)[0], 5);
}

TEST_F(TmxTest, FailedAllocationsAreRefusedWithOneLineAndLeaveNothingBehind) {
  const std::string file = TmxBuilder(0, 1, 1).pixels("abcd").build();
  SgImage* im = nullptr;
  engine().fail_create = true;
  EXPECT_EQ(decode_err(file, &im), "tmx: no memory for the image: no image\n");
  EXPECT_EQ(im, nullptr);
  engine().fail_create = false;
  engine().fail_allocate = true;
  // Here the image was created before its pixels failed, so the decoder has to destroy it. The
  // failed create above left nothing to destroy, hence a count of one for both.
  EXPECT_EQ(decode_err(file, &im), "tmx: no memory for the image's pixels: no image\n");
  EXPECT_EQ(im, nullptr);
  EXPECT_EQ(engine().destroyed, 1);
}

TEST_F(TmxTest, TheDecoderOfAFileImageTakesItsLengthFromTheSizeWord) {
  // Only a pointer is passed, so the length can come from nowhere but the header. The 14 bytes
  // after the image must not disturb the result.
  std::string file = TmxBuilder(0, 1, 1).pixels("abc\x80").build() + "trailing bytes";
  auto* im = static_cast<SgImage*>(tmxDecodeStream(file.data()));
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(0, std::memcmp(px(im), "abc\xFF", 4));
}

TEST_F(TmxTest, ReadingAFileGoesThroughAStreamAndABufferThatIsFreedAgain) {
  engine().file = TmxBuilder(1, 1, 1).pixels("xyz").build();
  auto* im = static_cast<SgImage*>(tmxImageReadCallback("event/sys/arc_back.tmx"));
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(engine().opened, "event/sys/arc_back.tmx");
  EXPECT_EQ(0, std::memcmp(px(im), "xyz\xFF", 4));
  // The single malloc is the file buffer. The image comes through the engine's own create and
  // allocate calls, which don't count here, so freeing the buffer leaves it usable.
  EXPECT_EQ(engine().mallocs, 1);
  EXPECT_EQ(engine().frees, 1);
  EXPECT_EQ(engine().closes, 1);

  // Refusals on the way: each closes the stream and frees what it took.
  struct Case {
    const char* what;
    std::string file;
    bool fail_malloc;
    const char* line;
  };
  const Case cases[] = {
      {"short header", std::string(40, '\0'), false, "tmx: file shorter than its 64-byte header: no image\n"},
      {"size word 0", TmxBuilder(0, 0, 0).size_word(0).build(), false, "tmx: size word below the 64-byte header: no image\n"},
      {"truncated", TmxBuilder(1, 1, 1).pixels("xyz").truncate(65).build(), false,
       "tmx: size word past the end of the file: no image\n"},
      {"no memory", TmxBuilder(1, 1, 1).pixels("xyz").build(), true, "tmx: no memory for the file: no image\n"},
      {"not a TMX", TmxBuilder(1, 1, 1).pixels("xyz").header_byte(0, 7).build(), false, ""},
  };
  for (const Case& c : cases) {
    engine().file = c.file;
    engine().fail_malloc = c.fail_malloc;
    // The counters start again for each case, so the checks below describe one read and not the
    // sum of those before it.
    engine().mallocs = engine().frees = engine().closes = 0;
    testing::internal::CaptureStderr();
    void* got = tmxImageReadCallback("a.tmx");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.what;
    EXPECT_EQ(got, nullptr) << c.what;
    EXPECT_EQ(engine().closes, 1) << c.what;
    // A failed malloc was counted but gave nothing to free. In the other cases the two counts must
    // match, even if the read stopped before asking for a buffer.
    EXPECT_EQ(engine().frees, c.fail_malloc ? 0 : engine().mallocs) << c.what;
  }
  // A file that does not open gives null at once.
  engine().stream_opens = false;
  engine().closes = 0;
  EXPECT_EQ(tmxImageReadCallback("missing.tmx"), nullptr);
  // With no stream there is nothing to close, and a close here would be handed a null stream.
  EXPECT_EQ(engine().closes, 0);
}

TEST_F(TmxTest, WritingProducesNothingAndReportsTheImage) {
  // A plain int will do as the image, since only its address is compared.
  int image = 0;
  EXPECT_EQ(tmxImageWriteCallback(&image, "out.tmx"), &image);
}

TEST_F(TmxTest, TheBlockCopyMovesWholeSixteenByteBlocks) {
  auto* dst = static_cast<uint8_t*>(qz_g2h(kArena + 0x100000));
  // The source is longer than the largest count, so the 8 bytes after the 32 copied for count 33
  // show whether the copy ran on.
  const std::string src(40, 's');
  for (uint32_t count : {0u, 15u, 16u, 31u, 33u}) {
    std::memset(dst, 0, 64);
    func_0010e630(dst, src.data(), count);
    // Counts 0 and 15 copy nothing, 16 and 31 copy 16 bytes, and 33 copies 32. The remainder is
    // dropped, not rounded up.
    const uint32_t copied = count & ~15u;
    for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(dst[i], i < copied ? 's' : 0) << count << " " << i;
  }
}

}  // namespace
