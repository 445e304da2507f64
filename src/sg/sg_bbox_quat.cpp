// Bounding boxes of point sets, and rotation quaternions: from a matrix, from an axis and angle,
// their product, vectors rotated by them, and the slerp set-up with its console-exact arc cosine.
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_math.h"

using namespace sgf;

namespace {

// Builds bounding boxes from points and does quaternion arithmetic through the add, sub and div
// helpers, where the order of operations is part of the result. Matrix conversion divides by a
// large component, leaving matrices without a positive trace to rwcQuatFromDominant. Axis-angle
// rotation makes a quaternion and joins it to the old one through rwcQuatMultiply. The slerp
// set-up picks the shorter arc, then either asks for a linear blend or scales both ends in
// advance.
constexpr int32_t kQuatPlugin = 405;
constexpr uint32_t kHalfDegToRad = 0x3C0EFA35;  // pi / 360

// Treats x, y and z as three consecutive floats; c must be 0 to 2.
float& comp(SgV3d& v, int c) { return (&v.x)[c]; }
float comp(const SgV3d& v, int c) { return (&v.x)[c]; }
float at(const SgMatrix* m, int r, int c) {
  const SgV3d* rows[3] = {&m->right, &m->up, &m->at};
  return comp(*rows[r], c);
}

// The box must already hold a point. Comparisons with NaN are false, so a NaN component leaves its
// axis unchanged.
void grow(SgBBox* box, const SgV3d& p) {
  for (int c = 0; c < 3; ++c)
    if (comp(p, c) > comp(box->upper, c)) comp(box->upper, c) = comp(p, c);
  for (int c = 0; c < 3; ++c)
    if (comp(box->lower, c) > comp(p, c)) comp(box->lower, c) = comp(p, c);
}

}  // namespace

// ---- Boxes ----

SgBBox* qzsg_SgBBoxCalculate(SgBBox* box, const SgV3d* points, int32_t count) {
  // With no points the box keeps whatever it held.
  if (count <= 0) return box;
  box->upper = box->lower = points[0];
  for (int32_t i = 1; i < count; ++i) grow(box, points[i]);
  return box;
}
QZ_NATIVE(0x4C7A50, qzsg_SgBBoxCalculate, "pppi");

SgBBox* qzsg_SgBBoxInitialize(SgBBox* box, const SgV3d* point) {
  box->upper = box->lower = *point;
  return box;
}
QZ_HOSTFN(qzsg_SgBBoxInitialize, "ppp");

SgBBox* qzsg_SgBBoxAddPoint(SgBBox* box, const SgV3d* point) {
  grow(box, *point);
  return box;
}
QZ_HOSTFN(qzsg_SgBBoxAddPoint, "ppp");

// Points on a face count as inside. Negating the inside test makes a NaN coordinate return 0.
int32_t qzsg_SgBBoxContainsPoint(const SgBBox* box, const SgV3d* point) {
  for (int c = 0; c < 3; ++c)
    if (!(comp(box->lower, c) <= comp(*point, c) && comp(*point, c) <= comp(box->upper, c))) return 0;
  return 1;
}
QZ_HOSTFN(qzsg_SgBBoxContainsPoint, "ipp");

// ---- Quaternions ----

int32_t qzsg_SgtQuatConvertFromMatrix(SgtQuat* q, const SgMatrix* m) {
  // Null input returns 0 without recording an error, unlike qzsg_SgtQuatRotate.
  if (!q || !m) return 0;
  const float t = add3(at(m, 0, 0), at(m, 1, 1), at(m, 2, 2));
  // A positive trace means w is above one half, so dividing by s is well conditioned. The identity
  // gives t = 3, s = 2, w = 1 and x = y = z = 0.
  if (t > 0.0f) {
    const float s = root(add(t, 1.0f));
    const float k = div(0.5f, s);
    q->w = s * 0.5f;
    q->x = sub(at(m, 1, 2), at(m, 2, 1)) * k;
    q->y = sub(at(m, 2, 0), at(m, 0, 2)) * k;
    q->z = sub(at(m, 0, 1), at(m, 1, 0)) * k;
    return 1;
  }
  const float a = at(m, 0, 0), b = at(m, 1, 1), c = at(m, 2, 2);
  const float big = (a > b || a != a || b != b) ? a : b;
  // Ties go to the later axis: three equal values give 2, and a = b above c gives 1.
  const int axis = c >= big ? 2 : (b >= a ? 1 : 0);
  rwcQuatFromDominant(q, m, axis);
  return 1;
}
QZ_NATIVE(0x4BDCB0, qzsg_SgtQuatConvertFromMatrix, "ipp");

SgtQuat* rwcQuatFromDominant(SgtQuat* q, const SgMatrix* m, int i) {
  // The cyclic indices let one body serve all three axes: i = 1 gives j = 2 and k = 0.
  const int j = (i + 1) % 3, k = (i + 2) % 3;
  const float t = sub(at(m, i, i), add(at(m, j, j), at(m, k, k)));
  // For a half turn about x, with diagonal 1, -1, -1 and i = 0, t is 3, s is 2, v[0] is 1 and w is
  // 0.
  const float s = root(add(t, 1.0f));
  float v[3];
  v[i] = s * 0.5f;
  const float f = div(0.5f, s);
  q->w = sub(at(m, j, k), at(m, k, j)) * f;
  v[j] = add(at(m, i, j), at(m, j, i)) * f;
  v[k] = add(at(m, i, k), at(m, k, i)) * f;
  q->x = v[0];
  q->y = v[1];
  q->z = v[2];
  return q;
}

// The fixed-axis entries do not check the diagonal, so the caller must already know which element
// is largest.
SgtQuat* qzsg_rwcQuatFromMatrixX(SgtQuat* q, const SgMatrix* m) { return rwcQuatFromDominant(q, m, 0); }
QZ_HOSTFN(qzsg_rwcQuatFromMatrixX, "ppp");
SgtQuat* qzsg_rwcQuatFromMatrixY(SgtQuat* q, const SgMatrix* m) { return rwcQuatFromDominant(q, m, 1); }
QZ_NATIVE(0x4BDBB0, qzsg_rwcQuatFromMatrixY, "ppp");
SgtQuat* qzsg_rwcQuatFromMatrixZ(SgtQuat* q, const SgMatrix* m) { return rwcQuatFromDominant(q, m, 2); }
QZ_NATIVE(0x4BDC30, qzsg_rwcQuatFromMatrixZ, "ppp");

SgtQuat* qzsg_SgtQuatRotate(SgtQuat* q, const SgV3d* axis, float angle, int32_t combine) {
  if (!q || !axis) {
    sg_error(kQuatPlugin, kSgErrNullPointer);
    return nullptr;
  }
  // The unsigned cast turns negative values into large ones, so one test rejects both ends of the
  // range and q stays untouched.
  if (static_cast<uint32_t>(combine) >= 3) {
    sg_error(kQuatPlugin, kSgErrBadParam);
    return nullptr;
  }
  // A quaternion holds the sine and cosine of half the rotation: 90 degrees becomes pi / 4 here.
  const float h = angle * pattern(kHalfDegToRad);
  const float sn = func_0052e878(h);
  const float cs = func_0052e6d8(h);
  SgV3d u{0.0f, 0.0f, 0.0f};
  qzsg_SgV3dNormalize(&u, axis);
  const SgtQuat r{u.x * sn, u.y * sn, u.z * sn, cs};
  const SgtQuat old = *q;
  // The product depends on operand order: pre-concat computes old times new, the remaining mode
  // new times old.
  if (combine == CombineReplace)
    *q = r;
  else if (combine == CombinePreConcat)
    rwcQuatMultiply(q, &old, &r);
  else
    rwcQuatMultiply(q, &r, &old);
  return q;
}
QZ_NATIVE(0x4BDDE0, qzsg_SgtQuatRotate, "pppxi");

void rwcQuatMultiply(SgtQuat* out, const SgtQuat* p, const SgtQuat* q) {
  // Copying both operands lets out be the same object as p or q.
  const SgtQuat a = *p, b = *q;
  const float x = add(add(add(sub(a.y * b.z, a.z * b.y), a.w * b.x), a.x * b.w), 0.0f);
  const float y = add(add(add(sub(a.z * b.x, a.x * b.z), a.w * b.y), a.y * b.w), 0.0f);
  const float z = add(add(add(sub(a.x * b.y, a.y * b.x), a.w * b.z), a.z * b.w), 0.0f);
  const float w = sub(a.w * b.w, add3(a.x * b.x, a.y * b.y, a.z * b.z));
  out->w = w;
  out->x = x;
  out->y = y;
  out->z = z;
}

SgV3d* qzsg_SgtQuatTransformVectors(SgV3d* out, const SgV3d* in, int32_t count, const SgtQuat* q) {
  const float qx = q->x, qy = q->y, qz = q->z, qw = q->w;
  const float n = add3(qx * qx, qy * qy, qz * qz);
  // The sum below is t * v + 2(q.v)q + 2w(q x v). A quarter turn about z has t = 0 and bz = 1,
  // taking (1, 0, 0) to (0, 1, 0). A non-unit q also scales by its squared length.
  const float t = sub(qw * qw, n);
  const float u = add(qw, qw);
  const float bx = qx * u, by = qy * u, bz = qz * u;
  if (count < 1) return out;
  for (int32_t i = 0; i < count; ++i) {
    // The input is read in full before the output is written, so out may equal in.
    const float vx = in[i].x, vy = in[i].y, vz = in[i].z;
    const float d = add3(qx * vx, qy * vy, qz * vz);
    const float g = add(d, d);
    out[i].x = add(add(t * vx, add(qx * g, sub(vz * by, bz * vy))), 0.0f);
    out[i].y = add(add(t * vy, add(qy * g, sub(bz * vx, bx * vz))), 0.0f);
    out[i].z = add(add(t * vz, add(qz * g, sub(bx * vy, by * vx))), 0.0f);
  }
  return out;
}
QZ_NATIVE(0x4BE1E0, qzsg_SgtQuatTransformVectors, "pppip");

// ---- Slerp set-up ----

float sg_slerp_acos(float c) {
  // Without the sign bit, magnitudes compare as integers: 0x3F800000 is 1.0 and 0x3F000000 is 0.5.
  const uint32_t hx = bits(c), ix = hx & 0x7FFFFFFFu;
  if (ix >= 0x3F800000u) return static_cast<int32_t>(hx) > 0 ? 0.0f : pattern(0x40490FDBu);
  if (ix < 0x3F000000u) {
    if (ix <= 0x23000000u) return pattern(0x3FC90FDBu);
    const float r = qz_anim_asin_ratio(c * c);
    const float p = r * c;
    return sub(pattern(0x3FC90FDAu), sub(c, sub(pattern(0x33A22168u), p)));
  }
  // Uses acos(c) = 2 asin(sqrt((1 - c) / 2)): c = 0.5 gives z = 0.25, a root of 0.5 and an angle
  // of pi / 3.
  const float z = sub(1.0f, c) * 0.5f;
  const float r = qz_anim_asin_ratio(z);
  const float s = func_0052c398(z);
  // Clearing the low 12 bits makes h * h exact, so g = (z - h * h) / (s + h) recovers the part of
  // the root that h lost.
  const float h = pattern(bits(s) & 0xFFFFF000u);
  const float e = sub(z, h * h);
  const float g = div(e, add(s, h));
  const float a = add(h, add(g, r * s));
  return a + a;  // a doubling is exact
}

int32_t qzsg_SgtQuatPrepareSlerp(const SgtQuat* from, const SgtQuat* to, SgtQuatSlerpState* state) {
  state->from = *from;
  const float d = add(add3(from->x * to->x, from->y * to->y, from->z * to->z), from->w * to->w);
  float c;
  // q and -q are the same rotation, so negating the target takes the shorter arc: d = -0.8 gives c
  // = 0.8. The clamp absorbs rounding beyond 1.
  if (d < 0.0f) {
    c = d < -1.0f ? 1.0f : neg(d);
    state->to = SgtQuat{neg(to->x), neg(to->y), neg(to->z), neg(to->w)};
  } else {
    c = d > 1.0f ? 1.0f : d;
    state->to = *to;
  }
  // Mend: NaN ends take no branch of the arc cosine and would divide by sin 0; they blend linearly.
  if ((bits(c) & 0x7FFFFFFFu) > 0x7F800000u) {
    state->angle = 0.0f;
    state->smallAngle = 1;
    return 1;
  }
  const float theta = sg_slerp_acos(c);
  state->angle = theta;
  // Near a cosine of 1 the sine approaches 0, so the ends stay unscaled and the flag asks for a
  // linear blend. The return value repeats this flag.
  state->smallAngle = c >= pattern(0x3F7FFF58u) ? 1 : 0;
  if (state->smallAngle) return 1;
  const float k = div(1.0f, qz_anim_sin(theta));
  float* f = &state->from.x;
  for (int i = 0; i < 8; ++i) f[i] = f[i] * k;  // from then to: the record holds them in that order
  return 0;
}
QZ_HOSTFN(qzsg_SgtQuatPrepareSlerp, "ippp");
// The game's own entry point of the set-up runs this same body.
QZ_NATIVE(0x4BE310, qzsg_SgtQuatPrepareSlerp, "ippp");
