// The track kinds on the real engine: ribbon counts, the ribbon set's meshes and gradient, the
// ribbon advance with its tapering band and cap, the per-tick loop over a scripted emitter shape
// (spawn, retire, finish), the queue step, the head particle node with its tank, clones, setters,
// hostile blocks, and a plot of a two-ribbon track.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_emitter.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_ribbon.h"
#include "Graphics/Effect/eff_track.h"
#include "Graphics/Effect/eff_tree.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "effect_engine_fixture.h"
#include "effect_queue_walk.h"
#include "effect_plot.h"
#include "epl_builder.h"
#include "native_row.h"
#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/bindings.h"
#include "ring_track_console.h"
#include "sg/sg_frame.h"
#include "sg/sg_material.h"
#include "test_picture.h"

namespace {

using epltest::TrackParamsSpec;
using sgtest::arena;

// The block, the node data and the resource lie at fixed guest addresses: 0x800 bytes separate the
// first two, so a built block and its 64 guard bytes together must fit in 2048 bytes or the guards
// would run into the node data.
constexpr GuestAddress kBlock = 0x6B9000;     // the parameter block, guard words after it
constexpr GuestAddress kNodeData = 0x6B9800;  // node data naming it through reference A
constexpr GuestAddress kResource = 0x6B9A00;  // reference B: a table texture word
constexpr GuestAddress kTankBuffers = 0x6C0000;
constexpr GuestAddress kScratchLow = 0x6D0000, kScratchHigh = 0x6D8000;
constexpr uint32_t kGuard = 0xA5A5A5A5;
constexpr uint32_t kTankStride = 16;
constexpr uint32_t kTankGuardWords = 16;

// The tank lock double: one buffer per property of as many entries as the last tank made, then
// guard words.
struct TankLocks {
  // Counts up over a whole test; a case takes a copy before a call and compares the difference.
  int locks = 0;
};
// The doubles are plain functions registered by address and get no context argument, so their
// shared state sits behind a function-local static.
TankLocks& tank_locks() {
  static TankLocks t;
  return t;
}
// Turns a single-bit property into its buffer by counting the shifts down to 1: property 4 shifts
// twice, so i = 2 and the buffer starts at 0x6C8000. The 0x4000 spacing gives room for 1024
// entries of 16 bytes, guard words included.
GuestAddress tank_buffer(uint32_t property) {
  int i = 0;
  while (property > 1) property >>= 1, ++i;
  return kTankBuffers + 0x4000u * uint32_t(i);
}
int32_t tank_next(GuestAddress) { return 1; }
// Hands out the buffer of the locked property and plants the guard words right behind the last
// entry, at 16 x max bytes. The guards are written afresh on each lock, so a later check covers
// the writes made since the latest lock of that property.
int32_t tank_lock(GuestAddress, void* lock, uint32_t property, uint32_t) {
  ++tank_locks().locks;
  const GuestAddress b = tank_buffer(property);
  const uint32_t entries = uint32_t(efftest::tank_seen().max);
  for (uint32_t w = 0; w < kTankGuardWords; ++w) qz_guest_write32(b + kTankStride * entries + 4 * w, kGuard);
  *static_cast<SgPTankDescriptor*>(lock) = {b, kTankStride};
  return 1;
}
int32_t tank_unlock(GuestAddress) { return 1; }
// Holds only after the four properties have been locked at the current tank size: the guard
// position is worked out again from the last tank's max, so a new tank of another size would move
// it away from the words that were planted.
bool tank_guards_intact() {
  const uint32_t entries = uint32_t(efftest::tank_seen().max);
  for (uint32_t p : {1u, 2u, 4u, 0x20u})
    for (uint32_t w = 0; w < kTankGuardWords; ++w)
      if (qz_guest_read32(tank_buffer(p) + kTankStride * entries + 4 * w) != kGuard) return false;
  return true;
}

// Channel 0 is the lowest byte (red) and 3 the highest (alpha), so channel_of(0x80FF0000, 2) is
// 255 and channel_of(0x80FF0000, 0) is 0.
float channel_of(uint32_t c, int i) { return float((c >> (8 * i)) & 0xFF); }

// A case describes a node with put_node, makes it with create, drives it through the eff_kind_
// calls and reads the results back through the small accessors, which turn the guest addresses
// held in the node into host pointers. The emitter is steered by the function in
// ringtest::script(), which decides the age, place, size and colour of each point.
class Tracks : public efftest::EffEngine {
 public:
  void SetUp() override {
    EffEngine::SetUp();
    ringtest::plant_console_data(console_);
    ringtest::plant_camera();
    // A fixed seed makes random draws repeat from run to run.
    effMiscRandInit(nullptr, 0x12345678);
    // queued() walks layer 2, so the draw layer set here has to be the same number or the queue
    // would look empty.
    kwlnSetDrawLayer(2);
    effQueueClearAll();
    tank_locks() = TankLocks{};
    // The signature string has one letter for the result and then one per parameter: tank_lock
    // returns an int and takes int, pointer, int, int, hence "iipii".
    qz_fn_register_sig(0x477050, reinterpret_cast<const void*>(&tank_next), "ii");
    qz_fn_register_sig(0x474640, reinterpret_cast<const void*>(&tank_lock), "iipii");
    qz_fn_register_sig(0x4747F0, reinterpret_cast<const void*>(&tank_unlock), "ii");
    // The engine scratch stack the projection parks its lock records on.
    qz_guest_write32(engine_words::kScratchTop, kScratchHigh);
    qz_guest_write32(engine_words::kScratchBottom, kScratchLow);
  }
  // Undoes what would outlive the fixture object: the replaced functions, the script and the
  // camera word. The base class goes last, after the derived state is put back.
  void TearDown() override {
    // These must be the same addresses that SetUp replaces; a double added there and forgotten
    // here would stay registered for the tests that follow. The native row supplies both the
    // function and its signature.
    for (GuestAddress a : {0x477050u, 0x474640u, 0x4747F0u}) {
      const QzNativeRow* row = native_row(a);
      qz_fn_register_sig(a, reinterpret_cast<const void*>(row->native), row->signature);
    }
    ringtest::script() = nullptr;
    qz_guest_write32(kwln::kMainCamera, 0);
    EffEngine::TearDown();
  }

  // The block at kBlock with guard words after it, and node data of the scripted shape naming it
  // (and, for visual != 0, the resource through reference B).
  static void put_node(const TrackParamsSpec& spec, uint16_t visual = 0) {
    // The size of the built block is stored because it fixes where the guards start; guards_intact
    // works from the same value, so it speaks for the latest put_node only.
    const std::vector<uint8_t> b = spec.build();
    std::memcpy(qz_g2h(kBlock), b.data(), b.size());
    block_size() = uint32_t(b.size());
    for (uint32_t i = 0; i < 16; ++i) qz_guest_write32(kBlock + block_size() + 4 * i, kGuard);
    // Clearing all 64 bytes also drops a reference B left by an earlier call, which is how a test
    // can go from a node with a visual to one without.
    std::memset(qz_g2h(kNodeData), 0, 64);
    qz_guest_write32(kNodeData + 12, ringtest::kScriptShape);
    qz_guest_write32(kNodeData + 16, kBlock);
    // Goes with an absolute address in reference A. The file test further down writes 0 in this
    // word and an offset from the node data in the reference.
    qz_guest_write32(kNodeData + 24, 1);
    if (visual) {
      qz_guest_write32(kNodeData + 28, visual);
      qz_guest_write32(kNodeData + 32, kResource);
      qz_guest_write32(kNodeData + 40, 1);
      qz_guest_write32(kResource, 0);
    }
  }
  static uint32_t& block_size() {
    static uint32_t s = 0;
    return s;
  }
  static bool guards_intact() {
    for (uint32_t i = 0; i < 16; ++i)
      if (qz_guest_read32(kBlock + block_size() + 4 * i) != kGuard) return false;
    return true;
  }
  // Reads whatever put_node last left at kNodeData and gives 0 when the node is refused, so
  // callers check the address before using at().
  static GuestAddress create(uint32_t kind = kTrackKind) { return eff_kind_create(kind, qz_g2h(kNodeData)); }
  static EffTrackNode* at(GuestAddress a) { return qz_guest_ptr<EffTrackNode>(a); }
  static EffEmitter* emitter(GuestAddress a) { return qz_guest_ptr<EffEmitter>(at(a)->emitter); }
  static EffRibbonSet* set(GuestAddress a) { return qz_guest_ptr<EffRibbonSet>(at(a)->ribbons); }
  static EffMultipartBlock* strips(const EffRibbonSet* s) { return qz_guest_ptr<EffMultipartBlock>(s->strips); }
  static EffMultipartBlock* caps(const EffRibbonSet* s) { return qz_guest_ptr<EffMultipartBlock>(s->caps); }
  static SgpGeometry* geo(const EffMultipartBlock* b) { return geometry_of(b->head.atomic); }
  // The positions sit two hops away, in the geometry's morph target. All parts share one array:
  // with n segments, ribbon r of the strips starts at vertex r x 3 x (n + 1).
  static const SgV3d* verts(const EffMultipartBlock* b) {
    return qz_guest_ptr<SgV3d>(qz_guest_ptr<SgpMorphTarget>(geo(b)->morphTarget)->verts);
  }
  static const uint32_t* colours(const EffMultipartBlock* b) { return qz_guest_ptr<uint32_t>(geo(b)->preLitLum); }
  // The four colour bytes are copied into one word so that they compare directly with constants
  // whose lowest byte is red.
  static uint32_t material(const EffMultipartBlock* b, int part) {
    uint32_t c;
    std::memcpy(&c, qz_guest_ptr<SgpMaterial>(b->partMaterial[part])->colour, 4);
    return c;
  }
  // Bounded: a cycle or an overlong list fails the case where a plain walk would run away.
  static std::vector<GuestAddress> queued(uint32_t slot) { return queued_atomics(2, slot); }
  // Every particle alive, moving along +x by 10 a tick, particle i at y = 20 i, size 2, colour c.
  static void script_marching(uint32_t colour = 0xFFFFFFFFu) {
    // The colour is captured by value because the function is stored and runs long after this call
    // has returned.
    ringtest::script() = [colour](EffEmitter* e) {
      auto* p = qz_guest_ptr<EffParticlePoint>(e->points);
      for (int32_t i = 0; i < e->pointCount; ++i) {
        // The age starts at 1, not 0, so no particle counts as just spawned and each ribbon grows
        // from the first advance.
        p[i].age = e->ticks + 1;
        p[i].position[0] = 10.0f * float(e->ticks);
        // Points past the capacity are trail history and repeat the heights of the particles: with
        // capacity 4, point 5 gets y = 20 x 1. The inner choice of 1 avoids a division by zero for
        // an emitter without particles.
        p[i].position[1] = 20.0f * float(i % (e->capacity ? e->capacity : 1));
        p[i].position[2] = 0.0f;
        p[i].size = 2.0f;
        p[i].color = colour;
      }
    };
  }
  // Kept as a member so that a case can change a value and plant it again, and can take its
  // expected numbers from the same data the engine reads.
  ringtest::Console console_;
};

// The count is duration x rate, with the lifetime standing in for a duration of 0, and at most
// 100: 3 x 2 gives 6, while 20 x 6 = 120 and 30 x 5 = 150 both end at 100. A rate of 0 still makes
// a node, only one without ribbons.
TEST_F(Tracks, RibbonCountsComeFromTheEmitterParametersCappedAt100) {
  struct Case {
    int32_t duration, rate;
    uint32_t lifetime, ribbons;
  } cases[] = {{20, 10, 40, 100}, {20, 6, 40, 100}, {0, 5, 30, 100}, {3, 2, 40, 6}, {20, 0, 40, 0}};
  for (const Case& c : cases) {
    TrackParamsSpec spec;
    spec.emitter.emitDuration = c.duration, spec.emitter.emitRate = c.rate, spec.emitter.lifetime = c.lifetime;
    put_node(spec);
    const GuestAddress a = create();
    ASSERT_NE(a, 0u) << c.duration << "x" << c.rate;
    EXPECT_EQ(at(a)->ribbonCount, c.ribbons) << c.duration << "x" << c.rate;
    EXPECT_EQ(emitter(a)->capacity, int32_t(c.ribbons)) << "the emitter holds one particle per ribbon";
    if (c.ribbons == 0) {
      EXPECT_EQ(at(a)->ribbons, 0u) << "no ribbons, no meshes";
      script_marching();
      // One round would prove nothing, since even a working track queues only from its second
      // advance; three rounds go past that point.
      for (int i = 0; i < 3; ++i) {
        eff_kind_advance(kTrackKind, a);
        eff_kind_queue(kTrackKind, a);
      }
      EXPECT_EQ(emitter(a)->ticks, 0) << "the advance does nothing without ribbons";
      EXPECT_TRUE(queued(0).empty());
    } else {
      EXPECT_EQ(strips(set(a))->partCount, int16_t(c.ribbons));
      EXPECT_EQ(caps(set(a))->partCount, int16_t(c.ribbons));
    }
    eff_kind_free(kTrackKind, a);
  }
}

TEST_F(Tracks, ANodeHoldsItsHeadTheRibbonMeshesAndTheirGradient) {
  console_.defaultColour = 0xFF102030u;
  // SetUp has already planted the unchanged data, so the new default colour has to be planted
  // again before the node is made.
  ringtest::plant_console_data(console_);
  TrackParamsSpec spec;
  spec.emitter.emitDuration = 2, spec.emitter.emitRate = 1;
  spec.segmentCount = 4;
  spec.headCenterColor = 0xFFFFFFFFu, spec.headEdgeColor = 0x80FF0000u;
  spec.tailCenterColor = 0x00000000u, spec.tailEdgeColor = 0x000000FFu;
  put_node(spec);
  const uint32_t live = arena().live;
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  EffTrackNode* t = at(a);
  EXPECT_EQ(t->color, 0xFFFFFFFFu);
  EXPECT_EQ(t->scale, 1.0f);
  EXPECT_EQ(t->word52, 1);
  EXPECT_EQ(t->headParticles, 0u);
  // The node keeps its own copy of the block's head, which later lets it differ from the block.
  EXPECT_EQ(std::memcmp(&t->paramHead, qz_g2h(kBlock), kTrackHeadBytes), 0);
  const EffRibbonSet* s = set(a);
  // The fill counters begin 28 bytes after the set's own address, one counter per ribbon.
  EXPECT_EQ(s->fillCounts, t->ribbons + 28);
  const EffMultipartBlock* st = strips(s);
  const EffMultipartBlock* cp = caps(s);
  // The head counts are per part, not for the whole geometry: there are two ribbons here, yet the
  // numbers are 5 x 3 = 15 and 4 x 4 = 16.
  EXPECT_EQ(st->head.vertexCount, 15) << "5 sections of 3";
  EXPECT_EQ(st->head.triangleCount, 16) << "4 triangles a segment";
  EXPECT_EQ(cp->head.vertexCount, 8);
  EXPECT_EQ(cp->head.triangleCount, 6);
  EXPECT_EQ(st->head.drawFlags & 4, 0);
  for (int part = 0; part < 2; ++part) {
    EXPECT_EQ(material(st, part), 0xFE102030u) << "the default colour, alpha 255 stored as 254";
    EXPECT_EQ(material(cp, part), 0xFE102030u);
  }
  // The gradient: t = 0, 1/5 .. 4/5, so the tail never reaches the tail colours.
  const uint32_t* c = colours(st);
  // Each section is stored as edge, centre, edge, so section k has its centre at 3k + 1 and its
  // edges at 3k and 3k + 2.
  EXPECT_EQ(c[1], 0xFFFFFFFFu);
  EXPECT_EQ(c[0], 0x80FF0000u);
  EXPECT_EQ(c[2], c[0]);
  for (int k = 0; k < 5; ++k) {
    const float expect = 255.0f * (1.0f - float(k) / 5.0f);
    EXPECT_NEAR(channel_of(c[3 * k + 1], 0), expect, 1.0f) << "centre red, section " << k;
    EXPECT_NEAR(channel_of(c[3 * k], 0), float(k) / 5.0f * 255.0f, 1.0f) << "edge red runs toward the tail";
  }
  // Index 13 is the centre of section 4, where t = 4/5 leaves red at 255 x 1/5 = 51; a gradient
  // that reached the tail colour would give 0.
  EXPECT_GT(channel_of(c[13], 0), 40.0f) << "the last section stops a fifth short of black";
  EXPECT_EQ(std::memcmp(c, c + 15, 15 * 4), 0) << "part 1 copies part 0";
  const uint32_t* cc = colours(cp);
  EXPECT_EQ(cc[0], 0xFFFFFFFFu);
  for (int v = 1; v < 8; ++v) EXPECT_EQ(cc[v], 0x80FF0000u) << "cap vertex " << v;
  EXPECT_EQ(std::memcmp(cc, cc + 8, 32), 0);
  eff_kind_free(kTrackKind, a);
  EXPECT_LE(arena().live, live) << "free releases every part";
}

// One ribbon of 4 segments advanced by hand along +x with the camera looking along +z: the side
// vector is U = (0, 1, 0), so the band's offsets show on y.
TEST_F(Tracks, TheRibbonAdvanceTapersItsBandFromTheHeadToTheTail) {
  // A set of one ribbon with 4 segments, made without a node or an emitter, so the case itself has
  // to destroy it at the end.
  EffRibbonSet* s = FUN_003330e0(1, 4);
  ASSERT_NE(s, nullptr);
  // Both pointers are fetched once and read after each step, which relies on the vertex arrays
  // staying in place through lock and unlock.
  const SgV3d* v = verts(strips(s));
  const SgV3d* cap = verts(caps(s));
  // An advance writes vertices, so it has to stand between the lock and the unlock. The head moves
  // 10 along x per step with width 2.
  auto step = [&](int k) {
    const float head[3] = {10.0f * float(k), 0.0f, 0.0f};
    mdlEffectCopyOriginAndLockGeometry(s);
    mdlEffectAdvanceRibbon(s, 0, head, 2.0f);
    mdlEffectUnlockGeometryPair(s);
  };
  step(1);
  EXPECT_EQ(*effRibbonFill(s, 0), 1);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(v[i].x, 10.0f) << "a single point, vertex " << i;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(cap[i].x, 10.0f) << "cap vertex " << i;
  step(2);
  EXPECT_EQ(*effRibbonFill(s, 0), 2);
  EXPECT_EQ(v[0].y, 1.0f) << "head offset width x 2/4";
  EXPECT_EQ(v[2].y, -1.0f);
  EXPECT_EQ(v[3].y, 0.0f) << "the tail at section 1 has no offset";
  for (int k = 2; k <= 4; ++k) EXPECT_EQ(v[3 * k + 1].x, 10.0f) << "section " << k << " sits on section 1";
  for (int k = 3; k <= 5; ++k) step(k);
  EXPECT_EQ(*effRibbonFill(s, 0), 5);
  // Section k of a ribbon with fill f is offset by width x (f - k) / segments, so f = 5 gives 2 x
  // 5/4 = 2.5 at the head and 2 x 2/4 = 1 at section 3. The last filled section is the exception:
  // it is forced to 0 where the formula would give 0.5.
  const float offsets[5] = {2.5f, 2.0f, 1.5f, 1.0f, 0.0f};  // width x 5/4, 4/4, 3/4, 2/4, 0
  for (int r = 0; r < 2; ++r) {
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(v[3 * k + 1].x, 10.0f * float(5 + r - k)) << "the centre line is the head's history";
      EXPECT_NEAR(v[3 * k].y, offsets[k], 1e-6) << "advance " << 5 + r << ", section " << k;
      EXPECT_NEAR(v[3 * k + 2].y, -offsets[k], 1e-6);
    }
    // Stepping after the checks means the first pass sees the ribbon just filled and the second
    // sees it full and shifted by one place. When the loop ends the head has reached x = 70, which
    // the cap checks below rely on.
    step(6 + r);
    EXPECT_EQ(*effRibbonFill(s, 0), 5) << "the counter stays at S";
  }
  // The cap: centre, the head's edges, and the nose ahead of the head (D0 points back along -x,
  // F = -D0 x 2w forward), N4 = c0 + 2/3 F.
  const float w = 2.5f;
  // The cap's vertices run from the centre 0 through edge 1, around the nose at 4, to edge 7. The
  // half width w is the head's offset, 2 x 5/4 = 2.5, so F is 5 long.
  EXPECT_EQ(cap[0].x, 70.0f);
  EXPECT_EQ(cap[1].x, 70.0f);
  EXPECT_NEAR(cap[1].y, w, 1e-6);
  EXPECT_NEAR(cap[7].y, -w, 1e-6);
  // In numbers the nose lies at 70 + 2/3 x 5 = 73.33.
  EXPECT_NEAR(cap[4].x, 70.0f + 2.0f / 3.0f * 2.0f * w, 1e-4);
  EXPECT_NEAR(cap[4].y, 0.0f, 1e-6);
  EXPECT_NEAR(cap[2].x, 70.0f + console_.capNose * 2.0f * w, 1e-4) << "N2 at h along F";
  EXPECT_NEAR(cap[2].y, (1.0f - console_.capNose) * 1.3f * w, 1e-4);
  EXPECT_NEAR(cap[6].y, -(1.0f - console_.capNose) * 1.3f * w, 1e-4);
  // The side shrinks with the distance along F: at 2/3 of the way, 1 - 2/3 is left, giving 1/3 x
  // 1.7 x 2.5, about 1.42.
  EXPECT_NEAR(cap[3].y, 1.0f / 3.0f * 1.7f * w, 1e-4);
  // A closed ribbon is never raised again.
  *effRibbonFill(s, 0) = kRibbonClosed;
  step(8);
  EXPECT_EQ(*effRibbonFill(s, 0), kRibbonClosed);
  mdlEffectDestroyGeometryPair(s);
}

TEST_F(Tracks, ACameraLookingStraightDownTurnsTheBandAQuarterTurn) {
  SgMatrix down{};
  down.right = SgV3d{1, 0, 0}, down.up = SgV3d{0, 0, 1}, down.at = SgV3d{0, -1, 0};
  qzsg_SgFrameTransform(qz_g2h(qz_guest_ptr<SgCamera>(ringtest::kCamera)->frame), &down, 0);
  EffRibbonSet* s = FUN_003330e0(1, 4);
  ASSERT_NE(s, nullptr);
  // A single point has no direction to build a side vector from, so several steps are needed;
  // after three the fill is 3 and the head's offset is 2 x 3/4 = 1.5.
  for (int k = 1; k <= 3; ++k) {
    const float head[3] = {10.0f * float(k), 0.0f, 0.0f};
    mdlEffectCopyOriginAndLockGeometry(s);
    mdlEffectAdvanceRibbon(s, 0, head, 2.0f);
    mdlEffectUnlockGeometryPair(s);
  }
  EXPECT_EQ(s->viewAxis[1], -1.0f);
  const SgV3d* v = verts(strips(s));
  EXPECT_NEAR(v[0].y, 0.0f, 1e-5) << "the band lies flat";
  // The absolute value leaves open which edge lies on the positive side of z.
  EXPECT_NEAR(std::fabs(v[0].z), 1.5f, 1e-5) << "head offset width x 3/4 across z";
  mdlEffectDestroyGeometryPair(s);
}

TEST_F(Tracks, TheTickLoopFollowsClosesAndRestartsRibbonsAndQueuesFromTheSecondAdvance) {
  TrackParamsSpec spec;
  spec.emitter.emitDuration = 3, spec.emitter.emitRate = 1;
  spec.segmentCount = 4;
  put_node(spec);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  ASSERT_EQ(at(a)->ribbonCount, 3u);
  // Particle 0 lives and finishes for good at tick 4; particle 1 is retired at tick 3 and spawned
  // again at tick 5; particle 2 lives throughout.
  ringtest::script() = [](EffEmitter* e) {
    auto* p = qz_guest_ptr<EffParticlePoint>(e->points);
    // The script sees the tick before it is counted up: the first advance runs with 0.
    const int32_t t = e->ticks;
    for (int i = 0; i < 3; ++i) {
      p[i].position[0] = 10.0f * float(t), p[i].position[1] = 20.0f * float(i), p[i].position[2] = 0.0f;
      p[i].size = 2.0f;
      p[i].color = 0xFF808080u;
    }
    // The ages drive the ribbons: 0 is just spawned, above 0 alive, -1 retired and able to return,
    // -2 finished for good. Particle 0 runs 0, 1, 2, 3, -2 and stays there.
    p[0].age = t == 0 ? 0 : t < 4 ? t : -2;
    // Runs 0, 1, 2, -1, -1, 0, 1 over ticks 0 to 6, so it covers a retirement and a new start.
    p[1].age = t == 0 ? 0 : t < 3 ? t : t < 5 ? -1 : t == 5 ? 0 : t - 5;
    p[2].age = t == 0 ? 0 : t;
  };
  // From the low byte up the tint is red FF, green 00, blue FF, alpha 80: it keeps red, removes
  // green and halves alpha, so each checked channel shows a different effect.
  at(a)->color = 0x80FF00FFu;  // the node tint
  const EffRibbonSet* s = set(a);
  auto fill = [&](int i) { return *effRibbonFill(s, i); };
  eff_kind_queue(kTrackKind, a);
  EXPECT_TRUE(queued(0).empty()) << "nothing before the first advance";
  eff_kind_advance(kTrackKind, a);  // tick 0: all just spawned
  EXPECT_EQ(fill(0), 0);
  EXPECT_EQ(fill(2), 0);
  eff_kind_queue(kTrackKind, a);
  EXPECT_TRUE(queued(0).empty()) << "ticks 1: not yet";
  eff_kind_advance(kTrackKind, a);  // tick 1
  EXPECT_EQ(fill(2), 1);
  // The material: the point's colour times the tint, x 255, truncated; alpha under the rule.
  const uint32_t m = material(strips(s), 2);
  EXPECT_EQ(m & 0xFF, 0x80u) << "red 0x80 x 1";
  EXPECT_EQ((m >> 8) & 0xFF, 0u) << "green x 0";
  EXPECT_EQ(m >> 24, 0x80u) << "alpha 0xFF x 0x80";
  eff_kind_queue(kTrackKind, a);
  const std::vector<GuestAddress> q = queued(0);
  ASSERT_EQ(q.size(), 2u) << "queued after the second advance";
  EXPECT_EQ(q[0], s->caps) << "the cap, pushed last, is drawn first";
  EXPECT_EQ(q[1], s->strips);
  effQueueClearAll();
  for (int i = 0; i < 3; ++i) eff_kind_advance(kTrackKind, a);  // ticks 2, 3, 4
  EXPECT_EQ(fill(0), kRibbonClosed) << "finished with age -2";
  EXPECT_EQ(material(strips(s), 0), console_.defaultColour);
  EXPECT_EQ(fill(1), 0) << "retired: collapsed, waiting";
  const SgV3d* v = verts(strips(s));
  // Ribbon 1 starts at vertex 15 and vertex 1 of it is a centre. Had the ribbon kept following its
  // particle, y would be 20.
  EXPECT_EQ(v[15 + 1].y, console_.rest[1]) << "collapsed onto the rest vector";
  EXPECT_EQ(fill(2), 4) << "spawned at tick 0, growing from tick 1";
  for (int i = 0; i < 2; ++i) eff_kind_advance(kTrackKind, a);  // ticks 5, 6
  EXPECT_EQ(fill(1), 1) << "spawned again at tick 5 (age 0), grows from tick 6";
  EXPECT_EQ(fill(0), kRibbonClosed);
  // Reset: the emitter restarts; every ribbon but the closed one empties at the next advance.
  eff_kind_reset(kTrackKind, a);
  EXPECT_EQ(emitter(a)->ticks, 0);
  eff_kind_advance(kTrackKind, a);
  EXPECT_EQ(fill(0), kRibbonClosed) << "a closed ribbon never reopens";
  EXPECT_EQ(fill(2), 0);
  for (int i = 0; i < 3; ++i) eff_kind_advance(kTrackKind, a);
  EXPECT_EQ(fill(0), kRibbonClosed);
  EXPECT_EQ(fill(2), 3);
  eff_kind_free(kTrackKind, a);
}

TEST_F(Tracks, TheHeadNodeIsAdvancedFromItsStartTickButProjectedAlwaysWithinItsTank) {
  TrackParamsSpec spec;
  spec.emitter.emitDuration = 4, spec.emitter.emitRate = 1;
  spec.emitter.trailSteps = 2, spec.emitter.pointsPerStep = 1;  // every particle has 2 history points
  spec.headStartTick = 3;
  put_node(spec, kEffVisualTankTableTexture);
  const GuestAddress a = create(kTrackResourceKind);
  ASSERT_NE(a, 0u);
  ASSERT_NE(at(a)->headParticles, 0u);
  auto* head = qz_guest_ptr<EffParticleNode>(at(a)->headParticles);
  EXPECT_EQ(head->emitter, at(a)->emitter) << "shared";
  // The emitter is shared with the track node, so the head must not be marked as its owner, or
  // freeing both would release it twice.
  EXPECT_EQ(head->nodeFlags & kEffNodeOwnsEmitter, 0);
  EXPECT_EQ(head->capacity, 4u);
  EXPECT_EQ(head->visual, kEffVisualTankTableTexture);
  // 4 particles and 4 x 2 x 1 history points make 12, three times the head's capacity; a tank
  // sized by the capacity would be overrun.
  EXPECT_EQ(emitter(a)->pointCount, 12);
  EXPECT_EQ(efftest::tank_seen().max, 12) << "the tank holds every point of the emitter";
  script_marching();
  at(a)->color = 0x11223344u;
  for (int tick = 1; tick <= 4; ++tick) {
    const int locks = tank_locks().locks;
    eff_kind_advance(kTrackResourceKind, a);
    // The tint reaches the head node only when the head is advanced, so its colour shows whether
    // that happened: it stays white on ticks 1 and 2 and changes on tick 3.
    EXPECT_EQ(head->color, tick >= 3 ? 0x11223344u : 0xFFFFFFFFu) << "tick " << tick;
    eff_kind_queue(kTrackResourceKind, a);
    // One projection locks four properties, the same four whose guards are checked next. Tick 2
    // already projects although the head is first advanced on tick 3.
    EXPECT_EQ(tank_locks().locks - locks, tick >= 2 ? 4 : 0) << "projected on every queue from tick 2";
    if (tick >= 2) {
      EXPECT_TRUE(tank_guards_intact()) << "tick " << tick;
    }
  }
  const GuestAddress data = qz_guest_ptr<EffGeometryBlock>(head->geometry)->atomic + efftest::kTankPlugin;
  EXPECT_EQ(qz_guest_read32(data + 4), 12u) << "every live point, trail history included";
  // The colour setter changes both at once.
  eff_kind_set_color(kTrackResourceKind, a, 0x55667788u, nullptr);
  EXPECT_EQ(at(a)->color, 0x55667788u);
  EXPECT_EQ(head->color, 0x55667788u);
  eff_kind_free(kTrackResourceKind, a);
  EXPECT_EQ(efftest::tank_seen().destroys, 1);
}

TEST_F(Tracks, ClonesTakeTheSourcesHeadAndParticleTank) {
  TrackParamsSpec spec;
  spec.emitter.emitDuration = 2, spec.emitter.emitRate = 2;
  put_node(spec, kEffVisualTankTableTexture);
  const GuestAddress a = create(kTrackResourceKind);
  ASSERT_NE(a, 0u);
  // Only the node's copy is changed; the block at kBlock keeps its value, so the clone's 7 can
  // come from nowhere but the source node.
  at(a)->paramHead.headStartTick = 7;
  const GuestAddress c = eff_kind_clone(kTrackResourceKind, a);
  ASSERT_NE(c, 0u);
  EXPECT_EQ(at(c)->ribbonCount, 4u);
  EXPECT_EQ(at(c)->paramHead.headStartTick, 7u) << "the source's head, not the file's";
  EXPECT_NE(at(c)->emitter, at(a)->emitter);
  ASSERT_NE(at(c)->headParticles, 0u);
  const auto* ch = qz_guest_ptr<EffParticleNode>(at(c)->headParticles);
  EXPECT_EQ(ch->visual, kEffVisualTankTableTexture);
  EXPECT_NE(ch->geometry, 0u);
  EXPECT_NE(ch->geometry, qz_guest_ptr<EffParticleNode>(at(a)->headParticles)->geometry) << "a copy";
  EXPECT_EQ(ch->emitter, at(c)->emitter);
  // Kind 2 clones have no head node; a kind 15 node without one clones to none.
  put_node(spec);
  const GuestAddress plain = create(kTrackKind);
  const GuestAddress pc = eff_kind_clone(kTrackKind, plain);
  ASSERT_NE(pc, 0u);
  EXPECT_EQ(at(pc)->headParticles, 0u);
  // The put_node call above passed no visual and so cleared reference B; the resource kind must
  // still make a node, just without a head.
  const GuestAddress bare = create(kTrackResourceKind);
  ASSERT_NE(bare, 0u);
  EXPECT_EQ(at(bare)->headParticles, 0u) << "reference B empty";
  const GuestAddress bc = eff_kind_clone(kTrackResourceKind, bare);
  ASSERT_NE(bc, 0u);
  EXPECT_EQ(at(bc)->headParticles, 0u);
  // All six go through the resource kind's free, including the two made as kTrackKind, so that
  // free has to accept a node without a head.
  for (GuestAddress n : {c, a, pc, plain, bc, bare}) eff_kind_free(kTrackResourceKind, n);
}

TEST_F(Tracks, TheSettersReachTheEmitter) {
  TrackParamsSpec spec;
  spec.emitter.localSpace = 1;
  put_node(spec);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  // The quaternion has y and w at about 0.7071, the sine and cosine of 45 degrees, which makes a
  // turn of 90 degrees about y.
  const float pos[4] = {5, 6, 7, 1}, rot[4] = {0, 0.70710677f, 0, 0.70710677f};
  eff_kind_set_position(kTrackKind, a, pos, nullptr);
  eff_kind_set_rotation(kTrackKind, a, rot);
  eff_kind_set_scale(kTrackKind, a, 3.0f);
  // The emitter's parameters start with 16 bytes of position, followed by 16 bytes of rotation.
  EXPECT_EQ(std::memcmp(qz_g2h(emitter(a)->params), pos, 16), 0);
  EXPECT_EQ(std::memcmp(qz_g2h(emitter(a)->params + 16), rot, 16), 0);
  EXPECT_EQ(at(a)->scale, 3.0f);
  EXPECT_EQ(ringtest::scales_seen(), std::vector<float>{3.0f}) << "the shape's apply-scale";
  // Local space: the strip and cap frames take the emitter's rotation and position.
  script_marching();
  eff_kind_advance(kTrackKind, a);
  // The second advance is required: the queue step, after which the frames are read, does nothing
  // before it.
  eff_kind_advance(kTrackKind, a);
  eff_kind_queue(kTrackKind, a);
  for (GuestAddress b : {set(a)->strips, set(a)->caps}) {
    const SgMatrix* m = qzsg_SgFrameGetLTM(qz_g2h(qz_guest_ptr<EffMultipartBlock>(b)->head.frame));
    EXPECT_NEAR(m->pos.x, 5.0f, 1e-6);
    EXPECT_NEAR(m->pos.z, 7.0f, 1e-6);
    EXPECT_NEAR(std::fabs(m->right.z), 1.0f, 1e-5) << "a quarter turn about y";
  }
  eff_kind_free(kTrackKind, a);
}

TEST_F(Tracks, HostileBlocksAreRefusedWithoutWritesOrLeaks) {
  struct Case {
    uint16_t segments;
    int32_t duration, rate;
    // With 20 x 5 = 100 ribbons, 81 segments need 32400 triangles, which fits below 32767, and 82
    // need 32800, which does not. At 109 segments the vertices overflow too, 300 x 110 = 33000.
    // The last case does it with a single ribbon, 4 x 65535.
    bool made;
  } cases[] = {{81, 20, 5, true}, {82, 20, 5, false}, {109, 20, 5, false}, {0xFFFF, 1, 1, false}};
  for (const Case& c : cases) {
    TrackParamsSpec spec;
    spec.segmentCount = c.segments;
    spec.emitter.emitDuration = c.duration, spec.emitter.emitRate = c.rate;
    put_node(spec);
    const uint32_t live = arena().live;
    const GuestAddress a = create();
    // 100 ribbons: the s16 totals hold 4 x 100 x n triangles up to n = 81 and 3 x 100 x (n + 1)
    // vertices up to n = 108.
    EXPECT_EQ(a != 0, c.made) << c.segments;
    // Checked for refused and accepted blocks alike: creation may read the block but must not
    // write past it.
    EXPECT_TRUE(guards_intact());
    if (a) eff_kind_free(kTrackKind, a);
    if (a) {
      EXPECT_LE(arena().live, live) << c.segments;
    } else {
      EXPECT_EQ(arena().live, live) << c.segments << ": nothing left behind";
    }
  }
  // An unknown shape and missing parameters give no node.
  TrackParamsSpec spec;
  put_node(spec);
  const uint32_t live = arena().live;
  qz_guest_write32(kNodeData + 12, 0);
  EXPECT_EQ(create(), 0u);
  qz_guest_write32(kNodeData + 16, 0);
  qz_guest_write32(kNodeData + 24, 0);
  EXPECT_EQ(create(), 0u);
  EXPECT_EQ(arena().live, live);
}

// A track node of an effect file reads its parameter block where the file's reference A puts it:
// a block whose head runs 4 bytes past the file's end gives no track node (the kind object holds
// none), the whole file gives one.
TEST_F(Tracks, AFilesTrackParametersMustLieInsideTheFile) {
  constexpr GuestAddress kFile = 0x6BA000;
  epltest::EplImage image;
  epltest::EplNodeSpec n;
  n.kind = uint16_t(kTrackKind);
  n.variant = int16_t(ringtest::kScriptShape);
  image.nodes = {n};
  std::vector<uint8_t> bytes = image.build();
  const uint32_t data = epltest::epl_data_offset(1, 0);
  const uint32_t params = uint32_t(bytes.size());
  const std::vector<uint8_t> block = TrackParamsSpec().build();
  bytes.insert(bytes.end(), block.begin(), block.end());
  // The block is appended behind the built file, so the reference is its distance from the node
  // data, with 0 in the word that put_node sets to 1.
  const uint32_t ref = params - data, owned = 0;
  std::memcpy(&bytes[data + 16], &ref, 4);  // reference A: an offset from the node data
  std::memcpy(&bytes[data + 24], &owned, 4);
  // This size ends 4 bytes before the end of the emitter parameters' head, the smallest whole-word
  // cut through it.
  const uint32_t head_past = params + kTrackEmitterParamsAt + kEffParamsHeadBytes - 4;
  ASSERT_LT(head_past, bytes.size());
  for (uint32_t size : {head_past, uint32_t(bytes.size())}) {
    SCOPED_TRACE(size);
    // Both rounds copy the whole file and differ only in the size passed on, so the refusal has to
    // come from the bounds check and not from absent data.
    std::memcpy(qz_g2h(kFile), bytes.data(), bytes.size());
    const uint32_t live = arena().live;
    const GuestAddress root = effTreeInstance(kFile, size);
    ASSERT_NE(root, 0u);
    const GuestAddress node = qz_guest_ptr<EffNodeHeader>(root)->firstNode;
    ASSERT_NE(node, 0u);
    const GuestAddress kind = qz_guest_ptr<EffNode>(node)->kindObject;
    ASSERT_NE(kind, 0u);
    // The tree, the node and its kind object exist in both rounds; only the instance inside the
    // kind object is 0 for the short size.
    EXPECT_EQ(qz_guest_ptr<EffNodeKind>(kind)->instance != 0, size == bytes.size());
    FUN_003257e0(root);
    EXPECT_LE(arena().live, live);
  }
}

// A two-ribbon track: both heads swing around the origin; the strips plotted with their vertex
// colours, the caps on top.
TEST_F(Tracks, PlotOfATwoRibbonTrack) {
  TrackParamsSpec spec;
  spec.emitter.emitDuration = 2, spec.emitter.emitRate = 1;
  spec.segmentCount = 16;
  spec.headCenterColor = 0xFFFFFFFFu, spec.headEdgeColor = 0xC02080FFu;  // orange edges
  spec.tailCenterColor = 0x200020FFu, spec.tailEdgeColor = 0x00000080u;
  put_node(spec);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  ringtest::script() = [](EffEmitter* e) {
    auto* p = qz_guest_ptr<EffParticlePoint>(e->points);
    const float t = 0.15f * float(e->ticks);
    for (int i = 0; i < 2; ++i) {
      const float phase = t + 3.1415927f * float(i);
      p[i].age = e->ticks + 1;
      p[i].position[0] = 40.0f * std::cos(phase);
      p[i].position[1] = 25.0f * std::sin(phase) + 10.0f * float(i);
      p[i].position[2] = 0.0f;
      p[i].size = 4.0f;
      p[i].color = 0xFFFFFFFFu;
    }
  };
  // 16 segments have 17 sections, so 18 advances fill each ribbon and shift it once. At 0.15
  // radians a tick a full band covers 16 x 0.15 = 2.4 radians of its ellipse.
  for (int i = 0; i < 18; ++i) eff_kind_advance(kTrackKind, a);
  effplot::Plot plot(640, 448, -60, -45, 60, 45);
  // Positions and colours are parallel arrays over the whole geometry, so one triangle index
  // serves both ribbons without a part offset.
  auto vertex = [&](const EffMultipartBlock* b, int i) {
    effplot::Vertex v{verts(b)[i].x, verts(b)[i].y, {}};
    std::memcpy(v.rgba, colours(b) + i, 4);
    return v;
  };
  for (const EffMultipartBlock* b : {strips(set(a)), caps(set(a))}) {
    const SgpGeometry* g = geo(b);
    const auto* tri = qz_guest_ptr<SgpTriangle>(g->triangles);
    for (int32_t i = 0; i < g->numTriangles; ++i)
      plot.triangle(vertex(b, tri[i].vertIndex[0]), vertex(b, tri[i].vertIndex[1]), vertex(b, tri[i].vertIndex[2]));
  }
  EXPECT_GT(plot.lit(), 2000u) << "two visible ribbons";
  EXPECT_TRUE(put_test_png("track_two_ribbons.png", plot.rgba().data(), plot.width(), plot.height(), true));
  eff_kind_free(kTrackKind, a);
}

}  // namespace
