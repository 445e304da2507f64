// The shops' static tables as the catalogue rules read them: index counts, data records, the
// weekday rows of sales and the Company shop, the Souvenir shop's April price and tier messages.
#include <cstring>
#include <vector>

#include "Event/Fcl/fcl_core.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "fcl_fixture.h"

namespace {

int32_t weekday = 0, inRange = 0;
// The slots are filled by position: weekday, range between two dates, range by day count, level,
// scenario, link started, link rank, shop type, index row. Several share a signature, so a swapped
// pair would still compile.
const FclShopCatalogueCalls kStandIns = {
    [] { return weekday; },
    [](int32_t, int32_t, int32_t, int32_t) { return inRange; },
    [](int32_t, int32_t, int32_t) { return inRange; },
    [](int32_t) { return 1; },
    [] { return 0u; },
    [](int32_t) { return 1; },
    [](int32_t) { return 0; },
    [] { return -1; },
    fclShopEntriesRow,
};

// There is no null check: the row must be 0 to 17, since the index answers 0 for row 18.
const FclShopEntry& shop(int32_t row) { return *qz_guest_ptr<FclShopEntry>(fclShopEntriesRow(row)); }
const FclShopData& data(int32_t row) { return *qz_guest_ptr<FclShopData>(shop(row).data); }
// The regular (offset 0) or sale (offset 8) row chosen today: dated first, else undated.
const FclShopStockRow* chosen(int32_t row, uint32_t offset) {
  // An index record holds pairs of a 4-byte count and a 4-byte address. Offset 8 therefore steps
  // over the regular pair and lands on the sale pair, which the row picker takes as its list.
  const void* list = qz_g2h(fclShopEntriesRow(row) + offset);
  // Mode 1 accepts dated rows only, so it must run first; mode 0 would also stop at an undated row
  // placed earlier in the list.
  if (const FclShopStockRow* r = FUN_003f00d0(list, 1, nullptr)) return r;
  return FUN_003f00d0(list, 0, nullptr);
}

class ShopTablesTest : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    weekday = 0, inRange = 0;
    fclShopUseCatalogueCalls(&kStandIns);
  }
  void TearDown() override {
    fclShopUseCatalogueCalls(nullptr);
    Guest::TearDown();
  }
};

TEST_F(ShopTablesTest, TheIndexCountsRowsAndSharesMainStoryTables) {
  // The columns are the regular, sale, extra and catalogue counts. Rows 0 to 8 are the main
  // story's shop types and rows 9 to 17 the epilogue's, so type 3 is found at rows 3 and 12.
  const int counts[18][4] = {{3, 1, 1, 11}, {1, 1, 1, 4}, {1, 1, 1, 3}, {7, 0, 1, 0}, {1, 0, 1, 8}, {3, 0, 0, 0},
                             {3, 0, 0, 0},  {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 8}, {1, 1, 1, 4}, {1, 1, 1, 3},
                             {7, 0, 1, 0},  {1, 0, 1, 8}, {3, 0, 0, 0}, {3, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  for (int32_t row = 0; row < 18; ++row) {
    const FclShopEntry& e = shop(row);
    EXPECT_EQ(e.regularCount, counts[row][0]) << row;
    EXPECT_EQ(e.saleCount, counts[row][1]) << row;
    EXPECT_EQ(e.extraCount, counts[row][2]) << row;
    EXPECT_EQ(e.catalogCount, counts[row][3]) << row;
    // The comparison works both ways: a zero count needs a zero address, and a filled table needs
    // a real one.
    EXPECT_EQ(e.regular == 0, e.regularCount == 0) << row;
    EXPECT_EQ(e.sale == 0, e.saleCount == 0) << row;
    EXPECT_EQ(e.catalog == 0, e.catalogCount == 0) << row;
    EXPECT_NE(e.data, 0u) << row;
  }
  // Comparing all 36 bytes covers the addresses too, so types 5 to 8 point at the very same tables
  // in both halves. That is why the data records below are checked for 14 rows and not 18.
  for (int32_t type = 5; type < 9; ++type) EXPECT_EQ(std::memcmp(&shop(type), &shop(type + 9), 36), 0) << type;
  EXPECT_EQ(fclShopEntriesRow(18), 0u);
  // Tier, talk and greeting counts of the data records, by index row.
  const int records[14][4] = {{0, 11, 24, 1}, {1, 1, 13, 1},  {2, 1, 12, 1},  {3, 1, 13, 1},  {4, 11, 11, 4},
                              {9, 11, 14, 1}, {10, 1, 14, 1}, {11, 1, 14, 1}, {12, 1, 13, 1}, {13, 11, 14, 4},
                              {5, 1, 2, 1},   {6, 0, 2, 1},   {8, 11, 2, 1},  {7, 0, 2, 2}};
  for (const auto& r : records) {
    const FclShopData& d = data(r[0]);
    EXPECT_EQ(d.tierCount, r[1]) << r[0];
    EXPECT_EQ(d.tiers == 0, r[1] == 0) << r[0];
    EXPECT_EQ(d.talkCount, r[2]) << r[0];
    EXPECT_EQ(d.greetingCount, r[3]) << r[0];
    // Every line list starts with a line that holds every day.
    const FclShopLineRow* talk = qz_guest_ptr<FclShopLineRow>(d.talk);
    const FclShopLineRow* greeting = qz_guest_ptr<FclShopLineRow>(d.greeting);
    EXPECT_EQ(talk[0].condition.weekdays, 0x7F);
    // The OR is zero only when both starts are zero, so one check proves that both first lines are
    // undated.
    EXPECT_EQ(talk[0].condition.start | greeting[0].condition.start, 0);
  }
  const FclShopCatalogRow* cat = qz_guest_ptr<FclShopCatalogRow>(shop(0).catalog);
  std::vector<int> levels;
  for (int i = 0; i < 11; ++i) levels.push_back(cat[i].minLevel);
  EXPECT_EQ(levels, (std::vector<int>{1, 9, 17, 26, 32, 39, 47, 55, 60, 65, 70}));
  const FclShopStockEntry* first = qz_guest_ptr<FclShopStockEntry>(cat[0].entries);
  EXPECT_EQ(cat[0].count, 7);
  EXPECT_EQ(first[0].id, 7);
  EXPECT_EQ(first[6].id, 2011);
}

TEST_F(ShopTablesTest, SalesAndCompanyStockFollowTheWeekday) {
  // Sale rows: Weapon on Mondays, Accessory on Sundays, Drugstore on Saturdays, with no entries.
  const int saleDay[3] = {1, 0, 6};
  for (int32_t type = 0; type < 3; ++type)
    for (weekday = 0; weekday < 7; ++weekday) {
      const FclShopStockRow* sale = chosen(type, 8);
      EXPECT_EQ(sale != nullptr, weekday == saleDay[type]) << type << " " << weekday;
      if (sale) {
        EXPECT_EQ(sale->count, 0);
      }
    }
  // Days count from Sunday as 0, so 3 is Wednesday and 6 Saturday.
  weekday = 3;
  const FclShopStockRow* wednesday = chosen(3, 0);
  ASSERT_NE(wednesday, nullptr);
  const FclShopStockEntry* e = qz_guest_ptr<FclShopStockEntry>(wednesday->entries);
  ASSERT_EQ(wednesday->count, 3);
  EXPECT_EQ((std::vector<int>{e[0].id, e[0].flags, e[0].quantity, e[1].id, e[1].quantity, e[2].id, e[2].flags,
                              e[2].quantity}),
            (std::vector<int>{4132, 0x08, 1, 4133, 2, 4093, 0, -1}));
  weekday = 6;
  const FclShopStockRow* saturday = chosen(12, 0);  // the epilogue's equal rows
  ASSERT_EQ(saturday->count, 7);
  e = qz_guest_ptr<FclShopStockEntry>(saturday->entries);
  // Ids run from 4130 to 4135 for the first six entries, and 4132 at index 2 is the one with a
  // quantity of 1.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(e[i].id, 4130 + i);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(e[i].quantity, i == 2 ? 1 : 2);
}

TEST_F(ShopTablesTest, TheSouvenirShopCostsItsBasePriceOnlyInApril) {
  inRange = 1;  // the April row's range holds (and so would May's: the earlier row wins)
  // Row 14 is type 5 in the epilogue half (5 + 9), so both halves must give the same price.
  EXPECT_EQ(chosen(5, 0)->percent, 100);
  EXPECT_EQ(chosen(14, 0)->percent, 100);
  inRange = 0;
  // With no range holding, the dated pass finds nothing and the pick falls back to the undated row
  // at 200 percent, twice the base price.
  EXPECT_EQ(chosen(5, 0)->percent, 200);
  EXPECT_EQ(chosen(6, 0)->percent, 200);
  EXPECT_EQ(chosen(6, 0)->count, 1);
}

TEST_F(ShopTablesTest, TierRowsCarryTheRankMessages) {
  // The rank indexes the tier table unchecked, so it must stay below the record's tierCount. Row 5
  // has one tier, hence rank 0 is its only case.
  auto tier = [](int32_t row, int r) { return qz_guest_ptr<FclShopTierRow>(data(row).tiers)[r]; };
  struct Case {
    int32_t row, rank, greeting, talk, grade1, step1, step2, count;
  } cases[] = {
      {0, 0, -1, -1, 49, -1, -1, 0}, {0, 2, 30, 34, 49, 52, 53, 0}, {0, 7, 29, 34, 49, 56, 57, 0},
      {9, 3, 29, 34, 62, 67, 68, 0}, {4, 1, 30, 33, 44, -1, -1, 2}, {4, 10, 30, 36, 44, 63, 64, 2},
      {13, 5, 30, 34, 57, 66, 67, 2}, {8, 1, -1, -1, -1, -1, -1, 0}, {8, 4, -1, -1, -1, 51, 52, 0},
      {5, 0, -1, -1, 31, -1, -1, 0},
  };
  for (const Case& k : cases) {
    const FclShopTierRow t = tier(k.row, k.rank);
    // The first step is expected to be -1 in every case, so the case table has no column for it.
    EXPECT_EQ((std::vector<int>{t.greeting, t.talk, t.grade[0], t.step[0], t.step[1], t.step[2], t.count}),
              (std::vector<int>{k.greeting, k.talk, k.grade1, -1, k.step1, k.step2, k.count}))
        << k.row << " " << k.rank;
  }
}

}  // namespace
