// The script interpreter on a loaded image: byte 0 chooses the procedure to start, the rest is a
// .bf image placed in guest memory with the bytes after it fenced. The script runs frame by
// frame (scrTraceCode) over a small command table of stand-ins that read their arguments, give
// results and wait, until it ends or the frames run out. A script that never yields meets the
// interpreter's own bound: its orderly stop of the run is taken by a hook that ends the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "../script_standins.h"
#include "Kernel/game_heap.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/guest_fence.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

namespace {

using script_standins::kArena;
using script_standins::kArenaSize;
constexpr int kFrames = 64;

// The stand-in commands: {function, argument count}.
int64_t g_sink = 0;  // what the commands read, kept so that the reads stay
int32_t cmd_int() {
  g_sink += scrGetIntPara(0);
  scrSetIntReturnVal(1);
  return 1;
}
int32_t cmd_float() {
  scrSetFloatReturnVal(scrGetFloatPara(0));
  return 1;
}
int32_t cmd_string() {
  if (const char* s = scrGetStrPara(0)) g_sink += static_cast<int64_t>(strnlen(s, 256));
  return 1;
}
int32_t cmd_wait() { return scrGetCmdTimer() > 0 ? 1 : 0; }  // waits one frame
int32_t cmd_label() {
  g_sink += scrGetLabelAddr(scrGetIntPara(0));
  return 1;
}
using script_standins::Command;
constexpr Command kCommands[] = {{cmd_int, 1}, {cmd_float, 1}, {cmd_string, 1}, {cmd_wait, 0}, {cmd_label, 1}};

bool set_up() {
  script_standins::set_up();
  qzpc_set_stop_hook_for_test(script_standins::stop_input);
  script_standins::bind_commands(kCommands);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = set_up();
  (void)ready;
  if (size < 1 || size - 1 > script_standins::kMaxImage) return 0;
  H_Malloc_Init(qz_g2h(kArena), kArenaSize);
  script_standins::run_input(data, size, kFrames);
  return 0;
}
