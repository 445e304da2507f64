/*
 * Checks single-precision console arithmetic (add, subtract, divide, square root, reciprocal
 * square root, conversion to integer) bit for bit. Values travel as 32-bit patterns: small
 * wrappers turn them into floats, call the operation and turn the result back. Hand-worked tables
 * pin the edge cases, then random operands compare the add and subtract with the slow adder, and
 * the divide and square root with integer models kept here. The arithmetic tests that go through
 * floats use a fixture that holds the console float mode, while the mask table, register and mode
 * tests run without it.
 */
#include "platform/runtime/ee_float.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

namespace {

constexpr uint32_t kMax = 0x7F7FFFFF, kNegMax = 0xFF7FFFFF;
constexpr uint32_t kOne = 0x3F800000, kNegOne = 0xBF800000, kTwo = 0x40000000;
constexpr uint32_t kInf = 0x7F800000, kNegInf = 0xFF800000, kNan = 0x7FC00000;

// Every test here runs in the console float mode, as game code does.
class EeFloat : public ::testing::Test {
  // GoogleTest builds a new fixture object for each test, so the mode is entered before the test
  // body and left after it, even when an assertion returns early.
  QzpcEeFloatModeScope mode_;
};

// Operands and results are bit patterns because a float comparison would treat +0 and -0 as equal
// and a NaN as unequal to itself.
struct Binary {
  uint32_t a, b, want;
  const char* what;
};

uint32_t fast_add(uint32_t a, uint32_t b) {
  return qzpc_ee_bits(qzpc_ee_add(qzpc_ee_float(a), qzpc_ee_float(b)));
}
uint32_t fast_sub(uint32_t a, uint32_t b) {
  return qzpc_ee_bits(qzpc_ee_sub(qzpc_ee_float(a), qzpc_ee_float(b)));
}

// Expected sums worked out from the adder's rules: a 24-bit significand for the larger operand,
// one guard bit and no sticky bit for the smaller, truncation, flushing and clamping.
constexpr Binary kSums[] = {
    {kOne, 0x33800000, kOne, "1 + 2^-24: below the guard bit"},
    {kOne, 0xB3800000, 0x3F7FFFFF, "1 - 2^-24: the guard bit survives"},
    {kOne, 0xB3800001, 0x3F7FFFFF, "1 - 2^-24(1 + 2^-23): no sticky bit"},
    {kOne, 0x34400000, 0x3F800001, "1 + 1.5 * 2^-23 truncates"},
    {0x4C000000, kNegOne, 0x4C000000, "2^25 - 1: the one falls off entirely"},
    {0x4B800000, kNegOne, 0x4B7FFFFF, "2^24 - 1 is exact"},
    {kMax, kMax, kMax, "overflow clamps"},
    {kNegMax, kNegMax, kNegMax, "negative overflow clamps"},
    {kInf, kOne, kMax, "an infinity reads as the largest finite value"},
    {0x7FFFFFFF, kOne, kMax, "a NaN pattern too"},
    {kNan, kNegInf, 0x00000000, "both read as the largest value: they cancel"},
    {0x00000001, kOne, kOne, "a denormal reads as zero"},
    {0x807FFFFF, 0x80000000, 0x80000000, "a negative denormal reads as -0"},
    {0x00000000, 0x80000000, 0x00000000, "+0 + -0"},
    {0x80000000, 0x80000000, 0x80000000, "-0 + -0"},
    {0x40400000, 0xC0400000, 0x00000000, "3 - 3"},
    {0xC0400000, 0x40400000, 0x00000000, "-3 + 3"},
    {0x00C00000, 0x80800000, 0x00000000, "a tiny sum flushes to the larger operand's sign"},
    {0x80C00000, 0x00800000, 0x80000000, "negative larger operand gives -0"},
    {0x00800000, 0x00800000, 0x01000000, "smallest normals add exactly"},
    {0x40000000, 0x40000000, 0x40800000, "2 + 2"},
};

// The slow adder is checked against the table first-hand, which is what lets the random test below
// use it as the reference.
TEST_F(EeFloat, AdderFollowsTheConsoleRules) {
  for (const Binary& c : kSums) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(qzpc_ee_add_slow_bits(c.a, c.b), c.want);
    EXPECT_EQ(fast_add(c.a, c.b), c.want);
    // Flipping b's sign bit turns a + b into a - (-b), so the same expected value serves
    // subtraction, signed zeros included.
    EXPECT_EQ(fast_sub(c.a, c.b ^ 0x80000000u), c.want);
  }
}

// The table holds two runs of 511 masks, first operand then second, indexed by exponent difference
// plus 255. The operand with the smaller exponent loses |d| - 1 low mantissa bits: at 2 one bit
// goes, and at 24 only sign and exponent stay, leaving the implicit leading one as the guard bit.
// From 25 on the mask is zero and the operand vanishes.
TEST(EeAddMask, TableEntriesAtTheBoundaries) {
  // {exponent difference, first-operand mask, second-operand mask}
  const struct {
    int d;
    uint32_t first, second;
  } rows[] = {
      {-255, 0, ~0u}, {-25, 0, ~0u}, {-24, 0xFF800000, ~0u}, {-3, 0xFFFFFFFC, ~0u},
      {-2, 0xFFFFFFFE, ~0u}, {-1, ~0u, ~0u}, {0, ~0u, ~0u}, {1, ~0u, ~0u},
      {2, ~0u, 0xFFFFFFFE}, {3, ~0u, 0xFFFFFFFC}, {24, ~0u, 0xFF800000}, {25, ~0u, 0},
      {255, ~0u, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.d);
    EXPECT_EQ(qzpc_ee_addmask[r.d + 255], r.first);
    EXPECT_EQ(qzpc_ee_addmask[r.d + 255 + 511], r.second);
  }
  // Swapping the operands negates the difference, so the two runs must mirror each other. This
  // covers the differences that the rows above leave out.
  for (int d = -255; d <= 255; ++d)
    ASSERT_EQ(qzpc_ee_addmask[d + 255], qzpc_ee_addmask[-d + 255 + 511]) << d;
}

// A pattern whose exponent lies near `near`, or a special exponent now and then.
uint32_t random_operand(std::mt19937& rng, int near) {
  const uint32_t sign = (rng() & 1) << 31;
  int e;
  // Four draws in sixteen pick a special exponent: zero or denormal, infinity or NaN, anything at
  // all, or the outermost normal ones, where flushing and clamping begin.
  switch (rng() % 16) {
    case 0: e = 0; break;
    case 1: e = 255; break;
    case 2: e = static_cast<int>(rng() % 256); break;
    case 3: e = (rng() & 1) ? 1 : 254; break;
    // The offset runs from -27 to 27, just past the difference of 25 at which the smaller operand
    // disappears. The clamp keeps the exponent within its eight bits so that it cannot spill into
    // the sign.
    default: e = std::clamp(near + static_cast<int>(rng() % 55) - 27, 0, 255);
  }
  uint32_t mantissa = rng() & 0x7FFFFF;
  // All-zero and all-one mantissas would hardly ever turn up by chance, yet they give exact
  // cancellations and the longest carries.
  if (rng() % 8 == 0) mantissa = (rng() & 1) ? 0 : 0x7FFFFF;
  return sign | (static_cast<uint32_t>(e) << 23) | mantissa;
}

TEST_F(EeFloat, FastAddMatchesTheIntegerAdderOnRandomPairs) {
  std::mt19937 rng(0x5EED1234);
  for (int i = 0; i < 2000000; ++i) {
    const uint32_t a = random_operand(rng, static_cast<int>(rng() % 256));
    // Centring b on a's own exponent makes most pairs overlap. Independent exponents would usually
    // lie so far apart that the sum is just the larger operand.
    const uint32_t b = random_operand(rng, static_cast<int>((a >> 23) & 0xFF));
    const uint32_t want = qzpc_ee_add_slow_bits(a, b);
    ASSERT_EQ(fast_add(a, b), want) << std::hex << a << " + " << b;
    ASSERT_EQ(fast_sub(a, b ^ 0x80000000u), want) << std::hex << a << " - " << (b ^ 0x80000000u);
  }
}

// The calling convention lets an ordinary function overwrite these registers, so a plain C++ call
// could not show whether they survive. The assembly loads known patterns, calls the adder and
// stores the registers again.
TEST(EeAdder, PreservesEveryRegisterButTheResult) {
  // rcx, rdx, rsi, rdi, r8..r11, then the low halves of xmm0, xmm1, xmm8, xmm15.
  uint64_t in[12] = {0x1111111111111111, 0x2222222222222222, 0x40000000, 0x3F800000,
                     0x8888888888888888, 0x9999999999999999, 0xAAAAAAAAAAAAAAAA,
                     0xBBBBBBBBBBBBBBBB, 0xC0C0C0C0C0C0C0C0, 0xC1C1C1C1C1C1C1C1,
                     0xC8C8C8C8C8C8C8C8, 0xCFCFCFCFCFCFCFCF};
  uint64_t out[12] = {};
  uint32_t result;
  // The first argument is in rdi and the second in rsi, so slots 3 and 2 hold 1 and 2 as floats.
  // The compiler does not know that the block makes a call, so rsp is moved 128 bytes down to keep
  // the return address out of the red zone, where the enclosing function may hold data.
  __asm__ volatile(
      "mov 0(%[in]), %%rcx\n\t"
      "mov 8(%[in]), %%rdx\n\t"
      "mov 16(%[in]), %%rsi\n\t"
      "mov 24(%[in]), %%rdi\n\t"
      "mov 32(%[in]), %%r8\n\t"
      "mov 40(%[in]), %%r9\n\t"
      "mov 48(%[in]), %%r10\n\t"
      "mov 56(%[in]), %%r11\n\t"
      "movq 64(%[in]), %%xmm0\n\t"
      "movq 72(%[in]), %%xmm1\n\t"
      "movq 80(%[in]), %%xmm8\n\t"
      "movq 88(%[in]), %%xmm15\n\t"
      "lea -128(%%rsp), %%rsp\n\t"
      "call qzpc_ee_add_slow_bits\n\t"
      "lea 128(%%rsp), %%rsp\n\t"
      "mov %%rcx, 0(%[out])\n\t"
      "mov %%rdx, 8(%[out])\n\t"
      "mov %%rsi, 16(%[out])\n\t"
      "mov %%rdi, 24(%[out])\n\t"
      "mov %%r8, 32(%[out])\n\t"
      "mov %%r9, 40(%[out])\n\t"
      "mov %%r10, 48(%[out])\n\t"
      "mov %%r11, 56(%[out])\n\t"
      "movq %%xmm0, 64(%[out])\n\t"
      "movq %%xmm1, 72(%[out])\n\t"
      "movq %%xmm8, 80(%[out])\n\t"
      "movq %%xmm15, 88(%[out])"
      : "=a"(result)
      : [in] "r"(in), [out] "r"(out)
      : "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm8", "xmm15",
        "cc", "memory");
  EXPECT_EQ(result, 0x40400000u);  // 1 + 2
  // Slots 2 and 3 are the operands themselves, so the argument registers must come back unchanged
  // too.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], in[i]) << "register slot " << i;
}

uint32_t div_bits(uint32_t a, uint32_t b) {
  return qzpc_ee_bits(qzpc_ee_div(qzpc_ee_float(a), qzpc_ee_float(b)));
}

// A zero divisor gives the largest finite value with the exclusive-or of the two signs, even for 0
// / 0, so -0 / -0 is positive.
TEST_F(EeFloat, DivideClampsFlushesAndRoundsToNearest) {
  const Binary cases[] = {
      {kOne, 0x00000000, kMax, "1 / 0"},
      {kNegOne, 0x00000000, kNegMax, "-1 / 0"},
      {kOne, 0x80000000, kNegMax, "1 / -0"},
      {0x00000000, 0x00000000, kMax, "0 / 0"},
      {0x80000000, 0x80000000, kMax, "-0 / -0"},
      {kNegOne, 0x00000001, kNegMax, "a denormal divisor reads as zero"},
      {kOne, 0x40400000, 0x3EAAAAAB, "1 / 3 rounds to nearest"},
      {0x40A00000, 0x40E00000, 0x3F36DB6E, "5 / 7 rounds to nearest"},
      {kOne, 0x41200000, 0x3DCCCCCD, "1 / 10 rounds to nearest"},
      {0x0DA24260, 0x7149F2CA, 0x00000000, "1e-30 / 1e30 flushes"},
      {0x8DA24260, 0x7149F2CA, 0x80000000, "-1e-30 / 1e30 flushes to -0"},
      {0x00800000, kTwo, 0x00000000, "2^-126 / 2 flushes"},
      {0x80800000, kTwo, 0x80000000, "-2^-126 / 2 flushes to -0"},
      {0x80000000, 0x40A00000, 0x80000000, "-0 / 5"},
      {0x80000001, kOne, 0x80000000, "a negative denormal dividend reads as -0"},
      {kMax, 0x3F000000, kMax, "overflow clamps"},
      {kMax, 0xBF000000, kNegMax, "negative overflow clamps"},
      {kInf, kTwo, 0x7EFFFFFF, "an infinity reads as the largest finite value"},
      {kNan, 0xFFC00000, kNegOne, "NaN patterns too"},
      {0x40C00000, 0x40400000, kTwo, "6 / 3"},
  };
  for (const Binary& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(div_bits(c.a, c.b), c.want);
  }
}

// The nearest single to sa * 2^ea / (sb * 2^eb) for 24-bit significands, by integer division.
uint32_t exact_quotient(uint32_t a, uint32_t b) {
  const uint64_t sa = (a & 0x7FFFFF) | 0x800000, sb = (b & 0x7FFFFF) | 0x800000;
  int exp = static_cast<int>((a >> 23) & 0xFF) - static_cast<int>((b >> 23) & 0xFF) + 127;
  // The significand is below 2^24, so the shifted value stays below 2^63. The quotient of two such
  // significands lies between 1/2 and 2, which puts q between 2^38 and 2^40.
  const uint64_t n = sa << 39;
  const uint64_t q = n / sb;
  const bool sticky = n % sb != 0;
  int shift = 16;
  // A ratio below one leaves q a bit shorter, so one bit less is dropped and the exponent falls by
  // one. For 1 / 3, q is 0x5555555555, the shift is 15 and the exponent field goes from 126 to
  // 125; the significand 0xAAAAAA rounds up to 0xAAAAAB, giving 0x3EAAAAAB.
  if (q < (uint64_t{1} << 39)) {
    shift = 15;
    --exp;
  }
  uint64_t sig = q >> shift;
  const uint64_t rest = q & ((uint64_t{1} << shift) - 1), half = uint64_t{1} << (shift - 1);
  // Ties go to the even significand, but a nonzero remainder means that the true quotient lies
  // above the tie, so it rounds up.
  if (rest > half || (rest == half && (sticky || (sig & 1)))) ++sig;
  // Rounding up from all ones would need a 25th bit, so the significand is halved and the exponent
  // takes the carry.
  if (sig == (uint64_t{1} << 24)) {
    sig >>= 1;
    ++exp;
  }
  return ((a ^ b) & 0x80000000u) | (static_cast<uint32_t>(exp) << 23) |
         static_cast<uint32_t>(sig & 0x7FFFFF);
}

TEST_F(EeFloat, DivideRoundsToNearestLikeExactDivision) {
  std::mt19937 rng(0xD1D1);
  for (int i = 0; i < 300000; ++i) {
    // Exponent fields from 96 to 159 keep the quotient's field between 63 and 190, well inside the
    // normal range that the integer model needs.
    const uint32_t a = (rng() & 0x807FFFFF) | ((96 + rng() % 64) << 23);
    const uint32_t b = (rng() & 0x807FFFFF) | ((96 + rng() % 64) << 23);
    ASSERT_EQ(div_bits(a, b), exact_quotient(a, b)) << std::hex << a << " / " << b;
  }
}

uint32_t sqrt_bits(uint32_t x) { return qzpc_ee_bits(qzpc_ee_sqrt(qzpc_ee_float(x))); }

// The sign is dropped before the root, so -0 gives +0. The root of the largest finite value lies
// just under halfway between 0x5F7FFFFF and 2^64, hence it rounds down.
TEST_F(EeFloat, SquareRootOfTheMagnitudeRoundsToNearest) {
  const struct {
    uint32_t x, want;
    const char* what;
  } cases[] = {
      {0xC0800000, kTwo, "sqrt(-4) = 2"},
      {0x3E800000, 0x3F000000, "sqrt(0.25) = 0.5"},
      {0x40A00000, 0x400F1BBD, "sqrt(5) rounds up"},
      {0x41200000, 0x404A62C2, "sqrt(10) rounds up"},
      {0x40000000, 0x3FB504F3, "sqrt(2)"},
      {kInf, 0x5F7FFFFF, "an infinity reads as the largest finite value"},
      {kMax, 0x5F7FFFFF, "sqrt of the largest finite value"},
      {0xFFFFFFFF, 0x5F7FFFFF, "a negative NaN pattern"},
      {0x00000000, 0x00000000, "sqrt(+0)"},
      {0x80000000, 0x00000000, "sqrt(-0) = +0"},
      {0x807FFFFF, 0x00000000, "a denormal reads as zero"},
      {0x00800000, 0x20000000, "sqrt(2^-126) = 2^-63"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sqrt_bits(c.x), c.want);
  }
}

// Finds the floor of the root one binary digit at a time, with n holding what is left and bit
// stepping down through powers of four. For 10, bit 4 leaves n = 6 and r = 4, then bit 1 leaves n
// = 1 and r = 3. Zero shifts bit away entirely and returns 0.
unsigned __int128 isqrt128(unsigned __int128 n) {
  unsigned __int128 r = 0, bit = static_cast<unsigned __int128>(1) << 126;
  while (bit > n) bit >>= 2;
  while (bit) {
    if (n >= r + bit) {
      n -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return r;
}

// The nearest single to the square root of a positive normal single, by integer square root.
uint32_t exact_root(uint32_t x) {
  uint64_t s = (x & 0x7FFFFF) | 0x800000;
  int e = static_cast<int>((x >> 23) & 0xFF) - 150;  // x = s * 2^e
  // The exponent must be even for its half to be exact, so an odd one lends a factor of two to s.
  // For 1.0, s becomes 2^24 and e becomes -24.
  if (e & 1) {
    s <<= 1;
    --e;
  }
  const unsigned __int128 n = static_cast<unsigned __int128>(s) << 80;  // root scaled by 2^40
  const unsigned __int128 r = isqrt128(n);
  int length = 0;
  while ((r >> length) != 0) ++length;
  // s lies from 2^23 up to 2^25, so the root has 52 or 53 bits, and the shift of 28 or 29 leaves
  // exactly 24.
  const int shift = length - 24;
  uint64_t sig = static_cast<uint64_t>(r >> shift);
  const unsigned __int128 rest = r & ((static_cast<unsigned __int128>(1) << shift) - 1);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  // The integer root is a floor, so r * r differing from n shows that the true root is a little
  // larger, which breaks an apparent tie upwards.
  if (rest > half || (rest == half && (r * r != n || (sig & 1)))) ++sig;
  // Undoes the scaling by 2^40 and adds the bias. For 1.0 the shift is 29 and e / 2 is -12, so the
  // field is 23 + 29 - 12 - 40 + 127 = 127.
  int field = 23 + shift + e / 2 - 40 + 127;
  if (sig == (uint64_t{1} << 24)) {
    sig >>= 1;
    ++field;
  }
  return (static_cast<uint32_t>(field) << 23) | static_cast<uint32_t>(sig & 0x7FFFFF);
}

TEST_F(EeFloat, SquareRootRoundsToNearestLikeTheIntegerRoot) {
  std::mt19937 rng(0x50F7);
  for (int i = 0; i < 300000; ++i) {
    const uint32_t x = (rng() & 0x807FFFFF) | ((1 + rng() % 254) << 23);
    // The input keeps its random sign, while the model gets the magnitude because it accepts only
    // positive normals.
    ASSERT_EQ(sqrt_bits(x), exact_root(x & 0x7FFFFFFF)) << std::hex << x;
  }
}

// The result's sign comes from a alone, unlike division, where a negative zero divisor would flip
// it.
TEST_F(EeFloat, ReciprocalSquareRootClampsAndRounds) {
  const Binary cases[] = {
      {kOne, 0x00000000, kMax, "1 / sqrt(0)"},
      {0xC0000000, 0x80000000, kNegMax, "-2 / sqrt(-0) takes a's sign"},
      {kNegOne, 0x00000001, kNegMax, "a denormal b reads as zero"},
      {kTwo, 0x40800000, kOne, "2 / sqrt(4)"},
      {kOne, 0xC0800000, 0x3F000000, "b's magnitude is used"},
      {kOne, 0x40C00000, 0x3ED105EC, "1 / sqrt(6) rounds up"},
      {kMax, 0x00800000, kMax, "overflow clamps"},
      {kNegInf, 0x3E800000, kNegMax, "an infinity reads as the largest finite value"},
      {0x00800000, 0x40800000, 0x00000000, "2^-126 / 2 flushes"},
      {0x80800000, 0x40800000, 0x80000000, "-2^-126 / 2 flushes to -0"},
      {0x00000000, kTwo, 0x00000000, "0 / sqrt(2)"},
  };
  for (const Binary& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(qzpc_ee_bits(qzpc_ee_rsqrt(qzpc_ee_float(c.a), qzpc_ee_float(c.b))), c.want);
  }
}

// NaN patterns give 0 here, whereas the arithmetic tests read them as the largest finite value.
// Infinities saturate like other values out of range.
TEST_F(EeFloat, FloatToIntegerTruncatesAndSaturates) {
  const struct {
    uint32_t in;
    int32_t want;
    const char* what;
  } cases[] = {
      {0x3FFFFFFF, 1, "1.99999988 truncates"},
      {0xBFFFFFFF, -1, "-1.99999988 truncates toward zero"},
      {0x4EFFFFFF, 0x7FFFFF80, "the largest float below 2^31"},
      {0x4F000000, 0x7FFFFFFF, "2^31 saturates"},
      {kMax, 0x7FFFFFFF, "the largest float saturates"},
      {kInf, 0x7FFFFFFF, "an infinity pattern saturates"},
      {0xCF000000, INT32_MIN, "-2^31 is exact"},
      {kNegMax, INT32_MIN, "the most negative float saturates"},
      {kNan, 0, "a NaN gives 0"},
      {0xFFC00000, 0, "a negative NaN gives 0"},
      {0x80000000, 0, "-0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(qzpc_ee_ftoi(qzpc_ee_float(c.in)), c.want);
  }
}

// Uses no fixture, since that would already hold the mode. The earlier state is recorded rather
// than assumed, and the inner block ends the scope before the last check.
TEST(EeFloatMode, ScopeSetsTheConsoleModeAndRestoresTheHostMode) {
  const bool before = qzpc_ee_float_mode_active();
  {
    QzpcEeFloatModeScope mode;
    EXPECT_TRUE(qzpc_ee_float_mode_active());
  }
  EXPECT_EQ(qzpc_ee_float_mode_active(), before);
}

}  // namespace
