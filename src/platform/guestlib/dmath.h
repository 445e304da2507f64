// The game library's double-precision maths: arc cosine, natural and decimal logarithm, power,
// square root and scaling by a power of two, by the console runtime's algorithms (those of
// fdlibm 5.3) with every floating-point operation done by the software doubles of
// softdouble.h. Results therefore follow that arithmetic (truncation, no subnormals, overflow to
// infinity), not a host maths library. Domain errors give the library's NaN record packed (or a
// propagated NaN), poles infinities; nothing is reported and no state is kept.
//
// C++ types: the guest-address bodies and the kernels take and give doubles as their 64-bit
// binary64 patterns in uint64_t (as the console passes them); the qzpc_ee_* entry points take and
// give host doubles and only copy their bits.
#pragma once
#include <cstdint>

// ---- Entry points for native callers (host doubles) ----
double qzpc_ee_acos(double x);
double qzpc_ee_log(double x);
double qzpc_ee_log10(double x);
double qzpc_ee_pow(double x, double y);
double qzpc_ee_dsqrt(double x);
double qzpc_ee_fabs(double x);  // clears the sign bit, no arithmetic

// ---- Guest-address bodies (bit patterns) ----
uint64_t func_00528ae0(uint64_t x);              // arc cosine (guest 0x528AE0)
uint64_t func_005290a0(uint64_t x);              // natural logarithm (guest 0x5290A0)
uint64_t func_00529578(uint64_t x);              // decimal logarithm (guest 0x529578)
uint64_t func_005296f0(uint64_t x, uint64_t y);  // x to the power y (guest 0x5296F0)
uint64_t func_0052a8c8(uint64_t x);              // square root (guest 0x52A8C8)

// ---- Kernels (native only) ----
uint64_t dlibm_004476b0(uint64_t x);             // natural logarithm
uint64_t dlibm_00448a00(uint64_t x);             // square root, rounded to nearest
uint64_t dlibm_00441d70(uint64_t x, int32_t n);  // x * 2^n
