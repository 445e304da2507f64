// "trans wall CTL": every frame, short segments from the camera towards the followed unit are
// tested against the visible field models and the atomics of the visible rooms; what hides the
// unit fades out ("RMD fade CTL" for a model, "atomic fade CTL" for one room atomic) and fades
// back in after 12 clear frames.
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/q_clump.h"
#include "Harlow/Field/q_fldTransWall.h"
#include "Harlow/Field/q_fldrc.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kCtlName = "trans wall CTL";
constexpr const char* kRmdFadeName = "RMD fade CTL";
constexpr const char* kAtomicFadeName = "atomic fade CTL";
constexpr float kTargetRaise = 60.0f, kSideOffset = 100.0f;
constexpr int32_t kClearFramesBeforeFadeIn = 11;
constexpr int32_t kFadeOutFrames = 5, kFadeInFrames = 10;

bool main_camera_matrix(SgMatrix* out) {
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  if (!camera || !camera->frame) return false;
  *out = *qzsg_SgFrameGetLTM(qz_g2h(camera->frame));
  return true;
}

const FldTransWallCalls kCalls = {main_camera_matrix, Q_FldFrame_FindTransWallsInClump,
                                  Q_FldFrame_FindTransWallsInAtomic, func_001a01c0};
const FldTransWallCalls* sCalls = &kCalls;

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
template <class T>
T& word(GuestAddress record, uint32_t offset) {
  return *qz_guest_ptr<T>(record + offset);
}

bool field_is_major(int32_t major, int32_t minor = -1) {
  const SceneInfo* s = MT_Scene_GetScene();
  return s && s->major == major && (minor < 0 || s->minor == minor);
}

// ---- The fades ----

KwlnTask* start_fade(KwlnTask* parent, bool rmd, GuestAddress target, float goal, int32_t frames, float from) {
  auto* w = static_cast<FldTransWallFadeWork*>(sg_calloc(1, sizeof(FldTransWallFadeWork), 0));
  if (!w) return nullptr;
  w->target = target;
  if (rmd) w->resId = qz_guest_ptr<SceneRes>(target)->resID;
  w->framesLeft = frames;
  w->goal = goal;
  w->value = from;
  KwlnTask* task =
      rmd ? kwlnTaskCreateWithAutoPriority(parent, kFldTransWallFadePriority, kRmdFadeName,
                                           Q_FldDungeon_UpdateRmdFadeCtlTask, Q_FldDungeon_DestroyRmdFadeCtlTask, w)
          : kwlnTaskCreateWithAutoPriority(parent, kFldTransWallFadePriority, kAtomicFadeName,
                                           Q_FldDungeon_UpdateAtomicFadeCtlTask,
                                           Q_FldDungeon_DestroyAtomicFadeCtlTask, w);
  // Mend: a task the game heap cannot hold leaves no work block behind.
  if (!task) sg_free(w);
  return task;
}

// One step of a fade in state 0: the new value (state 1 once the frames have run out).
float fade_step(FldTransWallFadeWork* w) {
  if (w->framesLeft <= 0) {
    w->value = w->goal;
    w->state = 1;
  } else {
    w->value = qzpc_ee_sub(w->value, qzpc_ee_div(qzpc_ee_sub(w->value, w->goal), static_cast<float>(w->framesLeft)));
    --w->framesLeft;
  }
  return w->value;
}

// Whether a fade's target still belongs to the scene: the field tears the scene and the room
// models down in the same update that ends the control task, and objects leave the scene while
// their fades run. An RMD fade's model resource is the scene's resource of its id, when that is
// still the record it started on; null when it is gone.
SceneRes* rmd_target(const FldTransWallFadeWork* w) {
  if (!w->target) return nullptr;
  SceneRes* r = MT_Scene_GetRes(w->resId);
  return r && qz_h2g(r) == w->target ? r : nullptr;
}
// f(record, list index) for every record of the three lists of every part of the rooms.
template <class F>
void for_room_records(bool visibleOnly, F f) {
  for (SceneRes* r = MT_Scene_GetResListHead(kResFld); r; r = scene_res_at(r->next)) {
    if (visibleOnly && !(r->flags & kSceneResVisible)) continue;
    const FldRc* room = fldrc_at(res_word(r, scene_res::kFldResource));
    if (!room) continue;
    // Guard: a part count beyond the record's table reads no further than the table.
    const int32_t parts = room->clumpCount < kFldRcExtraClumps ? room->clumpCount : kFldRcExtraClumps;
    for (int32_t p = 0; p < parts; ++p) {
      const GuestAddress part = room->clumpBuckets[p];
      if (!part) continue;
      for (int l = 0; l < 3; ++l)
        for (GuestAddress n = word<GuestAddress>(part, kFldRoomAtomicLists[l]); n;
             n = word<GuestAddress>(n, kFldAtomicNext))
          f(n, l);
    }
  }
}
bool room_record_in_scene(GuestAddress record) {
  bool found = false;
  for_room_records(false, [&](GuestAddress n, int) { found = found || n == record; });
  return found;
}

void* model_of_res(GuestAddress res) {
  const GuestAddress m = word<GuestAddress>(res, scene_res::kModelFld);
  return m ? qz_g2h(m) : nullptr;
}

// The RMD fade's store: the alpha byte into the model's colour and value / 255 into the alpha of
// every atomic record of the model.
void set_model_alpha(void* model, float value) {
  uint8_t rgba[4];
  std::memcpy(rgba, mdlGetColor(model), 4);
  rgba[3] = static_cast<uint8_t>(qzpc_ee_ftoi(value));
  mdlSetColor(model, rgba);
  const float alpha = qzpc_ee_div(value, 255.0f);
  const MdlModel* m = mdl_at(qz_h2g(model));
  if (m->buckets) {
    const auto* b = qz_guest_ptr<ClumpDrawBuckets>(m->buckets);
    for (GuestAddress head : b->lists)
      for (GuestAddress n = head; n; n = word<GuestAddress>(n, kFldAtomicNext)) word<float>(n, kFldAtomicAlpha) = alpha;
  }
}

// ---- The control update ----

struct Segments {
  float e[3], t[3], ePlus[3], eMinus[3];
};
void seg(float* out, const float* a, const float* b) {
  std::memcpy(out, a, 12);
  std::memcpy(out + 3, b, 12);
}

void test_models(KwlnTask* task, const Segments& s, FldTransWallList* list) {
  for (SceneRes* r = MT_Scene_GetResListHead(kResModelFld); r; r = scene_res_at(r->next)) {
    if (!(r->flags & kSceneResVisible)) continue;
    void* model = res_object(r, scene_res::kModelFld);
    // Guard: a resource without a model has nothing to test or fade.
    if (!model) continue;
    const GuestAddress clump = mdlGetClump(qz_h2g(model));
    std::memset(list, 0, sizeof *list);
    uint8_t value[16] = {};
    float segment[6];
    seg(segment, s.ePlus, s.t);
    sCalls->find_in_clump(clump, value, segment, list);
    seg(segment, s.eMinus, s.t);
    sCalls->find_in_clump(clump, value, segment, list);
    const uint8_t alpha = mdlGetColor(model)[3];
    uint32_t& fade = res_word(r, kFldModelFadeTask);
    int32_t& clear = reinterpret_cast<int32_t&>(res_word(r, kFldModelClearFrames));
    const GuestAddress res = qz_h2g(r);
    if (list->materialCount == 0) {
      if (fade || alpha != 0) continue;
      if (clear >= kClearFramesBeforeFadeIn) {
        start_fade(task, true, res, 255.0f, kFadeInFrames, 0.0f);
        clear = 0;
      } else {
        ++clear;
      }
    } else {
      if (!fade && alpha == 255) {
        KwlnTask* f = start_fade(task, true, res, 0.0f, kFadeOutFrames, 255.0f);
        fade = f ? qz_h2g(f) : 0;
      }
      clear = 0;
    }
  }
}

void test_record(KwlnTask* task, GuestAddress record, bool firstList, const Segments& s, FldTransWallList* list) {
  std::memset(list, 0, sizeof *list);
  const GuestAddress* r = qz_guest_ptr<GuestAddress>(record);
  float segment[6];
  auto search = [&](const float* a, const float* b) {
    seg(segment, a, b);
    sCalls->find_in_atomic(r, segment, list);
  };
  search(s.ePlus, s.t);
  search(s.t, s.ePlus);
  search(s.eMinus, s.t);
  search(s.t, s.eMinus);
  if (firstList) {
    if (!sCalls->in_tower()) search(s.e, s.t);
    if (field_is_major(35)) search(s.ePlus, s.eMinus);
  }
  const float alpha = word<float>(record, kFldAtomicAlpha);
  uint32_t& fade = word<uint32_t>(record, kFldAtomicFadeTask);
  int32_t& clear = word<int32_t>(record, kFldAtomicClearFrames);
  if (list->atomicCount == 0) {
    if (fade || alpha != 0.0f) return;
    if (clear >= kClearFramesBeforeFadeIn) {
      start_fade(task, false, record, 1.0f, kFadeInFrames, 0.0f);
      fade = 0;
      clear = 0;
    } else {
      ++clear;
    }
  } else {
    if (!fade && alpha == 1.0f) {
      KwlnTask* f = start_fade(task, false, record, 0.0f, kFadeOutFrames, 1.0f);
      fade = f ? qz_h2g(f) : 0;
    }
    clear = 0;
  }
}

void test_rooms(KwlnTask* task, const Segments& s, FldTransWallList* list) {
  for_room_records(true, [&](GuestAddress n, int l) {
    if (word<int32_t>(n, kFldAtomicTestFlag) != 0) test_record(task, n, l == 0, s, list);
  });
}

}  // namespace

void Q_FldDungeon_UseTransWallCalls(const FldTransWallCalls* calls) { sCalls = calls ? calls : &kCalls; }

KwlnTask* Q_FldDungeon_CreateTransWallCtlTask(KwlnTask* parent, GuestAddress controller) {
  auto* w = static_cast<FldTransWallCtlWork*>(sg_calloc(1, sizeof(FldTransWallCtlWork), 0));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kFldTransWallCtlPriority, kCtlName,
                                                  Q_FldDungeon_UpdateTransWallCtlTask,
                                                  Q_FldDungeon_DestroyTransWallCtlTask, w);
  // Mend: as for the fades, no work block outlives a task that could not be made.
  if (!task) {
    sg_free(w);
    return nullptr;
  }
  Q_FldDungeon_SetTransWallCollisionTask(task, controller);
  return task;
}

void Q_FldDungeon_SetTransWallCollisionTask(KwlnTask* task, GuestAddress controller) {
  auto* w = task ? static_cast<FldTransWallCtlWork*>(kwlnTaskGetWorkData(task)) : nullptr;
  if (w) w->controller = controller;
}

GuestAddress Q_FldDungeon_UpdateTransWallCtlTask(KwlnTask* task) {
  auto* w = static_cast<FldTransWallCtlWork*>(kwlnTaskGetWorkData(task));
  if (!w || w->state == 1) return kKwlnTaskEnd;
  KwlnTask* ctl = task_at(w->controller);
  // Guard: without a followed controller there is no target to keep in view.
  if (!ctl) return 0;
  Segments s;
  Q_FldFrame_CtlGetPos(s.t, ctl);
  s.t[1] = qzpc_ee_add(s.t[1], qzpc_ee_add(Q_FldFrame_CtlGetSphereCollisRadius(ctl), kTargetRaise));
  SgMatrix camera;
  if (!sCalls->camera_matrix(&camera)) return 0;
  std::memcpy(s.e, &camera.pos, 12);
  SgV3d right;
  qzsg_SgV3dNormalize(&right, &camera.right);
  const float r100[3] = {right.x * kSideOffset, right.y * kSideOffset, right.z * kSideOffset};
  for (int i = 0; i < 3; ++i) {
    s.ePlus[i] = qzpc_ee_add(s.e[i], r100[i]);
    s.eMinus[i] = qzpc_ee_sub(s.e[i], r100[i]);
  }
  if (field_is_major(24, 50)) return 0;
  if (s.e[0] == s.t[0] && s.e[1] == s.t[1] && s.e[2] == s.t[2]) return 0;
  FldTransWallList list;
  test_models(task, s, &list);
  test_rooms(task, s, &list);
  return 0;
}
QZ_HOSTFN(Q_FldDungeon_UpdateTransWallCtlTask, "ip");

void Q_FldDungeon_DestroyTransWallCtlTask(KwlnTask* task) {
  // Mend: the 1-frame fades that brought the hidden models back outlived the control task and the
  // scene it is ended with; the transparent models get their full alpha here directly, as such a
  // fade's one step would give them.
  for (SceneRes* r = MT_Scene_GetResListHead(kResModelFld); r; r = scene_res_at(r->next)) {
    if (!(r->flags & kSceneResVisible)) continue;
    void* model = res_object(r, scene_res::kModelFld);
    if (model && mdlGetColor(model)[3] == 0) set_model_alpha(model, 255.0f);
  }
  sg_free(kwlnTaskGetWorkData(task));
  kwlnTaskSetWorkData(task, nullptr);
}
QZ_HOSTFN(Q_FldDungeon_DestroyTransWallCtlTask, "vp");

GuestAddress Q_FldDungeon_UpdateRmdFadeCtlTask(KwlnTask* task) {
  auto* w = static_cast<FldTransWallFadeWork*>(kwlnTaskGetWorkData(task));
  if (!w || w->state == 1) return kKwlnTaskEnd;
  // Mend: a fade whose model resource is gone (a treasure chest opened, the scene torn down) wrote
  // into the freed block until its frames ran out; it ends at once.
  const SceneRes* r = rmd_target(w);
  void* model = r ? model_of_res(w->target) : nullptr;
  if (!model) {
    w->state = 1;
    return kKwlnTaskEnd;
  }
  set_model_alpha(model, fade_step(w));
  return 0;
}
QZ_HOSTFN(Q_FldDungeon_UpdateRmdFadeCtlTask, "ip");

void Q_FldDungeon_DestroyRmdFadeCtlTask(KwlnTask* task) {
  auto* w = static_cast<FldTransWallFadeWork*>(kwlnTaskGetWorkData(task));
  // Mend: a target gone with the scene is not written.
  if (w && rmd_target(w)) word<uint32_t>(w->target, kFldModelFadeTask) = 0;
  sg_free(w);
  kwlnTaskSetWorkData(task, nullptr);
}
QZ_HOSTFN(Q_FldDungeon_DestroyRmdFadeCtlTask, "vp");

GuestAddress Q_FldDungeon_UpdateAtomicFadeCtlTask(KwlnTask* task) {
  auto* w = static_cast<FldTransWallFadeWork*>(kwlnTaskGetWorkData(task));
  if (!w || w->state == 1) return kKwlnTaskEnd;
  const float value = fade_step(w);
  if (w->target) word<float>(w->target, kFldAtomicAlpha) = value;
  return 0;
}
QZ_HOSTFN(Q_FldDungeon_UpdateAtomicFadeCtlTask, "ip");

void Q_FldDungeon_DestroyAtomicFadeCtlTask(KwlnTask* task) {
  auto* w = static_cast<FldTransWallFadeWork*>(kwlnTaskGetWorkData(task));
  // Mend: a record gone with its room is not written.
  if (w && w->target && room_record_in_scene(w->target)) word<uint32_t>(w->target, kFldAtomicFadeTask) = 0;
  sg_free(w);
  kwlnTaskSetWorkData(task, nullptr);
}
QZ_HOSTFN(Q_FldDungeon_DestroyAtomicFadeCtlTask, "vp");
