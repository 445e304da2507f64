// The enemy think task's neighbours as the program has them.
#include "Battle/btl_main.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/fld_mover.h"
#include "Harlow/Field/q_epl.h"
#include "Harlow/Field/q_fldSight.h"
#include "Harlow/Field/q_scene.h"
#include "Pennick/w_stparts_ene.h"
#include "Pennick/w_stparts_ene_wander.h"

namespace {

// Routes the enemy think code's outside calls through a replaceable table of function pointers,
// with this one in force until another is installed. Entries bind by position, so their order must
// follow EneThinkCalls. The lambda drops the pointer FUN_00452f70 returns, giving that entry a
// void result.
const EneThinkCalls kDefaultCalls = {
    Q_Scene_IsRandomDungeonFloor,
    Q_Scene_IsBossFloor,
    Q_FldEvent_AreUnitsWithinDist,
    W_StParts_UpdateEneWanderMode,
    W_StParts_UpdateEnePursuitMode,
    FUN_00454110,
    [](float* out, KwlnTask* task) { FUN_00452f70(out, task); },
    Q_FldFrame_CreateDeathSeTask,
    Q_FldFrame_SetDeathSeRunning,
    Q_FldFrame_ClearMovePoints,
    Q_FldFrame_SetMovePathMode,
    Q_FldFrame_SetMoverUpdateMode,
    func_001d8d80,
    func_001d8e60,
    func_001d8b00,
    datUnitIsGenusDefeated,
    W_Misc_SetFollowersPaused,
    FUN_0043a1a0,
    Q_FldFrame_Raycast,
};

const EneThinkCalls* sCalls = &kDefaultCalls;

}  // namespace

const EneThinkCalls& ene_think_calls() { return *sCalls; }
const EneThinkCalls& ene_think_default_calls() { return kDefaultCalls; }
// Keeps the pointer without copying the table, so a replacement must outlive its use; null
// restores the defaults.
void W_StParts_UseEneThinkCalls(const EneThinkCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
