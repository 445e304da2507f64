// The battle result's experience and reward rules (see br_root.h): the summary copy, the share per
// party unit, its application to the hero, the hero's Semblans, the members and character 6's
// Semblan, the record of the result panels, and the items and Semblans added at the end.
#include <cstring>

#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Battle/Result/br_data.h"
#include "Main/Battle/Result/br_root.h"
#include "Main/dat.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr const char* kSource = "src/Main/Battle/Result/br_root";
constexpr int32_t kHero = 1, kChar6 = 6;
constexpr int32_t kChar6Flag = 320;
// The event flags of the hero's stock capacity, by the level from which each is set.
constexpr struct {
  int32_t level;
  int32_t flag;
} kCapacityFlags[] = {{1, 4620}, {10, 4621}, {20, 4609}, {30, 4610}};
// Growth skills of a Semblan outside the party, in the order they are looked for.
constexpr int16_t kGrowthSkills[] = {555, 554, 553};
constexpr int32_t kPartyLearnEntries = 32;
constexpr uint32_t kPartyLearnHead = 4;
constexpr int32_t kItemCap = 99;

const BrRootCalls& calls_in_use() { return br_root_calls(); }

BrRootWork* work_of(KwlnTask* task) {
  // The rules run on the result global (the task passed names the same work).
  if (task && task->work) return qz_guest_ptr<BrRootWork>(task->work);
  const GuestAddress g = br_root_work_global();
  return g ? qz_guest_ptr<BrRootWork>(g) : nullptr;
}
// The experience a receiver of `level` gets from this result's share.
int32_t adjusted(const BrRootWork* w, int32_t level) {
  return calls_in_use().adjust_exp(level, w->averageLevel, w->expPerMember, w->encounter, w->partyCount);
}
bool holds_in_first(DatSemblan* s, int16_t skill) {
  const int16_t* skills = datSemblanGetSkills(s);
  const int32_t n = datSemblanCountValidSkills(s);
  for (int32_t k = 0; k < n && k < 8; ++k)
    if (skills[k] == skill) return true;
  return false;
}
}  // namespace

int32_t brRootInitFromBattleResult(KwlnTask* task, const BtlResultRecord* summary) {
  BrRootWork* w = work_of(task);
  if (!w || !summary) return 0;
  if (summary->resultFlags & 0x1) w->flags |= kBrRootCardGame;
  // Mend: at most the three rows the record holds are copied (the battle never passes more).
  int32_t rows = summary->dropCount;
  if (rows < 0) rows = 0;
  if (rows > kBrRootDrops) rows = kBrRootDrops;
  w->dropCount = rows;
  for (int32_t k = 0; k < rows; ++k) {
    w->drops[k].item = static_cast<uint16_t>(summary->drops[k].item);
    w->drops[k].pad = 0;
    w->drops[k].count = summary->drops[k].count;
  }
  w->expTotal = summary->experience;
  w->survivingCount = summary->aliveCount;
  w->partyCount = summary->partyCount;
  qzpf_printf("num_unit %d\n", 0, w->survivingCount);
  qzpf_printf("num_unit_dead %d\n", 0, w->partyCount);
  w->memberCount = 0;
  // Mend: at most the four ids the record holds are read.
  const int32_t alive = summary->aliveCount < 0 ? 0 : (summary->aliveCount > 4 ? 4 : summary->aliveCount);
  for (int32_t k = 0; k < alive; ++k) {
    const uint16_t id = static_cast<uint16_t>(summary->aliveIds[k]);
    if (id != kHero && w->memberCount < kBrRootMembers) w->memberIds[w->memberCount++] = id;
  }
  w->encounter = summary->encounterId;
  const int32_t bit1 = (summary->resultFlags >> 1) & 0x1;
  w->handOver = {bit1, summary->encounterId, summary->defeatedCount, summary->topDefeatedLevel,
                 summary->defeatedLevel};
  return bit1;
}

void brRootCalcExperienceReward(KwlnTask* task) {
  BrRootWork* w = work_of(task);
  if (!w) return;
  if (w->flags & kBrRootExpComputed) Q_Assert(kSource, 1539);
  float x = static_cast<float>(w->expTotal);
  if (w->flags & kBrRootCardGame) {
    x = x * static_cast<float>(w->rewardPercent);
    x = qzpc_ee_div(x, 100.0f);
  }
  const float y = qzpc_ee_div(x, static_cast<float>(w->partyCount));
  w->expPerMember = y == 0.0f ? 0 : (y < 1.0f ? 1 : qzpc_ee_ftoi(y));
  w->averageLevel = w->handOver.averageLevel;
  w->heroExp = adjusted(w, datGetLevel(kHero));
  brRootApplyHeroExperience(task);
  w->flags |= kBrRootExpComputed;
}

void brRootApplyHeroExperience(KwlnTask* task) {
  BrRootWork* w = work_of(task);
  if (!w) return;
  const BrRootCalls& c = calls_in_use();

  // The hero.
  w->heroLevelBefore = datGetLevel(kHero);
  datDidCharacterLevelUp(kHero, w->heroExp);
  w->heroLevelAfter = datLevelFromExp(static_cast<int32_t>(datGetExp(kHero)));
  datSetLevel(kHero, w->heroLevelAfter);
  qzpf_printf("player lv %d -> %d\n", 0, w->heroLevelBefore, w->heroLevelAfter);
  if (w->heroLevelAfter != w->heroLevelBefore) {
    w->flags |= kBrRootHeroLevelUp;
    for (const auto& cap : kCapacityFlags) {
      if (w->heroLevelAfter < cap.level) break;
      if (datGetFlag(cap.flag)) continue;
      datSetFlag(cap.flag, 1);
      w->flags |= kBrRootCapacityGrew;
    }
  }

  // The hero's Semblans: the equipped one by its level, the others by a growth skill.
  const DatSemblan* equipped = datSemblanGetByPcId(kHero);
  const int32_t equippedId = equipped ? equipped->id : -1;
  const int32_t stock = datSemblanCountHeroSemblans();
  for (int32_t slot = 0; slot < stock; ++slot) {
    DatSemblan* s = datSemblanGetHeroSemblan(slot);
    if (!s) {
      Q_Assert(kSource, 1637);
      continue;  // Mend: a missing record is passed over (the console read through null).
    }
    const int32_t level = datSemblanGetLevel(s);
    if (s->id == equippedId) {
      datSemblanAddExp(s, adjusted(w, level));
      continue;
    }
    for (int16_t skill : kGrowthSkills) {
      if (!holds_in_first(s, skill)) continue;
      datSemblanAddExp(s, c.adjust_exp_skill(level, w->averageLevel, w->expPerMember, skill, w->encounter,
                                             w->partyCount));
      break;
    }
  }
  w->semblanCount = 0;
  for (int32_t slot = 0; slot < stock; ++slot) {
    const DatSemblan* s = datSemblanGetHeroSemblan(slot);
    if (!s) {
      Q_Assert(kSource, 1708);
      continue;  // Mend: as above.
    }
    // The list holds one entry per stock slot (twelve at most).
    if (datSemblanCanLevelUp(s) && w->semblanCount < kBrRootStockSlots) w->semblanList[w->semblanCount++] = s->id;
  }
  if (w->semblanCount > 0) w->flags |= kBrRootSemblanLevelUp;

  // The members.
  for (int32_t k = 0; k < w->memberCount; ++k)
    c.friend_exp(w->memberIds[k], adjusted(w, datGetLevel(w->memberIds[k])));

  // Character 6's Semblan, with character 6's own level.
  w->char6Count = 0;
  if (datGetFlag(kChar6Flag)) {
    DatSemblan* s = datSemblanGetByPcId(kChar6);
    if (!s) {
      Q_Assert(kSource, 1737);  // Mend: no record, no experience (the console read through null).
    } else {
      datSemblanAddExp(s, adjusted(w, datGetLevel(kChar6)));
      if (datSemblanCanLevelUp(s)) {
        std::memset(&w->char6LevelUp, 0, sizeof w->char6LevelUp);
        datSemblanRollLevelUps(s, &w->char6LevelUp);
        const GuestAddress rows = qz_guest_read32(kDatPartySemblanRowsWord);
        const GuestAddress first = rows + kDatPartySemblanRowBytes * (s->id - 192u) + kPartyLearnHead;
        // Mend: only a party Semblan has a row in the party learn table, and only a loaded table
        // can be read; otherwise no skills are listed.
        if (rows != 0 && datSemblanIsPartySemblan(s) &&
            qz_guest_range_ok(first, kPartyLearnEntries * sizeof(SbnLearnEntry))) {
          const auto* entries = qz_guest_ptr<SbnLearnEntry>(first);
          int32_t start = 0, count = 0;
          func_001fb4b0(entries, kPartyLearnEntries, s->level, w->char6LevelUp.levels, &start, &count);
          // Mend: no more than the eight skills the list holds.
          for (int32_t k = start; k < start + count && k < kPartyLearnEntries; ++k)
            if (entries[k].kind == 1 && w->char6Count < kBrRootChar6Max)
              w->char6Skills[w->char6Count++] = static_cast<uint16_t>(entries[k].skill);
        }
        datSemblanApplyLevelUps(s, &w->char6LevelUp);
        if (w->char6Count > 0) w->flags |= kBrRootChar6Skills;
      }
    }
  }

  w->lastStep = w->semblanCount > 0                  ? kBrRootLastSemblans
                : (w->flags & kBrRootHeroLevelUp)    ? kBrRootLastHero
                : (w->flags & kBrRootChar6Skills)    ? kBrRootLastChar6
                                                     : kBrRootLastNone;
}

void func_001f1c90(KwlnTask* task) {
  BrRootWork* w = work_of(task);
  if (!w) return;
  const BrRootCalls& c = calls_in_use();
  brRootCalcExperienceReward(task);
  BrResultPanelData data{};
  data.flags = w->rewardPercent >= 101 ? kBrResultExpBonus : 0;
  for (int32_t k = 0; k < w->dropCount; ++k) {
    data.rows[k].isKeyItem = datIsKeyItemId(w->drops[k].item) ? 1 : 0;
    data.rows[k].itemId = w->drops[k].item;
    data.rows[k].count = w->drops[k].count;
  }
  data.rowCount = w->dropCount;
  data.heroExp = w->heroExp;
  if ((w->flags & (kBrRootCardGame | kBrRootHeroLevelUp)) == kBrRootHeroLevelUp) c.res_request_lvh();
  c.panel_set_up(&data);
  c.panel_show();
  w->flags |= kBrRootPanelsShown;
}
QZ_NATIVE(0x1F1C90, func_001f1c90, "vp");

void func_001f1aa0(KwlnTask* task) {
  BrRootWork* w = work_of(task);
  if (!w) return;
  const BrRootCalls& c = calls_in_use();
  c.reward_won(w->won, &w->wonCount);
  // Mend: no more than the twelve ids the list holds are taken as won.
  if (w->wonCount < 0) w->wonCount = 0;
  if (w->wonCount > kBrRootStockSlots) w->wonCount = kBrRootStockSlots;
  w->rewardPercent = c.reward_percent();
}
QZ_NATIVE(0x1F1AA0, func_001f1aa0, "vp");

void func_001f0eb0(KwlnTask* task) {
  BrRootWork* w = work_of(task);
  if (!w) return;
  DatSemblan* s = datSemblanGetByPcId(kChar6);
  // Mend: without character 6's record there is nothing to write the skills into.
  if (s)
    for (int32_t k = 0; k < w->char6Count; ++k) datSemblanSetSkill(s, w->char6Skills[k]);
  w->flags &= ~kBrRootChar6Step;
}
QZ_NATIVE(0x1F0EB0, func_001f0eb0, "vp");

void brRootAddRewardItems(KwlnTask* task) {
  BrRootWork* w = work_of(task);
  if (!w) return;
  for (int32_t k = 0; k < w->dropCount; ++k) {
    const int32_t id = w->drops[k].item;
    if (datIsKeyItemId(id)) {
      datAddKeyItem(id);
      continue;
    }
    int32_t n = datGetItemCount(kHero, id) + w->drops[k].count;
    if (n > kItemCap) n = kItemCap;
    datSetItemCount(kHero, id, n);
  }
  for (int32_t k = 0; k < w->wonCount; ++k) datSemblanAddHeroSemblan(w->won[k]);
  w->flags &= ~kBrRootRunning;
  w->state = kBrRootFinished;
}

void brRootGetPartyIds(uint16_t* ids, int32_t* count) {
  const BrRootWork* w = brRoot001f1c50();
  if (!w) {
    if (count) *count = 0;  // Mend: no result, no party to report (the console read a null record).
    return;
  }
  ids[0] = kHero;
  for (int32_t k = 0; k < w->memberCount; ++k) ids[k + 1] = w->memberIds[k];
  *count = w->memberCount + 1;
}
