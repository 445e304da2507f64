// The calendar task: creation, its state machine, the advance by the school-week rules and the
// skip target, and the wait, skip and stop requests.
#include <gtest/gtest.h>

#include "clnd_fixture.h"

namespace {

using namespace clnd_test;
using namespace clnd_state;

using ClndTask = ClndTest;

TEST_F(ClndTask, ANewGameCalendarIsCreatedWithItsMovieTaskAndStartsAtState3) {
  KwlnTask* cal = clndCreateNewGameTask();
  ASSERT_NE(cal, nullptr);
  EXPECT_STREQ(cal->name, "CalenderDraw");
  EXPECT_EQ(cal->priority, 4207u);
  EXPECT_EQ(cal->parent, 0u);
  EXPECT_EQ(qz_guest_read32(kClndHandleWord), qz_h2g(cal));
  EXPECT_EQ(outside().movie_parent, cal);
  const ClndWork* w = work();
  EXPECT_EQ(w->state, kStart);
  // An OR is 0 just when each operand is 0, so one expectation covers four words here, and the
  // next line does the same for the counter, the advance request and the unused fields.
  EXPECT_EQ(w->reservedA | w->reservedB | w->slotTask | w->display, 0u);
  EXPECT_EQ(w->stopCount | w->advance | w->unused5[0] | w->unused5[1] | w->unused5[2] | w->unused10, 0);

  // The destroy frees the work and clears the handle.
  const GuestAddress wa = qz_h2g(work());
  clndDestroyTask(cal);
  EXPECT_EQ(qz_guest_read32(kClndHandleWord), 0u);
  ASSERT_EQ(engine_standin::state().freed.size(), 1u);
  EXPECT_EQ(engine_standin::state().freed[0], wa);
}

TEST_F(ClndTask, ALoadedGameReentersItsLocationUnlessItIsOnDay2) {
  datSetDaysSinceApr5(40);
  ASSERT_NE(clndCreateTask(), nullptr);
  EXPECT_EQ(work()->state, kReenter);
  qz_guest_write32(kClndHandleWord, 0);
  datSetDaysSinceApr5(2);
  ASSERT_NE(clndCreateTask(), nullptr);
  EXPECT_EQ(work()->state, kStart);
}

TEST_F(ClndTask, WithoutMemoryNothingIsCreatedAndTheHandleStays) {
  // 0x1234 is a marker, not a task address. A creation that wrote the handle before it had its
  // memory would overwrite it, and the requests would then follow a calendar that does not exist.
  qz_guest_write32(kClndHandleWord, 0x1234);
  engine_standin::state().fail = true;
  EXPECT_EQ(clndCreateNewGameTask(), nullptr);
  EXPECT_EQ(clndCreateTask(), nullptr);
  EXPECT_EQ(qz_guest_read32(kClndHandleWord), 0x1234u);
  EXPECT_TRUE(outside().calls.empty());
}

// Two waits follow one another. kStart creates the display once and stays until the display's
// first word reads 2; the reset then opens a fixed delay of eight updates that call nothing, and
// the ninth runs the slot.
TEST_F(ClndTask, State3WaitsForTheDisplayThenResetsItAndRunsTheSlotEightUpdatesLater) {
  outside().display_word0 = 0;  // still loading
  clndCreateNewGameTask();
  EXPECT_EQ(update(), Calls{"create display"});
  EXPECT_EQ(work()->display, qz_h2g(outside().display));
  EXPECT_EQ(outside().display->parent, qz_h2g(calendar()));
  EXPECT_TRUE(update().empty());
  EXPECT_EQ(work()->state, kStart);
  display_word0() = 2;
  EXPECT_EQ(update(), Calls{"reset display 1"});
  EXPECT_EQ(work()->state, kDelayFromStart);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(update().empty());
  EXPECT_EQ(work()->state, kRunSlot);
  // Slot 0 on a plain day: its first pass starts nothing but sets the skip target to itself.
  EXPECT_EQ(update(), Calls{"find event"});
  // The slot repeats even though advance is 1: the skip target now equals the current day and
  // slot, and kAdvance takes such a target as reached instead of stepping on.
  EXPECT_EQ(work()->advance, 1);
  EXPECT_EQ(datGetFlag(clnd_flag::kSlotChanging), 1);
  EXPECT_EQ(work()->state, kAdvance);
}

TEST_F(ClndTask, State3WithASkipUnderWayLeavesTheDisplayAndEndsTheReservedTasks) {
  datSetSkipToTarget(1);
  datSetDaysSkipTarget(30);
  clndCreateNewGameTask();
  KwlnTask* a = started("a", nullptr);
  KwlnTask* b = started("b", nullptr);
  work()->reservedA = qz_h2g(a);
  work()->reservedB = qz_h2g(b);
  EXPECT_EQ(update(), (Calls{"create display", "console ####  next time skip\n"}));
  EXPECT_EQ(kwlnTaskGetState(a), 3);
  EXPECT_EQ(kwlnTaskGetState(b), 3);
  EXPECT_EQ(work()->reservedA | work()->reservedB, 0u);
}

// The next slot and day after each slot, by the school-week rules.
TEST_F(ClndTask, TheAdvanceFollowsTheSchoolWeek) {
  // Day 0 is Sunday 5 April, so day % 7 gives the weekday: 1 is Monday, 6 Saturday, 7 a Sunday
  // again, and 118 = 16 x 7 + 6 a Saturday too. That one is a holiday, which is why its forenoon
  // leads to slot 3 and not to slot 5 as on day 6.
  struct Case {
    const char* what;
    int32_t day, slot, want_day, want_slot;
  };
  const Case cases[] = {
      {"weekday morning", 1, 1, 1, 2},           {"weekday forenoon", 1, 2, 1, 3},
      {"Saturday forenoon", 6, 2, 6, 5},         {"Saturday afternoon", 6, 4, 6, 5},
      {"Sunday morning", 7, 1, 7, 4},            {"Sunday afternoon", 7, 4, 7, 6},
      {"Sunday forenoon", 7, 2, 7, 3},           {"holiday Saturday forenoon", 118, 2, 118, 3},
      {"holiday Saturday morning", 118, 1, 118, 4}, {"late night", 7, 7, 7, 8},
      {"25th hour", 1, 8, 2, 0},                 {"25th hour at the year's end", 364, 8, 365, 0},
      {"past the last slot", 1, 9, 1, 10},
  };
  at_slot_start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    datSetDaysSinceApr5(c.day);
    datSetTime(c.slot);
    work()->state = kAdvance;
    work()->advance = 1;
    update();
    EXPECT_EQ(datGetDaysSinceApr5(), c.want_day);
    EXPECT_EQ(datGetTime(), c.want_slot);
    EXPECT_EQ(work()->state, kDelay);
  }
  // The day change goes through the data store: the new day's weekday flag is set.
  datSetDaysSinceApr5(6);
  datSetTime(8);
  // advance is not set again. It still holds the 1 of the last case, since kAdvance reads it
  // without clearing it, so slot 8 of Saturday, day 6, leads to slot 0 of day 7.
  work()->state = kAdvance;
  update();
  EXPECT_EQ(datGetFlag(2574), 1);  // Sunday
}

TEST_F(ClndTask, TheAdvanceWaitsForTheDisplayAndRepeatsTheSlotWhenAsked) {
  at_slot_start();
  datSetTime(1);
  work()->state = kAdvance;
  work()->advance = 0;
  display_word0() = 1;
  update();
  EXPECT_EQ(work()->state, kAdvance);
  display_word0() = 2;
  datSetFlag(clnd_flag::kDayOpened, 1);
  update();
  EXPECT_EQ(work()->state, kDelay);
  EXPECT_EQ(datGetTime(), 1);
  EXPECT_EQ(datGetFlag(clnd_flag::kDayOpened), 1);  // no advance, no guard reset
  // Nine updates from state 4 to the slot's sequence.
  EXPECT_EQ(run_to(kRunSlot), 9);
}

TEST_F(ClndTask, LeavingTheMorningResetsTheDailyGuardsButAJumpOutOfItDoesNot) {
  const int32_t guards[] = {5122, 5123, 5124, 5125, 5126, 2560};
  at_slot_start();
  // arm restores the flags, slot, state and request, because an update moves or clears part of
  // them. The skip target then separates the two halves: the first leaves slot 1 by a jump to day
  // 20, the second, its switch cleared by that jump, by the plain step to slot 2.
  auto arm = [&] {
    for (int32_t f : guards) datSetFlag(f, 1);
    datSetTime(1);
    work()->state = kAdvance;
    work()->advance = 1;
  };
  arm();
  datSetSkipToTarget(1);
  datSetDaysSkipTarget(20);
  datSetTimeSkipTarget(3);
  update();
  EXPECT_EQ(datGetDaysSinceApr5(), 20);
  EXPECT_EQ(datGetTime(), 3);
  EXPECT_EQ(datGetSkipToTarget(), 0u);
  for (int32_t f : guards) EXPECT_EQ(datGetFlag(f), 1) << f;
  datSetDaysSinceApr5(1);
  arm();
  update();
  EXPECT_EQ(datGetTime(), 2);
  for (int32_t f : guards) EXPECT_EQ(datGetFlag(f), 0) << f;
}

TEST_F(ClndTask, ATargetSixOrMoreDaysAheadIsJumpedToAndANearOneIsWalked) {
  at_slot_start();
  // Ten days ahead: one advance.
  datSetSkipToTarget(1);
  datSetDaysSkipTarget(11);
  datSetTimeSkipTarget(6);
  datSetTime(2);
  work()->state = kAdvance;
  work()->advance = 1;
  update();
  EXPECT_EQ(datGetDaysSinceApr5(), 11);
  EXPECT_EQ(datGetTime(), 6);
  EXPECT_EQ(datGetSkipToTarget(), 0u);

  // Three days ahead: slot by slot, every slot's sequence starting nothing, each step taking the
  // nine updates of states 4 to 13, until the target slot is reached.
  datSetDaysSinceApr5(1);
  datSetTime(2);
  datSetSkipToTarget(1);
  datSetDaysSkipTarget(4);
  datSetTimeSkipTarget(3);
  work()->state = kAdvance;
  int advances = 0, updates = 0;
  std::vector<std::string> seen;
  // The switch is cleared at the target, which ends the walk; the limit of 2000 stops a walk that
  // never arrives. The state is read before the update because the update moves it on.
  while (datGetSkipToTarget() == 1 && updates < 2000) {
    if (work()->state == kAdvance) ++advances;
    for (const std::string& c : update())
      if (c.rfind("process", 0) == 0 || c == "find event") seen.push_back(c);
    ++updates;
  }
  EXPECT_EQ(datGetDaysSinceApr5(), 4);
  EXPECT_EQ(datGetTime(), 3);
  // Day 1 from slot 2 to 8, days 2 and 3 from 0 to 8, day 4 from 0 to 2; and on days 2 to 4 the
  // day opening of the morning's first pass, which asks for the morning again.
  EXPECT_EQ(advances, 7 + 9 + 9 + 3 + 3);
  // Between two advances lie nine delay updates and the pass in kRunSlot, ten in all. The last
  // advance clears the switch and ends the loop, so 31 advances give 31 + 10 x 30 = 331 updates.
  EXPECT_EQ(updates, advances + 10 * (advances - 1));
  EXPECT_TRUE(seen.empty());
}

// advance is 1, yet slot 5 must not become 6: a target equal to the present day and slot counts as
// reached, and the same slot goes through the delay again.
TEST_F(ClndTask, ATargetEqualToNowClearsTheSwitchAndRunsTheSameSlotAgain) {
  at_slot_start();
  datSetTime(5);
  datSetSkipToTarget(1);
  datSetDaysSkipTarget(1);
  datSetTimeSkipTarget(5);
  work()->state = kAdvance;
  work()->advance = 1;
  update();
  EXPECT_EQ(datGetDaysSinceApr5(), 1);
  EXPECT_EQ(datGetTime(), 5);
  EXPECT_EQ(datGetSkipToTarget(), 0u);
  EXPECT_EQ(work()->state, kDelay);
}

TEST_F(ClndTask, ASlotsTaskIsAwaitedAndTheDisplayRefreshedOnceAFieldRuns) {
  // With process true the slot's call yields a task, whose address the calendar keeps in slotTask.
  // It then waits twice: in kWaitField until the running sequence is the field, and in kWaitTask
  // until the task is gone.
  outside().process = true;
  datSetTime(2);
  at_slot_start();
  EXPECT_EQ(update(), (Calls{"console !!!!!!!gozen seq\n", "find event", "process 2"}));
  KwlnTask* slot = outside().last_started;
  EXPECT_EQ(work()->slotTask, qz_h2g(slot));
  EXPECT_EQ(work()->state, kWaitField);
  EXPECT_TRUE(update().empty());  // no field yet
  EXPECT_EQ(work()->state, kWaitField);
  outside().now_seq = kClndSeqField;
  EXPECT_EQ(update(), Calls{"update display 1"});
  EXPECT_EQ(work()->state, kWaitTask);
  EXPECT_TRUE(update().empty());
  kwlnTaskDestroyWithHierarchy(slot);
  update();
  EXPECT_EQ(work()->slotTask, 0u);
  EXPECT_EQ(work()->state, kAdvance);
}

TEST_F(ClndTask, ATaskEndingBeforeAFieldRunsIsSeenInState14) {
  outside().process = true;
  datSetTime(2);
  at_slot_start();
  update();
  kwlnTaskDestroyWithHierarchy(outside().last_started);
  // The sequence never becomes the field here, so a state that looked for the field alone would
  // wait forever. No display refresh is made on this way out.
  EXPECT_TRUE(update().empty());
  EXPECT_EQ(work()->state, kAdvance);
}

TEST_F(ClndTask, TwoWaitRequestsDropTheSlotsTaskAndRefreshTheDisplayOnce) {
  outside().process = true;
  datSetTime(0);
  at_slot_start();
  datSetTime(3);
  update();
  KwlnTask* slot = outside().last_started;
  ASSERT_EQ(work()->slotTask, qz_h2g(slot));
  func_0017f8d0();
  EXPECT_EQ(work()->state, kRefreshIdle);
  EXPECT_EQ(work()->slotTask, 0u);
  EXPECT_EQ(kwlnTaskGetState(slot), 3);
  EXPECT_EQ(update(), Calls{"update display 1"});
  EXPECT_EQ(work()->state, kIdle);
  func_0017f8d0();
  EXPECT_EQ(work()->state, kIdle);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(update().empty());
  // The skip request ends the running sequence; the advance follows when none runs.
  outside().now_seq = kClndSeqField;
  outside().calls.clear();
  // A skip has two steps. The request asks for sequence 0 and enters kSkip; kSkip then holds the
  // advance back while a sequence still runs, here the field, and lets it go at kClndSeqNone. One
  // update later slot 3 becomes 4.
  clndReqSkip();
  EXPECT_EQ(outside().calls, Calls{"seq 0 size 0"});
  EXPECT_EQ(work()->state, kSkip);
  update();
  EXPECT_EQ(work()->state, kSkip);
  outside().now_seq = kClndSeqNone;
  update();
  EXPECT_EQ(work()->state, kAdvance);
  update();
  EXPECT_EQ(datGetTime(), 4);
}

TEST_F(ClndTask, AStopEndsTheCalendarExactly60UpdatesLaterFromAnyState) {
  for (int32_t state : {kStart, kDelay, kIdle, kWaitTask, kAdvance}) {
    SCOPED_TRACE(state);
    qz_guest_write32(kClndHandleWord, 0);
    ASSERT_NE(clndCreateNewGameTask(), nullptr);
    // The five states are written by hand to show that the request replaces whatever state it
    // finds, so the countdown starts from 60 in each case.
    work()->state = state;
    EXPECT_EQ(clndReqStop(), 1);
    EXPECT_EQ(work()->stopCount, 60);
    EXPECT_EQ(work()->state, kStop);
    GuestAddress r = 0;
    for (int i = 1; i < 60; ++i) {
      update(&r);
      ASSERT_EQ(r, 0u) << i;
    }
    update(&r);
    EXPECT_EQ(r, kKwlnTaskEnd);
  }
  // Through the kernel: the task and its children go, and the destroy clears the handle.
  ClndTest::TearDown();
  ClndTest::SetUp();
  ASSERT_NE(clndCreateNewGameTask(), nullptr);
  KwlnTask* cal = calendar();
  clndReqStop();
  // The countdown takes 60 passes and the kernel may need a few more to remove the task; 80 leaves
  // room for both and bounds the loop if the handle is never cleared.
  for (int i = 0; i < 80 && qz_guest_read32(kClndHandleWord); ++i) kwlnTaskMain();
  EXPECT_EQ(qz_guest_read32(kClndHandleWord), 0u);
  EXPECT_EQ(kwlnTaskExists(cal), 0);
}

TEST_F(ClndTask, RequestsWithoutACalendarDoNothing) {
  func_0017f8d0();
  clndReqSkip();
  EXPECT_EQ(clndReqStop(), 1);
  EXPECT_TRUE(outside().calls.empty());
}

TEST_F(ClndTask, RequestsReachTheEpilogueCalendarWithItsOwnStates) {
  auto* w = static_cast<ClndEpilogueWork*>(sg_calloc(1, sizeof(ClndEpilogueWork), 0x40000));
  // The same handle word now names a task whose work has another layout, and scenario mode 1 goes
  // with it, so the requests must write the fields of ClndEpilogueWork. The task runs idle_update,
  // so the state changes come from the requests and from the test itself.
  KwlnTask* epi = kwlnTaskCreate(nullptr, "RurezCalenderTask", 4207, idle_update, nullptr, w);
  qz_guest_write32(kClndHandleWord, qz_h2g(epi));
  datSetScenarioMode(1);
  KwlnTask* day = started("day", epi);
  w->dayTask = qz_h2g(day);
  func_0017f8d0();
  EXPECT_EQ(w->state, kEpilogueWait);
  EXPECT_EQ(w->dayTask, 0u);
  EXPECT_EQ(kwlnTaskGetState(day), 3);
  w->state = kEpilogueWaiting;
  func_0017f8d0();
  EXPECT_EQ(w->state, kEpilogueWaiting);
  clndReqSkip();
  EXPECT_EQ(w->state, kEpilogueSkip);
  EXPECT_EQ(outside().calls, Calls{"seq 0 size 0"});
  EXPECT_EQ(clndReqStop(), 1);
  EXPECT_EQ(w->state, kEpilogueStop);
  EXPECT_EQ(w->stopCount, 60);
}

TEST_F(ClndTask, ALoadedGameReentersTheSavedFieldOrDungeonThenIdles) {
  datSetDaysSinceApr5(40);
  qz_guest_write32(kClndSavedFieldMajorWord, 0x1000A);  // the low 16 bits are the major
  qz_guest_write32(kClndSavedFieldMinorWord, 3);
  qz_guest_write32(kClndSavedInDungeonWord, 0);
  clndCreateTask();
  EXPECT_EQ(update(), (Calls{"create display", "reset display 1", "seq 2 size 28"}));
  // The block opens with three little-endian 16-bit values: 10 from the low half of 0x1000A, the
  // minor 3, and 255. The other 22 of its 28 bytes must be 0.
  const std::vector<uint8_t> field = {10, 0, 3, 0, 255, 0};
  EXPECT_EQ(std::vector<uint8_t>(outside().last_block_bytes.begin(), outside().last_block_bytes.begin() + 6), field);
  for (size_t i = 6; i < 28; ++i) EXPECT_EQ(outside().last_block_bytes[i], 0) << i;
  EXPECT_EQ(work()->advance, 1);
  EXPECT_EQ(work()->state, kRefreshIdle);
  // In slot 0 the refresh on the way to kIdle is a reset of the display. The wait-request test,
  // which passes through the same state in slot 3, sees an update instead.
  datSetTime(0);
  EXPECT_EQ(update(), Calls{"reset display 1"});
  EXPECT_EQ(work()->state, kIdle);

  qz_guest_write32(kClndHandleWord, 0);
  qz_guest_write32(kClndSavedInDungeonWord, 1);
  datSetAuxData(kClndAuxSavedFloor, 37);
  clndCreateTask();
  update();
  EXPECT_EQ(outside().calls.back(), "seq 5 size 8");
  // A saved dungeon uses another sequence and a smaller block of two words, the saved floor 37 and
  // 255. The direct call to clndEnterSavedLocation below must make the same request without a
  // calendar update.
  EXPECT_EQ(outside().last_block, (std::vector<uint32_t>{37, 255}));
  outside().calls.clear();
  clndEnterSavedLocation();
  EXPECT_EQ(outside().calls, Calls{"seq 5 size 8"});
}

TEST_F(ClndTask, The25thHourEnteringTheDungeonLeavesTheCalendarIdle) {
  datSetTime(8);
  datSetFlag(clnd_flag::kHour25Dungeon, 1);
  at_slot_start();
  EXPECT_EQ(update(), Calls{"seq 5 size 8"});
  EXPECT_EQ(outside().last_block, (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(datGetFlag(clnd_flag::kHour25Dungeon), 0);
  EXPECT_EQ(work()->state, kRefreshIdle);
  EXPECT_EQ(update(), Calls{"update display 1"});
  EXPECT_EQ(work()->state, kIdle);
}

TEST_F(ClndTask, ASlotValueAbove8GoesStraightToTheAdvance) {
  datSetTime(9);
  at_slot_start();
  EXPECT_TRUE(update().empty());
  EXPECT_EQ(work()->state, kAdvance);
}

// A whole game day through the kernel's task pass: which slots' sequences run, in order.
TEST_F(ClndTask, ADayRunsItsSlotsByTheWeekRules) {
  // slots holds the slot of each pass in kRunSlot. 0 and 1 stand twice because their first passes
  // ask for the same slot again, and the closing 0 already belongs to the next day, hence day + 1
  // at the end.
  struct Case {
    int32_t day;
    std::vector<int32_t> slots;
  };
  const Case cases[] = {
      {1, {0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 0}},  // Monday
      {6, {0, 0, 1, 1, 2, 5, 6, 7, 8, 0}},        // Saturday
      {7, {0, 0, 1, 1, 4, 6, 7, 8, 0}},           // Sunday
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    ClndTest::TearDown();
    ClndTest::SetUp();
    datSetDaysSinceApr5(c.day);
    ASSERT_NE(clndCreateNewGameTask(), nullptr);
    std::vector<int32_t> ran;
    for (int i = 0; i < 400 && ran.size() < c.slots.size(); ++i) {
      // The slot is noted before the kernel's pass, since that pass runs it and moves the state
      // on. A round takes eleven passes, so the longest list of twelve needs roughly 130, well
      // inside the 400.
      if (work()->state == kRunSlot) ran.push_back(datGetTime());
      kwlnTaskMain();
    }
    EXPECT_EQ(ran, c.slots);
    EXPECT_EQ(datGetDaysSinceApr5(), c.day + 1);
  }
}

}  // namespace
