// The all-out attack offer: at the end of a turn that left every living enemy on the field knocked
// down, the party may rush them together when the hero can fight and at least one other member
// can join. The offer's test also gathers the joining members.
#include "Battle/btl_action.h"
#include "Battle/btl_action_command.h"
#include "Battle/btl_action_end.h"
#include "Battle/btl_action_move.h"
#include "Battle/btl_action_skill.h"
#include "Battle/btl_action_turn.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_command_calc.h"
#include "Battle/btl_formation_calls.h"
#include "Battle/btl_cutin.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_effect_gauge.h"
#include "Battle/btl_light.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_order.h"
#include "Battle/btl_result_packet.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_unit_lookat.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/Battle/Panel/bs_root.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {
// Knocked down, charm, freeze, shock or status bit 9: the member cannot join (or lead).
constexpr uint32_t kCannotJoin = 0x100261;

// A null unit and a unit without a data address both give null, so the callers here run dead()
// first and read statuses only after it has shown that there is data.
DatUnit* dat_of(const BtlUnit* u) { return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }
// Mend: a unit without a data unit has no life to read and counts as dead.
bool dead(const BtlUnit* u) { return !u || !u->datUnit || datCalcIsDead(u->datUnit, 0) != 0; }
}  // namespace

// Returns 1 when the rush may be offered. The walk also rewrites allOutMembers and
// allOutMemberCount, which the prompt and attack states read later. A return before the reset
// leaves the previous list in place and a return from inside the walk leaves a partly filled one,
// so the list counts only after a result of 1.
int32_t btlActionCanRoundUp(GuestAddress action) {
  BtlWork* w = btlWork();
  const BtlAction* hero = btl_action_at(w->heroAction);
  const BtlUnit* heroUnit = hero ? btl_unit_at(hero->unit) : nullptr;
  // Mend: without the hero's action or unit there is nobody to lead the rush.
  if (dead(heroUnit) || datCalcChkBadStatus(dat_of(heroUnit), kCannotJoin)) return 0;
  const BtlAction* actor = btl_action_at(action);
  const BtlUnit* actorUnit = actor ? btl_unit_at(actor->unit) : nullptr;
  // When the action belongs to an enemy that is now dead there is no offer, whatever state the
  // other units are in.
  if (actorUnit && actorUnit->side == kBtlSideEnemy && dead(actorUnit)) return 0;
  w->allOutMemberCount = 0;
  int32_t downed = 0;
  if (!w->actionList) return 0;
  for (GuestAddress cur = w->actionList; cur;) {
    const BtlAction* a = btl_action_at(cur);
    // The address is kept and cur moved on before the tests, so that every continue below still
    // advances along the list.
    const GuestAddress here = cur;
    cur = a->next;
    if (!(a->flagsB & kBtlActBHasUnit)) continue;
    const BtlUnit* u = btl_unit_at(a->unit);
    // Units off the field and dead ones are passed over, so a dead enemy neither blocks the offer
    // nor counts as downed.
    if (!u || !(u->options & kBtlUnitOptOnField) || dead(u)) continue;
    DatUnit* d = dat_of(u);
    // One living enemy still standing ends the test at once. On the other side the hero is left
    // out of the list, because he leads the rush and was tested above.
    if (u->side == kBtlSideEnemy) {
      if (!datCalcChkBadStatus(d, kDatStatusDown)) return 0;
      ++downed;
    } else if (here != w->heroAction && !datCalcChkBadStatus(d, kCannotJoin)) {
      // Mend: at most four members are kept; the party never holds more.
      if (w->allOutMemberCount < 4) w->allOutMembers[w->allOutMemberCount++] = here;
    }
  }
  // One enemy dead and two down gives 2 and passes; a field without a living enemy gives 0, and
  // there is nobody to rush.
  if (downed == 0) return 0;
  return w->allOutMemberCount != 0 ? 1 : 0;
}

// ---- ROUNDUP_MES: the prompt ----
// State work: [0] the speaking action, [1] step (0 until the cut-ins are set up), [2] 1 once the
// prompt has been answered, work4 frames until the prompt opens (-1 once open).

namespace {

constexpr uint32_t kFlagRushShown = 0x4000, kFlagResetsPendingBit = 0x400000;
constexpr uint16_t kResetFormation = 0x02;
// Shares bit 0x100000 with kCannotJoin but not its 0x261 bits, so a unit that those keep out of
// the rush can still be moved back into place by the prompt state.
constexpr uint32_t kDownOrDead = 0x180000;
constexpr uint16_t kCameraRoundUp = 6;
constexpr uint32_t kKindPromptCutInMaking = 0xC03, kKindAllOutCutInMaking = 0xC06;
constexpr int kPromptEffectSlot = 59;
constexpr uint16_t kStateRoundUp = 29, kStatePacket = 30;
constexpr float kNearHome = 75.0f;

// The owner uid is stamped before registering, because the update state waits by searching for
// packets with its action's uid; a packet given owner 0 does not hold it back. Returns the uid
// that later packets wait on, or 0 when there was no packet to register.
uint64_t reg(BtlPacket* p, uint8_t list, uint64_t owner, uint8_t waitKind = 0, uint64_t wait = 0) {
  if (!p) return 0;
  p->actionUid = owner;
  if (waitKind) p->startWaits[0] = {waitKind, {}, wait};
  return btlPacketRegister(p, list);
}
// The bound of 4 repeats the limit used when the list is gathered and keeps the read inside it
// even if the count were larger.
bool member(const BtlWork* w, GuestAddress a) {
  for (int i = 0; i < w->allOutMemberCount && i < 4; ++i)
    if (w->allOutMembers[i] == a) return true;
  return false;
}
// An empty slot gives unit 0. The slot number is not checked here, so the caller must keep it
// within the target array.
GuestAddress unit_of_target(const BtlAction* a, int slot) {
  const BtlAction* t = btl_action_at(a->command.targets[slot]);
  return t ? t->unit : 0;
}
uint16_t char_of(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  const BtlUnit* u = a ? btl_unit_at(a->unit) : nullptr;
  return u ? u->charId : 0;
}
bool fit(const BtlUnit* u) { return !dead(u) && !datCalcChkBadStatus(dat_of(u), kDownOrDead); }

}  // namespace

// Polled by the callback packet that the update state queues. A null action counts as done, so
// such a packet does not wait for an answer that cannot come.
int32_t btlActionIsRoundUpPromptDone(void* action) {
  return action ? static_cast<int32_t>(static_cast<BtlAction*>(action)->work[2]) : 1;
}

// Picks the speaker, queues the packets that bring units, formation and camera back in order after
// the turn, and sets the state work that the update counts on.
void btlActionInitStateRoundUpMes(BtlAction* a) {
  BtlWork* w = btlWork();
  const GuestAddress action = qz_h2g(a);
  const uint64_t owner = a->uid;
  BtlUnit* u = btl_unit_at(a->unit);
  // A party member's own action speaks, and an enemy's action hands over to its first target. If
  // that one is not in the gathered list, a random member of it speaks instead; this happens after
  // the hero's own turn, as the list does not hold him.
  GuestAddress speaker = u && u->side == kBtlSideParty ? action : a->command.targets[0];
  // Mend: with nobody gathered the speaker stays as found (no draw from an empty list).
  if ((!speaker || !member(w, speaker)) && w->allOutMemberCount != 0)
    speaker = w->allOutMembers[datCalcRand(w->allOutMemberCount)];
  reg(btlVoiceCreateSbnEfect1Packet(static_cast<int16_t>(char_of(speaker))), 1, owner);
  if (const BtlAction* hero = btl_action_at(w->heroAction)) {
    reg(btlUnitCreateLookAtUnitPacket(0, hero->unit, 1), 1, owner);
    reg(btlUnitCreateLookAtDeactivatePacket(hero->unit, 0), 1, owner);
  }
  // Read now and kept, because both the flag and the pending bits are cleared further down while
  // the answer is still needed in two places.
  const bool resetsPending = (w->flags & kFlagResetsPendingBit) && (w->pendingResets & kResetFormation);
  // With a formation change pending, the fit party members move only once the formation packet is
  // gone, so that they go to their places in the new formation.
  if (btlActionFormationChangePending(action)) {
    const uint64_t p = reg(btlFormation002b8f40(1), 0, owner);
    // The speed lies in guest memory as a console float, so its raw word is read and then
    // converted.
    const float speed = qzpc_ee_float(qz_guest_read32(kBtlReformSpeed));
    for (BtlUnit* m = btl_unit_at(w->unitLists[kBtlSideParty].newest); m; m = btl_unit_at(m->prev))
      if (fit(m)) reg(btlUnitCreateMovePacket(qz_h2g(m), nullptr, speed, 24), 1, owner, kBtlWaitUidGone, p);
  } else {
    reg(btlFormationCreateResetPacket(2, 0xFFF), 0, owner);
    if (resetsPending) {
      reg(btlFormationCreateResetPacket(1, 0xFFF), 0, owner);
    } else if (u && fit(u)) {
      // Only the acting unit is looked at here: if it ended its turn away from its home position
      // it walks back and then turns to its home facing.
      float home[3] = {0, 0, 0}, blend[4] = {0, 0, 0, 0}, focus[3] = {0, 0, 0};
      btlUnit0027f7c0(a->unit, home, blend, focus);
      const float dx = qzpc_ee_sub(u->pos[0], home[0]), dz = qzpc_ee_sub(u->pos[2], home[2]);
      // Height is ignored. Offsets of 60 and 45 give a distance of exactly 75 and the unit stays;
      // 60 and 80 give 100 and it walks.
      if (qzpc_ee_sqrt(qzpc_ee_add(dx * dx, dz * dz)) > kNearHome) {
        const uint64_t m = reg(btlUnitCreateMovePacket(a->unit, home, btlActionWalkSpeed(a), 0), 1, owner);
        // Waits for the walk packet to be gone, so the unit turns after it has arrived and not on
        // the way.
        reg(btlUnitCreateRotatePacket(a->unit, focus, 0), 1, owner, kBtlWaitUidGone, m);
      }
    }
  }
  if (resetsPending) {
    for (GuestAddress cur = w->actionList; cur; cur = btl_action_at(cur)->next) {
      const BtlAction* o = btl_action_at(cur);
      const BtlUnit* ou = (o->flagsB & kBtlActBHasUnit) ? btl_unit_at(o->unit) : nullptr;
      if (ou && !dead(ou)) reg(btlUnitCreateReturnToIdleAnimPacket(o->unit, 0), 1, owner);
    }
  }
  reg(btlMainCreateUnitFadeInPacket(0), 0, owner);
  reg(btlCameraCreateSetStatePacket(action, kCameraRoundUp), 0, owner);
  // Cleared once the resets are queued, so that a later state does not carry them out a second
  // time.
  w->flags &= ~kFlagResetsPendingBit;
  w->pendingResets = 0;
  // The counterpart stands at the end of the update: under the same test the flag is dropped and
  // the hide requested here, then the flag is set and the request cleared there.
  if (FUN_002d1a70() == 1) {
    w->flags &= ~kFlagRushShown;
    bpRootRequestRushSecondaryHide();
  }
  a->work[0] = speaker;
  a->work[1] = 0;
  a->work4 = 18;
}

// Runs once a frame through four stages: set up the cut-ins once, count down to the prompt, wait
// for the answer, and leave when the closing packets are done. work[1], work4 and work[2] record
// how far it has come.
void btlActionUpdateStateRoundUpMes(BtlAction* a) {
  BtlWork* w = btlWork();
  const GuestAddress action = qz_h2g(a);
  const uint64_t owner = a->uid;
  const GuestAddress speaker = a->work[0];
  if (a->work[1] == 0) {
    // Returning here also holds back the countdown, which therefore starts only when the cut-ins
    // have been made.
    if (btlPacketCountById(static_cast<uint16_t>(kKindPromptCutInMaking)) > 0) return;
    // Three characters at most are shown, although four members can be gathered; places without a
    // member stay 0.
    uint32_t c[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < w->allOutMemberCount; ++i) c[i] = char_of(w->allOutMembers[i]);
    reg(btlVoiceCreateSbnEfect2Packet(c[0], c[1], c[2]), 1, 0);
    reg(btlVoiceCreateSbnEfect1PlayPacket(), 1, owner);
    reg(btlVoiceCreateRequestPacket(speaker, 4, 0, 0), 1, 0);
    reg(btlSoundCreateChannelCuePacket(10, 2, 18), 1, 0);
    // Owner 0 is essential. This packet ends when work[2] is set, and work[2] is set only after
    // the search for packets with the action's uid finds none; under that uid the two would wait
    // for each other forever.
    const uint64_t q = reg(btlPacketCreateCallbackPacket(btlActionIsRoundUpPromptDone, action), 1, 0);
    // The prompt's background effect is drawn with its own matrix (type flags 3).
    SgMatrix m{};
    // The three axes have unit length and stand at right angles, so the matrix turns and places
    // the effect without scaling it.
    m.right = {0.999967992f, 0.000019141371f, 0.00800270587f};
    m.flags = 3;
    m.up = {-0.000380767859f, 0.998978376f, 0.0451889448f};
    m.at = {-0.00799366459f, -0.0451905467f, 0.998946428f};
    m.pos = {202.57f, 469.88f, -832.57f};
    btlFormationSetDrawMatrix(&m);
    reg(func_002bb2f0(w->formationSlots[kPromptEffectSlot], a->unit, 0, q, 0xC000), 2, 0);
    a->work[1] = 1;
  }
  // Starting from 18, eighteen calls count down to 0 and the nineteenth opens the prompt. The -1
  // then keeps it from being opened again.
  if (a->work4 == 0) {
    FUN_001FEF90(char_of(speaker));
    a->work4 = -1;
  } else if (a->work4 > 0) {
    --a->work4;
  }
  // Holds the state twice: first for the packets of the set-up, then, once work[2] is 1, for the
  // closing packets queued below.
  if (btlPacketFindFirstByActionUID(owner, kBtlUidMask)) return;
  if (a->work[2] == 1) {
    btlActionSetState(action, kStatePacket);
    return;
  }
  // No answer yet, so the same question is asked again on the next frame.
  if (!bpRoot001ff100()) return;
  const bool declined = bpRoot001ff120() != 0;
  if (declined) {
    reg(btlVoiceCreateRequestPacket(speaker, 6, 0, 0), 1, 0);
    reg(func_002e3d10(), 1, owner, kBtlWaitKindGone, kKindAllOutCutInMaking);
  } else {
    // Accepting does not start the rush in this action. The hero gets the speaker in work5 and
    // ROUNDUP as his out-of-turn state, and is appended to the order to carry it out.
    reg(btlTargetCreateActionPacket(action, 2), 1, owner);
    if (BtlAction* hero = btl_action_at(w->heroAction)) {
      hero->work5 = speaker;
      hero->outOfTurnState = kStateRoundUp;
      btlOrderAppendAction2(w->heroAction);
    }
  }
  bpRoot001ff140();
  // After a refusal the state waits for this packet to finish; after an acceptance it is given no
  // owner and the state leaves without it.
  reg(btlVoiceCreateSbnEfect1EndPacket(), 1, declined ? owner : 0);
  reg(btlUnitCreateLookAtDeactivatePacket(0, 1), 1, owner);
  a->flagsA = static_cast<uint16_t>(a->flagsA & ~kBtlActAKnockDown);
  if (FUN_002d1a70() == 1) {
    w->flags |= kFlagRushShown;
    bpRootClearRushSecondaryHideRequest();
  }
  // Lets the callback packet finish, and makes the next update that finds no packets of this
  // action move on to the packet state.
  a->work[2] = 1;
}

// ---- ROUNDUP: the all-out attack, in the hero's out-of-turn turn ----
// State work: work5 the speaking action, work6 1 when nobody is killed.

namespace {

// The number of members is added to the base: two members use skill 321, or 333 when nobody is
// killed.
constexpr int32_t kAllOutSkillBase = 319, kNoKillSkillBase = 331;
constexpr int kRepelSlot = 26, kBlockSlot = 27;
constexpr int16_t kOutcomeBlocked = 0x400;
constexpr uint8_t kHidden = kBtlPacketCounted;

// Reads the halfword at offset 2 of the skill's 28-byte row, so skill 321 is read 8990 bytes into
// the table.
uint16_t presentation_flags(int32_t skill) {
  const GuestAddress rows = qz_guest_read32(kBtlSkillPresentationWord);
  // Mend: without the presentation table the skill has no presentation flags.
  if (!rows) return 0;
  uint16_t f;
  std::memcpy(&f, qz_g2h(rows + 28u * static_cast<uint32_t>(skill) + 2), 2);
  return f;
}
// As reg, with a second start wait and a start delay. A wait kind of 0 leaves its slot as the
// packet was created, and hidden takes away the counted flag before the packet is registered.
uint64_t reg2(BtlPacket* p, uint8_t list, uint64_t owner, uint8_t k0 = 0, uint64_t w0 = 0, uint8_t k1 = 0,
              uint64_t w1 = 0, int16_t delay = 0, bool hidden = false) {
  if (!p) return 0;
  p->actionUid = owner;
  p->startDelay = delay;
  if (k0) p->startWaits[0] = {k0, {}, w0};
  if (k1) p->startWaits[1] = {k1, {}, w1};
  if (hidden) p->flags = static_cast<uint8_t>(p->flags & ~kHidden);
  return btlPacketRegister(p, list);
}

}  // namespace

// Fills in the hero's command as if a skill had been chosen, takes the candidates as targets and
// works out the results at once, so that the update has only to show them.
void btlActionInitStateRoundUp(BtlAction* a) {
  const BtlWork* w = btlWork();
  const GuestAddress action = qz_h2g(a);
  const int32_t n = w->allOutMemberCount;
  btlTargetReset(&a->command);
  a->command.kind = kBtlCommandSkill;
  a->command.skillId = static_cast<uint16_t>(kAllOutSkillBase + n);
  btlTargetSelectionCollectForSkill(action, &a->selection, kAllOutSkillBase + n, 0);
  const int count = a->selection.count < 12 ? a->selection.count : 12;
  for (int i = 0; i < count; ++i) a->command.targets[i] = a->selection.candidates[i];
  a->command.targetCount = static_cast<uint16_t>(count);
  btlTargetCalcActionResults(action);
  bool killed = false;
  for (int i = 0; i < count; ++i)
    if (const BtlAction* k = btl_action_at(a->command.targets[i])) killed = killed || k->result.killed != 0;
  a->work6 = killed ? 0 : 1;
  // The results above were worked out with the first skill number and are kept. Only the number
  // changes, which the update uses for colours, effect path and timing.
  if (!killed) a->command.skillId = static_cast<uint16_t>(kNoKillSkillBase + n);
}

// Runs once: queues the whole attack as packets that wait on one another, then hands over to the
// packet state. The chain runs from e, the end of the cut-ins, to the skill's named effect, then
// to one effect per target, and from there to that target's hits.
void btlActionUpdateStateRoundUp(BtlAction* a) {
  BtlWork* w = btlWork();
  const GuestAddress action = qz_h2g(a);
  const uint64_t owner = a->uid;
  const int32_t s = a->command.skillId;
  const GuestAddress u = a->unit;
  // Shared by the effect packets below and released after the last of them is created; no path
  // returns in between.
  const GuestAddress fs = btlFormationAllocState(1);
  for (GuestAddress cur = w->actionList; cur; cur = btl_action_at(cur)->next)
    if (btl_action_at(cur)->extraTurns != 0) reg2(btlTargetCreateActionPacket(cur, 2), 1, owner);
  GuestAddress members[3] = {0, 0, 0};
  for (int i = 0; i < 3 && i < w->allOutMemberCount; ++i)
    if (const BtlAction* m = btl_action_at(w->allOutMembers[i])) members[i] = m->unit;
  reg2(btlFormationDispatchPacketNew(members[0], members[1], members[2]), 1, owner);
  const uint64_t e = reg2(btlVoiceCreateSbnEfect2EndPacket(), 1, owner, kBtlWaitKindGone, kBtlPacketSbnEfect2,
                          kBtlWaitKindGone, kBtlPacketSbnEfect1End);
  reg2(btlVoiceCreateRequestPacket(a->work5, 5, 0, 0), 1, owner, kBtlWaitUidRunning, e);
  reg2(btlSoundCreateStreamPacket(3, "BOKO.ADX"), 1, owner, kBtlWaitUidRunning, e);
  uint32_t fa = 0, fd = 0, ca = 0, cd = 0;
  btlMainGetCommandFieldColors(static_cast<uint16_t>(s), &fa, &fd);
  btlMainGetCommandCharColors(static_cast<uint16_t>(s), &ca, &cd);
  reg2(btlMainCreateColorLerpPacket(fa, fd, 16), 1, owner, kBtlWaitUidGone, e);
  reg2(btlMainCreateColorWorkPacket(FUN_0029ec00(static_cast<uint16_t>(s)), ca, cd, 16,
                                    (presentation_flags(s) & 0x2) ? 1 : 0),
       1, owner, kBtlWaitUidGone, e);
  reg2(btlMainCreateTintPacket(FUN_0029ec50(static_cast<uint16_t>(s)), 16), 1, owner, kBtlWaitUidGone, e);
  reg2(btlMainCreateOtherUnitsFadeOutPacket(action, static_cast<uint16_t>(s), 16), 1, owner, kBtlWaitUidGone, e);
  char path[64] = {};
  btlEffectFormatSkillBedPath(s, path);
  const uint64_t nPacket = reg2(btlFormationCreateNamedPacket(fs, path, 0), 1, owner, kBtlWaitUidGone, e);
  const GuestAddress t0 = unit_of_target(a, 0);
  const uint64_t f = reg2(btlFormationCreatePacket(fs, u, t0, 0, 0), 2, owner, kBtlWaitUidGone, nPacket);
  reg2(btlSoundCreateChannelCuePacket(12, 2, a->work6 == 1 ? 19 : 20), 1, 0, kBtlWaitUidRunning, f, 0, 0, 15);
  // Spaces the targets out: target k starts k times this many frames after the first, because
  // delay grows by it at the end of the loop.
  const int32_t step = FUN_002d4cc0(s);
  int16_t delay = 0;
  uint64_t lastH = 0, lastP = 0;
  const int count = a->command.targetCount < 12 ? a->command.targetCount : 12;
  for (int k = 0; k < count; ++k) {
    BtlAction* K = btl_action_at(a->command.targets[k]);
    if (!K) continue;  // Mend: an empty target slot has nothing to hit.
    const GuestAddress kg = a->command.targets[k];
    const int32_t fl = btlFormationGetFlags(qz_h2g(&K->result));
    // A repelled attack lands on the attacker, so R is the action that takes the hit and ru its
    // unit, while K stays the target that repelled it.
    BtlAction* R = K->result.repelled ? a : K;
    const GuestAddress ru = R->unit;
    reg2(btlPacketCreateHpRatio(ru), 1, owner);
    const uint64_t p = reg2(btlFormationCreatePacket(fs, u, ru, 1, fl | 0x1000), 2, owner, kBtlWaitUidGone, nPacket, 0,
                            0, delay);
    lastP = p;
    reg2(btlSoundCreateChannelCuePacket(10, 0, 4), 1, 0, kBtlWaitUidQuery, p);
    if (K->result.repelled)
      reg2(btlFormationCreatePacket(w->formationSlots[kRepelSlot], u, K->unit, 1, 0), 1, 0, kBtlWaitUidQuery, p);
    if (K->result.outcome == kOutcomeBlocked)
      reg2(btlFormationCreatePacket(w->formationSlots[kBlockSlot], u, ru, 1, 0), 1, 0, kBtlWaitUidQuery, p);
    const int entries = K->result.entryCount < 32 ? K->result.entryCount : 32;
    for (int j = 0; j < entries; ++j) {
      const BtlResolution& r = K->result.entries[j];
      // The result, the record, the counter and the hit display below wait on this reaction
      // animation, which keeps the numbers in step with the movement.
      const uint64_t h = reg2(btlUnitCreateAnimPacket(ru, r.reaction, 0, 1.0f, 0), 1, owner, kBtlWaitUidQuery, p);
      lastH = h;
      reg2(btlUnitCreateRotateTowardUnitPacket(K->unit, u, 2), 1, owner, kBtlWaitUidRunning, h, 0, 0, 0, true);
      reg2(btlTargetCreateResultPacket(action, qz_h2g(R), &r, K->result.outcome, K->result.hitKind), 1, owner,
           kBtlWaitUidRunning, h);
      reg2(btlTargetCreateRecordPacket(kg), 1, owner, kBtlWaitUidRunning, h);
      if (k == count - 1 && j == entries - 1) reg2(btlTargetCreateRecordPacket(action), 1, owner, kBtlWaitUidRunning, h);
      // One HP counter per target is enough, so only the first entry that changes HP opens it.
      if (j == 0 && r.hpDelta != 0)
        reg2(btlPacketCreateUnitCounter(ru, 0, 0), 3, owner, kBtlWaitUidRunning, h, 0, 0, 0, true);
      if (r.flags & 0x1) {
        // A blank record whose one content is the cure of 0x100000, the bit that both status masks
        // above share. The result packet holds its record by value, so this local may go out of
        // scope.
        BtlResolution up{};
        btlActionResolutionReset(&up);
        up.cured = 0x100000;
        reg2(btlTargetCreateResultPacket(kg, kg, &up, 1, 1), 1, owner, kBtlWaitUidGone, e);
        if (r.flags & 0x2) {
          reg2(btlUnitCreateAnimPacket(K->unit, 10, 0, 1.0f, 0), 1, owner, kBtlWaitUidGone, h);
          reg2(btlUnitCreateWaitIdleAnimPacket(K->unit), 1, owner, kBtlWaitUidGone, h);
        }
      }
      reg2(btlFormationCreate050aPacket(u, ru, s, K->result.outcome, K->result.hitKind, j, entries, &r), 3, owner,
           kBtlWaitUidRunning, h, 0, 0, 0, true);
    }
    delay = static_cast<int16_t>(delay + step);
  }
  reg2(btlCreateTimingPacket(16), 1, owner, kBtlWaitUidGone, lastH, 0, 0, 0, true);
  reg2(btlMainCreateFadePacket(16, 0), 1, owner, kBtlWaitUidGone, lastH, 0, 0, 0, true);
  reg2(btlMainCreateColorFadePacket(16), 1, owner, kBtlWaitUidGone, lastH, 0, 0, 0, true);
  reg2(btlMainCreateUnitFadeInPacket(8), 0, owner, kBtlWaitUidGone, lastP, 0, 0, 0, true);
  // Repeats the dispatch from the start with no units, after both the last target's effect and the
  // leader's own effect are gone.
  reg2(btlFormationDispatchPacketNew(0, 0, 0), 1, owner, kBtlWaitUidGone, lastP, kBtlWaitUidGone, f);
  btlFormationReleaseState(fs);
  btlActionSetState(action, kStatePacket);
}
