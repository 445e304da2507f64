// Lens flares (kind 9) on real GL at the console's 640 x 448: a flare set and the quad indices
// planted in guest memory through the flare's data seam, two textures in the effect texture set,
// the node made, placed off the centre, coloured, advanced and queued through the kind table, its
// layer-5 queue drawn by the effect layer draw with an additive blend, the frame read back and
// written as a PNG for a person to look at. Checked: every lit pixel lies near the line from the
// anchor through the screen centre; three elements sit where the flare's formula puts them with
// its half size and its alpha (and colour); an element whose colour's alpha is 0 draws nothing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Graphics/Effect/eff_anchor.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_flare.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_tree.h"
#include "Kernel/main.h"
#include "atomic_gl_fixture.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "test_picture.h"

namespace effect_flare_gl {

constexpr uint32_t kFW = 640, kFH = 448;
constexpr uint32_t kFlareKind = 9, kFlareLayer = 5;
constexpr uint32_t kTreeLayer = 2;  // the layer the flare's tree is queued in
constexpr uint32_t kFlat = 4, kGlow = 9;  // effect texture indices
// Slot 0's GS words: TEST with every alpha passing, ALPHA (Cs - 0) x As + Cd (additive).
constexpr uint32_t kSlotTest = 0x70003, kSlotAdditive = 0x48;
constexpr float kIntensity = 1.5f;
constexpr float kNear = 20.0f, kFar = 2000.0f, kWx = 1.0f, kWy = 0.7f;
constexpr float kAnchorX = 480.0f, kAnchorY = 128.0f, kAnchorDepth = 200.0f;

struct Element {
  float position, size;
  uint32_t texture, colour;  // colour 0xAABBGGRR
};
// The set: thirteen elements along the line, three of them flat white or flat coloured squares
// whose place, size and alpha the test works out (0, 4 and 6), one switched off (12).
constexpr Element kSet[kEffFlareElements] = {
    {1.00f, 1.0f, kFlat, 0xFFFFFFFF},  {0.40f, 0.6f, kGlow, 0xFF40C0FF},  {0.20f, 0.9f, kGlow, 0xFF80FF60},
    {0.00f, 1.0f, kGlow, 0xFFFFFFFF},  {-0.35f, 0.8f, kFlat, 0xFF4080FF}, {-0.60f, 1.4f, kGlow, 0xFFFFA060},
    {-1.00f, 1.2f, kFlat, 0xFFFFFFFF}, {0.80f, 0.3f, kGlow, 0xFFC0E0FF},  {-0.15f, 0.4f, kGlow, 0xFFFF60A0},
    {-0.80f, 0.5f, kGlow, 0xFF60FFFF}, {-1.45f, 0.9f, kGlow, 0xFFFFC080}, {0.10f, 0.5f, kGlow, 0xFFA0A0FF},
    {0.65f, 1.0f, kFlat, 0x00FFFFFF}};
constexpr uint32_t kOff = 12;

GuestAddress draw_atomic(GuestAddress atomic) {
  EXPECT_EQ(qzgl_atomic_draw(qz_g2h(atomic)), 1);
  return atomic;
}

class EffectFlareGl : public AtomicGl {
 protected:
  void SetUp() override {
    AtomicGl::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(jqws_active(), 0) << "the 4:3 screen (F = 2)";
    // Kind row 9 as the program binds it: guest words in the row, then the binding tables.
    for (uint32_t s = 0; s < kEffKindSlotCount; ++s)
      qz_guest_write32(kEffKindTable + kEffKindRowBytes * kFlareKind + 4 * s, 0x6F3000 + 4 * s);
    qzpc_apply_patches();
    saved_setter_ = qz_guest_read32(kwln::kSgRenderStateSetWord);
    qz_guest_write32(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004d6b90), "iii"));
    qz_guest_write32(kEffQueueSlotRegisters, kSlotTest);
    qz_guest_write32(kEffQueueSlotRegisters + 4, kSlotAdditive);
    std::memset(qz_g2h(kEffQueueSlotOrder), 0, 7);
    // The layer's engine states: vertex alpha on (state 12), so that the slot's blend applies.
    std::memset(qz_g2h(kEffLayerRenderStates), 0, 9 * 8);
    qz_guest_write32(kEffLayerRenderStates, 12);
    qz_guest_write32(kEffLayerRenderStates + 4, 1);
    std::memset(qz_g2h(kEffShakeRest), 0, 16);
    effQueueClearAll();
    kwlnSetDrawLayer(kTreeLayer);

    // The flare's data: one set and the two triangles of a quad (upper left, upper right, lower
    // left, lower right corners), in the test's own guest blocks.
    sets_ = block(sizeof kSet);
    std::memcpy(qz_g2h(sets_), kSet, sizeof kSet);
    const int16_t quad[6] = {0, 1, 2, 1, 3, 2};
    const GuestAddress indices = block(sizeof quad);
    std::memcpy(qz_g2h(indices), quad, sizeof quad);
    tables_ = EffFlareTables{sets_, 1, indices};
    effFlareUseDataTables(&tables_);

    // Textures: a flat white square, and a soft disc whose quarter picture brightens towards
    // texel (15, 15), the corner the quads put at the element's centre.
    std::memset(qz_g2h(kEffTextureTable), 0, 4 * kEffTextureCount);
    std::vector<uint8_t> flat(4 * 16 * 16, 255), glow(4 * 16 * 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const double r = std::hypot(15.5 - x, 15.5 - y) / 15.5;
        const double f = r < 1 ? 1.4 * (1 - r) + (r > 0.7 && r < 0.85 ? 0.35 : 0) : 0;
        uint8_t* t = &glow[4 * size_t(y * 16 + x)];
        t[0] = t[1] = t[2] = uint8_t(std::lround(255 * std::min(1.0, f)));
        t[3] = 255;
      }
    texture(kFlat, flat, 1);
    texture(kGlow, glow, 2);

    // The main camera: at the origin looking down +z, near 20, far 2000, a window of 1 x 0.7;
    // its view matrix made as the engine's sync makes it (the anchor projects through it).
    func_004d8e80(nullptr, camera_, 0);
    camera_->nearPlane = kNear, camera_->farPlane = kFar;
    camera_->viewWindow = {kWx, kWy};
    camera_->recipViewWindow = {1.0f / kWx, 1.0f / kWy};
    qzsg_CameraBuildPerspViewMatrix(camera_);
    ASSERT_EQ(func_004d84c0(nullptr, camera_, 0), 1);
    qz_guest_write32(kwln::kMainCamera, qz_h2g(camera_));
  }
  void TearDown() override {
    effQueueClearAll();
    effFlareUseDataTables(nullptr);
    std::memset(qz_g2h(kEffTextureTable), 0, 4 * kEffTextureCount);
    qz_guest_write32(kwln::kMainCamera, 0);
    qz_guest_write32(kwln::kSgRenderStateSetWord, saved_setter_);
    AtomicGl::TearDown();
  }

  void texture(uint32_t index, const std::vector<uint8_t>& texels, uint32_t filter) {
    SgRaster* r = make(16, 16, 0x0504);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(fill(r, texels), 1);
    auto* t = qz_guest_ptr<SgTexture>(block(sizeof(SgTexture)));
    t->raster = qz_h2g(r);
    t->refCount = 1;  // the test's own reference: the materials never destroy it
    t->filterAddressing = qzgl_sampler_word(filter, 3, 3);
    qz_guest_write32(kEffTextureTable + 4 * index, qz_h2g(t));
  }

  // A kind-9 node of the parameters: white colour keys, base alpha 255, queue slot 0, the
  // intensity, endless, set 0.
  GuestAddress create() {
    uint8_t p[64] = {};
    const uint32_t white = 0xFFFFFF, alpha = 255;
    std::memcpy(p + 4, &white, 4);
    std::memcpy(p + 8, &white, 4);
    std::memcpy(p + 36, &alpha, 4);
    std::memcpy(p + kEffFlareIntensity, &kIntensity, 4);
    const GuestAddress params = block(sizeof p);
    std::memcpy(qz_g2h(params), p, sizeof p);
    const GuestAddress node = block(sizeof(EffNodeKind));
    auto* k = qz_guest_ptr<EffNodeKind>(node);
    k->kind = uint16_t(kFlareKind), k->refA = params, k->ownedA = 1;
    return eff_kind_create(kFlareKind, qz_g2h(node));
  }
  // The world point that the main camera shows at the screen point (x, y) at the depth.
  static void world_point(float x, float y, float depth, float* out) {
    out[0] = (1.0f - 2.0f * x / 640.0f) * kWx * depth;
    out[1] = (1.0f - 2.0f * y / 448.0f) * kWy * depth;
    out[2] = depth;
    out[3] = 1.0f;
  }

  // Makes the flare at the anchor, runs it through its update and queue and the layer-5 draw,
  // and reads the frame back.
  std::vector<uint8_t> draw_flare() {
    const GuestAddress f = create();
    EXPECT_NE(f, 0u);
    float anchor[4];
    world_point(kAnchorX, kAnchorY, kAnchorDepth, anchor);
    eff_kind_set_position(kFlareKind, f, anchor, nullptr);
    eff_kind_set_color(kFlareKind, f, 0xFFFFFFFF, nullptr);  // as the tree does after building
    const auto* b = qz_guest_ptr<EffGeometryBlock>(qz_guest_ptr<EffFlareRecord>(f)->geometry);
    qz_guest_ptr<SgpAtomic>(b->atomic)->renderCallBack = qz_fn_h2g_sig(reinterpret_cast<const void*>(&draw_atomic), "ii");
    for (int i = 0; i < 3; ++i) {
      effQueueClearAll();
      eff_kind_advance(kFlareKind, f);
      eff_kind_queue(kFlareKind, f);
    }
    EXPECT_EQ(kwlnGetDrawLayer(), kTreeLayer) << "the caller's layer is kept";
    EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueAtomic, kTreeLayer, 0)), 0u);
    EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueAtomic, kFlareLayer, 0)), qz_h2g(b)) << "queued in layer 5";
    frame_sized(kFW, kFH);
    qzsg__sgFrameSyncDirty();
    mdlEffectDrawLayer(kFlareLayer);
    std::vector<uint8_t> px = read_sized(kFW, kFH);
    EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueAtomic, kFlareLayer, 0)), 0u) << "the draw emptied the queue";
    eff_kind_free(kFlareKind, f);
    return px;
  }

  static const uint8_t* pixel(const std::vector<uint8_t>& px, int x, int y) {
    return &px[(size_t(y) * kFW + size_t(x)) * 4];
  }
  static bool lit(const std::vector<uint8_t>& px, int x, int y) {
    const uint8_t* p = pixel(px, x, y);
    return (p[0] | p[1] | p[2]) != 0;
  }

  GuestAddress sets_ = 0, saved_setter_ = 0;
  EffFlareTables tables_{};
};

// Where the flare's formula puts an element: its screen centre (before the move in front of the
// camera), its half size h and its alpha byte, in plain double arithmetic.
struct Expected {
  double x, y;
  int h, alpha;
};
Expected expected(const Element& e) {
  const double dx = kAnchorX - 320.0, dy = kAnchorY - 224.0, dist = std::hypot(dx, dy);
  const double R = std::sqrt(152576.0), k = (R - dist) / R * kIntensity, s = std::fabs(e.position) * k;
  const double size = e.size * 128.0 * s * 0.5;
  return {std::trunc(320.0 + dx * e.position), std::trunc(224.0 + dy * e.position), (int(size) >> 1) - 1,
          int(255.0 * std::sqrt(s)) & 0xFF};
}

TEST_F(EffectFlareGl, AFlareSetDrawsAlongTheLineThroughTheCentreWithItsSizesAndAlphas) {
  QzpcEeFloatModeScope mode;
  // The anchor lands where the test put it.
  world_point(kAnchorX, kAnchorY, kAnchorDepth, qzpc_vu0.vf[10]);
  ASSERT_EQ(mdlEffectAnchorOnScreen(), 1);
  ASSERT_NEAR(qzpc_vu0.vf[10][0], kAnchorX, 0.01f);
  ASSERT_NEAR(qzpc_vu0.vf[10][1], kAnchorY, 0.01f);

  const std::vector<uint8_t> px = draw_flare();
  EXPECT_TRUE(put_test_png("effect-flare-gl.png", px.data(), kFW, kFH, true));

  // The quads lie at depth d + 1 with x and y scaled for depth d (d the depth of normalised depth
  // 255/65535): on the frame every offset from the centre keeps d / (d + 1) of its length.
  const double d = 65535.0 * kNear * kFar / (65280.0 * kFar + 255.0 * kNear), q = d / (d + 1.0);
  auto on_frame = [&](double x, double y) { return std::pair{320.0 + (x - 320.0) * q, 224.0 + (y - 224.0) * q}; };

  // Every lit pixel lies within the largest element's half diagonal of the line from the anchor
  // through the centre, and the flare reaches both sides of the centre.
  const double ux = (kAnchorX - 320.0), uy = (kAnchorY - 224.0), ul = std::hypot(ux, uy);
  int lit_count = 0, beyond = 0;
  double worst = 0;
  for (int y = 0; y < int(kFH); ++y)
    for (int x = 0; x < int(kFW); ++x) {
      if (!lit(px, x, y)) continue;
      ++lit_count;
      const double rx = x + 0.5 - 320.0, ry = y + 0.5 - 224.0;
      worst = std::max(worst, std::fabs(rx * uy - ry * ux) / ul);
      beyond += rx * ux + ry * uy < 0;
    }
  int largest = 0;
  for (const Element& e : kSet) largest = std::max(largest, expected(e).h);
  EXPECT_GT(lit_count, 4000);
  EXPECT_LE(worst, largest * std::sqrt(2.0) * q + 2) << "off the line";
  EXPECT_GT(beyond, 1000) << "elements beyond the centre";

  // Three squares: their centres, half sizes and brightness (alpha x colour over black).
  for (uint32_t i : {0u, 4u, 6u}) {
    SCOPED_TRACE(i);
    const Expected want = expected(kSet[i]);
    const auto [cx, cy] = on_frame(want.x, want.y);
    const int x = int(cx), y = int(cy);
    // The lit runs from the centre to each edge: h pixels each way (scaled), so the square has
    // its size and sits on the point.
    auto run = [&](int sx, int sy) {
      int n = 0;
      for (int t = 1; lit(px, x + sx * t, y + sy * t); ++t) ++n;
      return n;
    };
    for (auto [sx, sy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
      EXPECT_NEAR(run(sx, sy), want.h * q, 1.5) << "towards " << sx << ", " << sy;
    const uint8_t* p = pixel(px, x, y);
    for (int c = 0; c < 3; ++c) {
      const double channel = double((kSet[i].colour >> (8 * c)) & 0xFF);
      EXPECT_NEAR(p[c], channel * want.alpha / 255.0, 3.0) << "channel " << c << ", alpha " << want.alpha;
    }
  }

  // A soft disc: every element's quads carry their own mirrored texture coordinates, so its
  // centre shows the texture's bright corner and its edge the dark rim.
  {
    const Expected want = expected(kSet[5]);
    const auto [cx, cy] = on_frame(want.x, want.y);
    const int edge = int(want.h * q) - 2;
    const uint8_t* middle = pixel(px, int(cx), int(cy));
    EXPECT_GT(middle[2], 100) << "the disc's bright middle";
    for (auto [sx, sy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}})
      EXPECT_LT(pixel(px, int(cx) + sx * edge, int(cy) + sy * edge)[2], 8) << "its dark corner " << sx << ", " << sy;
  }

  // The element that is off leaves its place dark.
  const Expected off = expected(kSet[kOff]);
  const auto [ox, oy] = on_frame(off.x, off.y);
  ASSERT_GT(off.h, 8);
  int lit_there = 0;
  for (int y = int(oy) - off.h / 2; y <= int(oy) + off.h / 2; ++y)
    for (int x = int(ox) - off.h / 2; x <= int(ox) + off.h / 2; ++x) lit_there += lit(px, x, y);
  EXPECT_EQ(lit_there, 0) << "an element whose colour is 0x00FFFFFF draws nothing";

  // The same element with an opaque colour lights that place.
  std::vector<Element> on(std::begin(kSet), std::end(kSet));
  on[kOff].colour = 0xFFFFFFFF;
  std::memcpy(qz_g2h(sets_), on.data(), sizeof kSet);
  const std::vector<uint8_t> again = draw_flare();
  EXPECT_TRUE(lit(again, int(ox), int(oy))) << "switched on it draws";
  EXPECT_NEAR(pixel(again, int(ox), int(oy))[0], off.alpha, 3.0);
}

}  // namespace effect_flare_gl
