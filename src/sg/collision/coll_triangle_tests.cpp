// The exact per-triangle tests of the volume queries: sphere against triangle (with the unit
// normal and the centre's signed plane distance) and axis-aligned box against triangle. Their
// comparison order and strictness decide the touching cases, and every sum keeps its written
// order through the console adder.
#include "platform/runtime/bindings.h"
#include "sg/collision/coll.h"
#include "sg/sg_float.h"

namespace {

using namespace sgf;

bool negative(float x) { return (bits(x) >> 31) != 0; }

// One axis of the sphere test's box rejection: the centre-relative coordinates of the three
// vertices all at or beyond +r, or all strictly below -r.
bool qz_axis_003d9760(float a0, float a1, float a2, float r) {
  const int below = negative(a0) + negative(a1) + negative(a2);
  if (below == 3) return negative(add(a0, r)) && negative(add(a1, r)) && negative(add(a2, r));
  if (below == 0) return !negative(sub(a0, r)) && !negative(sub(a1, r)) && !negative(sub(a2, r));
  return false;
}

// a . b summed y, x, then z, each step from zero.
float qz_dot_003d9760(const float* a, const float* b) {
  return add(add(0.0f, add(add(0.0f, a[1] * b[1]), a[0] * b[0])), a[2] * b[2]);
}

// The squared distance from the centre to the infinite line through P along E, and w = W . Q with
// Q the centre's nearest point of that line (all centre-relative).
float qz_edge_003d9760(const float* p, const float* e, const float* w, float* wq) {
  const float pe = add(add(p[1] * e[1], p[0] * e[0]), p[2] * e[2]);
  const float ee = add(add(e[1] * e[1], e[0] * e[0]), e[2] * e[2]);
  const float t = div(pe, ee);
  const float q[3] = {sub(add(0.0f, p[0]), e[0] * t), sub(add(0.0f, p[1]), e[1] * t), sub(add(0.0f, p[2]), e[2] * t)};
  *wq = qz_dot_003d9760(w, q);
  return add(add(q[1] * q[1], q[0] * q[0]), q[2] * q[2]);
}

// The box's outcode of a point: one bit per face the point lies beyond.
unsigned outcode(const SgBBox& b, const float* p) {
  unsigned c = 0;
  if (p[0] > b.upper.x) c |= 0x01; else if (p[0] < b.lower.x) c |= 0x02;
  if (p[1] > b.upper.y) c |= 0x04; else if (p[1] < b.lower.y) c |= 0x08;
  if (p[2] > b.upper.z) c |= 0x10; else if (p[2] < b.lower.z) c |= 0x20;
  return c;
}

// Whether the line s + t d meets a named face strictly inside its rectangle. For the face normal
// to axis a at the plane offset r[a] (s - plane), the two other axes b must lie strictly between
// the box's sides at the crossing; multiplied through by d[a], whose sign turns the comparisons.
bool face(const float* d, const float* r, const float* rhi, const float* rlo, int a) {
  const bool up = !(d[a] < 0.0f);
  for (int b = 0; b < 3; ++b) {
    if (b == a) continue;
    const float x = d[b] * r[a];
    const float below = d[a] * rhi[b], above = d[a] * rlo[b];
    if (up ? !(x > below && x < above) : !(x < below && x > above)) return false;
  }
  return true;
}

int32_t edge_003d9f30(const SgBBox& box, const float* s, const float* d, unsigned mask) {
  const float rhi[3] = {sub(s[0], box.upper.x), sub(s[1], box.upper.y), sub(s[2], box.upper.z)};
  const float rlo[3] = {sub(s[0], box.lower.x), sub(s[1], box.lower.y), sub(s[2], box.lower.z)};
  for (int bit = 0; bit < 6; ++bit) {
    if (!(mask & (1u << bit))) continue;
    if (face(d, (bit & 1) ? rlo : rhi, rhi, rlo, bit >> 1)) return 1;
  }
  return 0;
}

}  // namespace

int32_t func_004bae00(const float* sphere, const float* p0, const float* p1, const float* p2, float* normal,
                      float* distance) {
  const float r = sphere[3];
  float d[3][3];
  for (int a = 0; a < 3; ++a) {
    d[0][a] = sub(p0[a], sphere[a]);
    d[1][a] = sub(p1[a], sphere[a]);
    d[2][a] = sub(p2[a], sphere[a]);
  }
  for (int a = 0; a < 3; ++a)
    if (qz_axis_003d9760(d[0][a], d[1][a], d[2][a], r)) return 0;
  const float e1[3] = {sub(p1[0], p0[0]), sub(p1[1], p0[1]), sub(p1[2], p0[2])};
  const float e2[3] = {sub(p2[0], p0[0]), sub(p2[1], p0[1]), sub(p2[2], p0[2])};
  normal[0] = sub(e1[1] * e2[2], e1[2] * e2[1]);
  normal[1] = sub(e1[2] * e2[0], e1[0] * e2[2]);
  normal[2] = sub(e1[0] * e2[1], e1[1] * e2[0]);
  const float s = add3(normal[0] * normal[0], normal[1] * normal[1], normal[2] * normal[2]);
  if (s <= 0.0f) return 0;
  const float k = div(1.0f, root(s));
  for (int a = 0; a < 3; ++a) normal[a] = normal[a] * k;
  const float p = add3(normal[0] * d[0][0], normal[1] * d[0][1], normal[2] * d[0][2]);
  if (p < neg(r) || p > r) return 0;
  *distance = neg(p);
  const float r2 = r * r;
  float q[3];
  q[0] = qz_dot_003d9760(d[0], d[0]);
  if (r2 >= q[0]) return 1;
  q[1] = qz_dot_003d9760(d[1], d[1]);
  if (r2 >= q[1]) return 1;
  q[2] = qz_dot_003d9760(d[2], d[2]);
  if (r2 >= q[2]) return 1;
  const int k0 = q[1] > q[0] ? (q[0] > q[2] ? 2 : 0) : (q[1] > q[2] ? 2 : 1);
  static constexpr int kOthers[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  bool outside = true;
  for (int b : kOthers[k0])
    if (q[k0] >= qz_dot_003d9760(d[k0], d[b])) {
      outside = false;
      break;
    }
  if (outside) return 0;
  static constexpr int kEdges[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
  for (const auto& e : kEdges) {
    const float* from = d[e[0]];
    const float along[3] = {sub(d[e[1]][0], from[0]), sub(d[e[1]][1], from[1]), sub(d[e[1]][2], from[2])};
    float w;
    const float m = qz_edge_003d9760(from, along, d[e[2]], &w);
    if (m > r2 && w > m) return 0;
  }
  return 1;
}
QZ_NATIVE(0x4BAE00, func_004bae00, "ipppppp");

int32_t func_004bb5d0(const SgBBox* box, const float* p, const float* q, const float* r) {
  const unsigned cp = outcode(*box, p);
  if (cp == 0) return 1;
  const unsigned cq = outcode(*box, q);
  if (cq == 0) return 1;
  const unsigned cr = outcode(*box, r);
  if (cr == 0) return 1;
  if (cp & cq & cr) return 0;
  const float e1[3] = {sub(q[0], p[0]), sub(q[1], p[1]), sub(q[2], p[2])};
  const float e2[3] = {sub(r[0], p[0]), sub(r[1], p[1]), sub(r[2], p[2])};
  if (!(cp & cq) && edge_003d9f30(*box, p, e1, cp ^ cq)) return 1;
  if (!(cp & cr) && edge_003d9f30(*box, p, e2, cp ^ cr)) return 1;
  if (!(cq & cr)) {
    const float e3[3] = {sub(r[0], q[0]), sub(r[1], q[1]), sub(r[2], q[2])};
    if (edge_003d9f30(*box, q, e3, cq ^ cr)) return 1;
  }
  // The box diagonal most nearly along the normal, against the triangle's interior.
  const float n[3] = {sub(e1[1] * e2[2], e2[1] * e1[2]), sub(e1[2] * e2[0], e2[2] * e1[0]),
                      sub(e1[0] * e2[1], e1[1] * e2[0])};
  const SgBBox& b = *box;
  const bool flipY = negative(n[1]) != negative(n[0]), flipZ = negative(n[2]) != negative(n[0]);
  const float c0[3] = {b.lower.x, flipY ? b.upper.y : b.lower.y, flipZ ? b.upper.z : b.lower.z};
  const float g[3] = {sub(b.upper.x, b.lower.x), flipY ? sub(b.lower.y, b.upper.y) : sub(b.upper.y, b.lower.y),
                      flipZ ? sub(b.lower.z, b.upper.z) : sub(b.upper.z, b.lower.z)};
  const float len = add3(n[0] * g[0], n[1] * g[1], n[2] * g[2]);
  const float w[3] = {sub(c0[0], p[0]), sub(c0[1], p[1]), sub(c0[2], p[2])};
  const float nw = add3(n[0] * w[0], n[1] * w[1], n[2] * w[2]);
  const float qv[3] = {sub(w[1] * g[2], g[1] * w[2]), sub(w[2] * g[0], g[2] * w[0]), sub(w[0] * g[1], g[0] * w[1])};
  const float ww = add3(e2[1] * qv[1], e2[0] * qv[0], e2[2] * qv[2]);
  const float aa = add3(e1[1] * qv[1], e1[0] * qv[0], e1[2] * qv[2]);
  const float nl = neg(len);
  if (len > 0.0f) return nl < nw && nw < 0.0f && nl < ww && ww < 0.0f && aa > 0.0f && sub(ww, aa) > nl;
  return 0.0f < nw && nw < nl && 0.0f < ww && ww < nl && aa < 0.0f && sub(ww, aa) < nl;
}
QZ_NATIVE(0x4BB5D0, func_004bb5d0, "ipppp");
