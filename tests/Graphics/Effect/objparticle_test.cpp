// Object-particle helpers: direction entries (normalised fixed and random directions, speed,
// spin start and variant from the effect generator in order), the palette tint's cycle on the
// vector unit's colour register, and the clump colour callbacks on the real engine's materials.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_objparticle.h"
#include "effect_engine_fixture.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"
#include "sg/sg_atomic.h"
#include "sg/sg_clump.h"

namespace {

constexpr GuestAddress kRecord = 0x590000;
// Entries start 0x100 bytes past the record. The 0x400 bytes cleared in SetUp cover both,
// including the eight 24-byte entries the longest test writes.
constexpr GuestAddress kEntries = 0x590100;

class EffObjParticle : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kRecord), 0, 0x400);
    // Entries are built in place at this address, so the record has to point at the same array
    // that entry() indexes.
    rec()->directions = rec()->directionBlock = kEntries;
    rec()->params.speed = 2.0f;
    effMiscRandInit(nullptr, 1234);
  }
  static EffObjectParticleRecord* rec() { return qz_guest_ptr<EffObjectParticleRecord>(kRecord); }
  static EffDirectionEntry* entry(uint32_t i) { return qz_guest_ptr<EffDirectionEntry>(kEntries + 24 * i); }
  // Comparing bit patterns catches an error in the last place and tells 0 from -0.
  static uint32_t bits(float f) { return qzpc_ee_bits(f); }
  // As a member it lasts from before SetUp to the end of the test, so the plain multiplications in
  // the expected values run in the same float mode as the code they check.
  QzpcEeFloatModeScope mode_;
};

TEST_F(EffObjParticle, FixedDirectionsAreNormalisedByTheConsoleReciprocalRoot) {
  // A zero vector has no direction to normalise and falls back to (0, 1, 0). The last row shows
  // that length is removed and sign kept: -2 becomes -1.
  const struct {
    float in[3];
    uint32_t out[3];
  } cases[] = {
      // 1 / sqrt(25) rounds to 0x3E4CCCCD; times 3 the console's truncating multiply gives
      // 0x3F199999, times 4 is exact.
      {{3, 0, 4}, {0x3F199999, 0, 0x3F4CCCCD}},
      {{0, 0, 0}, {0, 0x3F800000, 0}},
      {{0, -2, 0}, {0, 0xBF800000, 0}},
  };
  for (const auto& c : cases) {
    std::memcpy(rec()->params.direction, c.in, 12);
    mdlEffectInitDirectionEntry(kRecord, entry(0));
    EXPECT_EQ(std::vector<uint32_t>({bits(entry(0)->direction[0]), bits(entry(0)->direction[1]),
                                     bits(entry(0)->direction[2])}),
              std::vector<uint32_t>(c.out, c.out + 3))
        << c.in[0] << " " << c.in[1] << " " << c.in[2];
    EXPECT_EQ(entry(0)->speed, 2.0f) << "variation 0 keeps the base speed";
    EXPECT_EQ(entry(0)->variant, -1);
  }
}

// Six draws are used: three for the direction, then speed, start angle and variant. The copy of
// the generator is taken before the call, so changing the order in the code breaks these values.
TEST_F(EffObjParticle, RandomDirectionSpeedAngleAndVariantDrawInThatOrder) {
  rec()->params.randomDirection = 1;
  rec()->params.speedVariation = 0.5f;
  rec()->params.variantMode = 1;
  EffRandState copy = *qz_guest_ptr<EffRandState>(kEffRandGlobalState);
  float r[5];
  for (float& v : r) v = effMiscRandFloat(&copy);
  // The variant uses the raw integer, not a float draw, and is reduced modulo 6 below.
  const uint32_t variant_draw = effMiscRand(&copy);
  mdlEffectInitDirectionEntry(kRecord, entry(0));
  const EffDirectionEntry* e = entry(0);
  float d[3];
  // Maps a draw from 0..1 to -1..1, so 0.75 becomes 0.5.
  for (int i = 0; i < 3; ++i) d[i] = qzpc_ee_sub(r[i], 0.5f) * 2.0f;
  // The squares are added left to right with the console's addition; another order could round
  // differently and fail the exact comparison.
  const float k = qzpc_ee_rsqrt(1.0f, qzpc_ee_add(qzpc_ee_add(d[0] * d[0], d[1] * d[1]), d[2] * d[2]));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(e->direction[i], d[i] * k) << i;
  // A variation of 0.5 puts the speed between 1 and 2: a draw of 0.5 gives 2 x 0.75 = 1.5.
  EXPECT_EQ(e->speed, 2.0f * qzpc_ee_add(0.5f, r[3] * 0.5f));
  EXPECT_EQ(e->startAngle, r[4] * 6.2831855f);
  EXPECT_EQ(e->variant, int8_t(variant_draw % 6u));
  EXPECT_EQ(std::memcmp(&copy, qz_g2h(kEffRandGlobalState), 16), 0) << "six draws, no more";
}

TEST_F(EffObjParticle, SlotVariantsCycleThroughTheSixPaletteEntries) {
  rec()->params.variantMode = 2;
  std::vector<int> seen;
  // Eight entries go past the six colours, so entries 6 and 7 must come round to 0 and 1. No slot
  // number is passed to the call.
  for (uint32_t i = 0; i < 8; ++i) {
    mdlEffectInitDirectionEntry(kRecord, entry(i));
    seen.push_back(entry(i)->variant);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1}));
}

TEST_F(EffObjParticle, ThePaletteTintBlendsTowardsTheNextColourEveryCycleStep) {
  const uint32_t palette[6] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x80808080, 0, 0x40404040};
  std::memcpy(rec()->params.palette, palette, sizeof palette);
  // Returns the colour register after one tint. The register is refilled with 255 each time
  // because the tint multiplies it in place, and a second call would otherwise start from the
  // first one's result.
  auto tint = [](int32_t cycle, int8_t variant, int32_t t) {
    rec()->params.paletteCycle = cycle;
    EffDirectionEntry e{};
    e.variant = variant;
    for (int i = 0; i < 4; ++i) qzpc_vu0.vf[kEffColorVf][i] = 255.0f;
    mdlEffectMultiplyPaletteColorVU(rec(), &e, t);
    std::vector<float> out(qzpc_vu0.vf[kEffColorVf], qzpc_vu0.vf[kEffColorVf] + 4);
    return out;
  };
  // Colours are unpacked from the low byte up, so 0xFF0000FF has 255 in channels 0 and 3 and 0 in
  // the others.
  auto full = [](uint32_t c, float weight) {
    std::vector<float> out;
    for (int i = 0; i < 4; ++i) out.push_back(255.0f * (float((c >> (8 * i)) & 0xFF) * kEffColorScale * weight));
    return out;
  };
  auto halfway = [](uint32_t a, uint32_t b) {
    std::vector<float> out;
    for (int i = 0; i < 4; ++i) {
      const float x = float((a >> (8 * i)) & 0xFF) * kEffColorScale, y = float((b >> (8 * i)) & 0xFF) * kEffColorScale;
      out.push_back(255.0f * qzpc_ee_add(x * 0.5f, y * 0.5f));
    }
    return out;
  };
  // Cycle 12: f = 2 frames per palette step.
  EXPECT_EQ(tint(12, 0, 0), full(palette[0], 1.0f));
  // With two frames per step, t = 1 is half way, so both neighbours weigh 0.5. At t = 2 the second
  // colour stands alone.
  EXPECT_EQ(tint(12, 0, 1), halfway(palette[0], palette[1]));
  EXPECT_EQ(tint(12, 0, 2), full(palette[1], 1.0f));
  EXPECT_EQ(tint(12, 0, 3), halfway(palette[1], palette[2]));
  EXPECT_EQ(tint(12, 5, 0), full(palette[5], 1.0f)) << "starts at the entry's own variant";
  EXPECT_EQ(tint(12, 5, 2), full(palette[0], 1.0f)) << "and wraps after the sixth";
  // Five frames cannot be split into six steps of at least one whole frame, so the entry's own
  // colour is kept for all t.
  for (int32_t t : {0, 1, 7, 100}) EXPECT_EQ(tint(5, 2, t), full(palette[2], 1.0f)) << "cycle 5: no cycling, " << t;
}

class EffObjParticleClump : public efftest::EffEngine {};

TEST_F(EffObjParticleClump, TheCallbacksColourEveryMaterialAndFlagEveryGeometry) {
  QzpcEeFloatModeScope mode;
  // Two atomics, each with a geometry of two materials.
  SgpClump* clump = qzsg_SgpClumpCreate();
  ASSERT_NE(clump, nullptr);
  clump->frame = qz_h2g(frame());
  for (int i = 0; i < 2; ++i) {
    SgpGeometry* g = geometry(1.0f);
    for (int k = 0; k < 2; ++k) {
      auto* m = static_cast<SgpMaterial*>(qzsg_SgpMaterialCreate());
      ASSERT_NE(m, nullptr);
      // The append returns a negative index when it fails, so the result has to be checked before
      // the material can be counted on.
      ASSERT_GE(qzsg__sgpMaterialListAppendMaterial(&g->matList, m), 0);
    }
    SgpAtomic* a = qzsg_func_003c00e0();
    qzsg_SgpAtomicSetFrame(a, frame());
    qzsg_func_003c0210(a, g, 0);
    qzsg_SgpClumpAddAtomic(clump, a);
  }
  // The low byte is the first colour channel, which is why each material is expected to hold 0x10,
  // 0x20, 0x40, 0x80.
  uint32_t colour = 0x80402010u;
  qzsg_SgpClumpForAllAtomics(clump, mdlEffectSetAllColors, &colour);
  qzsg_SgpClumpForAllAtomics(clump, mdlEffectSetFlag40, nullptr);
  int atomics = 0;
  qzsg_SgpClumpForAllAtomics(
      clump,
      [](SgpAtomic* a, void* n) -> SgpAtomic* {
        // Counts the visits, because the checks in this callback would pass unnoticed if the walk
        // reached no atomic.
        ++*static_cast<int*>(n);
        const auto* g = qz_guest_ptr<SgpGeometry>(a->geometry);
        EXPECT_NE(g->flags & 0x40u, 0u);
        EXPECT_EQ(g->matList.count, 2);
        for (int32_t i = 0; i < g->matList.count; ++i) {
          // The material list is an array of 32-bit guest addresses, so each entry is read as a
          // word and then translated.
          const auto* m = qz_guest_ptr<SgpMaterial>(qz_guest_read32(g->matList.materials + 4u * uint32_t(i)));
          EXPECT_EQ(std::vector<int>(m->colour, m->colour + 4), (std::vector<int>{0x10, 0x20, 0x40, 0x80}));
        }
        return a;
      },
      &atomics);
  EXPECT_EQ(atomics, 2);
  qzsg_SgpClumpDestroy(clump);
}

}  // namespace
