// The pause menu's equipment lists over planted bag, worn and collected entries and planted item
// tables; and the item screen's slides and fades read back from its element slots.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Camp/h_camp_item.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "camp_fixture.h"

using namespace camp_test;

namespace {

// Checks the pause menu's equipment lists and the item screen's slides by calling the builders and
// starters directly, with no screen task running. The first fixture points the table words at
// zeroed guest memory; a test plants entries and record fields, runs a build, then reads rows,
// sources and kind offsets from one shared list. The second holds a bare work record with three
// element arrays: a starter sets up the slides, stepping moves them frame by frame, and the tests
// compare positions and fade levels, where 0 is fully shown and 255 fully faded.
constexpr GuestAddress kWeapons = 0x1C00000, kArmour = 0x1C10000, kAccessories = 0x1C20000;

class CampItemListTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    datAllocHeroEquipmentBag();
    DatGameData& g = datGameData();
    std::memset(g.pendingEquip, 0, sizeof g.pendingEquip);
    // 0xFFFF means that nothing is worn in the slot. An index left from another test would make a
    // bag entry count as worn.
    for (int32_t s = 0; s < 4; ++s) datSetEquipmentIdx(1, s, 0xFFFF), datSetEquipmentIdx(2, s, 0xFFFF);
    for (int32_t k = 0; k < 4; ++k) *func_0016fdb0(2, k) = DatEquipEntry{};
    // One clear covers all three tables, which lie 0x10000 bytes apart.
    std::memset(qz_g2h(kWeapons), 0, 0x30000);
    qz_guest_write32(kDatWeaponTableWord, kWeapons);
    qz_guest_write32(kDatArmorTableWord, kArmour);
    qz_guest_write32(kDatAccessoryTableWord, kAccessories);
    list_ = h_campNewEquipmentList();
    ASSERT_NE(list_, nullptr);
  }
  void TearDown() override {
    for (GuestAddress w : {kDatWeaponTableWord, kDatArmorTableWord, kDatAccessoryTableWord}) qz_guest_write32(w, 0);
    CampTest::TearDown();
  }
  // Rewrites one entry from scratch: owner 1 is the hero's bag, 2 a party member's own entries, -1
  // the collected pieces. The stats get consecutive values so that a wrongly copied field shows:
  // stat 40 gives attack 40, accuracy 41, defense 42 and evasion 43.
  static void entry(int32_t owner, int32_t i, int32_t id, uint32_t type, int32_t stat = 0) {
    DatEquipEntry& e = *func_0016fdb0(owner, i);
    e = DatEquipEntry{};
    e.itemId = static_cast<uint16_t>(id), e.type = type, e.rank = 2, e.effect = 7;
    e.attack = static_cast<uint16_t>(stat), e.accuracy = static_cast<uint16_t>(stat + 1);
    e.defense = static_cast<uint16_t>(stat + 2), e.evasion = static_cast<uint16_t>(stat + 3);
  }
  // Ids below 1000 index 40-byte weapon records, the rest 32-byte armour records counted from
  // 1000, so 1010 lands at kArmour + 320. In the masks used here 0x20 admits the hero and 0x40
  // character 2.
  static void wearers(int32_t id, uint16_t mask) {
    if (id < 1000) qz_guest_ptr<DatWeaponRecord>(kWeapons + 40 * id)->equippable = mask;
    else qz_guest_ptr<DatArmorRecord>(kArmour + 32 * (id - 1000))->equippable = mask;
  }
  std::vector<int32_t> sources() const {
    std::vector<int32_t> s;
    for (int32_t i = 0; i < list_->count; ++i) s.push_back(list_->rows[i].source);
    return s;
  }
  CampEquipList* list_ = nullptr;
};

TEST_F(CampItemListTest, TheHeroBagListIsSortedByItemIdAndFillsOnlyTheStatsOfEachCategory) {
  EXPECT_EQ(h_campBuildEquipmentList(list_), 0);  // an empty bag
  EXPECT_EQ(list_->count, 0);
  EXPECT_EQ(list_->rows[0].itemId, -1);
  entry(1, 3, 1200, 0x10, 40);     // armour
  entry(1, 9, 12, 0x4 | 0x200, 10);  // weapon, kinds 2 and 9: the lowest counts
  entry(1, 20, 12, 0x1, 20);       // the same id, later in the bag: stays after it
  entry(1, 40, 2100, 0x200000, 5);  // footwear whose mask has no kind below bit 21
  list_->rows[3].kind = 17;        // what that row held before
  // Planting 9 proves that the zeros checked at the end are written by the build.
  for (int i = 0; i < 21; ++i) list_->kindStart[i] = 9;
  ASSERT_EQ(h_campBuildEquipmentList(list_), 4);
  EXPECT_EQ(sources(), (std::vector<int32_t>{9, 20, 3, 40}));
  const CampEquipListRow& w = list_->rows[0];
  EXPECT_EQ(w.itemId, 12);
  EXPECT_EQ(w.kind, 2);
  EXPECT_EQ(w.category, 0);
  EXPECT_EQ(w.rank, 2);
  EXPECT_EQ(w.effect, 7);
  EXPECT_EQ(w.attack, 10);
  EXPECT_EQ(w.accuracy, 11);
  EXPECT_EQ(w.defense, 0);  // not a weapon's stat: left as constructed
  const CampEquipListRow& a = list_->rows[2];
  EXPECT_EQ(a.kind, 4);
  EXPECT_EQ(a.defense, 42);
  EXPECT_EQ(a.attack, 0);
  EXPECT_EQ(list_->rows[3].kind, 17);  // no kind bit: the previous value stays
  EXPECT_EQ(list_->rows[3].evasion, 8);
  for (int32_t s : list_->kindStart) EXPECT_EQ(s, 0);
}

// For the hero, 30 (mask 0x60) and 40 (0x20) qualify, 10 (0x40) does not, and 20 is already in row
// 0 as the worn piece. The rows after it are sorted by item id.
TEST_F(CampItemListTest, EquipCandidatesAreTheWornPieceThenWhatTheCharacterMayWearInTheSlot) {
  entry(1, 0, 30, 0x4, 3);
  entry(1, 1, 10, 0x8, 3);
  entry(1, 2, 20, 0x8, 3);   // the hero's worn weapon
  entry(1, 3, 1010, 0x1, 3);  // armour: another slot
  entry(1, 4, 40, 0x8, 3);   // only the hero may wear it
  wearers(30, 0x60), wearers(10, 0x40), wearers(20, 0x60), wearers(1010, 0x60), wearers(40, 0x20);
  datSetEquipmentIdx(1, 0, 2);
  ASSERT_EQ(FUN_0013c240(list_, 1, 0), 3);
  EXPECT_EQ(list_->rows[0].source, 2);
  // The plain bag list stores a bit number here instead; the same 0x8 would be kind 3 there.
  EXPECT_EQ(list_->rows[0].kind, 0x8);  // the raw mask
  EXPECT_EQ(list_->rows[1].source, 0);  // 30
  EXPECT_EQ(list_->rows[2].source, 4);  // 40
  EXPECT_EQ(list_->rows[3].itemId, -1);
  EXPECT_EQ(list_->count, 3);
  // Member 2 wears entry 1 of its own; the hero's worn weapon is no candidate for him either.
  entry(2, 1, 15, 0x2, 9);
  datSetEquipmentIdx(2, 0, 1);
  // Item 20 would pass his mask test but is left out because the hero has it on, and 40 lacks bit
  // 0x40.
  ASSERT_EQ(FUN_0013c240(list_, 2, 0), 3);
  EXPECT_EQ(list_->rows[0].itemId, 15);
  EXPECT_EQ(list_->rows[0].source, 1);
  EXPECT_EQ(list_->rows[0].attack, 9);
  // This 1 is a bag index, while the 1 in row 0 indexes the member's own entries, so the row
  // decides which store a source refers to.
  EXPECT_EQ(list_->rows[1].source, 1);  // item 10
  EXPECT_EQ(list_->rows[2].source, 0);  // item 30
  // With nothing worn and nothing that fits, row 0 still counts as an empty choice, so the result
  // is 1 and not 0.
  EXPECT_EQ(FUN_0013c240(list_, 2, 2), 1);  // nothing of that slot: row 0 only
  EXPECT_EQ(list_->rows[0].itemId, 0);
  EXPECT_EQ(list_->rows[0].source, -1);
}

TEST_F(CampItemListTest, WornEquipmentIsGroupedByKindAndAPieceOfTwoKindsIsListedTwice) {
  entry(2, 0, 1001, 0x204);  // kinds 2 and 9
  entry(2, 1, 5, 0x1);
  entry(2, 3, 3001, 0x200000);  // no known kind: not listed
  FUN_0013cf80(2, list_);
  ASSERT_EQ(list_->count, 3);
  EXPECT_EQ(sources(), (std::vector<int32_t>{1, 0, 0}));
  EXPECT_EQ(list_->rows[1].kind, 2);
  EXPECT_EQ(list_->rows[2].kind, 9);
  // kindStart[k] is the number of rows whose kind is below k, so kind k ends where kindStart[k +
  // 1] begins and equal neighbours mean an empty kind. Kind 2 is row 1 (from 1 to 2), kind 9 is
  // row 2 (from 2 to 3).
  EXPECT_EQ(list_->kindStart[0], 0);
  EXPECT_EQ(list_->kindStart[1], 1);
  EXPECT_EQ(list_->kindStart[2], 1);
  EXPECT_EQ(list_->kindStart[3], 2);
  EXPECT_EQ(list_->kindStart[9], 2);
  EXPECT_EQ(list_->kindStart[10], 3);
  EXPECT_EQ(list_->kindStart[20], 3);
}

TEST_F(CampItemListTest, TheDiscardListPutsTheCollectedPiecesFirstAndMarksTheWornOnes) {
  qz_guest_ptr<DatArmorRecord>(kArmour + 32 * 5)->kind = 0x30;  // item 1005: kind bit 4
  qz_guest_ptr<DatAccessoryRecord>(kAccessories)->kind = 0;     // item 3000: no bit
  // The type is 0, so the kinds expected below must come from the table records. The alternating
  // ids show that collected pieces keep their own order and are not sorted.
  for (int32_t k = 0; k < 20; ++k) entry(-1, k, k % 2 ? 1005 : 3000, 0);
  for (int32_t i = 0; i < 300; ++i) entry(1, i, 100 + i, 0x1);
  datSetEquipmentIdx(1, 0, 7);
  datSetEquipmentIdx(1, 3, 299);
  EXPECT_EQ(FUN_0013c780(list_), qz_h2g(list_));
  ASSERT_EQ(list_->count, 320);
  for (int32_t k = 0; k < 20; ++k) {
    // The added 4096 keeps collected pieces apart from bag indexes, which run from 0 to 299 here.
    EXPECT_EQ(list_->rows[k].source, 4096 + k);
    EXPECT_EQ(list_->rows[k].collected, 1);
    EXPECT_EQ(list_->rows[k].discardable, 1);
    EXPECT_EQ(list_->rows[k].kind, k % 2 ? 4 : 0);
  }
  for (int32_t i = 0; i < 300; ++i) {
    const CampEquipListRow& r = list_->rows[20 + i];
    EXPECT_EQ(r.source, i);
    EXPECT_EQ(r.collected, 0);
    EXPECT_EQ(r.discardable, i == 7 || i == 299 ? 0 : 1) << i;
  }
  EXPECT_EQ(FUN_0013c6a0(1005), 4);
  EXPECT_EQ(FUN_0013c6a0(4001), 0);
}

TEST_F(CampItemListTest, TheBagDiscardEmptiesTheEntryAndPullsTheWindowBack) {
  for (int32_t i = 0; i < 6; ++i) entry(1, i, 10 + i, 0x1);
  h_campBuildEquipmentList(list_);
  list_->topRow = 1, list_->cursorRow = 2;  // row 3, bag entry 3
  FUN_00141590(list_);
  EXPECT_EQ(datGetEquipmentId(1, 3), 0);
  EXPECT_EQ(func_0016fdb0(1, 3)->type, 1u);  // the other fields stay
  EXPECT_EQ(list_->count, 5);
  EXPECT_EQ(list_->topRow, 0);
  EXPECT_EQ(list_->cursorRow, 2);
  // Entry 3 is already empty, so clearing these four leaves entry 5 as the one piece in the bag.
  for (int32_t i : {0, 1, 2, 4}) datSetEquipmentId(1, i, 0);
  h_campBuildEquipmentList(list_);
  list_->topRow = 0, list_->cursorRow = 0;
  FUN_00141590(list_);  // the only piece
  EXPECT_EQ(list_->count, 0);
  EXPECT_EQ(list_->topRow, 0);
  EXPECT_EQ(list_->cursorRow, -1);
  FUN_00141590(list_);  // the cursor is outside the rows now: nothing is emptied
  EXPECT_EQ(list_->count, 0);
}

// ---- Slides and fades ----

class CampItemSlideTest : public CampTest {
 protected:
  // The party of two and the stock of three decide which rows the starters leave switched on. The
  // rest of the work record is zero, so both cursors begin at 0.
  void SetUp() override {
    CampTest::SetUp();
    w_ = static_cast<CampItemWork*>(sgtest::arena_calloc(1, sizeof(CampItemWork), 0));
    w_->itemSlots = qz_h2g(h_sbnmixefcAllocTransitions(kCampItemTabSlots));
    w_->equipSlots = qz_h2g(h_sbnmixefcAllocTransitions(kCampEquipTabSlots));
    w_->keySlots = qz_h2g(h_sbnmixefcAllocTransitions(kCampKeyTabSlots));
    w_->partyCount = 2;
    w_->semblanCount = 3;
  }
  MixTransition* items() { return qz_guest_ptr<MixTransition>(w_->itemSlots); }
  MixTransition* equip() { return qz_guest_ptr<MixTransition>(w_->equipSlots); }
  MixTransition* keys() { return qz_guest_ptr<MixTransition>(w_->keySlots); }
  static void step(MixTransition* s, int32_t n, int32_t frames) {
    for (int f = 0; f < frames; ++f)
      for (int32_t i = 0; i < n; ++i) h_sbnmixefcStepTransition(&s[i]);
  }
  void step_all(int32_t frames) {
    for (int f = 0; f < frames; ++f) step(items(), 80, 1), step(equip(), 40, 1), step(keys(), 40, 1);
  }
  // Switches elements on without a slide, so a later active of 0 must come from the starter under
  // test.
  static void activate(MixTransition* s, int32_t n) {
    for (int32_t i = 0; i < n; ++i) s[i].active = 1;
  }
  CampItemWork* w_ = nullptr;
};

TEST_F(CampItemSlideTest, RowsBeyondAPartyOfTwoAreSwitchedOffByEveryStarterOfTheirTab) {
  using Starter = int32_t (*)(CampItemWork*);
  const Starter starters[] = {h_campItemOpenItemsTab,          h_campItemCloseItemsTab,
                              h_campItemOpenTargetList,        h_campItemCloseTargetList,
                              FUN_00143ee0,                    FUN_00144910,
                              h_campItemSwitchItemsToEquipment, h_campItemSwitchEquipmentToItems,
                              h_campItemSwitchEquipmentToKeyItems, h_campItemSwitchKeyItemsToEquipment,
                              h_campItemSwitchKeyItemsToItems, h_campItemSwitchItemsToKeyItems,
                              h_campItemCloseEquipmentTab,     h_campItemCloseKeyItemsTab};
  for (Starter start : starters) {
    activate(items(), 80), activate(equip(), 40), activate(keys(), 40);
    const bool touches_items = start != h_campItemSwitchEquipmentToKeyItems &&
                               start != h_campItemSwitchKeyItemsToEquipment && start != h_campItemCloseEquipmentTab &&
                               start != h_campItemCloseKeyItemsTab;
    start(w_);
    // Party row k uses elements 30 + 10k to 36 + 10k. Rows 2 and 3, missing in a party of two, are
    // therefore 50 to 56 and 60 to 66, and 57 to 59 are skipped.
    for (int32_t n = 50; n <= 66; ++n)
      if (n % 10 <= 6) {
        EXPECT_EQ(items()[n].active, touches_items ? 0 : 1) << n;
      }
    EXPECT_EQ(items()[35].active, touches_items ? 0 : 1);
    const bool touches_equip = start != h_campItemOpenItemsTab && start != h_campItemCloseItemsTab &&
                               start != h_campItemOpenTargetList && start != h_campItemCloseTargetList &&
                               start != FUN_00143ee0 && start != FUN_00144910 &&
                               start != h_campItemSwitchKeyItemsToItems && start != h_campItemSwitchItemsToKeyItems &&
                               start != h_campItemCloseKeyItemsTab;
    EXPECT_EQ(equip()[12].active, touches_equip ? 0 : 1);
    EXPECT_EQ(equip()[13].active, touches_equip ? 0 : 1);
    EXPECT_EQ(equip()[11].active, 1);
  }
  // The Semblan rows beyond a stock of three.
  activate(items(), 80);
  FUN_00143ee0(w_);
  EXPECT_EQ(items()[12].active, 1);
  EXPECT_EQ(items()[13].active, 0);
  EXPECT_EQ(items()[21].active, 0);
}

TEST_F(CampItemSlideTest, OpeningTheItemsTabBringsThePlatesFromFrame3AndAllInPlaceAtFrame13) {
  h_campItemOpenItemsTab(w_);
  MixTransition* s = items();
  step(s, 80, 3);
  EXPECT_EQ(s[34].fadeLevel, 255);  // a plate: delay 3
  // This check is itself a step, so element 30 runs one frame ahead from here on; the resting
  // places below leave it out. The result 0 means that it is not shown yet.
  EXPECT_EQ(h_sbnmixefcStepTransition(&s[30]), 0);  // delay 6
  step(s, 80, 1);
  EXPECT_LT(s[34].fadeLevel, 255);
  step(s, 80, 6);  // frame 10
  EXPECT_EQ(s[34].fadeLevel, 0);
  EXPECT_EQ(s[34].pos.x, 14.0f);
  EXPECT_EQ(s[44].pos.y, 149.0f);
  EXPECT_LT(s[0].pos.x, 90.0f);
  EXPECT_GT(s[0].pos.x, 40.0f);
  step(s, 80, 3);  // frame 13
  const std::pair<int32_t, MixVec2> rest[] = {{0, {40, 12}},   {1, {219, 27}},  {6, {507, 27}},  {7, {227, 61}},
                                              {8, {247, 219}}, {33, {65, 126}}, {41, {65, 178}}, {70, {62, 415}},
                                              {73, {239, 415}}};
  for (const auto& [n, at] : rest) {
    EXPECT_EQ(s[n].pos.x, at.x) << n;
    EXPECT_EQ(s[n].pos.y, at.y) << n;
    EXPECT_EQ(s[n].fadeLevel, 0) << n;
    EXPECT_EQ(s[n].counter, s[n].endFrame) << n;
  }
  for (int32_t n : {2, 10, 35, 36, 71, 72, 74}) EXPECT_EQ(s[n].active, 0) << n;
}

// A partyCursor of -2 selects the whole party, so each row takes the selected places, x 113 and
// 62, instead of the resting 92 and 41. Element 36 + 10k is the row's highlight.
TEST_F(CampItemSlideTest, TheWholePartyCursorSlidesEveryRowAndTheHighlightMovesTwoRowsInTwoFrames) {
  w_->partyCount = 4;
  w_->partyCursor = -2;
  h_campItemOpenTargetList(w_);
  step(items(), 80, 10);
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(items()[30 + 10 * k].pos.x, 113.0f);
    EXPECT_EQ(items()[34 + 10 * k].pos.x, 62.0f);
    EXPECT_EQ(items()[36 + 10 * k].fadeLevel, 0);
  }
  EXPECT_EQ(items()[74].fadeLevel, 0);  // at once
  EXPECT_EQ(items()[73].fadeLevel, 255);
  EXPECT_EQ(items()[2].pos.x, 531.0f);

  w_->partyCursor = 0;
  h_campItemCloseTargetList(w_);
  h_campItemOpenTargetList(w_);
  step(items(), 80, 10);
  EXPECT_EQ(items()[30].pos.x, 113.0f);
  EXPECT_EQ(items()[50].pos.x, 92.0f);
  EXPECT_EQ(items()[56].active, 0);
  const MixTransition before = items()[40];
  w_->partyCursor = 2;
  // The new row comes from partyCursor and the old one from the argument, so partyCursor has to be
  // set first.
  h_campItemMoveTargetHighlight(w_, 0);
  EXPECT_EQ(std::memcmp(&items()[40], &before, sizeof before), 0);  // row 1 untouched
  step(items(), 80, 2);
  EXPECT_EQ(items()[50].pos.x, 113.0f);
  EXPECT_EQ(items()[53].pos.y, 296.0f);
  EXPECT_EQ(items()[54].pos.x, 62.0f);
  EXPECT_EQ(items()[56].fadeLevel, 0);
  EXPECT_EQ(items()[30].pos.x, 92.0f);
  EXPECT_EQ(items()[34].pos.x, 41.0f);
  EXPECT_EQ(items()[36].fadeLevel, 255);
  EXPECT_EQ(std::memcmp(&items()[40], &before, sizeof before), 0);
}

// Closing leaves element 2 switched on but fully faded, whereas opening the items tab leaves it
// switched off.
TEST_F(CampItemSlideTest, ClosingATargetListLeavesElement2FadedAndBringsTheListBack) {
  h_campItemOpenTargetList(w_);
  step(items(), 80, 10);
  h_campItemCloseTargetList(w_);
  step(items(), 80, 5);
  EXPECT_EQ(items()[2].active, 1);
  EXPECT_EQ(items()[2].fadeLevel, 255);
  EXPECT_EQ(items()[7].pos.x, 227.0f);
  EXPECT_EQ(items()[74].fadeLevel, 255);
  EXPECT_GT(items()[0].pos.x, 40.0f);  // element 0 takes 10 frames
  w_->semblanCursor = 1;
  FUN_00143ee0(w_);
  step(items(), 80, 10);
  EXPECT_EQ(items()[11].pos.x, 21.0f);
  EXPECT_EQ(items()[12].pos.x, 0.0f);
  EXPECT_EQ(items()[12].depth, 103.0f);
  EXPECT_EQ(items()[30].pos.x, -35.0f);
  EXPECT_EQ(items()[30].fadeLevel, 255);
  w_->semblanCursor = 2;
  // The argument is the row being left. A selected Semblan row stands at x 21 and the others at 0,
  // and the swap takes two frames.
  FUN_00145350(w_, 1);
  step(items(), 80, 2);
  EXPECT_EQ(items()[11].pos.x, 0.0f);
  EXPECT_EQ(items()[12].pos.x, 21.0f);
  FUN_00144910(w_);
  step(items(), 80, 9);
  EXPECT_NE(items()[7].pos.x, 227.0f);
  step(items(), 80, 1);
  EXPECT_EQ(items()[7].pos.x, 227.0f);
  EXPECT_EQ(items()[12].pos.x, -79.0f);
}

TEST_F(CampItemSlideTest, FromKeyItemsToItemsTheMemberRowsWaitForFrames7And9) {
  h_campItemSwitchKeyItemsToItems(w_);
  for (int f = 1; f <= 10; ++f) {
    step(equip(), 40, 1), step(keys(), 40, 1);
    for (int32_t n = 0; n < 80; ++n) {
      // The elements are stepped one by one because the return value tells whether each is shown.
      const int32_t shown = h_sbnmixefcStepTransition(&items()[n]);
      if (n == 30) {
        EXPECT_EQ(shown, f >= 8 ? 1 : 0) << f;  // fully faded at frame 7
      } else if (n == 34) {
        EXPECT_EQ(shown, f >= 9 ? 1 : 0) << f;
      }
    }
  }
  EXPECT_EQ(items()[30].fadeLevel, 0);
  EXPECT_EQ(items()[0].pos.x, 40.0f);
  // The key rows leave by sliding off to the left without fading, while element 0 fades out
  // instead.
  EXPECT_EQ(keys()[10].pos.x, -45.0f);
  EXPECT_EQ(keys()[10].fadeLevel, 0);
  EXPECT_EQ(keys()[0].pos.x, 281.0f);
  EXPECT_EQ(keys()[0].fadeLevel, 255);
  h_campItemSwitchEquipmentToKeyItems(w_);
  step_all(10);
  EXPECT_EQ(equip()[10].pos.x, -70.0f);
  EXPECT_EQ(keys()[10].pos.x, 610.0f);
  EXPECT_EQ(keys()[11].pos.y, 149.0f);
}

}  // namespace
