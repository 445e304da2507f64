// The battle camera's shared geometry: look-at frames and their rotations, the battle-area test,
// the marking of units that stand in a shot or near the lens, pose copies and the predicates on the
// action a camera state frames. Actions, units and points passed as guest addresses may be 0.
#pragma once
#include <cstdint>

#include "Battle/btl_camera.h"
#include "platform/runtime/guest_memory.h"

struct BtlUnit;
struct SgMatrix;

// Console data: the axis vectors (f32 x3) and the half-angle factor of the framers.
constexpr GuestAddress kBtlCamAxisPitch = 0x697870;
constexpr GuestAddress kBtlCamAxisFront = 0x697890;
constexpr GuestAddress kBtlCamAxisBack = 0x6978A0;
constexpr GuestAddress kBtlCamFovScale = 0x7CAD60;
// (kBtlCamAxisUp, the up axis, is in Battle/btl_camera.h.)

// Half the side of the square battle area the eye must stay in.
constexpr float kBtlCamAreaLimit = 1500.0f;
// Units nearer the lens than their radius plus this are marked near (displayFlags 0x1).
constexpr float kBtlCamNearMargin = 200.0f;

// Unit displayFlags the helpers write.
constexpr uint32_t kBtlCamUnitNear = 0x1, kBtlCamUnitHidden = 0x2, kBtlCamUnitVisible = 0x4;
// Modes of btlCameraSetupActionGeometry.
constexpr uint16_t kBtlCamGeomActor = 0x1, kBtlCamGeomTargets = 0x2, kBtlCamGeomHero = 0x4,
                   kBtlCamGeomKeepSide = 0x8, kBtlCamGeomKeepShownAlpha = 0x10,
                   kBtlCamGeomKeepHiddenAlpha = 0x20, kBtlCamGeomShowAll = 0x40, kBtlCamGeomHiddenLoseVisible = 0x80;
// BtlWork::encounterFlags bit that switches the hiding off; BtlWork::flags bit of a boss encounter.
constexpr uint32_t kBtlCamNoUnitHiding = 0x4;
constexpr uint32_t kBtlCamBossEncounter = 0x200000;

// Look-at frame: pos = eye, at = the unit direction to the look point, right = up x at (unit),
// up = at x right. The matrix's flag word and padding are left as they were.
void btlCameraBuildLookAtFrame(SgMatrix* m, const float* look, const float* eye, const float* up);
// void btlCameraLookAtQuat(out, eye, look, up): Battle/btl_effect_calls.h.
// 1 when the pose's position is outside the area; with `out`, the position moved along the pose's
// forward direction back onto the limit (out may be the pose's own position).
int32_t btlCameraClampOffsetToLimit(const BtlCameraPose* pose, float* out);
// void btlCameraSetupActionGeometry(action, point A, point B, radius, mode): Battle/btl_effect_calls.h.
// void btlCameraCheckUnitFade(): Battle/btl_camera.h.

// Pose copies (the three are the same).
void FUN_002a4470(BtlCameraPose* out, const BtlCameraPose* in);
void FUN_002a44b0(BtlCameraPose* out, const BtlCameraPose* in);
void FUN_002a44f0(BtlCameraPose* out, const BtlCameraPose* in);

// Predicates on the camera state's action (camParam).
int32_t btlCameraActionIsItem(BtlCameraWork* camera);
int32_t FUN_002a3550(BtlCameraWork* camera);  // a fusion spell
int32_t FUN_002a3820(BtlCameraWork* camera);  // skill row word bit 14
int32_t FUN_002a3380(BtlCameraWork* camera);
int32_t FUN_002a3420(BtlCameraWork* camera);
int32_t btlCameraAnyTargetIsDead(BtlCameraWork* camera);
int32_t FUN_002a32f0(GuestAddress camera);
int32_t btlCameraUnitAnimFinished(BtlCameraWork* camera, BtlUnit* unit);

// ---- What the geometry uses of the units, the targeting module, the data layer and the boss
// rules ----
// Distance of p from the line through a and b (x and z as two floats each); the foot point goes
// to out when out is not null.
float btlTargetPointLineDistance(const float* a, const float* b, const float* p, float* out);
int32_t datCalcIsFusionSpell(int32_t skill);
int32_t FUN_002fdfe0(GuestAddress camera);
int32_t btlActionAnyTargetRepelled(GuestAddress action);

// Those services in one table so that tests can stand in for them; defaults: the real functions
// (trap bodies where their module is not built yet).
struct BtlCameraGeomCalls {
  void (*sphere_center)(GuestAddress unit, float* out);
  float (*point_line_distance)(const float* a, const float* b, const float* p, float* out);
  int32_t (*is_fusion_spell)(int32_t skill);
  int32_t (*boss_shot_rule)(GuestAddress camera);
  int32_t (*any_target_repelled)(GuestAddress action);
  int32_t (*anim_frame)(GuestAddress unit);
  int32_t (*anim_frame_count)(GuestAddress unit, int32_t id, float factor);
  int32_t (*current_anim)(GuestAddress unit);
};
// Null puts the defaults back.
void btlCameraGeomUseCalls(const BtlCameraGeomCalls* calls);
const BtlCameraGeomCalls& btlCameraGeomDefaultCalls();
