// Lens flares over the real engine's geometry: the fade towards a screen corner, elements switched
// off by their colour's alpha, the wrapped alpha byte, the quads' half size, the move in front of
// the camera, the queue in layer 5 with the caller's layer kept, and the checks that draw nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_flare.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_layer.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "effect_engine_fixture.h"
#include "fresh_process.h"
#include "platform/runtime/trap.h"
#include "platform/settings/settings.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg/sg_material.h"

namespace flare_test {

constexpr GuestAddress kSets = 0x6F0000;     // two sets
constexpr GuestAddress kQuad = 0x6F0400;     // six indices
constexpr GuestAddress kParams = 0x6F0500;
constexpr GuestAddress kTexture = 0x6F0600;  // stands in for effect texture 3

class EffFlare : public efftest::EffEngine {
 protected:
  void SetUp() override {
    EffEngine::SetUp();
    const uint16_t quad[6] = {0, 1, 2, 1, 3, 2};
    std::memcpy(qz_g2h(kQuad), quad, sizeof quad);
    tables_ = EffFlareTables{kSets, 2, kQuad};
    effFlareUseDataTables(&tables_);
    std::memset(qz_g2h(kSets), 0, 2 * 208);
    std::memset(qz_g2h(kEffTextureTable), 0, 4 * kEffTextureCount);
    std::memset(qz_g2h(kEffShakeRest), 0, 16);
    effQueueClearAll();
    kwlnSetDrawLayer(2);
    camera_ = static_cast<SgCamera*>(qzsg_SgCameraCreate());
    ASSERT_NE(camera_, nullptr);
    camera_->viewMatrix = SgMatrix{};
    camera_->viewMatrix.right.x = camera_->viewMatrix.up.y = camera_->viewMatrix.at.z = 1.0f;
    camera_->nearPlane = 1.0f;
    camera_->farPlane = 1000.0f;
    camera_->viewWindow = {0.5f, 0.25f};
    kwln::set_word(kwln::kMainCamera, qz_h2g(camera_));
    // Colour keys: white throughout; base alpha 255; queue slot 3; intensity 1; endless.
    std::memset(qz_g2h(kParams), 0, 64);
    qz_guest_write32(kParams + 4, 0xFFFFFF);
    qz_guest_write32(kParams + 8, 0xFFFFFF);
    qz_guest_write32(kParams + 36, 255);
    qz_guest_write32(kParams + 40, 3);
    set_intensity(1.0f);
  }
  void TearDown() override {
    effFlareUseDataTables(nullptr);
    kwln::set_word(kwln::kMainCamera, 0);
    EffEngine::TearDown();
  }
  static void set_intensity(float f) { std::memcpy(qz_g2h(kParams + 52), &f, 4); }
  static void element(uint32_t set, uint32_t i, float position, float size, uint32_t texture, uint32_t colour) {
    const EffFlareElement e{position, size, texture, colour};
    std::memcpy(qz_g2h(kSets + 208 * set + 16 * i), &e, 16);
  }
  // A flare at the screen point (x, y).
  GuestAddress flare(float x, float y) {
    const GuestAddress r = mdlEffectCreateGridForRecord(kParams);
    EXPECT_NE(r, 0u);
    const float p[4] = {2.0f * x / 640.0f, 2.0f * y / 448.0f, 2.0f, 1.0f};  // in front of the near plane (1)
    mdlEffectStoreQuad(r, p);
    mdlEffectSetWord5(r, 0xFFFFFFFF);
    return r;
  }
  static EffMultipartBlock* block(GuestAddress r) {
    return qz_guest_ptr<EffMultipartBlock>(qz_guest_ptr<EffFlareRecord>(r)->geometry);
  }
  static SgV3d* vertices(GuestAddress r) {
    const auto* atomic = qz_guest_ptr<SgpAtomic>(block(r)->head.atomic);
    const auto* g = qz_guest_ptr<SgpGeometry>(atomic->geometry);
    return qz_guest_ptr<SgV3d>(qz_guest_ptr<SgpMorphTarget>(g->morphTarget)->verts);
  }
  static const SgpMaterial* material(GuestAddress r, uint32_t part) {
    return qz_guest_ptr<SgpMaterial>(block(r)->partMaterial[part]);
  }
  static GuestAddress queued(uint32_t layer, uint32_t slot) {
    return qz_guest_read32(effQueueHead(kEffQueueAtomic, layer, slot));
  }
  // The screen x of a camera-space vertex: x' = (0.5 - x / 640) x wx x d x 2 with d = z' - 1.
  float screen_x(const SgV3d& v) const {
    const float d = v.z - 1.0f;
    return (0.5f - v.x / (camera_->viewWindow.x * d * 2.0f)) * 640.0f;
  }
  EffFlareTables tables_{};
  SgCamera* camera_ = nullptr;
};

TEST_F(EffFlare, AtAScreenCornerEveryElementHasSizeZeroAndAlphaZero) {
  for (uint32_t i = 0; i < kEffFlareElements; ++i) element(0, i, 1.0f - 0.15f * float(i), 2.0f, 0, 0xFFFFFFFF);
  const GuestAddress r = flare(0.0f, 0.0f);
  mdlEffectRenderFlares(r);
  EXPECT_EQ(queued(5, 3), qz_guest_ptr<EffFlareRecord>(r)->geometry) << "queued in layer 5, whatever the caller's";
  EXPECT_EQ(kwlnGetDrawLayer(), 2u) << "the caller's layer is kept";
  for (uint32_t i = 0; i < kEffFlareElements; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(material(r, i)->colour[3], 0);
    // Size 0 gives h = -1: the upper-left quad's first corner lies one pixel right of the centre.
    const SgV3d* v = vertices(r) + 16 * i;
    EXPECT_NEAR(screen_x(v[0]) - screen_x(v[1]), 1.0f, 1e-3f);
  }
  EXPECT_FLOAT_EQ(vertices(r)[0].z - 1.0f, 65535.0f * 1000.0f / (65280.0f * 1000.0f + 255.0f)) << "just beyond the near plane";
  mdlEffectDestroyGridObject(r);
}

TEST_F(EffFlare, AnElementWhoseColourAlphaIsZeroIsParkedOnTheZeroVector) {
  element(0, 0, 1.0f, 1.0f, 3, 0x00FFFFFF);
  element(0, 1, 1.0f, 1.0f, 3, 0x01FFFFFF);
  qz_guest_write32(kEffTextureTable + 4 * 3, kTexture);
  const GuestAddress r = flare(420.0f, 224.0f);
  mdlEffectRenderFlares(r);
  const SgV3d* off = vertices(r);
  const SgV3d* on = vertices(r) + 16;
  int same_off = 0, same_on = 0;
  for (int v = 0; v < 16; ++v) {
    same_off += std::memcmp(&off[v], &off[0], 12) == 0;
    same_on += std::memcmp(&on[v], &on[0], 12) == 0;
  }
  EXPECT_EQ(same_off, 16) << "all 16 vertices of the element that is off on one point";
  EXPECT_LT(same_on, 16);
  EXPECT_NEAR(screen_x(off[0]), 0.0f, 1e-2f) << "the zero vector's screen point";
  EXPECT_EQ(material(r, 1)->texture, kTexture);
  mdlEffectDestroyGridObject(r);
}

TEST_F(EffFlare, EveryElementCarriesItsOwnMirroredTextureCoordinates) {
  for (uint32_t i = 0; i < 3; ++i) element(0, i, 1.0f - 0.5f * float(i), 1.0f, 0, 0xFFFFFFFF);
  const GuestAddress r = flare(420.0f, 300.0f);
  mdlEffectRenderFlares(r);
  const auto* g = qz_guest_ptr<SgpGeometry>(qz_guest_ptr<SgpAtomic>(block(r)->head.atomic)->geometry);
  const float* uv = qz_guest_ptr<float>(g->texCoords[0]);
  // Upper left, upper right, lower left, lower right: each quarter mirrors the picture towards
  // the element's centre, texture coordinates from 0 to 15/16.
  constexpr float E = 0.9375f;
  const float want[4][8] = {{0, 0, E, 0, 0, E, E, E}, {E, 0, 0, 0, E, E, 0, E},
                            {0, E, E, E, 0, 0, E, 0}, {E, E, 0, E, E, 0, 0, 0}};
  for (uint32_t i = 0; i < 3; ++i)
    for (int q = 0; q < 4; ++q)
      for (int k = 0; k < 8; ++k) EXPECT_EQ(uv[32 * i + 8 * q + k], want[q][k]) << "element " << i << " quad " << q;
  mdlEffectDestroyGridObject(r);
}

TEST_F(EffFlare, TheAlphaByteKeepsTheLowEightBitsOfItsTruncation) {
  // Anchor 100 px right of the centre: s = k = (R - 100) / R x intensity; for s = 1.21 the byte is
  // trunc(255 x 1.1) = 280, whose low 8 bits are 24.
  const float R = std::sqrt(152576.0f);
  set_intensity(1.21f * R / (R - 100.0f));
  element(0, 0, 1.0f, 1.0f, 0, 0xFFFFFFFF);
  const GuestAddress r = flare(420.0f, 224.0f);
  mdlEffectRenderFlares(r);
  EXPECT_NEAR(material(r, 0)->colour[3], 24, 1);
  EXPECT_EQ(material(r, 0)->colour[0], 255) << "only an alpha of 255 is written as 254";
  mdlEffectDestroyGridObject(r);
}

TEST_F(EffFlare, NothingIsQueuedAtTheCentreAfterItsLengthOrForASetBeyondTheTable) {
  element(0, 0, 1.0f, 1.0f, 0, 0xFFFFFFFF);
  const GuestAddress centre = flare(320.0f, 224.0f);
  mdlEffectRenderFlares(centre);
  EXPECT_EQ(queued(5, 3), 0u);
  qz_guest_write32(kParams + 56, 2);  // length 2
  const GuestAddress ended = flare(420.0f, 224.0f);
  EXPECT_EQ(mdlEffectIncrementAndRender(ended), 0);
  EXPECT_EQ(queued(5, 3), qz_guest_ptr<EffFlareRecord>(ended)->geometry) << "frame 1 of 2 draws";
  effQueueClearAll();
  mdlEffectIncrementAndRender(ended);
  EXPECT_EQ(queued(5, 3), 0u) << "frame 2 of 2 does not";
  mdlEffectResetEmitterTicks(ended);
  mdlEffectRenderFlares(ended);
  EXPECT_NE(queued(5, 3), 0u) << "a reset flare draws again";
  effQueueClearAll();
  qz_guest_write32(kParams + 56, 0);
  *qz_guest_ptr<uint8_t>(kParams + 60) = 2;  // the table holds two sets
  const GuestAddress beyond = flare(420.0f, 224.0f);
  mdlEffectRenderFlares(beyond);
  EXPECT_EQ(queued(5, 3), 0u);
  for (GuestAddress r : {centre, ended, beyond}) mdlEffectDestroyGridObject(r);
}

TEST_F(EffFlare, AnAnchorOffTheScreenOrBehindTheCameraQueuesNothingAndKeepsTheVertices) {
  element(0, 0, 1.0f, 1.0f, 0, 0xFFFFFFFF);
  const GuestAddress r = flare(420.0f, 224.0f);
  mdlEffectRenderFlares(r);
  ASSERT_NE(queued(5, 3), 0u);
  std::vector<SgV3d> before(vertices(r), vertices(r) + kEffFlareVertices);
  const float right_of_screen[4] = {2.0f * 700.0f / 640.0f, 1.0f, 2.0f, 1.0f};
  const float behind[4] = {0.5f, 0.5f, -2.0f, 1.0f};
  for (const float* p : {right_of_screen, behind}) {
    effQueueClearAll();
    mdlEffectStoreQuad(r, p);
    mdlEffectRenderFlares(r);
    EXPECT_EQ(queued(5, 3), 0u);
    EXPECT_EQ(std::memcmp(before.data(), vertices(r), before.size() * sizeof(SgV3d)), 0) << "last frame's vertices";
  }
  mdlEffectDestroyGridObject(r);
}

TEST_F(EffFlare, WithoutTheFlareDatasPlaceACreatedFlareHasNoGeometryAndQueuesNothing) {
  effFlareUseDataTables(nullptr);  // as in a run: the tables' place is not known
  const GuestAddress r = mdlEffectCreateGridForRecord(kParams);
  ASSERT_NE(r, 0u);
  EXPECT_EQ(qz_guest_ptr<EffFlareRecord>(r)->geometry, 0u);
  effQueueClearAll();
  mdlEffectRenderFlares(r);
  EXPECT_EQ(queued(5, 3), 0u);
  EXPECT_TRUE(qzpc_unknown_place_noted("the lens flares' set table and quad indices (effFlareDataTables)"));
  mdlEffectDestroyGridObject(r);
}

TEST_F(EffFlare, ATextureIndexBeyondTheEffectTexturesGivesNoTexture) {
  element(0, 0, 1.0f, 1.0f, 0x116, 0xFFFFFFFF);  // low 8 bits 0x16 = 22: one past the last
  const GuestAddress r = flare(420.0f, 224.0f);
  mdlEffectRenderFlares(r);
  EXPECT_EQ(material(r, 0)->texture, 0u);
  mdlEffectDestroyGridObject(r);
}

// x' of the upper-left quad's second corner (screen x = 420) over (0.5 - 420/640) x wx x d: the
// factor F the flare used.
float width_factor(const SgV3d* v, float wx) {
  const float d = v[1].z - 1.0f;
  return v[1].x / ((0.5f - 420.0f / 640.0f) * wx * d);
}

TEST_F(EffFlare, WidescreenPutsTheSameScreenPointAtThreeQuartersOfTheCameraSpaceX) {
  element(0, 0, 1.0f, 1.0f, 0, 0xFFFFFFFF);
  // The widescreen decision is made once per process: each aspect runs in a freshly started binary.
  for (const auto& [aspect, factor] : {std::pair{"4:3", 2.0f}, std::pair{"16:9", 1.5f}}) {
    SCOPED_TRACE(aspect);
    FreshProcess fresh;
    EXPECT_EXIT(
        {
          qzcfg_clear();
          qzcfg_parse_text("");
          setenv("QZPC_ASPECT", aspect, 1);
          const GuestAddress r = flare(420.0f, 224.0f);
          mdlEffectRenderFlares(r);
          CHILD_CHECK(std::fabs(width_factor(vertices(r), camera_->viewWindow.x) - factor) < 1e-4f);
          _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace flare_test
