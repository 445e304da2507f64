// The framing-mode selector of the skill-execution shots, and the services it asks (in a table so
// that tests can stand in for them).
#pragma once
#include <cstdint>

#include "Battle/btl_camera.h"
#include "platform/runtime/guest_memory.h"

// The six framings of a skill taking effect.
enum : int32_t {
  kBtlCamExecSelf = 1,       // the actor, alone or with its Semblan
  kBtlCamExecResult = 2,     // across the line from the actor to its first target
  kBtlCamExecGroup = 3,      // the other side's group, non-physical skill
  kBtlCamExecDuel = 4,       // duel across the line to the first target
  kBtlCamExecGroupPhys = 5,  // the other side's group, physical skill
  kBtlCamExecWide = 6,       // everybody
};

struct BtlCameraSelectCalls {
  int32_t (*no_target_class)(GuestAddress action);                                // btlActionHasNoTargetClass
  int32_t (*is_physical)(int32_t skill);                                          // btlSkillIsPhysical
  int32_t (*is_movement)(GuestAddress semblan, int32_t skill, int32_t allow);     // btlCommandIsMovement
  int32_t (*all_own_side)(GuestAddress action);                                   // FUN_002d62d0
  int32_t (*plays_abnormally)(GuestAddress camera);                               // FUN_002a32f0
  int32_t (*boss_rule)(GuestAddress action, GuestAddress unit);                   // FUN_002fdbb0
  // The framers of the six modes: (camera, crossfade switch, move switch).
  void (*frame_self)(BtlCameraWork* camera, int32_t crossfade, int32_t move);     // btlCameraFrameActionSemblan
  void (*frame_result)(BtlCameraWork* camera, int32_t crossfade, int32_t move);   // btlCameraFrameActionResult
  void (*frame_group)(BtlCameraWork* camera, int32_t crossfade, int32_t move);    // func_002aa2b0
  void (*frame_duel)(BtlCameraWork* camera, int32_t crossfade, int32_t move);     // func_002ab330
  void (*frame_wide)(BtlCameraWork* camera);                                      // btlCameraFrameActionTargeting
};
void btlCameraFrameActionSemblan(BtlCameraWork* camera, int32_t crossfade, int32_t move);
void btlCameraFrameActionResult(BtlCameraWork* camera, int32_t crossfade, int32_t move);
void func_002aa2b0(BtlCameraWork* camera, int32_t crossfade, int32_t move);
void func_002ab330(BtlCameraWork* camera, int32_t crossfade, int32_t move);
void btlCameraFrameActionTargeting(BtlCameraWork* camera);
// The front shot of the actor with its Semblan (the third argument is not used).
void btlCameraFrameActionAll(BtlCameraWork* camera, int32_t crossfade, int32_t unused);
// SKILL_EXEC_EC's framers: across the actor-target line (modes 2 and 4), the swing over the
// targets' group (modes 3 and 5).
void func_002ac920(BtlCameraWork* camera);
void func_002acf90(BtlCameraWork* camera);
// The per-frame work of the physical group framing (the same as the non-physical one).
void func_002ab2a0(BtlCameraWork* camera);

// Null puts the real services back.
void btlCameraSelectUseCalls(const BtlCameraSelectCalls* calls);
