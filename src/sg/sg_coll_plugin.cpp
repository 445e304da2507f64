// The collision plug-in (id 285): the extension words of the engine, atomics, world sectors and
// geometries, tree records, the collision-data chunk (44) and the older layout converted while it
// is read, and the plug-in data's stream callbacks. Trees only come from loaded data.
#include <cstring>
#include <vector>

#include "platform/runtime/bindings.h"
#include "sg/sg_atomic.h"
#include "sg/sg_base.h"
#include "sg/sg_coll_plugin.h"
#include "sg/sg_float.h"
#include "sg/sg_geometry.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_memory.h"
#include "sg/sg_plugin_statics.h"
#include "sg/sg_stream.h"
#include "sg/sg_world.h"

namespace {

int32_t g_openCount = 0;  // raised by every engine-extension construction; nothing reads it

// The offset is the one the registry gives an extension callback. On sectors and geometries the
// word there is the guest address of the object's tree, with 0 for none.
uint32_t& word_at(void* object, int32_t offset) {
  return *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(object) + offset);
}

CollTree* tree_at(GuestAddress t) { return qz_guest_ptr<CollTree>(t); }
CollTreeNode* splits_of(const CollTree& t) { return qz_guest_ptr<CollTreeNode>(t.nodes); }
uint16_t* map_of(const CollTree& t) { return qz_guest_ptr<uint16_t>(t.map); }

bool read_u32(SgStream* s, uint32_t* v) { return qzsg_SgStreamReadInt32(s, v, 4) != nullptr; }

// The tree header as the chunk stores it: minimum before maximum.
struct StreamHeader {
  // Read and written as one raw 36-byte block (4 + 12 + 12 + 4 + 4), so the field order is the
  // stream format. The box has to be reordered by name on the way in and out.
  uint32_t flags;
  SgV3d lower;
  SgV3d upper;
  uint32_t numTriangles;
  uint32_t numSplits;
};
static_assert(sizeof(StreamHeader) == 36);

// The legacy split record.
struct LegacySplit {
  // The right half comes before the left here, so the conversion copies field by field.
  uint8_t rightKind, leftKind, type, unused;
  uint16_t rightIndex, leftIndex;
  float leftValue, rightValue;
};
static_assert(sizeof(LegacySplit) == 16);

constexpr uint8_t kLegacySplitKind = 2;
// A leaf word holds the count in bits 16 to 23 and the first index in the low 16 bits. 0xEFFFFF is
// therefore count 239 with index 65535, the largest accepted.
constexpr uint32_t kLegacyMaxLeafWord = 0xEFFFFF;  // a count of 240 or more lies above it

// Skips what the plug-in data still holds after the reader stopped, so that the registry's next
// chunk header is read where it lies.
void skip_rest(SgStream* s, bool told, uint64_t start, int32_t length) {
  // `start` must be the position before the version word, because `length` counts that word too.
  // With length 100 and 40 bytes used, 60 are skipped; a position that could not be told, or a
  // length already used up, skips nothing.
  uint64_t at = 0;
  if (!told || !sg_stream_tell(s, &at)) return;
  const uint64_t used = static_cast<uint32_t>(at - start);
  if (length > 0 && used < static_cast<uint64_t>(length)) qzsg_SgStreamSkip(s, static_cast<uint32_t>(length - used));
}

// Data the queries cannot walk: the tree is dropped and the object loads without one.
void refuse_tree(GuestAddress tree) {
  qzsg_func_0038fb10(tree);
  sg_error(kCollPluginId, kCollErrBadData);
}

}  // namespace

// Iterative, so a deep tree costs no call stack. The visiting order is part of the contract: the
// older layout stores its leaf words in this order, and the converter reads one per callback.
// Without splits it succeeds and `leaf` is not called.
bool coll_tree_walk(CollTreeNode* splits, uint32_t numSplits, const CollTreeLeafFn& leaf) {
  if (numSplits == 0) return true;
  std::vector<uint8_t> seen(numSplits, 0);
  struct Pending {
    CollTreeRef* ref;
    int32_t depth;
  };
  Pending stack[kCollTreeWalkStack];
  int32_t top = 0;
  // A made-up reference to split 0 lets the root go through the same checks as any child.
  CollTreeRef root{0, kCollRefNode, 0};
  Pending at{&root, 0};
  for (;;) {
    if (at.ref->count == kCollRefNode) {
      // Mend: child indices, cycles and depth are checked, so the walk ends and stays in the array.
      const uint32_t i = at.ref->index;
      // The range test must precede seen[i]. Splits may sit at depths 0 to 34, and each split on
      // the current path leaves at most one right half pending, so no more than 35 of the 36 stack
      // places fill.
      if (i >= numSplits || seen[i] || at.depth >= kCollTreeMaxSplitDepth || top >= kCollTreeWalkStack) return false;
      seen[i] = 1;
      CollTreeNode& n = splits[i];
      // The right half waits while the left is followed; the last one pushed is popped first,
      // which gives the depth-first order.
      stack[top++] = Pending{&n.right, at.depth + 1};
      at = Pending{&n.left, at.depth + 1};
      continue;
    }
    // The callback may overwrite count and index, since this reference is not looked at again
    // afterwards.
    if (!leaf(*at.ref)) return false;
    if (top == 0) return true;
    at = stack[--top];
  }
}

bool coll_tree_valid(GuestAddress tree, uint32_t objectTriangles) {
  const CollTree& t = *tree_at(tree);
  const bool hasMap = (t.flags & kCollTreeHasMap) != 0;
  // Leaves address map slots when there is a map, and the object's triangles directly when there
  // is none.
  const uint32_t slots = hasMap ? t.numTriangles : objectTriangles;
  if (hasMap)
    for (uint32_t i = 0; i < t.numTriangles; ++i)
      if (map_of(t)[i] >= objectTriangles) return false;
  // Without splits the whole tree is one leaf and only the low byte of its count is compared: 300
  // triangles count as 44.
  if (t.numNodes == 0) return (t.numTriangles & 0xFFu) <= slots;
  for (uint32_t i = 0; i < t.numNodes; ++i)
    if ((splits_of(t)[i].left.flags & kCollAxisMask) == kCollAxisMask) return false;
  // The sum is formed in 32 bits so it cannot wrap: index 65535 with count 2 gives 65537 and
  // fails. Equality passes, as index 6 with count 4 uses slots 6 to 9 of 10.
  return coll_tree_walk(splits_of(t), t.numNodes,
                        [&](CollTreeRef& r) { return uint32_t{r.index} + r.count <= slots; });
}

// Header, splits and map share one allocation, so a single release frees them all. The box is
// copied, but splits and map are left unfilled for the caller. Returns 0 with an error set when
// memory runs out.
GuestAddress sgpCollTreeCreate(uint16_t numTriangles, uint16_t numSplits, const SgBBox* box, uint32_t flags) {
  const bool hasMap = (flags & kCollTreeHasMap) != 0;
  // The extra 15 bytes and 1 byte leave room for aligning the splits and the map. Three splits and
  // a mapped 10 triangles take 48 + 55 + 21 = 124 bytes.
  const uint32_t size = (numSplits ? 16u * numSplits + 55u : 40u) + (hasMap ? 2u * numTriangles + 1u : 0u);
  const GuestAddress tree = sg_malloc_guest(size, kCollTreeHint);
  if (!tree) {
    sg_error(kCollPluginId, kSgErrNoMemory);
    return 0;
  }
  CollTree& t = *tree_at(tree);
  t.flags = flags;
  t.box = *box;
  t.numTriangles = numTriangles;
  t.numNodes = numSplits;
  const GuestAddress end = tree + sizeof(CollTree);
  // Rounds up to a multiple of 16: an end at 0x1034 puts the splits at 0x1040. Zero stands for no
  // splits.
  t.nodes = numSplits ? (end + 15u) & ~15u : 0;
  const GuestAddress after = numSplits ? t.nodes + 16u * numSplits : end;
  t.map = hasMap ? (after + 1u) & ~1u : 0;
  return tree;
}

// The payload of the outer chunk: 36 bytes of StreamHeader, 12 for the inner chunk's header, then
// splits and map. Two splits and 5 mapped triangles give 48 + 32 + 10 = 90. It must match what the
// writer below emits, since it becomes the chunk length.
int32_t sgpCollTreeStreamGetSize(GuestAddress tree) {
  const CollTree& t = *tree_at(tree);
  return 48 + 16 * t.numNodes + ((t.flags & kCollTreeHasMap) ? 2 * t.numTriangles : 0);
}

// Writes chunk 44 with a chunk 1 nested in it, then header, splits and map. Returns the tree, or 0
// at the first failed write, with the earlier output left in the stream.
GuestAddress qzsg_func_0038fb50(GuestAddress tree, SgStream* stream) {
  const CollTree& t = *tree_at(tree);
  const uint32_t size = static_cast<uint32_t>(sgpCollTreeStreamGetSize(tree));
  const StreamHeader h{t.flags, t.box.lower, t.box.upper, t.numTriangles, t.numNodes};
  if (!qzsg__sgStreamWriteVersionedChunkHeader(stream, kCollDataChunk, size, kSgLibraryVersion, kSgLibraryBuild) ||
      !qzsg__sgStreamWriteVersionedChunkHeader(stream, 1, size - kSgChunkHeaderSize, kSgLibraryVersion,
                                               kSgLibraryBuild) ||
      !qzsg_SgStreamWrite(stream, &h, sizeof h))
    return 0;
  for (uint32_t i = 0; i < t.numNodes; ++i)
    if (!qzsg_SgStreamWrite(stream, splits_of(t) + i, sizeof(CollTreeNode))) return 0;
  if ((t.flags & kCollTreeHasMap) && t.numTriangles &&
      !qzsg_SgStreamWriteInt16(stream, map_of(t), 2u * t.numTriangles))
    return 0;
  return tree;
}

// Expects the stream to be just inside chunk 44. The result has not been checked against the
// object; the caller does that with coll_tree_valid.
GuestAddress qzsg_func_0038fd30(SgStream* stream) {
  uint32_t length = 0, version = 0;
  if (!qzsg_SgStreamFindChunk(stream, 1, &length, &version)) return 0;
  StreamHeader h;
  if (qzsg_SgStreamRead(stream, &h, sizeof h) != sizeof h) return 0;
  const SgBBox box{h.upper, h.lower};
  const GuestAddress tree = sgpCollTreeCreate(static_cast<uint16_t>(h.numTriangles),
                                              static_cast<uint16_t>(h.numSplits), &box, h.flags);
  if (!tree) return 0;
  const CollTree& t = *tree_at(tree);
  // Sizes come from the tree's own 16-bit counts, not from the header's 32-bit ones, so the reads
  // match what was allocated.
  const uint32_t splitBytes = 16u * t.numNodes;
  if ((splitBytes && qzsg_SgStreamRead(stream, splits_of(t), splitBytes) != splitBytes) ||
      ((t.flags & kCollTreeHasMap) && t.numTriangles &&
       !qzsg_SgStreamReadInt16(stream, map_of(t), 2u * t.numTriangles))) {
    qzsg_func_0038fb10(tree);
    return 0;
  }
  return tree;
}

// Here `version` is the number of splits and `entries` the number of map entries. A 0 result with
// *flag at 1 means data that cannot be kept, and the caller still loads the object; 0 with *flag
// at 0 means a failed read or allocation, which fails the load.
GuestAddress qzsg_func_0038fe90(SgStream* stream, int32_t entries, int32_t version, const SgBBox* box, int32_t* flag) {
  *flag = 0;
  // Mend: no leaves (0xFFFF splits) and more splits than 16 bits hold are refused like an
  // unrepresentable leaf.
  if (version < 0 || version > 0xFFFF) {
    *flag = 1;
    sg_error(kCollPluginId, kCollErrBadData);
    return 0;
  }
  // The entry loop at the end fills the map, so it relies on the flags value 1 making the tree
  // carry one.
  const GuestAddress tree = sgpCollTreeCreate(static_cast<uint16_t>(entries), static_cast<uint16_t>(version), box, 1);
  if (!tree) return 0;
  const CollTree& t = *tree_at(tree);
  CollTreeNode* splits = splits_of(t);
  for (uint32_t i = 0; i < t.numNodes; ++i) {
    LegacySplit l;
    if (qzsg_SgStreamRead(stream, &l, sizeof l) != sizeof l) {
      qzsg_func_0038fb10(tree);
      return 0;
    }
    CollTreeNode& n = splits[i];
    // A split child is marked kCollRefNode and keeps its index. A leaf child gets count 0 for now,
    // and the walk below fills in count and index.
    n.left = CollTreeRef{static_cast<uint8_t>(l.type | 1u), l.leftKind == kLegacySplitKind ? kCollRefNode : uint8_t{0},
                         l.leftIndex};
    n.right = CollTreeRef{l.type, l.rightKind == kLegacySplitKind ? kCollRefNode : uint8_t{0}, l.rightIndex};
    n.leftBound = l.leftValue;
    n.rightBound = l.rightValue;
  }
  bool readFailed = false, tooMany = false;
  const bool walked = t.numNodes == 0
                          ? qzsg_SgStreamSkip(stream, 4) != nullptr || (readFailed = true, false)
                          : coll_tree_walk(splits, t.numNodes, [&](CollTreeRef& r) {
                              // 0x00050010 becomes count 5 and index 16. Returning false stops the
                              // walk, and readFailed tells a short stream from unusable data.
                              uint32_t leafWord = 0;
                              if (!read_u32(stream, &leafWord)) return !(readFailed = true);
                              if (leafWord > kLegacyMaxLeafWord) return !(tooMany = true);
                              r.count = static_cast<uint8_t>(leafWord >> 16);
                              r.index = static_cast<uint16_t>(leafWord);
                              return true;
                            });
  if (!walked) {
    qzsg_func_0038fb10(tree);
    if (readFailed) return 0;
    // A leaf of 240 triangles or more, or (mend) a bad child index, a cycle or an overdeep tree.
    *flag = 1;
    sg_error(kCollPluginId, kCollErrBadData);
    return 0;
  }
  const uint32_t count = static_cast<uint32_t>(entries);
  // All stored entries are consumed even if the map is shorter: 65538 entries give a map of 2, yet
  // 65538 words are read.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = 0;
    if (!read_u32(stream, &entry)) {
      qzsg_func_0038fb10(tree);
      return 0;
    }
    // Mend: the map holds the count modulo 65536; entries past it are read but not stored.
    if (i < t.numTriangles) map_of(t)[i] = static_cast<uint16_t>(entry);
  }
  return tree;
}

// ---- Extension callbacks ----

void* qzsg_func_003901e0(void* engine, int32_t offset, int32_t) {
  word_at(engine, offset) = 0;
  ++g_openCount;
  return engine;
}
void* qzsg_func_00390210(void* engine, int32_t, int32_t) {
  --g_openCount;
  return engine;
}
void* qzsg_func_00390500(void* atomic, int32_t offset, int32_t) {
  word_at(atomic, offset) = 0;
  return atomic;
}
// Shared by sectors and geometries. The zero matters because the destructor, the size and the
// write callbacks all take a nonzero word for a tree.
void* qzsg_func_00390280(void* object, int32_t offset, int32_t) {
  word_at(object, offset) = 0;
  return object;
}
void* qzsg_func_00390230(void* object, int32_t offset, int32_t) {
  if (const GuestAddress tree = word_at(object, offset)) qzsg_func_0038fb10(tree);
  // Clearing the word keeps a second call from releasing the same tree again.
  word_at(object, offset) = 0;
  return object;
}

// Adds the 4-byte version word and 12 bytes for the outer chunk's header to the tree's size. An
// object without a tree reports 0, matching the writer, which then writes nothing.
int32_t qzsg_func_00390290(const void* object, int32_t offset, int32_t) {
  const GuestAddress tree = word_at(const_cast<void*>(object), offset);
  return tree ? sgpCollTreeStreamGetSize(tree) + 16 : 0;
}

SgStream* qzsg_func_003902d0(SgStream* stream, int32_t, const void* object, int32_t offset, int32_t) {
  const GuestAddress tree = word_at(const_cast<void*>(object), offset);
  if (!tree) return stream;
  const uint32_t version = qzsg_SgEngineGetVersion();
  // The version word goes first because the reader picks the layout from it.
  if (!qzsg_SgStreamWriteInt32(stream, &version, 4) || !qzsg_func_0038fb50(tree, stream)) return nullptr;
  return stream;
}

// Returning nullptr fails the load; returning the stream with a zero word loads the object without
// a tree. Data that was readable but unusable takes the second way.
SgStream* qzsg_func_00390350(SgStream* stream, int32_t length, void* object, int32_t offset, int32_t) {
  uint32_t& word = word_at(object, offset);
  uint64_t start = 0;
  // Taken before anything is read, as skip_rest measures from the beginning of the data.
  const bool told = sg_stream_tell(stream, &start);
  uint32_t version = 0;
  if (!read_u32(stream, &version)) return nullptr;
  // The object's first byte is its type; a value other than 8 is handled as a world sector.
  const bool geometry = *static_cast<const uint8_t*>(object) == kCollGeometryType;
  const uint32_t triangles = geometry ? static_cast<uint32_t>(static_cast<const SgpGeometry*>(object)->numTriangles)
                                      : static_cast<const SgpWorldSector*>(object)->numTriangles;
  // One word serves both layouts: above 0x36000 it is a version, otherwise it is the older
  // layout's leaf count.
  if (version > kCollLegacyVersion) {
    uint32_t chunkLength = 0, chunkVersion = 0;
    if (!qzsg_SgStreamFindChunk(stream, kCollDataChunk, &chunkLength, &chunkVersion)) return nullptr;
    const GuestAddress tree = qzsg_func_0038fd30(stream);
    word = tree;
    if (!tree) return nullptr;
    // Mend: a tree the queries could not walk safely is dropped; the object loads without one.
    if (!coll_tree_valid(tree, triangles)) {
      refuse_tree(tree);
      // The tree is gone by now, so the word must not keep its address for the destructor to find.
      word = 0;
      skip_rest(stream, told, start, length);
    }
    return stream;
  }
  uint32_t entries = 0;
  if (!read_u32(stream, &entries)) return nullptr;
  SgBBox box;
  if (geometry) {
    const auto* g = static_cast<const SgpGeometry*>(object);
    // The older layout stores no box, so a geometry gets the cube around its morph target's
    // sphere: centre 2 and radius 5 on an axis give -3 to 7.
    const SgSphere& sphere = qz_guest_ptr<SgpMorphTarget>(g->morphTarget)->boundingSphere;
    for (int a = 0; a < 3; ++a) {
      box.upper[a] = sgf::add(sphere.centre[a], sphere.radius);
      box.lower[a] = sgf::sub(sphere.centre[a], sphere.radius);
    }
  } else {
    box = static_cast<const SgpWorldSector*>(object)->boundingBox;
  }
  int32_t failed = 0;
  // A binary tree has one split fewer than leaves, so 5 leaves pass 4 splits. A word of 0 becomes
  // -1, which the converter refuses.
  GuestAddress tree =
      qzsg_func_0038fe90(stream, static_cast<int32_t>(entries), static_cast<int32_t>(version - 1), &box, &failed);
  if (tree && !coll_tree_valid(tree, triangles)) {
    refuse_tree(tree);
    tree = 0;
    failed = 1;
  }
  word = tree;
  if (failed) {
    skip_rest(stream, told, start, length);
    return stream;
  }
  // No tree and no refusal leaves a failed read or allocation, so the load fails.
  return tree ? stream : nullptr;
}

// These signature strings are repeated in the sg_host_fn calls below; both must change along with
// a callback's parameters.
QZ_HOSTFN(qzsg_func_003901e0, "ppii");
QZ_HOSTFN(qzsg_func_00390210, "ppii");
QZ_HOSTFN(qzsg_func_00390500, "ppii");
QZ_HOSTFN(qzsg_func_00390280, "ppii");
QZ_HOSTFN(qzsg_func_00390230, "ppii");
QZ_HOSTFN(qzsg_func_00390290, "ipii");
QZ_HOSTFN(qzsg_func_003902d0, "ppipii");
QZ_HOSTFN(qzsg_func_00390350, "ppipii");

// Returns 1 when all registrations succeed and 0 at the first failure, without undoing earlier
// ones. Each offset is stored before it is tested, so a failed value ends up in guest memory too.
int qzsg_func_00390520() {
  const int32_t engine = qzsg_SgEngineRegisterPlugin(4, kCollPluginId, sg_host_fn(qzsg_func_003901e0, "ppii"),
                                                     sg_host_fn(qzsg_func_00390210, "ppii"));
  qz_guest_write32(kCollEnginePluginOffset, static_cast<uint32_t>(engine));
  // For the engine and atomics an offset of 0 counts as failure; for sectors and geometries below
  // only a negative one does.
  if (engine <= 0) return 0;
  const int32_t atomic = qzsg_SgpAtomicRegisterPlugin(4, kCollPluginId, sg_host_fn(qzsg_func_00390500, "ppii"), 0, 0);
  qz_guest_write32(kCollAtomicPluginOffset, static_cast<uint32_t>(atomic));
  if (atomic <= 0) return 0;
  const GuestAddress ctor = sg_host_fn(qzsg_func_00390280, "ppii");
  const GuestAddress dtor = sg_host_fn(qzsg_func_00390230, "ppii");
  const GuestAddress read = sg_host_fn(qzsg_func_00390350, "ppipii");
  const GuestAddress write = sg_host_fn(qzsg_func_003902d0, "ppipii");
  const GuestAddress size = sg_host_fn(qzsg_func_00390290, "ipii");
  const int32_t sector = qzsg_SgpWorldSectorRegisterPlugin(4, kCollPluginId, ctor, dtor, 0);
  qz_guest_write32(kCollSectorPluginOffset, static_cast<uint32_t>(sector));
  // Stream callbacks are attached after the plug-in itself is registered, and only for sectors and
  // geometries, the objects whose word holds a tree.
  if (sector < 0 || qzsg_SgpWorldSectorRegisterPluginStream(kCollPluginId, read, write, size) < 0) return 0;
  const int32_t geometry = qzsg_func_003c2b70(4, kCollPluginId, ctor, dtor, 0);
  qz_guest_write32(kCollGeometryPluginOffset, static_cast<uint32_t>(geometry));
  if (geometry < 0 || qzsg_func_003c2ba0(kCollPluginId, read, write, size) < 0) return 0;
  return 1;
}
