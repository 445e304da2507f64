// A box's process (forked by the thread that shows the box) ends with the run, whatever ends it:
// the quit layer's end ends it before the run's exit, a run that ends outside it takes it along
// (the parent-death signal), and a SIGTERM of its own ends it, as the default handler does, not
// the quit layer's that it would have inherited.
#include "platform/os/box_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/os/quit.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long a process may take to end once it should: a hang guard, not a measure of speed.
constexpr auto kGuard = std::chrono::seconds(20);

// Whether `pid` still runs (a zombie has ended).
bool runs(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  const char state = stat[close + 2];
  return state != 'Z' && state != 'X';
}

bool ends_within_guard(pid_t pid) {
  const auto guard = Clock::now() + kGuard;
  while (runs(pid)) {
    if (Clock::now() >= guard) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(BoxProcesses, ABoxsProcessEndsWithTheRunWhateverEndsIt) {
  struct Row {
    const char* end;
    void (*run_ends)();  // in the run, once its box's process is up
    bool box_signalled;  // a SIGTERM to the box's process itself, while the run goes on
    bool claimed;        // the box is a claimed end's (qz_os_quit_claim with code 4 first)
    bool death_signal;   // the box's process keeps the parent-death signal its fork set
    bool before_exit;    // the quit layer's end: the box's process has ended when the run exits
    int code;            // the run's exit code
  };
  const auto lost_display = [] { qz_os_quit_now_from_any_thread("the display was lost", 1); };
  const Row rows[] = {
      {"the quit layer's end from another thread", lost_display, false, false, true, true, 1},
      {"a SIGTERM to the run, its game thread held in the box's wait",
       [] {
         raise(SIGTERM);
         for (;;) pause();
       },
       false, false, true, true, 0},
      {"an end outside the quit layer", [] { _exit(3); }, false, false, true, false, 3},
      {"a SIGTERM to the box's process", [] { for (;;) pause(); }, true, false, true, false, 0},
      // Without the parent-death signal only the quit layer's own end can end the box's process.
      {"the quit layer's end, the box's process without the parent-death signal", lost_display, false, false, false,
       true, 1},
      {"an end while a claimed end's box is up, the box's process without the parent-death signal", lost_display, false,
       true, false, true, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.end);
    int to_test[2];
    ASSERT_EQ(pipe(to_test), 0);
    fflush(stdout);
    fflush(stderr);
    const pid_t run = fork();
    ASSERT_GE(run, 0);
    if (run == 0) {
      setpgid(0, 0);
      close(to_test[0]);
      const int null = open("/dev/null", O_WRONLY);  // the run's lines are not this test's
      if (null >= 0) dup2(null, STDERR_FILENO);
      qz_os_quit_install();
      if (row.claimed && !qz_os_quit_claim("a stop in order", 4)) _exit(96);
      qz_os_box_process_begin();
      const pid_t box = fork();
      if (box == 0) {
        if (!row.death_signal) prctl(PR_SET_PDEATHSIG, 0);
        for (;;) pause();  // a box the player does not close
      }
      // The box's process is kept once it has started: its id is in the run's page then.
      usleep(100000);
      if (write(to_test[1], &box, sizeof box) != ssize_t(sizeof box)) _exit(98);
      if (row.box_signalled) {
        int status = 0;
        waitpid(box, &status, 0);  // as SDL waits for its box
        qz_os_box_process_end();
        _exit(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM ? 0 : 97);
      }
      std::thread([&row] { row.run_ends(); }).detach();
      int status = 0;
      waitpid(box, &status, 0);
      for (;;) pause();  // the end comes from the other thread
    }
    setpgid(run, run);
    close(to_test[1]);
    pid_t box = 0;
    const bool told = read(to_test[0], &box, sizeof box) == ssize_t(sizeof box);
    close(to_test[0]);
    EXPECT_TRUE(told);
    if (told && row.box_signalled) kill(box, SIGTERM);
    // The run's exit, its status not yet reaped: what the run ended before its exit has ended.
    const auto guard = Clock::now() + kGuard;
    siginfo_t exited{};
    while (waitid(P_PID, id_t(run), &exited, WEXITED | WNOHANG | WNOWAIT) == 0 && exited.si_pid != run &&
           Clock::now() < guard)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool run_exited = exited.si_pid == run;
    EXPECT_TRUE(run_exited) << "the run ended";
    if (told && run_exited && row.before_exit) {
      EXPECT_FALSE(runs(box)) << "the box's process " << box << " still ran when the run had exited";
    }
    // Then the box's end, after the run's.
    int status = 0;
    const pid_t got = run_exited ? waitpid(run, &status, 0) : 0;
    EXPECT_EQ(got, run);
    if (told) {
      EXPECT_TRUE(ends_within_guard(box)) << "the box's process " << box << " still runs after the run's end";
    }
    if (got == run) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == row.code)
          << "the run's status " << status << (row.box_signalled ? " (a SIGTERM ended the box's process)" : "");
    }
    kill(-run, SIGKILL);  // whatever was left
    if (got == 0) waitpid(run, &status, 0);
  }
}

}  // namespace
