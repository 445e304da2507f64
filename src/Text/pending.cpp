// Trap bodies of the text system, which is not built yet.
#include "Text/text.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

int func_003b4ee0() { return qzpc_trap("func_003b4ee0 (no body yet)", 0x3B4EE0, __builtin_return_address(0)); }
QZ_NATIVE(0x3B4EE0, func_003b4ee0, "i");

#include "Text/itfMesMng.h"

int32_t itfMesMngInitialize(void*) { return QZPC_PENDING("itfMesMngInitialize"); }
void itfMesMngChangeWindowType(int32_t, int32_t, int32_t) { QZPC_PENDING("itfMesMngChangeWindowType"); }
void itfMesMngDestroyHandle(int32_t) { QZPC_PENDING("itfMesMngDestroyHandle"); }

void nmMesWindowInstallHandle(int32_t, void*) { QZPC_PENDING("nmMesWindowInstallHandle"); }
