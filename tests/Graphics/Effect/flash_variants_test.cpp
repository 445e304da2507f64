// Flash variants 1 to 6 on the real engine: rows reached through the variant table's patch rows,
// driven as the kind's instance layer drives them (advance, frame + 1, queue while the frame is
// above 0) on instances the tests build; the shared slot life cycle, each emitter's special rules,
// the random draws per started piece, hostile blocks, and plots of one flash of each variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_flash.h"
#include "effect_queue_walk.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "effect_engine_fixture.h"
#include "effect_plot.h"
#include "epl_builder.h"
#include "flash_console.h"
#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_frame.h"
#include "sg/sg_material.h"
#include "test_picture.h"

namespace {

using epltest::FlashHostile;
using epltest::FlashParamsSpec;
using epltest::flash_spec;
using sgtest::arena;

constexpr GuestAddress kBlock = 0x6B9000;  // the node's parameter block, guard words after it
constexpr uint32_t kGuard = 0xA5A5A5A5;

class FlashVariants : public efftest::EffEngine {
 public:
  void SetUp() override {
    EffEngine::SetUp();
    flashtest::plant_console_data();
    effMiscRandInit(nullptr, 0x12345678);
    kwlnSetDrawLayer(2);
    effQueueClearAll();
  }
  static void put_block(const FlashParamsSpec& spec) {
    const std::vector<uint8_t> b = spec.build();
    std::memcpy(qz_g2h(kBlock), b.data(), b.size());
    for (uint32_t i = 0; i < 16; ++i) qz_guest_write32(kBlock + uint32_t(b.size()) + 4 * i, kGuard);
  }
  static bool guards_intact(const FlashParamsSpec& spec) {
    for (uint32_t i = 0; i < 16; ++i)
      if (qz_guest_read32(kBlock + spec.size() + 4 * i) != kGuard) return false;
    return true;
  }
  // The block at kBlock made into an instance (0 when refused).
  static GuestAddress create(const FlashParamsSpec& spec, GuestAddress image = 0) {
    put_block(spec);
    return flashtest::create_instance(spec.node_variant(), kBlock, image);
  }
  static FlashQuadInstance* at(GuestAddress a) { return qz_guest_ptr<FlashQuadInstance>(a); }
  static FlashSlotParams* params(GuestAddress a) { return qz_guest_ptr<FlashSlotParams>(at(a)->params); }
  static EffFlashBlock* block(GuestAddress a) { return qz_guest_ptr<EffFlashBlock>(at(a)->block); }
  static EffGeometryBlock* mesh(GuestAddress a) { return qz_guest_ptr<EffGeometryBlock>(block(a)->geometry); }
  static SgpGeometry* geo(GuestAddress a) { return geometry_of(mesh(a)->atomic); }
  static const SgV3d* verts(GuestAddress a) {
    return qz_guest_ptr<SgV3d>(qz_guest_ptr<SgpMorphTarget>(geo(a)->morphTarget)->verts);
  }
  static const uint32_t* colours(GuestAddress a) { return qz_guest_ptr<uint32_t>(geo(a)->preLitLum); }
  static const float* uvs(GuestAddress a) { return qz_guest_ptr<float>(geo(a)->texCoords[0]); }
  static int32_t age(GuestAddress a, uint32_t slot_bytes, uint32_t i) {
    return int32_t(qz_guest_read32(block(a)->elements + slot_bytes * i));
  }
  static void tick(GuestAddress a) { effKindInstanceAdvanceAndQueue(kFlashLayout, kFlashVariants, a); }
  static void destroy(GuestAddress a) { effKindInstanceDestroy(kFlashLayout, kFlashVariants, a, at(a)->block); }
  static std::vector<GuestAddress> queued(uint32_t slot) {
    return queued_atomics(2, slot);
  }
  static EffRandState state() { return *qz_guest_ptr<EffRandState>(kEffRandGlobalState); }
  static bool same_state(const EffRandState& s) { return std::memcmp(&s, qz_g2h(kEffRandGlobalState), 16) == 0; }
  static bool slot_at_origin(GuestAddress a, uint32_t v, uint32_t i) {
    for (uint32_t j = 0; j < v; ++j) {
      const SgV3d& p = verts(a)[v * i + j];
      if (p.x != 0.0f || p.y != 0.0f || p.z != 0.0f) return false;
    }
    return true;
  }
};

constexpr uint32_t kVertices[7] = {0, 5, 13, 13, 4, 4, 4};
constexpr uint32_t kSlotBytes[7] = {0, 24, 28, 44, 24, 24, 40};

TEST_F(FlashVariants, CreateBuildsTheBlockGeometryAndWaitingSlots) {
  for (uint16_t variant = 1; variant <= 6; ++variant) {
    FlashParamsSpec spec = flash_spec(variant);
    spec.slotCount = 3;
    const GuestAddress a = create(spec);
    ASSERT_NE(a, 0u) << variant;
    const EffFlashBlock* b = block(a);
    EXPECT_EQ(b->elements, at(a)->block + 16) << variant;
    EXPECT_EQ(b->self, at(a)->block) << variant;
    EXPECT_EQ(mesh(a)->vertexCount, 3 * kVertices[variant]) << variant;
    EXPECT_EQ(uint32_t(mesh(a)->formatFlags), variant <= 3 ? 0x48u : 0x4Cu) << variant;
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(age(a, kSlotBytes[variant], i), -1) << variant;
    EXPECT_TRUE(slot_at_origin(a, 3 * kVertices[variant], 0)) << variant;
    // The index table is applied to every slot with its first vertex added.
    const SgpTriangle* tri = sg_geometry_triangles(geo(a));
    const int16_t* pattern = qz_guest_ptr<int16_t>(flashtest::index_table(variant));
    const uint32_t per_slot = uint32_t(mesh(a)->triangleCount) / 3;
    EXPECT_EQ(tri[per_slot * 2].vertIndex[0], pattern[0] + 2 * kVertices[variant]) << variant;
    EXPECT_TRUE(guards_intact(spec)) << variant;
    destroy(a);
  }
}

// The queue colour: instance colour times the sampled colour, alpha 255 stored as 254.
TEST_F(FlashVariants, MaterialAlphaNeverReaches255) {
  struct Case {
    uint32_t packed, start, alpha;
  };
  const Case cases[] = {{0xFFFFFFFFu, 0xFFFFFFFFu, 255}, {0x80FF4020u, 0xFF80FF10u, 200}, {0xFFFFFFFFu, 0x00FFFFFFu, 0}};
  for (const Case& k : cases) {
    FlashParamsSpec spec = flash_spec(1);
    spec.startColor = k.start;
    spec.alpha = k.alpha;
    spec.queueSlot = 4;
    const GuestAddress a = create(spec);
    ASSERT_NE(a, 0u);
    at(a)->packedColor = k.packed;
    effQueueClearAll();
    tick(a);
    ASSERT_EQ(queued(4).size(), 1u);
    const uint32_t sampled = mdlEffectSamplePackedColor(&params(a)->head.colorKeys, &params(a)->head.envelope, 1, 0);
    const uint8_t* m = qz_guest_ptr<SgpMaterial>(mesh(a)->material)->colour;
    const float u = qzpc_ee_float(kEffColorScaleBits);
    for (int i = 0; i < 4; ++i) {
      const float own = float((k.packed >> (8 * i)) & 0xFF) * u, keyed = float((sampled >> (8 * i)) & 0xFF) * u;
      int want = qzpc_ee_ftoi((own * keyed) * 255.0f) & 0xFF;
      if (i == 3 && want == 255) want = 254;
      EXPECT_EQ(m[i], want) << std::hex << k.packed << " channel " << i;
    }
    EXPECT_LE(m[3], 254);
    destroy(a);
  }
}

TEST_F(FlashVariants, DurationFiveRunsFramesZeroToFive) {
  FlashParamsSpec spec = flash_spec(1);
  spec.duration = 5;
  spec.slotCount = 1;
  spec.spawnPerTick = 1;
  spec.slotLife = 100;
  const GuestAddress a = create(spec);
  ASSERT_NE(a, 0u);
  for (int frame = 0; frame < 9; ++frame) {
    effQueueClearAll();
    const int32_t before = age(a, 24, 0);
    tick(a);
    const bool runs = frame <= 5;
    EXPECT_EQ(age(a, 24, 0), runs ? (frame == 0 ? 0 : before + 1) : before) << "frame " << frame;
    // The queue runs after the count: at frame counter 1 to 5 (the frame it sees is frame + 1).
    EXPECT_EQ(queued(0).size(), frame + 1 <= 5 ? 1u : 0u) << "frame " << frame;
  }
  destroy(a);
}

// A slot started on a tick is drawn from the next tick on; all six variants.
TEST_F(FlashVariants, SlotsShowOneTickAfterStarting) {
  for (uint16_t variant = 1; variant <= 6; ++variant) {
    FlashParamsSpec spec = flash_spec(variant);
    spec.slotCount = 3;
    spec.spawnPerTick = 1;
    const GuestAddress a = create(spec);
    ASSERT_NE(a, 0u);
    const uint32_t v = kVertices[variant];
    tick(a);  // starts slot 0
    EXPECT_EQ(age(a, kSlotBytes[variant], 0), 0) << variant;
    EXPECT_EQ(age(a, kSlotBytes[variant], 1), -1) << variant;
    EXPECT_TRUE(slot_at_origin(a, v, 0)) << variant << ": not drawn on its start tick";
    tick(a);  // draws slot 0, starts slot 1
    EXPECT_FALSE(slot_at_origin(a, v, 0)) << variant;
    EXPECT_TRUE(slot_at_origin(a, v, 1)) << variant;
    EXPECT_EQ(age(a, kSlotBytes[variant], 0), 1) << variant;
    tick(a);
    EXPECT_FALSE(slot_at_origin(a, v, 1)) << variant;
    destroy(a);
  }
}

TEST_F(FlashVariants, DeadSlotsRespawnOrStayDeadUntilReset) {
  for (uint8_t respawn : {uint8_t(0), uint8_t(1)}) {
    FlashParamsSpec spec = flash_spec(4);
    spec.slotCount = 2;
    spec.slotLife = 3;
    spec.respawn = respawn;
    const GuestAddress a = create(spec);
    ASSERT_NE(a, 0u);
    for (int i = 0; i < 4; ++i) tick(a);  // start, ages 0, 1, 2 drawn
    EXPECT_EQ(age(a, 24, 0), 3);
    tick(a);  // age 3 = L: dies
    EXPECT_EQ(age(a, 24, 0), respawn ? -1 : -2);
    EXPECT_TRUE(slot_at_origin(a, 4, 0));
    EXPECT_EQ(colours(a)[0], 0u) << "colours zeroed too";
    tick(a);
    EXPECT_EQ(age(a, 24, 0), respawn ? 0 : -2);
    // Reset: frame 0, every slot waits, positions zero; colours and UVs stay.
    const float uv0 = uvs(a)[0];
    effKindInstanceStop(kFlashLayout, kFlashVariants, a);
    EXPECT_EQ(at(a)->frameCounter, 0);
    EXPECT_EQ(age(a, 24, 0), -1);
    EXPECT_EQ(age(a, 24, 1), -1);
    EXPECT_EQ(uvs(a)[0], uv0);
    destroy(a);
  }
}

TEST_F(FlashVariants, PrefillStartsEverySlotWithARandomAgeOnTheFirstTickOnly) {
  FlashParamsSpec spec = flash_spec(2);
  spec.slotCount = 5;
  spec.spawnPerTick = 1;
  spec.prefill = 1;
  spec.slotLife = 10;
  const GuestAddress a = create(spec);
  ASSERT_NE(a, 0u);
  EffRandState replay = state();
  tick(a);
  for (uint32_t i = 0; i < 5; ++i) {
    for (int d = 0; d < 6; ++d) effMiscRand(&replay);  // the variant's draws
    EXPECT_EQ(age(a, 28, i), int32_t(effMiscRand(&replay) % 10)) << i;
  }
  EXPECT_TRUE(same_state(replay));
  // Later ticks start at most spawnPerTick, lowest index first, at age 0.
  params(a)->respawn = 1;
  effKindInstanceStop(kFlashLayout, kFlashVariants, a);
  params(a)->prefill = 0;
  tick(a);
  EXPECT_EQ(age(a, 28, 0), 0);
  EXPECT_EQ(age(a, 28, 1), -1);
  destroy(a);
}

TEST_F(FlashVariants, NothingShowsWithoutSpawnsOrLife) {
  for (auto [spawn, life] : {std::pair{0u, 8u}, std::pair{4u, 0u}}) {
    FlashParamsSpec spec = flash_spec(5);
    spec.spawnPerTick = spawn;
    spec.slotLife = life;
    const GuestAddress a = create(spec);
    ASSERT_NE(a, 0u);
    const EffRandState before = state();
    for (int i = 0; i < 4; ++i) tick(a);
    EXPECT_TRUE(slot_at_origin(a, 4 * 4, 0)) << spawn << " " << life;
    EXPECT_EQ(age(a, 24, 0), -1);
    EXPECT_TRUE(same_state(before)) << "no draws";
    destroy(a);
  }
}

// Texture coordinates: even slots show the right half of the texture, odd slots the left.
TEST_F(FlashVariants, TexturedVariantsShowTheTwoHalvesOnNeighbouringSlots) {
  for (uint16_t variant = 4; variant <= 6; ++variant) {
    FlashParamsSpec spec = flash_spec(variant);
    spec.slotCount = 3;
    const GuestAddress a = create(spec);
    ASSERT_NE(a, 0u);
    for (uint32_t i = 0; i < 3; ++i) {
      const float u0 = i % 2 ? 0.0f : 0.5f, u1 = i % 2 ? 0.5f : 1.0f;
      const float want[8] = {u0, 0, u1, 0, u0, 1, u1, 1};
      EXPECT_EQ(std::vector<float>(uvs(a) + 8 * i, uvs(a) + 8 * i + 8), std::vector<float>(want, want + 8))
          << variant << " slot " << i;
    }
    destroy(a);
  }
}

// Effect textures 18 and 19 (0-based entries of the table), the node's image in their place, and
// no texture for a 0 entry.
TEST_F(FlashVariants, TexturesComeFromTheImageOrTheEffectTable) {
  const GuestAddress t18 = qz_h2g(qzsg_SgTextureCreate(nullptr)), t19 = qz_h2g(qzsg_SgTextureCreate(nullptr));
  qz_guest_write32(kMdlEffTextureTable + 4 * 18, t18);
  qz_guest_write32(kMdlEffTextureTable + 4 * 19, t19);
  struct Case {
    uint16_t variant;
    GuestAddress want;
  };
  for (const Case& k : {Case{4, t18}, Case{5, t19}, Case{6, t18}}) {
    const GuestAddress a = create(flash_spec(k.variant));
    ASSERT_NE(a, 0u);
    EXPECT_EQ(qz_guest_ptr<SgpMaterial>(mesh(a)->material)->texture, k.want) << k.variant;
    destroy(a);
  }
  const GuestAddress a = create(flash_spec(4), 0x6BA000);  // an image: a texture of its own
  ASSERT_NE(a, 0u);
  const GuestAddress own = qz_guest_ptr<SgpMaterial>(mesh(a)->material)->texture;
  EXPECT_NE(own, 0u);
  EXPECT_NE(own, t18);
  destroy(a);
  qz_guest_write32(kMdlEffTextureTable + 4 * 19, 0);
  const GuestAddress b = create(flash_spec(5));
  ASSERT_NE(b, 0u);
  EXPECT_EQ(qz_guest_ptr<SgpMaterial>(mesh(b)->material)->texture, 0u);
  destroy(b);
  qz_guest_write32(kMdlEffTextureTable + 4 * 18, 0);
  qzsg_SgTextureDestroy(qz_g2h(t18));
  qzsg_SgTextureDestroy(qz_g2h(t19));
}

TEST_F(FlashVariants, CloneResetAndFreeGiveBackWhatTheyTake) {
  // The engine's free lists settle on the first mesh made and destroyed.
  destroy(create(flash_spec(1)));
  for (uint16_t variant = 1; variant <= 6; ++variant) {
    const uint32_t live = arena().live;
    const GuestAddress a = create(flash_spec(variant));
    ASSERT_NE(a, 0u);
    for (int i = 0; i < 3; ++i) tick(a);
    const uint32_t one = arena().live;
    const GuestAddress c = flashtest::clone_instance(a);
    ASSERT_NE(c, 0u) << variant;
    EXPECT_NE(block(c)->geometry, block(a)->geometry);
    EXPECT_EQ(age(c, kSlotBytes[variant], 0), -1) << "a clone's slots start waiting";
    EXPECT_EQ(qz_guest_ptr<SgpMaterial>(mesh(c)->material)->texture,
              qz_guest_ptr<SgpMaterial>(mesh(a)->material)->texture);
    effKindInstanceStop(kFlashLayout, kFlashVariants, a);
    destroy(c);
    EXPECT_EQ(arena().live, one) << variant;
    destroy(a);
    EXPECT_EQ(arena().live, live) << variant;
  }
}

// Every row function returns at once for an instance-0 or block-0 record.
TEST_F(FlashVariants, RowsIgnoreMissingRecords) {
  const GuestAddress a = create(flash_spec(4));
  ASSERT_NE(a, 0u);
  const GuestAddress saved = at(a)->block;
  at(a)->block = 0;
  const EffRandState before = state();
  for (uint16_t variant = 1; variant <= 6; ++variant) {
    EffVariantRow row;
    ASSERT_TRUE(effVariantRowRead(kFlashVariants, variant, &row));
    for (GuestAddress target : {0u, a}) {
      effVariantRowInit(row, target);
      effVariantRowAdvance(row, target);
      effVariantRowQueue(row, target);
    }
    effVariantRowFree(row, 0);
    EXPECT_EQ(effVariantRowClone(row, 0), 0u);
    EXPECT_EQ(effVariantRowClone(row, a), 0u);
  }
  EXPECT_EQ(FlashRotatingCreateBlock(nullptr, nullptr), nullptr);
  EXPECT_TRUE(same_state(before));
  EXPECT_TRUE(queued(0).empty());
  at(a)->block = saved;
  destroy(a);
}

TEST_F(FlashVariants, HostileBlocksGiveInstanceZero) {
  struct Case {
    const char* name;
    uint16_t variant;
    FlashHostile hostile;
  };
  const Case cases[] = {
      {"variant 0", 1, FlashHostile::kVariant0},      {"variant 10", 1, FlashHostile::kVariant10},
      {"slots -1, v1", 1, FlashHostile::kSlotsMinus1}, {"slots -1, v6", 6, FlashHostile::kSlotsMinus1},
      {"slots 20000, v2", 2, FlashHostile::kSlots20000}, {"slots 20000, v4", 4, FlashHostile::kSlots20000},
  };
  for (const Case& k : cases) {
    FlashParamsSpec spec = flash_spec(k.variant);
    spec.hostile = k.hostile;
    const uint32_t live = arena().live;
    EXPECT_EQ(create(spec), 0u) << k.name;
    EXPECT_TRUE(guards_intact(spec)) << k.name;
    EXPECT_EQ(arena().live, live) << k.name << ": nothing left behind";
  }
  // Rows 7 to 9 are not bound here: refused as well.
  for (uint16_t v : {7, 8, 9}) EXPECT_EQ(flashtest::create_instance(v, kBlock, 0), 0u) << v;
  // A duration of -1 never ends: the emitter and the queue keep running.
  FlashParamsSpec spec = flash_spec(1);
  spec.hostile = FlashHostile::kDurationMinus1;
  const GuestAddress a = create(spec);
  ASSERT_NE(a, 0u);
  for (int i = 0; i < 3; ++i) {
    effQueueClearAll();
    tick(a);
    EXPECT_EQ(queued(0).size(), 1u) << "tick " << i;
  }
  EXPECT_EQ(age(a, 24, 0), 2);
  destroy(a);
}

// Draws per started piece: the variant's fields, a sign draw for 1 and 4, the prefill age.
TEST_F(FlashVariants, EachStartedPieceTakesItsDraws) {
  struct Case {
    uint16_t variant;
    uint8_t prefill;
    int draws;
  };
  const Case cases[] = {{1, 0, 5}, {2, 0, 6}, {3, 0, 8}, {4, 0, 5}, {5, 0, 5}, {6, 0, 9},
                        {1, 1, 6}, {3, 1, 9}, {6, 1, 10}};
  for (const Case& k : cases) {
    FlashParamsSpec spec = flash_spec(k.variant);
    spec.slotCount = 2;
    spec.spawnPerTick = 2;
    spec.prefill = k.prefill;
    const GuestAddress a = create(spec);
    ASSERT_NE(a, 0u);
    effMiscRandInit(nullptr, 0xBEEF0000u + k.variant);
    EffRandState replay = state();
    tick(a);
    for (int i = 0; i < 2 * k.draws; ++i) effMiscRand(&replay);
    EXPECT_TRUE(same_state(replay)) << "variant " << int(k.variant) << " prefill " << int(k.prefill);
    const EffRandState after = state();
    tick(a);  // only moves: no draws
    EXPECT_TRUE(same_state(after)) << "variant " << int(k.variant);
    destroy(a);
  }
}

// ---- Variant rules ----

// The sign draw's bit 0 flips the angular speed; vertex 3 keeps the origin; the corner alpha
// factor is 255 on even slots and 128 on odd ones, the centre alpha 0x40 and 0xFF.
TEST_F(FlashVariants, RotatingPetals) {
  FlashParamsSpec spec = flash_spec(1);
  spec.slotCount = 2;
  spec.set(0x7C, 0.0f);
  spec.innerColor = 0xFF204080u;
  spec.slotLife = 40;
  spec.slotFadeIn = 0.0f;
  spec.slotFadeOut = 1.0f;
  const GuestAddress a = create(spec);
  ASSERT_NE(a, 0u);
  EffRandState replay = state();
  tick(a);
  for (uint32_t i = 0; i < 2; ++i) {
    effMiscRand(&replay);
    const float base = 0.05f * qzpc_ee_add(qzpc_ee_add(qzpc_ee_sub(1.0f, 0.5f), 0.0f), 0.5f * effMiscRandFloat(&replay));
    const bool flip = effMiscRand(&replay) & 1;
    for (int d = 0; d < 2; ++d) effMiscRand(&replay);
    const float speed = qz_guest_ptr<FlashRotatingSlot>(block(a)->elements)[i].speed;
    EXPECT_EQ(qzpc_ee_bits(speed), qzpc_ee_bits(base) ^ (flip ? 0x80000000u : 0u)) << i;
  }
  for (int t = 0; t < 3; ++t) tick(a);
  for (uint32_t i = 0; i < 2; ++i) {
    const SgV3d& centre = verts(a)[5 * i + 3];
    EXPECT_EQ(centre.x, 0.0f);
    EXPECT_EQ(centre.z, 0.0f);
    const uint32_t* c = colours(a) + 5 * i;
    EXPECT_EQ(c[2] >> 24, i % 2 ? 128u : 255u) << "corner, slot " << i;
    EXPECT_EQ(c[4] >> 24, i % 2 ? 128u : 255u);
    EXPECT_EQ(c[2] & 0xFFFFFF, 0u);
    EXPECT_EQ(c[3] >> 24, i % 2 ? 0xFFu : 0x40u) << "centre, slot " << i;
    EXPECT_EQ(c[3] & 0xFF, 0x80u) << "inner red kept at a = 1";
    EXPECT_EQ(c[0] >> 24, 0u) << "tip alpha 0";
  }
  destroy(a);
}

// Radial speed 2 with acceleration -1: the radius grows until t = 2, then stays at r0 + 2.
TEST_F(FlashVariants, RadialSpikesStopAtTheirFarthestPoint) {
  FlashParamsSpec spec = flash_spec(2);
  spec.slotCount = 1;
  spec.slotLife = 20;
  for (uint32_t o : {0x68u, 0x70u, 0x78u, 0x80u}) spec.set(o, 0.0f);  // no spread
  spec.set(0x74, 4.0f);
  spec.set(0x7C, 2.0f);
  spec.set(0x84, -1.0f);
  const GuestAddress a = create(spec);
  ASSERT_NE(a, 0u);
  tick(a);
  const float want[6] = {4.0f, 5.5f, 6.0f, 6.0f, 6.0f, 6.0f};
  for (int t = 0; t < 6; ++t) {
    tick(a);
    const SgV3d& c = verts(a)[0];
    EXPECT_NEAR(std::sqrt(c.x * c.x + c.z * c.z), want[t], 1e-5f) << "t = " << t;
  }
  destroy(a);
}

// Reverse: starts at age L and counts down; fades in over its first slotFadeIn of life as forward.
TEST_F(FlashVariants, ReversedRadialSpikesCountDown) {
  FlashParamsSpec spec = flash_spec(2);
  spec.slotCount = 1;
  spec.slotLife = 10;
  spec.set_byte(0x88, 1);
  spec.set(0x84, 0.0f);
  const GuestAddress a = create(spec);
  ASSERT_NE(a, 0u);
  tick(a);
  EXPECT_EQ(age(a, 28, 0), 10);
  // Fin = trunc((1 - 0.75) x 10) = 2, Fout = trunc((1 - 0.25) x 10) = 7: ages 10, 9 and 8 lie
  // above Fout and fade in as (L - t) / (L - Fout) while the age falls.
  const uint32_t alpha[3] = {0, 85, 170};
  for (int i = 0; i < 3; ++i) {
    tick(a);
    EXPECT_EQ(age(a, 28, 0), 9 - i);
    EXPECT_NEAR(double(colours(a)[0] >> 24), double(alpha[i]), 1.0) << "age " << 10 - i;
  }
  destroy(a);
}

// N = 0 stores 1 in the given block and grows as N = 1: full length from the first drawn frame.
TEST_F(FlashVariants, DirectionalGrowthCountZeroIsOne) {
  FlashParamsSpec spec = flash_spec(4);
  spec.set_int(0x70, 0);
  spec.slotCount = 1;
  spec.set(0x6C, 0.0f);
  spec.set(0x74, 0.0f);
  spec.set(0x7C, 0.0f);
  const GuestAddress a = create(spec);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(int32_t(qz_guest_read32(kBlock + 0x70)), 1) << "written into the node's block";
  tick(a);
  for (int t = 0; t < 3; ++t) {
    tick(a);
    const FlashDirectionalSlot& s = qz_guest_ptr<FlashDirectionalSlot>(block(a)->elements)[0];
    EXPECT_EQ(s.growth, 16.0f);
    EXPECT_EQ(s.extent, 16.0f) << "t = " << t;
  }
  destroy(a);
}

// Prefill with N = 10 and a drawn start age of 25: extent 5 g, and it keeps it.
TEST_F(FlashVariants, DirectionalPrefillStartsPartGrown) {
  FlashParamsSpec spec = flash_spec(4);
  spec.set_int(0x70, 10);
  spec.slotCount = 1;
  spec.prefill = 1;
  spec.set(0x6C, 0.0f);
  // The prefill age is the sixth draw modulo L: L = draw - 25 gives 25.
  effMiscRandInit(nullptr, 4242);
  EffRandState replay = state();
  for (int i = 0; i < 5; ++i) effMiscRand(&replay);
  const uint32_t draw = effMiscRand(&replay);
  ASSERT_GT(draw, 100u);
  spec.slotLife = draw - 25;
  const GuestAddress a = create(spec);
  ASSERT_NE(a, 0u);
  effMiscRandInit(nullptr, 4242);
  tick(a);
  const FlashDirectionalSlot& s = qz_guest_ptr<FlashDirectionalSlot>(block(a)->elements)[0];
  ASSERT_EQ(s.age, 25);
  const float g = qzpc_ee_div(16.0f, 10.0f);
  EXPECT_EQ(s.growth, g);
  EXPECT_EQ(s.extent, 5.0f * g);
  tick(a);
  tick(a);
  EXPECT_EQ(s.extent, 5.0f * g) << "no growth at ages of N or more";
  destroy(a);
}

// Prefill with a drawn start age p above 0: length, radius and tilt start p steps on (len0 10 to
// len1 50, rad0 100 to rad1 20, c0 0 to c1 0.625 over L = 40: steps 1, -2 and 1/64, all exact).
TEST_F(FlashVariants, CenteredStripPrefillStartsItsFieldsAtTheDrawnAge) {
  FlashParamsSpec spec = flash_spec(6);
  spec.slotCount = 1;
  spec.prefill = 1;
  spec.slotLife = 40;
  for (auto [o, v] : {std::pair{0x68u, 10.0f}, {0x70u, 50.0f}, {0x78u, 100.0f}, {0x80u, 20.0f}, {0x88u, 0.0f},
                      {0x90u, 0.625f}})
    spec.set(o, v);
  for (uint32_t fraction : {0x6Cu, 0x74u, 0x7Cu, 0x84u, 0x8Cu, 0x94u}) spec.set(fraction, 0.0f);
  // The prefill age is the tenth draw modulo L (nine field draws come first).
  effMiscRandInit(nullptr, 4242);
  EffRandState replay = state();
  for (int i = 0; i < 9; ++i) effMiscRand(&replay);
  const int32_t p = int32_t(effMiscRand(&replay) % 40u);
  ASSERT_GT(p, 0);
  const GuestAddress a = create(spec);
  ASSERT_NE(a, 0u);
  effMiscRandInit(nullptr, 4242);
  tick(a);
  const FlashCenteredStripSlot& s = qz_guest_ptr<FlashCenteredStripSlot>(block(a)->elements)[0];
  ASSERT_EQ(s.age, p);
  EXPECT_EQ((std::vector<float>{s.lengthStep, s.radiusStep, s.tiltStep}), (std::vector<float>{1.0f, -2.0f, 0.015625f}));
  EXPECT_EQ((std::vector<float>{s.length, s.radius, s.tilt}),
            (std::vector<float>{10.0f + float(p), 100.0f - 2.0f * float(p), float(p) / 64.0f}))
      << "drawn start age " << p;
  // The next tick draws the blade at that length.
  tick(a);
  const SgV3d* v = verts(a);
  const float dx = v[0].x - v[2].x, dy = v[0].y - v[2].y, dz = v[0].z - v[2].z;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 10.0f + float(p), 1e-4f);
  destroy(a);
}

// The interpolated fields advance after the write: the blade drawn at age t has length
// len0 + t steps.
TEST_F(FlashVariants, CenteredStripFieldsAdvanceAfterTheWrite) {
  FlashParamsSpec spec = flash_spec(6);
  spec.slotCount = 1;
  spec.slotLife = 10;
  const GuestAddress a = create(spec);
  ASSERT_NE(a, 0u);
  tick(a);
  const FlashCenteredStripSlot s0 = qz_guest_ptr<FlashCenteredStripSlot>(block(a)->elements)[0];
  float len = s0.length;
  for (int t = 0; t < 4; ++t) {
    tick(a);
    const SgV3d* v = verts(a);
    // Vertices 0 and 2 differ by len x n (unit n).
    const float dx = v[0].x - v[2].x, dy = v[0].y - v[2].y, dz = v[0].z - v[2].z;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), len, 1e-4f) << "frame " << t;
    len = qzpc_ee_add(len, s0.lengthStep);
    EXPECT_EQ(qz_guest_ptr<FlashCenteredStripSlot>(block(a)->elements)[0].length, len);
  }
  destroy(a);
}

// ---- Bit-exact quads ----

// One slot of each variant after a few ticks from a fixed generator state, compared by bits with
// the console-rule model (flash_model.py prints the tables), with the plausible and the odd
// console data.
struct ModelCase {
  uint16_t variant;
  bool odd;
  const uint32_t* bits;  // x, y, z of each vertex, then each vertex colour
};
// IEEE adds give the same bits
constexpr uint32_t kModel1[] = {
    0x3FEDE823, 0x00000000, 0x412B0BC2, 0xC00842C0, 0x00000000, 0x412A3CAD,
    0x3EFF36D2, 0x00000000, 0x3BCF14CA, 0x00000000, 0x00000000, 0x00000000,
    0xBEFF36D2, 0x80000000, 0xBBCF14CA, 0x00C0E0FF, 0x00C0E0FF, 0xFF000000,
    0x40FF8040, 0xFF000000,
};
// IEEE adds give the same bits
constexpr uint32_t kModel2[] = {
    0x3EED7FB1, 0x00000000, 0x40E41AE0, 0x3F8FC1B0, 0x00000000, 0x40E2BB72,
    0x3F868C63, 0x00000000, 0x41003BAD, 0x3F58ED77, 0x00000000, 0x410F3CC7,
    0x3F1D171C, 0x00000000, 0x4116E07A, 0x3EA3D549, 0x00000000, 0x410FC95A,
    0xBB6CE000, 0x00000000, 0x410154D2, 0xBE480EC2, 0x00000000, 0x40E57A4D,
    0xBE2509CE, 0x00000000, 0x40B52F4F, 0x3B9FBE80, 0x00000000, 0x40849E08,
    0x3E6104A9, 0x00000000, 0x40581E37, 0x3F084250, 0x00000000, 0x408384E3,
    0x3F64C332, 0x00000000, 0x40B2FD06, 0xFFFF8040, 0x00C0E0FF, 0x00C0E0FF,
    0x00C0E0FF, 0x00C0E0FF, 0x00C0E0FF, 0x00C0E0FF, 0x00C0E0FF, 0x00C0E0FF,
    0x00C0E0FF, 0x00C0E0FF, 0x00C0E0FF, 0x00C0E0FF,
};
// IEEE adds give other bits
constexpr uint32_t kModel3[] = {
    0xBDE2D222, 0x3F70F626, 0x40D4EA59, 0x3F470CE0, 0x3F70F626, 0x40D56379,
    0x3F1991D7, 0x3FD10BD3, 0x40D54B3F, 0x3E7A6F27, 0x4014CE49, 0x40D51ACC,
    0xBDE2D222, 0x402AF279, 0x40D4EA59, 0xBEEEA0A4, 0x4014CE49, 0x40D4B9E5,
    0xBF524660, 0x3FD10BD3, 0x40D48972, 0xBF7FC169, 0x3F70F626, 0x40D47138,
    0xBF524660, 0xBE3F0858, 0x40D48972, 0xBEEEA0A4, 0xBFA83D29, 0x40D4B9E5,
    0xBDE2D222, 0xBFF06B39, 0x40D4EA59, 0x3E7A6F27, 0xBFA83D29, 0x40D51ACC,
    0x3F1991D7, 0xBE3F0858, 0x40D54B3F, 0xFFFF8040, 0x00C0E0FF, 0x00C0E0FF,
    0x00C0E0FF, 0x00C0E0FF, 0x00C0E0FF, 0x00C0E0FF, 0x00C0E0FF, 0x00C0E0FF,
    0x00C0E0FF, 0x00C0E0FF, 0x00C0E0FF, 0x00C0E0FF,
};
// IEEE adds give the same bits
constexpr uint32_t kModel4[] = {
    0x3F5C9975, 0x00000000, 0x412AD7FD, 0xBF90EA17, 0x00000000, 0x412A7072,
    0x3F7F36D2, 0x00000000, 0x3C4F14CA, 0xBF7F36D2, 0x80000000, 0xBC4F14CA,
    0x60C0E0FF, 0x60C0E0FF, 0xC0FF8040, 0xC0FF8040,
};
// IEEE adds give the same bits
constexpr uint32_t kModel5[] = {
    0x3FC8DCB8, 0x00000000, 0x410C2D58, 0xBED755C4, 0x00000000, 0x410E3FB6,
    0x3FAC1B45, 0x00000000, 0x40A9E192, 0xBF252DC8, 0x00000000, 0x40AE064E,
    0x60C0E0FF, 0x60C0E0FF, 0xC0FF8040, 0xC0FF8040,
};
// IEEE adds give the same bits
constexpr uint32_t kModel6[] = {
    0x3F561A04, 0x408F38EC, 0x40BF69C3, 0xBF70BFFA, 0x408F38EC, 0x40BEEAF3,
    0x3F57EB6C, 0x00000000, 0x40A5546E, 0xBF6EEE92, 0x00000000, 0x40A4D59E,
    0x60C0E0FF, 0x60C0E0FF, 0xC0FF8040, 0xC0FF8040,
};
// IEEE adds give the same bits
constexpr uint32_t kModel1Odd[] = {
    0x417FCD0E, 0x00000000, 0x4022BAAC, 0x415CE301, 0x00000000, 0x40E5E4E6,
    0x3E8BA835, 0x00000000, 0xBF148791, 0x00000000, 0x00000000, 0x00000000,
    0xBE8BA835, 0x80000000, 0x3F148791, 0x00F0A77E, 0x00F0A77E, 0xFF000000,
    0x403E6060, 0xFF000000,
};
// IEEE adds give the same bits
constexpr uint32_t kModel2Odd[] = {
    0x40DAA9F4, 0x00000000, 0x40053DD8, 0x40F8295F, 0x00000000, 0x3FC94B69,
    0x40AA2AEF, 0x00000000, 0x3FC424DC, 0x411163C1, 0x00000000, 0x4052E5A7,
    0x40EDE7A8, 0x00000000, 0x3F45CA54, 0x4144A88A, 0x00000000, 0x407AE719,
    0x40830AC4, 0x00000000, 0x3F5A4303, 0x40CBB674, 0x00000000, 0x3FDC2B2F,
    0x410DA62A, 0x00000000, 0x406A6EA0, 0x3E4F8ECF, 0x00000000, 0xBF0D83E2,
    0x40FD679F, 0x00000000, 0x402E1388, 0x4139C592, 0x00000000, 0x40087F8D,
    0x40D5009E, 0x00000000, 0x40013ADC, 0xFF3E6060, 0x00F0A77E, 0x00F0A77E,
    0x00F0A77E, 0x00F0A77E, 0x00F0A77E, 0x00F0A77E, 0x00F0A77E, 0x00F0A77E,
    0x00F0A77E, 0x00F0A77E, 0x00F0A77E, 0x00F0A77E,
};
// IEEE adds give other bits
constexpr uint32_t kModel3Odd[] = {
    0x40C5F642, 0x3F70F626, 0x401CED96, 0x40D41A8B, 0x3FBAE7A3, 0x3FC2ECFA,
    0x40C78883, 0xBE8A08F0, 0x40165221, 0x40BC88BB, 0x40360491, 0x40449251,
    0x40E0AC94, 0x3F838D2B, 0x3F326B62, 0x40C2D1BF, 0x40A880F0, 0x402A247F,
    0x40CD0866, 0xBFA75B5B, 0x3FFE6413, 0x40C9E3E4, 0x3F04B10F, 0x400C68F2,
    0x40B4AD75, 0x40318861, 0x40659B98, 0x40D0F609, 0xC08D4E9E, 0x3FDD5ACC,
    0x40C0765E, 0x3FEF93DF, 0x40340DAD, 0x40DF1A53, 0x408A63DB, 0x3F4CD936,
    0x40C61E7B, 0x3F4CDF1E, 0x401C4470, 0xFF3E6060, 0x00F0A77E, 0x00F0A77E,
    0x00F0A77E, 0x00F0A77E, 0x00F0A77E, 0x00F0A77E, 0x00F0A77E, 0x00F0A77E,
    0x00F0A77E, 0x00F0A77E, 0x00F0A77E, 0x00F0A77E,
};
// IEEE adds give the same bits
constexpr uint32_t kModel4Odd[] = {
    0x4177128B, 0x00000000, 0x406CFE73, 0x41659D84, 0x00000000, 0x40C0C302,
    0x3F0BA835, 0x00000000, 0xBF948791, 0xBF0BA835, 0x80000000, 0x3F948791,
    0x30F0A77E, 0x30F0A77E, 0x603E6060, 0x603E6060,
};
// IEEE adds give the same bits
constexpr uint32_t kModel5Odd[] = {
    0x410C047A, 0x00000000, 0x3FCFDDD1, 0x4102B816, 0x00000000, 0x406202A6,
    0x40AE225F, 0x00000000, 0x3F1D9CEB, 0x409B8999, 0x00000000, 0x40217AF9,
    0x30F0A77E, 0x30F0A77E, 0x603E6060, 0x603E6060,
};
// IEEE adds give the same bits
constexpr uint32_t kModel6Odd[] = {
    0x40BC8A49, 0x408F38EC, 0x3FAA12FB, 0x40A80263, 0x408F38EC, 0x403F1501,
    0x40A43739, 0x00000000, 0x3F846641, 0x408FAF53, 0x00000000, 0x402C3EA4,
    0x30F0A77E, 0x30F0A77E, 0x603E6060, 0x603E6060,
};
constexpr ModelCase kModelCases[] = {
    {1, false, kModel1},
    {2, false, kModel2},
    {3, false, kModel3},
    {4, false, kModel4},
    {5, false, kModel5},
    {6, false, kModel6},
    {1, true, kModel1Odd},
    {2, true, kModel2Odd},
    {3, true, kModel3Odd},
    {4, true, kModel4Odd},
    {5, true, kModel5Odd},
    {6, true, kModel6Odd},
};

TEST_F(FlashVariants, QuadsMatchTheConsoleModel) {
  for (const ModelCase& k : kModelCases) {
    flashtest::plant_console_data(k.odd);
    FlashParamsSpec spec = flashtest::model_spec(k.variant);
    const GuestAddress a = create(spec);
    ASSERT_NE(a, 0u);
    effMiscRandInit(nullptr, flashtest::kModelSeed);
    for (int t = 0; t < flashtest::kModelTicks; ++t) tick(a);
    const uint32_t v = kVertices[k.variant];
    for (uint32_t j = 0; j < v; ++j) {
      const SgV3d& p = verts(a)[j];
      EXPECT_EQ(qzpc_ee_bits(p.x), k.bits[3 * j]) << "variant " << k.variant << (k.odd ? " odd" : "") << " vertex " << j;
      EXPECT_EQ(qzpc_ee_bits(p.y), k.bits[3 * j + 1]) << "variant " << k.variant << " vertex " << j;
      EXPECT_EQ(qzpc_ee_bits(p.z), k.bits[3 * j + 2]) << "variant " << k.variant << " vertex " << j;
      EXPECT_EQ(colours(a)[j], k.bits[3 * v + j]) << "variant " << k.variant << " colour " << j;
    }
    destroy(a);
  }
}

// An effect file with one flash node of each variant 1 to 6, its parameter block after the image:
// the tree's instancing reaches the row's create handler through kind 10's slot (no image for a
// node without a resource), its advance and queue reach the row every frame, and its teardown
// gives back what it took.
TEST_F(FlashVariants, EffectTreesRunEachVariant) {
  qz_guest_write32(engine_words::kScratchTop, 0x6D0000);
  qz_guest_write32(engine_words::kScratchBottom, 0x6C0000);
  constexpr GuestAddress kImage = 0x500000;
  for (uint16_t variant = 1; variant <= 6; ++variant) {
    epltest::EplImage image;
    image.nodes.resize(1);
    image.nodes[0].kind = kFlashKind, image.nodes[0].variant = int16_t(variant);
    std::vector<uint8_t> bytes = image.build();
    FlashParamsSpec spec = flash_spec(variant);
    spec.queueSlot = 3;
    const std::vector<uint8_t> block = spec.build();
    const uint32_t params_at = uint32_t(bytes.size() + 15) & ~15u;
    bytes.resize(params_at + block.size());
    std::memcpy(bytes.data() + params_at, block.data(), block.size());
    const uint32_t data = epltest::epl_data_offset(1, 0);
    const uint32_t offset = params_at - data;
    std::memcpy(bytes.data() + data + 16, &offset, 4);
    std::memcpy(qz_g2h(kImage), bytes.data(), bytes.size());
    const uint32_t live = arena().live;
    const GuestAddress root = effTreeInstance(kImage, uint32_t(bytes.size()));
    ASSERT_NE(root, 0u) << variant;
    size_t drawn = 0;
    bool moved = false;
    for (int f = 0; f < 6; ++f) {
      effQueueClearAll();
      FUN_003257a0(root);
      const std::vector<GuestAddress> q = queued(3);
      drawn += q.size();
      // The queued geometry is the flash's own, with a piece away from the origin once drawn.
      if (q.size() == 1) {
        const auto* g = qz_guest_ptr<EffGeometryBlock>(q[0]);
        const SgpGeometry* geometry = geometry_of(g->atomic);
        const auto* v = qz_guest_ptr<SgV3d>(qz_guest_ptr<SgpMorphTarget>(geometry->morphTarget)->verts);
        for (int32_t k = 0; k < g->vertexCount; ++k) moved |= v[k].x != 0.0f || v[k].y != 0.0f || v[k].z != 0.0f;
      }
    }
    EXPECT_EQ(drawn, 6u) << variant << ": queued on every frame";
    EXPECT_TRUE(moved) << variant << ": the row's emitter wrote its pieces";
    FUN_003257e0(root);
    EXPECT_LE(arena().live, live) << variant;
  }
}

// ---- Pictures ----

// One flash of each variant at its peak, plotted flat (top view; the evolving radial spikes from
// the side), vertex colours times the material colour.
TEST_F(FlashVariants, PlotsOfTheSixVariants) {
  const char* files[7] = {nullptr, "flash-rotating.png", "flash-radial.png", "flash-evolving-radial.png",
                          "flash-directional.png", "flash-textured.png", "flash-centred-strip.png"};
  for (uint16_t variant = 1; variant <= 6; ++variant) {
    FlashParamsSpec spec = flash_spec(variant);
    spec.slotCount = 12;
    spec.spawnPerTick = 12;
    spec.slotLife = 16;
    spec.innerColor = 0xFFFFF0C0u;
    spec.outerColor = variant <= 3 ? 0x00FF6020u : 0x40FF4020u;
    const GuestAddress a = create(spec);
    ASSERT_NE(a, 0u);
    for (int t = 0; t < 7; ++t) {
      effQueueClearAll();
      tick(a);
    }
    const uint32_t v = kVertices[variant];
    const bool side = variant == 3;
    std::vector<effplot::Vertex> all;
    const uint8_t* m = qz_guest_ptr<SgpMaterial>(mesh(a)->material)->colour;
    for (uint32_t j = 0; j < 12 * v; ++j) {
      const SgV3d& p = verts(a)[j];
      effplot::Vertex q{p.x, side ? p.y : p.z, {}};
      for (int c = 0; c < 4; ++c) q.rgba[c] = uint8_t(((colours(a)[j] >> (8 * c)) & 0xFF) * m[c] / 255);
      // The textured variants' streaks have a texture on them: alpha from the vertices.
      all.push_back(q);
    }
    float x0 = all[0].x, x1 = x0, y0 = all[0].y, y1 = y0;
    for (const auto& p : all) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    float half_w = (x1 - x0) / 2 * 1.1f + 1, half_h = (y1 - y0) / 2 * 1.1f + 1;
    if (half_w * 448 < half_h * 640) half_w = half_h * 640 / 448;
    else half_h = half_w * 448 / 640;
    effplot::Plot plot(640, 448, cx - half_w, cy - half_h, cx + half_w, cy + half_h);
    const SgpTriangle* tri = sg_geometry_triangles(geo(a));
    for (int t = 0; t < mesh(a)->triangleCount; ++t)
      plot.triangle(all[tri[t].vertIndex[0]], all[tri[t].vertIndex[1]], all[tri[t].vertIndex[2]]);
    EXPECT_GT(plot.lit(), 2000u) << files[variant];
    EXPECT_TRUE(put_test_png(files[variant], plot.rgba().data(), plot.width(), plot.height(), true));
    destroy(a);
  }
}

}  // namespace
