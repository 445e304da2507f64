// Console float arithmetic for the maths routines, written so that each formula reads as the
// routine computes it: `+` and `-` are the console add, `*` is the host multiply in the console
// float mode (round toward zero, FTZ, DAZ), `/` is the console divide, comparisons are the host's
// ordered comparisons. Operations run in the order written, innermost parentheses first.
// Private to the maths sources of this folder.
#pragma once
#include <bit>
#include <cstdint>

#include "platform/runtime/ee_float.h"

namespace qzpc_fmath {

// A single-precision value under the console float rules.
struct Cf {
  float v;
};

// The constant with the given pattern. The routines' decimal constants were converted to single
// precision by truncation, so they are written as their patterns.
constexpr Cf K(uint32_t bits) { return Cf{std::bit_cast<float>(bits)}; }

inline uint32_t bits(Cf a) { return std::bit_cast<uint32_t>(a.v); }
inline Cf from_bits(uint32_t u) { return Cf{std::bit_cast<float>(u)}; }
// The pattern as a signed word (hx) and without its sign bit (ix).
inline int32_t hword(Cf a) { return static_cast<int32_t>(bits(a)); }
inline uint32_t iword(Cf a) { return bits(a) & 0x7FFFFFFFu; }

inline Cf operator+(Cf a, Cf b) { return Cf{qzpc_ee_add(a.v, b.v)}; }
inline Cf operator-(Cf a, Cf b) { return Cf{qzpc_ee_sub(a.v, b.v)}; }
inline Cf operator*(Cf a, Cf b) { return Cf{a.v * b.v}; }
inline Cf operator/(Cf a, Cf b) { return Cf{qzpc_ee_div(a.v, b.v)}; }
// Negation flips the sign bit; it is not an arithmetic operation.
inline Cf operator-(Cf a) { return from_bits(bits(a) ^ 0x80000000u); }

inline bool operator<(Cf a, Cf b) { return a.v < b.v; }
inline bool operator<=(Cf a, Cf b) { return a.v <= b.v; }
inline bool operator>(Cf a, Cf b) { return a.v > b.v; }
inline bool operator>=(Cf a, Cf b) { return a.v >= b.v; }
inline bool operator==(Cf a, Cf b) { return a.v == b.v; }

inline Cf abs(Cf a) { return from_bits(bits(a) & 0x7FFFFFFFu); }
// The value with the low 12 bits of its pattern cleared: the head of a head-and-tail split.
inline Cf lo_clear(Cf a) { return from_bits(bits(a) & 0xFFFFF000u); }

// Truncation toward zero that saturates as the console's conversion does.
inline int32_t to_int(Cf a) {
  if (a.v >= 2147483648.0f) return INT32_MAX;
  if (a.v <= -2147483648.0f) return INT32_MIN;
  if (a.v != a.v) return INT32_MIN;
  return static_cast<int32_t>(a.v);
}
// The host conversion, which rounds toward zero in the console float mode.
inline Cf to_float(int32_t n) { return Cf{static_cast<float>(n)}; }

inline constexpr Cf kZero = K(0x00000000u);
inline constexpr Cf kHalf = K(0x3F000000u);
inline constexpr Cf kOne = K(0x3F800000u);
inline constexpr Cf kTwo = K(0x40000000u);
inline constexpr Cf kHuge = K(0x7149F2C9u);  // 1.0e30
inline constexpr Cf kTiny = K(0x0DA2425Fu);  // 1.0e-30
inline constexpr uint32_t kMaxBits = kQzpcEeMaxBits;

}  // namespace qzpc_fmath
