// The SKILL state's second half: target by target and hit by hit the script's hit effect,
// repel and block effects, reactions, knock-downs, results, buff clears, the turn bonus, drains and
// hit reports; then the support comment or voice line, the actor's own return or collapse, the
// closing fades, the Semblan's dismissal and the battle-decided flag.
#include <algorithm>

#include "Battle/btl_action_attack.h"
#include "Battle/btl_action_skill_build.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_work.h"
#include "Main/dat_record.h"

namespace btl_skill {

namespace {

// The hit and normal values are also used for the self-inflicted results further down: getting up,
// drains and the actor's collapse.
constexpr int16_t kOutcomeHit = 1, kOutcomeBlocked = 0x400;
constexpr int16_t kHitNormal = 1;
// The third mask is the union of the first two (0x100000 | 0x80000 = 0x180000), so one test
// catches a unit that is down, dead or both.
constexpr uint32_t kStatusDown = 0x100000, kStatusDead = 0x80000, kStatusDownOrDead = 0x180000;
constexpr uint16_t kEntryGetsUp = 0x1, kEntryGetUpAnim = 0x2, kEntryEndsBattle = 0x20, kEntryCollapse = 0x40;
constexpr uint16_t kCamExecPc = 21, kCamExecEc = 22, kCamExecOne = 23, kCamExecRec = 24, kCamExecPs = 25;
constexpr int32_t kSlotRepel = 26, kSlotBlock = 27, kSlotEnemyDeath = 35, kSlotSemblanLeave = 50, kSlotDown = 53,
                  kSlotDownHit = 54, kSlotDownHitNoClass = 55;
constexpr uint16_t kPresRepelOnQuery = 0x0004, kPresRepelLater = 0x0008, kPresNoStep = 0x0040,
                   kPresOwned = 0x0080, kPresWaitEffect = 0x2000;
constexpr uint32_t kEnemySummaryRowSize = 76;
constexpr uint32_t kBtlFlagDecided = 0x80;
constexpr uint32_t kUnitOptNoDeathFade = 0x20;  // the unit option the death fade skips on

// Goes from the unit address to the unit and then to its data record. The result is null when
// either address leads nowhere, so callers test it before reading a field.
DatUnit* dat_of(GuestAddress unit) {
  const BtlUnit* u = btl_unit_at(unit);
  return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr;
}

// Only an enemy can answer true. Its charId picks a 76-byte row, so charId 3 starts at byte 228,
// and bit 0 of the row's first byte is the answer. Without a table the answer is false and the
// knock-down effects are shown.
bool down_effects_suppressed(const BtlUnit* u) {
  if (!u || u->side != kBtlSideEnemy) return false;
  const GuestAddress rows = qz_guest_read32(kBtlEnemySummaryWord);
  return rows && (*qz_guest_ptr<uint8_t>(rows + kEnemySummaryRowSize * u->charId) & 0x1) != 0;
}

// Everything one target's build keeps between its steps.
struct Target {
  BtlAction* rec;
  // recG and targetUnit stay with the unit the command aimed at, while receiverG and recvUnit name
  // the one that takes the hit. The two pairs differ only when the hit is repelled.
  GuestAddress recG, receiverG, recvUnit, targetUnit;
  BtlUnit* recv;
  bool repelled, blocked, killed;
  int32_t flags;
};

}  // namespace

// Creates the packets of all targets in one pass and waits for nothing itself: timing lives in the
// start waits and delays, linked by the UIDs that put returns. It reads named, sound and effect
// from the effect script, and leaves lastHit, lastReaction, linger, collapse and battleEnd for
// ending.
void results(Skill& s) {
  BtlAction* a = s.a;
  BtlWork* w = btlWork();
  const bool party = s.actor->side == kBtlSideParty;
  // A larger target count is cut to 12, the number of command slots this loop is willing to read.
  const int32_t count = std::min<int32_t>(a->command.targetCount, 12);
  // These run across the targets. targetStart spaces the hits, while kills, downs and downKinds
  // are read after the loop to choose the spoken line.
  int32_t targetStart = 0, resultDelay = 0, kills = 0, downs = 0, downKinds = 0;
  uint64_t camera = 0;
  bool multiDone = false;
  s.linger = 30;
  s.endTime = 0;

  for (int32_t ti = 0; ti < count; ++ti) {
    Target t{};
    t.recG = a->command.targets[ti];
    t.rec = btl_action_at(t.recG);
    if (!t.rec) continue;  // Mend: an empty target slot has no results to show
    const BtlResultBlock& res = t.rec->result;
    t.repelled = res.repelled != 0;
    t.blocked = (res.outcome & kOutcomeBlocked) != 0;
    t.killed = res.killed != 0;
    // A repelled hit comes back on the actor, so from here on the reaction, gauge and counter
    // packets made for the receiver land on the actor's own unit.
    t.receiverG = t.repelled ? s.ag : t.recG;
    t.recvUnit = t.repelled ? s.actorUnit : t.rec->unit;
    t.recv = btl_unit_at(t.recvUnit);
    t.targetUnit = t.rec->unit;
    // Mend: the record holds at most 32 entries.
    const int32_t entries = std::min<int32_t>(res.entryCount, 32);

    // 1. Result flags, kills and knock-downs.
    t.flags = sCalls.result_flags(t.recG + static_cast<GuestAddress>(offsetof(BtlAction, result)));
    // Only receivers on the other side count as kills. An actor killed by its own repelled hit is
    // on its own side and adds nothing.
    if (t.killed && t.recv && t.recv->side != s.actor->side) ++kills;
    // The last entry alone decides whether the target counts as knocked down. The entries > 0 test
    // keeps an empty result from indexing entry -1.
    if (entries > 0 && (res.entries[entries - 1].inflicted & kStatusDown)) {
      ++downs;
      downKinds |= res.hitKind;
    }
    // One killed or repelled target raises the linger from 30 to 45 for the whole action, and
    // later targets do not lower it again.
    if (t.killed || t.repelled) s.linger = 45;
    // 2. The gauge reset.
    put(sCalls.hp_ratio(t.recvUnit), s.own(1));
    // 3. The hit packet.
    Place hp;
    int32_t hitFlags;
    // A stopped hit takes the 0xC00 flags and a landed one 0x1000. A stopped hit also waits for
    // both the named packet and the sound, whatever the camera or the presentation bits say.
    if (t.blocked || t.repelled) {
      hitFlags = t.flags | 0xC00;
      hp = s.own(2, kBtlWaitUidGone, s.named, targetStart);
      hp.wait2Kind = kBtlWaitUidGone, hp.wait2On = s.sound;
    } else {
      hitFlags = t.flags | 0x1000;
      // The camera UID is still 0 at the first target, so only later targets of a multi action can
      // wait on it. Such a hit takes no targetStart, because the camera chain already spaces it.
      if (camera) {
        hp = s.own(2, kBtlWaitUidGone, camera);
      } else if (s.pres & kPresWaitEffect) {
        hp = s.own(2, kBtlWaitUidGone, s.effect, targetStart);
      } else {
        hp = s.own(2, kBtlWaitUidGone, s.named, targetStart);
        hp.wait2Kind = kBtlWaitUidGone, hp.wait2On = s.sound;
      }
    }
    // Without this presentation bit the hit packet is registered with owner 0 instead of the
    // action's UID.
    if (!(s.pres & kPresOwned)) hp.owner = 0;
    const uint64_t hit = put(sCalls.formation(s.state, s.actorUnit, t.recvUnit, 1, hitFlags), hp);
    s.lastHit = hit;
    if (t.blocked || t.repelled) {
      // Only a first target that repels without blocking gets a second formation, this time with
      // the landed-hit flags. The cue queue then waits on that second packet. Other stopped hits
      // create no cue queue packet.
      if (ti == 0 && t.repelled && !t.blocked) {
        Place sp = s.own(2, kBtlWaitUidRunning, hit, (s.pres & kPresRepelLater) ? 8 : 0);
        if (!(s.pres & kPresOwned)) sp.owner = 0;
        const uint64_t second = put(sCalls.formation(s.state, s.actorUnit, t.recvUnit, 1, t.flags | 0x1000), sp);
        put(sCalls.cue_queue(1), s.loose(1, kBtlWaitUidRunning, second));
      }
    } else {
      put(sCalls.cue_queue(1), s.loose(1, kBtlWaitUidRunning, hit));
    }
    // 4. Look-at.
    if (!s.noTarget) {
      // With noTarget clear, a look-at is made once at most: at the first target of a party action
      // of genus 2, toward the centre of the group's bounds.
      if (ti == 0 && party && s.genus == 2) {
        float centre[3] = {};
        sCalls.group_bounds(2, 0, centre, nullptr, nullptr, 1);
        put(sCalls.look_at_point(0, centre, 1), s.own(1, kBtlWaitUidRunning, hit));
      }
    } else {
      put(sCalls.look_at(0, t.recvUnit, 3), s.own(1, kBtlWaitUidRunning, hit));
      // When a repel makes the actor its own receiver there is nobody to turn the look to, so the
      // actor's look-at is switched off instead.
      if (t.recvUnit != s.actorUnit) put(sCalls.look_at(t.recvUnit, s.actorUnit, 0), s.own(1, kBtlWaitUidRunning, hit));
      else put(sCalls.look_at_off(s.actorUnit, 0), s.own(1, kBtlWaitUidRunning, hit));
      a->flagsA |= kBtlActALookAtReleased;
    }
    // 5. The camera on each receiver in turn.
    if (s.multi) {
      // multiDone lets the actor's return and the colour fades run once, at the first target
      // handled. An assist skips them but still gets the turn and the camera below.
      if (!s.assist && !multiDone) {
        const bool summon = s.semblanVariant && !s.item && !s.fusion;
        if (summon) put(sCalls.colour_fade(s.semblanUnit, 0, 0, 0, 4, 0), s.own(0, kBtlWaitUidRunning, hit));
        return_to_idle(s, s.own(1, kBtlWaitUidRunning, hit));
        put(sCalls.colour_fade(s.actorUnit, 0xFFFFFFFFu, 0, 0, 3, 0), s.own(1, kBtlWaitUidRunning, hit));
      }
      multiDone = true;
      if (t.recvUnit != s.actorUnit)
        put(sCalls.rotate_toward(t.recvUnit, s.actorUnit, 2), s.own(0, kBtlWaitUidRunning, hit));
      // The camera starts on this hit and ends on the query of the same hit plus a linger of 18.
      // The next target's hit waits until the camera is gone, which gives the chain hit, camera,
      // next hit, next camera.
      Place cp = s.own(0, kBtlWaitUidRunning, hit);
      cp.endKind = kBtlWaitUidQuery, cp.endOn = hit;
      cp.linger = 18;
      camera = put(sCalls.camera(t.receiverG, kCamExecRec), cp);
    }
    // 6. The repel formation on the target.
    uint64_t repelPacket = 0;
    // Repel and block effects share one start: the query of this hit when the presentation bit
    // asks for it, otherwise the running effect packet.
    const Place fxWait = (s.pres & kPresRepelOnQuery) ? s.own(1, kBtlWaitUidQuery, hit)
                                                      : s.own(1, kBtlWaitUidRunning, s.effect);
    if (t.repelled) {
      // The target may supply its own repel formation. An address of 0 falls back to the shared
      // one in slot 26.
      GuestAddress repel = sCalls.repel_formation(t.recG);
      if (!repel) repel = slot_state(kSlotRepel);
      // This formation plays on targetUnit, the unit that repelled, and not on recvUnit, which is
      // the actor here.
      repelPacket = put(sCalls.formation(repel, s.actorUnit, t.targetUnit, 1, 0), fxWait);
      cue(13, 2, 6, s.own(1, kBtlWaitUidRunning, repelPacket));
    }
    // 7. The block.
    if (t.blocked) {
      const uint64_t block = put(sCalls.formation(slot_state(kSlotBlock), s.actorUnit, t.recvUnit, 1, 0), fxWait);
      cue(12, 2, 7, s.own(1, kBtlWaitUidRunning, block));
      // Results and hit reports after a block start 10 later than the reaction they wait on.
      resultDelay = 10;
    }
    // 8. The entries.
    for (int32_t j = 0; j < entries; ++j) {
      const BtlResolution& e = res.entries[j];
      const bool lastEntry = j == entries - 1;
      const bool lastOfAll = lastEntry && ti == count - 1;
      // Entries of one target follow each other 7 apart: the first three start at 0, 7 and 14
      // after the hit's query. A repel with the later bit shifts them to 8, 15 and 22.
      int32_t rdelay = 7 * j;
      if (t.repelled && (s.pres & kPresRepelLater)) rdelay += 8;
      // This UID anchors the rest of the entry, so effects, results, messages and reports keep
      // their place relative to the reaction even when the hit itself is late.
      const uint64_t reaction =
          put(sCalls.anim(t.recvUnit, e.reaction, 0, 1.0f, 0), s.own(1, kBtlWaitUidQuery, hit, rdelay));
      s.lastReaction = reaction;
      // 8.2 The knock-down.
      if (lastEntry && (e.inflicted & kStatusDown) && !down_effects_suppressed(t.recv)) {
        int32_t slot = kSlotDownHit;
        if (s.noTarget) {
          slot = kSlotDownHitNoClass;
          // Only a casting variant that left a step packet makes the actor dash. The distance is
          // 100 times the receiver's formation scale, so a scale of 1.5 passes 150.
          if (s.stepPacket)
            put(sCalls.dash(s.actorUnit, t.recvUnit, 100.0f * sCalls.formation_scale(t.recvUnit), 0),
                s.own(0, kBtlWaitUidRunning, s.stepPacket));
        }
        put(sCalls.formation(slot_state(slot), s.actorUnit, t.recvUnit, 1, 0),
            s.own(2, kBtlWaitUidRunning, reaction, 1));
        // The second formation comes at 16, well after the first at 1, and is left out for a
        // target that this action kills.
        if (!t.killed)
          put(sCalls.formation(slot_state(kSlotDown), s.actorUnit, t.recvUnit, 1, 0),
              s.own(2, kBtlWaitUidRunning, reaction, 16));
        put(sCalls.wait_idle(t.recvUnit), s.own(1, kBtlWaitUidRunning, reaction));
      }
      // 8.3 The receiver turns toward the actor.
      const DatUnit* rd = dat_of(t.recvUnit);
      // A multi action has already queued its turn in step 5. Otherwise the receiver turns if it
      // has a reaction animation or stands on the other side, unless its data record already has
      // the down or dead bit.
      if (!s.multi && (e.reaction != -1 || (t.recv && t.recv->side != s.actor->side)) &&
          !(rd && (rd->badStatus & kStatusDownOrDead))) {
        // After a repel the turn is tied to the repel formation rather than to the reaction.
        Place tp = s.own(1, kBtlWaitUidRunning, t.repelled ? repelPacket : reaction);
        tp.detached = true;
        put(sCalls.rotate_toward(t.recvUnit, s.actorUnit, 2), tp);
      }
      // 8.4 The result, the buff clears and the turn bonus.
      const Place after = s.own(1, kBtlWaitUidRunning, reaction, resultDelay);
      put(sCalls.result(s.ag, t.receiverG, &e, res.outcome, res.hitKind), after);
      put(sCalls.record(t.recG), after);
      // The actor's own record is made once, at the last entry of the last target, while the
      // target's record follows each of its entries.
      if (lastOfAll) put(sCalls.record(s.ag), after);
      // The bonus belongs to the action and not to a hit, so it is queued only at the first entry
      // of the first target, and not for an action out of turn.
      if (j == 0 && ti == 0 && !(a->flagsA & kBtlActAOutOfTurn)) put(sCalls.turn_bonus(s.ag, a->result.turnBonus), after);
      // 8.5 The cast message.
      if (lastEntry) {
        Place cp = s.own(3, kBtlWaitUidRunning, reaction);
        cp.detached = true;
        // One message at most is shown per target, and the actor's own message goes before the
        // target's.
        if (a->result.messageId != 0) put(sCalls.cast_message(s.actorUnit, a->result.messageId), cp);
        else if (res.messageId != 0) put(sCalls.cast_message(t.targetUnit, res.messageId), cp);
      }
      // 8.6 The gauge back to the true value.
      Place shown = s.own(3, kBtlWaitUidRunning, reaction, resultDelay);
      shown.detached = true;
      // Only the first entry creates the counter, and only when it changes HP.
      if (j == 0 && e.hpDelta != 0) put(sCalls.counter(t.recvUnit, 0, 0), shown);
      // 8.7 Getting up.
      if (e.flags & kEntryGetsUp) {
        // A blank resolution that carries nothing but the cure, so this extra result removes the
        // down status without repeating the hit's HP change.
        BtlResolution up = cleared();
        up.cured = kStatusDown;
        const Place gp = s.own(1, kBtlWaitUidGone, reaction);
        put(sCalls.result(t.recG, t.recG, &up, kOutcomeHit, kHitNormal), gp);
        if (e.flags & kEntryGetUpAnim) put(sCalls.anim(t.targetUnit, 10, 0, 1.0f, 0), gp);
        put(sCalls.wait_idle(t.targetUnit), gp);
      }
      // 8.8 The battle's end and the actor's collapse.
      if (e.flags & kEntryEndsBattle) {
        // The outcome is written at once, while battleEnd makes ending queue the decided flag
        // later, after the last hit.
        if (w) w->outcome = 3;
        s.battleEnd = true;
      }
      if (e.flags & kEntryCollapse) s.collapse = true;
      // 8.9 The hit report.
      put(sCalls.popup(s.actorUnit, t.recvUnit, s.skill, res.outcome, res.hitKind, j, entries, &e), shown);
      // 8.10 The drain.
      if (e.drainHp > 0 || e.drainSp > 0) {
        BtlResolution d = cleared();
        d.hpDelta = e.drainHp;
        d.spDelta = e.drainSp;
        // The drain follows 43 after the shown result: 43 after the reaction normally, 53 when a
        // block has set resultDelay to 10.
        const Place dp = s.own(1, kBtlWaitUidGone, reaction, resultDelay + 43);
        const Place dr = s.own(3, kBtlWaitUidGone, reaction, resultDelay + 43);
        put(sCalls.result(s.ag, s.ag, &d, kOutcomeHit, kHitNormal), dp);
        put(sCalls.popup(s.actorUnit, s.actorUnit, -1, kOutcomeHit, kHitNormal, j, entries, &d), dr);
        if (e.drainHp != 0) {
          // The gauge reset is needed once per target, so later draining entries only add their
          // counter.
          if (j == 0) put(sCalls.hp_ratio(s.actorUnit), dp);
          put(sCalls.counter(s.actorUnit, 0, 0), dr);
        }
      }
    }
    // 9.
    s.endTime = std::max(s.endTime, 7 * entries);
    // Moves the next target's hit back by the script's spacing, so a targetDelay of 5 gives starts
    // of 0, 5 and 10.
    targetStart += s.targetDelay;
  }

  // The support comment or the actor's voice line.
  const Place said = s.own(1, kBtlWaitUidRunning, s.lastReaction, s.endTime);
  // Voice lines are placed loose and comments owned, with the same wait and delay.
  const Place saidLoose = s.loose(1, kBtlWaitUidRunning, s.lastReaction, s.endTime);
  // A comment index stored in the result wins over the choices below, which are tried in order and
  // stop at the first match.
  if (a->result.commentIndex != -1) {
    put(sCalls.comment(s.ag, a->result.commentIndex, 0, 0, 0), said);
  } else if (kills == 0) {
    // Knock-downs are mentioned only without kills and when the low two bits of the turn bonus
    // equal 1. downKinds hands over the hit kinds of the downed targets, joined by OR.
    if (downs >= 1 && (a->result.turnBonus & 3) == 1) {
      put(sCalls.comment(s.ag, 23, downKinds, 0, 0), said);
    } else if (party && s.actor->charId == 1 && s.noTarget && sCalls.support(s.ag) && !sCalls.revives(s.ag)) {
      put(sCalls.voice(s.ag, 17, static_cast<int32_t>(a->command.targets[0]), 0), saidLoose);
    } else if (sCalls.damaged(s.ag)) {
      put(sCalls.voice(s.ag, 14, 0, 0), saidLoose);
    } else if (sCalls.nullified(s.ag) == 1 && sCalls.any_repelled(s.ag) == 0 && !s.collapse) {
      DatUnit* dat = dat_of(s.actorUnit);
      put(sCalls.voice(s.ag, 15, dat ? sCalls.skill_attribute(dat, s.skill) : 0, 0), saidLoose);
    }
  } else if (party) {
    // A kill by the other side brings no line here. For the party the tests run from left to
    // right, so the random number is drawn only without extra turns and for a charId other than 1,
    // and the formation check is reached only by a roll below 50.
    const int32_t living = sCalls.count_living(2, kStatusDead);
    if (a->extraTurns != 0 || s.actor->charId == 1 || sCalls.rand(100) >= 50 ||
        btlActionCounterEndsFormation(s.ag, static_cast<int16_t>(living), static_cast<int16_t>(kills)))
      put(sCalls.comment(s.ag, 22, kills, 0, 0), said);
    else
      put(sCalls.voice(s.ag, 13, kills, 0), saidLoose);
  }
}

// Must run after results, because its packets wait on lastHit and its branches read linger,
// collapse and battleEnd.
void ending(Skill& s) {
  const bool party = s.actor->side == kBtlSideParty;
  const bool tableFlag = enemy_table_flag(s.actor);
  // The actor's return to idle, after the last hit's query.
  auto ret_place = [&](uint8_t kind, uint64_t on) {
    // For the party the linger becomes the start delay. Other units start at 8 and carry the
    // linger on the packet: with 45, the party returns 45 after the wait and an enemy starts at 8
    // and lingers 45.
    Place p = s.own(1, kind, on, party ? s.linger : 8);
    if (!party) p.linger = s.linger;
    return p;
  };
  auto make_return = [&](uint8_t kind, uint64_t on) {
    // An enemy with the table flag plays no return animation and only waits until it is idle.
    if (tableFlag) return put(sCalls.wait_idle(s.actorUnit), s.own(1, kind, on, s.linger));
    return return_to_idle(s, ret_place(kind, on));
  };
  uint64_t closeAnchor;
  if (!s.collapse) {
    closeAnchor = make_return(kBtlWaitUidQuery, s.lastHit);
  } else {
    uint64_t cam = 0;
    // After a multi action the camera first goes to the actor, and the collapse result then waits
    // for that camera to be gone.
    if (s.multi) cam = put(sCalls.camera(s.ag, kCamExecOne), s.own(0, kBtlWaitUidQuery, s.lastHit, 24));
    BtlResolution r = cleared();
    const DatUnit* d = dat_of(s.actorUnit);
    // A party member is brought down to 1 HP and not killed: with 250 HP the change is -249. An
    // actor of the other side gets the dead status instead.
    if (party) r.hpDelta = 1 - (d ? d->hp : 0);
    else r.inflicted = kStatusDead;
    const Place rp = s.multi ? s.own(1, kBtlWaitUidGone, cam) : s.own(1, kBtlWaitUidQuery, s.lastHit);
    const uint64_t self = put(sCalls.result(s.ag, s.ag, &r, kOutcomeHit, kHitNormal), rp);
    if (party) {
      Place hp = s.own(3, kBtlWaitUidGone, self);
      hp.detached = true;
      put(sCalls.popup(s.actorUnit, s.actorUnit, -1, 0, 0, 0, 1, &r), hp);
      put(sCalls.counter(s.actorUnit, 0, 0), hp);
    }
    closeAnchor = make_return(kBtlWaitUidGone, self);
    if (!party) {
      const Place after = s.own(1, kBtlWaitUidGone, self);
      // The return packet above is still queued, but the closing fades now wait on this 60-long
      // timer instead.
      if (s.actor->options & kUnitOptNoDeathFade) {
        // The option replaces the collapse effects by a linger.
        closeAnchor = put(sCalls.timer(), s.own(1, kBtlWaitUidGone, self, 60));
      } else {
        put(sCalls.colour_fade(s.actorUnit, 0xFFFFFFu, 6, 0, 4, 0), after);
        put(sCalls.formation(slot_state(kSlotEnemyDeath), s.actorUnit, s.actorUnit, 0, 0),
            s.own(2, kBtlWaitUidGone, self));
        cue(10, 2, 8, after);
        // Choice: "marked hidden" is the option the death fade skips on, so the DEAD state does
        // not fade the unit a second time.
        s.actor->options |= kUnitOptNoDeathFade;
      }
    }
  }
  // 3. The closing fades.
  Place close = s.own(1, kBtlWaitUidGone, closeAnchor);
  // Detached, so these packets are not counted like the others.
  close.detached = true;
  put(sCalls.timing(16), close);
  put(sCalls.screen_fade(16, s.battleEnd ? 2 : 0), close);
  put(sCalls.colour_fade_all(16), close);
  // This one waits on the last hit and not on closeAnchor, so the units can fade in before the
  // actor has returned.
  Place in = s.own(0, kBtlWaitUidGone, s.lastHit);
  in.detached = true;
  put(sCalls.fade_in(8), in);
  // 4. The summon's and the fusion's last camera and the Semblan's leave.
  const bool summon = s.semblanVariant && !s.item && !s.fusion;
  if (s.semblanVariant && !s.item) {  // the summon and the fusion spell
    if (s.single) put(sCalls.camera(s.ag, kCamExecPs), s.own(0, kBtlWaitUidRunning, s.stepPacket));
    else if (!(s.pres & kPresNoStep))
      put(sCalls.camera(s.ag, party ? kCamExecPc : kCamExecEc), s.own(0, kBtlWaitUidRunning, s.stepPacket));
    // When the battle ends here, the actor's colour is not brought back.
    if (!s.battleEnd) put(sCalls.colour_fade(s.actorUnit, 0xFFFFFFFFu, 0, 12, 3, 0), s.own(1, kBtlWaitUidQuery, s.lastHit));
    if (summon) {
      const int32_t delay = sCalls.physical(s.skill) && s.noTarget ? 7 : 15;
      const uint64_t fade =
          put(sCalls.colour_fade(s.semblanUnit, 0xFFFFFFu, 8, 0, 4, 0), s.own(1, kBtlWaitUidQuery, s.lastHit, delay));
      put(sCalls.play_for(slot_state(kSlotSemblanLeave), s.semblanUnit, s.summonImpact, 0, 0x2100),
          s.own(2, kBtlWaitUidGone, s.summonAnimPacket));
      // Waits one step past the end of the fade, so the resources stay in place while the Semblan
      // is still fading out.
      put(sCalls.res_release(s.semblanUnit), s.own(1, kBtlWaitUidGone, fade, 1));
    }
  }
  // 5. The battle is decided.
  if (s.battleEnd) put(sCalls.set_flags(kBtlFlagDecided), s.own(1, kBtlWaitUidGone, s.lastHit, 12));
}

}  // namespace btl_skill
