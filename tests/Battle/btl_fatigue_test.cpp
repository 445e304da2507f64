// The morning fatigue roll: the level's rise clamped to each character's range, flag 3026's
// doubling after the clamp, the fatigue skills' additions, and both counters written.
#include <gtest/gtest.h>

#include <cstring>

#include "Battle/btl_main.h"
#include "Graphics/Effect/eff_misc.h"
#include "Main/dat_record.h"
#include "battle_data_fixture.h"

namespace btl_fatigue_test {

constexpr GuestAddress kRanges = 0x1B00000;

class Fatigue : public battle_data_test::BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    const float k = 0.25f;
    std::memcpy(qz_g2h(0x7CAD60), &k, 4);
    qz_guest_write32(0x7CE490, kRanges);
    std::memset(qz_g2h(kRanges), 0, 4 * 11);
    for (int c = 1; c <= 10; ++c) set_range(c, 0, 1000), set_level(c, 1);
    for (int slot = 0; slot < 4; ++slot) datSetEquipmentIdx(1, slot, -1);  // the hero wears nothing
    effMiscRandInit(qz_guest_ptr<EffRandState>(kEffRandGlobalState), 99);
  }
  static void set_range(int c, uint16_t low, uint16_t high) {
    std::memcpy(qz_g2h(kRanges + 4 * c), &low, 2);
    std::memcpy(qz_g2h(kRanges + 4 * c + 2), &high, 2);
  }
  static void set_level(int c, uint8_t level) {
    if (c == 1) datGetUnit(1)->level = level;
    else datGameData().members[c - 2].semblan.level = level;
  }
  // The ten rolls of 8 the next morning roll draws, without using them up.
  static std::vector<int32_t> next_rolls() {
    const EffRandState saved = *qz_guest_ptr<EffRandState>(kEffRandGlobalState);
    std::vector<int32_t> r;
    for (int i = 0; i < 10; ++i) r.push_back(datCalcRand(8));
    *qz_guest_ptr<EffRandState>(kEffRandGlobalState) = saved;
    return r;
  }
};

TEST_F(Fatigue, TheRiseIsClampedToTheRangeThenDoubledThenRaisedBySkills) {
  set_level(1, 20);  // 20 x 0.25 + 10 = 15: rise 16..23, below the low bound 30
  set_range(1, 30, 40);
  set_level(2, 40);  // 10 + 20 = 30: rise 31..38 inside the range
  set_level(3, 10);  // 2.5 + 5 = 7.5, truncated to 7: rise 8..15, above the high bound 5
  set_range(3, 0, 5);
  set_level(4, 30);  // range 10..10 and the three fatigue skills: 10 + 2 + 10 + 5
  set_range(4, 10, 10);
  int16_t* skills = datGameData().members[2].semblan.skills;
  skills[0] = 522, skills[3] = 523, skills[7] = 524;
  set_level(5, 50);
  set_range(5, 12, 12);
  datGameData().members[3].semblan.skills[1] = 523;  // 12 + 6

  for (const bool doubled : {false, true}) {
    datSetFlag(3026, doubled);
    const std::vector<int32_t> r = next_rolls();
    btlRollPartyFatigue();
    const int m = doubled ? 2 : 1;
    const int32_t want[11] = {0, 30 * m, (30 + r[1] + 1) * m, 5 * m, 10 * m + 2 * m + 10 * m + 5 * m, 12 * m + 6 * m};
    for (int c = 1; c <= 5; ++c) {
      EXPECT_EQ(datGetFatigueCounter(c), want[c]) << c << " doubled " << doubled;
      EXPECT_EQ(datGetOldFatigueCounter(c), want[c]) << c << " doubled " << doubled;
    }
    // Level 1 gives 0.25 + 0.5, truncated to 0: the rise is the roll plus 1.
    for (int c = 6; c <= 10; ++c) EXPECT_EQ(datGetFatigueCounter(c), (r[c - 1] + 1) * m) << c;
  }
  // Without the range table the rise stands as it is.
  qz_guest_write32(0x7CE490, 0);
  datSetFlag(3026, 0);
  const std::vector<int32_t> r = next_rolls();
  btlRollPartyFatigue();
  EXPECT_EQ(datGetFatigueCounter(1), 15 + r[0] + 1);
  EXPECT_EQ(datGetFatigueCounter(3), 7 + r[2] + 1);
}

}  // namespace btl_fatigue_test
