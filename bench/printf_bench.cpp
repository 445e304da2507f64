// The game's sprintf against the host's snprintf, each pair in one run on the same formats and
// arguments: integers and strings (file names, on-screen numbers) and doubles, whose digits the
// game computes with its decimal conversion on software doubles. The texts may differ in the
// last digits of doubles; only the cost is compared. The console output: a line written in five
// fragments to standard output (on /dev/null), flushed at the line's end, against the same with
// a flush after every fragment (the console's old way), in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/guestlib/decimal.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/printf.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/guest_memory.h"
#include "fair_ratio.h"

namespace {

// Guest memory, heap, reentrancy record and the executable's decimal tables, once.
void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  qz_guest_init();
  qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize);
  double p = 1;
  for (int i = 0; i < kDecimalTensCount; ++i, p *= 10) std::memcpy(qz_g2h(kDecimalTens + 8u * i), &p, 8);
  const double big[5] = {1e16, 1e32, 1e64, 1e128, 1e256};
  const double tiny[5] = {1e-16, 1e-32, 1e-64, 1e-128, 1e-256};
  std::memcpy(qz_g2h(kDecimalBigTens), big, sizeof big);
  std::memcpy(qz_g2h(kDecimalTinyTens), tiny, sizeof tiny);
  std::memcpy(qz_g2h(kDecimalInfText), "Infinity", 9);
  std::memcpy(qz_g2h(kDecimalNanText), "NaN", 4);
  std::memcpy(qz_g2h(kDecimalZeroText), "0", 2);
  const GuestAddress record = 0x7D0000;
  std::memset(qz_g2h(record), 0, sizeof(GuestReent));
  qz_guest_write32(kGuestReentWord, record);
}

char buf[256];

void BM_GameIntegers(benchmark::State& state) {
  set_up();
  int i = 0;
  for (auto _ : state) {
    func_00523ac8(buf, "sound/v%03d%03d.afs %s %-6d|%08x", i & 255, i & 127, "voice", -i, i);
    benchmark::DoNotOptimize(buf);
    ++i;
  }
}
BENCHMARK(BM_GameIntegers);

void BM_HostIntegers(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    snprintf(buf, sizeof buf, "sound/v%03d%03d.afs %s %-6d|%08x", i & 255, i & 127, "voice", -i, i);
    benchmark::DoNotOptimize(buf);
    ++i;
  }
}
BENCHMARK(BM_HostIntegers);

const double kValues[8] = {3.14159, 0.1, 1234567.0, 2.0 / 3, 1e-5, 98.6, 1e22, 0.000123};

void BM_GameDoubles(benchmark::State& state) {
  set_up();
  unsigned i = 0;
  for (auto _ : state) {
    const double v = kValues[i++ & 7];
    func_00523ac8(buf, "%5.2f %e %g", v, v, v);
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_GameDoubles);

void BM_HostDoubles(benchmark::State& state) {
  unsigned i = 0;
  for (auto _ : state) {
    const double v = kValues[i++ & 7];
    snprintf(buf, sizeof buf, "%5.2f %e %g", v, v, v);
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_HostDoubles);

// Standard output on /dev/null for the console cases, restored afterwards.
class QuietStdout {
 public:
  QuietStdout() {
    fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ~QuietStdout() {
    fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

void console_line(int i, bool flush_each) {
  func_00505e48("frame %d", i);
  if (flush_each) fflush(stdout);
  func_00505e48(": %s", "pos");
  if (flush_each) fflush(stdout);
  func_00505e48(" %d", i & 63);
  if (flush_each) fflush(stdout);
  func_00505e48(" %d", -i);
  if (flush_each) fflush(stdout);
  func_00505e48("\n");
  if (flush_each) fflush(stdout);
}

void BM_ConsoleLineFlushedEachFragment(benchmark::State& state) {
  setenv("QZPC_TTY_FLIP", "0", 1);
  set_up();
  QuietStdout quiet;
  int i = 0;
  fair_ratio::Timer timer;
  for (auto _ : state) console_line(i++, true);
  fair_ratio::peer(state, timer, "console");
}
BENCHMARK(BM_ConsoleLineFlushedEachFragment);

void BM_ConsoleLineFlushedAtItsEnd(benchmark::State& state) {
  setenv("QZPC_TTY_FLIP", "0", 1);
  set_up();
  QuietStdout quiet;
  int i = 0;
  fair_ratio::Timer timer;
  for (auto _ : state) console_line(i++, false);
  fair_ratio::against(state, timer, "console");
}
BENCHMARK(BM_ConsoleLineFlushedAtItsEnd);

}  // namespace
