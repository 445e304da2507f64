// Action result resolution: the per-target results of an action, decided into the action records
// before anything is shown, with the reaction choice, the kill or endure step, the enemy rewards
// and the predicates over an acting record.
#include "Battle/btl_target_calc.h"
#include "Battle/btl_ai.h"

#include <cstring>

#include "Battle/btl_action_command.h"
#include "Battle/btl_boss_event.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Harlow/Field/q_fldDungeon.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Most outside services are called through this table, and the battle formulas' random rolls are
// among them, so a replaced table can fix the outcome of a whole action.
BtlTargetCalcCalls sCalls = btlTargetCalcDefaultCalls();

// These bits are used both in a data unit's bad status and in the inflicted and cured masks of a
// result entry.
constexpr uint32_t kStatusDead = 0x80000, kStatusDown = 0x100000;

BtlUnit* unit_of(const BtlAction* a) { return a ? btl_unit_at(a->unit) : nullptr; }
GuestAddress data_addr(const BtlAction* a) {
  const BtlUnit* u = unit_of(a);
  return u ? u->datUnit : 0;
}
DatUnit* dat(GuestAddress d) { return d ? qz_guest_ptr<DatUnit>(d) : nullptr; }
DatUnit* data_of(const BtlAction* a) { return dat(data_addr(a)); }

// The word is cleared before the rolls and read after them, so a nonzero value was left by a call
// in between. A null data unit reads as 0, meaning no message.
int16_t message_word(const DatUnit* d) {
  int16_t m = 0;
  if (d) std::memcpy(&m, reinterpret_cast<const uint8_t*>(d) + kDatUnitReasonMessage, 2);
  return m;
}
void clear_message_word(DatUnit* d) {
  if (d) std::memset(reinterpret_cast<uint8_t*>(d) + kDatUnitReasonMessage, 0, 2);
}
uint32_t status_of(const DatUnit* d) { return d ? d->badStatus : 0; }

// The fields of the skill's 44-byte row read here.
struct SkillBytes {
  uint8_t flags0, kind, hpKind, spKind, statusKind, flags30, effectClass;
  uint32_t buffMask;
};
// The unsigned comparison also turns away negative ids, since -1 becomes the largest value.
// Callers then see kind 0, no buffs and no drain.
SkillBytes skill_bytes(int32_t skill) {
  SkillBytes b{};
  const GuestAddress rows = qz_guest_read32(kDatSkillRowsWord);
  // Mend: without the skill table, or for a skill id past it, the row reads as zeros.
  if (!rows || static_cast<uint32_t>(skill) >= static_cast<uint32_t>(kDatSkillRows)) return b;
  const uint8_t* r = qz_guest_ptr<uint8_t>(rows + 44u * static_cast<uint32_t>(skill));
  b.flags0 = r[0], b.kind = r[2], b.hpKind = r[17], b.spKind = r[20], b.statusKind = r[24], b.flags30 = r[30];
  b.effectClass = r[36];
  std::memcpy(&b.buffMask, r + 32, 4);
  return b;
}

// The entries and the hit kind keep their old contents. An entry count of 0 is what stops readers
// from using stale entries, so read no entry without checking the count.
void reset_block(BtlResultBlock& r) {
  r.entryCount = r.swingCount = r.turnBonus = 0;
  r.outcome = 0;
  r.killed = r.repelled = r.cannotUse = 0;
  r.messageId = 0;
  r.commentIndex = -1;
}

// The weapon strike percentage of a weapon type and strike count, as a factor.
float strike_factor(int32_t type, int32_t strikes) {
  const GuestAddress t = qz_guest_read32(kBtlWeaponStrikeTableWord);
  // Mend: without the table a weapon attack keeps its whole damage.
  if (!t) return 1.0f;
  // Each weapon type has three percent bytes, one for each strike count from 1 to 3. Type 2 with 3
  // strikes reads byte 2 * 3 + 3 - 1 = 8. A strike count outside 1 to 3 would land in another
  // type's bytes.
  const uint8_t pct = *qz_guest_ptr<uint8_t>(t + static_cast<uint32_t>(type * 3 + strikes - 1));
  return qzpc_ee_div(static_cast<float>(pct), 100.0f);
}

uint32_t target_count(const BtlAction* a) { return a->command.targetCount < 12 ? a->command.targetCount : 12; }

// Each target record of the acting record (the first `targetCount` entries).
template <typename F>
bool any_target(const BtlAction* a, F&& f) {
  // Mend: a count beyond the 12 slots reads only the slots.
  for (uint32_t i = 0; i < target_count(a); ++i)
    if (const BtlAction* t = btl_action_at(a->command.targets[i]); t && f(t)) return true;
  return false;
}
template <typename F>
bool any_hit(const BtlAction* t, F&& f) {
  // The count can be lower than the hits rolled, because resolution cuts it at the hit that kills
  // or is endured.
  const uint32_t n = t->result.entryCount < 32 ? t->result.entryCount : 32;
  for (uint32_t k = 0; k < n; ++k)
    if (f(t->result.entries[k])) return true;
  return false;
}

// Step 4: the acting record, when among its targets, moves to the last place.
void put_self_last(BtlAction* a, GuestAddress self) {
  const uint32_t n = target_count(a);
  if (n < 2) return;
  GuestAddress* t = a->command.targets;
  for (uint32_t i = 0; i < n; ++i) {
    if (t[i] != self) continue;
    // The later targets close the gap in order, so {S, B, C} with S acting becomes {B, C, S}. The
    // acting record's own result is then worked out after the others.
    for (uint32_t j = i; j + 1 < n; ++j) t[j] = t[j + 1];
    t[n - 1] = self;
    return;
  }
}

// This is the state of one action, shared by its targets. The upper fields are set once before the
// first target; the last three build up from target to target, so the order of the targets matters
// for messages.
struct Pass {
  GuestAddress self;
  // The record is the one at `self`; both forms are kept because some calls take the address.
  // `actor` may be null when the record has no data unit.
  BtlAction* a;
  DatUnit* actor;
  int32_t skill, isItem, attribute;
  SkillBytes sb;
  // The last message found in a data unit is carried on here, for later targets that find none of
  // their own.
  int16_t previous = 0;
  uint32_t knocked = 0;
  bool notClean = false;
};

// Step 5 for one target record.
void resolve_target(Pass& p, GuestAddress tAddr) {
  BtlAction* T = btl_action_at(tAddr);
  // Mend: an empty target slot has no record to write into; it is skipped.
  if (!T) return;
  const GuestAddress dAddr = data_addr(T);
  DatUnit* D = dat(dAddr);
  // This must come before the rolls, or a message from an earlier action would be taken for one of
  // this action's.
  clear_message_word(D);
  reset_block(T->result);
  BtlResultBlock& R = T->result;

  int32_t o = sCalls.roll_outcome(p.actor, D, p.skill, p.isItem);
  const bool repelled = o == kBtlOutcomeRepelled;
  // From here `rd`, `rdAddr` and `rrec` name whoever receives the blow: the target as a rule, the
  // acting record when the blow is repelled. `D` and `T` stay with the original target, whose
  // block holds the result either way.
  DatUnit* rd = D;
  GuestAddress rdAddr = dAddr, rrec = tAddr;
  int32_t kind;
  if (repelled) {
    // A repelled blow is rolled again with the actor as its own target; adding 2 to the item flag
    // (0 to 2, 1 to 3) tells the roll it is the second one. A miss becomes a hit, so the returned
    // blow lands, and a second repel becomes nullified, so it cannot bounce on.
    const int32_t o2 = sCalls.roll_outcome(p.actor, p.actor, p.skill, p.isItem + 2);
    o = (o2 == kBtlOutcomeMiss2 || o2 == kBtlOutcomeMiss) ? kBtlOutcomeHit
        : o2 == kBtlOutcomeRepelled                       ? kBtlOutcomeNullified
                                                          : o2;
    R.repelled = 1;
    rd = p.actor, rdAddr = data_addr(p.a), rrec = p.self;
    // The kind of a repelled blow is not rolled; it depends only on buff 11 of the unit that
    // repelled it.
    kind = sCalls.buff_level(D, 11) > 0 ? kBtlHitKindBarrier : kBtlHitKindNormal;
  } else {
    kind = sCalls.roll_kind(p.actor, D, p.skill, o);
  }

  int32_t hits, strikes;
  float mult = 1.0f;
  // A weapon attack is one entry whose damage is scaled for its strikes: a table byte of 150 turns
  // 40 damage into 60. Other skills get one entry per hit, unscaled, and count as one swing.
  if (sCalls.is_weapon_skill(p.skill)) {
    hits = 1;
    strikes = sCalls.weapon_strikes(p.actor, kind);
    mult = strike_factor(sCalls.weapon_type(p.actor), strikes);
  } else {
    hits = sCalls.roll_hit_count(p.actor, p.skill, kind);
    strikes = 1;
  }

  int32_t knock = 0, stumble = 0;
  if (repelled) {
    hits = strikes = 1;
  } else {
    // A blow that misses or is blocked shows a single entry and swing, whatever was rolled.
    if (o == kBtlOutcomeMiss2 || o == kBtlOutcomeMiss || o == kBtlOutcomeNullified || o == kBtlOutcomeAbsorbed)
      hits = strikes = 1;
    knock = sCalls.knock_down(p.actor, D, p.skill, o, kind);
    stumble = sCalls.stumble(p.actor, D, p.skill, o);
    // The boss rule is asked only when neither roll gave 1, and its answer then replaces the
    // knock-down result.
    if (knock != 1 && stumble != 1) knock = sCalls.boss_knock_down(p.self, tAddr, p.skill, o);
  }

  uint32_t inflict = sCalls.inflict(p.skill, p.actor, rd, o);
  const uint32_t cure = sCalls.cure(p.skill, p.actor, rd, o);
  if (p.sb.statusKind == 1 && (p.sb.flags30 & 0x08) && !(inflict & kStatusDead)) knock = 0;
  const bool sameSide = p.actor && rd && (p.actor->flags & kDatUnitEnemy) == (rd->flags & kDatUnitEnemy);
  // Statuses 0x20 and 0x40 are never inflicted by a repelled blow or between units of the same
  // side.
  if (repelled || sameSide) inflict &= ~0x60u;
  if (inflict == kStatusDead) R.killed = 1;

  // The skill's buff mask is passed on only by a plain hit, and only when the buff test finds
  // nothing against it. In other cases the entries carry no effect bits.
  const uint32_t buffs =
      (o == kBtlOutcomeHit && !repelled && sCalls.target_has_buffs(tAddr, p.skill, p.isItem) == 0) ? p.sb.buffMask : 0;

  R.outcome = static_cast<int16_t>(o);
  R.hitKind = static_cast<int16_t>(kind);
  if ((o & (kBtlOutcomeNullified | kBtlOutcomeAbsorbed)) || repelled) sCalls.mark_known(p.self, tAddr, p.skill);

  // Readers look at no more than 32 entries, so further hits are dropped before the loop writes
  // them.
  if (hits > 32) hits = 32;
  const bool blocked = o == kBtlOutcomeNullified || o == kBtlOutcomeAbsorbed;
  int32_t sum = 0;
  R.entryCount = static_cast<uint8_t>(hits < 0 ? 0 : hits);
  for (int32_t k = 0; k < hits; ++k) {
    BtlResolution& H = R.entries[k];
    H.flags = 0;
    H.drainHp = H.drainSp = 0;
    // The last argument selects the amount: 1 for HP and 2 for SP. Only the HP amount takes the
    // weapon strike factor.
    const int32_t dmg = sCalls.damage(p.skill, p.actor, rd, 1, o, kind, static_cast<uint32_t>(p.isItem), 1);
    const int32_t sp = sCalls.damage(p.skill, p.actor, rd, 1, o, kind, static_cast<uint32_t>(p.isItem), 2);
    H.inflicted = inflict;
    H.cured = cure;
    H.hpDelta = qzpc_ee_ftoi(static_cast<float>(dmg) * mult);
    H.spDelta = sp;
    // The drain is kept as a positive amount whatever the sign of the change, so an HP change of
    // -35 gives a drain of 35.
    if (p.sb.hpKind == 12 || p.sb.hpKind == 13) H.drainHp = static_cast<int16_t>(H.hpDelta < 0 ? -H.hpDelta : H.hpDelta);
    if (p.sb.spKind == 12 || p.sb.spKind == 13) H.drainSp = static_cast<int16_t>(H.spDelta < 0 ? -H.spDelta : H.spDelta);
    H.effect = static_cast<int32_t>(buffs);
    H.attribute = static_cast<uint8_t>(p.attribute);
    if (p.sb.effectClass == 6) H.flags |= kBtlHitClass6;
    if (p.sb.effectClass == 9) H.flags |= kBtlHitClass9;
    if (p.skill == 293 || p.skill == 295 || p.skill == 296) H.flags |= kBtlHitSkill293;
    if (p.skill == 294) H.flags |= kBtlHitSkill294;
    if (p.sb.flags0 & 0x01) H.flags |= kBtlHitSkillFlag;
    if (p.sb.hpKind == 16) H.flags |= kBtlHitHpKind16;

    // No HP is taken off while results are worked out, so the death test needs the running total.
    // Two hits of -30 are tested as -30 and then -60.
    sum += H.hpDelta;
    const bool fatal = sCalls.is_dead(rdAddr, sum) != 0;
    const bool instant = (inflict & kStatusDead) && !(cure & kStatusDead);
    // Knock-down, stumble and down-hit marks go on one entry per target: the hit that would kill,
    // or else the last. The block therefore runs at most once per target, which the counts below
    // it rely on.
    if (fatal || instant || k == hits - 1) {
      if (knock != 0) {
        H.inflicted |= kStatusDown;
      } else if (((sum < 0 || blocked) && (status_of(rd) & kStatusDown)) || (repelled && (status_of(D) & kStatusDown))) {
        H.flags |= kBtlHitDownHit;
        if (repelled || blocked) H.flags |= kBtlHitDownBlocked;
      }
      if (stumble != 0) H.flags |= kBtlHitStumble;
      // A target counts either as not clean or as knocked down, not both. A clean hit that knocks
      // nobody down counts as neither.
      if (o != kBtlOutcomeHit || repelled || stumble == 1)
        p.notClean = true;
      else if (knock != 0)
        ++p.knocked;
    }
    if (!fatal && !instant) {
      H.reaction = static_cast<int8_t>(btlTargetGetHitReactionAnimId(rrec, &H, o, 0, 0));
      continue;
    }
    // A negative answer means the unit does not endure; otherwise the answer is kept as the id
    // that btlTargetKillOrEndureUnit tests later.
    const int16_t e = static_cast<int16_t>(sCalls.endure(dat(rdAddr), p.skill));
    if (e >= 0) {
      T->endureId = e;
      H.flags |= kBtlHitEndured;
      H.reaction = static_cast<int8_t>(btlTargetGetHitReactionAnimId(rrec, &H, o, 0, 0));
    } else {
      H.reaction = static_cast<int8_t>(btlTargetGetHitReactionAnimId(rrec, &H, o, 0, 1));
      R.killed = 1;
      // An actor killed by this blow drains nothing from it.
      if (rrec == p.self) H.drainHp = 0;
    }
    // The remaining hits are dropped whether the unit dies or endures. A death on the second of
    // four hits (k = 1) leaves 2 entries.
    R.entryCount = static_cast<uint8_t>(k + 1);
    break;
  }

  // The actor's message comes before the target's, and both before the carried one. A message from
  // the skill's own table beats all three, but it is not carried to the next target, because
  // `previous` takes `m`.
  int16_t m = message_word(p.actor);
  if (m == 0) m = message_word(D);
  if (m == 0) m = p.previous;
  if (const int32_t tbl = FUN_002d56a0(p.skill))
    R.messageId = static_cast<int16_t>(tbl);
  else if (m != 0)
    R.messageId = m;
  R.swingCount = static_cast<uint8_t>(strikes);
  p.previous = m;
}

}  // namespace

BtlTargetCalcCalls btlTargetCalcDefaultCalls() {
  BtlTargetCalcCalls c{};
  c.roll_variant = btlSkillRollRandomVariant;
  c.pick_ai = btlAICommandPickAi;
  c.skill_attribute = datCalcGetSkillAttribute;
  c.is_weapon_skill = datCalcIsWeaponSkill;
  c.usability = datCalcGetSkillUsability;
  c.roll_outcome = datCalcRollHitOutcome;
  c.buff_level = datCalcGetBuffLevel;
  c.roll_kind = datCalcRollHitKind;
  c.weapon_strikes = FUN_00308fd0;
  c.weapon_type = datCalcGetHeldWeaponType;
  c.roll_hit_count = datCalcRollHitCount;
  c.knock_down = datCalcCheckKnockDown;
  c.stumble = datCalcRollStumbleOnMiss;
  c.boss_knock_down = FUN_002fd220;
  c.inflict = FUN_00306020;
  c.cure = FUN_00306510;
  // The buff tests read no item flag.
  c.target_has_buffs = [](GuestAddress t, int32_t skill, int32_t) { return func_002e4910(t, skill); };
  c.targets_have_buffs = [](GuestAddress a, int32_t skill, int32_t) { return func_002e47a0(a, skill); };
  c.mark_known = btlAnalyzeMarkElementKnown;
  c.damage = datCalcCalcDamage;
  c.is_dead = datCalcIsDead;
  c.endure = FUN_0030b640;
  c.boss_voice = btlBossRegisterVoiceScene;
  c.set_hp = datCalcSetHp;
  c.experience = datCalcGetEnemyExperience;
  c.exp_multiplier = Q_FldDungeon_GetExpMultiplier;
  c.spoils = datCalcRollEnemySpoils;
  c.rand = datCalcRand;
  c.assert_hook = Q_Assert;
  c.collect_for_skill = btlTargetSelectionCollectForSkill;
  return c;
}

// The table is copied, so the caller's need not outlive the call. Its pointers are not tested for
// null before use, so a partly filled table must cover every path that will run.
void btlTargetCalcUseCalls(const BtlTargetCalcCalls* calls) { sCalls = calls ? *calls : btlTargetCalcDefaultCalls(); }

// Runs in a fixed order: variant roll, usability check, target order, one resolution per target,
// then the summary. It rewrites the skill id and draws random numbers, so a second run on the same
// action can give other results.
void btlTargetCalcActionResults(GuestAddress action) {
  BtlAction* a = btl_action_at(action);
  if (!a) return;
  BtlCommand& cmd = a->command;

  // Keeps the skill as it was before the variant roll. If skill 274 turns into 290, this field
  // still holds 274.
  cmd.chosenSkillId = cmd.skillId;
  if (const int32_t v = sCalls.roll_variant(cmd.skillId); v >= 0) {
    cmd.skillId = static_cast<uint16_t>(v);
    // The AI pick runs after the new skill id is stored and before the targets are read below.
    sCalls.pick_ai(action, 0);
  }
  Pass p;
  p.self = action;
  p.a = a;
  p.skill = cmd.skillId;
  p.isItem = cmd.kind == kBtlCommandItem ? 1 : 0;
  p.sb = skill_bytes(p.skill);
  const BtlUnit* actorUnit = unit_of(a);
  p.actor = data_of(a);
  clear_message_word(p.actor);
  p.attribute = sCalls.skill_attribute(p.actor, p.skill);
  BtlResultBlock& own = a->result;
  reset_block(own);

  // Items and weapon skills skip all of these checks, including the one for status 0x4.
  if (!p.isItem && !sCalls.is_weapon_skill(p.skill)) {
    const int32_t u = sCalls.usability(p.actor, p.skill);
    const bool party = actorUnit && actorUnit->side == kBtlSideParty;
    if (u == 1) {
      own.cannotUse = 1;
      own.messageId = party ? 58 : 59;
    } else if (u == 2) {
      own.cannotUse = 1;
      own.messageId = party ? 60 : 61;
    }
    // This check comes last, so an enemy under status 0x4 gets message 63 even when 59 or 61 was
    // already set.
    if (actorUnit && actorUnit->side == kBtlSideEnemy && (status_of(p.actor) & 0x4)) {
      own.cannotUse = 1;
      own.messageId = 63;
    }
  }
  // The targets' blocks are not touched on this path and still hold earlier results, so readers
  // must check `cannotUse` first.
  if (own.cannotUse == 1) {
    own.turnBonus = 0;
    return;
  }

  put_self_last(a, action);
  uint8_t summary;
  const uint32_t n = target_count(a);
  if (n == 0) {
    summary = 1;
  } else {
    for (uint32_t i = 0; i < n; ++i) resolve_target(p, cmd.targets[i]);
    // Bit 0 means every target slot was knocked down, and bit 1 that at least one result was not
    // clean. With three targets, three knock-downs give 1, while two and a miss give 2. An empty
    // slot counts in `n` but is never knocked down, so it keeps bit 0 clear.
    summary = p.knocked == n ? 1 : 0;
    if (p.notClean) summary |= 2;
  }
  // Skills 327 to 330 give 12 and 331 gives 13; other skills leave the index at -1.
  if (own.commentIndex == -1) own.commentIndex = static_cast<int16_t>(FUN_002d5b50(p.skill));
  if (const int32_t c = sCalls.targets_have_buffs(action, p.skill, p.isItem); c != 0 && own.cannotUse != 1)
    own.messageId = static_cast<int16_t>(btlSkillGetUnusableMessageId(c));
  // Stored only now because resolving the actor as its own target resets this same block.
  own.turnBonus = summary;
}

// Later tests override earlier ones, from the basic code through miss, stumble and death to
// revival. A miss that also stumbles gives -3 rather than -4 when option 0x80 is clear. The
// entry's flags, statuses and HP change must be filled in before the call.
int32_t btlTargetGetHitReactionAnimId(GuestAddress receiver, const BtlResolution* h, int32_t outcome, int32_t,
                                      int32_t fatal) {
  const BtlAction* r = btl_action_at(receiver);
  const BtlUnit* u = unit_of(r);
  const uint32_t opt = u ? u->options : 0;
  int32_t code;
  if (h->inflicted & kStatusDown) {
    code = 8;
  } else {
    // The code is -2 when a status or one of the masked effect bits is present, and -1 when
    // neither is. Either is used only if there is no damage, death or cured knock-down.
    const int32_t b = (h->inflicted != 0 || (static_cast<uint32_t>(h->effect) & 0x3C02AAu)) ? -2 : -1;
    code = ((h->inflicted & kStatusDead) || h->hpDelta < 0) ? 2 : (h->cured & kStatusDown) ? 10 : b;
  }
  if (outcome == kBtlOutcomeMiss || outcome == kBtlOutcomeMiss2) code = (opt & 0x80) ? 22 : -4;
  if (h->flags & kBtlHitStumble) code = (opt & 0x80) ? 22 : -3;
  if (fatal) code = (opt & 0x20) ? 18 : 2;
  // Needs a receiver that is dead at this moment, hence the HP change of 0 in the test. Curing
  // death on a living unit keeps the earlier code.
  if ((h->cured & kStatusDead) && sCalls.is_dead(data_addr(r), 0) && (opt & 0x200)) code = 19;
  return code;
}

void btlTargetKillOrEndureUnit(GuestAddress action, int32_t endure) {
  // Called before the HP and status change, and even when the record turns out to have no unit.
  sCalls.boss_voice(action, endure);
  BtlAction* a = btl_action_at(action);
  BtlUnit* u = unit_of(a);
  DatUnit* d = data_of(a);
  if (!u || !d) return;
  if (endure == 1) {
    // Enduring leaves the unit at 1 HP, except under id 438, which keeps its HP as it is.
    if (a->endureId != 438) sCalls.set_hp(d, 1);
    d->badStatus &= ~kStatusDead;
    u->options |= kBtlUnitOptEnduring;
  } else {
    sCalls.set_hp(d, 0);
    // Death replaces the low 24 status bits and keeps the top 8, so 0x01000008 becomes 0x01080000.
    d->badStatus = (d->badStatus & ~0xFFFFFFu) | kStatusDead;
    u->options = (u->options & ~kBtlUnitOptEnduring) | kBtlUnitOptDead;
  }
}

void btlTargetAddEnemyRewards(GuestAddress action) {
  BtlAction* a = btl_action_at(action);
  const BtlUnit* u = unit_of(a);
  DatUnit* d = data_of(a);
  BtlWork* w = btlWork();
  if (!u || !d || !w || !(a->flagsB & kBtlActBHasUnit) || u->side != kBtlSideEnemy) return;
  const int32_t id = static_cast<uint16_t>(d->charId);
  if (id >= kDatEnemyIds) sCalls.assert_hook("src/Battle/btlEfficacy", 894);
  // The flag makes the reward a one-time matter: a second call for the same record adds no
  // experience, draws no spoils and counts no drop.
  if (a->flagsB & kBtlActBRewards) return;
  a->flagsB |= kBtlActBRewards;
  BtlResultRecord& r = w->result;

  const float exp = static_cast<float>(sCalls.experience(d));
  // The multiplier is applied before the conversion to a whole number, and the unsigned sum makes
  // an overflow wrap instead of being undefined.
  r.experience = static_cast<int32_t>(static_cast<uint32_t>(r.experience) +
                                      static_cast<uint32_t>(qzpc_ee_ftoi(exp * sCalls.exp_multiplier())));

  int32_t special = 0;
  int32_t item = sCalls.spoils(d, &special);
  // The rate is the byte at +130: the low byte of the command's u16 chance field.
  const uint8_t rate = static_cast<uint8_t>(a->command.overrideChance);
  // The override roll is drawn only when an override item exists and the spoils were not special,
  // so the sequence of random numbers depends on both. A rate of 0 never replaces the item.
  if (special != 1 && a->command.overrideItem != 0 && (sCalls.rand(100) & 0xFF) < rate) item = a->command.overrideItem;
  if (item != 0) {
    bool placed = false;
    // An item already among the drops only raises its count. Otherwise it takes the first free
    // slot of three; when other items fill them all, it is lost.
    for (auto& s : r.drops)
      if (s.item == static_cast<int16_t>(item)) {
        ++s.count;
        placed = true;
        break;
      }
    for (int s = 0; !placed && s < 3; ++s)
      if (r.drops[s].item == 0) {
        r.drops[s].item = static_cast<int16_t>(item);
        r.drops[s].count = 1;
        r.dropCount = s + 1;
        placed = true;
      }
  }
  // Mend: the enemy row is read only for ids inside the table (the assertion above goes on).
  const GuestAddress rows = qz_guest_read32(kDatEnemyTableWord);
  if (rows && id < kDatEnemyIds && (*qz_guest_ptr<uint8_t>(rows + 62u * static_cast<uint32_t>(id)) & 0x40))
    r.resultFlags |= 0x2;
  // Each of these four ids has its own bit: 193 sets bit 0 and 195 sets bit 2.
  if (id >= 193 && id <= 196) w->specialDefeats |= 1u << (id - 193);
}

// ---- Predicates ----

int32_t btlActionAnyTargetResultHasStumble(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  return a && any_target(a, [](const BtlAction* t) {
           return any_hit(t, [](const BtlResolution& h) { return (h.flags & kBtlHitStumble) != 0; });
         });
}

int32_t btlActionAnyTargetResultHasDownStatus(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  return a && any_target(a, [](const BtlAction* t) {
           return any_hit(t, [](const BtlResolution& h) { return (h.inflicted & kStatusDown) != 0; });
         });
}

int32_t btlActionAnyTargetRepelled(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  return a && any_target(a, [](const BtlAction* t) { return t->result.repelled != 0; });
}

int32_t btlActionAnyTargetNullifiedAbsorbedOrRepelled(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  return a && any_target(a, [](const BtlAction* t) {
           // The outcome is tested as a bit mask. Repelling needs its own test because a repelled
           // result stores the outcome of the second roll.
           return t->result.repelled != 0 ||
                  (static_cast<uint16_t>(t->result.outcome) & (kBtlOutcomeNullified | kBtlOutcomeAbsorbed)) != 0;
         });
}

int32_t FUN_002d6090(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  return a && any_target(a, [](const BtlAction* t) {
           return any_hit(t, [](const BtlResolution& h) { return (h.cured & kStatusDead) != 0; });
         });
}
QZ_NATIVE(0x2D6090, FUN_002d6090, "ii");

int32_t FUN_002d6130(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  // One target that blocks or repels makes the answer 0 for the whole action, even if other
  // targets lost HP.
  if (!a || btlActionAnyTargetNullifiedAbsorbedOrRepelled(action)) return 0;
  return any_target(a, [](const BtlAction* t) {
    return any_hit(t, [](const BtlResolution& h) { return h.hpDelta < 0; });
  });
}
QZ_NATIVE(0x2D6130, FUN_002d6130, "ii");

// Gives 1 when the action has targets besides the actor, all on its side, and at least one of them
// gains HP or is cured of something. The actor's own entry is ignored, so healing only oneself
// gives 0. A target without a unit counts as foreign.
int32_t FUN_002d5fb0(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  const BtlUnit* self = unit_of(a);
  if (!self) return 0;
  bool other = false, helped = false;
  const bool foreign = any_target(a, [&](const BtlAction* t) {
    if (t == a) return false;
    const BtlUnit* u = unit_of(t);
    if (!u || u->side != self->side) return true;
    other = true;
    if (any_hit(t, [](const BtlResolution& h) { return h.hpDelta > 0 || h.cured != 0; })) helped = true;
    return false;
  });
  return !foreign && other && helped ? 1 : 0;
}
QZ_NATIVE(0x2D5FB0, FUN_002d5fb0, "ii");

int32_t FUN_002d62d0(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  const BtlUnit* self = unit_of(a);
  if (!self || a->command.targetCount < 2) return 0;
  const bool foreign = any_target(a, [&](const BtlAction* t) {
    // Records without a unit are passed over, so they do not count against the action, though they
    // do count toward the two targets needed.
    if (!(t->flagsB & kBtlActBHasUnit)) return false;
    const BtlUnit* u = unit_of(t);
    return !u || u->side != self->side;
  });
  return foreign ? 0 : 1;
}
QZ_NATIVE(0x2D62D0, FUN_002d62d0, "ii");

int32_t btlActionHasNoTargetClass(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  if (!a) return 0;
  // The null list asks only for the result of the collection; 0 means the skill finds no target.
  return sCalls.collect_for_skill(action, nullptr, a->command.skillId, 0) == 0 ? 1 : 0;
}

int32_t btlSkillIsPhysical(int32_t skill) { return skill_bytes(skill).kind == 1 ? 1 : 0; }

int32_t btlCommandIsMovement(GuestAddress semblan, int32_t skill, int32_t allow) {
  if (!btlSkillIsPhysical(skill) || allow == 0) return 0;
  const BtlUnit* u = btl_unit_at(semblan);
  const GuestAddress sRows = qz_guest_read32(kDatSemblanFlagRowsWord);
  const GuestAddress kRows = qz_guest_read32(kBtlSkillRows28Word);
  // Mend: a missing unit or table reads as zero bytes; nothing is read through 0.
  const uint8_t semblanBits = (u && sRows) ? *qz_guest_ptr<uint8_t>(sRows + 88u * u->charId) : 0;
  const uint8_t skillBits = kRows ? *qz_guest_ptr<uint8_t>(kRows + 28u * static_cast<uint32_t>(skill) + 2) : 0;
  return !(semblanBits & 0x10) && (skillBits & 0x1) ? 1 : 0;
}

int32_t FUN_002d56a0(int32_t skill) {
  static constexpr struct {
    int16_t skill, message;
  } kMessages[] = {{73, 82},   {74, 82},   {102, 68},  {103, 68},  {206, 138}, {207, 138}, {208, 140}, {209, 140},
                   {210, 142}, {211, 142}, {212, 156}, {214, 72},  {215, 72},  {216, 74},  {217, 74},  {218, 76},
                   {219, 76},  {220, 158}, {221, 160}, {223, 154}, {226, 78},  {227, 80},  {229, 166}, {230, 168},
                   {231, 172}, {232, 170}, {256, 100}, {257, 102}, {258, 104}, {259, 106}, {260, 108}, {261, 110},
                   {262, 112}, {263, 114}, {264, 116}, {265, 118}, {266, 122}, {267, 124}, {268, 126}, {269, 128},
                   {270, 130}, {275, 84},  {276, 86},  {279, 88},  {288, 174}, {290, 132}, {308, 134}, {327, 144},
                   {328, 146}, {329, 148}, {330, 150}, {331, 152}, {368, 164}};
  // 0 stands for a skill without an entry, and resolve_target then falls back on the data units'
  // messages.
  for (const auto& e : kMessages)
    if (e.skill == skill) return e.message;
  return 0;
}
QZ_NATIVE(0x2D56A0, FUN_002d56a0, "ii");

int32_t btlSkillGetUnusableMessageId(int32_t code) {
  static constexpr int16_t kMessages[6] = {200, 201, 202, 203, 204, 217};
  // Code 2 gives 200 and code 7 gives 217. Any other code gives 0, so a code of 1 from the buff
  // test clears the message already set.
  return code >= 2 && code <= 7 ? kMessages[code - 2] : 0;
}
