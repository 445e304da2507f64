// The party rows' neighbours as the program has them.
#include "Harlow/Field/q_unit_calls.h"

#include "Calendar/calendar.h"
#include "Calendar/comu_table.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_file.h"
#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_hierarchy.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_shadow.h"
#include "Kernel/h_cdvd.h"
#include "Harlow/Field/q_sequence.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Scene/mt_scene.h"
#include "Script/scrTraceCode.h"
#include "sg/sg_memory.h"
#include "sg/sg_frame.h"
#include "Pennick/w_stparts_ene.h"

namespace {

constexpr uint32_t kFldIconPriority = 4207;

// Turns a guest address into a host pointer but keeps 0 as null, so the table's wrappers hand a
// missing model on as nullptr instead of translating address 0.
void* host(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }

// Clones the shared base model for one unit, so scaling this ring leaves the original and the
// other units' rings as they were.
void attach_base_ring(GuestAddress sceneRes, GuestAddress model, float radius) {
  const GuestAddress base = qz_guest_read32(kFldBaseModel);
  const GuestAddress ring = base ? mdlClone(base) : 0;
  // Written before the null test: with no base model, or a failed clone, the record holds 0 rather
  // than an older ring's address.
  res_word(qz_guest_ptr<SceneRes>(sceneRes), scene_res::kCharAttached) = ring;
  if (!ring) return;
  const float scale[3] = {radius, radius, radius};
  mdlScale(qz_g2h(ring), scale, 2);
  // A unit model without a frame leaves the ring unparented, though it is still scaled, updated
  // and kept in the record.
  if (void* parent = mdlGetClumpFrame(host(model)))
    qzsg_SgFrameAddChild(static_cast<SgFrame*>(parent), static_cast<SgFrame*>(mdlGetClumpFrame(qz_g2h(ring))));
  // Comes last so that the update runs with both the new scale and the parent link in place.
  mdlUpdate(qz_g2h(ring));
}

// Filled by position, so the entries must follow the field order of FldPartyUnitCalls exactly.
// Neighbours of the same signature, such as hp and max_hp, would swap without a compile error. The
// lambdas capture nothing, which lets them convert to plain function pointers; they translate
// guest addresses or fix arguments that callers don't choose.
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
    [](GuestAddress model) {
      // The attachment slots are asked only once the model itself has been read.
      if (!mdlStreamRead(model)) return 0;
      // Stops at the first slot that isn't ready: if k = 2 gives 0, slots 3 and 4 wait, and the
      // next call starts again from the model.
      for (uint16_t k = 0; k < 5; ++k)
        if (!mdl00319770(qz_guest_ptr<MdlModel>(model), k)) return 0;
      return 1;
    },
    [](uint32_t index, int32_t shadow, GuestAddress model) -> GuestAddress {
      SceneRes* r = MT_Scene_GetRes(MT_Scene_CreateResModelChar(index, shadow, host(model)));
      return r ? qz_h2g(r) : 0;
    },
    attach_base_ring,
    [](GuestAddress model, int32_t motion, int32_t loop) { mdlAnimSet(host(model), 0, motion, 0, loop); },
    [](GuestAddress model, int32_t motion) { return mdlAnimGetDurationInFrameById(host(model), 0, motion); },
    [](GuestAddress model, float time) { mdlAnim00318770(host(model), 0, time); },
    Q_Support_GetIdleAnimId,
    [](GuestAddress sceneRes) { return Q_FldFrame_CreateCollisMoverTask(nullptr, sceneRes); },
    [](int32_t member, GuestAddress row) { return W_Misc_CreateNpcThinkProcTask(nullptr, member, row); },
    func_00434f60,
    [] { W_Misc_SetFollowersPausedExcept(0, 1); },
    Q_FldDungeon_GetFloorEffect,
    [](GuestAddress shadowTask, int32_t paused) {
      if (shadowTask) Q_FldShadow_SetRenderTexPaused(qz_guest_ptr<KwlnTask>(shadowTask), paused);
    },
    scrGetIntPara,
    func_001d1ce0,
    Q_FldUnit_SetupAllEcUnits,
    W_StParts_SaveThinkStates,
    Q_FldUnit_ReleaseEcSceneRes,
    Q_FldUnit_RestoreEcUnits,
    Q_FldUnit_ShowEcModels,
    Q_Encount_SetPaused,
    datCalcInitializeCharacters,
    [] { qzsg_SgFreeListPurgeAllFreeLists(); },
};

// Never null: it starts at the default table, and a null replacement leads back there.
const FldPartyUnitCalls* sCalls = &kDefaultCalls;

}  // namespace

// The reference names the table in force at this moment; one kept across a replacement still
// reaches the old table.
const FldPartyUnitCalls& fld_party_unit_calls() { return *sCalls; }
const FldPartyUnitCalls& fld_party_unit_default_calls() { return kDefaultCalls; }
// Keeps the pointer without copying, so the table must outlive its use. Entries left null are not
// filled from the defaults.
void Q_FldUnit_UsePartyCalls(const FldPartyUnitCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
