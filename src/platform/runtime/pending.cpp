// Trap bodies for runtime functions that are not built yet: the program links and stops
// clearly at the first call.
#include "platform/runtime/pending.h"

#include "platform/runtime/coroutine.h"
#include "platform/runtime/trap.h"

void qz_fn_cache_enable(int) { QZPC_PENDING("qz_fn_cache_enable"); }
void qzpc_vu0_simd_init(int) { QZPC_PENDING("qzpc_vu0_simd_init"); }
size_t qzpc_apply_patches() { return static_cast<size_t>(QZPC_PENDING("qzpc_apply_patches")); }
void func_0050d658(uint32_t) { QZPC_PENDING("func_0050d658"); }

QzCoro* qz_coro_adopt() {
  QZPC_PENDING("qz_coro_adopt");
  return nullptr;
}
QzCoro* qz_coro_create(void*, size_t, void (*)()) {
  QZPC_PENDING("qz_coro_create");
  return nullptr;
}
void qz_coro_switch(QzCoro*, QzCoro*) { QZPC_PENDING("qz_coro_switch"); }
void qz_coro_destroy(QzCoro*) { QZPC_PENDING("qz_coro_destroy"); }

// Guest functions that have no native body: the call is a trap at their guest address.
int func_0050da58(uint64_t a0, uint64_t a1, uint64_t a2, uint64_t a3) {
  const uint32_t words[4] = {qzpc_trap_word(a0), qzpc_trap_word(a1), qzpc_trap_word(a2), qzpc_trap_word(a3)};
  return qzpc_trap_args("func_0050da58", 0x50DA58, __builtin_return_address(0), words);
}
int sif_load_module_request(uint64_t a0, uint64_t a1, uint64_t a2, uint64_t a3, uint64_t) {
  const uint32_t words[4] = {qzpc_trap_word(a0), qzpc_trap_word(a1), qzpc_trap_word(a2), qzpc_trap_word(a3)};
  return qzpc_trap_args("sif_load_module_request", 0x50C2C0, __builtin_return_address(0), words);
}
