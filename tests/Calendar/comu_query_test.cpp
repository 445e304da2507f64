// The social-link operations over the data store: the morning decay of the reversal timers, the
// call flags, the Semblans a link unlocks, the day-offer lookup and the tables' date tests. The
// link state, the static Semblan rows and the tables are planted in guest memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Calendar/calendar.h"
#include "Calendar/comu_table.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Main/g_data_comu.h"
#include "platform/runtime/guest_memory.h"

namespace {

constexpr GuestAddress kSemblanRows = 0x1700000;
constexpr GuestAddress kDayRows = 0x1710000;
constexpr GuestAddress kPlaceBytes = 0x1720000;
int gAsserts = 0;
void put8(GuestAddress a, int v) { *qz_guest_ptr<uint8_t>(a) = static_cast<uint8_t>(v); }
void count_assert(const char*, int) { ++gAsserts; }

class ComuQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    datInitSocialLink();
    datClearFlagAll();
    gAsserts = 0;
    Q_AssertObserve(count_assert);
    qz_guest_write32(kDatSemblanBaseRowsWord, kSemblanRows);
  }
  void TearDown() override { Q_AssertObserve(nullptr); }
  static uint8_t* block() { return reinterpret_cast<uint8_t*>(&datGameData().socialLink); }
  static void link(int32_t l, int8_t rank, int16_t days) {
    block()[dat_comu::kRank + l] = static_cast<uint8_t>(rank);
    std::memcpy(block() + dat_comu::kDaysToReverse + 2 * l, &days, 2);
  }
  static int16_t days(int32_t l) { return static_cast<int16_t>(datGetSocialLinkDaysToReverse(l)); }
  static void semblan(int32_t id, uint8_t arcana, uint8_t level, uint16_t flags = 0) {
    uint8_t* r = qz_guest_ptr<uint8_t>(kSemblanRows + 14 * id);
    std::memcpy(r, &flags, 2);
    r[2] = arcana, r[3] = level;
  }
  static std::vector<uint16_t> list(int32_t l) {
    int32_t n = -1;
    const uint16_t* ids = qz_guest_ptr<uint16_t>(FUN_003bee80(l, &n));
    return std::vector<uint16_t>(ids, ids + (n < 0 ? 0 : n));
  }
};

TEST_F(ComuQuery, TheMorningDecayCountsDownFormedLinksAndReversesThoseThatReachZero) {
  link(0, 3, 5);
  link(1, 3, 1);
  link(2, 10, 5);
  link(3, 3, 5), datSetFlag(2336 + 3, 1);  // reversed in the second state
  link(4, 3, 5), datSetFlag(2368 + 4, 1);  // broken
  link(5, 0, 5);
  link(6, 2, 1500);  // a counter above 999 never counts down
  link(7, 9, 1);     // the rank below the top still counts down and reverses
  FUN_003bdde0();
  EXPECT_EQ(days(0), 4);
  EXPECT_EQ(days(1), 0);
  EXPECT_TRUE(datGetFlag(2304 + 1)) << "reversed the same morning";
  EXPECT_FALSE(datGetFlag(2304 + 0));
  for (int32_t l : {2, 3, 4, 5}) EXPECT_EQ(days(l), 5) << l;
  EXPECT_EQ(days(6), 1500);
  EXPECT_FALSE(datGetFlag(2304 + 6));
  EXPECT_EQ(days(7), 0);
  EXPECT_TRUE(datGetFlag(2304 + 7));
}

TEST_F(ComuQuery, CallFlagsAreEventFlagsFrom2512AndAnInvalidLinkTouchesNone) {
  FUN_003beb70(4);
  FUN_003beb70(29);
  EXPECT_TRUE(datGetFlag(2516));
  EXPECT_TRUE(datGetFlag(2541));
  EXPECT_EQ(FUN_003bebd0(4), 1);
  EXPECT_EQ(FUN_003bebd0(5), 0);
  datSetFlag(2542, 0);
  FUN_003beb70(30);
  EXPECT_FALSE(datGetFlag(2542));
  EXPECT_EQ(FUN_003bebd0(-1), 0);
  EXPECT_EQ(gAsserts, 2);
  datSetFlag(2511, 1), datSetFlag(2542, 1);
  FUN_003bec50();
  EXPECT_EQ(FUN_003bebd0(4) + FUN_003bebd0(29), 0);
  EXPECT_TRUE(datGetFlag(2511) && datGetFlag(2542)) << "only the thirty call flags are cleared";
}

TEST_F(ComuQuery, TheSemblanListHoldsTheArcanasSemblansUpToTheHerosLevelAndTheNextOneAboveSortedByLevel) {
  put8(kDatLinkArcanaTable + 2, 5);
  link(2, 4, 20);
  datSetExp(1, 1368);  // hero level 9
  semblan(10, 5, 8);
  semblan(11, 5, 3);
  semblan(12, 5, 12);
  semblan(13, 5, 11);
  semblan(14, 5, 11);        // as low as 13, later: 13 stays
  semblan(15, 5, 2, 0x08);   // never listed
  semblan(16, 5, 4, 0x40);   // listed at rank 10 only
  semblan(17, 6, 1);         // another arcana
  semblan(200, 5, 9, 0x10);  // never listed
  EXPECT_EQ(list(2), (std::vector<uint16_t>{11, 10, 13}));
  link(2, 10, 20);
  EXPECT_EQ(list(2), (std::vector<uint16_t>{11, 16, 10, 13}));
  datSetExp(1, 0);  // level 1: nothing at or below, only the lowest above
  EXPECT_EQ(list(2), (std::vector<uint16_t>{11}));
  EXPECT_EQ(gAsserts, 0);
  put8(kDatLinkArcanaTable + 2, 9);  // no Semblan of the arcana at all
  EXPECT_EQ(list(2), std::vector<uint16_t>{});
  EXPECT_EQ(gAsserts, 1);
  // Seventeen at or below the hero's level: fifteen are kept, then the one above.
  put8(kDatLinkArcanaTable + 2, 7);
  datSetExp(1, 1368);
  for (int32_t id = 30; id < 47; ++id) semblan(id, 7, static_cast<uint8_t>(47 - id > 9 ? 9 : 47 - id));
  semblan(47, 7, 30);
  const std::vector<uint16_t> full = list(2);
  ASSERT_EQ(full.size(), 16u);
  EXPECT_EQ(full.back(), 47);
  for (size_t k = 1; k < full.size(); ++k)
    EXPECT_LE(qz_guest_ptr<uint8_t>(kSemblanRows + 14 * full[k - 1])[3],
              qz_guest_ptr<uint8_t>(kSemblanRows + 14 * full[k])[3]);
}

TEST_F(ComuQuery, DateRangesWrapPastDecemberAndTableDatesMayBeConditions) {
  const struct {
    int32_t month, day, m1, d1, m2, d2, in;
  } cases[] = {{5, 20, 5, 3, 5, 10, 0},   {5, 3, 5, 3, 5, 10, 1},     {5, 10, 5, 3, 5, 10, 1},
               {5, 2, 5, 3, 5, 10, 0},    {1, 5, 12, 20, 1, 10, 1},   {12, 25, 12, 20, 1, 10, 1},
               {1, 15, 12, 20, 1, 10, 0}, {12, 19, 12, 20, 1, 10, 0}, {6, 1, 12, 20, 1, 10, 0},
               {4, 30, 4, 6, 6, 2, 1},    {6, 3, 4, 6, 6, 2, 0},      {4, 5, 4, 6, 6, 2, 0},
               {7, 9, 7, 20, 7, 10, 0},   {7, 15, 7, 20, 7, 10, 0},   {8, 1, 7, 20, 7, 10, 1},
               {1, 10, 12, 20, 1, 10, 1}, {1, 11, 12, 20, 1, 10, 0},  {12, 20, 12, 20, 1, 10, 1},
               {7, 20, 7, 20, 7, 10, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(FUN_003bf270(c.month, c.day, c.m1, c.d1, c.m2, c.d2), c.in)
        << c.month << "/" << c.day << " in " << c.m1 << "/" << c.d1 << ".." << c.m2 << "/" << c.d2;
  EXPECT_EQ(FUN_003bf200(6, 14, 6, 14), 1);
  EXPECT_EQ(FUN_003bf200(6, 14, 6, 15), 0);
  // A condition code goes to the calendar, which tests it against today: one weekday code of seven holds.
  int met = 0;
  for (int32_t code = 1; code <= 7; ++code) met += FUN_003bf200(6, 14, 255, code);
  EXPECT_EQ(met, 1);
}

TEST_F(ComuQuery, DayOffersPlacesAndSceneBytesComeFromTheirTables) {
  int32_t index = -7;
  EXPECT_EQ(FUN_003beab0(4, 12, &index), 0);  // no table loaded
  EXPECT_EQ(index, -7);
  qz_guest_write32(kComuDayEventRowsWord, kDayRows);
  for (int32_t n : {5, 9}) put8(kDayRows + 32 * n, 4), put8(kDayRows + 32 * n + 1, 12);
  put8(kDayRows + 32 * 63, 8), put8(kDayRows + 32 * 63 + 1, 1);
  EXPECT_EQ(FUN_003beab0(4, 12, &index), 1);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(FUN_003beab0(8, 1, &index), 1);
  EXPECT_EQ(index, 63);
  EXPECT_EQ(FUN_003beab0(4, 13, &index), 0);
  EXPECT_EQ(FUN_003bdfc0(3), 0);  // table 127 absent
  qz_guest_write32(kComuTableAddressWords + 4 * 127, kPlaceBytes);
  for (int32_t l = 0; l < 30; ++l) put8(kPlaceBytes + l, static_cast<uint8_t>(40 + l));
  EXPECT_EQ(FUN_003bdfc0(3), 43);
  EXPECT_EQ(FUN_003bdfc0(30), 0);
  uint8_t record[56] = {};
  for (int k = 0; k < 4; ++k) record[30 + 6 * k] = static_cast<uint8_t>(11 * (k + 1));
  EXPECT_EQ(FUN_003bea20(0, record) + FUN_003bea20(3, record), 11 + 44);
  EXPECT_EQ(FUN_003bea20(4, record), 0);
}

}  // namespace
