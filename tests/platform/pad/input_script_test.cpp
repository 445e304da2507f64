// Whether scripted input runs, and the log ring of the game's console lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "child.h"
#include "fresh_process.h"
#include "platform/guestlib/printf.h"
#include "platform/pad/input_script.h"
#include "platform/pad/input_script_ring.h"

namespace {

// Checks when scripted input turns itself on and what its log ring keeps. Each case runs in a
// child process, because the decision is made once from the environment and then kept. The
// children first mark it undecided and clear the variables, or force it on, then log lines and
// search the ring for them.
void unset_script_variables() {
  qzpc_input_script_set_active_for_test(-1);  // undecided, as in a fresh process
  unsetenv("QZPC_INPUT_SCRIPT");
  unsetenv("QZPC_INPUT_STATE_LOG");
  unsetenv("QZPC_RNG_LOAD");
}

TEST(InputScript, TheGamesPrintfGoesOnWithoutScriptVariables) {
  const ChildRun r = child_with_stderr([] {
    unset_script_variables();
    // An empty script path and a state log of 0 both count as not asking, so input stays off and
    // the formatted line still reaches standard output.
    setenv("QZPC_INPUT_SCRIPT", "", 1);
    setenv("QZPC_INPUT_STATE_LOG", "0", 1);
    const std::string out = stdout_of([] { func_005225a8("hero %d\n", 7); });
    CHILD_CHECK(out == "hero 7\n");
    CHILD_CHECK(qzpc_input_script_active() == 0);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST(InputScript, EachVariableThatAsksForScriptedInputTurnsItOn) {
  // The state log and the roll loading run without a script; a script path is loaded.
  const char* const asks[][2] = {{"QZPC_INPUT_STATE_LOG", "2"}, {"QZPC_RNG_LOAD", ""}};
  for (const auto& ask : asks) {
    const ChildRun r = child_with_stderr([&] {
      unset_script_variables();
      setenv(ask[0], ask[1], 1);
      // Logged before anything asks whether input is active, so this call has to make the decision
      // itself and still keep its line.
      qzpc_input_script_log_line("a line");
      CHILD_CHECK(qzpc_input_script_active() == 1);
      CHILD_CHECK(qzpc_input_script_ring_find("a line", 0) == 1);
    });
    EXPECT_EQ(r.status, 0) << ask[0] << r.err;
    EXPECT_EQ(r.err, "") << ask[0];
  }
  const ChildRun r = child_with_stderr([] {
    unset_script_variables();
    setenv("QZPC_INPUT_SCRIPT", "no-such-run.txt", 1);
    qzpc_input_script_log_line("a line");
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "qzpc: INPUT_SCRIPT: cannot open no-such-run.txt\n");
}

TEST(InputScript, TheRingKeepsTheLast256LinesWithoutTheirLineEnds) {
  const ChildRun r = child_with_stderr([] {
    qzpc_input_script_set_active_for_test(1);
    qzpc_input_script_log_line(nullptr);
    qzpc_input_script_log_line("\r\n");
    qzpc_input_script_log_line("");
    // The mark counts stored lines; null, a bare line end and an empty string add none.
    CHILD_CHECK(qzpc_input_script_ring_mark() == 0);
    qzpc_input_script_log_line("battle start\r\n");
    CHILD_CHECK(qzpc_input_script_ring_mark() == 1);
    CHILD_CHECK(qzpc_input_script_ring_find("start", 0) == 1);
    CHILD_CHECK(qzpc_input_script_ring_find("start\r", 0) == 0);
    CHILD_CHECK(qzpc_input_script_ring_find("start", 1) == 0);  // not newer than the mark
    const std::string long_line(300, 'x');
    qzpc_input_script_log_line((long_line + "END").c_str());
    // A stored line is cut to 191 characters, so a search for 192 finds nothing.
    CHILD_CHECK(qzpc_input_script_ring_find(std::string(191, 'x').c_str(), 1) == 1);
    CHILD_CHECK(qzpc_input_script_ring_find(std::string(192, 'x').c_str(), 1) == 0);
    char line[32];
    for (int i = 0; i < 300; ++i) {
      snprintf(line, sizeof line, "line %03d;", i);
      qzpc_input_script_log_line(line);
    }
    // 302 lines in all: only the last 256 less one are searched: the 46 oldest are gone.
    CHILD_CHECK(qzpc_input_script_ring_find("battle", 0) == 0);
    CHILD_CHECK(qzpc_input_script_ring_find("line 043;", 0) == 0);
    // After the battle line and the long line, this is the 47th of 302, the oldest of the 256
    // kept.
    CHILD_CHECK(qzpc_input_script_ring_find("line 044;", 0) == 1);
    CHILD_CHECK(qzpc_input_script_ring_find("line 299;", 0) == 1);
  });
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
