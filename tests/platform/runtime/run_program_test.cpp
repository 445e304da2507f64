// The test helper that runs programs: exit status, separate output streams, environment, the
// bound of a run inside its test entry's time.
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hang_guard.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

// The pids a script wrote to `path`, one a line.
std::vector<pid_t> pids_in(const std::string& path) {
  std::istringstream in(read_file(path));
  std::vector<pid_t> pids;
  for (long pid; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
  return pids;
}

// Whether a process has ended: gone, or a zombie that nobody has reaped yet.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t name_end = line.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= line.size() || line[name_end + 2] == 'Z' ||
         line[name_end + 2] == 'X';
}

// Whether every one of `pids` has ended; a process sent SIGKILL may take a moment to go, so it is
// waited for (the guard only stops one that never goes).
bool all_ended(const std::vector<pid_t>& pids) {
  test_support::HangGuard guard("a killed process still running", std::chrono::seconds(60),
                                test_support::HangGuard::Clock::wall);
  for (pid_t pid : pids)
    while (!ended(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return true;
}

// A script that starts a process which keeps standard output and error open and never ends, a
// shell forked from it that does the same (as SDL shows its message box from a forked child),
// and a process started by that shell; it writes their pids to `pids` (three lines), says
// "started" on both streams, makes the file `pids`.said and then runs `then` ("wait": runs on;
// "": ends).
std::string leave_holders(const std::string& pids, const std::string& then) {
  return "sleep 100000 & echo $! >> '" + pids + "'; " +
         "( sleep 100000 & echo $! >> '" + pids + "'; while :; do sleep 1; done ) & echo $! >> '" + pids + "'; " +
         "while [ $(wc -l < '" + pids + "') -lt 3 ]; do sleep 0.01; done; echo started; echo started >&2; : > '" +
         pids + ".said'; " + then;
}

TEST(RunProgramTest, KeepsStreamsApartAndReportsHowTheProgramEnded) {
  struct Case {
    const char* script;
    int exit_code;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"echo one; echo two >&2", 0, "one\n", "two\n"},
      {"printf x; exit 7", 7, "x", ""},
      {"echo gone >&2; kill -TERM $$", 128 + 15, "", "gone\n"},
      {"read line; echo \"[$line]\"", 0, "[]\n", ""},  // standard input is empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const RunResult r = run_program("sh", {"-c", c.script});
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(RunProgramTest, DrainsBothStreamsPastThePipeBuffer) {
  // 1 MiB on each stream: a helper that read one stream to its end first would stall here.
  const RunResult r = run_program("sh", {"-c", "head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2; "
                                               "head -c 1048576 /dev/zero"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.size(), 2u * 1048576);
  EXPECT_EQ(r.err.size(), 1048576u);
}

TEST(RunProgramTest, SetsAndRemovesEnvironmentVariables) {
  setenv("RUN_PROGRAM_TEST_KEPT", "kept", 1);
  setenv("RUN_PROGRAM_TEST_GONE", "here", 1);
  setenv("RUN_PROGRAM_TEST_SET", "old", 1);
  const RunResult r = run_program(
      "sh", {"-c", "echo \"$RUN_PROGRAM_TEST_KEPT ${RUN_PROGRAM_TEST_GONE-unset} $RUN_PROGRAM_TEST_SET\"; env | grep -c '^RUN_PROGRAM_TEST_SET='"},
      {{"RUN_PROGRAM_TEST_SET", "new value"}}, {"RUN_PROGRAM_TEST_GONE"});
  unsetenv("RUN_PROGRAM_TEST_KEPT");
  unsetenv("RUN_PROGRAM_TEST_GONE");
  unsetenv("RUN_PROGRAM_TEST_SET");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "kept unset new value\n1\n");
}

TEST(RunProgramTest, AProgramThatCannotStartGives127) {
  const RunResult r = run_program("/nonexistent/program", {});
  EXPECT_EQ(r.exit_code, 127);
  EXPECT_NE(r.err.find("/nonexistent/program"), std::string::npos) << r.err;
}

// A program that leaves processes holding its output, and one that is killed while they hold
// it: the run ends with the program, ending everything it started, and returns what they wrote.
TEST(RunProgramTest, EndsEveryProcessTheProgramStartedAndReturnsOnceItEnds) {
  struct Case {
    const char* what;
    const char* then;
    RunLimits limits;
    int exit_code;
  };
  const Case cases[] = {
      {"the program ends by itself", "", RunLimits{}, 0},
      {"the program is killed at a line", "wait", RunLimits{"started"}, 128 + SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string pids = dir.file("pids");
    test_support::HangGuard guard(std::string("run_program: ") + c.what, std::chrono::seconds(120),
                                  test_support::HangGuard::Clock::wall);
    const RunResult r = run_program("sh", {"-c", leave_holders(pids, c.then)}, {}, {}, c.limits);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.out, "started\n");
    EXPECT_EQ(r.err, "started\n");
    ASSERT_EQ(pids_in(pids).size(), 3u);
    EXPECT_TRUE(all_ended(pids_in(pids)));
  }
}

// The same on a terminal: the program ends by itself, is stopped by a signal, or is killed when
// its time is up (once its processes are up: the stop condition waits for them), while the
// processes it started keep the terminal.
TEST(RunOnTerminalTest, EndsEveryProcessTheProgramStartedAndReturnsOnceItEnds) {
  enum Stop { kNone, kSignalOnceUp, kHoldUntilUp };
  struct Case {
    const char* what;
    const char* then;
    int timeout_ms;
    Stop stop;
    int exit_code;
  };
  const Case cases[] = {
      {"the program ends by itself", "", 0, kNone, 0},
      {"the program ends at a signal", "wait", 0, kSignalOnceUp, 128 + SIGTERM},
      {"the program's time is up", "wait", 1, kHoldUntilUp, 128 + SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string pids = dir.file("pids");
    TerminalStop stop;
    const Stop how = c.stop;
    // Up: the processes started and the program has said so.
    auto up = [&pids] { return access((pids + ".said").c_str(), F_OK) == 0; };
    if (how != kNone)
      stop.ready = [up, how] {
        if (how == kSignalOnceUp) return up();
        // Asked before the time is checked: the time is up once all is up.
        while (!up()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return false;
      };
    test_support::HangGuard guard(std::string("run_on_terminal: ") + c.what, std::chrono::seconds(120),
                                  test_support::HangGuard::Clock::wall);
    const RunResult r = run_on_terminal("sh", {"-c", leave_holders(pids, c.then)}, {}, {}, c.timeout_ms, stop);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    EXPECT_EQ(r.out, "started\r\nstarted\r\n");
    ASSERT_EQ(pids_in(pids).size(), 3u);
    EXPECT_TRUE(all_ended(pids_in(pids)));
  }
}

// A process that leaves the program's session keeps the terminal after everything else ended:
// the run stops reading it a few seconds later rather than waiting for it.
TEST(RunOnTerminalTest, AProcessThatLeftTheSessionDoesNotHoldTheRunOpen) {
  TempDir dir;
  const std::string pids = dir.file("pids");
  RunResult r;
  {
    test_support::HangGuard guard("run_on_terminal with a process of another session", std::chrono::seconds(120),
                                  test_support::HangGuard::Clock::wall);
    r = run_on_terminal("sh", {"-c", "setsid sh -c 'echo away; echo $$ > \"$0\"; exec sleep 100000' '" + pids +
                                         "' & while [ ! -s '" + pids + "' ]; do sleep 0.01; done; echo ended"},
                        {}, {}, 0);
  }
  const std::vector<pid_t> away = pids_in(pids);
  ASSERT_EQ(away.size(), 1u);
  kill(away[0], SIGKILL);  // the test ends what the run could not
  EXPECT_TRUE(all_ended(away));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("ended\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("away\r\n"), std::string::npos) << r.out;
}

}  // namespace

// A child's bound lies inside its test entry's time: at the entry's deadline (the keeper's, from
// ctest's timeout) a run that does not end is killed and says so, whatever bound it was given, so
// that its case fails by name before ctest's kill names only the entry. Without a deadline the
// bound given holds.
TEST(RunProgramTest, ARunThatDoesNotEndIsKilledAtItsEntrysDeadline) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long now_ns = now.tv_sec * 1000000000LL + now.tv_nsec;
  setenv("VANTREL_TEST_DEADLINE_NS", std::to_string(now_ns + 2000000000LL).c_str(), 1);  // put back by the keeper
  EXPECT_GT(entry_bound_ms(0), 0);
  EXPECT_LE(entry_bound_ms(0), 2000);
  EXPECT_LE(entry_bound_ms(600000), 2000);
  EXPECT_EQ(entry_bound_ms(1), 1);
  {
    test_support::HangGuard guard("a run past its entry's deadline", std::chrono::seconds(60),
                                  test_support::HangGuard::Clock::wall);
    const RunResult r = run_program("sleep", {"100000"}, {}, {}, {"", 600000});
    EXPECT_EQ(r.exit_code, 128 + SIGKILL);
    EXPECT_NE(r.err.find("sleep was killed "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" s after its start, at the time its test entry's timeout leaves the case\n"), std::string::npos)
        << r.err;
    // Past the deadline, a run is killed at once.
    const RunResult t = run_on_terminal("sleep", {"100000"}, {}, {}, 600000);
    EXPECT_EQ(t.exit_code, 128 + SIGKILL);
    EXPECT_NE(t.out.find("sleep was killed 0 s after its start"), std::string::npos) << t.out;
  }
  unsetenv("VANTREL_TEST_DEADLINE_NS");
  EXPECT_EQ(entry_bound_ms(600000), 600000);
  EXPECT_EQ(entry_bound_ms(0), 0);
}
