// The lightning kind on the real engine: its slots reached through the kind table, the variant
// rows bound through the program's patch rows, the straight bolt's strips, their flash cycle and
// pre-lit colours, the mitred rows of a straight strip, the queue step, and hostile blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_kind.h"
#include "effect_queue_walk.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_thunder.h"
#include "Graphics/Effect/eff_tree.h"
#include "platform/guestlib/engine_shims.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "effect_engine_fixture.h"
#include "effect_plot.h"
#include "epl_builder.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_material.h"
#include "test_picture.h"
#include "thunder_console.h"

namespace {

using epltest::ThunderHostile;
using epltest::ThunderParamsSpec;
using sgtest::arena;

// The block and the node data lie 0x400 bytes apart, and put_block writes kParamSize bytes plus 64
// bytes of guard words from kBlock on. All of that has to end before kNodeData, because put_block
// clears the node data last and would wipe guard words that reached into it.
constexpr GuestAddress kBlock = 0x6B9000;     // a writable parameter block, guard words after it
constexpr GuestAddress kNodeData = 0x6B9400;  // node data naming it through reference A
constexpr uint32_t kGuard = 0xA5A5A5A5;
using thundertest::kParamSize;

void plant_console_data(float tilt, float amp_factor) { thundertest::plant_console_data(tilt, amp_factor); }

// The members are public because paired_rows, a free function further down, calls
// Thunder::put_block from outside the fixture.
class Thunder : public efftest::EffEngine {
 public:
  // The base brings the engine up first, since everything after it writes engine state or guest
  // memory. The fixed seed gives each run the same start counters and shapes. Tests that compare
  // against a table seed again themselves.
  void SetUp() override {
    EffEngine::SetUp();
    plant_console_data(0.1f, 0.5f);
    thundertest::plant_camera();
    effMiscRandInit(nullptr, 0x12345678);
    // Layer 2 is also the layer that queued() reads. The two numbers have to agree, or the queue
    // counts would be taken from a layer the bolts are not drawn into.
    kwlnSetDrawLayer(2);
    effQueueClearAll();
  }
  // The camera planted by SetUp is taken out of the global word before the base teardown, so that
  // no camera address is still set while the engine goes down.
  void TearDown() override {
    qz_guest_write32(kwln::kMainCamera, 0);
    EffEngine::TearDown();
  }
  // Writes the block at kBlock with guard words after it, and node data naming it.
  static void put_block(const ThunderParamsSpec& spec, uint16_t variant = 1) {
    const std::vector<uint8_t> b = spec.build();
    std::memcpy(qz_g2h(kBlock), b.data(), b.size());
    // The sixteen guard words start right behind the parameters, so a write of up to 64 bytes past
    // the block's end shows up in guards_intact. They are written after the block on purpose: a
    // block built too long would otherwise leave its own bytes there.
    for (uint32_t i = 0; i < 16; ++i) qz_guest_write32(kBlock + kParamSize + 4 * i, kGuard);
    std::memset(qz_g2h(kNodeData), 0, 64);
    qz_guest_write32(kNodeData + 12, variant);
    // This is the block's absolute guest address. The effect file built in the tree test holds an
    // offset from the node data in the same word instead.
    qz_guest_write32(kNodeData + 16, kBlock);
    qz_guest_write32(kNodeData + 24, 1);
  }
  // Compares only the 64 bytes behind the block. The block itself may change, since creation
  // writes a corrected segment count back into it.
  static bool guards_intact() {
    for (uint32_t i = 0; i < 16; ++i)
      if (qz_guest_read32(kBlock + kParamSize + 4 * i) != kGuard) return false;
    return true;
  }
  static GuestAddress create() { return eff_kind_create(kThunderKind, qz_g2h(kNodeData)); }
  static EffThunderInstance* at(GuestAddress a) { return qz_guest_ptr<EffThunderInstance>(a); }
  // The instance's state word names the strip set, and word 0 of the set names the entry array,
  // hence the two steps. The entry type here fits variant 1 only; the paired and orbit tests read
  // their entries through PairedEntry and ThunderOrbitStrip.
  static ThunderStrip* strips(GuestAddress a) { return qz_guest_ptr<ThunderStrip>(qz_guest_read32(at(a)->state)); }
  template <class Entry>
  static EffGeometryBlock* mesh(const Entry& s) {
    // A template because the entry types of the three variants differ in size and layout but share
    // a block field holding the mesh address.
    return qz_guest_ptr<EffGeometryBlock>(s.block);
  }
  template <class Entry>
  static SgpGeometry* geo(const Entry& s) {
    return geometry_of(mesh(s)->atomic);
  }
  template <class Entry>
  static const SgV3d* verts(const Entry& s) {
    // Follows the mesh block to its atomic, geometry, morph target and vertex array. The pointer
    // leads into the live mesh, so it sees later rebuilds and must not be used once the instance
    // is destroyed.
    return qz_guest_ptr<SgV3d>(qz_guest_ptr<SgpMorphTarget>(geo(s)->morphTarget)->verts);
  }
  static std::vector<GuestAddress> queued(uint32_t slot) {
    return queued_atomics(2, slot);
  }
  // Returns a copy, not a reference. A test can draw from the copy to predict the engine's numbers
  // without moving the engine's own generator, then compare the two states to prove how many draws
  // were made.
  static EffRandState state() { return *qz_guest_ptr<EffRandState>(kEffRandGlobalState); }
};

TEST_F(Thunder, TheKindSlotsBuildAndDriveAnInstance) {
  ThunderParamsSpec spec;
  spec.segmentCount = 1;  // raised to 3 in the given block and in the copy
  put_block(spec);
  // Taken before the creation, which draws the start counters. A copy taken afterwards would
  // predict the numbers that follow them.
  EffRandState replay = state();
  const uint32_t live = arena().live;
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  EffThunderInstance* t = at(a);
  EXPECT_EQ(t->params, a + 64);
  EXPECT_EQ(t->frame, 0);
  EXPECT_EQ(t->variant, 1u);
  EXPECT_EQ(t->scale, 1.0f);
  EXPECT_EQ(t->packedColor, 0xFFFFFFFFu);
  EXPECT_EQ(std::vector<float>(t->position, t->position + 4), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(std::vector<float>(t->rotation, t->rotation + 4), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(qz_guest_ptr<ThunderParams>(kBlock)->segmentCount, 3u) << "written back into the block";
  EXPECT_EQ(std::memcmp(qz_g2h(a + 64), qz_g2h(kBlock), kParamSize), 0) << "the copy is taken after the fix";
  EXPECT_TRUE(guards_intact());
  // Start counters -1 - (rand & 3), one draw per strip, and no colour yet.
  for (int i = 0; i < 2; ++i) {
    // The masked draw is 0 to 3, so the counter lies between -4 and -1; a draw ending in binary 10
    // gives -1 - 2 = -3. The strips must be checked in index order, because each check uses up the
    // next number of the replay.
    EXPECT_EQ(strips(a)[i].counter, -1 - int32_t(effMiscRand(&replay) & 3)) << "strip " << i;
    EXPECT_EQ(strips(a)[i].stripColor, 0u);
    EXPECT_EQ(strips(a)[i].baseAngle, 0.0f);
    EXPECT_EQ(mesh(strips(a)[i])->vertexCount, 20) << "4 rows of 5";
    // Three segments of eight triangles each make 24.
    EXPECT_EQ(mesh(strips(a)[i])->triangleCount, 24);
  }
  // Both generators must now be in the same state. One draw more or less during creation would
  // leave them apart even if the counters happened to match.
  EXPECT_EQ(std::memcmp(&replay, qz_g2h(kEffRandGlobalState), 16), 0) << "two draws";

  // Queued before its first advance: nothing.
  eff_kind_queue(kThunderKind, a);
  EXPECT_TRUE(queued(0).empty());
  eff_kind_advance(kThunderKind, a);
  EXPECT_EQ(t->frame, 1);

  // The setters copy all four words; scale and colour are stored.
  const float pos[4] = {1, 2, 3, 4}, rot[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  eff_kind_set_position(kThunderKind, a, pos, nullptr);
  eff_kind_set_rotation(kThunderKind, a, rot);
  eff_kind_set_scale(kThunderKind, a, 2.5f);
  eff_kind_set_color(kThunderKind, a, 0x80402010u, nullptr);
  EXPECT_EQ(std::vector<float>(t->position, t->position + 4), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<float>(t->rotation, t->rotation + 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(t->scale, 2.5f);
  EXPECT_EQ(t->packedColor, 0x80402010u);

  // A clone takes the current copy, not the file's block, and its own header defaults.
  qz_guest_ptr<ThunderParams>(a + 64)->stripCount = 3;
  const GuestAddress c = eff_kind_clone(kThunderKind, a);
  // The source was built with two strips, so its count is put back at once. That way the
  // parameters and the set built from them agree again before the reset and the free below.
  qz_guest_ptr<ThunderParams>(a + 64)->stripCount = 2;
  ASSERT_NE(c, 0u);
  EXPECT_EQ(qz_guest_ptr<ThunderParams>(c + 64)->stripCount, 3);
  EXPECT_EQ(at(c)->scale, 1.0f);
  EXPECT_EQ(at(c)->position[0], 0.0f);
  EXPECT_EQ(at(c)->frame, 0);

  // Reset: new start counters, frame 0, the same meshes.
  const GuestAddress first_mesh = strips(a)[0].block;
  // The earlier replay is stale, since the clone has drawn start counters of its own in the
  // meantime. A fresh copy right before the reset lines up with the reset's first draw.
  replay = state();
  eff_kind_reset(kThunderKind, a);
  EXPECT_EQ(t->frame, 0);
  EXPECT_EQ(strips(a)[0].block, first_mesh);
  EXPECT_EQ(strips(a)[0].counter, -1 - int32_t(effMiscRand(&replay) & 3));

  eff_kind_free(kThunderKind, c);
  eff_kind_free(kThunderKind, a);
  EXPECT_LE(arena().live, live) << "meshes, sets and instances given back";
}

TEST_F(Thunder, InstanceZeroReachesNoRow) {
  // Creating, resetting and advancing a live instance draw random numbers, so an unchanged
  // generator is the sign that the calls with instance 0 stopped before doing such work.
  const EffRandState before = state();
  eff_kind_advance(kThunderKind, 0);
  eff_kind_queue(kThunderKind, 0);
  eff_kind_reset(kThunderKind, 0);
  eff_kind_set_scale(kThunderKind, 0, 2.0f);
  EXPECT_EQ(ThunderInstanceAdvanceAndUpdate(0), 0);
  EXPECT_EQ(eff_kind_clone(kThunderKind, 0), 0u);
  EXPECT_EQ(std::memcmp(&before, qz_g2h(kEffRandGlobalState), 16), 0) << "no init or advance ran";
}

TEST_F(Thunder, HostileBlocksAndVariantsGiveInstanceZero) {
  struct Case {
    const char* name;
    uint16_t variant;
    ThunderHostile hostile;
    int32_t strips;
  };
  // Each row departs from a valid block in one respect only, so a refusal can be put down to that
  // one value. The other tests use rows 1, 3 and 4, while 0, 2 and 7 give no instance.
  const Case cases[] = {
      {"variant 0", 0, ThunderHostile::kNone, 2},        {"variant 2", 2, ThunderHostile::kNone, 2},
      {"variant 7", 7, ThunderHostile::kNone, 2},        {"segments 70000", 1, ThunderHostile::kSegments70000, 2},
      {"segments -1", 1, ThunderHostile::kSegmentsMinus1, 2}, {"strips -1", 1, ThunderHostile::kNone, -1},
      {"strips huge", 1, ThunderHostile::kNone, 0x7FFFFFFF},
  };
  for (const Case& k : cases) {
    ThunderParamsSpec spec;
    spec.hostile = k.hostile;
    spec.stripCount = k.strips;
    put_block(spec, k.variant);
    const uint32_t live = arena().live;
    EXPECT_EQ(create(), 0u) << k.name;
    EXPECT_TRUE(guards_intact()) << k.name;
    // The count has to be equal here, not merely no higher: a refused creation must give back
    // whatever it had already allocated.
    EXPECT_EQ(arena().live, live) << k.name << ": nothing left behind";
  }
  // A block at an address that is not a multiple of 4 (the console's word loads fault there).
  for (uint32_t shift : {1u, 2u, 3u}) {
    // Called for the node data; the block address it stores is replaced below. The shifted copy
    // can run up to three bytes into the first guard word, so the guards are not checked in this
    // loop.
    put_block(ThunderParamsSpec{});
    const std::vector<uint8_t> b = ThunderParamsSpec{}.build();
    std::memmove(qz_g2h(kBlock + shift), b.data(), b.size());
    qz_guest_write32(kNodeData + 16, kBlock + shift);
    const uint32_t live = arena().live;
    EXPECT_EQ(create(), 0u) << "a block " << shift << " bytes past a word";
    EXPECT_EQ(arena().live, live);
  }
  // A garbage parameter size in the row.
  put_block(ThunderParamsSpec{});
  // Row 1 starts 24 bytes into the table and its size word is 20 bytes further on. The instance
  // puts its copy of the parameters behind a 64-byte header, and 0xFFFFFFF0 + 64 wraps to 48 in 32
  // bits, so such a size could pass for a small allocation. The row stays altered, which is why
  // this case comes last.
  qz_guest_write32(kThunderVariantTable + 24 + 20, 0xFFFFFFF0u);
  EXPECT_EQ(create(), 0u);
}

// One strip that starts ready, stepped through its flash cycle.
TEST_F(Thunder, AStripFlashesInThreeFallingStepsAndWaits) {
  ThunderParamsSpec spec;
  spec.stripCount = 1;
  spec.restartWait = 1;
  put_block(spec);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  ThunderStrip& s = strips(a)[0];
  // Overwrites the random start counter with -1, the last waiting value, so that the next tick is
  // the ready one and the table below holds for any seed.
  s.counter = -1;
  struct Tick {
    int32_t counter;
    uint32_t alpha;
    bool drawn;
    int draws;  // random draws of the tick
  };
  // Rebuild: sign, phase, amplitude, then per row (3 of them) f and the tilt sign; a phase past pi
  // adds one. The drift's two draws come first on every tick but the ready one.
  const Tick ticks[] = {{0, 0xFF, false, 0}, {1, 0xBF, true, -1}, {2, 0x7F, true, -1},
                        {3, 0x3F, true, -1}, {-1, 0x3F, false, 3}, {0, 0xFF, false, 0}};
  // Starting at -1, the ready tick sets counter 0 and alpha 0xFF but queues nothing. The next
  // three ticks queue the strip while its alpha drops by 0x40 each time: 0xBF, 0x7F, 0x3F. The
  // fifth tick ends the flash, and with a restart wait of 1 the counter returns to -1, so the
  // sixth is a ready tick again.
  for (const Tick& k : ticks) {
    const EffRandState before = state();
    queued(0);
    // The queue keeps its entries between ticks, so it is emptied here to make the count below
    // that of this tick alone.
    effQueueClearAll();
    ThunderInstanceAdvanceAndUpdate(a);
    EXPECT_EQ(s.counter, k.counter);
    EXPECT_EQ(s.stripColor >> 24, k.alpha);
    EXPECT_EQ(queued(0).size(), k.drawn ? 1u : 0u) << "counter " << k.counter;
    // A negative value in the table stands for a rebuild, whose number of draws depends on the
    // phase drawn; there the test asks only that the generator moved. Ticks with a fixed number
    // are replayed exactly. The tick that ends the flash makes three draws, two of them for the
    // drift.
    if (k.draws >= 0) {
      EffRandState replay = before;
      for (int i = 0; i < k.draws; ++i) effMiscRand(&replay);
      EXPECT_EQ(std::memcmp(&replay, qz_g2h(kEffRandGlobalState), 16), 0) << "counter " << k.counter;
    } else {
      EXPECT_NE(std::memcmp(&before, qz_g2h(kEffRandGlobalState), 16), 0);
    }
    if (k.drawn) {
      const auto* m = qz_guest_ptr<SgpMaterial>(mesh(s)->material);
      const float u = qzpc_ee_float(kEffColorScaleBits);
      // Two full channels of 255 are each scaled by u, and the strip's own alpha is multiplied in
      // afterwards. The grouping of the products matters: another order can round differently, and
      // the conversion to an integer drops the fraction, so the byte could come out one lower.
      const float tint = (255.0f * u) * (255.0f * u);
      EXPECT_EQ(m->colour[3], uint8_t(qzpc_ee_ftoi(((float(k.alpha) * u) * tint) * 255.0f)));
      EXPECT_EQ(mesh(s)->drawFlags & 1, 1) << "depth test on";
    }
  }
  ThunderInstanceDestroy(at(a));
}

TEST_F(Thunder, LifeTestsAreUnsignedInTheAdvanceAndSignedInTheQueue) {
  ThunderParamsSpec spec;
  spec.stripCount = 1;
  spec.hostile = ThunderHostile::kLifeMinus1;
  put_block(spec);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u) << "a life of -1 is a block the game can hold";
  strips(a)[0].counter = -1;
  // Three ticks take the counter from -1 through 0 and 1 to 2. Read as unsigned, a life of -1 is
  // 0xFFFFFFFF, which no frame number here exceeds; read as signed it lies below frame 0.
  for (int i = 0; i < 3; ++i) ThunderInstanceAdvanceAndUpdate(a);
  EXPECT_EQ(strips(a)[0].counter, 2) << "the unsigned test lets the advance run";
  EXPECT_TRUE(queued(0).empty()) << "the signed test stops the queue: -1 < frame";
  ThunderInstanceDestroy(at(a));

  // The hostile setting is cleared first so that the life given on the next line is the one that
  // counts.
  spec.hostile = ThunderHostile::kNone;
  spec.life = 2;
  put_block(spec);
  const GuestAddress b = create();
  strips(b)[0].counter = -1;
  // The life is inclusive. With a life of 2 the calls at frames 0, 1 and 2 move the counter to 0,
  // 1 and 2, and the fourth call, at frame 3, leaves it alone. An exclusive limit would stop at 1.
  for (int i = 0; i < 4; ++i) ThunderInstanceAdvance(at(b));
  EXPECT_EQ(strips(b)[0].counter, 2) << "frames 0, 1 and 2 advance; frame 3 does not";
  ThunderInstanceDestroy(at(b));
}

TEST_F(Thunder, RowColoursFadeInAndOut) {
  ThunderParamsSpec spec;
  spec.stripCount = 1;
  spec.segmentCount = 4;  // 5 rows: nIn = trunc(0.25 x 5) = 1, nOut = trunc(5 x 0.75) = 3
  put_block(spec);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  // The row colours are already there after creation, so no advance is needed. A row takes 20
  // bytes, five vertices of four channels, and the loop checks the first three vertices: outer
  // edge, inner edge and centre.
  const auto* c = qz_guest_ptr<uint8_t>(geo(strips(a)[0])->preLitLum);
  // The row factors are 0, 1, 1, 1 and 0.5. On the last row the outer 0x40 halves to 0x20, and the
  // centre's 255 becomes 127.5, which is cut to 0x7F.
  const uint8_t outer_alpha[5] = {0, 0x40, 0x40, 0x40, 0x20};
  const uint8_t core_alpha[5] = {0, 0xFF, 0xFF, 0xFF, 0x7F};
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(c[20 * r + 3], outer_alpha[r]) << "row " << r;
    EXPECT_EQ(c[20 * r + 8 + 3], core_alpha[r]) << "row " << r;
    EXPECT_EQ(c[20 * r + 4 + 3], uint8_t(qzpc_ee_ftoi((r == 0 ? 0.0f : r == 4 ? 0.5f : 1.0f) * 192.0f)));
    // Only alpha fades. Red and green keep their full values even on row 0, where the alpha is 0.
    EXPECT_EQ(c[20 * r + 0], 0x80) << "red kept";
    EXPECT_EQ(c[20 * r + 4 + 1], 0xC0) << "green kept";
  }
  ThunderInstanceDestroy(at(a));
}

// With no amplitude, tilt or drift every row angle is 0: the rows stand L0 apart along the axis
// and the five vertices lie across it at the ribbon offsets.
TEST_F(Thunder, AStraightStripWithoutWaveIsAFlatRibbon) {
  plant_console_data(0.0f, 0.5f);
  ThunderParamsSpec spec;
  spec.stripCount = 1;
  spec.amplitude = 0.0f;
  spec.drift = 0.0f;
  spec.segmentCount = 4;
  // A length of 40 over four segments puts the rows 10 apart, which is the y checked below.
  spec.length = 40.0f;
  put_block(spec);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  strips(a)[0].counter = -1;
  ThunderInstanceAdvance(at(a));
  // The first advance is the ready tick and leaves the counter at 0. The second brings it to 1 and
  // is the one that rebuilds the vertices.
  ThunderInstanceAdvance(at(a));
  ASSERT_EQ(strips(a)[0].counter, 1);
  const SgV3d* v = verts(strips(a)[0]);
  const float across[5] = {3.0f, 1.0f, 0.0f, -1.0f, -3.0f};
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 5; ++k) {
      // Exact values; a zero may carry the amplitude's random sign.
      EXPECT_EQ(v[5 * r + k].x, across[k]) << r << "," << k;
      EXPECT_EQ(v[5 * r + k].y, 10.0f * float(r)) << r << "," << k;
      EXPECT_EQ(v[5 * r + k].z, 0.0f) << r << "," << k;
    }
  ThunderInstanceDestroy(at(a));
}

TEST_F(Thunder, TheQueueStepPlacesWithScaleOnlyWhenNotOne) {
  ThunderParamsSpec spec;
  spec.stripCount = 1;
  spec.queueSlot = 3;
  spec.depthTest = 0;
  put_block(spec);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  strips(a)[0].counter = -1;
  const float pos[4] = {5, 6, 7, 1};
  ThunderSetFirstQuad(at(a), pos);
  for (float scale : {1.0f, 2.0f, 0.0f}) {
    // Each round puts the strip back to the start of its flash. Otherwise it would carry on from
    // the round before, and later rounds could meet a tick that queues nothing.
    strips(a)[0].counter = -1;
    strips(a)[0].stripColor = 0;
    ThunderSetScale(at(a), scale);
    effQueueClearAll();
    ThunderInstanceAdvanceAndUpdate(a);
    // Of the two ticks only this one queues the strip, since the ready tick before it draws
    // nothing; hence exactly one entry in the slot.
    ThunderInstanceAdvanceAndUpdate(a);
    ASSERT_EQ(queued(3).size(), 1u) << "slot 3";
    const SgMatrix& m = qz_guest_ptr<SgFrame>(mesh(strips(a)[0])->frame)->modelling;
    EXPECT_EQ(m.right.x, scale) << scale;
    EXPECT_EQ(m.up.y, scale) << scale;
    // The scale acts on the strip and not on its place: at scale 2 the position is still 5, 6, 7
    // and not 10, 12, 14, and at scale 0 it survives too.
    EXPECT_EQ((std::vector<float>{m.pos.x, m.pos.y, m.pos.z}), (std::vector<float>{5, 6, 7})) << scale;
    EXPECT_EQ(mesh(strips(a)[0])->drawFlags & 1, 0) << "depth test off";
  }
  ThunderInstanceDestroy(at(a));
}

// One rebuild of a waving, tilted and drifting strip, compared by bits with the console-rule
// model (thunder_model.py prints the table).
constexpr uint32_t kStraightRows[20][3] = {
    {0x3F25FD24, 0x00000000, 0x00000000}, {0xBFAD016E, 0x00000000, 0x00000000},
    {0xC01680B7, 0x00000000, 0x00000000}, {0xC05680B7, 0x00000000, 0x00000000},
    {0xC0AB405B, 0x00000000, 0x00000000}, {0x408F3182, 0x4151FDC9, 0x00000000},
    {0x402AA229, 0x415C7E27, 0x00000000}, {0x3FE18376, 0x4161BE56, 0x00000000},
    {0x3F5B853C, 0x4166FE86, 0x00000000}, {0xBF737E30, 0x41717EE4, 0x00000000},
    {0xBED1E4F0, 0x41CC3FF9, 0x00000000}, {0xC01A980B, 0x41D5808E, 0x00000000},
    {0xC05AC5C1, 0x41DA20D8, 0x00000000}, {0xC08D79BA, 0x41DEC122, 0x00000000},
    {0xC0CDA771, 0x41E801B7, 0x00000000}, {0xC05F33B3, 0x421AE1F1, 0x00000000},
    {0xC0AE71CA, 0x421ECB25, 0x00000000}, {0xC0CDDDC3, 0x4220BFBF, 0x00000000},
    {0xC0ED49BA, 0x4222B459, 0x00000000}, {0xC11610D5, 0x42269D8D, 0x00000000},
};

TEST_F(Thunder, AStraightStripRebuildMatchesTheConsoleModel) {
  ThunderParamsSpec spec;
  spec.stripCount = 1;
  spec.segmentCount = 3;
  put_block(spec);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  // Counter, colour and frame are set to what a ready tick would leave, so a single advance makes
  // the first rebuild.
  strips(a)[0].counter = 0;
  strips(a)[0].stripColor = 0xFFFFFFFF;
  at(a)->frame = 1;
  // The seed goes in after the creation, which draws a start counter. The rebuild therefore begins
  // with the first number of this sequence, as the table expects.
  effMiscRandInit(nullptr, 0x00C0FFEE);
  ThunderInstanceAdvance(at(a));
  ASSERT_EQ(strips(a)[0].counter, 1);
  const SgV3d* v = verts(strips(a)[0]);
  for (int i = 0; i < 20; ++i) {
    // Bits are compared instead of values, so a last-digit difference or a zero of the other sign
    // fails.
    EXPECT_EQ(qzpc_ee_bits(v[i].x), kStraightRows[i][0]) << "vertex " << i;
    EXPECT_EQ(qzpc_ee_bits(v[i].y), kStraightRows[i][1]) << "vertex " << i;
    EXPECT_EQ(qzpc_ee_bits(v[i].z), kStraightRows[i][2]) << "vertex " << i;
  }
  ThunderInstanceDestroy(at(a));
}

// ---- Paired bolts ----

struct PairedEntry {
  // The fields mirror the entry in guest memory: 12 bytes, with the mesh address at 0 and the
  // counter at 4. The picture test relies on the same stride and offset.
  GuestAddress block;
  int32_t counter;
  uint32_t stripColor;
};

TEST_F(Thunder, PairedBoltsMakeTheSegmentCountOdd) {
  // An even count goes up by one and a count under 3 becomes 3, so 4 gives 5 and 0 gives 3. An odd
  // number of segments has an even number of rows, which the paired shape needs: 5 segments make 6
  // rows, or 3 pairs.
  const std::pair<uint32_t, uint32_t> cases[] = {{4, 5}, {2, 3}, {0, 3}, {5, 5}, {6, 7}};
  for (auto [given, made] : cases) {
    ThunderParamsSpec spec;
    spec.segmentCount = given;
    put_block(spec, 4);
    const GuestAddress a = create();
    ASSERT_NE(a, 0u) << given;
    EXPECT_EQ(qz_guest_ptr<ThunderParams>(kBlock)->segmentCount, made) << given;
    EXPECT_EQ(qz_guest_ptr<ThunderParams>(a + 64)->segmentCount, made) << given;
    const auto* e = qz_guest_ptr<PairedEntry>(qz_guest_read32(at(a)->state));
    EXPECT_EQ(qz_guest_ptr<EffGeometryBlock>(e[0].block)->vertexCount, 5 * (made + 1)) << given;
    EXPECT_GE(e[0].counter, -4);
    EXPECT_LE(e[0].counter, -1);
    ThunderInstanceDestroy(at(a));
  }
}

// A paired strip rebuilt once from a fixed random state with the swing period `period`.
std::vector<SgV3d> paired_rows(float period, uint32_t* colours_checked) {
  // Both words are read from guest memory by the rebuild, so they are written before the instance
  // is advanced.
  std::memcpy(qz_g2h(kThunderSwingPeriod), &period, 4);
  const float range = 1.5f;
  std::memcpy(qz_g2h(kThunderPhaseRange), &range, 4);
  effMiscRandInit(nullptr, 99);
  ThunderParamsSpec spec;
  spec.stripCount = 1;
  spec.segmentCount = 5;  // 6 rows, 3 pairs
  Thunder::put_block(spec, 4);
  const GuestAddress a = eff_kind_create(kThunderKind, qz_g2h(kNodeData));
  EXPECT_NE(a, 0u);
  // The empty result fails the caller's size check before any vertex is indexed.
  if (!a) return {};
  auto* e = qz_guest_ptr<PairedEntry>(qz_guest_read32(qz_guest_ptr<EffThunderInstance>(a)->state));
  e->counter = -1;
  // Seeded again after the creation so that two calls with different periods rebuild from the same
  // random numbers, and any difference in shape comes from the period.
  effMiscRandInit(nullptr, 7);
  ThunderInstanceAdvance(qz_guest_ptr<EffThunderInstance>(a));
  ThunderInstanceAdvance(qz_guest_ptr<EffThunderInstance>(a));
  EXPECT_EQ(e->counter, 1);
  auto* b = qz_guest_ptr<EffGeometryBlock>(e->block);
  auto* g = qz_guest_ptr<SgpGeometry>(qz_guest_ptr<SgpAtomic>(b->atomic)->geometry);
  const auto* v = qz_guest_ptr<SgV3d>(qz_guest_ptr<SgpMorphTarget>(g->morphTarget)->verts);
  // Copied out because the mesh goes with the instance below. Six rows of five vertices make 30.
  std::vector<SgV3d> out(v, v + 30);
  // Rows 2k + 1 and 2k + 2 meet at a corner and carry the same colours.
  const auto* c = qz_guest_ptr<uint8_t>(g->preLitLum);
  for (int r : {1, 3}) {
    EXPECT_EQ(std::memcmp(c + 20 * r, c + 20 * (r + 1), 20), 0) << "rows " << r << ", " << r + 1;
    ++*colours_checked;
  }
  ThunderInstanceDestroy(qz_guest_ptr<EffThunderInstance>(a));
  return out;
}

float distance(const SgV3d& a, const SgV3d& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

TEST_F(Thunder, PairedPiecesPivotOnTheirEdgesAndSwingByThePeriodRead) {
  uint32_t checked = 0;
  const std::vector<SgV3d> v = paired_rows(0.8f, &checked);
  ASSERT_EQ(v.size(), 30u);
  EXPECT_EQ(checked, 2u);
  // The first piece runs straight along the axis: the same x and z, L0 = (40 + 40) / 5 = 16 up.
  EXPECT_EQ(v[7].x, v[2].x);
  EXPECT_EQ(v[7].z, v[2].z);
  EXPECT_EQ(v[7].y, qzpc_ee_add(v[2].y, 16.0f));
  // Within a piece both rows share one side vector: the row offsets are alike.
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(distance(v[10 * k], v[10 * k + 2]), distance(v[10 * k + 5], v[10 * k + 7]), 1e-4) << "pair " << k;
  // Each next piece starts on an edge vertex of the piece before.
  for (int k = 0; k < 2; ++k) {
    // For k = 0 these are the first vertices of rows 1 and 2, at 5 and 10; adding 4 gives the
    // opposite edge. A piece may pivot on either edge, so the smaller distance is taken. In the
    // table below, the first corner shares vertices 9 and 14, the second 15 and 20. Their y values
    // differ in the last bit, hence the tolerance.
    const int last = 5 * (2 * k + 1), next = 5 * (2 * k + 2);
    const float shared = std::min(distance(v[last], v[next]), distance(v[last + 4], v[next + 4]));
    EXPECT_LT(shared, 1e-3f) << "corner " << k;
  }
  // An odd swing period at 0x7CAE58 changes the swing: it is read.
  const std::vector<SgV3d> odd = paired_rows(0.3f, &checked);
  ASSERT_EQ(odd.size(), 30u);
  EXPECT_EQ(odd[7].y, v[7].y) << "the first piece does not swing";
  // Vertex 22 is the centre of row 4, the first row of the third piece.
  EXPECT_NE(odd[22].x, v[22].x) << "the later pieces do";
}

// A paired strip's rebuild compared by bits with the console-rule model (thunder_model.py).
constexpr uint32_t kPairedRows[30][3] = {
    {0x4033967B, 0x00000000, 0x00000000}, {0x3F4E59ED, 0x00000000, 0x00000000},
    {0xBE46984B, 0x00000000, 0x00000000}, {0xBF98D309, 0x00000000, 0x00000000},
    {0xC04C6984, 0x00000000, 0x00000000}, {0x4033967B, 0x41800000, 0x00000000},
    {0x3F4E59ED, 0x41800000, 0x00000000}, {0xBE46984B, 0x41800000, 0x00000000},
    {0xBF98D309, 0x41800000, 0x00000000}, {0xC04C6984, 0x41800000, 0x00000000},
    {0x402DC4E0, 0x4188530E, 0x00000000}, {0x3F3ED5A6, 0x41858CB4, 0x00000000},
    {0xBE752520, 0x41842987, 0x00000000}, {0xBF9CB41B, 0x4182C659, 0x00000000},
    {0xC04C6984, 0x417FFFFF, 0x00000000}, {0xBD012240, 0x4201812C, 0x00000000},
    {0xC00013FF, 0x42001DFF, 0x00000000}, {0xC03F1BBB, 0x41FED8D1, 0x00000000},
    {0xC07E2376, 0x41FD75A3, 0x00000000}, {0xC0BE1976, 0x41FAAF49, 0x00000000},
    {0xBD012240, 0x4201812B, 0x00000000}, {0xC0020316, 0x42016DF0, 0x00000000},
    {0xC042025E, 0x42016453, 0x00000000}, {0xC08100D2, 0x42015AB5, 0x00000000},
    {0xC0C10019, 0x4201477A, 0x00000000}, {0xBE0D4760, 0x4240300B, 0x00000000},
    {0xC008D303, 0x42401CD0, 0x00000000}, {0xC048D24B, 0x42401333, 0x00000000},
    {0xC08468C9, 0x42400995, 0x00000000}, {0xC0C46810, 0x423FF65A, 0x00000000},
};

TEST_F(Thunder, APairedRebuildMatchesTheConsoleModel) {
  ThunderParamsSpec spec;
  spec.stripCount = 1;
  spec.segmentCount = 5;
  put_block(spec, 4);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  auto* e = qz_guest_ptr<PairedEntry>(qz_guest_read32(at(a)->state));
  // As in the straight rebuild, the ready tick is skipped by setting its results by hand, and the
  // seed follows the creation.
  e->counter = 0;
  e->stripColor = 0xFFFFFFFF;
  at(a)->frame = 1;
  effMiscRandInit(nullptr, 0x5EED5EED);
  ThunderInstanceAdvance(at(a));
  ASSERT_EQ(e->counter, 1);
  const SgV3d* v = verts(*e);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(qzpc_ee_bits(v[i].x), kPairedRows[i][0]) << "vertex " << i;
    EXPECT_EQ(qzpc_ee_bits(v[i].y), kPairedRows[i][1]) << "vertex " << i;
    EXPECT_EQ(qzpc_ee_bits(v[i].z), kPairedRows[i][2]) << "vertex " << i;
  }
  ThunderInstanceDestroy(at(a));
}

// ---- Orbit bolt ----

TEST_F(Thunder, OrbitInitDrawsRadiiAndStartCounters) {
  // Life 0 and life 10 take different paths at creation: without a life there is no span to spread
  // a radius change over, so one random number fewer is drawn and the strip counters start one
  // number earlier.
  for (uint32_t life : {0u, 10u}) {
    ThunderParamsSpec spec;
    spec.stripCount = 3;
    spec.life = life;
    put_block(spec, 3);
    EffRandState replay = state();
    const GuestAddress a = create();
    ASSERT_NE(a, 0u);
    const auto* set = qz_guest_ptr<ThunderOrbitSet>(at(a)->state);
    EXPECT_EQ(set->self, at(a)->state);
    EXPECT_EQ(set->strips, at(a)->state + 16);
    // The factor is 0.5 plus half the draw. A draw of 0.4 gives 20 x 0.7 = 14.
    const float r0 = 20.0f * qzpc_ee_add(0.5f, effMiscRandFloat(&replay) * 0.5f);
    EXPECT_EQ(qzpc_ee_bits(set->radius), qzpc_ee_bits(r0)) << life;
    if (life == 0) {
      EXPECT_EQ(set->radiusStep, 0.0f) << "no end radius is drawn";
    } else {
      const float r1 = 40.0f * qzpc_ee_add(0.5f, effMiscRandFloat(&replay) * 0.5f);
      // The change of radius is spread evenly over the life. With a start of 14 and an end of 28,
      // a life of 10 gives 1.4 per tick.
      EXPECT_EQ(qzpc_ee_bits(set->radiusStep), qzpc_ee_bits(qzpc_ee_div(qzpc_ee_sub(r1, r0), 10.0f)));
    }
    const auto* s = qz_guest_ptr<ThunderOrbitStrip>(set->strips);
    // The mask is 7 here, so orbit strips start between -8 and -1, a wider spread than the -4 to
    // -1 of the other variants. The draws come after those for the radii.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s[i].counter, -1 - int32_t(effMiscRand(&replay) & 7)) << life << " " << i;
    EXPECT_EQ(std::memcmp(&replay, qz_g2h(kEffRandGlobalState), 16), 0) << life;
    // Every tick moves the radius by its step.
    const float before = set->radius;
    ThunderInstanceAdvance(at(a));
    EXPECT_EQ(qzpc_ee_bits(set->radius), qzpc_ee_bits(qzpc_ee_add(before, set->radiusStep)));
    ThunderInstanceDestroy(at(a));
  }
}

TEST_F(Thunder, AnOrbitStripStartsOnItsTippedCircle) {
  for (uint8_t tilted : {uint8_t(0), uint8_t(1)}) {
    ThunderParamsSpec spec;
    spec.stripCount = 1;
    spec.orbitTilted = tilted;
    // With no life the radius step is 0, so the circle keeps its size over both advances and the
    // distances below can be held against one radius.
    spec.life = 0;
    put_block(spec, 3);
    const GuestAddress a = create();
    ASSERT_NE(a, 0u);
    auto* set = qz_guest_ptr<ThunderOrbitSet>(at(a)->state);
    auto& s = qz_guest_ptr<ThunderOrbitStrip>(set->strips)[0];
    s.counter = -1;
    EffRandState replay = state();
    ThunderInstanceAdvance(at(a));
    // Speed, the pitch draw, the lift only when tilted, the yaw draw.
    const float speed = 0.1f * qzpc_ee_add(0.5f, effMiscRandFloat(&replay) * 0.5f);
    float u = qzpc_ee_sub(effMiscRandFloat(&replay), 0.5f);
    // The draw is centred on 0 and doubled, then scaled to the allowed angle: a quarter of pi when
    // tilted, a full pi otherwise. A draw of 0.75 gives half of that angle.
    const float pitch = qzpc_ee_add(u, u) * (tilted ? 0.7853982f : 3.1415927f);
    // The order matters: the lift takes its number between pitch and yaw. Drawing it for an
    // untilted strip as well would shift the yaw to the following number.
    const float lift = tilted ? effMiscRandFloat(&replay) * 5.0f : 0.0f;
    u = qzpc_ee_sub(effMiscRandFloat(&replay), 0.5f);
    const float yaw = qzpc_ee_add(u, u) * 3.1415927f;
    EXPECT_EQ(std::memcmp(&replay, qz_g2h(kEffRandGlobalState), 16), 0) << int(tilted);
    EXPECT_EQ(qzpc_ee_bits(s.speed), qzpc_ee_bits(speed));
    EXPECT_EQ(qzpc_ee_bits(s.pitch), qzpc_ee_bits(pitch));
    EXPECT_EQ(qzpc_ee_bits(s.yaw), qzpc_ee_bits(yaw));
    EXPECT_EQ(qzpc_ee_bits(s.lift), qzpc_ee_bits(lift));
    EXPECT_EQ(s.counter, 0);
    EXPECT_EQ(s.stripColor, 0xFFFFFFFFu);
    // The anchor is the circle's angle-0 point: on the circle of the radius.
    const SgV3d anchor{s.anchor[0], s.anchor[1], s.anchor[2]};
    EXPECT_NEAR(distance(anchor, SgV3d{0, 0, 0}), set->radius, 1e-3f);
    // The first rebuild starts where the point has moved to (n = 1), lifted, and moves the anchor.
    const float rho = set->radius;
    ThunderInstanceAdvance(at(a));
    ASSERT_EQ(s.counter, 1);
    const SgV3d e{s.anchor[0], s.anchor[1], s.anchor[2]};
    EXPECT_NEAR(distance(e, SgV3d{0, 0, 0}), rho, 1e-3f);
    EXPECT_NE(distance(e, anchor), 0.0f);
    // Vertex 2 is the centre of the first row. The lift is added to the vertices only; the anchor
    // stays on the unlifted circle, as the distance check above shows.
    const SgV3d mid = verts(s)[2];
    EXPECT_EQ(mid.x, e.x);
    EXPECT_EQ(mid.y, qzpc_ee_add(e.y, s.lift));
    EXPECT_EQ(mid.z, e.z);
    ThunderInstanceDestroy(at(a));
  }
}

// The first rebuild of an orbit strip, tipped freely and tilted, compared by bits with the
// console-rule model (thunder_model.py prints the tables).
constexpr uint32_t kOrbitRows[20][3] = {
    {0xC13B0EDE, 0x3E8C23E6, 0xC0BA6AC3}, {0xC11C7C4E, 0xBEA24B0B, 0xC0BA6AC3},
    {0xC10D3307, 0xBF1CC142, 0xC0BA6AC3}, {0xC0FBD37E, 0xBF685CFE, 0xC0BA6AC3},
    {0xC0BEAE5F, 0xBFBFCA3B, 0xC0BA6AC3}, {0xC13F8178, 0xBEBDF6B2, 0xC0AC63AA},
    {0xC120137F, 0xBF56648F, 0xC0AF17AC}, {0xC1105C84, 0xBF890C95, 0xC0B071AD},
    {0xC100A587, 0xBFA6E6E3, 0xC0B1CBAE}, {0xC0C26F1E, 0xBFE29B7E, 0xC0B47FB0},
    {0xC1413D49, 0xBF5AB5A9, 0xC0A40F42}, {0xC12154C7, 0xBF97FADD, 0xC0A91003},
    {0xC1116087, 0xBFAD4AE1, 0xC0AB9064}, {0xC1016C46, 0xBFC29AE6, 0xC0AE10C5},
    {0xC0C30789, 0xBFED3AEF, 0xC0B31186}, {0xC14364EF, 0xBFCEB78D, 0xC095EFE1},
    {0xC1235C19, 0xBFF3A2F3, 0xC09BC480}, {0xC11357AF, 0xC0030C53, 0xC09EAED0},
    {0xC1035344, 0xC00C472C, 0xC0A19920}, {0xC0C694DE, 0xC01EBCDF, 0xC0A76DC0},
};
constexpr uint32_t kTiltedOrbitRows[20][3] = {
    {0xC1569358, 0x40619919, 0xBFC1CAD5}, {0xC1374843, 0x407C59AD, 0xBFC1CAD5},
    {0xC127A2B9, 0x4084DCFC, 0xBFC1CAD5}, {0xC117FD2E, 0x408B8D21, 0xBFC1CAD5},
    {0xC0F16434, 0x4098ED6B, 0xBFC1CAD5}, {0xC155B3AB, 0x404D9E69, 0xBFF8CC67},
    {0xC135FB57, 0x405E9CDC, 0xC009D515}, {0xC1261F2D, 0x40671C17, 0xC0108C85},
    {0xC1164303, 0x406F9B50, 0xC01743F6}, {0xC0ED155F, 0x40804CE1, 0xC024B2D8},
    {0xC154083F, 0x4026BFE8, 0xC01B8986}, {0xC134BB25, 0x40417E99, 0xC02128AB},
    {0xC1251498, 0x404EDDF3, 0xC023F83D}, {0xC1156E0A, 0x405C3D4B, 0xC026C7D0},
    {0xC0EC41E1, 0x4076FBFB, 0xC02C66F7}, {0xC15124AD, 0x4012CD5C, 0xC0475715},
    {0xC131A147, 0x402C1523, 0xC0502D83}, {0xC121DF94, 0x4038B908, 0xC05498B9},
    {0xC1121DDF, 0x40455CEB, 0xC05903F0}, {0xC0E534F4, 0x405EA4B0, 0xC061DA5F},
};
// Pitch, yaw and lift, with the untilted strip first. Both rows come from the same seed, so the
// pitches stem from one draw and the tilted one is exactly a quarter of the other. The yaws differ
// because the lift used up a number in between.
constexpr uint32_t kOrbitTip[2][3] = {{0x400695DC, 0x402189D4, 0x00000000}, {0x3F0695DC, 0x40439857, 0x4090462A}};

TEST_F(Thunder, OrbitRebuildsMatchTheConsoleModel) {
  for (uint8_t tilted : {uint8_t(0), uint8_t(1)}) {
    ThunderParamsSpec spec;
    spec.stripCount = 1;
    spec.segmentCount = 3;
    spec.orbitTilted = tilted;
    put_block(spec, 3);
    // Seeded before the creation this time, because the radii drawn there shape the rows as well.
    // The number of draws during creation is thus part of what the tables fix.
    effMiscRandInit(nullptr, 0x0BADF00D);
    const GuestAddress a = create();
    ASSERT_NE(a, 0u);
    auto& s = qz_guest_ptr<ThunderOrbitStrip>(qz_guest_ptr<ThunderOrbitSet>(at(a)->state)->strips)[0];
    s.counter = -1;
    ThunderInstanceAdvance(at(a));
    ThunderInstanceAdvance(at(a));
    ASSERT_EQ(s.counter, 1);
    EXPECT_EQ(qzpc_ee_bits(s.pitch), kOrbitTip[tilted][0]);
    EXPECT_EQ(qzpc_ee_bits(s.yaw), kOrbitTip[tilted][1]);
    EXPECT_EQ(qzpc_ee_bits(s.lift), kOrbitTip[tilted][2]);
    const auto& rows = tilted ? kTiltedOrbitRows : kOrbitRows;
    const SgV3d* v = verts(s);
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(qzpc_ee_bits(v[i].x), rows[i][0]) << int(tilted) << " vertex " << i;
      EXPECT_EQ(qzpc_ee_bits(v[i].y), rows[i][1]) << int(tilted) << " vertex " << i;
      EXPECT_EQ(qzpc_ee_bits(v[i].z), rows[i][2]) << int(tilted) << " vertex " << i;
    }
    ThunderInstanceDestroy(at(a));
  }
}

TEST_F(Thunder, AnOrbitThatDoesNotMoveStaysFinite) {
  ThunderParamsSpec spec;
  spec.stripCount = 1;
  // Without speed or acceleration the point on the circle stays where it is from step to step, so
  // the distance between neighbouring points, from which a direction would be taken, is zero.
  spec.orbitSpeed = 0.0f;
  spec.orbitAccel = 0.0f;
  put_block(spec, 3);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  auto& s = qz_guest_ptr<ThunderOrbitStrip>(qz_guest_ptr<ThunderOrbitSet>(at(a)->state)->strips)[0];
  s.counter = -1;
  for (int i = 0; i < 3; ++i) {
    effQueueClearAll();  // as the layer draw does every frame
    ThunderInstanceAdvanceAndUpdate(a);
  }
  ASSERT_EQ(s.counter, 2);
  for (int j = 0; j < 25; ++j) {
    const SgV3d& p = verts(s)[j];
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << j;
  }
  // Exactly one entry: the queue was emptied before the last tick, which drew the single strip.
  EXPECT_EQ(queued(0).size(), 1u);
  ThunderInstanceDestroy(at(a));
}

// ---- Pictures ----

// Each variant with three strips in mid-flash, plotted flat with their vertex colours modulated by
// the material colour the queue step wrote: "thunder-<variant>.png" at 640 x 448.
TEST_F(Thunder, PicturesOfTheThreeBolts) {
  plant_console_data(0.1f, 0.5f);
  const float period = 1.2f, range = 3.1415927f;
  std::memcpy(qz_g2h(kThunderSwingPeriod), &period, 4);
  std::memcpy(qz_g2h(kThunderPhaseRange), &range, 4);
  struct Case {
    uint16_t variant;
    const char* file;
    uint32_t stride, counter_at;
  };
  // Stride and counter offset let one loop handle the three entry layouts through raw guest words.
  // The mesh address is word 0 in each of them.
  const Case cases[] = {{1, "thunder-straight.png", 16, 4}, {3, "thunder-orbit.png", 48, 20}, {4, "thunder-paired.png", 12, 4}};
  for (const Case& k : cases) {
    put_block(epltest::thunder_picture_spec(), k.variant);
    const GuestAddress a = create();
    ASSERT_NE(a, 0u) << k.file;
    const GuestAddress entries = qz_guest_read32(at(a)->state);  // word 0 of every set
    for (int i = 0; i < 3; ++i) qz_guest_write32(entries + k.stride * i + k.counter_at, uint32_t(-1));
    // Three ticks bring every strip from -1 to 2, the middle of its flash. The check below asks
    // only for a positive counter, the range in which strips are drawn.
    for (int t = 0; t < 3; ++t) {
      effQueueClearAll();
      ThunderInstanceAdvanceAndUpdate(a);
    }
    std::vector<effplot::Vertex> all;
    uint32_t per_strip = 0;
    for (int i = 0; i < 3; ++i) {
      const GuestAddress e = entries + k.stride * i;
      ASSERT_GT(int32_t(qz_guest_read32(e + k.counter_at)), 0) << k.file << " strip " << i;
      auto* b = qz_guest_ptr<EffGeometryBlock>(qz_guest_read32(e));
      SgpGeometry* g = geometry_of(b->atomic);
      const auto* v = qz_guest_ptr<SgV3d>(qz_guest_ptr<SgpMorphTarget>(g->morphTarget)->verts);
      const auto* c = qz_guest_ptr<uint8_t>(g->preLitLum);
      const uint8_t* m = qz_guest_ptr<SgpMaterial>(b->material)->colour;
      for (int j = 0; j < g->numVertices; ++j) {
        effplot::Vertex p{v[j].x, v[j].y, {}};
        // Both factors are 0 to 255, so the product is divided by 255 to stay a byte: 128 x 127 /
        // 255 is 63 after the fraction is dropped.
        for (int q = 0; q < 4; ++q) p.rgba[q] = uint8_t(c[4 * j + q] * m[q] / 255);
        all.push_back(p);
      }
      per_strip = uint32_t(g->numVertices);
    }
    effplot::Plot plot = effplot::plot_around(all, 640, 448);
    const int16_t* pattern = qz_guest_ptr<int16_t>(kThunderStripPattern);
    // The pattern holds eight triangles as vertex offsets from the first vertex of a segment. A
    // segment needs the row after it, so the last row starts none: four rows give segments 0 to 2.
    for (uint32_t i = 0; i < 3; ++i)
      for (uint32_t seg = 0; seg + 1 < per_strip / 5; ++seg)
        for (int tri = 0; tri < 8; ++tri)
          plot.triangle(all[per_strip * i + 5 * seg + pattern[3 * tri]], all[per_strip * i + 5 * seg + pattern[3 * tri + 1]],
                        all[per_strip * i + 5 * seg + pattern[3 * tri + 2]]);
    EXPECT_GT(plot.lit(), 2000u) << k.file << ": the strips cover part of the picture";
    EXPECT_TRUE(put_test_png(k.file, plot.rgba().data(), plot.width(), plot.height(), true));
    ThunderInstanceDestroy(at(a));
  }
}

// ---- Through the effect tree ----

// An effect file with a straight bolt node and a node naming the empty row 2: the tree's advance
// and queue reach the bolt through the kind table and skip the refused node.
TEST_F(Thunder, AnEffectTreeRunsABoltAndSkipsARefusedNode) {
  qz_guest_write32(engine_words::kScratchTop, 0x6D0000);
  qz_guest_write32(engine_words::kScratchBottom, 0x6C0000);
  epltest::EplImage image;
  image.nodes.resize(2);
  image.nodes[0].kind = kThunderKind, image.nodes[0].variant = 1;
  image.nodes[1].kind = kThunderKind, image.nodes[1].variant = 2;
  std::vector<uint8_t> bytes = image.build();
  ThunderParamsSpec spec;
  spec.stripCount = 2;
  spec.restartWait = 1;
  const std::vector<uint8_t> params = spec.build();
  // Rounds the end of the image up to a multiple of 16, so 100 becomes 112. A block off a 4-byte
  // boundary would be refused.
  const uint32_t params_at = uint32_t(bytes.size() + 15) & ~15u;
  bytes.resize(params_at + params.size());
  std::memcpy(bytes.data() + params_at, params.data(), params.size());
  for (uint32_t i = 0; i < 2; ++i) {
    const uint32_t data = epltest::epl_data_offset(2, i);
    // The offset counts from the node's own data, so the two nodes store different numbers for the
    // same block. The second node therefore has valid parameters, and its refusal comes from the
    // variant alone.
    const uint32_t offset = params_at - data;
    std::memcpy(bytes.data() + data + 16, &offset, 4);
  }
  constexpr GuestAddress kImage = 0x500000;
  std::memcpy(qz_g2h(kImage), bytes.data(), bytes.size());
  const uint32_t live = arena().live;
  const GuestAddress root = effTreeInstance(kImage, uint32_t(bytes.size()));
  ASSERT_NE(root, 0u);
  std::vector<GuestAddress> instances;
  for (GuestAddress n = qz_guest_ptr<EffNodeHeader>(root)->firstNode; n; n = qz_guest_ptr<EffNode>(n)->next)
    instances.push_back(qz_guest_ptr<EffNodeKind>(qz_guest_ptr<EffNode>(n)->kindObject)->instance);
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_NE(instances[0], 0u);
  EXPECT_EQ(instances[1], 0u) << "row 2 is refused";
  size_t drawn = 0;
  // A strip may start as low as -4 and its ready tick draws nothing, so early frames can be empty.
  // The test sums over twelve frames instead of expecting a strip in a given one.
  for (int f = 0; f < 12; ++f) {
    effQueueClearAll();
    FUN_003257a0(root);
    drawn += queued(0).size();
  }
  EXPECT_GT(drawn, 0u) << "the bolt's strips were queued";
  // The restart also passes over the node whose instance is 0, which must do no harm, and the tree
  // is then freed straight from its restarted state.
  FUN_00325b80(root);  // restart
  FUN_003257e0(root);
  EXPECT_LE(arena().live, live);
}

}  // namespace
