// The growth parameter panel: the text lists of the skill names, building the quads from their
// sprites, the per-frame counters and layout, and the draw in its fixed order.
#include "Main/Battle/Result/brp_param.h"

#include <cstring>

#include "Battle/dat_calc.h"
#include "Kernel/process.h"
#include "Main/Battle/Result/bp_ifont.h"
#include "Main/Battle/Result/br_item.h"
#include "Main/Battle/Result/br_res.h"
#include "Main/OpEd/op_draw.h"
#include "Presentation/camp_resources.h"
#include "Text/fr_font.h"
#include "Text/fr_font_draw.h"
#include "Text/fr_text_list.h"
#include "Text/text.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Keeps one bound record of quads, text list handles and counters, and turns it into a drawn
// panel. func_00276d10 binds the record, and the setters and list makers fill it. func_00276d90
// then assigns the textures and marks it built, which update and draw both require. Each update
// advances the counters and runs layout, which recomputes positions, sizes and colours, and the
// draw reads the result. Values stored by the setters therefore mostly show after the next layout.
// The lists are released through func_00277070 before brpParamShutdown drops the binding.
constexpr const char* kSource = "src/Main/Battle/Result/brp_param";
// The assertion lines are not known for this unit: every report carries line 0.
constexpr int kLine = 0;

// Engine render states.
constexpr uint32_t kStateCull = 20, kStateFog = 14, kStateShading = 7, kStateVertexAlpha = 12;
// Console render states: the test flags and the blend word (0x44 by source alpha, 0x48 additive).
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kGsTestNormal = 0x717FB, kGsBlendNormal = 0x44, kGsTestAdditive = 0x71801,
                   kGsBlendAdditive = 0x48;

// Font flags around building a list, as the panel names them: bit 1 set, bit 2 clear.
constexpr uint16_t kFontBuildOn = 0x2, kFontBuildOff = 0x4;
constexpr uint8_t kListSlot = 1, kListStyle = 6;
// Colours are packed with red in the top byte and alpha in the lowest; the next-skill colour in
// layout starts from these same values.
constexpr uint32_t kSkillListColour = 0xC7B9FFFF;  // (199, 185, 255, 255)

// Sprites of set 8 and set 10.
constexpr int32_t kSlotSprite = 18, kLabelSprite = 19, kMarkerSprite = 20, kBoxSprite = 21, kBoxEndSprite = 23;
constexpr int32_t kStatFrameSprite = 20, kStatEndSprite = 21, kBarSprite = 24, kGainSprite = 27;
constexpr int32_t kRightEdge = 1;
// Icon frames of the result icon set 1.
constexpr int32_t kCursorIcon = 0, kNewIcon = 1, kHelpIcon = 2;

constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
constexpr float kTwoPi = 6.28318548f;  // 0x40C90FDB

// Initialised by position, so the order here must match the field order of BrpParamCalls.
const BrpParamCalls kOwn = {datCalcGetSkillName, frFontSetFlagBits, frFontClearFlagBits, frFontCreateTextList,
                            frFontSetLinePosition, frFontSetListDepth, frFontSetListColor, frFontDrawListEx,
                            frFontListReleaseWhenFaded, nmHelpMessageDraw};
const BrpParamCalls* sCalls = &kOwn;
const BrpParamCalls& c() { return *sCalls; }

// Only borrowed: the record belongs to the caller of func_00276d10 and must stay valid until
// brpParamShutdown.
GuestAddress sWork = 0;    // the module pointer
// Kept outside the record, so neither init nor shutdown resets it.
int32_t sHelpSkill = -1;  // the help skill word; no help line until the growth sequence sets one

// Reports an assertion when no record is bound, then returns null so that callers can leave
// quietly; brpParamGetWork makes the same test without a report.
BrpParamWork* bound() {
  if (!sWork) {
    Q_Assert(kSource, kLine);
    return nullptr;
  }
  return qz_guest_ptr<BrpParamWork>(sWork);
}

// Sums, differences and quotients go through the ee_float helpers, while products in this file are
// plain host multiplications.
float fadd(float a, float b) { return qzpc_ee_add(a, b); }
float fsub(float a, float b) { return qzpc_ee_sub(a, b); }
float fdiv(float a, float b) { return qzpc_ee_div(a, b); }
float fl(int32_t n) { return static_cast<float>(n); }
// The cast keeps only the low eight bits, so colour formulas must stay within 0 to 255: 256 would
// wrap to 0.
uint8_t byte_of(float v) { return static_cast<uint8_t>(qzpc_ee_ftoi(v)); }

GuestAddress set8() { return h_sbnefect2GetCampResource(kBrpParamSet8); }
GuestAddress set10() { return h_sbnefect2GetCampResource(kBrpParamSet10); }
float sw(GuestAddress set, int32_t s) { return fl(sflPsel00260900(set, s)); }
float sh(GuestAddress set, int32_t s) { return fl(sflPsel00260920(set, s)); }

// Mend: without icon set 1 (not loaded) or its frame there is no frame to read.
BpTexFrame* icon(int32_t n) {
  BpTexSet* set = brResGetIcon(1);
  if (!set || n < 0 || static_cast<uint32_t>(n) >= set->frameCount) return nullptr;
  return bpTexGetFrame(set, n);
}
// A null frame counts as size 0, so its quad collapses instead of failing.
float iw(const BpTexFrame* f) { return f ? fl(f->width) : 0.0f; }
float ih(const BpTexFrame* f) { return f ? fl(f->height) : 0.0f; }

// Writes the colour along with the rectangle, so a call without a colour resets the quad to opaque
// white.
void rect(BpQuad* q, float x, float y, float w, float h, const uint8_t* colour = kWhite) {
  const BpRect r = {x, y, w, h};
  bpTexSetQuadRect(q, &r);
  bpTexSetQuadColor(q, colour);
}

// The new-skill factor.
float new_skill_factor(const BrpParamWork* w) {
  if (!(w->flags & kBrpParamNewSkill)) return 0.0f;
  const int32_t n = w->newSkillCounter;
  // Counter 0 to 4 waits at 0, 5 to 9 climbs from 0 to 0.8, 10 to 19 holds 1, 20 to 29 falls from
  // 1 to 0.1, and 30 gives 0 again.
  if (n < 5) return 0.0f;
  if (n < 10) return fdiv(fl(n - 5), 5.0f);
  if (n < 20) return 1.0f;
  if (n < 30) return fsub(1.0f, fdiv(fl(n - 20), 10.0f));
  return 0.0f;
}
// The highlight factor.
float highlight_factor(const BrpParamWork* w) {
  // Without a fade the highlight has full strength. The jump back to 1 after a fade is not seen,
  // because the update clears kBrpParamGainOn together with the fade flag.
  if (!(w->flags & kBrpParamGainFade)) return 1.0f;
  const int32_t n = w->fadeCounter;
  if (n <= 9) return 1.0f;
  if (n <= 19) return fsub(1.0f, fdiv(fl(n - 10), 10.0f));
  return 0.0f;
}
// Maps 1 to 98 linearly: 1 gives about 4.3 and 98 gives 227. 0 has no bar at all, and 99 is pinned
// to 229 where the formula would give about 229.3. Other values are not clamped.
float bar_width(int32_t v) {
  if (v == 0) return 0.0f;
  if (v == 99) return 229.0f;
  return fadd(fdiv(fl(v) * 225.0f, 98.0f), 2.0f);
}
// A gain of 1 is pinned to 4, where the formula would give about 5.3; 2 gives about 7.6.
float gain_width(int32_t g) {
  if (g == 0) return 0.0f;
  if (g == 1) return 4.0f;
  return fadd(fdiv(fl(g) * 224.0f, 98.0f), 3.0f);
}

// Recomputes everything from the record's values, so it can run any number of times; the build
// calls it once and each update of a built panel calls it again.
void layout(BrpParamWork* w) {
  const GuestAddress s8 = set8(), s10 = set10();
  // The middle piece starts where the left one ends and is 31 wide, but the end piece stands at a
  // fixed 557, so the three meet exactly when the left sprite is 115 wide.
  const float w21 = sw(s8, kBoxSprite), h21 = sh(s8, kBoxSprite);
  rect(&w->boxQuads[0], 411.0f, 326.0f, w21, h21);
  rect(&w->boxQuads[1], fadd(411.0f, w21), 326.0f, 31.0f, h21);
  rect(&w->boxQuads[2], 557.0f, 326.0f, sw(s8, kBoxEndSprite), sh(s8, kBoxEndSprite));
  for (int32_t i = 0; i < kBrpParamSlots; ++i) {
    const int32_t col = i / 4, line = i % 4;
    rect(&w->slots[i].frameQuad, fl(34 + 190 * col), fl(316 + 24 * line), sw(s8, kSlotSprite), sh(s8, kSlotSprite));
  }
  // Mend: at most eight lists exist.
  for (int32_t i = 0; i < w->listCount && i < kBrpParamSlots; ++i) {
    const int32_t col = i / 4, line = i % 4;
    // Text positions count 16 units per pixel across and 8 down. Slot 5 gets x 234 * 16 = 3744 and
    // y 338.2 * 8 = 2705.6 before the conversion to an integer.
    const int32_t y = qzpc_ee_ftoi(fsub(fl(315 + 24 * line), 0.8f) * 8.0f);
    c().text_position(w->slots[i].nameList, (44 + 190 * col) * 16, y);
    c().text_color(w->slots[i].nameList, kSkillListColour);
  }
  // The flag also says that nextSkillList holds a live list, so the handle must not be touched
  // without it.
  if (w->flags & kBrpParamNextSkill) {
    const float f = new_skill_factor(w);
    // Factor 0 gives (199, 185, 255), the colour of the other names, and factor 1 gives (254, 255,
    // 160); alpha stays 255.
    const uint32_t colour = uint32_t(byte_of(fadd(199.0f, 55.0f * f))) << 24 |
                            uint32_t(byte_of(fadd(185.0f, 70.0f * f))) << 16 |
                            uint32_t(byte_of(fsub(255.0f, 95.0f * f))) << 8 | 0xFFu;
    c().text_position(w->nextSkillList, 424 * 16, 338 * 8);
    c().text_color(w->nextSkillList, colour);
    rect(&w->labelQuad, 414.0f, 343.0f, sw(s8, kLabelSprite), sh(s8, kLabelSprite));
    // The factor is the icons' alpha, so both are fully transparent outside the new-skill
    // animation.
    const uint8_t fade[4] = {255, 255, 255, byte_of(255.0f * f)};
    const BpTexFrame* i1 = icon(kNewIcon);
    const BpTexFrame* i0 = icon(kCursorIcon);
    rect(&w->newIconQuads[0], 407.0f, 319.0f, iw(i1), ih(i1), fade);
    rect(&w->newIconQuads[1], 405.0f, 333.0f, iw(i0), ih(i0), fade);
  }
  // Mend: at most seven markers exist.
  for (int32_t k = 0; k < w->markerCount && k < kBrpParamMarkers; ++k)
    rect(&w->markerQuads[k], fl(414 + 62 * (k / 2)), fl(366 + 24 * (k % 2)), sw(s8, kMarkerSprite),
         sh(s8, kMarkerSprite));
  const BpIFontOrigin level = {526.0f, 328.0f};
  bpIFont00238dc0(w->levelQuads, 2, w->nextLevel, kBrpParamNumberFont, &level);
  bpTexSetQuadColor(&w->levelQuads[0], kWhite);
  bpTexSetQuadColor(&w->levelQuads[1], kWhite);

  const float a = highlight_factor(w);
  // Ten counter steps make one full turn of the angle. A function result of 0 gives p = 0.8, an
  // alpha of about 204 at full highlight.
  const float p = fadd(0.8f, 0.2f * func_0052e878(fdiv(kTwoPi * fl(w->pulseCounter), 10.0f)));
  const uint8_t gain_colour[4] = {255, 255, 255, byte_of((255.0f * a) * p)};
  const float w20 = sw(s10, kStatFrameSprite), h20 = sh(s10, kStatFrameSprite);
  for (int32_t s = 0; s < kBrpParamStats; ++s) {
    BrpParamStat& st = w->stats[s];
    const float y = fl(19 * s);
    rect(&st.frameQuad, 104.0f, fadd(104.0f, y), w20, fadd(h20, 0.9f));
    rect(&st.stretchQuad, fadd(104.0f, w20), fadd(104.0f, y), 220.0f, fadd(h20, 0.9f));
    rect(&st.endQuad, 333.5f, fadd(104.0f, y), sw(s10, kStatEndSprite), fadd(sh(s10, kStatEndSprite), 0.9f));
    const BpIFontOrigin number = {69.0f, fadd(106.0f, y)};
    bpIFont00238dc0(st.numberQuads, 2, st.number, kBrpParamNumberFont, &number);
    bpTexSetQuadColor(&st.numberQuads[0], kWhite);
    bpTexSetQuadColor(&st.numberQuads[1], kWhite);
    const float B = bar_width(st.barValue), G = gain_width(st.gain);
    rect(&st.barQuad, 108.0f, fadd(105.0f, y), B, sh(s10, kBarSprite));
    // The bar is the only quad given an explicit depth here.
    bpTexSetQuadDepth(&st.barQuad, 65535.0f);
    // Right-aligned with the bar's end. Bar 50 is about 116.8 wide and gain 5 about 14.4, so the
    // highlight starts near x 210.4 and ends with the bar near 224.8.
    rect(&st.gainQuad, fsub(fadd(108.0f, B), G), fadd(105.0f, y), G, sh(s10, kGainSprite), gain_colour);
  }
  const BpTexFrame* cur = icon(kCursorIcon);
  // The console's 32-bit products wrap: computed unsigned, whatever the cursor words hold.
  const auto wrap = [](uint32_t base, uint32_t step, int32_t n) { return int32_t(base + step * uint32_t(n)); };
  rect(&w->cursorQuad, fl(wrap(25, 190, w->cursorColumn)), fl(wrap(309, 24, w->cursorLine)), iw(cur), ih(cur));
}

// A skill's name list: created with the panel's font flags, placed and at depth 0.
GuestAddress skill_list(int32_t skill) {
  c().font_set_flags(kFontBuildOn);
  c().font_clear_flags(kFontBuildOff);
  const char* name = c().skill_name(skill);
  const GuestAddress list = c().text_create(name ? qz_h2g(name) : 0, kListSlot, kListStyle, 0, 0);
  // A provisional place, pixel (100, 100) in text units; the next layout moves the list to its
  // slot or box.
  c().text_position(list, 1600, 800);
  c().text_depth(list, 0.0f);
  // Sets the two flags to fixed values instead of restoring what they were: afterwards bit 1 is
  // clear and bit 2 is set.
  c().font_clear_flags(kFontBuildOn);
  c().font_set_flags(kFontBuildOff);
  return list;
}

// ---- Drawing ----
void raster(GuestAddress r) { opDrawCalls().render_state(kOpStateRaster, r); }
void console_states(uint32_t test = kGsTestNormal, uint32_t blend = kGsBlendNormal) {
  opDrawCalls().gs_state(kGsTest, test);
  opDrawCalls().gs_state(kGsBlend, blend);
}
// The raster must be selected before the quad is drawn, and must come from the same sprite that
// gave the quad its texture frame in the build.
void sprite_quad(BpQuad* q, GuestAddress set, int32_t sprite) {
  raster(sflPsel00260940(set, sprite));
  opDrawQuad(q);
}
void icon_quad(BpQuad* q, const BpTexFrame* f) {
  const void* r = f ? bpTexGetFrameRaster(f) : nullptr;
  raster(r ? qz_h2g(r) : 0);
  opDrawQuad(q);
}
void number_quads(BpQuad* q) {
  raster(func_00239140(kBrpParamNumberFont));
  opDrawQuad(&q[0]);
  opDrawQuad(&q[1]);
}

}  // namespace

const BrpParamCalls& brp_param_default_calls() { return kOwn; }
// Keeps the pointer, not a copy, so the table must outlive its use; null restores the default
// table, which keeps sCalls from being null.
void brpParamUseCalls(const BrpParamCalls* calls) { sCalls = calls ? calls : &kOwn; }
BrpParamWork* brpParamGetWork() { return sWork ? qz_guest_ptr<BrpParamWork>(sWork) : nullptr; }
int32_t brpParamHelpSkill() { return sHelpSkill; }
void brpParamSetHelpSkill(int32_t skill) { sHelpSkill = skill; }

// Resets only the flags and counts. Stat values and cursor position keep whatever the record held,
// so they have to be set before they are shown.
void func_00276d10(BrpParamWork* w) {
  w->flags = 0;
  w->markerCount = 0;
  w->nextLevel = 0;
  w->listCount = 0;
  sWork = qz_h2g(w);
}
QZ_NATIVE(0x276D10, func_00276d10, "vp");

void brpParamShutdown() {
  BrpParamWork* w = bound();
  if (!w) return;
  // Must come before the binding is cleared, since func_00277070 reaches the lists through the
  // bound record.
  if (w->flags & kBrpParamBuilt) func_00277070();
  sWork = 0;
}

void func_00277070() {
  BrpParamWork* w = bound();
  if (!w) return;
  if (w->listCount > 0) func_00279120();
  if (w->flags & kBrpParamNextSkill) func_002792c0();
  w->flags &= ~(kBrpParamBuilt | kBrpParamNextSkill);
}
QZ_NATIVE(0x277070, func_00277070, "v");

// Expects a panel that is not built. It assigns texture frames once; later updates change only
// placement, colour and digits.
void func_00276d90() {
  BrpParamWork* w = bound();
  if (!w) return;
  if (w->flags & kBrpParamBuilt) Q_Assert(kSource, kLine);
  const GuestAddress s8 = set8(), s10 = set10();
  func_0025f5d0(&w->boxQuads[0], s8, kBoxSprite);
  func_0025fc50(&w->boxQuads[1], s8, kBoxSprite, kRightEdge);
  func_0025f5d0(&w->boxQuads[2], s8, kBoxEndSprite);
  bpTexSetQuadFrame(&w->newIconQuads[0], icon(kNewIcon));
  bpTexSetQuadFrame(&w->newIconQuads[1], icon(kCursorIcon));
  bpTexSetQuadFrame(&w->cursorQuad, icon(kCursorIcon));
  for (BrpParamStat& st : w->stats) {
    func_0025f5d0(&st.frameQuad, s10, kStatFrameSprite);
    func_0025fc50(&st.stretchQuad, s10, kStatFrameSprite, kRightEdge);
    func_0025f5d0(&st.endQuad, s10, kStatEndSprite);
    bpIFontSetNumber(st.numberQuads, 2, st.number, kBrpParamNumberFont);
    func_0025f5d0(&st.barQuad, s10, kBarSprite);
    func_0025f5d0(&st.gainQuad, s10, kGainSprite);
  }
  for (BrpParamSlot& slot : w->slots) func_0025f5d0(&slot.frameQuad, s8, kSlotSprite);
  func_0025f5d0(&w->labelQuad, s8, kLabelSprite);
  for (BpQuad& m : w->markerQuads) func_0025f5d0(&m, s8, kMarkerSprite);
  bpIFontSetNumber(w->levelQuads, 2, w->nextLevel, kBrpParamNumberFont);
  w->fadeCounter = 0;
  w->pulseCounter = 0;
  // Needs the counters already reset, and lets a draw work straight after the build without an
  // update between.
  layout(w);
  w->flags &= ~kBrpParamHidden;
  w->flags |= kBrpParamBuilt;
}
QZ_NATIVE(0x276D90, func_00276d90, "v");

void brpParamUpdate() {
  BrpParamWork* w = bound();
  if (!w || !(w->flags & kBrpParamBuilt)) return;
  // From 0, twenty updates raise the counter to 20, where the highlight factor is 0, and the
  // twenty-first clears both flags, so the highlight goes out when it is already transparent.
  if (w->flags & kBrpParamGainFade) {
    if (w->fadeCounter > 19)
      w->flags &= ~(kBrpParamGainFade | kBrpParamGainOn);
    else
      ++w->fadeCounter;
  }
  w->pulseCounter = (w->pulseCounter + 1) % 10;
  // Works the same way over 30 steps: the thirty-first update ends the animation, which
  // func_002797a0 reports.
  if (w->flags & kBrpParamNewSkill) {
    if (w->newSkillCounter > 29)
      w->flags &= ~kBrpParamNewSkill;
    else
      ++w->newSkillCounter;
  }
  // Runs last so that the quads show this update's counters.
  layout(w);
}

void brpParamDraw() {
  BrpParamWork* w = bound();
  if (!w || !(w->flags & kBrpParamBuilt) || (w->flags & kBrpParamHidden)) return;
  const OpDrawCalls& d = opDrawCalls();
  d.render_state(kStateCull, 2);
  d.render_state(kOpStateDepthWrite, 0);
  // With depth testing off, the order of the calls below alone decides what covers what.
  d.render_state(kOpStateDepthTest, 0);
  d.render_state(kOpStateFilter, kOpFilterLinear);
  d.render_state(kStateFog, 0);
  d.render_state(kStateShading, 2);
  d.render_state(kStateVertexAlpha, 1);
  const GuestAddress s8 = set8(), s10 = set10();
  if (w->flags & kBrpParamCursor) {
    BpQuad help;
    // Clears the stack quad so that fields the two setters leave alone hold no garbage.
    std::memset(&help, 0, sizeof help);
    const BpTexFrame* f = icon(kHelpIcon);
    bpTexSetQuadFrame(&help, f);
    const BpRect r = {302.0f, 225.0f, iw(f), ih(f)};
    bpTexSetQuadRect(&help, &r);
    console_states();
    icon_quad(&help, f);
  }
  console_states();
  // Drawn backwards, so a lower-numbered slot covers a higher one where they overlap; the names
  // follow after all frames.
  for (int32_t i = kBrpParamSlots - 1; i >= 0; --i) sprite_quad(&w->slots[i].frameQuad, s8, kSlotSprite);
  for (int32_t i = 0; i < w->listCount && i < kBrpParamSlots; ++i) c().text_draw(w->slots[i].nameList, 1);
  if (w->flags & kBrpParamNextSkill) {
    console_states();
    sprite_quad(&w->boxQuads[0], s8, kBoxSprite);
    sprite_quad(&w->boxQuads[1], s8, kBoxSprite);
    sprite_quad(&w->boxQuads[2], s8, kBoxEndSprite);
    sprite_quad(&w->labelQuad, s8, kLabelSprite);
    icon_quad(&w->newIconQuads[0], icon(kNewIcon));
    icon_quad(&w->newIconQuads[1], icon(kCursorIcon));
    c().text_draw(w->nextSkillList, 1);
    // Set again so that the markers do not depend on states left behind by the text drawing.
    console_states();
    for (int32_t k = 0; k < w->markerCount && k < kBrpParamMarkers; ++k)
      sprite_quad(&w->markerQuads[k], s8, kMarkerSprite);
    console_states();
    number_quads(w->levelQuads);
  }
  for (BrpParamStat& st : w->stats) {
    console_states();
    sprite_quad(&st.frameQuad, s10, kStatFrameSprite);
    sprite_quad(&st.stretchQuad, s10, kStatFrameSprite);
    sprite_quad(&st.endQuad, s10, kStatEndSprite);
    number_quads(st.numberQuads);
    sprite_quad(&st.barQuad, s10, kBarSprite);
    // Drawn after the bar it overlies, and only with kBrpParamGainOn; a running fade alone shows
    // nothing.
    if (w->flags & kBrpParamGainOn) sprite_quad(&st.gainQuad, s10, kGainSprite);
  }
  if (w->flags & kBrpParamCursor) {
    if (sHelpSkill != -1) c().help_draw(316, 256, 0, 0xFFFFFFFFu, 1, 6, 3, sHelpSkill);
    // The cursor comes last, over everything else. The additive states remain set on return, so
    // later drawing must set its own.
    console_states(kGsTestAdditive, kGsBlendAdditive);
    icon_quad(&w->cursorQuad, icon(kCursorIcon));
  }
}

// Appends, so the order of the calls decides the slots: the first skill goes to slot 0.
void func_002791b0(int32_t skill) {
  BrpParamWork* w = bound();
  if (!w) return;
  // Mend: a ninth list has no slot; it is not made (it would be written past the slots).
  if (w->listCount >= kBrpParamSlots) return;
  w->slots[w->listCount].nameList = skill_list(skill);
  ++w->listCount;
}
QZ_NATIVE(0x2791B0, func_002791b0, "vi");

void func_00279330(int32_t skill) {
  BrpParamWork* w = bound();
  if (!w) return;
  // One next-skill list at a time: func_002792c0 has to release the old one before another is
  // made.
  if (w->flags & kBrpParamNextSkill) Q_Assert(kSource, kLine);
  w->nextSkillList = skill_list(skill);
  w->flags |= kBrpParamNextSkill;
}
QZ_NATIVE(0x279330, func_00279330, "vi");

void func_00279120() {
  BrpParamWork* w = bound();
  if (!w) return;
  for (int32_t i = 0; i < w->listCount && i < kBrpParamSlots; ++i) c().text_release(w->slots[i].nameList);
  // With the count at 0, layout and draw no longer touch the released handles.
  w->listCount = 0;
}
QZ_NATIVE(0x279120, func_00279120, "v");

// The flag guards the release, so a second call releases nothing; clearing it also hides the box,
// its markers and the level.
void func_002792c0() {
  BrpParamWork* w = bound();
  if (!w) return;
  if (w->flags & kBrpParamNextSkill) c().text_release(w->nextSkillList);
  w->flags &= ~kBrpParamNextSkill;
}
QZ_NATIVE(0x2792C0, func_002792c0, "v");

void brpParamSetUnlockedSkillLevel(int32_t level) {
  BrpParamWork* w = bound();
  if (!w) return;
  w->nextLevel = level;
  // Refreshes the digits at once; the stored level is what later layouts use.
  bpIFontSetNumber(w->levelQuads, 2, level, kBrpParamNumberFont);
}

void brpParamSetUnlockedSkillIndex(int32_t count) {
  // Used as a number of markers, not as an index; layout and draw stop at seven, and zero or less
  // shows none.
  if (BrpParamWork* w = bound()) w->markerCount = count;
}

namespace {
// Mend: a stat index outside 0..4 names no stat block.
BrpParamStat* stat_of(int32_t stat) {
  BrpParamWork* w = bound();
  return w && stat >= 0 && stat < kBrpParamStats ? &w->stats[stat] : nullptr;
}
}  // namespace

// Only stored: the digits change at the next build or layout.
void brpParamSetStatNumber(int32_t stat, int32_t value) {
  if (BrpParamStat* s = stat_of(stat)) s->number = value;
}
void brpParamSetStatValue(int32_t stat, int32_t value) {
  // bar_width expects 0 to 99, and nothing clamps the value here.
  if (BrpParamStat* s = stat_of(stat)) s->barValue = value;
}
void brpParamSetStatGain(int32_t stat, int32_t value) {
  // The highlight is measured back from the bar's end, so the bar value should already include the
  // gain: bar 50 with gain 5 marks the stretch from about 45 to 50.
  if (BrpParamStat* s = stat_of(stat)) s->gain = value;
}

void func_00279660() {
  if (BrpParamWork* w = bound()) w->flags |= kBrpParamGainOn;
}
QZ_NATIVE(0x279660, func_00279660, "v");
void func_002796b0() {
  // Restarts a fade already running. The highlight must also be switched on with func_00279660 for
  // the fade to be visible.
  if (BrpParamWork* w = bound()) {
    w->fadeCounter = 0;
    w->flags |= kBrpParamGainFade;
  }
}
QZ_NATIVE(0x2796B0, func_002796b0, "v");
int32_t func_00279700() {
  const BrpParamWork* w = bound();
  // Returns the raw bit, so a running fade gives 4, not 1; test for non-zero.
  return w ? int32_t(w->flags & kBrpParamGainFade) : 0;
}
QZ_NATIVE(0x279700, func_00279700, "i");
void func_00279750() {
  // Its effect appears only on the next-skill name and icons, so func_00279330 has to have made
  // that list.
  if (BrpParamWork* w = bound()) {
    w->newSkillCounter = 0;
    w->flags |= kBrpParamNewSkill;
  }
}
QZ_NATIVE(0x279750, func_00279750, "v");
int32_t func_002797a0() {
  const BrpParamWork* w = bound();
  // Returns 16 while the animation runs, otherwise 0.
  return w ? int32_t(w->flags & kBrpParamNewSkill) : 0;
}
QZ_NATIVE(0x2797A0, func_002797a0, "i");
void func_002797f0() {
  // Also brings up the help icon, and the help line if a help skill is set.
  if (BrpParamWork* w = bound()) w->flags |= kBrpParamCursor;
}
QZ_NATIVE(0x2797F0, func_002797f0, "v");
void func_00279840() {
  if (BrpParamWork* w = bound()) w->flags &= ~kBrpParamCursor;
}
QZ_NATIVE(0x279840, func_00279840, "v");
void func_00279890(int32_t column, int32_t line) {
  // Stores the position unchecked; the quad moves at the next layout.
  if (BrpParamWork* w = bound()) {
    w->cursorColumn = column;
    w->cursorLine = line;
  }
}
QZ_NATIVE(0x279890, func_00279890, "vii");
void func_002798f0() {
  // Stops only the drawing: updates go on counting, and the next func_00276d90 shows the panel
  // again.
  if (BrpParamWork* w = bound()) w->flags |= kBrpParamHidden;
}
QZ_NATIVE(0x2798F0, func_002798f0, "v");
