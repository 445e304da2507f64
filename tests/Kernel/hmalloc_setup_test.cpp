// The boot data-set set-up tasks over recording loader creators, and the pad-driven data-set
// choice.
#include "Kernel/hmalloc_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Main/dat.h"
#include "engine_standin.h"
#include "task_fixture.h"

namespace {

// The loader creators are plain function pointers and can't carry state, so they record what ran
// in these function-local statics. SetUp empties both lists before each test.
std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}
std::vector<KwlnTask*>& loaders() {
  static std::vector<KwlnTask*> l;
  return l;
}
GuestAddress idle_update(KwlnTask*) { return 0; }
// Each N gives a separate function of the same pointer type. The log entry holds N and the
// parent's name, as in "loader0 HonpenFileSetup", so one string shows both which loader ran and
// who started it.
template <int N>
KwlnTask* fake_loader(KwlnTask* parent) {
  calls().push_back("loader" + std::to_string(N) + (parent ? " " + std::string(parent->name) : ""));
  // The idle update never ends the task by itself, so a test decides when a loader is finished by
  // destroying it.
  KwlnTask* t = kwlnTaskCreate(nullptr, ("loader" + std::to_string(N)).c_str(), 4300, idle_update, nullptr, nullptr);
  loaders().push_back(t);
  return t;
}
KwlnTask* no_loader(KwlnTask*) {
  calls().push_back("none");
  return nullptr;
}
// Null ends each list. The numbers 0 to 2 and 3 to 5 don't overlap, so the log also shows which
// list was used.
const HmallocLoaderCreator kHonpen[] = {fake_loader<0>, fake_loader<1>, fake_loader<2>, nullptr};
const HmallocLoaderCreator kGojitudan[] = {fake_loader<3>, fake_loader<4>, fake_loader<5>, nullptr};
// A set-up that moved on past the failed first entry would show up as "loader1" in the log.
const HmallocLoaderCreator kStuck[] = {no_loader, fake_loader<1>, nullptr};

class DataSetSetup : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    hmallocUseLoaders(kHonpen, kGojitudan);
    calls().clear();
    loaders().clear();
    // 7 is neither of the modes the set-ups write (0 and 1), so an untouched mode can be told from
    // one that was set.
    datSetScenarioMode(7);
  }
  void TearDown() override { hmallocUseLoaders(nullptr, nullptr); }
  static void step() { kwlnTaskMain(); }
  // The pad as read each tick; the task pass hands it to each task as gPads.
  static HPadRecord* pad() { return qz_guest_ptr<HPadRecord>(kwln::kWorkPads); }
  // Updates until `task` is gone, at most `limit`; how many it took (-1: still there).
  static int updates_until_gone(KwlnTask* task, int limit = 40) {
    for (int i = 1; i <= limit; ++i) {
      step();
      if (!kwlnTaskExists(task)) return i;
    }
    return -1;
  }
};

TEST_F(DataSetSetup, EachSetUpRunsItsThreeLoadersInTurnAndSetsTheScenarioMode) {
  struct Case {
    KwlnTask* (*create)();
    const char* name;
    uint32_t mode;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {hmallocCreateHonpenFileSetupTask, "HonpenFileSetup", 0,
       {"loader0 HonpenFileSetup", "loader1 HonpenFileSetup", "loader2 HonpenFileSetup"}},
      {hmallocCreateGojitudanFileSetupTask, "GojitudanFileSetup", 1,
       {"loader3 GojitudanFileSetup", "loader4 GojitudanFileSetup", "loader5 GojitudanFileSetup"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls().clear();
    loaders().clear();
    KwlnTask* setup = c.create();
    ASSERT_NE(setup, nullptr);
    EXPECT_STREQ(setup->name, c.name);
    EXPECT_EQ(setup->parent, 0u);
    EXPECT_EQ(datGetScenarioMode(), c.mode);
    for (size_t n = 1; n <= 3; ++n) {
      // Allows up to four passes for loader n to appear, but stops at the first one that brings
      // it.
      for (int i = 0; i < 4 && calls().size() < n; ++i) step();
      ASSERT_EQ(calls().size(), n);
      // The next loader waits for this one to end.
      for (int i = 0; i < 3; ++i) step();
      EXPECT_EQ(calls().size(), n);
      kwlnTaskDestroyWithHierarchy(loaders().back());
    }
    EXPECT_EQ(calls(), c.want);
    EXPECT_GT(updates_until_gone(setup), 0);
    EXPECT_EQ(calls().size(), 3u);
  }
}

TEST_F(DataSetSetup, ALoaderThatCannotBeMadeLeavesTheSetUpWaiting) {
  hmallocUseLoaders(kStuck, kGojitudan);
  KwlnTask* setup = hmallocCreateHonpenFileSetupTask();
  // Ten passes with a single "none" in the log mean the failed creator is neither called again nor
  // skipped.
  EXPECT_EQ(updates_until_gone(setup, 10), -1);
  EXPECT_EQ(calls(), std::vector<std::string>{"none"});
}

TEST_F(DataSetSetup, NoWorkMeansNoTaskAndTheModeStays) {
  engine_standin::state().fail = true;
  EXPECT_EQ(hmallocCreateHonpenFileSetupTask(), nullptr);
  EXPECT_EQ(hmallocCreateChoiceDataFileSetupTask(), nullptr);
  // Still the 7 from SetUp: a creation that fails must not switch the mode.
  EXPECT_EQ(datGetScenarioMode(), 7u);
}

// Up or down repeat steps flip the choice; other buttons do not; cross starts the set-up.
TEST_F(DataSetSetup, TheChoiceFlipsOnUpAndDownAndStartsTheChosenSetUp) {
  KwlnTask* choice = hmallocCreateChoiceDataFileSetupTask();
  ASSERT_NE(choice, nullptr);
  auto* w = static_cast<HmallocChoiceWork*>(kwlnTaskGetWorkData(choice));
  for (int i = 0; i < 3 && w->state != 1; ++i) step();
  ASSERT_EQ(w->state, 1u);
  const struct {
    uint16_t repeat;
    // The choice goes 0, 1, 1, 0, 0, 0, 1. 0x4000 takes it both from 1 to 0 and from 0 to 1, so it
    // toggles instead of selecting a fixed entry. The last press leaves 1, which is why the
    // Gojitudan set-up is expected below.
    uint32_t choice;
  } presses[] = {{0x1000, 1}, {0x0000, 1}, {0x4000, 0}, {0x0020, 0}, {0x8000, 0}, {0x4000, 1}};
  for (const auto& p : presses) {
    pad()->repeat = p.repeat;
    step();
    EXPECT_EQ(w->choice, p.choice) << std::hex << p.repeat;
  }
  // Clears the last repeat bit so the confirming pass doesn't flip the choice again.
  pad()->repeat = 0;
  pad()->pressed = 0x0040;
  step();
  pad()->pressed = 0;
  EXPECT_EQ(w->state, 2u);
  KwlnTask* setup = kwlnTaskGetTaskByName("GojitudanFileSetup");
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(w->setup, qz_h2g(setup));
  EXPECT_EQ(datGetScenarioMode(), 1u);
  // The choice ends once its set-up is ending.
  for (int n = 0; n < 3; ++n) {
    // Steps until loader n exists, since back() needs a non-empty list and must give the new
    // loader, not the one already destroyed.
    for (int i = 0; i < 4 && loaders().size() <= static_cast<size_t>(n); ++i) step();
    kwlnTaskDestroyWithHierarchy(loaders().back());
  }
  EXPECT_GT(updates_until_gone(choice), 0);
  EXPECT_FALSE(kwlnTaskExists(setup));
}

}  // namespace
