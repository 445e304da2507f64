// Trap bodies of the dungeon map displays and the dungeon actors, which are not built yet.
#include "Pennick/w_misc.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

KwlnTask* W_Smap_CreateTask(KwlnTask*, uint64_t) {
  QZPC_PENDING("W_Smap_CreateTask");
  return nullptr;
}
int32_t FUN_0042ba30(KwlnTask*) { return QZPC_PENDING("FUN_0042ba30"); }
void W_Smap_Show(KwlnTask*, int32_t) { QZPC_PENDING("W_Smap_Show"); }
void W_Misc_SetSmapDrawFixedPosition(KwlnTask*, int32_t) { QZPC_PENDING("W_Misc_SetSmapDrawFixedPosition"); }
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
// The textured quad tasks and the box anchor of the small display toolbox.
#include "Pennick/w_misc_smap.h"
KwlnTask* W_Misc_CreateTmxDispProcTask(KwlnTask*, GuestAddress, uint8_t, int32_t, float, float) {
  QZPC_PENDING("W_Misc_CreateTmxDispProcTask");
  return nullptr;
}
void W_Misc_SetTmxDispHidden(KwlnTask*, int32_t) { QZPC_PENDING("W_Misc_SetTmxDispHidden"); }
SgV2d func_00423fe0(int32_t, int16_t, int16_t, int16_t, int16_t) {
  QZPC_PENDING("func_00423fe0");
  return SgV2d{};
}
