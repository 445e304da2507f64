// The pause menu's equipment screen over the kernel's task system: the type icons and sprite
// numbers, the candidate list, the opening, the category cursor, the item view with its value
// comparisons and scroll thumb, equipping with HP and SP rescaled, the way back and the close.
// The hero's bag is planted in the game data; drawings, files and cues are recorded by value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Kernel/h_pad.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Presentation/camp_resources.h"
#include "Presentation/mix_transition.h"
#include "camp_fixture.h"

using namespace camp_test;
using task_test::Names;

namespace {

// The two sets made from the archive's members get the plain numbers kSets and kSets + 1 as
// addresses. set_name turns them back into own0 and own1, the prefixes of the expected draw lines.
constexpr GuestAddress kSets = 0x1B00000;
// gArchive is what es_loaded answers and gSetsReady what es_set_loaded answers. Leaving one false
// holds the opening at that wait, so a test can look at the state in between.
bool gArchive = false, gSetsReady = false;
std::vector<uint8_t*> gMembers;
Names gOut;
// The hero's values behind the HP and SP services. The set services write back into them, so a
// second equip starts from the result of the first.
struct Vitals {
  int32_t maxHp = 200, hp = 100, maxSp = 50, sp = 30;
  int32_t hpBonusIndex = -1;  // the bag entry that raises the maximum HP to 250
} gVitals;

// %g drops trailing zeros, so 100.0f is recorded as 100 and an angle of -45.0f as -45.
std::string n(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
void out(const std::string& s) { gOut.push_back(s); }
// Gives each planted address a readable name: own for the screen's sets, font for what es_font
// returns, R for a camp resource slot as SetUp numbers them. Another address comes out as ? with
// its number, so a wrong set shows in a failed comparison.
std::string set_name(GuestAddress s) {
  if (s >= kSets && s < kSets + 2) return "own" + std::to_string(s - kSets);
  if (s == 0xF01 || s == 0xF02) return "font" + std::to_string(s - 0xF00);
  if (s >= 0x800 && s < 0x800 + kCampResourceSlots) return "R" + std::to_string(s - 0x800);
  return "?" + std::to_string(s);
}

void es_cue(int32_t bank, int32_t channel, int32_t set, int32_t number) {
  // The OR is 0 just when bank, channel and set are all 0, so one check covers the three and the
  // record needs the cue number alone.
  EXPECT_EQ(bank | channel | set, 0);
  out("cue " + std::to_string(number));
}
HCdvdRequest* es_request(const char* path, int32_t kind) {
  out("request " + std::string(path) + " " + std::to_string(kind));
  return static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
}
int32_t es_loaded(HCdvdRequest*) { return gArchive; }
void* es_member(HCdvdRequest*, int32_t i, uint32_t* size) {
  *size = 16;
  // Members 0 and 1 exist; a higher index gets null, although the size is still written as 16.
  return i < 2 ? gMembers[i] : nullptr;
}
int32_t es_drop(HCdvdRequest*) { return out("drop"), 0; }
// Finds the member by comparing guest addresses, so sets[1] equals kSets + 1 when the screen
// passed on member 1's image unchanged. An unknown image gives 0.
GuestAddress es_make_set(GuestAddress image) {
  for (int i = 0; i < 2; ++i)
    if (qz_h2g(gMembers[i]) == image) return kSets + i;
  return 0;
}
int es_set_loaded(GuestAddress) { return gSetsReady; }
void es_destroy_set(GuestAddress s) { out("~" + set_name(s)); }
GuestAddress es_font(int32_t i) { return 0xF00 + i; }
void es_sprite(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth, uint8_t r, uint8_t g,
               uint8_t b, float angle) {
  // The depth is checked here and left out of the line. Colour and angle are added when they
  // differ from white and 0, so a plain sprite reads "own0 24 0,60 f0" and a rotated one ends in "
  // r-45".
  EXPECT_EQ(depth, 100.0f);
  std::string s = set_name(set) + " " + std::to_string(frame) + " " + n(x) + "," + n(y) + " f" + std::to_string(fade);
  if (r != 255 || g != 255 || b != 255)
    s += " c" + std::to_string(r) + "." + std::to_string(g) + "." + std::to_string(b);
  if (angle != 0.0f) s += " r" + n(angle);
  out(s);
}
int32_t es_text(float x, float y, float depth, uint32_t colour, int32_t code, int32_t font, const char* t,
                int32_t flags) {
  EXPECT_EQ(depth, 100.0f);
  // Font 1 with flags 16 gives 1 * 100 + 16 = 116, so one comparison checks both arguments.
  EXPECT_EQ(font * 100 + flags, 116);
  out("text " + std::string(t) + " " + n(x) + "," + n(y) + " c" + std::to_string(code) + " a" +
      std::to_string(colour & 0xFF));
  return 0;
}
int32_t es_text_scaled(float x, float y, float depth, uint32_t colour, int32_t code, int32_t font, const char* t,
                       int32_t flags, int32_t scale) {
  EXPECT_EQ(scale, 120);
  // Records through es_text, so the depth and font checks apply here too, then prefixes the line
  // just added. A search with only() for "text" therefore does not pick up scaled lines.
  es_text(x, y, depth, colour, code, font, t, flags);
  gOut.back() = "scaled " + gOut.back();
  return 0;
}
int32_t es_help(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t word) {
  char b[64];
  // The help word is printed in hex because it packs two values: effect 0x21 and item 12 read
  // 21000C, and item 1001 without an effect reads 0003E9.
  std::snprintf(b, sizeof b, "help %d,%d z%d %08X %06X", x, y, depth, colour, word);
  out(b);
  return 0;
}
int32_t es_can_equip(int32_t id) { return id == 5 ? 0x40 : 0x20; }  // item 5 is for another member
const char* es_name(int32_t id, int32_t rank) {
  // Sixteen buffers are used in turn, so a returned name stays valid until the sixteenth call
  // after it. A single buffer would let a second name overwrite one the caller still holds.
  static std::string names[16];
  static int next = 0;
  std::string& s = names[next++ % 16];
  s = "I" + std::to_string(id) + "r" + std::to_string(rank);
  return s.c_str();
}
// Reads the worn index of slot 1 from the game data at each call, so the maximum changes as soon
// as the screen equips the bonus entry. That lets the screen see 200 before the change and 250
// after it.
int32_t es_max_hp(int32_t) {
  return gVitals.hpBonusIndex >= 0 && datGetEquipmentIdx(1, 1) == gVitals.hpBonusIndex ? 250 : gVitals.maxHp;
}
int32_t es_hp(int32_t) { return gVitals.hp; }
// Stores the value and records it, so a test can tell an unchanged HP that was written from one
// that was not written at all.
void es_set_hp(int32_t, int32_t v) { gVitals.hp = v, out("hp " + std::to_string(v)); }
int32_t es_max_sp(int32_t) { return gVitals.maxSp; }
int32_t es_sp(int32_t) { return gVitals.sp; }
void es_set_sp(int32_t, int32_t v) { gVitals.sp = v, out("sp " + std::to_string(v)); }
// The table is filled by position, so its order must follow the fields of CampEquipServices.
// Entries that share a signature, such as es_hp and es_sp, would swap without a compile error.
const CampEquipServices kEquip = {es_cue,        es_request,     es_loaded, es_member, es_drop, es_make_set,
                                  es_set_loaded, es_destroy_set, es_font,   es_sprite, es_text, es_text_scaled,
                                  es_help,       es_can_equip,   es_name,   es_max_hp, es_hp,   es_set_hp,
                                  es_max_sp,     es_sp,          es_set_sp};

Names take() {
  Names r;
  r.swap(gOut);
  return r;
}
// Keeps the lines that start with the prefix, in their recorded order. rfind with position 0 can
// match at the start alone.
Names only(const Names& all, const std::string& prefix) {
  Names r;
  for (const std::string& s : all)
    if (s.rfind(prefix, 0) == 0) r.push_back(s);
  return r;
}
bool has(const Names& all, const std::string& line) { return std::find(all.begin(), all.end(), line) != all.end(); }

// Runs the real screen task beside a planted pause menu animation task. That task's update only
// logs, so the tests play its part: they set anim_->state to 0 to stand for a finished animation
// and to another value for a busy one.
class CampEquipTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    h_campUseEquipServices(&kEquip);
    gOut.clear();
    gArchive = gSetsReady = false;
    gVitals = Vitals{};
    gMembers.clear();
    for (int i = 0; i < 2; ++i) gMembers.push_back(static_cast<uint8_t*>(sgtest::arena_calloc(1, 16, 0)));
    datAllocHeroEquipmentBag();
    // Slot i holds 0x800 + i, which set_name prints as R and the slot number, so a draw line shows
    // which resource the screen took.
    for (int32_t i = 0; i < kCampResourceSlots; ++i) qz_guest_write32(kCampResources + 4 * i, 0x800 + i);
    anim_ = static_cast<CampMenuAnimWork*>(sgtest::arena_calloc(1, sizeof(CampMenuAnimWork), 0));
    anim_->screen = kCampScreenRoot;
    // The screen finds the animation's work through this word, so it has to be set before a test
    // creates the screen.
    sCampMenuTask =
        qz_h2g(kwlnTaskCreate(root_, "H_CampMenu", kCampRootPriority, task_test::logging_update, nullptr, anim_));
    pad_ = qz_guest_ptr<HPadRecord>(kwln::kWorkPads);
  }
  void TearDown() override {
    h_campUseEquipServices(nullptr);
    for (int32_t i = 0; i < kCampResourceSlots; ++i) qz_guest_write32(kCampResources + 4 * i, 0);
    CampTest::TearDown();
  }
  // A bag entry of the hero.
  static void entry(int32_t i, int32_t id, uint32_t type, int32_t rank, int32_t a, int32_t b = 0) {
    datSetEquipmentId(1, i, id);
    datSetEquipmentType(1, i, type);
    datSetEquipmentRank(1, i, rank);
    // The id picks the values that are written: below 1000 attack and accuracy, below 2000
    // defense, below 3000 evasion. b counts for the first range alone, and an id from 3000 up
    // writes no value.
    if (id < 1000)
      datSetEquipmentAttack(1, i, a), datSetEquipmentAccuracy(1, i, b);
    else if (id < 2000)
      datSetEquipmentDefense(1, i, a);
    else if (id < 3000)
      datSetEquipmentEvasion(1, i, a);
  }
  // Runs one pass with the given pad words and clears them afterwards, so a press lasts exactly
  // one frame. The three words are separate because the screen reads some keys from pressed and
  // others from the repeat words.
  Names frame(uint16_t pressed = 0, uint16_t repeat = 0, uint16_t dir_repeat = 0) {
    pad_->pressed = pressed, pad_->repeat = repeat, pad_->dirRepeat = dir_repeat;
    gOut.clear();
    pass();
    pad_->pressed = pad_->repeat = pad_->dirRepeat = 0;
    return take();
  }
  CampEquipWork* w() { return work<CampEquipWork>(screen_); }
  // Passes frames until the transitions have settled and returns the lines of the last one. If the
  // view is settled already, no frame runs and the result is empty.
  Names settle(int max = 30) {
    Names last;
    for (int i = 0; i < max && !w()->settled; ++i) last = frame();
    EXPECT_EQ(w()->settled, 1u);
    return last;
  }
  // The screen opened from the pause menu, its categories settled.
  Names open() {
    screen_ = h_campEquipCreateSoubi1DrawTask(root_, 6334, 50.0f, 50.0f, 1);
    EXPECT_NE(screen_, nullptr);
    gArchive = gSetsReady = true;
    // The opening asks the menu animation for its clip, which makes anim_->state nonzero. Nothing
    // here would finish that clip, so the state goes back to 0 after each frame.
    for (int i = 0; i < 8 && w()->state != 4; ++i) frame(), anim_->state = 0;
    EXPECT_EQ(w()->state, 4u);
    return settle();
  }
  // From the category view into the settled item view of the category under the cursor.
  void into_items() {
    // Cross goes in through the repeat word here, while equipping inside the item view uses
    // pressed. The screen must be settled in state 4 first.
    frame(0, kPadCross);
    anim_->state = 0;
    for (int i = 0; i < 20 && w()->state != 10; ++i) frame();
    // A failed ASSERT leaves this helper alone; the calling test goes on.
    ASSERT_EQ(w()->state, 10u);
  }
  CampMenuAnimWork* anim_ = nullptr;
  HPadRecord* pad_ = nullptr;
  KwlnTask* screen_ = nullptr;
};

TEST_F(CampEquipTest, TypeIconsAndSpriteNumbers) {
  // A type with several bits takes the icon of its lowest one: 0x6 gives 1 and 0x30000 gives 9, as
  // 0x10000 does. Type 0, 0x100 and 0x200000 give icon 0.
  const std::pair<uint32_t, int32_t> icons[] = {{0, 0},         {1, 0},        {0x80, 7},     {0x100, 0},
                                                {0x8000, 7},    {0x10000, 9},  {0x40000, 11}, {0x80000, 13},
                                                {0x100000, 13}, {0x200000, 0}, {0x30000, 9},  {0x6, 1}};
  for (const auto& [type, icon] : icons) EXPECT_EQ(h_campGetEquipmentTypeIconIndex(type), icon) << type;
  // Each digit is frame 11 + digit, and the columns are 16 apart. The layout is the number of
  // columns, filled from the right without leading zeros: 42 in three columns leaves x 0 empty and
  // puts frames 15 and 13 at 16 and 32. With one column the tens are cut off and just the 2 is
  // drawn.
  const struct {
    int32_t value, layout;
    Names digits;
  } numbers[] = {{7, 3, {"font1 18 32,0 f5"}},
                 {42, 3, {"font1 15 16,0 f5", "font1 13 32,0 f5"}},
                 {105, 3, {"font1 12 0,0 f5", "font1 11 16,0 f5", "font1 16 32,0 f5"}},
                 {42, 2, {"font1 15 0,0 f5", "font1 13 16,0 f5"}},
                 {42, 1, {"font1 13 0,0 f5"}}};
  for (const auto& c : numbers) {
    h_campDrawSpriteNumber(0xF01, 11, 0.0f, 0.0f, 100, 255, 255, 255, 5, c.value, c.layout);
    EXPECT_EQ(take(), c.digits) << c.value << " " << c.layout;
  }
}

TEST_F(CampEquipTest, TheCandidatesAreTheMembersPiecesOfTheCategoryByItemId) {
  entry(0, 30, 1, 0, 5);
  entry(1, 1200, 1, 0, 5);  // another category
  entry(2, 12, 1, 0, 5);
  entry(3, 5, 1, 0, 5);  // not for the hero
  entry(7, 20, 1, 0, 5);
  uint16_t list[322] = {};
  // The list holds bag indices, not item ids, in ascending id order: ids 12, 20 and 30 sit in
  // entries 2, 7 and 0. Entry 1 drops out because 1200 is armour, entry 3 because of es_can_equip.
  ASSERT_EQ(h_campBuildEquipCategoryList(list, 0, 1, 0), 3);
  EXPECT_EQ(std::vector<uint16_t>(list, list + 3), (std::vector<uint16_t>{2, 7, 0}));
  EXPECT_EQ(h_campBuildEquipCategoryList(list, 0, 1, 3), 0);
}

TEST_F(CampEquipTest, OpeningLaysOutTheCategoriesWithTheWornPieces) {
  entry(0, 12, 0x4, 2, 15, 105);  // worn weapon, type icon 2
  datSetEquipmentEffect(1, 0, 0x21);
  entry(1, 1003, 0x10000, 1, 8);  // worn armour, icon 9
  datSetEquipmentIdx(1, 0, 0);
  datSetEquipmentIdx(1, 1, 1);
  // 0xFFFF means nothing worn, so rows 2 and 3 must show their label without a name or value.
  datSetEquipmentIdx(1, 2, 0xFFFF);
  datSetEquipmentIdx(1, 3, 0xFFFF);
  screen_ = h_campEquipCreateSoubi1DrawTask(root_, 6334, 50.0f, 50.0f, 1);
  anim_->state = 2;
  frame();
  EXPECT_EQ(w()->state, 0u);  // the menu animation is busy
  anim_->state = 0;
  // Once the animation is idle, a single update requests the archive and starts the menu's own
  // step 45 for the equipment screen.
  EXPECT_EQ(only(frame(), "request"), (Names{"request camp/camp_equip.pak 1"}));
  EXPECT_EQ(anim_->state, 45u);
  EXPECT_EQ(anim_->screen, kCampScreenEquipment);
  gArchive = true;
  frame();
  EXPECT_EQ(w()->state, 2u);
  EXPECT_EQ(w()->sets[1], kSets + 1);
  gSetsReady = true;
  frame(), frame();
  ASSERT_EQ(w()->state, 4u);
  // The values use frame 11 + digit: 15 is frames 12 and 16, defense 8 is frame 19. The cursor's
  // row uses font1 and text code 6, the other row font2 and code 10. The type icons fit the same
  // split: icon 2 lit is frame 5 (2 * 2 + 1), icon 9 dim is frame 18 (2 * 9).
  const Names drawn = settle();
  for (const char* line : {"own0 24 0,60 f0",
                           "own0 0 28,66 f0",
                           "R0 5 139,61 f0",
                           "scaled text I12r2 179,70 c6 a255",
                           "own0 9 406,68 f0",
                           "own0 15 507,68 f0",
                           "font1 12 459,75 f0",
                           "font1 16 475,75 f0",
                           "font1 12 544,75 f0",
                           "font1 11 560,75 f0",
                           "font1 16 576,75 f0",  // attack 15, accuracy 105
                           "own0 3 28,96 f0",
                           "R0 18 139,91 f0 c32.67.120",
                           "scaled text I1003r1 179,100 c10 a255",
                           "own0 12 406,98 f0",
                           "font2 19 475,105 f0",  // defense 8, dim
                           "own0 5 28,126 f0",
                           "own0 14 406,128 f0",
                           "own0 7 28,156 f0",  // nothing worn in 2 and 3
                           "help 182,242 z100 FFFFFFFF 21000C",
                           "own0 26 487,234 f0 r-45",
                           "own1 0 28,415 f0",
                           "own1 5 44,415 f0",
                           "R12 0 486,415 f0",
                           "R12 1 561,415 f0"})
    EXPECT_TRUE(has(drawn, line)) << line;
}

TEST_F(CampEquipTest, TheCategoryCursorStopsAtBothEnds) {
  open();
  // Each step starts where the one before ended. Both repeat words move the cursor; at category 0
  // and 3 it stays put without a cue instead of wrapping.
  const struct {
    uint16_t repeat, dirRepeat;
    uint16_t category;
    bool cue;
  } steps[] = {{kPadUp, 0, 0, false},  {kPadDown, 0, 1, true},  {0, kPadDown, 2, true},
               {kPadDown, 0, 3, true}, {kPadDown, 0, 3, false}, {0, kPadUp, 2, true}};
  for (const auto& s : steps) {
    EXPECT_EQ(only(frame(0, s.repeat, s.dirRepeat), "cue"), s.cue ? Names{"cue 0"} : Names{});
    EXPECT_EQ(w()->category, s.category);
  }
}

TEST_F(CampEquipTest, TheItemListComparesWithTheWornPieceAndEquipsRescalingHp) {
  // Armour: worn defense 10 (entry 0); candidates 12 (better), 10 (equal), 7 (worse), and more for the thumb.
  entry(0, 1010, 1, 0, 10);
  entry(1, 1001, 1, 0, 12);
  entry(2, 1002, 1, 0, 10);
  entry(3, 1003, 1, 0, 7);
  // These fillers bring the list to 8 pieces, three more than the five rows in view, so that it
  // can scroll.
  for (int i = 4; i < 8; ++i) entry(i, 1004 + i, 1, 0, 1);
  datSetEquipmentIdx(1, 1, 0);
  // Entry 1 is item 1001, the lowest id and so the first row; wearing it raises the maximum HP to
  // 250.
  gVitals.hpBonusIndex = 1;
  open();
  frame(0, 0, kPadDown);
  settle();
  ASSERT_EQ(w()->category, 1);
  anim_->state = 1;
  frame(0, kPadCross);
  frame();
  EXPECT_EQ(w()->state, 7u);  // waits for the menu animation
  anim_->state = 0, anim_->screen = kCampScreenEquipment;
  frame();
  // 47 is the animation step that leads from the equipment screen to its detail page.
  EXPECT_EQ(anim_->state, 47u);
  EXPECT_EQ(anim_->screen, kCampScreenEquipmentDetail);
  EXPECT_EQ(w()->count, 8);
  Names drawn;
  for (int i = 0; i < 20 && w()->state != 10; ++i) drawn = frame();
  ASSERT_EQ(w()->state, 10u);
  drawn = frame();
  // Rows at y 108 + 26 r: 1001 (12, up, coloured on the cursor row), 1002 (10, none), 1003 (7, down).
  for (const char* line :
       {"own0 39 600,109 f0", "own0 40 600,111 f0", "own0 37 117,108 f0", "own0 38 587,108 f0",
        "text I1001r0 170,115 c6 a255", "font1 12 450,117 f0 c243.179.189", "font1 13 466,117 f0 c243.179.189",
        "own0 30 483,114 f0", "text I1002r0 170,141 c10 a255", "font2 12 450,143 f0", "font2 11 466,143 f0",
        "font2 18 466,169 f0", "own0 33 483,166 f0", "own0 19 423,37 f0", "own0 24 0,60 f0",
        "help 169,242 z100 FFFFFFFF 0003E9", "own0 27 487,365 f0 r-45"})
    EXPECT_TRUE(has(drawn, line)) << line;
  EXPECT_FALSE(has(drawn, "own0 31 483,140 f0"));  // an equal value has no arrow
  // Down through the list: the thumb runs from 0 to 90 as top runs to count - 5.
  for (int i = 0; i < 7; ++i) frame(0, kPadDown);
  // Seven steps down reach index 7 of 8, which leaves top at 8 - 5 = 3. The thumb is then at 111 +
  // 90 * 3 / 3 = 201.
  EXPECT_EQ(w()->top, 3);
  EXPECT_TRUE(has(frame(), "own0 40 600,201 f0"));
  // Back to the first row and equip it: the maximum HP rises from 200 to 250, HP 100 to 125.
  frame(kPadDown, kPadDown);
  // Pressed on the last row, down wraps to the first, so top and cursorRow both have to be 0
  // again.
  ASSERT_EQ(w()->top + w()->cursorRow, 0);
  const Names equipped = frame(kPadCross);
  EXPECT_EQ(only(equipped, "cue"), (Names{"cue 7"}));
  // HP keeps its share of the maximum: 100 * 250 / 200 = 125. The maximum SP is the same before
  // and after, so SP is not written.
  EXPECT_EQ(only(equipped, "hp"), (Names{"hp 125"}));
  EXPECT_EQ(only(equipped, "sp"), Names{});
  EXPECT_EQ(datGetEquipmentIdx(1, 1), 1);
  EXPECT_EQ(w()->state, 10u);
  // The same maximum: HP stays.
  frame(0, kPadDown);
  // The next row is entry 2, which does not carry the bonus, so HP is scaled back: 125 * 200 / 250
  // = 100.
  EXPECT_EQ(only(frame(kPadCross), "hp"), (Names{"hp 100"}));  // back from 250 to 200
  EXPECT_EQ(only(frame(kPadCross), "hp"), Names{});
  // Circle: back to the categories once the menu is idle.
  anim_->state = 1;
  EXPECT_EQ(only(frame(kPadCircle), "cue"), (Names{"cue 2"}));
  frame();
  // State 11 holds the way back while the menu animation is busy, as state 7 does on the way in.
  EXPECT_EQ(w()->state, 11u);
  anim_->state = 0;
  frame();
  EXPECT_EQ(anim_->state, 49u);
  EXPECT_EQ(anim_->screen, kCampScreenEquipment);
  for (int i = 0; i < 20 && w()->state != 4; ++i) frame();
  EXPECT_EQ(w()->state, 4u);
}

TEST_F(CampEquipTest, AnEmptyCategoryEquipsNothingAndCircleClosesTheScreen) {
  open();
  frame(0, 0, kPadDown), frame(0, 0, kPadDown), frame(0, 0, kPadDown);
  // The index is read rather than planted, since the test needs only that cross on an empty list
  // leaves it unchanged.
  const int32_t worn = datGetEquipmentIdx(1, 3);
  into_items();
  EXPECT_EQ(w()->count, 0);
  EXPECT_EQ(only(frame(kPadCross), "hp"), Names{});
  EXPECT_EQ(datGetEquipmentIdx(1, 3), worn);
  frame(kPadCircle);
  // Leaving the item view waits for the animation and then starts a step of it, so the state is
  // put back to 0 after each frame.
  for (int i = 0; i < 20 && w()->state != 4; ++i) frame(), anim_->state = 0;
  settle();
  EXPECT_EQ(only(frame(0, kPadCircle), "cue"), (Names{"cue 2"}));
  Names gone;
  // The closing takes several passes, so their lines are gathered until the task is gone. w() must
  // not be used after this loop.
  for (int i = 0; i < 20 && kwlnTaskExists(screen_); ++i)
    for (const std::string& s : frame()) gone.push_back(s);
  EXPECT_FALSE(kwlnTaskExists(screen_));
  EXPECT_EQ(only(gone, "~"), (Names{"~own0", "~own1"}));
  EXPECT_EQ(only(gone, "drop"), (Names{"drop"}));
}

TEST_F(CampEquipTest, TheBannerScrollsAndWrapsAt700) {
  CampEquipWork work{};
  work.sets[0] = kSets;
  MixTransition* slot = h_sbnmixefcAllocTransitions(1);
  h_sbnmixefcStartTransition(slot, 0, 2, 0, {0, 382}, {-699, 382}, 0, 0, 100.0f, 0, 0);
  work.bannerSlot = qz_h2g(slot);
  h_campEquipDrawBanner(&work);
  EXPECT_EQ(slot->to.x, -700.0f);
  h_campEquipDrawBanner(&work);
  // The next step would be -701; 700 is added, which gives -1, so the strip goes on without a
  // jump.
  EXPECT_EQ(slot->to.x, -1.0f);
  EXPECT_EQ(take().size(), 4u);
}

}  // namespace
