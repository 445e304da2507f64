// The mini-map draw task's neighbours as the program has them.
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_support_icon.h"
#include "Kernel/h_cdvd.h"
#include "Pennick/w_misc_smap_draw.h"
#include "sg/sg.h"

namespace {

// Entries are matched to SmapDrawCalls by position alone. Many neighbours share one signature,
// such as the floor tile update and the two arrow calls, so a swapped pair would still compile.
const SmapDrawCalls kDefaultCalls = {
    func_001ddd30,
    func_001a01c0,
    Q_Scene_IsRandomDungeonFloor,
    Q_Scene_IsBossFloor,
    W_Misc_CreateSmapMaskDrawTask,
    W_Misc_CreateStaireDispProcTask,
    W_Misc_ResetSmapPartySparkles,
    FUN_0042cd80,
    W_Misc_DrawSmapPartySymbol,
    W_Misc_DrawSmapEnemySymbols,
    W_Misc_DrawSmapMarkers,
    W_Misc_DrawSmapObjects,
    W_Misc_DrawSmapTeleportMarker,
    W_Misc_RequestSmapFloorFiles,
    H_Cdvd_IsFileLoaded,
    W_Misc_LoadSmapFloorTextures,
    W_Misc_CreateSmapFloorTileSprites,
    W_Misc_CreateSmapFloorCursor,
    W_Misc_UpdateSmapFloorTilePositions,
    W_Misc_DrawSmapFloorPartyArrows,
    W_Misc_DrawSmapFloorEnemyArrows,
    W_Misc_CreateBoxfillProcTask,
    W_Misc_SetBoxfillRect,
    W_Misc_SetBoxfillDepth,
    W_Misc_SetBoxfillShown,
    W_Misc_SetTmxDispPosition,
    W_Misc_SetTmxDispColor,
    qzsg_SgTextureDestroy,
};
// Points at the table in force, never null, so callers need no check.
const SmapDrawCalls* sCalls = &kDefaultCalls;

}  // namespace

// Looks the pointer up on every call, so a replaced table takes effect at the caller's next fetch.
const SmapDrawCalls& smap_draw_calls() { return *sCalls; }
const SmapDrawCalls& smap_draw_default_calls() { return kDefaultCalls; }
// Keeps the pointer without copying the table, which must therefore outlive its use.
void W_Misc_UseSmapDrawCalls(const SmapDrawCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
