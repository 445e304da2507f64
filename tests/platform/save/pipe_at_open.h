// A file that becomes a pipe between a check of its name and its open: the file operations of
// the process (a test's child) replace it by a pipe at its next open.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/os/files.h"

inline void pipe_at_open(const std::string& path) {
  static std::string at;
  static QzFileOps ops;
  at = path;
  ops = *qz_os_file_ops_host();
  ops.open = [](const char* name, int flags, unsigned mode) {
    if (at == name && unlink(name) == 0) mkfifo(name, 0600);
    return qz_os_file_ops_host()->open(name, flags, mode);
  };
  qz_os_file_ops_set(&ops);
}
