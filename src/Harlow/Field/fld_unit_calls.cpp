// The field units' neighbours as the program has them.
#include "Harlow/Field/fld_unit_calls.h"

#include "Battle/btl_main.h"
#include "Graphics/Model/mdl.h"
#include "Harlow/Field/fld_collision.h"
#include "Pennick/w_misc.h"
#include "platform/pad/hero_log.h"
#include "sg/sg_engine.h"
#include "sg/sg_spline.h"

namespace {

// Fills the default call table and keeps a pointer to the table in force, which Q_FldUnit_UseCalls
// swaps. The initialisers are positional, so their order must follow the members of FldUnitCalls.
const FldUnitCalls kDefaultCalls = {
    Q_Scene_IsRandomDungeonFloor, Q_FldFrame_HandleCollis, Q_Footstep_Update, primSphereLine3D, qzpc_hero_log,
    qzsg_SgpRandom, datUnitIsGenusDefeated, W_Misc_GetUnitThinkMode, Q_Support_GetIdleAnimId, Q_Support_GetRunAnimId,
    func_0048dab0, func_0048d480, qzsg_func_003bbb60,
};

const FldUnitCalls* sCalls = &kDefaultCalls;

}  // namespace

const FldUnitCalls& fld_unit_calls() { return *sCalls; }
const FldUnitCalls& fld_unit_default_calls() { return kDefaultCalls; }
// Only the pointer is kept, so the caller's table must outlive its use.
void Q_FldUnit_UseCalls(const FldUnitCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
