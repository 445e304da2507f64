// The effect maths on the emulated vector unit: quaternion product, normalising, rotation rows of
// a quaternion, Euler angles, the x and y rotations and their combination, and axis-angle rows.
// Every operation goes through the unit's operations, in the order the console's code takes.
#include <cstring>

#include "Graphics/Effect/eff_misc.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"

namespace {

constexpr int X = kQzVu0X, Y = kQzVu0Y, Z = kQzVu0Z, W = kQzVu0W, XYZ = X | Y | Z, XYZW = kQzVu0XYZW;
constexpr int kAcc = kQzVu0Acc;
constexpr int kLx = 0, kLy = 1, kLz = 2, kLw = 3;  // broadcast lanes
constexpr int kPer = kQzVu0PerLane;

void load(int r, float x, float y, float z, float w) {
  float* d = qzpc_vu0.vf[r];
  d[0] = x, d[1] = y, d[2] = z, d[3] = w;
}

// The reciprocal square root as the Q register takes it: NaN gives 0, beyond the float range the
// largest float, denormals 0.
float clamped_q(float q) {
  const uint32_t u = qzpc_ee_bits(q);
  const uint32_t magnitude = u & 0x7FFFFFFFu;
  if (magnitude > 0x7F800000u) return 0.0f;
  if (magnitude >= 0x7F800000u) return qzpc_ee_float((u & 0x80000000u) | kQzpcEeMaxBits);
  if ((u & 0x7F800000u) == 0) return 0.0f;
  return q;
}

// Rows 0 to 3 from 16 floats into the registers r0..r0+3.
void load_rows(int r0, const float* in) {
  for (int i = 0; i < 4; ++i) std::memcpy(qzpc_vu0.vf[r0 + i], in + 4 * i, 16);
}

// VF17 = (1, 1, 1, 2): the ones of VF00.w.
void load_ones() { qz_vu0_add_s(17, XYZW, 0, 0, kLw); }

}  // namespace

void effMiscQuatMultiplyVU() {
  // w = ((a.w b.w - a.x b.x) - a.y b.y) - a.z b.z, in VF12.w.
  qz_vu0_mul_s(12, W, 10, 11, kPer);
  qz_vu0_mul_s(13, XYZ, 10, 11, kPer);
  qz_vu0_sub_s(12, W, 12, 13, kLx);
  qz_vu0_sub_s(12, W, 12, 13, kLy);
  qz_vu0_sub_s(12, W, 12, 13, kLz);
  // xyz = ((a.yzx b.zxy + b.xyz a.w) + a.xyz b.w) - b.yzx a.zxy.
  qz_vu0_opmula_s(10, 11);
  qz_vu0_madd_s(kAcc, XYZ, 11, 10, kLw);
  qz_vu0_madd_s(kAcc, XYZ, 10, 11, kLw);
  qz_vu0_opmsub_s(10, 11, 10);
  qz_vu0_move_s(10, W, 12);
}

void effMiscNormalizeVU() {
  // n = ((w² + x²) + y²) + z², in VF12.w.
  qz_vu0_mul_s(12, XYZW, 10, 10, kPer);
  qz_vu0_add_s(12, W, 12, 12, kLx);
  qz_vu0_add_s(12, W, 12, 12, kLy);
  qz_vu0_add_s(12, W, 12, 12, kLz);
  qzpc_vu0.q = clamped_q(qzpc_ee_rsqrt(1.0f, qzpc_vu0.vf[12][3]));
  qz_vu0_mulq_s(10, XYZW, 10);
}

void effMiscBuildRotationVU() {
  qz_vu0_add_s(12, XYZW, 10, 10, kPer);  // 2q
  qz_vu0_mul_s(13, XYZW, 10, 12, kPer);  // (2x², 2y², 2z², 2w²)
  qz_vu0_mul_s(14, XYZW, 10, 12, kLx);   // (2x², 2xy, 2xz, 2wx)
  qz_vu0_mul_s(15, XYZW, 10, 12, kLy);   // (2xy, 2y², 2yz, 2wy)
  qz_vu0_mul_s(16, XYZW, 10, 12, kLz);   // (2xz, 2yz, 2z², 2wz)
  load_ones();
  // Row 0: ((1 - 2y²) - 2z², 2xy - 2wz, 2xz + 2wy, 0).
  qz_vu0_sub_s(28, X, 17, 13, kLy);
  qz_vu0_sub_s(28, X, 28, 13, kLz);
  qz_vu0_sub_s(28, Y, 14, 16, kLw);
  qz_vu0_add_s(28, Z, 14, 15, kLw);
  // Row 1: (2xy + 2wz, (1 - 2x²) - 2z², 2yz - 2wx, 0).
  qz_vu0_add_s(29, X, 15, 16, kLw);
  qz_vu0_sub_s(29, Y, 17, 13, kLx);
  qz_vu0_sub_s(29, Y, 29, 13, kLz);
  qz_vu0_sub_s(29, Z, 15, 14, kLw);
  // Row 2: (2xz - 2wy, 2yz + 2wx, (1 - 2x²) - 2y², 0).
  qz_vu0_sub_s(30, X, 16, 15, kLw);
  qz_vu0_add_s(30, Y, 16, 14, kLw);
  qz_vu0_sub_s(30, Z, 17, 13, kLx);
  qz_vu0_sub_s(30, Z, 30, 13, kLy);
  for (int r = 28; r <= 30; ++r) qzpc_vu0.vf[r][3] = 0.0f;
  qz_vu0_move_s(31, XYZW, 0);
}

void effMiscEulerToQuatVU(float a, float b, float c) {
  const float ha = -0.5f * a, hb = -0.5f * b, hc = -0.5f * c;
  const float ca = func_0052e6d8(ha), sa = func_0052e878(ha);
  const float cb = func_0052e6d8(hb), sb = func_0052e878(hb);
  const float cc = func_0052e6d8(hc), sc = func_0052e878(hc);
  load(12, sb, sb, cb, cb);
  load(13, sc, cc, sc, cc);
  qz_vu0_mul_s(14, XYZW, 12, 13, kPer);  // (sb sc, sb cc, cb sc, cb cc)
  const float* p = qzpc_vu0.vf[14];
  load(15, p[3], -p[2], p[1], -p[0]);  // (cb cc, -(cb sc), sb cc, -(sb sc))
  load(16, ca, sa, 0.0f, 0.0f);
  // q = ca x (sb sc, sb cc, cb sc, cb cc) + sa x (cb cc, -cb sc, sb cc, -sb sc).
  qz_vu0_mul_s(kAcc, XYZW, 14, 16, kLx);
  qz_vu0_madd_s(10, XYZW, 15, 16, kLy);
}

void effMiscRotateXVU(float angle) {
  const float c = func_0052e6d8(angle), s = func_0052e878(angle);
  load(28, 1.0f, 0.0f, 0.0f, 0.0f);
  load(29, 0.0f, c, s, 0.0f);
  load(30, 0.0f, -s, c, 0.0f);
  load(31, 0.0f, 0.0f, 0.0f, 1.0f);
}

void effMiscRotateYVU(float angle) {
  const float c = func_0052e6d8(angle), s = func_0052e878(angle);
  load(24, c, 0.0f, -s, 0.0f);
  load(25, 0.0f, 1.0f, 0.0f, 0.0f);
  load(26, s, 0.0f, c, 0.0f);
  load(27, 0.0f, 0.0f, 0.0f, 1.0f);
}

void effMiscCombineRotationVU() {
  for (int r = 28; r <= 31; ++r) {
    // r = ((r.x VF24 + r.y VF25) + r.z VF26) + r.w VF27.
    qz_vu0_mul_s(kAcc, XYZW, 24, r, kLx);
    qz_vu0_madd_s(kAcc, XYZW, 25, r, kLy);
    qz_vu0_madd_s(kAcc, XYZW, 26, r, kLz);
    qz_vu0_madd_s(r, XYZW, 27, r, kLw);
  }
}

void effMiscAxisAngleMatrix(float angle, const float* axis, float* out) {
  load(10, axis[0], axis[1], axis[2], 0.0f);
  effMiscNormalizeVU();
  const float c = func_0052e6d8(angle), s = func_0052e878(angle);
  load(18, c, s, 0.0f, 0.0f);
  load_ones();
  qz_vu0_sub_s(18, Z, 17, 18, kLx);       // t = 1 - c, in VF18.z
  qz_vu0_mul_s(13, XYZ, 10, 10, kPer);    // (x², y², z²)
  qz_vu0_sub_s(14, XYZ, 17, 13, kPer);    // (1 - x², 1 - y², 1 - z²)
  qz_vu0_mul_s(14, XYZ, 14, 18, kLx);     // ... x c
  qz_vu0_add_s(15, XYZ, 13, 14, kPer);    // the diagonal: x² + (1 - x²) c, ...
  qz_vu0_mul_s(16, XYZ, 10, 10, kLx);     // (x², xy, xz)
  qz_vu0_mul_s(19, XYZ, 10, 10, kLy);     // (xy, y², yz)
  qz_vu0_mul_s(21, XYZ, 10, 10, kLz);     // (xz, yz, z²)
  qz_vu0_mul_s(16, XYZ, 16, 18, kLz);     // ... x t
  qz_vu0_mul_s(19, XYZ, 19, 18, kLz);
  qz_vu0_mul_s(21, XYZ, 21, 18, kLz);
  qz_vu0_mul_s(22, XYZ, 10, 18, kLy);     // (s x, s y, s z)
  // Rows in VF20 (row 0), VF23 (row 1), VF12 (row 2); row 3 from VF00.
  load(20, 0.0f, 0.0f, 0.0f, 0.0f);
  load(23, 0.0f, 0.0f, 0.0f, 0.0f);
  load(12, 0.0f, 0.0f, 0.0f, 0.0f);
  qz_vu0_move_s(20, X, 15);
  qz_vu0_add_s(20, Y, 16, 22, kLz);  // (xy) t + s z
  qz_vu0_sub_s(20, Z, 16, 22, kLy);  // (xz) t - s y
  qz_vu0_sub_s(23, X, 19, 22, kLz);  // (xy) t - s z
  qz_vu0_move_s(23, Y, 15);
  qz_vu0_add_s(23, Z, 19, 22, kLx);  // (yz) t + s x
  qz_vu0_add_s(12, X, 21, 22, kLy);  // (xz) t + s y
  qz_vu0_sub_s(12, Y, 21, 22, kLx);  // (yz) t - s x
  qz_vu0_move_s(12, Z, 15);
  std::memcpy(out, qzpc_vu0.vf[20], 16);
  std::memcpy(out + 4, qzpc_vu0.vf[23], 16);
  std::memcpy(out + 8, qzpc_vu0.vf[12], 16);
  std::memcpy(out + 12, qzpc_vu0.vf[0], 16);
}

void effMiscAxisAngleVU(float angle, const float* axis) {
  alignas(16) float m[16];
  effMiscAxisAngleMatrix(angle, axis, m);
  load_rows(28, m);
}
