// Shop item records: user class codes, records from an item id, from an equipment slot and from an
// owned item, grades, owned counts and bag placement, over item tables planted in guest memory.
#include <cstring>
#include <vector>

#include "Event/Fcl/fcl_shop_item.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "fcl_fixture.h"

namespace {

// Builds shop item records from item ids, equipment slots and owned items, and compares them with
// values worked out from planted data. The fixture points seven table words at a scratch area,
// empties the equipment bag and collects the line number of each reported assert in this shared
// vector. Tests that need table rows call plant_items first, then add price factors or bag records
// of their own. Expected assert lists are cumulative, so a test must clear the vector before it
// starts a new list.
std::vector<int> asserts;
constexpr GuestAddress kTables = 0x1700000;
constexpr GuestAddress kWords[] = {kDatWeaponTableWord,      kDatArmorTableWord,     kDatFootwearTableWord,
                                   kDatAccessoryTableWord,   kDatUsableTableWord,    kDatRankPriceTableWord,
                                   kDatEffectPriceTableWord};
// Each table 0x1000 bytes apart, in the order of kWords.
constexpr uint32_t kRowBytes[] = {40, 32, 32, 36, 28, 20, 8};

class ShopItemTest : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    asserts.clear();
    Q_AssertObserve([](const char*, int line) { asserts.push_back(line); });
    // Zeroes seven tables of 0x1000 bytes, so a row or factor that a test does not plant reads as
    // 0.
    std::memset(qz_g2h(kTables), 0, 0x7000);
    for (int t = 0; t < 7; ++t) {
      // The old table address is saved before it is overwritten; TearDown puts it back, or later
      // tests would read this scratch area.
      saved[t] = qz_guest_read32(kWords[t]);
      qz_guest_write32(kWords[t], kTables + 0x1000 * t);
    }
    datAllocHeroEquipmentBag();
    // A slot is empty when its record's item id is 0, so a zeroed record in all 300 slots gives
    // each test an empty bag.
    DatEquipEntry none{};
    for (int32_t i = 0; i < 300; ++i) datSetEquipmentRecord(1, i, &none);
  }
  void TearDown() override {
    for (int t = 0; t < 7; ++t) qz_guest_write32(kWords[t], saved[t]);
    Q_AssertObserve(nullptr);
    Guest::TearDown();
  }
  // Field of row `row` of table `t` at byte offset `off`.
  static void put16(int t, uint32_t row, uint32_t off, uint16_t v) {
    // The address is table, then row, then field: put16(0, 3, 12, 90) writes at 0x1700000 + 3 * 40
    // + 12 = 0x1700084.
    std::memcpy(qz_g2h(kTables + 0x1000 * t + row * kRowBytes[t] + off), &v, 2);
  }
  static void put32(int t, uint32_t row, uint32_t off, uint32_t v) {
    std::memcpy(qz_g2h(kTables + 0x1000 * t + row * kRowBytes[t] + off), &v, 4);
  }
  static void putf(int t, uint32_t row, uint32_t off, float v) {
    std::memcpy(qz_g2h(kTables + 0x1000 * t + row * kRowBytes[t] + off), &v, 4);
  }
  // The thousands of an item id pick the table and the rest the row: 1002 is row 2 of table 1, and
  // 4002 is row 2 of table 4. Field offsets differ between tables, so the price sits at 24 for the
  // weapon but at 16 for the armour.
  static void plant_items() {
    put32(0, 3, 4, 0x1);  // weapon 3
    put16(0, 3, 8, 40);
    put16(0, 3, 12, 90);
    put32(0, 3, 24, 1001);
    put16(0, 3, 28, 2);  // rank factor row
    put16(0, 3, 34, 0x10);
    put32(1, 2, 4, 0x4);  // armour 1002
    put16(1, 2, 8, 12);
    put32(1, 2, 16, 999);
    put16(1, 2, 20, 1);
    put16(1, 2, 24, 0x08);
    put32(2, 1, 4, 0x80);  // footwear 2001
    put16(2, 1, 8, 7);
    put32(2, 1, 16, 250);
    put32(3, 1, 0, 0x200);  // accessory 3001
    // Five different values show the order of the copy: the record is expected to hold 1, 3, 2, 4,
    // 5, with the second and third exchanged.
    for (uint16_t k = 0; k < 5; ++k) put16(3, 1, 4 + 2 * k, static_cast<uint16_t>(k + 1));
    put32(3, 1, 16, 640);
    put16(3, 1, 22, 0x04);
    put32(4, 2, 0, 0x20000);  // other item 4002
    put32(4, 2, 12, 77);
    put16(4, 2, 16, 0x06);
  }
  uint32_t saved[7] = {};
};

TEST_F(ShopItemTest, UserClassCodesFollowTheMaskBits) {
  // The last entries set several bits. 0x101 gives 0x3000, not the 0x1000 of its low bit alone,
  // while 0x30000 gives the 0x1109 of 0x10000 and not the 0x120A of 0x20000.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 0},           {0x200, 0x3001},   {0x20000, 0x120A},  {0x1, 0x1000},      {0x80, 0x1007},
      {0x10000, 0x1109}, {0x40000, 0x130B}, {0x80000, 0x440D},  {0x100000, 0x440E}, {0x1000000, 0},
      {0x101, 0x3000},  {0x1008000, 0x3007}, {0x30000, 0x1109}, {0x10004, 0x1002}};
  for (auto [mask, code] : cases) EXPECT_EQ(FUN_003f1a10(mask), code) << std::hex << mask;
}

// The price here is the table's own number. Both price factor tables are still zero, so
// multiplying by a factor would turn 1001 into 0.
TEST_F(ShopItemTest, RecordsFromAnItemIdShowTheStaticValues) {
  plant_items();
  struct Case {
    int32_t id;
    uint32_t userClass;
    int rank, effect, price;
    std::vector<int16_t> stats;
  } cases[] = {
      {5000, 0x440E, 0, 0, 0, {0, 0, 0, 0, 0}},  // key item
      {3, 0x1000, 2, 0x82, 1001, {40, 90, 0, 0, 0}},
      {1002, 0x1002, 2, 0x82, 999, {0, 0, 12, 0, 0}},
      {2001, 0x1007, 2, 0x82, 250, {0, 0, 0, 7, 0}},
      {3001, 0x3001, 2, 0, 640, {1, 3, 2, 4, 5}},
      {4002, 0x120A, 2, 0, 77, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    FclShopItem item;
    // The fill pattern makes any field the function leaves unwritten fail the comparisons,
    // including those that expect 0.
    std::memset(&item, 0xAB, sizeof item);
    fclShopMakeItemFromId(&item, c.id);
    EXPECT_EQ(item.id, c.id);
    EXPECT_EQ(item.userClass, c.userClass) << c.id;
    EXPECT_EQ(item.rank, c.rank) << c.id;
    EXPECT_EQ(item.effect, c.effect) << c.id;
    EXPECT_EQ(item.price, c.price) << c.id;
    EXPECT_EQ(item.owned, 0);
    EXPECT_EQ(item.slot, 0);
    EXPECT_EQ(std::vector<int16_t>(item.stats, item.stats + 5), c.stats) << c.id;
    EXPECT_EQ(item.reserved[0] | item.reserved[1], 0);
  }
  EXPECT_TRUE(asserts.empty());
  fclShopMakeItemFromId(nullptr, 3);
  EXPECT_EQ(asserts, std::vector<int>{972});
}

TEST_F(ShopItemTest, RecordsFromAnEquipmentSlotArePricedByEffectAndRank) {
  plant_items();
  // An effect row starts with its factor, and a rank row holds one float per rank: rank 1 is at
  // offset 4 and rank 3 at offset 12.
  putf(6, 5, 0, 1.0f);   // effect 5
  putf(6, 9, 0, 1.1f);   // effect 9
  putf(5, 2, 4, 0.5f);   // weapon row 2, rank 1
  putf(5, 1, 12, 1.0f);  // armour row 1, rank 3
  DatEquipEntry e{};
  // The record's attack 44 and accuracy 91 replace the table's 40 and 90. Its defense of 9 must
  // not appear, because a weapon fills only the first two stats.
  e.itemId = 3, e.rank = 1, e.effect = 5, e.attack = 44, e.accuracy = 91, e.defense = 9;
  datSetEquipmentRecord(1, 7, &e);
  e = {};
  e.itemId = 1002, e.rank = 3, e.effect = 9, e.defense = 15;
  datSetEquipmentRecord(1, 8, &e);
  e = {};
  // An accessory ignores the rank in its record and shows 2. Effect 6 has no planted factor, so a
  // price of 640 means that no factor was applied.
  e.itemId = 3001, e.rank = 0, e.effect = 6;
  datSetEquipmentRecord(1, 9, &e);
  e = {};
  e.itemId = 4002;
  datSetEquipmentRecord(1, 10, &e);
  FclShopItem item;
  ASSERT_EQ(fclShopMakeItemFromEquipSlot(1, &item, 7), 1);
  EXPECT_EQ(item.price, 500);  // 1001 x 1.0 x 0.5 = 500.5, truncated
  EXPECT_EQ(item.rank, 1);
  EXPECT_EQ(item.effect, 5);
  EXPECT_EQ(item.owned, 1);
  EXPECT_EQ(item.slot, 7);
  EXPECT_EQ(item.userClass, 0x1000u);
  EXPECT_EQ(std::vector<int16_t>(item.stats, item.stats + 5), (std::vector<int16_t>{44, 91, 0, 0, 0}));
  ASSERT_EQ(fclShopMakeItemFromEquipSlot(1, &item, 8), 1);
  EXPECT_EQ(item.price, 1098);  // 999 x 1.1f = 1098.9, single precision, truncated
  EXPECT_EQ(std::vector<int16_t>(item.stats, item.stats + 5), (std::vector<int16_t>{0, 0, 15, 0, 0}));
  ASSERT_EQ(fclShopMakeItemFromEquipSlot(1, &item, 9), 1);
  EXPECT_EQ(item.rank, 2);
  EXPECT_EQ(item.effect, 6);
  EXPECT_EQ(item.price, 640);
  EXPECT_EQ(std::vector<int16_t>(item.stats, item.stats + 5), (std::vector<int16_t>{1, 3, 2, 4, 5}));
  EXPECT_TRUE(asserts.empty());
  ASSERT_EQ(fclShopMakeItemFromEquipSlot(1, &item, 10), 1);  // an other item: reported, still filled
  EXPECT_EQ(asserts, std::vector<int>{1090});
  EXPECT_EQ(item.price, 77);
  EXPECT_EQ(item.userClass, 0x120Au);
  asserts.clear();
  EXPECT_EQ(fclShopMakeItemFromEquipSlot(1, &item, 11), 0);  // empty
  // The record still held item 4002 from the call before, so an id of 0 shows that an empty slot
  // clears it.
  EXPECT_EQ(item.id, 0);
  EXPECT_EQ(fclShopMakeItemFromEquipSlot(1, &item, 300), 0);
  EXPECT_EQ(fclShopMakeItemFromEquipSlot(1, &item, -1), 0);
  EXPECT_EQ(fclShopMakeItemFromEquipSlot(1, nullptr, 7), 0);
  // Slots 300 and -1 are out of range and share one assert, and the null record has its own. The
  // empty slot adds no entry.
  EXPECT_EQ(asserts, (std::vector<int>{1039, 1039, 1040}));
}

TEST_F(ShopItemTest, OwnedItemsGradesAndCounts) {
  plant_items();
  datSetItemCount(1, 4002, 0);
  FclShopItem item;
  EXPECT_EQ(FUN_003f2240(&item, 4002), 0);
  datSetItemCount(1, 4002, 99);
  ASSERT_EQ(FUN_003f2240(&item, 4002), 1);
  EXPECT_EQ(item.id, 4002);
  EXPECT_EQ(item.owned, 99);
  EXPECT_EQ(item.price, 77);
  EXPECT_EQ(item.userClass, 0x120Au);
  EXPECT_EQ(FUN_003f2240(nullptr, 4002), 0);
  // Only the null record is reported; asking for an item with a count of 0 just returns 0.
  EXPECT_EQ(asserts, std::vector<int>{1104});

  const std::pair<int32_t, int> grades[] = {{3, 3}, {1002, 2}, {2001, 0}, {3001, 1}, {4002, 1}};
  for (auto [id, grade] : grades) EXPECT_EQ(FUN_003f0ec0(id), grade) << id;

  EXPECT_EQ(fclShopCountOwned(4002), 99);
  DatEquipEntry e{};
  e.itemId = 3;
  // The slots include the first and last of the bag, so a scan that stops short at either end
  // would miss one.
  for (int32_t slot : {0, 120, 299}) datSetEquipmentRecord(1, slot, &e);
  e.itemId = 0x8003;  // bit 15 set
  datSetEquipmentRecord(1, 5, &e);
  // The record with bit 15 set counts neither as item 3 nor under its own id.
  EXPECT_EQ(fclShopCountOwned(3), 3);
  EXPECT_EQ(fclShopCountOwned(0x8003), 0);
  EXPECT_EQ(fclShopCountOwned(1002), 0);
  datSetItemCount(1, 4002, 0);
}

TEST_F(ShopItemTest, BagPlacementTakesTheFirstEmptySlotOrReportsAFullBag) {
  DatEquipEntry filler{};
  filler.itemId = 3001;
  for (int32_t i = 0; i < 300; ++i) datSetEquipmentRecord(1, i, &filler);
  DatEquipEntry piece{};
  piece.itemId = 1002;
  piece.rank = 4;
  // With no empty slot the result is -1 and the piece is not stored. Once 150 and 200 are emptied,
  // the lower one is taken.
  EXPECT_EQ(FUN_003f1690(&piece), -1);
  EXPECT_EQ(datCountEquipments(1), 300);
  DatEquipEntry none{};
  datSetEquipmentRecord(1, 150, &none);
  datSetEquipmentRecord(1, 200, &none);
  EXPECT_EQ(FUN_003f1690(&piece), 150);
  EXPECT_EQ(datGetEquipmentId(1, 150), 1002);
  EXPECT_EQ(datGetEquipmentRank(1, 150), 4);
  EXPECT_EQ(datGetEquipmentId(1, 200), 0);
}

}  // namespace
