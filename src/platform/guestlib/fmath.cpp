// Square root, absolute value, copy sign, scaling by a power of two and floor of the game
// library, as the console computes them.
#include "platform/guestlib/fmath.h"

#include "platform/guestlib/fmath_ops.h"
#include "platform/runtime/bindings.h"

using namespace qzpc_fmath;

// Square root by the integer bit-by-bit method. Exponent field 0 returns the argument (a signed
// zero or any exponent-0 pattern); a negative argument gives 0/0 by the console divide, the
// largest finite value. Exponent field 255 is an ordinary number with an ordinary root.
float func_0052c398(float xf) {
  const Cf x{xf};
  const uint32_t u = bits(x);
  if ((u & 0x7F800000u) == 0) return xf;
  if (u & 0x80000000u) {
    const Cf t = x - x;
    return (t / t).v;
  }
  int32_t m = static_cast<int32_t>(u >> 23) - 127;
  uint32_t ix = (u & 0x7FFFFFu) | 0x800000u;
  if (m & 1) ix += ix;
  m >>= 1;
  ix += ix;
  uint32_t q = 0, s = 0;
  // Without branches: the bit decisions are data-dependent and would mispredict half the time.
  for (uint32_t r = 0x01000000u; r != 0; r >>= 1) {
    const uint32_t t = s + r;
    const uint32_t take = 0u - static_cast<uint32_t>(t <= ix);
    s = (s & ~take) | ((t + r) & take);
    ix -= t & take;
    q += r & take;
    ix += ix;
  }
  // The method's rounding probe (one - tiny, one + tiny) sees exactly 1.0 under the console add,
  // which makes this round to nearest.
  if (ix != 0) q += q & 1;
  return from_bits((q >> 1) + 0x3F000000u + static_cast<uint32_t>(m << 23)).v;
}
QZ_NATIVE(0x52C398, func_0052c398, "xx");

float func_0052e788(float x) { return from_bits(bits(Cf{x}) & 0x7FFFFFFFu).v; }
QZ_NATIVE(0x52E788, func_0052e788, "xx");

float func_00523980(float a, float b) {
  return from_bits((bits(Cf{a}) & 0x7FFFFFFFu) | (bits(Cf{b}) & 0x80000000u)).v;
}
QZ_NATIVE(0x523980, func_00523980, "xxx");

// x * 2^n. The exponent sum wraps as the console's 32-bit add does; a huge n that wraps it
// negative still counts as an overflow.
float func_005239a8(float xf, int32_t n) {
  const Cf x{xf};
  const uint32_t u = bits(x);
  const uint32_t ix = u & 0x7FFFFFFFu;
  if (ix < 0x800000u) return xf;
  const int32_t k = static_cast<int32_t>((ix >> 23) + static_cast<uint32_t>(n));
  if (k > 255) return (from_bits((bits(kHuge) & 0x7FFFFFFFu) | (u & 0x80000000u)) * kHuge).v;
  if (k > 0) return from_bits((u & 0x807FFFFFu) | (static_cast<uint32_t>(k) << 23)).v;
  const Cf t = n < 50001 ? kTiny : kHuge;
  return (from_bits((bits(t) & 0x7FFFFFFFu) | (u & 0x80000000u)) * t).v;
}
QZ_NATIVE(0x5239A8, func_005239a8, "xxi");

// Floor by clearing fraction bits. The routine's inexact probe (huge + x > 0) is always true for
// the arguments that reach it and has no other effect, so it is not repeated here.
float func_0052e7a0(float xf) {
  const uint32_t u = bits(Cf{xf});
  const uint32_t ix = u & 0x7FFFFFFFu;
  if (ix >= 0x4B000000u) return xf;
  if (ix < 0x3F800000u) {
    if (!(u & 0x80000000u)) return 0.0f;
    if (ix < 0x800000u) return xf;
    return -1.0f;
  }
  const int j0 = static_cast<int>(ix >> 23) - 127;
  const uint32_t i = 0x7FFFFFu >> j0;
  if ((u & i) == 0) return xf;
  uint32_t r = u;
  if (r & 0x80000000u) r += 0x800000u >> j0;
  return from_bits(r & ~i).v;
}
QZ_NATIVE(0x52E7A0, func_0052e7a0, "xx");
