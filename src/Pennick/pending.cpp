// Trap bodies of the dungeon map displays and the dungeon actors, which are not built yet.
#include "Pennick/w_misc.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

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
// The mini-map draw task's pieces: mask and stair icon, follower sparkles, symbols and markers,
// the floor map, and the box-fill and textured quad setters of the small display toolbox.
#include "Pennick/w_misc_smap_draw.h"
KwlnTask* W_Misc_CreateSmapMaskDrawTask(KwlnTask*, uint64_t, int8_t, uint8_t) {
  QZPC_PENDING("W_Misc_CreateSmapMaskDrawTask");
  return nullptr;
}
KwlnTask* W_Misc_CreateStaireDispProcTask(KwlnTask*) {
  QZPC_PENDING("W_Misc_CreateStaireDispProcTask");
  return nullptr;
}
void W_Misc_ResetSmapPartySparkles(uint8_t) { QZPC_PENDING("W_Misc_ResetSmapPartySparkles"); }
void FUN_0042cd80(KwlnTask*) { QZPC_PENDING("FUN_0042cd80"); }
void W_Misc_DrawSmapPartySymbol(KwlnTask*, uint8_t, int32_t, int32_t, int32_t, int32_t) {
  QZPC_PENDING("W_Misc_DrawSmapPartySymbol");
}
void W_Misc_DrawSmapEnemySymbols(KwlnTask*, int32_t, int32_t, int32_t, int32_t) {
  QZPC_PENDING("W_Misc_DrawSmapEnemySymbols");
}
void W_Misc_DrawSmapMarkers(KwlnTask*, int32_t, int32_t, int32_t, int32_t) { QZPC_PENDING("W_Misc_DrawSmapMarkers"); }
void W_Misc_DrawSmapObjects(KwlnTask*, int32_t, int32_t, int32_t, int32_t) { QZPC_PENDING("W_Misc_DrawSmapObjects"); }
void W_Misc_DrawSmapTeleportMarker(KwlnTask*, int32_t, int32_t, int32_t, int32_t) {
  QZPC_PENDING("W_Misc_DrawSmapTeleportMarker");
}
int32_t W_Misc_RequestSmapFloorFiles(KwlnTask*, int32_t, int32_t) {
  return QZPC_PENDING("W_Misc_RequestSmapFloorFiles");
}
void W_Misc_LoadSmapFloorTextures(KwlnTask*, int32_t) { QZPC_PENDING("W_Misc_LoadSmapFloorTextures"); }
void W_Misc_CreateSmapFloorTileSprites(KwlnTask*) { QZPC_PENDING("W_Misc_CreateSmapFloorTileSprites"); }
void W_Misc_CreateSmapFloorCursor(KwlnTask*) { QZPC_PENDING("W_Misc_CreateSmapFloorCursor"); }
void W_Misc_UpdateSmapFloorTilePositions(KwlnTask*) { QZPC_PENDING("W_Misc_UpdateSmapFloorTilePositions"); }
void W_Misc_DrawSmapFloorPartyArrows(KwlnTask*) { QZPC_PENDING("W_Misc_DrawSmapFloorPartyArrows"); }
void W_Misc_DrawSmapFloorEnemyArrows(KwlnTask*) { QZPC_PENDING("W_Misc_DrawSmapFloorEnemyArrows"); }
KwlnTask* W_Misc_CreateBoxfillProcTask(KwlnTask*, float, float, int32_t) {
  QZPC_PENDING("W_Misc_CreateBoxfillProcTask");
  return nullptr;
}
void W_Misc_SetBoxfillRect(KwlnTask*, float, float, const int32_t*) { QZPC_PENDING("W_Misc_SetBoxfillRect"); }
void W_Misc_SetBoxfillDepth(KwlnTask*, int32_t) { QZPC_PENDING("W_Misc_SetBoxfillDepth"); }
void W_Misc_SetBoxfillShown(KwlnTask*, int32_t) { QZPC_PENDING("W_Misc_SetBoxfillShown"); }
void W_Misc_SetTmxDispPosition(KwlnTask*, float, float) { QZPC_PENDING("W_Misc_SetTmxDispPosition"); }
void W_Misc_SetTmxDispColor(KwlnTask*, uint8_t, uint8_t, uint8_t, uint8_t) { QZPC_PENDING("W_Misc_SetTmxDispColor"); }
