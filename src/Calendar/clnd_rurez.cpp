// The epilogue calendar "RurezCalenderTask" and its reduced panel "GojituDayPartsDraw". The
// epilogue has no time slots to run: each day of its table sets the date and some flags and
// plays one event or script; the next day follows when that has ended or when a script skips.
#include "Calendar/clnd_rurez.h"

#include <cstdio>

#include "Calendar/calendar.h"
#include "Calendar/clnd_day.h"
#include "Calendar/clnd_day_parts.h"
#include "Calendar/clnd_display.h"
#include "Calendar/clnd_task.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/hmalloc_setup.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_memory.h"

using namespace clnd_state;
using namespace clnd_rurez_state;

namespace {

constexpr float kDepth = 50.0f;
constexpr uint32_t kRsFog = 14;
constexpr int32_t kSlotHour25 = 8;
constexpr int32_t kLastSlot = 8;  // the day's time slots are 0 to 8
constexpr uint32_t kDayRows = kHmallocSeqTableBytes / sizeof(ClndEpilogueDay);

ClndEpilogueWork* work_of(const KwlnTask* task) {
  return task ? static_cast<ClndEpilogueWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
ClndGojituWork* display_of(const KwlnTask* task) {
  return task ? static_cast<ClndGojituWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }

void show_date(KwlnTask* calendar, ClndEpilogueWork* w, int32_t month, int32_t day, int32_t slot) {
  if (KwlnTask* d = task_at(w->display))
    clndSetGojituDayPartsDate(d, month, day, slot);
  else if (KwlnTask* made = clndCreateGojituDayPartsDrawTask(calendar, month, day, slot))
    w->display = qz_h2g(made);
}

void next_day(ClndEpilogueWork* w) {
  w->dayTask = 0;
  func_0017d820(FUN_0017d810() + 1);
  w->state = kStartDay;
}

void start_day(KwlnTask* task, ClndEpilogueWork* w) {
  if (qz_guest_read32(kDatLoadSuccessWord) != 0) {
    show_date(task, w, clndGetCurrentMonth(), clndGetCurrentDay(), datGetTime());
    clndEnterSavedLocation();
    w->state = kEpilogueWaiting;
    qz_guest_write32(kDatLoadSuccessWord, 0);
    return;
  }
  const uint32_t k = FUN_0017d810();
  // Mend: the table holds 4,096 bytes of rows; past them the calendar waits rather than read other data.
  if (k >= kDayRows) {
    clnd::calls().console("RurezCalenderTask: no day left in the epilogue's table\n");
    w->state = kEpilogueWaiting;
    return;
  }
  const ClndEpilogueDay& row = qz_guest_ptr<const ClndEpilogueDay>(kHmallocSeqTable)[k];
  datSetDaysSinceApr5(clndGetDaysSinceStartFromDate(row.month, row.day));
  // Mend: the table comes from the disc; a slot past the day's last (8) would index the calendar's
  // per-slot tables, so the day keeps the slot it has, with a line.
  int32_t slot = row.slot;
  if (slot > kLastSlot) {
    char line[96];
    std::snprintf(line, sizeof line, "RurezCalenderTask: day %u of the epilogue's table names time slot %d; kept %d\n",
                  k, slot, datGetTime());
    clnd::calls().console(line);
    slot = datGetTime();
  }
  datSetTime(slot);
  for (int16_t f : row.set)
    if (f != -1) datSetFlag(f, 1);
  for (int16_t f : row.clear)
    if (f != -1) datSetFlag(f, 0);
  show_date(task, w, row.month, row.day, slot);
  const ClndDayCalls& c = clndDayCalls();
  KwlnTask* started = row.parameter == kClndEpilogueScript
                          ? c.script_procedure(kClndSiteibiScriptKind, row.number)
                          : c.event_root(task, row.number, row.minor, row.parameter);
  w->dayTask = started ? qz_h2g(started) : 0;
  w->state = kWaitDay;
}

bool day_task_over(const ClndEpilogueWork* w) {
  const int s = kwlnTaskGetState(task_at(w->dayTask));
  // Mend: a task that is already gone (state 0), or was never started, has ended too.
  return s == static_cast<int>(kKwlnTaskEnding) || s == 0;
}

int32_t caption(int32_t month, int32_t day, int32_t slot) {
  if (month == 3 && day == 31) {
    if (slot == 4) return 80;
    if (slot == 6) return 81;
    if (slot == 7) return 82;
  }
  if (month == 4 && day == 2 && slot == 7) return 83;
  if (month == 4 && day == 1 && slot == 2) return 84;
  return 85;
}

void draw(const ClndGojituWork* d) {
  auto& c = clnd_display::calls();
  const float x = qzpc_ee_float(qz_guest_read32(kClndDayPartsOffsetWord));
  // The alpha byte of each one-shot sprite is 0, as on the main panel.
  c.sprite(0, d->spriteSet, 58, qzpc_ee_add(x, 514.0f), 23.0f, 0, kDepth);
  if (d->slot == kSlotHour25)
    c.sprite_tinted(0, d->spriteSet, 57, qzpc_ee_add(x, 390.0f), -8.0f, 0, 124, 255, 144, kDepth);
  else
    c.sprite_tinted(0, d->spriteSet, 57, qzpc_ee_add(x, 390.0f), -8.0f, 0, 76, 154, 255, kDepth);
  c.sprite(0, d->spriteSet, caption(d->month, d->day, d->slot), qzpc_ee_add(x, 416.0f), 14.0f, 0, kDepth);
}

}  // namespace

KwlnTask* clndCreateRurezCalendarTask(int32_t parent) {
  auto* w = static_cast<ClndEpilogueWork*>(sg_calloc(1, sizeof(ClndEpilogueWork), kClndAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(task_at(static_cast<GuestAddress>(parent)), kClndTaskBasePriority,
                                                  "RurezCalenderTask", clndUpdateRurezCalendarTask,
                                                  clndDestroyRurezCalendarTask, w);
  if (!task) {
    // Mend: no task to own the work: give it back rather than lose it.
    sg_free(w);
    return nullptr;
  }
  qz_guest_write32(kClndHandleWord, qz_h2g(task));
  w->state = kStartDay;
  clnd::calls().create_movie_idle(task);
  return task;
}

void clndDestroyRurezCalendarTask(KwlnTask* task) {
  sg_free(kwlnTaskGetWorkData(task));
  qz_guest_write32(kClndHandleWord, 0);
}
QZ_HOSTFN(clndDestroyRurezCalendarTask, "vp");

GuestAddress clndUpdateRurezCalendarTask(KwlnTask* task) {
  ClndEpilogueWork* w = work_of(task);
  switch (w->state) {
    case kStartDay:
      start_day(task, w);
      break;
    case kWaitDay: {
      const int32_t seq = clnd::calls().now_seq();
      if (seq == kClndSeqField2 || seq == kClndSeqField)
        w->state = kFieldRuns;
      else if (day_task_over(w))
        next_day(w);
      break;
    }
    case kEpilogueWait:
      w->state = kEpilogueWaiting;
      break;
    case kEpilogueSkip:
      if (clnd::calls().now_seq() == kClndSeqNone) next_day(w);
      break;
    case kEpilogueStop:
      if (--w->stopCount <= 0) return kKwlnTaskEnd;
      break;
    default:  // 2 and 4 wait for a request; 6 and 7 do nothing
      break;
  }
  return 0;
}
QZ_HOSTFN(clndUpdateRurezCalendarTask, "ip");

KwlnTask* clndCreateGojituDayPartsDrawTask(KwlnTask* parent, int32_t month, int32_t day, int32_t slot) {
  KwlnTask* task = clnd_display::create_with_work(parent, "GojituDayPartsDraw", kClndGojituPriority,
                                                  clndUpdateGojituDayPartsDrawTask,
                                                  clndDestroyGojituDayPartsDrawTask, sizeof(ClndGojituWork));
  if (task) clndSetGojituDayPartsDate(task, month, day, slot);
  return task;
}

void clndSetGojituDayPartsDate(KwlnTask* display, int32_t month, int32_t day, int32_t slot) {
  ClndGojituWork* d = display_of(display);
  // Mend: a missing display has no date to take.
  if (!d) return;
  d->month = month;
  d->day = day;
  d->slot = slot;
}

GuestAddress clndUpdateGojituDayPartsDrawTask(KwlnTask* task) {
  ClndGojituWork* d = display_of(task);
  if (!d) return 0;
  auto& c = clnd_display::calls();
  switch (d->state) {
    case 0:
      d->spriteSet = c.create_sprite_set("camp/i_moon_00.spr");
      d->state = 1;
      break;
    case 1:
      if (c.sprite_set_loaded(d->spriteSet) == 1) d->state = 2;
      break;
    case 2: {
      qz_guest_write32(kClndDayPartsOffsetWord, qzpc_ee_bits(0.0f));
      clndSetGojituDayPartsDate(task, clndGetCurrentMonth(), clndGetCurrentDay(), datGetTime());
      if (!c.camera_begin()) break;
      const uint32_t fog = c.get_render_state(kRsFog);
      c.set_render_state(kRsFog, 0);
      if (!datGetFlag(clnd_day_parts_flag::kStratum) && !datGetFlag(clnd_day_parts_flag::kFullScreen)) draw(d);
      c.set_render_state(kRsFog, fog);
      c.camera_end();
      break;
    }
    default:
      break;
  }
  return 0;
}
QZ_HOSTFN(clndUpdateGojituDayPartsDrawTask, "ip");

void clndDestroyGojituDayPartsDrawTask(KwlnTask* task) {
  ClndGojituWork* d = display_of(task);
  if (!d) return;
  if (d->spriteSet) clnd_display::calls().destroy_sprite_set(d->spriteSet);
  d->spriteSet = 0;
  sg_free(d);
}
QZ_HOSTFN(clndDestroyGojituDayPartsDrawTask, "vp");
