// Memory, string and integer-parsing functions of the guest library: the byte observer's calls,
// overlap and zero lengths, unsigned byte differences, the string splitter's saved position,
// the parser's bases, signs and overflow, and the keyed sort.
#include "platform/guestlib/memstr.h"
#include "platform/guestlib/qsort.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "fresh_process.h"
#include "platform/guestlib/gport.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

// Bytes copied into fresh guest memory (so that positions have guest addresses).
char* guest_bytes(const void* bytes, size_t n) {
  // The result is a host pointer into guest memory, which qz_h2g can turn back into the guest
  // address that the position checks compare. An address of zero is the failure result and becomes
  // a null pointer. The block is not released by these helpers.
  GuestAddress g = qz_gport_alloc(static_cast<uint32_t>(n), 16);
  if (!g) return nullptr;
  std::memcpy(qz_g2h(g), bytes, n);
  return static_cast<char*>(qz_g2h(g));
}
// The extra byte copies the terminator. A literal passed here becomes a string that ends at its
// first zero byte, so text with zeros inside needs guest_bytes and an explicit length.
char* guest_text(const std::string& s) { return guest_bytes(s.c_str(), s.size() + 1); }

// Guest memory and a global reentrancy record of the test's own.
class GuestLib : public ::testing::Test {
 protected:
  // The old record word is read before it is overwritten, because TearDown writes it back for
  // later users of the same process. The assertions stop the set-up before a zero address could be
  // stored as the record.
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    record_ = qz_gport_alloc(sizeof(GuestReent), 16);
    ASSERT_NE(record_, 0u);
    saved_word_ = qz_guest_read32(kGuestReentWord);
    qz_guest_write32(kGuestReentWord, record_);
  }
  // Removing the observer matters as much as restoring the word: while one is installed, a
  // different one is refused with -1, so a leftover would make a later test fail to install its
  // own.
  void TearDown() override {
    qz_guest_write32(kGuestReentWord, saved_word_);
    qzpc_bytes_observer(nullptr);
  }
  GuestReent* record() { return qz_guest_ptr<GuestReent>(record_); }

  GuestAddress record_ = 0;
  uint32_t saved_word_ = 0;
};

// ---- Byte observer ----

struct ObservedCall {
  // One call as the observer saw it. The test can tell whether a call came before or after the
  // write because the callback samples the destination at that moment; the pointers alone would
  // show just the final bytes.
  void* dst;
  const void* src;
  uint32_t len;
  int phase;
  unsigned char first;  // the destination's first byte when the call came
};
// The callback is a plain function without a context argument, so its log is shared state. Tests
// that count calls clear it before they install record_call.
std::vector<ObservedCall> observed;
void record_call(void* dst, const void* src, uint32_t len, int phase) {
  // With a length of zero the destination is not read and the sample is recorded as 0, which is
  // why the test skips the sample checks for empty writes.
  observed.push_back({dst, src, len, phase, len ? *static_cast<unsigned char*>(dst) : uint8_t{0}});
}
// Needed for its address, which differs from that of record_call. It records nothing, so the log
// also shows which of the two is installed.
void other_observer(void*, const void*, uint32_t, int) {}

struct WriteCase {
  const char* name;
  int kind;  // 0 fill, 1 copy, 2 move
  uint32_t len;
};
// GoogleTest finds this overload through the argument's type and prints the case name in failure
// messages.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class ObservedWrites : public GuestLib, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ObservedWrites, ReportBeforeAndAfterTheWrite) {
  const WriteCase& c = GetParam();
  // Both texts have eight characters and the cases write at most five, so dst[c.len] is still an
  // original dot. A copy of 5 gives "ABCDE...", and the byte at index 5 shows that nothing was
  // written past the length.
  char* dst = guest_text("........");
  const char* src = guest_text("ABCDEFGH");
  observed.clear();
  ASSERT_EQ(qzpc_bytes_observer(record_call), 0);
  void* r = c.kind == 0   ? func_00521408(dst, 'z', c.len)
            : c.kind == 1 ? func_00521250(dst, src, c.len)
                          : func_00521300(dst, src, c.len);
  EXPECT_EQ(r, dst);
  const char expect_first = c.len == 0 ? '.' : c.kind == 0 ? 'z' : 'A';
  EXPECT_EQ(dst[0], expect_first);
  EXPECT_EQ(dst[c.len], '.') << "bytes past the length are left alone";

  // A fill has no source, so its observer call must carry a null one; copies and moves report the
  // source pointer unchanged, for empty lengths too.
  const void* want_src = c.kind == 0 ? nullptr : src;
  // This has to be a fatal check, since observed[0] is read further down and would be out of range
  // if no call had come.
  ASSERT_EQ(observed.size(), c.kind == 0 ? 1u : 2u) << "a fill reports no phase 1 call";
  for (size_t i = 0; i < observed.size(); ++i) {
    EXPECT_EQ(observed[i].dst, dst);
    EXPECT_EQ(observed[i].src, want_src);
    EXPECT_EQ(observed[i].len, c.len);
    // The order of the calls gives the phase: index 0 must be phase 0 and, for a copy or move,
    // index 1 must be phase 1.
    EXPECT_EQ(observed[i].phase, static_cast<int>(i));
  }
  if (c.len) {
    EXPECT_EQ(observed[0].first, '.') << "phase 0 comes before the write";
    if (observed.size() == 2) {
      EXPECT_EQ(observed[1].first, 'A') << "phase 1 comes after it";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FillCopyMove, ObservedWrites,
                         ::testing::Values(WriteCase{"fill", 0, 5}, WriteCase{"fill_empty", 0, 0},
                                           WriteCase{"copy", 1, 5}, WriteCase{"copy_empty", 1, 0},
                                           WriteCase{"move", 2, 5}, WriteCase{"move_empty", 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The steps depend on each other: installing the same function twice succeeds, a different one is
// refused, and the invalidation then proves that the refusal did not replace the first. Removing
// with null is what frees the place.
TEST_F(GuestLib, OneObserverAtATimeAndInvalidation) {
  observed.clear();
  EXPECT_EQ(qzpc_bytes_invalidate(nullptr, 4), 0) << "without an observer";
  EXPECT_EQ(qzpc_bytes_observer(record_call), 0);
  EXPECT_EQ(qzpc_bytes_observer(record_call), 0) << "the same observer again";
  EXPECT_EQ(qzpc_bytes_observer(other_observer), -1);

  char* p = guest_text("abcd");
  // An invalidation reaches the observer in the same form as a fill: a null source and a single
  // phase 0 call.
  EXPECT_EQ(qzpc_bytes_invalidate(p, 3), 0);
  ASSERT_EQ(observed.size(), 1u) << "the first observer stayed installed";
  EXPECT_EQ(observed[0].dst, p);
  EXPECT_EQ(observed[0].src, nullptr);
  EXPECT_EQ(observed[0].len, 3u);
  EXPECT_EQ(observed[0].phase, 0);

  EXPECT_EQ(qzpc_bytes_observer(nullptr), 0);
  EXPECT_EQ(qzpc_bytes_observer(other_observer), 0) << "after removal another may be installed";
  // The fill now reports to other_observer, so the log keeps its one entry; a second entry would
  // mean that record_call was still being called.
  func_00521408(p, 0, 4);
  EXPECT_EQ(observed.size(), 1u);
}

// ---- Copies over overlapping ranges ----

struct OverlapCase {
  // The two positions are offsets into the same ten-digit buffer, so ranges overlap when they are
  // closer together than n.
  const char* name;
  bool move;
  int dst, src;
  uint32_t n;
  const char* expect;
};
void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }
class Overlap : public GuestLib, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(Overlap, CopiesAsIfThroughATemporary) {
  const OverlapCase& c = GetParam();
  char* buf = guest_text("0123456789");
  // The plain copy is held to the same result as the move. Copying 6 bytes from offset 0 to offset
  // 2 must give "01" + "012345" + "89". A simple ascending byte loop would read bytes it had
  // already overwritten and give "0101010189".
  if (c.move) func_00521300(buf + c.dst, buf + c.src, c.n);
  else func_00521250(buf + c.dst, buf + c.src, c.n);
  EXPECT_STREQ(buf, c.expect);
}

INSTANTIATE_TEST_SUITE_P(
    MoveAndCopy, Overlap,
    ::testing::Values(OverlapCase{"move_up", true, 2, 0, 6, "0101234589"},
                      OverlapCase{"move_down", true, 0, 2, 6, "2345676789"},
                      OverlapCase{"move_onto_itself", true, 3, 3, 4, "0123456789"},
                      OverlapCase{"move_nothing", true, 1, 0, 0, "0123456789"},
                      OverlapCase{"copy_up", false, 2, 0, 6, "0101234589"},
                      OverlapCase{"copy_down", false, 0, 2, 6, "2345676789"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Comparisons ----

struct CompareCase {
  // The texts are std::string so that they can hold zero bytes, and the expected value is the
  // exact difference, not just its sign. The length is ignored for kind 1.
  const char* name;
  int fn;  // 0 memcmp, 1 strcmp, 2 strncmp
  std::string a, b;
  uint32_t n;
  int expect;
};
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }
class Compare : public ::testing::TestWithParam<CompareCase> {};

// These cases use ordinary host strings and need no guest memory or record, hence the plain
// parameterised base class.
TEST_P(Compare, DifferenceOfTheFirstUnequalBytesAsUnsigned) {
  const CompareCase& c = GetParam();
  const char* a = c.a.c_str();
  const char* b = c.b.c_str();
  int got = c.fn == 0 ? func_005211b8(a, b, c.n) : c.fn == 1 ? func_00524128(a, b) : func_00524670(a, b, c.n);
  EXPECT_EQ(got, c.expect);
}

using namespace std::string_literals;
// The s suffix keeps bytes after an embedded zero, which separates the kinds: "ab\0x" against
// "ab\0y" over 4 bytes gives -1 for the memory compare but 0 for the bounded string compare, which
// stops at the zero. Bytes 0x80 and 0x01 must give 127; read as signed chars they would give -129.
// A prefix compares its terminator, so "abc" against "ab" gives 'c' - 0 = 99.
INSTANTIATE_TEST_SUITE_P(
    MemStrStrn, Compare,
    ::testing::Values(CompareCase{"mem_equal", 0, "abc", "abc", 3, 0},
                      CompareCase{"mem_zero_length", 0, "a", "b", 0, 0},
                      CompareCase{"mem_high_byte", 0, "a\x80"s, "a\x01"s, 2, 0x80 - 0x01},
                      CompareCase{"mem_past_terminator", 0, "ab\0x"s, "ab\0y"s, 4, 'x' - 'y'},
                      CompareCase{"str_equal", 1, "abc", "abc", 0, 0},
                      CompareCase{"str_prefix", 1, "abc", "ab", 0, 'c'},
                      CompareCase{"str_prefix_other_way", 1, "ab", "abc", 0, -'c'},
                      CompareCase{"str_high_byte", 1, "\xff", "\x01", 0, 0xFE},
                      CompareCase{"strn_within", 2, "abcx", "abcy", 3, 0},
                      CompareCase{"strn_reaches_difference", 2, "abcx", "abcy", 4, 'x' - 'y'},
                      CompareCase{"strn_zero_length", 2, "a", "b", 0, 0},
                      CompareCase{"strn_stops_at_terminator", 2, "ab\0x"s, "ab\0y"s, 4, 0},
                      CompareCase{"strn_high_byte", 2, "\x90", "\x10", 1, 0x80}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Length, search, bounded copy and append ----

TEST(Strings, LengthAndSearch) {
  EXPECT_EQ(func_00524388(""), 0u);
  EXPECT_EQ(func_00524388("abc\0def"), 3u);
  const char* hay = "abcabd";
  // The text at offset 0 matches "ab" and then fails on the third character, so the search has to
  // start again and find the match at offset 3.
  EXPECT_EQ(func_00524a50(hay, "abd"), hay + 3);
  EXPECT_EQ(func_00524a50(hay, "ab"), hay);
  EXPECT_EQ(func_00524a50(hay, ""), hay);
  EXPECT_EQ(func_00524a50(hay, "abe"), nullptr);
  EXPECT_EQ(func_00524a50(hay, "abcabdx"), nullptr);
}

TEST(Strings, BoundedCopyPadsAndMayLeaveNoTerminator) {
  char buf[8];
  // The '#' filler makes untouched bytes visible. Comparing all eight bytes as a sized string
  // looks past zeros, which a C string comparison would not.
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(func_00524828(buf, "ab", 6), buf);
  // Two characters are copied, four zeros pad up to the bound of 6, and the last two filler bytes
  // stay.
  EXPECT_EQ(std::string(buf, 8), "ab\0\0\0\0##"s);
  std::memset(buf, '#', sizeof buf);
  func_00524828(buf, "abcdef", 4);
  EXPECT_EQ(std::string(buf, 8), "abcd####"s);
  func_00524828(buf, "xyz", 0);
  EXPECT_EQ(std::string(buf, 8), "abcd####"s);
}

TEST(Strings, BoundedAppendAlwaysTerminates) {
  char buf[12];
  std::memset(buf, '#', sizeof buf);
  std::strcpy(buf, "ab");
  // The bound counts appended characters, not the terminator or the buffer's size. Two characters
  // after "ab" therefore write three bytes, up to index 4, and index 5 still holds the filler. A
  // caller needs room for the old length, the bound and one more byte.
  EXPECT_EQ(func_005244c0(buf, "cdef", 2), buf);
  EXPECT_EQ(std::string(buf, 6), "abcd\0#"s);
  func_005244c0(buf, "xy", 10);
  EXPECT_STREQ(buf, "abcdxy");
  func_005244c0(buf, "zz", 0);
  EXPECT_STREQ(buf, "abcdxy");
}

// ---- String splitter ----

TEST_F(GuestLib, SplitterKeepsItsPositionInTheGlobalRecord) {
  // The length 6 covers five characters and the terminator. The first call skips the comma at 0,
  // returns index 1, zeroes index 2 and saves index 3. The second skips the comma at 3 and returns
  // index 4. Empty fields are thus never returned as tokens.
  char* s = guest_bytes(",a,,b", 6);
  record()->strtok_last = 0x1234;  // left over from elsewhere; a string argument restarts
  char* t = qzonly_func_00443f18(s, ",");
  ASSERT_EQ(t, s + 1);
  EXPECT_STREQ(t, "a");
  EXPECT_EQ(s[2], '\0') << "the comma after 'a' became a zero byte";
  EXPECT_EQ(record()->strtok_last, qz_h2g(s + 3));
  t = qzonly_func_00443f18(nullptr, ",");
  ASSERT_EQ(t, s + 4);
  EXPECT_STREQ(t, "b");
  EXPECT_EQ(record()->strtok_last, 0u) << "'b' ended at the terminator";
  // A saved position of zero means the text is used up, so a further call with a null string
  // returns null rather than reading from address 0.
  EXPECT_EQ(qzonly_func_00443f18(nullptr, ","), nullptr);
  EXPECT_EQ(std::string(s, 6), ",a\0,b\0"s);
}

TEST_F(GuestLib, SplitterWithTheCallersWord) {
  GuestAddress saved = 0;
  EXPECT_EQ(qzonly_func_00443f38(nullptr, ",", &saved), nullptr) << "no saved position";

  char* s = guest_text("  one; two;;");
  const char* delims = " ;";
  EXPECT_STREQ(qzonly_func_00443f38(s, delims, &saved), "one");
  // "one" ends at the semicolon at index 5, which is replaced by a zero, so the next search starts
  // at 6. "two" ends at index 10 and leaves 11, where one last delimiter stands before the
  // terminator.
  EXPECT_EQ(saved, qz_h2g(s + 6));
  EXPECT_STREQ(qzonly_func_00443f38(nullptr, delims, &saved), "two");
  EXPECT_EQ(saved, qz_h2g(s + 11));
  EXPECT_EQ(qzonly_func_00443f38(nullptr, delims, &saved), nullptr) << "only delimiters are left";
  EXPECT_EQ(saved, 0u);

  char* none = guest_text(";;;");
  // The stale value must be cleared even when a new string yields no token; otherwise a following
  // call with a null string would continue from it.
  saved = 0x5678;
  EXPECT_EQ(qzonly_func_00443f38(none, ";", &saved), nullptr);
  EXPECT_EQ(saved, 0u);
  char* whole = guest_text("word");
  EXPECT_EQ(qzonly_func_00443f38(whole, "", &saved), whole) << "an empty delimiter set";
  EXPECT_EQ(saved, 0u);
}

// This stays outside the GuestLib fixture, which would install a record. The statement runs in a
// child process, so the zero written to the word does not reach the other tests.
TEST(SplitterDeathTest, ZeroRecordWordEndsTheProgramClearly) {
  EXPECT_EXIT(
      {
        qz_guest_init();
        qz_guest_write32(kGuestReentWord, 0);
        char* s = guest_text("a,b");
        qzonly_func_00443f18(s, ",");
      },
      ::testing::ExitedWithCode(3), "reentrancy record \\(word 0x782F30\\) is not set");
}

// ---- Integer parsing ----

constexpr uint64_t kMax = ~0ull;
constexpr uint64_t kSignedMax = (1ull << 63) - 1;
// The bit pattern of the lowest signed value, kept unsigned because signed and unsigned results
// are compared through the same 64-bit field.
constexpr uint64_t kSignedMin = 1ull << 63;

struct ParseCase {
  const char* text;
  int base;
  bool is_signed;
  uint64_t value;  // two's-complement bits of the result
  // An offset of 0 means that no number was found, even where white space or a sign was read
  // first: "   -" ends at 0, not at 4.
  int end;         // offset of the end position
  bool erange;
};
// The text with its control characters escaped, the base and the kind.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << '[';
  for (const char* p = c.text; *p; ++p) {
    if (*p >= ' ') *os << *p;
    else *os << "\\x" << std::hex << int(*p) << std::dec;
  }
  *os << "] base " << c.base << (c.is_signed ? " signed" : " unsigned");
}
class Parse : public GuestLib, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(Parse, ValueEndAndErrorNumber) {
  const ParseCase& c = GetParam();
  const char* s = guest_text(c.text);
  // The odd starting value shows whether the parser touches the field: a parse in range must leave
  // 77 there, so callers have to clear it themselves before testing for an overflow.
  record()->err = 77;
  // A start value that is no position in the text proves that the end is stored even when nothing
  // could be parsed.
  GuestAddress end = 0xDEAD;
  uint64_t got = c.is_signed ? static_cast<uint64_t>(func_00525a10(record(), s, &end, c.base))
                             : func_00525c80(record(), s, &end, c.base);
  // On overflow the value is the nearest limit, not the wrapped sum. An unsigned
  // "-18446744073709551615" is in range and negates to 2^64 - (2^64 - 1) = 1, while one more in
  // magnitude gives the maximum without negation.
  EXPECT_EQ(got, c.value);
  // Digits after an overflow are still consumed, so "99999999999999999999abc" ends at 20. In "08"
  // with base 0 the leading zero selects octal and the 8 ends the number at 1. A hexadecimal
  // prefix without a digit after it, as in "0xg", counts as no number and ends at 0.
  EXPECT_EQ(end, qz_h2g(s) + static_cast<uint32_t>(c.end));
  EXPECT_EQ(record()->err, c.erange ? kGuestERANGE : 77);

  // Without an end pointer the value is the same.
  record()->err = 0;
  got = c.is_signed ? static_cast<uint64_t>(func_00525a10(record(), s, nullptr, c.base))
                    : func_00525c80(record(), s, nullptr, c.base);
  EXPECT_EQ(got, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    BasesSignsOverflow, Parse,
    ::testing::Values(
        // White space, signs and where the number ends.
        ParseCase{" \t\n\v\f\r+42xyz", 10, true, 42, 9, false},
        ParseCase{"-17", 10, true, static_cast<uint64_t>(-17), 3, false},
        ParseCase{"", 10, true, 0, 0, false}, ParseCase{"   -", 10, true, 0, 0, false},
        ParseCase{"+ 5", 10, true, 0, 0, false}, ParseCase{"--5", 10, true, 0, 0, false},
        // Base 0 and the hexadecimal prefix.
        ParseCase{"012", 0, true, 10, 3, false}, ParseCase{"12", 0, true, 12, 2, false},
        ParseCase{"0x1A", 0, true, 26, 4, false}, ParseCase{"-0X1a", 0, true, static_cast<uint64_t>(-26), 5, false},
        ParseCase{"0x10", 16, true, 16, 4, false}, ParseCase{"08", 0, true, 0, 1, false},
        ParseCase{"0", 0, true, 0, 1, false},
        ParseCase{"0xg", 16, true, 0, 0, false}, ParseCase{"0x", 0, true, 0, 0, false},
        ParseCase{"  0xz", 0, false, 0, 0, false},
        ParseCase{"0x10", 10, true, 0, 1, false}, ParseCase{"0x10", 8, true, 0, 1, false},
        // Digits above 9, and a digit not below the base ends the number.
        ParseCase{"zZ", 36, true, 35 * 36 + 35, 2, false}, ParseCase{"1012", 2, true, 5, 3, false},
        ParseCase{"7fffFFFF", 16, true, 0x7FFFFFFF, 8, false}, ParseCase{"19", 8, true, 1, 1, false},
        // Signed limits.
        ParseCase{"9223372036854775807", 10, true, kSignedMax, 19, false},
        ParseCase{"9223372036854775808", 10, true, kSignedMax, 19, true},
        ParseCase{"-9223372036854775808", 10, true, kSignedMin, 20, false},
        ParseCase{"-9223372036854775809", 10, true, kSignedMin, 20, true},
        ParseCase{"99999999999999999999abc", 10, true, kSignedMax, 20, true},
        ParseCase{"-0x8000000000000000", 16, true, kSignedMin, 19, false},
        ParseCase{"0x8000000000000000", 0, true, kSignedMax, 18, true},
        // Unsigned limits; "-" negates the value but never the limit.
        ParseCase{"18446744073709551615", 10, false, kMax, 20, false},
        ParseCase{"18446744073709551616", 10, false, kMax, 20, true},
        ParseCase{"-1", 10, false, kMax, 2, false},
        ParseCase{"-18446744073709551615", 10, false, 1, 21, false},
        ParseCase{"-18446744073709551616", 10, false, kMax, 21, true},
        ParseCase{"1111111111111111111111111111111111111111111111111111111111111111", 2, false, kMax, 64, false},
        ParseCase{"11111111111111111111111111111111111111111111111111111111111111111", 2, false, kMax, 65, true}));

TEST_F(GuestLib, ParsersWithoutARecordUseTheGlobalOne) {
  GuestAddress end = 0;
  const char* s = guest_text("-99999999999999999999 rest");
  record()->err = 0;
  // The sign and twenty digits put the end at 21, and the result stops at the signed minimum
  // because the text is negative.
  EXPECT_EQ(func_00525c50(s, &end, 10), INT64_MIN);
  EXPECT_EQ(end, qz_h2g(s) + 21);
  EXPECT_EQ(record()->err, kGuestERANGE);

  record()->err = 0;
  const char* u = guest_text("ffffffffffffffff1");
  // Sixteen f digits already fill 64 bits, so one more digit overflows.
  EXPECT_EQ(func_00525e98(u, &end, 16), kMax);
  EXPECT_EQ(record()->err, kGuestERANGE);

  record()->err = 0;
  EXPECT_EQ(func_0051e0f0(" -12abc"), -12);
  EXPECT_EQ(func_0051e0f0("012"), 12) << "always base 10";
  EXPECT_EQ(func_0051e0f0("0x12"), 0);
  EXPECT_EQ(record()->err, 0);
}

// The two parses in range run first with the word at zero, and both must return normally. The last
// call overflows and has to store an error number, and that is where the missing record ends the
// process.
TEST(ParseDeathTest, TheGlobalRecordIsOnlyNeededForAnOverflow) {
  EXPECT_EXIT(
      {
        qz_guest_init();
        qz_guest_write32(kGuestReentWord, 0);
        CHILD_CHECK(func_00525c50("123", nullptr, 10) == 123);
        CHILD_CHECK(func_0051e0f0("-5") == -5);
        func_00525c50("99999999999999999999", nullptr, 10);
      },
      ::testing::ExitedWithCode(3), "reentrancy record \\(word 0x782F30\\) is not set");
}

// The two entries that take a record, given none, use the global one as the others do.
TEST_F(GuestLib, ParsersGivenANullRecordUseTheGlobalOne) {
  GuestAddress end = 0;
  const char* s = guest_text("99999999999999999999x");
  record()->err = 0;
  EXPECT_EQ(func_00525a10(nullptr, s, &end, 10), INT64_MAX);
  EXPECT_EQ(end, qz_h2g(s) + 20);
  EXPECT_EQ(record()->err, kGuestERANGE);
  record()->err = 0;
  EXPECT_EQ(func_00525c80(nullptr, s, nullptr, 10), kMax);
  EXPECT_EQ(record()->err, kGuestERANGE);
  record()->err = 0;
  // Base 0 is passed here, so the base comes from the text: " -42" is read as decimal and "0x1A"
  // as hexadecimal, which gives 26.
  EXPECT_EQ(func_00525a10(nullptr, " -42", nullptr, 0), -42);
  EXPECT_EQ(func_00525c80(nullptr, "0x1A", nullptr, 0), 26u);
  EXPECT_EQ(record()->err, 0) << "no overflow, no error number";
}

// ---- Guest call sites ----

// Guest code passes guest addresses: with the binding tables applied, such call sites reach the
// bodies through adapters, and results that are pointers come back as guest addresses.
void guest_call_sites_child() {
  CHILD_CHECK(qz_guest_init() == 0);
  // The bindings go in before any call target is looked up, so that the console addresses below
  // lead to the host bodies.
  qzpc_apply_patches();
  // The first letter of a signature stands for the result and the rest for the arguments: "iiii"
  // is a result and three arguments.
  const FnSignature site3 = qz_fn_sig_parse("iiii"), site4 = qz_fn_sig_parse("iiiii");
  char* src = guest_text("copy me");
  char* dst = guest_text("-------");
  const GuestAddress gsrc = qz_h2g(src), gdst = qz_h2g(dst);
  auto* memcpy_g = qz_fn_call_target<uint32_t(uint32_t, uint32_t, uint32_t)>(0x521250, site3);
  CHILD_CHECK(memcpy_g(gdst, gsrc, 4) == gdst);
  CHILD_CHECK(std::strcmp(dst, "copy---") == 0);

  char* text = guest_text("x=-42;");
  GuestAddress* end = qz_guest_ptr<GuestAddress>(qz_gport_alloc(4, 16));
  GuestAddress rec = qz_gport_alloc(sizeof(GuestReent), 16);
  auto* strtol_r = qz_fn_call_target<int64_t(uint32_t, uint32_t, uint32_t, int32_t)>(0x525A10, site4);
  // Parsing starts at the minus sign at index 2 and stops at the semicolon at index 5. The end
  // word receives a guest address, as a host pointer would not fit in its 32 bits.
  CHILD_CHECK(strtol_r(rec, qz_h2g(text + 2), qz_h2g(end), 10) == -42);
  CHILD_CHECK(*end == qz_h2g(text + 5));

  auto* strtok_r = qz_fn_call_target<uint32_t(uint32_t, uint32_t, uint32_t)>(0x443F38, site3);
  GuestAddress* saved = qz_guest_ptr<GuestAddress>(qz_gport_alloc(4, 16));
  CHILD_CHECK(strtok_r(qz_h2g(text), qz_h2g(guest_text("=;")), qz_h2g(saved)) == qz_h2g(text));
  // The '=' at index 1 ends the token "x" and becomes a zero, so the saved position is index 2.
  CHILD_CHECK(*saved == qz_h2g(text + 2));
  auto* strstr_g = qz_fn_call_target<uint32_t(uint32_t, uint32_t)>(0x524A50, qz_fn_sig_parse("iii"));
  CHILD_CHECK(strstr_g(gsrc, qz_h2g(guest_text("zz"))) == 0);  // null stays 0
  // Leaving through _exit skips the exit handlers and static destructors that the child has from
  // the test program.
  _exit(0);
}

TEST(GuestCallSitesDeathTest, ReachTheBodiesWithGuestAddresses) {
  FreshProcess fresh;  // applies the binding tables
  EXPECT_EXIT(guest_call_sites_child(), ::testing::ExitedWithCode(0), "");
}

// ---- Keyed sort ----

// Stands in for the guest library's qsort at its console address: takes guest addresses and
// calls the comparison as a guest function, as guest code does. Counts its calls.
int qsort_calls = 0;
// An insertion sort that swaps neighbouring records byte by byte, so it works for any record size.
// Swapping only on a result above zero leaves equal keys in their order, and testing j first keeps
// the comparison from reading before the first record.
void test_qsort(uint32_t base, uint32_t count, uint32_t size, uint32_t cmp) {
  ++qsort_calls;
  auto* compare = qz_fn_call_target<int32_t(uint32_t, uint32_t)>(cmp, qz_fn_sig_parse("iii"));
  std::vector<uint8_t> tmp(size);
  for (uint32_t i = 1; i < count; ++i) {
    for (uint32_t j = i; j > 0 && compare(base + (j - 1) * size, base + j * size) > 0; --j) {
      uint8_t* a = static_cast<uint8_t*>(qz_g2h(base + (j - 1) * size));
      uint8_t* b = a + size;
      std::memcpy(tmp.data(), a, size);
      std::memcpy(a, b, size);
      std::memcpy(b, tmp.data(), size);
    }
  }
}

// Records of 12 bytes: an id in word 0, the key in word 1, a marker in word 2.
struct Rec {
  uint32_t id, key, marker;
};

// Runs in a child process: ends it with 0 when every check holds.
void keyed_sort_child() {
  CHILD_CHECK(qz_guest_init() == 0);
  qz_fn_register_sig(kGuestQsort, reinterpret_cast<const void*>(&test_qsort), "viiii");
  // The two keys with the top bit set would sort before 0 if compared as signed numbers, and the
  // repeated 3 covers equal keys.
  const uint32_t keys[] = {7, 0x80000000u, 3, 0xFFFFFFFFu, 3, 0};
  const int n = 6;
  GuestAddress g = qz_gport_alloc(sizeof(Rec) * n, 16);
  Rec* recs = qz_guest_ptr<Rec>(g);
  // Each marker is built from the record's starting index, so a marker that no longer matches its
  // id would reveal a record moved in part.
  for (int i = 0; i < n; ++i) recs[i] = {static_cast<uint32_t>(i), keys[i], 0xABCD0000u + i};
  // The key offset 4 selects the second word. The last two arguments do not limit which keys are
  // sorted: 7 lies outside 0 to 1 and still takes its place.
  func_004f7080(recs, n, sizeof(Rec), 4, 0, 1);
  CHILD_CHECK(qsort_calls == 1);
  const uint32_t want[] = {0, 3, 3, 7, 0x80000000u, 0xFFFFFFFFu};
  for (int i = 0; i < n; ++i) {
    CHILD_CHECK(recs[i].key == want[i]);
    CHILD_CHECK(recs[i].marker == 0xABCD0000u + recs[i].id);  // records moved whole
  }

  // The guard: nothing is sorted, the qsort is not called.
  struct Guard {
    bool null_records;
    int32_t count;
    uint32_t stride, offset, low, high;
  };
  // Each row breaks one condition of an otherwise valid call. Offset 6 needs 10 bytes and the
  // stride is 8. Offset 0xFFFFFFFE plus 4 would wrap to 2 in 32 bits and seem to fit in 12. A low
  // key of 0xFFFFFFFF would pass as -1 in a signed comparison.
  const Guard guards[] = {
      {true, n, 12, 4, 0, 1},   // no records
      {false, 1, 12, 4, 0, 1},  // one record
      {false, 0, 12, 4, 0, 1},
      {false, -3, 12, 4, 0, 1},
      {false, n, 8, 6, 0, 1},            // the key does not fit in the record
      {false, n, 7, 4, 0, 1},            // one byte short of it
      {false, n, 12, 0xFFFFFFFEu, 0, 1},  // nor here (no wrap-around)
      {false, n, 12, 4, 5, 5},            // low key not below high key
      {false, n, 12, 4, 0xFFFFFFFFu, 1},  // compared unsigned
  };
  // The records go back to their unsorted order, so that an unwanted sort in a guard case would
  // show in the final key check as well as in the count.
  for (int i = 0; i < n; ++i) recs[i] = {static_cast<uint32_t>(i), keys[i], 0};
  for (const Guard& gd : guards) {
    func_004f7080(gd.null_records ? nullptr : recs, gd.count, gd.stride, gd.offset, gd.low, gd.high);
    CHILD_CHECK(qsort_calls == 1);
  }
  for (int i = 0; i < n; ++i) CHILD_CHECK(recs[i].key == keys[i]);

  // The key at the very end of the record, stride 8.
  uint32_t pairs[] = {1, 50, 2, 40, 3, 60};
  uint32_t* gp = qz_guest_ptr<uint32_t>(qz_gport_alloc(sizeof pairs, 16));
  std::memcpy(gp, pairs, sizeof pairs);
  // Offset 4 plus a 4-byte key equals the stride of 8, the tightest layout the guard accepts. The
  // keys 50, 40 and 60 belong to ids 1, 2 and 3, so the ids must come out as 2, 1, 3.
  func_004f7080(gp, 3, 8, 4, 10, 11);
  CHILD_CHECK(qsort_calls == 2);
  CHILD_CHECK(gp[0] == 2 && gp[2] == 1 && gp[4] == 3);
  _exit(0);
}

TEST(KeyedSortDeathTest, SortsByTheUnsignedKeyThroughTheGuestQsort) {
  FreshProcess fresh;  // binds a stand-in qsort at the console address
  EXPECT_EXIT(keyed_sort_child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
