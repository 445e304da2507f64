// The buy and sell nodes frame by frame over planted item tables, a planted shop offer and a
// planted hero bag, with recording stand-ins for the quantity panel, the transactions, the money
// and subtitle nodes, the party view, the message window and the sounds.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "Event/Fcl/fcl_shop_helpers.h"
#include "Event/Fcl/fcl_shop_list.h"
#include "Event/Fcl/fcl_shop_list_draw.h"
#include "Event/Fcl/fcl_shop_trade.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Main/g_data_comu.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "fcl_draw_recorder.h"
#include "fcl_items_fixture.h"
#include "sg/sg_engine.h"
#include "sg/sg_random.h"
#include "platform/runtime/registry.h"

namespace {

using Log = std::vector<std::string>;
Log gLog;
void say(const std::string& s) { gLog.push_back(s); }
std::string n(int32_t v) { return std::to_string(v); }
int32_t gListResult = 0, gQuantityResult = 0, gMesOpen = 0, gChoice = 0, gRankUp = 0, gAddItem = 0, gPartyClosed = 0;
int32_t gTier = -1, gSnapshotNew = 0;
GuestAddress gSnapshot = 0;

const FclShopTradeCalls kTrade = {
    [](GuestAddress) { return gListResult; },
    [](FclShopQuantity* q, int32_t mode) -> uint32_t {
      // The panel starts at one unit. The count changes only when a result is reported, so an open
      // panel never looks like a larger order.
      q->quantity = 1;
      say("quantity open " + n(mode));
      return 0;
    },
    [](FclShopQuantity* q) {
      if (gQuantityResult) q->quantity = 3;
      return gQuantityResult;
    },
    [](FclShopQuantity*) { return 0; },
    [](int32_t amount, int32_t count) {
      say("money " + n(amount) + " x" + n(count));
      return amount * count;
    },
    [](int32_t item, int32_t count) {
      say("give " + n(item) + " x" + n(count));
      // The return value is what the buy node keeps as the bag slot of a single piece. Nothing is
      // really put into the bag here.
      return gAddItem;
    },
    [](FclShopItem* item, int32_t count) {
      say("take " + n(item->id) + " x" + n(count));
      if (item->userClass & kFclClassCounted) datAddItemCount(1, item->id, -count);
      else datSetEquipmentId(1, item->slot, 0);
      return 1;
    },
    [](GuestAddress) {
      say("refresh rows");
      return 0;
    },
    [](int32_t price) { say("price " + n(price)); },
    [](int32_t r) { say("money fade " + n(r)); },
    [](int32_t r) { say("subtitle " + n(r)); },
    [](GuestAddress) { say("inactive"); },
    [](GuestAddress) { say("active"); },
    [](int32_t layout) -> GuestAddress {
      say("party create " + n(layout));
      return 0x1F00000;
    },
    [](GuestAddress) { say("party destroy"); },
    [](GuestAddress) { say("party open"); },
    [](GuestAddress) { return gPartyClosed; },
    [](GuestAddress) { return 0; },
    [](int32_t member, GuestAddress) { say("party refresh " + n(member)); },
    [](int32_t type, int32_t which, int32_t) -> GuestAddress {
      say("snapshot " + n(type) + "/" + n(which));
      // With gSnapshot at 0 the caller is told that no stored snapshot exists. Otherwise it gets a
      // fresh empty list, and gSnapshotNew alone decides whether anything counts as new.
      return gSnapshot ? nmCmdListCreate(0, 88, 5, 26) : 0;
    },
    [](GuestAddress, GuestAddress) { return gSnapshotNew; },
    [](GuestAddress list, GuestAddress) {
      // Marks the head row without comparing anything, so the list passed in must have at least
      // one row.
      fclShopListRowOf(qz_guest_read32(list + kNmListHead))->flags |= kFclShopRowNew;
      return 0;
    },
    [](int32_t type) {
      say("roll " + n(type));
      return 0;
    },
};

int32_t gWeekday = 1;
// Guest addresses of the planted tables: shop entries of 36 bytes indexed by type, the regular
// row, its stock, and the sale row. The stock of the sale row lies 0x400 bytes into the kStock
// area.
constexpr GuestAddress kEntries = 0x1680000, kRows = 0x1681000, kStock = 0x1682000, kSale = 0x1683000;
const FclShopCatalogueCalls kCatalogue = {
    [] { return gWeekday; },
    [](int32_t, int32_t, int32_t, int32_t) { return 1; },
    [](int32_t, int32_t, int32_t) { return 1; },
    [](int32_t) { return 1; },
    [] { return 0u; },
    [](int32_t) { return 0; },
    [](int32_t) { return 0; },
    [] { return fclShopOpenType(); },
    [](int32_t row) { return kEntries + 36u * static_cast<uint32_t>(row); },
};

constexpr GuestAddress kDesc = 0x1684000;

// Installed by pointer, so it lives at file scope rather than inside SetUp. It starts as a copy of
// the table in force, and entries that SetUp does not replace keep their existing functions.
FclShopCalls gShop;

// Drives one buy or sell node by hand. offer() plants the goods, start() creates and initialises
// the node, confirm() or report() writes what the list would have reported, and frame() runs one
// update. take() then hands over the calls made since the last take(). The bag and the offer have
// to be planted before start(), because the list is built from them during init.
class ShopTradeTest : public fcltest::Items {
 protected:
  void SetUp() override {
    Items::SetUp();
    gLog.clear();
    gListResult = gQuantityResult = gMesOpen = gChoice = gRankUp = gAddItem = gPartyClosed = gSnapshotNew = 0;
    gTier = -1;
    gSnapshot = 0;
    Q_AssertObserve([](const char*, int) {});
    std::memset(datGameData().pairCounters, 0, sizeof datGameData().pairCounters);
    datSetMoney(100000);
    std::strcpy(qz_guest_ptr<char>(0x7CD7C8), "%d");
    // Items: weapon 3 (user index 1, wearable), weapon 4 (not wearable), counted item 4001.
    weapon(3, 1200, 0x20);
    weapon(4, 900, 0);
    usable(4001, 0x100000, 50);
    usable(4002, 0x100000, 7);
    fclShopUseTradeCalls(&kTrade);
    fclShopUseCatalogueCalls(&kCatalogue);
    gShop = fclShopCalls();
    gShop.sound = [](int32_t, int32_t, int32_t, int32_t cue) { say("cue " + n(cue)); };
    gShop.mes_request = [](int32_t r) {
      say("mes " + n(r));
      // The message stays open until the test itself clears gMesOpen. Setting it to 0 before a
      // frame is how a test closes the window, and the node answers with "release" in that frame.
      gMesOpen = 1;
      return 0;
    };
    gShop.mes_open_state = [] { return gMesOpen; };
    gShop.mes_release = [] {
      say("release");
      return 0;
    };
    gShop.mes_queue_choice = [](int32_t) {
      say("choice");
      return 0;
    };
    gShop.mes_default_choice = [](int32_t) {};
    // 0 is yes and 1 is no, so a test that leaves gChoice alone accepts every question.
    gShop.mes_choice = [] { return gChoice; };
    gShop.mes_set_string = [](int32_t slot, const char* text) { say("string " + n(slot) + " " + text); };
    gShop.play_panel = [](FclShopContext*, int32_t p, int32_t k) { say("panel " + n(p) + (k ? " hide" : " show")); };
    // The default of -1 means there is no remark to show; any other value is the message number to
    // request.
    gShop.tier_message = [](int32_t, int32_t) { return gTier; };
    gShop.add_link_points = [](int32_t type, int32_t item) {
      say("link points " + n(type) + " " + n(item));
      return 0;
    };
    gShop.link_rank_up = [](int32_t) { return gRankUp; };
    fclShopUseCalls(&gShop);
    std::memset(qz_g2h(kDesc), 0, 36);
    qz_guest_write32(kDesc + 16, 232);
    seq = nmSeqAllocContext(0, sizeof(FclShopContext));
    ASSERT_NE(seq, 0u);
    // The word has to point at the context before a node is initialised. TearDown clears it so
    // that it does not keep naming this test's sequence.
    qz_guest_write32(kFclShopContextWord, seq);
    // The list callback slots hold the program's own bodies.
    for (uint32_t i = 0; i < 24; ++i) {
      // Both tables of 24 words get the same address, so a list has 0x3FA210 as its update
      // function whichever shop type and slot it picks.
      qz_guest_write32(0x6AEE00 + 4 * i, 0x3FA210);
      qz_guest_write32(0x6AF050 + 4 * i, 0x3FA210);
    }
  }
  void TearDown() override {
    qz_guest_write32(kFclShopContextWord, 0);
    fclShopUseCalls(nullptr);
    fclShopUseTradeCalls(nullptr);
    fclShopUseCatalogueCalls(nullptr);
    Q_AssertObserve(nullptr);
    Items::TearDown();
  }
  // Writes a record of table 0, indexed directly by the item id. The attribute decides who may
  // wear the piece: 0x20 fits the hero, 0 fits nobody in these tests.
  static void weapon(uint32_t id, uint32_t price, uint16_t attribute) {
    put32(0, id, 4, 0x02);
    put16(0, id, 8, 30);
    put32(0, id, 24, price);
    put16(0, id, 34, attribute);
  }
  // Counted items live in table 4 and are indexed from 4000, so 4001 is record 1 and 4100 is
  // record 100.
  static void usable(uint32_t id, uint32_t mask, uint32_t price) {
    put32(4, id - 4000, 0, mask);
    put32(4, id - 4000, 12, price);
  }
  // The offer of a shop type: one regular row with the given ids, and an optional sale row.
  static void offer(int32_t type, const std::vector<int16_t>& ids, const std::vector<int16_t>& sale = {}) {
    // All shop types share the one regular row and stock area, so each call replaces the goods of
    // the call before it, even when that was for another type.
    std::vector<FclShopStockEntry> e;
    for (int16_t id : ids) e.push_back({id, 0, 0, 0, -1, 0});
    std::memcpy(qz_g2h(kStock), e.data(), e.size() * sizeof(FclShopStockEntry));
    const FclShopStockRow row{0, 100, 0, static_cast<int16_t>(e.size()), kStock, {0x7F, 0, 0, 0}};
    *qz_guest_ptr<FclShopStockRow>(kRows) = row;
    FclShopEntry entry{1, kRows, 0, 0, 0, 0, 0, 0, 0};
    if (!sale.empty()) {
      std::vector<FclShopStockEntry> s;
      for (int16_t id : sale) s.push_back({id, 0, 0, 0x01, -1, 0});
      // The sale stock starts 0x400 bytes after the regular stock. A regular offer long enough to
      // reach that far would have its end overwritten here.
      std::memcpy(qz_g2h(kStock + 0x400), s.data(), s.size() * sizeof(FclShopStockEntry));
      *qz_guest_ptr<FclShopStockRow>(kSale) = {0, 100, 0, static_cast<int16_t>(s.size()), kStock + 0x400, {0x7F, 0, 0, 0}};
      entry.saleCount = 1;
      entry.sale = kSale;
    }
    *qz_guest_ptr<FclShopEntry>(kEntries + 36u * static_cast<uint32_t>(type)) = entry;
  }
  FclShopContext* shop() const { return qz_guest_ptr<FclShopContext>(nmSeqGetExtra(seq)); }
  // Starts the node of the kind (init through the descriptor-less node) and releases it.
  void start(bool buy, int32_t type, int32_t state) {
    // Type and state go into the shared context first, since init takes the shop from there and
    // builds the matching list.
    shop()->type = type;
    shop()->state = state;
    qz_guest_write32(kDesc + 16, buy ? 232 : 72);
    node = nmSeqCreateNode(seq, buy ? 2 : 3, kDesc, 0, 2);
    // A failed ASSERT leaves only start(), not the test that called it, so the lines after the
    // call still run.
    ASSERT_NE(node, 0u);
    if (buy) fclShopBuyNodeInit(qz_g2h(seq), qz_g2h(node));
    else fclShopSellNodeInit(qz_g2h(seq), qz_g2h(node));
    // Init leaves the node held. The flag is cleared by hand below so that the first frame()
    // already acts on input.
    ASSERT_NE(flags() & kFclShopNodeHeld, 0u);
    qz_guest_ptr<FclShopNodeWork>(work())->flags &= ~kFclShopNodeHeld;
    // list(), state(), frame() and finish() choose between the buy and sell layouts by this flag.
    // flags() reads the part common to both, which is why it could be used above before the flag
    // was set.
    isBuy = buy;
  }
  GuestAddress work() const { return nmSeqNodeGetWork(node); }
  FclShopBuyWork* buy() const { return qz_guest_ptr<FclShopBuyWork>(work()); }
  FclShopSellWork* sell() const { return qz_guest_ptr<FclShopSellWork>(work()); }
  uint32_t flags() const { return qz_guest_ptr<FclShopNodeWork>(work())->flags; }
  GuestAddress list() const { return isBuy ? buy()->list : sell()->list; }
  int32_t state() const { return isBuy ? buy()->state : sell()->state; }
  // Two steps: the list's extra word holds the address of its command record, and the flags are in
  // that record.
  uint32_t list_flags() const { return qz_guest_read32(qz_guest_read32(list() + kNmListExtra) + kNmCmdFlags); }
  void report(uint32_t bits) const {
    const GuestAddress rec = qz_guest_read32(list() + kNmListExtra) + kNmCmdFlags;
    constexpr uint32_t kFrameBits = kNmCmdConfirmed | kNmCmdCancelled;
    // Replaces the confirmed and cancelled bits and keeps the rest, so the input lock set by the
    // node survives. report(0) simply clears both.
    qz_guest_write32(rec, (qz_guest_read32(rec) & ~kFrameBits) | bits);
  }
  std::vector<GuestAddress> rows() const {
    std::vector<GuestAddress> v;
    for (GuestAddress r = qz_guest_read32(list() + kNmListHead); r; r = qz_guest_read32(r + kNmNodeNext)) v.push_back(r);
    return v;
  }
  // Returns the first row with the id, or 0 if there is none. Two bag pieces with the same id
  // cannot be told apart this way; a test that needs that uses rows().
  GuestAddress row_of(int32_t id) const {
    for (GuestAddress r : rows())
      if (fclShopListRowOf(r)->item.id == id) return r;
    return 0;
  }
  // Confirms the row in this frame.
  void confirm(GuestAddress row) const {
    // The cursor is what tells the node which row was confirmed, so it is moved before the bit is
    // set. The confirmation lasts for one frame(), which clears it at the end.
    qz_guest_write32(list() + kNmListCursor, row);
    report(kNmCmdConfirmed);
  }
  // One frame of the node; the list's per-frame bits are gone afterwards.
  void* frame() {
    // The result is nullptr while the node is running and non-null once it has finished.
    void* r = isBuy ? fclShopBuyNodeUpdate(qz_g2h(seq), qz_g2h(node)) : fclShopSellNodeUpdate(qz_g2h(seq), qz_g2h(node));
    report(0);
    return r;
  }
  static Log take() {
    Log l;
    // Swapping empties the log, so each comparison covers just the calls since the previous
    // take(). Calling it without using the result drops setup noise.
    l.swap(gLog);
    return l;
  }
  void finish() {
    if (isBuy) fclShopBuyNodeDestroy(qz_g2h(seq), qz_g2h(node));
    else fclShopSellNodeDestroy(qz_g2h(seq), qz_g2h(node));
  }
  GuestAddress seq = 0, node = 0;
  bool isBuy = true;
};

// ---- The buy list ----

TEST_F(ShopTradeTest, BuyListTakesTheOfferFiltersItSortsItAndMarksTheSale) {
  // Weapon 3 is offered twice in the regular row and once more on sale, yet it is expected as a
  // single row. Variant 0 lists everything, variant 1 leaves out the counted item 4001, and
  // variant 2 finds nothing here.
  offer(kFclShopWeapon, {4, 3, 4001, 3}, {3});
  shop()->type = kFclShopWeapon;
  struct Case {
    int32_t variant;
    std::vector<int> ids;
  } cases[] = {{0, {3, 4, 4001}}, {1, {3, 4}}, {2, {}}};
  for (const Case& k : cases) {
    const GuestAddress l = qz_h2g(fclShopCreateBuyList(kFclShopWeapon, k.variant));
    ASSERT_NE(l, 0u);
    std::vector<int> ids;
    for (GuestAddress r = qz_guest_read32(l + kNmListHead); r; r = qz_guest_read32(r + kNmNodeNext))
      ids.push_back(fclShopListRowOf(r)->item.id);
    // Sorted here, so the comparison is about which rows exist and not about their order in the
    // list.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, k.ids) << k.variant;
    const GuestAddress rec = qz_guest_read32(l + kNmListExtra);
    EXPECT_EQ(fclShopListWorkOf(l)->mode, kFclShopWeapon);
    EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(rec + kNmCmdX)), 42);
    EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(rec + kNmCmdY)), 80);
    EXPECT_EQ(*qz_guest_ptr<int16_t>(rec + kNmCmdFadeInLength), 20);
    EXPECT_EQ(*qz_guest_ptr<int16_t>(rec + kNmCmdFadeOutLength), 10);
    EXPECT_EQ(qz_guest_read32(rec + kNmCmdUpdateFn), 0x3FA210u);
    if (k.variant == 0) {
      // The sale takes 25 % off, and the featured weapon 3 is marked on sale; the previous
      // snapshot's list marks the first row new.
      const FclShopListRow* r3 = fclShopListRowOf(nmListFindNodeByKey(l, l + kNmListHeader, 3));
      // 1200 less a quarter (300) is 900. Weapon 4 also costs 900 before any discount, so the row
      // is looked up by its key 3 rather than by price.
      EXPECT_EQ(r3->item.price, 900);
      EXPECT_NE(r3->flags & kFclShopRowSale, 0u);
      EXPECT_NE(fclShopListWorkOf(l)->flags & kFclListHasSale, 0u);
      EXPECT_EQ(*qz_guest_ptr<int16_t>(kFclShopStockSourceWord), 0);  // the regular row
    }
    nmCmdListDestroy(l);
  }
  // One roll and then one snapshot request for each of the three lists, including the empty one of
  // variant 2.
  EXPECT_EQ(take(), (Log{"roll 0", "snapshot 0/0", "roll 0", "snapshot 0/0", "roll 0", "snapshot 0/0"}));
  // The Antique list opens in 10 frames; the Company list shows four rows and no snapshots.
  offer(kFclShopAntique, {3});
  const GuestAddress antique = qz_h2g(fclShopCreateBuyList(kFclShopAntique, 0));
  EXPECT_EQ(*qz_guest_ptr<int16_t>(qz_guest_read32(antique + kNmListExtra) + kNmCmdFadeInLength), 10);
  nmCmdListDestroy(antique);
  offer(kFclShopCompany, {3});
  // Drops what the Antique list logged, so that the empty log below speaks for the Company list
  // alone.
  take();
  // For this shop type 4 is an ordinary variant and yields a list. In the weapon shop the same
  // number is the probe tested below.
  const GuestAddress company = qz_h2g(fclShopCreateBuyList(kFclShopCompany, 4));
  EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(qz_guest_read32(company + kNmListExtra) + kNmCmdVisibleRows)), 4);
  EXPECT_TRUE(take().empty());
  nmCmdListDestroy(company);
}

TEST_F(ShopTradeTest, ProbeModeAnswersOnlyWhetherSomethingIsNew) {
  offer(kFclShopWeapon, {3});
  EXPECT_EQ(fclShopCreateBuyList(kFclShopWeapon, 4), nullptr);  // no stored snapshot list
  gSnapshot = 1;
  EXPECT_EQ(fclShopCreateBuyList(kFclShopWeapon, 4), nullptr);
  gSnapshotNew = 1;
  // In probe mode only null or non-null is the answer, so the result is neither read nor
  // destroyed.
  EXPECT_NE(fclShopCreateBuyList(kFclShopWeapon, 4), nullptr);
  // The probe asks for snapshot 1, where building a real list asks for 0. A roll would show up as
  // an entry of its own.
  EXPECT_EQ(take(), (Log{"snapshot 0/1", "snapshot 0/1", "snapshot 0/1"}));  // never rolled
}

// ---- The buy node ----

TEST_F(ShopTradeTest, CountedItemIsBoughtThroughTheQuantityPanel) {
  offer(kFclShopDrugstore, {4001});
  start(true, kFclShopDrugstore, 44);
  EXPECT_EQ(buy()->party, 0u);
  take();
  confirm(row_of(4001));
  frame();
  EXPECT_EQ(state(), 3);
  EXPECT_NE(list_flags() & kNmCmdInputLocked, 0u);
  // Mode 0 opens the panel for buying; the sell node passes 1. The price shown is for one unit.
  EXPECT_EQ(take(), (Log{"cue 1", "subtitle 3", "quantity open 0", "inactive", "price 50"}));
  frame();  // the panel runs
  EXPECT_EQ(state(), 4);
  gQuantityResult = 1;
  frame();
  // The money comes first and is negative for a purchase, with the unit price and the count passed
  // separately: three units at 50.
  EXPECT_EQ(take(), (Log{"money -50 x3", "give 4001 x3", "refresh rows", "active", "subtitle 2"}));
  // Reset at once, or a panel opened later would report a result in its first frame.
  gQuantityResult = 0;
  frame();  // no remark in a shop without a link
  frame();
  EXPECT_EQ(take(), (Log{"link points 2 4001"}));
  EXPECT_EQ(state(), 1);
  EXPECT_EQ(buy()->bagSlot, 0);  // a counted item stores no bag slot
  finish();
}

TEST_F(ShopTradeTest, WearableWeaponIsOfferedAndEquipped) {
  offer(kFclShopWeapon, {3});
  start(true, kFclShopWeapon, 44);
  EXPECT_EQ(buy()->party, 0x1F00000u);
  take();
  confirm(row_of(3));
  frame();
  EXPECT_EQ(take(), (Log{"cue 1", "price 1200"}));
  frame();
  EXPECT_EQ(take(), (Log{"string 0 1200", "mes 4", "choice"}));
  // 17 differs from the default 0, so finding it in bagSlot and later as the equipped index proves
  // that the returned slot was carried through.
  gAddItem = 17;
  gMesOpen = 0;
  gChoice = 0;
  frame();
  // The piece is paid for and handed over before the offer to equip it, so the purchase stands
  // whatever the answer to that offer is.
  EXPECT_EQ(take(), (Log{"release", "money -1200 x1", "give 3 x1", "refresh rows", "price 0"}));
  EXPECT_EQ(state(), 13);
  EXPECT_EQ(buy()->bagSlot, 17);
  EXPECT_EQ(buy()->comparison.item.id, 3);
  EXPECT_NE(buy()->comparison.flags & kFclComparisonVisible, 0u);
  frame();
  EXPECT_EQ(take(), (Log{"mes 12", "choice"}));
  EXPECT_NE(buy()->flags & kFclBuyComparing, 0u);
  // gChoice is still 0 from the purchase, so closing this second question also answers yes and the
  // new piece is put on.
  gMesOpen = 0;
  frame();
  EXPECT_EQ(take(), (Log{"release", "cue 7", "party refresh 1"}));
  EXPECT_EQ(datGetEquipmentIdx(1, 0), 17);
  frame();
  gMesOpen = 0;
  frame();
  frame();
  EXPECT_EQ(take(), (Log{"mes 15", "release"}));
  EXPECT_EQ(state(), 21);  // no tier rows planted: no remark
  frame();
  EXPECT_EQ(take(), (Log{"link points 0 3"}));
  frame();  // state 1 closes the comparison and reopens the list
  EXPECT_EQ(buy()->comparison.fade, 4);
  EXPECT_EQ(buy()->flags & kFclBuyComparing, 0u);
  finish();
  // The party view belongs to the node and is released when the node is destroyed.
  EXPECT_EQ(take(), (Log{"party destroy"}));
}

TEST_F(ShopTradeTest, AnswersNoAndUnwearablePiecesGoStraightToTheRemark) {
  offer(kFclShopWeapon, {3, 4});
  start(true, kFclShopWeapon, 44);
  // Not wearable: no offer.
  confirm(row_of(4));
  frame();
  frame();
  gMesOpen = 0;
  frame();  // the confirmation closed with yes
  // A wearable piece would be in state 13 at this point. An unwearable one skips the comparison
  // and the equip question.
  EXPECT_EQ(state(), 17);
  // Answering no to the confirmation buys nothing.
  buy()->state = 1;
  take();
  confirm(row_of(3));
  frame();
  frame();
  gChoice = 1;
  gMesOpen = 0;
  frame();
  EXPECT_EQ(state(), 1);
  // The search is for the bare word, so a payment or a money fade would both fail the test.
  for (const std::string& s : take()) EXPECT_EQ(s.find("money"), std::string::npos) << s;
  finish();
}

TEST_F(ShopTradeTest, RefusalsPlayTheBuzzerAndPayNothing) {
  offer(kFclShopWeapon, {3, 4, 4001});
  start(true, kFclShopWeapon, 44);
  take();
  // Sold out: message 2 and back.
  fclShopListRowOf(row_of(4001))->flags |= kFclShopRowSoldOut;
  confirm(row_of(4001));
  frame();
  // A sold-out row takes a frame with the sound first and requests its message in the next one.
  EXPECT_EQ(state(), 7);
  frame();
  gMesOpen = 0;
  frame();
  EXPECT_EQ(take(), (Log{"cue 8", "mes 2", "release"}));
  EXPECT_EQ(state(), 1);
  // Cannot be bought: the buzzer only.
  fclShopListRowOf(row_of(4))->flags |= kFclShopRowUnbuyable;
  confirm(row_of(4));
  frame();
  EXPECT_EQ(take(), (Log{"cue 8"}));
  // The node stays in the list's input state, so the next row can be confirmed without any message
  // in between.
  EXPECT_EQ(state(), 2);
  // A full bag refuses a single piece with message 9.
  DatEquipEntry held{};
  held.itemId = 4;
  // Occupies 300 bag entries so that no room is left for another piece. Counted items are not
  // bought here, since the refusal under test is the one for a single piece.
  for (int32_t i = 0; i < 300; ++i) datSetEquipmentRecord(1, i, &held);
  confirm(row_of(3));
  frame();
  frame();
  EXPECT_EQ(take(), (Log{"cue 8", "price 0", "mes 9"}));
  finish();
}

TEST_F(ShopTradeTest, CancelEndsTheNodeAfterTheListCloses) {
  offer(kFclShopDrugstore, {4001});
  start(true, kFclShopDrugstore, 44);
  take();
  report(kNmCmdCancelled);
  EXPECT_EQ(frame(), nullptr);
  EXPECT_EQ(take(), (Log{"cue 2"}));
  EXPECT_EQ(state(), 0);
  EXPECT_NE(flags() & kFclShopNodeResultReady, 0u);
  // Cancelling makes the result ready and asks the list to close, but the node itself goes on
  // until the list has finished.
  EXPECT_NE(list_flags() & kNmCmdFinishRequest, 0u);
  EXPECT_EQ(frame(), nullptr);
  // 3 is the list's answer once it is closed. Until then update keeps returning nullptr, as the
  // frame above shows.
  gListResult = 3;
  EXPECT_NE(frame(), nullptr);
  finish();
}

TEST_F(ShopTradeTest, ShoulderButtonsOpenThePartyViewOnlyInWeaponAndAccessoryShops) {
  // The weapon shop has to come last: it sets gPartyClosed to 1, and a shop tried after it would
  // see its party view closed straight away.
  for (int32_t type : {kFclShopDrugstore, kFclShopWeapon}) {
    offer(type, {3});
    start(true, type, 44);
    const GuestAddress rec = qz_guest_read32(list() + kNmListExtra);
    qz_guest_write32(rec + kNmCmdFlags, kNmCmdOpen);  // shown and standing
    take();
    *qz_guest_ptr<uint16_t>(kwln::kPads + 0x0E) = 0x0004;
    frame();
    *qz_guest_ptr<uint16_t>(kwln::kPads + 0x0E) = 0;
    if (type == kFclShopDrugstore) {
      EXPECT_EQ(state(), 2);
      EXPECT_TRUE(take().empty());
    } else {
      EXPECT_EQ(state(), 11);
      EXPECT_EQ(take(), (Log{"money fade 3", "money fade 1"}));
      // The party view opens only after the list has closed, so the closed state is written here
      // by hand.
      qz_guest_write32(rec + kNmCmdFlags, kNmCmdIdle);  // closed
      frame();
      EXPECT_EQ(take(), (Log{"party open", "panel 5 hide", "panel 8 show"}));
      gPartyClosed = 1;
      frame();
      // Coming back mirrors the way in: the panels swap again, and the fades 2 and 0 answer the 3
      // and 1 sent on opening.
      EXPECT_EQ(take(), (Log{"panel 5 show", "panel 8 hide", "money fade 2", "money fade 0"}));
      EXPECT_EQ(state(), 1);
    }
    finish();
  }
}

TEST_F(ShopTradeTest, RankUpShowsTheStepMessageAndClosesTheList) {
  offer(kFclShopDrugstore, {4001});
  start(true, kFclShopDrugstore, 44);
  take();
  // Jumps straight to the state that follows a purchase and its remark. No row was confirmed, so
  // the link points are logged with item 0.
  buy()->state = 21;
  gRankUp = 1;
  gTier = 40;
  frame();
  EXPECT_EQ(state(), 19);
  frame();
  gMesOpen = 0;
  frame();
  // The rank-up is left as a flag in the shared context, which outlives this node, and the node
  // then closes as it does after a cancel.
  EXPECT_NE(shop()->flags & kFclShopRankUpPending, 0u);
  EXPECT_NE(flags() & kFclShopNodeResultReady, 0u);
  EXPECT_NE(list_flags() & kNmCmdFinishRequest, 0u);
  EXPECT_EQ(take(), (Log{"link points 2 0", "mes 40", "release"}));
  finish();
}

TEST_F(ShopTradeTest, ComparisonFadesInAndOutOverTenFrames) {
  FclShopComparison c{};
  FclShopItem item{};
  item.id = 3;
  fclShopComparisonStart(&c, &item);
  std::vector<int> in, out;
  for (int i = 0; i < 10; ++i) {
    fclShopComparisonUpdate(&c);
    in.push_back(c.alpha);
  }
  // Frame k of ten gives 255 * k / 10 with the fraction dropped: 25.5 becomes 25, 76.5 becomes 76,
  // and the tenth frame reaches 255.
  EXPECT_EQ(in, (std::vector<int>{25, 51, 76, 102, 127, 153, 178, 204, 229, 255}));
  EXPECT_EQ(c.fade, 5);
  FUN_003fbf10(&c);
  for (int i = 0; i < 10; ++i) {
    fclShopComparisonUpdate(&c);
    out.push_back(c.alpha);
  }
  // The same steps backwards, from 229 in the first frame down to 0 in the tenth. The visible flag
  // is gone once the fade has ended.
  EXPECT_EQ(out, (std::vector<int>{229, 204, 178, 153, 127, 102, 76, 51, 25, 0}));
  EXPECT_EQ(c.flags & kFclComparisonVisible, 0u);
}

TEST_F(ShopTradeTest, GradeRemarksOnlyInShopsWithALink) {
  EXPECT_EQ(fclShopGetBoughtGradeMessage(kFclShopAccessory, 3), -1);
  EXPECT_EQ(fclShopGetBoughtGradeMessage(kFclShopDrugstore, 3), -1);
}

// ---- The sell node ----

TEST_F(ShopTradeTest, SellListOffersOwnedItemsAtQuarterPricesAndHidesTheRest) {
  usable(4018, 0x100000, 100);
  usable(4100, 0x100000, 100);
  usable(4003, 0x100000, 1000);
  // Five of each are owned, so an item missing from the list was filtered out and not merely
  // absent from the bag. At a price of 100, items 4018 and 4100 would otherwise have been listed
  // at 25.
  for (int id : {4001, 4002, 4003, 4018, 4100}) datSetItemCount(1, id, 5);
  datSetItemCount(1, 4224, 5);
  const GuestAddress l = fclShopCreateSellList(kFclShopDrugstore);
  std::vector<std::pair<int, int>> got;
  for (GuestAddress r = qz_guest_read32(l + kNmListHead); r; r = qz_guest_read32(r + kNmNodeNext))
    got.push_back({fclShopListRowOf(r)->item.id, fclShopListRowOf(r)->item.price});
  // Ascending price: 7 sells for 1, 50 for 12, 1,000 for 250.
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{4002, 1}, {4001, 12}, {4003, 250}}));
  // A sell list carries its own mode instead of the shop type that a buy list stores.
  EXPECT_EQ(fclShopListWorkOf(l)->mode, kFclListSell);
  nmCmdListDestroy(l);
  for (int id : {4001, 4002, 4003, 4018, 4100, 4224}) datSetItemCount(1, id, 0);
}

TEST_F(ShopTradeTest, SellingPartOfACountUpdatesTheRowAndTheLastUnitsRemoveIt) {
  datSetItemCount(1, 4001, 5);
  start(false, kFclShopDrugstore, 0);
  take();
  confirm(row_of(4001));
  frame();
  EXPECT_EQ(take(), (Log{"cue 1", "subtitle 5", "quantity open 1", "inactive"}));
  gQuantityResult = 1;  // three sold
  frame();
  // Money is positive for a sale: a quarter of 50, rounded down to 12, for each of three units.
  // The row stays, now showing 5 - 3 = 2.
  EXPECT_EQ(take(), (Log{"money 12 x3", "take 4001 x3", "active", "subtitle 4"}));
  EXPECT_EQ(fclShopListRowOf(row_of(4001))->item.owned, 2);
  gQuantityResult = 0;
  frame();
  confirm(row_of(4001));
  frame();
  gQuantityResult = 1;
  datSetItemCount(1, 4001, 3);  // the stand-in sells three: none left
  frame();
  // With no unit left the row is removed, so the lookup finds nothing.
  EXPECT_EQ(row_of(4001), 0u);
  finish();
  datSetItemCount(1, 4001, 0);
}

TEST_F(ShopTradeTest, SellingAPieceAsksAndTheWornPieceIsRefused) {
  DatEquipEntry e{};
  e.itemId = 3;
  e.type = 0x02;
  datSetEquipmentRecord(1, 5, &e);
  datSetEquipmentRecord(1, 6, &e);
  // Both entries hold the same weapon 3, and the hero wears the one in entry 6. Only the bag slot
  // tells the two rows apart.
  datSetEquipmentIdx(1, 0, 6);
  start(false, kFclShopWeapon, 0);
  const std::vector<GuestAddress> r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(fclShopListRowOf(r[1])->flags, 0x50u);  // the worn piece last
  take();
  confirm(r[1]);
  frame();
  frame();
  gMesOpen = 0;
  frame();
  EXPECT_EQ(take(), (Log{"cue 8", "mes 10", "release"}));
  // No row has been removed since rows() was called, so the saved address still holds. After the
  // sale below, r[0] must not be used again.
  confirm(r[0]);
  frame();
  frame();
  // No price factor tables are planted: the piece's price is 0 and its sale price 1.
  EXPECT_EQ(take(), (Log{"cue 1", "price 1", "string 0 1", "mes 6", "choice"}));
  gMesOpen = 0;
  frame();
  EXPECT_EQ(take(), (Log{"release", "money 1 x1", "take 3 x1", "price 0"}));
  EXPECT_EQ(rows().size(), 1u);  // the sold piece's row is gone
  finish();
}

TEST_F(ShopTradeTest, SellCancelPlaysTheCancelSound) {
  start(false, kFclShopDrugstore, 0);
  take();
  report(kNmCmdCancelled);
  frame();
  EXPECT_EQ(take(), (Log{"cue 2"}));
  EXPECT_NE(flags() & kFclShopNodeResultReady, 0u);
  gListResult = 3;
  EXPECT_NE(frame(), nullptr);
  finish();
}

// ---- End to end: the real panel, transactions and party view ----

class ShopTradeRoadTest : public ShopTradeTest {
 protected:
  void SetUp() override {
    ShopTradeTest::SetUp();
    fclShopUseTradeCalls(nullptr);
    outside_ = dat::comu_outside();
    outside_.shop_snapshot = FUN_003eff00;  // the shop's own snapshot of now
    datUseComuOutsideCalls(&outside_);
    datInitShopStockHistory();
    fclShopUseListDrawCalls(&drawtest::kRecorder);
    // The list callback slots of the buy and sell lists and of the member equipment lists hold
    // function addresses of their own, bound to the program's bodies as the game's are.
    GuestAddress fn = 0x3EF000;
    // Each slot gets its own address, 8 bytes apart, in place of the shared one from the base
    // setup. With a shared address the different bodies could not be bound separately.
    for (uint32_t i = 0; i < 24; ++i, fn += 8) qz_guest_write32(0x6AEE00 + 4 * i, fn);
    for (uint32_t i = 0; i < 24; ++i, fn += 8) qz_guest_write32(0x6AF050 + 4 * i, fn);
    for (uint32_t i = 0; i < 4; ++i, fn += 8) qz_guest_write32(0x7CD970 + 4 * i, fn);
    // Must follow the slot writes, since the binding goes by the addresses found in the slots.
    qzpc_apply_patches();
    // The engine generator's block (a bought piece's roll draws from it).
    constexpr uint32_t kOffset = 0x380;
    qz_guest_write32(kSgRandomOffsetWord, kOffset);
    auto* g = qz_guest_ptr<SgpRandomGlobals>(kSgEngineGlobals + kOffset);
    g->state = 0x1690000, g->end = 0x1690000 + 4 * kSgRandomWords;
    // The state range is set before seeding, and the fixed seed makes a bought piece's roll the
    // same in every run.
    qzsg_SgpRandomSeed(1);
    std::strcpy(qz_guest_ptr<char>(kFclIntegerFormat), "%d");
    const float halfPi = 1.57079637f;
    std::memcpy(qz_g2h(0x7CAE00), &halfPi, 4);
    press(0);
  }
  void TearDown() override {
    press(0);
    fclShopUseListDrawCalls(nullptr);
    // outside_ is a member of this fixture, so its table is withdrawn before the object goes away.
    datUseComuOutsideCalls(nullptr);
    ShopTradeTest::TearDown();
  }
  static void press(uint16_t pressed, uint16_t repeat = 0) {
    // Clears all four pad halfwords before writing, so nothing lingers from an earlier press. The
    // new values then stay until the next call, and a button counts as held in every frame in
    // between.
    for (uint32_t o : {0x0Eu, 0x12u, 0x18u, 0x1Au}) *qz_guest_ptr<uint16_t>(kwln::kPads + o) = 0;
    *qz_guest_ptr<uint16_t>(kwln::kPads + 0x0E) = pressed;
    *qz_guest_ptr<uint16_t>(kwln::kPads + 0x12) = repeat;
  }
  // Frames without buttons until the node's list takes input.
  void until_input() {
    press(0);
    for (int i = 0; i < 40; ++i) {
      // Ready means active and not locked; the node locks the list while a panel or message is up.
      // The limit of 40 frames turns a stuck list into a failure instead of an endless loop.
      if ((list_flags() & (kNmCmdInputActive | kNmCmdInputLocked)) == kNmCmdInputActive) return;
      ASSERT_EQ(frame(), nullptr);
    }
    FAIL() << "the list never took input";
  }
  // Frames without buttons until the node's state is `s`.
  void until_state(int32_t s) {
    press(0);
    // Returns without running a frame if the state is already reached, and stops after 40 frames,
    // when the assertion below reports the state it got stuck in.
    for (int i = 0; i < 40 && state() != s; ++i) frame();
    ASSERT_EQ(state(), s);
  }
  void cross() {
    // Pressed for exactly one frame. Left down, it could also confirm the panel or list that opens
    // next.
    press(0x0040);
    frame();
    press(0);
  }
  DatComuOutsideCalls outside_{};
};

TEST_F(ShopTradeRoadTest, BuyingThreeCountedItemsPaysGivesAndLowersTheStock) {
  offer(kFclShopDrugstore, {4001});
  qz_guest_ptr<FclShopStockEntry>(kStock)->flags = 0x08;  // limited: 5 in stock
  qz_guest_ptr<FclShopStockEntry>(kStock)->quantity = 5;
  datSetMoney(1000);
  start(true, kFclShopDrugstore, 44);
  until_input();
  cross();  // the row
  EXPECT_EQ(state(), 3);
  until_state(4);
  // State 7 is where the quantity panel takes input; presses sent earlier would not count.
  for (int i = 0; i < 10 && buy()->quantity.state != 7; ++i) frame();
  ASSERT_EQ(buy()->quantity.state, 7);
  // Held as a repeat over two frames, so the quantity goes from 1 to 2 to 3.
  press(0, 0x1000);  // up twice
  frame();
  frame();
  press(0);
  EXPECT_EQ(buy()->quantity.quantity, 3);
  take();
  cross();  // the quantity
  // The question shows the total, 3 * 50 = 150, not the unit price.
  EXPECT_EQ(take(), (Log{"cue 1", "string 0 150", "mes 4", "choice"}));
  gMesOpen = 0;
  gChoice = 0;
  until_state(17);
  // 1000 - 150 = 850, with three units in the bag and 5 - 3 = 2 left of the limited stock.
  EXPECT_EQ(datGetMoney(), 850u);
  EXPECT_EQ(datGetItemCount(1, 4001), 3);
  EXPECT_EQ(FUN_0017d250(kFclShopDrugstore, 4001), 2);
  // The row shows the new count; the list takes input again.
  EXPECT_EQ(fclShopListRowOf(row_of(4001))->item.owned, 3);
  EXPECT_EQ(fclShopListWorkOf(list())->flags & kFclListInactive, 0u);
  until_state(1);
  finish();
  datSetItemCount(1, 4001, 0);
}

TEST_F(ShopTradeRoadTest, BuyingAWeaponFillsABagEntryAndEquipsItOnTheHerosRow) {
  offer(kFclShopWeapon, {3});
  datSetMoney(5000);
  start(true, kFclShopWeapon, 44);
  ASSERT_NE(buy()->party, 0u);
  until_input();
  cross();
  until_state(10);
  gMesOpen = 0;
  gChoice = 0;
  frame();  // yes: paid and given, the equip offer follows
  EXPECT_EQ(datGetMoney(), 3800u);
  // The real transaction reports the bag entry it filled, here entry 0, and the equip step below
  // uses that same index.
  EXPECT_EQ(buy()->bagSlot, 0);
  EXPECT_EQ(datGetEquipmentId(1, 0), 3);
  until_state(14);
  gMesOpen = 0;
  frame();  // yes: worn
  EXPECT_EQ(datGetEquipmentIdx(1, 0), 0);
  // The party's first word leads to the member list, its head to the first node, and that node's
  // data word to the member, whose own equipment list should now start with the new weapon.
  const GuestAddress heroList = qz_guest_ptr<FclShopPartyMember>(
      qz_guest_read32(qz_guest_read32(qz_guest_read32(buy()->party) + kNmListHead) + kNmNodeData))->equipList;
  EXPECT_EQ(fclShopListRowOf(qz_guest_read32(heroList + kNmListHead))->item.id, 3);
  finish();
}

TEST_F(ShopTradeRoadTest, SellingTwoOfFiveEarnsAQuarterPriceEach) {
  datSetItemCount(1, 4001, 5);
  datSetMoney(100);
  start(false, kFclShopDrugstore, 0);
  until_input();
  cross();
  EXPECT_EQ(state(), 5);
  for (int i = 0; i < 10 && sell()->quantity.state != 7; ++i) frame();
  ASSERT_EQ(sell()->quantity.state, 7);
  press(0, 0x1000);
  frame();
  press(0);
  take();
  cross();
  // One step up makes two units, and 2 * 12 = 24. The quarter price is rounded down for each unit
  // before it is multiplied; a quarter of the full 100 would be 25.
  EXPECT_EQ(take(), (Log{"cue 1", "string 0 24", "mes 6", "choice"}));
  gMesOpen = 0;
  for (int i = 0; i < 10 && state() != 1; ++i) frame();
  EXPECT_EQ(state(), 1);
  EXPECT_EQ(datGetMoney(), 124u);
  EXPECT_EQ(datGetItemCount(1, 4001), 3);
  EXPECT_EQ(fclShopListRowOf(row_of(4001))->item.owned, 3);
  finish();
  datSetItemCount(1, 4001, 0);
}

// ---- Bindings ----

TEST_F(ShopTradeTest, TheNodeKindAndListSlotsAreBoundToTheseBodies) {
  // Pairs a word of the game's data with the body that the address stored there must lead to after
  // binding.
  struct Slot {
    GuestAddress slot;
    const void* body;
  } slots[] = {
      {0x6A7070, reinterpret_cast<const void*>(fclShopBuyNodeInit)},
      {0x6A7078, reinterpret_cast<const void*>(fclShopBuyNodeUpdate)},
      {0x6A70B0, reinterpret_cast<const void*>(fclShopSellNodeInit)},
      {0x6A70BC, reinterpret_cast<const void*>(fclShopSellNodeDraw)},
      {0x6AEE10, reinterpret_cast<const void*>(fclShopListUpdateAntique)},
      {0x6AEE30, reinterpret_cast<const void*>(fclShopListDrawPanelAntique)},
      {0x6AEE54, reinterpret_cast<const void*>(FUN_003f85a0)},
      {0x6AF080, reinterpret_cast<const void*>(fclShopListDrawPanelAccessory)},
      {0x6AF090, reinterpret_cast<const void*>(fclShopListDrawRowWeapon)},
      {0x7CD970, reinterpret_cast<const void*>(FUN_003fcad0)},
      {0x7CD97C, reinterpret_cast<const void*>(FUN_003fd320)},
  };
  // The game's data holds its own function addresses; these stand for them.
  for (size_t i = 0; i < std::size(slots); ++i) qz_guest_write32(slots[i].slot, 0x3EE800 + 8 * static_cast<GuestAddress>(i));
  // Binds whatever addresses the slots hold now. The planted ones are 8 bytes apart, so each can
  // resolve to a body of its own, and the loop below checks every one of them.
  qzpc_apply_patches();
  for (size_t i = 0; i < std::size(slots); ++i)
    EXPECT_EQ(qz_fn_g2h(0x3EE800 + 8 * static_cast<GuestAddress>(i)), slots[i].body) << i;
}

}  // namespace
