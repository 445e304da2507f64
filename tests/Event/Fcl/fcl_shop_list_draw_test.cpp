// Shop list drawing by draw values: a recording stand-in of the sprite, number, text and help
// calls, rows and boxes drawn from planted list rows.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "Event/Fcl/fcl_shop_helpers.h"
#include "Event/Fcl/fcl_shop_list.h"
#include "Event/Fcl/fcl_shop_list_draw.h"
#include "Event/Fcl/fcl_shop_menu_panel.h"
#include "Event/Fcl/fcl_shop_trade.h"
#include "Main/dat.h"
#include "Text/nm_list.h"
#include "fcl_draw_recorder.h"
#include "fcl_fixture.h"

namespace {

using drawtest::Draw;
using drawtest::drawn;
using drawtest::kRecorder;

// Draws shop rows, boxes and panels from planted data and compares the calls they make, in order,
// with expected lists. SetUp installs the recorder, which appends each sprite, number, text or
// help call to the shared drawn vector, and creates the shop context, the bag and an empty list. A
// test adds rows with add, sets list or row state, calls one draw function and reads drawn. The
// vector grows across calls, so it has to be cleared between cases that compare from its start.
class ShopListDrawTest : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    drawn.clear();
    fclShopUseListDrawCalls(&kRecorder);
    const float dim = 0.5f;
    // A factor of 0.5 makes dimming easy to read in the results: an alpha of 200 becomes 100.
    std::memcpy(qz_g2h(kFclDimFactorWord), &dim, 4);
    std::strcpy(qz_guest_ptr<char>(kFclIntegerFormat), "%d");
    qz_guest_write32(kFclShopContextWord, 0);
    ASSERT_NE(fclShopCreateContext(kFclShopWeapon), 0u);
    datAllocHeroEquipmentBag();
    // Index -1 leaves the four equipment slots without a worn item, so a comparison has no worn
    // values unless a test points a slot at a bag record.
    for (int32_t s = 0; s < 4; ++s) datSetEquipmentIdx(1, s, -1);
    list = nmCmdListCreate(0, 88, 5, 26);
    fclShopListWorkOf(list)->type = 0;
  }
  void TearDown() override {
    nmCmdListDestroy(list);
    qz_guest_write32(kFclShopContextWord, 0);
    fclShopUseListDrawCalls(nullptr);
    Guest::TearDown();
  }
  GuestAddress add(uint32_t flags, uint16_t id, uint32_t userClass, int32_t price) {
    // Numbers start at 1, because the count is read before the new row is added.
    const int32_t number = *qz_guest_ptr<uint16_t>(list + kNmListCount) + 1;
    const GuestAddress node = nmCmdListAddItem(list, number, sizeof(FclShopListRow), 0);
    FclShopListRow* r = fclShopListRowOf(node);
    *r = {};
    r->flags = flags;
    r->item.id = id;
    r->item.userClass = userClass;
    r->item.price = price;
    return node;
  }
  // The flags and the fade counter live in the record whose address the list's extra word holds.
  // Both are replaced on each call, so leaving out the counter resets it to 0.
  void state(uint32_t flags, int16_t counter = 0) {
    const GuestAddress rec = qz_guest_read32(list + kNmListExtra);
    qz_guest_write32(rec + kNmCmdFlags, flags);
    *qz_guest_ptr<int16_t>(rec + kNmCmdFadeCounter) = counter;
  }
  GuestAddress list = 0;
};

TEST_F(ShopListDrawTest, GenericRowShowsHighlightDimmingNewMarkAndSoldOut) {
  // In mode 1 an active list highlights the row: icon value 7 instead of 6, name style 6 instead
  // of 5 and price font 1 instead of 2. A number's entry carries its flags where a sprite's
  // carries its alpha, so the 9 stays the same in a dimmed row.
  struct Case {
    uint32_t rowFlags, workFlags;
    int32_t mode;
    std::vector<Draw> want;
  } cases[] = {
      // The cursor row of an active list: highlighted icon, name style 6, price in font 1.
      {0, 0, 1, {{'s', 0, 10, 20, 200, 7}, {'t', 6, 42, 21, 200, 0}, {'n', 1, 374, 31, 9, 1500}}},
      // An extra-stock row under the cursor: name style 1.
      {0x01, 0, 1, {{'s', 0, 10, 20, 200, 7}, {'t', 1, 42, 21, 200, 0}, {'n', 1, 374, 31, 9, 1500}}},
      // Inactive behind the quantity panel: no highlight, style 5, font 2.
      {0, kFclListInactive, 1, {{'s', 0, 10, 20, 200, 6}, {'t', 5, 42, 21, 200, 0}, {'n', 2, 374, 31, 9, 1500}}},
      // Unavailable and new: icon, name and price dimmed; the new mark keeps full alpha.
      {0x90, 0, 0, {{'s', 1, 10, 20, 200, 0}, {'s', 0, 10, 20, 100, 6}, {'t', 5, 42, 21, 100, 0}, {'n', 2, 374, 31, 9, 1500}}},
      // Never dimmed.
      {0x10, 0, 4, {{'s', 0, 10, 20, 200, 6}, {'t', 5, 42, 21, 200, 0}, {'n', 2, 374, 31, 9, 1500}}},
      // Sold out in the Weapon shop: the sprite at full alpha, no price.
      {0x30, 0, 1, {{'s', 0, 10, 20, 100, 7}, {'t', 6, 42, 21, 100, 0}, {'s', 44, 10, 20, 200, 0}}},
      // Name only.
      {0x20, 0, 2, {{'s', 0, 10, 20, 200, 6}, {'t', 5, 42, 21, 200, 0}}},
  };
  const GuestAddress node = add(0, 7, 0x1003, 1500);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // One node serves all cases; only its flags and the list's flags change, so both have to be
    // set again each time.
    fclShopListRowOf(node)->flags = cases[i].rowFlags;
    fclShopListWorkOf(list)->flags = cases[i].workFlags;
    drawn.clear();
    fclShopDrawListRow(10, 20, 200, qz_g2h(list), qz_g2h(node), cases[i].mode);
    EXPECT_EQ(drawn, cases[i].want) << i;
  }
}

TEST_F(ShopListDrawTest, OpeningCascadeSlidesEachRowOneFrameAfterTheOneAbove) {
  std::vector<GuestAddress> nodes;
  for (int i = 0; i < 6; ++i) nodes.push_back(add(0, static_cast<uint16_t>(i + 1), 0x4400, 10));
  nmCmdListSortItems(list, 0, 0);  // numbers the rows and sets the top row
  // The cursor goes on the sixth row, so rows 0 and 4 draw no cursor sprite and their first entry
  // is the icon.
  qz_guest_write32(list + kNmListCursor, nodes[5]);
  // (row index, frame) -> x of the icon and its alpha; the top row moves from frame 1 to 5, the
  // fifth from 5 to 9.
  struct Case {
    int row, frame, x, alpha;
  } cases[] = {{0, 1, -24, 51}, {0, 5, 0, 255}, {0, 9, 0, 255}, {4, 4, -30, 0},
               {4, 5, -24, 51}, {4, 8, -6, 204}, {4, 9, 0, 255}};
  // The step is the frame minus the row index, held between 0 and 5; x is -30 + 6 * step and alpha
  // 51 * step. Row 4 at frame 8 is on step 4, which gives x -6 and alpha 204.
  for (const Case& k : cases) {
    state(kNmCmdFadingIn | kNmCmdOpen, static_cast<int16_t>(k.frame));
    drawn.clear();
    fclShopListDrawRowCompany(0, 0, 255, qz_g2h(list), qz_g2h(nodes[static_cast<size_t>(k.row)]));
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0].x, k.x) << k.row << "/" << k.frame;
    EXPECT_EQ(drawn[0].b, k.alpha) << k.row << "/" << k.frame;
  }
  // The cursor sprite stands still and fades in from frame 4.
  for (auto [frame, alpha] : std::vector<std::pair<int, int>>{{3, 0}, {4, 0}, {5, 51}, {8, 204}, {9, 255}}) {
    // The cursor's alpha is 51 for each frame after the fourth, up to 255: frame 8 gives 4 * 51 =
    // 204, and x stays 0.
    state(kNmCmdFadingIn | kNmCmdOpen, static_cast<int16_t>(frame));
    drawn.clear();
    fclShopListDrawRowCompany(0, 0, 255, qz_g2h(list), qz_g2h(nodes[5]));
    EXPECT_EQ(drawn[0], (Draw{'s', 23, 0, 0, alpha, 0})) << frame;
  }
}

TEST_F(ShopListDrawTest, InactiveListHidesItsCursorUntilItCloses) {
  const GuestAddress node = add(0x02 | 0x04, 1, 0x1000, 10);
  qz_guest_write32(list + kNmListCursor, node);
  fclShopListWorkOf(list)->flags = kFclListInactive;
  // The panel offset moves only the cursor sprite. The badges below stay at x 5, while the closing
  // cursor lands at 5 - 16 = -11.
  fclShopListWorkOf(list)->panelX = -16;
  state(kNmCmdOpen);
  fclShopListDrawRowWeapon(5, 6, 255, qz_g2h(list), qz_g2h(node));
  // Badges of the Weapon shop (on sale, 30 %, tag), no cursor sprite.
  const std::vector<Draw> open(drawn.begin(), drawn.begin() + 3);
  // A cursor sprite would come before the badges, so finding the badges at index 0 proves that it
  // was left out.
  EXPECT_EQ(open, (std::vector<Draw>{{'s', 45, 5, 6, 255, 0}, {'s', 49, 5, 6, 255, 0}, {'s', 46, 5, 6, 255, 0}}));
  EXPECT_EQ(drawn[3].a, 0);  // then the icon
  drawn.clear();
  // The list stays flagged inactive; only the fading-out flag is new, and that alone brings the
  // cursor back.
  state(kNmCmdFadingOut | kNmCmdOpen, 1);
  fclShopListDrawRowWeapon(5, 6, 255, qz_g2h(list), qz_g2h(node));
  EXPECT_EQ(drawn[0], (Draw{'s', 37, -11, 6, 255, 0}));  // closing: the cursor, shifted by the panel
}

TEST_F(ShopListDrawTest, WeaponComparisonBoxLinesFollowTheSlot) {
  DatEquipEntry worn{};
  worn.itemId = 9;
  worn.attack = 40;
  worn.accuracy = 7;
  worn.defense = 11;
  worn.evasion = 3;
  datSetEquipmentRecord(1, 0, &worn);
  // Three equipment slots point at the same bag record, so the worn numbers come from it whichever
  // slot the row's class selects. Its four stats differ, which shows which one was read.
  for (int32_t s = 0; s < 3; ++s) datSetEquipmentIdx(1, s, 0);
  const GuestAddress node = add(0, 1, 0x1000, 10);
  FclShopListRow* r = fclShopListRowOf(node);
  r->item.stats[0] = 55, r->item.stats[1] = 8, r->item.stats[2] = 12, r->item.stats[3] = 4;
  auto numbers = [] {
    std::vector<Draw> n;
    for (const Draw& d : drawn)
      if (d.what == 'n') n.push_back(d);
    return n;
  };
  // Counts the sprites of one entry number; each comparison adds 0 or 1.
  auto covers = [](int entry) {
    int k = 0;
    for (const Draw& d : drawn) k += d.what == 's' && d.a == entry;
    return k;
  };
  // A weapon: both lines with the worn and the new values.
  FUN_003f61d0(0, 0, 255, 0, qz_g2h(node));
  // The worn value is at x 123 and the new one at 193. Attack, 40 against 55, takes the line at y
  // 34, and accuracy, 7 against 8, the line at y 61.
  EXPECT_EQ(numbers(), (std::vector<Draw>{{'n', 1, 123, 34, 2, 40}, {'n', 1, 193, 34, 2, 55},
                                          {'n', 1, 123, 61, 2, 7}, {'n', 1, 193, 61, 2, 8}}));
  EXPECT_EQ(covers(66), 0);
  // Armour: the first line, four covers on the second.
  drawn.clear();
  // The second digit of the class code selects the equipment slot: 0x1000 compares attack and
  // accuracy, 0x1100 defense and 0x1200 evasion.
  r->item.userClass = 0x1100;
  FUN_003f61d0(0, 0, 255, 0, qz_g2h(node));
  EXPECT_EQ(numbers(), (std::vector<Draw>{{'n', 1, 123, 34, 2, 11}, {'n', 1, 193, 34, 2, 12}}));
  EXPECT_EQ(covers(66), 4);
  // Footwear: four covers on the first line, numbers on the second.
  drawn.clear();
  r->item.userClass = 0x1200;
  FUN_003f61d0(0, 0, 255, 0, qz_g2h(node));
  EXPECT_EQ(numbers(), (std::vector<Draw>{{'n', 1, 123, 61, 2, 3}, {'n', 1, 193, 61, 2, 4}}));
  EXPECT_EQ(covers(66), 4);
}

TEST_F(ShopListDrawTest, TradeBoxShowsOnlyPairsWithACount) {
  const GuestAddress node = add(0, 1, 0, 0);
  FclShopListRow* r = fclShopListRowOf(node);
  // The stats are read as pairs of item id and count here. Item 4001 has a count of 0 and is
  // skipped, which leaves 4002 with 3.
  r->item.stats[0] = 4001, r->item.stats[1] = 0, r->item.stats[2] = 4002, r->item.stats[3] = 3;
  FUN_003f7390(100, 200, 255, 0, qz_g2h(node));
  std::vector<Draw> names, counts;
  for (const Draw& d : drawn) {
    if (d.what == 't') names.push_back(d);
    if (d.what == 'n') counts.push_back(d);
  }
  EXPECT_EQ(names, (std::vector<Draw>{{'t', 6, 179, 277, 255, 0}}));  // the second pair only (Y = 242)
  // The remaining pair draws two numbers, and the first of them is its count from stats[3].
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0], (Draw{'n', 1, 446, 286, 1, 3}));
}

// Equipment in a sell list is described by its bag slot, so the help can refer to that very piece.
// Elsewhere equipment passes its id and effect, and class 0x4400 passes its plain id in either
// mode.
TEST_F(ShopListDrawTest, HelpLineKindFollowsTheListAndTheItem) {
  const GuestAddress node = add(0, 120, 0x1000, 10);
  FclShopListRow* r = fclShopListRowOf(node);
  r->item.slot = 17;
  r->item.effect = 3;
  struct Case {
    int16_t mode;
    uint32_t userClass;
    // For kind 1 the id fills the low 16 bits and the effect the bits above: 120 | 3 << 16 is
    // 196728.
    int32_t kind, value;
  } cases[] = {{kFclListSell, 0x1000, 2, 17}, {0, 0x4400, 0, 120}, {kFclListSell, 0x4400, 0, 120}, {0, 0x1000, 1, 120 | 3 << 16}};
  for (const Case& k : cases) {
    fclShopListWorkOf(list)->mode = k.mode;
    r->item.userClass = k.userClass;
    drawn.clear();
    FUN_003f7c60(1, 2, 99, qz_g2h(list), qz_g2h(node));
    EXPECT_EQ(drawn, (std::vector<Draw>{{'h', k.kind, 1, 2, 99, k.value}}));
  }
}

TEST_F(ShopListDrawTest, OwnedCountBoxOfTheListsShopType) {
  const GuestAddress node = add(0, 1, 0, 10);
  fclShopListRowOf(node)->item.owned = 7;
  // The context was created for the Weapon shop, so sprites 26 to 28 show that the box goes by the
  // type stored in the list.
  fclShopListWorkOf(list)->type = 3;
  FUN_003f7730(10, 20, 128, qz_g2h(list), qz_g2h(node));
  EXPECT_EQ(drawn, (std::vector<Draw>{{'s', 26, 10, 20, 128, 0}, {'s', 27, 10, 20, 128, 0}, {'s', 28, 10, 20, 128, 0},
                                      {'n', 1, 149, 32, 1, 7}}));
}

TEST_F(ShopListDrawTest, EquipmentRowsShowTheirSlotsStatsAndNothingAtAlphaZero) {
  const GuestAddress node = add(0, 5, 0x1002, 0);
  FclShopListRow* r = fclShopListRowOf(node);
  r->item.stats[0] = 31, r->item.stats[1] = 9, r->item.stats[2] = 14, r->item.stats[3] = 6;
  // The alpha check calls FUN_003fd010, while the rows below are drawn by FUN_003fd320.
  FUN_003fd010(10, 20, 0, qz_g2h(list), qz_g2h(node));
  EXPECT_TRUE(drawn.empty());
  struct Case {
    uint32_t userClass;
    bool cursor;
    std::vector<Draw> numbers;
  } cases[] = {
      {0x1002, false, {{'n', 2, 475, 27, 1, 31}, {'n', 2, 576, 27, 1, 9}}},
      {0x1002, true, {{'n', 1, 475, 27, 1, 31}, {'n', 1, 576, 27, 1, 9}}},
      {0x1102, false, {{'n', 2, 475, 27, 1, 14}}},
      {0x1202, false, {{'n', 2, 475, 27, 1, 6}}},
      {0x1302, false, {}},
  };
  // Class 0x10xx shows stats 0 and 1, 0x11xx stat 2, 0x12xx stat 3 and 0x13xx no number.
  for (size_t i = 0; i < std::size(cases); ++i) {
    r->item.userClass = cases[i].userClass;
    qz_guest_write32(list + kNmListCursor, cases[i].cursor ? node : 0);
    drawn.clear();
    FUN_003fd320(10, 20, 255, qz_g2h(list), qz_g2h(node));
    const int f = cases[i].cursor ? 1 : 0;
    // The icon and name must both exist before the comparison below skips two entries; with fewer,
    // begin() + 2 would pass the end.
    ASSERT_GE(drawn.size(), 2u) << i;
    EXPECT_EQ(drawn[0], (Draw{'s', 0, 123, 17, 255, 4 + f})) << i;
    EXPECT_EQ(drawn[1], (Draw{'t', 5 + f, 155, 19, 255, 0})) << i;
    EXPECT_EQ(std::vector<Draw>(drawn.begin() + 2, drawn.end()), cases[i].numbers) << i;
  }
}

TEST_F(ShopListDrawTest, ComparisonPanelShowsEmptyCellsForZeroStats) {
  FclShopComparison c{};
  FUN_003fc540(&c);
  fclShopComparisonDrawWeapon(&c);
  EXPECT_TRUE(drawn.empty());  // not visible
  c.flags = kFclComparisonVisible;
  c.alpha = 200;
  // This is the only stat that is not zero, so one number is expected and the other seven of the
  // eight cells show sprite 79.
  c.item.stats[0] = 12;
  fclShopComparisonDrawWeapon(&c);
  int numbers = 0, empty = 0;
  for (const Draw& d : drawn) {
    numbers += d.what == 'n';
    empty += d.what == 's' && d.a == 79;
  }
  EXPECT_EQ(numbers, 1);
  EXPECT_EQ(empty, 7);  // four cells of the worn item, three of the new
  // The number is searched for by its full entry, so the test does not depend on where among the
  // cells it is drawn.
  const auto it = std::find(drawn.begin(), drawn.end(), Draw{'n', 2, 275, 247, 1, 12});
  EXPECT_NE(it, drawn.end());
}

TEST_F(ShopListDrawTest, SemblanRowShowsArcanaNameLevelAndItem) {
  const GuestAddress node = add(0, 0, 0, 0);
  const GuestAddress data = qz_h2g(fclShopListRowOf(node));
  // The row stores the semblan's address, and the semblan's id 3 then indexes two tables: base
  // rows of 14 bytes, with the arcana at 14 * 3 + 2 = 44, and names of 17 bytes, starting at 51.
  constexpr GuestAddress kSemblan = 0x1690000, kBase = 0x1690100, kNames = 0x1690400;
  std::memset(qz_g2h(kSemblan), 0, 0x800);
  *qz_guest_ptr<uint16_t>(kSemblan + 2) = 3;  // id
  *qz_guest_ptr<uint8_t>(kSemblan + 4) = 27;  // level
  *qz_guest_ptr<uint8_t>(kBase + 14 * 3 + 2) = 5;  // arcana
  std::strcpy(qz_guest_ptr<char>(kNames + 17 * 3), "S");
  qz_guest_write32(0x7CE420, kBase);
  qz_guest_write32(0x7CE4E4, kNames);
  // The row's data is laid out differently for this drawing: the semblan's address is at offset 20
  // and the item id at 28, over the bytes that add filled as a shop item.
  qz_guest_write32(data + 20, kSemblan);
  *qz_guest_ptr<uint8_t>(data + 24) = 4;
  *qz_guest_ptr<uint16_t>(data + 28) = 4001;
  FUN_003f5830(10, 20, 255, nullptr, qz_g2h(node), 3);
  EXPECT_EQ(drawn, (std::vector<Draw>{{'s', 133, 10, 20, 255, 2}, {'s', 134, 10, 20, 255, 2}, {'s', 3, 24, 23, 255, 9},
                                      {'w', 6, 127, 22, 255, 120}, {'n', 1, 344, 30, 1, 27}, {'s', 4, 360, 19, 255, 9},
                                      {'w', 6, 398, 21, 255, 115}}));
  // Without the cursor and without an item: the plain frames and the closing sprite.
  drawn.clear();
  *qz_guest_ptr<uint16_t>(data + 28) = 0;
  // Flag 0x10 dims the whole row, so alpha 200 is recorded as 100. With item id 0 the row ends in
  // sprite 137 instead of an item name.
  qz_guest_write32(data, 0x10);
  FUN_003f5830(10, 20, 200, nullptr, qz_g2h(node), 2);
  EXPECT_EQ(drawn.front(), (Draw{'s', 133, 10, 20, 100, 0}));
  EXPECT_EQ(drawn.back(), (Draw{'s', 137, 10, 20, 100, 0}));
}

TEST_F(ShopListDrawTest, PartyEquipmentRowsBySlotAndLayout) {
  const GuestAddress node = add(0, 5, 0x1000, 0);
  FUN_003fcbe0(1, 2, 0, qz_g2h(list), qz_g2h(node));
  EXPECT_TRUE(drawn.empty());
  struct Case {
    bool layout1, cursor;
    uint32_t userClass;
    std::vector<Draw> want;
  } cases[] = {
      {false, true, 0x1000, {{'s', 95, 1, 2, 9, 0}, {'s', 89, 1, 2, 9, -2}, {'s', 90, 1, 2, 9, -2},
                             {'s', 85, 1, 2, 9, 1}, {'s', 91, 1, 2, 9, 1}, {'s', 92, 1, 2, 9, 1}}},
      {false, false, 0x1200, {{'s', 89, 1, 2, 9, 0}, {'s', 90, 1, 2, 9, 0}, {'s', 87, 1, 2, 9, 0}, {'s', 94, 1, 2, 9, 0}}},
      {true, false, 0x1100, {{'s', 77, 1, 2, 9, 0}, {'s', 78, 1, 2, 9, 0}, {'s', 74, 1, 2, 9, 0}, {'s', 81, 1, 2, 9, 1}}},
      {true, true, 0x1300, {{'s', 83, 1, 2, 9, 0}, {'s', 77, 1, 2, 9, -2}, {'s', 78, 1, 2, 9, -2}, {'s', 76, 1, 2, 9, 1}}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The slot digit of the class moves the slot's sprite: 85 for 0x1000 and 87 for 0x1200 in one
    // layout, 74 for 0x1100 and 76 for 0x1300 in the other.
    fclShopListRowOf(node)->item.userClass = cases[i].userClass;
    // The cursor row gets one extra sprite in front, 95 or 83 by layout, and its next two sprites
    // take -2 as their last value instead of 0.
    qz_guest_write32(list + kNmListCursor, cases[i].cursor ? node : 0);
    drawn.clear();
    (cases[i].layout1 ? FUN_003fd140 : FUN_003fcbe0)(1, 2, 9, qz_g2h(list), qz_g2h(node));
    EXPECT_EQ(drawn, cases[i].want) << i;
  }
}

}  // namespace
