// The level-up panel over a planted icon texture set bound in the result resources: the first and
// later entrances frame by frame (positions as console-float bit patterns, alphas), the bar and
// its extension, the draw order with each frame's raster, and what happens before the set-up,
// with drawing disabled and without a bound record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/process.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Battle/Result/br_lvpnl.h"
#include "Main/Battle/Result/br_res.h"
#include "Main/OpEd/op_draw.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"

namespace {

constexpr GuestAddress kSet = 0x1D00000, kRasters = 0x1D02000, kRes = 0x1D04000, kPanel = 0x1D05000;
constexpr uint32_t kFrames = 12, kRasterBytes = 0x100;

std::vector<int> gAsserts;
void on_assert(const char* source, int line) {
  if (std::string(source) == "src/Main/Battle/Result/br_lvpnl") gAsserts.push_back(line);
}

// Draw calls as text: render states, console states and triangles by quad name.
std::vector<std::string> gDraw;
std::string quad_name(const SgIm2DVertex* v) {
  const BrLvpnlWork* w = brLvpnlGetWork();
  const struct {
    const BpQuad* q;
    const char* name;
  } quads[] = {{&w->title1, "title1"}, {&w->flash1, "flash1"}, {&w->title2, "title2"},
               {&w->flash2, "flash2"}, {&w->bar, "bar"},       {&w->barExtension, "ext"}};
  for (const auto& q : quads)
    if (reinterpret_cast<const SgIm2DVertex*>(q.q) == v) return q.name;
  return "?";
}
std::string raster_name(uint32_t r) {
  if (r == 0) return "none";
  if (r >= kRasters && r < kRasters + kFrames * kRasterBytes)
    return "frame" + std::to_string((r - kRasters) / kRasterBytes);
  return "?";
}
void render_state(uint32_t s, uint32_t v) {
  gDraw.push_back(s == kOpStateRaster ? "raster " + raster_name(v)
                                      : "state " + std::to_string(s) + "=" + std::to_string(v));
}
int gs_state(int32_t s, uint32_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "gs %d=0x%X", s, v);
  gDraw.push_back(b);
  return 1;
}
void triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) {
  gDraw.push_back("tri " + quad_name(v) + " " + std::to_string(n) + ":" + std::to_string(a) + std::to_string(b) +
                  std::to_string(c));
}
const OpDrawCalls kDraw = {render_state, gs_state, triangle};

// Frame sizes: titles 200 x 40 and 150 x 40, flashes 210 x 44 and 160 x 44, the bar 64 x 48.
struct Size {
  int32_t w, h;
};
Size size_of(uint32_t n) {
  switch (n) {
    case 0: return {200, 40};
    case 1: return {150, 40};
    case 2: return {210, 44};
    case 3: return {160, 44};
    case 11: return {64, 48};
    default: return {8, 8};
  }
}

// Icon set 0: one raster of 256 x 256 per frame (frame n draws from raster n), at x = 16 n.
void plant_icon_set() {
  auto* set = qz_guest_ptr<BpTexSet>(kSet);
  std::memset(set, 0, 0x2000);
  set->frames = kSet + sizeof(BpTexSet);
  set->frameCount = kFrames;
  set->rasters = set->frames + kFrames * sizeof(BpTexFrame);
  set->rasterCount = kFrames;
  for (uint32_t n = 0; n < kFrames; ++n) {
    const GuestAddress r = kRasters + n * kRasterBytes;
    qz_guest_write32(set->rasters + 4 * n, r);
    auto* raster = qz_guest_ptr<SgRaster>(r);
    std::memset(raster, 0, sizeof *raster);
    raster->width = 256, raster->height = 256;
    auto* f = qz_guest_ptr<BpTexFrame>(set->frames) + n;
    f->set = kSet;
    f->rasterIndex = n;
    f->width = size_of(n).w, f->height = size_of(n).h;
    f->x = 16 * int32_t(n), f->y = 4;
    std::memset(f->colors, 128, sizeof f->colors);
  }
}

class BrLvpnlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    plant_icon_set();
    auto* res = qz_guest_ptr<BrResWork>(kRes);
    std::memset(res, 0, sizeof *res);
    brResInit(res);
    res->contentFlags = kBrResIcons;
    res->iconTextures[0] = kSet;
    std::memset(qz_g2h(kPanel), 0xAB, sizeof(BrLvpnlWork));
    w_ = qz_guest_ptr<BrLvpnlWork>(kPanel);
    brLvpnlInit(w_);
    gAsserts.clear(), gDraw.clear();
    Q_AssertObserve(on_assert);
    opDrawUseCalls(&kDraw);
  }
  void TearDown() override {
    opDrawUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    func_00275a80();
    qz_guest_ptr<BrResWork>(kRes)->contentFlags = 0;
    brResShutdown();
  }
  QzpcEeFloatModeScope float_mode_;
  BrLvpnlWork* w_ = nullptr;
};

struct Seen {
  uint32_t title1X, title2X;
  int alpha, flash;
};
Seen seen(const BrLvpnlWork* w) {
  return {qzpc_ee_bits(w->title1.v[0].x), qzpc_ee_bits(w->title2.v[0].x), int(w->title1.v[0].a),
          int(w->flash1.v[0].a)};
}
uint32_t bits(float f) { return qzpc_ee_bits(f); }

void expect_seen(const BrLvpnlWork* w, const Seen& want) {
  const Seen s = seen(w);
  EXPECT_EQ(s.title1X, want.title1X);
  EXPECT_EQ(s.title2X, want.title2X);
  EXPECT_EQ(s.alpha, want.alpha);
  EXPECT_EQ(s.flash, want.flash);
  // Both titles share the alpha and both flashes theirs; the flashes never move.
  EXPECT_EQ(w->title2.v[2].a, w->title1.v[0].a);
  EXPECT_EQ(w->flash2.v[3].a, w->flash1.v[0].a);
  EXPECT_EQ(w->flash1.v[0].x, 128.0f);
  EXPECT_EQ(w->flash2.v[0].x, 359.0f);
}

TEST_F(BrLvpnlTest, FirstEntranceSlidesTheTitlesInAndFlashesThem) {
  // Starting before the set-up lets the set-up lay out frame 0 of the entrance.
  brLvpnlStartEntranceAnimation();
  func_00275a90();
  EXPECT_EQ(w_->flags, kBrLvpnlSetUp | kBrLvpnlEntrance | kBrLvpnlShownBefore);
  EXPECT_EQ(w_->kind, 0);
  // Positions from the console float rules: A = t / 6, x = 128 + (1 - A) x 100 (patterns worked
  // out with the float model of the guest library's tests).
  struct Case {
    int t;
    Seen want;
  };
  const Case cases[] = {
      {0, {bits(228.0f), bits(459.0f), 0, 0}},
      {1, {0x43535555, 0x43DD2AAA, 42, 0}},
      {2, {0x4342AAAA, 0x43D4D555, 85, 0}},
      {3, {bits(178.0f), bits(409.0f), 127, 0}},
      {4, {0x43215555, 0x43C42AAA, 170, 85}},
      {5, {0x4310AAAA, 0x43BBD555, 212, 170}},
      {6, {bits(128.0f), bits(359.0f), 255, 255}},
      {7, {bits(128.0f), bits(359.0f), 255, 246}},
      {20, {bits(128.0f), bits(359.0f), 255, 136}},
      {35, {bits(128.0f), bits(359.0f), 255, 8}},
      {36, {bits(128.0f), bits(359.0f), 255, 0}},
  };
  int t = 0;
  for (const Case& c : cases) {
    for (; t < c.t; ++t) brLvpnlUpdate();
    SCOPED_TRACE(c.t);
    EXPECT_EQ(w_->counter, c.t);
    EXPECT_TRUE(w_->flags & kBrLvpnlEntrance);
    expect_seen(w_, c.want);
  }
  // The update after the last count ends the entrance; the counter stays.
  brLvpnlUpdate();
  brLvpnlUpdate();
  EXPECT_EQ(w_->counter, 36);
  EXPECT_EQ(w_->flags, kBrLvpnlSetUp | kBrLvpnlShownBefore);
  expect_seen(w_, {bits(128.0f), bits(359.0f), 255, 0});
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(BrLvpnlTest, LaterEntranceShowsTheTitlesAtOnceAndOnlyFlashes) {
  func_00275a90();
  // Set up but never entered: the titles are hidden at rest.
  expect_seen(w_, {bits(128.0f), bits(359.0f), 0, 0});
  brLvpnlStartEntranceAnimation();
  for (int i = 0; i < 40; ++i) brLvpnlUpdate();
  brLvpnlStartEntranceAnimation();
  EXPECT_EQ(w_->kind, 1);
  EXPECT_EQ(w_->counter, 0);
  const struct {
    int t, flash;
  } cases[] = {{1, 85}, {2, 170}, {3, 255}, {4, 246}, {32, 8}, {33, 0}};
  int t = 0;
  for (const auto& c : cases) {
    for (; t < c.t; ++t) brLvpnlUpdate();
    SCOPED_TRACE(c.t);
    expect_seen(w_, {bits(128.0f), bits(359.0f), 255, c.flash});
  }
  brLvpnlUpdate();
  EXPECT_EQ(w_->counter, 33);
  EXPECT_FALSE(w_->flags & kBrLvpnlEntrance);
}

TEST_F(BrLvpnlTest, SetUpGivesFramesSizesAndTheStretchedBar) {
  func_00275a90();
  const struct {
    const BpQuad* q;
    float x, w, h;
  } cases[] = {{&w_->title1, 128, 200, 40}, {&w_->title2, 359, 150, 40}, {&w_->flash1, 128, 210, 44},
               {&w_->flash2, 359, 160, 44}, {&w_->bar, 0, 64, 48},      {&w_->barExtension, 64, 650, 48}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x + c.w);
    EXPECT_EQ(c.q->v[0].x, c.x);
    EXPECT_EQ(c.q->v[0].y, 0.0f);
    EXPECT_EQ(c.q->v[2].x, c.x + c.w);
    EXPECT_EQ(c.q->v[2].y, c.h);
  }
  // Title 2 is frame 1 (texels 16..166 of 256); the bar is opaque white.
  EXPECT_EQ(w_->title2.v[0].u, 16 / 256.0f);
  EXPECT_EQ(w_->title2.v[1].u, 166 / 256.0f);
  EXPECT_EQ(w_->bar.v[1].a, 255.0f);
  EXPECT_EQ(w_->barExtension.v[3].r, 255.0f);
  // The extension stretches the bar frame's last texel column (texels 176..240).
  EXPECT_EQ(w_->barExtension.v[0].u, 239 / 256.0f);
  EXPECT_EQ(w_->barExtension.v[1].u, 240 / 256.0f);
}

TEST_F(BrLvpnlTest, DrawsBarThenTitlesWithAdditiveFlashesFromEachFramesRaster) {
  func_00275a90();
  brLvpnlDraw();
  const std::vector<std::string> want = {
      "state 8=0", "state 6=0", "state 9=1", "gs 3=0x717FB", "gs 2=0x44",
      "raster frame11", "tri bar 4:012", "tri bar 4:023",
      "raster frame11", "tri ext 4:012", "tri ext 4:023",
      "state 9=2", "raster frame0", "tri title1 4:012", "tri title1 4:023",
      "gs 3=0x71801", "gs 2=0x48", "raster frame2", "tri flash1 4:012", "tri flash1 4:023",
      "state 9=2", "gs 3=0x717FB", "gs 2=0x44", "raster frame1", "tri title2 4:012", "tri title2 4:023",
      "gs 3=0x71801", "gs 2=0x48", "raster frame3", "tri flash2 4:012", "tri flash2 4:023"};
  EXPECT_EQ(gDraw, want);
}

TEST_F(BrLvpnlTest, NothingBeforeSetUpAndNoDrawingWhileDisabled) {
  brLvpnlStartEntranceAnimation();
  brLvpnlUpdate();
  brLvpnlDraw();
  EXPECT_EQ(w_->counter, 0);  // not set up: the update does not count
  EXPECT_TRUE(gDraw.empty());

  func_00275a90();
  brLvpnlDisableDrawing();
  brLvpnlUpdate();
  brLvpnlUpdate();
  brLvpnlDraw();
  EXPECT_EQ(w_->counter, 2);  // the animation runs on
  EXPECT_TRUE(gDraw.empty());
  brLvpnlEnableDrawing();
  brLvpnlDraw();
  EXPECT_FALSE(gDraw.empty());
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(BrLvpnlTest, WithoutABoundRecordEveryOperationAssertsAndDoesNothing) {
  func_00275a90();
  func_00275a80();
  const uint32_t flags = w_->flags;
  func_00275a90();
  brLvpnlUpdate();
  brLvpnlDraw();
  brLvpnlStartEntranceAnimation();
  brLvpnlDisableDrawing();
  brLvpnlEnableDrawing();
  EXPECT_EQ(gAsserts, std::vector<int>(6, 59));
  EXPECT_EQ(w_->flags, flags);
  EXPECT_TRUE(gDraw.empty());
  EXPECT_EQ(brLvpnlGetWork(), nullptr);
}

}  // namespace
