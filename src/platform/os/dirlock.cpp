// Cross-process directory locks (save folders): flock on the directory itself. The lock belongs
// to the directory's inode, so every process and every open of the directory, through any path,
// meets the same lock; the kernel drops it when the holder's descriptor goes away, also when the
// process dies.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/files.h"

namespace {

int fail_closing(int fd, int err) {
  qz_os_file_ops()->close(fd);
  errno = err;
  return -1;
}

}  // namespace

int qz_os_directory_lock(const char* path, QzDirectoryLock* lock) {
  if (!lock || lock->held || qz_host_wide(path, nullptr) != 0) {
    errno = EINVAL;
    return -1;
  }
  // "dir/" would follow a link named dir; the lock is about the directory entry itself.
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // A link or anything but a directory has no lock; a path that does not lead anywhere cannot
  // be opened.
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) {
    errno = EACCES;
    return -1;
  }
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTSUP;
    return -1;
  }
  int fd;
  do {
    fd = qz_os_file_ops()->open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Replaced by a link or a file since the check above.
    errno = (errno == ENOTDIR || errno == ELOOP) ? ENOTSUP : EACCES;
    return -1;
  }
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return fail_closing(fd, ENOTSUP);
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return fail_closing(fd, errno == EWOULDBLOCK ? EBUSY : EIO);
  lock->fd = fd;
  lock->held = 1;
  return 0;
}

void qz_os_directory_unlock(QzDirectoryLock* lock) {
  if (!lock) return;
  if (lock->held && lock->fd >= 0) {
    flock(lock->fd, LOCK_UN);
    qz_os_file_ops()->close(lock->fd);
  }
  lock->fd = -1;
  lock->held = 0;
}
