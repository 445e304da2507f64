// The ESCAPE_MES action state. Its state work holds the phase (word 0: 0 the prompt not yet
// started, 1 started), the answered flag (word 1) and the countdown (word 2 as i16: frames until
// the dialog opens, -1 once it is open).
#include "Battle/btl_action_escape.h"

#include "Battle/btl_action.h"
#include "Battle/btl_action_turn.h"
#include "Battle/btl_cutin.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Main/Battle/Panel/bs_root.h"

namespace {

// BtlWork::flags: the rush toggle is allowed.
constexpr uint32_t kFlagRushToggle = 1u << 14;
constexpr uint16_t kCamEscapeMes = 8;
constexpr int16_t kDialogDelay = 12;

BtlActionEscapeCalls default_calls();
BtlActionEscapeCalls sCalls = default_calls();

GuestAddress g(const BtlAction* a) { return qz_h2g(a); }

uint64_t put(BtlPacket* p, uint8_t list, uint64_t owner) {
  if (!p) return 0;  // a creator still without a body gives no packet
  p->actionUid = owner;
  return btlPacketRegister(p, list);
}

int32_t owns_packets(uint64_t uid) { return btlPacketFindFirstByActionUID(uid, kBtlUidMask) != nullptr; }

BtlActionEscapeCalls default_calls() {
  BtlActionEscapeCalls c{};
  c.flush_resets = btlActionFlushPendingResets;
  c.owns_packets = owns_packets;
  c.rush_allowed = FUN_002d1a70;
  c.show_dialog = bpRootShowEscapeDialog;
  c.dialog_answered = bpRootIsEscapeDialogAnswered;
  c.dialog_choice = bpRootGetEscapeDialogSelection;
  c.close_dialog = bpRootCloseEscapeDialog;
  c.request_hide = bpRootRequestRushSecondaryHide;
  c.clear_hide = bpRootClearRushSecondaryHideRequest;
  c.rotate_toward = btlUnitCreateRotateTowardUnitPacket;
  c.look_at = btlUnitCreateLookAtUnitPacket;
  c.camera = btlCameraCreateSetStatePacket;
  c.cutin_create = func_002e3fe0;
  c.cutin_start = func_002e40d0;
  c.cutin_end = func_002e41d0;
  c.voice = btlVoiceCreateRequestPacket;
  c.channel_cue = btlSoundCreateChannelCuePacket;
  return c;
}

int16_t char_of(const BtlAction* a) {
  const BtlUnit* u = btl_unit_at(a->unit);
  return u ? static_cast<int16_t>(u->charId) : 0;
}

}  // namespace

BtlActionEscapeCalls btlActionEscapeDefaultCalls() { return default_calls(); }
void btlActionEscapeUseCalls(const BtlActionEscapeCalls* c) { sCalls = c ? *c : default_calls(); }

void btlActionInitStateEscapeMes(BtlAction* a) {
  const GuestAddress ag = g(a);
  sCalls.flush_resets(ag);
  const BtlAction* hero = btl_action_at(btlWork()->heroAction);
  const GuestAddress heroUnit = hero ? hero->unit : 0;
  put(sCalls.rotate_toward(a->unit, heroUnit, 2), 0, a->uid);
  put(sCalls.look_at(heroUnit, a->unit, 0), 1, a->uid);
  put(sCalls.look_at(a->unit, heroUnit, 0), 1, a->uid);
  a->flagsA |= kBtlActALookAtReleased;
  put(sCalls.camera(ag, kCamEscapeMes), 0, a->uid);
  put(sCalls.cutin_create(char_of(a)), 1, a->uid);
  if (sCalls.rush_allowed()) {
    btlWork()->flags &= ~kFlagRushToggle;
    sCalls.request_hide();
  }
  a->work[0] = 0;
  a->work[1] = 0;
  a->work[2] = static_cast<uint16_t>(kDialogDelay);
}

void btlActionUpdateStateEscapeMes(BtlAction* a) {
  if (sCalls.owns_packets(a->uid)) return;
  const GuestAddress ag = g(a);
  if (a->work[0] == 0) {
    put(sCalls.cutin_start(), 1, 0);
    put(sCalls.voice(ag, 1, 0, 0), 1, 0);
    put(sCalls.channel_cue(10, 6, 11), 1, 0);
    a->work[0] = 1;
  }
  int16_t countdown = static_cast<int16_t>(a->work[2]);
  if (countdown > 0) {
    --countdown;
    if (countdown == 0) {
      sCalls.show_dialog(char_of(a));
      countdown = -1;
    }
    a->work[2] = static_cast<uint16_t>(countdown);
  }
  if (a->work[1]) {
    if (sCalls.dialog_choice() == 0) {
      btlActionSetState(ag, kBtlActEscape);
    } else {
      put(sCalls.voice(ag, 3, 0, 0), 1, 0);
      a->flagsA |= kBtlActAEscapeDeclined;
      btlActionSetState(ag, a->decisionState);
    }
    return;
  }
  if (countdown == -1 && sCalls.dialog_answered()) {
    sCalls.close_dialog();
    put(sCalls.cutin_end(), 1, a->uid);
    if (sCalls.rush_allowed()) {
      btlWork()->flags |= kFlagRushToggle;
      sCalls.clear_hide();
    }
    a->work[1] = 1;
  }
}
