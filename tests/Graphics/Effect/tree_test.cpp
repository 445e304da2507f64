// Effect trees: instancing effect file images into nodes of the kind table, the default header,
// placement, colour, advance and queue, restart, sharing and destruction, and images that break
// the format.
#include <gtest/gtest.h>

#include <unistd.h>

#include "Kernel/h_cdvd.h"
#include "effect_tree_fixture.h"
#include "fresh_process.h"

namespace {

using namespace efftree_test;
using epltest::EplHostile;
using epltest::EplImage;
using Slots = std::vector<uint32_t>;

class EffTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    open_effect_guest();
  }
  void TearDown() override { sgtest::close_engine_base(false); }
  GuestAddress instance(const EplImage& image) {
    const std::vector<uint8_t> bytes = image.build();
    size_ = bytes.size();
    return effTreeInstance(plant_image(bytes), uint32_t(size_));
  }
  static EffNodeHeader* tree(GuestAddress root) { return qz_guest_ptr<EffNodeHeader>(root); }
  static EffNode* first(GuestAddress root) { return qz_guest_ptr<EffNode>(tree(root)->firstNode); }
  QzpcEeFloatModeScope mode_;
  size_t size_ = 0;
};

TEST_F(EffTree, TheDefaultHeaderAndTheKindObjectTag) {
  EffNodeHeader h;
  std::memset(&h, 0xAB, sizeof h);
  const float odd[4] = {2.0f, 3.0f, 4.0f, 5.0f};
  std::memcpy(qz_g2h(kEffDefaultScaleVector), odd, 16);
  mdlEffectInitParticleState(&h);
  EXPECT_EQ(std::vector<float>(h.position, h.position + 4), (std::vector<float>{0.0f, 5.0f, 0.0f, 1.0f}));
  EXPECT_EQ(std::vector<float>(h.scaleVector, h.scaleVector + 4), std::vector<float>(odd, odd + 4));
  EXPECT_EQ(std::vector<float>(h.rotation, h.rotation + 4), (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(h.flags, 0x80u);
  EXPECT_EQ(h.packedColor, 0xFFFFFFFFu);
  EXPECT_EQ(h.scale, 1.0f);
  EXPECT_EQ(h.scaleFactor, 1.0f);
  EXPECT_EQ(uint32_t(h.count), 0xABABABABu) << "bytes 128 to 143 are left as they are";

  EplImage image;
  image.nodes = {node_of_kind()};
  const GuestAddress root = instance(image);
  ASSERT_NE(root, 0u);
  const auto* k = qz_guest_ptr<EffNodeKind>(first(root)->kindObject);
  EXPECT_EQ(k->tag, 210u);
  EXPECT_EQ(k->kind, kKind);
  EXPECT_EQ(k->instance, kInstances);
}

TEST_F(EffTree, InstancingCallsTheSlotsInOrderAndKeepsFifteenCharactersOfTheName) {
  EplImage image;
  image.nodes = {node_of_kind()};
  image.nodes[0].name = "a_name_longer_than_fifteen";
  const GuestAddress root = instance(image);
  ASSERT_NE(root, 0u);
  // Create, then the finish: position, rotation (which places again), scale (an offset-scaled node
  // is placed once more) and colour.
  EXPECT_EQ(slots_of(calls()), (Slots{0, 8, 9, 8, 10, 8, 12}));
  EXPECT_EQ(calls()[0].u, kImage + epltest::epl_data_offset(1, 0)) << "create gets the node data";
  EXPECT_STREQ(first(root)->name, "a_name_longer_t");
  EXPECT_EQ(tree(root)->count, 1);
  EXPECT_EQ(tree(root)->frameCount, 0);
  // The node at (0, 5, 0) under a tree at the origin.
  EXPECT_EQ(std::vector<float>(calls()[1].v, calls()[1].v + 4), (std::vector<float>{0.0f, 5.0f, 0.0f, 1.0f}));
}

// An image off a 4-byte boundary (a damaged formation's tree offset) makes no tree and takes no
// memory: its header's words would fault the console's loads.
TEST_F(EffTree, AnImageOffAFourByteBoundaryMakesNoTree) {
  const std::vector<uint8_t> bytes = EplImage{}.build();
  const uint32_t live = sgtest::arena().live;
  std::memcpy(qz_g2h(kImage + 1), bytes.data(), bytes.size());
  EXPECT_EQ(effTreeInstance(kImage + 1, uint32_t(bytes.size())), 0u);
  EXPECT_EQ(sgtest::arena().live, live);
  EXPECT_NE(effTreeInstance(plant_image(bytes), uint32_t(bytes.size())), 0u) << "the same image on a boundary";
}

// A chain of node records whose first lies off a 4-byte boundary gives a tree without nodes.
TEST_F(EffTree, AChainRecordOffAFourByteBoundaryEndsTheChain) {
  std::memset(qz_g2h(kImage), 0, 0x400);
  qz_guest_ptr<EffNodeHeader>(kImage)->firstNode = kImage + 0x101;
  const GuestAddress root = effTreeInstance(kImage, 0x400);
  ASSERT_NE(root, 0u);
  EXPECT_EQ(tree(root)->firstNode, 0u);
  FUN_003257e0(root);
}

TEST_F(EffTree, ATreeWithoutNodesRestartsAndFreesOnlyItsRoot) {
  const uint32_t live = sgtest::arena().live;
  const GuestAddress root = instance(EplImage{});
  ASSERT_NE(root, 0u);
  EXPECT_EQ(sgtest::arena().live, live + 1);
  tree(root)->frameCount = 7;
  FUN_00325b80(root);
  EXPECT_EQ(tree(root)->frameCount, 0);
  FUN_003257e0(root);
  EXPECT_EQ(sgtest::arena().live, live);
  EXPECT_TRUE(calls().empty());
}

TEST_F(EffTree, ColoursCombineChannelByChannelWithTruncation) {
  const struct {
    uint32_t channel, expected;
  } cases[] = {{255, 128}, {200, 100}, {1, 0}, {128, 64}, {254, 127}};
  for (const auto& c : cases) {
    const uint32_t node = c.channel * 0x01010101u;
    EXPECT_EQ(effModulateColor(node, 0x80808080u), c.expected * 0x01010101u) << c.channel;
  }
  for (uint32_t v = 0; v < 256; ++v) EXPECT_EQ(effModulateColor(v * 0x01010101u, 0xFFFFFFFFu), v * 0x01010101u) << v;
}

TEST_F(EffTree, AdvanceAndQueueFollowTheStartFrameAndTheFrameCount) {
  EplImage image;
  image.nodes = {node_of_kind()};
  image.nodes[0].startFrame = 3;
  const GuestAddress root = instance(image);
  calls().clear();
  // A queue before the first advance calls no queue slot.
  FUN_00325500(root);
  EXPECT_TRUE(calls().empty());
  std::vector<int32_t> advanced_at, queued_after;
  for (int frame = 0; frame < 5; ++frame) {
    const int32_t f = tree(root)->frameCount;
    calls().clear();
    FUN_003257a0(root);
    for (const Call& c : calls()) {
      if (c.slot == kEffSlotAdvance) advanced_at.push_back(f);
      if (c.slot == kEffSlotQueue) queued_after.push_back(f);
    }
  }
  EXPECT_EQ(advanced_at, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(queued_after, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(tree(root)->frameCount, 5);
  EXPECT_EQ(tree(root)->flags & kEffFlagAdvanced, 0u) << "the queue clears the advanced bit";
}

TEST_F(EffTree, ACameraOffsetIsMultipliedByZeroInTheAdvanceAndByTheScaleInAPausedQueue) {
  EplImage image;
  image.nodes = {node_of_kind()};
  image.nodes[0].flags = kEffFlagCameraOffset | kEffFlagScaleOffset;
  image.nodes[0].position[0] = 1.0f, image.nodes[0].position[1] = 0.0f;
  const GuestAddress root = instance(image);
  // The tree at (10, 0, 0); with no main camera the camera is at the origin, so the offset points
  // back towards it: (-1, 0, 0) at length 1.
  const float p[4] = {10.0f, 0.0f, 0.0f, 1.0f};
  float* at = qz_guest_ptr<float>(0x6D8000);
  std::memcpy(at, p, 16);
  FUN_00325c10(root, at);
  calls().clear();
  FUN_003252a0(root);
  ASSERT_EQ(slots_of(calls()), (Slots{8, 2}));
  EXPECT_EQ(std::vector<float>(calls()[0].v, calls()[0].v + 3), (std::vector<float>{10.0f, 0.0f, 0.0f}));
  FUN_00325500(root);  // queued after its advance: nothing resolved again
  calls().clear();
  FUN_00325500(root);  // a paused owner queues again
  ASSERT_EQ(slots_of(calls()), (Slots{8, 3}));
  EXPECT_EQ(std::vector<float>(calls()[0].v, calls()[0].v + 3), (std::vector<float>{9.0f, 0.0f, 0.0f}));
}

// The game's size-less instancing takes an archive member's size from the file cache: a member
// that ends before the image's node table refuses the image, which the same bytes outside any
// cached file (bounded by the guest block) would not.
TEST_F(EffTree, TheSizeLessInstancingIsBoundedByTheMemberHoldingTheImage) {
  EplImage image;
  image.nodes = {node_of_kind(), node_of_kind()};
  const GuestAddress at = plant_image(image.build());
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  H_Cdvd_CacheAdd(0x4321, qz_g2h(at), epltest::kEplHeaderSize, "VOL:\\FIELD\\EFFECT.EPL");
  EXPECT_EQ(FUN_00324bd0(at), 0u);
  H_Cdvd_CacheRemove(0x4321);
  const GuestAddress root = FUN_00324bd0(at);
  ASSERT_NE(root, 0u);
  EXPECT_EQ(tree(root)->count, 2);
  FUN_003257e0(root);
}

TEST_F(EffTree, ASharedEntryClonesAndDestroyFreesBothInstances) {
  EplImage image;
  image.nodes = {node_of_kind(), node_of_kind()};
  image.nodes[1].sharedWith = 0;
  const GuestAddress root = instance(image);
  ASSERT_EQ(tree(root)->count, 2);
  ASSERT_EQ(calls()[1].slot, kEffSlotClone);
  EXPECT_EQ(calls()[1].instance, kInstances);
  const uint32_t live_before = sgtest::arena().live;
  calls().clear();
  FUN_003257e0(root);
  ASSERT_EQ(slots_of(calls()), (Slots{4, 4}));
  EXPECT_EQ(calls()[0].instance, kInstances);
  EXPECT_EQ(calls()[1].instance, kInstances + 0x10);
  EXPECT_EQ(sgtest::arena().live, live_before - 5) << "two kind objects, two nodes, the root";
}

TEST_F(EffTree, SharingATreeClonesEveryInstanceAndLeavesNamesEmpty) {
  EplImage image;
  image.nodes = {node_of_kind(), node_of_kind()};
  image.nodes[1].position[0] = 7.0f;
  const GuestAddress root = instance(image);
  calls().clear();
  const GuestAddress copy = FUN_00325920(root);
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(slots_of(calls()).front(), kEffSlotClone);
  EXPECT_EQ(tree(copy)->count, 2);
  const EffNode* second = qz_guest_ptr<EffNode>(first(copy)->next);
  EXPECT_EQ(second->header.position[0], 7.0f);
  EXPECT_STREQ(second->name, "");
  EXPECT_EQ(FUN_00326240(copy, first(copy)->next), 1);
  EXPECT_EQ(FUN_00326240(copy, 0x1234), 0);
  EXPECT_EQ(FUN_00326200(copy, 2), 0u);
  EXPECT_EQ(mdlEffectFindNodeById(copy, second->kindObject), first(copy)->next);
}

TEST_F(EffTree, AParentedEntryBorrowsItsParentsReferenceBForItsCreateOnly) {
  EplImage image;
  image.nodes = {node_of_kind(), node_of_kind()};
  image.nodes[0].refB = 0x20;
  image.nodes[0].companionB = 2.5f;
  image.nodes[1].parent = 0;
  const GuestAddress root = instance(image);
  ASSERT_NE(root, 0u);
  const GuestAddress parent_data = kImage + epltest::epl_data_offset(2, 0);
  const GuestAddress child_data = kImage + epltest::epl_data_offset(2, 1);
  // The child's create sees reference B resolving to the parent's block, and the companion value.
  ASSERT_EQ(calls()[1].slot, kEffSlotCreate);
  uint32_t ref;
  std::memcpy(&ref, &calls()[1].v[0], 4);
  EXPECT_EQ(child_data + ref, parent_data + 0x20);
  EXPECT_EQ(calls()[1].v[1], 2.5f);
  // After the create the borrowed words are cleared again.
  EXPECT_EQ(qz_guest_read32(child_data + 32), 0u);
  EXPECT_EQ(qz_guest_read32(child_data + 36), 0u);
}

// A parent that is a shared entry has an index where an offset would be; index 1 would put its
// lent words at a byte that is not a word's start (which the console's loads fault on): the child
// borrows nothing and its create sees its own reference B.
TEST_F(EffTree, AParentWhoseDataWordIsNotAWordsOffsetLendsNothing) {
  EplImage image;
  image.nodes = {node_of_kind(), node_of_kind(), node_of_kind(), node_of_kind()};
  image.nodes[2].sharedWith = 1;
  image.nodes[3].parent = 2;
  image.nodes[3].companionB = 1.5f;
  ASSERT_NE(instance(image), 0u);
  const Call* last_create = nullptr;
  for (const Call& c : calls())
    if (c.slot == kEffSlotCreate) last_create = &c;
  ASSERT_NE(last_create, nullptr);
  EXPECT_EQ(last_create->u, kImage + epltest::epl_data_offset(4, 3)) << "the last create is the child's";
  uint32_t ref;
  std::memcpy(&ref, &last_create->v[0], 4);
  EXPECT_EQ(ref, 0u);
  EXPECT_EQ(last_create->v[1], 1.5f);
}

// One hostile image's run in a child: instanced, run two frames, restarted and destroyed.
void run_hostile(EplHostile mode, bool refused) {
  CHILD_CHECK(qz_guest_init() == 0);
  QzpcEeFloatModeScope float_mode;
  open_effect_guest();
  // A broken entry may name any kind of the table.
  plant_empty_kinds();
  alarm(10);
  EplImage image;
  image.nodes = {node_of_kind(), node_of_kind()};
  image.hostile = mode;
  const std::vector<uint8_t> bytes = image.build();
  const GuestAddress root = effTreeInstance(plant_image(bytes), uint32_t(bytes.size()));
  CHILD_CHECK((root == 0) == refused);
  if (root) {
    FUN_003257a0(root);
    FUN_003257a0(root);
    FUN_00325b80(root);
    FUN_003257e0(root);
  }
  CHILD_CHECK(guards_intact(bytes.size()));
  CHILD_CHECK(sgtest::arena().bad_frees == 0);
  _exit(0);
}

// Each hostile image, in a fresh child: refused, or built with the broken entry made harmless;
// nothing is written past the image and nothing hangs.
TEST(EffTreeHostile, BrokenImagesAreRefusedOrBuiltHarmlessly) {
  const struct {
    EplHostile mode;
    bool refused;
  } cases[] = {{EplHostile::kKind40, false}, {EplHostile::kForwardShared, false}, {EplHostile::kBadParent, false},
               {EplHostile::kHugeCount, true}, {EplHostile::kOffsetPastEnd, true},
               {EplHostile::kUnalignedData, true}, {EplHostile::kUnalignedTable, true}};
  for (const auto& c : cases) {
    FreshProcess fresh;
    EXPECT_EXIT(run_hostile(c.mode, c.refused), ::testing::ExitedWithCode(0), "") << int(c.mode);
  }
}

}  // namespace
