// Trap bodies of the dungeon map displays, which are not built yet.
#include "Pennick/w_misc.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void W_Misc_LoadSmapTextures() { QZPC_PENDING("W_Misc_LoadSmapTextures"); }
KwlnTask* W_Smap_CreateTask(KwlnTask*, uint64_t) {
  QZPC_PENDING("W_Smap_CreateTask");
  return nullptr;
}
int32_t FUN_0042ba30(KwlnTask*) { return QZPC_PENDING("FUN_0042ba30"); }
void W_Smap_Show(KwlnTask*, int32_t) { QZPC_PENDING("W_Smap_Show"); }
void W_Misc_ResetFollowerAndSmapState() { QZPC_PENDING("W_Misc_ResetFollowerAndSmapState"); }
uint8_t W_Misc_GetUnitThinkMode(uint32_t) { return static_cast<uint8_t>(QZPC_PENDING("W_Misc_GetUnitThinkMode")); }
KwlnTask* W_StParts_CreateStratumPartsProcTask(KwlnTask*, int32_t, int32_t) {
  QZPC_PENDING("W_StParts_CreateStratumPartsProcTask");
  return nullptr;
}

#include "Harlow/Field/q_unit_calls.h"

KwlnTask* W_Misc_CreateNpcThinkProcTask(KwlnTask*, int32_t, GuestAddress) {
  QZPC_PENDING("W_Misc_CreateNpcThinkProcTask");
  return nullptr;
}
void func_00434f60(int32_t) { QZPC_PENDING("func_00434f60"); }
void W_Misc_SetFollowersPausedExcept(int32_t, int32_t) { QZPC_PENDING("W_Misc_SetFollowersPausedExcept"); }
void W_StParts_SaveThinkStates() { QZPC_PENDING("W_StParts_SaveThinkStates"); }
void W_StParts_DestroyKyotoNpcRows() { QZPC_PENDING("W_StParts_DestroyKyotoNpcRows"); }
int32_t FUN_00453460() { return QZPC_PENDING("FUN_00453460"); }
void FUN_00453470(int16_t) { QZPC_PENDING("FUN_00453470"); }
void FUN_004533e0(int32_t) { QZPC_PENDING("FUN_004533e0"); }
void W_StParts_SetEnemiesPaused(int32_t) { QZPC_PENDING("W_StParts_SetEnemiesPaused"); }
void W_StParts_PauseKyotoNpcs() { QZPC_PENDING("W_StParts_PauseKyotoNpcs"); }
void W_StParts_ResumeKyotoNpcs() { QZPC_PENDING("W_StParts_ResumeKyotoNpcs"); }
