// The double maths on soft doubles: the special arguments give the patterns the routines' rules
// give (worked out by hand, or by softdouble_model.py beside this file in exact rationals);
// ordinary arguments land within a few units in the last place of the true value (references
// from the same script, 40-digit decimal arithmetic); the square root is checked against an
// exact integer root rounded to nearest. No expected value comes from host double arithmetic or
// a host maths library.
#include "platform/guestlib/dmath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/guestlib/softdouble.h"
#include "native_row.h"
#include "platform/runtime/bindings.h"
#include "softdouble_fixture.h"

namespace {

// Sign bit of a double. Or-ing it in makes a positive pattern negative (kOne | kSign is
// 0xBFF0000000000000, -1.0); masking with ~kSign gives the magnitude.
constexpr uint64_t kSign = 1ull << 63;
constexpr uint64_t kInf = 0x7FF0000000000000ull;
constexpr uint64_t kNan = 0x7FF8000000000000ull;  // the NaN record packed while it holds zeros
// The 52 stored fraction bits. The leading 1 of a normal number is implied, so arithmetic on the
// mantissa must put bit 52 back and packing must mask it off again.
constexpr uint64_t kFrac = (1ull << 52) - 1;
constexpr uint64_t kOne = 0x3FF0000000000000ull;
constexpr uint64_t kPi = 0x400921FB54442D18ull;
// Smallest subnormal, 2^-1074: only the last fraction bit is set.
constexpr uint64_t kSubMin = 1;

// Patterns are compared as these strings, so a failure prints the bits. The width is fixed at 16
// digits, so two strings match exactly when the patterns do; +0 and -0, or two NaNs with different
// payloads, stay distinct. The text takes 2 + 16 + 1 = 19 bytes of the buffer.
std::string hex(uint64_t u) {
  char s[24];
  snprintf(s, sizeof s, "0x%016" PRIX64, u);
  return s;
}

// Distance in units in the last place, over the ordered patterns.
uint64_t ulps(uint64_t a, uint64_t b) {
  // Doubles are stored as sign and magnitude, so negative patterns grow as the values fall.
  // Negating the magnitude puts both signs on one integer line where neighbouring doubles differ
  // by 1. Both zeros get key 0, so this distance cannot tell -0 from +0.
  auto key = [](uint64_t x) -> int64_t {
    return x & kSign ? -static_cast<int64_t>(x & ~kSign) : static_cast<int64_t>(x);
  };
  const int64_t d = key(a) - key(b);
  return d < 0 ? static_cast<uint64_t>(-d) : static_cast<uint64_t>(d);
}

class DMath : public SoftDoubleGuest {};

// Selects the routine a table row exercises, so one table can mix all five. A new value needs a
// branch in both name() and call().
enum class Fn { kAcos, kLog, kLog10, kPow, kSqrt };
const char* name(Fn f) {
  switch (f) {
    case Fn::kAcos: return "acos";
    case Fn::kLog: return "log";
    case Fn::kLog10: return "log10";
    case Fn::kPow: return "pow";
    case Fn::kSqrt: return "sqrt";
  }
  return "?";
}
// Runs one guest routine on raw patterns. Only pow reads y; the one-argument routines ignore it,
// and their rows put 0 there.
uint64_t call(Fn f, uint64_t x, uint64_t y) {
  switch (f) {
    case Fn::kAcos: return func_00528ae0(x);
    case Fn::kLog: return func_005290a0(x);
    case Fn::kLog10: return func_00529578(x);
    case Fn::kPow: return func_005296f0(x, y);
    case Fn::kSqrt: return func_0052a8c8(x);
  }
  return 0;
}

// One table row. The first test takes want as the exact pattern expected; the accuracy test takes
// it as a reference that may be missed by a few units.
struct Case {
  Fn fn;
  uint64_t x, y, want;
};

// Exact comparison, with no tolerance: the sign of a zero and the payload of a NaN are part of the
// result. For instance 0x7FF0000000000001 must come back as 0x7FF8000000000001, with the top
// fraction bit set and the low payload bit kept.
TEST_F(DMath, SpecialArgumentsGiveTheRoutinesPatterns) {
  // Divided by the soft-double routine rather than written as a host expression. The quotient is
  // not an integer, so raising -8 to it must give the NaN and not -2.
  const uint64_t third = dpdiv(kOne, 0x4008000000000000);  // 1.0 / 3.0 as the game computes it
  // Where a row depends on a limit, its neighbours show the other side: pow of 2 and of 0.5 with
  // both infinities, or -0 to the powers -3, 3 and 4. Keep such groups together when adding rows.
  const std::vector<Case> cases = {
      // Arc cosine.
      {Fn::kAcos, kOne | kSign, 0, kPi},
      {Fn::kAcos, kOne, 0, 0},
      {Fn::kAcos, 0x3FF8000000000000, 0, kNan},  // 1.5
      {Fn::kAcos, 0xBFF8000000000000, 0, kNan},
      {Fn::kAcos, kInf, 0, kNan},
      {Fn::kAcos, 0x7FF0000000000001, 0, 0x7FF8000000000001},  // a NaN is passed on
      {Fn::kAcos, 0, 0, 0x3FF921FB54442D18},
      {Fn::kAcos, kSign, 0, 0x3FF921FB54442D18},
      {Fn::kAcos, 0x3C60000000000000, 0, 0x3FF921FB54442D18},
      // Logarithms.
      {Fn::kLog, 0, 0, 0xFFF0000000000000},
      {Fn::kLog, kSign, 0, 0xFFF0000000000000},
      {Fn::kLog, kOne | kSign, 0, kNan},
      {Fn::kLog, kInf | kSign, 0, kNan},
      {Fn::kLog, kInf, 0, kInf},
      {Fn::kLog, 0x7FF4000000000000, 0, 0x7FFC000000000000},
      {Fn::kLog, kOne, 0, 0},
      {Fn::kLog, kSubMin, 0, 0xC0875427F6ACAD6E},            // -1077 ln2_hi + -1077 ln2_lo
      {Fn::kLog, 0x000FFFFFFFFFFFFF, 0, 0xC0875427F6ACAD6E},  // every subnormal alike
      {Fn::kLog, kSubMin | kSign, 0, kNan},
      {Fn::kLog10, 0, 0, 0xFFF0000000000000},
      {Fn::kLog10, kSign, 0, 0xFFF0000000000000},
      {Fn::kLog10, kOne | kSign, 0, kNan},
      {Fn::kLog10, kInf, 0, kInf},
      {Fn::kLog10, kOne, 0, 0},
      // Square root: rounded to nearest; subnormals have proper roots.
      {Fn::kSqrt, 0x4000000000000000, 0, 0x3FF6A09E667F3BCD},
      {Fn::kSqrt, kOne | kSign, 0, kNan},
      {Fn::kSqrt, kSign, 0, kSign},
      {Fn::kSqrt, 0, 0, 0},
      {Fn::kSqrt, kInf, 0, kInf},
      {Fn::kSqrt, kInf | kSign, 0, kNan},
      {Fn::kSqrt, 0x7FF0000000000003, 0, 0x7FF8000000000003},
      {Fn::kSqrt, 0x4010000000000000, 0, 0x4000000000000000},
      {Fn::kSqrt, kSubMin, 0, 0x1E60000000000000},  // 2^-1074 -> 2^-537
      {Fn::kSqrt, kSubMin | kSign, 0, kNan},
      // Power.
      {Fn::kPow, kNan, 0, kOne},
      {Fn::kPow, kInf | kSign, kSign, kOne},
      {Fn::kPow, 0, 0, kOne},
      {Fn::kPow, 0xC014000000000000, 0, kOne},
      {Fn::kPow, 0xC020000000000000, third, kNan},  // (-8)^(1/3)
      {Fn::kPow, 0x4000000000000000, 0x409F400000000000, kInf},  // 2^2000
      {Fn::kPow, 0x4000000000000000, 0xC09F400000000000, 0},     // 2^-2000
      {Fn::kPow, kNan, kOne, kNan},
      {Fn::kPow, kOne, 0x7FF0000000000001, 0x7FF8000000000001},
      {Fn::kPow, kOne, kInf, kNan},                          // 1^inf: inf - inf
      {Fn::kPow, 0x4000000000000000, kInf, kInf},
      {Fn::kPow, 0x3FE0000000000000, kInf, 0},
      {Fn::kPow, 0x3FE0000000000000, kInf | kSign, kInf},
      {Fn::kPow, 0x4000000000000000, kInf | kSign, 0},
      {Fn::kPow, 0x4008000000000000, kOne, 0x4008000000000000},
      {Fn::kPow, 0x4008000000000000, kOne | kSign, 0x3FD5555555555555},  // 1/3 truncated
      {Fn::kPow, 0x4008000000000000, 0x4000000000000000, 0x4022000000000000},
      {Fn::kPow, 0x4010000000000000, 0x3FE0000000000000, 0x4000000000000000},
      {Fn::kPow, 0xC010000000000000, 0x3FE0000000000000, kNan},
      {Fn::kPow, 0, kOne | kSign, kInf},
      {Fn::kPow, kSign, kOne | kSign, kInf | kSign},
      {Fn::kPow, kSign, 0xC008000000000000, kInf | kSign},  // (-0)^-3
      {Fn::kPow, kSign, 0x4008000000000000, kSign},          // (-0)^3
      {Fn::kPow, kSign, 0x4010000000000000, 0},              // (-0)^4
      {Fn::kPow, kInf | kSign, 0x4008000000000000, kInf | kSign},
      {Fn::kPow, kInf | kSign, 0xC008000000000000, kSign},
      {Fn::kPow, kOne | kSign, 0x3FE0000000000000, kNan},
      {Fn::kPow, 0x4000000000000000, 0x4270000000000000, kInf},  // |y| > 2^31
      {Fn::kPow, 0x3FE0000000000000, 0x4270000000000000, 0},
      {Fn::kPow, 0x3FE0000000000000, 0x4450000000000000, 0},     // |y| > 2^64
      {Fn::kPow, 0x3FE0000000000000, 0xC450000000000000, kInf},
      {Fn::kPow, 0xBFF8000000000000, 0x4330000000000001, kInf},  // |y| > 2^31 answers without the sign
      {Fn::kPow, 0x4000000000000000, 0xC090C80000000000, 0},     // 2^-1074: no subnormals
  };
  // EXPECT rather than ASSERT, so one run reports every row that differs.
  for (const Case& c : cases)
    EXPECT_EQ(hex(call(c.fn, c.x, c.y)), hex(c.want)) << name(c.fn) << "(" << hex(c.x) << ", " << hex(c.y) << ")";
}

// Checks the sign only: the expected value is built from the routine's own answer for the positive
// base. The magnitudes are covered by the other two pow tables.
TEST_F(DMath, PowerOfANegativeBaseTakesTheSignOfAnOddExponent) {
  struct Pair {
    uint64_t x, y;
    bool odd;
  };
  // Each x is positive and the loop negates it. The last two rows both overflow: 10^(2^53) has an
  // even exponent and stays +inf, while 2^31 - 1 is odd and still below the 2^31 limit past which
  // the sign is dropped, so -1.5 must give -inf.
  for (const Pair& p : {Pair{0x4000000000000000, 0x4008000000000000, true},   // 2, 3
                        Pair{0x4008000000000000, 0x4014000000000000, true},   // 3, 5
                        Pair{0x3FE8000000000000, 0xC01C000000000000, true},   // 0.75, -7
                        Pair{0x4000000000000000, 0x4010000000000000, false},  // 2, 4
                        Pair{0x4024000000000000, 0x4340000000000000, false},  // 10, 2^53
                        Pair{0x3FF8000000000000, 0x41DFFFFFFFC00000, true}})  // 1.5, 2^31 - 1: overflows
  {
    // For 2 and 3 this is 8.0, 0x4020000000000000; the odd exponent flips the top bit, so -2 must
    // give 0xC020000000000000.
    const uint64_t positive = func_005296f0(p.x, p.y);
    EXPECT_EQ(hex(func_005296f0(p.x | kSign, p.y)), hex(p.odd ? positive ^ kSign : positive))
        << hex(p.x) << " " << hex(p.y);
  }
}

TEST_F(DMath, OrdinaryArgumentsLandWithinAFewUnitsOfTheTrueValue) {
  // References: the true values rounded to nearest.
  const std::vector<Case> refs = {
      {Fn::kLog, 0x3FE0000000000000, 0, 0xBFE62E42FEFA39EF},
      {Fn::kLog, 0x4000000000000000, 0, 0x3FE62E42FEFA39EF},
      {Fn::kLog, 0x4024000000000000, 0, 0x40026BB1BBB55516},
      {Fn::kLog, 0x3FD3333333333333, 0, 0xBFF34378FCBDA721},
      {Fn::kLog, 0x408F400000000000, 0, 0x401BA18A998FFFA0},
      {Fn::kLog, 0x3F50624DD2F1A9FB, 0, 0xC01BA18A998FFFA0},
      {Fn::kLog, 0x3FEC000000000000, 0, 0xBFC1178E8227E47C},
      {Fn::kLog, 0x40FE240C9FBE76C8, 0, 0x40277281CAD8A844},
      {Fn::kLog, 0x16687E92154EF7AC, 0, 0xC07CC845B54B54F2},
      {Fn::kLog, 0x3FEFF7CED916872B, 0, 0xBF5064670D979B73},
      {Fn::kLog, 0x0000000000000001, 0, 0xC0875427F6ACAD6F},
      {Fn::kLog10, 0x3FE0000000000000, 0, 0xBFD34413509F79FF},
      {Fn::kLog10, 0x4000000000000000, 0, 0x3FD34413509F79FF},
      {Fn::kLog10, 0x4024000000000000, 0, 0x3FF0000000000000},
      {Fn::kLog10, 0x3FD3333333333333, 0, 0xBFE0BB6C34D81502},
      {Fn::kLog10, 0x408F400000000000, 0, 0x4008000000000000},
      {Fn::kLog10, 0x3F50624DD2F1A9FB, 0, 0xC008000000000000},
      {Fn::kLog10, 0x3FEC000000000000, 0, 0xBFADB11ED766ABF4},
      {Fn::kLog10, 0x40FE240C9FBE76C8, 0, 0x40145DB61A282512},
      {Fn::kLog10, 0x16687E92154EF7AC, 0, 0xC069000000000000},
      {Fn::kLog10, 0x3FEFF7CED916872B, 0, 0xBF3C79E5DBF022B6},
      {Fn::kLog10, 0x0000000000000001, 0, 0xC0744359508BBB0F},
      {Fn::kAcos, 0x3FB9999999999999, 0, 0x3FF787B22CE3F590},
      {Fn::kAcos, 0xBFD3333333333333, 0, 0x3FFE0200BBC96AD8},
      {Fn::kAcos, 0x3FD9999999999999, 0, 0x3FF28C68A40A5E8C},
      {Fn::kAcos, 0xBFE3333333333333, 0, 0x4001B6E192EBBE44},
      {Fn::kAcos, 0x3FE6666666666666, 0, 0x3FE973E83F5D5C9B},
      {Fn::kAcos, 0xBFECCCCCCCCCCCCC, 0, 0x400586476251E745},
      {Fn::kAcos, 0x3FEFAE147AE147AE, 0, 0x3FC21DF72882BFD8},
      {Fn::kAcos, 0x3FE0000000000000, 0, 0x3FF0C152382D7366},
      {Fn::kAcos, 0xBFE0000000000000, 0, 0x4000C152382D7366},
      {Fn::kAcos, 0x3E10000000000000, 0, 0x3FF921FB54042D18},
      {Fn::kPow, 0x4000000000000000, 0x3FE0000000000000, 0x3FF6A09E667F3BCD},
      {Fn::kPow, 0x4024000000000000, 0x3FD5555555555555, 0x40013C484138704F},
      {Fn::kPow, 0x3FF8000000000000, 0xC002AAAAAAAAAAAA, 0x3FD8D93804462B50},
      {Fn::kPow, 0x3FECCCCCCCCCCCCC, 0x4059000000000000, 0x3EFBDA056ED493AF},
      {Fn::kPow, 0x401C000000000000, 0x4004000000000000, 0x40603489BE058693},
      {Fn::kPow, 0x3F50624DD2F1A9FB, 0x3FC2492492492492, 0x3FD7DB4A2009C6E2},
      {Fn::kPow, 0x4000000000000000, 0xBFB9999999999999, 0x3FEDDB680117AB12},
      {Fn::kPow, 0x405EC00000000000, 0x3FFB333333333333, 0x40ABE6CD9F27A8E5},
      {Fn::kPow, 0x4000000000000000, 0x4008000000000000, 0x4020000000000000},
      {Fn::kPow, 0x4024000000000000, 0xC000000000000000, 0x3F847AE147AE147B},
      {Fn::kPow, 0x3FF0000000400000, 0x41F0000000000000, 0x404B4C902D4CD5D7},  // near 1, |y| > 2^31
      {Fn::kPow, 0x3FE0000000000000, 0x408F400000000000, 0x0170000000000000},
      {Fn::kPow, 0xC008000000000000, 0x4014000000000000, 0xC06E600000000000},
      {Fn::kPow, 0xC008000000000000, 0x4010000000000000, 0x4054400000000000},
  };
  // Allowed distance in units in the last place. The log of the smallest subnormal uses one of
  // them: the reference here ends in AD6F, while the exact table above pins the routine to AD6E.
  constexpr uint64_t kUlps = 2;
  for (const Case& c : refs) {
    const uint64_t got = call(c.fn, c.x, c.y);
    EXPECT_LE(ulps(got, c.want), kUlps) << name(c.fn) << "(" << hex(c.x) << ", " << hex(c.y) << ") = " << hex(got)
                                        << ", true value " << hex(c.want);
  }
}

// ---- Square root against an exact integer root ----

unsigned __int128 isqrt(unsigned __int128 n) {
  // Builds the floor of the root one bit at a time from the top, keeping a bit when the square of
  // the trial value still fits in n. For n = 10 the trials 8 and 4 are too big, 2 is kept, then 3
  // is kept as 9 <= 10, giving 3.
  unsigned __int128 r = 0;
  for (int bit = 63; bit >= 0; --bit) {
    // Starting at bit 63 keeps t below 2^64, so t * t cannot overflow 128 bits.
    const unsigned __int128 t = r | (static_cast<unsigned __int128>(1) << bit);
    if (t * t <= n) r = t;
  }
  return r;
}

// The square root of a positive finite pattern, rounded to nearest (ties cannot occur).
uint64_t exact_sqrt(uint64_t x) {
  // The sign bit is masked off here and not checked. Callers must also keep out zero, infinities
  // and NaNs.
  int e = static_cast<int>((x >> 52) & 0x7FF);
  uint64_t m = x & kFrac;
  if (e == 0) {  // subnormal: m * 2^-1074
    e = 1;
    // Shifts the leading 1 up to bit 52 and lowers e to match, so the value is unchanged. Pattern
    // 1 takes 52 shifts and ends with e = -51. A zero fraction would never leave this loop.
    while (!(m & (1ull << 52))) {
      m <<= 1;
      --e;
    }
  } else {
    m |= 1ull << 52;
  }
  // x = m * 2^(e - 1075); scale m to [2^104, 2^106) with an even power of two left over.
  int p = e - 1075;
  int s = 52;
  // The leftover exponent p - s must be even to be halved exactly. For x = 2.0, p is -51 and p -
  // 52 = -103 is odd, so s becomes 53 and n is 2^105.
  if ((p - s) & 1) ++s;
  const unsigned __int128 n = static_cast<unsigned __int128>(m) << s;
  unsigned __int128 r = isqrt(n);  // in [2^52, 2^53)
  // (r + 1/2)^2 is r^2 + r + 1/4, so for integers the remainder exceeds r exactly when the root
  // lies above the halfway point. The quarter also rules out a tie.
  if (n - r * r > r) ++r;          // n > (r + 1/2)^2
  // Exact, because p - s was made even. For pattern 1, p - s is -1178 and re is -589; with r =
  // 2^52 the root is 2^-537, as the special-argument table expects.
  int re = (p - s) / 2;            // root = r * 2^re
  if (r >> 53) {
    r >>= 1;
    ++re;
  }
  // r has its leading 1 at bit 52, so the unbiased exponent is re + 52 and the mask drops the
  // implied bit. The result is always a normal number, since even the smallest subnormal has a
  // root of 2^-537, exponent field 486.
  return (static_cast<uint64_t>(re + 52 + 1023) << 52) | (static_cast<uint64_t>(r) & kFrac);
}

TEST_F(DMath, SquareRootIsTheExactRootRoundedToNearest) {
  // The fixed seed gives the same arguments on every run, so a failure can be reproduced.
  std::mt19937_64 g(0x5A7);
  for (int i = 0; i < 200000; ++i) {
    uint64_t x = g() & ~kSign;
    // Random bits would give a zero exponent field only about once in 2048 draws, so every fourth
    // draw is forced to one.
    if (i % 4 == 0) x &= kFrac;  // subnormals
    // Infinities and NaNs have no integer root to compare with, and zero would hang the
    // normalising loop in exact_sqrt. The special-argument table covers them.
    if ((x >> 52) == 0x7FF || x == 0) continue;
    // ASSERT stops at the first mismatch instead of printing up to 200000 of them.
    ASSERT_EQ(hex(dlibm_00448a00(x)), hex(exact_sqrt(x))) << "sqrt(" << hex(x) << ")";
  }
}

// ---- x * 2^n ----

TEST_F(DMath, ScalingByAPowerOfTwoFlushesAndSaturates) {
  struct Scale {
    uint64_t x;
    int32_t n;
    uint64_t want;
  };
  // For normal results only the exponent field moves: 1.5 * 2^10 goes from field 0x3FF to 0x409
  // with the same fraction. Field 1, at 2^-1022, is the lowest result kept; below it comes a zero
  // with the sign of x, and past field 0x7FE an infinity with that sign.
  const std::vector<Scale> cases = {
      {0x3FF8000000000000, 10, 0x4098000000000000},  // 1.5 * 2^10
      {0xBFF8000000000000, -3, 0xBFC8000000000000},
      {kOne, 1023, 0x7FE0000000000000},
      {kOne, 1024, kInf},
      {kOne | kSign, 1024, kInf | kSign},
      {kOne, -1022, 0x0010000000000000},
      {kOne, -1023, 0},            // would be subnormal: flushed
      {kOne | kSign, -1023, kSign},
      {kOne, -2000, 0},
      {kOne | kSign, -2000, kSign},
      {0, 5, 0},
      {kSign, 5, kSign},
      {kInf | kSign, -5, kInf | kSign},
      {0x7FF0000000000001, 1, 0x7FF8000000000001},
      {kSubMin, 100, 0x02E0000000000000},  // the subnormal scales to +0.0, then gets exponent field 46
      {kSubMin, -60000, 0},
      {kOne, INT32_MAX, kInf},  // the exponent sum wraps; n > 50000 says overflow
      {kOne, INT32_MIN, 0},
  };
  for (const Scale& c : cases)
    EXPECT_EQ(hex(dlibm_00441d70(c.x, c.n)), hex(c.want)) << "scalbn(" << hex(c.x) << ", " << c.n << ")";
}

// ---- Host-double entry points ----

TEST_F(DMath, HostEntryPointsPassTheBitsThrough) {
  // Some arguments lie outside a routine's domain, such as 10.0 for acos and the negative ones for
  // log, so NaN results have to cross the host-double interface intact too.
  const std::vector<uint64_t> xs = {0x3FE8000000000000, 0xBFD0000000000000, 0x4024000000000000, kSign, kInf,
                                    0x7FF4000000000000 | kSign, kSubMin};
  // bit_cast copies the pattern without converting the value, so the comparison still works on
  // bits.
  auto h = [](uint64_t b) { return std::bit_cast<double>(b); };
  auto b = [](double d) { return std::bit_cast<uint64_t>(d); };
  for (uint64_t x : xs) {
    EXPECT_EQ(hex(b(qzpc_ee_acos(h(x)))), hex(func_00528ae0(x)));
    EXPECT_EQ(hex(b(qzpc_ee_log(h(x)))), hex(func_005290a0(x)));
    EXPECT_EQ(hex(b(qzpc_ee_log10(h(x)))), hex(func_00529578(x)));
    EXPECT_EQ(hex(b(qzpc_ee_dsqrt(h(x)))), hex(func_0052a8c8(x)));
    // The fixed exponent 1.5 also catches swapped arguments: 10^1.5 and 1.5^10 are far apart.
    EXPECT_EQ(hex(b(qzpc_ee_pow(h(x), h(0x3FF8000000000000)))), hex(func_005296f0(x, 0x3FF8000000000000)));
    // The expected value is computed here, not by a guest routine: only the sign bit may change.
    EXPECT_EQ(hex(b(qzpc_ee_fabs(h(x)))), hex(x & ~kSign));  // NaN payloads and subnormals untouched
  }
}

// Checks the binding tables only and calls none of the routines, so it is a plain TEST without the
// guest fixture.
TEST(DMathBindings, GuestBodiesAreBoundWithTheirSignatures) {
  struct Native {
    uint64_t guest;
    const char* name;
    // One letter for the result, then one for each argument: pow takes two and has "iii", the
    // others take one and have "ii".
    const char* sig;
  };
  for (const Native& w : {Native{0x528AE0, "func_00528ae0", "ii"}, Native{0x5290A0, "func_005290a0", "ii"},
                          Native{0x529578, "func_00529578", "ii"}, Native{0x5296F0, "func_005296f0", "iii"},
                          Native{0x52A8C8, "func_0052a8c8", "ii"}}) {
    const QzNativeRow* row = native_row(w.guest);
    // Must be an ASSERT: the lines below read through row, and a missing binding would otherwise
    // crash the test program instead of failing the test.
    ASSERT_NE(row, nullptr) << w.name;
    EXPECT_STREQ(row->name, w.name);
    ASSERT_NE(row->signature, nullptr) << w.name;
    EXPECT_STREQ(row->signature, w.sig);
  }
  // The host-double entry points are host-function handles without a signature string.
  for (QzFnPtr fn : {reinterpret_cast<QzFnPtr>(&qzpc_ee_acos), reinterpret_cast<QzFnPtr>(&qzpc_ee_log),
                     reinterpret_cast<QzFnPtr>(&qzpc_ee_log10), reinterpret_cast<QzFnPtr>(&qzpc_ee_pow),
                     reinterpret_cast<QzFnPtr>(&qzpc_ee_dsqrt), reinterpret_cast<QzFnPtr>(&qzpc_ee_fabs)}) {
    bool found = false;
    // Matches on the host address alone, so the order of the table does not matter.
    for (size_t i = 0; i < qzpc_hostfn_count; ++i) found = found || qzpc_hostfn_table[i]->host == fn;
    EXPECT_TRUE(found);
  }
}

}  // namespace
