// The hero's pad control: the "player pad proc" task and its "rotate pc" child.
#include "Harlow/Field/q_vpad_pad.h"

#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/fld_unit_calls.h"
#include "Harlow/Field/q_fldCamera.h"
#include "Harlow/Field/q_fldSight.h"
#include "Harlow/Field/q_fldStick.h"
#include "Harlow/Field/q_sector_marker.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_pad.h"
#include "Main/dat.h"
#include "Scene/mt_scene.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_memory.h"

namespace {

constexpr uint32_t kAllocHint = 0x40000;
constexpr uint32_t kTaskBase = 10;
// Stick bytes are recentred on 128, so a raw value from 80 to 176 counts as centred.
constexpr float kDeadZone = 48.0f;
constexpr float kWalkSpeed = 13.0f;
constexpr float kRunLength = 125.0f, kMaxLength = 128.0f;
constexpr float kHalfPi = 1.57079637f;
constexpr int32_t kFlagIdleLong = 3125, kFlagReverseCamera = 393;
constexpr int32_t kHero = 1;
// These count idle ticks: at 60 the long-idle flag is set, and at 361 a fidget is due and the
// timer goes back to 61. Fidgets therefore fall due 300 ticks apart, and the rewind lands past 60
// so that the flag step is not repeated.
constexpr int32_t kFidgetDelay = 60, kFidgetDue = 361, kFidgetRewind = 61;
constexpr int32_t kStillDelay = 4;
const float kUp[3] = {0.0f, 1.0f, 0.0f};

float sMoveSpeed = 0.0f;  // sVPadMoveSpeed

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
VPadWork* pad_work(KwlnTask* t) { return static_cast<VPadWork*>(kwlnTaskGetWorkData(t)); }
VPadRotateWork* rot_work(KwlnTask* t) { return static_cast<VPadRotateWork*>(kwlnTaskGetWorkData(t)); }
float field_float(GuestAddress a) { return qzpc_ee_float(qz_guest_read32(a)); }
bool in_dead_zone(float v) { return v >= -kDeadZone && v <= kDeadZone; }

const SgFrame* main_camera_frame() {
  const auto* c = static_cast<const SgCamera*>(kwlnGetMainCamera());
  return c && c->frame ? qz_guest_ptr<SgFrame>(c->frame) : nullptr;
}

const VPadCalls kDefaultCalls = {
    Q_FldCamera_GetType,
    Q_FldCamera_RotateAroundUp,
    Q_FldCamera_CreateRotationToHeadingTask,
    Q_FldCamera_CreateRotationToPlayerHeadingTask,
    []() -> const SgMatrix* {
      const SgFrame* f = main_camera_frame();
      return f ? &f->modelling : nullptr;
    },
    []() -> const SgMatrix* {
      const SgFrame* f = main_camera_frame();
      return f ? &f->ltm : nullptr;
    },
    [](void* model) -> const SgMatrix* {
      auto* f = static_cast<const SgFrame*>(mdlGetClumpFrame(model));
      return f ? &f->modelling : nullptr;
    },
    Q_FldFrame_CtlUpdateMdlMat,
    Q_FldFrame_CtlMoveForward,
    Q_FldFrame_CtlRotate,
    [](KwlnTask* ctl) { Q_FldFrame_UpdateCtlTask(ctl); },
    mdlAnimSet,
    mdlAnimGetId,
    [](void* model, int32_t slot) -> int32_t {
      return static_cast<uint8_t*>(model)[kMdlAnimSlotEnded + kMdlAnimSlotStride * static_cast<uint32_t>(slot)];
    },
    datGetFlag,
    datSetFlag,
    datGetBadStatusNoDown,
    Q_Support_GetIdleAnimId,
    Q_Support_GetFidgetAnimId,
    Q_Support_GetWalkAnimId,
    Q_Support_GetRunAnimId,
};
const VPadCalls* sCalls = &kDefaultCalls;
const VPadCalls& calls() { return *sCalls; }

// Yaw of a matrix brought into [0, 360); 0 without a matrix.
float yaw_360(const SgMatrix* m) {
  if (!m) return 0.0f;
  float y = QDraw_MatrixYawDeg(m);
  if (y < 0.0f) y = qzpc_ee_add(y, 360.0f);
  return y;
}

KwlnTask* event_task() { return task_at(fld_state()->eventTask); }

template <typename T>
KwlnTask* create_task(KwlnTask* parent, const char* name, KwlnTaskUpdateFn update, KwlnTaskDestroyFn destroy) {
  auto* w = static_cast<T*>(sg_calloc(1, sizeof(T), kAllocHint));
  if (!w) return nullptr;
  // The work starts zeroed, which puts the pad task in state 0. Once the task exists it owns the
  // block and its destroy function frees it; if creation fails the block is freed here.
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kTaskBase, name, update, destroy, w);
  if (!task) sg_free(w);
  return task;
}

void start_anim(const VPadWork* w, int32_t id, int32_t blend, int32_t loop) {
  if (!w->model) return;
  calls().anim_set(qz_g2h(w->model), 0, id & 0xFFFF, blend, loop);
}
void start_idle(const VPadWork* w, int32_t blend) { start_anim(w, calls().idle_anim(kHero), blend, 1); }

// Walk or run: switches on the third tick update that wants the other one.
void choose_move_anim(VPadWork* w, bool run) {
  const int32_t target = run ? calls().run_anim(kHero) : calls().walk_anim(kHero);
  // changeCounter counts the tick updates that want another animation and is cleared only by the
  // switch itself, so a single tick at the other speed does not change the animation.
  if (target != w->moveAnim) {
    if (w->changeCounter < 2) {
      ++w->changeCounter;
    } else {
      w->moveAnim = target;
      w->changeCounter = 0;
      w->applied = 0;
    }
  }
  // applied is shared with idle_update in the opposite sense. Here 0 asks for a start and 1 means
  // it was done; there 1 asks for the idle and 0 means it was done. Each side thus leaves the
  // value that makes the other start its own animation.
  if (w->applied == 0) {
    start_anim(w, w->moveAnim, 6, 1);
    w->applied = 1;
  }
}

void idle_update(VPadWork* w) {
  if (qz_dt_ticks == 0) return;
  // After a move has reset the counters, four ticks pass here and the idle animation starts on the
  // fifth.
  if (w->stillCounter < kStillDelay) {
    ++w->stillCounter;
    return;
  }
  const VPadCalls& c = calls();
  if (w->idleTimer == 0) {
    c.set_flag(kFlagIdleLong, 0);
    start_idle(w, 4);
  }
  ++w->idleTimer;
  bool fidget = false;
  // The flag is changed before start_idle asks for the idle id further down, so the id is chosen
  // with the flag already set.
  if (w->idleTimer == kFidgetDelay) {
    c.set_flag(kFlagIdleLong, 1);
    w->applied = 1;
  } else if (w->idleTimer >= kFidgetDue) {
    // Status bit 0x80 holds the fidget back, but the timer rewinds all the same, so the next try
    // comes 300 ticks later.
    fidget = (c.bad_status(kHero) & 0x80) == 0;
    w->idleTimer = kFidgetRewind;
  }
  if (w->model) {
    void* m = qz_g2h(w->model);
    if (c.anim_id(m, 0) >= 6 && c.anim_ended(m, 0) == 1) w->applied = 1;
  }
  if (w->applied == 1) {
    start_idle(w, 8);
    w->applied = 0;
  }
  if (fidget) start_anim(w, c.fidget_anim(kHero), 8, 0);
}

void move_update(VPadWork* w, float x, float z) {
  const VPadCalls& c = calls();
  const float cameraYaw = yaw_360(c.camera_modelling());
  const float heroYaw = w->model ? yaw_360(c.hero_modelling(qz_g2h(w->model))) : 0.0f;
  if (in_dead_zone(x)) x = 0.0f;
  if (in_dead_zone(z)) z = 0.0f;
  KwlnTask* rotation = task_at(w->rotationTask);
  if (rotation && Q_VPad_IsRotating(rotation)) return;
  const float h = Q_FldStick_GetHeading(0, 0);
  SgMatrix m{};
  m.right = {1.0f, 0.0f, 0.0f};
  m.up = {0.0f, 1.0f, 0.0f};
  m.at = {0.0f, 0.0f, 1.0f};
  m.flags = kMatrixTypeMask;
  const SgV3d up{0.0f, 1.0f, 0.0f};
  // The matrix gets the camera's yaw and then the stick heading on top. It serves both as the end
  // pose of a turn and as the direct pose when no turn is started.
  qzsg_SgMatrixRotate(&m, &up, cameraYaw, CombinePreConcat);
  qzsg_SgMatrixRotate(&m, &up, h, CombinePreConcat);
  const int32_t started = rotation ? Q_VPad_StartRotate(rotation, heroYaw, qzpc_ee_add(cameraYaw, h), &m) : 0;
  KwlnTask* ctl = task_at(w->controller);
  if (rotation && Q_VPad_IsRotating(rotation)) {
    sMoveSpeed = 0.0f;
    if (!started && qz_dt_ticks != 0) choose_move_anim(w, false);
  } else {
    // Reached when the turn is 45 degrees or less, or when there is no rotation task: the
    // direction is set at once and the hero moves in the same update.
    if (ctl) c.ctl_set_matrix(ctl, &m);
    float length = func_0052c398(qzpc_ee_add(x * x, z * z));
    if (length > kMaxLength) length = kMaxLength;
    // Below a length of kRunLength the speed is a flat kWalkSpeed, however far the stick is
    // pushed. From there up the field's factor decides, and the clamp to kMaxLength keeps the
    // argument of func_0052e878 from passing kHalfPi.
    float speed = kWalkSpeed;
    if (!(length < kRunLength))
      speed = field_float(kFldPadSpeedFactor) * 128.0f * func_0052e878(qzpc_ee_div(length * kHalfPi, kMaxLength));
    if (ctl) {
      c.ctl_forward(ctl, speed);
      if (qz_dt < 0.75f && qz_dt_nolag) c.ctl_update(ctl);
    }
    sMoveSpeed = speed;
    if (qz_dt_ticks != 0) choose_move_anim(w, speed > kWalkSpeed);
  }
  w->idleTimer = 0;
  w->stillCounter = 0;
}

// Camera turning: false when the update ends here (the turn behind the hero was started).
bool camera_update(KwlnTask* task, VPadWork* w, uint16_t held, uint16_t pressed, float r) {
  const VPadCalls& c = calls();
  KwlnTask* camera = task_at(fld_state()->cameraTask);
  const float turn = field_float(kFldPadSpeedConst) * qz_dt;
  const bool reverse = c.get_flag(kFlagReverseCamera) != 0;
  const bool circle = held & kPadCircle;
  auto type0 = [&] { return camera && c.camera_type(camera) == 0; };
  if ((held & (kPadR1 | kPadR2)) || r > kDeadZone) {
    // With another camera type the turn is ignored, but the result is true, so the hero can still
    // move.
    if (!type0()) return true;
    if ((held & (kPadR1 | kPadR2)) && circle) {
      // A new 90-degree step waits until Q_VPad_UpdateTask has cleared cameraRotationTask, so
      // holding the buttons does not stack rotations.
      if (!w->cameraRotationTask) {
        w->cameraHeading = qzpc_ee_sub(w->cameraHeading, 90.0f);
        // A heading of 30 becomes -60 and then 300.
        if (w->cameraHeading < 0.0f) w->cameraHeading = qzpc_ee_add(w->cameraHeading, 360.0f);
        w->cameraRotationTask = g(c.camera_to_heading(task, 10, qzpc_ee_ftoi(w->cameraHeading)));
      }
    } else {
      c.camera_rotate(camera, reverse ? turn : -turn);
    }
  } else if ((held & (kPadL1 | kPadL2)) || r < -kDeadZone) {
    if (!type0()) return true;
    if ((held & (kPadL1 | kPadL2)) && circle) {
      if (!w->cameraRotationTask) {
        w->cameraHeading = qzpc_ee_add(w->cameraHeading, 90.0f);
        if (w->cameraHeading > 360.0f) w->cameraHeading = qzpc_ee_sub(w->cameraHeading, 360.0f);
        w->cameraRotationTask = g(c.camera_to_heading(task, 10, qzpc_ee_ftoi(w->cameraHeading)));
      }
    } else {
      c.camera_rotate(camera, reverse ? -turn : turn);
    }
  } else if (!(held & kPadCross) && (pressed & kPadCircle)) {
    if (!type0()) return true;
    w->cameraRotationTask = g(c.camera_to_player(task, 10, -1));
    // The false result skips both the hero's move and his idle step for this update.
    return false;
  }
  return true;
}

void set_control_word(KwlnTask* pad, int32_t value, bool mode) {
  if (!pad) return;
  VPadWork* w = pad_work(pad);
  w->applied = 0;
  (mode ? w->controlMode : w->controlFlags) = value;
  start_idle(w, 8);
}

}  // namespace

const VPadCalls& vpad_default_calls() { return kDefaultCalls; }
// The pointer is kept and not the table, so the caller's table must outlive its use; null goes
// back to the defaults.
void Q_VPad_UseCalls(const VPadCalls* c) { sCalls = c ? c : &kDefaultCalls; }
float vpad_move_speed() { return sMoveSpeed; }

KwlnTask* Q_VPad_CreateTask(KwlnTask* parent, KwlnTask* controller, GuestAddress model) {
  KwlnTask* task = create_task<VPadWork>(parent, "player pad proc", Q_VPad_UpdateTask, Q_VPad_DestroyTask);
  if (!task) return nullptr;
  VPadWork* w = pad_work(task);
  w->controller = g(controller);
  w->model = model;
  w->rotationTask = g(Q_VPad_CreateRotateTask(task, controller, model));
  return task;
}

KwlnTask* Q_VPad_CreateRotateTask(KwlnTask* parent, KwlnTask* controller, GuestAddress model) {
  KwlnTask* task =
      create_task<VPadRotateWork>(parent, "rotate pc", Q_VPad_UpdateRotateTask, Q_VPad_DestroyRotateTask);
  if (!task) return nullptr;
  VPadRotateWork* w = rot_work(task);
  w->controller = g(controller);
  w->model = model;
  return task;
}

KwlnTask* Q_VPad_CreateHeroTask(KwlnTask* parent) {
  const FldUnit* hero = fld_party_row(0);
  const GuestAddress ctl = hero->sceneRes ? qz_guest_read32(hero->sceneRes + scene_res::kCharCtlTask) : 0;
  return Q_VPad_CreateTask(parent, task_at(ctl), hero->model);
}

void Q_VPad_DestroyTask(KwlnTask* task) {
  if (void* w = kwlnTaskGetWorkData(task)) sg_free(w);
  kwlnTaskSetWorkData(task, nullptr);
}
void Q_VPad_DestroyRotateTask(KwlnTask* task) { Q_VPad_DestroyTask(task); }

void Q_VPad_SetControlMode(KwlnTask* pad, int32_t mode) { set_control_word(pad, mode, true); }
void Q_VPad_SetControlFlags(KwlnTask* pad, int32_t flags) { set_control_word(pad, flags, false); }

// A speed of 0, as before the first move or during a turn, falls back to the field's own speed
// word.
float Q_VPad_GetMoveSpeed() { return sMoveSpeed > 0.0f ? sMoveSpeed : field_float(kFldPadMoveSpeed); }

int32_t Q_VPad_IsRotating(KwlnTask* rotation) { return rotation && rot_work(rotation)->rotating ? 1 : 0; }

int32_t Q_VPad_StartRotate(KwlnTask* rotation, float fromYaw, float toYaw, const SgMatrix* target) {
  VPadRotateWork* w = rot_work(rotation);
  if (w->rotating) return 0;
  w->target = *target;
  // One subtraction is enough up to 720: a camera yaw of 270 plus a heading of 120 gives 390, then
  // 30.
  if (fromYaw > 360.0f) fromYaw = qzpc_ee_sub(fromYaw, 360.0f);
  if (toYaw > 360.0f) toYaw = qzpc_ee_sub(toYaw, 360.0f);
  w->fromYaw = fromYaw;
  w->toYaw = toYaw;
  // Near 0 / 360: 0 on the side of the smaller angle, 360 on the side of the larger.
  float a = fromYaw, b = toYaw;
  auto edge = [](float& v, bool larger) {
    if (v > 359.999f || v < 0.001f) v = larger ? 360.0f : 0.0f;
  };
  // A yaw of 359.9999 against 10 becomes 360, and 0.0005 against 350 becomes 0, so the way round
  // is measured without a tiny remainder.
  edge(a, a >= b);
  edge(b, b > a);
  float d;
  // d1 is the direct way and d2 the way through 0; the shorter one wins and a tie goes through 0.
  // From 20 to 350 they are 330 and 30, which gives -30; from 350 to 20 the other branch gives 30.
  if (a < b) {
    const float d1 = qzpc_ee_sub(b, a), d2 = qzpc_ee_add(qzpc_ee_sub(360.0f, b), a);
    d = func_0052e788(d2) <= func_0052e788(d1) ? -d2 : d1;
  } else {
    const float d1 = qzpc_ee_sub(a, b), d2 = qzpc_ee_add(qzpc_ee_sub(360.0f, a), b);
    d = func_0052e788(d2) <= func_0052e788(d1) ? d2 : -d1;
  }
  const float ad = func_0052e788(d);
  if (!(ad > 45.0f)) return 0;
  // About one frame for each 30 degrees, with the rest spread over the steps: 100 degrees make 3
  // frames of 33.3 each.
  int32_t n = qzpc_ee_ftoi(ad) / 30;
  if (n < 1) n = 1;
  w->counter = 0;
  w->frames = n;
  w->step = qzpc_ee_div(d, static_cast<float>(n));
  w->rotating = 1;
  // The lock is lifted in Q_VPad_UpdateRotateTask when the turn ends, so it is held for as long as
  // rotating is set.
  Q_FldEvent_SetInputLocked(event_task(), 1);
  return 1;
}

GuestAddress Q_VPad_UpdateRotateTask(KwlnTask* task) {
  VPadRotateWork* w = rot_work(task);
  if (!w->rotating) return 0;
  // The counter runs in half frames, hence the limit of 2 * frames. A 90-degree turn has 3 frames
  // of 30: at a qz_dt of 1 it takes three updates of 30 degrees, at 0.5 six updates of 15.
  w->counter += qz_dt < 0.75f ? 1 : 2;
  KwlnTask* ctl = task_at(w->controller);
  if (ctl) calls().ctl_rotate(ctl, kUp, qz_dt * w->step);
  if (w->counter >= 2 * w->frames) {
    if (ctl) calls().ctl_set_matrix(ctl, &w->target);
    Q_FldEvent_SetInputLocked(event_task(), 0);
    w->rotating = 0;
  }
  return 0;
}

GuestAddress Q_VPad_UpdateTask(KwlnTask* task) {
  VPadWork* w = pad_work(task);
  const VPadCalls& c = calls();
  // The end of a camera rotation is noticed here. The heading is then read back from the camera,
  // so the next 90-degree step starts from where the camera really points.
  if (w->cameraRotationTask && !kwlnTaskExists(task_at(w->cameraRotationTask))) {
    w->cameraRotationTask = 0;
    if (const SgMatrix* m = c.camera_world()) w->cameraHeading = QDraw_MatrixYawDeg(m);
  }
  switch (w->state) {
    case 0:
      w->state = 1;
      return 0;
    case 3:
    case 4:
      return 0;
    case 5:
      return static_cast<GuestAddress>(-1);
    case 2: {
      // Holds until the awaited task is gone, then unlocks input and returns to state 1. The
      // control mode is cleared on the pad task that the field state names, which is looked up and
      // need not be this one.
      if (w->awaitedTask && kwlnTaskExists(task_at(w->awaitedTask))) return 0;
      if (KwlnTask* pad = task_at(fld_state()->padTask)) {
        VPadWork* p = pad_work(pad);
        p->applied = 0;
        p->controlMode = 0;
        start_idle(p, 8);
      }
      Q_FldEvent_SetInputLocked(event_task(), 0);
      w->state = 1;
      return 0;
    }
    case 1:
      break;
    default:
      return 0;
  }
  // Either word at 1 stops the stick, camera and idle handling alike.
  if (w->controlMode == 1 || w->controlFlags == 1) return 0;
  const HPadRecord* pad = qz_guest_ptr<HPadRecord>(kwln::kPads);
  const uint16_t held = pad->held;
  float z = qzpc_ee_sub(static_cast<float>(pad->leftY), 128.0f);
  float x = qzpc_ee_sub(static_cast<float>(pad->leftX), 128.0f);
  // Pad directions replace the stick with full deflection; up wins over down, and left over right.
  if (held & kPadUp) {
    z = -128.0f;
  } else if (held & kPadDown) {
    z = 128.0f;
  }
  if (held & kPadLeft) {
    x = -128.0f;
  } else if (held & kPadRight) {
    x = 128.0f;
  }
  const float r = qzpc_ee_sub(static_cast<float>(pad->rightX), 128.0f);
  if (!camera_update(task, w, held, pad->pressed, r)) return 0;
  if (in_dead_zone(x) && in_dead_zone(z)) {
    idle_update(w);
  } else {
    move_update(w, x, z);
  }
  return 0;
}
