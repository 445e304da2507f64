// Vector arithmetic of the after-image code under the console float rules: adds through the
// console add, products as plain multiplies in the console float mode, lengths and normalising
// through the engine.
#pragma once
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace effafter {

inline SgV3d add(const SgV3d& a, const SgV3d& b) {
  return SgV3d{qzpc_ee_add(a.x, b.x), qzpc_ee_add(a.y, b.y), qzpc_ee_add(a.z, b.z)};
}
inline SgV3d sub(const SgV3d& a, const SgV3d& b) {
  return SgV3d{qzpc_ee_sub(a.x, b.x), qzpc_ee_sub(a.y, b.y), qzpc_ee_sub(a.z, b.z)};
}
inline SgV3d scale(const SgV3d& a, float k) { return SgV3d{a.x * k, a.y * k, a.z * k}; }
inline float dot(const SgV3d& a, const SgV3d& b) {
  return qzpc_ee_add(qzpc_ee_add(a.x * b.x, a.y * b.y), a.z * b.z);
}
inline SgV3d cross(const SgV3d& a, const SgV3d& b) {
  SgV3d out;
  rwcCross(&out, &a, &b);
  return out;
}
inline float length(const SgV3d& a) { return qzsg_SgV3dLength(&a); }
inline SgV3d unit(const SgV3d& a) {
  SgV3d out;
  qzsg_SgV3dNormalize(&out, &a);
  return out;
}
// (a + b) / 2 and (a + b + c + d) / 4.
inline SgV3d mean(const SgV3d& a, const SgV3d& b) { return scale(add(a, b), 0.5f); }
inline SgV3d mean(const SgV3d& a, const SgV3d& b, const SgV3d& c, const SgV3d& d) {
  return scale(add(add(add(a, b), c), d), 0.25f);
}

}  // namespace effafter
