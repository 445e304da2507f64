// Trap bodies of the dungeon map displays and the dungeon actors, which are not built yet.
#include "Pennick/w_misc.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

KwlnTask* W_StParts_CreateStratumPartsProcTask(KwlnTask*, int32_t, int32_t) {
  QZPC_PENDING("W_StParts_CreateStratumPartsProcTask");
  return nullptr;
}

#include "Harlow/Field/q_unit_calls.h"

// The mini-map draw task's pieces: the floor map.
#include "Pennick/w_misc_smap_draw.h"
int32_t W_Misc_RequestSmapFloorFiles(KwlnTask*, int32_t, int32_t) {
  return QZPC_PENDING("W_Misc_RequestSmapFloorFiles");
}
void W_Misc_LoadSmapFloorTextures(KwlnTask*, int32_t) { QZPC_PENDING("W_Misc_LoadSmapFloorTextures"); }
void W_Misc_CreateSmapFloorTileSprites(KwlnTask*) { QZPC_PENDING("W_Misc_CreateSmapFloorTileSprites"); }
void W_Misc_CreateSmapFloorCursor(KwlnTask*) { QZPC_PENDING("W_Misc_CreateSmapFloorCursor"); }
void W_Misc_UpdateSmapFloorTilePositions(KwlnTask*) { QZPC_PENDING("W_Misc_UpdateSmapFloorTilePositions"); }
void W_Misc_DrawSmapFloorPartyArrows(KwlnTask*) { QZPC_PENDING("W_Misc_DrawSmapFloorPartyArrows"); }
void W_Misc_DrawSmapFloorEnemyArrows(KwlnTask*) { QZPC_PENDING("W_Misc_DrawSmapFloorEnemyArrows"); }
