// The boss camera states that adjust a standard state: the round-up orbit drawn closer, the
// recital framer with the boss limits, the long attack framed from behind one side, and the
// approaches that leave the camera where it is; with the long-move rule several boss states share.
// Each body is bound to the boss camera sets' words in the executable's data.
#include "Battle/btl_camera_boss.h"

#include "Battle/btl_action.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr int16_t kStateMoveTarget = 18, kStateCommand = 28, kStateTarget = 29, kStateReset = 31;
constexpr float kBossRoundupFactor = 0.775f;
constexpr int32_t kBossReciteLimit = 10;

}  // namespace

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

void btlBossCameraUpdateStateAttackDownP(BtlCameraWork* c) { btlCameraUpdateStateAttackDownP(c); }
QZ_PATCH(0x699374, btlBossCameraUpdateStateAttackDownP, "vp");  // set 0, state 12

// In a boss battle the return home (and, in set 2, every approach) leaves the camera where it is.
void btlBossCameraInitStateMoveHome(BtlCameraWork*) {}
QZ_PATCH(0x699410, btlBossCameraInitStateMoveHome, "vp");  // set 0, state 20

void btlBossCameraInitStateMoveSet2() {}
QZ_PATCH(0x699A28, btlBossCameraInitStateMoveSet2, "v");  // set 2, states 18, 19, 20
QZ_PATCH(0x699A3C, btlBossCameraInitStateMoveSet2, "v");
QZ_PATCH(0x699A50, btlBossCameraInitStateMoveSet2, "v");
