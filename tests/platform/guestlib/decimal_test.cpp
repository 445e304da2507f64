// Decimal conversion on the console's software doubles: dtoa digits in every mode family, the
// big-integer storage in guest memory, strtod's results and range errors, and round trips.
#include "platform/guestlib/decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "decimal_fixture.h"
#include "fresh_process.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/softdouble.h"

namespace {

using decimal_fixture::set_up;

uint64_t B(double d) { return std::bit_cast<uint64_t>(d); }

struct Digits {
  std::string digits;
  int decpt;
  int sign;
};

Digits dtoa(GuestReent* r, uint64_t v, int mode, int nd) {
  int decpt = 0, sign = 0;
  char* end = nullptr;
  const char* s = qz_decimal_dtoa(r, v, mode, nd, &decpt, &sign, &end);
  EXPECT_NE(s, nullptr);
  if (!s) return {};
  EXPECT_EQ(end, s + std::strlen(s));
  return {s, decpt, sign};
}

TEST(DecimalTables, PowersOfTenComeFromTheirDefinitions) {
  // A few patterns known from the binary64 format pin the builder itself.
  EXPECT_EQ(decimal_fixture::power_of_ten(0), 0x3FF0000000000000ull);
  EXPECT_EQ(decimal_fixture::power_of_ten(22), 0x4480F0CF064DD592ull);
  EXPECT_EQ(decimal_fixture::power_of_ten(-1), 0x3FB999999999999Aull);
  EXPECT_EQ(decimal_fixture::power_of_ten(308), 0x7FE1CCF385EBC8A0ull);
}

struct DtoaCase {
  uint64_t value;
  int mode, ndigits;
  const char* digits;
  int decpt;
};

TEST(DecimalDtoa, DigitsInEachMode) {
  GuestReent* r = set_up();
  const DtoaCase cases[] = {
      // Shortest round trip.
      {B(0.1), 0, 0, "1", 0},
      {B(123.456), 0, 0, "123456", 3},
      {B(1e22), 0, 0, "1", 23},
      {B(1e23), 0, 0, "1", 24},
      {B(5e-300), 0, 0, "5", -299},
      {B(0.30000000000000004), 0, 0, "30000000000000004", 0},
      {0x0010000000000000ull, 0, 0, "22250738585072014", -307},  // smallest normal
      {0x7FEFFFFFFFFFFFFFull, 0, 0, "17976931348623157", 309},   // largest finite
      {B(1.0), 1, 0, "1", 1},
      {B(1024.0), 0, 0, "1024", 4},     // a small integer
      {B(4.35), 0, 0, "435", 1},
      // Significant digits, rounded to nearest (ties to even) from the exact value.
      {B(0.1), 2, 17, "10000000000000001", 0},
      {B(0.1), 2, 20, "10000000000000000555", 0},
      {B(1.0 / 3), 2, 5, "33333", 0},
      {B(2.0 / 3), 2, 4, "6667", 0},    // toward zero would give 6666
      {B(9.5), 2, 1, "1", 2},           // tie to the even 10
      {B(8.5), 2, 1, "8", 1},           // tie to the even 8
      {B(0.96), 2, 1, "1", 1},
      {B(0.3), 2, 0, "3", 0},           // at least one digit
      {B(123456789.0), 2, 3, "123", 9},
      {B(2.675), 2, 3, "267", 1},       // the stored value lies below 2.675
      // Digits after the point.
      {B(1.0), 3, 2, "1", 1},
      {B(2.5), 3, 0, "2", 1},
      {B(3.5), 3, 0, "4", 1},
      {B(0.5), 3, 0, "", 0},            // ties to the even 0: no digits
      {B(0.125), 3, 2, "12", 0},
      {B(0.004), 3, 2, "", -2},
      {B(0.006), 3, 2, "1", -1},
      {B(1.0005), 3, 3, "1", 1},        // 1.000499999...
      {B(3.14159), 3, 2, "314", 1},
      {B(1e300), 3, 0, "100000000000000005250476025520442024870446858110815915491585411551180245798890819578637137508044786404370444383288387817694252323536043057564479218478670698284838720092657580373783023379478809005936895323497079994508111903896764088007465274278014249457925878882005684283811566947219638686545940054016", 301},
      // Modes 4 and 5 generate left to right; 6 to 9 skip the shortcut.
      {B(0.1), 4, 3, "1", 0},
      {B(2.0 / 3), 4, 3, "667", 0},
      {B(2.0 / 3), 5, 2, "67", 0},
      {B(2.0 / 3), 6, 4, "6667", 0},
      {B(2.5), 7, 0, "2", 1},
      {B(0.1), 42, 5, "1", 0},          // an unknown mode acts as 0
  };
  for (const DtoaCase& c : cases) {
    const Digits d = dtoa(r, c.value, c.mode, c.ndigits);
    EXPECT_EQ(d.digits, c.digits) << "value " << std::bit_cast<double>(c.value) << " mode " << c.mode << " ndigits " << c.ndigits;
    EXPECT_EQ(d.decpt, c.decpt) << "value " << std::bit_cast<double>(c.value) << " mode " << c.mode;
    EXPECT_EQ(d.sign, 0);
  }
}

TEST(DecimalDtoa, SpecialValuesGiveTheConsoleTexts) {
  GuestReent* r = set_up();
  struct Special {
    uint64_t value;
    const char* text;
    int decpt, sign;
    GuestAddress where;
  } cases[] = {
      {0x7FF0000000000000ull, "Infinity", 9999, 0, kDecimalInfText},
      {0xFFF0000000000000ull, "Infinity", 9999, 1, kDecimalInfText},
      {0x7FF8000000000000ull, "NaN", 9999, 0, kDecimalNanText},
      {0x0000000000000000ull, "0", 1, 0, kDecimalZeroText},
      {0x8000000000000000ull, "0", 1, 1, kDecimalZeroText},
      {0x0000000000000001ull, "0", 1, 0, kDecimalZeroText},  // a subnormal reads as zero
  };
  for (const Special& c : cases) {
    int decpt = 0, sign = -1;
    char* end = nullptr;
    const char* s = qz_decimal_dtoa(r, c.value, 2, 6, &decpt, &sign, &end);
    EXPECT_EQ(s, qz_g2h(c.where));
    EXPECT_STREQ(s, c.text);
    EXPECT_EQ(end, s + std::strlen(c.text));
    EXPECT_EQ(decpt, c.decpt);
    EXPECT_EQ(sign, c.sign);
  }
}

TEST(DecimalDtoa, NegativeValuesReportTheSign) {
  GuestReent* r = set_up();
  const Digits d = dtoa(r, B(-2.5), 0, 0);
  EXPECT_EQ(d.digits, "25");
  EXPECT_EQ(d.decpt, 1);
  EXPECT_EQ(d.sign, 1);
}

TEST(DecimalStorage, NextConversionReleasesThePreviousResult) {
  GuestReent* r = set_up();
  int decpt, sign;
  char* first = qz_decimal_dtoa(r, B(0.1), 2, 17, &decpt, &sign, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(r->result, qz_h2g(first));
  ASSERT_NE(r->freelist, 0u);
  const int k = r->result_k;
  char* second = qz_decimal_dtoa(r, B(0.2), 2, 17, &decpt, &sign, nullptr);
  // Same size class: the first result's block comes back off its free list.
  EXPECT_EQ(r->result_k, k);
  EXPECT_EQ(second, first);
  EXPECT_STREQ(second, "20000000000000001");
  EXPECT_EQ(r->result, qz_h2g(second));
}

TEST(DecimalStorage, BigIntegersLiveInGuestMemoryOnFreeLists) {
  GuestReent* r = set_up();
  GuestBigint* a = qz_decimal_alloc(r, 3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->k, 3);
  EXPECT_EQ(a->maxwds, 8);
  EXPECT_EQ(a->wds, 0);
  const GuestAddress ga = qz_h2g(a);
  EXPECT_GE(ga, kHeapStartupBase);
  qz_decimal_free(r, a);
  EXPECT_EQ(qz_guest_ptr<GuestAddress>(r->freelist)[3], ga);
  GuestBigint* b = qz_decimal_alloc(r, 3);
  EXPECT_EQ(b, a);
  qz_decimal_free(r, b);
  EXPECT_EQ(qz_decimal_alloc(r, 16), nullptr);
}

TEST(DecimalStorage, HelpersComputeWithGuestBigIntegers) {
  GuestReent* r = set_up();
  // 5^30 * 2^40 + compare, difference, quotient digit.
  GuestBigint* a = qz_decimal_i2b(r, 1);
  a = qz_decimal_pow5(r, a, 30);
  a = qz_decimal_lshift(r, a, 40);
  decimal_fixture::Nat want{1};
  for (int i = 0; i < 30; ++i) decimal_fixture::mul_small(want, 5);
  for (int i = 0; i < 40; ++i) decimal_fixture::mul_small(want, 2);
  ASSERT_EQ(a->wds, static_cast<int>(want.size()));
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(qz_bigint_digits(a)[i], want[i]) << i;
  GuestBigint* b = qz_decimal_multadd(r, qz_decimal_i2b(r, 7), 3, 1);  // 22
  EXPECT_EQ(qz_decimal_cmp(a, b), a->wds - 1);
  GuestBigint* d = qz_decimal_diff(r, b, a);
  EXPECT_EQ(d->sign, 1);
  GuestBigint* s = qz_decimal_i2b(r, 7);
  GuestBigint* n = qz_decimal_i2b(r, 66);
  EXPECT_EQ(qz_decimal_quorem(n, s), 9);
  EXPECT_EQ(qz_bigint_digits(n)[0], 3u);
  uint32_t w = 0x50;
  EXPECT_EQ(qz_decimal_lo0(&w), 4);
  EXPECT_EQ(w, 5u);
  EXPECT_EQ(qz_decimal_hi0(1), 31);
  EXPECT_EQ(qz_decimal_ulp(B(1.0)), B(0x1p-52));
  int e = 0, bits = 0;
  GuestBigint* m = qz_decimal_d2b(r, B(6.0), &e, &bits);
  EXPECT_EQ(qz_bigint_digits(m)[0], 3u);
  EXPECT_EQ(e, 1);
  EXPECT_EQ(bits, 2);
  for (GuestBigint* x : {a, b, d, s, n, m}) qz_decimal_free(r, x);
}

// With the guest heap used up, a conversion that needs a big integer stops cleanly: dtoa gives
// null and strtod its first approximation, both with errno 12 in the record.
void convert_without_heap() {
  GuestReent* r = set_up();
  for (size_t size = 1u << 20; size >= 8; size /= 2)
    while (qzpc_heap_malloc(size)) {
    }
  int decpt = 0, sign = 0;
  char* end = reinterpret_cast<char*>(1);
  const char* digits = qz_decimal_dtoa(r, B(0.1), 2, 17, &decpt, &sign, &end);
  const int dtoa_err = r->err;
  r->err = 0;
  char* send = nullptr;
  const char* text = "0.30000000000000004;";
  const uint64_t v = qz_decimal_strtod(r, text, &send);
  fprintf(stderr, "dtoa %s errno %d end %s; strtod %s errno %d end %d", digits ? digits : "null", dtoa_err,
          end ? "set" : "null", (v >> 52) == 0x3FD ? "0.3" : "other", r->err, static_cast<int>(send - text));
  _exit(0);
}

TEST(DecimalStorage, ExhaustedHeapStopsTheConversion) {
  FreshProcess fresh;
  EXPECT_EXIT(convert_without_heap(), ::testing::ExitedWithCode(0),
              "^dtoa null errno 12 end null; strtod 0.3 errno 12 end 19$");
}

struct StrtodCase {
  const char* text;
  uint64_t bits;
  int end;  // characters consumed
  int err;
};

TEST(DecimalStrtod, ValuesEndsAndRangeErrors) {
  GuestReent* r = set_up();
  const StrtodCase cases[] = {
      {"  -1.5e3x", B(-1500.0), 8, 0},
      {"1e", B(1.0), 1, 0},
      {"1e+", B(1.0), 1, 0},
      {"1e400", 0x7FF0000000000000ull, 5, 34},
      {"-1e400", 0xFFF0000000000000ull, 6, 34},
      {"1e-400", 0, 6, 34},
      {"5e-324", 0, 6, 34},                       // no subnormals
      // The shortcut for at most 15 digits divides by an exact power of ten, and the console's
      // division truncates: 1 / 10 lies 0.4 units below the rounded 0x3FB999999999999A.
      {"0.1", 0x3FB9999999999999ull, 3, 0},
      {"0.5", B(0.5), 3, 0},
      {"6.25e-2", B(0.0625), 7, 0},                // 625 / 1e4 is exact
      {"1.5e22", B(1.5e22), 6, 0},                 // 15 * 1e21, exact
      {"000123", B(123.0), 6, 0},
      {".5", B(0.5), 2, 0},
      {"-0", 0x8000000000000000ull, 2, 0},
      {"0x10", 0, 1, 0},                          // no hexadecimal forms
      {"inf", 0, 0, 0},                           // no "inf" or "nan"
      {"", 0, 0, 0},
      {"-", 0, 0, 0},
      {" + 1", 0, 0, 0},
      {".e1", 0, 0, 0},
      {"1e0000000001", B(10.0), 12, 0},
      {"1e123456789", 0x7FF0000000000000ull, 11, 34},  // more than 8 exponent digits
  };
  for (const StrtodCase& c : cases) {
    r->err = 0;
    char* end = nullptr;
    const uint64_t v = qz_decimal_strtod(r, c.text, &end);
    EXPECT_EQ(v, c.bits) << '"' << c.text << '"';
    EXPECT_EQ(end - c.text, c.end) << '"' << c.text << '"';
    EXPECT_EQ(r->err, c.err) << '"' << c.text << '"';
  }
}

TEST(DecimalStrtod, GuestEntriesStoreGuestEnds) {
  GuestReent* r = set_up();
  char* text = static_cast<char*>(qz_g2h(0x7D1000));
  std::strcpy(text, "2.5e1;");
  GuestAddress end = 0;
  EXPECT_EQ(func_00524aa8(r, text, &end), B(25.0));
  EXPECT_EQ(end, 0x7D1005u);
  int decpt = 0, sign = 0;
  GuestAddress dend = 0;
  const char* s = func_0051e4b0(r, B(25.0), 0, 0, &decpt, &sign, &dend);
  EXPECT_STREQ(s, "25");
  EXPECT_EQ(dend, qz_h2g(s) + 2);
}

// Beyond the shortcut, the correction loop adjusts by fractions of a unit with the console's
// truncating additions: the result is the correctly rounded double or the one just below it,
// wherever a unit in the last place is itself a normal double (from 2^-969 up).
TEST(DecimalStrtod, CorrectionEndsAtTheRoundedValueOrOneBelow) {
  GuestReent* r = set_up();
  struct Near {
    const char* text;
    uint64_t rounded;  // the correctly rounded double
  } cases[] = {
      {"9007199254740993", 0x4340000000000000ull},   // 2^53 + 1: tie to even
      {"9007199254740995", 0x4340000000000002ull},   // 2^53 + 3: tie to even, upward
      {"1.7976931348623157e308", 0x7FEFFFFFFFFFFFFFull},
      {"0.30000000000000004", 0x3FD3333333333334ull},
      {"123.456", 0x405EDD2F1A9FBE77ull},
      {"1e23", 0x44B52D02C7E14AF6ull},
      {"3.0517578125e-05", 0x3F00000000000000ull},  // 2^-15, exactly
  };
  for (const Near& c : cases) {
    const uint64_t v = qz_decimal_strtod(r, c.text, nullptr);
    EXPECT_TRUE(v == c.rounded || v + 1 == c.rounded) << c.text << ": " << std::hex << v;
  }
}

// The correction can flush a result at the bottom of the normal range to zero (the software
// doubles have no subnormals): that zero is reported as a range error, never as a success.
TEST(DecimalStrtod, AFlushedResultReportsARangeError) {
  GuestReent* r = set_up();
  for (const char* text : {"2.2250738585072014e-308", "2.2250738585072017e-308", "3e-308", "1e-307"}) {
    r->err = 0;
    const uint64_t v = qz_decimal_strtod(r, text, nullptr);
    if (v == 0) EXPECT_EQ(r->err, 34) << text;
    else EXPECT_EQ(r->err, 0) << text;
    EXPECT_TRUE(v == 0 || v >= 0x0010000000000000ull) << text;
  }
}

// Decimal text to double and back: the shortest digits are the text's own wherever the console
// arithmetic reads the text exactly.
TEST(DecimalRoundTrip, ShortestDigitsReadBackToTheSameText) {
  GuestReent* r = set_up();
  struct Trip {
    const char* text;
    const char* digits;
    int decpt;
    int sign;
  } cases[] = {
      {"  -1.5e3x", "15", 4, 1},
      {"1e", "1", 1, 0},
      {"1e22", "1", 23, 0},
      {"0.5", "5", 0, 0},
      {"6.25e-2", "625", -1, 0},
      {"3.0517578125e-05", "30517578125", -4, 0},
      {"123456789012345", "123456789012345", 15, 0},
      {"9007199254740992", "9007199254740992", 16, 0},
      {"1.5e22", "15", 23, 0},
      {"-0.375", "375", 0, 1},
  };
  for (const Trip& c : cases) {
    const uint64_t v = qz_decimal_strtod(r, c.text, nullptr);
    const Digits d = dtoa(r, v, 0, 0);
    EXPECT_EQ(d.digits, c.digits) << c.text;
    EXPECT_EQ(d.decpt, c.decpt) << c.text;
    EXPECT_EQ(d.sign, c.sign) << c.text;
    // And the digits read back to the same double.
    const std::string again = std::string(d.sign ? "-" : "") + "0." + d.digits + "e" + std::to_string(d.decpt);
    EXPECT_EQ(qz_decimal_strtod(r, again.c_str(), nullptr), v) << c.text;
  }
}

}  // namespace

namespace {

// Modes 4 and 5 (and 8 and 9, their forms without the shortcut) stop at the shortest digits that
// read back when those fit the digit count; otherwise they give the digits of modes 2 and 3.
// Never a trailing zero, never a negative power of five.
TEST(DecimalDtoa, LeftRightModesGiveDigitsThatReadBack) {
  GuestReent* r = set_up();
  const DtoaCase cases[] = {
      {0x0300000000000000ull, 8, 4, "3132", -293},      // 2^-975: the gap below is half
      {0x0300000000000000ull, 4, 4, "3132", -293},
      {0x7E00000000000000ull, 8, 6, "837116", 299},      // 2^993
      {B(48258254498302.0), 7, -1, "482582544983", 14},  // a small integer rounded to tens
      {B(48258254498302.0), 3, -1, "482582544983", 14},
      {B(1e-5), 5, 0, "", 0},                            // first digit two or more places below
      {B(1e-5), 9, 0, "", 0},
      {B(0.04), 5, 0, "", 0},
      {B(0.004), 9, 1, "", -1},
      {B(0.06), 9, 1, "1", 0},
  };
  for (const DtoaCase& c : cases) {
    const Digits d = dtoa(r, c.value, c.mode, c.ndigits);
    EXPECT_EQ(d.digits, c.digits) << std::hex << c.value << std::dec << " mode " << c.mode << " ndigits " << c.ndigits;
    EXPECT_EQ(d.decpt, c.decpt) << std::hex << c.value << std::dec << " mode " << c.mode << " ndigits " << c.ndigits;
  }
  EXPECT_EQ(dtoa(r, 0xFE00000000000000ull, 8, 6).sign, 1);
}

// Over a spread of values (a third of them powers of two) and digit counts: the left-right modes
// agree with and without the shortcut, end in a non-zero digit, keep to the count, and give
// either digits that the correctly rounded reading takes back to the value or those of the
// fixed-count mode.
TEST(DecimalDtoa, LeftRightModesKeepTheirRulesOverManyValues) {
  GuestReent* r = set_up();
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  auto reads_back = [](const Digits& d, uint64_t v) {
    const std::string t = "0." + d.digits + "e" + std::to_string(d.decpt);
    return std::bit_cast<uint64_t>(std::strtod(t.c_str(), nullptr)) == v;
  };
  for (int n = 0; n < 3000; ++n) {
    uint64_t v = next() & 0x7FFFFFFFFFFFFFFFull;
    if (n % 3 == 0) v &= 0xFFF0000000000000ull;
    if ((v >> 52) == 0 || (v >> 52) == 0x7FF) continue;
    const int nd = static_cast<int>(next() % 20) + 1;
    const Digits fixed = dtoa(r, v, 6, nd), quick = dtoa(r, v, 4, nd), exact = dtoa(r, v, 8, nd);
    EXPECT_EQ(quick.digits, exact.digits) << std::hex << v << std::dec << " ndigits " << nd;
    EXPECT_LE(exact.digits.size(), static_cast<size_t>(nd)) << std::hex << v;
    EXPECT_NE(exact.digits.back(), '0') << std::hex << v;
    EXPECT_TRUE(reads_back(exact, v) || (exact.digits == fixed.digits && exact.decpt == fixed.decpt))
        << std::hex << v << std::dec << " ndigits " << nd << ": " << exact.digits;
    const int after = static_cast<int>(next() % 30) - 10;
    const Digits fixed3 = dtoa(r, v, 7, after), quick3 = dtoa(r, v, 3, after);
    const Digits quick5 = dtoa(r, v, 5, after), exact9 = dtoa(r, v, 9, after);
    EXPECT_EQ(quick3.digits, fixed3.digits) << std::hex << v << std::dec << " after " << after;
    EXPECT_EQ(quick5.digits, exact9.digits) << std::hex << v << std::dec << " after " << after;
    for (const Digits* d : {&fixed3, &exact9}) {
      if (!d->digits.empty()) {
        EXPECT_NE(d->digits.back(), '0') << std::hex << v << std::dec << " after " << after;
      }
    }
    if (exact9.digits.empty()) continue;
    EXPECT_LE(static_cast<int>(exact9.digits.size()) - exact9.decpt, after) << std::hex << v;
    EXPECT_TRUE(reads_back(exact9, v) || (exact9.digits == fixed3.digits && exact9.decpt == fixed3.decpt))
        << std::hex << v << std::dec << " after " << after << ": " << exact9.digits;
  }
}

}  // namespace

namespace {

// The exact decimal text of m × 2^e2 (m odd or not), for texts that sit exactly between doubles.
std::string exact_text(uint64_t m, int e2) {
  decimal_fixture::Nat n{static_cast<uint32_t>(m), static_cast<uint32_t>(m >> 32)};
  while (!n.empty() && n.back() == 0) n.pop_back();
  for (int i = 0; i < -e2; ++i) decimal_fixture::mul_small(n, 5);  // m × 5^-e2 × 10^e2
  std::string digits;
  while (!n.empty()) digits.insert(digits.begin(), static_cast<char>('0' + decimal_fixture::div_small(n, 10)));
  return digits + "e" + std::to_string(e2);
}

// Below 2^-969 a unit in the last place is subnormal, and the console's multiply reads it as zero:
// the correction's adjustment vanishes and the loop stops at its first approximation when the
// fraction of the error in units is outside the tolerances. These texts end that many units below
// the correctly rounded double (written beside each), which is what the console's loop gives.
TEST(DecimalStrtod, BelowTheSubnormalUnitTheFirstApproximationStands) {
  GuestReent* r = set_up();
  const struct {
    const char* text;
    uint64_t console, rounded;
  } cases[] = {
      {"19e-300", 0x01E972C5B787A0F8ull, 0x01E972C5B787A0FAull},
      {"2.5e-300", 0x01BAC9A7B3B7302Dull, 0x01BAC9A7B3B7302Full},
      {"4e-308", 0x001CC359E067A347ull, 0x001CC359E067A349ull},
      {"0.000000000000000000000000001e-279", 0x0066789E3750F78Eull, 0x0066789E3750F791ull},
      {"465599391345678994335592326e-324", 0x02337CF0037DD1E7ull, 0x02337CF0037DD1EBull},
      {"3e-290", 0x03D2B6044942F855ull, 0x03D2B6044942F855ull},  // above the bound: corrected
  };
  for (const auto& c : cases) {
    r->err = 0;
    char* end = nullptr;
    EXPECT_EQ(qz_decimal_strtod(r, c.text, &end), c.console) << c.text << " (rounded " << std::hex << c.rounded << ")";
    EXPECT_EQ(end, c.text + std::strlen(c.text)) << c.text;
    EXPECT_EQ(r->err, 0) << c.text;
  }
}

// A text exactly 2.5 units above that first approximation leaves the error's fraction inside the
// tolerances while the vanished adjustment leaves rv as it was: the loop ends there instead of
// repeating the same pass.
TEST(DecimalStrtod, AVanishedAdjustmentEndsTheCorrection) {
  GuestReent* r = set_up();
  const uint64_t first = 0x01E972C5B787A0F8ull;  // the first approximation of "19e-300"
  const uint64_t m = (first & ((1ull << 52) - 1)) | (1ull << 52);
  const int e2 = static_cast<int>(first >> 52) - 1075;
  const std::string text = exact_text(2 * m + 5, e2 - 1);
  ASSERT_EQ(text.substr(0, 4), "1900");
  r->err = 0;
  char* end = nullptr;
  EXPECT_EQ(qz_decimal_strtod(r, text.c_str(), &end), first);
  EXPECT_EQ(end, text.c_str() + text.size());
  EXPECT_EQ(r->err, 0);
}

}  // namespace

namespace {

// Digit counts far beyond what a double holds give the same digits as a count that just covers
// them, at once and without running out of guest heap; counts at the ends of the int range
// neither overflow nor hang.
TEST(DecimalDtoa, HugeDigitCountsGiveEveryDigitAtOnce) {
  GuestReent* r = set_up();
  const uint64_t values[] = {B(0.1), B(1.0 / 3), 0x0010000000000000ull, B(1e300), B(123.456)};
  for (uint64_t v : values) {
    for (int mode : {2, 3, 4, 5, 6, 7, 8, 9}) {
      const Digits all = dtoa(r, v, mode, 2000);
      for (int n : {1526726662, INT_MAX, INT_MAX - 1}) {
        r->err = 0;
        const Digits d = dtoa(r, v, mode, n);
        EXPECT_EQ(d.digits, all.digits) << std::hex << v << std::dec << " mode " << mode << " ndigits " << n;
        EXPECT_EQ(d.decpt, all.decpt) << std::hex << v << std::dec << " mode " << mode;
        EXPECT_EQ(r->err, 0);
      }
    }
  }
  EXPECT_EQ(dtoa(r, B(0.1), 2, 2000).digits, "1000000000000000055511151231257827021181583404541015625");
  // No digits for a count that far below the point; the decimal exponent tells where it ends.
  const Digits none = dtoa(r, B(1.0), 3, INT_MIN);
  EXPECT_EQ(none.digits, "");
  EXPECT_GT(none.decpt, 0);
}

}  // namespace
