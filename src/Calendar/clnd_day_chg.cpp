// The day-change display, the day-parts panel's child while the date moves on: a full-screen
// sequence of bars, the year and month caption and a strip of eight day cells that scrolls one
// day per step from the old date to the new one.
#include "Calendar/clnd_day_chg.h"

#include "Calendar/calendar.h"
#include "Calendar/clnd_condition.h"
#include "Calendar/clnd_display.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/dat.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_memory.h"

using clnd_display::calls;
using clnd_display::DayKind;

namespace {

constexpr float kDepth = 50.0f, kFrameDepth = 48.0f, kQuadDepth = 49.0f;
constexpr uint32_t kQuadColour = 0xFFFFFF00u;
constexpr int32_t kPauseUpdates = 60, kBarUpdates = 30, kFadeInUpdates = 60, kCaptionUpdates = 14,
                  kScrollUpdates = 15, kHoldUpdates = 20, kFadeOutUpdates = 15;
constexpr int32_t kCells = 8, kCellsBefore = 3, kCellWidth = 87;

ClndDayChgWork* work_of(const KwlnTask* task) {
  return task ? static_cast<ClndDayChgWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}

// Where and how faded each part of the picture is drawn in one update.
struct Look {
  int32_t month, day;       // the strip's and the caption's date
  bool bars_only = false;   // the bars sliding in
  float top = 0.0f, bottom = 0.0f;  // the bars' y offsets
  float caption_y = 0.0f;   // the year and month and the marker
  float marker_bounce = 0.0f;
  float strip_x = 0.0f;
  int32_t caption_fade = 0, strip_fade = 0, bar_fade = 0;  // the strip's fade is the side frames' too
};

void sprite(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth) {
  calls().sprite(0, set, frame, x, y, static_cast<uint8_t>(fade), depth);
}

// Choice: the order of the parts (strip, side frames, caption, marker, bars) is not fixed.
void draw(const ClndDayChgWork* w, const Look& l) {
  const GuestAddress set = w->spriteSet;
  if (!l.bars_only) {
    clndDrawDayChgDayStrip(set, l.strip_x, 0.0f, l.strip_fade, l.month, l.day);
    sprite(set, 43, 0.0f, 0.0f, l.strip_fade, kFrameDepth);
    sprite(set, 44, 449.0f, 0.0f, l.strip_fade, kFrameDepth);
    clndDrawDayChgYearAndMonth(set, 0.0f, l.caption_y, l.caption_fade, l.month);
    sprite(set, 78, 305.0f, qzpc_ee_add(qzpc_ee_add(l.caption_y, l.marker_bounce), 188.0f), l.caption_fade, kDepth);
  }
  sprite(set, 41, 0.0f, l.top, l.bar_fade, kFrameDepth);
  sprite(set, 42, 0.0f, qzpc_ee_add(l.bottom, 404.0f), l.bar_fade, kFrameDepth);
}

// The whole picture at rest on the new date, every part with the same fade (from the hold on the
// strip shows the new date itself, not the last strip date before it).
Look at_rest(const ClndDayChgWork* w, int32_t fade) {
  Look l{w->newMonth, w->newDay};
  l.caption_fade = l.strip_fade = l.bar_fade = fade;
  return l;
}

// Choice: degrees become radians as n x 6 x pi / 180 in the console float rules.
float scroll_offset(int32_t n) {
  const float s = func_0052e878(qzpc_ee_div(static_cast<float>(6 * n) * 3.1415927f, 180.0f));
  return -static_cast<float>(kCellWidth) * s;
}

// The marker's bounce at the end of a scroll step, by the counter before it is raised.
float bounce(int32_t before) {
  constexpr float kBounce[4] = {1.0f, 3.0f, 4.0f, 5.0f};
  return before >= 11 && before <= 14 ? kBounce[before - 11] : 0.0f;
}

void next_state(ClndDayChgWork* w, int32_t state) {
  w->state = state;
  w->counter = 0;
}

}  // namespace

KwlnTask* clndCreateDayChgDrawTask(KwlnTask* parent, int32_t old_month, int32_t old_day, int32_t new_month,
                                   int32_t new_day) {
  KwlnTask* task = clnd_display::create_with_work(parent, "h_DayChgDraw", kClndDayChgPriority, clndUpdateDayChgDrawTask,
                                                  clndDestroyDayChgDrawTask, sizeof(ClndDayChgWork));
  if (!task) return nullptr;
  ClndDayChgWork* w = work_of(task);
  w->oldMonth = static_cast<int16_t>(old_month);
  w->oldDay = static_cast<int16_t>(old_day);
  w->newMonth = static_cast<int16_t>(new_month);
  w->newDay = static_cast<int16_t>(new_day);
  calls().fade_type(kClndDayChgFadeType);
  return task;
}

void clndDestroyDayChgDrawTask(KwlnTask* task) {
  ClndDayChgWork* w = work_of(task);
  if (w && w->spriteSet) calls().destroy_sprite_set(w->spriteSet);
  sg_free(w);
}
QZ_HOSTFN(clndDestroyDayChgDrawTask, "vp");

GuestAddress clndUpdateDayChgDrawTask(KwlnTask* task) {
  ClndDayChgWork* w = work_of(task);
  if (!w) return kKwlnTaskEnd;  // Mend: a task without its work has nothing to show.
  switch (w->state) {
    case kClndDayChgLoad:
      w->spriteSet = calls().create_sprite_set(kClndDayChgSpriteFile);
      w->state = kClndDayChgLoading;
      break;
    case kClndDayChgLoading:
      if (!calls().sprite_set_loaded(w->spriteSet)) break;
      w->stripMonth = w->oldMonth;
      w->stripDay = w->oldDay;
      next_state(w, kClndDayChgPause);
      break;
    case kClndDayChgPause:
      if (++w->counter > kPauseUpdates) next_state(w, kClndDayChgBars);
      break;
    case kClndDayChgBars: {
      const int32_t n = w->counter++;
      Look l{w->stripMonth, w->stripDay};
      l.bars_only = true;
      // Choice: the bars' offsets are worked out in integers, as the caption's drop is.
      l.top = static_cast<float>(-80 * (kBarUpdates - n) / kBarUpdates);
      l.bottom = static_cast<float>(80 * (kBarUpdates - n) / kBarUpdates);
      draw(w, l);
      if (w->counter >= kBarUpdates) next_state(w, kClndDayChgFadeIn);
      break;
    }
    case kClndDayChgFadeIn: {
      const int32_t n = ++w->counter;
      Look l{w->stripMonth, w->stripDay};
      if (n <= kCaptionUpdates) {
        l.caption_y = static_cast<float>(-((300 - 20 * n) / 15));
        l.caption_fade = 255 - 17 * n;
      }
      l.strip_fade = (kFadeInUpdates - n) * 255 / kFadeInUpdates;
      draw(w, l);
      if (n >= kFadeInUpdates) next_state(w, kClndDayChgScroll);
      break;
    }
    case kClndDayChgScroll: {
      const int32_t n = ++w->counter;
      Look l{w->stripMonth, w->stripDay};
      l.strip_x = scroll_offset(n);
      l.marker_bounce = bounce(n - 1);
      draw(w, l);
      if (n < kScrollUpdates) break;
      const int32_t next = clndGetDaysSinceStartFromDate(w->stripMonth, w->stripDay) + 1;
      const int32_t month = clndGetMonthFromDaysSinceApr5(next), day = clndGetDayOfMonthFromDaysSinceApr5(next);
      if (month == w->newMonth && day == w->newDay) {
        next_state(w, kClndDayChgHold);
        break;
      }
      w->stripMonth = static_cast<int16_t>(month);
      w->stripDay = static_cast<int16_t>(day);
      w->counter = 0;
      break;
    }
    case kClndDayChgHold:
      draw(w, at_rest(w, 0));
      if (++w->counter >= kHoldUpdates) next_state(w, kClndDayChgMessage);
      break;
    case kClndDayChgMessage:
      if (datGetFlag(clnd_condition_flag::kUpdated)) {
        KwlnTask* message = calls().create_condition_help(task);
        w->message = message ? qz_h2g(message) : 0;
        datSetFlag(clnd_condition_flag::kUpdated, 0);
        next_state(w, kClndDayChgMessageWait);
      } else {
        next_state(w, kClndDayChgFadeOut);
      }
      draw(w, at_rest(w, 0));
      break;
    case kClndDayChgMessageWait:
      draw(w, at_rest(w, 0));
      if (clnd_display::child_over(w->message)) next_state(w, kClndDayChgFadeOut);
      break;
    case kClndDayChgFadeOut: {
      const int32_t n = w->counter++;
      draw(w, at_rest(w, 17 * (n + 1)));
      if (w->counter >= kFadeOutUpdates) return kKwlnTaskEnd;
      break;
    }
    default:
      break;
  }
  return 0;
}
QZ_HOSTFN(clndUpdateDayChgDrawTask, "ip");

void clndDrawDayChgYearAndMonth(GuestAddress set, float x, float y, int32_t fade, int32_t month) {
  sprite(set, month <= 3 ? 80 : 79, qzpc_ee_add(x, 289.0f), qzpc_ee_add(y, 112.0f), fade, kDepth);
  sprite(set, month - 1, qzpc_ee_add(x, 251.0f), qzpc_ee_add(y, 131.0f), fade, kDepth);
  sprite(set, month + 11, qzpc_ee_add(x, 251.0f), qzpc_ee_add(y, 163.0f), fade, kDepth);
}

void clndDrawDayChgDayStrip(GuestAddress set, float x, float y, int32_t fade, int32_t month, int32_t day) {
  auto& c = calls();
  c.fill_rect(kQuadDepth, kQuadColour, 627.0f, 190.0f, 30.0f, 30.0f);
  c.fill_rect(kQuadDepth, kQuadColour, 0.0f, 190.0f, 21.0f, 30.0f);
  const uint8_t r = static_cast<uint8_t>(fade);
  const int32_t shown = clndGetDaysSinceStartFromDate(month, day);
  for (int32_t i = 0; i < kCells; ++i) {
    const int32_t d = shown - kCellsBefore + i;
    if (d < 0) continue;
    const float cx = qzpc_ee_add(qzpc_ee_add(x, 17.0f), static_cast<float>(kCellWidth * i));
    const float cy = qzpc_ee_add(y, 213.0f);
    const DayKind kind = clnd_display::day_kind(d);
    uint8_t cr, cg, cb;
    if (i == kCellsBefore) {
      cr = kind == DayKind::kHoliday ? 255 : kind == DayKind::kSaturday ? 168 : 255;
      cg = kind == DayKind::kHoliday ? 162 : kind == DayKind::kSaturday ? 170 : 255;
      cb = kind == DayKind::kHoliday ? 186 : 255;
    } else {
      cr = kind == DayKind::kHoliday ? 136 : kind == DayKind::kSaturday ? 92 : 88;
      cg = kind == DayKind::kHoliday ? 92 : kind == DayKind::kSaturday ? 114 : 100;
      cb = kind == DayKind::kHoliday ? 98 : kind == DayKind::kSaturday ? 136 : 106;
    }
    auto part = [&](int32_t frame, float dx, float dy, uint8_t red, uint8_t green, uint8_t blue) {
      c.sprite_tinted(0, set, frame, qzpc_ee_add(cx, dx), qzpc_ee_add(cy, dy), r, red, green, blue, kDepth);
    };
    const int32_t dom = clndGetDayOfMonthFromDaysSinceApr5(d);
    if (dom < 10) {
      part(24 + dom, 25.0f, 10.0f, cr, cg, cb);
    } else {
      part(24 + dom / 10, 10.0f, 10.0f, cr, cg, cb);
      part(24 + dom % 10, 39.0f, 10.0f, cr, cg, cb);
    }
    const int32_t weekday = clndGetWeekDay(d);
    part(weekday == 0 ? 40 : 33 + weekday, 17.0f, 45.0f, cr, cg, cb);
    part(47 + clndGetMoonPhase(d), 25.0f, 59.0f, 255, 255, 255);
  }
}
