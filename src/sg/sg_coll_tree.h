// The collision tree that the collision plug-in attaches to world sectors and geometries, as its
// readers and the collision queries see it; and the two guest words that hold where, inside a
// sector or a geometry, the plug-in keeps the tree's address.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"

// A child reference: a node (count kCollRefNode) or a leaf of `count` slots from `index`.
struct CollTreeRef {
  uint8_t flags;
  uint8_t count;
  uint16_t index;
};
static_assert(sizeof(CollTreeRef) == 4);
constexpr uint8_t kCollRefNode = 0xFF;

// A split: the left child holds what lies at or below leftBound on the axis, the right child what
// lies at or above rightBound. The axis is (first byte & 0x0C): 0 x, 4 y, 8 z.
struct CollTreeNode {
  CollTreeRef left;
  float leftBound;
  CollTreeRef right;
  float rightBound;
};
static_assert(sizeof(CollTreeNode) == 16 && offsetof(CollTreeNode, right) == 8);
constexpr uint8_t kCollAxisMask = 0x0C;

struct CollTree {
  uint32_t flags;  // bit 0: a triangle map follows
  SgBBox box;      // upper corner first
  uint16_t numTriangles;
  uint16_t numNodes;
  GuestAddress nodes;  // 16-byte aligned; 0 without nodes
  GuestAddress map;    // 16-bit triangle indices, one per slot; 0 without a map
};
static_assert(sizeof(CollTree) == 40 && offsetof(CollTree, numTriangles) == 28 && offsetof(CollTree, nodes) == 32 &&
              offsetof(CollTree, map) == 36);
constexpr uint32_t kCollTreeHasMap = 1;
constexpr int32_t kCollTreeMaxDepth = 32;

// The offsets of the tree's address word inside a world sector and inside a geometry; 0 while the
// collision plug-in is not attached (then nothing has a tree).
constexpr GuestAddress kCollSectorPluginOffset = 0x7CE72C;
constexpr GuestAddress kCollGeometryPluginOffset = 0x7CE728;

// The tree of a sector or geometry at `object`, through the offset word at `offsetWord`: 0 when the
// plug-in is not attached or the object has none. A tree the plug-in's read keeps has passed
// coll_tree_valid (sg/sg_coll_plugin.h): child indices below the split count, each split reached
// once, at most 35 split levels, axes 0, 4 or 8, leaves within the map (or the object's triangles)
// and map entries below the object's triangle count.
inline GuestAddress coll_tree_of(GuestAddress object, GuestAddress offsetWord) {
  const uint32_t offset = qz_guest_read32(offsetWord);
  if (offset == 0 || object == 0) return 0;
  return qz_guest_read32(object + offset);
}

struct SgStream;
// The collision plug-in's tree readers: from a collision-data chunk body, and from the older layout
// (stream, entry count, version, box, a flag word the caller clears). The tree's address, or 0.
GuestAddress qzsg_func_0038fd30(SgStream* stream);
GuestAddress qzsg_func_0038fe90(SgStream* stream, int32_t entries, int32_t version, const SgBBox* box, int32_t* flag);
