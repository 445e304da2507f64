// The line queries' shared pieces: the line constants, the one-sided line/triangle test, the hit
// record, and the clipped descent of a two-child split (plane sectors and tree nodes alike).
// Sums and differences follow the console float rules; products are plain (console float mode).
#pragma once
#include <cstdint>
#include <cstdio>

#include "sg/collision/coll.h"
#include "sg/sg_float.h"

namespace coll {

struct Line {
  float s[3], d[3];
  float rc[3];   // 1 / d, 0 where d is exactly 0
  float tol[3];  // 1e-6 x max(|start|, |end|)
};

inline Line make_line(const float* start, const float* end) {
  Line l;
  for (int a = 0; a < 3; ++a) {
    l.s[a] = start[a];
    l.d[a] = sgf::sub(end[a], start[a]);
    l.rc[a] = l.d[a] != 0.0f ? sgf::div(1.0f, l.d[a]) : 0.0f;
    const float m0 = coll_magnitude(start[a]), m1 = coll_magnitude(end[a]);
    l.tol[a] = 0.000001f * (m0 > m1 ? m0 : m1);
  }
  return l;
}

// The one-sided test: true with the distance (t / det) when the segment crosses the triangle
// against its normal (q - p) x (r - p), within the relative tolerance 1e-5.
inline bool line_triangle(const Line& l, const float* p, const float* q, const float* r, float* distance) {
  using namespace sgf;
  const float e1[3] = {sub(q[0], p[0]), sub(q[1], p[1]), sub(q[2], p[2])};
  const float e2[3] = {sub(r[0], p[0]), sub(r[1], p[1]), sub(r[2], p[2])};
  const float* d = l.d;
  const float pv[3] = {sub(d[1] * e2[2], d[2] * e2[1]), sub(d[2] * e2[0], d[0] * e2[2]), sub(d[0] * e2[1], d[1] * e2[0])};
  const float det = add3(e1[0] * pv[0], e1[1] * pv[1], e1[2] * pv[2]);
  if (det <= 0.00000001f) return false;
  const float low = det * -0.00001f;
  const float high = sub(det, low);
  const float tv[3] = {sub(l.s[0], p[0]), sub(l.s[1], p[1]), sub(l.s[2], p[2])};
  const float u = add3(pv[0] * tv[0], pv[1] * tv[1], pv[2] * tv[2]);
  if (u < low || u > high) return false;
  const float qv[3] = {sub(tv[1] * e1[2], tv[2] * e1[1]), sub(tv[2] * e1[0], tv[0] * e1[2]),
                       sub(tv[0] * e1[1], tv[1] * e1[0])};
  const float v = add3(d[0] * qv[0], d[1] * qv[1], d[2] * qv[2]);
  if (v < low || add(v, u) > high) return false;
  const float t = add3(e2[0] * qv[0], e2[1] * qv[1], e2[2] * qv[2]);
  if (t < low || t > high) return false;
  *distance = div(t, det);
  return true;
}

// The unit normal of (q - p) x (r - p); a zero cross product stays zero.
inline SgV3d unit_normal(const float* p, const float* q, const float* r) {
  using namespace sgf;
  const float e1[3] = {sub(q[0], p[0]), sub(q[1], p[1]), sub(q[2], p[2])};
  const float e2[3] = {sub(r[0], p[0]), sub(r[1], p[1]), sub(r[2], p[2])};
  const float n[3] = {sub(e1[1] * e2[2], e1[2] * e2[1]), sub(e1[2] * e2[0], e1[0] * e2[2]),
                      sub(e1[0] * e2[1], e1[1] * e2[0])};
  const float len = root(add3(n[0] * n[0], n[1] * n[1], n[2] * n[2]));
  const float k = len > 0.0f ? div(1.0f, len) : len;
  return SgV3d{n[0] * k, n[1] * k, n[2] * k};
}

// The hit record's point, index and vertex addresses (the normal is the caller's).
inline void place_hit(CollTriangleHit* hit, GuestAddress pa, GuestAddress qa, GuestAddress ra, int32_t index) {
  const float* p = qz_guest_ptr<float>(pa);
  hit->point = SgV3d{p[0], p[1], p[2]};
  hit->index = index;
  hit->vertices[0] = pa;
  hit->vertices[1] = qa;
  hit->vertices[2] = ra;
}

// Fills the hit record from the three vertex positions (guest addresses) and the index.
inline void fill_hit(CollTriangleHit* hit, GuestAddress pa, GuestAddress qa, GuestAddress ra, int32_t index) {
  hit->normal = unit_normal(qz_guest_ptr<float>(pa), qz_guest_ptr<float>(qa), qz_guest_ptr<float>(ra));
  place_hit(hit, pa, qa, ra, index);
}

// The start and end vertex arrays of a morph blend and its weight (fourth x fifth word); false
// when a target index lies outside the geometry's morph targets.
inline bool morph_blend(const SgpGeometry* geometry, const SgpInterpolator* interp, GuestAddress* a, GuestAddress* b,
                        float* w) {
  // Mend: target indices outside the geometry's morph targets give no hit instead of reading past
  // the array.
  const int32_t n = geometry->numMorphTargets;
  if (interp->startMorphTarget < 0 || interp->startMorphTarget >= n || interp->endMorphTarget < 0 ||
      interp->endMorphTarget >= n)
    return false;
  const auto* targets = qz_guest_ptr<SgpMorphTarget>(geometry->morphTarget);
  *a = targets[interp->startMorphTarget].verts;
  *b = targets[interp->endMorphTarget].verts;
  *w = interp->recipTime * interp->position;
  return true;
}

// The triangle's three vertices blended start + (end - start) x w into `out`, and their addresses.
inline void blend_triangle(GuestAddress a, GuestAddress b, float w, const SgpTriangle& t, float (*out)[3],
                           GuestAddress* at) {
  for (int k = 0; k < 3; ++k) {
    const float* va = qz_guest_ptr<float>(a + 12u * t.vertIndex[k]);
    const float* vb = qz_guest_ptr<float>(b + 12u * t.vertIndex[k]);
    for (int x = 0; x < 3; ++x) out[k][x] = sgf::add(va[x], sgf::sub(vb[x], va[x]) * w);
    at[k] = qz_h2g(out[k]);
  }
}

// The axis index of a split's byte offset (0 x, 4 y, 8 z; the low two bits ignored).
inline int split_axis(uint32_t offset) {
  const int a = static_cast<int>((offset & kCollAxisMask) >> 2);
  return a < 3 ? a : 2;  // mend: the unused offset 12 reads z instead of past the vector
}

// A walk entry: a child (sector address or tree reference) and the part [t0, t1] of the segment
// that still reaches it.
template <class Child>
struct Entry {
  Child child;
  float t0, t1;
};

// One bounded walk stack. A push beyond its room drops the far branch (logged once per stack kind):
// deeper data than the walk was made for must not write past the frame.
template <class Child, int N>
struct Stack {
  Entry<Child> e[N];
  int n = 0;
};

inline void log_overflow(const char* what) {
  static bool logged[2] = {false, false};
  const int k = what[0] == 's' ? 0 : 1;
  if (logged[k]) return;
  logged[k] = true;
  std::fprintf(stderr, "collision: %s walk deeper than its stack; far branches dropped\n", what);
}

// The clipped descent at one split for the top entry: it goes on with the child the segment
// enters first, and a push keeps the other for later with the part of the segment that reaches it.
template <class Child, int N>
inline void descend(Stack<Child, N>& st, const Line& l, int axis, float leftBound, float rightBound, Child left,
                    Child right, const char* what) {
  using namespace sgf;
  Entry<Child>& top = st.e[st.n - 1];
  const float t0 = top.t0, t1 = top.t1;
  const float p0 = add(l.s[axis], l.d[axis] * t0);
  const float p1 = add(l.s[axis], l.d[axis] * t1);
  const float lo = add(leftBound, l.tol[axis]);
  const float hi = sub(rightBound, l.tol[axis]);
  const float rc = l.rc[axis];
  Child nearChild, farChild;
  float nearT1, farT0;
  if (l.d[axis] > 0.0f) {
    if (p1 < hi) { top.child = left; return; }
    if (p0 > lo) { top.child = right; return; }
    nearChild = left, farChild = right;
    nearT1 = p1 > lo ? add(t1, sub(lo, p1) * rc) : t1;
    farT0 = p0 < hi ? add(t0, sub(hi, p0) * rc) : t0;
  } else {
    if (p1 > lo) { top.child = right; return; }
    if (p0 < hi) { top.child = left; return; }
    nearChild = right, farChild = left;
    nearT1 = p1 < hi ? add(t1, sub(hi, p1) * rc) : t1;
    farT0 = p0 > lo ? add(t0, sub(lo, p0) * rc) : t0;
  }
  if (st.n == N) {
    // Mend: the stack is full, so the far branch is dropped instead of written past the frame.
    log_overflow(what);
    top.child = nearChild;
    top.t1 = nearT1;
    return;
  }
  top.child = farChild;
  top.t0 = farT0;
  st.e[st.n++] = Entry<Child>{nearChild, t0, nearT1};
}

// The walk of one collision tree from [t0, t1]: `leaf(first, count)` is called for each reached
// leaf, nearest first, and returns false to end the walk; the walk then returns false.
template <int N, class Leaf>
inline bool walk_tree(const CollTree* tree, const Line& l, float t0, float t1, Leaf&& leaf) {
  // A tree without nodes is one leaf of all its triangles; a count of 255 there is a leaf too
  // (mend: the count byte would otherwise read as a node of an absent node array).
  const bool single = tree->numNodes == 0;
  const CollTreeRef root{0, single ? static_cast<uint8_t>(tree->numTriangles & 0xFF) : kCollRefNode, 0};
  const CollTreeNode* nodes = single ? nullptr : qz_guest_ptr<CollTreeNode>(tree->nodes);
  Stack<const CollTreeRef*, N> st;
  st.e[st.n++] = Entry<const CollTreeRef*>{&root, t0, t1};
  while (st.n > 0) {
    while (st.e[st.n - 1].child->count == kCollRefNode && st.e[st.n - 1].child != (single ? &root : nullptr)) {
      const CollTreeNode* node = &nodes[st.e[st.n - 1].child->index];
      const int axis = split_axis(node->left.flags);
      descend(st, l, axis, node->leftBound, node->rightBound, &node->left, &node->right, "tree");
    }
    const CollTreeRef* ref = st.e[--st.n].child;
    if (!leaf(ref->index, ref->count)) return false;
  }
  return true;
}

}  // namespace coll
