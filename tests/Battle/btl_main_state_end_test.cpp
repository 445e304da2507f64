// The END state's init on a won battle: the recovery passives (606 restores everything and wins
// over 605, which adds 8 percent), the special-defeat event flags, and the battle tactics that
// return to 1. Characters and their Semblans are planted in the game data.
#include <gtest/gtest.h>

#include <cstring>

#include "Battle/btl_main_state.h"
#include "Battle/btl_work.h"
#include "battle_data_fixture.h"
#include "platform/runtime/trap.h"

namespace {

using battle_data_test::BattleDataTest;

constexpr GuestAddress kWork = 0x1C00000;
constexpr GuestAddress kUnits = 0x1C10000;

class BtlMainStateEndTest : public BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
  }
  void TearDown() override {
    qz_guest_write32(kBtlWorkPointer, 0);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  // Character c's party unit, newest first in the party list.
  void add_unit(int c) {
    const GuestAddress unit = kUnits + 0x1000 * units_++;
    std::memset(qz_g2h(unit), 0, 2616);
    const GuestAddress du = qz_h2g(datGetUnit(c));
    std::memcpy(qz_g2h(unit + btl_unit::kDatUnit), &du, 4);
    BtlWork* w = btlWork();
    std::memcpy(qz_g2h(unit + btl_unit::kOlder), &w->unitLists[0].newest, 4);
    w->unitLists[0].newest = unit;
  }
  int units_ = 0;
};

TEST_F(BtlMainStateEndTest, AWonBattleRecoversByPassiveSetsTheSpecialFlagsAndResetsTactics) {
  for (int c : {2, 3, 4}) {
    member_semblan(c, 10, c == 2 ? std::initializer_list<int16_t>{605, 606}
                          : c == 3 ? std::initializer_list<int16_t>{605}
                                   : std::initializer_list<int16_t>{});
    set_base(c, 10, 250, 120);
    datGetUnit(c)->hp = 100;
    datGetUnit(c)->sp = 50;
    add_unit(c);
  }
  datSetAiTactic(2, 7);
  datSetAiTactic(3, 5);
  datSetAiTactic(4, 10);
  datSetFlag(391, 1);
  BtlWork* w = btlWork();
  w->outcome = 1;
  w->specialDefeats = 0x1 | 0x4;
  btlMainInitStateEnd(&w->stateBlock);
  EXPECT_EQ(datGetUnit(2)->hp, 250) << "606 restores HP and SP and wins over 605";
  EXPECT_EQ(datGetUnit(2)->sp, 120);
  EXPECT_EQ(datGetUnit(3)->hp, 100 + 250 * 8 / 100) << "605: 8 percent, rounded down";
  EXPECT_EQ(datGetUnit(3)->sp, 50 + 120 * 8 / 100);
  EXPECT_EQ(datGetUnit(4)->hp, 100);
  EXPECT_EQ(datGetFlag(4097), 1);
  EXPECT_EQ(datGetFlag(4098), 0);
  EXPECT_EQ(datGetFlag(4099), 1);
  EXPECT_EQ(datGetFlag(4100), 0);
  EXPECT_EQ(datGetAiTactic(2), 1);
  EXPECT_EQ(datGetAiTactic(3), 5);
  EXPECT_EQ(datGetAiTactic(4), 1);
  // Without event flag 391 every tactic returns to 1; a lost battle recovers nothing.
  datSetFlag(391, 0);
  datGetUnit(2)->hp = 100;
  w->outcome = 2;
  btlMainInitStateEnd(&w->stateBlock);
  EXPECT_EQ(datGetAiTactic(3), 1);
  EXPECT_EQ(datGetUnit(2)->hp, 100);
}

}  // namespace
