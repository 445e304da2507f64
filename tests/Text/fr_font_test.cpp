// The font file: binding images to style slots (and refusing broken ones), codes to glyphs,
// glyph metrics and the Huffman glyph decoder.
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "child.h"
#include "font_fixture.h"
#include "temp_dir.h"

#include "Text/fr_tag_table.h"
#include "platform/runtime/registry.h"

namespace {

using fonttest::Font;
using namespace fontbuild;

// Returns the record by value, so a test can hold a snapshot that later loads into the same slot
// do not change.
FrStyleSlot slot(int s) { return *frFontSlot(s); }

// A font of n blank glyphs (one symbol; small and quick to build).
fontbuild::Font blank_font(uint32_t n, bool metrics = false) {
  Spec s;
  s.glyphs.assign(n, Glyph{});
  s.metrics = metrics;
  if (metrics) s.metricEntries.assign(n, {0, 0});
  return build(s);
}

// The expected indices fit two rules. A one-byte code gives code - 0x20, so 0x41 gives 33. A
// two-byte code gives (high - 0x81) * 128 + low, so 0x8140 and 0x80C0 both give 64, and 0x83F7
// gives 2 * 128 + 247 = 503, the index the space shares. An index at or beyond the image's glyph
// count becomes 327: with 40 glyphs, 0x47 gives 39 but 0x48 would give 40. The fallback itself is
// not limited by the count, since 327 comes back even for a 40-glyph image.
TEST_F(Font, CodesMapToGlyphsWithTheSpaceAndTheMissingGlyphSpecial) {
  struct Case {
    uint32_t n;
    uint16_t code, want;
  } cases[] = {
      {600, 0x20, 503},   {600, 0x83F7, 503}, {600, 0x41, 33},   {600, 0x21, 1},
      {600, 0x8140, 64},  {600, 0x80C0, 64},  {600, 0x81C0, 192}, {600, 0x8240, 192},
      {600, 0x9000, 327}, {600, 0xFFFF, 327}, {40, 0x7A, 327},   {40, 0x47, 39},
      {40, 0x48, 327},    {40, 0x20, 327},
  };
  for (const Case& c : cases) {
    // The slot is bound again for each case because the result depends on the glyph count of the
    // image it holds.
    ASSERT_NE(bind(2, blank_font(c.n)), 0u);
    EXPECT_EQ(frFontGlyphIndex(c.code, 2), c.want) << "N " << c.n << " code 0x" << std::hex << c.code;
  }
}

// For the entry {2, 20} the advance is (20 - 2) + 2 = 20 and the offset is -32, or 16 per unit of
// the first byte. Scales count in 128ths: 64 halves the advance to 10 and the drawn width to 16,
// and 192 raises the height to 32 * 192 / 128 = 48. The offset stays at -32 under a width scale.
// Index 453 is paired with 454 to pin the point where the extra unit starts.
TEST_F(Font, MetricsAreProportionalOnlyWithTheNodeFlagTheImageFlagAndANonZeroWidth) {
  Spec s;
  s.glyphs.assign(460, Glyph{});
  s.metrics = true;
  s.metricEntries.assign(460, {2, 20});
  // The first byte is non-zero on purpose: with width 0 the expected offset is 0, so the
  // fixed-width path must ignore that byte too.
  s.metricEntries[7] = {3, 0};  // width 0
  ASSERT_NE(bind(0, build(s)), 0u);
  ASSERT_NE(bind(1, blank_font(460, false)), 0u);
  struct Case {
    int slot, index;
    uint8_t flags;
    int32_t scaleW, scaleH;
    int32_t xOffset, advance, w, h;
  } cases[] = {
      {0, 5, 1, 0, 0, -32, 20, 32, 32},     // a = 32, u = 18 + 2
      {0, 1, 1, 0, 0, 0, 24, 32, 32},       // 2 units right, 4 more units
      {0, 17, 1, 0, 0, 0, 24, 32, 32},
      {0, 453, 1, 0, 0, -32, 20, 32, 32},
      {0, 454, 1, 0, 0, -32, 21, 32, 32},   // one more unit from 454
      {0, 5, 0, 0, 0, 0, 32, 32, 32},       // node flag clear: fixed
      {0, 7, 1, 0, 0, 0, 32, 32, 32},       // width 0: fixed
      {1, 5, 1, 0, 0, 0, 32, 32, 32},       // no metrics in the image: fixed
      {0, 5, 1, 64, 0, -32, 10, 16, 32},    // width scale 1/2
      {0, 5, 1, 0, 192, -32, 20, 32, 48},   // height scale 3/2
      {0, 5, 1, -5, -1, -32, 20, 32, 32},   // scales of 0 or less are none
      {0, 5, 0, 64, 64, 0, 32, 32, 32},     // fixed glyphs are never scaled
  };
  for (const Case& c : cases) {
    // Both scales are guest globals, so each case writes both; otherwise a scale from the case
    // before would carry over. The casts keep the bit pattern of the negative values.
    qz_guest_write32(kFrWidthScale, uint32_t(c.scaleW));
    qz_guest_write32(kFrHeightScale, uint32_t(c.scaleH));
    FrGlyphNode node{};
    node.slot = uint8_t(c.slot);
    node.fontFlags = c.flags;
    frFontComputeGlyphMetrics(&node, c.index);
    EXPECT_EQ(node.xOffset, c.xOffset) << "index " << c.index;
    EXPECT_EQ(node.advance, c.advance) << "index " << c.index;
    EXPECT_EQ(node.drawWidth, c.w) << "index " << c.index;
    EXPECT_EQ(node.drawHeight, c.h) << "index " << c.index;
  }
}

// Eight entries of two bytes make 16, and the cut leaves 15. Entry 7 then has its first byte at
// offset 14 inside the table but not its second, and half an entry must not be used.
TEST_F(Font, AMetricsEntryWhoseWidthByteLiesPastTheTableIsFixedWidth) {
  Spec s;
  s.glyphs.assign(8, Glyph{});
  s.metrics = true;
  s.metricEntries.assign(8, {2, 20});
  s.metricsCut = 1;  // A = 15: entry 7's width byte (offset 15) is outside
  ASSERT_NE(bind(0, build(s)), 0u);
  EXPECT_EQ(slot(0).metricsSize, 15);
  FrGlyphNode node{};
  node.fontFlags = 1;
  frFontComputeGlyphMetrics(&node, 7);
  EXPECT_EQ(node.advance, 32);
  EXPECT_EQ(node.xOffset, 0);
  // Entry 6 occupies bytes 12 and 13, the last whole entry, so it is still proportional. The node
  // is reused with its flag set, which shows that the fixed result for entry 7 does not stick.
  frFontComputeGlyphMetrics(&node, 6);
  EXPECT_EQ(node.advance, 20);
}

// The modules' guest entry binds an image it is handed without its size, as the slot's buffer.
TEST_F(Font, TheGuestEntryBindsAnImageWithoutItsSizeAsTheSlotsBuffer) {
  const fontbuild::Font f = build(pattern_spec(3, true));
  const GuestAddress image = place(f.bytes);
  // Binding prints the table line; it is captured here just to keep it out of the test log.
  testing::internal::CaptureStdout();
  func_003af770(6, image);
  testing::internal::GetCapturedStdout();
  const FrStyleSlot r = slot(6);
  EXPECT_EQ(r.buffer, image);
  EXPECT_EQ(r.image, image);
  EXPECT_EQ(r.glyphTable, image + f.layout.glyphTableAt);
  EXPECT_EQ(r.compressed, image + f.layout.block);
}

TEST_F(Font, BindingFillsTheSlotRecordAndPrintsTheTableLine) {
  Spec s = pattern_spec(3, true);
  // The table positions are taken from the layout the builder reports, so the expectations below
  // follow the image when its palette count changes.
  s.palettes = 2;
  const fontbuild::Font f = build(s);
  const GuestAddress image = place(f.bytes);
  testing::internal::CaptureStdout();
  // The return value is the guest address of the compressed block, the same value the slot record
  // keeps; a refused image returns 0 instead.
  const GuestAddress z = frFontSlotLoad(4, 0, image, uint32_t(f.bytes.size()));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(z, image + f.layout.block);
  const FrStyleSlot r = slot(4);
  EXPECT_EQ(r.buffer, image);
  EXPECT_EQ(r.image, image);
  // Three glyphs at two bytes each.
  EXPECT_EQ(r.metricsSize, 6);
  EXPECT_EQ(r.metrics, image + f.layout.metricsSizeAt + 4);
  EXPECT_EQ(r.secondSize, 6);
  // The two tables lie back to back, each behind its own 4-byte size word: the first size word, 6
  // bytes of metrics, the second size word, then the second table.
  EXPECT_EQ(r.second, image + f.layout.metricsSizeAt + 4 + 6 + 4);
  EXPECT_EQ(r.glyphTable, image + f.layout.glyphTableAt);
  EXPECT_EQ(r.compressed, z);
  EXPECT_EQ(FUN_003b1a10(4), 0x1234);
  EXPECT_EQ(FUN_003b1a40(4), 0x5678);
  char want[128];
  snprintf(want, sizeof want, "font trans ADDR=0x%x tbloffset=0x%x fontNum=3\n", image + f.layout.glyphTableAt,
           f.layout.glyphTableAt);
  EXPECT_EQ(out, want);
  // The system slot has no buffer to free.
  testing::internal::CaptureStdout();
  EXPECT_EQ(frFontLoadSystemSlot(image, uint32_t(f.bytes.size())), z);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(slot(8).buffer, 0u);
  EXPECT_EQ(slot(8).image, image);
}

TEST_F(Font, BrokenImagesAreRefusedAtBindAndLeaveTheSlotEmpty) {
  struct Case {
    const char* name;
    // Each case is a lambda without captures, so it converts to a plain function pointer and can
    // sit in the table beside named breakers such as tree_past_end.
    void (*breakIt)(fontbuild::Font&);
  } cases[] = {
      {"header cut", [](fontbuild::Font& f) { truncate(f, 20); }},
      {"glyph table cut", [](fontbuild::Font& f) { truncate(f, f.layout.glyphTableAt + 5); }},
      {"block header cut", [](fontbuild::Font& f) { truncate(f, f.layout.block + 20); }},
      {"tree cut", [](fontbuild::Font& f) { truncate(f, f.layout.tree + 4); }},
      {"offset table cut", [](fontbuild::Font& f) { truncate(f, f.layout.offsets + 4); }},
      {"palettes past the end", [](fontbuild::Font& f) { f.bytes[10] = char(0xFF); }},
      {"header size past the end", [](fontbuild::Font& f) { put32(f.bytes, 0, 0xFFFFFF00u); }},
      {"glyph count past the end", [](fontbuild::Font& f) { put16(f.bytes, 14, 0xFFFF); }},
      {"metrics size past the end", [](fontbuild::Font& f) { put32(f.bytes, f.layout.metricsSizeAt, 0x7FFFFFF0); }},
      {"negative metrics size", [](fontbuild::Font& f) { put32(f.bytes, f.layout.metricsSizeAt, 0xFFFFFFF0u); }},
      {"tree past the end", tree_past_end},
      {"negative tree size", [](fontbuild::Font& f) { put32(f.bytes, f.layout.block + 4, 0xFFFFFFFEu); }},
      {"empty tree", [](fontbuild::Font& f) { put32(f.bytes, f.layout.block + 4, 2); }},
      {"offset table past the end", [](fontbuild::Font& f) { put32(f.bytes, f.layout.block + 24, 0x10000000); }},
  };
  // Every case starts from a newly built image, so exactly one break is present at a time. The
  // sizes written as 0xFFFFFFF0 and 0xFFFFFFFE are -16 and -2 when read as signed, which a check
  // against the upper bound alone would let through.
  for (const Case& c : cases) {
    fontbuild::Font f = build(pattern_spec(4, true));
    c.breakIt(f);
    const GuestAddress image = place(f.bytes);
    testing::internal::CaptureStdout();
    EXPECT_EQ(frFontSlotLoad(3, 0, image, uint32_t(f.bytes.size())), 0u) << c.name;
    const std::string out = testing::internal::GetCapturedStdout();
    // Comparing the whole output also proves that the table line of a successful bind was not
    // printed before the refusal.
    EXPECT_EQ(out, "font data none!!!!!!!!!!!!!!!!!!!!!!\n") << c.name;
    const FrStyleSlot r = slot(3);
    EXPECT_EQ(r.compressed, 0u) << c.name;
    EXPECT_EQ(r.image, 0u) << c.name;
    EXPECT_EQ(r.buffer, image) << c.name;  // still there to be freed by its owner
    FmGslSubBlocks b;
    // With no sub-blocks to hand out, a decoder has nothing to work from; decode() below turns
    // this same false into -1.
    EXPECT_FALSE(frFontSlotSubBlocks(3, &b)) << c.name;
  }
}

// Decodes glyph i of slot s into a 512-byte area followed by guard bytes; the count.
int32_t decode(int s, int32_t i, std::vector<uint8_t>& out) {
  // All 576 bytes are refilled on each call, so neither the glyph area nor the guard can hold
  // leftovers from an earlier decode.
  out.assign(512 + 64, 0xAB);
  FmGslSubBlocks b;
  // Returns -1 rather than 0, so that a slot without a font cannot be mistaken for a glyph that
  // was refused with a count of 0.
  if (!frFontSlotSubBlocks(s, &b)) return -1;
  return fmGslContDecodeRun(out.data(), i, 0, &b);
}

TEST_F(Font, EveryBuiltGlyphDecodesBackBitExactly) {
  Spec s = pattern_spec(24, false);
  s.glyphs[3] = Glyph{};          // one symbol throughout
  s.glyphs[4].fill(0x5A);
  s.trailingBits = {{5, 1}, {9, 2}};  // bits after the last leaf give no output
  ASSERT_NE(bind(0, build(s)), 0u);
  std::vector<uint8_t> out;
  for (int32_t i = 0; i < 24; ++i) {
    ASSERT_EQ(decode(0, i, out), 512) << "glyph " << i;
    // The decoder reports its count twice, as the return value and in a guest word, and the two
    // must agree.
    EXPECT_EQ(int32_t(qz_guest_read32(kFrDecodeCount)), 512);
    EXPECT_TRUE(std::equal(s.glyphs[size_t(i)].begin(), s.glyphs[size_t(i)].end(), out.begin())) << "glyph " << i;
    EXPECT_TRUE(std::all_of(out.begin() + 512, out.end(), [](uint8_t v) { return v == 0xAB; }));
  }
}

TEST_F(Font, HostileGlyphDataIsRefusedWithoutAWriteOutsideTheGlyph) {
  struct Case {
    const char* name;
    void (*breakIt)(fontbuild::Font&);
    int32_t glyph, count;
  } cases[] = {
      {"range past the stream", [](fontbuild::Font& f) { range_past_stream(f, 2); }, 2, 0},
      {"descending offsets", [](fontbuild::Font& f) { descending_offsets(f, 1); }, 1, 0},
      {"node past the tree", [](fontbuild::Font& f) { node_past_tree(f, 0); }, 0, 0},
      // Glyph 1's range stretched over glyph 2: 1,024 symbols, cut at 512.
      {"range of two glyphs",
       [](fontbuild::Font& f) { put32(f.bytes, f.layout.offsets + 8, get32(f.bytes, f.layout.offsets + 12)); }, 1,
       512},
      {"empty range", [](fontbuild::Font& f) { put32(f.bytes, f.layout.offsets + 4, get32(f.bytes, f.layout.offsets)); },
       0, 0},
      // The last glyph's empty range at the stream's very end: nothing decodes, no word read past it.
      {"empty range at the stream's end",
       [](fontbuild::Font& f) {
         // Offsets count bits, hence the factor 8. Entry 3 (byte 12) is where glyph 3 starts and
         // entry 4 (byte 16) is where it ends, so four glyphs need five entries.
         put32(f.bytes, f.layout.offsets + 12, f.layout.streamBytes * 8);
         put32(f.bytes, f.layout.offsets + 16, f.layout.streamBytes * 8);
       },
       3, 0},
      {"glyph past the count", [](fontbuild::Font&) {}, 4, 0},
      {"negative glyph", [](fontbuild::Font&) {}, -1, 0},
      // The offset table's last entry cut off: the last glyph has no end.
      {"offset table one short",
       [](fontbuild::Font& f) { put32(f.bytes, f.layout.block + 24, get32(f.bytes, f.layout.block + 24) - 4); }, 3, 0},
  };
  for (const Case& c : cases) {
    fontbuild::Font f = build(pattern_spec(4, false));
    c.breakIt(f);
    // Unlike the images refused at bind, these must bind: the damage concerns single glyphs and
    // shows up when one of them is decoded.
    ASSERT_NE(bind(0, f), 0u) << c.name;
    std::vector<uint8_t> out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(decode(0, c.glyph, out), c.count) << c.name;
    testing::internal::GetCapturedStderr();
    // A refusal has to store 0 here as well. The "empty range" case comes right after one that
    // decoded 512 symbols, so a stale count would show.
    EXPECT_EQ(int32_t(qz_guest_read32(kFrDecodeCount)), c.count) << c.name;
    EXPECT_TRUE(std::all_of(out.begin() + 512, out.end(), [](uint8_t v) { return v == 0xAB; })) << c.name;
  }
}

TEST_F(Font, TheDefaultFontCopiesSlotZeroIntoSlotsOneToFiveAndALaterLoadReplacesOnlyItsSlot) {
  const fontbuild::Font a = build(pattern_spec(5, true));
  ASSERT_NE(bind(0, a), 0u);
  // A request is already recorded: the load reuses it and reports the slot as taken.
  qz_guest_write32(kFrSlotRequests, 0x1234560);
  // Non-zero scales are planted so that the zeros checked after the load prove that it resets
  // them.
  qz_guest_write32(kFrWidthScale, 77);
  qz_guest_write32(kFrHeightScale, 78);
  testing::internal::CaptureStdout();
  frFontLoadDefaultFont();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "abort2!! FONT SYS : Style 0 have been allocated.\n");
  // The whole 32-byte record is compared, so slots 1 to 5 refer to the same image in guest memory
  // as slot 0, not to copies of it.
  for (int s = 1; s <= 5; ++s) EXPECT_EQ(std::memcmp(frFontSlot(s), frFontSlot(0), 32), 0) << "slot " << s;
  EXPECT_EQ(qz_guest_read32(kFrWidthScale), 0u);
  EXPECT_EQ(qz_guest_read32(kFrHeightScale), 0u);
  FmGslSubBlocks b;
  EXPECT_TRUE(frFontSlotSubBlocks(5, &b));

  const GuestAddress z = bind(1, build(pattern_spec(7, false)));
  ASSERT_NE(z, 0u);
  EXPECT_EQ(slot(1).compressed, z);
  for (int s : {0, 2, 3, 4, 5}) EXPECT_EQ(slot(s).compressed, slot(0).compressed);
  EXPECT_NE(slot(0).compressed, z);
  std::vector<uint8_t> out;
  // Glyph 6 exists in the new seven-glyph font but lies past the end of the five-glyph default, so
  // decoding it proves which font slot 1 uses.
  EXPECT_EQ(decode(1, 6, out), 512);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 512, pattern_glyph(6).begin()));
  // Glyph 4 is the last one of the default font, still reachable through a slot that the later
  // load did not touch.
  EXPECT_EQ(decode(3, 4, out), 512);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 512, pattern_glyph(4).begin()));
}

TEST_F(Font, TheFlagWordsAndLineSpacing) {
  *qz_guest_ptr<uint16_t>(kFrFontFlags) = 0x0105;
  // Setting and clearing both return the word as it was before the change: 0x0105 | 0x0012 stores
  // 0x0117, and clearing 0x0101 from that returns 0x0117 and stores 0x0016.
  EXPECT_EQ(frFontSetFlagBits(0x0012), 0x0105);
  EXPECT_EQ(*qz_guest_ptr<uint16_t>(kFrFontFlags), 0x0117);
  EXPECT_EQ(frFontClearFlagBits(0x0101), 0x0117);
  EXPECT_EQ(*qz_guest_ptr<uint16_t>(kFrFontFlags), 0x0016);
  frFontSetLineSpacing(31);
  EXPECT_EQ(qz_guest_read32(kFrLineSpacing), 31u);
  frFontResetLineSpacing();
  EXPECT_EQ(qz_guest_read32(kFrLineSpacing), 25u);
  qz_guest_write32(kFrTextFlags, 0xF0F0);
  EXPECT_EQ(frFontMaskFlags(0x0FF0), 0x00F0u);
  *qz_guest_ptr<uint8_t>(kFrSlotSize + 6) = 20;
  EXPECT_EQ(frFontGetHeight(6), 20);
}

// Runs body in a child with standard output in a file; the exit status and the output.
std::pair<int, std::string> child_stdout(const std::function<void()>& body) {
  TempDir dir;
  const std::string path = dir / "stdout.txt";
  const int status = run_in_child([&] {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Redirecting descriptor 1 itself catches the output whichever way it is written, through
    // stdio or directly.
    dup2(fd, 1);
    body();
  });
  // The file is read once the child's status is in, and while dir is still in scope.
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return {status, ss.str()};
}

TEST_F(Font, AnIllegalStyleSlotPrintsItsLineOnceAndEndsTheRun) {
  // Slot 8, the system slot, is the highest one bound in these tests; 9 is refused as illegal.
  const auto [status, out] = child_stdout([] { frFontSlotLoad(9, 0x100000, 0, 64); });
  EXPECT_EQ(status, kFrFatalExitCode);
  // The %x is expected literally: the message is printed as it stands, with no number put in.
  EXPECT_EQ(out, "FONT SYS : Illegal style no error.(%x)\n");
}

// The game's modules reach the same stop at its guest address, with a message in guest memory.
TEST_F(Font, TheFatalStopAtItsGuestAddressPrintsTheMessageAndALineBreak) {
  const GuestAddress text = 0x100000;
  // Ten bytes are the nine characters and the terminating zero. The text is written before the
  // child starts, so the child finds it in its guest memory.
  std::memcpy(qz_g2h(text), "font stop", 10);
  const auto [status, out] = child_stdout([text] {
    // The signature "vi" matches the function type beside it: no result and one integer, the guest
    // address of the message.
    qz_fn_call_target<void(GuestAddress)>(0x35AC50, qz_fn_sig_parse("vi"))(text);
  });
  EXPECT_EQ(status, kFrFatalExitCode);
  EXPECT_EQ(out, "font stop\n");
}

}  // namespace
