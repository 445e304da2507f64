// One frame of a script task's work: the interpreter runs 10,000 instructions (local and global
// variable traffic, integer and float arithmetic, a compare) and yields in a one-frame wait.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "Kernel/game_heap.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"
#include "script_builder.h"

namespace {

constexpr GuestAddress kArena = 0x1800000;
constexpr GuestAddress kImage = 0x1A00000;
constexpr int16_t kSync = 11;
constexpr int kInstructionsPerFrame = 10000;

// The loop: the wait's finishing call, the jump back, 9,997 instructions of work and the wait.
std::vector<uint8_t> frame_script() {
  ScriptBuilder s;
  s.locals(2, 1).proc("bench").label("top");
  for (int i = 0; i < 2499; ++i) {
    switch (i % 3) {
      case 0: s.op(bf::PushLIX, 0).push_short(3).op(bf::Add).op(bf::PopLIX, 0); break;
      case 1: s.op(bf::PushLFX, 0).op(bf::PushIX, 4).op(bf::Mul).op(bf::PopLFX, 0); break;
      default: s.op(bf::PushLIX, 0).op(bf::PushLIX, 1).op(bf::S).pop_global_int(5); break;
    }
  }
  s.op(bf::Proc).comm(kSync).go_to("top");
  return s.build();
}

void BM_ScriptFrame(benchmark::State& state) {
  static const bool traps_continue = [] {
    setenv("QZPC_TRAP_CONTINUE", "1", 1);  // the game printf's input-script check has no body yet
    qzpc_trap_configure();
    return true;
  }();
  (void)traps_continue;
  qz_guest_init();
  QzpcEeFloatModeScope float_mode;
  H_Malloc_Init(qz_g2h(kArena), 640 * 1024);
  std::memset(qz_g2h(kScrListCount), 0, 12);
  std::memset(qz_g2h(kScrCommandTable), 0, 502 * sizeof(ScrCommandEntry));
  qz_guest_write32(kScrCommandCount, 502);
  *qz_guest_ptr<ScrCommandEntry>(kScrCommandTable + 8 * kSync) = {0x1F20000, 0};
  qzpc_apply_patches();
  const std::vector<uint8_t> image = frame_script();
  std::memcpy(qz_g2h(kImage), image.data(), image.size());
  ScrProcessRecord* r = scrStartScript2(qz_g2h(kImage), static_cast<uint32_t>(image.size()), 0);
  scrForceTraceCode(r);  // the first frame starts at the procedure's head
  for (auto _ : state)
    if (scrForceTraceCode(r) != 1) state.SkipWithError("the script did not wait for the next frame");
  state.SetItemsProcessed(state.iterations() * kInstructionsPerFrame);
  scrReleaseScript(r);
}
BENCHMARK(BM_ScriptFrame);

}  // namespace
