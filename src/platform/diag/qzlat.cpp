// The input-to-photon latency trace: from a frame's pad reads through its hand-off to the renderer,
// the swap and its return to the display's next vertical blank, kept in windowed and whole-run
// histograms, with an optional CSV row per frame.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/diag/diag.h"
#include "platform/gl/rt_hooks.h"
#include "platform/os/exit_handlers.h"
#include "platform/pad/pad_hooks.h"

namespace {

constexpr uint64_t kBucketNs = 250000;
// Divides 2^32 evenly, so `seq % kRing` moves on to the next slot even when the 32-bit sequence
// wraps from 4294967295 to 0.
constexpr unsigned kRing = 256;

// One frame's times. The game thread writes a record at hand-off, the render thread its begin,
// swap and end and evaluates records four frames behind; relaxed atomics keep those reads defined.
struct QzlatFrame {
  // Zero means "not recorded" in each of these fields, which is why a slot has to be cleared
  // before it is used again.
  std::atomic<uint64_t> pad_first_ns, pad_last_ns, handoff_ns, rt_begin_ns, swap_call_ns, swap_ret_ns, rt_done_ns,
      reserved;
  std::atomic<uint32_t> pad_reads;
};

struct State {
  // -1 is undecided, 0 off and 1 on; on() settles it at the first call.
  int state = -1;
  // Set when someone else reads the counters; it silences the periodic and the exit summaries on
  // stderr.
  bool attached = false;
  FILE* csv = nullptr;
  QzlatFrame ring[kRing];
  // Pad reads gathered since the last hand-off. These are plain fields, so reads must come from
  // the thread that hands off frames.
  uint64_t pending_first = 0, pending_last = 0;
  uint32_t pending_count = 0;
  // Number of the last frame handed off, and of the frame the renderer is working on.
  std::atomic<uint32_t> game_seq{0}, render_seq{0};
  bool begun = false;
  // Last frame number passed to evaluate().
  uint32_t evaluated = 0;
  uint64_t last_swap_ret = 0;
  QzlatBlankSource blank = nullptr;
  void* blank_user = nullptr;
  // `window` restarts after each periodic summary, while `run` keeps adding up until
  // clear_state().
  QzlatCounters window{}, run{};
  uint32_t periodic = 0;
  // Left alone by clear_state(), because the exit handler stays registered and a second
  // trace_start() must not add it again.
  bool at_exit_registered = false;
};
State& st() {
  static State s;
  return s;
}

constexpr auto R = std::memory_order_relaxed;

void clear_frame(QzlatFrame& f) {
  f.pad_first_ns.store(0, R);
  f.pad_last_ns.store(0, R);
  f.handoff_ns.store(0, R);
  f.rt_begin_ns.store(0, R);
  f.swap_call_ns.store(0, R);
  f.swap_ret_ns.store(0, R);
  f.rt_done_ns.store(0, R);
  f.reserved.store(0, R);
  f.pad_reads.store(0, R);
}

// Clears everything except what survives a test's start (nothing does) in place.
void clear_state() {
  State& s = st();
  // Has to come before the pointer is dropped below, or the file would stay open with its buffered
  // rows unwritten.
  if (s.csv) fclose(s.csv);
  s.state = -1;
  s.attached = false;
  s.csv = nullptr;
  for (auto& f : s.ring) clear_frame(f);
  s.pending_first = s.pending_last = 0;
  s.pending_count = 0;
  s.game_seq.store(0, R);
  s.render_seq.store(0, R);
  s.begun = false;
  s.evaluated = 0;
  s.last_swap_ret = 0;
  s.blank = nullptr;
  s.blank_user = nullptr;
  s.window = QzlatCounters{};
  s.run = QzlatCounters{};
  s.periodic = 0;
}

// Linux adaptation: the desktop's composition timing has no source here; every blank is
// inferred from the swap return.
uint64_t plat_blank(uint64_t, uint64_t, void*) { return 0; }

// Gives 0 instead of a huge wrapped value when the earlier time is missing or the two are out of
// order.
uint64_t diff(uint64_t later, uint64_t earlier) { return earlier != 0 && earlier <= later ? later - earlier : 0; }

void at_exit() {
  State& s = st();
  if (s.state == 1 && !s.attached && s.run.frames) {
    char text[2048];
    if (qzlat_format(text, sizeof text, 1, 0) > 0) fprintf(stderr, "qzlat: %s\n", text);
  }
  if (s.csv) {
    fclose(s.csv);
    s.csv = nullptr;
  }
}

void trace_start(const char* value) {
  State& s = st();
  s.state = 1;
  // Fills in the default only if none is set, so a source installed before the trace starts is
  // kept.
  if (!s.blank) s.blank = plat_blank;
  // "1" turns the trace on without a file; any other non-empty value is taken as the CSV path. If
  // the file can't be opened, the trace still runs.
  if (value && *value && strcmp(value, "1") != 0) {
    s.csv = fopen(value, "w");
    if (!s.csv)
      fprintf(stderr, "qzlat: cannot open %s\n", qzdiag_escaped(value).c_str());
    else
      fputs("seq,pad_first_ns,pad_last_ns,pad_reads,handoff_ns,rt_begin_ns,swap_call_ns,swap_ret_ns,rt_done_ns,"
            "blank_ns,real_blank,pad_to_handoff_ms,handoff_to_swap_ms,swap_block_ms,swap_to_blank_ms,"
            "pad_to_blank_ms,first_to_blank_ms\n",
            s.csv);
  }
  // The flag is set only when registration returns 0, so a failed attempt is repeated at the next
  // start.
  if (!s.at_exit_registered) s.at_exit_registered = qz_os_at_exit(at_exit, "qzlat_at_exit") == 0;
}

// Decides the state on first use; true when the trace is on.
bool on() {
  State& s = st();
  if (s.state < 0) {
    const char* v = getenv("QZPC_LATENCY_TRACE");
    // Unset, empty and "0" all mean off. The answer is stored, so later changes to the environment
    // have no effect until clear_state().
    if (v && *v && strcmp(v, "0") != 0) trace_start(v);
    else s.state = 0;
  }
  return s.state == 1;
}

// Turns one finished ring record into histogram samples and a CSV row, then empties the slot for
// the frame that reuses it 256 numbers later.
void evaluate(uint32_t k) {
  State& s = st();
  QzlatFrame& f = s.ring[k % kRing];
  const uint64_t swap_ret = f.swap_ret_ns.load(R);
  // The frame never swapped, so it counts nowhere. Its slot is still cleared, and last_swap_ret
  // stays put, so the next interval spans the gap.
  if (!swap_ret) {
    clear_frame(f);
    return;
  }
  const uint64_t pad_first = f.pad_first_ns.load(R), pad_last = f.pad_last_ns.load(R),
                 handoff = f.handoff_ns.load(R), rt_begin = f.rt_begin_ns.load(R), swap_call = f.swap_call_ns.load(R),
                 rt_done = f.rt_done_ns.load(R);
  const uint32_t pad_reads = f.pad_reads.load(R);
  uint64_t blank = s.blank ? s.blank(swap_ret, f.reserved.load(R), s.blank_user) : 0;
  const int real = blank != 0;
  // Without a real blank the swap return stands in for it, which makes swap_to_blank 0 for this
  // frame.
  if (!real) blank = swap_ret;
  if (blank < swap_ret) blank = swap_ret;

  // Both sets get the same samples; last_swap_ret is therefore updated only after the loop.
  for (QzlatCounters* c : {&s.window, &s.run}) {
    ++c->frames;
    if (real) ++c->platform_blanks;
    if (swap_ret - swap_call <= 999999) ++c->swaps_within_1ms;
    if (handoff) qzlat_hist_add(&c->handoff_to_swap, diff(swap_call, handoff));
    qzlat_hist_add(&c->swap_block, diff(swap_ret, swap_call));
    qzlat_hist_add(&c->swap_to_blank, diff(blank, swap_ret));
    // A frame without pad reads is left out of these two histograms, so it can't pull the
    // latencies towards zero. Its CSV row shows 0.000 instead.
    if (handoff && pad_last) {
      qzlat_hist_add(&c->pad_to_handoff, diff(handoff, pad_last));
      qzlat_hist_add(&c->pad_to_blank, diff(blank, pad_last));
    }
    if (s.last_swap_ret && s.last_swap_ret < swap_ret) qzlat_hist_add(&c->swap_interval, swap_ret - s.last_swap_ret);
  }
  s.last_swap_ret = swap_ret;

  if (s.csv) {
    auto ms = [](uint64_t ns) { return double(ns) / 1e6; };
    fprintf(s.csv, "%u,%llu,%llu,%u,%llu,%llu,%llu,%llu,%llu,%llu,%d,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f\n", k,
            (unsigned long long)pad_first, (unsigned long long)pad_last, pad_reads, (unsigned long long)handoff,
            (unsigned long long)rt_begin, (unsigned long long)swap_call, (unsigned long long)swap_ret,
            (unsigned long long)rt_done, (unsigned long long)blank, real, ms(diff(handoff, pad_last)),
            ms(diff(swap_call, handoff)), ms(diff(swap_ret, swap_call)), ms(diff(blank, swap_ret)),
            ms(diff(blank, pad_last)), ms(diff(blank, pad_first)));
  }
  clear_frame(f);

  // Every 600 evaluated frames the window is printed and reset. While attached, the short circuit
  // also stops the count.
  if (!s.attached && ++s.periodic % 600 == 0) {
    char text[2048];
    if (qzlat_format(text, sizeof text, 0, 1) > 0) fprintf(stderr, "qzlat: %s\n", text);
  }
}

void rt_stage(int stage, uint64_t a, uint64_t b) {
  switch (stage) {
    case 0: qzlat_rt_start(); break;
    case 1: qzlat_handoff(a); break;
    case 2: qzlat_rt_begin(a); break;
    case 3: qzlat_pre_swap(); break;
    case 4: qzlat_rt_swap(a, b); break;
    case 5: qzlat_rt_end(a); break;
    // An inline swap has no separate hand-off time, so `a` serves as both hand-off and swap call.
    case 6: qzlat_inline_swap(a, a, b); break;
    default: break;
  }
}

// " name mean/p50/p95/max;" or " name n/a;".
size_t hist_text(char* out, size_t size, const char* name, const QzlatHist& h) {
  int n = h.count ? snprintf(out, size, " %s %.1f/%.1f/%.1f/%.1f;", name, double(h.sum) / double(h.count) / 1e6,
                             double(qzlat_hist_percentile_ns(&h, 50)) / 1e6,
                             double(qzlat_hist_percentile_ns(&h, 95)) / 1e6, double(h.max) / 1e6)
                  : snprintf(out, size, " %s n/a;", name);
  return n < 0 ? 0 : size_t(n);
}

}  // namespace

int qzlat_enabled() { return on() ? 1 : 0; }

int qzlat_install() {
  // When the trace is off the hooks are left untouched.
  if (!on()) return 0;
  qzgl_rt_stage_hook = rt_stage;
  qzpc_pad_read_hook = qzlat_pad_read;
  const char* v = getenv("QZPC_LATENCY_TRACE");
  fprintf(stderr, "qzlat: latency trace on (QZPC_LATENCY_TRACE=%s)\n", qzdiag_escaped(v).c_str());
  return 1;
}

void qzlat_pad_read(uint64_t now, uint64_t pump, int pumped) {
  if (!on()) return;
  State& s = st();
  // The first read after a hand-off opens a new group; later ones only move pending_last.
  if (s.pending_count == 0) s.pending_first = now;
  s.pending_last = now;
  ++s.pending_count;
  ++s.window.pad_reads;
  ++s.run.pad_reads;
  // A pump time of 0 or one later than the read yields no age sample.
  if (pump != 0 && pump <= now) {
    qzlat_hist_add(&s.window.event_age, now - pump);
    qzlat_hist_add(&s.run.event_age, now - pump);
  }
  if (pumped == 0) {
    ++s.window.pad_held_back;
    ++s.run.pad_held_back;
  }
}

void qzlat_handoff(uint64_t t) {
  if (!on()) return;
  State& s = st();
  // Numbers start at 1, so the first frame goes into slot 1.
  const uint32_t n = s.game_seq.load(R) + 1;
  s.game_seq.store(n, R);
  QzlatFrame& f = s.ring[n % kRing];
  f.pad_first_ns.store(s.pending_first, R);
  f.pad_last_ns.store(s.pending_last, R);
  f.pad_reads.store(s.pending_count, R);
  f.handoff_ns.store(t, R);
  // Later reads belong to the next frame. A frame without reads gets zeros, which evaluate()
  // treats as missing.
  s.pending_first = s.pending_last = 0;
  s.pending_count = 0;
}

void qzlat_rt_start() {
  if (!on()) return;
  State& s = st();
  for (auto& f : s.ring) clear_frame(f);
  const uint32_t g = s.game_seq.load(R);
  // Lines the renderer up with the next hand-off: after 40 hand-offs it expects frame 41 and
  // counts 40 as evaluated. Records still in the ring are discarded.
  s.render_seq.store(g + 1, R);
  s.evaluated = g;
  s.begun = false;
  // Keeps the pause around a restart out of the swap intervals.
  s.last_swap_ret = 0;
}

void qzlat_rt_begin(uint64_t t) {
  if (!on()) return;
  State& s = st();
  // Only the first begin of a frame counts; qzlat_rt_end() opens the way for the next.
  if (s.begun) return;
  s.begun = true;
  s.ring[s.render_seq.load(R) % kRing].rt_begin_ns.store(t, R);
}

// Records no time; it only makes sure the on/off state is decided before the swap.
void qzlat_pre_swap() { on(); }

void qzlat_rt_swap(uint64_t call_ns, uint64_t ret_ns) {
  if (!on()) return;
  QzlatFrame& f = st().ring[st().render_seq.load(R) % kRing];
  f.swap_call_ns.store(call_ns, R);
  f.swap_ret_ns.store(ret_ns, R);
}

void qzlat_rt_end(uint64_t t) {
  if (!on()) return;
  State& s = st();
  const uint32_t seq = s.render_seq.load(R);
  QzlatFrame& f = s.ring[seq % kRing];
  // A frame that ended without a begin takes its end time as its begin.
  if (!s.begun) f.rt_begin_ns.store(t, R);
  f.rt_done_ns.store(t, R);
  s.begun = false;
  // With the loop below, the end of frame 10 makes m 11 and evaluates up to frame 7, leaving the
  // newest three in the ring.
  const uint32_t m = seq + 1;
  s.render_seq.store(m, R);
  while (s.evaluated + 4 < m) evaluate(++s.evaluated);
}

void qzlat_inline_swap(uint64_t handoff_ns, uint64_t call_ns, uint64_t ret_ns) {
  if (!on()) return;
  State& s = st();
  qzlat_handoff(handoff_ns);
  // Hand-off and swap happen in one call here, so the render number is simply set to the frame
  // just handed off.
  s.render_seq.store(s.game_seq.load(R), R);
  // Stops qzlat_rt_end() from replacing the begin time stored below with the swap return.
  s.begun = true;
  QzlatFrame& f = s.ring[s.render_seq.load(R) % kRing];
  f.rt_begin_ns.store(handoff_ns, R);
  f.swap_call_ns.store(call_ns, R);
  f.swap_ret_ns.store(ret_ns, R);
  qzlat_rt_end(ret_ns);
}

int qzlat_format(char* buffer, size_t size, int run, int reset) {
  State& s = st();
  QzlatCounters& c = run ? s.run : s.window;
  // Returns 0 without touching the buffer, so callers must check the result before printing.
  if (c.frames == 0 || size < 64) return 0;
  size_t used = 0;
  // Caps `used` at size - 1 after a truncated write, so `buffer + used` stays on the terminator
  // and `size - used` never reaches 0.
  auto put = [&](size_t n) { used = used + n < size ? used + n : size - 1; };
  const char* blank = c.platform_blanks == c.frames ? "from the platform"
                      : c.platform_blanks         ? "mixed"
                                                  : "inferred from the swap return";
  int n = snprintf(buffer, size, "latency (ms, mean/p50/p95/max) %s %llu frames, blank %s:", run ? "run" : "window",
                   (unsigned long long)c.frames, blank);
  put(n < 0 ? 0 : size_t(n));
  const struct {
    const char* name;
    const QzlatHist* hist;
  } parts[] = {{"pad->blank", &c.pad_to_blank},       {"pad->handoff", &c.pad_to_handoff},
               {"handoff->swap", &c.handoff_to_swap}, {"swap block", &c.swap_block},
               {"swap->blank", &c.swap_to_blank},     {"swap interval", &c.swap_interval}};
  for (const auto& p : parts) put(hist_text(buffer + used, size - used, p.name, *p.hist));
  n = snprintf(buffer + used, size - used,
               " swaps returning within 1 ms %.1f%%; pad reads %.2f/frame, %.1f%% were held back by the 2 ms pump "
               "throttle;",
               double(c.swaps_within_1ms) * 100.0 / double(c.frames), double(c.pad_reads) / double(c.frames),
               c.pad_reads ? double(c.pad_held_back) * 100.0 / double(c.pad_reads) : 0.0);
  put(n < 0 ? 0 : size_t(n));
  put(hist_text(buffer + used, size - used, "event-state age", c.event_age));
  // Only the window can be reset; `reset` is ignored for the whole run.
  if (!run && reset) s.window = QzlatCounters{};
  return int(used);
}

void qzlat_diag_attach() { st().attached = true; }

uint32_t qzlat_hist_add(QzlatHist* h, uint64_t value) {
  uint64_t b = value / kBucketNs;
  // 16.7 ms lands in bucket 66, while 150 ms would be 600 and is cut to 399. `sum` and `max` still
  // take the full value.
  if (b > 399) b = 399;
  ++h->count;
  h->sum += value;
  if (value > h->max) h->max = value;
  ++h->buckets[b];
  return uint32_t(b);
}

uint64_t qzlat_hist_percentile_ns(const QzlatHist* h, uint32_t percent) {
  if (h->count == 0) return 0;
  // Rank rounded up: for 10 samples, 50 percent is the 5th and 95 percent the 10th.
  const uint64_t rank = (h->count * percent + 99) / 100;
  uint64_t running = 0;
  for (uint32_t b = 0; b < 400; ++b) {
    running += h->buckets[b];
    // Reports the bucket's upper edge, so a 16.7 ms sample in bucket 66 reads as 16.75 ms and
    // nothing found here exceeds 100 ms.
    if (running >= rank) return uint64_t(b + 1) * kBucketNs;
  }
  return h->max;
}

// Finds the first point of the grid phase + n * period that is at or after t; a zero period yields
// the phase itself.
uint64_t qzlat_grid_after(uint64_t phase, uint64_t period, uint64_t t) {
  if (period == 0) return phase;
  // Steps back by whole periods without passing t: phase 100, period 16, t 60 gives 100 - 2 * 16 =
  // 68.
  if (t <= phase) return phase - (phase - t) / period * period;
  // Rounds up: with the same grid, t 110 gives k = 1 and the result 116.
  const uint64_t k = (t - phase + period - 1) / period;
  return phase + k * period;
}

void qzlat_use_blank_source(QzlatBlankSource source, void* user) {
  // Null brings back the default source and drops the user pointer with it.
  st().blank = source ? source : plat_blank;
  st().blank_user = source ? user : nullptr;
}

void qzlat_test_start(const char* csv_path) {
  // Also drops any blank source, so a test must install its own after this call.
  clear_state();
  trace_start(csv_path);
  // Must follow clear_state(), which resets the flag; it keeps test runs from printing summaries.
  st().attached = true;
}

// Closes the CSV and returns the state to undecided, so the next call of on() reads the
// environment again.
void qzlat_test_stop() { clear_state(); }

// Points at the live counters, which go on changing and are zeroed by a test start or stop.
const QzlatCounters* qzlat_total() { return &st().run; }
