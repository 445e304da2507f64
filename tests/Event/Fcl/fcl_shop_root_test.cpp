// The shop's root node and menu: the menus per shop type, the availability of the commands, the
// root node run through the shop's node sequence (held until released, results, reopening), the
// request counter's row menu, and the command labels with their pop and pulse.
#include <cstring>
#include <string>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_root.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Main/g_data_comu.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "fcl_fixture.h"
#include "platform/runtime/ee_float.h"

namespace {

using Log = std::vector<std::string>;
constexpr GuestAddress kRootKind = 0x6A7040, kPanels = 0x1700000;

struct World {
  Log log;
  std::vector<int> stock = {1, 1, 1};  // the stock test's answer per filter
  uint32_t listFlags = 0;               // what the next list update sets
  GuestAddress cursor = 0;
  int listResult = 0, rowResult = 0, settled = 0;
  GuestAddress rowMenu = 0;
  std::vector<int> sprites;
};
World w;
void say(const std::string& s) { w.log.push_back(s); }

GuestAddress list_record(GuestAddress list) { return qz_guest_read32(list + kNmListExtra); }
uint32_t& list_flags(GuestAddress list) { return *qz_guest_ptr<uint32_t>(list_record(list) + kNmCmdFlags); }
// The list layer's frame, replaced by what the test says the player did.
int32_t fake_list_update(GuestAddress list) {
  list_flags(list) = (list_flags(list) & ~(kNmCmdConfirmed | kNmCmdCancelled | kNmCmdMovedNext | kNmCmdMovedPrev |
                                           kNmCmdPagedDown | kNmCmdPagedUp)) |
                     w.listFlags;
  if (w.cursor) qz_guest_write32(list + kNmListCursor, w.cursor);
  // Requests to open are granted at once; a closed list is no longer open.
  uint32_t& f = list_flags(list);
  if (f & kNmCmdOpenRequest) f = (f & ~kNmCmdOpenRequest) | kNmCmdOpen;
  if (w.listResult == 2) f &= ~kNmCmdOpen;
  w.listFlags = 0;
  say("listUpdate");
  return w.listResult;
}

const FclShopRootCalls kStandIns = {
    fake_list_update,
    [](GuestAddress, int32_t type, int32_t filter) {
      say("stock " + std::to_string(type) + " " + std::to_string(filter));
      return w.stock[filter];
    },
    [](int32_t kind) {
      say("rowCreate " + std::to_string(kind));
      return w.rowMenu;
    },
    [](GuestAddress) { say("rowDestroy"); },
    [](GuestAddress m) {
      fake_list_update(qz_guest_ptr<FclRowMenu>(m)->list);
      return w.rowResult;
    },
    [](GuestAddress) { say("rowDraw"); },
    [](GuestAddress, int32_t p, int32_t mode) { say("rowPlay " + std::to_string(p) + "/" + std::to_string(mode)); },
    [](GuestAddress s, int32_t id, int32_t which, int16_t delay) {
      say("rowStart " + std::to_string(s == kPanels) + " " + std::to_string(id) + "/" + std::to_string(which) + " " +
          std::to_string(delay));
    },
    [](GuestAddress s) { return s == kPanels ? w.settled : 0; },
    [](int32_t v, int32_t o) { say("field " + std::to_string(v) + " " + std::to_string(o)); },
    [](uint32_t res, int32_t v) {
      char b[32];
      std::snprintf(b, sizeof b, "res %X %d", res, v);
      say(b);
    },
    [](float, float, float, int32_t alpha, int32_t entry, int32_t, GuestAddress, int32_t, int32_t, float, float scale,
       float) {
      w.sprites.push_back(entry);
      char b[48];
      std::snprintf(b, sizeof b, "sprite %d %d %08X", entry, alpha, qzpc_ee_bits(scale));
      say(b);
    },
};

FclShopCalls sShopCalls;

class ShopRootTest : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    w = World{};
    fclShopUseRootCalls(&kStandIns);
    sShopCalls = fclShopCalls();
    sShopCalls.sound = [](int32_t, int32_t, int32_t, int32_t cue) { say("sound " + std::to_string(cue)); };
    sShopCalls.play_panel = [](FclShopContext*, int32_t p, int32_t k) {
      say("panel " + std::to_string(p) + "/" + std::to_string(k));
    };
    fclShopUseCalls(&sShopCalls);
    std::memset(qz_g2h(kRootKind), 0, kNmSeqTemplateSize);
    qz_guest_write32(kRootKind + kNmSeqTplCreate, 0x3E90B0);
    qz_guest_write32(kRootKind + kNmSeqTplDestroy, 0x3E9160);
    qz_guest_write32(kRootKind + kNmSeqTplUpdate, 0x3E94F0);
    qz_guest_write32(kRootKind + kNmSeqTplDraw, 0x3E96F0);
    qz_guest_write32(kRootKind + kNmSeqTplWorkSize, sizeof(FclShopRootWork));
    std::strcpy(qz_guest_ptr<char>(kRootKind + kNmSeqTplName), "shopRoot");
    datSetFlag(368, 0);
    datClearRequestSlots();
    std::memset(&datGameData().stock, 0, sizeof datGameData().stock);
    std::memset(&datGameData().compendium, 0, sizeof datGameData().compendium);
    seq = nmSeqAllocContext(0, sizeof(FclShopContext));
    ASSERT_NE(seq, 0u);
    qz_guest_write32(kFclShopContextWord, seq);
  }
  void TearDown() override {
    qz_guest_write32(kFclShopContextWord, 0);
    if (seq) nmSeqDestroyContext(seq);
    fclShopUseCalls(nullptr);
    fclShopUseRootCalls(nullptr);
    Guest::TearDown();
  }
  static FclShopContext& shop() { return *fclShopRecord(); }
  static FclShopRootWork& root() { return *qz_guest_ptr<FclShopRootWork>(nmSeqNodeGetWork(shop().rootNode)); }
  void open(int32_t type) {
    std::memset(&shop(), 0, sizeof(FclShopContext));
    shop().type = type;
    ASSERT_NE(fclShopRootNodeStart(&shop()), nullptr);
  }
  Log frame() {
    w.log.clear();
    nmSeqUpdate(seq);
    return w.log;
  }
  static std::vector<int> ids(GuestAddress list) {
    std::vector<int> out;
    for (GuestAddress n = qz_guest_read32(list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext))
      out.push_back(static_cast<int>(qz_guest_read32(n + kNmNodeId)));
    return out;
  }
  static GuestAddress item(GuestAddress list, int id) {
    for (GuestAddress n = qz_guest_read32(list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext))
      if (static_cast<int>(qz_guest_read32(n + kNmNodeId)) == id) return n;
    return 0;
  }
  static uint32_t row_flags(GuestAddress list, int id) {
    const GuestAddress n = item(list, id);
    return qz_guest_read32(qz_guest_read32(qz_guest_read32(n + kNmNodeData) + kNmItemUser));
  }
  static std::vector<int> unavailable(GuestAddress list) {
    std::vector<int> out;
    for (int id : ids(list))
      if (row_flags(list, id) & kFclRowUnavailable) out.push_back(id);
    return out;
  }
  GuestAddress seq = 0;
};

TEST_F(ShopRootTest, MenuRowsPositionAndCallbacksFollowTheShopType) {
  struct Case {
    int32_t type;
    int flag368;
    std::vector<int> rows;
    int32_t x, y, step;
    uint32_t drawer;
  };
  const Case cases[] = {
      {0, 0, {5, 6, 2, 3, 4}, 154, 129, 102, 0x4006C0},    {1, 0, {1, 2, 3, 4}, 230, 365, 112, 0x4006C0},
      {2, 0, {1, 2, 3, 4}, 215, 100, 112, 0x400740},       {3, 0, {1, 3, 4}, 93, 85, 113, 0x4006C0},
      {4, 0, {9, 8, 3, 4}, 168, 108, 98, 0x4008F0},        {4, 1, {7, 9, 8, 3, 4}, 119, 108, 98, 0x4008F0},
      {5, 0, {1, 2, 3, 4}, 230, 365, 112, 0x4006C0},       {6, 0, {1, 3, 4}, 230, 365, 112, 0x4006C0},
      {7, 0, {1, 2, 3, 4}, 230, 365, 112, 0x4006C0},       {8, 0, {10, 11, 12, 13, 3, 4}, 40, 365, 0, 0x4006C0},
      {11, 0, {1, 2, 3, 4}, 230, 365, 112, 0x4006C0},
  };
  for (const Case& c : cases) {
    datSetFlag(368, c.flag368);
    auto* m = static_cast<FclShopMenu*>(fclShopMenuCreate(c.type));
    ASSERT_NE(m, nullptr);
    const GuestAddress r = list_record(m->list);
    EXPECT_EQ(ids(m->list), c.rows) << c.type;
    for (int id : c.rows) {
      const GuestAddress user = qz_guest_read32(qz_guest_read32(item(m->list, id) + kNmNodeData) + kNmItemUser);
      EXPECT_EQ(qz_guest_ptr<FclShopMenuRow>(user)->id, id);
    }
    EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(r + kNmCmdX)), c.x) << c.type;
    EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(r + kNmCmdY)), c.y) << c.type;
    EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(r + kNmCmdRowStep)), c.step) << c.type;
    EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(r + kNmCmdVisibleRows)), 10);
    EXPECT_EQ(qz_guest_read32(r + kNmCmdDrawFn), c.drawer) << c.type;
    EXPECT_EQ(qz_guest_read32(r + kNmCmdItemFn), 0x400B90u);
    EXPECT_EQ(*qz_guest_ptr<int16_t>(r + kNmCmdFadeInLength), 10);
    EXPECT_EQ(*qz_guest_ptr<int16_t>(r + kNmCmdFadeOutLength), 10);
    EXPECT_EQ(list_flags(m->list) & (kNmCmdHorizontal | kNmCmdOpenRequest), kNmCmdHorizontal | kNmCmdOpenRequest);
    EXPECT_EQ(m->type, c.type);
    EXPECT_EQ(qz_guest_read32(qz_guest_read32(m->effects + kNmListExtra)), uint32_t(c.type));
    fclShopMenuDestroy(m);
  }
}

TEST_F(ShopRootTest, BuyCommandsDimWithoutStockAndStayDimmed) {
  shop().type = kFclShopWeapon;
  w.stock = {1, 0, 1};  // no weapons in stock
  auto* m = static_cast<FclShopMenu*>(fclShopMenuCreate(kFclShopWeapon));
  // Each row is checked with the rows after it: row i is tested i times.
  int tests = 0;
  for (const auto& l : w.log) tests += l.rfind("stock 0 ", 0) == 0;
  EXPECT_EQ(tests, 2);  // each buy row once, as it is added
  EXPECT_EQ(unavailable(m->list), (std::vector<int>{5}));
  w.stock = {1, 1, 1};
  w.log.clear();
  fclShopCheckMenuRows(qz_g2h(m->list));
  EXPECT_EQ(unavailable(m->list), (std::vector<int>{5}));  // nothing clears a buy command
  EXPECT_EQ(w.log, (Log{"stock 0 1", "stock 0 2", "stock 0 2"}));  // row i of the pass is tested i times
  fclShopMenuDestroy(m);

  shop().type = kFclShopAccessory;
  w.stock = {0, 0, 0};
  m = static_cast<FclShopMenu*>(fclShopMenuCreate(kFclShopAccessory));
  EXPECT_EQ(unavailable(m->list), (std::vector<int>{1}));
  fclShopMenuDestroy(m);
}

TEST_F(ShopRootTest, RequestCancelAndRegistrationFollowTheGameState) {
  shop().type = kFclShopElevatorGirl;
  auto* m = static_cast<FclShopMenu*>(fclShopMenuCreate(kFclShopElevatorGirl));
  EXPECT_EQ(unavailable(m->list), (std::vector<int>{11, 13}));
  reinterpret_cast<DatRequestSlot*>(datGameData().requestSlots)[1] = {7, 0};
  ASSERT_GT(datSemblanGetHeroStockCapacity(), 2);
  DatSemblan& s = datGameData().stock[2];
  s.flags = 1, s.id = 40, s.level = 12;
  fclShopCheckMenuRows(qz_g2h(m->list));
  EXPECT_EQ(unavailable(m->list), (std::vector<int>{13}));  // no compendium entry yet
  EXPECT_EQ(FUN_00409e90(), 0);
  datGameData().compendium[40] = s;
  datGameData().compendium[40].level = 10;  // the entry differs from the stock Semblan
  fclShopCheckMenuRows(qz_g2h(m->list));
  EXPECT_EQ(unavailable(m->list), std::vector<int>{});
  EXPECT_EQ(FUN_00409e90(), 1);
  datClearRequestSlots();
  datGameData().compendium[40].level = 12;  // the same Semblan: nothing to register
  fclShopCheckMenuRows(qz_g2h(m->list));
  EXPECT_EQ(unavailable(m->list), (std::vector<int>{11, 13}));
  fclShopMenuDestroy(m);
}

TEST_F(ShopRootTest, RootMenuIsHeldUntilReleasedThenReportsTheChosenRow) {
  open(kFclShopDrugstore);
  const GuestAddress list = qz_guest_ptr<FclShopMenu>(root().menu)->list;
  EXPECT_TRUE(root().flags & kFclShopNodeHeld);
  EXPECT_EQ(frame(), Log{});  // held: the menu does not run
  fclShopReleaseRootNode(1);
  EXPECT_EQ(frame(), Log{});
  fclShopReleaseRootNode(0);
  EXPECT_EQ(frame(), (Log{"listUpdate"}));

  // A cursor move: cue 0 and a pulse of the cursor row.
  w.cursor = item(list, 2);
  w.listFlags = kNmCmdMovedNext;
  EXPECT_EQ(frame(), (Log{"listUpdate", "sound 0"}));
  const auto* menu = qz_guest_ptr<FclShopMenu>(root().menu);
  GuestAddress e = qz_guest_read32(menu->effects + kNmListTail);
  ASSERT_NE(e, 0u);
  const auto* fx = qz_guest_ptr<FclShopMenuEffect>(qz_guest_read32(e + kNmNodeData));
  EXPECT_EQ(fx->id, 2);
  EXPECT_EQ(fx->duration, 7);
  EXPECT_EQ(fx->kind, 1);
  EXPECT_EQ(fx->type, kFclShopDrugstore);

  // An unavailable row refuses: cue 8, no result.
  qz_guest_write32(qz_guest_read32(qz_guest_read32(item(list, 2) + kNmNodeData) + kNmItemUser), kFclRowUnavailable);
  w.listFlags = kNmCmdConfirmed;
  EXPECT_EQ(frame(), (Log{"listUpdate", "sound 8"}));
  EXPECT_FALSE(root().flags & kFclShopNodeResultReady);
  EXPECT_EQ(fclShopRootNodeTakeResult(&shop()), -1);

  // Talk: the result, but no backdrop.
  w.cursor = item(list, 3);
  w.listFlags = kNmCmdConfirmed;
  EXPECT_EQ(frame(), (Log{"listUpdate", "sound 1"}));
  EXPECT_TRUE(list_flags(list) & kNmCmdInputLocked);
  EXPECT_TRUE(list_flags(list) & kNmCmdCloseRequest);
  e = qz_guest_read32(menu->effects + kNmListTail);
  fx = qz_guest_ptr<FclShopMenuEffect>(qz_guest_read32(e + kNmNodeData));
  EXPECT_EQ(fx->id, 3);
  EXPECT_EQ(fx->duration, 5);
  EXPECT_EQ(fx->kind, 0);
  EXPECT_EQ(qz_guest_read32(e + kNmNodeId), 2u);  // the queue's second effect
  EXPECT_EQ(root().result, 3);
  w.log.clear();
  EXPECT_EQ(fclShopRootNodeTakeResult(&shop()), 3);
  EXPECT_EQ(w.log, (Log{"panel 4/1"}));

  // Once the list has closed, the node holds itself; the sequence's restart reopens the menu.
  w.listResult = 2;
  frame();
  EXPECT_TRUE(root().flags & kFclShopNodeHeld);
  w.listResult = 0;
  w.log.clear();
  EXPECT_EQ(qz_h2g(fclShopRootNodeStart(&shop())), shop().rootNode);
  // The check starts from every row in turn: row 1 (the only buy row) is tested once.
  EXPECT_EQ(w.log, (Log{"panel 4/0", "stock 2 0", "panel 0/1"}));
  EXPECT_FALSE(list_flags(list) & kNmCmdInputLocked);
  EXPECT_TRUE(list_flags(list) & kNmCmdOpenRequest);
  EXPECT_TRUE(root().flags & kFclShopNodeHeld);

  // Sell: the backdrop panel fades in behind the screen.
  fclShopReleaseRootNode(0);
  w.cursor = item(list, 2);
  qz_guest_write32(qz_guest_read32(qz_guest_read32(item(list, 2) + kNmNodeData) + kNmItemUser), 0);
  w.listFlags = kNmCmdConfirmed;
  EXPECT_EQ(frame(), (Log{"listUpdate", "sound 1", "panel 0/0"}));
  EXPECT_EQ(root().result, 2);

  // A cancel leaves.
  root().flags &= ~kFclShopNodeResultReady;
  w.listFlags = kNmCmdCancelled;
  EXPECT_EQ(frame(), (Log{"listUpdate", "sound 2", "panel 0/0"}));
  EXPECT_EQ(root().result, 4);
}

TEST_F(ShopRootTest, RequestCounterKeepsTheFieldUntilARowIsChosenAndLeavesOnCancel) {
  // A row menu of kind 2 as the kit builds it.
  const GuestAddress list = nmCmdListCreate(0, sizeof(FclRowMenu), 7, 28);
  w.rowMenu = nmCmdListUserArea(list);
  *qz_guest_ptr<FclRowMenu>(w.rowMenu) = {0, 2, kPanels, list};
  for (int id : {10, 11, 12, 13, 3, 4}) nmCmdListAddItem(list, id, sizeof(FclRowMenuRow), 0);
  open(kFclShopElevatorGirl);
  EXPECT_EQ(root().rowMenu, w.rowMenu);
  EXPECT_FALSE(root().flags & kFclShopNodeHeld);
  EXPECT_EQ(frame(), (Log{"listUpdate"}));  // the panels have not settled
  w.settled = 1;
  EXPECT_EQ(frame(), (Log{"listUpdate", "panel 1/0"}));
  EXPECT_EQ(root().opened, 1);

  w.cursor = item(list, 12);
  w.listFlags = kNmCmdConfirmed;
  EXPECT_EQ(frame(), (Log{"listUpdate", "sound 1", "field 0 1", "res C00 0", "res C01 0", "res C02 0", "rowStart 1 4/1 0",
                          "rowPlay 0/1", "rowPlay 1/1", "rowStart 1 5/1 0", "rowStart 1 6/1 0", "panel 1/1"}));
  EXPECT_EQ(root().result, 12);
  EXPECT_TRUE(root().flags & kFclShopNodeResultReady);
  EXPECT_EQ(list_flags(list) & (kNmCmdCloseRequest | kNmCmdFinishRequest), kNmCmdCloseRequest | kNmCmdFinishRequest);
  EXPECT_EQ(fclShopRootNodeTakeResult(&shop()), 12);

  // Back from the screen: rows refreshed (no request taken, nothing to register), the menu plays in.
  w.log.clear();
  fclShopRootNodeStart(&shop());
  EXPECT_EQ(w.log, (Log{"panel 4/0", "rowStart 1 4/0 0", "rowPlay 0/0", "rowPlay 1/0", "rowStart 1 5/0 0",
                        "rowStart 1 6/0 0"}));
  EXPECT_EQ(unavailable(list), (std::vector<int>{11, 13}));
  EXPECT_EQ(root().opened, 0);
  EXPECT_FALSE(list_flags(list) & kNmCmdInputLocked);

  // Cancel: the field comes back, the node holds until the row menu has closed, then leaves.
  frame();
  w.listFlags = kNmCmdCancelled;
  EXPECT_EQ(frame(), (Log{"listUpdate", "sound 2", "rowStart 1 4/1 0", "rowPlay 0/1", "rowPlay 1/1", "rowStart 1 5/1 0",
                          "rowStart 1 6/1 0", "panel 1/1", "field 1 1", "res C00 1", "res C01 1", "res C02 1",
                          "panel 0/1"}));
  EXPECT_TRUE(root().flags & kFclShopNodeHeld);
  EXPECT_FALSE(root().flags & kFclShopNodeResultReady);
  w.rowResult = 3;
  frame();
  EXPECT_EQ(root().result, 4);
  EXPECT_EQ(root().flags & (kFclShopNodeHeld | kFclShopNodeResultReady), kFclShopNodeResultReady);

  // The node goes with the sequence: the row menu is destroyed and panel 1 hidden.
  w.log.clear();
  nmSeqDestroyContext(seq);
  seq = 0;
  EXPECT_EQ(w.log, (Log{"rowDestroy", "panel 1/1"}));
  nmCmdListDestroy(list);
}

TEST_F(ShopRootTest, LabelsDrawFrameCaptionAndOverlayOfTheCommandsRow) {
  struct Case {
    int32_t type, command;
    uint32_t flags;
    std::vector<int> sprites;
  };
  const Case cases[] = {
      {4, 7, 3, {22, 16, 29}},  // arms combine: caption row 0, focused
      {4, 9, 2, {15, 11, 25}},  // second offer set: row 2
      {0, 6, 2, {7, 3, 14}},    // buy third list: row 1
      {3, 4, 1, {8, 7}},        // leave, focused, no overlay
      {5, 1, 3, {12}},          // no caption rows
      {8, 3, 2, {7}},           // the request counter's talk names a row it does not have
      {8, 12, 2, {7, 5, 15}},   // compendium: row 2
  };
  for (const Case& c : cases) {
    w.sprites.clear();
    fclShopDrawMenuLabel(10, 20, 0, 128, 1.0f, c.type, c.command - 1, c.flags);
    EXPECT_EQ(w.sprites, c.sprites) << c.type << " " << c.command;
  }
}

TEST_F(ShopRootTest, PopGrowsAndFadesOverFiveFramesAndPulseFadesOverSeven) {
  // Pop of the Accessory shop's sell label: focused frame 12 and focused caption 9 at each step.
  FclShopMenuEffect pop{};
  pop.id = 2, pop.duration = 5, pop.kind = 0, pop.type = 1;
  const char* scales[] = {"3F800000", "3F8CCCCC", "3F999999", "3FA66666", "3FB33333"};
  const int alphas[] = {255, 204, 153, 102, 51};
  for (int n = 0; n < 5; ++n) {
    w.log.clear();
    EXPECT_EQ(fclShopDrawMenuLabelPop(0, 0, &pop), n == 4 ? 1 : 0) << n;
    const std::string tail = " " + std::to_string(alphas[n]) + " " + scales[n];
    EXPECT_EQ(w.log, (Log{"sprite 12" + tail, "sprite 9" + tail})) << n;
  }
  EXPECT_EQ(pop.counter, 5);
  FclShopMenuEffect pulse{};
  pulse.id = 1, pulse.duration = 7, pulse.kind = 1, pulse.type = 1;
  const int pulses[] = {128, 110, 92, 74, 55, 37, 19};
  for (int n = 0; n < 7; ++n) {
    w.log.clear();
    EXPECT_EQ(fclShopDrawMenuLabelPop(0, 0, &pulse), n == 6 ? 1 : 0) << n;
    ASSERT_EQ(w.log.size(), 2u);
    int entry = 0, alpha = 0;
    std::sscanf(w.log[0].c_str(), "sprite %d %d", &entry, &alpha);
    EXPECT_EQ(entry, 12);
    EXPECT_EQ(alpha, pulses[n]) << n;
  }
}

}  // namespace
