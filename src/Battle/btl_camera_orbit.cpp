// The waiting orbits: ROUNDUP circles the world origin looking at the field centre, RUD FEATHER
// circles a point on the floor beside the hero; both advance a quarter degree per update from a
// random start angle. The boss sets reuse the ROUNDUP orbit. Console float rules throughout.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_camera_boss.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_work.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

constexpr uint32_t kOrbitAngle = 256;  // f32 of the camera block: degrees, never wrapped
constexpr float kOrbitStep = 0.25f, kEyeFloor = 25.0f;
constexpr float kRoundupPitch = -17.5f, kRudPitch = -30.0f, kRudTurn = -52.5f;
constexpr float kRudReach = 80.0f, kRudDistance = 400.0f, kRoundupFactor = 0.85f;
constexpr int32_t kSidesPartyEnemy = 3, kModeGrid = 1;
constexpr int32_t kShowAll = 0x40, kHeroOnly = 0x4;

float add(float a, float b) { return qzpc_ee_add(a, b); }
const SgV3d* axis(GuestAddress a) { return qz_guest_ptr<SgV3d>(a); }

// The forward axis pitched by `pitch` then turned by `yaw` about the up axis (degrees).
SgV3d orbit_direction(float pitch, float yaw) {
  SgMatrix m;
  qzsg_SgMatrixRotate(&m, axis(kBtlCamAxisPitch), pitch, CombineReplace);
  qzsg_SgMatrixRotate(&m, axis(kBtlCamAxisUp), yaw, CombinePostConcat);
  SgV3d w;
  qzsg_SgV3dTransformVector(&w, axis(kBtlCamAxisFront), &m);
  return w;
}

void start_orbit(BtlCameraWork* c) {
  *btl_cam_field(c, kOrbitAngle) = static_cast<float>(btl_cam_calls().rand(360));
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), 0, 0, 0.0f, kShowAll);
}

// Places the camera at `eye` looking at `look`; the angle moves on a quarter degree.
BtlCameraPose orbit_pose(BtlCameraWork* c, float* eye, const float* look) {
  BtlCameraPose p;
  btl_cam_look_at(p.rot, eye, look);
  if (eye[1] < kEyeFloor) eye[1] = kEyeFloor;
  std::memcpy(p.pos, eye, sizeof p.pos);
  float* angle = btl_cam_field(c, kOrbitAngle);
  *angle = add(*angle, kOrbitStep);
  return p;
}

}  // namespace

void btlCameraInitStateRoundup(BtlCameraWork* c) { start_orbit(c); }

void btlCameraUpdateStateRoundup(BtlCameraWork* c) { FUN_002b4db0(c, kRoundupFactor); }

void FUN_002b4db0(BtlCameraWork* c, float k) {
  float g[3] = {};
  const float r = btlUnitGetGroupBounds(kSidesPartyEnemy, 0, g, nullptr, nullptr, kModeGrid);
  g[1] = 0.0f;
  const SgV3d w = orbit_direction(kRoundupPitch, *btl_cam_field(c, kOrbitAngle));
  const float d = qzpc_ee_div(r * k, btl_cam_tan(c));
  float e[3] = {w.x * d, w.y * d, w.z * d};
  BtlCameraPose p = orbit_pose(c, e, g);
  const BtlWork* bw = btlWork();
  if (!bw || !(bw->flags & kBtlCamBossEncounter)) btlCameraClampOffsetToLimit(&p, p.pos);
  btlMainCurveReset(qz_h2g(&c->curve), p.pos);
}

void btlCameraInitStateRudFeather(BtlCameraWork* c) { start_orbit(c); }

void btlCameraUpdateStateRudFeather(BtlCameraWork* c) {
  const BtlWork* bw = btlWork();
  const BtlAction* hero = bw ? btl_action_at(bw->heroAction) : nullptr;
  // Mend: without the hero's action or its unit there is no point to circle.
  if (!hero || !btl_unit_at(hero->unit)) return;
  const BtlUnit* v = btl_unit_at(hero->unit);
  float s[3];
  btlUnitGetSphereWorldCenter(hero->unit, s);
  s[1] = 0.0f;
  float f[3];
  btl_cam_facing(v, f);
  SgMatrix m;
  qzsg_SgMatrixRotate(&m, axis(kBtlCamAxisUp), kRudTurn, CombineReplace);
  SgV3d turned;
  const SgV3d f_in = {f[0], f[1], f[2]};
  qzsg_SgV3dTransformVector(&turned, &f_in, &m);
  const float l[3] = {add(s[0], turned.x * kRudReach), add(s[1], turned.y * kRudReach),
                      add(s[2], turned.z * kRudReach)};
  const SgV3d w = orbit_direction(kRudPitch, *btl_cam_field(c, kOrbitAngle));
  float e[3] = {add(l[0], w.x * kRudDistance), add(l[1], w.y * kRudDistance), add(l[2], w.z * kRudDistance)};
  const BtlCameraPose p = orbit_pose(c, e, l);
  btl_cam_calls().setup_geometry(0, 0, 0, 0.0f, kHeroOnly);
  btlMainCurveReset(qz_h2g(&c->curve), p.pos);
}
