// The time-slot sequences: slot markers, blocks, the skip switch, the day opening and what each
// sequence starts.
#include <gtest/gtest.h>

#include "clnd_fixture.h"

namespace {

using namespace clnd_test;
using namespace clnd_flag;

class ClndSeq : public ClndTest {
 protected:
  void SetUp() override {
    ClndTest::SetUp();
    ASSERT_NE(clndCreateNewGameTask(), nullptr);
    update();  // the display exists and is idle
    outside().calls.clear();
  }
  static KwlnTask* run(KwlnTask* (*seq)(KwlnTask*)) {
    outside().calls.clear();
    return seq(calendar());
  }
  static std::vector<int32_t> markers() {
    std::vector<int32_t> on;
    for (int32_t f = kSlotMarkerFirst; f <= kSlotMarkerLast; ++f)
      if (datGetFlag(f)) on.push_back(f);
    return on;
  }
};

KwlnTask* seq25(KwlnTask* cal) {
  int32_t switched = -1;
  KwlnTask* t = clnd25Seq(cal, &switched);
  note("switched " + std::to_string(switched));
  return t;
}

TEST_F(ClndSeq, EachSlotMarksItselfAndStartsItsProcess) {
  struct Case {
    int32_t slot;
    KwlnTask* (*seq)(KwlnTask*);
    std::vector<int32_t> markers;
    Calls calls;
  };
  const Case cases[] = {
      {2, clndGozenSeq, {2689}, {"console !!!!!!!gozen seq\n", "find event", "process 2"}},
      {3, clndHiruyasumiSeq, {2690}, {"console !!!!!!!hiruyasumi seq\n", "find event", "process 3"}},
      {4, clndGogoSeq, {2691}, {"console !!!!!!!gogo seq\n", "find event", "process 4"}},
      {5, clndHoukagoSeq, {2692}, {"console !!!!!!!houkago seq\n", "find event", "process 5"}},
      {6, clndYoruSeq, {2693}, {"console !!!!!!!yoru seq\n", "find event", "process 6"}},
      // The late night leaves the evening's marker.
      {7, clndSinyaSeq, {2693}, {"find event", "console !!!!!!!!sinya seq\n", "process 7"}},
      // The 25th hour clears 2688..2694, sets 2695 and runs nothing without its switches.
      {8, seq25, {2695}, {"switched 0"}},
  };
  outside().process = true;
  for (int32_t f = kSlotMarkerFirst; f <= kSlotMarkerLast; ++f) datSetFlag(f, 1);
  datSetFlag(2694, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    datSetTime(c.slot);
    KwlnTask* t = run(c.seq);
    EXPECT_EQ(outside().calls, c.calls);
    EXPECT_EQ(markers(), c.markers);
    if (c.slot != 8) {
      ASSERT_NE(t, nullptr);
      EXPECT_STREQ(t->name, "comuTimerProcess");
      EXPECT_EQ(t->parent, qz_h2g(calendar()));
    } else {
      EXPECT_EQ(t, nullptr);
    }
  }
  // A slot without a process on this day: the 0 becomes no task.
  outside().process = false;
  EXPECT_EQ(run(clndGozenSeq), nullptr);
}

TEST_F(ClndSeq, ADueScheduledEventFiresInsteadOfTheProcess) {
  outside().due_event = 4;
  outside().process = true;
  for (auto seq : {clndGozenSeq, clndHiruyasumiSeq, clndGogoSeq, clndHoukagoSeq, clndYoruSeq, clndSinyaSeq,
                   clndSouchouSeq}) {
    KwlnTask* t = run(seq);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "event");
    EXPECT_EQ(outside().calls.back(), "exec event 4");
  }
}

TEST_F(ClndSeq, WhileSkippingNoSequenceLooksForEventsButTheDayStillOpens) {
  datSetSkipToTarget(1);
  outside().due_event = 1;
  outside().process = true;
  for (auto seq : {clndSouchouSeq, clndGozenSeq, clndHiruyasumiSeq, clndGogoSeq, clndHoukagoSeq, clndYoruSeq,
                   clndSinyaSeq, seq25}) {
    EXPECT_EQ(run(seq), nullptr);
    for (const std::string& c : outside().calls) EXPECT_TRUE(c.rfind("console", 0) == 0 || c == "switched 0") << c;
  }
  datSetFlag(kHour25Dungeon, 1);
  run(seq25);
  EXPECT_EQ(outside().calls, Calls{"switched 0"});  // the switch comes first
  // The morning's first pass still opens the day; its second pass then starts nothing.
  outside().start_day_task = true;
  KwlnTask* t = run(clndAsaSeq);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "everyday");
  EXPECT_EQ(run(clndAsaSeq), nullptr);
  EXPECT_EQ(outside().calls,
            (Calls{"console !!!!!!!asa seq\n", "party conditions", "holiday flags", "scheduled conditions"}));
}

TEST_F(ClndSeq, TheEarlyMorningRunsTwiceOrIsBlockedOrPlaysEvent800) {
  datSetDaysSinceApr5(9);
  datSetTime(0);
  datSetFlag(2688, 1);
  datSetFlag(2695, 1);
  // Blocked by 2560: nothing, and no skip target.
  datSetFlag(kEarlyMorningBlock, 1);
  EXPECT_EQ(run(clndSouchouSeq), nullptr);
  EXPECT_EQ(outside().calls, Calls{"find event"});
  EXPECT_TRUE(markers().empty());
  EXPECT_EQ(datGetSkipToTarget(), 0u);
  EXPECT_EQ(datGetFlag(kEarlyMorningSecondPass), 0);
  // First pass: the target is today's slot 0, so the calendar runs the slot again.
  datSetFlag(kEarlyMorningBlock, 0);
  EXPECT_EQ(run(clndSouchouSeq), nullptr);
  EXPECT_EQ(datGetSkipToTarget(), 1u);
  EXPECT_EQ(datGetDaysSkipTarget(), 9);
  EXPECT_EQ(datGetTimeSkipTarget(), 0);
  EXPECT_EQ(datGetFlag(kEarlyMorningSecondPass), 1);
  // Second pass: nothing.
  datSetSkipToTarget(0);
  EXPECT_EQ(run(clndSouchouSeq), nullptr);
  EXPECT_EQ(outside().calls, Calls{"find event"});
  // With 3039 the first pass plays event 800, minor 1, after resetting the display.
  datSetFlag(kEarlyMorningSecondPass, 0);
  datSetFlag(kEarlyMorningEvent, 1);
  KwlnTask* t = run(clndSouchouSeq);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->parent, qz_h2g(calendar()));
  EXPECT_EQ(outside().calls, (Calls{"find event", "reset display 1", "field root 800 1"}));
}

TEST_F(ClndSeq, TheMorningOpensTheDayThenUpdatesConditionsOncePerDay) {
  datSetFlag(kClearedOnDayOpen, 1);
  work()->advance = 1;
  outside().start_day_task = true;
  KwlnTask* t = run(clndAsaSeq);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "everyday");
  EXPECT_EQ(outside().calls,
            (Calls{"console !!!!!!!asa seq\n", "roll fatigue", "friend equip", "start day"}));
  EXPECT_EQ(work()->advance, 0);
  EXPECT_EQ(datGetFlag(kDayOpened), 1);
  EXPECT_EQ(datGetFlag(kClearedOnDayOpen), 0);
  EXPECT_EQ(markers(), std::vector<int32_t>{2688});

  run(clndAsaSeq);
  EXPECT_EQ(outside().calls, (Calls{"console !!!!!!!asa seq\n", "party conditions", "holiday flags",
                                    "scheduled conditions", "find event", "process 1"}));
  run(clndAsaSeq);
  EXPECT_EQ(outside().calls, (Calls{"console !!!!!!!asa seq\n", "find event", "process 1"}));
  // The daily guards open the next day again.
  clndResetDailyGuards();
  run(clndAsaSeq);
  EXPECT_EQ(outside().calls[1], "roll fatigue");
}

TEST_F(ClndSeq, SaturdaysStartNoLunchOrAfternoonProcessButStillFireEvents) {
  outside().process = true;
  datSetDaysSinceApr5(6);  // a plain Saturday
  EXPECT_EQ(run(clndHiruyasumiSeq), nullptr);
  EXPECT_EQ(run(clndGogoSeq), nullptr);
  datSetDaysSinceApr5(118);  // Saturday 1 August, a holiday: the afternoon process runs
  EXPECT_EQ(run(clndHiruyasumiSeq), nullptr);
  EXPECT_NE(run(clndGogoSeq), nullptr);
  outside().due_event = 0;
  datSetDaysSinceApr5(6);
  KwlnTask* t = run(clndHiruyasumiSeq);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "event");
}

TEST_F(ClndSeq, TheEveningAndLateNightBlocks) {
  outside().process = true;
  outside().due_event = 2;
  datSetFlag(kEveningBlock, 1);
  EXPECT_EQ(run(clndYoruSeq), nullptr);
  EXPECT_EQ(outside().calls, Calls{"console !!!!!!!yoru seq\n"});
  EXPECT_EQ(datGetFlag(kEveningBlock), 0);
  // A fired event leaves the block as it is; without the block a fired event returns at once.
  EXPECT_STREQ(run(clndYoruSeq)->name, "event");
  outside().due_event = -1;
  EXPECT_STREQ(run(clndYoruSeq)->name, "comuTimerProcess");

  datSetFlag(kLateNightBlock, 1);
  EXPECT_EQ(run(clndSinyaSeq), nullptr);
  EXPECT_TRUE(outside().calls.empty());
  EXPECT_EQ(datGetFlag(kLateNightBlock), 1);
}

TEST_F(ClndSeq, The25thHourSwitches) {
  outside().process = true;
  datSetFlag(kHour25Process, 1);
  EXPECT_STREQ(run(seq25)->name, "comuTimerProcess");
  EXPECT_EQ(outside().calls, (Calls{"find event", "process 8", "switched 0"}));
  EXPECT_EQ(datGetFlag(kHour25Process), 0);
  EXPECT_EQ(run(seq25), nullptr);
  EXPECT_EQ(outside().calls, Calls{"switched 0"});
  datSetFlag(kHour25Dungeon, 1);
  datSetFlag(kHour25Process, 1);
  EXPECT_EQ(run(seq25), nullptr);
  EXPECT_EQ(outside().calls, (Calls{"seq 5 size 8", "switched 1"}));
  EXPECT_EQ(datGetFlag(kHour25Dungeon), 0);
  EXPECT_EQ(datGetFlag(kHour25Process), 1);
}

}  // namespace
