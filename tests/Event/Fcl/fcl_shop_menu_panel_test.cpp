// The keeper's menu drawing (rows per display state, dimmed commands, the Drugstore and Antique
// decorations, the press-effect queue), the background command codes, and the rule lookups:
// dominant stat, skill flags, key rules, level rows and bands, Semblan rows, equipment match and
// grant.
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_menu_panel.h"
#include "Event/Fcl/fcl_shop_root.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Text/nm_list.h"
#include "fcl_fixture.h"

namespace {

// One drawn sprite: entry, x, y, alpha, depth (as 0/1 for 0.0/1.0).
using Sprite = std::tuple<int, int, int, int, int>;
struct World {
  std::vector<Sprite> labels, panels;
  std::vector<std::string> log;
  int randoms = 0;
};
World w;
std::vector<int> asserts;

FclShopRootCalls sRoot;
const FclShopMenuPanelCalls kPanelStandIns = {
    [](int32_t x, int32_t y, float depth, int32_t alpha, int32_t entry, int32_t, GuestAddress) {
      w.panels.emplace_back(entry, x, y, alpha, depth == 1.0f ? 1 : 0);
    },
    [](KwlnTask*) { w.log.push_back("rebuild"); },
    [](KwlnTask*) { w.log.push_back("play"); },
    [](KwlnTask*, float a) { w.log.push_back(a == 0.0f ? "alpha 0" : "alpha ?"); },
    []() -> uint32_t {
      ++w.randoms;
      return 0;
    },
};

constexpr GuestAddress kTables = 0x1700000;

class MenuPanelTest : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    w = World{};
    asserts.clear();
    sRoot = {};
    sRoot.stockTest = [](GuestAddress, int32_t, int32_t) { return 1; };
    sRoot.drawSprite = [](float x, float y, float depth, int32_t alpha, int32_t entry, int32_t, GuestAddress, int32_t,
                          int32_t, float, float, float) {
      w.labels.emplace_back(entry, static_cast<int>(x), static_cast<int>(y), alpha, depth == 1.0f ? 1 : 0);
    };
    fclShopUseRootCalls(&sRoot);
    fclShopUseMenuPanelCalls(&kPanelStandIns);
    Q_AssertObserve([](const char*, int line) { asserts.push_back(line); });
    // With a factor of one half, a dimmed alpha is easy to follow: 200 becomes 100 and 255 becomes
    // 127.
    const float dim = 0.5f;
    std::memcpy(qz_g2h(kFclDimFactorWord), &dim, 4);
    // A lookup table is described by two words, its address and then its row count. Both start at
    // 0, so a test sees no table until it plants one.
    for (GuestAddress pair : {kFclKeyRuleTableWord, kFclLevelBandTableWord, kFclSemblanRowTableWord}) {
      qz_guest_write32(pair, 0);
      qz_guest_write32(pair + 4, 0);
    }
    datSetFlag(368, 0);
  }
  void TearDown() override {
    for (void* m : menus) fclShopMenuDestroy(m);
    Q_AssertObserve(nullptr);
    fclShopUseMenuPanelCalls(nullptr);
    fclShopUseRootCalls(nullptr);
    Guest::TearDown();
  }
  GuestAddress menu_list(int32_t type) {
    void* m = fclShopMenuCreate(type);
    menus.push_back(m);
    return static_cast<FclShopMenu*>(m)->list;
  }
  // Follows next links without looking for the end, so index has to be below the number of rows.
  static GuestAddress node_at(GuestAddress list, int index) {
    GuestAddress n = qz_guest_read32(list + kNmListHead);
    while (index-- > 0) n = qz_guest_read32(n + kNmNodeNext);
    return n;
  }
  static GuestAddress record(GuestAddress list) { return qz_guest_read32(list + kNmListExtra); }
  static void set_state(GuestAddress list, uint32_t flags, int16_t counter) {
    *qz_guest_ptr<uint32_t>(record(list) + kNmCmdFlags) = flags;
    *qz_guest_ptr<int16_t>(record(list) + kNmCmdFadeCounter) = counter;
  }
  // The row record is two steps away from the node: the node's data is the list item, and the
  // item's user word leads to the FclShopMenuRow. The flags are replaced as a whole, so a case
  // does not inherit bits from the one before.
  static void set_unavailable(GuestAddress node, bool off) {
    auto* row = qz_guest_ptr<FclShopMenuRow>(qz_guest_read32(qz_guest_read32(node + kNmNodeData) + kNmItemUser));
    row->flags = off ? kFclRowUnavailable : 0;
  }
  std::vector<void*> menus;
};

// ---- Rows ----

TEST_F(MenuPanelTest, RowsDrawPerDisplayStateAndUnavailableCommandsAreDimmedInEach) {
  const GuestAddress list = menu_list(kFclShopWeapon);
  ASSERT_NE(list, 0u);
  const GuestAddress cursor = node_at(list, 0), other = node_at(list, 1);
  qz_guest_write32(list + kNmListCursor, cursor);
  // Weapon labels: frame sprite 7, or 12 on the cursor; the close length is 10 frames.
  struct Case {
    // The passed position is 100, 50 and the passed alpha 200. On fading out, the row on the
    // cursor leaves both: at counter 5 it stands at x 400 with alpha 255, while the other row
    // stays at 100 with 200. Dimming comes last, on whichever alpha the state chose, and does not
    // change the frame sprite or x.
    uint32_t flags;
    int16_t counter;
    bool onCursor, unavailable;
    int frame, x, alpha;  // frame 0: nothing drawn
  } cases[] = {
      {kNmCmdOpen, 0, true, false, 12, 100, 200},
      {kNmCmdOpen, 0, false, false, 7, 100, 200},
      {kNmCmdOpen, 0, false, true, 7, 100, 100},
      {kNmCmdFadingIn, 3, true, true, 12, 100, 100},
      {kNmCmdFadingOut, 5, true, false, 12, 400, 255},
      {kNmCmdFadingOut, 5, true, true, 12, 400, 127},  // 255 x 0.5 truncated
      {kNmCmdFadingOut, 7, false, false, 7, 100, 200},
      {kNmCmdFadingOut, 7, false, true, 7, 100, 100},
      {0, 0, true, false, 0, 0, 0},  // closed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << c.counter << " " << c.onCursor << " " << c.unavailable);
    const GuestAddress node = c.onCursor ? cursor : other;
    set_state(list, c.flags, c.counter);
    set_unavailable(node, c.unavailable);
    w.labels.clear();
    fclShopMenuDrawRow(100, 50, 200, qz_g2h(list), qz_g2h(node));
    if (!c.frame) {
      EXPECT_TRUE(w.labels.empty());
      continue;
    }
    ASSERT_FALSE(w.labels.empty());
    // The frame has to be the first sprite drawn, since the caption and the overlay lie on top of
    // it at the same depth value.
    EXPECT_EQ(w.labels.front(), Sprite(c.frame, c.x, 50, c.alpha, 0));
    for (const Sprite& s : w.labels) EXPECT_EQ(std::get<3>(s), c.alpha);  // caption and overlay too
    EXPECT_EQ(w.labels.size(), 3u);  // frame, caption and overlay (selection word 2 or 3)
  }
}

// ---- Panels ----

TEST_F(MenuPanelTest, DrugstoreAndAntiquePanelsDrawTheirDecorationsAtDepthOne) {
  const GuestAddress drug = menu_list(kFclShopDrugstore);
  fclShopMenuDrawPanelDrugstore(10, 20, 90, qz_g2h(drug));
  // Sprites 21 and 22 are drawn at the passed x and again 349 further on, 23 and 24 at 112 and 224
  // further on. With x = 10 that gives 10, 359, 122 and 234.
  EXPECT_EQ(w.panels, (std::vector<Sprite>{{21, 10, 20, 90, 1},
                                           {22, 10, 20, 90, 1},
                                           {21, 359, 20, 90, 1},
                                           {22, 359, 20, 90, 1},
                                           {23, 122, 20, 90, 1},
                                           {24, 122, 20, 90, 1},
                                           {23, 234, 20, 90, 1},
                                           {24, 234, 20, 90, 1}}));
  const GuestAddress antique = menu_list(kFclShopAntique);
  // The number of rows picks a pair of sprites: 6 rows take 79 and 80, 5 take 81 and 82, 4 take 83
  // and 84, and 3 draw nothing. The count word is overwritten directly, without adding or removing
  // nodes.
  for (auto [count, first] : {std::pair{6, 79}, {5, 81}, {4, 83}, {3, 0}}) {
    *qz_guest_ptr<uint16_t>(antique + kNmListCount) = static_cast<uint16_t>(count);
    w.panels.clear();
    fclShopMenuDrawPanelAntique(5, 6, 70, qz_g2h(antique));
    if (first) EXPECT_EQ(w.panels, (std::vector<Sprite>{{first, 5, 6, 70, 1}, {first + 1, 5, 6, 70, 1}})) << count;
    else EXPECT_TRUE(w.panels.empty());
  }
  const GuestAddress plain = menu_list(kFclShopCompany);
  w.panels.clear();
  fclShopMenuDrawPanelDefault(5, 6, 70, qz_g2h(plain));
  EXPECT_TRUE(w.panels.empty());
}

TEST_F(MenuPanelTest, PressEffectsAreSteppedByEveryPanelAndLeaveTheQueueWhenDone) {
  const GuestAddress list = menu_list(kFclShopCompany);
  const GuestAddress effects = qz_guest_ptr<FclShopMenu>(nmCmdListUserArea(list))->effects;
  ASSERT_NE(effects, 0u);
  auto add = [&](int16_t x, int16_t duration) {
    const GuestAddress node = nmListAppendNewNode(effects, x, sizeof(FclShopMenuEffect));
    auto* e = qz_guest_ptr<FclShopMenuEffect>(qz_guest_read32(node + kNmNodeData));
    *e = {};
    e->x = x;
    e->y = 40;
    e->id = 1;
    e->duration = duration;
    e->type = kFclShopCompany;
  };
  // Effects of one frame stand at both ends of the queue with a longer one between them, so the
  // first pass has to unlink the head and the tail while walking. An effect is drawn in its last
  // frame before it leaves.
  add(11, 1);
  add(22, 3);
  add(33, 1);
  auto queued = [&] { return *qz_guest_ptr<uint16_t>(effects + kNmListCount); };
  auto xs = [&] {
    std::vector<int> out;
    for (const Sprite& s : w.labels)
      if (std::get<0>(s) == 8) out.push_back(std::get<1>(s));  // the Company's focused frame
    return out;
  };
  using Panel = int32_t (*)(int32_t, int32_t, int32_t, void*);
  const Panel panels[] = {fclShopMenuDrawPanelDefault, fclShopMenuDrawPanelDrugstore, fclShopMenuDrawPanelAntique};
  fclShopMenuDrawPanelDefault(0, 0, 255, qz_g2h(list));
  EXPECT_EQ(xs(), (std::vector<int>{11, 22, 33}));  // all drawn, the finished ones already gone
  EXPECT_EQ(queued(), 1);
  // The second and third passes go through the other two panel bodies, on the same Company menu.
  // That uses up the middle effect's duration of 3 and proves that each panel steps the queue by
  // one frame.
  for (Panel p : {panels[1], panels[2]}) {
    w.labels.clear();
    p(0, 0, 255, qz_g2h(list));
    EXPECT_EQ(xs(), (std::vector<int>{22}));
  }
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(qz_guest_read32(effects + kNmListHead), 0u);
}

TEST_F(MenuPanelTest, DrawingTheMenuListReachesItsPanelAndRowCallbacks) {
  const GuestAddress list = menu_list(kFclShopDrugstore);
  qz_guest_write32(list + kNmListCursor, node_at(list, 0));
  // The panel and row bodies are not called by name here but through the callbacks stored in the
  // list's record. The list has to be open with its items drawn, and its alpha set, before the
  // draw.
  set_state(list, kNmCmdOpen | kNmCmdItemsDrawn, 0);
  *qz_guest_ptr<int32_t>(record(list) + kNmCmdAlpha) = 255;
  nmCmdListDraw(list);
  EXPECT_EQ(w.panels.size(), 8u);       // the Drugstore's decoration
  EXPECT_EQ(w.labels.size(), 4u * 3u);  // four command labels: frame, caption, overlay
}

// ---- Background command codes ----

TEST_F(MenuPanelTest, CommandCodesRebuildPlayOrHideTheAnimation) {
  auto* anim = qz_guest_ptr<KwlnTask>(kTables);
  // Codes 1 and 3 rebuild and play, 2 and 35 only rebuild, and 36 sets the alpha to 0 before it
  // rebuilds. The neighbours 0, 4 and 37 do nothing, and the code comes back unchanged in every
  // case.
  const std::pair<int, std::vector<std::string>> cases[] = {
      {1, {"rebuild", "play"}}, {3, {"rebuild", "play"}}, {2, {"rebuild"}}, {35, {"rebuild"}},
      {36, {"alpha 0", "rebuild"}}, {0, {}}, {4, {}}, {37, {}}};
  for (const auto& [code, calls] : cases) {
    w.log.clear();
    EXPECT_EQ(FUN_00401600(nullptr, anim, code), code);
    EXPECT_EQ(w.log, calls) << code;
  }
}

// ---- Rule lookups ----

DatSemblan semblan(std::initializer_list<int> stats, uint16_t id = 1, uint8_t level = 10) {
  DatSemblan s{};
  s.flags = 1;
  s.id = id;
  s.level = level;
  int k = 0;
  // Stats are filled from the front and the rest stay 0, so semblan({1}, 20) is enough where only
  // the id matters. The index is not checked: a caller passes at most five values.
  for (int v : stats) s.natural[k++] = static_cast<uint8_t>(v);
  return s;
}

// The result is a bit, 1 << index of the largest stat, and on a tie the earlier stat keeps it:
// {10, 40, 40, 10, 10} gives 2, not 4. Five equal stats give 3, two bits at once, which matters
// for the mask tests of the key rules.
TEST_F(MenuPanelTest, DominantStatNeedsAStrictlyGreaterStat) {
  const std::pair<DatSemblan, int> cases[] = {
      {semblan({20, 20, 20, 20, 20}), 3}, {semblan({30, 10, 10, 10, 30}), 1}, {semblan({10, 10, 10, 10, 11}), 16},
      {semblan({10, 10, 10, 30, 30}), 8}, {semblan({10, 10, 12, 11, 12}), 4}, {semblan({10, 40, 40, 10, 10}), 2},
      {semblan({50, 10, 50, 20, 5}), 1},
  };
  for (const auto& [s, bit] : cases) EXPECT_EQ(FUN_004016d0(&s), bit) << int(s.natural[0]) << int(s.natural[1]);
}

// A result of 0 means that the skill has no flag, which is so on both sides of the range and in
// gaps such as 22 and 244. The key is cut to 16 bits: 0x10000 + 20 finds the flag of skill 20, and
// -1 becomes 0xFFFF and finds none. Both functions have to agree.
TEST_F(MenuPanelTest, SkillFlagsCoverSkills19To246) {
  const std::pair<int, int> cases[] = {{18, 0},    {19, 4736},  {21, 4738},  {22, 0},    {50, 4739},  {84, 4753},
                                       {114, 4748}, {148, 4747}, {178, 4742}, {212, 4756}, {242, 4757}, {243, 4758},
                                       {244, 0},    {246, 4759}, {247, 0},    {-1, 0},    {0x10000 + 20, 4737}};
  for (auto [skill, flag] : cases) {
    EXPECT_EQ(fclShopFindSkillFlag(skill), flag) << skill;
    EXPECT_EQ(FUN_00401800(skill), flag) << skill;
  }
}

TEST_F(MenuPanelTest, KeyRulesMatchKeyAndDominantStatAndLevelTablesMatchByLevel) {
  // Two key rules of key 5 (stat masks 16 and 3), each with its level table.
  auto* levels = qz_guest_ptr<FclShopLevelRow>(kTables + 0x100);
  levels[0] = {1, 10, {7, 8}};
  levels[1] = {5, 20, {9, 9}};
  auto* rules = qz_guest_ptr<FclShopKeyRule>(kTables);
  // The last two fields are the address of the level rows and their count. The three rules share
  // one table and differ in the count, 1, 2 and 0, so a lookup that ignored the count would find
  // rows it must not see.
  rules[0] = {16, 5, 100, kTables + 0x100, 1};
  rules[1] = {3, 5, 200, kTables + 0x100, 2};
  rules[2] = {1, 6, 300, kTables + 0x100, 0};
  qz_guest_write32(kFclKeyRuleTableWord, kTables);
  qz_guest_write32(kFclKeyRuleTableWord + 4, 3);
  // Their dominant masks are 3, 16 and 1 and their levels 7, 15 and 30. Level 7 lies in both level
  // rows, 15 in the second alone and 30 in neither.
  const DatSemblan tied = semblan({20, 20, 20, 20, 20}, 1, 7), strong4 = semblan({1, 1, 1, 1, 9}, 1, 15),
                   first = semblan({9, 1, 1, 1, 1}, 1, 30);
  EXPECT_EQ(fclShopFindKeyRule(5, &tied), &rules[1]);
  EXPECT_EQ(fclShopFindKeyRule(0x10005, &tied), &rules[1]);  // 16-bit keys
  EXPECT_EQ(fclShopFindKeyRule(5, &strong4), &rules[0]);
  EXPECT_EQ(fclShopFindKeyRule(6, &first), &rules[2]);
  // A rule fits when its mask shares a bit with the dominant mask; the two need not be equal.
  EXPECT_EQ(fclShopFindKeyRule(6, &tied), &rules[2]);  // 3 shares bit 1 with mask 1
  EXPECT_EQ(fclShopFindKeyRule(7, &tied), nullptr);
  // The level lookup takes the address of a rule's levels field and reads the count from the word
  // after it, so these two fields have to stay next to each other.
  const uint32_t* pair0 = &rules[0].levels;
  const uint32_t* pair1 = &rules[1].levels;
  const uint32_t* pair2 = &rules[2].levels;
  EXPECT_EQ(FUN_00401c90(pair1, &tied), &levels[0]);    // level 7: the first row that holds it
  EXPECT_EQ(FUN_00401c90(pair1, &strong4), &levels[1]);  // level 15
  EXPECT_EQ(FUN_00401c90(pair0, &strong4), nullptr);     // only the first row
  EXPECT_EQ(FUN_00401c90(pair1, &first), nullptr);       // level 30
  EXPECT_EQ(FUN_00401c90(pair2, &tied), nullptr);        // no rows

  auto* bands = qz_guest_ptr<FclShopLevelBand>(kTables + 0x200);
  std::memset(bands, 0, 2 * sizeof(FclShopLevelBand));
  bands[0].lowest = 1, bands[0].highest = 9;
  bands[1].lowest = 10, bands[1].highest = 99;
  EXPECT_EQ(FUN_00401cf0(&tied), nullptr);  // no table
  qz_guest_write32(kFclLevelBandTableWord, kTables + 0x200);
  qz_guest_write32(kFclLevelBandTableWord + 4, 2);
  EXPECT_EQ(FUN_00401cf0(&tied), &bands[0]);
  EXPECT_EQ(FUN_00401cf0(&first), &bands[1]);
  EXPECT_TRUE(asserts.empty());
  // A null Semblan is reported once and gives null, unlike a level or table without a match, which
  // gives null with no report.
  EXPECT_EQ(FUN_00401cf0(nullptr), nullptr);
  EXPECT_EQ(asserts.size(), 1u);

  auto* rows = qz_guest_ptr<FclShopSemblanRow>(kTables + 0x400);
  rows[0] = {10, {1, 2, 3, 4}};
  rows[1] = {20, {5, 6, 7, 8}};
  qz_guest_write32(kFclSemblanRowTableWord, kTables + 0x400);
  qz_guest_write32(kFclSemblanRowTableWord + 4, 2);
  const DatSemblan id20 = semblan({1}, 20), id30 = semblan({1}, 30);
  EXPECT_EQ(FUN_00401d90(&id20), &rows[1]);
  EXPECT_EQ(FUN_00401d90(&id30), nullptr);
}

TEST_F(MenuPanelTest, AWeaponsSkillFlagIsNewUntilSet) {
  const uint32_t saved = qz_guest_read32(kDatWeaponTableWord);
  auto* weapons = qz_guest_ptr<DatWeaponRecord>(kTables + 0x800);
  std::memset(weapons, 0, 5 * sizeof(DatWeaponRecord));
  // Skill 20 leads to flag 4737, while skill 30 has none. Without a flag there is nothing to be
  // new, so weapon 4 gives 0 before and after the set call, just like id 1005, which lies outside
  // the weapons.
  weapons[3].skill = 20;  // flag 4737
  weapons[4].skill = 30;  // no flag
  qz_guest_write32(kDatWeaponTableWord, kTables + 0x800);
  datSetFlag(4737, 0);
  EXPECT_EQ(fclShopIsSkillFlagNew(3), 1);
  EXPECT_EQ(fclShopIsSkillFlagNew(4), 0);
  EXPECT_EQ(fclShopIsSkillFlagNew(1005), 0);  // not a weapon
  EXPECT_EQ(fclShopSetSkillFlag(3), 0);
  EXPECT_EQ(datGetFlag(4737), 1);
  EXPECT_EQ(fclShopIsSkillFlagNew(3), 0);
  EXPECT_EQ(fclShopSetSkillFlag(4), 0);
  datSetFlag(4737, 0);
  qz_guest_write32(kDatWeaponTableWord, saved);
}

// ---- Equipment by item reference ----

constexpr int32_t ref(int id, int effect, int rank) { return id | effect << 16 | rank << 24; }

TEST_F(MenuPanelTest, EquipmentMatchesIdRankAndEffectAndWornPiecesOnlyWithFlag8) {
  datAllocHeroEquipmentBag();
  DatEquipEntry e{};
  e.itemId = 1005;  // armour
  e.rank = 3;
  e.effect = 0x21;
  datSetEquipmentRecord(1, 40, &e);
  datSetEquipmentIdx(1, 1, 40);  // worn as armour
  // Entries 40 and 41 get the same contents, so a different answer for the two can come only from
  // entry 40 being worn.
  datSetEquipmentRecord(1, 41, &e);
  datSetEquipmentIdx(1, 1, 40);
  // Flags 0 demands the same rank and effect. Flags 2 lets a reference of rank 2 match the rank 3
  // entry; flags 3 refuses that one but takes a reference of rank 4. Flag 4 drops the effect test
  // and flag 8 admits worn pieces. Slot says where to look for a worn piece: with slot 2 the
  // armour in entry 40 passes, because it is worn in slot 1, and -1 takes the slot from the item's
  // category.
  struct Case {
    int32_t reference, slot, flags, bag, result;
  } cases[] = {
      {ref(1005, 0x21, 3), 1, 0, 41, 1},     {ref(1006, 0x21, 3), 1, 0, 41, 0},
      {ref(1005, 0x21, 3), 1, 0, 40, 0},     {ref(1005, 0x21, 3), -1, 0, 40, 0},  // category 1 = armour slot
      {ref(1005, 0x21, 3), 2, 0, 40, 1},     {ref(1005, 0x21, 3), 1, 8, 40, 1},
      {ref(1005, 0x21, 2), 1, 0, 41, 0},     {ref(1005, 0x21, 2), 1, 2, 41, 1},
      {ref(1005, 0x21, 2), 1, 3, 41, 0},     {ref(1005, 0x21, 4), 1, 3, 41, 1},
      {ref(1005, 0x22, 3), 1, 0, 41, 0},     {ref(1005, 0x22, 3), 1, 4, 41, 1},
      {ref(1005, 0x21, 3) | 1 << 28, 1, 0, 41, 1},  // bits above the rank are not read
  };
  for (const Case& c : cases)
    EXPECT_EQ(FUN_00402510(c.reference, c.slot, c.flags, c.bag), c.result)
        << std::hex << c.reference << " " << std::dec << c.slot << " " << c.flags << " " << c.bag;
}

TEST_F(MenuPanelTest, EquipmentGrantNeedsRoomForAllCopies) {
  datAllocHeroEquipmentBag();
  DatEquipEntry filler{};
  filler.itemId = 3001;
  // Leaves entry 299 as the one free place among 300, so one copy still fits and two do not.
  for (int32_t i = 0; i < 300; ++i) {
    DatEquipEntry e = i < 299 ? filler : DatEquipEntry{};
    datSetEquipmentRecord(1, i, &e);
  }
  // The room for both copies is checked before anything is given: the call returns 0, the count
  // stays at 299 and no random number is drawn.
  EXPECT_EQ(FUN_004026b0(ref(3002, 0x40, 1), 2, 1), 0);
  EXPECT_EQ(datCountEquipments(1), 299);
  EXPECT_EQ(w.randoms, 0);
  // A consumable id and a quantity of 0 both return 1 without touching the bag, so 1 does not by
  // itself mean that something was added.
  EXPECT_EQ(FUN_004026b0(ref(4010, 0, 0), 5, 0), 1);  // not equipment: nothing given here
  EXPECT_EQ(FUN_004026b0(ref(3002, 0x40, 1), 0, 1), 1);
  EXPECT_EQ(datCountEquipments(1), 299);
  EXPECT_EQ(FUN_004026b0(ref(3002, 0x40, 1), 1, 1), 1);
  EXPECT_EQ(datCountEquipments(1), 300);
  EXPECT_EQ(datGetEquipmentId(1, 299), 3002);
  EXPECT_EQ(datGetEquipmentEffect(1, 299), 0x40);  // the reference's added effect
  EXPECT_EQ(w.randoms, 1);

  // Random draws and the rolled effect by grant flags, on an empty bag.
  struct Case {
    int32_t rank, flags, randoms, effect;
  } cases[] = {{0, 1, 0, 0x40}, {0, 3, 2, 0x40}, {2, 1, 2, 0x40}, {2, 0, 0, 0x40}, {2, 5, 2, 0}, {0, 4, 0, 0}};
  // The grant is for two copies, so 2 randoms means one draw per copy. Flag 1 draws when the
  // reference has a rank, and flag 2 added to it draws for rank 0 as well; without flag 1 there is
  // no draw. Flag 4 gives up the reference's effect 0x40, which leaves 0 here. Entry 1 is read
  // because it holds the second copy.
  for (const Case& c : cases) {
    DatEquipEntry none{};
    for (int32_t i = 0; i < 300; ++i) datSetEquipmentRecord(1, i, &none);
    w.randoms = 0;
    EXPECT_EQ(FUN_004026b0(ref(3002, 0x40, c.rank), 2, c.flags), 1);
    EXPECT_EQ(w.randoms, c.randoms) << c.rank << " " << c.flags;
    EXPECT_EQ(datCountEquipments(1), 2);
    EXPECT_EQ(datGetEquipmentEffect(1, 1), c.effect) << c.rank << " " << c.flags;  // accessories roll no effect
  }
}

}  // namespace
