// Runs a piece of a test in a forked child, for behaviour that ends the process (an exit, an
// abort) or that a process decides once.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

// Runs body in a child, which ends the way body ends it (99 when body returns); its exit status,
// or 128 + the signal that ended it.
inline int run_in_child(const std::function<void()>& body) {
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(99);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
