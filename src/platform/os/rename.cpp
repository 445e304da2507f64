// Renames, directory removal and file replacement, retried for a bounded time while another
// program (a scanner, a backup tool) holds the file busy; durable replacement.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/diag/diag.h"
#include "platform/os/files.h"

namespace {

constexpr unsigned kFirstPauseMs = 8;
constexpr unsigned kLastPauseMs = 1024;
constexpr int kMaxAttempts = 9;

// Failures that may clear when another program lets go of the file.
bool is_sharing_error(int err) { return err == EBUSY || err == EACCES; }

void sleep_ms(unsigned ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Runs `op` (0 or -1 with errno) until it succeeds, fails otherwise than busy or access denied,
// or the attempts are spent. With a name, a success after retries and a failure after retries
// each print one line. errno is left as the last attempt set it.
template <typename Op>
int with_sharing_retries(const char* name, Op op) {
  unsigned pause = kFirstPauseMs;
  unsigned slept = 0;
  for (int attempt = 1;; ++attempt) {
    if (op() == 0) {
      if (name && slept > 0)
        fprintf(stderr, "qzpc: %s succeeded after %u ms of sharing/access retries\n", qzdiag_escaped(name).c_str(),
                slept);
      return 0;
    }
    int err = errno;
    if (!is_sharing_error(err) || attempt == kMaxAttempts) {
      if (name && slept > 0)
        fprintf(stderr, "qzpc: %s failed after %u ms of sharing/access retries (Windows error %lu)\n",
                qzdiag_escaped(name).c_str(), slept, static_cast<unsigned long>(err));
      errno = err;
      return -1;
    }
    sleep_ms(pause);
    slept += pause;
    if (pause < kLastPauseMs) pause *= 2;
  }
}

int map_replace_error(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return ENOENT;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EROFS:
      return EACCES;
    default:
      return EIO;
  }
}

int replace_with_retries(const char* from, const char* to) {
  if (qz_host_wide(from, nullptr) != 0 || qz_host_wide(to, nullptr) != 0) return -1;
  if (with_sharing_retries(nullptr, [&] { return qz_os_file_ops()->rename(from, to); }) == 0) return 0;
  errno = map_replace_error(errno);
  return -1;
}

// fsync of an open descriptor; file systems that cannot sync a folder answer EINVAL, which is
// not a failure of the data.
int sync_fd(int fd, bool folder) {
  while (qz_os_file_ops()->fsync(fd) != 0) {
    if (errno == EINTR) continue;
    if (folder && (errno == EINVAL || errno == ENOTSUP)) return 0;
    return -1;
  }
  return 0;
}

int sync_path(const char* path, int flags, bool folder) {
  const QzFileOps* ops = qz_os_file_ops();
  int fd;
  // A file to sync is opened as a regular file: a pipe put under its name since it was written
  // is refused rather than waited on (and never moved into the place of a file).
  do {
    fd = folder ? ops->open(path, flags | O_CLOEXEC, 0) : qz_os_open_regular(path, flags, 0);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  int rc = sync_fd(fd, folder);
  int saved = errno;
  ops->close(fd);
  errno = saved;
  return rc;
}

// The folder that holds the entry `path` names.
std::string folder_of(const char* path) {
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

}  // namespace

int qz_os_rename(const char* from, const char* to) {
  if (qz_host_wide(from, nullptr) != 0 || qz_host_wide(to, nullptr) != 0) return -1;
  return with_sharing_retries("rename", [&] { return qz_os_file_ops()->rename(from, to); });
}

int qz_os_rename_noreplace(const char* from, const char* to) {
  if (qz_host_wide(from, nullptr) != 0 || qz_host_wide(to, nullptr) != 0) return -1;
  return with_sharing_retries("rename",
                              [&] { return qz_os_file_ops()->rename_noreplace(from, to); });
}

int qz_os_rmdir(const char* path) {
  if (qz_host_wide(path, nullptr) != 0) return -1;
  return with_sharing_retries("rmdir", [&] { return qz_os_file_ops()->rmdir(path); });
}

int qz_os_replace_file(const char* from, const char* to) { return replace_with_retries(from, to); }

int qz_os_replace_file_durable(const char* from, const char* to) {
  if (qz_host_wide(from, nullptr) != 0 || qz_host_wide(to, nullptr) != 0) return -1;
  // The new content reaches the disk before the name does, so a crash leaves the old file or the
  // new one whole, never a renamed file with missing data.
  if (sync_path(from, O_RDONLY, false) != 0) {
    errno = map_replace_error(errno);
    return -1;
  }
  if (replace_with_retries(from, to) != 0) return -1;
  std::string to_folder = folder_of(to);
  std::string from_folder = folder_of(from);
  if (sync_path(to_folder.c_str(), O_RDONLY | O_DIRECTORY, true) != 0 ||
      (from_folder != to_folder &&
       sync_path(from_folder.c_str(), O_RDONLY | O_DIRECTORY, true) != 0)) {
    // Mend: the move is made and only its commit failed; an answer of its own, so that callers
    // do not take the new file for one that is not in place (nor a failed move for a made one).
    const int err = errno;
    fprintf(stderr, "qzpc: %s is in place, but its folder's entry may not be on disk yet: %s\n",
            qzdiag_escaped(to).c_str(), strerror(err));
    errno = EIO;
    return kQzReplaceUncommitted;
  }
  return 0;
}
