// Social links: ranks and flags, points, reversal and its countdown, counters and dates, the
// pending-event and invitation records, the date list, due day events and the static data.
#include <array>
#include <cstring>

#include "Main/dat.h"
#include "comu_fixture.h"

namespace {

using namespace comu_test;
using namespace dat_comu;

// Exercises the 30 social links through their accessors and checks the outcome in two places: the
// event flags, read with flag(), and the raw words of the social link block, read with at(). In
// the first two flag groups each link owns 32 consecutive numbers, with the granted ranks 16 above
// the point ranks; the other three groups have one flag per link. Gaining points only raises the
// flag of the next rank, and a separate grant call then raises the level. Invitations fill a
// record in the block and also append to a date list of 256 entries.
constexpr int kFlagPoints = 1024, kGranted = 1040, kReversed = 2304, kSecond = 2336, kThird = 2368;

// Returns the indexes of the rank flags that are on. Index k stands for rank k + 1, so rank 3
// reads as {0, 1, 2}. The caller picks the group through the base.
std::vector<int> rank_flags(int base, int link) {
  std::vector<int> on;
  for (int k = 0; k < 10; ++k)
    if (datGetFlag(base + 32 * link + k)) on.push_back(k);
  return on;
}

using SocialLinks = ComuTest;

TEST_F(SocialLinks, SettingARankGivesItsFlagsPointsDaysAndCounter) {
  const int n = 4;
  // Sets all ten flags first, so that a call which only switched flags on would leave 3 to 9
  // behind and fail.
  for (int k = 0; k < 10; ++k) datSetFlag(kFlagPoints + 32 * n + k, 1);  // stale flags above the rank
  datGameData().socialLink.links[kEventCounter + n] = 7;
  datSetSocialLinkLevel(n, 3);
  EXPECT_EQ(datGetSocialLinkLevel(n), 3);
  EXPECT_EQ(rank_flags(kFlagPoints, n), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(rank_flags(kGranted, n), (std::vector<int>{0, 1, 2}));
  // The row of totals starts at rank 2, so rank r uses index r - 2: rank 3 reads index 1 and rank
  // 10 reads index 8, the last one.
  EXPECT_EQ(at<uint32_t>(kPoints, n), static_cast<uint32_t>(threshold(n, 1)));
  EXPECT_EQ(datGetSocialLinkDaysToReverse(n), default_days(n));
  EXPECT_EQ(func_0016dd20(n), 0);
  EXPECT_EQ(FUN_00172660(n), 0);
  // Ranks 0 and 1 start with no points; rank 10 with the last total.
  datSetSocialLinkLevel(n, 1);
  EXPECT_EQ(at<uint32_t>(kPoints, n), 0u);
  datSetSocialLinkLevel(n, 10);
  EXPECT_EQ(at<uint32_t>(kPoints, n), static_cast<uint32_t>(threshold(n, 8)));
  EXPECT_EQ(rank_flags(kGranted, n).size(), 10u);
}

TEST_F(SocialLinks, ARankAboveTenIsStoredButTakesNoPointsPastTheRow) {
  // Mend: rank 11 would read the word after the 9-entry row (the next link's first total); it
  // takes the last total of its own row.
  datSetSocialLinkLevel(2, 11);
  EXPECT_EQ(datGetSocialLinkLevel(2), 11);
  EXPECT_EQ(at<uint32_t>(kPoints, 2), static_cast<uint32_t>(threshold(2, 8)));
}

TEST_F(SocialLinks, FormingALinkStartsItAtRankOneOnlyWhenItIsNotFormed) {
  datSetSocialLinkLevel(5, 4);
  auto before = snapshot();
  // The link already has rank 4, so forming it again must not touch a single byte, its points and
  // day count included.
  func_0016dfb0(5);
  EXPECT_TRUE(changed(before).empty());

  // A reversed link of rank 0 in the third state, with a reversal count.
  const int n = 6;
  datSetFlag(kReversed + n, 1);
  datSetFlag(kThird + n, 1);
  // The block is addressed in bytes and this count takes two of them per link, hence 2 * n.
  // Writing the low byte is enough for a small value.
  datGameData().socialLink.links[kReversalCount + 2 * n] = 5;
  datGameData().socialLink.links[kDaysToReverse + 2 * n] = 0;
  // A leftover flag for rank 5. Forming the link must clear it and leave just the first flag in
  // both groups.
  datSetFlag(kFlagPoints + 32 * n + 4, 1);
  func_0016dfb0(n);
  EXPECT_EQ(datGetSocialLinkLevel(n), 1);
  EXPECT_EQ(at<uint32_t>(kPoints, n), 0u);
  EXPECT_EQ(datGetSocialLinkDaysToReverse(n), default_days(n));
  EXPECT_FALSE(flag(kReversed + n));
  EXPECT_FALSE(flag(kThird + n));
  EXPECT_EQ(at<uint16_t>(kReversalCount, n), 0);
  EXPECT_EQ(rank_flags(kFlagPoints, n), (std::vector<int>{0}));
  EXPECT_EQ(rank_flags(kGranted, n), (std::vector<int>{0}));
  EXPECT_EQ(datSocialLinkLevelIsNotZero(n), 1);
}

TEST_F(SocialLinks, PointsStopAtTheNextRanksTotalAndRaiseThePendingRank) {
  const int n = 8;
  datSetSocialLinkLevel(n, 2);
  const auto start = at<uint32_t>(kPoints, n);  // the total of rank 2
  datAddSocialLinkExp(n, 10);
  EXPECT_EQ(at<uint32_t>(kPoints, n), start + 10);
  EXPECT_EQ(FUN_00172660(n), 0);
  // 5000 is far more than needed. The points stop at the total of rank 3 and the excess is lost.
  datAddSocialLinkExp(n, 5000);
  EXPECT_EQ(at<uint32_t>(kPoints, n), static_cast<uint32_t>(threshold(n, 1)));
  // Flag index 2 stands for rank 3. Being on in this group while the level is still 2 is what
  // makes the rank pending.
  EXPECT_TRUE(flag(kFlagPoints + 32 * n + 2));
  EXPECT_EQ(datGetSocialLinkLevel(n), 2);  // the rank waits for the grant
  EXPECT_EQ(FUN_00172660(n), 1);
  // Grants the pending rank: the level moves to 3 and nothing is pending any more. Without this
  // call the level would stay at 2.
  FUN_001725a0(n);
  EXPECT_EQ(datGetSocialLinkLevel(n), 3);
  EXPECT_EQ(FUN_00172660(n), 0);
  FUN_001725a0(n);  // nothing pending: nothing changes
  EXPECT_EQ(datGetSocialLinkLevel(n), 3);

  // Ranks 0 and 10 take no points.
  for (int rank : {0, 10}) {
    // The rank is set before the snapshot, because setting it writes to the block itself.
    datSetSocialLinkLevel(n, rank);
    const auto before = snapshot();
    datAddSocialLinkExp(n, 50);
    EXPECT_TRUE(changed(before).empty()) << rank;
  }
}

TEST_F(SocialLinks, TheHerosSemblanOfTheArcanaMultipliesThePointsTruncated) {
  const int n = 3;  // arcana 4
  datSetSocialLinkLevel(n, 1);
  // The arguments are slot, id, arcana and level. The arcana 4 matches that of link 3, which is
  // what brings in the factor.
  stock_semblan(2, 40, 4, 6);
  datAddSocialLinkExp(n, 7);  // 7 x 1.5 = 10.5
  EXPECT_EQ(at<uint32_t>(kPoints, n), 10u);
}

TEST_F(SocialLinks, TheHerosSemblanForALinkIsTheHighestLevelOfItsArcana) {
  int32_t id = -7;
  EXPECT_EQ(datFindHeroSemblanForSocialLink(3, &id), 0);
  // When nothing matches, the result is 0 and the output keeps the caller's value, so callers must
  // test the result before using the id.
  EXPECT_EQ(id, -7);
  stock_semblan(0, 50, 4, 0);  // level 0 never wins
  EXPECT_EQ(datFindHeroSemblanForSocialLink(3, &id), 0);
  stock_semblan(1, 51, 4, 9);
  stock_semblan(2, 52, 5, 30);  // another arcana
  stock_semblan(3, 53, 4, 9);   // the same level: the earlier slot stays
  stock_semblan(4, 54, 4, 12);
  datGameData().stock[4].flags = 0;  // not valid
  // Slot 1 wins with level 9. Slot 2 has another arcana, slot 3 only ties, and slot 4 would win
  // with level 12 but its flags are 0.
  EXPECT_EQ(datFindHeroSemblanForSocialLink(3, &id), 1);
  EXPECT_EQ(id, 51);
  stock_semblan(5, 55, 4, 10);
  // A later slot does replace the choice when its level is strictly higher, here 10 against 9.
  EXPECT_EQ(datFindHeroSemblanForSocialLink(3, &id), 1);
  EXPECT_EQ(id, 55);
  // A negative arcana matches nothing.
  *qz_guest_ptr<int8_t>(kDatLinkArcanaTable + 9) = -1;
  stock_semblan(6, 56, -1, 40);
  EXPECT_EQ(datFindHeroSemblanForSocialLink(9, &id), 0);
}

TEST_F(SocialLinks, FindingALinkByArcanaTakesTheHighestRankAndTheLowerIdOnTies) {
  // Gives three links the same otherwise unused arcana, so that only rank and id can decide
  // between them.
  for (int link : {4, 9, 15}) *qz_guest_ptr<int8_t>(kDatLinkArcanaTable + link) = 40;
  EXPECT_EQ(datFindSocialLinkByArcana(40), 4);  // rank 0 counts
  datSetSocialLinkLevel(9, 3);
  datSetSocialLinkLevel(15, 3);
  EXPECT_EQ(datFindSocialLinkByArcana(40), 9);
  datSetSocialLinkLevel(15, 4);
  EXPECT_EQ(datFindSocialLinkByArcana(40), 15);
  // With no match the result is 65535, which is -1 read as an unsigned 16-bit value, and not a
  // link number.
  EXPECT_EQ(datFindSocialLinkByArcana(99), 65535);
}

TEST_F(SocialLinks, ReversalCountsOnceAndStopsAtThirtyTwo) {
  const int n = 11;
  datSetSocialLinkLevel(n, 3);
  // Reversing a link does four things: it sets the link's flag and flag 2439, puts the day count
  // to 0 and adds one to the reversal count.
  datSetSocialLinkReversedFlag(n, 1);
  EXPECT_TRUE(flag(kReversed + n));
  EXPECT_TRUE(flag(2439));
  EXPECT_EQ(datGetSocialLinkDaysToReverse(n), 0);
  EXPECT_EQ(at<uint16_t>(kReversalCount, n), 1);
  // Cleared by hand, so that the check below shows the repeated call setting it again.
  datSetFlag(2439, 0);
  datSetSocialLinkReversedFlag(n, 1);  // already reversed: only flag 2439
  EXPECT_EQ(at<uint16_t>(kReversalCount, n), 1);
  EXPECT_TRUE(flag(2439));
  datSetSocialLinkReversedFlag(n, 0);
  EXPECT_FALSE(flag(kReversed + n));
  EXPECT_EQ(datGetSocialLinkDaysToReverse(n), default_days(n));
  // The count stands at 1, and forty more full reversals would make 41; it stops at 32. The direct
  // increment and the direct setter below respect the same limit.
  for (int i = 0; i < 40; ++i) {
    datSetSocialLinkReversedFlag(n, 1);
    datSetSocialLinkReversedFlag(n, 0);
  }
  EXPECT_EQ(at<uint16_t>(kReversalCount, n), 32);
  FUN_001718b0(n);
  EXPECT_EQ(at<uint16_t>(kReversalCount, n), 32);
  FUN_00171e90(n, 7);
  EXPECT_EQ(at<uint16_t>(kReversalCount, n), 7);
  FUN_00171e90(n, 500);
  EXPECT_EQ(at<uint16_t>(kReversalCount, n), 32);
}

TEST_F(SocialLinks, TheSecondAndThirdStates) {
  const int n = 12;
  datSetSocialLinkLevel(n, 2);
  // The day is stored when the second state begins, so it has to be set before the call.
  datSetDaysSinceApr5(77);
  EXPECT_EQ(FUN_001717c0(n), 0);
  FUN_00171f50(n, 1);
  EXPECT_TRUE(flag(kSecond + n));
  // Entering the second state counts as a reversal too.
  EXPECT_EQ(at<uint16_t>(kReversalCount, n), 1);
  int16_t day = 0;
  datGameData().socialLink.links[kLinkWord422 + 2 * n] = 0x34;
  // Returns the link's separate word and writes the stored day through the pointer.
  EXPECT_EQ(FUN_001720c0(n, &day), 0x34);
  EXPECT_EQ(day, 77);
  EXPECT_EQ(FUN_001717c0(n), 1);
  datSetDaysSinceApr5(90);
  FUN_00171f50(n, 1);  // already set: no second count, no new day
  EXPECT_EQ(at<uint16_t>(kReversalCount, n), 1);
  EXPECT_EQ(at<int16_t>(kSecondReversalDay, n), 77);
  // For this argument just 1 switches the state on; 2 switches it off.
  FUN_00171f50(n, 2);
  EXPECT_FALSE(flag(kSecond + n));

  FUN_00172200(n, 1);
  EXPECT_TRUE(flag(kThird + n));
  EXPECT_TRUE(flag(2440));
  EXPECT_EQ(FUN_00172160(n), 1);
  // Reversed on top of the third state, so that the next call can show that leaving the third
  // state also ends the reversal and restores the default day count.
  datSetSocialLinkReversedFlag(n, 1);
  FUN_00172200(n, 0);
  EXPECT_FALSE(flag(kThird + n));
  EXPECT_FALSE(flag(kReversed + n));
  EXPECT_EQ(datGetSocialLinkDaysToReverse(n), default_days(n));
  for (int f = 2439; f <= 2443; ++f) datSetFlag(f, 1);
  FUN_001727e0();
  for (int f = 2439; f <= 2443; ++f) EXPECT_FALSE(flag(f)) << f;
}

TEST_F(SocialLinks, TheCountdownNeverGoesBelowZeroAndStopsAtOneForAPendingInvitation) {
  struct Case {
    int16_t days;
    int rank;
    int invitedLink;  // -1: no invitation
    int32_t subtract;
    int expected;
  };
  const int n = 13;
  // A count of 1000 is never lowered, while 999 goes to 998. Ranks 0 and 10 do not count down. An
  // invitation from the same link sets the count to exactly 1, from 9 as well as from 0, and one
  // from link 14 has no effect on link 13. Without an invitation 1 - 3 stops at 0.
  const Case cases[] = {
      {1000, 3, -1, 5, 1000}, {5, 3, -1, 1, 4},  {1, 3, -1, 3, 0},  {5, 0, -1, 1, 5},  {5, 10, -1, 1, 5},
      {5, 3, n, 1, 1},        {1, 3, n, 1, 1},   {0, 3, n, 2, 1},   {9, 3, n, 1, 1},   {1, 3, 14, 1, 0},
      {999, 9, -1, 1, 998},
  };
  for (const Case& c : cases) {
    datSetSocialLinkLevel(n, c.rank);
    // Must follow the call that sets the rank, since that call writes the default day count. Both
    // bytes are copied because 1000 does not fit in one.
    std::memcpy(datGameData().socialLink.links + kDaysToReverse + 2 * n, &c.days, 2);
    // Removes the invitation left by the previous case, which would otherwise still hold the count
    // at 1.
    FUN_00172ae0();
    if (c.invitedLink >= 0) {
      // The first byte of an invitation record is the number of the inviting link.
      uint8_t record[56] = {static_cast<uint8_t>(c.invitedLink)};
      FUN_00172b80(5, 1, record, 0);
    }
    datSubtractSocialLinkDaysToReverse(n, c.subtract);
    EXPECT_EQ(static_cast<int16_t>(datGetSocialLinkDaysToReverse(n)), c.expected)
        << c.days << " rank " << c.rank << " invited " << c.invitedLink;
  }
}

TEST_F(SocialLinks, CountersAndStoredDays) {
  const int n = 2;
  // Values are cut to a signed byte and then limited to 0 to 9. 300 is 0x12C, its low byte is 44
  // and the result is 9; 0x1FF has the low byte 0xFF, which is -1, so the result is 0.
  const std::pair<int32_t, int> counters[] = {{-3, 0}, {4, 4}, {12, 9}, {300, 9}, {0x1FF, 0}};
  for (auto [value, expected] : counters) {
    func_0016e5f0(n, value);
    EXPECT_EQ(func_0016dd20(n), expected) << value;
  }
  // Raising needs a formed link and stops at 9.
  func_0016e5f0(n, 8);
  // The link has rank 0 here. Raising its counter prints a message instead, and the output is
  // captured to check the text.
  testing::internal::CaptureStdout();
  func_0016e670(n);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("no exist comu src/Main/g_data 1568"), std::string::npos) << out;
  EXPECT_EQ(func_0016dd20(n), 8);
  datSetSocialLinkLevel(n, 1);
  // Setting the rank reset the counter, so it is brought back to 8. The first raise then reaches 9
  // and the second has no effect.
  func_0016e5f0(n, 8);
  func_0016e670(n);
  func_0016e670(n);
  EXPECT_EQ(func_0016dd20(n), 9);

  // Stored days are limited to 0 to 360. 0x8005 is negative as a 16-bit value and therefore
  // becomes 0.
  const std::pair<int32_t, int> days[] = {{100, 100}, {400, 360}, {0x8005, 0}, {360, 360}};
  for (auto [value, expected] : days) {
    func_0016e7a0(n, value);
    EXPECT_EQ(at<uint16_t>(kStoredDay, n), expected) << value;
  }
  func_0016e7a0(n, 0);
  // A stored day of 0 counts as no day, so the result is 0 whatever today is. Otherwise it is
  // today minus the stored day: 50 - 40 = 10, and -5 when the stored day is still ahead.
  EXPECT_EQ(func_0016e850(n), 0);
  func_0016e7a0(n, 40);
  datSetDaysSinceApr5(50);
  EXPECT_EQ(func_0016e850(n), 10);
  datSetDaysSinceApr5(35);
  EXPECT_EQ(func_0016e850(n), -5);

  // Links past 29 change nothing.
  const auto before = snapshot();
  func_0016e5f0(30, 3);
  func_0016e670(31);
  func_0016e7a0(-1, 5);
  datAddSocialLinkExp(30, 5);
  datSetSocialLinkLevel(30, 4);
  EXPECT_TRUE(changed(before).empty());
}

TEST_F(SocialLinks, EightCountersStopAtTwoHundred) {
  // Fifty more raises than the limit allows. Valid indexes are 0 to 7; 8 and -1 change nothing,
  // and 8 reads as 0.
  for (int i = 0; i < 250; ++i) func_0016ddd0(7);
  EXPECT_EQ(func_0016de50(7), 200);
  func_0016ddd0(0);
  EXPECT_EQ(func_0016de50(0), 1);
  const auto before = snapshot();
  func_0016ddd0(8);
  func_0016ddd0(-1);
  EXPECT_TRUE(changed(before).empty());
  EXPECT_EQ(func_0016de50(8), 0);
}

TEST_F(SocialLinks, DateStampsOfTodayAndTheClubTable) {
  co().month = 6;
  co().day = 12;
  FUN_00172cc0(3);
  FUN_00172cc0(20);
  co().day = 13;
  FUN_00172cc0(7);
  co().day = 12;
  int32_t out[30] = {};
  // Collects the links stamped with today's date in ascending order. Link 7 was stamped on the
  // 13th, so with the day back at 12 it is left out.
  EXPECT_EQ(FUN_00172d70(out), 2);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 20);

  EXPECT_EQ(func_0016e190(0), 0);
  datSetSocialLinkLevel(14, 2);
  // With just link 14 formed, row 0 gives 3. Once link 13 is formed too it takes precedence and
  // the row gives 2.
  EXPECT_EQ(func_0016e190(0), 3);
  datSetSocialLinkLevel(13, 1);
  EXPECT_EQ(func_0016e190(0), 2);
  datSetSocialLinkLevel(18, 1);
  EXPECT_EQ(func_0016e190(1), 5);
  EXPECT_EQ(func_0016e190(2), 0);  // no such row
}

TEST_F(SocialLinks, ThePendingEventRecord) {
  uint8_t record[56];
  // Every byte is nonzero and different, so a byte that was not copied, or was copied to the wrong
  // place, shows up.
  for (int i = 0; i < 56; ++i) record[i] = static_cast<uint8_t>(i + 1);
  record[36] = 17;
  FUN_001728d0(record);
  EXPECT_EQ(datHasPendingComuEvent(), 1);
  const uint8_t* p = FUN_00172990();
  EXPECT_EQ(p, block() + kPendingEvent);
  EXPECT_EQ(std::memcmp(p, record, 16), 0);
  EXPECT_EQ(std::memcmp(p + 20, record + 20, 36), 0);
  // Bytes 16 to 19 are the one part not taken from the source.
  EXPECT_EQ(at<int32_t>(kPendingEvent + 16), 0);  // the mode word starts at 0
  EXPECT_EQ(FUN_00172a10(), 9);
  int32_t link = -1;
  EXPECT_EQ(FUN_001729d0(&link), 1);
  EXPECT_EQ(link, 17);
  EXPECT_EQ(FUN_00172a30(), 0);
  FUN_00172a20(1);
  EXPECT_EQ(FUN_00172a30(), 1);
  // 255 in byte 36 means that the event has no link. The call then returns 0 and leaves the output
  // at -1.
  block()[kPendingEvent + 36] = 255;
  link = -1;
  EXPECT_EQ(FUN_001729d0(&link), 0);
  EXPECT_EQ(link, -1);
  FUN_00172890();
  EXPECT_EQ(datHasPendingComuEvent(), 0);
  // The pointer leads into the block itself, so it shows the cleared record without being fetched
  // again.
  for (int i = 0; i < 56; ++i) EXPECT_EQ(p[i], 0) << i;

  datSetDaysSinceApr5(123);
  FUN_00172ab0(-4);
  EXPECT_EQ(block()[kSeenMark], 1);
  EXPECT_EQ(at<int16_t>(kSeenValue), -4);
  EXPECT_EQ(at<int16_t>(kSeenDay), 123);
  std::memset(FUN_00172e40(), 0x5A, 36);
  EXPECT_EQ(FUN_00172e40(), block() + kDayEvent);
  FUN_00172e10();
  for (int i = 0; i < 36; ++i) EXPECT_EQ(FUN_00172e40()[i], 0);

  // A first byte of 0 or 255 does not count as content by itself, but a nonzero byte 3 or 5 still
  // makes the record count. Byte 1 is not looked at: 9 there gives 0.
  const std::pair<std::vector<uint8_t>, int> small[] = {
      {{0, 0, 0, 0, 0, 0}, 0}, {{255, 0, 0, 0, 0, 0}, 0}, {{3, 0, 0, 0, 0, 0}, 1},
      {{255, 0, 0, 1, 0, 0}, 1}, {{0, 0, 0, 0, 0, 2}, 1}, {{0, 9, 0, 0, 0, 0}, 0},
  };
  for (const auto& [r, expected] : small) EXPECT_EQ(FUN_00172750(r.data()), expected) << int(r[0]);
}

// Reads the list up to the first entry whose month byte is 0. The index test comes first because a
// full list has no such entry, and the loop would otherwise read past it. An entry is month, day,
// link and value.
std::vector<std::array<uint8_t, 4>> dates() {
  std::vector<std::array<uint8_t, 4>> out;
  for (int i = 0; i < 256 && datGameData().dateList[4 * i]; ++i) {
    const uint8_t* e = datGameData().dateList + 4 * i;
    out.push_back({e[0], e[1], e[2], e[3]});
  }
  return out;
}

TEST_F(SocialLinks, AnInvitationIsStoredAndLoggedOnceAtTheEnd) {
  uint8_t a[56] = {4}, b[56] = {9};
  // Byte 30 of the record supplies the value of the date entry.
  a[30] = 21;
  b[30] = 22;
  // The entry is returned packed, with the month in the lowest byte: 0x15 is the value 21, then
  // link 4, day 3 and month 5.
  EXPECT_EQ(FUN_00172b80(5, 3, a, 99), 0x15040305u);
  FUN_00172b80(5, 4, b, 0);
  a[30] = 23;  // the same month, day and link with another value
  FUN_00172b80(5, 3, a, 0);
  // The older entry with the same month, day and link is removed and the new one is appended, so
  // link 9 now comes first and the value is 23.
  EXPECT_EQ(dates(), (std::vector<std::array<uint8_t, 4>>{{5, 4, 9, 22}, {5, 3, 4, 23}}));
  int16_t link = 0;
  EXPECT_EQ(FUN_00172c50(&link), block() + kInvitation);
  EXPECT_EQ(link, 4);
  EXPECT_EQ(block()[kInvitation + 30], 23);

  // Clears the invitation record alone; compare FUN_00172b20 below, which also takes the
  // invitation's date off the list.
  FUN_00172ae0();  // the date list stays
  EXPECT_EQ(FUN_00172c50(&link), nullptr);
  EXPECT_EQ(dates().size(), 2u);
  FUN_00172b20();  // no invitation: nothing
  EXPECT_EQ(dates().size(), 2u);
  FUN_00172b80(6, 1, b, 0);
  FUN_00172b20();
  EXPECT_FALSE(flag(2435));
  // The new invitation had made three entries; withdrawing it removes the last one again.
  EXPECT_EQ(dates().size(), 2u);
  FUN_0017ad90();
  EXPECT_EQ(dates(), (std::vector<std::array<uint8_t, 4>>{{5, 4, 9, 22}}));
  func_0017ac60(0x07090506);  // month 6, day 5, link 9, value 7
  EXPECT_EQ(dates().back(), (std::array<uint8_t, 4>{6, 5, 9, 7}));
  EXPECT_FALSE(flag(2435));
}

TEST_F(SocialLinks, DeDuplicationSkipsTheEntryThatShiftsIn) {
  // Two equal entries in a row (as a loaded save can hold): the walk removes the first, the second
  // moves into its place and is not looked at, so it stays beside the new entry.
  const uint8_t list[] = {5, 3, 4, 1, 5, 3, 4, 2, 6, 1, 2, 0};
  std::memcpy(datGameData().dateList, list, sizeof list);
  // The packed value means month 5, day 3, link 4 and value 9.
  func_0017ac60(0x09040305);
  EXPECT_EQ(dates(), (std::vector<std::array<uint8_t, 4>>{{5, 3, 4, 2}, {6, 1, 2, 0}, {5, 3, 4, 9}}));
}

TEST_F(SocialLinks, AFullDateListDropsNewEntriesAndRemovesNothing) {
  // Builds 256 different entries, all in month 1: the day runs from 1 to 28 and the link rises
  // after each 28, up to link 9. They must differ, since an equal month, day and link would
  // replace an entry and not add one.
  for (int i = 0; i < 256; ++i) func_0017ac60(0x00000001u | (i % 28 + 1) << 8 | (i / 28) << 16);
  ASSERT_EQ(dates().size(), 256u);
  const auto before = snapshot();
  func_0017ac60(0x00001F0C);  // the 257th distinct entry
  EXPECT_TRUE(changed(before).empty());
  FUN_0017ad90();  // quirk kept: "remove last" on a full list does nothing
  EXPECT_TRUE(changed(before).empty());
  datClearSocialLinkDates();
  EXPECT_TRUE(dates().empty());
  // Entry 3 was added with day 4, which is still there. The list nevertheless reads as empty,
  // since a month of 0 ends it.
  EXPECT_EQ(FUN_0017ae30(3)[1], 4);  // only the month bytes are cleared
  FUN_0017ad90();                     // empty: nothing
  EXPECT_TRUE(dates().empty());
}

TEST_F(SocialLinks, TheFirstDueDayEventIsTakenNotDeliveredAndDue) {
  auto* taken = reinterpret_cast<uint32_t*>(block() + kTaken);
  auto* delivered = reinterpret_cast<uint32_t*>(block() + kDelivered);
  for (int n : {3, 5, 8}) {
    // Bytes 2 and 3 of a row are the month and day on which the event falls due: 5/13, 5/15 and
    // 5/18.
    day_event_row(n)[2] = 5;
    day_event_row(n)[3] = static_cast<uint8_t>(10 + n);
  }
  // Event 3 would be due first, but its delivered mark excludes it.
  taken[3] = delivered[3] = 1;  // already handed over
  taken[8] = 1;
  taken[5] = 1;
  int32_t order = -1;
  datSetDaysSinceApr5(days_from(5, 12));
  EXPECT_EQ(datFindDueDayEvent(&order), 0);  // 5 is due on 5/15, 8 on 5/18
  datSetDaysSinceApr5(days_from(5, 15));
  EXPECT_EQ(datFindDueDayEvent(&order), 1);
  EXPECT_EQ(order, 5);
  delivered[5] = 1;
  // Well past both dates. An overdue event is still found, and since 5 is now delivered the search
  // goes on to 8.
  datSetDaysSinceApr5(days_from(6, 1));
  EXPECT_EQ(datFindDueDayEvent(&order), 1);
  EXPECT_EQ(order, 8);
}

TEST_F(SocialLinks, AccessorsOfOtherLinksAndIds) {
  EXPECT_EQ(datIsSocialLinkIdValid(29), 1);
  EXPECT_EQ(datIsSocialLinkIdValid(30), 0);
  EXPECT_EQ(datIsSocialLinkIdValid(-1), 0);
  datSetActiveSocialLink(255);
  // The active link is stored without a range check: 255 and -2 both come back unchanged.
  EXPECT_EQ(datGetActiveSocialLink(), 255);
  datSetActiveSocialLink(-2);
  EXPECT_EQ(datGetActiveSocialLink(), -2);
  EXPECT_EQ(datGetSocialLinkArcana(30), 0);
  EXPECT_EQ(datGetSocialLinkArcana(7), 8);
  for (int link = 0; link < 13; ++link) EXPECT_EQ(FUN_00172a50(link), link >= 6 && link <= 11) << link;
  FUN_001723a0(2, 3, 1);
  // Rank 3 uses flag index 2, and the 64 is 32 flags for each of the two links before link 2.
  EXPECT_TRUE(flag(kFlagPoints + 64 + 2));
  FUN_001724a0(2, 10, 1);
  EXPECT_TRUE(flag(kGranted + 64 + 9));
  FUN_001723a0(2, 3, 2);  // another `on` clears
  EXPECT_FALSE(flag(kFlagPoints + 64 + 2));
  // Ranks outside 1 to 10 and links past 29 must not set a flag, since the computed number would
  // belong to something else.
  const auto before = snapshot();
  FUN_001723a0(2, 0, 1);
  FUN_001723a0(2, 11, 1);
  FUN_001724a0(30, 1, 1);
  EXPECT_TRUE(changed(before).empty());
  datInitSocialLink();
  for (size_t i = 0; i < sizeof(DatSocialLinkBlock); ++i) ASSERT_EQ(block()[i], 0) << i;
}

// Numbers outside 0..29, among them numbers whose low 16 bits alone name a link (1, 29) and one a
// script once gave (0xFF800001, 4 GB past the block as an index): each is refused whole, reads 0
// and changes nothing, for every accessor that takes a link.
TEST_F(SocialLinks, ALinkNumberOutsideTheTableIsRefusedWholeReadsZeroAndChangesNothing) {
  // Links 1 and 29 get nonzero data first. If a number such as 0x10001 were cut to its low 16
  // bits, the reads below would return 5 and not 0.
  datSetSocialLinkLevel(1, 5);
  datSetSocialLinkLevel(29, 4);
  func_0016e5f0(1, 6);
  for (const uint32_t number : {30u, 0xFFFFFFFFu, 0x10001u, 0x1001Du, 0x7FFF0001u, 0xFF800001u, 0x8000001Du}) {
    const auto link = static_cast<int32_t>(number);
    SCOPED_TRACE(testing::Message() << std::hex << number);
    EXPECT_EQ(datIsSocialLinkIdValid(link), 0);
    EXPECT_EQ(datGetSocialLinkLevel(link), 0);
    EXPECT_EQ(func_0016dd20(link), 0);
    EXPECT_EQ(datSocialLinkLevelIsNotZero(link), 0);
    EXPECT_EQ(datGetSocialLinkArcana(link), 0);
    EXPECT_EQ(datGetSocialLinkDaysToReverse(link), 0);
    EXPECT_EQ(FUN_00172660(link), 0);
    EXPECT_EQ(FUN_001717c0(link), 0);
    EXPECT_EQ(FUN_00172160(link), 0);
    EXPECT_EQ(func_0016e850(link), 0);
    // Output parameters must keep the caller's value when the link is refused, hence the
    // recognisable start values.
    int16_t day = 77;
    EXPECT_EQ(FUN_001720c0(link, &day), 0);
    EXPECT_EQ(day, 77);
    int32_t semblan = -5;
    EXPECT_EQ(datFindHeroSemblanForSocialLink(link, &semblan), 0);
    // Taken after the reads and before the writes, so a single comparison covers all the setters
    // that follow.
    const auto before = snapshot();
    datSetSocialLinkLevel(link, 3);
    func_0016dfb0(link);
    FUN_001725a0(link);
    FUN_001723a0(link, 2, 1);
    FUN_001724a0(link, 2, 1);
    datAddSocialLinkExp(link, 50);
    datSetSocialLinkReversedFlag(link, 1);
    FUN_00172200(link, 1);
    FUN_00171f50(link, 1);
    datResetSocialLinkDaysToReverse(link);
    datSubtractSocialLinkDaysToReverse(link, 3);
    FUN_001718b0(link);
    FUN_00171e90(link, 9);
    func_0016e5f0(link, 3);
    func_0016e670(link);
    func_0016e7a0(link, 9);
    FUN_00172cc0(link);
    EXPECT_TRUE(changed(before).empty());
  }
  EXPECT_EQ(datGetSocialLinkLevel(1), 5);
  EXPECT_EQ(datGetSocialLinkLevel(29), 4);
  EXPECT_EQ(func_0016dd20(1), 6);
}

// ---- Static data ----

GuestAddress put_text(GuestAddress at, const char* text) {
  std::strcpy(static_cast<char*>(qz_g2h(at)), text);
  return at;
}

TEST_F(SocialLinks, StaticLinkDataAndTexts) {
  *qz_guest_ptr<int8_t>(kComuLinkTypeTable + 4 * 5) = -3;
  *qz_guest_ptr<uint16_t>(kComuLinkTypeTable + 4 * 5 + 2) = 0xBEEF;
  // In a four-byte entry the type is a signed byte at offset 0 and the resource id an unsigned
  // 16-bit value at offset 2, so -3 and 0xBEEF must both come back unaltered.
  EXPECT_EQ(comuDataGetLinkType(5), -3);
  EXPECT_EQ(comuDataGetLinkResourceId(5), 0xBEEF);

  // A row is 24 bytes and a column 4, so the entry lies at 24 * 9 + 4 * 7 = 244 bytes; the link
  // number is used as it is and not counted from 6. A first number of 5 or a second of 12 gives
  // nullptr.
  EXPECT_EQ(comuDataGetLinkPairEntry(7, 9), qz_guest_ptr<GuestAddress>(kComuPairTable + 24 * 9 + 4 * 7));
  EXPECT_EQ(comuDataGetLinkPairEntry(5, 9), nullptr);
  EXPECT_EQ(comuDataGetLinkPairEntry(7, 12), nullptr);

  const char* names[8] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat", "tomorrow"};
  // The first seven texts are indexed by weekday from Sunday, and the eighth replaces the weekday
  // for the next day.
  for (int i = 0; i < 8; ++i) qz_guest_write32(kComuNextMeetingTexts + 4 * i, put_text(kTexts + 32 * i, names[i]));
  // Day 6 (11 April) is a Saturday; tomorrow, a Sunday, still reads "tomorrow".
  datSetDaysSinceApr5(6);
  EXPECT_STREQ(comuDataGetNextMeetingDayString(4, 12), "tomorrow");
  EXPECT_STREQ(comuDataGetNextMeetingDayString(4, 13), "mon");
  EXPECT_STREQ(comuDataGetNextMeetingDayString(4, 11), "sat");
  // The plain weekday lookup has no special case for the next day, so the same date reads as a
  // Sunday here.
  EXPECT_STREQ(comuDataGetWeekdayName(4, 12), "Sunday");
  EXPECT_STREQ(comuDataGetWeekdayName(4, 15), "Wednesday");

  // Names are numbered from 1, so entry i belongs to number i + 1. The texts start at 0x400 and 22
  // of them at 32 bytes end at 0x6C0, clear of the weekday texts below and the placeholder at
  // 0x800.
  for (int i = 0; i < 22; ++i)
    qz_guest_write32(kComuUltimateNames + 4 * i, put_text(kTexts + 0x400 + 32 * i, ("ult" + std::to_string(i + 1)).c_str()));
  EXPECT_STREQ(comuDataGetUltimateSemblanName(1), "ult1");
  EXPECT_STREQ(comuDataGetUltimateSemblanName(22), "ult22");
  EXPECT_EQ(comuDataGetUltimateSemblanName(0), nullptr);
  EXPECT_EQ(comuDataGetUltimateSemblanName(23), nullptr);

  qz_guest_write32(kComuPlaceholderTextWord, put_text(kTexts + 0x800, "---"));
  EXPECT_STREQ(FUN_003c43f0(), "---");
}

TEST(SocialLinkTexts, PitchesAndUltimateNamesComeFromTheUnitsTables) {
  // These tests do not use the fixture, so they set up guest memory themselves. ASSERT stops the
  // test on failure, because the conversions below need that memory.
  ASSERT_EQ(qz_guest_init(), 0);
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(comuDataGetDayEventPitch(i), nullptr) << i;
    // Converting the host pointer back must give the table's own word, which shows that the
    // accessor returns the stored text and not a copy.
    EXPECT_EQ(qz_h2g(comuDataGetDayEventPitch(i)), sDayEventPitches[i]);
  }
  EXPECT_EQ(comuDataGetDayEventPitch(6), nullptr);
  // This accessor refuses 1 and 22, although the table has entries for them; from 2 to 21, number
  // i reads entry i - 1.
  EXPECT_EQ(ComuData_GetUltSLSemblansString(1), nullptr);
  EXPECT_EQ(ComuData_GetUltSLSemblansString(22), nullptr);
  for (int i = 2; i <= 21; ++i) {
    ASSERT_NE(ComuData_GetUltSLSemblansString(i), nullptr);
    EXPECT_EQ(qz_h2g(ComuData_GetUltSLSemblansString(i)), ultSLSemblansStrings[i - 1]);
    EXPECT_GT(std::strlen(ComuData_GetUltSLSemblansString(i)), 0u);
  }
}

// Every word of the three text tables names the exact text of its entry once the guest memory
// exists; pitch 0 is ten bytes of the game's own encoding and its zero.
TEST(SocialLinkTexts, EveryTableEntryReadsBackItsText) {
  ASSERT_EQ(qz_guest_init(), 0);
  const char* const days[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  const char* const ultimates[22] = {"Susano-o", "Surt",      "Scathach", "Alilat",     "Odin",      "Kohryu",
                                     "Cybele",   "Thor",      "Melchizedek", "Arahabaki", "Norn",    "Siegfried",
                                     "Attis",    "Thanatos",  "Yurlungur", "Beelzebub",  "Chi You",   "Helel",
                                     "Sandalphon", "Asura",   "Messiah",  "Metatron"};
  // Kept as raw bytes and compared with memcmp over all eleven, the final zero included.
  const unsigned char pitch0[11] = {0x81, 0xD1, 0x81, 0xF0, 0x82, 0x99, 0x81, 0x85, 0x80, 0xF7, 0x00};
  const char* const pitches[5] = {"A perfect gift to capture a woman's heart!", "This'll make you much stronger!",
                                  "Provides excellent protection!", "Functional and fashionable!",
                                  "Guaranteed to make your friends jealous!"};
  // Turns a word of 0 into nullptr, so an unset entry fails the ASSERT before its text is
  // compared.
  auto text = [](GuestAddress word) { return word ? static_cast<const char*>(qz_g2h(word)) : nullptr; };
  for (int i = 0; i < 7; ++i) {
    ASSERT_NE(text(daysStrings[i]), nullptr) << i;
    EXPECT_STREQ(text(daysStrings[i]), days[i]) << i;
  }
  for (int i = 0; i < 22; ++i) {
    ASSERT_NE(text(ultSLSemblansStrings[i]), nullptr) << i;
    EXPECT_STREQ(text(ultSLSemblansStrings[i]), ultimates[i]) << i;
  }
  ASSERT_NE(text(sDayEventPitches[0]), nullptr);
  EXPECT_EQ(std::memcmp(text(sDayEventPitches[0]), pitch0, sizeof pitch0), 0);
  // Entry 0 was checked above, so the readable texts are shifted by one: table entry i matches
  // pitches[i - 1].
  for (int i = 1; i < 6; ++i) {
    ASSERT_NE(text(sDayEventPitches[i]), nullptr) << i;
    EXPECT_STREQ(text(sDayEventPitches[i]), pitches[i - 1]) << i;
  }
  // The accessors read the same words: link 2's Semblan is the table's second entry.
  EXPECT_STREQ(ComuData_GetUltSLSemblansString(2), "Surt");
  EXPECT_STREQ(ComuData_GetUltSLSemblansString(21), "Messiah");
  EXPECT_STREQ(comuDataGetDayEventPitch(3), "Provides excellent protection!");
}

}  // namespace
