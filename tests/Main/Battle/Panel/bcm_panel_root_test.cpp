// The command panel's root ring, hub and help bar over planted texture sets: where each quad lands
// and how it is coloured at rest, while a list opens and while the wheel turns, where the help
// text goes, and the submit pass's order of rasters with its render states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/process.h"
#include "Main/Battle/Panel/bcm_panel.h"
#include "Main/OpEd/op_draw.h"
#include "Text/fr_text_list.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr GuestAddress kSets = 0x1C00000;     // one texture set per 0x1000
constexpr GuestAddress kRasters = 0x1C80000;  // raster of frame i of set n: kRasters + 0x1000 n + 16 i
constexpr GuestAddress kPanel = 0x1D00000;
constexpr GuestAddress kLists = 0x1E00000;
constexpr int32_t kFrames = 80;

// Frame i of set n: 10 + 2i wide, 100 + i high, corners coloured {n, i, k, 128}; its raster's
// guest address names it.
BpTexSet* set_at(int32_t n) {
  const GuestAddress a = kSets + 0x1000 * static_cast<GuestAddress>(n);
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
    f[i].width = 10 + 2 * i;
    f[i].height = 100 + i;
    for (uint8_t k = 0; k < 4; ++k) {
      f[i].colors[k][0] = static_cast<uint8_t>(n);
      f[i].colors[k][1] = static_cast<uint8_t>(i);
      f[i].colors[k][2] = k;
      f[i].colors[k][3] = 128;
    }
    r[i] = kRasters + 0x1000 * static_cast<GuestAddress>(n) + 16 * static_cast<GuestAddress>(i);
  }
  return s;
}

std::vector<std::string> log;
GuestAddress raster = 0;

std::string raster_name(GuestAddress r) {
  if (!r) return "none";
  const GuestAddress o = r - kRasters;
  std::string s = std::to_string((o % 0x1000) / 16);
  if (o / 0x1000) s += "/" + std::to_string(o / 0x1000);
  return s;
}

const BcmPanelCalls kCalls = {
    .texture_set = set_at,
    .rush_allowed = [] { return int32_t{1}; },
    .set_number = [](BpQuad*, int32_t, int32_t, int32_t) {},
    .layout_help = FUN_0022B630,
    .layout_panel = bcmPanelLayoutFrame,
    .text_color = [](GuestAddress l, uint32_t c) {
      char b[64];
      std::snprintf(b, sizeof b, "colour %x %08x", l - kLists, c);
      log.push_back(b);
    },
    .text_position = [](GuestAddress l, int32_t x, int32_t y) {
      log.push_back("at " + std::to_string(l - kLists) + " " + std::to_string(x) + " " + std::to_string(y));
    },
    .text_draw = [](GuestAddress l, int32_t mode) {
      log.push_back("text " + std::to_string(l - kLists) + " " + std::to_string(mode));
      return int32_t{0};
    },
    .text_width = [](GuestAddress) { return int32_t{0}; },
    .number_right = [](BpQuad*, int32_t, int32_t, int32_t, const BpIFontOrigin*) {},
    .number_centred = [](BpQuad*, int32_t, int32_t, int32_t, const BpIFontOrigin*) {},
    .number_raster = [](int32_t) { return GuestAddress{0}; },
};

// Engine states other than the raster go to the log as "s=v"; each quad drawn as "q<raster>" once
// its two triangles (0,1,2) and (0,2,3) and its blend pair arrived.
std::vector<std::pair<int32_t, uint32_t>> gs;
int triangles = 0;
const OpDrawCalls kDraw = {
    [](uint32_t s, uint32_t v) {
      if (s == 1) raster = v;
      else log.push_back(std::to_string(s) + "=" + std::to_string(v));
    },
    [](int32_t s, uint32_t v) {
      gs.emplace_back(s, v);
      return 0;
    },
    [](SgIm2DVertex*, int32_t count, int32_t a, int32_t b, int32_t c) {
      EXPECT_EQ(count, 4);
      if (triangles++ % 2 == 0) {
        EXPECT_TRUE(a == 0 && b == 1 && c == 2);
      } else {
        EXPECT_TRUE(a == 0 && b == 2 && c == 3);
        log.push_back("q" + raster_name(raster));
      }
    },
};

BcmPanelWork* w() { return qz_guest_ptr<BcmPanelWork>(kPanel); }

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

class BcmPanelRoot : public ::testing::Test {
 protected:
  QzpcEeFloatModeScope floats;
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kSets), 0, 0x10000);
    std::memset(qz_g2h(kLists), 0, 0x400);
    std::memset(w(), 0, sizeof(BcmPanelWork));
    log.clear();
    gs.clear();
    triangles = 0;
    bcmPanelUseCalls(&kCalls);
    opDrawUseCalls(&kDraw);
    bcmPanelInit(w());
    for (int i = 0; i < 7; ++i) w()->commandEnabled[i] = i == 5 ? 0 : 1;  // Escape disabled
    w()->alpha = 1.0f;
  }
  void TearDown() override {
    bcmPanelDestroy();
    bcmPanelUseCalls(nullptr);
    opDrawUseCalls(nullptr);
  }
  static void draw(int frames) {
    for (int i = 0; i < frames; ++i) bcmPanelDraw();
  }
};

void expect_at(const BpQuad& q, float x, float y, float tolerance = 1e-3f) {
  EXPECT_NEAR(q.v[0].x, x, tolerance);
  EXPECT_NEAR(q.v[0].y, y, tolerance);
}

TEST_F(BcmPanelRoot, AtRestTheHubSitsLowerLeftWithTheSelectedCommandOnIt) {
  func_0021f150(4);
  draw(1);
  expect_at(w()->hubDisc, 40.5f, 298.5f);
  EXPECT_EQ(w()->hubDisc.v[2].x, 40.5f + 42.0f);  // frame 16's size
  expect_at(w()->ring, 11.5f, 270.5f);            // unrotated
  EXPECT_EQ(w()->ring.v[1].y, w()->ring.v[0].y);
  expect_at(w()->hubOrnament, 23.5f, 275.5f);
  expect_at(w()->currentLabel, 14.0f, 346.0f);
  EXPECT_EQ(rgba(w()->currentLabel), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(rgba(w()->previousLabel).a, 0);
  EXPECT_EQ(rgba(w()->listOrnament).a, 0);
  EXPECT_EQ(rgba(w()->hubOrnament).a, 255);
  // The list ornament rests turned by -7.2 degrees: its top edge climbs to the right.
  EXPECT_LT(w()->listOrnament.v[1].y, w()->listOrnament.v[0].y);
  // The selected icon is pink at the hub's depth shade 0.9; the rest teal, the disabled one grey.
  EXPECT_EQ(rgba(w()->icons[4]), (Rgba{255, 120, 175, 229}));
  EXPECT_EQ(rgba(w()->plates[4]).a, 0);
  expect_at(w()->icons[4], 103.0f - 29.0f, 361.0f - 62.0f);  // frame 24 (58 by 124) centred on the hub
  EXPECT_EQ(rgba(w()->icons[3]), (Rgba{60, 94, 100, 255}));
  EXPECT_EQ(rgba(w()->icons[5]), (Rgba{115, 116, 116, 255}));
  // The command opposite the hub on the wheel is shaded furthest.
  EXPECT_NEAR(w()->plates[1].v[0].a, std::floor(255.0f * (65.0f + 25.0f * (114 - (57 - 57 * std::cos(3 * 2 * M_PI / 7))) / 114) / 100), 1.0f);
  expect_at(w()->rushHint, 126.0f, 352.0f);
  EXPECT_EQ(rgba(w()->rushHint).a, 255);
}

TEST_F(BcmPanelRoot, OpeningAListSlidesTheHubAndTurnsTheRingOverThreeFrames) {
  func_0021f150(1);
  bcmPanelOpenSkillList();
  draw(1);
  expect_at(w()->hubDisc, 89.16667f - 62.5f, 370.16667f - 62.5f);
  expect_at(w()->currentLabel, 36.6667f, 353.6667f);
  // The ring has turned by pi/12 about the hub.
  const float dx = w()->ring.v[1].x - w()->ring.v[0].x, dy = w()->ring.v[1].y - w()->ring.v[0].y;
  EXPECT_NEAR(std::atan2(dy, dx), M_PI / 12, 1e-4);
  EXPECT_EQ(rgba(w()->hubOrnament).a, 170);  // two thirds
  EXPECT_EQ(rgba(w()->listOrnament).a, 85);
  EXPECT_EQ(rgba(w()->currentLabel).a, 170);
  EXPECT_EQ(rgba(w()->previousLabel).a, 85);
  EXPECT_EQ(rgba(w()->icons[3]).a, 170);  // the root fades as the list comes in
  draw(2);
  expect_at(w()->hubDisc, -1.0f, 326.0f);
  expect_at(w()->currentLabel, 82.0f, 369.0f);
  EXPECT_NEAR(std::atan2(w()->ring.v[1].y - w()->ring.v[0].y, w()->ring.v[1].x - w()->ring.v[0].x), M_PI / 4, 1e-4);
  EXPECT_EQ(rgba(w()->hubOrnament).a, 0);
  EXPECT_EQ(rgba(w()->listOrnament).a, 255);
  EXPECT_EQ(rgba(w()->icons[3]).a, 0);
  EXPECT_EQ(rgba(w()->rushHint).a, 0);
  // Closing runs it back: one frame in, the hub is a third of the way home and the root a third in.
  bcmPanelCloseList();
  draw(1);
  expect_at(w()->hubDisc, 75.33333f - 62.5f, 379.33333f - 62.5f);
  expect_at(w()->currentLabel, 59.3333f, 361.3333f);
  EXPECT_EQ(rgba(w()->icons[3]).a, 85);
  EXPECT_EQ(rgba(w()->listOrnament).a, 170);
  EXPECT_EQ(rgba(w()->currentLabel).a, 85);
  draw(2);  // back at the root
  expect_at(w()->hubDisc, 40.5f, 298.5f);
  EXPECT_EQ(rgba(w()->icons[3]).a, 255);
  EXPECT_EQ(rgba(w()->listOrnament).a, 0);
}

TEST_F(BcmPanelRoot, MovingFromTheLastCommandToTheFirstTurnsTheWheelOneStep) {
  func_0021f150(6);
  draw(1);
  bcmPanelMoveCursorDown(0);
  const auto icon_x = [] {  // centre of icon 0 relative to the wheel's centre
    return w()->icons[0].v[0].x + 5.0f + 20.0f - 160.0f;
  };
  std::vector<float> xs;
  for (int t = 1; t <= 4; ++t) {
    draw(1);
    xs.push_back(icon_x());
    const float p = 1.0f - t / 4.0f;
    EXPECT_NEAR(xs.back(), -57.0f * std::cos(p / 7 * 2 * M_PI), 1e-3) << "tick " << t;
  }
  EXPECT_NEAR(xs.back(), -57.0f, 1e-4);  // on the hub at the end
  // The command left ends teal at the shade of its new place; the new one ends pink.
  EXPECT_EQ(rgba(w()->icons[6]).r, 51);
  EXPECT_EQ(rgba(w()->icons[6]).g, 83);
  EXPECT_EQ(rgba(w()->icons[6]).b, 90);
  EXPECT_EQ(rgba(w()->icons[0]), (Rgba{255, 120, 175, 229}));
  EXPECT_EQ(rgba(w()->currentLabel).a, 255);
  EXPECT_EQ(rgba(w()->previousLabel).a, 0);
}

TEST_F(BcmPanelRoot, ADisabledSelectedCommandShowsItsLabelAtHalfOpacityAndItsIconGrey) {
  func_0021f150(4);
  draw(1);
  bcmPanelMoveCursorDown(5);
  draw(4);
  EXPECT_EQ(rgba(w()->currentLabel).a, 127);
  EXPECT_EQ(rgba(w()->icons[5]), (Rgba{115, 116, 116, 229}));
}

TEST_F(BcmPanelRoot, HelpTextTakesTheUpperLineOrTheLowerBelowItsChainedLine) {
  const GuestAddress help = kLists, chained = kLists + 0x100;
  struct Case {
    int32_t listKind, subState;
    bool chain;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {0, 0, false, {"at 0 4128 3048", "colour 0 c6cadbe5"}},
      {0, 0, true, {"at 256 4128 3048", "at 0 4128 3224", "colour 0 c6cadbe5", "colour 100 c6cadbe5"}},
      {2, 0, true, {"at 256 3168 3048", "at 0 3168 3224", "colour 0 c6cadbe5", "colour 100 c6cadbe5"}},
      {3, 1, false, {"at 0 3168 3048", "colour 0 c6cadbe5"}},
      {3, 0, false, {"colour 0 c6cadbe5"}},
      {4, 0, false, {"colour 0 c6cadbe5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "list " << c.listKind << " sub " << c.subState << " chain " << c.chain);
    w()->listKind = c.listKind;
    w()->subState = c.subState;
    w()->helpText = help;
    frList(help)->next = c.chain ? chained : 0;
    log.clear();
    FUN_0022B630();
    EXPECT_EQ(log, c.expected);
  }
  // The bar's corners keep their frame colours with the alpha scaled by the panel's.
  w()->alpha = 0.5f;
  w()->listKind = 1;
  w()->helpIconShown = 1;
  w()->helpIcon = 3;
  FUN_0022B630();
  expect_at(w()->helpBar[1], 58.0f, 379.0f);
  EXPECT_EQ(rgba(w()->helpBar[1]), (Rgba{0, 63, 0, 64}));
  expect_at(w()->helpIconQuad, 161.0f, 380.0f);
  EXPECT_EQ(w()->helpIconQuad.v[2].x, 161.0f + 10 + 2 * 35);  // frame 35 of set 6
  EXPECT_EQ(rgba(w()->helpIconQuad), (Rgba{140, 150, 180, 127}));
}

TEST_F(BcmPanelRoot, TheSubmitPassDrawsEveryQuadInItsOrderEvenWhenInvisible) {
  w()->commandEnabled[5] = 0;
  func_0021f150(2);
  w()->alpha = 0.0f;
  w()->helpText = kLists;
  bcmPanelDraw();
  log.clear();
  func_00221b60();
  const std::vector<std::string> expected = {
      "9=2", "20=2", "8=0", "6=1", "14=0", "12=1", "qnone", "qnone", "qnone", "text 0 1", "q16", "q27", "q28",
      "q34", "q2",  "q14", "q17", "q17", "q17", "q17", "q17", "q65", "q17", "q20", "q21", "q22", "q23",  "q24",
      "q25", "q26"};
  EXPECT_EQ(log, expected);
  ASSERT_EQ(gs.size(), 2u * 23);
  for (size_t i = 0; i < gs.size(); i += 2) {
    EXPECT_EQ(gs[i], (std::pair<int32_t, uint32_t>{3, 0x717FBu}));
    EXPECT_EQ(gs[i + 1], (std::pair<int32_t, uint32_t>{2, 0x44u}));
  }
  for (const BpQuad* q : {&w()->hubDisc, &w()->ring, &w()->currentLabel, &w()->icons[2], &w()->plates[0],
                          &w()->helpBar[0]})
    EXPECT_EQ(q->v[0].a, 0.0f);
}

TEST_F(BcmPanelRoot, LabelsDrawnFollowTheMoveAndTheListState) {
  struct Case {
    int32_t animKind, listKind, cursorTick, listTick;
    std::vector<std::string> labels;  // the label rasters drawn, between the list ornament and the rush hint
  };
  const Case cases[] = {
      {1, 0, 2, 0, {"q3", "q2"}}, {2, 0, 4, 0, {"q3"}},        {3, 2, 1, 1, {"q3", "q10"}},
      {3, 2, 4, 3, {"q10"}},      {3, 0, 4, 3, {"q3"}},        {8, 0, 1, 0, {"q3"}},
      {0, 2, 4, 3, {"q10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "anim " << c.animKind << " list " << c.listKind);
    std::memset(w(), 0, sizeof(BcmPanelWork));
    w()->flags = kBcmPanelRootOpen | kBcmPanelRushHidden;
    w()->animKind = c.animKind;
    w()->listKind = c.listKind;
    w()->currentCommand = 3;
    w()->previousCommand = 2;
    w()->cursorTick = c.cursorTick;
    w()->listTick = c.listTick;
    w()->subState = 1;
    log.clear();
    func_00221b60();
    const auto from = std::find(log.begin(), log.end(), "q34") + 1;
    const auto to = std::find(log.begin(), log.end(), "q65");  // the first plate (all disabled)
    EXPECT_EQ(std::vector<std::string>(from, to), c.labels);
  }
}

}  // namespace
