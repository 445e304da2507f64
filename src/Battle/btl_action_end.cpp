// The closing action states: PACKET, END, DEAD and EXIT. Packets they create are owned by the
// action's UID.
#include "Battle/btl_action_end.h"

#include "Battle/btl_action.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_main.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_order.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/dat_record.h"
#include "Main/g_data_comu.h"
#include "platform/runtime/registry.h"

namespace {

// BtlWork::flags: the battle is decided.
constexpr uint32_t kFlagDecided = 0x80;
// Status bits of the data unit.
constexpr uint32_t kStatusDead = 0x80000, kPoison = 0x80;
// BtlUnit::options bits.
constexpr uint32_t kOptDead = 0x1, kOptOnField = 0x8, kOptNoFade = 0x20 | 0x100, kOptStays = 0x40;
// Packet kinds the knock-down offer waits on: the skill caption and the cast message.
constexpr uint16_t kKindCaption = 0x504, kKindCast = 0x506;
// The enemy death effect's formation slot.
constexpr int kDeathFormationSlot = 35;
// A genus record's byte whose bit 0 marks a member still in the battle.
constexpr uint32_t kGenusPresenceByte = 10;
constexpr uint8_t kTacticSelf = 10, kTacticDefault = 1;

BtlActionEndCalls sCalls = btlActionEndDefaultCalls();

GuestAddress g(const BtlAction* a) { return qz_h2g(a); }
BtlUnit* unit_of(const BtlAction* a) { return btl_unit_at(a->unit); }
DatUnit* dat_of(const BtlUnit* u) { return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }
GuestAddress dat_address(const BtlAction* a) {
  const BtlUnit* u = unit_of(a);
  return u ? u->datUnit : 0;
}
bool side_is(const BtlAction* a, uint8_t side) {
  const BtlUnit* u = unit_of(a);
  return u && u->side == side;
}
// A unit without a data unit has no life to read: it counts as dead.
bool alive(const BtlAction* a) {
  const GuestAddress d = dat_address(a);
  return d && !datCalcIsDead(d, 0);
}

void to(BtlAction* a, uint16_t state) { btlActionSetState(g(a), state); }

void put(BtlPacket* p, const BtlAction* a, uint8_t list) {
  if (!p) return;  // a creator still without a body gives no packet
  p->actionUid = a->uid;
  btlPacketRegister(p, list);
}

// A party member's leaving clean-up: no status but death and poison, no buffs, tactic 10 undone.
void clear_for_leaving(GuestAddress dataUnit) {
  DatUnit* d = qz_guest_ptr<DatUnit>(dataUnit);
  datCalcClearBadStatus(d, ~(kStatusDead | kPoison));
  sCalls.clear_buffs(dataUnit);
  if (d->aiTactic == kTacticSelf) d->aiTactic = kTacticDefault;
}

// The member's genus among the request's hero and member slots, then its absent members: its
// presence bit is cleared. No match changes nothing.
void mark_member_gone(GuestAddress dataUnit) {
  const BtlRequest& r = btlWork()->request;
  const GuestAddress slots[] = {r.hero,         r.members[0],      r.members[1],     r.members[2],
                                r.absent[0].genus, r.absent[1].genus, r.absent[2].genus};
  for (GuestAddress genus : slots) {
    if (!genus || qz_guest_ptr<DatUnitGenus>(genus)->unit != dataUnit) continue;
    *qz_guest_ptr<uint8_t>(genus + kGenusPresenceByte) &= static_cast<uint8_t>(~0x1);
    return;
  }
}

}  // namespace

BtlActionEndCalls btlActionEndDefaultCalls() {
  BtlActionEndCalls c{};
  c.check_end = btlCheckBattleEnd;
  c.end_turn = FUN_0029abe0;
  c.act_again = FUN_0029ac70;
  c.order_remove = btlOrderRemoveActionAll;
  c.order_add = btlOrderAddAction;
  c.end_event = btlVoiceStartActionEndEvent;
  c.can_round_up = btlActionCanRoundUp;
  c.advance_buffs = datCalcAdvanceBuffTurns;
  c.clear_buffs = datCalcClearAllBuffs;
  c.turn_timers = btlActionUpdateTurnTimers;
  c.rewards = btlTargetAddEnemyRewards;
  c.count_defeat = datRequestCountEnemyDefeat;
  c.remove_enemy = datUnitEcRemoveEnemy;
  c.release_unit = btlUnitRelease;
  c.camera_clear = btlCameraClearActionRefs;
  c.rebuild_panel = bpRoot001fdd40;
  c.colour_fade = btlUnitCreateColorFadePacket;
  c.formation = btlFormationCreatePacket;
  c.channel_cue = btlSoundCreateChannelCuePacket;
  return c;
}

void btlActionEndUseCalls(const BtlActionEndCalls* calls) { sCalls = calls ? *calls : btlActionEndDefaultCalls(); }

// ---- PACKET ----

void btlActionInitStatePacket(BtlAction*) {}

void btlActionUpdateStatePacket(BtlAction* a) {
  if (!btlPacketFindFirstByActionUID(a->uid, kBtlUidMask)) to(a, kBtlActEnd);
}

// ---- END ----

void btlActionInitStateEnd(BtlAction* a) {
  BtlWork* w = btlWork();
  if (a->flagsA & kBtlActAQuick) {
    w->flags |= kBtlFlagResetsPending;
    w->pendingResets |= kBtlResetFormation | kBtlResetCamera;
    a->flagsA &= static_cast<uint16_t>(~kBtlActAQuick);
  }
  a->flagsA &= static_cast<uint16_t>(~kBtlActAAssist);
  if (a->flagsA & kBtlActALookAtReleased) {
    w->flags |= kBtlFlagResetsPending;
    w->pendingResets |= kBtlResetLookAt;
    a->flagsA &= static_cast<uint16_t>(~kBtlActALookAtReleased);
  }
  if (sCalls.end_event(g(a))) {
    a->eventCallback = qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlVoiceUpdateActionEndEvent), "i");
    a->eventReturnState = kBtlActEnd;
    to(a, kBtlActEvent);
    return;
  }
  a->flagsA &= static_cast<uint16_t>(~(kBtlActACritical | kBtlActAHit | kBtlActAKnockedDown));
}

void btlActionUpdateStateEnd(BtlAction* a) {
  BtlWork* w = btlWork();
  if (w->flags & kFlagDecided) return;
  if ((a->flagsA & kBtlActAKnockDown) && sCalls.can_round_up(g(a))) {
    if (btlPacketCountById(kKindCaption) > 0 || btlPacketCountById(kKindCast) > 0) return;
    to(a, kBtlActRoundUpMes);
    return;
  }
  const bool notCounted = a->flagsA & (kBtlActASkipTurn | kBtlActAOutOfTurn);
  if (!notCounted) ++a->turnCount;
  if (sCalls.check_end() == 1) {
    w->flags |= kFlagDecided;
  } else if (notCounted) {
    sCalls.end_turn(g(a));
  } else {
    bool again = false;
    if (a->bonusTurns != 0) {
      if (a->extraTurns == 0 && alive(a)) {
        --a->bonusTurns;
        again = a->bonusTurns != 0;
      } else {
        a->bonusTurns = 0;
      }
    }
    if (a->extraTurns != 0 || again) {
      sCalls.act_again(g(a));
      sCalls.turn_timers(0);
    } else {
      // Mend: a unit without a data unit has no buffs to age.
      if (const GuestAddress d = dat_address(a)) sCalls.advance_buffs(d);
      sCalls.turn_timers(1);
      sCalls.end_turn(g(a));
    }
  }
  a->flagsA &= static_cast<uint16_t>(~kBtlActASkipTurn);
  if (w->flags & kFlagDecided) {
    if (alive(a)) return;  // the main state machine takes over
    sCalls.rewards(g(a));
    to(a, kBtlActStandBy);
    return;
  }
  if (a->flagsA & kBtlActALeaves) {
    sCalls.order_remove(g(a));
    if (side_is(a, kBtlSideEnemy)) {
      // Mend: an enemy without a data unit has no status or HP to set.
      if (DatUnit* d = dat_of(unit_of(a))) {
        datCalcSetBadStatus(d, kStatusDead);
        datCalcSetHp(d, 0);
      }
    }
    if (sCalls.check_end() == 1) w->flags |= kFlagDecided;
    to(a, kBtlActExit);
    return;
  }
  to(a, kBtlActEndHome);
}

// ---- DEAD ----

void btlActionInitStateDead(BtlAction* a) {
  sCalls.order_remove(g(a));
  BtlUnit* u = unit_of(a);
  if (!u) return;  // Mend: an action without a unit has nothing to take off the field
  if (u->side == kBtlSideEnemy) {
    sCalls.count_defeat(u->charId);
    sCalls.rewards(g(a));
    if (!(u->options & kOptNoFade)) {
      put(sCalls.colour_fade(a->unit, 0xFFFFFF, 6, 0, 4, 0), a, 1);
      put(sCalls.formation(btlWork()->formationSlots[kDeathFormationSlot], a->unit, a->unit, 0, 0), a, 2);
      put(sCalls.channel_cue(10, 2, 8), a, 1);
    }
    if ((u->options & kOptOnField) && !(u->options & kOptStays)) {
      u->options &= ~(kOptOnField | kOptStays);
      sCalls.rebuild_panel();
    }
  } else if (u->side == kBtlSideParty && u->datUnit) {  // Mend: no data unit, no buffs or tactic
    sCalls.clear_buffs(u->datUnit);
    DatUnit* d = dat_of(u);
    if (d->aiTactic == kTacticSelf) d->aiTactic = kTacticDefault;
  }
}

void btlActionUpdateStateDead(BtlAction* a) {
  BtlUnit* u = unit_of(a);
  if (!u) return;  // Mend: an action without a unit has no revival to wait for
  if (u->side == kBtlSideEnemy && !(u->options & kOptStays)) {
    to(a, kBtlActExit);
    return;
  }
  if (u->side >= kBtlSideSemblan) return;
  if (!alive(a)) return;
  u->options &= ~kOptDead;
  sCalls.order_add(g(a));
  to(a, kBtlActStandBy);
}

// ---- EXIT ----

void btlActionInitStateExit(BtlAction* a) {
  BtlUnit* u = unit_of(a);
  if (!(a->flagsB & kBtlActBHasUnit) || !u || !(u->options & kOptOnField)) return;
  u->options &= ~kOptOnField;
  sCalls.rebuild_panel();
}

void btlActionUpdateStateExit(BtlAction* a) {
  if (BtlUnit* u = (a->flagsB & kBtlActBHasUnit) ? unit_of(a) : nullptr) {
    if (u->packetCount != 0) return;  // still in use
    if (u->datUnit) {  // Mend: without a data unit there is no group entry or status to clean up
      const GuestAddress enemies = btlWork()->request.enemies;
      // Mend: a battle without a request (the test states) has no enemy group to take it from.
      if (u->side == kBtlSideEnemy && enemies && datCalcIsDead(u->datUnit, 0))
        sCalls.remove_enemy(enemies, dat_of(u));
      if (u->side == kBtlSideParty && (a->flagsA & kBtlActALeaves)) {
        mark_member_gone(u->datUnit);
        clear_for_leaving(u->datUnit);
      }
    }
    sCalls.release_unit(u);
    a->unit = 0;
    a->flagsB &= static_cast<uint16_t>(~kBtlActBHasUnit);
    sCalls.rebuild_panel();
  }
  a->flagsA &= static_cast<uint16_t>(~kBtlActAUpdate);
  sCalls.camera_clear(g(a));
  a->flagsB |= kBtlActBRelease;
}
