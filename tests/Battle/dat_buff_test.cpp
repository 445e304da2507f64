// Buffs of the battle data units: mask steps and their order, the mask test, the rate
// multipliers read from the buff rate table, ageing and expiry by turns, and the clear queue.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "battle_data_fixture.h"

namespace {

using battle_data_test::BattleDataTest;

constexpr GuestAddress kRateTable = 0x1A48000;

class DatBuffTest : public BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    // Column A party, column A enemy, column B party, column B enemy: levels -1, 0, +1.
    const uint8_t rates[12] = {70, 100, 130, 60, 100, 140, 80, 100, 120, 50, 100, 150};
    std::memcpy(qz_g2h(kRateTable), rates, sizeof rates);
    qz_guest_write32(kDatBuffRateTableWord, kRateTable);
    party = datGetUnit(1);
    clear(party);
  }
  static void clear(DatUnit* u) { std::memset(reinterpret_cast<uint8_t*>(u) + kDatUnitBuffActive, 0, 30); }
  static void apply(DatUnit* u, uint32_t mask, int8_t amount = 1) { FUN_00302380(qz_h2g(u), mask, amount); }
  static uint32_t active(DatUnit* u) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<uint8_t*>(u) + kDatUnitBuffActive, 4);
    return v;
  }
  static uint32_t queue(DatUnit* u) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<uint8_t*>(u) + kDatUnitBuffQueue, 4);
    return v;
  }
  static void set_queue(DatUnit* u, uint32_t v) { std::memcpy(reinterpret_cast<uint8_t*>(u) + kDatUnitBuffQueue, &v, 4); }
  static uint8_t raw(DatUnit* u, uint32_t off) { return reinterpret_cast<uint8_t*>(u)[off]; }
  static int turns(DatUnit* u, int buff) {
    const uint8_t b = raw(u, kDatUnitBuffTurns + buff / 2);
    return (buff & 1) ? b >> 4 : b & 0x0F;
  }
  static void end_turn(DatUnit* u) { datCalcAdvanceBuffTurns(qz_h2g(u)); }
  static uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

  DatUnit* party = nullptr;
};

TEST_F(DatBuffTest, MaskStepsLeaveOneLevelOfEitherSignAndRestartTheCounter) {
  apply(party, 0x1);
  end_turn(party);
  end_turn(party);
  EXPECT_EQ(turns(party, 0), 2);
  apply(party, 0x1);  // a second raise keeps +1 and only restarts the counter
  EXPECT_EQ(datCalcGetBuffLevel(party, 0), 1);
  EXPECT_EQ(turns(party, 0), 0);
  EXPECT_EQ(active(party), 0x1u);
  apply(party, 0x2);
  apply(party, 0x2);  // lower twice: 0, then -1
  EXPECT_EQ(datCalcGetBuffLevel(party, 0), -1);
  EXPECT_EQ(raw(party, kDatUnitBuffLevels) & 0x0F, 14) << "-1 is kept as 14";
  apply(party, 0x1);
  EXPECT_EQ(datCalcGetBuffLevel(party, 0), 0);
  EXPECT_EQ(active(party), 0u) << "back to level 0 leaves the buff inactive";

  // Buff 1 lives in the high half of the first byte; a large amount is still one step.
  apply(party, 0x8, 100);
  EXPECT_EQ(raw(party, kDatUnitBuffLevels), 0xE0);
  EXPECT_EQ(datCalcGetBuffLevel(party, 1), -1);

  // Amount 0 skips the level steps; flag bits and group clears still run.
  apply(party, 0x1 | 0x400 | 0x20000 | 0x2000 | 0x4000000, 0);
  EXPECT_EQ(datCalcGetBuffLevel(party, 0), 0);
  EXPECT_EQ(datCalcGetBuffLevel(party, 1), 0) << "the lowered buff 1 went with 0x2000";
  EXPECT_EQ(datCalcGetBuffLevel(party, 11), 0);
  EXPECT_EQ(active(party), (1u << 19) | (1u << 18));
  EXPECT_EQ(datCalcGetBuffLevel(party, 19), 1);

  // The nibble decoding of the level primitives: 0..7, 8..14 as -7..-1, 15 as 0.
  const struct {
    int32_t written;
    uint8_t nibble;
    int32_t read;
  } levels[] = {{7, 7, 7}, {-7, 8, -7}, {-1, 14, -1}, {15, 15, 0}};
  for (const auto& c : levels) {
    const uint8_t b = static_cast<uint8_t>(FUN_00301030(party, 5, c.written));
    EXPECT_EQ(b >> 4, c.nibble) << c.written;
    EXPECT_EQ(datCalcGetBuffLevel(party, 5), c.read) << c.written;
  }
}

TEST_F(DatBuffTest, MaskStepsRunInTheirOrder) {
  apply(party, 0x1 | 0x1000);  // the raise runs before the clear of raised buffs
  EXPECT_EQ(datCalcGetBuffLevel(party, 0), 0);
  EXPECT_EQ(active(party), 0u);

  apply(party, 0x40000);
  apply(party, 0x2000 | 0x40000);  // the break is cleared first, then set again
  EXPECT_EQ(datCalcGetBuffLevel(party, 13), 1);
  EXPECT_EQ(active(party), 1u << 13);

  // 0x2000 takes lowered buffs 0..4 and raised breaks, and leaves raised buffs and others alone.
  clear(party);
  apply(party, 0x1 | 0x8 | 0x80 | 0x80000 | 0x4000 | 0x400000);
  apply(party, 0x2000);
  EXPECT_EQ(active(party), (1u << 0) | (1u << 5) | (1u << 7));
  apply(party, 0x1000);
  EXPECT_EQ(active(party), (1u << 5) | (1u << 7));

  // The single steps of buffs 5..16 each land on their own buff.
  clear(party);
  apply(party, 0x8000 | 0x100000 | 0x200000 | 0x800000 | 0x1000000 | 0x2000000 | 0x4000000 | 0x10000 | 0x800);
  EXPECT_EQ(active(party),
            (1u << 6) | (1u << 15) | (1u << 16) | (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11) | (1u << 17) |
                (1u << 20));
}

TEST_F(DatBuffTest, TheMaskTestAnswersTheFirstRecognisedBit) {
  const struct {
    uint32_t given;  // mask applied first
    uint32_t asked;
    int32_t want;
  } cases[] = {
      {0x2, 0x3, 0},           // only the raise question of buff 0
      {0x1, 0x3, 1},
      {0x20, 0x20, 1},         // evasion lowered
      {0x10, 0x20, 0},
      {0x0, 0x1000, 1},        // nothing raised among 0..4
      {0x100, 0x1000, 0},
      {0x40000, 0x2000, 0},    // a break counts as something 0x2000 would clear
      {0x1, 0x2000, 1},
      {0x200000, 0x200000, 1},
      {0x10000, 0x20000, 0},   // physical shield is not the magic shield
      {0x800, 0x800, 1},
      {0x4000000, 0x4000000 | 0x1, 0},  // bit 0x1 is examined first
      {0x1, 0xF8000000, 0},    // no bit names a state
      {0x1, 0, 0},
  };
  for (const auto& c : cases) {
    clear(party);
    apply(party, c.given);
    EXPECT_EQ(FUN_00301ca0(party, c.asked), c.want) << std::hex << c.given << " " << c.asked;
  }
}

TEST_F(DatBuffTest, RatesComeFromTheTableBySideAndLevel) {
  apply(party, 0x1 | 0x400 | 0x40 | 0x20);
  // 130 / 100 rounds to 0x3FA66666, times 1.9 for the physical power flag.
  EXPECT_EQ(bits(FUN_00301880(party, 0)), bits(std::bit_cast<float>(0x3FA66666u) * 1.9f));
  EXPECT_EQ(bits(FUN_00301880(party, 3)), 0x3F333333u) << "a raised defence reads the 70 entry";
  EXPECT_EQ(bits(FUN_00301880(party, 2)), 0x3F99999Au) << "a lowered evasion reads the 120 entry";
  EXPECT_EQ(FUN_00301880(party, 1), 1.0f);
  EXPECT_EQ(FUN_00301880(party, 4), 1.0f);
  EXPECT_EQ(FUN_00301880(party, 19), 1.9f);
  EXPECT_EQ(FUN_00301880(party, 20), 1.0f);
  EXPECT_EQ(FUN_00301880(party, 7), 1.0f);
  EXPECT_EQ(FUN_00301880(party, 21), 1.0f);

  DatUnit* enemy = enemy_unit(3);
  apply(enemy, 0x8 | 0x800 | 0x100 | 0x10);
  EXPECT_EQ(bits(FUN_00301880(enemy, 1)), bits(std::bit_cast<float>(0x3F19999Au) * 1.9f)) << "enemy column A, 60";
  EXPECT_EQ(bits(FUN_00301880(enemy, 4)), 0x3FC00000u) << "enemy column B, 150";
  EXPECT_EQ(bits(FUN_00301880(enemy, 2)), 0x3F000000u) << "a raised evasion reads the 50 entry";
  EXPECT_EQ(FUN_00301880(enemy, 0), 1.0f);
}

TEST_F(DatBuffTest, BuffsAgeByTheUnitsTurnsAndExpireLowestFirst) {
  // Set during the unit's own turn: its turn ends, then turn starts follow.
  apply(party, 0x1000000 | 0x40 | 0x4000000);
  end_turn(party);
  EXPECT_EQ(datCalcFindExpiredBuff(party), 9) << "buff 9 at the next turn start";
  datCalcClearBuff(party, 9);
  EXPECT_EQ(datCalcFindExpiredBuff(party), 0xFF);
  end_turn(party);
  EXPECT_EQ(datCalcFindExpiredBuff(party), 0xFF);
  end_turn(party);
  EXPECT_EQ(datCalcFindExpiredBuff(party), 3) << "buff 3 at the third turn start";
  datCalcClearBuff(party, 3);
  for (int i = 0; i < 20; ++i) end_turn(party);
  EXPECT_EQ(datCalcFindExpiredBuff(party), 0xFF) << "buff 11 never expires";
  EXPECT_EQ(turns(party, 11), 15) << "counters stop at 15";
  EXPECT_EQ(turns(party, 3), 0) << "inactive buffs do not age";

  // A lower-numbered expired buff is reported before a higher one.
  clear(party);
  apply(party, 0x800000 | 0x4);
  for (int i = 0; i < 3; ++i) end_turn(party);
  EXPECT_EQ(datCalcFindExpiredBuff(party), 1);
}

TEST_F(DatBuffTest, TheClearQueueTakesEffectOnlyWhenApplied) {
  apply(party, 0x10000 | 0x20000 | 0x400 | 0x1);
  set_queue(party, (1u << 17) | (1u << 19));
  datCalcClearBuffQueue(party);
  EXPECT_EQ(queue(party), 0u);
  EXPECT_EQ(active(party), (1u << 0) | (1u << 17) | (1u << 18) | (1u << 19)) << "emptying clears nothing";
  set_queue(party, (1u << 17) | (1u << 19) | (1u << 0));
  datCalcApplyBuffClearQueue(party);
  EXPECT_EQ(queue(party), 0u);
  EXPECT_EQ(active(party), 1u << 18);
  EXPECT_EQ(datCalcGetBuffLevel(party, 0), 0);

  apply(party, 0x1 | 0x4000);
  datCalcClearAllBuffs(qz_h2g(party));
  EXPECT_EQ(active(party), 0u);
  for (int b = 0; b < 9; ++b) EXPECT_EQ(raw(party, kDatUnitBuffLevels + b), 0) << b;
}

}  // namespace
