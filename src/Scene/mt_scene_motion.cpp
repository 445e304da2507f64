// Motions of model resources (changed at once or queued), footsteps and the floor material
// under a position.
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Scene/mt_scene_func.h"
#include "Scene/scene_internal.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

using namespace scene;
using namespace scene_res;

namespace {

// Starts or queues motions on model resources, times their footsteps and finds the floor material
// that picks the step sound. An immediate change drives the model and drops the queued flag; a
// queued one is only stored in the record and flagged. Setting footsteps arms the record, and the
// timer then plays steps while the watched flag holds, asking for the material at the record's
// position for each one.
constexpr uint32_t kFootstepBytes = 10;  // mode to start delay

// The motion slot of the types that queue motions, 0 for the others.
uint32_t motion_slot(int type) {
  switch (type) {
    case kResModelChar:
    case kResModelNpc: return kMotionSlotCharNpc;
    case kResModelUnk: return kMotionSlotUnk;
    default: return 0;
  }
}

uint32_t npc_model_id(uint32_t index) { return 0x0C00 | (index & kSceneResIndexMask); }

}  // namespace

int32_t MT_Scene_ChangeResMotion(SceneRes* record, int32_t group, int32_t motion, int32_t blend, int32_t loop,
                                 int32_t start, float speed) {
  if (!record) return 0;
  uint32_t offset;
  switch (scene_res_type(record->resID)) {
    case kResModelChar:
    case kResModelNpc: offset = kModelCharNpc; break;
    case kResModelUnk: offset = kModelUnk; break;
    case kResModelFld: offset = kModelFld; break;
    default: return 0;
  }
  const SceneCalls& c = scene_calls();
  void* model = res_object(record, offset);
  // Departure: a resource without a model plays nothing (the entry check needs a model).
  if (model && !c.mdl_anim_is_placeholder(model, group, motion)) {
    c.mdl_anim_set_speed(model, group, speed);
    c.mdl_anim_set(model, group, motion, blend, loop == 1 ? 1 : 0);
    // Set after the motion so that the time applies to the new one.
    if (start > 0) c.mdl_anim_set_time(model, group, static_cast<float>(start));
    qzpf_printf("motion change hModel=%x,groupno=%d minorno=%d\n", 0, qz_h2g(model), group, motion);
  }
  // Cleared even when there is no model or only a placeholder motion: whatever was queued is
  // dropped, and the call still returns 1.
  record->flags &= ~kResFlagMotionQueued;
  return 1;
}
QZ_NATIVE_NOSIG(0x3B8FF0, MT_Scene_ChangeResMotion);

int32_t MT_Scene_ChangeResMotionById(uint32_t resId, int32_t group, int32_t motion, int32_t blend, int32_t loop,
                                     int32_t start, float speed) {
  SceneRes* r = MT_Scene_GetRes(resId);
  return r ? MT_Scene_ChangeResMotion(r, group, motion, blend, loop, start, speed) : 0;
}
QZ_NATIVE_NOSIG(0x3B91C0, MT_Scene_ChangeResMotionById);

int32_t MT_Scene_QueueResMotion(SceneRes* record, int32_t group, int32_t motion, int32_t blend, int32_t loop,
                                int32_t start, float speed) {
  if (!record) return 0;
  const uint32_t slot = motion_slot(scene_res_type(record->resID));
  if (!slot) return 0;
  // Six words from the slot on, group at +0 to speed at +20. There is room for one motion, so a
  // second call replaces the first.
  res_word(record, slot) = static_cast<uint32_t>(group);
  res_word(record, slot + 4) = static_cast<uint32_t>(motion);
  res_word(record, slot + 8) = static_cast<uint32_t>(blend);
  res_word(record, slot + 12) = static_cast<uint32_t>(loop);
  res_word(record, slot + 16) = static_cast<uint32_t>(start);
  res_float(record, slot + 20) = speed;
  record->flags |= kResFlagMotionQueued;
  return 1;
}
QZ_NATIVE_NOSIG(0x3B9260, MT_Scene_QueueResMotion);

int32_t MT_Scene_QueueResMotionById(uint32_t resId, int32_t group, int32_t motion, int32_t blend, int32_t loop,
                                    int32_t start, float speed) {
  SceneRes* r = MT_Scene_GetRes(resId);
  return r ? MT_Scene_QueueResMotion(r, group, motion, blend, loop, start, speed) : 0;
}
QZ_NATIVE_NOSIG(0x3B9320, MT_Scene_QueueResMotionById);

void MT_Scene_SetResMotionSlot(uint32_t npcIndex, int32_t motion, int32_t blend, int32_t nextMotion,
                               int32_t nextBlend) {
  SceneRes* r = MT_Scene_GetRes(npc_model_id(npcIndex));
  if (!r) return;
  // Cut to 16 bits with sign, so a next motion passed as 0xFFFF becomes -1 and means none.
  const int32_t m = static_cast<int16_t>(motion);
  const int32_t next = static_cast<int16_t>(nextMotion);
  const int32_t nb = static_cast<int16_t>(nextBlend);
  if (next != -1) {
    // The order matters: the change clears the queued flag, so queuing first would lose the next
    // motion. The first motion plays without looping here; with no next one it loops itself.
    MT_Scene_ChangeResMotion(r, 0, m, blend, 0, 0, 1.0f);
    MT_Scene_QueueResMotion(r, 0, next, nb, 1, 0, 1.0f);
  } else {
    MT_Scene_ChangeResMotion(r, 0, m, blend, 1, 0, 1.0f);
  }
}
QZ_NATIVE(0x3B93C0, MT_Scene_SetResMotionSlot, "viiiii");

int32_t MT_Scene_SetResFootsteps(uint32_t resId, int32_t mode, int32_t soundSet, int32_t interval, int32_t delay) {
  SceneRes* r = MT_Scene_GetRes(resId);
  if (!r) return 0;
  // Zeroed first so that the bytes the four assignments do not cover start at 0.
  std::memset(&r->stepMode, 0, kFootstepBytes);
  r->stepMode = static_cast<uint8_t>(mode);
  r->stepSet = static_cast<uint8_t>(soundSet);
  r->stepInterval = static_cast<uint16_t>(interval);
  r->stepDelay = static_cast<uint16_t>(delay);
  return 1;
}
QZ_NATIVE(0x3BB1D0, MT_Scene_SetResFootsteps, "iiiiii");

void sceneUpdateFootstep(SceneRes* record) {
  const int32_t m = MT_Scene_GetFloorMaterial(record->pos);
  // Each material has four step sounds in a row: material 2 with step 3 gives 11, after which the
  // step wraps to 0.
  scene_calls().snd_start_stream(0, record->stepSet, 1, m * 4 + record->stepNumber);
  record->stepNumber = record->stepNumber >= 3 ? 0 : record->stepNumber + 1;
}

void scene::scene_footstep_timer(SceneRes* r, uint32_t step) {
  // Mode 1 watches moving, other modes rotating. When the flag drops, one last step plays even if
  // step is 0 or some delay is left.
  const uint32_t watched = r->stepMode == 1 ? kResFlagMoving : kResFlagRotating;
  if (!(r->flags & watched)) {
    r->stepMode = 0;
    sceneUpdateFootstep(r);  // the closing step
    return;
  }
  // Only zero or not matters; the timer advances by one per call whatever the size of step.
  if (step == 0) return;
  if (r->stepDelay > 0) {
    --r->stepDelay;
    return;
  }
  // A step sounds at counter 0, so interval 3 plays on every third call. Interval 0 plays a single
  // step and ends the mode.
  if (r->stepCounter == 0) sceneUpdateFootstep(r);
  ++r->stepCounter;
  if (r->stepCounter >= r->stepInterval) {
    if (r->stepInterval == 0) r->stepMode = 0;
    else r->stepCounter = 0;
  }
}

int32_t MT_Scene_GetFloorMaterial(const float* position) {
  const SceneInfo* s = info();
  // Departure: without a scene (major -1) there is no table to read.
  if (s->major < 0) return 0;
  const GuestAddress table = qz_guest_read32(kSceneFloorTables + 4 * static_cast<uint32_t>(s->major));
  if (!table) return 0;
  int32_t index = s->minor;
  // For these majors the minors from 50 on are counted from 1 again: minor 50 reads entry 1, minor
  // 57 entry 8.
  if (s->major >= 20 && s->major <= 28 && s->minor >= 50) index -= 49;
  const int32_t fallback = *qz_guest_ptr<uint8_t>(table + static_cast<uint32_t>(index));
  const SceneCalls& c = scene_calls();
  const float* up = guest_vec(kSceneFloorUp);
  for (SceneRes* r = MT_Scene_GetResListHead(kResFloorMaterial); r; r = scene_res_at(r->next)) {
    const float* corner = &res_float(r, kHitCorners);
    // The four corners form two triangles that share the edge between the second and third corner.
    const float* triangles[2][3] = {{corner, corner + 3, corner + 6}, {corner + 3, corner + 6, corner + 9}};
    for (const auto& t : triangles) {
      if (!c.point_in_triangle(position, t[0], t[1], t[2], up)) continue;
      // The height must lie strictly within 100 of the triangle's first corner: a corner at 250
      // accepts heights between 150 and 350, which keeps floors on other levels out. The first
      // match in the list wins.
      if (sub(t[0][1], 100.0f) < position[1] && position[1] < add(t[0][1], 100.0f))
        return static_cast<int32_t>(res_word(r, kHitMaterial));
    }
  }
  return fallback;
}
QZ_NATIVE(0x3BAA70, MT_Scene_GetFloorMaterial, "ip");
