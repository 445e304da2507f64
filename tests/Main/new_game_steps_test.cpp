// The store's share of a new game and a new cycle: the steps of the store's own accessors in the
// game's order, which blocks they clear, keep and set; and the hero's bag allocated at start-up.
#include <gmock/gmock.h>

#include <sstream>

#include "Kernel/game_heap.h"
#include "dat_fixture.h"
#include "fresh_process.h"
#include "platform/runtime/registry.h"

namespace {

using namespace dat_test;
using Runs = std::vector<std::pair<GuestAddress, GuestAddress>>;

// Whether every changed byte lies in one of the given blocks [first, end).
bool only_in(const Runs& runs, std::vector<std::pair<GuestAddress, GuestAddress>> blocks) {
  for (const auto& r : runs) {
    bool inside = false;
    for (const auto& b : blocks) inside |= r.first >= b.first && r.second < b.second;
    if (!inside) return false;
  }
  return true;
}

TEST_F(DatTest, ANewGameSetsTheStoresBlocksAndLeavesTheOthersToTheirOwners) {
  for (bool epilogue : {false, true}) {
    SCOPED_TRACE(epilogue ? "epilogue" : "main story");
    std::memset(&datGameData(), kPattern, sizeof(DatGameData));
    std::strcpy(qz_guest_ptr<char>(kDatNameFormatText), "%s %s");
    outside().week_day = epilogue ? 4 : 2;  // day 360 is a Thursday, day 2 a Tuesday
    const auto before = snapshot();
    store_steps_of_a_new_game(epilogue);
    const DatGameData& g = datGameData();
    // Changed: the names, the ten units' fields, the members' equipment slots, the social-link
    // block's two event records (the change of day), the calendar words, flags, counters 0..126,
    // money and the line-up; nothing else.
    std::vector<std::pair<GuestAddress, GuestAddress>> blocks = {
        {0x836200, 0x836274}, {0x836458, 0x836490}, {0x836498, 0x8364BC}, {0x83678C, 0x836794}, {0x83679C, 0x8367A4},
        {0x83A21C, 0x83A4DC + 127 * 4}, {0x83A6DC, 0x83A6E8}};
    for (int id = 2; id <= 10; ++id) {
      const GuestAddress rec = 0x834010 + 868 * GuestAddress(id - 2);
      blocks.push_back({rec + 4, rec + 92});
    }
    const Runs runs = changed(before);
    std::ostringstream where;
    for (const auto& r : runs) where << std::hex << r.first << ".." << r.second << " ";
    EXPECT_TRUE(only_in(runs, blocks)) << where.str();
    EXPECT_EQ(g.heroUnit.level, epilogue ? 20 : 1);
    EXPECT_EQ(g.heroUnit.exp, epilogue ? 11210u : 0u);
    EXPECT_EQ(datGetDaysSinceApr5(), epilogue ? 360 : 2);
    EXPECT_EQ(datGetTime(), epilogue ? 1 : 0);
    EXPECT_EQ(datGetFlag(5149), epilogue ? 0 : 1);
    EXPECT_EQ(datGetFlag(4101), epilogue ? 1 : 0);
    EXPECT_EQ(datGetFlag(4102), epilogue ? 0 : 1);
    EXPECT_EQ(datGetFlag(2563), 1);
    // The day flags were set after the flags were cleared, so they survive.
    EXPECT_EQ(datGetFlag(epilogue ? 2571 : 2569), 1);
    EXPECT_EQ(datGetFlag(387) + datGetFlag(388) + datGetFlag(390), 3);
    EXPECT_EQ(datSemblanGetHeroStockCapacity(), 6);
    EXPECT_EQ(datGetAuxData(127), int32_t(0xA5A5A5A5));
    EXPECT_EQ(datGetMoney(), 0u);
    for (int id = 1; id <= 10; ++id) {
      const DatUnit& u = *datGetUnit(id);
      EXPECT_EQ(u.charId, id);
      EXPECT_EQ(u.aiTactic, 1);
      EXPECT_EQ(u.fatigue, 32);
      EXPECT_EQ(u.oldFatigue, 32);
      EXPECT_EQ(u.condition, 0);
      EXPECT_EQ(datGetEquipmentIdx(id, 3), 65535);
    }
    EXPECT_EQ(std::vector<int16_t>(g.party, g.party + 4), std::vector<int16_t>(4, 0));
    // Kept for their owners' steps: the compendium, the stock, the social-link block and the
    // member records' equipment and Semblans.
    EXPECT_EQ(g.compendium[10].flags, 0xA5A5);
    EXPECT_EQ(g.stock[0].flags, 0xA5A5);
    EXPECT_EQ(g.members[3].semblan.id, 0xA5A5);
    EXPECT_EQ(g.cycleCount, 0xA5A5A5A5u);
  }
}

// ---- The hero's bag ----

struct CallocCall {
  uint32_t count, size, hint;
};
std::vector<CallocCall>& calloc_calls() {
  static std::vector<CallocCall> c;
  return c;
}
GuestAddress next_block = 0x1C80000;
void* test_calloc(uint32_t count, uint32_t size, uint32_t hint) {
  calloc_calls().push_back({count, size, hint});
  void* p = qz_g2h(next_block);
  std::memset(p, 0, count * size);
  next_block += (count * size + 15) & ~15u;
  return p;
}
void* failing_calloc(uint32_t, uint32_t, uint32_t) { return nullptr; }

TEST_F(DatTest, TheHerosBagAndCountsAreAllocatedZeroedFromEngineMemory) {
  calloc_calls().clear();
  next_block = 0x1C80000;
  qz_fn_register_sig(0x1F02000, reinterpret_cast<const void*>(&test_calloc), "piii");
  qz_guest_write32(kSgCallocWord, 0x1F02000);
  std::memset(qz_g2h(0x1C80000), 0xEE, 0x2000);
  datAllocHeroEquipmentBag();
  qz_guest_write32(kSgCallocWord, 0);
  ASSERT_EQ(calloc_calls().size(), 2u);
  EXPECT_EQ(calloc_calls()[0].count, 300u);
  EXPECT_EQ(calloc_calls()[0].size, 20u);
  EXPECT_EQ(calloc_calls()[1].count, 300u);
  EXPECT_EQ(calloc_calls()[1].size, 2u);
  EXPECT_EQ(calloc_calls()[1].hint, 0x40000u);
  EXPECT_EQ(qz_guest_read32(0x836794), 0x1C80000u);
  EXPECT_EQ(qz_guest_read32(0x836798), 0x1C80000u + 6000);
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(0x1C80000 + 6599), 0);
}

TEST(DatBag, AFailedAllocationStopsTheProgramWithAClearLine) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        qz_guest_init();
        qz_fn_register_sig(0x1F02010, reinterpret_cast<const void*>(&failing_calloc), "piii");
        qz_guest_write32(kSgCallocWord, 0x1F02010);
        datAllocHeroEquipmentBag();
        _exit(0);
      },
      ::testing::ExitedWithCode(3), "jqpc: the hero's equipment bag cannot be allocated: the engine's memory is exhausted");
}

}  // namespace

namespace {

using namespace dat_test;

// The store's steps of a new cycle: what it remembers first, resets, then writes back.
void store_steps_of_a_new_cycle(const std::vector<int32_t>& carried_flags) {
  const int32_t play_time = datGetAuxData(47);
  func_0017d7c0(func_0017d7b0() + 1);
  std::vector<int32_t> options, carried;
  for (int32_t f = 387; f <= 393; ++f) options.push_back(datGetFlag(f));
  for (int32_t f : carried_flags) carried.push_back(datGetFlag(f));
  const int32_t capacity_level = [] {
    const int32_t sizes[] = {4, 6, 8, 9, 10, 12};
    for (int32_t l = 0; l < 6; ++l)
      if (sizes[l] == datSemblanGetHeroStockCapacity()) return l;
    return 0;
  }();
  datSetPhysicalCondition(1, 0);
  datSetBadStatus(1, 0);
  datSetFatigueCounter(1, 32);
  datSetOldFatigueCounter(1, 32);
  for (int id = 2; id <= 10; ++id) {
    datInitUnit(id);
    starting_fields(id);
  }
  datClearFlagAll();
  datClearAuxData();
  datInitDefaultOptions();
  datSetTime(0);
  datSetDaysSinceApr5(2);
  datSetFlag(2563, 1);
  datSetSkipToTarget(0);
  for (int slot = 0; slot < 4; ++slot) datSetPartyId(slot, 0);
  for (int32_t f = 387; f <= 393; ++f) datSetFlag(f, options[f - 387]);
  for (size_t i = 0; i < carried_flags.size(); ++i) datSetFlag(carried_flags[i], carried[i]);
  func_001754a0(capacity_level);
  datSetFlag(4880, 1);
  datSetFlag(5149, 1);
  datSetAuxData(47, play_time);
}

TEST_F(DatTest, ANewCycleKeepsTheHeroMoneyNamesAndCarriedFlags) {
  std::strcpy(qz_guest_ptr<char>(kDatNameFormatText), "%s %s");
  datClearFlagAll();
  datSetHeroNameParts("Vell", "Ash");
  DatUnit& hero = datGameData().heroUnit;
  hero.level = 63;
  hero.exp = 500000;
  hero.academics = 150;
  hero.condition = 4;
  datSetMoney(765432);
  datSetAuxData(47, 99999);
  datSetAuxData(48, 5);
  func_0017d7c0(98);
  func_001754a0(4);
  datSetFlag(388, 0);
  datSetFlag(391, 1);
  datSetFlag(1500, 1);
  datSetFlag(1501, 1);
  const Bytes names(qz_guest_ptr<uint8_t>(0x836200), qz_guest_ptr<uint8_t>(0x836224));
  store_steps_of_a_new_cycle({1500, 1502});
  EXPECT_EQ(hero.level, 63);
  EXPECT_EQ(hero.exp, 500000u);
  EXPECT_EQ(hero.academics, 150);
  EXPECT_EQ(hero.condition, 0);
  EXPECT_EQ(datGetMoney(), 765432u);
  EXPECT_EQ(Bytes(qz_guest_ptr<uint8_t>(0x836200), qz_guest_ptr<uint8_t>(0x836224)), names);
  EXPECT_EQ(datGetAuxData(47), 99999);
  EXPECT_EQ(datGetAuxData(48), 0);
  EXPECT_EQ(func_0017d7b0(), 99u);
  EXPECT_EQ(datSemblanGetHeroStockCapacity(), 10);
  EXPECT_EQ(datGetFlag(388), 0);
  EXPECT_EQ(datGetFlag(391), 1);
  EXPECT_EQ(datGetFlag(1500), 1);
  EXPECT_EQ(datGetFlag(1501), 0);  // not in the carried list
  EXPECT_EQ(datGetFlag(4880), 1);
  EXPECT_EQ(datGetFlag(5149), 1);
  EXPECT_EQ(datGetFlag(2563), 1);
  EXPECT_EQ(datGetDaysSinceApr5(), 2);
  // Once more: the count stays at 99.
  store_steps_of_a_new_cycle({});
  EXPECT_EQ(func_0017d7b0(), 99u);
}

}  // namespace
