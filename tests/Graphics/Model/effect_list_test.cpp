// Effect lists on helper points, their shared data blocks, poses, scale and copies, the shared
// after-image wrappers and the effect-data chunk reader, over recording effect-tree stand-ins.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Graphics/Model/mdl_effect_list.h"
#include "model_fixture.h"
#include "platform/runtime/update_rate.h"

namespace mdltest {
namespace {

struct TreeLog {
  std::vector<std::string> calls;
  std::vector<SgMatrix> poses;
  std::vector<float> scales;
  std::vector<uint16_t> helpers_known;  // helpers the model has (world matrix = translate by id)
};
TreeLog& log() {
  static TreeLog l;
  return l;
}
// An instance is named by its guest address in decimal, so log lines can be compared with a node's
// instance field.
std::string name_of(void* t) { return std::to_string(qz_h2g(t)); }

class EffectLists : public Models {
 protected:
  void SetUp() override {
    Models::SetUp();
    log() = TreeLog{};
    MdlCalls& c = mdl_calls();
    // Each instance is a fresh 16-byte block, which gives it an address of its own. tree_destroy
    // merely logs and frees nothing, so tests that count live blocks have to allow for these.
    c.tree_create = [](const void* image) -> void* {
      void* t = qz_g2h(block(16));
      log().calls.push_back("create " + std::to_string(qz_h2g(image)) + " -> " + name_of(t));
      return t;
    };
    c.tree_share = [](void* from) -> void* {
      void* t = qz_g2h(block(16));
      log().calls.push_back("share " + name_of(from) + " -> " + name_of(t));
      return t;
    };
    c.tree_destroy = [](void* t) { log().calls.push_back("destroy " + name_of(t)); };
    c.tree_step = [](void* t) { log().calls.push_back("step " + name_of(t)); };
    c.tree_restart = [](void* t) { log().calls.push_back("restart " + name_of(t)); };
    c.tree_scale = [](void*, float s) { log().scales.push_back(s); };
    c.tree_draw = [](void* t, int32_t layer) { log().calls.push_back("draw " + name_of(t) + " " + std::to_string(layer)); };
    c.tree_pose = [](void* t, const SgMatrix* m) {
      log().calls.push_back("pose " + name_of(t));
      log().poses.push_back(*m);
    };
    // An unknown helper returns 0 and leaves the output matrix unwritten, which makes the caller
    // fall back to the model's matrix.
    c.helper_matrix = [](GuestAddress, uint16_t helper, SgMatrix* out) -> int32_t {
      for (uint16_t h : log().helpers_known)
        if (h == helper) {
          // A scaled (x2) helper matrix at (helper, 0, 0): the pose must lose the scale.
          *out = SgMatrix{{2, 0, 0}, 0, {0, 2, 0}, 0, {0, 0, 2}, 0, {float(helper), 0, 0}, 0};
          return 1;
        }
      return 0;
    };
  }
  // The extra byte keeps the allocation above zero bytes even for an empty vector. The block stays
  // allocated and shows up in the live counts below.
  static GuestAddress payload(const std::vector<uint8_t>& bytes) {
    const GuestAddress a = block(static_cast<uint32_t>(bytes.size()) + 1);
    std::memcpy(qz_g2h(a), bytes.data(), bytes.size());
    return a;
  }
  // The model is a zeroed block with just the fields that the pose code is tested on; its position
  // (7, 8, 9) is easy to recognise when a pose falls back to it.
  static GuestAddress model(uint16_t type, int16_t id) {
    const GuestAddress m = block(sizeof(MdlModel));
    std::memset(qz_g2h(m), 0, sizeof(MdlModel));
    mdl_at(m)->type = type;
    mdl_at(m)->id = id;
    mdl_at(m)->matrix = SgMatrix{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0, {7, 8, 9}, 0};
    return m;
  }
  // The list word holds the head's guest address and each node holds the next one, with 0 as the
  // end, so the result is in list order.
  static std::vector<MdlEffectNode*> nodes(GuestAddress list) {
    std::vector<MdlEffectNode*> v;
    for (GuestAddress n = qz_guest_read32(list); n; n = qz_guest_ptr<MdlEffectNode>(n)->next)
      v.push_back(qz_guest_ptr<MdlEffectNode>(n));
    return v;
  }
  // An effect-data chunk: header {first, last, length, skip, kind, 0}, skip bytes, data.
  static std::vector<uint8_t> chunk(uint16_t first, uint16_t last, uint32_t length, uint32_t skip, uint32_t kind,
                                    size_t actual_data) {
    // The header starts out as zeros, so its last word needs no write of its own.
    std::vector<uint8_t> b(kMdlEffectDataHeader);
    std::memcpy(&b[0], &first, 2);
    std::memcpy(&b[2], &last, 2);
    std::memcpy(&b[4], &length, 4);
    std::memcpy(&b[8], &skip, 4);
    std::memcpy(&b[12], &kind, 4);
    // At most 64 skip bytes are written, so a header can claim a skip of almost 4 GB without the
    // test building it. In the same way actual_data is separate from the claimed length.
    for (size_t i = 0; i < skip && i < 64; ++i) b.push_back(0xEE);
    for (size_t i = 0; i < actual_data; ++i) b.push_back(static_cast<uint8_t>(i + 1));
    return b;
  }
};

TEST_F(EffectLists, ChunkRangeSharesOneBlockFreedAfterTheLastNode) {
  // The chunk covers helpers 10 to 12, with 6 data bytes after 2 skipped ones. The header is 20
  // bytes, so the whole chunk is 20 + 2 + 6 = 28, and the reader returns that size as consumed.
  const auto bytes = chunk(10, 12, 6, 2, 1, 6);
  const GuestAddress image = payload(bytes);
  const uint32_t live = arena().live;
  const GuestAddress list = mdlEffectListCreate();
  bool reported = false;
  EXPECT_EQ(mdl_read_effect_data(list, image, static_cast<uint32_t>(bytes.size()), &reported), bytes.size());
  EXPECT_FALSE(reported);
  const auto ns = nodes(list);
  ASSERT_EQ(ns.size(), 3u);
  EXPECT_EQ(ns[0]->helper, 12);  // pushed at the head: newest first
  EXPECT_EQ(ns[2]->helper, 10);
  for (auto* n : ns) EXPECT_EQ(n->data, ns[0]->data);
  const MdlEffectData* d = qz_guest_ptr<MdlEffectData>(ns[0]->data);
  // The count is one for each node that points at the block, three here, and the block may be
  // freed when it gets to 0.
  EXPECT_EQ(d->count, 3);
  EXPECT_EQ(d->flags, 1u);
  // The payload lies right behind the block's own 16-byte header in the same allocation, so one
  // free gives back both.
  EXPECT_EQ(d->payload, ns[0]->data + 16);
  EXPECT_EQ(std::memcmp(qz_g2h(d->payload), &bytes[22], 6), 0);  // the data after the skip bytes
  EXPECT_EQ(arena().live - live, 5u);  // the list word, one block, three nodes
  mdlEffectListReleaseNodes(list);
  EXPECT_EQ(qz_guest_read32(list), 0u);
  // Releasing the nodes frees the shared block with the last of them but keeps the list word,
  // which reads 0 and belongs to the list until it is destroyed.
  EXPECT_EQ(arena().live - live, 1u);
  mdlEffectListDestroy(list);
  EXPECT_EQ(arena().live, live);
}

TEST_F(EffectLists, HostileLengthsSkipTheChunkWithOneLine) {
  struct Case {
    uint32_t length, skip;
    size_t data;
  };
  // The huge values would wrap in a 32-bit sum: 20 + 0xFFFFFFF0 comes to 4, which would seem to
  // fit the 24 bytes present. The second case wraps through length plus skip, the fourth through
  // the skip. The third claims 100 bytes where 99 follow, so the limit is tested to the byte.
  const Case cases[] = {{0xFFFFFFF0u, 0, 4}, {0xFFFFFFFFu, 0x20u, 4}, {100, 0, 99}, {4, 0xFFFFFFF0u, 4}, {4, 1, 4}};
  const GuestAddress list = mdlEffectListCreate();
  // The same flag goes into each call: the first refusal sets it and the later ones then stay
  // silent, so five bad chunks give one line.
  bool reported = false;
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    const uint32_t live = arena().live;
    const auto bytes = chunk(1, 3, c.length, c.skip, 0, c.data);
    // The last case's skip is one byte short in the image.
    const uint32_t remaining = static_cast<uint32_t>(bytes.size()) - (c.skip == 1 ? 1 : 0);
    const GuestAddress image = payload(bytes);
    EXPECT_EQ(mdl_read_effect_data(list, image, remaining, &reported), 0u) << c.length << " " << c.skip;
    // A refused chunk must not leave behind a block or node taken before the check failed.
    EXPECT_EQ(arena().live - live, 1u);  // only the test's own payload copy
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(reported);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(qz_guest_read32(list), 0u);
  EXPECT_EQ(mdl_read_effect_data(list, payload({1, 2}), 2, &reported), 0u);  // shorter than the header
}

TEST_F(EffectLists, RefreshMakesTheFirstInstanceSharedAndTheOthersShareIt) {
  const GuestAddress list = mdlEffectListCreate();
  const auto bytes = chunk(10, 12, 4, 0, 0, 4);
  mdl_read_effect_data(list, payload(bytes), static_cast<uint32_t>(bytes.size()), nullptr);
  // The walk goes from the head: the first node finds no shared instance in the block, creates one
  // from the payload and stores it there, and the other two are made from that one.
  mdlEffectListRefreshHandles(list);
  const auto ns = nodes(list);
  const MdlEffectData* d = qz_guest_ptr<MdlEffectData>(ns[0]->data);
  EXPECT_EQ(d->shared, ns[0]->instance);
  ASSERT_EQ(log().calls.size(), 3u);
  EXPECT_EQ(log().calls[0], "create " + std::to_string(d->payload) + " -> " + std::to_string(ns[0]->instance));
  EXPECT_EQ(log().calls[1], "share " + std::to_string(ns[0]->instance) + " -> " + std::to_string(ns[1]->instance));
  EXPECT_EQ(log().calls[2], "share " + std::to_string(ns[0]->instance) + " -> " + std::to_string(ns[2]->instance));
  // A second refresh destroys the shared one first, so the head makes a new shared instance.
  const GuestAddress old = ns[0]->instance;
  log().calls.clear();
  mdlEffectListRefreshHandles(list);
  EXPECT_EQ(log().calls[0], "destroy " + std::to_string(old));
  EXPECT_EQ(log().calls[1].rfind("create ", 0), 0u);
  EXPECT_EQ(d->shared, ns[0]->instance);
  log().calls.clear();
  mdlEffectListReleaseHandles(list);
  // There is one call for each of the three nodes. The shared address in the block is cleared as
  // well, otherwise a later refresh would share from a destroyed instance.
  EXPECT_EQ(log().calls.size(), 3u);
  for (auto* n : ns) EXPECT_EQ(n->instance, 0u);
  EXPECT_EQ(d->shared, 0u);
  mdlEffectListDestroy(list);
}

TEST_F(EffectLists, PosesFollowHelpersOrTheModelMatrixAndStopAtAMissingInstance) {
  log().helpers_known = {10};
  const GuestAddress list = mdlEffectListCreate();
  // Nodes are pushed at the head, so helper 11, the unknown one, is posed first and helper 10
  // second.
  const auto a = chunk(10, 11, 4, 0, 0, 4);  // helper 10 known, helper 11 not
  mdl_read_effect_data(list, payload(a), static_cast<uint32_t>(a.size()), nullptr);
  mdlEffectListRefreshHandles(list);
  log().calls.clear();
  const GuestAddress m = model(kMdlTypePlayer, 1);
  mdlEffectListUpdatePoses(list, m);
  ASSERT_EQ(log().poses.size(), 2u);
  // Head: helper 11, unknown -> the model matrix's position.
  EXPECT_EQ(log().poses[0].pos.x, 7.0f);
  EXPECT_EQ(log().poses[0].pos.z, 9.0f);
  // Helper 10: its position, its rotation cleaned of the x2 scale.
  const SgMatrix& p = log().poses[1];
  EXPECT_EQ(p.pos.x, 10.0f);
  // The helper's axes have length 2; a value of 1 on each axis shows they were normalised and the
  // position was left as it was.
  EXPECT_EQ(p.right.x, 1.0f);
  EXPECT_EQ(p.up.y, 1.0f);
  EXPECT_EQ(p.at.z, 1.0f);
  EXPECT_EQ(p.flags, 3u);
  const auto ns = nodes(list);
  EXPECT_EQ(log().calls[0], "pose " + std::to_string(ns[0]->instance));
  // Each node is posed before it is stepped, so the step works with the matrix of this update.
  EXPECT_EQ(log().calls[1], "step " + std::to_string(ns[0]->instance));
  // An update without a game tick neither poses nor advances.
  const int ticks = qz_dt_ticks;
  // The tick count is a global shared with the other tests, so it is put back right after the
  // call.
  qz_dt_ticks = 0;
  log().calls.clear();
  mdlEffectListUpdatePoses(list, m);
  qz_dt_ticks = ticks;
  EXPECT_TRUE(log().calls.empty());
  // A node without an instance ends the walk.
  ns[0]->instance = 0;
  log().poses.clear();
  mdlEffectListUpdatePoses(list, m);
  // The second node still has its instance and yet gets no pose: this walk stops at a gap, unlike
  // the draw tested further down, which passes over one.
  EXPECT_TRUE(log().poses.empty());
}

TEST_F(EffectLists, Enemy241HelpersGetPositionOnly) {
  log().helpers_known = {5000, 5004, 5005};
  const GuestAddress list = mdlEffectListCreate();
  for (uint16_t h : {5000, 5004, 5005}) {
    const auto c = chunk(h, h, 4, 0, 0, 4);
    mdl_read_effect_data(list, payload(c), static_cast<uint32_t>(c.size()), nullptr);
  }
  mdlEffectListRefreshHandles(list);
  // 0xF1 is 241, the enemy id this rule applies to.
  mdlEffectListUpdatePoses(list, model(kMdlTypeEnemy, 0xF1));
  ASSERT_EQ(log().poses.size(), 3u);  // head first: 5005, 5004, 5000
  EXPECT_EQ(log().poses[0].flags, 3u);
  // Indices 1 and 2 are helpers 5004 and 5000. Their poses keep an unrotated, unscaled basis and
  // take just the helper's position, while 5005 at index 0 gets the usual cleaned rotation.
  for (int i : {1, 2}) {
    EXPECT_EQ(log().poses[i].flags, 0x20003u);
    EXPECT_EQ(log().poses[i].right.x, 1.0f);
  }
  EXPECT_EQ(log().poses[2].pos.x, 5000.0f);
  log().poses.clear();
  // The same three helpers on enemy 240 all take the ordinary path, so the special rule needs the
  // enemy id as well as the helper id.
  mdlEffectListUpdatePoses(list, model(kMdlTypeEnemy, 0xF0));  // another enemy: cleaned rotation
  for (const SgMatrix& p : log().poses) EXPECT_EQ(p.flags, 3u);
}

TEST_F(EffectLists, ScaleColourDrawAndFlaggedRestartSkipNodesWithoutInstances) {
  const GuestAddress list = mdlEffectListCreate();
  // The two chunks differ in the kind word, 0 and 1, which ends up in the block's flags. The
  // flagged one is read last and so becomes the head, ns[0].
  const auto plain = chunk(1, 1, 4, 0, 0, 4), flagged = chunk(2, 2, 4, 0, 1, 4);
  mdl_read_effect_data(list, payload(plain), static_cast<uint32_t>(plain.size()), nullptr);
  mdl_read_effect_data(list, payload(flagged), static_cast<uint32_t>(flagged.size()), nullptr);
  mdlEffectListRefreshHandles(list);
  const float scale[3] = {1, 2, 3};
  mdlEffectListSetUniformScale(list, scale);
  // Each tree gets a single number for the three components: {1, 2, 3} comes out as 2.
  EXPECT_EQ(log().scales, (std::vector<float>{2.0f, 2.0f}));
  const auto ns = nodes(list);
  log().calls.clear();
  mdlEffectListCallFlagged(list);
  EXPECT_EQ(log().calls, (std::vector<std::string>{"restart " + std::to_string(ns[0]->instance)}));
  ns[0]->instance = 0;
  log().calls.clear();
  func_0031dc80(list, 8);
  // With the head's instance cleared the draw goes on to the next node instead of ending there.
  EXPECT_EQ(log().calls, (std::vector<std::string>{"draw " + std::to_string(ns[1]->instance) + " 8"}));
  // An empty list word: every operation does nothing.
  const GuestAddress empty = mdlEffectListCreate();
  log().calls.clear();
  mdlEffectListRefreshHandles(empty);
  mdlEffectListUpdatePoses(empty, model(1, 1));
  func_0031dc80(empty, 2);
  EXPECT_TRUE(log().calls.empty());
  mdlEffectListDestroy(empty);
}

TEST_F(EffectLists, CopyHoldsTheNodesReversedWithoutInstances) {
  const GuestAddress list = mdlEffectListCreate();
  for (uint16_t h : {3, 2, 1}) {  // pushed at the head, so the list reads 1, 2, 3
    const auto c = chunk(h, h, 4, 0, 0, 4);
    mdl_read_effect_data(list, payload(c), static_cast<uint32_t>(c.size()), nullptr);
  }
  mdlEffectListRefreshHandles(list);
  // The copy walks the source from its head and pushes each new node at the head of the copy, so
  // 1, 2, 3 becomes 3, 2, 1.
  const GuestAddress copy = mdlEffectListCopy(list);
  const auto a = nodes(list), b = nodes(copy);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(a[0]->helper, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b[i]->helper, a[2 - i]->helper);
    EXPECT_EQ(b[i]->data, a[2 - i]->data);
    // Instances are not shared between lists; the copy needs a refresh of its own before it can be
    // posed or drawn.
    EXPECT_EQ(b[i]->instance, 0u);
    EXPECT_EQ(qz_guest_ptr<MdlEffectData>(b[i]->data)->count, 2);
  }
  const uint32_t live = arena().live;
  mdlEffectListDestroy(list);
  EXPECT_EQ(live - arena().live, 4u);  // the list word and three nodes; the blocks stay for the copy
  mdlEffectListDestroy(copy);
  // The total of 11 is the 4 blocks of the first list plus 7 for the copy: its list word, three
  // nodes, and the three data blocks whose counts now get to 0.
  EXPECT_EQ(live - arena().live, 11u);
}

// A copy whose node cannot be allocated stops there: the list and its blocks' counts stay whole,
// and destroying the partial copy gives back everything it took.
TEST_F(EffectLists, ACopyStopsAtAFailedAllocation) {
  const GuestAddress list = mdlEffectListCreate();
  for (uint16_t h : {3, 2, 1}) {
    const auto c = chunk(h, h, 4, 0, 0, 4);
    mdl_read_effect_data(list, payload(c), static_cast<uint32_t>(c.size()), nullptr);
  }
  const uint32_t live = arena().live;
  for (int64_t n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    // With n set, n more allocations succeed and the next one fails; -1 turns the failure off
    // again before anything else allocates.
    arena().fail_after = n;
    const GuestAddress copy = mdlEffectListCopy(list);
    arena().fail_after = -1;
    const size_t made = copy ? nodes(copy).size() : 0;
    // The first allocation is the list word and each later one a node. So n = 0 gives no list, n =
    // 1 an empty one, n = 3 two nodes, and n = 4 the full three.
    EXPECT_EQ(made, n == 0 ? 0u : std::min<size_t>(size_t(n - 1), 3u));
    int32_t counts = 0;  // each node the copy made holds one more count on its block
    for (const MdlEffectNode* node : nodes(list)) counts += qz_guest_ptr<MdlEffectData>(node->data)->count;
    EXPECT_EQ(counts, 3 + int32_t(made));
    if (copy) mdlEffectListDestroy(copy);
    EXPECT_EQ(arena().live, live);
    for (const MdlEffectNode* node : nodes(list)) EXPECT_EQ(qz_guest_ptr<MdlEffectData>(node->data)->count, 1);
  }
  mdlEffectListDestroy(list);
}

TEST_F(EffectLists, SharedWrappersShareTheBlockAndReleaseTheirPacks) {
  // The log is static so that lambdas without captures can use it, and it is cleared by hand
  // because it outlives a single run of the test.
  static std::vector<std::string> calls;
  calls.clear();
  MdlCalls& c = mdl_calls();
  c.pack_create = [](const void* data, uint32_t size, GuestAddress owner) -> void* {
    calls.push_back("create " + std::to_string(qz_h2g(data)) + " " + std::to_string(size) + " " + std::to_string(owner));
    return qz_g2h(block(8));
  };
  c.pack_release = [](void*) { calls.push_back("release"); };
  c.pack_refresh = [](void*) { calls.push_back("refresh"); };
  c.pack_dirty = [](void*) { calls.push_back("dirty"); };
  c.pack_colour = [](void*, uint32_t v) { calls.push_back("colour " + hex(v)); };
  c.pack_hook = [](void*) { calls.push_back("hook"); };
  const uint32_t live = arena().live;
  const GuestAddress w = mdlCreateSharedWrapper(payload({9, 8, 7}), 3);
  // The clone is a second wrapper on the same block, which raises the block's count to 2; the pack
  // belongs to one wrapper and is not part of the shared block.
  const GuestAddress w2 = mdlCloneSharedWrapper(w);
  const GuestAddress b = qz_guest_ptr<MdlSharedWrapper>(w)->block;
  EXPECT_EQ(qz_guest_ptr<MdlSharedWrapper>(w2)->block, b);
  EXPECT_EQ(qz_guest_ptr<MdlSharedBlock>(b)->count, 2);
  EXPECT_EQ(mdlReadResourceHeaderWord(w), b + 16);
  EXPECT_EQ(qz_guest_ptr<uint8_t>(b + 16)[2], 7);
  // Without a pack every call does nothing.
  mdlRefreshSecondaryEffect(w);
  mdlAttachmentMarkDirty(w);
  mdlAttachmentSetColor(w, 1);
  func_0031e210(w);
  mdlClearWrapperHandle(w);
  EXPECT_TRUE(calls.empty());
  // This creates the pack from the shared data: 3 bytes at b + 16, with the owner 0x1234, which
  // the expected log shows as decimal 4660.
  const GuestAddress pack = mdlSetWrapperValue(w, 0x1234);
  EXPECT_EQ(qz_guest_ptr<MdlSharedWrapper>(w)->pack, pack);
  mdlRefreshSecondaryEffect(w);
  mdlAttachmentMarkDirty(w);
  mdlAttachmentSetColor(w, 0x80FF00FFu);
  func_0031e210(w);
  mdlReleaseSharedWrapper(w);
  EXPECT_EQ(calls, (std::vector<std::string>{"create " + std::to_string(b + 16) + " 3 4660", "refresh", "dirty",
                                             "colour 0x80FF00FF", "hook", "release"}));
  EXPECT_EQ(qz_guest_ptr<MdlSharedBlock>(b)->count, 1);
  // The second wrapper never had a pack, so no further release is due. It holds the last count,
  // and the block goes with it.
  mdlReleaseSharedWrapper(w2);
  EXPECT_EQ(arena().live, live + 2);  // the test's payload and the pack stand-in
}

// A clone whose wrapper cannot be allocated takes no count on the block: releasing the wrapper it
// was made from frees the block.
TEST_F(EffectLists, AFailedWrapperCloneTakesNoCountOnTheBlock) {
  const uint32_t live = arena().live;
  const GuestAddress w = mdlCreateSharedWrapper(payload({1, 2}), 2);
  const GuestAddress b = qz_guest_ptr<MdlSharedWrapper>(w)->block;
  // The next allocation, the clone's wrapper, fails. A count raised before it would never be
  // dropped again and would keep the block alive.
  arena().fail_after = 0;
  EXPECT_EQ(mdlCloneSharedWrapper(w), 0u);
  arena().fail_after = -1;
  EXPECT_EQ(qz_guest_ptr<MdlSharedBlock>(b)->count, 1);
  mdlReleaseSharedWrapper(w);
  EXPECT_EQ(arena().live, live + 1);  // the test's payload
}

TEST_F(EffectLists, TextureTableEntries) {
  // Entries are 4 bytes each, so entry 5 lies at offset 20.
  qz_guest_write32(kMdlEffTextureTable + 4 * 5, 0xABCD00u);
  EXPECT_EQ(mdlEffectGetTexture(5), 0xABCD00u);
  // Past the 22 entries lie the effect globals: no texture there.
  qz_guest_write32(kMdlEffTextureTable + 4 * 22, 0xABCD04u);
  // A non-zero value was planted just past the last valid index, 21, so a read without the bounds
  // check would return it instead of 0.
  EXPECT_EQ(mdlEffectGetTexture(22), 0u);
  EXPECT_EQ(mdlEffectGetTexture(0xFFFF), 0u);
}

}  // namespace
}  // namespace mdltest
