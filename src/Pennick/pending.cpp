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
void W_Misc_SetSmapDrawFixedPosition(KwlnTask*, int32_t) { QZPC_PENDING("W_Misc_SetSmapDrawFixedPosition"); }
int32_t W_Misc_IsAnyFollowerPaused() { return QZPC_PENDING("W_Misc_IsAnyFollowerPaused"); }
int32_t W_Misc_IsFollowerInSoloBattle(int32_t) { return QZPC_PENDING("W_Misc_IsFollowerInSoloBattle"); }
KwlnTask* W_StParts_CreateStratumPartsProcTask(KwlnTask*, int32_t, int32_t) {
  QZPC_PENDING("W_StParts_CreateStratumPartsProcTask");
  return nullptr;
}

#include "Harlow/Field/q_unit_calls.h"

// The removal effect of a vanishing enemy.
#include "Pennick/w_stparts_ene_route.h"
KwlnTask* W_StParts_CreateEneDeadEffectProcTask(int32_t) {
  QZPC_PENDING("W_StParts_CreateEneDeadEffectProcTask");
  return nullptr;
}
// The "w wait task".
#include "Pennick/w_stparts_kyoto.h"
KwlnTask* W_StParts_CreateWaitTask(KwlnTask*, int32_t, int32_t) {
  QZPC_PENDING("W_StParts_CreateWaitTask");
  return nullptr;
}
