// What battle effect nodes read and call of the battle core, its units and its camera: the battle
// work word, the unit record fields they touch, the side lists, and the unit, camera and data-unit
// operations they call.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SgMatrix;

// The running battle's BtlWork (0 while no battle runs).
constexpr GuestAddress kBtlWorkWord = 0x7CE3EC;
// The first unit of side list s is the word at BtlWork + 340 + 8s; units follow through `next`.
constexpr uint32_t kBtlWorkUnitListFirst = 340;
constexpr uint32_t kBtlUnitListCount = 4;

// The unit record's fields that effect nodes touch (2,616 bytes; other fields are reserved here).
struct BtlUnit {
  uint8_t pad0[4];
  float pos[3];
  uint8_t pad16[12];
  float rot[4];
  uint8_t pad44[12];
  uint8_t colourSaved[4];  // colour bytes saved at the start of an effect's fade
  uint8_t colour[4];       // colour bytes multiplied in by battle effects
  uint8_t pad64[20];
  float lightPoint[3];
  float lightColorSaved[4];  // light colour saved at the start of an effect's fade
  float lightColor[4];
  uint8_t pad128[24];
  uint8_t flags;  // bit 1 the unit has a model; bit 2 colour changed
  uint8_t pad153[9];
  uint8_t side;  // 0 party, 1 enemy, 2 Semblan
  uint8_t pad163[2345];
  uint16_t animFlags;  // bit 3: animation set by a battle effect this frame
  uint8_t pad2510[18];
  uint16_t idleAnimId;
  uint8_t pad2530[2];
  float idleSpeed;
  int8_t idleMode;
  uint8_t pad2537[11];
  GuestAddress model;
  uint8_t pad2552[52];
  GuestAddress datUnit;
  GuestAddress next;
  GuestAddress prev;
};
static_assert(sizeof(BtlUnit) == 2616);
static_assert(offsetof(BtlUnit, colour) == 60 && offsetof(BtlUnit, lightPoint) == 84 &&
              offsetof(BtlUnit, lightColorSaved) == 96 && offsetof(BtlUnit, lightColor) == 112 &&
              offsetof(BtlUnit, flags) == 152 && offsetof(BtlUnit, side) == 162 &&
              offsetof(BtlUnit, animFlags) == 2508 && offsetof(BtlUnit, idleAnimId) == 2528 &&
              offsetof(BtlUnit, idleSpeed) == 2532 && offsetof(BtlUnit, idleMode) == 2536 &&
              offsetof(BtlUnit, model) == 2548 && offsetof(BtlUnit, datUnit) == 2604 &&
              offsetof(BtlUnit, next) == 2608);
constexpr uint8_t kBtlUnitHasModel = 0x02, kBtlUnitColourChanged = 0x04;
constexpr uint16_t kBtlUnitAnimByEffect = 0x08;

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
