// Box and aged-box flashes (kind 10, rows 7 and 8) on real GL at the console's 640 x 448: each
// made from node data through the kind table, pre-warmed so that every element is alive, advanced
// and queued, its queued geometry block drawn by the renderer's atomic draw, the frame read back,
// checked where the ring must be lit and where not, and written as a PNG for a person to look at.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_boot.h"
#include "../../Graphics/Effect/effect_queue_walk.h"
#include "Graphics/Effect/eff_flash.h"
#include "Graphics/Effect/eff_flash_box.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_tree.h"
#include "atomic_gl_fixture.h"
#include "flash_console.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_frame.h"
#include "test_picture.h"

namespace effect_flash_gl {

constexpr uint32_t kFW = 640, kFH = 448;
constexpr uint32_t kSlot = 2;  // the parameters' queue slot
constexpr uint32_t kLayer = 2;

class EffectFlashGl : public AtomicGl {
 protected:
  void SetUp() override {
    AtomicGl::SetUp();
    if (HasFatalFailure()) return;
    flashtest::plant_console_data();
    effMiscRandInit(nullptr, 0x13572468);
    effQueueClearAll();
    kwlnSetDrawLayer(kLayer);
    // Effect texture 19, the aged box's own: 4 x 4 white texels.
    SgRaster* r = make(4, 4, 0x0504);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(fill(r, std::vector<uint8_t>(64, 255)), 1);
    auto* t = qz_guest_ptr<SgTexture>(block(sizeof(SgTexture)));
    t->raster = qz_h2g(r);
    t->refCount = 1;  // the test's own reference
    t->filterAddressing = qzgl_sampler_word(1, 3, 3);
    std::memset(qz_g2h(kEffTextureTable), 0, 4 * kEffTextureCount);
    qz_guest_write32(kEffTextureTable + 4 * kFlashAgedBoxTexture, qz_h2g(t));
  }
  void TearDown() override {
    effQueueClearAll();
    std::memset(qz_g2h(kEffTextureTable), 0, 4 * kEffTextureCount);
    AtomicGl::TearDown();
  }
  template <class P>
  GuestAddress create(const P& p, uint16_t variant) {
    const GuestAddress params = block(sizeof p);
    std::memcpy(qz_g2h(params), &p, sizeof p);
    const GuestAddress node = block(sizeof(EffNodeKind));
    auto* k = qz_guest_ptr<EffNodeKind>(node);
    k->kind = uint16_t(kFlashKind), k->variant = int16_t(variant), k->refA = params, k->ownedA = 1;
    return eff_kind_create(kFlashKind, qz_g2h(node));
  }
  // Placed 60 units down the view axis, turned a quarter about x so that the ring's plane faces
  // the camera, advanced and queued three times.
  static void run(GuestAddress a) {
    const float position[4] = {0.0f, 0.0f, 60.0f, 1.0f};
    const float rotation[4] = {0.70710677f, 0.0f, 0.0f, 0.70710677f};
    eff_kind_set_position(kFlashKind, a, position, nullptr);
    eff_kind_set_rotation(kFlashKind, a, rotation);
    for (int f = 0; f < 3; ++f) {
      effQueueClearAll();
      FlashQuadAdvanceAndUpdate(a);
    }
  }
  std::vector<uint8_t> draw() {
    EXPECT_EQ(qzgl_readback_configure(1, kFW, kFH), 0);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, kFW, kFH);
    qzgl_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    qzgl_glDepthMask(GL_TRUE);
    qzgl_glClearColor(0, 0, 0, 0);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    int drawn = 0;
    for (GuestAddress o : queued_atomics(kLayer, kSlot)) {
      const auto* b = qz_guest_ptr<EffGeometryBlock>(o);
      if (b->frame) qzsg_func_003ed960(qz_g2h(b->frame));
      EXPECT_EQ(qzgl_atomic_draw(qz_g2h(b->atomic)), 1);
      ++drawn;
    }
    EXPECT_EQ(drawn, 1) << "one geometry block for the whole flash";
    std::vector<uint8_t> px(size_t(kFW) * kFH * 4, 0xEE);
    EXPECT_EQ(qzgl_readback_rgba(kFW, kFH, px.data()), 0);
    return px;
  }
  static bool dark(const std::vector<uint8_t>& px, uint32_t x, uint32_t y) {
    const uint8_t* p = &px[(size_t(y) * kFW + x) * 4];
    return p[0] < 8 && p[1] < 8 && p[2] < 8;
  }
  // Lit pixels in the ring band (radius r0 to r1 pixels from the centre), and elsewhere.
  static void count(const std::vector<uint8_t>& px, float r0, float r1, int* band, int* inside, uint32_t* sum) {
    *band = *inside = 0;
    sum[0] = sum[1] = sum[2] = 0;
    for (uint32_t y = 0; y < kFH; ++y)
      for (uint32_t x = 0; x < kFW; ++x) {
        if (dark(px, x, y)) continue;
        const float dx = float(x) - 320.0f, dy = float(y) - 224.0f, d2 = dx * dx + dy * dy;
        if (d2 < r0 * r0) ++*inside;
        else if (d2 <= r1 * r1) ++*band;
        for (int c = 0; c < 3; ++c) sum[c] += px[(size_t(y) * kFW + x) * 4 + size_t(c)];
      }
  }
};

TEST_F(EffectFlashGl, ABoxFlashDrawsItsBladesOnARingAroundTheCentre) {
  FlashBoxParams p = flashtest::box_params();
  p.ring.head.elementCount = 24, p.ring.prewarm = 1, p.ring.life = 30;
  const GuestAddress a = create(p, 7);
  ASSERT_NE(a, 0u);
  run(a);
  const std::vector<uint8_t> px = draw();
  EXPECT_TRUE(put_test_png("effect-flash-box-gl.png", px.data(), kFW, kFH, true));
  // Radius 10 to 20 (plus the blades' lean) at depth 60 under a view window of 1: 10/60 of the
  // half frame's width (53 pixels) and more from the centre; the middle 30 pixels stay dark.
  int band = 0, inside = 0;
  uint32_t sum[3];
  count(px, 30.0f, 320.0f * 40.0f / 60.0f, &band, &inside, sum);
  EXPECT_GT(band, 1500) << "blades around the ring";
  EXPECT_EQ(inside, 0) << "nothing inside the ring";
  EXPECT_GT(sum[2], sum[0]) << "base colour A is blue above red";
  FlashQuadDestroy(qz_guest_ptr<FlashQuadInstance>(a));
}

TEST_F(EffectFlashGl, AnAgedBoxFlashDrawsItsTexturedQuadsFlyingOut) {
  FlashAgedBoxParams p = flashtest::aged_params();
  p.ring.head.elementCount = 24, p.ring.prewarm = 1, p.ring.life = 30;
  p.tilt = {0.9f, 0.1f};  // outward, nearly flat on the ring's plane
  const GuestAddress a = create(p, 8);
  ASSERT_NE(a, 0u);
  run(a);
  const std::vector<uint8_t> px = draw();
  EXPECT_TRUE(put_test_png("effect-flash-aged-box-gl.png", px.data(), kFW, kFH, true));
  int band = 0, inside = 0;
  uint32_t sum[3];
  // Ring radius 5 to 15 at depth 60: from 27 pixels out; the middle 10 pixels stay dark.
  count(px, 10.0f, 320.0f * 40.0f / 60.0f, &band, &inside, sum);
  EXPECT_GT(band, 1500) << "quads around the ring";
  EXPECT_EQ(inside, 0) << "nothing in the ring's middle";
  EXPECT_GT(sum[0], sum[2]) << "the bottom colour A is red above blue";
  FlashQuadDestroy(qz_guest_ptr<FlashQuadInstance>(a));
}

}  // namespace effect_flash_gl
