// The escape shots: ESCAPE glides to a view over the escaping unit toward the field centre;
// ESCAPE_MES cuts to a view past the escaping unit toward the hero. Console float rules
// throughout, in the order written.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_work.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

// Both shots resolve action handles to units and return with the camera untouched when a unit is
// missing. The glide starts from the live camera pose and ends on the ray from the group's centre,
// dropped to y 0, through a point high on the unit; it becomes a two-pose curve. The cut works
// from the two sphere centres, which it keeps in the camera block, and resets the curve to a
// single eye position.
constexpr int32_t kSidesPartyEnemy = 3, kExcludeOption1 = 0x1, kModeGrid = 1, kHideBetween = 0x5;
constexpr float kEyeFloor = 25.0f;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }

bool boss_battle() {
  const BtlWork* w = btlWork();
  return w && (w->flags & kBtlCamBossEncounter);
}

// The unit of an action, or null.
GuestAddress unit_of(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  return a && btl_unit_at(a->unit) ? a->unit : 0;
}

}  // namespace

void btlCameraInitStateEscape(BtlCameraWork* c) {
  const GuestAddress ua = unit_of(c->camParam);
  // Mend: without the escaping unit there is nothing to frame.
  if (!ua) return;
  const BtlUnit* u = btl_unit_at(ua);
  BtlCameraPose start, end;
  std::memcpy(start.pos, c->camPos, sizeof start.pos);
  std::memcpy(start.rot, c->camRot, sizeof start.rot);
  float g[3] = {};
  const float r = btlUnitGetGroupBounds(kSidesPartyEnemy, kExcludeOption1, g, nullptr, nullptr, kModeGrid);
  g[1] = 0.0f;
  float p[3];
  btlUnitGetGridSphereCenter(ua, p);
  p[1] = add(p[1], btl_cam_h(u) * 0.8f);
  btl_cam_look_at(end.rot, p, g);
  const float tan12 = func_0052e930((0.5f * c->camFov) * 1.2f);
  const float a = div(r, tan12);
  SgV3d v;
  const SgV3d v_in = {sub(p[0], g[0]), sub(p[1], g[1]), sub(p[2], g[2])};
  const float len = qzsg_SgV3dNormalize(&v, &v_in);
  const float b = div(btl_cam_r(u) * 5.0f, tan12);
  const float reach = add(len, b);
  // The eye has to be far enough out to fit the group and still lie beyond the unit. With tan12
  // 0.5, r 300, len 500 and a unit radius of 40, a is 600 and reach is 500 + 400, so d is 900.
  const float d = a > reach ? a : reach;
  end.pos[0] = add(g[0], v.x * d), end.pos[1] = add(g[1], v.y * d), end.pos[2] = add(g[2], v.z * d);
  if (!boss_battle()) btlCameraClampOffsetToLimit(&end, end.pos);
  btl_cam_set_curve(c, start, end, 1.0f);
}

void btlCameraInitStateEscapeMes(BtlCameraWork* c) {
  const BtlWork* w = btlWork();
  const GuestAddress ua = unit_of(c->camParam), va = w ? unit_of(w->heroAction) : 0;
  // Mend: without the escaping unit or the hero's unit there is nothing to frame.
  if (!ua || !va) return;
  const BtlUnit* u = btl_unit_at(ua);
  // The centres live in the camera block, not in locals, because setup_geometry at the end takes
  // them as guest addresses.
  float* su = btl_cam_field(c, kBtlCamPointA);
  float* sv = btl_cam_field(c, kBtlCamPointB);
  btlUnitGetSphereWorldCenter(ua, su);
  btlUnitGetSphereWorldCenter(va, sv);
  const float ru = btl_cam_r(u);
  SgV3d d;
  const SgV3d d_in = {sub(su[0], sv[0]), sub(su[1], sv[1]), sub(su[2], sv[2])};
  const float len = qzsg_SgV3dNormalize(&d, &d_in);
  const float k1 = len * 0.1f;
  float l[3] = {add(sv[0], d.x * k1), add(sv[1], d.y * k1), add(sv[2], d.z * k1)};
  SgV3d n;
  // The zero y makes n horizontal, so the guide eye e steps 1.5 radii square to the line: for n =
  // (0, 0, 1) and ru 40, e.x is su.x - 60.
  const SgV3d n_in = {sub(su[0], sv[0]), sub(sv[1], sv[1]), sub(su[2], sv[2])};
  qzsg_SgV3dNormalize(&n, &n_in);
  const float e[3] = {sub(su[0], n.z * 1.5f * ru), add(su[1], btl_cam_h(u) * 0.15f), add(su[2], n.x * 1.5f * ru)};
  BtlCameraPose pose;
  btl_cam_look_at(pose.rot, e, l);
  const float tan_k = btl_cam_tan(c);
  const float dist = div(ru * 5.0f, tan_k);
  const float v[3] = {sub(add(e[0], d.x * dist), l[0]), sub(add(e[1], d.y * dist), l[1]),
                      sub(add(e[2], d.z * dist), l[2])};
  const SgV3d v_vec = {v[0], v[1], v[2]};
  const float len_v = qzsg_SgV3dLength(&v_vec);
  const float s = tan_k * len_v * 0.1328125f;
  SgV2d m;
  const SgV2d m_in = {v[0], v[2]};
  qzsg_SgV2dNormalize(&m, &m_in);
  // v is fixed before this step, so shifting l moves the rebuilt eye sideways by the same amount
  // without changing its offset from the look point.
  l[0] = sub(l[0], m.y * s);
  l[2] = add(l[2], m.x * s);
  for (int i = 0; i < 3; ++i) pose.pos[i] = add(l[i], v[i]);
  if (pose.pos[1] < kEyeFloor) pose.pos[1] = kEyeFloor;
  btlMainCurveReset(qz_h2g(&c->curve), pose.pos);
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), static_cast<int32_t>(qz_h2g(su)),
                                 static_cast<int32_t>(qz_h2g(sv)), 50.0f, kHideBetween);
}
