// The pause menu's Semblan screen over the kernel's task system: its opening requests and loads,
// the list's slides and rows, the cursor with its wraps, the detail view, the release and equip
// prompts and the close; and the Semblan card. The hero's stock is planted in the game data;
// drawings, files, cues and the message window are recorded by value through stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Presentation/camp_resources.h"
#include "Presentation/mix_transition.h"
#include "camp_card_standins.h"
#include "camp_fixture.h"
#include "camp_picture_standins.h"

using namespace camp_test;

namespace {

constexpr GuestAddress kSets = 0x1B00000;  // the screen's three sets: kSets + member index
// These finish the two loads by hand: gArchive for the file request, gSetsReady for the sets made
// from its members. SetUp starts both at false, so a test decides on which frame each load
// completes.
bool gArchive = false, gSetsReady = false;
// The message window as the screen sees it. gOpen stays 1 after a message until a test clears it;
// gChoice 0 answers yes and 1 answers no.
int32_t gOpen = 0, gChoice = 0;
std::vector<uint8_t*> gMembers;

std::string n(float v) { return card_num(v); }
void out(const std::string& s) { gOut.push_back(s); }
// Names a handle for the log: 0x1B00001 gives "own1", 0xF02 gives "font2", 0x80D gives "R13".
// Anything else prints as "?" with its number, so a wrong handle shows up in a failed comparison.
std::string set_name(GuestAddress s) {
  if (s >= kSets && s < kSets + 3) return "own" + std::to_string(s - kSets);
  if (s == 0xF01 || s == 0xF02) return "font" + std::to_string(s - 0xF00);
  if (s >= 0x800 && s < 0x800 + kCampResourceSlots) return "R" + std::to_string(s - 0x800);
  return "?" + std::to_string(s);
}

// The four numbers run together without separators, so "cue 1024" is bank 1, channel 0, set 2,
// number 4.
void ss_cue(int32_t bank, int32_t channel, int32_t set, int32_t number) {
  out("cue " + std::to_string(bank) + std::to_string(channel) + std::to_string(set) + std::to_string(number));
}
HCdvdRequest* ss_request(const char* path, int32_t kind) {
  out("request " + std::string(path) + " " + std::to_string(kind));
  return static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
}
int32_t ss_loaded(HCdvdRequest*) { return gArchive; }
// Hands out three members of 16 bytes, the size SetUp allocates, then null for index 3 and up.
void* ss_member(HCdvdRequest*, int32_t i, uint32_t* size) {
  *size = 16;
  return i < 3 ? gMembers[i] : nullptr;
}
int32_t ss_drop(HCdvdRequest*) { return out("drop"), 0; }
// Finds the member by its guest address, so the set's number proves which image it was built from.
// An address that is no member's gives 0.
GuestAddress ss_make_set(GuestAddress image) {
  for (int i = 0; i < 3; ++i)
    if (qz_h2g(gMembers[i]) == image) return kSets + i;
  return 0;
}
int ss_set_loaded(GuestAddress) { return gSetsReady; }
void ss_destroy_set(GuestAddress s) { out("~" + set_name(s)); }
GuestAddress ss_font(int32_t i) { return 0xF00 + i; }
// Depth is the same for every sprite here, so it is checked on the spot and left out of the line.
void ss_sprite(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth) {
  EXPECT_EQ(depth, 100.0f);
  out(set_name(set) + " " + std::to_string(frame) + " " + n(x) + "," + n(y) + " f" + std::to_string(fade));
}
// Fixed arguments are checked here and only text, place and alpha are logged. Code 10 with font 1
// gives 10 * 100 + 1 * 10 = 1010; the colour must be white above its low alpha byte.
int32_t ss_text(float x, float y, float scale, uint32_t colour, int32_t code, int32_t font, const char* t,
                int32_t flags) {
  EXPECT_EQ(scale, 100.0f);
  EXPECT_EQ(colour >> 8, 0xFFFFFFu);
  EXPECT_EQ(code * 100 + font * 10, 1010);
  EXPECT_EQ(flags, 0x10);
  out("text " + std::string(t) + " " + n(x) + "," + n(y) + " a" + std::to_string(colour & 0xFF));
  return 0;
}
const char* ss_name(int32_t id) {
  // Static storage keeps the returned pointer good after the call. Id 0x21 is 33 in decimal, hence
  // "S33" in the expected lines.
  static std::string names[256];
  return (names[id & 255] = "S" + std::to_string(id)).c_str();
}
// Showing a message also opens the window, so the screen finds it open on later frames until the
// test sets gOpen to 0.
int32_t ss_message(int32_t m) { return out("message " + std::to_string(m)), gOpen = 1, 0; }
int32_t ss_queue(int32_t c) { return out("choice " + std::to_string(c)), 0; }
void ss_default(int32_t c) { out("default " + std::to_string(c)); }
int32_t ss_open() { return gOpen; }
int32_t ss_choice() { return gChoice; }
int32_t ss_release() { return out("release"), 0; }
// Filled by position, so the order must follow the struct's. Entries with the same signature, such
// as ss_open and ss_choice, would still compile if swapped.
const CampSemblanScreenServices kScreen = {ss_cue,        ss_request,     ss_loaded,  ss_member, ss_drop,   ss_make_set,
                                           ss_set_loaded, ss_destroy_set, ss_font,    ss_sprite, ss_text,   ss_name,
                                           ss_message,    ss_queue,       ss_default, ss_open,   ss_choice, ss_release};

// The stat panel's figures, fixed; the panel itself is tested on its own.
int32_t st_ten(const DatSemblan*, int32_t) { return 10; }
uint32_t st_zero(const DatSemblan*, int32_t) { return 0; }
uint32_t st_none(const DatSemblan*) { return 0; }
int32_t st_nothing(DatSemblan*) { return 0; }
// A count of 0 means no upcoming skills, so the array is left unwritten.
void st_upcoming(DatSemblan*, uint16_t*, int32_t* count) { *count = 0; }
const char* st_skill(int32_t) { return "skill"; }
int32_t st_number(float, float, float, int32_t, int32_t, const char*, int32_t) { return 0; }
const CampStatServices kStats = {st_ten,     st_ten,     st_zero,     st_none,  st_none,
                                 st_nothing, st_nothing, st_upcoming, st_skill, st_number};
// Logs a card sprite without its depth, so the expected card lines hold set, frame, place and fade
// only.
void card_any_depth(const CampCardSprite& c) {
  out("card " + card_set_name(c.set) + " " + std::to_string(c.frame) + " " + n(c.x) + "," + n(c.y) + " f" +
      std::to_string(c.fade));
}
// Takes the shared recording services and replaces just the sprite call; card text still goes
// through the shared recorder, which does log its depth.
CampCardServices cards() {
  CampCardServices c = kRecording;
  c.sprite = card_any_depth;
  return c;
}
const CampCardServices kCards = cards();
// Discards the display task's picture, keeping gOut to what the screen and its cards draw.
void no_picture(float, uint32_t, int32_t, float, float, int32_t, int32_t, GuestAddress) {}

// Returns the log and leaves it empty, so the next check starts from nothing.
Names take() {
  Names r;
  r.swap(gOut);
  return r;
}
// Keeps the lines that begin with the prefix, in their logged order, so a comparison covers both
// count and sequence.
Names only(const Names& all, const std::string& prefix) {
  Names r;
  for (const std::string& s : all)
    if (s.rfind(prefix, 0) == 0) r.push_back(s);
  return r;
}
bool has(const Names& all, const std::string& line) { return std::find(all.begin(), all.end(), line) != all.end(); }

class CampSemblanScreenTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    h_campUseSemblanScreenServices(&kScreen);
    h_campUseCardServices(&kCards);
    h_campUseStatServices(&kStats);
    h_campUseSemblanDispServices(&kPictureStandIns, no_picture);
    gOut.clear();
    gArchive = gSetsReady = false;
    gOpen = gChoice = 0;
    gMembers.clear();
    for (int i = 0; i < 3; ++i) gMembers.push_back(static_cast<uint8_t*>(sgtest::arena_calloc(1, 16, 0)));
    DatGameData& g = datGameData();
    std::memset(g.stock, 0, sizeof g.stock);
    g.flags[144] |= 0x4;  // a stock of 12
    // Fills the menu's resource table with recognisable handles, so a sprite from slot i logs as
    // "R" and i. TearDown zeroes the table again.
    for (int32_t i = 0; i < kCampResourceSlots; ++i) qz_guest_write32(kCampResources + 4 * i, 0x800 + i);
    anim_ = static_cast<CampMenuAnimWork*>(sgtest::arena_calloc(1, sizeof(CampMenuAnimWork), 0));
    anim_->screen = kCampScreenRoot;
    // The screen reaches the menu animation through this global. The task here only carries the
    // work record: no animation plays out, so a state the screen writes stays until the test
    // resets it.
    sCampMenuTask =
        qz_h2g(kwlnTaskCreate(root_, "H_CampMenu", kCampRootPriority, task_test::logging_update, nullptr, anim_));
    pad_ = qz_guest_ptr<HPadRecord>(kwln::kWorkPads);
  }
  void TearDown() override {
    h_campUseSemblanScreenServices(nullptr);
    h_campUseCardServices(nullptr);
    h_campUseStatServices(nullptr);
    h_campUseSemblanDispServices(nullptr, nullptr);
    for (int32_t i = 0; i < kCampResourceSlots; ++i) qz_guest_write32(kCampResources + 4 * i, 0);
    CampTest::TearDown();
  }
  // The stock: (id, level) in slots 0, 1, ...; the equipped one by slot.
  void plant(const std::vector<std::pair<uint16_t, uint8_t>>& stock, int16_t equipped) {
    // Slots past the given list remain zero from SetUp's memset, which makes them empty. The
    // equipped entry is a slot index, not an id.
    DatGameData& g = datGameData();
    for (size_t i = 0; i < stock.size(); ++i) {
      g.stock[i].flags = 1;
      g.stock[i].id = stock[i].first;
      g.stock[i].level = stock[i].second;
    }
    g.equippedStockSlot = equipped;
  }
  Names frame(uint16_t pressed = 0, uint16_t repeat = 0, uint16_t dir_pressed = 0, uint16_t dir_repeat = 0) {
    // Pressed is a fresh press and repeat a held one; the dir pair carries the same for the stick.
    // Clearing all four after the pass makes an input last exactly one frame.
    pad_->pressed = pressed, pad_->repeat = repeat, pad_->dirPressed = dir_pressed, pad_->dirRepeat = dir_repeat;
    gOut.clear();
    pass();
    pad_->pressed = pad_->repeat = pad_->dirPressed = pad_->dirRepeat = 0;
    return take();
  }
  CampSemblanScreenWork* w() { return work<CampSemblanScreenWork>(screen_); }
  // The field holds a guest address and is zero until the archive has loaded, so call this from
  // state 2 on.
  CampSemblanDispWork* display() { return work<CampSemblanDispWork>(task_at(w()->display)); }
  // Slot 1 + i is the row of entry i, and slot 14 + i belongs to the same entry: entry 1 uses 2
  // and 15, entry 2 uses 3 and 16.
  MixTransition* list() { return qz_guest_ptr<MixTransition>(w()->listSlots); }
  MixTransition* detail() { return qz_guest_ptr<MixTransition>(w()->detailSlots); }
  // Frames until the view being handled has settled; what the last one drew.
  Names settle(int max = 30) {
    Names last;
    // The limit keeps a view that never settles from hanging the test. If the view is already
    // settled no frame runs and the result is empty.
    for (int i = 0; i < max && !w()->settled; ++i) last = frame();
    EXPECT_EQ(w()->settled, 1);
    return last;
  }
  // Ends the menu's animation by hand; the screen holds a change of view until this state is 0.
  void idle() { anim_->state = 0; }
  // The screen opened and its list settled.
  Names open() {
    screen_ = h_campStatusCreateSemblanDrawTask(root_, 6336, 320.0f, 0.0f, 1);
    EXPECT_NE(screen_, nullptr);
    // Both loads count as finished from the start, so the loop only has to walk the states up to
    // 4. Resting the menu after each pass clears the animation that opening began.
    gArchive = gSetsReady = true;
    for (int i = 0; i < 8 && w()->state != 4; ++i) frame(), idle();
    EXPECT_EQ(w()->state, 4);
    return settle();
  }

  CampMenuAnimWork* anim_ = nullptr;
  HPadRecord* pad_ = nullptr;
  KwlnTask* screen_ = nullptr;
};

TEST_F(CampSemblanScreenTest, OpeningWaitsForTheMenuLoadsTheArchiveAndLaysTheListOut) {
  plant({{0x21, 7}, {0x22, 23}, {0x23, 1}}, 1);
  screen_ = h_campStatusCreateSemblanDrawTask(root_, 6336, 320.0f, 0.0f, 1);
  anim_->state = 3;  // busy: nothing is asked of it
  frame(), frame();
  EXPECT_EQ(w()->state, 0);
  // Shown is set to 1 beforehand so that the later check proves the screen cleared it.
  anim_->state = 0, anim_->shown = 1;
  EXPECT_EQ(only(frame(), "request"), (Names{"request camp/camp_sbn.pak 1"}));
  EXPECT_EQ(anim_->state, 45);  // from the root screen
  EXPECT_EQ(anim_->screen, kCampScreenSemblan);
  EXPECT_EQ(anim_->shown, 0);
  EXPECT_EQ(w()->count, 3);
  EXPECT_EQ(std::vector<uint16_t>(w()->ids, w()->ids + 3), (std::vector<uint16_t>{0x21, 0x22, 0x23}));
  frame();
  EXPECT_EQ(w()->state, 1);  // the archive is not in yet
  gArchive = true;
  frame();
  ASSERT_EQ(w()->state, 2);
  EXPECT_EQ(std::vector<GuestAddress>(w()->sets, w()->sets + 3),
            (std::vector<GuestAddress>{kSets, kSets + 1, kSets + 2}));
  ASSERT_NE(w()->display, 0u);
  EXPECT_STREQ(task_at(w()->display)->name, "CampSemblanDispCtlDraw");
  EXPECT_EQ(display()->semblanId, 0x21u);
  frame();
  EXPECT_EQ(w()->state, 2);  // the sets are still loading
  gSetsReady = true;
  // One pass sees the sets loaded and the next reaches the list, taking the state from 2 to 4.
  frame(), frame();
  ASSERT_EQ(w()->state, 4);
  // Rows lie 29 apart, at y 73, 102 and 131, and the cursor's row stands 21 further right, 140
  // against 119. A digit's frame is 11 plus its value: level 23 gives frames 13 and 14, level 7
  // gives 18. The plate differs for the cursor's row, the equipped one and a plain one.
  const Names drawn = settle();
  // Entry 0 under the cursor; entry 1 the equipped one, level 23; entry 2 level 1.
  for (const char* line : {"text S33 140,73 a255", "text S34 119,102 a255", "text S35 119,131 a255", "own1 8 70,66 f0",
                           "font1 18 114,75 f0", "own0 5 49,95 f0", "font2 13 77,104 f0", "font2 14 93,104 f0",
                           "own1 7 49,124 f0", "font2 12 93,133 f0", "own0 4 497,26 f0", "own2 0 34,415 f0",
                           "own2 1 50,415 f0", "R13 1 465,415 f0", "R13 3 561,415 f0", "R13 4 370,415 f0"})
    EXPECT_TRUE(has(drawn, line)) << line;
  EXPECT_EQ(only(drawn, "font1").size(), 1u);  // levels below 10: the units digit only
}

TEST_F(CampSemblanScreenTest, TheBackgroundScrollsOnePixelAFrameAndWraps) {
  // Drives a single transition by hand with an empty stock, so no screen task is needed.
  MixTransition* slot = h_sbnmixefcAllocTransitions(1);
  h_sbnmixefcStartTransition(slot, 0, 2, 0, {0, 0}, {0, 0}, 0, 0, 100.0f, 0, 0);
  const GuestAddress sets[3] = {kSets, kSets + 1, kSets + 2};
  const uint16_t stock[12] = {};
  std::vector<float> xs;
  // 752 draws cover one full cycle of 750 and two more: index 749 holds -750 and index 750 is back
  // at -1.
  for (int i = 0; i < 752; ++i) {
    h_sbnmixefcStepTransition(slot);
    h_campStatusDrawSemblanListRecord(slot, sets, stock, 0, 0);
    xs.push_back(slot->to.x);
  }
  // The log still holds every draw, so index 1 is the second sprite of the very first one: the
  // copy at 1000 that follows the first.
  EXPECT_EQ(take()[1], "own0 0 1000,0 f0");
  EXPECT_EQ(xs[0], -1.0f);
  EXPECT_EQ(xs[748], -749.0f);
  EXPECT_EQ(xs[749], -750.0f);
  EXPECT_EQ(xs[750], -1.0f);
}

TEST_F(CampSemblanScreenTest, TheCursorMovesWithItsRowsAndWrapsOnlyOnAFreshPress) {
  plant({{0x21, 7}, {0x22, 8}, {0x23, 9}}, 0);
  open();
  frame(0, kPadDown);
  EXPECT_EQ(w()->cursor, 1);
  EXPECT_EQ(list()[1].to.x, 119.0f);  // the old row slides back
  EXPECT_EQ(list()[2].to.x, 140.0f);
  EXPECT_EQ(list()[15].to.x, 10.0f);
  settle();
  // The picture takes the new id by the time the rows have settled.
  EXPECT_EQ(display()->semblanId, 0x22u);
  // The first four fields follow the order of frame's parameters.
  struct Case {
    uint16_t pressed, repeat, dirPressed, dirRepeat;
    int32_t cursor;
    bool cue;
  };
  // From entry 1: down on the stick, then held down at the end, then a fresh press wraps; up wraps back.
  const Case cases[] = {{0, 0, 0, kPadDown, 2, true},        {0, kPadDown, 0, 0, 2, false},
                        {kPadDown, kPadDown, 0, 0, 0, true}, {0, kPadUp, 0, 0, 0, false},
                        {0, 0, kPadUp, kPadUp, 2, true},     {0, kPadUp, 0, 0, 1, true}};
  // Each case starts where the one before left the cursor, so their order matters: 1, 2, 2, 0, 0,
  // 2, 1. A held button stops at either end, and no cue sounds when the cursor stays.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor);
    const Names seen = frame(c.pressed, c.repeat, c.dirPressed, c.dirRepeat);
    EXPECT_EQ(w()->cursor, c.cursor);
    EXPECT_EQ(only(seen, "cue"), c.cue ? Names{"cue 0000"} : Names{});
    settle();
  }
}

// With a single entry a wrap would land on itself; neither the list nor the detail view may treat
// that as a move, so no cue is expected.
TEST_F(CampSemblanScreenTest, WithOneSemblanNoButtonMovesTheCursor) {
  plant({{0x21, 7}}, 0);
  open();
  for (const uint16_t b : {kPadUp, kPadDown}) {
    EXPECT_EQ(only(frame(b, b), "cue"), Names{});
    EXPECT_EQ(w()->cursor, 0);
  }
  frame(kPadCross);
  idle();
  frame();
  ASSERT_EQ(w()->state, 8);
  settle();
  for (const uint16_t b : {kPadL1, kPadR1}) {
    EXPECT_EQ(only(frame(b), "cue"), Names{});
    EXPECT_EQ(w()->cursor, 0);
  }
}

TEST_F(CampSemblanScreenTest, TheDetailViewOpensTurnsAndGoesBack) {
  plant({{0x21, 7}, {0x22, 8}, {0x23, 9}}, 0);
  open();
  // Makes the menu busy before the press: Cross is accepted and sounds its cue at once, but the
  // screen waits in state 7 until the menu is free.
  anim_->state = 1;
  EXPECT_EQ(only(frame(kPadCross), "cue"), (Names{"cue 0001"}));
  EXPECT_EQ(w()->state, 7);
  frame();
  EXPECT_EQ(w()->state, 7);  // the menu animation is busy
  anim_->state = 0, anim_->screen = kCampScreenSemblan;
  frame();
  EXPECT_EQ(anim_->state, 53);
  EXPECT_EQ(anim_->screen, kCampScreenSemblanDetail);
  ASSERT_EQ(w()->state, 8);
  // Entering the view clears the settled mark; without that, settle would return at once with
  // nothing drawn.
  EXPECT_EQ(w()->settled, 0);
  Names drawn = settle();
  EXPECT_TRUE(has(drawn, "card card 1 34,213 f0"));  // the Semblan block under the stat panel
  EXPECT_TRUE(has(drawn, "own0 2 42,12 f0"));
  EXPECT_TRUE(has(drawn, "R13 2 467,415 f0"));
  // L1 at the first entry wraps to the last; the old Semblan fades out as the new one fades in.
  EXPECT_EQ(only(frame(kPadL1), "cue"), (Names{"cue 0000"}));
  EXPECT_EQ(w()->cursor, 2);
  // The entry just left is remembered because it is still drawn while it fades out.
  EXPECT_EQ(w()->previous, 0);
  EXPECT_EQ(detail()[1].fadeMode, 2);
  settle();
  EXPECT_EQ(display()->semblanId, 0x23u);
  frame(kPadR1);
  EXPECT_EQ(w()->cursor, 0);
  settle();
  // Circle: back to the list once the menu is idle.
  anim_->state = 1;
  EXPECT_EQ(only(frame(kPadCircle), "cue"), (Names{"cue 0002"}));
  frame();
  EXPECT_EQ(w()->state, 9);
  anim_->state = 0;
  frame();
  EXPECT_EQ(anim_->state, 55);
  EXPECT_EQ(anim_->screen, kCampScreenSemblan);
  EXPECT_EQ(w()->state, 10);
  // State 10 runs the detail view out before the list takes input again; the limit bounds the
  // wait.
  for (int i = 0; i < 15 && w()->state == 10; ++i) frame();
  EXPECT_EQ(w()->state, 4);
}

TEST_F(CampSemblanScreenTest, ReleasingRefusesTheEquippedAndRemovesAnotherOnYes) {
  plant({{0x21, 7}, {0x22, 8}, {0x23, 9}}, 0);
  open();
  frame(kPadSquare);
  EXPECT_EQ(only(frame(), "message"), (Names{"message 2"}));  // the equipped one
  EXPECT_EQ(w()->state, 13);
  // With the window still open this frame must change nothing; the notice ends once gOpen drops to
  // 0.
  frame();
  gOpen = 0;
  EXPECT_EQ(only(frame(), "release"), (Names{"release"}));
  EXPECT_EQ(w()->state, 4);
  EXPECT_EQ(w()->count, 3);

  frame(kPadUp, kPadUp);  // wraps to the last entry
  settle();
  ASSERT_EQ(w()->cursor, 2);
  // No comes first and must leave the stock whole, so the second round can ask about the same
  // entry and remove it.
  for (const int32_t answer : {1, 0}) {
    SCOPED_TRACE(answer);
    frame(kPadSquare);
    const Names asked = frame();
    EXPECT_EQ(only(asked, "message"), (Names{"message 1"}));
    EXPECT_EQ(only(asked, "choice"), (Names{"choice 0"}));
    EXPECT_EQ(only(asked, "default"), (Names{"default 0"}));
    frame();
    EXPECT_EQ(w()->state, 12);  // the window is open
    gOpen = 0, gChoice = answer;
    EXPECT_EQ(only(frame(), "release"), (Names{"release"}));
    EXPECT_EQ(w()->state, 4);
    settle();
  }
  // Removing slot 2 leaves entries 0 and 1, so a cursor at 2 has to step back to 1. The freed
  // entry's two list slots, 3 and 16, are switched off, and row 1 slides out to the cursor's
  // place.
  EXPECT_EQ(w()->count, 2);
  EXPECT_FALSE(datSemblanHeroSemblanValid(2));
  EXPECT_EQ(w()->cursor, 1);  // the new last entry
  EXPECT_EQ(list()[3].active, 0);
  EXPECT_EQ(list()[16].active, 0);
  EXPECT_EQ(list()[2].to.x, 140.0f);
}

TEST_F(CampSemblanScreenTest, EquippingMarksThePlateAndHandsTheIdToThePicture) {
  plant({{0x21, 7}, {0x22, 8}}, 0);
  // A picture control that already shows 0x21, so the change to 0x22 can come only from equipping.
  auto* tex = static_cast<CampSemblanTexWork*>(sgtest::arena_calloc(1, sizeof(CampSemblanTexWork), 0));
  tex->state = 3, tex->semblanId = 0x21;
  sCampSemblanControlTask = qz_h2g(
      kwlnTaskCreate(root_, "CampSemblanTexControl", kCampRootPriority, task_test::logging_update, nullptr, tex));
  open();
  frame(0, kPadDown);
  settle();
  frame(kPadCross);
  idle(), frame();
  settle();
  frame(kPadCross);
  EXPECT_EQ(only(frame(), "message"), (Names{"message 3"}));
  frame();
  gOpen = 0, gChoice = 0;
  const Names answered = frame();
  EXPECT_EQ(only(answered, "cue"), (Names{"cue 1024"}));
  // This is the stock slot, while the picture control receives the id held in that slot.
  EXPECT_EQ(datGetEquippedSemblan(), 1);
  EXPECT_EQ(tex->semblanId, 0x22u);
  EXPECT_EQ(w()->state, 8);
  settle();
  frame(kPadCircle), idle(), frame();
  for (int i = 0; i < 15 && w()->state != 4; ++i) frame();
  settle();
  // Moving the cursor off entry 1 puts its row back at x 49, where the equipped plate shows.
  frame(0, kPadUp);
  EXPECT_TRUE(has(settle(), "own0 5 49,95 f0"));  // entry 1, equipped, away from the cursor
}

TEST_F(CampSemblanScreenTest, CircleClosesTheListAndTheScreenReleasesWhatItMade) {
  plant({{0x21, 7}}, 0);
  open();
  EXPECT_EQ(only(frame(kPadCircle), "cue"), (Names{"cue 0002"}));
  EXPECT_EQ(w()->state, 5);
  frame();
  EXPECT_EQ(w()->state, 6);
  // frame empties the log on every pass, so the lines are gathered here: the releases may fall on
  // different frames. The comparisons then prove that each set and the request go exactly once.
  Names gone;
  for (int i = 0; i < 20 && kwlnTaskExists(screen_); ++i)
    for (const std::string& s : frame()) gone.push_back(s);
  EXPECT_FALSE(kwlnTaskExists(screen_));
  EXPECT_EQ(only(gone, "~"), (Names{"~own0", "~own1", "~own2"}));
  EXPECT_EQ(only(gone, "drop"), (Names{"drop"}));
}

TEST_F(CampSemblanScreenTest, ACardIsItsPanelWithFrameArcanaLevelAndName) {
  DatSemblan s{};
  s.flags = 1, s.id = 0x33, s.level = 12;
  // Five bytes take in the terminating zero, so the format in guest memory is a complete string.
  std::memcpy(qz_g2h(0x7CB66C), "<%s>", 5);  // the game data's name format
  // The last argument is the opacity. Text carries it as alpha, 200 being C8, while sprites take
  // the reverse as fade, 255 - 200 = 55. Level 12 gives digit frames 11 + 1 and 11 + 2.
  h_campStatusDrawSemblanCard(100.0f, 50.0f, 100.0f, nullptr, &s, 200);
  const Names drawn = take();
  for (const char* line : {"card R10 0 129,94 f55", "card card 1 134,263 f55", "card arcana 4 217,288 f55",
                           "card digit 12 179,273 f55", "card digit 13 194,273 f55"})
    EXPECT_TRUE(has(drawn, line)) << line;
  EXPECT_TRUE(has(drawn, "text <Ilmar> 223,268 z100 FFFFFFC8 10 1 16 116"));
}

}  // namespace
