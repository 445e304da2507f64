// A file-operation table for crash tests: counts every file operation of the OS layer and, at
// operation number `target` (1-based), either ends the process on the spot (a crash) or makes
// that one operation fail with an I/O error (a full disk for writes).
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

#include "platform/os/files.h"

namespace fault_ops {

enum class Mode { kCount, kStop, kFail };

inline Mode gMode = Mode::kCount;
inline int gTarget = 0;
inline int gCount = 0;
constexpr int kStopExit = 77;

// True when the current operation must fail; ends the process when it must stop.
inline bool strike() {
  ++gCount;
  if (gCount != gTarget) return false;
  if (gMode == Mode::kStop) _exit(kStopExit);
  return gMode == Mode::kFail;
}

inline const QzFileOps* host() { return qz_os_file_ops_host(); }

inline int open_op(const char* p, int f, unsigned m) {
  if (strike()) return errno = EIO, -1;
  return host()->open(p, f, m);
}
inline long read_op(int fd, void* b, size_t n) {
  if (strike()) return errno = EIO, -1;
  return host()->read(fd, b, n);
}
// A write that is struck is torn: half of its bytes reach the file before the process stops
// (a crash in the middle of the write) or before the disk fills up (the call fails).
inline long write_op(int fd, const void* b, size_t n) {
  ++gCount;
  if (gCount == gTarget && gMode != Mode::kCount) {
    if (n > 1) host()->write(fd, b, n / 2);
    if (gMode == Mode::kStop) _exit(kStopExit);
    return errno = ENOSPC, -1;
  }
  return host()->write(fd, b, n);
}
inline int fsync_op(int fd) {
  if (strike()) return errno = EIO, -1;
  return host()->fsync(fd);
}
inline int close_op(int fd) {
  // A failed close still releases the descriptor, as the host's does.
  if (strike()) {
    host()->close(fd);
    return errno = EIO, -1;
  }
  return host()->close(fd);
}
inline int rename_op(const char* a, const char* b) {
  if (strike()) return errno = EIO, -1;
  return host()->rename(a, b);
}
inline int rename_noreplace_op(const char* a, const char* b) {
  if (strike()) return errno = EIO, -1;
  return host()->rename_noreplace(a, b);
}
inline int mkdir_op(const char* p, unsigned m) {
  if (strike()) return errno = EIO, -1;
  return host()->mkdir(p, m);
}
inline int rmdir_op(const char* p) {
  if (strike()) return errno = EIO, -1;
  return host()->rmdir(p);
}
inline int unlink_op(const char* p) {
  if (strike()) return errno = EIO, -1;
  return host()->unlink(p);
}

inline constexpr QzFileOps kTable = {open_op,  read_op,  write_op,  fsync_op, close_op, rename_op,
                                     rename_noreplace_op, mkdir_op, rmdir_op, unlink_op};

// Puts the counting table in use from the next operation on.
inline void install(Mode mode, int target) {
  gMode = mode;
  gTarget = target;
  gCount = 0;
  qz_os_file_ops_set(&kTable);
}
inline void uninstall() { qz_os_file_ops_set(nullptr); }

// Runs `body` in a child with the table installed (`mode` at operation `target`) and standard
// error silenced (the children's clean-up lines are expected). Its exit status (kStopExit when
// stopped, -1 when it did not exit), and in `count` the number of file operations it reached.
inline int run_child(Mode mode, int target, const std::function<int()>& body, int* count) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  fflush(stdout);
  fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    install(mode, target);
    const int rc = body();
    uninstall();
    const int n = gCount;
    if (write(fds[1], &n, sizeof n) != sizeof n) _exit(3);
    _exit(rc);
  }
  close(fds[1]);
  int n = -1;
  if (read(fds[0], &n, sizeof n) != sizeof n) n = -1;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (count) *count = n;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace fault_ops
