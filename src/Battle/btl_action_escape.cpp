// The ESCAPE_MES and ESCAPE action states. ESCAPE_MES's state work holds the phase (word 0: 0 the prompt not yet
// started, 1 started), the answered flag (word 1) and the countdown (word 2 as i16: frames until
// the dialog opens, -1 once it is open).
#include "Battle/btl_action_escape.h"

#include <cstring>
#include <vector>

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
#include "Battle/btl_effect_gauge.h"
#include "Battle/btl_main.h"
#include "Battle/btl_order.h"
#include "Battle/btl_result_packet.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/dat_calc.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/dat_record.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

// BtlWork::flags: the rush toggle is allowed.
constexpr uint32_t kFlagRushToggle = 1u << 14;
constexpr uint16_t kCamEscapeMes = 8;
constexpr int16_t kDialogDelay = 12;
// ESCAPE.
constexpr uint16_t kCamOwn = 9, kCamEscape = 7;
// kStatusDown is tested against a data unit's badStatus, and kFlagDecided is the mask handed to
// the set-flags packet after a successful party escape.
constexpr uint32_t kFlagDecided = 0x80, kStatusDown = 0x100000;
// One-shot request in orderFlags: the hero's escape rebuilds the cycle when it finds the bit and
// then clears it, so the rebuild does not run twice for one request.
constexpr uint16_t kOrderAdvantageCycle = 0x2;
constexpr int32_t kMsgEscapeFailed = 216;
constexpr GuestAddress kFlightDirection = 0x6978A0;
// btl_action_move.cpp reads offset 34 through the same table word for its approach test, so a
// change to this field's meaning affects both files.
constexpr uint32_t kEnemyRowBytes = 232, kEnemyRowStays = 34;

// An enemy whose battle-table row keeps it in place when it flees.
bool stays_in_place(const BtlUnit* u) {
  // The word holds the address of the rows. With no table loaded, or no unit, the answer is false
  // and the enemy moves away like the others.
  const GuestAddress rows = qz_guest_read32(kBtlEnemyModelTableWord);
  if (!rows || !u) return false;
  int16_t v;
  std::memcpy(&v, qz_g2h(rows + kEnemyRowBytes * u->charId + kEnemyRowStays), 2);
  return v == 1;
}

// Declared ahead of its body because the initialiser of sCalls on the next line already calls it.
BtlActionEscapeCalls default_calls();
BtlActionEscapeCalls sCalls = default_calls();

GuestAddress g(const BtlAction* a) { return qz_h2g(a); }

// Start wait, delay and owner are filled in before the packet is registered, and the result serves
// as the UID later packets wait on. Kind 0 leaves the creator's start wait alone, while the delay
// is overwritten even when it is 0. An owner of 0 detaches the packet from the action, so
// owns_packets does not find it under the action's UID.
uint64_t put(BtlPacket* p, uint8_t list, uint64_t owner, uint8_t kind = 0, uint64_t on = 0, int32_t delay = 0) {
  if (!p) return 0;  // a creator still without a body gives no packet
  if (kind) p->startWaits[0] = {kind, {}, on};
  p->startDelay = static_cast<int16_t>(delay);
  p->actionUid = owner;
  return btlPacketRegister(p, list);
}

// A missing data unit gives 0, which the caller treats as a failed roll.
int32_t escape_roll(GuestAddress d) { return d ? FUN_0030c2a0(qz_guest_ptr<DatUnit>(d)) : 0; }
int32_t is_dead(GuestAddress d) { return datCalcIsDead(d, 0); }

int32_t owns_packets(uint64_t uid) { return btlPacketFindFirstByActionUID(uid, kBtlUidMask) != nullptr; }

// The table is zeroed first, so a service added to the struct without an assignment here stays a
// null pointer and crashes on its first call.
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
  c.escape_roll = escape_roll;
  c.rebuild_cycle = FUN_0029a750;
  c.is_dead = is_dead;
  c.sphere_centre = btlUnitGetSphereWorldCenter;
  c.grid_centre = btlUnitGetGridSphereCenter;
  c.command_name = btlEffectCreateCommandNameMessagePacket;
  c.cast_message = btlPacketCreateCastMessage;
  c.panel_hide = btlFormationCreateDefaultPacket;
  c.panel_show = func_002bfae0;
  c.move = btlUnitCreateMovePacket;
  c.rotate = btlUnitCreateRotatePacket;
  c.colour_fade = btlUnitCreateColorFadePacket;
  c.comment = btlTargetCreateTargetPacket;
  c.turn_bonus = btlTargetCreateActionPacket;
  c.set_flags = btlCreateSetFlagsPacket;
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
// The caller's table is copied, so it need not outlive this call, and changing it afterwards has
// no effect on the state handlers.
void btlActionEscapeUseCalls(const BtlActionEscapeCalls* c) { sCalls = c ? *c : default_calls(); }

// Turns the asking unit and the hero's unit toward each other and starts the camera and the
// cut-in. These packets carry the action's UID, so the update does nothing until they are gone.
void btlActionInitStateEscapeMes(BtlAction* a) {
  const GuestAddress ag = g(a);
  sCalls.flush_resets(ag);
  const BtlAction* hero = btl_action_at(btlWork()->heroAction);
  // With no hero action the unit address is 0 and is still passed on to the rotate and look-at
  // creators.
  const GuestAddress heroUnit = hero ? hero->unit : 0;
  put(sCalls.rotate_toward(a->unit, heroUnit, 2), 0, a->uid);
  put(sCalls.look_at(heroUnit, a->unit, 0), 1, a->uid);
  put(sCalls.look_at(a->unit, heroUnit, 0), 1, a->uid);
  a->flagsA |= kBtlActALookAtReleased;
  put(sCalls.camera(ag, kCamEscapeMes), 0, a->uid);
  put(sCalls.cutin_create(char_of(a)), 1, a->uid);
  if (sCalls.rush_allowed()) {
    // The toggle is blocked while the question is open. The update sets the bit again and
    // withdraws the hide request once the dialog is answered, so the two places must stay paired.
    btlWork()->flags &= ~kFlagRushToggle;
    sCalls.request_hide();
  }
  a->work[0] = 0;
  a->work[1] = 0;
  // Stored as unsigned but read back through int16_t, which lets the later -1 survive the trip as
  // 0xFFFF.
  a->work[2] = static_cast<uint16_t>(kDialogDelay);
}

// Runs in passes: start the prompt, count down to the dialog, poll for the answer, then act on it
// in a later pass. The gate on owned packets comes first, so a packet queued under the action's
// UID pauses this whole sequence, the countdown included.
void btlActionUpdateStateEscapeMes(BtlAction* a) {
  if (sCalls.owns_packets(a->uid)) return;
  const GuestAddress ag = g(a);
  if (a->work[0] == 0) {
    // These three packets get owner 0 on purpose of the gate above: under the action's UID they
    // would hold up the countdown until they had finished.
    put(sCalls.cutin_start(), 1, 0);
    put(sCalls.voice(ag, 1, 0, 0), 1, 0);
    put(sCalls.channel_cue(10, 6, 11), 1, 0);
    a->work[0] = 1;
  }
  // The pass that starts the prompt already counts. From 12, the first pass stores 11 and the
  // twelfth reaches 0, opens the dialog and stores -1, which keeps this block from opening it
  // again.
  int16_t countdown = static_cast<int16_t>(a->work[2]);
  if (countdown > 0) {
    --countdown;
    if (countdown == 0) {
      sCalls.show_dialog(char_of(a));
      countdown = -1;
    }
    a->work[2] = static_cast<uint16_t>(countdown);
  }
  // Reached after the cut-in's end packet is gone, because that packet is owned by the action. The
  // choice is read here although the dialog was closed in an earlier pass, so the panel must keep
  // its selection until then.
  if (a->work[1]) {
    if (sCalls.dialog_choice() == 0) {
      btlActionSetState(ag, kBtlActEscape);
    } else {
      put(sCalls.voice(ag, 3, 0, 0), 1, 0);
      // Any choice other than 0 counts as declining. The flag records it, and the action goes back
      // to the state stored in decisionState rather than to a fixed one.
      a->flagsA |= kBtlActAEscapeDeclined;
      btlActionSetState(ag, a->decisionState);
    }
    return;
  }
  // The value -1 means the dialog is open, so answers are not polled during the countdown. Polling
  // can begin in the same pass that opened the dialog.
  if (countdown == -1 && sCalls.dialog_answered()) {
    sCalls.close_dialog();
    put(sCalls.cutin_end(), 1, a->uid);
    if (sCalls.rush_allowed()) {
      btlWork()->flags |= kFlagRushToggle;
      sCalls.clear_hide();
    }
    // The decision is left to a later pass so that the end of the cut-in, queued above under the
    // action's UID, plays out first.
    a->work[1] = 1;
  }
}

// Writes three floats and leaves a fourth in the caller's array untouched. With an unturned unit
// the result is simply the centre plus distance times the stored direction, for instance 500 times
// it for a party dash.
void btlActionEscapePoint(GuestAddress unit, const float* centre, float distance, float* out) {
  SgV3d dir{}, turned{};
  std::memcpy(&dir, qz_g2h(kFlightDirection), sizeof dir);
  const BtlUnit* u = btl_unit_at(unit);
  // The identity rotation stands when the address gives no unit, so the direction is then used
  // unturned.
  SgtQuat q{0.0f, 0.0f, 0.0f, 1.0f};
  if (u) std::memcpy(&q, u->rot, sizeof q);
  qzsg_SgtQuatTransformVectors(&turned, &dir, 1, &q);
  out[0] = qzpc_ee_add(centre[0], distance * turned.x);
  out[1] = qzpc_ee_add(centre[1], distance * turned.y);
  out[2] = qzpc_ee_add(centre[2], distance * turned.z);
}

// Nothing to prepare: the update builds the whole sequence in a single call and leaves the state
// at its end.
void btlActionInitStateEscape(BtlAction*) {}

// Sorts the actor into one of three cases: a Semblan gets a camera but no flight, another unit
// that is not the hero leaves alone without a roll, and the hero decides for the party. It then
// queues the movement, fades and messages, mostly timed against the caption packet, and hands over
// to PACKET.
void btlActionUpdateStateEscape(BtlAction* a) {
  const GuestAddress ag = g(a);
  BtlWork* w = btlWork();
  sCalls.flush_resets(ag);
  const uint64_t uid = a->uid;
  const uint64_t caption = put(sCalls.command_name(a->unit, a->command.kind), 3, uid);
  const BtlUnit* actor = btl_unit_at(a->unit);
  const bool hero = ag == w->heroAction;
  const bool semblan = actor && actor->side == kBtlSideSemblan;
  const bool enemy = actor && actor->side == kBtlSideEnemy;
  std::vector<GuestAddress> fleeing;  // units
  bool success = false;
  if (semblan) {
    put(sCalls.camera(0, kCamOwn), 0, uid);
  } else if (!hero) {
    if (a->unit) fleeing.push_back(a->unit);
    // A lone unit leaves without a roll, so its action is marked as leaving and out of battle
    // right away, before its flight packets are queued.
    a->flagsA |= kBtlActALeaves;
    a->flagsB = static_cast<uint16_t>(a->flagsB & ~kBtlActBInBattle);
    put(sCalls.camera(ag, kCamOwn), 0, uid);
  } else {
    // The attempt is counted before the roll is made, and a failed attempt counts as well.
    ++w->escapeCount;
    // Starts true, so a list without an enemy that has a data unit also counts as all down. One
    // enemy without the status bit is enough to turn it false.
    bool allDown = true;
    for (GuestAddress cur = w->actionList; cur; cur = btl_action_at(cur)->next) {
      const BtlUnit* u = btl_unit_at(btl_action_at(cur)->unit);
      if (!u || u->side != kBtlSideEnemy || !u->datUnit) continue;
      if (!(qz_guest_ptr<DatUnit>(u->datUnit)->badStatus & kStatusDown)) allDown = false;
    }
    const GuestAddress heroDat = actor ? actor->datUnit : 0;
    // The order matters: the roll is skipped when the enemies are all down, but it is still called
    // when openingSide alone would have granted the escape.
    success = allDown || sCalls.escape_roll(heroDat) || w->openingSide == 1;
    for (GuestAddress cur = w->actionList; cur; cur = btl_action_at(cur)->next) {
      BtlAction* other = btl_action_at(cur);
      const BtlUnit* u = btl_unit_at(other->unit);
      // Dead members are neither moved nor penalised. A member without a data unit counts as
      // living.
      if (!u || u->side != kBtlSideParty || (u->datUnit && sCalls.is_dead(u->datUnit))) continue;
      fleeing.push_back(other->unit);
      // A failed escape costs the other living party members a turn. The hero's action is left
      // out, being the one that is running now.
      if (!success && cur != ag) other->flagsA |= kBtlActASkipTurn;
    }
    if (w->orderFlags & kOrderAdvantageCycle) {
      sCalls.rebuild_cycle();
      w->orderFlags = static_cast<uint16_t>(w->orderFlags & ~kOrderAdvantageCycle);
    }
    put(sCalls.camera(ag, kCamEscape), 0, uid);
  }
  if (hero && !success) {
    // The failed attempt: the party dashes off and fades while the caption runs, then comes back
    // once it is gone.
    put(sCalls.panel_hide(), 1, uid, kBtlWaitUidRunning, caption, 22);
    for (GuestAddress u : fleeing) {
      float centre[4] = {}, point[4] = {};
      sCalls.sphere_centre(u, centre);
      // The dash aims 500 units away from the body's centre, and its fade starts 12 frames after
      // the move is running.
      btlActionEscapePoint(u, centre, 500.0f, point);
      const uint64_t dash = put(sCalls.move(u, point, 0.5f, 8), 1, uid, kBtlWaitUidRunning, caption, 11);
      // The colours 0xFFFFFF and 0xFFFFFFFF differ in the top byte alone. This fade takes it to 0,
      // and the one in the return loop brings it back to 0xFF.
      put(sCalls.colour_fade(u, 0xFFFFFFu, 8, 0, 4, 0), 1, uid, kBtlWaitUidRunning, dash, 12);
    }
    put(sCalls.panel_show(), 1, uid, kBtlWaitUidGone, caption, 12);
    put(sCalls.cast_message(a->unit, kMsgEscapeFailed), 3, uid, kBtlWaitUidGone, caption, 4);
    put(sCalls.comment(ag, 2, 0, 0, 2), 1, uid, kBtlWaitUidGone, caption);
    for (GuestAddress u : fleeing) {
      float centre[4] = {}, point[4] = {};
      // The return is measured from the grid centre, not from where the dash ended: the units come
      // to a point 250 units along the flight direction from it and settle there with a second,
      // slower move.
      sCalls.grid_centre(u, centre);
      btlActionEscapePoint(u, centre, 250.0f, point);
      const uint64_t back = put(sCalls.move(u, point, 1.0f, 9), 1, uid, kBtlWaitUidGone, caption);
      const uint64_t settle = put(sCalls.move(u, point, 0.5f, 24), 1, uid, kBtlWaitUidGone, back);
      put(sCalls.rotate(u, nullptr, 32), 1, uid, kBtlWaitUidGone, settle);
      put(sCalls.colour_fade(u, 0xFFFFFFFFu, 4, 0, 4, 0), 1, uid, kBtlWaitUidGone, caption, 12);
    }
  } else if (!semblan) {
    if (enemy) {
      put(sCalls.channel_cue(12, 2, 22), 1, uid, kBtlWaitUidRunning, caption, 28);
      put(sCalls.comment(ag, 4, 0, 0, 0), 1, uid, 0, 0, 12);
    } else {
      put(sCalls.channel_cue(15, 2, 0), 1, uid, kBtlWaitUidRunning, caption, 32);
      if (hero) {
        put(sCalls.panel_hide(), 1, uid, kBtlWaitUidRunning, caption, 22);
      } else if (a->prevState == kBtlActEscapeMes) {
        // A unit that asked first through ESCAPE_MES speaks a line here, and its comment waits
        // until the line has ended.
        const uint64_t line = put(sCalls.voice(ag, 2, 0, 0), 1, uid);
        put(sCalls.comment(ag, 3, 0, 0, 0), 1, uid, kBtlWaitUidGone, line);
      }
    }
    uint64_t lastFade = 0;
    for (GuestAddress u : fleeing) {
      float centre[4] = {}, point[4] = {};
      sCalls.sphere_centre(u, centre);
      // Aiming at its own centre makes such an enemy fade out without travelling. The other
      // enemies go 129.6 units at speed 0.2, while party units and lone non-enemies go 500 at 0.5.
      if (enemy && stays_in_place(btl_unit_at(u))) std::memcpy(point, centre, sizeof point);
      else btlActionEscapePoint(u, centre, enemy ? 129.6f : 500.0f, point);
      const uint64_t move =
          put(sCalls.move(u, point, enemy ? 0.2f : 0.5f, enemy ? 4 : 0), 1, uid, kBtlWaitUidRunning, caption, 22);
      lastFade = put(sCalls.colour_fade(u, 0xFFFFFFu, 8, 0, 4, 0), 1, uid, kBtlWaitUidRunning, move, 12);
    }
    if (hero) {
      // The flag is set by a packet, after the last listed unit's fade is gone, so the battle is
      // not marked decided while that unit is still visible. Without a fade to wait on, the packet
      // carries no wait.
      put(sCalls.set_flags(kFlagDecided), 1, uid, lastFade ? kBtlWaitUidGone : 0, lastFade);
      // The outcome is written at once, ahead of the packet that raises the decided flag.
      w->outcome = 3;
    }
  }
  // Common tail of the three cases, the Semblan's included. PACKET then lets the queued packets
  // run.
  put(sCalls.turn_bonus(ag, 0), 1, uid);
  btlActionSetState(ag, kBtlActPacket);
}
