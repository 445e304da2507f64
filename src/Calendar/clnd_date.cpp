// The game's date: a day count from 5 April (day 0, a Sunday) over a 365-day school year, and
// the pure queries that turn it into month, day of month and weekday, test holidays, date
// conditions and ranges, and read the moon phase of a day.
#include <array>

#include "Calendar/calendar.h"
#include "Calendar/clnd_task.h"
#include "Main/dat.h"

const int16_t gNumOfDaysInMonths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

namespace {

struct MonthDay {
  int16_t month;
  int16_t day;
};
// The holidays in table order; the lookup reads the first 71 entries, the 72nd is the end mark.
constexpr MonthDay sHolidays[] = {
    {4, 29},  {5, 4},   {5, 5},   {7, 20},  {7, 21},  {7, 22},  {7, 23},  {7, 26},  {7, 27},
    {7, 28},  {7, 29},  {7, 30},  {7, 31},  {8, 1},   {8, 2},   {8, 3},   {8, 4},   {8, 5},
    {8, 6},   {8, 7},   {8, 8},   {8, 9},   {8, 10},  {8, 11},  {8, 12},  {8, 13},  {8, 14},
    {8, 15},  {8, 16},  {8, 17},  {8, 18},  {8, 19},  {8, 20},  {8, 21},  {8, 22},  {8, 23},
    {8, 24},  {8, 25},  {8, 26},  {8, 27},  {8, 28},  {8, 29},  {8, 30},  {8, 31},  {9, 21},
    {9, 22},  {9, 23},  {10, 12}, {11, 3},  {11, 17}, {11, 18}, {11, 19}, {11, 20}, {11, 23},
    {12, 23}, {12, 27}, {12, 28}, {12, 29}, {12, 30}, {12, 31}, {1, 1},   {1, 2},   {1, 3},
    {1, 4},   {1, 5},   {1, 6},   {1, 7},   {1, 10},  {1, 11},  {2, 11},  {3, 22},  {-1, -1},
};
constexpr int kHolidayLookups = 71;
static_assert(sizeof sHolidays / sizeof sHolidays[0] == kHolidayLookups + 1);

constexpr int kDaysInYear = 365;
constexpr int kLastSearchDay = 350;

// One moon phase (0..29) per day: +1 a day from 10 on day 0, wrapping at 30, with the repeats,
// the skipped phases and the last four days at 0.
constexpr std::array<uint8_t, kDaysInYear> make_moon_phases() {
  std::array<uint8_t, kDaysInYear> t{};
  constexpr int repeat[] = {6, 152, 209, 274, 299, 344};
  constexpr int skip[] = {34, 93, 137, 167, 196, 226, 255, 285, 303, 329, 359};
  t[0] = 10;
  for (int d = 1; d < kDaysInYear; ++d) {
    int step = 1;
    for (int r : repeat)
      if (r == d) step = 0;
    for (int s : skip)
      if (s == d) step = 2;
    t[d] = static_cast<uint8_t>((t[d - 1] + step) % 30);
  }
  for (int d = 361; d < kDaysInYear; ++d) t[d] = 0;
  return t;
}
constexpr std::array<uint8_t, kDaysInYear> daysMoonPhases = make_moon_phases();

int16_t today() { return static_cast<int16_t>(datGetDaysSinceApr5()); }

int16_t month_length(int month) { return gNumOfDaysInMonths[month - 1]; }
int next_month(int month) { return month == 12 ? 1 : month + 1; }

// The month walk over the truncated 16-bit day count.
MonthDay month_and_day(int32_t days) {
  auto x = static_cast<int16_t>(static_cast<int16_t>(days) + 4);
  int m = 4;
  while (x >= month_length(m)) {
    x = static_cast<int16_t>(x - month_length(m));
    m = next_month(m);
  }
  return {static_cast<int16_t>(m), static_cast<int16_t>(x + 1)};
}

// Row of today in a month calendar whose weeks start on Sunday.
int32_t week_row_of_today() {
  const int16_t d = today();
  const int32_t dom = clndGetDayOfMonthFromDaysSinceApr5(d);
  int32_t row = 1;
  for (int32_t back = 1; back < dom; ++back)
    if (clndGetWeekDay(d - back) == 6) ++row;
  return row;
}

}  // namespace

int32_t clndGetMonthFromDaysSinceApr5(int32_t days) { return month_and_day(days).month; }
int32_t clndGetDayOfMonthFromDaysSinceApr5(int32_t days) { return month_and_day(days).day; }
int32_t clndGetCurrentMonth() { return clndGetMonthFromDaysSinceApr5(today()); }
int32_t clndGetCurrentDay() { return clndGetDayOfMonthFromDaysSinceApr5(today()); }

int32_t clndGetDaysSinceStartFromDate(int32_t month, int32_t day) {
  int32_t sum = 0;
  // Mend: a month outside 1..12 would never be reached; the walk stops after one year.
  for (int m = 4, steps = 0; m != month && steps < 12; m = next_month(m), ++steps) sum += month_length(m);
  // Mend: a script's or a table's day near the 32-bit limits overflowed; the sum wraps as the
  // console's 32-bit adds do.
  return static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(day) - 5u);
}

int32_t clndGetWeekDay(int32_t days) { return (static_cast<int16_t>(days) + 7) % 7; }
int32_t clndGetCurrentWeekDay() { return clndGetWeekDay(today()); }

int32_t clndIsHolidayOrSundayAt(int32_t days) {
  if (clndGetWeekDay(days) == 0) return 1;
  const MonthDay md = month_and_day(days);
  for (int i = 0; i < kHolidayLookups; ++i)
    if (sHolidays[i].month == md.month && sHolidays[i].day == md.day) return 1;
  return 0;
}
int32_t clndIsHolidayOrSunday() { return clndIsHolidayOrSundayAt(today()); }

int32_t clndFindNextHolidayOrSunday(int16_t* monthOut, int16_t* dayOut) {
  for (int32_t d = today() + 1; d <= kLastSearchDay; ++d) {
    if (!clndIsHolidayOrSundayAt(d)) continue;
    const MonthDay md = month_and_day(d);
    *monthOut = md.month;
    *dayOut = md.day;
    return 1;
  }
  return 0;
}

int32_t clndIsDateConditionMet(int32_t type, int32_t month, int32_t day) {
  if (type == 0) return clndGetCurrentMonth() == month && clndGetCurrentDay() == day;
  if (type >= 1 && type <= 7) return clndGetCurrentWeekDay() == type - 1;
  if (type == 100) return clndIsHolidayOrSunday();
  if (type == 101) return clndGetCurrentWeekDay() != 0;
  return type / 10 == week_row_of_today() && type % 10 == clndGetCurrentWeekDay() + 1;
}

int32_t clndIsDateInRangeFromDate(int32_t month, int32_t day, int32_t month1, int32_t day1, int32_t month2,
                                  int32_t day2) {
  const int32_t d = clndGetDaysSinceStartFromDate(month, day);
  return clndGetDaysSinceStartFromDate(month1, day1) <= d && d <= clndGetDaysSinceStartFromDate(month2, day2);
}

int32_t clndIsDateInRange(int32_t month1, int32_t day1, int32_t month2, int32_t day2) {
  const int32_t d = today();
  return clndGetDaysSinceStartFromDate(month1, day1) <= d && d <= clndGetDaysSinceStartFromDate(month2, day2);
}

int32_t clndIsDateInRangeFromStart(int32_t month, int32_t day, int32_t count) {
  if (count == 0) {
    clnd::calls().debug_log("Calender chk range is 0 ");
    return 0;
  }
  const int32_t start = clndGetDaysSinceStartFromDate(month, day);
  const int32_t d = today();
  return start <= d && d <= start + count - 1;
}

int32_t clndGetMoonPhase(int32_t days) {
  // Mend: the table has 365 bytes; a day outside them reads phase 0 rather than past the table.
  if (days < 0 || days >= kDaysInYear) return 0;
  return daysMoonPhases[static_cast<size_t>(days)];
}
int32_t clndGetCurrentMoonPhase() { return clndGetMoonPhase(today()); }
