// Fuzzes the script file loader: starting procedures of a .bf image, its counts and procedure
// lookup by name. A script's message section is bound by the real message manager with the
// section's size (a refused section gives the script no handle); every handle is given back with
// the script.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "../script_standins.h"
#include "Kernel/game_heap.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "Text/itfMesMng.h"
#include "platform/runtime/trap.h"

namespace {

using script_standins::kArena;
using script_standins::kArenaSize;
using script_standins::kImage;
using script_standins::kMaxImage;

bool set_up() {
  script_standins::set_up();
  scrUseCallees(&script_standins::with_messages());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = set_up();
  (void)ready;
  if (size > kMaxImage) return 0;
  std::memset(qz_g2h(0x7CE040), 0, 0x100);  // the kernel's words, its task lists among them
  H_Malloc_Init(qz_g2h(kArena), kArenaSize);
  std::memset(qz_g2h(kMesLiveHandles), 0, 0x20 + kMesHandleCount * sizeof(MesHandleEntry));
  itfMesMngSetup();
  std::memset(qz_g2h(kScrListCount), 0, 12);
  std::memset(qz_g2h(kImage), 0, kMaxImage);
  std::memcpy(qz_g2h(kImage), data, size);
  void* image = qz_g2h(kImage);
  for (int32_t proc = 0; proc < 2; ++proc) {
    if (ScrProcessRecord* r = scrStartScript2(image, static_cast<uint32_t>(size), proc)) {
      (void)scrLimitsOf(r);
      scrReleaseScript(r);
    }
  }
  (void)scrFindPrcdIdxByName(image, static_cast<uint32_t>(size), "main");
  if (qz_guest_read32(kMesLiveHandles) != 0) abort();
  return 0;
}
