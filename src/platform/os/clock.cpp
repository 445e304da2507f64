// Host clocks (CLOCK_MONOTONIC and the thread CPU clock), the virtual-clock switch and the
// precise sleep on an absolute CLOCK_MONOTONIC deadline, traced span by span on request.
#include "platform/os/clock.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <xmmintrin.h>

#include "platform/os/float_mode.h"
#include "platform/os/prof_span.h"

namespace {

constexpr uint64_t kNsPerSec = 1000000000u;

QzpcProfSpans sleep_spans("qz_os_sleep_ns");

uint64_t to_ns(const timespec& ts) {
  return static_cast<uint64_t>(ts.tv_sec) * kNsPerSec + static_cast<uint64_t>(ts.tv_nsec);
}

int decide_virtual_clock() {
  const char* virt = getenv("QZPC_VIRTUAL_CLOCK");
  const char* turbo = getenv("QZPC_TURBO");
  if (virt && virt[0] == '1') return 1;
  if (turbo && (turbo[0] == '1' || turbo[0] == '2')) return 1;
  return 0;
}

// Sleeps whole milliseconds, ceil(ns / 1e6), where the absolute deadline cannot be armed.
void sleep_ms_fallback(uint64_t ns) {
  const uint64_t ms = ns / 1000000u + (ns % 1000000u != 0);
  timespec left{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u * 1000000u)};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

uint64_t qz_os_now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return to_ns(ts);
}

int qz_os_thread_cpu_ns(uint64_t* out) {
  if (!out) {
    errno = EINVAL;
    return -1;
  }
  timespec ts;
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return -1;
  *out = to_ns(ts);
  return 0;
}

int qz_os_thread_cycles(uint64_t*, uint64_t*) {
  errno = ENOSYS;
  return -1;
}

int qz_os_thread_cpu_resolution_ns(uint64_t* out) {
  if (!out) {
    errno = EINVAL;
    return -1;
  }
  timespec ts;
  if (clock_getres(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return -1;
  const uint64_t ns = to_ns(ts);
  if (ns == 0) {
    errno = ENOSYS;
    return -1;
  }
  *out = ns;
  return 0;
}

namespace {
std::atomic<int> virtual_clock{-1};  // -1: not decided yet
}  // namespace

int qz_os_virtual_clock() {
  int decided = virtual_clock.load(std::memory_order_acquire);
  if (decided < 0) {
    // Every thread that asks first decides alike: the environment does not change meanwhile.
    decided = decide_virtual_clock();
    virtual_clock.store(decided, std::memory_order_release);
  }
  return decided;
}

void qz_os_virtual_clock_reset_for_test() { virtual_clock.store(-1, std::memory_order_release); }

void qz_os_sleep_ns(uint64_t ns) {
  const int saved_errno = errno;
  const uint64_t token = sleep_spans.qzpc_prof_span_begin();

  // Due after floor(ns / 100) + 1 units of 100 ns: even a sleep of 0 gives up the processor.
  const uint64_t units = ns / 100 + 1;
  const uint64_t due = units > UINT64_MAX / 100 ? UINT64_MAX : units * 100;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(due / kNsPerSec);
  deadline.tv_nsec += static_cast<long>(due % kNsPerSec);
  if (deadline.tv_nsec >= static_cast<long>(kNsPerSec)) {
    deadline.tv_nsec -= static_cast<long>(kNsPerSec);
    ++deadline.tv_sec;
  }
  // An absolute deadline: a signal that interrupts the wait does not cut the sleep short.
  int rc;
  do {
    rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
  } while (rc == EINTR);
  if (rc != 0) sleep_ms_fallback(ns);

  // There is no timer object on this host: the handle field reads 0.
  sleep_spans.qzpc_prof_span_end(token, "sleep.timer", ns, 0, 0);
  errno = saved_errno;
}

void qz_os_usleep(uint64_t us) { qz_os_sleep_ns(us > UINT64_MAX / 1000 ? UINT64_MAX : us * 1000); }

bool qz_os_running_under_wine() { return false; }

__thread QzFloatMode* qz_os_float_mode_record = nullptr;

void qz_os_thread_float_defaults() { qz_os_float_mode_set(0x1F80, 0x037F); }
