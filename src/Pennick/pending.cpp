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

#include "Harlow/Field/q_unit_calls.h"

KwlnTask* W_Misc_CreateNpcThinkProcTask(KwlnTask*, int32_t, GuestAddress) {
  QZPC_PENDING("W_Misc_CreateNpcThinkProcTask");
  return nullptr;
}
void func_00434f60(int32_t) { QZPC_PENDING("func_00434f60"); }
void W_Misc_SetFollowersPausedExcept(int32_t, int32_t) { QZPC_PENDING("W_Misc_SetFollowersPausedExcept"); }
void W_StParts_DestroyKyotoNpcRows() { QZPC_PENDING("W_StParts_DestroyKyotoNpcRows"); }
void W_StParts_PauseKyotoNpcs() { QZPC_PENDING("W_StParts_PauseKyotoNpcs"); }
void W_StParts_ResumeKyotoNpcs() { QZPC_PENDING("W_StParts_ResumeKyotoNpcs"); }
// The reaper's spawn position.
#include "Harlow/Field/q_unit_enemy.h"
void W_StParts_FindReaperSpawnPos(float*) { QZPC_PENDING("W_StParts_FindReaperSpawnPos"); }
// The enemy behaviours on dungeon floors and other fields, the reaper's refuge, and the follower
// calls of the enemy engage mode.
#include "Pennick/w_stparts_ene.h"
void W_StParts_UpdateEneWanderMode(KwlnTask*) { QZPC_PENDING("W_StParts_UpdateEneWanderMode"); }
void W_StParts_UpdateEnePursuitMode(KwlnTask*) { QZPC_PENDING("W_StParts_UpdateEnePursuitMode"); }
void FUN_00454110(KwlnTask*) { QZPC_PENDING("FUN_00454110"); }
float* FUN_00452f70(float* out, KwlnTask*) {
  QZPC_PENDING("FUN_00452f70");
  return out;
}
void W_Misc_SetFollowersPaused(int32_t) { QZPC_PENDING("W_Misc_SetFollowersPaused"); }
void FUN_0043a1a0(int32_t, int32_t) { QZPC_PENDING("FUN_0043a1a0"); }
