// Sampling profiler support. The sampler thread stops the sampled thread by sending it a signal:
// the handler copies the interrupted registers from its signal context, reports them back through
// a futex word and then waits in the handler until the sampler has called the sample callback, so
// the stopped thread's stack stays as it was while the callback walks it (as a suspended thread's
// would). Memory regions come from /proc/self/maps, modules from the dynamic loader.
#include "platform/os/profiler.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <xmmintrin.h>
#include <link.h>
#include <linux/futex.h>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/crash.h"

namespace {

constexpr int kSampleSignal = SIGPROF;
// How long the sampler waits for the sampled thread to take the signal (it may have it blocked
// for a moment) before it gives the sample up.
constexpr long kCaptureTimeoutNs = 100'000'000;

// The sampler's record: the sampled thread, the interval and the callback.
struct Profiler {
  std::atomic<pid_t> thread{0};  // kernel id of the sampled thread
  uint32_t interval_ms = 1;
  QzProfileSampleFn callback = nullptr;
  struct sigaction previous {};  // the signal's earlier action, for signals that are not ours
};
Profiler sProf;

enum SamplerRun : int { kNotStarted, kStarting, kRunning };
std::atomic<int> sampler_run{kNotStarted};

// One sample's hand-over between the sampler and the signal handler, through a futex word:
// the sampler moves it from idle to requested and sends the signal; the handler moves it on to
// capturing, fills `captured`, publishes captured and waits until the sampler sets idle again.
enum SampleState : uint32_t { kIdle, kRequested, kCapturing, kCaptured };
std::atomic<uint32_t> sample_state{kIdle};
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
struct Captured {
  uintptr_t ip, sp, fp;
  uintptr_t stack_end;  // 0: the stack record did not cover sp; the sampler looks the region up
};
Captured captured;

long futex(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* timeout) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, timeout, nullptr, 0);
}
// Sleeps while the state is value. The side that changes the state (with a sequentially
// consistent store) calls futex_wake, which makes a system call only when someone sleeps: either
// it sees the sleeper's count or the sleeper sees the new state.
std::atomic<int> sleepers{0};
void futex_wait(uint32_t value, const timespec* timeout) {
  sleepers.fetch_add(1);
  if (sample_state.load() == value) futex(&sample_state, FUTEX_WAIT_PRIVATE, value, timeout);
  sleepers.fetch_sub(1);
}
void futex_wake() {
  if (sleepers.load() != 0) futex(&sample_state, FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr);
}

// Both sides spin a little before sleeping on the futex: a sample's hand-over takes microseconds,
// and a sleeping thread takes far longer to wake.
constexpr int kSpinRounds = 20000;
void spin_while(uint32_t value) {
  for (int i = 0; i < kSpinRounds && sample_state.load(std::memory_order_acquire) == value; ++i) _mm_pause();
}

void chain_previous(int sig, siginfo_t* info, void* context) {
  const struct sigaction& p = sProf.previous;
  if (p.sa_flags & SA_SIGINFO) {
    if (p.sa_sigaction) p.sa_sigaction(sig, info, context);
  } else if (p.sa_handler != SIG_DFL && p.sa_handler != SIG_IGN) {
    p.sa_handler(sig);
  }
}

void on_sample_signal(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  const bool ours = info && info->si_code == SI_TKILL && info->si_pid == getpid() &&
                    gettid() == sProf.thread.load(std::memory_order_relaxed);
  if (!ours) {
    chain_previous(sig, info, context);
    errno = saved_errno;
    return;
  }
  uint32_t expected = kRequested;
  // A late signal whose request the sampler has already given up finds the state idle.
  if (sample_state.compare_exchange_strong(expected, kCapturing, std::memory_order_acquire)) {
    const greg_t* r = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    captured.ip = static_cast<uintptr_t>(r[REG_RIP]);
    captured.sp = static_cast<uintptr_t>(r[REG_RSP]);
    captured.fp = static_cast<uintptr_t>(r[REG_RBP]);
    // The thread's stack record names the stack it runs on (a coroutine switch keeps it current);
    // it is a plain thread-local read.
    const QzStackBounds b = qz_os_stack_bounds();
    const auto base = reinterpret_cast<uintptr_t>(b.base), limit = reinterpret_cast<uintptr_t>(b.limit);
    captured.stack_end = captured.sp >= limit && captured.sp < base ? base : 0;
    sample_state.store(kCaptured);
    futex_wake();
    spin_while(kCaptured);
    while (sample_state.load(std::memory_order_acquire) == kCaptured) futex_wait(kCaptured, nullptr);
  }
  errno = saved_errno;
}

// ---- Memory regions from /proc/self/maps, read without allocating ----

struct Region {
  uintptr_t start, end;
  bool readable, executable;
};

bool parse_hex(const char*& p, const char* end, uintptr_t* out) {
  uintptr_t v = 0;
  const char* begin = p;
  for (; p < end; ++p) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else break;
    v = v << 4 | static_cast<uintptr_t>(d);
  }
  *out = v;
  return p != begin;
}

// "start-end perms offset device inode path"
bool parse_region(const char* p, const char* end, Region* out) {
  if (!parse_hex(p, end, &out->start) || p == end || *p++ != '-') return false;
  if (!parse_hex(p, end, &out->end) || p == end || *p++ != ' ') return false;
  if (end - p < 3) return false;
  out->readable = p[0] == 'r';
  out->executable = p[2] == 'x';
  return out->end > out->start;
}

// Calls visit(region) for each mapping in address order until it returns false. False when the
// map cannot be read.
template <class Visit>
bool scan_regions(Visit&& visit) {
  int fd;
  do fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  char buffer[8192];
  size_t have = 0;
  bool skipping = false;  // inside a line longer than the buffer whose head was already taken
  bool more = true;
  while (more) {
    ssize_t n = read(fd, buffer + have, sizeof buffer - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
    size_t at = 0;
    while (more) {
      auto* newline = static_cast<char*>(memchr(buffer + at, '\n', have - at));
      if (!newline) break;
      Region region;
      if (!skipping && parse_region(buffer + at, newline, &region)) more = visit(region);
      skipping = false;
      at = static_cast<size_t>(newline - buffer) + 1;
    }
    memmove(buffer, buffer + at, have - at);
    have -= at;
    if (have == sizeof buffer) {
      // A line longer than the buffer: its address and permission fields are at its head.
      Region region;
      if (!skipping && parse_region(buffer, buffer + have, &region)) more = visit(region);
      skipping = true;
      have = 0;
    }
  }
  close(fd);
  return true;
}

bool code_readable_in(const Region& r, uintptr_t address) {
  return r.readable && r.executable && r.start <= address - 8 && address <= r.end;
}

bool scan_code_readable(uintptr_t address) {
  bool result = false;
  const uintptr_t first = address - 8;
  scan_regions([&](const Region& r) {
    if (r.start > first) return false;
    if (first < r.end) {
      result = code_readable_in(r, address);
      return false;
    }
    return true;
  });
  return result;
}

// End of the readable region holding sp, or sp when none does.
uintptr_t region_end_for_stack(uintptr_t sp) {
  uintptr_t end = sp;
  scan_regions([&](const Region& r) {
    if (r.start > sp) return false;
    if (sp < r.end) {
      if (r.readable) end = r.end;
      return false;
    }
    return true;
  });
  return end;
}

// Inside a sample callback the executable regions are read once per sample into this table (the
// callback may ask about many return addresses while the sampled thread waits). Only the sampler
// thread uses it.
constexpr int kMaxCodeRegions = 2048;
enum CodeTable : int { kCodeStale, kCodeValid, kCodeUnusable };
struct CodeRange {
  uintptr_t start, end;
};
CodeRange code_ranges[kMaxCodeRegions];
int code_range_count = 0;
int code_table = kCodeStale;
thread_local bool in_sample_callback = false;

void fill_code_table() {
  code_range_count = 0;
  bool overflow = false;
  bool read = scan_regions([&](const Region& r) {
    if (!(r.readable && r.executable)) return true;
    if (code_range_count == kMaxCodeRegions) {
      overflow = true;
      return false;
    }
    code_ranges[code_range_count++] = {r.start, r.end};
    return true;
  });
  code_table = read && !overflow ? kCodeValid : kCodeUnusable;
}

bool table_code_readable(uintptr_t address) {
  const uintptr_t first = address - 8;
  int lo = 0, hi = code_range_count;  // the last range starting at or below first
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (code_ranges[mid].start <= first) lo = mid + 1;
    else hi = mid;
  }
  if (lo == 0) return false;
  const CodeRange& r = code_ranges[lo - 1];
  return first < r.end && address <= r.end;
}

// ---- The sampler thread ----

void sleep_ms(uint32_t ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
  }
}

timespec monotonic_now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

long ns_between(const timespec& from, const timespec& to) {
  return (to.tv_sec - from.tv_sec) * 1'000'000'000L + (to.tv_nsec - from.tv_nsec);
}

// Waits until the handler has captured the registers (true) or the request timed out (false).
bool await_capture() {
  spin_while(kRequested);
  const timespec start = monotonic_now();
  for (;;) {
    uint32_t s = sample_state.load(std::memory_order_acquire);
    if (s == kCaptured) return true;
    if (s == kCapturing) {  // the handler is inside its few stores
      futex_wait(kCapturing, nullptr);
      continue;
    }
    long left = kCaptureTimeoutNs - ns_between(start, monotonic_now());
    if (left <= 0) {
      uint32_t expected = kRequested;
      if (sample_state.compare_exchange_strong(expected, kIdle, std::memory_order_acq_rel)) return false;
      continue;  // the handler took it just now
    }
    timespec wait{0, left};
    futex_wait(kRequested, &wait);
  }
}

void* sampler_main(void*) {
  qz_os_thread_float_defaults();
  qz_os_thread_signal_stack();
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, kSampleSignal);
  pthread_sigmask(SIG_BLOCK, &own, nullptr);
  pthread_setname_np(pthread_self(), "qz-profiler");

  const pid_t process = getpid();
  const pid_t target = sProf.thread.load(std::memory_order_relaxed);
  for (;;) {
    sleep_ms(sProf.interval_ms);
    sample_state.store(kRequested, std::memory_order_seq_cst);
    if (tgkill(process, target, kSampleSignal) != 0) {  // the thread has ended: try again later
      sample_state.store(kIdle, std::memory_order_relaxed);
      continue;
    }
    if (!await_capture()) continue;
    const Captured c = captured;
    const uintptr_t stack_end = c.stack_end ? c.stack_end : region_end_for_stack(c.sp);
    code_table = kCodeStale;
    in_sample_callback = true;
    sProf.callback(c.ip, c.sp, c.fp, stack_end);
    in_sample_callback = false;
    sample_state.store(kIdle);
    futex_wake();
  }
  return nullptr;
}

}  // namespace

uint32_t qz_os_profile_interval_ms(int rate) { return rate >= 1 && rate <= 1000 ? 1000u / static_cast<uint32_t>(rate) : 1u; }

int qz_os_profile_start(int rate, QzProfileSampleFn callback) {
  if (!callback) {
    errno = EINVAL;
    return -1;
  }
  int expected = kNotStarted;
  if (!sampler_run.compare_exchange_strong(expected, kStarting)) {
    errno = EBUSY;
    return -1;
  }
  sProf.thread.store(gettid(), std::memory_order_relaxed);
  sProf.interval_ms = qz_os_profile_interval_ms(rate);
  sProf.callback = callback;

  struct sigaction action {};
  action.sa_sigaction = on_sample_signal;
  action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  if (sigaction(kSampleSignal, nullptr, &sProf.previous) != 0 || sigaction(kSampleSignal, &action, nullptr) != 0) {
    int e = errno;
    sampler_run.store(kNotStarted);
    errno = e;
    return -1;
  }
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, kSampleSignal);
  pthread_sigmask(SIG_UNBLOCK, &own, nullptr);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, sampler_main, nullptr);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    sigaction(kSampleSignal, &sProf.previous, nullptr);
    sampler_run.store(kNotStarted);
    errno = rc;
    return -1;
  }
  sampler_run.store(kRunning);
  return 0;
}

bool qz_os_code_readable(uintptr_t address) {
  if (address < 8) return false;
  if (in_sample_callback) {
    if (code_table == kCodeStale) fill_code_table();
    if (code_table == kCodeValid) return table_code_readable(address);
  }
  return scan_code_readable(address);
}

void qz_os_list_modules(void (*callback)(uintptr_t base, size_t size, const char* name)) {
  struct Module {
    uintptr_t base;
    size_t size;
    std::string name;
  };
  struct Snapshot {
    std::vector<Module> modules;
    bool failed = false;
    bool first = true;
  } snapshot;
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  exe[n > 0 ? n : 0] = 0;

  // Only copies are made inside the loader's lock; the callback runs after it is released.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Snapshot*>(data);
        const bool main_program = s->first;
        s->first = false;
        uintptr_t low = UINTPTR_MAX, high = 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD) continue;
          uintptr_t start = info->dlpi_addr + ph.p_vaddr;
          if (start < low) low = start;
          if (start + ph.p_memsz > high) high = start + ph.p_memsz;
        }
        const char* name = info->dlpi_name;
        if (high <= low || !name || (!*name && !main_program)) return 0;
        const uintptr_t page = static_cast<uintptr_t>(getpagesize());
        low &= ~(page - 1);
        try {
          s->modules.push_back({low, high - low, *name ? std::string(name) : std::string()});
        } catch (...) {
          s->failed = true;
          return 1;
        }
        return 0;
      },
      &snapshot);
  if (snapshot.failed) return;
  for (const Module& m : snapshot.modules) callback(m.base, m.size, m.name.empty() ? exe : m.name.c_str());
}
