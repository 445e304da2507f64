// A player run whose end is held up by an exit handler that never returns (the quit layer's testing
// seam QZPC_TEST_HELD_END=1): whatever ends it, the window's close or a SIGTERM, the run is cut
// short at the quit layer's bound with its line, and ends with the code its cause gives. Each run
// plays on an X server of its own, in a player's environment, until its script says the boot card
// check is up; then the test ends it.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <string>

#include "own_x_server.h"
#include "player_keys.h"
#include "temp_dir.h"
#include "test_game_run.h"

namespace {

using namespace player_keys;
using Clock = std::chrono::steady_clock;

// How long a run may take to end once the test ended it: a hang guard for a loaded machine, not
// a measure of speed (the bound cuts the end short 10 s after it starts).
constexpr double kEndGuardSeconds = 60;
// Each row's whole run, its start up to the card check on a loaded machine and then its end: a
// hang guard of the case's own, its two rows well inside the entry's timeout (600 s), so that a
// run whose end is not bounded fails this case by name rather than the entry by ctest's kill.
constexpr int kRowGuardMs = 200000;
constexpr const char* kReady = "CARD CHECK";

std::string script() {
  return std::string("wait task=BootupCheckMemcard timeout=900\nlog ") + kReady + "\nsleep 1000000\n";
}

std::string tail(const std::string& log) { return log.size() > 4000 ? "..." + log.substr(log.size() - 4000) : log; }

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(TestGameHeldEnd, AnEndHeldByAnExitHandlerIsCutShortAtTheBoundWithItsLineAndItsCode) {
  struct Row {
    const char* name;
    // Ends the run beside it; false when it could not.
    std::function<bool(Player&)> end;
    const char* cause_line;  // the cause's own line in the log
    const char* why;         // the cause as the bound's line names it
  };
  const Row rows[] = {
      {"window_close", [](Player& p) { return p.screen().close_window("Vantrel"); }, "qzpc pad: window closed, exiting\n",
       "the window was closed"},
      {"sigterm",
       [](Player& p) {
         long pid = 0;
         return p.screen().window_pid("Vantrel", &pid) && pid > 0 && kill(pid_t(pid), SIGTERM) == 0;
       },
       "qzpc: SIGTERM, exiting\n", "SIGTERM"},
  };
  TempDir disc;
  const std::string iso = disc.file("disc.iso");
  const RunResult made = test_game_run::make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  RunLogs logs;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OwnXServer server;
    ASSERT_TRUE(server.ok()) << server.why();
    TempDir home;
    bool ended_it = false;
    Clock::time_point ended_at;
    const RunResult r = player_run(
        home, iso, script(), "", "",
        [&](Player& p) {
          if (!p.wait_said(kReady)) return;
          ended_at = Clock::now();  // before the end: the run may end while it returns
          ended_it = row.end(p);
        },
        PlayerMachine{server.display(), true, false, {{"QZPC_TEST_HELD_END", "1"}}}, kRowGuardMs);
    const double seconds = std::chrono::duration<double>(Clock::now() - ended_at).count();
    const std::string log = read_file(home.file("data/Vantrel/DuskmereVell/vantrel.log"));
    const std::string kept = logs.write(std::string("test_game_held_end_") + row.name, log);
    SCOPED_TRACE("its log: " + kept);
    ASSERT_NE(r.exit_code, 128 + SIGKILL) << "the run still ran " << kRowGuardMs / 1000
                                          << " s after its start and was killed by the case's guard\n"
                                          << tail(log);
    ASSERT_TRUE(ended_it) << "the test could not end the run\n" << tail(log);
    EXPECT_EQ(r.exit_code, 0) << r.err << tail(log);
    EXPECT_LT(seconds, kEndGuardSeconds);
    const size_t cause = log.find(row.cause_line);
    const size_t held = log.find("qzpc: QZPC_TEST_HELD_END: an exit handler holds the run's end\n");
    EXPECT_NE(cause, std::string::npos) << tail(log);
    EXPECT_TRUE(held != std::string::npos && held > cause) << tail(log);
    EXPECT_TRUE(ends_with(log, std::string("qzpc: the run's end (") + row.why +
                                   ") did not finish within 10 s; the process ends now\n"))
        << tail(log);
    for (const char* bad : {"CRASH", "qzpc: TRAP", "qzpc: stopped"}) EXPECT_EQ(log.find(bad), std::string::npos) << bad;
  }
}

}  // namespace
