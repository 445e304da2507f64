// A camera's derived state from its frame's world matrix: view matrix, z scale and shift,
// frustum corners, planes and bounding box, every step in the console's float rules.
#include <cstring>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_camera.h"
#include "sg/sg_float.h"
#include "sg/sg_lifecycle.h"

namespace {

using namespace sgf;

// Copying the four bytes avoids reading guest memory through a float pointer.
float word_float(GuestAddress a) {
  float f;
  std::memcpy(&f, qz_g2h(a), 4);
  return f;
}
// The camera must have a frame: the offset is added without a check for 0.
const SgMatrix& ltm(const SgCamera* c) { return *qz_guest_ptr<SgMatrix>(c->frame + kSgFrameLtm); }

SgV3d vsub(const SgV3d& a, const SgV3d& b) { return {sub(a.x, b.x), sub(a.y, b.y), sub(a.z, b.z)}; }
SgV3d vadd(const SgV3d& a, const SgV3d& b) { return {add(a.x, b.x), add(a.y, b.y), add(a.z, b.z)}; }
SgV3d vscale(const SgV3d& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
SgV3d vneg(const SgV3d& a) { return {neg(a.x), neg(a.y), neg(a.z)}; }
// Operand order decides the direction: swapping u and v flips the normal, and with it the plane's
// outer side.
SgV3d cross(const SgV3d& u, const SgV3d& v) {
  return {sub(u.y * v.z, u.z * v.y), sub(u.z * v.x, u.x * v.z), sub(u.x * v.y, u.y * v.x)};
}
// Scales by the reciprocal length, so the input must not have zero length, as it would with
// coinciding corners.
SgV3d normalise(const SgV3d& n) {
  const float len = root(add(add(n.x * n.x, n.y * n.y), n.z * n.z));
  const float s = div(1.0f, len);
  return vscale(n, s);
}
float dot(const SgV3d& n, const SgV3d& c) { return add(add(n.x * c.x, n.y * c.y), n.z * c.z); }

// The distance is the normal's dot product with a corner on the plane, so dot(normal, point) minus
// distance is positive outside. Each closest flag is 1 for a non-negative component: normal (0, 0,
// -1) gives 1, 1, 0.
void set_plane(SgFrustumPlane& p, const SgV3d& normal, const SgV3d& corner, bool far_plane) {
  p.normal = normal;
  p.distance = dot(normal, corner);
  // For ordinary numbers n >= -n answers the same as n >= 0: 0.5 passes and -0.5 does not.
  if (far_plane) {
    p.closestX = normal.x >= neg(normal.x);
    p.closestY = normal.y >= neg(normal.y);
    p.closestZ = normal.z >= neg(normal.z);
  } else {
    p.closestX = normal.x >= 0.0f;
    p.closestY = normal.y >= 0.0f;
    p.closestZ = normal.z >= 0.0f;
  }
}

// The view matrix's first two columns from the scale and offset of each axis, and the third.
void build_view(SgCamera* c, float sx, float ox, float sy, float oy) {
  const SgMatrix& m = ltm(c);
  const SgV3d &R = m.right, &U = m.up, &A = m.at, &P = m.pos;
  SgMatrix& V = c->viewMatrix;
  V.right.x = add(A.x * ox, R.x * sx);
  V.up.x = add(A.y * ox, R.y * sx);
  V.at.x = add(A.z * ox, R.z * sx);
  // Moves the origin to the camera and adds 0.5 - ox. In perspective without a view offset ox is
  // 0.5, so this leaves nothing extra and x / z runs from 0 to 1 across the window; in parallel ox
  // is 0 and the 0.5 centres the image.
  V.pos.x = sub(0.5f, add(add3(V.right.x * P.x, V.up.x * P.y, V.at.x * P.z), ox));
  V.right.y = add(A.x * oy, U.x * sy);
  V.up.y = add(A.y * oy, U.y * sy);
  V.at.y = add(A.z * oy, U.z * sy);
  V.pos.y = sub(0.5f, add(add3(V.right.y * P.x, V.up.y * P.y, V.at.y * P.z), oy));
  V.right.z = A.x;
  V.up.z = A.y;
  V.at.z = A.z;
  // Makes z the distance from the camera along its at axis.
  V.pos.z = neg(add3(P.x * A.x, P.y * A.y, P.z * A.z));
  qzsg_SgMatrixOptimize(&V, nullptr);
}

}  // namespace

// Solves for scale and shift so that near lands on h and far on g, the device range drawn in by a
// ten-thousandth at each end. Parallel with near 1, far 2 and device range 0 to 1: scale 0.9998,
// shift -0.9997, giving 0.0001 and 0.9999. Near and far must differ.
SgCamera* qzsg_CameraUpdateZShiftScale(SgCamera* c) {
  const float zN = word_float(kSgDeviceZNear), zF = word_float(kSgDeviceZFar);
  const float e = sub(zF, zN) * pattern(0x38D1B717);
  const float g = sub(zF, e), h = add(e, zN);
  float a = c->nearPlane, b = c->farPlane;
  // Perspective maps 1/z instead of z, so neither plane may be at 0.
  if (c->projection == kSgPerspective) {
    a = div(1.0f, c->nearPlane);
    b = div(1.0f, c->farPlane);
  }
  c->zScale = div(sub(g, h), sub(b, a));
  c->zShift = sub(add(h, g), add(a, b) * c->zScale) * 0.5f;
  return c;
}

// A window of 0.5 has reciprocal 2, so sx is -1; a view offset x of 0.1 then gives ox 0.6. The
// signs differ for x and y because the offset shifts the eye against right but along up.
SgCamera* qzsg_CameraBuildPerspViewMatrix(SgCamera* c) {
  const float sx = c->recipViewWindow.x * -0.5f;
  const float ox = sub(0.5f, sx * c->viewOffset.x);
  const float sy = c->recipViewWindow.y * -0.5f;
  const float oy = add(sy * c->viewOffset.y, 0.5f);
  build_view(c, sx, ox, sy, oy);
  return c;
}

SgCamera* qzsg_CameraBuildParallelViewMatrix(SgCamera* c) {
  const float sx = c->recipViewWindow.x * -0.5f;
  const float tx = neg(c->viewOffset.x) * sx;
  const float sy = c->recipViewWindow.y * -0.5f;
  const float ty = sy * c->viewOffset.y;
  build_view(c, sx, tx, sy, ty);
  return c;
}

// Corners 0 to 3 lie on the near plane and 4 to 7 on the far one, in the same order round the
// window; the plane code below relies on that numbering.
SgCamera* qzsg_CameraSync(SgCamera* c) {
  const SgMatrix& m = ltm(c);
  const SgV3d &R = m.right, &U = m.up, &A = m.at, &P = m.pos;
  const SgV2d w = c->viewWindow, o = c->viewOffset;
  const float n = c->nearPlane, f = c->farPlane;
  SgV3d* k = c->corners;
  const bool perspective = c->projection == kSgPerspective;
  if (perspective) {
    qzsg_CameraBuildPerspViewMatrix(c);
    const SgV3d rx = vscale(R, w.x), uy = vscale(U, w.y);
    const SgV3d rx2 = vscale(rx, 2.0f), uy2 = vscale(uy, 2.0f);
    SgV3d d[4];
    d[0] = vadd(uy, vadd(rx, A));
    d[1] = vsub(d[0], rx2);
    d[2] = vsub(d[1], uy2);
    d[3] = vadd(rx2, d[2]);
    // The eye moves by q while the window at distance 1 stays put: a corner is P + q + z * (d -
    // q), which is P + d when z is 1.
    const SgV3d q = vadd(vscale(U, o.y), vscale(R, neg(o.x)));
    const SgV3d b = vadd(P, q);
    for (int i = 0; i < 4; ++i) {
      const SgV3d dq = vsub(d[i], q);
      const SgV3d nd{n * dq.x, n * dq.y, n * dq.z};
      k[i] = vadd(nd, b);
      k[i + 4] = vadd(vscale(dq, f), b);
    }
  } else {
    qzsg_CameraBuildParallelViewMatrix(c);
    static const float kSx[4] = {1, -1, -1, 1}, kSy[4] = {1, 1, -1, -1};
    for (int layer = 0; layer < 2; ++layer) {
      const float z = layer ? f : n;
      // The same rule in camera space: no shift at z = 1, and for an offset x of 0.2 at z = 3 a
      // shift of 0.4.
      const float bx = sub(1.0f, z) * neg(o.x), by = sub(1.0f, z) * o.y;
      for (int i = 0; i < 4; ++i) {
        SgV3d& p = k[4 * layer + i];
        p.x = kSx[i] > 0 ? add(bx, w.x) : sub(bx, w.x);
        p.y = kSy[i] > 0 ? add(by, w.y) : sub(by, w.y);
        p.z = z;
      }
    }
    // The parallel corners were built in camera space and are turned into world space in place;
    // the perspective ones already are.
    qzsg_SgV3dTransformPoints(k, k, 8, &m);
  }
  SgFrustumPlane* pl = c->planes;
  set_plane(pl[0], A, k[4], true);
  set_plane(pl[1], vneg(A), k[0], false);
  // The cross products are ordered so that normals point out of the frustum when right x up equals
  // at, as the sphere test expects.
  const SgV3d n2 = normalise(cross(vsub(k[1], k[5]), vsub(k[6], k[5])));
  const SgV3d n3 = normalise(cross(vsub(k[4], k[5]), vsub(k[1], k[5])));
  set_plane(pl[2], n2, k[1], false);
  set_plane(pl[3], n3, k[1], false);
  if (perspective) {
    set_plane(pl[4], normalise(cross(vsub(k[3], k[7]), vsub(k[4], k[7]))), k[3], false);
    set_plane(pl[5], normalise(cross(vsub(k[6], k[7]), vsub(k[3], k[7]))), k[3], false);
  } else {
    // Opposite sides of a parallel frustum share a direction, so negating the first two normals is
    // enough; corner 3 lies on both remaining sides.
    set_plane(pl[4], vneg(n2), k[3], false);
    set_plane(pl[5], vneg(n3), k[3], false);
  }
  qzsg_SgBBoxCalculate(&c->frustumBox, k, 8);
  return c;
}
