// The collision plug-in: attach and extension words, tree records, plug-in data in the current
// (chunk 44) and the legacy layout through the registries, and hostile data that loads the object
// without a tree.
#include <gtest/gtest.h>

#include <optional>

#include "chunk_builder.h"
#include "sg/sg_atomic.h"
#include "sg/sg_coll_plugin.h"
#include "sg/sg_geometry.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_plugin_statics.h"
#include "sg/sg_world.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;

// Feeds collision trees to the plug-in as raw bytes and checks which tree, if any, the object ends
// up holding. The payload builders turn tree parts into either layout, and read_into wraps the
// result in an extension chunk, runs the registry's reader and returns the marker word behind it,
// which shows that the stream was left at the right place even when a tree is refused. SetUp
// resets the registries to bare record sizes before the attach, because the attach appends its
// words there. An object's tree word is 0 when it has no tree, and leaks are found by counting
// arena blocks that carry kCollTreeHint.
constexpr uint32_t kSectorSize = sizeof(SgpWorldSector), kGeometrySize = sizeof(SgpGeometry);

// A tree's parts as a test writes them.
struct TreeSpec {
  // Bit 0 says that the tree carries a triangle map; without it no map is written.
  uint32_t flags = 1;
  std::vector<CollTreeNode> splits;
  std::vector<uint16_t> map;
  uint16_t numTriangles = 0;  // the header's count (the map's size when there is one)
};

// The axis is stored in the flags of both halves and replaces whatever flags the two references
// came with.
CollTreeNode node(uint8_t axis, CollTreeRef left, float lv, CollTreeRef right, float rv) {
  return CollTreeNode{CollTreeRef{axis, left.count, left.index}, lv, CollTreeRef{axis, right.count, right.index}, rv};
}
// A leaf covers count consecutive entries starting at index.
CollTreeRef leaf(uint8_t count, uint16_t index) { return CollTreeRef{0, count, index}; }
// The marker in the count field is what tells a split from a leaf; index then names another split
// of the same tree.
CollTreeRef split(uint16_t index) { return CollTreeRef{0, kCollRefNode, index}; }
// Two splits over a map of five triangles, reversed.
TreeSpec two_split_tree() {
  TreeSpec t;
  // Split 0 leads left to split 1 and right to entries 3 and 4. Split 1 holds entry 0 on its left
  // and entries 1 and 2 on its right, so the three leaves cover the five entries once.
  t.splits = {node(4, split(1), 2.5f, leaf(2, 3), 1.0f), node(8, leaf(1, 0), 0.0f, leaf(2, 1), -1.0f)};
  t.map = {4, 3, 2, 1, 0};
  t.numTriangles = 5;
  return t;
}

// The plug-in data in the current layout, written by the test's own builder.
std::vector<uint8_t> current_payload(const TreeSpec& t, uint32_t version = 0x37002) {
  const uint32_t s = static_cast<uint32_t>(t.splits.size()), m = (t.flags & 1) ? t.numTriangles : 0;
  ChunkBuilder b;
  b.u32(version).begin(44).begin(1).u32(t.flags);
  // The minimum corner comes first in the stream, while the box in memory keeps its maximum first.
  for (float f : {-1.0f, -2.0f, -3.0f, 4.0f, 5.0f, 6.0f}) b.f32(f);
  b.u32(t.numTriangles).u32(s);
  for (const CollTreeNode& n : t.splits) {
    std::vector<uint8_t> raw(16);
    // A split has the same 16 bytes in the stream as in memory, so the record is copied as it
    // stands.
    std::memcpy(raw.data(), &n, 16);
    b.bytes(raw);
  }
  // Entries beyond the given map are written as 0, so the stream holds as many as the header
  // claims.
  for (uint32_t i = 0; i < m; ++i) b.u16(i < t.map.size() ? t.map[i] : 0);
  b.end().end();
  return b.build();
}

// Legacy payload: L (the version word), T, splits {rightKind, leftKind, type, 0, rightIndex, leftIndex,
// leftValue, rightValue}, leaf words {first, count}, map entries.
struct LegacySplit {
  // The right child comes before the left in this layout. In the data below, kind 2 names another
  // split by its index, while 0 and 1 are leaves, which take the leaf records in depth-first order
  // and ignore their index.
  uint8_t rightKind, leftKind, type;
  uint16_t rightIndex, leftIndex;
};
// The leaf count is passed in rather than derived from the lists, so a test can state one that
// does not fit. A sound payload has one split fewer than leaves, such as 3 leaves for 2 splits.
std::vector<uint8_t> legacy_payload(uint32_t leaves, const std::vector<LegacySplit>& splits,
                                    const std::vector<std::pair<uint16_t, uint16_t>>& leafRecords,
                                    const std::vector<uint32_t>& map, std::optional<uint32_t> t = std::nullopt) {
  ChunkBuilder b;
  b.u32(leaves).u32(t.value_or(static_cast<uint32_t>(map.size())));
  for (const LegacySplit& s : splits)
    b.bytes({s.rightKind, s.leftKind, s.type, 0}).u16(s.rightIndex).u16(s.leftIndex).f32(1.5f).f32(0.5f);
  for (auto [first, count] : leafRecords) b.u16(first).u16(count);
  // Map entries take 32 bits here, against 16 in the current layout.
  for (uint32_t e : map) b.u32(e);
  return b.build();
}

class CollPlugin : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_streams();
    open_registry();
    *qz_guest_ptr<SgPluginRegistry>(kSgEngineRegistry) = SgPluginRegistry{0x12C, 0x12C, 0, 0, 0, 0};
    *qz_guest_ptr<SgPluginRegistry>(kSgAtomicRegistry) = SgPluginRegistry{sizeof(SgpAtomic), sizeof(SgpAtomic), 0, 0, 0, 0};
    *qz_guest_ptr<SgPluginRegistry>(kSgWorldSectorRegistry) = SgPluginRegistry{kSectorSize, kSectorSize, 0, 0, 0, 0};
    *qz_guest_ptr<SgPluginRegistry>(kSgGeometryRegistry) = SgPluginRegistry{kGeometrySize, kGeometrySize, 0, 0, 0, 0};
    ASSERT_EQ(qzsg_func_00390520(), 1);
    // Drops any error left by the set-up, so that a test sees only its own.
    take_error();
  }
  static SgPluginRegistry* sectors() { return qz_guest_ptr<SgPluginRegistry>(kSgWorldSectorRegistry); }
  static SgPluginRegistry* geometries() { return qz_guest_ptr<SgPluginRegistry>(kSgGeometryRegistry); }
  // A world sector of `triangles` triangles with its extension initialised.
  static SgpWorldSector* sector(uint16_t triangles) {
    // The size comes from the registry, not from sizeof, since the attach has enlarged the record
    // by the plug-in's word.
    auto* s = static_cast<SgpWorldSector*>(qz_g2h(block(sectors()->sizeOfStruct)));
    std::memset(s, 0, sectors()->sizeOfStruct);
    s->numTriangles = triangles;
    // The maximum corner is given first. Legacy data has no box of its own, so a converted tree
    // takes this one.
    s->boundingBox = SgBBox{{10, 20, 30}, {-10, -20, -30}};
    qzsg__sgPluginRegistryInitObject(sectors(), s);
    return s;
  }
  // Returns a reference into the object, found through the offset that the attach stored at
  // offsetWord.
  static GuestAddress& tree_word(void* object, GuestAddress offsetWord) {
    return *reinterpret_cast<GuestAddress*>(static_cast<uint8_t*>(object) + qz_guest_read32(offsetWord));
  }
  // The object's extension chunk around one plug-in chunk with the payload, then a marker word.
  static std::vector<uint8_t> extension(const std::vector<uint8_t>& payload) {
    // The marker lies outside the extension chunk, so it is read correctly only if the reader
    // consumed exactly that chunk.
    return ChunkBuilder().begin(3).chunk(285, payload).end().u32(0xC0FFEE).build();
  }
  struct Read {
    bool ok;
    uint32_t after;  // the word the stream holds after the extension
  };
  // The stream's copy of the bytes is freed again, so that long hostile runs stay in the arena.
  static Read read_into(SgPluginRegistry* r, void* object, const std::vector<uint8_t>& payload) {
    const std::vector<uint8_t> bytes = extension(payload);
    // The memory stream is opened on a guest address, so the bytes have to be moved into the arena
    // first.
    void* copy = arena_alloc(static_cast<uint32_t>(bytes.size()), 0);
    std::memcpy(copy, bytes.data(), bytes.size());
    const SgMemory m{qz_h2g(copy), static_cast<uint32_t>(bytes.size())};
    auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &m));
    const bool ok = qzsg__sgPluginRegistryReadDataChunks(r, s, object) != nullptr;
    uint32_t after = 0;
    // The marker is read whether or not the extension was accepted; if nothing can be read, after
    // stays 0.
    qzsg_SgStreamRead(s, &after, 4);
    qzsg_SgStreamClose(s, nullptr);
    arena_free(copy);
    return Read{ok, after};
  }
  static const CollTree& T(GuestAddress t) { return *qz_guest_ptr<CollTree>(t); }
  static const CollTreeNode& N(GuestAddress t, int i) { return qz_guest_ptr<CollTreeNode>(T(t).nodes)[i]; }
  static uint16_t Map(GuestAddress t, int i) { return qz_guest_ptr<uint16_t>(T(t).map)[i]; }
};

TEST_F(CollPlugin, TheAttachKeepsItsFourOffsetsAndObjectsStartWithoutATree) {
  // The offsets are compared as signed numbers, so a negative one fails as well as a zero.
  for (GuestAddress w : {kCollEnginePluginOffset, kCollAtomicPluginOffset, kCollGeometryPluginOffset,
                         kCollSectorPluginOffset})
    EXPECT_GT(static_cast<int32_t>(qz_guest_read32(w)), 0) << std::hex << w;
  EXPECT_EQ(qz_guest_read32(kCollSectorPluginOffset), kSectorSize);
  SgpWorldSector* s = sector(4);
  EXPECT_EQ(tree_word(s, kCollSectorPluginOffset), 0u);
  // The size counts only plug-in chunks and is 0 here, but the writer still puts out the 12-byte
  // header of the enclosing extension.
  EXPECT_EQ(qzsg__sgPluginRegistryGetSize(sectors(), s), 0);  // no tree: no plug-in chunk
  SgStream* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
  ASSERT_NE(qzsg__sgPluginRegistryWriteDataChunks(sectors(), w, s), nullptr);
  SgMemory m{};
  qzsg_SgStreamClose(w, &m);
  EXPECT_EQ(m.length, 12u);  // an empty extension chunk
}

TEST_F(CollPlugin, TreeBlocksPlaceTheirArraysAsTheLayoutSays) {
  const SgBBox box{{1, 2, 3}, {-1, -2, -3}};
  const struct {
    uint16_t t, s;
    uint32_t flags;
  } cases[] = {{10, 0, 1}, {10, 3, 1}, {7, 2, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    const GuestAddress t = sgpCollTreeCreate(c.t, c.s, &box, c.flags);
    ASSERT_NE(t, 0u);
    // The splits start at the first 16-byte boundary after the 40-byte header, or the pointer is 0
    // when there are none.
    EXPECT_EQ(T(t).nodes, c.s ? ((t + 40 + 15) & ~15u) : 0u);
    const GuestAddress after = c.s ? T(t).nodes + 16u * c.s : t + 40;
    EXPECT_EQ(T(t).map, c.flags ? ((after + 1) & ~1u) : 0u);
    // The block includes slack for alignment: 15 bytes for the splits and 1 for the map. Ten
    // triangles and three splits give 48 + 55 + 21 = 124 bytes.
    EXPECT_EQ(arena_header_word(qz_g2h(t), 0), (c.s ? 16u * c.s + 55 : 40u) + (c.flags ? 2u * c.t + 1 : 0u));
    // The 48 fixed bytes are a 12-byte chunk header and 36 bytes of flags, box and counts. The
    // version word and the outer chunk's header are not included.
    EXPECT_EQ(sgpCollTreeStreamGetSize(t), 48 + 16 * c.s + (c.flags ? 2 * c.t : 0));
    qzsg_func_0038fb10(t);
  }
  // Makes the very next allocation fail, so that creation has to return 0 and record the error.
  arena().fail_after = 0;
  EXPECT_EQ(sgpCollTreeCreate(1, 1, &box, 1), 0u);
  const SgError e = take_error();
  EXPECT_EQ(static_cast<uint32_t>(e.code), 0x80000013u);  // a core code: the error module records it under 0
  arena().fail_after = -1;
}

TEST_F(CollPlugin, ACurrentTreeReadsAndWritesBackItsBytesAndACopyHasNone) {
  const TreeSpec t = two_split_tree();
  const std::vector<uint8_t> payload = current_payload(t);
  // The fixed part is 64 bytes: the version word, two 12-byte chunk headers and 36 bytes of flags,
  // box and counts. With two splits and five map entries the total is 106.
  EXPECT_EQ(payload.size(), 64u + 16 * 2 + 2 * 5);
  SgpWorldSector* s = sector(5);
  const Read r = read_into(sectors(), s, payload);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.after, 0xC0FFEEu);
  const GuestAddress tree = tree_word(s, kCollSectorPluginOffset);
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(T(tree).box.upper.x, 4.0f);  // maximum first in memory
  EXPECT_EQ(T(tree).box.lower.z, -3.0f);
  EXPECT_EQ(N(tree, 1).right.index, 1);
  EXPECT_EQ(Map(tree, 4), 0);
  // The registry adds the plug-in chunk's 12-byte header to the payload, giving 118 here.
  EXPECT_EQ(qzsg__sgPluginRegistryGetSize(sectors(), s), static_cast<int32_t>(12 + payload.size()));
  SgStream* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
  ASSERT_NE(qzsg__sgPluginRegistryWriteDataChunks(sectors(), w, s), nullptr);
  SgMemory m{};
  qzsg_SgStreamClose(w, &m);
  const auto* out = static_cast<const uint8_t*>(qz_g2h(m.start));
  const std::vector<uint8_t> want = extension(payload);
  // The last four bytes of the expected stream are the test's marker, which the writer knows
  // nothing of.
  EXPECT_EQ(std::vector<uint8_t>(out, out + m.length), std::vector<uint8_t>(want.begin(), want.end() - 4));
  // The registry's copy leaves the copy with its constructor's 0.
  SgpWorldSector* copy = sector(5);
  // Two objects never own the same tree: a shared address would be freed twice when both are torn
  // down.
  qzsg__sgPluginRegistryCopyObject(sectors(), copy, s);
  EXPECT_EQ(tree_word(copy, kCollSectorPluginOffset), 0u);
  // Tearing down frees the tree and clears the word, so the object can be initialised and read
  // into again.
  qzsg__sgPluginRegistryDeInitObject(sectors(), s);
  EXPECT_EQ(tree_word(s, kCollSectorPluginOffset), 0u);
  EXPECT_EQ(arena_live_with_hint(kCollTreeHint), 0);
}

TEST_F(CollPlugin, TheVersionWordChoosesTheLayoutAtOneAboveTheLegacyVersion) {
  // 0x36001: the current layout; a split-less tree without a map, whose map would start at +40.
  TreeSpec t;
  t.flags = 0;
  t.numTriangles = 3;
  SgpWorldSector* s = sector(3);
  ASSERT_TRUE(read_into(sectors(), s, current_payload(t, 0x36001)).ok);
  const GuestAddress tree = tree_word(s, kCollSectorPluginOffset);
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(T(tree).nodes, 0u);
  EXPECT_EQ(T(tree).map, 0u);
  // 0x36000: the legacy layout, read as L = 0x36000 leaves: more splits than 16 bits hold, so the
  // object loads without a tree.
  SgpWorldSector* l = sector(3);
  // The bytes are the same as above except for the version word. As a leaf count, 0x36000 is
  // 221184, which asks for 221183 splits where 65535 is the most that 16 bits can count.
  const Read r = read_into(sectors(), l, current_payload(t, 0x36000));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.after, 0xC0FFEEu);
  EXPECT_EQ(tree_word(l, kCollSectorPluginOffset), 0u);
  EXPECT_TRUE(error_is(take_error(), 285, 1));
  // The one live tree belongs to the first sector; the refused read left none.
  EXPECT_EQ(arena_live_with_hint(kCollTreeHint), 1);
}

TEST_F(CollPlugin, LegacyDataIsConvertedWithItsTypesCountsAndMap) {
  // Two splits: split 0 left = split 1, right = leaf; split 1 two leaves. Leaves depth first.
  std::vector<uint32_t> map(242);
  // The sector has three triangles, so the entries stay between 0 and 2. The map is 242 long
  // because the leaves hold 1 + 239 + 2 entries.
  for (uint32_t i = 0; i < map.size(); ++i) map[i] = i % 3;
  map[0] = 0x10002;
  // The walk goes down the left side first: split 1 takes records {0, 1} and {1, 239}, and only
  // then does the right leaf of split 0 take {240, 2}.
  const std::vector<uint8_t> payload =
      legacy_payload(3, {{1, 2, 4, 0, 1}, {0, 0, 8, 0, 0}}, {{0, 1}, {1, 239}, {240, 2}}, map);
  SgpWorldSector* s = sector(3);
  const Read r = read_into(sectors(), s, payload);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.after, 0xC0FFEEu);
  const GuestAddress tree = tree_word(s, kCollSectorPluginOffset);
  ASSERT_NE(tree, 0u);
  // The legacy layout has no flags word. Its map is carried over, so the new tree is marked as
  // having one.
  EXPECT_EQ(T(tree).flags, 1u);
  EXPECT_EQ(T(tree).numNodes, 2);
  EXPECT_EQ(T(tree).box.upper.y, 20.0f);  // the sector's box
  EXPECT_EQ(N(tree, 0).left.flags, 5);    // leftType |= 1
  EXPECT_EQ(N(tree, 0).right.flags, 4);   // rightType keeps the legacy type
  EXPECT_EQ(N(tree, 0).left.count, kCollRefNode);
  EXPECT_EQ(N(tree, 0).left.index, 1);
  EXPECT_EQ(N(tree, 1).left.count, 1);
  EXPECT_EQ(N(tree, 1).right.count, 239);  // 239 is accepted
  EXPECT_EQ(N(tree, 1).right.index, 1);
  EXPECT_EQ(N(tree, 0).right.count, 2);
  EXPECT_EQ(N(tree, 0).right.index, 240);
  EXPECT_EQ(N(tree, 0).leftBound, 1.5f);
  EXPECT_EQ(Map(tree, 0), 2);  // only the low 16 bits
}

TEST_F(CollPlugin, ALegacyLeafOf240AndUnwalkableTreesLoadTheObjectWithoutATree) {
  // The sector has three triangles and the map three entries. A leaf {2, 2} would therefore reach
  // entry 3, and a map value of 3 would name a triangle that is not there; both are one too many.
  const std::vector<uint32_t> map = {0, 1, 2};
  const struct {
    const char* name;
    std::vector<uint8_t> payload;
  } cases[] = {
      {"legacy leaf of 240", legacy_payload(2, {{0, 0, 0, 0, 0}}, {{0, 1}, {0, 240}}, map)},
      {"legacy L = 0", legacy_payload(0, {}, {}, map)},
      {"legacy child index out of range", legacy_payload(2, {{2, 0, 0, 7, 0}}, {{0, 1}}, map)},
      {"legacy cycle", legacy_payload(2, {{0, 2, 0, 0, 0}}, {{0, 1}}, map)},
      {"legacy leaf past the map", legacy_payload(2, {{0, 0, 0, 0, 0}}, {{0, 1}, {2, 2}}, map)},
      {"legacy map entry past the triangles", legacy_payload(2, {{0, 0, 0, 0, 0}}, {{0, 1}, {1, 2}}, {0, 1, 3})},
      {"legacy axis 12", legacy_payload(2, {{0, 0, 12, 0, 0}}, {{0, 1}, {1, 2}}, map)},
  };
  for (const auto& c : cases) {
    SgpWorldSector* s = sector(3);
    const Read r = read_into(sectors(), s, c.payload);
    // A tree that is refused does not fail the load: the object is kept, its word stays 0 and the
    // plug-in records an error.
    EXPECT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.after, 0xC0FFEEu) << c.name;  // the stream at the sub-chunk's end
    EXPECT_EQ(tree_word(s, kCollSectorPluginOffset), 0u) << c.name;
    EXPECT_TRUE(error_is(take_error(), 285, 1)) << c.name;
    EXPECT_EQ(arena_live_with_hint(kCollTreeHint), 0) << c.name;
  }
}

TEST_F(CollPlugin, CurrentTreesThatCannotBeWalkedAreDropped) {
  auto spec = [](std::vector<CollTreeNode> splits, std::vector<uint16_t> map, uint32_t flags = 1) {
    TreeSpec t;
    t.flags = flags;
    t.splits = std::move(splits);
    t.map = std::move(map);
    // An empty map makes this count 0. The map-less case that is kept has leaves reaching three
    // triangles, so leaves there are measured against the sector's own count.
    t.numTriangles = static_cast<uint16_t>(t.map.size());
    return t;
  };
  // A chain of splits, each with a leaf on the right: `levels` split levels.
  auto chain = [](int levels) {
    std::vector<CollTreeNode> v;
    // Each split leads left to the next and the last one ends in two leaves, so n splits nest n
    // deep. The cases sit on both sides of the limit: 35 levels are kept and 36 are dropped.
    for (int i = 0; i < levels; ++i)
      v.push_back(node(0, i + 1 < levels ? split(static_cast<uint16_t>(i + 1)) : leaf(1, 0), 0, leaf(1, 1), 0));
    return v;
  };
  // Three entries for three triangles. A leaf of 2 from index 1 ends exactly at the last entry,
  // and a leaf of 3 from there runs one past it.
  const std::vector<uint16_t> map = {0, 1, 2};
  const struct {
    const char* name;
    TreeSpec tree;
    bool kept;
  } cases[] = {
      {"sound", spec({node(0, leaf(1, 0), 0, leaf(2, 1), 0)}, map), true},
      {"child index out of range", spec({node(0, split(5), 0, leaf(2, 1), 0)}, map), false},
      {"cycle", spec({node(0, leaf(1, 0), 0, split(1), 0), node(0, split(0), 0, leaf(1, 2), 0)}, map), false},
      {"self reference", spec({node(0, split(0), 0, leaf(1, 2), 0)}, map), false},
      {"35 split levels", spec(chain(35), map), true},
      {"36 split levels", spec(chain(36), map), false},
      {"leaf past the map", spec({node(0, leaf(1, 0), 0, leaf(3, 1), 0)}, map), false},
      {"map entry past the triangles", spec({node(0, leaf(1, 0), 0, leaf(2, 1), 0)}, {0, 1, 3}), false},
      {"axis 12", spec({node(12, leaf(1, 0), 0, leaf(2, 1), 0)}, map), false},
      {"no map, leaf past the triangles", spec({node(0, leaf(1, 0), 0, leaf(3, 1), 0)}, {}, 0), false},
      {"no map, leaves within the triangles", spec({node(0, leaf(1, 0), 0, leaf(2, 1), 0)}, {}, 0), true},
  };
  for (const auto& c : cases) {
    SgpWorldSector* s = sector(3);
    const Read r = read_into(sectors(), s, current_payload(c.tree));
    EXPECT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.after, 0xC0FFEEu) << c.name;
    EXPECT_EQ(tree_word(s, kCollSectorPluginOffset) != 0, c.kept) << c.name;
    if (!c.kept) {
      EXPECT_TRUE(error_is(take_error(), 285, 1)) << c.name;
    }
    // Runs for dropped trees as well, where the word is 0 and there is nothing to free. The live
    // count must be 0 either way.
    qzsg__sgPluginRegistryDeInitObject(sectors(), s);
    EXPECT_EQ(arena_live_with_hint(kCollTreeHint), 0) << c.name;
  }
}

TEST_F(CollPlugin, ALegacyGeometryTakesTheBoxAroundItsBoundingSphereAndOneLeafIsSkipped) {
  auto* g = static_cast<SgpGeometry*>(qz_g2h(block(geometries()->sizeOfStruct)));
  std::memset(g, 0, geometries()->sizeOfStruct);
  g->type = 8;
  g->numTriangles = 300;
  auto* mt = qz_guest_ptr<SgpMorphTarget>(block(sizeof(SgpMorphTarget)));
  *mt = SgpMorphTarget{0, SgSphere{{1, 2, 3}, 2}, 0, 0};
  // The box is built from this target's sphere. Centre (1, 2, 3) with radius 2 gives corners (-1,
  // 0, 1) and (3, 4, 5).
  g->morphTarget = qz_h2g(mt);
  qzsg__sgPluginRegistryInitObject(geometries(), g);
  // L = 1: no splits, one skipped leaf record; T = 300 gives a single leaf of 300 mod 256.
  std::vector<uint32_t> map(300);
  for (uint32_t i = 0; i < 300; ++i) map[i] = i;
  // The leaf record holds numbers far outside the map, so the load could not succeed if the record
  // were used instead of skipped.
  const Read r = read_into(geometries(), g, legacy_payload(1, {}, {{0xAAAA, 0xBBBB}}, map));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.after, 0xC0FFEEu);
  const GuestAddress tree = tree_word(g, kCollGeometryPluginOffset);
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(T(tree).numNodes, 0);
  EXPECT_EQ(T(tree).numTriangles, 300);
  // A leaf count has 8 bits and cannot hold 300; its low byte is 300 - 256 = 44. The full number
  // stays in the header.
  EXPECT_EQ(T(tree).numTriangles & 0xFF, 44);
  // With no splits in between, the map follows the 40-byte header directly.
  EXPECT_EQ(T(tree).map, tree + 40);
  EXPECT_EQ(Map(tree, 299), 299);
  const SgBBox& b = T(tree).box;
  EXPECT_EQ((std::vector<float>{b.lower.x, b.lower.y, b.lower.z, b.upper.x, b.upper.y, b.upper.z}),
            (std::vector<float>{-1, 0, 1, 3, 4, 5}));
}

TEST_F(CollPlugin, HostileBytesNeverWritePastABlockNorLeakATree) {
  const TreeSpec t = two_split_tree();
  const std::vector<uint8_t> good = current_payload(t);
  const std::vector<uint8_t> legacy =
      legacy_payload(3, {{1, 2, 4, 0, 1}, {0, 0, 8, 0, 0}}, {{0, 1}, {1, 2}, {3, 2}}, {0, 1, 2, 3, 4});
  // One sector serves all the runs, so each must initialise it before the read and tear it down
  // afterwards.
  SgpWorldSector* s = sector(5);
  // Freed blocks are not reused: counts made huge by a mutation get a failed allocation instead.
  arena().fail_above = 0x4000;
  for (const auto* base : {&good, &legacy}) {
    // Tries each prefix from the empty payload up to one byte short of the whole. The result of
    // the read is ignored, since only a leaked tree matters here.
    for (size_t cut = 0; cut < base->size(); ++cut) {
      qzsg__sgPluginRegistryInitObject(sectors(), s);
      std::vector<uint8_t> p(base->begin(), base->begin() + static_cast<std::ptrdiff_t>(cut));
      read_into(sectors(), s, p);
      qzsg__sgPluginRegistryDeInitObject(sectors(), s);
      ASSERT_EQ(arena_live_with_hint(kCollTreeHint), 0) << cut;
    }
    // Overwrites one byte at a time with its lowest, its highest and its largest positive signed
    // value, to push counts, indices and kinds to their extremes.
    for (size_t at = 0; at < base->size(); ++at)
      for (uint8_t v : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x7F}}) {
        std::vector<uint8_t> p = *base;
        p[at] = v;
        qzsg__sgPluginRegistryInitObject(sectors(), s);
        read_into(sectors(), s, p);
        // A changed byte can still leave a usable tree, for instance when it falls in a bound.
        // Such a tree must pass the full check against the sector's five triangles.
        if (const GuestAddress tree = tree_word(s, kCollSectorPluginOffset)) {
          EXPECT_TRUE(coll_tree_valid(tree, 5)) << at;
        }
        qzsg__sgPluginRegistryDeInitObject(sectors(), s);
        ASSERT_EQ(arena_live_with_hint(kCollTreeHint), 0) << at;
      }
  }
  // Lifts the limit on allocation size again.
  arena().fail_above = 0xFFFFFFFF;
}

}  // namespace
