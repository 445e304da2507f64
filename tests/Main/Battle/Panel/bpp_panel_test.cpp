// A party member's plate over planted texture sets: the digits and bars of its values, the places
// of its quads while sliding, acting, shaking and in widescreen, the colours of each request and of
// the dead mark, the submit order with its blend pairs, and the bad-status mark's kinds and their
// animations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Kernel/process.h"
#include "Main/Battle/Panel/bpp_panel.h"
#include "Main/OpEd/op_draw.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_raster.h"

namespace {

constexpr GuestAddress kSets = 0x1C00000;     // set n at kSets + 0x2000 n
constexpr GuestAddress kRasters = 0x1C80000;  // raster of frame i of set n: kRasters + 0x8000 n + 0x100 i
constexpr GuestAddress kPlate = 0x1D00000;
constexpr int32_t kFrames = 20;
constexpr int32_t kMember = 7;  // the member's own set is set 10 + character id
constexpr int32_t kMemberSet = 10 + kMember;

struct Size {
  int32_t w, h;
};
// Frame sizes by set: digits 16 x 20, the gauge frame 80 x 12, icons 24 x 24, bars 100 x 4, the
// member's label 90 x 14 and plate 150 x 70, mark sprites 8 + i square.
Size size_of(int32_t set, int32_t i) {
  switch (set) {
    case 3: return i <= 9 ? Size{16, 20} : i == 10 ? Size{80, 12} : Size{24, 24};
    case 4: return {8 + i, 8 + i};
    case 5: return {100, 4};
    case kMemberSet: return i == 0 ? Size{90, 14} : Size{150, 70};
    default: return {1, 1};
  }
}

BpTexSet* set_at(int32_t n) {
  const GuestAddress a = kSets + 0x2000 * static_cast<GuestAddress>(n);
  auto* s = qz_guest_ptr<BpTexSet>(a);
  if (s->frames) return s;
  s->frames = a + 20;
  s->frameCount = kFrames;
  s->rasters = s->frames + 44 * kFrames;
  s->rasterCount = kFrames;
  auto* f = qz_guest_ptr<BpTexFrame>(s->frames);
  auto* r = qz_guest_ptr<GuestAddress>(s->rasters);
  for (int32_t i = 0; i < kFrames; ++i) {
    f[i] = BpTexFrame{};
    f[i].set = a;
    f[i].rasterIndex = static_cast<uint32_t>(i);
    f[i].width = size_of(n, i).w;
    f[i].height = size_of(n, i).h;
    if (n == 3 && i <= 9) f[i].x = 16 * i;  // the digits side by side, so a digit shows in its u
    std::memset(f[i].colors, 128, sizeof f[i].colors);
    f[i].colors[1][0] = 7;  // the top-right corner's red names the frame's colours
    r[i] = kRasters + 0x8000 * static_cast<GuestAddress>(n) + 0x100 * static_cast<GuestAddress>(i);
    auto* raster = qz_guest_ptr<SgRaster>(r[i]);
    std::memset(raster, 0, sizeof *raster);
    raster->width = 256;
    raster->height = 256;
  }
  return s;
}

std::string raster_name(GuestAddress r) {
  if (!r) return "none";
  const GuestAddress o = r - kRasters;
  return std::to_string(o / 0x8000) + "." + std::to_string((o % 0x8000) / 0x100);
}

bool wide = false;
std::deque<uint32_t> draws;  // the random generator's next values
int drawn = 0;
uint32_t next_random() {
  ++drawn;
  if (draws.empty()) return 0;
  const uint32_t v = draws.front();
  draws.pop_front();
  return v;
}

const BppPanelCalls kCalls = {
    [](int32_t id) { return set_at(10 + id); },
    set_at,
    [] { return wide ? 1 : 0; },
    next_random,
};

// Render states other than the raster as "s=v"; each quad as "<raster>/<n or a>" once its two
// triangles arrived, with the blend pair in force.
std::vector<std::string> log;
GuestAddress raster = 0;
uint32_t test_word = 0, blend_word = 0;
int triangles = 0;
const OpDrawCalls kDraw = {
    [](uint32_t s, uint32_t v) {
      if (s == 1) raster = v;
      else log.push_back(std::to_string(s) + "=" + std::to_string(v));
    },
    [](int32_t s, uint32_t v) {
      (s == 3 ? test_word : blend_word) = v;
      return 0;
    },
    [](SgIm2DVertex*, int32_t count, int32_t a, int32_t b, int32_t c) {
      EXPECT_EQ(count, 4);
      if (triangles++ % 2 == 0) {
        EXPECT_TRUE(a == 0 && b == 1 && c == 2);
        return;
      }
      EXPECT_TRUE(a == 0 && b == 2 && c == 3);
      const bool additive = test_word == 0x71801 && blend_word == 0x48;
      const bool normal = test_word == 0x717FB && blend_word == 0x44;
      EXPECT_TRUE(additive || normal) << test_word << " " << blend_word;
      log.push_back(raster_name(raster) + (additive ? "/a" : "/n"));
    },
};

struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};
Rgba rgba(const BpQuad& q) {
  return {static_cast<int>(q.v[0].r), static_cast<int>(q.v[0].g), static_cast<int>(q.v[0].b),
          static_cast<int>(q.v[0].a)};
}
std::ostream& operator<<(std::ostream& o, const Rgba& c) {
  return o << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}
struct Box {
  float x, y, w, h;
};
Box box(const BpQuad& q) { return {q.v[0].x, q.v[0].y, q.v[2].x - q.v[0].x, q.v[2].y - q.v[0].y}; }

constexpr Rgba kWhite = {255, 255, 255, 255};

class BppPanelTest : public ::testing::Test {
 protected:
  QzpcEeFloatModeScope floats;
  BppPanel* p = nullptr;
  int asserts = 0;
  static BppPanelTest* self;

  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kSets), 0, 0x40000);
    p = qz_guest_ptr<BppPanel>(kPlate);
    std::memset(p, 0, sizeof *p);
    wide = false;
    draws.clear();
    drawn = 0;
    log.clear();
    triangles = 0;
    self = this;
    Q_AssertObserve([](const char*, int) { ++self->asserts; });
    bppPanelUseCalls(&kCalls);
    opDrawUseCalls(&kDraw);
    // Amplitude tables: plate 2 c, copy 3 c; label tints {10 k, 20 k, 30 k}; condition tints.
    for (int32_t c = 0; c <= 16; ++c) {
      const float a1 = 2.0f * static_cast<float>(c), a2 = 3.0f * static_cast<float>(c);
      if (c <= 10) std::memcpy(qz_g2h(kBppShakePlate + 4 * c), &a1, 4);
      std::memcpy(qz_g2h(kBppShakeCopy + 4 * c), &a2, 4);
    }
    for (int32_t k = 0; k <= 10; ++k) {
      const uint8_t tint[3] = {static_cast<uint8_t>(10 * k), static_cast<uint8_t>(20 * k), static_cast<uint8_t>(30 * k)};
      std::memcpy(qz_g2h(kBppLabelTints + 3 * k), tint, 3);
    }
    for (int32_t k = 0; k < 5; ++k) {
      const uint8_t tint[3] = {static_cast<uint8_t>(100 + k), 50, 60};
      std::memcpy(qz_g2h(kBppConditionTints + 3 * k), tint, 3);
    }
    // Mark paths: every segment 10 units to the right, every ramp in from 0.1 to 0.3, out from 0.7;
    // kind 0's arcs 30 units long with their inner points raised.
    const float segment[4] = {0, 0, 10, 0}, fade[3] = {0.1f, 0.3f, 0.7f};
    for (auto [paths, n, r] : {std::tuple{kBppMark1Paths, 3, kBppMark1Ramp}, {kBppMark7Paths, 4, kBppMark7Ramp},
                               {kBppMark4Paths, 4, kBppMark4Ramp}, {kBppMark5Paths, 8, kBppMark5Ramp},
                               {kBppMark2Paths, 6, kBppMark2Ramp}}) {
      for (int i = 0; i < n; ++i) std::memcpy(qz_g2h(paths + 16 * i), segment, sizeof segment);
      std::memcpy(qz_g2h(r), fade, sizeof fade);
    }
    const float ends[4] = {0, 0, 30, 0}, controls[4] = {5, -5, -5, -5}, times[4] = {0.2f, 0.8f, 0.3f, 0.6f};
    for (int i = 0; i < 3; ++i) {
      std::memcpy(qz_g2h(kBppMark0Ends + 16 * i), ends, sizeof ends);
      std::memcpy(qz_g2h(kBppMark0Controls + 16 * i), controls, sizeof controls);
    }
    std::memcpy(qz_g2h(kBppMark0Times), times, sizeof times);
    bppPanelInit(p, kMember);
    p->x = 476.0f;
    p->y = 4.0f;
    p->maxHp = 300;
    p->maxSp = 120;
    bppPanelSetHp(p, 45);
    bppPanelSetSp(p, 120);
    bppPanelSetPrimaryAnimation(1.0f, p);
    bppPanelSetSecondaryAnimation(1.0f, p);
  }
  void TearDown() override {
    Q_AssertObserve(nullptr);
    bppPanelUseCalls(nullptr);
    opDrawUseCalls(nullptr);
  }
  void layout(int frames = 1) {
    for (int i = 0; i < frames; ++i) func_0022c8a0(p);
  }
  std::vector<std::string> drawing() {
    log.clear();
    func_0022df10(p);
    return log;
  }
};
BppPanelTest* BppPanelTest::self = nullptr;

TEST_F(BppPanelTest, InitBindsTheMemberFramesAndGoesLive) {
  BppPanel* q = qz_guest_ptr<BppPanel>(kPlate + 0x2000);
  bppPanelInit(q, kMember);
  EXPECT_EQ(q->flags, kBppLive);
  EXPECT_EQ(q->charId, kMember);
  EXPECT_EQ(q->x, 100.0f);
  EXPECT_EQ(q->y, 100.0f);
  EXPECT_EQ(q->slide, 0.0f);
  EXPECT_FLOAT_EQ(q->nameLabel.v[1].u, 90.0f / 256.0f);  // member frame 0
  EXPECT_FLOAT_EQ(q->shakeGlow.v[1].u, 150.0f / 256.0f);  // member frame 1
  EXPECT_FLOAT_EQ(q->gaugeGlow.v[1].u, 80.0f / 256.0f);  // set 3 frame 10
  bppPanelDestroy(q);
  EXPECT_EQ(q->flags, 0u);
  EXPECT_EQ(asserts, 0);
  bppPanelDestroy(q);  // not live any more
  EXPECT_EQ(asserts, 1);
}

TEST_F(BppPanelTest, ValuesSetDigitsAndCutTheBars) {
  layout();
  // HP 45 of 300: the bar is 15 of its 100 units wide and its texture is cut at 15 percent.
  EXPECT_FLOAT_EQ(box(p->hpBar).x, 476.0f + 65.0f);
  EXPECT_FLOAT_EQ(box(p->hpBar).y, 4.0f + 83.0f);
  EXPECT_FLOAT_EQ(box(p->hpBar).w, 15.0f);
  EXPECT_FLOAT_EQ(box(p->hpBar).h, 4.0f);
  const float right = 100.0f / 256.0f;
  EXPECT_EQ(p->hpBar.v[0].u, 0.0f);
  EXPECT_EQ(p->hpBar.v[3].u, 0.0f);
  EXPECT_NEAR(p->hpBar.v[1].u, 0.15f * right, 1e-6);
  EXPECT_EQ(p->hpBar.v[1].u, p->hpBar.v[2].u);
  EXPECT_EQ(p->hpBar.v[1].r, 7.0f);  // the bar keeps its frame's corner colours
  EXPECT_FLOAT_EQ(box(p->spBar).w, 100.0f);
  EXPECT_FLOAT_EQ(box(p->spBar).y, 4.0f + 89.0f);

  // HP digits: origin (476 + 104, 4 + 72); units at +32, tens at +16, hundreds at +0.
  struct Case {
    int32_t hp;
    float w[3];  // units, tens, hundreds
    float bar;   // HP x 100 / 300, truncated
  };
  // HP 0: an empty bar, "0" in the units place only.
  for (const Case& c : {Case{45, {16, 16, 0}, 15}, Case{0, {16, 0, 0}, 0}, Case{999, {16, 16, 16}, 333},
                        Case{100, {16, 16, 16}, 33}}) {
    SCOPED_TRACE(c.hp);
    bppPanelSetHp(p, c.hp);
    layout();
    for (int k = 0; k < 3; ++k) {
      const Box b = box(p->hpDigits[k]);
      EXPECT_FLOAT_EQ(b.w, c.w[k]);
      EXPECT_FLOAT_EQ(b.x, c.w[k] ? 580.0f + 32.0f - 16.0f * static_cast<float>(k) : 580.0f);
      EXPECT_FLOAT_EQ(b.y, 76.0f);
    }
    EXPECT_FLOAT_EQ(box(p->hpBar).w, c.bar);
  }
  bppPanelSetHp(p, 807);
  EXPECT_FLOAT_EQ(p->hpDigits[0].v[0].u, 7 * 16 / 256.0f);
  EXPECT_FLOAT_EQ(p->hpDigits[1].v[0].u, 0.0f);
  EXPECT_FLOAT_EQ(p->hpDigits[2].v[0].u, 8 * 16 / 256.0f);
  bppPanelSetHp(p, 0);
  EXPECT_FLOAT_EQ(p->hpDigits[0].v[0].u, 0.0f);
  EXPECT_FLOAT_EQ(p->hpDigits[1].v[0].u, 0.0f);  // left from 807: only the units change
  EXPECT_FLOAT_EQ(p->hpDigits[2].v[0].u, 8 * 16 / 256.0f);
  // SP digits sit 14 below the HP digits.
  EXPECT_FLOAT_EQ(box(p->spDigits[0]).y, 76.0f + 14.0f);
  EXPECT_FLOAT_EQ(box(p->spDigits[0]).x, 612.0f);
  EXPECT_EQ(asserts, 0);
}

TEST_F(BppPanelTest, PlacesFollowSlideActingAndWidescreen) {
  struct Case {
    const char* name;
    float slide;
    bool wide;
    Box label, plate, copy, icon;
  };
  const Case cases[] = {
      {"in", 1.0f, false, {506, 19, 90, 14}, {506, 19, 150, 70}, {506, 19, 150, 70}, {592, 47, 24, 24}},
      {"out", 0.0f, false, {686, -61, 90, 14}, {686, -61, 150, 70}, {686, -61, 150, 70}, {772, -33, 24, 24}},
      // Half way: e = 0.75, offset (45, -20).
      {"half", 0.5f, false, {551, -1, 90, 14}, {551, -1, 150, 70}, {551, -1, 150, 70}, {637, 27, 24, 24}},
      {"wide", 1.0f, true, {516, 19, 67.5f, 14}, {506, 19, 112.5f, 70}, {506, 19, 150, 70}, {580, 47, 18, 24}},
  };
  bppPanelSetCondition(p, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wide = c.wide;
    bppPanelSetPrimaryAnimation(c.slide, p);
    layout();
    for (auto [q, want] : {std::pair{&p->nameLabel, c.label}, {&p->plateBase, c.plate}, {&p->plateGlow, c.plate},
                           {&p->shakeCopy, c.copy}, {&p->conditionIcon, c.icon}}) {
      const Box b = box(*q);
      EXPECT_FLOAT_EQ(b.x, want.x);
      EXPECT_FLOAT_EQ(b.y, want.y);
      EXPECT_FLOAT_EQ(b.w, want.w);
      EXPECT_FLOAT_EQ(b.h, want.h);
    }
  }

  // Acting: 30 units left over 8 frames on the curve -60t + 30t^2, held, then back over 8.
  wide = false;
  bppPanelSetPrimaryAnimation(1.0f, p);
  bppPanelActivateDetail(p);
  const float out[8] = {-7.03125f, -13.125f, -18.28125f, -22.5f, -25.78125f, -28.125f, -29.53125f, -30.0f};
  for (float want : out) {
    layout();
    EXPECT_NEAR(p->actingX, want, 1e-4);
  }
  layout(3);
  EXPECT_EQ(p->actingX, -30.0f);
  EXPECT_EQ(p->flags & (kBppActing | kBppSlidingOut), kBppActing);
  EXPECT_FLOAT_EQ(box(p->gaugeBase).x, 476.0f - 30.0f + 60.0f);
  bppPanelDeactivateDetail(p);
  for (int i = 1; i <= 8; ++i) {
    layout();
    EXPECT_NEAR(p->actingX, -30.0f - out[i - 1], 1e-4) << i;
  }
  layout();
  EXPECT_EQ(p->actingX, 0.0f);
  EXPECT_EQ(p->flags & (kBppActing | kBppSlidingOut | kBppSlidingBack), 0u);
  // Show puts the plate at once into the acting place.
  bppPanelShow(p);
  layout();
  EXPECT_EQ(p->actingX, -30.0f);
  EXPECT_EQ(asserts, 0);
  bppPanelActivateDetail(p);  // already acting
  EXPECT_EQ(asserts, 1);
}

TEST_F(BppPanelTest, HitShakesAlongTheTwentyDegreeLineAndFlashesRed) {
  bppPanelRequestHide(p);
  const float cs = std::cos(0.349066f), sn = std::sin(0.349066f);
  struct Frame {
    int frame;
    Rgba base, glow;
  };
  // Frames 1 to 10 dark red with a red glow; 11 to 16 fade back; 17 white again.
  const Frame frames[] = {{1, {50, 0, 0, 255}, {200, 0, 0, 255}},
                          {10, {50, 0, 0, 255}, {200, 0, 0, 255}},
                          {13, {152, 127, 127, 255}, {227, 127, 127, 127}},
                          {16, {255, 255, 255, 255}, {255, 255, 255, 0}},
                          {17, kWhite, kWhite}};
  int at = 0;
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.frame);
    layout(f.frame - at);
    at = f.frame;
    EXPECT_EQ(rgba(p->plateBase), f.base);
    EXPECT_EQ(rgba(p->gaugeBase), f.base);
    EXPECT_EQ(rgba(p->plateGlow), f.glow);
    EXPECT_EQ(rgba(p->shakeGlow), f.glow);
    EXPECT_EQ(rgba(p->shakeCopy), (f.frame <= 16 ? Rgba{50, 0, 0, 255} : kWhite));
    const int c = f.frame <= 16 ? f.frame : 0;
    const float a1 = c <= 10 ? 2.0f * static_cast<float>(c) : 0.0f, a2 = 3.0f * static_cast<float>(c);
    EXPECT_NEAR(box(p->plateBase).x, 506.0f + cs * a1, 1e-3);
    EXPECT_NEAR(box(p->plateBase).y, 19.0f - sn * a1, 1e-3);
    EXPECT_NEAR(box(p->shakeCopy).x, 506.0f + cs * a2, 1e-3);
    EXPECT_NEAR(box(p->shakeCopy).y, 19.0f - sn * a2, 1e-3);
    EXPECT_FLOAT_EQ(box(p->gaugeBase).x, 536.0f);  // the gauges do not shake
  }
  EXPECT_EQ(p->flags & kBppShaking, 0u);
}

TEST_F(BppPanelTest, TargetedTintAndItsFade) {
  bppPanelRequestStatusRefresh(p);
  layout(5);
  EXPECT_EQ(rgba(p->plateBase), (Rgba{255, 140, 70, 255}));
  EXPECT_EQ(rgba(p->plateGlow), (Rgba{255, 190, 130, 255}));
  EXPECT_EQ(rgba(p->shakeCopy), (Rgba{255, 140, 70, 255}));
  bppPanelCancelStatusRefresh(p);
  layout();  // u = 0.95
  EXPECT_EQ(rgba(p->plateBase), (Rgba{255, 145, 79, 255}));
  EXPECT_EQ(rgba(p->gaugeGlow), (Rgba{255, 193, 136, 242}));
  EXPECT_EQ(rgba(p->shakeCopy), kWhite);
  // A new request during the fade shows the targeted colours again and freezes the fade.
  layout(4);
  bppPanelRequestStatusRefresh(p);
  layout(30);
  EXPECT_EQ(p->fadeCounter, 5);
  EXPECT_EQ(rgba(p->plateBase), (Rgba{255, 140, 70, 255}));
  bppPanelCancelStatusRefresh(p);
  layout(20);
  EXPECT_EQ(p->flags & (kBppTargeted | kBppTargetFading), kBppTargetFading);
  EXPECT_EQ(rgba(p->plateBase), kWhite);
  EXPECT_EQ(rgba(p->plateGlow), (Rgba{255, 255, 255, 0}));
  layout();
  EXPECT_EQ(p->flags & (kBppTargeted | kBppTargetFading), 0u);
}

TEST_F(BppPanelTest, NameLabelTintAndDimming) {
  layout();
  EXPECT_EQ(rgba(p->nameLabel), kWhite);
  bppPanelEnableActionOverlay(p);
  bppPanelSetBadStatus(p, 0x2);  // kind 1
  layout();
  EXPECT_EQ(rgba(p->nameLabel), (Rgba{10, 20, 30, 0xCC}));
  bppPanelDisableActionOverlay(p);
  bppPanelSetBadStatus(p, 0);
  layout();
  EXPECT_EQ(rgba(p->nameLabel), kWhite);
}

TEST_F(BppPanelTest, ConditionIcon) {
  struct Case {
    int32_t condition;
    bool shown;
    const char* raster;
  };
  const Case cases[] = {{1, true, "3.13"}, {2, true, "3.12"}, {3, true, "3.14"}, {5, true, "3.16"}, {0, false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    bppPanelSetCondition(p, c.condition);
    EXPECT_EQ((p->flags & kBppConditionShown) != 0, c.shown);
    layout();
    const std::vector<std::string> d = drawing();
    const bool drawn = !d.empty() && d.back() == std::string(c.raster) + "/n";
    EXPECT_EQ(drawn, c.shown) << d.back();
  }
  // A condition above 5 keeps the icon flag as it was but has no icon to draw.
  bppPanelSetCondition(p, 4);
  bppPanelSetCondition(p, 6);
  EXPECT_NE(p->flags & kBppConditionShown, 0u);
  layout();
  EXPECT_EQ(drawing().back(), "5.3/n");
}

TEST_F(BppPanelTest, DrawingOrderAndBlends) {
  layout();
  const std::vector<std::string> head = {"20=2", "8=0", "6=0"};
  std::vector<std::string> plain = head;
  for (const char* q : {"17.1/n", "17.0/n", "3.10/n", "3.0/n", "3.0/n", "3.0/n", "3.0/n", "3.0/n", "3.0/n", "5.2/n",
                        "5.3/n"})
    plain.push_back(q);
  EXPECT_EQ(drawing(), plain);

  bppPanelRequestStatusRefresh(p);
  layout();
  std::vector<std::string> targeted = head;
  for (const char* q : {"17.1/n", "17.1/a", "17.0/n", "3.10/n", "3.10/a", "3.0/n", "3.0/n", "3.0/n", "3.0/n",
                        "3.0/n", "3.0/n", "5.2/n", "5.3/n"})
    targeted.push_back(q);
  EXPECT_EQ(drawing(), targeted);

  bppPanelCancelStatusRefresh(p);
  layout(21);
  bppPanelRequestHide(p);
  layout();
  std::vector<std::string> shaking = head;
  for (const char* q : {"17.1/n", "17.1/a", "17.1/n", "17.1/a", "17.0/n", "3.10/n", "3.10/a", "3.0/n", "3.0/n",
                        "3.0/n", "3.0/n", "3.0/n", "3.0/n", "5.2/n", "5.3/n"})
    shaking.push_back(q);
  EXPECT_EQ(drawing(), shaking);
}

TEST_F(BppPanelTest, DeadMarkGreysThePlateAndDropsTheGlowsOfAShake) {
  bppPanelSetCondition(p, 2);
  bppPanelSetBadStatus(p, 0x80000);
  EXPECT_EQ(p->markKind, kBppMarkDead);
  bppPanelRequestHide(p);
  layout();
  EXPECT_EQ(rgba(p->plateBase), (Rgba{255, 225, 185, 255}));
  EXPECT_EQ(rgba(p->shakeCopy), (Rgba{255, 225, 185, 255}));
  EXPECT_EQ(rgba(p->hpDigits[0]), (Rgba{120, 120, 120, 255}));
  EXPECT_EQ(rgba(p->spDigits[2]), (Rgba{120, 120, 120, 255}));
  EXPECT_EQ(rgba(p->spBar), (Rgba{215, 255, 145, 255}));
  EXPECT_EQ(rgba(p->conditionIcon), (Rgba{101, 50, 60, 255}));  // condition 2's tint
  EXPECT_EQ(rgba(p->nameLabel), (Rgba{80, 160, 240, 255}));    // kind 8's label tint
  // The dead mark: frame 17 at the base point + (39, 13), drawn last with the normal blend.
  EXPECT_FLOAT_EQ(box(p->mark[0]).x, 476.0f + 39.0f);
  EXPECT_FLOAT_EQ(box(p->mark[0]).y, 4.0f + 13.0f);
  EXPECT_FLOAT_EQ(box(p->mark[0]).w, 25.0f);
  std::vector<std::string> want = {"20=2", "8=0", "6=0"};
  for (const char* q : {"17.1/n", "17.1/n", "17.0/n", "3.10/n", "3.0/n", "3.0/n", "3.0/n", "3.0/n", "3.0/n",
                        "3.0/n", "5.2/n", "5.3/n", "3.12/n", "9=2", "4.17/n"})
    want.push_back(q);
  EXPECT_EQ(drawing(), want);
  // Targeted while dead and shaking: the glows come back.
  bppPanelRequestStatusRefresh(p);
  layout();
  const std::vector<std::string> d = drawing();
  EXPECT_EQ(std::count(d.begin(), d.end(), "17.1/a"), 1);  // the plate glow; the shake glow stays off
  EXPECT_EQ(std::count(d.begin(), d.end(), "3.10/a"), 1);
}

// ---- The bad-status mark ----

TEST_F(BppPanelTest, StatusWordPicksTheMarkKind) {
  struct Case {
    uint32_t word;
    int32_t kind;  // -1 none
  };
  const Case cases[] = {{0x1, 0},       {0x2, 1},      {0x4, 2},    {0x8, 3},     {0x10, 4},  {0x20, 5},
                        {0x40, 6},      {0x80, 7},     {0x200, 10}, {0x80000, 8}, {0x80080, 8}, {0x180, -1},
                        {0x100, -1},    {0x400, -1},   {0x40000, -1}, {0, -1},    {0x100080, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    p->markKind = 99;
    bppPanelSetBadStatus(p, static_cast<int32_t>(c.word));
    EXPECT_EQ((p->flags & kBppMarkShown) != 0, c.kind >= 0);
    if (c.kind >= 0) {
      EXPECT_EQ(p->markKind, c.kind);
    }
  }
}

TEST_F(BppPanelTest, MarkDrawingUsesTheKindsQuadsRasterAndBlend) {
  struct Case {
    uint32_t word;
    std::vector<std::string> tail;
  };
  const Case cases[] = {
      {0x1, {"9=2", "4.0/a", "4.0/a", "4.0/a"}},
      {0x2, {"9=2", "4.1/a", "4.1/a", "4.1/a"}},
      {0x20, {"9=2", "4.11/a", "4.11/a", "4.11/a", "4.11/a", "4.11/a"}},
      {0x80, {"9=2", "4.15/a", "4.15/a", "4.15/a", "4.15/a"}},
      {0x200, {"9=2", "4.9/a", "4.9/a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    bppPanelSetBadStatus(p, static_cast<int32_t>(c.word));
    layout();
    const std::vector<std::string> d = drawing();
    ASSERT_GE(d.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(d.end() - static_cast<long>(c.tail.size()), d.end()), c.tail);
  }
  // Kind 1 draws Q0, Q2 and Q4: Q1 is left as it was.
  std::memset(&p->mark[1], 0, sizeof(BpQuad));
  bppPanelSetBadStatus(p, 0x2);
  layout();
  for (int i : {0, 2, 4}) EXPECT_NE(box(p->mark[i]).w, 0.0f) << i;
  EXPECT_EQ(box(p->mark[1]).w, 0.0f);
}

TEST_F(BppPanelTest, KindFiveFlashesOnFourFramesOfForty) {
  bppPanelSetBadStatus(p, 0x20);
  std::vector<int> lit;
  for (int n = 1; n <= 80; ++n) {
    layout();
    if (rgba(p->mark[1]).a != 0) {
      EXPECT_EQ(rgba(p->mark[1]).a, 76);
      lit.push_back(n);
    }
  }
  EXPECT_EQ(lit, (std::vector<int>{32, 33, 36, 37, 72, 73, 76, 77}));
  EXPECT_FLOAT_EQ(box(p->mark[0]).x, 476.0f + 80.0f);
  EXPECT_FLOAT_EQ(box(p->mark[1]).y, 4.0f + 19.0f);
}

TEST_F(BppPanelTest, KindSixFromTheLastCycleStepStaysHiddenUntilItsWindows) {
  draws = {19};
  bppPanelSetBadStatus(p, 0x40);
  EXPECT_EQ(drawn, 1);
  // Cycle steps 0, 1, 2 after the wrap: all three pieces invisible; Q0 shows from step 3, Q1 from
  // 7, Q2 from 8.
  struct Step {
    int c;
    bool q0, q1, q2;
  };
  for (const Step& s : {Step{0, false, false, false}, Step{1, false, false, false}, Step{2, false, false, false},
                        Step{3, true, false, false}, Step{7, true, true, false}, Step{8, true, true, true},
                        Step{16, true, true, true}}) {
    SCOPED_TRACE(s.c);
    while (true) {
      layout();
      if (reinterpret_cast<const BppMarkState*>(&p->mark[5])->frames == s.c) break;
    }
    EXPECT_EQ(rgba(p->mark[0]).a != 0, s.q0);
    EXPECT_EQ(rgba(p->mark[1]).a != 0, s.q1);
    EXPECT_EQ(rgba(p->mark[2]).a != 0, s.q2);
  }
  // At step 16 the first piece rests at its anchor, unrotated: frame 13 (21 square) at M + (80, 13).
  EXPECT_FLOAT_EQ(p->mark[0].v[0].x, 556.0f);
  EXPECT_FLOAT_EQ(p->mark[0].v[0].y, 17.0f);
  EXPECT_FLOAT_EQ(p->mark[0].v[2].x, 577.0f);
  // The third piece is two thirds as wide (22 x 2 / 3 = 14) and turned by -1.25664.
  const float dx = p->mark[2].v[1].x - p->mark[2].v[0].x, dy = p->mark[2].v[1].y - p->mark[2].v[0].y;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 14.0f, 1e-3);
  EXPECT_NEAR(std::atan2(dy, dx), -1.25664f, 1e-4);
  EXPECT_EQ(drawn, 1);
}

TEST_F(BppPanelTest, RerolledSlotsNeverCollide) {
  // A generator that answers 0 every time: each re-roll first lands on a taken slot.
  bppPanelSetBadStatus(p, 0x4);  // kind 2
  const auto* s = reinterpret_cast<const BppMarkState*>(&p->mark[5]);
  for (int n = 0; n < 60; ++n) {
    layout();
    const std::set<int32_t> slots = {s->slot[0], s->slot[1], s->slot[2]};
    EXPECT_EQ(slots.size(), 3u) << n;
    for (int32_t v : slots) EXPECT_LE(v, 5);
  }
  bppPanelSetBadStatus(p, 0x20);  // kind 5, slots 0 to 7
  for (int n = 0; n < 120; ++n) {
    layout();
    const std::set<int32_t> slots = {s->slot[0], s->slot[1], s->slot[2]};
    EXPECT_EQ(slots.size(), 3u) << n;
  }
  bppPanelSetBadStatus(p, 0x10);  // kind 4, two sprites
  for (int n = 0; n < 40; ++n) {
    layout();
    EXPECT_NE(s->slot[0], s->slot[1]) << n;
  }
  EXPECT_EQ(asserts, 0);
}

TEST_F(BppPanelTest, KindsFourAndTenRunTheSameAnimationTenTinted) {
  std::vector<Box> places[2];
  std::vector<Rgba> colours[2];
  for (int run = 0; run < 2; ++run) {
    draws = {1, 0, 1, 2, 0, 1, 1, 0};
    bppPanelSetBadStatus(p, run == 0 ? 0x10 : 0x200);
    for (int n = 0; n < 14; ++n) {
      layout();
      places[run].push_back(box(p->mark[0]));
      places[run].push_back(box(p->mark[1]));
      colours[run].push_back(rgba(p->mark[0]));
    }
  }
  for (size_t i = 0; i < places[0].size(); ++i) {
    EXPECT_EQ(places[0][i].x, places[1][i].x);
    EXPECT_EQ(places[0][i].y, places[1][i].y);
  }
  for (size_t i = 0; i < colours[0].size(); ++i) {
    EXPECT_EQ((Rgba{colours[0][i].r, colours[0][i].g, colours[0][i].b, 0}), (Rgba{255, 255, 255, 0}));
    EXPECT_EQ((Rgba{colours[1][i].r, colours[1][i].g, colours[1][i].b, 0}), (Rgba{120, 30, 30, 0}));
    EXPECT_EQ(colours[0][i].a, colours[1][i].a);
  }
}

TEST_F(BppPanelTest, EveryStatusChangeRestartsTheMarkWithFreshDraws) {
  bppPanelSetBadStatus(p, 0x80);  // kind 7: three draws per sprite
  EXPECT_EQ(drawn, 12);
  bppPanelSetBadStatus(p, 0x80);
  EXPECT_EQ(drawn, 24);
  // A flight sprite goes along its segment: kind 1's first sprite on segment 0 from (0, 0) to
  // (20, 0) at progress 0.95 (n + 1) / 10 from M + (66, 11).
  const float seg[4] = {0, 0, 20, 0};
  std::memcpy(qz_g2h(kBppMark1Paths), seg, sizeof seg);
  const float r[3] = {0.0f, 0.5f, 0.8f};
  std::memcpy(qz_g2h(kBppMark1Ramp), r, sizeof r);
  bppPanelSetBadStatus(p, 0x2);
  layout();  // n = 1, e = 1: p = 0.19
  const float cx = (p->mark[0].v[0].x + p->mark[0].v[2].x) / 2, cy = (p->mark[0].v[0].y + p->mark[0].v[2].y) / 2;
  EXPECT_NEAR(cx, 476.0f + 66.0f + 3.8f, 1e-3);
  EXPECT_NEAR(cy, 4.0f + 11.0f, 1e-3);
  EXPECT_NEAR(rgba(p->mark[0]).a, 51, 1);  // ramp at 0.1: 0.2 x 255
}

}  // namespace

namespace {

float edge(const BpQuad& q, int a, int b) {
  const float dx = q.v[b].x - q.v[a].x, dy = q.v[b].y - q.v[a].y;
  return std::sqrt(dx * dx + dy * dy);
}

TEST_F(BppPanelTest, KindZeroFadesAndGrowsAlongItsPhase) {
  // T1 0.2, T2 0.8, S1 0.3, S2 0.6; frame 0 is 8 square; the three sprites are 10 steps apart.
  bppPanelSetBadStatus(p, 0x1);
  struct Step {
    int n;
    int alpha[3];
    float size[3];
  };
  const Step steps[] = {
      // n 1: phases 1/30, 11/30, 21/30.
      {1, {42, 255, 255}, {8.0f, 8.0f * (1.0f + (11.0f / 30 - 0.3f) * 0.2f / 0.3f), 8.0f * (1.0f + (0.7f - 0.3f) * 0.2f / 0.3f)}},
      // n 27: phase 27/30 fades out, 255 - (0.1 x 255) / 0.2, at scale 1.2 + 0.3 x 0.3 / 0.4; phases
      // 7/30 (not grown yet) and 17/30.
      {27, {127, 255, 255}, {8.0f * (1.2f + 0.3f * 0.3f / 0.4f), 8.0f, 8.0f * (1.0f + (17.0f / 30 - 0.3f) * 0.2f / 0.3f)}},
  };
  int at = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.n);
    layout(s.n - at);
    at = s.n;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(rgba(p->mark[i]).a, s.alpha[i], 1) << i;
      EXPECT_NEAR(edge(p->mark[i], 0, 1), s.size[i], 1e-3) << i;
    }
  }
}

TEST_F(BppPanelTest, KindThreeTiltsAboutItsPivotsWithTheSecondMirrored) {
  draws = {20};  // timers 20 and 5
  bppPanelSetBadStatus(p, 0x8);
  EXPECT_GT(p->mark[1].v[0].u, p->mark[1].v[1].u);  // left and right exchanged
  EXPECT_LT(p->mark[0].v[0].u, p->mark[0].v[1].u);
  layout();  // timers 21 and 6, tilt bytes still 0
  // Frame 8 is 16 square. Sprite 0 turns about its bottom-left corner, sprite 1 about its
  // bottom-right one, which stay in place.
  EXPECT_NEAR(p->mark[0].v[3].x, 476.0f + 80.0f, 1e-3);
  EXPECT_NEAR(p->mark[0].v[3].y, 4.0f + 15.0f + 16.0f, 1e-3);
  EXPECT_NEAR(p->mark[1].v[2].x, 476.0f + 40.0f + 16.0f, 1e-3);
  EXPECT_NEAR(p->mark[1].v[2].y, 4.0f + 10.0f + 16.0f, 1e-3);
  // Scales 0.5 x 21/30 + 0.5 and 0.25 x 6/30 + 0.25; sprite 0 leans by -20 degrees, sprite 1 not.
  EXPECT_NEAR(edge(p->mark[0], 3, 2), 16.0f * (0.5f * 0.7f + 0.5f), 1e-3);
  EXPECT_NEAR(edge(p->mark[1], 3, 2), 16.0f * (0.25f * 0.2f + 0.25f), 1e-3);
  EXPECT_NEAR(std::atan2(p->mark[0].v[2].y - p->mark[0].v[3].y, p->mark[0].v[2].x - p->mark[0].v[3].x), -0.349066f,
              1e-4);
  EXPECT_NEAR(p->mark[1].v[2].y - p->mark[1].v[3].y, 0.0f, 1e-4);
  // Alphas: 1 - (21 - 20) / 10 and 6 / 7.
  EXPECT_NEAR(rgba(p->mark[0]).a, 229, 1);
  EXPECT_NEAR(rgba(p->mark[1]).a, 218, 1);
}

}  // namespace
