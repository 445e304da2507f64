// A hang detector for tests of loops that could run for ever: while a HangGuard lives, a watchdog
// thread waits; if the guarded work is still running after the limit (generous, many times a normal
// run) the process reports what hung and exits with a failure, so the test fails instead of stalling
// the run. It is not a speed check.
// The limit counts the processor time of the thread that made the guard: a loop without end spends
// it at any load, and a loaded machine that keeps the thread waiting does not. A wait on something
// outside the thread (a process, a server) spends none: its guard counts time on the wall, with a
// limit that no loaded machine reaches.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <time.h>

namespace test_support {

class HangGuard {
 public:
  enum class Clock { thread_cpu, wall };

  explicit HangGuard(std::string what, std::chrono::seconds limit = std::chrono::seconds(5),
                     Clock clock = Clock::thread_cpu)
      : what_(std::move(what)), clock_(clock), cpu_clock_(own_cpu_clock()), watcher_([this, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (clock_ == Clock::wall) {
            if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) hung(limit);
            return;
          }
          // The guarded thread's processor time is looked at a few times a second.
          while (!done_cv_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; }))
            if (cpu_time() >= limit) hung(limit);
        }) {}
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
  ~HangGuard() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    watcher_.join();
  }

 private:
  static clockid_t own_cpu_clock() {
    clockid_t id = CLOCK_THREAD_CPUTIME_ID;
    if (pthread_getcpuclockid(pthread_self(), &id) != 0) {
      std::fprintf(stderr, "hang guard: the thread's processor clock cannot be read\n");
      std::abort();
    }
    return id;
  }
  std::chrono::nanoseconds cpu_time() const {
    timespec t{};
    clock_gettime(cpu_clock_, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  }
  [[noreturn]] void hung(std::chrono::seconds limit) const {
    // On both streams: the guarded work may run with one of them captured.
    for (std::FILE* out : {stdout, stderr}) {
      std::fprintf(out, "hang: %s still ran after %lld s%s\n", what_.c_str(), static_cast<long long>(limit.count()),
                   clock_ == Clock::thread_cpu ? " of its thread's processor time" : "");
      std::fflush(out);
    }
    std::_Exit(1);
  }

  std::string what_;
  Clock clock_;
  clockid_t cpu_clock_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread watcher_;
};

}  // namespace test_support
