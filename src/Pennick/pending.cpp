// Trap bodies of the dungeon map displays and the dungeon actors, which are not built yet.
#include "Pennick/w_misc.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"


#include "Harlow/Field/q_unit_calls.h"

// The stratum presentation's stages: loading and the configuration script, the stack view, the
// arrival sequence, the destination menu, and the sprite layer's hide.
#include "Pennick/w_stparts_proc.h"
GuestAddress W_StParts_UpdateStratumLoading(KwlnTask*) { return QZPC_PENDING("W_StParts_UpdateStratumLoading"); }
GuestAddress W_StParts_UpdateStratumView(KwlnTask*) { return QZPC_PENDING("W_StParts_UpdateStratumView"); }
GuestAddress W_StParts_UpdateStratumArrival(KwlnTask*) { return QZPC_PENDING("W_StParts_UpdateStratumArrival"); }
GuestAddress W_StParts_UpdateStratumMenu(KwlnTask*) { return QZPC_PENDING("W_StParts_UpdateStratumMenu"); }
void W_StParts_HideAllSprites(KwlnTask*) { QZPC_PENDING("W_StParts_HideAllSprites"); }
// The stratum configuration list's script commands 364 to 368 and 379.
int32_t FUN_004250b0() { return QZPC_PENDING("FUN_004250b0"); }
QZ_PATCH(0x7B9E10, FUN_004250b0, "i");
int32_t FUN_004250e0() { return QZPC_PENDING("FUN_004250e0"); }
QZ_PATCH(0x7B9E18, FUN_004250e0, "i");
int32_t W_Misc_ScrCmd_STRATUM_CFG_ADD_ENTRY() { return QZPC_PENDING("W_Misc_ScrCmd_STRATUM_CFG_ADD_ENTRY"); }
QZ_PATCH(0x7B9E20, W_Misc_ScrCmd_STRATUM_CFG_ADD_ENTRY, "i");
int32_t FUN_00425220() { return QZPC_PENDING("FUN_00425220"); }
QZ_PATCH(0x7B9E28, FUN_00425220, "i");
int32_t FUN_00425270() { return QZPC_PENDING("FUN_00425270"); }
QZ_PATCH(0x7B9E30, FUN_00425270, "i");
int32_t FUN_004252a0() { return QZPC_PENDING("FUN_004252a0"); }
QZ_PATCH(0x7B9E88, FUN_004252a0, "i");
