// Profiling spans: the switch, the window, the slow threshold and its name rule, the line, the
// caller's errno, and one decision per module. Every case makes a fresh module, which decides
// from the environment as it is at its first span.
#include "platform/os/prof_span.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "temp_dir.h"
#include "platform/os/clock.h"

namespace {

// Sets (or, without a value, unsets) environment variables for one scope.
class ScopedEnv {
 public:
  // Each old value is copied before the variable is changed, because the pointer from getenv may
  // not survive a later setenv or unsetenv of the same name.
  ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> changes) {
    for (const auto& [name, value] : changes) {
      const char* old = getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // Restores in reverse, so that a name listed twice ends with its true original: the second
    // entry saved the value set by the first, and the first entry is written back last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first, it->second->c_str(), 1);
      else unsetenv(it->first);
    }
  }

 private:
  // An empty optional means the variable was unset, which differs from set but empty. The names
  // are kept as bare pointers and must outlive the object; the callers here pass literals.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The switch on with the whole window and no threshold, unless the case says otherwise.
ScopedEnv spans_env(const char* on, const char* slow_us = nullptr, const char* from = nullptr,
                    const char* until = nullptr) {
  // A null argument unsets the variable, so a value inherited from the shell cannot leak into a
  // case. An empty string stays a set, empty value.
  auto opt = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
  // Returned as an unnamed temporary, which C++17 builds directly in the caller's variable. A copy
  // would be harmful: destroying the first object would put the old environment back while the
  // case still runs.
  return ScopedEnv{{"QZPC_PROFILE_SPANS", opt(on)},
                   {"QZPC_PROFILE_SPANS_SLOW_US", opt(slow_us)},
                   {"QZPC_PROFILE_SPANS_FROM_NS", opt(from)},
                   {"QZPC_PROFILE_SPANS_UNTIL_NS", opt(until)}};
}

// Standard error (file descriptor 2) goes to a file while the object lives.
class StderrCapture {
 public:
  StderrCapture() : path_(dir_.file("stderr")) {
    // Flushed before the switch, so that text buffered earlier goes to the real standard error and
    // not into the capture.
    fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StderrCapture() { restore(); }
  // Ends the capture before reading, so that buffered output has reached the file. Anything
  // printed later goes to the real standard error, and a second call just reads the file again.
  std::string text() {
    restore();
    return read_file(path_);
  }

 private:
  // Runs from both text() and the destructor; saved_ at -1 marks the work as done, so the second
  // run does nothing. The flush must come before dup2, or buffered text would end up in the real
  // standard error.
  void restore() {
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  // Must stay declared before path_, whose initialiser uses it: members are built in the order of
  // declaration.
  TempDir dir_;
  std::string path_;
  int saved_ = -1;
};

// Waits without the host sleep, whose own spans would print into the capture.
void wait_ns(uint64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }

// Counts newlines, so an unfinished last line does not count: "a\nb" gives 1.
size_t count_lines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(ProfSpans, OnlyASetNonEmptyValueNotBeginningWithZeroTurnsThemOn) {
  struct Case {
    const char* value;
    bool on;
  };
  const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"0yes", false},
                        {"1", true},      {"yes", true}, {"10", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    ScopedEnv env = spans_env(c.value);
    QzpcProfSpans module("disc");
    StderrCapture capture;
    const uint64_t token = module.qzpc_prof_span_begin();
    // Called even when the token is 0, as an instrumented caller would do; with the switch off
    // this must print nothing.
    module.qzpc_prof_span_end(token, "disc.read", 1, 2, 3);
    const std::string text = capture.text();
    EXPECT_EQ(token != 0, c.on);
    EXPECT_EQ(count_lines(text), c.on ? 1u : 0u) << text;
  }
}

TEST(ProfSpans, TheLineCarriesTheSpanAndTheModulesTag) {
  ScopedEnv env = spans_env("1");
  QzpcProfSpans module("disc");
  StderrCapture capture;
  const uint64_t token = module.qzpc_prof_span_begin();
  module.qzpc_prof_span_end(token, "scecd.read", 2048, -7, 0xBEEF);  // slow enough: no threshold
  // Read after the span has closed, which makes it an upper bound for the printed end time.
  const uint64_t after = qz_os_now_ns();
  const std::string text = capture.text();

  unsigned long long start = 0, end = 0, tid = 0;
  int consumed = 0;
  // The space before %n skips the blank after the thread id, so consumed points at the span's
  // name. %n is not counted in the result, hence 3.
  ASSERT_EQ(std::sscanf(text.c_str(), "PROF-SPAN %llu %llu %llu %n", &start, &end, &tid, &consumed), 3) << text;
  // The token is the start time itself, in nanoseconds, which is why 0 is free to mean that no
  // span is open.
  EXPECT_EQ(start, token);
  EXPECT_GE(end, start);
  EXPECT_LE(end, after);
  EXPECT_EQ(tid, static_cast<unsigned long long>(gettid()));
  EXPECT_EQ(text.substr(static_cast<size_t>(consumed)), "scecd.read 2048 -7 0xbeef disc\n");
  EXPECT_EQ(qzpc_prof_span_frequency.load(), 1000000000u);

  // Token 0 is no span.
  StderrCapture none;
  // text() has already ended the first capture, so this second one starts from the real standard
  // error.
  module.qzpc_prof_span_end(0, "disc.read", 1, 2, 3);
  EXPECT_EQ(none.text(), "");
}

TEST(ProfSpans, BelowTheSlowThresholdOnlySleepHeapAndAudioSpansAreHeldBack) {
  struct Case {
    const char* name;
    bool held_back_when_fast;
  };
  // The names pin a match on the first letters: "h" and "au" alone are enough to be held back,
  // "adx.decode" and "a.b" are not. Case matters, as "Heap.malloc" shows, and "scecd.sync.wait" is
  // held back along with "sleep.timer".
  const Case cases[] = {
      {"heap.malloc", true},  {"heap.free", true},   {"audio.render", true}, {"audio.tick", true},
      {"sleep.timer", true},  {"scecd.sync.wait", true}, {"h", true},      {"au", true},
      {"adx.decode", false},  {"a.b", false},        {"disc.read", false},   {"Heap.malloc", false},
      {"", false},
  };
  struct Threshold {
    const char* slow_us;
    bool fast;  // whether the spans last less than the threshold
  };
  // Both thresholds leave a wide margin: a span closed at once stays far below 100 ms, and one
  // that waits 2 ms is far above 1 us.
  for (const Threshold t : {Threshold{"100000", true}, Threshold{"1", false}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "threshold " << t.slow_us << " us, span \"" << c.name << "\"");
      ScopedEnv env = spans_env("1", t.slow_us);
      QzpcProfSpans module("-");
      StderrCapture capture;
      const uint64_t token = module.qzpc_prof_span_begin();
      if (!t.fast) wait_ns(2000000);  // 2 ms, far above 1 us
      module.qzpc_prof_span_end(token, c.name, 16, 0, 0x1000);
      const std::string text = capture.text();
      // Even a span that will be held back gets a token, since its length is known only when it
      // ends.
      ASSERT_NE(token, 0u);
      const bool printed = count_lines(text) == 1;
      EXPECT_EQ(printed, !(t.fast && c.held_back_when_fast)) << text;
    }
  }
}

TEST(ProfSpans, SlowThresholdIsMicrosecondsTimesAThousandAndSaturates) {
  struct Case {
    const char* slow_us;
    uint64_t ns;
  };
  // The limit is 18446744073709551615. Times 1000, a value ending in 551 gives ...551000 and fits,
  // while one ending in 552 gives ...552000 and must saturate instead of wrapping round to a small
  // threshold. Text without a number counts as 0.
  const Case cases[] = {
      {nullptr, 0},
      {"2000", 2000000},
      {"abc", 0},
      {"18446744073709551", 18446744073709551000ull},  // 0x4189374BC6A7EF: the largest that fits
      {"18446744073709552", UINT64_MAX},               // 0x4189374BC6A7F0
      {"99999999999999999999999", UINT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slow_us ? c.slow_us : "(unset)");
    ScopedEnv env = spans_env("1", c.slow_us);
    QzpcProfSpans module("-");
    // The first span makes the module read the environment and store the threshold, so it has to
    // come before the load below.
    EXPECT_NE(module.qzpc_prof_span_begin(), 0u);
    EXPECT_EQ(qzpc_prof_span_slow_ns.load(), c.ns);
  }
  ScopedEnv env = spans_env("1");  // leave no threshold behind for other cases
  QzpcProfSpans reset("-");
  // Creating the module is not enough: the threshold is shared by all modules and is replaced only
  // at a first span. Without this call the UINT64_MAX of the last case would remain.
  reset.qzpc_prof_span_begin();
}

TEST(ProfSpans, SpansOpenOnlyInsideTheWindow) {
  const uint64_t now = qz_os_now_ns();
  // Far enough ahead that a loaded machine still opens the first span before the window starts.
  const std::string soon = std::to_string(now + 300000000);        // 300 ms from now
  const std::string later = std::to_string(now + 1000000000000ull);  // 1000 s from now
  {
    // Opened before the window starts: nothing, even when it closes inside the window.
    ScopedEnv env = spans_env("1", nullptr, soon.c_str());
    QzpcProfSpans module("-");
    StderrCapture capture;
    const uint64_t early = module.qzpc_prof_span_begin();
    // 400 ms is longer than the 300 ms to the window's start, so the span closes inside the
    // window.
    wait_ns(400000000);
    module.qzpc_prof_span_end(early, "disc.read", 0, 0, 0);
    EXPECT_EQ(early, 0u);
    EXPECT_EQ(capture.text(), "");
    // The same module returned 0 a moment ago: the switch is decided once, but the window is
    // checked at each begin.
    EXPECT_NE(module.qzpc_prof_span_begin(), 0u) << "the window has begun";
  }
  struct Case {
    const char* what;
    const char* from;
    const char* until;
    bool opens;
  };
  // One past time serves both ends: as the end it closes the window before the first span, as the
  // start it has already opened it.
  const std::string past = std::to_string(now);
  const Case cases[] = {
      {"window far in the future", later.c_str(), nullptr, false},
      {"window over", nullptr, past.c_str(), false},
      {"until the future", nullptr, later.c_str(), true},
      {"from the past", past.c_str(), nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv env = spans_env("1", nullptr, c.from, c.until);
    QzpcProfSpans module("-");
    StderrCapture capture;
    const uint64_t token = module.qzpc_prof_span_begin();
    module.qzpc_prof_span_end(token, "disc.read", 0, 0, 0);
    EXPECT_EQ(token != 0, c.opens);
    EXPECT_EQ(count_lines(capture.text()), c.opens ? 1u : 0u);
  }
}

TEST(ProfSpans, EachModuleDecidesOnceAndForItself) {
  // Both modules are created in the same environment yet decide differently below, so the decision
  // cannot fall at construction.
  QzpcProfSpans first("-");
  QzpcProfSpans second("-");
  {
    ScopedEnv env = spans_env("1");
    EXPECT_NE(first.qzpc_prof_span_begin(), 0u);
  }
  {
    ScopedEnv env = spans_env("0");
    EXPECT_NE(first.qzpc_prof_span_begin(), 0u) << "decided on its first span";
    EXPECT_EQ(second.qzpc_prof_span_begin(), 0u) << "a module of its own decides for itself";
  }
  ScopedEnv env = spans_env("1");
  // A decision to stay off is kept as well, even though the switch is now on.
  EXPECT_EQ(second.qzpc_prof_span_begin(), 0u);
}

TEST(ProfSpans, TheCallersErrnoIsKept) {
  ScopedEnv env = spans_env("1");
  QzpcProfSpans module("-");
  // Standard error that refuses writes, so the span's own write fails with EBADF.
  fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int read_only = open("/dev/null", O_RDONLY);
  dup2(read_only, STDERR_FILENO);
  errno = EDOM;
  const uint64_t token = module.qzpc_prof_span_begin();  // decides here: reads the environment
  // Copied at once, because the calls and checks that follow may change errno themselves.
  const int after_begin = errno;
  module.qzpc_prof_span_end(token, "disc.read", 0, 0, 0);
  const int after_end = errno;
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(read_only);
  EXPECT_NE(token, 0u);
  EXPECT_EQ(after_begin, EDOM);
  EXPECT_EQ(after_end, EDOM);
}

TEST(ProfSpans, ThreadsRacingForTheFirstSpanAllSeeTheDecision) {
  ScopedEnv env = spans_env("1");
  constexpr int kThreads = 8;
  // The race exists only at a module's first span, so each round needs a new module; many rounds
  // give the threads more chances to collide.
  for (int round = 0; round < 50; ++round) {
    auto module = std::make_unique<QzpcProfSpans>("-");
    std::latch start(kThreads);
    // Sized before the threads start, so each writes its own element without a lock and the
    // storage never moves.
    std::vector<uint64_t> tokens(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        tokens[static_cast<size_t>(i)] = module->qzpc_prof_span_begin();
      });
    // Joining makes the tokens visible to this thread and keeps the module alive until its last
    // user is done.
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) ASSERT_NE(tokens[static_cast<size_t>(i)], 0u) << "round " << round << " thread " << i;
  }
}

}  // namespace
