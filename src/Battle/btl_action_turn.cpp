// The turn-start action states: STANDBY, START, START HOME, CHANGE FORMATION, SUPPORT, BAD and
// BAD DAMAGE. Each state creates its packets owned by the action's UID unless marked otherwise.
#include "Battle/btl_action_turn.h"

#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_formation_calls.h"
#include "Battle/btl_light.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_voice_select.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

// Status bits of the data unit.
constexpr uint32_t kAilmentMask = 0xFFFFF, kStatusDead = 0x80000, kStatusDown = 0x100000;
constexpr uint32_t kPoison = 0x80;
// BtlWork::flags bits.
constexpr uint32_t kFlagRushMode = 0x2000, kFlagRushAllowed = 0x4000, kFlagEnemyDead = 0x80000;
constexpr uint32_t kEncounterNoBanner = 0x20;
// BtlUnit::options bits the standby reads.
constexpr uint32_t kOptDead = 0x1, kOptEnduring = 0x10;
// Packet kinds the states wait on.
constexpr uint16_t kKindResult = 0x700, kKindSkillName = 0x504, kKindCast = 0x506, kKindCommandName = 0x507,
                   kKindFormation = 0x301, kKindReturnIdle = 0x104, kKindWaitIdle = 0x105;
// Camera states.
constexpr uint16_t kCameraOwn = 9, kCameraOverlimit = 27, kCameraChangeForm = 35;
// One id keys the whole self-effect: its file path, sound, field and character colours, stage and
// tint are looked up with it.
constexpr int32_t kTacticSkill = 342;
// START HOME compares the ground distance with this strictly, so a unit at exactly 75 counts as
// being at home.
constexpr float kNearHome = 75.0f;

// The states reach their services through this one table and call the entries without a null
// check, so a replacement table has to fill each entry that the exercised states use.
BtlActionTurnCalls sCalls = btlActionTurnDefaultCalls();

GuestAddress g(const BtlAction* a) { return qz_h2g(a); }
BtlUnit* unit_of(const BtlAction* a) { return btl_unit_at(a->unit); }
// Null for a missing unit as well as for a unit without a data unit, so callers test this one
// result before they read status, HP or tactic.
DatUnit* dat_of(const BtlUnit* u) { return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }
DatUnit* dat_of(const BtlAction* a) { return dat_of(unit_of(a)); }
// An action without a unit is neither party nor enemy. A false result here therefore doesn't prove
// that the action belongs to the enemy.
bool is_party(const BtlAction* a) {
  const BtlUnit* u = unit_of(a);
  return u && u->side == kBtlSideParty;
}
bool is_enemy(const BtlAction* a) {
  const BtlUnit* u = unit_of(a);
  return u && u->side == kBtlSideEnemy;
}
// A missing data unit reads as status 0, that is, as having no ailment and being neither dead nor
// down.
uint32_t status_of(const BtlAction* a) {
  const DatUnit* d = dat_of(a);
  return d ? d->badStatus : 0;
}

// A packet's placement: list, owner, start waits, start delay, end linger, counted or hidden.
struct Wait {
  // Kind 0 means that no wait was asked for; put() then leaves the creator's own start wait in
  // that slot.
  uint8_t kind = 0;
  uint64_t param = 0;
};
// The three helpers differ in the condition they test on the same kind of UID: the packet has
// gone, it is running, or it answers the query that play_passive uses to time its result to the
// effect.
Wait gone(uint64_t uid) { return {kBtlWaitUidGone, uid}; }
Wait running(uint64_t uid) { return {kBtlWaitUidRunning, uid}; }
Wait hit(uint64_t uid) { return {kBtlWaitUidQuery, uid}; }
struct Place {
  // The defaults give a counted packet on list 1 without an owner, keeping the creator's waits,
  // delay and linger.
  uint8_t list = 1;
  uint64_t owner = 0;
  Wait start0, start1;
  int16_t delay = 0;      // set as the start delay when `setDelay`
  int16_t addDelay = 0;   // added to the creator's start delay
  bool setDelay = false;
  int16_t linger = -1;    // -1 keeps the creator's
  bool hidden = false;
};
Place on(uint8_t list, uint64_t owner) {
  Place p;
  p.list = list;
  p.owner = owner;
  return p;
}

// Registers a packet with its placement and returns its UID; a creator still without a body
// gives no packet and the UID 0.
uint64_t put(BtlPacket* p, const Place& at) {
  if (!p) return 0;
  // A start wait replaces the creator's in the same slot. The other slot is untouched, so a
  // creator's wait there still applies.
  if (at.start0.kind) p->startWaits[0] = {at.start0.kind, {}, at.start0.param};
  if (at.start1.kind) p->startWaits[1] = {at.start1.kind, {}, at.start1.param};
  // Setting comes before adding, so both can be combined. With a creator delay of 10, addDelay 18
  // alone gives 28; with setDelay and delay 3 the creator's 10 is dropped first.
  if (at.setDelay) p->startDelay = at.delay;
  p->startDelay = static_cast<int16_t>(p->startDelay + at.addDelay);
  // Zero is a real value here and overrides the creator's linger, which is why -1 stands for
  // "keep".
  if (at.linger >= 0) p->linger = at.linger;
  if (at.hidden) p->flags = static_cast<uint8_t>(p->flags & ~kBtlPacketCounted);
  // The owner is written even when it is 0, so a UID set by the creator does not survive. It
  // decides whether a search by action UID, such as the one that ends CHANGE FORMATION, finds this
  // packet.
  p->actionUid = at.owner;
  return btlPacketRegister(p, at.list);
}

void to(BtlAction* a, uint16_t state) { btlActionSetState(g(a), state); }
void camera(BtlAction* a, uint8_t list = 0) { put(sCalls.camera(g(a), kCameraOwn), on(list, a->uid)); }

// A result on the action's own unit with the HP, SP and status changes given.
void result_on_self(BtlAction* a, const BtlResolution& r, const Place& at) {
  put(sCalls.result(g(a), g(a), &r, 1, 1), at);
}
// Starts from the reset values, so a caller fills in just the changes it wants to apply.
BtlResolution cleared() {
  BtlResolution r;
  btlActionResolutionReset(&r);
  return r;
}

// Counts by packet kind and not by owner, so a matching packet of another action holds the calling
// state back too.
bool any_of_kinds(std::initializer_list<uint16_t> kinds) {
  for (uint16_t k : kinds)
    if (btlPacketCountById(k) > 0) return true;
  return false;
}

// The tactic-10 self-effect (skill 342).
void play_tactic_effect(BtlAction* a) {
  // The packets form a chain: the sound waits for the named packet to go, the formation waits for
  // both the sound and the pose, the result and cue start while the formation runs, and the idle
  // pose, timing and fades follow once it has gone. The UIDs returned by put() are the links, so a
  // packet has to be registered before another can wait on it.
  const GuestAddress unit = a->unit;
  const uint64_t owner = a->uid;
  btlActionFlushPendingResets(g(a));
  // This state is allocated for the one effect and shared by the named packet and the formation;
  // it is released at the end, after the last creator that takes it.
  const GuestAddress f = sCalls.alloc_state(0);
  char path[64];
  btlEffectFormatSkillBedPath(kTacticSkill, path);
  const uint64_t named = put(sCalls.named_formation(f, path, 0), on(1, owner));
  Place se = on(1, owner);
  se.start0 = gone(named);
  const uint64_t sound = put(sCalls.skill_se(kTacticSkill, 0), se);
  uint32_t amb = 0, dir = 0;
  btlMainGetCommandFieldColors(kTacticSkill, &amb, &dir);
  put(sCalls.colour_lerp(amb, dir, 16), on(1, owner));
  const uint32_t stage = FUN_0029ec00(kTacticSkill);
  btlMainGetCommandCharColors(kTacticSkill, &amb, &dir);
  put(sCalls.colour_work(stage, amb, dir, 16, 0), on(1, owner));
  put(sCalls.tint(FUN_0029ec50(kTacticSkill), 16), on(1, owner));
  put(sCalls.camera(g(a), kCameraOwn), on(0, owner));
  Place cast = on(3, owner);
  // Added to the message's own start delay instead of replacing it.
  cast.addDelay = 18;
  put(sCalls.cast_message(unit, is_enemy(a) ? 137 : 136), cast);
  put(sCalls.voice(g(a), 21, 0, 0), on(1, owner));
  // The frame count is taken at speed 1.0, the same speed the animation is played at below;
  // changing one without the other would upset the linger and the camera delay derived from it.
  const int32_t n = sCalls.anim_frames(unit, 12, 1.0f);
  Place anim = on(1, owner);
  anim.linger = static_cast<int16_t>(n + 6);
  const uint64_t pose = put(sCalls.anim(unit, 12, 6, 1.0f, 4), anim);
  Place fp = on(2, owner);
  fp.start0 = gone(sound);
  fp.start1 = gone(pose);
  const uint64_t formation = put(sCalls.formation(f, unit, unit, 1, 0), fp);
  // Owner 0 detaches the cue from the action, unlike the other packets of this effect.
  Place queue = on(1, 0);
  queue.start0 = running(formation);
  put(sCalls.cue_queue(1), queue);
  BtlResolution r = cleared();
  // START skips this effect when the status has 0x100 or 0x200, so a unit that already carries the
  // bit given here does not play it again.
  r.inflicted = 0x100;
  Place res = on(1, owner);
  res.start0 = running(formation);
  result_on_self(a, r, res);
  Place over = on(0, owner);
  over.setDelay = true;
  // Three quarters of the pose time, rounded up: with n = 30 the total is 36 and the delay 36 - 9
  // = 27; with n = 33 it is 39 - 9 = 30.
  over.delay = static_cast<int16_t>((n + 6) - ((n + 6) >> 2));
  put(sCalls.camera(g(a), kCameraOverlimit), over);
  Place idle = on(0, owner);
  idle.start0 = gone(formation);
  idle.linger = 24;
  put(sCalls.return_idle(unit, 6), idle);
  Place after = on(1, owner);
  after.start0 = gone(formation);
  put(sCalls.timing(16), after);
  put(sCalls.fade(16, 0), after);
  put(sCalls.colour_fade(16), after);
  sCalls.release_state(f);
}

// One passive turn-start effect: caption, gauge, effect formation, cue, result and pop-ups.
struct Passive {
  // One bit of the set that START keeps in work[0]; the update finds the row by comparing it with
  // the lowest bit still pending.
  uint32_t bit;
  int32_t skill;
  // Chooses both the field that receives the amount and the formula: SP rows use `add` as it
  // stands, HP rows use the fraction of max HP.
  bool sp;
  uint32_t mul, div, add;  // amount = add, or max HP x mul / div
  int32_t cue;
  int32_t slot;
};
// For a max HP of 400 the HP rows give 8 (1/50), 16 (1/25), 24 (100/1666) and 32 (100/1250), each
// rounded down. The SP rows give a flat 3, 5 or 7; their divisor of 1 is not used.
constexpr Passive kPassives[] = {
    {0x01, 547, false, 1, 50, 0, 11, 47},    {0x02, 548, false, 1, 25, 0, 11, 47},
    {0x04, 549, false, 100, 1666, 0, 11, 47}, {0x08, 550, true, 0, 1, 3, 11, 48},
    {0x10, 551, true, 0, 1, 5, 11, 48},      {0x20, 552, true, 0, 1, 7, 11, 48},
    {0x40, 607, false, 100, 1250, 0, 10, 57}, {0x80, 608, false, 100, 1250, 0, 10, 57},
};

// Queues one passive in full and returns. The skill name, formation and result are kinds that
// START's update waits on, so the next passive does not start over this one.
void play_passive(BtlAction* a, const Passive& p, int32_t amount) {
  const GuestAddress unit = a->unit;
  const uint64_t owner = a->uid;
  BtlResolution r = cleared();
  (p.sp ? r.spDelta : r.hpDelta) = amount;
  put(sCalls.skill_name(unit, p.skill), on(3, owner));
  put(sCalls.hp_ratio(unit), on(1, owner));
  Place fp = on(2, owner);
  fp.setDelay = true;
  fp.delay = 3;
  // The formation state comes from a shared slot of the battle work, so unlike the tactic effect
  // nothing is allocated or released here.
  const BtlWork* w = btlWork();
  const uint64_t formation = put(sCalls.formation(w->formationSlots[p.slot], unit, unit, 1, 0), fp);
  put(sCalls.channel_cue(12, 2, p.cue), on(1, owner));
  Place res = on(1, owner);
  // Ties the HP or SP change to the effect's progress instead of a fixed delay.
  res.start0 = hit(formation);
  const uint64_t result = put(sCalls.result(g(a), g(a), &r, 1, 1), res);
  Place pop = on(3, 0);
  pop.start0 = gone(result);
  // The number display has no owner and is not counted.
  pop.hidden = true;
  put(sCalls.popup(unit, unit, -1, 0, 0, 0, 1, &r), pop);
  // SP passives leave hpDelta at 0 and so get the pop-up without this counter packet.
  if (r.hpDelta != 0) put(sCalls.counter(unit, 0, 0), pop);
  put(sCalls.camera(g(a), kCameraOwn), on(0, owner));
}

// Mend: a unit without a data unit has no buffs to expire.
uint8_t expired_buff(BtlAction* a) {
  DatUnit* d = dat_of(a);
  return d ? sCalls.expired_buff(d) : 0xFF;
}
// Bit 7 marks "nothing expired", which covers the 0xFF given for a missing data unit. Index 9, for
// example, has the bit clear and counts as expired.
bool buff_expired(BtlAction* a) { return !(expired_buff(a) & 0x80); }

// The walking speed home: class 2 for party units, the enemy row's class otherwise.
float walk_speed(const BtlAction* a) {
  // The unit is used without a check here, so the caller must have ruled out an action without
  // one, as START HOME does.
  const BtlUnit* u = unit_of(a);
  uint32_t cls = 2;
  if (u->side != kBtlSideParty) {
    const DatUnit* d = dat_of(u);
    const GuestAddress rows = qz_guest_read32(kBtlEnemyModelTableWord);
    const GuestAddress skills = qz_guest_read32(kDatSkillRowsWord);
    const uint16_t skill = a->command.skillId;
    // Mend: without a skill table, or for a skill id past it, the skill is not of the approach class.
    const bool approach = skills && skill < kDatSkillRows && (*qz_guest_ptr<uint8_t>(skills + 44u * skill) & 0x2);
    // Mend: without an enemy table or a data unit the party walking class stands in.
    if (rows && d) {
      // The row holds two walking classes: offset 36 for a command skill of the approach class, 40
      // for the rest. The copy avoids reading a 16-bit value through a byte pointer.
      uint16_t v;
      std::memcpy(&v, qz_g2h(rows + kBtlEnemyModelRowBytes * static_cast<uint16_t>(d->charId) + (approach ? 36 : 40)),
                  sizeof v);
      cls = v;
    }
  }
  float speed;
  // Entries are four bytes apart, so class 2 is read at offset 8. The word is fetched as an
  // integer and its bits are copied into the float unchanged, not converted.
  const uint32_t bits = qz_guest_read32(kBtlWalkSpeedTable + 4 * cls);
  std::memcpy(&speed, &bits, sizeof speed);
  return speed;
}

// Reads the link to the next unit before calling f, so the walk does not depend on the current
// unit's link after the callback.
template <class F>
void each_unit(int side, F f) {
  for (GuestAddress u = btlWork()->unitLists[side].oldest; u;) {
    const GuestAddress newer = btl_unit_at(u)->next;
    f(u);
    u = newer;
  }
}

}  // namespace

BtlActionTurnCalls btlActionTurnDefaultCalls() {
  // Starts with an empty table, so an entry added to the struct stays null until it is assigned
  // below, and the states would then call through null.
  BtlActionTurnCalls c{};
  c.start_event = btlVoiceStartActionStartEvent;
  c.tutorial_pending = bpRootIsAnyTutorialPending;
  c.rush_possible = FUN_002d1a70;
  c.stop_rush = btlTargetStopRush;
  c.banner = bpRoot001fef30;
  c.clear_work = btlTargetClearWork;
  c.passive_flags = datCalcGetPassiveSkillFlags;
  c.expired_buff = datCalcFindExpiredBuff;
  c.clear_buff = datCalcClearBuff;
  c.bad_turn = FUN_002dc070;
  c.bump_bad_turns = btlSupportBumpBadStatusTurns;
  c.roll_cures = btlActionRollBadStatusCures;
  c.cure_message = btlActionGetBadStatusCureMessageId;
  c.command_message = btlActionGetBadStatusCommandMessageId;
  c.is_poisoned = btlActionIsPoisoned;
  c.poison_damage = btlActionGetPoisonDamage;
  c.pick_bad_command = btlTargetPickBadStatusCommand;
  c.acts_next = FUN_0029a3e0;
  c.home = btlUnit0027f7c0;
  c.is_moving = btlUnitIsMoving;
  c.count_living = btlTargetCountUnitsWithoutBadStatus;
  c.select_entry = btlFormationSelectEnemyEntry;
  c.anim_frames = btlUnitGetModelAnimFrameCount;
  c.rand = datCalcRand;
  c.max_hp = datCalcGetMaxHp;
  c.condition = datCalcGetUnitPhysicalCondition;
  c.event_flag = datGetFlag;
  c.alloc_state = btlFormationAllocState;
  c.release_state = btlFormationReleaseState;
  c.voice = btlVoiceCreateRequestPacket;
  c.camera = btlCameraCreateSetStatePacket;
  c.cast_message = btlPacketCreateCastMessage;
  c.skill_name = btlEffectCreateSkillNameMessagePacket;
  c.result = btlTargetCreateResultPacket;
  c.comment = btlTargetCreateTargetPacket;
  c.hp_ratio = btlPacketCreateHpRatio;
  c.counter = btlPacketCreateUnitCounter;
  c.popup = btlFormationCreate050aPacket;
  c.formation = btlFormationCreatePacket;
  c.named_formation = btlFormationCreateNamedPacket;
  c.reform = btlFormation002b8f40;
  c.formation_reset = btlFormationCreateResetPacket;
  c.skill_se = btlSoundCreateSkillSEPacket;
  c.channel_cue = btlSoundCreateChannelCuePacket;
  c.cue_queue = btlSoundCreateCueQueuePacket;
  c.colour_lerp = btlMainCreateColorLerpPacket;
  c.colour_work = btlMainCreateColorWorkPacket;
  c.tint = btlMainCreateTintPacket;
  c.timing = btlCreateTimingPacket;
  c.fade = btlMainCreateFadePacket;
  c.colour_fade = btlMainCreateColorFadePacket;
  c.anim = btlUnitCreateAnimPacket;
  c.return_idle = btlUnitCreateReturnToIdleAnimPacket;
  c.wait_idle = btlUnitCreateWaitIdleAnimPacket;
  c.move = btlUnitCreateMovePacket;
  c.rotate = btlUnitCreateRotatePacket;
  c.rotate_toward = btlUnitCreateRotateTowardUnitPacket;
  c.look_at = btlUnitCreateLookAtUnitPacket;
  c.look_at_off = btlUnitCreateLookAtDeactivatePacket;
  c.clear_effect_flags = btlUnitCreateClearEffectFlagsPacket;
  return c;
}

void btlActionTurnUseCalls(const BtlActionTurnCalls* calls) {
  // The table is copied, so the caller's object need not outlive the call, but later changes to it
  // have no effect here.
  sCalls = calls ? *calls : btlActionTurnDefaultCalls();
}

int32_t btlActionFormationChangePending(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  const BtlWork* w = btlWork();
  // -1 means that no reinforcement entry is set. Only an action on the party side can ask for the
  // change.
  if (!is_party(a) || w->reinforceEntry == -1) return 0;
  const int32_t living = sCalls.count_living(2, kStatusDead);
  // The change waits until the count has dropped to half of the reinforcement or less. With a
  // count of 5 the limit is 2: three living units give 0, two go on to the entry check.
  if (living > (w->reinforceCount >> 1)) return 0;
  return sCalls.select_entry() != w->reinforceEntry ? 1 : 0;
}

// ---- STANDBY ----

void btlActionInitStateStandBy(BtlAction*) {}

void btlActionUpdateStateStandBy(BtlAction* a) {
  const BtlUnit* u = unit_of(a);
  if (!u) return;  // Mend: an action without a unit has no state to react to
  // Enduring is tested before dead, so a unit with both bits set goes to ENDURE and not to DEAD.
  if (u->options & kOptEnduring) to(a, kBtlActEndure);
  else if (u->options & kOptDead) to(a, kBtlActDead);
}

// ---- START ----

void btlActionInitStateStart(BtlAction* a) {
  // A skipped turn leaves before the stored result is cleared and before an event, formation
  // change or passive can begin.
  if (a->flagsA & kBtlActASkipTurn) {
    to(a, kBtlActEnd);
    return;
  }
  sCalls.clear_work(&a->result);
  // EVENT is told to return to START, so this function runs again from the top afterwards and asks
  // for a start event anew. Nothing below has happened yet at this point, so it is not done twice.
  if (sCalls.start_event(g(a))) {
    a->eventCallback = qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_002e4310), "i");
    a->eventReturnState = kBtlActStart;
    to(a, kBtlActEvent);
    return;
  }
  DatUnit* d = dat_of(a);
  // CHANGE FORMATION also ends in START, so the rush check, banner and passives are left to that
  // later pass. A unit that is dead or down does not trigger the change.
  if (btlActionFormationChangePending(g(a)) && !(status_of(a) & (kStatusDead | kStatusDown))) {
    btlActionSetStateWithDelay(g(a), kBtlActChangeFormation, 1);
    return;
  }
  BtlWork* w = btlWork();
  // The permission is worked out afresh at each start. When it is refused, the flag is cleared and
  // a rush is stopped as well, so neither outlasts the conditions for it.
  if (!sCalls.tutorial_pending() && sCalls.rush_possible() == 1) {
    w->flags |= kFlagRushAllowed;
  } else {
    w->flags &= ~kFlagRushAllowed;
    sCalls.stop_rush();
  }
  // An extra turn is announced, unless the encounter suppresses the banner; the voice is
  // suppressed with it. An ordinary turn has its per-turn flags set up instead.
  if (a->extraTurns != 0) {
    if (!(w->encounterFlags & kEncounterNoBanner)) {
      sCalls.banner(is_enemy(a) ? 1 : 0);
      put(sCalls.voice(g(a), 9, 0, 0), on(1, 0));
    }
  } else {
    a->flagsA |= kBtlActASemblanChange;
    a->flagsB &= static_cast<uint16_t>(~kBtlActBTurn);
  }
  // Mend: a unit without a data unit has no passive skills.
  const bool passives = a->extraTurns == 0 && a->bonusTurns == 0 && d;
  // work[0] holds the passives still to play, and the update removes one bit per effect. Extra and
  // bonus turns store 0, so the recovery is not granted again within the same round of turns.
  a->work[0] = passives ? static_cast<uint32_t>(sCalls.passive_flags(d)) : 0u;
  // The action stays in START after queuing the effect. Its update waits for the packets, plays
  // any passives and then chooses the next state.
  if (is_party(a) && d && d->aiTactic == 10 && !(d->badStatus & 0x300)) {
    play_tactic_effect(a);
    w->flags |= kBtlFlagResetsPending;
    w->pendingResets |= kBtlResetCamera;
    return;
  }
  // Pending passives are left to the update. With the enemy-dead flag set the update returns at
  // once too, so the action rests in START for as long as the flag stays.
  if (a->work[0] != 0 || (w->flags & kFlagEnemyDead)) return;
  // Expired buffs come first, then ailments, then the action's own decision. This direct route
  // skips START HOME, whereas the update goes through it because effects have been played.
  if (buff_expired(a)) to(a, kBtlActSupport);
  else if (sCalls.bad_turn(g(a))) to(a, kBtlActBad);
  else to(a, a->decisionState);
}

void btlActionUpdateStateStart(BtlAction* a) {
  const BtlWork* w = btlWork();
  if ((w->flags & kFlagEnemyDead) ||
      any_of_kinds({kKindResult, kKindSkillName, kKindCast, kKindFormation, kKindReturnIdle}))
    return;
  if (a->work[0] != 0) {
    btlActionFlushPendingResets(g(a));
    const uint32_t flags = a->work[0];
    // Isolates the lowest set bit and then drops it. With flags 0x0A, low is 0x02 and the mask
    // 0x03, leaving 0x08 for the next pass; that pass leaves 0. A bit without a row in the table
    // is dropped without an effect.
    const uint32_t low = flags & (0u - flags);
    a->work[0] = flags & ~((low << 1) - 1);
    DatUnit* d = dat_of(a);
    const auto maxHp = static_cast<uint16_t>(d ? sCalls.max_hp(d) : 0);
    for (const Passive& p : kPassives) {
      if (p.bit != low) continue;
      // Whole-number division, so a max HP below 50 gives 0 for the 1/50 row. A 16-bit max HP
      // times 100 still fits in 32 bits.
      const int32_t amount = p.sp ? static_cast<int32_t>(p.add) : static_cast<int32_t>(maxHp * p.mul / p.div);
      play_passive(a, p, amount);
    }
    return;
  }
  if (buff_expired(a)) to(a, kBtlActSupport);
  else if (sCalls.bad_turn(g(a))) to(a, kBtlActBad);
  else to(a, kBtlActStartHome);
}

// ---- START HOME ----

void btlActionInitStateStartHome(BtlAction* a) {
  // Done before either way out of this function, since both lead to decisionState.
  if ((btlWork()->flags & kFlagRushMode) && is_party(a)) a->decisionState = kBtlActAuto;
  if (sCalls.acts_next(g(a)) || !unit_of(a)) {  // Mend: an action without a unit has no walk home
    to(a, a->decisionState);
    return;
  }
  float home[3] = {0, 0, 0};
  sCalls.home(a->unit, home, nullptr, nullptr);
  const BtlUnit* u = unit_of(a);
  // Height is left out: only x and z count. Offsets of 45 and 60 give exactly 75, so that unit
  // does not walk.
  const float dx = qzpc_ee_sub(u->pos[0], home[0]), dz = qzpc_ee_sub(u->pos[2], home[2]);
  const float distance = qzpc_ee_sqrt(qzpc_ee_add(dx * dx, dz * dz));
  // When a walk is queued the state is kept, and the update hands over to decisionState after the
  // unit stops. Without a walk the hand-over is immediate and the turn to the focus point is
  // skipped.
  if (distance > kNearHome) put(sCalls.move(a->unit, home, walk_speed(a), 0), on(1, a->uid));
  else to(a, a->decisionState);
}

void btlActionUpdateStateStartHome(BtlAction* a) {
  if (sCalls.is_moving(a->unit)) return;
  float focus[3] = {0, 0, 0};
  // The home query is used here for the focus point alone. The rotation is queued and the state
  // changes in the same pass, without waiting for the turn to finish.
  sCalls.home(a->unit, nullptr, nullptr, focus);
  put(sCalls.rotate(a->unit, focus, 0), on(1, a->uid));
  to(a, a->decisionState);
}

// ---- CHANGE FORMATION ----

void btlActionInitStateChangeFormation(BtlAction* a) {
  btlActionFlushPendingResets(g(a));
  const uint64_t owner = a->uid;
  // The walks, the formation reset, the enemies' turning and the camera all wait for this packet
  // to go, so they act on the formation after the change.
  const uint64_t reform = put(sCalls.reform(1), on(0, owner));
  // Unowned, so the voice line does not delay the update, which waits for packets with the
  // action's UID.
  if (a->extraTurns == 0) put(sCalls.voice(g(a), 23, 0, 0), on(1, 0));
  float speed;
  const uint32_t bits = qz_guest_read32(kBtlReformSpeed);
  std::memcpy(&speed, &bits, sizeof speed);
  Place walk = on(1, owner);
  walk.start0 = gone(reform);
  each_unit(kBtlSideParty, [&](GuestAddress unit) {
    const BtlUnit* u = btl_unit_at(unit);
    const DatUnit* d = dat_of(u);
    // 0x180000 is the dead and down bits together; any of those or of the 0x271 ailment bits
    // leaves the unit where it stands. Death is also checked through the data unit itself.
    if (!d || (d->badStatus & 0x180271) || datCalcIsDead(u->datUnit, 0)) return;
    put(sCalls.move(unit, nullptr, speed, 24), walk);
  });
  Place after = on(0, owner);
  after.start0 = gone(reform);
  put(sCalls.formation_reset(2, 1), after);
  each_unit(kBtlSideEnemy, [&](GuestAddress unit) {
    const BtlUnit* u = btl_unit_at(unit);
    // A unit without a data unit has no life to read: it counts as dead.
    if (!u->datUnit || datCalcIsDead(u->datUnit, 0)) put(sCalls.clear_effect_flags(unit), after);
    else put(sCalls.rotate_toward(unit, a->unit, 34), after);
  });
  put(sCalls.camera(g(a), kCameraChangeForm), after);
}

void btlActionUpdateStateChangeFormation(BtlAction* a) {
  // Ends when no packet with this action's UID is left. A packet added to this state without the
  // owner would not be waited for.
  if (!btlPacketFindFirstByActionUID(a->uid, kBtlUidMask)) to(a, kBtlActStart);
}

// ---- SUPPORT ----

void btlActionInitStateSupport(BtlAction*) {}

void btlActionUpdateStateSupport(BtlAction* a) {
  // One expired buff is handled per pass and the state is kept, so this wait shows the messages
  // one after another until no expired buff is found.
  if (btlPacketCountById(kKindCast) > 0) return;
  DatUnit* d = dat_of(a);
  const uint8_t e = expired_buff(a);
  // Buffs cleared in order (-1 none) and the message for a party and an enemy unit, by e.
  struct Row {
    // A negative first entry also marks an index that has no handling at all, as row 12 does.
    int8_t first, second;
    int16_t party, enemy;
  };
  static constexpr Row kRows[17] = {
      {0, 1, 22, 23},  {0, 1, 22, 23},  {4, 2, 24, 25},   {3, -1, 26, 27},  {4, 2, 24, 25},  {5, -1, 28, 29},
      {6, -1, 30, 31}, {7, -1, 32, 33}, {8, -1, 34, 35},  {9, -1, 36, 37},  {10, -1, 38, 39}, {11, -1, 70, 71},
      {-1, -1, 0, 0},  {13, -1, 90, 91}, {14, -1, 92, 93}, {15, -1, 94, 95}, {16, -1, 96, 97}};
  // The range test has to come first, because 0xFF for "none" would index past the 17 rows.
  if (e > 16 || kRows[e].first < 0) {
    if (sCalls.bad_turn(g(a))) to(a, kBtlActBad);
    else to(a, kBtlActStartHome);
    return;
  }
  const Row& row = kRows[e];
  // Clearing is what lets the loop advance to the next buff. Some rows clear a pair: e = 2 and e =
  // 4 both clear buffs 4 and 2. The data unit exists here, since a missing one gave 0xFF above.
  sCalls.clear_buff(d, row.first);
  if (row.second >= 0) sCalls.clear_buff(d, row.second);
  btlActionFlushPendingResets(g(a));
  camera(a);
  put(sCalls.cast_message(a->unit, is_enemy(a) ? row.enemy : row.party), on(3, a->uid));
  if (e == 9) {
    BtlResolution r = cleared();
    const int32_t hp = d ? datCalcGetHp(d) : 0, sp = d ? datCalcGetSp(d) : 0;
    // Brings the value down to 1: HP 250 gives -249. HP of 1 or 0 gives no change, and SP is
    // treated the same way.
    r.hpDelta = hp >= 2 ? 1 - hp : 0;
    r.spDelta = sp >= 2 ? 1 - sp : 0;
    result_on_self(a, r, on(1, a->uid));
  }
}

// ---- BAD ----

void btlActionInitStateBad(BtlAction* a) {
  sCalls.bump_bad_turns(g(a));
  // work[0] is 1 while a command may still be picked for the unit; work[1] becomes 1 once a
  // knocked-down unit has had its recovery attempt.
  a->work[0] = 1;
  a->work[1] = 0;
}

void btlActionUpdateStateBad(BtlAction* a) {
  if (any_of_kinds({kKindCast, kKindWaitIdle})) return;
  btlActionFlushPendingResets(g(a));
  const uint64_t owner = a->uid;
  DatUnit* d = dat_of(a);
  const uint32_t s = status_of(a);
  // A downed unit goes through the recovery part first and reaches this branch on a later pass,
  // when work[1] is set. Other units come here straight away.
  if (!(s & kStatusDown) || a->work[1] != 0) {
    const uint32_t c = sCalls.roll_cures(g(a));
    if (c != 0) {
      camera(a);
      BtlResolution r = cleared();
      // Curing 0x100 gives 0x200 in its place, and curing 0x200 further down puts the tactic back
      // to 1, so the two bits follow each other.
      if (c & 0x100) {
        r.inflicted = 0x200;
        put(sCalls.voice(g(a), 22, 0, 0), on(1, owner));
      }
      r.cured = c;
      Place res = on(1, 0);
      res.setDelay = true;
      res.delay = 18;
      result_on_self(a, r, res);
      if ((c & 0x200) && d) d->aiTactic = 1;
      const int32_t message = sCalls.cure_message(g(a));
      if (message > 0) put(sCalls.cast_message(a->unit, message), on(3, owner));
      return;
    }
    if (a->work[0] == 1) {
      // The status was read at the top of this pass, after earlier cures were queued and waited
      // for. 0x279 does not include poison (0x80), so a unit that is merely poisoned walks home
      // and acts as decided.
      if (!(s & 0x279)) {
        btlActionSetStateWithDelay(g(a), kBtlActStartHome, 1);
        return;
      }
      sCalls.pick_bad_command(g(a), &a->command, s);
      a->flagsA |= kBtlActADecided;
      const int32_t message = sCalls.command_message(g(a));
      if (message > 0) {
        camera(a);
        put(sCalls.cast_message(a->unit, message), on(3, owner));
      }
      Place comment = on(1, owner);
      comment.setDelay = true;
      comment.delay = 37;
      put(sCalls.comment(g(a), 30, 0, 0, 0), comment);
      // The roll is drawn all the same; its only outcome is 2.
      if (s == 0x10 && a->extraTurns == 0 && a->bonusTurns == 0)
        a->bonusTurns = static_cast<uint8_t>(sCalls.rand(1) + 2);
      to(a, kBtlActReady);
      return;
    }
    // Reached after a recovery attempt, which set work[0] to 0: the attempt takes the place of a
    // command, and just poison damage may still follow.
    to(a, sCalls.is_poisoned(g(a)) ? kBtlActBadDamage : kBtlActPacket);
    return;
  }
  // Knock-down recovery.
  bool staysDown = false;
  // Condition 3 is the one case with a chance to stay down: 10 in 100 with the event flag set, 30
  // in 100 without. In other conditions no number is drawn and the unit gets up.
  if (d && sCalls.condition(d) == 3)
    staysDown = sCalls.rand(100) < (sCalls.event_flag(4889) ? 10 : 30);
  BtlPacket* t;
  if (staysDown) {
    camera(a);
    put(sCalls.cast_message(a->unit, is_enemy(a) ? 163 : 162), on(3, owner));
    t = sCalls.comment(g(a), 21, 0, 0, 0);
    put(t, on(1, owner));
  } else {
    const uint64_t cam = put(sCalls.camera(g(a), kCameraOwn), on(0, owner));
    // The rise starts 30 after the camera packet has gone; the voice, the cure, the idle pose and
    // the comment then wait for the rise, so the down status is lifted once the unit is standing.
    Place up = on(1, owner);
    up.start0 = gone(cam);
    up.setDelay = true;
    up.delay = 30;
    const uint64_t rise = put(sCalls.anim(a->unit, 10, 0, 1.0f, 0), up);
    Place after = on(1, 0);
    after.start0 = gone(rise);
    put(sCalls.voice(g(a), 8, 0, 0), after);
    // Set after the voice has been registered, so the voice stays unowned while the packets that
    // follow belong to the action.
    after.owner = owner;
    BtlResolution r = cleared();
    r.cured = kStatusDown;
    result_on_self(a, r, after);
    Place idle = after;
    idle.linger = 12;
    put(sCalls.wait_idle(a->unit), idle);
    put(sCalls.comment(g(a), 20, 0, 0, 0), after);
  }
  put(sCalls.look_at(0, a->unit, 1), on(1, 0));
  put(sCalls.look_at_off(a->unit, 0), on(1, 0));
  a->flagsA |= kBtlActALookAtReleased;
  // Both outcomes end here. The next pass takes the cure branch, where work[0] = 0 keeps a command
  // from being picked.
  a->work[0] = 0;
  a->work[1] = 1;
}

// ---- BAD DAMAGE ----

void btlActionInitStateBadDamage(BtlAction*) {}

void btlActionUpdateStateBadDamage(BtlAction* a) {
  if (any_of_kinds({kKindResult, kKindCast, kKindCommandName, kKindFormation})) return;
  // Poison must be the sole ailment: 0x80 passes, 0x90 does not. The mask includes the dead bit
  // but not the down bit, so a dead unit takes no damage here and a downed one can.
  if ((status_of(a) & kAilmentMask) != kPoison) {
    to(a, kBtlActPacket);
    return;
  }
  // Damage is a negative HP change. Zero or more queues nothing and the turn goes on to PACKET.
  const int32_t damage = sCalls.poison_damage(g(a));
  if (damage < 0) {
    BtlResolution r = cleared();
    r.hpDelta = damage;
    const uint64_t r1 = put(sCalls.result(g(a), g(a), &r, 1, 1), on(1, 0));
    Place after = on(1, 0);
    // The ratio, pop-up, counter, animation and cue wait for the result to go, so they follow the
    // HP change.
    after.start0 = gone(r1);
    put(sCalls.hp_ratio(a->unit), after);
    Place pop = on(3, 0);
    pop.start0 = gone(r1);
    pop.hidden = true;
    put(sCalls.popup(a->unit, a->unit, -1, 0, 0, 0, 1, &r), pop);
    put(sCalls.counter(a->unit, 0, 0), pop);
    Place anim = after;
    anim.owner = a->uid;
    put(sCalls.anim(a->unit, -2, 0, 1.0f, 0), anim);
    put(sCalls.channel_cue(10, 6, 12), after);
  }
  // Leaves in the same pass, without waiting for the damage packets just queued.
  to(a, kBtlActPacket);
}
