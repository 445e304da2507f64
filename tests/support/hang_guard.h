// A hang detector for tests of loops that could run for ever: while a HangGuard lives, a watchdog
// thread waits; if the guarded work is still running after the limit (generous, many times a normal
// run, so a loaded machine never trips it) the process reports what hung and exits with a failure,
// so the test fails instead of stalling the run. It is not a speed check.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>

namespace test_support {

class HangGuard {
 public:
  explicit HangGuard(std::string what, std::chrono::seconds limit = std::chrono::seconds(5))
      : what_(std::move(what)), watcher_([this, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
            // On both streams: the guarded work may run with one of them captured.
            for (std::FILE* out : {stdout, stderr}) {
              std::fprintf(out, "hang: %s still ran after %lld s\n", what_.c_str(),
                           static_cast<long long>(limit.count()));
              std::fflush(out);
            }
            std::_Exit(1);
          }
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
  std::string what_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread watcher_;
};

}  // namespace test_support
