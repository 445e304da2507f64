// The healing talk: the member asked heals every party member within its reach, one after the
// other, casting the cheapest healing skill for the HP still missing until each is full.
#include "Pennick/w_misc_heal_talk.h"

#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/q_epl_slots.h"
#include "Harlow/Field/q_fldSight.h"
#include "Harlow/Field/q_unit.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "Pennick/w_misc_npc_support.h"
#include "Pennick/w_stparts_npc_think.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Lets one party member spend its healing skills on the party and reports the outcome to the
// script as a code. The script command finds the healer's row and runs the heal routine for each
// present member within reach; the routine casts, pays the costs and answers with a code. The
// command then folds those codes into one return value and queues an effect on the members marked
// as healed. Skill data, HP, SP and distances pass through a replaceable call table.
constexpr int kPartyRows = 4;
constexpr int kSkillSlots = 8;

// Entries bind by position, so their order must follow the members of HealTalkCalls. Usability,
// cost and cost type share one signature, as do the HP and SP getters, so a swap among them would
// still compile.
const HealTalkCalls kDefaultCalls = {
    [](int32_t character) -> const int16_t* { return datSemblanGetSkillsByPcId(character); },
    datGetPcSkillUsability,
    [](int32_t skill) {
      int32_t hp = 0, sp = 0, buffs = 0;
      FUN_0017be10(1, 1, skill, 0, &hp, &sp, &buffs);
      return hp;
    },
    datGetPcSkillCost,
    datGetPcSkillCostType,
    datApplyPcSkill,
    datGetHp,
    datSetHp,
    datGetSp,
    datSetSp,
    datGetMaxHp,
    FUN_0043c910,
    FUN_00435440,
    datUnitIsGenusDefeated,
    Q_FldEvent_AreUnitsWithinDist,
    Q_FldFrame_CtlGetPos,
    Q_FldFrame_QueueEplSound,
};
const HealTalkCalls* sCalls = &kDefaultCalls;
const HealTalkCalls& c() { return *sCalls; }

bool present(const FldUnit* row) { return row && row->genus != 0 && row->sceneRes != 0; }
// Row 0 is the hero, character 1. Rows 1 to 3 are read unchecked, so the caller must know that the
// row exists.
int32_t character_of(int p) { return p == 0 ? 1 : fld_party_row(p)->charId; }
bool healing(int16_t id) { return id >= kHealSkillFirst && id <= kHealSkillLast; }
bool usable(int32_t ch, int32_t skill) { return c().usability(ch, skill) == 0; }
bool within_reach(int a, int b) {
  return c().within(qz_h2g(fld_party_row(a)), qz_h2g(fld_party_row(b)), kHealReach) == 1;
}
// The full threshold of a character: its maximum HP x 100 / 100.
int16_t threshold(int32_t ch) { return static_cast<int16_t>(c().max_hp(ch) * 100 / 100); }
// The target's HP as the field sees it: the hero's from the store, a follower's from its unit.
int32_t field_hp(int t) { return t == 0 ? c().hp(1) : c().field_hp(t); }

}  // namespace

void W_Misc_UseHealTalkCalls(const HealTalkCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }

int16_t FUN_0043a9d0(int8_t h, int8_t t, int8_t mode) {
  // Mend: a party index outside 0 to 3 names no row; there is nobody to heal.
  if (h < 0 || h >= kPartyRows || t < 0 || t >= kPartyRows) return kHealNothing;
  const int32_t ch = character_of(h);
  const int16_t* skills = c().skills(ch);
  bool any = false, any_usable = false;
  // Mend: a character without a Semblan has no skill list and so no healing skill.
  for (int i = 0; skills && i < kSkillSlots; ++i) {
    if (!healing(skills[i])) continue;
    any = true;
    any_usable = any_usable || usable(ch, skills[i]);
  }
  // A null skill list also ends here, which lets the casting loop below index the list without a
  // check.
  if (!any) return kHealNoSkill;
  if (!any_usable) return kHealNoneUsable;
  // Besides ending early, this keeps w from being zero in mode 1, where it divides the cost.
  if (c().needing(h) == 0) return kHealNothing;
  const FldUnit* target = fld_party_row(t);
  if (!present(target) || c().defeated(target->genus)) return kHealNothing;
  const int32_t tc = character_of(t);
  if (static_cast<uint32_t>(field_hp(t)) >= static_cast<uint32_t>(static_cast<int32_t>(threshold(tc)))) return kHealNothing;
  if (!within_reach(h, t)) return kHealNothing;
  const uint32_t w = mode == 1 ? static_cast<uint32_t>(c().needing(h)) : 1;

  const auto missing = static_cast<int16_t>(c().max_hp(tc) - field_hp(t));
  // From here cur is an estimate: it starts at the stored HP and grows by the assumed gain of each
  // cast, without reading the HP again. With a maximum of 300, a start of 100 and a skill worth 80
  // it runs 180, 260, 340 and stops after three casts.
  int32_t cur = c().hp(tc);
  const int16_t maxH = threshold(tc);
  bool group = false;
  for (;;) {
    const float n = static_cast<float>(static_cast<int16_t>(maxH - cur) - static_cast<int16_t>(cur));
    int16_t best = 0;
    float bestM = 0.0f, bestA = 0.0f;
    for (int i = 0; i < kSkillSlots; ++i) {
      const int16_t id = skills[i];
      if (!healing(id)) continue;
      const int32_t kind = id - kHealSkillFirst;
      if (!usable(ch, kHealSkillFirst + kind)) continue;
      const float a = static_cast<float>(kind == 2 || kind == 5 ? missing : c().hp_result(id));
      uint32_t k = static_cast<uint32_t>(c().cost(1, id));
      // In mode 1 a party skill is ranked by its cost per needing member, in whole numbers: 20
      // over 3 counts as 6. The full cost is still paid below.
      if (kind >= 3) k /= w;
      const float kf = static_cast<float>(static_cast<int32_t>(k));
      const float o = qzpc_ee_div(n, a);
      float p = 0.0f;
      // Below 1 the skill covers more than n, and a cast cannot be split, so p adds the unused
      // part back in tenths. With n 100, a 200 and k 8, o is 0.5, p is 4 and m is 8, one whole
      // cast. With n 300 and a 100, o is 3, p stays 0 and m is 24.
      if (o < 1.0f) {
        const auto tenths = static_cast<int16_t>(qzpc_ee_ftoi(qzpc_ee_sub(1.0f, o) * 10.0f));
        p = kf * qzpc_ee_div(static_cast<float>(tenths), 10.0f);
      }
      const float m = qzpc_ee_add(o * kf, p);
      if (best == 0 || m < bestM) {
        best = id;
        bestM = m;
        bestA = a;
      }
    }
    // Usability was checked before the loop, so the first pass finds a skill and code 0 follows at
    // least one cast. Later passes can end here because paying may leave the skills unusable.
    if (best == 0) return kHealRanShort;
    const float next = qzpc_ee_add(static_cast<float>(cur), bestA);
    c().apply(ch, tc, best, 0);
    const int32_t type = c().cost_type(ch, best);
    // Paid once per cast, even when the skill reaches the whole party. Type 2 takes SP, type 1
    // takes HP, and another type takes nothing.
    if (type == 2) c().set_sp(ch, c().sp(ch) - c().cost(ch, best));
    else if (type == 1) c().set_hp(ch, c().hp(ch) - c().cost(ch, best));
    if (best - kHealSkillFirst >= 3) {
      for (int p = 0; p < kPartyRows; ++p) {
        // The target was already served by the call above, so it is skipped here to avoid a second
        // dose.
        if (p == t || !present(fld_party_row(p)) || !within_reach(h, p)) continue;
        c().apply(ch, character_of(p), best, 0);
      }
      group = true;
    }
    const int32_t was = cur;
    cur = qzpc_ee_ftoi(next);
    if (static_cast<int16_t>(cur) >= maxH) return group ? kHealFullGroup : kHealFull;
    // Mend: a pass that assumes no HP gained would cast for ever; casting stops there.
    if (cur <= was) return kHealRanShort;
  }
}
QZ_NATIVE(0x43A9D0, FUN_0043a9d0, "iiii");

int32_t W_Misc_ScrCmd_PARTY_TALK_ASK_HEAL() {
  const int32_t asked = scrGetIntPara(0);
  datSetAuxData(0, 0);
  // The hero's row 0 stays the healer unless a follower's character id matches.
  int g = 0;
  for (int s = 1; s < kPartyRows; ++s) {
    const FldUnit* row = fld_party_row(s);
    if (present(row) && static_cast<int16_t>(row->charId) == static_cast<int16_t>(asked)) g = s;
  }
  int32_t m = kHealNothing;
  bool marked[kPartyRows] = {};
  bool healed = false;
  for (int i = 0; i < kPartyRows; ++i) {
    if (!present(fld_party_row(i)) || !within_reach(g, i)) continue;
    const int16_t u = FUN_0043a9d0(static_cast<int8_t>(g), static_cast<int8_t>(i), 0);
    // Code 2 is not kept, so a member who needs nothing cannot hide an earlier result; otherwise
    // the last code wins.
    if (u != kHealNothing) m = u;
    if (u == kHealRanShort || u == kHealFull) {
      marked[i] = true;
      healed = true;
    } else if (u == kHealFullGroup) {
      // The group cast reached these members too, so they get the mark even if their own turn
      // answers code 2.
      for (int p = 0; p < kPartyRows; ++p)
        if (present(fld_party_row(p)) && within_reach(g, p)) marked[p] = true;
      healed = true;
    }
  }
  int32_t count = 0;
  for (int i = 0; i < kPartyRows; ++i) {
    if (!marked[i]) continue;
    float pos[3] = {};
    // Mend: a member whose controller is gone is marked where the origin is.
    if (KwlnTask* ctl = fld_unit_controller(fld_party_row(i))) c().ctl_pos(pos, ctl);
    c().queue_effect(fld_state()->eplDelayTask, kHealEffect, pos, kHealEffectCue, kHealEffectParameter);
    datSetAuxData(0, ++count);
  }
  int32_t result = m;
  // If the skills run out between members, say code 1 and then code 4, m is 4 although someone was
  // healed; the script then gets 0.
  if (healed && m == kHealNoneUsable) result = 0;
  else if (m == kHealFullGroup) result = kHealFull;
  scrSetIntReturnVal(result);
  return 1;
}
QZ_PATCH(0x7B9F00, W_Misc_ScrCmd_PARTY_TALK_ASK_HEAL, "i");  // 0x7B92B0 + 8 x 394
