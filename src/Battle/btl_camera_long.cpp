// The ATTACK_LONG shot: an attack across a distance, looked at along the line between the actor
// and its first target from over the shoulder of one of them; a glide when the turn is small, else
// a move that starts near the end pose. The boss sets call the same framer. Console float rules
// throughout, in the order written.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_boss.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/dat_calc.h"
#include "Main/dat_record.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

constexpr GuestAddress kDegreeToRadian = 0x7CADF4;
constexpr float kLongThreshold = 50.0f;
constexpr float kLowestCentre = 125.0f, kTallTarget = 400.0f, kEyeFloor = 25.0f;
constexpr float kBehindTargetMin = 550.0f, kLift = 85.0f, kCutBack = 200.0f;
constexpr float kGlideLongest = 1.25f, kGlideBase = 0.85f, kMoveLength = 1.15f;
constexpr int32_t kFadeNearLine = 51, kHideNearLine = 3;
constexpr int32_t kWeaponClassLifted = 2;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }

void floor_y(float* p) {
  if (p[1] < kEyeFloor) p[1] = kEyeFloor;
}

// Distance of point p from the ground line m-e; the foot point goes to foot (x, z).
float ground_distance(const float* m, const float* e, const float* p, float* foot) {
  const float mg[2] = {m[0], m[2]}, eg[2] = {e[0], e[2]}, pg[2] = {p[0], p[2]};
  return btlTargetPointLineDistance(mg, eg, pg, foot);
}

// The 85-unit lift of a party actor: the third member (or its stand-in) with a class-2 weapon,
// while the action plays normally.
bool lifted(BtlCameraWork* c, const BtlUnit* actor) {
  if (actor->side != kBtlSideParty) return false;
  if (actor->charId != 3 && !FUN_002d5bf0(qz_h2g(actor))) return false;
  // Mend: a unit without game data has no weapon and is not lifted.
  if (!actor->datUnit || FUN_003093a0(qz_guest_ptr<DatUnit>(actor->datUnit)) != kWeaponClassLifted) return false;
  return !FUN_002a32f0(qz_h2g(c));
}

// Marks the units near the line from `other` (a unit's position) to the end position; the end
// position is handed over through the camera block's scratch, which this state does not use.
void mark(BtlCameraWork* c, const BtlUnit* other, const float* end_pos, float radius, int32_t mode) {
  float* point = btl_cam_field(c, kBtlCamPointA);
  std::memcpy(point, end_pos, 12);
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), static_cast<int32_t>(qz_h2g(other->pos)),
                                 static_cast<int32_t>(qz_h2g(point)), radius, mode);
}

}  // namespace

void FUN_002b0280(BtlCameraWork* c, float threshold, int32_t targetSide, int32_t actorSide) {
  const BtlAction* action = btl_action_at(c->camParam);
  // Choice: an action without its unit or a first target's unit frames nothing.
  if (!action || !btl_unit_at(action->unit) || !action->command.targetCount) return;
  const BtlAction* first = btl_action_at(action->command.targets[0]);
  if (!first || !btl_unit_at(first->unit)) return;
  const BtlUnit* actor = btl_unit_at(action->unit);
  const BtlUnit* target = btl_unit_at(first->unit);

  BtlCameraPose start, end;
  std::memcpy(start.pos, c->camPos, sizeof start.pos);
  std::memcpy(start.rot, c->camRot, sizeof start.rot);
  float a[3], b[3];
  btlUnitGetSphereWorldCenter(action->unit, a);
  btlUnitGetSphereWorldCenter(first->unit, b);
  const float btop = add(b[1], 0.5f * btl_cam_h(target));
  if (b[1] < kLowestCentre) b[1] = kLowestCentre;
  const float ra = btl_cam_r(actor), rb = btl_cam_r(target);

  SgV3d d;
  const SgV3d d_in = {sub(a[0], b[0]), sub(a[1], b[1]), sub(a[2], b[2])};
  const float len = qzsg_SgV3dNormalize(&d, &d_in);
  const float k35 = 0.35f * len;
  float m[3] = {add(b[0], d.x * k35), add(b[1], d.y * k35), add(b[2], d.z * k35)};
  SgV2d cv;
  const SgV2d c_in = {sub(c->camPos[0], m[0]), sub(c->camPos[2], m[2])};
  qzsg_SgV2dNormalize(&cv, &c_in);
  const float s1 = add(d.x * cv.x, d.z * cv.y);
  const float s2 = sub(d.z * cv.x, d.x * cv.y);  // perp(D) . c, perp(D) = (D.z, -D.x)
  const bool behind_target = targetSide || (s1 < 0.0f && actorSide != 1);
  const float tan_w = func_0052e930((0.5f * c->camFov) * 1.2f);

  float e[3], foot[2] = {};
  const BtlUnit* near_unit;
  const BtlUnit* other;
  float near_pt[3];
  if (behind_target) {
    near_unit = target, other = actor;
    std::memcpy(near_pt, b, sizeof b);
    const float k5 = 0.5f * len;
    m[0] = add(b[0], d.x * k5), m[1] = add(b[1], d.y * k5), m[2] = add(b[2], d.z * k5);
    const float side = 1.25f * rb;
    if (s2 < 0.0f) {
      e[0] = sub(b[0], d.z * side), e[2] = add(b[2], d.x * side);
    } else {
      e[0] = add(b[0], d.z * side), e[2] = sub(b[2], d.x * side);
    }
    e[1] = b[1] > a[1] ? b[1] : a[1];
    btl_cam_look_at(end.rot, e, m);
    float v[3];
    btl_cam_back(end.rot, v);
    const float w = ground_distance(m, e, b, foot);
    e[0] = foot[0], e[1] = b[1], e[2] = foot[1];
    float dist = div(add(w, 1.5f * rb), tan_w);
    if (dist < kBehindTargetMin) dist = kBehindTargetMin;
    if (s2 >= 0.0f) {
      const float k = 0.5f * rb;
      e[0] = sub(e[0], d.z * k), e[2] = add(e[2], d.x * k);
    }
    for (int i = 0; i < 3; ++i) end.pos[i] = add(e[i], v[i] * dist);
  } else {
    near_unit = actor, other = target;
    std::memcpy(near_pt, a, sizeof a);
    const float yb = lifted(c, actor) ? add(a[1], kLift) : a[1];
    m[1] = add(m[1], (btop > kTallTarget ? 0.05f : 0.3f) * btl_cam_h(target));
    const float side = 2.5f * ra;
    if (s2 < 0.0f) {
      e[0] = sub(a[0], d.z * side), e[2] = add(a[2], d.x * side);
    } else {
      e[0] = add(a[0], d.z * side), e[2] = sub(a[2], d.x * side);
    }
    e[1] = add(yb, 0.5f * btl_cam_h(actor));
    btl_cam_look_at(end.rot, e, m);
    float v[3];
    btl_cam_back(end.rot, v);
    const float w = ground_distance(m, e, a, foot);
    e[0] = foot[0], e[1] = add(yb, 0.25f * btl_cam_h(actor)), e[2] = foot[1];
    const float dist = div(add(w, 2.0f * ra), tan_w);
    if (s2 < 0.0f) {
      const float k = 2.0f * ra;
      e[0] = add(e[0], d.z * k), e[2] = sub(e[2], d.x * k);
    }
    for (int i = 0; i < 3; ++i) end.pos[i] = add(e[i], v[i] * dist);
  }

  const float theta = btl_cam_angle(c->camRot, end.rot);
  const float limit = threshold * qzpc_ee_float(qz_guest_read32(kDegreeToRadian));
  const float radius = ra > rb ? ra : rb;
  if (threshold > 0.0f && theta <= limit) {
    mark(c, other, end.pos, radius, kFadeNearLine);
    floor_y(start.pos);
    floor_y(end.pos);
    float length = kGlideLongest;
    if (theta > 0.0f) {
      const float ratio = div(limit, theta);
      length = ratio > 1.0f ? kGlideBase * ratio : kGlideBase;
      if (length > kGlideLongest) length = kGlideLongest;
    }
    btl_cam_set_curve(c, start, end, length);
    return;
  }
  if (s1 < 0.0f) {
    float back[3];
    btl_cam_back(end.rot, back);
    for (int i = 0; i < 3; ++i) start.pos[i] = add(end.pos[i], back[i] * kCutBack);
    std::memcpy(start.rot, end.rot, sizeof start.rot);
  } else {
    const float rn = btl_cam_r(near_unit);
    float e2[3];
    if (s2 >= 0.0f) {
      e2[0] = sub(near_pt[0], d.z * rn), e2[2] = add(near_pt[2], d.x * rn);
    } else {
      e2[0] = add(near_pt[0], d.z * rn), e2[2] = sub(near_pt[2], d.x * rn);
    }
    // Choice: the fresh eye looks from the height it is finally placed at.
    e2[1] = add(near_pt[1], 0.6f * btl_cam_h(near_unit));
    btl_cam_look_at(start.rot, e2, m);
    float w2[3];
    btl_cam_back(start.rot, w2);
    ground_distance(m, e2, near_pt, foot);
    e2[0] = foot[0], e2[2] = foot[1];
    const float k = div(4.0f * rn, tan_w);
    for (int i = 0; i < 3; ++i) start.pos[i] = add(e2[i], w2[i] * k);
  }
  floor_y(start.pos);
  floor_y(end.pos);
  btl_cam_set_curve(c, start, end, kMoveLength);
  mark(c, other, end.pos, radius, kHideNearLine);
}

void btlCameraInitStateAttackLong(BtlCameraWork* c) { FUN_002b0280(c, kLongThreshold, 0, 0); }
