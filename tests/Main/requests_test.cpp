// Requests and shop records: request slots sorted by the guest library's qsort, defeat counts,
// day-event offers and their hand-over, the shop delivery, pair counters and the stock history.
#include <algorithm>

#include "comu_fixture.h"

namespace {

using namespace comu_test;

// Copies the four slots out as {id, count} pairs, so a test can compare order, ids and counts in
// one step. The 16 raw bytes are read as four entries of two 16-bit words.
std::vector<std::pair<int16_t, int16_t>> slots() {
  std::vector<std::pair<int16_t, int16_t>> out;
  const auto* s = reinterpret_cast<const DatRequestSlot*>(datGameData().requestSlots);
  for (int i = 0; i < 4; ++i) out.push_back({s[i].id, s[i].count});
  return out;
}
using Slots = std::vector<std::pair<int16_t, int16_t>>;

class Requests : public ComuTest {
 protected:
  void SetUp() override {
    ComuTest::SetUp();
    // Pairs of request id and order key. Sorted by rising key the requests come out as 6, 7, 5,
    // whatever order they are taken in.
    co().order_keys = {{5, 30}, {6, 10}, {7, 20}, {8, 5}};
    // Sets the ids to -1, which marks a slot as free, and the counts to 0.
    datClearRequestSlots();
  }
};

TEST_F(Requests, TakingThreeRequestsSortsThemByOrderKeyAndAFourthIsRefused) {
  EXPECT_EQ(slots(), (Slots{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}));
  EXPECT_EQ(FUN_0017c4e0(5), 1);
  EXPECT_EQ(FUN_0017c4e0(6), 1);
  EXPECT_EQ(FUN_0017c4e0(7), 1);
  // The sort covers the three taken slots only; the free one stays last.
  EXPECT_EQ(slots(), (Slots{{6, 0}, {7, 0}, {5, 0}, {-1, 0}}));
  EXPECT_NE(std::find(co().log.begin(), co().log.end(), "qsort 3"), co().log.end());
  EXPECT_EQ(datCountRequests(), 3);
  const auto before = snapshot();
  // Three requests are the limit although there are four slots, so the fourth slot keeps its -1.
  // Request 8 has the lowest key and would come first if it were let in.
  EXPECT_EQ(FUN_0017c4e0(8), 0);
  EXPECT_TRUE(changed(before).empty());
}

TEST_F(Requests, RemovingARequestMovesTheOthersUpWithTheirCounts) {
  for (int id : {5, 6, 7}) FUN_0017c4e0(id);
  auto* s = reinterpret_cast<DatRequestSlot*>(datGameData().requestSlots);
  // After the sort these counts belong to requests 6, 7 and 5 in that order; slot 3 is free, and
  // its 99 shows whether a removal touches it.
  s[0].count = 11;
  s[1].count = 12;
  s[2].count = 13;
  s[3].count = 99;
  datRemoveRequest(6);
  // Slot 2 gets id -1 and keeps its count word; slot 3 too.
  EXPECT_EQ(slots(), (Slots{{7, 12}, {5, 13}, {-1, 13}, {-1, 99}}));
  EXPECT_EQ(datCountRequests(), 2);
  EXPECT_EQ(datFindRequestSlot(5), &s[1]);
  EXPECT_EQ(datFindRequestSlot(6), nullptr);
  EXPECT_EQ(datGetRequestSlotValue(0), &s[0]);
  // Slot 2 still has the count 13, but its id is -1, so it counts as empty.
  EXPECT_EQ(datGetRequestSlotValue(2), nullptr);
  // A request in no slot: the slots are sorted again and stay as they were.
  datRemoveRequest(40);
  EXPECT_EQ(slots(), (Slots{{7, 12}, {5, 13}, {-1, 13}, {-1, 99}}));
  datRemoveRequest(7);
  datRemoveRequest(5);
  EXPECT_EQ(datCountRequests(), 0);
}

TEST_F(Requests, DefeatCountsGrowForMatchingRequestsAndStopAbove32000) {
  for (int id : {5, 6}) FUN_0017c4e0(id);
  // Pairs of request id and wanted enemy. Enemy 79 is wanted by neither request, so its defeat
  // changes no count.
  co().wants = {{5, 77}, {6, 78}};
  datRequestCountEnemyDefeat(77);
  datRequestCountEnemyDefeat(77);
  datRequestCountEnemyDefeat(78);
  datRequestCountEnemyDefeat(79);
  EXPECT_EQ(slots(), (Slots{{6, 1}, {5, 2}, {-1, 0}, {-1, 0}}));
  auto* s = reinterpret_cast<DatRequestSlot*>(datGameData().requestSlots);
  s[1].count = 31999;
  for (int i = 0; i < 10; ++i) datRequestCountEnemyDefeat(77);
  // The limit is tested before the count is raised: 31999 goes to 32000 and then to 32001, and
  // only then do the remaining eight defeats stop counting.
  EXPECT_EQ(s[1].count, 32001);
}

using DayEvents = ComuTest;

// The day events' state lies inside the active social-link block: one 32-bit word per event for
// taken and for delivered, and one byte per event for the choice.
uint32_t* taken() { return reinterpret_cast<uint32_t*>(datGetActiveSocialLinkPtr() + dat_comu::kTaken); }
uint32_t* delivered() { return reinterpret_cast<uint32_t*>(datGetActiveSocialLinkPtr() + dat_comu::kDelivered); }
uint8_t* choice() { return datGetActiveSocialLinkPtr() + dat_comu::kChoice; }

void set_row_item(int n, int i, int16_t id, uint8_t count) {
  // A row holds its item ids as 16-bit values from byte 4 and their counts as single bytes from
  // byte 12. The id is copied bytewise because the row is plain bytes.
  std::memcpy(day_event_row(n) + 4 + 2 * i, &id, 2);
  day_event_row(n)[12 + i] = count;
}

TEST_F(DayEvents, TakingAnOfferTwiceChargesOnce) {
  datSetMoney(5000);
  FUN_00172e50(9, 2, 1200);
  EXPECT_EQ(taken()[9], 1u);
  // Taking an offer only charges and records it; the items come later, through FUN_00173040.
  EXPECT_EQ(delivered()[9], 0u);
  EXPECT_EQ(choice()[9], 2);
  EXPECT_EQ(datGetMoney(), 3800u);
  // The taken mark guards the whole call: the second one neither charges again nor replaces choice
  // 2 with 0.
  FUN_00172e50(9, 0, 1200);
  EXPECT_EQ(datGetMoney(), 3800u);
  EXPECT_EQ(choice()[9], 2);
  // A negative fee raises the money, capped at 9,999,999.
  datSetMoney(9999000);
  // Only the low byte of the choice is stored, so 0x103 becomes 3. The money would reach
  // 10,004,000 without the cap.
  FUN_00172e50(10, 0x103, -5000);
  EXPECT_EQ(datGetMoney(), 9999999u);
  EXPECT_EQ(choice()[10], 3);
  // A fee above the money is reported and leaves 0.
  datSetMoney(100);
  // The offer still counts as taken, even though only 100 of the 250 could be paid.
  FUN_00172e50(11, 0, 250);
  EXPECT_EQ(datGetMoney(), 0u);
  EXPECT_EQ(taken()[11], 1u);
}

TEST_F(DayEvents, HandingOverProcessesChoicePlusTwoEntries) {
  set_row_item(4, 0, 120, 2);
  set_row_item(4, 1, 4010, 7);
  set_row_item(4, 2, 4020, 9);  // beyond choice 0 + 2 entries
  // Counted items start at id 4000, so item 4010 goes to index 10. The 55 there shows whether the
  // new count replaces the old one or is added to it.
  datGameData().pendingCounts[10] = 55;
  // The pending equipment must be emptied first, because copies go only into entries whose item id
  // is 0.
  for (auto& e : datGameData().pendingEquip) e = DatEquipEntry{};
  taken()[4] = 1;
  FUN_00173040(4);
  EXPECT_EQ(delivered()[4], 1u);
  // Item 120 is rolled once and stored twice, into entries 0 and 1. Item 4010 is a counted item
  // and is neither rolled nor stored this way.
  EXPECT_EQ(co().log, (std::vector<std::string>{"roll 120", "store -1 0", "store -1 1"}));
  EXPECT_EQ(datGameData().pendingEquip[0].itemId, 120);
  EXPECT_EQ(datGameData().pendingEquip[1].attack, 1);  // two copies of one rolled record
  EXPECT_EQ(datGameData().pendingCounts[10], 7);       // replaced, not added
  // Index 20 belongs to item 4020, the third entry, which choice 0 does not reach; its two bytes
  // still hold the fill pattern.
  EXPECT_EQ(datGameData().pendingCounts[20], kPattern | kPattern << 8);

  // A count of 0 rolls once and stores nothing.
  co().log.clear();
  set_row_item(5, 0, 300, 0);
  set_row_item(5, 1, 0, 0);
  FUN_00173040(5);
  EXPECT_EQ(co().log, (std::vector<std::string>{"roll 300", "roll 0"}));
}

TEST_F(DayEvents, CopiesBeyondTheTwentyPendingEntriesAreDropped) {
  // Entries 0..17 are occupied and only 18 and 19 are free, so two of the three copies find a
  // place.
  for (int i = 0; i < 20; ++i) datGameData().pendingEquip[i].itemId = static_cast<uint16_t>(i < 18 ? 500 + i : 0);
  set_row_item(6, 0, 230, 3);
  set_row_item(6, 1, 0, 0);
  FUN_00173040(6);
  EXPECT_EQ(std::count(co().log.begin(), co().log.end(), "store -1 18"), 1);
  EXPECT_EQ(std::count(co().log.begin(), co().log.end(), "store -1 19"), 1);
  EXPECT_EQ(datGameData().pendingEquip[18].itemId, 230);
  EXPECT_EQ(datGameData().pendingEquip[19].itemId, 230);
  EXPECT_EQ(co().log.size(), 4u);  // two rolls, two stores; the third copy is dropped
}

TEST_F(DayEvents, CountedItemsOutsideThePendingStoreAreRefused) {
  // Mend: ids 4300 and up would land past the 300 counts (unused bytes, the pending equipment,
  // a member record); only 4000..4299 are handed over.
  set_row_item(7, 0, 4299, 3);
  set_row_item(7, 1, 4304, 5);
  set_row_item(7, 2, 5000, 1);
  // Choice 1 makes the call process three entries, so both refused ids are reached.
  choice()[7] = 1;
  const auto before = snapshot();
  testing::internal::CaptureStderr();
  FUN_00173040(7);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("day-event item 4304 has no pending count"), std::string::npos) << err;
  EXPECT_NE(err.find("day-event item 5000 has no pending count"), std::string::npos) << err;
  // Item 4299 maps to index 299, the last of the 300 counts of two bytes each.
  const GuestAddress last = DAT_AT(pendingCounts) + 2 * 299;
  const GuestAddress deliveredAt = DAT_AT(socialLink) + dat_comu::kDelivered + 4 * 7;
  // Runs are inclusive: both bytes of the count change, but only the low byte of the delivered
  // word goes from 0 to 1. The event is marked as delivered even though two of its items were
  // refused.
  EXPECT_EQ(changed(before), (std::vector<std::pair<GuestAddress, GuestAddress>>{{last, last + 1},
                                                                                 {deliveredAt, deliveredAt}}));
  EXPECT_EQ(datGameData().pendingCounts[299], 3);
}

TEST(ShopDelivery, IsCopiedWholeAndCleared) {
  // There is no fixture here, so the test must set up guest memory itself before it touches the
  // record.
  ASSERT_EQ(qz_guest_init(), 0);
  uint8_t in[28], out[28] = {};
  // All 28 bytes are different and not zero, so a short or shifted copy cannot compare equal.
  for (int i = 0; i < 28; ++i) in[i] = static_cast<uint8_t>(0x40 + i);
  datSetShopDelivery(in);
  datGetShopDelivery(out);
  EXPECT_EQ(std::memcmp(in, out, 28), 0);
  EXPECT_EQ(std::memcmp(datGameData().shopDelivery, in, 28), 0);
  datSetShopDelivery(nullptr);  // reported; nothing copied
  datGetShopDelivery(nullptr);
  EXPECT_EQ(std::memcmp(datGameData().shopDelivery, in, 28), 0);
  datClearShopDelivery();
  for (uint8_t b : datGameData().shopDelivery) EXPECT_EQ(b, 0);
}

class PairCounters : public ComuTest {
 protected:
  void SetUp() override {
    ComuTest::SetUp();
    // A zeroed entry counts as free, so each test starts with an empty table of 32 entries.
    std::memset(datGameData().pairCounters, 0, sizeof datGameData().pairCounters);
  }
  static DatPairCounter* table() { return reinterpret_cast<DatPairCounter*>(datGameData().pairCounters); }
};

TEST_F(PairCounters, ANewKeyTakesTheFirstFreeEntryAndANewTagRestartsTheStock) {
  table()[0] = {9, 1, 300, 4};
  // The key packs two values: the tag 7 in the high half and the mode 2 in the low half. Entry 0
  // is occupied, so the new one lands in entry 1.
  DatPairCounter* e = FUN_0017d060(0x00070002, 150, 5);
  EXPECT_EQ(e, &table()[1]);
  EXPECT_EQ(e->mode, 2);
  EXPECT_EQ(e->tag, 7);
  EXPECT_EQ(e->itemId, 150);
  EXPECT_EQ(e->quantity, 5);
  EXPECT_EQ(FUN_0017d1a0(2, 150, 2), 3);
  EXPECT_EQ(FUN_0017d060(0x00070002, 150, 5)->quantity, 3);  // same tag: the stored quantity
  EXPECT_EQ(FUN_0017d060(0x00080002, 150, 6), &table()[1]);  // new tag: new stock
  EXPECT_EQ(table()[1].quantity, 6);
  EXPECT_EQ(table()[1].tag, 8);
  // The tag is not compared by the counting calls.
  EXPECT_EQ(FUN_0017d250(2, 150), 6);
  // Taking more than is left stops at 0: 6 - 10 does not go negative.
  EXPECT_EQ(FUN_0017d1a0(2, 150, 10), 0);
  EXPECT_EQ(FUN_0017d250(2, 150), 0);
  // An unknown pair of mode and item gives -1, which keeps it apart from a known one that has run
  // down to 0.
  EXPECT_EQ(FUN_0017d1a0(3, 150, 1), -1);
  EXPECT_EQ(FUN_0017d250(2, 151), -1);
  EXPECT_EQ(FUN_0017d250(9, 300), 4);

  const uint32_t seq = datGetPairCounterSeq();
  FUN_0017d040();
  EXPECT_EQ(datGetPairCounterSeq(), seq + 1);
}

TEST_F(PairCounters, AFullTableGivesAScratchEntryNeverNull) {
  // Fills all 32 entries with mode 1 and items 100..131, so item 999 matches none of them and
  // finds no free place.
  for (int i = 0; i < 32; ++i) table()[i] = {1, 0, static_cast<int16_t>(100 + i), 2};
  const auto before = snapshot();
  testing::internal::CaptureStderr();
  DatPairCounter* e = FUN_0017d060(0x00030001, 999, 4);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("pair counters full"), std::string::npos);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->itemId, 999);
  EXPECT_EQ(e->quantity, 4);
  EXPECT_EQ(e->mode, 1);
  EXPECT_EQ(e->tag, 3);
  // The entry handed out lies outside the record, so callers can use it, but what they write there
  // is not stored with the game.
  EXPECT_TRUE(changed(before).empty());
  EXPECT_EQ(FUN_0017d250(1, 999), -1);  // not kept
}

class StockHistory : public ComuTest {
 protected:
  // Each shop type has two snapshots side by side: h(t)[0] is the current one and h(t)[1] the
  // previous one.
  static DatStockSnapshot* h(int t) { return reinterpret_cast<DatStockSnapshot*>(datGameData().shopStockHistory) + 2 * t; }
};

TEST_F(StockHistory, StartsWithTheInitialSnapshotInBothHalves) {
  datInitShopStockHistory();
  const uint8_t initial[8] = {1, 0, 5, 0, 0, 0, 0, 0};
  // 18 snapshots of 8 bytes fill the 144-byte block: nine shop types with two each.
  for (int i = 0; i < 18; ++i) EXPECT_EQ(std::memcmp(datGameData().shopStockHistory + 8 * i, initial, 8), 0) << i;
}

TEST_F(StockHistory, ShopThreeAndTypesAboveFourNeverGrow) {
  datInitShopStockHistory();
  // Every value differs from the initial snapshot and a buy list is present, so any other shop
  // type would report growth here; the zeros below come from the type alone.
  co().snapshot = {9, 9, 9, 9};
  co().buy_list = true;
  const auto before = snapshot();
  EXPECT_EQ(FUN_0017d610(3), 0);
  EXPECT_EQ(FUN_0017d610(5), 0);
  EXPECT_EQ(FUN_0017d610(8), 0);
  EXPECT_TRUE(changed(before).empty());
}

TEST_F(StockHistory, GrowthMovesTheCurrentSnapshotIntoThePreviousOne) {
  datInitShopStockHistory();
  h(0)[0] = {3, 2, 7, 100};
  h(0)[1] = {1, 1, 1, 1};
  // Nothing new: a and b not above, c and d equal.
  co().snapshot = {3, 1, 7, 100};
  co().buy_list = true;
  EXPECT_EQ(FUN_0017d610(0), 0);
  EXPECT_EQ(h(0)[1].a, 1);
  // Grown with a buy list: current moves to previous, the new one becomes current.
  co().snapshot = {4, 2, 7, 100};
  // Raising a from 3 to 4 is enough by itself, as the other three values are unchanged.
  EXPECT_EQ(FUN_0017d610(0), 1);
  EXPECT_EQ(h(0)[1].a, 3);
  EXPECT_EQ(h(0)[0].a, 4);
  // Grown without a buy list: the previous one takes the current one's value, nothing else.
  co().buy_list = false;
  co().snapshot = {4, 2, 8, 100};
  EXPECT_EQ(FUN_0017d610(0), 0);
  EXPECT_EQ(h(0)[1].a, 4);
  // The current snapshot keeps its 7 and does not take the new 8, so the shop's growth has not
  // been recorded as seen.
  EXPECT_EQ(h(0)[0].c, 7);
  // Shop 4 grows when b grows, whatever the rest.
  h(4)[0] = {1, 5, 0, 0};
  const DatStockSnapshot same{0, 5, 9, 9};
  // Here b is equal, a is lower, and c and d differ, which would matter for shop 0 but not for
  // shop 4.
  EXPECT_EQ(FUN_0017d450(4, &same), 0);
  const DatStockSnapshot more{0, 6, 0, 0};
  EXPECT_EQ(FUN_0017d450(4, &more), 1);
  // Without a snapshot to compare, the answer is no growth.
  EXPECT_EQ(FUN_0017d450(4, nullptr), 0);

  DatStockSnapshot out{};
  dat0017d6d0(0, &out);
  EXPECT_EQ(out.a, 4);
  FUN_0017d700(0, 0, &out);
  EXPECT_EQ(out.c, 7);
  FUN_0017d700(0, 1, nullptr);  // reported; nothing written
}

}  // namespace
