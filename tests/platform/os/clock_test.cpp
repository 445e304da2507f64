// Host clocks, the virtual-clock switch, sleeps and their spans, and the float defaults of a
// host thread.
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>
#include <xmmintrin.h>

#include "run_program.h"

namespace {

// Decisions taken once per process are checked in a fresh process: this test binary started
// again with one of these variables runs the probe before any test and ends.
constexpr const char* kVirtualClockProbe = "CLOCK_TEST_VIRTUAL_CLOCK_PROBE";
constexpr const char* kSleepProbe = "CLOCK_TEST_SLEEP_PROBE_NS";

const bool probe_ran = [] {
  if (getenv(kVirtualClockProbe)) {
    const int first = qz_os_virtual_clock();
    // A later change of the environment changes nothing.
    setenv("QZPC_VIRTUAL_CLOCK", first ? "0" : "1", 1);
    setenv("QZPC_TURBO", first ? "0" : "2", 1);
    _exit(first * 10 + qz_os_virtual_clock());
  }
  if (const char* ns = getenv(kSleepProbe)) {
    qz_os_sleep_ns(strtoull(ns, nullptr, 10));
    qz_os_sleep_ns(strtoull(ns, nullptr, 10));
    _exit(0);
  }
  return false;
}();

std::string this_program() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

using EnvChange = std::pair<std::string, std::optional<std::string>>;  // no value: unset

// Starts this binary as a probe with the environment changed (a later change of a name wins).
RunResult run_probe(const std::vector<EnvChange>& env) {
  std::map<std::string, std::optional<std::string>> last;
  for (const auto& [name, value] : env) last[name] = value;
  std::vector<std::pair<std::string, std::string>> set;
  std::vector<std::string> unset;
  for (const auto& [name, value] : last) {
    if (value) set.emplace_back(name, *value);
    else unset.push_back(name);
  }
  return run_program(this_program(), {}, set, unset);
}

TEST(VirtualClock, IsDecidedOnceFromTheEnvironment) {
  struct Case {
    const char* virtual_clock;  // null: unset
    const char* turbo;
    int expected;
  };
  const Case cases[] = {
      {"1", nullptr, 1},     {nullptr, "2", 1},   {nullptr, "1", 1},     {"10", nullptr, 1},
      {nullptr, "3", 0},     {nullptr, "0", 0},   {nullptr, nullptr, 0}, {"0", nullptr, 0},
      {"", "", 0},           {"0", "2x", 1},      {"yes", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "QZPC_VIRTUAL_CLOCK=" << (c.virtual_clock ? c.virtual_clock : "(unset)")
                                    << " QZPC_TURBO=" << (c.turbo ? c.turbo : "(unset)"));
    std::vector<EnvChange> env = {{kVirtualClockProbe, "1"}};
    env.emplace_back("QZPC_VIRTUAL_CLOCK", c.virtual_clock ? std::optional<std::string>(c.virtual_clock) : std::nullopt);
    env.emplace_back("QZPC_TURBO", c.turbo ? std::optional<std::string>(c.turbo) : std::nullopt);
    const RunResult r = run_probe(env);
    EXPECT_EQ(r.exit_code, c.expected * 11);
  }
}

TEST(HostClock, MonotonicTimeNeverGoesBackAndSleepsLastAtLeastTheirLength) {
  uint64_t previous = qz_os_now_ns();
  EXPECT_GT(previous, 0u);
  for (int i = 0; i < 10000; ++i) {
    const uint64_t now = qz_os_now_ns();
    ASSERT_GE(now, previous);
    previous = now;
  }
  struct Case {
    const char* what;
    std::function<void()> sleep;
    uint64_t at_least_ns;
  };
  const Case cases[] = {
      {"0 ns", [] { qz_os_sleep_ns(0); }, 0},
      {"1 ms in ns", [] { qz_os_sleep_ns(1000000); }, 1000000},
      {"3 ms in us", [] { qz_os_usleep(3000); }, 3000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errno = EDOM;
    const uint64_t start = qz_os_now_ns();
    c.sleep();
    EXPECT_GE(qz_os_now_ns() - start, c.at_least_ns);
    EXPECT_EQ(errno, EDOM) << "the caller's errno is kept";
  }
}

std::atomic<int> alarms{0};

TEST(HostClock, ASignalDoesNotCutASleepShort) {
  struct sigaction sa {}, old {};
  sa.sa_handler = [](int) { alarms.fetch_add(1); };
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: an interrupted wait returns EINTR
  ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
  itimerval every_ms{{0, 1000}, {0, 1000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every_ms, nullptr), 0);
  alarms = 0;
  const uint64_t start = qz_os_now_ns();
  qz_os_sleep_ns(30000000);
  const uint64_t slept = qz_os_now_ns() - start;
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_GT(alarms.load(), 0) << "the sleep was interrupted at least once";
  EXPECT_GE(slept, 30000000u);
}

TEST(HostClock, ThreadCpuTimeGrowsWithWorkAndBelongsToTheThread) {
  uint64_t before = 0, after = 0;
  ASSERT_EQ(qz_os_thread_cpu_ns(&before), 0);
  // Work until 20 ms of CPU time have passed (or give up after 10 s of wall time).
  const uint64_t deadline = qz_os_now_ns() + 10000000000ull;
  volatile uint64_t sink = 0;
  do {
    for (int i = 0; i < 100000; ++i) sink = sink + static_cast<uint64_t>(i);
    ASSERT_EQ(qz_os_thread_cpu_ns(&after), 0);
  } while (after - before < 20000000 && qz_os_now_ns() < deadline);
  EXPECT_GE(after - before, 20000000u);

  // A thread that has just started has used far less than this thread.
  uint64_t fresh = UINT64_MAX;
  int fresh_rc = -2;
  std::thread([&] { fresh_rc = qz_os_thread_cpu_ns(&fresh); }).join();
  EXPECT_EQ(fresh_rc, 0);
  EXPECT_LT(fresh, after);

  uint64_t resolution = 0;
  ASSERT_EQ(qz_os_thread_cpu_resolution_ns(&resolution), 0);
  EXPECT_GT(resolution, 0u);
  EXPECT_LE(resolution, 1000000000u);
  EXPECT_EQ(qz_os_thread_cpu_ns(nullptr), -1);
}

TEST(HostClock, ThisHostHasNoThreadCycleCountAndIsNotWine) {
  uint64_t cycles = 7, tsc = 9;
  errno = 0;
  EXPECT_EQ(qz_os_thread_cycles(&cycles, &tsc), -1);
  EXPECT_EQ(errno, ENOSYS);
  EXPECT_EQ(cycles, 7u) << "no made-up count";
  EXPECT_EQ(tsc, 9u);
  EXPECT_FALSE(qz_os_running_under_wine());
}

TEST(HostThread, FloatDefaultsUndoAnInheritedConsoleMode) {
  uint32_t mxcsr = 0;
  uint16_t x87 = 0;
  std::thread([&] {
    _mm_setcsr(0xFFC0 | 0x3F);  // round toward zero, FTZ, DAZ, flags raised
    const uint16_t chop = 0x0C7F;
    __asm__ volatile("fldcw %0" : : "m"(chop));
    qz_os_thread_float_defaults();
    mxcsr = _mm_getcsr();
    __asm__ volatile("fnstcw %0" : "=m"(x87));
  }).join();
  EXPECT_EQ(mxcsr, 0x1F80u);
  EXPECT_EQ(x87, 0x037F);
}

// Sleep spans: the switch is read once per process, so each case runs in a fresh one.
TEST(SleepSpans, SlowThresholdAndSwitchDecideWhatIsPrinted) {
  struct Case {
    const char* what;
    std::vector<EnvChange> env;
    uint64_t sleep_ns;
    int lines;
  };
  const Case cases[] = {
      // A sleep the test calls fast is far below its threshold, however long a loaded machine
      // keeps the probe from running; the slow one is above its threshold however fast it wakes.
      {"fast sleep below a one-hour threshold", {{"QZPC_PROFILE_SPANS", "1"}, {"QZPC_PROFILE_SPANS_SLOW_US", "3600000000"}}, 0, 0},
      {"2 ms sleep above a 1 us threshold", {{"QZPC_PROFILE_SPANS", "1"}, {"QZPC_PROFILE_SPANS_SLOW_US", "1"}}, 2000000, 1},
      {"no threshold", {{"QZPC_PROFILE_SPANS", "1"}, {"QZPC_PROFILE_SPANS_SLOW_US", std::nullopt}}, 0, 1},
      {"spans off", {{"QZPC_PROFILE_SPANS", "0"}, {"QZPC_PROFILE_SPANS_SLOW_US", "1"}}, 2000000, 0},
      {"spans unset", {{"QZPC_PROFILE_SPANS", std::nullopt}}, 2000000, 0},
      {"window in the future", {{"QZPC_PROFILE_SPANS", "1"}, {"QZPC_PROFILE_SPANS_FROM_NS", "18446744073709551000"}}, 2000000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<EnvChange> env = {{"QZPC_PROFILE_SPANS_FROM_NS", std::nullopt},
                                  {"QZPC_PROFILE_SPANS_UNTIL_NS", std::nullopt},
                                  {"QZPC_PROFILE_SPANS_SLOW_US", std::nullopt}};
    env.insert(env.end(), c.env.begin(), c.env.end());
    const uint64_t ns = c.sleep_ns;
    env.emplace_back(kSleepProbe, std::to_string(ns));
    const RunResult r = run_probe(env);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    size_t lines = 0;
    for (size_t at = r.err.find("PROF-SPAN "); at != std::string::npos; at = r.err.find("PROF-SPAN ", at + 1)) {
      ++lines;
      // start end thread name requested 0 0x<timer> qz_os_sleep_ns
      unsigned long long start = 0, end = 0, tid = 0, requested = 0, handle = 1;
      long long zero = 1;
      char name[32] = {}, tag[32] = {};
      ASSERT_EQ(std::sscanf(r.err.c_str() + at, "PROF-SPAN %llu %llu %llu %31s %llu %lld 0x%llx %31s", &start, &end,
                            &tid, name, &requested, &zero, &handle, tag),
                8)
          << r.err;
      EXPECT_LE(start, end);
      EXPECT_GE(end - start, ns) << "the span covers the sleep";
      EXPECT_GT(tid, 0u);
      EXPECT_STREQ(name, "sleep.timer");
      EXPECT_EQ(requested, ns);
      EXPECT_EQ(zero, 0);
      EXPECT_EQ(handle, 0u);
      EXPECT_STREQ(tag, "qz_os_sleep_ns");
    }
    EXPECT_EQ(lines, 2u * static_cast<size_t>(c.lines)) << r.err;
  }
}

}  // namespace
