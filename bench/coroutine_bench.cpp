// Coroutine switches: one round trip (main -> coroutine -> main, two switches) through
// qz_coro_switch. Its fair peer is a minimal hand-written switch of the same callee-saved
// integer registers that returns into the other side by an indirect jump, as qz_coro_switch does
// (without the float mode qz_coro_switch also loads, and without the handles' work: the stack
// bounds and the running float record). The same minimal switch returning by `ret` stays as
// "x_ret_switch": a `ret` is predicted to return to this side's caller and so mispredicts on every
// switch, which makes it slower than either. glibc's swapcontext, which also saves and restores
// the signal mask with a system call on every switch, stays for comparison; so does qz_coro_swap
// alone, the register-level switch with the float mode's load (what loading it costs by itself).
// One iteration is one round trip, that is two switches: the time per iteration covers both, and
// "switches/s" counts single switches.
#include <benchmark/benchmark.h>

#include <ucontext.h>
#include <vector>

#include "fair_ratio.h"
#include "platform/runtime/coroutine.h"

// The plain switch: saves RBP, RBX and R12-R15 on the current stack, stores the stack pointer in
// *save, loads `load` and pops the other side's registers; then returns into the other side by
// `ret` (bench_plain_swap) or by popping the return address and jumping to it.
asm(R"(
        .macro  BENCH_PLAIN_SWITCH
        pushq   %rbp
        pushq   %rbx
        pushq   %r12
        pushq   %r13
        pushq   %r14
        pushq   %r15
        movq    %rsp, (%rdi)
        movq    %rsi, %rsp
        popq    %r15
        popq    %r14
        popq    %r13
        popq    %r12
        popq    %rbx
        popq    %rbp
        .endm

        .text
        .globl  bench_plain_swap
        .type   bench_plain_swap, @function
        .p2align 4
bench_plain_swap:
        BENCH_PLAIN_SWITCH
        ret
        .size   bench_plain_swap, .-bench_plain_swap

        .globl  bench_plain_jump_swap
        .type   bench_plain_jump_swap, @function
        .p2align 4
bench_plain_jump_swap:
        BENCH_PLAIN_SWITCH
        popq    %rcx
        jmp     *%rcx
        .size   bench_plain_jump_swap, .-bench_plain_jump_swap
)");
extern "C" void bench_plain_swap(void** save, void* load);
// The same switch returning into the other side by an indirect jump, as qz_coro_switch does.
extern "C" void bench_plain_jump_swap(void** save, void* load);

namespace {

constexpr size_t kStackSize = 64 * 1024;

// Every case's label and switch rate: one iteration is two switches.
void count_switches(benchmark::State& state) {
  state.SetLabel("1 iteration = 2 switches");
  state.counters["switches/s"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void* plain_main_sp = nullptr;
void* plain_peer_sp = nullptr;

template <void (*Swap)(void**, void*)>
[[noreturn]] void plain_peer_loop() {
  for (;;) Swap(&plain_peer_sp, plain_main_sp);
}

// Makes the plain peer's first frame on `stack`: six zero registers, then the entry as the
// return address, entered with the stack as after a call (8 bytes off 16).
template <void (*Swap)(void**, void*)>
void plain_peer_start(std::vector<char>& stack) {
  auto top = (reinterpret_cast<uintptr_t>(stack.data() + stack.size()) & ~uintptr_t{15});
  auto* words = reinterpret_cast<uintptr_t*>(top) - 8;
  for (int i = 0; i < 6; ++i) words[i] = 0;
  words[6] = reinterpret_cast<uintptr_t>(&plain_peer_loop<Swap>);
  words[7] = 0;
  plain_peer_sp = words;
}

// A ping-pong through one of the plain switches (called directly on both sides, as
// qz_coro_switch is), recorded as the peer `key`.
template <void (*Swap)(void**, void*)>
void plain_ping_pong(benchmark::State& state, const char* key) {
  std::vector<char> stack(kStackSize);
  plain_peer_start<Swap>(stack);
  fair_ratio::Timer timer(fair_ratio::Clock::thread_cpu);
  for (auto _ : state) Swap(&plain_main_sp, plain_peer_sp);
  fair_ratio::peer(state, timer, key);
  count_switches(state);
}

void BM_PlainRetSwitchPingPong(benchmark::State& state) { plain_ping_pong<bench_plain_swap>(state, "ret_switch"); }
BENCHMARK(BM_PlainRetSwitchPingPong);

void BM_PlainJumpSwitchPingPong(benchmark::State& state) {
  plain_ping_pong<bench_plain_jump_swap>(state, "jump_switch");
}
BENCHMARK(BM_PlainJumpSwitchPingPong);

// The case against both plain switches: the jump-returning one as "x_peer", the `ret` one as
// "x_ret_switch".
void against_plain_switches(benchmark::State& state, const fair_ratio::Timer& timer) {
  fair_ratio::against(state, timer, "jump_switch");
  fair_ratio::ratio(state, timer.per_iteration(state), "ret_switch", "x_ret_switch");
}

void* control_main_sp = nullptr;
void* control_peer_sp = nullptr;

// Each side's float mode, as a handle keeps it.
QzFloatMode control_main_mode{};
QzFloatMode control_peer_mode{};

[[noreturn]] void control_peer_loop() {
  for (;;) qz_coro_swap(&control_peer_sp, control_main_sp, &control_main_mode);
}

// qz_coro_swap, the register-level switch (the jump-returning plain switch plus the load of the
// float mode), against both plain switches: against the jump-returning one, what loading the
// mode costs by itself, below which qz_coro_switch cannot go.
void BM_RegisterSwitchLoadingFloatModePingPong(benchmark::State& state) {
  std::vector<char> stack(kStackSize);
  // A coroutine's first frame is the one qz_coro_swap pops; the handle is used for nothing else.
  QzCoro* peer = qz_coro_create(stack.data(), stack.size(), control_peer_loop);
  if (!peer) {
    state.SkipWithError("no coroutine handle");
    return;
  }
  control_peer_sp = peer->sp;
  control_main_mode = control_peer_mode = qz_os_float_mode_read();
  fair_ratio::Timer timer(fair_ratio::Clock::thread_cpu);
  for (auto _ : state) qz_coro_swap(&control_main_sp, control_peer_sp, &control_peer_mode);
  against_plain_switches(state, timer);
  count_switches(state);
  qz_coro_destroy(peer);
}
BENCHMARK(BM_RegisterSwitchLoadingFloatModePingPong);

QzCoro* qz_main = nullptr;
QzCoro* qz_peer = nullptr;

[[noreturn]] void qz_peer_loop() {
  for (;;) qz_coro_switch(qz_peer, qz_main);
}

// Round trips in one round, for each side: about 10 to 50 microseconds, so that reading the
// clock (a system call for a thread's CPU time) weighs nothing beside the work.
constexpr benchmark::IterationCount kRoundTrips = 4096;

// Its x_peer comes from rounds of the jump-returning plain switch's round trips and its own, so
// that load that comes and goes weighs on both alike; "x_ret_switch" stays against that
// benchmark's median.
void BM_QzCoroPingPong(benchmark::State& state) {
  std::vector<char> stack(kStackSize);
  std::vector<char> plain_stack(kStackSize);
  plain_peer_start<bench_plain_jump_swap>(plain_stack);
  qz_main = qz_coro_adopt();
  qz_peer = qz_coro_create(stack.data(), stack.size(), qz_peer_loop);
  if (!qz_main || !qz_peer) {
    state.SkipWithError("no coroutine handles");
    return;
  }
  const fair_ratio::Rounds rounds = fair_ratio::batched_rounds(
      state, fair_ratio::Clock::thread_cpu, kRoundTrips, [] { bench_plain_jump_swap(&plain_main_sp, plain_peer_sp); },
      [] { qz_coro_switch(qz_main, qz_peer); });
  fair_ratio::ratio(state, rounds.case_per_iteration(state), "ret_switch", "x_ret_switch");
  count_switches(state);
  // The peer is parked in its switch; its stack and handles go with it.
  qz_coro_destroy(qz_peer);
  qz_coro_destroy(qz_main);
}
BENCHMARK(BM_QzCoroPingPong)->UseManualTime();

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
  fair_ratio::Timer timer(fair_ratio::Clock::thread_cpu);
  for (auto _ : state) swapcontext(&uc_main, &uc_peer);
  fair_ratio::against(state, timer, "jump_switch");
  count_switches(state);
}
BENCHMARK(BM_SwapcontextPingPong);

}  // namespace
