// The game root's states from creation to the calendar and back, with recording fakes for the
// boot card check, the opening, the calendar and the new-game data.
#include "Kernel/gm_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_task.h"
#include "Main/dat.h"
#include "engine_standin.h"
#include "task_fixture.h"
#include "platform/runtime/guest_memory.h"

namespace {


// The fakes append to one log in call order. Tests compare it as a whole vector, so a missing,
// extra or reordered call fails them.
std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}
// The tasks the fakes created, by kind.
KwlnTask* sCardCheck;
KwlnTask* sOpening;
KwlnTask* sCalendar;
// Kept apart from the log, which holds only names, so a test can check which task the opening was
// created under.
KwlnTask* sOpeningParent;

// Returning 0 keeps a task running, so a fake lives until a test ends it with end().
GuestAddress idle_update(KwlnTask*) { return 0; }
KwlnTask* fake_task(const char* name, KwlnTask* parent) {
  return kwlnTaskCreate(parent, name, 20, idle_update, nullptr, nullptr);
}

KwlnTask* fake_card_check(KwlnTask* parent) {
  calls().push_back("cardCheck");
  return sCardCheck = fake_task("BootupCheckMemcard", parent);
}
KwlnTask* fake_opening(KwlnTask* parent) {
  calls().push_back("opening");
  sOpeningParent = parent;
  return sOpening = fake_task("opening", parent);
}
// The calendar factories receive no parent, so their fakes are created with a null one, unlike the
// card check and the opening, which hang under the task passed in.
KwlnTask* fake_clnd() {
  calls().push_back("clndCreateTask");
  return sCalendar = fake_task("calendar", nullptr);
}
KwlnTask* fake_clnd_new_game() {
  calls().push_back("clndCreateNewGameTask");
  return sCalendar = fake_task("calendar", nullptr);
}
// The argument becomes part of the log entry, so an expected string such as
// "clndCreateRurezCalendarTask 0" checks the value as well as the call.
KwlnTask* fake_clnd_rurez(int32_t arg) {
  calls().push_back("clndCreateRurezCalendarTask " + std::to_string(arg));
  return sCalendar = fake_task("calendar", nullptr);
}
int32_t fake_hook_60() {
  calls().push_back("func_00188660");
  return 0;
}
void fake_hook_70() { calls().push_back("func_00188670"); }
void fake_hook_80() { calls().push_back("func_00188680"); }
void fake_mode_word(uint32_t v) { calls().push_back("func_0017d820 " + std::to_string(v)); }
void fake_init_game_data() { calls().push_back("kwlnInitGameData"); }

// Filled by position, so the order must match the fields of GmRootCalls. Several fakes share a
// signature (the two plain calendar factories, the two void hooks), and swapping those would still
// compile.
constexpr GmRootCalls kFakes = {fake_card_check, fake_opening, fake_clnd, fake_clnd_new_game, fake_clnd_rurez,
                                fake_hook_60,    fake_hook_70, fake_hook_80, fake_mode_word, fake_init_game_data};

class GmRoot : public task_test::TaskTest {
 protected:
  // The fakes go in and the log is emptied before the root is created, because creation already
  // starts the card check. That first call therefore stays in the log for the tests to see.
  void SetUp() override {
    TaskTest::SetUp();
    std::memset(qz_g2h(kGmRootResultWord), 0, 4);
    engine_standin::install();
    datSetScenarioMode(0);
    datClearFlagAll();
    datSetAuxData(kGmRootAuxPlayTime, 0);
    gmRootUseCalls(&kFakes);
    calls().clear();
    // run_to_calendar waits until sOpening is set. A pointer left from an earlier run would end
    // that wait at once, with a task that is not this root's.
    sCardCheck = sOpening = sCalendar = sOpeningParent = nullptr;
    parent = kwlnTaskCreate(nullptr, "rootProc", 0, idle_update, nullptr, nullptr);
    root = gmRootCreateTask(parent);
    ASSERT_NE(root, nullptr);
  }
  void TearDown() override { gmRootUseCalls(nullptr); }

  // Looks the address up on each call instead of keeping it. It can be used only while a root
  // lives, since gmRootWork() is 0 after the root is destroyed.
  GmRootWork* work() const { return qz_guest_ptr<GmRootWork>(gmRootWork()); }
  // One update of the task pass; the calls the game root made in it.
  static std::vector<std::string> step() {
    // Emptied first so that the result holds this pass alone. The return value is a copy and
    // outlives the next step's clearing.
    calls().clear();
    kwlnTaskMain();
    return calls();
  }
  static void end(KwlnTask* t) { kwlnTaskDestroyWithHierarchy(t); }
  // Ends the opening with a title-menu result; the update after sees it.
  void finish_opening(uint32_t result) {
    // The result is written while the opening still lives, so it is in place by the time the root
    // finds the opening gone.
    gmRootSetResult(result);
    end(sOpening);
  }
  // Runs the root from creation to a started calendar after an opening with `result`.
  std::vector<std::string> run_to_calendar(uint32_t result) {
    step();
    end(sCardCheck);
    // Both waits are capped at six updates, so a root that stops advancing fails the test instead
    // of hanging it.
    for (int i = 0; i < 6 && !sOpening; ++i) step();
    EXPECT_NE(sOpening, nullptr);
    finish_opening(result);
    std::vector<std::string> got;
    // Each pass overwrites `got`, so what is returned are the calls of the pass that entered the
    // calendar state. The loop watches the state and not the calls because an unknown result gets
    // there without making one.
    for (int i = 0; i < 6 && work()->state != kGmRootStateCalendar; ++i) got = step();
    return got;
  }

  KwlnTask* parent = nullptr;
  KwlnTask* root = nullptr;
};

TEST_F(GmRoot, CreationStartsTheCardCheckUnderTheGameRoot) {
  // No update has run yet, so this call came from gmRootCreateTask itself.
  EXPECT_EQ(calls(), std::vector<std::string>{"cardCheck"});
  EXPECT_STREQ(root->name, "game root");
  EXPECT_EQ(root->priority, 10u);
  EXPECT_EQ(root->parent, qz_h2g(parent));
  EXPECT_EQ(sCardCheck->parent, qz_h2g(root));
  const GmRootWork* w = work();
  EXPECT_EQ(w->flags, kGmRootActive);
  EXPECT_EQ(w->state, kGmRootStateCardCheck);
  EXPECT_EQ(w->task, qz_h2g(root));
  EXPECT_EQ(w->cardCheck, qz_h2g(sCardCheck));
  EXPECT_EQ(qz_h2g(kwlnTaskGetWorkData(root)), gmRootWork());
}

TEST_F(GmRoot, WaitsForTheCardCheckThenStartsTheOpeningWithFreshGameData) {
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(step().empty());
  EXPECT_EQ(work()->state, kGmRootStateCardCheck);
  end(sCardCheck);
  std::vector<std::string> got;
  // Stops at the first pass that makes a call. Both expected entries must therefore come from the
  // same pass, with the game data set up before the opening is created.
  for (int i = 0; i < 3 && got.empty(); ++i) got = step();
  EXPECT_EQ(got, (std::vector<std::string>{"kwlnInitGameData", "opening"}));
  EXPECT_EQ(sOpeningParent, root);
  EXPECT_EQ(work()->state, kGmRootStateOpening);
  EXPECT_EQ(work()->flags, kGmRootActive | kGmRootOpeningRunning);
  // While the opening runs the game root waits, whatever the result word says.
  gmRootSetResult(kGmRootLoadedGame);
  // The result word already names a loaded game here, yet the root must not act on it until the
  // opening task is gone.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(step().empty());
  EXPECT_EQ(work()->state, kGmRootStateOpening);
}

// Which calendar each opening result starts, in each scenario.
TEST_F(GmRoot, TheOpeningsResultPicksTheCalendar) {
  struct Case {
    uint32_t mode;
    uint32_t result;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {0, kGmRootLoadedGame, {"clndCreateTask"}},
      {0, kGmRootNewGame, {"func_00188670", "clndCreateNewGameTask"}},
      {1, kGmRootLoadedGame, {"clndCreateRurezCalendarTask 0"}},
      {1, kGmRootNewGame, {"func_0017d820 0", "clndCreateRurezCalendarTask 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " result " << c.result);
    // Each row needs a root that has not left the card check, so the fixture is rebuilt. The
    // scenario mode is set after SetUp, which puts it back to 0.
    TearDown();
    SetUp();
    datSetScenarioMode(c.mode);
    EXPECT_EQ(run_to_calendar(c.result), c.want);
    EXPECT_EQ(work()->result, c.result);
    EXPECT_EQ(work()->state, kGmRootStateCalendar);
    EXPECT_EQ(work()->calendar, qz_h2g(sCalendar));
    EXPECT_EQ(work()->flags, kGmRootActive | kGmRootCalendarRunning);
  }
}

TEST_F(GmRoot, AnUnknownResultGoesToTheCalendarStateWithoutACalendar) {
  // 7 matches none of the results in the table above, so no calendar factory is called, but the
  // state still advances.
  EXPECT_TRUE(run_to_calendar(7).empty());
  EXPECT_EQ(work()->state, kGmRootStateCalendar);
  EXPECT_EQ(sCalendar, nullptr);
  // No calendar lives, so the next update clears the running flag and starts the opening again.
  EXPECT_EQ(step(), (std::vector<std::string>{"kwlnInitGameData", "opening"}));
}

TEST_F(GmRoot, PlayTimeCountsInTheCalendarStateUnlessStoppedAndStaysAtItsMaximum) {
  run_to_calendar(kGmRootLoadedGame);
  // Read after the run rather than taken as 0, since updates on the way may already have counted.
  const int32_t start = datGetAuxData(kGmRootAuxPlayTime);
  step();
  step();
  EXPECT_EQ(datGetAuxData(kGmRootAuxPlayTime), start + 2);
  // With the flag set the update leaves the count alone, so it stays at start + 2.
  datSetFlag(kGmRootFlagPlayTimeStopped, 1);
  step();
  EXPECT_EQ(datGetAuxData(kGmRootAuxPlayTime), start + 2);
  datSetFlag(kGmRootFlagPlayTimeStopped, 0);
  // One below the largest int32_t: the first step reaches 0x7FFFFFFF and the second must leave it
  // there, where a plain increment would overflow.
  datSetAuxData(kGmRootAuxPlayTime, 0x7FFFFFFE);
  step();
  step();
  EXPECT_EQ(datGetAuxData(kGmRootAuxPlayTime), 0x7FFFFFFF);
}

TEST_F(GmRoot, AnEndedCalendarRestartsTheCalendarOrTheOpening) {
  run_to_calendar(kGmRootNewGame);
  // Set before the calendar ends, because the root chooses between calendar and opening once it
  // sees the calendar gone. The restart uses clndCreateTask although this run began as a new game.
  datSetFlag(kGmRootFlagRestartCalendar, 1);
  end(sCalendar);
  std::vector<std::string> got;
  for (int i = 0; i < 3 && got.empty(); ++i) got = step();
  EXPECT_EQ(got, (std::vector<std::string>{"func_00188660", "func_00188680", "clndCreateTask"}));
  EXPECT_EQ(work()->state, kGmRootStateCalendar);
  EXPECT_EQ(work()->calendar, qz_h2g(sCalendar));

  datSetFlag(kGmRootFlagRestartCalendar, 0);
  // sCalendar now names the restarted calendar, as the fake overwrote it, so this ends the second
  // one.
  end(sCalendar);
  // Without this the loop below would not run at all, since `got` still holds the calls of the
  // first restart.
  got.clear();
  for (int i = 0; i < 3 && got.empty(); ++i) got = step();
  EXPECT_EQ(got, (std::vector<std::string>{"kwlnInitGameData", "opening"}));
  EXPECT_EQ(work()->state, kGmRootStateOpening);
}

TEST_F(GmRoot, DestroyForgetsAndFreesTheWork) {
  // Read beforehand, because the address is needed for the comparison after gmRootWork() has
  // become 0.
  const GuestAddress w = gmRootWork();
  // Ending the parent takes the root with it, and the passes that follow give the destruction time
  // to finish. The freed list must then hold this one address exactly once.
  end(parent);
  for (int i = 0; i < 3; ++i) step();
  EXPECT_EQ(gmRootWork(), 0u);
  EXPECT_EQ(engine_standin::state().freed, std::vector<GuestAddress>{w});
  gmRootUpdate();  // without a work: only the report
}

TEST_F(GmRoot, NoWorkMeansNoGameRoot) {
  engine_standin::state().fail = true;
  calls().clear();
  EXPECT_EQ(gmRootCreateTask(parent), nullptr);
  EXPECT_TRUE(calls().empty());
}

}  // namespace
