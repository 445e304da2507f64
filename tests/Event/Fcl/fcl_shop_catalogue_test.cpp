// Shop catalogue rules over planted item tables and stock rows: the condition test, stock adds
// (pricing, gating, limits, buyability), sales, the stock test, the sort order, line picks and
// tier rows.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Event/Fcl/fcl_core.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "Event/Fcl/fcl_shop_root.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Main/g_data_comu.h"
#include "Text/nm_list.h"
#include "fcl_fixture.h"
#include "platform/runtime/ee_float.h"

namespace {

std::vector<int> asserts;
// One date query as the rules made it. A query by day count has three arguments and stores -99 in
// d, which tells it from a query between two dates.
struct RangeCall {
  int32_t a, b, c, d;
  bool operator==(const RangeCall&) const = default;
};
std::vector<RangeCall> ranges;
// SetUp repeats these defaults, so a new variable must be reset there as well or its value leaks
// into the next test.
int32_t weekday = 1, level = 1, rank = 0, started = 1, shopType = 0, rangeAnswer = 1;
uint32_t scenario = 0;
// Guest address of the planted index, 36 bytes a row. SetUp leaves it alone, so a test that walks
// the index must plant one and set this first.
GuestAddress entriesRow = 0;

const FclShopCatalogueCalls kStandIns = {
    [] { return weekday; },
    [](int32_t m1, int32_t d1, int32_t m2, int32_t d2) {
      ranges.push_back({m1, d1, m2, d2});
      return rangeAnswer;
    },
    [](int32_t m, int32_t d, int32_t n) {
      ranges.push_back({m, d, n, -99});
      return rangeAnswer;
    },
    [](int32_t) { return level; },
    [] { return scenario; },
    [](int32_t) { return started; },
    [](int32_t) { return rank; },
    [] { return shopType; },
    [](int32_t row) { return entriesRow + 36u * static_cast<uint32_t>(row); },
};

// The tables take 0x5000 bytes from kTables and the planted records up to 0x10000 from kRows,
// which ends at 0x1690000, below the tables.
constexpr GuestAddress kTables = 0x1700000, kRows = 0x1680000;
constexpr GuestAddress kWords[] = {kDatWeaponTableWord, kDatArmorTableWord, kDatFootwearTableWord,
                                   kDatAccessoryTableWord, kDatUsableTableWord};
// Record sizes in the same order as kWords, so one table number indexes both. At 40 bytes a
// record, weapon ids above 101 would run past the table's 0x1000 bytes.
constexpr uint32_t kRowBytes[] = {40, 32, 32, 36, 28};
constexpr int kSubtypeFlags[] = {339, 336, 342, 343, 341, 337, 344, 4880};

// Packs a date code: kind from bit 12, month in bits 6 to 11, day in bits 0 to 5. April 30 of kind
// 1 is 0x1000 + 0x100 + 0x1E = 0x111E.
uint16_t code(int kind, int month, int day) { return static_cast<uint16_t>(kind << 12 | month << 6 | day); }

class ShopCatalogueTest : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    asserts.clear();
    ranges.clear();
    weekday = 1, level = 1, rank = 0, started = 1, shopType = 0, rangeAnswer = 1, scenario = 0;
    // Rules that reject an argument report an assert and still return, so the recorded line
    // numbers show which check was hit. The numbers are part of what the tests expect.
    Q_AssertObserve([](const char*, int line) { asserts.push_back(line); });
    fclShopUseCatalogueCalls(&kStandIns);
    std::memset(qz_g2h(kTables), 0, 0x5000);
    std::memset(qz_g2h(kRows), 0, 0x10000);
    for (int t = 0; t < 5; ++t) {
      // The words are saved before they are overwritten, because TearDown needs the old table
      // addresses to restore them.
      saved[t] = qz_guest_read32(kWords[t]);
      qz_guest_write32(kWords[t], kTables + 0x1000 * t);
    }
    datAllocHeroEquipmentBag();
    DatEquipEntry none{};
    // Owned counts are taken from these records, so blanking them makes planted items start at 0
    // owned.
    for (int32_t i = 0; i < 300; ++i) datSetEquipmentRecord(1, i, &none);
    std::memset(datGameData().pairCounters, 0, sizeof datGameData().pairCounters);
    // Clearing the flags shuts the gates they open, so a test sees a gated item only after it sets
    // the flag itself.
    for (int f : kSubtypeFlags) datSetFlag(f, 0);
    // Enough money that prices do not mark rows as too dear; the pricing test lowers it on
    // purpose.
    datSetMoney(100000);
    // Weapons: id, subtype mask, attack, price.
    weapon(1, 0x02, 10, 100);  // subtype 1: always offered
    weapon(2, 0x01, 30, 200);  // subtype 0: flag 339
    weapon(6, 0x40, 20, 300);  // subtype 6: flag 337
    armour(1, 1001, 0x80, 50);
    armour(1, 1002, 0x4000, 60);
    armour(1, 1003, 0, 70);
    // The accessory is row 1 of table 3, with its mask at offset 0, not at 4 as for weapons and
    // armour.
    put32(3, 1, 0, 0x200);  // accessory 3001
    put32(3, 1, 16, 80);
    list = nmCmdListCreate(0, 88, 5, 26);
    // Planting starts again at the area cleared above, so addresses from an earlier test are
    // stale.
    next = kRows;
  }
  void TearDown() override {
    nmCmdListDestroy(list);
    for (int t = 0; t < 5; ++t) qz_guest_write32(kWords[t], saved[t]);
    fclShopUseCatalogueCalls(nullptr);
    Q_AssertObserve(nullptr);
    Guest::TearDown();
  }
  static void put16(int t, uint32_t row, uint32_t off, uint16_t v) {
    // The byte offset is table, then record, then field: table 0, row 6, offset 8 is kTables + 240
    // + 8. Nothing checks the bounds.
    std::memcpy(qz_g2h(kTables + 0x1000 * t + row * kRowBytes[t] + off), &v, 2);
  }
  static void put32(int t, uint32_t row, uint32_t off, uint32_t v) {
    std::memcpy(qz_g2h(kTables + 0x1000 * t + row * kRowBytes[t] + off), &v, 4);
  }
  // The subtype is the number of the bit set in the mask, so 0x02 is subtype 1 and 0x40 is subtype
  // 6.
  static void weapon(uint32_t id, uint32_t mask, uint16_t attack, uint32_t price) {
    put32(0, id, 4, mask);
    put16(0, id, 8, attack);
    put32(0, id, 24, price);
  }
  // The thousands of an id give its table and the rest its row, so 1002 is row 2 of table 1. The
  // caller must pass a t that matches the id.
  static void armour(int t, uint32_t id, uint16_t attribute, uint32_t price) {
    put32(t, id % 1000, 4, 0x1);
    put32(t, id % 1000, 16, price);
    put16(t, id % 1000, 24, attribute);
  }
  // Guest copies of planted records.
  template <class T>
  GuestAddress plant(const std::vector<T>& v) {
    // A simple bump allocator that rounds up to 16 bytes, so one 28-byte record moves next by 32.
    // An empty vector moves nothing, and its address is then shared with the next plant. The guest
    // holds a copy, so later changes to the host vector do not reach it.
    const GuestAddress a = next;
    if (!v.empty()) std::memcpy(qz_g2h(a), v.data(), v.size() * sizeof(T));
    next += static_cast<uint32_t>((v.size() * sizeof(T) + 15) & ~15u);
    return a;
  }
  // The entries are planted at once and the row keeps their guest address and count. The row
  // itself stays on the host until a test plants it. The default condition holds on every weekday
  // and has no dates.
  FclShopStockRow row(std::vector<FclShopStockEntry> entries, int16_t percent = 100, FclShopCondition c = {0x7F, 0, 0, 0}) {
    return {0, percent, 0, static_cast<int16_t>(entries.size()), plant(entries), c};
  }
  // A percent of 0 leaves the pricing to the row's percent. Note that kind comes last here but
  // third in the record.
  static FclShopStockEntry entry(int16_t id, int16_t percent = 0, uint8_t flags = 0, int8_t quantity = -1,
                                 uint8_t kind = 0) {
    return {id, percent, kind, flags, quantity, 0};
  }
  // id -> (flags, price, owned) of the list's rows, in list order.
  struct Row {
    int id;
    // Marks the tests look for: 0x01 from the extra add flag, 0x10 cannot be bought, 0x20 sold
    // out, 0x02 with 0x04 for 30 percent off and 0x02 with 0x08 for half price.
    uint32_t flags;
    int price, owned;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> rows() const {
    std::vector<Row> out;
    for (GuestAddress n = qz_guest_read32(list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext)) {
      const FclShopListRow* r = fclShopListRowOf(n);
      // The node key must equal the item id in the row's payload.
      EXPECT_EQ(qz_guest_read32(n + kNmNodeKey), r->item.id);
      out.push_back({r->item.id, r->flags, r->item.price, r->item.owned});
    }
    return out;
  }
  GuestAddress list = 0, next = 0;
  uint32_t saved[5] = {};
};

TEST_F(ShopCatalogueTest, ConditionsFollowWeekdayFlagAndDateCodes) {
  // The top four bits of the end code choose the test. Kind 0 has no end and asks nothing, kind 1
  // is a month and day, and kind 2 is a length in days from a signed 12-bit field: 0x2190 gives
  // 400 and 0x2FFE gives -2.
  struct Case {
    FclShopCondition c;
    // Mode 0 takes dated and undated conditions, mode 1 dated ones only, and mode 2 ignores the
    // end code and asks for 365 days from the start.
    int32_t mode, answer, expected;
    // An empty list means that the answer was reached without a date query.
    std::vector<RangeCall> calls;
  } cases[] = {
      {{0x7F, 0, 0, 0}, 0, 1, 1, {}},                                          // undated, mode 0
      {{0x7F, 0, 0, 0}, 1, 1, 0, {}},                                          // undated never dated
      {{0x7F, 0, 0, 0}, 2, 1, 1, {}},
      {{0x00, 0, 0, 0}, 0, 1, 0, {}},                                          // no weekday
      {{0x01, 0, 0, 0}, 0, 1, 0, {}},                                          // Sundays, today Monday
      {{0x02, 0, code(1, 4, 1), 0x0FFF}, 1, 0, 1, {}},                         // no end: start not tested
      {{0x7F, 0, code(1, 4, 1), code(1, 4, 30)}, 1, 1, 1, {{4, 1, 4, 30}}},    // end date
      {{0x7F, 0, code(1, 4, 1), code(1, 4, 30)}, 0, 0, 0, {{4, 1, 4, 30}}},
      {{0x7F, 0, code(1, 4, 23), 0x2190}, 0, 1, 1, {{4, 23, 400, -99}}},       // 400 days
      {{0x7F, 0, code(1, 4, 23), 0x2FFE}, 0, 1, 1, {{4, 23, -2, -99}}},        // signed length
      {{0x7F, 0, code(1, 4, 1), code(3, 4, 30)}, 0, 1, 0, {}},                 // kind 3 never holds
      {{0x7F, 0, code(1, 4, 1), 0x9000}, 0, 1, 0, {}},                         // bit 15 never holds
      {{0x7F, 0, code(1, 5, 9), code(1, 6, 1)}, 2, 1, 1, {{5, 9, 365, -99}}},  // mode 2: a year
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    ranges.clear();
    rangeAnswer = cases[i].answer;
    EXPECT_EQ(fclShopCheckAvailability(&cases[i].c, cases[i].mode), cases[i].expected) << i;
    EXPECT_EQ(ranges, cases[i].calls) << i;
  }
  // Month and day are signed 6-bit fields.
  ranges.clear();
  // As signed 6-bit values 0x3F is -1 and 0x21 is 33 - 64 = -31, while the end 0x1041 reads as
  // January 1.
  const FclShopCondition negative{0x7F, 0, static_cast<uint16_t>(0x1000 | 0x3F << 6 | 0x21), 0x1041};
  fclShopCheckAvailability(&negative, 0);
  EXPECT_EQ(ranges, (std::vector<RangeCall>{{-1, -31, 1, 1}}));
  // The event flag, and a start of another kind is reported and read on.
  datSetFlag(700, 0);
  const FclShopCondition flagged{0x7F, 700, 0, 0};
  EXPECT_EQ(fclShopCheckAvailability(&flagged, 0), 0);
  datSetFlag(700, 1);
  EXPECT_EQ(fclShopCheckAvailability(&flagged, 0), 1);
  // Only the kind of the start is wrong here. With no end code the condition still holds, and it
  // counts as dated because its start is not zero.
  const FclShopCondition kind2{0x7F, 0, code(2, 4, 1), 0};
  EXPECT_EQ(fclShopCheckAvailability(&kind2, 1), 1);
  EXPECT_EQ(fclShopCheckAvailability(nullptr, 0), 0);
  EXPECT_EQ(asserts, (std::vector<int>{383, 364}));
}

TEST_F(ShopCatalogueTest, StockRowsPriceByPercentAndMarkWhatCannotBeBought) {
  DatEquipEntry held{};
  held.itemId = 1001;
  // Records 0 to 98 give 99 copies of 1001, and the next loop fills 99 to 196 with 98 copies of
  // 1003, one on each side of the limit.
  for (int32_t i = 0; i < 99; ++i) datSetEquipmentRecord(1, i, &held);
  held.itemId = 1003;
  for (int32_t i = 99; i < 197; ++i) datSetEquipmentRecord(1, i, &held);
  datSetMoney(200);
  // The id 0 is passed over and the second entry for item 1 is dropped as a duplicate, so six
  // entries give four rows. An entry's own percent replaces the row's 200: item 1001 costs 50 x 50
  // % = 25.
  const FclShopStockRow r = row({entry(1), entry(0), entry(1001, 50), entry(1003), entry(3001, 300), entry(1)}, 200);
  // The answer is 0 although rows were added; a 1 comes from check-only calls, as the gating test
  // shows.
  EXPECT_EQ(fclShopAddStockRowItems(list, &r, kFclShopAddUnique | kFclShopAddExtra), 0);
  EXPECT_EQ(rows(), (std::vector<Row>{{1, 0x01, 200, 0},      // 200 % of 100, money equal: buyable
                                      {1001, 0x11, 25, 99},   // 99 owned
                                      {1003, 0x01, 140, 98},  // 98 owned
                                      {3001, 0x11, 240, 0}}));  // 300 % of 80 is above the money
}


TEST_F(ShopCatalogueTest, EntryListsKeepBasePricesAndCarryTheAddFlags) {
  const std::vector<FclShopStockEntry> e = {entry(1, 300), entry(3001)};
  // The gear filter drops weapon 1. Item 3001 has no row percent to apply and keeps its table
  // price of 80.
  EXPECT_EQ(fclShopAddEntryListItems(list, e.data(), 2, kFclShopAddUnique | kFclShopAddGear),
            0);
  EXPECT_EQ(rows(), (std::vector<Row>{{3001, 0x2800, 80, 0}}));
  // A count of 0 adds nothing and leaves the earlier row in place.
  EXPECT_EQ(fclShopAddEntryListItems(list, e.data(), 0, 0), 0);
  EXPECT_EQ(rows().size(), 1u);
}

TEST_F(ShopCatalogueTest, GatingFollowsSubtypeFlagsFiltersAndTheEntryFlag) {
  // Item 1001 is listed twice, the second time with condition kind 1, so its place in the result
  // shows which entry let it in.
  const std::vector<FclShopStockEntry> e = {entry(1), entry(2), entry(6), entry(1001), entry(1002), entry(1003),
                                            entry(3001), entry(1001, 0, 0, -1, 1)};
  // The list is rebuilt on each call, so the ids belong to that call alone. The new list replaces
  // the fixture's, which TearDown destroys.
  auto ids = [&](int32_t flags, bool entryList) {
    nmCmdListDestroy(list);
    list = nmCmdListCreate(0, 88, 5, 26);
    if (entryList) {
      fclShopAddEntryListItems(list, e.data(), static_cast<int32_t>(e.size()), flags);
    } else {
      const FclShopStockRow r = row(e);
      fclShopAddStockRowItems(list, &r, flags);
    }
    std::vector<int> out;
    for (const Row& r : rows()) out.push_back(r.id);
    return out;
  };
  // Flags clear: subtype 1 weapons always; armour with attribute 0x80 / 0x4000 only in stock rows;
  // the entry with condition kind 1 waits for flag 4880.
  EXPECT_EQ(ids(0, true), (std::vector<int>{1, 1003, 3001}));
  EXPECT_EQ(ids(0, false), (std::vector<int>{1, 1001, 1002, 1003, 3001}));
  datSetFlag(4880, 1);
  EXPECT_EQ(ids(0, true), (std::vector<int>{1, 1003, 3001, 1001}));  // its kind skips the attribute gate
  scenario = 1;  // the epilogue offers subtype 6 without its flag; armour still needs it
  EXPECT_EQ(ids(kFclShopAddUnique, true), (std::vector<int>{1, 6, 1003, 3001, 1001}));
  scenario = 0;
  datSetFlag(339, 1), datSetFlag(337, 1), datSetFlag(344, 1);
  // With its gate open the first 1001 passes, and the unique flag then drops the last entry;
  // before, that last entry was the one that got in.
  EXPECT_EQ(ids(kFclShopAddUnique, true), (std::vector<int>{1, 2, 6, 1001, 1002, 1003, 3001}));
  EXPECT_EQ(ids(kFclShopAddWeapons, true), (std::vector<int>{1, 2, 6}));
  // Without the unique flag both entries for 1001 are added.
  EXPECT_EQ(ids(kFclShopAddGear, false), (std::vector<int>{1001, 1002, 1003, 3001, 1001}));
  // Check-only answers at the first entry that passes and adds nothing.
  EXPECT_TRUE(ids(kFclShopAddCheck, true).empty());
  // Entry 3 is armour, so the weapons filter leaves nothing that passes and the answer is 0;
  // without the filter the same entry gives 1.
  EXPECT_EQ(fclShopAddEntryListItems(list, e.data() + 3, 1, kFclShopAddCheck | kFclShopAddWeapons), 0);
  EXPECT_EQ(fclShopAddEntryListItems(list, e.data() + 3, 2, kFclShopAddCheck), 1);
}

TEST_F(ShopCatalogueTest, LimitedEntriesSellOutAndRestockWhenAnotherRowOffersThem) {
  shopType = 3;
  // Flag 0x08 limits item 3001 to a quantity of 2, while item 1003 has no limit.
  const FclShopStockRow r = row({entry(3001, 0, 0x08, 2), entry(1003)});
  // The source stands for the stock row being offered. A change of source since the last build is
  // what refills a limited item, so it is written before the rows are added.
  auto build = [&](int16_t source, int32_t flags = 0) {
    nmCmdListDestroy(list);
    list = nmCmdListCreate(0, 88, 5, 26);
    *qz_guest_ptr<int16_t>(kFclShopStockSourceWord) = source;
    fclShopAddStockRowItems(list, &r, flags);
    return rows();
  };
  EXPECT_EQ(build(3), (std::vector<Row>{{3001, 0, 80, 0}, {1003, 0, 70, 0}}));
  // The first build has set the remaining count for shop 3 and item 3001 to the entry's quantity.
  EXPECT_EQ(FUN_0017d250(3, 3001), 2);
  EXPECT_EQ(FUN_0017d1a0(3, 3001, 2), 0);  // bought out
  // 0x30 is the sold-out mark 0x20 together with 0x10, cannot be bought.
  EXPECT_EQ(build(3)[0].flags, 0x30u);
  EXPECT_EQ(build(4, kFclShopAddNoLimit)[0].flags, 0x30u);  // no lookup: still sold out
  // The build just before also used source 4 but skipped the lookup, so the change of row is
  // noticed here.
  EXPECT_EQ(build(4)[0].flags, 0u);                         // another row: back at 2
  EXPECT_EQ(FUN_0017d250(3, 3001), 2);
}

TEST_F(ShopCatalogueTest, SalesTakeAQuarterOrTheFeaturedShareOff) {
  const FclShopStockRow r = row({entry(1), entry(1001), entry(1002), entry(1003), entry(3001)});
  // Round prices make the discounts easy to read, and the prices 1 and 3 leave fractions that must
  // be cut off.
  weapon(1, 0x02, 10, 100);
  armour(1, 1001, 0, 100);
  armour(1, 1002, 0, 100);
  armour(1, 1003, 0, 1);
  put32(3, 1, 16, 3);
  // The sale reprices rows already in the list, so the stock must be added before it.
  fclShopAddStockRowItems(list, &r, 0);
  // Bit 0x01 features an entry, 0x02 takes 30 percent off and 0x04 takes half off.
  const FclShopStockRow sale =
      row({entry(1001, 0, 0x03), entry(1002, 0, 0x05), entry(1001, 0, 0x05), entry(1003, 0, 0x04)});
  EXPECT_EQ(FUN_003f2320(list, &sale), 0);
  // Rows that are not featured lose a quarter: 100 becomes 75, and 3 becomes 2.25, stored as 2.
  // Discounts do not stack: item 1001 ends at 50, not at half of 70.
  EXPECT_EQ(rows(), (std::vector<Row>{{1, 0, 75, 0},
                                      {1001, 0x0E, 50, 0},  // featured twice: both marks, the 50 % wins
                                      {1002, 0x0A, 50, 0},
                                      {1003, 0, 0, 0},  // 0.75 truncated; no 0x01: not featured
                                      {3001, 0, 2, 0}}));
  // Bit 0x02 in the first byte of the list's user area shows that a sale was applied.
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(nmCmdListUserArea(list)) & 0x02, 0x02);
  // 100 less 100 x 0.3 in single precision is 70.
  nmCmdListDestroy(list);
  list = nmCmdListCreate(0, 88, 5, 26);
  fclShopAddStockRowItems(list, &r, 0);
  // The list was rebuilt above because the old rows already carry sale prices and marks.
  const FclShopStockRow thirty = row({entry(1, 0, 0x03)});
  FUN_003f2320(list, &thirty);
  EXPECT_EQ(rows()[0], (Row{1, 0x06, 70, 0}));
  // Under the console's rounding toward zero 100000 x 0.3 (0x3E99999A) is 30000.0 (0x46EA6000), so
  // the price is 70000; rounding the product to nearest would give 30000.002 and 69999.
  QzpcEeFloatModeScope mode;
  // The price is changed before the list is rebuilt, because rows take their price when they are
  // added.
  weapon(1, 0x02, 10, 100000);
  nmCmdListDestroy(list);
  list = nmCmdListCreate(0, 88, 5, 26);
  fclShopAddStockRowItems(list, &r, 0);
  FUN_003f2320(list, &thirty);
  EXPECT_EQ(rows()[0].price, 70000);
}

TEST_F(ShopCatalogueTest, TheStockTestWalksRegularCatalogueExtraAndTierRows) {
  // Row 0 of the index (main story type 0) and row 9 + 0 (epilogue).
  const std::vector<FclShopStockEntry> weapons = {entry(1)}, gear = {entry(1003)}, nothing = {entry(0)};
  // The order matters less than the dates: in April the gear row is the one offered, and the
  // undated weapon row is left out.
  const FclShopStockRow regular[] = {row(gear, 100, {0x7F, 0, code(1, 4, 1), code(1, 4, 30)}), row(weapons)};
  const GuestAddress regularRows = plant(std::vector<FclShopStockRow>(regular, regular + 2));
  // The list called empty has one entry with id 0, so it has a count of 1 and still offers
  // nothing.
  const GuestAddress gearEntries = plant(gear), weaponEntries = plant(weapons), empty = plant(nothing);
  const GuestAddress catalog = plant(std::vector<FclShopCatalogRow>{{1, 1, empty}, {9, 1, weaponEntries}});
  FclShopTierRow tiers[3] = {};
  // Tier 2 alone has stock, so ranks 0 and 1 open nothing and rank 2 opens the gear.
  tiers[2].count = 1, tiers[2].entries = gearEntries;
  const GuestAddress tierRows = plant(std::vector<FclShopTierRow>(tiers, tiers + 3));
  const GuestAddress data = plant(std::vector<FclShopData>{{0, 3, tierRows, 0, 0, 0, 0}});
  const FclShopStockRow extra = row(weapons, 100, {0x01, 0, 0, 0});  // Sundays
  const GuestAddress extraRows = plant(std::vector<FclShopStockRow>{extra});
  // The other 17 rows have no stock but still point at the data record, which the tier step reads.
  std::vector<FclShopEntry> index(18, FclShopEntry{0, 0, 0, 0, 0, 0, 0, 0, data});
  // Only row 0 is filled. Row 9, which scenario 1 selects for type 0, stays empty.
  index[0] = {2, regularRows, 0, 0, 1, extraRows, 2, catalog, data};
  entriesRow = plant(index);
  struct Case {
    // The filter is 0 for anything, 1 for weapons and 2 for gear.
    int32_t type, filter, weekday, level, rank, rangeAnswer;
    uint32_t scenario;
    int32_t expected;
  } cases[] = {
      {0, 0, 1, 1, 0, 1, 0, 1},  // April: the dated row (gear)
      {0, 1, 1, 1, 0, 1, 0, 0},  // ... which no weapon passes; the undated row does not count
      {0, 2, 1, 1, 0, 1, 0, 1},
      {0, 1, 1, 1, 0, 0, 0, 1},  // outside April the undated row's weapon
      {0, 2, 1, 1, 0, 0, 0, 0},
      {0, 1, 1, 9, 0, 1, 0, 1},  // level 9 opens the catalogue row of weapons
      {0, 1, 0, 1, 0, 1, 0, 1},  // Sunday's extra row
      {0, 2, 1, 1, 1, 0, 0, 0},  // rank 1 opens nothing
      {0, 2, 1, 1, 2, 0, 0, 1},  // rank 2 opens the gear tier
      {0, 0, 1, 1, 0, 1, 1, 0},  // the epilogue's row is empty
      {5, 0, 1, 1, 0, 1, 0, 0},
  };
  for (const Case& k : cases) {
    weekday = k.weekday, level = k.level, rank = k.rank, rangeAnswer = k.rangeAnswer, scenario = k.scenario;
    EXPECT_EQ(FUN_003f2f70(list, k.type, k.filter), k.expected)
        << k.type << " " << k.filter << " " << k.weekday << " " << k.level << " " << k.rank << " " << k.scenario;
  }
  // The stock test answers without adding rows to the list it is given.
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(*qz_guest_ptr<uint16_t>(nmCmdListUserArea(list) + 4), 5);
  EXPECT_EQ(*qz_guest_ptr<uint16_t>(nmCmdListUserArea(list) + 6), 5);
  // Shop types run from 0 to 8, so 9 is reported and answered with 0.
  EXPECT_EQ(FUN_003f2f70(list, 9, 0), 0);
  EXPECT_EQ(asserts, std::vector<int>{185});
}

TEST_F(ShopCatalogueTest, SaleTodayTakesADatedRowThenAnUndatedOneForTheFirstThreeShops) {
  // Sale rows: April from level 5, then Sundays for everyone; the epilogue rows have none.
  FclShopStockRow sale[] = {row({entry(1)}, 100, {0x7F, 0, code(1, 4, 1), code(1, 4, 30)}),
                            row({entry(1)}, 100, {0x01, 0, 0, 0})};
  // The level applies to the April row alone, so a Sunday can still have a sale below level 5.
  sale[0].minLevel = 5;
  const GuestAddress saleRows = plant(std::vector<FclShopStockRow>(sale, sale + 2));
  std::vector<FclShopEntry> index(18, FclShopEntry{});
  // Types 3 to 8 get sale rows too, so their expected 0 comes from the type and not from an empty
  // table.
  for (int t = 0; t < 9; ++t) index[t] = {0, 0, 2, saleRows, 0, 0, 0, 0, 0};
  entriesRow = plant(index);
  struct Case {
    int32_t type, weekday, level, rangeAnswer;
    // The case with level 261 passes because 261 - 256 = 5, just the level that the April row asks
    // for.
    uint32_t scenario;
    int32_t expected;
  } cases[] = {
      {0, 1, 5, 1, 0, 1},    // April, level met
      {0, 1, 4, 1, 0, 0},    // below the April row's level, not a Sunday
      {0, 0, 4, 1, 0, 1},    // Sunday's row has no level
      {0, 0, 0, 0, 0, 1},
      {2, 1, 261, 1, 0, 1},  // the level is read as a byte
      {1, 1, 5, 0, 0, 0},    // outside April on a Monday
      {3, 0, 5, 1, 0, 0},    // types 3-8 never have a sale
      {8, 0, 5, 1, 0, 0},
      {0, 0, 5, 1, 1, 0},    // the epilogue's rows
  };
  for (const Case& k : cases) {
    weekday = k.weekday, level = k.level, rangeAnswer = k.rangeAnswer, scenario = k.scenario;
    EXPECT_EQ(fclShopHasSale(k.type), k.expected)
        << k.type << " " << k.weekday << " " << k.level << " " << k.rangeAnswer << " " << k.scenario;
  }
  // Checked before the bad types, so the two asserts below can come only from 9 and -1.
  EXPECT_TRUE(asserts.empty());
  EXPECT_EQ(fclShopHasSale(9), 0);
  EXPECT_EQ(fclShopHasSale(-1), 0);
  EXPECT_EQ(asserts, (std::vector<int>{185, 185}));
}

TEST_F(ShopCatalogueTest, RowsSortByClassThenStrengthThenHigherId) {
  // Weapon 3 has attack 30, while 4 ties with weapon 1 at attack 10, which leaves the id to
  // decide.
  weapon(3, 0x02, 30, 10);
  weapon(4, 0x02, 10, 10);
  weapon(5, 0x01, 99, 10);  // subtype 0: offered once flag 339 is set
  datSetFlag(339, 1);
  put32(4, 1, 0, 0x80000);  // other item 4001: category 4, cheapest first
  put32(4, 1, 12, 500);
  put32(4, 2, 0, 0x80000);
  put32(4, 2, 12, 20);
  const FclShopStockRow r = row({entry(4), entry(1), entry(3), entry(5), entry(4001), entry(4002)});
  fclShopAddStockRowItems(list, &r, 0);
  std::vector<GuestAddress> nodes;
  for (GuestAddress n = qz_guest_read32(list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext)) nodes.push_back(n);
  // The comparator takes pointers to node addresses, in the manner of qsort, and a negative answer
  // puts the first one ahead.
  std::sort(nodes.begin(), nodes.end(),
            [](GuestAddress a, GuestAddress b) { return fclShopCompareListRows(&a, &b) < 0; });
  std::vector<int> ids;
  for (GuestAddress n : nodes) ids.push_back(fclShopListRowOf(n)->item.id);
  // Item 3 beats 4 and 1 on attack, 4 beats 1 on id, and of the two other items the one for 20
  // comes before the one for 500.
  EXPECT_EQ(ids, (std::vector<int>{5, 3, 4, 1, 4002, 4001}));
  weapon(7, 0x02, 10, 10);
  const FclShopStockRow twin = row({entry(7)});
  fclShopAddStockRowItems(list, &twin, 0);
  // Index 3 of the sorted nodes is item 1, and the list's tail is item 7, which was just added.
  GuestAddress a = nodes[3], b = qz_guest_read32(list + kNmListTail);  // ids 1 and 7, equal attack
  EXPECT_GT(fclShopCompareListRows(&a, &b), 0);
  // Swapping the arguments must flip the sign, as std::sort needs a consistent order.
  EXPECT_LT(fclShopCompareListRows(&b, &a), 0);
}

TEST_F(ShopCatalogueTest, LinePicksSkipRankedOneShotAndUndatedLines) {
  auto line = [](uint8_t flags, uint16_t flag, int16_t message, FclShopCondition c) {
    FclShopLineRow l{};
    l.flags = flags, l.flag = flag, l.message = message, l.condition = c;
    return l;
  };
  const FclShopCondition always{0x7F, 0, 0, 0}, april{0x7F, 0, code(1, 4, 1), code(1, 4, 30)};
  // The order of the lines is the test: a one-shot line on flag 371, a dated line with 0x04, a
  // plain dated line and an undated one. Each step below removes the line that won before.
  const GuestAddress lines = plant(std::vector<FclShopLineRow>{line(0x02, 371, 29, always), line(0x04, 0xFFFF, 40, april),
                                                               line(0, 0xFFFF, 33, april), line(0, 0xFFFF, 30, always)});
  // A line list is a count followed by the address of its lines.
  const GuestAddress listRec = plant(std::vector<uint32_t>{4, lines});
  auto message = [&](int32_t mode) {
    // Address 0 means no line was picked; -2 stands for it because no planted line has that
    // message.
    const GuestAddress l = fclShopPickLine(listRec, mode);
    return l ? qz_guest_ptr<FclShopLineRow>(l)->message : int16_t{-2};
  };
  // The flag arms the one-shot line, and picking the line clears it, so the second pick moves on
  // to 40.
  datSetFlag(371, 1);
  EXPECT_EQ(message(0), 29);  // one-shot: shown once
  EXPECT_EQ(datGetFlag(371), 0);
  EXPECT_EQ(message(0), 40);
  // Mode 1 takes dated lines only, so it would pass over the undated one-shot line in any case.
  EXPECT_EQ(message(1), 40);
  rank = 1;  // the keeper's link has a rank: 0x04 lines are passed over
  EXPECT_EQ(message(1), 33);
  shopType = 1;  // a shop without a link keeps them
  EXPECT_EQ(message(1), 40);
  // Once the April range fails, mode 1 finds nothing and mode 0 falls through to the undated line.
  shopType = 0, rangeAnswer = 0;
  EXPECT_EQ(message(1), -2);
  EXPECT_EQ(message(0), 30);
}

TEST_F(ShopCatalogueTest, TierRowsFollowTheLinkRank) {
  const GuestAddress tiers = plant(std::vector<FclShopTierRow>(11));
  // The second record, 28 bytes further on, has no tiers and serves the failure case below.
  const GuestAddress data = plant(std::vector<FclShopData>{{0, 11, tiers, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}});
  struct Case {
    int32_t started, rank;
    uint32_t row;
  } cases[] = {{1, 0, 0}, {0, 5, 0}, {1, 1, 1}, {1, 10, 10}, {1, 12, 10}};
  for (const Case& k : cases) {
    started = k.started, rank = k.rank;
    // Tier rows are 32 bytes, so rank 10 is expected 320 bytes into the table.
    EXPECT_EQ(fclShopGetTier(data, 15), tiers + 32 * k.row) << k.rank;
  }
  EXPECT_EQ(fclShopGetTier(data + 28, 15), 0u);
  EXPECT_EQ(asserts, (std::vector<int>{418, 412}));
}

TEST_F(ShopCatalogueTest, AuxiliaryWalksReturnRowsInOrder) {
  const GuestAddress catalog = plant(std::vector<FclShopCatalogRow>{{1, 0, 0}, {9, 0, 0}});
  const FclShopEntry shop{0, 0, 0, 0, 0, 0, 2, catalog, 0};
  // The cursor holds the index of the next row. It moves on with each row returned and stays at
  // the count once the rows run out.
  int32_t pos = 0;
  EXPECT_EQ(fclShopNextCatalogRow(&shop, &pos)->minLevel, 1);
  EXPECT_EQ(fclShopNextCatalogRow(&shop, &pos)->minLevel, 9);
  EXPECT_EQ(fclShopNextCatalogRow(&shop, &pos), nullptr);
  EXPECT_EQ(pos, 2);
  // Without a cursor there is no position to read, and the answer is null.
  EXPECT_EQ(fclShopNextCatalogRow(&shop, nullptr), nullptr);
  const FclShopStockRow rows[] = {row({}, 100, {0x7F, 0, 0, 0}), row({}, 100, {0x7F, 0, code(1, 4, 1), 0})};
  const GuestAddress rowAddr = plant(std::vector<FclShopStockRow>(rows, rows + 2));
  const uint32_t rowList[2] = {2, rowAddr};
  // Starts at a value that no call should leave, so the checks prove that the index was written.
  int32_t index = 7;
  // Mode 1 passes over the undated first row. A stock row is 20 bytes, so the second one starts at
  // rowAddr + 20.
  EXPECT_EQ(FUN_003f00d0(rowList, 1, &index), qz_guest_ptr<FclShopStockRow>(rowAddr + 20));
  EXPECT_EQ(index, 1);
  // Weekdays run from 0 to 6. A 9 is reported, no row is picked and the index becomes -1, even
  // though an undated row is there.
  weekday = 9;
  EXPECT_EQ(FUN_003f00d0(rowList, 0, &index), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(asserts, std::vector<int>{315});
}

}  // namespace
