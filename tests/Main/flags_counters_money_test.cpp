// Event flags, auxiliary counters, money, the calendar words, the option defaults and the
// Semblan-stock capacity bits.
#include <gmock/gmock.h>

#include "Event/evt_flags.h"
#include "dat_fixture.h"

namespace {

using namespace dat_test;
using ::testing::HasSubstr;
using Runs = std::vector<std::pair<GuestAddress, GuestAddress>>;

// The area holds 5632 flags in 704 bytes (0x2C0), so it ends exactly where the counters at kAux
// begin.
constexpr GuestAddress kFlags = 0x83A21C;
constexpr GuestAddress kAux = 0x83A4DC;

TEST_F(DatTest, AFlagAtEachBoundIsSetReadAndClearedInItsOwnBitOnly) {
  datClearFlagAll();
  // The list takes both ends of the area and both sides of a word boundary, 31 and 32.
  for (int32_t n : {0, 31, 32, 387, 2575, 5631}) {
    const auto before = snapshot();
    // Any nonzero value sets the flag, and it reads back as 1 rather than 7.
    datSetFlag(n, 7);
    EXPECT_EQ(datGetFlag(n), 1) << n;
    // Flag 387 is bit 3 of byte 48, so that byte must become 8. The comparison with a single bit
    // relies on all flags having been cleared first.
    const GuestAddress byte = kFlags + GuestAddress(n / 8);
    EXPECT_EQ(changed(before), (Runs{{byte, byte}})) << n;
    EXPECT_EQ(*qz_guest_ptr<uint8_t>(byte), 1u << (n % 8)) << n;
    datSetFlag(n, 0);
    EXPECT_EQ(datGetFlag(n), 0) << n;
    EXPECT_TRUE(changed(before).empty()) << n;
  }
}

TEST_F(DatTest, AFlagNumberOutsideTheAreaIsReportedAndChangesNothing) {
  // 5632 is the first number past the area and 5663 the last bit of the word after it; the rest
  // are negative or far too large.
  for (int32_t n : {5632, 5663, -1, 0x7FFFFFFF, int32_t(0x80000000)}) {
    const auto before = snapshot();
    ::testing::internal::CaptureStderr();
    datSetFlag(n, 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "jqpc: dat: flag " + std::to_string(n) + " is outside 0..5631; nothing set\n");
    EXPECT_TRUE(changed(before).empty()) << n;
    EXPECT_EQ(datGetFlag(n), 0) << n;
  }
}

TEST_F(DatTest, ClearingAllFlagsClearsTheFlagAreaAndNoOtherByte) {
  // Each byte holds the nonzero pattern, so every byte that gets cleared shows up as a change.
  const auto before = snapshot();
  datClearFlagAll();
  EXPECT_EQ(changed(before), (Runs{{kFlags, kFlags + 703}}));
  for (int32_t n = 0; n < 5632; n += 97) EXPECT_EQ(datGetFlag(n), 0);
}

TEST_F(DatTest, Flag4982PrintsHitOnEverySetAndClear) {
  ::testing::internal::CaptureStdout();
  datSetFlag(4982, 1);
  datSetFlag(4982, 0);
  datSetFlag(4981, 1);
  // Pushes out text the C library may still hold in its buffer before the capture is read. Flag
  // 4981 must add nothing to it.
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "hit \nhit \n");
  EXPECT_EQ(datGetFlag(4982), 0);
}

TEST_F(DatTest, TheEventHelpersWrapSetClearAndTest) {
  datClearFlagAll();
  datSetFlagOn(1000);
  EXPECT_EQ(datIsFlagSet(1000), 1);
  EXPECT_EQ(datGetFlag(1000), 1);
  datClearFlag(1000);
  EXPECT_EQ(datIsFlagSet(1000), 0);
  ::testing::internal::CaptureStderr();
  // The report is the store's own, so the helper passes the number on unchecked and leaves the
  // range test to datSetFlag.
  datSetFlagOn(6000);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("flag 6000 is outside"));
  EXPECT_EQ(datIsFlagSet(6000), 0);
}

TEST_F(DatTest, CountersZeroToOneTwentySevenAreKeptAndClearingSparesTheLast) {
  datSetAuxData(0, -5);
  datSetAuxData(127, 0x12345678);
  EXPECT_EQ(datGetAuxData(0), -5);
  EXPECT_EQ(datGetAuxData(127), 0x12345678);
  // The copy is taken after the two writes, so only the clearing is measured. Counter 0 holds -5,
  // whose four bytes are all nonzero, so its clearing is fully visible.
  const auto before = snapshot();
  datClearAuxData();
  // Clearing covers 127 counters of four bytes, offsets 0 to 507, and stops before counter 127.
  EXPECT_EQ(changed(before), (Runs{{kAux, kAux + 127 * 4 - 1}}));
  EXPECT_EQ(datGetAuxData(0), 0);
  EXPECT_EQ(datGetAuxData(126), 0);
  EXPECT_EQ(datGetAuxData(127), 0x12345678);
}

TEST_F(DatTest, ACounterNumberOutsideTheCountersIsReportedAndNeitherWrittenNorRead) {
  // Gives money a known value, checked again at the end once every out-of-range number has been
  // tried.
  datSetMoney(1234);
  for (int32_t n : {128, 129, 200, -1}) {
    const auto before = snapshot();
    ::testing::internal::CaptureStderr();
    datSetAuxData(n, 99);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "jqpc: dat: aux counter " + std::to_string(n) + " is outside 0..127; nothing set\n");
    EXPECT_TRUE(changed(before).empty()) << n;
    ::testing::internal::CaptureStderr();
    // Reading reports a bad number as well, with its own message, and answers 0.
    EXPECT_EQ(datGetAuxData(n), 0);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("read as 0"));
  }
  EXPECT_EQ(datGetMoney(), 1234u);
}

TEST_F(DatTest, AddingMoneyClampsToTheRangeAndKeepsItsSignedWrap) {
  struct Case {
    uint32_t money;
    int32_t delta;
    uint32_t after;
  };
  // The sum is limited to 0..9999999: 20 + 9999990 is 10000010 and stops at 9999999, while 300 -
  // 500 stops at 0.
  const Case cases[] = {
      {300, -500, 0},           {300, -300, 0},
      {20, 9999990, 9999999},   {9999999, 1, 9999999},
      {100, 50, 150},           {0, 0, 0},
      // The sum is tested as signed: past 2^31 it reads as negative and stops at 0.
      {9999999, 0x7FFFFFFF, 0}, {5, int32_t(0x80000000), 0},
  };
  for (const Case& c : cases) {
    datSetMoney(c.money);
    // The call returns the amount after the limits are applied, the same value that is stored.
    EXPECT_EQ(datAddMoney(c.delta), c.after) << c.money << " " << c.delta;
    EXPECT_EQ(datGetMoney(), c.after);
  }
}

TEST_F(DatTest, TheRangeTestOfAMoneyChangeChangesNothing) {
  struct Case {
    uint32_t money;
    int32_t delta;
    int32_t result;
  };
  // The answer is 1 when the sum would pass 9999999, -1 when it would fall below 0, and 0 when it
  // fits: 1 + 9999999 gives 1, 10 - 11 gives -1.
  const Case cases[] = {{0, 10000000, 1}, {1, 9999998, 0}, {1, 9999999, 1}, {0, 9999999, 0},
                        {10, -10, 0},     {10, -11, -1},   {5000, -2000, 0}};
  for (const Case& c : cases) {
    datSetMoney(c.money);
    EXPECT_EQ(func_0016ea40(c.delta), c.result) << c.money << " " << c.delta;
    EXPECT_EQ(datGetMoney(), c.money);
  }
  // An amount above the range is stored as given (after the report).
  datSetMoney(12345678);
  EXPECT_EQ(datGetMoney(), 12345678u);
}

// Day 10 with a pending event (flag 2432, its record), a day record and flag 2444.
DatGameData& day_10_with_its_event_records() {
  datClearFlagAll();
  // The day is set before the records and flags are written, because a change of day clears them.
  // Clearing the flags comes before both for the same reason.
  datSetDaysSinceApr5(10);
  DatGameData& g = datGameData();
  std::memset(g.socialLink.pendingEvent, 0x11, 56);
  std::memset(g.socialLink.dayEvent, 0x22, 36);
  datSetFlag(2432, 1);
  datSetFlag(2444, 1);
  return g;
}

TEST_F(DatTest, SettingTheSameDayRecomputesTheDayFlagsOnly) {
  day_10_with_its_event_records();
  // The helper ran with weekday 3, so flag 2570 is set too. All eight day flags, 2568 to 2575,
  // share byte 321, and setting the day rebuilds them even when the day is unchanged.
  datSetFlag(2568, 1);  // a stale weekday flag
  outside().week_day = 0;
  outside().holiday = 1;
  const auto before = snapshot();
  datSetDaysSinceApr5(10);
  // Only flag word 80's day bits change: Sunday (2574) and holiday (2575) in, Monday (2568) out.
  EXPECT_EQ(changed(before), (Runs{{kFlags + 321, kFlags + 321}}));
  EXPECT_EQ(datGetFlag(2568), 0);
  EXPECT_EQ(datGetFlag(2574), 1);
  EXPECT_EQ(datGetFlag(2575), 1);
  EXPECT_EQ(datGetFlag(2432), 1);
  EXPECT_EQ(datGetFlag(2444), 1);
}

TEST_F(DatTest, AnotherDayClearsThePendingEventAndTheDayRecord) {
  DatGameData& g = day_10_with_its_event_records();
  // A neighbour of 2432 that must survive, showing that the change of day clears single flags and
  // not a whole range.
  datSetFlag(2433, 1);
  datSetDaysSinceApr5(11);
  EXPECT_EQ(datGetDaysSinceApr5(), 11);
  EXPECT_EQ(datGetFlag(2432), 0);
  EXPECT_EQ(datGetFlag(2444), 0);
  EXPECT_EQ(datGetFlag(2433), 1);
  EXPECT_EQ(std::vector<uint8_t>(g.socialLink.pendingEvent, g.socialLink.pendingEvent + 56), std::vector<uint8_t>(56, 0));
  EXPECT_EQ(std::vector<uint8_t>(g.socialLink.dayEvent, g.socialLink.dayEvent + 36), std::vector<uint8_t>(36, 0));
  // The seen bytes between the two records are not touched.
  EXPECT_EQ(g.socialLink.seen[0], kPattern);
}

TEST_F(DatTest, EachWeekdaySetsItsOneFlagAndNoneForAnUnknownWeekday) {
  struct Case {
    int32_t week_day;
    int32_t flag;  // -1: none
  };
  // Weekdays 1 to 6 map to 2567 plus the weekday, and 0 goes to 2574 at the end. The holiday
  // answer stays 0 here, so 2575 must remain clear in each case.
  const Case cases[] = {{0, 2574}, {1, 2568}, {2, 2569}, {3, 2570}, {4, 2571},
                        {5, 2572}, {6, 2573}, {7, -1},   {-1, -1}};
  for (const Case& c : cases) {
    datClearFlagAll();
    outside().week_day = c.week_day;
    // Adding the weekday gives each case a different day, from 99 to 107.
    datSetDaysSinceApr5(100 + c.week_day);
    for (int32_t f = 2568; f <= 2575; ++f) EXPECT_EQ(datGetFlag(f), f == c.flag ? 1 : 0) << c.week_day << " " << f;
  }
}

TEST_F(DatTest, TheCalendarAndScenarioWordsKeepTheirWidths) {
  datSetDaysSinceApr5(int32_t(0xFFFF2345));  // only the low 16 bits are stored
  EXPECT_EQ(datGetDaysSinceApr5(), 0x2345);
  datSetDaysSinceApr5(-1);
  EXPECT_EQ(datGetDaysSinceApr5(), 0xFFFF);  // zero-extended; callers take it as i16
  // The time is kept in one byte, so 0x105 reads back as 5.
  datSetTime(0x105);
  EXPECT_EQ(datGetTime(), 5);
  datSetSkipToTarget(1);
  // The target day keeps 16 bits and the target time 8, so the higher bits given here are dropped.
  datSetDaysSkipTarget(0x10123);
  datSetTimeSkipTarget(0x208);
  EXPECT_EQ(datGetSkipToTarget(), 1u);
  EXPECT_EQ(datGetDaysSkipTarget(), 0x123);
  EXPECT_EQ(datGetTimeSkipTarget(), 8);
  // The three skip values lie side by side as a 32-bit, a 16-bit and an 8-bit field; the addresses
  // fix that layout.
  EXPECT_EQ(qz_guest_read32(0x8367A0), 1u);
  EXPECT_EQ(*qz_guest_ptr<uint16_t>(0x8367A4), 0x123);
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(0x8367A6), 8);
  datSetScenarioMode(1);
  EXPECT_EQ(qz_guest_read32(0x7CDFA4), 1u);
  EXPECT_EQ(datGetScenarioMode(), 1u);
  // This pair writes and reads the single 32-bit word at 0x83A6F8.
  func_0017d820(17);
  EXPECT_EQ(FUN_0017d810(), 17u);
  EXPECT_EQ(qz_guest_read32(0x83A6F8), 17u);
}

TEST_F(DatTest, TheDefaultOptionsAreSetAndTheStockHoldsSix) {
  const auto before = snapshot();
  datInitDefaultOptions();
  // Word 12: bits 3..9 become 0b0001011 (387, 388, 390 set); word 144: only bit 12 of 0, 1, 2, 12, 13.
  EXPECT_EQ(qz_guest_read32(kFlags + 48), (0xA5A5A5A5u & ~0x3F8u) | 0x58u);
  EXPECT_EQ(qz_guest_read32(kFlags + 576), (0xA5A5A5A5u & ~0x3007u) | 0x1000u);
  // Only the two low bytes of each word differ: 0xA5A5 becomes 0xA45D in the first and 0x95A0 in
  // the second.
  EXPECT_EQ(changed(before), (Runs{{kFlags + 48, kFlags + 49}, {kFlags + 576, kFlags + 577}}));
  for (int32_t f = 387; f <= 393; ++f) EXPECT_EQ(datGetFlag(f), f == 387 || f == 388 || f == 390) << f;
  EXPECT_EQ(datSemblanGetHeroStockCapacity(), 6);
}

TEST_F(DatTest, EachCapacityLevelGivesItsStockSize) {
  const int32_t sizes[] = {4, 6, 8, 9, 10, 12};
  for (int32_t level = 0; level <= 5; ++level) {
    // Starting with every bit set shows that a level also clears the capacity bits it does not
    // use, and lets the next check see any other bit that was lost.
    qz_guest_write32(kFlags + 576, 0xFFFFFFFF);
    func_001754a0(level);
    EXPECT_EQ(datSemblanGetHeroStockCapacity(), sizes[level]) << level;
    // The five capacity bits are forced to 1 on the left, so only the remaining 27 are compared.
    EXPECT_EQ(qz_guest_read32(kFlags + 576) | 0x3007u, 0xFFFFFFFFu) << level;  // other bits kept
  }
  // 0x10006 is 6 in its low 16 bits and so is also out of range. Each of these levels ends with
  // the size of level 0, even though all five capacity bits were set beforehand.
  for (int32_t level : {6, -1, 0x10000 + 6}) {
    qz_guest_write32(kFlags + 576, 0x3007);
    func_001754a0(level);
    EXPECT_EQ(datSemblanGetHeroStockCapacity(), 4) << level;
  }
  // A level outside 0..5 as 16 bits only: 0x10003 is level 3.
  func_001754a0(0x10003);
  EXPECT_EQ(datSemblanGetHeroStockCapacity(), 9);
}

}  // namespace
