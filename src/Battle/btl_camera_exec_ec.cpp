// The skill-execution shots of an enemy's or a party member's skill that the SKILL_EXEC_PC framers
// leave out: the shot across the actor-target line and the slow swing over the targets' group
// (SKILL_EXEC_EC), the orbit around the actor (SKILL_EXEC_ONE, SKILL_EXEC_REC) and the front shot
// of the actor with its Semblan (SKILL_EXEC_PS). Console float rules throughout, in the order
// written.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_select.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_work.h"
#include "Graphics/Effect/eff_misc.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

// The guest address of the fraction, not the fraction itself; data_f32 reads the value when a shot
// is framed.
constexpr GuestAddress kLookFraction = 0x7CAD88;
// In radians, because it is compared with the result of btl_cam_angle; stored as bits so the limit
// stays exact.
constexpr uint32_t kSixtyDegreesBits = 0x3F860A92u;  // 1.0471976
constexpr int32_t kFadeNearLine = 51, kHideNearLine = 3, kActorOnlyHideOthers = 1;
constexpr int32_t kExcludeOption1 = 0x1, kModeSphere = 0, kModeGrid = 1;
constexpr int32_t kCrossfadeFrames = 12;
constexpr float kEyeFloor = 25.0f;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
float data_f32(GuestAddress a) { return qzpc_ee_float(qz_guest_read32(a)); }
float maxf(float a, float b) { return a > b ? a : b; }

// Only the first target slot counts. Null covers three cases: no action, an empty target list, or
// a first target without a unit.
BtlUnit* first_target_unit(const BtlAction* a) {
  if (!a || a->command.targetCount == 0) return nullptr;
  const BtlAction* t = btl_action_at(a->command.targets[0]);
  return t ? btl_unit_at(t->unit) : nullptr;
}

// The start, end and look heights and the seconds of the descending swing, by skill id.
struct Descent {
  // start is the opening eye height and look the height it aims at; the ground position and the
  // closing pose come from the swing itself.
  float start, look, seconds;
};
// Skill 44, for example, opens at height 800 aimed at 700 and takes 3.75 x 30 = 112.5 frames;
// unlisted skills take the last row.
Descent descent_of(int32_t skill) {
  if (skill == 39) return {600.0f, 550.0f, 3.0f};
  if (skill == 44) return {800.0f, 700.0f, 3.75f};
  if (skill == 56) return {1000.0f, 750.0f, 2.5f};
  return {500.0f, 450.0f, 2.75f};
}

}  // namespace

// ---- The shot across the actor-target line (modes 2 and 4) ----

void func_002ac920(BtlCameraWork* c) {
  // Frames whichever of the two units the camera already stands nearer in direction, from the side
  // of the line it is already on, so the move stays short. The end rotation is fixed first; the
  // eye is then backed off along it until the subject fits.
  const BtlAction* action = btl_action_at(c->camParam);
  const BtlUnit* actor = action ? btl_unit_at(action->unit) : nullptr;
  const BtlUnit* target = first_target_unit(action);
  // Mend: without the actor or its first target's unit there is nothing to frame.
  if (!actor || !target) return;
  float a[3], b[3], dir[3], m[3];
  btlUnitGetSphereWorldCenter(action->unit, a);
  btlUnitGetSphereWorldCenter(qz_h2g(target), b);
  // dir points from the target to the actor, so the look point m below lies on the line at a
  // fraction of its length measured from the target.
  const float l = btl_cam_direction(a, b, dir);
  SgV2d cv;
  const SgV2d c_in = {sub(c->camPos[0], a[0]), sub(c->camPos[2], a[2])};
  qzsg_SgV2dNormalize(&cv, &c_in);
  btl_cam_along(m, b, dir, l * data_f32(kLookFraction));
  const float s1 = add(dir[0] * cv.x, dir[2] * cv.y);
  // cv runs from the actor to the camera on the ground. A negative product means the camera lies
  // on the target's side of the actor, so the target becomes the subject.
  const bool on_target = s1 < 0.0f;
  const BtlUnit* subject = on_target ? target : actor;
  const BtlUnit* other = on_target ? actor : target;
  const float* p = on_target ? b : a;
  const float y0 = on_target ? b[1] : maxf(125.0f, a[1]);
  const float rs = btl_cam_r(subject), hs = btl_cam_h(subject);
  const float offset = (on_target && target->side != 0) ? 1.25f * rs : 1.5f * rs;
  const float fit = on_target ? (target->side != 0 ? 1.75f : 3.5f) : 1.5f;
  const float lift = on_target ? 0.25f : 0.0f, final_lift = on_target ? 0.25f : 0.15f;
  // Horizontal and at right angles to the line; the sign of s2 tells which side the camera is on,
  // and the offset below keeps that side.
  const float perp[2] = {dir[2], -dir[0]};
  const float s2 = add(perp[0] * cv.x, perp[1] * cv.y);
  float e[3];
  e[1] = add(y0, lift * hs);
  const float k = s2 < 0.0f ? -offset : offset;
  e[0] = add(p[0], perp[0] * k);
  e[2] = add(p[2], perp[1] * k);
  BtlCameraPose start, end;
  btl_cam_look_at(end.rot, e, m);
  float v[3];
  btl_cam_back(end.rot, v);
  const float mg[2] = {m[0], m[2]}, eg[2] = {e[0], e[2]}, pg[2] = {p[0], p[2]};
  float foot[2] = {0.0f, 0.0f};
  const float d = btlTargetPointLineDistance(mg, eg, pg, foot);
  // Half the width to show, divided by the tangent. With d = 80, fit 1.5, radius 60 and tangent
  // 0.25 this gives 170 / 0.25 = 680; close subjects stop at 500.
  const float dist = maxf(500.0f, div(add(d, fit * rs), btl_cam_tan(c)));
  e[0] = foot[0], e[2] = foot[1];
  // In two of the four side cases the eye line moves one radius back across the line. The rotation
  // is already set, so this shifts the subject within the picture without turning the view.
  if (on_target && s2 >= 0.0f) {
    e[0] = sub(foot[0], rs * perp[0]), e[2] = sub(foot[1], rs * perp[1]);
  } else if (!on_target && s2 < 0.0f) {
    e[0] = add(foot[0], rs * perp[0]), e[2] = add(foot[1], rs * perp[1]);
  }
  e[1] = add(y0, final_lift * hs);
  btl_cam_along(end.pos, e, v, dist);
  std::memcpy(start.pos, c->camPos, sizeof start.pos);
  std::memcpy(start.rot, c->camRot, sizeof start.rot);
  int32_t hide = kFadeNearLine;
  float seconds = 0.725f;
  // A turn of more than 60 degrees is not played as a move: the shot cuts to the end pose under a
  // crossfade and drifts back 150 units. start must take the end pose before that pose is moved.
  if (btl_cam_angle(c->camRot, end.rot) > qzpc_ee_float(kSixtyDegreesBits)) {
    start = end;
    btl_cam_along(end.pos, end.pos, v, 150.0f);
    btl_cam_calls().crossfade(kCrossfadeFrames);
    hide = kHideNearLine;
    seconds = 1.5f;
  }
  btl_cam_floor(start.pos);
  btl_cam_floor(end.pos);
  // The shot marking takes guest addresses, so the eye is copied into the camera block, and only
  // after the floor has raised it.
  float* point = btl_cam_field(c, kBtlCamPointA);
  std::memcpy(point, end.pos, 12);
  // The tested segment runs from the unit that is not the subject to the final eye, so bystanders
  // near that line can be hidden.
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), static_cast<int32_t>(qz_h2g(other->pos)),
                                 static_cast<int32_t>(qz_h2g(point)), 50.0f, hide);
  btl_cam_set_curve(c, start, end, seconds);
}

// ---- The swing over the targets' group (modes 3 and 5) ----

void func_002acf90(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  // Mend: without the action there is no group to swing over.
  if (!action) return;
  // With fewer than two targets the group is taken from mask 3 instead of the command's own mask.
  const int32_t sides = action->command.targetCount < 2 ? 3 : btlTargetGetGenusMask(&action->command);
  float k[3] = {0.0f, 0.0f, 0.0f}, top = 0.0f, g[3] = {0.0f, 0.0f, 0.0f};
  const float e0 = btlUnitGetGroupBounds(sides, kExcludeOption1, k, &top, nullptr, kModeSphere);
  // The sphere pass supplies centre, extent and top; the centre's height is then replaced, so a
  // top of 200 gives 150. The grid pass supplies only g, from which the targets' distances are
  // measured.
  k[1] = 0.75f * top;
  btlUnitGetGroupBounds(sides, kExcludeOption1, g, nullptr, nullptr, kModeGrid);
  float f[3] = {0.0f, 0.0f, 0.0f}, far = 0.0f;
  for (int i = 0; i < action->command.targetCount && i < 12; ++i) {
    const BtlAction* t = btl_action_at(action->command.targets[i]);
    if (!t || !(t->flagsB & kBtlActBHasUnit) || !btl_unit_at(t->unit)) continue;
    float p[3], unused[3];
    btlUnitGetGridSphereCenter(t->unit, p);
    const float d = btl_cam_direction(g, p, unused);
    // The strict comparison keeps the earliest target when two are equally far.
    if (d > far) far = d, std::memcpy(f, p, sizeof f);
  }
  // Reached when no target has a usable unit or each one sits exactly at g, as a lone target may;
  // the hero's centre then gives the direction.
  if (!(far > 0.0f)) {
    const BtlWork* w = btlWork();
    const BtlAction* hero = w ? btl_action_at(w->heroAction) : nullptr;
    // Mend: without the hero's unit the far point stays at the origin.
    if (hero && btl_unit_at(hero->unit)) btlUnitGetGridSphereCenter(hero->unit, f);
  }
  // Levelled with the centre so that n is horizontal and p1 lands on the group's edge at the same
  // height.
  f[1] = k[1];
  float n[3], p1[3], t[3];
  btl_cam_direction(f, k, n);
  btl_cam_along(p1, k, n, e0);
  // The look point sits 15 percent of the way to that edge: an extent of 400 moves it 60 units.
  t[0] = add(k[0], 0.15f * sub(p1[0], k[0]));
  t[1] = k[1];
  t[2] = add(k[2], 0.15f * sub(p1[2], k[2]));
  const float up_to[3] = {p1[0], maxf(250.0f, 1.5f * top), p1[2]};
  float wv[3];
  btl_cam_direction(up_to, t, wv);
  const float tan = btl_cam_tan(c);
  const float dist = maxf(1000.0f, div(e0, tan));
  // Where the fitted distance applies, tan x dist equals the extent, so an extent of 600 shifts
  // the look point 131.25 units sideways. The eye is placed from t afterwards and shifts with it.
  const float s = (tan * dist) * 0.21875f;
  SgV2d w2;
  const SgV2d w_in = {wv[0], wv[2]};
  qzsg_SgV2dNormalize(&w2, &w_in);
  t[0] = add(t[0], w2.y * s);
  t[2] = sub(t[2], w2.x * s);
  // A random sign picks the direction; the swing covers 15 degrees either way.
  const float alpha = (effMiscRand(nullptr) & 1) ? 7.5f : -7.5f;
  BtlCameraPose start, end;
  float turned[3];
  btl_cam_yaw(turned, wv, alpha);
  btl_cam_along(end.pos, t, turned, dist);
  btl_cam_look_at(end.rot, end.pos, t);
  float seconds = 8.0f;
  if (!FUN_002a3820(c)) {
    btl_cam_yaw(turned, wv, -alpha);
    btl_cam_along(start.pos, t, turned, dist);
    btl_cam_look_at(start.rot, start.pos, t);
  } else {
    const Descent dsc = descent_of(action->command.skillId);
    std::memcpy(start.pos, end.pos, sizeof start.pos);
    start.pos[1] = dsc.start;
    // Changed only after the end rotation was taken from t, so the new look height affects the
    // opening pose alone.
    t[1] = dsc.look;
    btl_cam_look_at(start.rot, start.pos, t);
    seconds = dsc.seconds;
  }
  btl_cam_calls().crossfade(kCrossfadeFrames);
  // Runs after the look-at steps: the correction slides the eye along its own view axis, so the
  // rotation still fits.
  btlCameraClampOffsetToLimit(&start, start.pos);
  btlCameraClampOffsetToLimit(&end, end.pos);
  btl_cam_set_curve(c, start, end, seconds);
}

// ---- The orbit around the actor ----

void btlCameraFrameOrbit(BtlCameraWork* c, float angle, float distanceFactor, float lift, float minimum) {
  const BtlAction* action = btl_action_at(c->camParam);
  const BtlUnit* u = action ? btl_unit_at(action->unit) : nullptr;
  // Mend: without the actor there is nothing to circle.
  if (!u) return;
  float q[3];
  btlUnitGetSphereWorldCenter(action->unit, q);
  const float r = btl_cam_r(u), h = btl_cam_h(u) * 0.5f;
  float t[3] = {q[0], add(q[1], lift * h), q[2]};
  float half = c->camFov * 0.5f;
  // A unit wider than it is tall gets a half angle 1.2 times as large in the fit; h is already
  // half the height.
  if (h < r) half = half * 1.2f;
  const float fit = div(distanceFactor * maxf(r, h), func_0052e930(half));
  float fwd[3], p[3], d[3];
  btl_cam_facing(u, fwd);
  for (float& x : fwd) x *= r;
  for (int i = 0; i < 3; ++i) p[i] = add(t[i], fwd[i]);
  // The tilt of the shot comes from here. With r = 50, h = 100 and a level facing, the direction
  // goes 50 forward and 20 up, about 22 degrees.
  p[1] = add(p[1], 0.2f * h);
  btl_cam_direction(p, t, d);
  const float dist = maxf(minimum, fit);
  const float o[3] = {d[0] * dist, d[1] * dist, d[2] * dist};
  BtlCameraPose poses[2];
  for (int i = 0; i < 2; ++i) {
    float turned[3];
    // The poses lie at +angle and -angle from the front, so the path spans twice the angle passed
    // in.
    btl_cam_yaw(turned, o, i == 0 ? angle : -angle);
    for (int j = 0; j < 3; ++j) poses[i].pos[j] = add(t[j], turned[j]);
    btl_cam_look_at(poses[i].rot, poses[i].pos, t);
  }
  // Without points the marking's distance test always passes, which hides each unit the mode does
  // not exempt.
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), 0, 0, 0.0f, kActorOnlyHideOthers);
  btl_cam_set_curve(c, poses[0], poses[1], 3.5f);
}

// Sweeps 20 degrees around the sphere centre itself, from no nearer than 250; the curve set here
// carries the whole move, so the update has no work.
void btlCameraInitStateSkillExecOne(BtlCameraWork* c) { btlCameraFrameOrbit(c, 10.0f, 2.0f, 0.0f, 250.0f); }
void btlCameraUpdateStateSkillExecOne(BtlCameraWork*) {}
// Sweeps 30 degrees, aimed a quarter of the half height above the centre and from at least 400
// away.
void btlCameraInitStateSkillExecRec(BtlCameraWork* c) { btlCameraFrameOrbit(c, 15.0f, 2.0f, 0.25f, 400.0f); }
void btlCameraUpdateStateSkillExecRec(BtlCameraWork*) {}

// ---- The front shot of the actor with its Semblan ----

void btlCameraInitStateSkillExecPs(BtlCameraWork* c) { btlCameraFrameActionAll(c, 1, 0); }
void btlCameraUpdateStateSkillExecPs(BtlCameraWork*) {}
