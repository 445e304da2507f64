// The item screen's drawing: the equipment list panel and its selected-row line, the item,
// key-item and equipment tab lists, and the tabs' numbered elements with the party and Semblan
// target rows. The data store's answers and every sprite, text and help line are recorded stand-ins.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Camp/h_camp_item.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "camp_fixture.h"
#include "sg/sg_memory.h"

using namespace camp_test;
using task_test::Names;

namespace {

// Calls in the order the drawing code made them, so comparing the whole list also checks
// back-to-front order, not just content.
Names gOut;
// With %g, whole coordinates print without decimals while fractions stay visible: 551 gives "551"
// and 55.25 gives "55.25".
std::string n(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
// Empties the record as it returns it, so each expectation sees just the calls made since the
// previous take().
Names take() {
  Names r;
  r.swap(gOut);
  return r;
}
// Matches at the start of the string, so "S76" picks plain sprites and skips tinted ones, which
// begin with "t:S76".
Names only(const Names& all, const std::string& prefix) {
  Names r;
  for (const std::string& s : all)
    if (s.rfind(prefix, 0) == 0) r.push_back(s);
  return r;
}

struct Data {
  std::map<int32_t, int32_t> hp, sp, maxHp, maxSp, level, condition;
  std::map<int32_t, uint32_t> bad;
  DatSemblan stock[12] = {};
  int32_t stats[12][5] = {};
  DatUsableRecord use = {};
  bool hasUse = true;
} gData;

// Records the sprite set as its slot number by undoing the 0xA00 offset of d_font. Fade 0 and
// depth 100 are left out, so a missing " f" or " z" in an expected line is itself a check that the
// default was passed.
void draw(const char* kind, GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth) {
  std::string s =
      std::string(kind) + "S" + std::to_string(set - 0xA00) + " " + std::to_string(frame) + " " + n(x) + "," + n(y);
  if (fade) s += " f" + std::to_string(fade);
  if (depth != 100.0f) s += " z" + n(depth);
  gOut.push_back(s);
}
GuestAddress d_font(int32_t slot) { return 0xA00 + slot; }
void d_sprite(GuestAddress s, int32_t f, float x, float y, int32_t fade, float z) { draw("", s, f, x, y, fade, z); }
void d_tinted(GuestAddress s, int32_t f, float x, float y, int32_t fade, float z) { draw("t:", s, f, x, y, fade, z); }
void d_dimmed(GuestAddress s, int32_t f, float x, float y, int32_t fade, float z) { draw("d:", s, f, x, y, fade, z); }
// Depth comes first in the arguments but is printed after the size, and the whole colour is
// recorded, unlike the alpha alone for text.
void d_rect(float depth, uint32_t colour, float x, float y, float w, float h) {
  char b[96];
  std::snprintf(b, sizeof b, "rect %s,%s %sx%s z%s %08X", n(x).c_str(), n(y).c_str(), n(w).c_str(), n(h).c_str(),
                n(depth).c_str(), colour);
  gOut.push_back(b);
}
// Only the low colour byte, the alpha, reaches the record. The tests expect it to be 255 minus the
// fade, so fade 6 reads as a249.
void text(const char* kind, float x, float y, float depth, uint32_t colour, int32_t style, const char* t) {
  gOut.push_back(std::string(kind) + t + " " + n(x) + "," + n(y) + " s" + std::to_string(style) + " a" +
                 std::to_string(colour & 0xFF) + (depth != 100.0f ? " z" + n(depth) : ""));
  // The other three bytes must stay full white. They are checked here because the recorded line
  // doesn't show them.
  EXPECT_EQ(colour & 0xFFFFFF00u, 0xFFFFFF00u);
}
int32_t d_text(float x, float y, float depth, uint32_t colour, int32_t style, int32_t font, const char* t,
               int32_t flags, int32_t width) {
  EXPECT_EQ(font * 1000 + flags * 10 + width, 1280);  // font size 1, flags 16, squeezed to 120 pixels
  text("text ", x, y, depth, colour, style, t);
  return 0;
}
int32_t d_plain_text(float x, float y, float depth, uint32_t colour, int32_t style, int32_t font, const char* t,
                     int32_t flags) {
  EXPECT_EQ(font * 1000 + flags, 1016);
  text("ptext ", x, y, depth, colour, style, t);
  return 0;
}
int32_t d_help(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t font, int32_t style, int32_t mode,
               int32_t value) {
  char b[96];
  std::snprintf(b, sizeof b, "help %d,%d z%d %08X %d %d %d %d", x, y, depth, colour, font, style, mode, value);
  gOut.push_back(b);
  return 0;
}
// Hands out C strings from a ring of eight, so a returned pointer holds its text until the eighth
// later call reuses the slot. Drawing code that needs more than eight names alive at once would
// need a bigger ring.
const char* named(const std::string& s) {
  static std::string names[8];
  static int next = 0;
  return (names[next++ % 8] = s).c_str();
}
const char* d_bag_name(int32_t item) { return named("B" + std::to_string(item)); }
const char* d_item_name(int32_t item, int32_t rank) {
  return named("N" + std::to_string(item) + "." + std::to_string(rank));
}
// Out-of-range indices give null. Valid ones must point into gData.stock, because d_total recovers
// the row by subtracting the array's start.
DatSemblan* d_hero_semblan(int32_t s) { return s >= 0 && s < 12 ? &gData.stock[s] : nullptr; }
int32_t d_total(const DatSemblan* s, int32_t k) { return gData.stats[s - gData.stock][k]; }
const char* d_semblan_name(int32_t id) { return named("P" + std::to_string(id)); }
// Expecting exactly 4020 proves that the caller dropped the high half of the stored item word,
// which SetUp fills with 0xABCD.
const DatUsableRecord* d_use(int32_t item) {
  EXPECT_EQ(item, 4020);
  return gData.hasUse ? &gData.use : nullptr;
}
// Range of skills that count as stat raising, both ends included; 446 and 464 are tested as the
// nearest values outside it.
int32_t d_raises(int32_t skill) { return skill >= 447 && skill <= 463; }
int32_t d_raise(int32_t skill, int32_t k) { return skill - 450 == k ? 1 : 0; }  // skill 450 + k raises stat k
int32_t d_hp(int32_t c) { return gData.hp[c]; }
int32_t d_sp(int32_t c) { return gData.sp[c]; }
int32_t d_max_hp(int32_t c) { return gData.maxHp[c]; }
int32_t d_max_sp(int32_t c) { return gData.maxSp[c]; }
int32_t d_level(int32_t c) { return gData.level[c]; }
uint32_t d_bad(int32_t c) { return gData.bad[c]; }
int32_t d_condition(int32_t c) { return gData.condition[c]; }
const char* d_given(int32_t c) { return named("M" + std::to_string(c)); }
// Filled by position. Many entries share a signature, such as the three sprite drawers or the HP
// and SP getters, so a swapped pair would compile and show up just as wrong records.
const CampItemDrawServices kDraw = {d_font,         d_sprite, d_tinted,   d_dimmed,    d_rect,         d_text,
                                    d_plain_text,   d_help,   d_bag_name, d_item_name, d_hero_semblan, d_total,
                                    d_semblan_name, d_use,    d_raises,   d_raise,     d_hp,           d_sp,
                                    d_max_hp,       d_max_sp, d_level,    d_bad,       d_condition,    d_given};

class CampItemDrawTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    h_campUseItemDrawServices(&kDraw);
    gOut.clear();
    // Tests change this global freely, and the Semblan test ends with hasUse false, so it has to
    // be rebuilt before each test.
    gData = Data{};
    std::memcpy(qz_g2h(0x7CB66C), "<%s>", 5);  // the game data's name format
    // The junk in the high half makes the lookup fail unless the drawing code takes the low 16
    // bits alone.
    qz_guest_write32(kCampUsedItemId, 0xABCD0000u | 4020);
    // Zero-filled, which the empty-list checks rely on, and taken from the arena because one test
    // converts the pointers to guest addresses with qz_h2g.
    equip_ = static_cast<CampEquipList*>(sgtest::arena_calloc(1, sizeof(CampEquipList), 0));
    items_ = static_cast<CampItemList*>(sgtest::arena_calloc(1, sizeof(CampItemList), 0));
  }
  // Undoes the services, the name format and the item id before the base fixture is torn down, so
  // nothing carries over into another test.
  void TearDown() override {
    h_campUseItemDrawServices(nullptr);
    std::memset(qz_g2h(0x7CB66C), 0, 5);
    qz_guest_write32(kCampUsedItemId, 0);
    CampTest::TearDown();
  }
  // Rank 2 shows up as the ".2" in recorded names. Effect 3 goes into the high half of the help
  // value: 3 × 65536 + 4300 = 200908. Attack, defense and evasion share one value, so these tests
  // don't tell which of them a category prints.
  static CampEquipListRow row(int32_t item, int32_t kind, uint8_t category, uint16_t value, uint16_t accuracy = 0) {
    CampEquipListRow r{};
    r.itemId = item, r.kind = kind, r.category = category, r.rank = 2, r.effect = 3;
    r.attack = r.defense = r.evasion = value, r.accuracy = accuracy;
    return r;
  }
  CampEquipList* equip_ = nullptr;
  CampItemList* items_ = nullptr;
};

// Rows are 26 pixels apart and five are visible. Digits use frame 11 plus the digit, from S1 on
// the cursor row and S2 elsewhere, so accuracy 105 is frames 12, 11, 16. Numbers are right-aligned
// with no leading zeros.
TEST_F(CampItemDrawTest, TheEquipmentPanelDrawsBarsIconsNamesStatsAndTheCursorRowsHelp) {
  FUN_0013d1a0(40.0f, 50.0f, 100.0f, equip_, 0);
  EXPECT_EQ(take(), (Names{"S4 26 551,56", "S4 32 551,60"}));  // an empty list: the scroll bar only
  // The window covers rows 1 to 5, with row 1 under the cursor. Row 0 is left blank because it is
  // scrolled off the top.
  equip_->count = 7, equip_->topRow = 1, equip_->cursorRow = 0;
  equip_->rows[1] = row(4300, 20, 0, 5, 105);
  equip_->rows[2] = row(4301, 25, 1, 50);
  equip_->rows[3] = row(4302, 3, 3, 9);
  equip_->rows[4] = row(4303, 16, 2, 7);
  equip_->rows[5] = row(4304, 0, 4, 9);
  equip_->rows[6] = row(4305, 1, 0, 1);  // below the window
  FUN_0013d1a0(40.0f, 50.0f, 100.0f, equip_, 0);
  EXPECT_EQ(take(), (Names{"S4 25 42,56",
                           "S4 24 536,56",
                           "S4 26 551,56",
                           "S4 32 551,104",  // 1 × 89 / 2 = 44
                           "S76 29 55,51",
                           "ptext N4300.2 95,63 s6 a255",
                           "S4 47 328,59",
                           "S1 16 397,63",
                           "S4 53 444,59",
                           "S1 12 481,63",
                           "S1 11 497,63",
                           "S1 16 513,63",
                           "help 50,250 z100 FFFFFFFF 1 10 1 200908",
                           "t:S76 8 55,77",
                           "ptext N4301.2 95,88 s10 a255",
                           "S4 48 328,85",
                           "S2 16 381,89",
                           "S2 11 397,89",
                           "t:S76 6 55,103",
                           "ptext N4302.2 95,114 s10 a255",
                           "t:S76 18 55,129",
                           "ptext N4303.2 95,140 s10 a255",
                           "S4 50 328,137",
                           "S2 18 397,141",
                           "t:S76 0 55,155",
                           "ptext N4304.2 95,166 s10 a255"}));
  // The item screen's own list: names squeezed, the help line at its lists' place; fade to the last.
  equip_->count = 3, equip_->topRow = 0, equip_->cursorRow = 2;
  // Row 1 isn't rewritten: it keeps item 4300 with value 5 and accuracy 105 from the first half,
  // which is why the middle row alone shows figures. Category 3 draws none.
  equip_->rows[0] = row(4300, 20, 3, 0);
  equip_->rows[2] = row(4306, 19, 3, 0);
  // Same arguments as the panel except the fade, yet the help line moves from 50,250 to 64,210. At
  // fade 255 everything is still issued, with text alpha 0.
  h_campItemDrawEquipmentList(40.0f, 50.0f, 100.0f, equip_, 255);
  EXPECT_EQ(take(), (Names{"S4 25 42,108 f255", "S4 24 536,108 f255", "S4 26 551,56 f255", "S4 32 551,60 f255",
                           "t:S76 26 55,51 f255", "text N4300.2 95,62 s10 a0", "t:S76 26 55,77 f255",
                           "text N4300.2 95,88 s10 a0", "S4 46 328,85 f255", "S2 16 397,89 f255", "S4 52 444,85 f255",
                           "S2 12 481,89 f255", "S2 11 497,89 f255", "S2 16 513,89 f255", "S76 27 55,103 f255",
                           "text N4306.2 95,115 s6 a0", "help 64,210 z100 FFFFFF00 1 10 1 200914"}));
}

// Both rows hold the same kind, so one call shows the cursor icon (plain sprite) and the ordinary
// icon (tinted).
TEST_F(CampItemDrawTest, TheKindIconsFollowTheirTableInEveryPlace) {
  // Kind 20 is the odd one: frame 29 under the panel's cursor, but 27 in the selected-row line.
  // Kinds 25 and -1 lie outside the table and fall back to frames 10 and 8.
  const struct {
    int32_t kind, cursor, other, line;
  } kinds[] = {{0, 1, 0, 1},     {7, 15, 14, 15},  {8, 1, 0, 1},     {13, 11, 10, 11},
               {16, 19, 18, 19}, {17, 21, 20, 21}, {18, 23, 22, 23}, {19, 27, 26, 27},
               {20, 29, 26, 27}, {25, 10, 8, 10},  {-1, 10, 8, 10}};
  for (const auto& k : kinds) {
    equip_->count = 2, equip_->topRow = 0, equip_->cursorRow = 0;
    equip_->rows[0] = equip_->rows[1] = row(4300, k.kind, 3, 0);
    FUN_0013d1a0(0.0f, 0.0f, 100.0f, equip_, 0);
    const Names drawn = take();
    EXPECT_EQ(only(drawn, "S76"), Names{"S76 " + std::to_string(k.cursor) + " 15,1"}) << k.kind;
    EXPECT_EQ(only(drawn, "t:S76"), Names{"t:S76 " + std::to_string(k.other) + " 15,27"}) << k.kind;
    FUN_0013fca0(0.0f, 0.0f, 100.0f, equip_, 0);
    EXPECT_EQ(only(take(), "S76"), Names{"S76 " + std::to_string(k.line) + " 15,1"}) << k.kind;
  }
}

// The line keeps the cursor form of the icon but uses the ordinary text style and digits, and
// draws no bar, scroll bar or help.
TEST_F(CampItemDrawTest, TheSelectedRowLineDrawsOnlyTheRowUnderTheCursorAsAPlainRow) {
  // Top row 4 plus cursor row 2 selects rows[6]. It is drawn at the given y, not 52 pixels lower,
  // as this line doesn't follow the cursor down the list.
  equip_->count = 9, equip_->topRow = 4, equip_->cursorRow = 2;
  equip_->rows[6] = row(4310, 5, 0, 12, 7);
  FUN_0013fca0(40.25f, 50.0f, 30.0f, equip_, 6);
  EXPECT_EQ(take(), (Names{"S76 11 55.25,51 f6 z30", "ptext N4310.2 95,62 s10 a249 z30", "S4 46 328.25,59 f6 z30",
                           "S2 12 381.25,63 f6 z30", "S2 13 397.25,63 f6 z30", "S4 52 444.25,59 f6 z30",
                           "S2 18 513.25,63 f6 z30"}));
  equip_->cursorRow = 6;  // past the rows: nothing under the cursor
  FUN_0013fca0(40.0f, 50.0f, 100.0f, equip_, 0);
  EXPECT_EQ(take(), Names{});
}

TEST_F(CampItemDrawTest, TheItemListsDrawPicturesNamesCountsAndHelp) {
  h_campItemDrawItemList(10.0f, 20.0f, 100.0f, items_, 0);
  EXPECT_EQ(take(), (Names{"S4 26 341,26", "S4 32 341,30"}));
  items_->count = 3, items_->topRow = 0, items_->cursorRow = 1;
  // The extra high bit must be masked off before the name lookup, which is expected to receive
  // 4001.
  items_->rows[0] = {0x10000 | 4001, 7};
  items_->rows[1] = {4002, 10};
  items_->rows[2] = {4003, 99};
  // The fractional x shows the rounding: sprites keep 115.75, while text and help are cut down to
  // whole pixels, 155 and 124.
  h_campItemDrawItemList(100.75f, 20.0f, 100.0f, items_, 0);
  EXPECT_EQ(take(),
            (Names{"S4 23 102.75,52", "S4 22 417.75,52", "S4 26 431.75,26", "S4 32 431.75,30", "t:S76 26 115.75,21",
                   "text B4001 155,33 s10 a255", "S2 18 393.75,33", "S76 27 115.75,47", "text B4002 155,59 s6 a255",
                   "S1 12 377.75,59", "S1 11 393.75,59", "help 124,180 z100 FFFFFFFF 1 10 0 4002", "t:S76 26 115.75,73",
                   "text B4003 155,85 s10 a255", "S2 20 377.75,85", "S2 20 393.75,85"}));
  items_->cursorRow = 4;  // a cursor past the drawn rows: its bar, but no cursor row and no help
  // Key items differ in their icon: ordinary rows use frame 28 where the item list uses 26.
  h_campItemDrawKeyItemList(0.0f, 0.0f, 100.0f, items_, 0);
  const Names drawn = take();
  EXPECT_EQ(only(drawn, "S4 23"), Names{"S4 23 2,110"});
  EXPECT_EQ(only(drawn, "t:S76"), (Names{"t:S76 28 15,1", "t:S76 28 15,27", "t:S76 28 15,53"}));
  EXPECT_EQ(only(drawn, "help"), Names{});
  // The thumb sits at 10 + top × 89 / (count - 5), in whole numbers: count 7 and top 1 give 10 +
  // 44 = 54. With count 5 there is nothing to scroll and the divisor would be 0, so it must stay
  // at 10.
  const struct {
    int32_t count, top;
    float thumb;
  } thumbs[] = {{5, 0, 10}, {6, 1, 99}, {7, 1, 54}, {12, 7, 99}};
  for (const auto& t : thumbs) {
    items_->count = t.count, items_->topRow = t.top, items_->cursorRow = 0;
    h_campItemDrawItemList(0.0f, 0.0f, 100.0f, items_, 0);
    EXPECT_EQ(only(take(), "S4 32"), Names{"S4 32 331," + n(t.thumb)}) << t.count << " " << t.top;
  }
}

TEST_F(CampItemDrawTest, TabElementsDrawTheirFramesAndTheListsAndOthersNothing) {
  CampItemWork* work = static_cast<CampItemWork*>(sgtest::arena_calloc(1, sizeof(CampItemWork), 0));
  MixTransition slot{};
  slot.pos = {100.0f, 50.0f};
  slot.depth = 100.0f;
  using Drawer = int32_t (*)(MixTransition*, uint32_t, CampItemWork*);
  // The slot is shared by all three drawers, with depth 100 and no fade, so the records below
  // carry positions and frames only.
  auto element = [&](Drawer d, uint32_t e) {
    d(&slot, e, work);
    return take();
  };
  const struct {
    Drawer drawer;
    uint32_t element;
    Names drawn;
  } cases[] = {
      {h_campItemDrawRecord, 0, {"S4 43 100,50"}},
      {h_campItemDrawRecord, 5, {"S4 36 100,50"}},
      {h_campItemDrawRecord, 6, {"S4 35 100,50"}},
      {h_campItemDrawRecord, 44, {"S5 3 100,50"}},
      {h_campItemDrawRecord, 66, {"S5 4 100,50"}},
      {h_campItemDrawRecord, 70, {"S6 8 84,50", "S6 1 100,50"}},
      {h_campItemDrawRecord, 72, {"S6 8 100,50", "S6 3 116,50"}},
      {h_campItemDrawRecord, 73, {"S89 0 346,50", "S89 3 422,50", "S89 5 100,50"}},
      {h_campItemDrawRecord, 74, {"S89 0 132,50", "S89 3 208,50"}},
      {h_campItemDrawEquipmentRecord, 0, {"S4 44 100,50"}},
      {h_campItemDrawEquipmentRecord, 3, {"S4 40 100,50"}},
      {h_campItemDrawEquipmentRecord, 12, {"S5 5 100,50"}},
      {h_campItemDrawEquipmentRecord, 31, {"S6 8 100,50", "S6 4 116,50"}},
      {h_campItemDrawEquipmentRecord, 32, {"S89 5 120,50", "S89 9 197,24", "S89 3 222,50"}},
      {h_campItemDrawKeyItemRecord, 0, {"S4 45 100,50"}},
      {h_campItemDrawKeyItemRecord, 5, {"S4 41 100,50"}},
      {h_campItemDrawKeyItemRecord, 13, {"S5 6 100,50"}},
      {h_campItemDrawKeyItemRecord, 31, {"S89 3 100,50", "S89 5 -2,50"}},
  };
  for (const auto& c : cases) EXPECT_EQ(element(c.drawer, c.element), c.drawn) << c.element;
  // Numbers in gaps between elements and past the end must draw nothing; 0x80000000 also catches a
  // number treated as negative.
  for (uint32_t e : {8u, 9u, 22u, 29u, 37u, 39u, 47u, 67u, 75u, 0x80000000u})
    EXPECT_EQ(element(h_campItemDrawRecord, e), Names{}) << e;
  for (uint32_t e : {6u, 9u, 14u, 21u, 30u, 33u, 100u})
    EXPECT_EQ(element(h_campItemDrawEquipmentRecord, e), Names{}) << e;
  for (uint32_t e : {6u, 9u, 14u, 21u, 29u, 32u}) EXPECT_EQ(element(h_campItemDrawKeyItemRecord, e), Names{}) << e;
  // The lists come from the work record.
  items_->count = 1;
  items_->rows[0] = {4001, 1};
  // Both fields point at the same list, so the differing icon frames, 27 and 29, come from the
  // drawer and not from the data.
  work->itemList = work->keyList = qz_h2g(items_);
  work->equipList = qz_h2g(equip_);
  EXPECT_EQ(only(element(h_campItemDrawRecord, 7), "S76"), Names{"S76 27 115,51"});
  EXPECT_EQ(only(element(h_campItemDrawKeyItemRecord, 20), "S76"), Names{"S76 29 115,51"});
  // equip_ is still empty here, so reaching the list is proved by its scroll bar alone, at slot x
  // 100 + 511.
  EXPECT_EQ(element(h_campItemDrawEquipmentRecord, 20), (Names{"S4 26 611,56", "S4 32 611,60"}));
}

// Elements 50 to 53 are the parts of one row, that of partyTargets[2]: name, HP, SP, then level
// with the condition mark.
TEST_F(CampItemDrawTest, PartyRowsDrawNameDigitsGaugesLevelAndCondition) {
  CampItemWork work{};
  work.partyTargets[2] = 0x40006;  // the low 16 bits are the character
  MixTransition slot{};
  // The half pixel separates the two paths again: sprites stay at 100.5 and the name is drawn at
  // 100.
  slot.pos = {100.5f, 50.0f};
  slot.depth = 40.0f;
  slot.fadeLevel = 2;
  auto element = [&](uint32_t e) {
    h_campItemDrawRecord(&slot, e, &work);
    return take();
  };
  // Full HP and half SP cover both gauge cases. A full gauge has no rectangle; at 50 of 100 a
  // 38-pixel one is drawn between the two gauge sprites, one depth step below the slot's 40.
  gData.hp[6] = 999, gData.maxHp[6] = 999, gData.sp[6] = 50, gData.maxSp[6] = 100;
  gData.level[6] = 9, gData.bad[6] = 0x80080, gData.condition[6] = 3;
  EXPECT_EQ(element(50), (Names{"text <M6> 100,53 s10 a253 z40"}));
  EXPECT_EQ(element(51), (Names{"d:S2 20 100.5,50 f2 z40", "d:S2 20 116.5,50 f2 z40", "d:S2 20 132.5,50 f2 z40",
                                "S5 13 150.5,52 f2 z40", "S5 11 155.5,51 f2 z40", "S5 9 155.5,51 f2 z40"}));
  EXPECT_EQ(element(52), (Names{"d:S2 16 116.5,50 f2 z40", "d:S2 11 132.5,50 f2 z40", "S5 13 150.5,52 f2 z40",
                                "S5 12 155.5,51 f2 z40", "rect 194.5,51 38x10 z39 FFFFFF00", "S5 10 155.5,51 f2 z40"}));
  EXPECT_EQ(element(53), (Names{"d:S2 20 116.5,50 f2 z40", "S5 14 144.5,44 f2 z40"}));
  // The bad-state bits and the condition are cleared together, so this shows that the mark goes
  // away but not which of the two controls it.
  gData.level[6] = 10, gData.bad[6] = 0, gData.condition[6] = 0;
  EXPECT_EQ(element(53), (Names{"d:S2 12 100.5,50 f2 z40", "d:S2 11 116.5,50 f2 z40"}));
}

// A raise mark needs a usable record, a skill in the raising range, and a raised stat still below
// 99.
TEST_F(CampItemDrawTest, SemblanRowsShowTheRaiseMarkOnlyWhereTheItemInUseCanStillRaiseAStat) {
  CampItemWork work{};
  // Elements 13 and 14 show stock entries 3 and 4. The cursor only changes how a row looks, not
  // which entry it shows.
  work.semblanCursor = 3;
  MixTransition slot{};
  slot.pos = {200.0f, 80.5f};
  slot.depth = 40.0f;
  auto element = [&](uint32_t e) {
    h_campItemDrawRecord(&slot, e, &work);
    return take();
  };
  gData.stock[3].id = 71, gData.stock[3].level = 42;
  gData.stock[4].id = 72, gData.stock[4].level = 9;
  for (int32_t k = 0; k < 5; ++k) gData.stats[3][k] = gData.stats[4][k] = 99;
  // The single stat with room left, matching skill 452 (452 - 450 = 2), so entry 4 gets the mark
  // and entry 3 doesn't.
  gData.stats[4][2] = 98;
  gData.use.skill = 452;  // raises stat 2
  EXPECT_EQ(element(13), (Names{"S5 8 250,83.5 z40", "S1 15 278,91.5 z40", "S1 13 294,91.5 z40",
                                "ptext P71 320,90 s10 a255"}));  // all at 99: no mark; the name at depth 100
  EXPECT_EQ(element(14),
            (Names{"S5 7 250,83.5 z40", "S4 37 208,88.5 z40", "S2 20 294,91.5 z40", "ptext P72 320,90 s10 a255"}));
  // Moving the cursor onto the row switches the mark from frame 37 to 38 and shifts it one pixel
  // right and down.
  work.semblanCursor = 4;
  EXPECT_EQ(only(element(14), "S4"), Names{"S4 38 209,89.5 z40"});
  // Skill 450 raises stat 0, already at 99, so it gives no mark. The last case repeats the working
  // skill with a null record, which the drawer has to tolerate.
  const struct {
    uint16_t skill;
    bool has;
    bool mark;
  } items[] = {{450, true, false}, {452, true, true}, {446, true, false}, {464, true, false}, {452, false, false}};
  for (const auto& i : items) {
    gData.use.skill = i.skill, gData.hasUse = i.has;
    EXPECT_EQ(only(element(14), "S4").size(), i.mark ? 1u : 0u) << i.skill << " " << i.has;
  }
}

}  // namespace
