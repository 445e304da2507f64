// The pause menu's skill screen over the kernel's task system: the list of the stock's skills with
// their costs and order, a use on one member or the party, the opening, list and target input and
// the close; the slides of its elements; and the drawing of the elements, the list and the banner.
// The hero's stock is planted in the game data; the data store's answers, drawings and cues are
// recorded stand-ins.
#include "Camp/h_camp_skill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Kernel/h_pad.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Presentation/camp_resources.h"
#include "Presentation/mix_transition.h"
#include "camp_fixture.h"
#include "sg/sg_memory.h"

using namespace camp_test;
using task_test::Names;

namespace {

constexpr GuestAddress kSets = 0x1B00000;
// Recorded lines pile up here in call order. take() empties the list and frame() clears it before
// its pass, so an expectation sees just the lines of one frame or one direct call.
Names gOut;
// The answers of ks_loaded and ks_set_loaded. While gArchive is false the screen stays in state 2,
// and while gSetsReady is false it stays in state 3, so a test can hold it at either step.
bool gArchive = false, gSetsReady = false;
std::vector<uint8_t*> gMembers;

// What the data store answers about the party. The getters read the maps with operator[], so a
// character nobody planted answers 0. The hero is character 1 and is not in ids, where 0 marks an
// empty position.
struct Party {
  int32_t ids[3] = {0, 0, 0};
  std::map<int32_t, int32_t> hp, sp, maxHp, maxSp, level, condition;
  std::map<int32_t, uint32_t> bad;
  std::vector<int32_t> away;        // not with the hero
  std::vector<int32_t> unaffected;  // the skill would not take
  // The answer of ks_usability for any skill: 0 lets a use through, 1 refuses it.
  int32_t usability = 0;
  // The answer of ks_kind for any skill but 255. With 1 the screen opens its target list on all
  // targets, with targetCursor at -2.
  int32_t kind = 0;
} gParty;

// %g drops trailing zeros, so 100.0f prints as "100" and 12.5f as "12.5", which keeps the expected
// lines short.
std::string n(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
void out(const std::string& s) { gOut.push_back(s); }
Names take() {
  Names r;
  r.swap(gOut);
  return r;
}
// rfind with position 0 can match at the start alone, which makes this a starts-with test: "sp"
// picks "sp 1=15" but not a line that has "sp" further in. The order of the lines is kept.
Names only(const Names& all, const std::string& prefix) {
  Names r;
  for (const std::string& s : all)
    if (s.rfind(prefix, 0) == 0) r.push_back(s);
  return r;
}
bool has(const Names& all, const std::string& line) { return std::find(all.begin(), all.end(), line) != all.end(); }
int32_t equipped() { return datGameData().equippedStockSlot; }

// Turns a set's address back into its source: the screen's own three sets as "own0" to "own2", a
// font slot as "S" and a resource planted by SetUp as "R". So 0xA04 reads "S4" and 0x802 reads
// "R2"; an address outside these ranges shows as "?" and its decimal value.
std::string set_name(GuestAddress s) {
  if (s >= kSets && s < kSets + 3) return "own" + std::to_string(s - kSets);
  if (s >= 0xA00 && s < 0xB00) return "S" + std::to_string(s - 0xA00);
  if (s >= 0x800 && s < 0x800 + kCampResourceSlots) return "R" + std::to_string(s - 0x800);
  return "?" + std::to_string(s);
}
// Fade 0 and depth 100 are left out of the line. Frame 12 of slot 4 at 228,402 with fade 9 and
// depth 100 becomes "q:S4 12 228,402 f9"; at depth 101 " z101" would follow.
void draw(const char* kind, GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth) {
  std::string s = std::string(kind) + set_name(set) + " " + std::to_string(frame) + " " + n(x) + "," + n(y);
  if (fade) s += " f" + std::to_string(fade);
  if (depth != 100.0f) s += " z" + n(depth);
  out(s);
}

// Bank 0 records the number alone. Any other bank runs its four values together, so "cue 1031" is
// bank 1, channel 0, group 3, number 1.
void ks_cue(int32_t bank, int32_t channel, int32_t group, int32_t number) {
  out(bank ? "cue " + std::to_string(bank) + std::to_string(channel) + std::to_string(group) + std::to_string(number)
           : "cue " + std::to_string(number));
  EXPECT_EQ(channel, 0);
}
int32_t ks_loaded(HCdvdRequest*) { return gArchive; }
// Index 3 and above answers null, though the size is written even then. The 16 bytes match the
// blocks that SetUp allocates.
void* ks_member(HCdvdRequest*, int32_t i, uint32_t* size) {
  *size = 16;
  return i < 3 ? gMembers[i] : nullptr;
}
int32_t ks_drop(HCdvdRequest*) { return out("drop"), 0; }
// Finds the archive member by its guest address and gives member i the set kSets + i. An image
// that is not one of the three blocks gives 0, so the later check of the shared slots also proves
// that the right members were passed in the right order.
GuestAddress ks_make_set(GuestAddress image) {
  for (int i = 0; i < 3; ++i)
    if (qz_h2g(gMembers[i]) == image) return kSets + i;
  return 0;
}
int ks_set_loaded(GuestAddress) { return gSetsReady; }
void ks_destroy_set(GuestAddress s) { out("~" + set_name(s)); }
GuestAddress ks_font(int32_t slot) { return 0xA00 + slot; }
void ks_sprite(GuestAddress s, int32_t f, float x, float y, int32_t fade, float z) { draw("", s, f, x, y, fade, z); }
void ks_tinted(GuestAddress s, int32_t f, float x, float y, int32_t fade, float z) { draw("t:", s, f, x, y, fade, z); }
void ks_dimmed(GuestAddress s, int32_t f, float x, float y, int32_t fade, float z) { draw("d:", s, f, x, y, fade, z); }
// The angle is added to the line draw() has just pushed, so draw() has to run first. An angle of 0
// leaves no trace; -45 gives "... r-45".
void ks_queued(GuestAddress s, int32_t f, float x, float y, int32_t fade, float z, float angle) {
  draw("q:", s, f, x, y, fade, z);
  if (angle != 0.0f) gOut.back() += " r" + n(angle);
}
void ks_rect(float depth, uint32_t colour, float x, float y, float w, float h) {
  char b[96];
  std::snprintf(b, sizeof b, "rect %s,%s %sx%s z%s %08X", n(x).c_str(), n(y).c_str(), n(w).c_str(), n(h).c_str(),
                n(depth).c_str(), colour);
  out(b);
}
// The texture address is left unnamed and does not reach the line. The edge is cast so that it
// prints as eight hex digits like the colour.
void ks_picture(float depth, uint32_t rgba, int32_t edge, float x, float y, int32_t w, int32_t h, GuestAddress) {
  char b[96];
  std::snprintf(b, sizeof b, "picture %s,%s %dx%d z%s %08X %08X", n(x).c_str(), n(y).c_str(), w, h, n(depth).c_str(),
                rgba, static_cast<uint32_t>(edge));
  out(b);
}
int32_t ks_help(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t slot, int32_t palette, int32_t kind,
                int32_t value) {
  char b[96];
  std::snprintf(b, sizeof b, "help %d,%d z%d %08X %d %d %d %d", x, y, depth, colour, slot, palette, kind, value);
  out(b);
  return 0;
}
// One number checks three arguments: font 1, flags 16 and a width from 120 to 239 give 1000 + 160
// + 1 = 1161. Of the colour just the low byte, the alpha, is recorded, so a fade of 3 shows as
// a252.
int32_t ks_text(float x, float y, float depth, uint32_t colour, int32_t style, int32_t font, const char* t,
                int32_t flags, int32_t width) {
  EXPECT_EQ(font * 1000 + flags * 10 + width / 120, 1161);
  out("text " + std::string(t) + " " + n(x) + "," + n(y) + " s" + std::to_string(style) + " a" +
      std::to_string(colour & 0xFF) + (depth != 100.0f ? " z" + n(depth) : ""));
  return 0;
}
// SetUp puts this back to 0 and the tests below leave it there.
int gWide = 0;
int ks_wide() { return gWide; }
// Skills: 77 has type byte 2; ids divisible by 3 cost SP, by 3 plus 1 cost HP, the rest nothing; the
// cost is the skill plus 100 times the equipped stock slot (so that the Semblan in force shows).
int32_t ks_type_byte(int32_t skill) { return skill == 77 ? 2 : 0; }
// By remainder: 255 is 3 * 85 and costs SP, 10 is 3 * 3 + 1 and costs HP, 77 is 3 * 25 + 2 and
// costs nothing.
int32_t ks_cost_type(int32_t, int32_t skill) { return skill % 3 == 0 ? 2 : skill % 3 == 1 ? 1 : 0; }
// Reads the equipped slot at the moment of the call. Skill 255 asked for with slot 1 equipped
// costs 355, but 455 with slot 2, so a cost taken without switching to the row's Semblan is seen
// at once.
int32_t ks_cost(int32_t character, int32_t skill) {
  EXPECT_EQ(character, 1);
  return skill + 100 * equipped();
}
int32_t ks_usability(int32_t, int32_t) { return gParty.usability; }
int32_t ks_in_camp(int32_t skill) { return skill == 300 ? 0 : 1; }
int32_t ks_kind(int32_t skill) { return skill == 255 ? 3 : gParty.kind; }
bool in(const std::vector<int32_t>& v, int32_t c) { return std::find(v.begin(), v.end(), c) != v.end(); }
// A nonzero answer means that the skill would not take, so 1 is the refusal and 0 the go-ahead.
// The sum is 10 for user 1 with extra 0.
int32_t ks_takes(int32_t user, int32_t target, int32_t, int32_t extra) {
  EXPECT_EQ(user * 10 + extra, 10);
  return in(gParty.unaffected, target) ? 1 : 0;
}
// The slot in the line is the one equipped during the call, which shows the temporary switch that
// equipped() can no longer show once the use has returned.
int32_t ks_apply(int32_t user, int32_t target, int32_t skill, int32_t extra) {
  EXPECT_EQ(user * 10 + extra, 10);
  out("apply " + std::to_string(target) + " " + std::to_string(skill) + " slot" + std::to_string(equipped()));
  return 0;
}
int32_t ks_near(int32_t c) { return in(gParty.away, c) ? 0 : 1; }
// Eight buffers are used in turn, so a returned pointer keeps its text through the next seven
// calls; the eighth call after it writes over it.
const char* ks_skill_name(int32_t skill) {
  static std::string names[8];
  static int next = 0;
  std::string& s = names[next++ % 8];
  s = "K" + std::to_string(skill);
  return s.c_str();
}
int32_t ks_icon(int32_t skill) { return skill % 10; }
int32_t ks_stat(const DatSemblan* s, int32_t stat) {
  EXPECT_EQ(stat, 1);
  return s->level + 256;  // only the low 8 bits count
}
// A position outside 0 to 2 answers 0, the same as an empty one.
int32_t ks_party(int32_t p) { return p >= 0 && p < 3 ? gParty.ids[p] : 0; }
int32_t ks_hp(int32_t c) { return gParty.hp[c]; }
// The new value is stored as well as recorded, so payments add up across the cases of one test.
void ks_set_hp(int32_t c, int32_t v) { gParty.hp[c] = v, out("hp " + std::to_string(c) + "=" + std::to_string(v)); }
int32_t ks_sp(int32_t c) { return gParty.sp[c]; }
void ks_set_sp(int32_t c, int32_t v) { gParty.sp[c] = v, out("sp " + std::to_string(c) + "=" + std::to_string(v)); }
int32_t ks_max_hp(int32_t c) { return gParty.maxHp[c]; }
int32_t ks_max_sp(int32_t c) { return gParty.maxSp[c]; }
int32_t ks_level(int32_t c) { return gParty.level[c]; }
uint32_t ks_bad(int32_t c) { return gParty.bad[c]; }
int32_t ks_condition(int32_t c) { return gParty.condition[c]; }
// There is one buffer, so the returned text holds just until the next call.
const char* ks_name(int32_t c) {
  static std::string s;
  s = "M" + std::to_string(c);
  return s.c_str();
}
// The entries are matched to the members of CampSkillServices by position. Several neighbours have
// the same signature, such as ks_sprite, ks_tinted and ks_dimmed, so swapping them would still
// compile and would show up only as wrong prefixes in the recorded lines.
const CampSkillServices kSkill = {
    ks_cue,    ks_loaded,    ks_member,     ks_drop,   ks_make_set,  ks_set_loaded, ks_destroy_set, ks_font,
    ks_sprite, ks_tinted,    ks_dimmed,     ks_queued, ks_rect,      ks_picture,    ks_help,        ks_text,
    ks_wide,   ks_type_byte, ks_cost_type,  ks_cost,   ks_usability, ks_in_camp,    ks_kind,        ks_takes,
    ks_apply,  ks_near,      ks_skill_name, ks_icon,   ks_stat,      ks_party,      ks_hp,          ks_set_hp,
    ks_sp,     ks_set_sp,    ks_max_hp,     ks_max_sp, ks_level,     ks_bad,        ks_condition,   ks_name};

// The request is allocated zeroed in the guest arena. Whether it counts as loaded is decided by
// gArchive and not by its contents.
HCdvdRequest* kr_request(const char* path, int32_t kind) {
  out("request " + std::string(path) + " " + std::to_string(kind));
  return static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
}
// Only the file request is replaced by a recorder. The other five entries are the menu's own
// functions, so the screen's handover with the root draw task runs for real.
const CampRootServices kRoot = {h_sbnefect2CreateCampSprSetupFileTask,
                                kr_request,
                                h_campCreateRootDrawTask,
                                h_campDrawRootMenuEntriesAlternate,
                                h_campDrawRootMenuEntriesClosing,
                                h_campRequestRootMenuTransition};

// Runs the skill screen under the kernel's task system one pass at a time. Each frame() sets the
// pad, makes a pass and returns what was recorded. The menu task is there just to hold its
// animation work, so a test has to put anim_->state back to 0 itself whenever the screen waits for
// the menu animation.
class CampSkillTest : public CampTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, because the code below needs root_ and the guest memory.
    CampTest::SetUp();
    h_campUseSkillServices(&kSkill);
    h_campUseRootServices(&kRoot);
    gOut.clear();
    gParty = Party{};
    gArchive = gSetsReady = false;
    gWide = 0;
    gMembers.clear();
    // Fresh blocks for each test, taken from the guest arena so that qz_h2g can give them an
    // address for ks_make_set to recognise.
    for (int i = 0; i < 3; ++i) gMembers.push_back(static_cast<uint8_t*>(sgtest::arena_calloc(1, 16, 0)));
    DatGameData& g = datGameData();
    // An empty stock to start from. plant() writes just the skills it is given and relies on the
    // rest being 0.
    std::memset(g.stock, 0, sizeof g.stock);
    g.flags[144] |= 0x4;  // a stock of 12
    g.equippedStockSlot = 0;
    // Five bytes: the four characters and the closing zero. The names therefore appear in the
    // recorded text as <M1> or <K64>.
    std::memcpy(qz_g2h(0x7CB66C), "<%s>", 5);  // the game data's name format
    // Resource i gets address 0x800 + i, which set_name() prints as "R" and i.
    for (int32_t i = 0; i < kCampResourceSlots; ++i) qz_guest_write32(kCampResources + 4 * i, 0x800 + i);
    anim_ = static_cast<CampMenuAnimWork*>(sgtest::arena_calloc(1, sizeof(CampMenuAnimWork), 0));
    anim_->screen = kCampScreenRoot;
    // The task's update only logs, so nothing moves anim_ on between passes except the screen
    // under test and the test itself.
    sCampMenuTask =
        qz_h2g(kwlnTaskCreate(root_, "H_CampMenu", kCampRootPriority, task_test::logging_update, nullptr, anim_));
    pad_ = qz_guest_ptr<HPadRecord>(kwln::kWorkPads);
  }
  void TearDown() override {
    // The services, the name format, the resources and shared sprite slots 4 to 6 are globals that
    // outlive a test, so they are put back here, before the base class tears down the memory under
    // them.
    h_campUseSkillServices(nullptr);
    h_campUseRootServices(nullptr);
    std::memset(qz_g2h(0x7CB66C), 0, 5);
    for (int32_t i = 0; i < kCampResourceSlots; ++i) qz_guest_write32(kCampResources + 4 * i, 0);
    for (int n = 0; n < 3; ++n) qz_guest_write32(kCampSharedSprSets + 4 * (4 + n), 0);
    CampTest::TearDown();
  }
  // Stock slot s: a Semblan of the id, level and skills.
  static void plant(int32_t s, uint16_t id, uint8_t level, std::vector<int16_t> skills) {
    // Skills past the end of the list keep their old values, so planting a slot twice with fewer
    // skills the second time would leave some of the first ones behind. The list must fit in
    // d.skills.
    DatSemblan& d = datGameData().stock[s];
    d.flags = 1, d.id = id, d.level = level;
    for (size_t i = 0; i < skills.size(); ++i) d.skills[i] = skills[i];
  }
  // The pad holds its values for exactly one pass and is then cleared, so a press never leaks into
  // the next frame. The output is cleared before the pass, which drops lines recorded since the
  // last take(); read those before calling this.
  Names frame(uint16_t pressed = 0, uint16_t repeat = 0, uint16_t dir_pressed = 0, uint16_t dir_repeat = 0) {
    pad_->pressed = pressed, pad_->repeat = repeat, pad_->dirPressed = dir_pressed, pad_->dirRepeat = dir_repeat;
    gOut.clear();
    pass();
    pad_->pressed = pad_->repeat = pad_->dirPressed = pad_->dirRepeat = 0;
    return take();
  }
  // Looked up anew at each call and valid only while the screen's task lives. After the close, ask
  // kwlnTaskExists(screen_) instead.
  CampSkillWork* w() { return work<CampSkillWork>(screen_); }
  CampSkillList* list() { return qz_guest_ptr<CampSkillList>(w()->list); }
  // The screen opened and settled on its list.
  void open() {
    screen_ = h_campSkillCreateSkillDrawTask(root_, 6334);
    ASSERT_NE(screen_, nullptr);
    gArchive = gSetsReady = true;
    // Putting anim_->state back to 0 after each pass plays the part of a menu animation that has
    // finished; without it the screen would wait in state 4. The limit of 40 turns a screen that
    // never settles into a failed assertion instead of an endless loop.
    for (int i = 0; i < 40 && w()->state != 6; ++i) frame(), anim_->state = 0;
    ASSERT_EQ(w()->state, 6);
    frame();  // the slots have finished: the list reads the pad from here on
  }
  CampMenuAnimWork* anim_ = nullptr;
  HPadRecord* pad_ = nullptr;
  KwlnTask* screen_ = nullptr;
};

TEST_F(CampSkillTest, TheListTakesEachSkillOnceFromTheStrongestSemblanAndSortsIt) {
  plant(0, 40, 5, {300, 200, 10, 0, 77});
  plant(1, 41, 9, {255, 200, 10});
  plant(2, 42, 9, {10, 200});  // ties keep the earlier slot
  plant(4, 44, 1, {31, 300});
  // Slot 2 is equipped beforehand so that the last check can tell a restored slot from one left at
  // 0 or at the last slot tried.
  datGameData().equippedStockSlot = 2;
  CampSkillList l{};
  h_campSkillBuildEntryPool(&l);
  ASSERT_EQ(l.count, 6);
  // Skill 10 is held by slots 0, 1 and 2 and goes to slot 1: level 9 beats level 5, and slot 2
  // merely ties. Its cost is 10 + 100 * 1 = 110 HP. Skill 300 goes to slot 0, level 5 over level
  // 1. The 0 between 10 and 77 in slot 0 makes no row and does not end the reading.
  const struct {
    int32_t skill, semblan, slot, sp, hp;
  } rows[] = {{200, 41, 1, 0, 0},  {255, 41, 1, 355, 0}, {10, 41, 1, 0, 110},
              {31, 44, 4, 0, 431}, {77, 40, 0, 0, 0},    {300, 40, 0, 300, 0}};
  for (int i = 0; i < 6; ++i) {
    const CampSkillListEntry& e = l.rows[i];
    EXPECT_EQ(std::vector<int32_t>({e.skill, e.semblanId, e.stockSlot, e.spCost, e.hpCost}),
              std::vector<int32_t>({rows[i].skill, rows[i].semblan, rows[i].slot, rows[i].sp, rows[i].hp}))
        << i;
  }
  EXPECT_EQ(equipped(), 2);  // the Semblan in force is back
}

TEST_F(CampSkillTest, AUsePaysItsCostOnceWithTheRowsSemblanEquipped) {
  gParty.ids[0] = 5, gParty.ids[2] = 7;  // position 1 empty
  gParty.hp[1] = 100, gParty.sp[1] = 40;
  CampSkillList l{};
  l.count = 2;
  // In order: skill 12, Semblan 40, stock slot 3, 25 SP, 0 HP. The 25 differs from what ks_cost
  // would answer, 12 + 300, so the payments below show that the row's stored cost is used.
  l.rows[1] = {12, 40, 3, 25, 0};
  plant(0, 39, 1, {}), plant(3, 40, 1, {12});
  l.cursorRow = 1;
  const struct {
    int32_t target;
    std::vector<int32_t> away, unaffected;
    int32_t usability;
    Names effect;
  } cases[] = {
      // All targets: the hero without a test, then each member with the hero that it would affect.
      {-2, {7}, {1}, 0, {"apply 1 12 slot3", "apply 5 12 slot3", "hp 1=100", "sp 1=15"}},
      {-2, {}, {5}, 0, {"apply 1 12 slot3", "apply 7 12 slot3", "hp 1=100", "sp 1=-10"}},
      {0, {}, {1}, 0, {"hp 1=100", "sp 1=-35"}},  // not applied, paid all the same
      {0, {}, {}, 0, {"apply 1 12 slot3", "hp 1=100", "sp 1=-60"}},
      {2, {}, {}, 0, {"apply 7 12 slot3", "hp 1=100", "sp 1=-85"}},  // the second occupied position
      {2, {7}, {}, 0, {"hp 1=100", "sp 1=-110"}},
      {1, {}, {}, 1, {}},  // not usable: nothing at all
  };
  // The SP is not reset between the cases, so it runs 40, 15, -10, -35, -60, -85, -110. Target n
  // above 0 means the nth occupied position: with 5, empty, 7 the target 2 is character 7. The HP
  // is written back even when its cost is 0, and the equipped slot must be 0 again after every
  // case.
  for (const auto& c : cases) {
    gParty.away = c.away, gParty.unaffected = c.unaffected, gParty.usability = c.usability;
    h_campSkillUseSelectedOnTarget(&l, c.target);
    EXPECT_EQ(take(), c.effect) << c.target;
    EXPECT_EQ(equipped(), 0);
  }
  // -32760 - 25 is -32785, which does not fit in 16 signed bits; adding 65536 gives 32751.
  gParty.sp[1] = -32760;
  gParty.away.clear(), gParty.unaffected.clear(), gParty.usability = 0;
  h_campSkillUseSelectedOnTarget(&l, 0);
  EXPECT_EQ(only(take(), "sp"), (Names{"sp 1=32751"}));  // computed on 16 bits
}

TEST_F(CampSkillTest, TheScreenOpensLoadsAndClosesWithItsElements) {
  plant(0, 40, 5, {10, 13});
  // Position 2 is occupied behind an empty one. The screen's target list stops at the gap and
  // leaves 7 out, unlike a direct use, which counts on past it.
  gParty.ids[0] = 5, gParty.ids[1] = 0, gParty.ids[2] = 7;
  auto* tex = static_cast<CampSemblanTexWork*>(sgtest::arena_calloc(1, sizeof(CampSemblanTexWork), 0));
  // State 3 is the ready state of the texture control, and with a texture set the entrance has a
  // picture to draw.
  tex->state = 3, tex->texture = 0x1234;
  sCampSemblanControlTask = qz_h2g(
      kwlnTaskCreate(root_, "CampSemblanTexControl", kCampRootPriority, task_test::logging_update, nullptr, tex));
  auto* rootDraw = static_cast<CampRootDrawWork*>(sgtest::arena_calloc(1, sizeof(CampRootDrawWork), 0));
  // State 4 and counter 7 are planted so that the change to state 9 and counter 0 at the end of
  // the entrance can be seen.
  rootDraw->state = 4, rootDraw->counter = 7;
  sCampRootDrawTask =
      qz_h2g(kwlnTaskCreate(root_, "H_CampRootDraw", kCampRootPriority, task_test::logging_update, nullptr, rootDraw));
  // A leftover scroll value, to show that the first update starts the banner again from 0.
  h_campSkillBannerScroll() = 55;
  screen_ = h_campSkillCreateSkillDrawTask(root_, 6334);
  // The archive is asked for on creation, before any update, so the line is read with take();
  // frame() would have cleared it.
  EXPECT_EQ(only(take(), "request"), (Names{"request camp/camp_skil.pak 1"}));
  EXPECT_EQ(frame(), (Names{"picture 0,-87 640x640 z102 FFFFFFFF 4FA4FF19", "q:R2 0 428,27 z101"}));
  EXPECT_EQ(h_campSkillBannerScroll(), 0);
  EXPECT_EQ(w()->targetCount, 2);  // the first empty position ends the targets
  EXPECT_EQ(std::vector<int32_t>(w()->targets, w()->targets + 2), (std::vector<int32_t>{1, 5}));
  // The entrance: still for three frames, then sliding out to the right while fading.
  const Names entrance[] = {{"picture 0,-87 640x640 z102 FFFFFFFF 4FA4FF19", "q:R2 0 428,27 z101"},
                            {"picture 0,-87 640x640 z102 FFFFFFFF 4FA4FF19", "q:R2 0 428,27 z101"},
                            {"picture 0,-87 640x640 z102 FFFFFFFF 4FA4FF19", "q:R2 0 428,27 z101"},
                            {"picture 0,-87 640x640 z102 FFFFFFFF 4FA4FF19", "q:R2 0 428,27 z101"},
                            {"picture 80,-87 640x640 z102 FFFFFFCC 4FA4FF19", "q:R2 0 508,27 f51 z101"},
                            {"picture 160,-87 640x640 z102 FFFFFF99 4FA4FF19", "q:R2 0 588,27 f102 z101"},
                            {"picture 240,-87 640x640 z102 FFFFFF66 4FA4FF19", "q:R2 0 668,27 f153 z101"},
                            {"picture 320,-87 640x640 z102 FFFFFF33 4FA4FF19", "q:R2 0 748,27 f204 z101"},
                            {"picture 400,-87 640x640 z102 FFFFFF00 4FA4FF00", "q:R2 0 828,27 f255 z101"},
                            {}};
  // From the fifth entry on, x grows by 80 and the fade by 51 a frame: 428 becomes 508, and alpha
  // FF becomes CC. After five such steps the fade is 255, and the next frame draws neither
  // element. Other lines of the frame are filtered out.
  for (const Names& e : entrance) {
    Names got;
    for (const std::string& s : frame())
      if (s.rfind("picture", 0) == 0 || s.rfind("q:R2", 0) == 0) got.push_back(s);
    EXPECT_EQ(got, e);
  }
  EXPECT_EQ(rootDraw->state, 9);
  EXPECT_EQ(rootDraw->counter, 0);
  frame();
  EXPECT_EQ(w()->state, 2);
  frame();
  EXPECT_EQ(w()->state, 2);  // the archive has not loaded
  gArchive = true;
  frame();
  EXPECT_EQ(w()->state, 3);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(qz_guest_read32(kCampSharedSprSets + 4 * (4 + n)), kSets + n);
  ASSERT_EQ(list()->count, 2);
  frame();
  EXPECT_EQ(w()->state, 3);  // the sets are loading
  gSetsReady = true;
  // Any state but 0 marks the menu animation as busy. The first of the two frames leaves state 3,
  // the second shows that state 4 waits.
  anim_->state = 5;
  frame(), frame();
  EXPECT_EQ(w()->state, 4);  // the menu animation is busy
  // With the animation idle the screen asks for its own transition: state 39, the shown count back
  // to 0 and the skill screen as the current one. The 7 is there to make the reset visible.
  anim_->state = 0, anim_->shown = 7;
  frame();
  EXPECT_EQ(anim_->state, 39);
  EXPECT_EQ(anim_->shown, 0);
  EXPECT_EQ(anim_->screen, kCampScreenSkill);
  ASSERT_EQ(w()->state, 5);
  // The list opening ends at frame 13; the pad is read from the fourteenth step on.
  int steps = 0;
  while (w()->state == 5 && steps < 30) frame(), ++steps;
  EXPECT_EQ(steps, 13);
  // A held direction that arrives on this frame moves the cursor from row 0 to row 1, which proves
  // that the pad is now being read.
  const Names drawn = frame(0, 0, 0, kPadDown);
  EXPECT_EQ(list()->cursorRow, 1);
  // Drawing lowers the scroll by one after using it, and this reads it after the frame, so 1 is
  // added to get back the value the banner was drawn with.
  const std::string banner = "q:S4 12 " + std::to_string(218 + h_campSkillBannerScroll() + 1) + ",382";
  for (const std::string& line :
       {std::string("S4 0 29,22"), std::string("q:S4 14 447,411 r-45"), banner, std::string("S4 6 249,30"),
        std::string("text <M1> 65,53 s10 a255"), std::string("text <M5> 65,138 s10 a255"), std::string("S6 0 17,415"),
        std::string("S6 1 33,415"), std::string("S88 3 488,415"), std::string("S88 1 561,415")})
    EXPECT_TRUE(has(drawn, line)) << line;
  EXPECT_EQ(only(drawn, "text <M7>"), Names{});  // only two targets
  // Circle: the closing slides, then the task ends and gives everything back.
  EXPECT_EQ(only(frame(kPadCircle), "cue"), (Names{"cue 2"}));
  EXPECT_EQ(w()->state, 7);
  Names gone;
  // The lines are gathered over the whole close, since the releases come in the pass that ends the
  // task and the number of closing frames is not fixed here.
  for (int i = 0; i < 20 && kwlnTaskExists(screen_); ++i)
    for (const std::string& s : frame()) gone.push_back(s);
  EXPECT_FALSE(kwlnTaskExists(screen_));
  EXPECT_EQ(only(gone, "~"), (Names{"~own0", "~own1", "~own2"}));
  EXPECT_EQ(only(gone, "drop"), (Names{"drop"}));
  for (int n = 0; n < 3; ++n) EXPECT_EQ(qz_guest_read32(kCampSharedSprSets + 4 * (4 + n)), 0u);
}

TEST_F(CampSkillTest, CrossRefusesOrOpensTheTargetListWhoseCursorWrapsOnAFreshPress) {
  plant(0, 40, 5, {77, 255, 300, 12});
  plant(1, 41, 3, {15});
  gParty.ids[0] = 5, gParty.ids[1] = 6;
  gParty.hp[1] = 200, gParty.sp[1] = 90;
  open();
  // Rows: 255, 12, 15, 77, 300.
  EXPECT_EQ(only(frame(kPadCross), "cue"), (Names{"cue 1"}));  // kind 3: nothing more
  EXPECT_EQ(w()->state, 6);
  // Rows 3 and 4 are skills 77 and 300. Both get the refusal cue and leave the screen in its list
  // state.
  for (int row : {3, 4}) {  // type byte 2; not usable in camp
    list()->cursorRow = row;
    EXPECT_EQ(only(frame(kPadCross), "cue"), (Names{"cue 8"})) << row;
    EXPECT_EQ(w()->state, 6);
  }
  gParty.usability = 1;
  list()->cursorRow = 1;
  EXPECT_EQ(only(frame(kPadCross), "cue"), (Names{"cue 8"}));
  gParty.usability = 0;
  // Row 2 is skill 15 of the Semblan in slot 1, while slot 0 is equipped, so opening the target
  // list must also leave the equipped slot as it was.
  list()->cursorRow = 2;
  anim_->state = 3, anim_->screen = kCampScreenSkill;
  EXPECT_EQ(only(frame(kPadCross), "cue"), (Names{"cue 1"}));
  EXPECT_EQ(equipped(), 0);
  EXPECT_EQ(w()->state, 8);
  EXPECT_EQ(w()->targetCursor, 0);
  frame();
  EXPECT_EQ(w()->state, 8);  // waits for the menu animation
  anim_->state = 0;
  frame();
  EXPECT_EQ(anim_->state, 41);
  EXPECT_EQ(anim_->screen, kCampScreenSkillDetail);
  // Up is given as a repeat without a fresh press, and the cursor has to stay on the first target.
  // The early frames also let the screen reach state 9.
  for (int i = 0; i < 20 && w()->targetCursor == 0 && w()->state == 9; ++i) frame(0, kPadUp);  // held: no wrap
  EXPECT_EQ(w()->targetCursor, 0);
  // Three targets: characters 1, 5 and 6. A fresh Up at 0 wraps to 2, a held Down at 2 stays, and
  // a fresh Down wraps to 0. Inside the list a held button moves as usual. The buttons and the
  // direction values are both tried.
  const struct {
    uint16_t pressed, repeat, dirPressed, dirRepeat;
    int32_t cursor;
  } moves[] = {{0, 0, kPadUp, kPadUp, 2}, {0, kPadDown, 0, 0, 2}, {kPadDown, kPadDown, 0, 0, 0},
               {0, 0, 0, kPadDown, 1},    {0, kPadUp, 0, 0, 0},   {kPadUp, kPadUp, 0, 0, 2}};
  for (const auto& m : moves) {
    frame(m.pressed, m.repeat, m.dirPressed, m.dirRepeat);
    EXPECT_EQ(w()->targetCursor, m.cursor);
    frame(), frame(), frame();  // the two frames of the highlight move
  }
  // The member away from the hero refuses; the hero takes it.
  gParty.away = {6};
  // The cursor stands on 2, which is character 6, now away from the hero.
  EXPECT_EQ(only(frame(kPadCross), "cue"), (Names{"cue 8"}));
  // Two fresh presses of Up, from 2 to 1 to 0, with idle frames after each so that the highlight
  // move is over before the next input.
  frame(kPadUp, kPadUp), frame(), frame(), frame(), frame(kPadUp, kPadUp), frame(), frame(), frame();
  ASSERT_EQ(w()->targetCursor, 0);
  const Names used = frame(kPadCross);
  EXPECT_EQ(only(used, "cue"), (Names{"cue 1031"}));
  EXPECT_EQ(only(used, "apply"), (Names{"apply 1 15 slot1"}));
  EXPECT_EQ(only(used, "hp"), (Names{"hp 1=200"}));
  // 90 - 115 is -25.
  EXPECT_EQ(only(used, "sp"), (Names{"sp 1=-25"}));  // 15 + 100 for the row's slot 1
  EXPECT_EQ(w()->state, 10);
  anim_->state = 0;
  frame();
  EXPECT_EQ(anim_->state, 43);
  EXPECT_EQ(anim_->screen, kCampScreenSkill);
  EXPECT_EQ(w()->state, 6);
  // An all-targets skill with nobody affected is refused; circle on the target list goes back.
  gParty.kind = 1;
  for (int i = 0; i < 12; ++i) frame();  // the target list's closing
  anim_->state = 0;
  frame(kPadCross);
  // Opening the target list waits for the menu animation, so its state is set to 0 after each pass
  // until state 9 is reached.
  for (int i = 0; i < 20 && w()->state != 9; ++i) frame(), anim_->state = 0;
  ASSERT_EQ(w()->targetCursor, -2);
  for (int i = 0; i < 12; ++i) frame();
  // With all targets chosen, a fresh Down has no row to move to and the cursor keeps its -2.
  frame(0, kPadDown, kPadDown, kPadDown);
  EXPECT_EQ(w()->targetCursor, -2);
  gParty.unaffected = {1, 5, 6};
  EXPECT_EQ(only(frame(kPadCross), "cue"), (Names{"cue 8"}));
  EXPECT_EQ(only(frame(kPadCircle), "cue"), (Names{"cue 2"}));
  EXPECT_EQ(w()->state, 10);
}

TEST_F(CampSkillTest, TransitionsAnimateOnlyTheRowsOfTheParty) {
  CampSkillWork work{};
  // The slots must be in guest memory because the work holds them as a guest address. They belong
  // to this test, which frees them at its end.
  MixTransition* s = h_sbnmixefcAllocTransitions(kCampSkillElements);
  work.slots = qz_h2g(s);
  work.targetCount = 1;
  h_campSkillOpenListRecords(&work);
  EXPECT_EQ(s[0].active + s[1].active + s[3].active + s[4].active + s[50].active + s[52].active, 6);
  // Row k uses the elements from 10 + 10 * k on. With one target just row 0 is started, and its
  // highlight, element 16, stays off until the target list opens.
  for (int n : {10, 11, 12, 13, 14}) EXPECT_TRUE(s[n].active) << n;
  for (int n : {2, 15, 16, 51}) EXPECT_FALSE(s[n].active) << n;
  for (int n = 20; n < 47; ++n) EXPECT_FALSE(s[n].active) << n;  // rows 1 to 3: nobody there
  EXPECT_EQ(s[11].from.y, 73.0f);
  EXPECT_EQ(s[14].to.x, 14.0f);
  EXPECT_EQ(s[14].startFrame, 3);
  EXPECT_EQ(s[4].endFrame, 13);
  // All targets: every row slides to the highlighted place and shows its highlight.
  work.targetCount = 3, work.targetCursor = -2;
  h_campSkillOpenTargetList(&work);
  // Row k rests at y = 85 * k + 106, that is 106, 191 and 276. With the cursor at -2 each row gets
  // the x of a chosen row, 113, and its own highlight.
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(s[16 + 10 * k].active) << k;
    EXPECT_EQ(s[10 + 10 * k].to.x, 113.0f);
    EXPECT_EQ(s[13 + 10 * k].to.y, 85.0f * k + 106.0f);
    EXPECT_FALSE(s[15 + 10 * k].active);
  }
  for (int n = 40; n < 47; ++n) EXPECT_FALSE(s[n].active) << n;
  EXPECT_EQ(s[3].endFrame, 7);
  EXPECT_EQ(s[0].fadeMode, 1);  // the banner is not restarted
  // One target: the others slide less and have no highlight; a move swaps two rows in two frames.
  work.targetCursor = 0;
  h_campSkillOpenTargetList(&work);
  EXPECT_FALSE(s[26].active);
  EXPECT_EQ(s[20].to.x, 92.0f);
  EXPECT_EQ(s[24].to.x, 41.0f);
  // Steps the running transitions so that the move below starts from settled positions: row 1
  // leaves from 92, where it came to rest.
  for (int i = 0; i < 10; ++i)
    for (int n = 0; n < kCampSkillElements; ++n)
      if (s[n].active) h_sbnmixefcStepTransition(&s[n]);
  // The cursor is changed first and the row it left is passed as the argument. Row 1 then slides
  // from 92 to 113 while its highlight comes in, and row 0 goes back to 92 while its own fades
  // out.
  work.targetCursor = 1;
  h_campSkillMoveTargetHighlight(&work, 0);
  EXPECT_EQ(s[26].from.x, 41.0f);
  EXPECT_EQ(s[26].fadeMode, 1);
  EXPECT_EQ(s[20].from.x, 92.0f);
  EXPECT_EQ(s[20].to.x, 113.0f);
  EXPECT_EQ(s[16].fadeMode, 2);
  EXPECT_EQ(s[16].from.x, 62.0f);
  EXPECT_EQ(s[10].to.x, 92.0f);
  EXPECT_EQ(s[30].to.x, 92.0f);  // row 2 untouched
  EXPECT_EQ(s[10].endFrame, 2);
  sg_free(s);
}

TEST_F(CampSkillTest, TargetRowsDrawDigitsGaugesLevelAndCondition) {
  CampSkillWork work{};
  work.targets[1] = 0x30005;  // the low 16 bits are the character
  MixTransition slot{};
  slot.pos = {100.0f, 50.0f};
  slot.depth = 100.0f;
  slot.fadeLevel = 4;
  // Elements 20 to 26 are those of row 1, so they read targets[1], character 5. Each call returns
  // just the lines of that one element.
  auto element = [&](uint32_t e) {
    h_campSkillDrawRecord(&slot, e, &work);
    return take();
  };
  // A digit d is frame 11 + d, so 105 is frames 12, 11 and 16, set 16 apart. The gauge is 76 wide
  // from x 156: 76 * 105 / 200 cuts to 39, so the cover starts at 195 and is 37 wide. SP at 7 of 7
  // is full and has no cover.
  gParty.hp[5] = 105, gParty.maxHp[5] = 200, gParty.sp[5] = 7, gParty.maxSp[5] = 7;
  EXPECT_EQ(element(21), (Names{"d:S2 12 100,50 f4", "d:S2 11 116,50 f4", "d:S2 16 132,50 f4", "S5 13 150,52 f4",
                                "S5 11 155,51 f4", "rect 195,51 37x10 z99 FFFFFF00", "S5 9 155,51 f4"}));
  EXPECT_EQ(element(22), (Names{"d:S2 18 132,50 f4", "S5 13 150,52 f4", "S5 12 155,51 f4", "S5 10 155,51 f4"}));
  gParty.hp[5] = 0;
  EXPECT_EQ(only(element(21), "rect"), (Names{"rect 156,51 76x10 z99 FFFFFF00"}));
  // 76 * 1 / 200 cuts to 0, so 1 HP draws the same fully covered gauge as 0 HP.
  gParty.hp[5] = 1;
  EXPECT_EQ(only(element(21), "rect"), (Names{"rect 156,51 76x10 z99 FFFFFF00"}));  // 1 of 200 is m = 0
  // Levels are aligned to the right, so 9 takes just the place at 116. With condition 3 the bits
  // of bad choose the mark: 0x80000 wins over 0x80, and with neither the mark is frame 2.
  // Condition 0 has no mark.
  const struct {
    int32_t level;
    uint32_t bad;
    int32_t condition;
    Names drawn;
  } levels[] = {{9, 0, 0, {"d:S2 20 116,50 f4"}},
                {10, 0, 4, {"d:S2 12 100,50 f4", "d:S2 11 116,50 f4", "S5 0 144,44 f4"}},
                {42, 0x80080, 3, {"d:S2 15 100,50 f4", "d:S2 13 116,50 f4", "S5 14 144,44 f4"}},
                {1, 0x80, 3, {"d:S2 12 116,50 f4", "S5 15 144,44 f4"}},
                {1, 0, 3, {"d:S2 12 116,50 f4", "S5 2 144,44 f4"}},
                {1, 0, 5, {"d:S2 12 116,50 f4", "S5 1 144,44 f4"}}};
  for (const auto& l : levels) {
    gParty.level[5] = l.level, gParty.bad[5] = l.bad, gParty.condition[5] = l.condition;
    EXPECT_EQ(element(23), l.drawn) << l.level;
  }
  EXPECT_EQ(element(20), (Names{"text <M5> 100,53 s10 a251"}));
  EXPECT_EQ(element(24), (Names{"S5 3 100,50 f4"}));
  EXPECT_EQ(element(26), (Names{"S5 4 100,50 f4"}));
  // Numbers between and beyond the element groups, including 17 and 27 just after a row's last
  // element, must draw nothing.
  for (uint32_t e : {5u, 9u, 17u, 27u, 39u, 47u, 49u, 53u, 60u, 1000u}) EXPECT_EQ(element(e), Names{}) << e;
}

TEST_F(CampSkillTest, TheListDrawsItsRowsCostsHelpAndScrollBar) {
  CampSkillList l{};
  h_campSkillDrawList(10.0f, 20.0f, 100.0f, &l, 0);
  EXPECT_EQ(take(), Names{});  // an empty list draws nothing at all
  l.count = 9;
  for (int i = 0; i < 9; ++i) l.rows[i] = {60 + i, 40, 0, 0, 0};
  l.rows[4].spCost = 4;
  l.rows[5].hpCost = 150;
  // cursorRow counts from topRow, so the cursor is on entry 4, skill 64. That is the row with the
  // other text style and the bright icon, and the one the help line describes.
  l.topRow = 4, l.cursorRow = 0;
  h_campSkillDrawList(10.5f, 20.0f, 100.0f, &l, 3);
  // Five of the nine rows fit, 26 apart. A cost uses frame 11 + digit, so 4 SP is frame 15 and 150
  // HP is frames 12, 16 and 11; a free skill gets frame 16 of S4 instead. The cursor row's icon is
  // 32 + skill % 10, 36 for skill 64, and the others are tinted with 47 + skill % 10, 52 for skill
  // 65.
  EXPECT_EQ(take(), (Names{"S4 6 12.5,26 f3",
                           "S4 7 327.5,26 f3",
                           "S76 36 25.5,22 f3",
                           "text <K64> 65,35 s6 a252",
                           "S1 15 282.5,36 f3",
                           "S4 4 298.5,37 f3",
                           "t:S76 52 25.5,48 f3",
                           "text <K65> 65,61 s10 a252",
                           "S2 12 250.5,62 f3",
                           "S2 16 266.5,62 f3",
                           "S2 11 282.5,62 f3",
                           "S4 3 298.5,63 f3",
                           "t:S76 53 25.5,74 f3",
                           "text <K66> 65,87 s10 a252",
                           "S4 16 259.5,91 f3",
                           "t:S76 54 25.5,100 f3",
                           "text <K67> 65,113 s10 a252",
                           "S4 16 259.5,117 f3",
                           "t:S76 55 25.5,126 f3",
                           "text <K68> 65,139 s10 a252",
                           "S4 16 259.5,143 f3",
                           "help 64,180 z100 FFFFFFFF 1 10 3 64",
                           "S4 8 351.5,26 f3",
                           "S4 13 351.5,119 f3"}));
  l.count = 5, l.topRow = 0, l.cursorRow = 1;
  h_campSkillDrawList(0.0f, 0.0f, 100.0f, &l, 0);
  const Names drawn = take();
  EXPECT_TRUE(has(drawn, "S4 13 341,10"));  // five rows keep the thumb at the top
  EXPECT_TRUE(has(drawn, "S76 33 15,28"));  // the cursor row's icon, bright
  // An entry with skill 0 under the cursor has no help line.
  l.rows[1].skill = 0;
  h_campSkillDrawList(0.0f, 0.0f, 100.0f, &l, 0);
  EXPECT_EQ(only(take(), "help"), Names{});
}

TEST_F(CampSkillTest, TheBannerScrollsOnePixelAFrameAndRepeatsEvery640) {
  // The banner is drawn at x + 218 + scroll, here 228 + scroll, and the scroll is lowered
  // afterwards. From -201 on a second copy follows 640 to the right. At -640 that copy stands at
  // 228 and the scroll goes to -1, so the next frame draws the first copy at 227 and the movement
  // has no jump.
  const struct {
    int32_t before, after;
    Names drawn;
  } cases[] = {{0, -1, {"q:S4 12 228,402 f9"}},
               {-200, -201, {"q:S4 12 28,402 f9"}},
               {-201, -202, {"q:S4 12 27,402 f9", "q:S4 12 667,402 f9"}},
               {-639, -640, {"q:S4 12 -411,402 f9", "q:S4 12 229,402 f9"}},
               {-640, -1, {"q:S4 12 -412,402 f9", "q:S4 12 228,402 f9"}}};
  for (const auto& c : cases) {
    // The function returns a reference to the scroll value, so a test can set it directly.
    h_campSkillBannerScroll() = c.before;
    h_campSkillDrawBanner(10.0f, 20.0f, 100.0f, 9);
    EXPECT_EQ(take(), c.drawn) << c.before;
    EXPECT_EQ(h_campSkillBannerScroll(), c.after);
  }
}

}  // namespace
