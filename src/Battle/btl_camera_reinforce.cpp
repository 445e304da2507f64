// The REINFORCE shot: a glide toward the front of a unit joining the battle, turning at most a
// quarter turn from the current view, with the line to the unit kept clear. Console float rules
// throughout, in the order written.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

constexpr float kTurnLimit = 0.7853982f;  // pi / 4
constexpr float kNearest = 600.0f, kLength = 1.25f;
constexpr int32_t kKeepActor = 0x31;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }

}  // namespace

void btlCameraInitStateReinforce(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  // Mend: without the joining unit there is nothing to frame.
  if (!action || !btl_unit_at(action->unit)) return;
  const BtlUnit* u = btl_unit_at(action->unit);
  const float ru = btl_cam_r(u);
  BtlCameraPose start, end;
  std::memcpy(start.pos, c->camPos, sizeof start.pos);
  std::memcpy(start.rot, c->camRot, sizeof start.rot);
  float p[3];
  btlUnitGetGridSphereCenter(action->unit, p);
  const SgV3d to_cam = {sub(c->camPos[0], p[0]), sub(c->camPos[1], p[1]), sub(c->camPos[2], p[2])};
  const float h = qzsg_SgV3dLength(&to_cam) * 0.5f;
  float f[3];
  btl_cam_facing(u, f);
  const float half = ru * 0.5f;
  float l[3] = {add(p[0], f[0] * half), add(p[1], f[1] * half), add(p[2], f[2] * half)};
  const float d = div(1.5f * ru, func_0052e930(c->camFov * 0.5f));
  float e[3] = {add(l[0], f[0] * d), add(l[1], f[1] * d), add(l[2], f[2] * d)};
  e[1] = add(e[1], btl_cam_h(u) * 0.8f);
  float q0[4];
  btl_cam_look_at(q0, e, l);
  float qs_back[3];
  if (btl_cam_limited_turn(end.rot, c->camRot, q0, kTurnLimit, kBtlCamMoveSin, qs_back)) {
    // The turned view looks at the look point from one unit along its back direction.
    const float e1[3] = {add(l[0], qs_back[0]), add(l[1], qs_back[1]), add(l[2], qs_back[2])};
    btl_cam_look_at(end.rot, e1, l);
  }
  const float dist = h > kNearest ? h : kNearest;
  float back[3];
  btl_cam_back(end.rot, back);
  const float b[3] = {back[0] * dist, back[1] * dist, back[2] * dist};
  const float s = btl_cam_tan(c) * dist * 0.21875f;
  SgV2d n;
  const SgV2d n_in = {b[0], b[2]};
  qzsg_SgV2dNormalize(&n, &n_in);
  l[0] = add(l[0], n.y * s);
  l[2] = sub(l[2], n.x * s);
  for (int i = 0; i < 3; ++i) end.pos[i] = add(l[i], b[i]);
  btl_cam_set_curve(c, start, end, kLength);
}

void btlCameraUpdateStateReinforce(BtlCameraWork* c) {
  const BtlAction* a = btl_action_at(c->camParam);
  if (!a || !(a->flagsB & kBtlActBHasUnit)) return;
  const BtlUnit* u = btl_unit_at(a->unit);
  // Mend: an action marked as having a unit but holding none hides nothing.
  if (!u) return;
  btlUnitGetSphereWorldCenter(a->unit, btl_cam_field(c, kBtlCamPointA));
  btl_cam_occlusion(c, kBtlCamPointA, u->radius * u->scale * 0.5f, kKeepActor);
}
