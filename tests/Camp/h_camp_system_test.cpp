// The pause menu's system page over the kernel's task system: its loads, the menu's slides and
// cursor, each page's opening, input and closing, the old-document list, the calendar's moves and
// markers with the day predicate, the quit path and the destroy; and the configuration page, both
// inside the system page and as the title menu's own task, with its options, saving and drawing.
// Files, drawings, cues and the message window are recorded by value through stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "Battle/dat_calc.h"
#include "Calendar/calendar.h"
#include "Calendar/comu_table.h"
#include "Camp/h_camp_system.h"
#include "Event/Fcl/fcl_shop_helpers.h"
#include "Main/g_data_comu.h"
#include "Kernel/h_pad.h"
#include "Kernel/new_game.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Presentation/camp_resources.h"
#include "Presentation/mix_transition.h"
#include "camp_fixture.h"
#include "platform/runtime/ee_float.h"

using namespace camp_test;
using task_test::Names;

namespace {

// Made-up handles that the recorders give out and later recognise. The first pack member becomes
// kSets and the second kSets + 1, which set_name prints as A and B. kTex stands for the finished
// picture and kLoadHandle for its pending load, so a mix-up between the two shows in the log or in
// cs_take's check.
constexpr GuestAddress kSets = 0x1B00000, kTex = 0x1A00100, kLoadHandle = 0x1A00200;
// The log that the recorders append to, one line per call. Tests compare whole lists of lines, so
// both the text and the order of calls are checked. Empty it with take() or clear() before the
// step under test, or earlier calls end up in the comparison.
Names gOut;
// What the loading recorders answer: gFiles for the requested files, gPicture for the picture,
// gSetsReady for the sprite sets. They are separate so that a test can hold back one condition at
// a time. gSettings decides whether the settings rows count as listed.
bool gFiles = false, gPicture = false, gSetsReady = false, gSettings = false;
// gOpen is the message window's state: cs_message raises it and nothing but a test or SetUp lowers
// it. gChoice is the answer read afterwards, and gSettingsTakes is what the settings rows' input
// handler returns.
int32_t gOpen = 0, gChoice = 0, gSettingsTakes = 0;
uint8_t* gMembers[2];
uint8_t* gImages[2];  // the two message files' data
GuestAddress gSpr = 0;

void out(const std::string& s) { gOut.push_back(s); }
// The %g format keeps six significant digits and drops trailing zeros, so 327.0f prints as 327 and
// 272.7f as 272.7. Differences in the last bits of a float don't show here; a test that needs them
// has to compare the bits.
std::string n(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
// Turns a set handle into a short name by range: 0x80C is camp resource slot 12 and prints R12,
// 0x901 is shared slot 1 and prints S1. SetUp plants these values in the resource tables. An
// unexpected handle prints with a question mark and its number, so the mismatch can be read from
// the failure.
std::string set_name(GuestAddress s) {
  if (s >= kSets && s < kSets + 2) return s == kSets ? "A" : "B";
  if (s >= 0x800 && s < 0x800 + kCampResourceSlots) return "R" + std::to_string(s - 0x800);
  if (s >= 0x900 && s < 0x908) return "S" + std::to_string(s - 0x900);  // shared sprite-set slots
  return "?" + std::to_string(s);
}

void cs_cue(int32_t bank, int32_t channel, int32_t set, int32_t number) {
  // The OR is zero only when all three arguments are zero, so one check covers them and the log
  // line needs just the cue number.
  EXPECT_EQ(bank | channel | set, 0);
  out("cue " + std::to_string(number));
}
// Builds a request in the arena and keeps the path in it, because cs_member and cs_drop later tell
// the files apart by that name. The two message files carry their data from the start, but the
// page is told of their arrival only through cs_loaded. The pack keeps zero data and gives its
// contents through cs_member.
HCdvdRequest* cs_request(const char* path, int32_t archive) {
  out("request " + std::string(path) + " " + std::to_string(archive));
  auto* r = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  std::snprintf(r->name, sizeof r->name, "%s", path);
  if (std::strcmp(path, "camp/datMixraidHelp.bmd") == 0) r->data = qz_h2g(gImages[0]);
  if (std::strcmp(path, "facility/msg_quest.bmd") == 0) r->data = qz_h2g(gImages[1]);
  return r;
}
int32_t cs_loaded(HCdvdRequest*) { return gFiles; }
// Only the pack may be asked for members. It has two of 16 bytes each, and a higher index gives
// null.
void* cs_member(HCdvdRequest* r, int32_t i, uint32_t* size) {
  EXPECT_STREQ(r->name, "camp/camp_sys.pak");
  *size = 16;
  return i < 2 ? gMembers[i] : nullptr;
}
int32_t cs_drop(HCdvdRequest* r) { return out("drop " + std::string(r->name)), 0; }
// Maps a member's address to a fixed set handle, so a check that sets[0] is kSets also proves that
// it was made from member 0. An image that is neither member gives 0.
GuestAddress cs_make_set(GuestAddress image) {
  for (int i = 0; i < 2; ++i)
    if (qz_h2g(gMembers[i]) == image) return kSets + i;
  return 0;
}
int cs_set_loaded(GuestAddress) { return gSetsReady; }
void cs_destroy_set(GuestAddress s) { out("~" + set_name(s)); }
GuestAddress cs_texture_request(const char* name) { return out("load " + std::string(name)), kLoadHandle; }
// The done flag and the result change together: until gPicture is set the caller gets 0 and not
// done, afterwards kTex and done.
GuestAddress cs_take(GuestAddress load, int32_t* done) {
  EXPECT_EQ(load, kLoadHandle);
  *done = gPicture;
  return gPicture ? kTex : 0;
}
int cs_destroy_texture(void* t) { return out("~texture " + std::to_string(qz_h2g(t))), 1; }
// The image is recognised by its address, not by a file name, so the log proves which file's data
// went into which slot. Any other address prints a question mark and breaks the comparison.
void cs_install(int32_t slot, void* image) {
  out("install " + std::to_string(slot) + (image == gImages[0] ? " help" : image == gImages[1] ? " quest" : " ?"));
}
void cs_release_handle(int32_t slot) { out("release " + std::to_string(slot)); }
// Showing a message also opens the window. A test must therefore set gOpen back to 0 after the
// press that asks the question; clearing it before the press would be undone here.
int32_t cs_message(int32_t m) { return out("message " + std::to_string(m)), gOpen = 1, 0; }
int32_t cs_queue(int32_t c) { return out("queue " + std::to_string(c)), 0; }
void cs_default(int32_t c) { out("default " + std::to_string(c)); }
int32_t cs_open_state() { return gOpen; }
int32_t cs_choice() { return gChoice; }
int32_t cs_release() { return out("release window"), 0; }
void cs_rect(float depth, uint32_t colour, float x, float y, float width, float height) {
  char b[96];
  std::snprintf(b, sizeof b, "rect z%g %08X %g,%g %gx%g", depth, colour, x, y, width, height);
  out(b);
}
int32_t cs_stop() { return out("calendar stop"), 1; }
void cs_shutdown() { out("field shutdown"); }
int32_t cs_rumble(int32_t a, int32_t b, int32_t c, int32_t d) {
  return out("rumble " + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," +
             std::to_string(d)),
         0;
}
void cs_stop_rumble() { out("stop rumble"); }
// Logs the parent's name and the flag, then returns the task whose address the test put in gSpr.
// That address has to be set before the configuration task is created, since creation makes this
// call.
KwlnTask* cs_spr_setup(KwlnTask* parent, int32_t flag) {
  out("spr setup " + std::string(parent->name) + " " + std::to_string(flag));
  return qz_guest_ptr<KwlnTask>(gSpr);
}
int cs_settings_enabled() { return gSettings; }
void cs_settings_begin() { out("settings begin"); }
void cs_settings_end() { out("settings end"); }
int32_t cs_settings_input(CampSystemWork*) { return gSettingsTakes; }
// The common middle part of the page recorders' lines: position and fade level of the slot, as in
// "394,125 f0". Fade 0 is fully visible; the text recorders show the same value inverted, as alpha
// 255.
std::string at(const MixTransition* s) { return n(s->pos.x) + "," + n(s->pos.y) + " f" + std::to_string(s->fadeLevel); }
// Writes the element number, the slot's place and fade, the cursor and whether a picture was
// passed. The expectation on sets[0] makes each menu drawing also check that the page hands over
// the sets it loaded.
int32_t cs_menu(MixTransition* s, GuestAddress* sets, int32_t k, void* picture, int32_t cursor) {
  EXPECT_EQ(sets[0], kSets);
  out("menu " + std::to_string(k) + " " + at(s) + " c" + std::to_string(cursor) + (picture ? " pic" : ""));
  return 0;
}
// The three numbers at the end are count, top and row. The document list itself is not read, so a
// test may set a count larger than the number of documents found.
int32_t cs_document(MixTransition* s, GuestAddress*, int32_t k, int32_t*, int32_t count, int32_t top, int32_t row) {
  out("doc " + std::to_string(k) + " " + at(s) + " " + std::to_string(count) + "/" + std::to_string(top) + "/" +
      std::to_string(row));
  return 0;
}
int32_t cs_spell(MixTransition* s, GuestAddress*, int32_t k, int32_t, int32_t) {
  return out("spell " + std::to_string(k) + " " + at(s)), 0;
}
int32_t cs_config(MixTransition* s, GuestAddress*, uint32_t k, int32_t cursor, int32_t*) {
  return out("config " + std::to_string(k) + " " + at(s) + " c" + std::to_string(cursor)), 0;
}
int32_t cs_quest(MixTransition* s, GuestAddress*, uint32_t k, int32_t) {
  return out("quest " + std::to_string(k) + " " + at(s)), 0;
}
int32_t cs_calendar(MixTransition* s, GuestAddress*, uint32_t k, int32_t month, int32_t day) {
  return out("calendar " + std::to_string(k) + " " + at(s) + " " + std::to_string(month) + "/" + std::to_string(day)),
         0;
}
// The base of the sprite recorders. Depth is checked here instead of being logged, so a slot
// passed directly to a drawer needs its depth set to 100 first.
void cs_sprite(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth) {
  EXPECT_EQ(depth, 100.0f);
  out(set_name(set) + " " + std::to_string(frame) + " " + n(x) + "," + n(y) + " f" + std::to_string(fade));
}
// Adds its mark to the line that cs_sprite has just pushed. This works only while cs_sprite pushes
// exactly one line and nothing is logged between the two steps; cs_dimmed and cs_tinted rely on
// the same thing.
void cs_turned(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth) {
  cs_sprite(set, frame, x, y, fade, depth);
  gOut.back() += " turned";
}
int32_t cs_config_settings(MixTransition*, GuestAddress*, uint32_t k, int32_t, int32_t*) {
  return out("settings row " + std::to_string(k)), 0;
}

void cs_quad(float depth, uint32_t rgba, float x, float y, int32_t width, int32_t height, GuestAddress texture) {
  char b[96];
  std::snprintf(b, sizeof b, "quad z%g %08X %g,%g %dx%d t%u", depth, rgba, x, y, width, height, texture);
  out(b);
}
// Logs the fade and the multiplier separately. For a greyed menu label drawn at slot fade 9 the
// line ends in "f128 x9": the fade is a fixed 128 and the slot's own fade arrives as the
// multiplier.
void cs_dimmed(GuestAddress set, int32_t frame, float x, float y, int32_t fade, int32_t multiply, float depth) {
  cs_sprite(set, frame, x, y, fade, depth);
  gOut.back() += " x" + std::to_string(multiply);
}
int32_t cs_text(float x, float y, float depth, uint32_t colour, int32_t style, int32_t size, const char* t,
                int32_t flags, int32_t width) {
  EXPECT_EQ(depth, 100.0f);
  // Packs two checks into one number: 1 * 100 + 16 is 116, so size must be 1 and flags 16. The
  // next check wants white in the upper 24 bits, which leaves the low byte as alpha for the log.
  EXPECT_EQ(size * 100 + flags, 116);
  EXPECT_EQ(colour >> 8, 0xFFFFFFu);
  out("text " + std::string(t) + " " + n(x) + "," + n(y) + " s" + std::to_string(style) + " w" + std::to_string(width) +
      " a" + std::to_string(colour & 0xFF));
  return 0;
}
// Address of the table of document texts that the drawer asks for. SetUp resets it to 0, and the
// document drawing test plants its own table here.
GuestAddress gDocumentTable = 0;
GuestAddress cs_document_table() { return gDocumentTable; }
void cs_tinted(GuestAddress set, int32_t frame, float x, float y, int32_t fade, int32_t r, int32_t g, int32_t b,
               float depth) {
  cs_sprite(set, frame, x, y, fade, depth);
  gOut.back() += " rgb" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
}
// Returned by cs_plain_text and cs_number alike. Drawers that place something behind a text use
// it: with 40 here, a number at x 119 puts the following sprite at 119 + 40 + 3 = 162.
int32_t gTextWidth = 0;  // the width the text stand-ins report
int32_t cs_plain_text(float x, float y, float depth, uint32_t colour, int32_t style, int32_t size, const char* t,
                      int32_t flags) {
  out("ptext " + std::string(t) + " " + n(x) + "," + n(y) + " z" + n(depth) + " s" + std::to_string(style) + " " +
      std::to_string(size) + " fl" + std::to_string(flags) + " a" + std::to_string(colour & 0xFF));
  EXPECT_EQ(colour >> 8, 0xFFFFFFu);
  return gTextWidth;
}
// Size comes before style in this signature, while cs_text and cs_plain_text take style first. The
// log line puts style first in all of them, so compare the fields by their letters and not by
// argument position.
int32_t cs_help(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t size, int32_t style, int32_t kind,
                int32_t record) {
  out("help " + std::to_string(x) + "," + std::to_string(y) + " z" + std::to_string(depth) + " s" +
      std::to_string(style) + " " + std::to_string(size) + " k" + std::to_string(kind) + " r" + std::to_string(record) +
      " a" + std::to_string(colour & 0xFF));
  return 0;
}
// Shared by the title and detail recorders below, which differ only in the word that opens the
// line. The number after q is the request whose text was asked for.
int32_t cs_quest_message(const char* what, int32_t x, int32_t y, int32_t depth, int32_t colour, int32_t size,
                         int32_t style, int32_t request) {
  out(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y) + " z" + std::to_string(depth) + " s" +
      std::to_string(style) + " " + std::to_string(size) + " q" + std::to_string(request) + " a" +
      std::to_string(colour & 0xFF));
  return 0;
}
int32_t cs_quest_title(int32_t x, int32_t y, int32_t z, int32_t c, int32_t size, int32_t style, int32_t q) {
  return cs_quest_message("title", x, y, z, c, size, style, q);
}
int32_t cs_quest_text(int32_t x, int32_t y, int32_t z, int32_t c, int32_t size, int32_t style, int32_t q) {
  return cs_quest_message("detail", x, y, z, c, size, style, q);
}
// The brackets make padding visible: an amount right-aligned in seven characters shows as "[
// 1500]", so missing or extra spaces fail the comparison.
int32_t cs_number(float x, float y, float depth, int32_t alpha, int32_t font, const char* t, int32_t flags) {
  out("number [" + std::string(t) + "] " + n(x) + "," + n(y) + " z" + n(depth) + " a" + std::to_string(alpha) + " font" +
      std::to_string(font) + " fl" + std::to_string(flags));
  return gTextWidth;
}

// The initialiser is positional, so the order must follow the fields of CampSystemServices
// exactly. Neighbours with the same signature, such as cs_sprite and cs_turned or cs_quest_title
// and cs_quest_text, could be swapped without a compile error and would then log under the wrong
// name.
const CampSystemServices kStandIns = {
    cs_cue,          cs_request,       cs_loaded,      cs_member,        cs_drop,           cs_make_set,
    cs_set_loaded,   cs_destroy_set,   cs_texture_request, cs_take,      cs_destroy_texture, cs_install,
    cs_release_handle, cs_message,     cs_queue,       cs_default,       cs_open_state,     cs_choice,
    cs_release,      cs_rect,          cs_stop,        cs_shutdown,      cs_rumble,         cs_stop_rumble,
    cs_spr_setup,    cs_settings_enabled, cs_settings_begin, cs_settings_end, cs_settings_input, cs_menu,
    cs_document,     cs_spell,         cs_config,      cs_quest,         cs_calendar,       cs_sprite,
    cs_turned,       cs_config_settings, cs_quad,   cs_dimmed,        cs_text,           cs_document_table,
    cs_tinted,       cs_plain_text,    cs_help,        cs_quest_title,   cs_quest_text,     cs_number};

// Hands out the log and leaves it empty, by swapping with a fresh list.
Names take() {
  Names r;
  r.swap(gOut);
  return r;
}
// Keeps the lines that start with the prefix, in their order. Searching backwards from position 0
// can only match at the very start, so "cue" does not match a line that merely contains the word.
Names only(const Names& all, const std::string& prefix) {
  Names r;
  for (const std::string& s : all)
    if (s.rfind(prefix, 0) == 0) r.push_back(s);
  return r;
}
bool has(const Names& all, const std::string& line) { return std::find(all.begin(), all.end(), line) != all.end(); }

// One frame's input, in the four fields that frame() copies to the pad record: newly pressed and
// repeating buttons, then the same pair for the analog directions.
struct Pad {
  uint16_t pressed = 0, repeat = 0, dirPressed = 0, dirRepeat = 0;
};
constexpr Pad kNone{};
// A button that is held down and repeating: only the repeat field is set. The cursors move on this
// but stop at the end of their list.
constexpr Pad hold(uint16_t b) { return {0, b, 0, 0}; }
// A new press sets both pressed and repeat. The pressed field is what allows a cursor to wrap from
// one end to the other, and what confirms or cancels.
constexpr Pad fresh(uint16_t b) { return {b, b, 0, 0}; }
// The analog stick held in a direction. It moves the cursors as a repeating button does, through
// its own field.
constexpr Pad stick(uint16_t b) { return {0, 0, 0, b}; }

// Runs one system page task on the real kernel with the recorders in place of its services. A test
// usually calls open(), perhaps into_page(), and then frame() with some input, and looks at both
// the returned log and the task's work. The task is not created in SetUp, so that tests can
// arrange flags, dates and load answers beforehand.
class CampSystemTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    // Installed before any task exists, because a creation function may already call a service:
    // the configuration task asks for its set-up task there.
    h_campUseSystemServices(&kStandIns);
    gOut.clear();
    gFiles = gPicture = gSetsReady = gSettings = false;
    gOpen = gChoice = gSettingsTakes = 0;
    gSpr = 0;
    gDocumentTable = 0;
    for (int i = 0; i < 2; ++i) {
      gMembers[i] = static_cast<uint8_t*>(sgtest::arena_calloc(1, 16, 0));
      gImages[i] = static_cast<uint8_t*>(sgtest::arena_calloc(1, 16, 0));
    }
    datSetScenarioMode(0);
    // Flags 387 to 393 hold the seven configuration options in row order, so option i is flag 387
    // + i. They and the quitting flag start clear because the tests compare exact values.
    for (int32_t flag : {387, 388, 389, 390, 391, 392, 393, kCampFlagQuitting}) datSetFlag(flag, 0);
    // One flag per old document, 64 in all. The list page collects those that are set, so
    // leftovers would change its count.
    for (int32_t d = 0; d < 64; ++d) datSetFlag(kCampFlagOldDocument + d, 0);
    std::memset(datGameData().dateList, 0, sizeof datGameData().dateList);
    // Clears the dated-entry table's address, the word that makes a new game keep the options, and
    // the published set-up task. Each is planted by the tests that need it.
    qz_guest_write32(kDatDatedEntryTableWord, 0);
    qz_guest_write32(kKwlnKeepFlagsWord, 0);
    qz_guest_write32(kCampSprSetupTask, 0);
    // Gives each resource slot a recognisable handle, 0x800 plus its index, which set_name turns
    // back into R and the slot number.
    for (int32_t i = 0; i < kCampResourceSlots; ++i) qz_guest_write32(kCampResources + 4 * i, 0x800 + i);
    // The page waits for this menu animation work to be idle before it loads, and then writes its
    // own request into it. Here the owning task does no animating; tests set the state by hand.
    anim_ = static_cast<CampMenuAnimWork*>(sgtest::arena_calloc(1, sizeof(CampMenuAnimWork), 0));
    anim_->screen = kCampScreenRoot;
    sCampMenuTask =
        qz_h2g(kwlnTaskCreate(root_, "H_CampMenu", kCampRootPriority, task_test::logging_update, nullptr, anim_));
    pad_ = qz_guest_ptr<HPadRecord>(kwln::kWorkPads);
  }
  void TearDown() override {
    h_campUseSystemServices(nullptr);
    for (int32_t i = 0; i < kCampResourceSlots; ++i) qz_guest_write32(kCampResources + 4 * i, 0);
    qz_guest_write32(kCampSprSetupTask, 0);
    CampTest::TearDown();
  }
  // Runs one kernel pass with the given input and returns what was logged during it. The log is
  // cleared first, so lines from creation or from direct calls are dropped, and the pad is cleared
  // afterwards so that a press lasts exactly one frame.
  Names frame(Pad p = kNone) {
    pad_->pressed = p.pressed, pad_->repeat = p.repeat, pad_->dirPressed = p.dirPressed, pad_->dirRepeat = p.dirRepeat;
    gOut.clear();
    pass();
    pad_->pressed = pad_->repeat = pad_->dirPressed = pad_->dirRepeat = 0;
    return take();
  }
  // Reads the work through task_ on each call, so it may be used only while the task exists.
  // menu() and page() go through it too; loops that run a task to its end must check that it is
  // alive before calling them.
  CampSystemWork* w() { return work<CampSystemWork>(task_); }
  MixTransition* menu() { return qz_guest_ptr<MixTransition>(w()->menuSlots); }
  MixTransition* page() { return qz_guest_ptr<MixTransition>(w()->pageSlots); }
  // Steps without input until the state is reached, for at most max frames. The ASSERT leaves only
  // this helper when it fails, so the calling test goes on and may report further failures that
  // follow from the first.
  void run_until(int32_t state, int max = 60) {
    for (int i = 0; i < max && w()->state != state; ++i) frame();
    ASSERT_EQ(w()->state, state);
  }
  // The page ignores input while its elements are still sliding. Reaching an input state is
  // therefore not enough: call this before pressing anything.
  void settle(int max = 40) {
    for (int i = 0; i < max && !w()->settled; ++i) frame();
    ASSERT_EQ(w()->settled, 1);
  }
  // The system page created as the pause menu's root creates it, loaded and settled on its menu.
  void open() {
    task_ = h_campSystemCreateMenuDrawTask(root_, kCampScreenPriority);
    ASSERT_NE(task_, nullptr);
    // With all loads answering ready, the page passes through its loading states without waiting.
    // State 3 is the menu's input state.
    gFiles = gPicture = gSetsReady = true;
    run_until(3);
    settle();
  }
  // From the settled menu into the settled input state of the page under `entry`.
  void into_page(int32_t entry) {
    // Setting the cursor directly avoids walking to the entry. The menu must already be settled,
    // or the cross press below is ignored.
    w()->cursor = entry;
    frame(fresh(kPadCross));
    // The input state of each entry's page, which is its opening state plus 2, such as 26 + 2 = 28
    // for the calendar. Entry 5 asks the quit question and has no page, so it must not be passed
    // here; its 0 only fills the array.
    static constexpr int32_t kInput[6] = {28, 23, 18, 13, 8, 0};
    run_until(kInput[entry]);
    settle();
  }
  // Ends the task as a parent's end would; the kernel runs its destroy function.
  void end_task() {
    // The destroy function runs during a later pass, not necessarily within this call, so a few
    // passes follow until the task is gone.
    kwlnTaskDestroy(task_);
    for (int i = 0; i < 4 && kwlnTaskExists(task_); ++i) pass();
  }
  CampMenuAnimWork* anim_ = nullptr;
  HPadRecord* pad_ = nullptr;
  KwlnTask* task_ = nullptr;
};

// Walks through the loading states while holding back one condition at a time: the busy animation,
// the picture, the files, then the sets. The whole course runs for both scenarios, which differ in
// the picture file and the starting cursor.
TEST_F(CampSystemTest, LoadsItsFilesAndShowsTheMenu) {
  for (uint32_t scenario : {0u, 1u}) {
    SCOPED_TRACE(scenario);
    datSetScenarioMode(scenario);
    // A nonzero animation state means busy, and the page must then log nothing. shown starts at 1
    // so that its reset to 0 can be observed.
    anim_->state = 3, anim_->screen = kCampScreenRoot, anim_->shown = 1;
    task_ = h_campSystemCreateMenuDrawTask(root_, kCampScreenPriority);
    // In scenario 1 the cursor starts at 4, because entries 0 to 3 are out of its reach there.
    EXPECT_EQ(w()->cursor, scenario ? 4 : 0);
    EXPECT_EQ(frame(), Names{});  // the menu animation is busy
    anim_->state = 0;
    EXPECT_EQ(frame(), (Names{scenario ? "load camp/status/AGS_i_camp_hum_blue_03.tmx" : "load camp/status/i_camp_hum_blue.tmx",
                              "request camp/datMixraidHelp.bmd 0", "request facility/msg_quest.bmd 0",
                              "request camp/camp_sys.pak 1"}));
    EXPECT_EQ(anim_->state, 57);
    EXPECT_EQ(anim_->screen, kCampScreenSystem);
    EXPECT_EQ(anim_->shown, 0);
    gFiles = true;
    EXPECT_EQ(frame(), Names{});  // the picture has not arrived
    // The reverse of the step before: the picture is there but the files are not. The picture is
    // taken at once and kept, while the state stays at 1 until the files arrive.
    gPicture = true, gFiles = false;
    frame();
    EXPECT_EQ(w()->picture, kTex);
    EXPECT_EQ(w()->state, 1);  // the files have not arrived
    gFiles = true;
    EXPECT_EQ(frame(), (Names{"install 12 help", "install 8 quest"}));
    EXPECT_EQ(w()->sets[0], kSets);
    EXPECT_EQ(w()->sets[1], kSets + 1);
    frame();
    // The sets have been made from the pack's members but do not report loaded yet, so the page
    // must not go on to build the menu.
    EXPECT_EQ(w()->state, 2);  // the sets are not loaded
    gSetsReady = true;
    frame();
    ASSERT_EQ(w()->state, 3);
    const MixTransition* m = menu();
    // Rows are 33 pixels apart from y 124, so the mark stands at 124 for cursor 0 and at 124 + 132
    // = 256 for cursor 4. It slides in from 300 pixels above.
    const float y = static_cast<float>(124 + 33 * w()->cursor);
    EXPECT_EQ(m[0].startFrame * 100 + m[0].endFrame, 505);  // the picture shown whole from frame 5
    EXPECT_EQ(m[2].from.y, y - 300.0f);
    EXPECT_EQ(m[2].to.y, y);
    EXPECT_EQ(m[4].fadeMode * 10000 + m[4].startFrame * 100 + m[4].endFrame, 407);
    EXPECT_EQ(m[5].fadeMode * 100 + m[5].endFrame, 107);
    EXPECT_EQ(m[3].from.x, 702.0f);
    EXPECT_FALSE(m[8].active || m[9].active);
    for (int i = 1; i <= 5; ++i)  // the picture is drawn whole from its fifth frame on
      EXPECT_EQ(has(frame(), "menu 0 47,-14 f0 c" + std::to_string(w()->cursor) + " pic"), i == 5) << i;
    settle();
    const Names drawn = frame();
    EXPECT_TRUE(has(drawn, "menu 1 394,125 f0 c" + std::to_string(w()->cursor) + " pic"));
    EXPECT_TRUE(has(drawn, "menu 4 321,15 f0 c" + std::to_string(w()->cursor) + " pic"));
    end_task();
    gOut.clear();
    gFiles = gPicture = gSetsReady = false;
  }
}

// Each case sets a cursor and gives one frame of input. In scenario 0 the entries run from 0 to 5,
// in scenario 1 only from 4 to 5, so a fresh press up on 4 wraps to 5 and one down on 5 wraps to
// 4.
TEST_F(CampSystemTest, TheMenuCursorStopsAtItsEndsAndWrapsOnlyOnAFreshPress) {
  const struct {
    uint32_t scenario;
    int32_t from;
    Pad pad;
    int32_t to;
  } cases[] = {{0, 0, hold(kPadUp), 0},   {0, 0, fresh(kPadUp), 5},   {0, 3, hold(kPadUp), 2},
               {0, 3, stick(kPadUp), 2},  {0, 5, hold(kPadDown), 5},  {0, 5, fresh(kPadDown), 0},
               {0, 2, hold(kPadDown), 3}, {1, 4, hold(kPadUp), 4},    {1, 4, fresh(kPadUp), 5},
               {1, 5, hold(kPadUp), 4},   {1, 5, fresh(kPadDown), 4}, {1, 4, hold(kPadDown), 5}};
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.scenario) + " " + std::to_string(c.from));
    datSetScenarioMode(c.scenario);
    w()->cursor = c.from;
    const Names drawn = frame(c.pad);
    EXPECT_EQ(w()->cursor, c.to);
    // A cue sounds only when the cursor really moves; a held button at the end of the list must
    // stay silent.
    EXPECT_EQ(only(drawn, "cue"), c.to != c.from ? Names{"cue 0"} : Names{});
    if (c.to != c.from) {  // the cursor mark stands at once at its row
      const std::string mark = "menu 2 590," + std::to_string(124 + 33 * c.to) + " f0 c" + std::to_string(c.to) + " pic";
      EXPECT_TRUE(has(drawn, mark)) << mark;
    }
    EXPECT_EQ(w()->state, 3);
    // The next case would be ignored while the menu is still moving, so wait for it here.
    settle();
  }
}

TEST_F(CampSystemTest, TheMenuTakesInputOnlyOnceSettled) {
  task_ = h_campSystemCreateMenuDrawTask(root_, kCampScreenPriority);
  gFiles = gPicture = gSetsReady = true;
  run_until(3);
  // Circle during the slide must have no effect at all. The same press is repeated after settling
  // to show that the timing made the difference.
  frame(fresh(kPadCircle));
  EXPECT_EQ(w()->state, 3);  // still sliding in
  settle();
  // The frame that accepts the press still draws all eight menu elements in place; the closing
  // begins in the frames after it.
  EXPECT_EQ(frame(fresh(kPadCircle)), (Names{"cue 2", "menu 0 47,-14 f0 c0 pic", "menu 1 394,125 f0 c0 pic",
                                             "menu 2 590,124 f0 c0 pic", "menu 3 402,126 f0 c0 pic",
                                             "menu 4 321,15 f0 c0 pic", "menu 5 355,124 f0 c0 pic",
                                             "menu 6 47,385 f0 c0 pic", "menu 7 392,385 f0 c0 pic"}));
  EXPECT_EQ(w()->state, 4);
  frame();
  ASSERT_EQ(w()->state, 5);
  EXPECT_EQ(menu()[4].fadeMode, 2);
  EXPECT_EQ(menu()[4].to.y, 15.0f);  // fades out where it stands
  int frames = 0;
  while (alive(qz_h2g(task_)) && frames < 20) {
    // The task may end within this frame, so its slots are read only after checking that it is
    // still alive. Equal start and end heights mean that the picture fades where it stands instead
    // of sliding.
    frame();
    ++frames;
    if (alive(qz_h2g(task_))) {
      EXPECT_EQ(menu()[0].from.y, menu()[0].to.y);
    }
  }
  EXPECT_FALSE(alive(qz_h2g(task_)));
  EXPECT_EQ(frames, 9);  // the closing's first frame was state 4's
}

// Each page owns five consecutive states counted from its opening state: start, menu hiding,
// input, closing start, menu showing again. For the quest page these are 21 to 25, with input in
// 23. The table lists the opening state, and the body checks the rest as offsets from it.
TEST_F(CampSystemTest, EachPageOpensAfterTheMenuHidesAndReturnsToTheMenu) {
  const struct {
    int32_t entry, opening;
    const char* drawer;
    bool settledAfter;
  } pages[] = {{0, 26, "calendar 99", false},
               {1, 21, "quest 99", false},
               {2, 16, "spell 99", false},
               {3, 11, "doc 99", false},
               {4, 6, "config 99", true}};
  open();
  for (const auto& p : pages) {
    SCOPED_TRACE(p.entry);
    w()->cursor = p.entry;
    EXPECT_EQ(only(frame(fresh(kPadCross)), "cue"), Names{"cue 1"});
    EXPECT_EQ(w()->state, p.opening);
    frame();
    EXPECT_EQ(w()->state, p.opening + 1);
    EXPECT_EQ(menu()[1].fadeMode, 2);  // hiding
    // While the menu hides, this element is sent to y 724, well below the 448 lines that the quit
    // fade covers.
    EXPECT_EQ(menu()[5].to.y, 724.0f);
    EXPECT_EQ(page()[99].fadeMode, 1);
    run_until(p.opening + 2);
    // The input state is reached before the page's own elements have come to rest, so settled is
    // still 0.
    EXPECT_EQ(w()->settled, 0);
    settle();
    const Names drawn = frame();
    EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(),
                            [&](const std::string& l) { return l.rfind(std::string(p.drawer) + " ", 0) == 0; }));
    EXPECT_TRUE(only(drawn, "menu").empty());  // the menu has hidden: its slots are no longer visible
    EXPECT_EQ(only(frame(fresh(kPadCircle)), "cue"), Names{"cue 2"});
    EXPECT_EQ(w()->state, p.opening + 3);
    frame();
    EXPECT_EQ(w()->state, p.opening + 4);
    EXPECT_EQ(menu()[1].fadeMode, 1);  // showing again
    EXPECT_EQ(page()[99].fadeMode, 2);
    run_until(3);
    // Coming back from the configuration page the menu counts as settled at once. From the other
    // pages it has to settle again before it takes input.
    EXPECT_EQ(w()->settled, p.settledAfter ? 1 : 0);
    EXPECT_EQ(w()->cursor, p.entry);
    settle();
  }
}

// The list shows eight rows; the selected document is top + row. Moving down scrolls the window at
// row 6 while entries remain below, and moving up scrolls at row 1 while top is above 0. With 12
// documents the last window starts at 12 - 8 = 4, so a fresh press up on the first entry lands on
// top 4, row 7.
TEST_F(CampSystemTest, TheOldDocumentListHoldsTheFoundDocumentsAndItsCursorScrolls) {
  open();
  for (int32_t d : {2, 5, 40, 63}) datSetFlag(kCampFlagOldDocument + d, 1);
  into_page(3);
  EXPECT_EQ(w()->documentCount, 4);
  // Documents are collected in ascending order of their flags, including the last one, 63.
  EXPECT_EQ(std::vector<int32_t>(w()->documents, w()->documents + 4), (std::vector<int32_t>{2, 5, 40, 63}));
  const struct {
    int32_t n, t, r;
    Pad pad;
    int32_t t2, r2;
  } cases[] = {
      {0, 0, 0, fresh(kPadUp), 0, 0},    {0, 0, 0, fresh(kPadDown), 0, 0}, {4, 0, 0, hold(kPadUp), 0, 0},
      {4, 0, 0, fresh(kPadUp), 0, 3},    {12, 0, 0, fresh(kPadUp), 4, 7},  {12, 3, 1, hold(kPadUp), 2, 1},
      {12, 0, 3, hold(kPadUp), 0, 2},    {4, 0, 3, hold(kPadDown), 0, 3},  {4, 0, 3, fresh(kPadDown), 0, 0},
      {12, 0, 6, hold(kPadDown), 1, 6},  {12, 4, 6, hold(kPadDown), 4, 7}, {12, 4, 7, fresh(kPadDown), 0, 0},
      {12, 2, 7, hold(kPadDown), 2, 7},  {7, 0, 5, hold(kPadDown), 0, 6},  {7, 0, 6, fresh(kPadDown), 0, 0},
      {8, 0, 6, hold(kPadDown), 0, 7},   {12, 0, 2, stick(kPadDown), 0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.t) + " " + std::to_string(c.r));
    // Planting the counters directly reaches long lists without setting more flags. The recorder
    // does not read the documents, so a count of 12 with four found is fine here.
    w()->documentCount = c.n, w()->documentTop = c.t, w()->documentRow = c.r;
    const Names drawn = frame(c.pad);
    // Rows go up to 7, so top * 10 + row gives a different number for each pair and one comparison
    // covers both.
    EXPECT_EQ(w()->documentTop * 10 + w()->documentRow, c.t2 * 10 + c.r2);
    EXPECT_EQ(only(drawn, "cue"), c.t2 != c.t || c.r2 != c.r ? Names{"cue 0"} : Names{});
  }
  // Reopening always starts at the first entry.
  w()->documentCount = 4, w()->documentTop = 0, w()->documentRow = 3;
  frame(fresh(kPadCircle));
  run_until(3);
  settle();
  into_page(3);
  EXPECT_EQ(w()->documentTop + w()->documentRow, 0);
}

// There are 18 spells in a window of eight rows, so the last one is top 10, row 7, where a fresh
// press up from the first entry arrives. The request page has just three rows and no scrolling.
TEST_F(CampSystemTest, TheFusionSpellAndRequestCursorsMoveAndWrap) {
  open();
  into_page(2);
  const struct {
    int32_t t, r;
    Pad pad;
    int32_t t2, r2;
  } spells[] = {{0, 0, hold(kPadUp), 0, 0},    {0, 0, fresh(kPadUp), 10, 7}, {3, 1, hold(kPadUp), 2, 1},
                {0, 1, hold(kPadUp), 0, 0},    {2, 6, hold(kPadDown), 3, 6}, {10, 6, hold(kPadDown), 10, 7},
                {10, 7, hold(kPadDown), 10, 7}, {10, 7, fresh(kPadDown), 0, 0}};
  for (const auto& c : spells) {
    w()->spellTop = c.t, w()->spellRow = c.r;
    frame(c.pad);
    EXPECT_EQ(w()->spellTop * 10 + w()->spellRow, c.t2 * 10 + c.r2) << c.t << " " << c.r;
  }
  // The page reopens where it was left during the same visit.
  w()->spellTop = 4, w()->spellRow = 2;
  frame(fresh(kPadCircle));
  run_until(3);
  settle();
  into_page(2);
  // Unlike the document list, this page keeps its place when it is left and opened again: top 4
  // and row 2 read back as 42.
  EXPECT_EQ(w()->spellTop * 10 + w()->spellRow, 42);
  frame(fresh(kPadCircle));
  run_until(3);
  settle();

  into_page(1);
  const struct {
    int32_t c;
    Pad pad;
    int32_t c2;
  } quests[] = {{0, hold(kPadUp), 0}, {0, fresh(kPadUp), 2}, {2, hold(kPadDown), 2},
                {2, fresh(kPadDown), 0}, {1, stick(kPadDown), 2}};
  for (const auto& c : quests) {
    w()->questCursor = c.c;
    frame(c.pad);
    EXPECT_EQ(w()->questCursor, c.c2) << c.c;
  }
  frame(fresh(kPadCircle));
  run_until(3);
  settle();
  into_page(1);
  // The last case left the cursor on 2; opening the page again puts it back to 0.
  EXPECT_EQ(w()->questCursor, 0);
}

TEST_F(CampSystemTest, TheCalendarMovesTheShownDateWithinTheSchoolYear) {
  // Day 40 is 15 May, so day 0 is 5 April: 25 days to 30 April and 15 more. The page takes its
  // first shown date from this count when it opens.
  datGameData().dayCount = 40;  // 15 May
  open();
  into_page(0);
  EXPECT_EQ(w()->month * 100 + w()->day, 515);
  // The shown date stays between 7 April and 31 March. Up and down move a week, left and right a
  // day, L1 and R1 a month. Results outside the range are pulled to its ends: 12 April less a week
  // is 5 April and becomes 4/7. A month step keeps the day if the month has it, so 1/31 becomes
  // 2/28.
  const struct {
    int32_t m, d;
    Pad pad;
    int32_t m2, d2;
    bool cue;
  } cases[] = {{4, 7, hold(kPadUp), 4, 7, false},      {4, 7, hold(kPadLeft), 4, 7, false},
               {3, 31, hold(kPadDown), 3, 31, false},  {3, 31, hold(kPadRight), 3, 31, false},
               {3, 15, hold(kPadR1), 3, 15, false},    {4, 20, hold(kPadL1), 4, 20, false},
               {5, 3, hold(kPadL1), 4, 7, true},       {1, 31, hold(kPadR1), 2, 28, true},
               {12, 10, hold(kPadR1), 1, 10, true},    {1, 10, hold(kPadL1), 12, 10, true},
               {4, 12, hold(kPadUp), 4, 7, true},      {4, 14, hold(kPadUp), 4, 7, true},
               {4, 20, hold(kPadUp), 4, 13, true},     {3, 28, hold(kPadDown), 3, 31, true},
               {3, 20, hold(kPadDown), 3, 27, true},   {5, 1, hold(kPadLeft), 4, 30, true},
               {4, 30, stick(kPadRight), 5, 1, true},  {4, 5, hold(kPadUp), 4, 7, true},
               {4, 5, hold(kPadLeft), 4, 5, false},    {4, 4, hold(kPadDown), 4, 11, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.m) + "/" + std::to_string(c.d));
    w()->month = c.m, w()->day = c.d;
    const Names drawn = frame(c.pad);
    EXPECT_EQ(w()->month * 100 + w()->day, c.m2 * 100 + c.d2);
    // The cue follows the change of date. The table also plants dates before 7 April: up brings
    // 4/5 forward to 4/7 with a cue, while left leaves it as it is, silently.
    EXPECT_EQ(only(drawn, "cue"), c.cue ? Names{"cue 0"} : Names{});
  }
}

// A dated-entry table and an invitation list planted in the game data.
void plant_dates() {
  // Matches the 12-byte layout of the game's dated entries: month, day, a 32-bit flag number, then
  // the name index and one more word. The tests that overwrite entries in place use offsets of 12
  // bytes, so the size must not change.
  struct Dated {
    int16_t month, day;
    int32_t flag;
    int16_t name, word;
  };
  auto* t = static_cast<Dated*>(sgtest::arena_calloc(8, sizeof(Dated), 0));
  t[0] = {5, 3, 0, 1, 0};      // always
  t[1] = {5, 9, 700, 2, 0};    // while flag 700 is set
  // Flag 701 is kept clear in the first checks, yet this entry still counts: name index 19 in
  // March is listed whatever its flag says. The following entry with index 18 shares the flag and
  // does depend on it.
  t[2] = {3, 20, 701, 19, 0};  // entry 19 in March: always
  t[3] = {3, 21, 701, 18, 0};
  // A month of 0 ends the table. The entry for 1 June behind it must not be found.
  t[4] = {0, 0, 0, 0, 0};
  t[5] = {6, 1, 0, 0, 0};  // after the end mark
  qz_guest_write32(kDatDatedEntryTableWord, qz_h2g(t));
  uint8_t* list = datGameData().dateList;
  // Each invitation is month, day and link, and a zero month ends the list, so 8 August must not
  // be found. The entries lie four bytes apart, which is why the copy below steps by 4 but writes
  // 3.
  const uint8_t inv[][3] = {{5, 20, 4}, {7, 7, 2}, {0, 0, 0}, {8, 8, 1}};
  for (int i = 0; i < 4; ++i) std::memcpy(list + 4 * i, inv[i], 3);
}

TEST_F(CampSystemTest, TheDayPredicateMarksDatedEntriesAndInvitations) {
  plant_dates();
  datSetFlag(700, 0), datSetFlag(701, 0);
  const struct {
    int32_t m, d, want;
  } cases[] = {{5, 3, 1}, {5, 9, 0}, {3, 20, 1}, {3, 21, 0}, {6, 1, 0}, {5, 20, 1}, {7, 7, 1}, {8, 8, 0}, {5, 4, 0}};
  // With both flags clear, this checks unconditional entries, entries waiting for a flag,
  // invitations, entries behind the end marks and a plain day. The lines after it set one flag at
  // a time and expect the matching day to turn on.
  for (const auto& c : cases) EXPECT_EQ(h_campIsSocialLinkAvailable(c.m, c.d), c.want) << c.m << "/" << c.d;
  datSetFlag(700, 1);
  EXPECT_EQ(h_campIsSocialLinkAvailable(5, 9), 1);
  datSetFlag(701, 1);
  EXPECT_EQ(h_campIsSocialLinkAvailable(3, 21), 1);
  datSetFlag(700, 0), datSetFlag(701, 0);
}

TEST_F(CampSystemTest, TheCalendarMarkersAppearOneAfterAnotherAndAtOnceAfterAMonthChange) {
  plant_dates();
  datGameData().dayCount = 40;  // 15 May: the 1st is a Friday
  open();
  w()->cursor = 0;
  frame(fresh(kPadCross));
  // The press only starts the opening; the page's slots are filled in the following frame, so they
  // are read after this one.
  frame();
  // May: the 3rd and the 20th; the 1st lies in column 5, so the 3rd in cell 7 and the 20th in cell 24.
  const MixTransition* p = page();
  // Cell 7 is column 0 of the second row, giving 327 and 103 + 44 = 147. Cell 24 is column 3 of
  // the fourth row, giving 327 + 3 * 41 = 450 and 103 + 3 * 44 = 235.
  EXPECT_EQ(n(p[21].to.x) + "," + n(p[21].to.y), "327,147");
  // Start and end frame in one number: frames 10 to 15 for the first marker, and 11 to 16 for the
  // second, one frame later each.
  EXPECT_EQ(p[21].startFrame * 100 + p[21].endFrame, 1015);
  EXPECT_EQ(n(p[22].to.x) + "," + n(p[22].to.y), "450,235");
  EXPECT_EQ(p[22].startFrame * 100 + p[22].endFrame, 1116);
  EXPECT_FALSE(p[23].active);
  EXPECT_EQ(p[14].from.x, 681.0f);  // the Saturday head comes in from 100 pixels right
  EXPECT_EQ(p[14].startFrame * 100 + p[14].endFrame, 2227);
  run_until(28);
  settle();
  EXPECT_EQ(p[22].counter, 16);  // the last opening marker had appeared before input was taken
  w()->day = 31;
  frame(hold(kPadR1));  // June: 31 becomes 30; no marked day
  EXPECT_EQ(w()->month * 100 + w()->day, 630);
  // June has no dated entry within the table, so the two markers left over from May must be
  // switched off and not stay at their old cells.
  EXPECT_FALSE(p[21].active || p[22].active);
  w()->month = 8, w()->day = 1;
  frame(hold(kPadL1));  // July: the 7th
  ASSERT_TRUE(p[21].active);
  // After a month change the marker runs from frame 1 to frame 1 and has already been stepped
  // once. It is fully visible in the same frame, without the staggered entrance of the opening.
  EXPECT_EQ(p[21].startFrame * 100 + p[21].endFrame, 101);
  EXPECT_EQ(p[21].counter, 1);
  EXPECT_EQ(p[21].fadeLevel, 0);
  EXPECT_FALSE(p[22].active);
}

// Choice 1 goes back to the menu with the cursor where it was; choice 0 sets the quitting flag and
// starts the fade. The answer is looked at only after the window has closed.
TEST_F(CampSystemTest, TheQuitQuestionReturnsOrFadesOutAndStopsTheGame) {
  open();
  w()->cursor = 5;
  EXPECT_EQ(only(frame(fresh(kPadCross)), "message"), (Names{"message 7"}));
  EXPECT_EQ(w()->state, 31);
  gChoice = 1;
  frame();
  EXPECT_EQ(w()->state, 31);  // the window is open
  gOpen = 0;
  EXPECT_TRUE(has(frame(), "release window"));
  EXPECT_EQ(w()->state, 3);
  EXPECT_EQ(w()->cursor, 5);
  EXPECT_EQ(datGetFlag(kCampFlagQuitting), 0);

  frame(fresh(kPadCross));
  // This must come after the press, since showing the message has just raised gOpen again.
  gOpen = 0, gChoice = 0;
  frame();
  EXPECT_EQ(w()->state, 32);
  frame();
  EXPECT_EQ(w()->state, 33);
  EXPECT_EQ(datGetFlag(kCampFlagQuitting), 1);
  // The fade counter runs from 0 to 10 and the alpha is 255 * counter / 10, cut to a whole number:
  // 1 gives 25, 5 gives 127, 10 gives 255. It then stays at 10.
  const int alphas[] = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229, 255, 255};
  for (int i = 0; i < 12; ++i) {
    const Names drawn = frame();
    char rect[64];
    std::snprintf(rect, sizeof rect, "rect z0 0F1F28%02X 0,0 640x448", alphas[i]);
    EXPECT_EQ(only(drawn, "rect"), Names{rect}) << i;
    // The stop calls first appear at i = 9, in the frame that draws alpha 229, and are repeated in
    // the frames after that. Earlier frames must not contain both.
    EXPECT_EQ(has(drawn, "calendar stop") && has(drawn, "field shutdown"), i >= 9) << i;
  }
  EXPECT_EQ(w()->quitFade, 10);
  datSetFlag(kCampFlagQuitting, 0);
}

TEST_F(CampSystemTest, TheDestroyReleasesWhatTheWorkHolds) {
  open();
  CampSystemWork* work = w();
  gOut.clear();
  end_task();
  // The order matters as much as the set of calls: the texture, the sprite sets and the message
  // handles go first, and the three files whose data the sets and handles were given are dropped
  // last.
  EXPECT_EQ(take(), (Names{"~texture " + std::to_string(kTex), "~A", "~B", "release 8", "release 12",
                           "drop camp/datMixraidHelp.bmd", "drop facility/msg_quest.bmd", "drop camp/camp_sys.pak"}));
  EXPECT_FALSE(alive(qz_h2g(task_)));
  (void)work;
}

// ---- The configuration page ----

TEST_F(CampSystemTest, TheConfigurationInputEditsCopiesAndTheExitRowSavesThem) {
  datSetFlag(387, 1), datSetFlag(388, 1), datSetFlag(390, 1);
  open();
  into_page(4);
  // The page edits copies of flags 387 to 393. With 387, 388 and 390 set, the copies at 0, 1 and 3
  // start as 1.
  EXPECT_EQ(std::vector<int32_t>(w()->values, w()->values + 7), (std::vector<int32_t>{1, 1, 0, 1, 0, 0, 0}));
  // Rows 0 to 6 are options and row 7 is the exit. Left switches an option on and right switches
  // it off; a press that changes nothing makes no sound. A value2 of -1 skips the value check,
  // which row 7 needs since it has no value.
  const struct {
    int32_t cursor;
    Pad pad;
    int32_t cursor2, value2;  // value of the row under the first cursor afterwards
    Names said;
  } cases[] = {{0, hold(kPadUp), 0, 1, {}},
               {0, fresh(kPadUp), 7, 1, {"cue 0"}},
               {7, hold(kPadDown), 7, -1, {}},
               {7, fresh(kPadDown), 0, -1, {"cue 0"}},
               {3, stick(kPadUp), 2, -1, {"cue 0"}},
               {0, fresh(kPadLeft), 0, 1, {}},                                   // already 1
               {0, fresh(kPadRight), 0, 0, {"cue 5"}},                           // off
               {0, fresh(kPadRight), 0, 0, {}},                                  // already 0
               {0, fresh(kPadLeft), 0, 1, {"cue 5", "rumble 10,150,10,0"}},      // on again, with a buzz
               {4, {0, 0, kPadLeft, 0}, 4, 1, {"cue 5"}},                        // analog left
               {3, fresh(kPadCross), 3, 1, {}},                                  // cross on an option
               {7, fresh(kPadLeft), 7, -1, {}}};
  // Values carry over from case to case, so the order counts: row 0 is switched off, pressed right
  // again to show that nothing happens, and then switched on.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cursor);
    w()->configCursor = c.cursor;
    const Names said = frame(c.pad);
    EXPECT_EQ(w()->configCursor, c.cursor2);
    if (c.value2 >= 0) {
      EXPECT_EQ(w()->values[c.cursor], c.value2);
    }
    Names cues;
    for (const std::string& s : said)
      if (s.rfind("cue", 0) == 0 || s.rfind("rumble", 0) == 0) cues.push_back(s);
    EXPECT_EQ(cues, c.said);
    EXPECT_EQ(w()->state, 8);
  }
  // Voices off: the dependent row keeps its value but is stored as 0.
  w()->values[1] = 0, w()->values[2] = 1, w()->values[6] = 1;
  // Row 2 can still be changed while row 1 is off; only the saving treats the two together.
  w()->configCursor = 2;
  frame(fresh(kPadRight));
  EXPECT_EQ(w()->values[2], 0);
  frame(fresh(kPadLeft));
  EXPECT_EQ(w()->values[2], 1);
  w()->values[0] = 0;
  w()->configCursor = 7;
  EXPECT_EQ(only(frame(fresh(kPadCross)), "cue"), Names{"cue 1"});
  EXPECT_EQ(w()->state, 9);
  // Traced from the copies: row 2 is 1 but row 1 is 0, so flag 389 is stored as 0. Row 3 is still
  // 1 from the start, row 4 was set by the analog case, and row 6 was planted above.
  const int32_t want[7] = {0, 0, 0, 1, 1, 0, 1};
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(datGetFlag(387 + i), want[i]) << i;
  EXPECT_EQ(qz_guest_read32(kKwlnKeepFlagsWord), 0u);  // the system page does not confirm
  // No settle is needed before the next page here, because the menu is already settled when the
  // configuration page closes.
  run_until(3);

  // Circle leaves without writing; reopening shows the stored flags.
  into_page(4);
  w()->values[3] = 0;
  frame(fresh(kPadCircle));
  EXPECT_EQ(datGetFlag(390), 1);
  run_until(3);
  settle();
  into_page(4);
  // The edited copy was thrown away with the circle press, and opening the page read the flags
  // afresh.
  EXPECT_EQ(w()->values[3], 1);
  for (int32_t flag = 387; flag <= 393; ++flag) datSetFlag(flag, 0);
}

TEST_F(CampSystemTest, SavingWithVibrationOffStopsTheVibration) {
  datSetFlag(387, 1);
  open();
  into_page(4);
  w()->values[0] = 0;
  w()->configCursor = 7;
  // Saving does more than store the flag: with option 0 off it also stops any vibration still
  // running.
  const Names said = frame(fresh(kPadCross));
  EXPECT_TRUE(has(said, "stop rumble"));
  EXPECT_EQ(datGetFlag(387), 0);
}

TEST_F(CampSystemTest, TheSettingsRowsTakeTheInputFirstWhenTheyAreListed) {
  gSettings = true;
  open();
  // Nonzero values are planted so that the reset of all four words during the opening can be seen.
  sJQCfg[0] = 5, sJQCfg[3] = 2;
  w()->cursor = 4;
  EXPECT_TRUE(has(frame(fresh(kPadCross)), "cue 1"));
  const Names opening = frame();
  EXPECT_EQ(only(opening, "settings"), Names{"settings begin"});
  EXPECT_EQ(opening.front(), "settings begin");  // before the menu's last drawing
  EXPECT_TRUE(has(opening, "menu 1 394,125 f0 c4 pic"));
  EXPECT_EQ(sJQCfg[0] | sJQCfg[1] | sJQCfg[2] | sJQCfg[3], 0);
  run_until(8);
  settle();
  // When the settings handler reports that it used the input, the page must not act on it too.
  // Cross on the exit row would otherwise save and leave; here the state stays at 8.
  gSettingsTakes = 1;
  w()->configCursor = 7;
  frame(fresh(kPadCross));
  EXPECT_EQ(w()->state, 8);  // taken by the settings rows
  EXPECT_EQ(datGetFlag(387), 0);
  gSettingsTakes = 0;
  frame(fresh(kPadCircle));
  // The end call comes in the frame after the circle press, matching the begin call, which came in
  // the frame after the cross.
  EXPECT_EQ(only(frame(), "settings"), Names{"settings end"});
  // Elements 3 to 6 and 99 are then the settings rows' drawing; 0 to 2 stay the page's own.
  auto* slot = static_cast<MixTransition*>(sgtest::arena_calloc(1, sizeof(MixTransition), 0));
  GuestAddress sets[2] = {kSets, kSets + 1};
  int32_t values[7] = {};
  // The slot comes zeroed from the arena, and the sprite recorder expects depth 100 from the
  // page's own elements.
  slot->depth = 100.0f;
  for (uint32_t e : {0u, 2u, 3u, 4u, 5u, 6u, 99u}) {
    gOut.clear();
    h_campSystemDrawConfigRecord(slot, sets, e, 0, values);
    EXPECT_EQ(has(take(), "settings row " + std::to_string(e)), e >= 3) << e;
  }
  gSettings = false;
}

// The title menu's configuration task, from its creation to its end.
TEST_F(CampSystemTest, TheConfigurationTaskLoadsRunsAndConfirmsTheOptions) {
  // A set-up task whose work is still zeroed, so it counts as not finished. The configuration task
  // must wait for it in two steps: until the task is published, and until its state says done.
  KwlnTask* setup = kwlnTaskCreate(nullptr, "H_CampSprSetupFile", kCampSprSetupPriority, task_test::logging_update,
                                   nullptr, sgtest::arena_calloc(1, sizeof(CampSprSetupWork), 0));
  gSpr = qz_h2g(setup);
  task_ = h_campSystemCreateConfigMenuDrawTask(root_);
  ASSERT_NE(task_, nullptr);
  EXPECT_EQ(take(), (Names{"spr setup H_ConfigMenuDraw 1"}));
  EXPECT_EQ(w()->sprSetupTask, gSpr);
  // While waiting, the task already draws its backdrop, at alpha 0.
  EXPECT_EQ(frame(), (Names{"rect z100 72B5FF00 0,20 640x410"}));  // no set-up task published yet
  qz_guest_write32(kCampSprSetupTask, gSpr);
  frame();
  EXPECT_EQ(w()->state, 0);  // its archive is not loaded
  static_cast<CampSprSetupWork*>(kwlnTaskGetWorkData(setup))->state = kCampSetupDone;
  EXPECT_EQ(only(frame(), "load"), (Names{"load camp/status/i_camp_hum_blue.tmx"}));
  gFiles = gPicture = gSetsReady = true;
  run_until(6);
  frame();
  EXPECT_EQ(w()->state, 7);
  frame();
  EXPECT_EQ(w()->state, 8);
  // The backdrop rises by one step of ten per frame once state 8 is reached, with the same
  // rounding down as the quit fade: step 3 gives 76.
  const int rising[] = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229, 255, 255};
  for (int a : rising) {
    char rect[48];
    std::snprintf(rect, sizeof rect, "rect z100 72B5FF%02X 0,20 640x410", a);
    EXPECT_EQ(only(frame(), "rect"), Names{rect});
  }
  EXPECT_EQ(w()->backdrop, 10);
  ASSERT_EQ(w()->settled, 1);
  datSetFlag(392, 0);
  w()->configCursor = 5;
  frame(fresh(kPadLeft));
  w()->configCursor = 7;
  frame(fresh(kPadCross));
  EXPECT_EQ(datGetFlag(392), 1);
  // Here the exit row also sets the word that makes the next new game keep the options. The same
  // row inside the system page leaves that word at 0.
  EXPECT_EQ(qz_guest_read32(kKwlnKeepFlagsWord), 1u);
  EXPECT_EQ(w()->state, 9);
  frame();
  EXPECT_EQ(w()->state, 10);
  const Names falling = frame();
  EXPECT_EQ(only(falling, "rect"), (Names{"rect z100 72B5FFFF 0,20 640x410"}));
  // Drawing comes before the step down: the first falling frame still shows full alpha and leaves
  // the counter at 9.
  EXPECT_EQ(w()->backdrop, 9);
  int frames = 1;
  while (alive(qz_h2g(task_)) && frames < 20) frame(), ++frames;
  EXPECT_FALSE(alive(qz_h2g(task_)));
  // The falling frame above counts as the first, hence the start at 1. Ten frames take the counter
  // from 10 down to 0, and the task is gone after the last.
  EXPECT_EQ(frames, 10);
  kwlnTaskDestroy(setup);
  // The next new game keeps the saved options, once.
  datAllocHeroEquipmentBag();  // the reset clears the bag
  // The first reset finds the keep word at 1, leaves the options alone and clears the word. The
  // second one then restores the defaults, which clears 392 and sets 387.
  kwlnInitGameData();
  EXPECT_EQ(datGetFlag(392), 1);
  EXPECT_EQ(qz_guest_read32(kKwlnKeepFlagsWord), 0u);
  kwlnInitGameData();
  EXPECT_EQ(datGetFlag(392), 0);
  EXPECT_EQ(datGetFlag(387), 1);  // the defaults
}

TEST_F(CampSystemTest, TheConfigurationDrawerPlacesEachElement) {
  // The last case below depends on the console's truncating float arithmetic, so its mode is
  // switched on for the whole test.
  QzpcEeFloatModeScope float_mode;
  auto* slot = static_cast<MixTransition*>(sgtest::arena_calloc(1, sizeof(MixTransition), 0));
  GuestAddress sets[2] = {kSets, kSets + 1};
  // Alternating values let each kind of row mark show up in one drawing. Option 1 being 0 also
  // brings out the special treatment of row 2, which depends on it.
  int32_t values[7] = {1, 0, 1, 0, 1, 0, 1};
  slot->depth = 100.0f, slot->fadeLevel = 7;
  auto draw = [&](uint32_t element, float x, float y, int32_t cursor) {
    slot->pos = {x, y};
    gOut.clear();
    h_campSystemDrawConfigRecord(slot, sets, element, cursor, values);
    return take();
  };
  EXPECT_EQ(draw(0, 21, 215, 0), (Names{"A 30 21,215 f7 turned"}));
  EXPECT_EQ(draw(1, 51, 262, 0), (Names{"A 20 51,262 f7 turned"}));
  // The cursor bar is placed 33 pixels lower per row: 92 + 4 * 33 = 224.
  EXPECT_EQ(draw(3, 87, 92, 4), (Names{"A 153 87,224 f7"}));
  // Row 2 at y 158 gets frame 155 instead of 154 because option 1 is off. In the element checked
  // next the same row has no mark at all.
  EXPECT_EQ(draw(4, 388, 92, 0), (Names{"A 154 388,92 f7", "A 154 388,125 f7", "A 155 388,158 f7", "A 154 388,191 f7",
                                        "A 154 388,224 f7", "A 154 388,257 f7", "A 154 388,290 f7"}));
  // An option that is on is marked at x 388, one that is off 44 pixels further right at 432. The
  // line at y 323 is the exit row, lit because the cursor is on 7.
  EXPECT_EQ(draw(5, 388, 92, 7), (Names{"A 156 388,92 f7", "A 157 432,125 f7", "A 157 432,191 f7", "A 156 388,224 f7",
                                        "A 157 432,257 f7", "A 156 388,290 f7", "A 166 388,323 f7"}));
  const Names labels = draw(6, 95, 93, 5);
  EXPECT_EQ(labels, (Names{"A 135 95,93 f7", "A 136 95,126 f7", "A 137 95,159 f7", "A 138 95,192 f7", "A 139 95,225 f7",
                           "A 149 95,258 f7", "A 150 230,258 f7", "A 142 95,291 f7", "A 143 95,324 f7"}));
  EXPECT_EQ(draw(99, 392, 385, 7), (Names{"B 0 392,385 f7", "B 13 408,385 f7", "B 22 47,385 f7", "R12 0 494,415 f7",
                                          "R12 1 561,415 f7"}));
  EXPECT_EQ(draw(7, 0, 0, 0), Names{});
  EXPECT_EQ(draw(98, 0, 0, 0), Names{});
  EXPECT_EQ(draw(2, 87, 92, 0).size(), 16u);

  // Mid-slide, the right-hand backings are formed as (x + 379) - 87 in the console's arithmetic:
  // with x = 0.1f (0x3DCCCCCD), x + 379 truncates to 379 + 3276 / 32768 and the result is
  // 0x43920CCC, where a rounded x + 292 would give 0x43920CCD.
  struct Captured {
    float x = 0;
    int n = 0;
  };
  // The service table holds plain function pointers, so the lambda below cannot capture anything;
  // a static is how it passes its result out. It is reset on the next line because it would
  // otherwise keep its count if the test ran twice.
  static Captured cap;
  cap = Captured{};
  CampSystemServices capture = kStandIns;
  capture.sprite = [](GuestAddress, int32_t, float x, float, int32_t, float) {
    // The second sprite of this element is the right-hand backing of the first row, whose x is the
    // value in question.
    if (++cap.n == 2) cap.x = x;
  };
  h_campUseSystemServices(&capture);
  slot->pos = {0.1f, 92.0f};
  h_campSystemDrawConfigRecord(slot, sets, 2, 0, values);
  // The replacement table is a local, so the shared one must be back in place before this test
  // returns.
  h_campUseSystemServices(&kStandIns);
  // Compared as bits, because both candidate results would print as 292.1.
  EXPECT_EQ(qzpc_ee_bits(cap.x), 0x43920CCCu);
}

// ---- The menu's and the old documents' drawing ----

TEST_F(CampSystemTest, TheMenuDrawerDrawsEachElementAndScrollsThePicture) {
  auto* slot = static_cast<MixTransition*>(sgtest::arena_calloc(1, sizeof(MixTransition), 0));
  GuestAddress sets[2] = {kSets, kSets + 1};
  slot->depth = 100.0f, slot->fadeLevel = 9;
  auto draw = [&](int32_t element, float x, float y, int32_t cursor, void* picture = nullptr) {
    slot->pos = {x, y};
    gOut.clear();
    h_campSystemDrawMenuRecord(slot, sets, element, picture, cursor);
    return take();
  };
  void* picture = qz_g2h(kTex);
  slot->to = {47.0f, -14.0f};
  // Two copies of the picture are drawn 1000 pixels apart, at -14 and 986, each 50 pixels left of
  // the slot. Alpha F6 is 246, which is 255 less the fade of 9.
  EXPECT_EQ(draw(0, 47, -14, 0, picture),
            (Names{"quad z100 FFFFFFF6 -3,-14 460x921 t" + std::to_string(kTex),
                   "quad z100 FFFFFFF6 -3,986 460x921 t" + std::to_string(kTex)}));
  EXPECT_EQ(slot->to.y, -15.0f);  // one pixel up a frame
  slot->to.y = -1000.0f;
  draw(0, 47, -14, 0, picture);
  // From -1000 one more step gives -1001, which is past the limit and becomes -1. The second copy
  // would have been at that same height, so the scrolling shows no jump.
  EXPECT_EQ(slot->to.y, -1.0f);  // below -1000 it comes back by 1000
  EXPECT_EQ(draw(1, 394, 125, 0), (Names{"A 14 394,125 f9", "A 14 394,158 f9", "A 14 394,191 f9", "A 14 394,224 f9",
                                         "A 14 394,257 f9", "A 14 394,290 f9"}));
  EXPECT_EQ(draw(2, 590, 157, 1), (Names{"A 13 590,157 f9"}));
  // Labels use frame 6 + entry, and the entry under the cursor uses its plain number: cursor 2
  // turns frame 8 into 2, and cursor 5 below turns 11 into 5.
  EXPECT_EQ(draw(3, 402, 126, 2), (Names{"A 6 402,126 f9", "A 7 402,159 f9", "A 2 402,192 f9", "A 9 402,225 f9",
                                         "A 10 402,258 f9", "A 11 402,291 f9"}));
  datSetScenarioMode(1);  // entries 0 to 3 greyed unless under the cursor
  EXPECT_EQ(draw(3, 402, 126, 5), (Names{"A 6 402,126 f128 x9", "A 7 402,159 f128 x9", "A 8 402,192 f128 x9",
                                         "A 9 402,225 f128 x9", "A 10 402,258 f9", "A 5 402,291 f9"}));
  datSetScenarioMode(0);
  // The turned pieces are drawn 200 pixels below their slot, so 15 becomes 215 and 124 becomes
  // 324.
  EXPECT_EQ(draw(4, 321, 15, 0), (Names{"A 25 321,215 f9 turned"}));
  EXPECT_EQ(draw(5, 355, 124, 0), (Names{"A 15 355,324 f9 turned"}));
  EXPECT_EQ(draw(6, 47, 385, 3), (Names{"B 5 47,385 f9"}));
  EXPECT_EQ(draw(7, 392, 385, 0), (Names{"B 0 392,385 f9", "B 1 408,385 f9", "R12 0 494,415 f9", "R12 1 561,415 f9"}));
  EXPECT_EQ(draw(8, 0, 0, 0), Names{});
}

TEST_F(CampSystemTest, TheOldDocumentDrawerShowsTheWindowTheSelectedTextAndTheThumb) {
  // Twelve documents' texts "Dd.l" in a planted table of seven text addresses per document.
  auto* table = static_cast<uint32_t*>(sgtest::arena_calloc(64 * 7, 4, 0));
  auto* texts = static_cast<char*>(sgtest::arena_calloc(64 * 7, 8, 0));
  for (int d = 0; d < 64; ++d)
    for (int l = 0; l < 7; ++l) {
      char* t = texts + 8 * (7 * d + l);
      std::snprintf(t, 8, "D%d.%d", d, l);
      table[7 * d + l] = qz_h2g(t);
    }
  gDocumentTable = qz_h2g(table);
  auto* slot = static_cast<MixTransition*>(sgtest::arena_calloc(1, sizeof(MixTransition), 0));
  GuestAddress sets[2] = {kSets, kSets + 1};
  int32_t docs[64];
  // The list runs backwards from 50, so a drawer that used the row number instead of the document
  // number would show the wrong text.
  for (int i = 0; i < 64; ++i) docs[i] = 50 - i;
  slot->depth = 100.0f, slot->fadeLevel = 0;
  auto draw = [&](int32_t element, float x, float y, int32_t count, int32_t top, int32_t row) {
    slot->pos = {x, y};
    gOut.clear();
    h_campSystemDrawOldDocumentRecord(slot, sets, element, docs, count, top, row);
    return take();
  };
  EXPECT_EQ(draw(0, 21, 66, 3, 0, 0), (Names{"A 27 21,66 f0"}));
  // The plate keeps the fraction, 36.7 + 236 = 272.7, while the text's x is cut to 36. Row 2 holds
  // document 50 - 2 = 48.
  EXPECT_EQ(draw(1, 36.7f, 96, 3, 0, 2), (Names{"A 40 272.7,87 f0", "text D48.0 36,98 s6 w118 a255"}));
  EXPECT_EQ(draw(1, 36, 96, 3, 0, 3), (Names{"A 40 272,87 f0"}));  // below the list: no title
  // Top 2 and row 1 select list entry 3, which is document 47. Its six lines stand 24 pixels
  // apart.
  const Names body = draw(2, 33, 134, 12, 2, 1);
  EXPECT_EQ(body, (Names{"text D47.1 33,130 s10 w120 a255", "text D47.2 33,154 s10 w120 a255",
                         "text D47.3 33,178 s10 w120 a255", "text D47.4 33,202 s10 w120 a255",
                         "text D47.5 33,226 s10 w120 a255", "text D47.6 33,250 s10 w120 a255"}));
  EXPECT_EQ(draw(2, 33, 134, 0, 0, 0), Names{});
  EXPECT_EQ(draw(3, 305, 341, 0, 0, 0), (Names{"A 17 305,341 f0 turned"}));
  const Names plates = draw(4, 599, 87, 0, 0, 0);
  // Eight row plates, 35 pixels apart from y 87, and the cursor mark as the ninth line. The plates
  // are drawn even for an empty list.
  ASSERT_EQ(plates.size(), 9u);
  EXPECT_EQ(plates[7], "A 41 341,332 f0");
  EXPECT_EQ(plates[8], "A 32 599,87 f0");  // the cursor mark on the first row of an empty list
  EXPECT_EQ(draw(4, 599, 87, 12, 0, 3).back(), "A 32 599,192 f0");
  const Names titles = draw(5, 355, 95, 5, 0, 1);
  EXPECT_EQ(titles, (Names{"text D50.0 355,98 s10 w120 a255", "text D49.0 355,133 s6 w120 a255",
                           "text D48.0 355,168 s10 w120 a255", "text D47.0 355,203 s10 w120 a255",
                           "text D46.0 355,238 s10 w120 a255"}));
  // Of 20 documents the last eight are shown from top 12, so the drawing stops at the window's
  // end.
  EXPECT_EQ(draw(5, 355, 95, 20, 12, 0).size(), 8u);
  const struct {
    int32_t n, t;
    const char* thumb;
  } thumbs[] = {{0, 0, "A 34 612,266 f0"}, {8, 0, "A 34 612,266 f0"}, {12, 0, "A 34 612,266 f0"},
                {12, 1, "A 34 612,282 f0"}, {12, 4, "A 34 612,330 f0"}, {72, 64, "A 34 612,330 f0"}};
  for (const auto& c : thumbs) EXPECT_EQ(draw(6, 612, 262, c.n, c.t, 0), (Names{"A 33 612,262 f0", c.thumb})) << c.n;
  EXPECT_EQ(draw(99, 31, 385, 0, 0, 0), (Names{"B 0 31,385 f0", "B 12 47,385 f0", "R12 1 561,415 f0"}));
  EXPECT_EQ(draw(7, 0, 0, 0, 0, 0), Names{});
  gDocumentTable = 0;
}

// ---- The fusion-spell, request and calendar pages' drawing ----

// A drawer's slot at a place with a fade; the shared digit sets in slots 1 and 2.
class CampSystemPageDrawTest : public CampSystemTest {
 protected:
  void SetUp() override {
    CampSystemTest::SetUp();
    slot_ = static_cast<MixTransition*>(sgtest::arena_calloc(1, sizeof(MixTransition), 0));
    slot_->depth = 100.0f;
    // Planted after the base fixture's set-up and printed as S1 and S2, so the lit digits of one
    // set can be told from the plain digits of the other. TearDown clears the words again.
    for (int32_t i = 1; i <= 2; ++i) qz_guest_write32(kCampSharedSprSets + 4 * i, 0x900 + i);
  }
  void TearDown() override {
    for (int32_t i = 1; i <= 2; ++i) qz_guest_write32(kCampSharedSprSets + 4 * i, 0);
    CampSystemTest::TearDown();
  }
  // Drawers read position and fade from the slot, so this must be called before each direct call
  // to one.
  void place(float x, float y, int32_t fade) { slot_->pos = {x, y}, slot_->fadeLevel = fade; }
  MixTransition* slot_ = nullptr;
  GuestAddress sets_[2] = {kSets, kSets + 1};
};

TEST_F(CampSystemPageDrawTest, TheFusionSpellPageShowsDiscoveredSpellsAndPlaceholders) {
  QzpcEeFloatModeScope float_mode;
  // A spell counts as discovered when flag 5072 plus its entry number is set; entry 13 is flag
  // 5085 and entry 11 is 5083.
  for (int32_t e = 0; e < 18; ++e) datSetFlag(5072 + e, 0);
  // Some names come from game data that this test does not fix, so those lines are compared only
  // from the position onwards.
  auto ends = [](const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  auto draw = [&](int32_t element, float x, float y, int32_t t, int32_t r) {
    place(x, y, 7);
    gOut.clear();
    h_campSystemDrawFusionSpellRecord(slot_, sets_, element, t, r);
    return take();
  };
  // Nothing discovered: placeholder rows (frame 21 under the cursor), the box's two placeholders, no help.
  Names rows;
  // An undiscovered row draws one sprite, 35 pixels below the previous one, with a different frame
  // under the cursor.
  for (int32_t i = 0; i < 8; ++i) rows.push_back("A " + std::to_string(i == 2 ? 21 : 28) + " 451," + std::to_string(101 + 35 * i) + " f7");
  EXPECT_EQ(draw(6, 352, 86, 0, 2), rows);
  EXPECT_EQ(draw(1, 33, 90, 0, 0),
            (Names{"A 42 23,120 f7", "A 42 23,149 f7", "A 40 272,90 f7", "A 28 127,130 f7", "A 28 127,158 f7"}));
  EXPECT_EQ(draw(2, 33, 187, 0, 0), Names{});
  // Entry 13 discovered (flag 5085) and selected at top 10, row 3: its plate, name, Semblans and help.
  datSetFlag(5085, 1);
  // The name is read the same way as the page would show it, and a null name counts as empty so
  // that the string can be built.
  const std::string spell = datCalcGetSkillName(285) ? datCalcGetSkillName(285) : "";
  const Names list = draw(6, 352, 86, 10, 3);
  // Seven placeholders of one line each and the discovered row's plate and name make nine lines.
  // The rows above it hold one line each, so row 3's plate is at index 3.
  ASSERT_EQ(list.size(), 9u);
  EXPECT_EQ(list[3], "R0 31 352,192 f7 rgb255,190,95");
  EXPECT_EQ(list[4], "ptext " + spell + " 387,203 z100 s6 1 fl16 a248");
  EXPECT_EQ(list[2], "A 28 451,171 f7");
  datSetFlag(5083, 1);  // entry 11, row 1, not under the cursor
  // Entry 11 sits in row 1, so its plate is at index 1 and its name at 2. Its plate and text style
  // are the ones for a row without the cursor.
  const Names two = draw(6, 352, 86, 10, 3);
  EXPECT_EQ(two[1], "R0 30 352,122 f7 rgb32,67,120");
  EXPECT_TRUE(ends(two[2], " 387,133 z100 s10 1 fl16 a248")) << two[2];
  const Names box = draw(1, 33, 90, 10, 3);
  ASSERT_EQ(box.size(), 7u);
  EXPECT_EQ(box[3], "R0 31 33,90 f7");
  EXPECT_EQ(box[4], "ptext " + spell + " 68,101 z100 s6 1 fl16 a248");
  EXPECT_TRUE(ends(box[5], " 68,128 z100 s10 1 fl16 a248")) << box[5];
  EXPECT_TRUE(ends(box[6], " 68,157 z100 s10 1 fl16 a248")) << box[6];
  // Positions lose their fraction on the way to the help text: 33.6 becomes 33 and 187.2 becomes
  // 187. The record is top 10 + row 3 = 13, and alpha 248 is 255 - 7.
  EXPECT_EQ(draw(2, 33.6f, 187.2f, 10, 3), (Names{"help 33,187 z100 s10 1 k8 r13 a248"}));
  // The ornaments turned, the plates with the thumb at (64 t) div 10, the cursor mark, the footer.
  EXPECT_EQ(draw(3, 308, 368, 0, 0), (Names{"A 18 308,368 f7 turned", "A 168 308,133 f7 turned"}));
  for (const auto& [t, y] : {std::pair{0, 266}, {1, 272}, {10, 330}}) {
    // At top 1 the thumb's way is 64 / 10 = 6, rounded down, so it stands at 266 + 6 = 272; top 10
    // gives the full 64.
    const Names plates = draw(4, 341, 87, t, 0);
    ASSERT_EQ(plates.size(), 10u);
    EXPECT_EQ(plates[7], "A 41 341,332 f7");
    EXPECT_EQ(plates[8], "A 33 612,262 f7");
    EXPECT_EQ(plates[9], "A 34 612," + std::to_string(y) + " f7") << t;
  }
  EXPECT_EQ(draw(5, 599, 87, 0, 5), (Names{"A 32 599,262 f7"}));
  EXPECT_EQ(draw(99, 31, 385, 0, 0), (Names{"B 0 31,385 f7", "B 11 47,385 f7", "R12 1 561,415 f7"}));
  EXPECT_EQ(draw(7, 0, 0, 0, 0), Names{});
  datSetFlag(5083, 0), datSetFlag(5085, 0);
}

TEST_F(CampSystemPageDrawTest, TheRequestPageShowsRowsDeadlinesAndTheRewardLine) {
  QzpcEeFloatModeScope float_mode;
  // The game state's three request slots (-1 free).
  auto slot = [](int32_t i, int16_t id) {
    // The slots are kept as raw bytes in the game data, so a slot is built here and copied in at
    // its offset.
    DatRequestSlot s{id, 0};
    std::memcpy(datGameData().requestSlots + sizeof s * static_cast<size_t>(i), &s, sizeof s);
  };
  auto* table = static_cast<FclRequest*>(sgtest::arena_calloc(8, sizeof(FclRequest), 0));
  qz_guest_write32(kFclRequestTableWord, qz_h2g(table));
  // Request 5: number 42, deadline 12/25, rating 2, 1500 in money; request 6: number 7, no deadline.
  table[5].listNumber = 42, table[5].endWord = (12 << 6) | 25, table[5].difficulty = 2;
  table[5].weekdays = table[6].weekdays = 0x7F;  // available every day; request 7 on none
  table[5].rewardKind = 3;
  const int32_t money = 1500;
  std::memcpy(&table[5].rewardTarget, &money, sizeof money);
  table[6].listNumber = 7, table[6].endWord = 0, table[6].difficulty = 5;
  table[7].listNumber = 123, table[7].endWord = (3 << 6) | 5, table[7].rewardKind = 9;
  slot(0, 5);
  slot(1, 6);
  slot(2, -1);
  auto draw = [&](uint32_t element, float x, float y, int32_t fade, int32_t c) {
    place(x, y, fade);
    gOut.clear();
    h_campSystemDrawQuestRecord(slot_, sets_, element, c);
    return take();
  };
  // The expected rows hold only while request 5 counts as available, so this is checked first and
  // a failure points at the table instead of the drawing.
  ASSERT_EQ(fclShopGetRequestState(5), 1);
  // Cursor on the free slot 2: rows 0 and 1 in dimmed plain digits (fade 102 at fade 0), row 2 the
  // selected empty mark.
  const Names rows = draw(8, 60, 108, 0, 2);
  // A digit's frame is 11 plus the digit: 12 13 and 13 16 around the separator read 12/25, and 15
  // 13 reads 42. Number 7 has one digit and starts at x 74 instead of 67, which keeps it centred.
  // Request 6 shows frame 167 where a deadline would stand.
  EXPECT_EQ(rows, (Names{"S2 12 544,108 f102", "S2 13 560,108 f102", "A 35 575,108 f0", "S2 13 586,108 f102",
                         "S2 16 602,108 f102", "S2 15 67,108 f102", "S2 13 83,108 f102",
                         "title 120,97 z100 s10 1 q5 a255", "A 167 540,136 f0", "S2 18 74,143 f102",
                         "title 120,132 z100 s10 1 q6 a255", "A 164 384,179 f0"}));
  // The cursor on slot 0: bright tinted digits, the tinted separator, the lit title.
  const Names lit = draw(8, 60, 108, 0, 0);
  EXPECT_EQ(lit[0], "S1 12 544,108 f0 rgb255,190,95");
  EXPECT_EQ(lit[2], "A 36 575,108 f0 rgb255,190,95");
  EXPECT_EQ(lit[7], "title 120,97 z100 s6 1 q5 a255");
  EXPECT_EQ(lit.back(), "A 29 384,179 f0");
  // Request 123 in slot 0, no longer available: frame 163 in place of its deadline, three digits.
  slot(0, 7);
  // Request 7 has no weekday set, so it counts as unavailable even though it holds a deadline.
  ASSERT_EQ(fclShopGetRequestState(7), 2);
  const Names third = draw(8, 60, 108, 0, 1);
  ASSERT_GE(third.size(), 5u);
  // Number 123 takes three digits and starts at x 60, seven pixels further left than a two-digit
  // number.
  EXPECT_EQ(Names(third.begin(), third.begin() + 5),
            (Names{"A 163 540,101 f0", "S2 12 60,108 f102", "S2 13 76,108 f102", "S2 14 92,108 f102",
                   "title 120,97 z100 s10 1 q7 a255"}));
  slot(0, 5);
  // The reward line: money right-aligned in seven characters, frame 53 three pixels after it, two
  // of five marks lit.
  gTextWidth = 40;
  // The reported width of 40 places the sprite behind the amount: 119 + 40 + 3 = 162. The rating
  // of 2 lights the first two of five marks, which stand 23 pixels apart.
  EXPECT_EQ(draw(13, 119, 333, 0, 0),
            (Names{"number [   1500] 119,346 z100 a255 font3 fl8", "A 53 162,340 f0", "A 161 499,340 f0",
                   "A 161 522,340 f0", "A 162 545,340 f0", "A 162 568,340 f0", "A 162 591,340 f0"}));
  gTextWidth = 0;
  // A free slot: five unlit marks and nothing else; an unknown reward kind: only the marks.
  EXPECT_EQ(draw(13, 119, 333, 0, 2).size(), 5u);
  EXPECT_EQ(only(draw(13, 119, 333, 0, 2), "A 161"), Names{});
  // Request 7 has reward kind 9, which the reward line does not draw, so again only the five marks
  // remain.
  slot(2, 7);
  EXPECT_EQ(draw(13, 119, 333, 0, 2).size(), 5u);
  // The description of the request under the cursor only.
  EXPECT_EQ(draw(10, 65, 256, 7, 0), (Names{"detail 65,251 z100 s10 1 q5 a248"}));
  slot(2, -1);
  // Slot 2 is free again, so there is no description to ask for.
  EXPECT_EQ(draw(10, 65, 256, 7, 2), Names{});
  // The fixed pieces.
  EXPECT_EQ(draw(0, 22, 198, 0, 0), (Names{"A 19 22,198 f0 turned"}));
  EXPECT_EQ(draw(5, 553, 41, 0, 0), (Names{"A 48 553,41 f0"}));
  EXPECT_EQ(draw(7, 51, 93, 0, 1), (Names{"A 37 51,128 f0", "A 38 108,128 f0", "A 39 534,128 f0"}));
  EXPECT_EQ(draw(12, 59, 340, 0, 0), (Names{"A 50 59,340 f0", "A 160 424,340 f0"}));
  EXPECT_EQ(draw(99, 31, 385, 0, 0), (Names{"B 0 31,385 f0", "B 10 47,385 f0", "R12 1 561,415 f0"}));
  EXPECT_EQ(draw(6, 50, 93, 0, 0).size(), 12u);
  EXPECT_EQ(draw(14, 0, 0, 0, 0), Names{});
  datClearRequestSlots();
  // The table lives in the arena, so its address is removed together with the slots that refer to
  // it.
  qz_guest_write32(kFclRequestTableWord, 0);
}

TEST_F(CampSystemPageDrawTest, TheCalendarPageLaysOutTheMonthItsDaysAndTheSelectedDay) {
  QzpcEeFloatModeScope float_mode;
  auto draw = [&](uint32_t element, float x, float y, int32_t m, int32_t b) {
    place(x, y, 0);
    gOut.clear();
    h_campSystemDrawCalendarRecord(slot_, sets_, element, m, b);
    return take();
  };
  // The expected line for cell j of the month grid, with seven cells per row, each 41 wide and 44
  // high. A day's cell is the weekday of the first, counted from Sunday as 0, plus the day less
  // one.
  auto cell = [](int32_t frame, int32_t j, int32_t dx = 0, int32_t dy = 0) {
    return "A " + std::to_string(frame) + " " + std::to_string(327 + 41 * (j % 7) + dx) + "," +
           std::to_string(103 + 44 * (j / 7) + dy) + " f0";
  };
  // April: 1 April is a Wednesday (cell 3), 30 days, the closing line at cell 33; August starts on
  // a Saturday and uses all six weeks.
  for (const auto& [m, first, length] : {std::tuple{4, 3, 30}, {8, 6, 31}, {2, 1, 28}}) {
    Names want;
    for (int32_t j = first; j < first + length; ++j) want.push_back(cell(89, j));
    // The closing line stands in the cell after the last day, one pixel up and left: 3 + 30 = 33
    // for April. August starts in cell 6 and ends before cell 37, which lies in the sixth week.
    want.push_back(cell(86, first + length, -1, -1));
    EXPECT_EQ(draw(16, 327, 103, m, 1), want) << m;
  }
  // The selected-day mark, and today's mark only in the current month.
  EXPECT_EQ(draw(18, 327, 103, 4, 7), (Names{cell(73, 9)}));
  const int32_t today_m = clndGetCurrentMonth(), today_d = clndGetCurrentDay();
  // Picks a month that cannot be the current one, whatever date the calendar reports.
  const int32_t other = today_m == 4 ? 5 : 4;
  EXPECT_EQ(draw(17, 327, 103, other, 1), Names{});
  const int32_t w = clndGetWeekDay(clndGetDaysSinceStartFromDate(today_m, 1));
  EXPECT_EQ(draw(17, 327, 103, today_m, 1), (Names{cell(90, w + today_d - 1)}));
  // Year and month: "2010" from January to March, "2009" after; the month right-aligned.
  EXPECT_EQ(draw(6, 394, 51, 2, 1),
            (Names{"A 126 459,50 f0 rgb220,243,255", "A 124 476,50 f0 rgb220,243,255", "A 125 493,50 f0 rgb220,243,255",
                   "A 124 510,50 f0 rgb220,243,255", "A 76 434,48 f0", "A 126 411,50 f0"}));
  const Names nov = draw(6, 394, 51, 11, 1);
  ASSERT_EQ(nov.size(), 7u);
  EXPECT_EQ(nov[2], "A 124 493,50 f0 rgb220,243,255");
  EXPECT_EQ(nov[3], "A 133 510,50 f0 rgb220,243,255");
  EXPECT_EQ(Names(nov.begin() + 5, nov.end()), (Names{"A 125 394,50 f0", "A 125 411,50 f0"}));
  // The selected date 7 April, a Tuesday: month in the right cell, day in the left one.
  EXPECT_EQ(draw(3, 36, 98, 4, 7), (Names{"A 57 278,87 f0", "S1 15 52,98 f0", "A 68 70,96 f0", "S1 18 88,98 f0",
                                          "A 66 129,96 f0", "A 60 140,96 f0", "A 67 164,96 f0"}));
  EXPECT_EQ(draw(3, 36, 98, 12, 25)[1], "S1 12 36,98 f0");
  // Day numbers: 5 April is a Sunday, 11 April a Saturday, 7 April (selected) a weekday.
  ASSERT_EQ(clndIsHolidayOrSundayAt(clndGetDaysSinceStartFromDate(4, 7)), 0);
  const Names days = draw(19, 336, 106, 4, 7);
  // Days 1 to 9 take one sprite and days 10 to 30 take two, which makes 9 + 42. Day 5 is therefore
  // at index 4, day 10 at 9 and 10, and day 11 at 11 and 12.
  ASSERT_EQ(days.size(), 9u + 2u * 21u);
  auto day = [&](int32_t frame, int32_t j, int32_t dx, const char* rgb) {
    return "A " + std::to_string(frame) + " " + std::to_string(336 + 41 * (j % 7) + dx) + "," +
           std::to_string(106 + 44 * (j / 7)) + " f0 rgb" + rgb;
  };
  EXPECT_EQ(days[4], day(96, 7, 16, "148,69,93"));
  EXPECT_EQ(days[6], day(98, 9, 16, "224,233,239"));
  EXPECT_EQ(days[5], day(97, 8, 16, "104,113,119"));
  EXPECT_EQ(days[11], day(92, 13, 0, "64,110,255"));  // days 1 to 9 take one sprite each, 10 two
  EXPECT_EQ(days[12], day(92, 13, 16, "64,110,255"));
  // The moon marks of April: none on its first four days (before the moon table).
  for (const std::string& mark : draw(20, 336, 116, 4, 1)) {
    // The cell is worked back out of the printed position. The search starts at 2 to skip the set
    // name and its blank, and so finds the blank in front of x. For x 418, (418 - 336) / 41 gives
    // column 2.
    const int32_t x = std::stoi(mark.substr(mark.find(' ', 2) + 1));
    const int32_t y = std::stoi(mark.substr(mark.find(',') + 1));
    const int32_t j = (x - 336) / 41 + 7 * ((y - 116) / 44);
    EXPECT_GE(j - 3 + 1, 5) << mark;
    const int32_t p = clndGetMoonPhase(clndGetDaysSinceStartFromDate(4, j - 3 + 1));
    EXPECT_TRUE(p == 6 || p == 14 || p == 22 || p == 29) << mark;
  }
  // The grid: six week lines at both edges and 42 empty cells.
  const Names grid = draw(15, 326, 102, 4, 1);
  // The last of the 42 cells is column 6 of row 5, at 327 + 246 = 573 and 103 + 220 = 323.
  ASSERT_EQ(grid.size(), 12u + 42u);
  EXPECT_EQ(grid[1], "A 86 613,102 f0");
  EXPECT_EQ(grid[12], "A 88 327,103 f0");
  EXPECT_EQ(grid.back(), "A 88 573,323 f0");
  // The weekday heads, the markers, the footer, and nothing for other numbers.
  EXPECT_EQ(draw(8, 335, 80, 4, 1), (Names{"A 84 335,80 f0"}));
  EXPECT_EQ(draw(14, 581, 80, 4, 1), (Names{"A 83 581,80 f0"}));
  EXPECT_EQ(draw(21, 450, 147, 4, 1), (Names{"A 87 450,147 f0"}));
  // The day markers run from element 21 to element 52, and 53 is the first number that draws
  // nothing.
  EXPECT_EQ(draw(52, 450, 147, 4, 1), (Names{"A 87 450,147 f0"}));
  EXPECT_EQ(draw(53, 450, 147, 4, 1), Names{});
  EXPECT_EQ(draw(99, 31, 385, 4, 1), (Names{"B 0 31,385 f0", "B 9 47,385 f0", "R12 1 561,415 f0"}));
  EXPECT_EQ(draw(0, 291, 324, 4, 1), (Names{"A 16 291,324 f0 turned"}));
  EXPECT_EQ(draw(5, 325, 50, 4, 1), (Names{"A 74 325,50 f0", "A 75 574,50 f0"}));
  // A month outside 1 to 12 (no date of the calendar) draws no grid, date or numbers rather than
  // reading outside the month lengths.
  for (uint32_t element : {3u, 6u, 16u, 17u, 18u, 19u, 20u}) {
    EXPECT_EQ(draw(element, 327, 103, 0, 1), Names{}) << element;
    EXPECT_EQ(draw(element, 327, 103, 13, 1), Names{}) << element;
  }
}

TEST_F(CampSystemPageDrawTest, TheSelectedDayListsItsDatedEntriesThenItsInvitations) {
  QzpcEeFloatModeScope float_mode;
  plant_dates();
  datSetFlag(700, 0), datSetFlag(701, 0);
  // The brackets in the format show in the log that names go through it. The five bytes include
  // the closing zero.
  std::memcpy(qz_g2h(0x7CB66C), "<%s>", 5);  // the game data's name format
  auto* names = static_cast<char*>(sgtest::arena_calloc(35, 32, 0));
  for (int32_t i = 0; i < 35; ++i) {
    std::snprintf(names + 32 * i, 32, "Entry%d", i);
    qz_guest_write32(kDatCalendarRecordWords + 4 * i, qz_h2g(names + 32 * i));
  }
  // A second dated entry on 5/20, which also has the invitation of link 4.
  auto* t = qz_guest_ptr<uint8_t>(qz_guest_read32(kDatDatedEntryTableWord));
  const int16_t extra[] = {5, 20, 0, 0, 7, 0};
  // Overwrites the table's end mark with a 12-byte entry, the two zeros in the middle being its
  // 32-bit flag. The next line zeroes the entry after it, which becomes the new end mark and also
  // removes the old June entry.
  std::memcpy(t + 12 * 4, extra, 12);
  std::memset(t + 12 * 5, 0, 12);
  auto draw = [&](int32_t m, int32_t b) {
    place(42, 125, 0);
    gOut.clear();
    h_campSystemDrawCalendarRecord(slot_, sets_, 4, m, b);
    return take();
  };
  // The link's short name comes from the game's own data and may be null, in which case the
  // expected line ends after the slash.
  const char* link4 = comuGetLinkShortName(4);
  const std::string meet = "Go out w/" + std::string(link4 ? link4 : "");
  EXPECT_EQ(draw(5, 3), (Names{"ptext <Entry1> 42,127 z0 s10 1 fl16 a255"}));
  EXPECT_EQ(draw(5, 9), Names{});  // its flag is clear
  EXPECT_EQ(draw(3, 20), (Names{"ptext <Entry19> 42,127 z0 s10 1 fl16 a255"}));  // March's entry 19 always
  EXPECT_EQ(draw(3, 21), Names{});
  EXPECT_EQ(draw(5, 20), (Names{"ptext <Entry7> 42,127 z0 s10 1 fl16 a255", "ptext " + meet + " 42,155 z0 s10 1 fl16 a255"}));
  datSetFlag(700, 1);
  EXPECT_EQ(draw(5, 9), (Names{"ptext <Entry2> 42,127 z0 s10 1 fl16 a255"}));
  // A name index outside the 35 names lists an empty name instead of reading past the table.
  const int16_t stray[] = {6, 2, 0, 0, 40, 0};
  std::memcpy(t + 12 * 4, stray, 12);
  // Planting a valid name at index 40 makes a read past the 35 names visible: it would show Entry0
  // between the brackets instead of nothing.
  qz_guest_write32(kDatCalendarRecordWords + 4 * 40, qz_h2g(names));  // the word past the table
  EXPECT_EQ(draw(6, 2), (Names{"ptext <> 42,127 z0 s10 1 fl16 a255"}));
  qz_guest_write32(kDatCalendarRecordWords + 4 * 40, 0);
  datSetFlag(700, 0);
  // The name words point into the arena, so they are cleared along with the format before the test
  // ends.
  for (int32_t i = 0; i < 35; ++i) qz_guest_write32(kDatCalendarRecordWords + 4 * i, 0);
  std::memset(qz_g2h(0x7CB66C), 0, 5);
}

}  // namespace
