// The title screen over a planted title sprite set: its intro and outro timelines, the lanes of
// light bars and the order of its draw, with recording stand-ins for the random draw and the
// drawing calls.
#include "Main/Battle/Panel/op_title.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/process.h"
#include "Main/OpEd/op_draw.h"
#include "Main/OpEd/op_res.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"

namespace {

constexpr GuestAddress kCamera = 0x1B80000;
constexpr GuestAddress kRes = 0x1B90000;
constexpr GuestAddress kSet = 0x1BA0000;
constexpr GuestAddress kWork = 0x1BC0000;
constexpr GuestAddress kRasterBase = 0x1BE0000;  // raster n at + 0x100 × n
constexpr int32_t kFrames = 38;

// Frame n's pixel size.
int32_t width_of(int32_t n) { return 100 + 4 * n; }
int32_t height_of(int32_t n) { return 40 + 2 * n; }

std::deque<uint32_t> gRandom;
std::vector<std::string> gDraw;
std::vector<int> gAsserts;

uint32_t next_random() {
  if (gRandom.empty()) return 0;
  const uint32_t r = gRandom.front();
  gRandom.pop_front();
  return r;
}

std::string raster_name(uint32_t value) {
  return value >= kRasterBase ? "raster " + std::to_string((value - kRasterBase) / 0x100) : std::to_string(value);
}

const OpDrawCalls kRecorder = {
    [](uint32_t s, uint32_t v) {
      gDraw.push_back(s == kOpStateRaster ? raster_name(v) : "rs " + std::to_string(s) + "=" + std::to_string(v));
    },
    [](int32_t s, uint32_t v) {
      char b[32];
      std::snprintf(b, sizeof b, "gs %d=0x%X", s, v);
      gDraw.push_back(b);
      return 1;
    },
    [](SgIm2DVertex* v, int32_t, int32_t i1, int32_t i2, int32_t i3) {
      char b[64];
      std::snprintf(b, sizeof b, "tri %g,%g %d%d%d", v[0].x, v[0].y, i1, i2, i3);
      gDraw.push_back(b);
    },
};

class OpTitle : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    auto* camera = qz_guest_ptr<SgCamera>(kCamera);
    std::memset(camera, 0, sizeof *camera);
    camera->nearPlane = 1.0f;
    camera->farPlane = 2.0f;
    qz_guest_write32(kwln::kMainCamera, kCamera);
    const float z = 0.5f;
    std::memcpy(qz_g2h(kBpNearScreenZ), &z, 4);
    plant_set(kFrames);
    auto* res = qz_guest_ptr<OpResWork>(kRes);
    opResInit(res);
    res->titleSet = kSet;
    gRandom.clear();
    gDraw.clear();
    gAsserts.clear();
    Q_AssertObserve([](const char*, int line) { gAsserts.push_back(line); });
    opTitleUseRandom(next_random);
    opDrawUseCalls(&kRecorder);
    std::memset(qz_g2h(kWork), 0xCD, sizeof(OpTitleWork));
    opTitleInit(qz_g2h(kWork));
    w = opTitleWork();
  }
  void TearDown() override {
    if (opTitleWork()) opTitleShutdown();
    opResShutdown();
    opTitleUseRandom(nullptr);
    opDrawUseCalls(nullptr);
    Q_AssertObserve(nullptr);
  }

  // A title sprite set of n frames: frame i shows raster i at width_of(i) × height_of(i).
  static void plant_set(int32_t n) {
    auto* set = qz_guest_ptr<BpTexSet>(kSet);
    set->unused = 0;
    set->frames = kSet + 20;
    set->frameCount = uint32_t(n);
    set->rasters = kSet + 20 + uint32_t(n) * sizeof(BpTexFrame);
    set->rasterCount = uint32_t(n);
    auto* frames = qz_guest_ptr<BpTexFrame>(set->frames);
    for (int32_t i = 0; i < n; ++i) {
      BpTexFrame& f = frames[i];
      std::memset(&f, 0, sizeof f);
      f.set = kSet;
      f.rasterIndex = uint32_t(i);
      f.width = width_of(i);
      f.height = height_of(i);
      std::memset(f.colors, 255, sizeof f.colors);
      qz_guest_write32(set->rasters + 4 * uint32_t(i), kRasterBase + 0x100 * uint32_t(i));
    }
  }

  // Starts the title with the lanes' start periods taken from `periods`, then sets the timer so that
  // the next update reaches t.
  void start_at(int32_t t, int32_t mode, std::vector<uint32_t> periods = {7, 7, 7}) {
    gRandom.assign(periods.begin(), periods.end());
    opTitle002692d0();
    if (mode == kOpTitleModeOutro) opTitle00269550();
    w->timer = t - 1;
    opTitleUpdate();
  }

  // The alpha byte a quad's colour was set from.
  static int alpha(const BpQuad& q) {
    BpQuad ref{};
    for (int a = 0; a < 256; ++a) {
      const uint8_t rgba[4] = {255, 255, 255, uint8_t(a)};
      bpTexSetQuadColor(&ref, rgba);
      if (std::memcmp(&ref.v[0].a, &q.v[0].a, 4) == 0) return a;
    }
    return -1;
  }

  OpTitleWork* w = nullptr;
  QzpcEeFloatModeScope floatMode;
};

TEST_F(OpTitle, IntroFadesTheLayersInAlongTheTimeline) {
  struct Case {
    int32_t t;
    int logo, partB, glow, mask;
  };
  const Case cases[] = {
      {69, 0, 0, 0, 0},     {85, 127, 0, 0, 0},    {100, 255, 0, 36, 0}, {150, 255, 170, 255, 76},
      {170, 255, 255, 127, 127}, {180, 255, 255, 0, 153}, {200, 255, 255, 0, 204},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    start_at(c.t, kOpTitleModeIntro);
    EXPECT_EQ(w->timer, c.t);
    EXPECT_EQ(alpha(w->logo), c.logo);
    EXPECT_EQ(alpha(w->partA), c.logo);
    EXPECT_EQ(alpha(w->partB), c.partB);
    EXPECT_EQ(alpha(w->glow), c.glow);
    EXPECT_EQ(alpha(w->mask), c.mask);
  }
  // The intro's layout: the group at (188, 144) at full size, the glow and the screen mask.
  EXPECT_EQ(w->logo.v[0].x, 188.0f);
  EXPECT_EQ(w->logo.v[2].x, 188.0f + width_of(14));
  EXPECT_EQ(w->partA.v[0].x, 180.0f);
  EXPECT_EQ(w->partA.v[0].y, 228.0f);
  EXPECT_EQ(w->partB.v[0].x, 370.0f);
  EXPECT_EQ(w->partB.v[2].y, 138.0f + height_of(36));
  EXPECT_EQ(w->glow.v[0].x, 368.0f);
  EXPECT_EQ(w->glow.v[2].x, 368.0f + width_of(37));
  EXPECT_EQ(w->mask.v[2].x, 640.0f);
  EXPECT_EQ(w->mask.v[2].y, 448.0f);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(OpTitle, IntroTimerStopsAtItsEndAndTheSkipJumpsThere) {
  start_at(1, kOpTitleModeIntro);
  EXPECT_NE(opTitleIsReady(), 0u);
  for (int i = 0; i < 300; ++i) opTitleUpdate();
  EXPECT_EQ(w->timer, 200);
  EXPECT_EQ(opTitleIsReady(), 0u);

  start_at(40, kOpTitleModeIntro);
  opTitle002695b0();
  EXPECT_NE(opTitleIsReady(), 0u);
  opTitleUpdate();
  EXPECT_EQ(w->timer, 200);
  EXPECT_EQ(opTitleIsReady(), 0u);
  EXPECT_TRUE(gAsserts.empty());
  // Outside the intro the skip is checked and still sets the timer.
  opTitle002695b0();
  EXPECT_EQ(gAsserts.size(), 1u);
  EXPECT_EQ(w->timer, 200);
}

TEST_F(OpTitle, OutroMovesTheGroupToTheUpperRightAtReducedSize) {
  start_at(5, kOpTitleModeOutro);
  EXPECT_EQ(w->logo.v[0].x, 242.25f);
  EXPECT_EQ(w->logo.v[0].y, 113.75f);
  EXPECT_EQ(w->logo.v[2].x, 242.25f + width_of(14));
  EXPECT_EQ(alpha(w->logo), 127);
  EXPECT_EQ(alpha(w->glow), 0);
  for (int32_t t : {10, 11}) {
    start_at(t, kOpTitleModeOutro);
    EXPECT_EQ(alpha(w->logo), 0);
    EXPECT_EQ(alpha(w->partA), 0);
    EXPECT_EQ(alpha(w->partB), 0);
  }
  start_at(32, kOpTitleModeOutro);
  EXPECT_EQ(alpha(w->logo), 255);
  EXPECT_EQ(w->logo.v[0].x, 405.0f);
  EXPECT_EQ(w->logo.v[0].y, 23.0f);
  EXPECT_NEAR(w->logo.v[2].x - 405.0f, width_of(14) * 0.787f, 0.01f);
  // The parts keep their places in the smaller group.
  EXPECT_NEAR(w->partA.v[0].x, 405.0f - 8 * 0.787f, 0.01f);
  EXPECT_NEAR(w->partA.v[0].y, 23.0f + 84 * 0.787f, 0.01f);
  EXPECT_NEAR(w->partB.v[0].x, 405.0f + 182 * 0.787f, 0.01f);
  EXPECT_NEAR(w->partB.v[0].y, 23.0f - 6 * 0.787f, 0.01f);
  // The mask widens 2.5 times and flattens to 0.2 about the centre while it fades out.
  EXPECT_EQ(alpha(w->mask), 0);
  EXPECT_EQ(w->mask.v[0].x, -480.0f);
  EXPECT_NEAR(w->mask.v[0].y, 179.2f, 0.001f);
  EXPECT_EQ(w->mask.v[2].x, 1120.0f);
  // The outro timer runs to 512, then stops.
  for (int i = 0; i < 600; ++i) opTitleUpdate();
  EXPECT_EQ(w->timer, 512);
  EXPECT_EQ(opTitleIsReady(), 0u);
}

TEST_F(OpTitle, LanesStartBarsThatSweepAndExpire) {
  // Start periods 0, 3 and 7; every later period draws (r & 3) | 4.
  gRandom = {0, 3, 7};
  opTitle002692d0();
  opTitleUpdate();  // lane 0 starts on update 1
  EXPECT_EQ(w->bars[0].flags & kOpTitleBarActive, kOpTitleBarActive);
  EXPECT_EQ(w->bars[0].lane, 0);
  EXPECT_EQ(w->bars[0].age, 1);
  EXPECT_EQ(w->lanes[0].period, 4);
  EXPECT_EQ(w->bars[1].flags & kOpTitleBarActive, 0u);
  for (int i = 0; i < 3; ++i) opTitleUpdate();  // lane 1 starts on update 4
  EXPECT_EQ(w->bars[1].lane, 1);
  EXPECT_EQ(w->bars[1].age, 1);
  EXPECT_NEAR(w->bars[1].quad.v[0].x, 640.0f - 1840.0f / 12, 0.01f);
  EXPECT_EQ(w->bars[1].quad.v[0].y, 187.0f);
  for (int i = 0; i < 2; ++i) opTitleUpdate();  // lane 0's bar at n = 6; its second bar at n = 1
  EXPECT_EQ(w->bars[0].age, 6);
  EXPECT_EQ(w->bars[0].quad.v[0].x, -280.0f);
  EXPECT_EQ(w->bars[0].quad.v[2].x, 720.0f);
  EXPECT_EQ(w->bars[0].quad.v[2].y, 167.0f);
  EXPECT_EQ(alpha(w->bars[0].quad), 20);
  EXPECT_EQ(w->bars[2].lane, 0);
  // Twelve steps, then the bar is free again.
  for (int i = 0; i < 6; ++i) opTitleUpdate();
  EXPECT_EQ(w->bars[0].age, 12);
  EXPECT_EQ(w->bars[0].flags & kOpTitleBarActive, kOpTitleBarActive);
  opTitleUpdate();
  EXPECT_EQ(w->bars[0].flags & kOpTitleBarActive, 0u);
  // Over a long run no lane finds every bar taken.
  for (int i = 0; i < 500; ++i) opTitleUpdate();
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(OpTitle, OutroBarsFollowTheMaskScale) {
  start_at(25, kOpTitleModeOutro, {0, 7, 7});
  ASSERT_EQ(w->bars[0].age, 1);
  const float x = qzpc_ee_sub(qzpc_ee_div(1.0f, 12.0f) * 1840.0f, 1200.0f);
  EXPECT_EQ(w->bars[0].quad.v[0].x, qzpc_ee_add(qzpc_ee_sub(x, 320.0f) * 2.5f, 320.0f));
  EXPECT_NEAR(w->bars[0].quad.v[0].y, (127.0f - 224.0f) * 0.2f + 224.0f, 0.001f);
  EXPECT_NEAR(w->bars[0].quad.v[2].y, (167.0f - 224.0f) * 0.2f + 224.0f, 0.001f);
}

TEST_F(OpTitle, DrawsTheLayersThenMaskAndBarForEachActiveBar) {
  start_at(1, kOpTitleModeIntro, {0, 7, 7});
  gDraw.clear();
  opTitleDraw();
  const std::vector<std::string> expected = {
      "rs 8=0", "rs 6=0", "rs 9=2",
      "gs 3=0x717FB", "gs 2=0x44", "raster 14", "tri 188,144 012", "tri 188,144 023",
      "gs 3=0x717FB", "gs 2=0x44", "raster 13", "tri 180,228 012", "tri 180,228 023",
      "gs 2=0x48", "gs 3=0x71801", "raster 37", "tri 368,137 012", "tri 368,137 023",
      "gs 3=0x717FB", "gs 2=0x44", "raster 36", "tri 370,138 012", "tri 370,138 023",
      "gs 3=0x717FB", "gs 2=0x44",
      "gs 2=0x6A", "raster 17", "tri 0,0 012", "tri 0,0 023",
      "gs 2=0x58", "raster 15", "tri -1046.67,127 012", "tri -1046.67,127 023",
  };
  EXPECT_EQ(gDraw, expected);
  // Stopped: neither updated nor drawn.
  opTitle002694b0();
  gDraw.clear();
  const int32_t timer = w->timer;
  opTitleUpdate();
  opTitleDraw();
  EXPECT_TRUE(gDraw.empty());
  EXPECT_EQ(w->timer, timer);
}

TEST_F(OpTitle, ChecksItsGlobalAndToleratesAShortSpriteSet) {
  // A second init over a bound module is checked.
  opTitleInit(qz_g2h(kWork));
  EXPECT_EQ(gAsserts.size(), 1u);
  opTitleShutdown();
  EXPECT_EQ(opTitleWork(), nullptr);
  EXPECT_EQ(opTitleIsReady(), 0u);
  opTitleUpdate();
  EXPECT_EQ(gAsserts.size(), 3u);
  // A set too short for the title's frames gives empty layers, not records past its table.
  opTitleInit(qz_g2h(kWork));
  w = opTitleWork();
  plant_set(14);
  start_at(85, kOpTitleModeIntro);
  EXPECT_EQ(w->logo.v[0].x, 188.0f);
  EXPECT_EQ(w->logo.v[2].x, 188.0f);
  EXPECT_EQ(w->partA.v[2].x, 180.0f + width_of(13));
  gDraw.clear();
  opTitleDraw();
  EXPECT_EQ(gDraw[5], "0");  // frame 14's raster: none
  EXPECT_EQ(gDraw[10], "raster 13");
}

}  // namespace
