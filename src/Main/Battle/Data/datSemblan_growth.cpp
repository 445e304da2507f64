// Semblan levels: the experience curve, level-up rolls and their application; the eight skill
// slots and the skill lists of the growth and party rows.
#include <cstring>

#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan_internal.h"
#include "Main/g_data_internal.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Turns stored experience into levels and keeps a record's eight skill slots packed. Levelling
// runs in two steps: the roll reads a const record and fills a SemblanLevelUpRoll, and the apply
// step then writes that roll into the record. Both the level test and the roll take their
// thresholds from datSemblanGetExpForLevel, so they agree on when a level is reached. Skill lists
// come from static rows through skill_list, and a zero slot means empty throughout.
constexpr int kSkillSlots = 8;
constexpr uint32_t kGrowthSkillEntries = 16;
constexpr uint32_t kPartySkillEntries = 32;
// The gains start right after the skill list: 4 + 32 * 4 = 132. From there 98 groups of 5 bytes,
// for levels 2 to 99, fill the 622-byte row exactly.
constexpr uint32_t kPartyGainsOffset = 132;

using dat::guest_u16;
using dat::guest_u8;

// One {learn level, kind, skill id} entry of a Semblan's skill list.
struct SkillEntry {
  // 0 marks a skill held from the start; other values mark one learned later.
  uint8_t learnLevel;
  uint8_t kind;
  int16_t skill;
};

// The skill list of the id's party row (32 entries) or growth row (16 entries).
struct SkillList {
  GuestAddress first;
  uint32_t count;
  SkillEntry at(uint32_t k) const {
    const GuestAddress a = first + 4 * k;
    return {guest_u8(a), guest_u8(a + 1), static_cast<int16_t>(guest_u16(a + 2))};
  }
};
SkillList skill_list(uint32_t id) {
  if (dat::is_party_semblan(id)) return {dat::party_semblan_row(id) + 4, kPartySkillEntries};
  return {dat::semblan_growth_row(id) + 6, kGrowthSkillEntries};
}

// Leaves out the equipment bonus and applies no cap, so the roll's limit of 99 is measured on
// these three parts alone.
int32_t stat_total(const DatSemblan* r, int s) { return r->natural[s] + r->bonus[s] + r->carried[s]; }

}  // namespace

// ---- Levels and experience ----

uint32_t datSemblanGetExpForLevel(const DatSemblan* record, int32_t level) {
  // Only the low 16 bits count, and anything above 99 is priced as level 99.
  const auto l = static_cast<uint16_t>(level);
  if (l < 2) return 0;
  const uint32_t lv = l < 99 ? l : 99;
  if (dat::is_party_semblan(record->id)) {
    const uint16_t c = guest_u16(dat::party_semblan_row(record->id));
    if (c < 2 || c > 10) {
      Q_Assert(dat::kSemblanSource, 1446);
      return 0;  // Mend: a bad owner would index outside the experience table.
    }
    // Each owner has 98 entries, for levels 2 to 99. Owner 3 at level 5 reads entry 98 * 1 + 3 =
    // 101.
    return qz_guest_read32(qz_guest_read32(kDatPartyExpTableWord) + 4 * (98 * (c - 2u) + (lv - 2)));
  }
  if (record->id >= 256) Q_Assert(dat::kSemblanSource, 1433);
  const float b = static_cast<float>(guest_u8(dat::semblan_base_row(record->id) + 3));
  const bool mainStory = datGetScenarioMode() == 0;
  const float p = mainStory ? 3.1f : 2.5f;
  const float q = mainStory ? 0.019f : 0.015f;
  const float k = qzpc_ee_sub(p, b * q);
  const float L = static_cast<float>(lv);
  // With b = 10 and scenario mode 0, k is 3.1 - 0.19 = 2.91, so level 10 needs about 1400 * 2.91 +
  // 10 = 4084. Keep the grouping: float rounding depends on it, and the result is truncated to an
  // integer.
  const float v = (((1.4f * L) * L) * L) * k;
  const float r = qzpc_ee_add(v, 10.0f);
  return static_cast<uint32_t>(r);
}

uint32_t datSemblanGetExpForNextLevel(const DatSemblan* record) {
  return datSemblanGetExpForLevel(record, record->level + 1);
}

int32_t datSemblanCanLevelUp(const DatSemblan* record) {
  // The level test is needed because level 100 is priced as 99, so a level 99 record would
  // otherwise keep passing.
  return record->level <= 98 && record->exp >= datSemblanGetExpForLevel(record, record->level + 1) ? 1 : 0;
}

// Adds points only; the level stays put until a roll is made and applied.
void datSemblanAddExp(DatSemblan* record, int32_t amount) {
  if (amount < 0) Q_Assert(dat::kSemblanSource, 1458);
  record->exp += static_cast<uint32_t>(amount);
}

// Walks up from the next level while the stored experience covers it, collecting gains without
// changing the record. Returns the threshold of the first level not reached, or level 99's own
// once the walk passes 99.
uint32_t datSemblanRollLevelUps(const DatSemblan* record, SemblanLevelUpRoll* roll) {
  if (record->id == 0 || record->id > 255) Q_Assert(dat::kSemblanSource, 1217);
  std::memset(roll, 0, sizeof *roll);
  uint16_t total[5];
  for (int s = 0; s < 5; ++s) total[s] = static_cast<uint16_t>(stat_total(record, s));
  uint8_t* g = roll->gains;
  // Whether stat s may still gain (its total with the gains so far is at most 98).
  const auto can_gain = [&](int s) { return total[s] + g[s] <= 98; };
  const bool party = dat::is_party_semblan(record->id);
  uint32_t i = record->level + 1u;
  for (; i <= 99 && datSemblanGetExpForLevel(record, static_cast<int32_t>(i)) <= record->exp; ++i) {
    if (party) {
      if (i >= 2) {
        const GuestAddress gains = dat::party_semblan_row(record->id) + kPartyGainsOffset + 5 * (i - 2);
        for (int s = 0; s < 5; ++s) {
          if (!can_gain(s)) continue;
          g[s] = static_cast<uint8_t>(g[s] + guest_u8(gains + s));
          // Trims the gain so the total stops at 99: a total of 97 with a gain of 5 keeps 2.
          if (total[s] + g[s] >= 100) g[s] = static_cast<uint8_t>(99 - total[s]);
        }
      }
    } else {
      const GuestAddress weights = dat::semblan_growth_row(record->id);
      // Three points per level, each a weighted draw. With weights 2, 0, 3, 1, 4 the sum is 10,
      // and f = 4 picks stat 2, where the running sum goes from 2 to 5.
      for (int draw = 0; draw < 3; ++draw) {
        uint16_t sum = 0;
        for (int s = 0; s < 5; ++s)
          if (can_gain(s)) sum = static_cast<uint16_t>(sum + guest_u8(weights + s));
        // No stat that can still gain has any weight, so this point is lost.
        if (sum == 0) continue;
        const int32_t f = dat::outside().calc_rand(sum) + 1;
        int32_t running = 0;
        for (int s = 0; s < 5; ++s) {
          // Must skip the same stats as the summing pass, or the running sum would not match the
          // range drawn from.
          if (!can_gain(s)) continue;
          running += guest_u8(weights + s);
          if (f <= running) {
            ++g[s];
            break;
          }
        }
      }
    }
    ++roll->levels;
  }
  return datSemblanGetExpForLevel(record, static_cast<int32_t>(i));
}

// Expects a roll made from this record in its present state; applying it twice would count the
// levels and gains twice. Experience and skills are left alone.
void datSemblanApplyLevelUps(DatSemblan* record, const SemblanLevelUpRoll* roll) {
  if (record->id == 0 || record->id > 255) Q_Assert(dat::kSemblanSource, 1362);
  record->level = static_cast<uint8_t>(record->level + roll->levels);
  for (int s = 0; s < 5; ++s) record->natural[s] = static_cast<uint8_t>(record->natural[s] + roll->gains[s]);
}

// ---- Skill slots ----

int32_t datSemblanSetSkill(DatSemblan* record, int32_t skill) {
  if (!record || skill == 0) Q_Assert(dat::kSemblanSource, 1546);
  if (!record) return 0;
  for (int k = 0; k < kSkillSlots; ++k) {
    if (record->skills[k] == 0) {
      record->skills[k] = static_cast<int16_t>(skill);
      return 1;
    }
  }
  return 0;
}

// Adds to whatever the slots already hold, without clearing them; starting skills that find no
// room are dropped.
void datSemblanInitSkills(DatSemblan* record) {
  const SkillList list = skill_list(record->id);
  for (uint32_t k = 0; k < list.count; ++k) {
    const SkillEntry e = list.at(k);
    if (e.learnLevel == 0 && e.kind == 1) datSemblanSetSkill(record, e.skill);
  }
}

int32_t datSemblanFindSkillIdx(const DatSemblan* record, int32_t skill) {
  if (!record || skill == 0) Q_Assert(dat::kSemblanSource, 1588);
  if (!record) return -1;
  for (int k = 0; k < kSkillSlots; ++k)
    if (record->skills[k] == static_cast<int16_t>(skill)) return k;
  return -1;
}

int32_t datSemblanCountValidSkills(const DatSemblan* record) {
  if (!record) {
    Q_Assert(dat::kSemblanSource, 1601);
    return 0;
  }
  int32_t n = 0;
  for (int k = 0; k < kSkillSlots; ++k) n += record->skills[k] != 0;
  return n;
}

void datSemblanMoveValidSkillsOnTop(DatSemblan* record) {
  if (!record) {
    Q_Assert(dat::kSemblanSource, 1478);
    return;
  }
  int16_t* slot = record->skills;
  // The game's own pass: the source slot is not cleared, so a list with more than one gap keeps
  // duplicates ({A,0,0,B,0,C} becomes {A,B,B,0,C}); a packed list with one cleared slot closes up.
  int i = 0;
  for (int j = 0; j < kSkillSlots; ++j) {
    if (slot[j] == 0) {
      int k = j + 1;
      while (k < kSkillSlots && slot[k] == 0) ++k;
      // Everything from j on is empty, so the list is already packed.
      if (k == kSkillSlots) return;
      i = k;
    }
    // When a full list closes up, i reaches 8 at the last slot, which then gets 0 instead of a
    // read past the array.
    if (i != j) slot[j] = i < kSkillSlots ? slot[i] : 0;
    ++i;
  }
}

int32_t datSemblanResetSkill(DatSemblan* record, int32_t skill) {
  if (!record || skill == 0) Q_Assert(dat::kSemblanSource, 1560);
  if (!record) return 0;
  for (int k = 0; k < kSkillSlots; ++k) {
    if (record->skills[k] == static_cast<int16_t>(skill)) {
      // Has to come before the packing pass, which starts shifting only at a zero slot. Just the
      // first match is removed.
      record->skills[k] = 0;
      datSemblanMoveValidSkillsOnTop(record);
      return 1;
    }
  }
  return 0;
}

// Not limited to eight skills: out needs room for up to 32 entries for a party id and 16 for
// others.
void func_00176fb0(int32_t semblanId, int16_t* out, int32_t* count) {
  const SkillList list = skill_list(static_cast<uint16_t>(semblanId));
  int32_t n = 0;
  for (uint32_t k = 0; k < list.count; ++k) {
    const SkillEntry e = list.at(k);
    if (e.learnLevel == 0 && e.kind == 1) out[n++] = e.skill;
  }
  *count = n;
}
QZ_NATIVE(0x176FB0, func_00176fb0, "vipp");

// Gives the skill's position among the later-learned entries of kind 1, in list order: with A, B,
// C in the list, C gives 2. Starting skills are not counted. A skill not found trips the assert,
// and the value after it is the number of such entries.
int32_t FUN_001770D0(int32_t semblanId, int32_t skill) {
  const auto id = static_cast<uint16_t>(semblanId);
  const SkillList list = skill_list(id);
  const bool party = dat::is_party_semblan(id);
  int32_t before = 0;
  for (uint32_t k = 0; k < list.count; ++k) {
    const SkillEntry e = list.at(k);
    if (e.learnLevel == 0 || e.kind != 1) continue;
    if (e.skill == static_cast<int16_t>(skill)) {
      if (party && k > 15) Q_Assert(dat::kSemblanSource, 1829);
      return before;
    }
    ++before;
  }
  Q_Assert(dat::kSemblanSource, party ? 1829 : 1848);
  return before;
}
QZ_NATIVE(0x1770D0, FUN_001770D0, "iii");
