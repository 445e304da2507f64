// An end that shows a box before its exit (a stop in order, a start-up problem) claims the run's
// end first: whatever ends the run while the box is up keeps that end's cause and code, and the
// quit layer's bound starts only at the exit, never while the player reads the box.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/os/crash.h"
#include "platform/os/quit.h"
#include "platform/os/terminal.h"
#include "platform/runtime/kernel_internal.h"
#include "platform/runtime/trap.h"
#include "fresh_process.h"

namespace {

void at_exit_line() { fputs("exit handlers ran\n", stderr); }

// A box the player reads for `seconds` (the game thread waits in it, at no quit check), then
// closes.
void box_up_for(int seconds) {
  for (int i = 0; i < seconds * 10; ++i) usleep(100000);
}

class QuitClaim : public ::testing::Test {
 protected:
  DeathTestStyle style_{"fast"};
};

TEST_F(QuitClaim, ASigtermWhileTheBoxIsUpEndsTheRunWithTheClaimedCode) {
  EXPECT_EXIT(
      {
        qz_os_quit_install();
        atexit(at_exit_line);
        if (!qz_os_quit_claim("a stop in order", 4)) _exit(98);
        raise(SIGTERM);
        box_up_for(100);  // the watcher ends the run meanwhile
        qz_os_quit_exit("a stop in order", 4);
      },
      ::testing::ExitedWithCode(4),
      "^qzpc: SIGTERM while the run's end \\(a stop in order\\) showed its box; the run ends with its exit code 4\n"
      "exit handlers ran\n$");
}

TEST_F(QuitClaim, AnEndFromAnotherThreadWhileTheBoxIsUpKeepsTheClaimedCauseAndCode) {
  EXPECT_EXIT(
      {
        qz_os_quit_install();
        atexit(at_exit_line);
        if (!qz_os_quit_claim("a start-up problem", 1)) _exit(98);
        // As a lost display's handler ends the run from the thread that met the loss.
        std::thread([] { qz_os_quit_now_from_any_thread("the X display :9 was lost"); }).detach();
        box_up_for(100);
        qz_os_quit_exit("a start-up problem", 1);
      },
      ::testing::ExitedWithCode(1),
      "^qzpc: the X display :9 was lost while the run's end \\(a start-up problem\\) showed its box; the run ends with "
      "its exit code 1\nexit handlers ran\n$");
}

TEST_F(QuitClaim, AQuitCheckWhileAnotherThreadsBoxIsUpEndsTheRunWithTheClaimedCode) {
  EXPECT_EXIT(
      {
        qz_os_quit_install();
        atexit(at_exit_line);
        // The box is another thread's; the game thread comes to its quit check once it is up.
        static std::atomic<bool> claimed{false};
        std::thread([] {
          if (!qz_os_quit_claim("no OpenGL context", 1)) _exit(98);
          claimed = true;
          box_up_for(100);
          qz_os_quit_exit("no OpenGL context", 1);
        }).detach();
        while (!claimed) usleep(1000);
        qz_os_quit_request("the window was closed");
        qz_os_quit_check(false);
        _exit(97);
      },
      ::testing::ExitedWithCode(1),
      "^qzpc: the window was closed while the run's end \\(no OpenGL context\\) showed its box; the run ends with its "
      "exit code 1\nexit handlers ran\n$");
}

// The box is up longer than the bound: the bound starts at the exit, once the box is closed (a
// bound started at the claim would cut the run while the box is still up).
TEST_F(QuitClaim, TheBoundStartsWhenTheBoxIsClosed) {
  EXPECT_EXIT(
      {
        qz_os_quit_install();
        atexit(at_exit_line);
        if (!qz_os_quit_claim("a stop in order", 4)) _exit(98);
        box_up_for(kQuitEndBoundSeconds + 1);
        fputs("the box was closed\n", stderr);
        qz_os_quit_exit("a stop in order", 4);
      },
      ::testing::ExitedWithCode(4), "^the box was closed\nexit handlers ran\n$");
}

TEST_F(QuitClaim, AClaimWhileAnEndIsUnderWayIsRefusedAndTheEndKeepsItsCode) {
  EXPECT_EXIT(
      {
        qz_os_quit_install();
        atexit([] {
          // An exit handler that stops: the end under way keeps its code.
          if (qz_os_quit_claim("a stop in order", 4)) _exit(98);
          fputs("the claim was refused\n", stderr);
          qz_os_quit_exit("a stop in order", 4);
        });
        qz_os_quit_exit("the game's exit", 6);
      },
      ::testing::ExitedWithCode(6), "^the claim was refused\n$");
}

// The claim and its box are one step: an end that comes from another thread just as the claim is
// made is the run's end itself or takes the box's end over, and is never dropped (the run ending
// with no box to take, the box left up until its OK). The other thread's end comes at a spread of
// moments around the claim, trial after trial, each in a process of its own.
TEST_F(QuitClaim, AnEndThatComesAsTheClaimIsMadeIsNeverDropped) {
  constexpr int kTrials = 1000;
  constexpr int kDroppedCode = 3;
  int dropped = 0, other = 0, trials = 0;
  for (int i = 0; i < kTrials && dropped == 0; ++i, ++trials) {
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, STDERR_FILENO);
      static std::atomic<int> ready{0}, go{0};
      static int spins = 0;
      spins = i % 256;
      // The claim's own delay sweeps too, far past the other end's longest, so that on a machine
      // where starting that end is slow (a sanitizer build, a busy core) it still comes first in
      // some trials.
      const int claim_spins = 128 + (i % 16) * 1024;
      std::thread([] {
        ready = 1;
        while (!go.load()) _mm_pause();
        for (int k = 0; k < spins; ++k) _mm_pause();
        qz_os_quit_now_from_any_thread("the X display :9 was lost", 1);
      }).detach();
      while (!ready.load()) _mm_pause();
      go = 1;
      for (int k = 0; k < claim_spins; ++k) _mm_pause();
      if (!qz_os_quit_claim("a stop in order", 4)) {
        for (;;) pause();  // the other end is the run's
      }
      // The box: an end that came while it was up ends the run at once, its exit within the quit
      // layer's bound; one that was dropped leaves the box up past that.
      sleep(kQuitEndBoundSeconds + 1);
      _exit(kDroppedCode);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status)) << "trial " << i;
    const int code = WEXITSTATUS(status);
    dropped += code == kDroppedCode;
    other += code == 1;
    ASSERT_TRUE(code == 1 || code == 4 || code == kDroppedCode) << "trial " << i << ": exit code " << code;
  }
  EXPECT_EQ(dropped, 0) << "an end that came as the claim was made was dropped (trial " << trials << ")";
  EXPECT_GT(other, 0) << "the other end never came first";
  EXPECT_LT(other, trials) << "the other end always came first";
}

// Each end that shows the player's box on its way to an exit claims the run's end before the box:
// a SIGTERM while the box is up ends the run with that end's code.
TEST_F(QuitClaim, EveryEndThatShowsTheEndingBoxClaimsItFirst) {
  struct Row {
    const char* end;
    void (*start)();
    const char* why;
    int code;
  };
  const Row rows[] = {
      {"a stop in order", [] { qzpc_stop_in_order("qzpc: stopped: the game cannot go on without X\n"); }, "a stop in order",
       kPendingStopExitCode},
      {"a kernel fault", [] { kt_fatal("blocked with no runnable thread"); }, "a kernel fault", 3},
      {"a trap stop", [] { qzpc_trap_in(nullptr, "FUN_00100000", 0x100000, nullptr); }, "a trap stop", 3},
      {"an abort", [] { qz_os_abort(); }, "the run's end on an error", 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.end);
    EXPECT_EXIT(
        {
          qz_os_quit_install();
          // The box: the player reads it while a SIGTERM comes.
          qz_os_ending_box_set([](const char*) {
            raise(SIGTERM);
            box_up_for(100);
          });
          row.start();
          _exit(97);
        },
        ::testing::ExitedWithCode(row.code),
        std::string("qzpc: SIGTERM while the run's end \\(") + row.why +
            "\\) showed its box; the run ends with its exit code " + std::to_string(row.code) + "\n");
  }
}

}  // namespace
