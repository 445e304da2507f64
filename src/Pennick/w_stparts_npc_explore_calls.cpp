// The explore mode's neighbours as the program has them.
#include "Harlow/Field/q_fldSight.h"
#include "Harlow/Field/q_fldrcInit.h"
#include "Main/dat.h"
#include "Pennick/w_stparts_npc_explore.h"
#include "Pennick/w_stparts_npc_think.h"
#include "sg/sg_engine.h"

namespace {

// The entries are positional and must keep the member order of NpcExploreCalls; two swapped
// neighbours with the same signature would still compile.
const NpcExploreCalls kDefaultCalls = {
    W_Misc_FollowerSeesFoe,
    W_Misc_CheckFollowerChestSight,
    datGetBadStatusNoDown,
    W_StParts_FollowerCureSelf,
    W_FindNearbyFoe,
    W_Misc_FindDaruroruruUser,
    W_Misc_FindDozudiUser,
    Q_FldDungeon_GetCellMarkerPos,
    qzsg_SgpRandom,
    Q_FldEvent_FindObjectWithinDist,
    W_StParts_RequestReportOpenBox,
    W_Misc_CreateTreasureFreeProcTask,
    func_00170a40,
    datGetEquipPairValue,
    datSetEquipPairId,
    datSetEquipPairValue,
    datCountEquipments,
    datSetEquipmentRecord,
};

// Never null, since the setter turns null into the default table, so npc_explore_calls
// dereferences it unchecked.
const NpcExploreCalls* sCalls = &kDefaultCalls;

}  // namespace

const NpcExploreCalls& npc_explore_calls() { return *sCalls; }
const NpcExploreCalls& npc_explore_default_calls() { return kDefaultCalls; }
// Only the pointer is kept, so the caller's table must outlive its use; an entry left null does
// not fall back to the default.
void W_Misc_UseNpcExploreCalls(const NpcExploreCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
