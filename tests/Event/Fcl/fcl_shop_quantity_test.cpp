// The quantity panel frame by frame, its drawing by draw values, and the shop's transactions on
// money, items and limited stock, over planted item tables, a shop record with its money and
// subtitle nodes, and stand-ins of the message window and the sounds.
#include <cstring>
#include <string>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "Event/Fcl/fcl_shop_helpers.h"
#include "Event/Fcl/fcl_shop_list.h"
#include "Event/Fcl/fcl_shop_money.h"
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

namespace {

using Log = std::vector<std::string>;
// Steps the quantity panel through fclShopQuantityPanelUpdate, one call per frame, with pad
// setting the buttons, and calls the transaction functions directly. The panel goes from state 1
// after opening to 7, where it takes input, then through 8 while the message window is open and 5
// for the fade. SetUp builds a shop context with bare money and subtitle nodes, and requests show
// up as values in their work. Sounds and message calls go into gLog as text, which checks their
// order as well.
Log gLog;
// The window counts as open from mes_request until a test sets gMesOpen back to 0. A choice of 0
// accepts and 1 declines.
int32_t gMesOpen = 0, gChoice = 0;
std::vector<int> gAsserts;
constexpr GuestAddress kDesc = 0x1684000;
constexpr uint16_t kCross = 0x0040, kCircle = 0x0020, kUp = 0x1000, kDown = 0x4000, kRight = 0x2000;
FclShopCalls gShop;

class ShopQuantityTest : public fcltest::Items {
 protected:
  void SetUp() override {
    Items::SetUp();
    gLog.clear();
    gMesOpen = gChoice = 0;
    gAsserts.clear();
    // Records the line of each assert, so a test can expect a particular one.
    Q_AssertObserve([](const char*, int line) { gAsserts.push_back(line); });
    std::memset(datGameData().pairCounters, 0, sizeof datGameData().pairCounters);
    std::strcpy(qz_guest_ptr<char>(kFclIntegerFormat), "%d");
    const float halfPi = 1.57079637f;
    std::memcpy(qz_g2h(0x7CAE00), &halfPi, 4);
    datSetMoney(100000);
    put32(0, 3, 4, 0x02);  // weapon 3
    put32(4, 1, 0, 0x100000);  // counted item 4001
    gShop = fclShopCalls();
    gShop.sound = [](int32_t, int32_t, int32_t, int32_t cue) { gLog.push_back("cue " + std::to_string(cue)); };
    gShop.mes_request = [](int32_t r) {
      gLog.push_back("mes " + std::to_string(r));
      gMesOpen = 1;
      return 0;
    };
    gShop.mes_open_state = [] { return gMesOpen; };
    gShop.mes_release = [] { return 0; };
    gShop.mes_queue_choice = [](int32_t) {
      gLog.push_back("choice");
      return 0;
    };
    gShop.mes_default_choice = [](int32_t n) { gLog.push_back("default " + std::to_string(n)); };
    gShop.mes_choice = [] { return gChoice; };
    gShop.mes_set_string = [](int32_t slot, const char* text) {
      gLog.push_back("string " + std::to_string(slot) + " " + text);
    };
    fclShopUseCalls(&gShop);
    std::memset(qz_g2h(kDesc), 0, 36);
    seq = nmSeqAllocContext(0, sizeof(FclShopContext));
    ASSERT_NE(seq, 0u);
    // The program finds the shop through this word, while the fixture goes through seq. TearDown
    // zeroes it, as 0 stands for no shop.
    qz_guest_write32(kFclShopContextWord, seq);
    shop()->type = kFclShopDrugstore;
    // Both nodes are created from the same zeroed descriptor. Only the word at offset 16, the work
    // size, changes, so it must be written before each creation.
    qz_guest_write32(kDesc + 16, sizeof(FclShopMoneyWork));
    shop()->moneyNode = nmSeqCreateNode(seq, 10, kDesc, 0, 2);
    qz_guest_write32(kDesc + 16, sizeof(FclShopSubtitleWork));
    shop()->subtitleNode = nmSeqCreateNode(seq, 11, kDesc, 0, 2);
    ASSERT_NE(shop()->moneyNode, 0u);
    ASSERT_NE(shop()->subtitleNode, 0u);
    pad(0, 0);
    // The engine generator's block (a new piece's roll draws from it).
    constexpr uint32_t kOffset = 0x380;
    qz_guest_write32(kSgRandomOffsetWord, kOffset);
    auto* g = qz_guest_ptr<SgpRandomGlobals>(kSgEngineGlobals + kOffset);
    g->state = 0x1690000, g->end = 0x1690000 + 4 * kSgRandomWords;
    // A fixed seed gives each test the same sequence of rolls.
    qzsg_SgpRandomSeed(1);
  }
  void TearDown() override {
    pad(0, 0);
    qz_guest_write32(kFclShopContextWord, 0);
    fclShopUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    Items::TearDown();
  }
  FclShopContext* shop() const { return qz_guest_ptr<FclShopContext>(nmSeqGetExtra(seq)); }
  FclShopMoneyWork* money() const { return qz_guest_ptr<FclShopMoneyWork>(nmSeqNodeGetWork(shop()->moneyNode)); }
  // Each caption uses two bits, 2n for show and 2n + 1 for hide: caption 3 sets bits 6 and 7,
  // caption 4 bits 8 and 9.
  uint32_t subtitles() const { return qz_guest_ptr<FclShopSubtitleWork>(nmSeqNodeGetWork(shop()->subtitleNode))->flags; }
  // Newly pressed and repeating buttons of this frame.
  static void pad(uint16_t pressed, uint16_t repeat) {
    *qz_guest_ptr<uint16_t>(kwln::kPads + 0x0E) = pressed;
    *qz_guest_ptr<uint16_t>(kwln::kPads + 0x12) = repeat;
    *qz_guest_ptr<uint16_t>(kwln::kPads + 0x18) = 0;  // the stick-and-face words
    *qz_guest_ptr<uint16_t>(kwln::kPads + 0x1A) = 0;
  }
  // Starts from a zeroed, idle panel. Price and owned count are written after the item is made, so
  // the case's values win over the table's.
  static FclShopQuantity panel_for(int32_t id, int32_t price, int16_t owned) {
    FclShopQuantity q{};
    fclShopMakeItemFromId(&q.item, id);
    q.item.price = price;
    q.item.owned = owned;
    return q;
  }
  // Runs the panel until it takes input (state 7).
  static void slide_in(FclShopQuantity* q) {
    // Twenty updates are ample, as the slide takes six. A failed assertion here leaves only this
    // helper.
    for (int i = 0; i < 20 && q->state != 7; ++i) ASSERT_EQ(fclShopQuantityPanelUpdate(q), 0);
    ASSERT_EQ(q->state, 7);
  }
  // Frames until the panel reports; the frame count and the result.
  static std::pair<int, int> run_out(FclShopQuantity* q) {
    // Counts from 1, so {6, 1} means that the sixth update reported result 1; {0, 0} means nothing
    // came within 20 updates.
    for (int i = 1; i <= 20; ++i)
      if (const int32_t r = fclShopQuantityPanelUpdate(q)) return {i, r};
    return {0, 0};
  }
  GuestAddress seq = 0;
};

// ---- Opening and limits ----

TEST_F(ShopQuantityTest, OpeningSetsTheModeAndTheLimitFlags) {
  // The buying limit is the least of money / price, 99 less the owned count, and any limited
  // stock. With 500 at price 50 that is 10, but 99 - 95 = 4 with 95 owned, or 3 with a stock of 3.
  // A price of 0 sets no money limit, and selling is bounded by the owned count.
  struct Case {
    int32_t sell;
    uint32_t money;
    int32_t price, owned, stock;  // stock -1: no limited entry
    // Bit 0x8 is what separates 0x1B from 0x13 and 0x1D from 0x15: it is set at once when the
    // opening quantity of 1 already meets the limit.
    uint32_t flags;
    int32_t limit;  // the quantity that ten-steps to the right reach
  } cases[] = {
      {0, 50, 50, 0, -1, 0x1B, 1},      // money for exactly one: both arrows stay dim
      {0, 500, 50, 95, -1, 0x13, 4},    // 95 owned and money for 10
      {0, 500, 50, 0, 3, 0x13, 3},      // a limited stock of 3
      {0, 500, 50, 0, -1, 0x13, 10},
      {0, 0, 0, 0, -1, 0x13, 99},       // a free item: 99
      {0, 500, 50, 0, 0, 0x1B, 0},      // sold out (the lists never open this): 0
      {1, 0, 12, 1, -1, 0x1D, 1},       // selling the only one
      {1, 0, 12, 30, -1, 0x15, 30},
  };
  for (const Case& k : cases) {
    // Stock set for one case would otherwise still bound the next.
    std::memset(datGameData().pairCounters, 0, sizeof datGameData().pairCounters);
    if (k.stock >= 0) FUN_0017d060(kFclShopDrugstore, 4001, k.stock);
    datSetMoney(k.money);
    FclShopQuantity q = panel_for(4001, k.price, static_cast<int16_t>(k.owned));
    EXPECT_EQ(fclShopQuantityOpen(&q, k.sell), k.flags) << k.money << "/" << k.owned << "/" << k.stock;
    EXPECT_EQ(q.quantity, 1);
    EXPECT_EQ(q.state, 1);
    slide_in(&q);
    // Twelve steps of ten go beyond 99, so each case ends at its limit. The sold-out one opens at
    // 1 and is brought down to 0 by the clamp.
    for (int i = 0; i < 12; ++i) {
      pad(0, kRight);
      fclShopQuantityPanelUpdate(&q);
    }
    pad(0, 0);
    EXPECT_EQ(q.quantity, k.limit) << k.money << "/" << k.owned << "/" << k.stock;
    EXPECT_NE(q.flags & kFclQuantityAtMax, 0u);
  }
  FclShopQuantity* none = nullptr;
  EXPECT_EQ(fclShopQuantityOpen(none, 0), 0u);
  // The null panel's assert is the only entry, so none of the cases above raised one either.
  EXPECT_EQ(gAsserts, (std::vector<int>{4090}));
}

// ---- Frame by frame ----

TEST_F(ShopQuantityTest, SlidesInStepsTheQuantityAndFollowsItWithThePrice) {
  FclShopQuantity q = panel_for(4001, 50, 0);
  fclShopQuantityOpen(&q, 0);
  // The second cosine step, for example, is cos 36° = 0.809, which gives -80.
  std::vector<int> xs;
  for (int i = 0; i < 6; ++i) {
    fclShopQuantityPanelUpdate(&q);
    xs.push_back(q.x);
  }
  // Frame 1 only moves on; then cos(n pi / 10) x -100 truncated, and home at the fifth step.
  EXPECT_EQ(xs, (std::vector<int>{0, -95, -80, -58, -30, 0}));
  EXPECT_EQ(q.alpha, 255);
  EXPECT_EQ(q.state, 7);
  EXPECT_EQ(subtitles(), 1u << 6);  // caption 3 shows
  // up and down are the glows after the frame. A free arrow gains 32 a frame, and a step in its
  // direction drops it to 64: Right takes the up arrow from 96 to 64 while the down arrow goes on
  // from 128 to 160. An arrow that can't move stays at 64.
  struct Step {
    uint16_t repeat;
    int32_t quantity, price;
    const char* cue;
    int16_t up, down;
  } steps[] = {
      {kUp, 2, 100, "cue 0", 64, 96},       // the up arrow flashes from dim
      {0, 2, 100, nullptr, 96, 128},
      {kRight, 12, 600, "cue 0", 64, 160},
      {kDown, 11, 550, "cue 0", 96, 64},    // the down arrow flashes
      {0, 11, 550, nullptr, 128, 96},
      {0x8000, 1, 50, "cue 0", 160, 64},    // left: -10, clamped at 1 (the down arrow stays dim)
      {kDown, 1, 50, nullptr, 192, 64},
  };
  gLog.clear();
  for (const Step& s : steps) {
    pad(0, s.repeat);
    EXPECT_EQ(fclShopQuantityPanelUpdate(&q), 0);
    EXPECT_EQ(q.quantity, s.quantity) << s.repeat;
    EXPECT_EQ(money()->price, s.price) << s.repeat;
    // A press that can't change the quantity, like Down at 1, must make no sound.
    EXPECT_EQ(gLog, s.cue ? Log{s.cue} : Log{}) << s.repeat;
    EXPECT_EQ(q.upGlow, s.up) << s.repeat;
    EXPECT_EQ(q.downGlow, s.down) << s.repeat;
    gLog.clear();
  }
  // A free arrow rises to 255 and stays there.
  pad(0, 0);
  // From 192 the up arrow goes to 224 and then 255, where the last two updates hold it.
  for (int i = 0; i < 4; ++i) fclShopQuantityPanelUpdate(&q);
  EXPECT_EQ(q.upGlow, 255);
}

TEST_F(ShopQuantityTest, ConfirmOrBackOutReportsOnceAfterTheFade) {
  struct Case {
    uint16_t button;
    int32_t choice;
    int32_t result;
    // The order counts: the total is set as string 0 before the message is requested, and the
    // choice is queued after it.
    Log log;
  } cases[] = {
      {kCross, 0, 1, {"cue 1", "string 0 150", "mes 4", "choice", "default 0"}},
      {kCross, 1, 2, {"cue 1", "string 0 150", "mes 4", "choice", "default 0"}},
      {kCircle, 0, 2, {"cue 2"}},
  };
  for (const Case& k : cases) {
    FclShopQuantity q = panel_for(4001, 50, 0);
    fclShopQuantityOpen(&q, 0);
    slide_in(&q);
    pad(0, kUp);
    fclShopQuantityPanelUpdate(&q);
    fclShopQuantityPanelUpdate(&q);
    pad(0, 0);
    // The repeat word is held for two updates, so 1 becomes 3 and the total in the message is 3 x
    // 50 = 150.
    EXPECT_EQ(q.quantity, 3);
    gLog.clear();
    pad(k.button, 0);
    EXPECT_EQ(fclShopQuantityPanelUpdate(&q), 0);
    pad(0, 0);
    EXPECT_EQ(gLog, k.log);
    if (k.button == kCross) {
      EXPECT_EQ(q.state, 8);
      // mes_request set gMesOpen, so the panel must wait and not read the choice yet.
      EXPECT_EQ(fclShopQuantityPanelUpdate(&q), 0);  // the window is still open
      EXPECT_EQ(q.state, 8);
      gMesOpen = 0;
      gChoice = k.choice;
      EXPECT_EQ(fclShopQuantityPanelUpdate(&q), 0);
      EXPECT_EQ(q.state, 5);
    }
    std::vector<int> alphas;
    int frames = 0, result = 0;
    // Alpha falls by 51 a frame and reaches 0 at the fifth update. The result comes with the
    // sixth, whose alpha isn't collected.
    for (; frames < 10 && result == 0; ++frames) {
      result = fclShopQuantityPanelUpdate(&q);
      if (result == 0) alphas.push_back(q.alpha);
    }
    EXPECT_EQ(alphas, (std::vector<int>{204, 153, 102, 51, 0}));
    EXPECT_EQ(result, k.result);
    EXPECT_EQ(frames, 6);
    // Open, accepted and backed-out bits are all dropped with the report, which is why the next
    // update returns 0.
    EXPECT_EQ(q.flags & (kFclQuantityOpen | kFclQuantityAccepted | kFclQuantityBackedOut), 0u);
    EXPECT_NE(q.flags & kFclQuantityBuy, 0u);  // the mode stays
    EXPECT_EQ(money()->price, 0);
    EXPECT_EQ(subtitles(), (1u << 6) | (1u << 7));  // caption 3 shown, then hidden
    EXPECT_EQ(fclShopQuantityPanelUpdate(&q), 0);  // idle: reported once
    // Request bits pile up here because the node itself isn't updated, so they are cleared by hand
    // before the next case.
    qz_guest_ptr<FclShopSubtitleWork>(nmSeqNodeGetWork(shop()->subtitleNode))->flags = 0;
  }
}

TEST_F(ShopQuantityTest, SellModeUsesItsCaptionMessageAndOwnedLimit) {
  FclShopQuantity q = panel_for(4001, 12, 5);
  fclShopQuantityOpen(&q, 1);
  slide_in(&q);
  EXPECT_EQ(subtitles(), 1u << 8);  // caption 4
  for (int i = 0; i < 3; ++i) {
    pad(0, kRight);
    fclShopQuantityPanelUpdate(&q);
  }
  // One step of ten from 1 would give 11, so the first press already clamps to the 5 owned.
  EXPECT_EQ(q.quantity, 5);
  EXPECT_EQ(q.upGlow, 64);  // at the limit
  gLog.clear();
  pad(kCross, 0);
  fclShopQuantityPanelUpdate(&q);
  pad(0, 0);
  // Selling asks with message 6 instead of 4, and the total is 5 x 12 = 60.
  EXPECT_EQ(gLog, (Log{"cue 1", "string 0 60", "mes 6", "choice", "default 0"}));
  gMesOpen = 0;
  // This update sees the closed window and takes the default choice of 0, so the count that
  // follows covers only the fade and the report.
  fclShopQuantityPanelUpdate(&q);
  EXPECT_EQ(run_out(&q), (std::pair<int, int>{6, 1}));
  EXPECT_EQ(subtitles(), (1u << 8) | (1u << 9));
}

// ---- Drawing ----

TEST_F(ShopQuantityTest, DrawsThePanelOfTheShopTypeWithItsNumbersAndArrows) {
  using drawtest::Draw;
  using drawtest::drawn;
  fclShopUseListDrawCalls(&drawtest::kRecorder);
  drawn.clear();
  FclShopQuantity q = panel_for(4001, 50, 0);
  q.item.userClass = 0x4003;
  // The panel is zeroed and unopened here, and an idle panel must draw nothing.
  EXPECT_EQ(fclShopQuantityPanelDraw(&q), 0);  // idle: nothing
  EXPECT_TRUE(drawn.empty());
  fclShopQuantityOpen(&q, 0);
  q.quantity = 12;
  q.x = 10;
  q.y = 20;
  q.alpha = 200;
  q.upGlow = 255;
  // Arrow alpha is the glow scaled by the panel's alpha: 85 * 200 / 255 = 66, and a full glow of
  // 255 gives the panel's own 200.
  q.downGlow = 85;
  struct Case {
    int32_t type, panel, box, up, down;
  } cases[] = {{kFclShopWeapon, 53, 50, 51, 52}, {kFclShopAccessory, 51, 48, 49, 50}, {kFclShopDrugstore, 55, 52, 53, 54},
               {kFclShopCompany, 32, 29, 30, 31}, {kFclShopLot, 51, 48, 49, 50}};
  // One open panel is drawn for each type in turn. The type is taken from the shop at each draw,
  // and the equal positions and numbers show that drawing leaves the panel unchanged.
  for (const Case& k : cases) {
    shop()->type = k.type;
    drawn.clear();
    fclShopQuantityPanelDraw(&q);
    EXPECT_EQ(drawn, (std::vector<Draw>{{'s', k.panel, 10, 20, 200, 0},
                                        {'s', 0, 52, 125, 200, 7},
                                        {'t', 6, 84, 135, 200, 0},
                                        {'n', 2, 416, 137, 9, 50},
                                        {'s', k.box, 10, 20, 200, 0},
                                        {'n', 2, 458, 137, 2, 12},
                                        {'s', k.up, 10, 17, 200, 0},
                                        {'s', k.down, 10, 21, 66, 0}}))
        << k.type;
  }
  // TearDown doesn't undo the recorder in this fixture, so the test must.
  fclShopUseListDrawCalls(nullptr);
}

// ---- Transactions ----

TEST_F(ShopQuantityTest, MoneyStaysWithinItsRange) {
  // The result is the change that took place, not the one asked for: 1000 less 1500 stops at 0 and
  // returns -1000, and 9999800 plus 500 stops at 9999999 and returns 199.
  struct Case {
    uint32_t money;
    int32_t amount, count;
    uint32_t now;
    int32_t result;
  } cases[] = {
      {1000, -500, 3, 0, -1000},
      {9999800, 100, 5, 9999999, 199},
      {1000, -50, 4, 800, -200},
      {1000, 25, 0, 1000, 0},
      {9999999, 1, 1, 9999999, 0},
      {0, -1, 1, 0, 0},
  };
  for (const Case& k : cases) {
    datSetMoney(k.money);
    EXPECT_EQ(fclShopAddMoney(k.amount, k.count), k.result) << k.money << " " << k.amount << "x" << k.count;
    EXPECT_EQ(datGetMoney(), k.now) << k.money << " " << k.amount << "x" << k.count;
  }
}

TEST_F(ShopQuantityTest, GivingAndTakingItemsByKindLowersTheLimitedStock) {
  // Stock is kept per shop type, and the fixture's shop is the drugstore, so its entries are the
  // ones that purchases lower.
  FUN_0017d060(kFclShopDrugstore, 4001, 10);
  FUN_0017d060(kFclShopDrugstore, 3, 2);
  // Five of a counted item: its id, and the stock goes down by five.
  EXPECT_EQ(fclShopAddItem(4001, 5), 4001);
  EXPECT_EQ(datGetItemCount(1, 4001), 5);
  EXPECT_EQ(FUN_0017d250(kFclShopDrugstore, 4001), 5);
  // Five of a weapon: one piece in the first free entry; the stock goes down by five, not below 0.
  DatEquipEntry held{};
  held.itemId = 3;
  datSetEquipmentRecord(1, 0, &held);
  // For a weapon the return value is the bag record used, here 1 because record 0 is taken; for a
  // counted item it is the item id.
  EXPECT_EQ(fclShopAddItem(3, 5), 1);
  EXPECT_EQ(datGetEquipmentId(1, 1), 3);
  EXPECT_EQ(datCountEquipments(1), 2);
  EXPECT_EQ(FUN_0017d250(kFclShopDrugstore, 3), 0);
  // A full bag stores nothing.
  for (int32_t i = 0; i < 300; ++i) datSetEquipmentRecord(1, i, &held);
  // All 300 records are in use, so the call reports -1 and the count of pieces stays as it was.
  EXPECT_EQ(fclShopAddItem(3, 1), -1);
  EXPECT_EQ(datCountEquipments(1), 300);
  // Taking: the counted item's count, the piece's bag entry.
  FclShopItem item{};
  fclShopMakeItemFromId(&item, 4001);
  EXPECT_EQ(fclShopRemoveItem(&item, 2), 1);
  EXPECT_EQ(datGetItemCount(1, 4001), 3);
  fclShopMakeItemFromEquipSlot(1, &item, 7);
  // The count of 4 has no effect on a piece: record 7 is emptied and record 8 keeps its weapon.
  EXPECT_EQ(fclShopRemoveItem(&item, 4), 1);
  EXPECT_EQ(datGetEquipmentId(1, 7), 0);
  EXPECT_EQ(datGetEquipmentId(1, 8), 3);
  datSetItemCount(1, 4001, 0);
}

TEST_F(ShopQuantityTest, RequestsReachTheNodesAndTheLists) {
  // The flags aren't cleared between cases, so each row expects all bits so far. Fade requests 0
  // to 3 set a bit and 4 and -1 are ignored; subtitle 17 is accepted and 18 is not.
  struct Case {
    void (*request)(int32_t);
    int32_t value;
    uint32_t money, subtitle;
  } cases[] = {
      {fclShopMoneyNodeFade, 0, 0x1, 0},   {fclShopMoneyNodeFade, 3, 0x9, 0},     {fclShopMoneyNodeFade, 4, 0x9, 0},
      {fclShopMoneyNodeFade, -1, 0x9, 0},  {fclShopSubtitleRequest, 17, 0x9, 1u << 17},
      {fclShopSubtitleRequest, 18, 0x9, 1u << 17}, {fclShopSubtitleRequest, 0, 0x9, (1u << 17) | 1},
  };
  for (const Case& k : cases) {
    k.request(k.value);
    EXPECT_EQ(static_cast<uint32_t>(money()->flags), k.money) << k.value;
    EXPECT_EQ(subtitles(), k.subtitle) << k.value;
  }
  fclShopMoneyNodeSetPrice(1234);
  EXPECT_EQ(money()->price, 1234);
  const GuestAddress list = nmCmdListCreate(0, 88, 5, 26);
  fclShopListSetInactive(list);
  EXPECT_EQ(fclShopListWorkOf(list)->flags, kFclListInactive);
  fclShopListSetActive(list);
  EXPECT_EQ(fclShopListWorkOf(list)->flags, 0u);
  // Row states follow the money.
  for (int i = 0; i < 2; ++i) {
    const GuestAddress node = nmCmdListAddItem(list, i + 1, sizeof(FclShopListRow), 0);
    std::memset(fclShopListRowOf(node), 0, sizeof(FclShopListRow));
    fclShopMakeItemFromId(&fclShopListRowOf(node)->item, 4001);
    fclShopListRowOf(node)->item.price = 500 * (i + 1);
  }
  // With 600 the row at 500 can be bought and the row at 1000 can't, so the refresh must mark only
  // the second.
  datSetMoney(600);
  EXPECT_EQ(fclShopRefreshRowStates(list), 0);
  const GuestAddress first = qz_guest_read32(list + kNmListHead);
  EXPECT_EQ(fclShopListRowOf(first)->flags & kFclShopRowUnbuyable, 0u);
  EXPECT_NE(fclShopListRowOf(qz_guest_read32(first + kNmNodeNext))->flags & kFclShopRowUnbuyable, 0u);
  nmCmdListDestroy(list);
  // Without a shop the requests do nothing.
  qz_guest_write32(kFclShopContextWord, 0);
  // No check follows: the shop word is 0, and getting through the three calls is the test.
  fclShopMoneyNodeFade(0);
  fclShopMoneyNodeSetPrice(5);
  fclShopSubtitleRequest(1);
}

}  // namespace
