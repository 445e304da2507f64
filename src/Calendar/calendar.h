// Calendar and social links: the social-link table set-up.
#pragma once
#include <cstdint>

int func_003bd280();

// The weekday of the stored day count (0 Sunday).
int32_t clndGetCurrentWeekDay();
// 1 when the stored day is a Sunday or a holiday, else 0.
int32_t clndIsHolidayOrSunday();

// Month (1 to 12), day of month and weekday (0 Sunday) of a day count since 5 April.
int32_t clndGetMonthFromDaysSinceApr5(int32_t days);
int32_t clndGetDayOfMonthFromDaysSinceApr5(int32_t days);
int32_t clndGetWeekDay(int32_t days);
