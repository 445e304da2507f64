// The volume queries' shared pieces: a sphere's or box's walk box and test box, the gap test of a
// sphere against a tree box, and the collision-tree walk that carries a six-bit mask of the sides
// by which the current region still sticks out of the test box. A region inside the test box has
// every triangle under it reported without a test, as one range of the tree's slot order.
#pragma once
#include <cstdint>

#include "sg/collision/coll.h"
#include "sg/collision/coll_line.h"
#include "sg/sg_float.h"

namespace coll {

// lo/hi: the box the walk descends with; tlo/thi: the box the masks are taken against.
struct Volume {
  float lo[3], hi[3];
  float tlo[3], thi[3];
};

// A sphere's walk box is centre +- r, its test box centre +- 0.57 r, which lies inside the sphere.
inline Volume sphere_volume(const float* sphere) {
  using namespace sgf;
  Volume v;
  const float r = sphere[3];
  const float inner = 0.57f * r;
  for (int a = 0; a < 3; ++a) {
    v.lo[a] = sub(sphere[a], r), v.hi[a] = add(sphere[a], r);
    v.tlo[a] = sub(sphere[a], inner), v.thi[a] = add(sphere[a], inner);
  }
  return v;
}
inline Volume box_volume(const SgBBox& box) {
  Volume v;
  for (int a = 0; a < 3; ++a) v.lo[a] = v.tlo[a] = box.lower[a], v.hi[a] = v.thi[a] = box.upper[a];
  return v;
}

// Whether the sphere's centre lies within r of the box: the squared gaps summed x, y, z.
inline bool sphere_reaches(const float* sphere, const SgBBox& box) {
  using namespace sgf;
  float sum = 0.0f;
  for (int a = 0; a < 3; ++a) {
    const float c = sphere[a];
    const float gap = c < box.lower[a] ? sub(box.lower[a], c) : (c > box.upper[a] ? sub(c, box.upper[a]) : 0.0f);
    sum = add(sum, gap * gap);
  }
  return !(sum > sphere[3] * sphere[3]);
}

// The signed distance of the centre from the plane through p along the unit normal n.
inline float plane_distance(const SgV3d& n, const float* centre, const float* p) {
  using namespace sgf;
  return add3(n.x * sub(centre[0], p[0]), n.y * sub(centre[1], p[1]), n.z * sub(centre[2], p[2]));
}

// A sphere's candidate triangle: run through the sphere/triangle test, or, untested, given its unit
// normal and the centre's plane distance. Fills the hit record; false when the test refuses it.
inline bool sphere_hit(const float* sphere, bool tested, GuestAddress pa, GuestAddress qa, GuestAddress ra,
                       int32_t index, CollTriangleHit* hit, float* d) {
  const float* p = qz_guest_ptr<float>(pa);
  const float* q = qz_guest_ptr<float>(qa);
  const float* r = qz_guest_ptr<float>(ra);
  if (tested) {
    if (!func_004bae00(sphere, p, q, r, &hit->normal.x, d)) return false;
  } else {
    hit->normal = unit_normal(p, q, r);
    *d = plane_distance(hit->normal, sphere, p);
  }
  place_hit(hit, pa, qa, ra, index);
  return true;
}

struct MaskEntry {
  const CollTreeRef* ref;
  uint32_t mask;
};

// Walks the tree with the volume: `range(first, count, tested)` is called for each reached leaf
// (tested unless its mask is 0) and for each node whose region lies inside the test box (untested,
// the node's whole slot range), left before right; it returns false to end the walk, and the walk
// then returns false. N is the stack's room; a split that would need more drops its right branch.
template <int N, class Range>
inline bool walk_masked(const CollTree* tree, const Volume& v, Range&& range, const char* what) {
  // Mend: a tree without nodes is one leaf of the low byte of its triangle count, 255 included
  // (a count of 255 would otherwise be read as node 0 of an absent node array).
  const bool single = tree->numNodes == 0;
  const CollTreeRef root{0, single ? static_cast<uint8_t>(tree->numTriangles & 0xFF) : kCollRefNode, 0};
  const CollTreeNode* nodes = single ? nullptr : qz_guest_ptr<CollTreeNode>(tree->nodes);
  uint32_t mask = 0;
  for (int a = 0; a < 3; ++a) {
    if (v.tlo[a] > tree->box.lower[a]) mask |= 1u << (2 * a);
    if (v.thi[a] < tree->box.upper[a]) mask |= 2u << (2 * a);
  }
  MaskEntry st[N];
  int n = 0;
  st[n++] = MaskEntry{&root, mask};
  while (n > 0) {
    MaskEntry& top = st[n - 1];
    const CollTreeRef* ref = top.ref;
    if (ref->count != kCollRefNode || single) {
      --n;
      if (!range(ref->index, ref->count, top.mask != 0)) return false;
      continue;
    }
    if (top.mask == 0) {
      const CollTreeRef* l = ref;
      while (l->count == kCollRefNode) l = &nodes[l->index].left;
      const CollTreeRef* r = ref;
      while (r->count == kCollRefNode) r = &nodes[r->index].right;
      const uint16_t first = l->index;
      const uint16_t count = static_cast<uint16_t>(r->index + r->count - first);
      --n;
      if (!range(first, count, false)) return false;
      continue;
    }
    const CollTreeNode& node = nodes[ref->index];
    const int a = split_axis(node.left.flags);
    if (v.hi[a] < node.rightBound) {
      top.ref = &node.left;
      continue;
    }
    top.ref = &node.right;
    if (v.lo[a] > node.leftBound) continue;
    uint32_t leftMask = top.mask;
    if (node.leftBound <= v.thi[a]) leftMask &= ~(2u << (2 * a));
    if (v.tlo[a] <= node.rightBound) top.mask &= ~(1u << (2 * a));
    if (n == N) {
      // Mend: the stack is full, so the right branch is dropped instead of written past the frame.
      log_overflow(what);
      top = MaskEntry{&node.left, leftMask};
      continue;
    }
    st[n++] = MaskEntry{&node.left, leftMask};
  }
  return true;
}

// Slot k of a reached range: the triangle index through the map when the tree has one.
inline int32_t slot_triangle(const uint16_t* map, uint16_t k) { return map ? map[k] : k; }

}  // namespace coll
