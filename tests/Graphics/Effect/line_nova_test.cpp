// The line-nova kind on the real engine: its slots reached through the kind table, row 1 of its
// variant table bound through the program's patch rows, the re-roll period against the counter
// that rises by two per advance, the generator's draws per line, the lines laid from the main
// camera's near-plane rectangle toward the centre by mode, the duration tests (signed in the
// emit, unsigned in the draw), the alpha-0 skip, and refused nodes and allocations.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_kind.h"
#include "effect_queue_walk.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_line_nova.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_thunder.h"
#include "Graphics/Effect/eff_tree.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "effect_engine_fixture.h"
#include "effect_plot.h"
#include "test_picture.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_material.h"
#include "kind_row_check.h"

namespace {

using sgtest::arena;

constexpr GuestAddress kParams = 0x6B9000;
constexpr GuestAddress kNodeData = 0x6B9400;
constexpr uint32_t kTint = 0xFF8040C0u;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
uint32_t fbits(float f) { return qzpc_ee_bits(f); }

EffLineNovaParams nova_params() {
  EffLineNovaParams p{};
  p.colorKeys.mode = 3;
  p.colorKeys.startColor = p.colorKeys.endColor = p.colorKeys.midColor1 = p.colorKeys.midColor2 = 0xFFFFFFFFu;
  p.envelope = EffAlphaEnvelope{255, 3, 0.0f, 1.0f};
  p.lineCount = 5;
  p.period = 4;
  p.innerColor = 0xC0FFFFFFu, p.outerColor = 0x80FF8000u;
  p.innerHalfWidth = 0.02f, p.outerHalfWidth = 0.3f, p.widthSpread = 0.5f;
  p.layer = 1;
  p.centreMode = 2;
  p.screenX = 320, p.screenY = 224;
  p.minGapPercent = 20.0f, p.gapSpread = 0.6f;
  return p;
}

class LineNova : public efftest::EffEngine {
 public:
  void SetUp() override {
    EffEngine::SetUp();
    // Kind 30's row of the kind table and rows 0 and 1 of the variant table hold console function
    // addresses that the program's own patch rows then bind.
    const GuestAddress row = kEffKindTable + kEffKindRowBytes * kLineNovaKind;
    for (uint32_t s = 0; s < kEffKindSlotCount; ++s) {
      const bool filled = s <= 5 || s == 7 || s == 8 || s == 12;
      qz_guest_write32(row + 4 * s, filled ? 0x33C000 + 4 * s : 0);
    }
    for (uint32_t w = 0; w < 12; ++w) qz_guest_write32(kLineNovaVariantTable + 4 * w, 0);
    for (uint32_t w = 0; w < 5; ++w) qz_guest_write32(kLineNovaVariantTable + 24 + 4 * w, 0x33C100 + 4 * w);
    qz_guest_write32(kLineNovaVariantTable + 24 + 20, sizeof(EffLineNovaParams));
    std::vector<const QzPatchRow*> rows;
    for (size_t i = 0; i < qzpc_patch_count; ++i) {
      const auto loc = static_cast<GuestAddress>(qzpc_patch_table[i]->location);
      if ((loc >= row && loc < row + kEffKindRowBytes) ||
          (loc >= kLineNovaVariantTable && loc < kLineNovaVariantTable + 48))
        rows.push_back(qzpc_patch_table[i]);
    }
    qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, rows.data(), rows.size()});
    const int16_t strip[12] = {0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5};
    std::memcpy(qz_g2h(kLineNovaIndices), strip, sizeof strip);
    qz_guest_write32(kLineNovaDefaultTint, kTint);
    const float axis[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    std::memcpy(qz_g2h(kLineNovaAxisVector), axis, 16);
    effMiscRandInit(nullptr, 0x13579BDF);
    kwlnSetDrawLayer(2);
    effQueueClearAll();
    camera_ = static_cast<SgCamera*>(qzsg_SgCameraCreate());
    ASSERT_NE(camera_, nullptr);
    camera_->viewMatrix = SgMatrix{};
    camera_->viewMatrix.right.x = camera_->viewMatrix.up.y = camera_->viewMatrix.at.z = 1.0f;
    camera_->nearPlane = 2.0f;
    camera_->farPlane = 1000.0f;
    camera_->viewWindow = {0.5f, 0.35f};
    void* frame = qzsg_SgFrameCreate();
    SgMatrix m{};
    m.right.x = m.up.y = m.at.z = 1.0f;
    m.pos = SgV3d{5.0f, -6.0f, 7.0f};
    qzsg_SgFrameTransform(frame, &m, 0);
    camera_->frame = qz_h2g(frame);
    kwln::set_word(kwln::kMainCamera, qz_h2g(camera_));
  }
  void TearDown() override {
    kwln::set_word(kwln::kMainCamera, 0);
    EffEngine::TearDown();
  }

  static void put_node(const EffLineNovaParams& p, uint16_t variant = 1) {
    std::memcpy(qz_g2h(kParams), &p, sizeof p);
    std::memset(qz_g2h(kNodeData), 0, 44);
    auto* n = qz_guest_ptr<EffNodeKind>(kNodeData);
    n->variant = int16_t(variant);
    n->refA = kParams, n->ownedA = 1;
  }
  static GuestAddress create() { return eff_kind_create(kLineNovaKind, qz_g2h(kNodeData)); }
  static EffLineNovaRecord* at(GuestAddress a) { return qz_guest_ptr<EffLineNovaRecord>(a); }
  static EffLineNovaBlock* block(GuestAddress a) { return qz_guest_ptr<EffLineNovaBlock>(at(a)->block); }
  static EffGeometryBlock* geo_block(GuestAddress a) { return qz_guest_ptr<EffGeometryBlock>(block(a)->geometry); }
  static SgpGeometry* geo(GuestAddress a) { return geometry_of(geo_block(a)->atomic); }
  static SgV3d* verts(GuestAddress a) {
    return qz_guest_ptr<SgV3d>(qz_guest_ptr<SgpMorphTarget>(geo(a)->morphTarget)->verts);
  }
  static EffNovaLine* lines(GuestAddress a) { return qz_guest_ptr<EffNovaLine>(block(a)->lines); }
  static std::vector<EffNovaLine> copy_lines(GuestAddress a, int n) { return {lines(a), lines(a) + n}; }
  static bool same(const std::vector<EffNovaLine>& x, const std::vector<EffNovaLine>& y) {
    return std::memcmp(x.data(), y.data(), 8 * x.size()) == 0;
  }
  static std::vector<GuestAddress> queued(uint32_t layer, uint32_t slot) {
    return queued_atomics(layer, slot);
  }
  static uint32_t settled_live() {
    eff_kind_free(kLineNovaKind, create());
    return arena().live;
  }
  SgCamera* camera_ = nullptr;
};

TEST_F(LineNova, TheKindSlotsBuildARecordWithItsLinesMesh) {
  const EffLineNovaParams p = nova_params();
  put_node(p);
  const uint32_t live = settled_live();
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  EffLineNovaRecord* r = at(a);
  EXPECT_EQ(r->params, a + 48);
  EXPECT_EQ(r->variant, 1);
  EXPECT_EQ(r->frameCounter, 0);
  EXPECT_EQ(r->packedColor, 0xFFFFFFFFu);
  EXPECT_EQ(std::vector<float>(r->position, r->position + 4), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(std::memcmp(qz_g2h(r->params), &p, sizeof p), 0);
  EXPECT_EQ(block(a)->self, r->block);
  EXPECT_EQ(block(a)->lines, r->block + 16);
  EXPECT_EQ(geo_block(a)->vertexCount, 30);
  EXPECT_EQ(geo_block(a)->triangleCount, 20);
  EXPECT_EQ(geo_block(a)->formatFlags & 0xFF, 72u);
  EXPECT_EQ(geo_block(a)->drawFlags & 1, 0) << "drawn without the depth test";
  const auto* c = qz_guest_ptr<uint32_t>(geo(a)->preLitLum);
  for (int i = 0; i < 5; ++i) {
    const uint32_t A = p.innerColor, B = p.outerColor, m = 0x00FFFFFFu;
    const std::vector<uint32_t> want{A & m, A, A & m, B & m, B, B & m};
    EXPECT_EQ(std::vector<uint32_t>(c + 6 * i, c + 6 * i + 6), want) << "line " << i;
  }
  const uint8_t* tint = qz_guest_ptr<SgpMaterial>(geo_block(a)->material)->colour;
  EXPECT_EQ(std::vector<int>(tint, tint + 4), (std::vector<int>{0xC0, 0x40, 0x80, 254})) << "default tint, 255 as 254";

  // Slots 8 and 12 store the position and colour; slot 4 frees everything.
  const float pos[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  eff_kind_set_position(kLineNovaKind, a, pos, nullptr);
  eff_kind_set_color(kLineNovaKind, a, 0x11223344u, nullptr);
  EXPECT_EQ(std::vector<float>(r->position, r->position + 4), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(r->packedColor, 0x11223344u);
  const GuestAddress c2 = eff_kind_clone(kLineNovaKind, a);
  ASSERT_NE(c2, 0u);
  EXPECT_NE(at(c2)->block, r->block);
  EXPECT_EQ(std::memcmp(qz_g2h(at(c2)->params), &p, sizeof p), 0);
  EXPECT_EQ(at(c2)->packedColor, 0xFFFFFFFFu) << "a clone starts fresh";
  eff_kind_free(kLineNovaKind, c2);
  eff_kind_free(kLineNovaKind, a);
  EXPECT_EQ(arena().live, live);
}

// Counter values at the emit are 0, 2, 4, ...: period 4 re-rolls on every second advance, period 1
// on every one, and period 0 (no defined modulo) as period 1.
TEST_F(LineNova, ThePeriodAgainstACounterThatRisesByTwo) {
  struct Case {
    uint32_t period;
    std::vector<bool> rolled;  // advances 2 to 7
  };
  for (const Case& k : {Case{4, {false, true, false, true, false, true}}, Case{1, {true, true, true, true, true, true}},
                        Case{0, {true, true, true, true, true, true}}, Case{3, {false, false, true, false, false, true}}}) {
    EffLineNovaParams p = nova_params();
    p.period = k.period;
    put_node(p);
    const GuestAddress a = create();
    ASSERT_NE(a, 0u);
    eff_kind_advance(kLineNovaKind, a);
    EXPECT_EQ(at(a)->frameCounter, 2) << "emit and advance each add one";
    for (size_t i = 0; i < k.rolled.size(); ++i) {
      const auto before = copy_lines(a, 5);
      eff_kind_advance(kLineNovaKind, a);
      EXPECT_EQ(at(a)->frameCounter, int32_t(4 + 2 * i));
      EXPECT_EQ(!same(before, copy_lines(a, 5)), k.rolled[i]) << "period " << k.period << ", advance " << i + 2;
    }
    // A reset keeps the lines and brings the counter back to 0.
    const auto kept = copy_lines(a, 5);
    eff_kind_reset(kLineNovaKind, a);
    EXPECT_EQ(at(a)->frameCounter, 0);
    EXPECT_TRUE(same(kept, copy_lines(a, 5)));
    eff_kind_free(kLineNovaKind, a);
  }
}

// Three draws per line in line order: phase, width factor, gap.
TEST_F(LineNova, TheGeneratorsDrawsPerReRoll) {
  EffLineNovaParams p = nova_params();
  put_node(p);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  effMiscRandInit(nullptr, 0xCAFE1234);
  eff_kind_advance(kLineNovaKind, a);
  effMiscRandInit(nullptr, 0xCAFE1234);
  const float s = p.widthSpread, m = div(p.minGapPercent, 100.0f), o = p.gapSpread;
  for (int i = 0; i < 5; ++i) {
    const float u1 = effMiscRandFloat(nullptr), u2 = effMiscRandFloat(nullptr), u3 = effMiscRandFloat(nullptr);
    const EffNovaLine& l = lines(a)[i];
    EXPECT_EQ(l.phase, uint16_t(qzpc_ee_ftoi(u1 * 65535.0f))) << i;
    EXPECT_EQ(l.width, uint8_t(qzpc_ee_ftoi(add(sub(1.0f, s), s * u2) * 255.0f))) << i;
    EXPECT_EQ(fbits(l.gap), fbits(add(m, sub(1.0f, m) * sub(1.0f, add(sub(1.0f, o), o * u3))))) << i;
    EXPECT_GE(l.gap, m);
    EXPECT_LE(l.gap, 1.0f);
  }
  eff_kind_free(kLineNovaKind, a);
}

// Line i runs from edge i mod 4 of the near-plane rectangle toward the centre; positions by bits
// against the console rules; the geometry's frame takes the camera frame's world matrix.
TEST_F(LineNova, LinesRunFromTheNearPlaneEdgesTowardTheCentre) {
  EffLineNovaParams p = nova_params();
  p.centreMode = 1, p.screenX = 320, p.screenY = 224;
  put_node(p);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  LineNovaInstanceAdvanceAndUpdate(a);
  const auto q = queued(1, 3);
  ASSERT_EQ(q.size(), 1u) << "layer 1 by byte 104, slot 3";
  EXPECT_EQ(q[0], block(a)->geometry);
  EXPECT_EQ(kwlnGetDrawLayer(), 2u) << "the layer word is restored";
  const float n = 2.0f, vx = 0.5f, vy = 0.35f;
  const thunder::V3 K[4] = {{-n * vx, -n * vy, n}, {n * vx, -n * vy, n}, {n * vx, n * vy, n}, {-n * vx, n * vy, n}};
  const thunder::V3 cn{0.0f, 0.0f, 300.0f * n}, z{0.0f, 0.0f, n}, axis{0.0f, 0.0f, 1.0f};
  const SgV3d* v = verts(a);
  for (int i = 0; i < 5; ++i) {
    const EffNovaLine& l = lines(a)[i];
    const thunder::V3 A = K[i % 4], B = K[(i + 1) % 4], ab = thunder::sub(A, B);
    const float len = func_0052c398(thunder::dot(ab, ab));
    const thunder::V3 qp = thunder::add(B, thunder::mul(thunder::normalise(ab), len * div(float(l.phase), 65535.0f)));
    const thunder::V3 in = thunder::add(cn, thunder::mul(thunder::sub(qp, cn), l.gap));
    const thunder::V3 side = thunder::cross(thunder::normalise(thunder::sub(qp, z)), axis);
    const float w = div(float(l.width), 255.0f);
    const thunder::V3 want[6] = {thunder::add(in, thunder::mul(side, p.innerHalfWidth * w)), in,
                                 thunder::sub(in, thunder::mul(side, p.innerHalfWidth * w)),
                                 thunder::add(qp, thunder::mul(side, p.outerHalfWidth * w)), qp,
                                 thunder::sub(qp, thunder::mul(side, p.outerHalfWidth * w))};
    for (int j = 0; j < 6; ++j) {
      const SgV3d& got = v[6 * i + j];
      EXPECT_EQ((std::vector<uint32_t>{fbits(got.x), fbits(got.y), fbits(got.z)}),
                (std::vector<uint32_t>{fbits(want[j].x), fbits(want[j].y), fbits(want[j].z)}))
          << "line " << i << " vertex " << j;
    }
    // The outer point lies on its edge.
    EXPECT_FLOAT_EQ(v[6 * i + 4].z, n);
    if (i % 2 == 0) EXPECT_FLOAT_EQ(v[6 * i + 4].y, K[i % 4].y) << i;
    else EXPECT_FLOAT_EQ(v[6 * i + 4].x, K[i % 4].x) << i;
  }
  const SgMatrix* cam = qzsg_SgFrameGetLTM(qz_g2h(camera_->frame));
  const SgMatrix* mine = qzsg_SgFrameGetLTM(qz_g2h(geo_block(a)->frame));
  EXPECT_EQ(std::memcmp(&cam->pos, &mine->pos, 12), 0);
  EXPECT_EQ(mine->pos.x, 5.0f);
  eff_kind_free(kLineNovaKind, a);
}

// Centre by mode with a gap of 0 (the inner point is the centre): 1 at (320, 224) on the view
// axis at 300 near; 0 the record position through the view matrix; other values the origin.
TEST_F(LineNova, TheCentreByMode) {
  struct Case {
    uint8_t mode;
    int16_t sx, sy;
    thunder::V3 want;
  };
  const float n = 2.0f, d = 300.0f * n;
  // Mode 0 with the position (1, 2, 8) seen through the identity view: p.z = 8.
  const float p0x = 2.0f * 0.5f * -8.0f * sub(div(1.0f, 8.0f), 0.5f);
  const float p0y = 2.0f * 0.35f * -8.0f * sub(div(2.0f, 8.0f), 0.5f);
  const float m1x = 2.0f * 0.5f * -d * sub(div(480.0f, 640.0f), 0.5f);
  for (const Case& k : {Case{1, 320, 224, {0.0f, 0.0f, d}}, Case{1, 480, 224, {m1x, 0.0f, d}},
                        Case{0, 0, 0, {p0x, p0y, 8.0f}}, Case{7, 0, 0, {0.0f, 0.0f, 0.0f}}}) {
    EffLineNovaParams p = nova_params();
    p.centreMode = k.mode, p.screenX = k.sx, p.screenY = k.sy;
    p.minGapPercent = 0.0f, p.gapSpread = 0.0f;
    put_node(p);
    const GuestAddress a = create();
    ASSERT_NE(a, 0u);
    const float pos[4] = {1.0f, 2.0f, 8.0f, 1.0f};
    LineNovaInstanceStorePosition(at(a), pos);
    LineNovaInstanceAdvanceAndUpdate(a);
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(lines(a)[i].gap, 0.0f);
      const SgV3d& c = verts(a)[6 * i + 1];
      EXPECT_EQ((std::vector<uint32_t>{fbits(c.x), fbits(c.y), fbits(c.z)}),
                (std::vector<uint32_t>{fbits(k.want.x), fbits(k.want.y), fbits(k.want.z)}))
          << "mode " << int(k.mode) << " line " << i;
    }
    eff_kind_free(kLineNovaKind, a);
  }
}

// An alpha of 0 (record colour or keys) leaves the geometry alone and queues nothing.
TEST_F(LineNova, AlphaZeroSkipsTheGeometryUpdate) {
  for (bool by_keys : {false, true}) {
    EffLineNovaParams p = nova_params();
    if (by_keys) p.envelope.alpha = 0;
    put_node(p);
    const GuestAddress a = create();
    ASSERT_NE(a, 0u);
    if (!by_keys) LineNovaInstanceSetPackedColor(at(a), 0x00FFFFFFu);
    for (int j = 0; j < 30; ++j) verts(a)[j] = SgV3d{7.0f, 7.0f, 7.0f};
    effQueueClearAll();
    LineNovaInstanceAdvanceAndUpdate(a);
    EXPECT_EQ(qz_guest_ptr<SgpMaterial>(geo_block(a)->material)->colour[3], 0) << by_keys;
    EXPECT_TRUE(queued(1, 3).empty()) << by_keys;
    for (int j = 0; j < 30; ++j) EXPECT_EQ(verts(a)[j].x, 7.0f) << by_keys << " vertex " << j;
    eff_kind_free(kLineNovaKind, a);
  }
}

// The emit compares the counter with the duration signed, the draw unsigned: past the duration
// both stop; a counter of -1 still re-rolls (and wraps to 0) but is never drawn.
TEST_F(LineNova, TheDurationSignedInTheEmitAndUnsignedInTheDraw) {
  EffLineNovaParams p = nova_params();
  p.duration = 3, p.period = 1;
  put_node(p);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  std::vector<size_t> drawn;
  for (int f = 0; f < 3; ++f) {
    effQueueClearAll();
    LineNovaInstanceAdvanceAndUpdate(a);
    drawn.push_back(queued(1, 3).size());
  }
  EXPECT_EQ(drawn, (std::vector<size_t>{1, 0, 0})) << "counters 2, 4, 5 at the draw against 3";
  const auto before = copy_lines(a, 5);
  const int32_t c = at(a)->frameCounter;
  FlashRefreshRandomRows(at(a));
  EXPECT_EQ(at(a)->frameCounter, c) << "past the duration the emit leaves the counter";
  EXPECT_TRUE(same(before, copy_lines(a, 5)));

  at(a)->frameCounter = -1;
  FlashRefreshRandomRows(at(a));
  EXPECT_EQ(at(a)->frameCounter, 0) << "-1 is below 3 signed; 0xFFFFFFFF mod 1 is 0: re-rolled";
  EXPECT_FALSE(same(before, copy_lines(a, 5)));
  at(a)->frameCounter = -1;
  effQueueClearAll();
  FlashRandomQueueDraw(at(a));
  EXPECT_TRUE(queued(1, 3).empty()) << "0xFFFFFFFF is above 3 unsigned";
  eff_kind_free(kLineNovaKind, a);
}

// Variant rows without handlers, negative or oversized line counts and every failing allocation
// give record 0 with nothing left behind; layer byte 0 queues in layer 0.
TEST_F(LineNova, RefusedNodesAndFailedAllocations) {
  EffLineNovaParams p = nova_params();
  put_node(p);
  const uint32_t live = settled_live();
  for (uint16_t variant : {0, 2, 99}) {
    put_node(p, variant);
    EXPECT_EQ(create(), 0u) << variant;
  }
  for (int32_t count : {-1, 20000}) {
    EffLineNovaParams q = p;
    q.lineCount = count;
    put_node(q);
    EXPECT_EQ(create(), 0u) << count;
  }
  EXPECT_EQ(arena().live, live);
  put_node(p);
  int refused = 0;
  for (int64_t n = 0; n < 30; ++n) {
    arena().fail_after = n;
    const GuestAddress a = create();
    const GuestAddress c = a ? eff_kind_clone(kLineNovaKind, a) : 0;
    arena().fail_after = -1;
    refused += a == 0 || c == 0;
    if (c) eff_kind_free(kLineNovaKind, c);
    if (a) eff_kind_free(kLineNovaKind, a);
    EXPECT_EQ(arena().live, live) << "failing after " << n;
  }
  EXPECT_GT(refused, 2);
  EXPECT_EQ(LineNovaCreateFromScript(nullptr), nullptr);
  EXPECT_EQ(LineNovaInstanceAdvanceAndUpdate(0), 0);

  p.layer = 0;
  put_node(p);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  effQueueClearAll();
  LineNovaInstanceAdvanceAndUpdate(a);
  EXPECT_EQ(queued(0, 3).size(), 1u);
  EXPECT_TRUE(queued(1, 3).empty());
  eff_kind_free(kLineNovaKind, a);
}

// ---- Picture ----

// A 24-line nova centred on the screen point (400, 180), plotted on the near plane (x, y over the
// view window) with its vertex colours times the material colour: "line-nova.png" at 640 x 448.
TEST_F(LineNova, PictureOfANova) {
  EffLineNovaParams p = nova_params();
  p.lineCount = 24, p.centreMode = 1, p.screenX = 400, p.screenY = 180;
  p.innerHalfWidth = 0.01f, p.outerHalfWidth = 0.05f;
  put_node(p);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  LineNovaInstanceAdvanceAndUpdate(a);
  const int16_t* idx = qz_guest_ptr<int16_t>(kLineNovaIndices);
  const uint8_t* c = qz_guest_ptr<uint8_t>(geo(a)->preLitLum);
  const uint8_t* m = qz_guest_ptr<SgpMaterial>(geo_block(a)->material)->colour;
  std::vector<effplot::Vertex> all;
  for (int j = 0; j < geo(a)->numVertices; ++j) {
    // Seen from the eye: a camera-space point projects to (x, y) x near / z on the near plane.
    const SgV3d& v = verts(a)[j];
    effplot::Vertex q{v.x * 2.0f / v.z, -v.y * 2.0f / v.z, {}};
    for (int s = 0; s < 4; ++s) q.rgba[s] = uint8_t(c[4 * j + s] * m[s] / 255);
    all.push_back(q);
  }
  effplot::Plot plot(640, 448, -1.0f, -0.7f, 1.0f, 0.7f);
  for (int l = 0; l < 24; ++l)
    for (int t = 0; t < 4; ++t)
      plot.triangle(all[6 * l + idx[3 * t]], all[6 * l + idx[3 * t + 1]], all[6 * l + idx[3 * t + 2]]);
  EXPECT_GT(plot.lit(), 1000u) << "the lines cover part of the picture";
  EXPECT_TRUE(put_test_png("line-nova.png", plot.rgba().data(), plot.width(), plot.height(), true));
  eff_kind_free(kLineNovaKind, a);
}

// One record made through the table and every slot of kind 30's row called through the table: the
// rotation and scale slots are empty and skipped, the others reach the kind's handlers.
TEST_F(LineNova, EverySlotOfTheKindsRowIsCalledThroughTheTable) {
  using efftest::body;
  efftest::expect_kind_row(kLineNovaKind,
                           {body(LineNovaCreateFromScript), body(LineNovaInstanceAdvanceAndUpdate),
                            body(LineNovaInstanceAdvance), body(LineNovaInstanceUpdateIfActive),
                            body(LineNovaInstanceDestroy), body(LineNovaCreateInstanceForRecord), nullptr,
                            body(LineNovaInstanceStop), body(LineNovaInstanceStorePosition), nullptr, nullptr, nullptr,
                            body(LineNovaInstanceSetPackedColor)});
  put_node(nova_params());
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  const GuestAddress twin = eff_kind_clone(kLineNovaKind, a);
  ASSERT_NE(twin, 0u);
  eff_kind_advance(kLineNovaKind, a);
  eff_kind_advance_and_queue(kLineNovaKind, a);
  EXPECT_EQ(at(a)->frameCounter, 4) << "slots 1 and 2 each advance once (the emit and the kind each add 1)";
  const efftest::SlotArgs args;
  EXPECT_EQ(eff_kind_set_rotation(kLineNovaKind, a, args.rotation), 0);
  EXPECT_EQ(eff_kind_set_scale(kLineNovaKind, a, args.scale), 0);
  EXPECT_EQ(eff_kind_share_resource(kLineNovaKind, a, twin), 0);
  efftest::call_slots(kLineNovaKind, a, twin, args);
  EXPECT_EQ(at(a)->frameCounter, 0) << "slot 7 resets the counter";
  EXPECT_EQ(std::vector<float>(at(a)->position, at(a)->position + 4), std::vector<float>(args.position, args.position + 4));
  EXPECT_EQ(at(a)->packedColor, args.colour);
  eff_kind_free(kLineNovaKind, twin);
  eff_kind_free(kLineNovaKind, a);
}

}  // namespace
