// Trap bodies of the sound engine, which is not built yet.
#include "platform/sound/sound.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "platform/sound/middleware.h"
#include "platform/runtime/bindings.h"

#include "platform/sound/adxm.h"



#include "platform/sound/lsc.h"
// The link controller's entry stages and the AIX player's step: middleware code no part gives.
void lsc_stage_start(GuestAddress) { qzpc_trap("lsc_stage_start (no body yet)", 0, __builtin_return_address(0)); }
void lsc_stage_reading(GuestAddress) { qzpc_trap("lsc_stage_reading (no body yet)", 0, __builtin_return_address(0)); }
void lsc_stage_next(GuestAddress) { qzpc_trap("lsc_stage_next (no body yet)", 0, __builtin_return_address(0)); }
void aix_player_step(GuestAddress) { qzpc_trap("aix_player_step (no body yet)", 0, __builtin_return_address(0)); }

#include "platform/sound/acs.h"
// The AIX voice objects' output volume: no AIX voice object is ever made (this program has no
// multi-track player, so the AIX table's creation fails), and its track layout is not known.
void func_00532688(GuestAddress, int32_t) { qzpc_trap("func_00532688 (no body yet)", 0x532688, __builtin_return_address(0)); }
QZ_NATIVE(0x532688, func_00532688, "vii");
QZ_PATCH(0x7C0658, func_00532688, "vii");
