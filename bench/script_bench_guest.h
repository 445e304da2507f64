// What the script benchmarks set up before a frame runs: traps that continue (the game printf's
// input-script check has no body yet), guest memory, the game heap over an arena, empty script
// lists and a command table of 502 empty entries. The caller keeps the console float mode in
// scope itself. Both take their x_peer from the same rounds (time_script_frames).
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Kernel/game_heap.h"
#include "fair_ratio.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/trap.h"

namespace script_bench {

constexpr GuestAddress kArena = 0x1800000;

inline void set_up_guest() {
  static const bool traps_continue = [] {
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    return true;
  }();
  (void)traps_continue;
  qz_guest_init();
  H_Malloc_Init(qz_g2h(kArena), 640 * 1024);
  std::memset(qz_g2h(kScrListCount), 0, 12);
  std::memset(qz_g2h(kScrCommandTable), 0, 502 * sizeof(ScrCommandEntry));
  qz_guest_write32(kScrCommandCount, 502);
}

// The rounds both script benchmarks take x_peer from: a frame of the peer (`peer_frame`, the peer
// benchmark's work on the peer its caller checked) and a frame of the script `r`, so that load
// that comes and goes weighs on both alike; the row's time is the script's, then `r` is released.
template <class PeerFrame>
void time_script_frames(benchmark::State& state, PeerFrame&& peer_frame, ScrProcessRecord* r, int64_t per_frame) {
  fair_ratio::Rounds rounds(fair_ratio::Clock::thread_cpu);
  for (auto _ : state) {
    rounds.peer(peer_frame);
    int result = 0;
    state.SetIterationTime(rounds.case_([&] { result = scrForceTraceCode(r); }));
    if (result != 1) {
      state.SkipWithError("the script did not wait for the next frame");
      break;
    }
  }
  rounds.report(state);
  state.SetItemsProcessed(state.iterations() * per_frame);
  scrReleaseScript(r);
}

}  // namespace script_bench
