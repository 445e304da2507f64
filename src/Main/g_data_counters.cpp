// Small blocks shared by battle, camp, calendar, messages and facilities: the battle count, the
// character-id and known-affinity bits, the message text choices, the social-link date list, the
// hero's bag by item reference, party skills used outside battle, the skill and Semblan rows
// and the compendium.
#include <cstring>

#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan_internal.h"
#include "Main/g_data_internal.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr uint32_t kCharIdBits = 352;
constexpr uint32_t kAffinityBlockBits = 424 * 8;
constexpr uint32_t kBagEntries = 300;
constexpr uint32_t kCountEntries = 300;
constexpr uint32_t kSkillRowBytes = 44;
constexpr int32_t kLastSkillRow = 463;
constexpr int32_t kLastSkillClassRow = 623;
constexpr int32_t kFirstSpecialId = 447;
constexpr uint32_t kSemblanFlagRowBytes = 88;
constexpr int32_t kRestSkill = 415;   // camp skills used once, marked by event flags
constexpr int32_t kCampSkill = 425;

// Event flags of the once-used camp skills by character id: {skill 415, skill 425}.
constexpr int32_t sDatPcSkillFlagIndices[11][2] = {{0, 0},       {2702, 2703}, {2608, 2626}, {2609, 2627},
                                                   {2610, 2628}, {2611, 2629}, {2612, 2630}, {2613, 2631},
                                                   {2614, 2632}, {2615, 2633}, {2616, 2634}};
// Skill icon by attribute 0..18.
constexpr int8_t kIconByAttribute[19] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10, 10, 10, 10, 10, 10, 10};

uint32_t* bit_words(uint8_t* block) { return reinterpret_cast<uint32_t*>(block); }

using dat::guest_u8;

GuestAddress skill_row(int32_t skill) {
  return qz_guest_read32(kDatSkillRowsWord) + kSkillRowBytes * static_cast<uint16_t>(skill);
}
int32_t skill_class(int32_t skill) {
  return static_cast<int8_t>(guest_u8(qz_guest_read32(kDatSkillClassRowsWord) + 2u * static_cast<uint16_t>(skill) + 1));
}

// The item id an item reference names; false for a bag reference past the bag.
bool resolve(int32_t ref, uint32_t* id, uint32_t* bagIndex) {
  const auto r = static_cast<uint16_t>(ref);
  if (!(r & 0x8000)) {
    *id = r;
    return true;
  }
  *bagIndex = r & 0x7FFF;
  if (*bagIndex >= kBagEntries) {
    // Mend: the reference names no entry of the 300-entry bag; nothing is read or written.
    dat::report("bag reference 0x%04X lies past the bag", r);
    return false;
  }
  *id = qz_guest_ptr<DatEquipEntry>(datGameData().heroBag)[*bagIndex].itemId;
  return true;
}
DatEquipEntry* bag() { return qz_guest_ptr<DatEquipEntry>(datGameData().heroBag); }
// The hero's count of a counted item, or null for an id past the 300 counts.
uint16_t* count_of(uint32_t id) {
  if (id - 4000 >= kCountEntries) {
    // Mend: the counts hold ids 4000..4299 only; a later id would reach past them.
    dat::report("item id %u has no hero count", id);
    return nullptr;
  }
  return qz_guest_ptr<uint16_t>(datGameData().heroCounts) + (id - 4000);
}

// The character's unit, reporting a character above 10.
DatUnit* unit_of(int32_t character, int line) {
  if (static_cast<int16_t>(character) > 10) Q_Assert(dat::kSource, line);
  DatUnit* u = datGetUnit(character);
  if (!u) dat::report("character id %d has no unit", character);
  return u;
}

}  // namespace

// ---- Battle count ----

void datResetTotalBtl() { datGameData().totalBattles = 0; }
uint32_t datGetTotalBtl() { return datGameData().totalBattles; }
uint32_t datAddBattleCount(uint32_t n) { return datGameData().totalBattles += n; }

// ---- Character-id bits ----

void datClearCharIdBits() { std::memset(datGameData().charIdBits, 0, sizeof datGameData().charIdBits); }

namespace {
// Mend: a number past the 352 bits would reach the known-affinity block; it touches nothing.
uint32_t* char_id_word(int32_t n) {
  const auto b = static_cast<uint16_t>(n);
  if (b >= kCharIdBits) {
    dat::report("character-id bit %u is outside 0..351", b);
    return nullptr;
  }
  return bit_words(datGameData().charIdBits) + (b >> 5);
}
}  // namespace

uint32_t FUN_0017b1e0(int32_t n) {
  uint32_t* w = char_id_word(n);
  const uint32_t mask = 1u << (n & 31);
  if (w) *w |= mask;
  return mask;
}
QZ_NATIVE(0x17B1E0, FUN_0017b1e0, "ii");

void datClearCharIdBit(int32_t n) {
  if (uint32_t* w = char_id_word(n)) *w &= ~(1u << (n & 31));
}

uint32_t datIsCharIdBitSet(int32_t n) {
  const uint32_t* w = char_id_word(n);
  return w ? *w & (1u << (n & 31)) : 0;
}

// ---- Known-affinity bits ----

void datClearSemblanSlotBits() { std::memset(datGameData().affinityBits, 0, sizeof datGameData().affinityBits); }

void datSetAffinityKnown(int32_t enemy, int32_t attribute, int32_t on) {
  if (enemy >= 336) Q_Assert(dat::kSource, 5681);
  if (attribute > 9) Q_Assert(dat::kSource, 5682);
  const uint32_t b = 10u * static_cast<uint32_t>(enemy) + static_cast<uint32_t>(attribute);
  if (b >= kAffinityBlockBits) return;  // Mend: past the block; nothing is written.
  uint32_t& w = bit_words(datGameData().affinityBits)[b >> 5];
  w = on ? (w | (1u << (b & 31))) : (w & ~(1u << (b & 31)));
}

int32_t datIsAffinityKnown(int32_t enemy, int32_t attribute) {
  if (enemy > 335) Q_Assert(dat::kSource, 5700);
  if (attribute > 9) Q_Assert(dat::kSource, 5701);
  const uint32_t b = 10u * static_cast<uint32_t>(enemy) + static_cast<uint32_t>(attribute);
  if (b >= kAffinityBlockBits) return 0;  // past the block
  return static_cast<int32_t>((bit_words(datGameData().affinityBits)[b >> 5] >> (b & 31)) & 1);
}

// ---- Message text choices ----

void func_0017c7f0(int32_t slot, int32_t value) {
  if (static_cast<uint32_t>(slot) > 7) {
    Q_Assert(dat::kSource, 6159);
    return;  // Mend: the slot would lie on the blocks after the eight choices.
  }
  datGameData().messageChoices[slot] = static_cast<uint8_t>(value);
}
QZ_NATIVE(0x17C7F0, func_0017c7f0, "vii");

int32_t FUN_0017c860(int32_t slot) {
  if (static_cast<uint32_t>(slot) > 7) {
    Q_Assert(dat::kSource, 6164);
    return 0;  // no such slot
  }
  return datGameData().messageChoices[slot];
}
QZ_NATIVE(0x17C860, FUN_0017c860, "ii");

// ---- Social-link date list ----

void datClearSocialLinkDates() {
  for (int k = 0; k < 256; ++k) datGameData().dateList[4 * k] = 0;
}

uint8_t* FUN_0017ae30(int32_t index) { return datGameData().dateList + 4 * index; }
QZ_NATIVE(0x17AE30, FUN_0017ae30, "pi");

// ---- The hero's bag by item reference ----

int32_t FUN_0017ae50(int32_t ref) {
  uint32_t id = 0, index = 0;
  if (!resolve(ref, &id, &index)) return 0;
  if (id < 4000) {
    for (uint32_t k = 0; k < kBagEntries; ++k)
      if (bag()[k].itemId == id) return 1;
    return 0;
  }
  const uint16_t* c = count_of(id);
  return c && *c != 0 ? 1 : 0;
}
QZ_NATIVE(0x17AE50, FUN_0017ae50, "ii");

int32_t FUN_0017afd0(int32_t ref) {
  uint32_t id = 0, index = 0;
  if (!resolve(ref, &id, &index)) return 0;
  if (id >= 4000) return 1;
  for (uint32_t k = 0; k < kBagEntries; ++k)
    if (bag()[k].itemId == 0) return 1;
  return 0;
}
QZ_NATIVE(0x17AFD0, FUN_0017afd0, "ii");

void FUN_0017af20(int32_t ref) {
  uint32_t id = 0, index = 0;
  if (!resolve(ref, &id, &index)) return;
  if (id < 4000) {
    DatEquipEntry entry{};
    datCreateEquipmentRolled(static_cast<int32_t>(id), &entry);
    datAddHeroEquipment(&entry);
    return;
  }
  uint16_t* c = count_of(id);
  if (!c) return;
  ++*c;
  if (*c >= 100) Q_Assert(dat::kSource, 2341);
}
QZ_NATIVE(0x17AF20, FUN_0017af20, "vi");

int32_t FUN_0017b070(int32_t ref) {
  uint32_t id = 0, index = 0;
  if (!resolve(ref, &id, &index)) return 0;
  if (static_cast<uint16_t>(ref) & 0x8000) {
    bag()[index].itemId = 0;
    return 1;
  }
  if (id < 4000) return 1;  // an id outside the bag names nothing to take
  uint16_t* c = count_of(id);
  if (!c || *c == 0) return 0;
  --*c;
  if (*c > 100) Q_Assert(dat::kSource, 2341);
  return 1;
}
QZ_NATIVE(0x17B070, FUN_0017b070, "ii");

const char* datGetBagItemName(int32_t ref) {
  uint32_t id = 0, index = 0;
  if (!resolve(ref, &id, &index)) return datGetItemName(-1, 2);  // the empty text
  return datGetItemName(static_cast<int32_t>(id), 2);
}

// ---- Party skills outside battle ----

int32_t datIsSkillUsableInCamp(int32_t skill) { return dat::outside().calc_is_skill_usable_in_camp(skill); }

int32_t datGetPcSkillCostType(int32_t character, int32_t skill) {
  DatUnit* u = unit_of(character, 737);
  return u ? dat::outside().calc_get_skill_cost_type(u, skill) : 0;
}

int32_t datGetPcSkillCost(int32_t character, int32_t skill) {
  DatUnit* u = unit_of(character, 737);
  return u ? dat::outside().calc_get_skill_cost(u, skill) : 0;
}

int32_t datGetPcSkillUsability(int32_t character, int32_t skill) {
  DatUnit* u = unit_of(character, 737);
  if (!u) return 0;
  const int32_t own = u->charId;
  if (own < 1 || own > 10) Q_Assert(dat::kSource, 5802);
  if (skill == kCampSkill || skill == kRestSkill) {
    if (own < 0 || own > 10) return 0;  // no row of flags for this unit
    const int32_t flag = sDatPcSkillFlagIndices[own][skill == kCampSkill ? 1 : 0];
    return datGetFlag(flag) ? 4 : 0;
  }
  return dat::outside().calc_get_skill_usability(u, skill);
}

int32_t datApplyPcSkill(int32_t user, int32_t target, int32_t skill, int32_t extra) {
  const auto t = static_cast<int16_t>(target);
  if (t == 0 || t >= 11) Q_Assert(dat::kSource, 5824);
  if (skill == kCampSkill || skill == kRestSkill) {
    if (t >= 0 && t <= 10) datSetFlag(sDatPcSkillFlagIndices[t][skill == kCampSkill ? 1 : 0], 1);
    return 1;
  }
  DatUnit* userUnit = unit_of(user, 737);
  DatUnit* targetUnit = unit_of(target, 737);
  if (!userUnit || !targetUnit) return 0;
  return dat::outside().calc_apply_skill(skill, userUnit, targetUnit, extra);
}

int32_t datCanPcSkillTakeEffect(int32_t user, int32_t target, int32_t skill, int32_t extra) {
  const auto t = static_cast<int16_t>(target);
  if (t == 0 || t > 10) Q_Assert(dat::kSource, 5890);
  DatUnit* targetUnit = unit_of(target, 737);
  if (!targetUnit) return 0;
  if (skill == kCampSkill || skill == kRestSkill) return targetUnit->condition == 5 ? 0 : 8;
  DatUnit* userUnit = unit_of(user, 737);
  if (!userUnit) return 0;
  return dat::outside().calc_would_skill_have_effect(skill, userUnit, targetUnit, extra);
}

int32_t FUN_0017be10(int32_t user, int32_t target, int32_t skill, int32_t extra, int32_t* hp, int32_t* sp,
                     int32_t* buffs) {
  DatUnit* userUnit = unit_of(user, 737);
  DatUnit* targetUnit = unit_of(target, 737);
  if (!userUnit || !targetUnit) return 0;
  return dat::outside().calc_preview_skill(skill, userUnit, targetUnit, extra, hp, sp, buffs);
}
// Seven arguments: more than a signature string describes.
QZ_NATIVE_NOSIG(0x17BE10, FUN_0017be10);

// ---- Skill and Semblan rows ----

int32_t datGetSkillKind(int32_t skill) {
  if (static_cast<uint16_t>(skill) > kLastSkillRow) Q_Assert(dat::kSource, 5853);
  return guest_u8(skill_row(skill) + 8);
}

int32_t datGetSkillTargetKind(int32_t skill) {
  if (static_cast<uint16_t>(skill) > kLastSkillRow) Q_Assert(dat::kSource, 5868);
  return guest_u8(skill_row(skill) + 9);
}

int32_t FUN_0017c070(int32_t skill) {
  if (static_cast<uint16_t>(skill) > kLastSkillRow) return 0;
  const GuestAddress row = skill_row(skill);
  int16_t amount;
  std::memcpy(&amount, qz_g2h(row + 18), 2);
  return guest_u8(row + 17) == 11 && amount == 100 ? 1 : 0;
}
QZ_NATIVE(0x17C070, FUN_0017c070, "ii");

int32_t FUN_0017b480(int32_t skill) {
  if (static_cast<uint16_t>(skill) > kLastSkillClassRow) Q_Assert(dat::kSource, 5739);
  return skill_class(skill);
}
QZ_NATIVE(0x17B480, FUN_0017b480, "ii");

int32_t dat0017bf70(int32_t id) { return id >= kFirstSpecialId && id <= kLastSkillRow ? 1 : 0; }

int32_t FUN_0017bfa0(int32_t id, int32_t index) {
  if (static_cast<uint32_t>(index) > 4) Q_Assert(dat::kSource, 5947);
  if (!dat0017bf70(id)) return 0;
  return guest_u8(qz_guest_read32(kDatSpecialIdRowsWord) + 5u * static_cast<uint32_t>(id - kFirstSpecialId) +
                 static_cast<uint32_t>(index));
}
QZ_NATIVE(0x17BFA0, FUN_0017bfa0, "iii");

int32_t datGetSkillIconIndex(int32_t skill) {
  const int32_t a = dat::outside().calc_get_skill_attribute(nullptr, skill);
  if (a == -1) {
    if (static_cast<uint16_t>(skill) > kLastSkillClassRow) Q_Assert(dat::kSource, 5739);
    return skill_class(skill) == 2 ? 12 : 0;
  }
  if (a < 0 || a > 18) return 0;  // not an attribute of the icon table
  return kIconByAttribute[a];
}

int32_t FUN_0017c0e0(int32_t semblanId) {
  const auto id = static_cast<uint16_t>(semblanId);
  if (id > 255) Q_Assert(dat::kSource, 5973);
  uint16_t flags;
  std::memcpy(&flags, qz_g2h(qz_guest_read32(kDatSemblanFlagRowsWord) + kSemblanFlagRowBytes * id), 2);
  if (flags & 0x2) return 2;
  if (flags & 0x4) return 4;
  if (flags & 0x8) return 8;
  return 0;
}
QZ_NATIVE(0x17C0E0, FUN_0017c0e0, "ii");

int32_t datGetSemblanArrivalMessage(int32_t semblanId) {
  return dat::outside().combine_get_arrival_message(semblanId);
}

// ---- The compendium ----

DatSemblan* datGetSemblanByCompendium(int32_t semblanId) {
  const auto id = static_cast<uint32_t>(semblanId);
  if (id > 255) {
    Q_Assert(dat::kSource, 6177);
    return nullptr;  // Mend: record 256 on lies on the event flags.
  }
  DatSemblan* r = &datGameData().compendium[id];
  return (r->flags & 1) ? r : nullptr;
}

void datSetCompendiumSemblan(const DatSemblan* record) {
  if (!record) {
    Q_Assert(dat::kSource, 6187);
    return;
  }
  if (record->id >= 256) {
    Q_Assert(dat::kSource, 6188);
    // Mend: record 256 would lie on the event flags; nothing is copied.
    dat::report("Semblan id %u has no compendium record; not copied", record->id);
    return;
  }
  std::memmove(&datGameData().compendium[record->id], record, sizeof(DatSemblan));
}

int32_t FUN_0017ca10(const DatSemblan* record) {
  if (!record) {
    Q_Assert(dat::kSource, 6199);
    return -1;
  }
  if (record->id >= 256) {
    Q_Assert(dat::kSource, 6200);
    return -1;  // Mend: no compendium record to compare with (it would read the event flags).
  }
  const DatSemblan& c = datGameData().compendium[record->id];
  if (!(c.flags & 1)) return -1;
  const auto* a = reinterpret_cast<const uint8_t*>(record);
  const auto* b = reinterpret_cast<const uint8_t*>(&c);
  const bool same = std::memcmp(a, b, 2) == 0 && a[4] == b[4] && std::memcmp(a + 8, b + 8, 43 - 8) == 0;
  return same ? 0 : 1;
}
QZ_NATIVE(0x17CA10, FUN_0017ca10, "ip");

int32_t datGetCompendiumCompletionPercent() {
  int32_t registered = 0;
  for (const DatSemblan& r : datGameData().compendium) registered += r.flags & 1;
  int32_t registrable = 0;
  for (uint32_t id = 0; id < kDatCompendiumSize; ++id)
    registrable += (guest_u8(dat::semblan_base_row(id)) & 0x28) == 0;
  if (registrable == 0) return 0;  // Mend: no registrable row answers 0 rather than dividing by zero.
  return registered * 100 / registrable;
}
