// The death-test style a test sets, put back when it ends; and the children of a test.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

// While alive, gtest's death-test style is `style` ("threadsafe" or "fast"); the style it found is
// put back when it ends, so that the next test (or the next repetition) starts from the binary's.
class DeathTestStyle {
 public:
  explicit DeathTestStyle(const char* style) : saved_(GTEST_FLAG_GET(death_test_style)) {
    GTEST_FLAG_SET(death_test_style, style);
  }
  ~DeathTestStyle() { GTEST_FLAG_SET(death_test_style, saved_); }
  DeathTestStyle(const DeathTestStyle&) = delete;
  DeathTestStyle& operator=(const DeathTestStyle&) = delete;

 private:
  std::string saved_;
};

// While alive, death tests re-run this test binary from its start ("threadsafe" style), so the
// child begins with the process-global state a fresh program has (registry, kernel, stacks).
class FreshProcess : public DeathTestStyle {
 public:
  FreshProcess() : DeathTestStyle("threadsafe") {}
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

// What `body` wrote to file descriptor `fd` (1 or 2), through a temporary file (also inside such
// a child, where gtest's own capture is not set up).
template <class F>
std::string output_of(int fd, F&& body) {
  fflush(fd == 1 ? stdout : stderr);
  FILE* tmp = tmpfile();
  const int saved = dup(fd);
  dup2(fileno(tmp), fd);
  std::forward<F>(body)();
  fflush(fd == 1 ? stdout : stderr);
  dup2(saved, fd);
  close(saved);
  std::string out;
  rewind(tmp);
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, tmp)) > 0;) out.append(buf, n);
  fclose(tmp);
  return out;
}
template <class F>
std::string stderr_of(F&& body) {
  return output_of(2, std::forward<F>(body));
}
template <class F>
std::string stdout_of(F&& body) {
  return output_of(1, std::forward<F>(body));
}
