// From the loaded executable to the game's main: the boot coroutine and the console start-up.
#include "platform/runtime/entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <xmmintrin.h>

#include "platform/os/float_mode.h"
#include "platform/os/quit.h"
#include "platform/os/terminal.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/coroutine.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/pending.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"
#include "platform/runtime/vu0.h"
#include "platform/diag/diag.h"
#include "platform/guestlib/heap.h"
#include "Kernel/main.h"

namespace {

QzpcNormalExitObserver normal_exit_observer = nullptr;

bool env_starts_with_0(const char* name) {
  const char* v = getenv(name);
  return v && v[0] == '0';
}

}  // namespace

void qzpc_start() {
  void* stack = qz_guest_stack_alloc(kBootStackSize);
  if (!stack) {
    qz_os_problem_line("qzpc: no guest memory for the boot stack\n");
    exit(2);
  }
  // The adopted main context is never resumed: the game coroutine runs for the life of the process.
  QzCoro* self = qz_coro_adopt();
  QzCoro* game = self ? qz_coro_create(stack, kBootStackSize, game_entry) : nullptr;
  if (!game) {
    qz_os_problem_line("qzpc: cannot create the game coroutine\n");
    exit(2);
  }
  qz_coro_switch(self, game);
}

void game_entry() {
  game_main();
  // The game's main never comes back; should it, say so here rather than at the coroutine's landing.
  fprintf(stderr, "qzpc: the game's main returned\n");
  abort();
}

void game_main() {
  qzpc_kernel_pre_init();
  auto argc = static_cast<int>(qz_guest_read32(kGuestMainArgc));
  jq_retail_main(argc, qz_g2h(kGuestMainArgv));
}

void qzpc_kernel_pre_init() {
  qz_fn_cache_enable(!env_starts_with_0("QZPC_FN_CACHE"));

  const char* rounding = getenv("QZPC_EE_ROUNDING");
  if (!rounding || strcmp(rounding, "near") != 0) {
    // The console CPU truncates and has no denormals: round toward zero, FTZ, DAZ.
    qz_os_float_mode_set(_mm_getcsr() | 0xE040u, 0x037F);
    fprintf(stderr, "qzpc: EE float mode (MXCSR round toward zero, FTZ, DAZ)\n");
  }

  qzpc_vu0_simd_init(!env_starts_with_0("QZPC_VU0_SIMD"));
  if (getenv("QZPC_FPU_LOG")) qzpc_fpu_state_log("in pre-init");

  memset(qz_g2h(kGuestBssStart), 0, kGuestBssEnd - kGuestBssStart);
  qzpc_heap_init(qz_g2h(kGuestHeapStart), kGuestHeapSize);
  func_0050d658(0);
}

int qzpc_on_normal_exit(QzpcNormalExitObserver fn) {
  if (!fn) return -1;
  if (normal_exit_observer && normal_exit_observer != fn) return -1;
  normal_exit_observer = fn;
  return 0;
}

int qzpc_notify_normal_exit(int code) {
  return normal_exit_observer ? normal_exit_observer(code) : 0;
}

int func_0051f6a0(int code) {
  fprintf(stderr, "jqpc: game exited with code %d\n", code);
  if (code == 0 && normal_exit_observer) normal_exit_observer(code);
  // Mend: exit() had no bound; the quit layer's exit cuts an end whose exit handlers hang.
  qz_os_quit_exit("the game's exit", code);
}
QZ_NATIVE(0x51F6A0, func_0051f6a0, "ii");

// Console functions these entry stubs lead to; they have no body, so calling them traps.
QZ_TRAP(0x50DA58, func_0050da58);
QZ_TRAP(0x50C2C0, sif_load_module_request);

int func_00100218(uint64_t a0, uint64_t a1, uint64_t a2, uint64_t a3) {
  return func_0050da58(a0, a1, a2, a3);
}
QZ_NATIVE_FORWARDING(0x100218, func_00100218, "ii");

int kwlnExitThread() {
  return qzpc_trap("kwlnExitThread (syscall 0x23)", 0x100220, __builtin_return_address(0));
}
QZ_NATIVE(0x100220, kwlnExitThread, "i");

// The module loader's fifth argument (0) is not among the four words a trap records.
int sceSifLoadStartModule(void* a0, int a1, void* a2, void* a3) {
  return sif_load_module_request(reinterpret_cast<uint64_t>(a0), static_cast<uint32_t>(a1),
                                 reinterpret_cast<uint64_t>(a2), reinterpret_cast<uint64_t>(a3));
}
QZ_NATIVE(0x50C508, sceSifLoadStartModule, "ipipp");
