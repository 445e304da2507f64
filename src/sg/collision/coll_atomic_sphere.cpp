// The atomic sphere query in the geometry's own space: the sphere carried there by the inverse of
// the frame's world matrix, then the collision-tree walk (swallowed subtrees untested), every
// triangle tested, or every triangle blended between two morph targets and tested.
#include "platform/runtime/bindings.h"
#include "sg/collision/coll.h"
#include "sg/collision/coll_volume.h"
#include "sg/sg.h"

namespace {

// One reporter per worker call: the ratio's reciprocal is formed once.
struct Reporter {
  // Four floats, centre then radius. The pointer is borrowed, so the sphere must outlive the
  // reporter.
  const float* sphere;
  GuestAddress query;
  GuestAddress callback;
  int32_t data;
  // One over the radius, which turns a plane distance into a fraction of the radius.
  float k;
  CollTriangleHit hit;
  // Stays 0 until a hit is reported, so a query without hits returns 0.
  int32_t result = 0;

  Reporter(const float* s, GuestAddress q, GuestAddress cb, int32_t d)
      : sphere(s), query(q), callback(cb), data(d), k(sgf::div(1.0f, s[3])) {}
  // False when the callback ended the query.
  bool triangle(bool tested, GuestAddress pa, GuestAddress qa, GuestAddress ra, int32_t index) {
    float d;
    // `tested` is passed down from the tree walk; false marks a triangle from a subtree the sphere
    // swallows. A miss returns true, so the search goes on.
    if (!coll::sphere_hit(sphere, tested, pa, qa, ra, index, &hit, &d)) return true;
    auto* report = qz_fn_call_target<CollAtomicTriangleCallback>(callback, kCollAtomicSite);
    // With radius 2 and a distance of 0.5 the callback receives 0.25.
    result = report(query, &hit, data, d * k);
    return result != 0;
  }
  // For the scans without a tree, where nothing is known beforehand and each triangle takes the
  // exact test.
  bool triangle(GuestAddress verts, const SgpTriangle& t, int32_t index) {
    return triangle(true, verts + 12u * t.vertIndex[0], verts + 12u * t.vertIndex[1], verts + 12u * t.vertIndex[2],
                    index);
  }
  // Gives the last callback's answer, or 0 when the callback stopped the walk.
  int32_t done(bool go_on) const { return go_on ? result : 0; }
};

}  // namespace

int32_t func_00461d00(SgpGeometry* geometry, const float* sphere, GuestAddress query, GuestAddress callback,
                      int32_t data) {
  // An empty geometry leaves before the vertex data is read and the reciprocal formed.
  if (geometry->numTriangles < 1) return 0;
  Reporter rep(sphere, query, callback, data);
  const auto* tris = qz_guest_ptr<SgpTriangle>(geometry->triangles);
  const GuestAddress verts = qz_guest_ptr<SgpMorphTarget>(geometry->morphTarget)->verts;
  for (int32_t i = 0; i < geometry->numTriangles; ++i)
    if (!rep.triangle(verts, tris[i], i)) return 0;
  return rep.result;
}
QZ_NATIVE(0x461D00, func_00461d00, "ippiii");

int32_t func_00462bb0(SgpGeometry* geometry, const float* sphere, GuestAddress query, GuestAddress callback,
                      int32_t data) {
  const GuestAddress tree = coll_tree_of(qz_h2g(geometry), kCollGeometryPluginOffset);
  if (tree == 0) return func_00461d00(geometry, sphere, query, callback, data);
  const auto* ct = qz_guest_ptr<CollTree>(tree);
  // A sphere that does not reach the tree's box ends here, with no callback and no walk.
  if (!coll::sphere_reaches(sphere, ct->box)) return 0;
  Reporter rep(sphere, query, callback, data);
  const coll::Volume v = coll::sphere_volume(sphere);
  const auto* tris = qz_guest_ptr<SgpTriangle>(geometry->triangles);
  const GuestAddress verts = qz_guest_ptr<SgpMorphTarget>(geometry->morphTarget)->verts;
  const uint16_t* map = ct->map ? qz_guest_ptr<uint16_t>(ct->map) : nullptr;
  const bool go_on = coll::walk_masked<33>(
      ct, v,
      [&](uint16_t first, uint16_t count, bool tested) {
        // Returning false from inside this loop ends the whole walk, not only the current run of
        // slots.
        for (uint32_t c = 0; c < count; ++c) {
          // The slot is cut to 16 bits before the lookup, so first + c wraps past 65535. The index
          // that comes back, not the slot, is what the callback receives.
          const int32_t index = coll::slot_triangle(map, static_cast<uint16_t>(first + c));
          const SgpTriangle& t = tris[index];
          if (!rep.triangle(tested, verts + 12u * t.vertIndex[0], verts + 12u * t.vertIndex[1],
                            verts + 12u * t.vertIndex[2], index))
            return false;
        }
        return true;
      },
      "tree");
  return rep.done(go_on);
}
QZ_NATIVE(0x462BB0, func_00462bb0, "ippiii");

int32_t func_00463b20(SgpGeometry* geometry, SgpInterpolator* interp, const float* sphere, GuestAddress query,
                      GuestAddress callback, int32_t data) {
  GuestAddress a, b;
  float w;
  // On failure nothing is tested and 0 is returned, the same as for no hit.
  if (!coll::morph_blend(geometry, interp, &a, &b, &w)) return 0;
  if (geometry->numTriangles < 1) return 0;
  Reporter rep(sphere, query, callback, data);
  const auto* tris = qz_guest_ptr<SgpTriangle>(geometry->triangles);
  float blended[3][3];
  for (int32_t i = 0; i < geometry->numTriangles; ++i) {
    bool go_on;
    if (a == b) {
      // Both ends of the blend are one vertex array, so its positions are used as they stand.
      go_on = rep.triangle(a, tris[i], i);
    } else {
      GuestAddress at[3];
      // Mixes just this triangle's three corners; the buffer is overwritten for the next one, so
      // no blended copy of the whole mesh is made.
      coll::blend_triangle(a, b, w, tris[i], blended, at);
      go_on = rep.triangle(true, at[0], at[1], at[2], i);
    }
    if (!go_on) return 0;
  }
  return rep.result;
}
QZ_NATIVE(0x463B20, func_00463b20, "ipppiii");

int32_t func_00463f20(SgpAtomic* atomic, GuestAddress sphere, GuestAddress query, GuestAddress callback,
                      int32_t data) {
  const float* world = qz_guest_ptr<float>(sphere);
  SgMatrix inverse;
  // The frame's matrix takes model space to world space; its inverse brings the sphere the other
  // way, so the vertices need no transform.
  qzsg_SgMatrixInvert(&inverse, qzsg_SgFrameGetLTM(qz_g2h(atomic->frame)));
  float model[4];
  // One point is transformed, which fills the first three floats; the radius is set separately
  // below.
  qzsg_SgV3dTransformPoints(reinterpret_cast<SgV3d*>(model), reinterpret_cast<const SgV3d*>(world), 1, &inverse);
  // Only the at axis's length scales the radius: a non-uniform scale is not looked at.
  const SgV3d& at = inverse.at;
  // With a frame scaled evenly by 2 the inverse's at axis has length 0.5, so a world radius of 3
  // becomes 1.5.
  model[3] = world[3] * sgf::root(sgf::add3(at.x * at.x, at.y * at.y, at.z * at.z));
  auto* geometry = qz_guest_ptr<SgpGeometry>(atomic->geometry);
  // The morph path uses no collision tree and scans each triangle; with fewer than two targets the
  // tree path is taken.
  if (geometry->numMorphTargets >= 2)
    return func_00463b20(geometry, &atomic->interpolator, model, query, callback, data);
  return func_00462bb0(geometry, model, query, callback, data);
}
QZ_NATIVE(0x463F20, func_00463f20, "ipiiii");
