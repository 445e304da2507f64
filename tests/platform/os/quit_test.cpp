// Quit requests: a signal asks, the game thread's check ends the run in order; a game thread held
// in a native wait is ended by the watcher thread in its place.
#include "platform/os/quit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {

void at_exit_line() { fputs("exit handlers ran\n", stderr); }

TEST(QuitRequests, ASignalEndsTheRunInOrderAtTheNextCheck) {
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    EXPECT_EXIT(
        {
          qz_os_quit_install();
          atexit(at_exit_line);
          qz_os_quit_check();  // nothing asked yet: goes on
          raise(sig);
          qz_os_quit_check();
          exit(4);
        },
        ::testing::ExitedWithCode(0),
        sig == SIGTERM ? "^qzpc: SIGTERM, exiting\nexit handlers ran\n$" : "^qzpc: SIGINT, exiting\nexit handlers ran\n$");
  }
}

TEST(QuitRequests, AGameThreadHeldInANativeWaitIsEndedByTheWatcher) {
  EXPECT_EXIT(
      {
        qz_os_quit_install();
        atexit(at_exit_line);
        raise(SIGTERM);
        for (int i = 0; i < 100; ++i) sleep(1);  // no check comes
        exit(4);
      },
      ::testing::ExitedWithCode(0),
      "^qzpc: the game thread reached no quit check within half a second \\(parked\\); the quit watcher ends the "
      "run\nqzpc: SIGTERM, exiting\nexit handlers ran\n$");
}

TEST(QuitRequests, AnEndWhoseExitHandlersDoNotFinishIsCutShortAtItsBound) {
  EXPECT_EXIT(
      {
        qz_os_quit_install();
        atexit(+[] {
          fputs("an exit handler waits for good\n", stderr);
          for (;;) pause();
        });
        raise(SIGTERM);
        qz_os_quit_check();
        exit(4);
      },
      ::testing::ExitedWithCode(0),
      "^qzpc: SIGTERM, exiting\nan exit handler waits for good\nqzpc: the run's end \\(SIGTERM\\) did not finish within "
      "10 s; the process ends now\n$");
}

TEST(QuitRequests, TheWindowLayersPollIsAskedAtTheCheck) {
  EXPECT_EXIT(
      {
        qz_os_quit_install();
        qz_os_quit_poll = [] { qz_os_quit_request("the window was closed"); };
        qz_os_quit_check(false);  // a check without the poll: goes on
        qz_os_quit_check();
        exit(4);
      },
      ::testing::ExitedWithCode(0), "^qzpc: the window was closed, exiting\n$");
}

}  // namespace
