// The skill-execution framers of a party member's skill: the wide shot of the whole field, the
// result shot across the line from the actor to its first target, the duel shot of a physical skill
// on one opponent, the group shot of a skill on the other side, the shot of a skill the actor aims at
// itself and the front shot of the actor with its Semblan. Each leaves a two-pose move on the camera curve. Console float rules
// throughout, in the order written.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_action_skill.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_camera_curve.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_select.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Graphics/Effect/eff_misc.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

// Console data: the look-point fraction along a line and the height factor of the wide shot.
constexpr GuestAddress kLookFraction = 0x7CAD88, kWideHeight = 0x7CADB0, kSemblanReach = 0x7CAD8C,
                       kSwingDistance = 0x7CAD6C, kFrontDistance = 0x7CAE0C;
constexpr uint32_t kSemblanRowBytes = 88;
// The skill-execution scratch (offsets from the camera block).
constexpr uint32_t kExecTarget = 256, kExecTargetCentre = 260, kExecReshowUnit = 288, kExecReshowValue = 292;
// The hide mode passed here is 3 while the escape shots pass 5 under the same constant name, so
// the two must not be merged into one shared constant.
constexpr int32_t kSidesPartyEnemy = 3, kSideEnemies = 2, kExcludeOption1 = 0x1, kModeSphere = 0, kModeGrid = 1,
                  kHideBetween = 3, kActorOnly = 1;
constexpr int32_t kFadeFrames = 12;
// kShift turns tan x distance, the half extent of the view at the look point, into a sideways
// offset that keeps the subject off centre. A tangent of 0.5 at distance 1000 gives 109.375.
constexpr float kEyeFloor = 25.0f, kShift = 0.21875f;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
// The value is read from guest memory at each call, so the framing follows whatever the console
// data holds at that moment.
float data_f32(GuestAddress a) { return qzpc_ee_float(qz_guest_read32(a)); }
float maxf(float a, float b) { return a > b ? a : b; }

template <typename T>
T& field(BtlCameraWork* c, uint32_t offset) {
  return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(c) + offset);
}

void centre(const BtlUnit* u, float* out) { btlUnitGetSphereWorldCenter(qz_h2g(u), out); }
// The height is added to the centre's current y, so call this before a framer overwrites that y. A
// centre at 80 with height 160 gives a top of 160.
float top_of(const BtlUnit* u, const float* ctr) { return add(ctr[1], 0.5f * btl_cam_h(u)); }

// The unit's Semblan row; null without a table.
// Choice: without the table every row bit reads as clear.
const uint8_t* semblan_row(const BtlUnit* sem) {
  const GuestAddress table = qz_guest_read32(kDatSemblanFlagRowsWord);
  if (!table || !sem) return nullptr;
  return static_cast<const uint8_t*>(qz_g2h(table + kSemblanRowBytes * sem->charId));
}

// Moves t sideways (in x and z) by s times the perpendicular of v's horizontal direction.
void side_shift(float* t, const float* v, float s) {
  // The vertical part of v is dropped before normalising, so a steep view shifts as far as a level
  // one. For v along +z and a positive s, t moves toward +x.
  SgV2d u;
  const SgV2d in = {v[0], v[2]};
  qzsg_SgV2dNormalize(&u, &in);
  t[0] = add(t[0], s * u.y);
  t[2] = add(t[2], s * -u.x);
}

// perp(dir).xz . (the horizontal direction from p to the camera): which side of the line it is on.
float camera_side(const BtlCameraWork* c, const float* dir, const float* p) {
  // Callers use the sign: with dir along +z, a camera at larger x gives a positive value. Keeping
  // new eyes on that sign keeps the shot from jumping across the line.
  SgV2d cv;
  const SgV2d in = {sub(c->camPos[0], p[0]), sub(c->camPos[2], p[2])};
  qzsg_SgV2dNormalize(&cv, &in);
  return add(dir[2] * cv.x, -dir[0] * cv.y);
}

// e.xz = base.xz -/+ g x perp(dir).xz by the side.
void beside(float* e, const float* base, const float* dir, float g, float side) {
  // A side of exactly 0 counts as positive. Only x and z are written, so the caller has to set
  // e[1] itself, before or after the call.
  const float k = side < 0.0f ? -g : g;
  e[0] = add(base[0], dir[2] * k);
  e[2] = add(base[2], -dir[0] * k);
}

void reshow(BtlCameraWork* c, BtlUnit* sem, int32_t show, uint16_t later) {
  // The show value takes effect at once, while the unit and the later value are parked in the
  // camera scratch. The later value is 16 bits wide, so the two bytes after it keep their content.
  btlUnit002880e0(sem, show);
  field<uint32_t>(c, kExecReshowUnit) = qz_h2g(sem);
  field<uint16_t>(c, kExecReshowValue) = later;
}

// End of the line shots: a cut when b is 0, the hiding along the start line, the move.
void finish_line_shot(BtlCameraWork* c, BtlCameraPose& start, const BtlCameraPose& end, const BtlUnit* geom,
                      float duration, int32_t a, int32_t b) {
  if (!b) start = end;
  float* point = btl_cam_field(c, kBtlCamPointA);
  // The start position is copied into the camera block because setup_geometry needs a guest
  // address. This has to follow the cut test above, or the hiding would use a start pose that the
  // shot does not show.
  std::memcpy(point, start.pos, 12);
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), static_cast<int32_t>(qz_h2g(geom->pos)),
                                 static_cast<int32_t>(qz_h2g(point)), 50.0f, kHideBetween);
  btl_cam_set_curve(c, start, end, duration);
  if (a) btl_cam_calls().crossfade(kFadeFrames);
}

// The target list holds action handles, not units, so two lookups are needed, and either one can
// end in null.
BtlUnit* first_target(const BtlAction* action) {
  const BtlAction* t = btl_action_at(action->command.targets[0]);
  return t ? btl_unit_at(t->unit) : nullptr;
}

}  // namespace

// ---- Wide shot of the whole field ----

void btlCameraFrameActionTargeting(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  // Mend: without an action or its unit there is nothing to frame (instead of reading address 0).
  if (!action || !btl_unit_at(action->unit)) return;
  const BtlUnit* actor = btl_unit_at(action->unit);
  float a[3], k[3] = {0.0f, 0.0f, 0.0f}, h = 0.0f;
  centre(actor, a);
  const float r = btlUnitGetGroupBounds(kSidesPartyEnemy, kExcludeOption1, k, &h, nullptr, kModeSphere);
  // The Semblan is optional in this shot: without one the framing goes on, whereas the other
  // framers return early.
  if (BtlUnit* sem = btl_unit_at(actor->semblan)) reshow(c, sem, 0, 1);
  // Both points get the same height, which makes the line between them level and leaves dir
  // without a vertical part.
  a[1] = k[1] = 0.75f * h;
  const float tan = btl_cam_tan(c);
  const float d = div(r, tan);
  float dir[3];
  // An actor standing exactly at the centre in x and z gives no direction to normalise, so the
  // fixed front axis stands in.
  if (k[0] == a[0] && k[2] == a[2]) {
    std::memcpy(dir, qz_g2h(kBtlCamAxisFront), 12);
  } else {
    btl_cam_direction(k, a, dir);
  }
  float p1[3] = {add(k[0], r * dir[0]), 0.0f, add(k[2], r * dir[2])};
  float dd;
  // Either condition raises the guide eye to 1.25 x h and allows a distance from 1000; otherwise
  // the guide stays at 200 or lower and the distance starts at 1200. A larger field pushes past
  // both minimums through d.
  if (FUN_002a3420(c) || FUN_002a3380(c)) {
    p1[1] = 1.25f * h;
    dd = maxf(1000.0f, d);
  } else {
    const float y = data_f32(kWideHeight) * h;
    p1[1] = y < 200.0f ? y : 200.0f;
    dd = maxf(1200.0f, d);
  }
  // p1 is taken at the centre's height here so that the look point slides out level from the
  // centre, whatever height the guide eye was given.
  const float flat[3] = {p1[0], k[1], p1[2]};
  float n[3];
  const float l = btl_cam_direction(flat, k, n);
  float p2[3];
  btl_cam_along(p2, k, n, l * data_f32(kLookFraction));
  p2[1] = 0.75f * h;
  BtlCameraPose start, end;
  btl_cam_look_at(end.rot, p1, p2);
  float v[3];
  btl_cam_direction(p1, p2, v);
  float t[3] = {p2[0], p2[1], p2[2]};
  // The rotation was taken from the unshifted p1 and p2. It still fits, because the look point is
  // moved first and the eye is then placed from it along the same v.
  side_shift(t, v, tan * dd * kShift);
  btl_cam_along(end.pos, t, v, dd);
  // One random bit picks the side of the opening. The start pose circles the same look point at
  // the same distance, so the move is a 30 degree swing and not a zoom, until the clamps below
  // alter it.
  const float alpha = (effMiscRand(nullptr) & 1) ? -30.0f : 30.0f;
  float v2[3];
  btl_cam_yaw(v2, v, alpha);
  btl_cam_along(start.pos, t, v2, dd);
  btl_cam_look_at(start.rot, start.pos, t);
  btl_cam_calls().crossfade(kFadeFrames);
  // The floor comes after the limit clamp, so the minimum height has the last word on both poses.
  btlCameraClampOffsetToLimit(&start, start.pos);
  btlCameraClampOffsetToLimit(&end, end.pos);
  btl_cam_floor(start.pos);
  btl_cam_floor(end.pos);
  btl_cam_set_curve(c, start, end, 10.0f);
}

// ---- Result shot across the line from the actor to its first target ----

void btlCameraFrameActionResult(BtlCameraWork* c, int32_t crossfade, int32_t move) {
  const BtlAction* action = btl_action_at(c->camParam);
  BtlUnit* actor = action ? btl_unit_at(action->unit) : nullptr;
  BtlUnit* tgt = actor ? first_target(action) : nullptr;
  BtlUnit* sem = actor ? btl_unit_at(actor->semblan) : nullptr;
  // Mend: without an actor, a first target or a Semblan unit there is nothing to frame.
  if (!tgt || !sem) return;
  const int32_t x = FUN_002fdbb0(c->camParam, actor->semblan);
  // With flag 0 the Semblan's height and radius are left out of the framing, and so is its row
  // bit.
  const int32_t flag = (action->command.kind == 3 || FUN_002a3550(c)) ? 0 : 1;
  float a[3], s[3], b[3];
  centre(actor, a);
  centre(sem, s);
  float ha = top_of(actor, a);
  const float top_s = top_of(sem, s);
  // A taller Semblan lifts the near end of the line to half the mean of both tops. For tops of 160
  // and 400, a[1] becomes 0.25 x 560 = 140 and ha becomes 400.
  if (!x && flag && top_s > ha) {
    a[1] = 0.25f * add(ha, top_s);
    ha = top_s;
  }
  const float m = (flag && !x && btl_cam_r(sem) > btl_cam_r(actor)) ? btl_cam_r(sem) : btl_cam_r(actor);
  centre(tgt, b);
  float o = top_of(tgt, b);
  // A very tall target is aimed at lower down, and its top counts as 450 from here on. A centre at
  // 300 with height 600 drops to 120.
  if (o >= 450.0f) {
    b[1] = sub(b[1], 0.3f * btl_cam_h(tgt));
    o = 450.0f;
  }
  const int32_t s20 = FUN_002a3420(c);
  float f = 1.0f;
  const uint8_t* row = semblan_row(sem);
  // The row's lowest bit marks a Semblan that sets the line by its own top: 740 gives a[1] = 481,
  // while 760 falls in the other case and gives 418. f then widens the clearance of either shot by
  // half.
  if (flag && !s20 && row && (row[0] & 0x1)) {
    a[1] = top_s < 750.0f ? top_s * 0.65f : top_s * 0.55f;
    b[1] = 0.15f * o;
    f = 1.5f;
  }
  float dir[3], p[3];
  const float len = btl_cam_direction(a, b, dir);
  btl_cam_along(p, b, dir, len * data_f32(kLookFraction));
  const float side = camera_side(c, dir, p);
  // The order of the tests matters: the random number is drawn only when s20 is 0, and the last
  // check runs only on an odd draw. Reordering them would change the random sequence that later
  // code sees.
  const bool over_actor = s20 || ((effMiscRand(nullptr) & 1) && FUN_002a3380(c));
  const float tan = btl_cam_tan(c);
  BtlCameraPose start, end;
  const BtlUnit* geom;
  float duration;
  if (over_actor) {
    reshow(c, sem, 1, 0);
    const float m2 = maxf(50.0f, m);
    const float g = 2.25f * m2;
    float e[3];
    // The guide eye tilts the view: it rises by a tenth of ha when the target's top is higher and
    // sinks by as much otherwise, equal tops included.
    e[1] = ha < o ? add(a[1], 0.1f * ha) : sub(a[1], 0.1f * ha);
    beside(e, a, dir, g, side);
    if (side < 0.0f) btl_cam_along(p, b, dir, 0.5f * len);
    p[1] = add(p[1], 0.1f * btl_cam_h(tgt));
    float w[3];
    btl_cam_look_at(end.rot, e, p);
    btl_cam_back(end.rot, w);
    const float pg[2] = {p[0], p[2]}, eg[2] = {e[0], e[2]}, ag[2] = {a[0], a[2]};
    float foot[2] = {};
    // The guide eye and p only fix a sight line. Its distance from the actor, measured on the
    // ground, tells how much width the view has to cover, and the foot on that line becomes the
    // new look point.
    const float d = btlTargetPointLineDistance(pg, eg, ag, foot);
    // With d 100, m2 100, f 1 and tan 0.5 the eye stands 235 / 0.5 = 470 behind the foot, which
    // brings the actor's side within the half view.
    const float dist = div(add(d, f * 1.35f * m2), tan);
    float t2[3] = {foot[0], add(a[1], 0.25f * ha), foot[1]};
    if (side < 0.0f) side_shift(t2, w, tan * dist * kShift * 1.25f);
    btl_cam_along(end.pos, t2, w, dist);
    // The start shares the end's rotation and sits 0.15 x ha lower, so the shot is a plain rise
    // without a turn.
    start = end;
    start.pos[1] = sub(start.pos[1], 0.15f * ha);
    geom = tgt;
    duration = 3.0f;
  } else {
    // Here the Semblan's immediate state follows the row bit, and a missing row gives 0. The later
    // value is 1 in both cases.
    reshow(c, sem, row ? (*reinterpret_cast<const uint16_t*>(row) & 0x1) : 0, 1);
    b[1] = maxf(b[1], 125.0f);
    const float g = 1.25f * btl_cam_r(tgt);
    float e[3];
    e[1] = b[1];
    beside(e, b, dir, g, side);
    float w[3];
    btl_cam_look_at(end.rot, e, p);
    btl_cam_back(end.rot, w);
    const float pg[2] = {p[0], p[2]}, eg[2] = {e[0], e[2]}, bg[2] = {b[0], b[2]};
    float foot[2] = {};
    const float d = btlTargetPointLineDistance(pg, eg, bg, foot);
    // The distance never drops below 550, which keeps the eye off a small target: a sum of 150 at
    // tan 0.5 would give just 300.
    const float dist = maxf(550.0f, div(add(d, f * 1.5f * btl_cam_r(tgt)), tan));
    float t2[3] = {foot[0], b[1], foot[1]};
    // On the positive side the look point moves half a target radius away from the guide eye's
    // side; on the negative side it stays on the sight line.
    if (side >= 0.0f) {
      const float k = 0.5f * btl_cam_r(tgt);
      t2[0] = sub(t2[0], dir[2] * k);
      t2[2] = sub(t2[2], -dir[0] * k);
    }
    btl_cam_along(end.pos, t2, w, dist);
    float v[3], a2[3];
    const float l = btl_cam_direction(a, end.pos, v);
    centre(actor, a2);
    a2[1] = add(a2[1], 0.25f * btl_cam_h(actor));
    // The move opens 40 percent of the way from the end position toward the actor. Its rotation is
    // taken from the end position to the actor, so the camera draws back while it turns to the end
    // view.
    btl_cam_along(start.pos, end.pos, v, 0.4f * l);
    btl_cam_look_at(start.rot, end.pos, a2);
    geom = actor;
    duration = 2.25f;
  }
  // Both heights are settled before finish_line_shot, which copies the start position for the
  // hiding.
  btl_cam_floor(start.pos);
  btl_cam_floor(end.pos);
  finish_line_shot(c, start, end, geom, duration, crossfade, move);
}

// ---- Duel shot of a physical skill on one opponent ----

void func_002ab330(BtlCameraWork* c, int32_t crossfade, int32_t move) {
  const BtlAction* action = btl_action_at(c->camParam);
  BtlUnit* actor = action ? btl_unit_at(action->unit) : nullptr;
  BtlUnit* tgt = actor ? first_target(action) : nullptr;
  BtlUnit* sem = actor ? btl_unit_at(actor->semblan) : nullptr;
  // Mend: without an actor, a first target or a Semblan unit there is nothing to frame.
  if (!tgt || !sem) return;
  float a[3], b[3], s[3];
  centre(actor, a);
  centre(tgt, b);
  centre(sem, s);
  const float top_a = top_of(actor, a), top_t = top_of(tgt, b);
  float top_s = top_of(sem, s);
  // The target's centre and action handle go into the scratch before the heights below are
  // adjusted, so the stored centre is the unmodified one.
  std::memcpy(&field<float>(c, kExecTargetCentre), b, 12);
  field<uint32_t>(c, kExecTarget) = action->command.targets[0];
  // A low Semblan is treated as 135 tall with its centre at half of that, so the line does not
  // sink to the ground.
  if (top_s < 135.0f) {
    s[1] = 67.5f;
    top_s = 135.0f;
  }
  const BtlWork* w = btlWork();
  // Choice: the boss-encounter bit is read where the rest of the camera reads it (BtlWork::flags).
  const bool boss = w && (w->flags & kBtlCamBossEncounter);
  // A boss encounter rules this side out before the random number is drawn. Otherwise a Semblan
  // top at least 125 above the target's decides at once: 300 against 160 is enough. The remaining
  // cases depend on the checks and the draw, in this order.
  const bool target_side =
      !boss && (sub(top_s, top_t) >= 125.0f || (!FUN_002a3420(c) && (!(effMiscRand(nullptr) & 1) || !FUN_002a3380(c))));
  // The target-side shot runs its line from the midpoint of actor and Semblan, since the Semblan
  // gets show value 0 there. The other shot starts the line at the Semblan itself.
  float q0[3];
  if (target_side) {
    for (int i = 0; i < 3; ++i) q0[i] = 0.5f * add(a[i], s[i]);
  } else {
    std::memcpy(q0, s, 12);
  }
  const float frac = data_f32(kLookFraction);
  float dir[3], p[3];
  const float len = btl_cam_direction(q0, b, dir);
  btl_cam_along(p, b, dir, len * frac);
  const float side = camera_side(c, dir, p);
  const float tan = btl_cam_tan(c);
  BtlCameraPose start, end;
  const BtlUnit* geom;
  float duration;
  if (target_side) {
    reshow(c, sem, 0, 1);
    float k[3] = {b[0], maxf(b[1], 125.0f), b[2]};
    // The clearance beside the target is the larger of two shares, so a wide Semblan pushes the
    // guide eye out even when the target is small.
    const float g = maxf(0.75f * btl_cam_r(sem), 1.4f * btl_cam_r(tgt));
    float e[3];
    e[1] = k[1];
    beside(e, k, dir, g, side);
    p[1] = add(p[1], top_t > top_s ? btl_cam_h(sem) * 0.03f : btl_cam_h(sem) * 0.1f);
    float wv[3];
    btl_cam_look_at(end.rot, e, p);
    btl_cam_back(end.rot, wv);
    const float pg[2] = {p[0], p[2]}, eg[2] = {e[0], e[2]}, kg[2] = {k[0], k[2]};
    float foot[2] = {};
    const float d = btlTargetPointLineDistance(pg, eg, kg, foot);
    const float dist = maxf(550.0f, div(add(d, 1.5f * btl_cam_r(tgt)), tan));
    float t2[3] = {foot[0], k[1], foot[1]};
    // The look point moves against the guide eye's side by twice the usual share: tan 0.5 at
    // distance 800 gives 175. dir is normalised again because its vertical part shortens the
    // horizontal one.
    if (side >= 0.0f) {
      SgV2d u;
      const SgV2d in = {dir[0], dir[2]};
      qzsg_SgV2dNormalize(&u, &in);
      const float sh = 2.0f * tan * dist * kShift;
      t2[0] = sub(t2[0], sh * u.y);
      t2[2] = sub(t2[2], sh * -u.x);
    }
    btl_cam_along(end.pos, t2, wv, dist);
    float v[3], a2[3];
    const float l = btl_cam_direction(a, end.pos, v);
    centre(actor, a2);
    a2[1] = add(a2[1], 0.1f * btl_cam_h(actor));
    // The start is found from the unfloored end position, so both poses are floored only after
    // this step.
    btl_cam_along(start.pos, end.pos, v, l * frac);
    btl_cam_look_at(start.rot, end.pos, a2);
    btl_cam_floor(start.pos);
    btl_cam_floor(end.pos);
    geom = actor;
    duration = 2.25f;
  } else {
    reshow(c, sem, 1, 0);
    const float mm = 1.5f * btl_cam_r(sem);
    float e[3], t2[3];
    // The heights of e and t2 are still unset here; each branch below has to fill both before the
    // look-at reads e.
    beside(e, s, dir, mm, side);
    if (side < 0.0f) btl_cam_along(p, b, dir, 0.5f * len);
    // The look point follows the height difference. Against a taller target it drops by 1 percent
    // of the target's height, except that a boss whose top is 500 or more raises it by 10 percent.
    // Against an equal or lower target it rises by 15 percent, and the guide eye is then set from
    // the Semblan's centre or from the look point.
    if (top_t > top_s) {
      if (!boss || top_t < 500.0f) {
        p[1] = sub(p[1], 0.01f * btl_cam_h(tgt));
      } else {
        p[1] = add(p[1], 0.1f * btl_cam_h(tgt));
      }
      e[1] = t2[1] = add(s[1], 0.25f * top_s);
    } else {
      p[1] = add(p[1], 0.15f * btl_cam_h(tgt));
      if (top_s <= p[1]) {
        e[1] = s[1];
        t2[1] = add(s[1], 0.25f * btl_cam_h(sem));
      } else {
        e[1] = add(p[1], 0.1f * btl_cam_h(sem));
        t2[1] = add(p[1], 0.2f * btl_cam_h(sem));
      }
    }
    float wv[3];
    btl_cam_look_at(end.rot, e, p);
    btl_cam_back(end.rot, wv);
    const float pg[2] = {p[0], p[2]}, eg[2] = {e[0], e[2]}, sg[2] = {s[0], s[2]};
    float foot[2] = {};
    const float d = btlTargetPointLineDistance(pg, eg, sg, foot);
    // The minimum applies before the division, so it scales with the field of view: 275 at tan 0.5
    // keeps the eye at least 550 away.
    const float dist = div(maxf(275.0f, add(d, btl_cam_r(sem) * data_f32(kSemblanReach))), tan);
    t2[0] = foot[0], t2[2] = foot[1];
    if (side < 0.0f) side_shift(t2, wv, tan * dist * kShift * 1.25f);
    btl_cam_along(end.pos, t2, wv, dist);
    btl_cam_floor(end.pos);
    // Over the actor's shoulder.
    float dir2[3], p2[3];
    // The start pose repeats the same construction around the actor, with its own line to the
    // target but the side found for the Semblan's line, so both poses stay on the same side.
    const float len2 = btl_cam_direction(a, b, dir2);
    btl_cam_along(p2, b, dir2, len2 * frac);
    float v = 2.0f * btl_cam_r(actor), ta = top_a;
    // In a nonzero scenario mode, a target centred above 450 moves the opening eye 150 further out
    // and counts the actor's top as 350 higher, which lifts the guide eye by 175.
    if (datGetScenarioMode() != 0 && b[1] > 450.0f) {
      v = add(v, 150.0f);
      ta = add(ta, 350.0f);
    }
    float e2[3];
    beside(e2, a, dir2, v, side);
    if (side < 0.0f) btl_cam_along(p2, b, dir2, 0.5f * len2);
    e2[1] = add(a[1], 0.5f * ta);
    p2[1] = add(p2[1], 0.1f * btl_cam_h(tgt));
    float w2[3];
    btl_cam_look_at(start.rot, e2, p2);
    btl_cam_back(start.rot, w2);
    const float p2g[2] = {p2[0], p2[2]}, e2g[2] = {e2[0], e2[2]}, ag[2] = {a[0], a[2]};
    float foot2[2] = {};
    const float d2 = btlTargetPointLineDistance(p2g, e2g, ag, foot2);
    const float dist2 = div(add(d2, 3.0f * btl_cam_r(actor)), tan);
    float t3[3] = {foot2[0], add(a[1], 0.25f * ta), foot2[1]};
    if (side < 0.0f) side_shift(t3, w2, tan * dist2 * kShift * 1.25f);
    btl_cam_along(start.pos, t3, w2, dist2);
    btl_cam_floor(start.pos);
    geom = tgt;
    duration = 2.5f;
  }
  finish_line_shot(c, start, end, geom, duration, crossfade, move);
}

// ---- Group shot of a skill on the other side ----

namespace {

// One drop move: the eye starts at start_height, straight above or below its end, and looks at
// look_height. linear selects how the curve is set, and a delay above 0 also triggers the geometry
// call.
struct DropRow {
  int32_t skill;
  float start_height, look_height, duration;
  bool linear;
  int32_t delay;
};
// The drop shot's per-skill values; the last row serves every other skill.
constexpr DropRow kDropRows[] = {{38, 200.0f, 500.0f, 1.25f, true, 12},
                                 {39, 200.0f, 600.0f, 2.15f, false, 8},
                                 {44, 500.0f, 800.0f, 2.0f, true, 12},
                                 {56, 500.0f, 1000.0f, 1.5f, false, 4},
                                 {-1, 200.0f, 500.0f, 1.35f, true, 0}};

const DropRow& drop_row(int32_t skill) {
  for (const DropRow& r : kDropRows)
    if (r.skill == skill) return r;
  // The fallback is addressed by its index, so a row inserted before it requires this number to
  // change as well.
  return kDropRows[4];
}

// The pose at t + v x dist looking at t.
void pose_toward(BtlCameraPose& p, const float* t, const float* v, float dist) {
  // The position has to be written first, because the rotation is taken from it.
  btl_cam_along(p.pos, t, v, dist);
  btl_cam_look_at(p.rot, p.pos, t);
}

}  // namespace

void func_002aa2b0(BtlCameraWork* c, int32_t crossfade, int32_t move) {
  const BtlAction* action = btl_action_at(c->camParam);
  BtlUnit* actor = action ? btl_unit_at(action->unit) : nullptr;
  BtlUnit* sem = actor ? btl_unit_at(actor->semblan) : nullptr;
  // Mend: without an actor or its Semblan unit there is nothing to frame.
  if (!sem) return;
  const int32_t flag = (action->command.kind == 3 || FUN_002a3550(c)) ? 0 : 1;
  float a[3], s[3];
  centre(actor, a);
  centre(sem, s);
  const float top_a = top_of(actor, a), top_s = top_of(sem, s);
  float l = top_a;
  if (flag && top_s > top_a) {
    a[1] = 0.25f * add(top_a, top_s);
    l = top_s;
  }
  float g = 1.25f * btl_cam_r(actor);
  if (flag) g = maxf(g, btl_cam_r(sem));
  // Low pairs are framed as if 275 tall, with the anchor at half of that; this replaces the height
  // set just above.
  if (l < 275.0f) {
    a[1] = 137.5f;
    l = 275.0f;
  }
  float gc[3] = {0.0f, 0.0f, 0.0f}, gtop = 0.0f;
  const float r = btlUnitGetGroupBounds(kSideEnemies, 0, gc, &gtop, nullptr, kModeGrid);
  gc[1] = 0.5f * gtop;
  float sd[3];
  // The pitch axis turned by the actor's rotation serves as its sideways direction, so the offsets
  // below follow the way the actor stands rather than the line to the group.
  qzsg_SgtQuatTransformVectors(reinterpret_cast<SgV3d*>(sd), static_cast<const SgV3d*>(qz_g2h(kBtlCamAxisPitch)), 1,
                               reinterpret_cast<const SgtQuat*>(actor->rot));
  float dir[3], p[3];
  const float len = btl_cam_direction(a, gc, dir);
  btl_cam_along(p, gc, dir, len * data_f32(kLookFraction));
  const float wside = camera_side(c, dir, p);
  const int32_t s20 = FUN_002a3420(c);
  const int32_t b14 = FUN_002a3820(c);
  const uint8_t* row = semblan_row(sem);
  bool actor_side;
  // With bit 0x20 set, s20 alone decides and no random number is used. Otherwise the draw is made
  // before s20 is looked at, so it is consumed even when s20 settles the choice.
  if (flag && row && (row[0] & 0x20)) {
    actor_side = s20 != 0;
  } else {
    const uint32_t draw = effMiscRand(nullptr);
    actor_side = s20 || ((draw & 1) && FUN_002a3380(c) && !b14);
  }
  const float tan = btl_cam_tan(c);
  const float tan_p = func_0052e930(0.5f * c->camFov);
  BtlCameraPose start, end;
  float duration;
  bool linear = false, drop = false;
  if (!actor_side) {
    reshow(c, sem, 0, 1);
    float e[3];
    const BtlUnit* t = action->command.targetCount == 1 ? first_target(action) : nullptr;
    if (t) {
      // A single target shifts the guide eye by its own radius toward the camera's side, and the
      // height follows any tilt of the sideways axis but stays at 125 or more.
      const float k = wside < 0.0f ? -btl_cam_r(t) : btl_cam_r(t);
      btl_cam_along(e, gc, sd, k);
      e[1] = maxf(125.0f, add(0.725f * gtop, sd[1] * k));
    } else {
      // Choice: a single target without a unit is framed like a group.
      e[0] = gc[0], e[1] = maxf(125.0f, 0.725f * gtop), e[2] = gc[2];
    }
    float v[3];
    const float le = btl_cam_direction(e, p, v);
    // The distance to the look point includes le, so the group still fits when the look point lies
    // in front of it: r 400, tan_p 0.5 and le 600 give 800 + 600 = 1400.
    const float dist = add(div(maxf(300.0f, r), tan_p), le);
    float t0[3] = {p[0], p[1], p[2]};
    side_shift(t0, v, tan * dist * kShift * 0.5f);
    pose_toward(end, t0, v, dist);
    if (!b14) {
      // The opening is yawed 27.5 degrees, with the sign set by the camera's side, and given its
      // own side shift because the distance differs. It looks at a point a quarter of the way
      // along the line from the group.
      const float alpha = wside < 0.0f ? 27.5f : -27.5f;
      float v2[3];
      btl_cam_yaw(v2, v, alpha);
      const float dist2 = dist * data_f32(kSwingDistance);
      float t2[3] = {t0[0], t0[1], t0[2]};
      side_shift(t2, v2, tan * dist2 * kShift * 0.5f);
      btl_cam_along(start.pos, t2, v2, dist2);
      start.pos[1] = 0.85f * gtop;
      float look[3];
      btl_cam_along(look, gc, dir, 0.25f * len);
      btl_cam_look_at(start.rot, start.pos, look);
      duration = 3.75f;
    } else {
      const DropRow& d = drop_row(action->command.skillId);
      c->camDelay = d.delay;
      // The start shares x and z with the end, so the eye moves vertically while the view tilts
      // from look_height to the final look point. Skill 44, for example, starts at 500 looking
      // toward 800.
      start.pos[0] = end.pos[0], start.pos[1] = d.start_height, start.pos[2] = end.pos[2];
      const float look[3] = {t0[0], d.look_height, t0[2]};
      btl_cam_look_at(start.rot, start.pos, look);
      duration = d.duration;
      linear = d.linear;
      drop = true;
    }
  } else {
    reshow(c, sem, 1, 0);
    const float k = wside < 0.0f ? -g : g;
    const float e[3] = {add(a[0], sd[0] * k), 0.85f * l, add(a[2], sd[2] * k)};
    float v[3];
    const float le = btl_cam_direction(e, p, v);
    // The near pair has to fit beyond le and the enemy group has to fit from the look point; the
    // larger need wins. With g 100, l 400, tan 0.5, le 300 and r 450 that is 680 + 300 = 980
    // against 900.
    const float dist = maxf(add(maxf(div(g, tan), div(0.85f * l, tan)), le), div(r, tan));
    float t0[3] = {p[0], p[1], p[2]};
    side_shift(t0, v, tan * dist * kShift);
    pose_toward(end, t0, v, dist);
    float a2[3];
    centre(actor, a2);
    a2[1] = add(a2[1], 0.15f * btl_cam_h(actor));
    const float ra = btl_cam_r(actor);
    float e2[3];
    // The sign is the reverse of the end's offset, so the guide eye of the start lies on the
    // actor's other side and the move sweeps behind or past it.
    btl_cam_along(e2, a2, sd, wside < 0.0f ? 2.5f * ra : -2.5f * ra);
    float w2[3], unused[3];
    btl_cam_look_at(start.rot, e2, p);
    btl_cam_back(start.rot, w2);
    const float l2 = btl_cam_direction(e2, p, unused);
    const float dist2 = add(div(4.0f * ra, tan), l2);
    float t2[3] = {p[0], p[1], p[2]};
    side_shift(t2, w2, tan * dist2 * kShift);
    btl_cam_along(start.pos, t2, w2, dist2);
    duration = 3.15f;
  }
  // Without a move this shot does not freeze: the start takes the end's rotation and lies 100
  // units from it along the end view's own front axis. A drop keeps its start pose.
  if (!move && !b14) {
    float f[3];
    qzsg_SgtQuatTransformVectors(reinterpret_cast<SgV3d*>(f), static_cast<const SgV3d*>(qz_g2h(kBtlCamAxisFront)), 1,
                                 reinterpret_cast<const SgtQuat*>(end.rot));
    std::memcpy(start.rot, end.rot, sizeof start.rot);
    btl_cam_along(start.pos, end.pos, f, 100.0f);
  }
  if (c->camDelay > 0) btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), 0, 0, 0.0f, kActorOnly);
  btlCameraClampOffsetToLimit(&start, start.pos);
  btlCameraClampOffsetToLimit(&end, end.pos);
  // The drop rows alone can set linear; those moves bypass the usual curve helper and pass their
  // duration separately.
  if (linear) {
    btlMainCurveSetPoses(&c->curve, &start, &end, kBtlCurveBezier);
    FUN_002a3160(&c->curve, duration);
  } else {
    btl_cam_set_curve(c, start, end, duration);
  }
  // A drop skips the crossfade even when the caller asks for one.
  if (crossfade && !drop) btl_cam_calls().crossfade(kFadeFrames);
}

// ---- The low shot of a large Semblan (its row flags it), shared by the self and front framers ----

namespace {

struct LargeShot {
  float look_height, eye_height;  // of the Semblan's top (the eye's then times 0.8)
  float widened;                   // the half-angle factor of a Semblan wider than half its top
  float reach;                     // the least distance beyond its radius
  float start_share;               // of radius + reach: how far in front of the actor's head it starts
};
// For a Semblan top of 400 this set looks at height 130 from a guide eye at 80, while the front
// set looks at 180 from 128. Both guide eyes are below their look points, which tilts the view
// upward.
constexpr LargeShot kSelfLarge = {0.325f, 0.25f, 1.2f, 375.0f, 0.4f};
constexpr LargeShot kFrontLarge = {0.45f, 0.4f, 0.0f, 350.0f, 0.6f};  // widened: the framers' factor

// Ends looking up at the Semblan from low in front of it; starts in front of the actor's head,
// looking back at it.
void large_semblan_shot(const BtlCameraWork* c, const BtlUnit* sem, const float* a, const float* s, float top_a,
                        float top_s, const float* fwd, const LargeShot& k, BtlCameraPose& start, BtlCameraPose& end) {
  const float rs = btl_cam_r(sem);
  const float t1[3] = {s[0], k.look_height * top_s, s[2]};
  const float e1[3] = {add(s[0], fwd[0] * rs), (k.eye_height * top_s) * 0.8f, add(s[2], fwd[2] * rs)};
  btl_cam_look_at(end.rot, e1, t1);
  float v[3];
  btl_cam_direction(e1, t1, v);
  // The larger of radius and half height sets the distance. With rs 250 and top_s 400 the width
  // wins over 200, so the size is 250 and the half angle is widened before its tangent is taken.
  const bool wide = rs > 0.5f * top_s;
  const float size = wide ? rs : 0.5f * top_s;
  const float widened = k.widened > 0.0f ? k.widened : data_f32(kBtlCamFovScale);
  const float half = wide ? (c->camFov * 0.5f) * widened : c->camFov * 0.5f;
  const float d0 = div(1.25f * size, func_0052e930(half));
  // The eye has to clear the Semblan's sphere by at least the reach: rs 250 and d0 500 leave 250,
  // less than 375, so dist becomes 625.
  const float dist = sub(d0, rs) < k.reach ? add(rs, k.reach) : d0;
  btl_cam_along(end.pos, t1, v, dist);
  const float h[3] = {a[0], top_a, a[2]};
  btl_cam_along(start.pos, h, fwd, k.start_share * add(rs, k.reach));
  // This point gives the rotation alone. It lies on the same line through the head as the start
  // position, so the view from there faces the head too.
  const float eye[3] = {add(a[0], fwd[0] * rs), add(top_a, fwd[1] * rs), add(a[2], fwd[2] * rs)};
  btl_cam_look_at(start.rot, eye, h);
}

// R of a pair shot: the largest reach from the middle m to the actor's or the Semblan's sphere or top.
float pair_reach(const BtlUnit* actor, const BtlUnit* sem, const float* a, const float* s, float top_a, float top_s,
                 const float* m) {
  float unused[3];
  const float ha[3] = {a[0], top_a, a[2]}, hs[3] = {s[0], top_s, s[2]};
  // The tops are measured as well as the spheres, because a tall thin unit reaches further from
  // the middle with its top than with its radius.
  float r = add(btl_cam_r(actor), btl_cam_direction(a, m, unused));
  r = maxf(r, btl_cam_direction(ha, m, unused));
  r = maxf(r, add(btl_cam_r(sem), btl_cam_direction(s, m, unused)));
  return maxf(r, btl_cam_direction(hs, m, unused));
}

// The acting unit and its Semblan: their sphere centres, tops and the actor's facing.
struct Pair {
  const BtlAction* action;
  BtlUnit *actor, *sem;
  float a[3], s[3], fwd[3], top_a, top_s;
};
// On false the pair is only partly filled, so callers have to return before reading centres, tops
// or facing.
bool load_pair(const BtlCameraWork* c, Pair& p) {
  p.action = btl_action_at(c->camParam);
  p.actor = p.action ? btl_unit_at(p.action->unit) : nullptr;
  p.sem = p.actor ? btl_unit_at(p.actor->semblan) : nullptr;
  if (!p.sem) return false;
  centre(p.actor, p.a);
  centre(p.sem, p.s);
  p.top_a = top_of(p.actor, p.a), p.top_s = top_of(p.sem, p.s);
  btl_cam_facing(p.actor, p.fwd);
  return true;
}

}  // namespace

// ---- Semblan shot of a skill the actor aims at itself ----

void btlCameraFrameActionSemblan(BtlCameraWork* c, int32_t crossfade, int32_t move) {
  Pair p;
  // Mend: without an actor or its Semblan unit there is nothing to frame.
  if (!load_pair(c, p)) return;
  const BtlAction* action = p.action;
  BtlUnit *actor = p.actor, *sem = p.sem;
  const float *a = p.a, *s = p.s, *fwd = p.fwd;
  const float top_a = p.top_a, top_s = p.top_s;
  const bool solo = action->command.kind == 3 || FUN_002a3550(c);
  const uint8_t* row = semblan_row(sem);
  const bool large = !solo && row && (row[0] & 0x1);
  BtlCameraPose start, end;
  if (!large) {
    float m[3], dist, y2;
    if (solo) {
      std::memcpy(m, a, sizeof m);
      dist = 5.5f * btl_cam_r(actor);
      // The extra 1 makes the test y2 > top_a below pass, so a lone actor gets the raised guide
      // eye. With a Semblan, that happens when its top is above the actor's.
      y2 = add(top_a, 1.0f);
    } else {
      btlUnit002880e0(sem, 0);
      for (int i = 0; i < 3; ++i) m[i] = 0.5f * add(a[i], s[i]);
      dist = 1.75f * pair_reach(actor, sem, a, s, top_a, top_s, m);
      y2 = top_s;
    }
    SgV2d cv, n;
    const SgV2d c_in = {sub(c->camPos[0], m[0]), sub(c->camPos[2], m[2])}, n_in = {fwd[2], -fwd[0]};
    qzsg_SgV2dNormalize(&cv, &c_in);
    qzsg_SgV2dNormalize(&n, &n_in);
    // k is true when the camera is on the negative side of the actor's facing, and it mirrors both
    // angles so that the shot stays on the camera's present side.
    const bool k = add(n.x * cv.x, n.y * cv.y) < 0.0f;
    const float tan_s = func_0052e930((0.5f * c->camFov) * 1.2f);
    const float d_far = div(dist, tan_s);
    BtlCameraPose* poses[2] = {&end, &start};
    // The end is listed first: the move closes from 70 degrees off the facing to 37.5.
    const float angles[2] = {k ? -37.5f : 37.5f, k ? -70.0f : 70.0f};
    for (int i = 0; i < 2; ++i) {
      float d[3], e[3], v[3];
      btl_cam_yaw(d, fwd, angles[i]);
      // This guide point at the plain distance fixes the angle and tilt; the real eye is then
      // placed at the larger or smaller d_far along that direction.
      btl_cam_along(e, m, d, dist);
      if (y2 > top_a) e[1] = 0.9f * y2;
      btl_cam_look_at(poses[i]->rot, e, m);
      btl_cam_direction(e, m, v);
      float t[3] = {m[0], m[1], m[2]};
      side_shift(t, v, tan_s * d_far * kShift);
      btl_cam_along(poses[i]->pos, t, v, d_far);
    }
  } else {
    btlUnit002880e0(sem, 1);
    large_semblan_shot(c, sem, a, s, top_a, top_s, fwd, kSelfLarge, start, end);
  }
  btl_cam_floor(start.pos);
  btl_cam_floor(end.pos);
  // Copying after the floor gives a still shot from the corrected end pose.
  if (!move) start = end;
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), 0, 0, 0.0f, kActorOnly);
  btl_cam_set_curve(c, start, end, 2.5f);
  if (crossfade) btl_cam_calls().crossfade(kFadeFrames);
}

// ---- Front shot of the actor and its Semblan together ----

void btlCameraFrameActionAll(BtlCameraWork* c, int32_t crossfade, int32_t) {
  // The unnamed last parameter is ignored, so this framer keeps its separate start pose whatever
  // the caller passes there.
  Pair p;
  // Mend: without an actor or its Semblan unit there is nothing to frame.
  if (!load_pair(c, p)) return;
  BtlUnit *actor = p.actor, *sem = p.sem;
  const float *a = p.a, *s = p.s, *fwd = p.fwd;
  const float top_a = p.top_a, top_s = p.top_s;
  const uint8_t* row = semblan_row(sem);
  BtlCameraPose start, end;
  // Unlike the self shot, the row bit alone selects the large framing here; the action's kind is
  // not consulted.
  if (!(row && (row[0] & 0x1))) {
    btlUnit002880e0(sem, 0);
    float m[3];
    for (int i = 0; i < 3; ++i) m[i] = 0.5f * add(a[i], s[i]);
    const float rk = pair_reach(actor, sem, a, s, top_a, top_s, m) * data_f32(kFrontDistance);
    const float top = maxf(top_a, top_s);
    // The guide eye is level with half the taller top and the look point with 0.8 of it, 200 and
    // 320 for a top of 400, so the final view looks up at the pair.
    const float e[3] = {add(m[0], fwd[0] * rk), 0.5f * top, add(m[2], fwd[2] * rk)};
    const float t[3] = {m[0], 0.8f * top, m[2]};
    btl_cam_look_at(end.rot, e, t);
    float v[3];
    btl_cam_direction(e, t, v);
    const float dist = div(rk, btl_cam_tan(c));
    btl_cam_along(end.pos, t, v, dist);
    const float h[3] = {a[0], 0.75f * top_a, a[2]};
    // The opening lies in front of the actor alone, at three quarters of the end distance, and the
    // move then widens to both.
    btl_cam_along(start.pos, h, fwd, 0.75f * dist);
    float eye[3];
    btl_cam_along(eye, h, fwd, btl_cam_r(sem));
    btl_cam_look_at(start.rot, eye, h);
  } else {
    btlUnit002880e0(sem, 1);
    large_semblan_shot(c, sem, a, s, top_a, top_s, fwd, kFrontLarge, start, end);
  }
  btl_cam_floor(start.pos);
  btl_cam_floor(end.pos);
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), 0, 0, 0.0f, kActorOnly);
  btl_cam_set_curve(c, start, end, 2.0f);
  if (crossfade) btl_cam_calls().crossfade(kFadeFrames);
}
