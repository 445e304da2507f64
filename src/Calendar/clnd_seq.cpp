// The nine time-slot sequences that the calendar runs when a slot begins: each marks its slot in
// the flags, fires a due scheduled event, or starts the slot's social-link process, or nothing.
// The morning slot also opens the day. Also the reset of the daily guards.
#include <initializer_list>

#include "Calendar/calendar.h"
#include "Calendar/clnd_task.h"
#include "Main/dat.h"

namespace {

using namespace clnd_flag;

const ClndCalls& calls() { return clnd::calls(); }

// Sets the marker of one slot (2688 + index) and clears the other seven; -1 clears all eight.
void mark_slot(int32_t marker) {
  for (int32_t f = kSlotMarkerFirst; f <= kSlotMarkerLast; ++f) datSetFlag(f, f == marker ? 1 : 0);
}

bool skipping() { return datGetSkipToTarget() != 0; }
bool flag_is_1(int32_t f) { return datGetFlag(f) == 1; }

// The scheduled-event check: fires the first due event; `fired` tells whether one was due.
KwlnTask* scheduled_event(KwlnTask* calendar, bool& fired) {
  const int32_t index = calls().find_due_event();
  fired = index >= 0;
  return fired ? calls().exec_event(calendar, index) : nullptr;
}

KwlnTask* slot_process(KwlnTask* calendar, int32_t slot) { return calls().create_slot_process(calendar, slot); }

}  // namespace

KwlnTask* clndSouchouSeq(KwlnTask* calendar) {
  mark_slot(-1);
  if (skipping()) return nullptr;
  bool fired;
  if (KwlnTask* t = scheduled_event(calendar, fired); fired) return t;
  if (flag_is_1(kEarlyMorningBlock) || skipping() || datGetFlag(kEarlyMorningSecondPass)) return nullptr;
  datSetFlag(kEarlyMorningSecondPass, 1);
  datSetDaysSkipTarget(datGetDaysSinceApr5());
  datSetTimeSkipTarget(datGetTime());
  datSetSkipToTarget(1);
  if (!flag_is_1(kEarlyMorningEvent)) return nullptr;
  clnd::refresh_display(clnd::work_of(calendar));
  return calls().create_field_root(calendar, 800, 1);
}

KwlnTask* clndAsaSeq(KwlnTask* calendar) {
  calls().console("!!!!!!!asa seq\n");
  mark_slot(2688);
  if (!datGetFlag(kDayOpened)) {
    datSetFlag(kDayOpened, 1);
    datSetFlag(kClearedOnDayOpen, 0);
    calls().roll_fatigue();
    calls().update_friend_equip();
    KwlnTask* everyday = calls().start_day(calendar);
    // The calendar runs the morning again after the everyday script instead of advancing.
    if (ClndWork* w = clnd::work_of(calendar)) w->advance = 0;
    return everyday;
  }
  if (!datGetFlag(kPartyConditions)) {
    datSetFlag(kPartyConditions, 1);
    calls().update_party_conditions();
    calls().set_holiday_flags();
  }
  if (!datGetFlag(kScheduledConditions)) {
    datSetFlag(kScheduledConditions, 1);
    calls().apply_scheduled_conditions();
  }
  if (skipping()) return nullptr;
  bool fired;
  if (KwlnTask* t = scheduled_event(calendar, fired); fired) return t;
  return slot_process(calendar, 1);
}

KwlnTask* clndGozenSeq(KwlnTask* calendar) {
  calls().console("!!!!!!!gozen seq\n");
  mark_slot(2689);
  if (skipping()) return nullptr;
  bool fired;
  if (KwlnTask* t = scheduled_event(calendar, fired); fired) return t;
  return slot_process(calendar, 2);
}

KwlnTask* clndHiruyasumiSeq(KwlnTask* calendar) {
  mark_slot(2690);
  if (skipping()) return nullptr;
  calls().console("!!!!!!!hiruyasumi seq\n");
  bool fired;
  if (KwlnTask* t = scheduled_event(calendar, fired); fired) return t;
  if (clndGetCurrentWeekDay() == 6) return nullptr;
  return slot_process(calendar, 3);
}

KwlnTask* clndGogoSeq(KwlnTask* calendar) {
  mark_slot(2691);
  if (skipping()) return nullptr;
  calls().console("!!!!!!!gogo seq\n");
  bool fired;
  if (KwlnTask* t = scheduled_event(calendar, fired); fired) return t;
  if (clndGetCurrentWeekDay() == 6 && !clndIsHolidayOrSunday()) return nullptr;
  return slot_process(calendar, 4);
}

KwlnTask* clndHoukagoSeq(KwlnTask* calendar) {
  mark_slot(2692);
  if (skipping()) return nullptr;
  calls().console("!!!!!!!houkago seq\n");
  bool fired;
  if (KwlnTask* t = scheduled_event(calendar, fired); fired) return t;
  return slot_process(calendar, 5);
}

KwlnTask* clndYoruSeq(KwlnTask* calendar) {
  mark_slot(2693);
  calls().console("!!!!!!!yoru seq\n");
  if (skipping()) return nullptr;
  KwlnTask* result = nullptr;
  if (!flag_is_1(kEveningBlock)) {
    bool fired;
    // A fired event returns at once and leaves the block as it is.
    if (KwlnTask* t = scheduled_event(calendar, fired); fired) return t;
    result = slot_process(calendar, 6);
  }
  datSetFlag(kEveningBlock, 0);
  return result;
}

KwlnTask* clndSinyaSeq(KwlnTask* calendar) {
  if (skipping() || flag_is_1(kLateNightBlock)) return nullptr;
  bool fired;
  if (KwlnTask* t = scheduled_event(calendar, fired); fired) return t;
  calls().console("!!!!!!!!sinya seq\n");
  return slot_process(calendar, 7);
}

KwlnTask* clnd25Seq(KwlnTask* calendar, int32_t* switched) {
  *switched = 0;
  mark_slot(kSlotMarkerLast);
  if (skipping()) return nullptr;
  if (flag_is_1(kHour25Dungeon)) {
    const uint32_t block[2] = {1, 0};
    calls().change_seq(kClndSeqDungeon, block, sizeof block);
    *switched = 1;
    datSetFlag(kHour25Dungeon, 0);
    return nullptr;
  }
  if (flag_is_1(kHour25Process)) {
    datSetFlag(kHour25Process, 0);
    bool fired;
    if (KwlnTask* t = scheduled_event(calendar, fired); fired) return t;
    return slot_process(calendar, 8);
  }
  return nullptr;
}

void clndResetDailyGuards() {
  for (int32_t f : {kDayOpened, kEarlyMorningSecondPass, kGuard5124, kScheduledConditions, kPartyConditions,
                    kEarlyMorningBlock})
    datSetFlag(f, 0);
}
