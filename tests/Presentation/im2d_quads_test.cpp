// Immediate 2D quads: the render states, blend words, rasters and strips each of the seven
// drawers hands the engine, recorded through the engine's function words and the sprite
// services' stand-ins, under the console float mode.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../Kernel/task_fixture.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "Presentation/uttmx.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"
#include "sg_test_arena.h"

namespace {

using States = std::vector<std::pair<uint32_t, uint32_t>>;
States gStates;    // engine render states, in order
States gGsStates;  // the console blend words
// Each strip is copied out while its draw call runs, so later checks don't depend on how long the
// drawer keeps its vertex array.
std::vector<std::vector<SgIm2DVertex>> gStrips;
std::vector<uint32_t> gRasterAtDraw;  // texture state when each strip was drawn
std::vector<std::pair<uint32_t, uint32_t>> gAxesAtDraw;  // the U and V address states then
int gWidescreen = 0;

// The latest value given to a render state; 0 when none was.
uint32_t last_state(uint32_t state) {
  // The search runs backwards so that the newest value wins. A state set to 0 and one never set
  // both give 0.
  for (auto it = gStates.rbegin(); it != gStates.rend(); ++it)
    if (it->first == state) return it->second;
  return 0;
}

// Texel position t along a side of n texels at GL's texel centres: t + 31/64 of a texel, over n
// (the 2D renderer adds the other 1/64).
float centre(float t, float n) { return (t + 31.0f / 64) / n; }

int32_t rec_state(uint32_t state, uint32_t value) {
  gStates.push_back({state, value});
  return 1;
}
// Besides copying the vertices, it freezes the raster and address states as they stand at this
// moment. The drawers may change states after drawing, so the end of gStates alone would not show
// what a strip was drawn with.
int32_t rec_prim(int32_t type, SgIm2DVertex* v, int32_t n) {
  EXPECT_EQ(type, 4);
  gStrips.emplace_back(v, v + n);
  gRasterAtDraw.push_back(last_state(1));
  gAxesAtDraw.push_back({last_state(3), last_state(4)});
  return 1;
}
// Blend words arrive through the sprite services and not the render state word, so they get a list
// of their own and their order relative to gStates is not recorded.
int rec_gs(int32_t state, uint32_t value) {
  gGsStates.push_back({uint32_t(state), value});
  return 1;
}
int widescreen() { return gWidescreen; }
int zero() { return 0; }
HCdvdRequest* no_request(const char*, int32_t) { return nullptr; }
int32_t one(HCdvdRequest*) { return 1; }
int no_raster_destroy(void*) { return 1; }
const SprServices kSpr = {no_request, one, one, uttmxCreateRasterFromTmxBounded, no_raster_destroy,
                          rec_gs, widescreen, zero};

class QuadTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    // SetUp runs before each test, but the static initialiser runs once per process, so the
    // patches are applied a single time.
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    sgtest::open_engine_base(false);
    sprUseServices(&kSpr);
    // In the signature string the first letter is the return type and the rest are the arguments,
    // with p for the vertex pointer in the next one.
    kwln::set_word(kwln::kSgRenderStateSetWord, sgtest::fn(&rec_state, "iii"));
    kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, sgtest::fn(&rec_prim, "iipi"));
    // Chosen to give exact floats: depth 10 yields z 1000 - 10 = 990, and the reciprocal of the
    // near clip is 1 / 4 = 0.25, so the tests can compare with plain equality.
    const float near_z = 1000.0f, near_clip = 4.0f;
    std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &near_z, 4);
    auto* camera = static_cast<uint8_t*>(sgtest::arena_calloc(1, 0x100, 0));
    std::memcpy(camera + kSgCameraNearClip, &near_clip, 4);
    qz_guest_write32(kwln::kMainCamera, qz_h2g(camera));
    auto* raster = static_cast<SgRaster*>(sgtest::arena_calloc(1, sizeof(SgRaster), 0));
    // The sides differ so that swapped u and v divisors would show, and both are powers of two, so
    // dividing by them is exact.
    raster->width = 64, raster->height = 32;
    raster_ = qz_h2g(raster);
    auto* texture = static_cast<uint32_t*>(sgtest::arena_calloc(1, 16, 0));
    // The drawers are handed the texture, whose first word leads to the raster; it is the raster's
    // address that must turn up in render state 1.
    texture[0] = raster_;
    texture_ = qz_h2g(texture);
    // The records are globals and outlive the fixture, so whatever an earlier test left must go
    // before this one draws.
    gStates.clear(), gGsStates.clear(), gStrips.clear(), gRasterAtDraw.clear(), gAxesAtDraw.clear();
    gWidescreen = 0;
  }
  // The engine words and services are unhooked first and the engine base is closed last, so no
  // recorder stays installed after the test.
  void TearDown() override {
    kwln::set_word(kwln::kSgRenderStateSetWord, 0);
    kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, 0);
    qz_guest_write32(kwln::kMainCamera, 0);
    sprUseServices(nullptr);
    sgtest::close_engine_base(false);
  }
  static std::vector<float> xs(const std::vector<SgIm2DVertex>& s) {
    std::vector<float> out;
    for (const SgIm2DVertex& v : s) out.push_back(v.x);
    return out;
  }
  static std::vector<float> us(const std::vector<SgIm2DVertex>& s, bool vcoord = false) {
    std::vector<float> out;
    for (const SgIm2DVertex& v : s) out.push_back(vcoord ? v.v : v.u);
    return out;
  }
  GuestAddress raster_ = 0, texture_ = 0;
  // As a member it lasts from the fixture's construction to its destruction, so SetUp, the test
  // body and TearDown all run inside the mode.
  QzpcEeFloatModeScope float_mode_;
};

TEST_F(QuadTest, EachDrawerSetsItsStatesBlendFilterAndRasterThenDrawsItsStrips) {
  struct Case {
    const char* name;
    std::function<void(GuestAddress)> call;
    uint32_t filter;
    bool additive, textured;
    size_t strips;
    bool whole_image = false;  // clamped at the texture's edges while it draws
  };
  // The colour has four different bytes, so a swapped channel would show. Alpha is left out of the
  // shared checks because the band and the free quad take alphas from other arguments.
  const Case cases[] = {
      {"func_00113a30", [](GuestAddress) { func_00113a30(10, 0x11223344, 5, 6, 7, 8); }, 1, false, false, 1},
      {"func_00113d80", [](GuestAddress) { func_00113d80(10, 0x11223344, 5, 6, 7, 8); }, 1, true, false, 1},
      {"func_001140d0", [](GuestAddress t) { func_001140d0(10, 0x11223344, 5, 6, 7, 8, t); }, 2, false, true, 1,
       true},
      {"func_00114af0", [](GuestAddress t) { func_00114af0(10, 0x11223344, 5, 6, 7, 8, t); }, 2, true, true, 1,
       true},
      {"func_00114e70", [](GuestAddress t) { func_00114e70(0, 10, 0x11223344, 5, 6, 0, 0, 7, 8, t); }, 2, false,
       true, 1},
      {"func_00114450", [](GuestAddress t) { func_00114450(10, 0x11223344, 0, 5, 6, 7, 8, t); }, 2, false, true, 2,
       true},
      {"func_00115350",
       [](GuestAddress) { func_00115350(10, 0x11223344, {0, 0}, {1, 0}, {0, 1}, {1, 1}, 1, 2, 3, 4); }, 1, false,
       false, 1},
  };
  // All cases share one SetUp, so the records are emptied before each call.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gStates.clear(), gGsStates.clear(), gStrips.clear(), gRasterAtDraw.clear(), gAxesAtDraw.clear();
    c.call(texture_);
    // These eight must come first and in this order; only the filter, state 9, varies. Whatever
    // follows, such as the raster and address states, is checked by its value at draw time.
    const States want = {{6, 1}, {7, 2}, {8, 1}, {9, c.filter}, {12, 1}, {11, 6}, {10, 5}, {2, 4}};
    ASSERT_GE(gStates.size(), want.size());
    EXPECT_EQ(States(gStates.begin(), gStates.begin() + 8), want);
    // The whole list is compared, so exactly two words are allowed per call, even for the drawer
    // that makes two strips.
    EXPECT_EQ(gGsStates, (c.additive ? States{{2, 0x48}, {3, 0x71801}} : States{{2, 0x44}, {3, 0x717FB}}));
    ASSERT_EQ(gStrips.size(), c.strips);
    // A whole image clamps along both axes while it draws (address state 3 for u, 4 for v), and
    // puts both back afterwards; the others leave them alone.
    EXPECT_EQ(last_state(3), 0u);
    // Zero would also result if the state had never been set; the draw-time pair checked below
    // tells a restored state from an untouched one.
    EXPECT_EQ(last_state(4), 0u);
    for (size_t i = 0; i < c.strips; ++i) {
      EXPECT_EQ(gAxesAtDraw[i], (c.whole_image ? std::pair<uint32_t, uint32_t>{3, 3} : std::pair<uint32_t, uint32_t>{}));
      EXPECT_EQ(gRasterAtDraw[i], c.textured ? raster_ : 0u);
      ASSERT_EQ(gStrips[i].size(), 4u);
      for (const SgIm2DVertex& v : gStrips[i]) {
        EXPECT_EQ(v.z, 990.0f);      // near screen z - depth
        EXPECT_EQ(v.recipZ, 0.25f);  // 1 / near clip
        EXPECT_EQ(v.r, float(0x11));
        EXPECT_EQ(v.g, float(0x22));
        EXPECT_EQ(v.b, float(0x33));
      }
    }
  }
}

// Narrowing scales x by 3/4 about 0, position and width alike: 100 becomes 75 and the right edge
// 140 becomes 105. Heights stay as given.
TEST_F(QuadTest, RectanglesSpanTheirSizeAndTheTexturedOnesNarrowInWidescreen) {
  func_00113a30(0, 0x000000FF, 100, 20, 40, 10);
  gWidescreen = 1;
  func_00113a30(0, 0x000000FF, 100, 20, 40, 10);  // no widescreen rule
  func_001140d0(0, 0x000000FF, 100, 20, 40, 10, texture_);
  func_00114af0(0, 0x000000FF, 100, 20, 40, 10, texture_);  // no widescreen rule
  // Switching back and drawing again shows that the rule is read on each call and not kept from
  // the earlier one.
  gWidescreen = 0;
  func_001140d0(0, 0x000000FF, 100, 20, 40, 10, texture_);
  // Vertices run top left, top right, bottom left, bottom right, so the x values alternate.
  const std::vector<float> plain = {100, 140, 100, 140}, narrowed = {75, 105, 75, 105};
  ASSERT_EQ(gStrips.size(), 5u);
  EXPECT_EQ(xs(gStrips[0]), plain);
  EXPECT_EQ(xs(gStrips[1]), plain);
  EXPECT_EQ(xs(gStrips[2]), narrowed);
  EXPECT_EQ(xs(gStrips[3]), plain);
  EXPECT_EQ(xs(gStrips[4]), plain);
  for (const auto& s : gStrips) {
    EXPECT_EQ(s[0].y, 20.0f);
    EXPECT_EQ(s[3].y, 30.0f);
    EXPECT_EQ(s[0].a, 255.0f);
  }
  // The whole 64 x 32 image, its edges at GL's texel centres.
  EXPECT_EQ(us(gStrips[2]), (std::vector<float>{centre(0, 64), centre(64, 64), centre(0, 64), centre(64, 64)}));
  // The top edge is 0.484375 / 32, about 0.015, and the bottom 32.484375 / 32, about 1.015. That
  // lies past 1, where the address states decide what is sampled.
  EXPECT_EQ(us(gStrips[2], true), (std::vector<float>{centre(0, 32), centre(0, 32), centre(32, 32), centre(32, 32)}));
  EXPECT_EQ(us(gStrips[0]), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(QuadTest, ATexelRectangleMapsThroughTheRasterSizeAndFlips) {
  struct Case {
    // 1 mirrors u and 2 mirrors v; 3 is not the two combined but draws unmirrored, like 0.
    int32_t flip;
    float u, v;
    int32_t w, h;
    std::vector<float> want_u, want_v;
  };
  // The edges at GL's texel centres; a mirrored axis starts at its last texel's centre and runs
  // to the one before its first.
  const float u0 = centre(0, 64), u1 = centre(64, 64), v0 = centre(0, 32), v1 = centre(32, 32);
  // A mirrored 64-texel axis runs from 63 to -1, still 64 texels long. For a part starting at 16
  // and 32 wide, that is 16 + 32 - 1 = 47 down to 15.
  const float mu0 = centre(63, 64), mu1 = centre(-1, 64), mv0 = centre(31, 32), mv1 = centre(-1, 32);
  const Case cases[] = {
      {0, 0, 0, 64, 32, {u0, u1, u0, u1}, {v0, v0, v1, v1}},
      {1, 0, 0, 64, 32, {mu0, mu1, mu0, mu1}, {v0, v0, v1, v1}},
      {2, 0, 0, 64, 32, {u0, u1, u0, u1}, {mv0, mv0, mv1, mv1}},
      {3, 0, 0, 64, 32, {u0, u1, u0, u1}, {v0, v0, v1, v1}},
      {0, 16, 8, 32, 16, {centre(16, 64), centre(48, 64), centre(16, 64), centre(48, 64)},
       {centre(8, 32), centre(8, 32), centre(24, 32), centre(24, 32)}},
      {1, 16, 8, 32, 16, {centre(47, 64), centre(15, 64), centre(47, 64), centre(15, 64)},
       {centre(8, 32), centre(8, 32), centre(24, 32), centre(24, 32)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flip);
    gStrips.clear();
    func_00114e70(c.flip, 0, 0x80808080, 10, 20, c.u, c.v, c.w, c.h, texture_);
    ASSERT_EQ(gStrips.size(), 1u);
    EXPECT_EQ(us(gStrips[0]), c.want_u);
    EXPECT_EQ(us(gStrips[0], true), c.want_v);
    // The rectangle covers one screen unit per texel, and a flip changes only the texture
    // coordinates, never the corners.
    EXPECT_EQ(xs(gStrips[0]), (std::vector<float>{10, 10.0f + c.w, 10, 10.0f + c.w}));
    EXPECT_EQ(gStrips[0][3].y, 20.0f + c.h);
  }
  gWidescreen = 1;
  gStrips.clear();
  func_00114e70(0, 0, 0x80808080, 100, 20, 0, 0, 40, 10, texture_);
  EXPECT_EQ(xs(gStrips[0]), (std::vector<float>{75, 105, 75, 105}));
}

TEST_F(QuadTest, TheBandIsAlways640WideAndFadesInFromItsLeftEdge) {
  // From x 10 the band ends at 10 + 640 = 650 and splits at 330, so the 99 has no effect. Edge
  // value 0x100 has a nonzero higher byte to show that only the low byte counts.
  func_00114450(0, 0x102030FF, 0x100, 10, 50, 99, 20, texture_);  // width argument 99, edge alpha low byte 0
  ASSERT_EQ(gStrips.size(), 2u);
  EXPECT_EQ(xs(gStrips[0]), (std::vector<float>{10, 330, 10, 330}));
  EXPECT_EQ(xs(gStrips[1]), (std::vector<float>{330, 650, 330, 650}));
  // Each half of the 64 x 32 image, its edges at GL's texel centres.
  EXPECT_EQ(us(gStrips[0]), (std::vector<float>{centre(0, 64), centre(32, 64), centre(0, 64), centre(32, 64)}));
  EXPECT_EQ(us(gStrips[1]), (std::vector<float>{centre(32, 64), centre(64, 64), centre(32, 64), centre(64, 64)}));
  EXPECT_EQ(us(gStrips[1], true), (std::vector<float>{centre(0, 32), centre(0, 32), centre(32, 32), centre(32, 32)}));
  // Only the left strip's outer corners take the edge alpha. Both strips have 255 where they meet
  // at x 330, so the fade joins without a step.
  const float left_alpha[4] = {0, 255, 0, 255};
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(gStrips[0][j].a, left_alpha[j]) << j;
    EXPECT_EQ(gStrips[1][j].a, 255.0f) << j;
    EXPECT_EQ(gStrips[0][j].y, j < 2 ? 50.0f : 70.0f);
  }
}

TEST_F(QuadTest, AFreeQuadTakesItsPointsAndAlphasAndIgnoresTheColoursAlpha) {
  func_00115350(0, 0x405060FF, {1, 2}, {30, 4}, {5, 60}, {70, 80}, 0, 64, 128, 255);
  ASSERT_EQ(gStrips.size(), 1u);
  // The points and alphas keep their argument order in the strip. No two corners share an x, y or
  // alpha, so a swapped pair would fail.
  const float x[4] = {1, 30, 5, 70}, y[4] = {2, 4, 60, 80}, a[4] = {0, 64, 128, 255};
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(gStrips[0][j].x, x[j]);
    EXPECT_EQ(gStrips[0][j].y, y[j]);
    EXPECT_EQ(gStrips[0][j].a, a[j]);
    EXPECT_EQ(gStrips[0][j].r, 64.0f);
  }
}

}  // namespace
