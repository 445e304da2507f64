#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// The logs of a test's runs of the program, in the build folder under names of their run (the
// shuffle seed and the test process), so that runs of one build folder keep each other's; a
// passing test's logs are removed as it ends, a failing test's are kept.
class RunLogs {
 public:
  RunLogs() = default;
  RunLogs(const RunLogs&) = delete;
  RunLogs& operator=(const RunLogs&) = delete;
  ~RunLogs() {
    if (::testing::Test::HasFailure()) return;
    for (const std::string& path : paths_) std::remove(path.c_str());
  }
  // The path of the log named `name` in this run.
  static std::string path(const std::string& name) {
    return std::string(VANTREL_TEST_OUTPUT_DIR) + "/" + name + ".seed" +
           std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".pid" + std::to_string(getpid()) + ".log";
  }
  // Writes a run's log; returns its path.
  std::string write(const std::string& name, const std::string& log) {
    const std::string where = path(name);
    if (std::FILE* f = std::fopen(where.c_str(), "wb")) std::fwrite(log.data(), 1, log.size(), f), std::fclose(f);
    std::lock_guard<std::mutex> hold(mutex_);
    paths_.push_back(where);
    return where;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
};
