// The atomic line query in the geometry's own space: with a collision tree the segment is clipped
// to the tree's widened box and walked near child first; without one every triangle is tested.
#include "platform/runtime/bindings.h"
#include "sg/collision/coll.h"
#include "sg/collision/coll_line.h"

namespace {

// Tests the triangle whose vertex positions are at pa, qa, ra and reports a hit; false when the
// callback ended the query. `result` holds the last callback's value.
bool test_and_report(const coll::Line& line, GuestAddress pa, GuestAddress qa, GuestAddress ra, int32_t index,
                     GuestAddress query, GuestAddress callback, int32_t data, CollTriangleHit* hit, int32_t* result) {
  float distance;
  // A miss returns true as well: the value means "go on", not "hit", and *result keeps the last
  // callback's answer.
  if (!coll::line_triangle(line, qz_guest_ptr<float>(pa), qz_guest_ptr<float>(qa), qz_guest_ptr<float>(ra), &distance))
    return true;
  coll::fill_hit(hit, pa, qa, ra, index);
  // Resolved only once there is a hit, so a query that touches nothing never looks the callback
  // up.
  auto* report = qz_fn_call_target<CollAtomicTriangleCallback>(callback, kCollAtomicSite);
  *result = report(query, hit, data, distance);
  return *result != 0;
}
bool test_and_report(const coll::Line& line, GuestAddress verts, const SgpTriangle& t, int32_t index,
                     GuestAddress query, GuestAddress callback, int32_t data, CollTriangleHit* hit, int32_t* result) {
  // Positions are three packed floats, hence 12 bytes per vertex index.
  return test_and_report(line, verts + 12u * t.vertIndex[0], verts + 12u * t.vertIndex[1],
                         verts + 12u * t.vertIndex[2], index, query, callback, data, hit, result);
}

// Clips [t0, t1] to the box widened by the tolerance; false when the segment misses it.
bool clip_to_box(const coll::Line& l, const SgBBox& box, float* t0, float* t1) {
  using namespace sgf;
  // Each axis narrows the interval left by the one before. With start 0, rc 0.1, tolerance 0 and a
  // box from 2 to 5, ta is 0.2 and tb 0.5, so [0, 1] becomes [0.2, 0.5].
  for (int a = 0; a < 3; ++a) {
    const float lower = sub(box.lower[a], l.tol[a]);
    const float upper = add(box.upper[a], l.tol[a]);
    // An rc of 0 gives no crossing times; the start alone then decides whether the segment lies
    // between the two planes.
    if (l.rc[a] != 0.0f) {
      const float ta = sub(lower, l.s[a]) * l.rc[a];
      const float tb = sub(upper, l.s[a]) * l.rc[a];
      // A negative rc makes the upper plane the first one crossed, so the two times are put in
      // order here.
      const float hiT = ta > tb ? ta : tb, loT = ta < tb ? ta : tb;
      if (!(hiT >= *t0) || loT > *t1) return false;
      if (loT > *t0) *t0 = loT;
      if (hiT < *t1) *t1 = hiT;
    } else if (lower > l.s[a] || !(upper >= l.s[a])) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Tests every triangle in index order. The return value is the last callback's answer, and 0
// stands both for no hit and for a query the callback ended.
int32_t func_00461900(SgpGeometry* geometry, const float* line, GuestAddress query, GuestAddress callback,
                      int32_t data) {
  const coll::Line l = coll::make_line(line, line + 3);
  // Leaves before the triangle and vertex addresses are read.
  if (geometry->numTriangles < 1) return 0;
  const auto* tris = qz_guest_ptr<SgpTriangle>(geometry->triangles);
  const GuestAddress verts = qz_guest_ptr<SgpMorphTarget>(geometry->morphTarget)->verts;
  CollTriangleHit hit;
  int32_t result = 0;
  for (int32_t i = 0; i < geometry->numTriangles; ++i)
    if (!test_and_report(l, verts, tris[i], i, query, callback, data, &hit, &result)) return 0;
  return result;
}
QZ_NATIVE(0x461900, func_00461900, "ippiii");

int32_t func_00461ea0(SgpGeometry* geometry, const float* line, GuestAddress query, GuestAddress callback,
                      int32_t data) {
  const GuestAddress tree = coll_tree_of(qz_h2g(geometry), kCollGeometryPluginOffset);
  // A geometry without a tree gets the full scan, with the same arguments and the same meaning of
  // the result.
  if (tree == 0) return func_00461900(geometry, line, query, callback, data);
  const coll::Line l = coll::make_line(line, line + 3);
  const auto* tris = qz_guest_ptr<SgpTriangle>(geometry->triangles);
  const GuestAddress verts = qz_guest_ptr<SgpMorphTarget>(geometry->morphTarget)->verts;
  const auto* ct = qz_guest_ptr<CollTree>(tree);
  // Parameters along the segment, 0 at its start and 1 at its end; the clip shrinks them and the
  // walk starts from what is left.
  float t0 = 0.0f, t1 = 1.0f;
  if (!clip_to_box(l, ct->box, &t0, &t1)) return 0;
  // The tree's leaves name slots. The map turns a slot into a triangle index; without a map the
  // slot is the index.
  const uint16_t* map = ct->map ? qz_guest_ptr<uint16_t>(ct->map) : nullptr;
  CollTriangleHit hit;
  int32_t result = 0;
  const bool go_on = coll::walk_tree<33>(ct, l, t0, t1, [&](uint16_t first, uint8_t count) {
    // The sum is formed as int, so a run that reaches past slot 65535 does not wrap.
    for (int32_t i = first; i < first + count; ++i) {
      const int32_t index = map ? map[i] : i;
      // Reports the geometry's triangle index, not the slot: with map[7] equal to 42 the callback
      // sees 42. Returning false ends the whole walk, not just this leaf.
      if (!test_and_report(l, verts, tris[index], index, query, callback, data, &hit, &result)) return false;
    }
    return true;
  });
  // A stopped walk gives 0, as in the full scan.
  return go_on ? result : 0;
}
QZ_NATIVE(0x461EA0, func_00461ea0, "ippiii");

int32_t func_00463490(SgpGeometry* geometry, SgpInterpolator* interp, const float* line, GuestAddress query,
                      GuestAddress callback, int32_t data) {
  GuestAddress a, b;
  float w;
  // Without a usable blend no triangle is tested and the callback is not called.
  if (!coll::morph_blend(geometry, interp, &a, &b, &w)) return 0;
  const coll::Line l = coll::make_line(line, line + 3);
  if (geometry->numTriangles < 1) return 0;
  const auto* tris = qz_guest_ptr<SgpTriangle>(geometry->triangles);
  // This buffer and the hit are reused for each triangle, so a callback must copy what it wants to
  // keep.
  float blended[3][3];
  CollTriangleHit hit;
  int32_t result = 0;
  for (int32_t i = 0; i < geometry->numTriangles; ++i) {
    bool go_on;
    // When both ends of the blend are the same vertex array there is nothing to mix, and the hit
    // refers to the stored vertices directly.
    if (a == b) {
      go_on = test_and_report(l, a, tris[i], i, query, callback, data, &hit, &result);
    } else {
      GuestAddress at[3];
      coll::blend_triangle(a, b, w, tris[i], blended, at);
      go_on = test_and_report(l, at[0], at[1], at[2], i, query, callback, data, &hit, &result);
    }
    // The callback's 0 ends the scan and becomes the return value.
    if (!go_on) return 0;
  }
  return result;
}
QZ_NATIVE(0x463490, func_00463490, "ipppiii");
