// A party member's plate: the counters of its requests, the places and colours of its quads, and
// its drawing in a fixed order. The bad-status mark lives in bpp_panel_mark.cpp.
#include "Main/Battle/Panel/bpp_panel.h"

#include <cstdio>
#include <cstring>

#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_res.h"
#include "Main/Battle/Panel/bpp_panel_internal.h"
#include "Main/OpEd/op_draw.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg_engine.h"

namespace {

constexpr const char* kSource = "Main/Battle/Panel/bpp_panel";
void assert_hook(int line) { Q_Assert(kSource, line); }

// The initialisers follow the member order of BppPanelCalls. The code below reaches these four
// functions only through sCalls, so a replacement table takes effect everywhere at once.
const BppPanelCalls kOwnCalls = {func_0021c450, bpResGetTexture, jqws_active, qzsg_SgpRandom};
const BppPanelCalls* sCalls = &kOwnCalls;

// Shared panel sets: 3 digits, gauge frame and condition icons; 5 the bars.
constexpr int32_t kSetDigits = 3, kSetBars = 5;
// Frames 0 and 1 index the member's own set, frame 10 the shared digit set, and frames 2 and 3 the
// bar set. The same number therefore means different images in different sets.
constexpr int32_t kFrameLabel = 0, kFramePlate = 1, kFrameGauge = 10, kFrameHpBar = 2, kFrameSpBar = 3;

constexpr uint32_t kStateCull = 20;
constexpr float kShakeAngle = 0.349066f;  // 20 degrees

const uint8_t kWhite[4] = {255, 255, 255, 255};

struct Rgba {
  uint8_t c[4];
};
// The cast keeps only the low eight bits, so a value outside 0 to 255 would wrap instead of
// clamping. The colour ramps below stay in range as long as their u stays between 0 and 1.
uint8_t byte_of(float v) { return static_cast<uint8_t>(qzpc_ee_ftoi(v)); }
Rgba rgba(float r, float g, float b, float a) { return {{byte_of(r), byte_of(g), byte_of(b), byte_of(a)}}; }
Rgba solid(uint8_t r, uint8_t g, uint8_t b) { return {{r, g, b, 255}}; }

float frame_w(const BpTexFrame* f) { return f ? static_cast<float>(f->width) : 0.0f; }
float frame_h(const BpTexFrame* f) { return f ? static_cast<float>(f->height) : 0.0f; }

void place(BpQuad* q, float x, float y, float w, float h) {
  const BpRect r = {x, y, w, h};
  bpTexSetQuadRect(q, &r);
}

// There is no bounds check here, so the caller must keep the index inside the table. func_0022c8a0
// limits it to 10 or 16 depending on the table.
float table_float(GuestAddress table, int32_t index) {
  float v;
  std::memcpy(&v, qz_g2h(table + 4 * static_cast<GuestAddress>(index)), 4);
  return v;
}
// Rows are three packed bytes with no alpha, so row 8 starts at byte 24. Callers copy exactly
// three bytes and leave their own alpha alone.
const uint8_t* table_rgb(GuestAddress table, int32_t index) {
  return static_cast<const uint8_t*>(qz_g2h(table + 3 * static_cast<GuestAddress>(index)));
}

// markKind counts only while the mark is shown, since a stale kind may remain after the flag is
// cleared.
bool mark_dead(const BppPanel* p) { return (p->flags & kBppMarkShown) && p->markKind == kBppMarkDead; }
bool shaking(const BppPanel* p) { return (p->flags & kBppShaking) != 0; }

// ---- Counters ----

void step_counters(BppPanel* p) {
  // The request resets the counter to 0, so the next 16 layouts see 1 to 16 and the one after that
  // clears the flag. The last table entry is thus shown for one layout before the shake ends.
  if (p->flags & kBppShaking) {
    if (p->shakeCounter < 16) ++p->shakeCounter;
    else p->flags &= ~kBppShaking;
  }
  // Both slides share actingCounter, and sliding out takes precedence if both flags are set. The
  // flag drops one step after the counter reaches 8, so the end position is laid out first.
  if (p->flags & kBppSlidingOut) {
    if (p->actingCounter < 8) ++p->actingCounter;
    else p->flags &= ~kBppSlidingOut;
  } else if (p->flags & kBppSlidingBack) {
    if (p->actingCounter < 8) ++p->actingCounter;
    else p->flags &= ~(kBppSlidingOut | kBppSlidingBack);
  }
  // The fade runs only while kBppTargeted is clear. Targeting the plate again in mid-fade freezes
  // the counter instead of letting the fade end and remove the new tint.
  if ((p->flags & (kBppTargetFading | kBppTargeted)) == kBppTargetFading) {
    if (p->fadeCounter < 20) ++p->fadeCounter;
    else p->flags &= ~(kBppTargetFading | kBppTargeted);
  }
}

// ---- Positions ----

float acting_offset(const BppPanel* p) {
  // With t running from 0 to 1, the slide out follows -60t + 30t², which slows as it arrives.
  // Counter 1 gives about -7.03, counter 4 gives -22.5 and counter 8 gives -30, the value held
  // afterwards, so there is no jump when kBppSlidingOut clears.
  float t = qzpc_ee_div(static_cast<float>(p->actingCounter), 8.0f);
  if ((p->flags & kBppActing) && (p->flags & kBppSlidingOut)) return qzpc_ee_add(-60.0f * t, 30.0f * t * t);
  if (p->flags & kBppActing) return -30.0f;
  if (p->flags & kBppSlidingBack) {
    // The return is the mirrored curve, from -30 at t = 0 to 0 at t = 1. slideBackScale stretches
    // t, so a scale of 1 ends exactly on the resting offset of 0 that applies once the flag
    // clears.
    t = t * p->slideBackScale;
    return qzpc_ee_sub(qzpc_ee_sub(60.0f * t, 30.0f * t * t), 30.0f);
  }
  return 0.0f;
}

// The angle is constant, so the plate moves along one fixed line through b. The amplitude from the
// table sets how far, and its sign sets which side.
BpPoint shake_point(const BpPoint& b, float amplitude) {
  return {qzpc_ee_add(b.x, func_0052e6d8(kShakeAngle) * amplitude),
          qzpc_ee_add(b.y, -func_0052e878(kShakeAngle) * amplitude)};
}

// Digit k of `value` from the right, or -1 past its length. Mend: a character that is no digit (the
// sign of a negative value) also gives -1, where the console took frame (character - '0').
int32_t digit_at(const char* text, int32_t len, int32_t k) {
  if (k >= len) return -1;
  const char ch = text[len - 1 - k];
  return ch >= '0' && ch <= '9' ? ch - '0' : -1;
}
// The longest 32-bit value takes 11 characters and a terminator, so the callers' 16-byte buffers
// never truncate it. More than three characters raises the assert because only three digit quads
// exist; past it, 1234 would show as 234.
int32_t format(int32_t value, char* text, size_t size, int line) {
  const int n = std::snprintf(text, size, "%d", value);
  if (n > 3) assert_hook(line);
  return n < 0 ? 0 : n;
}

int32_t bar_width(int32_t value, int32_t maximum, const BpTexFrame* f) {
  // The game data gives every member a positive maximum; a maximum of 0 shows an empty bar.
  if (maximum <= 0 || !f) return 0;
  // The product is widened to 64 bits so that a large value times the width cannot overflow, and
  // the division drops the fraction. With a 96-wide frame, 50 of 120 gives 40. Nothing clamps the
  // result, so a value above the maximum makes the bar wider than its frame.
  return static_cast<int32_t>(static_cast<int64_t>(value) * f->width / maximum);
}

// ---- Colours ----

Rgba base_colour(const BppPanel* p) {
  // The order of the tests is the priority: the dead mark hides the shake, the shake hides the
  // targeted tint, and that hides its own fade.
  if (mark_dead(p)) return solid(255, 225, 185);
  if (shaking(p)) {
    if (p->shakeCounter <= 10) return solid(50, 0, 0);
    // u falls from 1 to 0 as the counter goes from 10 to 16. At u = 1 the formula equals the held
    // colour (50, 0, 0) and at 0 it is white, so both ends join without a step. Counter 13 gives u
    // = 0.5, about (152, 127, 127).
    const float u = qzpc_ee_sub(1.0f, qzpc_ee_div(static_cast<float>(p->shakeCounter - 10), 6.0f));
    return rgba(qzpc_ee_sub(255.0f, 205.0f * u), qzpc_ee_sub(255.0f, 255.0f * u), qzpc_ee_sub(255.0f, 255.0f * u),
                255.0f);
  }
  if (p->flags & kBppTargeted) return solid(255, 140, 70);
  if (p->flags & kBppTargetFading) {
    // At counter 0 this equals the targeted colour (255, 140, 70), and at 20 it is white. The
    // constants 115 and 185 are the distances from 255, so they must change together with the
    // targeted colour.
    const float u = qzpc_ee_sub(1.0f, qzpc_ee_div(static_cast<float>(p->fadeCounter), 20.0f));
    return rgba(255.0f, qzpc_ee_sub(255.0f, 115.0f * u), qzpc_ee_sub(255.0f, 185.0f * u), 255.0f);
  }
  return solid(255, 255, 255);
}

// The glow uses the same timing as base_colour but also lowers alpha with u, so the additive copy
// fades to nothing by the time func_0022df10 stops drawing it. The dead mark is not tested here;
// the drawing decides whether a dead plate glows.
Rgba glow_colour(const BppPanel* p) {
  if (shaking(p)) {
    if (p->shakeCounter <= 10) return solid(200, 0, 0);
    const float u = qzpc_ee_sub(1.0f, qzpc_ee_div(static_cast<float>(p->shakeCounter - 10), 6.0f));
    return rgba(qzpc_ee_sub(255.0f, 55.0f * u), qzpc_ee_sub(255.0f, 255.0f * u), qzpc_ee_sub(255.0f, 255.0f * u),
                255.0f * u);
  }
  if (p->flags & kBppTargeted) return solid(255, 190, 130);
  if (p->flags & kBppTargetFading) {
    const float u = qzpc_ee_sub(1.0f, qzpc_ee_div(static_cast<float>(p->fadeCounter), 20.0f));
    return rgba(255.0f, qzpc_ee_sub(255.0f, 65.0f * u), qzpc_ee_sub(255.0f, 125.0f * u), 255.0f * u);
  }
  return solid(255, 255, 255);
}

// Here the targeted tint comes before the dead mark, unlike in base_colour. The shaking colour
// stays dark for the whole shake, with no ramp back to white.
Rgba copy_colour(const BppPanel* p) {
  if (p->flags & kBppTargeted) return solid(255, 140, 70);
  if (mark_dead(p)) return base_colour(p);
  if (shaking(p)) return solid(50, 0, 0);
  return solid(255, 255, 255);
}

Rgba label_colour(const BppPanel* p) {
  Rgba c = solid(255, 255, 255);
  // Mend: a mark kind outside the tint table's eleven rows keeps the label white.
  if ((p->flags & kBppMarkShown) && p->markKind >= 0 && p->markKind <= 10)
    std::memcpy(c.c, table_rgb(kBppLabelTints, p->markKind), 3);
  // Alpha is set after the tint is copied and does not depend on it, so a dimmed label keeps its
  // mark colour at 204 of 255.
  c.c[3] = (p->flags & kBppLabelDimmed) ? 0xCC : 0xFF;
  return c;
}

Rgba icon_colour(const BppPanel* p) {
  if (!mark_dead(p)) return solid(255, 255, 255);
  int32_t index = 0;
  // bppPanelSetCondition(0) clears kBppConditionShown, and the layout asks for this colour only
  // while that flag is set, so condition 0 is not expected here. Any condition outside 1 to 5
  // falls back to the first tint row.
  if (p->condition == 0) assert_hook(873);
  if (p->condition >= 1 && p->condition <= 5) index = p->condition - 1;
  Rgba c = solid(255, 255, 255);
  std::memcpy(c.c, table_rgb(kBppConditionTints, index), 3);
  return c;
}

// ---- Drawing ----

constexpr int32_t kGsTest = 3, kGsBlend = 2;
// The test and blend values work as pairs, and bpp_panel_blend sends both each time so that
// neither is left over from the other mode.
constexpr uint32_t kTestNormal = 0x717FB, kBlendNormal = 0x44, kTestAdditive = 0x71801, kBlendAdditive = 0x48;

// A missing raster is sent as address 0, so the quad that follows does not pick up the texture of
// the one before.
void texture(void* raster) { opDrawCalls().render_state(kOpStateRaster, raster ? qz_h2g(raster) : 0); }
void texture_of(const BpTexFrame* f) { texture(f ? bpTexGetFrameRaster(f) : nullptr); }

// The icon frame of a condition with one, else -1 (a condition above 5 keeps no icon frame: its
// icon is neither placed nor drawn).
int32_t icon_frame(int32_t condition) {
  // The range is checked first because FUN_0022e850 asserts on a condition without an icon, while
  // here that is an ordinary case.
  return condition >= 1 && condition <= 5 ? FUN_0022e850(condition) : -1;
}

}  // namespace

// ---- Module-shared helpers ----

const BppPanelCalls& bpp_panel_calls() { return *sCalls; }

BpTexFrame* bpp_panel_frame(BpTexSet* set, int32_t index) {
  // Mend: a frame past the set's table gives none (the console read past the table).
  if (!set || index < 0 || static_cast<uint32_t>(index) >= set->frameCount) return nullptr;
  return bpTexGetFrame(set, index);
}
// The set is looked up again on each call and no frame pointer is kept in the plate, so a set that
// is not available simply yields null.
BpTexFrame* bpp_panel_shared_frame(int32_t set, int32_t index) { return bpp_panel_frame(sCalls->texture(set), index); }

// The sum uses the offsets stored by the last func_0022c8a0, so it is only current after that
// function has updated actingX and slideX. It leaves out the shake, which is added only to the
// label and the plate images.
BpPoint bpp_panel_base_point(const BppPanel* p) {
  return {qzpc_ee_add(qzpc_ee_add(p->x, p->actingX), p->slideX), qzpc_ee_add(qzpc_ee_add(p->y, p->actingY), p->slideY)};
}

void bpp_panel_blend(bool additive) {
  const OpDrawCalls& d = opDrawCalls();
  d.gs_state(kGsTest, additive ? kTestAdditive : kTestNormal);
  d.gs_state(kGsBlend, additive ? kBlendAdditive : kBlendNormal);
}

void bpp_panel_assert(int line) { assert_hook(line); }

// The pointer is kept and the table is not copied, so the table must outlive its use here.
void bppPanelUseCalls(const BppPanelCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }

// ---- Life ----

void bppPanelInit(BppPanel* p, int32_t charId) {
  // Clearing the flags first drops any request left from an earlier use of the record. The
  // counters need no reset, because each request that uses one sets it to 0.
  p->flags = 0;
  p->x = 100.0f;
  p->y = 100.0f;
  p->charId = static_cast<uint16_t>(charId);
  BpTexSet* member = sCalls->member_set(charId);
  bpTexSetQuadFrame(&p->nameLabel, bpp_panel_frame(member, kFrameLabel));
  const BpTexFrame* plate = bpp_panel_frame(member, kFramePlate);
  // Only the texture side is set here; rectangles and colours come from func_0022c8a0. Digits,
  // bars and the condition icon get their frames from bppPanelSetHp, bppPanelSetSp and
  // bppPanelSetCondition, which must therefore run before the first drawing.
  for (BpQuad* q : {&p->plateBase, &p->plateGlow, &p->shakeCopy, &p->shakeGlow}) bpTexSetQuadFrame(q, plate);
  const BpTexFrame* gauge = bpp_panel_shared_frame(kSetDigits, kFrameGauge);
  bpTexSetQuadFrame(&p->gaugeBase, gauge);
  bpTexSetQuadFrame(&p->gaugeGlow, gauge);
  // Slide 0 is the far end, so a new plate is laid out 180 right of and 80 above its place until
  // bppPanelSetPrimaryAnimation moves it towards 1.
  p->slide = 0.0f;
  p->flags |= kBppLive;
}
QZ_HOSTFN(bppPanelInit, "vpi");

// Only the flags change: the texture sets belong to others and are not released. Afterwards layout
// and drawing assert until bppPanelInit runs again.
void bppPanelDestroy(BppPanel* p) {
  if (!(p->flags & kBppLive)) assert_hook(435);
  p->flags = 0;
}
QZ_HOSTFN(bppPanelDestroy, "vp");

// ---- Values ----

void FUN_0022ea40(BpQuad* digits, int32_t value) {
  char text[16];
  const int32_t len = format(value, text, sizeof text, 1114);
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t d = digit_at(text, len, k);
    // A quad past the number's length keeps its old frame. Going from 105 to 42 leaves the 1 in
    // the hundreds quad, and FUN_0022eb30 hides it by giving it no size, so both functions must
    // work from the same value.
    if (d >= 0) bpTexSetQuadFrame(&digits[k], bpp_panel_shared_frame(kSetDigits, d));
  }
}
QZ_NATIVE(0x22EA40, FUN_0022ea40, "vpi");

void FUN_0022eb30(BpQuad* digits, int32_t value, const BpPoint* origin) {
  char text[16];
  const int32_t len = format(value, text, sizeof text, 1137);
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t d = digit_at(text, len, k);
    if (d < 0) {
      place(&digits[k], origin->x, origin->y, 0.0f, 0.0f);
      continue;
    }
    const BpTexFrame* f = bpp_panel_shared_frame(kSetDigits, d);
    // Quad 0 holds the units and sits 32 to the right, with tens at 16 and hundreds at 0. Numbers
    // are therefore right-aligned: a single 7 appears at origin x + 32.
    place(&digits[k], qzpc_ee_add(origin->x, static_cast<float>(32 - 16 * k)), origin->y, frame_w(f), frame_h(f));
  }
}
QZ_NATIVE(0x22EB30, FUN_0022eb30, "vpip");

// The texture is cut by the same fraction that bar_width applies to the rectangle, so the bar is
// cropped and not squeezed. A null frame leaves the quad as it was.
void bppPanelSetGaugeFill(BpQuad* bar, BpTexFrame* frame, float fraction) {
  if (!frame) return;
  // The frame's texture rectangle, corner colours, screen depth and camera depth, then the right
  // edge cut back to the fill.
  bpTexSetQuadFrame(bar, frame);
  BpUvRect uv{};
  bpTexGetFrameUv(frame, &uv);
  // With left 0.25, right 0.75 and a fraction of 0.5 the cut lies at 0.5. Vertices 1 and 2 are the
  // two right-hand corners. The cut must follow bpTexSetQuadFrame, which writes the full texture
  // rectangle.
  const float cut = qzpc_ee_add(uv.left, fraction * qzpc_ee_sub(uv.right, uv.left));
  bar->v[1].u = cut;
  bar->v[2].u = cut;
}
QZ_HOSTFN(bppPanelSetGaugeFill, "vppx");

static float fill_fraction(int32_t value, int32_t maximum) {
  // A maximum of 0 (outside the game's data) gives an empty bar rather than a division by zero.
  return maximum > 0 ? qzpc_ee_div(static_cast<float>(value), static_cast<float>(maximum)) : 0.0f;
}

// maxHp must already be set, since the texture cut is computed here while the bar's width is
// computed at each layout. If the maximum changes later, call this again or the two disagree.
void bppPanelSetHp(BppPanel* p, int32_t hp) {
  p->hp = hp;
  FUN_0022ea40(p->hpDigits, hp);
  bppPanelSetGaugeFill(&p->hpBar, bpp_panel_shared_frame(kSetBars, kFrameHpBar), fill_fraction(hp, p->maxHp));
}
QZ_HOSTFN(bppPanelSetHp, "vpi");

void bppPanelSetSp(BppPanel* p, int32_t sp) {
  p->sp = sp;
  FUN_0022ea40(p->spDigits, sp);
  bppPanelSetGaugeFill(&p->spBar, bpp_panel_shared_frame(kSetBars, kFrameSpBar), fill_fraction(sp, p->maxSp));
}
QZ_HOSTFN(bppPanelSetSp, "vpi");

int32_t FUN_0022e850(int32_t condition) {
  // The icons are not in condition order: condition 1 uses frame 13 and condition 2 uses frame 12.
  static const int32_t kFrames[5] = {13, 12, 14, 15, 16};
  if (condition < 1 || condition > 5) {
    assert_hook(1069);
    return -1;  // no icon frame
  }
  return kFrames[condition - 1];
}
QZ_NATIVE(0x22E850, FUN_0022e850, "ii");

void bppPanelSetCondition(BppPanel* p, int32_t condition) {
  p->condition = condition;
  // A condition outside 0 to 5 is stored but leaves the shown flag as it was. Layout and drawing
  // then skip the icon because icon_frame returns -1.
  if (condition >= 1 && condition <= 5) {
    bpTexSetQuadFrame(&p->conditionIcon, bpp_panel_shared_frame(kSetDigits, FUN_0022e850(condition)));
    p->flags |= kBppConditionShown;
  } else if (condition == 0) {
    p->flags &= ~kBppConditionShown;
  }
}
QZ_HOSTFN(bppPanelSetCondition, "vpi");

// ---- Requests ----

void bppPanelRequestStatusRefresh(BppPanel* p) { p->flags |= kBppTargeted; }
QZ_HOSTFN(bppPanelRequestStatusRefresh, "vp");

// The fade starts from the full tint whether or not the plate was targeted, and the layouts count
// it down to white.
void bppPanelCancelStatusRefresh(BppPanel* p) {
  p->fadeCounter = 0;
  p->flags = (p->flags & ~kBppTargeted) | kBppTargetFading;
}
QZ_HOSTFN(bppPanelCancelStatusRefresh, "vp");

// Must not be called on a plate that is already acting. Clearing the shared counter restarts the
// curve from offset 0.
void bppPanelActivateDetail(BppPanel* p) {
  if (p->flags & kBppActing) assert_hook(2894);
  p->actingCounter = 0;
  p->flags |= kBppActing | kBppSlidingOut;
}
QZ_HOSTFN(bppPanelActivateDetail, "vp");

// Dropping kBppSlidingOut matters because step_counters and acting_offset test it ahead of the
// slide back. The return starts at -30 even if the slide out had not finished.
void bppPanelDeactivateDetail(BppPanel* p) {
  if (!(p->flags & kBppActing)) assert_hook(2904);
  p->actingCounter = 0;
  p->flags = (p->flags & ~(kBppActing | kBppSlidingOut)) | kBppSlidingBack;
}
QZ_HOSTFN(bppPanelDeactivateDetail, "vp");

// Without kBppSlidingOut the plate takes the acting offset of -30 at the next layout, with no
// slide.
void bppPanelShow(BppPanel* p) { p->flags |= kBppActing; }
QZ_HOSTFN(bppPanelShow, "vp");

// This starts the hit shake and hides nothing. A call during a running shake restarts it from the
// beginning.
void bppPanelRequestHide(BppPanel* p) {
  p->shakeCounter = 0;
  p->flags |= kBppShaking;
}
QZ_HOSTFN(bppPanelRequestHide, "vp");

void bppPanelEnableActionOverlay(BppPanel* p) { p->flags |= kBppLabelDimmed; }
QZ_HOSTFN(bppPanelEnableActionOverlay, "vp");
void bppPanelDisableActionOverlay(BppPanel* p) { p->flags &= ~kBppLabelDimmed; }
QZ_HOSTFN(bppPanelDisableActionOverlay, "vp");

void bppPanelSetPrimaryAnimation(float value, BppPanel* p) { p->slide = value; }
QZ_HOSTFN(bppPanelSetPrimaryAnimation, "vxp");
void bppPanelSetSecondaryAnimation(float value, BppPanel* p) { p->slideBackScale = value; }
QZ_HOSTFN(bppPanelSetSecondaryAnimation, "vxp");

// ---- Layout ----

void func_0022c8a0(BppPanel* p) {
  if (!(p->flags & kBppLive)) assert_hook(461);
  // Counters advance before anything reads them, once per call, so each animation's length is
  // measured in layouts. A second call in the same frame would run them at double speed.
  step_counters(p);

  p->actingX = acting_offset(p);
  p->actingY = 0.0f;
  const float s = p->slide;
  // The easing 2s - s² moves fast at first and settles gently. Slide 0.5 gives e = 0.75, so a
  // quarter of the way remains and the offset is (45, -20).
  const float e = qzpc_ee_sub(2.0f * s, s * s);
  const float rest = qzpc_ee_sub(1.0f, e);
  p->slideX = 180.0f * rest;
  p->slideY = -80.0f * rest;
  const BpPoint b = bpp_panel_base_point(p);

  BpPoint p1 = b, p2 = b;
  if (shaking(p)) {
    const int32_t c = p->shakeCounter;
    // The plate's table has 11 entries and the copy's 17, so the plate comes to rest after step 10
    // while the copy moves on until step 16.
    const float a1 = c <= 10 ? table_float(kBppShakePlate, c) : 0.0f;
    if (c > 16) assert_hook(563);
    const float a2 = c <= 16 ? table_float(kBppShakeCopy, c) : 0.0f;  // Mend: no read past the table
    p1 = shake_point(b, a1);
    p2 = shake_point(b, a2);
  }

  const bool wide = sCalls->widescreen() != 0;
  BpTexSet* member = sCalls->member_set(p->charId);
  const BpTexFrame* label = bpp_panel_frame(member, kFrameLabel);
  const BpTexFrame* plate = bpp_panel_frame(member, kFramePlate);
  const float narrow = wide ? 0.75f : 1.0f;
  place(&p->nameLabel, qzpc_ee_add(p1.x, wide ? 40.0f : 30.0f), qzpc_ee_add(p1.y, 15.0f),
        wide ? frame_w(label) * narrow : frame_w(label), frame_h(label));
  for (BpQuad* q : {&p->plateBase, &p->plateGlow})
    place(q, qzpc_ee_add(p1.x, 30.0f), qzpc_ee_add(p1.y, 15.0f), wide ? frame_w(plate) * narrow : frame_w(plate),
          frame_h(plate));
  for (BpQuad* q : {&p->shakeCopy, &p->shakeGlow})
    place(q, qzpc_ee_add(p2.x, 30.0f), qzpc_ee_add(p2.y, 15.0f), frame_w(plate), frame_h(plate));

  const BpTexFrame* gauge = bpp_panel_shared_frame(kSetDigits, kFrameGauge);
  // From here on, places use b instead of p1 or p2, so the gauge, digits, bars and condition icon
  // stay still while the plate shakes.
  for (BpQuad* q : {&p->gaugeBase, &p->gaugeGlow})
    place(q, qzpc_ee_add(b.x, 60.0f), qzpc_ee_add(b.y, 79.0f), frame_w(gauge), frame_h(gauge));

  const BpPoint hpOrigin = {qzpc_ee_add(qzpc_ee_add(b.x, 102.0f), 2.0f), qzpc_ee_add(b.y, 72.0f)};
  FUN_0022eb30(p->hpDigits, p->hp, &hpOrigin);
  const BpPoint spOrigin = {hpOrigin.x, qzpc_ee_add(qzpc_ee_add(b.y, 72.0f), 14.0f)};
  FUN_0022eb30(p->spDigits, p->sp, &spOrigin);

  const BpTexFrame* hpBar = bpp_panel_shared_frame(kSetBars, kFrameHpBar);
  const BpTexFrame* spBar = bpp_panel_shared_frame(kSetBars, kFrameSpBar);
  place(&p->hpBar, qzpc_ee_add(b.x, 65.0f), qzpc_ee_add(b.y, 83.0f),
        static_cast<float>(bar_width(p->hp, p->maxHp, hpBar)), frame_h(hpBar));
  place(&p->spBar, qzpc_ee_add(b.x, 65.0f), qzpc_ee_add(b.y, 89.0f),
        static_cast<float>(bar_width(p->sp, p->maxSp, spBar)), frame_h(spBar));

  const int32_t iconFrame = icon_frame(p->condition);
  if ((p->flags & kBppConditionShown) && iconFrame >= 0) {
    const BpTexFrame* icon = bpp_panel_shared_frame(kSetDigits, iconFrame);
    place(&p->conditionIcon, qzpc_ee_add(b.x, wide ? 104.0f : 116.0f), qzpc_ee_add(b.y, 43.0f),
          wide ? frame_w(icon) * narrow : frame_w(icon), frame_h(icon));
  }

  // Colours.
  const Rgba base = base_colour(p), glow = glow_colour(p), copy = copy_colour(p), name = label_colour(p);
  bpTexSetQuadColor(&p->plateBase, base.c);
  bpTexSetQuadColor(&p->gaugeBase, base.c);
  bpTexSetQuadColor(&p->plateGlow, glow.c);
  bpTexSetQuadColor(&p->gaugeGlow, glow.c);
  bpTexSetQuadColor(&p->shakeGlow, glow.c);
  bpTexSetQuadColor(&p->shakeCopy, copy.c);
  bpTexSetQuadColor(&p->nameLabel, name.c);
  // Digit colours are written at each layout because assigning a new frame to a digit quad can
  // replace its vertex colours. Layout therefore has to run after the value setters and before
  // drawing.
  const Rgba digits = mark_dead(p) ? solid(120, 120, 120) : solid(255, 255, 255);
  for (int k = 0; k < 3; ++k) {
    bpTexSetQuadColor(&p->hpDigits[k], digits.c);
    bpTexSetQuadColor(&p->spDigits[k], digits.c);
  }
  // The temporary colour lives until the call returns, long enough for the setter to read it. The
  // HP bar gets no colour here and keeps what bppPanelSetGaugeFill left in it.
  bpTexSetQuadColor(&p->spBar, mark_dead(p) ? solid(215, 255, 145).c : kWhite);
  if (p->flags & kBppConditionShown) bpTexSetQuadColor(&p->conditionIcon, icon_colour(p).c);

  // The mark advances one step per layout, after the plate's own position is final.
  if (p->flags & kBppMarkShown) FUN_0022fa80(p);
}
QZ_NATIVE(0x22C8A0, func_0022c8a0, "vp");

void func_0022df10(BppPanel* p) {
  if (!(p->flags & kBppLive)) assert_hook(912);
  const OpDrawCalls& d = opDrawCalls();
  // Depth test and depth writes are off, so the order of the draws alone decides what covers what.
  // These states are not put back at the end.
  d.render_state(kStateCull, 2);
  d.render_state(kOpStateDepthWrite, 0);
  d.render_state(kOpStateDepthTest, 0);

  const bool shake = shaking(p), dead = mark_dead(p);
  // During a shake the glow is drawn, except on a dead plate that is neither targeted nor fading.
  // Without a shake it needs the targeted tint or its fade.
  const bool glow = shake ? !(dead && !(p->flags & (kBppTargeted | kBppTargetFading)))
                          : (p->flags & (kBppTargeted | kBppTargetFading)) != 0;
  BpTexSet* member = sCalls->member_set(p->charId);

  texture_of(bpp_panel_frame(member, kFramePlate));
  // The shake copies go first so that the plate covers them. They use the same frame as the plate,
  // so one texture call serves all four quads.
  if (shake) {
    bpp_panel_blend(false);
    opDrawQuad(&p->shakeCopy);
    if (!dead) {
      bpp_panel_blend(true);
      opDrawQuad(&p->shakeGlow);
    }
  }
  bpp_panel_blend(false);
  opDrawQuad(&p->plateBase);
  if (glow) {
    bpp_panel_blend(true);
    opDrawQuad(&p->plateGlow);
  }

  bpp_panel_blend(false);
  texture_of(bpp_panel_frame(member, kFrameLabel));
  opDrawQuad(&p->nameLabel);

  texture_of(bpp_panel_shared_frame(kSetDigits, kFrameGauge));
  bpp_panel_blend(false);
  opDrawQuad(&p->gaugeBase);
  if (glow) {
    bpp_panel_blend(true);
    opDrawQuad(&p->gaugeGlow);
  }

  bpp_panel_blend(false);
  // The raster of digit 0 is set once for all six quads, which relies on the ten digit frames
  // sharing one raster. Hidden leading digits are still submitted, with zero size.
  texture_of(bpp_panel_shared_frame(kSetDigits, 0));
  for (BpQuad& q : p->hpDigits) opDrawQuad(&q);
  for (BpQuad& q : p->spDigits) opDrawQuad(&q);

  texture_of(bpp_panel_shared_frame(kSetBars, kFrameHpBar));
  opDrawQuad(&p->hpBar);
  texture_of(bpp_panel_shared_frame(kSetBars, kFrameSpBar));
  opDrawQuad(&p->spBar);

  const int32_t iconFrame = icon_frame(p->condition);
  if ((p->flags & kBppConditionShown) && iconFrame >= 0) {
    texture_of(bpp_panel_shared_frame(kSetDigits, iconFrame));
    opDrawQuad(&p->conditionIcon);
  }
  // The mark comes last so that it lies over everything else on the plate.
  if (p->flags & kBppMarkShown) bppPanelDrawParameterLayout(p);
}
QZ_NATIVE(0x22DF10, func_0022df10, "vp");
