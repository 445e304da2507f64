// Boss encounter 0x1A8: a summoner (enemy 269) guarded by three retainers (278 to 280), with two
// more summonable enemies (281 and 295). While a retainer lives the boss is off the field; the
// retainers' deaths play in one voice scene that exposes the boss once the last of them falls.
// The boss's AI summons one enemy (scene A) or three (scene B, after which it hides again); its
// death ends the battle with every other enemy. 281 and 295 glow while they have status 0x400.
#include <initializer_list>

#include "Battle/btl_action.h"
#include "Battle/btl_action_skill.h"
#include "Battle/btl_action_turn.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_boss_enc.h"
#include "Battle/btl_boss_rules.h"
#include "Battle/btl_color_packet.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_flow_script.h"
#include "Battle/btl_formation.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_order.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_route.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_target.h"
#include "Battle/btl_target_calc.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_unit_model.h"
#include "Battle/btl_unit_motion.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Graphics/Effect/eff_battle.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

using namespace btl_boss_enc;

constexpr uint16_t kBoss = 269, kFirstRetainer = 278, kLastRetainer = 280, kSummonA = 281, kSummonB = 295;
constexpr uint32_t kSceneHold = 0x80000;  // option bit: no action enters its start state
constexpr uint32_t kModelBossFlags = 904, kModelGlow = 1053;  // MdlModel bytes
constexpr uint8_t kModelGuarded = 0x20, kModelBossMark = 0x80;
constexpr uint32_t kStatusExposed = 0x100000, kStatusGlow = 0x400;
constexpr uint16_t kSceneResets = kBtlResetIdle | kBtlResetFormation | kBtlResetCamera;
constexpr GuestAddress kDeathRotation = 0x6978B0;  // 16-byte rotation of a fallen boss
constexpr uint16_t kCameraNop = 1, kCameraReciteE = 17, kCameraAll = 37;
constexpr int32_t kExposedCaption = 49;
// The battle's formation state the three summons' aura plays (the console's work byte 3240: slot
// 33 of the formation slots, the enemy aura the summon skills play).
constexpr int32_t kAuraSlot = 33;
constexpr uint32_t kWhite = 0xFFFFFF, kOpaque = 0xFFFFFFFFu;
constexpr float kAway[3] = {0.0f, -1000.0f, 0.0f};  // where summoned units wait to appear

GuestAddress g(const BtlUnit* u) { return u ? qz_h2g(u) : 0; }
DatUnit* dat_of(const BtlUnit* u) { return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }
bool dead(const BtlUnit* u) { return !u->datUnit || datCalcIsDead(u->datUnit, 0) != 0; }
bool retainer(const BtlUnit* u) {
  return u && u->side == kBtlSideEnemy && u->charId >= kFirstRetainer && u->charId <= kLastRetainer;
}
uint8_t& model_byte(const BtlUnit* u, uint32_t offset) { return *qz_guest_ptr<uint8_t>(u->model + offset); }
bool model_shown(const BtlUnit* u) { return u && (u->flags & kBtlUnitHasModel) && u->model; }
GuestAddress action_arg(void* arg) { return arg ? qz_h2g(arg) : 0; }

void queue(void (*start)(void*), int32_t (*step)(void*), GuestAddress arg) {
  btlVoiceQueueScene(qz_fn_h2g_sig(reinterpret_cast<const void*>(start), "vp"),
                     qz_fn_h2g_sig(reinterpret_cast<const void*>(step), "ip"), arg);
}

// A packet that no wait sees.
BtlPacket* invisible(BtlPacket* p) {
  if (p) p->flags = static_cast<uint8_t>(p->flags & ~kBtlPacketCounted);
  return p;
}

// The retainers listed for the death scene.
int16_t listed() {
  const int16_t n = get<int16_t>(60);
  return n < 0 ? 0 : n > 3 ? 3 : n;
}
GuestAddress listed_action(int i) { return get<uint32_t>(48 + 4 * i); }

void request_resets() {
  BtlWork* w = btlWork();
  w->flags |= kBtlFlagResetsPending;
  w->pendingResets |= kSceneResets;
}

// The summons' closing packets after `after` ends: 16-frame pause, screen fade, colour fade and
// the units' fade-in, seen by no wait.
void close_summon(uint64_t after, uint16_t fadeMode) {
  put_waits(invisible(btlCreateTimingPacket(16)), 1, 0, 0, ended(after));
  put_waits(invisible(btlMainCreateFadePacket(16, fadeMode)), 1, 0, 0, ended(after));
  put_waits(invisible(btlMainCreateColorFadePacket(16)), 1, 0, 0, ended(after));
  put_waits(invisible(btlMainCreateUnitFadeInPacket(8)), 0, 0, 0, ended(after));
}

// Every other unit's colour fade after `after` ends (list 0), except `but`.
void fade_others(GuestAddress self, GuestAddress but, uint32_t colour, int32_t mode, uint64_t owner, uint64_t after) {
  for (GuestAddress cur = btlWork()->actionList; cur; cur = btl_action_at(cur)->next) {
    const BtlAction* a = btl_action_at(cur);
    if (cur == self || cur == but || !(a->flagsB & kBtlActBHasUnit)) continue;
    put_waits(btlUnitCreateColorFadePacket(a->unit, colour, 0, 0, mode, 0), 0, owner, 0, ended(after));
  }
}

// The skill's four colour packets over 16 frames after `after` ends (list 1).
void skill_colours(GuestAddress action, int32_t skill, uint16_t workMode, uint64_t owner, uint64_t after) {
  const uint16_t s = static_cast<uint16_t>(skill);
  uint32_t amb = 0, dir = 0;
  btlMainGetCommandFieldColors(s, &amb, &dir);
  put_waits(btlMainCreateColorLerpPacket(amb, dir, 16), 1, owner, 0, ended(after));
  btlMainGetCommandCharColors(s, &amb, &dir);
  put_waits(btlMainCreateColorWorkPacket(FUN_0029ec00(s), amb, dir, 16, workMode), 1, owner, 0, ended(after));
  put_waits(btlMainCreateTintPacket(FUN_0029ec50(s), 16), 1, owner, 0, ended(after));
  put_waits(btlMainCreateOtherUnitsFadeOutPacket(action, s, 16), 1, owner, 0, ended(after));
}

// The summoner's cast: after `cast` ends, the reset, the fallen rotation, the camera's NOP and its
// recite framing (list 0), and the turn toward the boss's front.
void summon_cast(GuestAddress action, GuestAddress actor, uint64_t owner, uint64_t cast, uint64_t turnOwner) {
  put_waits(calls().reset_packet(3, 4095), 0, owner, 0, ended(cast));
  put_waits(btlUnitCreatePosRotColPacket(actor, nullptr, qz_guest_ptr<float>(kDeathRotation), nullptr), 0, owner, 0,
            ended(cast));
  put_waits(btlCameraCreateSetStatePacket(0, kCameraNop), 0, owner, 0, ended(cast));
  put_waits(btlCameraCreateSetStatePacket(action, kCameraReciteE), 0, owner, 0, ended(cast));
  float front[3];
  FUN_002fddb0(actor, front);
  put_waits(btlUnitCreateRotatePacket(actor, front, 0), 1, turnOwner, 0, ended(cast));
}

// A summoned enemy: added to the enemy group, its action and unit made from its data unit; 0
// when none could be made.
GuestAddress summon(uint16_t id) {
  DatUnit* d = datUnitEcAddEnemy(btlWork()->request.enemies, id);
  // Mend: a full enemy group gives no data unit; nobody joins.
  if (!d) return 0;
  const BtlAction* a = btl_action_at(btlActionCreateWithUnit(kBtlSideEnemy, id, qz_h2g(d)));
  return a ? a->unit : 0;
}

// The summoner's action at the start of a summon scene and its skill's caption (owned, list 3).
struct Summoner {
  GuestAddress action;
  BtlAction* a;
  uint64_t owner;
  GuestAddress actor;
  int32_t skill;
};
bool summoner(void* arg, Summoner& s) {
  s.action = action_arg(arg);
  s.a = btl_action_at(s.action);
  if (!s.a) return false;  // Mend: a scene without its action has nobody to stage.
  s.owner = s.a->uid;
  s.actor = s.a->unit;
  s.skill = s.a->command.skillId;
  put(btlEffectCreateSkillNameMessagePacket(s.actor, s.skill), 3, s.owner);
  return true;
}

}  // namespace

// ---- Placement, unit load, opening ----

void btlBossPlaceUnits1A8() {
  static constexpr Spot kHero = {150.0f, 500.0f, 2};
  static constexpr Spot kOthers[3] = {{-450.0f, 400.0f, 0}, {-150.0f, 500.0f, 1}, {450.0f, 400.0f, 3}};
  static constexpr EnemySpot kEnemies[6] = {{kBoss, 0.0f, -500.0f}, {278, -250.0f, -450.0f}, {279, 0.0f, -200.0f},
                                            {280, 250.0f, -450.0f}, {kSummonA, -250.0f, 100.0f},
                                            {kSummonB, 250.0f, 100.0f}};
  float last[2] = {0.0f, 0.0f};
  place_party(kHero, kOthers, 3, last);
  place_enemies(last, kEnemies, 6);
}

void btlBossOnUnitLoad1A8() {
  for (BtlUnit* u = btl_unit_at(btlWork()->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev)) {
    if (enemy_is(u, kSummonB) || enemy_is(u, kSummonA)) {
      set<uint32_t>(u->charId == kSummonB ? 72 : 68, 0);
      // Mend: a unit without a model has no model bytes to set.
      if (u->model) model_byte(u, kModelGlow) = 0;
    } else if (enemy_is(u, kBoss)) {
      btlTargetRemoveUnitObstacle(g(u));
      if (u->model) model_byte(u, kModelBossFlags) |= kModelGuarded | kModelBossMark;
    }
  }
}

void btlBossStart1A8() {
  const GuestAddress f = formation_state(1);
  GuestAddress hero = 0, slots[4] = {0, 0, 0, 0};
  int next = 3;
  for (BtlUnit* u = btl_unit_at(btlWork()->unitLists[kBtlSideParty].newest); u; u = btl_unit_at(u->prev)) {
    if (u->charId == 1)
      hero = g(u);
    else if (next >= 1)
      slots[next--] = g(u);
  }
  put(btlFormationDispatchPacketNew(slots[1], slots[2], slots[3]), 1, 0);
  const uint64_t p = put(calls().formation_packet(f, hero, hero, 0, 512), 2, 0);
  put(btlFormationDispatchPacketNew(0, 0, 0), 1, 0, 0, p);
  calls().release_state(f);
}

// ---- The glow of 281 and 295 ----

int32_t func_002efb40(GuestAddress unit) {
  const BtlUnit* u = btl_unit_at(unit);
  if (!(enemy_is(u, kSummonA) || enemy_is(u, kSummonB)) || !model_shown(u)) return 0;
  const DatUnit* d = dat_of(u);
  const uint32_t on = d && (d->badStatus & kStatusGlow) ? 1 : 0;
  set<uint32_t>(u->charId == kSummonA ? 68 : 72, on);
  glow_step(model_byte(u, kModelGlow), on != 0);
  return 0;
}

// ---- The boss exposed and guarded ----

uint32_t btlGetBossFlag() { return get<uint32_t>(64); }

int32_t func_002efdb0(void* unit) {
  set<uint32_t>(64, 1);
  BtlUnit* u = static_cast<BtlUnit*>(unit);
  if (!u) return 1;
  const GuestAddress gu = qz_h2g(u);
  if (BtlAction* a = btl_action_at(btlActionFindByUnit(gu))) a->flagsB |= kBtlActBInBattle;
  if (DatUnit* d = dat_of(u)) datCalcSetBadStatus(d, kStatusExposed);
  btlUnitUpdateIdleAnimFromStatus(gu, 6);
  btlTargetAddUnitObstacle(gu, 0);
  if (model_shown(u)) model_byte(u, kModelBossFlags) &= static_cast<uint8_t>(~kModelGuarded);
  return 1;
}
QZ_NATIVE(0x2EFDB0, func_002efdb0, "ip");

int32_t func_002efd20(void* unit) {
  set<uint32_t>(64, 0);
  BtlUnit* u = static_cast<BtlUnit*>(unit);
  if (!u) return 1;
  const GuestAddress gu = qz_h2g(u);
  if (BtlAction* a = btl_action_at(btlActionFindByUnit(gu)))
    a->flagsB = static_cast<uint16_t>(a->flagsB & ~kBtlActBInBattle);
  if (DatUnit* d = dat_of(u)) datCalcClearBadStatus(d, kStatusExposed);
  btlUnitUpdateIdleAnimFromStatus(gu, 6);
  btlTargetRemoveUnitObstacle(gu);
  if (model_shown(u)) model_byte(u, kModelBossFlags) |= kModelGuarded;
  return 1;
}
QZ_NATIVE(0x2EFD20, func_002efd20, "ip");

// ---- The retainers' deaths ----

void func_002f0ea0(void* arg) {
  const GuestAddress action = action_arg(arg);
  const uint64_t owner = uid_of(action);
  const int16_t count = listed();
  btlWork()->flags |= kSceneHold;
  int16_t living = 0;
  BtlUnit* boss = nullptr;
  for (BtlUnit* u = btl_unit_at(btlWork()->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev)) {
    if (retainer(u) && !dead(u)) ++living;
    if (enemy_is(u, kBoss) && !dead(u)) boss = u;
  }
  const bool exposing = count == living;
  const GuestAddress f = formation_state(count == 1 ? 2 : 3);
  const GuestAddress gs = formation_state(exposing ? 5 : 4);
  uint64_t lastFall = 0;
  GuestAddress last = 0;
  for (int i = 0; i < count; ++i)
    if (const BtlUnit* u = unit_of(listed_action(i))) {
      last = g(u);
      lastFall = put(btlUnitCreateAnimPacket(last, 18, 0, 1.0f, 2), 1, owner, 2);
    }
  put(func_002dd760(3, calls().pak_file(0), 0), 1, owner, 2);
  put_waits(calls().reset_packet(3, 4095), 1, owner, 0, ended(lastFall));
  for (int i = 0; i < count; ++i)
    if (const BtlUnit* u = unit_of(listed_action(i)))
      put_waits(btlUnitCreatePosRotColPacket(g(u), nullptr, qz_guest_ptr<float>(kDeathRotation), nullptr), 1, owner,
                0, ended(lastFall));
  put_waits(btlCameraCreateSetStatePacket(0, kCameraNop), 0, owner, 0, ended(lastFall));
  const uint64_t pd = put(calls().formation_packet(f, last, last, 0, 512), 2, owner);
  for (int i = 0; i < count; ++i)
    if (const BtlUnit* u = unit_of(listed_action(i))) {
      const GuestAddress unit = g(u);
      put_waits(calls().formation_packet(f, unit, unit, 1, 512), 2, owner, 55, started(pd));
      FUN_00287b20(unit, 2);
      put_waits(btlUnitCreateColorFadePacket(unit, kWhite, 6, 0, 4, 0), 1, owner, 65, started(pd));
    }
  if (exposing && boss) {
    const GuestAddress s = g(boss);
    put_waits(btlPacketCreateCallbackPacket(func_002efdb0, s), 1, 0, 0, ended(pd));
    if (BtlAction* playing = btl_action_at(btlOrderGetActionPlaying())) playing->flagsA |= 0x08;
    const uint64_t show = put_waits(calls().formation_packet(gs, s, s, 0, 512), 2, owner, 0, ended(pd));
    if (get<uint32_t>(76) == 0) {
      put_waits(btlTargetCreateEmptyPacket(), 1, 0, 65, started(show));
      put_waits(btlTargetCreateSimplePacket(32, kExposedCaption), 1, 0, 65, started(show));
      set<uint32_t>(76, 1);
    }
  } else if (boss) {
    put_waits(calls().formation_packet(gs, g(boss), g(boss), 0, 512), 2, owner, 0, ended(pd));
  }
  request_resets();
  calls().release_state(gs);
  calls().release_state(f);
}

int32_t func_002f14a0(void* arg) {
  const GuestAddress action = action_arg(arg);
  const int16_t count = listed();
  for (int i = 0; i < count; ++i) {
    const GuestAddress a = listed_action(i);
    BtlUnit* u = unit_of(a);
    if (!u) continue;
    if (btlOrderGetActionPlaying() == a)
      u->options &= ~kBtlUnitOptEnduring;
    else if (u->options & kBtlUnitOptEnduring)
      return 1;
  }
  if (btlPacketFindFirstByActionUID(uid_of(action), kBtlUidMask)) return 1;
  btlWork()->flags &= ~kSceneHold;
  for (int i = 0; i < count; ++i) {
    const GuestAddress a = listed_action(i);
    if (!btl_action_at(a)) continue;
    btlTargetKillOrEndureUnit(a, 0);
    btlOrderRemoveActionAll(a);
  }
  set<int16_t>(60, 0);
  put(btlCreateTimingPacket(16), 1, 0);
  put(btlMainCreateFadePacket(16, 4), 1, 0);
  put(btlMainCreateColorFadePacket(16), 1, 0);
  return 0;
}

// ---- The summons ----

void func_002efc90(GuestAddress action) { queue(func_002efe50, func_002f0580, action); }
void func_002efcd0(GuestAddress action) { queue(func_002f05f0, func_002f0e30, action); }

void func_002efe50(void* arg) {
  Summoner c;
  if (!summoner(arg, c)) return;
  const auto [action, a, owner, actor, skill] = c;
  const uint16_t id = static_cast<uint16_t>(a->command.summonIds[0]);
  const GuestAddress f = formation_state(id == kSummonA ? 7 : 8);
  const uint64_t pa = put(btlUnitCreateAnimPacket(actor, 7, 6, 1.0f, 2), 1, owner);
  const int32_t n7 = btlUnitGetModelAnimFrameCount(actor, 7, 1.0f);
  summon_cast(action, actor, owner, pa, 0);
  fade_others(action, 0, kWhite, 2, 0, pa);
  skill_colours(action, skill, kBtlColorWorkKeepShadows, 0, pa);
  const GuestAddress made = summon(id);
  btlFormationPlaceUnits();
  if (made) {
    btlUnitSetPos(made, kAway);
    mdlEffectSetSelectedUnitsTriple(made, 0, 0);
  }
  const int16_t appear = static_cast<int16_t>(add_frames(n7, 6));
  const uint64_t n = put_waits(btlUnitCreateModelPacket(made, id, 126), 1, 0, appear, ended(pa));
  const uint64_t q = put_waits(calls().formation_packet(f, actor, made, 0, 512), 2, 0, 0, ended(n));
  put_waits(btlUnitCreateColorFadePacket(made, kOpaque, 0, 0, 1, 1), 1, 0, 1, ended(n));
  if (BtlPacket* all = btlCameraCreateSetStatePacket(action, kCameraAll)) {
    all->linger = 30;
    put_waits(all, 0, 0, 0, ended(q));
  }
  fade_others(action, btlActionFindByUnit(made), kOpaque, 1, 0, q);
  bpRoot001fdd40();
  close_summon(q, 4);
  calls().release_state(f);
}

// The summons' step: 1 while packets of the action live, then the effect units let go.
int32_t func_002f0580(void* arg) {
  if (btlPacketFindFirstByActionUID(uid_of(action_arg(arg)), kBtlUidMask)) return 1;
  mdlEffectSetSelectedUnitsTriple(0, 0, 0);
  return 0;
}

void func_002f05f0(void* arg) {
  Summoner c;
  if (!summoner(arg, c)) return;
  const auto [action, a, owner, actor, skill] = c;
  const GuestAddress f = formation_state(6);
  const uint64_t pa = put(btlUnitCreateAnimPacket(actor, 0, 0, 1.0f, 1), 1, owner);
  summon_cast(action, actor, owner, pa, owner);
  fade_others(action, 0, kWhite, 2, 0, pa);
  skill_colours(action, skill, 0, 0, pa);
  GuestAddress made[3] = {0, 0, 0};
  uint64_t third = 0;
  for (int i = 0; i < 3; ++i) {
    const uint16_t id = static_cast<uint16_t>(a->command.summonIds[i]);
    made[i] = summon(id);
    const uint64_t c = put_waits(btlUnitCreateModelPacket(made[i], id, 382), 1, owner, 30, ended(pa));
    put_waits(btlUnitCreateColorFadePacket(made[i], kOpaque, 0, 0, 1, 1), 1, 0, 1, ended(c));
    third = c;
  }
  mdlEffectSetSelectedUnitsTriple(made[0], made[1], made[2]);
  btlFormationPlaceUnits();
  for (GuestAddress u : made)
    if (u) btlUnitSetPos(u, kAway);
  const BtlWork* w = btlWork();
  put_waits(func_002bb2f0(w->formationSlots[kAuraSlot], actor, 0, third, 768), 1, 0, 0, ended(pa));
  put_waits(btlSoundCreateChannelCuePacket(10, 2, 5), 1, 0, 0, ended(pa));
  const uint64_t l = put_waits(calls().formation_packet(f, actor, actor, 0, 512), 2, owner, 0, ended(third));
  put_waits(btlPacketCreateCallbackPacket(func_002efd20, actor), 1, owner, 120, started(l));
  put_waits(calls().reset_packet(3, 4095), 1, owner, 0, ended(l));
  if (BtlPacket* all = btlCameraCreateSetStatePacket(action, kCameraAll)) {
    all->linger = 30;
    put_waits(all, 0, owner, 0, ended(l));
  }
  fade_others(action, 0, kOpaque, 1, owner, l);
  bpRoot001fdd40();
  close_summon(l, 0);
  calls().release_state(f);
}

int32_t func_002f0e30(void* arg) { return func_002f0580(arg); }

// ---- The boss's death and the end check ----

void btlBossEnemyDead1A8() {
  const GuestAddress f = formation_state(9);
  put(btlSoundCreateStreamPacket(3, "E1A8_99.ADX"), 1, 0);
  // Mend: without the boss there is nobody to play the fall on; only the stream plays.
  if (BtlUnit* boss = last_enemy(kBoss)) fall(boss, f, 0, 2, 3);
  calls().release_state(f);
}

int32_t func_002ef9d0() { return end_with_boss(kBoss); }
