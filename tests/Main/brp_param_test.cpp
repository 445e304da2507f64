// The growth parameter panel over planted camp sprite sets 8 and 10, a planted result icon set
// and number-font set, with stand-ins for the skill names and the font system and a recording
// draw seam: the text lists, the build from the sprites, the layout (bars, gains, lists,
// markers, cursor), the counters with the highlight pulse and fade and the new-skill animation
// (console-float patterns), and the draw order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/process.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Battle/Result/bp_ifont.h"
#include "Main/Battle/Result/br_item.h"
#include "Main/Battle/Result/br_res.h"
#include "Main/Battle/Result/brp_param.h"
#include "Main/OpEd/op_draw.h"
#include "Presentation/camp_resources.h"
#include "Presentation/spr_set.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"

namespace {

// The planted records must not overlap, because the helpers clear whole ranges. Each sprite set
// clears 0x4000 bytes, exactly up to the next address, and the font clears 0x2000, up to
// 0x1D0E000, which leaves the rasters at 0x1D0F000 untouched.
constexpr GuestAddress kSet8 = 0x1D00000, kSet10 = 0x1D04000, kIcons = 0x1D08000, kFont = 0x1D0C000;
constexpr GuestAddress kRasters = 0x1D0F000, kRes = 0x1D10000, kPanel = 0x1D11000, kNames = 0x1D20000;
constexpr GuestAddress kLists = 0x1D21000;  // list n at kLists + 0x10 n
constexpr uint32_t kRasterBytes = 0x40;
enum RasterSlot { kR8 = 0, kR10 = 1, kRFont = 2, kRIcon = 3 };
// Rasters sit 0x100 apart. raster_name uses the same addresses to turn a logged raster back into a
// name.
GuestAddress raster_at(int i) { return kRasters + 0x100 * i; }

std::vector<int> gAsserts;
// Reports from other modules are dropped, so the tests can count exactly how often the panel
// itself reported.
void on_assert(const char* source, int line) {
  if (std::string(source) == "src/Main/Battle/Result/brp_param") gAsserts.push_back(line);
}

// A sprite set whose sprite n is (10 + n) x (5 + n % 4) texels at column 4n of raster `slot`
// (256 x 128).
void plant_sprites(GuestAddress at, int slot) {
  std::memset(qz_g2h(at), 0, 0x4000);
  auto* set = qz_guest_ptr<SprSet>(at);
  set->state = kSprSetLoaded;
  set->frameTable = at + 0x200;
  set->frameCount = 30;
  set->rasters[0] = raster_at(slot);
  auto* r = qz_guest_ptr<SgRaster>(raster_at(slot));
  r->width = 256, r->height = 128;
  for (int n = 0; n < 30; ++n) {
    SprFrame& f = qz_guest_ptr<SprFrame>(set->frameTable)[n];
    // Widths differ for each sprite and heights cycle through 5 to 8, so a quad's size tells which
    // sprite it was made from. Sprite 21 spans 84 to 84 + 10 + 21 = 115 and is 5 + 21 % 4 = 6
    // high. Neighbouring sprites overlap in the raster, which does no harm as no texels are read
    // here.
    f.left = 4 * n, f.top = 0, f.right = 4 * n + 10 + n, f.bottom = 5 + n % 4;
    f.colourTopLeft = f.colourTopRight = f.colourBottomLeft = 0x80808080u;
    f.colourBottomRight = 0x40404040u;
  }
}

// Icon set 1: frame n is (16 + n) x (12 + n) from raster kRIcon.
void plant_icons() {
  auto* set = qz_guest_ptr<BpTexSet>(kIcons);
  std::memset(set, 0, 0x1000);
  // The set is laid out in one block: the header, three frames, then a one-entry table of raster
  // addresses. The frames and rasters fields hold guest addresses, not host pointers.
  set->frames = kIcons + sizeof(BpTexSet);
  set->frameCount = 3;
  set->rasters = set->frames + 3 * sizeof(BpTexFrame);
  set->rasterCount = 1;
  qz_guest_write32(set->rasters, raster_at(kRIcon));
  qz_guest_ptr<SgRaster>(raster_at(kRIcon))->width = 64;
  qz_guest_ptr<SgRaster>(raster_at(kRIcon))->height = 64;
  for (int n = 0; n < 3; ++n) {
    auto* f = qz_guest_ptr<BpTexFrame>(set->frames) + n;
    f->set = kIcons;
    f->width = 16 + n, f->height = 12 + n;
    std::memset(f->colors, 128, sizeof f->colors);
  }
}

void plant_font() {
  std::memset(qz_g2h(kFont), 0, 0x2000);
  auto* set = qz_guest_ptr<SprSet>(kFont);
  set->state = kSprSetLoaded;
  set->frameTable = kFont + 0x100;
  set->frameCount = 21;
  set->rasters[0] = raster_at(kRFont);
  auto* frames = qz_guest_ptr<SprFrame>(set->frameTable);
  for (int d = 0; d < 10; ++d) {
    // Only the ten digit frames get a size, 8 x 12 each with digit d at column 8d. The other
    // frames stay zero from the clear above.
    SprFrame& f = frames[kBpIFontDigitFrame + d];
    f.left = 8 * d, f.top = 0, f.right = 8 * d + 8, f.bottom = 12;
  }
  qz_guest_ptr<SgRaster>(raster_at(kRFont))->width = 128;
  qz_guest_ptr<SgRaster>(raster_at(kRFont))->height = 16;
  // The panel finds its font through the shared set table, which has four bytes an entry. TearDown
  // zeroes this entry so that no later test sees the planted font.
  qz_guest_write32(kCampSharedSprSets + 4 * kBrpParamNumberFont, kFont);
}

// ---- Skill names and the font system ----
std::vector<std::string> gLog;
struct ListState {
  int32_t x = 0, y = 0;
  uint32_t colour = 0;
  // The default is a depth that the panel does not set, so a depth of 0 in a test proves that
  // text_depth was called.
  float depth = -1;
};
ListState gLists[16];
int gMade = 0;
// This turns a handle back into its creation number, or -1 outside the sixteen planted lists. The
// setters ignore -1, while drawing and releasing log it.
int list_index(GuestAddress l) { return l >= kLists && l < kLists + 0x100 ? int((l - kLists) / 0x10) : -1; }

const char* skill_name(int32_t skill) {
  // Each skill has its own 19 bytes, so one name does not overwrite another. Skills up to 214 end
  // below kLists, since 215 x 19 = 4085 of the 4096 bytes between them.
  char* p = static_cast<char*>(qz_g2h(kNames + 19u * uint32_t(skill)));
  std::snprintf(p, 19, "skill%d", skill);
  return p;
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
  // The creation goes into the same log as the font flag calls, so a test can check that the flags
  // change around it in the right order.
  gLog.push_back("create " + std::string(static_cast<const char*>(qz_g2h(text))) + " " + std::to_string(slot) + " " +
                 std::to_string(palette) + " " + std::to_string(effect) + " " + std::to_string(list));
  // Handles follow creation order and are not reused after a release. An index in gLists therefore
  // means the nth text made since SetUp, whether it is a skill name or the next skill.
  return kLists + 0x10u * uint32_t(gMade++);
}
void text_position(GuestAddress l, int32_t x, int32_t y) {
  if (int i = list_index(l); i >= 0) gLists[i].x = x, gLists[i].y = y;
}
void text_depth(GuestAddress l, float d) {
  if (int i = list_index(l); i >= 0) gLists[i].depth = d;
}
void text_color(GuestAddress l, uint32_t c) {
  if (int i = list_index(l); i >= 0) gLists[i].colour = c;
}
int32_t text_draw(GuestAddress l, int32_t mode) {
  gLog.push_back("text " + std::to_string(list_index(l)) + " " + std::to_string(mode));
  return 0;
}
GuestAddress text_release(GuestAddress l) {
  gLog.push_back("release " + std::to_string(list_index(l)));
  return l;
}
int32_t help_draw(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t slot, int32_t palette, int32_t kind,
                  int32_t value) {
  char b[96];
  std::snprintf(b, sizeof b, "help %d %d %d 0x%X %d %d %d %d", x, y, depth, colour, slot, palette, kind, value);
  gLog.push_back(b);
  return 0;
}
const BrpParamCalls kCalls = {skill_name, set_flags,  clear_flags, text_create, text_position,
                              text_depth, text_color, text_draw,   text_release, help_draw};

// ---- The draw seam ----
std::string quad_name(const SgIm2DVertex* v) {
  const BrpParamWork* w = brpParamGetWork();
  std::vector<std::pair<const BpQuad*, std::string>> fields = {
      {&w->labelQuad, "label"},   {&w->boxQuads[0], "boxL"},       {&w->boxQuads[1], "boxM"},
      {&w->boxQuads[2], "boxR"},  {&w->newIconQuads[0], "new1"},   {&w->newIconQuads[1], "new0"},
      {&w->cursorQuad, "cursor"}, {&w->levelQuads[0], "lv0"},      {&w->levelQuads[1], "lv1"}};
  for (int i = 0; i < 8; ++i) fields.push_back({&w->slots[i].frameQuad, "slot" + std::to_string(i)});
  for (int i = 0; i < 7; ++i) fields.push_back({&w->markerQuads[i], "mark" + std::to_string(i)});
  for (int s = 0; s < 5; ++s) {
    const std::string p = "s" + std::to_string(s) + ".";
    const BrpParamStat& st = w->stats[s];
    for (auto [q, n] : {std::pair{&st.frameQuad, "frame"}, {&st.stretchQuad, "stretch"}, {&st.endQuad, "end"},
                        {&st.numberQuads[0], "n0"}, {&st.numberQuads[1], "n1"}, {&st.barQuad, "bar"},
                        {&st.gainQuad, "gain"}})
      fields.push_back({q, p + n});
  }
  for (const auto& [q, name] : fields)
    if (reinterpret_cast<const SgIm2DVertex*>(q) == v) return name;
  return "temp";
}
std::string raster_name(uint32_t r) {
  const char* names[] = {"R8", "R10", "font", "icon"};
  for (int i = 0; i < 4; ++i)
    if (r == raster_at(i)) return names[i];
  return r ? "?" : "none";
}
void render_state(uint32_t s, uint32_t v) {
  gLog.push_back(s == kOpStateRaster ? "raster " + raster_name(v) : std::to_string(s) + "=" + std::to_string(v));
}
int gs_state(int32_t s, uint32_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "gs%d=0x%X", s, v);
  gLog.push_back(b);
  return 1;
}
// A quad arrives as two triangles over four vertices, 0-1-2 and then 0-2-3. The first logs the
// name and the second is swallowed only if that name is still the last entry, so a whole quad
// gives one line. Any other split, or a state change between the halves, shows up as "tri".
void triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) {
  const std::string name = quad_name(v);
  if (n == 4 && a == 0 && b == 1 && c == 2) return gLog.push_back(name);
  if (n == 4 && a == 0 && b == 2 && c == 3 && !gLog.empty() && gLog.back() == name) return;
  gLog.push_back("tri " + name);
}
const OpDrawCalls kDraw = {render_state, gs_state, triangle};

class BrpParamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    plant_sprites(kSet8, kR8);
    plant_sprites(kSet10, kR10);
    plant_icons();
    plant_font();
    h_sbnefect2SetCampResource(8, kSet8);
    h_sbnefect2SetCampResource(10, kSet10);
    auto* res = qz_guest_ptr<BrResWork>(kRes);
    std::memset(res, 0, sizeof *res);
    brResInit(res);
    res->contentFlags = kBrResIcons;
    res->iconTextures[1] = kIcons;
    // The record is filled with junk before func_00276d10 receives it, so a field that the panel
    // fails to initialise does not pass for zero.
    std::memset(qz_g2h(kPanel), 0x5A, sizeof(BrpParamWork));
    w_ = qz_guest_ptr<BrpParamWork>(kPanel);
    gAsserts.clear(), gLog.clear(), gMade = 0;
    for (ListState& l : gLists) l = ListState{};
    // The observer and both call tables go in before the panel gets its record, so whatever it
    // does from its first call on is recorded.
    Q_AssertObserve(on_assert);
    opDrawUseCalls(&kDraw);
    brpParamUseCalls(&kCalls);
    brpParamSetHelpSkill(-1);
    func_00276d10(w_);
  }
  void TearDown() override {
    if (brpParamGetWork()) brpParamShutdown();
    brpParamUseCalls(nullptr);
    opDrawUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    h_sbnefect2SetCampResource(8, 0);
    h_sbnefect2SetCampResource(10, 0);
    qz_guest_write32(kCampSharedSprSets + 4 * kBrpParamNumberFont, 0);
    qz_guest_ptr<BrResWork>(kRes)->contentFlags = 0;
    brResShutdown();
  }
  // Stats 0, 99, 50, 7, 12 with gains 0, 1, 5, 2, 0; skills 100, 101; next skill 102 at level 23.
  void fill() {
    const int32_t values[5] = {0, 99, 50, 7, 12}, gains[5] = {0, 1, 5, 2, 0};
    for (int s = 0; s < 5; ++s) {
      // The printed number, the bar's value and the gain are stored separately, so a stat needs
      // three calls to be filled completely.
      brpParamSetStatNumber(s, values[s]);
      brpParamSetStatValue(s, values[s]);
      brpParamSetStatGain(s, gains[s]);
    }
    func_002791b0(100);
    func_002791b0(101);
    func_00279330(102);
    brpParamSetUnlockedSkillLevel(23);
    brpParamSetUnlockedSkillIndex(3);
  }
  void updates(int n) {
    for (int i = 0; i < n; ++i) brpParamUpdate();
  }
  // As a member this is built before SetUp and destroyed after TearDown, so the float mode covers
  // the panel's arithmetic and the expected values computed in the test alike.
  QzpcEeFloatModeScope float_mode_;
  BrpParamWork* w_ = nullptr;
};

uint32_t bits(float f) { return qzpc_ee_bits(f); }
float alpha(const BpQuad& q) { return q.v[2].a; }
// Vertex 0 is the top left corner and vertex 2 the bottom right; the other two are not checked.
// The far corner is summed with the console addition, because a host sum could differ in the last
// bit.
void expect_rect(const BpQuad& q, float x, float y, float w, float h) {
  EXPECT_EQ(q.v[0].x, x);
  EXPECT_EQ(q.v[0].y, y);
  EXPECT_EQ(q.v[2].x, qzpc_ee_add(x, w));
  EXPECT_EQ(q.v[2].y, qzpc_ee_add(y, h));
}

TEST_F(BrpParamTest, TextListsAreMadeReleasedAndReported) {
  EXPECT_EQ(w_->flags, 0u);
  func_002791b0(100);
  const std::vector<std::string> want = {"font set 2", "font clear 4", "create skill100 1 6 0 0", "font clear 2",
                                         "font set 4"};
  EXPECT_EQ(gLog, want);
  // A new list is first placed at (100, 100): x counts in sixteenths, 100 x 16 = 1600, and y in
  // eighths, 100 x 8 = 800. The build later moves it to its line.
  EXPECT_EQ(gLists[0].x, 1600);
  EXPECT_EQ(gLists[0].y, 800);
  EXPECT_EQ(gLists[0].depth, 0.0f);
  func_002791b0(101);
  EXPECT_EQ(w_->listCount, 2);
  EXPECT_EQ(w_->slots[1].nameList, kLists + 0x10);
  func_00279330(102);
  EXPECT_EQ(w_->flags, kBrpParamNextSkill);
  EXPECT_TRUE(gAsserts.empty());
  func_00279330(103);  // a second next-skill text is reported and taken
  EXPECT_EQ(gAsserts.size(), 1u);
  EXPECT_EQ(w_->nextSkillList, kLists + 0x30);
  // Eight lists at most.
  for (int i = 0; i < 8; ++i) func_002791b0(110 + i);
  EXPECT_EQ(w_->listCount, 8);
  gLog.clear();
  func_00277070();
  std::vector<std::string> released;
  // Two names were present, so only six of the eight further calls were taken and got lists 4 to
  // 9. The names go in slot order, and the current next-skill list, number 3, goes last.
  for (int i : {0, 1, 4, 5, 6, 7, 8, 9, 3}) released.push_back("release " + std::to_string(i));
  EXPECT_EQ(gLog, released);
  EXPECT_EQ(w_->listCount, 0);
  EXPECT_EQ(w_->flags, 0u);
}

TEST_F(BrpParamTest, BuildSetsTheQuadsFromTheirSpritesAndLaysThemOut) {
  fill();
  func_00276d90();
  EXPECT_EQ(w_->flags, kBrpParamBuilt | kBrpParamNextSkill);
  EXPECT_EQ(w_->pulseCounter, 0);
  // The box's middle is the right-edge column of set 8 sprite 21 (texels 84..115).
  EXPECT_EQ(bits(w_->boxQuads[1].v[0].u), bits(qzpc_ee_div(114.0f, 256.0f)));
  EXPECT_EQ(bits(w_->boxQuads[1].v[1].u), bits(qzpc_ee_div(115.0f, 256.0f)));
  EXPECT_EQ(bits(w_->boxQuads[0].v[0].u), bits(qzpc_ee_div(84.0f, 256.0f)));
  EXPECT_EQ(bits(w_->boxQuads[0].v[1].u), bits(qzpc_ee_div(115.0f, 256.0f)));
  // Sprite 21: 31 x 6.
  expect_rect(w_->boxQuads[0], 411, 326, 31, 6);
  expect_rect(w_->boxQuads[1], 442, 326, 31, 6);
  expect_rect(w_->boxQuads[2], 557, 326, 33, 8);
  EXPECT_EQ(alpha(w_->boxQuads[2]), 255.0f);
  // Slot frames (sprite 18: 28 x 7) in two columns of four lines.
  expect_rect(w_->slots[0].frameQuad, 34, 316, 28, 7);
  expect_rect(w_->slots[5].frameQuad, 224, 340, 28, 7);
  // Name lists at ((44 + 190c) x 16, (315 + 24l - 0.8) x 8) in their colour.
  EXPECT_EQ(gLists[0].x, 44 * 16);
  // The product is cut, not rounded: (315 - 0.8) x 8 = 2513.6 gives 2513, and the next line, 24
  // lower, gives 2705.6 and so 2705.
  EXPECT_EQ(gLists[0].y, 2513);
  EXPECT_EQ(gLists[1].y, 2705);
  EXPECT_EQ(gLists[0].colour, 0xC7B9FFFFu);
  // The next skill: text, label and icons; markers in pairs.
  EXPECT_EQ(gLists[2].x, 424 * 16);
  EXPECT_EQ(gLists[2].y, 338 * 8);
  EXPECT_EQ(gLists[2].colour, 0xC7B9FFFFu);
  expect_rect(w_->labelQuad, 414, 343, 29, 8);
  expect_rect(w_->newIconQuads[0], 407, 319, 17, 13);
  expect_rect(w_->newIconQuads[1], 405, 333, 16, 12);
  // The icons are laid out by the build but stay invisible until the new-skill animation raises
  // their alpha.
  EXPECT_EQ(alpha(w_->newIconQuads[0]), 0.0f);
  expect_rect(w_->markerQuads[0], 414, 366, 30, 5);
  expect_rect(w_->markerQuads[1], 414, 390, 30, 5);
  // A pair shares a column with 24 between its two markers, and the next pair starts 62 further
  // right: 414 + 62 = 476.
  expect_rect(w_->markerQuads[2], 476, 366, 30, 5);
  // Level 23 centred in two at 526.
  EXPECT_EQ(w_->levelQuads[1].v[0].x, 526.0f);
  // Quad 0 holds the last digit, so it lies 15 to the right of quad 1.
  EXPECT_EQ(w_->levelQuads[0].v[0].x, 541.0f);
  // A second build is reported.
  func_00276d90();
  EXPECT_EQ(gAsserts.size(), 1u);
}

TEST_F(BrpParamTest, StatBarsAndGainsTakeTheirWidths) {
  fill();
  func_00276d90();
  // Set 10: sprite 20 is 30 x 5, 21 is 31 x 6, 24 is 34 x 5, 27 is 37 x 8.
  const struct {
    int s;
    // The edges are kept as bit patterns to pin the console rounding. For value 50 the bar is
    // about 116.796 wide and ends at 108 + 116.796 = 224.796. The gain of 5 is about 14.429 wide
    // and starts that far before the bar's end, at 210.367.
    uint32_t barRight, gainX, gainRight;
  } cases[] = {
      {0, bits(108), bits(108), bits(108)},  // no bar, no gain
      {1, bits(337), bits(333), bits(337)},  // 99: 229 wide; a gain of 1 is 4 wide at the bar's end
      // B = 50 x 225 / 98 + 2 (0x42E99783), G = 5 x 224 / 98 + 3 (0x4166DB6E).
      {2, 0x4360CBC1, 0x43525E0A, 0x4360CBC0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    const BrpParamStat& st = w_->stats[c.s];
    const float y = 19.0f * c.s;
    EXPECT_EQ(st.barQuad.v[0].x, 108.0f);
    EXPECT_EQ(st.barQuad.v[0].y, 105.0f + y);
    EXPECT_EQ(bits(st.barQuad.v[1].x), c.barRight);
    EXPECT_EQ(st.barQuad.v[2].y, 110.0f + y);
    EXPECT_EQ(st.barQuad.v[3].z, 65535.0f);
    EXPECT_EQ(bits(st.gainQuad.v[0].x), c.gainX);
    // For stat 2 this is one last-place bit below the bar's right edge, 0x4360CBC0 against
    // 0x4360CBC1. The gain's left edge was already rounded, and adding the width back rounds
    // again.
    EXPECT_EQ(bits(st.gainQuad.v[2].x), c.gainRight);
    EXPECT_EQ(st.gainQuad.v[2].y, 113.0f + y);
    expect_rect(st.frameQuad, 104, 104 + y, 30, qzpc_ee_add(5.0f, 0.9f));
    expect_rect(st.stretchQuad, 134, 104 + y, 220, qzpc_ee_add(5.0f, 0.9f));
    expect_rect(st.endQuad, 333.5f, 104 + y, 31, qzpc_ee_add(6.0f, 0.9f));
  }
  // The number 99 centred in two at 69.
  EXPECT_EQ(w_->stats[1].numberQuads[1].v[0].x, 69.0f);
  EXPECT_EQ(w_->stats[1].numberQuads[0].v[0].y, 125.0f);
}

TEST_F(BrpParamTest, HighlightsPulseThenFadeAndSwitchOff) {
  fill();
  func_00276d90();
  func_00279660();
  // The pulse: 0.8 + 0.2 sin(2 pi n / 10), with the console sine.
  const float pulse[10] = {204, 233, 252, 252, 233, 204, 174, 155, 155, 174};
  for (int n = 1; n <= 10; ++n) {
    updates(1);
    // The counter wraps to 0 on the tenth update, and the alpha belongs to the counter's value
    // after the step.
    EXPECT_EQ(w_->pulseCounter, n % 10);
    EXPECT_EQ(alpha(w_->stats[2].gainQuad), pulse[n % 10]);
  }
  // The pulse runs while the panel is hidden too.
  func_002798f0();
  updates(3);
  EXPECT_EQ(w_->pulseCounter, 3);
  // The flag and the counter are reset by hand so that the fade starts from a known point of the
  // pulse; any other start would shift the whole table below.
  w_->flags &= ~kBrpParamHidden;
  w_->pulseCounter = 0;
  func_002796b0();
  EXPECT_NE(func_00279700(), 0);
  // The first ten steps are one more full pulse. After that the pulse goes on but is scaled by (20
  // - k) / 10: step 11 is 233.98 x 0.9 = 210 and step 15 is 204 x 0.5 = 102.
  const float fade[20] = {233, 252, 252, 233, 204, 174, 155, 155, 174, 204,
                          210, 202, 176, 140, 102, 69,  46,  31,  17,  0};
  for (int k = 1; k <= 20; ++k) {
    updates(1);
    SCOPED_TRACE(k);
    EXPECT_EQ(w_->fadeCounter, k);
    EXPECT_EQ(alpha(w_->stats[0].gainQuad), fade[k - 1]);
  }
  // Step 20 already shows alpha 0 but both flags are still set. It takes one more update to clear
  // them, and only then does func_00279700 return 0.
  EXPECT_EQ(w_->flags & (kBrpParamGainFade | kBrpParamGainOn), kBrpParamGainFade | kBrpParamGainOn);
  updates(1);
  EXPECT_EQ(w_->flags & (kBrpParamGainFade | kBrpParamGainOn), 0u);
  EXPECT_EQ(func_00279700(), 0);
}

TEST_F(BrpParamTest, NewSkillAnimationColoursTheTextAndIcons) {
  fill();
  func_00276d90();
  func_00279750();
  // The weight rises as (c - 5) / 5 up to 10, holds, and falls as (30 - c) / 10 after 20. It sets
  // the icon alpha and mixes the text from 0xC7B9FFFF towards 0xFEFFA0FF. At 7 it is 0.4: alpha
  // 102, and the first byte is 199 + 0.4 x 55 = 221, or 0xDD.
  const struct {
    int c;
    uint32_t colour;
    float icon;
  } cases[] = {{4, 0xC7B9FFFF, 0},    {7, 0xDDD5D9FF, 102},  {10, 0xFEFFA0FF, 255}, {19, 0xFEFFA0FF, 255},
               {25, 0xE2DCCFFF, 127}, {29, 0xCCC0F5FF, 25}, {30, 0xC7B9FFFF, 0}};
  int at = 0;
  for (const auto& c : cases) {
    updates(c.c - at);
    at = c.c;
    SCOPED_TRACE(c.c);
    EXPECT_EQ(w_->newSkillCounter, c.c);
    EXPECT_EQ(gLists[2].colour, c.colour);
    EXPECT_EQ(alpha(w_->newIconQuads[0]), c.icon);
    EXPECT_EQ(alpha(w_->newIconQuads[1]), c.icon);
  }
  // At 30 the colours are back at their start but the animation still counts as running; the 31st
  // update ends it.
  EXPECT_NE(func_002797a0(), 0);
  updates(1);
  EXPECT_EQ(func_002797a0(), 0);
}

TEST_F(BrpParamTest, DrawsInItsFixedOrder) {
  func_002791b0(100);
  brpParamSetUnlockedSkillIndex(0);
  func_00276d90();
  func_00279890(2, 1);
  updates(1);
  // The cursor at column 2 line 1 sits on the new icon's spot.
  EXPECT_EQ(w_->cursorQuad.v[0].x, 405.0f);
  EXPECT_EQ(w_->cursorQuad.v[0].y, 333.0f);
  func_002797f0();
  brpParamSetHelpSkill(77);
  gLog.clear();
  brpParamDraw();
  std::vector<std::string> want = {"20=2", "8=0", "6=0", "9=2", "14=0", "7=2", "12=1",
                                   "gs3=0x717FB", "gs2=0x44", "raster icon", "temp", "gs3=0x717FB", "gs2=0x44"};
  // The slot frames are drawn from the last to the first, and all eight appear although only one
  // skill was added.
  for (int i = 7; i >= 0; --i)
    for (std::string s : {std::string("raster R8"), "slot" + std::to_string(i)}) want.push_back(s);
  want.push_back("text 0 1");
  // No next skill: no box, label, icons, text, markers or level number.
  for (int s = 0; s < 5; ++s) {
    const std::string p = "s" + std::to_string(s) + ".";
    for (std::string e : {std::string("gs3=0x717FB"), std::string("gs2=0x44"), std::string("raster R10"),
                          p + "frame", std::string("raster R10"), p + "stretch", std::string("raster R10"),
                          p + "end", std::string("raster font"), p + "n0", p + "n1", std::string("raster R10"),
                          p + "bar"})
      want.push_back(e);
  }
  for (const char* s : {"help 316 256 0 0xFFFFFFFF 1 6 3 77", "gs3=0x71801", "gs2=0x48", "raster icon", "cursor"})
    want.push_back(s);
  EXPECT_EQ(gLog, want);

  // With the next skill and gains: its group after the lists, the gain quads after the bars.
  func_00279840();
  // The next skill is added after the build here, and its group is drawn without building again.
  // Its text is the second list made, hence "text 1". An index of 2 lets just the first two
  // markers through.
  func_00279330(102);
  brpParamSetUnlockedSkillIndex(2);
  func_00279660();
  gLog.clear();
  brpParamDraw();
  const std::vector<std::string> next = {"gs3=0x717FB", "gs2=0x44", "raster R8", "boxL", "raster R8", "boxM",
                                         "raster R8", "boxR", "raster R8", "label", "raster icon", "new1",
                                         "raster icon", "new0", "text 1 1", "gs3=0x717FB", "gs2=0x44",
                                         "raster R8", "mark0", "raster R8", "mark1", "gs3=0x717FB", "gs2=0x44",
                                         "raster font", "lv0", "lv1"};
  auto at = std::find(gLog.begin(), gLog.end(), "text 0 1");
  ASSERT_NE(at, gLog.end());
  // Only the stretch right after the name list is compared, so the stat rows that follow do not
  // need repeating.
  EXPECT_EQ(std::vector<std::string>(at + 1, at + 1 + next.size()), next);
  EXPECT_EQ(gLog.back(), "s4.gain");
  // Hidden or not built: nothing.
  func_002798f0();
  gLog.clear();
  brpParamDraw();
  func_00277070();
  brpParamDraw();
  // The two releases come from func_00277070, so neither draw left an entry. The first is stopped
  // by the hidden flag. The release clears the flags, so the second is stopped because the panel
  // is no longer built.
  EXPECT_EQ(gLog, (std::vector<std::string>{"release 0", "release 1"}));
}

TEST_F(BrpParamTest, WithoutARecordEveryOperationReports) {
  brpParamShutdown();
  // Reports from the shutdown itself are thrown away, so the six counted below match the six calls
  // one for one.
  gAsserts.clear();
  func_00276d90();
  brpParamUpdate();
  brpParamDraw();
  func_002791b0(1);
  brpParamSetStatGain(0, 1);
  func_00279890(0, 0);
  EXPECT_EQ(gAsserts.size(), 6u);
  EXPECT_TRUE(gLog.empty());
}

}  // namespace
