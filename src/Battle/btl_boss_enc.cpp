// What the per-encounter boss rules share: their providers, the boss record's bytes, the enemy
// lookups, packet registration, placement and the death scene of a boss.
#include "Battle/btl_boss_enc.h"

#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_formation.h"
#include "Battle/btl_formation_calls.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_color_packet.h"
#include "Battle/btl_order.h"
#include "Battle/btl_target_calc.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_unit_motion.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Battle/btl_action_skill.h"
#include "Battle/btl_effect_gauge.h"
#include "Battle/btl_light.h"
#include "Battle/btl_result_packet.h"
#include "Graphics/Model/mdl_control.h"

namespace {

constexpr GuestAddress kDeathRotation = 0x6978B0;  // 16-byte rotation of a fallen boss
constexpr uint32_t kSceneHold = 0x80000;          // option bit: no action enters its start state

BtlBossEncCalls default_calls() {
  // The entries are matched to the struct by position, so they must follow the header's member
  // order. Show and hide, like release_state and calc_results, share one signature, and swapping
  // them would still compile.
  return {btlFormationAllocState,        btlFormationCopyRecord,   btlBossGetPakFile, btlFormationCreatePacket,
          btlFormationCreateResetPacket, btlFormationReleaseState, btlUnitShowModel,  btlUnitHideModel,
          func_003195f0,
          btlAICommandPickAi,            btlTargetCalcActionResults, mdlGetHelperPosition,
          btlFormationCreateNamedPacket};
}
// The table is built from the defaults on first use and then lives for the whole run. Overrides
// are assigned into it, so a reference taken earlier through calls() sees the new entries.
BtlBossEncCalls& table() {
  static BtlBossEncCalls c = default_calls();
  return c;
}

}  // namespace

BtlBossEncCalls btlBossEncDefaultCalls() { return default_calls(); }
// The struct is copied, so the caller's table may go out of scope afterwards.
void btlBossEncUseCalls(const BtlBossEncCalls* c) { table() = c ? *c : default_calls(); }

namespace btl_boss_enc {

const BtlBossEncCalls& calls() { return table(); }

// The position is a byte offset from the record's start and is not range-checked here. The null
// result is what get and set test before touching memory.
uint8_t* record_at(uint32_t position) {
  uint8_t* r = reinterpret_cast<uint8_t*>(btlBossRecord());
  return r ? r + position : nullptr;
}

bool enemy_is(const BtlUnit* u, uint16_t id) { return u && u->side == kBtlSideEnemy && u->charId == id; }

BtlUnit* unit_of(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  return a ? btl_unit_at(a->unit) : nullptr;
}

uint64_t uid_of(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  return a ? a->uid : 0;
}

BtlUnit* first_enemy(uint16_t id) {
  // The walk starts at the newest unit and follows prev, so "first" means nearest the list's
  // newest end.
  for (BtlUnit* u = btl_unit_at(btlWork()->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev))
    if (enemy_is(u, id)) return u;
  return nullptr;
}

BtlUnit* last_enemy(uint16_t id) {
  BtlUnit* found = nullptr;
  // There is no early exit: a later match replaces an earlier one, so the result differs from
  // first_enemy when several enemies share the id.
  for (BtlUnit* u = btl_unit_at(btlWork()->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev))
    if (enemy_is(u, id)) found = u;
  return found;
}

uint64_t put(BtlPacket* p, uint8_t list, uint64_t owner, int16_t delay, uint64_t after, uint8_t kind) {
  if (!p) return 0;
  // Owner, delay and waits are written before registration. The owner matters to death_step, which
  // keeps a scene running while it finds packets under the action's UID.
  p->actionUid = owner;
  p->startDelay = delay;
  if (after) p->startWaits[0] = {kind, {}, after};
  return btlPacketRegister(p, list);
}

uint64_t put_waits(BtlPacket* p, uint8_t list, uint64_t owner, int16_t delay, Wait s0, Wait s1, Wait e0) {
  if (!p) return 0;
  p->actionUid = owner;
  p->startDelay = delay;
  // Each wait keeps its own slot. With s0 empty and s1 set, slot 0 stays as the packet's creator
  // left it and s1 still goes to slot 1.
  if (s0.uid) p->startWaits[0] = {s0.kind, {}, s0.uid};
  if (s1.uid) p->startWaits[1] = {s1.kind, {}, s1.uid};
  if (e0.uid) p->endWaits[0] = {e0.kind, {}, e0.uid};
  return btlPacketRegister(p, list);
}

BtlPacket* also(BtlPacket* p, uint64_t after, uint8_t kind) {
  // Call this before put, which writes only slot 0 and so leaves this second wait in place.
  if (p && after) p->startWaits[1] = {kind, {}, after};
  return p;
}

BtlPacket* lingering(BtlPacket* p, int16_t frames) {
  if (p) p->linger = frames;
  return p;
}

BtlPacket* uncounted(BtlPacket* p) {
  if (p) p->flags = static_cast<uint8_t>(p->flags & ~kBtlPacketCounted);
  return p;
}

GuestAddress formation_state(uint16_t member) {
  // The caller owns the new state and must hand it to release_state once the packets that use it
  // have been created.
  const GuestAddress state = calls().alloc_state(0);
  calls().copy_record(state, calls().pak_file(member));
  return state;
}

void place(BtlUnit* u, float x, float z) {
  const float pos[3] = {x, 0.0f, z};
  btlTargetPositionToCell(&u->cellX, &u->cellZ, pos);
  btlUnitSetPos(qz_h2g(u), pos);
}

void place_party(const Spot& hero, const Spot* others, int n, float last[2]) {
  const NamedSpot named = {1, hero};
  place_party(&named, 1, others, n, last);
}

void place_party(const NamedSpot* named, int count, const Spot* others, int n, float last[2]) {
  int k = 0;
  for (BtlUnit* u = btl_unit_at(btlWork()->unitLists[kBtlSideParty].newest); u; u = btl_unit_at(u->prev)) {
    const Spot* s = nullptr;
    for (int i = 0; i < count && !s; ++i)
      if (named[i].charId == u->charId) s = &named[i].spot;
    // A named member does not use up an entry of others. With the wide front and a list order of
    // X, hero, Y, X gets (-450, 400), the hero (150, 500) and Y (-150, 500).
    if (!s && k < n) s = &others[k++];
    if (s) {
      // Named places update last too. If the very first unit has no place, it gets whatever the
      // caller put in last, so last must be initialised.
      last[0] = s->x, last[1] = s->z;
      if (s->slot >= 0) u->formationSlot = s->slot;
    }
    place(u, last[0], last[1]);
  }
}

void place_enemies(float last[2], const EnemySpot* spots, int count) {
  for (BtlUnit* u = btl_unit_at(btlWork()->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev)) {
    // The scan does not stop at a match, so with duplicate ids the later row wins. An enemy
    // without a row lands on the same spot as the unit placed before it.
    for (int i = 0; i < count; ++i)
      if (enemy_is(u, spots[i].id)) last[0] = spots[i].x, last[1] = spots[i].z;
    place(u, last[0], last[1]);
  }
}

void place_wide_front() {
  static constexpr Spot kHero = {150.0f, 500.0f, 2};
  static constexpr Spot kOthers[3] = {{-450.0f, 400.0f, 0}, {-150.0f, 500.0f, 1}, {450.0f, 400.0f, 3}};
  float last[2] = {0.0f, 0.0f};
  place_party(kHero, kOthers, 3, last);
  for (BtlUnit* u = btl_unit_at(btlWork()->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev))
    place(u, 0.0f, -500.0f);
}

// The thresholds keep the byte from wrapping: 222 rises to 254 but 223 goes to 255, and 33 falls
// to 1 but 32 goes to 0. A full rise from 0 takes eight steps, passing 224 before 255.
void glow_step(uint8_t& level, bool up) {
  if (up)
    level = level > 222 ? 255 : static_cast<uint8_t>(level + 32);
  else
    level = level < 33 ? 0 : static_cast<uint8_t>(level - 32);
}

// The boss must not be null; the callers check it before coming here.
uint64_t fall(BtlUnit* boss, GuestAddress f, uint64_t owner, int16_t delay, int16_t resetSides) {
  const GuestAddress unit = qz_h2g(boss);
  // If no animation packet could be made, pa is 0 and put adds no wait, so the reset, rotation and
  // camera packets are registered without one.
  const uint64_t pa = put(btlUnitCreateAnimPacket(unit, 18, 0, 1.0f, 2), 1, owner, delay);
  put(calls().reset_packet(resetSides, 4095), 1, owner, 0, pa);
  put(btlUnitCreatePosRotColPacket(unit, nullptr, qz_guest_ptr<float>(kDeathRotation), nullptr), 1, owner, 0, pa);
  put(btlCameraCreateSetStatePacket(0, 1), 0, owner, 0, pa);
  // This packet has no wait on pa, so the formation plays alongside the fall rather than after it.
  put(calls().formation_packet(f, unit, unit, 0, 512), 2, owner);
  return pa;
}

uint64_t death_scene(BtlUnit* boss, uint16_t member, const char* stream) {
  const GuestAddress f = formation_state(member);
  if (stream) put(btlSoundCreateStreamPacket(3, stream), 1, 0);
  // Mend: without the boss there is nobody to play the fall on; only the stream plays.
  const uint64_t pa = boss ? fall(boss, f, 0, 3, 3) : 0;
  // The release comes after fall has created the formation packet from f, and it also runs without
  // a boss, so the state is given back on both paths.
  calls().release_state(f);
  return pa;
}

void scene_end(GuestAddress action, uint64_t owner) {
  // Clears the hold that a scene's init set, as btlBossVoiceScene1A1Init does; while it stays set,
  // no action enters its start state.
  btlWork()->flags &= ~kSceneHold;
  btlTargetKillOrEndureUnit(action, 0);
  btlOrderRemoveActionAll(action);
  put(btlCreateTimingPacket(16), 1, owner);
  put(btlMainCreateFadePacket(16, 4), 1, owner);
  put(btlMainCreateColorFadePacket(16), 1, owner);
}

int32_t end_with_boss(uint16_t id) {
  // Mend: a unit without a data unit has no life to read and counts as dead.
  const auto dead = [](const BtlUnit* u) { return !u->datUnit || datCalcIsDead(u->datUnit, 0) != 0; };
  const BtlUnit* boss = first_enemy(id);
  if (!boss || !dead(boss)) return 0;
  for (GuestAddress a = btlWork()->actionList; a; a = btl_action_at(a)->next) {
    const BtlAction* act = btl_action_at(a);
    if (!(act->flagsB & kBtlActBHasUnit)) continue;
    const BtlUnit* u = btl_unit_at(act->unit);
    // Skips party units, units sharing the boss's id and enemies already dead, so none of them
    // gets a second death.
    if (!u || u->side != kBtlSideEnemy || u->charId == id || dead(u)) continue;
    BtlResolution r;
    btlActionResolutionReset(&r);
    // The 1A4 encounter stores life as a 16-bit value, at most 65535, so a loss of 1048575 exceeds
    // any such total.
    r.hpDelta = -1048575;
    // The same action is passed as both source and target, since no attacker is involved.
    put(btlTargetCreateResultPacket(a, a, &r, 1, 1), 1, 0);
    put(btlUnitCreateAnimPacket(act->unit, 2, 0, 1.0f, 0), 1, 0);
  }
  return 1;
}

int32_t death_step(GuestAddress action) {
  if (BtlUnit* boss = unit_of(action)) {
    // Three cases: while this action plays, the enduring bit is cleared; while it does not play
    // and the bit is still set, the scene waits; once the bit is gone, control falls through to
    // the packet check.
    if (btlOrderGetActionPlaying() == action)
      boss->options &= ~kBtlUnitOptEnduring;
    else if (boss->options & kBtlUnitOptEnduring)
      return 1;
  }
  if (btlPacketFindFirstByActionUID(uid_of(action), kBtlUidMask)) return 1;
  // The closing fades get owner 0 instead of the action's UID, because the action has just left
  // the turn order and this step is finished.
  scene_end(action, 0);
  return 0;
}

void target_hits(GuestAddress action, GuestAddress target, uint64_t shown, uint64_t owner, GuestAddress castUnit,
                 int32_t castMessage, bool record) {
  const BtlAction* a = btl_action_at(action);
  const BtlAction* t = btl_action_at(target);
  if (!a || !t) return;
  const BtlResultBlock& res = t->result;
  // Mend: the record holds at most 32 hits.
  const int32_t hits = res.entryCount < 32 ? res.entryCount : 32;
  // Every hit builds a small chain: the reaction waits on shown, and the report, result and
  // optional record wait on that reaction's UID. A reaction that was not made gives 0, which drops
  // those waits.
  for (int32_t j = 0; j < hits; ++j) {
    const BtlResolution& e = res.entries[j];
    const uint64_t reaction = put(btlUnitCreateAnimPacket(t->unit, e.reaction, 0, 1.0f, 0), 1, owner, 0, shown,
                                  kBtlWaitUidQuery);
    if (j == 0 && castMessage != -1)
      put(btlPacketCreateCastMessage(castUnit, castMessage), 3, owner, 0, shown, kBtlWaitUidQuery);
    put(btlFormationCreate050aPacket(a->unit, t->unit, a->command.skillId, res.outcome, res.hitKind, j, hits, &e), 3,
        owner, 0, reaction, kBtlWaitUidRunning);
    put(btlTargetCreateResultPacket(action, target, &e, res.outcome, res.hitKind), 1, owner, 0, reaction,
        kBtlWaitUidRunning);
    if (record) put(btlTargetCreateRecordPacket(target), 1, owner, 0, reaction, kBtlWaitUidRunning);
  }
}

void skill_closing(uint64_t owner, uint8_t kind, uint64_t on, uint16_t fadeMode, bool counted) {
  // The counted bit has to be changed before put registers the packet, so mark wraps the packet
  // inside each call.
  const auto mark = [&](BtlPacket* p) { return counted ? p : uncounted(p); };
  put(mark(btlCreateTimingPacket(16)), 1, owner, 0, on, kind);
  put(mark(btlMainCreateFadePacket(16, fadeMode)), 1, owner, 0, on, kind);
  put(mark(btlMainCreateColorFadePacket(16)), 1, owner, 0, on, kind);
  put(mark(btlMainCreateUnitFadeInPacket(8)), 0, owner, 0, on, kind);
}

void skill_colours(GuestAddress action, int32_t skill, uint64_t owner, uint8_t kind, uint64_t on, uint16_t workMode) {
  // The lookups take a 16-bit id, so only the low 16 bits of skill count: 358 stays 358, while -1
  // would become 65535.
  const uint16_t s = static_cast<uint16_t>(skill);
  uint32_t fa = 0, fd = 0, ca = 0, cd = 0;
  btlMainGetCommandFieldColors(s, &fa, &fd);
  btlMainGetCommandCharColors(s, &ca, &cd);
  // The four packets share the same wait, so they become free to start together; with on equal to
  // 0 they have none.
  put(btlMainCreateColorLerpPacket(fa, fd, 16), 1, owner, 0, on, kind);
  put(btlMainCreateColorWorkPacket(FUN_0029ec00(s), ca, cd, 16, workMode), 1, owner, 0, on, kind);
  put(btlMainCreateTintPacket(FUN_0029ec50(s), 16), 1, owner, 0, on, kind);
  put(btlMainCreateOtherUnitsFadeOutPacket(action, s, 16), 1, owner, 0, on, kind);
}

}  // namespace btl_boss_enc
