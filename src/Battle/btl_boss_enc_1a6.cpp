// Boss encounter 0x1A6: enemies 265 and 266. 265 starts off the field and faded out and comes
// and goes with its wheel of chance; 266 is its strength. This file holds the placement, the
// opening, the off- and on-field callbacks, 265's fade rule and the two death scenes.
#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_boss_enc.h"
#include "Battle/btl_boss_rules.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_order.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_target.h"
#include "Battle/btl_target_calc.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_unit_motion.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Graphics/Model/mdl_control.h"
#include "Main/dat_record.h"
#include "platform/runtime/registry.h"

namespace {

using namespace btl_boss_enc;

constexpr uint16_t kWheelBoss = 265, kStrength = 266;
constexpr uint32_t kOptionSceneHold = 0x80000;
constexpr uint32_t kModelFlags = 216;  // MdlModel u16 flag word
constexpr uint16_t kModelFading = 0x80;
constexpr uint32_t kUnitEnduring = 0x10;
constexpr uint32_t kAilmentNoWheel = 0x4;  // an ailment under which 265 attacks plainly
constexpr GuestAddress kDeathRotation = 0x6978B0;

GuestAddress g(const BtlUnit* u) { return u ? qz_h2g(u) : 0; }
BtlAction* action_of_unit(void* unit) {
  return unit ? btl_action_at(btlActionFindByUnit(qz_h2g(unit))) : nullptr;
}

}  // namespace

int32_t btlBoss1A6IsStrengthAlive() {
  const BtlUnit* u = first_enemy(kStrength);
  // Mend: a unit without a data unit has no life to read and counts as dead.
  return u && u->datUnit && datCalcIsDead(u->datUnit, 0) == 0 ? 1 : 0;
}

void btlBossPlaceUnits1A6() {
  static constexpr Spot kHero = {150.0f, 550.0f, 2};
  static constexpr Spot kOthers[3] = {{-400.0f, 400.0f, 0}, {-150.0f, 550.0f, 1}, {400.0f, 400.0f, 3}};
  float last[2] = {0.0f, 0.0f};
  place_party(kHero, kOthers, 3, last);
  for (BtlUnit* u = btl_unit_at(btlWork()->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev)) {
    if (enemy_is(u, kWheelBoss)) last[0] = -400.0f, last[1] = -300.0f;
    if (enemy_is(u, kStrength)) last[0] = 400.0f, last[1] = -300.0f;
    place(u, last[0], last[1]);
  }
}

// The wheel boss leaves the field (its action no combatant) and comes back.
int32_t func_002ecbe0(void* unit) {
  set<uint32_t>(60, 1);
  if (BtlAction* a = action_of_unit(unit)) a->flagsB = static_cast<uint16_t>(a->flagsB & ~kBtlActBInBattle);
  return 1;
}
int32_t func_002ecc20(void* unit) {
  set<uint32_t>(60, 0);
  if (BtlAction* a = action_of_unit(unit)) a->flagsB |= kBtlActBInBattle;
  return 1;
}

// The wheel trigger, AI script command of 265 with the wheel use's skill id: a unit under
// ailment 0x4 attacks plainly instead (0); otherwise the wheel scene is queued (1: the command
// becomes a scene command).
int32_t func_002ecb30(GuestAddress action, int32_t skill) {
  set<int16_t>(64, static_cast<int16_t>(skill));
  BtlAction* a = btl_action_at(action);
  const BtlUnit* u = unit_of(action);
  DatUnit* d = u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr;
  if (d && (d->badStatus & kAilmentNoWheel)) {
    a->command.kind = 1;
    a->command.skillId = static_cast<uint16_t>(datCalcGetAttackSkillId(d));
    btlAICommandPickAi(action, 0);
    return 0;
  }
  btlVoiceQueueScene(qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlVoiceResetFadeElapsed), "vp"),
                     qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_002ed360), "ip"), action);
  return 1;
}

// The wheel scene's start: its controller begins at its set-up state.
void btlVoiceResetFadeElapsed(void*) { set<int16_t>(68, 0); }

void btlBossStart1A6() {
  BtlUnit* strength = first_enemy(kStrength);
  BtlUnit* wheel = first_enemy(kWheelBoss);
  const GuestAddress f = formation_state(1);
  const uint64_t p = put(calls().formation_packet(f, g(strength), g(wheel), 0, 512), 2, 0);
  put(func_002dd830(g(strength), 10, 0, 6), 1, 0, 64, p, kBtlWaitUidRunning);
  put(func_002dd830(g(strength), 12, 0, 7), 1, 0, 132, p, kBtlWaitUidRunning);
  put(btlPacketCreateCallbackPacket(func_002ecbe0, g(wheel)), 1, 0, 140, p, kBtlWaitUidRunning);
  put(btlUnitCreateAnimPacket(g(wheel), 0, 0, 1.0f, 1), 1, 0, 140, p, kBtlWaitUidRunning);
  calls().release_state(f);
}

int32_t func_002ec990(GuestAddress unit) {
  BtlUnit* u = btl_unit_at(unit);
  if (!enemy_is(u, kWheelBoss) || !(u->flags & kBtlUnitHasModel) || !u->model) return 0;
  auto* model = qz_guest_ptr<uint8_t>(u->model);
  uint16_t flags;
  std::memcpy(&flags, model + kModelFlags, 2);
  // Choice: the unit's alpha is the visibility fade's alpha byte (the unit's byte 55).
  uint8_t& alpha = u->fadeColor[3];
  const uint8_t before = alpha;
  if (get<uint32_t>(60) != 0 && mdlAnimGetId(model, 0) == 6) {
    flags |= kModelFading;
    if (alpha >= 2) alpha = alpha < 9 ? 1 : static_cast<uint8_t>(alpha - 8);
  } else {
    flags &= static_cast<uint16_t>(~kModelFading);
    if (alpha != 255) alpha = alpha > 247 ? 255 : static_cast<uint8_t>(alpha + 8);
  }
  std::memcpy(model + kModelFlags, &flags, 2);
  if (alpha != before) u->flags |= kBtlUnitColourChanged;
  return 0;
}

// ---- The death scenes ----

void func_002ee640(void* arg) {
  const GuestAddress action = arg ? qz_h2g(arg) : 0;
  BtlUnit* u = unit_of(action);
  const uint64_t owner = uid_of(action);
  btlWork()->flags |= kOptionSceneHold;
  // Mend: an action without a unit has nobody to stage.
  if (!u) return;
  ++u->packetCount;
  const bool strength = enemy_is(u, kStrength);
  const GuestAddress f = formation_state(strength ? 7 : 8);
  put(btlSoundCreateStreamPacket(3, strength ? "E1A6_98.ADX" : "E1A6_99.ADX"), 1, 0);
  BtlUnit* survivor = strength ? first_enemy(kWheelBoss) : nullptr;
  const GuestAddress unit = g(u);
  const uint64_t pa = put(btlUnitCreateAnimPacket(unit, 18, 0, 1.0f, 2), 1, owner, 2);
  put(calls().reset_packet(3, 4095), 1, owner, 0, pa);
  put(btlUnitCreatePosRotColPacket(unit, nullptr, qz_guest_ptr<float>(kDeathRotation), nullptr), 1, owner, 0, pa);
  put(btlCameraCreateSetStatePacket(0, 1), 0, owner, 0, pa);
  put(calls().formation_packet(f, unit, unit, 0, 512), 2, owner);
  if (survivor) {
    const GuestAddress s = g(survivor);
    const uint64_t h = put(calls().formation_packet(f, s, s, 1, 512), 2, owner);
    put(func_002dd830(s, 10, 0, 7), 1, owner, 150, h, kBtlWaitUidRunning);
    put(btlPacketCreateCallbackPacket(func_002ecc20, s), 1, owner, 8, h, kBtlWaitUidRunning);
    put(btlUnitCreateAnimPacket(s, 0, 0, 1.0f, 1), 1, 0, 8, h, kBtlWaitUidRunning);
  }
  calls().release_state(f);
}

int32_t func_002eea10(void* arg) {
  const GuestAddress action = arg ? qz_h2g(arg) : 0;
  BtlUnit* u = unit_of(action);
  if (u) {
    if (btlOrderGetActionPlaying() == action) u->options &= ~kUnitEnduring;
    else if (u->options & kUnitEnduring) return 1;
  }
  const uint64_t owner = uid_of(action);
  if (btlPacketFindFirstByActionUID(owner, kBtlUidMask)) return 1;
  btlWork()->flags &= ~kOptionSceneHold;
  btlTargetKillOrEndureUnit(action, 0);
  btlOrderRemoveActionAll(action);
  if (u) --u->packetCount;
  put(btlCreateTimingPacket(16), 1, owner);
  put(btlMainCreateFadePacket(16, 4), 1, owner);
  put(btlMainCreateColorFadePacket(16), 1, owner);
  return 0;
}
