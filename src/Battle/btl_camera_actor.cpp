// The shared actor framers: the three-quarter turn toward the acting unit (a small change in one
// move, a larger one limited, a very large one a cut to the orbit shot behind a crossfade) and the
// orbit shot that swings 30 degrees around the actor. Console float rules throughout, in the order
// written.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_unit.h"
#include "Battle/dat_calc.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

constexpr GuestAddress kAngleFactor = 0x7CAE1C;  // f32: the limits' degrees into radians
// Compared with the unit's radius; a radius of exactly 180 already counts as large.
constexpr float kSmallUnit = 180.0f;
constexpr float kMinDistance = 600.0f;
constexpr float kEyeFloorTurn = 100.0f;
constexpr float kEyeFloorOrbit = 25.0f;
constexpr float kOrbitMinRadius = 75.0f;
constexpr uint32_t kKnockedDown = 0x100000;
constexpr int32_t kCrossfadeFrames = 8;
constexpr float kShift = 0.21875f;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
float data_f32(GuestAddress a) { return qzpc_ee_float(qz_guest_read32(a)); }
const SgV3d* data_vec(GuestAddress a) { return static_cast<const SgV3d*>(qz_g2h(a)); }

// The states after which the camera may swing freely instead of cutting.
bool swings_freely(int16_t state) { return state == 2 || state == 28 || state == 29 || state == 31 || state == 35; }

// The spherical interpolation of the partial turn, with the console's own sine series.
void slerp(float* out, const float* q0, const float* q1, float t) {
  // The ends are copied exactly, and memmove lets out share storage with either input.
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
  float w0 = sub(1.0f, t), w1 = t;
  // For a small angle the plain weights 1 - t and t stay; otherwise the sines of each share of the
  // angle replace them.
  if (!s.smallAngle) {
    w0 = qz_anim_sin(w0 * s.angle);
    w1 = qz_anim_sin(t * s.angle);
  }
  const float* a = &s.from.x;
  const float* b = &s.to.x;
  for (int i = 0; i < 4; ++i) out[i] = add(a[i] * w0, b[i] * w1);
}

}  // namespace

// Aims at a point just ahead of the acting unit, measures how far the camera would have to turn to
// face it, and picks one of three outcomes from that angle: the full turn, a turn cut to
// turnLimit, or a cut to the orbit. Both limits are in degrees. The first two outcomes share the
// code after the branch, which rebuilds the eye from the chosen rotation and sets the curve.
void FUN_002a4c70(BtlCameraWork* c, float turnLimit, float reframeLimit) {
  // Mend: without an action or its unit there is nothing to frame (instead of reading address 0).
  const BtlAction* action = btl_action_at(c->camParam);
  if (!action || !action->unit) return;
  const GuestAddress unit = action->unit;
  const BtlUnit* u = btl_unit_at(unit);
  const float rs = btl_cam_r(u), hs = btl_cam_h(u);
  float z[3];
  btlUnitGetSphereWorldCenter(unit, z);
  const bool small = rs < kSmallUnit;
  const float raise = small ? 0.15f : 0.25f, spread = small ? 1.5f : 2.5f;
  z[1] = add(z[1], hs * raise);
  const float d0 = div(spread * rs, func_0052e930(c->camFov * 0.5f));
  const SgV3d to_camera = {sub(c->camPos[0], z[0]), sub(c->camPos[1], z[1]), sub(c->camPos[2], z[2])};
  const float l = qzsg_SgV3dLength(&to_camera);
  const float half = l * 0.5f;
  // The trial distance never exceeds half the current one: at 1000 units away, a d0 of 800 becomes
  // 500.
  const float dd = d0 <= half ? d0 : half;
  float f[3];
  btl_cam_facing(u, f);
  float t[3];
  for (int i = 0; i < 3; ++i) t[i] = add(z[i], f[i] * (rs * 0.5f));
  SgV3d n;
  // The lift is a fixed share of the height, so a shorter dd gives a steeper view.
  const SgV3d n_in = {add(f[0] * dd, 0.0f), add(f[1] * dd, hs * 0.35f), add(f[2] * dd, 0.0f)};
  qzsg_SgV3dNormalize(&n, &n_in);
  const float e0[3] = {add(t[0], n.x * dd), add(t[1], n.y * dd), add(t[2], n.z * dd)};
  float r[4];
  btl_cam_look_at(r, e0, t);
  const float k = data_f32(kAngleFactor);
  const float turn = turnLimit * k;
  const float a = btl_cam_angle(c->camRot, r);
  BtlCameraPose end;
  if (a <= turn) {
    std::memcpy(end.rot, r, sizeof r);
  } else if (a <= reframeLimit * k || swings_freely(c->camPrevState)) {
    // The fraction turn / a stops the camera at the limit: with a limit of 20 degrees and 50
    // needed, t is 0.4.
    float s[4], v[3];
    slerp(s, c->camRot, r, div(turn, a));
    btl_cam_back(s, v);
    // Only the direction of the interpolated rotation is kept; the look-at builds the final
    // rotation anew from it.
    const float e1[3] = {add(t[0], v[0]), add(t[1], v[1]), add(t[2], v[2])};
    btl_cam_look_at(end.rot, e1, t);
  } else {
    // The return matters: falling through would use an unset end pose and set a curve over the
    // orbit shot.
    btl_cam_calls().actor_orbit(c, 3.15f, 2.85f);
    btl_cam_calls().crossfade(kCrossfadeFrames);
    return;
  }
  float v[3];
  btl_cam_back(end.rot, v);
  // Half the current distance, but at least 600: 1000 gives 600, 1600 gives 800.
  const float dist = kMinDistance > half ? kMinDistance : half;
  const float tan_wide = func_0052e930((c->camFov * 0.5f) * 1.2f);
  SgV2d h;
  const SgV2d h_in = {v[0] * dist, v[2] * dist};
  qzsg_SgV2dNormalize(&h, &h_in);
  const float shift = (tan_wide * dist) * kShift;
  // (h.y, -h.x) is perpendicular to the horizontal view direction. The eye is built from the
  // shifted point while the rotation stays, so the picture slides sideways without turning.
  const float tx = add(t[0], h.y * shift), tz = sub(t[2], shift * h.x);
  end.pos[0] = add(v[0] * dist, tx);
  end.pos[1] = add(v[1] * dist, t[1]);
  end.pos[2] = add(v[2] * dist, tz);
  BtlCameraPose start;
  std::memcpy(start.pos, c->camPos, sizeof start.pos);
  std::memcpy(start.rot, c->camRot, sizeof start.rot);
  // Raising an eye to the floor leaves its rotation as it was computed.
  if (start.pos[1] < kEyeFloorTurn) start.pos[1] = kEyeFloorTurn;
  if (end.pos[1] < kEyeFloorTurn) end.pos[1] = kEyeFloorTurn;
  const float b = btl_cam_angle(c->camRot, end.rot);
  float length = 2.0f;
  // Smaller turns get a longer curve, between 1.25 and 2: turn 0.3 over b 0.25 gives 1.2, hence
  // 1.5. A zero angle keeps 2 and avoids the division.
  if (b > 0.0f) {
    const float ratio = div(turn, b);
    length = ratio > 1.0f ? 1.25f * ratio : 1.25f;
    if (length > 2.0f) length = 2.0f;
  }
  btl_cam_set_curve(c, start, end, length);
}
QZ_NATIVE(0x2A4C70, FUN_002a4c70, "vpxx");

// Builds two poses on the side the actor faces and plays a curve between them. The factors scale
// the start and end distance, so a smaller endFactor also moves the camera closer during the
// swing.
void FUN_002b6070(BtlCameraWork* c, float startFactor, float endFactor) {
  // Mend: without an action or its unit there is nothing to frame (instead of reading address 0).
  const BtlAction* action = btl_action_at(c->camParam);
  if (!action || !action->unit) return;
  const GuestAddress unit = action->unit;
  const BtlUnit* u = btl_unit_at(unit);
  const float rs = btl_cam_r(u), hs = btl_cam_h(u);
  // (A unit without a data unit counts as standing.)
  const bool down = u->datUnit && datCalcChkBadStatus(qz_guest_ptr<DatUnit>(u->datUnit), kKnockedDown);
  float z[3];
  btl_cam_calls().anim_bounds_center(unit, z);
  const float h = hs * 0.05f;
  // The look point moves by 5% of the height, down for a knocked-down unit and up otherwise.
  z[1] = down ? sub(z[1], h) : add(z[1], h);
  float f[3];
  btl_cam_facing(u, f);
  SgV3d v;
  const SgV3d v_in = {add(f[0] * 200.0f, 0.0f), add(f[1] * 200.0f, 75.0f), add(f[2] * 200.0f, 0.0f)};
  qzsg_SgV3dNormalize(&v, &v_in);
  const float radius = kOrbitMinRadius > rs ? kOrbitMinRadius : rs;
  // An even random choice decides which way the camera swings.
  const float step = btl_cam_calls().rand(2) == 0 ? 30.0f : -30.0f;
  const float tan = btl_cam_tan(c);
  const auto pose = [&](float degrees, float factor, BtlCameraPose& out) {
    SgMatrix m;
    std::memset(&m, 0, sizeof m);
    qzsg_SgMatrixRotate(&m, data_vec(kBtlCamAxisUp), degrees, CombineReplace);
    SgV3d w;
    qzsg_SgV3dTransformVector(&w, &v, &m);
    // For example, factor 3, radius 100 and tan 0.5 give a distance of 600.
    const float dist = div(factor * radius, tan);
    out.pos[0] = add(z[0], w.x * dist);
    out.pos[1] = add(z[1], w.y * dist);
    out.pos[2] = add(z[2], w.z * dist);
    btl_cam_look_at(out.rot, out.pos, z);
    // The floor is applied after the look-at, so a raised eye keeps the rotation of the lower one.
    if (out.pos[1] < kEyeFloorOrbit) out.pos[1] = kEyeFloorOrbit;
  };
  BtlCameraPose e1, e2;
  // The swing is centred on the facing direction: a step of 30 runs from -15 to 15 degrees, a step
  // of -30 from 15 to -15.
  pose(step * -0.5f, startFactor, e1);
  pose(step * 0.5f, endFactor, e2);
  btl_cam_set_curve(c, e1, e2, 3.0f);
}
QZ_NATIVE(0x2B6070, FUN_002b6070, "vpxx");
