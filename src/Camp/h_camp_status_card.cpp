// The pause menu's two side cards as they are drawn: the party card (name,
// level, HP and SP with their gauges, physical condition, the bad-status
// sparks) and the Semblan card (name, arcana, level and the pulsing ring of
// some Semblans), each at rest and in its appear animation. Everything goes
// through the queued-sprite and font services; positions are pixels from the
// card's origin.
#include <cstring>

#include "Camp/camp_card_draw.h"
#include "Camp/h_camp.h"
#include "Kernel/main.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Presentation/camp_resources.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "Text/fr_font_draw.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/printf.h"

namespace {

constexpr GuestAddress kNameFormat = 0x7CB66C;  // the game data's format of member and Semblan names
// Digit d is frame 11 + d of the font set, so a 7 is frame 18.
constexpr int32_t kCardSet = 8, kArcanaSet = 6, kDigitFont = 2, kDigitFrame = 11;
constexpr uint8_t kMaxDim = 102;  // maximum HP and SP digits: alpha x (255 - 102) / 255
constexpr int32_t kGauge = 76;    // gauge length in pixels
// The single-precision pi the game data holds for the sparks' angles.
constexpr float kPi = 3.14159265358979f;

// A sprite record lives only for this call: it is made, filled, handed over with its draw mode and
// freed. The fields must be set before campD8SetSprite. When no record can be made, the sprite is
// left out.
void own_sprite(const CampCardSprite& c) {
  const GuestAddress a = campD8MakeSprite(0, c.set, c.frame);
  CampD8Sprite* sp = a ? qz_guest_ptr<CampD8Sprite>(a) : nullptr;
  if (!sp) return;
  sp->x = c.x, sp->y = c.y;
  sp->fade = c.fade;
  sp->transparency = c.dim;
  sp->scaleX = sp->scaleY = c.scale;
  sp->depth = c.depth;
  sp->stretchWidth = c.stretch;
  campD8SetSprite(a, c.mode);
  maestroSpriteFree(a);
}
// When the sprite cannot be made the size is 0 x 0, so a caller that centres by it places the
// frame's corner on the centre point.
void own_frame_size(GuestAddress set, int32_t frame, float* w, float* h) {
  const GuestAddress a = campD8MakeSprite(0, set, frame);
  *w = a ? func_001126b0(a) : 0.0f;
  *h = a ? func_00112740(a) : 0.0f;
  if (a) maestroSpriteFree(a);
}
void own_render_state(uint32_t state, uint32_t value) { kwln::set_render_state(state, value); }
int32_t own_level(int32_t m) { return datGetLevel(m); }
int32_t own_hp(int32_t m) { return datGetHp(m); }
int32_t own_max_hp(int32_t m) { return datGetMaxHp(m); }
int32_t own_sp(int32_t m) { return datGetSp(m); }
int32_t own_max_sp(int32_t m) { return datGetMaxSp(m); }
int32_t own_condition(int32_t m) { return datGetPhysicalCondition(m); }
uint32_t own_bad_status(int32_t m) { return datGetBadStatusNoDown(m); }
const char* own_given_name(int32_t m) { return datSemblanGetGivenName(m); }
const char* own_semblan_name(int32_t id) { return datSemblanGetRow(id); }
int32_t own_arcana(int32_t id) { return datSemblanGetArcana(id); }
int32_t own_semblan_state(const DatSemblan* r) { return FUN_00176600(r); }

// The entries are matched to the members of CampCardServices by position alone. Many share one
// signature, so two swapped rows, such as HP and SP, would still compile.
const CampCardServices kOwn = {h_sbnefect2GetCampResource,
                               H_Maestro_001120a0,
                               own_sprite,
                               own_frame_size,
                               func_00113a30,
                               frFontDrawTextWidthScaled,
                               own_render_state,
                               SgpGsRenderStateSet,
                               own_level,
                               own_hp,
                               own_max_hp,
                               own_sp,
                               own_max_sp,
                               own_condition,
                               own_bad_status,
                               own_given_name,
                               own_semblan_name,
                               own_arcana,
                               own_semblan_state};
// Never null: h_campUseCardServices puts kOwn back when it is given a null pointer, so the drawing
// code calls through it without a test.
const CampCardServices* sv = &kOwn;

// Both counters advance per draw call, not by elapsed time: this one runs 0 to 99 while sparks are
// drawn, the next 0 to 19 while a ring pulses. They are shared by all cards, so two cards drawn in
// one frame step them twice. The accessors return references, so a caller can also set them.
int32_t sBadStatusCounter = 0;  // the pause menu's two animation words
int32_t sRingPulseCounter = 0;

float f(int32_t v) { return static_cast<float>(v); }
// Keeps the low 8 bits without clamping: 256 would become 0, which as a fade means fully shown.
// Callers must stay within 0 to 255.
uint8_t byte(int32_t v) { return static_cast<uint8_t>(v); }

using camp_card::digit;
using camp_card::sprite;
// A value of up to three digits right-aligned on the ones column; leading zeros
// are not drawn.
void number(int32_t v, float hundreds, float tens, float ones, float y, int32_t fade, float depth, int32_t dim) {
  // The value must not be negative, since -3 % 10 is -3 and would pick a frame below the digits.
  // From 1000 up only the last three digits show: 1234 appears as 234.
  if (v >= 100) digit(v / 100 % 10, hundreds, y, fade, depth, dim);
  // The test is on the whole value, so an inner zero is kept: 105 draws 1, 0 and 5.
  if (v >= 10) digit(v / 10 % 10, tens, y, fade, depth, dim);
  digit(v % 10, ones, y, fade, depth, dim);
}

// The name through the game data's format.
void name_text(const char* name, float x, float y, float depth, int32_t fade, int32_t scale) {
  // A fade counts the other way from alpha: 0 is fully shown and 255 invisible. The text colour
  // carries alpha in its low byte, so fade 0 gives 0xFFFFFFFF.
  camp_card::text(name, qz_guest_ptr<const char>(kNameFormat), x, y, depth, 0xFFFFFF00u | byte(255 - fade), 10, scale);
}

// The filled length of a gauge. A maximum of 0 shows an empty gauge (the
// formula divides by it).
int32_t filled_of(int32_t value, int32_t maximum) { return maximum > 0 ? value * kGauge / maximum : 0; }

// One gauge row: the hiding rectangle over the empty end, the gauge, the
// current and maximum value.
void gauge_row(float x, float y, float depth, int32_t empty, int32_t fade, float row_y, int32_t gauge_frame,
               float digit_y, int32_t value, int32_t maximum) {
  // The gauge sprite is always drawn at full length; only the rectangle shortens it. With 19
  // pixels filled, the rectangle starts at x + 215 and is 57 wide. A full gauge needs none.
  const int32_t filled = kGauge - empty;
  // The rectangle leaves no colour; one unit in front, its depth hides the
  // gauge's empty end.
  if (empty != 0) sv->rect(depth - 1.0f, 0xFFFFFF00u, x + 196.0f + f(filled), y + row_y, f(empty), 10.0f);
  sprite(kCardSet, gauge_frame, x + 195.0f, y + row_y, fade, depth);
  // The digits show the real values at once, even while an appear step passes a larger empty part
  // than the values call for.
  number(value, x + 79.0f, x + 94.0f, x + 109.0f, y + digit_y, fade, depth, 0);
  number(maximum, x + 138.0f, x + 153.0f, x + 168.0f, y + digit_y, fade, depth, kMaxDim);
}

// A single digit stays in the ones column, and hundreds are dropped.
void party_level(float x, float y, float depth, uint16_t member, int32_t fade) {
  const int32_t level = sv->level(member);
  if (level > 9) digit(level / 10 % 10, x + 81.0f, y + 39.0f, fade, depth);
  digit(level % 10, x + 96.0f, y + 39.0f, fade, depth);
}

// 50 of 200 fills 50 x 76 / 200 = 19 pixels and leaves 57 empty. The division rounds down, so 1 of
// 200 already shows an empty gauge; a maximum of 0 gives 76.
int32_t empty_of(int32_t value, int32_t maximum) { return kGauge - filled_of(value, maximum); }

// The part of the full gauge an appear step shows: min(F, t x F / 4).
int32_t growing(int32_t full, int32_t t) {
  // Multiplying before dividing keeps the steps even: a full length of 50 gives 0, 12, 25 and 37
  // for t = 0 to 3, and 50 from t = 4.
  const int32_t g = t * full / 4;
  return g < full ? g : full;
}

void semblan_card_frame(float x, float y, float depth, int32_t fade, float shift) {
  sprite(kCardSet, 1, x - shift + 22.0f, y + 117.0f, fade, depth);
}
void semblan_arcana(float x, float y, float depth, const DatSemblan* s, int32_t fade) {
  // Arcana numbers start at 1 and frames at 0, hence the - 1.
  sprite(kArcanaSet, sv->arcana(s->id) - 1, x + 105.0f, y + 142.0f, fade, depth);
}

}  // namespace

// Only the pointer is kept, so the table must outlive its use here. Null brings back the built-in
// services.
void h_campUseCardServices(const CampCardServices* services) { sv = services ? services : &kOwn; }

namespace camp_card {
const CampCardServices& services() { return *sv; }
void sprite(int32_t set, int32_t frame, float x, float y, int32_t fade, float depth, int32_t dim, uint16_t scale,
            int32_t mode, int16_t stretch) {
  CampCardSprite c{sv->camp_resource(set), frame, x, y, byte(fade), byte(dim), scale, depth, mode};
  c.stretch = stretch;
  sv->sprite(c);
}
void digit(int32_t d, float x, float y, int32_t fade, float depth, int32_t dim) {
  sv->sprite({sv->font_set(kDigitFont), kDigitFrame + d, x, y, byte(fade), byte(dim), 0, depth, 1});
}
void text(const char* value, const char* format, float x, float y, float depth, uint32_t colour, int32_t palette,
          int32_t scale) {
  // The buffer is local, so the text service must be done with the string when it returns. The
  // formatter is given no size: the finished text and its terminator must fit in 256 bytes. A null
  // value is drawn as an empty string.
  char buffer[256];  // zeroed before each format, as the menus do
  std::memset(buffer, 0, sizeof buffer);
  qzpf_sprintf(buffer, format, 0, value ? value : "");
  sv->text(x, y, depth, colour, palette, 1, buffer, 16, scale);
}
}  // namespace camp_card
int32_t& h_campBadStatusCounter() { return sBadStatusCounter; }
int32_t& h_campRingPulseCounter() { return sRingPulseCounter; }

// ---- Party card ----

void h_campStatusDrawHp(float x, float y, float depth, uint16_t member, int32_t empty, int32_t fade) {
  // The name's y is y + 43 truncated, plus 5, minus 12.
  name_text(sv->given_name(member), x + 125.0f, f(static_cast<int32_t>(y + 43.0f) + 5 - 12), depth - 1.0f, fade, 120);
  gauge_row(x, y, depth, empty, fade, 59.0f, 4, 58.0f, sv->hp(member), sv->max_hp(member));
}

void h_campStatusDrawSp(float x, float y, float depth, uint16_t member, int32_t empty, int32_t fade) {
  // SP is cut to its low 16 bits here and wherever the callers work out the empty part, so digits
  // and gauge agree. HP is used whole.
  gauge_row(x, y, depth, empty, fade, 75.0f, 5, 73.0f, sv->sp(member) & 0xFFFF, sv->max_sp(member) & 0xFFFF);
}

void h_campStatusDrawPhysicalCondition(float x, float y, float depth, uint16_t member, int32_t fade) {
  static const int32_t kFrames[6] = {11, 13, 12, 16, 14, 15};
  const int32_t c = sv->condition(member);
  // The frames do not follow the condition order, hence the table; a condition outside 0 to 5
  // takes frame 43.
  sprite(kCardSet, c >= 0 && c < 6 ? kFrames[c] : 43, x + 184.0f, y + 76.0f, fade, depth);
}

void h_campStatusDrawBadStatus(float x, float y, float depth, uint16_t member) {
  // Without bit 0x80 nothing is drawn and the counter stands still.
  if (!(sv->bad_status(member) & 0x80)) return;
  sBadStatusCounter = sBadStatusCounter >= 99 ? 0 : sBadStatusCounter + 1;
  for (int32_t k = 0; k < 12; ++k) {
    // Each spark's age o runs through a cycle of 100, 15 ticks apart from the next spark. It is
    // drawn only at ages 51 to 99: with the counter at 0, spark 3 (age 45) is hidden and spark 4
    // (age 60) is 10 pixels out.
    const int32_t o = (15 * k + sBadStatusCounter) % 100;
    if (o <= 50) continue;
    // The integer division gives three sparks in a row the same direction: 40, 50, 60 and 70
    // degrees. Each such group has one spark of each frame 7, 8 and 9.
    const float v = f(40 + 10 * (k / 3)) * kPi / 180.0f;
    const float d = f(o - 50);
    const int32_t dx = static_cast<int32_t>(func_0052e6d8(v) * d);
    const int32_t dy = static_cast<int32_t>(func_0052e878(v) * d);
    // Ages 51 to 59 fade in from 230 to 26, 60 to 89 are fully shown, and 90 to 99 fade out from 0
    // to 229. The card's own fade plays no part.
    const int32_t fade = o < 60 ? 255 - (o - 50) * 255 / 10 : o < 90 ? 0 : (o - 90) * 255 / 10;
    sprite(kCardSet, 7 + k % 3, x + 265.0f + f(dx), y + 44.0f - f(dy), fade, depth);
  }
}

void h_campStatusDrawStatus(float x, float y, float depth, uint16_t member, int32_t fade) {
  sprite(kCardSet, 0, x + 22.0f, y + 27.0f, fade, depth);
  party_level(x, y, depth, member, fade);
  h_campStatusDrawHp(x, y, depth, member, empty_of(sv->hp(member), sv->max_hp(member)), fade);
  h_campStatusDrawSp(x, y, depth, member, empty_of(sv->sp(member) & 0xFFFF, sv->max_sp(member) & 0xFFFF), fade);
  h_campStatusDrawPhysicalCondition(x, y, depth, member, fade);
  h_campStatusDrawBadStatus(x, y, depth, member);
}

void h_campStatusDrawStatusTransition(float x, float y, float depth, uint16_t member, int32_t s) {
  // The frame slides in from the left: offsets 20, 13, 6, then 0, with fades 255, 170, 85, then 0
  // at step 3.
  const int32_t g = s < 3 ? (60 - 20 * s) / 3 : 0;
  sprite(kCardSet, 0, x - f(g) + 22.0f, y + 27.0f, s < 3 ? 255 - 85 * s : 0, depth);
  // Fades 255, 192, 128, 64 and 0 for steps 4 to 8.
  if (s >= 4) party_level(x, y, depth, member, s <= 8 ? 255 - (s - 4) * 255 / 4 : 0);
  if (s >= 11) {
    const int32_t full = filled_of(sv->hp(member), sv->max_hp(member));
    // Steps 11 to 14 grow the gauge by quarters from 0 while the row fades in; step 15 reaches the
    // full length and fade 0. The member's name is drawn with this row, so it appears along with
    // it.
    const bool grow = s <= 14;
    const int32_t shown = grow ? growing(full, s - 11) : full;
    h_campStatusDrawHp(x, y, depth, member, kGauge - shown, grow ? 255 - (s - 11) * 255 / 4 : 0);
  }
  if (s >= 15) {
    const int32_t full = filled_of(sv->sp(member) & 0xFFFF, sv->max_sp(member) & 0xFFFF);
    const bool grow = s <= 18;
    const int32_t shown = grow ? growing(full, s - 15) : full;
    const int32_t fade = grow ? 255 - (s - 15) * 255 / 4 : 0;
    h_campStatusDrawSp(x, y, depth, member, kGauge - shown, fade);
    // The condition slides in from the left by 40, 30, 20 and 10 pixels in steps 15 to 18, and is
    // in place at 19.
    h_campStatusDrawPhysicalCondition(grow ? x - f(190 - 10 * s) : x, y, depth, member, fade);
  }
  if (s >= 16) h_campStatusDrawBadStatus(x, y, depth, member);
}

void h_campStatusDrawScreen(float x, float y, float, float depth, uint16_t member, int32_t mode, int32_t step,
                            int32_t fade) {
  // The resting card uses fade and ignores step; the appear animation uses step and ignores fade.
  // Any other mode draws nothing.
  if (mode == 1)
    h_campStatusDrawStatus(x, y, depth, member, fade);
  else if (mode == 0)
    h_campStatusDrawStatusTransition(x, y, depth, member, step);
}

// ---- Semblan card ----

void h_campStatusDrawSemblanLevel(float x, float y, float depth, DatSemblan* s, int32_t fade) {
  if (!s) return;  // no Semblan: nothing to read
  const int32_t level = s->level;
  // A single digit sits at 75, about midway between the two columns at 67 and 82, unlike the party
  // card's level.
  if (level < 10) {
    digit(level, x + 75.0f, y + 127.0f, fade, depth);
  } else {
    digit(level / 10 % 10, x + 67.0f, y + 127.0f, fade, depth);
    digit(level % 10, x + 82.0f, y + 127.0f, fade, depth);
  }
}

void h_campStatusDrawSemblanNameAndRing(float x, float y, float depth, DatSemblan* s, int32_t fade) {
  if (!s) return;
  name_text(sv->semblan_name(s->id), x + 111.0f, y + 122.0f, depth, fade, 116);
  if (sv->semblan_state(s) == 0) return;
  // Render states and sprites alternate from here on, so their order must be kept. The states are
  // not put back at the end: 6 and 8 are left at 0 and 1 when a fading card returns early, and at
  // 1 and 0 after the full ring.
  for (const auto& [state, value] :
       {std::pair<uint32_t, uint32_t>{6, 1}, {7, 2}, {8, 1}, {9, 1}, {12, 1}, {11, 6}, {10, 5}, {2, 4}})
    sv->render_state(state, value);
  sv->gs_state(2, 0x44);
  sv->gs_state(3, 0x717FB);
  sprite(kCardSet, 26, x + 272.0f, y + 110.0f, fade, depth);
  sv->render_state(6, 0);
  sv->render_state(8, 1);
  // While the card fades in only frame 26 shows; the pulse and its counter wait for fade 0.
  if (fade != 0) return;
  sprite(kCardSet, 27, x + 276.0f, y + 112.0f, 0, depth, 0, 0, 0);
  sv->render_state(6, 1);
  sv->render_state(8, 0);
  sRingPulseCounter = sRingPulseCounter >= 19 ? 0 : sRingPulseCounter + 1;
  const int32_t c = sRingPulseCounter;
  sv->gs_state(2, 0x48);
  sv->gs_state(3, 0x71801);
  sprite(kCardSet, 28, x + 276.0f, y + 112.0f, 0, depth, 127 + c / 10, 4096, 0);
  sv->gs_state(2, 0x44);
  sv->gs_state(3, 0x717FB);
  // Turns the counter into a swing: p climbs from 0 to 10, then falls back to 1 at counter 19, so
  // the wrap to 0 has no jump.
  const int32_t p = c <= 10 ? c : 20 - c;
  const GuestAddress set = sv->camp_resource(kCardSet);
  // Puts the middle of the unscaled frame at x + 295, y + 127. The two ring frames may differ in
  // size and still share one centre.
  auto centred = [&](int32_t frame, int32_t scale, int32_t dim) {
    float w = 0.0f, h = 0.0f;
    sv->frame_size(set, frame, &w, &h);
    sprite(kCardSet, frame, x + 276.0f + 19.0f - w / 2.0f, y + 112.0f + 15.0f - h / 2.0f, 0, depth, dim,
           static_cast<uint16_t>(scale), 0);
  };
  // The two frames pulse against each other. As p goes from 0 to 10, frame 30 goes from scale 4400
  // to 3096 and dim 102 to 204, while frame 29 does the reverse. At p = 5 both have scale 3748 and
  // dim 153.
  centred(30, (13040 - 1304 * p) / 10 + 3096, 102 + p * 102 / 10);
  centred(29, (1304 * p) / 10 + 3096, 102 + (1020 - 102 * p) / 10);
}

void h_campStatusDrawSemblanSteady(float x, float y, float depth, DatSemblan* s, int32_t fade) {
  if (!s) return;  // a member without a current Semblan has no card
  semblan_card_frame(x, y, depth, fade, 0.0f);
  semblan_arcana(x, y, depth, s, fade);
  h_campStatusDrawSemblanLevel(x, y, depth, s, fade);
  h_campStatusDrawSemblanNameAndRing(x, y, depth, s, fade);
}

void h_campStatusDrawSemblanTransition(float x, float y, float depth, DatSemblan* s, int32_t step) {
  if (!s || step < 15) return;  // no Semblan: no card
  // The card's steps count from 15, and everything is at rest from b = 9, step 24.
  const int32_t b = step - 15;
  if (b < 3)
    semblan_card_frame(x, y, depth, 255 - 85 * b, f((60 - 20 * b) / 3));
  else
    semblan_card_frame(x, y, depth, 0, 0.0f);
  // The arcana slides in by 60, 45, 30 and 15 pixels for b = 1 to 4 and is in place at 5, with
  // fades 255, 192, 128, 64, then 0.
  if (b >= 1) {
    if (b <= 4)
      semblan_arcana(x - f(75 - 15 * b), y, depth, s, 255 - (b - 1) * 255 / 4);
    else
      semblan_arcana(x, y, depth, s, 0);
  }
  if (b >= 5) h_campStatusDrawSemblanLevel(x, y, depth, s, b <= 8 ? 255 - (b - 5) * 255 / 4 : 0);
  // Starts one step after the level but fades faster, 255, 170, 85, so both reach 0 at b = 9. The
  // ring's pulse begins there too.
  if (b >= 6) h_campStatusDrawSemblanNameAndRing(x, y, depth, s, b <= 8 ? 255 - (b - 6) * 85 : 0);
}

void h_campStatusDrawSemblan(float x, float y, float, float depth, DatSemblan* s, int32_t mode, int32_t step,
                             int32_t fade) {
  if (mode == 1)
    h_campStatusDrawSemblanSteady(x, y, depth, s, fade);
  else if (mode == 0)
    h_campStatusDrawSemblanTransition(x, y, depth, s, step);
}
