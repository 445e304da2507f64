// Fuzzes the script file loader: starting procedures of a .bf image, its counts and procedure lookup by name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Kernel/game_heap.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/trap.h"

namespace {

constexpr GuestAddress kArena = 0x1800000;
constexpr GuestAddress kImage = 0x1A00000;
constexpr size_t kMaxImage = 0x100000;

int32_t mes_init(void*) { return 1; }
void mes_window(int32_t, int32_t, int32_t) {}
void mes_destroy(int32_t) {}
int32_t not_battle(ScrProcessRecord*) { return 0; }
uint32_t no_random() { return 0; }
int32_t no_flag(int32_t) { return 0; }
void flag_change(int32_t) {}
const ScrCallees kStandIns = {mes_init, mes_window, mes_destroy, not_battle, no_random, no_flag, flag_change, flag_change};

bool set_up() {
  setenv("QZPC_TRAP_CONTINUE", "1", 1);  // the game printf asks the input layer, which has no body yet
  qzpc_trap_configure();
  if (qz_guest_init() != 0) abort();
  scrUseCallees(&kStandIns);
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
