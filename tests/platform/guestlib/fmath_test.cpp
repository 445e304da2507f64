// The game library's single-precision maths against patterns worked out from the console's
// algorithms and float rules. The expected patterns come from fmath_model.py beside this file, an
// independent model of the console float rules in exact rational arithmetic with the routines
// written out again step by step; no expected value comes from a host maths library. Every test
// runs in the console float mode and restores the previous mode after.
#include "platform/guestlib/fmath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "native_row.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

float F(uint32_t u) { return std::bit_cast<float>(u); }
uint32_t B(float f) { return std::bit_cast<uint32_t>(f); }
std::string hex(uint32_t u) {
  char s[16];
  snprintf(s, sizeof s, "0x%08X", u);
  return s;
}
bool exponent_255(uint32_t u) { return (u & 0x7F800000u) == 0x7F800000u; }

constexpr uint32_t kMax = 0x7F7FFFFFu;

class Fmath : public ::testing::Test {
 protected:
  QzpcEeFloatModeScope mode_;
};

struct Unary {
  uint32_t x, want;
};
struct Binary {
  uint32_t a, b, want;
};

void check_unary(const char* name, float (*fn)(float), const std::vector<Unary>& cases) {
  for (const Unary& c : cases)
    EXPECT_EQ(hex(B(fn(F(c.x)))), hex(c.want)) << name << "(" << hex(c.x) << ")";
}
void check_binary(const char* name, float (*fn)(float, float), const std::vector<Binary>& cases) {
  for (const Binary& c : cases)
    EXPECT_EQ(hex(B(fn(F(c.a), F(c.b)))), hex(c.want)) << name << "(" << hex(c.a) << ", " << hex(c.b) << ")";
}

// Patterns spread over the whole 32-bit space (every exponent, both signs), plus the patterns
// next to each exponent boundary.
std::vector<uint32_t> sampled_patterns() {
  std::vector<uint32_t> v;
  for (uint64_t p = 0; p < (1ull << 32); p += 65521) v.push_back(static_cast<uint32_t>(p));
  for (uint32_t e = 0; e < 256; ++e)
    for (uint32_t s : {0u, 0x80000000u})
      for (uint32_t m : {0u, 1u, 0x400000u, 0x7FFFFFu}) v.push_back(s | (e << 23) | m);
  return v;
}

// ---- Sine, cosine, tangent ----

TEST_F(Fmath, SineMatchesConsoleAlgorithm) {
  check_unary("sin", func_0052e878, {
      {0x00000000u, 0x00000000u},  // +0 and -0 return themselves
      {0x80000000u, 0x80000000u},
      {0x31800000u, 0x31800000u},  // below 2^-27: the argument
      {0xB1800000u, 0xB1800000u},
      {0x00400000u, 0x00400000u},  // an exponent-0 pattern is returned unchanged
      {0x3F000000u, 0x3EF57744u},  // 0.5, the kernel directly
      {0x3F800000u, 0x3F576AA5u},  // 1.0: one unit above the correctly rounded value
      {0xBF800000u, 0xBF576AA5u},
      {0x3F490FD8u, 0x3F3504F1u},  // last argument without reduction
      {0x3F490FD9u, 0x3F3504F2u},  // first argument reduced (n = 1, cosine kernel)
      {0xBF490FD9u, 0xBF3504F2u},
      {0x3FC90FDBu, 0x3F800000u},  // pi/2
      {0x3FC90FD5u, 0x3F800000u},  // near pi/2: the longer split of pi/2
      {0xBFC90FDBu, 0xBF800000u},
      {0x40490FDBu, 0xB3BBBE2Eu},  // pi: needs the second piece of pi/2
      {0x4016CBE4u, 0x3F3504F3u},  // 3pi/4: first medium argument
      {0x40C90FDBu, 0x343BBE2Eu},
      {0x41C90FDBu, 0x353BBE2Eu},  // 16 * pi/2, on the table of multiples
      {0x43490F80u, 0xBAB5443Eu},  // last medium argument
      {0x43490F81u, 0xBAB3443Fu},  // first huge argument
      {0x471C4000u, 0x3F72506Du},  // 40000: huge reduction with q0 = 0
      {0x49742400u, 0xBEB33259u},  // 1e6: huge reduction
      {0x5EA3D7B4u, 0xBEF0651Au},
      {0x7F7FFFFFu, 0xBF0599B3u},  // the largest finite value
      {0xFF7FFFFFu, 0x3F0599B3u},
      {0x7F800000u, 0x3F7990FCu},  // exponent field 255 is an ordinary number (2^128)
  });
}

TEST_F(Fmath, CosineMatchesConsoleAlgorithm) {
  check_unary("cos", func_0052e6d8, {
      {0x00000000u, 0x3F800000u},
      {0x80000000u, 0x3F800000u},
      {0x31800000u, 0x3F800000u},  // below 2^-27: 1.0
      {0x3F000000u, 0x3F60A940u},
      {0x3F800000u, 0x3F0A5141u},  // one unit above the correctly rounded value
      {0xBF800000u, 0x3F0A5141u},
      {0x3E99999Au, 0x3F7490EEu},  // 0.3: the split form with qx = |x| / 4
      {0x3F480001u, 0x3F35C4C7u},  // above 0.78125: qx = 0.28125
      {0x3F490FD8u, 0x3F3504F5u},
      {0x3F490FD9u, 0x3F3504F4u},  // reduced, quadrant 1: minus the sine kernel
      {0x3FC90FDBu, 0xB33BBE2Eu},
      {0x40490FDBu, 0xBF800000u},
      {0x471C4000u, 0x3EA52A30u},
      {0x49742400u, 0x3F6FCEFDu},
      {0x7F7FFFFFu, 0x3F5A5F97u},
  });
}

TEST_F(Fmath, TangentMatchesConsoleAlgorithm) {
  check_unary("tan", func_0052e930, {
      {0x00000000u, 0x00000000u},
      {0x80000000u, 0x80000000u},
      {0x3F000000u, 0x3F0BDA7Au},
      {0x3F2CA140u, 0x3F4CA13Du},  // 0.6744: the kernel's pi/4 - x form
      {0xBF2CA140u, 0xBF4CA13Du},
      {0x3F490FDAu, 0x3F7FFFFFu},  // last argument without reduction
      {0x3F490FDBu, 0x3F800000u},  // reduced (n = 1, -1/tan form)
      {0x3F800000u, 0x3FC75923u},
      {0x3FC90FDBu, 0xCBAE895Cu},  // near the pole, finite
      {0xBFC90FDBu, 0x4BAE895Cu},
      {0x40490FDBu, 0x33BBBE2Eu},
      {0x49742400u, 0xBEBF4BB4u},
      {0x7F7FFFFFu, 0xBF1C9ECBu},
  });
}

struct Reduction {
  uint32_t x;
  int32_t n;
  uint32_t y0, y1;
};

TEST_F(Fmath, ReductionByHalfPiGivesQuadrantHeadAndTail) {
  const Reduction cases[] = {
      {0x3F490FD8u, 0, 0x3F490FD8u, 0x00000000u},    // no reduction
      {0x3F490FD9u, 1, 0xBF490FDCu, 0xB2888400u},    // one step
      {0x3FC90FDBu, 1, 0x333BBE2Eu, 0x26F80000u},
      {0x3FC90FD5u, 1, 0xB534441Du, 0xA7C20000u},    // near pi/2: pio2_2 pair
      {0xBFC90FD5u, -1, 0x3534441Du, 0x27C20000u},
      {0xBF800000u, -1, 0x3F121FB5u, 0x32888400u},
      {0x4016CBE4u, 2, 0xBF490FDAu, 0xB3088400u},    // medium, first piece only
      {0x40490FDBu, 2, 0x33BBBE2Eu, 0x27780000u},    // medium, second piece
      {0x41C90FDBu, 16, 0x353BBE2Eu, 0x28F80000u},
      {0x43490F80u, 128, 0xBAB54441u, 0xAED18400u},  // n = 128: beyond the table of multiples
      {0x43490F81u, 0, 0xBAB34442u, 0xAED18064u},    // huge: q0 = -8, ih = 2, recomputed
      {0x471C4000u, 0, 0x3F9F04D1u, 0x32269643u},    // huge: q0 = 0, ih = 0
      {0x49742400u, 4, 0xBEB712A6u, 0xB287951Bu},    // huge: q0 = -4, ih = 2
      {0xC9742400u, -4, 0x3EB712A6u, 0x3287951Bu},
      {0x4A490FDBu, 0, 0x3DBBBD2Eu, 0x317724DBu},    // huge: q0 = -2, recomputed
      {0x7F800000u, 1, 0xBE660EE8u, 0xB1926B26u},    // huge: q0 = 1, ih = 1 (complement)
  };
  for (const Reduction& c : cases) {
    float y[2] = {F(0xDEADBEEFu), F(0xDEADBEEFu)};
    const int32_t n = func_0052c000(F(c.x), y);
    EXPECT_EQ(n, c.n) << hex(c.x);
    EXPECT_EQ(hex(B(y[0])), hex(c.y0)) << hex(c.x);
    EXPECT_EQ(hex(B(y[1])), hex(c.y1)) << hex(c.x);
  }
}

TEST_F(Fmath, HugeReductionWritesTailOnlyWithPrecisionAboveZero) {
  // 1e6 = 2^12 * (244 + 36/256): chunks 244, 36 (the third is zero, so two are passed).
  const float x[3] = {244.0f, 36.0f, 0.0f};
  for (int32_t prec : {0, 1, 2}) {
    float y[2] = {0.0f, F(0x12345678u)};
    EXPECT_EQ(func_0052d428(x, y, 12, 2, prec, qzpc_fmath_two_over_pi), 4) << prec;
    EXPECT_EQ(hex(B(y[0])), hex(0xBEB712A6u)) << prec;
    EXPECT_EQ(hex(B(y[1])), hex(prec == 0 ? 0x12345678u : 0xB287951Bu)) << prec;
  }
}

TEST_F(Fmath, TangentKernelLimitsGiveConsoleValues) {
  struct Case {
    uint32_t x;
    int32_t k;
    uint32_t want;
  };
  const Case cases[] = {
      {0x00000000u, -1, kMax},         // 1 / |+0|: the console divide's clamp
      {0x80000000u, -1, kMax},         // 1 / |-0|
      {0x00400000u, -1, 0xFF7FFFFFu},  // -1 / (exponent-0 pattern): a zero divisor
      {0x80400000u, -1, kMax},
      {0x31000000u, -1, 0xCE000000u},  // below 2^-28: -1 / x
      {0x31000000u, 1, 0x31000000u},   // below 2^-28: x
      {0x3F000000u, -1, 0xBFEA4D6Bu},
      {0xBF000000u, -1, 0x3FEA4D6Bu},
      {0x3F400000u, -1, 0xBF896607u},  // the big-argument form with k = -1
      {0x3F400000u, 1, 0x3F6E7D1Bu},
      {0xBF400000u, 1, 0xBF6E7D1Bu},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hex(B(func_0052dd40(F(c.x), 0.0f, c.k))), hex(c.want)) << hex(c.x) << " k " << c.k;
}

// ---- Square root, floor, scaling, sign bits ----

TEST_F(Fmath, SquareRootMatchesConsoleAlgorithm) {
  check_unary("sqrt", func_0052c398, {
      {0x40800000u, 0x40000000u},  // 4 -> 2 exactly
      {0x40000000u, 0x3FB504F3u},  // 2: rounded to nearest
      {0x40400000u, 0x3FDDB3D7u},
      {0x3F800000u, 0x3F800000u},
      {0x3F800001u, 0x3F800000u},
      {0x4B000001u, 0x453504F4u},
      {0x00800000u, 0x20000000u},  // smallest normal
      {0x7F7FFFFFu, 0x5F7FFFFFu},
      {0x7F800000u, 0x5F800000u},  // exponent field 255: an ordinary root
      {0x7FFFFFFFu, 0x5FB504F3u},
      {0xBF800000u, kMax},         // negative: 0 / 0 by the console divide
      {0x80000000u, 0x80000000u},  // -0 returned unchanged
      {0x00400000u, 0x00400000u},  // exponent-0 pattern returned unchanged
  });
}

// The bit-by-bit method is correctly rounded: (r - ulp/2)^2 < x < (r + ulp/2)^2, checked in
// exact integer arithmetic on the significands.
TEST_F(Fmath, SquareRootIsCorrectlyRoundedAndMonotonic) {
  uint32_t previous_x = 0, previous_r = 0;
  for (uint32_t x = 0x00800000u; x < 0x7F800000u; x += 4093) {
    const uint32_t r = B(func_0052c398(F(x)));
    ASSERT_FALSE(exponent_255(r)) << hex(x);
    // x = mx * 2^(ex - 150), r = mr * 2^(er - 150); scale both to a common even exponent.
    const int ex = static_cast<int>(x >> 23), er = static_cast<int>(r >> 23);
    const unsigned __int128 mx = (x & 0x7FFFFFu) | 0x800000u, mr = (r & 0x7FFFFFu) | 0x800000u;
    // x' = mx * 2^(ex - 150); r^2 = mr^2 * 2^(2 er - 300). Compare 4 x with (2 mr -+ 1)^2 scaled.
    const int shift = (ex - 150) - (2 * er - 300);  // x = mx * 2^shift in units of 2^(2er-300)
    ASSERT_GE(shift + 2, 0) << hex(x);
    const unsigned __int128 four_x = mx << (shift + 2);
    const unsigned __int128 lo = (2 * mr - 1) * (2 * mr - 1), hi = (2 * mr + 1) * (2 * mr + 1);
    EXPECT_TRUE(lo < four_x && four_x < hi) << hex(x) << " -> " << hex(r);
    if (previous_x) {
      EXPECT_GE(r, previous_r) << hex(previous_x) << " then " << hex(x);
    }
    previous_x = x;
    previous_r = r;
  }
}

TEST_F(Fmath, FloorMatchesConsoleAlgorithm) {
  check_unary("floor", func_0052e7a0, {
      {0xBF000000u, 0xBF800000u},  // -0.5 -> -1
      {0x80000000u, 0x80000000u},  // -0 stays -0
      {0x80400000u, 0x80400000u},  // negative exponent-0 pattern unchanged
      {0x00000000u, 0x00000000u},
      {0x3F000000u, 0x00000000u},
      {0x3F7FFFFFu, 0x00000000u},
      {0x40200000u, 0x40000000u},  // 2.5 -> 2
      {0xC0200000u, 0xC0400000u},  // -2.5 -> -3
      {0xC0000000u, 0xC0000000u},  // integers unchanged
      {0x3F800000u, 0x3F800000u},
      {0xBF800000u, 0xBF800000u},
      {0x4AFFFFFFu, 0x4AFFFFFEu},  // 8388607.5 -> 8388607
      {0xCAFFFFFFu, 0xCB000000u},  // the carry into the exponent
      {0x501502F9u, 0x501502F9u},  // 1e10: no fraction bits
      {0x7F800000u, 0x7F800000u},
  });
}

TEST_F(Fmath, FloorIsTheLargestIntegerNotAbove) {
  for (uint32_t x = 0x3F800000u; x < 0x4B000000u; x += 997)
    for (uint32_t s : {0u, 0x80000000u}) {
      const float v = F(x | s), r = func_0052e7a0(v);
      EXPECT_TRUE(r <= v && v < r + 1.0f && r == static_cast<float>(static_cast<int32_t>(r)))
          << hex(x | s) << " -> " << hex(B(r));
    }
}

TEST_F(Fmath, ScalingByPowerOfTwo) {
  struct Case {
    uint32_t x;
    int32_t n;
    uint32_t want;
  };
  const Case cases[] = {
      {0x3F800000u, 128, 0x7F800000u},        // exponent field 255 reached exactly
      {0x3F800000u, 200, kMax},               // overflow: huge * huge
      {0xBF800000u, 200, 0xFF7FFFFFu},
      {0x3F800000u, -200, 0x00000000u},       // underflow: tiny * tiny, a signed zero
      {0xBF800000u, -200, 0x80000000u},
      {0x3F800000u, INT32_MAX, kMax},         // the exponent sum wraps negative: still overflow
      {0x3F800000u, -126, 0x00800000u},
      {0x3F800000u, -127, 0x00000000u},
      {0x40400000u, -2, 0x3F400000u},
      {0x7F7FFFFFu, 1, 0x7FFFFFFFu},
      {0x00400000u, 5, 0x00400000u},          // exponent-0 patterns unchanged
      {0x80000000u, 3, 0x80000000u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hex(B(func_005239a8(F(c.x), c.n))), hex(c.want)) << hex(c.x) << " n " << c.n;
}

TEST_F(Fmath, AbsoluteValueAndCopySignTouchOnlyTheSignBit) {
  for (uint32_t x : {0x00000000u, 0x80000000u, 0xBF800000u, 0x7FC00000u, 0xFFFFFFFFu, 0x80400000u,
                     0xFF800001u}) {
    EXPECT_EQ(hex(B(func_0052e788(F(x)))), hex(x & 0x7FFFFFFFu));
    EXPECT_EQ(hex(B(func_00523980(F(x), F(0x80000000u)))), hex(x | 0x80000000u));
    EXPECT_EQ(hex(B(func_00523980(F(x), F(0x7FFFFFFFu)))), hex(x & 0x7FFFFFFFu));
  }
}

// ---- Inverse trigonometry, logarithm, power ----

TEST_F(Fmath, ArcTangentMatchesConsoleAlgorithm) {
  check_unary("atan", func_0052e408, {
      {0x51BA43B7u, 0x3FC90FDAu},  // 1e11: the constant pi/2
      {0xD1BA43B7u, 0xBFC90FDAu},
      {0x507FFFFFu, 0x3FC90FDAu},  // just below 2^34
      {0x7F800000u, 0x3FC90FDAu},
      {0x2EDBE6FFu, 0x2EDBE6FFu},  // 1e-10: the argument
      {0x00000000u, 0x00000000u},
      {0x80000000u, 0x80000000u},
      {0x3EDFFFFFu, 0x3ED32775u},  // below 0.4375: the plain polynomial
      {0x3EE00000u, 0x3ED32776u},  // id 0
      {0x3F000000u, 0x3EED6338u},
      {0x3F300000u, 0x3F1A2F81u},  // id 1
      {0x3F800000u, 0x3F490FDAu},
      {0xBF800000u, 0xBF490FDAu},
      {0x3F980000u, 0x3F5EF386u},  // id 2
      {0x40000000u, 0x3F8DB70Cu},
      {0x401C0000u, 0x3F973AB9u},  // id 3
      {0x42C80000u, 0x3FC7C82Fu},
  });
}

TEST_F(Fmath, TwoArgumentArcTangentMatchesConsoleAlgorithm) {
  check_binary("atan2", func_0052b380, {
      {0x00000000u, 0xBF800000u, 0x40490FDAu},  // (+0, -1): pi
      {0x80000000u, 0xBF800000u, 0xC0490FDAu},  // (-0, -1): -pi
      {0x3F800000u, 0x00000000u, 0x3FC90FDAu},  // (1, 0): pi/2
      {0xBF800000u, 0x00000000u, 0xBFC90FDAu},
      {0x3F000000u, 0x3F800000u, 0x3EED6338u},  // x = 1: the arc tangent of y
      {0x00000000u, 0x00000000u, 0x00000000u},
      {0x80000000u, 0x80000000u, 0xC0490FDAu},
      {0x00000000u, 0x3F000000u, 0x00000000u},
      {0x3F800000u, 0x3F000000u, 0x3F8DB70Cu},
      {0x3F800000u, 0xBF000000u, 0x40023454u},  // second quadrant
      {0xBF800000u, 0xBF000000u, 0xC0023454u},  // third quadrant
      {0x7F000000u, 0x3F800001u, 0x3FC90FDAu},  // exponents more than 60 apart
      {0x1F000000u, 0xC0000000u, 0x40490FDAu},  // x negative, y negligible: pi
      {0x1F000000u, 0x40000000u, 0x1E800000u},
      {0x40400000u, 0x40800000u, 0x3F24BC7Du},  // (3, 4)
      {0x3F800000u, 0x7F800000u, 0x00000000u},  // exponent-255 x reads as the largest value
  });
}

TEST_F(Fmath, ArcSineMatchesConsoleAlgorithm) {
  check_unary("asin", func_0052afe8, {
      {0x40000000u, kMax},         // |x| > 1: 0 / 0
      {0xBFC00000u, kMax},
      {0x7F800000u, kMax},
      {0x3F800000u, 0x3FC90FDBu},
      {0xBF800000u, 0xBFC90FDBu},
      {0x00000000u, 0x00000000u},
      {0x31FFFFFFu, 0x31FFFFFFu},  // below 2^-27: the argument
      {0x3E800000u, 0x3E815F4Eu},
      {0x3F000000u, 0x3F060A92u},  // 0.5: the square-root form
      {0xBF000000u, 0xBF060A92u},
      {0x3F400000u, 0x3F591A98u},
      {0x3F79999Au, 0x3FAC615Cu},  // 0.975: the short form
      {0x3F7FFFFFu, 0x3FC9048Au},
  });
}

TEST_F(Fmath, ArcCosineMatchesConsoleAlgorithm) {
  check_unary("acos", func_0052abd8, {
      {0xBFC00000u, kMax},         // |x| > 1: 0 / 0
      {0x40000000u, kMax},
      {0x3F800000u, 0x00000000u},
      {0xBF800000u, 0x40490FDAu},
      {0x00000000u, 0x3FC90FDAu},
      {0x80000000u, 0x3FC90FDAu},
      {0x23000000u, 0x3FC90FDAu},  // at most 2^-57: pi/2
      {0x23000001u, 0x3FC90FDAu},
      {0x3E800000u, 0x3FA8B807u},
      {0x3F000000u, 0x3F860A91u},  // 0.5: the positive square-root form
      {0xBF000000u, 0x40060A92u},  // -0.5: the negative form
      {0x3F400000u, 0x3F39051Cu},
      {0xBF7FFFFFu, 0x40490A32u},
      {0x3F7FFFFFu, 0x39B504F3u},
  });
}

TEST_F(Fmath, LogarithmMatchesConsoleAlgorithm) {
  check_unary("log", func_0052b548, {
      {0x3F800000u, 0x00000000u},
      {0x00000000u, 0xFFFFFFFFu},  // zero: the console's most negative number
      {0x80000000u, 0xFFFFFFFFu},
      {0x00400000u, 0xFFFFFFFFu},  // exponent-0 patterns are zero
      {0xBF800000u, kMax},         // negative: 0 / 0
      {0x40000000u, 0x3F317217u},  // ln 2 from the exact-power branch
      {0x3F000000u, 0xBF317217u},
      {0x402DF854u, 0x3F7FFFFFu},  // e
      {0x3F800001u, 0x33FFFFFFu},  // |f| < 2^-20 branch
      {0x3F7FFFFFu, 0xB3800000u},
      {0x3F8CCCCDu, 0x3DC331FFu},  // 1.1: the hfsq form with k = 0
      {0x3FC00000u, 0x3ECF9920u},
      {0x41200000u, 0x40135D8Du},
      {0x3FB504F3u, 0x3EB17218u},
      {0x00800000u, 0xC2AEAC4Fu},  // smallest normal
      {0x7F7FFFFFu, 0x42B17217u},
      {0x7F800000u, 0x42B17217u},  // exponent field 255 is an ordinary number
  });
}

TEST_F(Fmath, PowerMatchesConsoleAlgorithm) {
  check_binary("pow", func_0052b800, {
      {0x40400000u, 0x00000000u, 0x3F800000u},  // y = 0: 1 for every x
      {0x80000000u, 0x00000000u, 0x3F800000u},
      {0xC0A00000u, 0x3F800000u, 0xC0A00000u},  // y = 1: x
      {0x40400000u, 0x40000000u, 0x41100000u},  // y = 2: x * x
      {0x40800000u, 0x3F000000u, 0x40000000u},  // y = 0.5: the square root
      {0xC0800000u, 0x3F000000u, kMax},         // negative base, non-integral exponent
      {0xBF800000u, 0x3FC00000u, kMax},
      {0x00000000u, 0xBF800000u, kMax},         // 1 / 0
      {0x80000000u, 0xBF800000u, 0xFF7FFFFFu},  // 1 / -0 with an odd exponent
      {0x80000000u, 0xC0400000u, 0xFF7FFFFFu},
      {0x00000000u, 0x40400000u, 0x00000000u},
      {0x80000000u, 0x40400000u, 0x80000000u},
      {0xBF800000u, 0x40400000u, 0xBF800000u},
      {0x40000000u, 0x43480000u, kMax},         // 2^200: overflow on the main path
      {0x40000000u, 0x43000000u, 0x7F800000u},  // 2^128: the exponent-255 pattern of 2^128
      {0x40000000u, 0xC3160000u, 0x00000000u},  // 2^-150: underflow to a signed zero
      {0x40000000u, 0x4E6E6B28u, 0x7FFFFFFFu},  // 2^1e9: |y| > 2^27 overflow
      {0x3F000000u, 0x4E6E6B28u, 0x00000000u},  // 0.5^1e9
      {0x40000000u, 0xCE6E6B28u, 0x00000000u},
      {0x3F800000u, 0x4E6E6B28u, 0x3F800000u},  // 1^y
      {0x3F800001u, 0x4E6E6B28u, kMax},         // within 8 units of 1: the log series
      {0x3F7FFFFFu, 0x4E6E6B28u, 0x1480C58Fu},
      {0x40000000u, 0x40400000u, 0x41000000u},
      {0xC0000000u, 0x40400000u, 0xC1000000u},  // odd integral exponent: negative
      {0xC0000000u, 0x40800000u, 0x41800000u},  // even: positive
      {0x40000000u, 0xBF800000u, 0x3F000000u},  // y = -1: 1 / x
      {0x40000000u, 0xC0000000u, 0x3E800000u},
      {0x41200000u, 0x3FC00000u, 0x41FCFB73u},  // 10^1.5
      {0x3FC00000u, 0x41200000u, 0x4266A901u},  // 1.5^10
      {0x402DF854u, 0x3F000001u, 0x3FD3094Eu},
      // Arguments whose result depends on the 0x00040000 term of t_h.
      {0x4129CC7Bu, 0xBFA737E9u, 0x3D3B2C30u},
      {0x3E511651u, 0x3FDC9B4Bu, 0x3D847C65u},
      {0x4152EB92u, 0x40B68084u, 0x4A14FBF3u},
  });
}

// Exponent field 255 is an ordinary console number. Where such an argument reaches a multiply,
// the power reads it as the console's arithmetic does (the largest finite value), never as a
// host infinity or NaN; a result of 2^128 or more keeps its exponent-255 pattern and its sign.
TEST_F(Fmath, PowerReadsExponent255ArgumentsAsConsoleNumbers) {
  check_binary("pow", func_0052b800, {
      {0x7F800000u, 0x40000000u, kMax},         // x * x of 2^128
      {0x7FC00000u, 0x40000000u, kMax},
      {0xFF800001u, 0x40000000u, kMax},
      {0x3F800001u, 0x7F800000u, kMax},         // the log series times an exponent-255 y
      {0x3F800001u, 0x7FC00000u, kMax},
      {0x3F7FFFFFu, 0x7F800000u, 0x00000000u},
      {0x3F800001u, 0xFF800000u, 0x00000000u},
      {0x40000000u, 0x43008000u, 0x7FB504F3u},  // 2^128.5
      {0xBFC00000u, 0x435B0000u, 0xFF89D57Eu},  // (-1.5)^219: negative, beyond 2^128
      {0x7F800000u, 0x3F800000u, 0x7F800000u},  // y = 1: x unchanged
      {0x7F800000u, 0x3F000000u, 0x5F800000u},  // y = 0.5: an ordinary root
      {0x7F800000u, 0xBF800000u, 0x00000000u},  // y = -1: 1 / x by the console divide
  });
}

TEST_F(Fmath, GuestEntryPointsPassArgumentsOn) {
  for (uint32_t x : {0x3F000000u, 0xBE800000u, 0x40000000u}) {
    EXPECT_EQ(B(func_0052e9e8(F(x))), B(func_0052abd8(F(x))));
    EXPECT_EQ(B(func_0052ea00(F(x))), B(func_0052afe8(F(x))));
    EXPECT_EQ(B(func_0052ea30(F(x))), B(func_0052b548(F(x))));
    EXPECT_EQ(B(func_0052ea18(F(x), F(0xC0400000u))), B(func_0052b380(F(x), F(0xC0400000u))));
  }
  EXPECT_NE(B(func_0052ea00(0.5f)), B(func_0052e9e8(0.5f)));
}

// ---- Properties over many arguments ----

TEST_F(Fmath, ResultsAreNeverInfinityOrNaNPatterns) {
  for (uint32_t x : sampled_patterns()) {
    const float v = F(x);
    EXPECT_FALSE(exponent_255(B(func_0052e878(v)))) << "sin " << hex(x);
    EXPECT_FALSE(exponent_255(B(func_0052e6d8(v)))) << "cos " << hex(x);
    EXPECT_FALSE(exponent_255(B(func_0052e930(v)))) << "tan " << hex(x);
    EXPECT_FALSE(exponent_255(B(func_0052e408(v)))) << "atan " << hex(x);
    EXPECT_FALSE(exponent_255(B(func_0052afe8(v)))) << "asin " << hex(x);
    EXPECT_FALSE(exponent_255(B(func_0052abd8(v)))) << "acos " << hex(x);
    EXPECT_FALSE(exponent_255(B(func_0052c398(v)))) << "sqrt " << hex(x);
    // The logarithm of zero is the console's most negative number, 0xFFFFFFFF.
    const uint32_t l = B(func_0052b548(v));
    if ((x & 0x7F800000u) == 0) {
      EXPECT_EQ(hex(l), hex(0xFFFFFFFFu)) << "log " << hex(x);
    } else {
      EXPECT_FALSE(exponent_255(l)) << "log " << hex(x);
    }
    EXPECT_FALSE(exponent_255(B(func_0052b380(v, F(x * 2654435761u))))) << "atan2 " << hex(x);
  }
}

TEST_F(Fmath, PowerOfModerateArgumentsIsFinite) {
  // |y * log2 x| <= 120: every result lies inside the single range.
  uint32_t seed = 12345;
  for (int i = 0; i < 50000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const uint32_t x = 0x3B800000u + seed % (0x43800000u - 0x3B800000u);  // 2^-8 .. 2^8
    seed = seed * 1664525u + 1013904223u;
    const uint32_t y = (seed & 0x80000000u) | (seed % 0x41700000u);       // |y| < 15
    const uint32_t r = B(func_0052b800(F(x), F(y)));
    EXPECT_FALSE(exponent_255(r)) << hex(x) << " ^ " << hex(y) << " -> " << hex(r);
    EXPECT_FALSE(r & 0x80000000u) << hex(x) << " ^ " << hex(y);
  }
}

TEST_F(Fmath, OddAndEvenFunctionsMirrorBitForBit) {
  for (uint32_t x : sampled_patterns()) {
    if (x & 0x80000000u) continue;
    const float p = F(x), n = F(x | 0x80000000u);
    EXPECT_EQ(hex(B(func_0052e878(n))), hex(B(func_0052e878(p)) ^ 0x80000000u)) << "sin " << hex(x);
    EXPECT_EQ(hex(B(func_0052e6d8(n))), hex(B(func_0052e6d8(p)))) << "cos " << hex(x);
    EXPECT_EQ(hex(B(func_0052e930(n))), hex(B(func_0052e930(p)) ^ 0x80000000u)) << "tan " << hex(x);
    EXPECT_EQ(hex(B(func_0052e408(n))), hex(B(func_0052e408(p)) ^ 0x80000000u)) << "atan " << hex(x);
    if ((x & 0x7FFFFFFFu) <= 0x3F800000u) {
      EXPECT_EQ(hex(B(func_0052afe8(n))), hex(B(func_0052afe8(p)) ^ 0x80000000u)) << "asin " << hex(x);
    }
    const float other = F((x * 2654435761u) & 0x7FFFFFFFu);
    EXPECT_EQ(hex(B(func_0052b380(n, other))), hex(B(func_0052b380(p, other)) ^ 0x80000000u))
        << "atan2 " << hex(x);
  }
}

TEST_F(Fmath, SineAndCosineStayWithinOne) {
  for (uint32_t x : sampled_patterns()) {
    EXPECT_LE(B(func_0052e878(F(x))) & 0x7FFFFFFFu, 0x3F800000u) << hex(x);
    EXPECT_LE(B(func_0052e6d8(F(x))) & 0x7FFFFFFFu, 0x3F800000u) << hex(x);
  }
}

TEST_F(Fmath, DomainErrorsGiveTheLargestFiniteValue) {
  for (uint32_t x : sampled_patterns()) {
    const uint32_t ix = x & 0x7FFFFFFFu;
    if (ix > 0x3F800000u) {
      EXPECT_EQ(hex(B(func_0052afe8(F(x)))), hex(kMax)) << "asin " << hex(x);
      EXPECT_EQ(hex(B(func_0052abd8(F(x)))), hex(kMax)) << "acos " << hex(x);
    }
    if ((x & 0x80000000u) && (x & 0x7F800000u)) {
      EXPECT_EQ(hex(B(func_0052b548(F(x)))), hex(kMax)) << "log " << hex(x);
      EXPECT_EQ(hex(B(func_0052c398(F(x)))), hex(kMax)) << "sqrt " << hex(x);
    }
  }
}

// ---- Registration ----

TEST(FmathBindings, EveryRoutineIsBoundAtItsGuestAddress) {
  struct Want {
    uint64_t guest;
    QzFnPtr fn;
    const char* signature;
  };
  const Want wants[] = {
      {0x52E878, reinterpret_cast<QzFnPtr>(&func_0052e878), "xx"},
      {0x52E6D8, reinterpret_cast<QzFnPtr>(&func_0052e6d8), "xx"},
      {0x52E930, reinterpret_cast<QzFnPtr>(&func_0052e930), "xx"},
      {0x52C398, reinterpret_cast<QzFnPtr>(&func_0052c398), "xx"},
      {0x52E788, reinterpret_cast<QzFnPtr>(&func_0052e788), "xx"},
      {0x523980, reinterpret_cast<QzFnPtr>(&func_00523980), "xxx"},
      {0x5239A8, reinterpret_cast<QzFnPtr>(&func_005239a8), "xxi"},
      {0x52E7A0, reinterpret_cast<QzFnPtr>(&func_0052e7a0), "xx"},
      {0x52DC48, reinterpret_cast<QzFnPtr>(&func_0052dc48), "xxxi"},
      {0x52D2D8, reinterpret_cast<QzFnPtr>(&func_0052d2d8), "xxx"},
      {0x52DD40, reinterpret_cast<QzFnPtr>(&func_0052dd40), "xxxi"},
      {0x52C000, reinterpret_cast<QzFnPtr>(&func_0052c000), "ixp"},
      {0x52D428, reinterpret_cast<QzFnPtr>(&func_0052d428), "ippiiip"},
      {0x52E408, reinterpret_cast<QzFnPtr>(&func_0052e408), "xx"},
      {0x52B380, reinterpret_cast<QzFnPtr>(&func_0052b380), "xxx"},
      {0x52AFE8, reinterpret_cast<QzFnPtr>(&func_0052afe8), "xx"},
      {0x52ABD8, reinterpret_cast<QzFnPtr>(&func_0052abd8), "xx"},
      {0x52B548, reinterpret_cast<QzFnPtr>(&func_0052b548), "xx"},
      {0x52B800, reinterpret_cast<QzFnPtr>(&func_0052b800), "xxx"},
      {0x52E9E8, reinterpret_cast<QzFnPtr>(&func_0052e9e8), "xx"},
      {0x52EA00, reinterpret_cast<QzFnPtr>(&func_0052ea00), "xx"},
      {0x52EA18, reinterpret_cast<QzFnPtr>(&func_0052ea18), "xxx"},
      {0x52EA30, reinterpret_cast<QzFnPtr>(&func_0052ea30), "xx"},
  };
  for (const Want& w : wants) {
    const QzNativeRow* row = native_row(w.guest);
    ASSERT_NE(row, nullptr) << std::hex << w.guest;
    EXPECT_EQ(row->native, w.fn) << std::hex << w.guest;
    ASSERT_NE(row->signature, nullptr) << std::hex << w.guest;
    EXPECT_STREQ(row->signature, w.signature) << std::hex << w.guest;
  }
}

}  // namespace
