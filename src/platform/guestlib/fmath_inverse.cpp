// Arc tangent, two-argument arc tangent, arc sine, arc cosine, natural logarithm and power of the
// game library, as the console computes them. The routines' inexact probes (huge + x > 1) are
// always true where they stand and have no other effect, so they are not repeated here.
#include "platform/guestlib/fmath.h"

#include "platform/guestlib/fmath_ops.h"
#include "platform/runtime/bindings.h"

using namespace qzpc_fmath;

namespace {

// The patterns here are pi/2 and pi cut off below their nearest single-precision values, so a tail
// added later is positive. asin keeps its own pi/2 head, one unit higher with a negative tail;
// heads and tails must not be mixed between the pairs.
constexpr Cf kPio2 = K(0x3FC90FDAu);
constexpr Cf kPi = K(0x40490FDAu);
constexpr Cf kOneAndHalf = K(0x3FC00000u);
constexpr Cf kThree = K(0x40400000u);

// ---- Arc tangent ----

constexpr Cf kAtanHi[4] = {K(0x3EED6338u), K(0x3F490FDAu), K(0x3F7B985Du), K(0x3FC90FDAu)};
// Tails of kAtanHi, indexed by the same id. Each pair is the arc tangent of an interval's
// reference point: 0.5, 1, 1.5 and infinity.
constexpr Cf kAtanLo[4] = {K(0x31AC3769u), K(0x33222167u), K(0x33140FB4u), K(0x33A22168u)};
constexpr Cf kAT[11] = {K(0x3EAAAAABu), K(0xBE4CCCCCu), K(0x3E124924u), K(0xBDE38E38u),
                        K(0x3DBA2E6Eu), K(0xBD9D8795u), K(0x3D886B34u), K(0xBD6EF16Au),
                        K(0x3D4BDA59u), K(0xBD15A221u), K(0x3C8569D7u)};

// Moves |x| near a reference point c by (x - c) / (1 + c * x), evaluates an odd polynomial there
// and adds atan(c) back as head and tail. For x = 2, id is 2, the reduced argument is 0.5 / 4 =
// 0.125, and the result is atan(1.5) + atan(0.125).
Cf atan(Cf x) {
  const int32_t hx = hword(x);
  const uint32_t ix = iword(x);
  // From 2^34 upwards the result is pi/2 with the sign of x. Exponent field 255 lands here too, so
  // it does not reach the arithmetic below.
  if (ix >= 0x50800000u) return hx > 0 ? kPio2 : -kPio2;
  int id;
  if (ix < 0x3EE00000u) {
    // Below 2^-29 the cubic term is too small to matter, so x is its own arc tangent; this also
    // returns a signed zero unchanged.
    if (ix < 0x31000000u) return x;
    id = -1;
  } else {
    x = abs(x);
    if (ix < 0x3F300000u) {
      id = 0;
      x = ((x + x) - kOne) / (kTwo + x);
    } else if (ix < 0x3F980000u) {
      id = 1;
      x = (x - kOne) / (x + kOne);
    } else if (ix < 0x401C0000u) {
      id = 2;
      x = (x - kOneAndHalf) / (kOne + kOneAndHalf * x);
    } else {
      id = 3;
      x = -kOne / x;
    }
  }
  Cf z = x * x;
  const Cf w = z * z;
  // The series in z is split into two chains in w = z * z. Operations truncate, so regrouping the
  // terms could change the last bits.
  const Cf s1 = z * (kAT[0] + w * (kAT[2] + w * (kAT[4] + w * (kAT[6] + w * (kAT[8] + w * kAT[10])))));
  const Cf s2 = w * (kAT[1] + w * (kAT[3] + w * (kAT[5] + w * (kAT[7] + w * kAT[9]))));
  // On this path x still has its sign. The other paths took abs(x), so they restore the sign from
  // hx, which was read beforehand.
  if (id < 0) return x - x * (s1 + s2);
  z = kAtanHi[id] - ((x * (s1 + s2) - kAtanLo[id]) - x);
  return hx < 0 ? -z : z;
}

// ---- Arc sine and arc cosine ----

constexpr Cf kPS[6] = {K(0x3E2AAAAAu), K(0xBEA6B08Fu), K(0x3E4E0AA8u),
                       K(0xBD241146u), K(0x3A4F7F04u), K(0x3811EF08u)};
constexpr Cf kQS1 = K(0xC019D138u), kQS2 = K(0x4001572Cu), kQS3 = K(0xBF303360u),
             kQS4 = K(0x3D9DC62Du);

// With t = s * s, poly_p(t) / poly_q(t) approximates (asin(s) - s) / s, so asin(s) is s + s * (p /
// q). Both asin and acos build on this, for t up to 0.25.
Cf poly_p(Cf t) {
  return t * (kPS[0] + t * (kPS[1] + t * (kPS[2] + t * (kPS[3] + t * (kPS[4] + t * kPS[5])))));
}
Cf poly_q(Cf t) { return kOne + t * (kQS1 + t * (kQS2 + t * (kQS3 + t * kQS4))); }
Cf root(Cf t) { return Cf{func_0052c398(t.v)}; }

// Below 0.5 the rational approximation applies directly. From 0.5 to 1 the identity asin(x) = pi/2
// - 2 * asin(sqrt((1 - |x|) / 2)) keeps its argument at 0.5 or less, and the sign is put back at
// the end.
Cf asin(Cf x) {
  constexpr Cf kPio2Hi = K(0x3FC90FDBu), kPio2Lo = K(0xB33BBD2Eu), kPio4Hi = K(0x3F490FDBu);
  const int32_t hx = hword(x);
  const uint32_t ix = iword(x);
  if (ix == 0x3F800000u) return x * kPio2Hi + x * kPio2Lo;
  // Outside [-1, 1] this is 0/0 by the console divide, which yields a finite number rather than a
  // NaN.
  if (ix > 0x3F800000u) return (x - x) / (x - x);
  if (ix < 0x3F000000u) {
    if (ix < 0x32000000u) return x;
    const Cf t = x * x;
    return x + x * (poly_p(t) / poly_q(t));
  }
  Cf w = kOne - abs(x);
  Cf t = w * kHalf;
  Cf p = poly_p(t);
  Cf q = poly_q(t);
  const Cf s = root(t);
  // From about 0.975 the root is small, so its rounding error hardly affects the result and the
  // plain formula is enough. Below that, the root needs the head and tail split of the other
  // branch.
  if (ix >= 0x3F79999Au) {
    w = p / q;
    const Cf u = s + s * w;
    t = kPio2Hi - ((u + u) - kPio2Lo);
  } else {
    w = lo_clear(s);
    // w keeps 12 significant bits of the root, so w * w is exact and c recovers what w lacks: s is
    // about w + c. The pi/2 is also split into two pi/4 parts, one of which is combined with 2 * w
    // first to limit cancellation.
    const Cf c = (t - w * w) / (s + w);
    const Cf r = p / q;
    p = (s + s) * r - (kPio2Lo - (c + c));
    q = kPio4Hi - (w + w);
    t = kPio4Hi - (p - q);
  }
  return hx > 0 ? t : -t;
}

// Three ranges: for |x| < 0.5, pi/2 - asin(x); for x <= -0.5, pi - 2 * asin(sqrt((1 + x) / 2));
// for x >= 0.5, 2 * asin(sqrt((1 - x) / 2)). For x = -0.5, z is 0.25, the root 0.5, and the result
// pi - 2 * pi/6 = 2 * pi/3.
Cf acos(Cf x) {
  constexpr Cf kPio2Hi = K(0x3FC90FDAu), kPio2Lo = K(0x33A22168u);
  const int32_t hx = hword(x);
  const uint32_t ix = iword(x);
  if (ix == 0x3F800000u) return hx > 0 ? kZero : kPi;
  if (ix > 0x3F800000u) return (x - x) / (x - x);
  if (ix < 0x3F000000u) {
    if (ix <= 0x23000000u) return kPio2Hi + kPio2Lo;
    const Cf z = x * x;
    const Cf r = poly_p(z) / poly_q(z);
    return kPio2Hi - (x - (kPio2Lo - x * r));
  }
  if (hx < 0) {
    const Cf z = (kOne + x) * kHalf;
    const Cf s = root(z);
    const Cf r = poly_p(z) / poly_q(z);
    // The pi/2 tail is subtracted once here because the doubling in the return turns it into the
    // tail of pi.
    const Cf w = r * s - kPio2Lo;
    return kPi - ((s + w) + (s + w));
  }
  const Cf z = (kOne - x) * kHalf;
  const Cf s = root(z);
  // As in asin, a 12-bit head with an exact square lets c restore the low part of the root. There
  // is no pi term to absorb an error here, and the result shrinks to zero as x nears 1.
  const Cf df = lo_clear(s);
  const Cf c = (z - df * df) / (s + df);
  const Cf r = poly_p(z) / poly_q(z);
  const Cf w = r * s + c;
  return (df + w) + (df + w);
}

// ---- Logarithm ----

Cf log(Cf x) {
  // The low 7 bits of kLn2Hi are zero, so its product with an exponent k of this routine fits in
  // 24 bits and is exact; kLn2Lo supplies the rest.
  constexpr Cf kLn2Hi = K(0x3F317180u), kLn2Lo = K(0x3717F7D1u);
  constexpr Cf kLg1 = K(0x3F2AAAAAu), kLg2 = K(0x3ECCCCCCu), kLg3 = K(0x3E924925u),
               kLg4 = K(0x3E638E29u), kLg5 = K(0x3E3A3324u), kLg6 = K(0x3E1CD04Eu),
               kLg7 = K(0x3E178896u);
  constexpr Cf kThird = K(0x3EAAAAAAu);
  const int32_t hx = hword(x);
  // The console's most negative number: its pattern is a NaN to the host.
  if ((bits(x) & 0x7F800000u) == 0) return from_bits(0xFFFFFFFFu);
  // The exponent-0 test has to come first, so that a negative zero counts as zero and not as a
  // negative argument.
  if (hx < 0) return (x - x) / kZero;
  int32_t k = static_cast<int32_t>((bits(x) >> 23) & 0xFFu) - 127;
  const int32_t m = hx & 0x7FFFFF;
  // i becomes 0x800000 when the mantissa is about sqrt(2) or more. x is then halved and k raised
  // by one, which keeps f = x - 1 small. For 3, the mantissa 1.5 becomes 0.75 and k goes from 1 to
  // 2: ln 3 = 2 * ln 2 + ln 0.75.
  const int32_t i = (m + 0x4AFB20) & 0x800000;
  x = from_bits(static_cast<uint32_t>(m | (i ^ 0x3F800000)));
  k += i >> 23;
  const Cf f = x - kOne;
  // True for m = 0 or the top 15 mantissas, where f is zero or a few units below it and a short
  // series is enough. An exact power of two has f = 0: for 8 the result is 3 * ln 2.
  if (((m + 15) & 0x7FFFFF) < 16) {
    if (f == kZero) {
      if (k == 0) return kZero;
      const Cf dk = to_float(k);
      return dk * kLn2Hi + dk * kLn2Lo;
    }
    const Cf r = (f * f) * (kHalf - kThird * f);
    if (k == 0) return f - r;
    const Cf dk = to_float(k);
    return dk * kLn2Hi - ((r - dk * kLn2Lo) - f);
  }
  // Uses ln(1 + f) = ln((1 + s) / (1 - s)), whose series has odd powers of s alone; r holds its
  // higher terms.
  const Cf s = f / (kTwo + f);
  const Cf dk = to_float(k);
  const Cf z = s * s;
  const Cf w = z * z;
  const Cf t1 = w * (kLg2 + w * (kLg4 + w * kLg6));
  const Cf t2 = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7)));
  const Cf r = t2 + t1;
  // The OR is positive when neither difference is negative, that is, for mantissas of about 1.38
  // to 1.42. There f is largest, so f * f / 2 is subtracted as a separate term for accuracy.
  if (((m - 0x30A3D0) | (0x35C288 - m)) > 0) {
    const Cf hfsq = (kHalf * f) * f;
    if (k == 0) return f - (hfsq - s * (hfsq + r));
    return dk * kLn2Hi - ((hfsq - (s * (hfsq + r) + dk * kLn2Lo)) - f);
  }
  if (k == 0) return f - s * (f - r);
  return dk * kLn2Hi - ((s * (f - r) - dk * kLn2Lo) - f);
}

// ---- Power ----

// A multiply whose operands may be arguments with exponent field 255: they are read as the
// console reads them, as the largest finite value with their sign (the host would read an
// infinity or a NaN). For every other operand this is the plain multiply.
Cf mul_read(Cf a, Cf b) {
  auto read = [](Cf v) {
    return (bits(v) & 0x7F800000u) == 0x7F800000u ? from_bits((bits(v) & 0x80000000u) | kMaxBits) : v;
  };
  return read(a) * read(b);
}

// The sign s of the power is exactly +1 or -1, so s * z is z with its sign flipped by s: the
// multiply's result for every z, also for one with exponent field 255, which the host multiply
// would read as an infinity or a NaN.
Cf times_sign(Cf s, Cf z) { return from_bits(bits(z) ^ (bits(s) & 0x80000000u)); }

// Settles special arguments first, then computes log2(|x|) as a head and tail, multiplies by y,
// splits the product into an integer n and a remainder, and raises 2 to both. The order of the
// early tests matters: later steps assume a nonzero y, an |x| other than 0 and 1, and an integer y
// for negative x.
Cf pow(Cf x, Cf y) {
  constexpr Cf kBp[2] = {K(0x3F800000u), K(0x3FC00000u)};
  constexpr Cf kDpH[2] = {K(0x00000000u), K(0x3F15C000u)};
  constexpr Cf kDpL[2] = {K(0x00000000u), K(0x35D1CFDCu)};
  constexpr Cf kL1 = K(0x3F199999u), kL2 = K(0x3EDB6DB7u), kL3 = K(0x3EAAAAABu),
               kL4 = K(0x3E8BA304u), kL5 = K(0x3E6C3254u), kL6 = K(0x3E53F142u);
  constexpr Cf kE1 = K(0x3E2AAAAAu), kE2 = K(0xBB360B60u), kE3 = K(0x388AB354u),
               kE4 = K(0xB5DDEA0Eu), kE5 = K(0x3331BB4Bu);
  constexpr Cf kLg2 = K(0x3F317217u), kLg2H = K(0x3F317200u), kLg2L = K(0x35BFBE8Cu);
  constexpr Cf kOvt = K(0x3338AA3Bu);
  // kCp is 2 / (3 * ln 2), which turns the series for 1.5 * ln into log2; kCpH and kCpL are its
  // head and tail. kDpH and kDpL split log2(1.5) likewise.
  constexpr Cf kCp = K(0x3F76384Eu), kCpH = K(0x3F763800u), kCpL = K(0x369DC39Fu);
  constexpr Cf kIvln2 = K(0x3FB8AA3Au), kIvln2H = K(0x3FB8AA00u), kIvln2L = K(0x36ECA56Fu);
  constexpr Cf kThird = K(0x3EAAAAAAu), kQuarter = K(0x3E800000u);

  const int32_t hx = hword(x), hy = hword(y);
  uint32_t ix = iword(x);
  const uint32_t iy = iword(y);

  // A zero exponent comes before every test of x, so 0 to the power 0 is 1 as well.
  if (iy < 0x800000u) return kOne;

  // yisint: 0 y is not an integer, 1 odd, 2 even (worked out for negative x only).
  int32_t yisint = 0;
  if (hx < 0) {
    // From 2^24 upwards neighbouring floats are at least 2 apart, so each is an even integer.
    if (iy >= 0x4B800000u) {
      yisint = 2;
    } else if (iy >= 0x3F800000u) {
      const int32_t e = static_cast<int32_t>(iy >> 23) - 127;
      // Shifts out the fraction bits; if shifting back restores iy, y is an integer and the low
      // bit of j is its parity. For y = 3, e is 1 and j is 0x101, hence odd. For y = 1 that bit
      // comes from the exponent field 127, which is odd too.
      const uint32_t j = iy >> (23 - e);
      if ((j << (23 - e)) == iy) yisint = 2 - static_cast<int32_t>(j & 1);
    }
  }

  if (!(iy >= 0x4B800000u && hx < 0)) {
    if (iy == 0x3F800000u) return hy > 0 ? x : kOne / x;
    if (hy == 0x40000000) return mul_read(x, x);
    if (hy == 0x3F000000 && hx >= 0) return root(x);
  }

  const Cf ax = abs(x);
  // For |x| of 0 or 1 the result is |x| or its reciprocal. An odd y carries over the sign of x,
  // and -1 with a non-integer y is a domain error.
  if (ix < 0x800000u || ix == 0x3F800000u) {
    Cf z = ax;
    if (hy < 0) z = kOne / z;
    if (hx < 0) {
      if (ix == 0x3F800000u && yisint == 0) z = (z - z) / (z - z);
      else if (yisint == 1) z = -z;
    }
    return z;
  }

  if (hx < 0 && yisint == 0) return (x - x) / (x - x);

  Cf t1, t2;
  if (iy > 0x4D000000u) {
    // |y| > 2^27: the result over- or underflows unless x is within a few units of 1.
    if (ix < 0x3F7FFFF8u) return hy < 0 ? from_bits(0x7FFFFFFFu) : kZero;
    if (ix > 0x3F800007u) return hy > 0 ? from_bits(0x7FFFFFFFu) : kZero;
    const Cf t = ax - kOne;
    // With t = |x| - 1, w holds the terms after the first of ln(1 + t), so ln|x| is t - w.
    // Multiplying by 1 / ln 2 in two parts gives t1 and t2.
    const Cf w = (t * t) * (kHalf - t * (kThird - t * kQuarter));
    const Cf u = kIvln2H * t;
    const Cf v = t * kIvln2L - w * kIvln2;
    t1 = lo_clear(u + v);
    t2 = v - (t1 - u);
  } else {
    // log2(|x|) as t1 + t2, with t1 of at most 12 significant bits.
    int32_t n = static_cast<int32_t>(ix >> 23) - 127;
    const uint32_t j = ix & 0x7FFFFFu;
    ix = j | 0x3F800000u;
    int k;
    // Picks the nearer of 1 and 1.5 as divisor, with limits near sqrt(1.5) and sqrt(3); larger
    // mantissas are halved and n raised. For 7 = 1.75 * 4, n becomes 3 and the mantissa 0.875; for
    // 3, the divisor 1.5 leaves s = 0.
    if (j < 0x1CC472u) {
      k = 0;
    } else if (j < 0x5DB3D7u) {
      k = 1;
    } else {
      k = 0;
      n += 1;
      ix = j | 0x3F000000u;
    }
    const Cf axn = from_bits(ix);
    Cf u = axn - kBp[k];
    Cf v = kOne / (axn + kBp[k]);
    const Cf s = u * v;
    const Cf s_h = lo_clear(s);
    Cf t_h = from_bits(((ix >> 1) | 0x20000000u) + 0x00040000u + (static_cast<uint32_t>(k) << 21));
    Cf t_l = axn - (t_h - kBp[k]);
    // t_h + t_l stands for the divisor axn + kBp[k], so this is the remainder of the division by
    // s_h, divided again: s_h + s_l is more precise than s.
    const Cf s_l = v * ((u - s_h * t_h) - s_h * t_l);
    Cf s2 = s * s;
    Cf r = (s2 * s2) * (kL1 + s2 * (kL2 + s2 * (kL3 + s2 * (kL4 + s2 * (kL5 + s2 * kL6)))));
    r = r + s_l * (s_h + s);
    s2 = s_h * s_h;
    t_h = lo_clear((kThree + s2) + r);
    t_l = r - ((t_h - kThree) - s2);
    u = s_h * t_h;
    v = s_l * t_h + t_l * s;
    const Cf p_h = lo_clear(u + v);
    const Cf p_l = v - (p_h - u);
    const Cf z_h = kCpH * p_h;
    const Cf z_l = kCpL * p_h + p_l * kCp + kDpL[k];
    const Cf t = to_float(n);
    t1 = lo_clear(((z_h + z_l) + kDpH[k]) + t);
    // Subtracting the parts in the reverse order of their addition recovers what clearing t1
    // dropped. The order must stay as it is.
    t2 = z_l - (((t1 - t) - kDpH[k]) - z_h);
  }

  // y * log2(|x|) as p_h + p_l, split so that p_h * t1 is exact.
  const Cf s = (hx < 0 && yisint == 1) ? -kOne : kOne;
  const Cf y1 = lo_clear(y);
  const Cf p_l = mul_read(y - y1, t1) + mul_read(y, t2);
  Cf p_h = mul_read(y1, t1);
  Cf z = p_l + p_h;
  int32_t j = hword(z);
  int32_t i = j & 0x7FFFFFFF;
  if (j > 0) {
    // The limit is 129, not 128, because exponent field 255 holds ordinary numbers. At exactly 129
    // the low part decides.
    if (i > 0x43010000 || (i == 0x43010000 && p_l + kOvt > z - p_h)) return (s * kHuge) * kHuge;
  } else {
    // Below -126 the result is under the smallest normal number; the product of two tiny values
    // flushes to a zero that keeps the sign s.
    if (i > 0x42FC0000 || (i == 0x42FC0000 && p_l <= z - p_h)) return (s * kTiny) * kTiny;
  }

  // 2^(p_h + p_l) = 2^n * 2^(remainder), with n the nearest integer.
  int32_t e = (i >> 23) - 127;
  int32_t n = 0;
  if (i > 0x3F000000) {
    // Adds about a half to the magnitude in the bit pattern, then drops the fraction. For z =
    // 2.75, 0x40300000 + 0x200000 is 3.25, so t = 3, n = 3 and the remainder is -0.25. The
    // exponent is read again because the addition can carry into it.
    n = j + (0x800000 >> (e + 1));
    e = ((n & 0x7FFFFFFF) >> 23) - 127;
    const Cf t = from_bits(static_cast<uint32_t>(n) & ~(0x7FFFFFu >> e));
    n = ((n & 0x7FFFFF) | 0x800000) >> (23 - e);
    if (j < 0) n = -n;
    p_h = p_h - t;
  }
  Cf t = lo_clear(p_l + p_h);
  const Cf u = t * kLg2H;
  const Cf v = (p_l - (t - p_h)) * kLg2 + t * kLg2L;
  z = u + v;
  const Cf w = v - (z - u);
  t = z * z;
  // With z now the remainder times ln 2 and w its rounding error, t1 feeds a rational form of e^z;
  // the final 1 - (r - z) adds the leading terms last.
  t1 = z - t * (kE1 + t * (kE2 + t * (kE3 + t * (kE4 + t * kE5))));
  const Cf r = (z * t1) / (t1 - kTwo) - (w + z * w);
  z = kOne - (r - z);
  j = static_cast<int32_t>(bits(z) + (static_cast<uint32_t>(n) << 23));
  // Adding n to the exponent field works while the field stays within 1 to 255. Otherwise the
  // signed sum is below 0x800000, and func_005239a8 scales with its own overflow and underflow
  // handling.
  if (j < 0x800000) z = Cf{func_005239a8(z.v, n)};
  else z = from_bits(static_cast<uint32_t>(j));
  return times_sign(s, z);
}

}  // namespace

float func_0052e408(float x) { return atan(Cf{x}).v; }
QZ_NATIVE(0x52E408, func_0052e408, "xx");

// Takes the arc tangent of |y / x| and moves it to the quadrant given by the signs. For y = 1, x =
// -1, m is 2 and the result is pi - pi/4.
float func_0052b380(float yf, float xf) {
  constexpr Cf kPiLo = K(0x34222168u);
  const Cf y{yf}, x{xf};
  const int32_t hx = hword(x), hy = hword(y);
  const uint32_t ix = iword(x), iy = iword(y);
  if (bits(x) == 0x3F800000u) return atan(y).v;
  // Bit 0 is the sign of y and bit 1 the sign of x.
  const int m = ((hy >> 31) & 1) | ((hx >> 30) & 2);
  // y is tested before x, so with both zero the result is y itself, or pi with the sign of y when
  // x is negative, rather than pi/2.
  if (iy < 0x800000u) {
    switch (m) {
      case 0:
      case 1: return yf;
      case 2: return kPi.v;
      default: return (-kPi).v;
    }
  }
  if (ix < 0x800000u) return hy < 0 ? (-kPio2).v : kPio2.v;
  // Roughly the difference of the exponents. Beyond 60 the quotient no longer affects the result,
  // and for negative x a quotient below 2^-60 is lost beside pi, so the divide is skipped.
  const int32_t k = (static_cast<int32_t>(iy) - static_cast<int32_t>(ix)) >> 23;
  Cf z;
  if (k > 60) z = kPio2;
  else if (hx < 0 && k < -60) z = kZero;
  else z = atan(abs(y / x));
  switch (m) {
    case 0: return z.v;
    case 1: return (-z).v;
    // kPiLo is the part of pi that kPi cuts off; it is combined with the small z first, because
    // added to kPi alone it would be lost.
    case 2: return (kPi - (z - kPiLo)).v;
    default: return ((z - kPiLo) - kPi).v;
  }
}
QZ_NATIVE(0x52B380, func_0052b380, "xxx");

float func_0052afe8(float x) { return asin(Cf{x}).v; }
QZ_NATIVE(0x52AFE8, func_0052afe8, "xx");

float func_0052abd8(float x) { return acos(Cf{x}).v; }
QZ_NATIVE(0x52ABD8, func_0052abd8, "xx");

float func_0052b548(float x) { return log(Cf{x}).v; }
QZ_NATIVE(0x52B548, func_0052b548, "xx");

float func_0052b800(float x, float y) { return pow(Cf{x}, Cf{y}).v; }
QZ_NATIVE(0x52B800, func_0052b800, "xxx");

float func_0052e9e8(float x) { return func_0052abd8(x); }
QZ_NATIVE(0x52E9E8, func_0052e9e8, "xx");

float func_0052ea00(float x) { return func_0052afe8(x); }
QZ_NATIVE(0x52EA00, func_0052ea00, "xx");

float func_0052ea18(float y, float x) { return func_0052b380(y, x); }
QZ_NATIVE(0x52EA18, func_0052ea18, "xxx");

float func_0052ea30(float x) { return func_0052b548(x); }
QZ_NATIVE(0x52EA30, func_0052ea30, "xx");
