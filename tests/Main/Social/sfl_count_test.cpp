// Card game countdown over recording stand-ins: the timeline of the three images with their
// ticks, the ghosts' growth, the fade-out and the draw.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../dat_fixture.h"
#include "Main/Social/sfl_count.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_raster.h"

namespace sfl_count_test {
namespace {

constexpr GuestAddress kWork = 0x1C00000;
constexpr GuestAddress kRasters = 0x1C10000;  // image i's raster at + 0x100 i

// Everything a test reads back about the countdown. Alphas, corners and rects keep only the latest
// value, while the log and the ticks grow. Corners are kept for the ghosts and rects for the
// images, which is why both have three entries.
struct Rec {
  std::vector<std::string> log;
  std::vector<int> ticks;  // frames of the tick sounds
  int frame = 0;
  uint8_t alpha[6] = {};  // last alpha by quad: ghosts 0..2, images 3..5
  BpPoint corners[3][4] = {};
  BpRect rects[3] = {};
} gRec;

SflCountWork* work() { return qz_guest_ptr<SflCountWork>(kWork); }
// Maps a quad's address to its place in the alpha array, ghosts first and images from 3; a pointer
// to neither gives -1.
int quad_index(const BpQuad* q) {
  for (int i = 0; i < 3; ++i) {
    if (q == &work()->ghosts[i]) return i;
    if (q == &work()->images[i]) return 3 + i;
  }
  return -1;
}
// Serves both the set-up and the call table below, so the countdown reads the very sizes the
// fixture wrote.
SgRaster* raster(int32_t n) { return qz_guest_ptr<SgRaster>(kRasters + 0x100 * static_cast<uint32_t>(n)); }

const SflCountCalls kRec = {
    raster,
    [](BpQuad* q, const float* uv) {
      gRec.log.push_back("uv " + std::to_string(quad_index(q)) + " " + std::to_string(uv[2]));
    },
    [](BpQuad* q, const BpRect* r) { gRec.rects[quad_index(q) - 3] = *r; },
    [](BpQuad* q, const BpPoint* c) { std::memcpy(gRec.corners[quad_index(q)], c, sizeof(BpPoint) * 4); },
    [](BpQuad* q, const uint8_t* rgba) { gRec.alpha[quad_index(q)] = rgba[3]; },
    [](int32_t s, uint32_t v) {
      gRec.log.push_back("gs " + std::to_string(s) + " " + std::to_string(v));
      return 0;
    },
    [](SgRaster* r) { gRec.log.push_back("texture " + std::to_string((qz_h2g(r) - kRasters) / 0x100)); },
    [](SgIm2DVertex* v, int32_t, int32_t a, int32_t b, int32_t c) {
      // The draw passes vertices, not a quad; reading the pointer as a quad works because the
      // vertices begin at the quad's own address.
      gRec.log.push_back("tri " + std::to_string(quad_index(reinterpret_cast<BpQuad*>(v))) + " " +
                         std::to_string(a) + std::to_string(b) + std::to_string(c));
    },
    [](int32_t a, int32_t b, int32_t c, int32_t d) {
      // Only this combination of arguments counts as a tick; other sounds are dropped and would
      // not make a test fail.
      if (a == 1 && b == 1 && c == 6 && d == 5) gRec.ticks.push_back(gRec.frame);
    },
};

class SflCount : public dat_test::DatTest {
 protected:
  void SetUp() override {
    DatTest::SetUp();
    gRec = Rec{};
    // Fills the work with a pattern other than zero, so a field that sflCountInit leaves unset
    // shows up in the results.
    std::memset(qz_g2h(kWork), 0xCD, sizeof(SflCountWork));
    for (int i = 0; i < 3; ++i) {
      std::memset(raster(i), 0, sizeof(SgRaster));
      // Widths of 40, 50 and 60 tell the three images apart by size.
      raster(i)->width = 40 + 10 * i;
      raster(i)->height = 20;
    }
    sflCountUseCalls(&kRec);
    sflCountInit(work());
  }
  void TearDown() override {
    sflCountShutdown();
    sflCountUseCalls(nullptr);
    DatTest::TearDown();
  }
  void step() {
    // Raised before the update, so the first update is frame 1 and a tick is stamped with the
    // frame that played it.
    ++gRec.frame;
    sflCountUpdate();
  }
};

TEST_F(SflCount, TheImagesShowOneAfterAnotherWithOneTickEachAndTheTimeIsUpAtFrame180) {
  EXPECT_EQ(sflCountIsActive(), 0);
  sflCountStart();
  EXPECT_EQ(sflCountIsActive(), 1);
  struct Expect {
    int frame;
    // Each image runs over 20 frames: up for ten, full for five, down for five. Image 2 starts at
    // frame 90, so frame 95 gives half of 255, cut to 127, and frame 107 gives 0.6 x 255 = 153.
    // Images 1 and 0 follow at 120 and 150. The rows must stay in frame order, because the loop
    // below only moves on when the next row's frame comes up.
    uint8_t image0, image1, image2;
  } expects[] = {{89, 0, 0, 0},     {90, 0, 0, 0},     {95, 0, 0, 127}, {100, 0, 0, 255}, {104, 0, 0, 255},
                 {105, 0, 0, 255},  {107, 0, 0, 153},  {110, 0, 0, 0},  {125, 0, 127, 0}, {165, 255, 0, 0},
                 {170, 0, 0, 0},    {179, 0, 0, 0}};
  size_t e = 0;
  bool anything = false;
  for (int f = 1; f <= 180; ++f) {
    step();
    // Gathers any image alpha seen before frame 90, so the silent lead-in is checked on every
    // frame and not only at frame 89.
    if (f < 90) anything |= gRec.alpha[3] || gRec.alpha[4] || gRec.alpha[5];
    if (e < std::size(expects) && expects[e].frame == f) {
      EXPECT_EQ(gRec.alpha[3], expects[e].image0) << f;
      EXPECT_EQ(gRec.alpha[4], expects[e].image1) << f;
      EXPECT_EQ(gRec.alpha[5], expects[e].image2) << f;
      ++e;
    }
    if (f < 180) {
      EXPECT_EQ(sflCountIsActive(), 1) << f;
    }
  }
  EXPECT_FALSE(anything);
  EXPECT_EQ(gRec.ticks, (std::vector<int>{90, 120, 150}));
  EXPECT_EQ(sflCountIsActive(), 0);
  // The ghost is a quarter of the image.
  sflCountStart();
  gRec.frame = 0;
  for (int f = 1; f <= 100; ++f) step();
  // At frame 100 the image is at 255; a quarter of that is 63.75, cut to 63.
  EXPECT_EQ(gRec.alpha[2], 63);
}

TEST_F(SflCount, TheGhostGrowsFromHalfTheImageTo145TimesItsSizeAroundTheCentre) {
  sflCountStart();
  for (int f = 1; f <= 90; ++f) step();
  // Image 2: raster 60 x 20 at 2.6: 156 x 52 at (236, 196).
  EXPECT_FLOAT_EQ(gRec.rects[2].w, 156.0f);
  EXPECT_FLOAT_EQ(gRec.rects[2].h, 52.0f);
  EXPECT_FLOAT_EQ(gRec.corners[2][0].x, 277.5f);   // 319 + (236 - 319) x 0.5
  EXPECT_FLOAT_EQ(gRec.corners[2][2].y, 263.5f);   // 279 + (248 - 279) x 0.5
  // Nineteen frames take the ghost from half size to 1.45 times. All corners scale about the point
  // (319, 279), so the left edge goes from 277.5 to 198.65.
  for (int f = 91; f <= 109; ++f) step();
  EXPECT_FLOAT_EQ(gRec.corners[2][0].x, 319.0f + (236.0f - 319.0f) * 1.45f);
  EXPECT_FLOAT_EQ(gRec.corners[2][2].x, 319.0f + (392.0f - 319.0f) * 1.45f);
  EXPECT_FLOAT_EQ(gRec.corners[2][2].y, 279.0f + (248.0f - 279.0f) * 1.45f);
  // Image 0 has not started: its ghost keeps the image's size.
  EXPECT_FLOAT_EQ(gRec.corners[0][1].x, 236.0f + 104.0f);
}

TEST_F(SflCount, AFadeOutScalesEveryAlphaAndStopsTheCountdownTwentyFramesLater) {
  sflCountStart();
  for (int f = 1; f <= 124; ++f) step();
  // Called after frame 124 has run, so frame 125 is the first one the fade affects. The fade
  // lowers the factor by a twentieth per frame.
  sflCountFadeOut();
  step();  // frame 125: image 1 at k 5 (0.5), fade 1: 0.95
  EXPECT_EQ(gRec.alpha[4], static_cast<uint8_t>(0.5f * 255.0f * 0.95f));
  for (int f = 126; f <= 143; ++f) step();
  EXPECT_EQ(sflCountIsActive(), 1);
  step();  // frame 144: the 20th frame of the fade
  EXPECT_EQ(sflCountIsActive(), 0);
  // Runs on past the end of the normal timeline: the tick due at frame 150 must not sound once the
  // fade has stopped the countdown.
  for (int f = 145; f <= 180; ++f) step();
  EXPECT_EQ(gRec.ticks, (std::vector<int>{90, 120}));
}

TEST_F(SflCount, TheDrawSetsItsBlendAndDrawsEachGhostBeforeItsImageOnlyWhileActive) {
  // Before the start a draw must leave no trace, not even the blend settings.
  sflCountDraw();
  EXPECT_TRUE(gRec.log.empty());
  sflCountStart();
  // Starting sets the texture coordinates of all six quads, so the log is cleared before the draw
  // is checked.
  EXPECT_EQ(gRec.log, (std::vector<std::string>{"uv 0 1.000000", "uv 3 1.000000", "uv 1 1.000000", "uv 4 1.000000",
                                                "uv 2 1.000000", "uv 5 1.000000"}));
  gRec.log.clear();
  sflCountDraw();
  std::vector<std::string> want = {"gs 3 464891", "gs 2 68", "gs 3 464897", "gs 2 72"};
  for (int i = 0; i < 3; ++i) {
    want.push_back("texture " + std::to_string(i));
    // Ghost and image share the texture set just before them. Each quad is two triangles, 012 and
    // 023, that meet along the edge between corners 0 and 2.
    for (int q : {i, 3 + i}) {
      want.push_back("tri " + std::to_string(q) + " 012");
      want.push_back("tri " + std::to_string(q) + " 023");
    }
  }
  EXPECT_EQ(gRec.log, want);
}

}  // namespace
}  // namespace sfl_count_test
