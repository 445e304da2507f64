// The program's own script commands with script-given arguments: byte 0 chooses the procedure to
// start, the rest is a .bf image placed in guest memory with the bytes after it fenced. The
// command table holds the program's bodies of the common, social-link, field data and resource,
// battle flow and calendar commands (the rows the build gathers from those units); the script runs
// frame by frame until it ends or 32 frames pass, its commands reading whatever arguments it
// pushed. The executable's argument counts are not known here: every command pops nothing, so a
// script's stack fills and is refused as the interpreter refuses it. Calls into subsystems not
// built yet trap and go on; a script that never yields meets the interpreter's bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "../script_standins.h"
#include "Kernel/game_heap.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "Text/itfMesMng.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_fence.h"
#include "platform/runtime/trap.h"
#include "scr_command_rows.h"  // kScrCommandRows: the table locations of the units' commands

namespace {

// The game heap above the guest library's heap, whose blocks the engine memory functions hand out
// (the hero's bag among them): inside it, the game heap's set-up fenced and overwrote the
// library's chunks (script_standins.h lays the places out).
using script_standins::kArena;
using script_standins::kArenaSize;
constexpr int kFrames = 32;
constexpr int32_t kCommandEntries = 502;

// The command table: each of the units' entries holds a guest function address of its own, as
// the executable's data does, and the binding tables bind the program's bodies there; every other
// entry is empty, and every argument count (executable data) is 0.
using script_standins::kCommandFns;
void bind_commands() {
  for (int32_t id = 0; id < kCommandEntries; ++id) {
    const GuestAddress e = kScrCommandTable + static_cast<GuestAddress>(id) * sizeof(ScrCommandEntry);
    bool kept = false;
    for (GuestAddress want : kScrCommandRows) kept = kept || want == e;
    qz_guest_write32(e, kept ? kCommandFns + 8u * static_cast<uint32_t>(id) : 0);
    qz_guest_write32(e + 4, 0);
  }
  qz_guest_write32(kScrCommandCount, kCommandEntries);
  qzpc_apply_patches();
}

struct HeroStock {
  GuestAddress bag, counts;
};
constexpr uint32_t kHeroBagEntries = 300;  // the bag's entries, and the item counts'

bool set_up() {
  script_standins::set_up();
  if (!fuzz::guest_library()) abort();  // the game library's heap and files, which commands use
  scrUseCallees(&script_standins::with_messages());
  qzpc_set_stop_hook_for_test(script_standins::stop_input);
  bind_commands();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = set_up();
  (void)ready;
  if (size < 1 || size - 1 > script_standins::kMaxImage) return 0;
  std::memset(qz_g2h(0x7CE040), 0, 0x100);  // the kernel's words, its task lists among them
  H_Malloc_Init(qz_g2h(kArena), kArenaSize);
  H_ChkMem_InstallSgMemoryFunctions();  // engine memory from the game heap, as the start-up sets it
  // The hero's stock, which the start-up allocates: made once from the engine memory (the guest
  // library's heap, which lives on between inputs, so that a bag per input would fill it), and
  // emptied for each input.
  static const HeroStock stock = [] {
    datAllocHeroEquipmentBag();
    return HeroStock{datGameData().heroBag, datGameData().heroCounts};
  }();
  datGameData().heroBag = stock.bag;
  datGameData().heroCounts = stock.counts;
  std::memset(qz_g2h(stock.bag), 0, kHeroBagEntries * sizeof(DatEquipEntry));
  std::memset(qz_g2h(stock.counts), 0, kHeroBagEntries * sizeof(uint16_t));
  std::memset(qz_g2h(kMesLiveHandles), 0, 0x20 + kMesHandleCount * sizeof(MesHandleEntry));
  itfMesMngSetup();
  script_standins::run_input(data, size, kFrames);
  return 0;
}
