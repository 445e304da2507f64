// Crash marker: the latest marker bytes, written into a file when the program crashes. Two
// buffers and an atomic index: a publisher fills the inactive buffer and swaps the index, so a
// crash on any thread writes either the old or the new marker whole.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "platform/os/crash.h"

namespace {

constexpr size_t kMarkerMax = 2048;

struct MarkerBuffer {
  char bytes[kMarkerMax];
  size_t length;
};

MarkerBuffer buffers[2];
std::atomic<int> active{0};
std::atomic<int> marker_fd{-1};
std::mutex publishers;  // one publisher at a time; the crash side never takes it

}  // namespace

int qz_os_crash_marker_open(const char* path) {
  if (!path || !*path) {
    errno = EINVAL;
    return -1;
  }
  std::lock_guard<std::mutex> lock(publishers);
  int old = marker_fd.exchange(-1);
  if (old >= 0) close(old);
  buffers[0].length = buffers[1].length = 0;
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  marker_fd.store(fd);
  return 0;
}

void qz_os_crash_marker_close() {
  std::lock_guard<std::mutex> lock(publishers);
  int old = marker_fd.exchange(-1);
  if (old >= 0) close(old);
}

int qz_os_crash_marker_set(const void* bytes, size_t length) {
  if (length > kMarkerMax || (length && !bytes)) {
    errno = EINVAL;
    return -1;
  }
  std::lock_guard<std::mutex> lock(publishers);
  if (marker_fd.load() < 0) {
    errno = EBADF;
    return -1;
  }
  int next = 1 - active.load(std::memory_order_relaxed);
  if (length) memcpy(buffers[next].bytes, bytes, length);
  buffers[next].length = length;
  active.exchange(next, std::memory_order_acq_rel);
  return 0;
}

void qz_os_crash_marker_write() {
  int fd = marker_fd.load();
  if (fd < 0) return;
  const MarkerBuffer& b = buffers[active.load(std::memory_order_acquire)];
  size_t done = 0;
  while (done < b.length) {
    ssize_t w = pwrite(fd, b.bytes + done, b.length - done, static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
  if (done > 0) fsync(fd);
}
