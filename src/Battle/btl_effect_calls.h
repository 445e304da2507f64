// What battle effect nodes read and call of the battle core, its units and its camera: the battle
// work word, the unit record fields they touch, the side lists, and the unit, camera and data-unit
// operations they call.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Battle/btl_unit.h"
#include "platform/runtime/guest_memory.h"

struct SgMatrix;

// The running battle's BtlWork (0 while no battle runs).
constexpr GuestAddress kBtlWorkWord = 0x7CE3EC;
// The first unit of side list s is the word at BtlWork + 340 + 8s; units follow through `next`.
constexpr uint32_t kBtlWorkUnitListFirst = 340;
constexpr uint32_t kBtlUnitListCount = 4;

// The unit record (Battle/btl_unit.h) and its low state byte's bits kBtlUnitHasModel and
// kBtlUnitColourChanged, its animation flag kBtlUnitAnimByEffect.

// Battle core.
float* btlMainGetFieldLightSet();  // two colours of 4 x f32: ambient, directional
float* btlMainGetCharLightSet();
float* btlMainGetCharLightSetBackup();
float* btlMainGetFieldTint();
float* btlMainGetCameraFov();             // the camera field of view in radians
GuestAddress btlMainGetCameraCurve();     // the camera's current keyframe curve
void btlMainCurveReset(GuestAddress curve, const float* pose);  // pose: eye x, y, z, quaternion
int32_t datCalcIsDead(GuestAddress data_unit, int32_t delta);

// Units.
void btlUnitGetSphereWorldCenter(GuestAddress unit, float* out);
void btlUnitSetPos(GuestAddress unit, const float* position);
void btlUnitSetRot(GuestAddress unit, const float* rotation);
void btlUnitSetRotFromMat(GuestAddress unit, const SgMatrix* matrix);
void btlUnit0027f7c0(GuestAddress unit, float* position, float* rotation, float* framing);
void btlUnitUpdateIdleAnimFromStatus(GuestAddress unit, int32_t arg);
void btlUnitAnimate(GuestAddress unit, int32_t anim, int32_t arg, float speed, int32_t mode);
void FUN_00287b20(GuestAddress unit, int32_t option);  // display option on
void FUN_00287cf0(GuestAddress unit, int32_t option);  // display option off
GuestAddress btlActionFindByUnit(GuestAddress unit);

// Camera.
void btlCameraSetState(int32_t state, GuestAddress parameter, int32_t reset);
int32_t btlCameraGetState();
void btlCameraSetupActionGeometry(int32_t a, int32_t b, int32_t c, float d, int32_t e);
void btlCameraLookAtQuat(float* out, const float* eye, const float* target, const float* up);
