// The framing steps the action, close-attack and move camera states share: facing and back
// directions, the roll-free look-at rotation, the fitted tangent, the angle between rotations, the
// spherical interpolation with the caller's sine terms, the limited turn, the curve hand-over and
// the per-frame occlusion pass. Console float rules throughout.
#pragma once
#include <cstdint>

#include "Battle/btl_camera.h"
#include "platform/runtime/guest_memory.h"

struct BtlAction;
struct BtlUnit;

// Console data: the action framer's degree factor and the two sets of sine terms (x^9, x^13).
constexpr GuestAddress kBtlCamDegree = 0x7CADD8;
constexpr GuestAddress kBtlCamFrameSinC9 = 0x7CAD3C, kBtlCamFrameSinC13 = 0x7CADDC;  // action framer, ATTACK_SHORT
constexpr GuestAddress kBtlCamMoveSinC9 = 0x7CAE08, kBtlCamMoveSinC13 = 0x7CAE20;  // SKILL_RECITE_E, MOVE_TARGET, MOVE_HOME

// The scratch of the close-attack states inside the camera block (offsets from the block).
constexpr uint32_t kBtlCamAttackLookPoint = 256;      // f32 x3
constexpr uint32_t kBtlCamAttackOcclusionDist = 268;  // f32
constexpr uint32_t kBtlCamAttackTarget = 280;         // u32, a target's action record
// Where the framers keep the points they hand to the shot marking, which takes guest addresses:
// the first 12 bytes of the scratch and the 12 after attackTarget, both unused by these states.
constexpr uint32_t kBtlCamPointA = 236, kBtlCamPointB = 284;

// The unit's radius and height times its scale.
float btl_cam_r(const BtlUnit* u);
float btl_cam_h(const BtlUnit* u);
// A float of the camera block at a byte offset.
float* btl_cam_field(BtlCameraWork* c, uint32_t offset);

struct BtlCamSinTerms {
  GuestAddress c9, c13;
};
constexpr BtlCamSinTerms kBtlCamFrameSin = {kBtlCamFrameSinC9, kBtlCamFrameSinC13};
constexpr BtlCamSinTerms kBtlCamMoveSin = {kBtlCamMoveSinC9, kBtlCamMoveSinC13};

// normalise(a - b) into out; returns the length before normalising.
float btl_cam_direction(const float* a, const float* b, float* out);
// out = from + d x k, component by component.
void btl_cam_along(float* out, const float* from, const float* d, float k);
// v turned by `degrees` about the up axis.
void btl_cam_yaw(float* out, const float* v, float degrees);
// An eye below height 25 is raised to it.
void btl_cam_floor(float* p);
// The unit's forward direction (the forward axis turned by its rotation).
void btl_cam_facing(const BtlUnit* u, float* out);
// The back axis turned by a rotation: from the framed point toward the eye.
void btl_cam_back(const float* q, float* out);
// The roll-free rotation that looks from eye to target about the up axis.
void btl_cam_look_at(float* q, const float* eye, const float* target);
// tan(0.5 x camFov x the half-angle factor).
float btl_cam_tan(const BtlCameraWork* c);
float btl_cam_angle(const float* q0, const float* q1);
void btl_cam_slerp(float* out, const float* q0, const float* q1, float t, const BtlCamSinTerms& k);
// The same with the x^9 and x^13 terms given as values.
void btl_cam_slerp_with(float* out, const float* q0, const float* q1, float t, float c9, float c13);
// The facing from `from` toward the action's targets: toward its first target's sphere centre when
// the action has no target class, else toward the centre of the targeted sides' group.
void btl_cam_toward_targets(GuestAddress action, const float* from, float* out);
// `d` pitched about the pitch axis, then turned about the up axis (degrees).
void btl_cam_pitch_yaw(float* out, const float* d, float pitch, float yaw);
// The limited turn from q0 toward q1: q1 when their angle is at most `limit`, else the roll-free
// look along the interpolation at limit / angle. `qs_back` (may be null) receives Back of that
// interpolation when the turn is limited. Returns 1 when it was limited.
int32_t btl_cam_limited_turn(float* out, const float* q0, const float* q1, float limit, const BtlCamSinTerms& k,
                             float* qs_back);
// Hands the move from `from` to `to` to the camera curve, played over 30 x length frames.
void btl_cam_set_curve(BtlCameraWork* c, const BtlCameraPose& from, const BtlCameraPose& to, float length);
// The per-frame occlusion pass: the units between the lens and `line_end` (a point of the camera
// block) fade; nothing without an action or once the action no longer takes part.
void btl_cam_occlusion(BtlCameraWork* c, uint32_t line_end, float distance, int32_t flags);

// The shared actor framers: the three-quarter turn toward the actor and the orbit shot around it.
void FUN_002a4c70(BtlCameraWork* camera, float turnLimit, float reframeLimit);
void FUN_002b6070(BtlCameraWork* camera, float startFactor, float endFactor);
// The framer of the skill recital (and of the boss sets' recital).
void btlCameraFrameAction(BtlCameraWork* camera, int32_t fullReframe, int32_t turnLimit, int32_t reframeLimit);

// The command framing (COMMAND, CHANGE FORM): writes the current pose (height-limited) and the
// command pose to the non-null outs; returns 1 when the camera must cut, else `cut`. Without an
// actor it writes nothing and returns `cut`.
int32_t func_002add10(BtlCameraWork* camera, int32_t cut, BtlCameraPose* start, BtlCameraPose* end);
// The bounded-turn overview of the field (FREE, the reinforcement shot).
void btlCameraFrameSlerpTarget(BtlCameraWork* camera, BtlCameraPose* out);
// The orbit around the actor (SKILL_EXEC_ONE, SKILL_EXEC_REC).
void btlCameraFrameOrbit(BtlCameraWork* camera, float angle, float distanceFactor, float lift, float minimum);

// ATTACK_COMB's framers: the sweep of the first strike, the three-step arc of the second; both
// record the focus and hide radius in the state's scratch.
void btlCameraFrameSweep(BtlCameraWork* camera, float angle, float seconds);
void btlCameraFrameFourPoseCurve(BtlCameraWork* camera, float angle, float seconds);

// Those services in one table so that tests can stand in for them; defaults: the real functions
// (trap bodies where their module is not built yet).
struct BtlCameraFrameCalls {
  int32_t (*rand)(int32_t n);                       // datCalcRand
  int32_t (*no_target_class)(GuestAddress action);  // btlActionHasNoTargetClass
  void (*setup_geometry)(int32_t action, int32_t a, int32_t b, float r, int32_t mode);  // btlCameraSetupActionGeometry
  void (*actor_turn)(BtlCameraWork* camera, float turnLimit, float reframeLimit);       // FUN_002a4c70
  void (*actor_orbit)(BtlCameraWork* camera, float startFactor, float endFactor);       // FUN_002b6070
  void (*anim_bounds_center)(GuestAddress unit, float* out);  // btlUnitGetAnimBoundsWorldCenter
  int32_t (*crossfade)(int32_t duration);                     // mdlEffectStartCrossfade
};
const BtlCameraFrameCalls& btlCameraFrameDefaultCalls();
const BtlCameraFrameCalls& btl_cam_calls();
// Null puts the defaults back.
void btlCameraFrameUseCalls(const BtlCameraFrameCalls* calls);
