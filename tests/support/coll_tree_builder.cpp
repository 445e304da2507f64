/*
 * Builds trees over triangles by sorting a list of triangle ids along one axis, cutting it in two
 * and repeating on each half. build() makes a collision tree in host memory and write() copies it
 * to guest memory obtained from the caller's allocator. write_world() uses the same cut for a tree
 * of plane sectors, whose leaves get their own vertices, triangles and, on request, a collision
 * tree. Each step reorders only its own range of the shared id list, so ranges already handed to
 * leaves stay valid.
 */
#include "coll_tree_builder.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "sg/sg_world.h"

namespace colltree {
namespace {

float coord(const std::vector<float>& v, uint16_t vertex, int axis) { return v[3u * vertex + axis]; }
float centroid(const std::vector<float>& v, const Tri& t, int axis) {
  return (coord(v, t[0], axis) + coord(v, t[1], axis) + coord(v, t[2], axis)) / 3.0f;
}
float tri_max(const std::vector<float>& v, const Tri& t, int a) {
  return std::max({coord(v, t[0], a), coord(v, t[1], a), coord(v, t[2], a)});
}
float tri_min(const std::vector<float>& v, const Tri& t, int a) {
  return std::min({coord(v, t[0], a), coord(v, t[1], a), coord(v, t[2], a)});
}

// Sorts the slot range along the widest centroid axis and picks where it splits.
struct Cut {
  int axis;
  size_t mid;
  float leftBound, rightBound;
};
// The range needs at least two triangles for both sides to hold one.
Cut cut(const std::vector<float>& v, const std::vector<Tri>& tris, std::vector<int>& ids, size_t b, size_t e,
        Split split) {
  int axis = 0;
  float best = -1;
  for (int a = 0; a < 3; ++a) {
    float lo = 1e30f, hi = -1e30f;
    for (size_t i = b; i < e; ++i) {
      const float c = centroid(v, tris[ids[i]], a);
      lo = std::min(lo, c), hi = std::max(hi, c);
    }
    // Starting from -1 lets an axis win even when every centroid coincides; on a tie the earlier
    // axis stays.
    if (hi - lo > best) best = hi - lo, axis = a;
  }
  // A stable sort keeps triangles with equal centroids in their earlier order, so the same input
  // gives the same tree.
  std::stable_sort(ids.begin() + b, ids.begin() + e,
                   [&](int x, int y) { return centroid(v, tris[x], axis) < centroid(v, tris[y], axis); });
  // For slots 0 to 4, Median cuts at 2, leaving two and three triangles; otherwise the cut is at 4
  // and the right side gets just one.
  const size_t mid = split == Split::Median ? b + (e - b) / 2 : e - 1;
  float lb = -1e30f, rb = 1e30f;
  // Bounds come from the corners, not the centroids, so leftBound can exceed rightBound where
  // triangles overlap the cut.
  for (size_t i = b; i < mid; ++i) lb = std::max(lb, tri_max(v, tris[ids[i]], axis));
  for (size_t i = mid; i < e; ++i) rb = std::min(rb, tri_min(v, tris[ids[i]], axis));
  return Cut{axis, mid, lb, rb};
}

struct TreeMaker {
  const std::vector<float>& v;
  const std::vector<Tri>& tris;
  const Options& o;
  std::vector<int> ids;
  Built out;
  CollTreeRef make(size_t b, size_t e, int depth) {
    const size_t n = e - b;
    // A leaf names its triangles by count and first slot. The depth limit can end a branch early,
    // with more than leafSize triangles in it.
    if (n <= static_cast<size_t>(o.leafSize) || depth >= o.maxDepth)
      return CollTreeRef{0, static_cast<uint8_t>(n), static_cast<uint16_t>(b)};
    const Cut c = cut(v, tris, ids, b, e, o.split);
    const size_t at = out.nodes.size();
    // Reserving the entry before the recursion makes the root node 0 and puts parents ahead of
    // their children. It is filled by index later, since the children may make the vector
    // reallocate.
    out.nodes.push_back({});
    out.depth = std::max(out.depth, depth + 1);
    CollTreeNode node{};
    node.left = make(b, c.mid, depth + 1);
    node.right = make(c.mid, e, depth + 1);
    // The axis is stored in the left reference as 0, 4 or 8, after make has returned it with flags
    // 0.
    node.left.flags = static_cast<uint8_t>(c.axis * 4);
    node.leftBound = c.leftBound;
    node.rightBound = c.rightBound;
    out.nodes[at] = node;
    return CollTreeRef{0, kCollRefNode, static_cast<uint16_t>(at)};
  }
};

template <class T>
GuestAddress put(const std::vector<T>& items, const Alloc& alloc) {
  if (items.empty()) return 0;
  const GuestAddress a = alloc(static_cast<uint32_t>(items.size() * sizeof(T)));
  std::memcpy(qz_g2h(a), items.data(), items.size() * sizeof(T));
  return a;
}

}  // namespace

Built build(const std::vector<float>& verts, const std::vector<Tri>& tris, const Options& o) {
  TreeMaker m{verts, tris, o, {}, {}};
  m.ids.resize(tris.size());
  std::iota(m.ids.begin(), m.ids.end(), 0);
  m.out.box = SgBBox{{-1e30f, -1e30f, -1e30f}, {1e30f, 1e30f, 1e30f}};
  for (const Tri& t : tris)
    for (int a = 0; a < 3; ++a) {
      m.out.box.upper[a] = std::max(m.out.box.upper[a], tri_max(verts, t, a));
      m.out.box.lower[a] = std::min(m.out.box.lower[a], tri_min(verts, t, a));
    }
  const CollTreeRef root = m.make(0, tris.size(), 0);
  // A set small enough for one leaf has no nodes, so its size is kept here instead.
  if (root.count != kCollRefNode) m.out.rootCount = root.count;
  m.out.order.assign(m.ids.begin(), m.ids.end());
  return m.out;
}

// Leaves name slots, so a tree without a map needs its triangles in this order: an order of 2, 0,
// 1 yields tris[2], tris[0], tris[1].
std::vector<Tri> in_slot_order(const std::vector<Tri>& tris, const Built& b) {
  std::vector<Tri> r;
  for (uint16_t i : b.order) r.push_back(tris[i]);
  return r;
}

GuestAddress write(const Built& b, uint32_t numTriangles, bool map, const Alloc& alloc) {
  CollTree t{};
  t.flags = map ? kCollTreeHasMap : 0;
  t.box = b.box;
  t.numTriangles = static_cast<uint16_t>(numTriangles);
  t.numNodes = static_cast<uint16_t>(b.nodes.size());
  // The arrays go out before the header, which holds their addresses; an empty node list gives
  // address 0.
  t.nodes = put(b.nodes, alloc);
  t.map = map ? put(b.order, alloc) : 0;
  const GuestAddress a = alloc(sizeof(CollTree));
  std::memcpy(qz_g2h(a), &t, sizeof t);
  return a;
}

namespace {

struct WorldMaker {
  const std::vector<float>& v;
  const std::vector<Tri>& tris;
  const WorldSpec& s;
  const Alloc& alloc;
  std::vector<int> ids;
  World out;
  GuestAddress make(size_t b, size_t e, int depth) {
    // A range of fewer than two triangles cannot be cut; a sectorDepth of 0 makes the root itself
    // a leaf.
    if (depth >= s.sectorDepth || e - b < 2) return leaf(b, e);
    const Cut c = cut(v, tris, ids, b, e, s.sectorSplit);
    out.depth = std::max(out.depth, depth + 1);
    SgpPlaneSector p{};
    p.type = c.axis * 4;
    // Left is made before right, so out.leaves lists the leaves in slot order.
    p.left = make(b, c.mid, depth + 1);
    p.right = make(c.mid, e, depth + 1);
    p.leftValue = c.leftBound;
    p.rightValue = c.rightBound;
    const GuestAddress a = alloc(sizeof p);
    std::memcpy(qz_g2h(a), &p, sizeof p);
    return a;
  }
  GuestAddress leaf(size_t b, size_t e) {
    std::vector<float> verts;
    std::vector<Tri> local;
    LeafSector ls;
    for (size_t i = b; i < e; ++i) {
      const Tri& t = tris[ids[i]];
      Tri n;
      for (int k = 0; k < 3; ++k) {
        // Corners are not shared: triangle 2 of the leaf uses vertices 6, 7 and 8. With 16-bit
        // indices and counts, a leaf can hold 21845 triangles.
        n[k] = static_cast<uint16_t>(verts.size() / 3);
        for (int a = 0; a < 3; ++a) verts.push_back(coord(v, t[k], a));
      }
      local.push_back(n);
      ls.source.push_back(ids[i]);
    }
    GuestAddress tree = 0;
    if (s.trees && !local.empty()) {
      const Built bt = build(verts, local, s.tree);
      // Without a map, the triangles move into slot order and their source ids must move with
      // them. With a map they stay put and the tree's map does the lookup.
      if (!s.tree.map) {
        local = in_slot_order(local, bt);
        std::vector<int> src;
        for (uint16_t k : bt.order) src.push_back(ls.source[k]);
        ls.source = src;
      }
      tree = write(bt, static_cast<uint32_t>(local.size()), s.tree.map, alloc);
    }
    // The tree's address may be stored beyond the sector struct, so the block grows to include
    // that word.
    const uint32_t size = std::max<uint32_t>(sizeof(SgpWorldSector), s.treeOffset + 4);
    const GuestAddress a = alloc(size);
    std::memset(qz_g2h(a), 0, size);
    auto* sec = qz_guest_ptr<SgpWorldSector>(a);
    sec->type = kSgpWorldSectorType;
    std::vector<uint16_t> words;
    for (const Tri& t : local) words.insert(words.end(), {t[0], t[1], t[2], 0});
    sec->triangles = put(words, alloc);
    sec->vertices = put(verts, alloc);
    sec->numTriangles = static_cast<uint16_t>(local.size());
    sec->numVertices = static_cast<uint16_t>(verts.size() / 3);
    // Must follow the clearing of the block, which would wipe it; 0 stands for no tree.
    qz_guest_write32(a + s.treeOffset, tree);
    ls.sector = a;
    out.leaves.push_back(ls);
    return a;
  }
};

}  // namespace

World write_world(const std::vector<float>& verts, const std::vector<Tri>& tris, const WorldSpec& spec,
                  const Alloc& alloc) {
  WorldMaker m{verts, tris, spec, alloc, {}, {}};
  m.ids.resize(tris.size());
  std::iota(m.ids.begin(), m.ids.end(), 0);
  // With no triangles this is still a valid leaf address, its arrays having address 0.
  const GuestAddress root = m.make(0, tris.size(), 0);
  const GuestAddress w = alloc(sizeof(SgpWorld));
  std::memset(qz_g2h(w), 0, sizeof(SgpWorld));
  auto* world = qz_guest_ptr<SgpWorld>(w);
  world->type = kSgpWorldType;
  world->rootSector = root;
  m.out.world = w;
  return m.out;
}

}  // namespace colltree
