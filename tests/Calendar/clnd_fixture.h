// Guest state for the calendar's tests: the kernel's task system over a test arena, the engine's
// memory stand-in, and recording stand-ins for every call of the calendar into other subsystems.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Calendar/calendar.h"
#include "Calendar/clnd_task.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/dat.h"

namespace clnd_test {

// What the stand-ins answer and what they saw.
struct Outside {
  std::vector<std::string> calls;
  int32_t now_seq = 0;
  int32_t due_event = -1;             // what the scheduled-event search answers
  bool process = false;               // whether the slot process starts a task
  bool start_day_task = false;        // whether the day opening starts a task
  int32_t display_word0 = 2;          // the new display's state word (2 idle)
  KwlnTask* display = nullptr;
  KwlnTask* movie_parent = nullptr;
  KwlnTask* last_started = nullptr;   // the last task a stand-in started
  std::vector<uint32_t> last_block;   // the last sequence change's block, in 32-bit words
  std::vector<uint8_t> last_block_bytes;
};
inline Outside& outside() {
  static Outside o;
  return o;
}
inline void note(const std::string& s) { outside().calls.push_back(s); }

inline GuestAddress idle_update(KwlnTask*) { return 0; }
inline KwlnTask* started(const char* name, KwlnTask* parent) {
  return outside().last_started = kwlnTaskCreate(parent, name, 20, idle_update, nullptr, nullptr);
}

inline void change_seq(int32_t id, const void* block, uint32_t size) {
  note("seq " + std::to_string(id) + " size " + std::to_string(size));
  outside().last_block.assign(size / 4, 0);
  if (block && size) std::memcpy(outside().last_block.data(), block, size / 4 * 4);
  const auto* b = static_cast<const uint8_t*>(block);
  outside().last_block_bytes.assign(b, b + (block ? size : 0));
}
inline KwlnTask* movie_idle(KwlnTask* parent) {
  note("movie idle");
  outside().movie_parent = parent;
  return started("H_SfdPlay", parent);
}
inline KwlnTask* day_parts(KwlnTask* parent) {
  note("create display");
  auto* w = static_cast<int32_t*>(sg_calloc(1, 416, 0x40000));
  w[0] = outside().display_word0;
  return outside().display = kwlnTaskCreate(parent, "H_DayPartsDraw", 7381, idle_update, nullptr, w);
}
inline int32_t& display_word0() { return static_cast<int32_t*>(kwlnTaskGetWorkData(outside().display))[0]; }

constexpr ClndCalls kStandIns = {
    change_seq,
    [] { return outside().now_seq; },
    movie_idle,
    day_parts,
    [](KwlnTask* d, int32_t a) { note(std::string("reset ") + (d == outside().display ? "display " : "? ") + std::to_string(a)); },
    [](KwlnTask* d, int32_t a) { note(std::string("update ") + (d == outside().display ? "display " : "? ") + std::to_string(a)); },
    [](const char* line) { note(std::string("console ") + line); },
    [](const char* line) { note(std::string("log ") + line); },
    [] {
      note("find event");
      return outside().due_event;
    },
    [](KwlnTask* cal, int32_t i) {
      note("exec event " + std::to_string(i));
      return started("event", cal);
    },
    [](KwlnTask* cal, int32_t slot) -> KwlnTask* {
      note("process " + std::to_string(slot));
      return outside().process ? started("comuTimerProcess", cal) : nullptr;
    },
    [](KwlnTask* cal, int32_t major, int32_t minor) {
      note("field root " + std::to_string(major) + " " + std::to_string(minor));
      return started("field root", cal);
    },
    [] { note("roll fatigue"); },
    [] { note("friend equip"); },
    [](KwlnTask* cal) -> KwlnTask* {
      note("start day");
      return outside().start_day_task ? started("everyday", cal) : nullptr;
    },
    [] { note("party conditions"); },
    [] { note("holiday flags"); },
    [] { note("scheduled conditions"); },
};

class ClndTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    outside() = Outside{};
    qz_guest_write32(kClndHandleWord, 0);
    datSetScenarioMode(0);
    datClearFlagAll();
    datSetSkipToTarget(0);
    datSetDaysSkipTarget(0);
    datSetTimeSkipTarget(0);
    datSetDaysSinceApr5(1);  // Monday 6 April
    datSetTime(0);
    clndUseCalls(&kStandIns);
  }
  void TearDown() override { clndUseCalls(nullptr); }

  static KwlnTask* calendar() {
    const GuestAddress a = qz_guest_read32(kClndHandleWord);
    return a ? qz_guest_ptr<KwlnTask>(a) : nullptr;
  }
  static ClndWork* work() { return static_cast<ClndWork*>(kwlnTaskGetWorkData(calendar())); }
  // One update of the calendar; the calls it made.
  static std::vector<std::string> update(GuestAddress* result = nullptr) {
    outside().calls.clear();
    const GuestAddress r = clndUpdateTask(calendar());
    if (result) *result = r;
    return outside().calls;
  }
  // Updates until the calendar reaches `state` (at most `limit` updates); the number taken.
  static int run_to(int32_t state, int limit = 40) {
    int n = 0;
    while (work()->state != state && n < limit) {
      update();
      ++n;
    }
    EXPECT_EQ(work()->state, state);
    return n;
  }
  // A calendar with its display made and idle, about to run the current slot's sequence.
  static void at_slot_start() {
    ASSERT_NE(clndCreateNewGameTask(), nullptr);
    run_to(clnd_state::kRunSlot);
    outside().calls.clear();
  }
};

using Calls = std::vector<std::string>;

}  // namespace clnd_test
