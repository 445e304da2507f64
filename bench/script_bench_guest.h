// What the script benchmarks set up before a frame runs: traps that continue (the game printf's
// input-script check has no body yet), guest memory, the game heap over an arena, empty script
// lists and a command table of 502 empty entries. The caller keeps the console float mode in
// scope itself. Both take their x_peer from the same rounds (time_script_frames).
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// The peers' reading of a .bf image: its code words (section type 2) and each label's
// instruction index (type 1), as the builder laid them out.
inline void read_image(const std::vector<uint8_t>& image, std::vector<uint32_t>* code, std::vector<uint32_t>* labels) {
  auto word_at = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, &image[at], 4);
    return v;
  };
  const uint32_t sections = word_at(16);
  for (uint32_t k = 0; k < sections; ++k) {
    const size_t e = 32 + 16 * k;
    const uint32_t type = word_at(e), count = word_at(e + 8), at = word_at(e + 12);
    for (uint32_t i = 0; i < count; ++i) {
      if (type == 2) code->push_back(word_at(at + 4 * i));
      if (type == 1) labels->push_back(word_at(at + 32 * i + 24));
    }
  }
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
