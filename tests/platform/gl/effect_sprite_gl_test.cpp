// Effect sprites (kind 7) and screen sprites (kind 23) on real GL at the console's 640 x 448:
// each made, advanced and queued through the kind table with a table texture, its queued
// atomic drawn by the renderer's atomic draw, the frame read back, checked where the picture
// must be lit and where not (the sprite's keyed orange over its two-tone texture, the screen
// sprites upright at the place their depth gives them), and written as a PNG for a person to
// look at.
#include <cstring>
#include <string>
#include <vector>

#include "Graphics/Effect/eff_boot.h"
#include "../../Graphics/Effect/effect_queue_walk.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_kind_screen_sprite.h"
#include "Graphics/Effect/eff_kind_sprite.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_tree.h"
#include "atomic_gl_fixture.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_frame.h"
#include "test_picture.h"

namespace effect_sprite_gl {

constexpr uint32_t kFW = 640, kFH = 448;  // the console's screen
constexpr uint32_t kSlot = 3;
constexpr uint32_t kLayer = 2;
constexpr int32_t kTexels = 8;

class EffectSpriteGl : public AtomicGl {
 protected:
  void SetUp() override {
    AtomicGl::SetUp();
    if (HasFatalFailure()) return;
    // The kind rows as the program binds them: guest words in the rows, then the binding tables.
    for (uint32_t kind : {7u, 23u})
      for (uint32_t s = 0; s < kEffKindSlotCount; ++s)
        qz_guest_write32(kEffKindTable + kEffKindRowBytes * kind + 4 * s, 0x6F3000 + 0x100 * kind + 4 * s);
    qzpc_apply_patches();
    const int16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(qz_g2h(kEffQuadIndices), quad, sizeof quad);
    effQueueClearAll();
    kwlnSetDrawLayer(kLayer);
    // The camera's frame placed at the origin (the screen sprite takes its modelling matrix).
    auto* f = qz_guest_ptr<SgFrame>(camera_->frame);
    f->modelling = f->ltm;
    f->modelling.pos = {0, 0, 0};
    qz_guest_write32(kwln::kMainCamera, qz_h2g(camera_));
    // Table texture 5: 8 x 8 texels, the top four rows white, the bottom four 50% grey.
    std::vector<uint8_t> texels(4 * kTexels * kTexels);
    for (int y = 0; y < kTexels; ++y)
      for (int x = 0; x < kTexels; ++x) {
        uint8_t* t = &texels[4 * size_t(y * kTexels + x)];
        t[0] = t[1] = t[2] = y < kTexels / 2 ? 255 : 128;
        t[3] = 255;
      }
    SgRaster* r = make(kTexels, kTexels, 0x0504);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(fill(r, texels), 1);
    auto* t = qz_guest_ptr<SgTexture>(block(sizeof(SgTexture)));
    t->raster = qz_h2g(r);
    t->refCount = 1;  // the test's own reference: the sprites never destroy it
    t->filterAddressing = qzgl_sampler_word(1, 3, 3);
    std::memset(qz_g2h(kEffTextureTable), 0, 4 * kEffTextureCount);
    qz_guest_write32(kEffTextureTable + 4 * 5, qz_h2g(t));
    resource_ = block(4);
    *qz_guest_ptr<uint16_t>(resource_) = 5;
  }
  void TearDown() override {
    effQueueClearAll();
    std::memset(qz_g2h(kEffTextureTable), 0, 4 * kEffTextureCount);
    qz_guest_write32(kwln::kMainCamera, 0);
    AtomicGl::TearDown();
  }

  // A node of the kind with the table texture and the parameters: key colour, alpha, a constant
  // size key, the length, and the kind's two words (sprite: base size and depth byte; screen
  // sprite: screen x and y).
  GuestAddress create(uint32_t kind, uint32_t key_rgb, uint32_t alpha, float size_key, int32_t length, int32_t w144,
                      int32_t w148) {
    EffSpriteParams p{};
    p.colorKeys.startColor = p.colorKeys.endColor = key_rgb;
    p.alpha.alpha = alpha, p.alpha.ownerWord = kSlot, p.alpha.fadeOutStart = 1.0f;
    p.sizeKeys.startValue = p.sizeKeys.endValue = size_key;
    p.length = length, p.word144 = w144, p.word148 = w148;
    const GuestAddress params = block(sizeof p);
    std::memcpy(qz_g2h(params), &p, sizeof p);
    const GuestAddress node = block(sizeof(EffNodeKind));
    auto* k = qz_guest_ptr<EffNodeKind>(node);
    k->kind = uint16_t(kind), k->refA = params, k->ownedA = 1;
    k->subtype = kEffSpriteTableTexture, k->refB = resource_, k->ownedB = 1;
    return eff_kind_create(kind, qz_g2h(node));
  }

  // The 640 x 448 frame target bound and cleared to black.
  void frame640() {
    ASSERT_EQ(qzgl_readback_configure(1, kFW, kFH), 0);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, kFW, kFH);
    qzgl_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    qzgl_glDepthMask(GL_TRUE);
    qzgl_glClearColor(0, 0, 0, 0);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // Draws every atomic of the layer's queue slot (their frames' world matrices synchronised
  // first, as the frame's sync does) and reads the frame back, top row first.
  std::vector<uint8_t> draw_queue(uint32_t layer) {
    int drawn = 0;
    for (GuestAddress o : queued_atomics(layer, kSlot)) {
      const auto* b = qz_guest_ptr<EffGeometryBlock>(o);
      if (b->frame) qzsg_func_003ed960(qz_g2h(b->frame));
      EXPECT_EQ(qzgl_atomic_draw(qz_g2h(b->atomic)), 1);
      ++drawn;
    }
    EXPECT_GT(drawn, 0) << "something was queued in layer " << layer;
    std::vector<uint8_t> px(size_t(kFW) * kFH * 4, 0xEE);
    EXPECT_EQ(qzgl_readback_rgba(kFW, kFH, px.data()), 0);
    return px;
  }
  static std::vector<int> px_at(const std::vector<uint8_t>& px, uint32_t x, uint32_t y) {
    const uint8_t* p = &px[(size_t(y) * kFW + x) * 4];
    return {p[0], p[1], p[2]};
  }
  static bool dark(const std::vector<uint8_t>& px, uint32_t x, uint32_t y) {
    const auto p = px_at(px, x, y);
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
  }
  // The lit pixels' bounding box {x0, y0, x1, y1} (inclusive) and their count.
  static std::vector<int> lit_box(const std::vector<uint8_t>& px, int* count) {
    std::vector<int> box{int(kFW), int(kFH), -1, -1};
    *count = 0;
    for (uint32_t y = 0; y < kFH; ++y)
      for (uint32_t x = 0; x < kFW; ++x) {
        if (dark(px, x, y)) continue;
        ++*count;
        box[0] = std::min(box[0], int(x)), box[1] = std::min(box[1], int(y));
        box[2] = std::max(box[2], int(x)), box[3] = std::max(box[3], int(y));
      }
    return box;
  }

  GuestAddress resource_ = 0;
};

TEST_F(EffectSpriteGl, AnOrangeSpriteFacingTheCameraDrawsItsTexturedSquareInTheMiddle) {
  // Base size 8: half extent 16 x 8 / 32 / 16 x 8 = 2 units, at depth 10 a fifth of the
  // view window's half height each side of the centre.
  const GuestAddress s = create(7, 0x000080FF, 255, 1.0f, 10, 0, 0);
  ASSERT_NE(s, 0u);
  float base = 8.0f;
  std::memcpy(&qz_guest_ptr<EffSpriteRecord>(s)->params.word144, &base, 4);
  const float position[4] = {0.0f, 0.0f, 10.0f, 1.0f};
  // A quarter turn about x: the sprite's local XZ plane faces the camera looking down +z.
  const float rotation[4] = {0.70710677f, 0.0f, 0.0f, 0.70710677f};
  eff_kind_set_position(7, s, position, nullptr);
  eff_kind_set_rotation(7, s, rotation);
  for (int f = 1; f <= 3; ++f) {
    effQueueClearAll();
    eff_kind_advance(7, s);
    eff_kind_queue(7, s);
  }
  frame640();
  const std::vector<uint8_t> px = draw_queue(kLayer);
  EXPECT_TRUE(put_test_png("effect-sprite-gl.png", px.data(), kFW, kFH, true));

  int lit = 0;
  const std::vector<int> box = lit_box(px, &lit);
  // Half extent 2 at depth 10 under a view window of 1: 0.2 of the half frame each side.
  const int hx = int(0.2 * kFW / 2), hy = int(0.2 * kFH / 2);
  for (int i = 0; i < 4; ++i) {
    const int want = i == 0 ? 320 - hx : i == 1 ? 224 - hy : i == 2 ? 320 + hx - 1 : 224 + hy - 1;
    EXPECT_LE(std::abs(box[size_t(i)] - want), 1) << "box edge " << i;
  }
  EXPECT_GE(lit, (2 * hx - 2) * (2 * hy - 2)) << "the square is filled";
  // Orange (255, 128, 0) times the texture: a white half and a half-grey half.
  const auto top = px_at(px, 320, 224 - hy / 2), bottom = px_at(px, 320, 224 + hy / 2);
  for (const auto& p : {top, bottom}) {
    EXPECT_GT(p[0], 100);
    EXPECT_LE(std::abs(2 * p[1] - p[0]), 6) << "green is half of red";
    EXPECT_EQ(p[2], 0);
  }
  EXPECT_NE(top[0], bottom[0]) << "the texture's two halves show";
  EXPECT_LE(std::abs(std::max(top[0], bottom[0]) - 2 * std::min(top[0], bottom[0])), 6);
  for (auto [x, y] : {std::pair{10u, 10u}, {630u, 440u}, {320u - hx - 4, 224u}, {320u, 224u + hy + 4}})
    EXPECT_TRUE(dark(px, x, y)) << x << ", " << y;
  eff_kind_free(7, s);
}

TEST_F(EffectSpriteGl, ScreenSpritesDrawUprightInLayerFiveTowardsTheirScreenPixels) {
  // Size key 25: half extent 16 x 8 x 25 / 100 = 32 pixels.
  const struct {
    int32_t x, y;
    uint32_t rgb;
  } sprites[] = {{160, 112, 0x0000FF}, {480, 336, 0xFF0000}};  // red top left, blue bottom right
  std::vector<GuestAddress> made;
  effQueueClearAll();
  for (const auto& c : sprites) {
    const GuestAddress s = create(23, c.rgb, 255, 25.0f, 10, c.x, c.y);
    ASSERT_NE(s, 0u);
    eff_kind_advance(23, s);
    eff_kind_queue(23, s);
    made.push_back(s);
  }
  EXPECT_EQ(kwlnGetDrawLayer(), kLayer) << "the caller's layer is kept";
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueAtomic, kLayer, kSlot)), 0u);
  frame640();
  const std::vector<uint8_t> px = draw_queue(kEffScreenSpriteLayer);
  EXPECT_TRUE(put_test_png("effect-screen-sprite-gl.png", px.data(), kFW, kFH, true));

  // The quad lies at depth d + 1 in the camera's space while its x and y are scaled for depth d
  // (d the depth of normalised depth 31/65535): on the frame a screen sprite keeps d / (d + 1) of
  // its offset from the centre and of its size, a half with this camera's near plane of 1.
  const double n = 1.0, f = 100.0, d = 65535.0 * n * f / (65504.0 * f + 31.0 * n), k = d / (d + 1.0);
  const int half = int(32 * k + 0.5);
  for (const auto& c : sprites) {
    const int x = int(320 + (c.x - 320) * k + 0.5), y = int(224 + (c.y - 224) * k + 0.5);
    const auto top = px_at(px, uint32_t(x), uint32_t(y - half / 2)), bottom = px_at(px, uint32_t(x), uint32_t(y + half / 2));
    const size_t ch = c.rgb == 0xFF ? 0 : 2;  // the lit channel
    EXPECT_GT(top[ch], 200) << x << ": the texture's white rows on top";
    EXPECT_GT(bottom[ch], 90) << x;
    EXPECT_LT(bottom[ch], 150) << x << ": the grey rows below";
    EXPECT_EQ(top[2 - ch], 0) << x;
    EXPECT_EQ(top[1], 0) << x;
    // Lit 2 pixels inside each edge, dark 2 pixels outside.
    for (auto [dx, dy] : {std::pair{-half + 2, 0}, {half - 3, 0}, {0, -half + 2}, {0, half - 3}})
      EXPECT_FALSE(dark(px, uint32_t(x + dx), uint32_t(y + dy))) << x << " inside " << dx << ", " << dy;
    for (auto [dx, dy] : {std::pair{-half - 2, 0}, {half + 1, 0}, {0, -half - 2}, {0, half + 1}})
      EXPECT_TRUE(dark(px, uint32_t(x + dx), uint32_t(y + dy))) << x << " outside " << dx << ", " << dy;
  }
  EXPECT_TRUE(dark(px, 320, 224)) << "nothing between them";
  for (GuestAddress s : made) eff_kind_free(23, s);
}

}  // namespace effect_sprite_gl
