// Boss encounter 0x1AD: the scripted duel of the hero, who fights with Semblan 191 alone, and
// boss 274. The boss's AI stages the duel through one script command: after its first turn
// nothing, after every later turn the hero answers with a special attack of the next stage
// (skill, message chain, camera path and cast message of the stage); a playing action with
// skill 343 kills the boss at once. The ENEMY DEAD staging stops the music and fades an effect.
#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_boss_enc.h"
#include "Battle/btl_boss_rules.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_effect_gauge.h"
#include "Battle/btl_flow_script.h"
#include "Battle/btl_formation.h"
#include "Battle/btl_target_calc.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_order.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_result_packet.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

using namespace btl_boss_enc;

constexpr uint16_t kBoss = 274;
constexpr int32_t kHeroSemblan = 191;
constexpr int32_t kKillSkill = 343;
constexpr uint32_t kOptionSceneHold = 0x80000;
constexpr uint32_t kUnitBoss = 0x540;
constexpr uint32_t kAllStatus = 0xFFFFFF;
constexpr GuestAddress kFadeEffectColour = 0x7CC970;
// The camera paths: start eye, start target, end eye and end target vectors, and the rates.
constexpr GuestAddress kCameraVectors[4] = {0x69A3A0, 0x69A3D0, 0x69A400, 0x69A430};
constexpr GuestAddress kCameraRates = 0x69A458;
constexpr int32_t kVoiceMessage = -1;  // a chain step that is the voice line, not a message
constexpr int32_t kStageVoice = 902;

struct Stage {
  uint16_t skill;
  int32_t cast;
  int32_t chain[3];
  bool getsUp;  // the extra ending: the target gets up from the blow
};
constexpr Stage kStages[3] = {
    {97, 282, {468, 467, 465}, true},
    {98, 283, {463, 471, 466}, false},
    {108, 284, {470, 464, kVoiceMessage}, false},
};

// The stage counter: the low halfword of scratch word +52.
int16_t stage_counter() { return get<int16_t>(52); }

GuestAddress g(const BtlUnit* u) { return u ? qz_h2g(u) : 0; }

void queue(void (*start)(void*), int32_t (*step)(void*), GuestAddress arg) {
  btlVoiceQueueScene(qz_fn_h2g_sig(reinterpret_cast<const void*>(start), "vp"),
                     qz_fn_h2g_sig(reinterpret_cast<const void*>(step), "ip"), arg);
}

}  // namespace

// ---- Placement and action creation ----

void btlBossPlaceUnits1AD() {
  static constexpr Spot kHero = {0.0f, 500.0f, 0};
  static constexpr Spot kOthers[3] = {{0.0f, 0.0f, -1}, {0.0f, 0.0f, -1}, {0.0f, 0.0f, -1}};
  float last[2] = {0.0f, 0.0f};
  place_party(kHero, kOthers, 3, last);
  for (BtlUnit* u = btl_unit_at(btlWork()->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev))
    place(u, 0.0f, -500.0f);
}

int32_t btlBossOnActionCreate1AD(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  if (!a || !(a->flagsB & kBtlActBHasUnit)) return 1;
  BtlUnit* u = btl_unit_at(a->unit);
  if (enemy_is(u, kBoss)) {
    u->options |= kUnitBoss;
  } else if (u && u->side == kBtlSideParty && u->charId == 1) {
    // The hero fights with Semblan 191 alone; the stock stays so after the battle.
    datSemblanClearHeroSemblans();
    datSemblanAddHeroSemblan(kHeroSemblan);
    datSemblanEquipHeroSemblanById(kHeroSemblan);
    btlUnitInitSemblan(u, kHeroSemblan);
    if (u->datUnit) qz_guest_ptr<DatUnit>(u->datUnit)->badStatus &= ~kAllStatus;
  }
  return 1;
}

// ---- The scene choice (AI script command, with the hero's action) ----

void func_002f39b0(GuestAddress heroAction) {
  const BtlAction* playing = btl_action_at(btlOrderGetActionPlaying());
  if (!playing) return;
  if (playing->command.skillId == kKillSkill) {
    queue(func_002f4410, func_002f4480, heroAction);
  } else if (enemy_is(btl_unit_at(playing->unit), kBoss)) {
    if (stage_counter() != 0)
      queue(func_002f3a80, func_002f43a0, heroAction);
    else
      set<int16_t>(52, 1);  // the boss's first turn stages nothing
  }
}
QZ_NATIVE(0x2F39B0, func_002f39b0, "vi");

// ---- The kill scene ----

void func_002f4410(void*) {
  if (BtlUnit* boss = first_enemy(kBoss)) btlTargetKillOrEndureUnit(btlActionFindByUnit(g(boss)), 0);
}

int32_t func_002f4480(void*) { return 0; }

// ---- The special attack ----

void func_002f3a80(void* arg) {
  const GuestAddress action = arg ? qz_h2g(arg) : 0;
  BtlAction* a = btl_action_at(action);
  // Mend: without an action or its unit there is nobody to attack with.
  if (!a || !a->unit) return;
  const uint64_t owner = a->uid;
  const GuestAddress actor = a->unit;
  const int16_t counter = stage_counter();
  const int k = counter <= 1 ? 0 : counter == 2 ? 1 : 2;
  const Stage& st = kStages[k];
  set<int16_t>(52, static_cast<int16_t>(counter + 1));

  a->command.kind = 2;
  a->command.skillId = st.skill;
  calls().pick_targets(action, 0);
  calls().calc_results(action);
  const GuestAddress state = calls().alloc_state(1);

  put(calls().reset_packet(3, 4095), 0, owner);
  const auto vec = [&](int i) { return qz_guest_ptr<float>(kCameraVectors[i] + 12 * static_cast<uint32_t>(k)); };
  const float rate = *qz_guest_ptr<float>(kCameraRates + 4 * static_cast<uint32_t>(k));
  put(btlCameraCreateMoveToPacket(btlWork()->heroAction, vec(0), vec(1), vec(2), vec(3), qzpc_ee_div(rate, 30.0f)),
      0, owner);

  // The message chain, each step after the one before.
  uint64_t step = 0;
  for (int32_t m : st.chain) {
    BtlPacket* p = m == kVoiceMessage ? func_002e30a0(btlWork()->naviVoiceSlot, 2, kStageVoice, 1)
                                      : btlTargetCreateTargetPacket(action, 31, m, 0, 1);
    step = put(p, 0, owner, 0, step);
  }

  // The skill's colours, its effect script and its sound once the chain is over.
  skill_colours(action, st.skill, owner, kBtlWaitUidGone, step, 4);
  char path[64] = {};
  btlEffectFormatSkillBedPath(st.skill, path);
  const uint64_t bed = put(calls().named_packet(state, path, 0), 1, owner, 0, step);
  const uint64_t sound = put(btlSoundCreateSkillSEPacket(st.skill, 0), 1, owner, 0, step);
  uint64_t last = put(also(calls().formation_packet(state, actor, actor, 0, 0), sound), 2, owner, 0, bed);
  put(btlSoundCreateCueQueuePacket(0), 1, owner, 0, last, kBtlWaitUidRunning);

  for (int32_t i = 0; i < a->command.targetCount && i < 12; ++i) {
    const GuestAddress target = a->command.targets[i];
    const BtlAction* t = btl_action_at(target);
    if (!t) continue;  // Mend: an empty target slot has nothing to stage
    put(btlPacketCreateHpRatio(t->unit), 1, owner);
    const uint64_t shown = put(also(calls().formation_packet(state, t->unit, t->unit, 1, 0), sound), 2, owner, 0, bed);
    put(btlSoundCreateCueQueuePacket(1), 1, owner, 0, shown, kBtlWaitUidRunning);
    target_hits(action, target, shown, owner, t->unit, st.cast, false);
    if (st.getsUp) {
      const uint64_t down = put(btlUnitCreateAnimPacket(t->unit, 10, 0, 1.0f, 0), 1, owner, 161, shown,
                                kBtlWaitUidRunning);
      BtlResolution up;
      btlActionResolutionReset(&up);
      up.cured = 0x100000;
      put(btlTargetCreateResultPacket(target, target, &up, 1, 1), 1, owner, 0, down);
    }
    last = shown;
  }
  skill_closing(owner, kBtlWaitUidQuery, last, 4, true);
  calls().release_state(state);
}

int32_t func_002f43a0(void* arg) {
  const GuestAddress action = arg ? qz_h2g(arg) : 0;
  if (btlPacketFindFirstByActionUID(uid_of(action), kBtlUidMask)) return 1;
  btlWork()->flags &= ~kOptionSceneHold;
  return 0;
}

// ---- ENEMY DEAD ----

void btlBossEnemyDead1AD() {
  btlSoundStopBgmIfEnabled();
  const GuestAddress f = formation_state(3);
  const BtlAction* hero = btl_action_at(btlWork()->heroAction);
  const GuestAddress u = hero ? hero->unit : 0;
  const GuestAddress b = g(last_enemy(kBoss));
  put(calls().reset_packet(3, 4095), 1, 0, 3);
  put(btlCameraCreateSetStatePacket(0, 1), 0, 0, 3);
  put(calls().formation_packet(f, u, b, 0, 512), 2, 0);
  put(btlEffectCreateFadeOutPacket(qz_guest_ptr<uint8_t>(kFadeEffectColour), 12), 1, 0, 229);
  calls().release_state(f);
}
