// Shop item lists over planted item tables and a planted hero bag: the panel animation frame by
// frame, the quantity readers, the rows of the equipment bag, the sell order, the hidden ids, the
// party list and the member equipment lists.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "Event/Fcl/fcl_shop_list.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Main/g_data_comu.h"
#include "Text/nm_list.h"
#include "fcl_items_fixture.h"

namespace {

// Numbers reported by the assert observer. The observer lambda in SetUp captures nothing, so it
// needs storage at file scope, and SetUp empties it because it outlives a single test.
std::vector<int> asserts;
// Gives a test a Weapon shop context, 100,000 money, zeroed pair counters and a pad with nothing
// pressed. The context word and the assert observer are global, so TearDown resets both before the
// base fixture tears down.
class ShopListTest : public fcltest::Items {
 protected:
  void SetUp() override {
    Items::SetUp();
    asserts.clear();
    Q_AssertObserve([](const char*, int line) { asserts.push_back(line); });
    std::memset(datGameData().pairCounters, 0, sizeof datGameData().pairCounters);
    qz_guest_write32(kFclShopContextWord, 0);
    ASSERT_NE(fclShopCreateContext(kFclShopWeapon), 0u);
    datSetMoney(100000);
    pad(0, 0);
  }
  void TearDown() override {
    qz_guest_write32(kFclShopContextWord, 0);
    Q_AssertObserve(nullptr);
    Items::TearDown();
  }
  // The pad record's repeat words of the buttons and of the stick.
  static void pad(uint16_t repeat, uint16_t stick) {
    *qz_guest_ptr<uint16_t>(kwln::kPads + 0x12) = repeat;
    *qz_guest_ptr<uint16_t>(kwln::kPads + 0x1A) = stick;
  }
  static void bag(int32_t entry, uint16_t id, uint32_t type, uint16_t attack = 0, uint16_t defense = 0) {
    DatEquipEntry e{};
    e.itemId = id;
    e.type = type;
    e.attack = attack;
    e.defense = defense;
    datSetEquipmentRecord(1, entry, &e);
  }
};

// ---- Open and close animation ----

struct Frame {
  int16_t panelX, panelAlpha, headerX, headerAlpha, barY, barAlpha;
  float barScale;
};

// Runs an update body over frames 1..last of a fade and records the work area after each.
std::vector<Frame> run_fade(void (*update)(void*), uint32_t fadeFlag, int32_t last) {
  const GuestAddress list = nmCmdListCreate(0, 88, 5, 26);
  FclShopListWork* w = fclShopListWorkOf(list);
  const GuestAddress rec = qz_guest_read32(list + kNmListExtra);
  qz_guest_write32(rec + kNmCmdFlags, fadeFlag | kNmCmdOpen);
  // A value that the bar formulas tested below do not produce, so a frame that still reads 77
  // proves that the update body has not written barY yet.
  w->barY = 77;
  std::vector<Frame> out;
  // The helper sets the fade counter itself, so no list update has to run in between. out[0] holds
  // frame 1, which is why the tests read frame n as f[n - 1]. The work area is not reset between
  // frames: a field that a frame leaves alone keeps its earlier value.
  for (int16_t n = 1; n <= last; ++n) {
    *qz_guest_ptr<int16_t>(rec + kNmCmdFadeCounter) = n;
    update(qz_g2h(list));
    out.push_back({w->panelX, w->panelAlpha, w->headerX, w->headerAlpha, w->barY, w->barAlpha, w->barScale});
  }
  nmCmdListDestroy(list);
  return out;
}

// Plants K0 to K3 of the bar formulas used in the expectations: K0 and K1 are the slope and base
// while the bar grows, K2 and K3 the slope and base while it settles.
void plant_bar_constants() {
  const float k[4] = {1.0f, 0.5f, 0.25f, 2.0f};
  std::memcpy(qz_g2h(0x7CAF20), k, sizeof k);
}

TEST_F(ShopListTest, WeaponListHeaderWaitsFiveFramesAndTheBarGrowsFromFrameEight) {
  plant_bar_constants();
  const std::vector<Frame> f = run_fade(fclShopListUpdateWeapon, kNmCmdFadingIn, 20);
  for (int n = 1; n <= 5; ++n) {
    EXPECT_EQ(f[n - 1].headerX, -200) << n;
    EXPECT_EQ(f[n - 1].headerAlpha, 0) << n;
    EXPECT_EQ(f[n - 1].panelAlpha, 255 * n / 5) << n;
  }
  // Frame 7 gives 140 / 4 - 140 = -105 and frame 10 gives 560 / 4 - 140 = 0, a step of 35 per
  // frame.
  const int16_t header[] = {-140, -105, -70, -35, 0};  // frames 6..10: (140 n - 840) / 4 - 140
  for (int n = 6; n <= 10; ++n) EXPECT_EQ(f[n - 1].headerX, header[n - 6]) << n;
  EXPECT_EQ(f[10].headerX, 0);  // beyond 10: unchanged
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(f[n - 1].barAlpha, 0) << n;
  EXPECT_EQ(f[7].barAlpha, 255);
  EXPECT_FLOAT_EQ(f[7].barScale, 0.5f);          // (8 - 8) K0 / 5 + K1
  EXPECT_FLOAT_EQ(f[8].barScale, 0.7f);          // 1 / 5 + 0.5
  EXPECT_FLOAT_EQ(f[12].barScale, 2.0f);         // frame 13: the second write stays (0 K2 / 4 + K3)
  EXPECT_FLOAT_EQ(f[16].barScale, 2.25f);        // frame 17: 4 K2 / 4 + K3
  const int16_t barY[] = {3, 2, 1, 0, 0};        // frames 13..17
  for (int n = 13; n <= 17; ++n) EXPECT_EQ(f[n - 1].barY, barY[n - 13]) << n;
  EXPECT_EQ(f[7].barY, 77);                      // not written before frame 13
}

// The same two phases as the Weapon bar, starting seven frames earlier and settling faster: frame
// 5 gives 4 K0 / 5 + K1 = 1.3, then y falls as 8 - n over frames 6 to 8 while the scale ends at K2
// + K3 = 2.25.
TEST_F(ShopListTest, AntiqueBarShowsFromFrameOneAndSettlesByFrameEight) {
  plant_bar_constants();
  const std::vector<Frame> f = run_fade(fclShopListUpdateAntique, kNmCmdFadingIn, 10);
  EXPECT_EQ(f[0].barAlpha, 255);
  EXPECT_FLOAT_EQ(f[0].barScale, 0.5f);
  EXPECT_FLOAT_EQ(f[4].barScale, 1.3f);
  const int16_t barY[] = {2, 1, 0};  // frames 6..8
  for (int n = 6; n <= 8; ++n) EXPECT_EQ(f[n - 1].barY, barY[n - 6]) << n;
  EXPECT_FLOAT_EQ(f[7].barScale, 2.25f);  // 3 K2 / 3 + K3
  EXPECT_FLOAT_EQ(f[9].barScale, 2.25f);  // settled
  EXPECT_EQ(f[6].headerX, -105);          // the late header, as in the Weapon list
}

// These three update bodies share one header timing: x is 40 n - 160, so -120 at frame 1 and 0 at
// frame 4, where it stays. Unlike the Weapon header, it is opaque from the first frame.
TEST_F(ShopListTest, AccessoryGroupHeaderSlidesInOverFourFrames) {
  for (auto* update : {fclShopListUpdateAccessory, fclShopListUpdateDrugstore, fclShopListUpdateCompany}) {
    const std::vector<Frame> f = run_fade(update, kNmCmdFadingIn, 6);
    const int16_t header[] = {-120, -80, -40, 0, 0, 0};
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(f[n - 1].headerX, header[n - 1]) << n;
    EXPECT_EQ(f[0].headerAlpha, 255);
  }
}

// The counter still runs upward on closing: x is -16 n, held at -160 from frame 10, and alpha is
// 255 - 51 n, held at 0 from frame 5. Running to frame 12 covers both limits, so a slide or fade
// without a clamp would fail here.
TEST_F(ShopListTest, ClosingSlidesThePanelOutAndFadesItInFiveFrames) {
  for (auto* update : {fclShopListUpdateWeapon, fclShopListUpdateAntique, fclShopListUpdateCompany}) {
    const std::vector<Frame> f = run_fade(update, kNmCmdFadingOut, 12);
    const int16_t x[] = {-16, -32, -48, -64, -80, -96, -112, -128, -144, -160, -160, -160};
    const int16_t a[] = {204, 153, 102, 51, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int n = 1; n <= 12; ++n) {
      EXPECT_EQ(f[n - 1].panelX, x[n - 1]) << n;
      EXPECT_EQ(f[n - 1].panelAlpha, a[n - 1]) << n;
    }
  }
}

// ---- Quantities ----

TEST_F(ShopListTest, BuyQuantityIsHeldByMoneyOwnedCountAndStock) {
  // Buttons 0x1000 and 0x4000 step by 1, 0x2000 and 0x8000 by 10. A taken press returns 1 upward
  // or 2 downward; 0 means that nothing changed. Flag 0x08 marks the upper limit and 0x10 the
  // lower. The upper limit is the smallest of 99 less the owned count, the affordable count and
  // the stock: owned 95 leaves 4. With a limit of 0 an upward press turns 1 into 0 and still
  // returns 1.
  struct Case {
    uint16_t repeat, stick;
    int32_t quantity, price, owned, stock;  // stock -1: no limited entry
    uint32_t money;
    int32_t result, now;
    uint32_t flags;
  } cases[] = {
      {0x1000, 0, 98, 10, 0, -1, 100000, 1, 99, 0x08},  // up to the maximum
      {0x2000, 0, 95, 10, 0, -1, 100000, 1, 99, 0x08},  // right by 10, held at 99
      {0x4000, 0, 1, 10, 0, -1, 100000, 0, 1, 0x10},    // down from 1 stays
      {0, 0x8000, 20, 10, 0, -1, 100000, 2, 10, 0x00},  // the stick's left by 10
      {0x1000, 0, 1, 500, 0, -1, 100, 1, 0, 0x08},      // money below the price: limit 0
      {0x1000, 0, 1, 10, 99, -1, 100000, 1, 0, 0x08},   // owned 99: limit 0
      {0x1000, 0, 1, 10, 95, -1, 100000, 1, 2, 0x00},   // owned 95: limit 4
      {0x1000, 0, 1, 0, 0, -1, 0, 1, 2, 0x00},          // free: 99 affordable
      {0x1000, 0, 1, 10, 0, 0, 100000, 1, 0, 0x08},     // sold out
      {0x1000, 0, 1, 10, 0, 3, 100000, 1, 2, 0x00},     // three left
      {0x2000, 0, 1, 10, 0, 3, 100000, 1, 3, 0x08},
      {0x1000, 0, 2, 100, 0, -1, 300, 1, 3, 0x08},      // affordable 3
      {0, 0, 5, 10, 0, -1, 100000, 0, 5, 0x18},         // no press: nothing touched
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::memset(datGameData().pairCounters, 0, sizeof datGameData().pairCounters);
    // A stock of 0 is planted too, since a sold-out entry and no entry at all are different cases;
    // -1 plants nothing.
    if (c.stock >= 0) FUN_0017d060(kFclShopWeapon, 4001, c.stock);
    datSetMoney(c.money);
    pad(c.repeat, c.stick);
    FclShopQuantity q{};
    // Both limit flags start set, so a case that expects 0x00 proves that the reader clears them,
    // and the case without a press proves that it leaves them alone.
    q.flags = 0x18;
    q.quantity = c.quantity;
    q.item.id = 4001;
    q.item.price = c.price;
    q.item.owned = static_cast<int16_t>(c.owned);
    EXPECT_EQ(fclShopQuantityReadBuyInput(&q), c.result) << i;
    EXPECT_EQ(q.quantity, c.now) << i;
    EXPECT_EQ(q.flags, c.flags) << i;
  }
}

// Selling is bounded by 1 and the owned count: 0x2000 from 1 aims at 11 and lands on 5, 0x8000
// from 5 aims at -5 and lands on 1. A press against a limit returns 0 but still sets that limit's
// flag.
TEST_F(ShopListTest, SellQuantityStaysBetweenOneAndTheCount) {
  struct Case {
    uint16_t repeat;
    int32_t quantity, owned, result, now;
    uint32_t flags;
  } cases[] = {
      {0x1000, 4, 5, 1, 5, 0x08}, {0x2000, 1, 5, 1, 5, 0x08}, {0x1000, 5, 5, 0, 5, 0x08},
      {0x8000, 5, 5, 2, 1, 0x10}, {0x4000, 1, 5, 0, 1, 0x10}, {0x4000, 3, 5, 2, 2, 0x00},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    pad(cases[i].repeat, 0);
    FclShopQuantity q{};
    q.quantity = cases[i].quantity;
    q.item.owned = static_cast<int16_t>(cases[i].owned);
    EXPECT_EQ(fclShopQuantityReadSellInput(&q), cases[i].result) << i;
    EXPECT_EQ(q.quantity, cases[i].now) << i;
    EXPECT_EQ(q.flags, cases[i].flags) << i;
  }
}

// ---- Bag rows, sell order, hidden ids ----

TEST_F(ShopListTest, BagRowsTakeQuarterPricesAndTheWornPieceGoesLast) {
  // Weapons: user mask bit 1 (user index 1, category 0); armour: user index 0, category 1.
  for (uint32_t id : {1u, 2u, 3u}) {
    put32(0, id, 4, 0x02);
    put32(0, id, 24, id == 1 ? 7 : id == 2 ? 8 : 1000);
  }
  put32(1, 1, 4, 0x01);
  put32(1, 1, 16, 400);
  // The entries leave gaps so that a bag index cannot be mistaken for a row position: the worn
  // piece sits in entry 4 but becomes the third row, and its slot field has to say 4.
  bag(0, 1, 0x02, 30);
  bag(3, 2, 0x02, 10);
  bag(4, 3, 0x02, 50);
  bag(7, 1001, 0x01, 0, 5);
  bag(9, 2, 0x80000, 10);  // a type outside the mask
  datSetEquipmentIdx(1, 0, 4);  // the hero wears entry 4
  // Effect and rank factors of 1.0 make the price the base price.
  const float one[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  std::memcpy(qz_g2h(kTables + 0x6000), one, sizeof one);
  const uint32_t savedEffect = qz_guest_read32(kDatEffectPriceTableWord), savedRank = qz_guest_read32(kDatRankPriceTableWord);
  qz_guest_write32(kDatEffectPriceTableWord, kTables + 0x6000);
  qz_guest_write32(kDatRankPriceTableWord, kTables + 0x6000);
  const GuestAddress list = nmCmdListCreate(0, 88, 5, 26);
  // The mask 0x7FFFF covers type bits 0 to 18, so entry 9 with bit 19 gets no row and five bag
  // records give four rows.
  ASSERT_EQ(fclShopAddOwnedEquipRows(list, 0x7FFFF), 0);
  struct Row {
    int id, slot;
    uint32_t flags;
    int price;
    bool operator==(const Row&) const = default;
  };
  auto rows = [&] {
    std::vector<Row> out;
    for (GuestAddress n = qz_guest_read32(list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext)) {
      const FclShopListRow* r = fclShopListRowOf(n);
      out.push_back({r->item.id, r->item.slot, r->flags, r->item.price});
    }
    return out;
  };
  std::vector<Row> got = rows();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[2].flags, 0x50u);  // the worn entry
  EXPECT_EQ(got[2].slot, 4);
  // A quarter of the price, and 1 below 2: 7 gives 1, 8 gives 2, 1,000 gives 250, 400 gives 100.
  std::vector<int> prices;
  for (const Row& r : got) prices.push_back(r.price);
  EXPECT_EQ(prices, (std::vector<int>{1, 2, 250, 100}));
  qz_guest_write32(kDatEffectPriceTableWord, savedEffect);
  qz_guest_write32(kDatRankPriceTableWord, savedRank);
  nmCmdListSortItems(list, qz_fn_h2g_sig(reinterpret_cast<const void*>(FUN_003f9cb0), "ipp"), 0);
  got = rows();
  // Armour (user index 0) first; then weapons of user index 1 by attack, the larger first; the
  // worn piece last.
  EXPECT_EQ(got[0].id, 1001);
  EXPECT_EQ(got[1].id, 1);
  EXPECT_EQ(got[2].id, 2);
  // Id 3 has attack 50, more than the 30 and 10 of the others, so its worn flags alone keep it
  // from leading the weapons.
  EXPECT_EQ(got[3].id, 3);
  EXPECT_EQ(got[3].flags, 0x50u);
  nmCmdListDestroy(list);
}

// The comparison takes pointers to node addresses, and a positive result puts the first argument
// after the second. The rows share one user class, which leaves the decision to the price and then
// to the id.
TEST_F(ShopListTest, SellOrderPutsCheaperConsumablesFirstThenTheLargerId) {
  GuestAddress nodes[3];
  const GuestAddress list = nmCmdListCreate(0, 88, 5, 26);
  const int32_t prices[3] = {500, 100, 100};
  const uint16_t ids[3] = {4001, 4002, 4003};
  for (int i = 0; i < 3; ++i) {
    nodes[i] = nmCmdListAddItem(list, i + 1, sizeof(FclShopListRow), 0);
    FclShopListRow* r = fclShopListRowOf(nodes[i]);
    *r = {};
    r->item.id = ids[i];
    r->item.userClass = 0x4400;
    r->item.price = prices[i];
  }
  EXPECT_GT(FUN_003f9cb0(&nodes[0], &nodes[1]), 0);  // dearer after cheaper
  EXPECT_LT(FUN_003f9cb0(&nodes[2], &nodes[1]), 0);  // same price: larger id first
  EXPECT_EQ(FUN_003f9cb0(&nodes[1], &nodes[1]), 0);
  // Node 1 is cheaper than node 0 and went before it until now. Bit 0x40 alone turns the order
  // round, so the worn test outranks the price.
  fclShopListRowOf(nodes[1])->flags = 0x40;
  EXPECT_GT(FUN_003f9cb0(&nodes[1], &nodes[0]), 0);  // the worn row after all
  nmCmdListDestroy(list);
}

// A return of 0 hides an id. The two lists meet at edges of hidden runs: 4068 is shown and 4069
// hidden, 4075 hidden and 4076 shown, and likewise at 4095/4096, 4107/4108, 4162/4163 and
// 4167/4168.
TEST_F(ShopListTest, HiddenIdsAreLeftOut) {
  for (int id : {4018, 4040, 4069, 4075, 4096, 4100, 4107, 4163, 4167}) EXPECT_EQ(FUN_003f98f0(id), 0) << id;
  for (int id : {4000, 4017, 4019, 4068, 4076, 4095, 4108, 4162, 4168, 4223}) EXPECT_EQ(FUN_003f98f0(id), 1) << id;
  EXPECT_TRUE(asserts.empty());
}

// ---- Party list and equipment lists ----

TEST_F(ShopListTest, PartyListHoldsTheHeroFirstAndTheJoinedMembers) {
  for (int f : {336, 337, 338, 339, 341, 342, 343, 344, 82, 168}) datSetFlag(f, 0);
  const GuestAddress ctx = nmListAllocContext(12, 0, 0, 0);
  const GuestAddress record = qz_guest_read32(ctx + kNmListExtra);
  qz_guest_write32(record, ctx);
  // In these cases a member joins through flag 334 plus the member number: 336 for member 2, 344
  // for member 10. The hero needs no flag, and members 4 and 9 have a second condition.
  struct Case {
    std::vector<int> flags;
    std::vector<uint32_t> members;
  } cases[] = {
      {{}, {1}},
      {{336, 339, 344}, {1, 2, 5, 10}},
      {{338}, {1}},          // member 4 also needs flag 82
      {{338, 82}, {1, 4}},
      {{343, 168}, {1}},     // member 9 needs flag 168 clear
      {{343}, {1, 9}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    for (int f : {336, 337, 338, 339, 341, 342, 343, 344, 82, 168}) datSetFlag(f, 0);
    for (int f : cases[i].flags) datSetFlag(f, 1);
    nmListClear(ctx, ctx + kNmListHeader);
    ASSERT_EQ(FUN_003fd570(1, record), 0);
    std::vector<uint32_t> got;
    for (GuestAddress n = qz_guest_read32(ctx + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext)) {
      got.push_back(qz_guest_read32(n + kNmNodeKey));
      const auto* m = qz_guest_ptr<FclShopPartyMember>(qz_guest_read32(n + kNmNodeData));
      EXPECT_EQ(static_cast<uint32_t>(m->member), got.back());
      ASSERT_NE(m->equipList, 0u);
      EXPECT_EQ(fclShopListWorkOf(m->equipList)->type, 1);
      ASSERT_NE(m->panels, 0u);
      EXPECT_EQ(qz_guest_read32(m->panels + 4), qz_guest_read32(n + kNmNodeData));
      // The equipment list and the panel stream are reached through the member record, so they are
      // destroyed while the node still leads to it.
      nmCmdListDestroy(m->equipList);
      fclPanelStreamDestroy(m->panels);
    }
    EXPECT_EQ(got, cases[i].members) << i;
  }
  nmListDestroyContext(ctx);
}

TEST_F(ShopListTest, EquipListHasFourSlotRowsAndTheLayoutsCallbacks) {
  put32(0, 5, 4, 0x01);
  put32(1, 2, 4, 0x01);
  bag(10, 5, 0x01, 40);
  bag(11, 1002, 0x01, 0, 12);
  datSetEquipmentIdx(1, 0, 10);
  datSetEquipmentIdx(1, 1, 11);
  // Words 0 and 2 are layout 0's draw and row callbacks, words 1 and 3 those of layouts 1 and 2.
  // Layout 2 is reported once through the observer and then built with the same callbacks and y as
  // layout 1.
  const uint32_t slots[4] = {0x3FCAD0, 0x3FD030, 0x3FD010, 0x3FD320};
  for (uint32_t i = 0; i < 4; ++i) qz_guest_write32(0x7CD970 + 4 * i, slots[i]);
  for (int32_t layout : {0, 1, 2}) {
    asserts.clear();
    const GuestAddress list = fclShopCreateEquipList(layout, 1);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(fclShopListWorkOf(list)->type, layout);
    std::vector<int> ids;
    for (GuestAddress n = qz_guest_read32(list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext))
      ids.push_back(fclShopListRowOf(n)->item.id);
    EXPECT_EQ(ids, (std::vector<int>{5, 1002, 0, 0}));
    const GuestAddress rec = qz_guest_read32(list + kNmListExtra);
    EXPECT_EQ(qz_guest_read32(rec + kNmCmdDrawFn), slots[layout == 0 ? 0 : 1]);
    EXPECT_EQ(qz_guest_read32(rec + kNmCmdItemFn), slots[layout == 0 ? 2 : 3]);
    EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(rec + kNmCmdY)), layout == 0 ? 78 : 104);
    EXPECT_EQ(*qz_guest_ptr<int16_t>(rec + kNmCmdFadeInLength), 10);
    EXPECT_EQ(*qz_guest_ptr<int16_t>(rec + kNmCmdFadeOutLength), 5);
    EXPECT_EQ(std::count(asserts.begin(), asserts.end(), 4017), layout > 1 ? 1 : 0);
    nmCmdListDestroy(list);
  }
}

}  // namespace
