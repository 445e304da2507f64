// The distortion particles' two passes on hand-built records under an identity camera, through
// a recording immediate 2D call and render-state setter: half sizes from the particle, its wobble
// and the mask texture, the corner placement with the half-turn, the blend, test and frame-mask
// order of pass 0, pass 1's size factors and alpha divisor, the scroll, and what is skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../Kernel/engine_2d_recorder.h"
#include "Graphics/Effect/eff_distort.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "emitter_fixture.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im2d.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_math.h"
#include "sg_test_arena.h"

namespace {

using namespace emittest;
using engine2d_test::recorder;

// Ranges cleared in SetUp rest on this spacing: 0x300 bytes from kRecord take in the wobbles at
// +0x200, and 0x400 from kMask take in both textures and both rasters. Moving one of these
// addresses means checking those sizes.
constexpr GuestAddress kRecord = 0x57F000, kWobbles = 0x57F200;
constexpr GuestAddress kMask = 0x57F400, kMaskRaster = 0x57F500, kTexture = 0x57F600, kTextureRaster = 0x57F700;
constexpr GuestAddress kCamera = 0x57C000, kFns = 0x6F7A00;
constexpr int32_t kVectorOffset = 0x80;

// The draw, with the frame mask in force when it was made.
int record_prim_with_mask(int32_t type, SgIm2DVertex* v, int32_t count) {
  // The recorder has to add its event first, because the mask is appended to the newest event.
  // Only the low 24 bits are kept, so the top byte of the frame mask is never compared.
  const int r = engine2d_test::record_prim(type, v, count);
  char b[32];
  std::snprintf(b, sizeof b, " mask=0x%X", qzgl_frame_mask_get() & 0xFFFFFF);
  recorder().events.back() += b;
  return r;
}

// One live particle at (1, 2, 10) with size 16, drawn through a camera that leaves positions as
// they are, so expected corners can be worked out by hand. Each test changes only the fields it is
// about and calls the draw itself.
class DistortDraw : public Emitters {
 protected:
  void SetUp() override {
    Emitters::SetUp();
    sgtest::open_engine_base(false);
    ASSERT_NE(qzsg__sgVectorOpen(qz_g2h(kSgEngineGlobals), kVectorOffset, 24), nullptr);
    // Emitters::SetUp has already written these two words; writing them again after the engine
    // base is opened fixes the top that TearDown compares with.
    qz_guest_write32(engine_words::kScratchTop, kScratchHigh);
    qz_guest_write32(engine_words::kScratchBottom, kScratchLow);
    engine2d_test::install(kFns);
    // Registered after install, so that kFns leads to the wrapper, which calls the plain recorder
    // itself.
    qz_fn_register_sig(kFns, reinterpret_cast<const void*>(&record_prim_with_mask), "iipi");
    effMiscUseGsStateSet(&engine2d_test::record_gs);
    std::memset(qz_g2h(kCamera), 0, 0x200);
    auto* cam = qz_guest_ptr<SgCamera>(kCamera);
    cam->viewMatrix.right.x = cam->viewMatrix.up.y = cam->viewMatrix.at.z = 1.0f;
    cam->nearPlane = 1.0f, cam->farPlane = 101.0f;
    kwln::set_word(kwln::kMainCamera, kCamera);
    put_float(kwln::kSgNearScreenZ, 1000.0f);
    put_float(kwln::kSgFarScreenZ, 0.0f);
    qz_guest_write32(kEffDrawColorScale, kEffColorScaleBits);
    // Effect texture 21 over a 64 x 64 raster; the record's own texture.
    std::memset(qz_g2h(kMask), 0, 0x400);
    qz_guest_write32(kMdlEffTextureTable + 4 * kEffDistortMaskTexture, kMask);
    qz_guest_write32(kMask, kMaskRaster);
    qz_guest_write32(kMaskRaster + 12, 64);
    qz_guest_write32(kMaskRaster + 16, 64);
    qz_guest_write32(kTexture, kTextureRaster);
    SgpGsRenderStateSet(2, 0x48);
    // One slot: size 16, amplitudes 0.
    plant_params({}, {});
    // Has to follow plant_params, which overwrites the whole parameter block. make_emitter also
    // comes after it, since it reads the local-space byte from there.
    qz_guest_write32(kParams + 80, 255);  // pass 1's alpha divisor
    make_emitter(1, 1)->ticks = 1;
    // make_emitter leaves every point free (-1), so the live particle is planted after it. Alpha
    // is the top byte of the colour, here 0x80.
    point(0) = EffParticlePoint{{1.0f, 2.0f, 10.0f, 1.0f}, 3, 0x80FFFFFFu, 16.0f, 0.0f};
    std::memset(qz_g2h(kRecord), 0, 0x300);
    rec()->color = 0xFFFFFFFFu;
    rec()->emitter = kEmitter;
    rec()->wobbles = kWobbles;
    rec()->params.pass1Width = rec()->params.pass1Height = 0.5f;
    wobble() = EffDistortWobble{0, 0, 0, 0, 0, 0, 1.0f};
    // Done last, so that each expected list starts with the first call of the pass and not with
    // anything set up above.
    recorder().events.clear();
  }
  void TearDown() override {
    // A draw that takes scratch space and does not release it would leave the top word different
    // from the value SetUp wrote.
    EXPECT_EQ(qz_guest_read32(engine_words::kScratchTop), kScratchHigh) << "the scratch stack is given back";
    effMiscUseGsStateSet(nullptr);
    engine2d_test::uninstall();
    kwln::set_word(kwln::kMainCamera, 0);
    qz_guest_write32(kMdlEffTextureTable + 4 * kEffDistortMaskTexture, 0);
    qzsg__sgVectorClose(qz_g2h(kSgEngineGlobals), kVectorOffset, 24);
    sgtest::close_engine_base(false);
  }
  static EffDistortParticleRecord* rec() { return qz_guest_ptr<EffDistortParticleRecord>(kRecord); }
  static EffDistortWobble& wobble() { return *qz_guest_ptr<EffDistortWobble>(kWobbles); }
  static std::string set_raster(GuestAddress raster) { return "set 1=" + std::to_string(raster); }
};

// Order matters here as much as content: the first strip goes out with all 24 mask bits set, the
// second with the mask back at 0, and state 2 ends at the 0x48 planted in SetUp.
TEST_F(DistortDraw, PassZeroStampsTheMaskThenWeighsTheTextureByIt) {
  rec()->texture = kTexture;
  rec()->scrollU = 0.25f;
  FUN_0034f910(kRecord, 0);
  const std::vector<std::string> want = {set_raster(kMaskRaster), "gs 2=0x44", "gs 3=0x31001", "prim 4x4 mask=0xFFFFFF",
                                         set_raster(kTextureRaster), "gs 2=0x58", "prim 4x4 mask=0x0", "gs 2=0x48"};
  EXPECT_EQ(recorder().events, want);
  ASSERT_EQ(recorder().prims.size(), 2u);
  // hx = hy = 16 x 64 / 32 = 32; at rotation 0 the half-turn puts the (0, 0) corner at
  // ((x + hx) / z x 640, (y - hy) / z x 448).
  const SgIm2DVertex* v = recorder().prims[0].v;
  // That is 33 / 10 x 640 = 2112 across and -30 / 10 x 448 = -1344 down: corners may lie far off
  // the screen and the strip is still drawn.
  EXPECT_NEAR(v[0].x, (1.0f + 32.0f) / 10.0f * 640.0f, 0.01f);
  EXPECT_NEAR(v[0].y, (2.0f - 32.0f) / 10.0f * 448.0f, 0.01f);
  EXPECT_NEAR(v[3].x, (1.0f - 32.0f) / 10.0f * 640.0f, 0.01f);
  EXPECT_NEAR(v[3].y, (2.0f + 32.0f) / 10.0f * 448.0f, 0.01f);
  EXPECT_EQ(v[0].u, 0.0f);
  EXPECT_EQ(v[3].v, 1.0f);
  // 0x80 and 0xFF through the colour scale (a hair above 1 / 255), times 255, truncated.
  EXPECT_EQ(v[0].a, 128.0f);
  // The second strip is the first shifted by the scroll.
  const SgIm2DVertex* t = recorder().prims[1].v;
  // Exact comparison works because 0.25 and 1.25 have exact binary forms.
  EXPECT_EQ(t[0].u, 0.25f);
  EXPECT_EQ(t[1].u, 1.25f);
  EXPECT_EQ(t[0].x, v[0].x);
}

// SetUp zeroes the record, so its texture is 0. State 2 must still return to 0x48 when the second
// strip is left out.
TEST_F(DistortDraw, WithoutItsTextureOnlyTheMaskIsDrawn) {
  FUN_0034f910(kRecord, 0);
  const std::vector<std::string> want = {set_raster(kMaskRaster), "gs 2=0x44", "gs 3=0x31001", "prim 4x4 mask=0xFFFFFF",
                                         "gs 2=0x48"};
  EXPECT_EQ(recorder().events, want);
}

// Unlike pass 0, this pass leaves state 3 alone and draws its single strip with the frame mask at
// 0.
TEST_F(DistortDraw, PassOneScalesByItsFactorsAndDividesTheAlpha) {
  FUN_0034f910(kRecord, 1);
  const std::vector<std::string> want = {set_raster(kMaskRaster), "gs 2=0x42", "prim 4x4 mask=0x0", "gs 2=0x48"};
  EXPECT_EQ(recorder().events, want);
  ASSERT_EQ(recorder().prims.size(), 1u);
  const SgIm2DVertex* v = recorder().prims[0].v;
  EXPECT_NEAR(v[0].x, (1.0f + 16.0f) / 10.0f * 640.0f, 0.01f) << "hx = 32 x width factor 0.5 x size factor 1";
  EXPECT_EQ(v[0].r, 255.0f);
  EXPECT_EQ(v[0].a, 128.0f) << "0x80 x 255 / 255";
}

TEST_F(DistortDraw, PassOneDrawsNothingBelowTheFactorFloorOrWithoutADivisor) {
  const struct {
    float width;
    uint32_t divisor;
  } cases[] = {{0.005f, 255}, {0.5f, 0}};
  for (const auto& c : cases) {
    recorder().events.clear();
    // Both values are written every round, so the second case has a valid width again and only its
    // divisor of 0 can stop the draw.
    rec()->params.pass1Width = c.width;
    qz_guest_write32(kParams + 80, c.divisor);
    FUN_0034f910(kRecord, 1);
    // The mask raster is set before the factors are tested, so that one event remains. State 2 was
    // not changed and needs no restoring.
    EXPECT_EQ(recorder().events, std::vector<std::string>{set_raster(kMaskRaster)}) << c.width << " " << c.divisor;
    recorder().events.clear();
    FUN_0034f910(kRecord, 0);
    EXPECT_EQ(recorder().prims.size(), 1u) << "pass 0 still draws";
    // The count above expects a single strip per round; without this the second round would find
    // two.
    recorder().prims.clear();
  }
}

// Each row breaks one condition and keeps the others valid; 20.001 / 10 = 2.0001 is just past the
// limit. Here even the mask raster stays unset, unlike a pass 1 that is refused for its factors.
TEST_F(DistortDraw, CulledTransparentDeadOrUnstartedParticlesChangeNothing) {
  const struct {
    const char* what;
    EffParticlePoint p;
    int32_t ticks;
  } cases[] = {
      {"x / z beyond 2", {{20.001f, 0, 10.0f, 1}, 0, 0xFFFFFFFFu, 16.0f, 0}, 1},
      {"alpha 0", {{0, 0, 10.0f, 1}, 0, 0x00FFFFFFu, 16.0f, 0}, 1},
      {"dead", {{0, 0, 10.0f, 1}, -1, 0xFFFFFFFFu, 16.0f, 0}, 1},
      {"tick counter 0", {{0, 0, 10.0f, 1}, 0, 0xFFFFFFFFu, 16.0f, 0}, 0},
  };
  for (const auto& c : cases) {
    recorder().events.clear();
    point(0) = c.p;
    emitter()->ticks = c.ticks;
    FUN_0034f910(kRecord, 0);
    EXPECT_EQ(recorder().events, std::vector<std::string>{}) << c.what;
  }
}

TEST_F(DistortDraw, WobbleWidensTheQuadAndEmitterSpaceCarriesIt) {
  wobble().amplitude1 = 4.0f;  // cos 0 = 1: X = 16 + 4
  // The emitter already exists, so the flag make_emitter would derive from the local-space byte is
  // set directly.
  emitter()->flags = 1;
  const float position[4] = {5.0f, 0.0f, 0.0f, 0.0f};
  const float unit[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // Position and rotation fill the first 32 bytes of the parameters. The rotation (0, 0, 0, 1)
  // turns nothing, so the particle only moves from x = 1 to 6.
  std::memcpy(qz_g2h(kParams), position, 16);
  std::memcpy(qz_g2h(kParams + 16), unit, 16);
  FUN_0034f910(kRecord, 0);
  ASSERT_EQ(recorder().prims.size(), 1u);
  const SgIm2DVertex* v = recorder().prims[0].v;
  // 46 / 10 x 640 = 2944. The height keeps hy = 32, which shows that amplitude1 acts on the width
  // alone.
  EXPECT_NEAR(v[0].x, (6.0f + 40.0f) / 10.0f * 640.0f, 0.01f) << "moved by the emitter, hx = 20 x 64 / 32";
  EXPECT_NEAR(v[0].y, (2.0f - 32.0f) / 10.0f * 448.0f, 0.01f);
  // The move by 5 must be made on a copy; written back to the slot, it would add up with every
  // draw.
  EXPECT_EQ(point(0).position[0], 1.0f) << "the slot is not changed";
}

}  // namespace
