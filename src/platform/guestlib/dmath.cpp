// Double-precision maths on the software doubles: the console runtime's fdlibm routines, written
// operation for operation in the order the console evaluates them. Integer work on the high and
// low words (hi, lo) is plain integer arithmetic; every floating-point step is a soft double.
#include "platform/guestlib/dmath.h"

#include "platform/guestlib/softdouble.h"
#include "platform/runtime/bindings.h"

namespace {

using D = SoftDouble;

// Takes the raw binary64 pattern, so every constant below is exact to the bit and no host decimal
// conversion can alter it.
constexpr D K(uint64_t bits) { return D{bits}; }

constexpr D kZero = K(0);
constexpr D kOne = K(0x3FF0000000000000ull);
constexpr D kTwo = K(0x4000000000000000ull);
constexpr D kThree = K(0x4008000000000000ull);
constexpr D kHalf = K(0x3FE0000000000000ull);
constexpr D kQuarter = K(0x3FD0000000000000ull);
constexpr D kThird = K(0x3FD5555555555555ull);
constexpr D kTwo54 = K(0x4350000000000000ull);
constexpr D kTwo53 = K(0x4340000000000000ull);
constexpr D kTwoM54 = K(0x3C90000000000000ull);
constexpr D kHuge = K(0x7E37E43C8800759Cull);  // 1.0e300
constexpr D kTiny = K(0x01A56E1FC2F8F359ull);  // 1.0e-300
constexpr D kMinusInfinity = K(0xFFF0000000000000ull);

int32_t shi(D x) { return static_cast<int32_t>(x.hi()); }
D with_shi(D x, int32_t h) { return x.with_hi(static_cast<uint32_t>(h)); }
D copysign(D x, D y) { return D{(x.bits & ~(1ull << 63)) | (y.bits & (1ull << 63))}; }
D fabs(D x) { return D{x.bits & ~(1ull << 63)}; }

// ---- Arc cosine ----

constexpr D kPi = K(0x400921FB54442D18ull);
constexpr D kPio2Hi = K(0x3FF921FB54442D18ull);
// The part of pi/2 that does not fit in kPio2Hi. Adding it to the small terms first keeps
// precision that the high part alone would lose.
constexpr D kPio2Lo = K(0x3C91A62633145C07ull);
constexpr D kPS0 = K(0x3FC5555555555555ull), kPS1 = K(0xBFD4D61203EB6F7Dull),
            kPS2 = K(0x3FC9C1550E884455ull), kPS3 = K(0xBFA48228B5688F3Bull),
            kPS4 = K(0x3F49EFE07501B288ull), kPS5 = K(0x3F023DE10DFDF709ull);
constexpr D kQS1 = K(0xC0033A271C8A2D4Bull), kQS2 = K(0x40002AE59C598AC8ull),
            kQS3 = K(0xBFE6066C1B8D0159ull), kQS4 = K(0x3FB3B8C5B12E9282ull);

// With z = s * s, acos_p(z) / acos_q(z) approximates (asin(s) - s) / s, so asin(s) is s + s *
// quotient. acos brings every argument down to |s| <= 0.5 before using it.
D acos_p(D z) { return z * (kPS0 + z * (kPS1 + z * (kPS2 + z * (kPS3 + z * (kPS4 + z * kPS5))))); }
D acos_q(D z) { return z * (kQS1 + z * (kQS2 + z * (kQS3 + z * kQS4))) + kOne; }

D acos(D x) {
  const int32_t hx = shi(x);
  const int32_t ix = hx & 0x7FFFFFFF;
  if (ix >= 0x3FF00000) {
    // The unsigned subtraction gives zero only for exactly 1 or -1. Larger magnitudes, infinities
    // and NaNs fall through to the invalid quotient below.
    if (((static_cast<uint32_t>(ix) - 0x3FF00000u) | x.lo()) == 0) return hx > 0 ? kZero : kPi;
    return (x - x) / (x - x);
  }
  if (ix < 0x3FE00000) {
    // Below about 2^-57 the argument is too small to change pi/2.
    if (ix <= 0x3C600000) return kPio2Hi;  // pio2_hi + pio2_lo as the console folds it
    const D z = x * x;
    const D r = acos_p(z) / acos_q(z);
    return kPio2Hi - (x - (kPio2Lo - x * r));
  }
  if (hx < 0) {
    // For x <= -0.5 the identity is pi - 2 * asin(sqrt((1 + x) / 2)). With x = -0.5, z is 0.25 and
    // s is 0.5, giving pi - 2 * pi/6 = 2 * pi/3.
    const D z = (x + kOne) * kHalf;
    const D s = D{dlibm_00448a00(z.bits)};
    const D w = (acos_p(z) / acos_q(z)) * s - kPio2Lo;
    return kPi - ((s + w) + (s + w));
  }
  const D z = (kOne - x) * kHalf;
  const D s = D{dlibm_00448a00(z.bits)};
  // df keeps only the high word of the root, so df * df is exact. c then recovers sqrt(z) - df,
  // the part lost to clearing and rounding, which matters as x nears 1 and the result becomes
  // small.
  const D df = s.lo_cleared();
  const D c = (z - df * df) / (s + df);
  const D w = (acos_p(z) / acos_q(z)) * s + c;
  return (df + w) + (df + w);
}

// ---- Logarithms ----

constexpr D kLn2Hi = K(0x3FE62E42FEE00000ull);
// kLn2Hi ends in 21 zero bits, so its product with any exponent k is exact; this constant carries
// the rest of ln 2.
constexpr D kLn2Lo = K(0x3DEA39EF35793C76ull);
constexpr D kLg1 = K(0x3FE5555555555593ull), kLg2 = K(0x3FD999999997FA04ull),
            kLg3 = K(0x3FD2492494229359ull), kLg4 = K(0x3FCC71C51D8E78AFull),
            kLg5 = K(0x3FC7466496CB03DEull), kLg6 = K(0x3FC39A09D078C69Full),
            kLg7 = K(0x3FC2F112DF3E5244ull);

// The steps both logarithms share: zero, negative, subnormal, infinity and NaN arguments. Gives
// true with the result in `out` when the argument is settled; otherwise x is the (scaled)
// argument and k the exponent bias to start from.
bool log_special(D& x, int32_t& k, D& out) {
  k = -1023;
  int32_t hx = shi(x);
  if (hx < 0x00100000) {
    if (((static_cast<uint32_t>(hx) & 0x7FFFFFFFu) | x.lo()) == 0) {
      out = kMinusInfinity;
      return true;
    }
    if (hx < 0) {
      // Zero was settled above, so this is the domain error for negative arguments: a NaN, not an
      // infinity.
      out = (x - x) / kZero;
      return true;
    }
    // In this arithmetic a subnormal scales to +0.0 and goes on as hi = lo = 0.
    x = x * kTwo54;
    // The additional -54 takes back the scaling by 2^54. A subnormal that became zero is later
    // given the high word of 1.0, so its natural logarithm comes out as -1077 * ln 2, about
    // -746.5.
    k = -1077;
    hx = shi(x);
  }
  if (hx >= 0x7FF00000) {
    // Positive infinity stays infinite and a NaN propagates.
    out = x + x;
    return true;
  }
  return false;
}

D log_kernel(D x) {
  int32_t k;
  D settled;
  if (log_special(x, k, settled)) return settled;
  const int32_t hx = shi(x);
  const int32_t m = hx & 0x000FFFFF;
  // The addition carries into bit 20 once the significand reaches about sqrt(2). Such an x is
  // halved and k raised by one, keeping x between about 0.707 and 1.414. For x = 3, m is 0x80000,
  // so x becomes 0.75 and k becomes 2.
  const int32_t i = (m + 0x95F64) & 0x100000;
  x = with_shi(x, m | (i ^ 0x3FF00000));
  k += (hx >> 20) + (i >> 20);
  const D f = x - kOne;
  // True only for m = 0, 0xFFFFE or 0xFFFFF, meaning |f| is at most about 2^-20. Two more series
  // terms, f^2/2 and f^3/3, are then enough, and f = 0 is answered from k alone.
  if ((0x000FFFFF & (2 + m)) < 3) {
    if (D::cmp(f, kZero) == 0) {
      if (k == 0) return kZero;
      const D dk = D::from_int(k);
      return dk * kLn2Hi + dk * kLn2Lo;
    }
    const D r = (f * f) * (kHalf - f * kThird);
    if (k == 0) return f - r;
    const D dk = D::from_int(k);
    return dk * kLn2Hi - ((r - dk * kLn2Lo) - f);
  }
  // Uses log(1 + f) = f - s * (f - r), where r is a polynomial in s * s. Its odd and even
  // coefficients are summed separately as t2 and t1; regrouping them would change the last bits.
  const D s = f / (f + kTwo);
  const D dk = D::from_int(k);
  const D z = s * s;
  const D w = z * z;
  const D t1 = w * (kLg2 + w * (kLg4 + w * kLg6));
  const D t2 = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7)));
  const D r = t2 + t1;
  // Either difference being negative sets the sign of the OR, so this selects significands from
  // about 1.38 to 1.42. There f * f / 2 is split off explicitly to limit the rounding error.
  if (((m - 0x6147A) | (0x6B851 - m)) > 0) {
    const D hfsq = (f * kHalf) * f;
    if (k == 0) return f - (hfsq - s * (hfsq + r));
    return dk * kLn2Hi - ((hfsq - (s * (hfsq + r) + dk * kLn2Lo)) - f);
  }
  if (k == 0) return f - s * (f - r);
  return dk * kLn2Hi - ((s * (f - r) - dk * kLn2Lo) - f);
}

constexpr D kIvln10 = K(0x3FDBCB7B1526E50Eull);
constexpr D kLog10_2Hi = K(0x3FD34413509F6000ull);
constexpr D kLog10_2Lo = K(0x3D59FEF311F12B36ull);

D log10(D x) {
  int32_t k;
  D settled;
  if (log_special(x, k, settled)) return settled;
  const int32_t hx = shi(x);
  k += hx >> 20;
  // For negative k the fraction is placed in [0.5, 1) instead of [1, 2), so its logarithm never
  // has the opposite sign to y and the two do not cancel. For x = 0.125, k is -3, y is -2 and the
  // fraction is 0.5.
  const int32_t i = k < 0 ? 1 : 0;
  const D y = D::from_int(k + i);
  x = with_shi(x, (hx & 0x000FFFFF) | ((0x3FF - i) << 20));
  // The two small terms are added before the large one; another order would round differently.
  return (y * kLog10_2Lo + D{dlibm_004476b0(x.bits)} * kIvln10) + y * kLog10_2Hi;
}

// ---- Square root ----

D sqrt(D x) {
  constexpr uint32_t sign = 0x80000000u;
  int32_t ix0 = shi(x);
  uint32_t ix1 = x.lo();
  // NaN propagates, +infinity stays, and -infinity becomes NaN through infinity minus infinity.
  if ((ix0 & 0x7FF00000) == 0x7FF00000) return x * x + x;
  if (ix0 <= 0) {
    if (((static_cast<uint32_t>(ix0) & ~sign) | ix1) == 0) return x;
    if (ix0 < 0) return (x - x) / (x - x);
  }
  int32_t m = ix0 >> 20;
  if (m == 0) {  // subnormal: normalise in integer arithmetic
    // Each pass moves 21 bits up from the low word. Zero has already returned, so a set bit is
    // certain to arrive and end the loop.
    while (ix0 == 0) {
      m -= 21;
      ix0 |= static_cast<int32_t>(ix1 >> 11);
      ix1 <<= 21;
    }
    int32_t i = 0;
    for (; (ix0 & 0x00100000) == 0; ++i) ix0 <<= 1;
    m -= i - 1;
    // With i = 0 the shift by 32 - i would be undefined, hence the guard.
    if (i > 0) {
      ix0 |= static_cast<int32_t>(ix1 >> (32 - i));
      ix1 <<= i;
    }
  }
  m -= 1023;
  ix0 = (ix0 & 0x000FFFFF) | 0x00100000;
  // Doubles the 64-bit remainder held in ix0:ix1, carrying the top bit of the low word across.
  auto twice = [&] {
    ix0 += ix0 + static_cast<int32_t>((ix1 & sign) >> 31);
    ix1 += ix1;
  };
  // The exponent must be even before it is halved, so an odd one lends a factor of two to the
  // significand. For x = 8, m = 3 leaves a significand of 2 and m = 1, which gives sqrt(2) * 2.
  if (m & 1) twice();
  m >>= 1;
  twice();

  int32_t q = 0, s0 = 0;
  uint32_t q1 = 0, s1 = 0;
  // Finds the root one bit at a time. s0 holds twice the root so far, and bit r is accepted when
  // s0 + r still fits in the remainder. This loop yields 22 bits and the next 32: the 53 of the
  // result plus one guard bit.
  for (uint32_t r = 0x00200000u; r != 0; r >>= 1) {
    const int32_t t = s0 + static_cast<int32_t>(r);
    if (t <= ix0) {
      s0 = t + static_cast<int32_t>(r);
      ix0 -= t;
      q += static_cast<int32_t>(r);
    }
    twice();
  }
  for (uint32_t r = sign; r != 0; r >>= 1) {
    const uint32_t t1 = s1 + r;
    const int32_t t = s0;
    if (t < ix0 || (t == ix0 && t1 <= ix1)) {
      s1 = t1 + r;
      // Adding r a second time can overflow s1; the carry belongs in s0.
      if ((t1 & sign) == sign && (s1 & sign) == 0) s0 += 1;
      ix0 -= t;
      // Borrow for the low-word subtraction on the next line, so it must be tested before ix1
      // changes.
      if (ix1 < t1) ix0 -= 1;
      ix1 -= t1;
      q1 += r;
    }
    twice();
  }
  // The method's rounding probe (1 - tiny, then 1 + tiny) sees exactly 1.0 in this arithmetic,
  // which makes the root round to nearest.
  if ((ix0 | static_cast<int32_t>(ix1)) != 0) {
    // The lowest bit of q1 is the guard bit. Adding it to itself rounds up when it is set; when q1
    // is all ones that would wrap, so the carry goes to q.
    if (q1 == 0xFFFFFFFFu) {
      q1 = 0;
      q += 1;
    } else {
      q1 += q1 & 1;
    }
  }
  // q >> 1 still contains the implicit leading bit, which raises the exponent field from 0x3FE to
  // 0x3FF. For x = 4, q >> 1 is 0x100000 and m is 1, giving the high word 0x40000000, or 2.0.
  const uint32_t hi = static_cast<uint32_t>((q >> 1) + 0x3FE00000) + (static_cast<uint32_t>(m) << 20);
  uint32_t lo = q1 >> 1;
  if (q & 1) lo |= sign;
  return D::from_words(hi, lo);
}

// ---- x * 2^n ----

D scalbn(D x, int32_t n) {
  int32_t hx = shi(x);
  int32_t k = (hx & 0x7FF00000) >> 20;
  if (k == 0) {
    if ((x.lo() | (static_cast<uint32_t>(hx) & 0x7FFFFFFFu)) == 0) return x;
    x = x * kTwo54;  // a subnormal becomes a signed zero here
    hx = shi(x);
    k = ((hx & 0x7FF00000) >> 20) - 54;
    if (n < -50000) return kTiny * x;
  }
  if (k == 0x7FF) return x + x;
  k = static_cast<int32_t>(static_cast<uint32_t>(k) + static_cast<uint32_t>(n));  // wraps as the console's add
  if (k > 0x7FE) return copysign(kHuge, x) * kHuge;
  if (k > 0) return with_shi(x, (hx & static_cast<int32_t>(0x800FFFFFu)) | (k << 20));
  if (k <= -54) {
    // A very large positive n can wrap k to a negative value, so n itself decides between overflow
    // and underflow.
    const D t = n > 50000 ? kHuge : kTiny;
    return copysign(t, x) * t;
  }
  // k is from -53 to 0 here, which no normal exponent field can hold. Raising it by 54 makes a
  // normal number, and the final multiplication by 2^-54 lets the soft arithmetic settle the
  // underflow.
  k += 54;
  return with_shi(x, (hx & static_cast<int32_t>(0x800FFFFFu)) | (k << 20)) * kTwoM54;
}

// ---- Power ----

constexpr D kBp[2] = {kOne, K(0x3FF8000000000000ull)};
// High and low parts of log2(1.5), selected by the same index k as kBp; entry 0 is zero because
// log2(1) is zero.
constexpr D kDpH[2] = {kZero, K(0x3FE2B80340000000ull)};
constexpr D kDpL[2] = {kZero, K(0x3E4CFDEB43CFD006ull)};
constexpr D kL1 = K(0x3FE3333333333303ull), kL2 = K(0x3FDB6DB6DB6FABFFull),
            kL3 = K(0x3FD55555518F264Dull), kL4 = K(0x3FD17460A91D4101ull),
            kL5 = K(0x3FCD864A93C9DB65ull), kL6 = K(0x3FCA7E284A454EEFull);
constexpr D kE1 = K(0x3FC555555555553Eull), kE2 = K(0xBF66C16C16BEBD93ull),
            kE3 = K(0x3F11566AAF25DE2Cull), kE4 = K(0xBEBBBD41C5D26BF1ull),
            kE5 = K(0x3E66376972BEA4D0ull);
constexpr D kLg2Full = K(0x3FE62E42FEFA39EFull), kLg2H = K(0x3FE62E4300000000ull),
            kLg2L = K(0xBE205C610CA86C39ull);
constexpr D kOvt = K(0x3C971547652B82FEull);
constexpr D kCp = K(0x3FEEC709DC3A03FDull), kCpH = K(0x3FEEC709E0000000ull),
            kCpL = K(0xBE3E2FE0145B01F5ull);
constexpr D kIvln2 = K(0x3FF71547652B82FEull), kIvln2H = K(0x3FF7154760000000ull),
            kIvln2L = K(0x3E54AE0BF85DDF44ull);

// Computes log2(|x|) as a head t1 and tail t2, multiplies by y with the error kept in p_l, then
// raises 2 to that power. Special operands are settled first, and the order of those tests
// matters.
D pow(D x, D y) {
  const int32_t hx = shi(x), hy = shi(y);
  const uint32_t lx = x.lo(), ly = y.lo();
  int32_t ix = hx & 0x7FFFFFFF;
  const int32_t iy = hy & 0x7FFFFFFF;

  // Tested before the NaN check, so even NaN to the power 0 gives 1.
  if ((static_cast<uint32_t>(iy) | ly) == 0) return kOne;
  if (ix > 0x7FF00000 || (ix == 0x7FF00000 && lx != 0) || iy > 0x7FF00000 || (iy == 0x7FF00000 && ly != 0))
    return x + y;

  // 0: y is not an integer, 1: an odd integer, 2: an even integer (only for negative x).
  int32_t yisint = 0;
  if (hx < 0) {
    // From 2^53 upwards, doubles are all even integers.
    if (iy >= 0x43400000) {
      yisint = 2;
    } else if (iy >= 0x3FF00000) {
      const int32_t e = (iy >> 20) - 0x3FF;
      if (e > 20) {
        const uint32_t j = ly >> (52 - e);
        if ((j << (52 - e)) == ly) yisint = 2 - static_cast<int32_t>(j & 1);
      } else if (ly == 0) {
        // Shifting the fraction bits out and back shows whether any were set. For y = 3, iy is
        // 0x40080000 and e is 1; the shift by 19 gives 0x801, which restores exactly and is odd,
        // so yisint is 1.
        const uint32_t j = static_cast<uint32_t>(iy) >> (20 - e);
        if ((j << (20 - e)) == static_cast<uint32_t>(iy)) yisint = 2 - static_cast<int32_t>(j & 1);
      }
    }
  }

  if (ly == 0) {
    if (iy == 0x7FF00000) {
      // |x| = 1 with an infinite y gives NaN here, through infinity minus infinity.
      if (((static_cast<uint32_t>(ix) - 0x3FF00000u) | lx) == 0) return y - y;
      if (ix >= 0x3FF00000) return hy >= 0 ? y : kZero;
      return hy < 0 ? y.negated() : kZero;
    }
    if (iy == 0x3FF00000) return hy < 0 ? kOne / x : x;
    if (hy == 0x40000000) return x * x;
    // The sign test keeps negative x, including -0, away from the square root shortcut.
    if (hy == 0x3FE00000 && hx >= 0) return D{dlibm_00448a00(x.bits)};
  }

  D ax = fabs(x);
  // For |x| of 0, 1 or infinity the magnitude is |x| or its reciprocal, so only the sign remains.
  // -1 to a non-integer power becomes NaN, and an odd y negates: -0 to the power -3 is -infinity.
  if (lx == 0 && (ix == 0x7FF00000 || ix == 0 || ix == 0x3FF00000)) {
    D z = ax;
    if (hy < 0) z = kOne / z;
    if (hx < 0) {
      if (((ix - 0x3FF00000) | yisint) == 0) {
        z = (z - z) / (z - z);
      } else if (yisint == 1) {
        z = z.negated();
      }
    }
    return z;
  }

  // (hx >> 31) + 1 is zero only for negative x, so this catches a negative base with a non-integer
  // exponent.
  if ((((hx >> 31) + 1) | yisint) == 0) return (x - x) / (x - x);

  D t1, t2;
  if (iy > 0x41E00000) {  // |y| > 2^31
    if (iy > 0x43F00000) {
      // Beyond 2^64 even the neighbours of 1 overflow or underflow, so only the side of 1 and the
      // sign of y matter.
      if (ix <= 0x3FEFFFFF) return hy < 0 ? kHuge * kHuge : kTiny * kTiny;
      return hy > 0 ? kHuge * kHuge : kTiny * kTiny;
    }
    if (ix < 0x3FEFFFFF) return hy < 0 ? kHuge * kHuge : kTiny * kTiny;
    if (ix > 0x3FF00000) return hy > 0 ? kHuge * kHuge : kTiny * kTiny;
    const D t = x - kOne;
    const D w = (t * t) * (kHalf - t * (kThird - t * kQuarter));
    const D u = kIvln2H * t;
    const D v = t * kIvln2L - w * kIvln2;
    t1 = (u + v).lo_cleared();
    t2 = v - (t1 - u);
  } else {
    int32_t n = 0;
    if (ix < 0x00100000) {
      ax = ax * kTwo53;  // +0.0 for a subnormal in this arithmetic
      n -= 53;
      ix = shi(ax);
    }
    n += (ix >> 20) - 0x3FF;
    const int32_t j = ix & 0x000FFFFF;
    ix = j | 0x3FF00000;
    int k;
    // The limits are about sqrt(1.5) and sqrt(3). Significands between them are measured against
    // 1.5, lower ones against 1, and higher ones are halved first: 1.8 becomes 0.9 with n raised
    // by one. This keeps the ratio ss small.
    if (j <= 0x3988E) {
      k = 0;
    } else if (j < 0xBB67A) {
      k = 1;
    } else {
      k = 0;
      n += 1;
      ix -= 0x00100000;
    }
    ax = with_shi(ax, ix);

    D u = ax - kBp[k];
    D v = kOne / (ax + kBp[k]);
    const D ss = u * v;
    const D s_h = ss.lo_cleared();
    // Builds the high part of ax + kBp[k] directly from the bits. With ax = 1.5 and k = 1 the high
    // word comes out as 0x40080000, which is 3.0. t_l holds what this leaves out.
    D t_h = D::from_words(static_cast<uint32_t>(((ix >> 1) | 0x20000000) + 0x00080000 + (k << 18)), 0);
    D t_l = ax - (t_h - kBp[k]);
    const D s_l = v * ((u - s_h * t_h) - s_h * t_l);
    D s2 = ss * ss;
    D r = (s2 * s2) * (kL1 + s2 * (kL2 + s2 * (kL3 + s2 * (kL4 + s2 * (kL5 + s2 * kL6)))));
    r = r + s_l * (s_h + ss);
    s2 = s_h * s_h;
    t_h = ((kThree + s2) + r).lo_cleared();
    t_l = r - ((t_h - kThree) - s2);
    u = s_h * t_h;
    v = s_l * t_h + t_l * ss;
    const D p_h = (u + v).lo_cleared();
    const D p_l = v - (p_h - u);
    const D z_h = kCpH * p_h;
    const D z_l = (kCpL * p_h + p_l * kCp) + kDpL[k];
    const D t = D::from_int(n);
    // t2 subtracts the parts of t1 in the reverse order of their addition, which recovers the bits
    // lost when t1 was shortened. Reordering either line would spoil the tail.
    t1 = (((z_h + z_l) + kDpH[k]) + t).lo_cleared();
    t2 = z_l - (((t1 - t) - kDpH[k]) - z_h);
  }

  // -1 only for negative x with an odd integer y. The rest works on the magnitude, and s is
  // applied at each later return.
  const D s = ((((hx >> 31) + 1) | (yisint - 1)) == 0) ? kOne.negated() : kOne;

  // y1 and t1 both have a cleared low word, so y1 * t1 is exact and the rounding error stays in
  // p_l.
  const D y1 = y.lo_cleared();
  const D p_l = (y - y1) * t1 + y * t2;
  D p_h = y1 * t1;
  D z = p_l + p_h;
  int32_t j = shi(z);
  const uint32_t i_lo = z.lo();
  if (j >= 0x40900000) {  // z >= 1024
    if (((static_cast<uint32_t>(j) - 0x40900000u) | i_lo) != 0) return (s * kHuge) * kHuge;
    // z is exactly 1024 after rounding, so the tail decides whether the true exponent lies past
    // the overflow limit.
    if (D::cmp(p_l + kOvt, z - p_h) > 0) return (s * kHuge) * kHuge;
  } else if ((j & 0x7FFFFFFF) >= 0x4090CC00) {  // z <= -1075
    if (((static_cast<uint32_t>(j) - 0xC090CC00u) | i_lo) != 0) return (s * kTiny) * kTiny;
    if (D::cmp(p_l, z - p_h) <= 0) return (s * kTiny) * kTiny;
  }

  // 2^(p_h + p_l)
  const int32_t i = j & 0x7FFFFFFF;
  int32_t k = (i >> 20) - 0x3FF;
  int32_t n = 0;
  if (i > 0x3FE00000) {
    // Adds one half at the scale of z to find the nearest integer. For z = 2.75 the high word
    // becomes 0x400A0000; masking gives t = 3.0, the shift gives n = 3, and p_h drops by 3 to
    // leave -0.25.
    n = j + (0x00100000 >> (k + 1));
    k = ((n & 0x7FFFFFFF) >> 20) - 0x3FF;
    const D t = D::from_words(static_cast<uint32_t>(n & ~(0x000FFFFF >> k)), 0);
    n = ((n & 0x000FFFFF) | 0x00100000) >> (20 - k);
    if (j < 0) n = -n;
    p_h = p_h - t;
  }
  D t = (p_l + p_h).lo_cleared();
  const D u = t * kLg2H;
  const D v = (p_l - (t - p_h)) * kLg2Full + t * kLg2L;
  z = u + v;
  const D w = v - (z - u);
  t = z * z;
  // Evaluates e^z for the small remainder by a rational form, with w carrying the rounding error
  // of z.
  const D tt1 = z - t * (kE1 + t * (kE2 + t * (kE3 + t * (kE4 + t * kE5))));
  const D r = (z * tt1) / (tt1 - kTwo) - (w + z * w);
  z = kOne - (r - z);
  // Adds n straight to the exponent field, unsigned so that a negative n shifts without trouble.
  // If the field would reach zero or below, scalbn handles the underflow instead.
  j = static_cast<int32_t>(z.hi() + (static_cast<uint32_t>(n) << 20));
  if ((j >> 20) <= 0) {
    z = scalbn(z, n);
  } else {
    z = with_shi(z, j);
  }
  return s * z;
}

double host(uint64_t bits) { return qzpc_dp_to_host(bits); }
uint64_t pattern(double d) { return qzpc_dp_from_host(d); }

}  // namespace

// ---- Kernels ----

uint64_t dlibm_004476b0(uint64_t x) { return log_kernel(D{x}).bits; }
uint64_t dlibm_00448a00(uint64_t x) { return sqrt(D{x}).bits; }
uint64_t dlibm_00441d70(uint64_t x, int32_t n) { return scalbn(D{x}, n).bits; }

// ---- Guest-address bodies ----

uint64_t func_00528ae0(uint64_t x) { return acos(D{x}).bits; }
QZ_NATIVE(0x528AE0, func_00528ae0, "ii");

// Shares its kernel with log10, as the square root body below does with acos and pow, so a change
// to either kernel also changes those results.
uint64_t func_005290a0(uint64_t x) { return dlibm_004476b0(x); }
QZ_NATIVE(0x5290A0, func_005290a0, "ii");

uint64_t func_00529578(uint64_t x) { return log10(D{x}).bits; }
QZ_NATIVE(0x529578, func_00529578, "ii");

uint64_t func_005296f0(uint64_t x, uint64_t y) { return pow(D{x}, D{y}).bits; }
QZ_NATIVE(0x5296F0, func_005296f0, "iii");

uint64_t func_0052a8c8(uint64_t x) { return dlibm_00448a00(x); }
QZ_NATIVE(0x52A8C8, func_0052a8c8, "ii");

// ---- Host-double entry points (a double has no signature character) ----

double qzpc_ee_acos(double x) { return host(func_00528ae0(pattern(x))); }
QZ_HOSTFN_NOSIG(qzpc_ee_acos);

double qzpc_ee_log(double x) { return host(func_005290a0(pattern(x))); }
QZ_HOSTFN_NOSIG(qzpc_ee_log);

double qzpc_ee_log10(double x) { return host(func_00529578(pattern(x))); }
QZ_HOSTFN_NOSIG(qzpc_ee_log10);

double qzpc_ee_pow(double x, double y) { return host(func_005296f0(pattern(x), pattern(y))); }
QZ_HOSTFN_NOSIG(qzpc_ee_pow);

double qzpc_ee_dsqrt(double x) { return host(func_0052a8c8(pattern(x))); }
QZ_HOSTFN_NOSIG(qzpc_ee_dsqrt);

double qzpc_ee_fabs(double x) { return host(pattern(x) & ~(1ull << 63)); }
QZ_HOSTFN_NOSIG(qzpc_ee_fabs);
