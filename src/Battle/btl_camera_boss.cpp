// The boss camera states that adjust a standard state: the round-up orbit drawn closer, the
// recital framer with the boss limits, the long attack framed from behind one side, and the
// approaches that leave the camera where it is; with the long-move rule several boss states share.
// Each body is bound to the boss camera sets' words in the executable's data.
#include "Battle/btl_camera_boss.h"

#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/dat_calc.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr int16_t kStateMoveTarget = 18, kStateCommand = 28, kStateTarget = 29, kStateReset = 31;
constexpr float kBossRoundupFactor = 0.775f;
constexpr int32_t kBossReciteLimit = 10;

// The ATTACK_DOWN_P scratch of the camera block: the sequence player, the target's action, whether
// the coming step frames the attacker, and the hiding without a line of sight.
constexpr uint32_t kDownPlayer = 236, kDownTarget = 256, kDownLookActor = 272, kDownFixedHide = 276;
constexpr uint32_t kStepLookMode = 28;  // i16 of a sequence step
constexpr int32_t kHideActor = 1, kHideBetween = 3;
constexpr uint16_t kEncounter1B4 = 0x1B4;

// The boss down-attack sequence of a party member's attack, by its character (0: none).
GuestAddress down_sequence(const BtlUnit* actor) {
  DatUnit* data = actor->datUnit ? qz_guest_ptr<DatUnit>(actor->datUnit) : nullptr;
  const bool in_1b4 = btlBossEncounterId() == kEncounter1B4;
  const int32_t who = FUN_002d5bf0(qz_h2g(actor)) ? 3 : actor->charId;
  switch (who) {
    case 1:
      // Mend: a unit without a data unit counts as holding weapon type 0.
      return 0x697CC0 + 244u * static_cast<uint32_t>(data ? datCalcGetHeldWeaponType(data) : 0);
    case 2:
      return 0x698460;
    case 3:
      switch (data ? FUN_003093a0(data) : 0) {
        case 1:
          return 0x698560;
        case 2:
          return in_1b4 ? 0x698E40 : 0x698654;
        case 3:
          return 0x698748;
        default:
          return 0;
      }
    case 4:
      return in_1b4 ? 0x698F40 : 0x698840;
    case 5:
      return 0x698940;
    case 7:
      return in_1b4 ? 0x699040 : 0x698A40;
    case 8:
      return in_1b4 ? 0x699140 : 0x698B40;
    case 9:
      return 0x698C40;
    case 10:
      return 0x698D40;
    default:
      return 0;
  }
}

}  // namespace

GuestAddress btl_boss_cam_first_target(const BtlAction* action) {
  const BtlAction* t = btl_action_at(action->command.targets[0]);
  return t ? t->unit : 0;
}

bool btl_boss_cam_enemy_flag(const BtlUnit* u) {
  return u->datUnit && datCalcEnemyHasTableFlag(qz_guest_ptr<DatUnit>(u->datUnit));
}

void btl_boss_cam_face_enemy_targets(const BtlAction* action) {
  const BtlUnit* actor = btl_unit_at(action->unit);
  if (!actor || actor->side != kBtlSideParty) return;
  // Mend: a count above the twelve slots reads no further than the slots.
  for (uint32_t i = 0; i < action->command.targetCount && i < 12; ++i) {
    const BtlAction* t = btl_action_at(action->command.targets[i]);
    const BtlUnit* tu = t ? btl_unit_at(t->unit) : nullptr;
    if (tu && tu->side == kBtlSideEnemy) btlUnitFaceTarget(t->unit, actor->pos);
  }
}

int32_t btlBossCameraIsLongMove(const BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  const BtlUnit* actor = action ? btl_unit_at(action->unit) : nullptr;
  // Mend: an action without a unit counts as no action (instead of reading unit address 0).
  if (!actor) return 1;
  if (actor->side != kBtlSideParty) return c->camPrevState != kStateMoveTarget && c->camPrevState != kStateReset;
  return c->camPrevState != kStateCommand && c->camPrevState != kStateTarget;
}

void btlBossCameraInitStateRoundup(BtlCameraWork* c) { btlCameraInitStateRoundup(c); }
QZ_PATCH(0x6992F8, btlBossCameraInitStateRoundup, "vp");  // set 0, state 6

void btlBossCameraUpdateStateRoundup(BtlCameraWork* c) { FUN_002b4db0(c, kBossRoundupFactor); }
QZ_PATCH(0x6992FC, btlBossCameraUpdateStateRoundup, "vp");

void btlBossCameraInitStateSkillReciteP(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  const int32_t full = (action && datCalcIsFusionSpell(action->command.chosenSkillId)) || btlBossCameraIsLongMove(c);
  btlCameraFrameAction(c, full, kBossReciteLimit, kBossReciteLimit);
}
QZ_PATCH(0x6993C0, btlBossCameraInitStateSkillReciteP, "vp");  // set 0, state 16

void btlBossCameraUpdateStateSkillReciteP(BtlCameraWork* c) { btlCameraUpdateStateSkillReciteP(c); }
QZ_PATCH(0x6993C4, btlBossCameraUpdateStateSkillReciteP, "vp");

void btlBossCameraInitStateAttackLong(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  if (!action || !(action->flagsB & kBtlActBHasUnit)) return;
  const BtlUnit* actor = btl_unit_at(action->unit);
  // Mend: an action marked as having a unit but holding none frames nothing.
  if (!actor) return;
  btl_boss_cam_face_enemy_targets(action);
  FUN_002b0280(c, 0.0f, actor->side != kBtlSideParty, actor->side == kBtlSideParty);
}
QZ_PATCH(0x69935C, btlBossCameraInitStateAttackLong, "vp");  // set 0, state 11

void btlBossCameraUpdateStateAttackLong(BtlCameraWork*) {}
QZ_PATCH(0x699360, btlBossCameraUpdateStateAttackLong, "vp");

void btlBossCameraInitStateAttackDownP(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  // Mend: without an action the camera stays (instead of reading address 0).
  if (!action) return;
  const BtlAction* first = btl_action_at(action->command.targets[0]);
  BtlUnit* target = first ? btl_unit_at(first->unit) : nullptr;
  // Mend: a first target without a unit counts as not the boss.
  if (!target || !btlBossUnitIsBoss(target)) {
    btlCameraInitStateAttackDownP(c);
  } else {
    btl_boss_cam_field<uint32_t>(c, kDownTarget) = action->command.targets[0];
    const BtlUnit* actor = btl_unit_at(action->unit);
    // Mend: an action without a unit frames nothing, like an enemy's.
    if (!actor || actor->side != kBtlSideParty) return;
    FUN_002b6bf0(&btl_boss_cam_field<uint8_t>(c, kDownPlayer), c->camParam, action->command.targets[0], down_sequence(actor),
                 FUN_002fdfa0(action->unit) ? 5 : 9);
  }
  if (const GuestAddress step = FUN_002b6cd0(&btl_boss_cam_field<uint8_t>(c, kDownPlayer))) {
    const bool actor_step = *qz_guest_ptr<int16_t>(step + kStepLookMode) == 1;
    btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), 0, 0, 0.0f, actor_step ? kHideActor : kHideBetween);
    btl_boss_cam_field<int32_t>(c, kDownLookActor) = actor_step ? 1 : 0;
  }
  btl_boss_cam_field<int32_t>(c, kDownFixedHide) = 1;
}
QZ_PATCH(0x699370, btlBossCameraInitStateAttackDownP, "vp");  // set 0, state 12

void btlBossCameraUpdateStateAttackDownP(BtlCameraWork* c) { btlCameraUpdateStateAttackDownP(c); }
QZ_PATCH(0x699374, btlBossCameraUpdateStateAttackDownP, "vp");  // set 0, state 12

// In a boss battle the return home (and, in set 2, every approach) leaves the camera where it is.
void btlBossCameraInitStateMoveHome(BtlCameraWork*) {}
QZ_PATCH(0x699410, btlBossCameraInitStateMoveHome, "vp");  // set 0, state 20

// Takes no argument ("v"); the camera's call with the camera block goes through the adapter.
void btlBossCameraInitStateMoveSet2() {}
QZ_PATCH(0x699A28, btlBossCameraInitStateMoveSet2, "v");  // set 2, states 18, 19, 20
QZ_PATCH(0x699A3C, btlBossCameraInitStateMoveSet2, "v");
QZ_PATCH(0x699A50, btlBossCameraInitStateMoveSet2, "v");
