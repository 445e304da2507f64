// The shots of the command phase: COMMAND (behind the actor, looking past it at the enemies; a
// glide or a cut), the front shots SEMBLAN and OVERLIMIT, and TARGET, which follows the target
// cursor with a group shot moved part of the way toward the selected candidate. Console float
// rules throughout, in the order written.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_action_command.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_route.h"
#include "Battle/btl_target_select.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_work.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

// The side values are bit masks, one bit per side, which is why a unit's own side can be passed as
// 1 << side further down.
constexpr int32_t kSidesPartyEnemy = 3, kSideEnemies = 2, kExcludeOption1 = 0x1, kModeGrid = 1;
constexpr int32_t kShowAll = 0x40, kActorOnly = 0x1;
constexpr uint32_t kHalfPiBits = 0x3FC90FDCu;  // 1.5707964
constexpr float kEyeFloor = 25.0f;
// The previous states after which COMMAND and TARGET may glide.
constexpr int16_t kEncount = 2, kCommand = 28, kTarget = 29, kOrder = 34, kChangeForm = 35;
// TARGET's scratch (offsets from the camera block).
constexpr uint32_t kTargetLastEntry = 256, kTargetSideMask = 260, kTargetScope = 262;
// The bounded-turn sine terms (the console's x^13 and x^9 factors).
constexpr GuestAddress kSlerpSinC13 = 0x7CAE04, kSlerpSinC9 = 0x7CAE08;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
float data_f32(GuestAddress a) { return qzpc_ee_float(qz_guest_read32(a)); }
float maxf(float a, float b) { return a > b ? a : b; }
const SgV3d* axis(GuestAddress a) { return static_cast<const SgV3d*>(qz_g2h(a)); }

template <typename T>
T& field(BtlCameraWork* c, uint32_t offset) {
  return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(c) + offset);
}

float tan_plain(const BtlCameraWork* c) { return func_0052e930(c->camFov * 0.5f); }
// tan(camFov x 0.5 x 1.2): TARGET's widened half angle.
float tan_wide(const BtlCameraWork* c) { return func_0052e930((c->camFov * 0.5f) * 1.2f); }

float distance(const float* a, const float* b) {
  const SgV3d d = {sub(a[0], b[0]), sub(a[1], b[1]), sub(a[2], b[2])};
  return qzsg_SgV3dLength(&d);
}

void current_pose(const BtlCameraWork* c, BtlCameraPose& p) {
  std::memcpy(p.pos, c->camPos, sizeof p.pos);
  std::memcpy(p.rot, c->camRot, sizeof p.rot);
}

BtlUnit* actor_of(const BtlCameraWork* c) {
  const BtlAction* a = btl_action_at(c->camParam);
  return a ? btl_unit_at(a->unit) : nullptr;
}

// Says whether the camera may glide from the previous state instead of cutting. COMMAND and TARGET
// each pass the other as the second argument, so moving back and forth between them stays smooth.
bool glides_after(int16_t previous, int16_t other) {
  return previous == kEncount || previous == other || previous == kOrder || previous == kChangeForm;
}

// The shot placed at look point x with rotation q at distance d: x slides sideways so that the
// subject sits off the picture's centre.
BtlCameraPose place(const BtlCameraWork* c, const float* look, const float* q, float d) {
  float v[3];
  btl_cam_back(q, v);
  for (float& x : v) x *= d;
  // At a distance of 1000 with a widened tangent of 0.5 the slide is 109.375. It runs along the
  // ground at right angles to the view, and the rotation is left as it was.
  const float s = (tan_wide(c) * d) * 0.21875f;
  SgV2d w;
  const SgV2d in = {v[0], v[2]};
  qzsg_SgV2dNormalize(&w, &in);
  float x[3] = {look[0], look[1], look[2]};
  x[0] = add(x[0], w.y * s);
  x[2] = sub(x[2], w.x * s);
  BtlCameraPose p;
  for (int i = 0; i < 3; ++i) p.pos[i] = add(x[i], v[i]);
  std::memcpy(p.rot, q, 16);
  return p;
}

// The pose `share` of the way from the group shot g toward the candidate's shot p1.
BtlCameraPose toward(const BtlCameraPose& g, const BtlCameraPose& p1, float keep, float share) {
  // keep and share must add up to 1 for the eye to stay between the two shots: 0.85 and 0.15 turn
  // 1000 and 2000 into 1150.
  BtlCameraPose e;
  for (int i = 0; i < 3; ++i) e.pos[i] = add(keep * g.pos[i], share * p1.pos[i]);
  // Choice: the interpolation's sines are the console series of the bounded turn.
  btl_cam_slerp_with(e.rot, g.rot, p1.rot, share, data_f32(kSlerpSinC9), data_f32(kSlerpSinC13));
  return e;
}

// A cut sets the curve to rest at the end position and ignores the start; otherwise the camera
// glides there in 0.75 seconds.
void finish_target_shot(BtlCameraWork* c, const BtlCameraPose& start, const BtlCameraPose& end, int32_t cut) {
  if (cut) {
    btlMainCurveReset(qz_h2g(&c->curve), end.pos);
  } else {
    btl_cam_set_curve(c, start, end, 0.75f);
  }
}

}  // namespace

// ---- COMMAND ----

int32_t func_002add10(BtlCameraWork* c, int32_t cut, BtlCameraPose* start_out, BtlCameraPose* end_out) {
  const BtlUnit* u = actor_of(c);
  // Mend: without the actor there is no command pose; nothing is written.
  if (!u) return cut;
  // Both poses are built locally and copied out at the end, so a caller may pass null for either
  // one it does not want.
  BtlCameraPose start, end;
  current_pose(c, start);
  float k[3] = {0.0f, 0.0f, 0.0f}, top = 0.0f;
  const float e = btlUnitGetGroupBounds(kSideEnemies, 0, k, &top, nullptr, kModeGrid);
  // Aims at 60 percent of the enemy group's top: a top of 300 gives 180.
  k[1] = 0.6f * top;
  float p[3];
  btlUnitGetSphereWorldCenter(qz_h2g(u), p);
  float y[4];
  btlTargetBlendVectors(y, p, k);
  // The eye is raised only after the rotation y was taken from the sphere centre, so the raise
  // does not affect the sideways axis used next.
  p[1] = add(p[1], 0.45f * btl_cam_h(u));
  SgV3d side;
  qzsg_SgtQuatTransformVectors(&side, axis(kBtlCamAxisPitch), 1, reinterpret_cast<const SgtQuat*>(y));
  const float reach = btl_cam_r(u);
  // Moves the eye 1.65 radii to the side, so the view passes beside the actor's body and not
  // through it: a radius of 40 gives 66.
  p[0] = add(p[0], (side.x * 1.65f) * reach);
  p[1] = add(p[1], (side.y * 1.65f) * reach);
  p[2] = add(p[2], (side.z * 1.65f) * reach);
  float n[3], t[3];
  const float l = btl_cam_direction(p, k, n);
  for (int i = 0; i < 3; ++i) t[i] = add(k[i], (n[i] * 0.8f) * l);
  float q[4];
  btl_cam_look_at(q, p, t);
  const float theta = btl_cam_angle(c->camRot, q);
  // Takes the larger of two distances, one that fits the actor in front and one that fits the
  // enemy group. Height 180, tangent 0.5 and l 700 give 1060, against 700 for a group radius of
  // 400, so 1060 is used.
  const float dist = maxf(add(div(btl_cam_h(u), tan_plain(c)), l), div(0.875f * e, tan_plain(c)));
  float v[3];
  btl_cam_back(q, v);
  // Half the usual sideways share, times 1.25. v is a unit vector that is not flattened here, so
  // the shift shrinks as the view tilts down.
  const float s = ((btl_cam_tan(c) * dist) * 0.109375f) * 1.25f;
  k[0] = add(k[0], v[2] * s);
  k[2] = sub(k[2], v[0] * s);
  btl_cam_along(end.pos, k, v, dist);
  std::memcpy(end.rot, q, sizeof q);
  // Raises only the returned copies; the camera block itself is not written here.
  btl_cam_floor(start.pos);
  btl_cam_floor(end.pos);
  if (start_out) *start_out = start;
  if (end_out) *end_out = end;
  // A turn of more than 90 degrees forces a cut; otherwise the caller's choice is passed back. Any
  // value but zero therefore means cut.
  return theta > qzpc_ee_float(kHalfPiBits) ? 1 : cut;
}

void btlCameraInitStateCommand(BtlCameraWork* c) {
  // Mend: without the actor there is nothing to frame; the camera keeps its pose.
  if (!actor_of(c)) return;
  // Only a first choice, since the pose builder can still turn a glide into a cut when the turn is
  // too wide.
  const int32_t cut = glides_after(c->camPrevState, kTarget) ? 0 : 1;
  BtlCameraPose start, end;
  if (func_002add10(c, cut, &start, &end)) {
    btl_cam_calls().crossfade(8);
    btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), 0, 0, 0.0f, kShowAll);
    // A cut leaves the computed start unused and rests the curve on the end, with the crossfade
    // begun just before to cover the jump.
    btlMainCurveReset(qz_h2g(&c->curve), end.pos);
  } else {
    btl_cam_set_curve(c, start, end, 1.25f);
  }
}

void btlCameraUpdateStateCommand(BtlCameraWork*) {}

// ---- SEMBLAN and OVERLIMIT ----

namespace {

// Sets two eyes on one line in front of the actor, 125 apart, and runs between them inward or
// outward depending on push_in.
void front_shot(BtlCameraWork* c, float k, bool push_in) {
  const BtlUnit* u = actor_of(c);
  // Mend: without the actor there is nothing to frame.
  if (!u) return;
  float q0[3];
  btlUnitGetSphereWorldCenter(qz_h2g(u), q0);
  const float r = btl_cam_r(u), h = btl_cam_h(u) * 0.5f;
  // h is already half the height, so the aim rises by an eighth of the full height: 20 for a unit
  // of 160.
  q0[1] = add(q0[1], 0.25f * h);
  // The larger of radius and half height decides the fit, each with its own tangent for width or
  // height. Half height 80, k 1.25 and tangent 0.5 give 200, so the far eye is at 325.
  const float fit = r > h ? div(k * r, btl_cam_tan(c)) : div(k * h, tan_plain(c));
  float f[3];
  btl_cam_facing(u, f);
  BtlCameraPose far, near;
  btl_cam_along(far.pos, q0, f, add(fit, 125.0f));
  btl_cam_along(near.pos, q0, f, fit);
  btl_cam_look_at(far.rot, far.pos, q0);
  // Both eyes lie on the same line through q0, so one rotation aims both and the move has no turn
  // in it.
  std::memcpy(near.rot, far.rot, sizeof far.rot);
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), 0, 0, 0.0f, kActorOnly);
  if (push_in) {
    btl_cam_set_curve(c, far, near, 2.5f);
  } else {
    btl_cam_set_curve(c, near, far, 2.5f);
  }
}

}  // namespace

void btlCameraInitStateSemblan(BtlCameraWork* c) { front_shot(c, 1.25f, true); }
void btlCameraUpdateStateSemblan(BtlCameraWork*) {}
void btlCameraInitStateOverlimit(BtlCameraWork* c) { front_shot(c, 1.5f, false); }
void btlCameraUpdateStateOverlimit(BtlCameraWork*) {}

// ---- TARGET ----

void func_002ae740(BtlCameraWork* c, int32_t cut) {
  BtlAction* action = btl_action_at(c->camParam);
  const BtlUnit* actor = action ? btl_unit_at(action->unit) : nullptr;
  const BtlAction* cur = action ? btl_action_at(btlFormationCurrentEntry(&action->selection)) : nullptr;
  // Mend: without the actor or a selected candidate there is nothing to frame.
  if (!actor || !cur) return;
  BtlCameraPose start;
  current_pose(c, start);
  float k[3] = {0.0f, 0.0f, 0.0f}, top = 0.0f, low = 0.0f;
  const int32_t exclude = btlCameraAnyTargetIsDead(c) ? 0 : kExcludeOption1;
  const float e = btlUnitGetGroupBounds(kSidesPartyEnemy, exclude, k, &top, &low, kModeGrid);
  // Aims midway between the lowest and highest points of the group: 20 and 220 give 120.
  k[1] = add(low, sub(top, low) * 0.5f);
  const float dist = div(0.95f * e, tan_wide(c));
  float s[3];
  btlUnitGetGridSphereCenter(action->unit, s);
  const float a1[3] = {s[0], k[1], s[2]};
  // The actor's point takes k's height, so this vector from the group's centre to the actor is
  // level and the points taken along it keep that height.
  const float ak[3] = {sub(a1[0], k[0]), sub(a1[1], k[1]), sub(a1[2], k[2])};
  float t[3];
  btl_cam_along(t, k, ak, 0.5f);
  // This raised point above the actor only fixes the downward angle; the real eye is set by place
  // at the fitted distance.
  const float e0[3] = {s[0], 2.0f * top, s[2]};
  float q0[4];
  btl_cam_look_at(q0, e0, t);
  const BtlCameraPose g = place(c, t, q0, dist);
  const bool scope = field<uint16_t>(c, kTargetScope) != 0;
  BtlCameraPose end;
  // The actor has itself selected. The aim then moves from halfway to 95 percent of the way toward
  // it, seen from a point farther out and lower than the group view.
  if (cur == action) {
    if (scope) {
      end = g;
    } else {
      float t2[3];
      btl_cam_along(t2, k, ak, 0.95f);
      const float e2[3] = {add(s[0], 0.5f * ak[0]), 1.5f * top, add(s[2], 0.5f * ak[2])};
      float q2[4];
      btl_cam_look_at(q2, e2, t2);
      end = place(c, t2, q2, dist);
    }
  } else {
    float p[3];
    btlUnitGetGridSphereCenter(cur->unit, p);
    float q1[4];
    btl_cam_look_at(q1, e0, p);
    const BtlCameraPose p1 = place(c, p, q1, dist);
    // A selection that covers the whole scope has no single candidate to lean toward, so it keeps
    // the plain group shot.
    end = scope ? g : toward(g, p1, 0.85f, 0.15f);
  }
  btlCameraClampOffsetToLimit(&end, end.pos);
  finish_target_shot(c, start, end, cut);
}

void func_002aef80(BtlCameraWork* c, int32_t cut) {
  BtlAction* action = btl_action_at(c->camParam);
  const BtlUnit* actor = action ? btl_unit_at(action->unit) : nullptr;
  const BtlAction* cur = action ? btl_action_at(btlFormationCurrentEntry(&action->selection)) : nullptr;
  const BtlUnit* cu = cur ? btl_unit_at(cur->unit) : nullptr;
  // Mend: without the actor or a selected candidate's unit there is nothing to frame.
  if (!actor || !cu) return;
  BtlCameraPose start;
  current_pose(c, start);
  float s[3], p[3];
  btlUnitGetGridSphereCenter(action->unit, s);
  btlUnitGetGridSphereCenter(cur->unit, p);
  float k[3] = {0.0f, 0.0f, 0.0f}, top = 0.0f;
  const float e = btlUnitGetGroupBounds(1 << cu->side, kExcludeOption1, k, &top, nullptr, kModeGrid);
  const float y0 = add(s[1], 0.5f * btl_cam_h(actor));
  if (y0 > k[1]) k[1] = 0.5f * y0;
  // Keeps the top at least as high as the actor's upper point, since both eye heights below are
  // 1.6 times this value.
  if (y0 > top) top = y0;
  float n[3];
  const float flat[3] = {s[0], k[1], s[2]};
  btl_cam_direction(flat, k, n);
  for (int i = 0; i < 3; ++i) k[i] = add(k[i], (n[i] * 0.3f) * e);
  const float flat2[3] = {s[0], k[1], s[2]};
  // Taken again because k has just moved. The first point borrows k's height, so n stays level.
  btl_cam_direction(flat2, k, n);
  const float reach = add(btl_cam_r(actor), div(k[1], tan_plain(c)));
  float e0[3];
  btl_cam_along(e0, s, n, reach);
  e0[1] = 1.6f * top;
  float q0[4];
  btl_cam_look_at(q0, e0, k);
  // The largest of three distances: a minimum of 1100, the distance from the raised eye to the
  // aim, and the fit for the group. A radius of 500 with tangent 0.6 needs about 958, so the
  // minimum holds.
  const float dist = maxf(maxf(1100.0f, distance(e0, k)), div(1.15f * e, tan_wide(c)));
  const BtlCameraPose g = place(c, k, q0, dist);
  float m[3];
  const float mp[3] = {s[0], k[1], s[2]};
  const float pp[3] = {p[0], p[1], p[2]};
  btl_cam_direction(mp, pp, m);
  float e1[3];
  btl_cam_along(e1, s, m, reach);
  e1[1] = 1.6f * top;
  float q1[4];
  btl_cam_look_at(q1, e1, p);
  // Builds the candidate's shot the same way but with a slightly tighter group fit, 1.1 in place
  // of 1.15.
  const float dist1 = maxf(maxf(1100.0f, distance(e1, p)), div(1.1f * e, tan_wide(c)));
  const BtlCameraPose p1 = place(c, p, q1, dist1);
  const BtlCameraPose end = field<uint16_t>(c, kTargetScope) ? g : toward(g, p1, 0.825f, 0.175f);
  finish_target_shot(c, start, end, cut);
}

// Plans no shot itself. It clears the last entry and stores the scope and side mask, and the first
// update that finds a selected entry does the framing.
void btlCameraInitStateTarget(BtlCameraWork* c) {
  BtlAction* action = btl_action_at(c->camParam);
  field<uint32_t>(c, kTargetLastEntry) = 0;
  // Mend: without an action there is no selection to follow.
  if (!action) {
    field<uint16_t>(c, kTargetScope) = 0;
    field<uint16_t>(c, kTargetSideMask) = 0;
    return;
  }
  field<uint16_t>(c, kTargetScope) =
      static_cast<uint16_t>(btlTargetSelectionCollectForSkill(c->camParam, nullptr, action->command.skillId, 0));
  field<uint16_t>(c, kTargetSideMask) = btlEffectCollectGenusMask(&action->selection);
}

void btlCameraUpdateStateTarget(BtlCameraWork* c) {
  BtlAction* action = btl_action_at(c->camParam);
  if (!action) return;
  const GuestAddress cur = btlFormationCurrentEntry(&action->selection);
  uint32_t& last = field<uint32_t>(c, kTargetLastEntry);
  // No new shot while the cursor rests on the same entry, so a glide in progress is not restarted
  // every frame.
  if (!cur || cur == last) return;
  int32_t cut;
  // A stored entry means the first shot has been made. With the scope set, moving the cursor then
  // changes nothing; without it, each new candidate gets a glide and never a cut.
  if (last) {
    if (field<uint16_t>(c, kTargetScope)) return;
    cut = 0;
  } else {
    // Only the first shot depends on the state before TARGET, because later ones follow on from
    // TARGET's own framing.
    cut = glides_after(c->camPrevState, kCommand) ? 0 : 1;
  }
  last = cur;
  // The mask must hold the enemy bit alone; a selection that also contains the party takes the
  // shot of both sides.
  if (field<uint16_t>(c, kTargetSideMask) == kSideEnemies) {
    func_002aef80(c, cut);
  } else {
    func_002ae740(c, cut);
  }
}
