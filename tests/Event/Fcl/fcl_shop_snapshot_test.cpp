// The stock snapshots' lists over a planted Weapon-shop catalogue: what a stored snapshot
// rebuilds, the comparisons by item id, and the new-item marks of the buy list through the data
// store's roll with a planted snapshot of now.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "Event/Fcl/fcl_shop_list.h"
#include "Event/Fcl/fcl_shop_trade.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Main/g_data_comu.h"
#include "Text/nm_list.h"
#include "fcl_items_fixture.h"

namespace {

using Ids = std::vector<int>;
int32_t gLevel = 1;
uint32_t gScenario = 0;
int32_t gRank = 0, gLink = -1;  // the social-link rank every link reports; the last link asked
constexpr GuestAddress kEntries = 0x1680000, kRows = 0x1681000, kStock = 0x1682000, kData = 0x1683000;
const FclShopCatalogueCalls kCatalogue = {
    [] { return 1; },
    [](int32_t, int32_t, int32_t, int32_t) { return 1; },
    [](int32_t, int32_t, int32_t) { return 1; },
    [](int32_t) { return gLevel; },
    [] { return gScenario; },
    [](int32_t link) {
      gLink = link;
      return gRank != 0 ? 1 : 0;
    },
    [](int32_t) { return gRank; },
    [] { return -1; },
    [](int32_t row) { return kEntries + 36u * static_cast<uint32_t>(row); },
};
DatStockSnapshot gNow{};
std::vector<int> gAsserts;

class ShopSnapshotTest : public fcltest::Items {
 protected:
  void SetUp() override {
    Items::SetUp();
    gLevel = 1;
    gScenario = 0;
    gRank = 0;
    gLink = -1;
    gAsserts.clear();
    Q_AssertObserve([](const char*, int line) { gAsserts.push_back(line); });
    fclShopUseCatalogueCalls(&kCatalogue);
    fclShopUseTradeCalls(nullptr);
    outside_ = dat::comu_outside();
    outside_.shop_snapshot = [](int32_t, DatStockSnapshot* out) { *out = gNow; };
    datUseComuOutsideCalls(&outside_);
    std::memset(datGameData().pairCounters, 0, sizeof datGameData().pairCounters);
    datInitShopStockHistory();
    for (int32_t f : {336, 337, 339, 341, 342, 343, 344}) datSetFlag(f, 0);
    datSetMoney(100000);
    // Weapons 3, 6, 7, 8 of the ungated subtype 1, weapon 5 of subtype 0 (flag 339); item 4001.
    for (uint32_t id : {3u, 6u, 7u, 8u}) put32(0, id, 4, 0x02);
    put32(0, 5, 4, 0x01);
    put32(4, 1, 0, 0x100000);
    plant();
  }
  void TearDown() override {
    datUseComuOutsideCalls(nullptr);
    fclShopUseCatalogueCalls(nullptr);
    Q_AssertObserve(nullptr);
    Items::TearDown();
  }
  // The Weapon shop: regular rows {4001} and {4001, 7}, catalogue rows {3, 5} from level 1 and
  // {6} from level 10, tier rows 1 {7} and 2 {8}.
  static void plant() {
    const auto entries = [](GuestAddress at, const Ids& ids) {
      for (size_t i = 0; i < ids.size(); ++i)
        *qz_guest_ptr<FclShopStockEntry>(at + 8 * static_cast<GuestAddress>(i)) = {static_cast<int16_t>(ids[i]), 0, 0,
                                                                                   0x08, 5, 0};
      return at;
    };
    auto* rows = qz_guest_ptr<FclShopStockRow>(kRows);
    rows[0] = {0, 100, 0, 1, entries(kStock, {4001}), {0x7F, 0, 0, 0}};
    rows[1] = {0, 100, 0, 2, entries(kStock + 0x40, {4001, 7}), {0x7F, 0, 0, 0}};
    auto* catalog = qz_guest_ptr<FclShopCatalogRow>(kRows + 0x100);
    catalog[0] = {1, 2, entries(kStock + 0x80, {3, 5})};
    catalog[1] = {10, 1, entries(kStock + 0xC0, {6})};
    auto* tiers = qz_guest_ptr<FclShopTierRow>(kRows + 0x200);
    std::memset(tiers, 0, 3 * sizeof(FclShopTierRow));
    tiers[1].count = tiers[2].count = 1;
    tiers[1].entries = entries(kStock + 0x100, {7});
    tiers[2].entries = entries(kStock + 0x140, {8});
    *qz_guest_ptr<FclShopData>(kData) = {0, 3, kRows + 0x200, 0, 0, 0, 0};
    *qz_guest_ptr<FclShopEntry>(kEntries) = {2, kRows, 0, 0, 0, 0, 2, kRows + 0x100, kData};
  }
  static DatStockSnapshot* history() { return reinterpret_cast<DatStockSnapshot*>(datGameData().shopStockHistory); }
  static Ids ids(GuestAddress list) {
    Ids v;
    for (GuestAddress n = qz_guest_read32(list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext))
      v.push_back(fclShopListRowOf(n)->item.id);
    std::sort(v.begin(), v.end());
    return v;
  }
  // The ids of the rows marked new.
  static Ids marked(GuestAddress list) {
    Ids v;
    for (GuestAddress n = qz_guest_read32(list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext))
      if (fclShopListRowOf(n)->flags & kFclShopRowNew) v.push_back(fclShopListRowOf(n)->item.id);
    std::sort(v.begin(), v.end());
    return v;
  }
  // A list of rows keyed by the given ids, as the shop lists key them.
  static GuestAddress list_of(const Ids& keys) {
    const GuestAddress list = nmCmdListCreate(0, 88, 5, 26);
    for (int id : keys) {
      const GuestAddress node = nmCmdListAddItem(list, *qz_guest_ptr<uint16_t>(list + kNmListCount) + 1, 32, 0);
      qz_guest_write32(node + kNmNodeKey, static_cast<uint32_t>(id));
      std::memset(fclShopListRowOf(node), 0, sizeof(FclShopListRow));
      fclShopListRowOf(node)->item.id = static_cast<uint16_t>(id);
    }
    return list;
  }
  DatComuOutsideCalls outside_{};
};

TEST_F(ShopSnapshotTest, SnapshotListRebuildsWhatTheShopOfferedThen) {
  struct Case {
    DatStockSnapshot s;
    Ids ids;
  } cases[] = {
      {{1, 0, 5, 0}, {3, 5, 4001}},       // the initial snapshot: regular row 0 and catalogue row 0
      {{2, 2, 5, 1}, {3, 5, 6, 7, 8, 4001}},  // a later row, both catalogue rows, tiers 1 and 2; 7 once
      {{9, 1, 5, 0xFFFFFFFF}, {3, 5, 6, 7}},  // more rows than the catalogue has; no regular row
      {{0, 0, 5, 2}, {}},                     // a row index past the regular rows
      {{1, 0, 4, 0}, {3, 4001}},              // subtype 0 was not offered then
      {{1, 0, 1, 0}, {3, 5, 4001}},
  };
  datSetFlag(336, 1);  // the flags of now, restored afterwards
  for (const Case& k : cases) {
    history()[0] = k.s;
    const GuestAddress list = FUN_003f39a0(kFclShopWeapon, 1, 0);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(ids(list), k.ids) << int(k.s.a) << "/" << int(k.s.b) << "/" << k.s.c << "/" << k.s.d;
    nmCmdListDestroy(list);
    EXPECT_EQ(datGetFlag(336), 1);
    EXPECT_EQ(datGetFlag(339), 0);
  }
  // Which 0 reads the previous snapshot; the level is not tested and limited entries keep no stock.
  history()[1] = {2, 0, 5, 0xFFFFFFFF};
  const GuestAddress previous = FUN_003f3970(kFclShopWeapon, 0);
  EXPECT_EQ(ids(previous), (Ids{3, 5, 6}));
  nmCmdListDestroy(previous);
  for (const uint8_t b : datGameData().pairCounters) ASSERT_EQ(b, 0);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(ShopSnapshotTest, SnapshotListKeepsTheFilterAndRefusesUnknownTypes) {
  history()[0] = {2, 0, 5, 0};
  put32(1, 1, 4, 0x01);  // armour 1001 beside the weapons of catalogue row 1
  *qz_guest_ptr<FclShopStockEntry>(kStock + 0xC8) = {1001, 0, 0, 0, 0, 0};
  qz_guest_ptr<FclShopCatalogRow>(kRows + 0x100)[1].count = 2;
  struct Case {
    int32_t filter;
    Ids ids;
  } cases[] = {{0, {3, 5, 6, 1001, 4001}}, {1, {3, 5, 6}}, {4, {3, 5, 6, 1001, 4001}}, {5, {3, 5, 6}}};
  for (const Case& k : cases) {
    const GuestAddress list = FUN_003f39a0(kFclShopWeapon, 1, k.filter);
    EXPECT_EQ(ids(list), k.ids) << k.filter;
    nmCmdListDestroy(list);
  }
  const GuestAddress none = FUN_003f39a0(9, 1, 0);
  ASSERT_NE(none, 0u);
  EXPECT_TRUE(ids(none).empty());
  nmCmdListDestroy(none);
  EXPECT_EQ(gAsserts, (std::vector<int>{185}));
}

TEST_F(ShopSnapshotTest, SubtypeMaskFollowsTheFlagsAndTheEpilogue) {
  struct Case {
    std::vector<int32_t> flags;
    uint32_t scenario, mask;
  } cases[] = {{{}, 0, 0x00},       {{339}, 0, 0x01}, {{336, 342}, 0, 0x0C},
               {{343, 341}, 0, 0x30}, {{337}, 0, 0x40}, {{344}, 0, 0x80},
               {{}, 1, 0x40}};
  for (const Case& k : cases) {
    for (int32_t f : {336, 337, 339, 341, 342, 343, 344}) datSetFlag(f, 0);
    for (int32_t f : k.flags) datSetFlag(f, 1);
    gScenario = k.scenario;
    EXPECT_EQ(FUN_003f2510(), k.mask) << k.mask;
  }
  // In the epilogue a snapshot's mask leaves flag 337 alone.
  datSetFlag(337, 0);
  history()[0] = {1, 0, 0xFF, 0};
  nmCmdListDestroy(FUN_003f39a0(kFclShopWeapon, 1, 0));
  EXPECT_EQ(datGetFlag(337), 0);
}

TEST_F(ShopSnapshotTest, ComparisonsTakeOneOldCopyPerRow) {
  struct Case {
    Ids fresh, old;
    int32_t hasNew;
    Ids marks;  // positions of the marked rows
  } cases[] = {
      {{1, 2}, {2, 1}, 0, {}},
      {{1, 2}, {1}, 1, {1}},
      {{1, 1}, {1}, 1, {1}},          // an item listed twice needs two old copies
      {{1, 1}, {1, 1}, 0, {}},
      {{3, 1, 2, 3}, {3, 2, 9}, 1, {1, 3}},
      {{}, {4}, 0, {}},
  };
  for (const Case& k : cases) {
    GuestAddress fresh = list_of(k.fresh), old = list_of(k.old);
    EXPECT_EQ(FUN_003f3e60(fresh, old), k.hasNew);
    nmCmdListDestroy(old);
    old = list_of(k.old);
    EXPECT_EQ(FUN_003f3dc0(fresh, old), 0);
    Ids marks;
    int pos = 0;
    for (GuestAddress n = qz_guest_read32(fresh + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext), ++pos)
      if (fclShopListRowOf(n)->flags & kFclShopRowNew) marks.push_back(pos);
    EXPECT_EQ(marks, k.marks);
    nmCmdListDestroy(fresh);
    nmCmdListDestroy(old);
  }
}

// The marks across visits: a new catalogue row is marked until the stock changes again without
// new items.
TEST_F(ShopSnapshotTest, BuyListMarksWhatThePreviousSnapshotLacked) {
  const auto visit = [](int32_t type) {
    const GuestAddress list = qz_h2g(fclShopCreateBuyList(type, 0));
    const Ids m = marked(list);
    nmCmdListDestroy(list);
    return m;
  };
  gNow = {1, 0, 5, 0};
  EXPECT_EQ(visit(kFclShopWeapon), Ids{});  // as the initial snapshots: nothing new
  datSetFlag(339, 1);                       // subtype 0 was in the initial mask
  gLevel = 10;
  gNow = {2, 0, 5, 0};
  EXPECT_EQ(visit(kFclShopWeapon), Ids{6});
  EXPECT_EQ(history()[0].a, 2);
  EXPECT_EQ(history()[1].a, 1);
  EXPECT_EQ(visit(kFclShopWeapon), Ids{6});  // no change: the marks stay
  gNow = {2, 0, 5, 1};                       // another regular row, nothing new in it
  qz_guest_ptr<FclShopStockRow>(kRows)[1].count = 1;
  EXPECT_EQ(visit(kFclShopWeapon), Ids{});
  EXPECT_EQ(history()[1].a, 2);
  EXPECT_EQ(history()[0].d, 0u);  // the current snapshot stays
  // The Company shop never marks; shops 5 and 6 compare with their initial snapshot for ever.
  *qz_guest_ptr<FclShopEntry>(kEntries + 36 * 3) = *qz_guest_ptr<FclShopEntry>(kEntries);
  *qz_guest_ptr<FclShopEntry>(kEntries + 36 * 5) = *qz_guest_ptr<FclShopEntry>(kEntries);
  EXPECT_EQ(visit(kFclShopCompany), Ids{});
  EXPECT_EQ(visit(kFclShopSouvenir), Ids{6});
  EXPECT_EQ(history()[10].a, 1);
}

TEST_F(ShopSnapshotTest, StockRowOfASnapshotPrefersADatedRowWhoseLevelIsMet) {
  auto* rows = qz_guest_ptr<FclShopStockRow>(kRows);
  rows[1].condition.start = 0x1000 | 4 << 6 | 10;  // dated from April 10th, no end
  rows[1].minLevel = 5;
  FclShopEntry entry = *qz_guest_ptr<FclShopEntry>(kEntries);
  entry.sale = kRows + 20;  // its sale rows: row 1 only
  entry.saleCount = 1;
  struct Case {
    int32_t level, selector, index;
  } cases[] = {{5, 0, 1}, {4, 0, 0}, {5, 1, 0}, {5, 2, -1}, {5, 3, -1}, {5, -1, -1}};
  for (const Case& k : cases) {
    gLevel = k.level;
    int32_t index = 99;
    FUN_003f01d0(&entry, k.selector, &index);
    EXPECT_EQ(index, k.index) << k.level << "/" << k.selector;
  }
  int32_t index = 99;
  FUN_003f01d0(nullptr, 0, &index);
  EXPECT_EQ(index, -1);
  FUN_003f01d0(&entry, 0, nullptr);  // nothing to write
}

// The snapshot of now over the planted catalogue: open catalogue rows, the keeper's rank, the
// subtype mask and the regular row, in the main story and the epilogue.
TEST_F(ShopSnapshotTest, SnapshotOfNowReadsLevelRankMaskAndRegularRow) {
  // Rows 1 and 4 copy the Weapon shop; row 9 (the epilogue's Weapon shop) has two catalogue rows
  // without a row table and no regular rows; rows 13 and 17 copy the epilogue one.
  for (uint32_t row : {1u, 4u}) *qz_guest_ptr<FclShopEntry>(kEntries + 36 * row) = *qz_guest_ptr<FclShopEntry>(kEntries);
  for (uint32_t row : {9u, 13u, 17u})
    *qz_guest_ptr<FclShopEntry>(kEntries + 36 * row) = {0, 0, 0, 0, 0, 0, 2, 0, kData};
  datSetFlag(339, 1);
  datSetFlag(336, 1);
  struct Case {
    int32_t type, level, rank;
    uint32_t scenario;
    DatStockSnapshot want;
    int32_t link;  // the link asked, -1 for none
    std::vector<int> asserts;
  } cases[] = {
      {0, 0, 0, 0, {0, 0, 5, 0}, 15, {}},    // below the first row's level
      {0, 1, 0, 0, {1, 0, 5, 0}, 15, {}},
      {0, 10, 4, 0, {2, 4, 5, 0}, 15, {}},   // every row open; the keeper's rank
      {0, 256, 0, 0, {0, 0, 5, 0}, 15, {}},  // the level is read as a byte
      {0, 1, 11, 0, {1, 11, 5, 0}, 15, {348}},
      {1, 10, 4, 0, {2, 0, 5, 0}, -1, {}},   // the Accessory shop has no link
      {4, 1, 2, 0, {1, 2, 5, 0}, 3, {}},
      {8, 1, 2, 1, {1, 2, 0x45, 0xFFFFFFFF}, 2, {}},
      {0, 1, 0, 1, {1, 0, 0x45, 0xFFFFFFFF}, 15, {}},  // the epilogue's row; no row table counts 1
      {9, 10, 4, 0, {0, 0, 5, 0xFFFFFFFF}, -1, {185}},
  };
  for (const Case& k : cases) {
    gLevel = k.level;
    gRank = k.rank;
    gScenario = k.scenario;
    gLink = -1;
    gAsserts.clear();
    DatStockSnapshot got{};
    FUN_003eff00(k.type, &got);
    const auto show = [](const DatStockSnapshot& x) {
      return std::to_string(x.a) + "/" + std::to_string(x.b) + "/" + std::to_string(x.c) + "/" + std::to_string(x.d);
    };
    EXPECT_EQ(show(got), show(k.want)) << k.type << " at level " << k.level;
    EXPECT_EQ(gLink, k.link) << k.type;
    EXPECT_EQ(gAsserts, k.asserts) << k.type;
  }
}

TEST_F(ShopSnapshotTest, CatalogueLookupFollowsTheScenario) {
  struct Case {
    int32_t type;
    uint32_t scenario, row;
    bool reported;
  } cases[] = {{0, 0, 0, false}, {8, 0, 8, false}, {0, 1, 9, false}, {8, 2, 17, false}};
  for (const Case& k : cases) {
    gScenario = k.scenario;
    EXPECT_EQ(qz_h2g(fclShopGetEntry(k.type)), kEntries + 36 * k.row) << k.type << "/" << k.scenario;
  }
  EXPECT_TRUE(gAsserts.empty());
  for (int32_t type : {9, -1}) EXPECT_EQ(fclShopGetEntry(type), nullptr) << type;
  EXPECT_EQ(gAsserts, (std::vector<int>{185, 185}));
}

// The data store's roll with the real snapshot of now: a new catalogue row opened by the level
// rolls the snapshots and is marked in the buy list.
TEST_F(ShopSnapshotTest, RollWithTheSnapshotOfNowMarksARowTheLevelOpened) {
  outside_.shop_snapshot = FUN_003eff00;
  datUseComuOutsideCalls(&outside_);
  datSetFlag(339, 1);
  datSetFlag(336, 1);  // the initial snapshots' mask
  const auto visit = [] {
    const GuestAddress list = qz_h2g(fclShopCreateBuyList(kFclShopWeapon, 0));
    const Ids m = marked(list);
    nmCmdListDestroy(list);
    return m;
  };
  EXPECT_EQ(visit(), Ids{});  // level 1: as the initial snapshot
  EXPECT_EQ(history()[0].a, 1);
  gLevel = 10;
  EXPECT_EQ(visit(), Ids{6});
  EXPECT_EQ(history()[0].a, 2);
  EXPECT_EQ(history()[1].a, 1);
  gAsserts.clear();
  EXPECT_EQ(FUN_0017d610(kFclShopWeapon), 0);  // nothing changed since
  EXPECT_TRUE(gAsserts.empty());
}

}  // namespace
