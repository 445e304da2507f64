// Calendar and social links: the social-link table set-up.
#pragma once
#include <cstdint>

int func_003bd280();

// The weekday of the stored day count (0 Sunday).
int32_t clndGetCurrentWeekDay();
// 1 when the stored day is a Sunday or a holiday, else 0.
int32_t clndIsHolidayOrSunday();
// 1 when the stored day lies from month1/day1 to month2/day2, both ends included.
int32_t clndIsDateInRange(int32_t month1, int32_t day1, int32_t month2, int32_t day2);

// Month (1 to 12), day of month and weekday (0 Sunday) of a day count since 5 April.
int32_t clndGetMonthFromDaysSinceApr5(int32_t days);
int32_t clndGetDayOfMonthFromDaysSinceApr5(int32_t days);
int32_t clndGetWeekDay(int32_t days);

struct KwlnTask;

// The boot memory-card check task under `parent`; it ends when the check is over.
KwlnTask* bootupCheckMemcardCreateTask(KwlnTask* parent);
// The calendar task for a loaded game, a new game and the epilogue scenario; each ends when the
// calendar's run is over.
KwlnTask* clndCreateTask();
KwlnTask* clndCreateNewGameTask();
KwlnTask* clndCreateRurezCalendarTask(int32_t arg);
// Calendar hooks of the game root: the first answers 0, the other two do nothing.
int32_t func_00188660();
void func_00188670();
void func_00188680();

// What the field root asks of the calendar.
void func_0017f8d0();  // a field takes over from the current time slot
KwlnTask* nowLoadingCreateTask(KwlnTask* parent);
void nowLoadingRequestFadeOut(KwlnTask* icon);
void clndTimeLimit(int32_t run);  // 1 unfreeze and resume, 0 freeze and pause, -1 stop
// The countdown time limit's remaining seconds (-1: no limit runs).
int32_t W_TimeLimit_GetSeconds();
