// The boot memory-card check "BootupCheckMemcard", run by the task pass over recording stand-ins
// of the memory-card services (window, messages, answers and the boot area check).
#include "Calendar/bootup_memcard.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Calendar/calendar.h"

namespace {

struct Card {
  std::vector<std::string> calls;
  std::deque<int32_t> results;  // what the area check steps answer (0 when used up)
  std::deque<int32_t> answers;  // what the polls answer (0 when used up)
  KwlnTask* window = nullptr;
  bool no_window = false;
};
Card& card() {
  static Card c;
  return c;
}
// An empty queue answers 0, which the check takes as "still running" from a step and "no answer
// yet" from a poll, so a test scripts only the values that matter.
int32_t take(std::deque<int32_t>& q) {
  if (q.empty()) return 0;
  const int32_t v = q.front();
  q.pop_front();
  return v;
}
// Compares addresses without touching the task. A call made with a different window gets a "?" in
// its log line, so the exact comparisons in the tests fail on it.
bool shown(KwlnTask* w) { return w == card().window; }

GuestAddress idle(KwlnTask*) { return 0; }

// The entries are positional: create window, show message, poll answer, close, reset, area check
// step. Their order must follow the fields of BootupMemcardCalls.
constexpr BootupMemcardCalls kStandIns = {
    [](KwlnTask* parent, int32_t variant) -> KwlnTask* {
      card().calls.push_back("window " + std::to_string(variant));
      if (card().no_window) return nullptr;
      // A real task under the check, not a dummy pointer, so the tests can look at its parent and
      // see it go when the check ends.
      return card().window = kwlnTaskCreate(parent, "mcWNDProcDraw", 7369, idle, nullptr, nullptr);
    },
    [](KwlnTask* w, int32_t id) { card().calls.push_back((shown(w) ? "show " : "show? ") + std::to_string(id)); },
    [](KwlnTask* w) {
      const int32_t a = take(card().answers);
      card().calls.push_back((shown(w) ? "poll " : "poll? ") + std::to_string(a));
      return a;
    },
    [](KwlnTask* w) { card().calls.push_back(shown(w) ? "close" : "close?"); },
    [] { card().calls.push_back("reset"); },
    [] {
      const int32_t r = take(card().results);
      card().calls.push_back("step " + std::to_string(r));
      return r;
    },
};

class BootupMemcard : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    card() = Card{};
    bootupMemcardUseCalls(&kStandIns);
    game_root_ = make("game root", 10);
  }
  void TearDown() override { bootupMemcardUseCalls(nullptr); }

  KwlnTask* create() { return check_ = bootupCheckMemcardCreateTask(game_root_); }
  // One task pass; the services' calls made in it.
  std::vector<std::string> frame() {
    // Emptied before the pass, so the returned list holds this frame's calls alone and an empty
    // list means a silent frame.
    card().calls.clear();
    pass();
    return card().calls;
  }
  // Passes until the check has ended (its state is 3, ending) or `limit` passes; the number made.
  int run_to_end(int limit) {
    // The state is read after the pass, so the frame in which the check ends is counted too. -1
    // means that it was still going after `limit` passes.
    for (int n = 1; n <= limit; ++n) {
      frame();
      if (kwlnTaskGetState(check_) == 3) return n;
    }
    return -1;
  }
  // The show, one silent second, the reset and the frame of the area check's first step.
  void expect_wait_and_first_step(const std::vector<std::string>& step) {
    // Takes 62 frames: the show, 59 silent ones, the reset on the 60th frame after the show, and
    // the step on the 61st. A failed ASSERT in the loop leaves this helper only, and the calling
    // test goes on.
    EXPECT_EQ(frame(), std::vector<std::string>{"show 15"});
    for (int i = 0; i < 59; ++i) ASSERT_TRUE(frame().empty()) << i;
    EXPECT_EQ(frame(), std::vector<std::string>{"reset"});
    EXPECT_EQ(frame(), step);
  }
  // Usable only while the check's task exists; a test that outlives the task must save the address
  // first.
  BootupMemcardWork* work() const { return static_cast<BootupMemcardWork*>(kwlnTaskGetWorkData(check_)); }

  KwlnTask* game_root_ = nullptr;
  KwlnTask* check_ = nullptr;
};

TEST_F(BootupMemcard, IsAChildOfTheGameRootAtPriority4207WithZeroedEngineWork) {
  ASSERT_NE(create(), nullptr);
  EXPECT_STREQ(check_->name, "BootupCheckMemcard");
  EXPECT_EQ(check_->parent, qz_h2g(game_root_));
  EXPECT_EQ(check_->priority, 4207u);
  const GuestAddress w = qz_h2g(work());
  EXPECT_TRUE(w >= engine_standin::kArena && w < engine_standin::state().next);
  // The OR is 0 only if all three fields are 0.
  EXPECT_EQ(work()->state | work()->result | work()->counter, 0);
  EXPECT_EQ(work()->window, 0u);
  // Under a parent that already holds a priority from the base, one above it.
  KwlnTask* above = make("display", 4300, game_root_);
  KwlnTask* second = bootupCheckMemcardCreateTask(above);
  ASSERT_NE(second, nullptr);
  // The parent decides the priority: under the game root at 10 the check gets 4207, but under a
  // parent at 4300 it gets 4301.
  EXPECT_EQ(second->priority, 4301u);
}

TEST_F(BootupMemcard, WithoutEngineMemoryThereIsNoCheck) {
  engine_standin::state().fail = true;
  EXPECT_EQ(create(), nullptr);
  EXPECT_EQ(kwlnTaskGetTaskByName("BootupCheckMemcard"), nullptr);
}

TEST_F(BootupMemcard, ASuccessfulCheckEndsSixtyOneFramesAfterTheFirstMessage) {
  create();
  card().results = {100};
  EXPECT_EQ(frame(), std::vector<std::string>{"window 1"});
  EXPECT_EQ(work()->window, qz_h2g(card().window));
  EXPECT_EQ(card().window->parent, qz_h2g(check_));
  EXPECT_EQ(frame(), std::vector<std::string>{"show 15"});
  // Counted from the frame after the show: 59 silent, 1 reset and 1 step make 61. The close falls
  // in the same frame as the step that answered 100, so it adds none.
  EXPECT_EQ(run_to_end(100), 61);
  EXPECT_EQ(card().calls, (std::vector<std::string>{"step 100", "close"}));
  EXPECT_EQ(work()->result, 100);
}

TEST_F(BootupMemcard, ARunningCheckIsSteppedEachFrameUntilItAnswers) {
  create();
  card().results = {0, 0, 0, 100};
  frame();
  // The helper uses up the first 0; the two frames below take the other zeros and the last one the
  // 100. The wait and the reset are not repeated between steps.
  expect_wait_and_first_step({"step 0"});
  EXPECT_EQ(frame(), std::vector<std::string>{"step 0"});
  EXPECT_EQ(frame(), std::vector<std::string>{"step 0"});
  EXPECT_EQ(frame(), (std::vector<std::string>{"step 100", "close"}));
  EXPECT_EQ(kwlnTaskGetState(check_), 3);
}

// A failure shows its message and waits for the answer; answer 1 closes it and ends the check.
struct Failure {
  int32_t result;
  int32_t message;
};
class BootupMemcardFailure : public BootupMemcard, public ::testing::WithParamInterface<Failure> {};

TEST_P(BootupMemcardFailure, ShowsItsMessageAndEndsOnAnswerOne) {
  create();
  // One result is enough, since the area check is not stepped again once it has failed.
  card().results = {GetParam().result};
  card().answers = {0, 0, 1};
  frame();
  expect_wait_and_first_step({"step " + std::to_string(GetParam().result)});
  // The message comes one frame after the failed step, and polling starts one frame after the
  // message.
  EXPECT_EQ(frame(), std::vector<std::string>{"show " + std::to_string(GetParam().message)});
  EXPECT_EQ(frame(), std::vector<std::string>{"poll 0"});
  EXPECT_EQ(frame(), std::vector<std::string>{"poll 0"});
  EXPECT_EQ(frame(), (std::vector<std::string>{"poll 1", "close"}));
  EXPECT_EQ(kwlnTaskGetState(check_), 3);
}
// -6 has a message of its own, 21; the other failures here share 16. The values 1 and 101 sit
// right beside 0 (running) and 100 (success), so a check that took a range instead of the exact
// value would fail.
INSTANTIATE_TEST_SUITE_P(Results, BootupMemcardFailure,
                         ::testing::Values(Failure{-6, 21}, Failure{-1, 16}, Failure{-7, 16}, Failure{1, 16},
                                           Failure{101, 16}));

TEST_F(BootupMemcard, AnswerTwoStartsOverWithTheFirstMessageAndANewSecond) {
  create();
  card().results = {-6, 100};
  card().answers = {2};
  frame();
  expect_wait_and_first_step({"step -6"});
  EXPECT_EQ(frame(), std::vector<std::string>{"show 21"});
  EXPECT_EQ(frame(), std::vector<std::string>{"poll 2"});
  // The helper expects "show 15" at once, with no "close" or "window 1" before it: starting over
  // keeps the same window.
  expect_wait_and_first_step({"step 100", "close"});
  EXPECT_EQ(kwlnTaskGetState(check_), 3);
}

TEST_F(BootupMemcard, TheEndedCheckTakesItsWindowWithItAndFreesItsWork) {
  create();
  card().results = {100};
  run_to_end(100);
  // Both addresses are saved while the tasks exist, because work() reads through the check's task,
  // which the passes below remove.
  const GuestAddress w = qz_h2g(work());
  KwlnTask* window = card().window;
  for (int i = 0; i < 4; ++i) pass();
  EXPECT_EQ(kwlnTaskExists(check_), 0);
  EXPECT_EQ(kwlnTaskExists(window), 0);
  // Exactly one block is freed, the check's work, so a double free or a leak shows here.
  EXPECT_EQ(engine_standin::state().freed, std::vector<GuestAddress>{w});
  // The game root that polls for it goes on.
  EXPECT_NE(kwlnTaskExists(game_root_), 0);
}

TEST_F(BootupMemcard, WithoutAWindowTheCheckGivesWayAtOnce) {
  create();
  // Setting this after create() is early enough, because the window is asked for in the check's
  // first frame.
  card().no_window = true;
  testing::internal::CaptureStdout();
  // The whole frame is the one request: with no window there is no show and no close, and the
  // state is already 3 when the pass returns.
  EXPECT_EQ(frame(), std::vector<std::string>{"window 1"});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(kwlnTaskGetState(check_), 3);
  EXPECT_NE(out.find("bootupCheckMemcard: no memory-card window; the boot check is skipped\n"), std::string::npos)
      << out;
}

}  // namespace
