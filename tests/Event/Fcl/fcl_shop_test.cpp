// Shops: opening by type, the shop record and its three tasks, a normal end through the task pass
// and what it releases, the queries; the shop sequence state by state with recording stand-ins
// for the screens and rules that follow it, and node kinds planted at their descriptor addresses.
#include <cstring>
#include <string>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_antique.h"
#include "Event/Fcl/fcl_shop_book.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Main/g_data_comu.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "Text/text.h"
#include "sg_test_arena.h"
#include "../../Script/script_fixture.h"
#include "fcl_fixture.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/update_rate.h"

namespace {

using Log = std::vector<std::string>;

// What the stand-ins answer and what they heard.
struct World {
  Log log;
  int open = 0;  // the current message is showing
  int greeting = -1, sale = 0, newStock = 0, cueRunning = 0, fadeDone = 1, delivery = 0, material = 0;
  int combine = 0, expired = 0, consume = 1, rewardCheck = 0, choice = 0, rankUp = 0, tier1 = -1, tier2 = -1, otherReady = 0;
  uint32_t money = 0;
  std::vector<int> ready;  // requests whose requirement is met
  std::vector<uint32_t> drawFlags;
  KwlnTask* card = nullptr;
};
World w;
void say(const std::string& s) { w.log.push_back(s); }

const FclShopCalls kStandIns = {
    [](int32_t seq, const void* p, uint32_t size, int32_t mark) {
      say("seq " + std::to_string(seq) + " " + std::to_string(*static_cast<const int32_t*>(p)) + " " +
          std::to_string(size) + " " + std::to_string(mark));
    },
    [] { return say("fadeIn"), 0; },
    [] { return say("fadeOut"), 0; },
    [](int16_t t) { say("fadeType " + std::to_string(t)); },
    [] { return w.fadeDone; },
    [](int32_t t) { return say("bgm " + std::to_string(t)), 0; },
    [] { say("sceneDestroy"); },
    [](int32_t, int32_t, int32_t, int32_t cue) { say("sound " + std::to_string(cue)); },
    [] { say("combineStart"); },
    [] { say("combineDestroy"); },
    [] { return w.combine; },
    [] {},
    [](int32_t m) {
      w.open = 1;
      return say("msg " + std::to_string(m)), 0;
    },
    [] { return w.open; },
    [] { return 0; },
    [](void*) { return say("mesOpen"), 0; },
    [](int32_t n) { return say("choice " + std::to_string(n)), 0; },
    [](int32_t n) { say("default " + std::to_string(n)); },
    [] { return w.choice; },
    [] { return 0; },
    [](int32_t slot, const char* text) { say("str " + std::to_string(slot) + " " + text); },
    [](int32_t slot, int32_t kind, int32_t v) {
      say("val " + std::to_string(slot) + " " + std::to_string(kind) + " " + std::to_string(v));
    },
    [](FclShopContext*, int32_t p, int32_t k) { say("panel " + std::to_string(p) + "/" + std::to_string(k)); },
    [](GuestAddress, GuestAddress, GuestAddress) {
      w.drawFlags.push_back(fclShopRecord()->flags & kFclShopFrontPass);
    },
    [](FclShopContext*, int32_t c) { say("cue " + std::to_string(c)); },
    [] { return w.cueRunning; },
    [](int32_t) { return w.sale; },
    [](int32_t) { return w.greeting; },
    [](int32_t) { return w.newStock > 0 ? (--w.newStock, 1) : 0; },
    [](uint8_t* copy) {
      if (copy) std::memset(copy, 0, 28);
      if (copy) copy[2] = 6, copy[3] = static_cast<uint8_t>(-2);
      return w.delivery;
    },
    [] { return 77; },
    [](int32_t) { return w.rankUp; },
    [](int32_t t, int32_t v) { return say("points " + std::to_string(t) + " " + std::to_string(v)), 0; },
    [](int32_t) { return 0; },
    [](int32_t) { return 0; },
    [] { return w.expired; },
    [] { return say("removeExpired"), w.expired = 0, 1; },
    [](int32_t id) {
      for (int r : w.ready)
        if (r == id) return 1;
      return 0;
    },
    [](int32_t, int32_t) { return w.consume; },
    [](int32_t id, int32_t mode) {
      if (mode) say("give " + std::to_string(id));
      return w.rewardCheck;
    },
    [](int32_t id) {
      say("complete " + std::to_string(id));
      std::erase(w.ready, id);
    },
    [](const int16_t*, int32_t) { return w.otherReady; },
    [](int32_t id) { return 1000 + id; },
    [](int32_t id) { return 2000 + id; },
    [](int32_t) { return w.money; },
    [](int32_t, int32_t i) { return i == 1 ? w.tier1 : w.tier2; },
    [](int32_t t) { return say("advance " + std::to_string(t)), 0; },
    [] { return w.material; },
    [](KwlnTask*, int32_t card, int32_t rank_up, int32_t prio) {
      say("card " + std::to_string(card) + " " + std::to_string(rank_up) + " " + std::to_string(prio));
      return w.card;
    },
    [](FclShopContext*) { return say("reopen"), GuestAddress{0}; },
};

// Planted node kinds: a node ends when its work's flags carry kEndNow.
constexpr uint32_t kEndNow = 0x80000000;
GuestAddress node_update(GuestAddress, GuestAddress node) {
  const GuestAddress work = nmSeqNodeGetWork(node);
  return qz_guest_read32(work + 4) & kEndNow ? qz_fn_h2g_sig(reinterpret_cast<const void*>(nmStepDone), "iii") : 0;
}
constexpr GuestAddress kDescriptors[] = {0x6A7040, 0x6A7070, 0x6A70B0, 0x6A7230, 0x6A7110, 0x6A70E0, 0x6A7140, 0x6A7170,
                                         0x6A71A0, 0x6A71D0, 0x6A7200, 0x6A75E0, 0x6A7260, 0x6A72E0, 0x6A6FC0};

std::vector<int> sAsserts;
void heard(const char*, int line) { sAsserts.push_back(line); }

class ShopTest : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    w = World{};
    fclShopUseCalls(&kStandIns);
    qz_guest_write32(kFclShopContextWord, 0);
    qz_guest_write32(kFclOpenFacilityWord, 0);
    // The game's descriptors go back as they were at the end: a later binding pass must never
    // meet this stand-in's address in a real body's slot (it would bind it there for the run).
    for (size_t i = 0; i < std::size(kDescriptors); ++i)
      std::memcpy(saved_[i], qz_g2h(kDescriptors[i]), kNmSeqTemplateSize);
    for (GuestAddress d : kDescriptors) {
      std::memset(qz_g2h(d), 0, kNmSeqTemplateSize);
      qz_guest_write32(d + kNmSeqTplUpdate, qz_fn_h2g_sig(reinterpret_cast<const void*>(node_update), "iii"));
      qz_guest_write32(d + kNmSeqTplWorkSize, 16);
      std::strcpy(qz_guest_ptr<char>(d + kNmSeqTplName), "shopNode");
    }
    for (int32_t f : {4639, 5127}) datSetFlag(f, 0);
    for (uint32_t s = 0; s < 4; ++s) qz_guest_write32(0x83A718 + 4 * s, 0x0000FFFF);  // free request slots
    sAsserts.clear();
  }
  void TearDown() override {
    Q_AssertObserve(nullptr);
    fclShopUseCalls(nullptr);
    for (size_t i = 0; i < std::size(kDescriptors); ++i)
      std::memcpy(qz_g2h(kDescriptors[i]), saved_[i], kNmSeqTemplateSize);
    Guest::TearDown();
  }
  uint8_t saved_[std::size(kDescriptors)][kNmSeqTemplateSize] = {};
  static FclShopContext& shop() { return *fclShopRecord(); }
  static FclShopNodeWork& work(GuestAddress node) { return *qz_guest_ptr<FclShopNodeWork>(nmSeqNodeGetWork(node)); }
  // The shop over the current scene, its sequence stepped frame by frame.
  static void open(int32_t type) { ASSERT_NE(fclShopCreateContext(type), 0u); }
  static void frame(int n = 1) {
    for (int i = 0; i < n; ++i) fclShopUpdateContext();
  }
  static void end_node(GuestAddress node, int32_t result, uint32_t flags = kEndNow) {
    work(node).result = result;
    work(node).flags |= flags;
  }
  // Runs until the sequence reaches state 42 and opens its menu (the first root start).
  void run_to_menu(int32_t type) {
    open(type);
    frame();  // background
    frame();  // load node
    end_node(shop().loadNode, 0);
    frame(2);  // the load node ends, then is taken
    ASSERT_EQ(shop().state, 6);
    frame();
    frame(4);
  }
  // One frame of the kernel's task pass.
  static void kernel_frame(int n = 1) {
    qz_dt_ticks = 1;
    for (int i = 0; i < n; ++i) kwlnTaskMain();
  }
  static std::vector<std::string> grep(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : w.log)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
};

// ---- Opening and lifecycle ----

TEST_F(ShopTest, OwnRoomTypesSwitchToTheFacilitySequenceAndTheOthersOpenAtOnce) {
  for (int32_t type : {0, 1, 2, 4}) {
    w.log.clear();
    fclShopStart(type);
    EXPECT_EQ(w.log, (Log{"seq 7 " + std::to_string(type) + " 4 0"})) << type;
    EXPECT_EQ(fclShopIsActive(), 0);
  }
  for (int32_t type : {3, 5, 6, 8}) {
    w.log.clear();
    fclShopStart(type);
    EXPECT_TRUE(w.log.empty()) << type;
    ASSERT_EQ(fclShopIsActive(), 1);
    EXPECT_EQ(shop().type, type);
    EXPECT_EQ(shop().state, 1);
    EXPECT_NE(shop().panelStream, 0u);
    EXPECT_EQ(qz_guest_ptr<FclPanelStream>(shop().panelStream)->owner, qz_h2g(&shop()));
    const auto* main = qz_guest_ptr<KwlnTask>(shop().task);
    EXPECT_STREQ(main->name, "fclShop");
    EXPECT_EQ(main->priority, 10u);
    EXPECT_EQ(main->parent, 0u);
    const auto* draw = qz_guest_ptr<KwlnTask>(main->child);
    EXPECT_STREQ(draw->name, "fclShopDraw");
    EXPECT_EQ(draw->priority, 6326u);
    const auto* draw2 = qz_guest_ptr<KwlnTask>(draw->child);
    EXPECT_STREQ(draw2->name, "fclShopDraw2");
    EXPECT_EQ(draw2->priority, 4207u);
    kwlnTaskDestroyWithHierarchy(qz_guest_ptr<KwlnTask>(shop().task));
    fclShopDestroy();
  }
}

TEST_F(ShopTest, TheFacilitySequenceCallCreatesTheShopAndReturnsTheSecondDrawTask) {
  const GuestAddress draw2 = fclShopCreateTasks(kFclShopAntique);
  ASSERT_NE(draw2, 0u);
  EXPECT_STREQ(qz_guest_ptr<KwlnTask>(draw2)->name, "fclShopDraw2");
  EXPECT_EQ(fclShopGetMode(), kFclShopAntique);
  // A second creation keeps the first record.
  const GuestAddress seq = qz_guest_read32(kFclShopContextWord);
  EXPECT_EQ(fclShopCreateContext(kFclShopLot), seq);
  EXPECT_EQ(fclShopGetMode(), kFclShopAntique);
}

TEST_F(ShopTest, ANormalEndReleasesTheShopAndEndsItsTasks) {
  struct Case {
    int32_t type;
    Log closing;  // what leaving does
  };
  for (const Case& c : {Case{3, {}}, Case{0, {"fadeOut", "fadeType 2", "sceneDestroy"}}}) {
    SCOPED_TRACE(c.type);
    w.log.clear();
    datSetFlag(4639, 1);
    qz_guest_write32(kFclCurrentPackResourceWord, 0x1234);
    fclShopCreateTasks(c.type);
    KwlnTask* main = qz_guest_ptr<KwlnTask>(shop().task);
    KwlnTask* draw2 = qz_guest_ptr<KwlnTask>(qz_guest_ptr<KwlnTask>(main->child)->child);
    kernel_frame();
    EXPECT_EQ(shop().state, 4);  // the background node is up
    EXPECT_NE(shop().bgNode, 0u);
    datSetFlag(5127, 1);
    shop().state = 54;  // the leave row was chosen
    w.fadeDone = c.type == 0 ? 0 : 1;
    w.log.clear();
    for (int i = 0; i < 3; ++i) kernel_frame();
    EXPECT_EQ(fclShopIsActive(), c.type == 0);  // an own room waits for its fade-out
    w.fadeDone = 1;
    for (int i = 0; i < 4; ++i) kernel_frame();
    EXPECT_EQ(fclShopIsActive(), 0);
    EXPECT_EQ(w.log, c.closing);
    EXPECT_EQ(kwlnTaskExists(main), 0);
    EXPECT_EQ(kwlnTaskExists(draw2), 0);
    EXPECT_EQ(qz_guest_read32(kFclCurrentPackWord), 0u);
    EXPECT_EQ(qz_guest_read32(kFclCurrentPackResourceWord), 0u);
    EXPECT_EQ(datGetFlag(5127), 0);
  }
  // With flag 4639 clear the release leaves flag 5127 alone.
  datSetFlag(4639, 0);
  datSetFlag(5127, 1);
  open(3);
  fclShopDestroy();
  EXPECT_EQ(datGetFlag(5127), 1);
  EXPECT_EQ(fclShopIsActive(), 0);
}

TEST_F(ShopTest, OnlyTheNewestTasksStepTheShopAndTasksOfAClosedShopEnd) {
  fclShopCreateTasks(kFclShopSouvenir);
  KwlnTask* first = qz_guest_ptr<KwlnTask>(shop().task);
  fclShopCreateTasks(kFclShopSouvenir);  // a second opening keeps the record
  KwlnTask* second = qz_guest_ptr<KwlnTask>(shop().task);
  ASSERT_NE(first, second);
  kernel_frame();
  EXPECT_EQ(shop().state, 4);  // stepped once
  EXPECT_EQ(kwlnTaskGetState(first), 3);
  kernel_frame();
  EXPECT_EQ(shop().state, 5);
  EXPECT_EQ(kwlnTaskGetState(second), 2);
  // The close command destroys the shop under its tasks; they end at their next update.
  fclShopDestroy();
  kernel_frame();
  EXPECT_EQ(kwlnTaskGetState(second), 3);
  kernel_frame(3);
  EXPECT_EQ(kwlnTaskExists(first), 0);
  EXPECT_EQ(kwlnTaskExists(second), 0);
  EXPECT_EQ(fclShopIsActive(), 0);
}

// The three task bodies are bound with signature "pp": the kernel's "ip" call site reaches them
// through an adapter that gives the end marker and "keep" as the kernel reads them.
TEST_F(ShopTest, TheTaskBodiesAreBoundWithTheirPointerSignature) {
  const FnSignature pp = qz_fn_sig_parse("pp"), ip = qz_fn_sig_parse("ip");
  struct Row {
    GuestAddress guest;
    decltype(&fclShopUpdateTask) body;
  };
  const Row rows[] = {{0x3E0830, fclShopUpdateTask}, {0x3E0870, fclShopUpdateDrawTask}, {0x3E08E0, fclShopUpdateDraw2Task}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.guest);
    EXPECT_EQ(qz_fn_g2h_sig(r.guest, pp), reinterpret_cast<QzHostFn>(r.body));
    EXPECT_NE(qz_fn_g2h_sig(r.guest, ip), reinterpret_cast<QzHostFn>(r.body)) << "an adapter";
  }
  // With no shop the main task ends and the draw tasks keep their update.
  EXPECT_EQ(qz_fn_call_target<GuestAddress(KwlnTask*)>(0x3E0830, ip)(nullptr), kKwlnTaskEnd);
  EXPECT_EQ(qz_fn_call_target<GuestAddress(KwlnTask*)>(0x3E0870, ip)(nullptr), 0u);
  EXPECT_EQ(qz_fn_call_target<GuestAddress(KwlnTask*)>(0x3E08E0, ip)(nullptr), 0u);
}

// The request counter (type 8) gives message handles 8 and 9 back when it is released: both read
// empty (-1) after; another shop leaves them as they were.
TEST_F(ShopTest, TheRequestCounterReleasesMessageHandlesEightAndNine) {
  const GuestAddress words[] = {kNmHandleTable + 4 * 8, kNmHandleTable + 4 * 9};
  const uint32_t saved[] = {qz_guest_read32(words[0]), qz_guest_read32(words[1])};
  for (const int32_t type : {kFclShopElevatorGirl, kFclShopCompany}) {
    SCOPED_TRACE(type);
    for (GuestAddress word : words) qz_guest_write32(word, static_cast<uint32_t>(-2));  // no handle to destroy
    open(type);
    fclShopDestroy();
    const int32_t want = type == kFclShopElevatorGirl ? -1 : -2;
    EXPECT_EQ(nmMesWindowGetHandle(8), want);
    EXPECT_EQ(nmMesWindowGetHandle(9), want);
  }
  for (int k = 0; k < 2; ++k) qz_guest_write32(words[k], saved[k]);
}

TEST_F(ShopTest, QueriesWithAndWithoutAShop) {
  Q_AssertObserve(heard);
  EXPECT_EQ(fclShopGetMode(), -1);
  EXPECT_EQ(sAsserts, (std::vector<int>{1186}));
  EXPECT_EQ(fclShopIsSaleOffered(), 0);
  EXPECT_EQ(fclShopTestFlags(~0u), 0);
  EXPECT_EQ(fclShopGetContext(), nullptr);
  EXPECT_EQ(fclShopDestroy(), 0);  // nothing open: only the word is cleared
  open(5);
  EXPECT_EQ(fclShopGetContext(), qz_g2h(qz_guest_read32(kFclShopContextWord)));
  shop().flags = kFclShopSaleOffered | kFclShopHandInActive;
  EXPECT_EQ(fclShopIsSaleOffered(), 1);
  EXPECT_EQ(fclShopTestFlags(kFclShopHandInActive | kFclShopRankUpPending), 1);
  EXPECT_EQ(fclShopTestFlags(kFclShopRankUpPending), 0);
  // The shown money is word 2 of the money node's work.
  shop().moneyNode = fclShopMoneyNodeStart(&shop());
  qz_guest_write32(nmSeqNodeGetWork(shop().moneyNode) + 8, 4321);
  EXPECT_EQ(fclShopGetShownMoney(), 4321);
}

TEST_F(ShopTest, TheDrawTaskWalksThePanelsInTheFrontPassAndTheSecondOutsideIt) {
  open(3);
  fclPanelStreamStartPanel(shop().panelStream, 4, 0);
  fclShopUpdateDrawTask(nullptr);
  EXPECT_EQ(w.drawFlags, (std::vector<uint32_t>{kFclShopFrontPass}));
  EXPECT_EQ(shop().flags & kFclShopFrontPass, 0u);
  w.drawFlags.clear();
  fclShopUpdateDraw2Task(nullptr);
  EXPECT_EQ(w.drawFlags, (std::vector<uint32_t>{0}));
}

// ---- The sequence ----

TEST_F(ShopTest, OpeningAnOwnRoomShopGreetsAnnouncesTheSaleAndNewStockThenOpensTheMenu) {
  w.greeting = 31;
  w.sale = 1;
  w.newStock = 2;  // two changes since the last visit
  open(kFclShopWeapon);
  frame();
  EXPECT_EQ(shop().state, 4);
  frame();
  EXPECT_EQ(shop().state, 5);
  ASSERT_NE(shop().loadNode, 0u);
  frame(4);
  EXPECT_EQ(shop().state, 5);  // the load node runs
  end_node(shop().loadNode, -1, kFclShopNodeResultReady);
  frame(2);
  EXPECT_EQ(shop().state, 5);  // the load take accepts only an ended node
  end_node(shop().loadNode, 0);
  frame(2);
  EXPECT_EQ(shop().state, 6);
  EXPECT_EQ(shop().loadNode, 0u);
  shop().handledRequests[2] = 9;
  frame();
  EXPECT_EQ(shop().handledRequests[2], 0);
  EXPECT_NE(shop().moneyNode, 0u);
  EXPECT_NE(shop().subtitleNode, 0u);
  EXPECT_EQ(shop().flags, kFclShopSaleOffered);
  EXPECT_EQ(w.log, (Log{"mesOpen", "bgm 56", "fadeIn", "fadeType 2"}));
  w.log.clear();
  frame(3);
  EXPECT_EQ(w.log, (Log{"msg 31"}));  // waits on the greeting
  w.open = 0;
  frame(2);
  EXPECT_EQ(w.log, (Log{"msg 31", "msg 1"}));
  w.open = 0;
  frame(3);  // 12 -> 13 -> 39 -> 40
  frame();   // message 3
  w.open = 0;
  frame(2);  // 41 -> 39 -> 40: a second change
  frame();
  w.open = 0;
  frame(2);  // 41 -> 39 -> 42 with cue 0
  EXPECT_EQ(w.log, (Log{"msg 31", "msg 1", "msg 3", "msg 3", "cue 0"}));
  frame();
  EXPECT_EQ(shop().state, 43);
  ASSERT_NE(shop().rootNode, 0u);
  EXPECT_EQ(grep("panel"), (Log{"panel 4/0"}));
}

TEST_F(ShopTest, AShopWithoutAGreetingSkipsTheGreetingAndTheSaleNotice) {
  w.sale = 1;
  run_to_menu(kFclShopCompany);
  EXPECT_EQ(grep("msg"), Log{});
  EXPECT_EQ(grep("fade"), Log{});
  EXPECT_EQ(shop().state, 43);
}

TEST_F(ShopTest, TheRootResultPicksTheScreenAndTheCue) {
  struct Row {
    int32_t type, result, state;
    Log log;
  };
  const Row rows[] = {
      {0, 1, 44, {"panel 4/1", "cue 2"}},  {0, 2, 48, {"panel 4/1", "cue 3"}},
      {0, 3, 52, {"panel 4/1", "cue 1"}},  {8, 3, 50, {"panel 4/1", "cue 1"}},
      {0, 4, 54, {"panel 4/1", "cue 1"}},  {0, 5, 45, {"panel 4/1", "cue 2"}},
      {0, 6, 46, {"panel 4/1", "cue 2"}},  {4, 8, 69, {"panel 4/1", "cue 6"}},
      {4, 9, 71, {"panel 4/1", "cue 7"}},  {8, 10, 73, {"panel 4/1", "cue 1"}},
      {8, 11, 75, {"panel 4/1", "cue 1"}}, {8, 12, 77, {"panel 4/1", "cue 1"}},
      {8, 13, 79, {"panel 4/1", "cue 1"}}, {0, 0, 43, {"panel 4/1"}},
      {0, 14, 43, {"panel 4/1"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.result);
    open(r.type);
    shop().state = 42;
    frame();
    ASSERT_EQ(shop().state, 43);
    const GuestAddress root = shop().rootNode;
    w.log.clear();
    frame();
    EXPECT_EQ(shop().state, 43);  // no result yet
    EXPECT_TRUE(w.log.empty());
    end_node(root, r.result, kFclShopNodeResultReady);
    frame();
    EXPECT_EQ(shop().state, r.state);
    EXPECT_EQ(w.log, r.log);
    EXPECT_EQ(shop().rootNode, root);  // the root lives on
    EXPECT_EQ(work(root).flags & kFclShopNodeResultReady, 0u);
    fclShopDestroy();
  }
}

// The menu's choices on the road to the four screens: the root's result moves the sequence to
// the screen's state, which creates the node from its descriptor (the console's function words,
// bound to the program's bodies); the node's init makes the screen's list and its draw and update
// run the screen's own bodies.
TEST_F(ShopTest, MenuChoicesCreateTheTradeCombineCompendiumAndRegistrationNodesFromTheirDescriptors) {
  struct Kind {
    GuestAddress descriptor;
    uint32_t workSize;
    int32_t type, result, state;
    GuestAddress FclShopContext::*field;
    uint32_t listAt;  // the list's word in the node's work
  } kinds[] = {{0x6A7110, sizeof(FclShopTradeWork), kFclShopAntique, 9, 71, &FclShopContext::tradeNode, 12},
               {0x6A70E0, sizeof(FclShopArmsCombineWork), kFclShopAntique, 7, 63, &FclShopContext::armsCombineNode, 12},
               {0x6A71A0, sizeof(FclShopBookWork), 8, 12, 77, &FclShopContext::bookNode, 16},
               {0x6A71D0, sizeof(FclShopBookRegistWork), 8, 13, 79, &FclShopContext::bookRegistNode, 12}};
  // The hero's bag, empty: the arms combine's source list reads it.
  datAllocHeroEquipmentBag();
  DatEquipEntry none{};
  for (int32_t i = 0; i < 300; ++i) datSetEquipmentRecord(1, i, &none);
  GuestAddress fn = 0x3EEC00;
  for (const Kind& k : kinds) {
    std::memset(qz_g2h(k.descriptor), 0, kNmSeqTemplateSize);
    for (uint32_t i = 0; i < 4; ++i, fn += 8) qz_guest_write32(k.descriptor + 4 * i, fn);
    qz_guest_write32(k.descriptor + kNmSeqTplWorkSize, k.workSize);
  }
  // Only these four descriptors' patch rows: the other planted kinds keep their stand-ins.
  std::vector<const QzPatchRow*> rows;
  for (size_t i = 0; i < qzpc_patch_count; ++i)
    for (const Kind& k : kinds)
      if (qzpc_patch_table[i]->location >= k.descriptor && qzpc_patch_table[i]->location < k.descriptor + 16)
        rows.push_back(qzpc_patch_table[i]);
  ASSERT_EQ(rows.size(), 16u);
  qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, rows.data(), rows.size()});
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.state);
    EXPECT_EQ(qz_fn_g2h(qz_guest_read32(k.descriptor + kNmSeqTplUpdate)) != nullptr, true);
    open(k.type);
    shop().state = 42;
    frame();
    ASSERT_EQ(shop().state, 43);
    w.delivery = 0, w.material = 1;  // the arms combine has something to make
    end_node(shop().rootNode, k.result, kFclShopNodeResultReady);
    frame();
    ASSERT_EQ(shop().state, k.state);
    frame();
    const GuestAddress node = shop().*k.field;
    ASSERT_NE(node, 0u);
    frame();  // the node's first frame: created, updated and drawn through its descriptor
    const GuestAddress work = nmSeqNodeGetWork(node);
    ASSERT_NE(work, 0u);
    EXPECT_NE(qz_guest_read32(work + k.listAt), 0u) << "the screen's init made its list";
    fclShopDestroy();
  }
}

TEST_F(ShopTest, ArmsCombineChoiceByDeliveryAndMaterial) {
  struct Row {
    int delivery, material, state;
    Log log;
  };
  const Row rows[] = {{-1, 1, 65, {"cue 1", "panel 0/1"}}, {0, 1, 63, {"cue 10"}}, {1, 0, 67, {"cue 1", "panel 0/1"}}};
  for (const Row& r : rows) {
    open(kFclShopAntique);
    shop().state = 43;
    shop().rootNode = qz_h2g(fclShopRootNodeStart(&shop()));
    end_node(shop().rootNode, 7, kFclShopNodeResultReady);
    w.delivery = r.delivery;
    w.material = r.material;
    w.log.clear();
    frame();
    EXPECT_EQ(shop().state, r.state);
    Log expected = {"panel 4/1"};
    expected.insert(expected.end(), r.log.begin(), r.log.end());
    EXPECT_EQ(w.log, expected);
    fclShopDestroy();
  }
  // An order that is not ready: its date in the two message strings, message 21, no node.
  open(kFclShopAntique);
  shop().state = 65;
  w.delivery = -1;
  std::strcpy(qz_guest_ptr<char>(0x7CD7C8), "%2d");
  w.cueRunning = 1;
  frame();
  EXPECT_TRUE(w.log.empty() || w.log.back() != "msg 21");
  w.cueRunning = 0;
  w.log.clear();
  frame();
  EXPECT_EQ(w.log, (Log{"str 0  6", "str 1 -2", "msg 21", "panel 17/1"}));
  EXPECT_EQ(shop().armsCombineNode, 0u);
  w.open = 0;
  frame();
  EXPECT_EQ(shop().state, 42);
  EXPECT_EQ(w.log.back(), "panel 17/0");
}

TEST_F(ShopTest, SubScreensStartWithTheirPanelAndReturnToTheMenuWithTheirCue) {
  struct Row {
    int32_t type, state;
    GuestAddress FclShopContext::*field;
    Log start, end;
    bool readyEnough;
  };
  const Row rows[] = {
      {0, 44, &FclShopContext::buyNode, {"panel 5/0"}, {"panel 5/1", "cue 4"}, true},
      {0, 48, &FclShopContext::sellNode, {"panel 6/0"}, {"panel 6/1", "cue 5"}, true},
      {8, 50, &FclShopContext::helpNode, {"panel 5/0"}, {"panel 5/1", "cue 0"}, false},
      {4, 52, &FclShopContext::talkNode, {"panel 17/1"}, {"panel 17/0", "cue 0"}, false},
      {0, 52, &FclShopContext::talkNode, {}, {"cue 0"}, false},
      {4, 69, &FclShopContext::tradeNode, {"panel 7/0"}, {"panel 7/1", "cue 8"}, true},
      {4, 71, &FclShopContext::tradeNode, {"panel 7/0"}, {"panel 7/1", "cue 9"}, true},
      {4, 63, &FclShopContext::armsCombineNode, {"panel 5/0"}, {"panel 5/1", "cue 13"}, true},
      {8, 73, &FclShopContext::questNode, {"panel 5/0"}, {"panel 5/1", "cue 0"}, true},
      {8, 75, &FclShopContext::questCancelNode, {"panel 5/0"}, {"panel 5/1", "cue 0"}, true},
      {8, 77, &FclShopContext::bookNode, {"panel 12/0"}, {"panel 12/1", "cue 0"}, true},
      {8, 79, &FclShopContext::bookRegistNode, {}, {"panel 15/1", "cue 0"}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.state);
    open(r.type);
    shop().state = r.state;
    w.log.clear();
    frame();
    EXPECT_EQ(shop().state, r.state + (r.state == 44 ? 3 : 1));
    EXPECT_EQ(w.log, r.start);
    const GuestAddress node = shop().*r.field;
    ASSERT_NE(node, 0u);
    w.log.clear();
    end_node(node, 0, kFclShopNodeResultReady);
    frame();
    if (!r.readyEnough) {
      EXPECT_TRUE(w.log.empty());  // help and talk wait for the node to end
      end_node(node, 0);
      frame(2);
    }
    EXPECT_EQ(shop().state, 42);
    EXPECT_EQ(w.log, r.end);
    EXPECT_EQ(shop().*r.field, 0u);
    fclShopDestroy();
  }
  // An arms combine that made something goes back without a cue.
  open(kFclShopAntique);
  shop().state = 63;
  frame();
  end_node(shop().armsCombineNode, 0, kFclShopNodeResultReady | kFclShopNodeMadeSomething);
  w.log.clear();
  frame();
  EXPECT_EQ(w.log, (Log{"panel 5/1"}));
  EXPECT_EQ(shop().state, 42);
}

TEST_F(ShopTest, TheMenuHubReopensTheRootAndInterceptsRankUpsReadyRequestsAndNewStock) {
  open(kFclShopElevatorGirl);
  shop().state = 42;
  frame();
  ASSERT_NE(shop().rootNode, 0u);
  shop().state = 42;
  w.log.clear();
  frame();
  EXPECT_EQ(w.log, (Log{"panel 4/0", "reopen"}));  // the root survives, it is reopened
  EXPECT_EQ(shop().state, 43);
  // A further ready request at the counter goes back to the hand-in once the cue is done.
  shop().state = 42;
  w.otherReady = 1;
  w.cueRunning = 1;
  w.log.clear();
  frame();
  EXPECT_EQ(shop().state, 42);
  w.cueRunning = 0;
  frame();
  EXPECT_EQ(shop().state, 13);
  EXPECT_EQ(w.log, (Log{"cue 1"}));
  // A pending rank-up comes first.
  shop().state = 42;
  shop().flags |= kFclShopRankUpPending;
  frame();
  EXPECT_EQ(shop().state, 56);
}

TEST_F(ShopTest, RequestHandInsRunUntilNoReadyRequestIsLeftAndPutOffOnesAreNotOfferedAgain) {
  qz_guest_write32(0x83A718, 0x00000005);  // slot 0: request 5
  qz_guest_write32(0x83A71C, 0x00000006);  // slot 1: request 6
  w.ready = {5, 6};
  w.rewardCheck = 2;  // the money would reach its cap: the player is asked
  w.choice = 1;       // and declines
  open(kFclShopElevatorGirl);
  shop().state = 13;
  auto finish = [] {  // the current message is done
    w.open = 0;
    frame();
  };
  frame();
  EXPECT_EQ(shop().state, 18);
  EXPECT_EQ(shop().requestId, 5);
  frame();   // greeting 8
  finish();
  frame();   // the hand-in text
  finish();
  frame();   // message 10 with its choice
  finish();  // declined
  frame();   // message 13
  finish();  // remembered, back to 13
  EXPECT_EQ(shop().handledRequests[0], 5);
  EXPECT_EQ(shop().state, 13);
  EXPECT_EQ(w.log, (Log{"panel 1/0", "msg 8", "msg 1005", "msg 10", "choice 0", "default 0", "msg 13", "panel 1/1"}));
  // Request 5 is not offered again; request 6 is handed in, with a money reward.
  w.log.clear();
  w.rewardCheck = 0;
  w.money = 500;
  frame();
  EXPECT_EQ(shop().requestId, 6);
  frame();   // greeting 14 this time
  finish();
  frame();   // the hand-in text
  finish();
  frame();   // message 9
  finish();
  frame();   // the reward message
  finish();
  frame();   // the reward is given
  EXPECT_EQ(w.log, (Log{"panel 1/0", "msg 14", "msg 1006", "msg 9", "panel 1/1", "msg 2006", "panel 2/0",
                        "panel 2/1", "give 6", "complete 6"}));
  EXPECT_EQ(shop().state, 13);
  // Nothing ready is left: message 16 closes the pass, since a hand-in ran.
  w.log.clear();
  frame();
  EXPECT_EQ(shop().state, 31);
  frame();
  finish();
  EXPECT_EQ(shop().state, 39);
  EXPECT_EQ(w.log, (Log{"panel 1/0", "msg 16", "panel 1/1"}));
  EXPECT_EQ(shop().flags & (kFclShopHandInActive | kFclShopHandInGreeted | kFclShopExpiredHandled), 0u);
}

TEST_F(ShopTest, AFifthPutOffRequestIsNotRemembered) {
  open(kFclShopElevatorGirl);
  const int16_t handled[4] = {1, 2, 3, 4};
  std::memcpy(shop().handledRequests, handled, sizeof handled);
  shop().requestId = 7;
  shop().state = 30;
  frame();
  EXPECT_EQ(shop().state, 13);
  EXPECT_EQ(std::vector<int16_t>(shop().handledRequests, shop().handledRequests + 4), (std::vector<int16_t>{1, 2, 3, 4}));
  // A reward of no money plays the money sound instead of the money panel.
  shop().requestId = 3;
  shop().state = 28;
  w.log.clear();
  frame();
  EXPECT_EQ(w.log, (Log{"sound 6", "give 3", "complete 3"}));
}

TEST_F(ShopTest, ExpiredRequestsAreRemovedWithAChatterLine) {
  w.expired = 1;
  qz_guest_write32(0x83A730, 0);  // the chatter counter
  open(kFclShopElevatorGirl);
  shop().state = 13;
  frame();
  EXPECT_EQ(shop().state, 14);
  frame();
  w.open = 0;
  frame();
  frame();
  w.open = 0;
  frame();
  EXPECT_EQ(w.log, (Log{"removeExpired", "msg 15", "msg 77"}));
  EXPECT_EQ(qz_guest_read32(0x83A730), 1u);  // counted once
  EXPECT_EQ(shop().state, 13);
  frame();
  EXPECT_EQ(shop().state, 31);  // a removal counts as a pass with business
}

TEST_F(ShopTest, ARankUpShowsTheTierLinesAroundTheCardEffect) {
  w.tier1 = 40;
  w.tier2 = 41;
  datSetSocialLinkLevel(15, 0);
  w.card = kwlnTaskCreate(nullptr, "Card Effect", 16, nullptr, nullptr, nullptr);
  ASSERT_NE(w.card, nullptr);
  open(kFclShopWeapon);
  shop().flags = kFclShopRankUpPending;
  shop().state = 42;
  frame();
  EXPECT_EQ(shop().state, 56);
  frame();
  EXPECT_EQ(shop().flags & kFclShopRankUpPending, 0u);
  w.open = 0;
  frame(2);
  EXPECT_EQ(shop().state, 59);
  EXPECT_EQ(shop().cardEffectTask, qz_h2g(w.card));
  frame(2);
  EXPECT_EQ(shop().state, 59);  // the card is showing
  w.card->flags = (w.card->flags & ~kKwlnTaskStateMask) | kKwlnTaskEnding;
  frame();
  EXPECT_EQ(shop().state, 60);
  frame();
  w.open = 0;
  frame();
  frame();
  EXPECT_EQ(shop().state, 42);
  EXPECT_EQ(w.log, (Log{"cue 1", "advance 0", "msg 40", "card 15 1 3072", "msg 41", "cue 0"}));
}

TEST_F(ShopTest, SocialLinksOfTheShopTypes) {
  for (int32_t type = 0; type <= 8; ++type) {
    const int32_t link = type == 0 ? 15 : type == 4 ? 3 : type == 8 ? 2 : -1;
    EXPECT_EQ(fclShopSocialLink(type), link) << type;
    if (link < 0) {
      EXPECT_EQ(fclShopGetSocialLinkLevel(type), 0) << type;
      EXPECT_EQ(fclShopGetTierMessage(type, 1), -1) << type;
    }
  }
  datSetSocialLinkLevel(3, 4);
  EXPECT_EQ(fclShopGetSocialLinkLevel(kFclShopAntique), 4);
}

TEST_F(ShopTest, AReadyOrderIsHandedOverUnlessTheBagIsFull) {
  datAllocHeroEquipmentBag();
  uint8_t order[28] = {1, 0, 6, 9};  // waiting, ready on 6/9
  const uint16_t item = 123;
  std::memcpy(order + 4, &item, 2);
  order[12] = 3;  // the rank shown in the message
  const int16_t points = 25;
  std::memcpy(order + 24, &points, 2);
  DatEquipEntry filler{};
  filler.itemId = 7;
  for (bool full : {true, false}) {
    SCOPED_TRACE(full);
    for (int32_t i = 0; i < 300; ++i) {
      DatEquipEntry e = full ? filler : DatEquipEntry{};
      datSetEquipmentRecord(1, i, &e);
    }
    datSetShopDelivery(order);
    w.log.clear();
    w.delivery = 1;
    open(kFclShopAntique);
    shop().state = 13;
    frame();
    EXPECT_EQ(shop().state, 33);
    frame();  // message 20
    w.open = 0;
    frame();
    frame();
    uint8_t kept[28];
    datGetShopDelivery(kept);
    if (full) {
      EXPECT_EQ(w.log, (Log{"msg 20", "msg 22"}));
      EXPECT_EQ(shop().state, 36);
      EXPECT_EQ(std::memcmp(kept, order, 28), 0);  // the order waits for a later visit
    } else {
      EXPECT_EQ(shop().state, 37);
      frame();
      EXPECT_EQ(w.log, (Log{"msg 20", "points 4 25", "val 0 17 3", "val 1 17 123", "msg 24"}));
      EXPECT_EQ(shop().state, 38);
      datGetShopDelivery(kept);
      EXPECT_EQ(kept[0], 0);  // cleared
      EXPECT_EQ(datGetEquipmentId(1, 0), 123);
    }
    w.open = 0;
    frame();
    EXPECT_EQ(shop().state, 39);
    fclShopDestroy();
  }
}

TEST_F(ShopTest, CombineMaterialIsAMaterialItemOrAnEquipmentEntryOfACombinableType) {
  datAllocHeroEquipmentBag();
  for (int32_t item : {4018, 4069, 4070, 4071, 4072, 4073, 4074, 4075, 4019}) datSetItemCount(1, item, 0);
  DatEquipEntry none{};
  for (int32_t i = 0; i < 300; ++i) datSetEquipmentRecord(1, i, &none);
  EXPECT_EQ(fclShopHasCombineMaterial(), 0);
  datSetItemCount(1, 4019, 3);  // not a material
  EXPECT_EQ(fclShopHasCombineMaterial(), 0);
  datSetItemCount(1, 4073, 1);
  EXPECT_EQ(fclShopHasCombineMaterial(), 1);
  datSetItemCount(1, 4073, 0);
  DatEquipEntry piece{};
  piece.itemId = 12;
  piece.type = 0x00FF;  // no bit of 0xFF00
  datSetEquipmentRecord(1, 299, &piece);
  EXPECT_EQ(fclShopHasCombineMaterial(), 0);
  piece.type = 0x0400;
  datSetEquipmentRecord(1, 299, &piece);
  EXPECT_EQ(fclShopHasCombineMaterial(), 1);
}

TEST_F(ShopTest, AdvancingALinkThatHasNotStartedFormsItAtRankOne) {
  datSetSocialLinkLevel(2, 0);
  fclShopAdvanceSocialLink(kFclShopElevatorGirl);
  EXPECT_EQ(fclShopGetSocialLinkLevel(kFclShopElevatorGirl), 1);
  EXPECT_EQ(fclShopAdvanceSocialLink(kFclShopLot), 0);  // no link: nothing
}

// ---- The script commands, as a script meets them ----

class ShopScriptTest : public script_test::ScriptTest {
 protected:
  void SetUp() override {
    // The engine's memory words first: opening them clears the words the script fixture sets.
    ASSERT_EQ(qz_guest_init(), 0);
    sgtest::open_engine_base(false);
    ScriptTest::SetUp();
    w = World{};
    fclShopUseCalls(&kStandIns);
    qz_guest_write32(kFclShopContextWord, 0);
    // Rows 42 (open, one argument), 43 (wait) and 44 (close) of the executable's table; the
    // binding tables put the shop's bodies behind them.
    for (int row : {42, 43, 44}) entry(row, 0x1F60000 + 0x10u * static_cast<uint32_t>(row), row == 42 ? 1 : 0);
    qzpc_apply_patches();
  }
  void TearDown() override {
    fclShopUseCalls(nullptr);
    sgtest::close_engine_base(false);
    ScriptTest::TearDown();
  }
  static void kernel_frame() {
    qz_dt_ticks = 1;
    kwlnTaskMain();
  }
  // open type; wait; close; probe 1.
  static ScriptBuilder script(int16_t type, bool wait = true) {
    ScriptBuilder s;
    s.proc("shop").push_short(type).comm(42);
    if (wait) s.comm(43);
    s.comm(44).push_short(1).comm(script_test::kProbe).end();
    return s;
  }
};

TEST_F(ShopScriptTest, TheRowsAreBoundToTheShopCommands) {
  EXPECT_EQ(qz_fn_g2h(qz_guest_ptr<ScrCommandEntry>(kScrCommandTable + 8 * 42)->function),
            reinterpret_cast<const void*>(&fclShopScriptOpen));
  EXPECT_EQ(qz_fn_g2h(qz_guest_ptr<ScrCommandEntry>(kScrCommandTable + 8 * 43)->function),
            reinterpret_cast<const void*>(&fclShopScriptWait));
  EXPECT_EQ(qz_fn_g2h(qz_guest_ptr<ScrCommandEntry>(kScrCommandTable + 8 * 44)->function),
            reinterpret_cast<const void*>(&fclShopScriptClose));
}

TEST_F(ShopScriptTest, AScriptOpensACounterShopWaitsForItsEndAndGoesOn) {
  ScrProcessRecord* r = start(script(kFclShopLot));
  EXPECT_EQ(scrForceTraceCode(r), 1);  // opened, now waiting
  EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(kFclOpenFacilityWord)), kFclShopLot);
  ASSERT_EQ(fclShopIsActive(), 1);
  EXPECT_EQ(fclShopGetMode(), kFclShopLot);
  EXPECT_TRUE(w.log.empty());  // over the current scene: the game sequence stays
  for (int i = 0; i < 6; ++i) {
    kernel_frame();
    EXPECT_EQ(scrForceTraceCode(r), 1) << i;
  }
  fclShopRecord()->state = 54;  // the leave row was chosen
  int frames = 0;
  while (scrForceTraceCode(r) != 2 && frames < 10) {
    kernel_frame();
    ++frames;
  }
  EXPECT_EQ(frames, 3);  // 54 -> 2, 2 -> 3 finished, then the nodes are cleared and the shop released
  EXPECT_EQ(fclShopIsActive(), 0);
  ASSERT_EQ(script_test::probes().size(), 1u);
  EXPECT_TRUE(w.log.empty());  // no fade, no scene
  scrReleaseScript(r);
}

TEST_F(ShopScriptTest, TheWaitNeverEndsBeforeItsFourthFrameAndTypeSevenIsTheFusionFacility) {
  ScrProcessRecord* r = start(script(kFclShopCombine));
  w.combine = 0;  // the fusion facility has already ended
  std::vector<int32_t> results;
  for (int i = 0; i < 8 && (results.empty() || results.back() != 2); ++i) results.push_back(scrForceTraceCode(r));
  EXPECT_EQ(results, (std::vector<int32_t>{1, 1, 1, 1, 2}));
  EXPECT_EQ(w.log, (Log{"combineStart", "combineDestroy"}));
  EXPECT_EQ(qz_guest_read32(kFclShopContextWord), 0u);  // no shop record
  scrReleaseScript(r);
}

TEST_F(ShopScriptTest, AnInvalidTypeOpensNothingAndRecordsMinusOne) {
  for (int16_t type : {9, -1, 100}) {
    script_test::probes().clear();
    ScrProcessRecord* r = start(script(type, false));
    EXPECT_EQ(scrForceTraceCode(r), 2);
    EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(kFclOpenFacilityWord)), -1);
    EXPECT_EQ(fclShopIsActive(), 0);
    EXPECT_TRUE(w.log.empty());
    EXPECT_EQ(script_test::probes().size(), 1u);
    scrReleaseScript(r);
  }
}

// After an open of a type the shop table does not hold, nothing is open: the wait ends on its
// fourth frame, as for a facility that has ended, with one line naming the type, and the script
// goes on.
TEST_F(ShopScriptTest, AfterAnInvalidTypeTheWaitEndsWithALineNamingTheType) {
  for (int16_t type : {9, -1, 100}) {
    SCOPED_TRACE(type);
    script_test::probes().clear();
    ScrProcessRecord* r = start(script(type));
    std::vector<int32_t> results;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 8 && (results.empty() || results.back() != 2); ++i) results.push_back(scrForceTraceCode(r));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(results, (std::vector<int32_t>{1, 1, 1, 1, 2}));
    const std::string line = "qzpc: shop: the wait ends at once: type " + std::to_string(type) + " opened no facility\n";
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find(line), err.rfind(line)) << "one line";
    EXPECT_EQ(fclShopIsActive(), 0);
    EXPECT_TRUE(w.log.empty());
    EXPECT_EQ(script_test::probes().size(), 1u);
    scrReleaseScript(r);
  }
}

TEST_F(ShopScriptTest, AnOwnRoomShopGoesThroughTheFacilitySequence) {
  ScrProcessRecord* r = start(script(kFclShopDrugstore, false));
  EXPECT_EQ(scrForceTraceCode(r), 2);
  EXPECT_EQ(w.log, (Log{"seq 7 2 4 0"}));
  scrReleaseScript(r);
}

}  // namespace
