// The boss attack shots: per attack, the standard close-attack shot or the boss attack framer,
// which looks along the attacker-target line from beside the party-side unit with look points
// lifted or lowered by each boss enemy's own shares of the units' heights. Console float rules
// throughout, in the order written.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_camera_boss.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_route.h"
#include "Battle/btl_target.h"
#include "Battle/btl_target_calc.h"
#include "Battle/btl_unit.h"
#include "Battle/dat_calc.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

constexpr float kQuarterTurn = 0.7853982f;  // pi / 4
constexpr float kMinDistance = 100.0f;
constexpr float kEyeFloor = 22.5f;
constexpr float kMarkRadius = 50.0f;
constexpr int32_t kHideGlide = 51, kHideCut = 3;
constexpr float kFixedTargetHeight = 170.0f;
// Boss record positions: the target's action the ATTACK_DOWN_E init took, and the u16 that says
// the standard ATTACK_SHORT shot runs.
constexpr uint32_t kDownTarget = 96, kAttackStd = 100;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
float height_rate() { return qzpc_ee_float(qz_guest_read32(kBtlCamBossHeightRate)); }

// How a party member's attack frames each boss enemy: shares of the heights and the distance factor.
struct EnemyRule {
  uint16_t first, last;
  float raiseA, lowerB, m;
  bool rateA, rateB;  // the share is the console's height rate
};
constexpr EnemyRule kEnemyRules[] = {
    {241, 241, 0.5f, 0.16f, 6.0f, false, false},  {273, 273, 0.5f, 0.16f, 6.0f, false, false},
    {282, 293, 0.5f, 0.16f, 6.0f, false, false},  {296, 296, 0.5f, 0.16f, 6.0f, false, false},
    {256, 256, 0.1f, 0.125f, 4.5f, false, false}, {257, 258, 0.2f, 0.1f, 4.0f, false, false},
    {259, 259, 0.15f, 0.2f, 4.0f, false, false},  {260, 260, 0.45f, 0.55f, 5.0f, false, false},
    {261, 261, 0.0f, 0.15f, 4.5f, true, false},   {262, 262, 0.45f, 0.0f, 4.5f, false, true},
    {263, 263, 0.45f, 0.15f, 5.0f, false, false}, {266, 266, 0.6f, 0.15f, 5.0f, false, false},
    {269, 269, 0.0f, 0.1f, 4.0f, true, false},    {277, 277, 0.35f, 0.15f, 4.5f, false, false},
};
constexpr EnemyRule kEnemyDefault = {0, 0, 0.1f, 0.005f, 4.0f, false, false};

// How a boss enemy's attack on a party member is framed: A is lowered (or raised), B raised or
// set to the fixed height.
struct AttackerRule {
  uint16_t id;
  float shareA;
  bool lowerA;
  float raiseB;
  bool fixedB;
  float m;
};
constexpr AttackerRule kAttackerRules[] = {
    {259, 0.25f, true, 0.6f, false, 5.5f}, {260, 0.5f, true, 0.0f, true, 6.5f},
    {261, 0.25f, true, 0.5f, false, 6.0f}, {263, 0.1f, true, 0.25f, false, 6.0f},
    {266, 0.25f, true, 0.0f, true, 6.0f},
};
constexpr AttackerRule kAttackerDefault = {0, 0.05f, false, 0.5f, false, 5.5f};


uint16_t attack_std() { return static_cast<uint16_t>(btlBossScratch(btlBossRecord(), kAttackStd)); }
void set_attack_std(uint16_t v) {
  uint32_t& word = btlBossScratch(btlBossRecord(), kAttackStd);
  word = (word & 0xFFFF0000u) | v;
}

// The acting unit of the state's action when the action takes part, else null.
const BtlUnit* taking_part(const BtlCameraWork* c, const BtlAction** action) {
  *action = btl_action_at(c->camParam);
  if (!*action || !((*action)->flagsB & kBtlActBHasUnit)) return nullptr;
  return btl_unit_at((*action)->unit);
}

}  // namespace

float func_002e6130(const BtlUnit* attacker, const BtlUnit* target, float* a, float* b) {
  const BtlCameraFrameCalls& calls = btl_cam_calls();
  calls.anim_bounds_center(qz_h2g(attacker), a);
  calls.anim_bounds_center(qz_h2g(target), b);
  const float ha = btl_cam_h(attacker), hb = btl_cam_h(target);
  if (attacker->side == kBtlSideParty && target->side == kBtlSideEnemy) {
    const EnemyRule* rule = &kEnemyDefault;
    for (const EnemyRule& r : kEnemyRules)
      if (target->charId >= r.first && target->charId <= r.last) rule = &r;
    a[1] = add(a[1], (rule->rateA ? height_rate() : rule->raiseA) * ha);
    b[1] = sub(b[1], (rule->rateB ? height_rate() : rule->lowerB) * hb);
    return rule->m;
  }
  if (attacker->side == kBtlSideEnemy && target->side == kBtlSideParty) {
    const AttackerRule* rule = &kAttackerDefault;
    for (const AttackerRule& r : kAttackerRules)
      if (attacker->charId == r.id) rule = &r;
    a[1] = rule->lowerA ? sub(a[1], rule->shareA * ha) : add(a[1], rule->shareA * ha);
    b[1] = rule->fixedB ? kFixedTargetHeight : add(b[1], rule->raiseB * hb);
    return rule->m;
  }
  return 4.5f;
}

void func_002e6a20(BtlCameraWork* c, float length) {
  const BtlAction* action = btl_action_at(c->camParam);
  // Mend: without an action, its unit or a first target's unit there is nothing to frame.
  if (!action || !action->unit || !btl_boss_cam_first_target(action)) return;
  const BtlUnit* actor = btl_unit_at(action->unit);
  const BtlUnit* target = btl_unit_at(btl_boss_cam_first_target(action));
  float a[3], b[3];
  const float m = func_002e6130(actor, target, a, b);
  SgV2d cv;
  const SgV2d c_in = {sub(c->camPos[0], a[0]), sub(c->camPos[2], a[2])};
  qzsg_SgV2dNormalize(&cv, &c_in);
  const bool enemy_attacks = actor->side != kBtlSideParty;
  float y[4], back[3];
  if (enemy_attacks) {
    btlTargetBlendVectors(y, b, a);
    btl_cam_back(y, back);
    const float ra = btl_cam_r(actor);
    for (int i = 0; i < 3; ++i) a[i] = add(a[i], back[i] * ra);
  } else {
    btlTargetBlendVectors(y, a, b);
    btl_cam_back(y, back);
    const float rt = btl_cam_r(target);
    for (int i = 0; i < 3; ++i) b[i] = add(b[i], back[i] * rt);
  }
  SgV3d d;
  const SgV3d d_in = {sub(a[0], b[0]), sub(a[1], b[1]), sub(a[2], b[2])};
  const float len = qzsg_SgV3dNormalize(&d, &d_in);
  const float share = (enemy_attacks ? 0.65f : 0.35f) * len;
  const float o[3] = {add(b[0], d.x * share), add(b[1], d.y * share), add(b[2], d.z * share)};
  const BtlUnit* near = enemy_attacks ? target : actor;
  const float* p = enemy_attacks ? b : a;
  const float l = enemy_attacks ? 0.5f * btl_cam_r(target) : 1.25f * btl_cam_r(actor);
  const float s = add(d.z * cv.x, -d.x * cv.y);
  float e[3];
  if (s >= 0.0f) {
    e[0] = add(p[0], d.z * l), e[2] = sub(p[2], d.x * l);
  } else {
    e[0] = sub(p[0], d.z * l), e[2] = add(p[2], d.x * l);
  }
  e[1] = p[1];
  BtlCameraPose n;
  btl_cam_look_at(n.rot, e, o);
  float v[3];
  btl_cam_back(n.rot, v);
  const float og[2] = {o[0], o[2]}, eg[2] = {e[0], e[2]}, pg[2] = {p[0], p[2]};
  float f[2] = {};
  const float w = btlTargetPointLineDistance(og, eg, pg, f);
  float dist = div(add(m * btl_cam_r(near), w), btl_cam_tan(c));
  if (dist < kMinDistance) dist = kMinDistance;
  n.pos[0] = add(f[0], v[0] * dist);
  n.pos[1] = add(e[1], v[1] * dist);
  n.pos[2] = add(f[1], v[2] * dist);
  if (n.pos[1] < kEyeFloor) n.pos[1] = kEyeFloor;
  BtlCameraPose start;
  std::memcpy(start.pos, c->camPos, sizeof start.pos);
  std::memcpy(start.rot, c->camRot, sizeof start.rot);
  int32_t mode = kHideGlide;
  if (btl_cam_angle(start.rot, n.rot) > kQuarterTurn) {
    start = n;
    mode = kHideCut;
  }
  // The shot marking takes guest points: the end position goes through the state's scratch.
  float* np = btl_cam_field(c, kBtlCamPointB);
  std::memcpy(np, n.pos, sizeof n.pos);
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), static_cast<int32_t>(qz_h2g(actor->pos)),
                                 static_cast<int32_t>(qz_h2g(np)), kMarkRadius, mode);
  btl_cam_set_curve(c, start, n, length);
}

void btlBossCameraInitStateAttackShort(BtlCameraWork* c) {
  set_attack_std(0);
  const BtlAction* action = btl_action_at(c->camParam);
  const BtlUnit* actor = action ? btl_unit_at(action->unit) : nullptr;
  // Mend: without an action or its unit the camera stays (instead of reading address 0).
  if (!actor) return;
  const uint16_t mask = btlTargetGetGenusMask(&action->command);
  if (actor->side != kBtlSideParty) {
    if (mask & 0x2) return;
    if (btl_boss_cam_enemy_flag(actor)) {
      func_002e6a20(c, 1.0f);
      return;
    }
  } else if (!(mask & 0x1)) {
    if (btlActionAnyTargetResultHasStumble(c->camParam)) return;
    func_002e6a20(c, 1.0f);
    return;
  }
  btlCameraInitStateAttackShort(c);
  set_attack_std(1);
}
QZ_PATCH(0x699348, btlBossCameraInitStateAttackShort, "vp");  // set 0, state 10

void btlBossCameraUpdateStateAttackShort(BtlCameraWork* c) {
  const BtlAction* action;
  if (taking_part(c, &action) && attack_std() == 1) btlCameraUpdateStateAttackShort(c);
}
QZ_PATCH(0x69934C, btlBossCameraUpdateStateAttackShort, "vp");

void btlBossCameraInitStateAttackSlip(BtlCameraWork* c) {
  const BtlAction* action;
  const BtlUnit* actor = taking_part(c, &action);
  if (actor && actor->side != kBtlSideParty) btlBossCameraInitStateAttackShort(c);
}
QZ_PATCH(0x699398, btlBossCameraInitStateAttackSlip, "vp");  // set 0, state 14

void btlBossCameraUpdateStateAttackSlip(BtlCameraWork* c) {
  const BtlAction* action;
  const BtlUnit* actor = taking_part(c, &action);
  if (actor && actor->side != kBtlSideParty && attack_std() == 1) btlCameraUpdateStateAttackShort(c);
}
QZ_PATCH(0x69939C, btlBossCameraUpdateStateAttackSlip, "vp");

void btlBossCameraInitStateAttackDownE(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  if (!action) return;
  btlBossScratch(btlBossRecord(), kDownTarget) = action->command.targets[0];
  const BtlUnit* actor = btl_unit_at(action->unit);
  // Mend: an action without a unit counts as one without the table flag.
  if (!actor || !btl_boss_cam_enemy_flag(actor)) btlCameraInitStateAttackDownE(c);
}
QZ_PATCH(0x699384, btlBossCameraInitStateAttackDownE, "vp");  // set 0, state 13

void btlBossCameraUpdateStateAttackDownE(BtlCameraWork* c) {
  const BtlAction* action;
  const BtlUnit* actor = taking_part(c, &action);
  // Mend: an action marked as taking part but holding no unit is left alone.
  if (!actor) return;
  if (!btl_boss_cam_enemy_flag(actor)) {
    btlCameraUpdateStateAttackDownE(c);
  } else if (action->command.targetCount == 1 &&
             action->command.targets[0] == btlBossScratch(btlBossRecord(), kDownTarget)) {
    func_002e6a20(c, 0.65f);
  }
}
QZ_PATCH(0x699388, btlBossCameraUpdateStateAttackDownE, "vp");
