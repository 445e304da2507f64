// The draw passes on hand-built records: billboards of visual 7 through a recording immediate 2D
// call and render-state setter under a planted camera (cull bounds, screen z, corners, colour,
// one texture change per drawn point), model effects on a zeroed model record (duration, colour,
// scale, flag bits, animation speed), and a flat plot of a wave and a cone emitter at frame 30.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "Graphics/Effect/eff_sprite.h"
#include "Graphics/Model/mdl_model.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "emitter_fixture.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_math.h"
#include "sg_test_arena.h"
#include "test_picture.h"

namespace {

using namespace emittest;
using epltest::EmitterParamsSpec;

constexpr int32_t kVectorOffset = 0x80;
constexpr GuestAddress kCamera = 0x57C000;
constexpr GuestAddress kSet = 0x57D000, kTexList = 0x57D100, kTexture = 0x57D200, kRaster = 0x57D300;
constexpr GuestAddress kModelRecord = 0x57E000, kModel = 0x57E400;
constexpr GuestAddress kDrawFns = 0x6F7A00;

struct Strip {
  int32_t type;
  std::array<SgIm2DVertex, 4> v;
};
std::vector<Strip>& strips() {
  static std::vector<Strip> s;
  return s;
}
std::vector<std::pair<uint32_t, uint32_t>>& states() {
  static std::vector<std::pair<uint32_t, uint32_t>> s;
  return s;
}
int32_t record_strip(int32_t type, SgIm2DVertex* v, int32_t count) {
  EXPECT_EQ(count, 4);
  EXPECT_NE(qz_h2g(v), 0u) << "the vertices lie in guest memory";
  Strip s{type, {}};
  std::copy(v, v + 4, s.v.begin());
  strips().push_back(s);
  return 1;
}
int32_t record_state(uint32_t state, uint32_t value) {
  states().push_back({state, value});
  return 1;
}

class ParticleDraw : public Emitters {
 protected:
  void SetUp() override {
    Emitters::SetUp();
    sgtest::open_engine_base(false);
    ASSERT_NE(qzsg__sgVectorOpen(qz_g2h(kSgEngineGlobals), kVectorOffset, 24), nullptr);
    qz_guest_write32(engine_words::kScratchTop, kScratchHigh);
    qz_guest_write32(engine_words::kScratchBottom, kScratchLow);
    std::memset(qz_g2h(kCamera), 0, 0x5000);
    auto* cam = qz_guest_ptr<SgCamera>(kCamera);
    cam->viewMatrix.right.x = cam->viewMatrix.up.y = cam->viewMatrix.at.z = 1.0f;
    cam->nearPlane = 1.0f, cam->farPlane = 101.0f;
    kwln::set_word(kwln::kMainCamera, kCamera);
    put_float(kwln::kSgNearScreenZ, 1000.0f);
    put_float(kwln::kSgFarScreenZ, 0.0f);
    qz_guest_write32(kEffDrawColorScale, kEffColorScaleBits);
    qz_fn_register_sig(kDrawFns, reinterpret_cast<const void*>(&record_strip), "iipi");
    qz_fn_register_sig(kDrawFns + 4, reinterpret_cast<const void*>(&record_state), "iii");
    qz_guest_write32(kwln::kSgIm2DRenderPrimitiveWord, kDrawFns);
    qz_guest_write32(kwln::kSgRenderStateSetWord, kDrawFns + 4);
    // A one-frame texture set over a 32 x 64 raster.
    qz_guest_write32(kSet + 4, 1);
    qz_guest_ptr<EffTextureSet>(kSet)->textures = kTexList;
    qz_guest_write32(kTexList, kTexture);
    qz_guest_write32(kTexture, kRaster);
    qz_guest_write32(kRaster + 12, 32);
    qz_guest_write32(kRaster + 16, 64);
    strips().clear();
    states().clear();
  }
  void TearDown() override {
    EXPECT_EQ(qz_guest_read32(engine_words::kScratchTop), kScratchHigh) << "the scratch stack is given back";
    qz_guest_write32(kwln::kSgIm2DRenderPrimitiveWord, 0);
    qz_guest_write32(kwln::kSgRenderStateSetWord, 0);
    kwln::set_word(kwln::kMainCamera, 0);
    qzsg__sgVectorClose(qz_g2h(kSgEngineGlobals), kVectorOffset, 24);
    sgtest::close_engine_base(false);
  }
  // A billboard node over `count` free points.
  static EffParticleNode* billboards(int32_t count, uint32_t colour = 0xFFFFFFFFu) {
    plant_params({});
    EffEmitter* e = make_emitter(1, count);
    e->ticks = 1;
    EffParticleNode* n = make_node(kEffVisualBillboards, colour);
    n->textureSet = kSet;
    return n;
  }
  static std::vector<uint32_t> raster_states() {
    std::vector<uint32_t> v;
    for (const auto& [s, value] : states())
      if (s == 1) v.push_back(value);
    return v;
  }
};

TEST_F(ParticleDraw, BillboardsAtTheCullBoundAreDrawnAndJustBeyondCulled) {
  billboards(4);
  const float z = 10.0f;
  point(0) = {{2.0f * z, 0, z, 1}, 0, 0xFFFFFFFFu, 1.0f, 0.0f};        // x / z = 2.0: kept
  point(1) = {{20.001f, 0, z, 1}, 0, 0xFFFFFFFFu, 1.0f, 0.0f};         // 2.0001: culled
  point(2) = {{0, -2.0f * z, z, 1}, 0, 0xFFFFFFFFu, 1.0f, 0.0f};       // y / z = -2.0: kept
  point(3) = {{0, 0, z, 1}, 0, 0x00FFFFFFu, 1.0f, 0.0f};               // alpha 0: skipped early
  ParticleDrawBillboards(kNode);
  ASSERT_EQ(strips().size(), 2u);
  EXPECT_EQ(strips()[0].type, 4) << "a triangle strip";
  EXPECT_EQ(strips()[0].v[0].u, 0.0f);
  EXPECT_EQ(strips()[0].v[3].v, 1.0f);
  // One texture change per point that reaches the cull, in point order, then 0.
  EXPECT_EQ(raster_states(), (std::vector<uint32_t>{kRaster, kRaster, kRaster, 0}));
}

TEST_F(ParticleDraw, ScreenZRunsFromTheNearValueToTheFarValueAndCornersTurnWithTheAngle) {
  billboards(3, 0x80FFFFFFu);
  point(0) = {{0, 0, 1.0f, 1}, 0, 0xFFFFFFFFu, 1.0f, 0.0f};     // on the near plane
  point(1) = {{0, 0, 101.0f, 1}, 0, 0xFFFFFFFFu, 1.0f, 0.0f};   // on the far plane
  point(2) = {{0, 0, 200.0f, 1}, 0, 0xFF0000FFu, 2.0f, f(0x3FC90FDB)};  // beyond: clamped; turned pi/2
  ParticleDrawBillboards(kNode);
  ASSERT_EQ(strips().size(), 3u);
  EXPECT_NEAR(strips()[0].v[0].z, 1000.0f, 1e-2f);
  EXPECT_EQ(strips()[1].v[0].z, 0.0f);
  EXPECT_EQ(strips()[2].v[0].z, 0.0f) << "negative screen z becomes 0";
  EXPECT_EQ(bits(strips()[2].v[0].recipZ), 0x7F7FFFFFu) << "1 / 0 under the console divide";
  // hw = 32 / 32 x 1 x size, hh = 64 / 32 x size; angle 0: vertex 0 at (x - hw, y + hh) / z.
  EXPECT_EQ(strips()[0].v[0].x, -640.0f);
  EXPECT_EQ(strips()[0].v[0].y, 2.0f * 448.0f);
  EXPECT_EQ(strips()[0].v[3].x, 640.0f);
  EXPECT_EQ(strips()[0].v[3].y, -2.0f * 448.0f);
  EXPECT_EQ(strips()[0].v[0].a, 128.0f) << "node alpha 0x80 x point alpha 0xFF";
  EXPECT_EQ(strips()[2].v[0].r, 255.0f);
  EXPECT_EQ(strips()[2].v[0].g, 0.0f);
  // Turned by pi/2, vertex 0's corner (-hw, +hh) = (-2, 4) goes to (hh, hw) = (4, 2).
  EXPECT_NEAR(strips()[2].v[0].x, 4.0f / 200.0f * 640.0f, 1e-3f);
  EXPECT_NEAR(strips()[2].v[0].y, 2.0f / 200.0f * 448.0f, 1e-3f);
}

TEST_F(ParticleDraw, OtherVisualsDrawNothingAndClearTheTextureState) {
  billboards(1);
  point(0) = {{0, 0, 5.0f, 1}, 0, 0xFFFFFFFFu, 1.0f, 0.0f};
  qz_guest_ptr<EffParticleNode>(kNode)->visual = kEffVisualTankTexture;
  ParticleDrawBillboards(kNode);
  EXPECT_TRUE(strips().empty());
  EXPECT_EQ(raster_states(), (std::vector<uint32_t>{0}));
}

// The layer draw reaches the billboards through its particle family.
TEST_F(ParticleDraw, TheLayerDrawDrawsQueuedBillboardNodes) {
  billboards(1);
  point(0) = {{0, 0, 5.0f, 1}, 0, 0xFFFFFFFFu, 1.0f, 0.0f};
  for (uint32_t i = 0; i < 7; ++i) *static_cast<uint8_t*>(qz_g2h(kEffQueueSlotOrder + i)) = uint8_t(i);
  ParticleProjectVerticesUnitScale(kNode);
  mdlEffectDrawLayer(2);
  EXPECT_EQ(strips().size(), 1u);
  mdlEffectDrawLayer(2);
  EXPECT_EQ(strips().size(), 1u) << "the queue was emptied";
}

// Model effects: a record over a zeroed model record, which mdlDraw passes over (not ready).
class ModelEffectDraw : public ParticleDraw {
 protected:
  void plant(uint32_t duration, uint32_t ticks, uint8_t flag) {
    std::memset(qz_g2h(kModelRecord), 0, 160);
    std::memset(qz_g2h(kModel), 0, sizeof(MdlModel));
    const float pos[4] = {1, 2, 3, 1}, dir[4] = {0, 0, 0, 1};
    std::memcpy(qz_g2h(kModelRecord), pos, 16);
    std::memcpy(qz_g2h(kModelRecord + 16), dir, 16);
    put_float(kModelRecord + 32, 2.0f);   // base scale
    put_float(kModelRecord + 36, 1.0f);   // animation speed, as the kind's advance leaves it
    qz_guest_write32(kModelRecord + 40, 0x80FFFFFFu);
    // Colour keys white to white, alpha 255 over the whole envelope; scale keys 10 to 10.
    qz_guest_write32(kModelRecord + 44 + 4, 0xFFFFFFFFu);
    qz_guest_write32(kModelRecord + 44 + 8, 0xFFFFFFFFu);
    qz_guest_write32(kModelRecord + 80, 0xFF);
    put_float(kModelRecord + 80 + 12, 1.0f);  // no fade-out before the end
    put_float(kModelRecord + 96 + 4, 10.0f);
    put_float(kModelRecord + 96 + 8, 10.0f);
    qz_guest_write32(kModelRecord + 140, duration);
    *static_cast<uint8_t*>(qz_g2h(kModelRecord + 144)) = flag;
    qz_guest_write32(kModelRecord + 148, kModel);
    qz_guest_write32(kModelRecord + 152, ticks);
    *static_cast<uint8_t*>(qz_g2h(kModel + 216)) = flag ? 0x00 : 0xFF;
  }
  static MdlModel* model() { return qz_guest_ptr<MdlModel>(kModel); }
};

TEST_F(ModelEffectDraw, DurationThirtyDrawsAtTickThirtyAndNotAtThirtyOne) {
  const struct {
    uint32_t duration, ticks;
    bool drawn;
  } cases[] = {{30, 30, true}, {30, 31, false}, {0, 5000, true}, {30, 0, true}};
  for (const auto& c : cases) {
    plant(c.duration, c.ticks, 1);
    FUN_0034c390(kModelRecord);
    EXPECT_EQ(f(qz_guest_read32(kModelRecord + 36)) == 0.0f, c.drawn) << c.duration << " " << c.ticks;
    EXPECT_EQ(model()->slots[0].speed == 1.0f, c.drawn) << "the record's speed handed to the model first";
  }
}

TEST_F(ModelEffectDraw, ColourScaleAndFlagBitsReachTheModel) {
  plant(30, 10, 1);
  FUN_0034c390(kModelRecord);
  EXPECT_EQ(model()->colour[3], 0x80) << "record colour x sampled colour";
  EXPECT_EQ(model()->colour[0], 0xFF);
  // Basis rows of the identity, scaled by base scale x (10 / 10), then translated.
  EXPECT_EQ(model()->matrix.right.x, 2.0f);
  EXPECT_EQ(model()->matrix.at.z, 2.0f);
  EXPECT_EQ(model()->matrix.pos.x, 1.0f);
  EXPECT_EQ(model()->matrix.pos.z, 3.0f);
  EXPECT_EQ(*static_cast<uint8_t*>(qz_g2h(kModel + 216)) & 0x18, 0x18);
  plant(30, 10, 0);
  FUN_0034c390(kModelRecord);
  EXPECT_EQ(*static_cast<uint8_t*>(qz_g2h(kModel + 216)), 0xFF & ~0x18);
}

// A wave and a cone emitter run 30 ticks, drawn as billboards and plotted flat (each strip as its
// quad's bounding box, at the 640 x 448 screen) for a person to look at.
TEST_F(ParticleDraw, AWaveAndAConeAtFrameThirtyArePlotted) {
  constexpr uint32_t W = 640, H = 448;
  std::vector<uint8_t> px(W * H * 4, 0);
  const struct {
    uint16_t shape;
    float x;
    std::initializer_list<std::pair<uint32_t, float>> words;
    uint32_t rgb;
  } emitters[] = {
      {1, -6.0f, {{0xC8, 1.0f}, {0xCC, 0.15f}, {0xD8, 1.0f}, {0xE0, 0.2f}, {0xE8, 0.3f}, {0xEC, 0.5f}}, 0x40C0FF},
      {5, 6.0f, {{0xC8, 0.2f}, {0xD0, 0.3f}, {0xD4, 0.5f}, {0xD8, 0.25f}, {0xDC, 0.5f}, {0xE4, 0.01f}}, 0xFF8020},
  };
  size_t drawn = 0;
  for (const auto& em : emitters) {
    EmitterParamsSpec spec;
    spec.emitDuration = 0, spec.emitRate = 4, spec.lifetime = 40;
    plant_params(spec, em.words);
    const float pos[4] = {em.x, -4.0f, 30.0f, 1.0f};
    std::memcpy(qz_g2h(kParams), pos, 16);
    EffEmitter* e = make_emitter(em.shape, 160);
    EffParticleNode* n = make_node(kEffVisualBillboards);
    n->textureSet = kSet;
    for (int t = 0; t < 30; ++t) mdlEffectAdvanceEmitter(e);
    for (int32_t i = 0; i < e->pointCount; ++i) point(i).size = 0.15f;
    strips().clear();
    ParticleDrawBillboards(kNode);
    EXPECT_EQ(strips().size(), 120u) << "four a tick for 30 ticks, none expired yet";
    drawn += strips().size();
    for (const Strip& s : strips()) {
      float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
      for (const auto& v : s.v) x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
      for (int y = std::max(0, int(H / 2 - y1)); y < std::min(int(H), int(H / 2 - y0) + 1); ++y)
        for (int x = std::max(0, int(W / 2 + x0)); x < std::min(int(W), int(W / 2 + x1) + 1); ++x) {
          uint8_t* p = &px[(uint32_t(y) * W + uint32_t(x)) * 4];
          p[0] = uint8_t(em.rgb >> 16), p[1] = uint8_t(em.rgb >> 8), p[2] = uint8_t(em.rgb), p[3] = 255;
        }
    }
  }
  EXPECT_EQ(drawn, 240u);
  EXPECT_TRUE(put_test_png("effect-wave-cone-frame30.png", px.data(), W, H, true));
}

}  // namespace
