// The ATTACK_COMB shot: the successive strikes of a party member's combination attack. The first
// strike sweeps the camera about a focus between the attacker's attack position and the target,
// the second arcs about a focus in three equal steps; later strikes keep the running curve. Every
// frame the units between the lens and the focus fade. Console float rules throughout, in the
// order written.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_camera_curve.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_work.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

// The state's scratch (offsets from the camera block).
constexpr uint32_t kCombFocus = 256, kCombRadius = 268, kCombTarget = 284;
constexpr int32_t kEncounterNoComb = 0x1B4;
constexpr int32_t kFadeNearLine = 51;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
float absf(float a) { return a < 0.0f ? -a : a; }
float maxf(float a, float b) { return a > b ? a : b; }

// Gives typed access to the state's scratch inside the camera block. The type must match at every
// use of an offset, since the init and update steps share these bytes and nothing checks them.
template <typename T>
T& field(BtlCameraWork* c, uint32_t offset) {
  return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(c) + offset);
}

bool boss_battle() {
  const BtlWork* w = btlWork();
  return w && (w->flags & kBtlCamBossEncounter);
}
// Tested by both the init and the update step, so that in this encounter neither a new curve nor
// the fading is applied.
bool camera_left_alone() { return boss_battle() && btlBossEncounterId() == kEncounterNoComb; }

// Tells which side of the pair the camera is on: the dot product of n with the ground direction
// from x to the camera, positive on n's side. The y of the 2D vectors holds world z.
float side_test(const BtlCameraWork* c, const SgV2d& n, const float* x) {
  SgV2d cv;
  const SgV2d in = {sub(c->camPos[0], x[0]), sub(c->camPos[2], x[2])};
  qzsg_SgV2dNormalize(&cv, &in);
  return add(n.x * cv.x, n.y * cv.y);
}

// What both framers start from.
struct Strike {
  // tc is the target's sphere centre and g0 the ground point below it. d and len run from g0 to
  // the attacker's destination, fy is the height of the focus, and n is the ground normal of that
  // line.
  const BtlUnit *actor, *target;
  BtlCameraPose start;
  float tc[3], g0[3], d[3], len, fy;
  SgV2d n;
};
// Fills what both framers need and returns false, before touching the scratch, when a unit is
// missing. On success it also stores the fade radius that the update step reads each frame.
bool strike_of(BtlCameraWork* c, Strike& s) {
  const BtlAction* action = btl_action_at(c->camParam);
  s.actor = action ? btl_unit_at(action->unit) : nullptr;
  const BtlAction* first = action && action->command.targetCount ? btl_action_at(action->command.targets[0]) : nullptr;
  s.target = first ? btl_unit_at(first->unit) : nullptr;
  // Mend: without the attacker or its first target's unit there is nothing to frame.
  if (!s.actor || !s.target) return false;
  std::memcpy(s.start.pos, c->camPos, sizeof s.start.pos);
  std::memcpy(s.start.rot, c->camRot, sizeof s.start.rot);
  btlUnitGetSphereWorldCenter(first->unit, s.tc);
  s.g0[0] = s.tc[0], s.g0[1] = 0.0f, s.g0[2] = s.tc[2];
  // Measured to the attacker's destination and not to where it stands now, so the framing does not
  // depend on how far it has run.
  const SgV3d dv = {sub(s.actor->moveDest[0], s.g0[0]), sub(s.actor->moveDest[1], s.g0[1]),
                    sub(s.actor->moveDest[2], s.g0[2])};
  SgV3d dn;
  s.len = qzsg_SgV3dNormalize(&dn, &dv);
  s.d[0] = dn.x, s.d[1] = dn.y, s.d[2] = dn.z;
  const float a = add(s.actor->sphereOffset[1] * s.actor->scale, 0.15f * btl_cam_h(s.actor));
  const float b = add(s.tc[1], 0.15f * btl_cam_h(s.target));
  // The focus height is the mean of the two units' raised centre heights: 100 and 140 give 120.
  s.fy = 0.5f * add(a, b);
  // A quarter turn of d on the ground. It is normalised again because any height in d leaves its
  // ground part shorter than 1.
  const SgV2d n_in = {s.d[2], -s.d[0]};
  qzsg_SgV2dNormalize(&s.n, &n_in);
  field<float>(c, kCombRadius) = 0.5f * s.actor->stopDistance;
  return true;
}

}  // namespace

// Swings the camera by the angle about a focus near the target, rebuilds the distance so the pair
// fits, and swaps in a view past one unit's flank if the swung view runs along the pair.
void btlCameraFrameSweep(BtlCameraWork* c, float angle, float seconds) {
  Strike s;
  if (!strike_of(c, s)) return;
  const float gap = add(add(s.actor->stopDistance, btl_cam_r(s.actor)), btl_cam_r(s.target));
  // A quarter of the gap from the target toward the attacker: a gap of 400 puts the focus 100 from
  // the target. It is saved because the update step fades units against it.
  const float f[3] = {add(s.g0[0], (s.d[0] * 0.25f) * gap), s.fy, add(s.g0[2], (s.d[2] * 0.25f) * gap)};
  std::memcpy(&field<float>(c, kCombFocus), f, sizeof f);
  const float alpha = side_test(c, s.n, f) < 0.0f ? -angle : angle;
  const float w[3] = {sub(c->camPos[0], f[0]), sub(c->camPos[1], f[1]), sub(c->camPos[2], f[2])};
  float turned[3], p[3], q[4];
  btl_cam_yaw(turned, w, alpha);
  for (int i = 0; i < 3; ++i) p[i] = add(f[i], turned[i]);
  // Only the rotation of the swung position is kept; the eye is placed again below at distance d.
  btl_cam_look_at(q, p, f);
  // The half width never goes under 200, so close pairs are not framed too tightly: a gap of 300
  // with tangent 0.5 still gives 400.
  const float d = div(maxf(400.0f, gap) * 0.5f, btl_cam_tan(c));
  float v[3];
  btl_cam_back(q, v);
  const SgV3d dp_in = {s.d[0], v[1], s.d[2]};
  SgV3d dp;
  qzsg_SgV3dNormalize(&dp, &dp_in);
  // v points from the focus back to the lens and d from the target to the attacker, so a negative
  // value means the lens is on the target's side and the target is the unit in front.
  const float dot1 = add(add(v[0] * dp.x, v[1] * dp.y), v[2] * dp.z);
  const bool on_target = dot1 < 0.0f;
  const float sx = on_target ? s.tc[0] : s.actor->moveDest[0], sz = on_target ? s.tc[2] : s.actor->moveDest[2];
  const float rs = on_target ? btl_cam_r(s.target) : btl_cam_r(s.actor);
  const SgV3d e_in = {sub(add(s.tc[0], rs * dp.z), f[0]), 0.0f, sub(sub(s.tc[2], rs * dp.x), f[2])};
  SgV3d e;
  qzsg_SgV3dNormalize(&e, &e_in);
  const float dot2 = add(add(e.x * dp.x, e.y * dp.y), e.z * dp.z);
  // The view counts as running along the pair when it lies closer to the pair's line than the
  // direction past the flank does. A zero in either product keeps the swung view.
  if (dot1 != 0.0f && dot2 != 0.0f && absf(dot2) < absf(dot1)) {
    const SgV2d fs = {sub(f[0], sx), sub(f[2], sz)};
    // Raises the eye by similar triangles according to how far the front unit is from the focus:
    // height 100, offset 150 and distance 600 give 125.
    const float yq = add(s.fy, div(qzsg_SgV2dLength(&fs) * s.fy, d));
    const float q1p[3] = {add(sx, rs * dp.z), yq, sub(sz, rs * dp.x)};
    const float q2p[3] = {sub(sx, rs * dp.z), yq, add(sz, rs * dp.x)};
    float q1[4], q2[4];
    btl_cam_look_at(q1, q1p, f);
    btl_cam_look_at(q2, q2p, f);
    // Of the two flanks the one needing the smaller turn from the current view wins, and a tie
    // goes to q2.
    std::memcpy(q, btl_cam_angle(q2, c->camRot) <= btl_cam_angle(q1, c->camRot) ? q2 : q1, sizeof q);
    btl_cam_back(q, v);
  }
  for (float& x : v) x *= d;
  const float sh = (btl_cam_tan(c) * d) * 0.21875f;
  SgV2d wn;
  const SgV2d wn_in = {v[0], v[2]};
  qzsg_SgV2dNormalize(&wn, &wn_in);
  BtlCameraPose end;
  end.pos[0] = add(add(f[0], wn.y * sh), v[0]);
  end.pos[1] = add(s.fy, v[1]);
  end.pos[2] = add(sub(f[2], wn.x * sh), v[2]);
  std::memcpy(end.rot, q, sizeof q);
  btl_cam_set_curve(c, s.start, end, seconds);
}

// Carries the camera around the focus in three equal steps, each turned from the starting offset
// and not from the previous pose, so errors in the turned vectors do not build up.
void btlCameraFrameFourPoseCurve(BtlCameraWork* c, float angle, float seconds) {
  Strike s;
  if (!strike_of(c, s)) return;
  const float half = (0.5f * s.len);
  const float f0[3] = {add(s.g0[0], s.d[0] * half), s.fy, add(s.g0[2], s.d[2] * half)};
  // The side is tested about the midpoint first because the focus depends on the answer: with a
  // length of 1000 it lies 500 from the target on the negative side and 150 on the other.
  const bool negative = side_test(c, s.n, f0) < 0.0f;
  const float k = negative ? 0.5f * s.len : 0.15f * s.len;
  const float f[3] = {add(s.g0[0], s.d[0] * k), s.fy, add(s.g0[2], s.d[2] * k)};
  std::memcpy(&field<float>(c, kCombFocus), f, sizeof f);
  const float w[3] = {sub(c->camPos[0], f[0]), sub(c->camPos[1], f[1]), sub(c->camPos[2], f[2])};
  // An angle of 100 gives poses at about 33, 67 and 100 degrees, with the current pose as the
  // first of the four.
  const float step = div(angle, 3.0f);
  BtlCameraPose p[3];
  float a = 0.0f;
  for (int i = 0; i < 3; ++i) {
    a = add(a, step);
    float turned[3];
    btl_cam_yaw(turned, w, negative ? -a : a);
    for (int j = 0; j < 3; ++j) p[i].pos[j] = add(f[j], turned[j]);
    btl_cam_look_at(p[i].rot, p[i].pos, f);
  }
  btlMainCurveSetFourPoses(&c->curve, &s.start, &p[0], &p[1], &p[2], kBtlCurveBezier);
  btlCameraSetCurveDuration(&c->curve, seconds);
}

void btlCameraInitStateAttackComb(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  const BtlUnit* actor = action ? btl_unit_at(action->unit) : nullptr;
  // Mend: without the attacker the camera is left alone, as for an enemy's combination.
  if (!actor || actor->side != kBtlSideParty || camera_left_alone()) return;
  // Stored on every strike, including later ones that set no curve; the update step fades only
  // while this target is still the action's first.
  field<uint32_t>(c, kCombTarget) = action->command.targets[0];
  const bool boss = boss_battle();
  // A boss battle halves both angles. From the third strike on neither framer runs, so the focus
  // and radius of an earlier strike stay in use for the fading.
  if (c->camRepeat == 0) {
    btlCameraFrameSweep(c, boss ? 20.0f : 40.0f, 2.0f);
  } else if (c->camRepeat == 1) {
    btlCameraFrameFourPoseCurve(c, boss ? 50.0f : 100.0f, 3.0f);
  }
}

void btlCameraUpdateStateAttackComb(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  const BtlUnit* actor = action ? btl_unit_at(action->unit) : nullptr;
  // The fade needs exactly one target, the same one the init step stored; otherwise the saved
  // focus may belong to another strike.
  if (!actor || action->command.targetCount != 1 || field<uint32_t>(c, kCombTarget) != action->command.targets[0] ||
      !(action->flagsB & kBtlActBHasUnit) || actor->side != kBtlSideParty || camera_left_alone())
    return;
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), static_cast<int32_t>(qz_h2g(c->camPos)),
                                 static_cast<int32_t>(qz_h2g(&field<float>(c, kCombFocus))),
                                 field<float>(c, kCombRadius), kFadeNearLine);
}
