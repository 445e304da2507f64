// The boss skill-execution shots: by the framing mode the selector picks, a standard framer, the
// boss OWN shot, the boss attack framer, the side framer or a move of the boss data; and whether
// the actor's Semblan is shown while the skill plays. Console float rules throughout, in the
// order written.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_action_command.h"
#include "Battle/btl_action_skill.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_camera_boss.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_route.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/dat_calc.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

// The skill-execution scratch of the camera block (offsets from the block).
constexpr uint32_t kExecMode = 272, kExecReshowUnit = 288, kExecReshowValue = 292;
constexpr int32_t kHideAll = 64, kKeepActorSide = 8, kHideBetween = 3;
constexpr float kEyeFloor = 25.0f;
constexpr float kSideMinDistance = 500.0f;
constexpr float kTallActor = 450.0f;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }


const BtlBossCameraCalls kDefaultCalls = {btlCameraSelectMode};
const BtlBossCameraCalls* sCalls = &kDefaultCalls;

// Plays move r (one roll of 2) of a pair of the boss data, or the single move of `table`; the
// enemy's skill plays it through the camera-voice player, the party's in place.
enum class Player { InPlace, Voice };
bool play_data_move(BtlCameraWork* c, uint32_t table, bool pair, Player player) {
  const GuestAddress data = btlBossRecord()->cameraBlock;
  const int32_t r = pair ? btl_cam_calls().rand(2) : 0;
  // Mend: without a boss data block there is no move to play.
  if (!data) return false;
  const GuestAddress move = data + table + sizeof(BtlBossCameraMove) * static_cast<uint32_t>(r);
  if (player == Player::Voice) {
    btlVoicePlayCameraVoice(qz_guest_ptr<BtlBossCameraMove>(move), nullptr, nullptr, nullptr, nullptr);
  } else {
    btl_boss_cam_play_move(c, move);
  }
  return true;
}

// The whole-field moves for an enemy's skill, the party-skill move for a member's.
bool play_field_move(BtlCameraWork* c, const BtlUnit* actor, Player player) {
  return actor->side != kBtlSideParty ? play_data_move(c, kBtlBossDataAllMoves, true, player)
                                      : play_data_move(c, kBtlBossDataMode6Move, false, player);
}

void hide_all(BtlCameraWork* c) {
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), 0, 0, 0.0f, kHideAll);
}

}  // namespace

void btlBossCameraUseCalls(const BtlBossCameraCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }

void btlVoicePlayCameraVoice(const BtlBossCameraMove* m, float* startRot, float* endRot, float* startPos, float* endPos) {
  BtlCameraWork* c = btlCameraWork();
  if (!c) return;
  BtlCameraPose s, e;
  btl_boss_cam_play_move(c, qz_h2g(m), &s, &e);
  if (startRot) std::memcpy(startRot, s.rot, sizeof s.rot);
  if (endRot) std::memcpy(endRot, e.rot, sizeof e.rot);
  if (startPos) std::memcpy(startPos, s.pos, sizeof s.pos);
  if (endPos) std::memcpy(endPos, e.pos, sizeof e.pos);
}

void func_002e7db0(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  // Mend: without an action, its unit or a first target's unit there is nothing to frame.
  if (!action || !action->unit || !btl_boss_cam_first_target(action)) return;
  const BtlUnit* a = btl_unit_at(action->unit);
  const BtlUnit* v = btl_unit_at(btl_boss_cam_first_target(action));
  float pa[3], pv[3];
  btlUnitGetSphereWorldCenter(action->unit, pa);
  btlUnitGetSphereWorldCenter(btl_boss_cam_first_target(action), pv);
  if (add(pa[1], 0.5f * btl_cam_h(a)) >= kTallActor) pa[1] = sub(pa[1], 0.1f * btl_cam_h(a));
  SgV3d d;
  const SgV3d d_in = {sub(pa[0], pv[0]), sub(pa[1], pv[1]), sub(pa[2], pv[2])};
  const float len = qzsg_SgV3dNormalize(&d, &d_in);
  SgV2d cv;
  const SgV2d c_in = {sub(c->camPos[0], pa[0]), sub(c->camPos[2], pa[2])};
  qzsg_SgV2dNormalize(&cv, &c_in);
  const float s = add(d.z * cv.x, -d.x * cv.y);
  const float k = 0.35f * len;
  const float x[3] = {add(pv[0], d.x * k), add(pv[1], d.y * k), add(pv[2], d.z * k)};
  const float rv = btl_cam_r(v);
  const float side = 1.5f * rv;
  const float y = add(pv[1], 0.25f * btl_cam_h(v));
  float e[3];
  if (s >= 0.0f) {
    e[0] = add(pv[0], d.z * side), e[2] = sub(pv[2], d.x * side);
  } else {
    e[0] = sub(pv[0], d.z * side), e[2] = add(pv[2], d.x * side);
  }
  e[1] = y;
  float q[4], back[3];
  btl_cam_look_at(q, e, x);
  btl_cam_back(q, back);
  const float xg[2] = {x[0], x[2]}, eg[2] = {e[0], e[2]}, vg[2] = {pv[0], pv[2]};
  float f[2] = {};
  const float w = btlTargetPointLineDistance(xg, eg, vg, f);
  float dist = div(add(3.5f * rv, w), btl_cam_tan(c));
  if (dist < kSideMinDistance) dist = kSideMinDistance;
  float b[3] = {f[0], y, f[1]};
  if (s >= 0.0f) {
    b[0] = sub(b[0], d.z * rv);
    b[2] = add(b[2], d.x * rv);
  }
  BtlCameraPose start, end;
  const float near = sub(dist, 15.0f), far = add(dist, 85.0f);
  for (int i = 0; i < 3; ++i) {
    start.pos[i] = add(b[i], back[i] * near);
    end.pos[i] = add(b[i], back[i] * far);
  }
  if (start.pos[1] < kEyeFloor) start.pos[1] = kEyeFloor;
  if (end.pos[1] < kEyeFloor) end.pos[1] = kEyeFloor;
  std::memcpy(start.rot, q, sizeof q);
  std::memcpy(end.rot, q, sizeof q);
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), static_cast<int32_t>(qz_h2g(a->pos)),
                                 static_cast<int32_t>(qz_h2g(v->pos)), 50.0f, kHideBetween);
  btl_cam_set_curve(c, start, end, 2.0f);
}

void btlBossCameraInitStateSkillExecPc(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  BtlUnit* actor = action ? btl_unit_at(action->unit) : nullptr;
  // Mend: without an action or its unit the camera stays (instead of reading address 0).
  if (!actor) return;
  btl_boss_cam_face_enemy_targets(action);
  const int32_t mode = sCalls->select_mode(c);
  btl_boss_cam_field<uint16_t>(c, kExecMode) = static_cast<uint16_t>(mode);
  BtlUnit* sem = btl_unit_at(actor->semblan);
  if (sem && FUN_002fdbb0(c->camParam, actor->semblan) && mode != 1) {
    btlUnitHideModel(actor->semblan);
    const uint8_t clear[4] = {sem->baseColor[0], sem->baseColor[1], sem->baseColor[2], 0};
    btlUnitSetColor(sem, clear);
  }
  btlUnit002880e0(sem, 0);
  switch (mode) {
    case 1:
    case 2:
    case 4: {
      btlCameraInitStateSkillExecPc(c);
      const BtlAction* first = btl_action_at(action->command.targets[0]);
      const BtlUnit* fu = first ? btl_unit_at(first->unit) : nullptr;
      if (action->command.targetCount == 1 && actor->side == kBtlSideParty && action->command.targets[0] != c->camParam &&
          fu && fu->side == kBtlSideParty)
        btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), 0, 0, 0.0f, kKeepActorSide);
      break;
    }
    case 3:
    case 5:
      // Choice: a unit without a formation slot 0 to 3 has no move in the block; it gets the standard shot.
      if (actor->formationSlot < 0 || actor->formationSlot > 3) {
        btlCameraInitStateSkillExecPc(c);
        break;
      }
      if (play_data_move(c, kBtlBossDataExecPcMoves + 104u * static_cast<uint32_t>(actor->formationSlot), true,
                         Player::InPlace))
        hide_all(c);
      break;
    case 6:
      if ((action->flagsB & kBtlActBHasUnit) && play_field_move(c, actor, Player::InPlace)) hide_all(c);
      break;
    default:
      break;
  }
}
QZ_PATCH(0x699424, btlBossCameraInitStateSkillExecPc, "vp");  // sets 0 and 1, state 21
QZ_PATCH(0x699744, btlBossCameraInitStateSkillExecPc, "vp");

void btlBossCameraInitStateSkillExecEc(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  BtlUnit* actor = action ? btl_unit_at(action->unit) : nullptr;
  // Mend: without an action or its unit the camera stays (instead of reading address 0).
  if (!actor) return;
  const int32_t mode = sCalls->select_mode(c);
  btl_boss_cam_field<uint16_t>(c, kExecMode) = static_cast<uint16_t>(mode);
  const bool enemy_targeted = (btlTargetGetGenusMask(&action->command) & 0x2) != 0;
  btl_boss_cam_field<uint32_t>(c, kExecReshowUnit) = 0;
  const bool semblan_skill = (action->flagsB & kBtlActBSemblan) != 0;
  if (semblan_skill) {
    BtlUnit* sem = btl_unit_at(actor->semblan);
    if (actor->charId >= 233 && actor->charId <= 240) {
      btlUnit002880e0(sem, 0);
      btl_boss_cam_field<uint32_t>(c, kExecReshowUnit) = actor->semblan;
      btl_boss_cam_field<uint16_t>(c, kExecReshowValue) = 1;
    } else {
      btlUnit002880e0(sem, 1);
    }
  }
  if (mode < 1 || mode > 6) return;
  if (mode == 1) {
    if (semblan_skill) {
      btlCameraInitStateSkillExecPc(c);
    } else {
      btlBossCameraInitStateOwn(c);
    }
    return;
  }
  if (mode == 2 && !enemy_targeted) {
    func_002e7db0(c);
    return;
  }
  if (mode == 4 && !enemy_targeted) {
    if (btl_boss_cam_enemy_flag(actor) && btlActionShouldMoveToTarget(c->camParam)) {
      func_002e6a20(c, 0.75f);
    } else {
      func_002e7db0(c);
    }
    return;
  }
  bool played;
  if (mode != 6 && enemy_targeted) {
    played = play_data_move(c, kBtlBossDataEnemyAllMoves, true, Player::Voice);
  } else {
    played = (action->flagsB & kBtlActBHasUnit) && play_field_move(c, actor, Player::Voice);
  }
  if (played) hide_all(c);
}
QZ_PATCH(0x699438, btlBossCameraInitStateSkillExecEc, "vp");  // sets 0 and 1, state 22
QZ_PATCH(0x699758, btlBossCameraInitStateSkillExecEc, "vp");

void btlBossCameraUpdateStateSkillExecEc(BtlCameraWork* c) {
  BtlUnit* unit = btl_unit_at(btl_boss_cam_field<uint32_t>(c, kExecReshowUnit));
  const BtlAction* action = btl_action_at(c->camParam);
  if (unit && action && (action->flagsB & kBtlActBHasUnit) && btlCameraUnitAnimFinished(c, unit))
    btlUnit002880e0(unit, btl_boss_cam_field<uint16_t>(c, kExecReshowValue));
}
QZ_PATCH(0x69943C, btlBossCameraUpdateStateSkillExecEc, "vp");  // set 0
