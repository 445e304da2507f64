// The console float rules as the engine's maths writes them: add and sub are console adds, a
// plain `*` is the host product in the console float mode, div and root the console's divide and
// square root, neg flips the sign bit. Private to the engine's maths sources.
#pragma once
#include <cstdint>

#include "platform/runtime/ee_float.h"

namespace sgf {

inline float add(float a, float b) { return qzpc_ee_add(a, b); }
inline float sub(float a, float b) { return qzpc_ee_sub(a, b); }
inline float div(float a, float b) { return qzpc_ee_div(a, b); }
inline float root(float a) { return qzpc_ee_sqrt(a); }
inline float neg(float a) { return qzpc_ee_float(qzpc_ee_bits(a) ^ 0x80000000u); }
inline uint32_t bits(float a) { return qzpc_ee_bits(a); }
inline float pattern(uint32_t u) { return qzpc_ee_float(u); }
// (a + b) + c, the engine's usual three-term sum.
inline float add3(float a, float b, float c) { return add(add(a, b), c); }

}  // namespace sgf
