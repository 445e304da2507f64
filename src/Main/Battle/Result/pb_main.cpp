// The field skirmish's heal decision on a member's turn: a heal item, else a heal skill, used on
// the member itself when its predicted HP gain suits it best; nothing when it has neither.
#include <cstdio>

#include "Battle/dat_calc.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/Battle/Result/btl_result.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "pb_main";
constexpr int32_t kMaxSkills = 8, kItemSlots = 12;
constexpr int32_t kHealSkills[3] = {192, 193, 194};
constexpr int32_t kHealItems[2] = {4001, 4002};
constexpr int32_t kUseLimitPercent = 80;

DatUnit* unit_at(uint32_t a) { return a ? qz_guest_ptr<DatUnit>(a) : nullptr; }
int32_t id_of(uint32_t a) { return static_cast<uint16_t>(unit_at(a)->charId); }
bool is_one_of(int32_t v, const int32_t* list, int n) {
  for (int i = 0; i < n; ++i)
    if (list[i] == v) return true;
  return false;
}
// The skill an item uses (0 while the item table is not loaded).
int32_t item_skill(int32_t item) {
  const DatUsableRecord* r = datGetSkillCardRecord(item);
  return r ? r->skill : 0;
}
// The HP change the skill (item flag 0) or item's skill (1) would bring the member; the other two
// predictions are printed.
int32_t predict(int32_t id, int32_t skill, int32_t item_flag) {
  int32_t hp = 0, sp = 0, bad = 0;
  FUN_0017be10(id, id, skill, item_flag, &hp, &sp, &bad);
  qzpf_printf("hp:%d, sp:%d, bad:%x ", 0, hp, sp, bad);
  return hp;
}

// Mend: a caller's count past the choice's array (a guest caller gives any) is cut to the array,
// with one line; the entries past it were written over the stack.
int32_t cut_count(const char* what, int32_t count, int32_t capacity) {
  if (count <= capacity) return count;
  std::fprintf(stderr, "jqpc: skirmish heal: %d %s to choose from; cut to %d\n", count, what, capacity);
  return capacity;
}

// The choice among candidates (at least one): a full recovery when the best partial one would
// leave the member at 80 percent or less, else the partial candidate that lands nearest the
// maximum (the earlier one on a tie). Each partial candidate's gain is predicted here again, as
// its skill (item flag 0) or its item's skill (1), so a spread draws its roll again. Gives the
// index used.
int32_t choose(uint32_t member, const int32_t* skills, int32_t item_flag, int32_t count) {
  if (count == 1) return 0;
  DatUnit* u = unit_at(member);
  const int32_t id = id_of(member);
  const int32_t hp = datCalcGetHp(u), max = datCalcGetMaxHp(u);
  int32_t first_full = -1, best = -1, best_distance = 0, best_gain = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (FUN_0017c070(skills[i])) {
      if (first_full < 0) first_full = i;
      continue;
    }
    int32_t gain = 0, sp = 0, bad = 0;
    FUN_0017be10(id, id, skills[i], item_flag, &gain, &sp, &bad);
    int32_t distance = hp + gain - max;
    if (distance < 0) distance = -distance;
    if (best < 0 || distance < best_distance) best = i, best_distance = distance, best_gain = gain;
  }
  // Choice: with only full recoveries there is no partial one to weigh; the first is used.
  if (best < 0) return first_full;
  if (first_full >= 0 && hp + best_gain <= max * kUseLimitPercent / 100) return first_full;
  return best;
}

}  // namespace

int32_t func_001fc980(uint32_t member, int16_t* skills, int32_t* count) {
  *count = 0;
  const int32_t id = id_of(member);
  DatSemblan* s = datSemblanGetByPcId(id);
  if (s) {
    const int16_t* list = datSemblanGetSkills(s);
    const int32_t n = datSemblanCountValidSkills(s);
    for (int32_t k = 0; k < n && k < kMaxSkills && *count < kMaxSkills; ++k) {
      const int32_t skill = list[k];
      if (!datCalcIsSkillUsableInCamp(skill) || datGetPcSkillUsability(id, skill) != 0 ||
          !is_one_of(skill, kHealSkills, 3))
        continue;
      const int32_t gain = predict(id, skill, 0);
      if (gain <= 0 || datGetSkillKind(skill) != 0) continue;
      skills[(*count)++] = static_cast<int16_t>(skill);
    }
  }
  qzpf_printf("num_skill : %d", 0, *count);
  return *count;
}
QZ_NATIVE_NOSIG(0x1FC980, func_001fc980);

int32_t func_001fcb30(uint32_t member, int16_t* items, int32_t* count) {
  *count = 0;
  const int32_t id = id_of(member);
  for (int32_t slot = 0; slot < kItemSlots; ++slot) {
    if ((datGetItemSlotValue(id, slot) & 0xFFFF) == 0) continue;
    const int32_t item = datGetItemSlotId(id, slot);
    const int32_t skill = item_skill(item);
    if (!datIsSkillUsableInCamp(skill) || !is_one_of(item, kHealItems, 2)) continue;
    const int32_t gain = predict(id, skill, 1);
    if (gain <= 0) continue;
    items[(*count)++] = static_cast<int16_t>(item);
  }
  qzpf_printf("num_item : %d", 0, *count);
  return *count;
}
QZ_NATIVE_NOSIG(0x1FCB30, func_001fcb30);

void func_001fccc0(uint32_t user, uint32_t target, int32_t item) {
  const int32_t skill = item_skill(item);
  if (!datIsSkillUsableInCamp(skill)) Q_Assert(kSource, 570);
  const int32_t uid = id_of(user);
  datApplyPcSkill(uid, id_of(target), skill, 1);
  for (int32_t slot = 0; slot < kItemSlots; ++slot) {
    const int32_t value = datGetItemSlotValue(uid, slot);
    if ((value & 0xFFFF) == 0 || datGetItemSlotId(uid, slot) != item) continue;
    datSetItemSlotValue(uid, slot, value - 1);
    return;
  }
  Q_Assert(kSource, 585);  // no slot holds the item: no slot changes
}
QZ_NATIVE(0x1FCCC0, func_001fccc0, "viii");

void pbUseHealSkill(uint32_t member, int32_t skill) {
  const int32_t id = id_of(member);
  if (datGetPcSkillUsability(id, skill) != 0) Q_Assert(kSource, 533);
  const int32_t cost = datGetPcSkillCost(id, skill);
  datApplyPcSkill(id, id, skill, 0);
  switch (datGetPcSkillCostType(id, skill)) {
    case 2: datSetSp(id, datGetSp(id) - cost); break;
    case 1: datSetHp(id, datGetHp(id) - cost); break;
    default: break;
  }
}

void func_001fd350(uint32_t member, const int16_t* items, int32_t count) {
  if (count < 1) {
    Q_Assert(kSource, 762);
    return;  // Mend: nothing to choose from.
  }
  count = cut_count("items", count, kItemSlots);
  int32_t skills[kItemSlots];
  for (int32_t i = 0; i < count; ++i) skills[i] = item_skill(items[i]);
  func_001fccc0(member, member, items[choose(member, skills, 1, count)]);
}
QZ_NATIVE_NOSIG(0x1FD350, func_001fd350);

void func_001fce20(uint32_t member, const int16_t* skills, int32_t count) {
  if (count < 1) {
    Q_Assert(kSource, 667);
    return;  // Mend: nothing to choose from.
  }
  count = cut_count("skills", count, kMaxSkills);
  int32_t ids[kMaxSkills];
  for (int32_t i = 0; i < count; ++i) ids[i] = skills[i];
  pbUseHealSkill(member, skills[choose(member, ids, 0, count)]);
}
QZ_NATIVE_NOSIG(0x1FCE20, func_001fce20);

int32_t func_001fc720(uint32_t member) {
  DatUnit* u = unit_at(member);
  if (!u) return 0;  // Mend: no unit, nothing to heal.
  if (u->flags & kDatUnitEnemy) Q_Assert(kSource, 170);
  int16_t skills[kMaxSkills], items[kItemSlots];
  int32_t nskills = 0, nitems = 0;
  func_001fc980(member, skills, &nskills);
  func_001fcb30(member, items, &nitems);
  if (nitems > 0) {
    func_001fd350(member, items, nitems);
  } else if (nskills > 0) {
    func_001fce20(member, skills, nskills);
  } else {
    return 0;
  }
  return 1;
}
QZ_NATIVE(0x1FC720, func_001fc720, "ii");
