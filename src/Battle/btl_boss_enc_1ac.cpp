// Boss encounter 0x1AC: one boss that goes through a chain of forms. It starts as enemy 273; a
// killing blow (or one it endures) changes it into the next form of the phase table with full HP
// and SP, until the table names none and the final death plays. Its AI raises and drops a shield
// (buff 11) in two staged scenes and asks how many of its turns passed since the shield went up;
// while the shield flag is set every enemy model glows.
#include "Battle/btl_action.h"
#include "Battle/btl_action_skill.h"
#include "Battle/btl_action_turn.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_boss_enc.h"
#include "Battle/btl_boss_event.h"
#include "Battle/btl_boss_rules.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_color_packet.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_flow_script.h"
#include "Battle/btl_formation.h"
#include "Battle/btl_main.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"

namespace {

using namespace btl_boss_enc;

constexpr uint16_t kFirstForm = 273;
constexpr uint32_t kModelBossFlags = 904, kModelGlow = 1053;  // MdlModel bytes
constexpr uint8_t kModelBossMark = 0x08;
constexpr uint32_t kSceneHold = 0x80000;  // option bit: no action enters its start state
constexpr int32_t kShieldBuff = 11;
constexpr uint32_t kShieldBuffMask = 0x4000000;  // buff 11's bit in a buff change
constexpr int32_t kShieldUpSkill = 102, kShieldDownSkill = 103;
constexpr int32_t kShieldUpMessage = 69, kShieldDownMessage = 71;
// Camera poses of the shield scenes: two eye/look pairs each (game data).
constexpr GuestAddress kShieldUpFrom[2] = {0x69A250, 0x69A270}, kShieldUpTo[2] = {0x69A290, 0x69A2B0};
constexpr GuestAddress kShieldDownFrom[2] = {0x69A2D0, 0x69A2F0}, kShieldDownTo[2] = {0x69A310, 0x69A330};
constexpr GuestAddress kShieldDownRate = 0x7CAFCC;
constexpr float kShieldUpRate = 6.6666665f;  // the f32 nearest to 20/3
constexpr int32_t kChangeAnim = 23;
constexpr uint16_t kSceneResets = kBtlResetIdle | kBtlResetFormation | kBtlResetCamera;

// The phase table's entry of the phase: the next form's id and the change skill.
struct Phase {
  int16_t next, skill;
};
Phase phase_entry(int16_t phase) {
  Phase p;
  std::memcpy(&p, qz_g2h(kBtlBoss1ACPhaseTable + 4u * static_cast<uint16_t>(phase)), sizeof p);
  return p;
}
int16_t phase_index() { return get<int16_t>(52); }

GuestAddress g(const BtlUnit* u) { return u ? qz_h2g(u) : 0; }
// Mend: outside a battle (a script's boss query) there is no enemy list; no unit heads it (the
// console read the list through a null work record).
BtlUnit* head_enemy() {
  const BtlWork* w = btlWork();
  return w ? btl_unit_at(w->unitLists[kBtlSideEnemy].newest) : nullptr;
}
DatUnit* dat_of(const BtlUnit* u) { return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }
GuestAddress action_arg(void* arg) { return arg ? qz_h2g(arg) : 0; }
const float* vec(GuestAddress a) { return qz_guest_ptr<float>(a); }

void queue(void (*start)(void*), int32_t (*step)(void*), GuestAddress arg) {
  btlVoiceQueueScene(qz_fn_h2g_sig(reinterpret_cast<const void*>(start), "vp"),
                     qz_fn_h2g_sig(reinterpret_cast<const void*>(step), "ip"), arg);
}

// The shield scenes' steps: 1 while packets of the action exist.
int32_t packets_left(void* arg) {
  return btlPacketFindFirstByActionUID(uid_of(action_arg(arg)), kBtlUidMask) ? 1 : 0;
}

}  // namespace

// ---- Placement, unit load, the glow ----

void btlBossPlaceUnits1AC() { place_wide_front(); }

void btlBossOnUnitLoad1AC() {
  for (BtlUnit* u = head_enemy(); u; u = btl_unit_at(u->prev)) {
    if (!enemy_is(u, kFirstForm)) continue;
    set<uint32_t>(60, 0);
    // Mend: a boss without a model has no model bytes to set.
    if (!u->model) continue;
    *qz_guest_ptr<uint8_t>(u->model + kModelBossFlags) |= kModelBossMark;
    *qz_guest_ptr<uint8_t>(u->model + kModelGlow) = 0;
  }
}

int32_t btlBossUpdateUnit1AC(GuestAddress unit) {
  const BtlUnit* u = btl_unit_at(unit);
  if (!u || u->side != kBtlSideEnemy || !(u->flags & kBtlUnitHasModel) || !u->model) return 0;
  glow_step(*qz_guest_ptr<uint8_t>(u->model + kModelGlow), get<uint32_t>(60) != 0);
  return 0;
}

// ---- The shield: the AI's commands and queries, its callbacks ----

int32_t func_002f23d0(void* unit) {
  if (const BtlUnit* b = static_cast<const BtlUnit*>(unit); b && b->datUnit)
    FUN_00302380(b->datUnit, kShieldBuffMask, 1);
  set<uint32_t>(60, 1);
  return 1;
}
QZ_NATIVE(0x2F23D0, func_002f23d0, "ip");

int32_t func_002f2410(void* unit) {
  if (DatUnit* d = dat_of(static_cast<const BtlUnit*>(unit))) datCalcClearBuff(d, kShieldBuff);
  set<uint32_t>(60, 0);
  return 1;
}
QZ_NATIVE(0x2F2410, func_002f2410, "ip");

void func_002f2450(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  set<uint32_t>(56, a ? a->turnCount : 0);
  queue(func_002f2550, func_002f2840, action);
}

void func_002f2490(GuestAddress action) { queue(func_002f2890, func_002f2b40, action); }

int32_t func_002f2510(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  const int32_t turns = a ? static_cast<int32_t>(a->turnCount) : 0;
  const int32_t d = turns - get<int32_t>(56);
  if (d < 0) {
    set<int32_t>(56, turns);
    return 0;
  }
  return d;
}

int32_t func_002f24d0() {
  DatUnit* d = dat_of(head_enemy());
  return d && static_cast<int8_t>(datCalcGetBuffLevel(d, kShieldBuff)) > 0 ? 1 : 0;
}

// ---- The shield-up and shield-down scenes ----

namespace {

// A shield scene on the enemy list's head B: the skill's caption, the reset, the effect release
// and the camera move from the pose pair `from` to `to` (3 frames late), the skill's sound, the
// plays of pack member `member` on B with their cues, and the cast message, lasting until the last
// play starts, whose start runs the callback on B.
struct Shield {
  uint16_t member;
  int32_t skill, message;
  int16_t messageDelay;
  int plays;
  int32_t (*callback)(void*);
};
void shield_scene(void* arg, const Shield& s, const float* from[2], const float* to[2], float rate) {
  const uint64_t owner = uid_of(action_arg(arg));
  const GuestAddress b = g(head_enemy());
  const GuestAddress f = formation_state(s.member);
  put(btlEffectCreateSkillNameMessagePacket(b, s.skill), 3, owner);
  put(calls().reset_packet(3, 4095), 0, owner, 3);
  put(btlEffectCreateReleasePacket(8), 0, owner, 3);
  put(btlCameraCreateMoveToPacket(btlWork()->heroAction, from[0], from[1], to[0], to[1], rate), 0, owner, 3);
  const uint64_t sound = put(btlSoundCreateSkillSEPacket(s.skill, 0), 1, owner);
  uint64_t play = 0;
  for (int i = 0; i < s.plays; ++i) {
    play = put_waits(calls().formation_packet(f, b, b, i, 512), 2, owner, 0, ended(sound));
    put_waits(btlSoundCreateCueQueuePacket(i), 1, 0, 0, started(play));
  }
  const uint64_t m =
      put_waits(btlPacketCreateCastMessage(b, s.message), 3, owner, s.messageDelay, {}, {}, started(play));
  put_waits(btlPacketCreateCallbackPacket(s.callback, b), 1, owner, 0, started(m));
  calls().release_state(f);
}

}  // namespace

void func_002f2550(void* arg) {
  const float* from[2] = {vec(kShieldUpFrom[0]), vec(kShieldUpFrom[1])};
  const float* to[2] = {vec(kShieldUpTo[0]), vec(kShieldUpTo[1])};
  shield_scene(arg, {3, kShieldUpSkill, kShieldUpMessage, 155, 2, func_002f23d0}, from, to, kShieldUpRate);
}

int32_t func_002f2840(void* arg) { return packets_left(arg); }

void func_002f2890(void* arg) {
  // Values 0 to 49 take the second pose of each table.
  const uint32_t k = datCalcRand(100) < 50 ? 12 : 0;
  const float* from[2] = {vec(kShieldDownFrom[0] + k), vec(kShieldDownFrom[1] + k)};
  const float* to[2] = {vec(kShieldDownTo[0] + k), vec(kShieldDownTo[1] + k)};
  float rate;
  std::memcpy(&rate, qz_g2h(kShieldDownRate), sizeof rate);
  shield_scene(arg, {4, kShieldDownSkill, kShieldDownMessage, 40, 1, func_002f2410}, from, to, rate);
}

int32_t func_002f2b40(void* arg) { return packets_left(arg); }

// ---- The phase change ----

void func_002f2b90(void* arg) {
  const GuestAddress action = action_arg(arg);
  const uint64_t owner = uid_of(action);
  BtlUnit* actor = unit_of(action);
  const GuestAddress unit = g(actor);
  const int32_t e = phase_entry(phase_index()).skill;
  const int32_t n23 = actor ? btlUnitGetAnimFrameCount(actor, kChangeAnim, 1.0f) : 0;
  const GuestAddress f = formation_state(5);
  const GuestAddress gs = calls().alloc_state(1);
  const uint64_t sp = put(FUN_002d1d00(action, 2, "RUD_TAROT_CHANGE"), 0, owner, 30);
  const uint64_t cn = put_waits(btlCameraCreateSetStatePacket(0, 1), 0, 0, 16, ended(sp));
  put_waits(func_002bb2f0(f, unit, add_frames(n23, 6), 0, 512), 2, owner, 0, ended(cn));
  const uint64_t a23 = put_waits(btlUnitCreateAnimPacket(unit, kChangeAnim, 0, 1.0f, 0), 1, owner, 4, ended(cn));
  put_waits(calls().reset_packet(3, 4095), 1, 0, 0, ended(a23));
  put_waits(btlEffectCreateSkillNameMessagePacket(unit, e), 3, owner, 0, ended(a23));
  // The skill's colours over 16 frames.
  const uint16_t s = static_cast<uint16_t>(e);
  uint32_t amb = 0, dir = 0;
  btlMainGetCommandFieldColors(s, &amb, &dir);
  put_waits(btlMainCreateColorLerpPacket(amb, dir, 16), 1, owner, 0, ended(cn));
  btlMainGetCommandCharColors(s, &amb, &dir);
  put_waits(btlMainCreateColorWorkPacket(FUN_0029ec00(s), amb, dir, 16, kBtlColorWorkKeepShadows), 1, owner, 0,
            ended(cn));
  put_waits(btlMainCreateTintPacket(FUN_0029ec50(s), 16), 1, owner, 0, ended(cn));
  put_waits(btlMainCreateOtherUnitsFadeOutPacket(action, s, 16), 1, owner, 0, ended(cn));
  char path[64] = {};
  btlEffectFormatSkillBedPath(e, path);
  const uint64_t bd = put_waits(btlFormationCreateNamedPacket(gs, path, 0), 1, owner, static_cast<int16_t>(n23),
                                ended(cn));
  const uint64_t se = put_waits(btlSoundCreateSkillSEPacket(e, 0), 1, 0, 0, ended(bd));
  const uint64_t e1 = put_waits(calls().formation_packet(gs, unit, unit, 0, 0), 2, owner, 0, ended(bd), ended(se));
  put_waits(btlSoundCreateCueQueuePacket(0), 1, 0, 0, started(e1));
  const uint64_t h = put_waits(calls().formation_packet(gs, unit, unit, 1, 0), 2, owner, 0, ended(bd), ended(se));
  put_waits(btlSoundCreateCueQueuePacket(1), 1, 0, 0, started(h));
  put_waits(btlCreateTimingPacket(16), 1, owner, 0, allows(h));
  put_waits(btlMainCreateFadePacket(16, 4), 1, owner, 0, allows(h));
  put_waits(btlMainCreateColorFadePacket(16), 1, owner, 0, allows(h));
  put_waits(btlMainCreateUnitFadeInPacket(8), 0, owner, 0, allows(h));
  BtlWork* w = btlWork();
  w->flags |= kBtlFlagResetsPending;
  w->pendingResets |= kSceneResets;
  calls().release_state(gs);
  calls().release_state(f);
}

int32_t func_002f3190(void* arg) {
  const GuestAddress action = action_arg(arg);
  if (btlPacketFindFirstByActionUID(uid_of(action), kBtlUidMask)) return 1;
  btlWork()->flags &= ~kSceneHold;
  const int16_t phase = phase_index();
  const int16_t next = phase_entry(phase).next;
  if (BtlUnit* u = unit_of(action)) {
    btlUnitInitFromCharId(u, next);
    if (DatUnit* d = dat_of(u)) {
      d->charId = next;
      d->secondId = next;
      d->hp = static_cast<uint16_t>(datCalcGetMaxHp(d));
      d->sp = static_cast<uint16_t>(datCalcGetMaxSp(d));
      datCalcClearBadStatus(d, 0xFFFFFF);
    }
    // The new form counts as not analysed.
    datClearCharIdBit(next);
    func_0027ce50();
    if (DatUnit* d = dat_of(u))
      for (int32_t buff = 13; buff <= 16; ++buff) datCalcClearBuff(d, buff);
    btlUnitUpdateIdleAnimFromStatus(qz_h2g(u), 6);
  }
  set<int16_t>(52, static_cast<int16_t>(phase + 1));
  bpRoot001fdd40();
  return 0;
}

// ---- The final death ----

void func_002f3320(void* arg) {
  const GuestAddress action = action_arg(arg);
  btlWork()->flags |= kSceneHold;
  const GuestAddress f = formation_state(6);
  put(btlSoundCreateStreamPacket(3, "E1AC_99.ADX"), 1, 0);
  // Mend: an action without a unit has nobody to stage; only the stream plays.
  if (BtlUnit* u = unit_of(action)) fall(u, f, uid_of(action), 2, 1);
  calls().release_state(f);
}

int32_t func_002f3520(void* arg) { return death_step(action_arg(arg)); }
