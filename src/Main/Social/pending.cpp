// Trap bodies of the card game, which is not built yet.
#include "Main/Social/card_game.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

int func_0020c8d0() { return qzpc_trap("func_0020c8d0 (no body yet)", 0x20C8D0, __builtin_return_address(0)); }
QZ_NATIVE(0x20C8D0, func_0020c8d0, "i");
