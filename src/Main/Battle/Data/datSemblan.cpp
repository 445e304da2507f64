// Semblans of characters: a character's Semblan record, the hero's stock slots and their
// capacity bits, and a Semblan's arcana.
#include <cstring>

#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan_internal.h"
#include "Main/g_data_internal.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr uint32_t kSemblanRowBytes = kDatSemblanBaseRowBytes;

// The cast turns a negative slot into a huge unsigned number, so one comparison rejects both ends:
// -1 becomes 4294967295. This tests the size of the stock array, not the capacity the hero has
// now; usable_slot tests that.
bool stock_slot_ok(int32_t slot) { return static_cast<uint32_t>(slot) < static_cast<uint32_t>(kDatStockSlots); }

// Bit 0 of flags marks a record as in use. The pointer itself is read, so it must not be null.
DatSemblan* valid_or_null(DatSemblan* s) { return (s->flags & 1) ? s : nullptr; }

}  // namespace

// Tests run from the highest level down and the first set bit wins. The order of the tests
// matters, not the size of the bits: 0x1000 and 0x2000 stand for levels 1 and 2, below 0x1, so a
// word of 0x1001 gives 3.
int32_t func_001755c0() {
  const uint32_t bits = dat::flag_word(kDatCapacityWord);
  if (bits & 0x4) return 5;
  if (bits & 0x2) return 4;
  if (bits & 0x1) return 3;
  if (bits & 0x2000) return 2;
  if (bits & 0x1000) return 1;
  return 0;
}
QZ_NATIVE(0x1755C0, func_001755c0, "i");

// Same bits and same order as func_001755c0, giving slots instead of a level: levels 0 to 5 hold
// 4, 6, 8, 9, 10 and 12 Semblans. The stock searches stop at this number.
int32_t datSemblanGetHeroStockCapacity() {
  const uint32_t bits = dat::flag_word(kDatCapacityWord);
  if (bits & 0x4) return 12;
  if (bits & 0x2) return 10;
  if (bits & 0x1) return 9;
  if (bits & 0x2000) return 8;
  if (bits & 0x1000) return 6;
  return 4;
}

void func_001754a0(int32_t level) {
  uint32_t& w = dat::flag_word(kDatCapacityWord);
  // The old capacity bits go before the new ones are set, because the readers take the highest
  // level they find and a leftover bit would hide a lower level. The other bits of the word stay.
  w &= ~kDatCapacityBits;
  // As an unsigned 16-bit value a negative level becomes large, so the single test against 5
  // rejects it too.
  const auto l = static_cast<uint16_t>(level);
  if (l > 5) {
    Q_Assert(dat::kSemblanSource, 1066);
    return;
  }
  w |= kDatCapacityLevelBits[l];
}
QZ_NATIVE(0x1754A0, func_001754a0, "vi");

DatSemblan* datSemblanGetByPcId(int32_t id) {
  // Only the low 16 bits of the id count. Character 1 is the hero, whose Semblan lies in the
  // stock; for the others the index is the id less 2, so character 2 reads members[0].
  const auto c = static_cast<int16_t>(id);
  DatGameData& g = datGameData();
  if (c != 1) {
    if (static_cast<uint16_t>(c) > 10) Q_Assert(dat::kSemblanSource, 779);
    if (c < 2 || c > 11) {
      dat::report("character id %d has no Semblan record", c);
      return nullptr;
    }
    return &g.members[c - 2].semblan;
  }
  // The equipped slot is -1 after datInitSemblan has cleared the hero. The capacity test only
  // reports; the array test below it is what returns null before the stock is indexed.
  const int32_t slot = g.equippedStockSlot;
  if (slot < 0 || slot >= datSemblanGetHeroStockCapacity()) Q_Assert(dat::kSemblanSource, 848);
  if (!stock_slot_ok(slot)) return nullptr;
  DatSemblan* s = valid_or_null(&g.stock[slot]);
  if (!s) Q_Assert(dat::kSemblanSource, 783);
  return s;
}

uint32_t datSemblanGetExp(const DatSemblan* record) { return record->exp; }

// For the hero the id comes straight from the slot, without the in-use test of
// datSemblanGetByPcId. A negative slot gives 0 with no assert.
int32_t datGetSemblanId(int32_t id) {
  if (static_cast<int16_t>(id) == 1) {
    const int32_t slot = datGameData().equippedStockSlot;
    if (slot >= kDatStockSlots) Q_Assert(dat::kSource, 633);
    return stock_slot_ok(slot) ? datGameData().stock[slot].id : 0;
  }
  const DatSemblan* s = datSemblanGetByPcId(id);
  return s ? s->id : 0;
}

int32_t datGetEquippedSemblan() { return datGameData().equippedStockSlot; }

// Reports nothing for a bad slot, just 0, so it suits probing. Slots above the present capacity
// are still looked up if the array has them.
int32_t datSemblanHeroSemblanValid(int32_t slot) {
  return stock_slot_ok(slot) ? datGameData().stock[slot].flags & 1 : 0;
}

// A slot with bit 0x8000 set is negative as a 16-bit number, so it is reported like one past the
// capacity. An unused slot returns null without an assert.
DatSemblan* datSemblanGetHeroSemblan(int32_t slot) {
  if ((slot & 0x8000) || slot >= datSemblanGetHeroStockCapacity()) Q_Assert(dat::kSemblanSource, 848);
  if (!stock_slot_ok(slot)) return nullptr;
  return valid_or_null(&datGameData().stock[slot]);
}

int32_t datSemblanGetArcana(int32_t semblanId) {
  const auto id = static_cast<uint16_t>(semblanId);
  if (id > 255) {
    Q_Assert(dat::kSemblanSource, 38);
    return 0;  // Mend: the table has rows for ids 0..255 only; no read past it.
  }
  const GuestAddress rows = qz_guest_read32(kDatSemblanBaseRowsWord);
  if (rows == 0) return 0;  // the battle tables are not loaded yet
  // The arcana is byte 2 of the Semblan's base row, the same rows datSemblanInit reads the
  // starting level and stats from.
  return *qz_guest_ptr<const uint8_t>(rows + kSemblanRowBytes * id + 2);
}

// ---- Records and characters ----

namespace {

using dat::guest_u16;
using dat::guest_u8;

// The three stat arrays, read at their byte offsets (a bad index reads on, as reported).
const uint8_t* stat_bytes(const DatSemblan* r) { return reinterpret_cast<const uint8_t*>(r); }
int32_t natural(const DatSemblan* r, uint32_t s) { return stat_bytes(r)[offsetof(DatSemblan, natural) + s]; }
// Bonus and carried stats are signed bytes, unlike natural stats: a stored 0xFF counts as -1 and
// lowers the total.
int32_t bonus_signed(const DatSemblan* r, uint32_t s) {
  return static_cast<int8_t>(stat_bytes(r)[offsetof(DatSemblan, bonus) + s]);
}
int32_t carried_signed(const DatSemblan* r, uint32_t s) {
  return static_cast<int8_t>(stat_bytes(r)[offsetof(DatSemblan, carried) + s]);
}
// The array argument is the byte offset of a stat array within the record. Nothing is checked
// here, so callers that write must first limit s to 0..4.
uint8_t& stat_byte(DatSemblan* r, size_t array, uint32_t s) { return reinterpret_cast<uint8_t*>(r)[array + s]; }

// Only reports a bad stat and then returns, so a caller that must not go on needs its own test.
// The line argument is the number the assert reports.
void check_stat(uint32_t s, int line) {
  if (static_cast<uint16_t>(s) > 4) Q_Assert(dat::kSemblanSource, line);
}

// Not clamped: 10 natural with a bonus of -20 gives -10. Each caller applies its own limits.
int32_t raw_total(const DatSemblan* r, uint32_t s) { return natural(r, s) + bonus_signed(r, s) + carried_signed(r, s); }

// The equipment bonus is narrowed to a signed byte before it is added, then the sum is held to
// 0..99: 80 + 10 + 5 from the record and 12 from equipment make 107, which gives 99.
int32_t with_equipment(const DatSemblan* r, uint32_t s) {
  const int32_t v = raw_total(r, s) + static_cast<int8_t>(datSemblanGetEquipmentStatBonus(r, s));
  return v < 0 ? 0 : (v > 99 ? 99 : v);
}

// Tests against the capacity the hero has now, which changes with the capacity bits.
bool usable_slot(int32_t slot) { return slot >= 0 && slot < datSemblanGetHeroStockCapacity(); }

// Equipment fields and effect ids of each stat: the accessory field, the effects worth +1..+5
// and the effect worth +10.
struct StatEffects {
  uint32_t accessoryField;
  uint8_t plus[5];
  uint8_t ten;
};
// Indexed by stat. Rows 1 and 2 are not in ascending order: stat 1 uses field 8 and effects 11 to
// 15, stat 2 uses field 6 and effects 6 to 10. Sorting the rows would give those two stats each
// other's bonuses.
constexpr StatEffects kStatEffects[5] = {{4, {1, 2, 3, 4, 5}, 131},
                                         {8, {11, 12, 13, 14, 15}, 133},
                                         {6, {6, 7, 8, 9, 10}, 132},
                                         {10, {16, 17, 18, 19, 20}, 134},
                                         {12, {21, 22, 23, 24, 25}, 135}};
// These effects raise all five stats alike. Entry k is worth k + 1, matching the plus array of a
// stat's row, so one loop can count both.
constexpr uint8_t kAllStatsPlus[5] = {136, 137, 138, 139, 140};
constexpr uint8_t kAllStatsTen = 141;

}  // namespace

int32_t datSemblanGetLevel(const DatSemblan* record) { return record->level; }

int32_t datSemblanGetLevelByPcId(int32_t character) {
  const DatSemblan* s = datSemblanGetByPcId(character);
  return s ? s->level : 0;
}

// Points into the record itself, so writes change the Semblan. For a stock record the pointer goes
// stale when a removal shifts the slots.
int16_t* datSemblanGetSkills(DatSemblan* record) { return record->skills; }

int16_t* datSemblanGetSkillsByPcId(int32_t character) {
  DatSemblan* s = datSemblanGetByPcId(character);
  return s ? s->skills : nullptr;
}

int32_t datSemblanGetNaturalStat(const DatSemblan* record, int32_t stat) {
  check_stat(stat, 316);
  return natural(record, static_cast<uint16_t>(stat));
}

int32_t func_00173510(int32_t character, int32_t stat) {
  const DatSemblan* s = datSemblanGetByPcId(character);
  return s ? datSemblanGetNaturalStat(s, stat) : 0;
}
QZ_NATIVE(0x173510, func_00173510, "iii");

// Returns the raw byte without its sign: a stored -1 comes back as 255, although the totals count
// it as -1. datSemblanGetStat3 does the same for the carried stats.
int32_t datSemblanGetBonusStat(const DatSemblan* record, int32_t stat) {
  check_stat(stat, 454);
  return stat_bytes(record)[offsetof(DatSemblan, bonus) + static_cast<uint16_t>(stat)];
}

int32_t datSemblanGetStat3(const DatSemblan* record, int32_t stat) {
  check_stat(stat, 503);
  return stat_bytes(record)[offsetof(DatSemblan, carried) + static_cast<uint16_t>(stat)];
}

// Caps the sum at 99 but has no lower limit, so a large negative bonus can give a negative result.
// datSemblanGetStatWithEquipment also stops at 0.
int32_t datSemblanGetTotalStat(const DatSemblan* record, int32_t stat) {
  check_stat(stat, 316);
  const int32_t t = raw_total(record, static_cast<uint16_t>(stat));
  return t < 99 ? t : 99;
}

// Same sum and cap as datSemblanGetTotalStat; only the reported assert number differs.
int32_t FUN_00173a00(const DatSemblan* record, int32_t stat) {
  check_stat(stat, 423);
  const int32_t t = raw_total(record, static_cast<uint16_t>(stat));
  return t < 99 ? t : 99;
}
QZ_NATIVE(0x173A00, FUN_00173a00, "ipi");

int32_t datSemblanGetStatWithEquipment(const DatSemblan* record, int32_t stat) {
  check_stat(stat, 316);
  return with_equipment(record, static_cast<uint16_t>(stat));
}

// Works on a stock slot, so it also serves Semblans the hero has not equipped.
int32_t FUN_00173780(int32_t slot, int32_t stat) {
  if (!usable_slot(slot)) Q_Assert(dat::kSemblanSource, 848);
  if (!stock_slot_ok(slot)) return 0;
  const DatSemblan* s = &datGameData().stock[slot];
  if (!(s->flags & 1)) Q_Assert(dat::kSemblanSource, 402);
  check_stat(stat, 316);
  return with_equipment(s, static_cast<uint16_t>(stat));
}
QZ_NATIVE(0x173780, FUN_00173780, "iii");

int32_t datSemblanGetStatWithEquipmentByPcId(int32_t character, int32_t stat) {
  const DatSemblan* s = datSemblanGetByPcId(character);
  return s ? datSemblanGetStatWithEquipment(s, stat) : 0;
}

// Adds the accessory's own field for the stat to the effects on the owner's equipment. For stat 0,
// an accessory field of 3, one item with effect 2 and one with effect 131 give 3 + 2 + 10 = 15. No
// cap is applied here.
int32_t datSemblanGetEquipmentStatBonus(const DatSemblan* record, int32_t stat) {
  const auto s = static_cast<uint16_t>(stat);
  if (s > 4) {
    Q_Assert(dat::kSemblanSource, 557);
    return 0;  // no row of effects for another stat
  }
  // The owner is found from the Semblan's id: the first word of a party Semblan's row names its
  // character, and any other Semblan belongs to the hero.
  const int32_t owner = dat::is_party_semblan(record->id) ? guest_u16(dat::party_semblan_row(record->id)) : 1;
  if (owner >= 11) Q_Assert(dat::kSemblanSource, 569);
  if (owner < 1 || owner > 11) return 0;  // no equipment slots to read
  const DatGameData& g = datGameData();
  // Entry 3 of the equipment indices is the accessory. A negative index skips the accessory field,
  // while the effect counts below still run.
  const int16_t accessory = owner == 1 ? g.heroEquipIdx[3] : g.members[owner - 2].equipIdx[3];
  int32_t bonus = 0;
  if (accessory >= 0) {
    const auto id = static_cast<uint16_t>(datGetEquipmentId(owner, accessory));
    // Only ids 3000 to 3999 are looked up as accessories; any other id adds nothing from the
    // field.
    if (id >= 3000 && id <= 3999) {
      const auto* rec = reinterpret_cast<const uint8_t*>(datGetAccessoryRecord(id));
      if (rec) {
        uint16_t field;
        // Copied by bytes because the field is reached through a byte offset, which avoids a typed
        // read of the record.
        std::memcpy(&field, rec + kStatEffects[s].accessoryField, 2);
        bonus = field;
      }
    }
  }
  const auto count = [owner](int32_t effect) { return dat::outside().calc_count_equipment_with_effect(owner, effect); };
  // Effect k of the stat's row and of the all-stats row are each worth k + 1 per item counted, so
  // two items with effect 3 add 6 to stat 0.
  for (int k = 0; k < 5; ++k) bonus += (k + 1) * (count(kStatEffects[s].plus[k]) + count(kAllStatsPlus[k]));
  bonus += 10 * (count(kStatEffects[s].ten) + count(kAllStatsTen));
  return bonus;
}

// The value is cut to one byte, so -3 is stored as 0xFD and the totals read it back as -3. The
// record is returned even when a bad stat wrote nothing; null means there was no record.
DatSemblan* datSemblanSetBonusStatByPcId(int32_t character, int32_t stat, int32_t value) {
  DatSemblan* s = datSemblanGetByPcId(character);
  check_stat(stat, 454);
  // Mend: a bad index would write into the record's next fields; it writes nothing.
  if (s && static_cast<uint16_t>(stat) <= 4) stat_byte(s, offsetof(DatSemblan, bonus), stat & 0xFFFF) = static_cast<uint8_t>(value);
  return s;
}

// The addition is done in one byte and is not clamped: adding -2 (0xFE) to 5 leaves 3.
DatSemblan* datSemblanAddToBonusStatByPcId(int32_t character, int32_t stat, int32_t delta) {
  DatSemblan* s = datSemblanGetByPcId(character);
  check_stat(stat, 454);
  // Mend: as above, a bad index writes nothing.
  if (s && static_cast<uint16_t>(stat) <= 4) stat_byte(s, offsetof(DatSemblan, bonus), stat & 0xFFFF) += static_cast<uint8_t>(delta);
  return s;
}

// Only the low signed byte of delta counts, and the stored result is kept within 0..99: 95 plus 10
// stores and returns 99. A return of 0 can mean either a stat of 0 or a rejected stat.
int32_t datSemblanAddToNaturalStat(DatSemblan* record, int32_t stat, int32_t delta) {
  const auto s = static_cast<uint16_t>(stat);
  if (s > 4) {
    Q_Assert(dat::kSemblanSource, 722);
    return 0;  // Mend: a bad index would write into the record's next fields.
  }
  int32_t v = record->natural[s] + static_cast<int8_t>(delta);
  v = v < 0 ? 0 : (v > 99 ? 99 : v);
  record->natural[s] = static_cast<uint8_t>(v);
  return v;
}

int32_t datSemblanAddToNaturalStatHeroSemblan(int32_t slot, int32_t stat, int32_t delta) {
  if (!usable_slot(slot) || !(datGameData().stock[slot].flags & 1)) {
    Q_Assert(dat::kSemblanSource, 747);
    return 0;
  }
  return datSemblanAddToNaturalStat(&datGameData().stock[slot], stat, delta);
}

int32_t datSemblanIsPartySemblan(const DatSemblan* record) { return dat::is_party_semblan(record->id) ? 1 : 0; }

uint32_t datSemblanGetAffinity(const DatSemblan* record, int32_t attribute) {
  if (record->id > 255) Q_Assert(dat::kSemblanSource, 277);
  const auto a = static_cast<uint16_t>(attribute);
  if (a > 15) Q_Assert(dat::kSemblanSource, 278);
  // Each row is 32 bytes, 16 attributes of two bytes, so Semblan 2 with attribute 3 reads at 2 *
  // 32 + 3 * 2 = 70 bytes into the table.
  const GuestAddress row = qz_guest_read32(kDatSemblanAffinityRowsWord) + 32u * record->id;
  return dat::outside().calc_unpack_affinity(0, static_cast<int16_t>(guest_u16(row + 2u * a)));
}

uint32_t datSemblanGetAffinityByPcId(int32_t character, int32_t attribute) {
  const DatSemblan* s = datSemblanGetByPcId(character);
  return s ? datSemblanGetAffinity(s, attribute) : 0;
}

// Points into the loaded table of fixed-size name rows; nothing is copied, so the text must not be
// kept beyond the table.
const char* datSemblanGetRow(int32_t semblanId) {
  const auto id = static_cast<uint16_t>(semblanId);
  if (id > 255) Q_Assert(dat::kSemblanSource, 24);
  return qz_guest_ptr<const char>(qz_guest_read32(kDatSemblanNamesWord) + kDatSemblanNameBytes * id);
}

// Bit 0x8 counts only together with bit 0x4: flags 0x8 alone gives 0, 0x4 gives 1 and 0xC gives 2.
int32_t FUN_00176600(const DatSemblan* record) {
  if (!record) {
    Q_Assert(dat::kSemblanSource, 1497);
    return 0;
  }
  if (!(record->flags & 0x4)) return 0;
  return (record->flags & 0x8) ? 2 : 1;
}
QZ_NATIVE(0x176600, FUN_00176600, "ip");

// Copies the bonus and carried stats and leaves natural stats, level and skills alone. The result
// is 0 on success and on failure, so it tells a caller nothing.
int32_t FUN_00176c80(DatSemblan* dst, const DatSemblan* src) {
  if (!dst || !src) {
    Q_Assert(dat::kSemblanSource, 1691);
    return 0;
  }
  std::memcpy(dst->bonus, src->bonus, 5);
  std::memcpy(dst->carried, src->carried, 5);
  return 0;
}
QZ_NATIVE(0x176C80, FUN_00176c80, "ipp");

// The source's bonus stats become the target's carried stats. The source's carried stats are not
// passed on, and the target's own bonus stats stay.
int32_t FUN_00176d10(DatSemblan* dst, const DatSemblan* src) {
  if (!dst || !src) {
    Q_Assert(dat::kSemblanSource, 1704);
    return 0;
  }
  std::memcpy(dst->carried, src->bonus, 5);
  return 0;
}
QZ_NATIVE(0x176D10, FUN_00176d10, "ipp");

// For each stat, the sources' bonuses are added in full and their carried values as an average, on
// top of what the result already carries. With 2 carried, bonuses 3 and 4, and carried values 5
// and 8, the new value is 2 + 7 + 13 / 2 = 15.
int32_t FUN_00176ac0(DatSemblan* result, const GuestAddress* sources, int32_t count) {
  if (!result || !sources) Q_Assert(dat::kSemblanSource, 1623);
  if (count == 0) Q_Assert(dat::kSemblanSource, 1671);
  // Returning here for a count of zero or less keeps the average below from dividing by zero.
  if (!result || !sources || count <= 0) return 0;
  for (int i = 0; i < 5; ++i) {
    uint32_t bonusSum = 0;
    uint32_t carriedSum = 0;
    for (int32_t k = 0; k < count; ++k) {
      const auto* src = qz_guest_ptr<const DatSemblan>(sources[k]);
      // Read as unsigned bytes, as the fusion has always done: a negative stat counts as 255.
      bonusSum += static_cast<uint8_t>(src->bonus[i]);
      carriedSum += static_cast<uint8_t>(src->carried[i]);
    }
    // The division drops the remainder and applies to the carried sum alone.
    const uint32_t v = static_cast<uint8_t>(result->carried[i]) + bonusSum + carriedSum / static_cast<uint32_t>(count);
    result->carried[i] = static_cast<int8_t>(v >= 100 ? 99 : v);
  }
  return 0;
}
QZ_NATIVE(0x176AC0, FUN_00176ac0, "ippi");

void func_00177270() {}
QZ_NATIVE(0x177270, func_00177270, "v");

// ---- The hero's stock ----

namespace {

// Returns the lowest unused slot within the capacity, or -1 when all are taken.
int32_t first_free_slot() {
  const int32_t n = datSemblanGetHeroStockCapacity();
  for (int32_t k = 0; k < n; ++k)
    if (!(datGameData().stock[k].flags & 1)) return k;
  return -1;
}

// Searches only used slots within the capacity. If two slots hold the same id, the lower one is
// found.
int32_t slot_of_id(uint32_t id) {
  const int32_t n = datSemblanGetHeroStockCapacity();
  for (int32_t k = 0; k < n; ++k) {
    const DatSemblan& s = datGameData().stock[k];
    if ((s.flags & 1) && s.id == static_cast<uint16_t>(id)) return k;
  }
  return -1;
}

// A new Semblan in the first free usable slot; none when the stock is full.
DatSemblan* add_new(int32_t id) {
  const int32_t k = first_free_slot();
  if (k < 0) return nullptr;
  DatSemblan* s = &datGameData().stock[k];
  // Bits 0x4 and 0x8 belong to the slot's earlier contents and are carried over to the new
  // Semblan; all other old bits are dropped when flags is assigned below.
  const uint16_t marks = s->flags & 0xC;
  datSemblanInit(s, id);
  s->flags = marks | 1;
  // Registration comes after bit 0 is set, because the compendium copies the whole record and uses
  // that bit to tell a filled entry.
  FUN_0017cd30(s);
  return s;
}

}  // namespace

int32_t datSemblanCountHeroSemblans() {
  const int32_t n = datSemblanGetHeroStockCapacity();
  int32_t count = 0;
  for (int32_t k = 0; k < n; ++k) count += datGameData().stock[k].flags & 1;
  return count;
}

int32_t FUN_001748c0() { return first_free_slot(); }
QZ_NATIVE(0x1748C0, FUN_001748c0, "i");

DatSemblan* datSemblanGetHeroSemblanById(int32_t semblanId) {
  const int32_t k = slot_of_id(semblanId);
  return k < 0 ? nullptr : &datGameData().stock[k];
}

// Returns null when the stock is full without an assert, unlike datSemblanAddHeroSemblan.
DatSemblan* FUN_00174e70(int32_t semblanId) { return add_new(semblanId); }
QZ_NATIVE(0x174E70, FUN_00174e70, "pi");

DatSemblan* datSemblanAddHeroSemblan(int32_t semblanId) {
  DatSemblan* s = add_new(semblanId);
  if (!s) Q_Assert(dat::kSemblanSource, 908);
  return s;
}

// Returns 1 when the copy was stored and 0 for a null record or a full stock. Level, stats and
// skills come over as they are, with no new level-up roll.
int32_t datSemblanAddHeroSemblanCopy(const DatSemblan* record) {
  if (!record) {
    Q_Assert(dat::kSemblanSource, 944);
    return 0;
  }
  if (record->id == 0 || record->id > 255) Q_Assert(dat::kSemblanSource, 945);
  const int32_t k = first_free_slot();
  if (k < 0) return 0;
  DatSemblan* s = &datGameData().stock[k];
  std::memmove(s, record, sizeof(DatSemblan));
  // Here bits 0x4 and 0x8 come from the copied record, whereas add_new keeps those of the slot.
  s->flags = (s->flags & 0xC) | 1;
  FUN_0017cd30(s);
  return 1;
}

// The stock stays packed: later slots move down by one, so slot numbers and record pointers held
// by callers no longer match afterwards. Returns 0 for an unused slot.
int32_t datSemblanRemoveHeroSemblan(int32_t slot) {
  if (!usable_slot(slot)) Q_Assert(dat::kSemblanSource, 873);
  if (!stock_slot_ok(slot)) return 0;
  DatGameData& g = datGameData();
  if (!(g.stock[slot].flags & 1)) return 0;
  const int32_t equipped = g.equippedStockSlot;
  const bool hadEquipped = stock_slot_ok(equipped);
  // The equipped Semblan's id must be read before the shift, since its slot may hold another one
  // afterwards.
  const uint16_t equippedId = hadEquipped ? g.stock[equipped].id : 0;
  // The shift covers the whole array, not just the usable slots.
  for (int32_t j = slot + 1; j < kDatStockSlots; ++j) g.stock[j - 1] = g.stock[j];
  // After the shift the last two slots are equal, so the last is cleared to avoid a duplicate.
  std::memset(&g.stock[kDatStockSlots - 1], 0, sizeof(DatSemblan));
  if (hadEquipped) {
    // The equipped slot follows its Semblan by id: with slot 5 equipped and slot 2 removed, the
    // index becomes 4. If the id is no longer found, the index is left unchanged.
    const int32_t k = slot_of_id(equippedId);
    if (k >= 0) g.equippedStockSlot = static_cast<int16_t>(k);
  }
  return 1;
}

int32_t datSemblanRemoveHeroSemblanById(int32_t semblanId) {
  const int32_t k = slot_of_id(semblanId);
  return k < 0 ? 0 : datSemblanRemoveHeroSemblan(k);
}

// Returns the stored slot even when an assert reports it, so a caller may receive -1.
int32_t datSemblanGetEquippedHeroSemblanSlot() {
  const int32_t slot = datGameData().equippedStockSlot;
  if (!usable_slot(slot)) Q_Assert(dat::kSemblanSource, 1000);
  else if (!(datGameData().stock[slot].flags & 1)) Q_Assert(dat::kSemblanSource, 1001);
  return slot;
}

int32_t datSemblanGetEquippedHeroSemblanId() {
  const int32_t slot = datGameData().equippedStockSlot;
  if (!usable_slot(slot)) Q_Assert(dat::kSemblanSource, 989);
  if (!stock_slot_ok(slot)) return 0;
  if (!(datGameData().stock[slot].flags & 1)) Q_Assert(dat::kSemblanSource, 990);
  return datGameData().stock[slot].id;
}

// Returns 1 only if the slot was changed. An unused slot gives 0 quietly, while one outside the
// capacity is also reported.
int32_t datSemblanSetEquippedHeroSemblan(int32_t slot) {
  if (!usable_slot(slot)) {
    Q_Assert(dat::kSemblanSource, 970);
    return 0;
  }
  if (!(datGameData().stock[slot].flags & 1)) return 0;
  datGameData().equippedStockSlot = static_cast<int16_t>(slot);
  return 1;
}

int32_t datSemblanEquipHeroSemblanById(int32_t semblanId) {
  const int32_t k = slot_of_id(semblanId);
  if (k < 0) return 0;
  datGameData().equippedStockSlot = static_cast<int16_t>(k);
  return 1;
}

// Clears the slots above the capacity too, and with them the 0x4 and 0x8 marks that add_new would
// keep.
void datSemblanClearHeroSemblans() { std::memset(datGameData().stock, 0, sizeof datGameData().stock); }

void datInitSemblan(int32_t character) {
  const auto c = static_cast<int16_t>(character);
  DatGameData& g = datGameData();
  if (c == 1) {
    // No slot is equipped once the stock is empty; -1 is the value the range checks elsewhere
    // reject.
    g.equippedStockSlot = -1;
    datSemblanClearHeroSemblans();
  } else if (c >= 2 && c <= 11) {
    std::memset(&g.members[c - 2].semblan, 0, sizeof(DatSemblan));
  } else {
    dat::report("character id %d has no Semblan record to clear", c);
  }
}

// Zeroing also clears bit 0 of each entry, so every Semblan can be registered afresh.
void datCompendiumInit() { std::memset(datGameData().compendium, 0, sizeof datGameData().compendium); }

// The hero's new Semblan goes into the stock and is then equipped by looking up its id; another
// character's single record is overwritten. The result is 1 on every path, including rejected ids.
int32_t datSemblanSetPcSemblan(int32_t character, int32_t semblanId) {
  const auto c = static_cast<int16_t>(character);
  if (c == 1) {
    datSemblanAddHeroSemblan(semblanId);
    const int32_t k = slot_of_id(semblanId);
    if (k < 0) Q_Assert(dat::kSemblanSource, 1158);
    else datGameData().equippedStockSlot = static_cast<int16_t>(k);
    return 1;
  }
  if (c > 10) Q_Assert(dat::kSemblanSource, 779);
  if (c < 2 || c > 10) {
    dat::report("character id %d gets no Semblan", c);
    return 1;
  }
  DatSemblan* s = &datGameData().members[c - 2].semblan;
  datSemblanInit(s, semblanId);
  // Drops any 0x4 or 0x8 mark, unlike add_new, and the record is not registered in the compendium
  // here.
  s->flags = 1;
  return 1;
}

// Builds a fresh record from the Semblan's base row. It does not assign flags, so the caller must
// mark the record as in use.
void datSemblanInit(DatSemblan* record, int32_t semblanId) {
  if (!record) {
    Q_Assert(dat::kSemblanSource, 1515);
    return;
  }
  const auto id = static_cast<uint16_t>(semblanId);
  if (id == 0 || id > 255) Q_Assert(dat::kSemblanSource, 1516);
  const GuestAddress row = dat::semblan_base_row(id);
  record->id = id;
  record->level = guest_u8(row + 3);
  record->byte5 = guest_u8(row + 9);
  record->word48 = 0;
  record->word44 = 0;
  // The id and level are set first because the experience is worked out from this record and its
  // level.
  record->exp = datSemblanGetExpForLevel(record, record->level);
  for (uint32_t s = 0; s < 5; ++s) record->natural[s] = guest_u8(row + 4 + s);
  std::memset(record->bonus, 0, sizeof record->bonus);
  std::memset(record->carried, 0, sizeof record->carried);
  std::memset(record->skills, 0, sizeof record->skills);
  // The roll passes from the first call to the second. Both work on the record, so they come after
  // the starting stats are filled in and the old bonuses and skills are cleared.
  SemblanLevelUpRoll roll{};
  datSemblanRollLevelUps(record, &roll);
  datSemblanApplyLevelUps(record, &roll);
  datSemblanInitSkills(record);
}

// The registration is the store's own code (it reports as g_data).
DatSemblan* FUN_0017cd30(DatSemblan* record) {
  // The result does not mean success: null follows a new registration or a null record, the
  // existing entry is returned if there was one, and the record itself if it was not eligible.
  if (!record) {
    Q_Assert(dat::kSource, 6241);
    return nullptr;
  }
  if (record->id >= 256) {
    Q_Assert(dat::kSource, 6242);
    // Mend: record 256 would lie on the event flags; nothing is copied.
    dat::report("Semblan id %u has no compendium record; not registered", record->id);
    return record;
  }
  // Semblans with bit 0x8 or 0x20 in the first byte of their base row are kept out of the
  // compendium.
  if (guest_u8(dat::semblan_base_row(record->id)) & 0x28) return record;
  DatSemblan* entry = &datGameData().compendium[record->id];
  // The first registration stands; a later Semblan with the same id does not overwrite it.
  if (entry->flags & 1) return entry;
  std::memmove(entry, record, sizeof(DatSemblan));
  return nullptr;
}
QZ_NATIVE(0x17CD30, FUN_0017cd30, "pp");
