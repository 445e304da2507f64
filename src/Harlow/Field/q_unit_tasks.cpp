// The per-unit tasks of the field units: "badstat CTL", which tints a poisoned party member,
// keeps the poison effect playing at it and takes HP as it walks, and the enemy colour task that
// pulses a kind-2 enemy's model colour.
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/q_unit.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Scene/mt_scene.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kBadstatTaskName = "badstat CTL";
constexpr uint32_t kPoisonBit = 0x80;
constexpr int kPoisonEffectSlot = 1;  // of the dungeon's battle-effect tasks
constexpr uint16_t kPoisonHelper = 2;
constexpr float kPoisonRaise = 200.0f;
constexpr int32_t kPoisonSlotStatus = 3;

bool field_is(const SceneInfo* s, int32_t major, int32_t minor) { return s && s->major == major && s->minor == minor; }

// The alpha is read back from the model and written unchanged, so tinting does not disturb
// whatever transparency the model has at that moment.
void set_colour_keep_alpha(void* model, uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t rgba[4] = {r, g, b, mdlGetColor(model)[3]};
  mdlSetColor(model, rgba);
}

GuestAddress poison_task() { return fld_state()->battleEffectTasks[kPoisonEffectSlot]; }

// Goes from the row through its scene resource to the character control task, and gives null when
// either link is 0.
KwlnTask* controller_of(const FldUnit* row) {
  SceneRes* r = row->sceneRes ? qz_guest_ptr<SceneRes>(row->sceneRes) : nullptr;
  const GuestAddress t = r ? res_word(r, scene_res::kCharCtlTask) : 0;
  return t ? qz_guest_ptr<KwlnTask>(t) : nullptr;
}

// When the helper lookup reports failure, the point is taken from the model's matrix and raised
// 200 units on y, so out is filled on both paths.
void effect_position(GuestAddress model, float* out) {
  if (fld_party_unit_calls().helper_position(model, kPoisonHelper, out)) return;
  const SgV3d& p = mdlGetMatrix(qz_g2h(model))->pos;
  out[0] = p.x;
  out[1] = qzpc_ee_add(p.y, kPoisonRaise);
  out[2] = p.z;
}

// The slot number counts only while playing is set. Clearing the flag here makes a second call do
// nothing and lets a later poisoning start a new effect.
void stop_effect(FldBadstatWork* w) {
  if (!w->playing) return;
  w->playing = 0;
  fld_party_unit_calls().stop_epl_slot(poison_task(), static_cast<int32_t>(w->slot));
}

}  // namespace

// ---- "badstat CTL" ----

KwlnTask* Q_FldUnit_CreateBadstatCtlTask(KwlnTask* parent, FldUnit* row) {
  // The zeroed block starts with playing at 0, which makes the first poisoned update start the
  // effect. Once the task exists it owns the block, and its destroy callback frees it. Storing the
  // task in the row is left to the caller.
  auto* w = static_cast<FldBadstatWork*>(sg_calloc(1, sizeof(FldBadstatWork), 0));
  if (!w) return nullptr;
  w->row = qz_h2g(row);
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kFldUnitTaskPriority, kBadstatTaskName,
                                                  Q_FldUnit_UpdateBadstatCtlTask, Q_FldUnit_DestroyBadstatCtlTask, w);
  // Mend: a task the game heap cannot hold leaves no work block behind.
  if (!task) sg_free(w);
  return task;
}

GuestAddress Q_FldUnit_UpdateBadstatCtlTask(KwlnTask* task) {
  auto* w = static_cast<FldBadstatWork*>(kwlnTaskGetWorkData(task));
  FldUnit* row = w && w->row ? qz_guest_ptr<FldUnit>(w->row) : nullptr;
  if (!row || !row->model) return 0;  // guard: a row whose model is gone has nothing to tint
  const FldPartyUnitCalls& calls = fld_party_unit_calls();
  void* model = qz_g2h(row->model);
  const SceneInfo* scene = MT_Scene_GetScene();
  // On fields 32/2 and 39/3 a poisoned character is handled as a healthy one: no tint, no effect
  // and no HP loss.
  const bool poisoned = (calls.bad_status(row->charId) & kPoisonBit) && !field_is(scene, 32, 2) &&
                        !field_is(scene, 39, 3);
  if (!poisoned) {
    // White is written on every update without poison, so the tint goes as soon as the status bit
    // clears.
    set_colour_keep_alpha(model, 255, 255, 255);
    stop_effect(w);
    return 0;
  }
  float position[3];
  effect_position(row->model, position);
  KwlnTask* ctl = controller_of(row);
  const uint32_t walked = static_cast<uint32_t>(Q_FldFrame_CtlGetTotalDist(ctl));
  // The first poisoned update only starts the effect and marks the distance walked so far, so
  // steps taken before the poisoning cost nothing. The tint follows on the next update.
  if (!w->playing) {
    w->slot = static_cast<GuestAddress>(calls.start_epl_slot(poison_task(), position));
    calls.set_epl_slot_status(poison_task(), static_cast<int32_t>(w->slot), kPoisonSlotStatus);
    w->mark = walked;
    w->playing = 1;
    return 0;
  }
  // One update takes at most one loss, since the mark then moves to the current distance and any
  // excess is dropped.
  if (w->mark + static_cast<uint32_t>(kFldPoisonDistance) < walked) {
    // A loss is a twentieth of maximum HP and at least 1: 300 gives 15, while 10 gives 0.5 and is
    // raised to 1.
    int32_t loss = qzpc_ee_ftoi(qzpc_ee_div(static_cast<float>(calls.max_hp(row->charId)), 20.0f));
    if (loss < 1) loss = 1;
    int32_t hp = calls.hp(row->charId) - loss;
    // Poison leaves at least 1 HP: 5 HP less a loss of 15 would be -10 and becomes 1.
    if (hp < 1) hp = 1;
    calls.set_hp(row->charId, hp);
    w->mark = walked;
  }
  set_colour_keep_alpha(model, 255, 108, 228);
  // The position is worked out anew on each update, so the effect follows the model as it walks.
  calls.set_epl_slot_position(poison_task(), static_cast<int32_t>(w->slot), position);
  return 0;
}
QZ_HOSTFN(Q_FldUnit_UpdateBadstatCtlTask, "ip");

void Q_FldUnit_DestroyBadstatCtlTask(KwlnTask* task) { sg_free(kwlnTaskGetWorkData(task)); }
QZ_HOSTFN(Q_FldUnit_DestroyBadstatCtlTask, "vp");

void Q_FldUnit_DestroyPcBadstatTasks() {
  for (int m = 0; m < kFldPartyRowCount; ++m) {
    FldUnit* row = fld_party_row(m);
    if (!row->genus || !row->sceneRes || !row->badstatTask) continue;
    auto* task = qz_guest_ptr<KwlnTask>(row->badstatTask);
    // The effect must stop before the task goes, because the destroy callback frees only the work
    // block, and the slot number is kept there.
    if (auto* w = static_cast<FldBadstatWork*>(kwlnTaskGetWorkData(task))) stop_effect(w);
    kwlnTaskDestroyWithHierarchy(task);
    // Clearing the address keeps a later pass from destroying the same task again.
    row->badstatTask = 0;
  }
}

// ---- The enemy colour task ----

KwlnTask* Q_FldUnit_CreateEnemyMaterialAnimTask(KwlnTask* parent, GuestAddress model) {
  auto* w = static_cast<FldEnemyMatAnimWork*>(sg_calloc(1, sizeof(FldEnemyMatAnimWork), 0));
  if (!w) return nullptr;
  w->model = model;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kFldUnitTaskPriority,
                                                  qz_guest_ptr<const char>(kFldEnemyColourTaskName),
                                                  Q_FldUnit_UpdateEnemyMaterialAnimTask,
                                                  Q_FldUnit_DestroyEnemyMaterialAnimTask, w);
  // Mend: as for "badstat CTL", no work block outlives a task that could not be made.
  if (!task) sg_free(w);
  return task;
}

GuestAddress Q_FldUnit_UpdateEnemyMaterialAnimTask(KwlnTask* task) {
  auto* w = static_cast<FldEnemyMatAnimWork*>(kwlnTaskGetWorkData(task));
  if (!w || !w->model) return 0;  // guard: no model, no colour
  const float k = *qz_guest_ptr<float>(kFldEnemyColourPhase);
  const float s = func_0052e878(qzpc_ee_div(static_cast<float>(w->counter) * k, 30.0f));
  // Red and blue rise with s while green falls. For s from -1 to 1, red runs from 20 to 220, green
  // from 110 to 50 and blue from 80 to 160, all within a byte. Alpha is fixed at 255 here, unlike
  // in the poison tint.
  const uint8_t rgba[4] = {static_cast<uint8_t>(qzpc_ee_ftoi(qzpc_ee_add(100.0f * s, 120.0f))),
                           static_cast<uint8_t>(qzpc_ee_ftoi(qzpc_ee_sub(80.0f, 30.0f * s))),
                           static_cast<uint8_t>(qzpc_ee_ftoi(qzpc_ee_add(40.0f * s, 120.0f))), 255};
  // The counter moves on after the colour is computed, so it runs from 0 to one below the period
  // and then starts over.
  if (++w->counter == kFldEnemyColourPeriod) w->counter = 0;
  mdlSetColor(qz_g2h(w->model), rgba);
  return 0;
}
QZ_HOSTFN(Q_FldUnit_UpdateEnemyMaterialAnimTask, "ip");

void Q_FldUnit_DestroyEnemyMaterialAnimTask(KwlnTask* task) { sg_free(kwlnTaskGetWorkData(task)); }
QZ_HOSTFN(Q_FldUnit_DestroyEnemyMaterialAnimTask, "vp");
