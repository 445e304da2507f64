// Waits over frames with a bound: a fault that never lets the awaited state come fails the case,
// naming it and the step it waited for, instead of hanging the run.
#pragma once
#include <gtest/gtest.h>

#include <string>

namespace test_support {

// The running case as "Suite.Case" (a parameterised case with its parameter's name).
inline std::string running_case() {
  const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
  return t ? std::string(t->test_suite_name()) + "." + t->name() : std::string("(no case)");
}

// Runs `frame` while `done` does not hold, at most `limit` times: the frames run, or -1 after a
// failure naming the case and `step`.
template <class Done, class Frame>
int frames_until(Done done, Frame frame, int limit, const char* step) {
  int n = 0;
  for (; !done(); ++n) {
    if (n == limit) {
      ADD_FAILURE() << running_case() << ": " << step << ": not reached after " << limit << " frames";
      return -1;
    }
    frame();
  }
  return n;
}

}  // namespace test_support
