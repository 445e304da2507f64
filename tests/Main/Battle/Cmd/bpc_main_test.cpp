// The target selector over planted battle units, data units and texture sets, with recording
// stand-ins for the projection, the rules, the party panel's marks, the text service and the
// drawing calls: opening in the three kinds, the cursor's moves and the fades they start,
// closing, the per-frame counters, and what the layout and render passes put on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Battle/btl_action.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bpc_main.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/OpEd/op_draw.h"
#include "Main/dat_record.h"
#include "Text/itfMesMng.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_raster.h"
#include "frame_bound.h"

namespace {

// Every planted object has a fixed guest address, so a test can find one by arithmetic. The
// regions are spaced so that neighbours don't overlap: 0x30000 bytes from the units to the data
// units at 0x1000 each, for example, leave room for 48 units.
constexpr GuestAddress kSets = 0x1C00000;     // texture set n at + 0x1000 n
constexpr GuestAddress kRasters = 0x1C20000;  // raster of frame i of set n: + 0x2000 n + 0x40 i
constexpr GuestAddress kWork = 0x1D00000;     // BtlWork
constexpr GuestAddress kUnits = 0x1D10000;    // one BtlUnit per 0x1000
constexpr GuestAddress kData = 0x1D40000;     // one data unit per 0x100
constexpr GuestAddress kActions = 0x1D50000;  // one action per 0x800
constexpr GuestAddress kSelector = 0x1D80000;
constexpr GuestAddress kNames = 0x1DA0000;    // enemy-name table, then member names
constexpr GuestAddress kEnemyRows = 0x1DB0000;
constexpr int32_t kFrames = 80;

// Frame i of set n: 10 + 2i wide, 100 + i high, over a 256 x 256 raster of its own.
BpTexSet* set_at(int32_t n) {
  // A set is built on first request, and a non-zero frames word marks it as built. That works
  // because SetUp zeroes the whole region before each test.
  const GuestAddress a = kSets + 0x1000 * static_cast<GuestAddress>(n);
  auto* s = qz_guest_ptr<BpTexSet>(a);
  if (s->frames) return s;
  s->frames = a + 20;
  s->frameCount = kFrames;
  // The raster table follows the frame table directly. 20 bytes of header, 80 frames of 44 bytes
  // and 80 four-byte addresses come to 3860 bytes, which fits the 0x1000 given to a set; raising
  // kFrames much further would run into the next one.
  s->rasters = s->frames + 44 * kFrames;
  s->rasterCount = kFrames;
  auto* f = qz_guest_ptr<BpTexFrame>(s->frames);
  auto* r = qz_guest_ptr<GuestAddress>(s->rasters);
  for (int32_t i = 0; i < kFrames; ++i) {
    f[i] = BpTexFrame{};
    f[i].set = a;
    f[i].rasterIndex = static_cast<uint32_t>(i);
    f[i].width = 10 + 2 * i;
    f[i].height = 100 + i;
    r[i] = kRasters + 0x2000 * static_cast<GuestAddress>(n) + 0x40 * static_cast<GuestAddress>(i);
    auto* raster = qz_guest_ptr<SgRaster>(r[i]);
    raster->width = raster->height = 256;
  }
  return s;
}
int32_t fw(int32_t i) { return 10 + 2 * i; }
int32_t fh(int32_t i) { return 100 + i; }
// Inverts the address formula of set_at, so expectations can name a texture as "set/frame". An
// offset of 0x2B00 is 1 * 0x2000 with 0xB00 left over, and 0xB00 / 0x40 is 44, giving "1/44".
std::string raster_name(GuestAddress r) {
  if (!r) return "none";
  const GuestAddress o = r - kRasters;
  return std::to_string(o / 0x2000) + "/" + std::to_string((o % 0x2000) / 0x40);
}

// ---- Planted units ----

struct Screen {
  float x, y;
  bool in;
};
std::map<int32_t, Screen> screens;  // by unit id
// inBattle is the exception among the inputs: plant reads it while it writes the action records,
// so it has to be filled before the units are planted.
std::set<int32_t> registered, skillHolds, inBattle;
std::map<int32_t, uint32_t> affinities;        // by data id
std::map<std::pair<int32_t, uint32_t>, int> buffs;  // (data id, mask)
std::map<int32_t, int32_t> maxHps;             // by data id
int32_t supportKind = 2;
DatSemblan support{};
// One shared log for the text, mark, cue and kind calls, so a single comparison checks both which
// calls were made and their order across services.
std::vector<std::string> ev;
std::vector<int> asserts;
std::map<GuestAddress, std::string> lists;
std::map<GuestAddress, int32_t> widths;
GuestAddress nextList = 0x1DC0000;

struct Planted {
  int32_t id;
  uint16_t charId;
  int16_t dataId;
  bool onField = true;
  uint16_t hp = 50;
};
uint32_t unitCount = 0;

// Writes the units of one side oldest first and links them both ways. Each call starts a new list
// for its side, so a side is planted with a single call, but unitCount runs on across calls so
// that the second side gets fresh unit, data and action slots.
void plant(uint8_t side, const std::vector<Planted>& units) {
  BtlWork* w = qz_guest_ptr<BtlWork>(kWork);
  GuestAddress prev = 0;
  for (const Planted& p : units) {
    const GuestAddress a = kUnits + 0x1000 * unitCount, d = kData + 0x100 * unitCount;
    const GuestAddress act = kActions + 0x800 * unitCount;
    ++unitCount;
    auto* u = qz_guest_ptr<BtlUnit>(a);
    std::memset(u, 0, sizeof *u);
    u->side = side;
    u->id = p.id;
    u->charId = p.charId;
    u->options = p.onField ? kBtlUnitOptOnField : 0;
    u->datUnit = d;
    auto* du = qz_guest_ptr<DatUnit>(d);
    std::memset(du, 0, sizeof *du);
    du->flags = side == kBtlSideEnemy ? kDatUnitEnemy : 0;
    du->charId = p.dataId;
    du->hp = p.hp;
    auto* action = qz_guest_ptr<BtlAction>(act);
    std::memset(action, 0, sizeof *action);
    action->flagsB = inBattle.count(p.id) ? kBtlActBInBattle : 0;
    u->semblan = act;  // where the action stand-in finds it
    u->prev = prev;
    if (prev) btl_unit_at(prev)->next = a;
    else w->unitLists[side].oldest = a;
    // Updated on every pass, so after the loop it points at the last unit of the vector. This is
    // why tests expect candidates in the reverse of planting order.
    w->unitLists[side].newest = a;
    prev = a;
  }
}

std::string n(int64_t v) { return std::to_string(v); }

const BpcCalls kCalls = {
    .texture_set = set_at,
    .model_centre = [](BtlUnit* u, float* out) {
      if (!u) ADD_FAILURE() << "projected a missing unit";
      out[0] = static_cast<float>(u ? u->id : -1);
    },
    .project = [](const float* world, float* screen) -> int32_t {
      const auto it = screens.find(static_cast<int32_t>(world[0]));
      if (it == screens.end() || !it->second.in) return 0;
      screen[0] = it->second.x;
      screen[1] = it->second.y;
      return 1;
    },
    .action_of = [](GuestAddress unit) { return qz_guest_ptr<BtlUnit>(unit)->semblan; },
    .registered = [](int32_t id) { return static_cast<uint32_t>(registered.count(id)); },
    .skill_test = [](DatUnit* d, int32_t) { return static_cast<int32_t>(skillHolds.count(d->charId)); },
    .skill_attribute = [](DatUnit* d, int32_t skill) {
      ev.push_back("attribute " + n(skill) + (d ? " unit" : " none"));
      return int32_t{7};
    },
    .affinity = [](DatUnit* d, int32_t attribute) {
      EXPECT_EQ(attribute, 7);
      return affinities[d->charId];
    },
    .buff_test = [](DatUnit* d, uint32_t mask) { return buffs[{d->charId, mask}]; },
    .hp = [](DatUnit* d) { return static_cast<int32_t>(d->hp); },
    .max_hp = [](DatUnit* d) { return maxHps.count(d->charId) ? maxHps[d->charId] : 100; },
    .support_kind = [] { return supportKind; },
    .semblan_of = [](int32_t pc) -> DatSemblan* { return pc == 6 ? &support : nullptr; },
    .full_name = [](int32_t charId) -> const char* {
      // The name is written into guest memory because the text service takes a guest address.
      // Names start 0x8000 above the enemy rows and take 32 bytes each, so the two tables stay
      // apart.
      char* s = qz_guest_ptr<char>(kNames + 0x8000 + 32 * static_cast<GuestAddress>(charId));
      std::snprintf(s, 32, "member %d", charId);
      return s;
    },
    .mark_targeted = [](int32_t id) { return ev.push_back("mark " + n(id)), int32_t{0}; },
    .unmark_targeted = [](int32_t id) { return ev.push_back("unmark " + n(id)), int32_t{0}; },
    .dim_name = [](int32_t id) { return ev.push_back("dim " + n(id)), int32_t{0}; },
    .undim_name = [](int32_t id) { return ev.push_back("undim " + n(id)), int32_t{0}; },
    .create_list = [](GuestAddress text, uint8_t slot, uint8_t palette, uint8_t effect, GuestAddress list) {
      EXPECT_TRUE(slot == 2 && palette == 6 && effect == 0 && list == 0);
      const uint16_t flags = *qz_guest_ptr<uint16_t>(0x7CD500);
      EXPECT_EQ(flags & 3, 1);  // build state 1 while the list is made
      // Handles are invented addresses that keep counting up from one test to the next. They serve
      // as keys into lists and widths, and nothing is stored at the address itself.
      const GuestAddress l = nextList;
      nextList += 0x100;
      // Remembering the text by handle lets the later release, position and draw events print the
      // name instead of an address.
      lists[l] = text ? std::string(qz_guest_ptr<char>(text)) : "";
      ev.push_back("name '" + lists[l] + "'");
      return l;
    },
    .release_when_faded = [](GuestAddress l) { return ev.push_back("release '" + lists[l] + "'"), GuestAddress{0}; },
    .list_width = [](GuestAddress l) { return widths[l]; },
    .text_position = [](GuestAddress l, int32_t x, int32_t y) { ev.push_back("at " + n(x) + " " + n(y) + " " + lists[l]); },
    .text_color = [](GuestAddress, uint32_t colour) {
      char b[32];
      std::snprintf(b, sizeof b, "colour %08x", colour);
      ev.push_back(b);
    },
    .text_draw = [](GuestAddress l, int32_t mode) { return ev.push_back("text " + lists[l] + " " + n(mode)), 0; },
    .cue = [](int32_t a, int32_t b, int32_t s, int32_t k) { ev.push_back("cue " + n(a) + n(b) + n(s) + n(k)); },
    .print_kind = [](int32_t kind) { ev.push_back("kind " + n(kind)); },
};

// Drawing: engine states other than the raster go to `draws` as "s=v"; each quad as
// "<raster> n|a" (normal or additive) once its two triangles arrived.
std::vector<std::string> draws;
GuestAddress raster = 0;
std::vector<std::pair<int32_t, uint32_t>> gs;
int triangles = 0;
const OpDrawCalls kDraw = {
    [](uint32_t s, uint32_t v) {
      if (s == 1) raster = v;
      else draws.push_back(n(s) + "=" + n(v));
    },
    [](int32_t s, uint32_t v) {
      gs.emplace_back(s, v);
      return 0;
    },
    [](SgIm2DVertex*, int32_t count, int32_t a, int32_t b, int32_t c) {
      EXPECT_EQ(count, 4);
      if (triangles++ % 2 == 0) {
        EXPECT_TRUE(a == 0 && b == 1 && c == 2);
        return;
      }
      EXPECT_TRUE(a == 0 && b == 2 && c == 3);
      ASSERT_GE(gs.size(), 2u);
      // The last two register writes before a quad must be its test setting followed by its blend
      // setting. Pairs from earlier quads stay in the vector, so reading from the back gives the
      // current ones.
      const auto t = gs[gs.size() - 2], bl = gs.back();
      const bool normal = t == std::make_pair(3, 0x717FBu) && bl == std::make_pair(2, 0x44u);
      const bool additive = t == std::make_pair(3, 0x71801u) && bl == std::make_pair(2, 0x48u);
      EXPECT_TRUE(normal || additive);
      draws.push_back(raster_name(raster) + (additive ? " a" : " n"));
    },
};

BpcWork* w() { return qz_guest_ptr<BpcWork>(kSelector); }
// Searches the whole array by unit id, without regard to entryCount. On a miss it records a
// failure and returns a static dummy, so the calling test can go on with a valid reference.
BpcEntry& entry(int32_t unitId) {
  for (BpcEntry& e : w()->entries)
    if (e.unitId == static_cast<uint32_t>(unitId)) return e;
  static BpcEntry none{};
  ADD_FAILURE() << "no entry for " << unitId;
  return none;
}
// Reads the first vertex alone and lets it stand for the alpha of the whole quad.
int alpha(const BpQuad& q) { return static_cast<int>(q.v[0].a); }
void update(int frames = 1) {
  for (int i = 0; i < frames; ++i) bpcUpdate();
}
// Runs the render pass and returns just what that pass drew. Text drawing goes to ev instead, so a
// test that cares about it has to clear and read that log too.
std::vector<std::string> drawn() {
  draws.clear();
  func_00243150();
  return draws;
}
// Hands over the log and leaves it empty, so consecutive calls each cover just the events since
// the last one. Tests also use it to throw away events they don't check.
std::vector<std::string> take() {
  std::vector<std::string> out;
  out.swap(ev);
  return out;
}

class Bpc : public ::testing::Test {
 protected:
  // As a member it is in force from before SetUp until after TearDown, so the code under test and
  // the float expectations in the test body are computed in the same mode.
  QzpcEeFloatModeScope floats;
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    // 0x40000 bytes cover the set records and also the raster area that starts 0x20000 further on.
    std::memset(qz_g2h(kSets), 0, 0x40000);
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    // The 0xCD pattern exposes any field that is read before it is written, and lets a test prove
    // that an area was left alone.
    std::memset(qz_g2h(kSelector), 0xCD, sizeof(BpcWork));  // the panel block is not cleared
    qz_guest_write32(kBtlWorkPointer, kWork);
    qz_guest_write32(kMesNames16, kNames);
    qz_guest_write32(kDatEnemyTableWord, kEnemyRows);
    std::memset(qz_g2h(kEnemyRows), 0, 62 * 336);
    std::memset(qz_g2h(kNames), 0, 0x10000);
    unitCount = 0;
    screens.clear(), registered.clear(), skillHolds.clear(), inBattle.clear(), affinities.clear(), buffs.clear();
    maxHps.clear(), lists.clear(), widths.clear(), ev.clear(), asserts.clear(), draws.clear(), gs.clear();
    supportKind = 2;
    support = DatSemblan{};
    triangles = 0;
    // Keeps just the reports that carry this module's source name. The numbers the tests compare
    // against are the line values passed along with the report.
    Q_AssertObserve([](const char* src, int line) {
      if (std::strcmp(src, "bpc_main") == 0) asserts.push_back(line);  // the lookups' own are theirs
    });
    // The call tables have to be in place before bpcInit and before anything that opens or draws,
    // since the selector reaches the outside through them.
    bpcUseCalls(&kCalls);
    opDrawUseCalls(&kDraw);
    bpcInit(w());
  }
  void TearDown() override {
    Q_AssertObserve(nullptr);
    bpcUseCalls(nullptr);
    opDrawUseCalls(nullptr);
  }
  // Two members (ids 1, 2: characters 3, 5) and three enemies (ids 11, 12, 13), one enemy off the
  // field (14).
  void plant_battle() {
    plant(kBtlSideParty, {{1, 3, 3}, {2, 5, 5}});
    plant(kBtlSideEnemy, {{11, 40, 40}, {12, 41, 41}, {13, 42, 42}, {14, 43, 43, false}});
    // x is 100 times the last digit of the id, so units 1 and 11 stand at 100, units 2 and 12 at
    // 200 and unit 13 at 300, all at height 200. Unit 14 gets no position because it is not
    // expected to be projected.
    for (int id : {1, 2, 11, 12, 13}) screens[id] = {100.0f * static_cast<float>(id % 10), 200.0f, true};
  }
  // Follows the order the selector needs: targets first, since opening with an empty list is
  // reported, then the skill, since it can change the kind that was asked for. A skill of -1
  // stands for opening without one, which passes kind 1 and skill id 0.
  void open(const std::vector<int32_t>& targets, int32_t skill) {
    for (int32_t t : targets) bpcAddSelectedUnit(t);
    bpcSetSkillId(skill == -1 ? 0 : skill);
    func_002441b0(skill == -1 ? 1 : 0);
  }
};

// ---- Opening, candidates and the multi-target case ----

TEST_F(Bpc, AMultiTargetSkillMarksItsTargetsInListOrderAndHasNoNamePlate) {
  plant_battle();
  screens[13].in = false;  // behind the camera
  // Keyed by data id: 41 belongs to unit 12, so one of the three targets gets a spinner.
  skillHolds = {41};
  open({11, 12, 13}, 20);
  EXPECT_EQ(take(), (std::vector<std::string>{"kind 0"}));  // no name, no member marks
  // An exact comparison: with three targets the single-selection flag must be absent, and that
  // absence is also what suppresses the name and the member marks.
  EXPECT_EQ(w()->flags, kBpcOpen);
  EXPECT_EQ(w()->kind, kBpcKindSkill);
  // Party newest first, then the enemies; the enemy off the field is no candidate.
  ASSERT_EQ(w()->entryCount, 5);
  const uint32_t order[5] = {2, 1, 13, 12, 11};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w()->entries[i].unitId, order[i]);
  for (int id : {11, 12, 13}) EXPECT_EQ(entry(id).flags & kBpcEntryEntering, kBpcEntryEntering);
  EXPECT_EQ(entry(1).flags & kBpcEntryEntering, 0u);
  EXPECT_EQ(entry(12).flags & kBpcEntrySkillTest, kBpcEntrySkillTest);
  EXPECT_EQ(entry(11).flags & kBpcEntrySkillTest, 0u);
  // Off screen: flagged, its position left as it was plus the 20.0 drop.
  EXPECT_EQ(entry(13).flags & kBpcEntryOffScreen, kBpcEntryOffScreen);
  EXPECT_EQ(entry(12).screenX, 200.0f);
  EXPECT_EQ(entry(12).screenY, 220.0f);
  EXPECT_EQ(entry(12).hp, 50);
  EXPECT_EQ(entry(12).maxHp, 100);

  update();
  const auto d = drawn();
  // Two markers drawn (the third is off screen); the spinner only where the skill test holds.
  const std::vector<std::string> expected = {"9=2", "20=2", "8=0", "6=0",
                                             // entry 13 is skipped, then 12 with its spinner
                                             "1/44 a", "1/2 n", "1/4 a", "1/3 n", "1/1 n", "5/4 n",
                                             "1/2 n", "1/4 a", "1/3 n", "1/1 n", "5/4 n"};
  EXPECT_EQ(d, expected);

  asserts.clear();
  // Asking for the one selected unit makes no sense with three targets, and the selector reports
  // it.
  bpcGetSelectedUnitId();
  EXPECT_EQ(asserts, std::vector<int>{993});
}

TEST_F(Bpc, AUnitThatLeavesTheFieldIsNoLongerDrawn) {
  plant_battle();
  open({11, 12}, 20);
  update();
  for (uint32_t i = 0; i < 7; ++i) {
    auto* u = qz_guest_ptr<BtlUnit>(kUnits + 0x1000 * i);
    // The option is cleared after opening, so the entry already exists. The next update has to
    // notice the change and flag the entry; the candidate list is not rebuilt.
    if (u->id == 12) u->options &= ~kBtlUnitOptOnField;
  }
  update();
  EXPECT_EQ(entry(12).flags & kBpcEntryOffScreen, kBpcEntryOffScreen);
  EXPECT_EQ(entry(11).flags & kBpcEntryOffScreen, 0u);
  const auto d = drawn();
  // Frame 3 of set 1 is drawn once per visible marker, so counting it counts the markers.
  EXPECT_EQ(std::count(d.begin(), d.end(), "1/3 n"), 1);  // one marker left
}

TEST_F(Bpc, TheSelectedListHoldsTenAndDropsAnEleventh) {
  // The return value is the index the unit was stored at, here 0 to 9. The refused eleventh gets
  // 10, one past the last valid index, while the count stays at 10.
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(bpcAddSelectedUnit(100 + i), i);
  EXPECT_TRUE(asserts.empty());
  EXPECT_EQ(bpcAddSelectedUnit(111), 10);
  EXPECT_EQ(asserts, std::vector<int>{593});
  EXPECT_EQ(w()->selectedCount, 10);
  EXPECT_EQ(w()->selected[9], 109u);
  EXPECT_EQ(w()->entries[0].flags, 0xCDCDCDCDu);  // nothing written past the list
}

TEST_F(Bpc, OpeningWithoutATargetOrTwiceIsReported) {
  plant_battle();
  func_002441b0(0);
  EXPECT_EQ(asserts, std::vector<int>{618});
  // The missing target is reported, but the selector opens all the same.
  EXPECT_EQ(w()->flags & kBpcOpen, kBpcOpen);
  asserts.clear();
  bpcApplySelection();
  open({11}, 20);
  open({12}, 20);  // the first single-target selection is still open
  // Searched for rather than compared as a whole, because the second opening may report other
  // things as well.
  EXPECT_TRUE(std::find(asserts.begin(), asserts.end(), 617) != asserts.end());
}

// ---- Transitions ----

struct Transition {
  const char* name;
  void (*op)(BpcEntry*);
  uint32_t flags;
  int32_t counter;
  uint32_t flagsAfter;
  int32_t counterAfter;
};
class BpcTransitions : public Bpc, public ::testing::WithParamInterface<Transition> {};
// A fade is 10 frames long. Reversing it keeps the visible state by continuing at 10 minus the
// counter: an exit stopped at 3 resumes as an entrance at 7. From rest the counter starts at 0,
// and selecting starts the pulse at 0 whatever ran before.
TEST_P(BpcTransitions, MirrorTheCounterOfAnOppositeFade) {
  const Transition& t = GetParam();
  BpcEntry e{};
  // The cursor bit is added to the input and to the expectation, which shows that the transitions
  // change just their own flags.
  e.flags = t.flags | kBpcEntryCursor;
  e.animCounter = t.counter;
  t.op(&e);
  EXPECT_EQ(e.flags, t.flagsAfter | kBpcEntryCursor);
  EXPECT_EQ(e.animCounter, t.counterAfter);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, BpcTransitions,
    ::testing::Values(Transition{"EnterAtRest", bpcSetEntryEnter, 0, 7, 0x10, 0},
                      Transition{"EnterWhileExiting", bpcSetEntryEnter, 0x20, 3, 0x10, 7},
                      Transition{"EnterWhileExitingAndPulsing", bpcSetEntryEnter, 0x220, 4, 0x10, 6},
                      Transition{"EnterWhilePulsing", bpcSetEntryEnter, 0x200, 2, 0x210, 0},
                      Transition{"ExitAtRest", bpcSetEntryExit, 0, 5, 0x20, 0},
                      Transition{"ExitWhileEntering", bpcSetEntryExit, 0x10, 4, 0x20, 6},
                      Transition{"ExitWhileEnteringAndPulsing", bpcSetEntryExit, 0x210, 9, 0x20, 1},
                      Transition{"SelectWhileEntering", bpcSetEntrySelect, 0x10, 6, 0x200, 0},
                      Transition{"SelectWhileExiting", bpcSetEntrySelect, 0x220, 3, 0x200, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The cursor ----

TEST_F(Bpc, MovingTheCursorBetweenMembersMovesTheirMarksAndTheName) {
  plant_battle();
  open({1}, -1);
  // Marks and dimming go by character id: units 1 and 2 are characters 3 and 5. The targeted
  // member is marked and the other one dimmed.
  EXPECT_EQ(take(), (std::vector<std::string>{"kind 1", "name 'member 3'", "mark 3", "dim 5"}));
  EXPECT_EQ(w()->flags, kBpcOpen | kBpcSingle);
  EXPECT_EQ(w()->kind, kBpcKindNoSkill);
  EXPECT_EQ(entry(1).flags & kBpcEntryCursor, kBpcEntryCursor);
  EXPECT_EQ(bpcGetSelectedUnitId(), 1);
  update(3);
  take();  // the layout's text position and colour

  // Moves the unit after the last layout, so the 150 and 180 expected below can come only from a
  // fresh projection at the moment of the move, not from the position stored in the entry.
  screens[1] = {150.0f, 180.0f, true};  // where the old cursor unit stands now
  bpcSelectUnit(2);
  EXPECT_EQ(take(), (std::vector<std::string>{"unmark 3", "dim 3", "undim 5", "mark 5", "release 'member 3'",
                                              "name 'member 5'", "cue 0000"}));
  EXPECT_EQ(bpcGetSelectedUnitId(), 2);
  EXPECT_EQ(w()->flags & kBpcPreviousValid, kBpcPreviousValid);
  EXPECT_EQ(w()->previousCursor[0], 150.0f);
  EXPECT_EQ(w()->previousCursor[1], 180.0f);  // no 20.0 added
  // The old marker was 3 frames into its fade-in: it fades out from the same point.
  EXPECT_EQ(entry(1).flags & (kBpcEntryExiting | kBpcEntryCursor), kBpcEntryExiting);
  EXPECT_EQ(entry(1).animCounter, 7);
  EXPECT_EQ(entry(2).flags & (kBpcEntryEntering | kBpcEntryCursor), kBpcEntryEntering | kBpcEntryCursor);

  bpcSelectUnit(1);  // back while its marker still fades out
  take();
  EXPECT_EQ(entry(1).flags & kBpcEntryEntering, kBpcEntryEntering);
  // No frame has passed since the counter was set to 7, so mirroring it again gives 10 - 7 = 3,
  // exactly where the first fade-in stood.
  EXPECT_EQ(entry(1).animCounter, 3);

  // Confirming restores the party panel, so neither a mark nor a dimmed name is left behind. The
  // closing flag replaces the open and single flags while the markers fade.
  bpcConfirmSelection();
  EXPECT_EQ(take(), (std::vector<std::string>{"release 'member 3'", "unmark 3", "undim 5"}));
  EXPECT_EQ(w()->flags & (kBpcOpen | kBpcSingle | kBpcClosing), kBpcClosing);
}

TEST_F(Bpc, AnEnemyCursorNamesItsRowAndCancelPlaysItsCue) {
  plant_battle();
  // Enemy names are rows of 19 bytes indexed by enemy id. Unit 12 is enemy 41, so its name goes 19
  // * 41 bytes into the table.
  std::strcpy(qz_guest_ptr<char>(kNames + 19 * 41), "Hollow Eye");
  open({12}, 20);
  EXPECT_EQ(take(), (std::vector<std::string>{"kind 0", "name 'Hollow Eye'"}));
  FUN_00244a00();
  EXPECT_EQ(take(), (std::vector<std::string>{"cue 0002", "release 'Hollow Eye'"}));
  // Cancelling empties the selection as well, so a later opening does not inherit the old target.
  EXPECT_EQ(w()->selectedCount, 0);
}

// ---- The frame ----

TEST_F(Bpc, ClosingHalfWayThroughAFadeInStaysUntilTheLastExitEnds) {
  plant_battle();
  open({11, 12}, 20);
  update(4);
  EXPECT_EQ(entry(11).animCounter, 4);
  bpcApplySelection();
  // 4 frames into the fade-in becomes 10 - 4 = 6 of the fade-out, which leaves 4 frames to reach
  // 10 and one more update to finish.
  EXPECT_EQ(entry(11).animCounter, 6);
  EXPECT_EQ(entry(11).flags & (kBpcEntryEntering | kBpcEntryExiting), kBpcEntryExiting);
  for (int frame = 0; frame < 4; ++frame) {
    update();
    EXPECT_EQ(w()->flags & kBpcClosing, kBpcClosing) << frame;
  }
  // The counter is at its end but the exit flag is still set. The following update ends the exit
  // and, with no other exit running, clears the closing flag.
  EXPECT_EQ(entry(11).animCounter, 10);
  update();
  EXPECT_EQ(w()->flags & (kBpcOpen | kBpcClosing), 0u);
  EXPECT_TRUE(drawn().empty());
  const BpcEntry before = entry(11);
  update();  // closed: nothing moves
  EXPECT_EQ(std::memcmp(&before, &entry(11), sizeof before), 0);
}

TEST_F(Bpc, TheBlinkCounterRunsSixtyValues) {
  plant_battle();
  open({11}, 20);
  std::vector<int32_t> seen;
  // One update more than the period, to see the wrap: the first gives 1, the 59th gives 59, the
  // 60th returns to 0 and the 61st gives 1 again.
  for (int i = 0; i < 61; ++i) {
    update();
    seen.push_back(w()->blinkCounter);
  }
  EXPECT_EQ(seen[0], 1);
  EXPECT_EQ(seen[58], 59);
  EXPECT_EQ(seen[59], 0);
  EXPECT_EQ(seen[60], 1);
}

TEST_F(Bpc, AnalysisTargetingGroupsUnregisteredEnemiesAndCrossFadesOnAMove) {
  // Three enemies of one enemy id, none registered, and a registered one; one without its action.
  plant(kBtlSideParty, {{1, 3, 3}});
  // Unit 25 is left out on purpose: its action lacks the in-battle bit, so it is expected to be
  // missing from the candidates.
  inBattle = {21, 22, 23, 24};
  plant(kBtlSideEnemy, {{21, 50, 50}, {22, 50, 50}, {23, 50, 50}, {24, 51, 51}, {25, 52, 52}});
  registered = {51};
  for (int id : {21, 22, 23, 24, 25}) screens[id] = {10.0f * static_cast<float>(id), 100.0f, true};
  open({21}, 324);  // the facade asked for kind 0: the skill makes it 2
  EXPECT_EQ(w()->kind, kBpcKindAnalysis);
  ASSERT_EQ(w()->entryCount, 4);  // enemies only, with their actions present
  EXPECT_EQ(w()->entries[0].unitId, 24u);
  EXPECT_EQ(entry(24).flags & (kBpcEntryUnregistered | kBpcEntryEntering), 0u);  // registered: not shown
  for (int id : {21, 22, 23}) EXPECT_EQ(entry(id).flags & (kBpcEntryUnregistered | kBpcEntryEntering),
                                        kBpcEntryUnregistered | kBpcEntryEntering);
  // Group 0 is the cursor unit, group 1 holds units with the same enemy id as the cursor unit, and
  // group 2 holds the rest.
  EXPECT_EQ(entry(21).group, 0);
  EXPECT_EQ(entry(22).group, 1);
  EXPECT_EQ(entry(23).group, 1);
  // On opening, the fade of an entry's own group starts at its full 10, so nothing cross-fades
  // until the cursor moves.
  EXPECT_EQ(entry(21).groupFade[0], 10);
  EXPECT_EQ(entry(22).groupFade[1], 10);
  // Lets the fade-ins finish, so that the flags checked after the move come from the move alone.
  update(10);
  take();

  bpcSelectUnit(22);
  EXPECT_EQ(entry(21).group, 1);
  EXPECT_EQ(entry(22).group, 0);
  EXPECT_EQ(entry(21).flags & (kBpcEntryExiting | kBpcEntryCursor), 0u);  // unregistered: stays shown
  EXPECT_EQ(entry(22).flags & (kBpcEntryPulse | kBpcEntryCursor), kBpcEntryPulse | kBpcEntryCursor);
  // The old group's fade falls by one in each frame as the new one rises, so the two add up to 10
  // throughout the 10 frames.
  for (int frame = 1; frame <= 10; ++frame) {
    update();
    EXPECT_EQ(entry(22).groupFade[0], frame);
    EXPECT_EQ(entry(22).groupFade[1], 10 - frame);
    EXPECT_EQ(entry(21).groupFade[1], frame);
    EXPECT_EQ(entry(21).groupFade[0], 10 - frame);
  }
  EXPECT_EQ(entry(22).flags & kBpcEntryPulse, 0u);  // the pulse ran its 4 frames
  // A move onto the registered enemy: it fades in, the unregistered ones stay.
  bpcSelectUnit(24);
  EXPECT_EQ(entry(24).flags & kBpcEntryEntering, kBpcEntryEntering);
  // The cursor unit is now enemy 51, so an enemy 50 that was in group 0 falls into group 2.
  EXPECT_EQ(entry(22).group, 2);

  // Closing: the cursor and the unregistered entries fade out, the others are reset.
  bpcApplySelection();
  for (int id : {21, 22, 23, 24}) EXPECT_EQ(entry(id).flags & kBpcEntryExiting, kBpcEntryExiting) << id;
}

TEST_F(Bpc, KindTwoDrawsItsLooksAndNoGauge) {
  inBattle = {21, 22};
  plant(kBtlSideEnemy, {{21, 50, 50}, {22, 50, 50}});
  for (int id : {21, 22}) screens[id] = {300.0f, 100.0f, true};
  open({21}, 335);
  update(10);
  const auto d = drawn();
  // Newest first: 22 (group 1), then 21 (the cursor, group 0); the plate of a nameless list.
  const std::vector<std::string> entryParts = {"1/2 n", "2/55 a", "1/8 a", "1/3 n", "2/61 n", "2/57 n"};
  // The first 4 lines are render states, followed by 6 quads for each of the two entries.
  ASSERT_GE(d.size(), 4u + 12u);
  EXPECT_EQ(std::vector<std::string>(d.begin() + 4, d.begin() + 10), entryParts);
  // Both entries submit the same six quads. What tells the cursor unit from the other is the alpha
  // in the vertices, which is why the checks below read the quads and not the draw log.
  EXPECT_EQ(std::vector<std::string>(d.begin() + 10, d.begin() + 16), entryParts);
  BpcEntry& other = entry(22);
  EXPECT_EQ(alpha(other.quads[kBpcRing]), 0);  // groups 1 and 2 have no ring
  EXPECT_EQ(alpha(other.kindQuads[kBpcSameEnemyLook]), 255);
  EXPECT_EQ(alpha(other.kindQuads[kBpcUnregisteredMark]), 255);
  EXPECT_EQ(alpha(other.kindQuads[kBpcOtherEnemyLook]), 0);
  EXPECT_EQ(alpha(other.quads[kBpcMarker]), 0);  // g0 = 0
  BpcEntry& cursor = entry(21);
  EXPECT_EQ(alpha(cursor.quads[kBpcMarker]), 255);
  EXPECT_EQ(alpha(cursor.quads[kBpcRing]), 255);
  EXPECT_EQ(alpha(cursor.quads[kBpcSpinner]), 0);
  EXPECT_EQ(alpha(cursor.kindQuads[kBpcSameEnemyLook]), 0);
}

// ---- Stat rows and affinity marks ----

TEST_F(Bpc, TheSupportCharactersSkillsBringStatRowsAndAffinityMarks) {
  supportKind = 1;
  support.skills[0] = 335;
  support.skills[1] = 336;
  plant_battle();
  // The buff keys use data id 41, the enemy under the cursor, so the rows describe the selected
  // unit.
  buffs[{41, 5}] = 1;     // row 1 raised
  buffs[{41, 0x80}] = 1;  // row 2 lowered
  registered = {40, 41, 3};
  affinities = {{40, 0x1000000}, {41, 0x4000000}, {42, 0x2000000}, {3, 0x10000000}};
  // Enemy rows are 62 bytes long, so 62 * 40 reaches the row of enemy 40.
  qz_guest_ptr<uint8_t>(kEnemyRows + 62 * 40)[30] = 0x20;  // enemy 40's row hides its marks
  open({12}, 20);
  EXPECT_EQ(w()->flags & (kBpcStatRows | kBpcAffinityMarks), kBpcStatRows | kBpcAffinityMarks);
  EXPECT_EQ(w()->statState[0], 1);
  EXPECT_EQ(w()->statState[1], 2);
  EXPECT_EQ(w()->statState[2], 0);
  // Registered with a class bit: 12; hidden by its row: 11; not registered: 13; party resist only: 1.
  EXPECT_EQ(entry(12).flags & kBpcEntryAffinity, kBpcEntryAffinity);
  for (int id : {11, 13, 1}) EXPECT_EQ(entry(id).flags & kBpcEntryAffinity, 0u) << id;
  const auto attributes = std::count(ev.begin(), ev.end(), "attribute 20 none");
  // Five entries exist and the row of unit 11 rules it out, which leaves units 1, 2, 12 and 13.
  // Unregistered unit 13 is still asked for, so registration doesn't save the query.
  EXPECT_EQ(attributes, 4);  // asked once per entry whose row allows it, with no unit

  update();
  auto d = drawn();
  // The plate after the single marker: backing, caps, middle, the name, ornaments, then the rows.
  const std::vector<std::string> plate = {"1/0 n",  "1/67 n", "1/67 n", "1/67 n", "1/66 n", "1/66 n", "1/59 n",
                                          "1/61 n", "1/64 n", "3/17 n", "3/18 n", "1/65 n"};
  ASSERT_GE(d.size(), plate.size());
  // Compares the tail of the log, because the render states and the entries' quads come before the
  // plate.
  EXPECT_EQ(std::vector<std::string>(d.end() - static_cast<long>(plate.size()), d.end()), plate);
  EXPECT_TRUE(std::find(d.begin(), d.end(), "1/69 n") != d.end());  // the affinity mark
  // Labels and arrows in place.
  EXPECT_EQ(w()->statLabel[1].v[0].x, 337.0f);
  EXPECT_EQ(w()->statArrow[2].v[0].x, 422.0f);
  EXPECT_EQ(w()->statArrow[2].v[0].y, 113.0f);
  EXPECT_EQ(w()->statArrow[1].v[1].x, 363.0f + static_cast<float>(fw(18)));

  // Raised and lowered at once is reported.
  buffs[{41, 0x120}] = 1;
  buffs[{41, 0x210}] = 1;
  asserts.clear();
  bpcUpdateAffinitySprites();
  EXPECT_EQ(asserts, std::vector<int>{1044});
}

// ---- Layout ----

TEST_F(Bpc, TheCursorRingFadesInPlaceAtFirstAndGlidesAfterAMove) {
  plant_battle();
  open({11}, 20);
  // The half sizes are divided as integers before the conversion to float, matching the layout.
  // Frame 4 is 18 by 104, so the halves are 9 and 52.
  const float ringHalfW = static_cast<float>(fw(4) / 2), ringHalfH = static_cast<float>(fh(4) / 2);
  // The ring is fully opaque after 4 frames: 0.25 * 255 = 63.75 is cut to 63 and 0.5 * 255 = 127.5
  // to 127.
  const int expected[5] = {63, 127, 191, 255, 255};  // counter 1..5: trunc(n/4 * 255)
  for (int i = 0; i < 5; ++i) {
    update();
    EXPECT_EQ(alpha(entry(11).quads[kBpcRing]), expected[i]) << i;
    EXPECT_EQ(entry(11).quads[kBpcRing].v[0].x, 100.0f - ringHalfW);
    EXPECT_EQ(entry(11).quads[kBpcRing].v[0].y, 220.0f - ringHalfH);
  }
  bpcSelectUnit(12);  // from 11, seen at (100, 200)
  // The easing is 1 - (1 - t)^2, so t = 0.25 gives 1 - 0.5625 = 0.4375. The ring centre is then at
  // x = 143.75 and y = 208.75. The height starts from 200, not 220, because the remembered
  // position lacks the 20.0 drop.
  update();           // counter 1: t = 0.25, eased 0.4375
  const BpQuad& ring = entry(12).quads[kBpcRing];
  EXPECT_EQ(alpha(ring), 255);
  EXPECT_EQ(ring.v[0].x, 100.0f + 100.0f * 0.4375f - ringHalfW);
  EXPECT_EQ(ring.v[0].y, 200.0f + 20.0f * 0.4375f - ringHalfH);
  update(3);  // counter 4: in place
  EXPECT_EQ(ring.v[0].x, 200.0f - ringHalfW);
  EXPECT_EQ(ring.v[0].y, 220.0f - ringHalfH);
  // The old entry's ring is gone at once, its marker fades out.
  EXPECT_EQ(alpha(entry(11).quads[kBpcRing]), 0);
  EXPECT_EQ(alpha(entry(11).quads[kBpcMarker]), 25);  // mirrored from 5 to 5, then 4 frames: 1 - 9/10
}

struct GaugeCase {
  bool entering;
  int32_t counter;
  float dx;
  int alpha;
};
class BpcGauge : public Bpc, public ::testing::WithParamInterface<GaugeCase> {};
// Entering, the gauge waits until counter 4 and then takes 6 frames. At 7, t is 0.5: the alpha is
// 127 and the offset -30 * (1 - 0.75) = -7.5. Exiting, it starts at once: at 3 the offset is -30 *
// 0.5^2 = -7.5, and from 6 on it is gone, although the counter runs to 10.
TEST_P(BpcGauge, SlidesInAfterFourFramesAndOutInSix) {
  const GaugeCase& g = GetParam();
  plant_battle();
  open({11, 12}, 20);
  BpcEntry& e = entry(11);
  e.flags = (e.flags & ~(kBpcEntryEntering | kBpcEntryExiting)) | (g.entering ? kBpcEntryEntering : kBpcEntryExiting);
  e.animCounter = g.counter;
  // Lays out directly instead of calling update, which would advance the counter that was just
  // planted.
  bpcDraw();
  EXPECT_EQ(e.quads[kBpcHpLabel].v[0].x, 100.0f + g.dx);
  EXPECT_EQ(e.quads[kBpcHpLabel].v[0].y, 220.0f);
  EXPECT_EQ(alpha(e.quads[kBpcHpLabel]), g.alpha);
  EXPECT_EQ(alpha(e.quads[kBpcHpBar]), g.alpha);
  EXPECT_EQ(e.quads[kBpcHpBar].v[0].x, 108.0f + g.dx);
  EXPECT_EQ(e.quads[kBpcHpBar].v[0].y, 224.0f);
}
INSTANTIATE_TEST_SUITE_P(Cases, BpcGauge,
                         ::testing::Values(GaugeCase{true, 0, -30.0f, 0}, GaugeCase{true, 3, -30.0f, 0},
                                           GaugeCase{true, 4, -30.0f, 0}, GaugeCase{true, 7, -7.5f, 127},
                                           GaugeCase{true, 10, 0.0f, 255}, GaugeCase{false, 0, 0.0f, 255},
                                           GaugeCase{false, 3, -7.5f, 127}, GaugeCase{false, 6, -30.0f, 0},
                                           GaugeCase{false, 10, -30.0f, 0}));

TEST_F(Bpc, TheHpBarShowsTheShareOfMaximumHp) {
  plant(kBtlSideEnemy, {{11, 40, 40, true, 0}, {12, 41, 41, true, 80}, {13, 42, 42, true, 25}});
  // Covers both ends and the zero divisor: 0 of 60 gives an empty bar, 80 of 80 a full one, and a
  // maximum of 0 must give an empty bar however much HP is left.
  maxHps = {{40, 60}, {41, 80}, {42, 0}};
  for (int id : {11, 12, 13}) screens[id] = {50.0f, 50.0f, true};
  open({11, 12, 13}, 20);
  bpcDraw();
  BpUvRect uv{};
  bpTexGetFrameUv(bpTexGetFrame(set_at(5), 4), &uv);
  const float full = static_cast<float>(fw(4));
  struct {
    int id;
    float width, uWidth;
  } cases[] = {{11, 0.0f, 0.0f}, {12, full, qzpc_ee_sub(uv.right, uv.left)}, {13, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    const BpQuad& bar = entry(c.id).quads[kBpcHpBar];
    EXPECT_EQ(qzpc_ee_sub(bar.v[1].x, bar.v[0].x), c.width) << c.id;
    // The texture span shrinks along with the width, so the bar is cut off rather than squeezed.
    // The height stays at the full frame height even when the bar is empty.
    EXPECT_NEAR(qzpc_ee_sub(bar.v[1].u, bar.v[0].u), c.uWidth, 1e-6) << c.id;
    EXPECT_EQ(qzpc_ee_sub(bar.v[3].y, bar.v[0].y), static_cast<float>(fh(4))) << c.id;
  }
}

TEST_F(Bpc, TheMarkerTurnsHalfARevolutionAsItFadesIn) {
  plant_battle();
  open({11}, 20);
  bpcDraw();  // counter 0: no turn, invisible
  const BpQuad& m = entry(11).quads[kBpcMarker];
  // Frame 3 is 16 by 103, so the integer halves are 8 and 51. The corner starts at (92, 169) and
  // ends at (108, 271) after the half turn.
  const float hw = static_cast<float>(fw(3) / 2), hh = static_cast<float>(fh(3) / 2);
  EXPECT_EQ(alpha(m), 0);
  EXPECT_EQ(m.v[0].x, 100.0f - hw);
  EXPECT_EQ(m.v[0].y, 220.0f - hh);
  EXPECT_EQ(m.v[2].x, 100.0f - hw + static_cast<float>(fw(3)));
  update(10);  // at rest: turned by pi, the top-left corner where the bottom-right was
  EXPECT_EQ(alpha(m), 255);
  EXPECT_NEAR(m.v[0].x, 100.0f + hw, 1e-3);
  EXPECT_NEAR(m.v[0].y, 220.0f + hh, 1e-3);
  // The spinner turns once a second about (x - 1, y): a quarter turn after 15 frames.
  ASSERT_GE(test_support::frames_until([&] { return w()->blinkCounter == 15; }, [] { update(); }, 100,
                                       "the blink counter at 15"),
            0);
  const BpQuad& s = entry(11).quads[kBpcSpinner];
  // Its top-left corner (x - 45, y - 44) is (-44, -44) from the pivot: a quarter turn puts it at (44, -44).
  EXPECT_NEAR(s.v[0].x, 99.0f + 44.0f, 1e-3);
  EXPECT_NEAR(s.v[0].y, 220.0f - 44.0f, 1e-3);
}

struct PlateCase {
  bool rows;
  int32_t width;
  float leftCap, middle, middleWidth, rightCap, backing, backingWidth, leftOrnament, rightOrnament;
  int32_t textX;
};
class BpcPlate : public Bpc, public ::testing::WithParamInterface<PlateCase> {};
// Without stat rows the plate follows the name: a name 69 narrower moves each cap inwards by 34.5.
// With stat rows the caps, middle and backing stay put for any name width, and just the ornaments
// and the text follow it.
TEST_P(BpcPlate, SitsOnTheNameOrOnTheStatRows) {
  const PlateCase& p = GetParam();
  if (p.rows) {
    supportKind = 1;
    support.skills[0] = 335;
  }
  plant_battle();
  std::strcpy(qz_guest_ptr<char>(kNames + 19 * 41), "Hollow Eye");
  open({12}, 20);
  // The width can be planted only now, because the handle it is keyed by is created during
  // opening.
  widths[w()->nameList] = p.width;
  ev.clear();
  bpcDraw();
  const BpQuad* q = w()->namePlate;
  EXPECT_EQ(q[kBpcLeftCap].v[0].x, p.leftCap);
  EXPECT_EQ(q[kBpcLeftCap].v[0].y, 100.0f);
  EXPECT_EQ(q[kBpcMiddle].v[0].x, p.middle);
  // For a short name the right cap lies left of the point where the left cap ends, so the expected
  // width is negative: 365.5 - 380.5 = -15.
  EXPECT_EQ(qzpc_ee_sub(q[kBpcMiddle].v[1].x, q[kBpcMiddle].v[0].x), p.middleWidth);
  EXPECT_EQ(q[kBpcRightCap].v[0].x, p.rightCap);
  EXPECT_EQ(q[kBpcBacking].v[0].x, p.backing);
  EXPECT_EQ(q[kBpcBacking].v[0].y, 54.0f);
  EXPECT_EQ(qzpc_ee_sub(q[kBpcBacking].v[1].x, q[kBpcBacking].v[0].x), p.backingWidth);
  EXPECT_EQ(qzpc_ee_sub(q[kBpcBacking].v[3].y, q[kBpcBacking].v[0].y), 390.0f);  // 100 x 390 / 100
  EXPECT_EQ(q[kBpcLeftOrnament].v[0].x, p.leftOrnament);
  EXPECT_EQ(q[kBpcRightOrnament].v[0].x, p.rightOrnament);
  EXPECT_EQ(q[kBpcRightOrnament].v[0].y, 91.0f);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(alpha(q[i]), 255);
  // Text positions are in sixteenths of a pixel. Without rows the name is centred on 309: a width
  // of 100 starts at 259, or 4144, and a width of 31 at 293.5, or 4696. With rows the centre is
  // 275.
  EXPECT_EQ(ev, (std::vector<std::string>{"at " + n(p.textX) + " 664 Hollow Eye", "colour ffffffff"}));
}
// Frame 67 is 144 wide: the middle starts after the left cap; frame 0 is 10 wide and 100 high.
INSTANTIATE_TEST_SUITE_P(
    Cases, BpcPlate,
    ::testing::Values(PlateCase{false, 100, 202, 346, 400 - 346, 400, 173, 272, 231, 371, 259 * 16},
                      PlateCase{false, 31, 236.5f, 380.5f, 365.5f - 380.5f, 365.5f, 207.5f, 203, 265.5f, 336.5f,
                                4696},
                      PlateCase{true, 100, 145, 289, 286, 451, 116, 127, 197, 337, 225 * 16},
                      PlateCase{true, 31, 145, 289, 286, 451, 116, 127, 231.5f, 302.5f, 4152}));

TEST_F(Bpc, AStripHidesOnlyThePlateAndTheNextClearShowsItAgain) {
  plant_battle();
  std::strcpy(qz_guest_ptr<char>(kNames + 19 * 41), "Hollow Eye");
  open({12}, 20);
  update();
  ev.clear();
  const auto full = drawn();
  EXPECT_TRUE(std::find(full.begin(), full.end(), "1/0 n") != full.end());
  EXPECT_EQ(ev, std::vector<std::string>{"text Hollow Eye 1"});
  FUN_00245e00();
  update();
  ev.clear();
  const auto hidden = drawn();
  EXPECT_TRUE(std::find(hidden.begin(), hidden.end(), "1/0 n") == hidden.end());
  EXPECT_TRUE(std::find(hidden.begin(), hidden.end(), "1/3 n") != hidden.end());  // the marker stays
  EXPECT_TRUE(ev.empty());
  bpcClearFlag80();
  // An extra update has run since the first log was taken, yet the two match, because the log
  // holds textures and blend modes but no positions.
  EXPECT_EQ(drawn(), full);
}

TEST_F(Bpc, TheRenderPassLaysOutFirstWhenTheUpdateHasNotRun) {
  plant_battle();
  open({11}, 20);
  // Opening leaves the quads without a layout. The flag tells the render pass that it has to lay
  // them out itself before drawing.
  EXPECT_EQ(w()->flags & kBpcLaidOut, 0u);
  const auto d = drawn();
  EXPECT_EQ(w()->flags & kBpcLaidOut, kBpcLaidOut);
  // Frame 2 is 14 wide, so the base starts at 100 - 7 = 93, which proves that the quads drawn held
  // real positions.
  EXPECT_EQ(entry(11).quads[kBpcBase].v[0].x, 100.0f - static_cast<float>(fw(2) / 2));
  EXPECT_FALSE(d.empty());
}

TEST_F(Bpc, ShutdownReleasesTheNameAndUnbinds) {
  plant_battle();
  open({12}, 20);
  take();
  bpcShutdown();
  EXPECT_EQ(take(), (std::vector<std::string>{"release ''"}));
  EXPECT_EQ(qz_guest_read32(kBpcWorkPointer), 0u);
  EXPECT_EQ(bpcWork(), nullptr);
  asserts.clear();
  // With the work pointer cleared, an update reports the missing work block and returns instead of
  // reading through it.
  bpcUpdate();
  EXPECT_EQ(asserts, std::vector<int>{151});
}

}  // namespace
