// The battle camera: its block inside the battle work record, the keyframe curve its states fill,
// the state table and the state machine that plays one state's shot per frame.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlPacket;
struct SgMatrix;

// One key of the camera curve and the unit of every shot: position, then rotation (x, y, z, w).
struct BtlCameraPose {
  float pos[3];
  float rot[4];
};
static_assert(sizeof(BtlCameraPose) == 28);

// Curve flag bits.
constexpr uint16_t kBtlCurveBezier = 0x1;   // four keys evaluate as a Bezier, keys stay out of the spline
constexpr uint16_t kBtlCurveSmooth = 0x2;   // smooth-step timing
constexpr uint16_t kBtlCurveEaseOut = 0x4;  // ease-out timing (bits 0x2 and 0x4 clear: linear)

struct BtlCameraCurve {
  uint16_t flags;
  uint8_t pad2[2];
  BtlCameraPose keys[4];  // a ring
  uint16_t keyIndex;      // ring index of the running segment's first key
  uint16_t keyCount;      // 0 to 4
  uint16_t writeIndex;    // ring index of the next key to write
  uint8_t pad122[2];
  float segmentTime;
  float time;             // 0 at the start, 1 at the end
  float duration;         // linear and ease-out: the step's divisor; smooth: first word of its record
  float smoothRemaining;
  float smoothAccel;
  float smoothSpeed;
  float easeParam;        // ease-out: the eased parameter; smooth: the current position
  GuestAddress spline;    // the engine spline of four control points
};
static_assert(sizeof(BtlCameraCurve) == 156 && offsetof(BtlCameraCurve, keyIndex) == 116 &&
              offsetof(BtlCameraCurve, segmentTime) == 124 && offsetof(BtlCameraCurve, duration) == 132 &&
              offsetof(BtlCameraCurve, easeParam) == 148 && offsetof(BtlCameraCurve, spline) == 152);

// camFlags bits.
constexpr uint32_t kBtlCamFrozen = 0x1;
constexpr uint32_t kBtlCamFadeCheck = 0x2;

// The camera block inside BtlWork; the states and most camera helpers get a pointer to it.
struct BtlCameraWork {
  BtlCameraCurve curve;
  float camPos[3];
  float camRot[4];
  float camFov;  // radians
  uint8_t pad188[20];
  int16_t camState;
  uint8_t pad210[2];
  uint32_t camFlags;
  int32_t camStateFrames;  // state updates run since the state was entered
  int32_t camDelay;        // frames for which the state update and the curve are held
  GuestAddress camParam;   // the state's parameter, normally the BtlAction that queued it
  int16_t camPrevState;
  int16_t reserved230;
  int16_t reserved232;
  int16_t camRepeat;       // times in a row the current state was set again
  uint8_t camStateWork[60];  // the running state's scratch
};
static_assert(sizeof(BtlCameraWork) == 296 && offsetof(BtlCameraWork, camPos) == 156 &&
              offsetof(BtlCameraWork, camRot) == 168 && offsetof(BtlCameraWork, camFov) == 184 &&
              offsetof(BtlCameraWork, camState) == 208 && offsetof(BtlCameraWork, camFlags) == 212 &&
              offsetof(BtlCameraWork, camParam) == 224 && offsetof(BtlCameraWork, camPrevState) == 228 &&
              offsetof(BtlCameraWork, camRepeat) == 234 && offsetof(BtlCameraWork, camStateWork) == 236);
// ATTACK_DOWN_P keeps the guest address of a BtlAction here, inside its scratch.
constexpr uint32_t kBtlCamDownActionOffset = 256;

// One entry of a camera state table (the standard one and the boss sets share the layout).
struct BtlCameraStateEntry {
  GuestAddress init;    // "vp", called with the camera block; 0 for none
  GuestAddress update;  // "vp", called with the camera block; 0 for none
  uint32_t reenter;     // nonzero: setting the current state again runs its init again
  uint32_t fadeCheck;   // copied into camFlags bit 1 at every state change
  GuestAddress name;
};
static_assert(sizeof(BtlCameraStateEntry) == 20);

constexpr int32_t kBtlCameraStateCount = 40;
enum : int32_t {
  kBtlCamNop = 1,
  kBtlCamOwn = 9,
  kBtlCamAttackDownP = 12,
  kBtlCamCommand = 28,
};

// Packet payloads.
struct BtlCameraSetStatePayload {
  GuestAddress param;
  uint16_t state;
  uint8_t pad6[2];
};
static_assert(sizeof(BtlCameraSetStatePayload) == 8);
struct BtlCameraMoveToPayload {
  GuestAddress param;
  float startEye[3];
  float startAt[3];
  float endEye[3];
  float endAt[3];
  float length;
  uint32_t fromCurrent;  // 1: start from the current pose
};
static_assert(sizeof(BtlCameraMoveToPayload) == 60);
constexpr uint32_t kBtlPacketKindCameraSetState = 0x200;
constexpr uint32_t kBtlPacketKindCameraMoveTo = 0x201;

// Console data the camera reads.
constexpr GuestAddress kBtlCamDegPerRad = 0x7CADC0;    // f32, 180 / pi
constexpr GuestAddress kBtlCamKeySpacing = 0x7CAFB8;   // f32, the curve's key spacing
constexpr GuestAddress kBtlCamAxisUp = 0x697880;       // f32 x3, the world up axis

// The camera block of the running battle, or null.
BtlCameraWork* btlCameraWork();
// The standard state table (built at start-up; tests put recording entries in it).
BtlCameraStateEntry* btlCameraStateTable();

// void btlCameraInit(), btlCameraMain(), btlCameraDebugDraw(), btlCameraFreeCurveSpline():
// Battle/btl_core_calls.h; btlCameraSetState, btlCameraGetState: Battle/btl_effect_calls.h;
// btlCameraCreateSetStatePacket, btlCameraFreeze: Battle/btl_main_state_calls.h.
void btlCameraUpdate(BtlCameraWork* camera);
// The camera's frame matrix from its rotation quaternion and position (matrix type word 3).
void btl_camera_matrix(const float* rot, const float* pos, SgMatrix* m);
void FUN_002a42a0();
int32_t btlCameraUpdateSetStatePacket(void* payload);
BtlPacket* btlCameraCreateMoveToPacket(GuestAddress param, const float* startEye, const float* startAt,
                                       const float* endEye, const float* endAt, float length);
int32_t btlCameraUpdateMoveToPacket(void* payload);
void btlCameraClearActionRefs(GuestAddress action);

// ---- What the camera uses of the battle core, the targeting module, the boss rules and the
// camera geometry ----
int32_t btlMainCurveAppendKeyframe(BtlCameraCurve* curve, const float* position, const float* rotation);
void btlMainBlendCameraKeyFrames(BtlCameraPose* out, const BtlCameraPose* a, const BtlCameraPose* b, float t);
int32_t btlCameraAdvanceKeyframes(BtlCameraCurve* curve, float step);
int32_t btlCameraSampleKeyframes(BtlCameraCurve* curve, float* position, float* rotation);
// The eased progress of a smooth-step record {total, remaining, acceleration, speed, value}.
float btlTargetSmoothStep(float dt, float* state);
// Marks the units standing too close to the lens.
void btlCameraCheckUnitFade();
