// Trap bodies of the disc image layer, which is not built yet.
#include "platform/runtime/trap.h"

// ---- Console file calls ----
#include "platform/disc/console_files.h"
#include "platform/runtime/bindings.h"

int32_t func_00508670(GuestAddress, int32_t, int32_t) { return QZPC_PENDING("func_00508670"); }
QZ_NATIVE(0x508670, func_00508670, "iiii");
int32_t func_00508900(int32_t) { return QZPC_PENDING("func_00508900"); }
QZ_NATIVE(0x508900, func_00508900, "ii");
int32_t func_00508a78(int32_t, int32_t, int32_t) { return QZPC_PENDING("func_00508a78"); }
QZ_NATIVE(0x508A78, func_00508a78, "iiii");

#include "platform/disc/middleware_fs.h"
#include "platform/runtime/bindings.h"

int func_00566b08(const char*, uint32_t) { return qzpc_trap("func_00566b08 (no body yet)", 0x566B08, __builtin_return_address(0)); }
QZ_NATIVE(0x566B08, func_00566b08, "ipi");
int func_00567820(void*) { return qzpc_trap("func_00567820 (no body yet)", 0x567820, __builtin_return_address(0)); }
QZ_NATIVE(0x567820, func_00567820, "ip");
int func_00569f60(int32_t, int32_t, int32_t) { return qzpc_trap("func_00569f60 (no body yet)", 0x569F60, __builtin_return_address(0)); }
QZ_NATIVE(0x569F60, func_00569f60, "iiii");
