// Fuzzes the script file loader: starting procedures of a .bf image, its counts and procedure lookup by name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "../script_standins.h"
#include "Kernel/game_heap.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/trap.h"

namespace {

constexpr GuestAddress kArena = 0x1800000;
constexpr GuestAddress kImage = 0x1A00000;
constexpr size_t kMaxImage = 0x100000;

bool set_up() {
  script_standins::set_up();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = set_up();
  (void)ready;
  if (size > kMaxImage) return 0;
  H_Malloc_Init(qz_g2h(kArena), 640 * 1024);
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
  return 0;
}
