// Object particles (kind 28) and distortion particles (kind 29) on the real engine: particle
// limits, refused shapes, the clump read from an in-memory chunk stream and cloned for shared
// records, direction entries and wobble records renewed for newborn slots only, the wobble
// seeding's eight draws in slot order, the texture scroll, queueing, and texture reference counts
// through share and free.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "Graphics/Effect/eff_distort.h"
#include "Graphics/Effect/eff_emitter.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_objparticle.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "chunk_builder.h"
#include "clump_builder.h"
#include "effect_engine_fixture.h"
#include "kind_row_check.h"
#include "effect_tree_fixture.h"
#include "epl_builder.h"
#include "sg/sg_atomic.h"
#include "sg/sg_clump.h"
#include "sg/sg_geometry.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_texture.h"
#include "tmx_builder.h"

namespace {

using epltest::EmitterParamsSpec;

// Guest addresses the fixture fills by hand: the parameter block, the node that points at it, and
// the resource bytes. They are fixed, so each plant(), node() or put_resource() call overwrites
// what the one before left there.
constexpr GuestAddress kParams = 0x590000, kNodeData = 0x591000, kResource = 0x5A0000;
constexpr GuestAddress kShapeFn = 0x6F5000;
// The emitter data starts this many bytes into the parameter block, after the kind's own
// parameters. The two kinds differ by four bytes, so a block planted for one kind would give the
// other a shifted emitter.
constexpr uint32_t kObjectHead = 68, kDistortHead = 72;
// Used twice and must agree: SetUp stores it in each shape row, and plant() sizes the emitter data
// to it.
constexpr uint32_t kShapeParamBytes = 0xF0;

// The recording shape: slots listed in births() are born (age 0); other live slots age by one.
std::set<int32_t>& births() {
  static std::set<int32_t> b;
  return b;
}
// One inner vector per call of the shape, holding every slot's age as the engine left it, before
// the shape changes anything.
std::vector<std::vector<int32_t>>& ages_at_step() {
  static std::vector<std::vector<int32_t>> a;
  return a;
}
// Stands in for a real emitter shape. The ages are copied out first, so a test can see what the
// caller did to the points. A slot listed in births() restarts at age 0 even if it was alive, and
// a slot with a negative age stays dead.
int32_t fake_shape(EffEmitter* e) {
  auto* p = qz_guest_ptr<EffParticlePoint>(e->points);
  std::vector<int32_t> seen;
  for (int32_t i = 0; i < e->pointCount; ++i) seen.push_back(p[i].age);
  ages_at_step().push_back(seen);
  for (int32_t i = 0; i < e->pointCount; ++i) {
    // The slot number becomes the x position, so slot 5 is born at (5, 0, 0).
    if (births().count(i)) p[i] = EffParticlePoint{{float(i), 0, 0, 1}, 0, 0xFFFFFFFFu, 1.0f, 0.0f};
    else if (p[i].age >= 0) p[i].age += 1;
  }
  return 0;
}

class ObjDistortKinds : public efftest::EffEngine {
 protected:
  void SetUp() override {
    EffEngine::SetUp();
    qz_guest_write32(engine_words::kScratchTop, efftree_test::kScratchHigh);
    qz_guest_write32(engine_words::kScratchBottom, efftree_test::kScratchLow);
    // Ties the host function to a guest address, so that a shape row can name it by a plain 32-bit
    // word.
    qz_fn_register_sig(kShapeFn, reinterpret_cast<const void*>(&fake_shape), "ip");
    // Every row but row 0 gets the recording shape. Row 0 keeps a null function, which the
    // refused-shape cases depend on.
    for (uint32_t r = 0; r < kEffEmitterShapeCount; ++r) {
      const GuestAddress row = kEffEmitterShapeTable + 16 * r;
      qz_guest_write32(row, r ? kShapeFn : 0);
      qz_guest_write32(row + 4, 0);
      qz_guest_write32(row + 8, 16);
      qz_guest_write32(row + 12, kShapeParamBytes);
    }
    // A range of 2 makes each expected phase a draw times 2.0f, the factor the wobble tests use.
    const float k = 2.0f;  // the phase range K
    std::memcpy(qz_g2h(kEffDistortPhaseRange), &k, 4);
    effQueueClearAll();
    // The queue checks below read layer 1, so records have to be queued while it is the current
    // layer.
    kwlnSetDrawLayer(1);
    // A fixed seed makes every run draw the same numbers.
    effMiscRandInit(nullptr, 0x2468ACE);
    // Both lists are function statics that outlive a test, so leftovers would leak into the next
    // one.
    births().clear();
    ages_at_step().clear();
  }
  // The node's parameter block: `head` bytes of kind parameters, then the emitter data.
  static void plant(uint32_t head, const EmitterParamsSpec& spec, const std::vector<uint8_t>& kind_params = {}) {
    // kind_params may be shorter than `head`, the rest staying zero, but must not be longer, since
    // the copy is unchecked. An object block comes to 68 + 240 = 308 bytes.
    std::vector<uint8_t> b(head, 0);
    std::copy(kind_params.begin(), kind_params.end(), b.begin());
    std::vector<uint8_t> e = spec.build();
    e.resize(kShapeParamBytes, 0);
    b.insert(b.end(), e.begin(), e.end());
    std::memcpy(qz_g2h(kParams), b.data(), b.size());
  }
  // All calls fill the same node, so a record has to be created from it before the next call. A
  // resource of 0 also clears its ownership flag, and `size` is the byte count that put_resource()
  // returned.
  static void* node(uint16_t kind, int16_t shape, int16_t type, GuestAddress resource, uint32_t size) {
    std::memset(qz_g2h(kNodeData), 0, 64);
    auto* d = qz_guest_ptr<EffNodeKind>(kNodeData);
    d->kind = kind, d->variant = shape, d->subtype = type;
    d->refA = kParams, d->ownedA = 1;
    d->refB = resource, d->ownedB = resource ? 1 : 0;
    d->word20 = size;
    return d;
  }
  static uint32_t put_resource(const std::vector<uint8_t>& bytes) {
    std::memcpy(qz_g2h(kResource), bytes.data(), bytes.size());
    return uint32_t(bytes.size());
  }
  // With both flags false the stream holds just the unknown chunk, which gives a readable stream
  // with no clump in it.
  static std::vector<uint8_t> clump_stream(bool texture_dictionary_after, bool with_clump = true) {
    clump::Clump c;
    c.geometries = {clump::Geometry{}};
    c.atomics = {clump::Atomic{}};
    ChunkBuilder b;
    b.chunk(7, std::vector<uint8_t>{1, 2, 3, 4});  // an unknown chunk is skipped
    if (with_clump) b.bytes(clump::chunk(c));
    // An empty texture dictionary: struct with a count of 0.
    if (texture_dictionary_after) b.begin(22).begin(1).u16(0).u16(0).end().begin(3).end().end();
    return b.build();
  }
  static EffObjectParticleRecord* obj(GuestAddress a) { return qz_guest_ptr<EffObjectParticleRecord>(a); }
  static EffDistortParticleRecord* dis(GuestAddress a) { return qz_guest_ptr<EffDistortParticleRecord>(a); }
  template <class R>
  static EffEmitter* emitter_of(const R* r) {
    return qz_guest_ptr<EffEmitter>(r->emitter);
  }
};

// A refused shape does not make creation fail: the record still exists with its default colour and
// scale, but has limit 0 and no emitter, and must still be freed. In the second row the emit
// duration is 0 and the expected limit is 3 x 7 = 21, rate times lifetime.
TEST_F(ObjDistortKinds, ParticleLimitsAndRefusedShapes) {
  const struct {
    int32_t a, b;
    uint32_t lifetime;
    int16_t shape;
    uint32_t limit;
    bool emitter;
  } cases[] = {{20, 10, 5, 1, 100, true}, {0, 3, 7, 1, 21, true}, {2, 2, 5, 0, 0, false}, {2, 2, 5, 12, 0, false}};
  for (const auto& c : cases) {
    EmitterParamsSpec spec;
    spec.emitDuration = c.a, spec.emitRate = c.b, spec.lifetime = c.lifetime;
    plant(kObjectHead, spec);
    const GuestAddress o = ObjectParticleCreateFromSource(node(28, c.shape, 0, 0, 0));
    ASSERT_NE(o, 0u);
    EXPECT_EQ(obj(o)->limit, c.limit) << c.a << " x " << c.b << " shape " << c.shape;
    EXPECT_EQ(obj(o)->emitter != 0, c.emitter);
    EXPECT_EQ(obj(o)->color, 0xFFFFFFFFu);
    EXPECT_EQ(obj(o)->scale, 1.0f);
    ObjectParticleFree(o);
    // The block is planted again because the distortion head is longer, which moves the emitter
    // data from byte 68 to byte 72.
    plant(kDistortHead, spec);
    const GuestAddress d = DistortParticleCreateFromSource(node(29, c.shape, 0, 0, 0));
    ASSERT_NE(d, 0u);
    EXPECT_EQ(dis(d)->limit, c.limit);
    EXPECT_EQ(dis(d)->emitter != 0, c.emitter);
    DistortParticleFree(d);
  }
}

TEST_F(ObjDistortKinds, TheClumpIsReadFromTheChunkStreamAndClonedForSharedRecords) {
  EmitterParamsSpec spec;
  // Two by two gives the four points checked below, and queue slot 3 is where the record has to
  // turn up after it is appended.
  spec.emitDuration = 2, spec.emitRate = 2, spec.queueSlot = 3;
  plant(kObjectHead, spec);
  const uint32_t size = put_resource(clump_stream(true));
  const GuestAddress o = ObjectParticleCreateFromSource(node(28, 1, 3, kResource, size));
  ASSERT_NE(o, 0u);
  ASSERT_NE(obj(o)->clump, 0u) << "a dictionary after the clump chunk does not stop the clump";
  EXPECT_EQ(obj(o)->resourceType, 3);
  EXPECT_EQ(emitter_of(obj(o))->pointCount, 4);
  ASSERT_NE(obj(o)->directions, 0u);
  // Starts from true and is cleared by the first geometry without the flag, so a clump with no
  // atomics would pass as well. The clump address itself is therefore checked on its own.
  auto flagged = [](GuestAddress clump) {
    bool all = true;
    qzsg_SgpClumpForAllAtomics(
        qz_guest_ptr<SgpClump>(clump),
        [](SgpAtomic* a, void* all) -> SgpAtomic* {
          if (!(qz_guest_ptr<SgpGeometry>(a->geometry)->flags & 0x40)) *static_cast<bool*>(all) = false;
          return a;
        },
        &all);
    return all;
  };
  EXPECT_TRUE(flagged(obj(o)->clump)) << "modulated by the material colour";
  // Appending puts the record at the head of the list chosen by its kind, the current layer and
  // its own queue slot.
  ObjectParticleAppendNode(o);
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueObject, 1, 3)), o);

  const GuestAddress shared = ObjectParticleCreateFromParent(o);
  ASSERT_NE(shared, 0u);
  EXPECT_NE(obj(shared)->clump, 0u);
  EXPECT_NE(obj(shared)->clump, obj(o)->clump) << "a clone, not the same clump";
  EXPECT_TRUE(flagged(obj(shared)->clump));
  EXPECT_EQ(obj(shared)->resourceType, 3);
  // The shared record carries its own copy of all 68 bytes of kind parameters, equal to the
  // parent's.
  EXPECT_EQ(std::memcmp(&obj(shared)->params, &obj(o)->params, kObjectHead), 0);
  ObjectParticleFree(shared);
  ObjectParticleFree(o);
}

// The stream parses but yields no clump. The record must keep its resource type all the same, and
// sharing from it must cope with a clump of 0.
TEST_F(ObjDistortKinds, RecordsWithoutAClumpAreNotQueuedAndShareOnlyTheirType) {
  EmitterParamsSpec spec;
  spec.emitDuration = 1, spec.emitRate = 2;
  plant(kObjectHead, spec);
  const uint32_t size = put_resource(clump_stream(false, false));
  const struct {
    int16_t type;
    uint16_t stored;
  } cases[] = {{3, 3}, {2, 2}};
  for (const auto& c : cases) {
    // Emptied per row, so that a head of 0 speaks for this row's record alone.
    effQueueClearAll();
    const GuestAddress o = ObjectParticleCreateFromSource(node(28, 1, c.type, kResource, size));
    EXPECT_EQ(obj(o)->clump, 0u) << "no clump chunk, or not a clump stream";
    EXPECT_EQ(obj(o)->resourceType, c.stored);
    ObjectParticleUpdateAndAppendNode(o);
    EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueObject, 1, 0)), 0u) << "nothing to draw: not queued";
    const GuestAddress shared = ObjectParticleCreateFromParent(o);
    EXPECT_EQ(obj(shared)->clump, 0u);
    EXPECT_EQ(obj(shared)->resourceType, c.stored);
    ObjectParticleFree(shared);
    ObjectParticleFree(o);
  }
}

TEST_F(ObjDistortKinds, ResetKillsEverySlotAndOnlyNewbornsGetNewDirections) {
  EmitterParamsSpec spec;
  // Eight times one gives eight slots, hence the 8 x 24 bytes of direction entries compared below.
  spec.emitDuration = 8, spec.emitRate = 1;
  plant(kObjectHead, spec);
  const uint32_t size = put_resource(clump_stream(false));
  const GuestAddress o = ObjectParticleCreateFromSource(node(28, 1, 3, kResource, size));
  ASSERT_NE(obj(o)->clump, 0u);
  EffEmitter* e = emitter_of(obj(o));
  // Slots 0 and 1 are born in the first update and merely age in the second, which shows that a
  // living slot keeps its direction.
  births() = {0, 1};
  ObjectParticleUpdateRecords(o);
  births() = {5};
  // A real copy is needed, because the update rewrites the entries in place. It is taken after the
  // first update so that just the second one's changes show.
  const std::vector<uint8_t> before(static_cast<uint8_t*>(qz_g2h(obj(o)->directions)),
                                    static_cast<uint8_t*>(qz_g2h(obj(o)->directions)) + 8 * 24);
  ObjectParticleUpdateRecords(o);
  const auto* now = static_cast<const uint8_t*>(qz_g2h(obj(o)->directions));
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(std::memcmp(now + 24 * i, before.data() + 24 * i, 24) != 0, i == 5) << "entry " << i;
  // Each update adds one tick, whether or not anything was born.
  EXPECT_EQ(e->ticks, 2);
  // Reset: the next advance marks every slot dead before the shape runs.
  ObjectParticleResetEmitterTicks(o);
  // No births now, so a slot that was alive cannot be revived by the shape and hide a missed
  // reset.
  births().clear();
  ObjectParticleUpdateRecords(o);
  // Slots 0, 1 and 5 were alive before the reset. The snapshot precedes the shape's own changes,
  // so the -1 in all eight was written by the update.
  EXPECT_EQ(ages_at_step().back(), std::vector<int32_t>(8, -1));
  ObjectParticleFree(o);
}

TEST_F(ObjDistortKinds, WobbleSeedsDrawEightNumbersPerSlotInSlotOrder) {
  EmitterParamsSpec spec;
  spec.emitDuration = 3, spec.emitRate = 1, spec.queueSlot = 2;
  // The second and third values are the two base amplitudes, 4 and 8. The fourth, 0.5, is the base
  // of both speeds.
  const float kp[9] = {0.0f, 4.0f, 8.0f, 0.5f, 0.25f, 0.0f, 0.0f, 1.0f, 1.0f};  // s = 0, z = 0
  std::vector<uint8_t> bytes(sizeof kp);
  std::memcpy(bytes.data(), kp, sizeof kp);
  plant(kDistortHead, spec, bytes);
  // Taken before the record is created, since creation does the seeding. Replaying draws on this
  // copy then predicts each field.
  EffRandState copy = *qz_guest_ptr<EffRandState>(kEffRandGlobalState);
  const GuestAddress d = DistortParticleCreateFromSource(node(29, 1, 0, 0, 0));
  ASSERT_NE(d, 0u);
  ASSERT_EQ(emitter_of(dis(d))->pointCount, 3);
  const auto* w = qz_guest_ptr<EffDistortWobble>(dis(d)->wobbles);
  // The copy runs on from slot to slot without a restart, so slot 1 is checked against draws 8 to
  // 15. Seeding in another order would fail here.
  for (int i = 0; i < 3; ++i) {
    float r[8];
    for (float& v : r) v = effMiscRandFloat(&copy);
    // With a spread of 0 the factor is exactly 1 whatever the draw, yet the draw is still used up.
    // Skipping it would shift every later field.
    const float f = qzpc_ee_add(1.0f, 0.0f * r[0]);
    EXPECT_EQ(w[i].phase1, r[1] * 2.0f) << i;
    EXPECT_EQ(w[i].phase2, r[2] * 2.0f) << i;
    // Speeds lie between half the base and the base: a draw of 0.5 gives 0.5 x 0.75 = 0.375.
    EXPECT_EQ(w[i].speed1, 0.5f * qzpc_ee_add(0.5f, 0.5f * r[3])) << i;
    EXPECT_EQ(w[i].speed2, 0.5f * qzpc_ee_add(0.5f, 0.5f * r[4])) << i;
    // Amplitudes keep at least 70% of their base: a draw of 0.5 gives 4 x 0.85 = 3.4. The sums go
    // through the console's addition so that exact comparison is possible.
    EXPECT_EQ(w[i].amplitude1, 4.0f * qzpc_ee_add(0.7f, 0.3f * r[5]) * f) << i;
    EXPECT_EQ(w[i].amplitude2, f * (8.0f * qzpc_ee_add(0.7f, 0.3f * r[6]))) << i;
    EXPECT_GE(w[i].amplitude1, 4.0f * 0.7f);
    EXPECT_LE(w[i].amplitude1, 4.0f);
    // The eighth draw, r[7], appears in no expected value. That it was taken shows in the
    // generator state compared after the loop.
    EXPECT_EQ(w[i].sizeFactor, 1.0f) << "size spread 0";
  }
  EXPECT_EQ(std::memcmp(&copy, qz_g2h(kEffRandGlobalState), sizeof copy), 0) << "8 x 3 draws, no more";
  EXPECT_EQ(dis(d)->texture, 0u);
  // Unlike an object record without a clump, a distortion record without a texture is still
  // queued.
  DistortParticleAppendNode(d);
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueDistortion, 1, 2)), d);
  DistortParticleFree(d);
}

TEST_F(ObjDistortKinds, ANewbornSlotIsReseededAndItsPhasesAdvanceOnce) {
  EmitterParamsSpec spec;
  spec.emitDuration = 5, spec.emitRate = 1;
  // The fifth and sixth values are the texture scroll per update, 0.25 and -0.5.
  const float kp[6] = {0.5f, 4.0f, 8.0f, 0.5f, 0.25f, -0.5f};
  std::vector<uint8_t> bytes(sizeof kp);
  std::memcpy(bytes.data(), kp, sizeof kp);
  plant(kDistortHead, spec, bytes);
  const GuestAddress d = DistortParticleCreateFromSource(node(29, 1, 0, 0, 0));
  births() = {1};
  DistortParticleUpdateRecords(d);
  auto* w = qz_guest_ptr<EffDistortWobble>(dis(d)->wobbles);
  // Both this copy and the generator copy below must be taken between the two updates: the first
  // fixes the old records, the second the point from which slot 3 draws.
  const std::vector<EffDistortWobble> before(w, w + 5);
  EffRandState copy = *qz_guest_ptr<EffRandState>(kEffRandGlobalState);
  births() = {3};
  DistortParticleUpdateRecords(d);
  // Slot 3 is reseeded from the next eight draws, then its phases move once.
  float r[8];
  for (float& v : r) v = effMiscRandFloat(&copy);
  // The expected phase uses the speed read back from the slot, which works because advancing
  // changes the phase and leaves the speed alone.
  EXPECT_EQ(w[3].phase1, qzpc_ee_add(r[1] * 2.0f, w[3].speed1));
  EXPECT_EQ(w[3].phase2, qzpc_ee_add(r[2] * 2.0f, w[3].speed2));
  EXPECT_EQ(std::memcmp(&copy, qz_g2h(kEffRandGlobalState), sizeof copy), 0) << "one reseed";
  // Slot 1 (alive) advances; dead slots keep their records.
  EXPECT_EQ(w[1].phase1, qzpc_ee_add(before[1].phase1, before[1].speed1));
  // Slots 0, 2 and 4 were seeded at creation but never born, so the second update must leave them
  // byte for byte as they were.
  for (int i : {0, 2, 4}) EXPECT_EQ(std::memcmp(&w[i], &before[i], sizeof(EffDistortWobble)), 0) << i;
  // Two updates give 2 x 0.25 = 0.5 and 2 x -0.5 = -1.0. The -1.0 also shows that the scroll is
  // not folded back into 0 to 1 here.
  EXPECT_EQ(dis(d)->scrollU, 0.5f);
  EXPECT_EQ(dis(d)->scrollV, -1.0f);
  DistortParticleFree(d);
}

TEST_F(ObjDistortKinds, ShareThenFreeBringsTextureReferencesBack) {
  EmitterParamsSpec spec;
  spec.emitDuration = 2, spec.emitRate = 1;
  plant(kDistortHead, spec);
  // Sixteen pixels filled with 64 equal bytes; the content does not matter, just that a texture
  // can be made from it.
  const std::string image = TmxBuilder(0, 4, 4).pixels(std::string(64, '\x11')).build();
  const uint32_t size = put_resource(std::vector<uint8_t>(image.begin(), image.end()));
  const GuestAddress a = DistortParticleCreateFromSource(node(29, 1, 1, kResource, size));
  const GuestAddress b = DistortParticleCreateFromSource(node(29, 1, 1, kResource, size));
  ASSERT_NE(dis(a)->texture, 0u);
  ASSERT_NE(dis(b)->texture, 0u);
  auto refs = [](GuestAddress t) { return qz_guest_ptr<SgTexture>(t)->refCount; };
  // The checks below need two separate textures even though both records read the same bytes. With
  // one shared texture, ta and tb could not show different counts.
  const GuestAddress ta = dis(a)->texture, tb = dis(b)->texture;
  // Counts are compared with these starting values, so the test does not depend on how many
  // references creation itself takes.
  const int32_t ra = refs(ta), rb = refs(tb);
  const GuestAddress c = DistortParticleCreateFromParent(a);
  EXPECT_EQ(dis(c)->texture, ta);
  EXPECT_EQ(refs(ta), ra + 1);
  // Sharing b's texture releases the one the record held.
  DistortParticleShareTexture(c, b);
  EXPECT_EQ(dis(c)->texture, tb);
  EXPECT_EQ(refs(ta), ra);
  EXPECT_EQ(refs(tb), rb + 1);
  DistortParticleFree(c);
  // Read while a and b still hold their textures, so the counts belong to live objects.
  EXPECT_EQ(refs(tb), rb) << "back to the start";
  EXPECT_EQ(refs(ta), ra);
  DistortParticleFree(b);
  DistortParticleFree(a);
}

// The console data's function words in the two kinds' rows (slot 11 empty), bound by the
// program's own patch rows; the number of patch rows found.
size_t bind_kind_rows() {
  std::vector<const QzPatchRow*> patch;
  // The range is half open and covers rows 28 and 29.
  const GuestAddress first = kEffKindTable + kEffKindRowBytes * 28, last = kEffKindTable + kEffKindRowBytes * 30;
  // Gives every word its own nonzero value except the vector scale slot. The remainder turns a
  // word's offset into its slot within the row, so word 11 from the start gets 0.
  for (GuestAddress at = first; at < last; at += 4)
    qz_guest_write32(at, (at - first) / 4 % kEffKindSlotCount == kEffSlotSetScaleVector ? 0 : 0x6F5200 + (at - first));
  // Picks out the patches that fall inside the two rows, so no other kind's row is touched.
  // Callers compare the count with 2 x 12 = 24.
  for (size_t i = 0; i < qzpc_patch_count; ++i)
    if (qzpc_patch_table[i]->location >= first && qzpc_patch_table[i]->location < last) patch.push_back(qzpc_patch_table[i]);
  qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, patch.data(), patch.size()});
  return patch.size();
}

TEST_F(ObjDistortKinds, KindTableRowsReachTheHandlers) {
  EXPECT_EQ(bind_kind_rows(), 24u) << "twelve slots of each kind (no vector scale)";
  ASSERT_NE(eff_kind_slot(28, kEffSlotCreate, qz_fn_sig_parse("ip")), nullptr);
  ASSERT_NE(eff_kind_slot(29, kEffSlotCreate, qz_fn_sig_parse("ip")), nullptr);
  EmitterParamsSpec spec;
  spec.emitDuration = 2, spec.emitRate = 1;
  plant(kDistortHead, spec);
  const GuestAddress d = eff_kind_create(29, node(29, 1, 0, 0, 0));
  ASSERT_NE(d, 0u);
  const float at[4] = {1, 2, 3, 1};
  eff_kind_set_position(29, d, at, nullptr);
  // Position goes to the first 16 bytes of the emitter's parameters, while colour is kept on the
  // record.
  EXPECT_EQ(std::memcmp(qz_g2h(emitter_of(dis(d))->params), at, 16), 0);
  eff_kind_set_color(29, d, 0x11223344u, nullptr);
  EXPECT_EQ(dis(d)->color, 0x11223344u);
  eff_kind_free(29, d);
}

// One record of each of the two kinds made through the table, every slot of its row called through
// the table, and what each setter stores read back.
TEST_F(ObjDistortKinds, EverySlotOfBothRowsIsCalledThroughTheTable) {
  ASSERT_EQ(bind_kind_rows(), 24u);
  using efftest::body;
  // The handlers are listed in slot order, so their places matter. The nullptr is index 11, the
  // slot with no handler.
  efftest::expect_kind_row(28, {body(ObjectParticleCreateFromSource), body(ObjectParticleUpdateAndAppendNode),
                                body(ObjectParticleUpdateRecords), body(ObjectParticleAppendNode),
                                body(ObjectParticleFree), body(ObjectParticleCreateFromParent),
                                body(ObjectParticleShareClump), body(ObjectParticleResetEmitterTicks),
                                body(ObjectParticleStorePosition), body(ObjectParticleStoreRotation),
                                body(ObjectParticleSetScale), nullptr, body(ObjectParticleSetPackedColor)});
  efftest::expect_kind_row(29, {body(DistortParticleCreateFromSource), body(DistortParticleUpdateAndAppendNode),
                                body(DistortParticleUpdateRecords), body(DistortParticleAppendNode),
                                body(DistortParticleFree), body(DistortParticleCreateFromParent),
                                body(DistortParticleShareTexture), body(DistortParticleResetEmitterTicks),
                                body(DistortParticleStorePosition), body(DistortParticleStoreRotation),
                                body(DistortParticleSetScale), nullptr, body(DistortParticleSetPackedColor)});
  const efftest::SlotArgs args;
  // The braces give both elements the type uint16_t, without which the list would not deduce the
  // loop's type.
  for (uint16_t kind : {uint16_t{28}, uint16_t{29}}) {
    SCOPED_TRACE(kind);
    EmitterParamsSpec spec;
    spec.emitDuration = 4, spec.emitRate = 2, spec.lifetime = 3;
    plant(kind == 28 ? kObjectHead : kDistortHead, spec);
    const GuestAddress a = eff_kind_create(kind, node(kind, 1, 0, 0, 0));
    ASSERT_NE(a, 0u);
    // The second record is needed because the share slot takes a source as well as a target.
    const GuestAddress twin = eff_kind_clone(kind, a);
    ASSERT_NE(twin, 0u);
    // The two record types are distinct, so every field is read through the accessor for the kind.
    const GuestAddress emitter = kind == 28 ? obj(a)->emitter : dis(a)->emitter;
    ASSERT_NE(emitter, 0u);
    EffEmitter* e = qz_guest_ptr<EffEmitter>(emitter);
    eff_kind_advance(kind, a);
    eff_kind_advance_and_queue(kind, a);
    // Must be checked before call_slots(), which also calls the reset slot and brings the ticks
    // back to 0.
    EXPECT_EQ(e->ticks, 2) << "slots 1 and 2 each advance once";
    efftest::call_slots(kind, a, twin, args);
    EXPECT_EQ(e->ticks, 0) << "slot 7 resets the ticks";
    // Floats 0 to 3 of the emitter's parameters are the position and floats 4 to 7 the rotation.
    // Scale and colour are read from the record instead.
    const float* copy = qz_guest_ptr<float>(e->params);
    EXPECT_EQ(std::vector<float>(copy, copy + 4), std::vector<float>(args.position, args.position + 4));
    EXPECT_EQ(std::vector<float>(copy + 4, copy + 8), std::vector<float>(args.rotation, args.rotation + 4));
    EXPECT_EQ(kind == 28 ? obj(a)->scale : dis(a)->scale, args.scale);
    EXPECT_EQ(kind == 28 ? obj(a)->color : dis(a)->color, args.colour);
    eff_kind_free(kind, twin);
    eff_kind_free(kind, a);
  }
}

}  // namespace
