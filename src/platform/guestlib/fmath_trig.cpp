// Sine, cosine and tangent of the game library: argument reduction by pi/2 (with the
// multi-precision method for huge arguments) and the polynomial kernels on [-pi/4, pi/4], as the
// console computes them.
#include "platform/guestlib/fmath.h"

#include "platform/guestlib/fmath_ops.h"
#include "platform/runtime/bindings.h"

using namespace qzpc_fmath;

// Each entry holds one byte in a whole int because rem_pio2_huge converts entries straight to
// float, one per 8-bit chunk. Index 65 is the last one it may read.
const int32_t qzpc_fmath_two_over_pi[66] = {
    0xA2, 0xF9, 0x83, 0x6E, 0x4E, 0x44, 0x15, 0x29, 0xFC, 0x27, 0x57, 0xD1, 0xF5, 0x34,
    0xDD, 0xC0, 0xDB, 0x62, 0x95, 0x99, 0x3C, 0x43, 0x90, 0x41, 0xFE, 0x51, 0x63, 0xAB,
    0xDE, 0xBB, 0xC5, 0x61, 0xB7, 0x24, 0x6E, 0x3A, 0x42, 0x4D, 0xD2, 0xE0, 0x06, 0x49,
    0x2E, 0xEA, 0x09, 0xD1, 0x92, 0x1C, 0xFE, 0x1D, 0xEB, 0x1C, 0xB1, 0x29, 0xA7, 0x3E,
    0xE8, 0x82, 0x35, 0xF5, 0x2E, 0xBB, 0x44, 0x84, 0xE9, 0x9C,
};

namespace {

// ---- Kernels ----

constexpr Cf kS1 = K(0xBE2AAAAAu), kS2 = K(0x3C088889u), kS3 = K(0xB9500D01u),
             kS4 = K(0x3638EF1Au), kS5 = K(0xB2D72F34u), kS6 = K(0x2F2EC9D2u);

constexpr Cf kC1 = K(0x3D2AAAAAu), kC2 = K(0xBAB60B60u), kC3 = K(0x37D00D00u),
             kC4 = K(0xB493F27Bu), kC5 = K(0x310F74F5u), kC6 = K(0xAD47D74Eu);

constexpr Cf kT[13] = {K(0x3EAAAAABu), K(0x3E088889u), K(0x3D5D0DD1u), K(0x3CB327A3u),
                       K(0x3C11371Eu), K(0x3B6B6916u), K(0x3ABEDE47u), K(0x3A1A26C7u),
                       K(0x398137B8u), K(0x38A3F445u), K(0x3895C07Au), K(0xB79BAE5Eu),
                       K(0x37D95384u)};
constexpr Cf kPio4 = K(0x3F490FDAu), kPio4Lo = K(0x33222167u);

// y is the low part of a reduced argument, so the result is the sine of x + y. With iy == 0 the
// tail is ignored and the shorter formula is used.
Cf sin_kernel(Cf x, Cf y, int32_t iy) {
  const uint32_t ix = iword(x);
  // Below 2^-27 the cubic term is too small to change x, so x is its own sine.
  if (ix < 0x32000000u && to_int(x) == 0) return x;
  const Cf z = x * x;
  const Cf v = z * x;
  const Cf r = kS2 + z * (kS3 + z * (kS4 + z * (kS5 + z * kS6)));
  if (iy == 0) return x + v * (kS1 + z * r);
  // Multiplied out, this is x + y - z*y/2 + v*(kS1 + z*r). The tail enters through the slope of
  // the sine, 1 - z/2.
  return x - ((z * (kHalf * y - v * r) - y) - v * kS1);
}

Cf cos_kernel(Cf x, Cf y) {
  const uint32_t ix = iword(x);
  if (ix < 0x32000000u && to_int(x) == 0) return kOne;
  const Cf z = x * x;
  const Cf r = z * (kC1 + z * (kC2 + z * (kC3 + z * (kC4 + z * (kC5 + z * kC6)))));
  // Below 0.3, z/2 is small enough to take from 1 in a single step.
  if (ix < 0x3E99999Au) return kOne - (z * kHalf - (z * r - x * y));
  // Lowering the exponent field by two makes qx a quarter of |x|, or 0.28125 above 0.78125. Taking
  // qx from both 1 and z/2 leaves a small hz to subtract. For x = 0.5, qx is 0.125, z/2 is 0.125,
  // hz is 0 and a is 0.875.
  const Cf qx = ix > 0x3F480000u ? K(0x3E900000u) : from_bits(ix - 0x01000000u);
  const Cf hz = z * kHalf - qx;
  const Cf a = kOne - qx;
  return a - (hz - (z * r - x * y));
}

// k selects the result: 1 gives tan(x + y) and -1 gives -1/tan(x + y), which callers need after an
// odd number of quarter turns.
Cf tan_kernel(Cf x, Cf y, int32_t k) {
  const int32_t hx = hword(x);
  const uint32_t ix = iword(x);
  if (ix < 0x31800000u && to_int(x) == 0) {
    if (ix == 0 && k == -1) return kOne / abs(x);
    if (k == 1) return x;
    return -kOne / x;
  }
  // From about 0.674 upwards the polynomial runs on pi/4 - |x| instead, and the result is rebuilt
  // below. hx keeps the original sign, because x and y are overwritten here.
  const bool big = ix >= 0x3F2CA140u;
  if (big) {
    if (hx < 0) {
      x = -x;
      y = -y;
    }
    const Cf z = kPio4 - x;
    const Cf w = kPio4Lo - y;
    x = z + w;
    y = kZero;
  }
  Cf z = x * x;
  Cf w = z * z;
  // The polynomial is split into odd and even coefficients, each evaluated in powers of w = x^4. r
  // and v are joined again two lines below.
  Cf r = kT[1] + w * (kT[3] + w * (kT[5] + w * (kT[7] + w * (kT[9] + w * kT[11]))));
  Cf v = z * (kT[2] + w * (kT[4] + w * (kT[6] + w * (kT[8] + w * (kT[10] + w * kT[12])))));
  Cf s = z * x;
  r = y + z * (s * (r + v) + y);
  r = r + kT[0] * s;
  w = x + r;
  if (big) {
    v = to_float(k);
    const Cf t = x - ((w * w) / (w + v) - r);
    // With w the tangent of pi/4 - |x|, this is (1 - w)/(1 + w) for k = 1 and its negative
    // reciprocal for k = -1. The first factor is -1 when hx is negative and 1 otherwise.
    return to_float(1 - ((hx >> 30) & 2)) * (v - (t + t));
  }
  if (k == 1) return w;
  // A plain -1/w would carry the rounding error of w = x + r. Here z + v stands for x + r, t is a
  // shortened reciprocal, and the last line adds one correction step for what t misses.
  z = lo_clear(w);
  v = r - (z - x);
  const Cf a = -kOne / w;
  const Cf t = lo_clear(a);
  s = kOne + t * z;
  return t + a * (s + t * v);
}

// ---- Reduction by pi/2 ----

constexpr Cf kInvPio2 = K(0x3F22F984u);
// The low seven bits of kPio2_1 are clear, so n * kPio2_1 is exact for n up to 128, as far as the
// medium range of rem_pio2 goes. The t constant carries the rest of pi/2, and the later pairs
// split that rest further.
constexpr Cf kPio2_1 = K(0x3FC90F80u), kPio2_1t = K(0x37354442u);
constexpr Cf kPio2_2 = K(0x373543FFu), kPio2_2t = K(0x2E85A308u);
constexpr Cf kPio2_3 = K(0x2E85A300u), kPio2_3t = K(0x248D3131u);

// n * pi/2 for n = 1..32 with the low 8 bits of the pattern cleared: arguments this close to a
// multiple need the longer split of pi/2.
constexpr uint32_t kNpio2Hw[32] = {
    0x3FC90F00u, 0x40490F00u, 0x4096CB00u, 0x40C90F00u, 0x40FB5300u, 0x4116CB00u, 0x412FED00u,
    0x41490F00u, 0x41623100u, 0x417B5300u, 0x418A3A00u, 0x4196CB00u, 0x41A35C00u, 0x41AFED00u,
    0x41BC7E00u, 0x41C90F00u, 0x41D5A000u, 0x41E23100u, 0x41EEC200u, 0x41FB5300u, 0x4203F200u,
    0x420A3A00u, 0x42108300u, 0x4216CB00u, 0x421D1400u, 0x42235C00u, 0x4229A500u, 0x422FED00u,
    0x42363600u, 0x423C7E00u, 0x4242C700u, 0x42490F00u,
};

constexpr Cf kTwo8 = K(0x43800000u);   // 256.0
constexpr Cf kTwon8 = K(0x3B800000u);  // 0.00390625
constexpr Cf kEight = K(0x41000000u);
constexpr Cf kEighth = K(0x3E000000u);

// pi/2 in 8-bit pieces, as the console's table holds them.
constexpr Cf kPIo2[11] = {K(0x3FC90000u), K(0x39F00000u), K(0x37D9FFFFu), K(0x33A20000u),
                          K(0x2E83FFFFu), K(0x2B4FFFFFu), K(0x27C1FFFFu), K(0x22CFFFFFu),
                          K(0x1FC40000u), K(0x1BC5FFFFu), K(0x17440000u)};
// Index of the last table term in the first pass, chosen by prec. rem_pio2 asks for prec 2, so it
// starts with terms 0 to 9.
constexpr int32_t kInitJk[3] = {4, 7, 9};

Cf scale(Cf x, int32_t n) { return Cf{func_005239a8(x.v, n)}; }

// The multi-precision reduction on 8-bit chunks. jk <= 9 and nx <= 3 keep every index small;
// only the recomputation, which takes more terms while the remainder's chunks are all zero, could
// grow them, and it stops at the arrays' end and at the table's 66 bytes.
int32_t rem_pio2_huge(const float* xin, float* y, int32_t e0, int32_t nx, int32_t prec,
                      const int32_t* ipio2) {
  int32_t iq[24];
  Cf f[24], fq[24], q[24];
  Cf x[3];
  for (int32_t i = 0; i < nx; ++i) x[i] = Cf{xin[i]};

  const int32_t jk = kInitJk[prec < 0 || prec > 2 ? 2 : prec];
  const int32_t jp = jk;
  const int32_t jx = nx - 1;
  // Earlier table bytes would add only multiples of 8 to the quotient, which n & 7 drops. For e0 =
  // 20, jv is 2 and q0 is -4; for e0 >= 3, q0 stays in -5..2.
  int32_t jv = (e0 - 3) / 8;
  if (jv < 0) jv = 0;
  int32_t q0 = e0 - 8 * (jv + 1);

  for (int32_t i = 0, j = jv - jx; i <= jx + jk; ++i, ++j) f[i] = j < 0 ? kZero : to_float(ipio2[j]);
  for (int32_t i = 0; i <= jk; ++i) {
    Cf fw = kZero;
    for (int32_t j = 0; j <= jx; ++j) fw = fw + x[j] * f[jx + i - j];
    q[i] = fw;
  }

  int32_t jz = jk;
  int32_t n, ih;
  Cf z;
  for (;;) {
    // Distil q[] into 8-bit chunks, lowest first.
    z = q[jz];
    // Each step keeps the low 8 bits and carries the rest into the next higher term. A z of 1000
    // gives fw = 3 and a chunk of 1000 - 768 = 232.
    for (int32_t i = 0, j = jz; j > 0; ++i, --j) {
      const Cf fw = to_float(to_int(kTwon8 * z));
      iq[i] = to_int(z - kTwo8 * fw);
      z = q[j - 1] + fw;
    }

    z = scale(z, q0);
    // Whole eights come off before the conversion, since only n modulo 8 is returned.
    z = z - kEight * Cf{func_0052e7a0((z * kEighth).v)};
    n = to_int(z);
    z = z - to_float(n);
    ih = 0;
    // A positive q0 means the top chunk still holds q0 integer bits. With q0 = 2 and a chunk of
    // 197, i is 3, the chunk becomes 5, and ih is 5 >> 5 = 0, so the fraction is below one half.
    if (q0 > 0) {
      const int32_t i = iq[jz - 1] >> (8 - q0);
      n += i;
      iq[jz - 1] -= i << (8 - q0);
      ih = iq[jz - 1] >> (7 - q0);
    } else if (q0 == 0) {
      ih = 0;
    } else if (z >= kHalf) {
      ih = 2;
    }

    // The fraction is replaced by one minus itself and n goes up by one; the sign is restored when
    // y is stored. The lowest nonzero chunk is taken from 0x100 and those above it from 0xFF:
    // 0x00, 0x40, 0x10 become 0x00, 0xC0, 0xEF.
    if (ih > 0) {
      n += 1;
      int32_t carry = 0;
      for (int32_t i = 0; i < jz; ++i) {
        const int32_t j = iq[i];
        if (carry == 0) {
          if (j != 0) {
            carry = 1;
            iq[i] = 0x100 - j;
          }
        } else {
          iq[i] = 0xFF - j;
        }
      }
      // The complement sets the integer bits already moved into n, so they are masked off again.
      if (q0 == 1) iq[jz - 1] &= 0x7F;
      else if (q0 == 2) iq[jz - 1] &= 0x3F;
      if (ih == 2) {
        z = kOne - z;
        // Nonzero lower chunks borrowed one unit from z, which is worth 2^q0 after the scaling.
        if (carry != 0) z = z - scale(kOne, q0);
      }
    }

    if (!(z == kZero)) break;
    int32_t j = 0;
    // On the first pass jz equals jk and this range is empty, so a zero z leads straight to the
    // attempt with more terms.
    for (int32_t i = jz - 1; i >= jk; --i) j |= iq[i];
    if (j != 0) break;
    // The remainder cancelled to zero in every chunk: take more terms of 2/pi.
    int32_t k = 1;
    while (k < jk && iq[jk - k] == 0) ++k;
    if (jx + jz + k > 19 || jv + jz + k > 65) break;
    for (int32_t i = jz + 1; i <= jz + k; ++i) {
      f[jx + i] = to_float(ipio2[jv + i]);
      Cf fw = kZero;
      for (int32_t jj = 0; jj <= jx; ++jj) fw = fw + x[jj] * f[jx + i - jj];
      q[i] = fw;
    }
    jz += k;
  }

  // Zero chunks at the top are dropped, and q0 falls by 8 for each so that the weights still
  // match. Otherwise z becomes the top chunk, or two chunks when it reaches 256.
  if (z == kZero) {
    jz -= 1;
    q0 -= 8;
    while (jz > 0 && iq[jz] == 0) {
      jz--;
      q0 -= 8;
    }
  } else {
    z = scale(z, -q0);
    if (z >= kTwo8) {
      const Cf fw = to_float(to_int(kTwon8 * z));
      iq[jz] = to_int(z - kTwo8 * fw);
      jz += 1;
      q0 += 8;
      iq[jz] = to_int(fw);
    } else {
      iq[jz] = to_int(z);
    }
  }

  Cf fw = scale(kOne, q0);
  for (int32_t i = jz; i >= 0; --i) {
    q[i] = fw * to_float(iq[i]);
    fw = fw * kTwon8;
  }

  // Multiplies the chunks by pi/2 piece by piece. fq[0] receives the most significant products, so
  // the sum below runs from the smallest term upwards.
  for (int32_t i = jz; i >= 0; --i) {
    fw = kZero;
    for (int32_t k = 0; k <= jp && k <= jz - i; ++k) fw = fw + kPIo2[k] * q[i + k];
    fq[jz - i] = fw;
  }

  fw = kZero;
  for (int32_t i = jz; i >= 0; --i) fw = fw + fq[i];
  y[0] = (ih == 0 ? fw : -fw).v;
  if (prec >= 1) {
    // Subtracting the rounded sum from its own terms leaves the rounding error, which becomes the
    // tail y[1].
    fw = fq[0] - fw;
    for (int32_t i = 1; i <= jz; ++i) fw = fw + fq[i];
    y[1] = (ih == 0 ? fw : -fw).v;
  }
  return n & 7;
}

// Returns n and leaves x - n * pi/2 in y[0] + y[1]. A negative x gives a negative n; masking with
// 3 still finds the quadrant, as -1 & 3 is 3.
int32_t rem_pio2(Cf x, Cf* y) {
  const int32_t hx = hword(x);
  const uint32_t ix = iword(x);
  if (ix <= 0x3F490FD8u) {
    y[0] = x;
    y[1] = kZero;
    return 0;
  }
  if (ix < 0x4016CBE4u) {
    // |x| < 3pi/4: one step, with the longer split near pi/2 itself.
    const bool near = (ix & 0xFFFFFFF0u) == 0x3FC90FD0u;
    if (hx > 0) {
      Cf z = x - kPio2_1;
      if (!near) {
        y[0] = z - kPio2_1t;
        y[1] = (z - y[0]) - kPio2_1t;
      } else {
        z = z - kPio2_2;
        y[0] = z - kPio2_2t;
        y[1] = (z - y[0]) - kPio2_2t;
      }
      return 1;
    }
    Cf z = x + kPio2_1;
    if (!near) {
      y[0] = z + kPio2_1t;
      y[1] = (z - y[0]) + kPio2_1t;
    } else {
      z = z + kPio2_2;
      y[0] = z + kPio2_2t;
      y[1] = (z - y[0]) + kPio2_2t;
    }
    return -1;
  }
  if (ix <= 0x43490F80u) {
    // Medium arguments: n * pi/2 in up to three pieces, as many as cancellation needs.
    Cf t = abs(x);
    const int32_t n = to_int(t * kInvPio2 + kHalf);
    const Cf fn = to_float(n);
    Cf r = t - fn * kPio2_1;
    Cf w = fn * kPio2_1t;
    // n is at least 1 here because t is about 2.356 or more, so n - 1 is a valid index. The n < 32
    // test must come first to keep the index inside the table.
    if (n < 32 && (ix & 0xFFFFFF00u) != kNpio2Hw[n - 1]) {
      y[0] = r - w;
    } else {
      const int32_t j = static_cast<int32_t>(ix >> 23);
      y[0] = r - w;
      // i is the drop in exponent from x to the remainder, roughly the number of leading bits
      // cancelled. More than 8 calls for the second piece of pi/2, more than 25 for the third.
      int32_t i = j - static_cast<int32_t>((bits(y[0]) >> 23) & 0xFFu);
      if (i > 8) {
        t = r;
        w = fn * kPio2_2;
        r = t - w;
        // (t - r) - w recovers what rounding lost in r = t - w, and w carries it into the tail.
        w = fn * kPio2_2t - ((t - r) - w);
        y[0] = r - w;
        i = j - static_cast<int32_t>((bits(y[0]) >> 23) & 0xFFu);
        if (i > 25) {
          t = r;
          w = fn * kPio2_3;
          r = t - w;
          w = fn * kPio2_3t - ((t - r) - w);
          y[0] = r - w;
        }
      }
    }
    y[1] = (r - y[0]) - w;
    if (hx < 0) {
      y[0] = -y[0];
      y[1] = -y[1];
      return -n;
    }
    return n;
  }
  // Huge arguments: three 8-bit chunks of the argument scaled into [128, 256).
  const int32_t e0 = static_cast<int32_t>(ix >> 23) - 134;
  Cf z = from_bits(ix - (static_cast<uint32_t>(e0) << 23));
  float tx[3];
  // A scaled value of 200.5 gives chunks 200, 128 and 0, and the trailing zero lowers nx to 2. The
  // first chunk is at least 128, so nx does not reach 0.
  tx[0] = to_float(to_int(z)).v;
  z = (z - Cf{tx[0]}) * kTwo8;
  tx[1] = to_float(to_int(z)).v;
  z = (z - Cf{tx[1]}) * kTwo8;
  tx[2] = z.v;
  int32_t nx = 3;
  while (nx > 1 && tx[nx - 1] == 0.0f) nx--;
  float yy[2];
  const int32_t n = rem_pio2_huge(tx, yy, e0, nx, 2, qzpc_fmath_two_over_pi);
  y[0] = Cf{yy[0]};
  y[1] = Cf{yy[1]};
  if (hx < 0) {
    y[0] = -y[0];
    y[1] = -y[1];
    return -n;
  }
  return n;
}

}  // namespace

float func_0052dc48(float x, float y, int32_t iy) { return sin_kernel(Cf{x}, Cf{y}, iy).v; }
QZ_NATIVE(0x52DC48, func_0052dc48, "xxxi");

float func_0052d2d8(float x, float y) { return cos_kernel(Cf{x}, Cf{y}).v; }
QZ_NATIVE(0x52D2D8, func_0052d2d8, "xxx");

float func_0052dd40(float x, float y, int32_t k) { return tan_kernel(Cf{x}, Cf{y}, k).v; }
QZ_NATIVE(0x52DD40, func_0052dd40, "xxxi");

int32_t func_0052c000(float x, float* y) {
  Cf r[2];
  const int32_t n = rem_pio2(Cf{x}, r);
  y[0] = r[0].v;
  y[1] = r[1].v;
  return n;
}
QZ_NATIVE(0x52C000, func_0052c000, "ixp");

int32_t func_0052d428(const float* x, float* y, int32_t e0, int32_t nx, int32_t prec,
                      const int32_t* ipio2) {
  // rem_pio2_huge copies nx values into an array of three, so the count is held to 1..3.
  if (nx < 1) nx = 1;
  if (nx > 3) nx = 3;
  return rem_pio2_huge(x, y, e0, nx, prec, ipio2);
}
QZ_NATIVE(0x52D428, func_0052d428, "ippiiip");

float func_0052e878(float xf) {
  const Cf x{xf};
  if (iword(x) <= 0x3F490FD8u) return sin_kernel(x, kZero, 0).v;
  Cf y[2];
  // The quadrant picks the kernel and the sign. For x = 2, n is 1 and y is about 0.4292, whose
  // cosine 0.909 is the sine of 2.
  switch (rem_pio2(x, y) & 3) {
    case 0: return sin_kernel(y[0], y[1], 1).v;
    case 1: return cos_kernel(y[0], y[1]).v;
    case 2: return (-sin_kernel(y[0], y[1], 1)).v;
    default: return (-cos_kernel(y[0], y[1])).v;
  }
}
QZ_NATIVE(0x52E878, func_0052e878, "xx");

float func_0052e6d8(float xf) {
  const Cf x{xf};
  if (iword(x) <= 0x3F490FD8u) return cos_kernel(x, kZero).v;
  Cf y[2];
  // Same scheme, one quadrant on. For x = -2, n is -1, which selects the last case: the sine of
  // about -0.4292 is -0.416, the cosine of -2.
  switch (rem_pio2(x, y) & 3) {
    case 0: return cos_kernel(y[0], y[1]).v;
    case 1: return (-sin_kernel(y[0], y[1], 1)).v;
    case 2: return (-cos_kernel(y[0], y[1])).v;
    default: return sin_kernel(y[0], y[1], 1).v;
  }
}
QZ_NATIVE(0x52E6D8, func_0052e6d8, "xx");

float func_0052e930(float xf) {
  const Cf x{xf};
  if (iword(x) <= 0x3F490FDAu) return tan_kernel(x, kZero, 1).v;
  Cf y[2];
  const int32_t n = rem_pio2(x, y);
  // An odd n gives k = -1, because the tangent a quarter turn further on is -1/tan.
  return tan_kernel(y[0], y[1], 1 - ((n & 1) << 1)).v;
}
QZ_NATIVE(0x52E930, func_0052e930, "xx");
