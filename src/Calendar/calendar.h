// Calendar and social links: the date, the calendar task and its time-slot sequences, the
// social-link table set-up, and what the game root and the field ask of them.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

int func_003bd280();

// ---- The date (day count since 5 April, day 0 a Sunday) ----
// The weekday of the stored day count (0 Sunday).
int32_t clndGetCurrentWeekDay();
// 1 when the stored day is a Sunday or a holiday, else 0.
int32_t clndIsHolidayOrSunday();
int32_t clndIsHolidayOrSundayAt(int32_t days);
// 1 when the stored day lies from month1/day1 to month2/day2, both ends included.
int32_t clndIsDateInRange(int32_t month1, int32_t day1, int32_t month2, int32_t day2);
int32_t clndIsDateInRangeFromDate(int32_t month, int32_t day, int32_t month1, int32_t day1, int32_t month2,
                                  int32_t day2);
// 1 when the stored day lies in the `count` days from month/day; count 0 logs and answers 0.
int32_t clndIsDateInRangeFromStart(int32_t month, int32_t day, int32_t count);
// The next Sunday or holiday after today up to day 350: 1 with its month and day written, else 0.
int32_t clndFindNextHolidayOrSunday(int16_t* monthOut, int16_t* dayOut);
// A coded date condition (0 date, 1..7 weekday, 100 holiday or Sunday, 101 not Sunday, else week
// row x 10 + weekday + 1) against today.
int32_t clndIsDateConditionMet(int32_t type, int32_t month, int32_t day);
// Moon phase 0..29 of a day count and of today.
int32_t clndGetMoonPhase(int32_t days);
int32_t clndGetCurrentMoonPhase();

// The month lengths, January first.
extern const int16_t gNumOfDaysInMonths[12];
// Month (1 to 12), day of month and weekday (0 Sunday) of a day count since 5 April.
int32_t clndGetMonthFromDaysSinceApr5(int32_t days);
int32_t clndGetDayOfMonthFromDaysSinceApr5(int32_t days);
int32_t clndGetWeekDay(int32_t days);
int32_t clndGetCurrentMonth();
int32_t clndGetCurrentDay();
int32_t clndGetDaysSinceStartFromDate(int32_t month, int32_t day);

struct KwlnTask;

// The boot memory-card check task under `parent`; it ends when the check is over.
KwlnTask* bootupCheckMemcardCreateTask(KwlnTask* parent);
// The loading icon "NOW LOADING" (a top-level task; `parent` is not used) and its fade-out
// request, after which it ends by itself.
KwlnTask* nowLoadingCreateTask(KwlnTask* parent);
void nowLoadingRequestFadeOut(KwlnTask* icon);
// The calendar task for a loaded game, a new game and the epilogue scenario; each ends when the
// calendar's run is over.
KwlnTask* clndCreateTask();
KwlnTask* clndCreateNewGameTask();
KwlnTask* clndCreateRurezCalendarTask(int32_t arg);
// Calendar hooks of the game root: the first answers 0, the other two do nothing.
int32_t func_00188660();
void func_00188670();
void func_00188680();

// The calendar task's update and destroy.
GuestAddress clndUpdateTask(KwlnTask* task);
void clndDestroyTask(KwlnTask* task);
// What the field root asks of the calendar.
void func_0017f8d0();  // a field takes over from the current time slot
void clndReqSkip();    // skip the rest of the slot
int32_t clndReqStop();  // end the calendar 60 updates from now; always 1

// ---- The time-slot sequences: each returns the task the calendar waits for, or null ----
KwlnTask* clndSouchouSeq(KwlnTask* calendar);
KwlnTask* clndAsaSeq(KwlnTask* calendar);
KwlnTask* clndGozenSeq(KwlnTask* calendar);
KwlnTask* clndHiruyasumiSeq(KwlnTask* calendar);
KwlnTask* clndGogoSeq(KwlnTask* calendar);
KwlnTask* clndHoukagoSeq(KwlnTask* calendar);
KwlnTask* clndYoruSeq(KwlnTask* calendar);
KwlnTask* clndSinyaSeq(KwlnTask* calendar);
// `switched` is set to 1 when the sequence changed the game sequence itself, else 0.
KwlnTask* clnd25Seq(KwlnTask* calendar, int32_t* switched);
void clndResetDailyGuards();

// ---- The day opening and the scheduled events ----
// Clears the per-day flags, restores the default item slots, applies today's dated flags; the
// everyday script task it starts under the calendar.
KwlnTask* clndStartDay(KwlnTask* calendar);
// The index of the first scheduled event due at today's date and slot (its fired flag now set),
// or -1.
int32_t clndFindAndExecSiteibiEvents();
// Starts that row's event scene or script and sets the skip target from it; the task started.
KwlnTask* clndExecSiteibiEvent(KwlnTask* calendar, int32_t index);
void clndEnterSavedLocation();

// ---- The party's conditions (Calendar/clnd_condition.h) ----
// Forces today's rows of the scheduled-condition table.
void clndApplyScheduledConditions();
// The nightly update of every character's condition; then HP and SP are restored.
void clndUpdatePartyConditions();

// ---- The day-parts display (Calendar/clnd_day_parts.h) ----
KwlnTask* clndCreateDayPartsDrawTask(KwlnTask* parent);
void func_00184c80(KwlnTask* display, int32_t active);  // day-parts reset
void func_001848f0(KwlnTask* display, int32_t active);  // day-parts update

// ---- Neighbours of the spine not built yet ----
KwlnTask* comuTimerCreateProcessTask(KwlnTask* parent, int32_t slot);
