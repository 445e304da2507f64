// The lightning kind on the real engine: its slots reached through the kind table, the variant
// rows bound through the program's patch rows, the straight bolt's strips, their flash cycle and
// pre-lit colours, the mitred rows of a straight strip, the queue step, and hostile blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_thunder.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "effect_engine_fixture.h"
#include "epl_builder.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_material.h"

namespace {

using epltest::ThunderHostile;
using epltest::ThunderParamsSpec;
using sgtest::arena;

constexpr GuestAddress kKindRow = kEffKindTable + kEffKindRowBytes * kThunderKind;
constexpr GuestAddress kCamera = 0x6B8000;
constexpr GuestAddress kBlock = 0x6B9000;     // a writable parameter block, guard words after it
constexpr GuestAddress kNodeData = 0x6B9400;  // node data naming it through reference A
constexpr uint32_t kGuard = 0xA5A5A5A5;
constexpr uint32_t kParamSize = 172;

// Console data of the kind: the kind row and variant rows hold console function addresses that
// the program's patch rows bind, the strip index pattern, the vectors and factors.
void plant_console_data(float tilt, float amp_factor) {
  constexpr uint32_t kEmptySlots = (1u << 6) | (1u << 11);
  for (uint32_t s = 0; s < kEffKindSlotCount; ++s)
    qz_guest_write32(kKindRow + 4 * s, (kEmptySlots >> s) & 1 ? 0 : 0x338000 + 4 * s);
  for (uint32_t v = 0; v < kThunderVariantRows; ++v)
    for (uint32_t w = 0; w < 6; ++w) {
      const bool used = v == 1 || v == 3 || v == 4;
      qz_guest_write32(kThunderVariantTable + 24 * v + 4 * w, !used ? 0 : w == 5 ? kParamSize : 0x339000 + 0x40 * v + 4 * w);
    }
  std::vector<const QzPatchRow*> rows;
  for (size_t i = 0; i < qzpc_patch_count; ++i) {
    const GuestAddress loc = static_cast<GuestAddress>(qzpc_patch_table[i]->location);
    if ((loc >= kKindRow && loc < kKindRow + kEffKindRowBytes) ||
        (loc >= kThunderVariantTable && loc < kThunderVariantTable + 24 * kThunderVariantRows))
      rows.push_back(qzpc_patch_table[i]);
  }
  qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, rows.data(), rows.size()});
  const int16_t pattern[24] = {0, 1, 6, 0, 6, 5, 1, 2, 7, 1, 7, 6, 2, 3, 8, 2, 8, 7, 3, 4, 9, 3, 9, 8};
  std::memcpy(qz_g2h(kThunderStripPattern), pattern, sizeof pattern);
  const float axis[4] = {0.0f, 1.0f, 0.0f, 0.0f}, width[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  std::memcpy(qz_g2h(kThunderAxisVector), axis, 16);
  std::memcpy(qz_g2h(kThunderWidthVector), width, 16);
  std::memcpy(qz_g2h(kThunderTiltFactor), &tilt, 4);
  std::memcpy(qz_g2h(kThunderAmpFactor), &amp_factor, 4);
}

class Thunder : public efftest::EffEngine {
 protected:
  void SetUp() override {
    EffEngine::SetUp();
    plant_console_data(0.1f, 0.5f);
    // The main camera looks along +z from an identity frame.
    std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
    qz_guest_ptr<SgCamera>(kCamera)->frame = qz_h2g(qzsg_SgFrameCreate());
    qz_guest_write32(kwln::kMainCamera, kCamera);
    effMiscRandInit(nullptr, 0x12345678);
    kwlnSetDrawLayer(2);
    effQueueClearAll();
  }
  void TearDown() override {
    qz_guest_write32(kwln::kMainCamera, 0);
    EffEngine::TearDown();
  }
  // Writes the block at kBlock with guard words after it, and node data naming it.
  static void put_block(const ThunderParamsSpec& spec, uint16_t variant = 1) {
    const std::vector<uint8_t> b = spec.build();
    std::memcpy(qz_g2h(kBlock), b.data(), b.size());
    for (uint32_t i = 0; i < 16; ++i) qz_guest_write32(kBlock + kParamSize + 4 * i, kGuard);
    std::memset(qz_g2h(kNodeData), 0, 64);
    qz_guest_write32(kNodeData + 12, variant);
    qz_guest_write32(kNodeData + 16, kBlock);
    qz_guest_write32(kNodeData + 24, 1);
  }
  static bool guards_intact() {
    for (uint32_t i = 0; i < 16; ++i)
      if (qz_guest_read32(kBlock + kParamSize + 4 * i) != kGuard) return false;
    return true;
  }
  static GuestAddress create() { return eff_kind_create(kThunderKind, qz_g2h(kNodeData)); }
  static EffThunderInstance* at(GuestAddress a) { return qz_guest_ptr<EffThunderInstance>(a); }
  static ThunderStrip* strips(GuestAddress a) { return qz_guest_ptr<ThunderStrip>(qz_guest_read32(at(a)->state)); }
  static EffGeometryBlock* mesh(const ThunderStrip& s) { return qz_guest_ptr<EffGeometryBlock>(s.block); }
  static SgpGeometry* geo(const ThunderStrip& s) { return geometry_of(mesh(s)->atomic); }
  static const SgV3d* verts(const ThunderStrip& s) {
    return qz_guest_ptr<SgV3d>(qz_guest_ptr<SgpMorphTarget>(geo(s)->morphTarget)->verts);
  }
  static std::vector<GuestAddress> queued(uint32_t slot) {
    std::vector<GuestAddress> out;
    for (GuestAddress o = qz_guest_read32(effQueueHead(kEffQueueAtomic, 2, slot)); o; o = qz_guest_ptr<EffGeometryBlock>(o)->link)
      out.push_back(o);
    return out;
  }
  static EffRandState state() { return *qz_guest_ptr<EffRandState>(kEffRandGlobalState); }
};

TEST_F(Thunder, TheKindSlotsBuildAndDriveAnInstance) {
  ThunderParamsSpec spec;
  spec.segmentCount = 1;  // raised to 3 in the given block and in the copy
  put_block(spec);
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
    EXPECT_EQ(strips(a)[i].counter, -1 - int32_t(effMiscRand(&replay) & 3)) << "strip " << i;
    EXPECT_EQ(strips(a)[i].stripColor, 0u);
    EXPECT_EQ(strips(a)[i].baseAngle, 0.0f);
    EXPECT_EQ(mesh(strips(a)[i])->vertexCount, 20) << "4 rows of 5";
    EXPECT_EQ(mesh(strips(a)[i])->triangleCount, 24);
  }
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
  qz_guest_ptr<ThunderParams>(a + 64)->stripCount = 2;
  ASSERT_NE(c, 0u);
  EXPECT_EQ(qz_guest_ptr<ThunderParams>(c + 64)->stripCount, 3);
  EXPECT_EQ(at(c)->scale, 1.0f);
  EXPECT_EQ(at(c)->position[0], 0.0f);
  EXPECT_EQ(at(c)->frame, 0);

  // Reset: new start counters, frame 0, the same meshes.
  const GuestAddress first_mesh = strips(a)[0].block;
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
    EXPECT_EQ(arena().live, live) << k.name << ": nothing left behind";
  }
  // A garbage parameter size in the row.
  put_block(ThunderParamsSpec{});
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
  for (const Tick& k : ticks) {
    const EffRandState before = state();
    queued(0);
    effQueueClearAll();
    ThunderInstanceAdvanceAndUpdate(a);
    EXPECT_EQ(s.counter, k.counter);
    EXPECT_EQ(s.stripColor >> 24, k.alpha);
    EXPECT_EQ(queued(0).size(), k.drawn ? 1u : 0u) << "counter " << k.counter;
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
  for (int i = 0; i < 3; ++i) ThunderInstanceAdvanceAndUpdate(a);
  EXPECT_EQ(strips(a)[0].counter, 2) << "the unsigned test lets the advance run";
  EXPECT_TRUE(queued(0).empty()) << "the signed test stops the queue: -1 < frame";
  ThunderInstanceDestroy(at(a));

  spec.hostile = ThunderHostile::kNone;
  spec.life = 2;
  put_block(spec);
  const GuestAddress b = create();
  strips(b)[0].counter = -1;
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
  const auto* c = qz_guest_ptr<uint8_t>(geo(strips(a)[0])->preLitLum);
  const uint8_t outer_alpha[5] = {0, 0x40, 0x40, 0x40, 0x20};
  const uint8_t core_alpha[5] = {0, 0xFF, 0xFF, 0xFF, 0x7F};
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(c[20 * r + 3], outer_alpha[r]) << "row " << r;
    EXPECT_EQ(c[20 * r + 8 + 3], core_alpha[r]) << "row " << r;
    EXPECT_EQ(c[20 * r + 4 + 3], uint8_t(qzpc_ee_ftoi((r == 0 ? 0.0f : r == 4 ? 0.5f : 1.0f) * 192.0f)));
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
  spec.length = 40.0f;
  put_block(spec);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  strips(a)[0].counter = -1;
  ThunderInstanceAdvance(at(a));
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
    strips(a)[0].counter = -1;
    strips(a)[0].stripColor = 0;
    ThunderSetScale(at(a), scale);
    effQueueClearAll();
    ThunderInstanceAdvanceAndUpdate(a);
    ThunderInstanceAdvanceAndUpdate(a);
    ASSERT_EQ(queued(3).size(), 1u) << "slot 3";
    const SgMatrix& m = qz_guest_ptr<SgFrame>(mesh(strips(a)[0])->frame)->modelling;
    EXPECT_EQ(m.right.x, scale) << scale;
    EXPECT_EQ(m.up.y, scale) << scale;
    EXPECT_EQ((std::vector<float>{m.pos.x, m.pos.y, m.pos.z}), (std::vector<float>{5, 6, 7})) << scale;
    EXPECT_EQ(mesh(strips(a)[0])->drawFlags & 1, 0) << "depth test off";
  }
  ThunderInstanceDestroy(at(a));
}

}  // namespace
