// Builder of collision trees and collision worlds for tests and benchmarks: a split of a triangle
// soup into tree nodes, references and an optional triangle map, and plane sectors over world
// sectors that carry such trees, all written into guest memory.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_coll_tree.h"

namespace colltree {

using Tri = std::array<uint16_t, 3>;
// Guest blocks for the written records (16-byte aligned).
using Alloc = std::function<GuestAddress(uint32_t)>;

enum class Split {
  Median,    // the triangles sorted by centroid along the widest axis, halved
  PeelLast,  // the one triangle of largest centroid to the right, the rest to the left: deep trees
};

struct Options {
  int leafSize = 4;    // at most this many triangles a leaf (254 at most)
  int maxDepth = 32;   // node levels
  Split split = Split::Median;
  bool map = true;     // a triangle map; without one the triangles are reordered into tree order
};

struct Built {
  std::vector<CollTreeNode> nodes;
  std::vector<uint16_t> order;  // slot -> triangle index
  SgBBox box{};
  uint8_t rootCount = 0;        // for a tree without nodes
  int depth = 0;                // node levels
};

Built build(const std::vector<float>& verts, const std::vector<Tri>& tris, const Options& o);
// The triangles in slot order (for trees without a map).
std::vector<Tri> in_slot_order(const std::vector<Tri>& tris, const Built& b);
// Writes the tree record (and its nodes and map) and returns its address.
GuestAddress write(const Built& b, uint32_t numTriangles, bool map, const Alloc& alloc);

// A collision world: plane sectors split at the median of the triangles' centroids, down to
// `sectorDepth` levels (or fewer triangles than 2), each leaf a world sector with its own vertex
// copy, triangles and (when `trees`) a tree at the sector offset `treeOffset`.
struct WorldSpec {
  int sectorDepth = 4;
  Split sectorSplit = Split::Median;
  bool trees = true;
  uint32_t treeOffset = 136;
  Options tree;
};
struct LeafSector {
  GuestAddress sector;
  std::vector<int> source;  // sector triangle index -> index in the input soup
};
struct World {
  GuestAddress world = 0;
  std::vector<LeafSector> leaves;
  int depth = 0;
};
World write_world(const std::vector<float>& verts, const std::vector<Tri>& tris, const WorldSpec& spec,
                  const Alloc& alloc);

}  // namespace colltree
