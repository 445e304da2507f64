// The MOVE_TARGET_A and MOVE_HOME camera states: the cut to a side view of an approach followed by
// the ATTACK_SHORT move, and the turn toward a unit's home cell framed from a fixed distance.
// Console float rules throughout, in the order written.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_route.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

constexpr uint32_t kTurnLimitBits = 0x3F060A92u;  // pi / 6
constexpr uint32_t kSmallTurnBits = 0x3DB2B8C2u;  // pi / 36
// Degrees for qzsg_SgtQuatRotate, whereas the two limits above are radians compared with
// btl_cam_angle.
constexpr uint32_t kExtraYawBits = 0x41F00001u;   // 30 degrees and one unit in the last place
constexpr float kShift = 0.21875f;
constexpr float kEyeFloor = 25.0f;
constexpr float kAttackerFloor = 125.0f;
constexpr float kSideMinDistance = 500.0f;
constexpr float kHomeDistance = 375.0f;
// Equals kBtlCamGeomActor | kBtlCamGeomTargets.
constexpr int32_t kKeepActorAndTargets = 0x3;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
const SgV3d* data_vec(GuestAddress a) { return static_cast<const SgV3d*>(qz_g2h(a)); }

// Gives 0 when slot k yields no action, which the init below takes as having no target;
// targetCount is not consulted.
GuestAddress target_unit(const BtlAction* a, int k) {
  const BtlAction* t = btl_action_at(a->command.targets[k]);
  return t ? t->unit : 0;
}

// The pointer must lie in guest memory, such as a field of the camera block; a local array has no
// guest address to pass on.
int32_t guest(const void* p) { return static_cast<int32_t>(qz_h2g(p)); }

}  // namespace

void btlCameraInitStateMoveTargetA(BtlCameraWork* c) {
  const GuestAddress action_address = c->camParam;
  const BtlAction* action = btl_action_at(action_address);
  // Mend (and the choice for an action without a target): without an action, its unit or a first target's unit
  // the camera neither cuts nor plans a new shot.
  if (!action || !action->unit || !target_unit(action, 0)) return;
  const GuestAddress attacker = action->unit, target = target_unit(action, 0);
  const BtlUnit* ua = btl_unit_at(attacker);
  const BtlUnit* ut = btl_unit_at(target);
  float a[3], b[3];
  btlUnitGetSphereWorldCenter(attacker, a);
  btlUnitGetSphereWorldCenter(target, b);
  SgV3d d;
  const SgV3d d_in = {sub(a[0], b[0]), sub(a[1], b[1]), sub(a[2], b[2])};
  const float len = qzsg_SgV3dNormalize(&d, &d_in);
  SgV2d cv;
  const SgV2d c_in = {sub(c->camPos[0], a[0]), sub(c->camPos[2], a[2])};
  qzsg_SgV2dNormalize(&cv, &c_in);
  // d points from the target to the attacker, so m lies nearer the attacker: with the target at x
  // 0 and the attacker at x 1000, m is at x 650.
  const float k65 = 0.65f * len;
  const float m[3] = {add(b[0], d.x * k65), add(b[1], d.y * k65), add(b[2], d.z * k65)};
  const float dot = add(d.x * cv.x, d.z * cv.y);
  const BtlUnit* u;
  float anchor[2], y;
  // A camera beyond the attacker as seen from the target is anchored on the attacker, otherwise on
  // the target. Only the attacker's height is raised to the 125 floor.
  if (dot >= 0.0f) {
    u = ua, anchor[0] = a[0], anchor[1] = a[2];
    y = a[1] < kAttackerFloor ? kAttackerFloor : a[1];
  } else {
    u = ut, anchor[0] = b[0], anchor[1] = b[2], y = b[1];
  }
  const float y2 = add(y, 0.1f * btl_cam_h(u));
  const float k = 2.5f * btl_cam_r(u);
  // The sign tells on which side of the attacker-target line the camera stands, and e1 is offset
  // to that same side. With d = (1, 0, 0) and the camera toward +z, dot2 is negative and e1 moves
  // toward +z.
  const float dot2 = add(d.z * cv.x, -d.x * cv.y);
  float e1[3];
  if (dot2 >= 0.0f) {
    e1[0] = add(anchor[0], d.z * k), e1[1] = y2, e1[2] = sub(anchor[1], d.x * k);
  } else {
    e1[0] = sub(anchor[0], d.z * k), e1[1] = y2, e1[2] = add(anchor[1], d.x * k);
  }
  float q[4], v[3];
  // e1 only settles the rotation. The final eye starts from the anchor's foot point on the ground
  // line m-e1, at height y rather than y2, and backs away along v.
  btl_cam_look_at(q, e1, m);
  btl_cam_back(q, v);
  const float mg[2] = {m[0], m[2]}, eg[2] = {e1[0], e1[2]};
  float f[2] = {};
  const float pl = btlTargetPointLineDistance(mg, eg, anchor, f);
  // With pl 60, radius 40 and a tangent of 0.5 this gives (60 + 90) / 0.5 = 300, which the minimum
  // then raises to 500.
  float dist = div(add(pl, 2.25f * btl_cam_r(u)), btl_cam_tan(c));
  if (dist < kSideMinDistance) dist = kSideMinDistance;
  float e2[3] = {add(f[0], v[0] * dist), add(y, v[1] * dist), add(f[1], v[2] * dist)};
  if (e2[1] < kEyeFloor) e2[1] = kEyeFloor;
  std::memcpy(c->camPos, e2, sizeof e2);
  std::memcpy(c->camRot, q, sizeof q);
  // The side view must already be in camPos and camRot, so that this init finds it as the current
  // pose.
  btlCameraInitStateAttackShort(c);
  const float ra = btl_cam_r(ua), rt = btl_cam_r(ut);
  const BtlCameraFrameCalls& calls = btl_cam_calls();
  // First marking: from the camera to the look point, with half the pair's outer span as radius.
  // Radii 50 and 100 at distance 600 give 375.
  calls.setup_geometry(static_cast<int32_t>(action_address), guest(c->camPos),
                       guest(btl_cam_field(c, kBtlCamAttackLookPoint)), 0.5f * add(add(ra, len), rt),
                       kKeepActorAndTargets);
  // The shot marking takes guest points: the two centres go through the state's scratch.
  float* pa = btl_cam_field(c, kBtlCamPointA);
  float* pb = btl_cam_field(c, kBtlCamPointB);
  std::memcpy(pa, a, sizeof a);
  std::memcpy(pb, b, sizeof b);
  // Second marking: between the two unit centres, with the larger of their radii.
  calls.setup_geometry(static_cast<int32_t>(action_address), guest(pa), guest(pb), ra > rt ? ra : rt,
                       kKeepActorAndTargets);
}

void btlCameraUpdateStateMoveTargetA(BtlCameraWork*) {}

void btlCameraInitStateMoveHome(BtlCameraWork* c) {
  // Mend: without an action or its unit there is nothing to frame (instead of reading address 0).
  const BtlAction* action = btl_action_at(c->camParam);
  if (!action || !action->unit) return;
  const GuestAddress unit = action->unit;
  const BtlUnit* u = btl_unit_at(unit);
  BtlCameraPose s;
  std::memcpy(s.pos, c->camPos, sizeof s.pos);
  std::memcpy(s.rot, c->camRot, sizeof s.rot);
  float p[3];
  btlUnit0027f7c0(unit, p, nullptr, nullptr);
  p[1] = add(0.15f * btl_cam_h(u), u->sphereOffset[1] * u->scale);
  // The eye is put at the look point's height, so the wanted rotation is level and the angle below
  // does not aim at the unit from above or below.
  const float e0[3] = {s.pos[0], p[1], s.pos[2]};
  BtlCameraPose e;
  btl_cam_look_at(e.rot, e0, p);
  const float a1 = btl_cam_angle(s.rot, e.rot);
  // A wanted turn of 50 degrees is limited to 30, one of 20 is kept, and one of 2 gets 30 degrees
  // of yaw added, so a camera already facing the cell still turns.
  if (a1 > qzpc_ee_float(kTurnLimitBits)) {
    float q[4];
    btl_cam_limited_turn(q, s.rot, e.rot, qzpc_ee_float(kTurnLimitBits), kBtlCamMoveSin, nullptr);
    std::memcpy(e.rot, q, sizeof q);
  } else if (a1 < qzpc_ee_float(kSmallTurnBits)) {
    qzsg_SgtQuatRotate(reinterpret_cast<SgtQuat*>(e.rot), data_vec(kBtlCamAxisUp), qzpc_ee_float(kExtraYawBits),
                       CombinePostConcat);
  }
  const float tan = btl_cam_tan(c);
  const float dist = div(kHomeDistance, tan);
  float v[3];
  btl_cam_back(e.rot, v);
  for (float& k : v) k = k * dist;
  // tan * dist comes back to about 375, so the sideways shift is about 82 units whatever the field
  // of view.
  const float shift = (tan * dist) * kShift;
  SgV2d h;
  const SgV2d h_in = {v[0], v[2]};
  qzsg_SgV2dNormalize(&h, &h_in);
  // (h.y, -h.x) is the ground perpendicular of the view. Shifting the pivot along it without
  // changing the rotation leaves the home point off the centre of the picture.
  const float px = add(p[0], h.y * shift), pz = sub(p[2], h.x * shift);
  e.pos[0] = add(px, v[0]);
  e.pos[1] = add(p[1], v[1]);
  e.pos[2] = add(pz, v[2]);
  // The rotation is not recomputed after this raise, so a lifted eye keeps its direction and looks
  // past the pivot.
  if (e.pos[1] < kEyeFloor) e.pos[1] = kEyeFloor;
  btl_cam_set_curve(c, s, e, 1.85f);
}

void btlCameraUpdateStateMoveHome(BtlCameraWork*) {}
