// The world sphere and box queries: the volume's box descends the world's plane sectors; in each
// reached sector whose tree box the volume reaches, the tree walk reports the triangles of swallowed
// subtrees untested and tests the others exactly.
#include "platform/runtime/bindings.h"
#include "sg/collision/coll.h"
#include "sg/collision/coll_volume.h"

namespace {

// `tri(sector, tested, pa, qa, ra, index)` for every triangle of every reached range, in walk
// order; false from it ends the search. `sphere` is null for a box.
template <class Tri>
void walk_world(SgpWorld* world, const coll::Volume& v, const float* sphere, Tri&& tri) {
  constexpr int kSectors = 64;
  GuestAddress st[kSectors];
  int n = 0;
  st[n++] = world->rootSector;
  while (n > 0) {
    for (;;) {
      const auto* plane = qz_guest_ptr<SgpPlaneSector>(st[n - 1]);
      if (plane->type < 0) break;
      const int a = coll::split_axis(static_cast<uint32_t>(plane->type));
      if (!(v.hi[a] >= plane->rightValue)) {
        st[n - 1] = plane->left;
        continue;
      }
      st[n - 1] = plane->right;
      if (!(v.lo[a] <= plane->leftValue)) continue;
      if (n == kSectors) {
        // Mend: the stack is full, so the right branch is dropped instead of written past the frame.
        coll::log_overflow("sector");
        st[n - 1] = plane->left;
        continue;
      }
      st[n++] = plane->left;
    }
    const GuestAddress at = st[--n];
    const GuestAddress tree = coll_tree_of(at, kCollSectorPluginOffset);
    if (tree == 0) continue;
    const auto* ct = qz_guest_ptr<CollTree>(tree);
    if (sphere && !coll::sphere_reaches(sphere, ct->box)) continue;
    bool overlaps = true;
    for (int a = 0; a < 3; ++a) overlaps = overlaps && v.hi[a] >= ct->box.lower[a] && v.lo[a] <= ct->box.upper[a];
    if (!overlaps) continue;
    auto* sector = qz_guest_ptr<SgpWorldSector>(at);
    const auto* tris = qz_guest_ptr<SgpWorldTriangle>(sector->triangles);
    const GuestAddress verts = sector->vertices;
    const uint16_t* map = ct->map ? qz_guest_ptr<uint16_t>(ct->map) : nullptr;
    const bool go_on = coll::walk_masked<40>(
        ct, v,
        [&](uint16_t first, uint16_t count, bool tested) {
          for (uint32_t c = 0; c < count; ++c) {
            const int32_t index = coll::slot_triangle(map, static_cast<uint16_t>(first + c));
            const SgpWorldTriangle& t = tris[index];
            if (!tri(sector, tested, verts + 12u * t.vertex[0], verts + 12u * t.vertex[1], verts + 12u * t.vertex[2],
                     index))
              return false;
          }
          return true;
        },
        "tree");
    if (!go_on) return;
  }
}

}  // namespace

int32_t func_00460ec0(SgpWorld* world, const float* sphere, GuestAddress query, QzHostFn callback, int32_t data) {
  auto* report = reinterpret_cast<CollWorldSphereCallback*>(qz_fn_for_site(callback, kCollWorldSphereSite));
  const coll::Volume v = coll::sphere_volume(sphere);
  const float k = sgf::div(1.0f, sphere[3]);
  CollTriangleHit hit;
  int32_t result = 0;
  walk_world(world, v, sphere, [&](SgpWorldSector* sector, bool tested, GuestAddress pa, GuestAddress qa,
                                   GuestAddress ra, int32_t index) {
    float d;
    if (!coll::sphere_hit(sphere, tested, pa, qa, ra, index, &hit, &d)) return true;
    result = report(query, sector, &hit, d * k, data);
    return result != 0;
  });
  return result;
}

int32_t func_004606b0(SgpWorld* world, const SgBBox* box, QzHostFn callback, int32_t data) {
  auto* report = reinterpret_cast<CollWorldTriangleCallback*>(qz_fn_for_site(callback, kCollWorldLineSite));
  const coll::Volume v = coll::box_volume(*box);
  CollTriangleHit hit;
  int32_t result = 0;
  walk_world(world, v, nullptr, [&](SgpWorldSector* sector, bool tested, GuestAddress pa, GuestAddress qa,
                                    GuestAddress ra, int32_t index) {
    if (tested && !func_004bb5d0(box, qz_guest_ptr<float>(pa), qz_guest_ptr<float>(qa), qz_guest_ptr<float>(ra)))
      return true;
    coll::fill_hit(&hit, pa, qa, ra, index);
    // The box is the query's first six words, so its address is the query's.
    result = report(const_cast<SgBBox*>(box), sector, &hit, 0.0f, data);
    return result != 0;
  });
  return result;
}
