// The followers' report requests and the cure and revive actions.
#include "Pennick/w_stparts_npc_report.h"

#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/q_epl.h"
#include "Pennick/w_misc_npc_support.h"
#include "Pennick/w_stparts_npc_support_calls.h"
#include "Pennick/w_stparts_npc_think.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr int kFollowerCount = 3;
constexpr int32_t kCostHp = 1, kCostSp = 2;
constexpr uint16_t kReviveHelper = 2;  // the model frame tagged 2: the revival effect's upper point
constexpr float kReviveEffectDrop = 80.0f;
// The sound words queued with an effect whose cue was started at once: none.
constexpr int32_t kNoCue = -1;
// The cue of each action (set 3): 1 the heal, 2 the revival; on sound slot 1, channel 8.
constexpr int32_t kCueSlot = 1, kCueChannel = 8, kCueSet = 3, kCueHeal = 1, kCueRevive = 2;
constexpr uint8_t kCuresEvery = 2;

const NpcSupportCalls& c() { return npc_support_calls(); }

GuestAddress row_address(int32_t member) {
  const FldUnit* row = fld_party_row(member);
  return row ? qz_h2g(row) : 0;
}
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }

void request(int32_t member, NpcReport number) {
  // Mend: a member without a think task takes no request instead of a write through a null work.
  NpcThink* w = npc_think_of_member(member);
  if (!w) return;
  w->reportNumber = number;
  w->reportRequested = 1;
  w->reportState = 0;
}

void record(NpcThink* w, uint8_t kind, int32_t target) {
  w->actionWait = 0;
  w->actionPending = 1;
  w->actionKind = kind;
  w->actionTarget = static_cast<int16_t>(target);
}

// Another present follower already treats `target` with an action of this kind.
bool busy(int32_t member, int32_t target, uint8_t kind) {
  for (int32_t m = 1; m <= kFollowerCount; ++m) {
    if (m == member) continue;
    const FldUnit* row = fld_party_row(m);
    if (!row->genus || !row->sceneRes) continue;
    const NpcThink* o = npc_think_of_member(m);
    if (o && o->actionTarget == target && o->actionKind == kind) return true;
  }
  return false;
}

// The position of a member's collision controller (zero without a scene resource).
void controller_pos(int32_t member, float* out) {
  const FldUnit* row = fld_party_row(member);
  const GuestAddress res = row ? row->sceneRes : 0;
  Q_FldFrame_CtlGetPos(out, res ? task_at(qz_guest_read32(res + scene_res::kCharCtlTask)) : nullptr);
}

// Marks an action at `position` with the effect slot and its cue: near the hero the cue starts at
// once, farther away the effect queue plays it with the effect.
void mark(int32_t about, int32_t slot, const float* position, int32_t cue) {
  const GuestAddress delay = fld_state()->eplDelayTask;
  if (Q_FldEvent_IsUnitWithinDistOfHero(row_address(about), kActionSoundRange)) {
    c().sound(kCueSlot, kCueChannel, kCueSet, cue);
    c().queue_effect(delay, slot, position, kNoCue, kNoCue);
  } else {
    c().queue_effect(delay, slot, position, kCueSet, cue);
  }
}

void pay(int32_t member, int32_t skill) {
  const int32_t who = npc_member_character(member);
  const int32_t cost = c().skill_cost(who, skill);
  switch (c().skill_cost_type(who, skill)) {
    case kCostSp:
      c().set_sp(who, c().get_sp(who) - cost);
      break;
    case kCostHp:
      c().set_hp(who, c().get_hp(who) - cost);
      break;
    default:
      break;
  }
}

// The counter step of the cures: only every second call goes on.
bool second_call(NpcThink* w) {
  if (++w->cureCalls < kCuresEvery) return false;
  w->cureCalls = 0;
  return true;
}

void cure(int32_t member, int32_t target, uint8_t kind) {
  NpcThink* w = npc_think_of_member(member);
  // Mend: an actor without a think task does nothing instead of counting in a null work.
  if (!w || !second_call(w)) return;
  if (busy(member, target, kActionCureMember)) return;
  const int16_t skill = W_Misc_ChooseFollowerCureSkill(member, target);
  if (skill == kNoSkill) return;
  float p[3];
  controller_pos(target, p);
  mark(target, kEffectSlotHeal, p, kCueHeal);
  c().apply_skill(npc_member_character(member), npc_member_character(target), skill, 0);
  pay(member, skill);
  record(w, kind, target);
}

}  // namespace

// ---- Report requests ----

void W_StParts_RequestReportEndGather(int32_t member) { request(member, kReportEndGather); }
void W_StParts_RequestReportFindStair(int32_t member) { request(member, kReportFindStair); }
void W_StParts_RequestReportFindEscape(int32_t member) { request(member, kReportFindEscape); }
void W_StParts_RequestReportTired(int32_t member) { request(member, kReportTired); }
void W_StParts_RequestReportFindDeath(int32_t member) { request(member, kReportFindDeath); }
void W_StParts_RequestReportStartBattle(int32_t member) { request(member, kReportStartBattle); }
void W_StParts_RequestReportCatchCold(int32_t member) { request(member, kReportCatchCold); }
void W_StParts_RequestReportOpenBox(int32_t member) { request(member, kReportOpenBox); }

// ---- Actions ----

void W_StParts_FollowerCureSelf(KwlnTask*, int32_t member) { cure(member, member, kActionCureSelf); }

void W_StParts_FollowerCureMember(KwlnTask*, int32_t member, int32_t target) {
  cure(member, target, kActionCureMember);
}

void W_StParts_FollowerReviveMember(KwlnTask*, int32_t member, int32_t target) {
  NpcThink* w = npc_think_of_member(member);
  const FldUnit* fallen = fld_party_row(target);
  // Mend: an actor without a think task, or a target outside the party, is not revived.
  if (!w || !fallen) return;
  if (busy(member, target, kActionRevive)) return;
  if (W_Misc_ChooseFollowerReviveSkill(member, target) == kNoSkill) return;
  // The revival effect halfway between the target's feet and its upper point, 80 lower.
  float a[3], b[3];
  controller_pos(target, a);
  // Mend: a model without the tagged frame places the effect at the target's feet.
  if (!fallen->model || !c().helper_position(fallen->model, kReviveHelper, b)) b[0] = a[0], b[1] = a[1], b[2] = a[2];
  const float e[3] = {qzpc_ee_add(a[0], b[0]) * 0.5f,
                      qzpc_ee_sub(qzpc_ee_add(a[1], b[1]) * 0.5f, kReviveEffectDrop),
                      qzpc_ee_add(a[2], b[2]) * 0.5f};
  mark(target, kEffectSlotRevive, e, kCueRevive);
  const int32_t user = npc_member_character(member), patient = npc_member_character(target);
  if (const GuestAddress panel = fld_state()->partyPanelTask) c().panel_mode(task_at(panel), patient, 0);
  const int16_t skill = W_Misc_ChooseFollowerReviveSkill(member, w->actionTarget);
  c().apply_skill(user, patient, skill, 0);
  if (!c().genus_defeated(fallen->genus)) c().anim_set(fallen->model, c().idle_anim(patient), 0, 1);
  pay(member, skill);
  record(w, kActionRevive, target);
}

// ---- The recorded action ----

uint8_t FUN_004573d0(int32_t member) {
  // Mend: a member without a think task answers "none" instead of reading a null work.
  const NpcThink* w = npc_think_of_member(member);
  return w ? static_cast<uint8_t>(w->actionTarget) : 0xFF;
}
QZ_NATIVE(0x4573D0, FUN_004573d0, "ii");

uint8_t FUN_00457390(int32_t member) {
  const NpcThink* w = npc_think_of_member(member);
  return w ? w->actionKind : static_cast<uint8_t>(kActionNone);
}
QZ_NATIVE(0x457390, FUN_00457390, "ii");

void FUN_00457340(int32_t member, int32_t kind, int32_t target) {
  if (NpcThink* w = npc_think_of_member(member)) record(w, static_cast<uint8_t>(kind), target);
}
QZ_NATIVE(0x457340, FUN_00457340, "viii");
