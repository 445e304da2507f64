// Trap bodies of the card game, which is not built yet.
#include "Main/Social/card_game.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

int func_0020c8d0() { return qzpc_trap("func_0020c8d0 (no body yet)", 0x20C8D0, __builtin_return_address(0)); }
QZ_NATIVE(0x20C8D0, func_0020c8d0, "i");

#include "Main/Social/bi_main.h"

void* biMainInit(void*) {
  QZPC_PENDING("biMainInit");
  return nullptr;
}
void biMainShutdown() { QZPC_PENDING("biMainShutdown"); }
void* biMainAllocSlot() {
  QZPC_PENDING("biMainAllocSlot");
  return nullptr;
}
int32_t func_00242a60() { return QZPC_PENDING("func_00242a60"); }
void func_00242320(void*, uint32_t) { QZPC_PENDING("func_00242320"); }
void biSlotSetUnit(void*, int32_t) { QZPC_PENDING("biSlotSetUnit"); }
void func_00242600(void*, int32_t) { QZPC_PENDING("func_00242600"); }
void func_00242720(void*, int32_t) { QZPC_PENDING("func_00242720"); }
void func_00242a30(void*) { QZPC_PENDING("func_00242a30"); }
void func_00242c20(void*, int32_t, int32_t) { QZPC_PENDING("func_00242c20"); }
void func_00242540(void*) { QZPC_PENDING("func_00242540"); }
int32_t func_00242ae0(int32_t) { return QZPC_PENDING("func_00242ae0"); }
int32_t func_00242b80(int32_t, float*) { return QZPC_PENDING("func_00242b80"); }
void biMainUpdate() { QZPC_PENDING("biMainUpdate"); }
void biMainDraw() { QZPC_PENDING("biMainDraw"); }
