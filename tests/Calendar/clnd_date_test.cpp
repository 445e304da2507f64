// The date model: month walk, weekdays, holidays, coded date conditions, ranges and moon phases,
// read against the stored day count of the game data store.
#include <gtest/gtest.h>

#include <cstdint>

#include <string>
#include <vector>

#include "Calendar/calendar.h"
#include "Calendar/clnd_task.h"
#include "Main/dat.h"
#include "platform/runtime/guest_memory.h"

namespace {

std::vector<std::string> sLog;
void record_log(const char* line) { sLog.push_back(line); }

class ClndDate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    datClearFlagAll();
    sLog.clear();
    calls = {};
    calls.debug_log = record_log;
    clndUseCalls(&calls);
  }
  void TearDown() override { clndUseCalls(nullptr); }
  static void today(int32_t d) { datSetDaysSinceApr5(d); }
  ClndCalls calls{};
};

TEST_F(ClndDate, DayCountsGiveMonthDayOfMonthAndWeekday) {
  struct Case {
    int32_t days, month, dom, weekday;
  };
  const Case cases[] = {
      {0, 4, 5, 0},    {6, 4, 11, 6},   {7, 4, 12, 0},  {25, 4, 30, 4},  {26, 5, 1, 5},   {118, 8, 1, 6},
      {210, 11, 1, 0}, {270, 12, 31, 4}, {271, 1, 1, 5}, {330, 3, 1, 1}, {329, 2, 28, 0}, {364, 4, 4, 0},
      {-1, 4, 4, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(clndGetMonthFromDaysSinceApr5(c.days), c.month);
    EXPECT_EQ(clndGetDayOfMonthFromDaysSinceApr5(c.days), c.dom);
    EXPECT_EQ(clndGetWeekDay(c.days), c.weekday);
    if (c.days >= 0) {
      today(c.days);
      EXPECT_EQ(clndGetCurrentMonth(), c.month);
      EXPECT_EQ(clndGetCurrentDay(), c.dom);
      EXPECT_EQ(clndGetCurrentWeekDay(), c.weekday);
    }
  }
  // The month walk works on the truncated 16-bit count: 65536 + 26 is 1 May again.
  EXPECT_EQ(clndGetMonthFromDaysSinceApr5(65536 + 26), 5);
}

TEST_F(ClndDate, DatesGiveDayCountsAndEveryDayOfTheYearRoundTrips) {
  EXPECT_EQ(clndGetDaysSinceStartFromDate(4, 5), 0);
  EXPECT_EQ(clndGetDaysSinceStartFromDate(4, 4), -1);
  EXPECT_EQ(clndGetDaysSinceStartFromDate(5, 1), 26);
  EXPECT_EQ(clndGetDaysSinceStartFromDate(1, 1), 271);
  EXPECT_EQ(clndGetDaysSinceStartFromDate(3, 31), 360);
  EXPECT_EQ(clndGetDaysSinceStartFromDate(4, 1), -4);
  // April 1 to 4 at the year's end count as the days before 5 April.
  for (int32_t d = 0; d < 361; ++d)
    ASSERT_EQ(clndGetDaysSinceStartFromDate(clndGetMonthFromDaysSinceApr5(d), clndGetDayOfMonthFromDaysSinceApr5(d)), d);
  // A month outside the model ends the walk after a year instead of hanging.
  EXPECT_EQ(clndGetDaysSinceStartFromDate(13, 1), 365 + 1 - 5);
  // Days near the 32-bit limits (a script's arguments) wrap as the console's adds do.
  EXPECT_EQ(clndGetDaysSinceStartFromDate(4, INT32_MIN), INT32_MAX - 4);
  EXPECT_EQ(clndGetDaysSinceStartFromDate(5, INT32_MAX), INT32_MIN + 24);
}

TEST_F(ClndDate, HolidaysAreTheTableDaysAndEverySunday) {
  struct Case {
    int32_t month, dom;
    int32_t want;
  };
  const Case cases[] = {{4, 29, 1}, {4, 30, 0}, {5, 4, 1}, {5, 6, 0},  {7, 24, 0}, {7, 26, 1}, {8, 15, 1},
                        {9, 23, 1}, {9, 24, 0}, {11, 23, 1}, {12, 26, 0}, {1, 7, 1}, {1, 8, 0}, {1, 10, 1},
                        {1, 11, 1}, {1, 12, 0}, {2, 11, 1}, {3, 22, 1}, {3, 23, 0}};
  for (const Case& c : cases) {
    const int32_t d = clndGetDaysSinceStartFromDate(c.month, c.dom);
    SCOPED_TRACE(testing::Message() << c.month << "/" << c.dom << " day " << d);
    EXPECT_EQ(clndIsHolidayOrSundayAt(d), c.want);
    today(d);
    EXPECT_EQ(clndIsHolidayOrSunday(), c.want);
  }
  // Day 364 (4 April) is a Sunday the table does not list.
  EXPECT_EQ(clndIsHolidayOrSundayAt(364), 1);
  int32_t total = 0;
  for (int32_t d = 0; d < 365; ++d) total += clndIsHolidayOrSundayAt(d);
  // 53 Sundays and the 71 table days, of which 9 fall on a Sunday.
  EXPECT_EQ(total, 53 + 71 - 9);
}

TEST_F(ClndDate, TheNextHolidaySearchStartsTomorrowAndStopsAtDay350) {
  int16_t m = -7, d = -7;
  today(22);  // Tuesday 27 April: the next is Wednesday 29 April
  EXPECT_EQ(clndFindNextHolidayOrSunday(&m, &d), 1);
  EXPECT_EQ(m, 4);
  EXPECT_EQ(d, 29);
  today(24);  // a holiday itself: the search starts tomorrow, Sunday 3 May
  EXPECT_EQ(clndFindNextHolidayOrSunday(&m, &d), 1);
  EXPECT_EQ(m, 5);
  EXPECT_EQ(d, 3);
  today(349);  // Saturday 20 March: the next, Sunday 21 March (day 350), is the last one searched
  EXPECT_EQ(clndFindNextHolidayOrSunday(&m, &d), 1);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(d, 21);
  for (int32_t from : {350, 351, 360}) {
    SCOPED_TRACE(from);
    m = d = -7;
    today(from);
    EXPECT_EQ(clndFindNextHolidayOrSunday(&m, &d), 0);
    EXPECT_EQ(m, -7);
    EXPECT_EQ(d, -7);
  }
}

TEST_F(ClndDate, CodedDateConditions) {
  struct Case {
    int32_t days, type, month, dom, want;
  };
  const Case cases[] = {
      {30, 0, 5, 5, 1},   {30, 0, 5, 6, 0},   {30, 0, 6, 5, 0},   // date
      {7, 1, 0, 0, 1},    {7, 2, 0, 0, 0},    {6, 7, 0, 0, 1},    // weekday: Sunday, Saturday
      {7, 100, 0, 0, 1},  {30, 100, 0, 0, 1}, {31, 100, 0, 0, 0}, // holiday or Sunday
      {7, 101, 0, 0, 0},  {30, 101, 0, 0, 1},                     // not a Sunday
      // November starts on a Sunday: the 1st to the 7th are row 1, the 8th starts row 2.
      {210, 11, 0, 0, 1}, {216, 17, 0, 0, 1}, {217, 21, 0, 0, 1}, {217, 11, 0, 0, 0},
      {219, 23, 0, 0, 1}, {219, 22, 0, 0, 0}, {230, 37, 0, 0, 1},
      // August starts on a Saturday: the 2nd is already row 2.
      {118, 17, 0, 0, 1}, {119, 21, 0, 0, 1}, {119, 11, 0, 0, 0},
      // Never true: quotient 0, last digit 0, 8 or 9.
      {216, 8, 0, 0, 0},  {217, 9, 0, 0, 0},  {216, 10, 0, 0, 0}, {216, 18, 0, 0, 0}, {216, 19, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "day " << c.days << " type " << c.type);
    today(c.days);
    EXPECT_EQ(clndIsDateConditionMet(c.type, c.month, c.dom), c.want);
  }
}

TEST_F(ClndDate, RangesAreInclusiveAndDoNotWrap) {
  today(26);  // 1 May
  EXPECT_EQ(clndIsDateInRange(5, 1, 5, 1), 1);
  EXPECT_EQ(clndIsDateInRange(4, 5, 4, 30), 0);
  EXPECT_EQ(clndIsDateInRange(4, 30, 5, 2), 1);
  EXPECT_EQ(clndIsDateInRange(5, 2, 4, 30), 0);  // end before start: no day
  EXPECT_EQ(clndIsDateInRangeFromDate(1, 1, 12, 31, 1, 2), 1);
  EXPECT_EQ(clndIsDateInRangeFromDate(4, 4, 3, 1, 4, 5), 0);  // no wrap across 4 April
  EXPECT_EQ(clndIsDateInRangeFromDate(3, 31, 3, 1, 3, 31), 1);

  EXPECT_EQ(clndIsDateInRangeFromStart(5, 1, 1), 1);
  EXPECT_EQ(clndIsDateInRangeFromStart(4, 30, 1), 0);
  EXPECT_EQ(clndIsDateInRangeFromStart(4, 30, 2), 1);
  today(27);
  EXPECT_EQ(clndIsDateInRangeFromStart(5, 1, 1), 0);
  EXPECT_TRUE(sLog.empty());
  today(26);
  EXPECT_EQ(clndIsDateInRangeFromStart(5, 1, 0), 0);
  EXPECT_EQ(sLog, std::vector<std::string>{"Calender chk range is 0 "});
}

TEST_F(ClndDate, MoonPhasesFollowTheRule) {
  struct Case {
    int32_t days, phase;
  };
  // Each repeat day holds the day before's phase and the day after moves on by one.
  const Case cases[] = {{0, 10},   {5, 15},   {6, 15},   {7, 16},   {26, 5},   {33, 12},  {34, 14},
                        {151, 13}, {152, 13}, {153, 14}, {208, 11}, {209, 11}, {210, 12}, {273, 17},
                        {274, 17}, {275, 18}, {298, 12}, {299, 12}, {300, 13}, {343, 28}, {344, 28},
                        {345, 29}, {358, 12}, {359, 14}, {360, 15}, {361, 0},  {364, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(clndGetMoonPhase(c.days), c.phase);
    today(c.days);
    EXPECT_EQ(clndGetCurrentMoonPhase(), c.phase);
  }
  for (int32_t d = 0; d < 365; ++d) ASSERT_LE(clndGetMoonPhase(d), 29);
  EXPECT_EQ(clndGetMoonPhase(365), 0);
  EXPECT_EQ(clndGetMoonPhase(-1), 0);
}

// The data store's weekday and holiday flags come from these queries when the day is set.
TEST_F(ClndDate, SettingTheDaySetsTheWeekdayAndHolidayFlags) {
  today(7);  // Sunday
  EXPECT_EQ(datGetFlag(2574), 1);
  EXPECT_EQ(datGetFlag(2575), 1);
  today(24);  // Wednesday 29 April, a holiday
  EXPECT_EQ(datGetFlag(2574), 0);
  EXPECT_EQ(datGetFlag(2570), 1);
  EXPECT_EQ(datGetFlag(2575), 1);
  today(25);
  EXPECT_EQ(datGetFlag(2571), 1);
  EXPECT_EQ(datGetFlag(2575), 0);
}

}  // namespace
