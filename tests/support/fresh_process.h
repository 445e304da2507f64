// While alive, death tests re-run this test binary from its start ("threadsafe" style), so the
// child begins with the process-global state a fresh program has (registry, kernel, stacks).
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

class FreshProcess {
 public:
  FreshProcess() : saved_(GTEST_FLAG_GET(death_test_style)) { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  ~FreshProcess() { GTEST_FLAG_SET(death_test_style, saved_); }
  FreshProcess(const FreshProcess&) = delete;
  FreshProcess& operator=(const FreshProcess&) = delete;

 private:
  std::string saved_;
};

// A check inside such a child: a failure names itself on standard error and ends the child with 1.
#define CHILD_CHECK(cond)                                                          \
  do {                                                                             \
    if (!(cond)) {                                                                 \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);     \
      fflush(stderr);                                                              \
      _exit(1);                                                                    \
    }                                                                              \
  } while (0)
