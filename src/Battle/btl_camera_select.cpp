// The framing-mode selector shared by the skill-execution shots and their boss replacements: which
// of six framings fits the action the camera holds. It only reads.
#include "Battle/btl_camera_select.h"

#include "Battle/btl_action.h"
#include "Battle/btl_camera_boss.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_target.h"
#include "Battle/btl_target_calc.h"
#include "Battle/btl_unit.h"

namespace {

constexpr uint16_t kGenusParty = 0x1, kGenusEnemy = 0x2;

const BtlCameraSelectCalls kDefaultCalls = {btlActionHasNoTargetClass, btlSkillIsPhysical, btlCommandIsMovement,
                                            FUN_002d62d0, FUN_002a32f0};
const BtlCameraSelectCalls* sCalls = &kDefaultCalls;

}  // namespace

void btlCameraSelectUseCalls(const BtlCameraSelectCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }

int32_t btlCameraSelectMode(BtlCameraWork* c) {
  const GuestAddress a = c->camParam;
  const BtlAction* action = btl_action_at(a);
  // Mend: without an action or its unit the result framer is chosen, reading nothing further.
  if (!action || !btl_unit_at(action->unit)) return kBtlCamExecResult;
  const BtlUnit* actor = btl_unit_at(action->unit);
  const int32_t skill = action->command.skillId;
  const bool phys = sCalls->is_physical(skill) != 0;
  const bool self = action->command.targets[0] == a;
  if (sCalls->no_target_class(a)) {
    if (self) return kBtlCamExecSelf;
    if (sCalls->plays_abnormally(qz_h2g(c))) return kBtlCamExecResult;
    if (!phys) return kBtlCamExecResult;
    if (actor->side != kBtlSideParty) return kBtlCamExecDuel;
    // Choice: a party member without a Semblan unit makes no movement command.
    if (!actor->semblan) return kBtlCamExecResult;
    return sCalls->is_movement(actor->semblan, skill, 1) ? kBtlCamExecDuel : kBtlCamExecResult;
  }
  const uint16_t m = btlTargetGetGenusMask(&action->command);
  if ((m & kGenusParty) && (m & kGenusEnemy)) return kBtlCamExecWide;
  if (!(m & kGenusParty) || actor->side != kBtlSideParty) return phys ? kBtlCamExecGroupPhys : kBtlCamExecGroup;
  if (sCalls->all_own_side(a)) return kBtlCamExecWide;
  if (self) return kBtlCamExecSelf;
  return phys ? kBtlCamExecDuel : kBtlCamExecResult;
}
