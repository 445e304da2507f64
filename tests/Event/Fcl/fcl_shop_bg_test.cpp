// The shop background manager: tracks dispatched frame by frame to recording rows, cue changes
// held by busy rows, the five draw layers, the node kind and the shop's cue request and query.
#include "Event/Fcl/fcl_shop_bg.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Event/Fcl/fcl_core.h"
#include "Event/Fcl/fcl_shop.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "fcl_fixture.h"
#include "platform/runtime/registry.h"

namespace {

// Guest memory plan: the definitions take 4 * 28 = 0x70 bytes from +0x200, and the events start at
// +0x400. SetUp clears 0x1000 bytes from kData, so a track that a test doesn't fill reads as a
// null address with count 0.
constexpr GuestAddress kData = 0x1C00000;
constexpr GuestAddress kLayout = kData, kTracks = kData + 0x100, kDefs = kData + 0x200, kEvents = kData + 0x400;
constexpr int kRows = 4;

using Log = std::vector<std::string>;
Log sLog;
// The last answer is never removed, so it repeats: {0, 0, 1} gives 0, 0, 1, 1 and so on. A row
// without a script answers 1.
std::map<int, std::vector<int32_t>> sAnswers;  // per row: advance results without an event, in turn
std::vector<int> sAsserts;

// A row doesn't carry its index, so it is worked out from where its definition lies in the kDefs
// array: kDefs + 56 gives 56 / 28 = 2. This holds only for rows built from that array.
int row_index(GuestAddress row) {
  return static_cast<int>((qz_guest_ptr<FclShopBgRow>(row)->definition - kDefs) / sizeof(FclShopBgRowDef));
}
// One handler serves two calls: with an event it logs the row, the kind and the two low flag bits
// as they stand at dispatch; with a null event it is the frame's advance and takes the next
// scripted answer. Advances aren't logged, so sLog holds just events and draws.
int32_t rec_advance(GuestAddress, GuestAddress row, GuestAddress event) {
  const int r = row_index(row);
  if (event) {
    const auto* e = qz_guest_ptr<FclShopBgEvent>(event);
    sLog.push_back("event " + std::to_string(r) + " " + std::to_string(e->kind) + " flags " +
                   std::to_string(qz_guest_ptr<FclShopBgRow>(row)->flags & 3));
    return 0;  // ignored
  }
  auto& a = sAnswers[r];
  if (a.empty()) return 1;
  const int32_t v = a.front();
  if (a.size() > 1) a.erase(a.begin());
  return v;
}
int32_t rec_draw(GuestAddress, GuestAddress row) {
  sLog.push_back("draw " + std::to_string(row_index(row)));
  return 0;
}

class ShopBg : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    std::memset(qz_g2h(kData), 0, 0x1000);
    sLog.clear();
    sAnswers.clear();
    sAsserts.clear();
    Q_AssertObserve([](const char*, int line) { sAsserts.push_back(line); });
    // A signature string has one letter for the result and one for each parameter, so it must
    // change along with the recorder's parameter list.
    const GuestAddress adv = qz_fn_h2g_sig(reinterpret_cast<const void*>(rec_advance), "iiii");
    const GuestAddress draw = qz_fn_h2g_sig(reinterpret_cast<const void*>(rec_draw), "iii");
    // Row i draws in layer i (row 3: layer 4); row 1 has no draw handler.
    for (int i = 0; i < kRows; ++i) {
      // 28 is the size of a definition; row_index divides by sizeof(FclShopBgRowDef), so the two
      // must agree.
      auto* d = qz_guest_ptr<FclShopBgRowDef>(kDefs + 28 * i);
      d->advance = adv;
      d->draw = i == 1 ? 0 : draw;
      // Work sizes are 0, 8, 16 and 24 bytes, so row 0 covers the case of a row with no work area.
      d->workSize = 8 * i;
      d->layer = i == 3 ? 4 : i;
    }
    *qz_guest_ptr<FclShopBgLayout>(kLayout) = {kTracks, 3, kDefs, kRows};
    m = fclShopMiscBgManagerCreate();
    ASSERT_NE(m, 0u);
    // The layout has to be in place before FUN_004014e0, since the rows that the tests read come
    // from its definitions.
    fclShopMiscBgManagerSetLayout(m, kLayout);
    ASSERT_EQ(FUN_004014e0(m), 1);
  }
  void TearDown() override {
    // Tests that destroy the manager themselves set m to 0, which the destroy call ignores.
    fclShopMiscBgManagerDestroy(m);
    Q_AssertObserve(nullptr);
    Guest::TearDown();
  }
  // Track t: events {frame, row, kind}.
  static void track(int t, std::vector<FclShopBgEvent> events) {
    // A track has 0x100 bytes, room for 32 events of 8 bytes; a longer list would run into the
    // next track's events. The callers list events by rising frame.
    const GuestAddress at = kEvents + 0x100 * t;
    for (size_t i = 0; i < events.size(); ++i) *qz_guest_ptr<FclShopBgEvent>(at + 8 * i) = events[i];
    *qz_guest_ptr<FclShopBgTrack>(kTracks + 8 * t) = {events.empty() ? 0 : at, static_cast<int32_t>(events.size())};
  }
  FclShopBgManager& mgr() const { return *qz_guest_ptr<FclShopBgManager>(m); }
  // Walks i links from the list head without a null check, so i must stay below kRows. List order
  // matches definition order.
  FclShopBgRow& row(int i) const {
    GuestAddress n = qz_guest_read32(mgr().rows + kNmListHead);
    for (int k = 0; k < i; ++k) n = qz_guest_read32(n + kNmNodeNext);
    return *qz_guest_ptr<FclShopBgRow>(qz_guest_read32(n + kNmNodeData));
  }
  void update(int n = 1) const {
    for (int i = 0; i < n; ++i) fclShopMiscBgManagerUpdate(m);
  }
  // Calls the tasks' update functions directly, without running the scheduler, so a test decides
  // when drawing happens. The manager's node layer isn't covered and needs its own call.
  static void draw_all() {
    for (const char* name : {"fclShopDrawBGLow", "fclShopDrawBGHighLow", "fclShopDrawBGHighTop"}) {
      KwlnTask* t = kwlnTaskGetTaskByName(name);
      ASSERT_NE(t, nullptr) << name;
      qz_fn_call_target<GuestAddress(KwlnTask*)>(t->update, qz_fn_sig_parse("ip"))(t);
    }
  }
  GuestAddress m = 0;
};

TEST_F(ShopBg, CreationAndPreparationLeaveAStoppedManagerWithItsDrawTasks) {
  EXPECT_EQ(mgr().flags, kFclShopBgCueRunning);
  EXPECT_EQ(mgr().requestedCue, -1);
  EXPECT_EQ(mgr().currentTrack, 0);
  EXPECT_EQ(mgr().layout, kLayout);
  EXPECT_EQ(nmListGetUserData(mgr().rows), m) << "the manager is the row list's extra area";
  const KwlnTask* low = kwlnTaskGetTaskByName("fclShopDrawBGLow");
  const KwlnTask* high_low = kwlnTaskGetTaskByName("fclShopDrawBGHighLow");
  const KwlnTask* top = kwlnTaskGetTaskByName("fclShopDrawBGHighTop");
  ASSERT_TRUE(low && high_low && top);
  EXPECT_EQ(mgr().lowTask, qz_h2g(low));
  // The gaps between the priorities leave room for other tasks: the destroy test puts one at 6324,
  // between the first two.
  EXPECT_EQ((std::vector<uint32_t>{low->priority, high_low->priority, top->priority}),
            (std::vector<uint32_t>{6323, 6325, 6327}));
  EXPECT_EQ(high_low->parent, qz_h2g(low));
  EXPECT_EQ(top->parent, qz_h2g(high_low));
  EXPECT_EQ(low->work, m);
  // The work area follows directly after the 16-byte row record; a row whose work size is 0 gets a
  // null pointer instead.
  EXPECT_EQ(row(2).work, qz_h2g(&row(2)) + 16);
  EXPECT_EQ(row(0).work, 0u);
}

TEST_F(ShopBg, NothingMovesOrDrawsBeforeTheFirstRequestWhichPlaysTrackZeroWhateverTheCue) {
  track(0, {{0, 0, 1}, {2, 2, 1}});
  track(2, {{0, 1, 1}});
  // Row 3 is made active by hand, so the empty log shows that the stopped manager holds it back,
  // not that the row was inactive.
  row(3).flags = kFclShopBgRowActive;
  update(3);
  draw_all();
  fclShopMiscBgManagerDrawNodeLayer(m);
  EXPECT_EQ(mgr().frame, 0);
  EXPECT_EQ(row(0).frames, 0);
  EXPECT_TRUE(sLog.empty());

  // Track 2 has a frame-0 event for row 1, but it never shows up in the log: the first request
  // starts the manager on track 0, and currentTrack is still 0 at the end.
  fclShopMiscBgManagerSetTarget(m, 2);
  EXPECT_EQ(mgr().flags, kFclShopBgStarted | kFclShopBgCueRunning) << "no pending change while stopped";
  EXPECT_EQ(fclShopMiscBgManagerIsCueRunning(m), 2);
  fclShopMiscBgManagerSetTarget(m, 2);
  EXPECT_EQ(mgr().flags, kFclShopBgStarted | kFclShopBgCueRunning) << "the same cue again changes nothing";
  update();
  EXPECT_EQ(sLog, (Log{"event 0 1 flags 3"}));
  // These updates handle frames 1 and 2. The event on frame 2 is the track's last, so the running
  // flag drops there and the frame counter ends at 3.
  update(2);
  EXPECT_EQ(sLog, (Log{"event 0 1 flags 3", "event 2 1 flags 3"}));
  EXPECT_EQ(fclShopMiscBgManagerIsCueRunning(m), 0) << "every event reached";
  EXPECT_EQ(mgr().frame, 3);
  EXPECT_EQ(row(1).frames, 3) << "inactive rows count too";
  EXPECT_EQ(mgr().currentTrack, 0);
}

TEST_F(ShopBg, EventsOnOneFrameGoInTableOrderAndKindTwoStopsAnActiveRowFirst) {
  // Row 0 activated by kind 2 (inactive), then stopped by kind 2 (active), then activated again.
  track(0, {{0, 0, 2}, {0, 0, 2}, {0, 0, 7}, {1, 1, 2}, {1, 2, 5}});
  // For row 0 the first event finds it inactive and sets both bits (3), the second finds it active
  // and clears them before the handler runs (0), and kind 7 sets them again (3). The default
  // answer 1 then clears the fresh bit.
  fclShopMiscBgManagerSetTarget(m, 0);
  update();
  EXPECT_EQ(sLog, (Log{"event 0 2 flags 3", "event 0 2 flags 0", "event 0 7 flags 3"}));
  EXPECT_EQ(row(0).flags & 3, kFclShopBgRowActive) << "the frame's advance settled it";
  sLog.clear();
  update();
  EXPECT_EQ(sLog, (Log{"event 1 2 flags 3", "event 2 5 flags 3"}));
}

TEST_F(ShopBg, AdvanceResultsFinishSettleOrHoldTheCueChange) {
  track(0, {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}});
  track(1, {{0, 3, 1}});
  sAnswers[0] = {2};        // finished: inactive, neither advanced nor drawn again
  sAnswers[1] = {7};        // any other value changes nothing
  sAnswers[2] = {0, 0, 1};  // busy twice, then settled
  fclShopMiscBgManagerSetTarget(m, 0);
  update();
  EXPECT_EQ(row(0).flags & 3, kFclShopBgRowFresh) << "finished: only the active bit goes";
  EXPECT_EQ(row(1).flags & 3, 3u);
  EXPECT_EQ(row(2).flags & 3, 3u);

  // With the manager already started, a different cue is only marked as pending; an update carries
  // it out once no row answers 0.
  fclShopMiscBgManagerSetTarget(m, 1);
  EXPECT_EQ(mgr().flags & kFclShopBgChangePending, kFclShopBgChangePending);
  update();  // row 2 still busy
  EXPECT_EQ(mgr().currentTrack, 0);
  EXPECT_EQ(mgr().frame, 2);
  // Row 1 still answers 7 and keeps both bits, yet the change goes through: it is the answer 0
  // that holds a change, not the fresh bit.
  update();  // row 2 settles: the change happens, the new track starts at frame 0
  EXPECT_EQ(mgr().currentTrack, 1);
  EXPECT_EQ(mgr().frame, 0);
  EXPECT_EQ(mgr().flags, kFclShopBgStarted | kFclShopBgCueRunning);
  EXPECT_EQ(row(2).flags & 3, kFclShopBgRowActive);
  EXPECT_TRUE(sLog.size() == 3) << "the new track's frame-0 event waits for the next update";
  update();
  EXPECT_EQ(sLog.back(), "event 3 1 flags 3");

  sLog.clear();
  // Row 2 was started by the old track and still draws, so a cue change doesn't stop the rows
  // already active.
  draw_all();
  fclShopMiscBgManagerDrawNodeLayer(m);
  EXPECT_EQ(sLog, (Log{"draw 2", "draw 3"})) << "row 0 finished, row 1 has no draw handler";
}

TEST_F(ShopBg, EachLayerIsDrawnByItsOwnPass) {
  track(0, {{0, 0, 1}, {0, 2, 1}, {0, 3, 1}});
  fclShopMiscBgManagerSetTarget(m, 0);
  update();
  const char* names[] = {"fclShopDrawBGLow", "fclShopDrawBGHighLow", "fclShopDrawBGHighTop"};
  const Log want[] = {{"draw 0"}, {"draw 2"}, {"draw 3"}};
  for (int i = 0; i < 3; ++i) {
    sLog.clear();
    KwlnTask* t = kwlnTaskGetTaskByName(names[i]);
    EXPECT_EQ(qz_fn_call_target<GuestAddress(KwlnTask*)>(t->update, qz_fn_sig_parse("ip"))(t), 0u);
    EXPECT_EQ(sLog, want[i]) << names[i];
  }
  // Layer 3 belongs to the shop's node drawing; make row 2 a layer-3 row.
  qz_guest_ptr<FclShopBgRowDef>(kDefs + 56)->layer = 3;
  // The layer is read from the definition at draw time, so changing it after the rows were built
  // takes effect at once.
  sLog.clear();
  fclShopMiscBgManagerDrawNodeLayer(m);
  EXPECT_EQ(sLog, (Log{"draw 2"}));
}

TEST_F(ShopBg, CountersSaturateAndAnEmptyTrackEndsAtOnce) {
  track(0, {});
  fclShopMiscBgManagerSetTarget(m, 0);
  // One step below the limit: the first update reaches it and the second must leave it there. Row
  // 1 starts at the limit, while row 0 counts normally to 2.
  mgr().frame = kFclShopBgFrameLimit - 1;
  row(1).frames = kFclShopBgFrameLimit;
  update();
  EXPECT_EQ(fclShopMiscBgManagerIsCueRunning(m), 0);
  update();
  EXPECT_EQ(mgr().frame, kFclShopBgFrameLimit);
  EXPECT_EQ(row(1).frames, kFclShopBgFrameLimit);
  EXPECT_EQ(row(0).frames, 2);
}

TEST_F(ShopBg, ARowWithoutAnAdvanceBodyIsReported) {
  // The handler is looked up in the definition at each call, so clearing it after SetUp is enough.
  // The event is needed too: it activates row 0, and an inactive row isn't advanced.
  qz_guest_ptr<FclShopBgRowDef>(kDefs)->advance = 0;
  track(0, {{0, 0, 1}});
  fclShopMiscBgManagerSetTarget(m, 0);
  update();
  EXPECT_EQ(sAsserts, (std::vector<int>{6442, 6442})) << "the event and the frame's advance";
}

TEST_F(ShopBg, DestroyEndsTheDrawTasksWithTheirDescendants) {
  KwlnTask* low = kwlnTaskGetTaskByName("fclShopDrawBGLow");
  // A child of the low task that the manager didn't create, to show that ending reaches other
  // descendants as well.
  KwlnTask* anim = kwlnTaskCreate(low, "H_DrawMaestro", 6324, nullptr, nullptr, nullptr);
  ASSERT_NE(anim, nullptr);
  fclShopMiscBgManagerDestroy(m);
  m = 0;
  // Destroying marks the tasks as ending; they can still be found and read here.
  EXPECT_EQ(kwlnTaskGetState(low), static_cast<int>(kKwlnTaskEnding));
  EXPECT_EQ(kwlnTaskGetState(kwlnTaskGetTaskByName("fclShopDrawBGHighTop")), static_cast<int>(kKwlnTaskEnding));
  EXPECT_EQ(kwlnTaskGetState(anim), static_cast<int>(kKwlnTaskEnding));
  fclShopMiscBgManagerDestroy(0);  // ignored
}

// ---- The node and the shop's cue request ----

TEST_F(ShopBg, TheNodeOwnsAManagerAndTheShopRequestsCuesThroughIt) {
  // The node's template is filled in by hand before the node starts, so that the sequence calls
  // below reach the four node functions.
  constexpr GuestAddress kDescriptor = 0x6A75E0;
  std::memset(qz_g2h(kDescriptor), 0, kNmSeqTemplateSize);
  qz_guest_write32(kDescriptor + kNmSeqTplCreate,
                   qz_fn_h2g_sig(reinterpret_cast<const void*>(fclShopBgNodeInit), "ipp"));
  qz_guest_write32(kDescriptor + kNmSeqTplDestroy,
                   qz_fn_h2g_sig(reinterpret_cast<const void*>(fclShopBgNodeDestroy), "ipp"));
  qz_guest_write32(kDescriptor + kNmSeqTplUpdate,
                   qz_fn_h2g_sig(reinterpret_cast<const void*>(fclShopBgNodeUpdate), "ipp"));
  qz_guest_write32(kDescriptor + kNmSeqTplDraw, qz_fn_h2g_sig(reinterpret_cast<const void*>(fclShopBgNodeDraw), "ipp"));
  qz_guest_write32(kDescriptor + kNmSeqTplWorkSize, 12);
  std::strcpy(qz_guest_ptr<char>(kDescriptor + kNmSeqTplName), "bg");
  fclShopMiscBgManagerDestroy(m);
  m = 0;

  for (int32_t type : {kFclShopDrugstore, kFclShopElevatorGirl}) {
    SCOPED_TRACE(type);
    qz_guest_write32(kFclShopContextWord, 0);
    EXPECT_EQ(fclShopIsBgCueRunning(), 0) << "no shop";
    const GuestAddress seq = fclShopCreateContext(type);
    ASSERT_NE(seq, 0u);
    FclShopContext& shop = *fclShopRecord();
    EXPECT_EQ(fclShopIsBgCueRunning(), 0) << "no background node";
    fclShopRequestBgCue(&shop, 0);  // no background: nothing
    // Must come before nmSeqUpdate, which would otherwise run the shop's own state as well as the
    // background node.
    shop.state = 0;                 // the sequence stays out of the way
    fclShopBgNodeStart(&shop);
    // Starting the node doesn't create the manager yet; that happens in this update, so the
    // manager can't be fetched earlier.
    nmSeqUpdate(seq);  // the node starts and its manager is created
    const GuestAddress manager = fclShopBgNodeManager(shop.bgNode);
    ASSERT_NE(manager, 0u);
    auto& bm = *qz_guest_ptr<FclShopBgManager>(manager);
    EXPECT_EQ(bm.owner, type);
    fclShopMiscBgManagerSetLayout(manager, kLayout);
    ASSERT_EQ(FUN_004014e0(manager), 1);
    // The event on frame 4 keeps the cue running through the single update below.
    track(0, {{0, 1, 1}, {4, 1, 1}});
    track(1, {});
    fclShopRequestBgCue(&shop, 1);
    const bool counter = type == kFclShopElevatorGirl;
    EXPECT_EQ(bm.requestedCue, counter ? -1 : 1) << "the request counter has no background cues";
    // Holds for both shops: a new manager already has the running flag set, so the query gives 2
    // even where the request was dropped and nothing started.
    EXPECT_EQ(fclShopIsBgCueRunning(), 2);
    nmSeqUpdate(seq);
    EXPECT_EQ(bm.frame, counter ? 0 : 1) << "the node's update steps the manager";
    // Taken before the destroy call, because the manager record that holds it goes away with the
    // node.
    const KwlnTask* low = qz_guest_ptr<KwlnTask>(bm.lowTask);
    nmSeqDestroyContext(seq);
    EXPECT_EQ(kwlnTaskGetState(low), static_cast<int>(kKwlnTaskEnding)) << "the node's destroy ends the manager";
    qz_guest_write32(kFclShopContextWord, 0);
  }
}

}  // namespace
