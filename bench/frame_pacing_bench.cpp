// The real-clock frame loop: the console kernel on the host clock with the audio middleware's
// threads, and a game thread whose frame has a known cost (host work without a kernel call, as
// the game's own work and its drawing are), then the flip's frame boundary and, on a plain tick,
// the middleware's VBLANK wait. Each case runs its frames for two seconds in a process of its own
// (the kernel decides its clock mode once a process) and prints the frames presented a second
// against the 60 VBLANKs a second, and the VBLANK periods a frame occupied on average.
//
// What a frame should occupy: at the raised rate (one VBLANK wait an update) a frame below one
// period every period and one between one and two every second; on a plain tick (two waits) a
// frame below two periods every second period.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/clock.h"
#include "platform/os/crash.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/kernel_internal.h"
#include "platform/runtime/trap.h"
#include "platform/runtime/update_rate.h"
#include "platform/sound/adxm.h"
#include "platform/sound/middleware.h"

namespace {

constexpr double kBlanksPerSecond = 1e9 / static_cast<double>(kKtVblankPeriodNs);
constexpr uint64_t kRunNs = 2000000000ull;

int32_t vblank(int32_t cause) { return func_00540ea8(cause); }

void spin_for(uint64_t ns) {
  const uint64_t end = qz_os_now_ns() + ns;
  while (qz_os_now_ns() < end) {
  }
}

struct Result {
  double frames_per_s;
  double periods_per_frame;
};

// In the child: the kernel, the middleware's threads and the VBLANK handler, then frames of
// `cost_ns` for two seconds; the presented frames and the host time they took.
[[noreturn]] void run_child(int fd, const char* pacing, uint64_t cost_ns, bool raised) {
  setenv("QZPC_PACING", pacing, 1);
  unsetenv("QZPC_VIRTUAL_CLOCK");
  setenv("QZPC_TRAP_CONTINUE", "1", 1);
  setenv("QZPC_KT_QUIET", "1", 1);
  qz_os_init();
  if (qz_guest_init() != 0) _exit(2);
  qzpc_trap_configure();
  func_00540588(nullptr);
  func_00502e40(kIntcVblankStart, vblank, 0);
  func_00502ea0(kIntcVblankStart);
  qz_dt_active = raised ? 1 : 0;
  // A few frames to settle (the first waits anchor the pacing), then the measured ones.
  for (int i = 0; i < 10; ++i) {
    spin_for(cost_ns);
    qzpc_vsync_wait();
    func_005810f0();
  }
  const uint64_t start = qz_os_now_ns();
  uint64_t frames = 0, now = start;
  while (now - start < kRunNs) {
    spin_for(cost_ns);  // the frame's work and its drawing
    ++frames;           // presented
    qzpc_vsync_wait();  // the flip's frame boundary
    func_005810f0();    // the middleware's step, with its VBLANK wait on a plain tick
    now = qz_os_now_ns();
  }
  const double seconds = static_cast<double>(now - start) * 1e-9;
  Result r{static_cast<double>(frames) / seconds, kBlanksPerSecond * seconds / static_cast<double>(frames)};
  if (write(fd, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(3);
  _exit(0);
}

bool run_case(const char* pacing, uint64_t cost_ns, bool raised, Result* out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    run_child(fds[1], pacing, cost_ns, raised);
  }
  close(fds[1]);
  const bool read_all = read(fds[0], out, sizeof *out) == static_cast<ssize_t>(sizeof *out);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return read_all && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Arguments: pacing (0 carried, as a player run paces, 1 legacy), the frame's cost in tenths of a
// VBLANK period, raised rate (1) or plain tick (0).
void BM_FrameLoop(benchmark::State& state) {
  const char* pacing = state.range(0) == 0 ? "carry" : "legacy";
  const uint64_t cost_ns = kKtVblankPeriodNs * static_cast<uint64_t>(state.range(1)) / 10;
  const bool raised = state.range(2) != 0;
  Result r{};
  for (auto _ : state) {
    if (!run_case(pacing, cost_ns, raised, &r)) {
      state.SkipWithError("the frame loop's process failed");
      return;
    }
    state.SetIterationTime(static_cast<double>(kRunNs) * 1e-9);
  }
  state.counters["frames_per_s"] = r.frames_per_s;
  state.counters["blank_rate"] = kBlanksPerSecond;
  state.counters["periods_per_frame"] = r.periods_per_frame;
}
BENCHMARK(BM_FrameLoop)
    ->ArgNames({"legacy", "cost_tenths", "raised"})
    ->ArgsProduct({{0, 1}, {6, 13}, {1, 0}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
