// The skirmishes' neighbours as the program has them.
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_main.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/fld_mover.h"
#include "Harlow/Field/q_encount_battle.h"
#include "Harlow/Field/q_epl.h"
#include "Harlow/Field/q_unit.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Kernel/h_snd.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Battle/Result/btl_result.h"
#include "Main/dat.h"
#include "Pennick/w_misc.h"
#include "Presentation/presentation.h"
#include "Scene/mt_scene.h"
#include "Script/scrScriptProcess.h"
#include "sg/sg_engine.h"
#include "sg/sg_math.h"

namespace {

// Binds the skirmish code's table of calls to the program's own functions. Entries whose
// signatures fit are named directly; the others are lambdas that first turn guest addresses into
// host pointers or effect numbers into tasks, or drop a result. Address 0 becomes a null pointer
// in the two converters. The table is constant, and the accessor at the end hands it out by
// reference.
void* host(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
// k must lie inside the field state's task array, since it is not tested here. An entry of 0
// passes through, and Q_FldFrame_StartEplSlot then refuses the start.
GuestAddress effect_task(int32_t k) { return fld_state()->battleEffectTasks[k]; }

// The initialisers are matched by position, so their order must follow the members of
// FldSkirmishCalls; two entries of the same signature would swap without a compile error.
const FldSkirmishCalls kDefaultCalls = {
    qzsg_SgpRandom,
    datUnitIsGenusDefeated,
    datCalcIsDead,
    func_001fc720,
    [](GuestAddress attacker, GuestAddress target) { func_001fc590(attacker, target); },  // the kill's experience is not used
    func_002ffb00,
    datSemblanGetLevelByPcId,
    datGetHp,
    datGetMaxHp,
    datGetBadStatusNoDown,
    datGetFlag,
    datGetScenarioMode,
    Q_FldEvent_IsUnitWithinDistOfHero,
    sdkSndStartStream,
    [](GuestAddress model, int32_t motion, int32_t loop) { mdlAnimSet(host(model), 0, motion, 0, loop); },
    [](GuestAddress model) { return mdlAnimGetId(host(model), 0); },
    [](GuestAddress model, float speed) { mdlAnimSetSpeed(host(model), 0, speed); },
    [](GuestAddress mover) { Q_FldFrame_ClearMovePoints(task_at(mover)); },
    [](GuestAddress model, float* out) {
      const SgV3d p = mdlGetMatrix(host(model))->pos;
      out[0] = p.x, out[1] = p.y, out[2] = p.z;
    },
    [](GuestAddress sceneRes, const SgMatrix* m) {
      // The control task's address is read from the scene record itself, so a zero record has to
      // be turned away before that read.
      if (!sceneRes) return;
      Q_FldFrame_CtlUpdateMdlMat(task_at(res_word(qz_guest_ptr<SceneRes>(sceneRes), scene_res::kCharCtlTask)), m);
    },
    [](int32_t k, const float* p) { return Q_FldFrame_StartEplSlot(effect_task(k), p); },
    [](int32_t k, int32_t slot) { Q_FldFrame_StopEplSlot(effect_task(k), slot); },
    [](int32_t k, int32_t slot, int32_t status) { Q_FldFrame_SetEplSlotStatus(effect_task(k), slot, status); },
    [](GuestAddress panel, int32_t character, int32_t mode) {
      h_sbnmixefcSetPartyPanelMode(task_at(panel), character, mode);
    },
    [](GuestAddress image, uint32_t size, int32_t procedure) {
      scrCreateTaskFromScriptMemory(10, host(image), size, procedure);
    },
    [](GuestAddress row) { Q_FldUnit_Destroy(qz_guest_ptr<FldUnit>(row)); },
    Q_FldUnit_RebuildEventGrid,
    W_Misc_ResetFollowerAndSmapState,
};

}  // namespace

const FldSkirmishCalls& fld_skirmish_default_calls() { return kDefaultCalls; }
