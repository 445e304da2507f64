// The result panels over planted base texture sets bound in the result resources and a planted
// number-font set, with stand-ins for the data store and the font system and a recording draw
// seam: initialisation and set-up, the entrance and exit timelines of the elements (console-float
// patterns of the slides, fades and bands), the drop rows, the digit helpers, the draw order and
// the life cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/process.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Battle/Result/bp_ifont.h"
#include "Main/Battle/Result/br_panel.h"
#include "Main/Battle/Result/br_res.h"
#include "Main/OpEd/op_draw.h"
#include "Presentation/camp_resources.h"
#include "Presentation/spr_set.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_raster.h"

namespace {

constexpr GuestAddress kB0 = 0x1D10000, kB1 = 0x1D14000;  // base sets, their rasters 0x2000 in
constexpr GuestAddress kFont = 0x1D1D000, kFontRaster = 0x1D1F000, kCamera = 0x1D1F800;
constexpr GuestAddress kRes = 0x1D20000, kPanel = 0x1D21000, kNames = 0x1D30000;
constexpr GuestAddress kHeroList = 0x1D31000, kRowList = 0x1D31100;  // row i: kRowList + 0x10 i
constexpr uint32_t kRasterBytes = 0x40;

std::vector<int> gAsserts;
void on_assert(const char* source, int line) {
  if (std::string(source) == "src/Main/Battle/Result/br_panel") gAsserts.push_back(line);
}

struct Size {
  int32_t w, h;
};
// Base set 0: the label (2) 41 wide, frame 0 101 wide, the bar (4) 9 high, frame 6 27 high,
// frame 7 33 high.
Size b0_size(uint32_t n) {
  switch (n) {
    case 0: return {101, 60};
    case 2: return {41, 18};
    case 4: return {200, 9};
    case 6: return {50, 27};
    case 7: return {70, 33};
    default: return {20 + int32_t(n), 10 + int32_t(n % 3)};
  }
}
// Base set 1: digits 0..9 and 13..22 are 14 x 20, marks 10 and 11 are 24 x 24.
Size b1_size(uint32_t n) { return n == 10 || n == 11 ? Size{24, 24} : Size{14, 20}; }

// A set whose frame n draws from raster n (256 x 256) at texel x 4n, y 2.
void plant_set(GuestAddress at, uint32_t frames, Size (*size)(uint32_t)) {
  auto* set = qz_guest_ptr<BpTexSet>(at);
  std::memset(set, 0, 0x2000 + frames * kRasterBytes);
  set->frames = at + sizeof(BpTexSet);
  set->frameCount = frames;
  set->rasters = set->frames + frames * sizeof(BpTexFrame);
  set->rasterCount = frames;
  for (uint32_t n = 0; n < frames; ++n) {
    const GuestAddress r = at + 0x2000 + n * kRasterBytes;
    qz_guest_write32(set->rasters + 4 * n, r);
    qz_guest_ptr<SgRaster>(r)->width = 256;
    qz_guest_ptr<SgRaster>(r)->height = 256;
    auto* f = qz_guest_ptr<BpTexFrame>(set->frames) + n;
    f->set = at;
    f->rasterIndex = n;
    f->width = size(n).w, f->height = size(n).h;
    f->x = 4 * int32_t(n), f->y = 2;
    std::memset(f->colors, 128, sizeof f->colors);
  }
}

// Number-font set 1: digit d is frame d + 11, 8 x 12 texels.
void plant_font() {
  std::memset(qz_g2h(kFont), 0, 0x2000);
  auto* set = qz_guest_ptr<SprSet>(kFont);
  set->state = kSprSetLoaded;
  set->frameTable = kFont + 0x100;
  set->frameCount = 21;
  set->rasters[0] = kFontRaster;
  auto* frames = qz_guest_ptr<SprFrame>(set->frameTable);
  for (int d = 0; d < 10; ++d) {
    SprFrame& f = frames[kBpIFontDigitFrame + d];
    f.left = 8 * d, f.top = 0, f.right = 8 * d + 8, f.bottom = 12;
  }
  auto* r = qz_guest_ptr<SgRaster>(kFontRaster);
  std::memset(r, 0, sizeof *r);
  r->width = 128, r->height = 16;
  qz_guest_write32(kCampSharedSprSets + 4 * kBrPanelNumberFont, kFont);
}

std::string raster_name(uint32_t r) {
  if (r == 0) return "none";
  if (r == kFontRaster) return "font";
  const struct {
    GuestAddress set;
    const char* name;
  } sets[] = {{kB0, "B0."}, {kB1, "B1."}};
  for (const auto& s : sets)
    if (r >= s.set + 0x2000 && r < s.set + 0x4000) return s.name + std::to_string((r - s.set - 0x2000) / kRasterBytes);
  return "?";
}

// ---- The data store and the font system ----
int32_t gLevel = 7;
uint32_t gScenario = 0;
std::vector<std::string> gLog;  // font calls and draw calls in order
struct ListState {
  int32_t x = 0, y = 0;
  uint32_t colour = 0;
  float depth = 0;
};
ListState gLists[4];  // hero, rows 0..2
int list_index(GuestAddress list) {
  if (list == kHeroList) return 0;
  for (int i = 0; i < 3; ++i)
    if (list == kRowList + 0x10u * i) return i + 1;
  return -1;
}
std::string list_name(GuestAddress list) {
  const int i = list_index(list);
  return i == 0 ? "hero" : i > 0 ? "row" + std::to_string(i - 1) : "?";
}
int gRowsMade = 0;

int32_t level(int32_t id) { return id == 1 ? gLevel : -1; }
uint32_t scenario_mode() { return gScenario; }
const char* given_name(int32_t id) { return id == 1 ? static_cast<const char*>(qz_g2h(kNames)) : nullptr; }
// Item names are planted as "item<id>" at kNames + 0x100 + 0x20 id for ids below 64.
const char* item_name(int32_t id, int32_t cell) {
  gLog.push_back("item " + std::to_string(id) + " " + std::to_string(cell));
  return static_cast<const char*>(qz_g2h(kNames + 0x100 + 0x20 * uint32_t(id & 63)));
}
uint16_t set_flags(uint16_t b) {
  gLog.push_back("font set " + std::to_string(b));
  return 0;
}
uint16_t clear_flags(uint16_t b) {
  gLog.push_back("font clear " + std::to_string(b));
  return 0;
}
GuestAddress text_create(GuestAddress text, uint8_t slot, uint8_t palette, uint8_t effect, GuestAddress list) {
  const std::string name = static_cast<const char*>(qz_g2h(text));
  gLog.push_back("create " + name + " " + std::to_string(slot) + " " + std::to_string(palette) + " " +
                 std::to_string(effect) + " " + std::to_string(list));
  return name == "Aren" ? kHeroList : kRowList + 0x10u * uint32_t(gRowsMade++);
}
void text_position(GuestAddress list, int32_t x, int32_t y) {
  if (int i = list_index(list); i >= 0) gLists[i].x = x, gLists[i].y = y;
}
void text_color(GuestAddress list, uint32_t colour) {
  if (int i = list_index(list); i >= 0) gLists[i].colour = colour;
}
void text_depth(GuestAddress list, float depth) {
  if (int i = list_index(list); i >= 0) gLists[i].depth = depth;
}
int32_t text_draw(GuestAddress list, int32_t mode) {
  gLog.push_back("text " + list_name(list) + " " + std::to_string(mode));
  return 0;
}
GuestAddress text_release(GuestAddress list) {
  gLog.push_back("release " + list_name(list));
  return list;
}
const BrPanelCalls kCalls = {level,       scenario_mode, given_name,    item_name,  set_flags,  clear_flags,
                             text_create, text_position, text_color,    text_depth, text_draw,  text_release};

// Draw calls: states, rasters and quads by field name (a quad's two triangles make one entry).
std::string quad_name(const SgIm2DVertex* v) {
  const BrPanelWork* w = brPanelGetWork();
  std::vector<std::pair<const BpQuad*, std::string>> fields = {
      {&w->frame0Quad, "f0"},       {&w->frame5Quad, "f5"},     {&w->frame3Quad, "f3"},
      {&w->expLabelQuad, "label"},  {&w->expBarQuad, "bar"},    {&w->frame6Quad, "f6"},
      {&w->frame9QuadA, "f9a"},     {&w->frame8Quad, "f8"},     {&w->frame9QuadB, "f9b"},
      {&w->frame7Quad, "f7"},       {&w->backBandQuad, "back"}, {&w->darkBandQuad, "dark"},
      {&w->lightBandQuad, "light"}, {&w->screenQuad, "screen"}};
  for (int i = 0; i < 2; ++i) fields.push_back({&w->levelDigitQuads[i], "lv" + std::to_string(i)});
  for (int i = 0; i < 7; ++i) fields.push_back({&w->expDigitQuads[i], "exp" + std::to_string(i)});
  for (int r = 0; r < 3; ++r) {
    const std::string p = "r" + std::to_string(r) + ".";
    fields.push_back({&w->rows[r].barQuad, p + "bar"});
    fields.push_back({&w->rows[r].countMarkQuad, p + "mark"});
    fields.push_back({&w->rows[r].countDigitQuads[0], p + "n0"});
    fields.push_back({&w->rows[r].countDigitQuads[1], p + "n1"});
    fields.push_back({&w->rows[r].kindQuad, p + "kind"});
  }
  for (const auto& [q, name] : fields)
    if (reinterpret_cast<const SgIm2DVertex*>(q) == v) return name;
  return "?";
}
void render_state(uint32_t s, uint32_t v) {
  gLog.push_back(s == kOpStateRaster ? "raster " + raster_name(v) : std::to_string(s) + "=" + std::to_string(v));
}
int gs_state(int32_t s, uint32_t v) {
  gLog.push_back(s == 3 && v == 0x717FB ? "gs3" : s == 2 && v == 0x44 ? "gs2" : "gs?");
  return 1;
}
void triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) {
  const std::string name = quad_name(v);
  if (n == 4 && a == 0 && b == 1 && c == 2) return gLog.push_back(name);
  if (n == 4 && a == 0 && b == 2 && c == 3 && !gLog.empty() && gLog.back() == name) return;
  gLog.push_back("tri " + name);
}
const OpDrawCalls kDraw = {render_state, gs_state, triangle};

class BrPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    plant_set(kB0, 12, b0_size);
    plant_set(kB1, 23, b1_size);
    plant_font();
    std::memset(qz_g2h(kNames), 0, 0x1000);
    std::strcpy(static_cast<char*>(qz_g2h(kNames)), "Aren");
    for (uint32_t id = 0; id < 64; ++id)
      std::snprintf(static_cast<char*>(qz_g2h(kNames + 0x100 + 0x20 * id)), 0x20, "item%u", id);
    std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
    qz_guest_ptr<SgCamera>(kCamera)->nearPlane = 2.0f;
    qz_guest_ptr<SgCamera>(kCamera)->farPlane = 1000.0f;
    qz_guest_write32(kwln::kMainCamera, kCamera);
    const float near_z = 10.0f;
    std::memcpy(qz_g2h(kBpNearScreenZ), &near_z, 4);
    auto* res = qz_guest_ptr<BrResWork>(kRes);
    std::memset(res, 0, sizeof *res);
    brResInit(res);
    res->contentFlags = kBrResBaseSet0 | kBrResBaseSet1;
    res->baseTextures[0] = kB0, res->baseTextures[1] = kB1;
    // The owner does not clear the record.
    std::memset(qz_g2h(kPanel), 0x5A, sizeof(BrPanelWork));
    w_ = qz_guest_ptr<BrPanelWork>(kPanel);
    gLevel = 7, gScenario = 0, gRowsMade = 0;
    gAsserts.clear(), gLog.clear();
    for (ListState& l : gLists) l = ListState{};
    Q_AssertObserve(on_assert);
    opDrawUseCalls(&kDraw);
    brPanelUseCalls(&kCalls);
    brPanelInit(w_);
  }
  void TearDown() override {
    if (brPanelGetWork()) brPanelShutdown();
    brPanelUseCalls(nullptr);
    opDrawUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    qz_guest_write32(kCampSharedSprSets + 4 * kBrPanelNumberFont, 0);
    qz_guest_write32(kwln::kMainCamera, 0);
    qz_guest_ptr<BrResWork>(kRes)->contentFlags = 0;
    brResShutdown();
  }
  // Sets the panels up with `rows` rows (item ids 3, 0x10005, 7; counts 9, 10, 42).
  void set_up(int32_t rows, int32_t exp = 1234, uint32_t flags = 0) {
    BrResultPanelData d{};
    d.flags = flags;
    d.rowCount = rows;
    d.heroExp = exp;
    const BrResultPanelRow r[3] = {{0, 3, 9}, {1, 0x10005, 10}, {0, 7, 42}};
    for (int i = 0; i < 3; ++i) d.rows[i] = r[i];
    brPanel00234a00(&d);
  }
  void updates(int n) {
    for (int i = 0; i < n; ++i) brPanel00235010();
  }
  QzpcEeFloatModeScope float_mode_;
  BrPanelWork* w_ = nullptr;
};

uint32_t bits(float f) { return qzpc_ee_bits(f); }
float alpha(const BpQuad& q) { return q.v[2].a; }
float texel_u(const BpQuad& q) { return q.v[0].u * 256.0f; }
void expect_corners(const BpQuad& q, const std::vector<uint32_t>& want) {
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bits(q.v[i].x), want[2 * i]);
    EXPECT_EQ(bits(q.v[i].y), want[2 * i + 1]);
  }
}

TEST_F(BrPanelTest, InitBuildsTheHeroNameListAndTheScreenQuad) {
  const std::vector<std::string> want = {"font set 1", "font clear 2", "create Aren 1 6 0 0", "font clear 1", "font set 2"};
  EXPECT_EQ(gLog, want);
  EXPECT_EQ(w_->heroNameList, kHeroList);
  EXPECT_EQ(gLists[0].colour, 0x00FFFFFFu);
  EXPECT_EQ(bits(gLists[0].depth), bits(qzpc_ee_sub(10.0f, func_0021ea00(40))));
  EXPECT_EQ(w_->flags, 0u);
  EXPECT_EQ(w_->rowCount, 0);
  EXPECT_EQ(w_->screenQuad.v[2].x, 640.0f);
  EXPECT_EQ(w_->screenQuad.v[2].y, 448.0f);
  EXPECT_EQ(w_->screenQuad.v[1].a, 0.0f);
  EXPECT_EQ(bits(w_->screenQuad.v[0].z), bits(func_0021ea00(10)));
  EXPECT_EQ(brPanelGetWork(), w_);
  // The level is the low 8 bits of the data store's.
  brPanelShutdown();
  gLevel = 0x105;
  brPanelInit(w_);
  EXPECT_EQ(w_->level, 5);
}

TEST_F(BrPanelTest, SetUpTakesTheDataAndLeavesOnlyTheRowBarsVisible) {
  gLog.clear();
  set_up(2, 1234, kBrResultExpBonus);
  EXPECT_EQ(w_->flags, kBrPanelSetUp | kBrPanelHasRows | kBrPanelExpBonus);
  EXPECT_EQ(w_->state, kBrPanelHidden);
  EXPECT_EQ(w_->expAmount, 1234);
  EXPECT_EQ(w_->rowCount, 2);
  EXPECT_EQ(w_->rows[1].isKeyItem, 1);
  EXPECT_EQ(w_->rows[1].itemId, 0x10005);
  EXPECT_EQ(w_->rows[1].count, 10);
  // Names by the low 16 bits of the item ids, built with proportional widths.
  const std::vector<std::string> font = {"font set 1", "font clear 2", "item 3 0", "create item3 1 6 0 0",
                                         "item 5 0", "create item5 1 6 0 0", "font clear 1", "font set 2"};
  EXPECT_EQ(gLog, font);
  EXPECT_EQ(bits(gLists[2].depth), bits(gLists[0].depth));
  // Experience digits from the left: "1234" as frames 14, 15, 16, 17 of base set 1; the rest keep theirs.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(texel_u(w_->expDigitQuads[i]), 4.0f * (14 + i));
  EXPECT_EQ(bits(w_->expDigitQuads[4].v[0].u), 0x5A5A5A5Au);
  EXPECT_EQ(bits(w_->expDigitQuads[0].v[0].z), bits(func_0021ea00(40)));
  // Counts 9 and 10: frames 9, then 1 and 0; kind marks 10 and 11.
  EXPECT_EQ(texel_u(w_->rows[0].countDigitQuads[0]), 36.0f);
  EXPECT_EQ(texel_u(w_->rows[1].countDigitQuads[0]), 4.0f);
  EXPECT_EQ(texel_u(w_->rows[1].countDigitQuads[1]), 0.0f);
  EXPECT_EQ(texel_u(w_->rows[0].kindQuad), 40.0f);
  EXPECT_EQ(texel_u(w_->rows[1].kindQuad), 44.0f);
  // The bonus shows frame 10 in place of frame 8, at (141, 1); decorations at layer 30.
  EXPECT_EQ(texel_u(w_->frame8Quad), 40.0f);
  EXPECT_EQ(bits(w_->frame7Quad.v[0].z), bits(func_0021ea00(30)));
  // Hidden: every element transparent or without area but the row bars.
  for (const BpQuad* q : {&w_->frame0Quad, &w_->frame5Quad, &w_->frame3Quad, &w_->expLabelQuad, &w_->expBarQuad,
                          &w_->rows[0].countMarkQuad, &w_->rows[1].kindQuad, &w_->frame6Quad, &w_->frame8Quad,
                          &w_->levelDigitQuads[0], &w_->expDigitQuads[3]})
    EXPECT_EQ(alpha(*q), 0.0f);
  EXPECT_EQ(gLists[0].colour & 0xFF, 0u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(w_->rows[i].barQuad.v[2].x, 640.0f);
    EXPECT_EQ(alpha(w_->rows[i].barQuad), 255.0f);
  }
  expect_corners(w_->backBandQuad, std::vector<uint32_t>(8, 0));
  expect_corners(w_->darkBandQuad, std::vector<uint32_t>(8, 0));
  expect_corners(w_->lightBandQuad, std::vector<uint32_t>(8, 0));
  EXPECT_TRUE(gAsserts.empty());
  // A second set-up asserts.
  set_up(0);
  EXPECT_EQ(gAsserts, std::vector<int>{248});
  EXPECT_EQ(w_->flags & (kBrPanelHasRows | kBrPanelExpBonus), 0u);
}

TEST_F(BrPanelTest, EntranceTimelineOfTheTopElements) {
  set_up(0);
  brPanel00236280();
  EXPECT_EQ(w_->counter, 0);
  EXPECT_NE(brPanel00236340(), 0u);
  struct Case {
    int32_t n;
    uint32_t f0x;  // frame 0's x, its alpha 255 throughout
    uint32_t f5x;
    float f5a;
    int32_t nameX;  // in sixteenths
    uint32_t nameA;
    uint32_t expX;
    float expA;
    float barRight;
  };
  const Case cases[] = {
      {1, bits(482), bits(497), 0, 467 * 16, 0, bits(195), 0, 320},
      {3, 0x43E89555, bits(497), 0, 467 * 16, 0, 0x434B0000, 51, 640},
      {4, 0x43E02AAA, 0x43F02AAA, 42, 467 * 16, 0, 0x43530000, 102, 640},
      {7, 0x43C6EAAA, 0x43D72AAA, 170, 453 * 16, 85, bits(235), 255, 640},
      {10, bits(381), bits(397), 255, 433 * 16, 212, bits(235), 255, 640},
  };
  int32_t at = 0;
  for (const Case& c : cases) {
    updates(c.n - at);
    at = c.n;
    SCOPED_TRACE(c.n);
    EXPECT_EQ(w_->counter, c.n);
    EXPECT_EQ(bits(w_->frame0Quad.v[0].x), c.f0x);
    EXPECT_EQ(w_->frame0Quad.v[0].y, 55.0f);
    EXPECT_EQ(alpha(w_->frame0Quad), 255.0f);
    EXPECT_EQ(bits(w_->frame5Quad.v[0].x), c.f5x);
    EXPECT_EQ(alpha(w_->frame5Quad), c.f5a);
    EXPECT_EQ(gLists[0].x, c.nameX);
    EXPECT_EQ(gLists[0].y, 3112);
    EXPECT_EQ(gLists[0].colour, 0xFFFFFF00u | c.nameA);
    EXPECT_EQ(bits(w_->expDigitQuads[0].v[0].x), c.expX);
    EXPECT_EQ(w_->expDigitQuads[0].v[0].y, 154.0f);
    EXPECT_EQ(alpha(w_->expDigitQuads[6]), c.expA);
    EXPECT_EQ(alpha(w_->expLabelQuad), c.expA);
    EXPECT_EQ(w_->expBarQuad.v[1].x, c.barRight);
    EXPECT_EQ(w_->expBarQuad.v[2].y, 178.0f);
    EXPECT_EQ(alpha(w_->expBarQuad), 255.0f);
  }
  // At rest: the experience group centred on 304: "1234" (W = 92) and the 41-wide label.
  EXPECT_EQ(w_->expDigitQuads[3].v[0].x, 235.0f + 69.0f);
  EXPECT_EQ(w_->expDigitQuads[4].v[2].x, 235.0f);  // beyond the digits: no area
  EXPECT_EQ(w_->expLabelQuad.v[0].x, 332.0f);
  EXPECT_EQ(w_->expLabelQuad.v[0].y, 158.0f);
  EXPECT_EQ(w_->frame3Quad.v[0].x, 413.0f);
  EXPECT_EQ(w_->levelDigitQuads[0].v[0].x, 473.0f);  // level 7
  // The busy bit falls on the 11th update.
  EXPECT_NE(brPanel00236340(), 0u);
  updates(1);
  EXPECT_EQ(w_->counter, 10);
  EXPECT_EQ(brPanel00236340(), 0u);
}

TEST_F(BrPanelTest, LevelScenarioAndExperienceWidthMovePlaces) {
  const struct {
    int32_t level;
    uint32_t scenario;
    int32_t exp;
    float levelX;
    int32_t nameX;
    uint32_t expX;
  } cases[] = {
      {9, 0, 1234, 473, 433 * 16, bits(235)},
      {10, 0, 1234, 465, 433 * 16, bits(235)},
      {99, 2, 0, 465, 483 * 16, 0x4386C000},  // one digit: 304 - (28 + 41) / 2 = 269.5
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    brPanelShutdown();
    gLevel = c.level, gScenario = c.scenario;
    brPanelInit(w_);
    set_up(0, c.exp);
    brPanel00236280();
    updates(10);
    EXPECT_EQ(w_->levelDigitQuads[c.level < 10 ? 0 : 1].v[0].x, c.levelX);  // quad 0 the lowest digit
    EXPECT_EQ(gLists[0].x, c.nameX);
    EXPECT_EQ(bits(w_->expDigitQuads[0].v[0].x), c.expX);
  }
  EXPECT_TRUE(gAsserts.empty());
  // A level outside 1..99 asserts at each layout and is used as it is.
  brPanelShutdown();
  gLevel = 0;
  brPanelInit(w_);
  set_up(0);
  EXPECT_EQ(gAsserts, std::vector<int>{957});
}

TEST_F(BrPanelTest, DropRowsEnterOneAfterAnother) {
  set_up(3);
  brPanel00236280();
  updates(7);  // n = 7: row 0 at k = 2, row 1 at k = 1, row 2 at k = 0
  EXPECT_EQ(gLists[1].x, 160 * 16);
  EXPECT_EQ(gLists[1].y, 1680);
  EXPECT_EQ(gLists[1].colour, 0xFFFFFFAAu);
  EXPECT_EQ(bits(w_->rows[0].countMarkQuad.v[0].x), 0x43B3D555u);
  EXPECT_EQ(w_->rows[0].countMarkQuad.v[0].y, 221.0f);
  EXPECT_EQ(gLists[2].x, 117 * 16);
  EXPECT_EQ(gLists[2].y, 1920);
  EXPECT_EQ(bits(w_->rows[1].countMarkQuad.v[0].x), 0x439E2AABu);
  EXPECT_EQ(alpha(w_->rows[1].kindQuad), 85.0f);
  // Row 2 at k = 0: half-width bar, still hidden, 40 pixels left.
  EXPECT_EQ(w_->rows[2].barQuad.v[1].x, 320.0f);
  EXPECT_EQ(w_->rows[2].barQuad.v[0].y, 293.0f);
  EXPECT_EQ(alpha(w_->rows[2].barQuad), 255.0f);
  EXPECT_EQ(gLists[3].colour, 0xFFFFFF00u);
  EXPECT_EQ(w_->rows[2].kindQuad.v[0].x, 42.0f);
  updates(3);
  // n = 10: the third row has just arrived; counts 9 and 10 take different places.
  EXPECT_EQ(gLists[3].x, 114 * 16);
  EXPECT_EQ(gLists[3].colour, 0xFFFFFFFFu);
  EXPECT_EQ(w_->rows[0].countDigitQuads[0].v[0].x, 401.0f);
  EXPECT_EQ(w_->rows[1].countDigitQuads[0].v[0].x, 363.0f);
  EXPECT_EQ(w_->rows[1].countDigitQuads[1].v[0].x, 379.0f);  // 16 pixels per digit
  EXPECT_EQ(w_->rows[1].countDigitQuads[1].v[0].y, 251.0f);
  EXPECT_EQ(w_->rows[2].kindQuad.v[0].x, 82.0f);
  EXPECT_EQ(w_->rows[2].kindQuad.v[2].y, 289.0f);
  EXPECT_EQ(alpha(w_->rows[2].countDigitQuads[1]), 255.0f);
  // The busy bit clears as it does without rows.
  updates(1);
  EXPECT_EQ(brPanel00236340(), 0u);

  // The exit fades every row element out; the bars stay full width and opaque.
  brPanel002362e0();
  updates(10);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(alpha(w_->rows[i].kindQuad), 0.0f);
    EXPECT_EQ(gLists[i + 1].colour, 0xFFFFFF00u);
    EXPECT_EQ(w_->rows[i].barQuad.v[1].x, 640.0f);
    EXPECT_EQ(alpha(w_->rows[i].barQuad), 255.0f);
  }
}

TEST_F(BrPanelTest, ExitSlidesAndFadesTheTopElementsAndDecorations) {
  set_up(1, 1234, kBrResultExpBonus);
  brPanel00236280();
  updates(11);
  brPanel002362e0();
  updates(1);
  // n = 1: the decorations share one offset of 100 / 3.
  EXPECT_EQ(bits(w_->frame8Quad.v[0].x), bits(qzpc_ee_add(141.0f, 100.0f * qzpc_ee_div(1.0f, 3.0f))));
  EXPECT_EQ(alpha(w_->frame9QuadB), 170.0f);
  updates(2);
  // n = 3: frame 0 out by h x t with h = 101 / 2 = 50 in integers.
  EXPECT_EQ(bits(w_->frame0Quad.v[0].x), bits(396.0f));
  EXPECT_EQ(alpha(w_->frame0Quad), 178.0f);
  EXPECT_EQ(w_->frame6Quad.v[0].x, 121.0f);
  EXPECT_EQ(w_->frame6Quad.v[0].y, 88.0f);
  EXPECT_EQ(alpha(w_->frame6Quad), 0.0f);
  EXPECT_EQ(w_->frame8Quad.v[0].x, 241.0f);
  EXPECT_EQ(w_->frame8Quad.v[0].y, 101.0f);
  updates(7);
  EXPECT_EQ(w_->counter, 10);
  EXPECT_EQ(w_->frame0Quad.v[0].x, 431.0f);
  EXPECT_EQ(alpha(w_->frame0Quad), 0.0f);
  EXPECT_EQ(w_->frame5Quad.v[0].x, 497.0f);
  EXPECT_EQ(w_->frame3Quad.v[0].x, 453.0f);
  EXPECT_EQ(gLists[0].x, 467 * 16);
  EXPECT_EQ(gLists[0].colour, 0xFFFFFF00u);
  EXPECT_EQ(w_->expBarQuad.v[1].x, 640.0f);
  EXPECT_EQ(alpha(w_->expBarQuad), 0.0f);
  EXPECT_EQ(alpha(w_->expDigitQuads[0]), 0.0f);
}

TEST_F(BrPanelTest, DecorationsSlideInAlongTheDiagonal) {
  set_up(1);
  brPanel00236280();
  updates(2);
  // Frame 6 (27 high) at t = 2/5; the others wait 260 + 33 up and right.
  EXPECT_EQ(bits(w_->frame6Quad.v[0].x), 0x41F00000u);
  EXPECT_EQ(bits(w_->frame6Quad.v[0].y), 0xC1A80000u);
  EXPECT_EQ(w_->frame7Quad.v[0].x, 34.0f + 293.0f);
  EXPECT_EQ(w_->frame7Quad.v[0].y, 180.0f - 293.0f);
  updates(2);
  EXPECT_EQ(bits(w_->frame9QuadA.v[0].x), 0x43A3AAAAu);
  EXPECT_EQ(bits(w_->frame9QuadA.v[0].y), 0xC26D5554u);
  EXPECT_EQ(alpha(w_->frame9QuadA), 255.0f);
  updates(2);
  EXPECT_EQ(w_->frame6Quad.v[0].x, 21.0f);
  EXPECT_EQ(w_->frame6Quad.v[0].y, -12.0f);
  EXPECT_EQ(w_->frame8Quad.v[0].x, 158.0f);
  EXPECT_EQ(w_->frame8Quad.v[0].y, 44.0f);
  EXPECT_EQ(w_->frame9QuadB.v[0].x, 8.0f);
  EXPECT_EQ(w_->frame9QuadB.v[0].y, 260.0f);
}

TEST_F(BrPanelTest, BandCornersFollowTheConsoleFloatRules) {
  set_up(0);
  brPanel00236280();
  updates(1);
  // Entrance n = 1; -224 is -(448 / s) / s = -224.00002.
  expect_corners(w_->backBandQuad,
                 {0x43A00000, 0xC3A00000, 0xC3600001, 0x43600000, 0xC2FFAABF, 0x43A01550, 0x43D01550, 0xC35FD55F});
  EXPECT_EQ(w_->backBandQuad.v[0].g, 139.0f);
  EXPECT_EQ(bits(w_->backBandQuad.v[0].z), bits(func_0021ea00(50)));
  // The dark band 141.5 wide, the light band (350 / s) / s wide.
  expect_corners(w_->darkBandQuad,
                 {bits(320), bits(-320), bits(-224), bits(224), bits(-82.5f), bits(365.5f), bits(461.5f), bits(-178.5f)});
  EXPECT_EQ(alpha(w_->darkBandQuad), 255.0f);
  expect_corners(w_->lightBandQuad,
                 {bits(320), bits(-320), bits(-224), bits(224), 0xC243FFFC, 0x43C78000, 0x43F78000, 0xC310FFFF});
  EXPECT_EQ(bits(w_->lightBandQuad.v[3].z), bits(func_0021ea00(35)));
  updates(10);
  brPanel002362e0();
  updates(5);
  expect_corners(w_->backBandQuad,
                 {0x42AAFCC4, 0x44055F98, 0x441D5F98, 0xC12819E0, bits(864), bits(224), bits(320), bits(768)});
  expect_corners(w_->darkBandQuad,
                 {0x44064D09, 0xC2CD97B6, 0xC0D97B60, 0x43DC9A12, 0x4322FCEB, 0x4418BF3A, 0x4430BF3A, 0x4285F9D6});
  EXPECT_EQ(alpha(w_->darkBandQuad), 127.0f);
  expect_corners(w_->lightBandQuad,
                 {0x441AA0C5, 0xC1ABE758, 0x4295062C, 0x4402A0C5, 0x43447CEC, 0x44211F3A, 0x44391F3A, 0x42C8F9D8});
  updates(5);
  // n = 10: the back band has no area, the dark band is gone, the light band's near edge is at
  // x + y = 1088.
  expect_corners(w_->backBandQuad,
                 {bits(320), bits(768), bits(864), bits(224), bits(864), bits(224), bits(320), bits(768)});
  expect_corners(w_->darkBandQuad, std::vector<uint32_t>(8, 0));
  EXPECT_EQ(alpha(w_->darkBandQuad), 0.0f);
  expect_corners(w_->lightBandQuad,
                 {0x44580000, 0x43600000, 0x43A00000, 0x44400000, 0x43DCFCEB, 0x445E7E75, 0x44767E75, 0x43ACFCEB});
}

TEST_F(BrPanelTest, DigitHelpersKeepToTheirSlots) {
  set_up(0, 9999999);
  EXPECT_TRUE(gAsserts.empty());
  brPanelShutdown();
  brPanelInit(w_);
  // Eight digits in seven slots: both helpers assert, and the quad after the slots stays.
  BpQuad quads[8];
  std::memset(quads, 0x33, sizeof quads);
  brPanel00235f30(quads, 7, 12345678, 0);
  const BpPoint at = {10, 20};
  brPanel00235ff0(quads, 7, 12345678, 0, &at);
  EXPECT_EQ(gAsserts, (std::vector<int>{621, 641}));
  EXPECT_EQ(bits(quads[7].v[0].x), 0x33333333u);
  EXPECT_EQ(bits(quads[7].v[0].u), 0x33333333u);
  EXPECT_EQ(quads[6].v[0].x, 10.0f + 23 * 6);
  EXPECT_EQ(texel_u(quads[6]), 4.0f * (13 + 7));
  // Fewer digits: the rest get no area at the origin.
  brPanel00235ff0(quads, 3, 7, 1, &at);
  EXPECT_EQ(quads[0].v[2].x, 24.0f);
  EXPECT_EQ(quads[0].v[2].y, 40.0f);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(quads[i].v[0].x, 10.0f);
    EXPECT_EQ(quads[i].v[2].x, 10.0f);
    EXPECT_EQ(quads[i].v[2].y, 20.0f);
  }
  brPanel002361d0(&quads[0], 4, 1);
  EXPECT_EQ(texel_u(quads[0]), 16.0f);
  brPanel002361d0(&quads[0], 4, 0);
  EXPECT_EQ(texel_u(quads[0]), 4.0f * 17);
}

TEST_F(BrPanelTest, DrawsInItsFixedOrder) {
  const std::vector<std::string> head = {
      "9=2", "20=2", "8=1", "6=0", "gs3", "gs2", "raster none", "screen",
      "8=1", "6=0", "gs3", "gs2", "raster none", "back",
      "8=0", "6=1", "gs3", "gs2", "raster B0.4", "bar", "raster B1.13", "gs3", "gs2",
      "exp0", "exp1", "exp2", "exp3", "exp4", "exp5", "exp6", "gs3", "gs2", "raster B0.2", "label", "gs3", "gs2"};
  const std::vector<std::string> row0 = {"raster B0.4", "r0.bar", "font set 64", "gs3", "gs2", "text row0 1",
                                         "font clear 64", "gs3", "gs2", "raster B0.1", "r0.mark", "raster B1.0",
                                         "gs3", "gs2", "r0.n0", "r0.n1", "raster B1.10", "r0.kind"};
  const std::vector<std::string> top = {"8=0", "6=1", "gs3", "gs2", "raster B0.0", "f0", "raster B0.5", "f5",
                                        "raster B0.3", "f3", "font set 64", "text hero 1", "font clear 64",
                                        "raster font", "gs3", "gs2", "lv0", "lv1", "6=1", "raster none", "light"};
  const std::vector<std::string> decor = {"6=1", "raster B0.6", "f6", "raster B0.9", "f9a", "raster B0.8", "f8"};
  // Hidden with one row: no dark band; frames 7 and 9 (second) with rows only.
  set_up(1);
  gLog.clear();
  brPanelDraw();
  std::vector<std::string> want = head;
  want.insert(want.end(), row0.begin(), row0.end());
  want.insert(want.end(), top.begin(), top.end());
  want.insert(want.end(), decor.begin(), decor.end());
  for (const char* s : {"raster B0.7", "f7", "raster B0.9", "f9b"}) want.push_back(s);
  EXPECT_EQ(gLog, want);
  // The exit without rows: the dark band after z-test and z-write off.
  brPanelShutdown();
  brPanelInit(w_);
  set_up(0);
  brPanel002362e0();
  gLog.clear();
  brPanelDraw();
  want = head;
  want.insert(want.end(), top.begin(), top.end());
  for (const char* s : {"6=0", "8=0", "raster none", "dark"}) want.push_back(s);
  want.insert(want.end(), decor.begin(), decor.end());
  EXPECT_EQ(gLog, want);
}

TEST_F(BrPanelTest, LifeCycleFromInitThroughShutdown) {
  // Initialised, not set up: no update, no layout of the counter, no drawing.
  w_->counter = 3, w_->state = kBrPanelEntrance;
  gLog.clear();
  brPanel00235010();
  brPanelDraw();
  EXPECT_EQ(w_->counter, 3);
  EXPECT_TRUE(gLog.empty());
  // Shut down after set-up with two rows: the hero's list, then each row's.
  set_up(2);
  gLog.clear();
  brPanelShutdown();
  EXPECT_EQ(gLog, (std::vector<std::string>{"release hero", "release row0", "release row1"}));
  EXPECT_EQ(brPanelGetWork(), nullptr);
  // Without a record every operation asserts.
  gAsserts.clear();
  BrResultPanelData d{};
  brPanel00234a00(&d);
  brPanel00236280();
  brPanel002362e0();
  EXPECT_EQ(brPanel00236340(), 0u);
  brPanel00235010();
  brPanel00236390();
  brPanelDraw();
  brPanelShutdown();
  EXPECT_EQ(gAsserts, std::vector<int>(8, 153));
  brPanelInit(w_);
  // A row count beyond three is kept to the three rows of the record.
  d.rowCount = 5;
  brPanel00234a00(&d);
  EXPECT_EQ(w_->rowCount, 3);
}

}  // namespace
