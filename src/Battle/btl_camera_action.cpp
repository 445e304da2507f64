// The action framer and the OWN, TARGET_ONLY and skill-recital camera states, with the framing
// steps the close-attack and move states share (look-at, fitted tangent, interpolation, limited
// turn, curve hand-over, occlusion pass). Console float rules throughout, in the order written.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_action_move.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_camera_curve.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_route.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/dat_calc.h"
#include "Graphics/Effect/eff_crossfade.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

// Plans shots from the action in camParam. An init function works out a start and an end pose from
// the acting unit, its targets and the current camera, and hands both to the curve, which the
// battle camera's frame loop then plays. The update functions only run the occlusion pass on the
// line from the camera to the actor. Random numbers, geometry set-up and some whole shots go
// through a replaceable call table shared by all of it. The helpers fix the order of float
// operations, so regrouping an expression can change its result.
constexpr uint32_t kSinC11Bits = 0xB2D72F34u, kSinC7Bits = 0xB9500D01u, kSinC5Bits = 0x3C088889u,
                   kSinC3Bits = 0xBE2AAAABu;
// The row number of TARGET in the standard state table.
constexpr int32_t kStateTarget = 29;
constexpr float kEyeFloor = 25.0f;
constexpr float kFollowMinDistance = 550.0f;
constexpr float kReciteEFloor = 100.0f;
constexpr float kReciteEMinDistance = 600.0f;
constexpr uint32_t kReciteELimitBits = 0x3F860A92u;  // pi / 3
constexpr int32_t kSidesPartyEnemy = 3, kModeGrid = 1, kGroupExclude = 0x1;
constexpr int32_t kGeomActorOnly = 0x1;
constexpr int32_t kOcclusionKeepActor = 0x31, kOcclusionKeepTargets = 0x33;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
float data_f32(GuestAddress a) { return qzpc_ee_float(qz_guest_read32(a)); }
const SgV3d* data_vec(GuestAddress a) { return static_cast<const SgV3d*>(qz_g2h(a)); }

float length3(const float* a, const float* b) {
  const SgV3d d = {sub(a[0], b[0]), sub(a[1], b[1]), sub(a[2], b[2])};
  return qzsg_SgV3dLength(&d);
}

// Target unit k: the unit of the action record that entry k of the targets points to.
GuestAddress target_unit(const BtlAction* a, int k) {
  // Gives 0 when the entry leads to no action record. The index itself is not checked against the
  // target count.
  const BtlAction* t = btl_action_at(a->command.targets[k]);
  return t ? t->unit : 0;
}

void sphere(GuestAddress unit, float* out) { btlUnitGetSphereWorldCenter(unit, out); }

// Filled by position, so the order must follow the members of BtlCameraFrameCalls.
const BtlCameraFrameCalls kDefaultCalls = {datCalcRand,  btlActionHasNoTargetClass,       btlCameraSetupActionGeometry,
                                           FUN_002a4c70, FUN_002b6070, btlUnitGetAnimBoundsWorldCenter,
                                           mdlEffectStartCrossfade};
// Not null at any time, since btlCameraFrameUseCalls puts the defaults back when given null;
// callers use it untested.
const BtlCameraFrameCalls* sCalls = &kDefaultCalls;

void floor_y(float* p) {
  if (p[1] < kEyeFloor) p[1] = kEyeFloor;
}

// The full-reframe path of the action framer: a cut to a randomly offset view of the actor from
// the direction of its target, moving in along that direction.
void full_reframe(BtlCameraWork* c, GuestAddress action_address) {
  // The action and its unit are used untested; btlCameraFrameAction checks both before it gets
  // here.
  const BtlAction* action = btl_action_at(action_address);
  const GuestAddress actor = action->unit;
  const BtlUnit* u = btl_unit_at(actor);
  const float r = btl_cam_r(u);
  const int32_t no_class = sCalls->no_target_class(action_address);
  // Choice: framed toward a first target that has no unit, the state plans no new shot.
  if (no_class && !target_unit(action, 0)) return;
  float p[3];
  sphere(actor, p);
  p[1] = add(p[1], 0.25f * btl_cam_h(u));
  float d[3];
  // An action aimed only at its own actor gives no direction towards a target, so the actor's
  // facing stands in for it.
  if (action->command.targetCount == 1 && target_unit(action, 0) == actor) {
    btl_cam_facing(u, d);
  } else {
    btl_cam_toward_targets(action_address, p, d);
  }
  static constexpr float kYaw[3] = {30.0f, -30.0f, 0.0f};
  static constexpr float kPitch[3] = {15.0f, -15.0f, 0.0f};
  const int32_t r1 = sCalls->rand(3);
  // The range test turns an unexpected random result into no offset. The third entry is 0 as well,
  // so one draw in three values leaves the angle unturned.
  const float yaw = (r1 >= 0 && r1 < 3) ? kYaw[r1] : 0.0f;
  const int32_t r2 = sCalls->rand(3);
  const float pitch = (r2 >= 0 && r2 < 3) ? kPitch[r2] : 0.0f;
  SgV3d v;
  // Only the start eye uses the offset direction v; the end eye lies on d itself, so the shot
  // swings back onto the line while it closes in.
  btl_cam_pitch_yaw(&v.x, d, pitch, yaw);
  const float tan = btl_cam_tan(c);
  BtlCameraPose e1, e2;
  // The distance grows with the actor's radius and shrinks with a wider view. With r = 100 and tan
  // = 0.5 the eye starts 800 away and ends 500 away.
  const float k1 = div(4.0f * r, tan);
  e1.pos[0] = add(p[0], v.x * k1);
  e1.pos[1] = add(p[1], v.y * k1);
  e1.pos[2] = add(p[2], v.z * k1);
  btl_cam_look_at(e1.rot, e1.pos, p);
  const float k2 = div(2.5f * r, tan);
  for (int i = 0; i < 3; ++i) e2.pos[i] = add(p[i], d[i] * k2);
  btl_cam_look_at(e2.rot, e2.pos, p);
  sCalls->setup_geometry(static_cast<int32_t>(action_address), 0, 0, 0.0f, kGeomActorOnly);
  // The rotations are already fixed, so lifting an eye to the floor height does not aim it anew.
  floor_y(e1.pos);
  floor_y(e2.pos);
  btl_cam_set_curve(c, e1, e2, 3.0f);
}

// The occlusion pass of a state whose line ends at the actor's sphere centre.
void actor_occlusion(BtlCameraWork* c, float radius_factor, int32_t flags) {
  const BtlAction* a = btl_action_at(c->camParam);
  if (!a || !(a->flagsB & kBtlActBHasUnit)) return;
  const BtlUnit* u = btl_unit_at(a->unit);
  if (!u) return;
  // The centre is stored in the camera block first, because btl_cam_occlusion passes on the
  // address of a block field and not a copy of the point.
  sphere(a->unit, btl_cam_field(c, kBtlCamPointA));
  btl_cam_occlusion(c, kBtlCamPointA, radius_factor * btl_cam_r(u), flags);
}

}  // namespace

// ---- Shared steps ----

void btl_cam_toward_targets(GuestAddress action_address, const float* from, float* out) {
  const BtlAction* action = btl_action_at(action_address);
  // (Without a counted unit the group bounds write nothing; the point then stays at the origin.)
  float q[3] = {0.0f, 0.0f, 0.0f};
  // Without a target class the first target's sphere centre is the goal, and that target must have
  // a unit, as full_reframe checks. Otherwise the goal is the centre of the targeted group's
  // bounds.
  if (sCalls->no_target_class(action_address)) {
    sphere(target_unit(action, 0), q);
  } else {
    btlUnitGetGroupBounds(btlTargetGetGenusMask(&action->command), kGroupExclude, q, nullptr, nullptr, kModeGrid);
  }
  SgtQuat y;
  btlTargetBlendVectors(&y.x, from, q);
  // Turning the front axis by the blended rotation gives the direction, so out keeps the length of
  // that axis.
  qzsg_SgtQuatTransformVectors(reinterpret_cast<SgV3d*>(out), data_vec(kBtlCamAxisFront), 1, &y);
}

void btl_cam_pitch_yaw(float* out, const float* d, float pitch, float yaw) {
  SgMatrix m;
  std::memset(&m, 0, sizeof m);
  // Pitch goes in first and yaw is concatenated after it; swapping them gives another direction.
  // The pitch axis is a fixed vector, so how far d tilts depends on where d points.
  qzsg_SgMatrixRotate(&m, data_vec(kBtlCamAxisPitch), pitch, CombineReplace);
  qzsg_SgMatrixRotate(&m, data_vec(kBtlCamAxisUp), yaw, CombinePostConcat);
  qzsg_SgV3dTransformVector(reinterpret_cast<SgV3d*>(out), reinterpret_cast<const SgV3d*>(d), &m);
}

const BtlCameraFrameCalls& btlCameraFrameDefaultCalls() { return kDefaultCalls; }
const BtlCameraFrameCalls& btl_cam_calls() { return *sCalls; }
// Keeps the pointer and not a copy, so the table must live for as long as it is in use.
void btlCameraFrameUseCalls(const BtlCameraFrameCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }

// The unit stores its radius and height unscaled; shots must use these helpers to match its size
// on the field.
float btl_cam_r(const BtlUnit* u) { return u->radius * u->scale; }
float btl_cam_h(const BtlUnit* u) { return u->height * u->scale; }
// The offset counts bytes from the start of the block, not floats.
float* btl_cam_field(BtlCameraWork* c, uint32_t offset) {
  return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(c) + offset);
}

// The direction runs from b to a, and the result is the distance: a = (3, 0, 4) with b at the
// origin gives (0.6, 0, 0.8) and 5. Working on local copies lets out be the same array as a or b.
float btl_cam_direction(const float* a, const float* b, float* out) {
  const SgV3d in = {sub(a[0], b[0]), sub(a[1], b[1]), sub(a[2], b[2])};
  SgV3d n;
  const float len = qzsg_SgV3dNormalize(&n, &in);
  out[0] = n.x, out[1] = n.y, out[2] = n.z;
  return len;
}

void btl_cam_along(float* out, const float* from, const float* d, float k) {
  for (int i = 0; i < 3; ++i) out[i] = add(from[i], d[i] * k);
}

void btl_cam_yaw(float* out, const float* v, float degrees) {
  SgMatrix m;
  qzsg_SgMatrixRotate(&m, data_vec(kBtlCamAxisUp), degrees, CombineReplace);
  const SgV3d in = {v[0], v[1], v[2]};
  SgV3d o;
  qzsg_SgV3dTransformVector(&o, &in, &m);
  out[0] = o.x, out[1] = o.y, out[2] = o.z;
}

void btl_cam_floor(float* p) { floor_y(p); }

void btl_cam_facing(const BtlUnit* u, float* out) {
  qzsg_SgtQuatTransformVectors(reinterpret_cast<SgV3d*>(out), data_vec(kBtlCamAxisFront), 1,
                               reinterpret_cast<const SgtQuat*>(u->rot));
}

// For a camera rotation this is the direction from the point looked at back to the eye, so an eye
// at target + back * distance has the target in the middle of the view.
void btl_cam_back(const float* q, float* out) {
  qzsg_SgtQuatTransformVectors(reinterpret_cast<SgV3d*>(out), data_vec(kBtlCamAxisBack), 1,
                               reinterpret_cast<const SgtQuat*>(q));
}

void btl_cam_look_at(float* q, const float* eye, const float* target) {
  btlCameraLookAtQuat(q, eye, target, &data_vec(kBtlCamAxisUp)->x);
}

float btl_cam_tan(const BtlCameraWork* c) { return func_0052e930((0.5f * c->camFov) * data_f32(kBtlCamFovScale)); }

float btl_cam_angle(const float* q0, const float* q1) { return btlTargetQuatAngle(q0, q1); }

void btl_cam_slerp(float* out, const float* q0, const float* q1, float t, const BtlCamSinTerms& k) {
  btl_cam_slerp_with(out, q0, q1, t, data_f32(k.c9), data_f32(k.c13));
}

void btl_cam_slerp_with(float* out, const float* q0, const float* q1, float t, float c9, float c13) {
  // The ends are copied exactly instead of being computed, and memmove allows out to be one of the
  // inputs.
  if (t <= 0.0f) {
    std::memmove(out, q0, 16);
    return;
  }
  if (t >= 1.0f) {
    std::memmove(out, q1, 16);
    return;
  }
  SgtQuatSlerpState s;
  qzsg_SgtQuatPrepareSlerp(reinterpret_cast<const SgtQuat*>(q0), reinterpret_cast<const SgtQuat*>(q1), &s);
  // The console sine series with the caller's x^9 and x^13 terms.
  const auto sine = [&](float x) {
    // Evaluates x + x³ * (C3 + C5 z + C7 z² + c9 z³ + C11 z⁴ + c13 z⁵) with z = x², from the
    // highest term down.
    const float z = x * x;
    float p = add(z * c13, qzpc_ee_float(kSinC11Bits));
    p = add(p * z, c9);
    p = add(p * z, qzpc_ee_float(kSinC7Bits));
    p = add(p * z, qzpc_ee_float(kSinC5Bits));
    p = add(p * z, qzpc_ee_float(kSinC3Bits));
    return add(x, (z * x) * p);
  };
  float w0 = sub(1.0f, t), w1 = t;
  // For a small angle the plain weights 1 - t and t are used. Otherwise the weights are bare
  // sines, so the division by the sine of the whole angle has to be in the prepared ends; that is
  // why s.from and s.to are blended below and not q0 and q1.
  if (!s.smallAngle) {
    w0 = sine(w0 * s.angle);
    w1 = sine(t * s.angle);
  }
  const float* a = &s.from.x;
  const float* b = &s.to.x;
  for (int i = 0; i < 4; ++i) out[i] = add(a[i] * w0, b[i] * w1);
}

// Returns 0 and q1 unchanged when the turn is within the limit, and 1 when it was cut short.
// qs_back receives three floats, and only in the second case.
int32_t btl_cam_limited_turn(float* out, const float* q0, const float* q1, float limit, const BtlCamSinTerms& k,
                             float* qs_back) {
  const float a = btl_cam_angle(q0, q1);
  if (!(a > limit)) {
    std::memmove(out, q1, 16);
    return 0;
  }
  float qs[4], v[3];
  // Dividing the limit by the full angle gives the share of the turn allowed: a limit of 0.6 on a
  // turn of 1.5 stops at t = 0.4.
  btl_cam_slerp(qs, q0, q1, div(limit, a), k);
  btl_cam_back(qs, v);
  if (qs_back) std::memcpy(qs_back, v, sizeof v);
  static constexpr float kOrigin[3] = {0.0f, 0.0f, 0.0f};
  // Builds the rotation again from the view direction and the up axis, which removes any roll the
  // blend brought in.
  btl_cam_look_at(out, v, kOrigin);
  return 1;
}

void btl_cam_set_curve(BtlCameraWork* c, const BtlCameraPose& from, const BtlCameraPose& to, float length) {
  // Passing the Bezier bit alone leaves both timing bits clear, so these shots run with linear
  // timing.
  btlMainCurveSetPoses(&c->curve, &from, &to, kBtlCurveBezier);
  btlCameraSetCurveDuration(&c->curve, length);
}

void btl_cam_occlusion(BtlCameraWork* c, uint32_t line_end, float distance, int32_t flags) {
  sCalls->setup_geometry(static_cast<int32_t>(c->camParam), static_cast<int32_t>(qz_h2g(c->camPos)),
                         static_cast<int32_t>(qz_h2g(btl_cam_field(c, line_end))), distance, flags);
}

// ---- The action framer ----

void btlCameraFrameAction(BtlCameraWork* c, int32_t fullReframe, int32_t turnLimit, int32_t reframeLimit) {
  const GuestAddress action = c->camParam;
  // Mend: without an action or its unit there is nothing to frame (instead of reading address 0).
  if (!btl_action_at(action) || !btl_action_at(action)->unit) return;
  // Converts the whole-number limits to the unit btl_cam_angle returns. With limits of 40 and 70,
  // a turn of 30 is followed in full, one of 55 is held to 40, and one of 80 becomes a full
  // reframe.
  const float degree = data_f32(kBtlCamDegree);
  const float lambda = static_cast<float>(turnLimit) * degree;
  const float mu = static_cast<float>(reframeLimit) * degree;
  if (fullReframe) {
    full_reframe(c, action);
    return;
  }
  const GuestAddress actor = btl_action_at(action)->unit;
  const BtlUnit* u = btl_unit_at(actor);
  const float r = btl_cam_r(u), h = btl_cam_h(u);
  BtlCameraPose s;
  std::memcpy(s.pos, c->camPos, sizeof s.pos);
  std::memcpy(s.rot, c->camRot, sizeof s.rot);
  float pc[3], f[3], p[3];
  sphere(actor, pc);
  btl_cam_facing(u, f);
  // Aims half a radius in front of the actor's centre and a quarter of its height above it.
  for (int i = 0; i < 3; ++i) p[i] = add(pc[i], f[i] * (0.5f * r));
  p[1] = add(p[1], 0.25f * h);
  float g = 0.0f;
  btlUnitGetGroupBounds(kSidesPartyEnemy, 0, nullptr, &g, nullptr, kModeGrid);
  float t[3] = {s.pos[0], s.pos[1], s.pos[2]};
  // Works on a copy of the eye used only for judging the turn. With g = 300 and h = 180, a height
  // of 500 becomes 300, 100 becomes 180 and 250 stays. The upper bound is tested first and wins if
  // h is above g.
  if (t[1] > g) {
    t[1] = g;
  } else if (h > t[1]) {
    t[1] = h;
  }
  float q1[4];
  btl_cam_look_at(q1, t, p);
  const float a = btl_cam_angle(s.rot, q1);
  if (a > mu) {
    full_reframe(c, action);
    return;
  }
  BtlCameraPose e;
  if (a > lambda) {
    btl_cam_limited_turn(e.rot, s.rot, q1, lambda, kBtlCamFrameSin, nullptr);
  } else {
    std::memcpy(e.rot, q1, sizeof q1);
  }
  const float l = length3(s.pos, p);
  // Uses the bare half angle and not btl_cam_tan, so kBtlCamFovScale plays no part in this
  // distance.
  const float d = div(1.5f * r, func_0052e930(0.5f * c->camFov));
  const float near = 0.6f * l;
  // Takes the larger of the two distances and then at least 550. With l = 1000 and d = 500 the
  // result is 600; with l = 700 it is 500 and is raised to 550.
  const float x = d <= near ? near : d;
  const float dist = kFollowMinDistance > x ? kFollowMinDistance : x;
  float v[3];
  btl_cam_back(e.rot, v);
  // Placing the eye behind p along the final rotation keeps p centred even when the turn was cut
  // short.
  for (int i = 0; i < 3; ++i) e.pos[i] = add(p[i], v[i] * dist);
  floor_y(s.pos);
  floor_y(e.pos);
  const float a2 = btl_cam_angle(s.rot, e.rot);
  float length = 2.0f;
  // A wider turn gets a shorter length, between 1 and 2: with lambda at 40 degrees, a turn of 25
  // gives 1.6 and one of 10 would give 4, so it stays at 2. No turn at all skips the division.
  if (a2 > 0.0f) {
    float y = div(lambda, a2);
    if (y < 1.0f) y = 1.0f;
    if (y <= 2.0f) length = y;
  }
  btl_cam_set_curve(c, s, e, length);
}

// ---- The states ----

void btlCameraInitStateSkillReciteP(BtlCameraWork* c) { btlCameraFrameAction(c, c->camPrevState == kStateTarget, 40, 70); }

void btlCameraUpdateStateSkillReciteP(BtlCameraWork* c) { actor_occlusion(c, 0.25f, kOcclusionKeepActor); }

void btlCameraInitStateSkillReciteE(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  // Mend (and the choice for an action without a target): without an actor or a first target's unit the state
  // plans no new shot.
  if (!action || !action->unit || !target_unit(action, 0)) return;
  const GuestAddress actor = action->unit;
  const GuestAddress target = target_unit(action, 0);
  const BtlUnit* ua = btl_unit_at(actor);
  const BtlUnit* ut = btl_unit_at(target);
  BtlCameraPose s;
  std::memcpy(s.pos, c->camPos, sizeof s.pos);
  std::memcpy(s.rot, c->camRot, sizeof s.rot);
  float a[3], b[3];
  sphere(actor, a);
  sphere(target, b);
  a[1] = add(a[1], 0.15f * btl_cam_h(ua));
  if (kReciteEFloor > a[1]) a[1] = kReciteEFloor;
  const float d0 = length3(s.pos, a);
  SgV2d h;
  // The flat direction from actor to camera; the second component holds z.
  const SgV2d h_in = {sub(s.pos[0], a[0]), sub(s.pos[2], a[2])};
  qzsg_SgV2dNormalize(&h, &h_in);
  // Equal heights make w level, so the aim point m stays at the height of a.
  b[1] = a[1];
  SgV3d w;
  const SgV3d w_in = {sub(b[0], a[0]), sub(b[1], a[1]), sub(b[2], a[2])};
  qzsg_SgV3dNormalize(&w, &w_in);
  // Reverses the actor-target line when it points away from the camera, so the new eye stays on
  // the camera's side: w = (1, 0, 0) and h = (-0.8, 0.6) give -0.8, and w becomes (-1, 0, 0).
  if (add(w.x * h.x, w.z * h.y) < 0.0f) w = {-w.x, -w.y, -w.z};
  const float rt = btl_cam_r(ut), ra = btl_cam_r(ua);
  const float m[3] = {add(a[0], w.x * rt), add(a[1], w.y * rt), add(a[2], w.z * rt)};
  // This point only sets the viewing direction and rotation; the eye itself is placed later from
  // m, u and dist.
  const float e[3] = {add(a[0], (w.x * 5.0f) * ra), add(a[1], 0.5f * btl_cam_h(ut)), add(a[2], (w.z * 5.0f) * ra)};
  float u[3];
  const SgV3d u_in = {sub(e[0], a[0]), sub(e[1], a[1]), sub(e[2], a[2])};
  qzsg_SgV3dNormalize(reinterpret_cast<SgV3d*>(u), &u_in);
  // Moves in to 65 percent of the current distance but no closer than 600: 1200 becomes 780, while
  // 800 would give 520 and becomes 600.
  float dist = 0.65f * d0;
  if (dist < kReciteEMinDistance) dist = kReciteEMinDistance;
  BtlCameraPose end;
  btl_cam_look_at(end.rot, e, m);
  const float limit = qzpc_ee_float(kReciteELimitBits);
  if (btl_cam_angle(s.rot, end.rot) > limit) {
    float q[4];
    // The test above ensures that the turn is cut, so u is always replaced here by the back
    // direction of the limited rotation. Without that the eye would sit where the full turn wanted
    // it.
    btl_cam_limited_turn(q, s.rot, end.rot, limit, kBtlCamMoveSin, u);
    std::memcpy(end.rot, q, sizeof q);
  }
  for (int i = 0; i < 3; ++i) end.pos[i] = add(m[i], u[i] * dist);
  btl_cam_set_curve(c, s, end, 1.0f);
}

void btlCameraUpdateStateSkillReciteE(BtlCameraWork* c) { actor_occlusion(c, 0.25f, kOcclusionKeepTargets); }

void btlCameraInitStateOwn(BtlCameraWork* c) { sCalls->actor_turn(c, 45.0f, 200.0f); }

// Passes half the actor's radius, where the recital states pass a quarter.
void btlCameraUpdateStateOwn(BtlCameraWork* c) { actor_occlusion(c, 0.5f, kOcclusionKeepActor); }

// The standard table gives this state no update, so no occlusion pass follows from it while the
// shot plays.
void btlCameraInitStateTargetOnly(BtlCameraWork* c) { sCalls->actor_orbit(c, 3.15f, 2.85f); }
