// A box's process (forked by the thread that shows the box) ends with the run, whatever ends it:
// the quit layer's end ends it, a run that ends outside it takes it along, and a SIGTERM of its
// own ends it, as the default handler does, not the quit layer's that it would have inherited.
#include "platform/os/box_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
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
  };
  const Row rows[] = {
      {"the quit layer's end from another thread", [] { qz_os_quit_now_from_any_thread("the display was lost", 1); }, false},
      {"a SIGTERM to the run, its game thread held in the box's wait",
       [] {
         raise(SIGTERM);
         for (;;) pause();
       },
       false},
      {"an end outside the quit layer", [] { _exit(3); }, false},
      {"a SIGTERM to the box's process", [] { for (;;) pause(); }, true},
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
      qz_os_box_process_begin();
      const pid_t box = fork();
      if (box == 0) {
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
    // The run's end, then the box's.
    const auto guard = Clock::now() + kGuard;
    int status = 0;
    pid_t got = 0;
    while ((got = waitpid(run, &status, WNOHANG)) == 0 && Clock::now() < guard)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(got, run) << "the run ended";
    if (told) {
      EXPECT_TRUE(ends_within_guard(box)) << "the box's process " << box << " still runs after the run's end";
    }
    if (row.box_signalled) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a SIGTERM ended the box's process";
    }
    kill(-run, SIGKILL);  // whatever was left
    if (got == 0) waitpid(run, &status, 0);
  }
}

}  // namespace
