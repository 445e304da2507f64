// Trap bodies of the dungeon map displays and the dungeon actors, which are not built yet.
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

#include "Harlow/Field/q_unit_calls.h"

void W_StParts_SaveThinkStates() { QZPC_PENDING("W_StParts_SaveThinkStates"); }
void W_StParts_DestroyKyotoNpcRows() { QZPC_PENDING("W_StParts_DestroyKyotoNpcRows"); }
int32_t FUN_00453460() { return QZPC_PENDING("FUN_00453460"); }
void FUN_00453470(int16_t) { QZPC_PENDING("FUN_00453470"); }
void FUN_004533e0(int32_t) { QZPC_PENDING("FUN_004533e0"); }
void W_StParts_SetEnemiesPaused(int32_t) { QZPC_PENDING("W_StParts_SetEnemiesPaused"); }
void W_StParts_PauseKyotoNpcs() { QZPC_PENDING("W_StParts_PauseKyotoNpcs"); }
void W_StParts_ResumeKyotoNpcs() { QZPC_PENDING("W_StParts_ResumeKyotoNpcs"); }
// The enemy think tasks and the reaper's spawn position.
#include "Harlow/Field/q_unit_enemy.h"
KwlnTask* W_StParts_CreateEneThinkProcTask(KwlnTask*, int32_t) {
  QZPC_PENDING("W_StParts_CreateEneThinkProcTask");
  return nullptr;
}
void W_StParts_FindReaperSpawnPos(float*) { QZPC_PENDING("W_StParts_FindReaperSpawnPos"); }

// The follower behaviours after the think task's own: follow, explore, solo battle, the revive of
// a fallen team-mate; and the clearing of the saved think states.
#include "Pennick/w_stparts_npc_think.h"
void W_Misc_UpdateFollowerFollowMode(KwlnTask*) { QZPC_PENDING("W_Misc_UpdateFollowerFollowMode"); }
void W_Misc_UpdateFollowerExploreMode(KwlnTask*) { QZPC_PENDING("W_Misc_UpdateFollowerExploreMode"); }
void W_Misc_UpdateFollowerSoloBattleMode(KwlnTask*) { QZPC_PENDING("W_Misc_UpdateFollowerSoloBattleMode"); }
void W_StParts_FollowerReviveMember(KwlnTask*, int32_t, int32_t) { QZPC_PENDING("W_StParts_FollowerReviveMember"); }
void W_StParts_ClearSavedThinkStates() { QZPC_PENDING("W_StParts_ClearSavedThinkStates"); }
