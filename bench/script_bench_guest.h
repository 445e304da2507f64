// What the script benchmarks set up before a frame runs: traps that continue (the game printf's
// input-script check has no body yet), guest memory, the game heap over an arena, empty script
// lists and a command table of 502 empty entries. The caller keeps the console float mode in
// scope itself.
#pragma once
#include <cstdlib>
#include <cstring>

#include "Kernel/game_heap.h"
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

}  // namespace script_bench
