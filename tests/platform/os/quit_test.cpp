// Quit requests: a signal asks, the game thread's check ends the run in order; a game thread held
// in a native wait is ended by the watcher thread in its place.
#include "platform/os/quit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gl_spy.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/render_thread.h"
#include "platform/pad/pad_tooling.h"
#include "platform/pad/pad_window.h"
#include "platform/runtime/entry.h"
#include "platform/runtime/trap.h"
#include "platform/os/terminal.h"
#include "platform/sdl/sdl.h"
#include "fresh_process.h"
#include "platform/settings/settings_screen.h"
#include "temp_dir.h"
#include "text_match.h"

namespace {

void at_exit_line() { fputs("exit handlers ran\n", stderr); }

[[noreturn]] void held_exit_handler() {
  fputs("an exit handler waits for good\n", stderr);
  for (;;) pause();
}

// A test's child that should end by itself within the quit layer's bound: it runs in a process
// group of its own with standard error in a file (and, when asked, a file as the terminal the run
// was started from). Should it still run kChildGuardSeconds after its start (a hang guard, three
// times the bound, not a measure of speed), it is killed with its group and the case fails naming
// it, rather than hanging the whole binary.
constexpr int kChildGuardSeconds = 3 * kQuitBoundSeconds;

struct ChildEnd {
  bool ended = false;  // by itself, within the guard
  int code = -1;       // its exit code; -1 when a signal ended it
  std::string err;
  std::string terminal;  // what it wrote to the terminal
  double seconds = -1;   // from its start to its end
};

class BoundedChild {
 public:
  explicit BoundedChild(const std::function<void()>& body, bool with_terminal = false)
      : path_(dir_ / "stderr.txt"), terminal_path_(dir_ / "terminal.txt") {
    fflush(stdout);
    fflush(stderr);
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(97);
      close(fd);
      if (with_terminal) {
        const int terminal = open(terminal_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (terminal < 0) _exit(97);
        qz_os_terminal_keep(terminal);
      }
      body();
      _exit(99);
    }
    if (pid_ > 0) setpgid(pid_, pid_);  // either side may come first
    started_ = std::chrono::steady_clock::now();
  }
  BoundedChild(const BoundedChild&) = delete;
  BoundedChild& operator=(const BoundedChild&) = delete;
  ~BoundedChild() { finish(); }

  // Waits for the child's end (the guard counts from its start); kills it and its group when the
  // guard runs out.
  const ChildEnd& finish() {
    if (pid_ <= 0) return end_;
    const auto guard = started_ + std::chrono::seconds(kChildGuardSeconds);
    for (;;) {
      // Its end is seen before it is reaped, so that its group's id still names its group below.
      siginfo_t info{};
      const int got = waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
      if (got == 0 && info.si_pid == pid_) {
        end_.ended = true;
        end_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        break;
      }
      if (got < 0 && errno != EINTR) break;
      if (std::chrono::steady_clock::now() >= guard) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid_, SIGKILL);  // the child when it still runs, and anything it left in its group
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
    end_.code = end_.ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    end_.err = read_file(path_);
    end_.terminal = read_file(terminal_path_);
    return end_;
  }

 private:
  TempDir dir_;
  std::string path_, terminal_path_;
  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point started_;
  ChildEnd end_;
};

// The child ended by itself with `code`, its standard error matching `err` whole.
void expect_end(const ChildEnd& end, int code, const std::string& err) {
  EXPECT_TRUE(end.ended) << "the child still ran " << kChildGuardSeconds << " s after its start and was killed; it wrote:\n"
                         << end.err;
  EXPECT_EQ(end.code, code) << end.err;
  EXPECT_TRUE(text_matches(end.err, err)) << end.err << "\ndoes not match\n" << err;
}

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

// Uses the processor until `seconds` have gone by on the clock.
void work_for(double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  volatile uint64_t sum = 0;
  while (std::chrono::steady_clock::now() < until) sum = sum + 1;
}

// A game thread that works without reaching a check for longer than half a second (its frames slow
// on a loaded machine) is not parked wherever it is: it reaches its check and ends the run there;
// one that works and never reaches a check is parked after 5 s.
TEST(QuitRequests, AGameThreadThatWorksIsGivenTheTimeToReachItsCheck) {
  struct Row {
    const char* game_thread;
    double works;  // seconds before its check; < 0: no check comes
    const char* err;
  };
  const Row rows[] = {
      {"working for 2 s before its check", 2.0, "^qzpc: SIGTERM, exiting\nexit handlers ran\n$"},
      {"working with no check to come", -1.0,
       "^qzpc: the game thread reached no quit check within 5 s, though it was working \\(parked\\); the quit watcher "
       "ends the run\nqzpc: SIGTERM, exiting\nexit handlers ran\n$"},
  };
  std::vector<std::unique_ptr<BoundedChild>> children;
  for (const Row& row : rows)
    children.push_back(std::make_unique<BoundedChild>([&row] {
      qz_os_quit_install();
      atexit(at_exit_line);
      raise(SIGTERM);
      for (;;) {
        work_for(row.works < 0 ? 1.0 : row.works);
        if (row.works >= 0) qz_os_quit_check();
      }
    }));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].game_thread);
    expect_end(children[i]->finish(), 0, rows[i].err);
  }
}

// Every end of a run, whatever starts it, is bounded: an exit handler that never returns is cut
// short at the bound with its line, and the process ends with the end's own code.
TEST(QuitRequests, AnEndWhoseExitHandlersDoNotFinishIsCutShortAtItsBound) {
  struct Row {
    const char* end;
    void (*start)();
    int code;
    const char* err;
  };
  const Row rows[] = {
      {"a quit at the game thread's check",
       [] {
         raise(SIGTERM);
         qz_os_quit_check();
       },
       0, "^qzpc: SIGTERM, exiting\nan exit handler waits for good\nqzpc: the run's end \\(SIGTERM\\) did not finish within 10 s; "
          "the process ends now\n$"},
      {"the window's close",
       [] {
         setenv("SDL_VIDEODRIVER", "dummy", 1);
         if (qz_sdl_init(false) != 0) _exit(98);
         QzSdlEvent e;
         e.type = QzSdlEventType::kQuit;
         qz_sdl_push_event(e);
         usleep(3000);
         qz_settings_pump();
       },
       0, "^qzpc pad: window closed, exiting\nan exit handler waits for good\nqzpc: the run's end \\(the window was closed\\) "
          "did not finish within 10 s; the process ends now\n$"},
      {"the input layer's exit", [] { qzpc_pad_exit(2); }, 2,
       "^an exit handler waits for good\nqzpc: the run's end \\(the input layer's exit\\) did not finish within 10 s; the "
       "process ends now\n$"},
      {"the game's own exit", [] { func_0051f6a0(6); }, 6,
       "^jqpc: game exited with code 6\nan exit handler waits for good\nqzpc: the run's end \\(the game's exit\\) did "
       "not finish within 10 s; the process ends now\n$"},
      {"a stop in order", [] { qzpc_stop_in_order("qzpc: stopped: the game cannot go on without X\n"); },
       kPendingStopExitCode,
       "(.*\n)*qzpc: stopped: the game cannot go on without X\n(.*\n)*an exit handler waits for good\nqzpc: the run's end \\(a stop "
       "in order\\) did not finish within 10 s; the process ends now\n$"},
      {"a render thread record the allocator cannot give",
       [] {
         // The render thread over a spy table, headless; the allocator of large records gives nothing.
         gl_spy::install();
         setenv("QZPC_RENDER_THREAD", "1", 1);
         qzgl_rt_install();
         if (qzgl_rt_start_headless() != 1) _exit(98);
         qzgl_rt_use_record_allocator([](size_t) -> void* { return nullptr; });
         static const uint8_t bytes[300000] = {};
         qzgl_glBufferData(GL_ARRAY_BUFFER, sizeof bytes, bytes, GL_STATIC_DRAW);  // a record larger than a chunk
       },
       1,
       "^qzgl: render thread: out of memory for a [0-9]+ byte record\nan exit handler waits for good\nqzpc: the run's "
       "end \\(the render thread's record out of memory\\) did not finish within 10 s; the process ends now\n$"},
      {"the settings screen's video queue full",
       [] {
         setenv("QZPC_SETTINGS_TEST", "1", 1);
         unsetenv("QZPC_SETTINGS_RETAIL_ONLY");
         unsetenv("QZPC_PRESENT_FIT");
         qz_settings_reset();
         // The fit row's changes wait for the frame's end, which does not come: 32 wait, the 33rd finds no room.
         for (int i = 0; i < 33; ++i) jqcfg_activate(3, 1);
       },
       1,
       "^qzpc settings: video adjustment queue overflow\nan exit handler waits for good\nqzpc: the run's end \\(the "
       "video adjustment queue overflow\\) did not finish within 10 s; the process ends now\n$"},
  };
  // The rows' children run side by side: each waits out the bound.
  std::vector<std::unique_ptr<BoundedChild>> children;
  for (const Row& row : rows)
    children.push_back(std::make_unique<BoundedChild>([&row] {
      qz_os_quit_install();
      atexit(held_exit_handler);
      row.start();
      exit(5);
    }));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].end);
    expect_end(children[i]->finish(), rows[i].code, rows[i].err);
  }
}

// A game thread that holds standard error's lock, and is not at a quit check, does not keep the
// run's end from its bound: the quit layer's own lines take no lock.
TEST(QuitRequests, AGameThreadHoldingStandardErrorDoesNotKeepTheEndFromItsBound) {
  struct Row {
    const char* end;
    void (*start)();
    const char* err;
  };
  const Row rows[] = {
      {"SIGTERM, ended by the watcher", [] { raise(SIGTERM); },
       "^qzpc: the game thread reached no quit check within half a second \\(not parked\\); the quit watcher ends the "
       "run\nqzpc: SIGTERM, exiting\nqzpc: the run's end \\(SIGTERM\\) did not finish within 10 s; the process ends now\n$"},
      {"an end from another thread",
       [] {
         std::thread([] { qz_os_quit_now_from_any_thread("the display was lost"); }).detach();
       },
       "^qzpc: the game thread could not be parked; the run ends beside it\nqzpc: the display was lost, exiting\nqzpc: the "
       "run's end \\(the display was lost\\) did not finish within 10 s; the process ends now\n$"},
  };
  std::vector<std::unique_ptr<BoundedChild>> children;
  for (const Row& row : rows)
    children.push_back(std::make_unique<BoundedChild>([&row] {
      qz_os_quit_install();
      atexit(at_exit_line);
      flockfile(stderr);
      row.start();
      for (;;) sleep(1);  // no check comes, and the lock stays held
    }));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].end);
    expect_end(children[i]->finish(), 0, rows[i].err);
  }
}

// The quit layer's lines fit 399 bytes with their newline; a longer one is cut, never inside a
// character, and ends "…\n", so that the next line starts on a line of its own.
TEST(QuitLines, ALineTooLongIsCutAndStillEndsItsLine) {
  const std::string ellipsis = "\xE2\x80\xA6";
  const std::string e_acute = "\xC3\xA9";
  struct Row {
    const char* what;
    std::string text;  // the line, its newline included
    bool cut;
  };
  const Row rows[] = {
      {"a short line", "qzpc: the display was lost, exiting\n", false},
      {"398 bytes and the newline", std::string(398, 'a') + "\n", false},
      {"399 bytes and the newline", std::string(399, 'a') + "\n", true},
      {"2,000 bytes", "qzpc: " + std::string(1994, 'b') + "\n", true},
      // Two-byte characters from byte 394 on: byte 395 is the middle of one.
      {"a cut inside a character", std::string(394, 'c') + [&] {
         std::string s;
         for (int i = 0; i < 20; ++i) s += e_acute;
         return s;
       }() + "\n", true},
      {"the ellipsis itself across the cut", std::string(394, 'd') + ellipsis + ellipsis + "\n", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string err = stderr_of([&] {
      qz_os_quit_line("%s", row.text.c_str());
      qz_os_quit_line("qzpc: the next line\n");
    });
    const size_t next = err.find("qzpc: the next line\n");
    ASSERT_NE(next, std::string::npos) << err;
    EXPECT_EQ(next + 20, err.size()) << err;
    const std::string line = err.substr(0, next);
    if (!row.cut) {
      EXPECT_EQ(line, row.text);
      continue;
    }
    EXPECT_LE(line.size(), 399u);
    ASSERT_GE(line.size(), ellipsis.size() + 1);
    EXPECT_EQ(line.substr(line.size() - 4), ellipsis + "\n") << line;
    const std::string kept = line.substr(0, line.size() - 4);
    EXPECT_EQ(row.text.compare(0, kept.size(), kept), 0) << "the line keeps the start of its text";
    // The cut falls between two characters, as near the bound as that allows.
    const unsigned char after = static_cast<unsigned char>(row.text[kept.size()]);
    EXPECT_NE(after & 0xC0, 0x80) << "the cut splits a character at byte " << kept.size();
    EXPECT_GE(kept.size(), 395u - 2);
  }
}

// The game thread's checks for a second and a half, past the watcher's half second.
void checks_for_a_while(void (*check)()) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until) {
    check();
    usleep(10000);
  }
}
void quit_check() { qz_os_quit_check(); }
void settings_pump() { qz_settings_pump(); }

// A quit while a save holds the run's end is taken at the first check after the hold's release,
// and the watcher waits for it while the game thread's checks come; a hold that is never released
// keeps the end no longer than the bound, with its line, whether checks come or not. The hold's
// lines reach the terminal the run was started from as well as its log.
TEST(QuitRequests, AQuitDuringAHoldOnTheEndIsTakenOnceTheHoldIsReleasedOrAtTheBound) {
  const std::string waits = "qzpc: a save is being written; the run ends once it is whole (SIGTERM)\n";
  const std::string not_whole = "qzpc: the save was not whole within 10 s; the run ends without it\n";
  struct Row {
    const char* end;
    void (*start)();
    const char* err;
    std::string terminal;
  };
  const Row rows[] = {
      {"SIGTERM, the hold released after a second and a half of checks",
       [] {
         qz_os_quit_hold();
         raise(SIGTERM);
         checks_for_a_while(quit_check);
         fputs("released\n", stderr);
         qz_os_quit_release();
         qz_os_quit_check();
       },
       "^qzpc: a save is being written; the run ends once it is whole \\(SIGTERM\\)\nreleased\nqzpc: SIGTERM, exiting\nexit "
       "handlers ran\n$",
       waits},
      {"the window's close, the hold released after a second and a half of the window's pumps",
       [] {
         setenv("SDL_VIDEODRIVER", "dummy", 1);
         if (qz_sdl_init(false) != 0) _exit(98);
         qz_os_quit_hold();
         QzSdlEvent e;
         e.type = QzSdlEventType::kQuit;
         qz_sdl_push_event(e);
         usleep(3000);
         checks_for_a_while(settings_pump);
         fputs("released\n", stderr);
         qz_os_quit_release();
         qz_settings_pump();
       },
       "^qzpc: a save is being written; the run ends once it is whole \\(the window was closed\\)\nreleased\nqzpc: the "
       "window was closed, exiting\nexit handlers ran\n$",
       "qzpc: a save is being written; the run ends once it is whole (the window was closed)\n"},
      {"SIGTERM, a hold never released while checks come",
       [] {
         qz_os_quit_hold();
         raise(SIGTERM);
         for (;;) {
           qz_os_quit_check();
           usleep(10000);
         }
       },
       "^qzpc: a save is being written; the run ends once it is whole \\(SIGTERM\\)\nqzpc: the save was not whole within "
       "10 s; the run ends without it\nqzpc: SIGTERM, exiting\nexit handlers ran\n$",
       waits + not_whole},
      {"SIGTERM, a hold never released and no check",
       [] {
         qz_os_quit_hold();
         raise(SIGTERM);
         for (;;) sleep(1);
       },
       "^qzpc: a save is being written; the run ends once it is whole \\(SIGTERM\\)\nqzpc: the save was not whole within "
       "10 s; the run ends without it\nqzpc: the game thread reached no quit check within half a second \\(parked\\); the "
       "quit watcher ends the run\nqzpc: SIGTERM, exiting\nexit handlers ran\n$",
       waits + not_whole},
  };
  std::vector<std::unique_ptr<BoundedChild>> children;
  for (const Row& row : rows)
    children.push_back(std::make_unique<BoundedChild>(
        [&row] {
          qz_os_quit_install();
          atexit(at_exit_line);
          row.start();
          exit(5);
        },
        true));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].end);
    const ChildEnd& end = children[i]->finish();
    expect_end(end, 0, rows[i].err);
    EXPECT_EQ(end.terminal, rows[i].terminal);
  }
}

// A quit with everything that may wait on its way: a save's hold that is never released, a game
// thread that works and never reaches a check, an exit handler that never returns. Each wait
// counts from the request, so that the process ends within the quit's one bound: the hold's 10 s,
// the game thread's half second after it (its 5 s of work are over by then), the exit handlers'
// 10 s. The time is measured against the bound itself, the thing promised, with a margin for a
// loaded machine; it cannot be shorter than the hold's and the exit handlers' waits.
TEST(QuitRequests, AQuitEndsWithinItsOneBoundWhateverWaitsOnTheWay) {
  constexpr double kLoadedMachineMargin = 3;
  BoundedChild child([] {
    qz_os_quit_install();
    atexit(held_exit_handler);
    qz_os_quit_hold();
    raise(SIGTERM);
    for (;;) work_for(1.0);  // no check comes
  });
  const ChildEnd& end = child.finish();
  expect_end(end, 0,
             "^qzpc: a save is being written; the run ends once it is whole \\(SIGTERM\\)\nqzpc: the save was not whole within 10 s; "
             "the run ends without it\nqzpc: the game thread reached no quit check within 5 s, though it was working "
             "\\(parked\\); the quit watcher ends the run\nqzpc: SIGTERM, exiting\nan exit handler waits for good\nqzpc: the "
             "run's end \\(SIGTERM\\) did not finish within 10 s; the process ends now\n$");
  EXPECT_GE(end.seconds, kQuitHoldBoundSeconds + kQuitEndBoundSeconds);
  EXPECT_LE(end.seconds, kQuitBoundSeconds + kLoadedMachineMargin) << "the bound is " << kQuitBoundSeconds << " s";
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
