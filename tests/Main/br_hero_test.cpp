// The hero result panel over planted hero level-up sets and rasters bound in the result
// resources and a planted number-font set, with stand-ins for the data store and the font
// system: the values read at set-up, the layout (console-float patterns of the gauges, the strip
// and the side picture), the draw order with each raster, the condition icons and the life cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/process.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Battle/Result/bp_ifont.h"
#include "Main/Battle/Result/br_hero.h"
#include "Main/Battle/Result/br_res.h"
#include "Main/OpEd/op_draw.h"
#include "Presentation/camp_resources.h"
#include "Presentation/spr_set.h"
#include "Text/fr_font.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"

namespace {

constexpr GuestAddress kL0 = 0x1D10000, kL1 = 0x1D14000, kL3 = 0x1D18000;  // sets, their rasters 0x2000 in
constexpr GuestAddress kR0 = 0x1D1C000, kR1 = 0x1D1C100, kFont = 0x1D1D000, kFontRaster = 0x1D1F000;
constexpr GuestAddress kRes = 0x1D20000, kPage = 0x1D21000, kName = 0x1D30000, kList = 0x1D30100;
constexpr uint32_t kRasterBytes = 0x40;

std::vector<int> gAsserts;
void on_assert(const char* source, int line) {
  if (std::string(source) == "src/Main/Battle/Result/br_hero") gAsserts.push_back(line);
}

// ---- Planted images ----
struct Size {
  int32_t w, h;
};
Size l1_size(uint32_t n) {
  switch (n) {
    case 4: return {61, 9};
    case 5: return {45, 9};
    case 17: return {40, 30};
    case 34: return {12, 30};
    default: return {10 + int32_t(n), 6 + int32_t(n % 5)};
  }
}
Size l0_size(uint32_t n) { return {20 + int32_t(n), 10 + int32_t(n % 3)}; }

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
Size one_size(uint32_t) { return {100, 200}; }

void plant_raster(GuestAddress at, int32_t w, int32_t h) {
  auto* r = qz_guest_ptr<SgRaster>(at);
  std::memset(r, 0, sizeof *r);
  r->width = w, r->height = h;
}

// Number-font set 2: digit d is frame d + 11, 8 x 12 texels.
void plant_font() {
  std::memset(qz_g2h(kFont), 0, 0x2000);
  auto* set = qz_guest_ptr<SprSet>(kFont);
  set->state = 5;
  set->frameTable = kFont + 0x100;
  set->frameCount = 21;
  set->rasters[0] = kFontRaster;
  auto* frames = qz_guest_ptr<SprFrame>(set->frameTable);
  for (int d = 0; d < 10; ++d) {
    SprFrame& f = frames[kBpIFontDigitFrame + d];
    f.left = 8 * d, f.top = 0, f.right = 8 * d + 8, f.bottom = 12;
  }
  plant_raster(kFontRaster, 128, 16);
  qz_guest_write32(kCampSharedSprSets + 4 * kBrHeroNumberFont, kFont);
}

std::string raster_name(uint32_t r) {
  if (r == 0) return "none";
  if (r == kR0) return "R0";
  if (r == kR1) return "R1";
  if (r == kFontRaster) return "font";
  const struct {
    GuestAddress set;
    const char* name;
  } sets[] = {{kL0, "L0."}, {kL1, "L1."}, {kL3, "L3."}};
  for (const auto& s : sets)
    if (r >= s.set + 0x2000 && r < s.set + 0x4000) return s.name + std::to_string((r - s.set - 0x2000) / kRasterBytes);
  return "?";
}

// ---- The data store and the font system ----
struct Hero {
  int32_t level = 7, exp = 1234, hp = 123, sp = 40, maxHp = 456, maxSp = 80;
  int32_t points[3] = {0x10001, 3, 5};  // academics, charm, courage points
  int32_t condition = 3;
  uint32_t badStatus = 0;
} gHero;
std::vector<std::string> gLog;  // font calls and draw calls in order
std::vector<int32_t> gLevelArgs;

int32_t level(int32_t id) { return id == 1 ? gHero.level : -1; }
int32_t exp_to_next(int32_t id) { return id == 1 ? gHero.exp : -1; }
int32_t hp(int32_t id) { return id == 1 ? gHero.hp : -1; }
int32_t sp(int32_t id) { return id == 1 ? gHero.sp : -1; }
int32_t max_hp(int32_t id) { return id == 1 ? gHero.maxHp : -1; }
int32_t max_sp(int32_t id) { return id == 1 ? gHero.maxSp : -1; }
int32_t academic_point(int32_t id) { return id == 1 ? gHero.points[0] : -1; }
int32_t charm_point(int32_t id) { return id == 1 ? gHero.points[1] : -1; }
int32_t courage_point(int32_t id) { return id == 1 ? gHero.points[2] : -1; }
// Stat level = points (so the rank is points - 1); records what it was given.
int32_t stat_level(int32_t points) {
  gLevelArgs.push_back(points);
  return points;
}
int32_t condition(int32_t id) { return id == 1 ? gHero.condition : -1; }
uint32_t bad_status(int32_t id) { return id == 1 ? gHero.badStatus : 0; }
const char* given_name(int32_t id) { return id == 1 ? static_cast<const char*>(qz_g2h(kName)) : nullptr; }
uint16_t set_flags(uint16_t b) {
  gLog.push_back("font set " + std::to_string(b));
  return 0;
}
uint16_t clear_flags(uint16_t b) {
  gLog.push_back("font clear " + std::to_string(b));
  return 0;
}
GuestAddress text_create(GuestAddress text, uint8_t slot, uint8_t palette, uint8_t effect, GuestAddress list) {
  gLog.push_back("create " + std::string(static_cast<const char*>(qz_g2h(text))) + " " + std::to_string(slot) + " " +
                 std::to_string(palette) + " " + std::to_string(effect) + " " + std::to_string(list) + " scale " +
                 std::to_string(qz_guest_read32(kFrWidthScale)));
  return kList;
}
int32_t gX = 0, gY = 0;
uint32_t gColour = 0;
void text_position(GuestAddress list, int32_t x, int32_t y) {
  if (list == kList) gX = x, gY = y;
}
void text_color(GuestAddress list, uint32_t colour) {
  if (list == kList) gColour = colour;
}
int32_t text_draw(GuestAddress list, int32_t mode) {
  gLog.push_back("text draw " + std::string(list == kList ? "name" : "?") + " " + std::to_string(mode));
  return 0;
}
GuestAddress text_release(GuestAddress list) {
  gLog.push_back(std::string("text release ") + (list == kList ? "name" : "?"));
  return list;
}
const BrHeroCalls kCalls = {level,          exp_to_next, hp,           sp,           max_hp,        max_sp,
                            academic_point, charm_point, courage_point, stat_level,  stat_level,    stat_level,
                            condition,      bad_status,  given_name,   set_flags,    clear_flags,   text_create,
                            text_position,  text_color,  text_draw,    text_release};

// Draw calls: states, rasters and quads by field name (a quad's two triangles make one entry).
std::string quad_name(const SgIm2DVertex* v) {
  const BrHeroWork* w = brHeroGetWork();
  const struct {
    const BpQuad* q;
    int n;
    const char* name;
  } fields[] = {{w->statLabelQuads, 3, "label"},    {w->statUpperQuads, 3, "upper"},   {&w->topBandQuad, 1, "top"},
                {&w->middleBandQuad, 1, "middle"},  {&w->bottomBandQuad, 1, "bottom"}, {w->gaugeQuads, 3, "gauge"},
                {w->cursorQuads, 3, "cursor"},      {w->rankQuads, 3, "rank"},         {&w->sideQuad, 1, "side"},
                {w->stripQuads, 2, "strip"},        {&w->frame0Quad, 1, "frame0"},     {w->levelDigitQuads, 2, "level"},
                {w->hpDigitQuads, 3, "hp"},         {w->maxHpDigitQuads, 3, "maxhp"},  {&w->hpGaugeQuad, 1, "hpgauge"},
                {w->spDigitQuads, 3, "sp"},         {w->maxSpDigitQuads, 3, "maxsp"},  {&w->spGaugeQuad, 1, "spgauge"},
                {&w->bannerQuad, 1, "banner"},      {&w->conditionQuad, 1, "condition"}, {&w->expBoxQuad, 1, "box"},
                {&w->expBoxMiddleQuad, 1, "boxmid"}, {&w->expBoxEndQuad, 1, "boxend"},
                {w->nextExpDigitQuads, 5, "next"},  {w->ailmentQuads, 6, "ailment"}};
  for (const auto& f : fields)
    for (int i = 0; i < f.n; ++i)
      if (reinterpret_cast<const SgIm2DVertex*>(&f.q[i]) == v) return f.n > 1 ? f.name + std::to_string(i) : f.name;
  return "?";
}
void render_state(uint32_t s, uint32_t v) {
  gLog.push_back(s == kOpStateRaster ? "raster " + raster_name(v)
                                     : "state " + std::to_string(s) + "=" + std::to_string(v));
}
int gs_state(int32_t s, uint32_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "gs %d=0x%X", s, v);
  gLog.push_back(b);
  return 1;
}
void triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) {
  const std::string name = quad_name(v);
  if (n == 4 && a == 0 && b == 1 && c == 2) {
    gLog.push_back(name);
    return;
  }
  // The second triangle of the quad just drawn completes it; anything else shows as itself.
  if (n == 4 && a == 0 && b == 2 && c == 3 && !gLog.empty() && gLog.back() == name) return;
  gLog.push_back("tri " + name + " " + std::to_string(n) + ":" + std::to_string(a) + std::to_string(b) +
                 std::to_string(c));
}
const OpDrawCalls kDraw = {render_state, gs_state, triangle};

class BrHeroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    plant_set(kL0, 30, l0_size);
    plant_set(kL1, 35, l1_size);
    plant_set(kL3, 1, one_size);
    plant_raster(kR0, 353, 42);
    plant_raster(kR1, 64, 32);
    plant_font();
    std::strcpy(static_cast<char*>(qz_g2h(kName)), "Aren");
    auto* res = qz_guest_ptr<BrResWork>(kRes);
    std::memset(res, 0, sizeof *res);
    brResInit(res);
    res->contentFlags = kBrResLvhBuilt;
    res->lvhTextures[0] = kL0, res->lvhTextures[1] = kL1, res->lvhTextures[3] = kL3;
    res->lvhRasters[0] = kR0, res->lvhRasters[1] = kR1;
    // The record is not cleared when allocated.
    std::memset(qz_g2h(kPage), 0x5A, sizeof(BrHeroWork));
    w_ = qz_guest_ptr<BrHeroWork>(kPage);
    gHero = Hero{};
    gAsserts.clear(), gLog.clear(), gLevelArgs.clear();
    gX = gY = 0, gColour = 0;
    Q_AssertObserve(on_assert);
    opDrawUseCalls(&kDraw);
    brHeroUseCalls(&kCalls);
    brHeroInit(w_);
  }
  void TearDown() override {
    if (brHeroGetWork()) brHeroShutdown();
    brHeroUseCalls(nullptr);
    opDrawUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    qz_guest_write32(kCampSharedSprSets + 4 * kBrHeroNumberFont, 0);
    qz_guest_ptr<BrResWork>(kRes)->contentFlags = 0;
    brResShutdown();
  }
  QzpcEeFloatModeScope float_mode_;
  BrHeroWork* w_ = nullptr;
};

uint32_t bits(float f) { return qzpc_ee_bits(f); }
// Left u of a quad as a texel column of the 256-wide planted rasters.
float texel_u(const BpQuad& q) { return q.v[0].u * 256.0f; }
void expect_rect(const BpQuad& q, float x, float y, float w, float h) {
  EXPECT_EQ(q.v[0].x, x);
  EXPECT_EQ(q.v[0].y, y);
  EXPECT_EQ(q.v[2].x, x + w);
  EXPECT_EQ(q.v[2].y, y + h);
}

TEST_F(BrHeroTest, SetUpReadsTheHeroAndBuildsTheNameList) {
  gHero.level = 0x123;  // low 8 bits
  gHero.hp = 0x10000 + 77;  // low 16 bits
  gHero.badStatus = 0x80;
  brHero00262790();
  EXPECT_EQ(w_->flags, kBrHeroSetUp);
  EXPECT_EQ(w_->counter, 0);
  EXPECT_EQ(w_->level, 0x23);
  EXPECT_EQ(w_->hp, 77);
  EXPECT_EQ(w_->maxHp, 456);
  EXPECT_EQ(w_->condition, 3);
  // The stat levels get the low 16 bits of the points; ranks are the levels minus 1.
  EXPECT_EQ(gLevelArgs, (std::vector<int32_t>{1, 3, 5}));
  EXPECT_EQ(w_->statRanks[0], 0);
  EXPECT_EQ(w_->statRanks[1], 2);
  EXPECT_EQ(w_->statRanks[2], 4);
  // Rank graphics: frames rank, rank + 7, rank + 14 of set L0 (texel x 4n).
  EXPECT_EQ(texel_u(w_->rankQuads[0]), 0.0f);
  EXPECT_EQ(texel_u(w_->rankQuads[1]), 36.0f);
  EXPECT_EQ(texel_u(w_->rankQuads[2]), 72.0f);
  EXPECT_EQ(texel_u(w_->cursorQuads[1]), 4.0f * 29);
  // Ailment icons: frames 6, 7, 8, 10, 9, 9 of set L1.
  const float ailment[6] = {6, 7, 8, 10, 9, 9};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(texel_u(w_->ailmentQuads[i]), 4.0f * ailment[i]);
  EXPECT_EQ(w_->nameList, kList);
  const std::vector<std::string> font = {"font set 1", "font clear 2", "create Aren 1 5 0 0 scale 120", "font clear 1",
                                         "font set 2"};
  EXPECT_EQ(gLog, font);
  EXPECT_EQ(qz_guest_read32(kFrWidthScale), 0u);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(BrHeroTest, ExperienceToTheNextLevelIsCappedAndRanksBelowTheFirstLevelAssert) {
  const struct {
    int32_t exp, shown;
  } cases[] = {{123456, 99999}, {100000, 99999}, {99999, 99999}, {5, 5}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exp);
    gHero.exp = c.exp;
    brHero00262790();
    EXPECT_EQ(w_->expToNext, c.shown);
    brHeroRelease();
  }
  EXPECT_TRUE(gAsserts.empty());
  gHero.points[0] = gHero.points[1] = gHero.points[2] = 0;
  brHero00262790();
  EXPECT_EQ(gAsserts, (std::vector<int>{137, 138, 139}));
}

TEST_F(BrHeroTest, LayoutPlacesThePageAndTheName) {
  brHero00262790();
  brHero00263170();
  EXPECT_EQ(w_->counter, 1);
  const float ys[3] = {49, 97, 147}, gauges[3] = {63, 111, 161}, ranks[3] = {72, 120, 170};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    expect_rect(w_->statLabelQuads[k], 21, ys[k], 42 + k, 10 + (22 + k) % 3);
    expect_rect(w_->statUpperQuads[k], 127, ys[k], 45 + k, 10 + (25 + k) % 3);
    expect_rect(w_->gaugeQuads[k], 127, gauges[k], 48, 11);
    // The cursor moves 20 pixels per stat level.
    expect_rect(w_->cursorQuads[k], 127 + 20.0f * w_->statRanks[k], gauges[k], 49, 12);
    const int frame = w_->statRanks[k] + 7 * k;
    expect_rect(w_->rankQuads[k], 129, ranks[k], 20 + frame, 10 + frame % 3);
  }
  const struct {
    const BpQuad* q;
    float y, h;
    float rgb[3];
  } bands[] = {{&w_->topBandQuad, 0, 37, {254, 189, 94}},
               {&w_->middleBandQuad, 37, 161, {0, 40, 63}},
               {&w_->bottomBandQuad, 198, 448, {13, 138, 235}}};
  for (const auto& b : bands) {
    expect_rect(*b.q, 0, b.y, 640, b.h);
    EXPECT_EQ(b.q->v[3].r, b.rgb[0]);
    EXPECT_EQ(b.q->v[3].g, b.rgb[1]);
    EXPECT_EQ(b.q->v[3].b, b.rgb[2]);
    EXPECT_EQ(b.q->v[3].a, 255.0f);
    EXPECT_EQ(b.q->v[1].recipZ, 0.0f);  // cleared at set-up
  }
  // The side picture's single-precision size, added by the console adder.
  EXPECT_EQ(bits(w_->sideQuad.v[2].x), 0x442CB47Bu);
  EXPECT_EQ(bits(w_->sideQuad.v[2].y), 0x440028F6u);
  EXPECT_EQ(w_->sideQuad.v[2].u, 1.0f);
  expect_rect(w_->bannerQuad, 50, 0, 353, 42);
  expect_rect(w_->frame0Quad, 52, 206, 10, 6);
  // Condition 3: frame 16 of set L1 at (216, 255).
  expect_rect(w_->conditionQuad, 216, 255, 26, 7);
  EXPECT_EQ(texel_u(w_->conditionQuad), 64.0f);
  // Numbers: level 7 centred in 2 at 118; HP 123 and max 456 right-aligned in 3; max dimmed.
  EXPECT_EQ(w_->levelDigitQuads[0].v[0].x, 126.0f);  // 118 + 15 - 7
  EXPECT_EQ(w_->hpDigitQuads[0].v[0].x, 139.0f);
  EXPECT_EQ(w_->hpDigitQuads[2].v[0].x, 109.0f);
  EXPECT_EQ(w_->maxHpDigitQuads[0].v[0].x, 198.0f);
  EXPECT_EQ(w_->maxHpDigitQuads[1].v[2].a, 153.0f);
  EXPECT_EQ(w_->hpDigitQuads[1].v[2].a, 255.0f);
  EXPECT_EQ(w_->spDigitQuads[0].v[0].y, 252.0f);
  EXPECT_EQ(w_->maxSpDigitQuads[0].v[3].a, 153.0f);
  // The next-level box: left part, a 106-pixel middle after frame 17's width, the end at 305.
  expect_rect(w_->expBoxQuad, 51, 299, 40, 30);
  expect_rect(w_->expBoxMiddleQuad, 91, 299, 106, 30);
  expect_rect(w_->expBoxEndQuad, 305, 299, 12, 30);
  // 1234 centred in 5 at 217: 217 + 37 - 30 = 224 for its highest digit.
  EXPECT_EQ(w_->nextExpDigitQuads[3].v[0].x, 224.0f);
  EXPECT_EQ(w_->nextExpDigitQuads[0].v[0].x, 269.0f);
  EXPECT_EQ(gX, 2480);
  EXPECT_EQ(gY, 1648);
  EXPECT_EQ(gColour, 0xFFFFFFCDu);
}

TEST_F(BrHeroTest, GaugesAreCroppedAtTheirFraction) {
  // Set L1 frame 4: texels 16..77 of 256, 61 wide; patterns from the console float rules.
  struct Case {
    int32_t hp, maxHp;
    uint32_t right, u;  // the quad's right edge (224 + width) and right texture coordinate
  };
  const Case cases[] = {
      // 123 x 62 / 456 = 0x4185CA1B wide, added to 224 by the console adder.
      {123, 456, 0x4370B943, 0x3E01D0D7},
      {37, 37, bits(286.0f), bits(77 / 256.0f)},  // full: w + 1 wide, the whole image
      {0, 50, bits(224.0f), bits(16 / 256.0f)},   // empty
      {5, 0, bits(224.0f), bits(16 / 256.0f)},    // a maximum of 0 shows an empty gauge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hp);
    gHero.hp = c.hp, gHero.maxHp = c.maxHp;
    gHero.sp = c.hp, gHero.maxSp = c.maxHp;
    brHero00262790();
    brHero00263170();
    EXPECT_EQ(w_->hpGaugeQuad.v[0].x, 224.0f);
    EXPECT_EQ(bits(w_->hpGaugeQuad.v[1].x), c.right);
    EXPECT_EQ(w_->hpGaugeQuad.v[0].y, 238.0f);
    EXPECT_EQ(w_->hpGaugeQuad.v[2].y, 247.0f);
    EXPECT_EQ(bits(w_->hpGaugeQuad.v[1].u), c.u);
    EXPECT_EQ(bits(w_->hpGaugeQuad.v[0].u), bits(16 / 256.0f));
    EXPECT_EQ(w_->hpGaugeQuad.v[2].a, 255.0f);
    // The SP gauge: frame 5 (texels 20..65), at y 254.
    EXPECT_EQ(w_->spGaugeQuad.v[0].u, 20 / 256.0f);
    EXPECT_EQ(w_->spGaugeQuad.v[0].y, 254.0f);
    brHeroRelease();
  }
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(BrHeroTest, TheStripScrollsOnePeriodPerCycleAndJumpsBack) {
  brHero00262790();
  // R1 is 64 wide: copies 128 x 256, period 4 x 64 + 30 = 286.
  struct Case {
    int32_t counter;
    uint32_t y0, y1;
  };
  const Case cases[] = {{1, 0xBE8B7584, 0x438EDD23},
                        {2, 0xBF0B7584, 0x438EBA45},
                        {700, 0xC33EAAAB, 0x42BEAAAA},
                        {1049, 0xC38EDD22, 0x3E8B7800},
                        {1050, bits(-286.0f), 0}};
  int32_t at = 0;
  for (const Case& c : cases) {
    for (; at < c.counter; ++at) brHero00263170();
    SCOPED_TRACE(c.counter);
    EXPECT_EQ(w_->counter, c.counter);
    EXPECT_EQ(bits(w_->stripQuads[0].v[0].y), c.y0);
    EXPECT_EQ(bits(w_->stripQuads[1].v[0].y), c.y1);
    EXPECT_EQ(w_->stripQuads[0].v[0].x, 190.0f);
    EXPECT_EQ(w_->stripQuads[1].v[2].x, 318.0f);
  }
  brHero00263170();
  EXPECT_EQ(w_->counter, 0);
  EXPECT_EQ(w_->stripQuads[0].v[0].y, 0.0f);
  EXPECT_EQ(w_->stripQuads[0].v[2].y, 256.0f);
  EXPECT_EQ(w_->stripQuads[1].v[0].y, 286.0f);
}

TEST_F(BrHeroTest, ConditionIconsComeFromTheSixEntryTable) {
  const struct {
    int32_t condition, frame;
    std::vector<int> asserts;
  } cases[] = {{0, 11, {}}, {1, 13, {}}, {2, 12, {}}, {3, 16, {}},      {4, 14, {}},
               {5, 15, {}}, {6, 0, {1188}}, {-1, 0, {1188}}, {0x10002, 0, {1188}}};
  BpTexSet* l1 = qz_guest_ptr<BpTexSet>(kL1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    gAsserts.clear();
    EXPECT_EQ(brHeroGetPortraitFrame(c.condition), bpTexGetFrame(l1, c.frame));
    EXPECT_EQ(gAsserts, c.asserts);
  }
  // The page takes the low 16 bits of the condition: 0x10002 reads as 2.
  gHero.condition = 0x10002;
  brHero00262790();
  EXPECT_EQ(w_->condition, 2);
}

TEST_F(BrHeroTest, DrawsThePageInItsFixedOrder) {
  gHero.points[0] = 2, gHero.points[1] = 1, gHero.points[2] = 4;  // ranks 1, 0, 3
  brHero00262790();
  brHero00263170();
  gLog.clear();
  brHeroDraw();
  const std::vector<std::string> want = {
      "state 9=2", "state 6=0", "state 8=0", "gs 3=0x717FB", "gs 2=0x44", "raster none", "top", "middle", "bottom",
      "raster L0.22", "label0", "raster L0.23", "label1", "raster L0.24", "label2",
      "raster L0.25", "upper0", "raster L0.26", "upper1", "raster L0.27", "upper2",
      "raster L0.28", "gauge0", "gauge1", "gauge2", "raster L0.29", "cursor0", "cursor1", "cursor2",
      "raster L0.1", "rank0", "raster L0.7", "rank1", "raster L0.17", "rank2",
      "raster R0", "banner", "raster R1", "strip0", "strip1", "raster L3.0", "side", "raster L1.0", "frame0",
      "raster font", "level0", "level1", "raster font", "hp0", "hp1", "hp2",
      "raster font", "maxhp0", "maxhp1", "maxhp2",
      "raster L1.4", "hpgauge", "raster font", "sp0", "sp1", "sp2", "raster font", "maxsp0", "maxsp1", "maxsp2",
      "raster L1.5", "spgauge", "raster L1.16", "condition", "text draw name 1",
      "raster L1.17", "box", "boxmid", "raster L1.34", "boxend",
      "raster font", "next0", "next1", "next2", "next3", "next4"};
  EXPECT_EQ(gLog, want);
}

TEST_F(BrHeroTest, LifeCycleFromInitThroughReleaseToShutdown) {
  // Initialised, not set up: no layout, no drawing, a release asserts and releases nothing.
  brHero00263170();
  brHeroDraw();
  brHeroRelease();
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(gAsserts, std::vector<int>{410});
  EXPECT_EQ(w_->flags, 0u);

  brHero00262790();
  brHeroRelease();
  EXPECT_EQ(gLog.back(), "text release name");
  EXPECT_EQ(w_->flags, 0u);
  // Released: neither laid out nor drawn until the next set-up.
  const int32_t counter = w_->counter;
  gLog.clear();
  brHero00263170();
  brHeroDraw();
  EXPECT_EQ(w_->counter, counter);
  EXPECT_TRUE(gLog.empty());

  // Shut down while set up: the list goes with it; without a record everything asserts.
  brHero00262790();
  gLog.clear();
  brHeroShutdown();
  EXPECT_EQ(gLog, std::vector<std::string>{"text release name"});
  EXPECT_EQ(brHeroGetWork(), nullptr);
  gAsserts.clear();
  brHero00262790();
  brHero00263170();
  brHeroDraw();
  brHeroRelease();
  brHeroShutdown();
  EXPECT_EQ(gAsserts, std::vector<int>(5, 83));
  // A second init over a bound record asserts and rebinds.
  brHeroInit(w_);
  gAsserts.clear();
  brHeroInit(w_);
  EXPECT_EQ(gAsserts, std::vector<int>{89});
}

}  // namespace
