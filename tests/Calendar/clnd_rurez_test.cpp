// The epilogue calendar "RurezCalenderTask" over its day table, and its reduced panel
// "GojituDayPartsDraw", run update by update over recording stand-ins.
#include "Calendar/clnd_rurez.h"

#include <cstring>

#include "Calendar/clnd_day.h"
#include "Calendar/clnd_day_parts.h"
#include "Kernel/hmalloc_setup.h"
#include "clnd_display_standin.h"
#include "clnd_fixture.h"
#include "platform/runtime/ee_float.h"

namespace {

using namespace clnd_test;
using namespace clnd_state;
using namespace clnd_rurez_state;
namespace cd = clnd_display_test;

KwlnTask* day_started(const char* name, KwlnTask* parent) { return started(name, parent); }

// The entries are positional, so their order has to match the members of ClndDayCalls. The
// script's task is started without a parent, while an event's note ends in " under calendar" only
// if its parent is the task in the calendar handle, so the expected strings check the parent as
// well.
constexpr ClndDayCalls kDayStandIns = {
    [](KwlnTask* parent) { return day_started("everyday", parent); },
    [](int32_t kind, int32_t procedure) {
      note("script " + std::to_string(kind) + " " + std::to_string(procedure));
      return day_started("script", nullptr);
    },
    [](KwlnTask* parent, int32_t major, int32_t minor, int32_t parameter) {
      note("event " + std::to_string(major) + " " + std::to_string(minor) + " " + std::to_string(parameter) +
           (parent == qz_guest_ptr<KwlnTask>(qz_guest_read32(kClndHandleWord)) ? " under calendar" : " ?"));
      return day_started("field root", parent);
    },
    [](const char* line) { note(std::string("console ") + line); },
    [](const char* line) { note(std::string("log ") + line); },
};

// Fills the flag lists with -1, the entry that names no flag. Value initialisation alone would
// leave zeros there, and 0 is itself a flag number.
ClndEpilogueDay row(uint16_t number, uint8_t minor, uint8_t parameter, uint8_t month, uint8_t day, uint8_t slot) {
  ClndEpilogueDay r{};
  r.number = number;
  r.minor = minor;
  r.parameter = parameter;
  r.month = month;
  r.day = day;
  r.slot = slot;
  for (int16_t& f : r.set) f = -1;
  for (int16_t& f : r.clear) f = -1;
  return r;
}

class Rurez : public ClndTest {
 protected:
  // The base set-up has to come first: it resets the scenario mode to 0, which is then raised to 1
  // here. The day index, the load word and the whole day table live in guest memory and are
  // zeroed, so a test meets only the rows it plants.
  void SetUp() override {
    ClndTest::SetUp();
    clndUseDayCalls(&kDayStandIns);
    clndUseDisplayCalls(&cd::kRecording);
    cd::seen() = cd::Seen{};
    datSetScenarioMode(1);
    func_0017d820(0);
    qz_guest_write32(kDatLoadSuccessWord, 0);
    std::memset(qz_g2h(kHmallocSeqTable), 0, kHmallocSeqTableBytes);
  }
  void TearDown() override {
    clndUseDisplayCalls(nullptr);
    clndUseDayCalls(nullptr);
    ClndTest::TearDown();
  }
  // Rows lie 40 bytes apart, so row 5 starts at byte 200 of the table. k has to stay below
  // kHmallocSeqTableBytes / 40.
  static void plant(uint32_t k, const ClndEpilogueDay& r) {
    std::memcpy(qz_g2h(kHmallocSeqTable + 40 * k), &r, sizeof r);
  }
  // Looks the work up through the calendar handle, so it can be used only while a calendar exists.
  static ClndEpilogueWork* ework() { return static_cast<ClndEpilogueWork*>(kwlnTaskGetWorkData(calendar())); }
  // Calls the update function directly instead of running a task pass. The calendar moves by
  // exactly one update and the other tasks stand still, which lets a test check the state after a
  // single step.
  static Calls step(GuestAddress* result = nullptr) {
    outside().calls.clear();
    const GuestAddress r = clndUpdateRurezCalendarTask(calendar());
    if (result) *result = r;
    return outside().calls;
  }
  static KwlnTask* display() { return qz_guest_ptr<KwlnTask>(ework()->display); }
  static ClndGojituWork* dwork() { return static_cast<ClndGojituWork*>(kwlnTaskGetWorkData(display())); }
};

TEST_F(Rurez, CreationNamesTheTaskInTheHandleWithItsMovieChildAndDestroyClearsIt) {
  KwlnTask* t = clndCreateRurezCalendarTask(0);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "RurezCalenderTask");
  EXPECT_EQ(calendar(), t);
  EXPECT_EQ(outside().calls, Calls{"movie idle"});
  EXPECT_EQ(outside().movie_parent, t);
  EXPECT_EQ(ework()->state, kStartDay);
  // The address is taken before the destroy, because ework() goes through the handle that the
  // destroy clears.
  const GuestAddress w = qz_h2g(ework());
  clndDestroyRurezCalendarTask(t);
  EXPECT_EQ(qz_guest_read32(kClndHandleWord), 0u);
  EXPECT_EQ(engine_standin::state().freed, (std::vector<GuestAddress>{w}));
}

TEST_F(Rurez, ADayRowSetsTheDateAndFlagsAndStartsItsEventOrScript) {
  struct Case {
    ClndEpilogueDay r;
    std::string started;
  };
  // The parameter picks the kind of start: 7 gives event 120, minor 3, with 7 passed on. 255 gives
  // a script of kind 15 with the row's number 42 as its procedure, and the minor 9 does not appear
  // in the call.
  const Case cases[] = {
      {row(120, 3, 7, 3, 31, 6), "event 120 3 7 under calendar"},
      {row(42, 9, 255, 4, 2, 8), "script 15 42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.started);
    ClndEpilogueDay r = c.r;
    // Flag 100 is in both lists and must end at 0; with the clears done first it would end at 1.
    // Entries 1 to 8 of the set list stay -1, so flag 101 in entry 9 also shows that a -1 is
    // skipped and does not end the list.
    r.set[0] = 100;
    r.set[9] = 101;
    r.clear[5] = 102;
    r.clear[0] = 100;  // clears follow the sets
    // Flags from the previous case would otherwise hide a missing set. Flag 102 is then switched
    // on so that its clear has something to change.
    datClearFlagAll();
    datSetFlag(102, 1);
    plant(0, r);
    ASSERT_NE(clndCreateRurezCalendarTask(0), nullptr);
    const Calls calls = step();
    EXPECT_EQ(calls, Calls{c.started});
    EXPECT_EQ(static_cast<int16_t>(datGetDaysSinceApr5()), clndGetDaysSinceStartFromDate(r.month, r.day));
    EXPECT_EQ(datGetTime(), r.slot);
    EXPECT_EQ(datGetFlag(100), 0);
    EXPECT_EQ(datGetFlag(101), 1);
    EXPECT_EQ(datGetFlag(102), 0);
    EXPECT_EQ(ework()->state, kWaitDay);
    EXPECT_EQ(ework()->dayTask, qz_h2g(outside().last_started));
    ASSERT_NE(ework()->display, 0u);
    EXPECT_STREQ(display()->name, "GojituDayPartsDraw");
    EXPECT_EQ(display()->priority, kClndGojituPriority);
    EXPECT_EQ((std::vector<int32_t>{dwork()->month, dwork()->day, dwork()->slot}),
              (std::vector<int32_t>{r.month, r.day, r.slot}));
    // The destroy leaves the tasks ending, and the pass after it lets the task system finish them
    // before the next case creates its own calendar.
    kwlnTaskDestroyWithHierarchy(calendar());
    pass();
  }
}

// The table is outside input: a row's time slot past the day's last (8) is not taken; the day
// keeps the slot it has, says so, and its event starts as any other.
TEST_F(Rurez, ARowsSlotPastTheLastIsRefusedAndTheDayKeepsItsSlot) {
  // 9 is the first value past the last slot. 255 is the largest the row's byte can hold and would
  // be -1 if it were read as signed, so a check against the upper limit alone would then let it
  // through.
  for (uint8_t slot : {9, 200, 255}) {
    SCOPED_TRACE(int(slot));
    plant(0, row(120, 3, 7, 3, 31, slot));
    datSetTime(5);
    ASSERT_NE(clndCreateRurezCalendarTask(0), nullptr);
    const Calls calls = step();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "console RurezCalenderTask: day 0 of the epilogue's table names time slot " + std::to_string(slot) +
                            "; kept 5\n");
    EXPECT_EQ(calls[1], "event 120 3 7 under calendar");
    EXPECT_EQ(datGetTime(), 5);
    EXPECT_EQ(dwork()->slot, 5);
    kwlnTaskDestroyWithHierarchy(calendar());
    pass();
  }
}

TEST_F(Rurez, ARowWithoutFlagsChangesNone) {
  plant(0, row(5, 0, 0, 4, 5, 0));
  // With flag 7 on, a stray clear would show up as well as a stray set.
  datSetFlag(7, 1);
  // The date's own weekday and holiday flags follow the store; the row adds nothing to them.
  datSetDaysSinceApr5(0);
  datSetTime(0);
  std::vector<int32_t> before;
  for (int32_t f = 0; f < kDatFlagCount; ++f) before.push_back(datGetFlag(f));
  // The flags were recorded at day 0, slot 0. Moving to day 9, slot 3 makes the calendar really
  // store the row's date, 5 April, which is day 0 again, so the flags can be compared with the
  // recorded ones.
  datSetDaysSinceApr5(9);
  datSetTime(3);
  ASSERT_NE(clndCreateRurezCalendarTask(0), nullptr);
  step();
  EXPECT_EQ(datGetDaysSinceApr5(), 0);
  EXPECT_EQ(datGetTime(), 0);
  for (int32_t f = 0; f < kDatFlagCount; ++f) ASSERT_EQ(datGetFlag(f), before[f]) << f;
}

TEST_F(Rurez, WhenTheDaysTaskEndsTheNextDayFollowsAndTheDisplayIsReused) {
  plant(0, row(10, 0, 0, 3, 30, 2));
  plant(1, row(11, 0, 0, 3, 31, 4));
  ASSERT_NE(clndCreateRurezCalendarTask(0), nullptr);
  step();
  const GuestAddress shown = ework()->display;
  KwlnTask* first = outside().last_started;
  EXPECT_TRUE(step().empty());  // the event still runs
  EXPECT_EQ(ework()->state, kWaitDay);
  // No pass follows, so the task is merely ending when the calendar looks at it next. That already
  // counts as the end of the day.
  kwlnTaskDestroyWithHierarchy(first);  // ending
  // Moving on takes two updates: this one drops the day's task and raises the index from 0 to 1,
  // and the next one reads row 1 and starts event 11.
  step();
  EXPECT_EQ(FUN_0017d810(), 1u);
  EXPECT_EQ(ework()->state, kStartDay);
  EXPECT_EQ(ework()->dayTask, 0u);
  EXPECT_EQ(step(), Calls{"event 11 0 0 under calendar"});
  EXPECT_EQ(ework()->display, shown);
  EXPECT_EQ(dwork()->day, 31);
  EXPECT_EQ(dwork()->slot, 4);
}

TEST_F(Rurez, OnceTheFieldRunsTheCalendarWaitsForASkipAndThenGoesOnWhenTheSequenceIsNone) {
  struct Case {
    const char* name;
    int32_t seq;            // the sequence when the calendar looks in state 1 (-1: skip in state 1)
  };
  const Case cases[] = {{"field", kClndSeqField}, {"field2", kClndSeqField2}, {"skip before the field", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, because the previous one left the index at 5. Starting at 4 also
    // shows that the calendar adds one to the index and does not count from the first row.
    func_0017d820(4);
    plant(4, row(10, 0, 0, 4, 6, 2));
    plant(5, row(12, 0, 0, 4, 7, 2));
    ASSERT_NE(clndCreateRurezCalendarTask(0), nullptr);
    step();
    if (c.seq >= 0) {
      outside().now_seq = c.seq;
      step();
      EXPECT_EQ(ework()->state, kFieldRuns);
      step();
      EXPECT_EQ(ework()->state, kFieldRuns);
    }
    // The request changes the state at once, without an update, and does so from kWaitDay as well
    // as from kFieldRuns. The last case skips the block above to cover the former.
    clndReqSkip();
    EXPECT_EQ(ework()->state, kEpilogueSkip);
    // The skip is held while a field sequence is still current. Only when the sequence reads
    // kClndSeqNone does the index go from 4 to 5 and the next day start.
    outside().now_seq = kClndSeqField;
    step();
    EXPECT_EQ(ework()->state, kEpilogueSkip);
    outside().now_seq = kClndSeqNone;
    step();
    EXPECT_EQ(ework()->state, kStartDay);
    EXPECT_EQ(FUN_0017d810(), 5u);
    EXPECT_EQ(step(), Calls{"event 12 0 0 under calendar"});
    kwlnTaskDestroyWithHierarchy(calendar());
    pass();
  }
}

TEST_F(Rurez, ALoadedGameReentersItsSavedPlaceKeepsTheDayIndexAndWaits) {
  struct Case {
    uint32_t dungeon;
    Calls calls;
  };
  // A dungeon floor of 0 leads back to sequence 2 with a block of 28 bytes, and a floor of 3 to
  // sequence 5 with two 32-bit words.
  const Case cases[] = {{0, {"seq 2 size 28"}}, {3, {"seq 5 size 8"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dungeon);
    datGameData().sceneMajor = 7;
    datGameData().sceneMinor = 2;
    datGameData().dungeonFloor = c.dungeon;
    datSetAuxData(kClndAuxSavedFloor, 33);
    datSetDaysSinceApr5(clndGetDaysSinceStartFromDate(4, 1));
    datSetTime(2);
    // Row 3 is left zeroed, so the date 4/1 and slot 2 seen in the display below can come only
    // from the stored date. No event is noted either: a loaded game does not run the row again.
    func_0017d820(3);
    qz_guest_write32(kDatLoadSuccessWord, 1);
    ASSERT_NE(clndCreateRurezCalendarTask(0), nullptr);
    EXPECT_EQ(step(), c.calls);
    EXPECT_EQ(ework()->state, kEpilogueWaiting);
    EXPECT_EQ(qz_guest_read32(kDatLoadSuccessWord), 0u);
    EXPECT_EQ(FUN_0017d810(), 3u);
    EXPECT_EQ((std::vector<int32_t>{dwork()->month, dwork()->day, dwork()->slot}), (std::vector<int32_t>{4, 1, 2}));
    if (c.dungeon) {
      // The first word is the 33 kept in the auxiliary data, not the dungeonFloor of 3, which only
      // decides which sequence is entered.
      EXPECT_EQ(outside().last_block, (std::vector<uint32_t>{33, 255}));
    }
    step();
    EXPECT_EQ(ework()->state, kEpilogueWaiting);
    kwlnTaskDestroyWithHierarchy(calendar());
    pass();
  }
}

TEST_F(Rurez, TheWaitRequestEndsTheDaysTaskAndTheStopEndsTheCalendar60UpdatesLater) {
  plant(0, row(10, 0, 0, 4, 6, 2));
  ASSERT_NE(clndCreateRurezCalendarTask(0), nullptr);
  step();
  KwlnTask* day = outside().last_started;
  // The effect is immediate: the calendar lets go of the day's task and the task is ending before
  // the next update. That update then goes to waiting, not to the next row as it would after a day
  // that ended by itself.
  func_0017f8d0();
  EXPECT_EQ(ework()->dayTask, 0u);
  EXPECT_EQ(kwlnTaskGetState(day), static_cast<int>(kKwlnTaskEnding));
  step();
  EXPECT_EQ(ework()->state, kEpilogueWaiting);
  clndReqStop();
  GuestAddress r = 0;
  // The loop covers one update fewer than kClndStopUpdates, all returning 0. The update after it
  // is the one that returns kKwlnTaskEnd.
  for (int i = 1; i < kClndStopUpdates; ++i) {
    step(&r);
    ASSERT_EQ(r, 0u) << i;
  }
  step(&r);
  EXPECT_EQ(r, kKwlnTaskEnd);
}

TEST_F(Rurez, ADayIndexPastTheTableWaitsInsteadOfReadingOn) {
  // Dividing the table's size by the row's 40 bytes gives the number of whole rows, which is the
  // first index past the last of them.
  func_0017d820(kHmallocSeqTableBytes / 40);
  ASSERT_NE(clndCreateRurezCalendarTask(0), nullptr);
  const Calls calls = step();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("console ", 0), 0u);
  EXPECT_EQ(ework()->state, kEpilogueWaiting);
}

// Runs the panel alone, with no calendar above it. The handle is therefore 0 and display() and
// dwork() can't be used; these tests go through task_ and w().
class Gojitu : public Rurez {
 protected:
  void SetUp() override {
    Rurez::SetUp();
    // A non-zero offset is planted so that the drawing test can see the panel replace it with 0.
    qz_guest_write32(kClndDayPartsOffsetWord, qzpc_ee_bits(400.0f));
    // 1 January, slot 0 matches none of the dates drawn later, so a panel that kept its creation
    // values would be noticed.
    task_ = clndCreateGojituDayPartsDrawTask(nullptr, 1, 1, 0);
    ASSERT_NE(task_, nullptr);
  }
  ClndGojituWork* w() { return static_cast<ClndGojituWork*>(kwlnTaskGetWorkData(task_)); }
  void up() {
    cd::seen().draws.clear();
    cd::seen().calls.clear();
    clndUpdateGojituDayPartsDrawTask(task_);
  }
  // Two updates are needed: the first asks for the sprites, and the second finds them loaded and
  // moves to state 2. Drawing starts with the update after that.
  void ready() {
    up();
    cd::seen().loaded = true;
    up();
    ASSERT_EQ(w()->state, 2);
  }
  KwlnTask* task_ = nullptr;
};

TEST_F(Gojitu, TheSpriteSetLoadsFirstAndDestroyGivesItBack) {
  up();
  EXPECT_EQ(cd::seen().calls, (std::vector<std::string>{"sprites camp/i_moon_00.spr"}));
  up();
  EXPECT_EQ(w()->state, 1);
  cd::seen().loaded = true;
  up();
  EXPECT_EQ(w()->state, 2);
  EXPECT_TRUE(cd::seen().draws.empty());
  cd::seen().calls.clear();
  const GuestAddress work = qz_h2g(w());
  clndDestroyGojituDayPartsDrawTask(task_);
  EXPECT_EQ(cd::seen().calls, (std::vector<std::string>{"~sprites"}));
  EXPECT_EQ(engine_standin::state().freed.back(), work);
}

TEST_F(Gojitu, ItDrawsPlateSlotBandAndCaptionForTodayAtTheNullOffset) {
  struct Case {
    int32_t month, day, slot, caption;
  };
  // A caption of its own needs both date and slot to match: 3/31 slot 6 gives 81, but 3/30 slot 6
  // falls back to 85, and so does 4/2 slot 2 although 4/2 slot 7 has 83. Slot 8 gives 85 even on
  // 3/31 and 4/1, which have captions for other slots.
  const Case cases[] = {{3, 31, 4, 80}, {3, 31, 6, 81}, {3, 31, 7, 82}, {4, 2, 7, 83}, {4, 1, 2, 84},
                        {3, 31, 8, 85}, {4, 1, 8, 85},  {3, 30, 6, 85}, {4, 2, 2, 85}};
  ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day) + " slot " + std::to_string(c.slot));
    datSetDaysSinceApr5(clndGetDaysSinceStartFromDate(c.month, c.day));
    datSetTime(c.slot);
    up();
    EXPECT_EQ(qz_guest_read32(kClndDayPartsOffsetWord), qzpc_ee_bits(0.0f));
    EXPECT_EQ((std::vector<int32_t>{w()->month, w()->day, w()->slot}), (std::vector<int32_t>{c.month, c.day, c.slot}));
    ASSERT_EQ(cd::seen().draws.size(), 3u);
    const auto& d = cd::seen().draws;
    EXPECT_EQ(d[0].kind, "spr");
    EXPECT_EQ(d[0].frame, 58);
    EXPECT_EQ(d[0].x, 514.0f);
    EXPECT_EQ(d[0].y, 23.0f);
    EXPECT_EQ(d[1].kind, "tint");
    EXPECT_EQ(d[1].frame, 57);
    EXPECT_EQ(d[1].x, 390.0f);
    EXPECT_EQ(d[1].y, -8.0f);
    const std::vector<int32_t> tint = c.slot == 8 ? std::vector<int32_t>{124, 255, 144} : std::vector<int32_t>{76, 154, 255};
    EXPECT_EQ((std::vector<int32_t>{d[1].r, d[1].g, d[1].b}), tint);
    EXPECT_EQ(d[2].kind, "spr");
    EXPECT_EQ(d[2].frame, c.caption);
    EXPECT_EQ(d[2].x, 416.0f);
    EXPECT_EQ(d[2].y, 14.0f);
    for (const auto& s : d) {
      EXPECT_EQ(s.fade, 0);
      EXPECT_EQ(s.depth, 50.0f);
    }
    // Calls and draws are recorded in separate lists. This fixes the order of the camera and
    // render-state calls, but not where the three draws fall between them.
    EXPECT_EQ(cd::seen().calls,
              (std::vector<std::string>{"camera begin", "rs 14=0", "rs 14=7", "camera end"}));
  }
}

TEST_F(Gojitu, TheHidingFlagsAndALostCameraKeepItUndrawnButRunning) {
  ready();
  for (int32_t f : {clnd_day_parts_flag::kStratum, clnd_day_parts_flag::kFullScreen}) {
    datSetFlag(f, 1);
    up();
    EXPECT_TRUE(cd::seen().draws.empty()) << f;
    // Switched off again so that the second flag is tested alone.
    datSetFlag(f, 0);
  }
  cd::seen().camera = false;
  up();
  EXPECT_TRUE(cd::seen().draws.empty());
  // A camera that could not begin is not ended, and no render state is touched.
  EXPECT_EQ(cd::seen().calls, (std::vector<std::string>{"camera begin"}));
  cd::seen().camera = true;
  up();
  EXPECT_EQ(cd::seen().draws.size(), 3u);
}

}  // namespace
