// Boss encounter 0x1A4: one boss in two shapes, the joined form (enemy 277) and its two halves
// (enemies 261 and 262). At the start only the joined form fights; the halves are hidden, out of
// the turn order and off the route grid, their models riding on the joined form's. The boss's AI
// splits and joins it, a lethal blow on the joined form splits it, and each half's death plays a
// death scene; the battle is won when both halves are dead.
#include <initializer_list>

#include "Battle/btl_action.h"
#include "Battle/btl_action_turn.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_boss_enc.h"
#include "Battle/btl_boss_rules.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_flow_script.h"
#include "Battle/btl_formation.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_order.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_route.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_unit_model.h"
#include "Battle/btl_unit_motion.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Event/evt_flags.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/dat_record.h"
#include "platform/runtime/registry.h"

namespace {

using namespace btl_boss_enc;

constexpr uint16_t kHalfA = 261, kHalfB = 262, kJoined = 277;
constexpr uint32_t kSceneHold = 0x80000;  // option bit: no action enters its start state
constexpr int32_t kSplitFlag = 5616;      // event flag every separation sets
constexpr int32_t kSplitSkill = 358, kJoinSkill = 357;
constexpr int32_t kFirstSplitCaption = 31;
constexpr uint32_t kAllStatus = 0xFFFFFF;
constexpr uint16_t kSceneResets = kBtlResetIdle | kBtlResetFormation | kBtlResetCamera;
constexpr GuestAddress kDeathRotation = 0x6978B0;  // 16-byte rotation of a fallen boss
constexpr uint16_t kCameraNop = 1, kCameraReset = 31;

GuestAddress g(const BtlUnit* u) { return u ? qz_h2g(u) : 0; }
DatUnit* dat_of(const BtlUnit* u) { return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }
bool dead(const BtlUnit* u) { return !u->datUnit || datCalcIsDead(u->datUnit, 0) != 0; }
GuestAddress action_of(const BtlUnit* u) { return u ? btlActionFindByUnit(qz_h2g(u)) : 0; }

// The joined form's action, or 0.
GuestAddress joined_action() { return action_of(first_enemy(kJoined)); }

void queue(void (*start)(void*), int32_t (*step)(void*), GuestAddress arg) {
  btlVoiceQueueScene(qz_fn_h2g_sig(reinterpret_cast<const void*>(start), "vp"),
                     qz_fn_h2g_sig(reinterpret_cast<const void*>(step), "ip"), arg);
}

// A shape entering the fight: on the field, in the order and on the grid, its statuses gone.
void enter(BtlAction* a, BtlUnit* u) {
  const GuestAddress unit = qz_h2g(u);
  u->options |= kBtlUnitOptOnField;
  a->flagsB |= kBtlActBInBattle;
  btlOrderAddAction(qz_h2g(a));
  btlTargetAddUnitObstacle(unit, 0);
  if (DatUnit* d = dat_of(u)) datCalcClearBadStatus(d, kAllStatus);
  btlUnitUpdateIdleAnimFromStatus(unit, 6);
}
// A shape leaving it.
void leave(BtlAction* a, BtlUnit* u) {
  const GuestAddress unit = qz_h2g(u);
  u->options &= ~kBtlUnitOptOnField;
  a->flagsB = static_cast<uint16_t>(a->flagsB & ~kBtlActBInBattle);
  btlOrderRemoveActionAll(qz_h2g(a));
  btlTargetRemoveUnitObstacle(unit);
  if (DatUnit* d = dat_of(u)) datCalcClearBadStatus(d, kAllStatus);
  btlUnitUpdateIdleAnimFromStatus(unit, 6);
}

struct Shapes {
  BtlUnit* halfA = nullptr;
  BtlUnit* halfB = nullptr;
  GuestAddress joined = 0;  // the joined form's action
};

// Walks the action list, bringing the halves in (split) or the joined form in (join).
Shapes switch_shapes(bool split) {
  Shapes s;
  for (GuestAddress cur = btlWork()->actionList; cur; cur = btl_action_at(cur)->next) {
    BtlAction* a = btl_action_at(cur);
    if (!(a->flagsB & kBtlActBHasUnit)) continue;
    BtlUnit* u = btl_unit_at(a->unit);
    const bool fighting = (a->flagsB & kBtlActBInBattle) != 0;
    if (enemy_is(u, kHalfA) || enemy_is(u, kHalfB)) {
      (u->charId == kHalfA ? s.halfA : s.halfB) = u;
      if (split && !fighting) enter(a, u);
      if (!split && fighting) leave(a, u);
    } else if (enemy_is(u, kJoined)) {
      s.joined = cur;
      if (split && fighting) leave(a, u);
      if (!split && !fighting) enter(a, u);
    }
  }
  return s;
}

// The named formation packet of the skill's effect script and its sound after it, owned; the
// UIDs of both.
struct Effect {
  uint64_t script, sound;
};
Effect skill_effect(GuestAddress state, int32_t skill, uint64_t owner) {
  char path[64] = {};
  btlEffectFormatSkillBedPath(skill, path);
  const uint64_t p = put(btlFormationCreateNamedPacket(state, path, 0), 1, owner);
  const uint64_t se = put_waits(btlSoundCreateSkillSEPacket(skill, 0), 1, owner, 0, ended(p));
  return {p, se};
}

void request_resets() {
  BtlWork* w = btlWork();
  w->flags |= kBtlFlagResetsPending;
  w->pendingResets |= kSceneResets;
}

}  // namespace

// ---- Placement, action creation, unit load ----

void btlBossPlaceUnits1A4() {
  static constexpr Spot kHero = {-150.0f, 450.0f, 1};
  static constexpr Spot kOthers[3] = {{-350.0f, 250.0f, 0}, {150.0f, 450.0f, 2}, {350.0f, 250.0f, 3}};
  static constexpr EnemySpot kEnemies[3] = {{kHalfA, -300.0f, -400.0f}, {kJoined, 0.0f, -400.0f},
                                            {kHalfB, 300.0f, -500.0f}};
  float last[2] = {0.0f, 0.0f};
  place_party(kHero, kOthers, 3, last);
  place_enemies(last, kEnemies, 3);
}

int32_t btlBossOnActionCreate1A4(GuestAddress action) {
  BtlAction* a = btl_action_at(action);
  if (!a || !(a->flagsB & kBtlActBHasUnit)) return 1;
  BtlUnit* u = btl_unit_at(a->unit);
  if (enemy_is(u, kHalfA) || enemy_is(u, kHalfB)) {
    if (u->charId == kHalfA) u->options |= 0x400;
    u->options = (u->options & ~(0x008u | 0x040u | 0x100u | 0x200u)) | 0x340u;
    a->flagsB = static_cast<uint16_t>(a->flagsB & ~kBtlActBInBattle);
    btlOrderRemoveActionAll(action);
  } else if (enemy_is(u, kJoined)) {
    if (u->datUnit) *qz_guest_ptr<uint8_t>(u->datUnit) |= 0x40;
    u->options |= 0x400;
  }
  return 1;
}

void btlBossOnUnitLoad1A4() {
  BtlUnit* a = first_enemy(kHalfA);
  BtlUnit* b = first_enemy(kHalfB);
  BtlUnit* joined = first_enemy(kJoined);
  if (a) btlTargetRemoveUnitObstacle(g(a));
  if (b) btlTargetRemoveUnitObstacle(g(b));
  // Mend: without the joined form there is no model to carry the halves.
  if (!joined) return;
  if (joined->model) {
    if (a && a->model) calls().attach_copy(joined->model, 0, a->model);
    if (b && b->model) calls().attach_copy(joined->model, 1, b->model);
  }
  const GuestAddress unit = g(joined);
  btlUnitUpdateIdleAnimFromStatus(unit, 0);
  // Choice: the chosen animation is started again without a blend, as the unit stores it.
  btlUnitAnimate(unit, joined->animId, 0, joined->animSpeed, joined->animMode);
  btlUnitSetRandomAnimFrame(unit);
}

// ---- The AI's commands ----

void func_002eab70() { queue(func_002eabf0, func_002eb250, 0); }
void func_002eabb0() { queue(func_002eb2c0, func_002eb9e0, 0); }

// ---- Separation ----

void func_002eabf0(void*) {
  BtlWork* w = btlWork();
  datSetFlagOn(kSplitFlag);
  w->flags |= kSceneHold;
  const Shapes s = switch_shapes(true);
  bpRoot001fdd40();
  const BtlUnit* joined = unit_of(s.joined);
  const DatUnit* jd = dat_of(joined);
  const int32_t h = jd && jd->hp > 1 ? jd->hp : 1;
  for (BtlUnit* half : {s.halfA, s.halfB}) {
    if (!half) continue;
    if (DatUnit* d = dat_of(half)) {
      const int32_t max = datCalcGetMaxHp(d);
      d->hp = static_cast<uint16_t>(h < max ? h : max);
    }
    btlUnitUpdateIdleAnimFromStatus(g(half), 6);
  }
  w->sceneArg = s.joined;
  const uint64_t j = uid_of(s.joined);
  const GuestAddress j277 = g(joined);
  const GuestAddress a = g(s.halfA), b = g(s.halfB);
  // Choice: the effect script plays in a formation state of mode 1, as the skills' own do.
  const GuestAddress state = calls().alloc_state(1);
  const Effect e = skill_effect(state, kSplitSkill, j);
  const uint64_t f = put_waits(calls().formation_packet(state, a, b, 0, 0), 2, j, 0, ended(e.script), ended(e.sound));
  put_waits(btlSoundCreateCueQueuePacket(0), 1, j, 0, started(f));
  if (get<uint32_t>(48) == 0) {
    put(btlTargetCreateEmptyPacket(), 1, j, 30);
    put(btlTargetCreateSimplePacket(32, kFirstSplitCaption), 1, j, 30);
    set<uint32_t>(48, 1);
  }
  const uint64_t hide = put_waits(btlUnitCreateHidePacket(j277), 0, j, 3, started(f));
  put_waits(btlEffectCreateSkillNameMessagePacket(j277, kSplitSkill), 3, j, 0, ended(hide));
  for (GuestAddress half : {a, b})
    if (half) put_waits(btlUnitCreateShowPacket(half), 0, j, 0, ended(hide));
  for (GuestAddress half : {a, b})
    if (half) put_waits(btlUnitCreateAnimPacket(half, 24, 0, 1.0f, 0), 1, j, 0, ended(hide));
  if (a) put_waits(func_002dd830(a, 14, 0, 3), 1, j, 0, ended(hide));
  put_waits(calls().reset_packet(3, 4095), 1, j, 0, ended(hide));
  put_waits(btlCameraCreateSetStatePacket(0, kCameraNop), 0, j, 0, ended(hide));
  request_resets();
  calls().release_state(state);
}

// The step of both shape switches: 1 while packets of the joined form's action live.
int32_t func_002eb250(void* arg) {
  const GuestAddress j = arg ? qz_h2g(arg) : joined_action();
  if (btlPacketFindFirstByActionUID(uid_of(j), kBtlUidMask)) return 1;
  btlWork()->flags &= ~kSceneHold;
  return 0;
}

// ---- Joining ----

void func_002eb2c0(void*) {
  BtlWork* w = btlWork();
  w->flags |= kSceneHold;
  const Shapes s = switch_shapes(false);
  bpRoot001fdd40();
  BtlUnit* joined = unit_of(s.joined);
  if (DatUnit* d = dat_of(joined)) {
    const int32_t ha = dat_of(s.halfA) ? dat_of(s.halfA)->hp : 0;
    const int32_t hb = dat_of(s.halfB) ? dat_of(s.halfB)->hp : 0;
    int32_t mean = (ha + hb) / 2;
    if (mean < 1) mean = 1;
    const int32_t max = datCalcGetMaxHp(d);
    d->hp = static_cast<uint16_t>(mean < max ? mean : max);
  }
  w->sceneArg = s.joined;
  const uint64_t j = uid_of(s.joined);
  const GuestAddress j277 = g(joined);
  const GuestAddress a = g(s.halfA), b = g(s.halfB);
  const bool halves = a && b;
  const GuestAddress state = calls().alloc_state(1);
  const Effect e = skill_effect(state, kJoinSkill, j);
  uint64_t f = 0;
  if (halves) {
    f = put_waits(calls().formation_packet(state, a, b, 0, 0), 2, j, 0, ended(e.script), ended(e.sound));
    put_waits(btlSoundCreateCueQueuePacket(0), 1, j, 0, started(f));
  }
  const uint64_t r = put_waits(calls().reset_packet(3, 4095), 1, j, 3, started(f));
  put_waits(btlEffectCreateSkillNameMessagePacket(j277, kJoinSkill), 3, j, 0, ended(r));
  if (halves) {
    for (GuestAddress half : {a, b}) put_waits(btlUnitCreateAnimPacket(half, 23, 0, 1.0f, 0), 1, j, 0, ended(r));
    for (GuestAddress half : {a, b}) {
      const uint64_t idle = put_waits(btlUnitCreateWaitIdleAnimPacket(half), 1, j, 0, ended(r));
      put_waits(btlUnitCreateAnimPacket(half, 25, 8, 1.0f, 1), 1, j, 0, ended(idle));
    }
  }
  put_waits(btlCameraCreateSetStatePacket(0, kCameraNop), 0, j, 0, ended(r));
  const uint64_t r2 = put_waits(calls().reset_packet(2, 4095), 1, j, 0, ended(f));
  if (BtlPacket* reset = btlCameraCreateSetStatePacket(0, kCameraReset)) {
    reset->linger = 30;
    put_waits(reset, 0, j, 0, ended(r2));
  }
  if (j277) {
    put_waits(btlUnitCreateShowPacket(j277), 0, j, 0, ended(r2));
    put_waits(btlUnitCreateReturnToIdleAnimPacket(j277, 0), 0, j, 0, ended(r2));
  }
  if (halves)
    for (GuestAddress half : {a, b}) put_waits(btlUnitCreateHidePacket(half), 0, j, 0, ended(r2));
  calls().release_state(state);
}

int32_t func_002eb9e0(void* arg) { return func_002eb250(arg); }

// ---- The death of a half ----

void func_002eba50(void* arg) {
  btlWork()->flags |= kSceneHold;
  const GuestAddress action = arg ? qz_h2g(arg) : joined_action();
  const uint64_t owner = uid_of(action);
  BtlUnit* deadA = nullptr;
  BtlUnit* deadB = nullptr;
  for (BtlUnit* u = btl_unit_at(btlWork()->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev)) {
    if (enemy_is(u, kHalfA) && dead(u)) deadA = u;
    if (enemy_is(u, kHalfB) && dead(u)) deadB = u;
  }
  uint16_t member;
  const char* stream;
  BtlUnit* first;
  BtlUnit* second = nullptr;
  if (deadA && deadB) {
    member = 2, stream = "E1A4_97.ADX", first = deadA, second = deadB;
  } else if (deadA) {
    member = 3, stream = "E1A4_98.ADX", first = deadA;
  } else {
    member = 4, stream = "E1A4_99.ADX", first = deadB;
  }
  put(btlSoundCreateStreamPacket(3, stream), 1, 0);
  const GuestAddress f = formation_state(member);
  // Mend: with no dead half there is nobody to stage; only the stream plays.
  if (first) {
    const uint64_t a = put(btlUnitCreateAnimPacket(g(first), 18, 0, 1.0f, 2), 1, 0, 3);
    if (second) put(btlUnitCreateAnimPacket(g(second), 18, 0, 1.0f, 2), 1, 0, 3);
    put_waits(calls().reset_packet(3, 4095), 1, 0, 0, ended(a));
    for (BtlUnit* u = btl_unit_at(btlWork()->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev))
      put_waits(btlUnitCreatePosRotColPacket(g(u), nullptr, qz_guest_ptr<float>(kDeathRotation), nullptr), 1, 0, 0,
                ended(a));
    put_waits(btlCameraCreateSetStatePacket(0, kCameraNop), 0, 0, 0, ended(a));
    put(calls().formation_packet(f, g(first), second ? g(second) : g(first), 0, 512), 2, owner);
  }
  calls().release_state(f);
}

int32_t func_002ebec0(void* arg) {
  const GuestAddress action = arg ? qz_h2g(arg) : joined_action();
  if (btlPacketFindFirstByActionUID(uid_of(action), kBtlUidMask)) return 1;
  btlWork()->flags &= ~kSceneHold;
  put(btlCreateTimingPacket(16), 1, 0);
  put(btlMainCreateFadePacket(16, 4), 1, 0);
  put(btlMainCreateColorFadePacket(16), 1, 0);
  return 0;
}
