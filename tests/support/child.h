// Runs a piece of a test in a forked child, for behaviour that ends the process (an exit, an
// abort) or that a process decides once.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "temp_dir.h"

// Runs body in a child, which ends the way body ends it (99 when body returns); its exit status,
// or 128 + the signal that ended it. A child that returns ends with _exit: exit would run the
// exit handlers the parent registered (a GL driver's among them, which deadlocks in a fork).
inline int run_in_child(const std::function<void()>& body) {
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    body();
    fflush(nullptr);
    _exit(99);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs body in a child as run_in_child does, the child's exit status being body's result; an
// alarm ends a child still running after `seconds` (128 + SIGALRM), so that a body that waits for
// good (an open of a pipe) fails at once.
inline int run_bounded_in_child(const std::function<int()>& body, unsigned seconds = 5) {
  return run_in_child([&] {
    alarm(seconds);
    const int result = body();
    fflush(nullptr);
    _exit(result);
  });
}

// How a child ended and what it wrote to standard error.
struct ChildRun {
  int status;
  std::string err;
};
// Runs body in a child with standard error sent (unbuffered) to a file; the child exits with 0
// when body returns.
inline ChildRun child_with_stderr(const std::function<void()>& body) {
  TempDir dir;
  const std::string path = dir / "stderr.txt";
  ChildRun r;
  r.status = run_in_child([&] {
    if (!freopen(path.c_str(), "w", stderr)) _exit(97);
    setvbuf(stderr, nullptr, _IONBF, 0);
    body();
    fflush(nullptr);
    _exit(0);
  });
  r.err = read_file(path);
  return r;
}
