// The ATTACK action state. One update turns the results that READY resolved into the first
// target's record into a graph of packets: every swing, reaction, effect, sound, camera, gauge
// step and result packet at once, chained by start waits on each other's UIDs and by start
// delays in frames, then hands the action to PACKET (or BAD DAMAGE), which waits for the packets
// the action owns. Console float rules for the gauge share and the linger.
#include "Battle/btl_action_attack.h"

#include <algorithm>
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_action_turn.h"
#include "Battle/btl_boss_enc.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_table.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_unit_lookat.h"
#include "Battle/btl_unit_motion.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "platform/runtime/ee_float.h"

namespace {

// The outcome is tested with &, as a set of bits, while kOutcomeHit is passed as a plain value to
// the result packets that this state makes up itself.
constexpr int16_t kOutcomeHit = 1, kOutcomeMiss = 4, kOutcomeBlocked = 0x400;
// The mask 6 joins hit kinds 2 (critical) and 4 (weak), so either one makes an attack heavy by
// kind.
constexpr int16_t kHitNormal = 1, kHitHeavyKinds = 6;
constexpr uint32_t kStatusDown = 0x100000, kStatusDead = 0x80000;
constexpr uint16_t kEntryGetsUp = 0x1, kEntryGetUpAnim = 0x2, kEntryStumble = 0x4;
constexpr uint32_t kFlagGaugeShare = 0x10, kFlagResetsPending = 0x400000;
// In terms of the kBtlReset bits, 0xE is formation, camera and crossfade; 0xF adds the idle reset
// for an actor that stumbles.
constexpr uint16_t kResetsKnockDown = 0xE, kResetsStumble = 0xF;
constexpr uint16_t kCamShort = 10, kCamLong = 11, kCamDownP = 12, kCamDownE = 13, kCamSlip = 14, kCamComb = 15;
constexpr int32_t kAnimSwing = 4, kAnimSwing2 = 5, kAnimSwing3 = 6, kAnimGetUp = 10, kAnimStumble = 11;
constexpr float kQuickSpeed = 1.75f, kHeavyShare = 0.8f, kLingerShare = 0.8f, kDashDistance = 400.0f;
// Effect formation slots of the battle work.
constexpr int32_t kSlotHitSpark = 10, kSlotCombo = 12, kSlotHeavyFinish = 13, kSlotRepel = 26, kSlotBlock = 27,
                  kSlotStumbleDust = 51, kSlotDownDust = 52, kSlotStumble = 53;
constexpr int32_t kSlotCount = 60;

// Calls into the other battle modules for packets, look-ups and random rolls go through this
// table, so replacing it redirects the choreography without touching the code below.
BtlActionAttackCalls sCalls = btlActionAttackDefaultCalls();

GuestAddress g(const BtlAction* a) { return qz_h2g(a); }
BtlUnit* unit_of(const BtlAction* a) { return a ? btl_unit_at(a->unit) : nullptr; }
DatUnit* dat_of(const BtlUnit* u) { return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }

// A packet's placement: list, owner, one start wait, start delay, end linger, counted or detached.
struct Place {
  // As used here, list 0 takes cameras, the dash and the actor's opening turn, list 1 animations,
  // sounds, voices and results, list 2 most effects, and list 3 the gauge, messages and popups.
  uint8_t list = 1;
  // An owner of 0 leaves the packet out of the set that the action later waits for, so it may
  // outlast the action's turn.
  uint64_t owner = 0;
  // Kind 0 writes no wait at all, and waitOn is then ignored.
  uint8_t waitKind = 0;
  uint64_t waitOn = 0;
  int32_t delay = 0;
  int32_t linger = -1;  // -1 keeps the creator's
  bool detached = false;
};

// Fills in the placement before registering, then returns the packet's UID, which is what later
// packets wait on. Only start wait 0 is written, so a packet that needs two conditions must wait
// on another packet that already carries one of them.
uint64_t put(BtlPacket* p, const Place& at) {
  if (!p) return 0;  // a creator still without a body gives no packet and the UID 0
  if (at.waitKind) p->startWaits[0] = {at.waitKind, {}, at.waitOn};
  p->startDelay = static_cast<int16_t>(at.delay);
  if (at.linger >= 0) p->linger = static_cast<int16_t>(at.linger);
  if (at.detached) p->flags = static_cast<uint8_t>(p->flags & ~kBtlPacketCounted);
  p->actionUid = at.owner;
  return btlPacketRegister(p, at.list);
}

// Swing timing entry n of a table (u16 frames, i8 blend, one byte); the "whole animation" entry
// when the table is missing.
struct Timing {
  // 0xFFFF asks for the whole animation and a blend of -1 asks for the default of 4 frames; build
  // tests for both values.
  uint16_t frames = 0xFFFF;
  int8_t blend = -1;
};
// Entries are 4 bytes apart: entry 1 has its frames at table + 4 and its blend at table + 6.
Timing timing_at(GuestAddress table, int32_t n) {
  Timing t;
  if (!table) return t;  // Mend: no table loaded, every swing runs its whole animation
  std::memcpy(&t.frames, qz_g2h(table + 4u * static_cast<uint32_t>(n)), 2);
  t.blend = static_cast<int8_t>(*qz_guest_ptr<uint8_t>(table + 4u * static_cast<uint32_t>(n) + 2));
  return t;
}
// A row is 8 bytes, two timing entries. That serves up to three swings, because build runs the
// last swing for its whole animation and ignores its entry. The enemy table is at a fixed address,
// whereas the hero and member words hold the address of their table, or 0 when there is none.
GuestAddress timing_table(const BtlUnit* actor, int32_t weaponType) {
  if (actor->side != kBtlSideParty) return kBtlEnemySwingTiming;
  if (actor->charId == 1) {
    const GuestAddress t = qz_guest_read32(kBtlHeroSwingWord);
    return t ? t + 8u * static_cast<uint32_t>(weaponType) : 0;
  }
  // Member rows are indexed from character 2: character 3 gives t + 24 - 16, the second row.
  const GuestAddress t = qz_guest_read32(kBtlMemberSwingWord);
  // Mend: the member table starts at character 2; a lower id has no row.
  return t && actor->charId >= 2 ? t + 8u * actor->charId - 16u : 0;
}

// The formation state of effect slot k (0 outside the 60 slots: a mend, a negative slot plays nothing).
GuestAddress slot_state(int32_t k) {
  const BtlWork* w = btlWork();
  return w && k >= 0 && k < kSlotCount ? w->formationSlots[k] : 0;
}

struct Cue {
  int32_t slot = -1, set = 0, sequence = 0;
};

// Everything one build of the choreography reads and keeps.
struct Attack {
  BtlAction* a;
  BtlAction* target;    // the target record
  BtlAction* receiver;  // the target record, or the actor when repelled
  GuestAddress actorG, targetG, receiverG;
  BtlUnit* actor;
  GuestAddress actorUnit, targetUnit, recvUnit;
  BtlUnit* recv;
  uint64_t uid;
  uint16_t skill;
  // quick comes from the action's flag, heavyByKind from the hit kind alone, heavy also counts a
  // knock-down in entry 0, and full means the swing count reaches the weapon's own.
  bool quick, heavy, heavyByKind, ranged, repelled, killed, full;
  int16_t outcome, hitKind;
  int32_t entries, swings;
  // HP change for one swing, taken from entry 0 only; it drives the gauge steps shown before the
  // final hit.
  float share;
  float speed;
  int32_t weaponType;
  GuestAddress timing;
  // Effect slots from effect_formations; a negative one means that effect is not played.
  int16_t fSwing, fHeavy, fFinishLight, fFinishHeavy;
};

// For packets that must finish before the action leaves PACKET: they carry the action's UID.
Place owned(uint8_t list, const Attack& t) {
  Place p;
  p.list = list;
  p.owner = t.uid;
  return p;
}
// For packets that nothing has to wait for, such as sparks and most voices; the owner stays 0.
Place loose(uint8_t list) {
  Place p;
  p.list = list;
  return p;
}
// Changes p in place and returns it. The two helpers below return by value, so their local Place
// is copied out before it dies.
Place& after(Place& p, uint8_t kind, uint64_t uid, int32_t delay = 0) {
  p.waitKind = kind;
  p.waitOn = uid;
  p.delay = delay;
  return p;
}
Place owned_after(uint8_t list, const Attack& t, uint8_t kind, uint64_t uid, int32_t delay = 0) {
  Place p = owned(list, t);
  return after(p, kind, uid, delay);
}
Place loose_after(uint8_t list, uint8_t kind, uint64_t uid, int32_t delay = 0) {
  Place p = loose(list);
  return after(p, kind, uid, delay);
}

// A formation of effect slot k (or a given state) played on unit `on`, directed at `other`.
uint64_t play_on(GuestAddress state, GuestAddress on, GuestAddress other, const Place& at) {
  // The creator takes the other unit before the unit the effect plays on, the reverse of this
  // function's own order.
  return put(sCalls.formation(state, other, on, 1, 0), at);
}
// For a repelled attack the receiver is the actor, so the effect is then directed at the target
// instead.
GuestAddress other_of(const Attack& t, GuestAddress on) { return on == t.actorUnit ? t.targetUnit : t.actorUnit; }

bool knocks_down(const BtlResolution& r) { return (r.inflicted & kStatusDown) != 0; }

// Choice of swing animation m for swing s of entry e, its hits and impact pattern.
struct Swing {
  int32_t anim = kAnimSwing;
  int32_t hits = 1;
  int32_t firstImpact = 0;
  int32_t interval = 0;
  // When this is 0, hits are spaced by interval; otherwise by the differences between neighbouring
  // list values.
  GuestAddress list = 0;  // impact frames (i16), 0 none
  Cue sound;              // the pending swing sound
};
// There is no bounds check here: the list must hold one value for each hit, and callers keep k
// below the hit count.
int16_t impact_at(GuestAddress list, int32_t k) {
  int16_t v;
  std::memcpy(&v, qz_g2h(list + 2u * static_cast<uint32_t>(k)), 2);
  return v;
}

// The order of the cases matters: a stumble overrides everything, then an enemy asks the boss
// hook, then weapon type 7 goes by its weapon byte, and only the remaining party weapons use the
// swing table and its replacements on a miss.
Swing choose_swing(const Attack& t, const BtlResolution& e, int32_t s) {
  Swing w;
  DatUnit* dat = dat_of(t.actor);
  if (e.flags & kEntryStumble) {
    w.anim = kAnimStumble;
  } else if (t.actor->side != kBtlSideParty) {
    // -1 from the hook means it has no special swing, so the plain one is used.
    const int32_t m = sCalls.boss_swing(t.actorUnit, t.skill);
    w.anim = m == -1 ? kAnimSwing : m;
  } else if (t.weaponType == 7) {
    // Byte 2 gives animation 5 with sound 13, byte 3 gives animation 6 with sound 14, and any
    // other value gives animation 4 with sound 12.
    const int32_t b = dat ? sCalls.weapon_byte(dat) : 0;
    w.anim = b == 2 ? kAnimSwing2 : b == 3 ? kAnimSwing3 : kAnimSwing;
    w.sound = {12, 2, b == 2 ? 13 : b == 3 ? 14 : 12};
  } else {
    const GuestAddress table = qz_guest_read32(kBtlSwingAnimTableWord);
    // Mend: without the swing table a party member swings the plain attack.
    w.anim = table ? *qz_guest_ptr<uint8_t>(table + 24u + 3u * static_cast<uint32_t>(t.weaponType) +
                                              static_cast<uint32_t>(s))
                   : kAnimSwing;
    // On a miss these characters swap the table's animation for a fixed one; everyone else keeps
    // the table's choice.
    if (t.outcome & kOutcomeMiss) {
      const uint16_t c = t.actor->charId;
      if (c == 7 || c == 8) w.anim = kAnimSwing2;
      else if (c == 4) w.anim = kAnimSwing3;
      else if (c == 1 && t.weaponType == 3) w.anim = kAnimSwing2;
    }
  }
  // Only animations 4 to 6 have impact data. Any other, such as the stumble, counts as one hit
  // whose impact is placed at the animation's frame count.
  if (w.anim >= kAnimSwing && w.anim <= kAnimSwing3) {
    w.list = sCalls.impact_list(t.actor, w.anim);
    w.hits = sCalls.hits(t.actor, w.anim);
    if (w.list) {
      w.firstImpact = impact_at(w.list, 0);
    } else {
      w.interval = sCalls.hit_interval(t.actor, w.anim);
      w.firstImpact = sCalls.anim_frames(t.actor, w.anim, t.speed);
    }
  } else {
    w.firstImpact = sCalls.anim_frames(t.actor, w.anim, t.speed);
  }
  return w;
}

uint64_t cue(const Cue& c, const Place& at) { return put(sCalls.channel_cue(c.slot, c.set, c.sequence), at); }

// The hit sound of hit k of swing s (slot -1: none).
Cue hit_sound(const Attack& t, int32_t s, bool lastHit) {
  // Enemies share one sound. For the party, certain characters' closing hits override the weapon's
  // sound, so that test has to come before the table look-up; a negative table value means
  // silence.
  if (t.actor->side != kBtlSideParty) return {10, 0, 0};
  const uint16_t c = t.actor->charId;
  if (lastHit && (((c == 8 || c == 9) && s == 1) || (c == 4 && s == 2))) return {10, 0, 4};
  DatUnit* dat = dat_of(t.actor);
  const int32_t weapon = dat ? sCalls.weapon_id(dat) : -1;
  if (weapon < 0) return {};  // Mend: no weapon, no row of the table
  int16_t id;
  std::memcpy(&id, qz_g2h(kBtlHitSoundTable + 2u * static_cast<uint32_t>(weapon)), 2);
  if (id < 0) return {};
  return {10, 0, id};
}

BtlResolution cleared() {
  BtlResolution r;
  btlActionResolutionReset(&r);
  return r;
}

// Lays out the whole attack on one time line. Each swing starts at an absolute delay, the sum of
// the spans before it, while effects and reactions hang on the UID of their swing or reaction.
// With spans of 34 and 40 frames, the swings start at 0 and 34 and the next entry's first swing at
// 74.
void build(Attack& t) {
  BtlWork* w = btlWork();
  const BtlResultBlock& res = t.target->result;
  // The first reaction of the whole attack anchors getting up; the latest one anchors the results
  // of the current entry.
  uint64_t firstReaction = 0, lastReaction = 0;
  int32_t total = 0, linger = 0, resultDelay = 0;
  float accumulated = 0.0f;
  // A swing sound waits here until the next hit's reaction exists, so it sounds on contact and not
  // when the swing starts.
  Cue pending;

  for (int32_t i = 0; i < t.entries; ++i) {
    const BtlResolution& e = res.entries[i];
    const bool last = i == t.entries - 1;
    const bool down = knocks_down(e);
    int32_t blend = 4;
    for (int32_t s = 0; s < t.swings; ++s) {
      const bool lastSwing = s == t.swings - 1;
      const bool first = i == 0 && s == 0;
      Swing sw = choose_swing(t, e, s);
      if (sw.sound.slot >= 0) pending = sw.sound;
      const int32_t m = sw.anim;
      // The swing has no start wait, only the running total as its delay, which keeps the swings
      // in sequence.
      const uint64_t swing =
          put(sCalls.anim(t.actorUnit, static_cast<int16_t>(m), static_cast<int16_t>(blend), t.speed,
                          m == kAnimStumble ? 2 : 0),
              [&] {
                Place p = owned(1, t);
                p.delay = total;
                return p;
              }());
      // Opening shot of a heavy attack. A party actor gets a dash and a camera only when the
      // target goes down; a party heavy hit without a knock-down sets no camera here. An enemy
      // actor always gets one, chosen by knock-down and then by range.
      if (first && !t.quick && t.heavy) {
        if (t.actor->side == kBtlSideParty) {
          if (down) {
            put(sCalls.dash(t.actorUnit, t.targetUnit, kDashDistance, 3),
                owned_after(0, t, kBtlWaitUidRunning, swing));
            put(sCalls.camera(t.actorG, kCamDownP), owned_after(0, t, kBtlWaitUidRunning, swing));
          }
        } else if (down) {
          put(sCalls.camera(t.actorG, kCamDownE), owned_after(0, t, kBtlWaitUidRunning, swing));
          // The flag and the bits are raised together, so that a later flush knows both that
          // resets are due and which ones.
          if (w) {
            w->flags |= kFlagResetsPending;
            w->pendingResets |= kResetsKnockDown;
          }
        } else {
          put(sCalls.camera(t.actorG, t.ranged ? kCamLong : kCamShort), owned_after(0, t, kBtlWaitUidRunning, swing));
        }
      }
      if (t.fSwing >= 0)
        put(sCalls.formation(slot_state(t.fSwing), t.actorUnit, t.targetUnit, 0, 0),
            loose_after(2, kBtlWaitUidRunning, swing));
      // Mend: in the console's wrapping 32-bit add (a swing's first impact may be the largest word).
      int32_t impact = btl_boss_enc::add_frames(blend, sw.firstImpact);
      // The camera cuts in 15 frames before the impact. Taking the maximum first keeps the delay
      // from going negative: impact 16 gives 1, impact 10 gives 0.
      if (first && !t.quick && !t.ranged && !t.heavy && !down)
        put(sCalls.camera(t.actorG, kCamShort), owned_after(0, t, kBtlWaitUidRunning, swing, std::max(impact, 15) - 15));
      const Timing tm = timing_at(t.timing, s);
      // The span is the time until the next swing starts. The last swing, or one whose timing says
      // 0xFFFF, runs its full animation; the others are cut off at the table's frame count. The
      // blend-in is added in both cases.
      int32_t span;
      // Mend: in the console's wrapping 32-bit add (a model's frame count may be the largest word).
      if (lastSwing || tm.frames == 0xFFFF) span = btl_boss_enc::add_frames(blend, sCalls.model_frames(t.actorUnit, m, t.speed));
      else span = btl_boss_enc::add_frames(blend, tm.frames);
      total += span;
      // This blend belongs to the next swing, which is why the last swing puts it back to 4 for
      // the next entry.
      blend = lastSwing ? 4 : (tm.blend == -1 ? 4 : tm.blend);
      // Four fifths of the follow-through after the impact. Span 40 and impact 16 leave 24 frames,
      // so linger is 19, or 31 with the 12 added for a kill or a repel. The last swing's value
      // ends up on the entry's result packet.
      linger = span > impact ? qzpc_ee_ftoi(static_cast<float>(span - impact) * kLingerShare) : 0;
      if (t.killed || t.repelled) linger += 12;
      // A blocked or repelled swing makes contact once, however many hits its animation has.
      const int32_t hitCount = (t.outcome & kOutcomeBlocked) || t.repelled ? 1 : sw.hits;
      bool showHits = !(t.outcome & kOutcomeBlocked) && !(t.outcome & kOutcomeMiss);

      // The actor trips: the entry's usual hit effects are replaced by a fall that the actor
      // inflicts on itself.
      if (e.flags & kEntryStumble) {
        const int32_t f = sCalls.second_key(t.actor, m, t.speed);
        // The dust and the party's slip camera start 6 frames ahead of the impact, clamped at 0.
        const int32_t d = std::max(impact, 6) - 6;
        if (t.actor->side == kBtlSideParty)
          put(sCalls.camera(t.actorG, kCamSlip), owned_after(0, t, kBtlWaitUidGone, swing, d));
        cue({12, 2, 9}, owned_after(1, t, kBtlWaitUidGone, swing, std::max(f, 8) - 8));
        play_on(slot_state(kSlotStumble), t.actorUnit, t.targetUnit, owned_after(2, t, kBtlWaitUidGone, swing, f));
        play_on(slot_state(kSlotStumbleDust), t.actorUnit, t.targetUnit, owned_after(2, t, kBtlWaitUidGone, swing, d));
        // The fall is a made-up result with only the down status, and the actor is both its source
        // and its receiver.
        BtlResolution fall = cleared();
        fall.inflicted = kStatusDown;
        // The fall lands after three quarters of the span: for 40 frames, 40 - 10 = 30.
        const int16_t span16 = static_cast<int16_t>(span);
        const uint64_t fell = put(sCalls.result(t.actorG, t.actorG, &fall, kOutcomeHit, kHitNormal),
                                  owned_after(1, t, kBtlWaitUidGone, swing, span16 - (span16 >> 2)));
        if (!t.quick && t.actor->side == kBtlSideEnemy)
          put(sCalls.comment(t.targetG, 24, 0, 0, 0), owned_after(1, t, kBtlWaitUidGone, fell));
        // The timer stands in for the end of the swing plus 12 frames, giving the voice below a
        // single packet to wait on.
        Place tp = owned_after(1, t, kBtlWaitUidRunning, swing, span);
        tp.linger = 12;
        const uint64_t timer = put(sCalls.timer(), tp);
        if (!t.quick) put(sCalls.voice(t.actorG, 10, 0, 0), loose_after(1, kBtlWaitUidGone, timer));
        if (w) {
          w->flags |= kFlagResetsPending;
          w->pendingResets |= kResetsStumble;
        }
        // Turns off sparks, hit sounds and finishers in the hit loop; the reaction itself is still
        // made.
        showHits = false;
      }

      for (int32_t k = 0; k < hitCount; ++k) {
        const bool lastHit = k == hitCount - 1;
        const bool final = lastHit && lastSwing;
        int32_t anim = e.reaction;
        // Reactions 18 and 8 are kept for the very last hit of the entry; earlier hits play
        // reaction 2 instead.
        if ((anim == 18 || anim == 8) && !final) anim = 2;
        // Reactions 22 and -3 begin 6 frames early: with impact 16 they start at 10 and the others
        // at 16. A repel moves either 5 frames later.
        int32_t rdelay = anim == 22 || anim == -3 ? std::max(impact, 6) - 6 : impact;
        if (t.repelled) rdelay += 5;
        const uint64_t reaction = put(sCalls.anim(t.recvUnit, static_cast<int16_t>(anim), 0, 1.0f, 0),
                                      owned_after(1, t, kBtlWaitUidGone, swing, rdelay));
        lastReaction = reaction;
        if (first && k == 0) firstReaction = reaction;
        if ((t.outcome & kOutcomeMiss) && !(e.flags & kEntryStumble) && !t.quick)
          put(sCalls.voice(t.actorG, 24, 0, 0), loose_after(1, kBtlWaitUidRunning, reaction));
        // Gauge steps for the hits before the last. With a share of -30 and two hits, the first
        // swing brings the sum to -15 and then -30. If the battle flag is off, the sum is not
        // advanced.
        if (!final) {
          if (w && (w->flags & kFlagGaugeShare))
            accumulated = qzpc_ee_add(accumulated, qzpc_ee_div(t.share, static_cast<float>(hitCount)));
          Place gp = owned_after(3, t, kBtlWaitUidRunning, reaction);
          gp.detached = true;
          put(sCalls.counter(t.recvUnit, 0, qzpc_ee_ftoi(accumulated)), gp);
        }
        if (t.repelled) {
          // The target may have a repel effect of its own; the shared slot is the fallback. It
          // plays on the target, directed at the actor, while the reaction above plays on the
          // actor.
          GuestAddress repel = sCalls.repel_formation(t.targetG);
          if (!repel) repel = slot_state(kSlotRepel);
          play_on(repel, t.targetUnit, t.actorUnit, loose_after(1, kBtlWaitUidGone, swing, impact + 5));
          cue({13, 2, 6}, loose_after(1, kBtlWaitUidGone, swing, impact + 5));
        }
        if (t.outcome & kOutcomeBlocked) {
          play_on(slot_state(kSlotBlock), t.recvUnit, other_of(t, t.recvUnit), loose_after(1, kBtlWaitUidRunning, reaction));
          cue({12, 2, 7}, loose_after(1, kBtlWaitUidRunning, reaction));
          // Stays set for the rest of the build, so the result, records and popup come 10 frames
          // after the reaction.
          resultDelay = 10;
        }
        // Clearing the sound after use makes a swing heard once, even when it has several hits.
        if (pending.slot >= 0) {
          cue(pending, loose_after(1, kBtlWaitUidRunning, reaction));
          pending = {};
        }
        if (showHits) {
          const GuestAddress other = other_of(t, t.recvUnit);
          // The big finisher needs the last hit, a heavy attack and the full number of swings.
          // Otherwise, each contact after the entry's first gets the combo effect.
          if (final && t.heavy && t.full) {
            play_on(slot_state(kSlotHeavyFinish), t.recvUnit, other, owned_after(2, t, kBtlWaitUidRunning, reaction));
          } else if (t.swings > 1 && (k != 0 || s != 0)) {
            play_on(slot_state(kSlotCombo), t.recvUnit, other, loose_after(2, kBtlWaitUidRunning, reaction));
            if (!t.heavy) put(sCalls.camera(t.actorG, kCamComb), loose_after(0, kBtlWaitUidRunning, reaction));
          }
          if (t.fSwing >= 0)
            play_on(slot_state(t.fSwing), t.recvUnit, other, loose_after(2, kBtlWaitUidRunning, reaction));
          const Cue hs = hit_sound(t, s, lastHit);
          if (hs.slot >= 0) cue(hs, loose_after(1, kBtlWaitUidRunning, reaction));
          play_on(slot_state(kSlotHitSpark), t.recvUnit, other, loose_after(2, kBtlWaitUidRunning, reaction));
          if (final) {
            if (t.heavyByKind) {
              if (t.fHeavy >= 0)
                play_on(slot_state(t.fHeavy), t.recvUnit, other, loose_after(2, kBtlWaitUidRunning, reaction));
              cue({12, 0, 9}, loose_after(1, kBtlWaitUidRunning, reaction));
            }
            const int16_t finish = t.heavyByKind ? t.fFinishHeavy : t.fFinishLight;
            // A light finisher needs at least two swings or a ranged party attacker; a heavy one
            // has no such condition.
            const bool lightAllowed = t.swings >= 2 || (t.actor->side == kBtlSideParty && t.ranged);
            if (finish >= 0 && (t.heavyByKind || lightAllowed))
              play_on(slot_state(finish), t.recvUnit, other, loose_after(2, kBtlWaitUidRunning, reaction));
          }
        }
        // The target is turned towards the actor again at each hit; the packet is detached so that
        // it is not counted.
        Place turn = owned_after(1, t, kBtlWaitUidRunning, lastReaction);
        turn.detached = true;
        put(sCalls.rotate_toward(t.targetUnit, t.actorUnit, 2), turn);
        if (!lastHit) {
          // Works out the gap to the next hit. Impacts 12 and 20 give a step of 8; at quick speed
          // that is 8 / 1.75, cut to 4, so impact 16 moves to 20.
          int32_t step = sw.list ? impact_at(sw.list, k + 1) - impact_at(sw.list, k) : sw.interval;
          if (t.speed != 1.0f) step = qzpc_ee_ftoi(qzpc_ee_div(static_cast<float>(step), t.speed));
          impact += step;
          // Time spent reaching the next hit comes off the follow-through, never below 0: 19 less
          // 4 leaves 15.
          linger = step < linger ? linger - step : 0;
        }
      }
    }

    // The results of entry i.
    if (!t.quick && down) {
      // A knocked-down receiver slides back one frame after the reaction. The dust and the wait
      // for its idle animation hang on this packet, and a killed receiver raises no dust.
      Place kp = owned_after(1, t, kBtlWaitUidRunning, lastReaction, 1);
      kp.linger = 12;
      const uint64_t kb = put(sCalls.backstep(t.recvUnit, 16), kp);
      if (!t.killed)
        play_on(slot_state(kSlotDownDust), t.recvUnit, other_of(t, t.recvUnit), owned_after(2, t, kBtlWaitUidRunning, kb));
      put(sCalls.wait_idle(t.recvUnit), owned_after(1, t, kBtlWaitUidRunning, kb));
    }
    // Only the result packet gets the computed linger; the records and the turn bonus below use
    // the same wait and delay without it.
    Place rp = owned_after(1, t, kBtlWaitUidRunning, lastReaction, resultDelay);
    rp.linger = linger;
    put(sCalls.result(t.actorG, t.receiverG, &e, t.outcome, t.hitKind), rp);
    const Place same = owned_after(1, t, kBtlWaitUidRunning, lastReaction, resultDelay);
    put(sCalls.record(t.targetG), same);
    // The target is recorded for every entry, the actor just once, after the last.
    if (last) put(sCalls.record(t.actorG), same);
    // Given once per attack, and not at all for an action taken out of turn.
    if (i == 0 && !(t.a->flagsA & kBtlActAOutOfTurn)) put(sCalls.turn_bonus(t.actorG, t.a->result.turnBonus), same);
    if (last) {
      Place cp = owned_after(3, t, kBtlWaitUidRunning, lastReaction);
      cp.detached = true;
      // At most one message is shown, and the actor's takes precedence over the target's.
      if (t.a->result.messageId != 0) put(sCalls.cast_message(t.actorUnit, t.a->result.messageId), cp);
      else if (res.messageId != 0) put(sCalls.cast_message(t.targetUnit, res.messageId), cp);
    }
    Place pp = owned_after(3, t, kBtlWaitUidRunning, lastReaction, resultDelay);
    pp.detached = true;
    put(sCalls.popup(t.actorUnit, t.recvUnit, t.skill, t.outcome, t.hitKind, 0, 1, &e), pp);
    // Pairs with the stepped counters above: this one passes 0 and comes with the first entry's
    // result, if that changed HP.
    if (i == 0 && e.hpDelta != 0) put(sCalls.counter(t.recvUnit, 0, 0), pp);

    // Spoken reactions apply only when an enemy takes the result, and quick attacks skip them.
    if (!t.quick && t.recv && t.recv->side == kBtlSideEnemy) {
      const Place said = owned_after(1, t, kBtlWaitUidRunning, lastReaction);
      const Place saidLoose = loose_after(1, kBtlWaitUidRunning, lastReaction);
      // An enemy killed by its own repelled attack is on the actor's side, so it counts as no
      // opponent and gets no remark at all.
      const bool opponentKilled = t.killed && t.actor->side != t.recv->side;
      if (opponentKilled && t.actor->side == kBtlSideParty) {
        const int32_t living = sCalls.count_living(2, kStatusDead);
        // The tests run left to right, so the 50 in 100 roll is drawn only when there are no extra
        // turns and the actor is not character 1. Reordering them would change how many random
        // numbers are used.
        if (t.a->extraTurns == 0 && t.actor->charId != 1 && sCalls.rand(100) < 50 &&
            btlActionCounterEndsFormation(t.actorG, static_cast<int16_t>(living), 1) == 0)
          put(sCalls.voice(t.actorG, 13, 1, 0), saidLoose);
        else
          put(sCalls.comment(t.actorG, 22, 1, 0, 0), said);
      } else if (!t.killed) {
        // One remark at most, in order of weight: knock-down, then damage, then a result that was
        // nullified or absorbed but not repelled.
        if (down) {
          put(sCalls.comment(t.actorG, 23, t.hitKind, 0, 0), said);
        } else if (sCalls.damaged(t.actorG)) {
          put(sCalls.voice(t.actorG, 14, 0, 0), saidLoose);
        } else if (sCalls.nullified(t.actorG) == 1 && sCalls.repelled(t.actorG) == 0) {
          DatUnit* dat = dat_of(t.actor);
          put(sCalls.voice(t.actorG, 15, dat ? sCalls.skill_attribute(dat, t.skill) : 0, 0), saidLoose);
        }
      }
    }
    // The target gets up by a made-up result that cures the down status on itself.
    if (e.flags & kEntryGetsUp) {
      BtlResolution up = cleared();
      up.cured = kStatusDown;
      // Anchored to the attack's first reaction and not to this entry's, so getting up does not
      // wait for later swings.
      const Place gp = owned_after(1, t, kBtlWaitUidGone, firstReaction);
      put(sCalls.result(t.targetG, t.targetG, &up, kOutcomeHit, kHitNormal), gp);
      if (e.flags & kEntryGetUpAnim) {
        put(sCalls.anim(t.targetUnit, kAnimGetUp, 0, 1.0f, 0), gp);
        put(sCalls.wait_idle(t.targetUnit), gp);
      }
    }
  }
}

// Binds each hook to the real battle function; the value starts from c{}, so a hook left out here
// would be null.
BtlActionAttackCalls default_calls() {
  BtlActionAttackCalls c{};
  c.flush_resets = btlActionFlushPendingResets;
  c.ranged = btlActionUsesRangedAttack;
  c.weapon_swings = FUN_00308f80;
  c.held_weapon_type = datCalcGetHeldWeaponType;
  c.weapon_byte = FUN_003093a0;
  c.weapon_id = datCalcGetWeaponId;
  c.skill_attribute = datCalcGetSkillAttribute;
  c.boss_swing = func_002f8eb0;
  c.impact_list = func_00283fe0;
  c.hits = func_00283c70;
  c.hit_interval = func_00283e40;
  c.anim_frames = btlUnitGetAnimFrameCount;
  c.model_frames = btlUnitGetModelAnimFrameCount;
  c.second_key = func_00283750;
  c.effect_formations = btlActionGetAttackEffectFormations;
  c.repel_formation = func_002fd160;
  c.count_living = btlTargetCountUnitsWithoutBadStatus;
  c.rand = datCalcRand;
  c.select_entry = btlFormationSelectEnemyEntry;
  c.damaged = FUN_002d6130;
  c.nullified = btlActionAnyTargetNullifiedAbsorbedOrRepelled;
  c.repelled = btlActionAnyTargetRepelled;
  c.is_poisoned = btlActionIsPoisoned;
  c.skill_name = btlEffectCreateSkillNameMessagePacket;
  c.cast_message = btlPacketCreateCastMessage;
  c.hp_ratio = btlPacketCreateHpRatio;
  c.counter = btlPacketCreateUnitCounter;
  c.popup = btlFormationCreate050aPacket;
  c.camera = btlCameraCreateSetStatePacket;
  c.anim = btlUnitCreateAnimPacket;
  c.rotate_toward = btlUnitCreateRotateTowardUnitPacket;
  c.look_at = btlUnitCreateLookAtUnitPacket;
  c.look_at_off = btlUnitCreateLookAtDeactivatePacket;
  c.backstep = btlUnitCreateBackstepPacket;
  c.wait_idle = btlUnitCreateWaitIdleAnimPacket;
  c.formation = btlFormationCreatePacket;
  c.dash = btlFormationCreateMovePacket;
  c.result = btlTargetCreateResultPacket;
  c.record = btlTargetCreateRecordPacket;
  c.turn_bonus = btlTargetCreateActionPacket;
  c.comment = btlTargetCreateTargetPacket;
  c.channel_cue = btlSoundCreateChannelCuePacket;
  c.voice = btlVoiceCreateRequestPacket;
  c.timer = btlPacketCreatePostUpdatePacket;
  return c;
}

}  // namespace

BtlActionAttackCalls btlActionAttackDefaultCalls() { return default_calls(); }
// The table is copied, so the caller's need not stay alive; null brings back the defaults.
void btlActionAttackUseCalls(const BtlActionAttackCalls* c) { sCalls = c ? *c : default_calls(); }

// Nothing to prepare: the update does all the work in one call and then leaves the state.
void btlActionInitStateAttack(BtlAction*) {}

// Runs once per attack. It gathers the facts into t, queues the packets that do not depend on
// single hits, lets build add the rest, and changes state last.
void btlActionUpdateStateAttack(BtlAction* a) {
  const GuestAddress ag = g(a);
  // Must come first: build may raise new reset bits, and flushing after that would carry them out
  // before this attack has played.
  sCalls.flush_resets(ag);
  Attack t{};
  t.a = a;
  t.actorG = ag;
  t.actor = unit_of(a);
  t.target = btl_action_at(a->command.targets[0]);
  // Mend: without a unit or a first target there is nothing to swing at; the action goes on to
  // its packets as after an attack.
  if (!t.actor || !t.target) {
    btlActionSetState(ag, sCalls.is_poisoned(ag) ? kBtlActBadDamage : kBtlActPacket);
    return;
  }
  t.targetG = a->command.targets[0];
  t.actorUnit = a->unit;
  t.targetUnit = t.target->unit;
  const BtlResultBlock& res = t.target->result;
  // On a repel the results are still read from the target's record, but the reactions, gauge and
  // popups go to the actor.
  t.repelled = res.repelled != 0;
  t.receiver = t.repelled ? a : t.target;
  t.receiverG = g(t.receiver);
  t.recvUnit = t.receiver->unit;
  t.recv = btl_unit_at(t.recvUnit);
  t.uid = a->uid;
  t.skill = a->command.skillId;
  t.quick = (a->flagsA & kBtlActAQuick) != 0;
  t.outcome = res.outcome;
  t.hitKind = res.hitKind;
  t.heavyByKind = (t.hitKind & kHitHeavyKinds) != 0;
  t.heavy = t.heavyByKind || knocks_down(res.entries[0]);
  t.ranged = sCalls.ranged(ag) != 0;
  t.killed = res.killed != 0;
  DatUnit* dat = dat_of(t.actor);

  put(sCalls.skill_name(t.actorUnit, t.skill), loose(3));
  put(sCalls.rotate_toward(t.actorUnit, t.targetUnit, 0), owned(0, t));
  // Mend: the record holds at most 32 entries.
  t.entries = std::min<int32_t>(res.entryCount, 32);
  // A quick attack always swings once, whatever the resolved count.
  t.swings = t.quick ? 1 : res.swingCount;
  t.full = t.quick || (dat && t.swings == sCalls.weapon_swings(dat));
  // Mend: a swing count of 0 gives no share rather than a division by zero.
  t.share = t.swings ? qzpc_ee_div(static_cast<float>(res.entries[0].hpDelta), static_cast<float>(t.swings)) : 0.0f;
  // A heavy attack shows only four fifths of its share beforehand: -90 HP over three swings is -30
  // each, shown as -24, leaving more for the final hit.
  if (t.heavyByKind) t.share = t.share * kHeavyShare;
  put(sCalls.hp_ratio(t.recvUnit), owned(1, t));
  t.weaponType = dat ? sCalls.held_weapon_type(dat) : 0;
  t.speed = t.quick ? kQuickSpeed : 1.0f;
  t.timing = timing_table(t.actor, t.weaponType);
  // Heavy attacks that are not quick are left out because build chooses their opening camera.
  if (t.ranged && !(!t.quick && t.heavy)) put(sCalls.camera(ag, kCamLong), owned(0, t));
  put(sCalls.look_at(0, t.targetUnit, 3), owned(1, t));
  // If the actor is about to stumble, the target is not made to look at it.
  if (!(res.entries[0].flags & kEntryStumble)) put(sCalls.look_at(t.targetUnit, t.actorUnit, 0), owned(1, t));
  put(sCalls.look_at_off(t.actorUnit, 0), owned(1, t));
  a->flagsA |= kBtlActALookAtReleased;
  // Must run before build, which reads these four slots for every swing and hit.
  sCalls.effect_formations(ag, t.skill, &t.fSwing, &t.fHeavy, &t.fFinishLight, &t.fFinishHeavy);

  if (t.entries != 0) build(t);

  // A poisoned actor passes through BAD DAMAGE; otherwise the action goes straight to PACKET.
  btlActionSetState(ag, sCalls.is_poisoned(ag) ? kBtlActBadDamage : kBtlActPacket);
}

// Tells whether taking `subtract` units from `count` brings the enemy formation down to its
// reinforcement point. Returns 0 unless the action's unit is on the party side and a reinforcement
// entry is set.
int32_t btlActionCounterEndsFormation(GuestAddress action, int16_t count, int16_t subtract) {
  const BtlUnit* u = unit_of(btl_action_at(action));
  const BtlWork* w = btlWork();
  if (!u || u->side != kBtlSideParty || !w || w->reinforceEntry == -1) return 0;
  const int16_t c = static_cast<int16_t>(count - subtract);
  // With a reinforceCount of 5, half is 2: three living less one gives 2 and returns 1, four less
  // one gives 3 and returns 0.
  const int32_t half = w->reinforceCount >> 1;
  if (c > 0) return c <= half ? 1 : 0;
  // Nobody would be left, so the living are counted afresh, without the subtraction, and the
  // answer is 1 only if the count is within half and the entry now selected differs from the
  // stored one.
  const int32_t n = sCalls.count_living(2, kStatusDead);
  if (half < n) return 0;
  return sCalls.select_entry() != w->reinforceEntry ? 1 : 0;
}
