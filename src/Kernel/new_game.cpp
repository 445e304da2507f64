// New-game and new-cycle game data: fixed sequences of data-store calls that put the game state
// into its starting conditions.
#include "Kernel/new_game.h"

#include <array>
#include <cstring>

#include "Harlow/Field/field.h"
#include "Kernel/h_dbprt.h"
#include "Main/Battle/Result/btl_result.h"
#include "Main/dat.h"

namespace {

// Builds a starting game state by clearing the data stores and then writing the start values over
// them. Both entry points share the helpers for units, equipment, party and calendar: a new game
// sets up all ten units, while a new cycle rebuilds units 2 to 10 and refreshes the hero without
// writing his level or emptying his bag. Values that must outlive the flag and aux wipes are read
// into locals first and written back near the end, so the order of read, clear and set matters.
constexpr int32_t kHero = 1;
constexpr int32_t kLastUnit = 10;
constexpr int32_t kFatigueStart = 32;
constexpr int32_t kAuxPlayTime = 47;
// Event flags 387 to 393 (the configuration's switches) that the keep-flags word preserves.
constexpr int32_t kKeptFlagFirst = 387;
constexpr int32_t kKeptFlagCount = 7;
using KeptFlags = std::array<int32_t, kKeptFlagCount>;

KeptFlags read_kept_flags() {
  KeptFlags f{};
  for (int32_t i = 0; i < kKeptFlagCount; ++i) f[i] = datGetFlag(kKeptFlagFirst + i);
  return f;
}
void write_kept_flags(const KeptFlags& f) {
  for (int32_t i = 0; i < kKeptFlagCount; ++i) datSetFlag(kKeptFlagFirst + i, f[i]);
}

// The starting Semblan of a unit from the executable's table (row 0 main story, 1 epilogue).
int32_t start_semblan(int32_t row, int32_t id) {
  uint16_t semblan;
  // A row holds sixteen 16-bit entries indexed by unit id: row 1, id 3 lies at byte 32 + 6 = 38.
  // Copying the bytes avoids a misaligned 16-bit read.
  std::memcpy(&semblan, qz_g2h(kDatStartSemblansMain + static_cast<uint32_t>(row) * 32 + static_cast<uint32_t>(id) * 2), 2);
  return semblan;
}

// A unit's starting record: points, condition and equipment cleared, the starting Semblan, full
// HP and SP, rested.
void init_unit(int32_t id, int32_t row, bool epilogue) {
  datInitUnit(id);
  if (id == kHero) {
    datSetLevel(id, epilogue ? 20 : 1);
    datSetExp(id, epilogue ? 11210 : 0);
  }
  datSetHp(id, 0);
  datSetSp(id, 0);
  datSetAcademicPoint(id, 0);
  datSetCharmPoint(id, 0);
  datSetCouragePoint(id, 0);
  datSetPhysicalCondition(id, 0);
  datSetBadStatus(id, 0);
  // A slot holds an index into the equipment list, not an item id. Index 0 is a real entry, so an
  // empty slot needs -1.
  for (int32_t slot = 0; slot < 4; ++slot) datSetEquipmentIdx(id, slot, -1);
  datInitSemblan(id);
  datSemblanSetPcSemblan(id, start_semblan(row, id));
  // The maxima are asked for only now, with level, equipment slots and Semblan already at their
  // starting values.
  datSetHp(id, datGetMaxHp(id));
  datSetSp(id, datGetMaxSp(id));
  datSetFatigueCounter(id, kFatigueStart);
  datSetOldFatigueCounter(id, kFatigueStart);
  // Only the low byte of the level is passed on: 20 stays 20, but 256 would become 0.
  if (id != kHero) datSetEquipPresetLevel(id, datGetLevel(id) & 0xFF);
}

// Equipment lists and item counts cleared (the hero's bag only when asked).
void clear_equipment(bool heroBag) {
  if (heroBag)
    for (int32_t i = 0; i < 300; ++i) datSetEquipmentId(kHero, i, 0);
  // Twenty entries are emptied for owner -1, for owners 258 to 266 and, as id and value pairs, for
  // units 2 to 10.
  for (int32_t j = 0; j < 20; ++j) {
    datSetEquipmentId(-1, j, 0);
    for (int32_t k = 0; k < 9; ++k) datSetEquipmentId(258 + k, j, 0);
    for (int32_t m = 2; m <= kLastUnit; ++m) {
      datSetEquipPairId(m, j, 0);
      datSetEquipPairValue(m, j, 0);
    }
  }
  // Counts of items 4000 to 4299 go to zero for the hero as well, even when heroBag is false.
  for (int32_t item = 4000; item < 4300; ++item) {
    datSetItemCount(kHero, item, 0);
    datSetItemCount(-1, item, 0);
  }
  datClearPartySavedEquipments();
}

void reset_calendar_start(bool epilogue) {
  datSetTime(epilogue ? 1 : 0);
  datSetDaysSinceApr5(epilogue ? 360 : 2);
}

void reset_party() {
  func_001fa0d0();
  func_001fc1f0();
  for (int32_t pos = 0; pos < 4; ++pos) datSetPartyId(pos, 0);
  datResetTotalBtl();
}

void clear_bits_and_shops() {
  datClearCharIdBits();
  datInitShufflePickCounter();
  datInitShopStockHistory();
  datClearShopDelivery();
  datClearSemblanSlotBits();
}

}  // namespace

void kwlnInitGameData() {
  const bool epilogue = datGetScenarioMode() != 0;
  const int32_t row = epilogue ? 1 : 0;
  qz_guest_write32(kKwlnLoadedDataWord, 0);
  const bool keep = qz_guest_read32(kKwlnKeepFlagsWord) != 0;
  // Must be read before datClearFlagAll. Without the keep word the array stays zero and is never
  // written back.
  const KeptFlags kept = keep ? read_kept_flags() : KeptFlags{};

  datClearRequestSlots();
  datClearSocialLinkDates();
  H_Dbprt_Flush();
  datSetMoney(0);
  datCompendiumInit();
  func_0017d7c0(0);
  datSemblanClearHeroName();
  for (int32_t id = kHero; id <= kLastUnit; ++id) init_unit(id, row, epilogue);

  datClearFlagAll();
  datClearAuxData();
  datInitDefaultOptions();
  reset_calendar_start(epilogue);
  // Each branch writes both sides of the choice: 4101 is on for the epilogue, 4102 and 5149 for
  // the main story.
  if (epilogue) {
    datSetFlag(4101, 1);
    datSetFlag(5149, 0);
    datSetFlag(4102, 0);
  } else {
    datSetFlag(5149, 1);
    datSetFlag(4102, 1);
    datSetFlag(4101, 0);
  }
  datSetFlag(2563, 1);
  datSetSkipToTarget(0);

  clear_equipment(true);
  static constexpr int32_t kMainGear[] = {32, 1001, 2001, 3128};
  static constexpr int32_t kEpilogueGear[] = {203, 1073, 2073, 3132};
  // Relies on the bag having just been emptied: the four items land at indexes 0 to 3, which the
  // loop below then equips, slot n taking index n.
  for (int32_t item : epilogue ? kEpilogueGear : kMainGear) {
    DatEquipEntry entry{};
    datCreateEquipmentPlain(item, &entry);
    datAddHeroEquipment(&entry);
  }
  for (int32_t slot = 0; slot < 4; ++slot) datSetEquipmentIdx(kHero, slot, slot);

  reset_party();
  Q_Field_Init();
  Q_FldEvent_ClearFieldGlobals();
  clear_bits_and_shops();
  if (keep) {
    write_kept_flags(kept);
    // The request counts for one new game only; the next one keeps the flags only if the word is
    // set again.
    qz_guest_write32(kKwlnKeepFlagsWord, 0);
  }
  datInitSocialLink();
}

void kwlnResetGameDataForNewCycle() {
  // The extra element guarantees a closing 0, so both loops over the list stop at index 122 at the
  // latest and stay inside carried.
  std::array<int32_t, kKwlnCarryOverFlagCount + 1> list{};  // zero beyond the 122 entries
  for (uint32_t i = 0; i < kKwlnCarryOverFlagCount; ++i)
    list[i] = static_cast<int32_t>(qz_guest_read32(kKwlnCarryOverFlagList + 4 * i));
  const int32_t playTime = datGetAuxData(kAuxPlayTime);
  // Adds one to the value that a new game sets to 0.
  func_0017d7c0(func_0017d7b0() + 1);
  const KeptFlags kept = read_kept_flags();
  std::array<int32_t, kKwlnCarryOverFlagCount> carried{};
  for (uint32_t i = 0; list[i] != 0; ++i) carried[i] = datGetFlag(list[i]);

  datClearRequestSlots();
  datClearSocialLinkDates();
  const int32_t stockLevel = func_001755c0();

  // The hero skips init_unit, which would reset his level, experience, points and equipment slots;
  // only the Semblan, condition, HP, SP and fatigue steps are repeated here.
  datInitSemblan(kHero);
  datSemblanSetPcSemblan(kHero, start_semblan(0, kHero));
  datSetPhysicalCondition(kHero, 0);
  datSetBadStatus(kHero, 0);
  datSetHp(kHero, datGetMaxHp(kHero));
  datSetSp(kHero, datGetMaxSp(kHero));
  datSetFatigueCounter(kHero, kFatigueStart);
  datSetOldFatigueCounter(kHero, kFatigueStart);
  for (int32_t id = 2; id <= kLastUnit; ++id) init_unit(id, 0, false);

  datClearFlagAll();
  datClearAuxData();
  datInitDefaultOptions();
  reset_calendar_start(false);
  datSetFlag(2563, 1);
  datSetSkipToTarget(0);

  // The hero's bag stays because his equipped slots still hold indexes into it.
  clear_equipment(false);
  reset_party();
  clear_bits_and_shops();
  datInitSocialLink();

  write_kept_flags(kept);
  // Carried values override flags set earlier, such as 2563. Flags 4880 and 5149 are written
  // afterwards and end at 1 whatever the list carried.
  for (uint32_t i = 0; list[i] != 0; ++i) datSetFlag(list[i], carried[i]);
  func_001754a0(stockLevel);
  datSetFlag(4880, 1);
  datSetFlag(5149, 1);
  datSetAuxData(kAuxPlayTime, playTime);
}
