// The social-link screen's list page and detail card: the row slots, the entrance's schedule, the
// scroll thumb, the backdrop's loop, the rows by rank and state, the card's entrance and slide, its
// frame, arcana card, persons, portrait, help texts and strip. Links, flags and the game-data
// tables are planted in guest memory; every draw is recorded by value through stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Presentation/camp_resources.h"
#include "camp_fixture.h"

using namespace camp_test;

namespace {

using Names = task_test::Names;
// Lines are kept in call order, and several tests rely on that order by indexing or by looking at
// the neighbouring line.
Names gOut;
bool gWide = false;
void out(const std::string& s) { gOut.push_back(s); }
// Swapping with an empty list also clears the log, so the next draw starts fresh without a
// separate clear.
Names take() {
  Names r;
  r.swap(gOut);
  return r;
}
// The match is on plain text at the start of the line, so "c6 2" would also pick up "c6 22". End
// the prefix with a space when the frame number must match exactly.
Names only(const Names& all, const std::string& prefix) {
  Names r;
  for (const std::string& s : all)
    if (s.rfind(prefix, 0) == 0) r.push_back(s);
  return r;
}
bool has(const Names& all, const std::string& line) { return std::find(all.begin(), all.end(), line) != all.end(); }
std::string n(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
// This undoes the addresses planted in SetUp: 0x900 + k becomes "ck", the two fonts "font1" and
// "font2", and resource word 13 "R13". Anything else gets a "?", so a draw from an unplanned set
// stands out.
std::string set_name(GuestAddress s) {
  if (s >= 0x900 && s < 0x900 + kCampComuSetCount) return "c" + std::to_string(s - 0x900);
  if (s == 0xF01 || s == 0xF02) return "font" + std::to_string(s - 0xF00);
  if (s == 0x80D) return "R13";
  return "?" + std::to_string(s);
}
// Fade runs opposite to alpha: 0 is fully shown and 255 is hidden. A row drawn with fade 95
// therefore has its text at alpha 160.
std::string at(GuestAddress set, int32_t frame, float x, float y, int32_t fade) {
  return set_name(set) + " " + std::to_string(frame) + " " + n(x) + "," + n(y) + " f" + std::to_string(fade);
}
void cd_sprite(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth) {
  out(at(set, frame, x, y, fade) + " d" + n(depth));
}
void cd_scaled(GuestAddress set, int32_t frame, float x, float y, int32_t fade, uint16_t sx, uint16_t sy, float depth) {
  out(at(set, frame, x, y, fade) + " d" + n(depth) + " s" + std::to_string(sx) + "," + std::to_string(sy));
}
void cd_dim(GuestAddress set, int32_t frame, float x, float y, int32_t fade, int32_t dim, float depth) {
  out(at(set, frame, x, y, fade) + " d" + n(depth) + " dim" + std::to_string(dim));
}
void cd_tint(GuestAddress set, int32_t frame, float x, float y, int32_t fade, int32_t r, int32_t g, int32_t b,
             float depth) {
  out(at(set, frame, x, y, fade) + " d" + n(depth) + " rgb" + std::to_string(r) + "," + std::to_string(g) + "," +
      std::to_string(b));
}
std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}
void cd_quad(float depth, uint32_t rgba, float x, float y, int32_t w, int32_t h, GuestAddress t) {
  out("quad " + n(x) + "," + n(y) + " " + std::to_string(w) + "x" + std::to_string(h) + " " + hex(rgba) + " t" +
      hex(t) + " d" + n(depth));
}
void cd_texel(int32_t mode, float depth, uint32_t rgba, float x, float y, float u, float v, int32_t w, int32_t h,
              GuestAddress t) {
  out("texel m" + std::to_string(mode) + " " + n(x) + "," + n(y) + " " + n(u) + "," + n(v) + " " + std::to_string(w) +
      "x" + std::to_string(h) + " " + hex(rgba) + " t" + hex(t) + " d" + n(depth));
}
// Arguments that are the same for each text are checked here instead of logged. Size and flags are
// folded into one number, 116 for size 1 with flags 16; only the colour's low byte, its alpha, may
// vary.
int32_t cd_text(float x, float y, float depth, uint32_t colour, int32_t style, int32_t size, const char* t,
                int32_t flags) {
  EXPECT_EQ(depth, 100.0f);
  EXPECT_EQ(size * 100 + flags, 116);
  EXPECT_EQ(colour >> 8, 0xFFFFFFu);
  out("text " + std::string(t) + " " + n(x) + "," + n(y) + " st" + std::to_string(style) + " a" +
      std::to_string(colour & 0xFF));
  return 0;
}
int32_t cd_text_spaced(float x, float y, float depth, uint32_t colour, int32_t style, int32_t size, const char* t,
                       int32_t flags, int32_t spacing) {
  EXPECT_EQ(depth, 100.0f);
  EXPECT_EQ(size * 100 + flags, 116);
  EXPECT_EQ(spacing, -1);
  EXPECT_EQ(colour >> 8, 0xFFFFFFu);
  out("spaced " + std::string(t) + " " + n(x) + "," + n(y) + " st" + std::to_string(style) + " a" +
      std::to_string(colour & 0xFF));
  return 0;
}
// The check folds three arguments into one number: size 1, style 10 and kind 7 give 1000 + 100 + 7
// = 1107.
int32_t cd_help(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t size, int32_t style, int32_t kind,
                int32_t value) {
  EXPECT_EQ(size * 1000 + style * 10 + kind, 1107);
  out("help " + std::to_string(x) + "," + std::to_string(y) + " d" + std::to_string(depth) + " a" +
      std::to_string(colour & 0xFF) + " v" + std::to_string(value));
  return 0;
}
// This makes the same check as cd_help, with the flags weighted by 100000 so that a nonzero value
// upsets the sum. The "profile" prefix keeps these lines apart from the "help" ones.
int32_t cd_help_flags(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t size, int32_t style, int32_t flags,
                      int32_t kind, int32_t value) {
  EXPECT_EQ(size * 1000 + style * 10 + kind + flags * 100000, 1107);
  out("profile " + std::to_string(x) + "," + std::to_string(y) + " d" + std::to_string(depth) + " a" +
      std::to_string(colour & 0xFF) + " v" + std::to_string(value));
  return 0;
}
int cd_wide() { return gWide; }
// The strings are static so that the returned pointer outlives the call. The mask keeps the index
// inside the array; ids 128 apart share a slot, and the later call overwrites the earlier name.
const char* cd_name(int32_t id) {
  static std::string names[128];
  return (names[id & 127] = "P" + std::to_string(id)).c_str();
}
void cd_rs(uint32_t s, uint32_t v) { out("rs " + std::to_string(s) + "=" + std::to_string(v)); }
int cd_gs(int32_t s, uint32_t v) { return out("gs " + std::to_string(s) + "=" + std::to_string(v)), 0; }
// The depth values stay out of the log line because %g rounds; the test reads them here and can
// compare the exact bits.
float gTriangleZ = 0.0f, gTriangleRecip = 0.0f;
void cd_triangle(const float (&xy)[3][2], float z, float recip) {
  gTriangleZ = z, gTriangleRecip = recip;
  out("tri " + n(xy[0][0]) + "," + n(xy[0][1]) + " " + n(xy[1][0]) + "," + n(xy[1][1]) + " " + n(xy[2][0]) + "," +
      n(xy[2][1]));
}
float cd_near() { return 0.5f; }
float cd_recip() { return 0.25f; }
// Entries are matched by position, so their order has to follow the fields of
// CampComuDrawServices.
const CampComuDrawServices kDraw = {cd_sprite, cd_scaled,    cd_dim,    cd_tint,      cd_quad, cd_texel,
                                    cd_text,   cd_text_spaced, cd_help, cd_help_flags, cd_wide, cd_name,
                                    cd_rs,     cd_gs,        cd_triangle, cd_near,    cd_recip};

// Each title takes 16 bytes at index 10 l + r, which is unique for ranks 1 to 10: link 3 at rank
// 10 uses index 40, and link 4 starts at 41.
constexpr GuestAddress kStrings = 0x1A30000;
constexpr GuestAddress kPortrait = 0x1E00400, kArcana = 0x1E00300;

// Each test plants links and textures, calls one draw function and compares the lines it logged.
// The helpers below clear the log before drawing, so what they return comes from that one call.
class CampComuDrawTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    // The sprite-set words planted below hold stand-in addresses: given back as found, for the
    // next test's sprites not to draw from them.
    planted_.clear();
    // Every word is saved before the first one is overwritten. Should two of these ranges share a
    // word, both copies hold its original value, and the order of restoring does not matter.
    for (int32_t slot = 0; slot < 76; ++slot) keep(kCampSharedSprSets + 4 * slot);
    for (int32_t k = 0; k < kCampComuSetCount; ++k) keep(kCampComuSprSets + 4 * k);
    keep(kCampResources + 4 * 13);
    h_campUseComuDrawServices(&kDraw);
    gOut.clear();
    gWide = false;
    for (int32_t slot = 8; slot < 76; ++slot) qz_guest_write32(kCampSharedSprSets + 4 * slot, 0);
    for (int32_t k = 0; k < kCampComuSetCount; ++k) qz_guest_write32(kCampComuSprSets + 4 * k, 0x900 + k);
    qz_guest_write32(kCampSharedSprSets + 4, 0xF01);
    qz_guest_write32(kCampSharedSprSets + 8, 0xF02);
    qz_guest_write32(kCampResources + 4 * 13, 0x80D);
    // Three flags per link are cleared along with its rank. The tests set the one at 2304 + l for
    // a reversed link and the one at 2368 + l for the third state.
    for (int32_t l = 0; l < kCampComuLinks; ++l) {
      datSetSocialLinkLevel(l, 0);
      for (int32_t base : {2304, 2336, 2368}) datSetFlag(base + l, 0);
    }
    // The draw functions carry these words over from one call to the next, so without zeroing them
    // a test would begin with the scroll, pulse or textures left by the one before.
    for (GuestAddress a : {kCampComuStripPos, kCampComuPortraitTex, kCampComuArcanaTex, kCampComuCardPulse,
                           kCampComuBackdropScroll})
      qz_guest_write32(a, 0);
  }
  // The saved words go back before the base class closes the engine memory they live in.
  void TearDown() override {
    h_campUseComuDrawServices(nullptr);
    for (auto [a, v] : planted_) qz_guest_write32(a, v);
    CampTest::TearDown();
  }
  void keep(GuestAddress a) { planted_.emplace_back(a, qz_guest_read32(a)); }
  std::vector<std::pair<GuestAddress, uint32_t>> planted_;
  // Link l at rank r with arcana a, its title "T<l>.<r>" and its rank help ids 100 l + entry.
  void link(int32_t l, int32_t r, int8_t a) {
    // The title pointer is indexed by the rank itself with ten words per link, so rank 10 of link
    // l falls on the rank 0 word of link l + 1. That causes no clash as long as ranks start at 1.
    datSetSocialLinkLevel(l, r);
    qz_guest_ptr<int8_t>(kDatLinkArcanaTable)[l] = a;
    const GuestAddress s = kStrings + 16 * (10 * l + r);
    std::snprintf(qz_guest_ptr<char>(s), 16, "T%d.%d", l, r);
    qz_guest_write32(0x5D80E4 + 40 * l + 4 * r, s);
    for (int32_t e = 0; e < 12; ++e) qz_guest_ptr<int16_t>(0x5D6FF0 + 24 * l)[e] = static_cast<int16_t>(100 * l + e);
  }
  // The table has no entry for arcana 0; arcana 1 uses the first word.
  void thumb(int32_t arcana, GuestAddress tex) { qz_guest_write32(kCampComuCardThumbs + 4 * (arcana - 1), tex); }
  // The list is padded with zeros to nine ids, because the copy takes a fixed 18 bytes.
  void party(std::vector<int16_t> ids) {
    ids.resize(9);
    std::memcpy(qz_guest_ptr<int16_t>(kCampComuPartyList), ids.data(), 18);
  }
  Names entrance(const std::vector<int32_t>& list, int32_t top, int32_t cursor, int32_t c) {
    gOut.clear();
    h_campComuDrawLinkListEntrance(0.0f, 0.0f, 100.0f, list.data(), static_cast<int32_t>(list.size()), top, cursor, c);
    return take();
  }
  Names steady(const std::vector<int32_t>& list, int32_t top, int32_t cursor) {
    gOut.clear();
    h_campComuDrawLinkListSteady(0.0f, 0.0f, 100.0f, list.data(), static_cast<int32_t>(list.size()), top, cursor, 0);
    return take();
  }
  // The list holds just link l, so top 0 and cursor 0 select it. e is the entrance frame, f is the
  // other frame counter the function takes, and person is the selected row among the persons.
  Names card(int32_t l, int32_t e, int32_t f, int32_t person = 0) {
    const int32_t list[1] = {l};
    gOut.clear();
    h_campComuDrawDetailEntrance(0.0f, 0.0f, 100.0f, list, 1, 0, 0, person, e, f);
    return take();
  }
};

// Slots are 64 apart with the highlight of slot 0 at y 73. Four links start in slot 0, three in
// slot 1 (137), and one or two in slot 2 (201).
TEST_F(CampComuDrawTest, RowsSitInTheSlotsOfTheLinkCountWithTheHighlightBeforeTheSelectedRow) {
  for (int32_t l = 1; l <= 5; ++l) link(l, 2, static_cast<int8_t>(l));
  struct Case {
    std::vector<int32_t> list;
    float highlight_y;
  };
  for (const Case& c : {Case{{1}, 201.0f}, Case{{1, 4}, 201.0f}, Case{{1, 4, 5}, 137.0f}, Case{{1, 2, 3, 4}, 73.0f}}) {
    SCOPED_TRACE(c.list.size());
    const Names drawn = steady(c.list, 0, 0);
    EXPECT_EQ(only(drawn, "c2 14"), (Names{"c2 14 0," + n(c.highlight_y) + " f0 d100"}));
    EXPECT_EQ(only(drawn, "c1 44").size(), 1u);  // the selected row's rank plate
    EXPECT_EQ(only(drawn, "c1 45").size(), c.list.size() - 1);
    // The position in the log matters here: the highlight has to be drawn just before its own row,
    // or it would cover the row or lie under another one.
    const auto h = std::find(drawn.begin(), drawn.end(), only(drawn, "c2 14")[0]);
    EXPECT_EQ(*(h + 1), "c1 44 84," + n(c.highlight_y + 10.0f) + " f0 d100");  // its row follows
    EXPECT_EQ(only(drawn, "c2 11"), (Names{"c2 11 600,308 f0 d99"}));
    EXPECT_TRUE(has(drawn, "c0 0 289,-33 f0 d100"));  // the header strip
    EXPECT_TRUE(has(drawn, "R13 1 465,415 f0 d100"));  // the footer
  }
  const Names none = steady({}, 0, 0);
  EXPECT_EQ(only(none, "c2 14"), Names{});
  EXPECT_EQ(only(none, "c2 11"), Names{});
  EXPECT_EQ(only(none, "c2 13").size(), 5u);  // the card backs stay
}

// At c = 1 the strips stand 576, nine tenths of 640, left of their resting x: 289 - 576 = -287 and
// 218 - 576 = -358. Their fade of 229 is likewise nine tenths of 255.
TEST_F(CampComuDrawTest, TheEntrancesFirstFrameShowsOneRisingCardBackAndSlidesTheStripsIn) {
  link(1, 2, 1), link(4, 3, 2);
  const Names first = entrance({1, 4}, 0, 0, 1);
  EXPECT_EQ(only(first, "c2 13"), (Names{"c2 13 0,248 f0 d100 s0,512"}));
  EXPECT_EQ(only(first, "c0 0"), (Names{"c0 0 -287,-33 f229 d100"}));
  EXPECT_EQ(only(first, "c0 1"), (Names{"c0 1 -358,20 f229 d100 s8000,8000"}));
  EXPECT_EQ(only(first, "c2 14"), Names{});
  EXPECT_EQ(only(first, "c1"), Names{});
  EXPECT_EQ(only(first, "c2 8"), (Names{"c2 8 598,318 f229 d99", "c2 8 598,318 f229 d99"}));  // marks twice
  EXPECT_EQ(first.back(), "c0 0 -287,-33 f229 d100");
  // The entrance's first frame leaves the backdrop's scroll where it was.
  EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(kCampComuBackdropScroll)), 0);
  // Two links sit in slots 2 and 3: they fade in from frame 15 and 18 over seven frames.
  struct Case {
    int32_t c;
    Names plates;
  };
  // The fade falls in eighths of 255, with the first eighth already taken on the starting frame.
  // At c = 18 the first row has taken four, leaving 127, and the second has taken one, leaving
  // 223.
  const Case cases[] = {{14, {}},
                        {15, {"c1 44 84,211 f223 d100"}},
                        {18, {"c1 44 84,211 f127 d100", "c1 45 84,275 f223 d100"}},
                        {25, {"c1 44 84,211 f0 d100", "c1 45 84,275 f0 d100"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    const Names drawn = entrance({1, 4}, 0, 0, c.c);
    // The selected row's plate is collected first and the others after it, so the expected lists
    // do not depend on the drawing order of the two frames.
    Names plates = only(drawn, "c1 44");
    for (const std::string& s : only(drawn, "c1 45")) plates.push_back(s);
    EXPECT_EQ(plates, c.plates);
  }
  // Slot k's card back rises from c = 3k and settles at 3k + 8; from 23 all are settled.
  const Names mid = entrance({1, 4}, 0, 0, 10);
  // Each step adds 512 to the height scale and lifts the back by 25. At c = 10 slot 2 is on step
  // 4: scale 2048, and y is 201 + 4 * 25 = 301. Slot 4 would start at 12, so only four backs are
  // drawn.
  EXPECT_EQ(only(mid, "c2 13"), (Names{"c2 13 0,73 f0 d100 s0,4096", "c2 13 0,162 f0 d100 s0,3584",
                                       "c2 13 0,301 f0 d100 s0,2048", "c2 13 0,440 f0 d100 s0,512"}));
  EXPECT_EQ(only(entrance({1, 4}, 0, 0, 23), "c2 13").size(), 5u);
}

// Six links in five slots leave a single scroll step, so top 1 already puts the thumb at 370. With
// five links even the last cursor position leaves it at 311.
TEST_F(CampComuDrawTest, TheScrollThumbMovesOnlyWithMoreThanFiveLinks) {
  for (int32_t l = 1; l <= 6; ++l) link(l, 2, static_cast<int8_t>(l));
  EXPECT_EQ(only(steady({1, 2, 3, 4, 5, 6}, 0, 0), "c2 10"), (Names{"c2 10 597,311 f0 d99"}));
  EXPECT_EQ(only(steady({1, 2, 3, 4, 5, 6}, 1, 0), "c2 10"), (Names{"c2 10 597,370 f0 d99"}));
  EXPECT_EQ(only(steady({1, 2, 3, 4, 5}, 0, 4), "c2 10"), (Names{"c2 10 597,311 f0 d99"}));
}

// Two copies are drawn 1106 apart. At scroll -1106 the second copy sits at 20, just where the
// first one began, so the picture equals that of scroll 0 and the next value after it is -1.
TEST_F(CampComuDrawTest, TheBackdropScrollsUpAndLoopsBackToMinusOne) {
  // The comma expression clears the log, draws and takes the lines in that order. This is call one
  // of the 1106 that bring the scroll to -1106.
  EXPECT_EQ((gOut.clear(), h_campComuDrawScrollingBackdrop(0.0f, 0.0f, 100.0f, 0), take()),
            (Names{"c0 1 218,20 f0 d100", "c0 1 218,1126 f0 d100"}));
  for (int i = 1; i < 1106; ++i) h_campComuDrawScrollingBackdrop(0.0f, 0.0f, 100.0f, 0);
  EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(kCampComuBackdropScroll)), -1106);
  h_campComuDrawScrollingBackdrop(0.0f, 0.0f, 100.0f, 0);
  EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(kCampComuBackdropScroll)), -1);
  gWide = true;
  // The call draws with the stored scroll before moving it on: -1 puts the first copy at 20 - 1 =
  // 19.
  gOut.clear();
  h_campComuDrawScrollingBackdrop(0.0f, 0.0f, 100.0f, 0);
  EXPECT_EQ(take(), (Names{"c0 1 296,19 f0 d100", "c0 1 296,1125 f0 d100"}));
}

TEST_F(CampComuDrawTest, ARowShowsItsRankStateTitleAndThumbnail) {
  // The three links cover the top rank, a reversed link and a plain one. Only arcana 4 and 5 get a
  // thumbnail, so link 9 shows what a row does without one.
  link(3, 10, 4), link(8, 4, 5), link(9, 6, 6);
  thumb(4, 0x1E00004), thumb(5, 0x1E00005);
  datSetFlag(2304 + 8, 1);  // link 8 reversed
  gOut.clear();
  h_campComuDrawLinkRow(0.0f, 100.0f, 100.0f, 3, 0, 0);  // rank 10, not selected
  h_campComuDrawLinkRowPortrait(0.0f, 100.0f, 100.0f, 3, 0, 0, 0);
  Names r = take();
  EXPECT_EQ(r[0], "c1 46 87,129 f0 d100");
  EXPECT_EQ(r[1], "c1 47 83,147 f0 d100");
  // Each arcana has two neighbouring frames, the odd one for rank 10. Arcana 6 below rank 10 uses
  // the even one, 2 * 6 - 2 = 10.
  EXPECT_EQ(r[2], "c1 7 84,146 f0 d100");  // arcana 4 at rank 10: 2a - 1
  EXPECT_EQ(r[3], "spaced T3.10 173,155 st10 a255");
  EXPECT_EQ(r[4], "c2 17 165,134 f0 d100");
  // One pip is drawn per rank: ten of frame 20 here, and six of frame 19 for link 9 at rank 6.
  EXPECT_EQ(only(r, "c2 20").size(), 10u);
  EXPECT_EQ(only(r, "c2 20").back(), "c2 20 327,137 f0 d100");
  EXPECT_EQ(only(r, "texel"), (Names{"texel m0 24,123 0,0 64x64 FFFFFFFF t01E00004 d100"}));
  EXPECT_EQ(r.back(), "c3 0 17,110 f0 d100");
  // Reversed, selected, rank 4: the marker ends the row; the thumbnail is upside down.
  gOut.clear();
  h_campComuDrawLinkRow(0.0f, 0.0f, 100.0f, 8, 1, 95);
  h_campComuDrawLinkRowPortrait(0.0f, 0.0f, 100.0f, 8, 0, 0, 95);
  r = take();
  EXPECT_EQ(r[0], "c1 44 84,34 f95 d100");
  // The digit's frame is the rank plus 11, so rank 4 gives 15. The selected row takes it from
  // font1, the others from font2.
  EXPECT_EQ(r[1], "font1 15 146,35 f95 d100");
  EXPECT_EQ(r[4], "spaced T8.4 173,55 st6 a160");
  EXPECT_EQ(r[5], "c2 15 165,34 f95 d100");
  EXPECT_EQ(only(r, "c2 18"), Names{});
  // Mode 2 turns the picture over, and the alpha A0 is 255 - 95 = 160. The overlay that follows
  // comes from c4 for a reversed link and from c3 otherwise.
  EXPECT_EQ(r[6], "texel m2 24,23 0,0 64x64 FFFFFFA0 t01E00005 d100");
  EXPECT_EQ(r[7], "c4 0 17,10 f95 d100");
  // Not selected, below rank 10: the tinted plate, the plain digits and the plain pips.
  gOut.clear();
  h_campComuDrawLinkRow(0.0f, 0.0f, 100.0f, 9, 0, 0);
  h_campComuDrawLinkRowPortrait(0.0f, 0.0f, 100.0f, 9, 0, 0, 0);
  r = take();
  EXPECT_EQ(r[1], "font2 17 146,35 f0 d100");
  EXPECT_EQ(r[2], "c1 48 83,47 f0 d100 rgb79,164,255");
  EXPECT_EQ(r[3], "c1 10 84,46 f0 d100");
  EXPECT_EQ(only(r, "c2 19").size(), 6u);
  EXPECT_EQ(only(r, "texel"), Names{});  // its thumbnail is not in: no card, no overlay
  EXPECT_EQ(only(r, "c3"), Names{});
  gWide = true;
  gOut.clear();
  h_campComuDrawLinkRowPortrait(0.0f, 0.0f, 100.0f, 8, 0, 0, 0);
  EXPECT_EQ(take(), (Names{"texel m2 52,23 0,0 64x64 FFFFFFFF t01E00005 d100", "c4 0 22.75,10 f0 d100"}));
}

// Frame 0 of the entrance has the portrait and its shadow at alpha 0 and the strip at fade 255.
// They are submitted all the same, so they count in the total.
TEST_F(CampComuDrawTest, TheCardsFirstFrameDrawsOnlyTheTriangleBackdropPortraitAndAHiddenStrip) {
  link(4, 7, 3);
  qz_guest_write32(kCampComuPortraitTex, kPortrait);
  qz_guest_write32(kCampComuArcanaTex, kArcana);
  qz_guest_write32(kCampComuStripPos, static_cast<uint32_t>(-200));
  const Names drawn = card(4, 0, 0);
  EXPECT_EQ(only(drawn, "rs").size(), 8u);
  EXPECT_EQ(only(drawn, "tri"), (Names{"tri 319,448 640,328 640,448"}));
  EXPECT_EQ(only(drawn, "c0 1").size(), 2u);
  EXPECT_EQ(only(drawn, "quad"), (Names{"quad 374,109 300x300 00000000 t01E00400 d100",
                                        "quad 360,114 300x300 FFFFFF00 t01E00400 d100"}));
  // The strip position moves on by one before drawing, from -200 to -199. The two pieces go at
  // position + 199 and at the position itself, and a second pair lies 448 higher to fill the gap
  // above.
  EXPECT_EQ(only(drawn, "c8"), (Names{"c8 0 576,0 f255 d97", "c8 1 576,-199 f255 d97", "c8 0 576,-448 f255 d97",
                                      "c8 1 576,-647 f255 d97"}));
  // The sum is 8 render states, 2 gs states, the triangle, 2 backdrop copies, 2 quads and 4 strip
  // pieces.
  EXPECT_EQ(drawn.size(), 8u + 2u + 1u + 2u + 2u + 4u);  // and nothing else
  EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(kCampComuStripPos)), -199);
  // The triangle's depth: the near screen z less (depth - 1); 1 / the near plane.
  uint32_t bits;
  // The bits are compared rather than the value, so the depth has to come out exactly as expected.
  std::memcpy(&bits, &gTriangleZ, 4);
  EXPECT_EQ(bits, 0xC2C50000u);  // 0.5 - 99 = -98.5
  EXPECT_EQ(gTriangleRecip, 0.25f);
  EXPECT_EQ(only(drawn, "gs"), (Names{"gs 2=68", "gs 3=464891"}));
  EXPECT_EQ(only(drawn, "rs")[0], "rs 6=1");
  EXPECT_EQ(only(drawn, "rs")[7], "rs 2=4");
}

// The card first appears at frame 8 and is at rest by frame 13, having moved 220 right and 50 up.
// At rest its frame lies 4 left of and 6 above the card; at frame 8 it trails by a further 5 left
// and 10 down, so -192 - 4 - 5 = -201.
TEST_F(CampComuDrawTest, TheCardSlidesInFromTheLowerLeftAndTheElementsFadeInOnTheirSchedules) {
  link(4, 7, 3);
  qz_guest_write32(kCampComuArcanaTex, kArcana);
  Names d = card(4, 8, 0);
  EXPECT_EQ(only(d, "texel"), (Names{"texel m0 -192,93 1,1 98x126 FFFFFFFF t01E00300 d100"}));
  EXPECT_EQ(only(d, "c6 22")[0], "c6 22 -201,97 f0 d100 rgb1,47,73");  // the frame, 5 left and 10 lower
  d = card(4, 13, 0);
  EXPECT_EQ(only(d, "texel"), (Names{"texel m0 28,43 1,1 98x126 FFFFFFFF t01E00300 d100"}));
  EXPECT_EQ(only(d, "c6 22")[0], "c6 22 24,37 f0 d100 rgb1,47,73");
  EXPECT_EQ(only(card(4, 7, 0), "texel"), Names{});
  struct Case {
    int32_t e;
    std::string bar, title, help, footer;
  };
  // Each element fades by 51 a frame from its own start: the bar from 2, the title and help from
  // 3, the footer from 5. At frame 5 the bar has taken three steps, 255 - 153 = 102, the title
  // two, and the footer none.
  const Case cases[] = {
      {2, "c6 2 140,18 f255 d100", "", "", ""},
      {3, "c6 2 140,18 f204 d100", "spaced T4.7 253,48 st6 a0", "help 129,65 d98 a0 v406", ""},
      {5, "c6 2 140,18 f102 d100", "spaced T4.7 253,48 st6 a102", "help 129,65 d98 a102 v406", "c10 0 36,415 f255 d96"},
      {9, "c6 2 140,18 f0 d100", "spaced T4.7 253,48 st6 a255", "help 129,65 d98 a255 v406", "c10 0 36,415 f51 d96"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e);
    d = card(4, c.e, 0);
    // The trailing space keeps out frame 22 and the others that begin with a 2.
    EXPECT_EQ(only(d, "c6 2 "), Names{c.bar});
    EXPECT_EQ(only(d, "spaced"), c.title.empty() ? Names{} : Names{c.title});
    EXPECT_EQ(only(d, "help"), c.help.empty() ? Names{} : Names{c.help});
    EXPECT_EQ(only(d, "c10 0"), c.footer.empty() ? Names{} : Names{c.footer});
  }
}

// Below rank 10 the frame ends with a plate and a digit, 7 + 11 = 18. At rank 10 the mark stands
// alone, so there is one line fewer.
TEST_F(CampComuDrawTest, TheCardFrameShowsTheRankOrTheTopRankMark) {
  link(4, 7, 3), link(5, 10, 3);
  gOut.clear();
  h_campComuDrawCardFrame(0.0f, 0.0f, 100.0f, 4, 0);
  Names d = take();
  EXPECT_EQ(d.size(), 6u);
  EXPECT_EQ(d[4], "c1 44 42,23 f0 d100");
  EXPECT_EQ(d[5], "font1 18 105,24 f0 d100");
  h_campComuDrawCardFrame(0.0f, 0.0f, 100.0f, 5, 0);
  d = take();
  EXPECT_EQ(d.size(), 5u);
  EXPECT_EQ(d[4], "c1 46 51,23 f0 d100");
}

TEST_F(CampComuDrawTest, AReversedLinkTurnsItsCardAndTintsItsFrame) {
  link(4, 7, 3);
  datSetFlag(2304 + 4, 1);
  qz_guest_write32(kCampComuArcanaTex, kArcana);
  qz_guest_write32(kCampComuPortraitTex, kPortrait);
  // The pulse moves on by one on each card draw and wraps after 19. The dim value goes from 127 at
  // 0 up to 255 at 10 and back down.
  qz_guest_write32(kCampComuCardPulse, 19);
  Names d = card(4, 13, 7);
  EXPECT_EQ(only(d, "texel"), (Names{"texel m2 28,43 1,1 98x126 FFFFFFFF t01E00300 d100"}));
  EXPECT_EQ(only(d, "c6 22"), (Names{"c6 22 24,37 f0 d100 rgb85,3,0", "c6 22 34,18 f0 d100 rgb85,3,0"}));
  EXPECT_EQ(only(d, "c6 23"), (Names{"c6 23 24,169 f0 d100 rgb85,3,0", "c6 23 34,150 f0 d100 rgb255,255,0"}));
  EXPECT_EQ(only(d, "c6 41"), (Names{"c6 41 24,37 f0 d100 dim127"}));  // the pulse wrapped from 19 to 0
  EXPECT_EQ(only(d, "c7 0"), (Names{"c7 0 -12,-9 f0 d100 dim127"}));
  EXPECT_EQ(only(d, "c9"), (Names{"c9 3 519,135 f0 d100"}));
  EXPECT_EQ(only(d, "help"), (Names{"help 129,65 d98 a255 v410"}));
  EXPECT_EQ(only(d, "quad")[0], "quad 374,109 300x300 000000B2 t01E00400 d100");  // the shadow's alpha stops at 178
  qz_guest_write32(kCampComuCardPulse, 9);
  // The planted 9 becomes 10 before drawing, which is the peak.
  EXPECT_EQ(only(card(4, 13, 7), "c6 41"), (Names{"c6 41 24,37 f0 d100 dim255"}));
  // With the third state as well: the card upright with its overlay and badge; the help stays reversed.
  datSetFlag(2368 + 4, 1);
  // The two flags are ranked differently by the parts of the card. The third state wins for the
  // card's orientation and badge, while the reversed flag wins for the help text: entry 10 of the
  // link, against entry 11 once that flag is cleared.
  d = card(4, 13, 7);
  EXPECT_EQ(only(d, "texel"), (Names{"texel m0 28,43 1,1 98x126 FFFFFFFF t01E00300 d100"}));
  EXPECT_EQ(only(d, "c9"), (Names{"c9 0 15,33 f0 d100", "c9 2 519,135 f0 d100"}));
  EXPECT_EQ(only(d, "help"), (Names{"help 129,65 d98 a255 v410"}));
  datSetFlag(2304 + 4, 0);
  EXPECT_EQ(only(card(4, 13, 7), "help"), (Names{"help 129,65 d98 a255 v411"}));
  // In widescreen the turned card sits at 37.5 and the portrait and its shadow move right.
  datSetFlag(2368 + 4, 0), datSetFlag(2304 + 4, 1);
  gWide = true;
  d = card(4, 13, 7);
  EXPECT_EQ(only(d, "texel"), (Names{"texel m2 37.5,43 1,1 98x126 FFFFFFFF t01E00300 d100"}));
  EXPECT_EQ(only(d, "quad"), (Names{"quad 532,109 300x300 000000B2 t01E00400 d100",
                                    "quad 518,114 300x300 FFFFFFFF t01E00400 d100"}));
  EXPECT_EQ(only(d, "c9"), (Names{"c9 3 519,135 f0 d100"}));
  // Four card draws have passed since 9 was planted, so the pulse stands at 13, three past the
  // peak: 255 - 3 * 12.8 = 216.6, cut to 216.
  EXPECT_EQ(only(d, "c7 0"), (Names{"c7 0 -2.25,-9 f0 d100 dim216"}));
}

TEST_F(CampComuDrawTest, PersonsListThePartyWithTheSelectedRowMarked) {
  link(0, 3, 1), link(29, 2, 22);
  // The ids end with 10 before 9, so the last name being P9 shows that rows follow the list and
  // are not sorted by id.
  party({2, 3, 4, 5, 6, 7, 8, 10, 9});
  // This has to come after link(29, ...): the help ids of link 29 run from 0x5D72A8 and overlap
  // person 0's record, so planting them later would overwrite the 700 expected below. Index 2 is
  // the entry for rank 3.
  for (int16_t p = 0; p < 11; ++p) qz_guest_ptr<int16_t>(0x5D72AC + 20 * p)[2] = static_cast<int16_t>(700 + p);
  Names d = card(0, 13, 10, 1);
  // Rows are 24 apart from y 196, so person row 1 is at 220 and row 8 at 388. Row 1 holds id 3 and
  // takes style 6 as the selected one.
  const Names names = only(d, "text");
  ASSERT_EQ(names.size(), 9u);
  EXPECT_EQ(names[0], "text P2 56,196 st10 a255");
  EXPECT_EQ(names[1], "text P3 56,220 st6 a255");
  EXPECT_EQ(names[8], "text P9 56,388 st10 a255");
  EXPECT_EQ(only(d, "c6 27"), (Names{"c6 27 262,213 f0 d100"}));
  EXPECT_EQ(only(d, "c6 29"), (Names{"c6 29 35,220 f0 d100"}));
  EXPECT_EQ(only(d, "c6 25").size(), 8u);
  EXPECT_EQ(only(d, "profile"), (Names{"profile 285,333 d98 a255 v703"}));  // person 3 at rank 3
  EXPECT_EQ(only(card(29, 13, 10), "text").size(), 8u);
  // Link 2 has no persons: no names, and the profile of row 0.
  link(2, 3, 3);
  d = card(2, 13, 10);
  EXPECT_EQ(only(d, "text"), Names{});
  EXPECT_EQ(only(d, "profile"), (Names{"profile 285,333 d98 a255 v700"}));
}

// From 448 the position goes back to 0, and this same frame is drawn with it: the pieces lie at
// 199 and 0, and their copies 448 higher at -249 and -448.
TEST_F(CampComuDrawTest, TheStripRunsDownAndWrapsAfter448) {
  link(4, 7, 3);
  qz_guest_write32(kCampComuStripPos, 448);
  EXPECT_EQ(only(card(4, 20, 10), "c8"), (Names{"c8 0 576,199 f0 d97", "c8 1 576,0 f0 d97", "c8 0 576,-249 f0 d97",
                                                "c8 1 576,-448 f0 d97"}));
  EXPECT_EQ(qz_guest_read32(kCampComuStripPos), 0u);
}

}  // namespace
