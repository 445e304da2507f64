// The hero's pad control: the pad task "player pad proc", which reads pad port 0 on every update,
// turns the field camera, moves the hero's collision controller along the left stick's heading
// relative to the camera and picks the walk, run, idle and fidget animations; and its child, the
// rotation task "rotate pc", which turns the hero in place over a few ticks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"

struct KwlnTask;

// The pad task's work (144 bytes, zeroed). The update-rate control reads state, the rotation task,
// the control mode and the control flags.
struct VPadWork {
  int32_t state;  // 0 start, 1 control, 2 resume after the awaited task, 3 and 4 inert, 5 end
  uint32_t unused4[19];
  GuestAddress rotationTask;  // "rotate pc"
  GuestAddress controller;    // the hero's collision controller task
  GuestAddress model;         // the hero's MdlModel
  int32_t controlMode;        // 1: stopped by the field event task
  int32_t controlFlags;       // 1: stopped by a report display or a patrol character
  uint32_t unused100[2];
  int32_t applied;        // 0: the move animation still has to start; idle: 1 restarts the idle
  int32_t moveAnim;       // the walk or run animation played
  float cameraHeading;    // snap-turn target yaw of the camera, degrees
  int32_t idleTimer;      // tick updates idle after the still delay
  int32_t changeCounter;  // walk/run hysteresis
  int32_t stillCounter;   // tick updates without stick input, up to 4
  GuestAddress cameraRotationTask;
  GuestAddress awaitedTask;  // what state 2 waits for
  uint32_t unused140;
};
static_assert(sizeof(VPadWork) == 144 && offsetof(VPadWork, rotationTask) == 80 &&
              offsetof(VPadWork, controlMode) == 92 && offsetof(VPadWork, controlFlags) == 96 &&
              offsetof(VPadWork, applied) == 108 && offsetof(VPadWork, awaitedTask) == 136);

// The rotation task's work (96 bytes, zeroed).
struct VPadRotateWork {
  SgMatrix target;
  int32_t rotating;  // 1 while a turn runs
  GuestAddress controller;
  GuestAddress model;
  float fromYaw, toYaw;  // degrees
  float step;            // degrees per tick
  int32_t counter;       // half-ticks done
  int32_t frames;        // n
};
static_assert(sizeof(VPadRotateWork) == 96 && offsetof(VPadRotateWork, rotating) == 64 &&
              offsetof(VPadRotateWork, frames) == 92);

// The pad's neighbours behind one replaceable table: the field camera, the collision controller,
// the models, the data store and the party support's animation choosers; tests put recorders in
// their place.
struct VPadCalls {
  int32_t (*camera_type)(KwlnTask* camera);
  void (*camera_rotate)(KwlnTask* camera, float degrees);
  KwlnTask* (*camera_to_heading)(KwlnTask* parent, int32_t duration, int32_t heading);
  KwlnTask* (*camera_to_player)(KwlnTask* parent, int32_t duration, int32_t angle);
  // The main camera frame's modelling and world matrices (null without a camera).
  const SgMatrix* (*camera_modelling)();
  const SgMatrix* (*camera_world)();
  // The model's clump frame modelling matrix.
  const SgMatrix* (*hero_modelling)(void* model);
  void (*ctl_set_matrix)(KwlnTask* ctl, const SgMatrix* m);
  void (*ctl_forward)(KwlnTask* ctl, float speed);
  void (*ctl_rotate)(KwlnTask* ctl, const float* axis, float degrees);
  void (*ctl_update)(KwlnTask* ctl);
  void (*anim_set)(void* model, int32_t slot, int32_t id, int32_t blend, int32_t loop);
  int32_t (*anim_id)(void* model, int32_t slot);
  int32_t (*anim_ended)(void* model, int32_t slot);
  int32_t (*get_flag)(int32_t flag);
  void (*set_flag)(int32_t flag, int32_t value);
  uint32_t (*bad_status)(int32_t character);
  int32_t (*idle_anim)(int32_t character);
  int32_t (*fidget_anim)(int32_t character);
  int32_t (*walk_anim)(int32_t character);
  int32_t (*run_anim)(int32_t character);
};
const VPadCalls& vpad_default_calls();
// Replaces the calls (null: the neighbours' own functions again).
void Q_VPad_UseCalls(const VPadCalls* calls);

KwlnTask* Q_VPad_CreateTask(KwlnTask* parent, KwlnTask* controller, GuestAddress model);
KwlnTask* Q_VPad_CreateRotateTask(KwlnTask* parent, KwlnTask* controller, GuestAddress model);
GuestAddress Q_VPad_UpdateTask(KwlnTask* task);
GuestAddress Q_VPad_UpdateRotateTask(KwlnTask* task);
void Q_VPad_DestroyTask(KwlnTask* task);
void Q_VPad_DestroyRotateTask(KwlnTask* task);
void Q_VPad_SetControlMode(KwlnTask* pad, int32_t mode);
void Q_VPad_SetControlFlags(KwlnTask* pad, int32_t flags);
float Q_VPad_GetMoveSpeed();
int32_t Q_VPad_IsRotating(KwlnTask* rotation);
int32_t Q_VPad_StartRotate(KwlnTask* rotation, float fromYaw, float toYaw, const SgMatrix* target);
// The pad task on the hero's row: its collision controller (the character resource's) and model.
KwlnTask* Q_VPad_CreateHeroTask(KwlnTask* parent);
// sVPadMoveSpeed as stored (tests read it).
float vpad_move_speed();
