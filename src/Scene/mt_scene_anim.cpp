// Timed jobs of scene resources (moves, paths, rotations, scales, fades, fields of view) and the
// per-frame update that advances them.
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Kernel/process.h"
#include "Scene/mt_scene_func.h"
#include "Scene/scene_internal.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

using namespace scene;
using namespace scene_res;

namespace {

// Clears every timed job at once: 0xFC00 covers bits 10 to 15, so besides the field of view, fade
// and scale bits it also drops a queued motion. The active, held and fast-forward bits lie outside
// the mask and survive a stop.
constexpr uint32_t kStopMask = kResFlagMoving | kResFlagRotating | kResFlagPathLoop | 0xFC00;

float f_of(uint32_t n) { return static_cast<float>(n); }
float f_of(int32_t n) { return static_cast<float>(n); }
// Path jobs keep float bit patterns in moveProgress and moveLength, while timed moves keep plain
// frame counts in the same fields. These two helpers convert the path form; f_of converts the
// counts. Mixing them up would turn a length of 1.0 into a huge frame count.
float as_float(uint32_t pattern) { return qzpc_ee_float(pattern); }
uint32_t as_pattern(float f) { return qzpc_ee_bits(f); }

void apply_position(SceneRes* r) { MT_Scene_ApplyResTransform(r, r->pos, nullptr, nullptr); }
void apply_rotation(SceneRes* r) { MT_Scene_ApplyResTransform(r, nullptr, r->rot, nullptr); }
void apply_scale(SceneRes* r) { MT_Scene_ApplyResTransform(r, nullptr, nullptr, r->scale); }

void begin_move_flags(SceneRes* r, const float* target) {
  // The loop bit is dropped so that a straight move started over a looping path does not inherit
  // it. The start point is the current position, so a new move takes over from wherever the old
  // one had got to.
  r->flags = (r->flags & ~(kResFlagMoving | kResFlagPathLoop)) | kResFlagMoving;
  std::memcpy(r->moveStart, r->pos, 12);
  std::memcpy(r->moveTarget, target, 12);
}

// The eased value of kinds 1 to 5; kind 0 (and kinds past the curves) run straight.
float eased(uint8_t kind, float duration, float elapsed) {
  // Callers divide the whole change by the duration and multiply by this result, so it stands in
  // for elapsed frames and is not a 0 to 1 fraction.
  return kind >= 1 && kind <= 5 ? MT_Scene_EvalEasing(kind, duration, elapsed) : elapsed;
}

void update_path(SceneRes* r, uint32_t step) {
  const auto* path = qz_guest_ptr<const ScenePath>(r->path);
  // Both start as the current placement, so they already hold usable values when there is no path
  // block to sample.
  float position[3], rotation[3];
  std::memcpy(position, r->pos, 12);
  std::memcpy(rotation, r->rot, 12);
  // Departure: a path job without a block (its allocation failed) samples nothing.
  if (r->path) MT_Scene_SamplePath(path, as_float(r->moveProgress), as_float(r->moveLength), position, rotation);
  float progress = as_float(r->moveProgress);
  const float length = as_float(r->moveLength);
  // The sample above used the progress from before this step, so the end is noticed one update
  // after progress reaches it. A loop subtracts the length and keeps the overshoot: with length 10
  // and speed 4, progress runs 0, 4, 8, 12, then 12 - 10 + 4 = 6.
  if (length <= progress) {
    if (!(r->flags & kResFlagPathLoop)) r->flags &= ~(kResFlagMoving | kResFlagPathLoop);
    else progress = sub(progress, length);
  }
  std::memcpy(r->pos, position, 12);
  // Adding the speed once per frame makes a fast-forward of several frames accumulate by the same
  // additions as single updates. A step of 0 leaves progress where it is.
  for (uint32_t i = 0; i < step; ++i) progress = add(progress, r->moveSpeed);
  r->moveProgress = as_pattern(progress);
  apply_position(r);
  // A held resource still gets its position from the path but keeps its own rotation.
  if (!(r->flags & kResFlagHeld)) {
    std::memcpy(r->rot, rotation, 12);
    apply_rotation(r);
  }
}

void update_timed_move(SceneRes* r, uint32_t step) {
  // A move of zero frames arrives at once; this branch also keeps the division by length below
  // from dividing by zero.
  if (r->moveLength == 0) {
    std::memcpy(r->pos, r->moveTarget, 12);
    r->flags &= ~kResFlagMoving;
    qzpf_printf("move length0  end=%d\n", 0, r->flags);
  } else {
    const float length = f_of(r->moveLength);
    const float progress = f_of(r->moveProgress);
    const float f = eased(r->moveEase, length, progress);
    // Each axis is recomputed from the fixed start point, so rounding does not build up. From 0 to
    // 8 in 4 frames without easing, successive updates give 0, 2, 4, 6 and 8; the fifth one also
    // ends the job.
    for (int a = 0; a < 3; ++a)
      r->pos[a] = add(r->moveStart[a], mul(div(sub(r->moveTarget[a], r->moveStart[a]), length), f));
    if (r->moveProgress < static_cast<uint32_t>(r->moveLength)) {
      r->moveProgress += step;
    } else {
      // Progress can pass the length after a fast-forward, so the exact target replaces the
      // computed value, which would then lie beyond it.
      std::memcpy(r->pos, r->moveTarget, 12);
      r->flags &= ~kResFlagMoving;
    }
  }
  apply_position(r);
}

void update_speed_move(SceneRes* r, uint32_t step) {
  const SceneCalls& c = scene_calls();
  const float d[3] = {sub(r->moveTarget[0], r->pos[0]), sub(r->moveTarget[1], r->pos[1]),
                      sub(r->moveTarget[2], r->pos[2])};
  const float distance = c.v3d_length(d);
  uint32_t frames = step;
  for (;;) {
    // The remainder is tested before moving, and a gap no longer than one frame's travel snaps to
    // the target. At speed 3 and distance 10 the gap goes 10, 7, 4, 1, and the fourth update lands
    // exactly. It also ends a move that is already at its target before a zero vector is
    // normalized.
    if (distance <= r->moveSpeed) {
      std::memcpy(r->pos, r->moveTarget, 12);
      r->flags &= ~kResFlagMoving;
      qzpf_printf("move idou end=%d\n", 0, r->flags);
      break;
    }
    float n[3];
    c.v3d_normalize(n, d);
    if (frames == 0) break;
    for (int a = 0; a < 3; ++a) r->pos[a] = add(r->pos[a], mul(n[a], r->moveSpeed));
    --frames;
  }
  apply_position(r);
}

void update_rotation(SceneRes* r, uint32_t step) {
  if (r->rotFrames == 0) {
    std::memcpy(r->rot, r->rotTarget, 12);
    r->flags &= ~kResFlagRotating;
    apply_rotation(r);
    return;
  }
  if (r->rotDone == 0) {
    // Interpolation therefore begins at rotDone 1 with single steps. A 4-frame linear turn stays
    // still on the first update, shows 1/4, 2/4 and 3/4 on the next three, and reaches the target
    // on the fifth. While held, step is 0 and the rotation keeps waiting here.
    r->rotDone = step;  // the first frame of a rotation does not turn
    return;
  }
  float d[3];
  // Both ends were wrapped when the job began, so the difference is taken by the angle helper
  // instead of the plain subtraction that positions and scales use.
  MT_Scene_GetAngleDelta(r->rotStart, r->rotTarget, d);
  const float frames = f_of(r->rotFrames);
  const float f = eased(r->rotEase, frames, f_of(r->rotDone));
  for (int a = 0; a < 3; ++a) r->rot[a] = add(r->rotStart[a], mul(div(d[a], frames), f));
  if (r->rotDone < static_cast<uint32_t>(r->rotFrames)) {
    r->rotDone += step;
  } else {
    std::memcpy(r->rot, r->rotTarget, 12);
    r->flags &= ~kResFlagRotating;
  }
  if (step != 0) apply_rotation(r);
}

void update_scale(SceneRes* r, uint32_t step) {
  if (r->scaleFrames == 0) {
    std::memcpy(r->scale, r->scaleTarget, 12);
    r->flags &= ~kResFlagScale;
    apply_scale(r);
    return;
  }
  const float frames = f_of(r->scaleFrames);
  // Same scheme as the timed move but always linear: the value comes from scaleStart and
  // scaleDone, not from the previous scale.
  for (int a = 0; a < 3; ++a)
    r->scale[a] =
        add(r->scaleStart[a], mul(div(sub(r->scaleTarget[a], r->scaleStart[a]), frames), f_of(r->scaleDone)));
  if (r->scaleDone < static_cast<uint32_t>(r->scaleFrames)) {
    r->scaleDone += step;
  } else {
    std::memcpy(r->scale, r->scaleTarget, 12);
    r->flags &= ~kResFlagScale;
  }
  if (step != 0) apply_scale(r);
}

void update_fade(SceneRes* r, uint32_t step) {
  const SceneCalls& c = scene_calls();
  uint8_t alpha;
  // Testing the end first covers a zero-frame fade and prevents the division below from seeing 0.
  // Fading 255 to 0 in 4 frames gives 255, 191, 127, 63 after truncation, then 0 on the fifth
  // update, which clears the flag.
  if (r->fadeFrames == 0 || r->fadeFrames <= r->fadeDone) {
    alpha = r->fadeTarget;
    r->flags &= ~kResFlagFade;
  } else {
    const float start = f_of(static_cast<uint32_t>(r->fadeStart));
    const float target = f_of(static_cast<uint32_t>(r->fadeTarget));
    alpha = static_cast<uint8_t>(
        truncate(add(start, mul(div(sub(target, start), f_of(r->fadeFrames)), f_of(r->fadeDone)))));
    r->fadeDone += step;
  }
  const int type = scene_res_type(r->resID);
  if (type == kResEffect) {
    if (void* tree = res_object(r, kEffectTree)) {
      uint8_t rgba[4];
      // The colour is read back and only byte 3, the alpha, is replaced, so the red, green and
      // blue set elsewhere are kept.
      c.eff_get_packed_color(tree, rgba);
      rgba[3] = alpha;
      c.eff_set_packed_color(tree, rgba);
    }
  } else if (type == kResModelNpc) {
    if (void* model = res_object(r, kModelCharNpc)) {
      uint8_t rgba[4];
      std::memcpy(rgba, c.mdl_get_color(model), 4);
      rgba[3] = alpha;
      // Special transparency is used only when the fade asked for it, and full opacity switches it
      // off regardless. A fade that ends below 255 leaves it on.
      if (alpha == 255 || r->specialTrans == 0) {
        c.mdl_clear_special_transparency(model);
      } else {
        c.mdl_set_special_transparency(model);
        func_005225a8("tokushu trans on\n");
      }
      c.mdl_set_color(model, rgba);
    }
  }
}

void update_fov(SceneRes* r, uint32_t step) {
  float& fov = res_float(r, kCameraFov);
  // The frame count is signed here, so zero and negative counts both jump straight to the target.
  if (r->fovFrames < 1) {
    fov = r->fovTarget;
    r->flags &= ~kResFlagFov;
    return;
  }
  fov = add(r->fovStart, mul(div(sub(r->fovTarget, r->fovStart), f_of(r->fovFrames)), f_of(r->fovDone)));
  if (r->fovDone < r->fovFrames) {
    r->fovDone += static_cast<int32_t>(step);
  } else {
    fov = r->fovTarget;
    r->flags &= ~kResFlagFov;
  }
}

// Takes no step count: attached icons and effects advance once per update even while the resource
// is held or fast-forwarded.
void step_effects(SceneRes* r) {
  const SceneCalls& c = scene_calls();
  const int type = scene_res_type(r->resID);
  if (type == kResModelChar || type == kResModelNpc) {
    for (uint32_t slot : {kIconSlot0, kIconSlot1, kIcon10})
      if (void* tree = res_object(r, slot)) c.eff_step(tree);
  } else if (type == kResEffect) {
    if (void* tree = res_object(r, kEffectTree)) c.eff_step(tree);
  }
}

void start_queued_motion(SceneRes* r) {
  // A queued motion is six consecutive words: the group, four integer arguments and a float. For
  // characters and NPCs they fill offsets 272 to 292, just before the model word at 296; for the
  // other model type 256 to 276, before 280.
  uint32_t slot, modelWord;
  switch (scene_res_type(r->resID)) {
    case kResModelChar:
    case kResModelNpc: slot = kMotionSlotCharNpc, modelWord = kModelCharNpc; break;
    case kResModelUnk: slot = kMotionSlotUnk, modelWord = kModelUnk; break;
    default: return;
  }
  auto* model = static_cast<uint8_t*>(res_object(r, modelWord));
  if (!model) return;
  const int32_t group = static_cast<int32_t>(res_word(r, slot));
  // The queued motion waits until the current one in the same group has ended. Returning here
  // leaves the queue flag set, so the test is repeated on the next update.
  if (model[kMdlAnimSlotEnded + kMdlAnimSlotStride * static_cast<uint32_t>(group)] != 1) return;
  MT_Scene_ChangeResMotion(r, group, static_cast<int32_t>(res_word(r, slot + 4)),
                           static_cast<int32_t>(res_word(r, slot + 8)), static_cast<int32_t>(res_word(r, slot + 12)),
                           static_cast<int32_t>(res_word(r, slot + 16)), res_float(r, slot + 20));
  r->flags &= ~kResFlagMotionQueued;
}

}  // namespace

// ---- Starting and stopping jobs ----

int32_t MT_Scene_BeginResMove(SceneRes* record, const float* target, float speed) {
  if (!record) return 0;
  begin_move_flags(record, target);
  // Kind 0 has no frame count; it runs until the remaining distance is within one frame's travel.
  // Kind selects the update routine in MT_Scene_UpdateRes and decides how the shared move fields
  // are read.
  record->moveSpeed = speed;
  record->moveKind = 0;
  return 1;
}
QZ_NATIVE(0x3B86C0, MT_Scene_BeginResMove, "ippx");

int32_t MT_Scene_BeginResMoveById(uint32_t resId, const float* target, float speed) {
  return MT_Scene_BeginResMove(MT_Scene_GetRes(resId), target, speed);
}
QZ_NATIVE(0x3B8730, MT_Scene_BeginResMoveById, "iipx");

int32_t MT_Scene_BeginResTimedMoveById(uint32_t resId, const float* target, int32_t frames, int32_t easing) {
  SceneRes* r = MT_Scene_GetRes(resId);
  if (!r) return 0;
  begin_move_flags(r, target);
  r->moveLength = frames;
  r->moveKind = 1;
  r->moveEase = static_cast<uint8_t>(easing);
  // An integer zero, because kind 1 counts frames. With frames at 0 the jump to the target happens
  // on the next update, not here.
  r->moveProgress = 0;
  return 1;
}
QZ_NATIVE(0x3B87F0, MT_Scene_BeginResTimedMoveById, "iipii");

int32_t MT_Scene_BeginResPathAnim(SceneRes* record, const ScenePath* path, float speed, int32_t loop) {
  if (!record) return 0;
  // Only the value 1 loops; any other value plays the path once and clears a loop bit left by an
  // earlier job.
  record->flags = loop == 1 ? record->flags | kResFlagMoving | kResFlagPathLoop
                            : (record->flags | kResFlagMoving) & ~kResFlagPathLoop;
  record->moveSpeed = speed;
  record->moveKind = 2;
  record->moveProgress = as_pattern(0.0f);
  // The block is allocated on the first path job and reused by later ones, so its address stays in
  // the record after a path ends.
  if (!record->path) {
    void* block = engine_alloc(sizeof(ScenePath));
    if (!block) {
      Q_Assert("mt_sceneFunc", 571);
      // The path cannot be copied: the job does not run.
      record->flags &= ~(kResFlagMoving | kResFlagPathLoop);
      return 0;
    }
    record->path = qz_h2g(block);
  }
  auto* block = qz_guest_ptr<ScenePath>(record->path);
  // The record works on its own copy, so the caller's path need not outlive this call. The copy
  // must come before the length is measured, since the length is taken from the block.
  std::memcpy(block, path, sizeof(ScenePath));
  const float length = MT_Scene_GetCurveLength(block);
  record->moveLength = static_cast<int32_t>(as_pattern(length));
  qzpf_printf("path bezier max kyori = %f \n", 0, static_cast<double>(length));
  return 1;
}
QZ_NATIVE(0x3B88C0, MT_Scene_BeginResPathAnim, "ippxi");

int32_t MT_Scene_BeginResPathAnimById(uint32_t resId, const ScenePath* path, float speed, int32_t loop) {
  return MT_Scene_BeginResPathAnim(MT_Scene_GetRes(resId), path, speed, loop);
}
QZ_NATIVE(0x3B89F0, MT_Scene_BeginResPathAnimById, "iipxi");

int32_t MT_Scene_BeginResRotate(SceneRes* record, const float* target, int32_t frames, int32_t easing) {
  if (!record) return 0;
  // The record's own angles are wrapped before being saved as the start, so that start and target
  // are in the same range. The target is wrapped in a local copy, leaving the caller's array
  // unchanged.
  MT_Scene_WrapObjectAngles(qz_h2g(record));
  float wrapped[3];
  std::memcpy(wrapped, target, 12);
  MT_Scene_WrapAngles(wrapped);
  record->flags |= kResFlagRotating;
  std::memcpy(record->rotStart, record->rot, 12);
  std::memcpy(record->rotTarget, wrapped, 12);
  record->rotByte124 = 0;
  record->rotEase = static_cast<uint8_t>(easing);
  record->rotFrames = frames;
  record->rotDone = 0;
  return 1;
}
QZ_NATIVE(0x3B8A60, MT_Scene_BeginResRotate, "ippii");

int32_t MT_Scene_BeginResRotateById(uint32_t resId, const float* target, int32_t frames, int32_t easing) {
  return MT_Scene_BeginResRotate(MT_Scene_GetRes(resId), target, frames, easing);
}
QZ_NATIVE(0x3B8B30, MT_Scene_BeginResRotateById, "iipii");

int32_t MT_Scene_BeginResScaleById(uint32_t resId, const float* target, int32_t frames) {
  SceneRes* r = MT_Scene_GetRes(resId);
  if (!r) return 0;
  r->flags |= kResFlagScale;
  std::memcpy(r->scaleStart, r->scale, 12);
  std::memcpy(r->scaleTarget, target, 12);
  r->scaleFrames = frames;
  r->scaleDone = 0;
  return 1;
}
QZ_NATIVE(0x3B8C30, MT_Scene_BeginResScaleById, "iipi");

// Accepts only effects and NPC models and returns 0 for other types before any flag is set. The
// start alpha is read from the present colour, so a fade begun during another continues from what
// is on screen. The mode matters only for NPCs, where 1 requests special transparency.
int32_t MT_Scene_BeginResFade(SceneRes* record, int32_t alpha, int32_t frames, int32_t mode) {
  if (!record) return 0;
  const SceneCalls& c = scene_calls();
  const int type = scene_res_type(record->resID);
  if (type == kResEffect) {
    void* tree = res_object(record, kEffectTree);
    // Departure: an effect resource without a tree has no colour to fade; refused.
    if (!tree) return 0;
    uint8_t rgba[4];
    c.eff_get_packed_color(tree, rgba);
    record->fadeStart = rgba[3];
  } else if (type == kResModelNpc) {
    void* model = res_object(record, kModelCharNpc);
    // Departure: an NPC resource without a model has no colour to fade; refused.
    if (!model) return 0;
    record->fadeStart = c.mdl_get_color(model)[3];
    record->specialTrans = mode == 1 ? 1 : 0;
  } else {
    return 0;
  }
  record->flags |= kResFlagFade;
  // Only the low 8 bits are kept, so the alpha should be given as 0 to 255; 256 would become 0.
  record->fadeTarget = static_cast<uint8_t>(alpha);
  record->fadeFrames = static_cast<uint32_t>(frames);
  record->fadeDone = 0;
  return 1;
}
QZ_NATIVE(0x3B8CE0, MT_Scene_BeginResFade, "ipiii");

int32_t MT_Scene_BeginResFadeById(uint32_t resId, int32_t alpha, int32_t frames, int32_t mode) {
  return MT_Scene_BeginResFade(MT_Scene_GetRes(resId), alpha, frames, mode);
}
QZ_NATIVE(0x3B8E10, MT_Scene_BeginResFadeById, "iiiii");

int32_t MT_Scene_BeginCameraFovById(uint32_t resId, float fov, int32_t frames) {
  SceneRes* r = MT_Scene_GetRes(resId);
  // The type check protects the tail of other records: offset 256 is the field of view only for
  // cameras, and for characters and NPCs it is an icon slot.
  if (!r || scene_res_type(r->resID) != kResCamera) return 0;
  r->flags |= kResFlagFov;
  r->fovStart = res_float(r, kCameraFov);
  r->fovTarget = fov;
  r->fovFrames = frames;
  r->fovDone = 0;
  return 1;
}
QZ_NATIVE(0x3B8E80, MT_Scene_BeginCameraFovById, "iixi");

int32_t MT_Scene_StopResAnimsById(uint32_t resId) {
  SceneRes* r = MT_Scene_GetRes(resId);
  if (!r) return 0;
  // Jobs stop where they are: no target is applied, and the position, rotation, scale and colour
  // keep their last values.
  r->flags &= ~kStopMask;
  return 1;
}
QZ_NATIVE(0x3B8F30, MT_Scene_StopResAnimsById, "ii");

// ---- The per-frame update ----

void MT_Scene_UpdateRes(SceneRes* record) {
  if (!record) return;
  SceneRes* r = record;
  uint32_t step;
  // Fast-forward takes precedence over hold and is used up in one update. With fastForward at 5
  // the jobs advance 5 frames now, then return to 1 per update, or 0 if held. A negative count
  // becomes 0.
  if (r->flags & kResFlagFastForward) {
    step = r->fastForward > 0 ? static_cast<uint32_t>(r->fastForward) : 0;
    r->flags &= ~kResFlagFastForward;
    r->fastForward = 0;
  } else {
    step = (r->flags & kResFlagHeld) ? 0 : 1;
  }
  if (r->flags & kResFlagMoving) {
    switch (r->moveKind) {
      case 2: update_path(r, step); break;
      case 1: update_timed_move(r, step); break;
      case 0: update_speed_move(r, step); break;
      default: break;
    }
  }
  // Rotation runs after the move, so a turn that is under way overrides the rotation a path wrote
  // in the same update. Angles are then wrapped whether or not a turn is active.
  if (r->flags & kResFlagRotating) update_rotation(r, step);
  MT_Scene_WrapAngles(r->rot);
  if (r->flags & kResFlagScale) update_scale(r, step);
  if (r->flags & kResFlagFade) update_fade(r, step);
  if ((r->flags & kResFlagFov) && scene_res_type(r->resID) == kResCamera) update_fov(r, step);
  step_effects(r);
  if (r->flags & kResFlagMotionQueued) start_queued_motion(r);
  if (r->stepMode == 1 || r->stepMode == 2) scene_footstep_timer(r, step);
}
QZ_NATIVE(0x3B9610, MT_Scene_UpdateRes, "vp");
