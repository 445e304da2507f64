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
};
// Null puts the real services back.
void btlCameraSelectUseCalls(const BtlCameraSelectCalls* calls);
