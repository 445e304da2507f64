// The SKILL_EXEC_PC shot: the framing-mode selector shared by the skill-execution shots and their
// boss replacements (which of six framings fits the action the camera holds; it only reads), the
// state's init that runs the chosen framer and its update that keeps the shot clean.
#include "Battle/btl_camera_select.h"

#include "Battle/btl_action.h"
#include "Battle/btl_action_skill.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_camera_boss.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_target.h"
#include "Battle/btl_target_calc.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"

namespace {

// Decides how a skill taking effect is framed and keeps to that choice for the length of the shot.
// An init clears the re-show unit, asks the selector for a mode, stores it in the camera block's
// scratch and runs the matching framer. The update of the same state switches on the stored mode
// and never selects again, so it relies on its own init having run on the same block. The PC
// framers are reached through a replaceable call table.
constexpr uint16_t kGenusParty = 0x1, kGenusEnemy = 0x2;
constexpr int32_t kStateSkillExecPs = 25;
// The skill-execution scratch (offsets from the camera block).
constexpr uint32_t kExecTarget = 256, kExecTargetCentre = 260, kExecMode = 272, kExecBossRule = 276,
                   kExecReshowUnit = 288, kExecReshowValue = 292;
constexpr int32_t kShowOnlyShot = 3, kFadeNearLine = 51, kKeepActorFadeNear = 49;

// Filled by position, so the order must follow the fields of BtlCameraSelectCalls. Several framers
// share one signature, and swapping two of them would still compile.
const BtlCameraSelectCalls kDefaultCalls = {btlActionHasNoTargetClass,  btlSkillIsPhysical, btlCommandIsMovement,
                                            FUN_002d62d0,               FUN_002a32f0,       FUN_002fdbb0,
                                            btlCameraFrameActionSemblan, btlCameraFrameActionResult, func_002aa2b0,
                                            func_002ab330,              btlCameraFrameActionTargeting};
const BtlCameraSelectCalls* sCalls = &kDefaultCalls;

template <typename T>
T& field(BtlCameraWork* c, uint32_t offset) {
  // The offset counts bytes from the start of the block and nothing checks the type: read each
  // slot with the width it was written with, such as 16 bits for the mode and 32 for the boss
  // rule.
  return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(c) + offset);
}

// Once the Semblan's animation has ended, its display is set again (every frame from then on).
void reshow(BtlCameraWork* c) {
  BtlUnit* unit = btl_unit_at(field<uint32_t>(c, kExecReshowUnit));
  if (unit && btlCameraUnitAnimFinished(c, unit)) btlUnit002880e0(unit, field<uint16_t>(c, kExecReshowValue));
}

}  // namespace

// Keeps the pointer, not a copy, so a substitute table must outlive its use.
void btlCameraSelectUseCalls(const BtlCameraSelectCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }

int32_t btlCameraSelectMode(BtlCameraWork* c) {
  const GuestAddress a = c->camParam;
  const BtlAction* action = btl_action_at(a);
  // Mend: without an action or its unit the result framer is chosen, reading nothing further.
  if (!action || !btl_unit_at(action->unit)) return kBtlCamExecResult;
  const BtlUnit* actor = btl_unit_at(action->unit);
  const int32_t skill = action->command.skillId;
  const bool phys = sCalls->is_physical(skill) != 0;
  // Targets are compared as action addresses, not units, and only the first one counts.
  const bool self = action->command.targets[0] == a;
  // Here an action on itself wins over everything else, and a non-physical skill ends in the
  // result framing whichever side acts.
  if (sCalls->no_target_class(a)) {
    if (self) return kBtlCamExecSelf;
    if (sCalls->plays_abnormally(qz_h2g(c))) return kBtlCamExecResult;
    if (!phys) return kBtlCamExecResult;
    if (actor->side != kBtlSideParty) return kBtlCamExecDuel;
    // Choice: a party member without a Semblan unit makes no movement command.
    if (!actor->semblan) return kBtlCamExecResult;
    return sCalls->is_movement(actor->semblan, skill, 1) ? kBtlCamExecDuel : kBtlCamExecResult;
  }
  // Targets on both sides give the wide framing before the actor's side or the kind of skill is
  // looked at.
  const uint16_t m = btlTargetGetGenusMask(&action->command);
  if ((m & kGenusParty) && (m & kGenusEnemy)) return kBtlCamExecWide;
  // Also catches an enemy actor whose targets are all in the party: the mask has the party bit,
  // but the side test sends it to a group framing.
  if (!(m & kGenusParty) || actor->side != kBtlSideParty) return phys ? kBtlCamExecGroupPhys : kBtlCamExecGroup;
  // From here a party member acts on the party alone. This test precedes the self test, so a
  // side-wide action whose first target is the actor still gets the wide framing.
  if (sCalls->all_own_side(a)) return kBtlCamExecWide;
  if (self) return kBtlCamExecSelf;
  return phys ? kBtlCamExecDuel : kBtlCamExecResult;
}

void btlCameraInitStateSkillExecPc(BtlCameraWork* c) {
  // Choice: a framer that leaves the re-show unit untouched must not inherit an earlier state's.
  field<uint32_t>(c, kExecReshowUnit) = 0;
  const uint16_t mode = static_cast<uint16_t>(btlCameraSelectMode(c));
  field<uint16_t>(c, kExecMode) = mode;
  const BtlAction* action = btl_action_at(c->camParam);
  const BtlUnit* actor = action ? btl_unit_at(action->unit) : nullptr;
  // The rule is asked only for an actor with a Semblan, and the answer is reduced to 0 or 1
  // because the update compares it with 1.
  const int32_t boss = actor && actor->semblan && sCalls->boss_rule(c->camParam, actor->semblan) ? 1 : 0;
  field<int32_t>(c, kExecBossRule) = boss;
  // Coming from state 25 gives 0, which turns off both the crossfade and the move switch; any
  // other previous state gives 1.
  const int32_t k = c->camPrevState != kStateSkillExecPs ? 1 : 0;
  switch (mode) {
    case kBtlCamExecSelf: sCalls->frame_self(c, k, k); break;
    case kBtlCamExecResult: sCalls->frame_result(c, k, k); break;
    case kBtlCamExecGroup:
    case kBtlCamExecGroupPhys: sCalls->frame_group(c, k, k); break;
    // The boss rule swaps the framer but leaves the stored mode at duel, which is why the update
    // has to check the rule as well.
    case kBtlCamExecDuel: boss ? sCalls->frame_result(c, k, k) : sCalls->frame_duel(c, k, k); break;
    case kBtlCamExecWide: sCalls->frame_wide(c); break;
    default: break;
  }
}

void func_002ab2a0(BtlCameraWork* c) {
  if (c->camDelay == 0) btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), 0, 0, 0.0f, kShowOnlyShot);
  reshow(c);
}

// Unlike the PC init, this one neither asks nor stores the boss rule, and modes 2 and 4 share a
// framer, as do 3 and 5.
void btlCameraInitStateSkillExecEc(BtlCameraWork* c) {
  field<uint32_t>(c, kExecReshowUnit) = 0;
  const uint16_t mode = static_cast<uint16_t>(btlCameraSelectMode(c));
  field<uint16_t>(c, kExecMode) = mode;
  switch (mode) {
    case kBtlCamExecSelf: btl_cam_calls().actor_turn(c, 45.0f, 200.0f); break;
    case kBtlCamExecResult:
    case kBtlCamExecDuel: func_002ac920(c); break;
    case kBtlCamExecGroup:
    case kBtlCamExecGroupPhys: func_002acf90(c); break;
    case kBtlCamExecWide: sCalls->frame_wide(c); break;
    default: break;
  }
}

void btlCameraUpdateStateSkillExecEc(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  if (!action || !(action->flagsB & kBtlActBHasUnit)) return;
  switch (field<uint16_t>(c, kExecMode)) {
    case kBtlCamExecSelf:
      if (const BtlUnit* actor = btl_unit_at(action->unit)) {
        // The actor's centre is refreshed every frame before the occlusion call that takes it, so
        // the kept-clear line follows a moving actor.
        btlUnitGetSphereWorldCenter(action->unit, btl_cam_field(c, kBtlCamPointA));
        btl_cam_occlusion(c, kBtlCamPointA, btl_cam_r(actor) * 0.5f, kKeepActorFadeNear);
      }
      break;
    case kBtlCamExecWide: reshow(c); break;
    default: break;
  }
}

void btlCameraUpdateStateSkillExecPc(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  if (!action || !(action->flagsB & kBtlActBHasUnit)) return;
  switch (field<uint16_t>(c, kExecMode)) {
    case kBtlCamExecResult:
    case kBtlCamExecWide: reshow(c); break;
    case kBtlCamExecGroup:
    case kBtlCamExecGroupPhys: func_002ab2a0(c); break;
    case kBtlCamExecDuel:
      // Under the boss rule the result framer ran, so this does the same work as the result mode.
      if (field<int32_t>(c, kExecBossRule) == 1) {
        reshow(c);
      } else if (action->command.targetCount == 1 && field<uint32_t>(c, kExecTarget) == action->command.targets[0]) {
        reshow(c);
        // Reached only with a single target that is still the one held in the scratch; with two
        // targets, or a different one, the duel does nothing this frame, not even the re-show.
        btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), static_cast<int32_t>(qz_h2g(c->camPos)),
                                     static_cast<int32_t>(qz_h2g(&field<float>(c, kExecTargetCentre))), 10.0f,
                                     kFadeNearLine);
      }
      break;
    default: break;
  }
}
