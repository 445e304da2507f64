// The party panel list over a planted party: entries and plate places, the staggered slide and its
// rescale on a rebuild, the independent hide flags, the values pushed into the plates, the tracking
// of the playing action, the per-member forwards, and what the entry points do without a block.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Battle/btl_action.h"
#include "Battle/btl_unit.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Cmd/bpp_main.h"
#include "Main/OpEd/op_draw.h"
#include "Main/dat_record.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr GuestAddress kWork = 0x1C00000;
constexpr GuestAddress kUnits = 0x1C10000;    // one unit per 0x1000
constexpr GuestAddress kDat = 0x1C40000;      // one data unit per 0x100
constexpr GuestAddress kActions = 0x1C50000;  // one action per 0x1000

// The planted battle: the party's character ids in the order the lookup gives them, the data
// store's values by character, the units and the action playing.
struct World {
  std::vector<int32_t> party;
  std::map<int32_t, int32_t> hp, sp, maxHp, maxSp, condition;
  std::map<int32_t, uint32_t> status;
  std::map<int32_t, BtlUnit*> units;  // by battle id
  std::map<GuestAddress, int32_t> running;
  GuestAddress playing = 0;
  int randoms = 0;
  int triangles = 0;
};
World world;

int32_t value(const std::map<int32_t, int32_t>& m, int32_t id) {
  const auto it = m.find(id);
  return it == m.end() ? 0 : it->second;
}

const BppMainCalls kCalls = {
    [] { return static_cast<int32_t>(world.party.size()); },
    [](int32_t n) { return n >= 0 && n < static_cast<int32_t>(world.party.size()) ? world.party[n] : 0; },
    [](int32_t id) {
      const auto it = world.units.find(id);
      return it == world.units.end() ? static_cast<BtlUnit*>(nullptr) : it->second;
    },
    [] { return world.playing; },
    [](GuestAddress a) { return world.running[a]; },
    [](int32_t id) { return value(world.hp, id); },
    [](int32_t id) { return value(world.sp, id); },
    [](int32_t id) { return value(world.maxHp, id); },
    [](int32_t id) { return value(world.maxSp, id); },
    [](int32_t id) {
      const auto it = world.status.find(id);
      return it == world.status.end() ? 0u : it->second;
    },
    [](int32_t id) { return value(world.condition, id); },
};
const BppPanelCalls kPlateCalls = {
    [](int32_t) { return static_cast<BpTexSet*>(nullptr); },
    [](int32_t) { return static_cast<BpTexSet*>(nullptr); },
    [] { return 0; },
    [] {
      ++world.randoms;
      return 0u;
    },
};
const OpDrawCalls kDraw = {
    [](uint32_t, uint32_t) {},
    [](int32_t, uint32_t) { return 0; },
    [](SgIm2DVertex*, int32_t, int32_t, int32_t, int32_t) { ++world.triangles; },
};

// A unit with battle id `id` on `side`, whose data unit names character `charId`.
BtlUnit* unit(int n, int32_t id, uint8_t side, int16_t charId) {
  auto* u = qz_guest_ptr<BtlUnit>(kUnits + 0x1000 * n);
  std::memset(u, 0, sizeof *u);
  u->id = id;
  u->side = side;
  u->charId = static_cast<uint16_t>(charId);
  u->datUnit = kDat + 0x100 * n;
  auto* d = qz_guest_ptr<DatUnit>(u->datUnit);
  std::memset(d, 0, sizeof *d);
  d->charId = charId;
  world.units[id] = u;
  return u;
}
GuestAddress action(int n, const BtlUnit* u) {
  const GuestAddress a = kActions + 0x1000 * n;
  auto* act = qz_guest_ptr<BtlAction>(a);
  std::memset(act, 0, sizeof *act);
  act->unit = qz_h2g(u);
  return a;
}

class BppMainTest : public ::testing::Test {
 protected:
  QzpcEeFloatModeScope floats;
  static int asserts;
  static std::vector<int> lines;

  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    world = World{};
    asserts = 0;
    lines.clear();
    Q_AssertObserve([](const char* src, int line) {
      if (std::string(src).find("bpp_main") != std::string::npos) lines.push_back(line);
      ++asserts;
    });
    std::memset(qz_g2h(kWork), 0xA5, sizeof(BppMainWork));  // the panel block is not cleared
    bppMainUseCalls(&kCalls);
    bppPanelUseCalls(&kPlateCalls);
    opDrawUseCalls(&kDraw);
    world.party = {1, 3, 5};
    for (int32_t id : {1, 3, 5, 7}) {
      world.hp[id] = 100 + id;
      world.sp[id] = 20 + id;
      world.maxHp[id] = 300 + id;
      world.maxSp[id] = 50 + id;
    }
    bppMainInit(qz_g2h(kWork));
    bppMainEnable();
  }
  void TearDown() override {
    if (bppMainWork()) bppMainShutdown();
    Q_AssertObserve(nullptr);
    bppMainUseCalls(nullptr);
    bppPanelUseCalls(nullptr);
    opDrawUseCalls(nullptr);
  }
  static BppMainWork* w() { return qz_guest_ptr<BppMainWork>(kWork); }
  static BppPanel& plate(int i) { return w()->entries[i].plate; }
  static void update(int frames = 1) {
    for (int i = 0; i < frames; ++i) bppMainUpdate();
  }
};
int BppMainTest::asserts = 0;
std::vector<int> BppMainTest::lines;

TEST_F(BppMainTest, InitAndEnable) {
  EXPECT_EQ(qz_guest_read32(kBppMainWorkPointer), kWork);
  EXPECT_EQ(w()->flags, kBppMainEnabled);
  EXPECT_EQ(w()->count, 0);
  EXPECT_EQ(w()->slideCounter, 0);
  EXPECT_EQ(w()->slideLimit, 0);
}

TEST_F(BppMainTest, CreateStacksOnePlatePerMember) {
  bppMainCreateEntries();
  EXPECT_EQ(w()->count, 3);
  EXPECT_EQ(w()->slideLimit, 10);
  EXPECT_EQ(w()->flags, kBppMainEnabled | kBppMainCreated);
  const float ys[3] = {4.0f, 104.0f, 204.0f};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const BppEntry& e = w()->entries[i];
    EXPECT_EQ(e.charId, world.party[i]);
    EXPECT_EQ(e.shownHp, -1);
    EXPECT_EQ(e.shownSp, -1);
    EXPECT_EQ(e.shownStatus, -1);
    EXPECT_EQ(e.shownCondition, -1);
    EXPECT_EQ(e.plate.flags, kBppLive);
    EXPECT_EQ(e.plate.charId, world.party[i]);
    EXPECT_EQ(e.plate.x, 476.0f);
    EXPECT_EQ(e.plate.y, ys[i]);
    EXPECT_EQ(e.plate.maxHp, 300 + world.party[i]);
    EXPECT_EQ(e.plate.maxSp, 50 + world.party[i]);
  }
  // The first update pushes every value.
  world.condition[3] = 2;
  update();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(plate(i).hp, 100 + world.party[i]);
    EXPECT_EQ(plate(i).sp, 20 + world.party[i]);
    EXPECT_EQ(w()->entries[i].shownStatus, 0);
  }
  EXPECT_EQ(plate(1).condition, 2);
  EXPECT_NE(plate(1).flags & kBppConditionShown, 0u);
  EXPECT_EQ(asserts, 0);
}

TEST_F(BppMainTest, WithoutPartyNothingIsDrawn) {
  world.party.clear();
  bppMainCreateEntries();
  EXPECT_EQ(w()->count, 0);
  EXPECT_EQ(w()->slideLimit, 4);
  update(6);
  bppMainDraw();
  EXPECT_EQ(world.triangles, 0);
  EXPECT_EQ(w()->slideCounter, 4);
}

TEST_F(BppMainTest, PlatesSlideInBottomFirstTwoFramesApart) {
  bppMainCreateEntries();
  struct Case {
    int counter;
    float slide[3];  // top, middle, bottom plate
  };
  // Three members: the bottom plate is in place at 6, the middle at 8, the top at 10.
  const Case cases[] = {{0, {0, 0, 0}},           {1, {0, 0, 1.0f / 6}},       {3, {0, 1.0f / 6, 0.5f}},
                        {6, {2.0f / 6, 4.0f / 6, 1}}, {8, {4.0f / 6, 1, 1}}, {10, {1, 1, 1}}};
  int at = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    update(c.counter - at);
    at = c.counter;
    EXPECT_EQ(w()->slideCounter, c.counter);
    bppMainDraw();
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(plate(i).slide, c.slide[i]) << i;
      EXPECT_EQ(plate(i).slideBackScale, 1.0f);
    }
  }
  update(5);
  EXPECT_EQ(w()->slideCounter, 10);
  // Each plate is laid out and drawn: 11 quads of two triangles each.
  world.triangles = 0;
  bppMainDraw();
  EXPECT_EQ(world.triangles, 3 * 11 * 2);
}

TEST_F(BppMainTest, RebuildRescalesTheSlide) {
  bppMainCreateEntries();
  update(5);
  world.party = {1, 3, 5, 7};
  bppMainRebuildEntries();
  EXPECT_EQ(w()->count, 4);
  EXPECT_EQ(w()->slideLimit, 12);
  EXPECT_EQ(w()->slideCounter, 6);  // 5 x 12 / 10
  EXPECT_EQ(w()->entries[3].plate.y, 304.0f);
  EXPECT_EQ(w()->entries[3].shownHp, -1);
  // Back to one member: 6 x 6 / 12.
  world.party = {5};
  bppMainRebuildEntries();
  EXPECT_EQ(w()->slideCounter, 3);
  EXPECT_EQ(w()->flags & kBppMainCreated, kBppMainCreated);
  // More than four party units: the list keeps four.
  world.party = {1, 3, 5, 7, 9};
  bppMainRebuildEntries();
  EXPECT_EQ(w()->count, 4);
}

TEST_F(BppMainTest, HideFlagsAreIndependent) {
  bppMainCreateEntries();
  update(10);
  struct Step {
    void (*op)();
    int frames;
    int counter;
  };
  const Step steps[] = {
      {bppMain0020fce0, 3, 7},   // analysis: slide out
      {bppMain0020fc40, 3, 4},   // command menu too
      {bppMain0020fd30, 5, 0},   // analysis closes: still hidden for the menu, down to 0 and held
      {bppMain0020fd80, 1, 0},   // an event
      {bppMain0020fc90, 2, 0},   // the menu shows again, the event still hides
      {bppMain0020fdd0, 4, 4},   // the event ends: back in
  };
  for (const Step& s : steps) {
    s.op();
    update(s.frames);
    EXPECT_EQ(w()->slideCounter, s.counter);
  }
  EXPECT_EQ(w()->flags & kBppMainHidden, 0u);
}

TEST_F(BppMainTest, ChangedValuesArePushedOnce) {
  bppMainCreateEntries();
  world.status[1] = 0x80;  // poison: its mark draws twelve random values when it starts
  update();
  EXPECT_EQ(world.randoms, 12);
  EXPECT_EQ(plate(0).markKind, 7);
  // Bits above the low 20 do not count as a change.
  world.status[1] = 0x80 | 0x300000;
  update();
  EXPECT_EQ(world.randoms, 12);
  EXPECT_EQ(w()->entries[0].shownStatus, 0x80);
  world.status[1] = 0x80080 | 0x300000;  // dead: pushed with the whole word
  update();
  EXPECT_EQ(plate(0).markKind, kBppMarkDead);
  // HP and SP: only a change is pushed; SP and the condition are taken as 16-bit values.
  plate(2).hp = 999;
  update();
  EXPECT_EQ(plate(2).hp, 999);  // unchanged in the store: not pushed again
  world.hp[5] = 0;
  world.sp[5] = 0x10007;
  world.condition[5] = 0x10003;
  update();
  EXPECT_EQ(plate(2).hp, 0);
  EXPECT_EQ(plate(2).sp, 7);
  EXPECT_EQ(plate(2).condition, 3);
  EXPECT_EQ(w()->entries[2].shownSp, 7);
}

TEST_F(BppMainTest, TracksThePlayingAction) {
  bppMainCreateEntries();
  const BtlUnit* member = unit(0, 20, 0, 3);
  const BtlUnit* enemy = unit(1, 30, 1, 0);
  const GuestAddress mine = action(0, member), theirs = action(1, enemy);
  const uint32_t kMove = kBppActing | kBppSlidingOut | kBppSlidingBack;

  // No action, or one that is not running: nothing tracked.
  update();
  world.playing = theirs;
  update();
  EXPECT_EQ(w()->flags & (kBppMainTracking | kBppMainActing), 0u);

  // An enemy's action: tracked, no plate changes.
  world.running[theirs] = 1;
  update();
  EXPECT_EQ(w()->flags & (kBppMainTracking | kBppMainActing), kBppMainTracking);
  EXPECT_EQ(w()->trackedUnit, 30);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(plate(i).flags & kMove, 0u);

  // The member's action follows: a clean switch, its plate slides out.
  world.playing = mine;
  world.running[mine] = 1;
  update();
  EXPECT_EQ(w()->flags & (kBppMainTracking | kBppMainActing), kBppMainTracking | kBppMainActing);
  EXPECT_EQ(w()->trackedUnit, 20);
  EXPECT_EQ(w()->actingMember, 3);
  EXPECT_EQ(plate(1).flags & kMove, kBppActing | kBppSlidingOut);
  update(3);  // still running: nothing new
  EXPECT_EQ(plate(1).flags & kMove, kBppActing | kBppSlidingOut);

  // It finishes: the plate slides back, tracking ends.
  world.running[mine] = 0;
  update();
  EXPECT_EQ(plate(1).flags & kMove, kBppSlidingBack);
  EXPECT_EQ(w()->flags & (kBppMainTracking | kBppMainActing), 0u);

  // Another action starts while the member's still runs: the old plate slides back first.
  bppMainUpdate();
  world.running[mine] = 1;
  update();
  EXPECT_EQ(plate(1).flags & (kBppActing | kBppSlidingOut), kBppActing | kBppSlidingOut);
  world.playing = theirs;
  update();
  EXPECT_EQ(plate(1).flags & kMove, kBppSlidingBack);
  EXPECT_EQ(w()->trackedUnit, 30);
  EXPECT_EQ(w()->flags & (kBppMainTracking | kBppMainActing), kBppMainTracking);
  EXPECT_EQ(asserts, 0);
}

TEST_F(BppMainTest, RebuildDuringAnActionKeepsOrDropsTheActingPlate) {
  bppMainCreateEntries();
  const BtlUnit* member = unit(0, 20, 0, 3);
  world.playing = action(0, member);
  world.running[world.playing] = 1;
  update();
  ASSERT_EQ(plate(1).flags & kBppActing, kBppActing);

  // The member stays (now at index 0): its new plate is in the acting place at once.
  world.party = {3, 5};
  bppMainRebuildEntries();
  EXPECT_EQ(plate(0).charId, 3);
  EXPECT_EQ(plate(0).flags & (kBppActing | kBppSlidingOut), kBppActing);
  EXPECT_EQ(w()->flags & (kBppMainTracking | kBppMainActing), kBppMainTracking | kBppMainActing);

  // The member leaves: tracking ends and no plate stays acting.
  world.party = {1, 5};
  bppMainRebuildEntries();
  EXPECT_EQ(w()->flags & (kBppMainTracking | kBppMainActing), 0u);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(plate(i).flags & kBppActing, 0u);
  EXPECT_EQ(asserts, 0);
}

TEST_F(BppMainTest, PerMemberForwards) {
  bppMainCreateEntries();
  struct Case {
    int32_t (*op)(int32_t);
    uint32_t set, cleared;
  };
  const Case cases[] = {
      {bppMainRequestStatusRefresh, kBppTargeted, 0},
      {bppMainCancelStatusRefresh, kBppTargetFading, kBppTargeted},
      {bppMainEnableActionOverlay, kBppLabelDimmed, 0},
      {bppMainDisableActionOverlay, 0, kBppLabelDimmed},
      {[](int32_t id) {
         bppMainRequestHide(id);
         return int32_t{0};
       },
       kBppShaking, 0},
  };
  for (const Case& c : cases) {
    c.op(5);
    EXPECT_EQ(plate(2).flags & (c.set | c.cleared), c.set);
    EXPECT_EQ(plate(0).flags, kBppLive);
    EXPECT_EQ(plate(1).flags, kBppLive);
  }
  EXPECT_EQ(bppMainGetEntry(3), &w()->entries[1]);
  EXPECT_TRUE(lines.empty());
  // An id with no entry: an assertion, and nothing happens.
  const uint32_t before = plate(2).flags;
  for (const Case& c : cases) c.op(9);
  EXPECT_EQ(bppMainGetEntry(9), nullptr);
  EXPECT_EQ(lines, std::vector<int>(6, 412));
  EXPECT_EQ(plate(2).flags, before);
}

TEST_F(BppMainTest, WithoutABlockEveryEntryPointOnlyAsserts) {
  bppMainCreateEntries();
  bppMainShutdown();
  EXPECT_EQ(qz_guest_read32(kBppMainWorkPointer), 0u);
  EXPECT_EQ(w()->count, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(plate(i).flags, 0u);
  const uint32_t flags = w()->flags;
  void (*const ops[])() = {bppMainEnable,   bppMainShutdown, bppMainUpdate,   bppMainDraw,     bppMainCreateEntries,
                           bppMainRebuildEntries, bppMain0020f680, bppMain0020fc40, bppMain0020fc90,
                           bppMain0020fce0, bppMain0020fd30, bppMain0020fd80, bppMain0020fdd0};
  for (auto op : ops) op();
  bppMainRequestHide(3);
  EXPECT_EQ(lines, std::vector<int>(14, 67));
  EXPECT_EQ(w()->flags, flags);
  EXPECT_EQ(w()->count, 0);
}

}  // namespace
