// The calendar's corner panel and its position task. The panel follows the calendar's date and
// slot: a change of date plays the day-change display, a change of slot alone the slot-change
// display, and the panel waits for them as children before it fades back in. Flag 5136 stays set
// from an update request until the panel has caught up, which the calendar's advance waits for.
#include "Calendar/clnd_day_parts.h"

#include <utility>

#include "Calendar/calendar.h"
#include "Calendar/clnd_day_chg.h"
#include "Calendar/clnd_display.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_memory.h"

using clnd_display::calls;
using clnd_display::DayKind;
using namespace clnd_day_parts_flag;

namespace {

constexpr float kDepth = 50.0f;
constexpr uint32_t kRsFog = 14;
constexpr int32_t kSlotHour25 = 8;
constexpr int32_t kFullMoon = 14, kNoMoon = 29, kLastDay = 364, kCountdownDays = 100;
// The glow counter runs from 0 to 40 and is folded at 20, so brightness climbs for 20 steps and
// falls for 20.
constexpr int32_t kMoonGlowWrap = 41, kMoonGlowHalf = 20;
constexpr int32_t kPosSteps = 10;

ClndDayPartsWork* work_of(const KwlnTask* task) {
  return task ? static_cast<ClndDayPartsWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
ClndDayPartsPosWork* pos_of(const KwlnTask* task) {
  return task ? static_cast<ClndDayPartsPosWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
bool flag(int32_t n) { return datGetFlag(n) != 0; }
int16_t today() { return static_cast<int16_t>(datGetDaysSinceApr5()); }

// The panel's x offset lives in a guest word as raw float bits. The position task writes it and
// clndDrawDayParts reads it, so the two tasks share no other state.
float panel_offset() { return qzpc_ee_float(qz_guest_read32(kClndDayPartsOffsetWord)); }
void set_panel_offset(float x) { qz_guest_write32(kClndDayPartsOffsetWord, qzpc_ee_bits(x)); }

// Makes today the shown date and slot at once, with no display played for the change.
void take_today(ClndDayPartsWork* w) {
  w->month = clndGetCurrentMonth();
  w->day = clndGetCurrentDay();
  w->slot = datGetTime();
}
void take_new(ClndDayPartsWork* w) {
  w->month = w->newMonth;
  w->day = w->newDay;
  w->slot = w->newSlot;
}

// Drops whatever change was pending and adopts today's date and slot. Clearing the flag matters
// because an abandoned change no longer reaches the state that would clear it.
void reset(ClndDayPartsWork* w, int32_t active) {
  w->active = active;
  take_today(w);
  w->state = kClndDayPartsIdle;
  datSetFlag(kSlotChanging, 0);
  // content is what lets the idle and fade-back states draw the panel.
  if (active) w->content = 1;
  else w->refresh = 1;
}

// Notes the change from the shown date and slot to today's; the state it plays.
int32_t record_change(ClndDayPartsWork* w) {
  w->changeMark = kClndDayPartsChangeMark;
  w->refresh = 1;
  w->oldMonth = w->month;
  w->oldDay = w->day;
  w->oldSlot = w->slot;
  w->newMonth = clndGetCurrentMonth();
  w->newDay = clndGetCurrentDay();
  w->newSlot = datGetTime();
  if (w->newMonth != w->oldMonth || w->newDay != w->oldDay) {
    // The slot change keeps its fade, because the old caption is still drawn and fades down from
    // there. The day change doesn't draw the panel at all until its display is over.
    w->fade = 0;
    return kClndDayPartsDayChange;
  }
  return kClndDayPartsSlotChange;
}

bool school_hours(int32_t slot) { return slot >= 2 && slot <= 5; }

// Compares the shown date and slot with today's and picks the state to play. The cases run in
// order: an inactive panel, an immediate update, a long jump, the holiday caption, no change, and
// last a real change. The month, day and slot in the work stay old while a display runs, since
// they are what the next request compares against.
void update_request(ClndDayPartsWork* w, int32_t active) {
  w->active = active;
  if (!active) {
    w->refresh = 1;
    w->state = kClndDayPartsIdle;
    datSetFlag(kSlotChanging, 0);
    return;
  }
  if (flag(kImmediate)) {
    datSetFlag(kSlotChanging, 0);
    take_today(w);
    return;
  }
  // A jump of more than five days isn't scrolled. With day 10 shown, day 15 still plays the day
  // change, while day 16 resets the panel to today; the checks below then find nothing left to
  // change.
  if (today() > clndGetDaysSinceStartFromDate(w->month, w->day) + 5) reset(w, active);
  const int32_t shown = clndGetDaysSinceStartFromDate(w->month, w->day);
  const bool same_date = clndGetCurrentMonth() == w->month && clndGetCurrentDay() == w->day;
  const int32_t slot = datGetTime();
  // Sundays and holidays show one caption for slots 2 to 5.
  if (clndIsHolidayOrSunday() && clndIsHolidayOrSundayAt(shown) && school_hours(slot) && school_hours(w->slot)) {
    // On one holiday, going from slot 2 to slot 4 leaves the caption the same, so the slot is
    // stored without a display.
    if (same_date) {
      w->slot = slot;
      w->state = kClndDayPartsIdle;
      w->content = 1;
      datSetFlag(kSlotChanging, 0);
    } else {
      record_change(w);
      // The dates differ on this path, so record_change arrives at the same state and its result
      // can be ignored.
      w->state = kClndDayPartsDayChange;
    }
    return;
  }
  if (same_date && slot == w->slot) {
    datSetFlag(kSlotChanging, 0);
    w->state = kClndDayPartsIdle;
    w->content = 1;
    return;
  }
  // record_change has to copy the shown values into the old ones before anything overwrites them.
  // Both change displays start from those values, and take_new moves the panel on when they end.
  w->state = record_change(w);
  datSetFlag(kSlotChanging, 1);
}

void draw(KwlnTask* task, const ClndDayPartsWork* w, int32_t fade) { clndDrawDayParts(task, w->month, w->day, w->slot, fade); }

// Runs one state per update. Loading ends in idle; a day change waits for its child and returns
// straight to idle, while a slot change waits for its child and passes through the fade back
// first.
void run_state(KwlnTask* task, ClndDayPartsWork* w) {
  switch (w->state) {
    case kClndDayPartsLoad:
      w->spriteSet = calls().create_sprite_set(kClndDayPartsSpriteFile);
      w->state = kClndDayPartsLoading;
      break;
    case kClndDayPartsLoading:
      // The sprite set's guest word is filled once loading is complete, and the destroy function
      // sets it back to 0.
      if (!calls().sprite_set_loaded(w->spriteSet)) break;
      qz_guest_write32(kClndDayPartsSetWord, w->spriteSet);
      w->fade = kClndDayPartsFull;
      w->state = kClndDayPartsIdle;
      break;
    case kClndDayPartsIdle:
      datSetFlag(kAnimating, 0);
      if (!w->content) {
        calls().console("NO\n");
        break;
      }
      // fade counts visibility: 0 is hidden and kClndDayPartsFull is fully shown. Idle tops it up
      // by one per update.
      if (w->fade < kClndDayPartsFull) ++w->fade;
      draw(task, w, w->fade);
      break;
    case kClndDayPartsDayChange: {
      datSetFlag(kAnimating, 1);
      // The day-change display sets the fade type 5 itself.
      KwlnTask* change = clndCreateDayChgDrawTask(task, w->oldMonth, w->oldDay, w->newMonth, w->newDay);
      w->change = change ? qz_h2g(change) : 0;
      w->state = kClndDayPartsDayChanging;
      break;
    }
    case kClndDayPartsDayChanging:
      // The panel stays undrawn while the child lives, then comes back at full strength with the
      // new date.
      if (!clnd_display::child_over(w->change)) break;
      w->fade = kClndDayPartsFull;
      take_new(w);
      w->content = 1;
      w->state = kClndDayPartsIdle;
      datSetFlag(kSlotChanging, 0);
      break;
    case kClndDayPartsSlotChange: {
      datSetFlag(kAnimating, 1);
      draw(task, w, w->fade);
      // The slot-change display's own start, which makes the same task as building it here.
      KwlnTask* change = calls().create_time_chg(task, w->slot, w->newSlot);
      w->change = change ? qz_h2g(change) : 0;
      w->state = kClndDayPartsSlotChanging;
      break;
    }
    case kClndDayPartsSlotChanging:
      // Takes off 6 per update and stops at 0: a fade of 7 becomes 1, and 1 becomes 0. The old
      // slot's caption is drawn until the child is over.
      w->fade = w->fade > 6 ? w->fade - 6 : 0;
      draw(task, w, w->fade);
      if (!clnd_display::child_over(w->change)) break;
      // The child may end before the fade has run out; starting from 0 keeps the new caption from
      // appearing half visible.
      w->fade = 0;
      take_new(w);
      w->content = 1;
      w->state = kClndDayPartsFadeBack;
      break;
    case kClndDayPartsFadeBack:
      if (!w->content) break;
      if (w->fade < kClndDayPartsFull) {
        // The last step is cut at full. The flag is cleared one update later, so the full caption
        // has been drawn by the time waiting code sees the change as finished.
        w->fade = w->fade + 20 > kClndDayPartsFull ? kClndDayPartsFull : w->fade + 20;
      } else {
        datSetFlag(kSlotChanging, 0);
        w->state = kClndDayPartsIdle;
      }
      draw(task, w, w->fade);
      break;
    default:
      break;
  }
}

// The smallest k (0 to 99) with a full moon on day d + k, the year's last day at most; -1 for none.
int32_t days_to_full_moon(int32_t d) {
  // Day 0 has phase 10 and day 4 has phase 14, so d = 0 gives 4. The limit of 99 keeps the result
  // within the two digits the countdown draws.
  for (int32_t k = 0; k < kCountdownDays && d + k <= kLastDay; ++k)
    if (clndGetMoonPhase(d + k) == kFullMoon) return k;
  return -1;
}

void draw_countdown(GuestAddress set, float x, int32_t month, int32_t day, int32_t slot) {
  const int32_t k = days_to_full_moon(clndGetDaysSinceStartFromDate(month, day));
  // Nothing is drawn on the full moon day itself (0) or when no full moon is found (-1).
  if (k <= 0) return;
  auto& c = calls();
  const bool tens = k >= 10;
  c.sprite(0, set, 76, qzpc_ee_add(x, tens ? 497.0f : 514.0f), 66.0f, 0, kDepth);
  // State 14 is the fog state, which the update task saves before drawing and puts back
  // afterwards. The other states set here keep these values when the function returns.
  for (auto [state, value] : {std::pair<uint32_t, uint32_t>{6, 1}, {7, 2}, {8, 1}, {9, 2}, {12, 1}, {11, 6}, {10, 5},
                              {2, 4}, {14, 0}})
    c.set_render_state(state, value);
  c.gs_render_state(2, 0x48);
  c.gs_render_state(3, 0x71801);
  const bool hour25 = slot == kSlotHour25;
  const uint8_t r = hour25 ? 124 : 74, g = hour25 ? 255 : 154, b = hour25 ? 144 : 255;
  // Digit n is frame 35 + n, so a countdown of 12 draws frames 36 and 37. A single digit uses the
  // right-hand place, and frame 76 moves 17 to the right to close the gap.
  if (tens) c.sprite_tinted_mode0(0, set, 35 + k / 10, qzpc_ee_add(x, 554.0f), 67.0f, 0, r, g, b, kDepth);
  c.sprite_tinted_mode0(0, set, 35 + k % 10, qzpc_ee_add(x, 571.0f), 67.0f, 0, r, g, b, kDepth);
}

// The moon's phase frame by phase 0 to 29.
constexpr int32_t kPhaseFrames[30] = {3,  3,  4,  4,  5,  5,  6,  7,  7,  8,  8,  8,  9,  9,  10,
                                      11, 11, 12, 12, 12, 13, 13, 14, 15, 15, 16, 16, 17, 17, 18};
// Weekday frames, Sunday first.
constexpr int32_t kWeekdayFrames[7] = {34, 28, 29, 30, 31, 32, 33};

// A caption's sprite and its place relative to the panel offset. The table below is indexed by
// slot, 0 to 8.
struct Caption {
  int32_t frame;
  float x, y;
};
constexpr Caption kSlotCaptions[9] = {{53, 491.0f, 29.0f}, {47, 452.0f, 29.0f}, {48, 524.0f, 29.0f},
                                      {49, 495.0f, 29.0f}, {50, 499.0f, 29.0f}, {51, 467.0f, 29.0f},
                                      {52, 528.0f, 29.0f}, {53, 491.0f, 29.0f}, {55, 500.0f, 26.0f}};

}  // namespace

KwlnTask* clndCreateDayPartsDrawTask(KwlnTask* parent) {
  KwlnTask* task = clnd_display::create_with_work(parent, "H_DayPartsDraw", kClndDayPartsPriority,
                                                  clndUpdateDayPartsDrawTask, clndDestroyDayPartsDrawTask,
                                                  sizeof(ClndDayPartsWork));
  if (!task) return nullptr;
  take_today(work_of(task));
  // The position task is a child of the panel and starts at the hidden offset, so the panel slides
  // in. If it can't be created the panel is still returned, but nothing here then moves the
  // offset.
  if (KwlnTask* pos = clnd_display::create_with_work(task, "H_DayPartsPos", kClndDayPartsPriority,
                                                     clndUpdateDayPartsPosTask, clndDestroyDayPartsPosTask,
                                                     sizeof(ClndDayPartsPosWork))) {
    ClndDayPartsPosWork* p = pos_of(pos);
    p->offset = p->target = kClndDayPartsHidden;
  }
  set_panel_offset(kClndDayPartsHidden);
  return task;
}

void clndDestroyDayPartsDrawTask(KwlnTask* task) {
  ClndDayPartsWork* w = work_of(task);
  if (w && w->spriteSet) calls().destroy_sprite_set(w->spriteSet);
  qz_guest_write32(kClndDayPartsSetWord, 0);
  sg_free(w);
}
QZ_HOSTFN(clndDestroyDayPartsDrawTask, "vp");

void clndDestroyDayPartsPosTask(KwlnTask* task) { sg_free(pos_of(task)); }
QZ_HOSTFN(clndDestroyDayPartsPosTask, "vp");

// Returns 0 for a missing panel as well as for one that is loading or playing a change.
int32_t clndDayPartsIsIdle(KwlnTask* task) {
  const ClndDayPartsWork* w = work_of(task);
  return w && w->state == kClndDayPartsIdle ? 1 : 0;
}

void func_00184c80(KwlnTask* display, int32_t active) {
  // Mend: a missing display has nothing to reset.
  if (ClndDayPartsWork* w = work_of(display)) reset(w, active);
}
QZ_NATIVE(0x184C80, func_00184c80, "vpi");

void func_001848f0(KwlnTask* display, int32_t active) {
  // Mend: a missing display has nothing to update.
  if (ClndDayPartsWork* w = work_of(display)) update_request(w, active);
}
QZ_NATIVE(0x1848F0, func_001848f0, "vpi");

GuestAddress clndUpdateDayPartsDrawTask(KwlnTask* task) {
  ClndDayPartsWork* w = work_of(task);
  if (!w) return 0;
  w->counter = (w->counter + 1) % 360;
  // States numbered below idle run even on an inactive panel, so its sprites can finish loading.
  // The order of the state numbers therefore matters here.
  if (!w->active && w->state >= kClndDayPartsIdle) return 0;
  auto& c = calls();
  // Without a camera the state doesn't advance and is tried again on the next update. Past this
  // point there must be no early return, or the fog state and the camera would be left open.
  if (!c.camera_begin()) return 0;
  const uint32_t fog = c.get_render_state(kRsFog);
  c.set_render_state(kRsFog, 0);
  run_state(task, w);
  c.set_render_state(kRsFog, fog);
  c.camera_end();
  return 0;
}
QZ_HOSTFN(clndUpdateDayPartsDrawTask, "ip");

GuestAddress clndUpdateDayPartsPosTask(KwlnTask* task) {
  ClndDayPartsPosWork* p = pos_of(task);
  if (!p) return 0;
  const bool hide = flag(kStratum) || flag(kFullScreen);
  // A slide begins at the current offset, so reversing direction halfway causes no jump. shown
  // records where the panel is heading, not whether it has arrived, which keeps a slide from
  // restarting on each update.
  auto start = [p](float target, int32_t shown) {
    p->target = target;
    p->shown = shown;
    p->start = p->offset;
    p->steps = kPosSteps;
  };
  if (p->shown && hide) start(kClndDayPartsHidden, 0);
  else if (!p->shown && !hide) start(0.0f, 1);
  int32_t h = kPosSteps;
  // With 10 steps left h is 1, and with 1 left it is 10, so the offset moves a tenth of the way
  // per update and lands on the target at the tenth. After that h stays 10 and holds it there.
  if (p->steps > 0) h = kPosSteps + 1 - p->steps--;
  p->offset = qzpc_ee_add(p->start, qzpc_ee_div(qzpc_ee_sub(p->target, p->start) * static_cast<float>(h),
                                                static_cast<float>(kPosSteps)));
  set_panel_offset(p->offset);
  return 0;
}
QZ_HOSTFN(clndUpdateDayPartsPosTask, "ip");

void clndDrawDayParts(KwlnTask* task, int32_t month, int32_t day, int32_t slot, int32_t fade) {
  const ClndDayPartsWork* w = work_of(task);
  if (!w) return;
  const GuestAddress set = w->spriteSet;
  const float x = panel_offset();
  auto& c = calls();
  c.sprite(0, set, 58, qzpc_ee_add(x, 514.0f), 23.0f, 0, kDepth);
  if (slot == kSlotHour25) c.sprite_tinted(0, set, 57, qzpc_ee_add(x, 390.0f), -8.0f, 0, 124, 255, 144, kDepth);
  else c.sprite_tinted(0, set, 57, qzpc_ee_add(x, 390.0f), -8.0f, 0, 76, 154, 255, kDepth);
  // The panel's parts take the panel offset as x and the screen's top as y.
  clndDrawMoonPhase(set, x, 0.0f, 0, month, day);
  clndDrawDateAndWeekday(set, x, 0.0f, 0, month, day);
  // Visibility is turned into an alpha reduction: full gives 0 and 0 gives 255. The time caption
  // alone fades; the moon and the date are drawn with no reduction from here.
  clndDrawTimeOfDay(set, x, 0.0f, (kClndDayPartsFull - fade) * 255 / kClndDayPartsFull, month, day, slot);
  if (!flag(kNoCountdown)) draw_countdown(set, x, month, day, slot);
}

void clndDrawMoonPhase(GuestAddress set, float x, float y, int32_t fade, int32_t month, int32_t day) {
  const int32_t p = clndGetMoonPhase(clndGetDaysSinceStartFromDate(month, day));
  auto& c = calls();
  const uint8_t r = static_cast<uint8_t>(fade);
  const float bx = qzpc_ee_add(x, 584.0f), by = qzpc_ee_add(y, 57.0f);
  if (p != kNoMoon) c.sprite(0, set, 46, bx, by, r, kDepth);
  const int32_t f = kPhaseFrames[p];
  c.sprite(0, set, f, qzpc_ee_add(x, 595.0f), qzpc_ee_add(y, 67.0f), r, kDepth);
  if (p <= kFullMoon) {
    int32_t glow = static_cast<int32_t>(qz_guest_read32(kClndMoonGlowWord));
    // The glow is drawn for phases 0 to 14. Its counter is a guest word that moves on only when
    // the update has ticks, so extra drawn frames don't speed it up.
    if (qz_dt_ticks) {
      if (++glow >= kMoonGlowWrap) glow = 0;
      qz_guest_write32(kClndMoonGlowWord, static_cast<uint32_t>(glow));
    }
    // Folds the counter into a triangle: 20 gives 20, 25 gives 15 and 40 gives 0. A value of 15
    // becomes a strength of 15 * 255 / 20 = 191.
    const int32_t g = glow <= kMoonGlowHalf ? glow : 2 * kMoonGlowHalf - glow;
    c.sprite_scaled_down(0, set, f + 57, bx, by, r, static_cast<uint8_t>(g * 255 / kMoonGlowHalf), kDepth);
  }
  if (p == 6 || p == 22) c.sprite(0, set, 0, qzpc_ee_add(x, 540.0f), qzpc_ee_add(y, 80.0f), r, kDepth);
  else if (p == kFullMoon) c.sprite(0, set, 1, qzpc_ee_add(x, 540.0f), qzpc_ee_add(y, 67.0f), r, kDepth);
  else if (p == kNoMoon) c.sprite(0, set, 2, qzpc_ee_add(x, 540.0f), qzpc_ee_add(y, 80.0f), r, kDepth);
}

void clndDrawDateAndWeekday(GuestAddress set, float x, float y, int32_t fade, int32_t month, int32_t day) {
  // The reduction is held at 40 or more, so the date is never drawn at full strength, even with a
  // fade of 0.
  const uint8_t r = static_cast<uint8_t>(fade < 40 ? 40 : fade);
  auto& c = calls();
  const float row = qzpc_ee_add(y, 15.0f);
  auto digit = [&](int32_t frame, float dx) { c.sprite_tinted(0, set, frame, qzpc_ee_add(x, dx), row, r, 0, 14, 2, kDepth); };
  // A two-digit month starts with 1, hence the fixed frame 36. Month 12 draws 36 and 37, and month
  // 4 draws 39 alone in the right-hand place.
  if (month >= 10) digit(36, 515.0f);
  digit(35 + month % 10, 532.0f);
  digit(45, 548.0f);
  if (day >= 10) digit(35 + day / 10, 557.0f);
  digit(35 + day % 10, 574.0f);
  const int32_t days = clndGetDaysSinceStartFromDate(month, day);
  const DayKind kind = clnd_display::day_kind(days);
  const uint8_t cr = kind == DayKind::kHoliday ? 95 : kind == DayKind::kSaturday ? 6 : 50;
  const uint8_t cg = kind == DayKind::kHoliday ? 42 : kind == DayKind::kSaturday ? 78 : 60;
  const uint8_t cb = kind == DayKind::kHoliday ? 80 : kind == DayKind::kSaturday ? 126 : 66;
  c.sprite_tinted(0, set, kWeekdayFrames[clndGetWeekDay(days)], qzpc_ee_add(x, 592.0f), qzpc_ee_add(y, 13.0f), r, cr,
                  cg, cb, kDepth);
}

void clndDrawTimeOfDay(GuestAddress set, float x, float y, int32_t fade, int32_t month, int32_t day, int32_t slot) {
  const uint8_t r = static_cast<uint8_t>(fade);
  auto& c = calls();
  // On a Sunday or holiday, slots 2 to 5 share frame 54, which is why update_request plays no slot
  // change between them.
  if (school_hours(slot) && clndIsHolidayOrSundayAt(clndGetDaysSinceStartFromDate(month, day))) {
    c.sprite(0, set, 54, qzpc_ee_add(x, 525.0f), qzpc_ee_add(y, 29.0f), r, kDepth);
    return;
  }
  // Keeps the index within the nine captions; a slot outside 0 to 8 draws nothing.
  if (slot < 0 || slot > kSlotHour25) return;
  const Caption& cap = kSlotCaptions[slot];
  c.sprite(0, set, cap.frame, qzpc_ee_add(x, cap.x), qzpc_ee_add(y, cap.y), r, kDepth);
}
