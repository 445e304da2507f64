// The Semblan change (action state SEMBLAN): a party member, or a boss, swaps the Semblan it
// fights with; the change keeps the turn, and the action returns to its decision state.
#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_command_calc.h"
#include "Battle/btl_effect_gauge.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Main/Battle/Data/datSemblan.h"

namespace {

constexpr uint16_t kCameraSemblan = 26;
constexpr uint32_t kFlagResetsPendingBit = 0x400000;
constexpr uint16_t kResetCamera = 0x04;
constexpr int kSemblanChangeSlot = 32;

// Returns the uid for later packets to wait on, or 0 without a packet. The owner uid is what the
// update state searches for.
uint64_t put(BtlPacket* p, uint8_t list, uint64_t owner, uint8_t waitKind = 0, uint64_t wait = 0, int16_t delay = 0) {
  if (!p) return 0;
  p->actionUid = owner;
  p->startDelay = delay;
  if (waitKind) p->startWaits[0] = {waitKind, {}, wait};
  return btlPacketRegister(p, list);
}

}  // namespace

void btlActionInitStateSemblan(BtlAction* a) {
  const GuestAddress action = qz_h2g(a);
  const uint64_t owner = a->uid;
  BtlUnit* u = btl_unit_at(a->unit);
  const bool party = u && u->side == kBtlSideParty;
  // Must come before the end of this function, which sets a pending camera reset of its own;
  // flushed afterwards, that one would be lost before the change had been shown.
  btlActionFlushPendingResets(action);
  put(btlEffectCreateCommandNameMessagePacket(a->unit, a->command.kind), 3, owner);
  put(btlCameraCreateSetStatePacket(action, kCameraSemblan), 0, owner);
  put(party ? btlUnitCreateReturnToIdleAnimPacket(a->unit, 6) : btlUnitCreateAnimPacket(a->unit, 23, 0, 1.0f, 0), 1,
      owner);
  put(btlVoiceCreateRequestPacket(action, 25, 0, 0), 1, owner);
  // Only the party side swaps the equipped Semblan here; for the other side this state just plays
  // the animation, voice and effect.
  if (party) {
    datSemblanEquipHeroSemblanById(a->command.semblanId);
    btlUnitInitSemblan(u, a->command.semblanId);
  }
  BtlWork* w = btlWork();
  // The action may bring its own effect; the common one in slot 32 is used when it has none.
  GuestAddress f = FUN_002fcf50(action);
  if (!f) f = w->formationSlots[kSemblanChangeSlot];
  const uint64_t e = put(btlFormationCreatePacket(f, a->unit, a->unit, 0, 0), 2, owner, 0, 0, 15);
  // Tied to the running effect, which itself starts 15 frames late, so that sound and picture stay
  // together.
  put(btlSoundCreateChannelCuePacket(10, 2, 4), 1, owner, kBtlWaitUidRunning, e);
  if (party) put(func_002bddd0(), 3, owner, kBtlWaitUidGone, e);
  w->flags |= kFlagResetsPendingBit;
  w->pendingResets |= kResetCamera;
}

// Waits until the packets of the change are gone, then returns to the decision state, so the unit
// can still act in this turn.
void btlActionUpdateStateSemblan(BtlAction* a) {
  if (btlPacketFindFirstByActionUID(a->uid, kBtlUidMask)) return;
  const BtlUnit* u = btl_unit_at(a->unit);
  if (u && u->side == kBtlSideParty) a->flagsA = static_cast<uint16_t>(a->flagsA & ~kBtlActASemblanChange);
  btlActionSetState(qz_h2g(a), a->decisionState);
}
