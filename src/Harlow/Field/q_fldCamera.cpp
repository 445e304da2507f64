// The field camera: the controller task that carries the main camera on a rig frame through a
// dead-zone cylinder in each camera type, the rotation tasks, the CMR camera files, the saved
// camera state, the scene camera resource and the opmap table.
#include "Harlow/Field/q_fldCamera.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/q_devtools.h"
#include "Harlow/Field/q_fldrc.h"
#include "Harlow/Field/q_scene.h"
#include "Harlow/Field/q_sector_marker.h"
#include "Harlow/Field/q_sequence.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/update_rate.h"
#include "platform/settings/settings.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "sg/sg_memory.h"
#include "sg/sg_spline.h"

namespace {

constexpr uint32_t kAllocHint = 0x40000;
constexpr uint32_t kTaskBase = 10;
constexpr const char* kSource = "q_fldCamera";
constexpr int kNoParentLine = 436;
constexpr uint32_t kResTypeMask = 0xFC00, kResTypeChar = 0x400;
constexpr float kDefaultRadius = 50.0f;
constexpr uint32_t kHalfPiBits = 0x3FC90FDB;
constexpr const char* kOpmapPath = "field/table/opmap.bin";
constexpr const char* kMarkerName = "field camera cylinder";
const uint8_t kRed[4] = {255, 0, 0, 200};
const uint8_t kBlue[4] = {0, 0, 255, 200};
const SgV3d kUp{0.0f, 1.0f, 0.0f};
const SgV3d kOrigin{0.0f, 0.0f, 0.0f};

FldCameraWork* work(KwlnTask* task) { return static_cast<FldCameraWork*>(kwlnTaskGetWorkData(task)); }
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
SgFrame* frame_at(GuestAddress a) { return a ? qz_guest_ptr<SgFrame>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }

SgCamera* main_camera() { return static_cast<SgCamera*>(kwlnGetMainCamera()); }
SgFrame* main_camera_frame() {
  SgCamera* c = main_camera();
  return c ? frame_at(c->frame) : nullptr;
}
KwlnTask* field_controller() { return task_at(fld_state()->cameraTask); }

// ---- Console float vector steps ----
SgV3d sub(const SgV3d& a, const SgV3d& b) {
  return {qzpc_ee_sub(a.x, b.x), qzpc_ee_sub(a.y, b.y), qzpc_ee_sub(a.z, b.z)};
}
SgV3d add(const SgV3d& a, const SgV3d& b) {
  return {qzpc_ee_add(a.x, b.x), qzpc_ee_add(a.y, b.y), qzpc_ee_add(a.z, b.z)};
}
SgV3d scale(const SgV3d& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(const SgV3d& a, const SgV3d& b) { return qzpc_ee_add(qzpc_ee_add(a.x * b.x, a.y * b.y), a.z * b.z); }
float length(const SgV3d& a) { return qzpc_ee_sqrt(dot(a, a)); }
float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// The followed resource's controller position.
SgV3d followed_position(const FldCameraWork* w) {
  SgV3d t{};
  auto* r = qz_guest_ptr<SceneRes>(w->followed);
  Q_FldFrame_CtlGetPos(&t.x, task_at(res_word(r, scene_res::kCharCtlTask)));
  return t;
}

// The primary world resource's camera spline, or null.
void* field_spline() {
  const FldRc* rc = fldrc_at(fld_state()->worlds[0]);
  return rc && rc->spline ? qz_g2h(rc->spline) : nullptr;
}
SgV3d spline_at(void* spline, float u) {
  SgV3d s{};
  func_0048d480(spline, kSgSplinePathDirect, u, &s.x, nullptr);
  return s;
}

// The cylinder marker: the controller's first child. A first child of another kind (the cylinder
// task could not be made) is left alone rather than written as a cylinder.
KwlnTask* cylinder_marker(KwlnTask* task) {
  KwlnTask* c = task_at(task->child);
  return c && std::strcmp(c->name, kMarkerName) == 0 ? c : nullptr;
}

// Re-aims the camera frame from its own translation at `target` (default up vector).
void aim_camera(const SgV3d& target) {
  SgCamera* camera = main_camera();
  SgFrame* f = main_camera_frame();
  if (!f) return;
  const SgV3d eye = f->modelling.pos;
  Q_ClumpLookAtBasis(camera, &eye, &target, nullptr);
}

// Turns the camera frame about the up axis after its matrix and re-aims it at the rig.
void turn_camera(float degrees) {
  SgFrame* f = main_camera_frame();
  if (!f) return;
  qzsg_SgFrameRotate(f, &kUp, degrees, CombinePostConcat);
  aim_camera(kOrigin);
}

int32_t controller_type(KwlnTask* controller) { return controller ? work(controller)->type : -1; }

// Puts the camera frame under the rig again (P, rig, F) when a fixed-eye period put it under P.
void link_rig(FldCameraWork* w, SgFrame* f) {
  SgFrame* p = frame_at(w->cameraParent);
  // No parent at creation: the rig was never linked and there is nothing to link it to.
  if (!p || f->parent != w->cameraParent) return;
  qzsg_func_003e99a0(f);
  qzsg_SgFrameAddChild(p, frame_at(w->rig));
  qzsg_SgFrameAddChild(frame_at(w->rig), f);
}
// Fixed eye: the camera frame straight under P, the rig unlinked.
void unlink_rig(FldCameraWork* w, SgFrame* f) {
  if (f->parent) qzsg_func_003e99a0(f);
  SgFrame* rig = frame_at(w->rig);
  if (rig->parent) qzsg_func_003e99a0(rig);
  if (SgFrame* p = frame_at(w->cameraParent)) qzsg_SgFrameAddChild(p, f);
}

// Types 0, 2 and 5: the rig follows the target through the dead zone.
void follow(FldCameraWork* w) {
  SgFrame* f = main_camera_frame();
  SgFrame* rig = frame_at(w->rig);
  if (!f || !rig) return;
  const SgV3d t = followed_position(w);
  const SgV3d r = rig->modelling.pos;
  if (w->type == kFldCameraFixedEye)
    unlink_rig(w, f);
  else
    link_rig(w, f);
  SgV3d d = sub(add(t, w->offset), r);
  const float dy = d.y;
  bool moved = false;
  const float h = qzpc_ee_sqrt(qzpc_ee_add(d.x * d.x, d.z * d.z));
  if (h > w->radius) {
    d.y = 0.0f;
    SgV3d n;
    qzsg_SgV3dNormalize(&n, &d);
    const SgV3d step = scale(n, qzpc_ee_sub(h, w->radius));
    qzsg_SgFrameTranslate(rig, &step, CombinePostConcat);
    moved = true;
  }
  const float half = qzpc_ee_div(w->height, 2.0f);
  const float ady = func_0052e788(dy);
  if (ady > half) {
    const float rise = qzpc_ee_sub(ady, half);
    const SgV3d step{0.0f, dy < 0.0f ? -rise : rise, 0.0f};
    qzsg_SgFrameTranslate(rig, &step, CombinePostConcat);
    moved = true;
  }
  if (moved && w->type == kFldCameraFixedEye) aim_camera(rig->modelling.pos);
}

// The path's trace lines go to the console output, never into a player's log.
bool path_trace() { return !qzcfg_player_run(); }

// Type 3: projects the followed position onto the path and shows the matching spline point.
void follow_path(KwlnTask* task, FldCameraWork* w) {
  const SgV3d t = followed_position(w);
  const int32_t n = FldCamera_FindNearestPathPoint(task);
  void* spline = field_spline();
  if (!spline) return;
  const int32_t a = n - 1 > 0 ? n - 1 : 0;
  const int32_t b = n + 1 < kFldCameraPathPoints - 1 ? n + 1 : kFldCameraPathPoints - 1;
  const SgV3d d = sub(w->path[b], w->path[a]);
  const SgV3d e = sub(w->path[a], t);
  const float dd = dot(d, d);
  float r = 0.0f, ratio = 0.0f, df = 0.0f, lf = 0.0f;
  const float ld = length(d);
  // Mend: two equal path points give a zero span; the console divided by it. The ratio is 0 then.
  if (dd != 0.0f) {
    const float s = -qzpc_ee_div(dot(e, d), dd);
    const SgV3d q = add(w->path[a], scale(d, s));
    const SgV3d f = sub(q, w->path[a]);
    lf = length(f);
    df = dot(d, f);
    ratio = qzpc_ee_div(lf, ld);
    r = df < 0.0f ? 0.0f : clamp01(ratio);
  }
  const float part = r * 0.25f, base = static_cast<float>(a) * 0.125f;
  const float u = clamp01(qzpc_ee_add(part, base));
  if (path_trace()) {
    qzpf_printf("%f %f %f  %f\n", 0, double(ld), double(lf), double(ratio), double(df));
    qzpf_printf("%f\n", 0, double(part));
    qzpf_printf("%f\n", 0, double(base));
    qzpf_printf("%f\n", 0, double(qzpc_ee_add(part, base)));
  }
  const SgV3d s = spline_at(spline, u);
  if (KwlnTask* m = task_at(w->projectionMarker)) Q_Draw_SetPointCenter(m, &s.x);
  if (KwlnTask* m = task_at(w->segmentStartMarker)) Q_Draw_SetPointCenter(m, &w->path[a].x);
  if (KwlnTask* m = task_at(w->segmentEndMarker)) Q_Draw_SetPointCenter(m, &w->path[b].x);
}

void destroy_task(GuestAddress& word) {
  if (KwlnTask* t = task_at(word)) kwlnTaskDestroyWithHierarchy(t);
  word = 0;
}

// What a camera file, a saved state or the camera resource sets.
struct CameraValues {
  float fov;
  const SgMatrix* matrix;
  int32_t type;
  SgV3d offset;
  float* radius;  // written back when the 50 rule applies
  float height;
};

void apply(const CameraValues& v, KwlnTask* typeController, bool fiftyRule) {
  SgCamera* camera = main_camera();
  if (camera) Q_View_SetFov(camera, v.fov);
  if (SgFrame* f = main_camera_frame(); f && v.matrix) qzsg_SgFrameTransform(f, v.matrix, CombineReplace);
  if (typeController) Q_FldCamera_SetType(typeController, v.type);
  KwlnTask* controller = field_controller();
  FldCameraWork* w = typeController ? work(typeController) : nullptr;
  float radius = *v.radius;
  if (fiftyRule && radius == 0.0f && !Q_Scene_IsRandomDungeonFloor()) {
    *v.radius = kDefaultRadius;
    radius = kDefaultRadius;
  }
  if (w) {
    w->offset = v.offset;
    w->radius = radius;
    w->height = v.height;
  }
  if (!controller) return;
  if (v.type == kFldCameraFollow || v.type == kFldCameraFixedHeading) {
    Q_FldCamera_RotateAroundUp(controller, 0.0f);
  } else if (v.type == kFldCameraFixedEye) {
    const SgV3d rig = *reinterpret_cast<const SgV3d*>(Q_FldCamera_GetPos(controller));
    aim_camera(rig);
  }
}

void apply_cmr(CmrFile* cmr) {
  CameraValues v{cmr->fov, &cmr->matrix, cmr->type, cmr->offset, &cmr->radius, cmr->height};
  apply(v, field_controller(), true);
}

// Mend: a camera file shorter than its 104 bytes is refused (the console read past it).
bool cmr_fits(const char* name, uint32_t size) {
  if (size >= sizeof(CmrFile)) return true;
  std::fprintf(stderr, "jqpc: field: %s is %u bytes, shorter than a camera file (%u); it is not used\n", name,
               size, static_cast<unsigned>(sizeof(CmrFile)));
  return false;
}

// Hands a camera file image over: to the outputs, or applied.
void take_cmr(void* image, SgMatrix* matrix, float* fov, int32_t* type, float* offset, float* radius, float* height) {
  auto* cmr = static_cast<CmrFile*>(image);
  if (!matrix) {
    apply_cmr(cmr);
    return;
  }
  std::memcpy(matrix, &cmr->matrix, sizeof(SgMatrix));
  *fov = cmr->fov;
  *type = cmr->type;
  std::memcpy(offset, &cmr->offset, sizeof(SgV3d));
  *radius = cmr->radius;
  *height = cmr->height;
}

bool scene_ids(int32_t* major, int32_t* minor) {
  const SceneInfo* s = MT_Scene_GetScene();
  if (!s) return false;
  *major = s->major;
  *minor = s->minor;
  return true;
}

void* pack_marker() { return qz_g2h(1); }

// A task with a zeroed work record of type T (engine memory), or null with nothing left behind.
template <typename T>
KwlnTask* create_task(KwlnTask* parent, const char* name, KwlnTaskUpdateFn update, KwlnTaskDestroyFn destroy) {
  auto* w = static_cast<T*>(sg_calloc(1, sizeof(T), kAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kTaskBase, name, update, destroy, w);
  if (!task) sg_free(w);
  return task;
}

}  // namespace

// ---- The controller ----

KwlnTask* Q_FldCamera_CreateFieldCameraControlerTask(KwlnTask* parent) {
  KwlnTask* task = create_task<FldCameraWork>(parent, "field camera controler", FldCamera_UpdateFieldCameraControlerTask,
                                              FldCamera_DestroyFieldCameraControlerTask);
  if (!task) return nullptr;
  FldCameraWork* w = work(task);
  void* rig = qzsg_SgFrameCreate();
  if (!rig) {
    kwlnTaskDestroyWithHierarchy(task);
    return nullptr;
  }
  w->rig = qz_h2g(rig);
  qzsg_SgFrameSetIdentity(rig);
  if (SgFrame* f = main_camera_frame()) {
    w->cameraParent = f->parent;
    if (SgFrame* p = frame_at(f->parent)) {
      qzsg_func_003e99a0(f);
      qzsg_SgFrameAddChild(p, static_cast<SgFrame*>(rig));
      qzsg_SgFrameAddChild(static_cast<SgFrame*>(rig), f);
    } else {
      Q_Assert(kSource, kNoParentLine);
    }
  }
  Q_Draw_CreateCylinderTask(task);
  return task;
}

int32_t Q_FldCamera_GetType(KwlnTask* task) { return work(task)->type; }

void Q_FldCamera_SetType(KwlnTask* task, int32_t type) {
  FldCameraWork* w = work(task);
  w->type = type;
  if (type == kFldCameraPath || type == kFldCameraPathMarkers) {
    void* spline = field_spline();
    if (!spline) return;
    for (int i = 0; i < kFldCameraPathPoints; ++i) w->path[i] = spline_at(spline, static_cast<float>(i) * 0.125f);
    if (!w->projectionMarker) {
      w->projectionMarker = g(Q_Draw_CreatePointTask(task));
      w->segmentStartMarker = g(Q_Draw_CreatePointTask(task));
      w->segmentEndMarker = g(Q_Draw_CreatePointTask(task));
    }
    SgV3d first{};
    func_0048d270(spline, 0, &first.x);
    if (KwlnTask* m = task_at(w->projectionMarker)) {
      Q_Draw_SetPointDrawEnabled(m, 1);
      Q_Draw_SetPointCenter(m, &first.x);
      Q_Draw_SetPointColor(m, kRed);
    }
    for (GuestAddress a : {w->segmentStartMarker, w->segmentEndMarker}) {
      if (KwlnTask* m = task_at(a)) {
        Q_Draw_SetPointDrawEnabled(m, 1);
        Q_Draw_SetPointColor(m, kBlue);
      }
    }
    return;
  }
  destroy_task(w->extraMarker);
  if (w->projectionMarker) {
    // Only the projection marker's word is cleared: it alone tells whether the markers exist.
    GuestAddress start = w->segmentStartMarker, end = w->segmentEndMarker;
    destroy_task(w->projectionMarker);
    destroy_task(start);
    destroy_task(end);
  }
}

float* Q_FldCamera_GetPos(KwlnTask* task) { return &frame_at(work(task)->rig)->modelling.pos.x; }

void Q_FldCamera_RotateAroundUp(KwlnTask* task, float degrees) {
  if (work(task)->type != kFldCameraFollow) return;
  turn_camera(degrees);
}

void Q_FldCamera_SetPlayerResrcByTypeid(KwlnTask* task, uint32_t resId) {
  if ((resId & kResTypeMask) != kResTypeChar) return;
  work(task)->followed = g(MT_Scene_GetRes(resId));
}

int32_t FldCamera_FindNearestPathPoint(KwlnTask* task) {
  const FldCameraWork* w = work(task);
  const SgV3d t = followed_position(w);
  float best = FLT_MAX;
  int32_t n = 0;
  for (int32_t i = 0; i < kFldCameraPathPoints; ++i) {
    const float d = length(sub(w->path[i], t));
    if (d < best) {
      best = d;
      n = i;
    }
  }
  return n;
}

GuestAddress FldCamera_UpdateFieldCameraControlerTask(KwlnTask* task) {
  FldCameraWork* w = work(task);
  if (!w->followed || w->suspend) return 0;
  switch (w->type) {
    case kFldCameraFollow:
    case kFldCameraFixedEye:
    case kFldCameraFixedHeading:
      follow(w);
      break;
    case kFldCameraPath:
      follow_path(task, w);
      break;
    default:
      break;
  }
  if (KwlnTask* c = cylinder_marker(task)) {
    Q_Draw_SetCylinderDrawEnabled(c, static_cast<int32_t>(w->flags >> 31));
    Q_Draw_SetCylinderCenter(c, Q_FldCamera_GetPos(task));
    Q_Draw_SetCylinderRadius(c, w->radius);
    Q_Draw_SetCylinderHeight(c, w->height);
  }
  return 0;
}
QZ_HOSTFN(FldCamera_UpdateFieldCameraControlerTask, "ip");

void FldCamera_DestroyFieldCameraControlerTask(KwlnTask* task) {
  FldCameraWork* w = work(task);
  // A controller whose rig could not be made never moved the camera frame.
  if (SgFrame* rig = frame_at(w->rig)) {
    SgFrame* f = main_camera_frame();
    if (f && f->parent) qzsg_func_003e99a0(f);
    if (rig->parent) qzsg_func_003e99a0(rig);
    qzsg_SgFrameDestroy(rig);
    if (SgFrame* p = frame_at(w->cameraParent); p && f) qzsg_SgFrameAddChild(p, f);
  }
  sg_free(w);
}
QZ_HOSTFN(FldCamera_DestroyFieldCameraControlerTask, "vp");

// ---- Rotation tasks ----

namespace {

float heading_of(const SgMatrix* m) {
  const float yaw = QDraw_MatrixYawDeg(m);
  return yaw < 0.0f ? qzpc_ee_add(yaw, 360.0f) : yaw;
}

// The task turning from the camera's heading to `target`, or null.
KwlnTask* create_rotation(KwlnTask* parent, int32_t duration, float (*target)(int32_t, const SgMatrix*),
                          int32_t argument) {
  const FldUnit* hero = fld_party_row(0);
  if (!hero->sceneRes) return nullptr;
  KwlnTask* task = create_task<FldCameraRotationWork>(parent, "field camera rotation",
                                                      Q_FldCamera_UpdateFieldCameraRotationTask,
                                                      Q_FldCamera_DestroyFieldCameraRotationTask);
  if (!task) return nullptr;
  auto* w = static_cast<FldCameraRotationWork*>(kwlnTaskGetWorkData(task));
  w->duration = duration;
  SgFrame* f = main_camera_frame();
  const float y = f ? heading_of(qzsg_SgFrameGetLTM(f)) : 0.0f;
  void* model = hero->model ? qz_g2h(hero->model) : nullptr;
  const float a = target(argument, model ? mdlGetMatrix(model) : nullptr);
  const float t = qzpc_ee_sub(a, y);
  const float u = y <= 180.0f ? qzpc_ee_sub(qzpc_ee_sub(a, y), 360.0f) : qzpc_ee_add(qzpc_ee_sub(a, y), 360.0f);
  w->totalAngle = func_0052e788(t) < func_0052e788(u) ? t : u;
  return task;
}

float to_hero_heading(int32_t angle, const SgMatrix* heroMatrix) {
  const float h = heading_of(heroMatrix);
  if (angle == -1) {
    if (h < 45.0f || h >= 315.0f) return 0.0f;
    if (h < 135.0f) return 90.0f;
    if (h < 225.0f) return 180.0f;
    return 270.0f;
  }
  float a = qzpc_ee_add(h, static_cast<float>(angle));
  while (a > 360.0f) a = qzpc_ee_sub(a, 360.0f);
  return a;
}

float to_heading(int32_t heading, const SgMatrix*) {
  float a = static_cast<float>(heading);
  while (a > 360.0f) a = qzpc_ee_sub(a, 360.0f);
  while (a < -360.0f) a = qzpc_ee_add(a, 360.0f);
  return a;
}

}  // namespace

KwlnTask* Q_FldCamera_CreateRotationToPlayerHeadingTask(KwlnTask* parent, int32_t duration, int32_t angle) {
  // A hero resource without a model gives no heading to turn to: no task, as without a hero.
  if (!fld_party_row(0)->model) return nullptr;
  return create_rotation(parent, duration, to_hero_heading, angle);
}

KwlnTask* Q_FldCamera_CreateRotationToHeadingTask(KwlnTask* parent, int32_t duration, int32_t heading) {
  return create_rotation(parent, duration, to_heading, heading);
}

GuestAddress Q_FldCamera_UpdateFieldCameraRotationTask(KwlnTask* task) {
  auto* w = static_cast<FldCameraRotationWork*>(kwlnTaskGetWorkData(task));
  if (w->state == 2) return kKwlnTaskEnd;
  const bool turns = controller_type(field_controller()) == kFldCameraFollow;
  if (w->state == 0) {
    if (turns) turn_camera(w->initialAngle);
    w->state = 1;
  }
  if (w->counter < 2 * w->duration) {
    w->counter += qz_dt < 0.75f ? 1 : 2;
    const float x = static_cast<float>(w->counter) * 0.5f * qzpc_ee_float(kHalfPiBits);
    const float s = func_0052e878(qzpc_ee_div(x, static_cast<float>(w->duration)));
    if (turns) turn_camera(w->totalAngle * qzpc_ee_sub(s, w->eased));
    w->eased = s;
  } else {
    w->state = 2;
  }
  return 0;
}
QZ_HOSTFN(Q_FldCamera_UpdateFieldCameraRotationTask, "ip");

void Q_FldCamera_DestroyFieldCameraRotationTask(KwlnTask* task) { sg_free(kwlnTaskGetWorkData(task)); }
QZ_HOSTFN(Q_FldCamera_DestroyFieldCameraRotationTask, "vp");

// ---- Camera files ----

void* Q_FldCamera_RequestCmr() {
  int32_t major, minor;
  if (!scene_ids(&major, &minor) || major == -1) return nullptr;
  if (Q_Fldrc_GetFldPacCdvd()) return pack_marker();
  char path[64];
  std::snprintf(path, sizeof path, "field/env/f%03d_%03d.CMR", major, minor);
  return H_Cdvd_FileExists(path) ? H_Cdvd_Request(path, 0) : nullptr;
}

int32_t Q_FldCamera_ReadCmr(void* request, SgMatrix* matrix, float* fov, int32_t* type, float* offset, float* radius,
                            float* height) {
  if (!request) return 1;
  int32_t major = 0, minor = 0;
  scene_ids(&major, &minor);
  if (request == pack_marker() || Q_Fldrc_GetFldPacCdvd()) {
    // Mend: a disc request met while a pack is loaded is dropped rather than kept for ever.
    if (request != pack_marker()) H_Cdvd_Destroy(static_cast<HCdvdRequest*>(request));
    char path[64];
    std::snprintf(path, sizeof path, "field/pack/f%03d_%03d.CMR", major, minor);
    uint32_t size = 0;
    void* image = H_Cdvd_CacheFindFile(path, &size);
    if (image && cmr_fits(path, size)) take_cmr(image, matrix, fov, type, offset, radius, height);
    return 1;
  }
  auto* r = static_cast<HCdvdRequest*>(request);
  // Mend: a failed request ends the wait too (no camera file is taken); it never loads.
  if (!cdvd::request_ended(r)) return 0;
  if (r->state == kCdvdDone && r->data) {
    char path[64];
    std::snprintf(path, sizeof path, "field/env/f%03d_%03d.CMR", major, minor);
    if (cmr_fits(path, r->size)) take_cmr(qz_g2h(r->data), matrix, fov, type, offset, radius, height);
  }
  H_Cdvd_Destroy(r);
  return 1;
}

void FldCamera_ApplyCmr(void* image) { apply_cmr(static_cast<CmrFile*>(image)); }

void Q_FldCamera_SaveCmr(void* state, KwlnTask* controller) {
  FldCameraState s{};
  if (SgFrame* f = main_camera_frame()) s.matrix = f->modelling;
  if (SgCamera* camera = main_camera()) s.fov = Q_View_GetFov(camera);
  const FldCameraWork* w = work(controller);
  s.type = w->type;
  s.offset = w->offset;
  s.radius = w->radius;
  s.height = w->height;
  std::memcpy(state, &s, sizeof s);
}

void Q_FldCamera_RestoreCmr(KwlnTask* controller, const void* state) {
  FldCameraState s;
  std::memcpy(&s, state, sizeof s);
  CameraValues v{s.fov, &s.matrix, s.type, s.offset, &s.radius, s.height};
  apply(v, controller, false);
}

int32_t Q_FldCamera_ApplySceneCameraResource() {
  SceneRes* r = MT_Scene_GetResListHead(kResFldCamera);
  if (!r) return 0;
  SgMatrix m;
  const SgMatrix* matrix = nullptr;
  if (const GuestAddress source = res_word(r, scene_res::kCamMatrix)) {
    qzsg_SgMatrixOrthoNormalize(&m, qz_guest_ptr<SgMatrix>(source));
    matrix = &m;
  }
  const SgV3d offset = *reinterpret_cast<const SgV3d*>(&res_float(r, scene_res::kCamVector));
  CameraValues v{res_float(r, scene_res::kCamFloat), matrix, static_cast<int32_t>(res_word(r, scene_res::kCamInt)),
                 offset, &res_float(r, scene_res::kCamFloat2), res_float(r, scene_res::kCamFloat3)};
  apply(v, field_controller(), true);
  return 1;
}

// ---- The opmap table ----

void Q_FldCamera_LoadOpmap() {
  // Mend: a missing table is reported and the word left 0; the console read a null request.
  if (!H_Cdvd_FileExists(kOpmapPath)) {
    std::fprintf(stderr, "jqpc: field: %s is missing; it is not loaded\n", kOpmapPath);
    return;
  }
  HCdvdRequest* r = H_Cdvd_Request(kOpmapPath, 0);
  if (!r) {
    std::fprintf(stderr, "jqpc: field: %s cannot be requested; it is not loaded\n", kOpmapPath);
    return;
  }
  H_Cdvd_ReadSync(r);
  if (r->state == kCdvdDone && r->data) {
    // Mend: the block holds at least the eight majors' blocks (zeroed past a short file), so the
    // floor map's reads stay inside it.
    const uint32_t blockSize = r->size > kOpmapTableSize ? r->size : kOpmapTableSize;
    if (void* buffer = sg_calloc(1, blockSize, kAllocHint)) {
      std::memcpy(buffer, qz_g2h(r->data), r->size);
      qz_guest_write32(kFldOpmapTable, qz_h2g(buffer));
    }
  } else {
    std::fprintf(stderr, "jqpc: field: %s could not be read; it is not loaded\n", kOpmapPath);
  }
  H_Cdvd_Destroy(r);
}

// ---- What the field root calls ----

KwlnTask* Q_FldCamera_CreateTask(KwlnTask* parent) {
  KwlnTask* controller = Q_FldCamera_CreateFieldCameraControlerTask(parent);
  // The camera resource's type goes to the controller in FldState.
  fld_state()->cameraTask = g(controller);
  Q_FldCamera_ApplySceneCameraResource();
  return controller;
}

void Q_FldCamera_FollowHero() {
  const FldUnit* hero = fld_party_row(0);
  KwlnTask* controller = field_controller();
  if (!hero->sceneRes || !controller) return;
  Q_FldCamera_SetPlayerResrcByTypeid(controller, qz_guest_ptr<SceneRes>(hero->sceneRes)->resID);
  Q_FldCamera_CreateRotationToPlayerHeadingTask(task_at(fld_state()->rootTask), 1, -1);
}
