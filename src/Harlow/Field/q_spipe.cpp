// The "3D Draw" phase tasks: the main camera's clear at 2069, the opening of its update for the
// effect layers at 2098 and the field fog and closing at 4167.
#include <cstring>

#include "Harlow/Field/field.h"
#include "Harlow/Field/q_clump.h"
#include "Harlow/Field/q_sceneDraw.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"

namespace {

// Builds a parent draw task with three children and supplies the updates that frame the 3D
// drawing. The parent has no update of its own: it holds a zeroed work block and the guest word
// that marks it as present, and its destroy function releases both. The children carry no work
// data; the opening and closing updates share their outcome through the kwln flags, so the closing
// can tell that the camera did not open. A separate one-shot task removes the "cpu draw" tasks.
constexpr uint32_t kStateDepthTest = 6, kStateDepthWrite = 8, kStateFog = 14, kStateFogColour = 15,
                   kStateFogType = 16;
constexpr int32_t kClearImageAndDepth = 3;

KwlnTask* child(KwlnTask* parent, const char* name, uint32_t priority, KwlnTaskUpdateFn update) {
  return kwlnTaskCreate(parent, name, priority, update, nullptr, nullptr);
}

}  // namespace

KwlnTask* Q_SPipe_Create3DDrwTask(KwlnTask* parent) {
  // The guest word has room for one task address, so a second task may not be created until the
  // destroy function has set the word back to 0.
  if (qz_guest_read32(kSPipe3DDrawTaskWord) != 0) Q_Assert("q_spipe", 118);
  auto* w = static_cast<SPipe3DDrawWork*>(sg_malloc(sizeof(SPipe3DDrawWork), 0));
  if (!w) return nullptr;
  std::memset(w, 0, sizeof *w);
  KwlnTask* task = kwlnTaskCreate(parent, "3D Draw", kSPipe3DDrawPriority, nullptr, Q_SPipe_Destroy3DDrwTask, w);
  // Until the task exists nothing else owns the work block, so it is freed here. Afterwards
  // Q_SPipe_Destroy3DDrwTask frees it.
  if (!task) {
    sg_free(w);
    return nullptr;
  }
  qz_guest_write32(kSPipe3DDrawTaskWord, qz_h2g(task));
  Q_SPipe_CreateShadowNodeTask(task);
  Q_SPipe_Create3DDrwBeginTask(task);
  Q_SPipe_Create3DDrwEndTask(task);
  return task;
}

void Q_SPipe_Destroy3DDrwTask(KwlnTask* task) {
  if (void* w = kwlnTaskGetWorkData(task)) sg_free(w);
  qz_guest_write32(kSPipe3DDrawTaskWord, 0);
}
QZ_HOSTFN(Q_SPipe_Destroy3DDrwTask, "vp");

KwlnTask* Q_SPipe_CreateShadowNodeTask(KwlnTask* parent) {
  return child(parent, "shadow node(camera all clear)", kSPipeShadowNodePriority, Q_SPipe_UpdateShadowNodeTask);
}
KwlnTask* Q_SPipe_Create3DDrwBeginTask(KwlnTask* parent) {
  return child(parent, "3D Draw Begin", kSPipe3DDrawBeginPriority, Q_SPipe_Update3DDrwBeginTask);
}
KwlnTask* Q_SPipe_Create3DDrwEndTask(KwlnTask* parent) {
  return child(parent, "3D Draw End", kSPipe3DDrawEndPriority, Q_SPipe_Update3DDrwEndTask);
}

GuestAddress Q_SPipe_UpdateShadowNodeTask(KwlnTask*) {
  SceneDrawCalls& c = scene_draw_calls();
  if (void* camera = kwlnGetMainCamera()) c.camera_clear(camera, kwlnGetClearColor(), kClearImageAndDepth);
  // The list is emptied whether or not there is a main camera, so entries already in it are
  // dropped even when no clear took place.
  Q_Clump_ClearNodeList(kSortedTransNodes);
  return 0;
}
QZ_HOSTFN(Q_SPipe_UpdateShadowNodeTask, "ip");

GuestAddress Q_SPipe_Update3DDrwBeginTask(KwlnTask*) {
  SceneDrawCalls& c = scene_draw_calls();
  void* camera = kwlnGetMainCamera();
  // A missing camera takes the same path as one whose update does not begin. On success an earlier
  // failure flag is cleared, because the closing task tests it before ending the camera.
  if (camera && c.camera_begin(camera)) {
    kwlnSetFlags(kwln::kFlagCameraFailed | kwln::kFlag3dCameraOpen, 0);
    kwlnSetFlags(kwln::kFlag3dCameraOpen, 1);
    c.render_state(kStateDepthTest, 1);
    c.render_state(kStateDepthWrite, 1);
  } else {
    Q_Assert("q_spipe", 385);
    kwlnSetFlags(kwln::kFlagCameraFailed, 1);
  }
  return 0;
}
QZ_HOSTFN(Q_SPipe_Update3DDrwBeginTask, "ip");

GuestAddress Q_SPipe_Update3DDrwEndTask(KwlnTask*) {
  SceneDrawCalls& c = scene_draw_calls();
  c.render_state(kStateFog, 0);
  c.render_state(kStateFog, 1);
  c.render_state(kStateFogColour, SceneDraw_PackedFogColour());
  c.render_state(kStateFogType, 1);
  // Mend: a camera whose update did not begin is not ended.
  if (void* camera = kwlnGetMainCamera(); camera && !(kwlnGetFlags() & kwln::kFlagCameraFailed)) c.camera_end(camera);
  // Both open flags go down even if the camera was not ended. The failure flag is left alone here;
  // a later successful opening clears it.
  kwlnSetFlags(kwln::kFlag2dCameraOpen | kwln::kFlag3dCameraOpen, 0);
  return 0;
}
QZ_HOSTFN(Q_SPipe_Update3DDrwEndTask, "ip");

// ---- Metrics tasks of the event viewer ----

GuestAddress Q_Clump_UpdateKillMetricsTask(KwlnTask*) {
  kwlnTaskDestroyWithHierarchyByName("cpu draw");
  return kKwlnTaskEnd;
}
QZ_HOSTFN(Q_Clump_UpdateKillMetricsTask, "ip");

KwlnTask* Q_Clump_CreateKillMetricsTask() {
  return kwlnTaskCreateWithAutoPriority(nullptr, kSceneDrawCtlBase, "kill metrics", Q_Clump_UpdateKillMetricsTask,
                                        nullptr, nullptr);
}

int32_t Q_Clump_CreateMetricsDrawTask() { return 0; }
