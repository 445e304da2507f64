// Console CPU float arithmetic. The console's FPU has no denormals, infinities or NaNs, truncates
// its sums and keeps only one guard bit of the smaller addend; these helpers make host arithmetic
// give its results bit for bit.
//
// Game code multiplies with plain host multiplies in the console float mode (MXCSR round toward
// zero, flush-to-zero, denormals-are-zero; x87 control word 0x037F), adds and subtracts with
// qzpc_ee_add / qzpc_ee_sub, and divides and takes square roots with the calls below. Only the
// main thread runs in the console float mode: other host threads must not use the fast add.
//
// Every operation reads an operand whose exponent field is 255 as the largest finite value with
// its sign and one whose exponent field is 0 as a zero with its sign; every result is finite.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>

// The largest finite single (3.4028234663852886e38) as a pattern.
inline constexpr uint32_t kQzpcEeMaxBits = 0x7F7FFFFFu;

// MXCSR bits of the console float mode: round toward zero (0x6000), FTZ (0x8000), DAZ (0x0040).
inline constexpr uint32_t kQzpcEeMxcsrBits = 0xE040u;
// x87 control word of the console float mode: 64-bit precision, round to nearest, all masked.
inline constexpr uint16_t kQzpcEeX87Control = 0x037F;

// Operand masks of the fast add, indexed by (exponent field of a) - (exponent field of b) + 255:
// entries 0..510 for the first operand, 511..1021 for the second. Each clears the bits of the
// operand with the smaller exponent that lie below the one guard bit the console adder keeps.
extern const std::array<uint32_t, 1022> qzpc_ee_addmask;

extern "C" {

// a + b by the console's integer adder, on bit patterns. It preserves every register except the
// result (EAX) and the flags, so the fast add calls it from inline code without spilling anything;
// an ordinary call with the C calling convention works too.
uint32_t qzpc_ee_add_slow_bits(uint32_t a, uint32_t b);

// a / b; divisor zero gives the largest finite value with the sign of (a XOR b) sign bits.
// Rounds to nearest.
float qzpc_ee_div(float a, float b);
// Square root of |x|, rounded to nearest.
float qzpc_ee_sqrt(float x);
// a / sqrt(|b|), rounded to nearest; b zero gives the largest finite value with a's sign.
float qzpc_ee_rsqrt(float a, float b);

}  // extern "C"

inline uint32_t qzpc_ee_bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

inline float qzpc_ee_float(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

namespace qzpc_ee_detail {

// Calls the integer adder with its register-preserving convention. The call's return address is
// pushed below the red zone, which a leaf function may be using.
inline uint32_t call_slow(uint32_t a, uint32_t b) {
  uint32_t r;
  __asm__("lea -128(%%rsp), %%rsp\n\t"
          "call qzpc_ee_add_slow_bits\n\t"
          "lea 128(%%rsp), %%rsp"
          : "=a"(r)
          : "D"(a), "S"(b)
          : "cc");
  return r;
}

inline float add_bits(uint32_t a, uint32_t b) {
  const int d = static_cast<int>((a >> 23) & 0xFFu) - static_cast<int>((b >> 23) & 0xFFu);
  const float sum = qzpc_ee_float(a & qzpc_ee_addmask[d + 255]) +
                    qzpc_ee_float(b & qzpc_ee_addmask[d + 255 + 511]);
  if (__builtin_expect((qzpc_ee_bits(sum) & 0x7F800000u) == 0x7F800000u, 0))
    return qzpc_ee_float(call_slow(a, b));
  return sum;
}

}  // namespace qzpc_ee_detail

// The console's a + b: two table loads, two ANDs, one host add and one compare. Exact to the
// integer adder in the console float mode.
inline float qzpc_ee_add(float a, float b) {
  return qzpc_ee_detail::add_bits(qzpc_ee_bits(a), qzpc_ee_bits(b));
}

// The console's a - b: the add with b's sign flipped.
inline float qzpc_ee_sub(float a, float b) {
  return qzpc_ee_detail::add_bits(qzpc_ee_bits(a), qzpc_ee_bits(b) ^ 0x80000000u);
}

// The console's float-to-integer conversion: truncates toward zero, NaN gives 0, values of 2^31 or
// more give 0x7FFFFFFF and values below -2^31 give 0x80000000 (as the vector unit's ftoi).
inline int32_t qzpc_ee_ftoi(float f) {
  if (f != f) return 0;
  if (f >= 2147483648.0f) return 0x7FFFFFFF;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

// True when the calling thread's MXCSR holds the console float mode.
bool qzpc_ee_float_mode_active();

// Puts the calling thread into the console float mode for its lifetime and restores the previous
// MXCSR and x87 control word after (for tests and benchmarks; start-up sets the mode for good).
class QzpcEeFloatModeScope {
 public:
  QzpcEeFloatModeScope();
  ~QzpcEeFloatModeScope();
  QzpcEeFloatModeScope(const QzpcEeFloatModeScope&) = delete;
  QzpcEeFloatModeScope& operator=(const QzpcEeFloatModeScope&) = delete;

 private:
  uint32_t saved_mxcsr_;
  uint16_t saved_x87_;
};

// Runs host float code that needs the host's own rules (round to nearest, denormals kept) from
// inside the console float mode: clears the rounding, FTZ and DAZ bits of MXCSR for its lifetime
// when any is set, and restores them after. Nested or outside the console mode it changes nothing.
class QzpcNearestFloatScope {
 public:
  QzpcNearestFloatScope();
  ~QzpcNearestFloatScope();
  QzpcNearestFloatScope(const QzpcNearestFloatScope&) = delete;
  QzpcNearestFloatScope& operator=(const QzpcNearestFloatScope&) = delete;

 private:
  uint32_t saved_mxcsr_;
};
