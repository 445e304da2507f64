// Growth of the party members (see br_friend.h).
#include "Main/Battle/Result/br_friend.h"

#include <cstring>

#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Battle/Result/br_data.h"
#include "Main/dat.h"
#include "Script/scrTraceCode.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "src/Main/Battle/Result/br_friend";
constexpr int32_t kPartyLearnEntries = 32;
constexpr uint32_t kPartyLearnHead = 4;
constexpr int32_t kSlots = 4;
constexpr int32_t kMembersWithTables[] = {2, 3, 4, 5, 7, 8, 9, 10};
// Member 6's fixed starting items: weapon, armour, footwear, accessory.
constexpr uint16_t kMember6Items[kSlots] = {254, 1087, 2081, 3143};
// Reports of a slot that was empty yet points at an entry, by slot.
constexpr int kEmptySlotLines[kSlots] = {479, 503, 528, 553};

int32_t (*sReadPara)(int32_t) = nullptr;
int32_t script_para(int32_t i) { return sReadPara ? sReadPara(i) : scrGetIntPara(i); }

bool has_table(int32_t member) {
  return member >= 0 && member <= 10 && ((kBrEquipMemberMask >> member) & 1u) != 0;
}

bool row_ok(const BrMemberEquipRow* row) { return qz_guest_range_ok(qz_h2g(row), sizeof(BrMemberEquipRow)); }
bool end_row(const BrMemberEquipRow& r) { return (r.items[0] | r.items[1] | r.items[2] | r.items[3]) == 0; }

// The rank the renewal compares: the 16-bit field before the price of the item's static record,
// read as the record of the slot's kind.
int32_t rank_of(int32_t slot, int32_t item) {
  const void* rec = nullptr;
  switch (slot) {
    case 0: rec = datGetWeaponRecord(item); break;
    case 1: rec = datGetArmorRecord(item); break;
    case 2: rec = datGetFootwearRecord(item); break;
    default: rec = datGetAccessoryRecord(item); break;
  }
  // An item without a record of the slot's kind (or no item table loaded) ranks lowest.
  if (!rec) return 0;
  switch (slot) {
    case 0: return static_cast<const DatWeaponRecord*>(rec)->order;
    case 1:
    case 2: return static_cast<const DatArmorRecord*>(rec)->order;
    default: return static_cast<const DatAccessoryRecord*>(rec)->order;
  }
}

// Item `item` in slot k, entry k (the starting equipment).
void equip_start(int32_t member, int32_t slot, int32_t item) {
  DatEquipEntry e{};
  datCreateEquipmentPlain(item, &e);
  datSetEquipmentRecord(member, slot, &e);
  datSetEquipmentIdx(member, slot, slot);
}

}  // namespace

void brfUseScriptParameter(int32_t (*read)(int32_t)) { sReadPara = read; }

const BrMemberEquipRow* brfMemberEquipTable(int32_t member) {
  for (uint32_t i = 0; i < sizeof kMembersWithTables / sizeof kMembersWithTables[0]; ++i) {
    if (kMembersWithTables[i] != member) continue;
    const GuestAddress rows = qz_guest_read32(kBrMemberEquipTableWords + 4 * i);
    // A table that was never loaded has no rows: read none rather than low guest memory.
    if (rows == 0 || !qz_guest_range_ok(rows, sizeof(BrMemberEquipRow))) return nullptr;
    return qz_guest_ptr<BrMemberEquipRow>(rows);
  }
  return nullptr;
}

void brfAddFriendExperience(int32_t member, int32_t exp) {
  qzpf_printf("friend %d\n", 0, member);
  if (exp < 0) Q_Assert(kSource, 94);
  if (member < 2 || member > 10) {
    Q_Assert(kSource, 111);
    return;  // no member record to grow: going on would reach outside the members' records
  }
  const int32_t level = datGetLevel(member);
  DatSemblan* s = datSemblanGetByPcId(member);
  if (!s) {
    Q_Assert(kSource, 117);
    return;  // nothing to add the experience to
  }
  datSemblanAddExp(s, exp);
  if (!datSemblanCanLevelUp(s)) return;

  SemblanLevelUpRoll roll{};
  datSemblanRollLevelUps(s, &roll);

  int32_t start = 0, count = 0;
  const GuestAddress rows = qz_guest_read32(kDatPartySemblanRowsWord);
  const GuestAddress first = rows + kDatPartySemblanRowBytes * (s->id - 192u) + kPartyLearnHead;
  // Only a party Semblan has a row in the party learn table; a loaded table is needed to read it.
  const bool learns = rows != 0 && datSemblanIsPartySemblan(s) &&
                      qz_guest_range_ok(first, kPartyLearnEntries * sizeof(SbnLearnEntry));
  if (learns) func_001fb4b0(qz_guest_ptr<SbnLearnEntry>(first), kPartyLearnEntries, s->level, roll.levels, &start, &count);
  datSemblanApplyLevelUps(s, &roll);

  for (int32_t k = start; k < start + count; ++k) {
    const SbnLearnEntry e = qz_guest_ptr<SbnLearnEntry>(first)[k];
    if (e.kind == 2) {
      qzpf_printf("remove skill %x\n", 0, e.skill);
      datSemblanResetSkill(s, e.skill);
    } else if (e.kind == 1) {
      qzpf_printf("add skill %x\n", 0, e.skill);
      datSemblanSetSkill(s, e.skill);  // all 8 slots used: the skill is not learned
    }
  }
  qzpf_printf("f%x lv up %d\n", 0, member, level);
}

void func_001fa0d0() {
  for (int32_t id = 0; id <= 10; ++id) {
    if (has_table(id)) {
      const BrMemberEquipRow* rows = brfMemberEquipTable(id);
      if (!rows) continue;
      const BrMemberEquipRow row = rows[0];
      if (row.level != 0) Q_Assert(kSource, 200);
      for (int32_t k = 0; k < kSlots; ++k)
        if (row.items[k] != 0) equip_start(id, k, row.items[k]);
    } else if (id == 6) {
      for (int32_t k = 0; k < kSlots; ++k) equip_start(id, k, kMember6Items[k]);
    }
  }
}
QZ_NATIVE(0x1FA0D0, func_001fa0d0, "v");

void func_001fb3f0(const BrMemberEquipRow* rows, int32_t preset, int32_t difference, int32_t* start,
                   int32_t* count) {
  int32_t first = -1, last = -1;
  // The walk also stops at the end of guest memory, for a table without its end row.
  for (int32_t k = 0; rows && row_ok(rows + k) && !end_row(rows[k]); ++k) {
    const int32_t l = rows[k].level;
    if (preset < l && l <= preset + difference) {
      if (first < 0) first = k;
      last = k;
    }
  }
  *start = first < 0 ? 0 : first;
  *count = first < 0 ? 0 : last - first + 1;
}
QZ_NATIVE(0x1FB3F0, func_001fb3f0, "vpiipp");

void brf001f9d70(int32_t member) {
  if (!has_table(member)) {
    Q_Assert(kSource, 73);
    return;
  }
  datSetFlag(kBrEquipRenewedFlagBase + member, 1);
}
QZ_NATIVE(0x1F9D70, brf001f9d70, "vi");

void func_001fa4f0(int32_t member) {
  if (!has_table(member)) {
    Q_Assert(kSource, 310);
    return;  // no equipment table to renew from
  }
  const int32_t level = datGetLevel(member) & 0xFF;
  const int32_t preset = datGetEquipPresetLevel(member);
  if (level <= preset) return;

  const BrMemberEquipRow* rows = brfMemberEquipTable(member);
  int32_t start = 0, count = 0;
  func_001fb3f0(rows, preset, level - preset, &start, &count);

  int32_t index[kSlots], item[kSlots], rank[kSlots];
  bool had[kSlots], changed[kSlots];
  for (int32_t k = 0; k < kSlots; ++k) {
    // The store answers an empty slot's -1 as 0xFFFF: read the 16-bit index as signed.
    index[k] = static_cast<int16_t>(datGetEquipmentIdx(member, k));
    item[k] = index[k] != -1 ? datGetEquipmentId(member, index[k]) : 0;
    had[k] = item[k] != 0;
    rank[k] = had[k] ? rank_of(k, item[k]) : 0;
    changed[k] = false;
  }
  for (int32_t r = start; r < start + count; ++r) {
    for (int32_t k = 0; k < kSlots; ++k) {
      const int32_t offered = rows[r].items[k];
      if (offered == 0) continue;
      const int32_t offeredRank = rank_of(k, offered);
      if (item[k] != 0 && offeredRank <= rank[k]) continue;
      item[k] = offered;
      rank[k] = offeredRank;
      changed[k] = true;
    }
  }

  bool any = false;
  for (int32_t k = 0; k < kSlots; ++k) {
    if (!changed[k]) continue;
    any = true;
    DatEquipEntry e{};
    datCreateEquipmentPlain(item[k], &e);
    if (had[k]) {
      if (func_00177ca0(member, k)) {
        func_00177b90(member, k, index[k]);
        func_00177c50(member, index[k]);
      }
      datSetEquipmentRecord(member, index[k], &e);
      continue;
    }
    if (index[k] != -1) Q_Assert(kSource, kEmptySlotLines[k]);
    // The new item goes into the first free of the four entries, and the slot points at it so
    // that the member wears it; with no free entry it is not placed.
    for (int32_t j = 0; j < kSlots; ++j) {
      if (datGetEquipmentId(member, j) != 0) continue;
      datSetEquipmentRecord(member, j, &e);
      datSetEquipmentIdx(member, k, j);
      break;
    }
  }
  if (any) brf001f9d70(member);
  datSetEquipPresetLevel(member, level);
}
QZ_NATIVE(0x1FA4F0, func_001fa4f0, "vi");

void brfUpdateFriendEquip() {
  if (datGetScenarioMode() != 0) return;
  qzpf_printf("brfUpdateFriendEquip\n", 0);
  for (int32_t member : kMembersWithTables) func_001fa4f0(member);
}

void func_001fb130(int32_t member, int32_t semblanId) {
  const DatSemblan* old = datSemblanGetByPcId(member);
  if (!old) return;  // no Semblan record for this character
  const int32_t level = old->level;
  datSemblanSetPcSemblan(member, semblanId);
  const DatSemblan* fresh = datSemblanGetByPcId(member);
  brfAddFriendExperience(member, static_cast<int32_t>(datSemblanGetExpForLevel(fresh, level)));
}
QZ_NATIVE(0x1FB130, func_001fb130, "vii");

int32_t func_001fb1b0(int32_t member, int32_t skill) {
  const DatSemblan* s = datSemblanGetByPcId(member);
  return s ? FUN_001770D0(s->id, skill) : 0;
}
QZ_NATIVE(0x1FB1B0, func_001fb1b0, "iii");

int32_t brfEvolvePartySemblanCommand() {
  const int32_t k = script_para(0);
  // Only characters 1 to 10 have a Semblan record to look at.
  DatSemblan* s = k >= 1 && k <= 10 ? datSemblanGetByPcId(k) : nullptr;
  const bool keep = datGetScenarioMode() == 0 && s;
  int32_t bonus[5] = {};
  if (keep)
    for (int32_t i = 0; i < 5; ++i) bonus[i] = datSemblanGetBonusStat(s, i);

  const int32_t id = s ? s->id : -1;
  if (k == 1) {
    if (datGetScenarioMode() != 0 && id == 195) {
      datSemblanAddHeroSemblan(1);
      datSemblanEquipHeroSemblanById(1);
      datSemblanRemoveHeroSemblanById(195);
    }
  } else if (k >= 2 && k <= 8) {
    // Member K's first form is Semblan 188 + 2K, its second 189 + 2K.
    if (id == 188 + 2 * k) func_001fb130(k, 189 + 2 * k);
  } else {
    Q_Assert(kSource, 714);
  }

  if (keep)
    for (int32_t i = 0; i < 5; ++i) datSemblanSetBonusStatByPcId(k, i, bonus[i]);
  return 1;
}
QZ_PATCH(0x7B9E38, brfEvolvePartySemblanCommand, "i");  // kBrEvolveCommandSlot
static_assert(kBrEvolveCommandSlot == 0x7B9E38);
