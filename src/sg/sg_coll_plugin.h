// The collision plug-in (id 285): extension words on the engine, atomics, world sectors and
// geometries; tree records; the collision-data chunk and the older layout; the checks a tree
// passes before an object keeps it.
#pragma once
#include <cstdint>
#include <functional>

#include "sg/sg_coll_tree.h"
#include "sg/sg_stream.h"

constexpr int32_t kCollPluginId = 285;
constexpr int32_t kCollErrBadData = 1;  // a tree that cannot be represented or walked
constexpr uint32_t kCollTreeHint = 0x3002C;
constexpr uint32_t kCollDataChunk = 44;
constexpr uint32_t kCollLegacyVersion = 0x36000;  // this version word and below: the older layout
constexpr uint8_t kCollGeometryType = 8;
// The engine's and the atomic's extension offsets (the sector's and geometry's: sg_coll_tree.h).
constexpr GuestAddress kCollEnginePluginOffset = 0x7CE720;
constexpr GuestAddress kCollAtomicPluginOffset = 0x7CE724;
// Split levels a tree may have, and the walk's stack of right halves still to visit.
constexpr int32_t kCollTreeMaxSplitDepth = 35;
constexpr int32_t kCollTreeWalkStack = 36;

int qzsg_func_00390520();
GuestAddress sgpCollTreeCreate(uint16_t numTriangles, uint16_t numSplits, const SgBBox* box, uint32_t flags);
int32_t sgpCollTreeStreamGetSize(GuestAddress tree);
GuestAddress qzsg_func_0038fb50(GuestAddress tree, SgStream* stream);

// Depth-first over the splits, left child first, calling `leaf` on every leaf reference (which it
// may fill in); false when a child index lies outside the array, a split is reached twice, the
// tree is deeper than kCollTreeMaxSplitDepth, or `leaf` returns false.
using CollTreeLeafFn = std::function<bool(CollTreeRef&)>;
bool coll_tree_walk(CollTreeNode* splits, uint32_t numSplits, const CollTreeLeafFn& leaf);
// Whether the queries can walk the tree over an object of `objectTriangles` triangles: the walk
// above, axes x, y or z, leaves within the map (or the triangles) and map entries below the count.
bool coll_tree_valid(GuestAddress tree, uint32_t objectTriangles);

// Extension callbacks (object, offset, size) and the plug-in data's stream callbacks.
void* qzsg_func_003901e0(void* engine, int32_t offset, int32_t size);
void* qzsg_func_00390210(void* engine, int32_t offset, int32_t size);
void* qzsg_func_00390500(void* atomic, int32_t offset, int32_t size);
void* qzsg_func_00390280(void* object, int32_t offset, int32_t size);
void* qzsg_func_00390230(void* object, int32_t offset, int32_t size);
int32_t qzsg_func_00390290(const void* object, int32_t offset, int32_t size);
SgStream* qzsg_func_003902d0(SgStream* stream, int32_t length, const void* object, int32_t offset, int32_t size);
SgStream* qzsg_func_00390350(SgStream* stream, int32_t length, void* object, int32_t offset, int32_t size);
