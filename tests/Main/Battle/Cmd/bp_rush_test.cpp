// The rush overlay over a planted resident rush set, with a recording stand-in for the drawing
// calls: its layout, the counters that follow the three requests, the ring's geometry (bit
// patterns worked out with the console float rules), and the order of its submission.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/process.h"
#include "Main/Battle/Cmd/bcm_main.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Cmd/bp_rush.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/OpEd/op_draw.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"

namespace {

// Three separate guest areas: the set with its tables, the raster addresses and the overlay's
// record. The raster addresses serve as labels, 16 apart, so the recorder can turn one back into
// its frame number.
constexpr GuestAddress kSet = 0x1C00000;
constexpr GuestAddress kRasters = 0x1C80000;  // raster of frame i: kRasters + 16 i
constexpr GuestAddress kWork = 0x1D00000;

// The rush set: frame 0 the mark (24 x 20), frame 1 a dot (8 x 6).
void plant_set() {
  auto* s = qz_guest_ptr<BpTexSet>(kSet);
  // The tables follow the header directly: frames start 20 bytes in, and two frames of 44 bytes
  // put the rasters at kSet + 108.
  s->frames = kSet + 20;
  s->frameCount = 2;
  s->rasters = s->frames + 44 * 2;
  s->rasterCount = 2;
  auto* f = qz_guest_ptr<BpTexFrame>(s->frames);
  auto* r = qz_guest_ptr<GuestAddress>(s->rasters);
  const int32_t size[2][2] = {{24, 20}, {8, 6}};
  for (int32_t i = 0; i < 2; ++i) {
    f[i] = BpTexFrame{};
    f[i].set = kSet;
    f[i].rasterIndex = static_cast<uint32_t>(i);
    f[i].width = size[i][0];
    f[i].height = size[i][1];
    std::memset(f[i].colors, 128, sizeof f[i].colors);
    r[i] = kRasters + 16 * static_cast<GuestAddress>(i);
  }
  // The overlay finds its set through this word, so clearing it is how a later test takes the set
  // away.
  qz_guest_write32(kBsRootRushSet, kSet);
}

std::vector<std::string> log;
std::vector<int> asserts;
GuestAddress raster = 0;
int triangles = 0;
const OpDrawCalls kDraw = {
    [](uint32_t st, uint32_t v) {
      // State 1 is remembered instead of logged; it shows up in the entry of the quad drawn with
      // it.
      if (st == 1) raster = v;
      else log.push_back(std::to_string(st) + "=" + std::to_string(v));
    },
    [](int32_t st, uint32_t v) {
      char b[32];
      std::snprintf(b, sizeof b, "gs %d %x", st, v);
      log.push_back(b);
      return 0;
    },
    [](SgIm2DVertex*, int32_t count, int32_t a, int32_t b, int32_t c) {
      EXPECT_EQ(count, 4);
      // A quad arrives as two triangles over the same four vertices, 0 1 2 and then 0 2 3. The
      // second one logs the quad, so each quad gives one entry: "q1" for frame 1, "qnone" when no
      // raster is set.
      if (triangles++ % 2 == 0) {
        EXPECT_TRUE(a == 0 && b == 1 && c == 2);
      } else {
        EXPECT_TRUE(a == 0 && b == 2 && c == 3);
        log.push_back("q" + (raster ? std::to_string((raster - kRasters) / 16) : std::string("none")));
      }
    },
};

BpRushWork* w() { return qz_guest_ptr<BpRushWork>(kWork); }
// Lets a test compare a float by its exact bit pattern, without any tolerance.
uint32_t bits(float f) { return qzpc_ee_bits(f); }

struct Rush : ::testing::Test {
  QzpcEeFloatModeScope floatMode;  // as the program runs
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    plant_set();
    // Filled with junk before init, so a field that init leaves alone is not mistaken for a zero.
    std::memset(qz_g2h(kWork), 0xAB, sizeof(BpRushWork));
    log.clear(), asserts.clear();
    raster = 0, triangles = 0;
    opDrawUseCalls(&kDraw);
    Q_AssertObserve([](const char* source, int line) {
      if (std::string(source) == "bp_rush") asserts.push_back(line);
    });
    // Comes last, once the set, the recorders and the junk are in place.
    bpRushInit(qz_g2h(kWork));
  }
  void TearDown() override {
    bpRushShutdown();
    qz_guest_write32(kBsRootRushSet, 0);  // the planted set is this test's
    opDrawUseCalls(nullptr);
    Q_AssertObserve(nullptr);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) bpRushUpdate();
  }
};

TEST_F(Rush, NothingHappensBeforeTheLayout) {
  EXPECT_EQ(qz_guest_read32(kBpRushWorkWord), kWork);
  EXPECT_EQ(w()->flags, 0u);
  // Init does not promise a fade value, so the test compares with whatever it finds here and not
  // with 0.
  const int32_t fade = w()->fade;
  frames(3);
  bpRushDraw();
  EXPECT_EQ(w()->fade, fade);
  EXPECT_TRUE(log.empty());
}

TEST_F(Rush, TheLayoutStartsInvisibleWithTheRingOnItsCentre) {
  FUN_0025cf20();
  EXPECT_EQ(w()->flags, kBpRushLaidOut);
  EXPECT_EQ(w()->fade, 0);
  EXPECT_EQ(w()->spin, 0);
  EXPECT_EQ(w()->phase, 0);
  // The mark is 24 x 20 with its corner at (41, 379), hence (65, 399) opposite and (53, 389) in
  // the middle.
  const BpQuad& m = w()->markQuad;
  EXPECT_EQ(m.v[0].x, 41.0f);
  EXPECT_EQ(m.v[0].y, 379.0f);
  EXPECT_EQ(m.v[2].x, 65.0f);
  EXPECT_EQ(m.v[2].y, 399.0f);
  EXPECT_EQ(m.v[0].a, 0.0f);
  EXPECT_EQ(m.v[0].r, 255.0f);
  // Each 8 x 6 dot has its lower right corner on the mark's middle, (53, 389), so its top-left
  // corner is (45, 383). That corner is the ring's centre in the tests below.
  for (const BpQuad& d : w()->dotQuads) {
    EXPECT_EQ(d.v[0].x, 45.0f);
    EXPECT_EQ(d.v[0].y, 383.0f);
    EXPECT_EQ(d.v[2].x, 53.0f);
    EXPECT_EQ(d.v[2].y, 389.0f);
    EXPECT_EQ(d.v[3].a, 0.0f);
  }
}

TEST_F(Rush, TheCountersFollowTheRequestsOneStepAFrame) {
  FUN_0025cf20();
  struct Step {
    const char* what;
    void (*act)();
    int frames;
    int32_t fade, spin;
  };
  // The steps build on each other. Fade stops at 16 and at 0, spin at 10. Either hide request
  // alone keeps the overlay fading out, so clearing one changes nothing. In the sixth step fade
  // climbs to 8 while spin goes from 4 past what would be 12 and stops at 10; in the last, fade
  // reaches 11 as spin falls to 7.
  const Step steps[] = {
      {"fades in over 16 frames", [] {}, 20, 16, 0},
      {"the menu hides it", bpRushRequestHide, 3, 13, 0},
      {"the battle core hides it too", bpRushRequestSecondaryHide, 20, 0, 0},
      {"one request cleared: still hidden", bpRushClearHideRequest, 5, 0, 0},
      {"rush mode starts while hidden: the ring counter runs", bpRushShowSpinner, 4, 0, 4},
      {"the other cleared: it fades back in", bpRushClearSecondaryHideRequest, 8, 8, 10},
      {"rush mode stops: the ring shrinks away", bpRushHideSpinner, 3, 11, 7},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    frames(s.frames);
    EXPECT_EQ(w()->fade, s.fade);
    EXPECT_EQ(w()->spin, s.spin);
  }
  // With both hide requests and the spinner withdrawn no request bit is left, although spin is
  // still on its way down from 10.
  EXPECT_EQ(w()->flags, kBpRushLaidOut);
  EXPECT_TRUE(asserts.empty());
}

TEST_F(Rush, AHiddenOverlayKeepsItsRingInvisibleAndOnTheCentre) {
  FUN_0025cf20();
  // Asked for before the first frame, so fade never leaves 0 while spin runs to its limit of 10.
  bpRushRequestSecondaryHide();
  bpRushShowSpinner();
  frames(12);
  EXPECT_EQ(w()->spin, 10);
  for (const BpQuad& d : w()->dotQuads) {
    EXPECT_EQ(d.v[0].a, 0.0f);
    EXPECT_EQ(d.v[0].x, 45.0f);
    EXPECT_EQ(d.v[0].y, 383.0f);
  }
  EXPECT_EQ(w()->markQuad.v[0].a, 0.0f);
}

TEST_F(Rush, TheRingsGeometryFollowsTheConsoleFloatRules) {
  FUN_0025cf20();
  struct Case {
    int32_t fade, spin, phase, dot;
    uint32_t x, y;  // the dot's top-left corner
    float markAlpha, dotAlpha;
  };
  // At full fade and spin the radius is 20: 45 + 20 = 65 for dot 0 in phase 0. In the last row
  // both are at half, and 20 x 8/16 x 5/10 gives 5. The alphas follow the same fractions: 255 x
  // 8/16 for the mark, and half of that again for the dots.
  const Case cases[] = {
      {16, 10, 0, 0, 0x42820000, 0x43BF8000, 255, 255},  // (65, 383): radius 20 to the right
      {16, 10, 3, 2, 0x41DEA5F1, 0x43BA5EFA, 255, 255},
      {16, 10, 9, 6, 0x423796D3, 0x43B58294, 255, 255},
      {8, 5, 7, 4, 0x423150BA, 0x43C1FA35, 127, 63},  // radius 5; 127.5 and 63.75 truncated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fade << " " << c.spin << " " << c.phase << " " << c.dot);
    // The counters are set by hand and the geometry is called directly, since an update would move
    // them on first.
    w()->fade = c.fade, w()->spin = c.spin, w()->phase = c.phase;
    bpRushUpdateGeometry();
    const BpQuad& d = w()->dotQuads[c.dot];
    EXPECT_EQ(bits(d.v[0].x), c.x);
    EXPECT_EQ(bits(d.v[0].y), c.y);
    EXPECT_EQ(d.v[0].a, c.dotAlpha);
    EXPECT_EQ(w()->markQuad.v[0].a, c.markAlpha);
  }
}

TEST_F(Rush, ThePhaseWrapsAndTheRingRepeatsEveryTenFrames) {
  FUN_0025cf20();
  bpRushShowSpinner();
  // After 25 frames fade and spin have both reached their limits, so from here on the phase is the
  // one thing that changes the ring. 25 frames leave it at 5.
  frames(25);
  ASSERT_EQ(w()->phase, 5);
  std::vector<float> before;
  for (const BpQuad& d : w()->dotQuads) before.push_back(d.v[0].x), before.push_back(d.v[0].y);
  frames(4);
  EXPECT_EQ(w()->phase, 9);
  frames(1);
  EXPECT_EQ(w()->phase, 0);
  frames(5);
  std::vector<float> after;
  for (const BpQuad& d : w()->dotQuads) after.push_back(d.v[0].x), after.push_back(d.v[0].y);
  // Exact equality is right here: the same phase with the same counters goes through the same
  // arithmetic.
  EXPECT_EQ(after, before);
}

TEST_F(Rush, TheRingIsDrawnAdditivelyUnderTheMark) {
  FUN_0025cf20();
  // Drawn straight after the layout, with fade still 0: an invisible overlay is submitted all the
  // same.
  bpRushDraw();
  // The common states come first, then two gs writes and the seven dots, then two more gs writes
  // and the mark. The mark goes last, so it lies over the ring.
  const std::vector<std::string> want = {"9=2", "20=2", "8=0", "6=0", "gs 3 71801", "gs 2 48", "q1", "q1", "q1",
                                         "q1",  "q1",   "q1",  "q1",  "gs 3 717fb", "gs 2 44", "q0"};
  EXPECT_EQ(log, want);
}

TEST_F(Rush, WithoutTheResidentSetTheOverlayRunsWithEmptyQuads) {
  // Cleared before the layout, because the layout takes the sizes from the set.
  qz_guest_write32(kBsRootRushSet, 0);
  FUN_0025cf20();
  frames(16);
  EXPECT_EQ(w()->fade, 16);
  EXPECT_EQ(w()->markQuad.v[0].x, 41.0f);
  // The right edge falls on the left one: without a frame the quad keeps its place but has no
  // width.
  EXPECT_EQ(w()->markQuad.v[2].x, 41.0f);  // no size
  bpRushDraw();
  EXPECT_EQ(log.back(), "qnone");
}

TEST_F(Rush, WithoutARecordTheOperationsReportAndDoNothing) {
  bpRushShutdown();
  EXPECT_EQ(qz_guest_read32(kBpRushWorkWord), 0u);
  FUN_0025cf20();
  bpRushUpdate();
  bpRushUpdateGeometry();
  bpRushDraw();
  bpRushRequestHide();
  bpRushClearHideRequest();
  bpRushRequestSecondaryHide();
  bpRushClearSecondaryHideRequest();
  bpRushShowSpinner();
  bpRushHideSpinner();
  // Ten operations after the shutdown, each reporting once at the same line.
  EXPECT_EQ(asserts, std::vector<int>(10, 50));
  EXPECT_TRUE(log.empty());
}

}  // namespace
