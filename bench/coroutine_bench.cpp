// Coroutine switches: one round trip (main -> coroutine -> main, two switches) through
// qz_coro_switch, beside the same round trip through glibc's swapcontext, which also saves and
// restores the signal mask with a system call on every switch. One iteration is one round trip,
// that is two switches: the time per iteration covers both, and "switches/s" counts single
// switches.
#include <benchmark/benchmark.h>

#include <ucontext.h>
#include <vector>

#include "platform/runtime/coroutine.h"

namespace {

constexpr size_t kStackSize = 64 * 1024;

QzCoro* qz_main = nullptr;
QzCoro* qz_peer = nullptr;

[[noreturn]] void qz_peer_loop() {
  for (;;) qz_coro_switch(qz_peer, qz_main);
}

void BM_QzCoroPingPong(benchmark::State& state) {
  std::vector<char> stack(kStackSize);
  qz_main = qz_coro_adopt();
  qz_peer = qz_coro_create(stack.data(), stack.size(), qz_peer_loop);
  if (!qz_main || !qz_peer) {
    state.SkipWithError("no coroutine handles");
    return;
  }
  for (auto _ : state) qz_coro_switch(qz_main, qz_peer);
  state.SetLabel("1 iteration = 2 switches");
  state.counters["switches/s"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  // The peer is parked in its switch; its stack and handles go with it.
  qz_coro_destroy(qz_peer);
  qz_coro_destroy(qz_main);
}
BENCHMARK(BM_QzCoroPingPong);

ucontext_t uc_main;
ucontext_t uc_peer;

void uc_peer_loop() {
  for (;;) swapcontext(&uc_peer, &uc_main);
}

void BM_SwapcontextPingPong(benchmark::State& state) {
  std::vector<char> stack(kStackSize);
  if (getcontext(&uc_peer) != 0) {
    state.SkipWithError("getcontext failed");
    return;
  }
  uc_peer.uc_stack.ss_sp = stack.data();
  uc_peer.uc_stack.ss_size = stack.size();
  uc_peer.uc_link = nullptr;
  makecontext(&uc_peer, uc_peer_loop, 0);
  for (auto _ : state) swapcontext(&uc_main, &uc_peer);
  state.SetLabel("1 iteration = 2 switches");
  state.counters["switches/s"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SwapcontextPingPong);

}  // namespace
