// The shop background tables and the shared rows: every layout's rows and tracks, the Maestro
// rows' setup options and fades (alpha checked as console float bit patterns) with a recording
// animation player, the money and subtitle synchronisation rows and the menu release row.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "Event/Fcl/fcl_core.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_bg.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Text/nm_list.h"
#include "fcl_fixture.h"
#include "platform/runtime/registry.h"

namespace {

using Log = std::vector<std::string>;
// Calls made through kRecorder, in the order they arrive. Alpha values go to sAlpha instead, and
// the finished query is not logged, so polling it adds nothing to an expected log.
Log sLog;
// Answer of the recorder's finished query. While it is 0 a row's setup keeps returning 0; setting
// it to 1 lets the next setup call complete.
int sFinished = 0;
// Task the recorder hands out for each create call. Setting it to null plays the case of a player
// that cannot create the animation.
KwlnTask* sAnim = nullptr;
std::vector<uint32_t> sAlpha;  // bit patterns handed to the player

// The entries are positional, so their order must match the members of FclShopBgMaestroCalls.
// Several neighbours share one signature, and swapping those would still compile but log the wrong
// names.
const FclShopBgMaestroCalls kRecorder = {
    [](KwlnTask* parent, uint32_t prio, const char* path) {
      sLog.push_back("create " + std::string(parent ? parent->name : "-") + " " + std::to_string(prio) + " " + path);
      return sAnim;
    },
    [](KwlnTask*) { return sFinished; },
    [](KwlnTask*) { sLog.push_back("draw"); },
    [](KwlnTask*) { sLog.push_back("reset"); },
    [](KwlnTask*, int32_t on) { sLog.push_back("loop " + std::to_string(on)); },
    [](KwlnTask*, int32_t on) { sLog.push_back("frozen " + std::to_string(on)); },
    [](KwlnTask*, int32_t on) { sLog.push_back("stay " + std::to_string(on)); },
    [](KwlnTask*, int32_t on) { sLog.push_back("keep " + std::to_string(on)); },
    [](KwlnTask*, float a) { sAlpha.push_back(std::bit_cast<uint32_t>(a)); },
};

// The address is used unchecked, so pass only types that have a layout (0 to 8); for others
// fclShopBgLayoutOf answers 0.
const FclShopBgLayout& layout(int type) { return *qz_guest_ptr<FclShopBgLayout>(fclShopBgLayoutOf(type)); }
// Row definitions lie 28 bytes apart in guest memory. The row index is not checked against
// rowCount here.
const FclShopBgRowDef& def(int type, int row) {
  return *qz_guest_ptr<FclShopBgRowDef>(layout(type).rowDefs + 28 * static_cast<uint32_t>(row));
}
// Turns a guest function address from a table into the host function behind it, so that it can be
// compared with host(fn).
const void* body(GuestAddress fn) { return qz_fn_g2h(fn); }
template <class F>
const void* host(F* fn) {
  return reinterpret_cast<const void*>(fn);
}

// Fixture for the table and Maestro row tests. The log, the alphas and the animation task are
// renewed before each test, so a test may null or destroy sAnim without affecting the next one.
class ShopBgRows : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    sLog.clear();
    sAlpha.clear();
    sFinished = 0;
    fclShopBgUseMaestroCalls(&kRecorder);
    sAnim = kwlnTaskCreate(nullptr, "H_DrawMaestro", 6324, nullptr, nullptr, nullptr);
    ASSERT_NE(sAnim, nullptr);
  }
  void TearDown() override {
    fclShopBgUseMaestroCalls(nullptr);
    Guest::TearDown();
  }
};

// ---- Tables ----

TEST_F(ShopBgRows, EveryShopTypeHasItsLayoutAndTheOthersShareTheAccessoryOne) {
  // The four lists hold row indices by kind. Rows in none of them are checked only for a known
  // advance function, a layer from 0 to 4, and having neither a setup handler nor an animation
  // path.
  struct Case {
    int type, tracks, rows;
    std::vector<int> maestro, money, subtitle, release;
  };
  const Case cases[] = {
      {0, 6, 10, {6, 7, 8, 9}, {2}, {3}, {5}},
      {1, 6, 13, {10, 11, 12}, {6}, {7}, {9}},
      {2, 6, 13, {5, 6, 7, 8, 9, 10, 11, 12}, {1}, {2}, {4}},
      {3, 5, 8, {6, 7}, {3}, {4}, {5}},
      {4, 19, 13, {11, 12}, {5}, {6}, {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const FclShopBgLayout& l = layout(c.type);
    ASSERT_EQ(l.trackCount, c.tracks);
    ASSERT_EQ(l.rowCount, c.rows);
    for (int r = 0; r < c.rows; ++r) {
      const FclShopBgRowDef& d = def(c.type, r);
      EXPECT_TRUE(qz_fn_known(d.advance)) << "row " << r;
      EXPECT_GE(d.layer, 0);
      EXPECT_LE(d.layer, 4);
      const bool maestro = std::find(c.maestro.begin(), c.maestro.end(), r) != c.maestro.end();
      EXPECT_EQ(d.setup != 0, maestro) << "only Maestro rows have a setup handler: row " << r;
      EXPECT_EQ(d.anmPath != 0, maestro) << r;
      if (maestro) {
        EXPECT_EQ(body(d.advance), host(fclShopBgAdvanceMaestroRow));
        EXPECT_EQ(body(d.draw), host(fclShopBgDrawNone));
        EXPECT_EQ(body(d.setup), host(fclShopBgSetupMaestroRow));
        EXPECT_EQ(d.layer, 1);
        EXPECT_EQ(d.workSize, 16);
      }
    }
    // Synchronisation and release rows act only through their advance function: no draw function
    // and no work memory.
    auto only_advance = [&](int r, const void* fn) {
      EXPECT_EQ(body(def(c.type, r).advance), fn) << r;
      EXPECT_EQ(def(c.type, r).draw, 0u) << r;
      EXPECT_EQ(def(c.type, r).workSize, 0) << r;
    };
    for (int r : c.money) only_advance(r, host(fclShopBgAdvanceMoneySync));
    for (int r : c.subtitle) only_advance(r, host(fclShopBgAdvanceSubtitleSync));
    for (int r : c.release) only_advance(r, host(fclShopBgAdvanceMenuRelease));
    // Every event names a row of its layout.
    for (int t = 0; t < l.trackCount; ++t) {
      const auto& track = *qz_guest_ptr<FclShopBgTrack>(l.tracks + 8 * static_cast<uint32_t>(t));
      // A track's event address and count must be both zero or both set; an address without a
      // count, or the reverse, fails.
      EXPECT_EQ(track.events == 0, track.count == 0) << "track " << t;
      for (int e = 0; e < track.count; ++e) {
        const auto& ev = *qz_guest_ptr<FclShopBgEvent>(track.events + 8 * static_cast<uint32_t>(e));
        EXPECT_LT(ev.row, c.rows) << "track " << t << " event " << e;
      }
    }
  }
  for (int type : {5, 6, 7, 8}) {
    EXPECT_EQ(layout(type).tracks, layout(1).tracks) << type;
    EXPECT_EQ(layout(type).rowDefs, layout(1).rowDefs) << type;
  }
  EXPECT_EQ(fclShopBgLayoutOf(9), 0u);
  EXPECT_EQ(fclShopBgLayoutOf(-1), 0u);
  // Spot checks against the scripted data.
  EXPECT_STREQ(qz_guest_ptr<char>(def(2, 6).anmPath), "facility/drugstore/anm/i_s_drk01.anm");
  // Options 9 is bits 0 and 3, which the options test below shows as "stay 0"; options 3 is bits 0
  // and 1, "loop 1".
  EXPECT_EQ(def(2, 6).maestroOptions, 9u);
  EXPECT_EQ(def(2, 5).maestroOptions, 3u);
  EXPECT_EQ(def(4, 10).workSize, 216);
  EXPECT_EQ(body(def(4, 9).draw), host(fclShopBgDrawAntiqueOrbit));
  EXPECT_EQ(body(def(1, 8).advance), host(fclShopBgAdvanceSaleBanner));
  for (auto [type, track] : {std::pair{3, 3}, {4, 3}, {4, 5}})
    EXPECT_EQ(qz_guest_ptr<FclShopBgTrack>(layout(type).tracks + 8 * track)->count, 0) << type << "/" << track;
  const auto& w0 = *qz_guest_ptr<FclShopBgTrack>(layout(0).tracks);
  // Index 6 is the last of the track's seven events. It addresses row 5, the release row of type 0
  // in the cases above, with kind 5.
  const auto& last = *qz_guest_ptr<FclShopBgEvent>(w0.events + 8 * 6);
  EXPECT_EQ((std::vector<int>{w0.count, last.frame, last.row, last.kind}), (std::vector<int>{7, 1, 5, 5}));
}

// ---- Maestro rows ----

struct MaestroRow {
  FclShopBgManager manager{};
  FclShopBgRowDef def{};
  GuestAddress row = 0;
};
// A manager record, a definition and a row with its 16-byte work, in guest memory.
constexpr GuestAddress kArea = 0x1C00000;
// Offsets within kArea: manager at 0, definition at 0x40, row at 0x80, its work at 0x90, path text
// at 0x100. There is one such area, so planting again overwrites the row returned before.
FclShopBgRow& plant_row(uint32_t options) {
  // Clears the previous case's animation, fade flags and counter too; a leftover animation address
  // would make the next setup start from a used row.
  std::memset(qz_g2h(kArea), 0, 0x200);
  auto& m = *qz_guest_ptr<FclShopBgManager>(kArea);
  // The animation is created under this task, which is why its name appears in the expected
  // "create" log line.
  m.lowTask = qz_h2g(kwlnTaskCreate(nullptr, "fclShopDrawBGLow", 6323, nullptr, nullptr, nullptr));
  auto& d = *qz_guest_ptr<FclShopBgRowDef>(kArea + 0x40);
  d.maestroOptions = options;
  d.workSize = 16;
  d.anmPath = kArea + 0x100;
  std::strcpy(qz_guest_ptr<char>(kArea + 0x100), "facility/x.anm");
  auto& r = *qz_guest_ptr<FclShopBgRow>(kArea + 0x80);
  r.definition = kArea + 0x40;
  r.work = kArea + 0x90;
  return r;
}
void* mgr() { return qz_g2h(kArea); }
FclShopBgMaestroWork& work() { return *qz_guest_ptr<FclShopBgMaestroWork>(kArea + 0x90); }
// Delivers one event of the given kind. A fade event sets the starting alpha itself; the following
// step() calls move it.
int32_t advance(FclShopBgRow& r, int16_t kind) {
  FclShopBgEvent e{0, 0, kind};
  return fclShopBgAdvanceMaestroRow(mgr(), &r, &e);
}
// A call without an event, as on a frame with no cue: it moves a running fade by one step and
// answers 1, or 2 when a fade-out has ended the row.
int32_t step(FclShopBgRow& r) { return fclShopBgAdvanceMaestroRow(mgr(), &r, nullptr); }

TEST_F(ShopBgRows, AMaestroRowCreatesItsAnimationOnceWaitsForItAndAppliesItsOptions) {
  const Log defaults = {"loop 0", "frozen 0", "stay 1", "keep 1"};
  struct Case {
    uint32_t options;
    Log extra;
  } cases[] = {
      {0, {}},         {0x1E, {}},  // without bit 0 the defaults stand
      {3, {"loop 1"}}, {9, {"stay 0"}}, {0x1F, {"loop 1", "frozen 1", "stay 0", "keep 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    FclShopBgRow& r = plant_row(c.options);
    sLog.clear();
    sFinished = 0;
    EXPECT_EQ(fclShopBgSetupMaestroRow(mgr(), &r), 0);
    EXPECT_EQ(work().animation, qz_h2g(sAnim)) << "kept before it has loaded";
    // The second call must find the stored animation and only apply the options. A repeated
    // creation would show as a second "create" line in the log.
    sFinished = 1;
    EXPECT_EQ(fclShopBgSetupMaestroRow(mgr(), &r), 1);
    Log want = {"create fclShopDrawBGLow 6324 facility/x.anm"};
    // The defaults are sent first and the options after them, so the later call wins: options 3
    // logs "loop 0" and then "loop 1".
    want.insert(want.end(), defaults.begin(), defaults.end());
    want.insert(want.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(sLog, want);
  }
  // A player that cannot create the animation leaves a prepared row that only settles.
  FclShopBgRow& r = plant_row(0);
  sAnim = nullptr;
  EXPECT_EQ(fclShopBgSetupMaestroRow(mgr(), &r), 1);
  EXPECT_EQ(advance(r, 1), 0);
  EXPECT_EQ(step(r), 1);
}

TEST_F(ShopBgRows, MaestroEventsStartResetAndFadeWithConsoleFloatAlpha) {
  FclShopBgRow& r = plant_row(0);
  work().animation = qz_h2g(sAnim);
  // The kinds run one after another on the same row. Kind 1 resets, draws and sets alpha to 1.0; 2
  // and 35 reset without touching alpha; 36 resets and sets alpha to 0; 7 does nothing.
  struct Case {
    int16_t kind;
    Log log;
    std::vector<uint32_t> alpha;
  } cases[] = {
      {1, {"reset", "draw"}, {0x3F800000}}, {2, {"reset"}, {}}, {35, {"reset"}, {}}, {36, {"reset"}, {0}}, {7, {}, {}},
  };
  for (const Case& c : cases) {
    sLog.clear();
    sAlpha.clear();
    EXPECT_EQ(advance(r, c.kind), 0);
    EXPECT_EQ(sLog, c.log) << c.kind;
    EXPECT_EQ(sAlpha, c.alpha) << c.kind;
    EXPECT_EQ(step(r), 1) << "no fade: settled";
  }

  // Fade in: alpha n / 10 (nearest), done after 10 frames.
  sAlpha.clear();
  advance(r, 3);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(step(r), 1);
  EXPECT_EQ(work().fadeFlags, 0u);
  // One alpha from the event itself plus one from each of the ten steps.
  EXPECT_EQ(sAlpha.size(), 11u);
  EXPECT_EQ(sAlpha[0], 0u);
  EXPECT_EQ(sAlpha[1], 0x3DCCCCCDu);   // 0.1
  EXPECT_EQ(sAlpha[9], 0x3F666666u);   // 0.9
  EXPECT_EQ(sAlpha[10], 0x3F800000u);  // 1.0

  // Fade out: 1 - n / 10 through the console adder, which drops 0.1's low bits: 0x3F666667,
  // not the host's 0x3F666666. The tenth frame hides the animation and ends the row.
  sAlpha.clear();
  sLog.clear();
  advance(r, 4);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(step(r), 1) << i;
  EXPECT_EQ(step(r), 2);
  EXPECT_EQ(sAlpha[0], 0x3F800000u);
  EXPECT_EQ(sAlpha[1], 0x3F666667u);
  // Here 1 - 0.9 is exact: in units of 2^-24, 16777216 - 15099494 = 1677722, which normalises to
  // 0x3DCCCCD0. The cancelled high bits leave zeros at the low end, so it differs from 0.1's
  // 0x3DCCCCCD.
  EXPECT_EQ(sAlpha[9], 0x3DCCCCD0u);
  EXPECT_EQ(sAlpha[10], 0u);
  EXPECT_EQ(sLog, (Log{"reset"}));
  EXPECT_EQ(work().fadeFlags, 0u);
}

// Both fades share one counter, and the fade-in runs first while both flags are set. It leaves the
// counter at 10, so the fade-out gets no visible frames of its own.
TEST_F(ShopBgRows, AFadeOutDuringAFadeInRestartsItThenEndsTheRowAtOnce) {
  FclShopBgRow& r = plant_row(0);
  work().animation = qz_h2g(sAnim);
  advance(r, 3);
  step(r);
  step(r);
  advance(r, 4);  // the shared counter goes back to 0
  for (int i = 0; i < 10; ++i) EXPECT_EQ(step(r), 1) << i;
  EXPECT_EQ(work().fadeFlags, kFclShopBgFadeOut);
  EXPECT_EQ(work().counter, 10);
  EXPECT_EQ(step(r), 2) << "the fade-out finds its counter past its length";
}

TEST_F(ShopBgRows, AnEndingAnimationIsReportedAndStillUsed) {
  std::vector<int> asserts;
  // The observer lambda captures nothing, so it reaches the local vector through this static
  // pointer.
  static std::vector<int>* seen;
  seen = &asserts;
  Q_AssertObserve([](const char*, int line) { seen->push_back(line); });
  FclShopBgRow& r = plant_row(0);
  work().animation = qz_h2g(sAnim);
  // Destroying the task only moves it to the ending state, which the next line confirms; the row
  // still holds its address.
  kwlnTaskDestroy(sAnim);
  ASSERT_EQ(kwlnTaskGetState(sAnim), static_cast<int>(kKwlnTaskEnding));
  advance(r, 3);
  sAlpha.clear();
  EXPECT_EQ(step(r), 1);
  // Exactly one report across the event and the step, with 828 as the line value passed to the
  // observer.
  EXPECT_EQ(asserts, (std::vector<int>{828}));
  EXPECT_EQ(sAlpha, (std::vector<uint32_t>{0x3DCCCCCD}));
  // Must be removed before the test returns, because the observer writes to a vector local to this
  // test.
  Q_AssertObserve(nullptr);
}

TEST_F(ShopBgRows, AFadeOutSentToAnIdleMaestroRowThroughTheManagerEndsItAfterTenFrames) {
  // Four blocks 0x100 apart, all cleared by the one 0x400-byte memset below.
  constexpr GuestAddress kDefs = 0x1C01000, kLayout = 0x1C01100, kTracks = 0x1C01200, kEvents = 0x1C01300;
  std::memset(qz_g2h(kDefs), 0, 0x400);
  auto& d = *qz_guest_ptr<FclShopBgRowDef>(kDefs);
  d = def(0, 6);  // a weapon Maestro row
  *qz_guest_ptr<FclShopBgEvent>(kEvents) = {0, 0, 4};
  *qz_guest_ptr<FclShopBgTrack>(kTracks) = {kEvents, 1};
  *qz_guest_ptr<FclShopBgLayout>(kLayout) = {kTracks, 1, kDefs, 1};
  const GuestAddress m = fclShopMiscBgManagerCreate();
  fclShopMiscBgManagerSetLayout(m, kLayout);
  // With the animation already finished, a single call of FUN_004014e0 can complete the row's
  // setup and answer 1.
  sFinished = 1;
  ASSERT_EQ(FUN_004014e0(m), 1);
  EXPECT_EQ(sLog.front(), "create fclShopDrawBGLow 6324 facility/weapon/anm/if_s_pol_01.anm");
  fclShopMiscBgManagerSetTarget(m, 0);
  // The layout has one row, so the head of the manager's list is that row's node, and its data
  // word is the row's address.
  const GuestAddress node = qz_guest_read32(qz_guest_ptr<FclShopBgManager>(m)->rows + kNmListHead);
  auto& row = *qz_guest_ptr<FclShopBgRow>(qz_guest_read32(node + kNmNodeData));
  int updates = 0;
  // The body runs before the flag is looked at, so the first update can deliver the event. The
  // limit of 20 stops the loop if the row never ends.
  do {
    fclShopMiscBgManagerUpdate(m);
    ++updates;
  } while ((row.flags & kFclShopBgRowActive) && updates < 20);
  // The fade needs ten steps after its event, so ten updates mean that the first one delivers the
  // event and also takes a step.
  EXPECT_EQ(updates, 10);
  fclShopMiscBgManagerDestroy(m);
}

// ---- Synchronisation and release rows ----

class ShopBgSync : public ShopBgRows {
 protected:
  // Builds seven stand-alone nodes in guest memory and hangs them on a new weapon shop context, so
  // that the rows' effects can be read from the nodes' flags.
  void SetUp() override {
    ShopBgRows::SetUp();
    qz_guest_write32(kFclShopContextWord, 0);
    ASSERT_NE(fclShopCreateContext(kFclShopWeapon), 0u);
    std::memset(qz_g2h(kNodes), 0, 0x1000);
    FclShopContext& s = *fclShopRecord();
    // The order here gives the node numbers used by flags(): 0 money, 1 subtitle, 2 root, 3 buy, 4
    // sell, 5 arms combine, 6 trade. The release test relies on it.
    GuestAddress FclShopContext::*fields[] = {&FclShopContext::moneyNode, &FclShopContext::subtitleNode,
                                              &FclShopContext::rootNode,  &FclShopContext::buyNode,
                                              &FclShopContext::sellNode,  &FclShopContext::armsCombineNode,
                                              &FclShopContext::tradeNode};
    for (uint32_t i = 0; i < 7; ++i) {
      // Each node takes 0x100 bytes: its data is at 0x20 and its work at 0x80, with the work's
      // address stored 40 bytes into the data.
      const GuestAddress node = kNodes + 0x100 * i, data = node + 0x20, work = node + 0x80;
      qz_guest_write32(node + kNmNodeData, data);
      qz_guest_write32(data + 40, work);
      s.*fields[i] = node;
    }
  }
  void TearDown() override {
    qz_guest_write32(kFclShopContextWord, 0);
    ShopBgRows::TearDown();
  }
  // The flags are the second word of a node's work, at node + 0x84.
  static uint32_t& flags(int node) { return *qz_guest_ptr<uint32_t>(kNodes + 0x100 * node + 0x80 + 4); }
  // Manager and row are passed as null, so the handlers under test must find their nodes through
  // the shop context.
  static int32_t send(int32_t (*fn)(GuestAddress, void*, void*), int16_t kind) {
    FclShopBgEvent e{0, 0, kind};
    return fn(0, nullptr, &e);
  }
  static constexpr GuestAddress kNodes = 0x1C02000;
};

TEST_F(ShopBgSync, MoneyAndSubtitleEventsSetTheirNodesRequestBits) {
  const std::pair<int16_t, uint32_t> money[] = {{1, 0x1}, {3, 0x1}, {2, 0x2}, {4, 0x2},
                                                {5, 0x4}, {6, 0x8}, {7, 0},   {0, 0}};
  for (auto [kind, bit] : money) {
    // A bit set beforehand shows that the request is added to the flags: kind 5 gives 0x104, not
    // 0x4.
    flags(0) = 0x100;
    EXPECT_EQ(send(fclShopBgAdvanceMoneySync, kind), 1);
    EXPECT_EQ(flags(0), 0x100 | bit) << kind;
  }
  const std::pair<int16_t, uint32_t> subtitle[] = {{5, 0x1},    {9, 0x100},    {10, 0x2}, {14, 0x200},
                                                   {15, 0x400}, {22, 0x20000}, {4, 0},    {23, 0}};
  for (auto [kind, bit] : subtitle) {
    flags(1) = 0;
    EXPECT_EQ(send(fclShopBgAdvanceSubtitleSync, kind), 1);
    EXPECT_EQ(flags(1), bit) << kind;
  }
  // The value left by the money loop, whose last kind, 0, added nothing to the preset 0x100.
  EXPECT_EQ(flags(0), 0x100u) << "the subtitle row leaves the money node alone";
  EXPECT_EQ(fclShopBgAdvanceMoneySync(0, nullptr, nullptr), 1);
  EXPECT_EQ(fclShopBgAdvanceSubtitleSync(0, nullptr, nullptr), 1);
}

TEST_F(ShopBgSync, TheMenuReleaseRowReleasesTheNodeOfItsKind) {
  // Kinds 5 to 9 belong to nodes 2 to 6 (kind = node + 3); 4 and 10 lie just outside and must
  // release none.
  for (int16_t kind = 4; kind <= 10; ++kind) {
    // Set again for each kind, since the previous one cleared a node's held bit. Release must
    // leave the result-ready bit standing.
    for (int n = 2; n < 7; ++n) flags(n) = kFclShopNodeHeld | kFclShopNodeResultReady;
    EXPECT_EQ(send(fclShopBgAdvanceMenuRelease, kind), 1);
    for (int n = 2; n < 7; ++n)
      EXPECT_EQ(flags(n), kind == n + 3 ? kFclShopNodeResultReady : kFclShopNodeHeld | kFclShopNodeResultReady)
          << "kind " << kind << " node " << n;
  }
  // No node of that kind, or no shop: nothing happens.
  fclShopRecord()->buyNode = 0;
  EXPECT_EQ(send(fclShopBgAdvanceMenuRelease, 6), 1);
  qz_guest_write32(kFclShopContextWord, 0);
  EXPECT_EQ(send(fclShopBgAdvanceMenuRelease, 5), 1);
  EXPECT_EQ(send(fclShopBgAdvanceMoneySync, 1), 1);
}

}  // namespace
