// Trap bodies of the text system, which is not built yet.
#include "Text/text.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

int func_003b4ee0() { return qzpc_trap("func_003b4ee0 (no body yet)", 0x3B4EE0, __builtin_return_address(0)); }
QZ_NATIVE(0x3B4EE0, func_003b4ee0, "i");
