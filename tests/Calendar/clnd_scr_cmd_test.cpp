// The calendar's script commands run through their slots of the script command table, and the
// game-clear save prompt "GameClearDraw" run by the task pass over recording stand-ins of the
// memory-card services.
#include "Calendar/clnd_scr_cmd.h"

#include <deque>

#include "clnd_fixture.h"
#include "script_command.h"

namespace {

using namespace clnd_test;
namespace sc = script_command;

struct Card {
  std::deque<int32_t> answers;  // what the polls answer (0 when used up)
  int32_t floor = 0;
  bool saved = false;
  bool no_window = false;
  bool no_operation = false;
  KwlnTask* window = nullptr;
  KwlnTask* operation = nullptr;
  KwlnTask* operation_parent = nullptr;
  // Starts at a value that is neither 0 nor 1, so reading 0 later proves that an operation was
  // started and found the word cleared.
  uint32_t carry_over_at_operation = 0xFF;
};
Card& card() {
  static Card c;
  return c;
}
// Adds a "?" to the note when a call is given a window other than the newest one, which makes the
// exact comparisons of the calls fail.
std::string on(KwlnTask* w) { return w == card().window ? "" : "?"; }

// Hides the fixture's table of the same name inside this file; ClndTest's set-up still installs
// that other one for the calendar's own calls. The entries are positional and follow the members
// of ClndScrCmdCalls.
constexpr ClndScrCmdCalls kStandIns = {
    [] {
      note("floor");
      return card().floor;
    },
    [](KwlnTask* parent, int32_t mode) -> KwlnTask* {
      note("operation " + std::to_string(mode));
      // Read at the moment of the call, because the tests need to know that the word was cleared
      // before the save started, not just at some time. The call is noted and recorded even when
      // no_operation makes it fail.
      card().carry_over_at_operation = qz_guest_read32(kDatCarryOverModeWord);
      card().operation_parent = parent;
      if (card().no_operation) return nullptr;
      return card().operation = kwlnTaskCreate(parent, "mcProc", 10, idle_update, nullptr, nullptr);
    },
    [](KwlnTask* op) {
      note(op == card().operation ? "completed?" : "completed? ?");
      return card().saved ? 1 : 0;
    },
    [] { note("new cycle"); },
    [](KwlnTask* parent, int32_t variant) -> KwlnTask* {
      note("window " + std::to_string(variant));
      if (card().no_window) return nullptr;
      return card().window = kwlnTaskCreate(parent, "mcWNDProcDraw", 7369, idle_update, nullptr, nullptr);
    },
    [](KwlnTask* w, int32_t id) { note("show" + on(w) + " " + std::to_string(id)); },
    [](KwlnTask* w) {
      // An empty queue answers 0, which leaves the question open, so a test can run extra passes
      // without queuing answers for them.
      int32_t a = 0;
      if (!card().answers.empty()) {
        a = card().answers.front();
        card().answers.pop_front();
      }
      note("poll" + on(w) + " " + std::to_string(a));
      return a;
    },
    [](KwlnTask* w) { note("close" + on(w)); },
    [](const char* line) { note(std::string("console ") + line); },
};

class ScrCmd : public ClndTest {
 protected:
  void SetUp() override {
    ClndTest::SetUp();
    card() = Card{};
    clndUseScrCmdCalls(&kStandIns);
    // A command number has to be listed here before a test can run it through its slot.
    sc::bind_script_commands({295, 399, 400, 480, 481, 491});
    qz_guest_write32(kClndFloorSaveTaskWord, 0);
    qz_guest_write32(kGameClearTaskWord, 0);
  }
  void TearDown() override {
    clndUseScrCmdCalls(nullptr);
    ClndTest::TearDown();
  }
};

TEST_F(ScrCmd, TheCommandSlotsAreTheCalendarsBodies) {
  const struct {
    uint32_t n;
    const void* fn;
  } rows[] = {
      {295, reinterpret_cast<const void*>(&clndScrCmd_SKIP_TIME_SLOTS)},
      {399, reinterpret_cast<const void*>(&func_001885a0)},
      {400, reinterpret_cast<const void*>(&func_001885f0)},
      {480, reinterpret_cast<const void*>(&func_00188b50)},
      {481, reinterpret_cast<const void*>(&func_00188be0)},
      {491, reinterpret_cast<const void*>(&clndScrCmd_SET_DATE)},
  };
  // The table holds guest function addresses, so the entry is turned back into a host pointer
  // before the comparison.
  for (const auto& r : rows) EXPECT_EQ(qz_fn_g2h(qz_guest_read32(sc::slot(r.n))), r.fn) << r.n;
}

TEST_F(ScrCmd, SkipTimeSlotsSetsTheTargetAheadAcrossDaysWithoutMovingTheCalendar) {
  struct Case {
    int32_t day, slot, n, target_day, target_slot;
  };
  // A day has nine slots, 0 to 8, and slot plus count is carried over in nines: 7 + 2 = 9 gives
  // the next day's slot 0, and 4 + 18 = 22 gives two days and slot 4. A count of 0 targets the
  // present slot and still switches the skip on.
  const Case cases[] = {
      {10, 3, 0, 10, 3}, {10, 7, 2, 11, 0}, {10, 8, 1, 11, 0},
      {10, 4, 9, 11, 4}, {10, 4, 18, 12, 4}, {10, 2, 3, 10, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.slot) + " + " + std::to_string(c.n));
    datSetDaysSinceApr5(c.day);
    datSetTime(c.slot);
    datSetSkipToTarget(0);
    const sc::Result r = sc::run(295, {c.n});
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(datGetDaysSkipTarget(), c.target_day);
    EXPECT_EQ(datGetTimeSkipTarget(), c.target_slot);
    EXPECT_EQ(datGetSkipToTarget(), 1);
    EXPECT_EQ(datGetDaysSinceApr5(), c.day);
    EXPECT_EQ(datGetTime(), c.slot);
  }
}

TEST_F(ScrCmd, SetDateSetsDayAndSlotAndLeavesTheSkipTargetAlone) {
  struct Case {
    int32_t month, day, slot, days;
  };
  // Days count from 5 April as 0: 25 more days reach 30 April, so 1 May is 26. 31 March as 360
  // implies a February of 28 days.
  const Case cases[] = {{4, 5, 0, 0}, {5, 1, 3, 26}, {1, 1, 8, 271}, {3, 31, 6, 360}};
  datSetDaysSkipTarget(77);
  datSetTimeSkipTarget(4);
  datSetSkipToTarget(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(sc::run(491, {c.month, c.day, c.slot}).done, 1);
    EXPECT_EQ(datGetDaysSinceApr5(), c.days);
    EXPECT_EQ(datGetTime(), c.slot);
  }
  EXPECT_EQ(datGetDaysSkipTarget(), 77);
  EXPECT_EQ(datGetTimeSkipTarget(), 4);
  EXPECT_EQ(datGetSkipToTarget(), 1);
  // The weekday follows the new date: day 0 is a Sunday.
  sc::run(491, {4, 5, 0});
  EXPECT_EQ(clndGetCurrentWeekDay(), 0);
  EXPECT_EQ(clndIsHolidayOrSunday(), 1);
}

TEST_F(ScrCmd, TheFloorSaveKeepsTheFloorStartsASaveAndTheScriptWaitsUntilItEnds) {
  card().floor = 37;
  // Set to 1 beforehand so that the 0 seen by the operation has to come from the command.
  qz_guest_write32(kDatCarryOverModeWord, 1);
  EXPECT_EQ(sc::run(399).done, 1);
  EXPECT_EQ(outside().calls, (Calls{"floor", "operation 1"}));
  EXPECT_EQ(datGetAuxData(kClndAuxSavedFloor), 37);
  EXPECT_EQ(card().carry_over_at_operation, 0u);
  EXPECT_EQ(card().operation_parent, nullptr);
  EXPECT_EQ(qz_guest_read32(kClndFloorSaveTaskWord), qz_h2g(card().operation));
  for (int i = 0; i < 3; ++i) {
    pass();
    EXPECT_EQ(sc::run(400).done, 0) << i;
  }
  kwlnTaskDestroyWithHierarchy(card().operation);
  // The task is only ending here, as no pass has run since the destroy. The wait command accepts
  // that and clears the handle word.
  EXPECT_EQ(sc::run(400).done, 1);
  EXPECT_EQ(qz_guest_read32(kClndFloorSaveTaskWord), 0u);
}

TEST_F(ScrCmd, WaitingOnAFloorSaveThatCouldNotStartDoesNotHoldTheScript) {
  card().no_operation = true;
  EXPECT_EQ(sc::run(399).done, 1);
  EXPECT_EQ(qz_guest_read32(kClndFloorSaveTaskWord), 0u);
  EXPECT_EQ(sc::run(400).done, 1);
}

TEST_F(ScrCmd, TheHooksDoNothing) {
  EXPECT_EQ(func_00188640(0x1234), 0);
  const uint32_t before = qz_guest_read32(kClndHandleWord);
  func_00188650();
  EXPECT_EQ(qz_guest_read32(kClndHandleWord), before);
}

class GameClear : public ScrCmd {
 protected:
  static KwlnTask* prompt() { return qz_guest_ptr<KwlnTask>(qz_guest_read32(kGameClearTaskWord)); }
  // Hides ClndTest::work(), which reads the calendar's work; in these tests the prompt's work is
  // meant.
  static GameClearWork* work() { return static_cast<GameClearWork*>(kwlnTaskGetWorkData(prompt())); }
  // One task pass; the stand-ins' calls made in it.
  static Calls frame() {
    outside().calls.clear();
    pass();
    return outside().calls;
  }
  // Starts the prompt with command 480 and runs it to its first question.
  void start() {
    ASSERT_EQ(sc::run(480).done, 1);
    ASSERT_NE(qz_guest_read32(kGameClearTaskWord), 0u);
    EXPECT_STREQ(prompt()->name, "GameClearDraw");
    EXPECT_EQ(frame(), (Calls{"new cycle", "window 1"}));
    EXPECT_EQ(frame(), (Calls{"show 17"}));
  }
  // Runs passes (at most `limit`) until command 481 lets the script go on; the passes made.
  static int until_released(int limit = 20) {
    // The command is asked before each pass, so a result of 0 means the script was free without
    // another pass. The limit turns a prompt that never ends into a failure instead of an endless
    // loop.
    for (int n = 0; n < limit; ++n) {
      if (sc::run(481).done == 1) return n;
      pass();
    }
    ADD_FAILURE() << "the script is still held";
    return limit;
  }
};

TEST_F(GameClear, YesSavesAndTheScriptGoesOnOnceTheSaveCompleted) {
  start();
  card().answers = {0, 1};
  EXPECT_EQ(frame(), (Calls{"poll 0"}));
  EXPECT_EQ(frame(), (Calls{"poll 1", "show 18"}));
  // At this second question an answer of 2 is ignored and the poll repeats, unlike at the first
  // one, where 2 leads to message 19.
  card().answers = {2, 1};
  EXPECT_EQ(frame(), (Calls{"poll 2"}));  // only yes goes on to the save
  qz_guest_write32(kDatCarryOverModeWord, 1);
  EXPECT_EQ(frame(), (Calls{"poll 1", "close", "operation 1"}));
  EXPECT_EQ(card().carry_over_at_operation, 0u);
  EXPECT_EQ(card().operation_parent, prompt());
  EXPECT_EQ(sc::run(481).done, 0);
  EXPECT_TRUE(frame().empty());  // the save runs
  card().saved = true;
  kwlnTaskDestroyWithHierarchy(card().operation);
  // until_released() does not clear the notes, so they are emptied here and then cover its passes
  // together.
  outside().calls.clear();
  EXPECT_GE(until_released(), 1);
  EXPECT_EQ(outside().calls, (Calls{"completed?", "close"}));
  EXPECT_EQ(qz_guest_read32(kGameClearTaskWord), 0u);
}

TEST_F(GameClear, NoThenNoAgainEndsWithoutSaving) {
  start();
  // The meaning of an answer depends on the message shown: 1 goes towards saving at 17 and 18, but
  // at 19 it gives up and ends the prompt, and 2 leads back to 17.
  card().answers = {2, 1};
  EXPECT_EQ(frame(), (Calls{"poll 2", "show 19"}));
  EXPECT_EQ(frame(), (Calls{"poll 1", "close"}));
  EXPECT_EQ(until_released(), 0);  // ending from that pass on
}

TEST_F(GameClear, NoThenBackAsksTheFirstQuestionAgain) {
  start();
  card().answers = {2, 2};
  frame();
  // The way back takes two passes: this one only reads the answer, and the next one shows the
  // first question.
  EXPECT_EQ(frame(), (Calls{"poll 2"}));
  EXPECT_EQ(frame(), (Calls{"show 17"}));
  EXPECT_EQ(work()->state, 2);
}

TEST_F(GameClear, AFailedSaveOpensANewWindowAsksWhetherToGiveUpAndBackLeadsToTheFirstQuestion) {
  start();
  card().answers = {1, 1};
  frame();
  frame();
  KwlnTask* first = card().window;
  kwlnTaskDestroyWithHierarchy(card().operation);
  // The first window was closed before the save started, so the question about giving up needs a
  // new one, and the prompt's work has to refer to it.
  EXPECT_EQ(frame(), (Calls{"completed?", "window 1", "show 19"}));
  EXPECT_NE(qz_h2g(card().window), qz_h2g(first));
  EXPECT_EQ(work()->window, qz_h2g(card().window));
  card().answers = {2};
  EXPECT_EQ(frame(), (Calls{"poll 2"}));
  EXPECT_EQ(frame(), (Calls{"show 17"}));
}

TEST_F(GameClear, TheScriptRightAfterTheStartIsHeldUntilThePromptEnds) {
  ASSERT_EQ(sc::run(480).done, 1);
  EXPECT_EQ(sc::run(481).done, 0);
  // Seven passes: one opens the window, one shows message 17, three poll 0, one polls 2 and shows
  // 19, and one polls 1 and closes.
  card().answers = {0, 0, 0, 2, 1};
  EXPECT_EQ(until_released(), 7);
}

TEST_F(GameClear, WithoutWindowOrSaveTaskThePromptEndsOrAsksAgainInsteadOfHanging) {
  card().no_window = true;
  ASSERT_EQ(sc::run(480).done, 1);
  const Calls calls = frame();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].rfind("console ", 0), 0u);
  EXPECT_EQ(until_released(), 0);

  card() = Card{};
  card().no_operation = true;
  start();
  card().answers = {1, 1};
  frame();
  frame();
  // With no save task there is nothing to ask about completion, so "completed?" is absent and the
  // prompt goes straight to the failed-save question.
  EXPECT_EQ(frame(), (Calls{"window 1", "show 19"}));
}

}  // namespace
