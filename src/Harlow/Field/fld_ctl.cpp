// The collision controller: one task per walking model that takes one step per update and performs
// it in three collision-tested sub-steps, keeps the model on the ground, follows its dungeon cell
// and runs the footstep check; and its child that draws the collision sphere for the editor tools.
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/fld_unit_calls.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_engine.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kCtlTaskName = "collision controler";
constexpr const char* kSphereTaskName = "collis sphere";
// Ground snapping: the ray runs from this far above the model (600 on random dungeon floors) down
// to 1000 below it.
constexpr float kSnapAboveRandomFloor = 600.0f, kSnapAbove = 200.0f, kSnapBelow = 1000.0f;
constexpr uint32_t kResIndexMask = 0x3FF;
constexpr uint32_t kPartyResIndexLimit = 100;  // unit models: party members and enemies below this
constexpr int kSubSteps = 3;

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
void* model_of(const FldCtl* c) { return c && c->model ? qz_g2h(c->model) : nullptr; }

// The engine's matrix tolerances, then the update, after each change of a model matrix.
void optimise(SgMatrix* m) {
  qzsg_SgMatrixOptimize(m, nullptr);
  qzsg_SgMatrixUpdate(m);
}

void update_cell(FldCtl* c, const SgMatrix* m) {
  c->gridX = fld_cell_of(m->pos.x);
  c->gridZ = fld_cell_of(m->pos.z);
}

}  // namespace

FldCtl* fld_ctl(KwlnTask* task) { return task ? static_cast<FldCtl*>(kwlnTaskGetWorkData(task)) : nullptr; }

// ---- Creation and destruction ----

KwlnTask* Q_FldFrame_CreateCtlTask(KwlnTask* parent, int32_t resId, int32_t, float radius) {
  auto* c = static_cast<FldCtl*>(sg_calloc(1, sizeof(FldCtl), 0));
  if (!c) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kFldCtlTaskPriority, kCtlTaskName, Q_FldFrame_UpdateCtlTask,
                                                  Q_FldFrame_DestroyCtlTask, c);
  if (!task) {
    // Mend: a task the game heap cannot hold leaves no work block behind.
    sg_free(c);
    return nullptr;
  }
  c->pending = 1;
  c->resId = static_cast<uint16_t>(resId);
  c->radius = radius;
  c->reserved36 = 0.0f;
  const int type = scene_res_type(c->resId);
  SceneRes* r = MT_Scene_GetRes(c->resId);
  if (r && type == kResModelNpc) c->model = res_word(r, scene_res::kModelCharNpc);
  if (r && type == kResModelChar) {
    c->model = res_word(r, scene_res::kModelCharNpc);
    const auto take = [c](FldUnit* row) {
      if (row->model != c->model || row->genus == 0) return false;
      c->charId = static_cast<int16_t>(row->charId);
      c->unitRow = qz_h2g(row);
      return true;
    };
    for (int m = 0; m < kFldPartyRowCount; ++m)
      if (take(fld_party_row(m))) break;
    for (int e = 0; e < kFldEnemyRowCount; ++e)
      if (take(fld_enemy_row(e))) break;
  }
  Q_FldFrame_CreateCollisSphereTask(task);
  return task;
}

void Q_FldFrame_DestroyCtlTask(KwlnTask* task) { sg_free(kwlnTaskGetWorkData(task)); }
QZ_HOSTFN(Q_FldFrame_DestroyCtlTask, "vp");

KwlnTask* Q_FldFrame_CreateCollisSphereTask(KwlnTask* parent) {
  void* flag = sg_calloc(1, sizeof(int32_t), 0);
  if (!flag) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, kSphereTaskName, kFldCollisSpherePriority, Q_FldFrame_UpdateCollisSphereTask,
                                  Q_FldFrame_DestroyCollisSphereTask, flag);
  // Mend: as for the controller, no work block outlives a task that could not be made.
  if (!task) sg_free(flag);
  return task;
}

void Q_FldFrame_DestroyCollisSphereTask(KwlnTask* task) { sg_free(kwlnTaskGetWorkData(task)); }
QZ_HOSTFN(Q_FldFrame_DestroyCollisSphereTask, "vp");

void Q_FldFrame_CollisSphereSetDrawEnabled(KwlnTask* sphere, int32_t on) {
  if (auto* flag = static_cast<int32_t*>(sphere ? kwlnTaskGetWorkData(sphere) : nullptr)) *flag = on;
}

// ---- The update ----

GuestAddress Q_FldFrame_UpdateCtlTask(KwlnTask* task) {
  FldCtl* c = fld_ctl(task);
  if (!c || (c->flags & CTL_FROZEN)) return 0;
  if (c->pending == 1) {
    Q_FldFrame_CollisSphereSetDrawEnabled(task_at(task->child), (c->flags & CTL_SHOW_SPHERE) ? 1 : 0);
    return 0;
  }
  if (c->pending != 0) return 0;
  // A controller without a model performs no step; its step is still taken (pending cycles on).
  if (void* model = model_of(c)) {
    const FldUnitCalls& calls = fld_unit_calls();
    SgMatrix* m = mdlGetMatrix(model);
    const SgV3d p = m->pos;
    if ((c->flags & (CTL_GROUND_SNAP | CTL_NO_COLLISION)) == CTL_GROUND_SNAP) {
      const float above = calls.is_random_dungeon_floor() ? kSnapAboveRandomFloor : kSnapAbove;
      const float segment[6] = {p.x, qzpc_ee_add(p.y, above), p.z, p.x, qzpc_ee_sub(p.y, kSnapBelow), p.z};
      float hit[3];
      if (Q_FldFrame_Raycast(segment, hit)) c->step[1] = qzpc_ee_sub(hit[1], p.y);
    }
    for (int i = 0; i < kSubSteps; ++i) {
      float s[3] = {qzpc_ee_div(c->step[0], 3.0f), qzpc_ee_div(c->step[1], 3.0f), qzpc_ee_div(c->step[2], 3.0f)};
      const float centre[3] = {m->pos.x, qzpc_ee_add(m->pos.y, c->radius), m->pos.z};
      if (!(c->flags & CTL_NO_COLLISION)) calls.handle_collis(centre, s, c->radius, c->resId);
      mdlTranslate(model, s, CombinePostConcat);
    }
    // The hook may move the model: the position it leaves is the one used from here on.
    calls.hero_log(c->resId, &m->pos.x);
    update_cell(c, m);
    if ((c->resId & kResIndexMask) < kPartyResIndexLimit && qz_dt_ticks != 0)
      calls.footstep_update(model, c->charId, c->resId);
  }
  c->pending += 1;
  return 0;
}
QZ_HOSTFN(Q_FldFrame_UpdateCtlTask, "ip");

GuestAddress Q_FldFrame_UpdateCollisSphereTask(KwlnTask* task) {
  const auto* flag = static_cast<const int32_t*>(kwlnTaskGetWorkData(task));
  const FldCtl* c = fld_ctl(task_at(task->parent));
  float centre[3] = {0.0f, 0.0f, 0.0f};
  if (void* model = model_of(c)) std::memcpy(centre, &mdlGetMatrix(model)->pos, sizeof centre);
  if (!flag || *flag == 0 || !c) return 0;
  centre[1] = qzpc_ee_add(centre[1], c->radius);
  void* camera = kwlnGetMainCamera();
  if (camera && qzsg_SgCameraBeginUpdate(camera)) {
    fld_unit_calls().sphere_line(centre, c->radius, qz_guest_ptr<uint8_t>(kFldCollisSphereColour), 1);
    qzsg_SgCameraEndUpdate(camera);
  }
  return 0;
}
QZ_HOSTFN(Q_FldFrame_UpdateCollisSphereTask, "ip");

// ---- Flags, radius and queries ----

void Q_FldFrame_CtlSetFlags(KwlnTask* task, uint32_t bits) {
  if (FldCtl* c = fld_ctl(task)) c->flags |= bits;
}
void Q_FldFrame_CtlClearFlags(KwlnTask* task, uint32_t bits) {
  if (FldCtl* c = fld_ctl(task)) c->flags &= ~bits;
}
float Q_FldFrame_CtlGetSphereCollisRadius(KwlnTask* task) {
  const FldCtl* c = fld_ctl(task);
  return c ? c->radius : 0.0f;
}
void Q_FldFrame_CtlSetSphereCollisRadius(KwlnTask* task, float radius) {
  FldCtl* c = fld_ctl(task);
  if (!c) return;
  c->radius = radius;
  if (radius == 0.0f)
    c->flags |= CTL_NO_COLLISION;
  else
    c->flags &= ~CTL_NO_COLLISION;
}
int32_t Q_FldFrame_CtlGetTotalDist(KwlnTask* task) {
  const FldCtl* c = fld_ctl(task);
  return c ? c->totalDist : 0;
}
int32_t Q_FldFrame_CtlGetXGrid(KwlnTask* task) {
  const FldCtl* c = fld_ctl(task);
  return c ? c->gridX : 0;
}
int32_t Q_FldFrame_CtlGetZGrid(KwlnTask* task) {
  const FldCtl* c = fld_ctl(task);
  return c ? c->gridZ : 0;
}

float* Q_FldFrame_CtlGetPos(float* out, KwlnTask* task) {
  out[0] = out[1] = out[2] = 0.0f;
  if (void* model = model_of(fld_ctl(task))) std::memcpy(out, &mdlGetMatrix(model)->pos, 3 * sizeof(float));
  return out;
}

// ---- Placement ----

void Q_FldFrame_CtlSetPosition(KwlnTask* task, const float* position) {
  FldCtl* c = fld_ctl(task);
  void* model = model_of(c);
  if (!model) return;
  SgMatrix* m = mdlGetMatrix(model);
  m->pos = SgV3d{position[0], position[1], position[2]};
  optimise(m);
  update_cell(c, m);
}

void Q_FldFrame_UpdateCollisGrid(KwlnTask* task) {
  FldCtl* c = fld_ctl(task);
  if (void* model = model_of(c)) update_cell(c, mdlGetMatrix(model));
}

void Q_FldFrame_CtlMoveInDir(float speed, KwlnTask* task, const float* direction) {
  FldCtl* c = fld_ctl(task);
  if (!c || c->pending != 1) return;
  const float k = qz_dt * speed;
  for (int i = 0; i < 3; ++i) c->step[i] = direction[i] * k;
  if (qz_dt_ticks != 0)
    c->totalDist = static_cast<int32_t>(static_cast<uint32_t>(c->totalDist) + static_cast<uint32_t>(qzpc_ee_ftoi(speed)));
  c->pending = 0;
}

void Q_FldFrame_CtlMoveForward(KwlnTask* task, float speed) {
  FldCtl* c = fld_ctl(task);
  void* model = model_of(c);
  if (!model || c->pending != 1) return;
  SgV3d at;
  qzsg_SgV3dNormalize(&at, &mdlGetMatrix(model)->at);
  Q_FldFrame_CtlMoveInDir(speed, task, &at.x);
}

void Q_FldFrame_CtlRotate(KwlnTask* task, const float* axis, float angle) {
  void* model = model_of(fld_ctl(task));
  if (!model) return;
  const SgV3d p = mdlGetMatrix(model)->pos;
  const float back[3] = {p.x, p.y, p.z};
  // Negation flips the sign bit; it is no arithmetic.
  const float there[3] = {qzpc_ee_float(qzpc_ee_bits(p.x) ^ 0x80000000u), qzpc_ee_float(qzpc_ee_bits(p.y) ^ 0x80000000u),
                          qzpc_ee_float(qzpc_ee_bits(p.z) ^ 0x80000000u)};
  mdlTranslate(model, there, CombinePostConcat);
  mdlRotate(model, axis, angle, CombinePostConcat);
  mdlTranslate(model, back, CombinePostConcat);
}

void Q_FldFrame_CtlUpdateMdlMat(KwlnTask* task, const SgMatrix* source) {
  const FldCtl* c = fld_ctl(task);
  void* model = model_of(c);
  if (!model) return;
  SgMatrix* m = mdlGetMatrix(model);
  m->right = source->right;
  m->up = source->up;
  m->at = source->at;
  optimise(m);
  if (!c->unitRow) return;
  const FldUnit* row = qz_guest_ptr<FldUnit>(c->unitRow);
  const SgV3d p = m->pos;
  mdlScale(model, qz_guest_ptr<float>(kFldUnitScaleTable + 12u * static_cast<uint32_t>(row->sizeClass)),
           CombinePostConcat);
  // Mend: the model keeps its position; a post-concatenated scale would scale the translation
  // too and move a scaled unit away from the origin on every call.
  m->pos = p;
  optimise(m);
}
