// The field units' neighbours as the program has them.
#include "Harlow/Field/fld_unit_calls.h"

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/fld_collision.h"
#include "platform/pad/hero_log.h"
#include "sg/sg_engine.h"

namespace {

const FldUnitCalls kDefaultCalls = {
    Q_Scene_IsRandomDungeonFloor, Q_FldFrame_HandleCollis, Q_Footstep_Update, primSphereLine3D, qzpc_hero_log,
    qzsg_SgpRandom,
};

const FldUnitCalls* sCalls = &kDefaultCalls;

}  // namespace

const FldUnitCalls& fld_unit_calls() { return *sCalls; }
const FldUnitCalls& fld_unit_default_calls() { return kDefaultCalls; }
void Q_FldUnit_UseCalls(const FldUnitCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
