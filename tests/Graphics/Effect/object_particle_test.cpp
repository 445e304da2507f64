// Object particles on the real engine's clumps: one clump drawn at every live point, with the
// point's colour on its materials, the rotation about the point's axis (the identity while the
// angle is negative, the start angle at 0), the size scaled by the console vector, the emitter
// position, and the z-test byte the layer draw honours.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_emitter.h"
#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_layer.h"
#include "Kernel/main.h"
#include "effect_engine_fixture.h"
#include "platform/guestlib/engine_shims.h"
#include "sg/sg_atomic.h"
#include "sg/sg_clump.h"
#include "sg/sg_frame.h"

namespace {

constexpr GuestAddress kRecord = 0x560000, kEmitter = 0x560200, kParams = 0x560300, kPoints = 0x561000;
constexpr GuestAddress kOrient = 0x562000, kRenderFn = 0x6F7C00, kStateFn = 0x6F7C04;

std::vector<std::pair<uint32_t, uint32_t>>& states() {
  static std::vector<std::pair<uint32_t, uint32_t>> s;
  return s;
}
struct Drawn {
  SgMatrix matrix;
  uint8_t colour[4];
  int64_t zTest;  // the z-test state set last before the draw, -1 for none
};
std::vector<Drawn>& drawn() {
  static std::vector<Drawn> d;
  return d;
}
void* record_render(void* atomic) {
  auto* a = static_cast<SgpAtomic*>(atomic);
  Drawn d{};
  d.zTest = -1;
  for (const auto& [s, v] : states())
    if (s == 6) d.zTest = v;
  d.matrix = qz_guest_ptr<SgFrame>(a->frame)->modelling;
  const SgpMaterialList& l = qz_guest_ptr<SgpGeometry>(a->geometry)->matList;
  std::memcpy(d.colour, qz_guest_ptr<SgpMaterial>(qz_guest_read32(l.materials))->colour, 4);
  drawn().push_back(d);
  return atomic;
}
int32_t record_state(uint32_t s, uint32_t v) { return states().push_back({s, v}), 1; }

class ObjectParticles : public efftest::EffEngine {
 protected:
  void SetUp() override {
    EffEngine::SetUp();
    qz_guest_write32(engine_words::kScratchTop, 0x550000);
    qz_guest_write32(engine_words::kScratchBottom, 0x540000);
    std::memset(qz_g2h(kRecord), 0, 0x3000);
    qz_guest_write32(kEffDrawColorScale, kEffColorScaleBits);
    const float g[4] = {1.0f, 2.0f, 3.0f, 0.0f};
    std::memcpy(qz_g2h(kEffObjectScaleVector), g, 16);
    qz_fn_register_sig(kRenderFn, reinterpret_cast<const void*>(&record_render), "pp");
    qz_fn_register_sig(kStateFn, reinterpret_cast<const void*>(&record_state), "iii");
    // One atomic with one material under a frame.
    clump_ = qzsg_SgpClumpCreate();
    void* frame = qzsg_SgFrameCreate();
    qz_guest_ptr<SgpClump>(qz_h2g(clump_))->frame = qz_h2g(frame);
    SgpAtomic* a = qzsg_func_003c00e0();
    ASSERT_TRUE(sg_ptank_give_geometry(a));
    qzsg_SgpAtomicSetFrame(a, frame);
    qzsg_SgpClumpAddAtomic(clump_, a);
    a->renderCallBack = kRenderFn;
    // The record over an emitter of two points in world space.
    const float quat[4] = {0, 0, 0, 1};
    std::memcpy(qz_g2h(kParams + kEffParamsRotation), quat, 16);
    auto* e = qz_guest_ptr<EffEmitter>(kEmitter);
    e->capacity = 2, e->pointCount = 2, e->ticks = 1, e->points = kPoints, e->params = kParams;
    qz_guest_write32(kRecord + 4, 0x80FFFFFFu);
    qz_guest_write32(kRecord + 8, 0);  // scale 0: divisor 1
    *qz_guest_ptr<uint16_t>(kRecord + 12) = 3;
    qz_guest_write32(kRecord + 84, qz_h2g(clump_));
    qz_guest_write32(kRecord + 88, kEmitter);
    qz_guest_write32(kRecord + 92, kOrient);
    for (int i = 0; i < 2; ++i) *reinterpret_cast<int8_t*>(orientation(i) + 5) = -1;  // no palette
    drawn().clear();
    states().clear();
  }
  void TearDown() override {
    qzsg_SgpClumpDestroy(clump_);
    qz_guest_write32(kwln::kSgRenderStateSetWord, 0);
    EffEngine::TearDown();
  }
  static EffParticlePoint& point(int i) { return qz_guest_ptr<EffParticlePoint>(kPoints)[i]; }
  static float* orientation(int i) { return qz_guest_ptr<float>(kOrient + 24u * uint32_t(i)); }
  SgpClump* clump_ = nullptr;
};

TEST_F(ObjectParticles, EachLivePointDrawsTheClumpTurnedScaledAndPlaced) {
  // Point 0: angular speed -0.1 at age 1, so the angle is negative: no rotation.
  point(0) = {{1, 2, 3, 1}, 1, 0xFFFFFFFFu, 2.0f, 0.0f};
  const float o0[5] = {0, 0, 1, 1.0f, -0.1f};
  std::memcpy(orientation(0), o0, 20);
  *reinterpret_cast<int8_t*>(orientation(0) + 5) = -1;
  // Point 1: angle 0 at age 0: turned by the start angle, a quarter turn about z.
  point(1) = {{4, 5, 6, 1}, 0, 0xFF0000FFu, 1.0f, 0.0f};
  const float o1[5] = {0, 0, 1, 1.5707964f, 0.5f};
  std::memcpy(orientation(1), o1, 20);
  *reinterpret_cast<int8_t*>(orientation(1) + 5) = -1;
  ObjectParticleDraw(kRecord);
  ASSERT_EQ(drawn().size(), 2u);
  const SgMatrix& m0 = drawn()[0].matrix;
  EXPECT_EQ(m0.right.x, 2.0f) << "size 2 x g (1, 2, 3), unrotated";
  EXPECT_EQ(m0.up.y, 4.0f);
  EXPECT_EQ(m0.at.z, 6.0f);
  EXPECT_EQ(m0.right.y, 0.0f);
  EXPECT_EQ(m0.pos.x, 1.0f);
  EXPECT_EQ(m0.pos.z, 3.0f);
  EXPECT_EQ(drawn()[0].colour[3], 0x80) << "record alpha 0x80 x point alpha 0xFF";
  const SgMatrix& m1 = drawn()[1].matrix;
  EXPECT_NEAR(m1.right.x, 0.0f, 1e-5f) << "a quarter turn";
  EXPECT_NEAR(std::abs(m1.right.y), 2.0f, 1e-5f) << "x goes to y, scaled by g.y";
  EXPECT_EQ(m1.pos.y, 5.0f);
  EXPECT_EQ(drawn()[1].colour[0], 0xFF);
  EXPECT_EQ(drawn()[1].colour[1], 0x00);
}

TEST_F(ObjectParticles, NoTickOrAnotherModeDrawsNothing) {
  point(0) = {{0, 0, 0, 1}, 0, 0xFFFFFFFFu, 1.0f, 0.0f};
  point(1) = {{0, 0, 0, 1}, -1, 0xFFFFFFFFu, 1.0f, 0.0f};
  qz_guest_ptr<EffEmitter>(kEmitter)->ticks = 0;
  ObjectParticleDraw(kRecord);
  EXPECT_TRUE(drawn().empty());
  qz_guest_ptr<EffEmitter>(kEmitter)->ticks = 1;
  *qz_guest_ptr<uint16_t>(kRecord + 12) = 2;
  ObjectParticleDraw(kRecord);
  EXPECT_TRUE(drawn().empty());
  *qz_guest_ptr<uint16_t>(kRecord + 12) = 3;
  ObjectParticleDraw(kRecord);
  EXPECT_EQ(drawn().size(), 1u) << "the free point is passed over";
}

// The layer draw sets the z test from each queued record's byte at +50.
TEST_F(ObjectParticles, TheLayerDrawHonoursEachRecordsZTestByte) {
  qz_guest_write32(kwln::kSgRenderStateSetWord, kStateFn);
  point(0) = {{0, 0, 0, 1}, 0, 0xFFFFFFFFu, 1.0f, 0.0f};
  point(1) = {{0, 0, 0, 1}, -1, 0xFFFFFFFFu, 1.0f, 0.0f};
  for (uint32_t i = 0; i < 7; ++i) *static_cast<uint8_t*>(qz_g2h(kEffQueueSlotOrder + i)) = uint8_t(i);
  effQueueClearAll();
  kwlnSetDrawLayer(3);
  for (uint8_t z : {uint8_t(1), uint8_t(0)}) {
    *static_cast<uint8_t*>(qz_g2h(kRecord + 50)) = z;
    states().clear();
    drawn().clear();
    FUN_00321220(kRecord, 1);
    mdlEffectDrawLayer(3);
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0].zTest, int64_t(z));
  }
}

}  // namespace
