// Trap bodies of the sound engine, which is not built yet.
#include "platform/sound/sound.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "platform/sound/middleware.h"
#include "platform/runtime/bindings.h"

#include "platform/sound/adxm.h"
#include "platform/sound/cd_device.h"
void FUN_00557ae0(GuestAddress) { qzpc_trap("FUN_00557ae0 (no body yet)", 0x557AE0, __builtin_return_address(0)); }
QZ_NATIVE(0x557AE0, FUN_00557ae0, "vi");


