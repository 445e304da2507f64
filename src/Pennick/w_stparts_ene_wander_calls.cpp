// The enemy behaviours' neighbours as the program has them.
#include "Battle/btl_main.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/fld_mover.h"
#include "Harlow/Field/q_epl.h"
#include "Harlow/Field/q_fldSight.h"
#include "Harlow/Field/q_fldrcInit.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Kernel/h_snd.h"
#include "Main/dat.h"
#include "Pennick/w_stparts_ene_wander.h"
#include "Pennick/w_stparts_npc_think.h"
#include "sg/sg_engine.h"

namespace {

// Entries bind to EneWanderCalls by position, so both lists must change together. Swapping
// ctl_xgrid and ctl_zgrid, or runner_steps and reaper_steps, would still compile because their
// signatures match; entries left off the end become null pointers.
const EneWanderCalls kDefaultCalls = {
    Q_FldFrame_CtlGetPos,
    Q_FldFrame_CtlGetXGrid,
    Q_FldFrame_CtlGetZGrid,
    Q_FldFrame_AddMovePoint,
    Q_FldFrame_AddWaitPoint,
    Q_FldFrame_AddTurnPoint,
    Q_FldFrame_SetMoveTurnMode,
    Q_FldFrame_GetMovePointCount,
    Q_FldFrame_ClearMovePoints,
    Q_FldFrame_SetMovePathMode,
    qzsg_SgpRandom,
    datGetFlag,
    FldEvent_HasLineOfSight,
    Q_FldEvent_FindNearestPcUnit,
    Q_FldEvent_FindNearestPcIndex,
    Q_FldEvent_IsUnitWithinDistOfHero,
    Q_FldEvent_WillEnemyEngage,
    FUN_00437e20,
    datUnitIsGenusDefeated,
    Q_FldFrame_StartEplSlot,
    Q_FldFrame_SetEplSlotStatus,
    sdkSndStartStream,
    W_StParts_PlanEneRoute,
    Q_FldDungeon_GetCellMarkerPos,
    W_StParts_UpdateEneRunnerSteps,
    W_StParts_UpdateReaperSteps,
};

// Never null: it starts at the defaults and its one writer turns null back into them, so the
// getter dereferences it unchecked.
const EneWanderCalls* sCalls = &kDefaultCalls;

}  // namespace

// A reference kept across a switch still names the earlier table.
const EneWanderCalls& ene_wander_calls() { return *sCalls; }
const EneWanderCalls& ene_wander_default_calls() { return kDefaultCalls; }
// Stores the pointer without copying, so the caller's table must outlive its installation.
void W_StParts_UseEneWanderCalls(const EneWanderCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
