// The boss OWN, recital and approach shots: the turn toward the acting unit at the start of its
// turn (built once per action), the orbit or turn toward a reciting unit, and the side view of a
// unit running up to its target, cut under a crossfade from farther out when the move is long.
// Console float rules throughout, in the order written.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_camera_boss.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_route.h"
#include "Battle/btl_target_calc.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/dat_calc.h"
#include "Graphics/Effect/eff_misc.h"
#include "Main/dat_record.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

constexpr uint16_t kEncounter1B4 = 0x1B4;
constexpr uint16_t kOwnFixedEnemy = 241;
constexpr int16_t kStateOwn = 9;
constexpr int32_t kKeepActorSide = 8;
constexpr int32_t kCutFrames = 8;
constexpr float kEyeFloor = 25.0f;
constexpr float kShift = 0.21875f;
// Boss record positions: the running id of the action OWN last framed, and whether its shot was
// handed over.
constexpr uint32_t kOwnAction = 104, kOwnDone = 108;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
float turn_limit() { return qzpc_ee_float(qz_guest_read32(kBtlCamTurnLimit)); }
// Returns a reference straight into the boss record, so a write through it lasts beyond the call;
// the OWN state relies on this to recognise an action it has already framed.
uint32_t& boss_word(uint32_t position) { return btlBossScratch(btlBossRecord(), position); }


// Asks the geometry call for the mode that keeps the actor's side. The OWN state repeats it when
// it is entered again for an action whose shot was handed over.
void mark_actor_side(const BtlCameraWork* c) {
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), 0, 0, 0.0f, kKeepActorSide);
}

const float* fixed_point(GuestAddress base, uint32_t k) { return static_cast<const float*>(qz_g2h(base + 16 * k)); }
const float* data_vec(GuestAddress a) { return static_cast<const float*>(qz_g2h(a)); }

// The recital shots of encounter 0x1B4 in the console data: start eye, end eye, start look point and
// end look point; shots 1 and 2 on a 16-byte stride, shot 3's two variants 12 bytes apart.
constexpr GuestAddress kRecite1 = 0x69A608, kRecite2 = 0x69A648;
constexpr GuestAddress kRecite3[4] = {0x69A690, 0x69A6B0, 0x69A6D0, 0x69A6F0};
constexpr uint32_t kReciteSkill = 72, kBossFormation = 52;
constexpr int32_t kHideAll = 64, kHideActor = 1;
// The sine terms of the recital's turn toward the actor.
constexpr float kTurnSinC9 = 2.7557314e-06f, kTurnSinC13 = 1.5896910e-10f;

}  // namespace

// Fixed OWN shot between two stored poses. One random bit picks the pose to start from and the
// other becomes the end: an odd roll gives first = 0 and runs from pose 0 to pose 1, an even roll
// runs it backwards. Returns 1 when it has set the curve and 0 when the actor is not the enemy it
// is meant for, which leaves the framing to the caller.
int32_t func_002f6330(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  const BtlUnit* actor = action ? btl_unit_at(action->unit) : nullptr;
  if (!actor || actor->side != kBtlSideEnemy || actor->charId != kOwnFixedEnemy) return 0;
  const uint32_t first = (effMiscRand(nullptr) & 1) ? 0 : 1;
  const BtlCameraPose s = btl_boss_cam_pose(fixed_point(kBtlBossCam1B4OwnEyes, first), fixed_point(kBtlBossCam1B4OwnLooks, first));
  const BtlCameraPose e =
      btl_boss_cam_pose(fixed_point(kBtlBossCam1B4OwnEyes, 1 - first), fixed_point(kBtlBossCam1B4OwnLooks, 1 - first));
  btl_cam_set_curve(c, s, e, 5.0f);
  mark_actor_side(c);
  // Counts as a shot handed over, so entering the state again for this action only marks the
  // actor's side and does not roll the poses a second time.
  boss_word(kOwnDone) = 1;
  return 1;
}

// Frames the start of a unit's turn. An enemy is looked at from where the camera already stands,
// while a party unit is seen from behind with the enemy group beyond it. A turn that is too wide
// on a long move goes to another framer instead.
void btlBossCameraInitStateOwn(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  const BtlUnit* actor = action ? btl_unit_at(action->unit) : nullptr;
  // Mend: the state needs an action with a unit; without one the camera stays.
  if (!actor) return;
  const int32_t is_long = btlBossCameraIsLongMove(c);
  const uint32_t running = static_cast<uint32_t>(action->runningId);
  // Both tests are needed: the same running id after a different state must be framed anew,
  // because that state has replaced the curve. With both true the running curve is left alone.
  if (c->camPrevState == kStateOwn && boss_word(kOwnAction) == running) {
    if (boss_word(kOwnDone)) mark_actor_side(c);
    return;
  }
  // Stored before any framing, so that every path below, early returns included, counts as having
  // built the shot for this action. The done word starts at 0 and is set only where the shot is
  // handed over.
  boss_word(kOwnAction) = running;
  boss_word(kOwnDone) = 0;
  BtlCameraPose s = btl_boss_cam_current(c);
  BtlCameraPose n;
  if (actor->side != kBtlSideParty) {
    // The fixed shot is tried only in this encounter, and a result of 0 falls through to the
    // general framing below.
    if (btlBossEncounterId() == kEncounter1B4 && func_002f6330(c) == 1) return;
    float top = 0.0f;
    btlUnitGetGroupBounds(2, 1, nullptr, &top, nullptr, 1);
    float t[3];
    btl_cam_calls().anim_bounds_center(action->unit, t);
    std::memcpy(n.pos, s.pos, sizeof n.pos);
    // The eye keeps its ground position and is only raised, to at least 1.25 times the group's
    // top: a top of 200 lifts an eye at 180 to 250 and leaves one at 300 where it is.
    const float lift = 1.25f * top;
    if (n.pos[1] < lift) n.pos[1] = lift;
    btl_cam_look_at(n.rot, n.pos, t);
  } else {
    float g[3] = {}, p[3];
    btlUnitGetGroupBounds(2, 1, g, nullptr, nullptr, 1);
    btlUnitGetSphereWorldCenter(action->unit, p);
    // Both heights are dropped so that the direction and length from group to unit are measured on
    // the ground.
    g[1] = p[1] = 0.0f;
    SgV3d d;
    const SgV3d d_in = {sub(p[0], g[0]), sub(p[1], g[1]), sub(p[2], g[2])};
    const float len = qzsg_SgV3dNormalize(&d, &d_in);
    // The look point lies 65 percent of the way from the group toward the unit: with 1000 between
    // them it is 650 from the group and 350 from the unit.
    const float k = 0.65f * len;
    const float t[3] = {add(g[0], d.x * k), add(g[1], d.y * k), add(g[2], d.z * k)};
    const float a[3] = {p[0], 0.45f * btl_cam_h(actor), p[2]};
    btl_cam_look_at(n.rot, a, t);
    // Distance at which 5.5 times the unit's radius fills half the picture height: a radius of 40
    // with a half-angle tangent of 0.5 gives 220 / 0.5 = 440.
    const float dist = div(5.5f * btl_cam_r(actor), func_0052e930(0.5f * c->camFov));
    SgV3d v;
    const SgV3d v_in = {sub(a[0], t[0]), sub(a[1], t[1]), sub(a[2], t[2])};
    qzsg_SgV3dNormalize(&v, &v_in);
    // The eye goes back from a along the line that runs from t through a, so the rotation taken
    // from a toward t still holds and the unit stands between lens and look point.
    n.pos[0] = add(a[0], v.x * dist);
    n.pos[1] = add(a[1], v.y * dist);
    n.pos[2] = add(a[2], v.z * dist);
  }
  // Both conditions are required. A wide turn on a short move is still played as a glide, and so
  // is a long move whose turn stays within the limit.
  if (btl_cam_angle(s.rot, n.rot) > turn_limit() && is_long) {
    if (actor->side == kBtlSideEnemy && btl_boss_cam_enemy_flag(actor)) {
      btl_cam_calls().actor_orbit(c, 2.25f, 2.0f);
    } else {
      btlCameraInitStateTargetOnly(c);
    }
    mark_actor_side(c);
    // Tells a repeated entry for the same action that another framer owns the curve, so it only
    // marks the actor's side again.
    boss_word(kOwnDone) = 1;
    return;
  }
  // The floor is applied after the rotations were worked out, so a raised eye keeps its angle and
  // its aim moves up with it.
  if (s.pos[1] < kEyeFloor) s.pos[1] = kEyeFloor;
  if (n.pos[1] < kEyeFloor) n.pos[1] = kEyeFloor;
  btl_cam_set_curve(c, s, n, is_long ? 2.5f : 1.25f);
}
QZ_PATCH(0x699334, btlBossCameraInitStateOwn, "vp");  // set 0, state 9

// Sets one of the stored recital shots, chosen by the skill word in the boss record. Four skill
// ids share two sets of points that hide everything, and every other value takes the third shot,
// which hides by the actor mode and runs a second longer.
int32_t func_002f6510(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  const int32_t skill = static_cast<int32_t>(boss_word(kReciteSkill));
  const float *se, *ee, *sl, *el;
  float length;
  int32_t mode;
  if (skill == 293 || skill == 294 || skill == 295 || skill == 296) {
    const GuestAddress base = skill == 294 ? kRecite2 : kRecite1;
    se = fixed_point(base, 0), ee = fixed_point(base, 1), sl = fixed_point(base, 2), el = fixed_point(base, 3);
    length = 2.0f;
    mode = kHideAll;
  } else {
    // Mend: without an action the skill counts as not physical.
    const uint32_t f = (!action || !btlSkillIsPhysical(action->command.skillId) || boss_word(kBossFormation)) ? 1 : 0;
    // Each of the four points has two variants, and f moves all four pointers together so that
    // eyes and look points stay matched. Variant 0 needs an action with a physical skill and a
    // zero formation word; anything else takes variant 1.
    se = data_vec(kRecite3[0] + 12 * f), ee = data_vec(kRecite3[1] + 12 * f);
    sl = data_vec(kRecite3[2] + 12 * f), el = data_vec(kRecite3[3] + 12 * f);
    length = 3.0f;
    mode = kHideActor;
  }
  btl_cam_set_curve(c, btl_boss_cam_pose(se, sl), btl_boss_cam_pose(ee, el), length);
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), 0, 0, 0.0f, mode);
  // Uses up the skill word. Read back as a signed value it is -1, which matches none of the four
  // ids, so a later call without a new skill takes the third shot.
  boss_word(kReciteSkill) = 0xFFFFFFFFu;
  return 1;
}

// Frames a reciting unit in one of two ways. A long move with a flagged enemy gets a shot in front
// of it that closes in, and everything else gets a turn on the spot toward the unit.
void btlBossCameraInitStateSkillReciteE(BtlCameraWork* c) {
  if (btlBossEncounterId() == kEncounter1B4) {
    func_002f6510(c);
    return;
  }
  const BtlAction* action = btl_action_at(c->camParam);
  const BtlUnit* actor = action ? btl_unit_at(action->unit) : nullptr;
  // Mend: the state needs an action with a unit; without one the camera stays.
  if (!actor) return;
  const int32_t is_long = btlBossCameraIsLongMove(c);
  float z[3];
  btlUnitGetSphereWorldCenter(action->unit, z);
  const bool flagged = btl_boss_cam_enemy_flag(actor);
  const BtlCameraFrameCalls& calls = btl_cam_calls();
  if (is_long && flagged) {
    // Only units 272 and 267 can lose the orbit, and only while their current animation is not 4;
    // they then get the fixed steep pitch with a random left or right yaw.
    const bool orbit = !((actor->charId == 272 || actor->charId == 267) && btlUnitGetCurrentAnimId(actor) != 4);
    // z is both the centre the eye is placed around and the point it looks at, so raising it here
    // lifts the whole shot by a quarter of the unit's height.
    if (orbit) z[1] = add(z[1], 0.25f * btl_cam_h(actor));
    float facing[3];
    btl_cam_toward_targets(c->camParam, z, facing);
    float yaw, pitch, k1, k2;
    const float r = btl_cam_r(actor);
    if (orbit) {
      static constexpr float kYaw[3] = {30.0f, -30.0f, 0.0f};
      static constexpr float kPitch[3] = {15.0f, -15.0f, 0.0f};
      // Mend: a roll outside 0 to 2 turns nothing, as in the standard recital framer.
      const int32_t r1 = calls.rand(3);
      yaw = (r1 >= 0 && r1 < 3) ? kYaw[r1] : 0.0f;
      const int32_t r2 = calls.rand(3);
      pitch = (r2 >= 0 && r2 < 3) ? kPitch[r2] : 0.0f;
      // k1 is larger than k2, so the camera closes in as it moves: a radius of 100 with a tangent
      // of 0.5 starts 420 away and ends 390 away.
      k1 = 2.1f * r, k2 = 1.95f * r;
    } else {
      k1 = 2.75f * r, k2 = 2.25f * r;
      yaw = (effMiscRand(nullptr) & 1) ? 30.0f : -30.0f;
      pitch = -40.0f;
    }
    float turned[3];
    // Only the start uses the turned direction. The end lies on the plain facing line, so the
    // curve takes back the pitch and yaw while it closes in; two rolls of 2 leave just the
    // approach.
    btl_cam_pitch_yaw(turned, facing, pitch, yaw);
    const float tan = btl_cam_tan(c);
    const float d1 = div(k1, tan), d2 = div(k2, tan);
    BtlCameraPose s, e;
    for (int i = 0; i < 3; ++i) s.pos[i] = add(z[i], turned[i] * d1);
    btl_cam_look_at(s.rot, s.pos, z);
    for (int i = 0; i < 3; ++i) e.pos[i] = add(z[i], facing[i] * d2);
    btl_cam_look_at(e.rot, e.pos, z);
    calls.setup_geometry(static_cast<int32_t>(c->camParam), 0, 0, 0.0f, kHideActor);
    if (s.pos[1] < kEyeFloor) s.pos[1] = kEyeFloor;
    if (e.pos[1] < kEyeFloor) e.pos[1] = kEyeFloor;
    btl_cam_set_curve(c, s, e, 3.0f);
    return;
  }
  z[1] = sub(z[1], 0.1f * btl_cam_h(actor));
  // Drawn even when no stored move is used below, so the random sequence advances by the same
  // amount either way.
  const int32_t roll = calls.rand(2);
  const GuestAddress data = btlBossRecord()->cameraBlock;
  BtlCameraPose s = btl_boss_cam_current(c);
  // Mend: without a boss data block the turn starts where the camera stands.
  if (is_long && data) {
    // The roll picks one of two neighbouring records. Only its start eye and start look point are
    // taken, since the end is worked out from the unit.
    const auto* m =
        qz_guest_ptr<BtlBossCameraMove>(data + kBtlBossDataEnemyAllMoves + sizeof(BtlBossCameraMove) * static_cast<uint32_t>(roll));
    s = btl_boss_cam_pose(m->startEye, m->startLook);
  }
  BtlCameraPose e;
  // The end shares the start's eye, so the shot is a pure turn. It covers 0.7 of the way toward
  // the unit: a unit 50 degrees off is approached by 35.
  std::memcpy(e.pos, s.pos, sizeof e.pos);
  float toward[4];
  btl_cam_look_at(toward, s.pos, z);
  btl_cam_slerp_with(e.rot, s.rot, toward, 0.7f, kTurnSinC9, kTurnSinC13);
  if (is_long) calls.crossfade(kCutFrames);
  btl_cam_set_curve(c, s, e, 2.0f);
}
QZ_PATCH(0x6993D4, btlBossCameraInitStateSkillReciteE, "vp");  // sets 0 and 1, state 17
QZ_PATCH(0x6996F4, btlBossCameraInitStateSkillReciteE, "vp");

// Frames a unit running at its target from the side. It picks the pair, finds which side of it the
// camera is on, aims past one unit at the other, then moves back until the nearer one fits.
void btlBossCameraInitStateMoveTarget(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  // Mend: without an action, its unit or a first target's unit there is nothing to frame.
  if (!action || !action->unit || !btl_boss_cam_first_target(action)) return;
  btl_boss_cam_face_enemy_targets(action);
  const int32_t is_long = btlBossCameraIsLongMove(c);
  const BtlUnit* actor = btl_unit_at(action->unit);
  const bool enemy_moves = actor->side != kBtlSideParty;
  // The roles are swapped when an enemy moves, so that for units of opposite sides q is the party
  // unit whoever is running. The eye is placed beside q and the look point near u.
  const GuestAddress qa = enemy_moves ? btl_boss_cam_first_target(action) : action->unit;
  const GuestAddress ua = enemy_moves ? action->unit : btl_boss_cam_first_target(action);
  const BtlUnit* q = btl_unit_at(qa);
  const BtlUnit* u = btl_unit_at(ua);
  // A pair on one side offers no view across the two groups, so the whole-group framers take over.
  if (q->side == u->side) {
    if (q->side != kBtlSideParty) {
      btlBossCameraInitStateEnemyAll(c);
    } else {
      btlBossCameraInitStateAll(c);
    }
    return;
  }
  if (btlBossEncounterId() == kEncounter1B4 && q->side == kBtlSideParty) {
    btl_boss_cam_play_move(c, kBtlBossCam1B4ApproachMove);
    return;
  }
  BtlCameraPose s = btl_boss_cam_current(c);
  float pq[3], pu[3];
  btlUnitGetGridSphereCenter(qa, pq);
  btlUnitGetGridSphereCenter(ua, pu);
  const float hq = add(pq[1], 0.5f * btl_cam_h(q));
  const float hu = add(pu[1], 0.5f * btl_cam_h(u));
  SgV3d d;
  const SgV3d d_in = {sub(pq[0], pu[0]), sub(pq[1], pu[1]), sub(pq[2], pu[2])};
  const float len = qzsg_SgV3dNormalize(&d, &d_in);
  // The look point x sits 15 percent of the way from u toward q: 150 from u when they are 1000
  // apart.
  const float k15 = 0.15f * len;
  float x[3] = {add(pu[0], d.x * k15), add(pu[1], d.y * k15), add(pu[2], d.z * k15)};
  SgV2d cv;
  const SgV2d c_in = {sub(c->camPos[0], x[0]), sub(c->camPos[2], x[2])};
  qzsg_SgV2dNormalize(&cv, &c_in);
  // Dot product of the direction to the camera with the pair's sideways normal (d.z, -d.x); the y
  // of the 2D vector holds world z. With d pointing along +z, a camera at larger x gives a
  // positive value. The sign keeps the eye on the side where the camera already is.
  const float side = add(d.z * cv.x, -d.x * cv.y);
  const float k = (enemy_moves ? 2.5f : 1.5f) * btl_cam_r(q);
  float e[3];
  if (side < 0.0f) {
    e[0] = sub(pq[0], d.z * k), e[2] = add(pq[2], d.x * k);
  } else {
    e[0] = add(pq[0], d.z * k), e[2] = sub(pq[2], d.x * k);
  }
  float f;
  if (enemy_moves) {
    e[1] = hq;
    x[1] = sub(x[1], 0.15f * hu);
    f = 3.5f;
  } else {
    f = 2.5f;
    // A taller u is seen from q's upper height with the aim lowered. Otherwise the eye drops below
    // q's centre and the aim is raised, which makes the view look upward.
    if (hu > hq) {
      e[1] = hq;
      x[1] = sub(x[1], 0.15f * hu);
    } else {
      e[1] = sub(pq[1], 0.1f * hq);
      x[1] = add(x[1], 0.1f * hu);
    }
  }
  BtlCameraPose n;
  // The rotation is fixed here. What follows only moves the eye, so the view angle stays as chosen
  // while the distance is fitted.
  btl_cam_look_at(n.rot, e, x);
  float v[3];
  btl_cam_back(n.rot, v);
  const float xg[2] = {x[0], x[2]}, eg[2] = {e[0], e[2]}, qg[2] = {pq[0], pq[2]};
  float foot[2] = {};
  // w is how far q stands off the ground line through x and e, and foot is the point on that line
  // level with q. The eye's base moves there so that the distance below counts from beside q.
  const float w = btlTargetPointLineDistance(xg, eg, qg, foot);
  e[0] = foot[0], e[2] = foot[1];
  // The half picture must hold q's offset plus f times its radius: a radius of 100, f 2.5, w 150
  // and tangent 0.5 give 400 / 0.5 = 800.
  const float dist = div(add(f * btl_cam_r(q), w), btl_cam_tan(c));
  if (side < 0.0f) {
    // About 0.27 of the half picture: at 800 with tangent 0.5 that is 400 x 0.21875 x 1.25 =
    // 109.375. It moves the eye's base sideways without turning the view, which puts the subject
    // off centre.
    const float shift = ((btl_cam_tan(c) * dist) * kShift) * 1.25f;
    SgV2d h;
    const SgV2d h_in = {v[0] * dist, v[2] * dist};
    qzsg_SgV2dNormalize(&h, &h_in);
    e[0] = add(e[0], shift * h.y);
    e[2] = sub(e[2], shift * h.x);
  }
  n.pos[0] = add(e[0], v[0] * dist);
  n.pos[1] = add(e[1], v[1] * dist);
  n.pos[2] = add(e[2], v[2] * dist);
  if (n.pos[1] < kEyeFloor) n.pos[1] = kEyeFloor;
  // For a running enemy the cut needs a wide turn as well as a long move; for a party unit the
  // long move is enough.
  const bool far = enemy_moves ? (btl_cam_angle(s.rot, n.rot) > turn_limit() && is_long) : is_long != 0;
  if (far) {
    // The start takes the end's rotation and sits 200 farther back on the same axis, so after the
    // crossfade the camera pushes straight in unless the floor raises an eye.
    std::memcpy(s.rot, n.rot, sizeof s.rot);
    const float out = add(dist, 200.0f);
    s.pos[0] = add(e[0], v[0] * out);
    s.pos[1] = add(e[1], v[1] * out);
    s.pos[2] = add(e[2], v[2] * out);
    if (s.pos[1] < kEyeFloor) s.pos[1] = kEyeFloor;
    btl_cam_calls().crossfade(kCutFrames);
  }
  btl_cam_set_curve(c, s, n, 1.5f);
}
QZ_PATCH(0x6993E8, btlBossCameraInitStateMoveTarget, "vp");  // set 0, states 18 and 19
QZ_PATCH(0x6993FC, btlBossCameraInitStateMoveTarget, "vp");
