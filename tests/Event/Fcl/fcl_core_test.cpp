// The fusion facility's frame over planted node descriptors whose nodes a test finishes with a
// chosen result, recording message-window doubles and stand-in shop lines: opening and the three
// tasks, the greeting choice, the top-menu results (fusion, spread announcement, talk, leave),
// the stock snapshot, the release two frames after leaving and the close command; the fixed
// screen panels' player; the shopkeeper's line choice and the background manager's start-up.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_core.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Presentation/spr_set.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "fcl_fixture.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_base.h"
#include "sg/sg_engine.h"
#include "sg/sg_random.h"

namespace {

// SetUp clears 0x30000 bytes from this address, which also covers the two regions below: 0x1C00000
// + 0x30000 ends at 0x1C30000. A new planted table placed past that end would keep its bytes from
// one test to the next.
constexpr GuestAddress kData = 0x1C00000;       // planted tables
constexpr GuestAddress kBaseRows = 0x1C10000;  // Semblan base rows
constexpr GuestAddress kMessageImage = 0x1C20000;

// ---- Recording doubles ----

std::vector<std::string> gEvents;
// Stands for the message window being open. The request double sets it to 1 and no double sets it
// back, not even release, so a test plays the player closing the window by writing 0 itself.
int32_t gOpen = 0;
int gUpdates = 0;

// The entries are positional and have to follow the member order of FclCombineMessageCalls. Most
// log into gEvents, so a test can compare the exact order of window and node calls; the per-frame
// update is counted in gUpdates instead, because logging it would flood that list.
const FclCombineMessageCalls kMessages = {
    [](void* image) -> int32_t {
      gEvents.push_back("open " + std::to_string(qz_h2g(image)));
      return 0;
    },
    [](int32_t record) -> int32_t {
      gEvents.push_back("request " + std::to_string(record));
      gOpen = 1;
      return 0;
    },
    [](int32_t slot, const char* text) { gEvents.push_back("string " + std::to_string(slot) + " " + text); },
    []() -> int32_t { return gOpen; },
    []() -> int32_t {
      gEvents.push_back("release");
      return 0;
    },
    []() { ++gUpdates; },
    []() -> int32_t {
      gEvents.push_back("destroy");
      return 1;
    },
};

// Nodes: a result planted for a node id finishes it in its next update.
std::map<uint32_t, int32_t> gFinish;
uint32_t node_id(uint32_t node) { return qz_guest_read32(node + kNmNodeId); }
// Stands as the step after node_update. Its body does nothing, since the tests need just a
// non-zero address to return when a node is to finish.
uint32_t done_step(uint32_t, uint32_t) { return 0; }
uint32_t node_init(uint32_t, uint32_t node) {
  gEvents.push_back("init " + std::to_string(node_id(node)));
  return 0;
}
uint32_t node_destroy(uint32_t, uint32_t node) {
  gEvents.push_back("~node " + std::to_string(node_id(node)));
  return 0;
}
// Without a planted result the node keeps running by returning 0. With one, the result goes into
// the first word of the node's work, where the sequence looks for it. The entry is then erased, so
// a later node with the same id, such as the next top menu, does not finish at once with the old
// result. The value has to be read before the erase, which invalidates the iterator.
uint32_t node_update(uint32_t, uint32_t node) {
  const auto it = gFinish.find(node_id(node));
  if (it == gFinish.end()) return 0;
  qz_guest_write32(nmSeqNodeGetWork(node), static_cast<uint32_t>(it->second));
  gFinish.erase(it);
  return qz_fn_h2g_sig(reinterpret_cast<const void*>(done_step), "iii");
}

// Shop lines: one definition per row; entry or talk list pick per mode.
std::map<int32_t, GuestAddress> gPick;  // mode -> line
std::vector<std::string> gShopCalls;
// The row the tier double returns, with 0 standing for no tier row.
GuestAddress gTier = 0;
// Definitions lie 36 bytes apart with the address of their line data at +32, and lines lie 24
// bytes apart with a 16-bit message number at +8. The 18 definitions planted in SetUp take 648
// bytes, well inside the 0x1000 up to the next table.
constexpr GuestAddress kDefinitions = kData + 0x1000, kLineData = kData + 0x2000, kLines = kData + 0x3000,
                       kTierRow = kData + 0x4000;
const FclShopLineCalls kLinesDouble = {
    [](int32_t row) -> GuestAddress { return kDefinitions + 36 * static_cast<GuestAddress>(row); },
    [](GuestAddress list, int32_t mode) -> GuestAddress {
      // The list is logged as its offset in the line data, which tells the two lists apart: entry
      // lines come from +20 and talk lines from +12. An entry line asked for in mode 1 therefore
      // logs "pick 20 1".
      gShopCalls.push_back("pick " + std::to_string(list - kLineData) + " " + std::to_string(mode));
      const auto it = gPick.find(mode);
      return it == gPick.end() ? 0 : it->second;
    },
    [](GuestAddress data, int32_t link) -> GuestAddress {
      gShopCalls.push_back("tier " + std::to_string(data - kLineData) + " " + std::to_string(link));
      return gTier;
    },
};
// Plants line n and returns its address for gPick. A message of -1 makes a line that can be picked
// but says nothing.
GuestAddress line(int n, int16_t message) {
  const GuestAddress a = kLines + 24 * n;
  *qz_guest_ptr<int16_t>(a + 8) = message;
  return a;
}

// The sprite layer: every sprite drawn, its frame naming the pack entry (entry e draws frame e).
constexpr GuestAddress kSprite = kData + 0x6000, kPackDesc = kData + 0x6100, kPackEntries = kData + 0x6200;
std::vector<CampD8Sprite> gDrawn;
// Every sprite is built in the one scratch record at kSprite, which the first entry resets. The
// draw entry therefore stores a copy of the record; keeping its address would leave every element
// of gDrawn showing the last sprite.
const FclDrawServices kDraw = {
    [](GuestAddress, GuestAddress, int32_t frame) -> GuestAddress {
      *qz_guest_ptr<CampD8Sprite>(kSprite) = CampD8Sprite{};
      qz_guest_ptr<CampD8Sprite>(kSprite)->frame = frame;
      return kSprite;
    },
    [](GuestAddress s, int32_t) { gDrawn.push_back(*qz_guest_ptr<CampD8Sprite>(s)); },
    [](GuestAddress) {},
    [](GuestAddress) -> GuestAddress { return 0; },
    [](GuestAddress) {},
    [](int32_t) -> GuestAddress { return 0; },
    [](const char*, uint32_t*) -> void* { return nullptr; },
    [](int32_t, uint32_t) -> int { return 1; },
};

// Each test gets a closed facility, node descriptors pointing at the doubles above, planted shop
// lines and a working sprite pack. Tests then step frames by hand and steer the sequence through
// gFinish, gOpen and gPick.
class FclCore : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    qz_dt_ticks = 1;
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
    // This has to precede all the planting below, since the definitions, the generator's table and
    // the sprite pack lie in the cleared range.
    std::memset(qz_g2h(kData), 0, 0x30000);
    gEvents.clear(), gShopCalls.clear(), gFinish.clear(), gPick.clear();
    gOpen = 0, gUpdates = 0, gTier = 0;
    fclCombineUseMessageCalls(&kMessages);
    fclShopUseLineCalls(&kLinesDouble);
    // Descriptors {init, destroy, update, draw, work size 16, name}.
    for (GuestAddress d : {kFclCombineLoadNodeDesc, kFclCombineRootNodeDesc, kFclCombineSpreadNodeDesc,
                           kFclCombineHelpNodeDesc}) {
      // All four node kinds share these three callbacks, so the log tells them apart by node id
      // alone. The draw word stays 0, and the eight bytes copied as the name include its
      // terminating zero.
      qz_guest_write32(d + 0, qz_fn_h2g_sig(reinterpret_cast<const void*>(node_init), "iii"));
      qz_guest_write32(d + 4, qz_fn_h2g_sig(reinterpret_cast<const void*>(node_destroy), "iii"));
      qz_guest_write32(d + 8, qz_fn_h2g_sig(reinterpret_cast<const void*>(node_update), "iii"));
      qz_guest_write32(d + 12, 0);
      qz_guest_write32(d + 16, 16);
      std::memcpy(qz_g2h(d + 20), "fclNode", 8);
    }
    // Every definition names the same line data, whose entry list is picked through the double.
    for (int row = 0; row < 18; ++row) qz_guest_write32(kDefinitions + 36 * row + 32, kLineData);
    std::memset(&datGameData(), 0, sizeof(DatGameData));
    // The clear above leaves 0 here, which is itself a valid stock index, so it is replaced by -1.
    datGameData().equippedStockSlot = -1;
    qz_guest_write32(kDatSemblanBaseRowsWord, kBaseRows);
    qz_guest_write32(kFclCombineSequenceWord, 0);
    qz_guest_write32(kFclCurrentPackWord, 0);
    // The engine generator's block and its table, as its plug-in opens them.
    constexpr uint32_t kOffset = 0x380;
    // The generator's block is found at the engine globals plus the offset held in this word. Both
    // the offset and the state and end pointers have to be in place before the seeding, and the
    // fixed seed makes the shop line draws repeatable.
    qz_guest_write32(kSgRandomOffsetWord, kOffset);
    auto* g = qz_guest_ptr<SgpRandomGlobals>(kSgEngineGlobals + kOffset);
    g->state = kData + 0x20000, g->end = kData + 0x20000 + 4 * kSgRandomWords;
    qzsg_SgpRandomSeed(1);
    // The current sprite pack: 97 entries without offsets, entry e on frame e.
    gDrawn.clear();
    fclDrawUseServices(&kDraw);
    auto* desc = qz_guest_ptr<FclSpritePackDesc>(kPackDesc);
    *desc = {kPackDesc + 16, 1, kPackEntries, 97};
    for (int e = 0; e < 97; ++e) *qz_guest_ptr<FclSpriteEntry>(kPackEntries + 8 * e) = {0, static_cast<int16_t>(e), 0, 0};
    // Made current after its descriptor and entries are planted, because the screen panels draw
    // through the current pack.
    fclSpritePackInit(kPackDesc, 0);
  }
  void TearDown() override {
    // The facility goes first, while the message doubles are still installed, because closing it
    // calls the window's destroy entry. For a test that has closed it already this does nothing.
    // The sprite pack is likewise destroyed before the draw services are withdrawn, and the guest
    // memory goes last.
    fclCombineDestroy();
    fclCombineUseMessageCalls(nullptr);
    fclShopUseLineCalls(nullptr);
    fclSpritePackDestroy();
    fclDrawUseServices(nullptr);
    Guest::TearDown();
  }

  // Replaces the whole stock: every slot is emptied, then the ids fill slots from 0 upward with
  // flags 1, which marks a slot as taken. An id of 0 still takes a slot. The list must not be
  // longer than the stock, as the index is not checked.
  static void stock(const std::vector<uint16_t>& ids) {
    int slot = 0;
    for (DatSemblan& s : datGameData().stock) s = DatSemblan{};
    for (uint16_t id : ids) {
      datGameData().stock[slot].flags = 1;
      datGameData().stock[slot++].id = id;
    }
  }
  static FclCombineContext* ctx() { return fclCombineGetExtra(); }
  static void frame(int n = 1) {
    for (int i = 0; i < n; ++i) kwlnTaskMain();
  }
  // Runs frames until the state is reached (at most 20).
  static void run_to(int32_t state) {
    // The state is tested before each frame, so this stops on the first frame that reaches it and
    // runs none if it is already there. The context is checked as well because the facility may be
    // released on the way. A failed ASSERT returns from this helper alone, and the calling test
    // goes on.
    for (int i = 0; i < 20 && ctx() && ctx()->state != state; ++i) frame();
    ASSERT_NE(ctx(), nullptr);
    ASSERT_EQ(ctx()->state, state);
  }
  // Opens the facility and runs it into the top menu, the greeting (line 5) shown and closed.
  static void open_to_top_menu() {
    // A line for mode 1 is found on the first pick, so the greeting is message 5 whatever the tier
    // holds.
    gPick[1] = line(0, 5);
    fclCombineStart();
    ASSERT_NE(ctx(), nullptr);
    // The load node double loads nothing, so the image address is supplied by hand. It has to be
    // set before the load result is planted, because the sequence opens the message window with it
    // when it takes that result.
    ctx()->messageData = kMessageImage;
    run_to(kFclCombineWaitLoad);
    gFinish[kFclCombineLoadNodeId] = 0;
    run_to(kFclCombineWaitGreeting);
    gOpen = 0;
    run_to(kFclCombineWaitRoot);
  }
  static GuestAddress panel(int key) { return fclPanelStreamFind(ctx()->panelStream, key); }
};

TEST_F(FclCore, OpeningMakesTheContextTheThreeTasksAndTheStockSnapshot) {
  // The id 0 entry reserves slot 1, which the next line then empties. Semblans 30 and 41 thus sit
  // in slots 0 and 2, and the snapshot has to close the gap by putting them in its entries 0 and
  // 1.
  stock({30, 0, 41});
  datGameData().stock[1].flags = 0;  // an empty slot between the two
  KwlnTask* draw2 = fclCombineCreateTasks();
  ASSERT_NE(draw2, nullptr);
  EXPECT_EQ(qz_h2g(draw2), qz_h2g(kwlnTaskGetTaskByName("fclCombineDraw2")));
  // The call returns the last task made. The other two are reached through the parent links: draw2
  // leads to draw, draw to main, and main has no parent.
  KwlnTask* draw = qz_guest_ptr<KwlnTask>(draw2->parent);
  KwlnTask* main = qz_guest_ptr<KwlnTask>(draw->parent);
  EXPECT_STREQ(draw2->name, "fclCombineDraw2");
  EXPECT_EQ(draw2->priority, 4207u);
  EXPECT_STREQ(draw->name, "fclCombineDraw");
  EXPECT_EQ(draw->priority, 6326u);
  EXPECT_STREQ(main->name, "fclCombine");
  EXPECT_EQ(main->priority, 10u);
  EXPECT_EQ(main->parent, 0u);

  FclCombineContext* c = ctx();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->task, qz_h2g(main));
  EXPECT_EQ(c->state, kFclCombineBegin);
  EXPECT_EQ(fclCombineIsActive(), 1);
  EXPECT_EQ(fclCombine003d04b0(), 1);
  EXPECT_EQ(qz_guest_ptr<FclPanelStream>(c->panelStream)->owner, qz_h2g(c));
  EXPECT_EQ(c->stockSlots[0].semblan, qz_h2g(&datGameData().stock[0]));
  // Base rows are 14 bytes long and indexed by Semblan id, not by slot: id 30 gives offset 420 and
  // id 41 gives 574.
  EXPECT_EQ(c->stockSlots[0].baseRow, kBaseRows + 14 * 30);
  EXPECT_EQ(c->stockSlots[1].semblan, qz_h2g(&datGameData().stock[2]));
  EXPECT_EQ(c->stockSlots[1].baseRow, kBaseRows + 14 * 41);
  for (int i = 2; i < kFclCombineStockSlots; ++i) EXPECT_EQ(c->stockSlots[i].semblan, 0u) << i;

  // A second opening is refused and the running facility stays as it is.
  const GuestAddress seq = qz_guest_read32(kFclCombineSequenceWord);
  EXPECT_EQ(fclCombineCreateContext(), nullptr);
  EXPECT_EQ(fclCombineCreateTasks(), nullptr);
  fclCombineStart();
  EXPECT_EQ(qz_guest_read32(kFclCombineSequenceWord), seq);
  EXPECT_EQ(ctx(), c);

  // The load program's steps.
  const uint16_t kinds[] = {7, 2, 1, 3, 5, 6};
  for (int i = 0; i < kFclCombineLoadStepCount; ++i) EXPECT_EQ(sFclCombineLoadSteps[i].kind, kinds[i]) << i;
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(sFclCombineLoadSteps[0].name)), "fcl_combine.pak");
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(sFclCombineLoadSteps[3].name)), "facility/msg/msg_combine.bmd");
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(sFclCombineLoadSteps[5].name)), "battle/result/brp_base.bin");
  EXPECT_EQ(sFclCombineLoadSteps[1].name, 0u);
}

TEST_F(FclCore, LoadGreetingTopMenuAndLeavingReleaseEverythingInTheFrameAfterFinish) {
  // Any non-zero value will do: it is planted so that the zero found after the release shows that
  // the release cleared the word.
  qz_guest_write32(kFclCurrentPackResourceWord, 0x1234);
  open_to_top_menu();
  // The order matters here. The window is opened before the finished load node is released, and
  // the greeting is released before the root node (id 1) starts.
  const std::vector<std::string> opened = {"init 6",    "open " + std::to_string(kMessageImage), "~node 6",
                                           "request 5", "release",                                "init 1"};
  EXPECT_EQ(gEvents, opened);
  EXPECT_EQ(ctx()->loadNode, 0u);
  EXPECT_NE(ctx()->rootNode, 0u);
  EXPECT_GT(gUpdates, 0) << "the sequence steps the message window while no node owns it";
  // The root start brings in panels 4, 2 and 3.
  for (int key : {4, 2, 3}) {
    ASSERT_NE(panel(key), 0u) << key;
    EXPECT_EQ(qz_guest_ptr<FclPanel>(panel(key))->alpha0, 0) << key;
    EXPECT_EQ(qz_guest_ptr<FclPanel>(panel(key))->alpha1, 255) << key;
  }
  EXPECT_EQ(qz_guest_ptr<FclPanel>(panel(2))->x0, -200);
  // While a node drives the window itself the sequence leaves it alone.
  ctx()->flags |= kFclCombineNodeOwnsMessage;
  // The count is taken after the flag is set and compared after two whole frames, in which the
  // sequence would otherwise have stepped the window again.
  const int updates = gUpdates;
  frame(2);
  EXPECT_EQ(gUpdates, updates);
  ctx()->flags &= ~kFclCombineNodeOwnsMessage;

  // Leave: the root node finishes; the next frame takes the result and goes to Finish.
  gFinish[kFclCombineRootNodeId] = 6;
  // Leaving takes four frames from here. In the first the node writes its result, in the second
  // the sequence takes it and goes to Finish, in the third Finish is reported with the facility
  // still active, and in the fourth everything is released.
  frame();
  EXPECT_EQ(ctx()->state, kFclCombineWaitRoot);
  frame();
  EXPECT_EQ(ctx()->state, kFclCombineFinish);
  EXPECT_EQ(qz_guest_ptr<FclPanel>(panel(4))->alpha1, 0) << "panel 4 goes out with the result";
  frame();  // Finish reported
  EXPECT_EQ(fclCombine003d04b0(), 1);
  ASSERT_NE(kwlnTaskGetTaskByName("fclCombine"), nullptr);
  frame();  // released
  EXPECT_EQ(fclCombine003d04b0(), 0);
  EXPECT_EQ(fclCombineIsActive(), 0);
  EXPECT_EQ(qz_guest_read32(kFclCombineSequenceWord), 0u);
  EXPECT_EQ(qz_guest_read32(kFclCurrentPackResourceWord), 0u);
  EXPECT_EQ(gEvents.back(), "destroy");
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "~node 1"), 1) << "the finished root node was released";
  // The context is already gone at this point; the extra frames let the remaining tasks notice
  // that and end.
  frame(2);
  EXPECT_EQ(kwlnTaskGetTaskByName("fclCombine"), nullptr);
  EXPECT_EQ(kwlnTaskGetTaskByName("fclCombineDraw"), nullptr);
  EXPECT_EQ(kwlnTaskGetTaskByName("fclCombineDraw2"), nullptr);
}

TEST_F(FclCore, GreetingIsTheRecipeMessageOnlyWithSpreadsOpenAndACompleteRecipe) {
  struct Case {
    bool flag;
    std::vector<uint16_t> ids;
    bool line;
    std::vector<std::string> events;  // after opening the window
    int32_t next;
  };
  const Case cases[] = {
      {false, {103, 101, 100, 99}, true, {"request 5"}, kFclCombineWaitGreeting},
      {true, {103, 101, 100, 99}, true, {"request 12"}, kFclCombineWaitGreeting},
      {true, {103, 101, 100}, true, {"request 5"}, kFclCombineWaitGreeting},
      {true, {103, 101, 100}, false, {}, kFclCombineStartRoot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flag << " " << c.ids.size() << " " << c.line);
    // The previous case leaves its facility open, and an opening would be refused while it is. The
    // frame that follows lets the old tasks end before new ones are made under the same names.
    fclCombineDestroy();
    frame();  // the closed facility's tasks end
    gEvents.clear(), gShopCalls.clear(), gPick.clear();
    stock(c.ids);
    datSetFlag(520, 1);
    datSetFlag(kFclCombineSpreadFlag, c.flag);
    if (c.line) gPick[1] = line(0, 5);
    fclCombineStart();
    ASSERT_NE(ctx(), nullptr);
    run_to(kFclCombineWaitLoad);
    gFinish[kFclCombineLoadNodeId] = 0;
    // The run stops with the state at Greet but its work not yet done, so clearing the log here
    // and stepping one frame leaves just what the greeting itself does.
    run_to(kFclCombineGreet);
    gEvents.clear();
    frame();
    std::erase(gEvents, "~node 6");  // the finished load node goes in the same frame
    EXPECT_EQ(gEvents, c.events);
    EXPECT_EQ(ctx()->state, c.next);
    // The line lookup is skipped for the recipe message alone. In the last case the lookup does
    // run and logs its picks, although it finds nothing.
    EXPECT_EQ(gShopCalls.empty(), c.events == std::vector<std::string>{"request 12"}) << "the recipe skips the lines";
  }
}

TEST_F(FclCore, TopMenuResultsLeadToFusionSpreadAnnouncementAndTalk) {
  stock({30, 41});
  open_to_top_menu();

  // A spread is announced with its name first; the fusion node starts once the window closes.
  gEvents.clear();
  // Result 3 is also the fusion mode: it is stored in the context, selects the name "Pentagon
  // Spread" and is handed on to the fusion node. The name goes into string slot 0 before message
  // 13 is requested.
  gFinish[kFclCombineRootNodeId] = 3;
  run_to(kFclCombineWaitAnnouncement);
  EXPECT_EQ(ctx()->fusionMode, 3);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"string 0 Pentagon Spread", "request 13"}));
  // With the window still open, two frames must not start the fusion node; it starts once gOpen is
  // cleared below.
  frame(2);
  EXPECT_EQ(ctx()->spreadNode, 0u);
  gOpen = 0;
  run_to(kFclCombineWaitSpread);
  ASSERT_NE(ctx()->spreadNode, 0u);
  // The mode sits at +8 of the node's work. The init double writes nothing there, so the value
  // comes from the code that starts the node.
  EXPECT_EQ(qz_guest_read32(nmSeqNodeGetWork(ctx()->spreadNode) + 8), 3u);
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "release"), 0) << "the announcement is not released";

  // The fusion took Semblan 30: the next top menu sees the new stock.
  stock({41, 77});
  gFinish[kFclCombineSpreadNodeId] = 0;
  run_to(kFclCombineWaitRoot);
  // The snapshot is rebuilt on the way back to the top menu. Entry 0 moves from Semblan 30 to 41
  // and entry 1 to 77, whose row is at 14 * 77 = 1078.
  EXPECT_EQ(ctx()->stockSlots[0].baseRow, kBaseRows + 14 * 41);
  EXPECT_EQ(ctx()->stockSlots[1].baseRow, kBaseRows + 14 * 77);
  EXPECT_EQ(ctx()->spreadNode, 0u);

  // Normal fusion goes straight into the fusion node, without a message.
  gEvents.clear();
  gFinish[kFclCombineRootNodeId] = 0;
  run_to(kFclCombineWaitSpread);
  EXPECT_EQ(ctx()->fusionMode, 0);
  EXPECT_EQ(qz_guest_read32(nmSeqNodeGetWork(ctx()->spreadNode) + 8), 0u);
  // A find from the end limited to position 0 is a test for the prefix, so this counts requests
  // whatever their message number.
  EXPECT_EQ(std::count_if(gEvents.begin(), gEvents.end(), [](const std::string& e) { return e.rfind("request", 0) == 0; }),
            0);
  gFinish[kFclCombineSpreadNodeId] = 0;
  run_to(kFclCombineWaitRoot);

  // Talk pages: the help node with panel 7 in, then out with its result.
  gFinish[kFclCombineRootNodeId] = 5;
  run_to(kFclCombineWaitHelp);
  ASSERT_NE(ctx()->helpNode, 0u);
  ASSERT_NE(panel(7), 0u);
  EXPECT_EQ(qz_guest_ptr<FclPanel>(panel(7))->alpha1, 255);
  gFinish[kFclCombineHelpNodeId] = 0;
  run_to(kFclCombineWaitRoot);
  // Going out does not remove the panel at once: it can still be found by its key while it fades
  // towards alpha 0.
  EXPECT_EQ(qz_guest_ptr<FclPanel>(panel(7))->alpha1, 0);
  EXPECT_EQ(ctx()->helpNode, 0u);

  // Unknown results keep waiting.
  gFinish[kFclCombineRootNodeId] = 9;
  // The first of these frames lets the node write the result 9; the others give the sequence time
  // to see it and leave the state alone.
  frame(3);
  EXPECT_EQ(ctx()->state, kFclCombineWaitRoot);
}

TEST_F(FclCore, TheCloseCommandReleasesAtOnceAndTheTasksEndWithoutTouchingIt) {
  open_to_top_menu();
  gEvents.clear();
  fclCombineDestroy();
  EXPECT_EQ(qz_guest_read32(kFclCombineSequenceWord), 0u);
  // Closing by command does not wait for a frame: both entries are logged before another frame
  // runs, and the root node is released without having finished.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"destroy", "~node 1"})) << "the window, then the running root node";
  EXPECT_EQ(fclCombineGetContext(), nullptr);
  frame(3);
  EXPECT_EQ(kwlnTaskGetTaskByName("fclCombine"), nullptr);
  EXPECT_EQ(kwlnTaskGetTaskByName("fclCombineDraw2"), nullptr);
  fclCombineDestroy();  // closed already: nothing more
  EXPECT_EQ(qz_guest_read32(kFclCombineSequenceWord), 0u);
}

// Starting the top menu has already brought in panels 2, 3 and 4, so with the four started here
// seven panels are on screen. Some draw several entries, which makes eleven sprites in a frame.
TEST_F(FclCore, ScreenPanelsDrawTheirEntriesInTheirPass) {
  open_to_top_menu();
  fclCombinePlayScreenPanel(ctx(), 0, 0);
  fclCombinePlayScreenPanel(ctx(), 1, 0);
  fclCombinePlayScreenPanel(ctx(), 5, 0);
  fclCombinePlayScreenPanel(ctx(), 8, 0);
  // After four frames the ten-tick moves are still under way, so position and alpha are values in
  // between. The log is then cleared so that it holds the sprites of a single frame.
  frame(4);
  gDrawn.clear();
  frame();
  struct Want {
    int key, entry, dx, dy;
    float depth;
  };
  const Want want[] = {{0, 95, 0, 0, 100.0f}, {0, 25, 0, 0, 100.0f}, {1, 96, 0, 0, 0.0f},    {2, 0, 0, 0, 0.0f},
                       {3, 1, 0, 0, 0.0f},    {4, 9, 498, 412, 0.0f}, {4, 10, 567, 412, 0.0f}, {5, 8, 357, 415, 0.0f},
                       {5, 9, 498, 412, 0.0f}, {5, 10, 567, 412, 0.0f}, {8, 10, 563, 409, 0.0f}};
  ASSERT_EQ(gDrawn.size(), std::size(want));
  for (const Want& w : want) {
    const FclPanel* p = qz_guest_ptr<FclPanel>(panel(w.key));
    // The entry number does not identify a sprite, because entries 9 and 10 are used by more than
    // one panel. The position is compared too, as an offset from where the panel is now, since it
    // may still be sliding.
    const auto it = std::find_if(gDrawn.begin(), gDrawn.end(), [&](const CampD8Sprite& s) {
      return s.frame == w.entry && s.x == static_cast<float>(p->x + w.dx) && s.y == static_cast<float>(p->y + w.dy);
    });
    ASSERT_NE(it, gDrawn.end()) << w.key << " " << w.entry;
    EXPECT_EQ(it->depth, w.depth) << w.key << " " << w.entry;
    EXPECT_EQ(it->fade, 255 - p->alpha) << w.key << " " << w.entry;
    // The scale has 12 fraction bits, so 2.5 * 4096 = 10240. Just entry 95 is enlarged; the others
    // keep the 0 of a fresh sprite record.
    EXPECT_EQ(it->scaleX, w.entry == 95 ? 10240 : 0) << "2.5 in 4.12 fixed point";
    EXPECT_EQ(it->scaleY, w.entry == 95 ? 10240 : 0);
  }
  EXPECT_EQ(ctx()->flags & kFclCombineFrontPass, 0u);
}

TEST_F(FclCore, TheDescriptorsReachTheNodeBodiesAtTheirGuestAddresses) {
  // These replace the callbacks SetUp planted, in the order init, destroy, update, draw. The loop
  // below rewrites those four words and leaves each descriptor's work size and name as they were.
  const GuestAddress bodies[][4] = {{0x3D26C0, 0x3D2710, 0x3D2740, 0x3D2C00},
                                    {0x3D2D80, 0x3D2DD0, 0x3D2E00, 0x3D2EF0},
                                    {0x3D3CA0, 0x3D3CD0, 0x3D3D20, 0x3D4C80},
                                    {0x3D4F30, 0x3D4F90, 0x3D4FF0, 0x3D53E0}};
  const GuestAddress descs[] = {kFclCombineLoadNodeDesc, kFclCombineRootNodeDesc, kFclCombineSpreadNodeDesc,
                                kFclCombineHelpNodeDesc};
  for (int n = 0; n < 4; ++n)
    for (int k = 0; k < 4; ++k) qz_guest_write32(descs[n] + 4 * k, bodies[n][k]);
  // A context without tasks has no sequence running, so the nodes start when the test asks and no
  // frame changes their work before it is read.
  ASSERT_NE(fclCombineCreateContext(), nullptr);
  // The spread node's start reaches its Init: the work holds state 1 and the mode (the load and
  // root nodes have tests of their own).
  EXPECT_NE(fclCombineSpreadNodeStart(ctx(), 1), 0u);
  ASSERT_NE(ctx()->spreadNode, 0u);
  const GuestAddress spread = nmSeqNodeGetWork(ctx()->spreadNode);
  ASSERT_NE(spread, 0u);
  EXPECT_EQ(qz_guest_read32(spread + 4), 1u);
  EXPECT_EQ(qz_guest_read32(spread + 8), 1u);
  // The help node's start reaches its Init: the work holds state 1 and the topic row menu.
  EXPECT_NE(fclCombineHelpNodeStart(ctx()), 0u);
  ASSERT_NE(ctx()->helpNode, 0u);
  const GuestAddress help = nmSeqNodeGetWork(ctx()->helpNode);
  ASSERT_NE(help, 0u);
  EXPECT_EQ(qz_guest_read32(help + 4), 1u);
  EXPECT_NE(qz_guest_read32(help + 8), 0u);
  // The probe is opened after both starts, so it covers just what the release of the two nodes
  // reaches.
  qzpc_pending_probe_begin();
  fclCombineDestroy();
  EXPECT_FALSE(qzpc_pending_probe_end()) << "the nodes' Destroy bodies are all built";
}

// Names exist for modes 2 to 4. Modes 0 and 1 and the value past the end give address 0, so a
// caller has to check for 0 before converting the result to a host pointer.
TEST_F(FclCore, SpreadNamesByMode) {
  EXPECT_EQ(fclCombineGetSpreadName(0), 0u);
  EXPECT_EQ(fclCombineGetSpreadName(1), 0u);
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(fclCombineGetSpreadName(2))), "Cross Spread");
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(fclCombineGetSpreadName(3))), "Pentagon Spread");
  EXPECT_STREQ(static_cast<const char*>(qz_g2h(fclCombineGetSpreadName(4))), "Hexagon Spread");
  EXPECT_EQ(fclCombineGetSpreadName(5), 0u);
}

// ---- Screen panels ----

TEST_F(FclCore, ScreenPanelsStartFromTheirRecordsAndOutKeepsTheCurrentAlpha) {
  // No tasks exist here, so no frame moves the panels and the values read below are exactly those
  // each play call wrote.
  ASSERT_NE(fclCombineCreateContext(), nullptr);
  FclCombineContext* c = ctx();
  fclCombinePlayScreenPanel(c, 2, 0);
  fclCombinePlayScreenPanel(c, 3, 0);
  fclCombinePlayScreenPanel(c, 0, 2);
  EXPECT_EQ(*qz_guest_ptr<uint16_t>(qz_guest_ptr<FclPanelStream>(c->panelStream)->list + kNmListCount), 0u)
      << "types 2 and 3 and other directions start nothing";
  fclCombinePlayScreenPanel(c, 10, 0);
  ASSERT_NE(panel(2), 0u);
  ASSERT_NE(panel(3), 0u);
  struct Want {
    int key;
    int16_t x, x1, alpha, alpha1, duration;
  };
  EXPECT_EQ(qz_guest_ptr<FclPanel>(panel(3))->x, 100);
  fclCombinePlayScreenPanel(c, 1, 0);
  fclCombinePlayScreenPanel(c, 9, 0);
  // Each row gives the start and end of a move. Panel 1, for example, slides from x 32 to 0 while
  // its alpha goes from 0 to 255, over a duration of 10. Type 10 is the exception to one panel per
  // type: it starts panels 2 and 3 together.
  const Want in[] = {{1, 32, 0, 0, 255, 10}, {2, -200, 0, 0, 255, 10}, {3, 100, 0, 0, 255, 10}, {9, 200, 0, 0, 255, 10}};
  for (const Want& w : in) {
    const FclPanel* p = qz_guest_ptr<FclPanel>(panel(w.key));
    EXPECT_EQ(p->x, w.x) << w.key;
    EXPECT_EQ(p->x1, w.x1) << w.key;
    EXPECT_EQ(p->alpha, w.alpha) << w.key;
    EXPECT_EQ(p->alpha1, w.alpha1) << w.key;
    EXPECT_EQ(p->duration, w.duration) << w.key;
    EXPECT_EQ(p->state, kFclPanelWaiting) << w.key;
  }
  // Out from a half-way alpha: the alpha is kept as the start; keys 3 and 4 to 9 slide too.
  qz_guest_ptr<FclPanel>(panel(9))->alpha = 120;
  qz_guest_ptr<FclPanel>(panel(3))->alpha = 60;
  fclCombinePlayScreenPanel(c, 9, 1);
  fclCombinePlayScreenPanel(c, 10, 1);
  // The alpha column is now compared with the start of the fade, not with the current alpha. Panel
  // 9 fades from the 120 planted above to 0. Its x still stood at 200, yet the way out starts at
  // 0, so the position comes from the record and just the alpha carries over.
  const Want out[] = {{9, 0, -30, 120, 0, 4}, {3, 0, 100, 60, 0, 5}, {2, 0, 0, 0, 0, 5}};
  for (const Want& w : out) {
    const FclPanel* p = qz_guest_ptr<FclPanel>(panel(w.key));
    EXPECT_EQ(p->x, w.x) << w.key;
    EXPECT_EQ(p->x1, w.x1) << w.key;
    EXPECT_EQ(p->alpha0, w.alpha) << w.key;
    EXPECT_EQ(p->alpha1, w.alpha1) << w.key;
    EXPECT_EQ(p->duration, w.duration) << w.key;
  }
  // An in while the panel shows restarts it from the record's start.
  fclCombinePlayScreenPanel(c, 9, 0);
  EXPECT_EQ(qz_guest_ptr<FclPanel>(panel(9))->alpha, 0);
  EXPECT_EQ(qz_guest_ptr<FclPanel>(panel(9))->x, 200);
  // The four are panels 1, 2, 3 and 9. Panel 9 was played three times and still counts once,
  // because playing a key that is present reuses its panel.
  EXPECT_EQ(*qz_guest_ptr<uint16_t>(qz_guest_ptr<FclPanelStream>(c->panelStream)->list + kNmListCount), 4u)
      << "one panel per key";
}

// ---- Shopkeeper lines ----

TEST_F(FclCore, EntryAndTalkLinesComeFromTheDatedLineThenTheTierThenAnyLine) {
  *qz_guest_ptr<int16_t>(kTierRow + 12) = 40;  // the rank's entry line
  *qz_guest_ptr<int16_t>(kTierRow + 14) = -1;  // no talk line
  struct Case {
    int32_t type;
    bool talk;
    GuestAddress mode1, mode0;
    bool tier;
    int32_t want;
    std::vector<std::string> calls;
    int draws;
  };
  // Message numbers 7, 8 and the tier's 40 all differ, so the result alone shows which source
  // supplied the line. The silent line checks that a pick ends the search even when it says
  // nothing: -1 comes back and mode 0 is not tried.
  const GuestAddress a = line(0, 7), b = line(1, 8), silent = line(2, -1);
  const Case cases[] = {
      {0, false, a, b, true, 7, {"pick 20 1"}, 1},                              // dated line wins, tier unread
      {0, false, 0, b, true, 40, {"pick 20 1", "tier 0 15"}, 0},               // tier entry line
      {4, false, 0, b, true, 40, {"pick 20 1", "tier 0 3"}, 0},                // link 3 for the antique shop
      {0, true, 0, b, true, 8, {"pick 12 1", "tier 0 15", "pick 12 0"}, 1},   // no talk tier line: any line
      {7, false, 0, b, true, 8, {"pick 20 1", "pick 20 0"}, 1},                // no tier for the fusion facility
      {4, false, 0, 0, false, -1, {"pick 20 1", "tier 0 3", "pick 20 0"}, 0},  // nothing
      {7, false, silent, b, false, -1, {"pick 20 1"}, 1},                      // a line that says nothing
      {9, false, a, b, false, -1, {}, 0},                                       // not a facility type
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.talk << " " << c.want);
    gShopCalls.clear(), gPick.clear();
    if (c.mode1) gPick[1] = c.mode1;
    if (c.mode0) gPick[0] = c.mode0;
    gTier = c.tier ? kTierRow : 0;
    // Three numbers are drawn in advance, then the same seed is set again. The next number after
    // the call shows how many the call used: after one draw it equals reference[1], after none
    // reference[0].
    qzsg_SgpRandomSeed(99);
    std::vector<uint32_t> reference;
    for (int i = 0; i < 3; ++i) reference.push_back(qzsg_SgpRandom());
    qzsg_SgpRandomSeed(99);
    EXPECT_EQ(c.talk ? FUN_003f0ac0(c.type) : FUN_003f0830(c.type), c.want);
    EXPECT_EQ(gShopCalls, c.calls);
    EXPECT_EQ(qzsg_SgpRandom(), reference[c.draws]) << "one draw per line picked";
  }
}

TEST_F(FclCore, TheEpilogueReadsTheSecondSetOfDefinitions) {
  // The second set starts nine rows in, so type 7 reads row 16. Its line data is moved by 0x100 to
  // make the set visible in the log: 256 + 20 = 276. With no line planted for mode 1, mode 0 is
  // asked next and gives message 3.
  qz_guest_write32(kDefinitions + 36 * (7 + 9) + 32, kLineData + 0x100);
  gPick[0] = line(0, 3);
  datSetScenarioMode(1);
  EXPECT_EQ(FUN_003f0830(7), 3);
  datSetScenarioMode(0);
  EXPECT_EQ(gShopCalls, (std::vector<std::string>{"pick 276 1", "pick 276 0"}));
}

// ---- Background manager ----

std::vector<int> gHandlerCalls;
// How many calls the second handler still turns down. The decrement comes after the comparison, so
// a value of 3 gives three refusals and the fourth call is accepted.
int gSecondRefusals = 0;
int32_t first_handler(uint32_t, uint32_t) {
  gHandlerCalls.push_back(1);
  return 1;
}
int32_t second_handler(uint32_t, uint32_t) {
  gHandlerCalls.push_back(2);
  return gSecondRefusals-- > 0 ? 0 : 1;
}

TEST_F(FclCore, ABackgroundLayoutInstallsItsTracksAndStartsThemUntilEachHasStarted) {
  constexpr GuestAddress kManager = kData + 0x5000, kLayout = kData + 0x5100, kTracks = kData + 0x5200;
  const GuestAddress list = nmListAllocContext(0, 0, 0, 0);
  ASSERT_NE(list, 0u);
  // The low two bits hold the manager's state, here 1. The extra bit 0x10 is there to show that a
  // change of state leaves the other bits alone.
  qz_guest_write32(kManager + 0, 0x11);
  qz_guest_write32(kManager + 8, list);
  // The layout holds the address of its track table at +8 and the number of tracks at +12. Tracks
  // are 28 bytes long, with the extra size at +8 and the handler at +16.
  qz_guest_write32(kLayout + 8, kTracks);
  qz_guest_write32(kLayout + 12, 3);
  // Track 0: a handler, no extra; track 1: no handler, 12 extra bytes; track 2: the refusing handler.
  qz_guest_write32(kTracks + 16, qz_fn_h2g_sig(reinterpret_cast<const void*>(first_handler), "iii"));
  qz_guest_write32(kTracks + 28 + 8, 12);
  qz_guest_write32(kTracks + 56 + 16, qz_fn_h2g_sig(reinterpret_cast<const void*>(second_handler), "iii"));

  fclShopMiscBgManagerSetLayout(kManager, kLayout);
  EXPECT_EQ(qz_guest_read32(kManager + 16), kLayout);
  std::vector<GuestAddress> payloads;
  for (GuestAddress n = qz_guest_read32(list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext)) {
    EXPECT_EQ(qz_guest_read32(n + kNmNodeId), payloads.size() + 1) << "key = count + 1";
    payloads.push_back(qz_guest_read32(n + kNmNodeData));
  }
  ASSERT_EQ(payloads.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(qz_guest_read32(payloads[i] + 8), kTracks + 28 * i) << i;
  EXPECT_EQ(qz_guest_read32(payloads[0] + 12), 0u);
  // The extra bytes directly follow the payload's 16-byte head, and +12 holds their address. A
  // track that asks for none has 0 there.
  EXPECT_EQ(qz_guest_read32(payloads[1] + 12), payloads[1] + 16);

  gHandlerCalls.clear();
  gSecondRefusals = 3;
  for (int call = 1; call <= 3; ++call) {
    EXPECT_EQ(FUN_004014e0(kManager), 0) << call;
    EXPECT_EQ(qz_guest_read32(kManager) & 3, 1u) << call;
  }
  EXPECT_EQ(FUN_004014e0(kManager), 1);
  // The first handler accepts on the first call and is not called again, while the second is
  // retried on each call until it accepts, four times in all. The track without a handler does not
  // hold up the start.
  EXPECT_EQ(gHandlerCalls, (std::vector<int>{1, 2, 2, 2, 2}));
  EXPECT_EQ(qz_guest_read32(kManager), 0x12u) << "state 2, the other bits kept";
  EXPECT_EQ(qz_guest_read32(payloads[2]) & 4, 4u);

  // A layout without tracks adds nothing.
  qz_guest_write32(kLayout + 12, 0);
  fclShopMiscBgManagerSetLayout(kManager, kLayout);
  // The three entries from the first layout are still there: setting a layout adds to the list
  // without emptying it.
  EXPECT_EQ(*qz_guest_ptr<uint16_t>(list + kNmListCount), 3u);
  nmListDestroyContext(list);
}

}  // namespace
