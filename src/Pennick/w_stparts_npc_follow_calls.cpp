// The follow mode's neighbours as the program has them.
#include "Harlow/Field/q_fldSight.h"
#include "Harlow/Field/q_fldrcInit.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_vpad_pad.h"
#include "Main/dat.h"
#include "Pennick/w_stparts_npc_follow.h"
#include "Pennick/w_stparts_npc_think.h"

namespace {

// Binds the follow mode's outside calls to the program's own functions and lets a caller swap the
// whole table at run time. Entries are positional, so their order must match the fields of
// NpcFollowCalls; swapping two of the same signature would still compile.
const NpcFollowCalls kDefaultCalls = {
    datGetBadStatusNoDown,
    W_Misc_FindBestStatusCureMember,
    W_Misc_FindPoisonedMemberNear,
    W_FindNearbyFoe,
    W_Misc_FindDaruroruruUser,
    W_Misc_FindDozudiUser,
    W_StParts_FollowerCureSelf,
    W_StParts_FollowerCureMember,
    W_StParts_RequestReportEndGather,
    W_Misc_PlanFollowerRoute,
    Q_FldDungeon_GetCellMarkerPos,
    FUN_0043a0b0,
    Q_Scene_IsRandomDungeonFloor,
    Q_Scene_IsBossFloor,
    FldEvent_HasLineOfSight,
    Q_VPad_GetMoveSpeed,
};

// Holds only the address, so a replacement table must outlive its use here.
const NpcFollowCalls* sCalls = &kDefaultCalls;

}  // namespace

const NpcFollowCalls& npc_follow_calls() { return *sCalls; }
const NpcFollowCalls& npc_follow_default_calls() { return kDefaultCalls; }
// Replaces every entry at once; to override one, start from a copy of the default table.
void W_Misc_UseNpcFollowCalls(const NpcFollowCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
