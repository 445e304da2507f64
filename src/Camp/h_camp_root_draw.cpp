// The pause menu's root draw task "H_CampRootDraw": the seven root entries with their cursor, the
// description bar, the date and time and money panels, the scrolling ribbon and the hero's Semblan
// picture, animated in and out through menu transition slots; it reads the player's choice.
#include "Camp/h_camp.h"

#include <cstdio>

#include "Calendar/calendar.h"
#include "Event/Fcl/fcl.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "Presentation/presentation.h"
#include "platform/runtime/bindings.h"
#include "platform/settings/jq_platform.h"

namespace {

// A one-shot sprite frame with its transparency and dim bytes.
void own_sprite(GuestAddress set, int32_t frame, float x, float y, uint8_t transparency, uint8_t dim, float depth) {
  func_00115ad0(0, set, frame, x, y, transparency, dim, depth);
}
// A sprite record with its dim byte and scale words, drawn and freed.
void own_title(GuestAddress set, int32_t frame, float x, float y, uint8_t dim, uint16_t scale_x, uint16_t scale_y,
               float depth) {
  const GuestAddress a = campD8MakeSprite(0, set, frame);
  if (!a) return;
  auto* sp = qz_guest_ptr<CampD8Sprite>(a);
  sp->x = x;
  sp->y = y;
  sp->transparency = dim;
  sp->scaleX = scale_x;
  sp->scaleY = scale_y;
  sp->depth = depth;
  campD8SetSprite(a, 1);
  campD8SubmitSprite(a);
}

// Filled by position, so the order must stay sprite, title, picture, number, cue, widescreen to
// match the calls made through sServices below.
const CampRootDrawServices kOwn = {own_sprite, own_title, func_00114450, fclDrawNumber, sdkSndStartStream, jqws_active};
const CampRootDrawServices* sServices = &kOwn;

constexpr const char* kDrawName = "H_CampRootDraw";
constexpr uint32_t kAllocHint = 0x40000;
constexpr float kDepth = 100.0f, kReturnDepth = 110.0f;
constexpr int32_t kEntries = 7;
// Slots 0 to 6 belong to the seven entries, one each, and these fixed numbers lie above them.
// Raising kEntries past 10 would make the entry loops run into the cursor's slot.
constexpr int32_t kSlotCursor = 10, kSlotHighlight = 11, kSlotDate = 12, kSlotDescription = 13, kSlotMoney = 14;
constexpr int32_t kOpeningFrames = 21, kReturnFrames = 10, kLeavingFrames = 22, kYieldFrames = 14;
// The scroll climbs by one a frame from 200 to 767, then goes on from 768 - 448 = 320, so after
// the first pass it cycles through 320..767.
constexpr int32_t kRibbonStart = 200, kRibbonWrap = 767, kRibbonSpan = 448;
constexpr uint16_t kScaleOne = 4096;
constexpr uint8_t kEdgeAlpha = 25;
// Camp resource sets and the camp font set of the digits.
constexpr int32_t kSetDescription = 1, kSetTitle = 2, kSetEntries = 4, kSetIcons = 5, kSetMoney = 8,
                  kSetDate = 7, kSetDescriptionEnd = 12, kFontDigits = 1, kDigitFrame = 11;
constexpr int32_t kCueMove = 0, kCueDecide = 1, kCueBack = 2;

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
CampRootDrawWork* work_of(KwlnTask* t) { return t ? static_cast<CampRootDrawWork*>(kwlnTaskGetWorkData(t)) : nullptr; }
GuestAddress set(int32_t n) { return h_sbnefect2GetCampResource(n); }
bool second_scenario() { return datGetScenarioMode() != 0; }
float add(float d, float n) { return d + n; }  // small whole steps of the base depth: exact

MixTransition* slot(int32_t n) {
  const GuestAddress base = qz_guest_read32(kCampTransitionSlots);
  // Choice: without the transition slots nothing is placed or drawn.
  return base ? qz_guest_ptr<MixTransition>(base) + n : nullptr;
}
void start(int32_t n, int32_t curve, int32_t fade, MixVec2 from, MixVec2 to, float depth, int32_t first,
           int32_t last) {
  h_sbnmixefcStartTransition(slot(n), 0, curve, fade, from, to, 0, 0, depth, first, last);
}
void cue(int32_t n) { sServices->cue(0, 0, 0, n); }
// Both bytes are cut to their low eight bits here, so callers must keep them in 0..255 or a value
// such as 256 arrives as 0.
void sprite(int32_t s, int32_t frame, float x, float y, int32_t transparency, int32_t dim, float depth) {
  sServices->sprite(set(s), frame, x, y, static_cast<uint8_t>(transparency), static_cast<uint8_t>(dim), depth);
}

// The return and leaving set-ups: every slot at its place at once, faded in (1) or out (2).
void place_all(CampRootDrawWork* w, int32_t fade, float depth) {
  // The cursor bar and highlight go straight to the chosen row: with cursor 3 they rest at y 57 +
  // 57 = 114 and 59 + 57 = 116.
  const float c = static_cast<float>(w->cursor);
  for (int32_t i = 0; i < kEntries; ++i) {
    const float y = static_cast<float>(59 + 19 * i);
    start(i, 0, fade, {-154.0f, y}, {46.0f, y}, depth, 0, 10);
  }
  start(kSlotCursor, 0, fade, {-19.0f, 57.0f + 19.0f * c}, {181.0f, 57.0f + 19.0f * c}, depth, 0, 10);
  start(kSlotHighlight, 0, fade, {-154.0f, 59.0f + 19.0f * c}, {46.0f, 59.0f + 19.0f * c}, depth, 0, 10);
  start(kSlotDate, 0, fade, {1.0f, 11.0f}, {41.0f, 11.0f}, depth, 0, 10);
  start(kSlotDescription, 0, fade, {-156.0f, 415.0f}, {44.0f, 415.0f}, depth, 0, 10);
  // Start and end are the same point, so in this set-up the money panel fades in place without
  // sliding.
  start(kSlotMoney, 2, fade, {44.0f, 395.0f}, {44.0f, 395.0f}, depth, 0, 10);
}

// ---- Pieces of the frame ----

// The Semblan picture, when the texture control holds it ready.
void picture(float depth, int32_t alpha, int32_t edge, float x, float y) {
  const auto* c = static_cast<const CampSemblanTexWork*>(
      sCampSemblanControlTask ? kwlnTaskGetWorkData(task_at(sCampSemblanControlTask)) : nullptr);
  if (!c || c->state != 3 || c->texture == 0) return;
  // White with the alpha in the low byte, so alpha 127 gives 0xFFFFFF7F.
  const uint32_t rgba = 0xFFFFFF00u | (static_cast<uint32_t>(alpha) & 0xFF);
  sServices->picture(depth, rgba, edge, x, y, 0, 640, c->texture);
}
float title_x() { return sServices->widescreen() ? 480.0f : 428.0f; }
constexpr float kTitleY = 27.0f;
void title(float depth, int32_t dim, uint16_t scale, float dx = 0.0f, float dy = 0.0f) {
  // The dim value ends up in the sprite's transparency, so 0 shows the title fully and 255 hides
  // it. The offsets serve the copy that flies in during the opening.
  sServices->title(set(kSetTitle), 0, title_x() + dx, kTitleY + dy, static_cast<uint8_t>(dim), scale, scale, depth);
}
// Draws the ribbon at the scroll before this frame's advance.
void ribbon(CampRootDrawWork* w, int32_t offset, int32_t reduction) {
  const int32_t s = w->ribbonScroll;
  // The wrap step must equal the distance between the two copies that campDrawRootRibbon draws. At
  // scroll 767 the upper copy is at y 767 - 448 - 190 = 129, and the next frame at scroll 320
  // draws its only copy at 130, so the movement carries on without a jump.
  w->ribbonScroll = s + 1 > kRibbonWrap ? s + 1 - kRibbonSpan : s + 1;
  campDrawRootRibbon(static_cast<float>(offset), static_cast<float>(s), reduction);
}
// The ribbon's slide while the entries come back or leave.
int32_t ribbon_slide(int32_t a) { return (kLeavingFrames - a) * 200 / kLeavingFrames; }

int32_t time_icon(int32_t slot) {
  static constexpr int32_t kIcons[] = {34, 28, 29, 31, 30, 32, 33, 34, 36};
  if (slot < 0 || slot > 8) return 0;
  // On a Sunday or holiday slots 2 to 5 share one icon: slot 3 gives 31 on a working day and 35
  // otherwise. The other slots ignore the calendar.
  if (slot >= 2 && slot <= 5 && clndIsHolidayOrSunday()) return 35;
  return kIcons[slot];
}
int32_t weekday_icon(int32_t day) {
  static constexpr int32_t kIcons[] = {27, 21, 22, 23, 24, 25, 26};
  // A day outside 0..6 falls back to frame 7 instead of reading past the table.
  return day >= 0 && day <= 6 ? kIcons[day] : 7;
}

void draw_date(const MixTransition* s, float depth) {
  const float x = s->pos.x, y = s->pos.y;
  // The fade level is used as transparency here, so 0 is fully visible.
  const int32_t t = s->fadeLevel;
  sprite(kSetDate, 0, x, y, t, 0, depth);
  sprite(kSetDate, 1, x + 117.0f, y, t, 0, depth);
  sprite(kSetDate, 2, x + 159.0f, y, t, 0, depth);
  sprite(kSetIcons, time_icon(datGetTime()), x + 279.0f, y + 6.0f, t, 100, depth);
  const GuestAddress digits = H_Maestro_001120a0(kFontDigits);
  const float dy = y + 17.0f;
  auto digit = [&](int32_t d, float at) {
    sServices->sprite(digits, kDigitFrame + d, at, dy, static_cast<uint8_t>(t), 120, depth);
  };
  const int32_t month = clndGetCurrentMonth(), day = clndGetCurrentDay();
  // A running pen position closes the gap a missing tens digit would leave. For 12/5 the digits 1
  // and 2 stand at x + 279 and x + 295, icon 45 at x + 312, the 5 at x + 322 and the weekday at x
  // + 342. A two-digit day pushes the weekday 15 further right.
  float at = x + 279.0f;
  if (month > 9) digit(month / 10 % 10, at), at += 16.0f;
  digit(month % 10, at);
  at += 17.0f;
  sprite(kSetIcons, 45, at, dy, t, 120, depth);
  at += 10.0f;
  if (day > 9) digit(day / 10 % 10, at), at += 15.0f;
  digit(day % 10, at);
  sprite(kSetIcons, weekday_icon(clndGetCurrentWeekDay()), at + 20.0f, dy, t, 120, depth);
}

void draw_money(const MixTransition* s, float depth) {
  const float x = s->pos.x, y = s->pos.y;
  // The panel takes the fade level as its dim byte with transparency 0, while the number below
  // needs the opposite sense, 255 minus the level, so that both fade together.
  sprite(kSetMoney, 2, x, y, 0, s->fadeLevel, depth);
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(datGetMoney()));
  // The slot's x is cut to a whole pixel before the offset is added, so at rest the number is
  // placed at 44 + 153 - 2 = 195.
  sServices->number(static_cast<float>(static_cast<int32_t>(x) + 153 - 2), y + 3.0f, depth, 255 - s->fadeLevel, 4,
                    text, 9);
}

// ---- The update's states ----

void input(CampRootDrawWork* w) {
  const auto* pad = qz_guest_ptr<HPadRecord>(kwln::kPads);
  // Circle is tested before Cross, so holding both cancels. Both tests read the held bits and
  // stand before the inputEnabled check, so they work even while cursor movement is locked.
  if (pad->held & kPadCircle) {
    cue(kCueBack);
    w->result = kCampRootResultCancel;
    w->state = 10;
    return;
  }
  if (pad->held & kPadCross) {
    cue(kCueDecide);
    w->result = w->cursor;
    w->state = 10;
    return;
  }
  // After a move the lock lasts until h_campUpdateRootMenuSelectionEffect finds the cursor bar's
  // target already on the chosen row. That takes one further frame, so the cursor moves at most
  // every second frame. The work starts zeroed, so the first frame of this state cannot move it
  // either.
  if (!w->inputEnabled) return;
  const uint16_t repeat = pad->repeat | pad->dirRepeat, fresh = pad->pressed | pad->dirPressed;
  const bool two = second_scenario();
  bool moved = false;
  if (repeat & kPadDown) {
    if (w->cursor == kEntries - 1) {
      // Wrapping needs a fresh press, so a held direction stops at the last entry. The same rule
      // holds at the top for Up.
      if (fresh & kPadDown) cue(kCueMove), w->cursor = 0, moved = true;
    } else {
      cue(kCueMove);
      // In the second scenario entry 5 cannot be chosen: Down goes from 4 to 6 and Up from 6 to 4.
      // h_campDrawRootUi dims the same entry, so the two tests must change together.
      if (++w->cursor == 5 && two) w->cursor = 6;
      moved = true;
    }
  } else if (repeat & kPadUp) {
    if (w->cursor > 0) {
      cue(kCueMove);
      if (--w->cursor == 5 && two) w->cursor = 4;
      moved = true;
    } else if (fresh & kPadUp) {
      cue(kCueMove), w->cursor = kEntries - 1, moved = true;
    }
  }
  if (moved) w->inputEnabled = 0;
  // Only the highlight is retargeted here. The cursor bar follows in the selection effect, which
  // uses the bar's old target to tell that a move has just happened.
  if (MixTransition* h = slot(kSlotHighlight)) h->to.y = static_cast<float>(w->cursor * 19 + 59);
}

KwlnTask* menu_of(CampRootDrawWork* w) { return task_at(w->menuTask); }

}  // namespace

void h_campUseRootDrawServices(const CampRootDrawServices* services) { sServices = services ? services : &kOwn; }

KwlnTask* h_campCreateRootDrawTask(KwlnTask* parent, KwlnTask* menu, int32_t mode) {
  // The zeroed work gives state 0, a zero counter and locked input, which the update relies on.
  // Once the task exists, h_campDestroyRootDrawTask frees this block.
  auto* w = static_cast<CampRootDrawWork*>(kwln::sg_calloc(1, sizeof(CampRootDrawWork), kAllocHint));
  if (!w) return nullptr;
  KwlnTask* t = kwlnTaskCreate(parent, kDrawName, kCampRootPriority, h_campUpdateRootDrawTask,
                               h_campDestroyRootDrawTask, w);
  if (!t) {
    kwln::sg_free(w);  // Mend: the work of a task that could not be made is given back.
    return nullptr;
  }
  w->menuTask = menu ? qz_h2g(menu) : 0;
  // Mode 1 selects the short return animation in state 3, and any other value the full opening.
  w->mode = mode;
  w->result = kCampRootResultNone;
  return t;
}

GuestAddress h_campUpdateRootDrawTask(KwlnTask* task) {
  CampRootDrawWork* w = work_of(task);
  if (!w) return 0;
  // The normal path is 0, 2, 3, then 4 or 5, then 6 and 10, with at most one state change per
  // update. This function never enters 7, 8 or 9 itself: they are the ways to close the menu and
  // have to be set from outside. Any other value draws nothing and keeps the task alive.
  switch (w->state) {
    case 0:
      w->cursor = gCampRootEntry;
      w->state = 2;
      break;
    case 2:
      h_campRequestRootMenuTransition(menu_of(w), kCampScreenRoot);
      w->ribbonScroll = kRibbonStart;
      w->state = 3;
      break;
    case 3:
      // Choice: without a menu animation task there is no clip to wait for.
      if (menu_of(w) && !h_campGetRootMenuTransitionComplete(menu_of(w))) break;
      // States 4 and 5 both count up from this zero, and their drawing code derives positions and
      // fades from the count.
      w->counter = 0;
      if (w->mode == 1) {
        h_campDrawRootMenuEntriesAlternate(w, kDepth);
        w->state = 5;
      } else {
        h_campDrawRootMenuEntries(w, kDepth);
        w->state = 4;
      }
      h_campRequestMenuTransition(task_at(gCampPcKaniControlTask), kCampScreenRoot);
      FUN_00122710(task_at(gCampSemblanKaniControlTask), kCampScreenRoot);
      break;
    case 4:
      // Counting before drawing means the effect sees 1 to 21, so its final frame is drawn before
      // state 6 takes over.
      ++w->counter;
      h_campUpdateRootMenuEntryEffect(w, kDepth);
      if (w->counter >= kOpeningFrames) w->state = 6;
      break;
    case 5:
      ++w->counter;
      h_campUpdateRootMenuEntryTransition(w, kReturnDepth);
      if (w->counter >= kReturnFrames) w->state = 6;
      break;
    case 6:
      // Input comes first so that a move shows in this frame's drawing. A choice made here still
      // gets one normal frame, and state 10 starts with the next update.
      input(w);
      h_campUpdateRootMenuSelectionEffect(w, kDepth);
      break;
    case 7:
      // The counter must be above zero on entry, because only an exact 0 ends the task. From the
      // 22 left by state 10 this draws 21 frames, with counts 21 down to 1.
      if (--w->counter == 0) return kKwlnTaskEnd;
      h_campUpdateRootMenuEntryFadeOut(w, kDepth);
      break;
    case 8:
      // The quick way out: from 22 it draws at 18, 14, 10, 6 and 2, and ends on the sixth update.
      // The test is for below 1 because steps of four can pass zero.
      w->counter -= 4;
      if (w->counter < 1) {
        w->counter = 0;
        return kKwlnTaskEnd;
      }
      h_campUpdateRootMenuEntryFadeOut(w, kDepth);
      break;
    case 9:
      // Counts up from whatever the counter holds. From 0 it draws 13 frames and ends on the 14th
      // update, but from the 22 of state 10 it would end at once.
      if (++w->counter >= kYieldFrames) {
        w->counter = 0;
        return kKwlnTaskEnd;
      }
      ribbon(w, 0, 0);
      h_campDrawRootUi(w, kDepth);
      break;
    case 10:
      // Set again on every update, so the count is at its full 22 whenever a fade-out state takes
      // over. With it the drawing below shows the menu complete and the ribbon at offset 0. The
      // state stays 10 until something outside this function changes it.
      w->counter = kLeavingFrames;
      h_campUpdateRootMenuEntryTransition(w, kDepth);
      break;
    default: break;
  }
  return 0;
}

void h_campDestroyRootDrawTask(KwlnTask* task) {
  if (void* w = task ? kwlnTaskGetWorkData(task) : nullptr) kwln::sg_free(w);
  // The global handle is cleared whichever task is passed, even a null one.
  sCampRootDrawTask = 0;
}

QZ_HOSTFN(h_campUpdateRootDrawTask, "ip");
QZ_HOSTFN(h_campDestroyRootDrawTask, "vp");

// ---- Slot set-ups ----

void h_campDrawRootMenuEntries(CampRootDrawWork* w, float depth) {
  const float c = static_cast<float>(w->cursor);
  for (int32_t i = 0; i < kEntries; ++i) {
    const float y = static_cast<float>(59 + 19 * i);
    // Each entry starts one frame after the one above: entry 0 has frames 4 to 10, entry 6 has 10
    // to 16. The description and money windows below close last, at 21, which is the length of
    // state 4.
    start(i, 2, 1, {-154.0f, y}, {46.0f, y}, depth, 4 + i, 10 + i);
  }
  start(kSlotCursor, 2, 1, {-19.0f, 57.0f + 19.0f * c}, {181.0f, 57.0f + 19.0f * c}, depth, 10, 16);
  start(kSlotHighlight, 2, 1, {-154.0f, 59.0f}, {46.0f, 59.0f}, depth, 10, 16);
  start(kSlotDate, 2, 1, {1.0f, 11.0f}, {41.0f, 11.0f}, depth, 11, 16);
  start(kSlotDescription, 2, 1, {-156.0f, 415.0f}, {44.0f, 415.0f}, depth, 15, 21);
  start(kSlotMoney, 2, 1, {-156.0f, 395.0f}, {44.0f, 395.0f}, depth, 15, 21);
}
void h_campDrawRootMenuEntriesAlternate(CampRootDrawWork* w, float depth) { place_all(w, 1, depth); }
void h_campDrawRootMenuEntriesClosing(CampRootDrawWork* w, float depth) { place_all(w, 2, depth); }
void h_campDrawRootMenuEntriesFadeOut(CampRootDrawWork* w, float depth) { place_all(w, 2, depth); }

// ---- Per-frame drawings ----

void h_campUpdateRootMenuEntryEffect(CampRootDrawWork* w, float d) {
  const int32_t a = w->counter;
  if (a >= 16 && a <= 21) {
    // The mask wraps the sum, so the alphas are 297 - 256 = 41 at frame 20 and 84 at frame 21.
    if (a >= 20) picture(add(d, 5.0f), ((a * 128 - 2432) / 3 + 255) & 0xFF, kEdgeAlpha, 0.0f, -87.0f);
    // Across frames 16 to 21 the masked value runs 0, 50, 100, 150, 200, 250, so g is 0, 8, 16,
    // 25, 33, 41. The half-transparent copy thus moves from (50, -162) to (9, -100), towards the
    // resting place (0, -87). Outside this range the mask would wrap and the picture would jump.
    const int32_t g = ((a * 50 - 32) & 0xFF) / 6;
    picture(add(d, 4.0f), 127, kEdgeAlpha, static_cast<float>(50 - g),
            static_cast<float>(-87 - ((150 - 3 * g) & 0xFF) / 2));
  }
  if (a >= 12 && a <= 21) {
    const int32_t u = a - 12;
    // The title at its resting place gets clearer as the flying copy nears it: transparency 231,
    // 205, 180 and 154 at frames 18 to 21.
    if (a >= 18) title(add(d, 3.0f), (256 - (a * 128 - 2176) / 5) & 0xFF, kScaleOne);
    // The factor 26215 / 262144 is a tenth in whole numbers, so each step takes off about 205. The
    // scale shrinks from 6144, one and a half times kScaleOne, to 4301 at u = 9, while the offset
    // closes from (100, -150) to (10, -15).
    const auto scale = static_cast<uint16_t>(6144 - (u * 2048 * 26215) / 262144);
    title(add(d, 2.0f), 128, scale, static_cast<float>(100 - 10 * u), static_cast<float>(10 * u - 100) * 1.5f);
  }
  h_campDrawRootUi(w, d);
}

void h_campUpdateRootMenuEntryTransition(CampRootDrawWork* w, float d) {
  const int32_t a = w->counter;
  // State 10 calls this with a count of 22, where the formula would give 255 - 561 = -306. The
  // test holds the transparency at 0 from frame 10 on.
  const int32_t f = a < kReturnFrames ? 255 - a * 255 / kReturnFrames : 0;
  const int32_t shown = 255 - f;
  picture(add(d, 4.0f), shown, shown < kEdgeAlpha ? shown : kEdgeAlpha, 0.0f, -87.0f);
  title(add(d, 2.0f), f, 0);
  ribbon(w, ribbon_slide(a), f);
  h_campDrawRootUi(w, d);
}

void h_campUpdateRootMenuSelectionEffect(CampRootDrawWork* w, float d) {
  picture(add(d, 2.0f), 255, kEdgeAlpha, 0.0f, -87.0f);
  title(add(d, 1.0f), 0, kScaleOne);
  if (MixTransition* bar = slot(kSlotCursor)) {
    const float y = static_cast<float>(w->cursor * 19 + 57);
    // Both sides come from the same whole-number sum, so the exact comparison is reliable. On the
    // frame of a move the target differs and is only updated. On the next frame it matches and
    // input is unlocked.
    if (bar->to.y != y) bar->to.y = y;
    else w->inputEnabled = 1;
  }
  ribbon(w, 0, 0);
  h_campDrawRootUi(w, d);
}

void h_campUpdateRootMenuEntryFadeOut(CampRootDrawWork* w, float d) {
  const int32_t a = w->counter;
  // The count runs down, so f is the remaining opacity: 243 at 21 and 11 at 1. The picture's edge
  // alpha is capped by it, so the edge never outshines the picture in the last frames.
  const int32_t f = a * 255 / kLeavingFrames;
  picture(add(d, 2.0f), f, f < kEdgeAlpha ? f : kEdgeAlpha, 0.0f, -87.0f);
  title(add(d, 1.0f), 255 - f, 0);
  ribbon(w, ribbon_slide(a), 255 - f);
  h_campDrawRootUi(w, d);
}

void h_campUpdateRootMenuEntryFinish(CampRootDrawWork* w, float d) {
  ribbon(w, 0, 0);
  h_campDrawRootUi(w, d);
}

void h_campDrawRootUi(CampRootDrawWork* w, float d) {
  const bool two = second_scenario();
  for (int32_t i = 0; i < kEntries; ++i) {
    MixTransition* s = slot(i);
    // The step both advances the slot and tells whether to draw it, so this function must run just
    // once a frame or the animations run too fast.
    if (!h_sbnmixefcStepTransition(s)) continue;
    const int32_t dim = two && i == 5 ? 128 : 0;
    sprite(kSetEntries, 16, s->pos.x - 27.0f, s->pos.y + 2.0f, s->fadeLevel, dim, d);
    sprite(kSetEntries, i, s->pos.x, s->pos.y, s->fadeLevel, dim, d);
  }
  if (MixTransition* s = slot(kSlotCursor); h_sbnmixefcStepTransition(s))
    sprite(kSetEntries, 14, s->pos.x, s->pos.y, s->fadeLevel, 0, d);
  if (MixTransition* s = slot(kSlotHighlight); h_sbnmixefcStepTransition(s)) {
    sprite(kSetEntries, 17, s->pos.x - 27.0f, s->pos.y, s->fadeLevel, 0, d);
    // Frames 7 to 13 are the highlighted forms of entries 0 to 6, drawn over the plain ones.
    sprite(kSetEntries, 7 + w->cursor, s->pos.x, s->pos.y, s->fadeLevel, 0, d);
  }
  if (MixTransition* s = slot(kSlotDate); h_sbnmixefcStepTransition(s)) draw_date(s, d);
  if (MixTransition* s = slot(kSlotDescription); h_sbnmixefcStepTransition(s)) {
    const float x = s->pos.x, y = s->pos.y;
    const int32_t r = s->fadeLevel;
    sprite(kSetDescription, 0, x, y, 0, r, d);
    // Frames 1 to 7 hold one description per entry, so the text changes in the same frame as the
    // cursor.
    sprite(kSetDescription, 1 + w->cursor, x + 16.0f, y, 0, r, d);
    sprite(kSetDescriptionEnd, 0, x + 450.0f, y, 0, r, d);
    sprite(kSetDescriptionEnd, 1, x + 517.0f, y, 0, r, d);
  }
  if (MixTransition* s = slot(kSlotMoney); h_sbnmixefcStepTransition(s)) draw_money(s, d);
}

void campDrawRootRibbon(float offset, float scroll, int32_t reduction) {
  const float x = offset + 589.0f;
  // The second copy, 448 higher, is drawn only once the scroll passes 448. At 200 there is one
  // copy at y 10, and at 500 there are two, at 310 and -138.
  for (float y : {scroll - 190.0f, scroll - 448.0f - 190.0f}) {
    sprite(kSetDate, 3, x, y, 0, reduction, kDepth);
    sprite(kSetDate, 4, x, y - 129.0f, 0, reduction, kDepth);
    if (!(scroll > 448.0f)) break;
  }
}

void h_campNoopRootDrawCallback() {}
