// The diagnostics' per-frame paths, which run on every flip of a player run: the frame step of
// the diagnostics run (statistics, area key every 15th flip, window lines), one interval added to
// the statistics, and one frame through the latency trace.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "platform/diag/diag.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/trap.h"

namespace {

uint64_t g_now = 1000000000000ull;
uint64_t now_ns() { return g_now; }
int cpu_ns(uint64_t* out) {
  *out = g_now / 2;
  return 0;
}
int image_word(uint32_t address, uint32_t* out, void*) {
  *out = address == 0x7CD540 ? 0x200000 : 7;
  return 1;
}

void BM_DiagnosticsFlip(benchmark::State& state) {
  static bool started = false;
  if (!started) {
    started = true;
    // The report itself is not what is measured.
    if (!freopen("/dev/null", "w", stderr)) state.SkipWithError("no /dev/null");
    setenv("QZPC_DIAG", "1", 1);
    setenv("QZPC_TRAP_CONTINUE", "1", 1);  // the mixer's snapshot has no body yet
    qzdiag_use_clocks(now_ns, cpu_ns);
    qzdiag_use_memory(image_word, nullptr);
    qzdiag_startup("/dev/null");
    qzpc_trap_configure();
  }
  uint32_t flip = 1;
  for (auto _ : state) {
    g_now += 16666667 + (flip % 7) * 100000;
    qzpc_frame_hook(flip++);
  }
}
BENCHMARK(BM_DiagnosticsFlip);

void BM_StatsAdd(benchmark::State& state) {
  QzdiagStats stats{};
  uint64_t interval = 16666667;
  for (auto _ : state) {
    qzdiag_stats_add(&stats, interval, interval / 2);
    interval = interval * 1103515245u % 300000000u;
    benchmark::DoNotOptimize(stats);
  }
}
BENCHMARK(BM_StatsAdd);

void BM_LatencyFrame(benchmark::State& state) {
  qzlat_test_start(nullptr);
  uint64_t t = 1000000000;
  for (auto _ : state) {
    qzlat_pad_read(t, t - 1000000, 1);
    qzlat_inline_swap(t + 2000000, t + 2000000, t + 3000000);
    t += 16666667;
  }
  qzlat_test_stop();
}
BENCHMARK(BM_LatencyFrame);

}  // namespace
