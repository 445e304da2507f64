// Screen sprites (kind 23) through the kind table on the real engine: shown for ages 1 to
// length - 1 in layer 5 with the caller's layer kept, centred at the screen's middle just beyond
// the main camera's near plane, texel order swapped against the sprite, no tree setters, and the
// quad placed by the camera frame's own matrix under the shake frame of the camera rig.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_kind_screen_sprite.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_shake.h"
#include "Graphics/Effect/eff_tree.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "effect_engine_fixture.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "tmx_builder.h"

namespace {

constexpr GuestAddress kNodeData = 0x591000;
constexpr GuestAddress kParams = 0x591100;
constexpr GuestAddress kResource = 0x5A0000;
constexpr GuestAddress kCamera = 0x5B0000;
constexpr uint32_t kSlot = 2;

class EffScreenSprite : public efftest::EffEngine {
 protected:
  void SetUp() override {
    EffEngine::SetUp();
    for (uint32_t s = 0; s < kEffKindSlotCount; ++s)
      qz_guest_write32(kEffKindTable + kEffKindRowBytes * 23 + 4 * s, s >= 8 && s <= 11 ? 0 : 0x6F4700 + 4 * s);
    qzpc_apply_patches();
    const int16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(qz_g2h(kEffQuadIndices), quad, sizeof quad);
    effQueueClearAll();
    kwlnSetDrawLayer(2);
    // The camera rig: shake frame -> camera frame.
    std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
    auto* cam = qz_guest_ptr<SgCamera>(kCamera);
    shake_ = frame();
    camera_frame_ = frame();
    qzsg_SgFrameAddChild(shake_, camera_frame_);
    cam->frame = qz_h2g(camera_frame_);
    cam->nearPlane = 1.0f, cam->farPlane = 1000.0f;
    cam->viewWindow = SgV2d{0.5f, 0.35f};
    qz_guest_write32(kwln::kMainCamera, kCamera);
    qz_guest_write32(kEffShakeFrame, qz_h2g(shake_));
    std::memset(qz_g2h(kEffShakeRest), 0, 16);  // the shake frame's rest place: the origin
  }
  void TearDown() override {
    qz_guest_write32(kwln::kMainCamera, 0);
    qz_guest_write32(kEffShakeFrame, 0);
    effQueueClearAll();
    EffEngine::TearDown();
  }
  GuestAddress create(int32_t length, int32_t x = 320, int32_t y = 224) {
    EffSpriteParams p{};
    p.colorKeys.startColor = p.colorKeys.endColor = 0xFFFFFF;
    p.alpha.alpha = 255, p.alpha.ownerWord = kSlot, p.alpha.fadeOutStart = 1.0f;
    p.sizeKeys.startValue = p.sizeKeys.endValue = 1.0f;  // size 1 / 100
    p.length = length, p.word144 = x, p.word148 = y;
    std::memcpy(qz_g2h(kParams), &p, sizeof p);
    const std::string image = TmxBuilder(0, 4, 4).pixels(std::string(64, '\x22')).build();
    std::memcpy(qz_g2h(kResource), image.data(), image.size());
    std::memset(qz_g2h(kNodeData), 0, sizeof(EffNodeKind));
    auto* k = qz_guest_ptr<EffNodeKind>(kNodeData);
    k->kind = 23, k->refA = kParams, k->ownedA = 1, k->subtype = kEffSpriteTmx, k->refB = kResource, k->ownedB = 1;
    return eff_kind_create(23, qz_g2h(kNodeData));
  }
  static EffScreenSpriteRecord* rec(GuestAddress a) { return qz_guest_ptr<EffScreenSpriteRecord>(a); }
  static EffGeometryBlock* block(GuestAddress a) { return qz_guest_ptr<EffGeometryBlock>(rec(a)->picture.geometry); }
  static SgpGeometry* geo(GuestAddress a) { return geometry_of(block(a)->atomic); }
  static bool in_layer5(GuestAddress a) {
    return qz_guest_read32(effQueueHead(kEffQueueAtomic, kEffScreenSpriteLayer, kSlot)) == rec(a)->picture.geometry;
  }
  static bool step(GuestAddress a) {
    effQueueClearAll();
    eff_kind_advance(23, a);
    eff_kind_queue(23, a);
    return in_layer5(a);
  }
  SgFrame* shake_ = nullptr;
  SgFrame* camera_frame_ = nullptr;
};

TEST_F(EffScreenSprite, ShowsForAgesOneToBelowItsLengthInLayerFiveAndKeepsTheCallersLayer) {
  const struct {
    int32_t length;
    std::vector<int> shown;  // ages 1 .. 11
  } cases[] = {{10, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}}, {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
               {-3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};
  for (const auto& c : cases) {
    const GuestAddress a = create(c.length);
    ASSERT_NE(a, 0u);
    eff_kind_queue(23, a);
    EXPECT_FALSE(in_layer5(a)) << "age 0";
    std::vector<int> shown;
    for (int age = 1; age <= 11; ++age) shown.push_back(step(a));
    EXPECT_EQ(shown, c.shown) << c.length;
    EXPECT_EQ(kwlnGetDrawLayer(), 2u);
    EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueAtomic, 2, kSlot)), 0u);
    eff_kind_reset(23, a);
    EXPECT_EQ(rec(a)->age, 0);
    eff_kind_free(23, a);
  }
}

TEST_F(EffScreenSprite, ACentredSpriteSitsOnTheViewAxisJustBeyondTheNearPlaneWithSwappedTexels) {
  const GuestAddress a = create(10);
  ASSERT_NE(a, 0u);
  // The tree's setters do not reach a screen sprite (no slots 8 to 11).
  const float far_away[4] = {100.0f, 100.0f, 100.0f, 1.0f};
  eff_kind_set_position(23, a, far_away, nullptr);
  eff_kind_set_scale(23, a, 9.0f);
  ASSERT_TRUE(step(a));
  const SgV3d* v = qz_guest_ptr<SgV3d>(sg_geometry_morph_target(geo(a), 0)->verts);
  const float d = 65535.0f * 1.0f * 1000.0f / (65504.0f * 1000.0f + 31.0f);
  float sx = 0, sy = 0;
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(v[i].z, d + 1.0f, 1e-5f) << i;
    sx += v[i].x, sy += v[i].y;
  }
  EXPECT_NEAR(sx, 0.0f, 1e-5f) << "centred across";
  EXPECT_NEAR(sy, 0.0f, 1e-5f) << "centred down";
  // Half extents: 16 x 32 texels x 0.01 = 5.12 pixels across, 2.56 down; a half turn places vertex
  // 0 at the top left of the screen (camera x grows to the left, y upwards).
  const float px = 5.12f / 640.0f * 2.0f * 0.5f * d, py = 2.56f / 448.0f * 2.0f * 0.35f * d;
  EXPECT_NEAR(v[0].x, px, 1e-5f);
  EXPECT_NEAR(v[0].y, py, 1e-5f);
  EXPECT_NEAR(v[3].x, -px, 1e-5f);
  EXPECT_NEAR(v[3].y, -py, 1e-5f);
  const float* uv = qz_guest_ptr<float>(geo(a)->texCoords[0]);
  EXPECT_EQ(std::vector<float>(uv, uv + 8), (std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1})) << "vertex 0 takes U0";
  EXPECT_EQ(block(a)->drawFlags & 1, 0) << "no depth test";
  EXPECT_EQ(block(a)->drawFlags & 4, 0) << "flag bit 2 cleared at creation";
  eff_kind_free(23, a);
}

TEST_F(EffScreenSprite, TheQuadTakesTheCameraFramesOwnMatrixUnderTheShakingRig) {
  // The rig: a shake that moved the shake frame, and a camera frame placed under it.
  const SgV3d shake{0.25f, -0.5f, 0.0f}, camera_at{3.0f, 4.0f, 5.0f};
  qzsg_SgFrameTranslate(shake_, &shake, 0);
  qzsg_SgFrameTranslate(camera_frame_, &camera_at, 0);
  const GuestAddress a = create(10);
  ASSERT_TRUE(step(a));
  const SgFrame* f = qz_guest_ptr<SgFrame>(block(a)->frame);
  EXPECT_EQ(std::vector<float>({f->modelling.pos.x, f->modelling.pos.y, f->modelling.pos.z}),
            std::vector<float>({3.0f, 4.0f, 5.0f}))
      << "relative to the shake frame, not the camera's world place";
  // Stopping the shake puts the shake frame back; the quad's own placement is the camera's still.
  mdlEffectSeqStop();
  EXPECT_EQ(shake_->modelling.pos.x, 0.0f);
  ASSERT_TRUE(step(a));
  EXPECT_EQ(qz_guest_ptr<SgFrame>(block(a)->frame)->modelling.pos.x, 3.0f);
  const GuestAddress c = eff_kind_clone(23, a);
  ASSERT_NE(c, 0u);
  EXPECT_EQ(std::memcmp(&rec(c)->params, &rec(a)->params, sizeof(EffSpriteParams)), 0);
  EXPECT_EQ(rec(c)->age, 0);
  EXPECT_EQ(rec(c)->color, 0xFFFFFFFFu);
  eff_kind_free(23, c);
  eff_kind_free(23, a);
}

}  // namespace
