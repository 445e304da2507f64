// Hierarchical animation: the frame extension and its stream, hierarchies, attach, the matrix
// update, and the standard scheme with its console-exact slerp and its keyframe chunk.
#include <gtest/gtest.h>

#include <bit>
#include <optional>

#include "platform/runtime/ee_float.h"
#include "sg/sg_anim.h"
#include "sg/sg_hanim.h"
#include "sg/sg_lifecycle.h"
#include "sg_anim_fixture.h"
#include "sg_objects_fixture.h"

namespace {

using namespace sgtest;

// Fixture for all the tests below. Its static helpers wrap guest addresses as typed references, so
// each test builds frames and hierarchies by address and reads the fields straight from guest
// memory.
class HAnim : public Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    *qz_guest_ptr<SgPluginRegistry>(kSgEngineRegistry) = SgPluginRegistry{0x12C, 0x12C, 0, 0, 0, 0};
    // The plugin registry is rewritten just above, so both calls start from the same registry
    // values in each test. They come before open_modules(), and a failed ASSERT here ends SetUp()
    // and skips the test body.
    ASSERT_EQ(qzsg_func_003d4fc0(), 1);
    ASSERT_EQ(qzsg_func_00396f00(), 1);
    open_modules();
    ASSERT_TRUE(sgtest::open_hanim_data());
  }
  void TearDown() override {
    // Runs before Objects::TearDown(), while the globals it is given still belong to a live
    // fixture.
    HAnimClose(globals(), 0, 0);
    Objects::TearDown();
  }
  static GuestAddress frame() { return qz_h2g(qzsg_SgFrameCreate()); }
  static SgFrame* F(GuestAddress f) { return qz_guest_ptr<SgFrame>(f); }
  static SgpHAnimHierarchy& H(GuestAddress h) { return *qz_guest_ptr<SgpHAnimHierarchy>(h); }
  // Entries are 16 bytes apart. For a sub-hierarchy, i counts from its own first node, because its
  // nodes pointer lies inside the parent's array.
  static SgpHAnimNodeEntry& N(GuestAddress h, int i) {
    return *qz_guest_ptr<SgpHAnimNodeEntry>(H(h).nodes + 16 * static_cast<uint32_t>(i));
  }
  // Number of hierarchy records in use. Tests take it before and after an operation to show that
  // no record is left behind.
  static int used_hierarchies() { return used(kSgHAnimFreeListWord); }
  // A guest array of 32-bit values.
  static GuestAddress words(const std::vector<int32_t>& v) {
    const GuestAddress a = block(4 * static_cast<uint32_t>(v.size()));
    std::memcpy(qz_g2h(a), v.data(), 4 * v.size());
    return a;
  }
  // Extension body: version, node id, n, then (n > 0) flags, slot size and the nodes {id, index, flags}.
  static std::vector<uint8_t> ext_body(int32_t id, int32_t flags, int32_t m, const std::vector<int32_t>& node_flags,
                                       uint32_t version = 0x100) {
    // The header is 12 bytes. A non-zero count adds 8 bytes and then 12 for each node, so four
    // nodes give 20 + 48 = 68 bytes. Node i gets id 100 + i and index i.
    ChunkBuilder b;
    b.u32(version).u32(static_cast<uint32_t>(id)).u32(static_cast<uint32_t>(node_flags.size()));
    // With no nodes, the flags and slot size are left out too, and the body stays at 12 bytes.
    if (!node_flags.empty()) {
      b.u32(static_cast<uint32_t>(flags)).u32(static_cast<uint32_t>(m));
      for (size_t i = 0; i < node_flags.size(); ++i)
        b.u32(static_cast<uint32_t>(100 + i)).u32(static_cast<uint32_t>(i)).u32(static_cast<uint32_t>(node_flags[i]));
    }
    return b.build();
  }
  // The result is 1 or 0, not an address, although the type is GuestAddress. The stream is closed
  // either way, and r is only compared with null after that.
  GuestAddress read_ext(GuestAddress f, const std::vector<uint8_t>& bytes) {
    SgStream* s = read_stream(bytes);
    SgStream* r = qzsg_func_00396c00(s, static_cast<int32_t>(bytes.size()), qz_g2h(f), 0, 0);
    qzsg_SgStreamClose(s, nullptr);
    return r ? 1 : 0;
  }
  // Slot i of a hierarchy's interpolator: a scheme-1 value with no rotation and translation t.
  static void pose(GuestAddress h, int i, float x, float y, float z) {
    // Writes through a typed pointer, so the slot must be aligned for SgpHAnimKey. A stride such
    // as 37 needs memcpy instead.
    SgpHAnimKey* k = qz_guest_ptr<SgpHAnimKey>(sg_anim_slot(H(h).interpolator, i));
    *k = SgpHAnimKey{0, 0, {0, 0, 0, 1}, {x, y, z}};
  }
  // Puts the standard scheme's apply function into the hierarchy's interpolator. The tests fill
  // the slots by hand with pose(), without setting an animation, so they install the function
  // themselves before the update.
  static void use_standard_apply(GuestAddress h) {
    auto& r = *qz_guest_ptr<SgtAnimInterpolator>(H(h).interpolator);
    r.apply = fn(&qzsg_func_003954b0, "vii");
  }
  // Matrices are 64 bytes apart. Use this only on a hierarchy that has a matrix array, since with
  // a zero base it would form an address from the offset alone.
  static SgMatrix& M(GuestAddress h, int i) { return *qz_guest_ptr<SgMatrix>(H(h).matrices + 64 * static_cast<uint32_t>(i)); }
  // Held as a member so that the float mode is set before SetUp() and lasts until after
  // TearDown(). The bit-exact comparisons below depend on it.
  QzpcEeFloatModeScope mode_;
};

TEST_F(HAnim, FramesGetAnEmptyExtensionAndItsStreamSizeFollowsWhatItHolds) {
  const GuestAddress f = frame();
  EXPECT_EQ(sg_hanim_ext(f)->node_id, -1);
  EXPECT_EQ(SgpHAnimFrameGetHierarchy(f), 0u);
  // Id -1 and no hierarchy leave nothing to store, so the size is 0.
  EXPECT_EQ(qzsg_func_00396e80(qz_g2h(f), 0, 0), 0);
  sg_hanim_ext(f)->node_id = 4;
  EXPECT_EQ(qzsg_func_00397470(f), 4);
  EXPECT_EQ(qzsg_func_00396e80(qz_g2h(f), 0, 0), 12);
  ASSERT_EQ(read_ext(f, ext_body(4, 0, 36, {0, 2, 1, 1})), 1u);
  // Five header words make 20 bytes, and each of the four nodes adds three words, 68 bytes in all.
  EXPECT_EQ(qzsg_func_00396e80(qz_g2h(f), 0, 0), 20 + 12 * 4);
  const GuestAddress sub = qzsg_func_003971d0(SgpHAnimFrameGetHierarchy(f), 1, 0, -1);
  const GuestAddress g = frame();
  sg_hanim_ext(g)->hierarchy = sub;
  // The id of g is still -1, so it is the hierarchy that makes the size non-zero. A sub-hierarchy
  // counts only the 12-byte header, as its nodes belong to its parent.
  EXPECT_EQ(qzsg_func_00396e80(qz_g2h(g), 0, 0), 12);
}

TEST_F(HAnim, TheExtensionReadBuildsTheHierarchyAndTheWriteGivesTheSameBytes) {
  const GuestAddress f = frame();
  const std::vector<uint8_t> body = ext_body(7, 0x1000, 36, {0, 2, 1, 1});
  ASSERT_EQ(read_ext(f, body), 1u);
  const GuestAddress h = SgpHAnimFrameGetHierarchy(f);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(sg_hanim_ext(f)->node_id, 7);
  EXPECT_EQ(H(h).flags, 0x1000);
  EXPECT_EQ(H(h).node_count, 4);
  EXPECT_EQ(H(h).parent_frame, f);
  // A full hierarchy is its own parent. A sub-hierarchy names the one it was made from.
  EXPECT_EQ(H(h).parent_hierarchy, h);
  // The matrices start on a 16-byte boundary inside their block, so this address can lie past
  // matrix_block, which is the start of the allocation.
  EXPECT_EQ(H(h).matrices % 16, 0u);
  EXPECT_GE(H(h).matrices, H(h).matrix_block);
  EXPECT_EQ(qz_guest_ptr<SgtAnimInterpolator>(H(h).interpolator)->max_slot_size, 36);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(N(h, i).id, 100 + i);
    EXPECT_EQ(N(h, i).index, i);
    // Reading the stream fills in ids only. Frames are linked to nodes by the separate attach
    // call.
    EXPECT_EQ(N(h, i).frame, 0u);
  }
  SgStream* w = writer();
  ASSERT_EQ(qzsg_func_00396a40(w, 0, qz_g2h(f), 0, 0), w);
  EXPECT_EQ(bytes_of(w), body);

  // A node count of 0 sets the id and makes no hierarchy; a sub-hierarchy writes a count of 0.
  const GuestAddress g = frame();
  ASSERT_EQ(read_ext(g, ext_body(3, 0, 0, {})), 1u);
  EXPECT_EQ(sg_hanim_ext(g)->node_id, 3);
  EXPECT_EQ(SgpHAnimFrameGetHierarchy(g), 0u);
  // The sub-hierarchy starts at node 0 of h and covers the whole tree, yet its write still gives a
  // count of 0.
  sg_hanim_ext(g)->hierarchy = qzsg_func_003971d0(h, 0, 0, -1);
  w = writer();
  ASSERT_EQ(qzsg_func_00396a40(w, 0, qz_g2h(g), 0, 0), w);
  EXPECT_EQ(bytes_of(w), ext_body(3, 0, 0, {}));
}

TEST_F(HAnim, HostileExtensionsAreRefusedWithoutLeaksOrStrayWrites) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Writes the words just as given, so a header can claim nodes that the body does not hold.
  auto raw = [](std::vector<uint32_t> w) {
    ChunkBuilder b;
    for (uint32_t v : w) b.u32(v);
    return b.build();
  };
  // Flag 2 pushes and flag 1 pops. Seventy pushes in a row go one level deeper at each node, and
  // the single pop at the end comes too late to keep the depth down.
  std::vector<int32_t> deep(70, 2);
  deep.push_back(1);
  std::vector<int32_t> deep33(34, 2);
  std::vector<uint8_t> short_nodes = ext_body(1, 0, 36, {0, 2, 1, 1});
  // Cuts 68 bytes to 63, so the body ends one byte short of the last node's index and the whole of
  // its flags is gone.
  short_nodes.resize(short_nodes.size() - 5);
  // Two cases rely on 32-bit wrap. 0x04000000 nodes of 64-byte matrices come to exactly 2^32,
  // which wraps to 0, and 65535 * 0x00010002 wraps to 65534; both would pass a size check made
  // after the multiplication. In "pop first", node 0 pops an empty stack while nodes still follow.
  // The usual {0, 2, 1, 1} also pops an empty stack, but only on its last node.
  const std::vector<Case> cases = {
      {"version", ext_body(1, 0, 36, {0, 1}, 0x101)},
      {"huge count", raw({0x100, 1, 70000, 0, 36})},
      {"wrapping count", raw({0x100, 1, 0x04000000, 0, 36})},
      {"negative slot size", raw({0x100, 1, 2, 0, 0xFFFFFFFF})},
      {"slot size 0", raw({0x100, 1, 2, 0, 0})},
      {"count times slot size wraps", raw({0x100, 1, 65535, 0, 0x00010002})},
      {"short nodes", short_nodes},
      {"short header", raw({0x100, 1, 3})},
      {"pop first", ext_body(1, 0, 36, {1, 0, 1})},
      {"too deep", ext_body(1, 0, 36, deep)},
      {"too deep without matrices", ext_body(1, 0x2, 36, deep33)},
  };
  for (const Case& c : cases) {
    const GuestAddress f = frame();
    // Counted after frame(), so the new frame's own allocations cannot hide or imitate a leak from
    // the refused read.
    const int blocks = arena_live_with_hint(kSgHAnimHint), interpolators = arena_live_with_hint(kSgAnimHint);
    const int records = used_hierarchies();
    EXPECT_EQ(read_ext(f, c.bytes), 0u) << c.name;
    EXPECT_EQ(SgpHAnimFrameGetHierarchy(f), 0u) << c.name;
    EXPECT_EQ(arena_live_with_hint(kSgHAnimHint), blocks) << c.name;
    EXPECT_EQ(arena_live_with_hint(kSgAnimHint), interpolators) << c.name;
    EXPECT_EQ(used_hierarchies(), records) << c.name;
    EXPECT_TRUE(arena_intact()) << c.name;
  }
}

TEST_F(HAnim, NodeFlagsZeroPushPopPopGiveParentsBaseZeroOneZero) {
  // Node 1 pushes, so node 0 is saved and node 1 becomes the parent of node 2. The pop on node 2
  // brings node 0 back as the parent of node 3. The pop on node 3 ends the tree.
  const GuestAddress h = qzsg_func_00396fb0(4, words({0, 2, 1, 1}), words({1, 2, 3, 4}), 0, 36);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(N(h, 2).id, 3);
  EXPECT_EQ(N(h, 1).flags, 2);
  use_standard_apply(h);
  // Each node has its own decimal digit, so a sum shows which ancestors went into it: node 2 gives
  // 1 + 10 + 100 = 111, and node 3 gives 1 + 1000 = 1001 without nodes 1 and 2.
  const float x[4] = {1, 10, 100, 1000};
  for (int i = 0; i < 4; ++i) pose(h, i, x[i], 0, 0);
  EXPECT_EQ(qzsg_func_00397c40(h), 1);
  const float want[4] = {1, 11, 111, 1001};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(M(h, i).pos.x, want[i]) << i;
  EXPECT_EQ(qzsg_func_00397120(h), 0);
}

TEST_F(HAnim, TheGameEntriesReadANodeIdAndDestroyAHierarchyAtTheirGuestAddresses) {
  // Both functions are looked up by guest address and signature instead of being called by name,
  // so the test also covers their entries in the call table.
  const auto node_id = qz_fn_call_target<int32_t(GuestAddress)>(0x466720, qz_fn_sig_parse("ii"));
  const auto destroy = qz_fn_call_target<int32_t(GuestAddress)>(0x4663D0, qz_fn_sig_parse("ii"));
  const GuestAddress f = frame();
  EXPECT_EQ(node_id(f), -1);
  sg_hanim_ext(f)->node_id = 9;
  EXPECT_EQ(node_id(f), 9);
  // Taken before the create, so that destroy must bring the records, the blocks and the
  // interpolators each back to these counts.
  const int32_t records = used_hierarchies();
  const int32_t blocks = arena_live_with_hint(kSgHAnimHint), interpolators = arena_live_with_hint(kSgAnimHint);
  const GuestAddress h = qzsg_func_00396fb0(2, words({0, 0}), words({1, 2}), 0, 36);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(used_hierarchies(), records + 1);
  EXPECT_EQ(destroy(h), 0);
  EXPECT_EQ(used_hierarchies(), records);
  EXPECT_EQ(arena_live_with_hint(kSgHAnimHint), blocks);
  EXPECT_EQ(arena_live_with_hint(kSgAnimHint), interpolators);
}

TEST_F(HAnim, SubHierarchiesCountTheirSubTreeFindTheirRootParentAndInheritNoMatrices) {
  const GuestAddress h = qzsg_func_00396fb0(4, words({0, 2, 1, 1}), words({1, 2, 3, 4}), 0, 36);
  const GuestAddress s1 = qzsg_func_003971d0(h, 1, 0, -1);
  // The sub-tree of node 1 is itself and its child, node 2, whose pop ends it. Node 3 hangs from
  // node 0 and is left out.
  EXPECT_EQ(H(s1).node_count, 2);
  EXPECT_EQ(H(s1).root_parent_index, 0);
  EXPECT_EQ(H(s1).flags, kSgHAnimSub);
  // The sub-hierarchy points into its parent's arrays at node 1, 64 bytes into the matrices and 16
  // into the nodes. It makes no copies, so the parent has to outlive it.
  EXPECT_EQ(H(s1).matrices, H(h).matrices + 64);
  EXPECT_EQ(H(s1).nodes, H(h).nodes + 16);
  EXPECT_EQ(H(s1).parent_hierarchy, h);
  EXPECT_EQ(H(qzsg_func_003971d0(h, 2, 0, -1)).node_count, 1);  // its first node pops
  // Starting at node 0 there is no node above the root, which is shown as -1.
  EXPECT_EQ(H(qzsg_func_003971d0(h, 0, 0, -1)).root_parent_index, -1);
  // The parent comes from the push and pop flags, not from the order in the array: node 2 stands
  // just before node 3, but the parent is node 0.
  EXPECT_EQ(H(qzsg_func_003971d0(h, 3, 0, -1)).root_parent_index, 0);

  const GuestAddress bare = qzsg_func_00396fb0(4, words({0, 2, 1, 1}), 0, kSgHAnimNoMatrices, 36);
  EXPECT_EQ(H(bare).matrices, 0u);
  const GuestAddress s = qzsg_func_003971d0(bare, 1, 0, -1);
  EXPECT_EQ(H(s).flags, kSgHAnimSub | kSgHAnimNoMatrices);
  // The array address has to stay 0. Adding the 64-byte offset of node 1 to the parent's zero
  // address would give something that looks like a valid pointer.
  EXPECT_EQ(H(s).matrices, 0u);
  // Its update writes no matrices: it only reaches frames (there are none).
  use_standard_apply(s);
  for (int i = 0; i < 2; ++i) pose(s, i, 1, 2, 3);
  EXPECT_EQ(qzsg_func_00397c40(s), 1);
  EXPECT_TRUE(arena_intact());
}

TEST_F(HAnim, AttachGivesEveryMatchingNodeItsFrameAndLaterFramesWin) {
  const GuestAddress root = frame(), a = frame(), b = frame(), c = frame();
  qzsg_SgFrameAddChild(F(root), F(a));
  qzsg_SgFrameAddChild(F(root), F(b));
  qzsg_SgFrameAddChild(F(a), F(c));
  sg_hanim_ext(root)->node_id = 1;
  sg_hanim_ext(a)->node_id = 2;
  sg_hanim_ext(b)->node_id = 2;
  sg_hanim_ext(c)->node_id = 3;
  const GuestAddress h = qzsg_func_00396fb0(4, words({0, 2, 1, 1}), words({1, 2, 3, 9}), 0, 36);
  // Attach starts its search at the parent frame, so this is set before the call.
  H(h).parent_frame = root;
  sg_hanim_ext(root)->hierarchy = h;
  EXPECT_EQ(qzsg_func_00397390(h), h);
  EXPECT_EQ(N(h, 0).frame, root);
  // The visit goes down the child list in order: the last frame with id 2 there wins.
  const GuestAddress last = F(F(root)->child)->next ? F(F(root)->child)->next : F(root)->child;
  EXPECT_EQ(N(h, 1).frame, last);
  EXPECT_EQ(N(h, 2).frame, c);
  EXPECT_EQ(N(h, 3).frame, 0u);  // no frame has id 9

  // Destroying the owning frame destroys its hierarchy; the other frames' nodes are forgotten.
  const uint32_t live = arena().live;
  qzsg_SgFrameDestroy(qz_g2h(root));
  EXPECT_LT(arena().live, live);
  // h was the only hierarchy, so a count of 0 shows that it went with its owner, although a, b and
  // c still exist.
  EXPECT_EQ(used_hierarchies(), 0);
}

TEST_F(HAnim, CopyingAFrameCopiesItsHierarchyButNotASubHierarchy) {
  const GuestAddress f = frame(), g = frame(), k = frame(), l = frame();
  ASSERT_EQ(read_ext(f, ext_body(5, 0x1000, 36, {0, 2, 1, 1})), 1u);
  // The destination comes first: g receives the copy of f.
  qzsg_func_00396940(qz_g2h(g), qz_g2h(f), 0, 0);
  const GuestAddress h = SgpHAnimFrameGetHierarchy(g);
  ASSERT_NE(h, 0u);
  EXPECT_NE(h, SgpHAnimFrameGetHierarchy(f));
  EXPECT_EQ(sg_hanim_ext(g)->node_id, 5);
  // The copy belongs to the new frame, not to the frame it was copied from.
  EXPECT_EQ(H(h).parent_frame, g);
  EXPECT_EQ(H(h).flags, 0x1000);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(N(h, i).flags, N(SgpHAnimFrameGetHierarchy(f), i).flags);
  sg_hanim_ext(k)->node_id = 8;
  sg_hanim_ext(k)->hierarchy = qzsg_func_003971d0(h, 1, 0, -1);
  qzsg_func_00396940(qz_g2h(l), qz_g2h(k), 0, 0);
  EXPECT_EQ(sg_hanim_ext(l)->node_id, 8);
  // Only the id is carried over. A copied sub-hierarchy pointer would leave two frames holding the
  // same record.
  EXPECT_EQ(SgpHAnimFrameGetHierarchy(l), 0u);
}

// The update under each combination of the frame bits: two nodes (0 then 1 as its child), each
// with a frame; the root frame below a parent frame translated by (0, 0, 5).
TEST_F(HAnim, TheUpdateWritesMatricesAndFramesAsItsFlagsSay) {
  struct Case {
    int32_t flags;
    bool modelling_written, world_written, objects_marked;
    // Not checked in the rows with flag 0x2, which have no matrix array.
    float array_z;  // z of node 1's array matrix
    // Checked only where world_written is true.
    float world_z;  // z of node 1's frame world matrix when written
  };
  // The pose moves node 0 by x = 1 and node 1 by y = 2, and the parent frame adds z = 5. With
  // 0x4000 the array leaves out the parent frame, so z is 0, while a frame's world matrix still
  // gets 5. 0x1000 writes the modelling matrix and 0x2000 the world matrix.
  const Case cases[] = {
      {0, false, false, false, 5, 0},
      {0x1000, true, false, true, 5, 0},
      {0x2000, false, true, false, 5, 5},
      {0x3000, true, true, false, 5, 5},
      {0x4000, false, false, false, 0, 0},
      {0x6000, false, true, false, 0, 5},
      {0x7000, true, true, false, 0, 5},
      {0x2, false, false, false, 0, 0},
      {0x2002, false, true, false, 0, 5},
      {0x1002, true, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    const GuestAddress top = frame(), root = frame(), n1 = frame();
    SgV3d up{0, 0, 5};
    qzsg_SgFrameTranslate(F(top), &up, 0);
    qzsg_SgFrameAddChild(F(top), F(root));
    qzsg_SgFrameAddChild(F(root), F(n1));
    // Brings the world matrices up to date first, so the update can take its base from the parent
    // frame. A dirty tree takes another path, tested separately below.
    qzsg__sgFrameSyncDirty();
    const GuestAddress h = qzsg_func_00396fb0(2, words({0, 1}), words({1, 2}), c.flags, 36);
    H(h).parent_frame = root;
    // The nodes get their frames directly, so the test does not depend on ids or on attach.
    N(h, 0).frame = root;
    N(h, 1).frame = n1;
    use_standard_apply(h);
    pose(h, 0, 1, 0, 0);
    pose(h, 1, 0, 2, 0);
    const SgMatrix ltm_before = F(n1)->ltm;
    // Cleared so that the bits checked after the update can only have come from it.
    F(n1)->privateFlags = 0;
    EXPECT_EQ(qzsg_func_00397c40(h), 1) << c.flags;
    if (!(c.flags & kSgHAnimNoMatrices)) {
      EXPECT_EQ(M(h, 1).pos.x, 1.0f) << c.flags;
      EXPECT_EQ(M(h, 1).pos.y, 2.0f) << c.flags;
      EXPECT_EQ(M(h, 1).pos.z, c.array_z) << c.flags;
    }
    // A modelling matrix is relative to the parent node, so x must be 0. An x of 1 would mean that
    // node 0's translation had been added in.
    EXPECT_EQ(F(n1)->modelling.pos.y == 2.0f && F(n1)->modelling.pos.x == 0.0f, c.modelling_written) << c.flags;
    if (c.world_written) {
      EXPECT_EQ(F(n1)->ltm.pos.x, 1.0f) << c.flags;
      EXPECT_EQ(F(n1)->ltm.pos.z, c.world_z) << c.flags;
      // Bit 0x08 has to be set and bit 0x04 clear.
      EXPECT_EQ(F(n1)->privateFlags & 0x0C, 0x08) << c.flags;
      // The dirty bits are kept on the root of the frame tree, which here is top, not the
      // hierarchy's parent frame.
      EXPECT_NE(F(F(root)->root)->privateFlags & 0x3, 0) << c.flags;
    } else {
      EXPECT_EQ(std::memcmp(&F(n1)->ltm, &ltm_before, sizeof ltm_before), 0) << c.flags;
    }
    // This tells something only in rows without a world write. In the others both sides are false
    // whatever the bit holds.
    EXPECT_EQ((F(n1)->privateFlags & kSgFrameSubtreeObjects) != 0 && !c.world_written, c.objects_marked) << c.flags;
    // Clears the dirty state this case left behind before the next one builds its own tree.
    qzsg__sgFrameSyncDirty();
  }
}

// Found by fuzzing: a slot size from the stream that is not a multiple of 4 leaves the slots
// unaligned, and the standard scheme read them as aligned records.
TEST_F(HAnim, AnUpdateReadsSlotsOfAnOddStride) {
  const GuestAddress f = frame();
  // With a stride of 37, slot 1 starts one byte off the alignment of slot 0.
  ASSERT_EQ(read_ext(f, ext_body(1, 0, 37, {0, 1})), 1u);
  const GuestAddress h = SgpHAnimFrameGetHierarchy(f);
  use_standard_apply(h);
  const SgpHAnimKey p{0, 0, {0, 0, 0, 1}, {0, 4, 0}};
  // Copied as bytes, because pose() would store through a misaligned pointer.
  for (int i = 0; i < 2; ++i) std::memcpy(qz_g2h(sg_anim_slot(H(h).interpolator, i)), &p, sizeof p);
  EXPECT_EQ(qzsg_func_00397c40(h), 1);
  // Both nodes move by y = 4 and node 1 is the child of node 0, so 4 + 4 = 8.
  EXPECT_EQ(M(h, 1).pos.y, 8.0f);
}

TEST_F(HAnim, WhileTheTreeIsDirtyTheBaseIsTheProductOfTheModellingMatrices) {
  const GuestAddress a = frame(), b = frame(), root = frame();
  SgV3d ta{0, 0, 5}, tb{0, 3, 0};
  qzsg_SgFrameTranslate(F(a), &ta, 0);
  qzsg_SgFrameTranslate(F(b), &tb, 0);
  qzsg_SgFrameAddChild(F(a), F(b));
  // The chain is a, b, root. The base is a's (0, 0, 5) with b's (0, 3, 0), and the node's own x =
  // 1 gives the (1, 3, 5) expected below.
  qzsg_SgFrameAddChild(F(b), F(root));
  ASSERT_NE(qzsg_SgFrameDirty(F(b)), 0u);  // not synchronised: the world matrices are stale
  const GuestAddress h = qzsg_func_00396fb0(1, words({1}), words({1}), 0, 36);
  H(h).parent_frame = root;
  use_standard_apply(h);
  pose(h, 0, 1, 0, 0);
  EXPECT_EQ(qzsg_func_00397c40(h), 1);
  EXPECT_EQ(M(h, 0).pos.x, 1.0f);
  EXPECT_EQ(M(h, 0).pos.y, 3.0f);
  EXPECT_EQ(M(h, 0).pos.z, 5.0f);
  EXPECT_NE(qzsg_SgFrameDirty(F(b)), 0u);  // the product left the engine's synchronisation to it
  qzsg__sgFrameSyncDirty();
}

TEST_F(HAnim, AWorldUpdateWithoutAParentFrameSkipsTheDirtyMark) {
  // Each value contains 0x2000, so the update reaches the step that marks the parent frame's tree
  // dirty. None of these hierarchies is given a parent frame, and the call must still return 1.
  for (int32_t flags : {0x2000, 0x2002, 0x6000}) {
    const GuestAddress h = qzsg_func_00396fb0(1, words({1}), words({1}), flags, 36);
    use_standard_apply(h);
    pose(h, 0, 1, 2, 3);
    EXPECT_EQ(qzsg_func_00397c40(h), 1) << flags;
  }
}

// ---- The standard scheme: expected patterns from fmath_model.py (python3 fmath_model.py anim) ----

struct Pair {
  // Everything is kept as bit patterns, so a last-bit rounding difference or a changed sign of
  // zero counts as a mismatch, which a float comparison could miss.
  uint32_t t1, q1[4], v1[3], t2, q2[4], v2[3], time;
  uint32_t q[4], v[3], q2_after[4];  // interpolate
  uint32_t bq[4], bv[3];             // blend at alpha 0.3
};
// Literals are converted by the compiler (to nearest), as the model reads them.
constexpr uint32_t P(float f) { return std::bit_cast<uint32_t>(f); }
float F32(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

TEST_F(HAnim, StandardSchemeInterpolateAndBlendMatchTheModelBitForBit) {
  const uint32_t h = P(0.70710677f), c = P(0.99995f), d2 = P(0.9998f), w = P(0.9273618f);
  // The time is turned into a fraction of the gap between the keyframes: in the first row 0.5 / 2
  // = 0.25, so (2, 4, -6) gives (0.5, 1, -1.5). Negating a quaternion also turns its zeros into
  // 0x80000000. In the last row the interpolation returns keyframe 1 exactly, but a blend of two
  // equal quaternions does not return its input: 0.1 comes out as 0x3DCCCCCC, one bit below
  // P(0.1f).
  const Pair pairs[] = {
      // quarter turn (slerp weights)
      {P(0.0f), {0, 0, 0, P(1.0f)}, {0, 0, 0}, P(2.0f), {0, 0, h, h}, {P(2.0f), P(4.0f), P(-6.0f)}, P(0.5f),
       {0x00000000u, 0x00000000u, 0x3E47C5C0u, 0x3F7B14BCu}, {0x3F000000u, 0x3F800000u, 0xBFC00000u},
       {0x00000000u, 0x00000000u, 0x3F3504F3u, 0x3F3504F3u},
       {0x00000000u, 0x00000000u, 0x3E6F0C4Bu, 0x3F78ED38u}, {0x3F19999Au, 0x3F99999Au, 0xBFE66667u}},
      // opposite sign: keyframe 2's quaternion is negated in the animation
      {P(0.0f), {0, 0, 0, P(1.0f)}, {P(1.0f), P(1.0f), P(1.0f)}, P(1.0f), {0, 0, h | 0x80000000u, h | 0x80000000u},
       {P(3.0f), P(1.0f), P(0.0f)}, P(0.75f),
       {0x00000000u, 0x00000000u, 0x3F0E39D8u, 0x3F54DB2Fu}, {0x40200000u, 0x3F800000u, 0x3E800000u},
       {0x80000000u, 0x80000000u, 0x3F3504F3u, 0x3F3504F3u},
       {0x00000000u, 0x00000000u, 0x3E6F0C4Bu, 0x3F78ED38u}, {0x3FCCCCCDu, 0x3F800000u, 0x3F333333u}},
      // nearly equal: linear weights
      {P(1.0f), {0, 0, P(0.01f), c}, {0, 0, 0}, P(3.0f), {0, 0, P(0.02f), d2}, {P(1.0f), P(2.0f), P(3.0f)}, P(1.5f),
       {0x00000000u, 0x00000000u, 0x3C4CCCCCu, 0x3F7FFA43u}, {0x3E800000u, 0x3F000000u, 0x3F400000u},
       {0x00000000u, 0x00000000u, 0x3CA3D70Au, 0x3F7FF2E5u},
       {0x00000000u, 0x00000000u, 0x3C54FDF3u, 0x3F7FF9C5u}, {0x3E99999Au, 0x3F19999Au, 0x3F666667u}},
      // s = 0: keyframe 1 exactly
      {P(1.0f), {P(0.1f), P(0.2f), P(0.3f), w}, {P(5.0f), P(6.0f), P(7.0f)}, P(2.0f), {P(0.1f), P(0.2f), P(0.3f), w},
       {P(8.0f), P(9.0f), P(10.0f)}, P(1.0f),
       {P(0.1f), P(0.2f), P(0.3f), w}, {P(5.0f), P(6.0f), P(7.0f)}, {P(0.1f), P(0.2f), P(0.3f), w},
       {0x3DCCCCCCu, 0x3E4CCCCCu, 0x3E999999u, 0x3F6D6794u}, {0x40BCCCCCu, 0x40DCCCCCu, 0x40FCCCCCu}},
  };
  const GuestAddress k1 = block(36), k2 = block(36), out = block(36);
  // A slot is nine words: word 0, the time, four quaternion words and three translation words,
  // which make the 36 bytes allocated above.
  auto load = [](GuestAddress at, uint32_t t, const uint32_t q[4], const uint32_t v[3]) {
    uint32_t* p = static_cast<uint32_t*>(qz_g2h(at));
    p[0] = 0;
    p[1] = t;
    std::memcpy(p + 2, q, 16);
    std::memcpy(p + 6, v, 12);
  };
  auto word = [](GuestAddress at, int i) { return static_cast<const uint32_t*>(qz_g2h(at))[i]; };
  int n = 0;
  for (const Pair& p : pairs) {
    load(k1, p.t1, p.q1, p.v1);
    load(k2, p.t2, p.q2, p.v2);
    qzsg_func_003955a0(out, k1, k2, F32(p.time));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(word(out, 2 + i), p.q[i]) << n << " q" << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(word(out, 6 + i), p.v[i]) << n << " t" << i;
    // Keyframe 2 is an input, but interpolation may flip its sign in place. The change is part of
    // the expected result.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(word(k2, 2 + i), p.q2_after[i]) << n << " k2 q" << i;
    // Blend: slot 2's quaternion is the one negated in place.
    load(k1, 0, p.q1, p.v1);
    // Both slots are loaded again because the interpolation may have negated k2. The times are 0,
    // since the blend is given its alpha directly.
    load(k2, 0, p.q2, p.v2);
    qzsg_func_00395bd0(out, k1, k2, 0.3f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(word(out, 2 + i), p.bq[i]) << n << " blend q" << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(word(out, 6 + i), p.bv[i]) << n << " blend t" << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(word(k2, 2 + i), p.q2_after[i]) << n << " blend slot 2 q" << i;
    ++n;
  }
}

TEST_F(HAnim, TheSchemeSineAndApplyMatchTheModel) {
  // Pairs of input and expected sine. For 0x3F490FDB, a quarter of pi, the result is 0x3F3504F4,
  // one step above the nearest float, so a library sine would not do as the reference.
  const uint32_t sines[][2] = {{0x3F000000u, 0x3EF57744u}, {0x3F800000u, 0x3F576AA5u}, {0x3F490FDBu, 0x3F3504F4u},
                               {0xBE800000u, 0xBE7D5777u}, {0x40400000u, 0x3E1083F0u}};
  for (const auto& s : sines) {
    // The interpolation and the blend each have their own sine function, and both must give the
    // same bits.
    EXPECT_EQ(qzpc_ee_bits(qz_sin_poly_003955a0(F32(s[0]))), s[1]) << std::hex << s[0];
    EXPECT_EQ(qzpc_ee_bits(qz_sin_poly_00395bd0(F32(s[0]))), s[1]) << std::hex << s[0];
  }
  const GuestAddress slot = block(36), m = block(64);
  // The quaternion from the first interpolation row above, a turn of 22.5 degrees about z.
  const uint32_t q[4] = {0x00000000u, 0x00000000u, 0x3E47C5C0u, 0x3F7B14BCu};
  std::memcpy(static_cast<uint32_t*>(qz_g2h(slot)) + 2, q, 16);
  const float t[3] = {1, 2, 3};
  std::memcpy(static_cast<uint32_t*>(qz_g2h(slot)) + 6, t, 12);
  // Fills the matrix with a known pattern so that words the apply does not write can be
  // recognised.
  std::memset(qz_g2h(m), 0xAB, 64);
  qzsg_func_003954b0(m, slot);
  const uint32_t want[9] = {0x3F6C835Fu, 0x3EC3EF11u, 0x00000000u, 0xBEC3EF11u, 0x3F6C835Fu,
                            0x00000000u, 0x00000000u, 0x00000000u, 0x3F800000u};
  const uint32_t* w = static_cast<const uint32_t*>(qz_g2h(m));
  // Each row takes four words, three values and one extra, so the index into the matrix steps by 4
  // while the expected table steps by 3.
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(w[4 * r + k], want[3 * r + k]) << r << "," << k;
  // The extra word of the first row is written, unlike that of the second.
  EXPECT_EQ(w[3], 3u);
  EXPECT_EQ(w[7], 0xABABABABu);  // pad words are left alone
  EXPECT_EQ(F32(w[12]), 1.0f);
  EXPECT_EQ(F32(w[14]), 3.0f);
}

// ---- Chunk 27 with the standard scheme ----

std::vector<uint8_t> clip_chunk(const std::vector<uint32_t>& offsets, uint32_t marker = 0x100, uint32_t scheme = 1,
                                std::optional<uint32_t> count = std::nullopt) {
  // A given count replaces only the number in the header. The keyframes that follow still match
  // offsets, so the two can disagree.
  ChunkBuilder b;
  b.begin(27).u32(marker).u32(scheme).u32(count.value_or(static_cast<uint32_t>(offsets.size()))).u32(0x21).f32(2.0f);
  for (size_t i = 0; i < offsets.size(); ++i) {
    // A keyframe is 36 bytes in the stream: time, quaternion, translation and, last, the link as a
    // byte offset. In memory the link is the first word.
    b.f32(static_cast<float>(i) * 0.5f).f32(0).f32(0).f32(0).f32(1).f32(static_cast<float>(i)).f32(1).f32(2);
    b.u32(offsets[i]);
  }
  b.end();
  return b.build();
}

TEST_F(HAnim, Chunk27ReadsWithTheStandardSchemeAndWritesTheSameBytes) {
  // The last link, 77, points into the middle of keyframe 2, which covers bytes 72 to 107.
  const std::vector<uint8_t> golden = clip_chunk({0, 0, 36, 72 + 5});
  SgStream* s = read_stream(golden);
  uint32_t length = 0, version = 0;
  ASSERT_TRUE(qzsg_SgStreamFindChunk(s, 27, &length, &version));
  const GuestAddress a = qzsg_func_003d53c0(s);
  qzsg_SgStreamClose(s, nullptr);
  ASSERT_NE(a, 0u);
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
  EXPECT_EQ(c.keyframe_count, 4);
  EXPECT_EQ(c.flags, 0x21);
  EXPECT_EQ(c.duration, 2.0f);
  // In memory the link is a full guest address, not an offset: the start of the keyframes plus 72.
  EXPECT_EQ(qz_guest_read32(c.keyframes + 3 * 36), c.keyframes + 72);  // 77 rounds down to keyframe 2
  EXPECT_EQ(qzsg_func_003d5710(a), 20 + 4 * 36);
  SgStream* w = writer();
  ASSERT_EQ(qzsg_func_003d5600(a, qz_h2g(w)), 1);
  const std::vector<uint8_t> out = bytes_of(w);
  ASSERT_EQ(out.size(), golden.size());
  EXPECT_EQ(u32_at(out, 0), 27u);
  EXPECT_EQ(u32_at(out, 4), 20u + 4 * 36);
  EXPECT_EQ(u32_at(out, 8), ChunkBuilder::stamp(0x37002, 0x37));
  // The write stores the link as the keyframe's own offset (77 was rounded down when read).
  std::vector<uint8_t> want = golden;
  // The link is the last word and is stored low byte first, so changing this one byte turns 77
  // into 72.
  want[want.size() - 4] = 72;
  EXPECT_EQ(out, want);
}

TEST_F(HAnim, Chunk27RefusesBadMarkersUnknownSchemesHugeCountsAndBadLinks) {
  // Gives the animation's address, or 0 when the read refuses the chunk. The chunk header itself
  // must be found in each case.
  auto read = [&](const std::vector<uint8_t>& bytes) {
    SgStream* s = read_stream(bytes);
    uint32_t length = 0, version = 0;
    EXPECT_TRUE(qzsg_SgStreamFindChunk(s, 27, &length, &version));
    const GuestAddress a = qzsg_func_003d53c0(s);
    qzsg_SgStreamClose(s, nullptr);
    return a;
  };
  // Drops any error left from earlier, so that the checks below see only what these reads raise.
  take_error();
  EXPECT_EQ(read(clip_chunk({0, 0}, 0x101)), 0u);
  // A wrong marker is refused without an error being raised, while an unknown scheme does raise
  // one.
  EXPECT_EQ(take_error().code, kSgErrorNone);
  EXPECT_EQ(read(clip_chunk({0, 0}, 0x100, 77)), 0u);
  EXPECT_TRUE(error_is(take_error(), 439, 2));
  // Times 36 bytes, the first three counts overflow 32 bits; 0x80000000, for one, wraps to 0. The
  // last, 3, is small but one more than the two keyframes present.
  for (uint32_t count : {0x07FFFFFFu, 0xFFFFFFFFu, 0x80000000u, 3u}) {
    EXPECT_EQ(read(clip_chunk({0, 0}, 0x100, 1, count)), 0u) << count;
    EXPECT_EQ(arena_live_with_hint(kSgAnimHint), 0) << count;  // no animation block
  }
  // A link at or past the keyframe count is refused by the keyframe read; the animation keeps
  // harmless keyframes from there on.
  const GuestAddress a = read(clip_chunk({0, 0, 36 * 3}));
  ASSERT_NE(a, 0u);
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
  // The refused keyframe links to itself, so following the link stays inside the array.
  EXPECT_EQ(qz_guest_read32(c.keyframes + 72), c.keyframes + 72);
  EXPECT_TRUE(arena_intact());
}

}  // namespace
