// The party rows' neighbours as the program has them.
#include "Harlow/Field/q_unit_calls.h"

#include "Calendar/calendar.h"
#include "Calendar/comu_table.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_file.h"
#include "Graphics/Model/mdl_manager.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/h_cdvd.h"
#include "Harlow/Field/q_sequence.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Scene/mt_scene.h"

namespace {

constexpr uint32_t kFldIconPriority = 4207;

void* host(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }

const FldPartyUnitCalls kDefaultCalls = {
    datGetPartyId,
    datGetBadStatusNoDown,
    datClearBadStatus,
    datGetHp,
    datGetMaxHp,
    datSetHp,
    datGetFlag,
    datGetTime,
    datGetScenarioMode,
    datGetLevel,
    datSemblanGetLevelByPcId,
    clndGetCurrentMonth,
    clndGetCurrentDay,
    clndIsDateInRange,
    datUnitCreatePc,
    datUnitDestroyGenus,
    datUnitIsGenusDefeated,
    func_001a0310,
    func_001a01c0,
    [](uint16_t type, int16_t id) { return mdlCreateAndResolvePath(type, id, 0); },
    [](GuestAddress model) { mdlFileAttachBtlCharWeapons(model); },
    [](GuestAddress model) { mdlLookAtDisableTarget(host(model)); },
    [](GuestAddress model) { mdlDestroy(host(model)); },
    mdlGetHelperPosition,
    Q_FldFrame_StartEplSlot,
    Q_FldFrame_StopEplSlot,
    Q_FldFrame_SetEplSlotStatus,
    Q_FldFrame_SetEplSlotPosition,
    Q_Misc_CreateDelayMdlFreeTask,
    MT_Scene_DestroyRes,
    [](GuestAddress model, int32_t target) { return Q_Misc_CreateRmdFadeTask(nullptr, model, target, 1); },
    [] { return Q_Support_CreateFieldIconDrawTask(nullptr, 0, kFldIconPriority); },
    [](const char* path) -> GuestAddress {
      HCdvdRequest* r = H_Cdvd_Request(path, 0);
      return r ? qz_h2g(r) : 0;
    },
    [](GuestAddress request) { return H_Cdvd_IsFileLoaded(qz_guest_ptr<HCdvdRequest>(request)); },
    [](GuestAddress request) { H_Cdvd_Destroy(qz_guest_ptr<HCdvdRequest>(request)); },
};

const FldPartyUnitCalls* sCalls = &kDefaultCalls;

}  // namespace

const FldPartyUnitCalls& fld_party_unit_calls() { return *sCalls; }
const FldPartyUnitCalls& fld_party_unit_default_calls() { return kDefaultCalls; }
void Q_FldUnit_UsePartyCalls(const FldPartyUnitCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
