// The battle tutorials over recording stand-ins for the data store, the tutorial files, the cut-in
// player and a message window that runs each message one frame and then reads scripted answers:
// whole conversations of both tutorials, their waits, and their records' life cycle.
#include "Main/Battle/Cmd/bp_tut.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/Battle/Panel/bs_root.h"

namespace bp_tut_test {

constexpr GuestAddress kFiles = 0x1D00000, kTasks = 0x1D10000, kBlock = 0x1D20000;

std::vector<std::string> ev;
// The scripted replies, taken one per question. busy is how many more polls the message window
// reports itself as running.
std::deque<int32_t> answers;
int busy = 0;
uint32_t scenarioMode = 0;
int32_t archivePending = 0;
bool readyOnCreate = true;
int tasksMade = 0;
// Both are indexed by task number in order of creation: ready says that a cut-in has finished
// reading, alive that its task still exists. readyOnCreate gives a new task its first ready value.
std::vector<bool> ready, alive;
std::vector<std::pair<std::string, int>> asserts;

void rec(const std::string& s) { ev.push_back(s); }
std::string n(int64_t v) { return std::to_string(v); }
// This and the next function undo the address arithmetic, so that the log can name a file or a
// task by number.
int file_index(GuestAddress a) { return static_cast<int>((a - kFiles) / 0x100); }
int task_index(const KwlnTask* t) { return static_cast<int>((qz_h2g(t) - kTasks) / 0x100); }

// Built once by a function called on the spot. The log entries made here are what the
// conversations are compared with; the polling calls leave none, so waiting frames do not show.
const BpTutCalls kStandIns = [] {
  BpTutCalls k{};
  k.set_flag = [](int32_t f, int32_t v) { rec("flag " + n(f) + "=" + n(v)); };
  k.scenario_mode = [] { return scenarioMode; };
  k.request_archive = [] { rec("archive"); };
  k.archive_pending = [] { return archivePending; };
  k.message_file = [](int32_t i) { return qz_g2h(kFiles + 0x100 * static_cast<GuestAddress>(i)); };
  k.release_files = [] { rec("release"); };
  k.cutin_create = [](KwlnTask*, const uint16_t* key) {
    // The four key parts are written without a gap, so "4420" stands for 4, 4, 2, 0.
    rec("cutin " + n(key[0]) + n(key[1]) + n(key[2]) + n(key[3]));
    ready.push_back(readyOnCreate);
    alive.push_back(true);
    // The counter rises after its use, so the first cut-in is task 0 and matches the entries just
    // pushed to ready and alive.
    return qz_guest_ptr<KwlnTask>(kTasks + 0x100 * static_cast<GuestAddress>(tasksMade++));
  };
  k.cutin_ready = [](KwlnTask* t) { return static_cast<int32_t>(ready[task_index(t)]); };
  k.cutin_play = [](KwlnTask* t) { rec("play " + n(task_index(t))); };
  k.cutin_end = [](KwlnTask* t) {
    rec("end " + n(task_index(t)));
    alive[task_index(t)] = false;  // the player ends itself
  };
  k.task_exists = [](const KwlnTask* t) { return static_cast<int>(alive[task_index(t)]); };
  k.open_current = [](void* image) {
    rec("open " + n(file_index(qz_h2g(image))));
    return 1;
  };
  k.request_message = [](int32_t r) {
    rec("msg " + n(r));
    // One poll of open_state will find the message running, the next will find it done.
    busy = 1;
    return 1;
  };
  k.queue_choice = [](int32_t r) {
    rec("queue " + n(r));
    return 1;
  };
  k.default_choice = [](int32_t r) { rec("default " + n(r)); };
  // Not logged, since it runs in frame after frame, but its argument is checked at each call.
  k.update_current = [](int32_t close) { EXPECT_EQ(close, 1); };
  // Answers 2 and uses up one frame while busy is above 0, then 0.
  k.open_state = [] { return busy > 0 ? (--busy, 2) : 0; };
  // 255 means no answer yet. Once the script is used up it is given without end, so a conversation
  // that asks too often stays active and runs into the frame limit.
  k.choice = [] {
    if (answers.empty()) return 255;
    const int32_t a = answers.front();
    answers.pop_front();
    return a;
  };
  k.close_current = [](int32_t close) {
    rec("close");
    EXPECT_EQ(close, 1);
    return 1;
  };
  k.destroy_message = [] {
    rec("destroy");
    return 1;
  };
  k.assist_setup = [](GuestAddress image) {
    rec("assist " + n(file_index(image)));
    return 1;
  };
  k.assist_prompt = [](int32_t r) {
    rec("prompt " + n(r));
    // The prompt occupies the window for one poll, just as a message does.
    busy = 1;
    return 1;
  };
  return k;
}();

class BpTut : public ::testing::Test {
 protected:
  // Also called in the middle of tests to start over, so it resets all shared state itself and
  // does not rely on TearDown having run.
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    qz_guest_write32(kBpTutWork, 0);
    qz_guest_write32(kBpTutaWork, 0);
    ev.clear();
    answers.clear();
    busy = 0;
    scenarioMode = 0;
    archivePending = 0;
    readyOnCreate = true;
    tasksMade = 0;
    ready.clear();
    alive.clear();
    asserts.clear();
    // Keeps the source beside the line and filters nothing, so asserts from any module would
    // appear in the list.
    Q_AssertObserve([](const char* s, int line) { asserts.emplace_back(s, line); });
    // Installed before the records are bound, so the tutorials never run against the real services
    // here.
    bpTutUseCalls(&kStandIns);
    bpTutInit(qz_g2h(kBlock + bp_root::kBpTut));
    bpTutaInit(qz_g2h(kBlock + bp_root::kBpTuta));
  }
  void TearDown() override {
    bpTutUseCalls(nullptr);
    Q_AssertObserve(nullptr);
  }
  // Frames until the tutorial ends (at most 60).
  template <class Update, class Active>
  static int run(Update update, Active active) {
    int frames = 0;
    // The limit ends a conversation that is stuck; the log checks that follow then fail instead of
    // the test hanging.
    while (active() && frames < 60) {
      update();
      ++frames;
    }
    return frames;
  }
};

using Log = std::vector<std::string>;
// Joins pieces of expected log, so that the common opening and ending are written once.
Log cat(std::initializer_list<Log> parts) {
  Log out;
  for (const Log& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(BpTut, TacticsConversationsFollowTheAnswers) {
  const Log start = {"archive", "cutin 4420"};
  const Log end = {"close", "end 0", "destroy", "release"};
  struct Case {
    const char* name;
    int32_t topic;
    std::vector<int32_t> answers;
    Log log;  // after the start's seen flag
  };
  // The answers change their sense. At the opening 0 asks for the explanation and 1 declines;
  // after an explanation 1 asks for it again and 0 ends. So {0, 1, 0} in the last row means
  // explain, repeat, stop. The 255 in the first row costs a frame and leaves no entry.
  const Case cases[] = {
      {"declined at the opening, with a frame of no answer", 0, {255, 1},
       cat({start, {"open 0", "play 0", "msg 0", "queue 1", "default 0", "close", "msg 4"}, end})},
      {"explained once, then declined", 2, {0, 0},
       cat({start, {"open 0", "play 0", "msg 11", "queue 12", "default 0"},
            {"close", "msg 13", "queue 14", "default 0"}, {"close", "msg 15"}, end})},
      {"explained twice", 3, {0, 1, 0},
       cat({start, {"open 0", "play 0", "msg 16", "queue 17", "default 0"},
            {"close", "msg 18", "queue 19", "default 0"}, {"close", "msg 18", "queue 19", "default 0"},
            {"close", "msg 20"}, end})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows run within one test, so each needs its own clean log, task numbers and records.
    SetUp();
    answers.assign(c.answers.begin(), c.answers.end());
    func_002518b0(c.topic);
    EXPECT_EQ(FUN_002519d0(), 1);
    run(bpTutUpdate, FUN_002519d0);
    EXPECT_EQ(FUN_002519d0(), 0);
    // The seen flag is the base number plus the topic, and it is set before the archive is
    // requested.
    EXPECT_EQ(ev, cat({{"flag " + n(kBpTutSeenFlag + c.topic) + "=1"}, c.log}));
    // An answer left over would mean that the conversation ended before asking as often as it
    // should.
    EXPECT_TRUE(answers.empty());
  }
}

// Topic 1's explanation plays message 7, ends the cut-in, shows the demonstration prompt in the
// assist window, then asks again with message 8 and choice 9 beside a new cut-in; asking again
// repeats the round.
TEST_F(BpTut, TheDemonstrationTopicRestartsItsCutInAroundThePrompt) {
  // One round, with two placeholders: "end %" for the cut-in that is closed and "play #" for the
  // one made afterwards. The new cut-in is requested after the question is already open, so its
  // play comes last.
  const Log round = {"close", "msg 7",  "close",  "end %",    "destroy",    "assist 1", "prompt 0",
                     "close", "destroy", "open 0", "msg 8", "queue 9", "default 0", "cutin 4420", "play #"};
  const auto round_of = [&](int ended, int made) {
    Log r = round;
    for (std::string& s : r) {
      if (s == "end %") s = "end " + n(ended);
      if (s == "play #") s = "play " + n(made);
    }
    return r;
  };
  // Explain, explain again, stop: two full rounds.
  answers = {0, 1, 0};
  func_002518b0(1);
  run(bpTutUpdate, FUN_002519d0);
  // The opening plays cut-in 0. The first round ends 0 and plays 1, the second ends 1 and plays 2,
  // and the closing ends 2, which makes three tasks in all.
  const Log want = cat({{"flag 4872=1", "archive", "cutin 4420", "open 0", "play 0", "msg 5", "queue 6", "default 0"},
                        round_of(0, 1), round_of(1, 2), {"close", "msg 10", "close", "end 2", "destroy", "release"}});
  EXPECT_EQ(ev, want);
  EXPECT_EQ(tasksMade, 3);
}

TEST_F(BpTut, TheTacticsTutorialWaitsForItsFilesItsCutInAndItsEnd) {
  // Both conditions are held back, so the two loops below test one wait each: first the files,
  // then the cut-in.
  archivePending = 1;
  readyOnCreate = false;
  func_002518b0(0);
  ev.clear();
  for (int i = 0; i < 3; ++i) bpTutUpdate();
  archivePending = 0;
  for (int i = 0; i < 3; ++i) bpTutUpdate();
  EXPECT_TRUE(ev.empty());  // the cut-in is still reading
  ready[0] = true;
  bpTutUpdate();
  // The whole opening happens in the one frame that finds the cut-in ready.
  EXPECT_EQ(ev, (Log{"open 0", "play 0", "msg 0", "queue 1", "default 0"}));

  // The demonstration's prompt waits until the ended cut-in is gone, and the next round until the
  // new one has read.
  SetUp();
  answers = {0};
  func_002518b0(1);
  for (int i = 0; i < 4; ++i) bpTutUpdate();  // the opening, its answer, message 7 running
  ev.clear();
  // The player does not end at once this time.
  bpTutUseCalls(nullptr);
  // Static, so the table stays valid for as long as it is installed, until TearDown takes it out.
  static BpTutCalls lingering = kStandIns;
  // Logs the end but leaves alive set, so the task lives on until the test lets it go.
  lingering.cutin_end = [](KwlnTask* t) { rec("end " + n(task_index(t))); };
  lingering.cutin_create = [](KwlnTask* p, const uint16_t* key) {
    readyOnCreate = false;
    return kStandIns.cutin_create(p, key);
  };
  bpTutUseCalls(&lingering);
  bpTutUpdate();
  EXPECT_EQ(ev, (Log{"close", "end 0", "destroy"}));
  ev.clear();
  // The prompt must not open while the ended task still exists, so these frames pass without a
  // call.
  for (int i = 0; i < 3; ++i) bpTutUpdate();
  EXPECT_TRUE(ev.empty());
  alive[0] = false;
  bpTutUpdate();
  EXPECT_EQ(ev, (Log{"assist 1", "prompt 0"}));
  // The first of these two frames uses up the prompt's busy poll; the second closes it, asks the
  // next question and requests cut-in 1.
  bpTutUpdate();  // the prompt runs
  bpTutUpdate();
  ev.clear();
  for (int i = 0; i < 3; ++i) bpTutUpdate();
  EXPECT_TRUE(ev.empty());
  ready[1] = true;
  bpTutUpdate();
  // Nothing but the play is left to do: the question has been open since the cut-in was requested.
  EXPECT_EQ(ev, (Log{"play 1"}));
  EXPECT_EQ(FUN_002519d0(), 1);
}

TEST_F(BpTut, ATopicBeyondTheFourSetsNoFlagAndShowsNoOpening) {
  answers = {1};
  func_002518b0(4);
  run(bpTutUpdate, FUN_002519d0);
  // With no messages of its own, topic 4 still loads the files, plays its cut-in and takes an
  // answer. The answer 1 declines, and the ending then runs as usual, with one close for the
  // question and one for the end.
  EXPECT_EQ(ev, (Log{"archive", "cutin 4420", "open 0", "play 0", "default 0", "close", "close", "end 0", "destroy",
                     "release"}));
}

TEST_F(BpTut, BasicConversationsFollowTheAnswersAndTheScenario) {
  struct Case {
    const char* name;
    uint32_t scenario;
    std::vector<int32_t> answers;
    Log log;  // after the start
  };
  // Here 0 explains and 1 ends at both questions, unlike the tactics tutorial, so {0, 0, 1}
  // explains twice. The scenario version opens with message 5 in place of 0, and after its closing
  // message it shows prompt 8 in the assist window, hence the second destroy.
  const Case cases[] = {
      {"main story, declined", 0, {1},
       {"open 2", "msg 0", "queue 1", "default 0", "close", "msg 4", "close", "destroy", "release"}},
      // The repeat starts its cursor on the second answer; the first explanation leaves it.
      {"main story, explained twice", 0, {0, 0, 1},
       {"open 2", "msg 0", "queue 1", "default 0", "close", "msg 2", "queue 3", "close", "msg 2", "queue 3",
        "default 1", "close", "msg 4", "close", "destroy", "release"}},
      {"scenario, explained once", 1, {0, 1},
       {"open 2", "msg 5", "queue 1", "default 0", "close", "msg 6", "queue 3", "close", "msg 7", "close", "assist 2",
        "prompt 8", "close", "destroy", "destroy", "release"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Set after SetUp, which puts it back to 0.
    scenarioMode = c.scenario;
    answers.assign(c.answers.begin(), c.answers.end());
    bpTutaStart();
    EXPECT_EQ(bpTutaIsActive(), 1);
    run(bpTutaUpdate, bpTutaIsActive);
    EXPECT_EQ(bpTutaIsActive(), 0);
    EXPECT_EQ(ev, cat({{"flag 4870=1", "archive"}, c.log}));
    EXPECT_TRUE(answers.empty());
  }
}

TEST_F(BpTut, TheBasicTutorialWaitsForItsFiles) {
  archivePending = 1;
  bpTutaStart();
  ev.clear();
  for (int i = 0; i < 3; ++i) bpTutaUpdate();
  EXPECT_TRUE(ev.empty());
  // The phase does not move while the files are pending.
  EXPECT_EQ(bpTutaWork()->phase, 0);
  archivePending = 0;
  // One update is enough to open the conversation, since this tutorial has no cut-in to wait for.
  bpTutaUpdate();
  EXPECT_EQ(bpTutaWork()->phase, 1);
  EXPECT_EQ(ev, (Log{"open 2", "msg 0", "queue 1", "default 0"}));
}

TEST_F(BpTut, RecordsBindAndShutdownFlagsARunningTutorial) {
  // Each record lies at its own offset in one block, and each tutorial has its own pointer word.
  EXPECT_EQ(qz_guest_read32(kBpTutWork), kBlock + bp_root::kBpTut);
  EXPECT_EQ(qz_guest_read32(kBpTutaWork), kBlock + bp_root::kBpTuta);
  EXPECT_EQ(FUN_002519d0(), 0);
  EXPECT_EQ(bpTutaIsActive(), 0);
  bpTutUpdate();  // idle: nothing
  bpTutaUpdate();
  EXPECT_TRUE(ev.empty());
  func_002518b0(0);
  // The tutorial is still running, so the shutdown asserts, yet it unbinds the record all the
  // same.
  bpTutShutdown();
  EXPECT_EQ(asserts, (std::vector<std::pair<std::string, int>>{{"bp_tut", 73}}));
  EXPECT_EQ(qz_guest_read32(kBpTutWork), 0u);
  // Unbound, the operations only raise the hook.
  asserts.clear();
  ev.clear();
  func_002518b0(0);
  bpTutUpdate();
  EXPECT_EQ(FUN_002519d0(), 0);
  EXPECT_TRUE(ev.empty());
  // One assert for each of the three calls above, the query included; the query then answers 0, as
  // for an idle tutorial.
  EXPECT_EQ(asserts.size(), 3u);
  EXPECT_EQ(asserts[0], (std::pair<std::string, int>{"bp_tut", 57}));
}

}  // namespace bp_tut_test
