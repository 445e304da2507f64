// Material animation lists: chunks read into nodes over named materials, applied, blended,
// restored and freed; hostile chunk payloads refused.
#include "Graphics/Model/mdl_mat_anim.h"
#include "Graphics/Model/mdl_anim.h"
#include "sg/sg_base.h"

#include <algorithm>

#include "chunk_builder.h"
#include "model_fixture.h"

namespace mdltest {
namespace {

struct Payload {
  uint32_t count = 2;
  float duration = 10.0f;
  uint32_t stride = 8;
  std::string name = "skin";
  std::optional<uint32_t> name_length;  // as written in place of the true one
  std::vector<float> keys = {0, 0.0f, 10, 0.5f};
};

std::vector<uint8_t> payload(const Payload& p) {
  ChunkBuilder b;
  b.u32(p.count).f32(p.duration).u32(p.stride).u32(p.name_length.value_or(static_cast<uint32_t>(p.name.size()))).u32(0);
  b.bytes(std::vector<uint8_t>(p.name.begin(), p.name.end()));
  for (float k : p.keys) b.f32(k);
  return b.build();
}

class MatAnim : public Models {
 protected:
  // Reads one chunk of the channel into the list; the reader's result.
  int32_t read(GuestAddress list, uint32_t channel, const std::vector<uint8_t>& bytes, GuestAddress clump) {
    SgStream* s = read_stream(bytes);
    const int32_t r = mdlMatAnimReadChunk(s, list, kMdlMatAnimChunk + channel, clump, static_cast<uint32_t>(bytes.size()));
    qzsg_SgStreamClose(s, nullptr);
    return r;
  }
  static std::vector<GuestAddress> nodes(GuestAddress list) {
    std::vector<GuestAddress> out;
    for (GuestAddress n = qz_guest_read32(list); n; n = qz_guest_ptr<MdlMatAnimNode>(n)->next) out.push_back(n);
    return out;
  }
  static std::vector<GuestAddress> set_of(GuestAddress node) {
    const MdlMaterialSet* s = qz_guest_ptr<MdlMaterialSet>(qz_guest_ptr<MdlMatAnimNode>(node)->set);
    std::vector<GuestAddress> out;
    for (uint32_t i = 0; i < s->count; ++i) out.push_back(qz_guest_read32(s->array + 4 * i));
    return out;
  }
};

TEST_F(MatAnim, ATransparencyAndAColourChunkOnOneMaterialMakeTwoNodesThatBothApply) {
  const GuestAddress skin = material({"skin"}, {10, 20, 30, 40}), cloth = material({"cloth"});
  seen().stored[skin] = 0xFF102030;
  std::vector<GuestAddress> atomics;
  const GuestAddress cl = clump({geometry({cloth, skin})}, &atomics);
  const GuestAddress list = mdlMatAnimListCreate();
  ASSERT_EQ(qz_guest_read32(list), 0u);
  ASSERT_EQ(read(list, 0, payload({}), cl), 1);
  Payload colour;
  colour.stride = 16;
  colour.duration = 20.0f;
  colour.keys = {0, 1.0f, 0.5f, 0.0f, 20, 1.0f, 0.5f, 0.0f};
  ASSERT_EQ(read(list, 1, payload(colour), cl), 1);
  const std::vector<GuestAddress> n = nodes(list);
  ASSERT_EQ(n.size(), 2u);
  // The newest node is at the head; each has one animated channel and its own set of the material.
  const MdlMatAnimNode& c = *qz_guest_ptr<MdlMatAnimNode>(n[0]);
  const MdlMatAnimNode& t = *qz_guest_ptr<MdlMatAnimNode>(n[1]);
  EXPECT_NE(c.tracks[1].keys, 0u);
  EXPECT_EQ(c.tracks[0].keys, 0u);
  EXPECT_NE(t.tracks[0].keys, 0u);
  EXPECT_EQ(t.tracks[1].keys, 0u);
  EXPECT_EQ(t.tracks[0].count, 2);
  EXPECT_EQ(t.tracks[0].stride, 8);
  EXPECT_EQ(set_of(n[0]), std::vector<GuestAddress>{skin});
  EXPECT_EQ(set_of(n[1]), std::vector<GuestAddress>{skin});
  EXPECT_NE(c.set, t.set);
  EXPECT_EQ(qz_guest_ptr<MdlMaterialSet>(t.set)->refs, 1);
  EXPECT_EQ(std::vector<uint8_t>(t.colour, t.colour + 4), (std::vector<uint8_t>{10, 20, 30, 40}));
  EXPECT_EQ(t.diffuse, 0.75f);
  EXPECT_EQ(qz_guest_ptr<SgpGeometry>(qz_guest_ptr<SgpAtomic>(atomics[0])->geometry)->flags & 0x40u, 0x40u);
  EXPECT_EQ(mdlMatAnimMaxDuration(list), 20.0f);
  // Applying at 10: transparency 0.5 into the stored colour, the colour into the material bytes.
  mdlMatAnimApplyScaled(list, 10.0f);
  EXPECT_EQ(seen().stored[skin], 0x7F102030u);
  EXPECT_EQ(colour_of(skin), (std::vector<uint8_t>{255, 127, 0, 40}));
  // Restoring puts back the saved colour and surface properties.
  qz_guest_ptr<SgpMaterial>(skin)->surface.ambient = 9.0f;
  mdlMatAnimCopyNodeMaterial(list);
  EXPECT_EQ(colour_of(skin), (std::vector<uint8_t>{10, 20, 30, 40}));
  EXPECT_EQ(qz_guest_ptr<SgpMaterial>(skin)->surface.ambient, 0.5f);
  const uint32_t live = arena().live;
  mdlMatAnimFreeList(list);
  EXPECT_EQ(live - arena().live, 7u);  // the list word, two nodes, two key blocks, two sets
}

TEST_F(MatAnim, TwoAtomicsSharingAMatchingGeometryHoldTheMaterialTwice) {
  const GuestAddress skin = material({"hair", "skin"});
  const GuestAddress g = geometry({skin});
  const GuestAddress cl = clump({g, g, geometry({material({"cloth"})})});
  EXPECT_EQ(mdlMatAnimCountClumpMatches(cl, "skin"), 2);
  EXPECT_EQ(mdlMatAnimCountClumpMatches(cl, "ski"), 0);
  const GuestAddress list = mdlMatAnimListCreate();
  ASSERT_EQ(read(list, 0, payload({}), cl), 1);
  EXPECT_EQ(set_of(nodes(list)[0]), (std::vector<GuestAddress>{skin, skin}));
}

TEST_F(MatAnim, ANameOf127BytesUsesTheFixedBufferAnd128AnAllocatedOne) {
  for (size_t length : {size_t(127), size_t(128), size_t(300)}) {
    const std::string name(length, 'm');
    const GuestAddress m = material({name});
    const GuestAddress cl = clump({geometry({m})});
    const GuestAddress list = mdlMatAnimListCreate();
    Payload p;
    p.name = name;
    const size_t before = arena().sizes.size();
    ASSERT_EQ(read(list, 0, payload(p), cl), 1) << length;
    const std::vector<uint32_t> made(arena().sizes.begin() + static_cast<std::ptrdiff_t>(before), arena().sizes.end());
    const bool allocated = std::count(made.begin(), made.end(), static_cast<uint32_t>(length + 1)) == 1;
    EXPECT_EQ(allocated, length >= 128) << length;
    EXPECT_EQ(set_of(nodes(list)[0]), std::vector<GuestAddress>{m}) << length;
    const uint32_t live = arena().live;
    mdlMatAnimFreeList(list);
    EXPECT_EQ(live - arena().live, 4u) << length;  // the name buffer was freed already
  }
}

TEST_F(MatAnim, TheLongestAnimatedTrackGivesTheDuration) {
  const GuestAddress cl = clump({geometry({material({"skin"})})});
  const GuestAddress list = mdlMatAnimListCreate();
  EXPECT_EQ(mdlMatAnimMaxDuration(list), 0.0f);
  Payload a, b;
  a.duration = 30.0f;
  b.duration = 45.0f;
  ASSERT_EQ(read(list, 0, payload(b), cl), 1);
  ASSERT_EQ(read(list, 0, payload(a), cl), 1);
  EXPECT_EQ(mdlMatAnimMaxDuration(list), 45.0f);
}

// Also with no clump at all: a chunk of a synchronous load read before the clump chunk.
TEST_F(MatAnim, ANameMatchingNothingMakesANodeWithAnEmptySetSavingWhite) {
  for (const GuestAddress cl : {clump({geometry({material({"cloth"})})}), GuestAddress{0}}) {
    const GuestAddress list = mdlMatAnimListCreate();
    ASSERT_EQ(read(list, 0, payload({}), cl), 1) << cl;
    const MdlMatAnimNode& n = *qz_guest_ptr<MdlMatAnimNode>(nodes(list)[0]);
    EXPECT_TRUE(set_of(nodes(list)[0]).empty()) << cl;
    EXPECT_EQ(std::vector<uint8_t>(n.colour, n.colour + 4), std::vector<uint8_t>(4, 255)) << cl;
    EXPECT_EQ(n.ambient, 0.0f);
    EXPECT_EQ(n.diffuse, 0.0f);
    mdlMatAnimApplyScaled(list, 5.0f);  // nothing to apply to
    EXPECT_TRUE(seen().stored_writes.empty());
  }
}

TEST_F(MatAnim, NodesOfOneSetBlendAndAChannelWithoutAPartnerBlendsTowardTheSavedColour) {
  const GuestAddress skin = material({"skin"}, {0, 0, 0, 255});
  const GuestAddress cl = clump({geometry({skin})});
  const GuestAddress list = mdlMatAnimListCreate();
  Payload p;
  p.keys = {0, 0.0f, 10, 1.0f};
  ASSERT_EQ(read(list, 0, payload(p), cl), 1);
  const GuestAddress a = nodes(list)[0];
  // Against itself at two times: halfway between 0.2 and 0.6.
  mdlMatAnimBlendNode(a, 2.0f, a, 6.0f, 0.5f);
  ASSERT_FALSE(seen().stored_writes.empty());
  EXPECT_EQ(seen().stored_writes.back().second >> 24, static_cast<uint32_t>(0.6f * 255));  // 1 - 0.4
  // A node of another set is not blended.
  ASSERT_EQ(read(list, 0, payload(p), cl), 1);
  const size_t writes = seen().stored_writes.size();
  mdlMatAnimBlendNode(nodes(list)[0], 2.0f, a, 6.0f, 0.5f);
  EXPECT_EQ(seen().stored_writes.size(), writes);
  // The list blend pairs each node with the first of its set (itself here); toward the saved colour
  // (alpha 255: transparency 0) with weight 1 the material becomes opaque.
  func_003204a0(list, 5.0f, 5.0f, 0.0f);
  EXPECT_EQ(seen().stored_writes.size(), writes + 2);
  mdlMatAnimApplyWithPivot(list, 5.0f, 1.0f);
  EXPECT_EQ(seen().stored[skin] >> 24, 255u);
}

// Payloads whose counts from the file would read past what they allocate.
TEST_F(MatAnim, HostilePayloadsAreRefusedAndLeaveTheListAndArenaAsTheyWere) {
  struct Case {
    const char* what;
    uint32_t channel;
    Payload p;
    int cut;  // bytes taken off the end
  };
  Payload zero;
  zero.count = 0;
  zero.keys = {};
  Payload narrow;
  narrow.stride = 4;
  Payload narrow_colour;
  narrow_colour.stride = 8;
  Payload long_name;
  long_name.name_length = 0xFFFFFFFF;
  Payload past;
  past.name_length = 200;
  Payload overflow;
  overflow.count = 0x40000000;
  overflow.stride = 16;
  Payload many;
  many.count = 3;
  const Case cases[] = {{"a count of 0", 0, zero, 0},           {"a stride below 8", 0, narrow, 0},
                        {"a colour stride below 16", 1, narrow_colour, 0}, {"a name length of 2^32-1", 0, long_name, 0},
                        {"a name past the payload", 0, past, 0},   {"count × stride overflowing", 0, overflow, 0},
                        {"keys past the payload", 0, many, 0},     {"a payload cut short", 0, Payload{}, 1},
                        {"a channel past 3", 4, Payload{}, 0}};
  const GuestAddress cl = clump({geometry({material({"skin"})})});
  const GuestAddress list = mdlMatAnimListCreate();
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = payload(c.p);
    // The chunk's length is the bytes given; a cut chunk claims its full length.
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    if (c.cut) bytes.resize(bytes.size() - static_cast<size_t>(c.cut));
    SgStream* s = read_stream(bytes);
    const uint32_t live = arena().live;
    EXPECT_EQ(mdlMatAnimReadChunk(s, list, kMdlMatAnimChunk + c.channel, cl, length), 0) << c.what;
    EXPECT_EQ(arena().live, live) << c.what;
    qzsg_SgStreamClose(s, nullptr);
    EXPECT_EQ(qz_guest_read32(list), 0u) << c.what;
  }
}

}  // namespace
}  // namespace mdltest

namespace mdltest {
namespace {

int g_track_ends = 0;
void on_track_end(uint32_t) { ++g_track_ends; }

// The material animation that follows slot 0: applied at the slot's time, looped by the end
// handling when the slot has no skeletal animation of its own, blended from the previous id's
// list during a fade, and restored once the slot's id has no list.
TEST_F(MatAnim, TheTrackPlayerFollowsSlotZeroAndLoopsWhenNoSkeletonAnimates) {
  const GuestAddress skin = material({"skin"});
  const GuestAddress cl = clump({geometry({skin})});
  const GuestAddress list = mdlMatAnimListCreate();
  ASSERT_EQ(read(list, 0, payload({}), cl), 1);  // one transparency track of 10 s
  const GuestAddress table = block(8 + 16);
  *qz_guest_ptr<MdlMatAnimTable>(table) = {table + 8, 2, 1};
  *qz_guest_ptr<MdlMatAnimEntry>(table + 8) = {list, 0};
  *qz_guest_ptr<MdlMatAnimEntry>(table + 16) = {0, 0};
  MdlAnimSlotState& s = mdl_at(mdlInit(kMdlTypeNpc, 1))->slots[0];  // slots live in guest memory
  s.end_callback = sg_host_fn(on_track_end, "vi");
  g_track_ends = 0;
  GuestAddress words[2] = {table, 0};

  mdlTrackPlayerUpdate(words, &s);  // no id yet: nothing
  EXPECT_EQ(words[1], 0u);
  s.anim_id = 0;
  s.flags = kMdlSlotLoop;
  s.time = 5.0f;
  size_t writes = seen().stored_writes.size();
  mdlTrackPlayerUpdate(words, &s);
  EXPECT_EQ(words[1], list);
  EXPECT_GT(seen().stored_writes.size(), writes);
  EXPECT_EQ(s.time, 5.0f);
  EXPECT_EQ(g_track_ends, 0);
  s.time = 12.0f;  // past the list's 10 s: it loops
  mdlTrackPlayerUpdate(words, &s);
  EXPECT_EQ(s.time, 0.0f);
  EXPECT_EQ(g_track_ends, 1);

  // A fade from id 0 to id 1 (no list) blends the old list; then id 1 restores the materials.
  s.anim_id = 1;
  s.previous_id = 0;
  s.previous_time = 4.0f;
  s.fade_progress = 0.5f;
  writes = seen().stored_writes.size();
  mdlTrackPlayerUpdate(words, &s);
  EXPECT_GT(seen().stored_writes.size(), writes);
  EXPECT_EQ(words[1], 0u);
  words[1] = list;
  s.fade_progress = 1.0f;
  mdlTrackPlayerUpdate(words, &s);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(g_track_ends, 1);

  // The table's release frees its lists but not an aliased one.
  const GuestAddress other = mdlMatAnimListCreate();
  *qz_guest_ptr<MdlMatAnimEntry>(table + 16) = {other, 1};
  qz_guest_ptr<MdlMatAnimTable>(table)->refs = 2;
  mdlReleaseAnimEntryTable(table);
  EXPECT_EQ(qz_guest_ptr<MdlMatAnimTable>(table)->refs, 1);
  const uint32_t live = arena().live;
  mdlReleaseAnimEntryTable(table);
  EXPECT_LT(arena().live, live);
  EXPECT_EQ(sgtest::arena_header(qz_g2h(other))[1], sgtest::kLive);
}

}  // namespace
}  // namespace mdltest
