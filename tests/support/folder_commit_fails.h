// A disk on which committing a folder's entries fails: while an object of this class lives, the
// OS layer's file operations go to the host except a commit (fsync) of a folder, which fails with
// EIO. A durable replacement then makes its move, but cannot commit it.
#pragma once
#include <sys/stat.h>

#include <cerrno>

#include "platform/os/files.h"

class FolderCommitFails {
 public:
  FolderCommitFails() {
    static QzFileOps ops;
    ops = *qz_os_file_ops_host();
    ops.fsync = [](int fd) {
      struct stat st;
      if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
      }
      return qz_os_file_ops_host()->fsync(fd);
    };
    qz_os_file_ops_set(&ops);
  }
  ~FolderCommitFails() { qz_os_file_ops_set(nullptr); }
  FolderCommitFails(const FolderCommitFails&) = delete;
  FolderCommitFails& operator=(const FolderCommitFails&) = delete;
};
