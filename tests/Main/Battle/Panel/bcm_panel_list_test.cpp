// The command panel's list window, its item, skill and Semblan rows, the confirmed entry and the
// tactics list with its sub-window, over planted texture sets and glyph lists: where each quad and
// text lands, how it is coloured as the lists and the sub-window open and close, and what the
// submit pass draws in which order with which blend pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/process.h"
#include "Main/Battle/Panel/bcm_panel.h"
#include "Main/Battle/Result/bp_ifont.h"
#include "Main/OpEd/op_draw.h"
#include "Text/fr_text_list.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr GuestAddress kSets = 0x1C00000;     // one texture set per 0x1000
constexpr GuestAddress kRasters = 0x1C80000;  // raster of frame i of set n: kRasters + 0x1000 n + 16 i
constexpr GuestAddress kFontRaster = 0x1CF0000;
constexpr GuestAddress kPanel = 0x1D00000;
constexpr GuestAddress kLists = 0x1E00000;  // glyph list k at kLists + 0x100 k
constexpr GuestAddress kNodes = 0x1E80000;
constexpr int32_t kFrames = 80;

// Frame i of every set: 10 + 2i wide, 100 + i high; corners coloured {n, i, k, 128}.
BpTexSet* set_at(int32_t n) {
  const GuestAddress a = kSets + 0x1000 * static_cast<GuestAddress>(n);
  auto* s = qz_guest_ptr<BpTexSet>(a);
  // A non-zero frames address marks a set as built. SetUp zeroes the sets, so the first request in
  // each test builds it anew.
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
    // Sizes differ from frame to frame, so an expected rectangle also tells which frame was used:
    // 70 x 130 can only be frame 30.
    f[i].width = 10 + 2 * i;
    f[i].height = 100 + i;
    for (uint8_t k = 0; k < 4; ++k) {
      f[i].colors[k][0] = static_cast<uint8_t>(n);
      f[i].colors[k][1] = static_cast<uint8_t>(i);
      f[i].colors[k][2] = k;
      f[i].colors[k][3] = 128;
    }
    // raster_name reverses this sum: frame 43 of set 6 gives offset 0x62B0, which reads back as
    // "43/6".
    r[i] = kRasters + 0x1000 * static_cast<GuestAddress>(n) + 16 * static_cast<GuestAddress>(i);
  }
  return s;
}

std::vector<std::string> log;
// The state most recently set by the submit pass. A quad or text is logged with whatever these
// hold when it is drawn.
GuestAddress raster = 0;
uint32_t gsTest = 0, gsBlend = 0;

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08x", v);
  return b;
}
std::string nm(uint32_t k) {
  char b[8];
  std::snprintf(b, sizeof b, "n%02u", k);
  return b;
}
// Turns a glyph list address back into the number given to text(): kLists + 0x1E00 is "n30".
std::string list_name(GuestAddress l) { return nm((l - kLists) / 0x100); }
std::string raster_name(GuestAddress r) {
  if (!r) return "none";
  // Tested before the arithmetic, because the font raster lies above kRasters and would otherwise
  // be read as frame 0 of set 112.
  if (r == kFontRaster) return "font";
  const GuestAddress o = r - kRasters;
  std::string s = std::to_string((o % 0x1000) / 16);
  // Set 0 gets no suffix, so "q26" is frame 26 of set 0 while "q26/6" is the same frame number in
  // set 6.
  if (o / 0x1000) s += "/" + std::to_string(o / 0x1000);
  return s;
}
// "+" additive (0x71801 with 0x48), "-" subtractive (0x71801 with 0x42), nothing for the normal pair.
std::string blend() {
  if (gsTest == 0x717FB && gsBlend == 0x44) return "";
  if (gsTest == 0x71801 && gsBlend == 0x48) return "+";
  if (gsTest == 0x71801 && gsBlend == 0x42) return "-";
  // An unknown pair is spelled out in hex, so it shows up in a failed comparison instead of
  // passing for one of the three known ones.
  return "?" + hex(gsTest) + "/" + hex(gsBlend);
}
// Names a quad by its byte offset in the panel record, so it suits quads inside that record and no
// others.
std::string quad_at(const BpQuad* q) {
  return std::to_string(reinterpret_cast<const uint8_t*>(q) - qz_guest_ptr<uint8_t>(kPanel));
}
std::string origin(const BpIFontOrigin* o) {
  char b[48];
  std::snprintf(b, sizeof b, "%g %g", o->x, o->y);
  return b;
}

// The two layout entries are the real functions; the rest record their arguments or give fixed
// answers. Text positions arrive as sixteenths of a pixel across and eighths down, so "3184 2048"
// means (199, 256). The fixed text width of 41 enters the position of centred names.
const BcmPanelCalls kCalls = {
    .texture_set = set_at,
    .rush_allowed = [] { return int32_t{1}; },
    .set_number = [](BpQuad*, int32_t, int32_t, int32_t) {},
    .layout_help = FUN_0022B630,
    .layout_panel = bcmPanelLayoutFrame,
    .text_color = [](GuestAddress l, uint32_t c) { log.push_back("colour " + list_name(l) + " " + hex(c)); },
    .text_position =
        [](GuestAddress l, int32_t x, int32_t y) {
          log.push_back("at " + list_name(l) + " " + std::to_string(x) + " " + std::to_string(y));
        },
    .text_draw =
        [](GuestAddress l, int32_t mode) {
          // The blend suffix is taken at the moment of drawing, and mode 1 is left out of the
          // entry, so another mode stands out as extra words.
          log.push_back("text " + list_name(l) + blend() + (mode == 1 ? "" : " mode " + std::to_string(mode)));
          return int32_t{0};
        },
    .text_width = [](GuestAddress) { return int32_t{41}; },
    .number_right =
        [](BpQuad* q, int32_t n, int32_t value, int32_t font, const BpIFontOrigin* o) {
          log.push_back("right " + quad_at(q) + " " + std::to_string(n) + " " + std::to_string(value) + " " +
                        std::to_string(font) + " at " + origin(o));
        },
    .number_centred =
        [](BpQuad* q, int32_t n, int32_t value, int32_t font, const BpIFontOrigin* o) {
          log.push_back("centre " + quad_at(q) + " " + std::to_string(n) + " " + std::to_string(value) + " " +
                        std::to_string(font) + " at " + origin(o));
        },
    .number_raster = [](int32_t font) { return font == 1 ? kFontRaster : GuestAddress{0}; },
};

// A quad is sent as two triangles and logged on the second. SetUp resets the count, since an odd
// count left from before would pair halves of different quads.
int triangles = 0;
const OpDrawCalls kDraw = {
    [](uint32_t s, uint32_t v) {
      // Raster changes are kept for the next quad rather than logged; other render states appear
      // as entries such as "9=2".
      if (s == 1) raster = v;
      else log.push_back(std::to_string(s) + "=" + std::to_string(v));
    },
    [](int32_t s, uint32_t v) {
      if (s == 3) gsTest = v;
      if (s == 2) gsBlend = v;
      return 0;
    },
    [](SgIm2DVertex*, int32_t, int32_t, int32_t, int32_t) {
      if (triangles++ % 2 == 1) log.push_back("q" + raster_name(raster) + blend());
    },
};

BcmPanelWork* w() { return qz_guest_ptr<BcmPanelWork>(kPanel); }
GuestAddress text(int k) {
  const GuestAddress a = kLists + 0x100 * static_cast<GuestAddress>(k);
  // Zeroing leaves the list without a first node. SetUp clears 0x2000 bytes, enough for lists 0 to
  // 31.
  std::memset(frList(a), 0, sizeof(FrTextList));
  return a;
}

struct Rect {
  float x, y, w, h;
};
// Corner 0 is taken as top left and corner 2 as bottom right. Stretched pieces may have a height
// of 0.
Rect rect_of(const BpQuad& q) { return {q.v[0].x, q.v[0].y, q.v[2].x - q.v[0].x, q.v[2].y - q.v[0].y}; }
// Tests pass a tolerance of 0 where the layout must land on whole pixels, and keep the default for
// positions in mid slide.
void expect_rect(const BpQuad& q, const Rect& r, float tolerance = 1e-3f) {
  const Rect got = rect_of(q);
  EXPECT_NEAR(got.x, r.x, tolerance);
  EXPECT_NEAR(got.y, r.y, tolerance);
  EXPECT_NEAR(got.w, r.w, tolerance);
  EXPECT_NEAR(got.h, r.h, tolerance);
}
// Reads corner 0 alone and cuts fractions off, so an alpha of 42.5 prints as 42.
std::string rgba(const BpQuad& q) {
  char b[32];
  std::snprintf(b, sizeof b, "%d,%d,%d,%d", static_cast<int>(q.v[0].r), static_cast<int>(q.v[0].g),
                static_cast<int>(q.v[0].b), static_cast<int>(q.v[0].a));
  return b;
}
// The log entries that start with `prefix`.
std::vector<std::string> entries(const std::string& prefix) {
  // The prefix sets how wide the net is: "at n" takes the positions of all lists, "at n2" those of
  // lists 20 to 29.
  std::vector<std::string> out;
  for (const std::string& s : log)
    if (s.rfind(prefix, 0) == 0) out.push_back(s);
  return out;
}
// What the submit pass drew after the root's seven icons (frames 20 to 26).
std::vector<std::string> list_part() {
  // Looks for the exact entry "q26", which the item mark "q26/6" does not match. The result is
  // also empty when the icon was not drawn at all.
  const auto it = std::find(log.begin(), log.end(), "q26");
  return it == log.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, log.end());
}
std::vector<std::string> repeat(const std::string& s, int n) { return std::vector<std::string>(n, s); }
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Nine frame pieces, then the three scroll bar pieces. The thumb, frame 29, is not part of this
// and is added by the tests whose list has more than four entries.
const std::vector<std::string> kWindowPieces = {"q30", "q31", "q32", "q33", "q30", "q31", "q31",
                                                "q33", "q31", "q38", "q39", "q38"};

class BcmPanelList : public ::testing::Test {
 protected:
  // Held as a member so that it covers SetUp, the test body and TearDown alike.
  QzpcEeFloatModeScope floats;
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    // Covers 16 sets. A set left from an earlier test would keep its non-zero frames address and
    // not be rebuilt.
    std::memset(qz_g2h(kSets), 0, 0x10000);
    std::memset(qz_g2h(kLists), 0, 0x2000);
    std::memset(w(), 0, sizeof(BcmPanelWork));
    log.clear();
    triangles = 0;
    asserts.clear();
    // Runs before the observer is installed, so an assert raised here is not counted against the
    // new test.
    bcmPanelDestroy();  // whatever an earlier test left bound
    Q_AssertObserve([](const char* source, int line) {
      // Keeps asserts from the panel's own source and ignores those from other modules.
      if (std::string(source) == "bcm_panel") asserts.push_back(line);
    });
    bcmPanelUseCalls(&kCalls);
    opDrawUseCalls(&kDraw);
    bcmPanelInit(w());
    for (uint32_t& e : w()->commandEnabled) e = 1;
    w()->alpha = 1.0f;
    func_0021f150(1);
  }
  void TearDown() override {
    bcmPanelDestroy();
    bcmPanelUseCalls(nullptr);
    opDrawUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    // Checked after bcmPanelDestroy, which ran with the observer still in place, so an assert
    // during teardown fails the test as well.
    EXPECT_EQ(asserts, std::vector<int>{});
  }
  static void draw(int frames) {
    // One call is one animation step, so draw(3) carries a list window from closed to fully open.
    for (int i = 0; i < frames; ++i) bcmPanelDraw();
  }
  // Lays out one frame, then records only what the submit pass draws.
  static void frame() {
    // This also advances the animation by one step, which matters to tests that count frames.
    draw(1);
    log.clear();
    func_00221b60();
  }
  static inline std::vector<int> asserts;
};

TEST_F(BcmPanelList, TheWindowSlidesInOverThreeFramesAndRestsAtItsOpenPlace) {
  w()->rowCount = 4;
  w()->entryCount = 9;
  bcmPanelOpenSkillList();
  draw(1);  // u = 1: a third of the way from (0, 277) to (38, 237), a third opaque
  EXPECT_NEAR(w()->listX, 38.0f / 3, 1e-4);
  EXPECT_NEAR(w()->listTop, 277.0f - 40.0f / 3, 1e-4);
  // The first piece sits 11 right of and 4 below the window's origin, during the slide as well as
  // at rest. One step of three gives an alpha of 255 / 3 = 85.
  expect_rect(w()->listPieces[0], {38.0f / 3 + 11, 277.0f - 40.0f / 3 + 4, 70, 130});
  EXPECT_EQ(rgba(w()->listPieces[0]), "255,255,255,85");
  EXPECT_EQ(rgba(w()->stripes[5]), "255,255,255,85");
  EXPECT_EQ(rgba(w()->listThumb), "255,255,255,85");
  draw(2);
  // Compared exactly: the last step must end on the resting place itself, with no rounding left
  // from the thirds.
  EXPECT_EQ(w()->listX, 38.0f);
  EXPECT_EQ(w()->listTop, 237.0f);
  // Pieces 4 and 5 are stretched across the gap from 197 to 279, which gives the width of 82.
  // Pieces 6 to 8 fill the height added by extra rows, so with none they are 0 high. Stripe pairs
  // are 26 apart and laid out for six rows: stripe 11 belongs to the sixth, at 280 + 5 * 26 = 410.
  const struct {
    const BpQuad* quad;
    Rect at;
  } cases[] = {
      {&w()->listPieces[0], {49, 241, 70, 130}},  {&w()->listPieces[1], {49, 312, 72, 131}},
      {&w()->listPieces[2], {279, 241, 74, 132}}, {&w()->listPieces[3], {279, 312, 76, 133}},
      {&w()->listPieces[4], {197, 241, 82, 130}}, {&w()->listPieces[5], {197, 312, 82, 131}},
      {&w()->listPieces[6], {49, 312, 72, 0}},    {&w()->listPieces[7], {279, 312, 72, 0}},
      {&w()->listPieces[8], {197, 312, 82, 0}},   {&w()->listScroll[0], {58, 266, 86, 138}},
      {&w()->listScroll[1], {58, 339, 88, 139}},  {&w()->listScroll[2], {58, 282, 86, 57}},
      {&w()->listThumb, {60, 270, 68, 129}},      {&w()->stripes[0], {85, 280, 98, 144}},
      {&w()->stripes[1], {183, 280, 311, 144}},   {&w()->stripes[11], {183, 410, 311, 144}},
      {&w()->cursorBar[0], {85, 256, 80, 135}},   {&w()->cursorBar[1], {165, 256, 312, 135}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(quad_at(c.quad));
    expect_rect(*c.quad, c.at, 0.0f);
    EXPECT_EQ(rgba(*c.quad), "255,255,255,255");
  }
}

TEST_F(BcmPanelList, TheThumbTravelsFiftyEightPixelsOverTheScroll) {
  bcmPanelOpenItemList();
  draw(3);
  // The travel is shared over the entries beyond the four visible ones: 9 entries from 2 give 270
  // + 58 * 2 / 5 = 293.2. With four or fewer there is nothing to scroll and the thumb stays at
  // 270, which also keeps the divisor from being zero.
  const struct {
    int32_t entries, top;
    float y;
  } cases[] = {{3, 0, 270}, {4, 0, 270}, {9, 0, 270}, {9, 2, 270 + 58.0f * 2 / 5}, {9, 5, 328}, {5, 1, 328}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries from " << c.top);
    w()->entryCount = c.entries;
    w()->scrollTop = c.top;
    // Places the thumb without stepping the animation, so the window stays open at its resting
    // place through all the cases.
    func_002265d0();
    EXPECT_NEAR(w()->listThumb.v[0].y, c.y, 1e-4);
    EXPECT_EQ(w()->listThumb.v[0].x, 60.0f);
  }
  // Four or fewer entries: no thumb drawn.
  for (const int32_t entries : {4, 5}) {
    w()->entryCount = entries;
    log.clear();
    // Submits the list window by itself, without the root icons.
    FUN_00227800();
    EXPECT_EQ(std::count(log.begin(), log.end(), "q29"), entries > 4 ? 1 : 0) << entries;
  }
}

TEST_F(BcmPanelList, ClosingHidesTheFrameAtOnceWhileTheRowsFadeOverThreeFrames) {
  w()->rowCount = 1;
  w()->entryCount = 6;
  w()->rows.items[0].name = text(0);
  bcmPanelOpenItemList();
  draw(3);
  bcmPanelCloseList();
  // The rows lose a third of 255 with each step: 170, 85, then gone.
  const int rowAlpha[] = {170, 85};
  for (int u = 1; u <= 2; ++u) {
    SCOPED_TRACE(u);
    log.clear();
    // Steps the closing once and submits it, so u matches the animation count. Another layout call
    // inside this loop would throw off the expected values.
    frame();
    EXPECT_NEAR(w()->listX, 38.0f - 38.0f * u / 3, 1e-4);
    EXPECT_NEAR(w()->listTop, 237.0f + 40.0f * u / 3, 1e-4);
    // One quad stands for each group: frame, scroll bar, thumb and stripes.
    for (const BpQuad* q : {&w()->listPieces[0], &w()->listScroll[1], &w()->listThumb, &w()->stripes[0]})
      EXPECT_EQ(q->v[0].a, 0.0f);
    EXPECT_EQ(w()->cursorBar[1].v[0].a, rowAlpha[u - 1]);
    EXPECT_EQ(w()->rows.items[0].mark.v[0].a, rowAlpha[u - 1]);
    // The closing window is still submitted, invisible.
    EXPECT_EQ(list_part(), (kWindowPieces + std::vector<std::string>{"q29"} + repeat("q44", 8) +
                               std::vector<std::string>{"q35", "q35", "text n00", "q40", "qfont", "qfont", "q26/6"}));
  }
  frame();  // back at the root: the list is neither laid out nor drawn
  EXPECT_EQ(list_part(), (std::vector<std::string>{}));
}

TEST_F(BcmPanelList, SkillRowsShowNameCostAndMarkByStateAndCursor) {
  // The expected look per row. Cost kind 1 picks frame 49, and the other kinds tried in these
  // tests, 0 and 7, pick 48. States 1 and 3 halve the name's alpha to 7f but leave the icon,
  // digits and mark as on an ordinary row.
  const struct {
    int32_t state, costKind, cost;
    std::string name;  // colour word
    int icon;          // frame
    std::string digits, mark;
  } rows[] = {
      {0, 1, 12, "ccccccff", 49, "90,90,90,255", "68,78,80,255"},
      {1, 7, 5, "ffffff7f", 48, "90,90,90,255", "68,78,80,255"},  // cannot be paid: half, white; odd cost kind
      {3, 1, 40, "ffffff7f", 49, "90,90,90,255", "68,78,80,255"},
      {2, 1, 99, "ffffffff", 49, "255,255,255,255", "199,211,227,255"},  // under the cursor
  };
  w()->rowCount = 4;
  w()->entryCount = 7;
  // The cursor counts entries, not rows: entry 5 with the list scrolled to 2 is row 3, so the bar
  // lies at 256 + 3 * 26 = 334.
  w()->cursor = 5;
  w()->scrollTop = 2;
  for (int r = 0; r < 4; ++r) {
    BcmPanelSkillRow& s = w()->rows.skills[r];
    s.state = rows[r].state;
    s.costKind = rows[r].costKind;
    s.cost = rows[r].cost;
    s.name = text(r);
  }
  bcmPanelOpenSkillList();
  draw(2);
  // Cleared before the third step, so the log holds one layout, the one at rest, and the
  // single-entry comparisons below can hold.
  log.clear();
  draw(1);
  expect_rect(w()->cursorBar[0], {85, 334, 80, 135}, 0.0f);
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    const BcmPanelSkillRow& s = w()->rows.skills[r];
    const std::string n = nm(r);
    // The row's own origin. The name lies 19 below it, the mark 16, the cost digits 30 and the
    // icon 32.
    const float y = 237.0f + 26 * r;
    EXPECT_EQ(entries("at " + n), std::vector<std::string>{"at " + n + " 3184 " + std::to_string(8 * (256 + 26 * r))});
    EXPECT_EQ(entries("colour " + n), std::vector<std::string>{"colour " + n + " " + rows[r].name});
    expect_rect(s.costIcon, {365, y + 32, static_cast<float>(10 + 2 * rows[r].icon), 100.0f + rows[r].icon}, 0.0f);
    EXPECT_EQ(rgba(s.costIcon), "255,255,255,255");
    EXPECT_EQ(entries("right " + quad_at(s.costDigits)),
              std::vector<std::string>{"right " + quad_at(s.costDigits) + " 3 " + std::to_string(rows[r].cost) +
                                       " 1 at 319 " + std::to_string(static_cast<int>(y) + 30)});
    EXPECT_EQ(rgba(s.costDigits[2]), rows[r].digits);
    expect_rect(s.mark, {94, y + 16, 96, 143}, 0.0f);
    EXPECT_EQ(rgba(s.mark), rows[r].mark);
  }
  log.clear();
  func_00221b60();
  // The three font quads are the cost's digit places; they are submitted even for a one-digit cost
  // such as 5.
  const auto row = [](int r, const std::string& icon) {
    return std::vector<std::string>{"text " + nm(r), icon, "qfont", "qfont", "qfont", "q43/6"};
  };
  // The selected row's cost icon blends additively; four entries or fewer would have no thumb.
  EXPECT_EQ(list_part(), (kWindowPieces + std::vector<std::string>{"q29"} + repeat("q44", 8) +
                             std::vector<std::string>{"q35", "q35"} + row(0, "q49") + row(1, "q48") + row(2, "q49") +
                             row(3, "q49+")));
}

TEST_F(BcmPanelList, AConfirmedSkillHidesTheRowsAndShowsInTheInfoBarBelowThem) {
  w()->rowCount = 1;
  w()->rows.skills[0].name = text(0);
  bcmPanelOpenSkillList();
  draw(3);
  BcmPanelSkillRow& c = w()->confirmed.skill;
  c.name = text(5);
  // Kind 0 selects frame 48, hence the icon size 106 x 148 expected below.
  c.costKind = 0;
  c.cost = 7;
  bcmPanelShowConfirmedSkill();
  log.clear();
  draw(1);
  // Hiding sets the alpha to 00 and keeps the colour. The name is white because row 0 is under the
  // cursor.
  EXPECT_EQ(entries("colour n00"), std::vector<std::string>{"colour n00 ffffff00"});
  EXPECT_EQ(w()->cursorBar[0].v[0].a, 0.0f);
  EXPECT_EQ(entries("at n05"), std::vector<std::string>{"at n05 3184 2664"});
  EXPECT_EQ(entries("colour n05"), std::vector<std::string>{"colour n05 ffffffff"});
  expect_rect(c.costIcon, {365, 347, 106, 148}, 0.0f);
  EXPECT_EQ(entries("right " + quad_at(c.costDigits)),
            std::vector<std::string>{"right " + quad_at(c.costDigits) + " 3 7 1 at 319 345"});
  EXPECT_EQ(rgba(c.costDigits[0]), "255,255,255,255");
  expect_rect(c.mark, {94, 330, 96, 143}, 0.0f);
  EXPECT_EQ(rgba(c.mark), "6,43,0,255");  // the frame's own first corner colour
  expect_rect(w()->infoBar[0], {57, 317, 142, 166}, 0.0f);
  // Starts where the first piece ends, 57 + 142 = 199, and keeps the height of frame 66 while its
  // width is stretched.
  expect_rect(w()->infoBar[1], {199, 317, 133, 166}, 0.0f);
  expect_rect(w()->infoBar[2], {400, 317, 144, 167}, 0.0f);
  EXPECT_EQ(rgba(w()->infoBar[2]), "255,255,255,255");
  log.clear();
  func_00221b60();
  // No window: the info bar, the hidden rows, then the confirmed skill with its icon additive.
  EXPECT_EQ(list_part(), (std::vector<std::string>{"q66", "q66", "q66", "q35", "q35", "text n00", "q48+", "qfont", "qfont",
                                                   "qfont", "q43/6", "text n05", "q48+", "qfont", "qfont", "qfont",
                                                   "q43/6"}));
}

TEST_F(BcmPanelList, ItemRowsAndTheConfirmedItem) {
  w()->rowCount = 2;
  w()->entryCount = 2;
  w()->cursor = 1;
  for (int r = 0; r < 2; ++r) {
    w()->rows.items[r].name = text(r);
    w()->rows.items[r].stock = 3 + r;
  }
  bcmPanelOpenItemList();
  draw(2);
  log.clear();
  draw(1);
  // Item names start at 2640 / 16 = 165, further left than the skill names at 199. Rows are 26
  // pixels apart, which is 208 in these units.
  EXPECT_EQ(entries("at n"), (std::vector<std::string>{"at n00 2640 2048", "at n01 2640 2256"}));
  EXPECT_EQ(entries("colour n"), (std::vector<std::string>{"colour n00 ccccccff", "colour n01 ffffffff"}));
  const BcmPanelItemRow& r1 = w()->rows.items[1];
  // Row 1 has its origin at 237 + 26 = 263, so the count mark lies 31 below it and the row's mark
  // 16 below.
  expect_rect(r1.countMark, {332, 294, 90, 140}, 0.0f);
  EXPECT_EQ(entries("right " + quad_at(r1.countDigits)),
            std::vector<std::string>{"right " + quad_at(r1.countDigits) + " 2 4 1 at 353 292"});
  EXPECT_EQ(rgba(r1.countDigits[1]), "255,255,255,255");
  EXPECT_EQ(rgba(w()->rows.items[0].countDigits[0]), "90,90,90,255");
  expect_rect(r1.mark, {94, 279, 62, 126}, 0.0f);
  EXPECT_EQ(rgba(r1.mark), "199,211,227,255");
  EXPECT_EQ(rgba(w()->rows.items[0].mark), "68,78,80,255");

  BcmPanelItemRow& c = w()->confirmed.item;
  c.name = text(7);
  c.stock = 12;
  FUN_0022C0E0();
  log.clear();
  draw(1);
  // Rows 0 and 1 keep their grey and white with alpha 00, while the confirmed item in list 7 is
  // opaque.
  EXPECT_EQ(entries("colour n"), (std::vector<std::string>{"colour n00 cccccc00", "colour n01 ffffff00", "colour n07 ffffffff"}));
  EXPECT_EQ(entries("at n07"), std::vector<std::string>{"at n07 2640 2664"});
  expect_rect(c.countMark, {332, 347, 90, 140}, 0.0f);
  EXPECT_EQ(entries("right " + quad_at(c.countDigits)),
            std::vector<std::string>{"right " + quad_at(c.countDigits) + " 2 12 1 at 353 345"});
  EXPECT_EQ(rgba(c.mark), "6,26,0,255");
  expect_rect(c.mark, {94, 330, 62, 126}, 0.0f);
  log.clear();
  func_00221b60();
  const auto row = [](int k) {
    return std::vector<std::string>{"text " + nm(k), "q40", "qfont", "qfont", "q26/6"};
  };
  // The confirmed item comes last and uses the same sequence of quads as a row, with two digit
  // places instead of a skill's three.
  EXPECT_EQ(list_part(), (std::vector<std::string>{"q66", "q66", "q66", "q35", "q35"} + row(0) + row(1) + row(7)));
  // Hiding the confirmed item brings back the window and the rows.
  FUN_0022C1D0();
  frame();
  // Two entries fit without scrolling, so no thumb follows the window pieces.
  EXPECT_EQ(list_part(), (kWindowPieces + repeat("q44", 8) + std::vector<std::string>{"q35", "q35"} + row(0) + row(1)));
}

TEST_F(BcmPanelList, SemblanNamesKeepTheirOwnColourAndTheMarksSitBelowTheRows) {
  w()->rowCount = 2;
  w()->entryCount = 2;
  const GuestAddress coloured = text(0), plain = text(1);
  // One list gets a node with a colour and the other stays empty. The name takes red, green and
  // blue from the first node, and its last byte is replaced by the row's fade: 0x12345678 becomes
  // 12345655 at a third. Without a node the name falls back to white.
  frList(coloured)->first = kNodes;
  frNode(kNodes)->colour = 0x12345678;
  frNode(kNodes)->next = 0;
  w()->rows.semblans[0].name = coloured;
  w()->rows.semblans[1].name = plain;
  w()->rows.semblans[0].level = 7;
  w()->rows.semblans[1].level = 42;
  bcmPanelOpenSemblanList();
  w()->subState = 4;  // a Semblan list's rows do not hide behind a confirmed entry
  draw(1);  // u = 1: rows a third opaque
  EXPECT_EQ(entries("colour n"), (std::vector<std::string>{"colour n00 12345655", "colour n01 ffffff55"}));
  // Put back before the remaining steps, so the open list is checked in its ordinary state.
  w()->subState = 0;
  draw(2);
  log.clear();
  draw(1);
  EXPECT_EQ(entries("at n"), (std::vector<std::string>{"at n00 2896 2048", "at n01 2896 2256"}));
  EXPECT_EQ(entries("colour n"), (std::vector<std::string>{"colour n00 123456ff", "colour n01 ffffffff"}));
  const BcmPanelSemblanRow& r1 = w()->rows.semblans[1];
  expect_rect(r1.mark, {97, 293, 146, 168}, 0.0f);
  // Row 1 is not under the cursor and is greyed; row 0 is, and gets the brighter colour checked
  // next.
  EXPECT_EQ(rgba(r1.mark), "90,90,90,255");
  EXPECT_EQ(rgba(w()->rows.semblans[0].mark), "245,245,255,255");
  EXPECT_EQ(entries("centre " + quad_at(r1.levelDigits)),
            std::vector<std::string>{"centre " + quad_at(r1.levelDigits) + " 2 42 1 at 133 293"});
  EXPECT_EQ(rgba(r1.levelDigits[0]), "90,90,90,255");
  expect_rect(w()->cursorBar[0], {85, 256, 82, 136}, 0.0f);  // frame 36's size
  // These two come from other sets, frame 19 of set 3 and frame 75 of set 1, and are submitted
  // after the rows.
  expect_rect(w()->rows.marks.semblanMarks[0], {302, 363, 48, 119}, 0.0f);
  expect_rect(w()->rows.marks.semblanMarks[1], {325, 363, 160, 175}, 0.0f);
  log.clear();
  func_00221b60();
  EXPECT_EQ(list_part(), (kWindowPieces + repeat("q44", 8) +
                             std::vector<std::string>{"q35", "q35", "text n00", "q68", "qfont", "qfont", "text n01", "q68",
                                                      "qfont", "qfont", "q19/3", "q75/1"}));
}

TEST_F(BcmPanelList, TooManyExtraRowsSubmitNoStripes) {
  bcmPanelOpenItemList();
  draw(3);
  for (const int32_t extra : {0, 1, 2, 3}) {
    w()->extraRows = extra;
    log.clear();
    FUN_00227800();
    // Four rows plus two extra use 12 stripes, two per row. A third extra row would need 14, and
    // then none are submitted, not even those of the first six rows.
    EXPECT_EQ(std::count(log.begin(), log.end(), "q44"), extra > 2 ? 0 : 2 * (4 + extra)) << extra;
  }
}

// ---- The tactics list and its sub-window ----

// Six operation rows: four members (the second locked), all members, support.
void plant_tactics() {
  const int32_t kinds[6] = {0, 0, 0, 0, 1, 2};
  w()->rowCount = 6;
  w()->entryCount = 6;
  // Six rows against the usual four. The value has to match the row count for the window to grow
  // by the right height.
  w()->extraRows = 2;
  for (int r = 0; r < 6; ++r) {
    BcmPanelOperationRow& o = w()->rows.operations[r];
    o.kind = kinds[r];
    o.name = text(r);
    // The all-members row has no tactic text, so its list address is 0 and the colour checks leave
    // row 4 out. Tactic lists are numbered 10 above their row.
    o.tactic = kinds[r] == 1 ? 0 : text(10 + r);
    o.dimmed = r == 1;
  }
}

TEST_F(BcmPanelList, TacticsRowsGrowTheWindowAndColourMembersSupportAndLockedRows) {
  plant_tactics();
  bcmPanel00222fa0();
  draw(3);
  // Two extra rows: the window is 52 pixels taller, upwards.
  EXPECT_EQ(w()->listTop, 185.0f);
  expect_rect(w()->listPieces[0], {49, 189, 70, 130}, 0.0f);
  expect_rect(w()->listPieces[1], {49, 312, 72, 131}, 0.0f);
  expect_rect(w()->listPieces[6], {49, 260, 72, 52}, 0.0f);
  expect_rect(w()->listPieces[8], {197, 260, 82, 52}, 0.0f);
  expect_rect(w()->listScroll[1], {58, 339, 88, 139}, 0.0f);
  expect_rect(w()->listScroll[2], {58, 230, 86, 109}, 0.0f);
  // The locked row keeps its half-transparent white even with the cursor on it. The support row is
  // green and turns to a lighter green under the cursor.
  const struct {
    int32_t cursor;
    std::vector<std::string> colours;  // name colour of rows 0 to 5
  } cases[] = {
      {0, {"ffffffff", "ffffff80", "ccccccff", "ccccccff", "ccccccff", "64cc64ff"}},
      {1, {"ccccccff", "ffffff80", "ccccccff", "ccccccff", "ccccccff", "64cc64ff"}},
      {4, {"ccccccff", "ffffff80", "ccccccff", "ccccccff", "ffffffff", "64cc64ff"}},
      {5, {"ccccccff", "ffffff80", "ccccccff", "ccccccff", "ccccccff", "beffd2ff"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cursor);
    w()->cursor = c.cursor;
    log.clear();
    draw(1);
    for (int r = 0; r < 6; ++r) {
      const std::string n = nm(r);
      EXPECT_EQ(entries("colour " + n + " "), std::vector<std::string>{"colour " + n + " " + c.colours[r]}) << r;
      if (r != 4) {  // the tactic text takes the name's colour
        const std::string t = nm(10 + r);
        EXPECT_EQ(entries("colour " + t), std::vector<std::string>{"colour " + t + " " + c.colours[r]}) << r;
      }
    }
    // The first bar position is the raised top plus 19, 185 + 19 = 204.
    expect_rect(w()->cursorBar[0], {85, 204.0f + 26 * c.cursor, 82, 136}, 0.0f);
  }
  EXPECT_EQ(entries("at n00 "), std::vector<std::string>{"at n00 1424 1632"});
  EXPECT_EQ(entries("at n10"), std::vector<std::string>{"at n10 3520 1632"});
  EXPECT_EQ(entries("at n04 "), std::vector<std::string>{"at n04 3200 2464"});  // centred: 220.5 - 41 / 2
  expect_rect(w()->rows.operations[0].quads[0], {209, 213, 104, 147}, 0.0f);
  // The all-members row has two pairs of quads, frame 41 on the left and frame 42 on the right,
  // with 20 pixels between the quads of a pair.
  expect_rect(w()->rows.operations[4].quads[0], {117, 318, 92, 141}, 0.0f);
  expect_rect(w()->rows.operations[4].quads[1], {137, 318, 92, 141}, 0.0f);
  expect_rect(w()->rows.operations[4].quads[2], {291, 318, 94, 142}, 0.0f);
  expect_rect(w()->rows.operations[4].quads[3], {311, 318, 94, 142}, 0.0f);
  EXPECT_FALSE(w()->flags & kBcmPanelMarkerShown);

  // On the support row the cursor leaves the four member names unselected, so they all show the
  // subtractive blend in one submit.
  w()->cursor = 5;
  frame();
  // No thumb in the tactics list; six stripe pairs; names not under the cursor blend subtractively.
  const auto member = [](int r, bool on) {
    return std::vector<std::string>{"text " + nm(r) + (on ? "" : "-"), "text " + nm(10 + r),
                                    "q47"};
  };
  EXPECT_EQ(list_part(), (kWindowPieces + repeat("q44", 12) + std::vector<std::string>{"q35", "q35"} + member(0, false) +
                             member(1, false) + member(2, false) + member(3, false) +
                             std::vector<std::string>{"text n04", "q41", "q41", "q42", "q42"} + member(5, true)));
}

// The sub-window over member row 2 with four of six choices shown.
void plant_sub_window() {
  plant_tactics();
  w()->cursor = 2;
  // The four choices cover the colours: state 0 plain, state 1 half transparent, state 2 green.
  // The second plain one is under the sub cursor and shows white.
  const int32_t states[4] = {0, 0, 1, 2};
  for (int r = 0; r < 4; ++r) {
    w()->subRows[r].state = states[r];
    w()->subRows[r].name = text(20 + r);
  }
  // Six choices for four visible rows, so the sub-window has a thumb until a test lowers this.
  w()->subEntryCount = 6;
  w()->subRowCount = 4;
  w()->subCursor = 1;
  w()->headerTexts[0] = text(30);
  w()->headerTexts[1] = text(31);
}

TEST_F(BcmPanelList, TheSubWindowFadesInWhileTheListSlidesUpAndLeft) {
  plant_sub_window();
  bcmPanel00222fa0();
  draw(3);
  FUN_002254A0();
  log.clear();
  draw(1);  // m = 1
  // After one step of six: 38 - 31.83 = 6.17 across, and 237 - 11 - 43.33 = 182.67 down. Two
  // movements add up in the height: the slide of 66 upwards and the extra 52 for the two added
  // rows, which shrinks to nothing.
  const float o = 38.0f - 191.0f / 6, v = 237.0f - 66.0f / 6 - 52.0f * 5 / 6;
  EXPECT_NEAR(w()->listX, o, 1e-4);
  EXPECT_NEAR(w()->listTop, v, 1e-3);
  // Red goes a sixth of the way from 255 to 40, giving 219.17, and alpha a sixth from 255 to 204,
  // giving 246.5; both are cut to whole numbers by the helper.
  EXPECT_EQ(rgba(w()->listPieces[0]), "219,219,217,246");  // dimming towards (40, 40, 30) at 80 percent
  // The frame starts at 255 / 6 = 42.5, while the scroll bar and the thumb are opaque from the
  // first step.
  EXPECT_EQ(rgba(w()->subPieces[0]), "255,255,255,42");
  EXPECT_EQ(rgba(w()->subScroll[0]), "255,255,255,255");
  EXPECT_EQ(rgba(w()->subThumb), "255,255,255,255");
  EXPECT_EQ(w()->cursorBar[0].v[0].a, 0.0f);  // the tactics rows vanish at once
  EXPECT_EQ(entries("colour n00 "), std::vector<std::string>{"colour n00 cccccc00"});
  EXPECT_TRUE(w()->flags & kBcmPanelMarkerShown);
  EXPECT_EQ(rgba(w()->operationMarker), "255,255,255,255");
  expect_rect(w()->operationMarker, {o + 178, v + 55, 104, 147});
  // While open, the first header's position is truncated after scaling; the second's before.
  const auto at = [](float x, float y) { return std::to_string(qzpc_ee_ftoi(x)) + " " + std::to_string(qzpc_ee_ftoi(y)); };
  EXPECT_EQ(entries("at n30"), std::vector<std::string>{"at n30 " + at((o + 171) * 16, (v + 19) * 8)});
  EXPECT_EQ(entries("at n31"), std::vector<std::string>{"at n31 " + std::to_string(qzpc_ee_ftoi(o + 198) * 16) + " " +
                                                           std::to_string(qzpc_ee_ftoi(v + 45) * 8)});
  EXPECT_EQ(entries("colour n30"), std::vector<std::string>{"colour n30 ff9d9d2a"});
  EXPECT_EQ(entries("colour n31"), std::vector<std::string>{"colour n31 ffffff2a"});

  // Steps 2 to 5. Clearing before the sixth leaves one layout in the log.
  draw(4);
  log.clear();
  draw(1);  // m = 6: open
  // 38 - 191 = -153, so the list's left part has moved past the screen's left edge.
  EXPECT_EQ(w()->listX, -153.0f);
  EXPECT_EQ(w()->listTop, 171.0f);  // the extra height has collapsed
  EXPECT_EQ(rgba(w()->listPieces[8]), "40,40,30,204");
  // The sub-window opens where the list used to rest, so its left pieces match the list's first
  // resting place. It is narrower: the right-hand pieces start at 239 instead of 279. Row 1 is
  // selected, which puts the sub cursor bar at 256 + 26 = 282.
  const struct {
    const BpQuad* quad;
    Rect at;
  } cases[] = {
      {&w()->subPieces[0], {49, 241, 70, 130}},   {&w()->subPieces[1], {49, 312, 72, 131}},
      {&w()->subPieces[2], {239, 241, 74, 132}},  {&w()->subPieces[3], {239, 312, 76, 133}},
      {&w()->subPieces[4], {119, 241, 42, 130}},  {&w()->subPieces[5], {121, 312, 42, 131}},
      {&w()->subScroll[0], {58, 269, 86, 138}},   {&w()->subScroll[1], {58, 339, 88, 139}},
      {&w()->subScroll[2], {58, 285, 86, 54}},    {&w()->subStripes[0], {85, 280, 98, 144}},
      {&w()->subStripes[7], {183, 358, 276, 144}}, {&w()->subCursorBar[0], {85, 282, 82, 136}},
      {&w()->subCursorBar[1], {167, 282, 276, 136}}, {&w()->subRows[3].mark, {124, 344, 92, 141}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(quad_at(c.quad));
    expect_rect(*c.quad, c.at, 0.0f);
    EXPECT_EQ(rgba(*c.quad), "255,255,255,255");
  }
  EXPECT_EQ(w()->subX, 38.0f);
  EXPECT_EQ(w()->subTop, 237.0f);
  const std::vector<std::string> names = {"at n20 2256 2048", "at n21 2256 2256", "at n22 2256 2464",
                                          "at n23 2256 2672"};
  EXPECT_EQ(entries("at n2"), names);
  EXPECT_EQ(entries("colour n2"), (std::vector<std::string>{"colour n20 ccccccff", "colour n21 ffffffff",
                                                           "colour n22 ffffff7f", "colour n23 64cc64ff"}));
  w()->subCursor = 3;
  log.clear();
  draw(1);
  EXPECT_EQ(entries("colour n23"), std::vector<std::string>{"colour n23 beffd2ff"});
  // Restored so that the submit below runs with the same choice selected as before.
  w()->subCursor = 1;

  frame();
  // The marker (a member row is edited) and the headers, the rows; then the sub-window over them
  // with the list's cursor bar, the sub cursor bar, the sub rows and (six choices) the thumb.
  const auto member = [](int r) {  // row 2 is under the cursor
    return std::vector<std::string>{"text " + nm(r) + (r == 2 ? "" : "-"), "text " + nm(10 + r), "q47"};
  };
  // The tactics rows are still submitted while they are invisible, so they stay in the expected
  // order.
  const std::vector<std::string> rows = member(0) + member(1) + member(2) + member(3) +
                                        std::vector<std::string>{"text n04", "q41", "q41", "q42", "q42"} + member(5);
  // Starts with the render state "9=2", which the closing test uses to tell whether the sub-window
  // was drawn.
  const std::vector<std::string> sub =
      std::vector<std::string>{"9=2", "q30", "q31", "q32", "q33", "q30", "q31", "q38", "q39", "q38"} + repeat("q44", 8) +
      std::vector<std::string>{"q35", "q35", "q35", "q35", "text n20", "q41", "text n21", "q41", "text n22", "q41",
                               "text n23", "q41", "q29"};
  const std::vector<std::string> head = {"q35", "q35", "q47", "text n30", "text n31"};
  EXPECT_EQ(list_part(), (kWindowPieces + repeat("q44", 12) + head + rows + sub));

  // No marker over a support row; no thumb when every choice shows.
  w()->markerRow = 5;
  w()->subEntryCount = 4;
  frame();
  const std::vector<std::string> part = list_part();
  // Skips the 12 window pieces and 12 stripes. The headers then follow the cursor bar directly,
  // with no marker quad (q47) between them.
  EXPECT_EQ(std::vector<std::string>(part.begin() + 24, part.begin() + 28),
            (std::vector<std::string>{"q35", "q35", "text n30", "text n31"}));
  EXPECT_EQ(std::count(part.begin(), part.end(), "q29"), 0);
}

TEST_F(BcmPanelList, ClosingTheSubWindowSlidesTheListBackAndBringsTheRowsIn) {
  plant_sub_window();
  bcmPanel00222fa0();
  draw(3);
  FUN_002254A0();
  // All six steps, so the closing starts from the fully open position of (-153, 171).
  draw(6);
  FUN_002255F0();
  log.clear();
  draw(1);  // m = 1 of the closing
  // The opening in reverse: the slide gives back 66 / 6 = 11 downwards while the extra height
  // returns by 52 / 6 = 8.67 upwards, so the top is at 173.33.
  const float o = -153.0f + 191.0f / 6, v = 171.0f + 66.0f / 6 - 52.0f / 6;
  EXPECT_NEAR(w()->listX, o, 1e-4);
  EXPECT_NEAR(w()->listTop, v, 1e-3);
  // The tactics rows vanish at once on opening but fade back in here, 255 / 6 cut to 42 after one
  // step.
  EXPECT_EQ(w()->cursorBar[0].v[0].a, 42.0f);
  // Five sixths of 255 is 212.5. The marker reads 213 where the sub-window's quads and text read
  // 212, so the two expected values differ on purpose.
  EXPECT_EQ(rgba(w()->operationMarker), "255,255,255,213");
  EXPECT_TRUE(w()->flags & kBcmPanelMarkerShown);
  EXPECT_EQ(rgba(w()->subPieces[0]), "255,255,255,212");
  EXPECT_EQ(entries("colour n21"), std::vector<std::string>{"colour n21 ffffffd4"});
  // Closing: both headers' coordinates are truncated to whole pixels first.
  EXPECT_EQ(entries("at n30"), std::vector<std::string>{"at n30 " + std::to_string(qzpc_ee_ftoi(o + 171) * 16) + " " +
                                                           std::to_string(qzpc_ee_ftoi(v + 19) * 8)});
  log.clear();
  func_00221b60();
  EXPECT_EQ(std::count(log.begin(), log.end(), "text n20"), 1);  // the sub-window still draws

  draw(4);  // m = 5: the marker still shows
  EXPECT_TRUE(w()->flags & kBcmPanelMarkerShown);
  frame();  // m = 6: gone
  EXPECT_FALSE(w()->flags & kBcmPanelMarkerShown);
  EXPECT_EQ(w()->listX, 38.0f);
  // Back at the raised top for six rows, 237 - 52, and not at the 237 of a four-row list.
  EXPECT_EQ(w()->listTop, 185.0f);
  EXPECT_EQ(w()->cursorBar[0].v[0].a, 255.0f);
  EXPECT_EQ(rgba(w()->listPieces[0]), "255,255,255,255");
  const std::vector<std::string> part = list_part();
  // Neither the sub-window, the headers nor the choices are submitted once the closing has ended.
  EXPECT_EQ(std::count(part.begin(), part.end(), "9=2"), 0);
  EXPECT_EQ(std::count(part.begin(), part.end(), "text n30"), 0);
  EXPECT_EQ(std::count(part.begin(), part.end(), "text n20"), 0);
}

}  // namespace
