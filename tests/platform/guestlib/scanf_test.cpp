// The game library's scanf: directives, widths, suppression, character, set, integer and
// floating conversions, failures, and both argument sources (native pointers, guest words).
#include "platform/guestlib/scanf.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "decimal_fixture.h"
#include "platform/guestlib/softdouble.h"
#include "platform/runtime/guest_memory.h"

namespace {

using decimal_fixture::set_up;

// One sscanf through the native-argument entry: the count and what is left unread.
struct Outcome {
  int count;
  std::string rest;
};

template <class... T>
Outcome S(const char* text, const char* fmt, T*... dst) {
  // A trailing %n tells how far the scan got, when it got to the end of the format.
  std::string f = std::string(fmt) + "%n";
  int used = -1;
  const int n = func_00523b40(text, f.c_str(), dst..., &used);
  return {n, used < 0 ? std::string("?") : std::string(text + used)};
}

TEST(Scanf, IntegerConversions) {
  set_up();
  struct Int {
    const char* text;
    const char* fmt;
    int count;
    int64_t value;
    const char* rest;
  } cases[] = {
      {"12", "%d", 1, 12, ""},
      {"  -42x", "%d", 1, -42, "x"},
      {"+7", "%i", 1, 7, ""},
      {"12345", "%3d", 1, 123, "45"},
      {"0x1f", "%x", 1, 31, ""},
      {"1F", "%X", 1, 31, ""},
      {"0X1fg", "%x", 1, 31, "g"},
      {"010", "%i", 1, 8, ""},
      {"0x1A", "%i", 1, 26, ""},
      {"019", "%i", 1, 1, "9"},  // octal stops at 9
      {"0x", "%i", 1, 0, "x"},   // a field ending in x gives it back
      {"-0x10", "%x", 1, 0, "x10"},  // no prefix after a sign
      {"777", "%o", 1, 511, ""},
      {"4294967295", "%u", 1, 4294967295ll, ""},
      {"99999999999999999999", "%ld", 1, INT64_MAX, ""},  // the parser's limit
      {"70000", "%hd", 1, 4464, ""},
      {"abc", "%x", 1, 0xabc, ""},
      {"12345", "%9999999999d", 1, 12345, ""},
      {"12", "%y", 1, 12, ""},   // any other character: decimal
  };
  for (const Int& c : cases) {
    int64_t v = 0;
    Outcome o = S(c.text, c.fmt, &v);
    EXPECT_EQ(o.count, c.count) << c.text << " " << c.fmt;
    const bool narrow = std::strchr(c.fmt, 'h') != nullptr;
    const bool wide = std::strchr(c.fmt, 'l') != nullptr;
    const int64_t got = narrow ? static_cast<int16_t>(v) : wide ? v : static_cast<int32_t>(v);
    const int64_t want = narrow ? static_cast<int16_t>(c.value) : wide ? c.value : static_cast<int32_t>(c.value);
    EXPECT_EQ(got, want) << c.text << " " << c.fmt;
    EXPECT_EQ(o.rest, c.rest) << c.text << " " << c.fmt;
  }
}

TEST(Scanf, DestinationSizes) {
  set_up();
  uint64_t w = ~0ull;
  EXPECT_EQ(func_00523b40("5", "%d", &w), 1);
  EXPECT_EQ(w, 0xFFFFFFFF00000005ull);  // 4 bytes by default
  w = ~0ull;
  EXPECT_EQ(func_00523b40("5", "%hd", &w), 1);
  EXPECT_EQ(w, 0xFFFFFFFFFFFF0005ull);
  w = ~0ull;
  EXPECT_EQ(func_00523b40("-5", "%D", &w), 1);  // D is 8 bytes
  EXPECT_EQ(w, static_cast<uint64_t>(-5));
  w = ~0ull;
  EXPECT_EQ(func_00523b40("77", "%O", &w), 1);
  EXPECT_EQ(w, 63u);
  w = ~0ull;
  EXPECT_EQ(func_00523b40("-9", "%Q", &w), 1);  // another upper-case letter: signed, 8 bytes
  EXPECT_EQ(w, static_cast<uint64_t>(-9));
  w = ~0ull;
  EXPECT_EQ(func_00523b40("7d2000", "%p", &w), 1);
  EXPECT_EQ(w, 0xFFFFFFFF007D2000ull);
}

TEST(Scanf, CharacterStringAndSetConversions) {
  set_up();
  struct Text {
    const char* text;
    const char* fmt;
    int count;
    const char* stored;
    const char* rest;
  } cases[] = {
      {"  abc def", "%s", 1, "abc", " def"},
      {"abcdef", "%3s", 1, "abc", "def"},
      {"abcd", "%[a-c]", 1, "abc", "d"},
      {"ab,c", "%[^,]", 1, "ab", ",c"},
      {"]a]b", "%[]a]", 1, "]a]", "b"},
      {"a-b", "%[a-]", 1, "a-", "b"},      // "-" before "]" is a member
      {"-z", "%[z-a]", 1, "-z", ""},       // a backward range is three members
      {"cab", "%2[abc]", 1, "ca", "b"},
      {"xyz", "%[abc]", 0, "", "?"},        // no member: matching failure
      {" ab", "%[ab]", 0, "", "?"},         // no white space is skipped
      {"hello", "%c", 1, "h", "ello"},
      {" hello", "%3c", 1, " he", "llo"},
      // Widths of ten or more digits mean "no limit" in effect, never a wrapped small width.
      {"abc", "%4294967297c", 1, "abc", ""},
      {"abc def", "%9999999999s", 1, "abc", " def"},
      {"abab", "%99999999999999999999[ab]", 1, "abab", ""},
  };
  for (const Text& c : cases) {
    char buf[32];
    std::memset(buf, 0, sizeof buf);
    Outcome o = S(c.text, c.fmt, buf);
    EXPECT_EQ(o.count, c.count) << c.text << " " << c.fmt;
    EXPECT_STREQ(buf, c.stored) << c.text << " " << c.fmt;
    EXPECT_EQ(o.rest, c.rest) << c.text << " " << c.fmt;
  }
  char two[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(func_00523b40("ab", "%4c", two), 1);  // fewer when the input ends, no terminator
  EXPECT_EQ(std::string(two, 4), "abxx");
}

TEST(Scanf, DirectivesSuppressionAndFailures) {
  set_up();
  int a = -1, b = -1, n = -1;
  char s[16] = {};
  EXPECT_EQ(func_00523b40("12 abc", "%d %s", &a, s), 2);
  EXPECT_EQ(a, 12);
  EXPECT_STREQ(s, "abc");
  EXPECT_EQ(func_00523b40("", "%d", &a), -1);        // input failure before any assignment
  EXPECT_EQ(func_00523b40("   ", "%d", &a), -1);
  EXPECT_EQ(func_00523b40("x", "%d", &a), 0);         // matching failure
  EXPECT_EQ(func_00523b40("+", "%d", &a), 0);         // only a sign
  EXPECT_EQ(func_00523b40("42", "%*d%n", &n), 0);     // suppressed; %n is not counted
  EXPECT_EQ(n, 2);
  EXPECT_EQ(func_00523b40("7,8", "%d,%d", &a, &b), 2);
  EXPECT_EQ(b, 8);
  a = b = -1;
  EXPECT_EQ(func_00523b40("7;8", "%d,%d", &a, &b), 1);  // literal mismatch
  EXPECT_EQ(func_00523b40("7", "%d,%d", &a, &b), 1);    // input ends at a literal
  EXPECT_EQ(func_00523b40("50%", "%d%%", &a), 1);
  EXPECT_EQ(func_00523b40("5 %", "%d%%", &a), 1);       // "%%" skips no white space
  EXPECT_EQ(func_00523b40("1 2", "%d%", &a), -1);       // the format ends inside a conversion
  EXPECT_EQ(func_00523b40("1 2", "%d %*d %d", &a, &b), 1);  // suppressed, then the input ends
  EXPECT_EQ(func_00523b40("ab 12", "%*s %d", &a), 1);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(func_00523b40("4 5", "%d %2*d%n", &a, &n), 1);  // "*" after the width
  EXPECT_EQ(n, 3);
  short h = 0;
  long long l = 0;
  EXPECT_EQ(func_00523b40("abc", "%*c%hn%*c%ln", &h, &l), 0);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(l, 2);
}

TEST(Scanf, FloatingConversions) {
  set_up();
  struct Fp {
    const char* text;
    const char* fmt;
    int count;
    uint64_t value;  // the double strtod gives for the text shown
    const char* rest;
  } cases[] = {
      {"1.5", "%lf", 1, std::bit_cast<uint64_t>(1.5), ""},
      {"-2.5e3,", "%lf", 1, std::bit_cast<uint64_t>(-2500.0), ","},
      {"1e", "%lf", 1, std::bit_cast<uint64_t>(1.0), "e"},
      {"1e+", "%lf", 1, std::bit_cast<uint64_t>(1.0), "e+"},
      {"000.5", "%lf", 1, std::bit_cast<uint64_t>(0.5), ""},
      {"0", "%lf", 1, 0, ""},
      {"0e5", "%lf", 1, 0, ""},
      {"12.5x", "%3lf", 1, std::bit_cast<uint64_t>(12.0), "5x"},
      {"1.25E1", "%lG", 1, std::bit_cast<uint64_t>(12.5), ""},
      {".", "%lf", 0, 0, "?"},
      {"-", "%lf", 0, 0, "?"},
      {"e5", "%lf", 0, 0, "?"},
  };
  for (const Fp& c : cases) {
    uint64_t v = 0;
    Outcome o = S(c.text, c.fmt, &v);
    EXPECT_EQ(o.count, c.count) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(o.rest, c.rest) << c.text;
  }
  // Zeros after the point are left out and come back through the exponent.
  GuestReent* r = set_up();
  const struct {
    const char* text;
    const char* same;  // the text strtod reads for it
  } zeros[] = {
      {"0.000123", ".123e-3"},
      {"0.05e2", ".5e1"},
      {"100.001", "100.001"},
      {"0.00100e-1", ".100e-3"},
      // An exponent at the integer parser's limit stays that far down (it once wrapped to the
      // top and read as infinity).
      {"0.01e-99999999999999999999", ".1e-9999999999"},
      {"0.01e+99999999999999999999", ".1e+9999999999"},
  };
  for (const auto& z : zeros) {
    uint64_t v = 0;
    EXPECT_EQ(func_00523b40(z.text, "%lf", &v), 1);
    EXPECT_EQ(v, qz_decimal_strtod(r, z.same, nullptr)) << z.text;
  }
}

TEST(Scanf, FloatDestinationsAreNarrowedByTheConsoleRules) {
  GuestReent* r = set_up();
  for (const char* text : {"0.1", "3.14159", "1e300", "-2.5", "1e-50"}) {
    float f = 0;
    EXPECT_EQ(func_00523b40(text, "%f", &f), 1);
    EXPECT_EQ(std::bit_cast<uint32_t>(f), std::bit_cast<uint32_t>(dptofp(qz_decimal_strtod(r, text, nullptr)))) << text;
  }
  float big = 0;
  func_00523b40("1e300", "%f", &big);
  EXPECT_EQ(std::bit_cast<uint32_t>(big), 0x7FFFFFFFu);  // the largest console magnitude
  float tenth = 0;
  func_00523b40("0.1", "%e", &tenth);
  EXPECT_EQ(std::bit_cast<uint32_t>(tenth), 0x3DCCCCCCu);  // truncated, not rounded up to ...CD
}

TEST(Scanf, RangeErrorsSetTheRecordsErrno) {
  GuestReent* r = set_up();
  uint64_t v = 0;
  r->err = 0;
  EXPECT_EQ(func_00523bc8(r, "1e400", "%lf", &v), 1);
  EXPECT_EQ(v, 0x7FF0000000000000ull);
  EXPECT_EQ(r->err, 34);
  r->err = 0;
  int64_t i = 0;
  EXPECT_EQ(func_00523bc8(r, "-99999999999999999999", "%ld", &i), 1);
  EXPECT_EQ(i, INT64_MIN);
  EXPECT_EQ(r->err, 34);
}

TEST(Scanf, ConsoleStreamWithGuestArgumentWords) {
  GuestReent* r = set_up();
  const GuestAddress text = 0x7D3000, stream = 0x7D3100, a = 0x7D3200, b = 0x7D3208, s = 0x7D3210;
  std::strcpy(static_cast<char*>(qz_g2h(text)), "31 0x2a name rest");
  GuestScanStream* st = qz_guest_ptr<GuestScanStream>(stream);
  st->next = text;
  st->left = 12;  // "31 0x2a name" only
  const uint64_t words[] = {a, b, s, 0};
  EXPECT_EQ(func_00527b48(r, st, "%d %x %s", words), 3);
  EXPECT_EQ(qz_guest_read32(a), 31u);
  EXPECT_EQ(qz_guest_read32(b), 42u);
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(s)), "name");
  EXPECT_EQ(st->next, text + 12);
  EXPECT_EQ(st->left, 0);
  // Nothing left: an input failure, and the stream stays where it is.
  EXPECT_EQ(func_00527b48(r, st, "%d", words), -1);
  EXPECT_EQ(st->next, text + 12);
  // A negative count counts as 0.
  st->next = text;
  st->left = -5;
  EXPECT_EQ(func_00527b48(r, st, "%d", words), -1);
  EXPECT_EQ(st->left, 0);
  // A part of the input: the position moves by what was consumed.
  st->next = text;
  st->left = 17;
  EXPECT_EQ(func_00527b48(r, st, "%*d %*x", words), 0);
  EXPECT_EQ(st->next, text + 7);
  EXPECT_EQ(st->left, 10);
}

}  // namespace
