// New-game and new-cycle game data over the real data store, each case in a fresh process where
// the data-store calls not built yet report their trap and continue.
#include "Kernel/new_game.h"

#include <gtest/gtest.h>

#include <vector>

#include "Main/dat.h"
#include "fresh_process.h"
#include "kernel_main_fixture.h"

namespace {

using namespace kernel_main_test;

// Flags 387 to 393 as the data store's default options leave them.
std::vector<int32_t> default_option_flags() {
  datClearFlagAll();
  datInitDefaultOptions();
  std::vector<int32_t> v;
  for (int32_t f = 387; f <= 393; ++f) v.push_back(datGetFlag(f));
  return v;
}

// A game in progress: words and blocks a reset must set, clear or keep.
void plant_game_in_progress() {
  std::memset(&datGameData(), 0, sizeof(DatGameData));
  datAllocHeroEquipmentBag();
  plant_zeroed_item_tables();
  qz_guest_write32(kKwlnLoadedDataWord, 1);
  datSetMoney(5000);
  datSetLevel(1, 42);
  datSetExp(1, 99999);
  datSetDaysSinceApr5(200);
  datSetTime(3);
  func_0017d7c0(4);
  datSetAuxData(47, 123456);
  datSetAuxData(10, 77);
  for (int32_t f : {387, 389, 393, 100, 200, 300, 4880, 5149}) datSetFlag(f, 1);
  for (int32_t id = 1; id <= 10; ++id) datSetFatigueCounter(id, 3);
}

void NewGameSetsTheStartOfEachScenario() {
  start_kernel();
  struct Case {
    uint32_t mode;
    int32_t day, time, level;
    uint32_t exp;
    int32_t f5149, f4102, f4101;
  };
  const Case cases[] = {{0, 2, 0, 1, 0, 1, 1, 0}, {1, 360, 1, 20, 11210, 0, 0, 1}};
  for (const Case& c : cases) {
    plant_game_in_progress();
    datSetScenarioMode(c.mode);
    kwlnInitGameData();
    CHILD_CHECK(qz_guest_read32(kKwlnLoadedDataWord) == 0);
    CHILD_CHECK(datGetMoney() == 0);
    CHILD_CHECK(func_0017d7b0() == 0);
    CHILD_CHECK(datGetDaysSinceApr5() == c.day);
    CHILD_CHECK(datGetTime() == c.time);
    CHILD_CHECK(datGameData().heroUnit.level == c.level);
    CHILD_CHECK(datGetExp(1) == c.exp);
    CHILD_CHECK(datGetFlag(5149) == c.f5149 && datGetFlag(4102) == c.f4102 && datGetFlag(4101) == c.f4101);
    CHILD_CHECK(datGetFlag(2563) == 1);
    CHILD_CHECK(datGetSkipToTarget() == 0);
    // Every other flag and counter is cleared, play time too.
    for (int32_t f : {100, 200, 300, 4880}) CHILD_CHECK(datGetFlag(f) == 0);
    CHILD_CHECK(datGetAuxData(47) == 0 && datGetAuxData(10) == 0);
    for (int32_t id = 1; id <= 10; ++id) {
      CHILD_CHECK(datGetFatigueCounter(id) == 32 && datGetOldFatigueCounter(id) == 32);
      CHILD_CHECK(datGetAcademicPoint(id) == 0 && datGetPhysicalCondition(id) == 0);
    }
    // The hero's equipment slots point at the first four bag entries.
    for (int32_t slot = 0; slot < 4; ++slot) CHILD_CHECK(datGetEquipmentIdx(1, slot) == slot);
    CHILD_CHECK(datGetScenarioMode() == c.mode);
  }
  _exit(0);
}
TEST(NewGame, SetsTheStartOfEachScenario) { expect_child_passes(NewGameSetsTheStartOfEachScenario); }

// A disc whose item table is missing (or was unreadable or refused) leaves the table words 0:
// the new game still starts, with the hero's four pieces of equipment made empty.
void NewGameWithoutAnItemTableGivesEmptyEquipment() {
  start_kernel();
  plant_game_in_progress();
  for (GuestAddress w = kDatPsModelTableWord; w <= kDatWeaponTableWord + 4; w += 4) qz_guest_write32(w, 0);
  dat::forget_missing_item_tables();
  datSetScenarioMode(0);
  kwlnInitGameData();
  const int32_t gear[] = {32, 1001, 2001, 3128};
  for (int32_t slot = 0; slot < 4; ++slot) {
    CHILD_CHECK(datGetEquipmentId(1, slot) == gear[slot]);
    const DatEquipEntry* e = func_0016fdb0(1, slot);
    CHILD_CHECK(e->type == 0 && e->attack == 0 && e->accuracy == 0 && e->defense == 0 && e->evasion == 0);
  }
  _exit(0);
}
TEST(NewGame, WithoutAnItemTableGivesEmptyEquipment) {
  expect_child_passes(NewGameWithoutAnItemTableGivesEmptyEquipment);
}

void NewGameKeepsTheConfigurationFlagsOnlyWhenAsked() {
  start_kernel();
  const std::vector<int32_t> defaults = default_option_flags();
  for (uint32_t keep : {0u, 1u}) {
    plant_game_in_progress();
    datSetFlag(390, defaults[390 - 387] ? 0 : 1);  // differs from its default either way
    datSetScenarioMode(0);
    qz_guest_write32(kKwlnKeepFlagsWord, keep);
    kwlnInitGameData();
    for (int32_t f = 387; f <= 393; ++f) {
      const int32_t was = (f == 387 || f == 389 || f == 393) ? 1 : f == 390 ? !defaults[3] : 0;
      // Without the word the configuration flags take their default options.
      CHILD_CHECK(datGetFlag(f) == (keep ? was : defaults[f - 387]));
    }
    CHILD_CHECK(qz_guest_read32(kKwlnKeepFlagsWord) == 0);
  }
  _exit(0);
}
TEST(NewGame, KeepsTheConfigurationFlagsOnlyWhenAsked) { expect_child_passes(NewGameKeepsTheConfigurationFlagsOnlyWhenAsked); }

// Plants the executable's carry-over list.
void plant_carry_list(std::initializer_list<int32_t> flags) {
  std::memset(qz_g2h(kKwlnCarryOverFlagList), 0, 4 * kKwlnCarryOverFlagCount);
  uint32_t i = 0;
  for (int32_t f : flags) qz_guest_write32(kKwlnCarryOverFlagList + 4 * i++, static_cast<uint32_t>(f));
}

void NewCycleKeepsTheHeroAndTheCarriedFlags() {
  start_kernel();
  plant_game_in_progress();
  datSetScenarioMode(1);  // a new cycle is always the main story's start
  plant_carry_list({100, 200, 4101, 0, 300});  // the list ends at its first 0
  datSetFlag(4101, 1);
  kwlnResetGameDataForNewCycle();
  CHILD_CHECK(datGetMoney() == 5000);
  CHILD_CHECK(datGameData().heroUnit.level == 42 && datGetExp(1) == 99999);
  CHILD_CHECK(func_0017d7b0() == 5);
  CHILD_CHECK(datGetDaysSinceApr5() == 2 && datGetTime() == 0);
  CHILD_CHECK(datGetAuxData(47) == 123456);  // play time restored
  CHILD_CHECK(datGetAuxData(10) == 0);
  CHILD_CHECK(datGetFlag(100) == 1 && datGetFlag(200) == 1 && datGetFlag(4101) == 1);
  CHILD_CHECK(datGetFlag(300) == 0);  // behind the list's end
  CHILD_CHECK(datGetFlag(387) == 1 && datGetFlag(388) == 0 && datGetFlag(389) == 1 && datGetFlag(393) == 1);
  CHILD_CHECK(datGetFlag(4880) == 1 && datGetFlag(5149) == 1 && datGetFlag(2563) == 1);
  CHILD_CHECK(qz_guest_read32(kKwlnLoadedDataWord) == 1);  // a new cycle leaves it
  for (int32_t id = 1; id <= 10; ++id) CHILD_CHECK(datGetFatigueCounter(id) == 32);
  _exit(0);
}
TEST(NewCycle, KeepsTheHeroAndTheCarriedFlags) { expect_child_passes(NewCycleKeepsTheHeroAndTheCarriedFlags); }

void NewCycleWithAnEmptyListCarriesNoFlagsAndCapsTheCycleCount() {
  start_kernel();
  plant_game_in_progress();
  plant_carry_list({0, 100});
  func_0017d7c0(99);
  kwlnResetGameDataForNewCycle();
  CHILD_CHECK(datGetFlag(100) == 0 && datGetFlag(200) == 0);
  CHILD_CHECK(func_0017d7b0() == 99);
  _exit(0);
}
TEST(NewCycle, WithAnEmptyListCarriesNoFlagsAndCapsTheCycleCount) {
  expect_child_passes(NewCycleWithAnEmptyListCarriesNoFlagsAndCapsTheCycleCount);
}

}  // namespace
