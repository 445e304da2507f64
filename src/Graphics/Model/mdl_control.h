// What game code calls on a model: animation control in frames of 1/30 s (start an id, ask for
// it, its duration and position, set the speed, jump to a frame), the head look-at settings,
// attached models with the helper points they ride on, and the per-frame update and draw with
// the planar shadow. (The few of these that other modules already called are declared in mdl.h.)
#pragma once
#include <cstdint>

#include "Graphics/Model/mdl_model.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"

// ---- Animation control (slot 0 to 3, id signed) ----
int32_t mdlAnimHasEntry(void* model, int32_t slot, int32_t id);
int32_t mdlAnimGetId(void* model, int32_t slot);
int32_t mdlAnim003185b0(void* model, int32_t slot);
float mdlAnimGetDurationInFrame(void* model, int32_t slot);
float mdlAnimGetDurationInFrameById(void* model, int32_t slot, int32_t id);
float mdlAnimGetCurrentFrame(void* model, int32_t slot);

// ---- Look-at settings of slot 0 ----
int32_t mdlLookAtIsActive(void* model);
void mdlLookAtSetTargetPosXYZ(void* model, const float* vector);
void mdlLookAtSetTargetPosXYZCS(void* model, const float* vector);
void mdlLookAtSetTargetPosXY(void* model, float first, float second);
void mdlLookAtDisableTarget(void* model);
void mdl003191b0(void* model);
void mdlLookAtSetBlendRotFactor(void* model, float factor);
void mdlLookAtSetMaxAngles(void* model, float first, float second);
void mdlLookAtSetTargetScale(void* model, const float* scale);
void mdlLookAtSetFlags(void* model, uint16_t flags);
uint16_t mdlLookAtGetFlags(void* model);

// ---- Attached models (slot 0 to 4; a slot above 4 is refused with 0) ----
constexpr uint16_t kMdlAttachSlots = 5;
GuestAddress func_00319390(GuestAddress parent, uint16_t slot, uint16_t type, int16_t id, GuestAddress image,
                           uint32_t size, uint32_t flags);
GuestAddress func_003195f0(GuestAddress parent, uint16_t slot, GuestAddress source);
int32_t mdlDestroyAttachedWpn(GuestAddress parent, uint16_t slot);
// The key of the integer user data that numbers a helper frame.
inline constexpr char kMdlHelperIdKey[] = "tarnHelperId";
int32_t mdlGetHelperPosition(GuestAddress model, uint16_t helper, float* out);
int32_t mdlGetHelperCount(GuestAddress model);

// ---- Update and draw ----
void mdlUpdate(void* model);
int32_t func_00318b90(void* model);
void mdlDrawPlanarShadow(void* model);
