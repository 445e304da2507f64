// Message file images: magic, relocation stream codes, records, pages, speakers and hostile images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Text/itf_mes_bmd.h"
#include "bmd_builder.h"
#include "platform/runtime/guest_memory.h"

namespace {

constexpr GuestAddress kArea = 0x01C00000;  // a free stretch of guest RAM for the images
// Bytes of 0xA5 kept on each side of an image. They are part of each dump, so a write just outside
// the image shows up in a comparison.
constexpr uint32_t kGuard = 256;

class Bmd : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(qz_guest_init(), 0); }
  // Places the bytes after a guard area of 0xA5 and before one; the image's guest address.
  static GuestAddress place(const std::string& bytes) {
    // Fills the guards and the image's own range in one go, then lays the image over the middle.
    // An earlier image of the same size leaves nothing behind, its bound addresses included.
    std::memset(qz_g2h(kArea), 0xA5, bytes.size() + 2 * kGuard);
    std::memcpy(qz_g2h(kArea + kGuard), bytes.data(), bytes.size());
    return kArea + kGuard;
  }
  static std::string dump(GuestAddress image, uint32_t size) {
    return std::string(static_cast<const char*>(qz_g2h(image - kGuard)), size + 2 * kGuard);
  }
  static std::string text(GuestAddress a) { return a ? std::string(static_cast<const char*>(qz_g2h(a))) : "<none>"; }
};

TEST_F(Bmd, MagicAcceptsMsg0AndMsg1Only) {
  struct Case { const char* magic; int expect; } cases[] = {
      {"MSG0", 1}, {"MSG1", 1}, {"MSG2", 0}, {"msg0", 0}};
  for (auto& c : cases) {
    std::string img(32, '\0');
    std::memcpy(&img[8], c.magic, 4);
    EXPECT_EQ(itfMesMngCheckBmdMagic(place(img)), c.expect) << c.magic;
  }
  std::string img(32, '\0');
  // The digits 0 and 1 are 0x30 and 0x31, which differ in the lowest bit of the fourth byte. That
  // is bit 24 of the little-endian word, whereas 0x32 differs in bit 25.
  std::memcpy(&img[8], "MSG\x32", 4);  // a fourth byte 0x32: only bit 24 may differ
  EXPECT_EQ(itfMesMngCheckBmdMagic(place(img)), 0);
}

// Stream codes over a block of zero words: how often each word was relocated.
std::vector<uint32_t> relocate_counts(const std::string& stream, uint32_t words) {
  const GuestAddress first = kArea, s = kArea + words * 4;
  std::memset(qz_g2h(first), 0, words * 4);
  std::memcpy(qz_g2h(s), stream.data(), stream.size());
  // With 1 as the amount to add and words that start at 0, each word ends up holding the number of
  // times it was relocated.
  itfMesApplyRelocs(first, 1, s, int32_t(stream.size()));
  std::vector<uint32_t> out(words);
  std::memcpy(out.data(), qz_g2h(first), words * 4);
  return out;
}

TEST_F(Bmd, StreamCodes) {
  // Streams that contain a zero byte need an explicit length, as a string made from a bare literal
  // ends at the first 0.
  auto c = relocate_counts(std::string("\x00", 1), 4);
  EXPECT_EQ(c[0], 1u);
  c = relocate_counts(std::string("\x00\x00", 2), 4);
  EXPECT_EQ(c[0], 2u);  // 0x00 relocates the current word again
  // Low bits 111 mark a run of consecutive words after the current one, and the upper five bits
  // hold its length less 2. So 0x07 covers 0 + 2 words, 1 and 2, and 0xFF covers 31 + 2 = 33.
  c = relocate_counts("\x07", 4);
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 1, 0}), c);
  c = relocate_counts("\xFF", 40);
  for (uint32_t w = 0; w < 40; ++w) EXPECT_EQ(c[w], (w >= 1 && w <= 33) ? 1u : 0u) << w;
  // A two-byte step, low byte first: 0x0101 without its two lowest bits is 64 words.
  c = relocate_counts("\x01\x01", 70);
  for (uint32_t w = 0; w < 70; ++w) EXPECT_EQ(c[w], w == 64 ? 1u : 0u) << w;
  // A three-byte step, low byte first: 0x010003 without its three lowest bits is 8192 words.
  c = relocate_counts(std::string("\x03\x00\x01", 3), 8200);
  for (uint32_t w = 0; w < 8200; ++w) ASSERT_EQ(c[w], w == 8192 ? 1u : 0u) << w;
  // An even byte steps ahead by half its value from the word relocated last: 4 leads to word 2,
  // then 2 leads one further, to word 3.
  c = relocate_counts("\x04\x02", 8);
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 1, 1, 0, 0, 0, 0}), c);
}

TEST_F(Bmd, EncoderRoundTripsEveryCodeForm) {
  // The gaps are chosen to need different forms. Word 0 occurs twice, 3 to 130 is 127, the longest
  // one-byte step (0xFE / 2), 131 to 5000 needs two bytes, and 5000 to 30000 exceeds the 16383
  // words that two bytes can hold.
  const std::vector<uint32_t> words = {0, 0, 1, 2, 3, 130, 131, 5000, 30000, 30001, 30002};
  std::vector<uint32_t> many = words;
  for (uint32_t w = 30003; w < 30003 + 40; ++w) many.push_back(w);  // a run longer than 33
  const std::string s = bmdbuild::encode_relocs(many);
  auto c = relocate_counts(s, 30100);
  std::vector<uint32_t> expect(30100);
  // Counting instead of setting to 1 matters for word 0, which is listed twice and must be
  // relocated twice.
  for (uint32_t w : many) ++expect[w];
  EXPECT_EQ(c, expect);
  // Equal counts alone would also come from an encoder that writes single steps, so the test also
  // asks for a byte in the run form.
  for (char k : s) if ((uint8_t(k) & 7) == 7) return;  // a run code was used
  ADD_FAILURE() << "no run code";
}

TEST_F(Bmd, RecordsPagesAndSpeakersAfterBinding) {
  bmdbuild::Spec spec;
  spec.msg1 = true;
  spec.speakers = {"Ren", "Aki"};
  // Each record has a kind (0 for a message, 1 for a selection), a speaker and its pages or
  // options. A speaker is an index into the names, 0xFFFF for none, or 0x8000 plus a variable
  // slot, so 0x8003 means slot 3.
  spec.records = {{0, 1, {"page one", "page two"}}, {1, 0xFFFF, {"yes", "no"}}, {0, 0x8003, {"x"}}, {0, 0xFFFF, {}}};
  spec.font = std::string(64, '\x11');
  const auto img = bmdbuild::build(spec);
  const GuestAddress a = place(img.bytes);
  ASSERT_EQ(itfMesRecordFixupSized(a, uint32_t(img.bytes.size())), 0);
  EXPECT_EQ(itfMesRecordCount(a), 4);
  // The second word of a record's entry holds an offset in the file and becomes a guest address
  // through binding, so it can be followed only after the fixup.
  const GuestAddress rec0 = qz_guest_read32(itfMesRecordEntryOf(a, 0) + 4);
  EXPECT_EQ(text(itfMesRecordTextAt(rec0, 0)), "page one");
  EXPECT_EQ(text(itfMesRecordTextAt(rec0, 1)), "page two");
  EXPECT_EQ(itfMesRecordTextAt(rec0, 2), 0u);
  EXPECT_EQ(itfMesRecordTextAt(rec0, -1), 0u);
  EXPECT_EQ(text(itfMesSpeakerText(a, 1, nullptr, nullptr)), "Aki");
  EXPECT_EQ(itfMesSpeakerText(a, 0xFFFF, nullptr, nullptr), 0u);
  // Static so that the lambda below can read it without a capture; a lambda with captures would
  // not convert to a plain function pointer.
  static GuestAddress slot3 = 0;
  slot3 = itfMesRecordTextAt(rec0, 0);
  auto var = [](void*, int32_t s) -> GuestAddress { return s == 3 ? slot3 : 0; };
  EXPECT_EQ(itfMesSpeakerText(a, 0x8003, var, nullptr), slot3);
  const GuestAddress rec3 = qz_guest_read32(itfMesRecordEntryOf(a, 3) + 4);
  EXPECT_EQ(itfMesRecordTextAt(rec3, 0), 0u);  // page count 0: nothing to show
  EXPECT_EQ(std::string(static_cast<const char*>(qz_g2h(itfMesRecordFont(a))), 64), spec.font);
  // A second bind does not relocate again; the unsized form does not either.
  const std::string once = dump(a, uint32_t(img.bytes.size()));
  EXPECT_EQ(itfMesRecordFixupSized(a, uint32_t(img.bytes.size())), 0);
  itfMesRecordFixup(a);
  EXPECT_EQ(dump(a, uint32_t(img.bytes.size())), once);
}

TEST_F(Bmd, UnsizedFixupRelocatesLikeTheSizedOne) {
  bmdbuild::Spec spec;
  spec.speakers = {"A"};
  spec.records = {{0, 0, {"p"}}};
  const auto img = bmdbuild::build(spec);
  const GuestAddress a = place(img.bytes);
  ASSERT_EQ(itfMesRecordFixupSized(a, uint32_t(img.bytes.size())), 0);
  const std::string sized = dump(a, uint32_t(img.bytes.size()));
  // Places the raw bytes at the same address as before, which undoes the first binding. The equal
  // address is what makes the two dumps comparable, since bound words hold absolute addresses.
  const GuestAddress b = place(img.bytes);
  itfMesRecordFixup(b);
  EXPECT_EQ(dump(b, uint32_t(img.bytes.size())), sized);
  EXPECT_EQ(itfMesRecordFont(a), 0u);  // MSG0 has no font
}

TEST_F(Bmd, HostileImagesAreRefusedWithNothingChanged) {
  auto base = [] {
    bmdbuild::Spec s;
    s.speakers = {"A"};
    s.records = {{0, 0, {"p"}}, {1, 0xFFFF, {"o"}}};
    return s;
  };
  // A case breaks the image in one of two ways: through the spec, with patchAt at -1, or by
  // overwriting the 4 bytes at offset patchAt after the build. Each starts from a fresh base(), so
  // it carries a single fault and the refusal can be put down to it.
  struct Case { const char* name; bmdbuild::Spec spec; int patchAt; uint32_t patch; } cases[] = {
      {"code past the image", [&] { auto s = base(); s.codePastImage = true; return s; }(), -1, 0},
      {"N too large", [&] { auto s = base(); s.countOverride = 1000; return s; }(), -1, 0},
      {"negative N", [&] { auto s = base(); s.countOverride = 0x7FFFFFFF; return s; }(), -1, 0},
      {"speaker index too large", [&] { auto s = base(); s.records[0].speaker = 7; return s; }(), -1, 0},
      {"speaker slot above 31", [&] { auto s = base(); s.records[0].speaker = 0x8020; return s; }(), -1, 0},
      {"M above 32", [&] { auto s = base(); s.records[1].countOverride = 33; return s; }(), -1, 0},
      {"P past the image", [&] { auto s = base(); s.records[0].countOverride = 0x7FFF; return s; }(), -1, 0},
      {"stream length past the image", [&] { auto s = base(); s.streamLengthOverride = 100000; return s; }(), -1, 0},
      {"bad kind", base(), 32, 2},
      {"stream offset past the image", base(), 16, 0xFFFFFF00},
      {"bad magic", base(), 8, 0x3247534D},
  };
  for (auto& c : cases) {
    auto img = bmdbuild::build(c.spec);
    if (c.patchAt >= 0) std::memcpy(&img.bytes[size_t(c.patchAt)], &c.patch, 4);
    const GuestAddress a = place(img.bytes);
    const std::string before = dump(a, uint32_t(img.bytes.size()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(itfMesRecordFixupSized(a, uint32_t(img.bytes.size())), -1) << c.name;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("jqpc: bmd:"), std::string::npos) << c.name;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name;
    // The checks must be finished before the first word is relocated. A fixup that relocates as it
    // checks would return -1 as well, but leave a half-bound image behind.
    EXPECT_EQ(dump(a, uint32_t(img.bytes.size())), before) << c.name;
  }
}

TEST_F(Bmd, PageTextWithoutTerminatorIsRefused) {
  bmdbuild::Spec s;
  s.records = {{0, 0xFFFF, {"abc"}}};
  auto img = bmdbuild::build(s);
  // Cut the image right after the text's bytes, dropping its 0 and the stream: no stream either.
  const size_t at = img.bytes.find("abc");
  // The image now ends on the c. The guard bytes behind it are 0xA5, not 0, so a search for the
  // terminator that runs past the end does not find one there by luck.
  img.bytes.resize(at + 3);
  // Clears the stream length, so the missing stream cannot be the reason for the refusal and the
  // unterminated text remains.
  std::memset(&img.bytes[20], 0, 4);
  const GuestAddress a = place(img.bytes);
  testing::internal::CaptureStderr();
  EXPECT_EQ(itfMesRecordFixupSized(a, uint32_t(img.bytes.size())), -1);
  testing::internal::GetCapturedStderr();
}

}  // namespace
