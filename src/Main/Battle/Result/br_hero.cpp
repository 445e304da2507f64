// The hero result panel: set-up from the hero's values, the per-update scroll and layout, the
// draw in its fixed order, the condition icon and the release of the name list.
#include "Main/Battle/Result/br_hero.h"

#include <cstring>
#include <initializer_list>

#include "Kernel/process.h"
#include "Main/Battle/Result/bp_ifont.h"
#include "Main/Battle/Result/br_res.h"
#include "Main/OpEd/op_draw.h"
#include "Main/dat.h"
#include "Text/fr_font.h"
#include "Text/fr_font_draw.h"
#include "Text/fr_text_list.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_raster.h"

namespace {

constexpr const char* kSource = "src/Main/Battle/Result/br_hero";
constexpr int kInitLine = 89, kBoundLine = 83, kReleaseLine = 410, kConditionLine = 1188;
// One report position per stat, so a failed rank check tells which of the three stats came out
// below 0.
constexpr int kRankLines[3] = {137, 138, 139};

// Console render states: the test flags and the alpha-blend word (0x44 blends by source alpha).
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kGsTestNormal = 0x717FB, kGsBlendNormal = 0x44;

// Frames of set L0 and set L1.
constexpr int32_t kStatLabelFrame = 22, kStatUpperFrame = 25, kGaugeFrame = 28, kCursorFrame = 29, kRankStride = 7;
constexpr int32_t kFrame0 = 0, kHpGaugeFrame = 4, kSpGaugeFrame = 5, kExpBoxFrame = 17, kExpBoxEndFrame = 34;
// The condition icon of set L1 by physical condition 0..5 (the program's own six-byte table).
constexpr uint8_t kConditionFrames[6] = {11, 13, 12, 16, 14, 15};
// Ailment icons of set L1, given while bad status bit 7 is set.
constexpr uint32_t kAilmentBit = 0x80;
constexpr int32_t kAilmentFrames[6] = {6, 7, 8, 10, 9, 9};

// The name: font slot 1, glyph style 5, widths at 120/128, at (155, 206), white at alpha 205.
constexpr uint8_t kNameSlot = 1, kNameStyle = 5;
constexpr uint32_t kNameWidthScale = 120;
// The factors turn pixels into the text list's units, sixteenths of a pixel across and eighths
// down: 155 becomes 2480 and 206 becomes 1648.
constexpr int32_t kNameX = 155 * 16, kNameY = 206 * 8;
// Red, green, blue, then alpha in the lowest byte: 0xCD is 205.
constexpr uint32_t kNameColour = 0xFFFFFFCD;
constexpr uint16_t kFontProportional = 0x1, kFontFixed = 0x2;

// Indexed by stat like statRanks: academic, charm, courage. In each row the gauge sits 14 below
// the label and the rank 23 below it, for example 49, 63 and 72, so a row has to be moved in all
// three arrays.
constexpr float kStatYs[3] = {49, 97, 147}, kGaugeYs[3] = {63, 111, 161}, kRankYs[3] = {72, 120, 170};
// The dimmed white has alpha 153 of 255, which is 60 percent; the maximum HP and SP digits use it.
constexpr uint8_t kWhite[4] = {255, 255, 255, 255}, kDimWhite[4] = {255, 255, 255, 153};

// The entries are matched to the fields of BrHeroCalls by position alone. Two neighbours of the
// same type that change places would still compile and show the wrong value.
const BrHeroCalls kOwn = {datGetLevel,
                          datGetExpUntilNextLevel,
                          datGetHp,
                          datGetSp,
                          datGetMaxHp,
                          datGetMaxSp,
                          datGetAcademicPoint,
                          datGetCharmPoint,
                          datGetCouragePoint,
                          datGetAcademicLevel,
                          datGetCharmLevel,
                          datGetCourageLevel,
                          datGetPhysicalCondition,
                          datGetBadStatusNoDown,
                          datSemblanGetGivenName,
                          frFontSetFlagBits,
                          frFontClearFlagBits,
                          frFontCreateTextList,
                          frFontSetLinePosition,
                          frFontSetListColor,
                          frFontDrawListEx,
                          frFontListReleaseWhenFaded};
// Never null, because brHeroUseCalls puts kOwn back when it is given null; c() relies on this.
const BrHeroCalls* sCalls = &kOwn;
const BrHeroCalls& c() { return *sCalls; }

// The module global: the guest address of the bound record.
GuestAddress sWork = 0;

// Used by the functions that need a record. Without one it reports and returns null, and the
// caller then leaves without doing anything.
BrHeroWork* bound() {
  if (!sWork) {
    Q_Assert(kSource, kBoundLine);
    return nullptr;
  }
  return qz_guest_ptr<BrHeroWork>(sWork);
}

// The sets are looked up again at each use and no pointer is kept, so a set that is not there
// simply yields null frames through frame_of.
BpTexSet* set_l0() { return brRes00233d70(0); }
BpTexSet* set_l1() { return brRes00233d70(1); }
BpTexSet* set_l3() { return brRes00233d70(3); }

// Mend: a frame outside the set's table (a rank past the archive's frames, a set not built)
// gives no frame rather than a read outside the table.
BpTexFrame* frame_of(BpTexSet* set, int32_t n) {
  if (!set || n < 0 || static_cast<uint32_t>(n) >= set->frameCount) return nullptr;
  return bpTexGetFrame(set, n);
}
// A null frame counts as 0 wide and 0 high, so place() gives its quad no area instead of a
// leftover size.
float width_of(const BpTexFrame* f) { return f ? static_cast<float>(f->width) : 0.0f; }
float height_of(const BpTexFrame* f) { return f ? static_cast<float>(f->height) : 0.0f; }

// An unknown condition is reported and falls back to frame 0 of the set; condition 3, for example,
// gives frame 16.
int32_t condition_frame(int32_t condition) {
  if (condition < 0 || condition > 5) {
    Q_Assert(kSource, kConditionLine);
    return 0;
  }
  return kConditionFrames[condition];
}

// The rank frames lie in set L0 as one run of seven per stat: 0 to 6, 7 to 13 and 14 to 20. Rank 3
// of stat 2 is frame 3 + 14 = 17. A rank has to stay within 0 to 6, since a larger one lands in
// the next stat's run.
int32_t rank_frame(const BrHeroWork* w, int k) { return w->statRanks[k] + kRankStride * k; }

void rect(BpQuad* q, float x, float y, float width, float height) {
  const BpRect r = {x, y, width, height};
  bpTexSetQuadRect(q, &r);
}
// At (x, y) with the size of the frame.
void place(BpQuad* q, const BpTexFrame* f, float x, float y) { rect(q, x, y, width_of(f), height_of(f)); }

// For quads that show an entire raster rather than a frame cut out of one: texture coordinates 0
// to 1 both ways, undimmed white.
void whole_image(BpQuad* q) {
  const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  func_0021eb80(q, uv);
  bpTexSetQuadDepth(q, 0.0f);
  bpTexSetQuadColor(q, kWhite);
}

// The gauge image cropped at value / max: s1' = s0 + (s1 - s0) x value / max.
void crop_gauge(BpQuad* q, const BpTexFrame* f, int32_t value, int32_t max) {
  // Only the right edge of the texture moves. With coordinates 0.2 to 0.6 and a value of 30 out of
  // 120, it becomes 0.2 + 0.4 x 30 / 120 = 0.3. gauge_width narrows the rectangle by the same
  // ratio, so the picture is cut off and not squeezed; change the two together.
  BpUvRect uv{};
  bpTexGetFrameUv(f, &uv);
  // A maximum of 0 shows an empty gauge (the console divided by zero).
  if (max != 0)
    uv.right = qzpc_ee_add(uv.left, qzpc_ee_div(qzpc_ee_sub(uv.right, uv.left) * static_cast<float>(value),
                                                static_cast<float>(max)));
  else
    uv.right = uv.left;
  bpTexSetQuadDepth(q, 0.0f);
  func_0021eae0(q, &uv);
  bpTexSetQuadColor(q, kWhite);
}

// The gauge width value x (w + 1) / max; 0 for a maximum of 0 (the console divided by zero).
float gauge_width(int32_t value, int32_t max, const BpTexFrame* f) {
  if (max == 0) return 0.0f;
  // With a frame 79 wide, 50 of 100 gives 50 x 80 / 100 = 40. A full gauge comes out one pixel
  // wider than its frame.
  return qzpc_ee_div(static_cast<float>(value) * qzpc_ee_add(width_of(f), 1.0f), static_cast<float>(max));
}

// The raster stays selected for the quads drawn after it until the next call; 0 selects none, as
// the plain coloured bands need.
void raster(GuestAddress r) { opDrawCalls().render_state(kOpStateRaster, r); }
void frame_raster(const BpTexFrame* f) {
  void* r = bpTexGetFrameRaster(f);
  raster(r ? qz_h2g(r) : 0);
}
template <class T>
GuestAddress addr(T* p) {
  return p ? qz_h2g(p) : 0;
}
// Draws in array order with whatever raster is selected at that moment, so the caller selects it
// first.
void draw(BpQuad* q, int n = 1) {
  for (int i = 0; i < n; ++i) opDrawQuad(&q[i]);
}

void colour_all(BpQuad* q, int n, const uint8_t* rgba) {
  for (int i = 0; i < n; ++i) bpTexSetQuadColor(&q[i], rgba);
}

}  // namespace

const BrHeroCalls& br_hero_default_calls() { return kOwn; }
// The table is kept by address and not copied, so it has to stay alive until another one, or null,
// is set.
void brHeroUseCalls(const BrHeroCalls* calls) { sCalls = calls ? calls : &kOwn; }

// Unlike bound(), this returns null without a report, so it can be used to ask whether a record is
// bound.
BrHeroWork* brHeroGetWork() { return sWork ? qz_guest_ptr<BrHeroWork>(sWork) : nullptr; }

// Binds the caller's record, which has to stay valid until brHeroShutdown. The order of calls is
// this, brHero00262790 to fill the record, brHero00263170 once per update, brHeroDraw, then
// brHeroShutdown.
void brHeroInit(BrHeroWork* record) {
  if (sWork) Q_Assert(kSource, kInitLine);
  // Only the flags are cleared. The other fields hold nothing usable until the set-up, and the
  // update and the draw check kBrHeroSetUp before they read them.
  record->flags = 0;
  sWork = qz_h2g(record);
}

void brHeroShutdown() {
  BrHeroWork* w = bound();
  if (!w) return;
  // The list has to go before sWork is cleared, because brHeroRelease finds the record through
  // bound(). The record's own memory is left to its owner.
  if (w->flags & kBrHeroSetUp) brHeroRelease();
  sWork = 0;
}

void brHeroRelease() {
  BrHeroWork* w = bound();
  if (!w) return;
  if (!(w->flags & kBrHeroSetUp)) {
    Q_Assert(kSource, kReleaseLine);
    return;  // Mend: a page not set up has no list of its own to release (it would go twice).
  }
  c().text_release(w->nameList);
  // With the bit gone, the update and the draw return early and brHeroShutdown does not release
  // the list a second time.
  w->flags &= ~kBrHeroSetUp;
}

// The icon for the condition from set L1, or null when the set or the frame is not there.
BpTexFrame* brHeroGetPortraitFrame(int32_t condition) { return frame_of(set_l1(), condition_frame(condition)); }

// Copies the hero's values into the record. The update and the draw work from these copies, so a
// later change in the game state shows only after another set-up. Release the previous list before
// running it again, since a new one is stored over nameList.
void brHero00262790() {
  BrHeroWork* w = bound();
  if (!w) return;
  const int32_t id = kBrHeroId;
  // The masks here and below keep only the low 8 or 16 bits of what the getters return.
  w->level = c().level(id) & 0xFF;
  w->expToNext = c().exp_to_next(id);
  w->hp = c().hp(id) & 0xFFFF;
  w->sp = c().sp(id) & 0xFFFF;
  w->maxHp = c().max_hp(id) & 0xFFFF;
  w->maxSp = c().max_sp(id) & 0xFFFF;
  // Points are turned into a level counted from 1, and the rank is that level counted from 0.
  // Charm level 3 gives rank 2, hence rank frame 2 + 7 = 9 and a cursor 40 pixels along its gauge.
  w->statRanks[0] = c().academic_level(c().academic_point(id) & 0xFFFF) - 1;
  w->statRanks[1] = c().charm_level(c().charm_point(id) & 0xFFFF) - 1;
  w->statRanks[2] = c().courage_level(c().courage_point(id) & 0xFFFF) - 1;
  for (int k = 0; k < 3; ++k)
    if (w->statRanks[k] < 0) Q_Assert(kSource, kRankLines[k]);
  w->condition = c().condition(id) & 0xFFFF;
  // Caps the copy at the largest number the panel shows; the game's own value is not touched.
  if (w->expToNext >= kBrHeroExpShown + 1) w->expToNext = kBrHeroExpShown;

  // From here on the quads get their images, colours and digits only. Their rectangles come from
  // brHero00263170, so an update has to run before the first draw.
  BpTexSet* l0 = set_l0();
  BpTexSet* l1 = set_l1();
  for (int k = 0; k < 3; ++k) {
    bpTexSetQuadFrame(&w->statLabelQuads[k], frame_of(l0, kStatLabelFrame + k));
    bpTexSetQuadFrame(&w->statUpperQuads[k], frame_of(l0, kStatUpperFrame + k));
  }
  // Mend: the untextured bands start from cleared vertices (the record is not cleared when
  // allocated, and nothing else writes their texture coordinates or reciprocal depth).
  for (BpQuad* band : {&w->topBandQuad, &w->middleBandQuad, &w->bottomBandQuad}) {
    std::memset(band, 0, sizeof *band);
    bpTexSetQuadDepth(band, 0.0f);
  }
  for (int k = 0; k < 3; ++k) {
    bpTexSetQuadFrame(&w->gaugeQuads[k], frame_of(l0, kGaugeFrame));
    bpTexSetQuadFrame(&w->cursorQuads[k], frame_of(l0, kCursorFrame));
    bpTexSetQuadFrame(&w->rankQuads[k], frame_of(l0, rank_frame(w, k)));
  }
  whole_image(&w->stripQuads[0]);
  whole_image(&w->stripQuads[1]);
  whole_image(&w->sideQuad);

  bpTexSetQuadFrame(&w->frame0Quad, frame_of(l1, kFrame0));
  bpIFontSetNumber(w->levelDigitQuads, 2, w->level, kBrHeroNumberFont);
  bpIFontSetNumber(w->hpDigitQuads, 3, w->hp, kBrHeroNumberFont);
  bpIFontSetNumber(w->maxHpDigitQuads, 3, w->maxHp, kBrHeroNumberFont);
  // The crop is made once, from the values just copied, while the matching width is computed at
  // each update from the same copies. Code that changes hp or maxHp later has to redo the crop as
  // well.
  crop_gauge(&w->hpGaugeQuad, frame_of(l1, kHpGaugeFrame), w->hp, w->maxHp);
  bpIFontSetNumber(w->spDigitQuads, 3, w->sp, kBrHeroNumberFont);
  bpIFontSetNumber(w->maxSpDigitQuads, 3, w->maxSp, kBrHeroNumberFont);
  crop_gauge(&w->spGaugeQuad, frame_of(l1, kSpGaugeFrame), w->sp, w->maxSp);

  whole_image(&w->bannerQuad);
  bpTexSetQuadFrame(&w->conditionQuad, brHeroGetPortraitFrame(w->condition));
  if (c().bad_status(id) & kAilmentBit)
    for (int i = 0; i < 6; ++i) bpTexSetQuadFrame(&w->ailmentQuads[i], frame_of(l1, kAilmentFrames[i]));

  // The font flags and the width scale are shared settings that apply while the list is created,
  // so text_create has to stay between these calls and the ones that undo them.
  c().font_set_flags(kFontProportional);
  c().font_clear_flags(kFontFixed);
  qz_guest_write32(kFrWidthScale, kNameWidthScale);
  const char* name = c().given_name(id);
  // A missing name is passed as address 0. At the scale of 120/128, a glyph 16 wide takes up 15.
  w->nameList = c().text_create(name ? qz_h2g(name) : 0, kNameSlot, kNameStyle, 0, 0);
  // Nothing was saved beforehand: the scale goes to 0, proportional spacing off and fixed spacing
  // on, whatever they were before. Leaving this out would let the name's settings affect text
  // created later.
  qz_guest_write32(kFrWidthScale, 0);
  c().font_clear_flags(kFontProportional);
  c().font_set_flags(kFontFixed);

  bpTexSetQuadFrame(&w->expBoxQuad, frame_of(l1, kExpBoxFrame));
  func_0021e380(&w->expBoxMiddleQuad, frame_of(l1, kExpBoxFrame), 1);
  bpTexSetQuadFrame(&w->expBoxEndQuad, frame_of(l1, kExpBoxEndFrame));
  bpIFontSetNumber(w->nextExpDigitQuads, 5, w->expToNext, kBrHeroNumberFont);

  w->counter = 0;
  // Set last, once every field the update and the draw read from the set-up is filled.
  w->flags |= kBrHeroSetUp;
}
// Ties the function to its guest address. The string gives the result type first and then the
// arguments, so a lone v means neither.
QZ_NATIVE(0x262790, brHero00262790, "v");

// Apart from advancing the counter, each call works out the layout afresh from constants and the
// copied values, so nothing drifts from one update to the next.
void brHero00263170() {
  BrHeroWork* w = bound();
  if (!w || !(w->flags & kBrHeroSetUp)) return;
  // Runs from 0 up to and including kBrHeroScrollEnd, then starts over. The first update after the
  // set-up already works with 1.
  w->counter = w->counter < kBrHeroScrollEnd ? w->counter + 1 : 0;

  BpTexSet* l0 = set_l0();
  BpTexSet* l1 = set_l1();
  for (int k = 0; k < 3; ++k) {
    place(&w->statLabelQuads[k], frame_of(l0, kStatLabelFrame + k), 21.0f, kStatYs[k]);
    place(&w->statUpperQuads[k], frame_of(l0, kStatUpperFrame + k), 127.0f, kStatYs[k]);
    place(&w->gaugeQuads[k], frame_of(l0, kGaugeFrame), 127.0f, kGaugeYs[k]);
    // The cursor moves 20 pixels per rank: rank 3 stands at 127 + 60 = 187.
    place(&w->cursorQuads[k], frame_of(l0, kCursorFrame),
          qzpc_ee_add(127.0f, static_cast<float>(20 * w->statRanks[k])), kGaugeYs[k]);
  }
  rect(&w->topBandQuad, 0, 0, 640, 37);
  const uint8_t top[4] = {254, 189, 94, 255}, middle[4] = {0, 40, 63, 255}, bottom[4] = {13, 138, 235, 255};
  bpTexSetQuadColor(&w->topBandQuad, top);
  // The bands join without a gap: the top one ends at 37, this one at 37 + 161 = 198, where the
  // bottom one starts.
  rect(&w->middleBandQuad, 0, 37, 640, 161);
  bpTexSetQuadColor(&w->middleBandQuad, middle);
  rect(&w->bottomBandQuad, 0, 198, 640, 448);
  bpTexSetQuadColor(&w->bottomBandQuad, bottom);
  for (int k = 0; k < 3; ++k) place(&w->rankQuads[k], frame_of(l0, rank_frame(w, k)), 129.0f, kRankYs[k]);

  // The strip: two copies 30 pixels apart scroll up one period over the counter's cycle.
  const SgRaster* r1 = brRes00233df0(1);
  // Without the raster the width is 0 and both strip copies shrink to nothing.
  const float W = r1 ? static_cast<float>(r1->width) : 0.0f;
  // One copy is 4W high and the gap is 30, so a raster 128 wide gives a period of 512 + 30 = 542.
  const float period = qzpc_ee_add(4.0f * W, 30.0f);
  // With a period of 542, halfway through the cycle the copies stand at -271 and 271. At the end
  // they stand at -542 and 0, so the second copy is where the first began and the jump back to
  // counter 0 does not show.
  const float y0 = -(period * qzpc_ee_div(static_cast<float>(w->counter), static_cast<float>(kBrHeroScrollEnd)));
  // Both sides of the rectangle are derived from the raster's width; its height is not consulted.
  rect(&w->stripQuads[0], 190.0f, y0, 2.0f * W, 4.0f * W);
  rect(&w->stripQuads[1], 190.0f, qzpc_ee_add(y0, period), 2.0f * W, 4.0f * W);

  rect(&w->sideQuad, 449.0f, 29.0f, 241.82f, 483.64f);
  place(&w->frame0Quad, frame_of(l1, kFrame0), 52.0f, 206.0f);

  const BpIFontOrigin level = {118, 218}, hp = {109, 236}, maxHp = {168, 236}, sp = {109, 252}, maxSp = {168, 252};
  bpIFont00238dc0(w->levelDigitQuads, 2, w->level, kBrHeroNumberFont, &level);
  bpIFont00238bf0(w->hpDigitQuads, 3, w->hp, kBrHeroNumberFont, &hp);
  bpIFont00238bf0(w->maxHpDigitQuads, 3, w->maxHp, kBrHeroNumberFont, &maxHp);
  colour_all(w->maxHpDigitQuads, 3, kDimWhite);
  const BpTexFrame* hpGauge = frame_of(l1, kHpGaugeFrame);
  rect(&w->hpGaugeQuad, 224.0f, 238.0f, gauge_width(w->hp, w->maxHp, hpGauge), height_of(hpGauge));
  bpIFont00238bf0(w->spDigitQuads, 3, w->sp, kBrHeroNumberFont, &sp);
  bpIFont00238bf0(w->maxSpDigitQuads, 3, w->maxSp, kBrHeroNumberFont, &maxSp);
  colour_all(w->maxSpDigitQuads, 3, kDimWhite);
  const BpTexFrame* spGauge = frame_of(l1, kSpGaugeFrame);
  rect(&w->spGaugeQuad, 224.0f, 254.0f, gauge_width(w->sp, w->maxSp, spGauge), height_of(spGauge));

  rect(&w->bannerQuad, 50.0f, 0.0f, 353.0f, 42.0f);
  place(&w->conditionQuad, brHeroGetPortraitFrame(w->condition), 216.0f, 255.0f);

  c().text_position(w->nameList, kNameX, kNameY);
  c().text_color(w->nameList, kNameColour);

  const BpTexFrame* box = frame_of(l1, kExpBoxFrame);
  place(&w->expBoxQuad, box, 51.0f, 299.0f);
  // The middle part starts at the box's right edge and is 106 wide. It meets the end part at 305
  // when the box frame is 148 wide, since 51 + 148 + 106 = 305.
  rect(&w->expBoxMiddleQuad, qzpc_ee_add(51.0f, width_of(box)), 299.0f, 106.0f, height_of(box));
  place(&w->expBoxEndQuad, frame_of(l1, kExpBoxEndFrame), 305.0f, 299.0f);
  const BpIFontOrigin next = {217, 301};
  bpIFont00238dc0(w->nextExpDigitQuads, 5, w->expToNext, kBrHeroNumberFont, &next);
}
QZ_NATIVE(0x263170, brHero00263170, "v");

// Reads the record without changing it. With the depth test off, later quads cover earlier ones,
// so the order of the calls below is the layering.
void brHeroDraw() {
  BrHeroWork* w = bound();
  if (!w || !(w->flags & kBrHeroSetUp)) return;
  const OpDrawCalls& d = opDrawCalls();
  d.render_state(kOpStateFilter, kOpFilterLinear);
  d.render_state(kOpStateDepthTest, 0);
  d.render_state(kOpStateDepthWrite, 0);
  d.gs_state(kGsTest, kGsTestNormal);
  d.gs_state(kGsBlend, kGsBlendNormal);
  raster(0);
  draw(&w->topBandQuad);
  draw(&w->middleBandQuad);
  draw(&w->bottomBandQuad);

  BpTexSet* l0 = set_l0();
  BpTexSet* l1 = set_l1();
  for (int k = 0; k < 3; ++k) {
    // Each label has its own frame, so the raster is selected per quad; the gauges and the cursors
    // further down share one frame per group and select it once.
    frame_raster(frame_of(l0, kStatLabelFrame + k));
    draw(&w->statLabelQuads[k]);
  }
  for (int k = 0; k < 3; ++k) {
    frame_raster(frame_of(l0, kStatUpperFrame + k));
    draw(&w->statUpperQuads[k]);
  }
  frame_raster(frame_of(l0, kGaugeFrame));
  draw(w->gaugeQuads, 3);
  frame_raster(frame_of(l0, kCursorFrame));
  draw(w->cursorQuads, 3);
  for (int k = 0; k < 3; ++k) {
    frame_raster(frame_of(l0, rank_frame(w, k)));
    draw(&w->rankQuads[k]);
  }

  raster(addr(brRes00233df0(0)));
  draw(&w->bannerQuad);
  raster(addr(brRes00233df0(1)));
  draw(w->stripQuads, 2);
  // The side picture is a frame of set L3, but its quad spans the whole raster, as whole_image set
  // it up.
  frame_raster(frame_of(set_l3(), kFrame0));
  draw(&w->sideQuad);
  frame_raster(frame_of(l1, kFrame0));
  draw(&w->frame0Quad);

  const GuestAddress font = func_00239140(kBrHeroNumberFont);
  raster(font);
  draw(w->levelDigitQuads, 2);
  raster(font);
  draw(w->hpDigitQuads, 3);
  raster(font);
  draw(w->maxHpDigitQuads, 3);
  frame_raster(frame_of(l1, kHpGaugeFrame));
  draw(&w->hpGaugeQuad);
  // The gauge just drawn selected its own raster, so the digits need the font's again.
  raster(font);
  draw(w->spDigitQuads, 3);
  raster(font);
  draw(w->maxSpDigitQuads, 3);
  frame_raster(frame_of(l1, kSpGaugeFrame));
  draw(&w->spGaugeQuad);

  frame_raster(brHeroGetPortraitFrame(w->condition));
  draw(&w->conditionQuad);

  c().text_draw(w->nameList, 1);

  // Select the box's raster afresh after the text instead of relying on what was selected before
  // it. The middle part is drawn with it too.
  frame_raster(frame_of(l1, kExpBoxFrame));
  draw(&w->expBoxQuad);
  draw(&w->expBoxMiddleQuad);
  frame_raster(frame_of(l1, kExpBoxEndFrame));
  draw(&w->expBoxEndQuad);
  raster(font);
  draw(w->nextExpDigitQuads, 5);
}
