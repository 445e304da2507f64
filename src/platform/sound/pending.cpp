// Trap bodies of the sound engine, which is not built yet.
#include "platform/sound/sound.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

uint32_t func_0050b690(uint32_t, uint32_t, uint32_t) {
  return static_cast<uint32_t>(qzpc_trap("func_0050b690 (no body yet)", 0x50B690, __builtin_return_address(0)));
}
QZ_NATIVE(0x50B690, func_0050b690, "iiii");
