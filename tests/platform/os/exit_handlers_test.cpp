// Named exit handlers: in their registrations' reverse order as ever, each one's start and end said
// while the trace is on, nothing said after the handler that closes the log; and from the first
// handler on, the process's threads of a lower priority run at the ending thread's. Each case runs
// in a fresh child of the binary, whose exit runs only the handlers it registered.
#include "platform/os/exit_handlers.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "fresh_process.h"

namespace {

void first() { fputs("first ran\n", stderr); }
void second() { fputs("second ran\n", stderr); }
void closes() { fputs("the log's last line\n", stderr); }
void after_the_close() { fputs("after the close\n", stderr); }

TEST(ExitHandlers, TheTraceSaysEachHandlersStartAndEndUntilTheOneThatClosesTheLog) {
  FreshProcess fresh;
  const struct {
    bool trace;
    const char* err;
  } rows[] = {
      {true,
       "^qzpc: exit handler second starts\nsecond ran\nqzpc: exit handler second ended after [0-9]+ ms\n"
       "qzpc: exit handler first starts\nfirst ran\nqzpc: exit handler first ended after [0-9]+ ms\n"
       "qzpc: exit handler closes starts; it closes the log\nthe log's last line\nafter the close\n$"},
      {false, "^second ran\nfirst ran\nthe log's last line\nafter the close\n$"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.trace ? "traced" : "not traced");
    EXPECT_EXIT(
        {
          qz_os_exit_trace_set(row.trace);
          QZ_OS_AT_EXIT(after_the_close);
          qz_os_at_exit_closing(closes, "closes");
          QZ_OS_AT_EXIT(first);
          QZ_OS_AT_EXIT(second);
          exit(0);
        },
        ::testing::ExitedWithCode(0), row.err);
  }
}

// A thread of the lowest priority, as SDL's device watcher runs; the exit's first handler says the
// priority it has then.
TEST(ExitHandlers, FromTheFirstHandlerOnALowerPriorityThreadRunsAtTheEndingThreadsPriority) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        static std::atomic<pid_t> low{0};
        std::thread([] {
          low.store(gettid());
          for (;;) pause();
        }).detach();
        while (!low.load()) std::this_thread::yield();
        const int own = getpriority(PRIO_PROCESS, id_t(gettid()));
        CHILD_CHECK(setpriority(PRIO_PROCESS, id_t(low.load()), 19) == 0);
        // Whether this process may raise a thread's priority again (root, or a nice limit that lets
        // it); where it may not, the thread keeps its 19.
        static int expected = 19;
        if (setpriority(PRIO_PROCESS, id_t(low.load()), own) == 0) expected = own;
        CHILD_CHECK(setpriority(PRIO_PROCESS, id_t(low.load()), 19) == 0);
        qz_os_at_exit([] {
          const int now = getpriority(PRIO_PROCESS, id_t(low.load()));
          fputs(now == expected ? "as expected\n" : "not as expected\n", stderr);
        }, "check");
        exit(0);
      },
      ::testing::ExitedWithCode(0), "^as expected\n$");
}

}  // namespace
