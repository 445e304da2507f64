// Model nodes (kind 26) and helper nodes (kind 27) through the kind table bound by the program's
// patch rows, over model records of the model layer made by a recording maker: unique effect-model
// ids, the step, queue and reset rules of kind 26, and helper trees made, posed, queued, shared
// and freed by kind 27, with refused node data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_kind_model.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_model.h"
#include "effect_console_data.h"
#include "effect_engine_fixture.h"
#include "epl_builder.h"
#include "platform/guestlib/engine_shims.h"

namespace {

using sgtest::arena;

// The fixed places do not overlap: the parameters are copied to kParams and take 112 bytes in
// front of a helper's image, well short of the node data 0x400 bytes further on.
constexpr GuestAddress kParams = 0x6B9000;
constexpr GuestAddress kImage = 0x6BA000;
constexpr GuestAddress kTreeImage = 0x500000;
constexpr GuestAddress kNodeData = 0x6B9400;

// One call to the maker. A "copy" entry has image 0 and size 0, since such a call names its source
// by type and id alone.
struct Made {
  std::string how;
  uint16_t type;
  int16_t id;
  GuestAddress image;
  uint32_t size, flags;
};
// The maker's callbacks are plain function pointers and cannot capture a fixture, so the log is a
// static reached through this function. It outlives a test, and SetUp empties it.
std::vector<Made>& made() {
  static std::vector<Made> v;
  return v;
}
// Read each time the hook installed in SetUp is called, so a test must set it before it creates
// the node whose helpers it wants counted.
int32_t& helper_frames() {
  static int32_t n = 0;
  return n;
}

// Logs the arguments and returns a bare record from mdlInit. The image bytes are not read here, so
// tests can pass addresses that hold no real model.
GuestAddress from_image(uint16_t type, int16_t id, GuestAddress image, uint32_t size, uint32_t flags) {
  made().push_back({"image", type, id, image, size, flags});
  return mdlInit(type, id);
}
GuestAddress by_type_and_id(uint16_t type, int16_t id, uint32_t flags) {
  made().push_back({"copy", type, id, 0, 0, flags});
  return mdlInit(type, id);
}
// The initialiser is positional: the maker from an image comes first, the one by type and id
// second.
const EffModelMaker kMaker = {from_image, by_type_and_id};

// Fills both rows with distinct non-zero words, slot 11 staying 0, then applies the patch rows
// located inside them. For kind 26, slot 2 gets 0x33C000 + 0x1A00 + 8 = 0x33DA08; the 0x100
// between kinds keeps the words of the two rows apart.
void plant_rows() {
  std::vector<const QzPatchRow*> rows;
  for (uint32_t kind : {kEffModelKind, kEffHelperKind}) {
    const GuestAddress row = kEffKindTable + kEffKindRowBytes * kind;
    for (uint32_t s = 0; s < kEffKindSlotCount; ++s)
      qz_guest_write32(row + 4 * s, s == 11 ? 0 : 0x33C000 + 0x100 * kind + 4 * s);
    // Picks rows by address range, the end excluded, so a patch for a neighbouring kind's row is
    // left out.
    for (size_t i = 0; i < qzpc_patch_count; ++i) {
      const auto loc = static_cast<GuestAddress>(qzpc_patch_table[i]->location);
      if (loc >= row && loc < row + kEffKindRowBytes) rows.push_back(qzpc_patch_table[i]);
    }
  }
  // Just the collected rows are passed and the other tables are empty, so the program's remaining
  // patches do not touch what the fixture planted.
  qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, rows.data(), rows.size()});
}

// Runs the real handlers of kinds 26 and 27 against a recording maker, while nodes of kind 1
// inside helper trees go to logging fakes. Each test starts with empty model lists, queues and
// maker log.
class ModelKinds : public efftest::EffEngine {
 public:
  void SetUp() override {
    EffEngine::SetUp();
    efftest::plant_kind_table();  // fakes for the helper trees' nodes (kind 1)
    // Comes after the fakes are planted, so whatever the rows of kinds 26 and 27 held by then is
    // replaced.
    plant_rows();
    effModelUseMaker(&kMaker);
    made().clear();
    helper_frames() = 0;
    mdl_calls().helper_frames = [](GuestAddress, const char*) { return helper_frames(); };
    // Empties the head of each type's model list, so ids used by an earlier test do not count as
    // taken.
    for (uint32_t t = 0; t < kMdlTypeCount; ++t) qz_guest_write32(kMdlListTable + 4 * t, 0);
    // The scratch area runs from 0x6C0000 up to 0x6D0000, 64 KiB clear of the node data and images
    // above.
    qz_guest_write32(engine_words::kScratchTop, 0x6D0000);
    qz_guest_write32(engine_words::kScratchBottom, 0x6C0000);
    // queued_models looks in layer 3, so the two must change together.
    kwlnSetDrawLayer(3);
    effQueueClearAll();
    // A known start, from which the id test works out the ids it expects.
    gEffModelIdCounter = 5;
  }
  void TearDown() override {
    effModelUseMaker(nullptr);
    EffEngine::TearDown();
  }
  // Mode 3 holds the start key throughout, so colour and scale do not vary with the frame. The
  // slot travels in the alpha envelope and decides which queue slot the node lands in.
  static EffModelParams params(int32_t length, uint16_t slot = 4) {
    EffModelParams p{};
    p.colorKeys.mode = 3;
    p.colorKeys.startColor = 0xFFFFFFFFu;
    p.envelope = EffAlphaEnvelope{255, slot, 0.0f, 1.0f};
    p.scaleKeys.mode = 3;
    p.scaleKeys.startValue = 10.0f;
    p.length = length;
    return p;
  }
  // Kind 26 node data: parameters through reference A, the model image through B, its size at 36.
  static void put_model_node(const EffModelParams& p, uint32_t size = 0x40) {
    std::memcpy(qz_g2h(kParams), &p, sizeof p);
    std::memset(qz_g2h(kNodeData), 0, 44);
    auto* n = qz_guest_ptr<EffNodeKind>(kNodeData);
    n->refA = kParams, n->ownedA = 1;
    n->refB = kImage, n->ownedB = 1;
    // Copied as raw bytes because the size shares its place with a field declared for another use.
    std::memcpy(&n->companionB, &size, 4);
  }
  // Kind 27 node data: with word 0 one block (parameters, the image 112 bytes in) of `word20`
  // bytes; the tree image through reference B when `trees`.
  static void put_helper_node(const EffModelParams& p, int16_t word, uint32_t word20, bool trees) {
    std::memcpy(qz_g2h(kParams), &p, sizeof p);
    std::memset(qz_g2h(kNodeData), 0, 44);
    auto* n = qz_guest_ptr<EffNodeKind>(kNodeData);
    n->variant = word;
    n->refA = kParams, n->ownedA = 1;
    n->word20 = word20;
    if (trees) n->refB = kTreeImage, n->ownedB = 1;
    // One node of kind 1 is enough: each tree then causes exactly one fake call per operation, so
    // call counts equal tree counts.
    epltest::EplImage image;
    image.nodes.resize(1);
    image.nodes[0].kind = 1;
    const std::vector<uint8_t> bytes = image.build();
    std::memcpy(qz_g2h(kTreeImage), bytes.data(), bytes.size());
  }
  static EffModelRecord* model_rec(GuestAddress a) { return qz_guest_ptr<EffModelRecord>(a); }
  static EffHelperRecord* helper_rec(GuestAddress a) { return qz_guest_ptr<EffHelperRecord>(a); }
  // Follows the guest list from its head through queueLink until a 0 address. Records queued in
  // another layer or slot are not counted.
  static size_t queued_models(uint32_t slot) {
    size_t n = 0;
    for (GuestAddress o = qz_guest_read32(effQueueHead(kEffQueueModel, 3, slot)); o; o = model_rec(o)->queueLink) ++n;
    return n;
  }
  static size_t calls(uint32_t kind, uint32_t slot) {
    size_t n = 0;
    for (const auto& c : efftest::kind_calls()) n += c.kind == kind && c.slot == slot;
    return n;
  }
};

// The counter starts at 5 with ids 5 and 6 taken, so the first model skips to 7 and the second
// gets 8, leaving the counter at 9, one past the last id given.
TEST_F(ModelKinds, NewEffectModelsTakeTheNextFreeIds) {
  mdlInit(kEffModelType, 5);
  mdlInit(kEffModelType, 6);
  const GuestAddress a = mdlEffectCreateUniqueModel(kImage, 100);
  const GuestAddress b = mdlEffectCreateUniqueModel(kImage, 100);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(mdl_at(a)->id, 7);
  EXPECT_EQ(mdl_at(b)->id, 8);
  EXPECT_EQ(gEffModelIdCounter, 9);
  ASSERT_EQ(made().size(), 2u);
  EXPECT_EQ(made()[0].type, kEffModelType);
  EXPECT_EQ(made()[0].image, kImage);
  EXPECT_EQ(made()[0].size, 100u);
  EXPECT_EQ(made()[0].flags, 1u);
  EXPECT_EQ(mdl_at(a)->flags & 0x02, 0) << "flag 0x02 cleared";
  EXPECT_EQ(mdl_at(a)->matrix.right.x, 1.0f);
  // A copy by type and id, prepared the same way.
  mdl_at(a)->flags |= 0x02;
  // The maker is asked for id 7, the source's own id, so a copy draws nothing from the counter.
  const GuestAddress c = FUN_0034bf10(a);
  ASSERT_NE(c, 0u);
  EXPECT_EQ(made().back().how, "copy");
  EXPECT_EQ(made().back().id, 7);
  EXPECT_EQ(mdl_at(c)->flags & 0x02, 0);
  for (GuestAddress m : {a, b, c}) FUN_0034bef0(m);
}

TEST_F(ModelKinds, AModelNodeStepsQueuesAndStopsAfterItsLength) {
  put_model_node(params(2), 0x40);
  const uint32_t live = arena().live;
  const GuestAddress a = eff_kind_create(kEffModelKind, qz_g2h(kNodeData));
  ASSERT_NE(a, 0u);
  EffModelRecord* r = model_rec(a);
  ASSERT_NE(r->model, 0u);
  EXPECT_EQ(made().at(0).size, 0x40u) << "the size from the node's word at 36";
  EXPECT_EQ(r->tint, 0xFFFFFFFFu);
  EXPECT_EQ(r->scale, 1.0f);
  EXPECT_EQ(r->params.length, 2);
  // Advance and update: the step, then the queue at the parameters' slot.
  const uint32_t counts[] = {1, 2, 3, 3, 3};
  // With length 2 the count still advances when it equals the length, so it goes 1, 2, 3 and then
  // holds at length + 1. The step is written in those three rounds only.
  const float steps[] = {1, 1, 1, 0, 0};
  for (int i = 0; i < 5; ++i) {
    effQueueClearAll();
    // Cleared by hand before each advance, so that a round which leaves the step alone shows 0 and
    // not the last round's 1.
    r->step = 0.0f;
    eff_kind_advance(kEffModelKind, a);
    EXPECT_EQ(r->count, counts[i]) << i;
    EXPECT_EQ(r->step, steps[i]) << i << ": past the length the step is not set";
    eff_kind_queue(kEffModelKind, a);
    EXPECT_EQ(queued_models(4), 1u) << "queued; the draw skips it past the length";
  }
  // Reset keeps the count: a finished model stays hidden.
  eff_kind_reset(kEffModelKind, a);
  EXPECT_EQ(r->count, 3u);
  // Setters.
  const float pos[4] = {1, 2, 3, 4};
  eff_kind_set_position(kEffModelKind, a, pos, nullptr);
  eff_kind_set_scale(kEffModelKind, a, 3.0f);
  eff_kind_set_color(kEffModelKind, a, 0x11223344u, nullptr);
  EXPECT_EQ(r->position[2], 3.0f);
  EXPECT_EQ(r->scale, 3.0f);
  EXPECT_EQ(r->tint, 0x11223344u);
  // A clone: a fresh record, the source's parameters and a copy of its model (flag 0).
  const GuestAddress c = eff_kind_clone(kEffModelKind, a);
  ASSERT_NE(c, 0u);
  EXPECT_EQ(model_rec(c)->count, 0u);
  EXPECT_EQ(model_rec(c)->tint, 0xFFFFFFFFu);
  EXPECT_EQ(model_rec(c)->params.length, 2);
  EXPECT_NE(model_rec(c)->model, r->model);
  EXPECT_EQ(made().back().how, "copy");
  EXPECT_EQ(made().back().flags, 0u);
  eff_kind_free(kEffModelKind, c);
  eff_kind_free(kEffModelKind, a);
  EXPECT_EQ(arena().live, live) << "records and models given back";
}

TEST_F(ModelKinds, AModelNodeWithoutAModelIsNeverQueued) {
  put_model_node(params(0));
  // Removes the image reference after the node data is built. Creation still gives a record, with
  // model 0, and the later calls must cope with that.
  qz_guest_ptr<EffNodeKind>(kNodeData)->refB = 0;
  const GuestAddress a = eff_kind_create(kEffModelKind, qz_g2h(kNodeData));
  ASSERT_NE(a, 0u);
  EXPECT_EQ(model_rec(a)->model, 0u);
  // Called directly on the record, not through the kind table.
  FUN_0034c5d0(a);
  EXPECT_EQ(queued_models(4), 0u);
  eff_kind_reset(kEffModelKind, a);
  const GuestAddress c = eff_kind_clone(kEffModelKind, a);
  EXPECT_EQ(model_rec(c)->model, 0u);
  eff_kind_free(kEffModelKind, c);
  eff_kind_free(kEffModelKind, a);
}

TEST_F(ModelKinds, HelperNodesCarryOneTreePerHelper) {
  // Set before creation, which fixes the record's helper count and the number of trees.
  helper_frames() = 3;
  // The block is 112 + 0x80 = 240 bytes; taking off the head of 112 leaves the 0x80 bytes expected
  // as the image size.
  put_helper_node(params(0), 0, 112 + 0x80, true);
  const uint32_t live = arena().live;
  const GuestAddress a = eff_kind_create(kEffHelperKind, qz_g2h(kNodeData));
  ASSERT_NE(a, 0u);
  EffHelperRecord* r = helper_rec(a);
  ASSERT_NE(r->model, 0u);
  EXPECT_EQ(made().at(0).image, kParams + 112) << "the image after the parameter head";
  EXPECT_EQ(made().at(0).size, 0x80u);
  EXPECT_EQ(r->helperCount, 3);
  ASSERT_NE(r->trees, 0u);
  EXPECT_EQ(r->treesBase, r->trees);
  for (int i = 0; i < 3; ++i) EXPECT_NE(qz_guest_read32(r->trees + 4 * i), 0u) << i;
  EXPECT_EQ(calls(1, kEffSlotCreate), 1u) << "tree 0 from the image";
  EXPECT_EQ(calls(1, kEffSlotClone), 2u) << "trees 1 and 2 share it";

  // Advance counts; the queue reaches every tree at the current layer.
  eff_kind_advance(kEffHelperKind, a);
  EXPECT_EQ(r->count, 1);
  // Drops the create and clone calls logged so far, so the counts below belong to queueing alone.
  efftest::kind_calls().clear();
  eff_kind_queue(kEffHelperKind, a);
  EXPECT_EQ(kwlnGetDrawLayer(), 3u);
  // Each tree's node advanced by the update's tree advance; only then its queue handler runs.
  EXPECT_EQ(calls(1, kEffSlotQueue), 0u) << "the trees have not advanced: no helper matrix was given";
  // The trees array holds one 4-byte guest address per helper, turned into a host pointer for the
  // call.
  for (int i = 0; i < 3; ++i) FUN_0034fd30(qz_g2h(qz_guest_read32(r->trees + 4 * i)));
  eff_kind_queue(kEffHelperKind, a);
  // The count is 1 and the length 0 here, yet all three trees are queued: a length of 0 does not
  // end a helper node, while the -1 below does.
  EXPECT_EQ(calls(1, kEffSlotQueue), 3u) << "every tree queued";
  // Past the length (negative: ended at once) nothing is queued.
  r->params.length = -1;
  efftest::kind_calls().clear();
  eff_kind_queue(kEffHelperKind, a);
  EXPECT_EQ(calls(1, kEffSlotQueue), 0u);
  r->params.length = 0;

  // Clone and reset, then everything back.
  const GuestAddress c = eff_kind_clone(kEffHelperKind, a);
  ASSERT_NE(c, 0u);
  EXPECT_EQ(helper_rec(c)->helperCount, 3);
  ASSERT_NE(helper_rec(c)->trees, 0u);
  // The clone has a tree array of its own, so freeing it first leaves the source's array usable.
  EXPECT_NE(helper_rec(c)->trees, r->trees);
  eff_kind_reset(kEffHelperKind, a);
  // Unlike kind 26, a reset here takes the count back to 0.
  EXPECT_EQ(r->count, 0);
  eff_kind_free(kEffHelperKind, c);
  eff_kind_free(kEffHelperKind, a);
  EXPECT_LE(arena().live, live);
}

// Every allocation failing in turn: no record, or a record without a model or without trees,
// and nothing left behind.
TEST_F(ModelKinds, FailedAllocationsLeaveNothingBehind) {
  helper_frames() = 2;
  for (uint32_t kind : {kEffModelKind, kEffHelperKind}) {
    if (kind == kEffModelKind) put_model_node(params(0));
    else put_helper_node(params(0), 0, 112 + 0x40, true);
    // One full create and free before the baseline is read, so that anything allocated on first
    // use and kept is already in it.
    eff_kind_free(kind, eff_kind_create(kind, qz_g2h(kNodeData)));
    const uint32_t live = arena().live;
    // The bound has to stay above the allocations that a create and a clone make together, or the
    // later ones would not be made to fail.
    for (int64_t n = 0; n < 24; ++n) {
      arena().fail_after = n;
      const GuestAddress a = eff_kind_create(kind, qz_g2h(kNodeData));
      const GuestAddress c = a ? eff_kind_clone(kind, a) : 0;
      // Normal allocation returns before the handlers run on the partly built record and before
      // the frees.
      arena().fail_after = -1;
      if (a) {
        eff_kind_advance(kind, a);
        eff_kind_queue(kind, a);
      }
      if (c) eff_kind_free(kind, c);
      if (a) eff_kind_free(kind, a);
      EXPECT_EQ(arena().live, live) << "kind " << kind << ", failing after " << n;
    }
  }
}

TEST_F(ModelKinds, HelperNodeDataThatHoldsNoModel) {
  struct Case {
    const char* name;
    int16_t word;
    uint32_t word20;
    int32_t length;
  };
  // Both blocks are shorter than the 112-byte head, so no bytes remain for an image and the maker
  // must not be called.
  const Case cases[] = {{"block shorter than its head", 0, 100, 0}, {"empty block", 0, 0, 0}};
  for (const Case& k : cases) {
    put_helper_node(params(k.length), k.word, k.word20, true);
    const GuestAddress a = eff_kind_create(kEffHelperKind, qz_g2h(kNodeData));
    ASSERT_NE(a, 0u) << k.name;
    EXPECT_EQ(helper_rec(a)->model, 0u) << k.name;
    EXPECT_EQ(helper_rec(a)->trees, 0u) << k.name;
    EXPECT_TRUE(made().empty()) << k.name;
    eff_kind_advance(kEffHelperKind, a);
    eff_kind_queue(kEffHelperKind, a);
    // The count advances even though there is no model.
    EXPECT_EQ(helper_rec(a)->count, 1) << k.name;
    eff_kind_free(kEffHelperKind, a);
  }
  // A whole block as the image (word 1): no parameters copied, a model of the block's size.
  helper_frames() = 0;
  // The length of 7 lies in the block as a marker: the record's length staying 0 shows that the
  // bytes were taken as image data and not as parameters.
  put_helper_node(params(7), 1, 0x60, false);
  const GuestAddress b = eff_kind_create(kEffHelperKind, qz_g2h(kNodeData));
  ASSERT_NE(b, 0u);
  EXPECT_EQ(helper_rec(b)->params.length, 0) << "no parameters";
  ASSERT_EQ(made().size(), 1u);
  EXPECT_EQ(made()[0].image, kParams);
  EXPECT_EQ(made()[0].size, 0x60u);
  EXPECT_EQ(helper_rec(b)->trees, 0u);
  eff_kind_free(kEffHelperKind, b);
}

}  // namespace
