// The shop sequence's helpers and the request counter's hand-in rules over planted guest data:
// chatter spans, the delivery date, social-link points, and requests' requirements, consumption,
// rewards and completion.
#include <cstring>
#include <vector>

#include "Calendar/calendar.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_helpers.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Main/g_data_comu.h"
#include "Main/g_data_internal.h"
#include "Text/nm_sequence.h"
#include "fcl_fixture.h"

namespace {

// Holds the source lines of the counter's assertions. It is a global because the observer is a
// lambda without captures.
std::vector<int> asserts;
constexpr GuestAddress kRequests = 0x1700000;
constexpr int32_t kMay1 = 26;  // day count of 1 May (day 0 is 5 April)

// SetUp gives each test an empty save state on 1 May and eight blank requests that have only their
// flags and list numbers. A test then fills in the fields of the rule it checks; a zero field has
// a meaning too, such as requirement kind 0, an item.
class ShopRequestTest : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    asserts.clear();
    // Only the counter's own assertions; the data store reports its own (missing link tables).
    Q_AssertObserve([](const char* source, int line) {
      if (std::strstr(source, "fclShopRequest")) asserts.push_back(line);
    });
    std::memset(qz_g2h(kRequests), 0, 64 * 8);
    savedTable = qz_guest_read32(kFclRequestTableWord);
    qz_guest_write32(kFclRequestTableWord, kRequests);
    qz_guest_write32(kFclRequestCountWord, 8);
    datClearRequestSlots();
    // Flags are stored outside the request table, so zeroing the records does not reset them.
    datClearFlagAll();
    datInitSocialLink();
    datSetMoney(0);
    std::memset(datGameData().stock, 0, sizeof datGameData().stock);
    datAllocHeroEquipmentBag();
    datGameData().dayCount = kMay1;
    for (int id = 0; id < 8; ++id) {
      rec(id).takenFlag = static_cast<uint16_t>(2000 + id);
      rec(id).doneFlag = static_cast<uint16_t>(2100 + id);
      rec(id).listNumber = static_cast<int16_t>(10 + id);
    }
  }
  void TearDown() override {
    qz_guest_write32(kFclRequestTableWord, savedTable);
    // The completion test stores a sequence address here; clearing it keeps that address from
    // reaching the next test.
    qz_guest_write32(kFclShopContextWord, 0);
    Q_AssertObserve(nullptr);
    Guest::TearDown();
  }
  static FclRequest& rec(int id) { return *qz_guest_ptr<FclRequest>(kRequests + 64u * id); }
  // Writes a 32-bit field by its offset. Offset 28 holds the amount or flag number of a
  // requirement, offset 40 the amount of a reward.
  static void put32(int id, uint32_t off, uint32_t v) { qz_guest_write32(kRequests + 64u * id + off, v); }
  // Fills a slot and sets the taken flag without going through fclShopAcceptRequest, which has its
  // own test further down.
  static void take(int id) {
    ASSERT_EQ(FUN_0017c4e0(id), 1);
    datSetFlag(rec(id).takenFlag, 1);
  }
  GuestAddress savedTable = 0;
};

TEST_F(ShopRequestTest, ChatterSpansPickTheEntryOfTheVisitCount) {
  // Pairs of message and span, ended by 0xFFFFFFFF. The spans add up to upper limits: counts up to
  // 3 give 700, counts up to 3 + 2 = 5 give 701, and everything above gives 702.
  const uint32_t table[] = {700, 3, 701, 2, 702, 0xFFFFFFFF};
  std::memcpy(qz_g2h(kFclShopChatterTable), table, sizeof table);
  const struct { uint32_t count; int32_t message; } cases[] = {
      {0, 700}, {3, 700}, {4, 701}, {5, 701}, {6, 702}, {1000, 702}};
  for (const auto& c : cases) {
    datGameData().pairCounterSeq = c.count;
    EXPECT_EQ(fclShopGetChatterMessage(), c.message) << c.count;
  }
}

TEST_F(ShopRequestTest, DeliveryIsDueFromItsDateOnAndTheBufferGetsTheEntry) {
  uint8_t entry[28] = {1, 0, 5, 1, 0x34, 0x12};
  // Today is 1 May, so a delivery for that day or an earlier one is due (1), and one for 2 May is
  // still on its way (-1).
  const struct { uint8_t month, day; int32_t result; } cases[] = {{5, 1, 1}, {4, 20, 1}, {5, 2, -1}};
  for (const auto& c : cases) {
    entry[2] = c.month;
    entry[3] = c.day;
    datSetShopDelivery(entry);
    uint8_t out[28];
    // The 0xAA fill shows that all 28 bytes are written. The entry is copied even when it is not
    // due yet, and a null buffer only gives the result.
    std::memset(out, 0xAA, sizeof out);
    EXPECT_EQ(fclShopCheckDelivery(out), c.result) << int(c.month) << "/" << int(c.day);
    EXPECT_EQ(std::memcmp(out, entry, sizeof out), 0);
    EXPECT_EQ(fclShopCheckDelivery(nullptr), c.result);
  }
  datClearShopDelivery();
  uint8_t out[28];
  std::memset(out, 0xAA, sizeof out);
  // With no delivery stored the result is 0, and the buffer still receives the cleared entry
  // instead of keeping its old bytes.
  EXPECT_EQ(fclShopCheckDelivery(out), 0);
  uint8_t empty[28];
  datGetShopDelivery(empty);
  EXPECT_EQ(std::memcmp(out, empty, sizeof out), 0);
}

TEST_F(ShopRequestTest, LinkPointsGoOnlyToARankedLinkOfTheShopType) {
  // Reads the 32-bit points of one link straight from the save data, so the checks do not depend
  // on the return value alone.
  auto points = [](int link) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<uint8_t*>(&datGameData().socialLink) + dat_comu::kPoints + 4 * link, 4);
    return v;
  };
  EXPECT_EQ(fclShopAddLinkPoints(kFclShopElevatorGirl, 5), 0);  // rank 0
  EXPECT_EQ(points(2), 0u);
  EXPECT_EQ(fclShopHasLinkRankUp(kFclShopElevatorGirl), 0);
  datSetSocialLinkLevel(2, 1);
  // Only the low 16 bits count: 0x10005 becomes 5, both in the result and in the stored points.
  EXPECT_EQ(fclShopAddLinkPoints(kFclShopElevatorGirl, 0x10005), 5);  // read as a signed 16-bit value
  EXPECT_EQ(points(2), 5u);
  // This shop type gives no points even now that link 2 has a rank.
  EXPECT_EQ(fclShopAddLinkPoints(kFclShopCompany, 5), 0);
  EXPECT_EQ(fclShopHasLinkRankUp(kFclShopCompany), 0);
}

TEST_F(ShopRequestTest, RequirementKindsAreMetByMoneyFlagsItemsAndDefeats) {
  // Kind 3 asks for money, and holding exactly the amount is enough: 4999 fails and 5000 passes.
  rec(0).needKind = 3;
  put32(0, 28, 5000);
  datSetMoney(4999);
  EXPECT_EQ(fclShopRequestRequirementMet(0), 0);
  datSetMoney(5000);
  EXPECT_EQ(fclShopRequestRequirementMet(0), 1);

  rec(1).needKind = 4;
  put32(1, 28, 3000);
  EXPECT_EQ(fclShopRequestRequirementMet(1), 0);
  datSetFlag(3000, 1);
  EXPECT_EQ(fclShopRequestRequirementMet(1), 1);

  // Kind 0 asks for a number of items, kind 4 above for a flag, and kind 1 below for defeated
  // enemies.
  rec(2).needKind = 0;
  rec(2).needTarget = 4010;
  rec(2).needCount = 3;
  datSetItemCount(1, 4010, 2);
  EXPECT_EQ(fclShopRequestRequirementMet(2), 0);
  datSetItemCount(1, 4010, 3);
  EXPECT_EQ(fclShopRequestRequirementMet(2), 1);

  rec(3).needKind = 1;
  rec(3).needTarget = 77;
  rec(3).needCount = 2;
  EXPECT_EQ(fclShopRequestRequirementMet(3), 0);  // not taken
  // Defeats are counted in the request's slot, so it has to be taken first. Enemy 76 does not
  // count; of the two defeats of 77 needed, the second one meets the requirement.
  take(3);
  datRequestCountEnemyDefeat(76);
  datRequestCountEnemyDefeat(77);
  EXPECT_EQ(fclShopRequestRequirementMet(3), 0);
  datRequestCountEnemyDefeat(77);
  EXPECT_EQ(fclShopRequestRequirementMet(3), 1);
  // The counter stops at 32001. From 32000 the first defeat still adds one and the second leaves
  // it unchanged.
  datFindRequestSlot(3)->count = 32000;
  datRequestCountEnemyDefeat(77);
  datRequestCountEnemyDefeat(77);
  EXPECT_EQ(datFindRequestSlot(3)->count, 32001);

  // A kind with no rule of its own counts as met. Later tests use 9 for requests that are always
  // ready.
  rec(4).needKind = 9;
  EXPECT_EQ(fclShopRequestRequirementMet(4), 1);
}

TEST_F(ShopRequestTest, ConsumptionTakesOnlyWhenTheOptionSaysSoAndFloorsMoney) {
  rec(0).needKind = 3;
  put32(0, 28, 500);
  datSetMoney(300);
  // The second argument chooses between a check (0) and really taking the requirement (1). Even
  // with 1, nothing is taken while option bit 0 is clear.
  EXPECT_EQ(fclShopRequestConsumeRequirement(0, 1), 1);  // option bit 0 clear: nothing taken
  EXPECT_EQ(datGetMoney(), 300u);
  rec(0).options = 1;
  EXPECT_EQ(fclShopRequestConsumeRequirement(0, 0), 1);
  EXPECT_EQ(datGetMoney(), 300u);
  EXPECT_TRUE(asserts.empty());
  // 300 is less than the 500 asked for, so the money stops at 0 instead of going below it, and the
  // shortfall raises one assertion.
  EXPECT_EQ(fclShopRequestConsumeRequirement(0, 1), 1);
  EXPECT_EQ(datGetMoney(), 0u);
  EXPECT_EQ(asserts.size(), 1u);

  rec(1).options = 1;
  // The kind was left at 0, an item, so 2 of the 5 are taken and 3 remain.
  rec(1).needTarget = 4010;
  rec(1).needCount = 2;
  datSetItemCount(1, 4010, 5);
  EXPECT_EQ(fclShopRequestConsumeRequirement(1, 1), 1);
  EXPECT_EQ(datGetItemCount(1, 4010), 3);
}

TEST_F(ShopRequestTest, RewardChecksReportTheMoneyCapAndAFullStock) {
  rec(0).rewardKind = 3;
  put32(0, 40, 1000);
  // With the reward of 1000, 9999000 would reach 10000000 and is refused with 2, while 9998999
  // ends at 9999999 and passes. The last amount would wrap to 744 in a 32-bit sum, and it must
  // still be refused.
  const struct { uint32_t money; int32_t result; } cases[] = {
      {9999000, 2}, {9998999, 0}, {0xFFFFFF00u, 2}};
  for (const auto& c : cases) {
    datSetMoney(c.money);
    EXPECT_EQ(fclShopRequestGiveReward(0, 0), c.result) << c.money;
  }
  EXPECT_EQ(fclShopGetRequestRewardMoney(0), 1000u);
  datSetMoney(5);
  EXPECT_EQ(fclShopRequestGiveReward(0, 1), 0);
  EXPECT_EQ(datGetMoney(), 1005u);

  rec(1).rewardKind = 2;
  rec(1).rewardTarget = 40;
  EXPECT_EQ(fclShopGetRequestRewardMoney(1), 0u);
  const int32_t capacity = datSemblanGetHeroStockCapacity();
  ASSERT_GT(capacity, 0);
  // Marks every place the hero can use as filled. Kind 2 then returns 3 both for the check and for
  // the real call, and nothing is added.
  for (int32_t k = 0; k < capacity; ++k) datGameData().stock[k].flags = 1;
  EXPECT_EQ(fclShopRequestGiveReward(1, 0), 3);
  EXPECT_EQ(fclShopRequestGiveReward(1, 1), 3);
  EXPECT_EQ(datSemblanGetHeroSemblanById(40), nullptr);

  rec(2).rewardKind = 0;
  rec(2).rewardTarget = 4011;
  rec(2).rewardCount = 4;
  // A check with 0 reports that the reward fits but gives nothing; the same call with 1 adds the 4
  // items.
  EXPECT_EQ(fclShopRequestGiveReward(2, 0), 0);
  EXPECT_EQ(datGetItemCount(1, 4011), 0);
  EXPECT_EQ(fclShopRequestGiveReward(2, 1), 0);
  EXPECT_EQ(datGetItemCount(1, 4011), 4);
}

// Equipment requirements and rewards go through the item reference: id, rank and added effect.
TEST_F(ShopRequestTest, EquipmentRequirementsMatchBagEntriesAndRewardsNeedRoomForEveryCopy) {
  // Three entries share an id and effect, but the first two have rank 3 and the third has rank 2.
  // That difference tells the match modes apart.
  DatEquipEntry armour{};
  armour.itemId = 1005;
  armour.rank = 3;
  armour.effect = 0x21;
  datSetEquipmentRecord(1, 40, &armour);
  datSetEquipmentRecord(1, 41, &armour);
  armour.rank = 2;
  datSetEquipmentRecord(1, 42, &armour);
  datSetEquipmentIdx(1, 1, 40);  // worn
  rec(5).needKind = 0;
  rec(5).needTarget = 1005;
  // The effect sits above the low four bits, which hold the rank: 0x21 << 4 | 3 is 0x213.
  rec(5).needExtra = 0x21 << 4 | 3;
  rec(5).options = 1;
  struct Case {
    uint16_t matchMode;
    uint8_t count;
    int32_t met;
  } cases[] = {{0, 2, 1}, {0, 3, 0}, {2, 3, 1}, {1, 3, 0}, {3, 3, 1}, {4, 3, 0}};  // the worn piece counts
  // Mode 0 finds the two entries of rank 3, so a count of 3 fails. Modes 2 and 3 also accept the
  // entry of rank 2 and reach 3, while modes 1 and 4 do not.
  for (const Case& c : cases) {
    rec(5).matchMode = c.matchMode;
    rec(5).needCount = c.count;
    EXPECT_EQ(fclShopRequestRequirementMet(5), c.met) << c.matchMode << "/" << int(c.count);
  }
  rec(5).matchMode = 0;
  rec(5).needCount = 2;
  // The requirement is met by two matches, but the one at 40 is worn. The check therefore returns
  // 0 until the piece is taken off.
  EXPECT_EQ(fclShopRequestConsumeRequirement(5, 0), 0);  // a worn match cannot be handed in
  datSetEquipmentIdx(1, 1, -1);
  // The check passes and leaves the bag alone, as the id read on the next line shows. Only the
  // call with 1 clears the two entries.
  EXPECT_EQ(fclShopRequestConsumeRequirement(5, 0), 1);
  EXPECT_EQ(datGetEquipmentId(1, 40), 1005);
  EXPECT_EQ(fclShopRequestConsumeRequirement(5, 1), 1);
  EXPECT_EQ(datGetEquipmentId(1, 40), 0);
  EXPECT_EQ(datGetEquipmentId(1, 41), 0);
  EXPECT_EQ(datGetEquipmentId(1, 42), 1005);  // another rank stays
  EXPECT_TRUE(asserts.empty());

  rec(6).rewardKind = 0;
  rec(6).rewardTarget = 3002;
  rec(6).rewardExtra = 0x40 << 4;
  rec(6).rewardCount = 2;
  DatEquipEntry filler{};
  filler.itemId = 3001;
  // Fills entries 0 to 298, including the ones used above, which leaves a single free place at 299
  // for a reward of two copies.
  for (int32_t i = 0; i < 299; ++i) datSetEquipmentRecord(1, i, &filler);
  EXPECT_EQ(fclShopRequestGiveReward(6, 0), 1);
  EXPECT_EQ(fclShopRequestGiveReward(6, 1), 1);  // no room for both: none given
  EXPECT_EQ(datCountEquipments(1), 299);
  DatEquipEntry none{};
  // Freeing entry 0 makes room for both copies. They take the two gaps, 0 and 299, and carry the
  // effect 0x40 from the reward's extra field.
  datSetEquipmentRecord(1, 0, &none);
  EXPECT_EQ(fclShopRequestGiveReward(6, 1), 0);
  EXPECT_EQ(datCountEquipments(1), 300);
  for (int32_t i : {0, 299}) {
    EXPECT_EQ(datGetEquipmentId(1, i), 3002) << i;
    EXPECT_EQ(datGetEquipmentEffect(1, i), 0x40) << i;
  }
}

TEST_F(ShopRequestTest, CompletionAtTheCounterSetsFlagsFreesTheSlotAndPaysARankedLink) {
  GuestAddress seq = nmSeqAllocContext(0, sizeof(FclShopContext));
  ASSERT_NE(seq, 0u);
  // The context word is set first, because the lines below fill in the shop record. Its type links
  // this shop to social link 2, whose points are read here.
  qz_guest_write32(kFclShopContextWord, seq);
  std::memset(fclShopRecord(), 0, sizeof(FclShopContext));
  fclShopRecord()->type = kFclShopElevatorGirl;
  auto points = [] {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<uint8_t*>(&datGameData().socialLink) + dat_comu::kPoints + 4 * 2, 4);
    return v;
  };
  for (int id : {1, 2}) {
    rec(id).linkPoints = 7;
    rec(id).needKind = 9;
    take(id);
  }
  // The missing rank only costs the points. The request is still marked done, its taken flag is
  // cleared and its slot is freed.
  fclShopCompleteRequest(1);  // link 2 has no rank yet
  EXPECT_EQ(points(), 0u);
  EXPECT_EQ(datGetFlag(4464 + 1), 1);
  EXPECT_EQ(datGetFlag(rec(1).takenFlag), 0);
  EXPECT_EQ(datGetFlag(rec(1).doneFlag), 1);
  EXPECT_EQ(datFindRequestSlot(1), nullptr);
  EXPECT_EQ(datCountRequests(), 1);
  datSetSocialLinkLevel(2, 1);
  fclShopCompleteRequest(2);
  EXPECT_EQ(points(), 7u);
  EXPECT_EQ(datCountRequests(), 0);
  // Reports each unexpected assertion by its source line instead of only their number.
  for (int line : asserts) ADD_FAILURE() << line;
}

TEST_F(ShopRequestTest, OtherReadyRequestSkipsTheListedIdsAndUnmetRequirements) {
  rec(4).needKind = 4;
  put32(4, 28, 3001);
  rec(5).needKind = 9;
  take(4);
  take(5);
  // Request 5 is always ready and request 4 waits for flag 3001. Passing a count of 0 makes the
  // list empty, so 5 is no longer skipped; once the flag is set, 4 is enough by itself.
  const int16_t handled[] = {5};
  EXPECT_EQ(fclShopHasOtherReadyRequest(handled, 1), 0);
  EXPECT_EQ(fclShopHasOtherReadyRequest(handled, 0), 1);
  datSetFlag(3001, 1);
  EXPECT_EQ(fclShopHasOtherReadyRequest(handled, 1), 1);
  datClearRequestSlots();
  EXPECT_EQ(fclShopHasOtherReadyRequest(handled, 0), 0);
  EXPECT_EQ(fclShopHasExpiredRequest(), 0);
  EXPECT_EQ(fclShopRemoveExpiredRequests(), 0);
}

TEST_F(ShopRequestTest, RecordFieldsFeedTheSlotOrderAndTheDefeatCount) {
  rec(6).needKind = 1;
  rec(6).needTarget = 0x0102;
  // 0x10102 and 0x0102 agree in their low 16 bits, so the first comparison matches.
  EXPECT_EQ(fclShopRequestWantsEnemyDefeat(6, 0x10102), 1);  // 16-bit compare
  EXPECT_EQ(fclShopRequestWantsEnemyDefeat(6, 0x0103), 0);
  rec(6).needKind = 0;
  EXPECT_EQ(fclShopRequestWantsEnemyDefeat(6, 0x0102), 0);
  // This is the record's list number, 10 + 6.
  EXPECT_EQ(FUN_00403740(6), 16);
}

TEST_F(ShopRequestTest, SlotNamesComeFromTheNameTablesAndTheIntegerFormat) {
  constexpr GuestAddress kNames = 0x1710000;
  std::memset(qz_g2h(kNames), 0, 0x200);
  // These words belong to the game's data, so they are saved here and written back at the end of
  // the test.
  const uint32_t savedEnemy = qz_guest_read32(kFclEnemyNamesWord), savedSemblan = qz_guest_read32(kDatSemblanNamesWord);
  const uint32_t savedFormat = qz_guest_read32(kFclIntegerFormat);
  qz_guest_write32(kFclEnemyNamesWord, kNames);
  qz_guest_write32(kDatSemblanNamesWord, kNames + 0x100);
  // The first table has names of 19 bytes and the second of 17. Entry 2 therefore starts at byte
  // 38 and entry 3 at byte 51 of its table.
  std::strcpy(qz_guest_ptr<char>(kNames + 19 * 2), "Ghoul");
  std::strcpy(qz_guest_ptr<char>(kNames + 0x100 + 17 * 3), "Vesper");
  std::memcpy(qz_g2h(kFclIntegerFormat), "%d", 3);
  put32(0, 28, 2);
  put32(0, 40, 3);
  put32(1, 28, 123456);
  // Kinds 1 and 2 look up a name by the number in the field and kind 3 prints the number. Kind 4
  // gives a fixed text and kind 7 leaves the text empty.
  const struct { int kind; int id; uint32_t field; const char* text; } cases[] = {
      {1, 0, 28, "Ghoul"}, {2, 0, 40, "Vesper"}, {3, 1, 28, "123456"}, {4, 0, 28, "oooooooo"}, {7, 0, 28, ""}};
  for (const auto& c : cases) {
    char buffer[32] = {};
    fclShopFormatSlotName(buffer, c.kind, kRequests + 64u * c.id + c.field);
    EXPECT_STREQ(buffer, c.text) << c.kind;
  }
  // With no message window open the variables go nowhere; the message ids still come back.
  rec(7).handInMessage = 41;
  rec(7).rewardMessage = 42;
  EXPECT_EQ(fclShopPrepareHandInMessage(7), 41);
  EXPECT_EQ(fclShopPrepareRewardMessage(7), 42);
  qz_guest_write32(kFclEnemyNamesWord, savedEnemy);
  qz_guest_write32(kDatSemblanNamesWord, savedSemblan);
  qz_guest_write32(kFclIntegerFormat, savedFormat);
}

TEST_F(ShopRequestTest, DeadlineStandingByEndKind) {
  constexpr uint16_t kMay1Word = 5 << 6 | 1;
  rec(0).startWord = kMay1Word;
  rec(0).endWord = 2 << 12 | 10;  // ten days from 1 May: 11 May
  rec(1).endWord = 1 << 12 | 5 << 6 | 11;
  // Kind 0 has no end date, so the 100 in the low bits is ignored and the standing is 3 on any
  // day.
  rec(2).endWord = 100;  // kind 0
  rec(3).endWord = 3 << 12;
  // Standing 1 means the end lies ahead, 2 that today is the last day, and 0 that it has passed.
  // Request 0 ends at day 26 + 10 = 36, so days 35, 36 and 37 give 1, 2 and 0.
  const struct { int id; int16_t day; int32_t standing; } cases[] = {
      {0, kMay1 + 9, 1}, {0, kMay1 + 10, 2}, {0, kMay1 + 11, 0}, {1, kMay1 + 10, 2}, {1, kMay1 + 30, 0},
      {2, kMay1, 3},     {3, kMay1, 2}};
  for (const auto& c : cases) {
    datGameData().dayCount = c.day;
    EXPECT_EQ(fclShopGetRequestDeadlineStanding(c.id), c.standing) << c.id << " day " << c.day;
  }
  EXPECT_EQ(fclShopGetRequestEndMonth(1), 5);
  EXPECT_EQ(fclShopGetRequestEndDay(1), 11);
}

TEST_F(ShopRequestTest, ListingNeedsANumberItsFlagsTodaysWeekdayAndForRequest55ASecondCycle) {
  for (int id : {0, 1, 2}) rec(id).weekdays = 0x7F;
  rec(0).listFlags[0] = rec(0).listFlags[1] = 0xFFFF;
  EXPECT_EQ(fclShopIsRequestListed(0), 1);
  rec(0).listNumber = 0;
  EXPECT_EQ(fclShopIsRequestListed(0), 0);
  // 0xFFFF stands for no flag. With only the second entry naming one, the request stays hidden
  // until flag 3100 is set.
  rec(1).listFlags[0] = 0xFFFF;
  rec(1).listFlags[1] = 3100;
  EXPECT_EQ(fclShopIsRequestListed(1), 0);
  datSetFlag(3100, 1);
  EXPECT_EQ(fclShopIsRequestListed(1), 1);
  // Leaves out only today's bit, so the request that was listed a moment ago disappears although
  // its flags are still set.
  rec(1).weekdays = static_cast<uint16_t>(0x7F & ~(1u << clndGetCurrentWeekDay()));
  EXPECT_EQ(fclShopIsRequestListed(1), 0);
  rec(2).listFlags[0] = rec(2).listFlags[1] = 0xFFFF;
  rec(2).conditionFlag = 3101;
  EXPECT_EQ(fclShopIsRequestListed(2), 0);

  // The table count has to reach 56 before id 55 is valid. Its record lies beyond the eight that
  // SetUp clears, so it is zeroed here first.
  qz_guest_write32(kFclRequestCountWord, 56);
  std::memset(qz_g2h(kRequests + 64u * 55), 0, 64);
  rec(55).listNumber = 1;
  rec(55).weekdays = 0x7F;
  rec(55).listFlags[0] = rec(55).listFlags[1] = 0xFFFF;
  func_0017d7c0(0);
  EXPECT_EQ(fclShopIsRequestListed(55), 0);
  func_0017d7c0(1);
  EXPECT_EQ(fclShopIsRequestListed(55), 1);
  // The cycle state is set back to 0, so the second cycle does not carry over into other tests.
  func_0017d7c0(0);
}

TEST_F(ShopRequestTest, AcceptingAFourthRequestLeavesTheSlotsAndCancellingClearsTheTakenFlag) {
  for (int id : {1, 2, 3}) EXPECT_EQ(fclShopAcceptRequest(id), 1);
  // Compares the raw bytes of the slots, so a refused request must not change even a part of one.
  DatRequestSlot before[4];
  std::memcpy(before, datGameData().requestSlots, sizeof before);
  EXPECT_EQ(fclShopAcceptRequest(4), 0);
  EXPECT_EQ(std::memcmp(before, datGameData().requestSlots, sizeof before), 0);
  EXPECT_EQ(datGetFlag(rec(4).takenFlag), 1);  // the request node checks the count first
  fclShopCancelRequest(2);
  EXPECT_EQ(datFindRequestSlot(2), nullptr);
  EXPECT_EQ(datGetFlag(rec(2).takenFlag), 0);
  EXPECT_EQ(datCountRequests(), 2);
  // 0xFFFF stands for no taken flag. Accepting still works, as the cancellation above has left a
  // free slot.
  rec(5).takenFlag = 0xFFFF;
  EXPECT_EQ(fclShopAcceptRequest(5), 1);
}

}  // namespace

namespace {

// Battles count defeats for the request slots before any shop has loaded the request table.
TEST_F(ShopRequestTest, WithoutTheRequestTableEveryRequestReadsAsEmpty) {
  rec(3).needKind = 1;  // an enemy defeat
  rec(3).needTarget = 77;
  ASSERT_EQ(fclShopRequestWantsEnemyDefeat(3, 77), 1);
  // The record itself is still in memory; only the address of the table is gone. Each lookup must
  // then give zero values instead of reading from address 0.
  qz_guest_write32(kFclRequestTableWord, 0);
  EXPECT_EQ(fclShopRequestWantsEnemyDefeat(3, 77), 0);
  EXPECT_EQ(fclShopGetRequestRewardMoney(3), 0u);
  EXPECT_EQ(FUN_00403740(3), 0);
  qz_guest_write32(kFclRequestTableWord, kRequests);
  // With the table back in place, a negative id also has to read as empty and not as the memory in
  // front of the first record.
  EXPECT_EQ(fclShopRequestWantsEnemyDefeat(-1, 77), 0);
}

}  // namespace
