// Message text encoding: argument bytes, the handler table through the patch table, the text walk
// and the tag scanner, and malformed texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Text/fr_font.h"
#include "Text/fr_tag_table.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

constexpr GuestAddress kText = 0x01C40000;
constexpr GuestAddress kFakeCode = 0x01C50000;

std::vector<int32_t> gCalls;  // heads the test handlers saw
std::vector<int32_t> gReadPos;
int32_t record(int32_t head, FrTextBuilder* b) {
  gCalls.push_back(head);
  gReadPos.push_back(b->readPos);
  return 0;
}
int32_t end_message(int32_t head, FrTextBuilder*) {
  gCalls.push_back(head);
  qz_guest_write32(kFrTextFlags, qz_guest_read32(kFrTextFlags) | 1);
  return 1;
}

class Tags : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    // The console executable's handler words (addresses of our own choosing), bound once.
    for (int c = kFrTagFirst; c <= kFrTagLast; ++c) qz_guest_write32(kFrTagTable + 4 * uint32_t(c), kFakeCode + 8 * uint32_t(c));
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    gCalls.clear();
    gReadPos.clear();
    qz_guest_write32(kFrTextFlags, 0xFFFF);
  }
  static void install(int command, FrTagHandler* fn) {
    qz_guest_write32(kFrTagTable + 4 * uint32_t(command), qz_fn_h2g_sig(reinterpret_cast<const void*>(fn), "iip"));
  }
  static FrTextBuilder builder(const std::string& bytes) {
    char* p = static_cast<char*>(qz_g2h(kText));
    for (char ch : bytes) *p++ = ch;
    std::memset(qz_g2h(kText + uint32_t(bytes.size())), 0, 16);
    FrTextBuilder b{};
    b.text = kText;
    return b;
  }
  // Walks the bytes: the codes seen, tags recorded; stderr captured into `err`.
  static std::vector<uint16_t> walk(const std::string& bytes, std::string* err = nullptr, uint32_t limit = UINT32_MAX) {
    FrTextBuilder b = builder(bytes);
    std::vector<uint16_t> codes;
    FrTextWalk w{[](void*, int32_t h, FrTextBuilder* bb) { return record(h, bb); },
                 [](void* c, uint16_t code, FrTextBuilder*) { static_cast<std::vector<uint16_t>*>(c)->push_back(code); },
                 &codes, limit};
    testing::internal::CaptureStderr();
    frTextWalkRun(&b, w);
    const std::string e = testing::internal::GetCapturedStderr();
    if (err) *err = e;
    return codes;
  }
};

TEST_F(Tags, ArgumentBytes) {
  struct Case { uint8_t lo, hi; uint16_t value; } cases[] = {
      {0x02, 0x01, 1}, {0x03, 0x01, 2}, {0x01, 0xFF, 0}, {0x01, 0x01, 0}, {0x00, 0x00, 0xFFFF},
      {0x11, 0x03, 0x0210}, {0xFF, 0xFE, 0xFDFE}};
  for (auto& c : cases) EXPECT_EQ(frTagDecodeArgument(c.lo, c.hi), c.value) << int(c.lo) << " " << int(c.hi);
}

TEST_F(Tags, ArgumentStoreThroughTheBoundTable) {
  FrTextBuilder b = builder("\xF3\x42\x02\x01\x03\x01\xF3\x43\x05\x01\x11\x03");
  frFontRunTag(&b, 0xF342);
  frFontRunTag(&(b = builder("\xF3\x42\x02\x01\x03\x01\xF3\x43\x05\x01\x11\x03"), b), 0xF343);
  EXPECT_EQ(frTagTableGetArgument0(), 1);
  EXPECT_EQ(frTagTableGetArgument1(), 2);
  EXPECT_EQ(frTagTableGetArgument2(), 4);
  EXPECT_EQ(frTagTableGetArgument3(), 0x210);
  b = builder("\xF3\x42\x01\xFF\x01\xFF");
  frFontRunTag(&b, 0xF342);
  EXPECT_EQ(frTagTableGetArgument0(), 0);
  EXPECT_EQ(frTagTableGetArgument1(), 0);
  EXPECT_EQ(frTagTableGetArgument2(), 4);  // the other pair keeps its values
}

TEST_F(Tags, EndMessageFirstReadsNothingMore) {
  install(0x04, end_message);
  install(0x05, record);
  FrTextBuilder b = builder("\xF1\x04\xF1\x05" "A");
  frFontRunTag(&b, 0xF104);
  EXPECT_EQ(gCalls, (std::vector<int32_t>{0xF104}));
  EXPECT_EQ(qz_guest_read32(kFrTextFlags), 0xFFC1u);  // low 6 bits cleared, then 0x01
  EXPECT_EQ(b.readPos, 2);
  // Scanning for a later tag stops at the end of the message without running it.
  b = builder("\xF1\x04\xF1\x05");
  frFontRunTag(&b, 0xF105);
  EXPECT_EQ(gCalls.size(), 1u);
}

TEST_F(Tags, ScannerStopsAfterMessageEndsAndMatchesWholeHeads) {
  install(0x05, record);
  install(0x40, record);
  for (const char* end : {"\xF1\x04", "\xF1\x10", "\xF1\x31"}) {
    gCalls.clear();
    FrTextBuilder b = builder(std::string("\xF1\x05") + end + "\xF1\x05");
    frFontRunTag(&b, 0xF105);
    EXPECT_EQ(gCalls.size(), 1u);
    b = builder(std::string("B") + end + "\xF1\x05");
    frFontRunTag(&b, 0);
    EXPECT_EQ(b.readPos, 3);  // head 0 runs nothing and stops after the end tag
  }
  gCalls.clear();
  gReadPos.clear();
  FrTextBuilder b = builder("\xF2\x40\x02\x01" "\x81\x41" "\xF3\x40\x02\x01\x03\x01");
  frFontRunTag(&b, 0xF340);
  EXPECT_EQ(gCalls, (std::vector<int32_t>{0xF340}));
  EXPECT_EQ(gReadPos, (std::vector<int32_t>{8}));  // read position at argument 0 while it runs
}

TEST_F(Tags, WalkCodesPrefixAndTagSkips) {
  install(0x05, record);
  // A tag is skipped by 2n bytes whatever its handler reads.
  EXPECT_EQ(walk("\xF5\x05" "12345678" "X"), (std::vector<uint16_t>{'X'}));
  EXPECT_EQ(gCalls, (std::vector<int32_t>{0xF505}));
  // Zero bytes among the arguments are argument bytes (0xFFFF is stored as 00 00), not the end.
  gCalls.clear();
  EXPECT_EQ(walk(std::string("\xF3\x05\x02\x01\0\0B", 7)), (std::vector<uint16_t>{'B'}));
  EXPECT_EQ(gCalls, (std::vector<int32_t>{0xF305}));
  EXPECT_EQ(walk("A\x0A\x81\x41\xC1\x85 "), (std::vector<uint16_t>{'A', 0x0A, 0x8141, 0xC185, ' '}));
  EXPECT_EQ(walk("A\x08" "BCD"), (std::vector<uint16_t>{'D'}));  // 4-byte prefix
  EXPECT_EQ(walk("A\x08"), (std::vector<uint16_t>{'A', 8}));    // too short for a prefix
}

TEST_F(Tags, MalformedTextsEndOrSkipWithOneReport) {
  struct Case { const char* name; std::string bytes; std::vector<uint16_t> codes; } cases[] = {
      {"length 0 tag", std::string("A\xF0\x05" "B", 4), {'A'}},
      {"command 0x4C", "\xF1\x4C" "B", {'B'}},
      {"command 0x01", "\xF1\x01" "B", {'B'}},
      {"command 0xFF", "\xF1\xFF" "B", {'B'}},
      {"terminator after a lead byte", std::string("A\xC1\0B", 4), {'A'}},
      {"terminator as the command", std::string("\xF1\0B", 3), {}},
  };
  install(0x05, record);
  for (auto& c : cases) {
    gCalls.clear();
    std::string err;
    EXPECT_EQ(walk(c.bytes, &err), c.codes) << c.name;
    EXPECT_TRUE(gCalls.empty()) << c.name;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
  }
}

TEST_F(Tags, WalkStopsAtThePageEnd) {
  EXPECT_EQ(walk("ABC", nullptr, 2), (std::vector<uint16_t>{'A', 'B'}));
  EXPECT_EQ(walk("A\x81\x41", nullptr, 2), (std::vector<uint16_t>{'A'}));
}

}  // namespace
