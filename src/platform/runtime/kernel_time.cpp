// Kernel time: the VBLANK every 16,666,666 ns, timed waits, the sixteen kernel alarms, the device
// poll and the frame boundary; and the idle wait that paces the program to 60 VBLANKs a second of
// host time in one of three clock modes: the host clock (legacy pacing), carried time (the
// scheduler time stays on a 60 Hz grid while the host catches up, up to 50 ms behind), or the
// virtual clock (time moves only as the program works, for deterministic runs).
#include <xmmintrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Kernel/task.h"
#include "platform/diag/diag.h"
#include "platform/os/clock.h"
#include "platform/os/quit.h"
#include "platform/runtime/kernel_internal.h"
#include "platform/runtime/update_rate.h"
#include "platform/settings/settings.h"

// Supplies the kernel's time, turns passed deadlines into VBLANKs, wakeups and alarm callbacks,
// and waits on the host when no thread can run. With carried or virtual time kt_virtual_ns is the
// clock, moved on by device polls, time reads and idle waits; otherwise the host clock is read
// directly. kt_service_timers fires what is due, while kt_idle only waits for the earliest
// deadline, so a thread switch calls the two in turn. qzpc_vsync_wait ties this to frames: it
// counts the flip, blocks until the next VBLANK, then runs the diagnostics and the frame hook.
KtAlarm kt_alarms[kKtMaxAlarms + 1];
uint32_t kt_flips = 0;

uint64_t kt_vsync_next_ns = 0;
// Starts at one second, well clear of 0, which means no deadline in wake_deadline.
uint64_t kt_virtual_ns = 1000000000ull;
uint64_t kt_poll_total = 0;
uint32_t kt_virtual_polls = 0;
// With kt_cy_sched this forms the anchor of carried time: a host time and a kernel time that count
// as the same moment. 0 means no anchor is set yet.
uint64_t kt_cy_host = 0;
uint64_t kt_cy_sched = 0;
uint64_t kt_idle_ns = 0;

// Runs last in each counted flip, after the wait and the diagnostics. It may be null.
void (*qzpc_frame_hook)(uint32_t flips) = nullptr;
// Used with the virtual clock only, once for each period that passed, including those whose VBLANK
// is dropped.
void (*qzpc_vblank_period_hook)() = nullptr;
// The practice speed stays 4/4 here (qzpc_pace_effective), so nothing calls it yet.
void (*qzpc_pace_audio_hook)(int on) = nullptr;

namespace {

constexpr uint64_t kVirtualStepNs = 1000;  // per device poll and per 4,096 time reads
constexpr uint32_t kReadsPerStep = 4096;
constexpr uint64_t kDefaultSpinTailUs = 50;
constexpr uint64_t kMaxSpinTailUs = 2000;
// Just above three VBLANK periods, 3 x 16,666,666 = 49,999,998 ns. Carried time that is at least
// this late gives up catching up.
constexpr uint64_t kResyncLatenessNs = 50000002;
constexpr uint64_t kLateFrameNs = 20000000;
constexpr uint32_t kPaceWindow = 600;
constexpr uint32_t kDevicePollDump = 20000;
constexpr uint32_t kIdlePassDump = 600;
constexpr uint64_t kUnavailable = ~0ull;  // a CPU figure the host cannot give, printed as -1

struct ClockMode {
  bool decided = false;
  int virt = 0;
  int carry = 0;
};
ClockMode clock_mode;

// Settles the clock on first use and keeps it, since deadlines taken from one clock mean nothing
// on another. The virtual clock wins; then a non-empty QZPC_PACING decides, where "carry" or "1"
// select carried time and other text legacy pacing; without it, a player run gets carried time.
const ClockMode& mode() {
  if (clock_mode.decided) return clock_mode;
  clock_mode.decided = true;
  clock_mode.virt = qz_os_virtual_clock();
  if (clock_mode.virt) return clock_mode;  // neither carried nor legacy
  const char* pacing = getenv("QZPC_PACING");
  const int player = qzcfg_player_run();
  if (pacing && *pacing) clock_mode.carry = strcmp(pacing, "carry") == 0 || strcmp(pacing, "1") == 0;
  else clock_mode.carry = player;
  const char* audio = getenv("SDL_AUDIODRIVER");
  fprintf(stderr, "qzpc: frame pacing %s (QZPC_PACING=%s, player run %d, SDL_AUDIODRIVER=%s)\n",
          clock_mode.carry ? "carry" : "legacy", qzdiag_escaped(pacing ? pacing : "unset").c_str(), player,
          qzdiag_escaped(audio ? audio : "unset").c_str());
  return clock_mode;
}

bool scheduler_time() {
  const ClockMode& m = mode();
  return m.virt || m.carry;
}

uint64_t spin_tail_ns() {
  static uint64_t tail_us = kt_spin_tail_parse(getenv("QZPC_SPIN_US"));
  return tail_us * 1000;
}

bool quiet() {
  static const bool q = [] {
    const char* v = getenv("QZPC_KT_QUIET");
    return v && v[0] == '1';
  }();
  return q;
}

uint32_t alarm_serial[kKtMaxAlarms + 1];  // tells a re-armed id from the alarm that ran
uint64_t device_polls = 0;
uint64_t idle_passes = 0;

// Carried-pacing figures: since start, and for the pace log's current window.
struct CarryStats {
  // The first three figures run from the start of the program; those with w_ are cleared after
  // each pace report.
  uint64_t sleeps = 0;
  uint64_t resyncs = 0;
  uint64_t late_max = 0;
  uint64_t w_waits = 0;
  uint64_t w_sleeps = 0;
  uint64_t w_woke_late_sum = 0;
  uint64_t w_woke_late_max = 0;
  uint64_t w_spun_ns = 0;
};
CarryStats cy;

void spin_until(uint64_t host_target) {
  while (qz_os_now_ns() < host_target) _mm_pause();
}

// Waits until the host reaches the moment that matches kernel time e. With the anchor at host
// 5,000 ms and kernel 1,000 ms, e = 1,050 ms gives a target of host 5,050 ms.
void wait_carried(uint64_t e) {
  const uint64_t h = qz_os_now_ns();
  if (kt_cy_host == 0) {
    kt_cy_host = h;
    kt_cy_sched = kt_virtual_ns;
  }
  // Counted from the anchor, not from the present moment, so lateness does not add up: a wait that
  // ends late makes the next one shorter.
  const uint64_t target = kt_cy_host + (e - kt_cy_sched);
  if (h < target) {
    ++cy.w_waits;
    const uint64_t tail = spin_tail_ns();
    // Sleeps up to the tail and spins the rest, because a sleep may wake late. With the target 10
    // ms away and a tail of 50 us it sleeps 9,950 us. A shorter wait than the tail is spun
    // entirely.
    if (target - h > tail) {
      qz_os_sleep_ns(target - h - tail);
      ++cy.sleeps;
      ++cy.w_sleeps;
      const uint64_t woke = qz_os_now_ns();
      const uint64_t late = woke > target - tail ? woke - (target - tail) : 0;
      cy.w_woke_late_sum += late;
      if (late > cy.w_woke_late_max) cy.w_woke_late_max = late;
    }
    const uint64_t spin_start = qz_os_now_ns();
    spin_until(target);
    cy.w_spun_ns += qz_os_now_ns() - spin_start;
  } else {
    const uint64_t late = h - target;
    if (late > cy.late_max) cy.late_max = late;
    // Below the limit the anchor stays, and the following ticks come without a wait until the host
    // time is made up. From the limit on, the anchor moves to now and the debt is dropped.
    if (late >= kResyncLatenessNs) {
      kt_cy_host = h;
      kt_cy_sched = e;
      ++cy.resyncs;
    }
  }
  // Kernel time becomes exactly e, however late the host was, so it stays on the grid of
  // deadlines.
  kt_virtual_ns = e;
}

// Kernel time is the host clock here, so e is itself the host target. The caller must ensure that
// e is later than now, or the unsigned difference wraps into a huge sleep.
void wait_legacy(uint64_t now, uint64_t e) {
  const uint64_t tail = spin_tail_ns();
  if (e - now > tail) qz_os_sleep_ns(e - now - tail);
  spin_until(e);
}

// ---- Frame diagnostics ----

struct FrameDiag {
  bool read = false;
  std::vector<uint32_t> dump_frames;  // QZPC_DUMP_TASKS_FRAMES

  bool turbo_started = false;
  uint64_t turbo_host = 0;

  bool pace = false;  // QZPC_PACE_LOG or QZPC_PACE_TRACE
  FILE* pace_trace = nullptr;
  bool pace_have_prev = false;
  uint64_t pace_prev = 0;
  uint64_t pace_cpu_prev = kUnavailable;
  uint32_t pace_n = 0;
  uint64_t pace_sum = 0, pace_max = 0;
  uint32_t pace_over = 0;

  FILE* flip_trace = nullptr;  // QZPC_FLIP_TRACE
  uint64_t ft_prev_now = 0, ft_prev_cpu = kUnavailable, ft_prev_idle = 0;
  uint64_t ft_prev_cyc = kUnavailable, ft_prev_tsc = kUnavailable;

  bool stall = false;  // QZPC_STALL_TEST
  unsigned long stall_period_ms = 0, stall_ms = 0, stall_first = 0;
  uint64_t stall_last = 0;
  // The input script's line the stall waits for (its third field when that is no flip number);
  // empty once said, or when the stall starts at a flip.
  char stall_line[200] = "";

  bool cpu_log = false;  // QZPC_FRAME_CPU_LOG
  uint32_t cpu_first = 0;
  uint64_t cpu_base = 0, cpu_wall_base = 0, cpu_quantum = 0;
};
FrameDiag fd;

std::vector<uint32_t> parse_frame_list(const char* text) {
  std::vector<uint32_t> out;
  if (!text) return out;
  const char* p = text;
  while (*p) {
    char* end = nullptr;
    unsigned long v = strtoul(p, &end, 10);
    if (end != p) out.push_back(static_cast<uint32_t>(v));
    // Steps over one character that starts no number, so the loop moves on with odd input too:
    // "5x7" gives 5 and 7.
    p = end != p ? end : p + 1;
    while (*p == ',' || *p == ' ') ++p;
  }
  return out;
}

uint64_t cpu_now() {
  uint64_t v;
  return qz_os_thread_cpu_ns(&v) == 0 ? v : kUnavailable;
}

// The marker is the largest 64-bit value, so subtracting with it would yield a number that looks
// real. The result is marked as unavailable instead.
uint64_t diff_or_unavailable(uint64_t now, uint64_t prev) {
  return now == kUnavailable || prev == kUnavailable ? kUnavailable : now - prev;
}

// Parses the diagnostic settings once, at the first counted flip or at the first script line
// reported to the stall test, whichever comes first. The pace log and the stall test stay off with
// the virtual clock, which does not wait for the host.
void read_frame_diag() {
  if (fd.read) return;
  fd.read = true;
  fd.dump_frames = parse_frame_list(getenv("QZPC_DUMP_TASKS_FRAMES"));
  const bool virt = mode().virt;

  const char* trace = getenv("QZPC_PACE_TRACE");
  fd.pace = !virt && (getenv("QZPC_PACE_LOG") || (trace && *trace));
  if (fd.pace && trace && *trace) {
    fd.pace_trace = fopen(trace, "w");
    if (!fd.pace_trace) {
      fprintf(stderr, "qzpc pace: cannot open trace %s\n", qzdiag_escaped(trace).c_str());
    } else {
      fprintf(stderr, "qzpc memory: guest-base %p bytes %u\n", static_cast<void*>(qz_guest_base), kGuestBlockSize);
      fputs("flip,timestamp_ns,period_ns,thread_cpu_ns,thread_cpu_delta_ns\n", fd.pace_trace);
    }
  }

  if (const char* path = getenv("QZPC_FLIP_TRACE"); path && *path) {
    fd.flip_trace = fopen(path, "w");
    if (!fd.flip_trace) {
      fprintf(stderr, "qzpc flip trace: cannot open %s\n", qzdiag_escaped(path).c_str());
    } else {
      fputs("flip,now_ns,wall_ns,cpu_ns,idle_ns,cyc,tsc\n", fd.flip_trace);
      // Baselines for the first row, which then covers the time from here to the end of the first
      // frame.
      fd.ft_prev_now = qz_os_now_ns();
      fd.ft_prev_cpu = cpu_now();
      fd.ft_prev_idle = kt_idle_ns;
      uint64_t cyc, tsc;
      if (qz_os_thread_cycles(&cyc, &tsc) == 0) fd.ft_prev_cyc = cyc, fd.ft_prev_tsc = tsc;
    }
  }

  if (const char* v = getenv("QZPC_STALL_TEST"); v && !virt) {
    unsigned long n[3] = {0, 0, 0};
    int count = 0;
    const char* p = v;
    // "3000,200,600" asks for a stall of 200 ms every 3,000 ms from flip 600. With two numbers the
    // first flip is 0, and a zero period or length leaves the test off.
    while (count < 3) {
      char* end = nullptr;
      unsigned long x = strtoul(p, &end, 10);
      if (end == p) break;
      n[count++] = x;
      if (*end != ',') break;
      p = end + 1;
    }
    // A third field that is no number is a line of the input script's log: the stall starts on
    // the flip the script says it, whatever flip the run has come to by then.
    const char* line = nullptr;
    // After "3000,200,ready", p points at "ready". With no second comma it still points at the
    // second number, and the digit test keeps that from being taken for a line.
    if (count == 2 && *p && (*p < '0' || *p > '9')) line = p;
    if (count >= 2 && n[0] != 0 && n[1] != 0) {
      fd.stall = true;
      fd.stall_period_ms = n[0];
      fd.stall_ms = n[1];
      fd.stall_first = n[2];
      // The first stall of a numeric setting comes at least one whole period after this point.
      fd.stall_last = qz_os_now_ns();
      if (line) {
        snprintf(fd.stall_line, sizeof fd.stall_line, "%s", line);
        fprintf(stderr, "qzpc: stall test: %lu ms every %lu ms once the input script says \"%s\"\n", fd.stall_ms,
                fd.stall_period_ms, qzdiag_escaped(fd.stall_line).c_str());
      } else {
        fprintf(stderr, "qzpc: stall test: %lu ms every %lu ms from flip %lu\n", fd.stall_ms, fd.stall_period_ms,
                fd.stall_first);
      }
    }
  }

  if (getenv("QZPC_FRAME_CPU_LOG")) {
    uint64_t cpu, quantum;
    if (qz_os_thread_cpu_ns(&cpu) != 0 || qz_os_thread_cpu_resolution_ns(&quantum) != 0) {
      fprintf(stderr, "qzpc frame_cpu: unavailable real thread CPU counter/resolution\n");
    } else {
      fd.cpu_log = true;
      fd.cpu_first = kt_flips;
      fd.cpu_base = cpu;
      fd.cpu_wall_base = qz_os_now_ns();
      fd.cpu_quantum = quantum;
    }
  }
}

void pace_frame() {
  const uint64_t now = qz_os_now_ns();
  const uint64_t cpu = cpu_now();
  const uint64_t period = fd.pace_have_prev ? now - fd.pace_prev : 0;
  if (fd.pace_trace) {
    fprintf(fd.pace_trace, "%u,%llu,%llu,%llu,%llu\n", kt_flips, static_cast<unsigned long long>(now),
            static_cast<unsigned long long>(period), static_cast<unsigned long long>(cpu),
            static_cast<unsigned long long>(diff_or_unavailable(cpu, fd.pace_cpu_prev)));
    if (kt_flips % 60 == 0) fflush(fd.pace_trace);
  }
  fd.pace_cpu_prev = cpu;
  // The first frame has no earlier one to measure from. It gets a trace row with period 0 but is
  // left out of the averages.
  const bool measured = fd.pace_have_prev;
  fd.pace_have_prev = true;
  fd.pace_prev = now;
  if (!measured) return;

  ++fd.pace_n;
  fd.pace_sum += period;
  if (period > fd.pace_max) fd.pace_max = period;
  if (period > kLateFrameNs) ++fd.pace_over;
  // Reports cover 600 frames, about ten seconds at 60 a second.
  if (fd.pace_n < kPaceWindow) return;

  fprintf(stderr, "qzpc pace: flip %u, frame %.3f ms mean, %.3f ms longest, %u over 20 ms (of 600)\n", kt_flips,
          static_cast<double>(fd.pace_sum) / fd.pace_n / 1e6, static_cast<double>(fd.pace_max) / 1e6, fd.pace_over);
  if (kt_carry()) {
    // Host time since the anchor minus kernel time since the anchor: 510 ms against 500 ms is 10
    // ms behind. The sum is done in doubles because it can be negative.
    double behind = 0;
    if (kt_cy_host != 0)
      behind = (static_cast<double>(now - kt_cy_host) - static_cast<double>(kt_virtual_ns - kt_cy_sched)) / 1e6;
    fprintf(stderr,
            "qzpc pace: carried time, %llu waits slept, %llu resyncs, a tick was %.3f ms late at most, %.3f ms "
            "behind the host now\n",
            static_cast<unsigned long long>(cy.sleeps), static_cast<unsigned long long>(cy.resyncs),
            static_cast<double>(cy.late_max) / 1e6, behind);
    fprintf(stderr,
            "qzpc pace: waits, %llu slept (tail %llu us): woke %.0f us late on average, %.0f us at most; spun %.0f "
            "us per wait\n",
            static_cast<unsigned long long>(cy.w_sleeps), static_cast<unsigned long long>(spin_tail_ns() / 1000),
            cy.w_sleeps ? static_cast<double>(cy.w_woke_late_sum) / cy.w_sleeps / 1e3 : 0.0,
            static_cast<double>(cy.w_woke_late_max) / 1e3,
            cy.w_waits ? static_cast<double>(cy.w_spun_ns) / cy.w_waits / 1e3 : 0.0);
    cy.w_waits = cy.w_sleeps = cy.w_woke_late_sum = cy.w_woke_late_max = cy.w_spun_ns = 0;
  }
  fd.pace_n = 0;
  fd.pace_sum = fd.pace_max = 0;
  fd.pace_over = 0;
}

void flip_trace_frame() {
  const uint64_t now = qz_os_now_ns();
  const uint64_t cpu = cpu_now();
  uint64_t cyc = kUnavailable, tsc = kUnavailable;
  if (uint64_t c, t; qz_os_thread_cycles(&c, &t) == 0) cyc = c, tsc = t;
  fprintf(fd.flip_trace, "%u,%llu,%llu,%llu,%llu,%llu,%llu\n", kt_flips, static_cast<unsigned long long>(now),
          static_cast<unsigned long long>(now - fd.ft_prev_now),
          static_cast<unsigned long long>(diff_or_unavailable(cpu, fd.ft_prev_cpu)),
          static_cast<unsigned long long>(kt_idle_ns - fd.ft_prev_idle),
          static_cast<unsigned long long>(diff_or_unavailable(cyc, fd.ft_prev_cyc)),
          static_cast<unsigned long long>(diff_or_unavailable(tsc, fd.ft_prev_tsc)));
  // The regular flush limits how many rows are lost when a run ends abruptly.
  if (kt_flips % 32 == 0) fflush(fd.flip_trace);
  fd.ft_prev_now = now;
  fd.ft_prev_cpu = cpu;
  fd.ft_prev_idle = kt_idle_ns;
  fd.ft_prev_cyc = cyc;
  fd.ft_prev_tsc = tsc;
}

void stall_frame() {
  // A non-empty stall_line means the script has not said its line yet; until then the flip number
  // does not matter.
  if (fd.stall_line[0] || kt_flips < fd.stall_first) return;
  const uint64_t now = qz_os_now_ns();
  if (now - fd.stall_last < fd.stall_period_ms * 1000000ull) return;
  // Noted before the sleep, so the period counts from start to start: 200 ms every 3,000 ms leaves
  // about 2,800 ms of normal running between stalls.
  fd.stall_last = now;
  qz_os_sleep_ns(fd.stall_ms * 1000000ull);
}

void cpu_log_frame() {
  if (kt_flips - fd.cpu_first < 1000) return;
  uint64_t cpu;
  if (qz_os_thread_cpu_ns(&cpu) != 0) {
    fprintf(stderr, "qzpc frame_cpu: unavailable real thread CPU counter/resolution\n");
    fd.cpu_log = false;
    return;
  }
  const uint64_t wall = qz_os_now_ns();
  // A counter that ran backwards would wrap in the differences below, so the log stops instead.
  if (cpu < fd.cpu_base || wall < fd.cpu_wall_base) {
    fprintf(stderr, "qzpc frame_cpu: non-monotonic host measurement\n");
    fd.cpu_log = false;
    return;
  }
  // The base flip belongs to the interval before, hence the + 1: with base 0 the first report says
  // first 1, last 1000, frames 1000.
  fprintf(stderr, "qzpc frame_cpu: first %u last %u frames %u cpu_ns %llu wall_ns %llu quantum_ns %llu virtual %u\n",
          fd.cpu_first + 1, kt_flips, kt_flips - fd.cpu_first, static_cast<unsigned long long>(cpu - fd.cpu_base),
          static_cast<unsigned long long>(wall - fd.cpu_wall_base), static_cast<unsigned long long>(fd.cpu_quantum),
          static_cast<unsigned>(mode().virt));
  fd.cpu_first = kt_flips;
  fd.cpu_base = cpu;
  fd.cpu_wall_base = wall;
}

void frame_diagnostics() {
  if (fd.pace) pace_frame();
  if (fd.flip_trace) flip_trace_frame();
  if (fd.stall) stall_frame();
  if (fd.cpu_log) cpu_log_frame();
}

void turbo_line() {
  if (!mode().virt || kt_flips % 1000 != 0) return;
  const uint64_t now = qz_os_now_ns();
  if (fd.turbo_started) {
    // At least 1, so that the division below has a divisor even if the clock did not move.
    const uint64_t dt = now > fd.turbo_host ? now - fd.turbo_host : 1;
    fprintf(stderr, "qzpc turbo: flip %u, %.1f flips/s over the last 1000\n", kt_flips, 1000.0 * 1e9 / dt);
  }
  fd.turbo_started = true;
  fd.turbo_host = now;
}

}  // namespace

// ---- Clock ----

uint64_t kt_spin_tail_parse(const char* text) {
  // Gives a tail from 0 to 2,000 us: "250" is 250 and "75us" is 75, while "2001" and text without
  // a leading digit fall back to 50.
  if (!text || text[0] < '0' || text[0] > '9') return kDefaultSpinTailUs;
  uint64_t v = 0;
  // Stops as soon as the value passes the limit, so a long row of digits cannot overflow it.
  for (const char* p = text; *p >= '0' && *p <= '9' && v <= kMaxSpinTailUs; ++p) v = v * 10 + (*p - '0');
  return v <= kMaxSpinTailUs ? v : kDefaultSpinTailUs;
}

int kt_carry() { return mode().carry; }
int kt_virtual() { return mode().virt; }

// In the scheduler-time modes reading the clock can move it: each 4,096th read adds 1 us. A loop
// that only waits for time to pass therefore ends even on the virtual clock.
uint64_t kt_now_ns_at(const char* label) {
  if (!scheduler_time()) return qz_os_now_ns();
  ++kt_poll_total;
  if (kt_calls_traced())
    fprintf(stderr, "qzpc ktnow: flip %u poll %llu from %s\n", kt_flips,
            static_cast<unsigned long long>(kt_poll_total), label);
  if (++kt_virtual_polls >= kReadsPerStep) {
    kt_virtual_polls = 0;
    kt_virtual_ns += kVirtualStepNs;
  }
  return kt_virtual_ns;
}

uint64_t kt_time_peek() { return scheduler_time() ? kt_virtual_ns : qz_os_now_ns(); }

// ---- Timer service ----

void kt_service_timers() {
  // A callback may call the kernel, which comes back here. Returning at once keeps the passes from
  // nesting.
  if (kt_in_intr) return;
  kt_in_intr = 1;
  // One reading serves the whole pass, so VBLANK, timed waits and alarms are judged at the same
  // moment.
  const uint64_t now = kt_now_ns_at("kt_service_timers");

  if (now >= kt_vsync_next_ns) {
    // With the VBLANK due at 100 ms and now at 140 ms, 40 / 16.67 gives 2, plus 1 makes 3 periods.
    // The interrupt is still raised once, and the next VBLANK is due a full period from now, at
    // about 156.67 ms.
    const uint64_t periods = (now - kt_vsync_next_ns) / kKtVblankPeriodNs + 1;
    kt_vsync_next_ns += kKtVblankPeriodNs;
    if (kt_vsync_next_ns <= now) kt_vsync_next_ns = now + kKtVblankPeriodNs;  // missed VBLANKs are dropped
    // Restarts the read count at each VBLANK, so that clock reads move time only if 4,096 of them
    // fall within one frame.
    if (quiet()) kt_virtual_polls = 0;
    if (mode().virt && qzpc_vblank_period_hook)
      for (uint64_t i = 0; i < periods; ++i) qzpc_vblank_period_hook();
    qzpc_intc_raise(kIntcVblankStart);
  }

  for (int i = 1; i <= kKtMaxThreads; ++i) {
    KtThread& t = kt_threads[i];
    // A timed wait that runs out ends with result 0. This comes after the VBLANK handlers and
    // before the alarms, so both find a consistent order within one pass.
    if (t.used && t.state == KT_WAIT && t.wake_deadline != 0 && t.wake_deadline <= now) kt_make_ready(t, 0);
  }

  for (int id = 1; id <= kKtMaxAlarms; ++id) {
    KtAlarm& a = kt_alarms[id];
    if (!a.armed || a.due > now) continue;
    // The callback may cancel this alarm and set another that lands in the same slot. The serial
    // would then differ, and the new alarm keeps its own due time.
    const uint32_t serial = alarm_serial[id];
    const uint32_t next_us = a.callback(static_cast<uint32_t>(id), a.arg);
    if (!a.armed || alarm_serial[id] != serial) continue;  // cancelled (and perhaps re-armed) inside
    // The callback returns its next delay in microseconds, counted from this pass and not from the
    // old due time: 2000 rings again 2 ms after now. 0 frees the slot.
    if (next_us == 0) a.armed = 0;
    else a.due = now + static_cast<uint64_t>(next_us) * 1000;
  }

  kt_in_intr = 0;
}

// Lets time pass to the earliest deadline but fires nothing; the caller services the timers
// afterwards. It must be called only when no thread can run.
void kt_idle() {
  if (++idle_passes == kIdlePassDump && kt_dump_enabled()) qzpc_kt_dump();
  qz_os_quit_check();  // a run that waits still ends at a quit request

  bool any = false;
  uint64_t e = ~0ull;
  auto consider = [&](uint64_t t) {
    any = true;
    if (t < e) e = t;
  };
  // A VBLANK without an enabled handler cannot make a thread READY, so it is no reason to wait.
  // Threads at a frame boundary carry a deadline of their own, considered below.
  if (qzpc_intc_is_enabled(kIntcVblankStart)) consider(kt_vsync_next_ns);
  for (int id = 1; id <= kKtMaxAlarms; ++id)
    if (kt_alarms[id].armed) consider(kt_alarms[id].due);
  for (int i = 1; i <= kKtMaxThreads; ++i) {
    const KtThread& t = kt_threads[i];
    if (t.used && t.state == KT_WAIT && t.wake_deadline != 0) consider(t.wake_deadline);
  }
  // Nothing is left that could make a thread READY, so waiting would hang for good.
  if (!any) kt_fatal("blocked with no runnable thread and no pending alarm or VBLANK handler");

  const uint64_t now = kt_now_ns_at("kt_idle");
  // Something is due already. Returning here also guarantees the waits below that e is later than
  // now.
  if (e <= now) return;
  const ClockMode& m = mode();
  if (m.virt) {
    // The virtual clock jumps to the deadline and no host time is spent.
    kt_virtual_ns = e;
    return;
  }
  const uint64_t host_start = qz_os_now_ns();
  if (m.carry) wait_carried(e);
  else wait_legacy(now, e);
  // Measured in host time, so that the flip trace can show how much of each frame was spent
  // waiting.
  kt_idle_ns += qz_os_now_ns() - host_start;
}

// ---- Alarms ----

int kt_set_alarm_at(uint64_t due, KtAlarmCallback callback, void* arg) {
  kt_ensure_started();
  if (!callback) return -1;
  for (int id = 1; id <= kKtMaxAlarms; ++id) {
    KtAlarm& a = kt_alarms[id];
    if (a.armed) continue;
    a = {1, id, due, callback, arg};
    // Marks the slot as a new alarm, so a timer pass whose callback armed it does not overwrite
    // its due time.
    ++alarm_serial[id];
    return id;
  }
  return -1;
}

int qzpc_set_next_frame_alarm(KtAlarmCallback callback, void* arg) {
  kt_enter_at("qzpc_set_next_frame_alarm");
  // Entering the kernel first has serviced a VBLANK that was due, so outside a callback this is
  // the coming one. The alarm fires in the same pass as that VBLANK, after its handlers.
  return kt_set_alarm_at(kt_vsync_next_ns, callback, arg);
}

int qzpc_cancel_alarm(int id) {
  if (id < 1 || id > kKtMaxAlarms || !kt_alarms[id].armed) return -1;
  kt_alarms[id].armed = 0;
  return 0;
}

// ---- Device poll and frame boundary ----

void qzpc_poll_devices() {
  kt_ensure_started();
  qz_os_quit_check();
  if (++device_polls == kDevicePollDump && kt_dump_enabled()) qzpc_kt_dump();
  // Each poll is worth 1 us, so a loop that only polls gets to the next VBLANK after some 16,667
  // polls, even on the virtual clock.
  if (scheduler_time()) kt_virtual_ns += kVirtualStepNs;
  kt_service_timers();
  // Polling is a preemption point: a better thread that the timers made READY takes over here.
  kt_leave();
}

void qzpc_wait_frame_boundary() {
  // A VBLANK that fell due during the frame's work is raised here, before the wait.
  kt_enter_at("qzpc_wait_frame_boundary");
  // The thread waits on its deadline alone, so it wakes with the VBLANK interrupt disabled too.
  // With sleeping and wait_sema at 0, a wakeup is only counted and no semaphore signal reaches it.
  KtThread& self = kt_threads[kt_cur];
  self.state = KT_WAIT;
  self.sleeping = 0;
  self.wait_sema = 0;
  self.wake_deadline = kt_vsync_next_ns;
  self.ready_stamp = kt_new_stamp();
  kt_switch_away();
}

void qzpc_vsync_wait() {
  qzdt_work_note();
  if (qzdt_sub_update()) {  // an interpolated update waits but does not count
    qzpc_wait_frame_boundary();
    return;
  }
  read_frame_diag();
  // Counted before the wait, so handlers, alarms and traces during the wait already see the new
  // flip number.
  ++kt_flips;
  for (uint32_t f : fd.dump_frames) {
    if (f != kt_flips) continue;
    kwlnTaskPrintTrees();
    break;
  }
  turbo_line();
  qzpc_wait_frame_boundary();
  // Runs after the wait, so periods are measured from one boundary to the next, and a test stall
  // takes its time from the coming frame.
  frame_diagnostics();
  if (qzpc_frame_hook) qzpc_frame_hook(kt_flips);
}

uint32_t qzpc_flip_count() { return kt_flips; }

void qzpc_stall_test_said(const char* line) {
  read_frame_diag();
  // The whole line has to match. Once it has, stall_line is empty and further calls do nothing.
  if (!fd.stall || !fd.stall_line[0] || !line || strcmp(line, fd.stall_line) != 0) return;
  fd.stall_line[0] = 0;
  fd.stall_first = kt_flips;
  fd.stall_last = 0;  // this flip's end stalls already
  fprintf(stderr, "qzpc: stall test: from flip %u on\n", kt_flips);
}

int qzpc_pace_effective() { return 4; }
