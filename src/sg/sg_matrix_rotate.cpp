// Rotation, scaling, translation and arbitrary transforms combined with a matrix (replace,
// pre-concatenate: the new transform applies first, post-concatenate: it applies after), and the
// rotation query (axis, angle in degrees, centre).
#include <cstring>

#include "platform/guestlib/engine_shims.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_math.h"

using namespace sgf;

namespace {

// Builds a rotation, scale or translation and either stores it in a matrix or combines it with
// what is there, and also recovers axis, angle and centre from a matrix. The combining calls check
// the mode before touching m and return null on a bad one, with qzsg_SgMatrixRotate leaving the
// check to the routine it calls. Rotations and general transforms go through a full product, while
// scales and translations edit the affected rows directly. Each path also adjusts the type flags,
// because inversion relies on them instead of looking at the values.
constexpr uint32_t kDegToRad = 0x3C8EFA35;    // 0.017453292
constexpr uint32_t kRadToDeg = 0x42652EE0;    // 57.295776
// Compared with twice the sine of the angle, so 0.01 means a sine of 0.005, roughly 0.3 degrees
// away from a half turn.
constexpr uint32_t kNear180 = 0x3C23D70A;     // 0.01

// A combine value other than 0, 1, 2 (compared unsigned) is refused with the engine's error.
bool combine_ok(int32_t combine) {
  if (static_cast<uint32_t>(combine) <= CombinePostConcat) return true;
  qzsg_rwcReportError(kSgCorePlugin, kSgErrBadParam);
  return false;
}

// m = T x m or m x T by the vector-unit product, with the flags f afterwards.
void concat(SgMatrix* m, const SgMatrix* t, int32_t combine, uint32_t f) {
  // m is operand and destination at once, so the product must finish reading it before storing.
  // The flags are written afterwards from f, which the caller worked out from the old m.
  if (combine == CombinePreConcat)
    qzsg_rwcVu0MatrixProduct(m, t, m);
  else
    qzsg_rwcVu0MatrixProduct(m, m, t);
  m->flags = f;
}

}  // namespace

// Expects a unit axis, with c1 = 1 - cos and s = sin. The diagonal 1 - (1 - x*x) * c1 equals cos +
// x*x * c1. For the z axis at 90 degrees, c1 = 1 and s = 1 give right = (0, 1, 0), up = (-1, 0, 0)
// and at = (0, 0, 1).
SgMatrix* qzsg_SgMatrixRotateOneMinusCosineSine(SgMatrix* m, const SgV3d* axis, float c1, float s, int32_t combine) {
  if (!combine_ok(combine)) return nullptr;
  const float x = axis->x, y = axis->y, z = axis->z;
  SgMatrix t;
  // Clearing everything also makes the position zero, so the rotation is about the origin.
  std::memset(&t, 0, sizeof t);
  t.right = SgV3d{sub(1.0f, sub(1.0f, x * x) * c1), add((x * y) * c1, s * z), sub((x * z) * c1, s * y)};
  t.up = SgV3d{sub((x * y) * c1, s * z), sub(1.0f, sub(1.0f, y * y) * c1), add((y * z) * c1, s * x)};
  t.at = SgV3d{add((x * z) * c1, s * y), sub((y * z) * c1, s * x), sub(1.0f, c1 * sub(1.0f, z * z))};
  t.flags = kMatrixTypeOrthonormal;
  if (combine == CombineReplace)
    std::memcpy(m, &t, sizeof t);
  else
    concat(m, &t, combine, m->flags & kMatrixTypeOrthonormal);
  return m;
}
QZ_NATIVE(0x4C2FC0, qzsg_SgMatrixRotateOneMinusCosineSine, "pppxxi");

SgMatrix* qzsg_SgMatrixRotate(SgMatrix* m, const SgV3d* axis, float angle, int32_t combine) {
  // The angle arrives in degrees: 90 becomes about 1.5708.
  const float radians = angle * pattern(kDegToRad);
  SgV3d unit{0.0f, 0.0f, 0.0f};
  // The matrix formula holds only for a unit axis, so the caller's axis is normalised into a local
  // and left unchanged.
  qzsg_rwcV3dNormalizeReciprocal(&unit, axis);
  const float c = func_0052e6d8(radians);
  const float c1 = sub(1.0f, c);
  const float s = func_0052e878(radians);
  qzsg_SgMatrixRotateOneMinusCosineSine(m, &unit, c1, s, combine);
  return m;
}
QZ_NATIVE(0x4C31B0, qzsg_SgMatrixRotate, "pppxi");

SgMatrix* qzsg_SgMatrixScale(SgMatrix* m, const SgV3d* s, int32_t combine) {
  if (!combine_ok(combine)) return nullptr;
  switch (combine) {
    case CombineReplace:
      m->right = SgV3d{s->x, 0.0f, 0.0f};
      m->up = SgV3d{0.0f, s->y, 0.0f};
      m->at = SgV3d{0.0f, 0.0f, s->z};
      m->pos = SgV3d{0.0f, 0.0f, 0.0f};
      break;
    case CombinePreConcat:
      // Scaling first multiplies each row by its own factor and leaves the position alone.
      m->right = SgV3d{m->right.x * s->x, m->right.y * s->x, m->right.z * s->x};
      m->up = SgV3d{m->up.x * s->y, m->up.y * s->y, m->up.z * s->y};
      m->at = SgV3d{m->at.x * s->z, m->at.y * s->z, m->at.z * s->z};
      break;
    default:
      // Scaling afterwards multiplies columns, position included. With s = (2, 1, 1) and pos = (3,
      // 0, 0) the position becomes (6, 0, 0), where the other order keeps 3.
      for (SgV3d* r : {&m->right, &m->up, &m->at, &m->pos}) *r = SgV3d{r->x * s->x, r->y * s->y, r->z * s->z};
      break;
  }
  // The type bits are dropped without looking at s, so even a scale of (1, 1, 1) clears them.
  m->flags &= ~kMatrixTypeMask;
  return m;
}
QZ_NATIVE(0x4C33D0, qzsg_SgMatrixScale, "pppi");

SgMatrix* qzsg_SgMatrixTranslate(SgMatrix* m, const SgV3d* t, int32_t combine) {
  if (!combine_ok(combine)) return nullptr;
  switch (combine) {
    case CombineReplace:
      m->right = SgV3d{1.0f, 0.0f, 0.0f};
      m->up = SgV3d{0.0f, 1.0f, 0.0f};
      m->at = SgV3d{0.0f, 0.0f, 1.0f};
      m->pos = *t;
      // The basis is exact, so both orthonormal bits are set, while identity is not claimed
      // because t may be non-zero.
      m->flags = (m->flags & ~kMatrixTypeMask) | kMatrixTypeOrthonormal;
      return m;
    case CombinePreConcat: {
      // The offset is turned by m's basis before it is added. If right is (0, 1, 0), t = (1, 0, 0)
      // moves the position by (0, 1, 0); the default case would move it by (1, 0, 0). The indexing
      // relies on x, y and z lying next to each other.
      float* p = &m->pos.x;
      for (int c = 0; c < 3; ++c) {
        const float* r = &m->right.x;
        const float* u = &m->up.x;
        const float* a = &m->at.x;
        p[c] = add(add3(t->x * r[c], t->y * u[c], t->z * a[c]), p[c]);
      }
      break;
    }
    default:
      m->pos.x = add(m->pos.x, t->x);
      m->pos.y = add(m->pos.y, t->y);
      m->pos.z = add(m->pos.z, t->z);
      break;
  }
  // A translation leaves the basis alone, so the normal and orthogonal bits stay valid and only
  // identity is withdrawn.
  m->flags &= ~kMatrixFlagIdentity;
  return m;
}
QZ_NATIVE(0x4C35D0, qzsg_SgMatrixTranslate, "pppi");

SgMatrix* qzsg_SgMatrixTransform(SgMatrix* m, const SgMatrix* other, int32_t combine) {
  if (!combine_ok(combine)) return nullptr;
  // Replacing copies the flags too, and memmove allows other to be m. When combining, a flag
  // survives only if both matrices have it.
  if (combine == CombineReplace)
    std::memmove(m, other, sizeof(SgMatrix));
  else
    concat(m, other, combine, m->flags & other->flags);
  return m;
}
QZ_NATIVE(0x4C3760, qzsg_SgMatrixTransform, "pppi");

SgMatrix* qzsg_SgMatrixQueryRotate(SgMatrix* m, SgV3d* axis, float* angle, SgV3d* centre) {
  const SgV3d r = m->right, u = m->up, a = m->at;
  // The trace of a rotation is 1 + 2 cos, so d is 2 cos. The differences in w have length 2 sin,
  // so atan2(k, d) needs no division by 2.
  const float d = sub(add3(r.x, u.y, a.z), 1.0f);
  const SgV3d w{sub(u.z, a.y), sub(a.x, r.z), sub(r.y, u.x)};
  const float k = qzsg_SgV3dLength(&w);
  // With no sine part there is no direction to read, so the axis is zero; for an identity basis it
  // stays so, with angle 0.
  if (k > 0.0f) {
    const float q = div(1.0f, k);
    *axis = SgV3d{w.x * q, w.y * q, w.z * q};
  } else {
    *axis = SgV3d{0.0f, 0.0f, 0.0f};
  }
  *angle = static_cast<float>(qzpc_rw_atan2(k, d)) * pattern(kRadToDeg);
  // Near a half turn w fades to nothing, so the axis is read from sums of opposite elements
  // instead. The d test keeps angles near 0, where k is small too, out of this branch.
  if (k <= pattern(kNear180) && d <= 0.0f) {
    SgV3d v;
    // The largest diagonal element marks the largest axis component, which keeps v well away from
    // zero. For a half turn about y the diagonal is (-1, 1, -1), v is (0, 4, 0) and the axis is
    // (0, 1, 0).
    if (r.x > u.y && r.x > a.z) {
      const float h = add(1.0f, r.x);
      v = SgV3d{add(h, h), add(r.y, u.x), add(r.z, a.x)};
    } else if (!(r.x > u.y) && u.y > a.z) {
      const float h = add(1.0f, u.y);
      v = SgV3d{add(u.x, r.y), add(h, h), add(u.z, a.y)};
    } else {
      const float h = add(1.0f, a.z);
      v = SgV3d{add(a.x, r.z), add(a.y, u.z), add(h, h)};
    }
    // This is the squared length; the next line takes its root before inverting.
    const float len = add3(v.x * v.x, v.y * v.y, v.z * v.z);
    const float q = div(1.0f, func_0052c398(len));
    *axis = SgV3d{v.x * q, v.y * q, v.z * q};
  }
  // The centre is the point m leaves in place: pos * (I - basis)^-1.
  SgMatrix s;
  std::memset(&s, 0, sizeof s);
  s.right = SgV3d{sub(1.0f, r.x), sub(0.0f, r.y), sub(0.0f, r.z)};
  s.up = SgV3d{sub(0.0f, u.x), sub(1.0f, u.y), sub(0.0f, u.z)};
  s.at = SgV3d{sub(0.0f, a.x), sub(0.0f, a.y), sub(1.0f, a.z)};
  SgMatrix t;
  std::memset(&t, 0, sizeof t);
  qzsg_MatrixInvertGeneric(&t, &s);
  *centre = t.pos;
  const SgV3d* rows[3] = {&t.right, &t.up, &t.at};
  for (int i = 0; i < 3; ++i) {
    centre->x = add(centre->x, rows[i]->x * (&m->pos.x)[i]);
    centre->y = add(centre->y, rows[i]->y * (&m->pos.x)[i]);
    centre->z = add(centre->z, rows[i]->z * (&m->pos.x)[i]);
  }
  return m;
}
QZ_HOSTFN(qzsg_SgMatrixQueryRotate, "ppppp");
