// The analysis screen: opened on an enemy, it takes a snapshot of the enemy's record, affinities
// and skills, fades in over ten updates with its title strip and skill header sliding in late,
// and fades out again when the analyze state asks it to close.
#include "Main/Battle/Cmd/bsa_main.h"

#include <cstdio>
#include <cstring>

#include "Battle/btl_unit.h"
#include "Battle/dat_calc.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/Battle/Result/bp_ifont.h"
#include "Main/OpEd/op_draw.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Text/fr_font.h"
#include "Text/fr_font_draw.h"
#include "Text/fr_text_list.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Runs one analysis screen inside a work block that the caller owns and passes to each call.
// Beginning copies the enemy's values into the block, chooses the texture frames and builds the
// text lists; from then on the active flag gates updating, drawing and releasing. An update
// advances the fade and recomputes positions and colours, and drawing binds the matching rasters
// and paints the quads from back to front. A request to close only reverses the fade: the update
// that finds it finished releases the text and clears the active flag. Calls to game data, fonts
// and sound go through a replaceable table.
constexpr const char* kSource = "bsa_main";
constexpr int32_t kSet1 = 1, kSet2 = 2, kSet6 = 6;
constexpr int32_t kNumberFont = 1;
constexpr uint32_t kStateRaster = 1, kStateDepthTest = 6, kStateDepthWrite = 8;
constexpr int32_t kGsTest = 3, kGsBlend = 2;
constexpr uint32_t kGsTestWord = 0x717FB, kGsBlendNormal = 0x44;
constexpr uint16_t kFontBuilding = 0x2, kFontPlain = 0x4;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
// Text positions count sixteenths across and eighths down, so this is x = 161, y = 77.
constexpr int32_t kNameX = 2576, kNameY = 616;

// The attribute of each affinity column (attribute 7 has none).
constexpr int32_t kColumnAttribute[kBsaColumns] = {0, 1, 2, 3, 4, 5, 6, 8, 9};

// Null when either the unit or its data unit is missing.
DatUnit* unit_data(int32_t unitId) {
  const uint32_t u = btlUnitFindFromId(static_cast<uint32_t>(unitId));
  if (!u) return nullptr;
  const GuestAddress d = qz_guest_ptr<BtlUnit>(u)->datUnit;
  return d ? qz_guest_ptr<DatUnit>(d) : nullptr;
}

// Designated initialisers have to follow the order in which BsaCalls declares its fields.
constexpr BsaCalls kProgramCalls = {
    .texture = bpResGetTexture,
    .data_unit = unit_data,
    .mark_analysed = FUN_0017b1e0,
    .affinity = datCalcGetUnitAffinity,
    .skill_attribute = datCalcGetSkillAttribute,
    .unit_skills = datCalcGetUnitSkills,
    .skill_icon = datGetSkillIconIndex,
    .skill_name = datCalcGetSkillName,
    .set_number = bpIFontSetNumber,
    .place_number = bpIFont00238a50,
    .number_raster = func_00239140,
    .cue = sdkSndStartStream,
    .font_set_flags = frFontSetFlagBits,
    .font_clear_flags = frFontClearFlagBits,
    .text_create = frFontCreateTextList,
    .text_color = frFontSetListColor,
    .text_position = frFontSetLinePosition,
    .text_depth = frFontSetListDepth,
    .text_draw = frFontDrawListEx,
    .text_release = frFontListReleaseWhenFaded,
};
const BsaCalls* sCalls = &kProgramCalls;
const BsaCalls& c() { return *sCalls; }

BsaWork* as_work(void* work) { return static_cast<BsaWork*>(work); }

// ---- Enemy data ----

// The 62-byte record of an enemy id; null when there is no such row.
const uint8_t* enemy_row(int32_t id) {
  const GuestAddress table = qz_guest_read32(kDatEnemyTableWord);
  // Mend: an id outside the table or a table not loaded gives no record (the console read past it).
  if (!table || id < 0 || id >= kDatEnemyIds) return nullptr;
  const GuestAddress a = table + static_cast<uint32_t>(id) * sizeof(DatEnemyRow);
  return qz_guest_range_ok(a, sizeof(DatEnemyRow)) ? qz_guest_ptr<uint8_t>(a) : nullptr;
}
// Gives the guest address and not a pointer, because the text list is built from guest text. Names
// sit in slots of equal size indexed by enemy id; 0 stands for no name.
GuestAddress enemy_name(int32_t id) {
  const GuestAddress table = qz_guest_read32(kBsaEnemyNamesWord);
  if (!table || id < 0 || id >= kDatEnemyIds) return 0;
  const GuestAddress a = table + static_cast<uint32_t>(id) * kBsaEnemyNameBytes;
  return qz_guest_range_ok(a, kBsaEnemyNameBytes) ? a : 0;
}

// The bits are tested from 24 upward and the first one set wins: a word with bits 25 and 27 gives
// 4, not 0. The result is an offset from frame 41 of set 2, so the order of the numbers follows
// the icons and not the bits.
int32_t affinity_class(uint32_t word) {
  if (word & (1u << 24)) return 1;
  if (word & (1u << 25)) return 4;
  if (word & (1u << 26)) return 3;
  if (word & (1u << 27)) return 0;
  if (word & (1u << 28)) return 2;
  return kBsaNoClass;
}

// ---- Frames and quads ----

const BpTexFrame* frame(int32_t set, int32_t index) {
  BpTexSet* s = c().texture(set);
  // Mend: a frame past the set's table is none (the console read past it).
  if (!s || index < 0 || static_cast<uint32_t>(index) >= s->frameCount) return nullptr;
  return bpTexGetFrame(s, index);
}
// A missing frame measures 0, so its quad collapses instead of reading through null.
float fw(const BpTexFrame* f) { return f ? static_cast<float>(f->width) : 0.0f; }
float fh(const BpTexFrame* f) { return f ? static_cast<float>(f->height) : 0.0f; }

void set_frame(BpQuad* q, int32_t set, int32_t index) { bpTexSetQuadFrame(q, frame(set, index)); }
// Used for the pieces that are stretched from part of a frame: mode 1 for those stretched
// sideways, mode 0 for those stretched upright.
void set_anchor(BpQuad* q, int32_t index, int32_t mode) { func_0021e380(q, frame(kSet2, index), mode); }

void rect(BpQuad* q, float x, float y, float w, float h) {
  const BpRect r = {x, y, w, h};
  bpTexSetQuadRect(q, &r);
}
// At (x, y) with the frame's own size.
void place(BpQuad* q, float x, float y, int32_t set, int32_t index) {
  const BpTexFrame* f = frame(set, index);
  rect(q, x, y, fw(f), fh(f));
}
void colour(BpQuad* q, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const uint8_t rgba[4] = {r, g, b, a};
  bpTexSetQuadColor(q, rgba);
}
void white(BpQuad* q, uint8_t a) { colour(q, 255, 255, 255, a); }
// Corners 0 and 3 at alpha `a`, corners 1 and 2 clear: a gradient to the right.
void gradient(BpQuad* q, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // The clear corners keep the same red, green and blue, so only the opacity changes across the
  // quad.
  const uint8_t cs[16] = {r, g, b, a, r, g, b, 0, r, g, b, 0, r, g, b, a};
  bpTexSetQuadCornerColors(q, cs);
}
// Expects f from 0 to 1, which keeps the product within a byte for the scales used here, 255 and
// 204.
uint8_t alpha(float f, float scale) { return static_cast<uint8_t>(qzpc_ee_ftoi(f * scale)); }
float add(float a, float b) { return qzpc_ee_add(a, b); }

// ---- Placeholder bars ----

struct BarPlace {
  // Callers fill this by position, so the order matters: {110, 106, 140, y, 30} puts the backing
  // at 110, the left cap at 106, the right cap at 140 and makes the middle 30 wide. The middle's
  // own x is worked out from the cap's width.
  float backingX, capX, rightX, y, middleWidth;
};

// The cap frame is 51 for the level, 52 for HP and SP, and 53 for affinities and skills. The
// middle is taken from the same frame, so bar_layout and draw_bar must be given the same number.
void bar_frames(BsaBar& b, int32_t cap) {
  set_frame(&b.backing, kSet2, 50);
  set_frame(&b.leftCap, kSet2, cap);
  set_anchor(&b.middle, cap, 1);
  set_frame(&b.rightCap, kSet2, 54);
}
void bar_layout(BsaBar& b, int32_t cap, const BarPlace& p, uint8_t a) {
  place(&b.backing, p.backingX, p.y, kSet2, 50);
  place(&b.leftCap, p.capX, p.y, kSet2, cap);
  const BpTexFrame* f = frame(kSet2, cap);
  // The middle starts where the left cap ends and takes the cap's height.
  rect(&b.middle, add(p.capX, fw(f)), p.y, p.middleWidth, fh(f));
  place(&b.rightCap, p.rightX, p.y, kSet2, 54);
  for (BpQuad* q : {&b.backing, &b.leftCap, &b.middle, &b.rightCap}) white(q, a);
}

// ---- Text lists ----

// A glyph list of a guest text, built with the font's building flag set and its plain flag
// cleared, then coloured opaque white at depth 0.
GuestAddress make_text(GuestAddress text) {
  c().font_set_flags(kFontBuilding);
  c().font_clear_flags(kFontPlain);
  const GuestAddress list = c().text_create(text, 2, 6, 0, 0);
  // The two flags end up as building off and plain on, whatever they were before the call.
  c().font_clear_flags(kFontBuilding);
  c().font_set_flags(kFontPlain);
  return list;
}
// A null position leaves the placing to a later layout, as is done for the skill names.
void finish_text(GuestAddress list, const int32_t* at) {
  if (!list) return;
  c().text_color(list, kOpaqueWhite);
  if (at) c().text_position(list, at[0], at[1]);
  c().text_depth(list, 0.0f);
}

// The same condition under which the skill names are built, so a release touches only handles that
// this opening filled in.
bool skills_shown(const BsaWork* w) { return w->mode == 1 && !(w->flags & kBsaSkillsWithheld); }

// ---- Layout ----

// The staged opacity and slide of the title strip (window 4 to 7) and skill header (2 to 5).
struct Stage {
  // Opacity from 0 to 1, and an offset added to y.
  float s, d;
};
// Outside a transition the piece is at rest. While closing it fades with the rest of the screen
// and does not slide. While opening it is invisible before `from`, then takes four steps: for 4,
// the counter values 4, 5, 6 and 7 give opacity 0, 0.25, 0.5 and 0.75 with offsets -20, -15, -10
// and -5, and from 8 on it rests.
Stage stage(const BsaWork* w, int32_t from) {
  if (!(w->flags & kBsaTransitioning)) return {1.0f, 0.0f};
  const int32_t n = w->fadeCounter;
  if (w->fadeDirection == 1)
    return {qzpc_ee_sub(1.0f, qzpc_ee_div(static_cast<float>(n), static_cast<float>(kBsaFadeFrames))), 0.0f};
  if (n < from) return {0.0f, 0.0f};
  if (n > from + 3) return {1.0f, 0.0f};
  const float s = qzpc_ee_div(static_cast<float>(n - from), 4.0f);
  return {s, -20.0f * qzpc_ee_sub(1.0f, s)};
}

// The digit count is 2 for the level and 4 for HP and SP, and has to match the count used when the
// digits are set and drawn.
void layout_number(BpQuad* digits, int32_t n, int32_t value, float x, float y, uint8_t a) {
  const BpIFontOrigin o = {x, y};
  c().place_number(digits, n, value, kNumberFont, &o);
  for (int32_t i = 0; i < n; ++i) white(&digits[i], a);
}

// Takes the overall opacity f and the vertical offset c0, which is 0 in mode 1 and moves the stat
// block down otherwise. The inner panels reach only 204 of 255, so they stay slightly see-through.
void layout_backdrop(BsaWork* w, float f, float c0) {
  const bool full = w->mode == 1;
  const uint8_t a = alpha(f, 255.0f), p = alpha(f, 204.0f);
  // Both sizes end at the same bottom edge: 39 + 370 and 219 + 190 are each 409.
  rect(&w->leftStrip, -1.0f, full ? 39.0f : 219.0f, 51.0f, full ? 370.0f : 190.0f);
  colour(&w->leftStrip, 30, 30, 30, a);
  rect(&w->mainPanel, 50.0f, full ? 39.0f : 219.0f, 500.0f, full ? 370.0f : 190.0f);
  gradient(&w->mainPanel, 30, 30, 30, a);
  rect(&w->statPanel, 53.0f, add(c0, 54.0f), 220.0f, 97.0f);
  colour(&w->statPanel, 34, 33, 31, p);
  rect(&w->statTail, 273.0f, add(c0, 54.0f), 120.0f, 97.0f);
  gradient(&w->statTail, 34, 33, 31, p);
  rect(&w->affinityPanel, 53.0f, add(c0, 158.0f), 220.0f, 54.0f);
  colour(&w->affinityPanel, 34, 33, 31, p);
  rect(&w->affinityTail, 273.0f, add(c0, 158.0f), 130.0f, 54.0f);
  gradient(&w->affinityTail, 34, 33, 31, p);
  if (!full) return;
  for (int32_t i = 0; i < kBsaSkillRows; ++i) {
    // Rows fill downward in columns of four: index 5 falls in the second column, second row, with
    // its panel at x = 323, y = 305.
    const float ox = static_cast<float>(270 * (i / 4)), oy = static_cast<float>(30 * (i % 4));
    rect(&w->rowPanels[i], add(53.0f, ox), add(275.0f, oy), 118.0f, 26.0f);
    colour(&w->rowPanels[i], 34, 33, 31, p);
    rect(&w->rowTails[i], add(171.0f, ox), add(275.0f, oy), 200.0f, 26.0f);
    gradient(&w->rowTails[i], 34, 33, 31, p);
  }
}

// Places the part of the screen that both modes share. Each y passes through c0, so the block
// moves as a whole; the title strip alone has its own staged opacity and slide.
void layout_stats(BsaWork* w, float f, float c0) {
  const uint8_t a = alpha(f, 255.0f);
  const Stage t = stage(w, 4);
  auto at = [&](BpQuad* q, float x, float y, int32_t set, int32_t index) {
    place(q, x, add(c0, y), set, index);
    white(q, a);
  };
  at(&w->topPanel, 59.0f, 60.0f, kSet2, 31);
  place(&w->titleStrip, 18.0f, add(add(c0, 54.0f), t.d), kSet2, 40);
  white(&w->titleStrip, alpha(t.s, 255.0f));
  // With c0 at 0 this gives 77 * 8 = 616, the same height that the name got when the screen was
  // opened.
  if (w->nameList) c().text_position(w->nameList, kNameX, qzpc_ee_ftoi(add(c0, 77.0f)) * 8);
  if (w->nameList) c().text_color(w->nameList, kOpaqueWhite);
  // The frame is -1 for an arcana without a picture, and the quad is then left alone.
  if (w->arcanaFrame >= 0) at(&w->arcana, 59.0f, 78.0f, kSet2, w->arcanaFrame);
  at(&w->arcanaBacking, 148.0f, 88.0f, kSet2, 47);
  at(&w->hpLabel, 59.0f, 111.0f, kSet1, 71);
  at(&w->hpField, 146.0f, 112.0f, kSet2, 48);
  at(&w->spLabel, 59.0f, 128.0f, kSet1, 72);
  at(&w->spField, 146.0f, 129.0f, kSet2, 48);
  at(&w->frameTop, 46.0f, 141.0f, kSet2, 33);
  // Covers the 88 units from 53 down to 141, where the piece placed just above begins.
  rect(&w->frameSide, 46.0f, add(c0, 53.0f), fw(frame(kSet2, 33)), 88.0f);
  white(&w->frameSide, a);
  at(&w->rule, 58.0f, 141.0f, kSet2, 36);
  const BpTexFrame* rule = frame(kSet2, 36);
  // Continues the rule from its right end, so the start depends on the frame's width.
  rect(&w->ruleStretched, add(58.0f, fw(rule)), add(c0, 141.0f), 318.0f, fh(rule));
  white(&w->ruleStretched, a);
  at(&w->affinityFrame, 46.0f, 203.0f, kSet2, 34);
  // Likewise meets its lower piece: 158 + 45 = 203.
  rect(&w->affinityFrameSide, 46.0f, add(c0, 158.0f), fw(frame(kSet2, 34)), 45.0f);
  white(&w->affinityFrameSide, a);
  for (int32_t i = 0; i < kBsaColumns; ++i) {
    // Columns are 37 apart, from 53 for the first to 349 for the ninth.
    const float x = static_cast<float>(53 + 37 * i);
    at(&w->cells[i], x, 203.0f, kSet2, 38);
    at(&w->attributeIcons[i], x, 166.0f, kSet2, 22 + i);
    // A column without a class has no icon; class 1, for example, uses frame 42.
    if (w->affinityClass[i] != kBsaNoClass) at(&w->classIcons[i], x, 190.0f, kSet2, 41 + w->affinityClass[i]);
  }
  // A withheld value shows a bar in place of its digits. A level below 10 is moved 7 to the right,
  // from 106 to 113.
  if (w->flags & kBsaLevelWithheld) bar_layout(w->levelBar, 51, {110.0f, 106.0f, 140.0f, add(c0, 58.0f), 30.0f}, a);
  else layout_number(w->levelDigits, 2, w->level, w->level < 10 ? 113.0f : 106.0f, add(c0, 62.0f), a);
  if (w->flags & kBsaHpWithheld) bar_layout(w->hpBar, 52, {178.0f, 167.0f, 214.0f, add(c0, 109.0f), 43.0f}, a);
  else layout_number(w->hpDigits, 4, w->maxHp, 162.0f, add(c0, 113.0f), a);
  if (w->flags & kBsaSpWithheld) bar_layout(w->spBar, 52, {178.0f, 167.0f, 214.0f, add(c0, 126.0f), 43.0f}, a);
  else layout_number(w->spDigits, 4, w->maxSp, 162.0f, add(c0, 130.0f), a);
  if (w->flags & kBsaAffinitiesWithheld)
    bar_layout(w->affinityBar, 53, {178.0f, 137.0f, 244.0f, add(c0, 171.0f), 103.0f}, a);
}

int32_t attack_icon_frame(const BsaWork* w) {
  // The frame depends on the attribute and the special-enemy flag, and setting, layout and drawing
  // all ask here so that they agree. Attribute 7, which has no column, and the special enemy take
  // frame 60; attribute 0 takes 22.
  return (w->attackAttribute == 7 || (w->flags & kBsaSpecialEnemy)) ? 60 : 22 + w->attackAttribute;
}

// Uses no c0, because it runs only in mode 1, where that offset is 0.
void layout_skills(BsaWork* w, float f) {
  const uint8_t a = alpha(f, 255.0f);
  const Stage h = stage(w, 2);
  place(&w->skillHeader, 18.0f, add(274.0f, h.d), kSet2, 39);
  white(&w->skillHeader, alpha(h.s, 255.0f));
  place(&w->attackLabel, 46.0f, 227.0f, kSet2, 32);
  white(&w->attackLabel, a);
  place(&w->attackField, 82.0f, 227.0f, kSet2, 49);
  white(&w->attackField, a);
  place(&w->attackIcon, 50.0f, 233.0f, kSet2, attack_icon_frame(w));
  colour(&w->attackIcon, 0, 0, 0, a);
  const BpTexFrame* end = frame(kSet2, 35);
  const BpTexFrame* line = frame(kSet2, 37);
  for (int32_t i = 0; i < kBsaSkillRows; ++i) {
    const float ox = static_cast<float>(270 * (i / 4)), oy = static_cast<float>(30 * (i % 4));
    BsaSkillRow& r = w->rows[i];
    place(&r.end, add(46.0f, ox), add(292.0f, oy), kSet2, 35);
    // The upper piece is 17 high and ends at 292, where the lower piece starts.
    rect(&r.endUpper, add(46.0f, ox), add(275.0f, oy), fw(end), 17.0f);
    place(&r.line, add(58.0f, ox), add(292.0f, oy), kSet2, 37);
    rect(&r.lineStretched, add(add(58.0f, ox), fw(line)), add(292.0f, oy), 236.0f, fh(line));
    for (BpQuad* q : {&r.end, &r.endUpper, &r.line, &r.lineStretched}) white(q, a);
    // Withheld skills put a bar in each row, whatever the real count, so the number of skills does
    // not show either. Otherwise the rows past the last skill keep just their lines.
    if (w->flags & kBsaSkillsWithheld) {
      bar_layout(w->skillBars[i], 53, {add(142.0f, ox), add(101.0f, ox), add(208.0f, ox), add(278.0f, oy), 103.0f}, a);
    } else if (i < w->skillCount) {
      place(&w->skillIcons[i], add(54.0f, ox), add(271.0f, oy), kSet6, w->skillIconFrames[i]);
      colour(&w->skillIcons[i], 169, 181, 197, a);
      if (const GuestAddress list = w->skillNameLists[i]) {
        // Same units as the enemy name: the first row's x = 89, y = 274 becomes 1424 and 2192.
        c().text_position(list, qzpc_ee_ftoi(add(89.0f, ox) * 16.0f), qzpc_ee_ftoi(add(274.0f, oy) * 8.0f));
        c().text_color(list, kOpaqueWhite);
      }
    }
  }
}

// ---- Drawing ----

void draw_with(BpQuad* q, GuestAddress raster) {
  // The raster is set again for each quad, since the previous one may have used another; 0 draws
  // plain colour, as the panels need.
  opDrawCalls().render_state(kStateRaster, raster);
  opDrawQuad(q);
}
void draw(BpQuad* q, const BpTexFrame* f) {
  void* r = bpTexGetFrameRaster(f);
  draw_with(q, r ? qz_h2g(r) : 0);
}
void draw2(BpQuad* q, int32_t index) { draw(q, frame(kSet2, index)); }
// The backing goes first so that the caps and the middle are painted over it.
void draw_bar(BsaBar& b, int32_t cap) {
  draw2(&b.backing, 50);
  draw2(&b.leftCap, cap);
  draw2(&b.middle, cap);
  draw2(&b.rightCap, 54);
}
void draw_digits(BpQuad* digits, int32_t n) {
  // The digits share one raster, so it is fetched once.
  const GuestAddress r = c().number_raster(kNumberFont);
  for (int32_t i = 0; i < n; ++i) draw_with(&digits[i], r);
}

}  // namespace

const BsaCalls& bsa_main_default_calls() { return kProgramCalls; }
// Stores the pointer itself, so the table has to stay alive until it is replaced.
void bsaMainUseCalls(const BsaCalls* calls) { sCalls = calls ? calls : &kProgramCalls; }

// Turns an arcana number into a frame of set 2: 1 to 12 give 10 to 21, 13 to 22 give 0 to 9, and
// 23 gives 59. Any other number is reported and gives -1, which callers test for before they use
// the frame.
int32_t bsaMain00215830(int32_t arcana) {
  if (arcana >= 1 && arcana <= 12) return arcana + 9;
  if (arcana >= 13 && arcana <= 22) return arcana - 13;
  if (arcana == 23) return 59;
  Q_Assert(kSource, 1912);
  return -1;
}
QZ_NATIVE(0x215830, bsaMain00215830, "ii");

// Must run before the first opening, which reads the active flag. The other fields mean nothing
// until a screen has been opened.
void bsaMain0020fe20(void* work) { as_work(work)->flags = 0; }
QZ_NATIVE(0x20FE20, bsaMain0020fe20, "vp");

// Opens the screen by filling the block once; later updates work from this copy of the enemy's
// values and do not read the record again. The result is 0 whether or not a screen opens, so a
// caller has to ask bsaMainIsActive.
int32_t bsaMainBeginAnalyze(void* work, int32_t mode, int32_t unitId) {
  BsaWork* w = as_work(work);
  // An open screen still holds text lists, and a second opening would overwrite their handles.
  if (w->flags & kBsaActive) Q_Assert(kSource, 145);
  // Both lookups come before the first write, so a failed opening leaves the block as it was.
  DatUnit* unit = c().data_unit(unitId);
  const uint8_t* row = unit ? enemy_row(unit->charId) : nullptr;
  // Mend: a unit that is gone, or whose id names no enemy record, opens no screen (the console
  // read through the missing unit or past the table); the analyze state then finds it inactive.
  if (!row) {
    std::fprintf(stderr, "jqpc: analysis screen: unit %d has no enemy record; no screen opens\n", unitId);
    return 0;
  }
  w->mode = mode;
  w->fadeCounter = 0;
  w->fadeDirection = 0;
  // A plain assignment, which also drops the withheld and special-enemy flags of an earlier
  // opening.
  w->flags = kBsaActive | kBsaTransitioning;
  w->unitId = unitId;
  w->enemyId = unit->charId;
  if (w->enemyId == kBsaSpecialEnemyId) w->flags |= kBsaSpecialEnemy;

  c().mark_analysed(w->enemyId);

  w->nameList = make_text(enemy_name(w->enemyId));
  const int32_t at[2] = {kNameX, kNameY};
  finish_text(w->nameList, at);

  // Each bit withholds one part of the screen: a value of 0x18 has bits 3 and 4 set and hides HP
  // and SP.
  const uint8_t display = row[kBsaEnemyDisplay];
  if (display & (1u << 1)) w->flags |= kBsaLevelWithheld;
  if (display & (1u << 6)) w->flags |= kBsaSkillsWithheld;
  if (display & (1u << 3)) w->flags |= kBsaHpWithheld;
  if (display & (1u << 4)) w->flags |= kBsaSpWithheld;
  if (display & (1u << 5)) w->flags |= kBsaAffinitiesWithheld;
  w->level = row[kBsaEnemyLevel];
  uint16_t hp, sp;
  // Copied bytewise because the row is a plain byte pointer that promises no alignment for 16-bit
  // reads.
  std::memcpy(&hp, row + kBsaEnemyHp, 2);
  std::memcpy(&sp, row + kBsaEnemySp, 2);
  w->maxHp = hp;
  w->maxSp = sp;

  // Goes by column, not attribute: the eighth column asks for attribute 8 because 7 is skipped.
  for (int32_t i = 0; i < kBsaColumns; ++i) w->affinityClass[i] = affinity_class(c().affinity(unit, kColumnAttribute[i]));
  w->attackAttribute = c().skill_attribute(unit, 0);
  const uint16_t* skills = c().unit_skills(unit);
  // Counting stops at the first zero id or when the rows are full, so a list of 5, 9, 0, 7 counts
  // as two skills.
  w->skillCount = 0;
  // Mend: a unit without a skill list counts as having none.
  while (skills && w->skillCount < kBsaSkillRows && skills[w->skillCount] != 0) ++w->skillCount;

  // Frames of the stat block.
  set_frame(&w->topPanel, kSet2, 31);
  set_frame(&w->titleStrip, kSet2, 40);
  w->arcanaFrame = bsaMain00215830(row[kBsaEnemyArcana]);
  if (w->arcanaFrame >= 0) set_frame(&w->arcana, kSet2, w->arcanaFrame);
  set_frame(&w->arcanaBacking, kSet2, 47);
  set_frame(&w->hpLabel, kSet1, 71);
  set_frame(&w->hpField, kSet2, 48);
  set_frame(&w->spLabel, kSet1, 72);
  set_frame(&w->spField, kSet2, 48);
  set_frame(&w->frameTop, kSet2, 33);
  set_anchor(&w->frameSide, 33, 0);
  set_frame(&w->rule, kSet2, 36);
  set_anchor(&w->ruleStretched, 36, 1);
  set_frame(&w->affinityFrame, kSet2, 34);
  set_anchor(&w->affinityFrameSide, 34, 0);
  for (int32_t i = 0; i < kBsaColumns; ++i) {
    set_frame(&w->cells[i], kSet2, 38);
    set_frame(&w->attributeIcons[i], kSet2, 22 + i);
  }
  // Frames of the skill block.
  set_frame(&w->skillHeader, kSet2, 39);
  set_frame(&w->attackLabel, kSet2, 32);
  set_frame(&w->attackField, kSet2, 49);
  // Relies on the attack attribute and the special-enemy flag, both set further up.
  set_frame(&w->attackIcon, kSet2, attack_icon_frame(w));
  for (int32_t i = 0; i < kBsaSkillRows; ++i) {
    set_frame(&w->rows[i].end, kSet2, 35);
    set_anchor(&w->rows[i].endUpper, 35, 0);
    set_frame(&w->rows[i].line, kSet2, 37);
    set_anchor(&w->rows[i].lineStretched, 37, 1);
    const int32_t skill = skills ? skills[i] : 0;
    // An empty row gets frame 43; a skill whose icon index is 3 gets 35.
    w->skillIconFrames[i] = static_cast<int16_t>(skill ? c().skill_icon(skill) + 32 : 43);
    set_frame(&w->skillIcons[i], kSet6, w->skillIconFrames[i]);
  }

  // Numbers, class icons or their placeholders.
  if (w->flags & kBsaLevelWithheld) bar_frames(w->levelBar, 51);
  else c().set_number(w->levelDigits, 2, w->level, kNumberFont);
  if (w->flags & kBsaHpWithheld) bar_frames(w->hpBar, 52);
  else c().set_number(w->hpDigits, 4, w->maxHp, kNumberFont);
  if (w->flags & kBsaSpWithheld) bar_frames(w->spBar, 52);
  else c().set_number(w->spDigits, 4, w->maxSp, kNumberFont);
  if (w->flags & kBsaAffinitiesWithheld) {
    bar_frames(w->affinityBar, 53);
  } else {
    for (int32_t i = 0; i < kBsaColumns; ++i)
      if (w->affinityClass[i] != kBsaNoClass) set_frame(&w->classIcons[i], kSet2, 41 + w->affinityClass[i]);
  }

  // Name lists exist only in this mode and only when the skills are not withheld; skills_shown
  // repeats this test for the release.
  if (w->mode == 1) {
    if (w->flags & kBsaSkillsWithheld) {
      for (BsaBar& b : w->skillBars) bar_frames(b, 53);
    } else {
      for (int32_t i = 0; i < w->skillCount; ++i) {
        GuestAddress name = 0;
        const char* text = c().skill_name(skills[i]);
        if (text) qz_h2g_in_guest(text, &name);  // a host text is no guest text: no name
        w->skillNameLists[i] = make_text(name);
        // No position yet: layout_skills sets it on each update.
        finish_text(w->skillNameLists[i], nullptr);
      }
    }
  }

  // These plain panels take no texture frame, so their depth is set separately here.
  for (BpQuad* q : {&w->leftStrip, &w->mainPanel, &w->statPanel, &w->statTail, &w->affinityPanel, &w->affinityTail})
    bpTexSetQuadDepth(q, 0.0f);
  for (int32_t i = 0; i < kBsaSkillRows; ++i) {
    bpTexSetQuadDepth(&w->rowPanels[i], 0.0f);
    bpTexSetQuadDepth(&w->rowTails[i], 0.0f);
  }

  // The cue gives no result here; the facade does not read one.
  c().cue(1, 0, 2, 21);
  return 0;
}
QZ_HOSTFN(bsaMainBeginAnalyze, "ipii");

// Starts the closing fade and returns at once; updates have to keep running until the screen is
// inactive. Call it only while the screen is open, because updates skip an inactive block and the
// transition flag would stay set.
void bsaMain00210d60(void* work) {
  BsaWork* w = as_work(work);
  // Starts from 0 even when the opening fade was cut short, so the first closing update shows 0.9
  // of full opacity.
  w->fadeCounter = 0;
  w->fadeDirection = 1;
  w->flags |= kBsaTransitioning;
}
QZ_NATIVE(0x210D60, bsaMain00210d60, "vp");

// Advances the fade by one step, then lays out the whole screen with the resulting opacity.
// Opening gives 0.1 to 1.0 over ten updates, and the one after that ends the transition at full
// opacity. Closing gives 0.9 down to 0 in the same way, and the update after that ends the screen.
void bsaMainUpdate(void* work) {
  BsaWork* w = as_work(work);
  if (!(w->flags & kBsaActive)) return;
  float f = 1.0f;
  if (w->flags & kBsaTransitioning) {
    const float frames = static_cast<float>(kBsaFadeFrames);
    if (w->fadeDirection == 0) {
      if (w->fadeCounter <= kBsaFadeFrames - 1) ++w->fadeCounter;
      else w->flags &= ~kBsaTransitioning;
      f = qzpc_ee_div(static_cast<float>(w->fadeCounter), frames);
    } else if (w->fadeCounter <= kBsaFadeFrames - 1) {
      ++w->fadeCounter;
      f = qzpc_ee_sub(1.0f, qzpc_ee_div(static_cast<float>(w->fadeCounter), frames));
    } else {
      w->flags &= ~kBsaTransitioning;
      // Has to come before the active flag is cleared, since the release does nothing on an
      // inactive block.
      bsaMainReleaseVoiceResource(w);
      w->flags &= ~kBsaActive;
      f = 0.0f;
    }
  }
  // Without the skill block, the stat block moves down to fit the smaller backdrop.
  const float c0 = w->mode == 1 ? 0.0f : kBsaStatOnlyOffset;
  layout_backdrop(w, f, c0);
  layout_stats(w, f, c0);
  if (w->mode == 1) layout_skills(w, f);
}
QZ_HOSTFN(bsaMainUpdate, "vp");

// Paints from back to front. Depth test and depth writes are off, so the order of the calls alone
// decides what covers what: plain panels, frames and labels, icons and numbers, then the text.
void bsaMainDraw(void* work) {
  BsaWork* w = as_work(work);
  if (!(w->flags & kBsaActive)) return;
  const OpDrawCalls& d = opDrawCalls();
  d.render_state(kStateRaster, 0);
  d.render_state(kStateDepthWrite, 0);
  d.render_state(kStateDepthTest, 0);
  d.gs_state(kGsTest, kGsTestWord);
  d.gs_state(kGsBlend, kGsBlendNormal);
  const bool full = w->mode == 1;

  for (BpQuad* q : {&w->leftStrip, &w->mainPanel, &w->statPanel, &w->statTail, &w->affinityPanel, &w->affinityTail})
    draw_with(q, 0);
  if (full)
    for (int32_t i = 0; i < kBsaSkillRows; ++i) {
      draw_with(&w->rowPanels[i], 0);
      draw_with(&w->rowTails[i], 0);
    }
  draw2(&w->topPanel, 31);
  draw2(&w->titleStrip, 40);
  draw(&w->hpLabel, frame(kSet1, 71));
  draw2(&w->hpField, 48);
  draw(&w->spLabel, frame(kSet1, 72));
  draw2(&w->spField, 48);
  draw2(&w->frameTop, 33);
  draw2(&w->frameSide, 33);
  draw2(&w->rule, 36);
  draw2(&w->ruleStretched, 36);
  draw2(&w->affinityFrame, 34);
  draw2(&w->affinityFrameSide, 34);
  for (BpQuad& q : w->cells) draw2(&q, 38);
  // A withheld chart swaps both rows of icons for one bar; the cells below are drawn either way.
  if (w->flags & kBsaAffinitiesWithheld) {
    draw_bar(w->affinityBar, 53);
  } else {
    for (int32_t i = 0; i < kBsaColumns; ++i) draw2(&w->attributeIcons[i], 22 + i);
    for (int32_t i = 0; i < kBsaColumns; ++i)
      if (w->affinityClass[i] != kBsaNoClass) draw2(&w->classIcons[i], 41 + w->affinityClass[i]);
  }
  if (w->flags & kBsaLevelWithheld) draw_bar(w->levelBar, 51);
  else draw_digits(w->levelDigits, 2);
  if (w->flags & kBsaHpWithheld) draw_bar(w->hpBar, 52);
  else draw_digits(w->hpDigits, 4);
  if (w->flags & kBsaSpWithheld) draw_bar(w->spBar, 52);
  else draw_digits(w->spDigits, 4);
  // Mend: an arcana without a frame draws nothing in its place.
  if (w->arcanaFrame >= 0) draw2(&w->arcana, w->arcanaFrame);
  draw2(&w->arcanaBacking, 47);
  // A handle of 0 means that no list was built for the name.
  if (w->nameList) c().text_draw(w->nameList, 1);
  if (!full) return;

  draw2(&w->skillHeader, 39);
  draw2(&w->attackLabel, 32);
  draw2(&w->attackField, 49);
  draw2(&w->attackIcon, attack_icon_frame(w));
  for (BsaSkillRow& r : w->rows) {
    draw2(&r.end, 35);
    draw2(&r.endUpper, 35);
    draw2(&r.line, 37);
    draw2(&r.lineStretched, 37);
  }
  if (w->flags & kBsaSkillsWithheld) {
    for (BsaBar& b : w->skillBars) draw_bar(b, 53);
  } else {
    for (int32_t i = 0; i < w->skillCount; ++i) {
      // Uses the frame number stored at opening, the same one that the layout took its size from.
      draw(&w->skillIcons[i], frame(kSet6, w->skillIconFrames[i]));
      if (w->skillNameLists[i]) c().text_draw(w->skillNameLists[i], 1);
    }
  }
}
QZ_HOSTFN(bsaMainDraw, "vp");

// Releases the name and, when they were built, the skill names. It leaves the handles and the
// active flag as they are; bsaMainUpdate clears the flag straight afterwards, which stops a second
// release.
void bsaMainReleaseVoiceResource(void* work) {
  BsaWork* w = as_work(work);
  if (!(w->flags & kBsaActive)) return;
  c().text_release(w->nameList);
  if (skills_shown(w))
    for (int32_t i = 0; i < w->skillCount && i < kBsaSkillRows; ++i) c().text_release(w->skillNameLists[i]);
}
QZ_HOSTFN(bsaMainReleaseVoiceResource, "vp");

// Gives the flag bit itself, so test the result against zero and not against 1.
int32_t bsaMainIsActive(void* work) { return static_cast<int32_t>(as_work(work)->flags & kBsaActive); }
QZ_HOSTFN(bsaMainIsActive, "ip");

int32_t bsaMainIsTransitioning(void* work) { return static_cast<int32_t>(as_work(work)->flags & kBsaTransitioning); }
QZ_HOSTFN(bsaMainIsTransitioning, "ip");
