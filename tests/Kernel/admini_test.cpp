// The sequence administrator over a sequence table planted in guest memory, whose call, exit and
// check functions record what they are given.
#include "Kernel/admini.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/main.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"
#include "sg/sg_memory.h"
#include "fresh_process.h"
#include "task_fixture.h"

namespace {

constexpr GuestAddress kEngineArena = 0x1900000;
constexpr GuestAddress kFns = 0x1F02000;

struct Fakes {
  std::vector<std::string> log;
  int32_t exitResult[8] = {};
  int32_t checkResult[8] = {};
  uint32_t next = kEngineArena;
  std::vector<GuestAddress> freed;
};
// What `body` wrote to standard output, through a temporary file.
template <class F>
std::string stdout_of(F&& body) {
  fflush(stdout);
  FILE* tmp = tmpfile();
  const int saved = dup(1);
  dup2(fileno(tmp), 1);
  body();
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string out;
  rewind(tmp);
  char buf[256];
  for (size_t n; (n = fread(buf, 1, sizeof buf, tmp)) > 0;) out.append(buf, n);
  fclose(tmp);
  return out;
}

Fakes& fakes() {
  static Fakes f;
  return f;
}

void* engine_malloc(uint32_t size, uint32_t) {
  const GuestAddress a = fakes().next;
  fakes().next += (size + 15) & ~15u;
  return qz_g2h(a);
}
void engine_free(void* p) { fakes().freed.push_back(qz_h2g(p)); }

// "call<id> <restoring> <parameter bytes as text, or ->".
template <int Id>
void fake_call(int32_t restoring, void* params) {
  fakes().log.push_back("call" + std::to_string(Id) + " " + std::to_string(restoring) + " " +
                        (params ? std::string(static_cast<const char*>(params)) : std::string("-")));
}
template <int Id>
int32_t fake_exit() {
  fakes().log.push_back("exit" + std::to_string(Id));
  return fakes().exitResult[Id];
}
template <int Id>
int32_t fake_check() {
  fakes().log.push_back("check" + std::to_string(Id));
  return fakes().checkResult[Id];
}

template <int Id>
void plant_entry() {
  const GuestAddress fn = kFns + Id * 0x30;
  qz_fn_register_sig(fn, reinterpret_cast<const void*>(&fake_call<Id>), "vip");
  qz_fn_register_sig(fn + 0x10, reinterpret_cast<const void*>(&fake_exit<Id>), "i");
  qz_fn_register_sig(fn + 0x20, reinterpret_cast<const void*>(&fake_check<Id>), "i");
  const GuestAddress e = kAdminiSeqTable + Id * kAdminiSeqEntrySize;
  qz_guest_write32(e, fn);
  qz_guest_write32(e + 4, fn + 0x10);
  qz_guest_write32(e + 8, fn + 0x20);
}

class Admini : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    fakes() = Fakes{};
    qz_fn_register_sig(kFns + 0x800, reinterpret_cast<const void*>(&engine_malloc), "pii");
    qz_fn_register_sig(kFns + 0x810, reinterpret_cast<const void*>(&engine_free), "vp");
    qz_guest_write32(kSgMallocWord, kFns + 0x800);
    qz_guest_write32(kSgFreeWord, kFns + 0x810);
    // Entry 0 ("none") has no functions; 1 to 7 are recording fakes.
    std::memset(qz_g2h(kAdminiSeqTable), 0, kAdminiSeqCount * kAdminiSeqEntrySize);
    plant_entry<1>();
    plant_entry<2>();
    plant_entry<3>();
    plant_entry<4>();
    plant_entry<5>();
    plant_entry<6>();
    plant_entry<7>();
    task = adminiCreateTask();
    ASSERT_NE(task, nullptr);
    kwlnTaskMain();  // the task starts
    fakes().log.clear();
  }

  AdminiWork* work() const { return static_cast<AdminiWork*>(kwlnTaskGetWorkData(task)); }

  // One update; what the sequence functions did in it, joined by ", ".
  static std::string step() {
    fakes().log.clear();
    kwlnTaskMain();
    std::string s;
    for (const std::string& e : fakes().log) s += (s.empty() ? "" : ", ") + e;
    return s;
  }
  // Updates until the log is not empty (at most `limit`), giving the number of updates taken.
  static int steps_until_event(std::string* got, int limit = 20) {
    for (int i = 1; i <= limit; ++i) {
      *got = step();
      if (!got->empty()) return i;
    }
    return -1;
  }

  KwlnTask* task = nullptr;
};

struct Update {
  std::string events;
  int32_t now;
  int32_t next;
};

TEST_F(Admini, StartsEmptyAndRefusesASecondTask) {
  EXPECT_EQ(adminiCreateTask(), nullptr);
  const AdminiWork* w = work();
  EXPECT_EQ(w->flags, 0u);
  EXPECT_EQ(w->current, -1);
  EXPECT_EQ(w->requested, -1);
  EXPECT_EQ(w->position, 0);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(w->history[i], -1);
    EXPECT_EQ(w->marks[i], 0);
  }
  EXPECT_EQ(task->priority, 1u);
  EXPECT_STREQ(task->name, "admini");
  EXPECT_EQ(adminiGetNowSeqId(), -1);
  EXPECT_EQ(adminiGetNextSeqId(), -1);
  EXPECT_EQ(step(), "");  // nothing requested: it stays in the check state
}

// A request from nothing, the sequence polled until done, then the fall-back to sequence 0.
TEST_F(Admini, SwitchRunsCallThenChecksThenFallsBackToSequenceZero) {
  adminiChangeSeq(kAdminiSeqField, "AB", 3, 0);
  EXPECT_EQ(work()->flags, kAdminiChangePending);
  EXPECT_EQ(work()->paramSize, 3);
  const Update want[] = {
      {"", -1, 2},            // check: a change is pending
      {"", -1, 2},            // exit: nothing current
      {"", -1, 2},            // call: the delay of 1
      {"call2 0 AB", 2, -1},  // call with the copied block
      {"check2", 2, -1},
      {"check2", 2, -1},
  };
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(step(), want[i].events) << "update " << i;
    EXPECT_EQ(adminiGetNowSeqId(), want[i].now) << "update " << i;
    EXPECT_EQ(adminiGetNextSeqId(), want[i].next) << "update " << i;
  }
  EXPECT_EQ(work()->polls, 2u);
  fakes().checkResult[2] = 1;
  const Update after[] = {
      {"check2", 2, 0},  // passed: sequence 0 is requested
      {"exit2", -1, 0},  // exit 0: delay 1, nothing current between exit and call
      {"", -1, 0},       // the delay
      {"", 0, -1},       // sequence 0 has no functions
      {"", 0, -1},
  };
  for (size_t i = 0; i < std::size(after); ++i) {
    EXPECT_EQ(step(), after[i].events) << "update " << i;
    EXPECT_EQ(adminiGetNowSeqId(), after[i].now) << "update " << i;
    EXPECT_EQ(adminiGetNextSeqId(), after[i].next) << "update " << i;
  }
  EXPECT_EQ(work()->polls, 1u);  // reset at the call; sequence 0 is polled without a check function
  EXPECT_EQ(work()->position, 2);
  EXPECT_EQ(work()->history[1], 2);
  EXPECT_EQ(work()->history[2], 0);
  EXPECT_EQ(work()->flags, 0u);
}

// From a running sequence: the exit comes on the next update and the call r + 2 updates later.
TEST_F(Admini, ExitResultSetsTheCallDelayAndNegativeResultsRepeatTheExit) {
  struct Case {
    int32_t exitResult;
    int negativeExits;
    int updatesExitToCall;
  };
  const Case cases[] = {{0, 0, 2}, {1, 0, 3}, {3, 0, 5}, {0, 2, 2}, {2, 3, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "exit " << c.exitResult << " after " << c.negativeExits << " x -1");
    adminiChangeSeq(kAdminiSeqTest, nullptr, 0, 0);
    std::string got;
    steps_until_event(&got);
    ASSERT_EQ(got, "call1 0 -");
    fakes().exitResult[1] = -1;
    adminiChangeSeq(kAdminiSeqMap, nullptr, 0, 0);
    ASSERT_EQ(step(), "check1");  // the check state sees the request after its poll
    for (int i = 0; i < c.negativeExits; ++i) {
      EXPECT_EQ(step(), "exit1");
      EXPECT_EQ(adminiGetNowSeqId(), 1);
    }
    fakes().exitResult[1] = c.exitResult;
    EXPECT_EQ(step(), "exit1");
    EXPECT_EQ(adminiGetNowSeqId(), -1);
    EXPECT_EQ(steps_until_event(&got), c.updatesExitToCall);
    EXPECT_EQ(got, "call4 0 -");
    // Back to an idle state for the next case.
    adminiChangeSeq(kAdminiSeqNone, nullptr, 0, 0);
    fakes().exitResult[4] = 0;
    for (int i = 0; i < 6; ++i) step();
    ASSERT_EQ(adminiGetNowSeqId(), 0);
  }
}

TEST_F(Admini, TheSecondOfTwoRequestsInOneUpdateWins) {
  adminiChangeSeq(kAdminiSeqField, "first", 6, 0);
  const GuestAddress firstBlock = work()->params;
  adminiChangeSeq(kAdminiSeqDungeon, "second", 7, 0);
  EXPECT_EQ(fakes().freed, std::vector<GuestAddress>{firstBlock});
  std::string got;
  steps_until_event(&got);
  EXPECT_EQ(got, "call5 0 second");
  EXPECT_EQ(work()->paramSize, 7);
}

TEST_F(Admini, ACheckPassingOnItsFirstPollIsExitedOnTheNextUpdate) {
  fakes().checkResult[6] = 1;
  adminiChangeSeq(kAdminiSeqBattle, "req", 4, 0);
  std::string got;
  steps_until_event(&got);
  ASSERT_EQ(got, "call6 0 req");
  EXPECT_EQ(step(), "check6");
  EXPECT_EQ(adminiGetNextSeqId(), 0);
  EXPECT_EQ(step(), "exit6");
  EXPECT_EQ(work()->polls, 1u);
}

TEST_F(Admini, AForcedPassEndsTheSequenceWithoutPollingItsCheck) {
  adminiChangeSeq(kAdminiSeqField2, nullptr, 0, 0);
  std::string got;
  steps_until_event(&got);
  ASSERT_EQ(got, "call3 0 -");
  adminiForcePassedCheck();
  EXPECT_EQ(work()->flags & kAdminiCheckPassed, kAdminiCheckPassed);
  EXPECT_EQ(step(), "");  // no poll: sequence 0 is requested at once
  EXPECT_EQ(adminiGetNextSeqId(), 0);
  EXPECT_EQ(work()->flags & kAdminiCheckPassed, 0u);
  EXPECT_EQ(step(), "exit3");
}

// Eight calls move the history round once; each call clears its slot's mark.
TEST_F(Admini, HistoryAdvancesOneSlotPerCallAndWrapsAfterEight) {
  const int32_t ids[] = {1, 2, 3, 4, 5, 6, 7, 2, 3};
  for (int i = 0; i < 9; ++i) {
    adminiChangeSeq(ids[i], nullptr, 0, 0);
    std::string got;
    for (int n = 0; n < 10 && got.rfind("call", 0) != 0; ++n) steps_until_event(&got);  // past check and exit
    ASSERT_EQ(got, "call" + std::to_string(ids[i]) + " 0 -");
    EXPECT_EQ(work()->position, (i + 1) % 8) << "call " << i;
    EXPECT_EQ(work()->history[(i + 1) % 8], ids[i]) << "call " << i;
  }
  // The ninth call has overwritten the slot of the first (slot 1).
  EXPECT_EQ(work()->history[1], 3);
  EXPECT_EQ(work()->history[0], 2);
}

// A marked request returns to the sequence it left, with the restoring flag and no block.
TEST_F(Admini, AMarkedRequestReturnsToTheSequenceItLeft) {
  adminiChangeSeq(kAdminiSeqField, "fld", 4, 0);
  std::string got;
  steps_until_event(&got);
  ASSERT_EQ(got, "call2 0 fld");
  ASSERT_EQ(work()->position, 1);
  adminiChangeSeq(kAdminiSeqBattle, "btl", 4, 0x100 | 1);  // only the low byte counts
  EXPECT_EQ(work()->flags, kAdminiChangePending | kAdminiMarkForReturn);
  EXPECT_EQ(step(), "check2");
  EXPECT_EQ(step(), "exit2");
  steps_until_event(&got);
  ASSERT_EQ(got, "call6 0 btl");
  EXPECT_EQ(work()->marks[1], 1);  // the slot of the sequence left
  EXPECT_EQ(work()->position, 2);
  EXPECT_EQ(work()->flags, 0u);

  // The return prints through the game's printf, whose input-script copy has no body yet: run
  // the rest in a child where that trap continues.
  EXPECT_EXIT(
      {
        setenv("QZPC_TRAP_CONTINUE", "1", 1);
        qzpc_trap_configure();
        fakes().checkResult[6] = 1;
        std::string events;
        const std::string out = stdout_of([&] { events = step(); });
        CHILD_CHECK(events == "check6");
        CHILD_CHECK(out == "restore sequence!!\n");
        CHILD_CHECK(adminiGetNextSeqId() == 2);
        CHILD_CHECK(work()->params == 0u);
        CHILD_CHECK(work()->flags == (kAdminiChangePending | kAdminiStepBack));
        CHILD_CHECK(step() == "exit6");
        std::string call;
        steps_until_event(&call);
        CHILD_CHECK(call == "call2 1 -");
        CHILD_CHECK(work()->position == 1);
        CHILD_CHECK(work()->history[1] == 2);
        CHILD_CHECK(work()->marks[1] == 0);
        CHILD_CHECK(work()->flags == 0u);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Admini, AnUnmarkedRequestClearsAnEarlierMarkRequest) {
  adminiChangeSeq(kAdminiSeqField, nullptr, 0, 1);
  adminiChangeSeq(kAdminiSeqField, nullptr, 0, 0x100);  // low byte 0
  EXPECT_EQ(work()->flags, kAdminiChangePending);
}

TEST_F(Admini, DestroyExitsTheCurrentSequenceAndFreesBlockAndWork) {
  adminiChangeSeq(kAdminiSeqDungeon, "dg", 3, 0);
  std::string got;
  steps_until_event(&got);
  ASSERT_EQ(got, "call5 0 dg");
  const GuestAddress block = work()->params;
  const GuestAddress w = qz_h2g(work());
  fakes().log.clear();
  adminiDestroyTask(task);
  EXPECT_EQ(fakes().log, std::vector<std::string>{"exit5"});
  EXPECT_EQ(fakes().freed, (std::vector<GuestAddress>{block, w}));
}

TEST_F(Admini, AccessorsWithoutTheTaskChangeNothing) {
  kwlnTaskDestroyWithHierarchy(task);
  kwlnTaskMain();
  kwlnTaskMain();
  ASSERT_EQ(kwlnTaskGetTaskByName("admini"), nullptr);
  EXPECT_EQ(adminiGetNowSeqId(), -1);
  EXPECT_EQ(adminiGetNextSeqId(), -1);
  adminiChangeSeq(2, "x", 2, 0);
  adminiForcePassedCheck();
}

}  // namespace
