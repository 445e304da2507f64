// The world line query: the segment is clipped down the world's plane sectors and each reached
// sector's collision tree, nearest part first, and every triangle it crosses from the front goes
// to the callback.
#include "platform/runtime/bindings.h"
#include "sg/collision/coll.h"
#include "sg/collision/coll_line.h"

// Two walks are nested here and share one Line. The outer stack holds sectors, each with the part
// [t0, t1] of the segment that reaches it, and walk_tree continues inside a leaf sector from that
// part. Accepted triangles go to the callback in slot order within a tree leaf, so distances need
// not rise from one report to the next.
void func_0045f930(SgpWorld* world, const CollQuery* query, QzHostFn callback, int32_t data) {
  const float* start = reinterpret_cast<const float*>(&query->words[0]);
  const coll::Line line = coll::make_line(start, start + 3);
  auto* report = reinterpret_cast<CollWorldTriangleCallback*>(qz_fn_for_site(callback, kCollWorldLineSite));
  CollTriangleHit hit;
  coll::Stack<GuestAddress, 64> sectors;
  sectors.e[sectors.n++] = coll::Entry<GuestAddress>{world->rootSector, 0.0f, 1.0f};
  while (sectors.n > 0) {
    for (;;) {
      const auto* plane = qz_guest_ptr<SgpPlaneSector>(sectors.e[sectors.n - 1].child);
      // A negative type marks a leaf sector; otherwise it is the split's axis offset, so 4 means
      // y. descend changes the stack top, hence the fresh read each round.
      if (plane->type < 0) break;
      coll::descend(sectors, line, coll::split_axis(static_cast<uint32_t>(plane->type)), plane->leftValue,
                    plane->rightValue, plane->left, plane->right, "sector");
    }
    const coll::Entry<GuestAddress> leafEntry = sectors.e[--sectors.n];
    const GuestAddress tree = coll_tree_of(leafEntry.child, kCollSectorPluginOffset);
    // A sector without a collision tree is skipped, so its triangles are never reported.
    if (tree == 0) continue;
    auto* sector = qz_guest_ptr<SgpWorldSector>(leafEntry.child);
    const auto* ct = qz_guest_ptr<CollTree>(tree);
    const auto* tris = qz_guest_ptr<SgpWorldTriangle>(sector->triangles);
    const GuestAddress verts = sector->vertices;
    const uint16_t* map = ct->map ? qz_guest_ptr<uint16_t>(ct->map) : nullptr;
    const bool go_on = coll::walk_tree<40>(ct, line, leafEntry.t0, leafEntry.t1, [&](uint16_t first, uint8_t count) {
      uint16_t k = first;
      // first and count select slots, not triangles: 10 and 3 visit slots 10 to 12, which the map,
      // if present, turns into triangle indices.
      for (int c = 0; c < count; ++c, ++k) {
        const int32_t index = map ? map[k] : k;
        const SgpWorldTriangle& t = tris[index];
        const GuestAddress pa = verts + 12u * t.vertex[0], qa = verts + 12u * t.vertex[1], ra = verts + 12u * t.vertex[2];
        float distance;
        if (!coll::line_triangle(line, qz_guest_ptr<float>(pa), qz_guest_ptr<float>(qa), qz_guest_ptr<float>(ra),
                                 &distance))
          continue;
        coll::fill_hit(&hit, pa, qa, ra, index);
        // The next hit overwrites this record, so a callback must copy what it keeps. Returning 0
        // ends the tree walk, and the sector walk with it.
        if (report(const_cast<CollQuery*>(query), sector, &hit, distance, data) == 0) return false;
      }
      return true;
    });
    if (!go_on) return;
  }
}
