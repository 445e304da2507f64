// The removal effect of an enemy taken off the floor, and the creation of the "w wait task".
#include "Pennick/w_stparts_dead.h"

#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/q_unit.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Pennick/w_stparts_ene_route.h"
#include "Pennick/w_stparts_kyoto.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_memory.h"

namespace {

const EneDeadCalls kDefaultCalls = {
    Q_FldFrame_CtlGetPos,
    [](int32_t k, const float* p) { return Q_FldFrame_StartEplSlot(fld_state()->battleEffectTasks[k], p); },
    Q_FldUnit_Destroy,
};
const EneDeadCalls* sCalls = &kDefaultCalls;

template <class W>
W* work_of(KwlnTask* task) {
  return task ? static_cast<W*>(kwlnTaskGetWorkData(task)) : nullptr;
}

}  // namespace

const EneDeadCalls& ene_dead_calls() { return *sCalls; }
void W_StParts_UseEneDeadCalls(const EneDeadCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }

// ---- Removal effect ----

KwlnTask* W_StParts_CreateEneDeadEffectProcTask(int32_t row) {
  auto* w = static_cast<EneDeadEffectWork*>(sg_calloc(1, sizeof(EneDeadEffectWork), 0));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(nullptr, kEneDeadEffectPriority, kEneDeadEffectTaskName,
                                                  W_StParts_UpdateEneDeadEffectProcTask,
                                                  W_StParts_DestroyEneDeadEffectProcTask, w);
  if (!task) {
    sg_free(w);  // Mended: no task record to own the work, so it is freed here.
    return nullptr;
  }
  w->state = kEneDeadStart;
  FldUnit* u = fld_enemy_row(row);
  // Mended: a row outside the enemy block, or one without a controller, has no position to read;
  // the effect then starts above the origin.
  KwlnTask* ctl = u ? fld_unit_controller(u) : nullptr;
  if (ctl) ene_dead_calls().ctl_pos(w->position, ctl);
  if (u) ene_dead_calls().destroy_unit(u);
  return task;
}
QZ_HOSTFN(W_StParts_CreateEneDeadEffectProcTask, "pi");

GuestAddress W_StParts_UpdateEneDeadEffectProcTask(KwlnTask* task) {
  EneDeadEffectWork* w = work_of<EneDeadEffectWork>(task);
  if (!w) return 0;
  if (w->state == kEneDeadStart) {
    w->position[1] = qzpc_ee_add(w->position[1], kEneDeadEffectRise);
    ene_dead_calls().start_effect(kEneDeadEffectSlot, w->position);
    w->state = kEneDeadDone;
    return 0;
  }
  if (w->state == kEneDeadDone) return kKwlnTaskEnd;
  return 0;
}
QZ_HOSTFN(W_StParts_UpdateEneDeadEffectProcTask, "ip");

void W_StParts_DestroyEneDeadEffectProcTask(KwlnTask* task) { sg_free(work_of<EneDeadEffectWork>(task)); }
QZ_HOSTFN(W_StParts_DestroyEneDeadEffectProcTask, "vp");

// ---- Wait task ----

KwlnTask* W_StParts_CreateWaitTask(KwlnTask* parent, int32_t frames, int32_t procedure) {
  auto* w = static_cast<WaitTaskWork*>(H_Calloc(1, sizeof(WaitTaskWork)));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kWaitTaskPriority, kWaitTaskName, W_StParts_UpdateWaitTask,
                                                  W_StParts_DestroyWaitTask, w);
  if (!task) {
    H_Free(w);  // Mended: no task record to own the work, so it is freed here.
    return nullptr;
  }
  w->frames = static_cast<int16_t>(frames);
  w->counter = 0;
  w->procedure = static_cast<int8_t>(procedure);
  return task;
}
QZ_HOSTFN(W_StParts_CreateWaitTask, "ppii");
