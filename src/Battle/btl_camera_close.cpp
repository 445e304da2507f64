// The close-attack framer and its two states: ATTACK_SHORT frames the strike, MOVE_TARGET the run
// toward the target. Both look at a point just in front of the target on the side of the
// attacker's destination, keep the turn small, move to the side of the unit pair that needs the
// smaller turn when the view runs along the pair, and shift the framed point off the centre.
// Console float rules throughout, in the order written.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

constexpr uint32_t kTurnLimitBits = 0x3F060A92u;  // pi / 6
constexpr uint32_t kSmallTurnBits = 0x3DB2B8C2u;  // pi / 36
constexpr uint32_t kExtraYawBits = 0x41F00001u;   // 30 degrees and one unit in the last place
constexpr float kShift = 0.21875f;
constexpr int32_t kOcclusionKeepTargets = 0x33;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
float fabs_(float f) { return f < 0.0f ? -f : f; }
const SgV3d* data_vec(GuestAddress a) { return static_cast<const SgV3d*>(qz_g2h(a)); }

GuestAddress target_unit(const BtlAction* a, int k) {
  const BtlAction* t = btl_action_at(a->command.targets[k]);
  return t ? t->unit : 0;
}

enum class Shot { AttackShort, MoveTarget };

void frame_close(BtlCameraWork* c, Shot shot) {
  const BtlAction* action = btl_action_at(c->camParam);
  // Mend: without an action there is nothing to frame (instead of reading address 0).
  if (!action) return;
  if (shot == Shot::AttackShort) *reinterpret_cast<uint32_t*>(btl_cam_field(c, kBtlCamAttackTarget)) = action->command.targets[0];
  const GuestAddress attacker = action->unit, target = target_unit(action, 0);
  // Mend (and the choice for an action without a target): without an attacker or a first target's unit the
  // state plans no new shot.
  if (!attacker || !target) return;
  const BtlUnit* ua = btl_unit_at(attacker);
  const BtlUnit* ut = btl_unit_at(target);
  const float ra = btl_cam_r(ua), rt = btl_cam_r(ut);
  const BtlCamSinTerms& sin_terms = shot == Shot::AttackShort ? kBtlCamFrameSin : kBtlCamMoveSin;
  BtlCameraPose s;
  std::memcpy(s.pos, c->camPos, sizeof s.pos);
  std::memcpy(s.rot, c->camRot, sizeof s.rot);
  float t[3];
  if (shot == Shot::AttackShort) {
    btlUnitGetSphereCenterTowardTarget(target, attacker, t);
  } else {
    btlUnitGetSphereWorldCenter(target, t);
  }
  const float oy = ua->sphereOffset[1] * ua->scale;
  const float y = add(add(0.15f * btl_cam_h(ut), t[1]), add(0.15f * btl_cam_h(ua), oy));
  const float d1 = add(rt, add(ra, ua->stopDistance));
  t[1] = 0.0f;
  SgV3d m;
  const SgV3d m_in = {sub(ua->moveDest[0], t[0]), sub(ua->moveDest[1], t[1]), sub(ua->moveDest[2], t[2])};
  qzsg_SgV3dNormalize(&m, &m_in);
  float* l = btl_cam_field(c, kBtlCamAttackLookPoint);
  l[0] = add(t[0], (m.x * 0.25f) * d1);
  l[1] = 0.5f * y;
  l[2] = add(t[2], (m.z * 0.25f) * d1);
  *btl_cam_field(c, kBtlCamAttackOcclusionDist) = 0.5f * ua->stopDistance;
  const float look[3] = {l[0], l[1], l[2]};
  const float e0[3] = {s.pos[0], y, s.pos[2]};
  BtlCameraPose e;
  btl_cam_look_at(e.rot, e0, look);
  const float d2 = add(add(d1, ra), rt);
  const float a = btl_cam_angle(s.rot, e.rot);
  if (a > qzpc_ee_float(kTurnLimitBits)) {
    float q[4];
    btl_cam_limited_turn(q, s.rot, e.rot, qzpc_ee_float(kTurnLimitBits), sin_terms, nullptr);
    std::memcpy(e.rot, q, sizeof q);
  } else if (a < qzpc_ee_float(kSmallTurnBits)) {
    qzsg_SgtQuatRotate(reinterpret_cast<SgtQuat*>(e.rot), data_vec(kBtlCamAxisUp), qzpc_ee_float(kExtraYawBits),
                       CombinePostConcat);
  }
  const float basis = shot == Shot::AttackShort ? 0.5f * (450.0f > d2 ? 450.0f : d2)
                                                : (0.5f * (675.0f > d2 ? 675.0f : d2)) * 1.5f;
  const float tan = btl_cam_tan(c);
  const float dist = div(basis, tan);
  // Side test: is the view running along the pair, and which side needs the smaller turn?
  float v[3];
  btl_cam_back(e.rot, v);
  SgV3d n;
  const SgV3d n_in = {m.x, v[1], m.z};
  qzsg_SgV3dNormalize(&n, &n_in);
  const float dv = add(add(v[0] * n.x, v[1] * n.y), v[2] * n.z);
  float rb, b[2];
  if (dv < 0.0f) {
    rb = rt, b[0] = t[0], b[1] = t[2];
  } else {
    rb = ra, b[0] = ua->moveDest[0], b[1] = ua->moveDest[2];
  }
  const float p[3] = {add(t[0], n.z * rb), look[1], sub(t[2], n.x * rb)};
  SgV3d w;
  const SgV3d w_in = {sub(p[0], look[0]), 0.0f, sub(p[2], look[2])};
  qzsg_SgV3dNormalize(&w, &w_in);
  const float dw = add(add(w.x * n.x, w.y * n.y), w.z * n.z);
  if (dv != 0.0f && fabs_(dv) > fabs_(dw) && dw != 0.0f) {
    const SgV2d lb = {sub(look[0], b[0]), sub(look[2], b[1])};
    const float ys = add(div(qzsg_SgV2dLength(&lb) * look[1], dist), look[1]);
    const float p1[3] = {add(b[0], n.z * rb), ys, sub(b[1], n.x * rb)};
    const float p2[3] = {sub(b[0], n.z * rb), ys, add(b[1], n.x * rb)};
    float q1[4], q2[4];
    btl_cam_look_at(q1, p1, look);
    const float a1 = btl_cam_angle(s.rot, q1);
    btl_cam_look_at(q2, p2, look);
    const float a2 = btl_cam_angle(s.rot, q2);
    std::memcpy(e.rot, a2 <= a1 ? q2 : q1, sizeof e.rot);
    btl_cam_back(e.rot, v);
  }
  for (float& k : v) k = k * dist;
  const float shift = (dist * tan) * kShift;
  SgV2d h;
  const SgV2d h_in = {v[0], v[2]};
  qzsg_SgV2dNormalize(&h, &h_in);
  const float lx = add(look[0], h.y * shift), lz = sub(look[2], h.x * shift);
  e.pos[0] = add(lx, v[0]);
  e.pos[1] = add(look[1], v[1]);
  e.pos[2] = add(lz, v[2]);
  if (shot == Shot::MoveTarget) {
    btlCameraClampOffsetToLimit(&s, s.pos);
    btlCameraClampOffsetToLimit(&e, e.pos);
  }
  btl_cam_set_curve(c, s, e, shot == Shot::AttackShort ? 1.0f : 2.0f);
}

}  // namespace

void btlCameraInitStateAttackShort(BtlCameraWork* c) { frame_close(c, Shot::AttackShort); }

// Departure: registered like every other state body ("vp", the camera block as a pointer) rather
// than with the camera block as a guest address; the state table calls all bodies one way.
void btlCameraUpdateStateAttackShort(BtlCameraWork* c) {
  const BtlAction* a = btl_action_at(c->camParam);
  if (!a || !(a->flagsB & kBtlActBHasUnit)) return;
  if (a->command.targetCount != 1 ||
      a->command.targets[0] != *reinterpret_cast<const uint32_t*>(btl_cam_field(c, kBtlCamAttackTarget)))
    return;
  btl_cam_occlusion(c, kBtlCamAttackLookPoint, *btl_cam_field(c, kBtlCamAttackOcclusionDist), kOcclusionKeepTargets);
}

void btlCameraInitStateMoveTarget(BtlCameraWork* c) { frame_close(c, Shot::MoveTarget); }

void btlCameraUpdateStateMoveTarget(BtlCameraWork*) {}
