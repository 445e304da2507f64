// Profiling spans: each module's switch is decided once, on its first span, by the thread that
// wins a compare-and-swap on the module's state; the others wait for the result.
#include "platform/os/prof_span.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <xmmintrin.h>
#include <unistd.h>

#include "platform/os/clock.h"
#include "platform/os/crash.h"

std::atomic<uint64_t> qzpc_prof_span_frequency{0};
std::atomic<uint64_t> qzpc_prof_span_slow_ns{0};

namespace {

constexpr int32_t kUndecided = 0;
constexpr int32_t kDeciding = -1;
constexpr int32_t kOn = 1;
constexpr int32_t kOff = 2;

// Restores the caller's errno when the span call returns.
class KeepErrno {
 public:
  KeepErrno() : saved_(errno) {}
  ~KeepErrno() { errno = saved_; }

 private:
  int saved_;
};

uint64_t env_u64(const char* name, uint64_t fallback) {
  const char* v = getenv(name);
  return v ? strtoull(v, nullptr, 10) : fallback;
}

// QZPC_PROFILE_SPANS_SLOW_US × 1000; all ones where the product would overflow.
uint64_t slow_threshold_ns() {
  const char* v = getenv("QZPC_PROFILE_SPANS_SLOW_US");
  if (!v) return 0;
  uint64_t us = strtoull(v, nullptr, 10);
  return us >= UINT64_MAX / 1000 + 1 ? UINT64_MAX : us * 1000;
}

// Sleeps, heap and audio spans are frequent: they print only when slow.
bool only_when_slow(const char* name) {
  return name[0] == 's' || name[0] == 'h' || (name[0] == 'a' && name[1] == 'u');
}

}  // namespace

void QzpcProfSpans::decide() {
  int32_t expected = kUndecided;
  if (!state_.compare_exchange_strong(expected, kDeciding, std::memory_order_acquire)) {
    while (state_.load(std::memory_order_acquire) <= 0) _mm_pause();
    return;
  }
  const char* v = getenv("QZPC_PROFILE_SPANS");
  const bool on = v && v[0] != '\0' && v[0] != '0';
  if (on) {
    qzpc_prof_span_frequency.store(1000000000u, std::memory_order_relaxed);
    from_ = env_u64("QZPC_PROFILE_SPANS_FROM_NS", 0);
    until_ = env_u64("QZPC_PROFILE_SPANS_UNTIL_NS", UINT64_MAX);
    qzpc_prof_span_slow_ns.store(slow_threshold_ns(), std::memory_order_relaxed);
  }
  state_.store(on ? kOn : kOff, std::memory_order_release);
}

uint64_t QzpcProfSpans::qzpc_prof_span_begin() {
  KeepErrno keep;
  int32_t state = state_.load(std::memory_order_acquire);
  if (state <= 0) {
    decide();
    state = state_.load(std::memory_order_acquire);
  }
  if (state != kOn) return 0;
  const uint64_t now = qz_os_now_ns();
  return now >= from_ && now <= until_ ? now : 0;
}

bool QzpcProfSpans::qzpc_prof_spans_on() {
  KeepErrno keep;
  if (state_.load(std::memory_order_acquire) <= 0) decide();
  return state_.load(std::memory_order_acquire) == kOn;
}

void QzpcProfSpans::qzpc_prof_span_end(uint64_t token, const char* name, uint64_t a, int64_t b, uint64_t c) {
  qzpc_prof_span_end(token, name, a, b, c, tag_);
}

void QzpcProfSpans::qzpc_prof_span_end(uint64_t token, const char* name, uint64_t a, int64_t b, uint64_t c,
                                       const char* key) {
  if (token == 0) return;
  if (!key) key = tag_;
  KeepErrno keep;
  const uint64_t end = qz_os_now_ns();
  if (!name) name = "";
  if (end - token < qzpc_prof_span_slow_ns.load(std::memory_order_relaxed) && only_when_slow(name)) return;
  // One write per line (qz_os_report), so that lines of different threads do not interleave.
  qz_os_report("PROF-SPAN %llu %llu %llu %s %llu %lld 0x%llx %s\n", static_cast<unsigned long long>(token),
               static_cast<unsigned long long>(end), static_cast<unsigned long long>(gettid()), name,
               static_cast<unsigned long long>(a), static_cast<long long>(b), static_cast<unsigned long long>(c),
               key);
}
