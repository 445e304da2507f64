// The shots of the battle as a whole and of the command phases: the opening pull-back (ENCOUNT),
// the cut to an overview (RESET), the slow drift toward it (FREE, with the bounded turn the
// reinforcement shot shares), the victory arc (WIN), the condition arc (CONDITION), the high view
// of the order phase (ORDER), the enemy close-up of the analysis (ANALYZE), the assist glides
// (ASSIST), the command framing of the formation change (CHANGE FORM) and the whole-side views (ALL,
// ENEMY_ALL). Each sets up the camera curve in its init; the camera core plays it. Console float
// rules throughout, in the order written.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_action_skill.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_camera_curve.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_route.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Main/dat_record.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

constexpr int32_t kSidesPartyEnemy = 3, kSideEnemies = 2, kExcludeOption1 = 0x1, kModeGrid = 1;
constexpr int32_t kShowAll = 0x40, kActorOnly = 0x1, kFadeAll = 0;
constexpr uint32_t kPi4Bits = 0x3F490FDBu;  // 0.7853982
// Console data: the sine terms of the bounded turn, the enemy camera table, the assist poses.
constexpr GuestAddress kSlerpSinC13 = 0x7CAE04, kSlerpSinC9 = 0x7CAE08;
constexpr GuestAddress kLookFraction = 0x7CAD88;
// The enemy camera views live in the enemy summary rows (76 bytes by enemy id).
constexpr uint32_t kEnemyCameraRowBytes = 76;
constexpr GuestAddress kAssistStartEye = 0x694E90, kAssistStartLook = 0x694EB0, kAssistEndEye = 0x694ED0,
                       kAssistEndLook = 0x694EF0;
constexpr uint32_t kAssistEntryBytes = 12;
constexpr int32_t kAssistSecondFrame = 37;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
float data_f32(GuestAddress a) { return qzpc_ee_float(qz_guest_read32(a)); }
float maxf(float a, float b) { return a > b ? a : b; }
const SgV3d* axis(GuestAddress a) { return static_cast<const SgV3d*>(qz_g2h(a)); }

// tan(camFov x 0.5), the plain half angle.
float tan_plain(const BtlCameraWork* c) { return func_0052e930(c->camFov * 0.5f); }

void rotate(float* out, const float* v, const float* q) {
  qzsg_SgtQuatTransformVectors(reinterpret_cast<SgV3d*>(out), reinterpret_cast<const SgV3d*>(v), 1,
                               reinterpret_cast<const SgtQuat*>(q));
}

// The look point slides sideways by s times the perpendicular of b's horizontal direction.
void shift_sideways(float* g, const float* b, float s) {
  SgV2d n;
  const SgV2d in = {b[0], b[2]};
  qzsg_SgV2dNormalize(&n, &in);
  g[0] = add(g[0], n.y * s);
  g[2] = sub(g[2], n.x * s);
}

BtlUnit* hero_unit() {
  const BtlWork* w = btlWork();
  const BtlAction* hero = w ? btl_action_at(w->heroAction) : nullptr;
  return hero ? btl_unit_at(hero->unit) : nullptr;
}

BtlUnit* param_unit(const BtlCameraWork* c) {
  const BtlAction* a = btl_action_at(c->camParam);
  return a ? btl_unit_at(a->unit) : nullptr;
}

void set_four(BtlCameraWork* c, const BtlCameraPose* p, float seconds) {
  btlMainCurveSetFourPoses(&c->curve, &p[0], &p[1], &p[2], &p[3], kBtlCurveBezier);
  btlCameraSetCurveDuration(&c->curve, seconds);
}

// The fitted distance and the four-pose arc of WIN and CONDITION share the sphere centre lifted by
// a fifth of the half height.
struct Arc {
  float s[3], r, h;
};
Arc arc_of(const BtlUnit* u) {
  Arc a;
  btlUnitGetSphereWorldCenter(qz_h2g(u), a.s);
  a.r = u->radius * u->scale;
  a.h = (u->scale * u->height) * 0.5f;
  a.s[1] = add(a.s[1], 0.2f * a.h);
  return a;
}

}  // namespace

// ---- ENCOUNT ----

void btlCameraInitStateEncount(BtlCameraWork* c) {
  const BtlUnit* u = hero_unit();
  const BtlWork* w = btlWork();
  // Mend: without the hero's unit there is no shot to frame; the camera keeps its pose.
  if (!u || !w) return;
  float top = 0.0f;
  const float r = btlUnitGetGroupBounds(kSidesPartyEnemy, 0, nullptr, &top, nullptr, kModeGrid);
  float e[3] = {0.0f, 0.0f, 0.0f};
  btlUnitGetGroupBounds(kSideEnemies, 0, e, nullptr, nullptr, kModeGrid);
  e[1] = top * 0.5f;
  float p[3];
  btlUnitGetGridSphereCenter(qz_h2g(u), p);
  p[1] = add(p[1], (u->height * u->scale) * 0.75f);
  float q[4];
  btl_cam_look_at(q, p, e);
  const float d1 = div(250.0f, tan_plain(c));
  BtlCameraPose start, end;
  std::memcpy(start.rot, q, sizeof q);
  if (w->partyCount >= 2)
    qzsg_SgtQuatRotate(reinterpret_cast<SgtQuat*>(start.rot), axis(kBtlCamAxisUp), 30.0f, CombinePostConcat);
  float v[3];
  btl_cam_back(start.rot, v);
  btl_cam_along(start.pos, e, v, d1);
  float d2 = div(r * 0.875f, btl_cam_tan(c));
  if (w->partyCount == 1) d2 = add(d2, div((u->height * u->scale) * 0.5f, tan_plain(c)));
  std::memcpy(end.rot, q, sizeof q);
  btl_cam_back(q, v);
  btl_cam_along(end.pos, e, v, d2);
  btl_cam_set_curve(c, start, end, 1.725f);
}

// ---- RESET ----

void btlCameraInitStateReset(BtlCameraWork* c) {
  const BtlUnit* hero = hero_unit();
  const BtlUnit* u = c->camParam ? param_unit(c) : hero;
  // Mend: without an anchor unit there is no overview to cut to.
  if (!u) return;
  float g[3] = {0.0f, 0.0f, 0.0f}, top = 0.0f;
  const float r = btlUnitGetGroupBounds(kSidesPartyEnemy, kExcludeOption1, g, &top, nullptr, kModeGrid);
  g[1] = 0.0f;
  float p[3];
  btlUnitGetGridSphereCenter(qz_h2g(u), p);
  p[1] = 0.0f;
  if (p[0] == g[0] && p[2] == g[2] && hero) {
    btlUnitGetGridSphereCenter(qz_h2g(hero), p);
    p[1] = 0.0f;
  }
  float n[3];
  btl_cam_direction(p, g, n);
  btl_cam_along(p, g, n, r);
  p[1] = maxf(top * 0.6f, (u->height * u->scale) * 0.75f);
  BtlCameraPose pose;
  btl_cam_look_at(pose.rot, p, g);
  const float a = div(r * 0.75f, btl_cam_tan(c));
  float v[3];
  const float len = btl_cam_direction(p, g, v);
  const float b = div((u->radius * u->scale) * 2.0f, btl_cam_tan(c));
  const float d = maxf(a, add(len, b));
  btl_cam_along(pose.pos, g, v, d);
  btlCameraClampOffsetToLimit(&pose, pose.pos);
  btl_cam_calls().setup_geometry(0, 0, 0, 0.0f, kShowAll);
  btlMainCurveReset(qz_h2g(&c->curve), pose.pos);
  std::memcpy(c->camPos, pose.pos, sizeof pose.pos);
  std::memcpy(c->camRot, pose.rot, sizeof pose.rot);
}

void btlCameraUpdateStateReset(BtlCameraWork*) {}

// ---- FREE and the bounded-turn overview ----

void btlCameraFrameSlerpTarget(BtlCameraWork* c, BtlCameraPose* out) {
  float g[3] = {0.0f, 0.0f, 0.0f}, top = 0.0f, low = 0.0f;
  const float r = btlUnitGetGroupBounds(kSidesPartyEnemy, kExcludeOption1, g, &top, &low, kModeGrid);
  const float dist = div(r, btl_cam_tan(c));
  const float e0[3] = {0.0f, top, -r};
  float q0[4], q[4];
  btl_cam_look_at(q0, e0, g);
  const float a = btl_cam_angle(c->camRot, q0);
  const float limit = qzpc_ee_float(kPi4Bits);
  if (a <= limit) {
    std::memcpy(q, q0, sizeof q);
  } else {
    float qs[4], v[3], e1[3];
    btl_cam_slerp_with(qs, c->camRot, q0, div(limit, a), data_f32(kSlerpSinC9), data_f32(kSlerpSinC13));
    btl_cam_back(qs, v);
    for (int i = 0; i < 3; ++i) e1[i] = add(g[i], v[i]);
    btl_cam_look_at(q, e1, g);
  }
  const float d = maxf(700.0f, dist);
  float b[3];
  btl_cam_back(q, b);
  for (float& x : b) x *= d;
  shift_sideways(g, b, (btl_cam_tan(c) * d) * 0.21875f);
  for (int i = 0; i < 3; ++i) out->pos[i] = add(g[i], b[i]);
  std::memcpy(out->rot, q, sizeof q);
}

void btlCameraInitStateFree(BtlCameraWork* c) {
  BtlCameraPose start, end;
  std::memcpy(start.pos, c->camPos, sizeof start.pos);
  std::memcpy(start.rot, c->camRot, sizeof start.rot);
  btlCameraFrameSlerpTarget(c, &end);
  btl_cam_set_curve(c, start, end, 10.0f);
}

void btlCameraUpdateStateFree(BtlCameraWork*) {}

// ---- WIN ----

void btlCameraInitStateWin(BtlCameraWork* c) {
  const BtlUnit* u = param_unit(c);
  // Mend: without the victor's unit there is nothing to circle; the camera keeps its pose.
  if (!u) return;
  const Arc a = arc_of(u);
  const float dist = a.h >= a.r ? div(1.25f * a.h, tan_plain(c)) : div(1.25f * a.r, btl_cam_tan(c));
  const int32_t roll = btl_cam_calls().rand(100);
  const float first = roll >= 51 ? 60.0f : -60.0f, step = roll >= 51 ? -30.0f : 30.0f;
  BtlCameraPose p[4];
  float angle = first;
  for (int k = 0; k < 4; ++k) {
    float turned[3], w[3];
    btl_cam_yaw(turned, &axis(kBtlCamAxisFront)->x, angle);
    rotate(w, turned, u->rot);
    btl_cam_along(p[k].pos, a.s, w, add(dist, 37.5f * static_cast<float>(k)));
    btl_cam_look_at(p[k].rot, p[k].pos, a.s);
    angle = add(angle, step);
  }
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), 0, 0, 0.0f, kActorOnly);
  set_four(c, p, 6.0f);
}

// ---- CONDITION ----

void btlCameraInitStateCondition(BtlCameraWork* c) {
  const BtlUnit* u = param_unit(c);
  // Mend: without the announced unit there is nothing to frame.
  if (!u) return;
  const Arc a = arc_of(u);
  float f[3];
  btl_cam_facing(u, f);
  float front[3];
  btl_cam_along(front, a.s, f, 350.0f);
  front[1] = sub(front[1], 35.0f);
  float d[3];
  btl_cam_direction(front, a.s, d);
  const float dist = a.h > a.r ? div(a.h * data_f32(kBtlCamFovScale), tan_plain(c))
                               : div(a.r * 1.75f, btl_cam_tan(c));
  BtlCameraPose p[4];
  for (int k = 0; k < 4; ++k) {
    float v[3];
    btl_cam_yaw(v, d, sub(65.0f, 25.0f * static_cast<float>(k)));
    btl_cam_along(p[k].pos, a.s, v, add(dist, 25.0f * static_cast<float>(k)));
    if (p[k].pos[1] < 5.0f) p[k].pos[1] = 5.0f;
    btl_cam_look_at(p[k].rot, p[k].pos, a.s);
  }
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), 0, 0, 0.0f, kActorOnly);
  set_four(c, p, 10.0f);
}

// ---- ORDER ----

void btlCameraInitStateOrder(BtlCameraWork* c) {
  const BtlUnit* u = param_unit(c);
  // Mend: without the acting unit there is no high view to take.
  if (!u) return;
  BtlCameraPose start, end;
  std::memcpy(start.pos, c->camPos, sizeof start.pos);
  std::memcpy(start.rot, c->camRot, sizeof start.rot);
  float g[3] = {0.0f, 0.0f, 0.0f}, top = 0.0f, low = 0.0f;
  const float r = btlUnitGetGroupBounds(kSidesPartyEnemy, kExcludeOption1, g, &top, &low, kModeGrid);
  g[1] = add(low, sub(top, low) * 0.5f);
  const float dist = div(r, btl_cam_tan(c));
  float p[3];
  btlUnitGetGridSphereCenter(qz_h2g(u), p);
  const float wpt[3] = {p[0], g[1], p[2]};
  float n[3], l[3];
  const float len = btl_cam_direction(wpt, g, n);
  btl_cam_along(l, g, n, len * data_f32(kLookFraction));
  const float e[3] = {p[0], top * 2.5f, p[2]};
  btl_cam_look_at(end.rot, e, l);
  float v[3];
  btl_cam_back(end.rot, v);
  btl_cam_along(end.pos, l, v, dist);
  btlCameraClampOffsetToLimit(&start, start.pos);
  btlCameraClampOffsetToLimit(&end, end.pos);
  btl_cam_set_curve(c, start, end, 0.75f);
}

// ---- ANALYZE ----

void btlCameraInitStateAnalyze(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  const BtlUnit* u = action ? btl_unit_at(action->unit) : nullptr;
  if (!u || !(action->flagsB & kBtlActBHasUnit) || u->side != kBtlSideEnemy) return;
  const GuestAddress table = qz_guest_read32(kBtlEnemySummaryWord);
  // Mend: without the enemy camera table there are no views to take.
  if (!table) return;
  int view = 0;
  if (u->idleAnimId == 3) {
    view = 1;
  } else if (u->idleAnimId == 9) {
    view = 2;
  } else if (u->idleAnimId == 17) {
    view = u->datUnit && datCalcEnemyHasTableFlag(qz_guest_ptr<DatUnit>(u->datUnit)) ? 1 : 0;
  }
  const GuestAddress row = table + kEnemyCameraRowBytes * u->charId + 4 + 24 * static_cast<uint32_t>(view);
  float eo[3], lo[3], e[3], l[3];
  rotate(eo, static_cast<const float*>(qz_g2h(row)), u->rot);
  rotate(lo, static_cast<const float*>(qz_g2h(row + 12)), u->rot);
  for (int i = 0; i < 3; ++i) e[i] = add(u->pos[i], eo[i]), l[i] = add(u->pos[i], lo[i]);
  BtlCameraPose start, end;
  std::memcpy(end.pos, e, sizeof e);
  btl_cam_look_at(end.rot, e, l);
  float v[3];
  btl_cam_back(end.rot, v);
  btl_cam_along(start.pos, e, v, 100.0f);
  if (start.pos[1] < 25.0f) start.pos[1] = 25.0f;
  std::memcpy(start.rot, end.rot, sizeof end.rot);
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), 0, 0, 0.0f, kActorOnly);
  btl_cam_set_curve(c, start, end, 2.0f);
}

// ---- ASSIST ----

void btlCameraInitStateAssist(BtlCameraWork* c) {
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), 0, 0, 0.0f, kFadeAll);
}

void btlCameraUpdateStateAssist(BtlCameraWork* c) {
  uint32_t entry;
  float seconds;
  if (c->camStateFrames == 0) {
    entry = 0, seconds = 1.2333333f;
  } else if (c->camStateFrames == kAssistSecondFrame) {
    entry = 1, seconds = 0.7f;
  } else {
    return;
  }
  const auto at = [entry](GuestAddress base) {
    return static_cast<const float*>(qz_g2h(base + kAssistEntryBytes * entry));
  };
  BtlCameraPose start, end;
  std::memcpy(start.pos, at(kAssistStartEye), 12);
  btl_cam_look_at(start.rot, at(kAssistStartEye), at(kAssistStartLook));
  std::memcpy(end.pos, at(kAssistEndEye), 12);
  btl_cam_look_at(end.rot, at(kAssistEndEye), at(kAssistEndLook));
  btl_cam_set_curve(c, start, end, seconds);
}

// ---- CHANGE FORM ----

void btlCameraInitStateChangeForm(BtlCameraWork*) { btl_cam_calls().crossfade(8); }

void btlCameraUpdateStateChangeForm(BtlCameraWork* c) {
  BtlCameraPose end;
  // Mend: func_002add10 frames nothing without the actor; the camera then stays where it is.
  std::memcpy(end.pos, c->camPos, sizeof end.pos);
  std::memcpy(end.rot, c->camRot, sizeof end.rot);
  func_002add10(c, 0, nullptr, &end);
  btlMainCurveReset(qz_h2g(&c->curve), end.pos);
}

// ---- ALL and ENEMY_ALL ----

namespace {

struct SideView {
  int32_t sides;
  float share, least, widened_scale;  // widened_scale 0: the framers' factor
  float fit_share;                    // of max(R, least)
  float pitch, start_back, end_out, seconds;
  bool clamp;
};
constexpr SideView kAll = {kSidesPartyEnemy, 0.25f, 550.0f, 0.0f, 0.9f, 32.5f, -100.0f, 0.0f, 3.0f, true};
constexpr SideView kEnemyAll = {kSideEnemies, 0.2f, 450.0f, 1.2f, 1.0f, 35.0f, -50.0f, 50.0f, 3.5f, false};

void side_view(BtlCameraWork* c, const SideView& s) {
  const BtlUnit* u = hero_unit();
  // Mend: without the hero's unit there is no anchor; the camera keeps its pose.
  if (!u) return;
  float g[3] = {0.0f, 0.0f, 0.0f};
  const float r = btlUnitGetGroupBounds(s.sides, kExcludeOption1, g, nullptr, nullptr, kModeGrid);
  float p[3], n[3], l[3];
  btlUnitGetGridSphereCenter(qz_h2g(u), p);
  const float len = btl_cam_direction(p, g, n);
  btl_cam_along(l, g, n, len * s.share);
  const float rr = s.fit_share * maxf(r, s.least);
  const float factor = s.widened_scale > 0.0f ? s.widened_scale : data_f32(kBtlCamFovScale);
  const float t = func_0052e930((0.5f * c->camFov) * factor);
  const float d = div(rr, t);
  SgMatrix m;
  qzsg_SgMatrixRotate(&m, axis(kBtlCamAxisPitch), s.pitch, CombineReplace);
  SgV3d pitched;
  qzsg_SgV3dTransformVector(&pitched, axis(kBtlCamAxisBack), &m);
  float wv[3];
  rotate(wv, &pitched.x, u->rot);
  float e[3];
  btl_cam_along(e, g, wv, rr);
  float q[4], v[3];
  btl_cam_look_at(q, e, l);
  btl_cam_back(q, v);
  const float d_end = add(d, s.end_out);
  const float sv[3] = {v[0] * d_end, v[1] * d_end, v[2] * d_end};
  shift_sideways(l, sv, ((t * d) * 0.21875f) * 0.9f);
  BtlCameraPose a, b;
  btl_cam_along(b.pos, l, v, d_end);
  btl_cam_along(a.pos, l, v, add(d, s.start_back));
  std::memcpy(a.rot, q, sizeof q);
  std::memcpy(b.rot, q, sizeof q);
  btl_cam_calls().setup_geometry(0, 0, 0, 0.0f, kShowAll);
  if (s.clamp) {
    btlCameraClampOffsetToLimit(&a, a.pos);
    btlCameraClampOffsetToLimit(&b, b.pos);
  }
  btl_cam_set_curve(c, a, b, s.seconds);
}

}  // namespace

void btlCameraInitStateAll(BtlCameraWork* c) { side_view(c, kAll); }
void btlCameraInitStateEnemyAll(BtlCameraWork* c) { side_view(c, kEnemyAll); }
