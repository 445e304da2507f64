// The game library's single-precision maths: the console runtime's routines (the single-precision
// conversion of fdlibm, built for the console float format) computed with the console float
// rules and the console's own constant patterns, so that results match the console bit for bit.
// There are no infinity or NaN branches: an exponent field of 255 is an ordinary number and an
// exponent field of 0 is zero. Domain errors give the console's values. Each function is the
// native body of the guest function at the address in its name.
//
// The routines compute in the console float mode of the calling thread (round toward zero, FTZ,
// DAZ), which start-up sets on the main thread.
#pragma once
#include <cstdint>

// ---- Trigonometry, square root and helpers ----
float func_0052e878(float x);  // sine
float func_0052e6d8(float x);  // cosine
float func_0052e930(float x);  // tangent
float func_0052c398(float x);  // square root (bit by bit on the mantissa, rounded to nearest)
float func_0052e788(float x);  // absolute value: clears the sign bit
float func_00523980(float a, float b);  // copy sign: magnitude of a, sign bit of b
float func_005239a8(float x, int32_t n);  // x * 2^n by exponent arithmetic
float func_0052e7a0(float x);  // floor

// Kernels on [-pi/4, pi/4]; y is the tail of the reduced argument.
float func_0052dc48(float x, float y, int32_t iy);  // sine kernel (iy = 0: y is zero)
float func_0052d2d8(float x, float y);              // cosine kernel
float func_0052dd40(float x, float y, int32_t k);   // k = 1: tangent, k = -1: -1/tangent

// Reduction by pi/2: writes the head and tail of the remainder to y[0], y[1] and returns the
// quadrant number n, with x ~ n * pi/2 + y[0] + y[1].
int32_t func_0052c000(float x, float* y);
// Reduction of huge arguments on 8-bit chunks: x[0..nx-1] are the chunks of the argument scaled
// by 2^-e0, ipio2 the bytes of 2/pi one per word; writes y[0] (and y[1] for prec >= 1) and
// returns the quadrant number modulo 8.
int32_t func_0052d428(const float* x, float* y, int32_t e0, int32_t nx, int32_t prec,
                      const int32_t* ipio2);

// The first 66 bytes of the fraction of 2/pi, one per word, as the reduction reads them.
extern const int32_t qzpc_fmath_two_over_pi[66];

// ---- Inverse trigonometry, logarithm and power ----
float func_0052e408(float x);           // arc tangent
float func_0052b380(float y, float x);  // two-argument arc tangent of y / x
float func_0052afe8(float x);           // arc sine
float func_0052abd8(float x);           // arc cosine
float func_0052b548(float x);           // natural logarithm
float func_0052b800(float x, float y);  // x to the power y

// The guest library's entry points, which pass their arguments on unchanged.
float func_0052e9e8(float x);           // arc cosine
float func_0052ea00(float x);           // arc sine
float func_0052ea18(float y, float x);  // two-argument arc tangent
float func_0052ea30(float x);           // natural logarithm
