// Vector unit 0 in macro mode. Game code writes and reads the register file directly and calls one
// operation per vector instruction with register numbers (0 to 31). Results follow the unit's
// float rules: no denormals, infinities or NaNs, overflow clamps to the largest finite value.
//
// Two paths behind one interface: packed SSE in the console float mode with a repair of special
// results (qzpc_vu0_simd = 1), and a lane-by-lane reference in double precision with explicit
// clamping (qzpc_vu0_simd = 0, for runs without the console float mode).
#pragma once
#include <cstdint>

struct QzpcVu0 {
  // VF00..VF31, lanes x, y, z, w; VF00 holds (0, 0, 0, 1) and is never written.
  alignas(16) float vf[32][4];
  alignas(16) float acc[4];     // ACC
  float q;                      // Q
};

extern "C" {

extern QzpcVu0 qzpc_vu0;
// 1: the SIMD path; set once at start-up by qzpc_vu0_simd_init.
extern int32_t qzpc_vu0_simd;

}  // extern "C"

// Field masks: x = 8, y = 4, z = 2, w = 1; a lane whose bit is clear keeps its previous value.
inline constexpr int kQzVu0X = 8, kQzVu0Y = 4, kQzVu0Z = 2, kQzVu0W = 1, kQzVu0XYZW = 15;
// Destination number of the accumulator (ACC) for the arithmetic operations below.
inline constexpr int kQzVu0Acc = 32;
// Broadcast selector: per lane, or lane 0..3 (x..w) of the second source for every lane.
inline constexpr int kQzVu0PerLane = -1;

// Selects the SIMD path when `on` is non-zero and the calling thread is in the console float mode.
void qzpc_vu0_simd_init(int on);

// fd = fs + ft(bc), fs - ft(bc), fs * ft(bc), ACC + fs * ft(bc), ACC - fs * ft(bc).
void qz_vu0_add_s(int fd, int mask, int fs, int ft, int bc);
void qz_vu0_sub_s(int fd, int mask, int fs, int ft, int bc);
void qz_vu0_mul_s(int fd, int mask, int fs, int ft, int bc);
void qz_vu0_madd_s(int fd, int mask, int fs, int ft, int bc);
void qz_vu0_msub_s(int fd, int mask, int fs, int ft, int bc);
// fd = fs * Q.
void qz_vu0_mulq_s(int fd, int mask, int fs);
// fd = fs with special values repaired.
void qz_vu0_move_s(int fd, int mask, int fs);
// The two halves of a cross product: ACC.xyz = fs.yzx * ft.zxy, then fd.xyz = ACC.xyz -
// fs.yzx * ft.zxy; w keeps its value.
void qz_vu0_opmula_s(int fs, int ft);
void qz_vu0_opmsub_s(int fd, int fs, int ft);
// fd = lanes of fs read as signed 32-bit integers, as floats; and back, truncating, with NaN
// giving 0 and out-of-range values saturating.
void qz_vu0_itof_s(int fd, int mask, int fs);
void qz_vu0_ftoi_s(int fd, int mask, int fs);
