// The command panel's operations over a planted record and planted texture sets: which frame
// (and mirror mode) each quad takes, the counters and flags each operation leaves, the counters'
// advance once per draw before the layout, and the checks of an unbound or closed panel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/process.h"
#include "Main/Battle/Panel/bcm_panel.h"

namespace {

// Runs the command panel on a record placed at a fixed guest address and judges it by what is left
// in that record, by a log of hook calls and by the report numbers collected. The planted texture
// sets carry their own identity in the vertex colours, so a quad can be read back as a short
// string such as "35~1122". The fixture fills the record with a byte pattern, unbinds any earlier
// record, then installs the observer and the hooks and binds the new one. Most tests then open the
// root before a list, and a few change fields by hand between calls to reach one branch.
constexpr GuestAddress kSets = 0x1C00000;  // one texture set per 0x1000
constexpr GuestAddress kPanel = 0x1D00000;
// The count must exceed 75, the highest frame index expected below. It must also let the array,
// which starts 20 bytes into its set, end before the next set 0x1000 further on, and keep each
// index within one colour byte.
constexpr int32_t kFrames = 80;

std::vector<std::string> calls;
std::vector<int> asserts;
int32_t rushAllowed = 1;

// Frame i of set n: a distinct size, and corner k coloured {n, i, k}, so a quad shows which frame
// it took and, through the corner numbers its vertices got, which mirror mode.
BpTexSet* set_at(int32_t n) {
  // SetUp zeroes 0x10000 bytes from kSets, which covers sets 0 to 15. A higher set number would
  // start from whatever that memory held.
  const GuestAddress a = kSets + 0x1000 * static_cast<GuestAddress>(n);
  auto* s = qz_guest_ptr<BpTexSet>(a);
  // A set is built on first request, and a nonzero frames address marks it as built. This depends
  // on the zeroing in SetUp.
  if (s->frames) return s;
  s->frames = a + 20;
  s->frameCount = kFrames;
  auto* f = qz_guest_ptr<BpTexFrame>(s->frames);
  for (int32_t i = 0; i < kFrames; ++i) {
    f[i] = BpTexFrame{};
    f[i].set = a;
    f[i].rasterIndex = 0;  // no raster table: colours only
    // Sizes follow from the index, so frame 29 measures 39 by 129. The sub-window thumb test
    // checks its vertex positions against exactly those numbers.
    f[i].width = 10 + i;
    f[i].height = 100 + i;
    for (uint8_t k = 0; k < 4; ++k) {
      f[i].colors[k][0] = static_cast<uint8_t>(n);
      f[i].colors[k][1] = static_cast<uint8_t>(i);
      f[i].colors[k][2] = k;
      // This alpha doubles as the sign that a frame was set: neither zeroed memory nor the 0xCD
      // filler reads as 128 in a vertex.
      f[i].colors[k][3] = 128;
    }
  }
  return s;
}

BcmPanelWork* w() { return qz_guest_ptr<BcmPanelWork>(kPanel); }
// Names a quad by its byte offset in the record, so expected strings match whatever host address
// the guest memory has. The quad must lie inside the record.
std::string quad_name(const BpQuad* q) {
  auto* base = reinterpret_cast<const uint8_t*>(w());
  return std::to_string(reinterpret_cast<const uint8_t*>(q) - base);
}

// "frame", "frame/set", with "~abcd" (the corner colours used) when mirrored; "-" for a quad no
// frame was set on.
std::string frame(const BpQuad& q) {
  // Checked before the colours are converted, because the vertices of a quad that was never set
  // hold zeros or filler.
  if (q.v[0].a != 128.0f) return "-";
  std::string s = std::to_string(static_cast<int>(q.v[0].g));
  // Set 0 is left out of the name: "47" is frame 47 of set 0, while "26/6" is frame 26 of set 6.
  if (q.v[0].r != 0) s += "/" + std::to_string(static_cast<int>(q.v[0].r));
  std::string corners;
  // Collects the source corner of each vertex in vertex order. "1122" means vertices 0 and 1 took
  // corner 1 and vertices 2 and 3 took corner 2; "0123" is the plain order and adds no suffix.
  for (const BpVertex& v : q.v) corners += static_cast<char>('0' + static_cast<int>(v.b));
  if (corners != "0123") s += "~" + corners;
  return s;
}

// The hooks are lambdas without captures, so they reach their state through the file-level calls
// and rushAllowed and through w(). Both layout hooks just write a log line, which leaves the
// record as the panel's own code set it.
const BcmPanelCalls kCalls = {
    .texture_set = set_at,
    .rush_allowed = [] { return rushAllowed; },
    .set_number =
        [](BpQuad* q, int32_t n, int32_t value, int32_t font) {
          // The fields are quad offset, digit count argument, value and font. The expectations
          // below see 2 for stocks and levels and 3 for skill costs.
          calls.push_back("number " + quad_name(q) + " " + std::to_string(n) + " " + std::to_string(value) + " " +
                          std::to_string(font));
        },
    .layout_help =
        [] {
          // The three counters are joined without separators: "help 410" reads as cursor 4, list
          // 1, sub 0. This stays readable because the counters expected here are single digits.
          calls.push_back("help " + std::to_string(w()->cursorTick) + std::to_string(w()->listTick) +
                          std::to_string(w()->subTick));
        },
    .layout_panel =
        [] {
          calls.push_back("layout " + std::to_string(w()->cursorTick) + std::to_string(w()->listTick) +
                          std::to_string(w()->subTick) + " flags " + std::to_string(w()->flags));
        },
    .text_color = nullptr,
    .text_position = nullptr,
    .text_draw = nullptr,
    .text_width = nullptr,
    .number_right = nullptr,
    .number_centred = nullptr,
    .number_raster = nullptr,
};

class BcmPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kSets), 0, 0x10000);
    std::memset(w(), 0xCD, sizeof(BcmPanelWork));  // what init leaves alone shows
    // These fields are zeroed by hand because the filler would otherwise give them large negative
    // values as kinds, row counts and ticks.
    w()->listKind = 0;
    w()->extraRows = 0;
    w()->rowCount = 0;
    w()->helpIconShown = 0;
    w()->subRowCount = 0;
    w()->cursorTick = w()->listTick = w()->subTick = 0;
    calls.clear();
    asserts.clear();
    rushAllowed = 1;
    // Runs before the observer is installed, so a report made while unbinding does not end up in
    // this test's list.
    bcmPanelDestroy();  // whatever an earlier test left bound
    Q_AssertObserve([](const char* source, int line) {
      // Tests compare the whole list, so reports from other sources are filtered out. The numbers
      // expected below are the line values passed with the "bcm_panel" source.
      if (std::string(source) == "bcm_panel") asserts.push_back(line);
    });
    bcmPanelUseCalls(&kCalls);
    bcmPanelInit(w());
  }
  void TearDown() override {
    // Unbinds while the recording hooks and the observer are still in place, then removes both so
    // that nothing leaks into the next test.
    bcmPanelDestroy();
    bcmPanelUseCalls(nullptr);
    Q_AssertObserve(nullptr);
  }
  static void draw(int frames) {
    for (int i = 0; i < frames; ++i) bcmPanelDraw();
  }
};

TEST_F(BcmPanel, InitClearsOnlyFlagsListBitsEnablesAndExtraRowsAndBindsTheRecord) {
  bcmPanelDestroy();
  // SetUp zeroed this field, so the filler is put back to prove that init itself writes the 0.
  w()->extraRows = static_cast<int32_t>(0xCDCDCDCD);  // what a block used before leaves
  bcmPanelInit(w());
  EXPECT_EQ(w()->flags, 0u);
  EXPECT_EQ(w()->listBits, 0u);
  for (uint32_t e : w()->commandEnabled) EXPECT_EQ(e, 0u);
  EXPECT_EQ(w()->extraRows, 0) << "the skill, item and Semblan lists lay out four rows";
  // The filler surviving here and in animKind shows that init does not clear the whole record.
  EXPECT_EQ(w()->reserved0[0], 0xCDCDCDCDu);
  EXPECT_EQ(w()->animKind, static_cast<int32_t>(0xCDCDCDCD));
  EXPECT_EQ(bcmPanelWork(), w());
  bcmPanelInit(w());  // a second record while one is bound is reported
  EXPECT_EQ(asserts, std::vector<int>{238});
}

TEST_F(BcmPanel, OpeningTheRootSetsTheRingFramesAndForgetsThePrevious) {
  struct Case {
    int32_t rush;
    uint32_t rushHidden;
  };
  for (const Case c : {Case{1, 0}, Case{0, kBcmPanelRushHidden}}) {
    SCOPED_TRACE(c.rush);
    rushAllowed = c.rush;
    // The values reach beyond 0 and 1 because bit 0 alone picks the plate: 1 and 3 give frame 17,
    // while 0 and 2 give frame 65.
    const uint32_t enabled[7] = {1, 0, 3, 2, 1, 0, 1};
    std::memcpy(w()->commandEnabled, enabled, sizeof enabled);
    // The flag is planted in both rounds. With rush allowed, opening must remove it; with rush
    // refused, it must be there afterwards.
    w()->flags = kBcmPanelRushHidden;
    w()->listKind = 2;
    w()->animKind = 3;
    func_0021f150(4);
    EXPECT_EQ(w()->flags, kBcmPanelRootOpen | c.rushHidden);
    // Three frame numbers run together: 16 for the disc, 27 for the ring and 28 for the ornament.
    EXPECT_EQ(frame(w()->hubDisc) + frame(w()->ring) + frame(w()->hubOrnament), "162728");
    EXPECT_EQ(frame(w()->listOrnament) + " " + frame(w()->rushHint) + " " + frame(w()->currentLabel), "34 14 4");
    std::string plates, icons;
    for (int i = 0; i < 7; ++i) plates += frame(w()->plates[i]) + " ", icons += frame(w()->icons[i]) + " ";
    EXPECT_EQ(plates, "17 65 17 65 17 65 17 ");
    EXPECT_EQ(icons, "20 21 22 23 24 25 26 ");
    EXPECT_EQ(frame(w()->helpBar[0]) + frame(w()->helpBar[1]) + frame(w()->helpBar[2]), "626364");
    EXPECT_EQ(w()->currentCommand, 4);
    EXPECT_EQ(w()->previousCommand, -1);
    EXPECT_EQ(w()->previousListKind, -1);
    EXPECT_EQ(w()->animKind, 0);
    EXPECT_EQ(w()->listKind, 2);  // left as it was
    EXPECT_TRUE(asserts.empty());
    // Closing clears the root-open flag; without this the next round's opening would be reported
    // as a second one.
    func_0021f3c0();
    EXPECT_EQ(w()->flags & kBcmPanelRootOpen, 0u);
  }
  func_0021f150(0);
  func_0021f150(1);  // already open: reported, and opened again
  EXPECT_EQ(asserts, std::vector<int>{259});
  EXPECT_EQ(w()->currentCommand, 1);
}

TEST_F(BcmPanel, CursorMovesCrossfadeTheLabelsFromTheCommandLeft) {
  struct Case {
    void (*move)();
    int32_t kind, current, previous;
  };
  const Case cases[] = {
      {[] { bcmPanelMoveCursorDown(0); }, kBcmPanelAnimNext, 0, 6},
      {[] { bcmPanelMoveCursorUp(5); }, kBcmPanelAnimPrevious, 5, 6},
      {bcmPanel00222870, kBcmPanelAnimReset, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    func_0021f150(6);
    // 4 is where the cursor counter comes to rest, so the 0 expected after the move shows that the
    // crossfade starts again.
    w()->cursorTick = 4;
    c.move();
    EXPECT_EQ(w()->animKind, c.kind);
    // The moves take the new command as their argument and do not count from the old one, so 6 to
    // 0 needs no wrapping here. The reset takes no argument and goes to command 0.
    EXPECT_EQ(w()->currentCommand, c.current);
    EXPECT_EQ(w()->previousCommand, c.previous);
    EXPECT_EQ(w()->cursorTick, 0);
    EXPECT_EQ(frame(w()->currentLabel), std::to_string(c.current));
    EXPECT_EQ(frame(w()->previousLabel), std::to_string(c.previous));
    func_0021f3c0();
  }
}

TEST_F(BcmPanel, CountersAdvanceOncePerDrawBeforeTheLayoutAndRestAtTheirEnds) {
  func_0021f150(0);
  bcmPanelMoveCursorDown(1);
  draw(5);
  // Each draw logs help first and layout second with the advance between them, so help shows the
  // old tick and layout the new one. The counter stops at 4, and the fifth draw logs 400 twice.
  EXPECT_EQ(calls, (std::vector<std::string>{"help 000", "layout 100 flags 1", "help 100", "layout 200 flags 1",
                                             "help 200", "layout 300 flags 1", "help 300", "layout 400 flags 1",
                                             "help 400", "layout 400 flags 1"}));

  calls.clear();
  w()->rowCount = 0;
  bcmPanelOpenItemList();
  EXPECT_EQ(bcmPanelIsTransitioning(), 1);
  draw(4);
  // Flags 3 is root open (1) plus list moving (2). The third draw brings the list counter to its
  // end and clears the moving bit before the layout runs, so that layout already sees flags 1. The
  // cursor counter stays at 4, since opening a list does not restart it.
  EXPECT_EQ(calls, (std::vector<std::string>{"help 400", "layout 410 flags 3", "help 410", "layout 420 flags 3",
                                             "help 420", "layout 430 flags 1", "help 430", "layout 430 flags 1"}));
  EXPECT_EQ(bcmPanelIsTransitioning(), 0);

  // Closing while a list is still opening starts the closing from 0.
  bcmPanelOpenSkillList();
  // One draw leaves the list counter at 1, partway through the opening, so the 0 read after
  // closing is a real restart.
  draw(1);
  bcmPanelCloseList();
  EXPECT_EQ(w()->listTick, 0);
  EXPECT_EQ(w()->listKind, 0);
  EXPECT_EQ(w()->previousListKind, 2);
  EXPECT_EQ(w()->animKind, kBcmPanelAnimList);
  // The list title uses the frame of the command plus 7: command 1 gives label 1 and title 8.
  // Closing fades from the title back to the label, and opening does the reverse.
  EXPECT_EQ(frame(w()->currentLabel) + " " + frame(w()->previousLabel), "1 8");
  EXPECT_EQ(bcmPanelIsTransitioning(), 1);
  calls.clear();
  draw(1);
  EXPECT_EQ(calls.back(), "layout 410 flags 3");

  // The sub-window over the tactics list: six frames, then its flag clears.
  w()->rowCount = 0;
  bcmPanel00222fa0();
  // Three draws finish the list's opening, so the sub-window starts from a list at rest.
  draw(3);
  FUN_002254A0();
  EXPECT_EQ(bcmPanel0022b530(), 1);
  calls.clear();
  draw(7);
  // Draw number d logs entries 2d-2 and 2d-1, so index 1 is the first layout, 11 the sixth and 13
  // the seventh. Flags 9 is root open (1) plus sub-window moving (8).
  EXPECT_EQ(calls[1], "layout 431 flags 9");
  EXPECT_EQ(calls[11], "layout 436 flags 1");
  EXPECT_EQ(calls[13], "layout 436 flags 1");
  EXPECT_EQ(bcmPanel0022b530(), 0);
  FUN_002255F0();
  EXPECT_EQ(w()->animKind, kBcmPanelAnimSubClose);
  EXPECT_EQ(w()->subState, 0);
  // The kind stays at 1 while the state is already 0, so during the closing motion the record
  // still tells which window is going away.
  EXPECT_EQ(w()->subKind, 1);
  EXPECT_EQ(w()->subTick, 0);
  EXPECT_EQ(bcmPanel0022b530(), 1);
  draw(6);
  EXPECT_EQ(w()->subTick, 6);
  EXPECT_EQ(bcmPanel0022b530(), 0);
  EXPECT_TRUE(asserts.empty());
}

TEST_F(BcmPanel, OpeningAListSetsItsWindowCursorBarAndRows) {
  struct Case {
    void (*open)();
    uint32_t bits;
    int32_t kind;
    const char* bar;
    int32_t subState;  // what it leaves of a subState 4
  };
  const Case cases[] = {{bcmPanelOpenItemList, kBcmPanelItems, 1, "35 35~1122", 0},
                        {bcmPanelOpenSkillList, kBcmPanelSkills, 2, "35 35~1122", 0},
                        {bcmPanel00222fa0, kBcmPanelTactics, 3, "36 36~1122", 0},
                        {bcmPanelOpenSemblanList, kBcmPanelSemblans, 4, "36 36~1122", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    func_0021f150(3);
    w()->rowCount = 0;
    // A leftover state 4 is planted before each opening: the item, skill and tactics lists reset
    // it to 0, while the Semblan list keeps it.
    w()->subState = 4;
    c.open();
    EXPECT_EQ(w()->flags, kBcmPanelRootOpen | kBcmPanelListMoving);
    EXPECT_EQ(w()->listBits, c.bits);
    EXPECT_EQ(w()->listKind, c.kind);
    EXPECT_EQ(w()->previousListKind, 0);
    EXPECT_EQ(w()->subState, c.subState);
    EXPECT_EQ(frame(w()->cursorBar[0]) + " " + frame(w()->cursorBar[1]), c.bar);
    EXPECT_EQ(frame(w()->currentLabel) + " " + frame(w()->previousLabel), "3 10");
    std::string pieces;
    for (const BpQuad& q : w()->listPieces) pieces += frame(q) + " ";
    // The first four pieces are frames 30 to 33 in plain order; the other five reuse 30, 31 and 33
    // with mirrored or stretched corners.
    EXPECT_EQ(pieces, "30 31 32 33 30~1122 31~1122 31~0110 33~0110 31~1111 ");
    EXPECT_EQ(frame(w()->listThumb) + " " + frame(w()->listScroll[0]) + " " + frame(w()->listScroll[1]) + " " +
                  frame(w()->listScroll[2]),
              "29 38 39 38~3223");
    EXPECT_EQ(frame(w()->stripes[10]) + " " + frame(w()->stripes[11]), "44 44~1122");
    EXPECT_TRUE(asserts.empty());
    bcmPanelCloseList();
    func_0021f3c0();
  }
  EXPECT_EQ(w()->subKind, -1);  // set by the tactics list

  // More than two extra rows: the window pieces keep what they had.
  std::memset(w()->listPieces, 0, sizeof w()->listPieces);
  // The pieces were zeroed just above, so a refresh that skips them leaves alpha 0 and the helper
  // answers "-".
  w()->extraRows = 3;
  FUN_00226320();
  EXPECT_EQ(frame(w()->listPieces[0]), "-");
  EXPECT_EQ(frame(w()->listThumb), "29");
}

TEST_F(BcmPanel, RowRefreshesFillOnlyTheRowsInUse) {
  func_0021f150(2);
  // Items: three rows in use of four; the help icon from set 6.
  for (int i = 0; i < 4; ++i) w()->rows.items[i].stock = 10 + i;
  // The fourth row has a stock too, but the count of 3 keeps it out: no number call is made for it
  // and its mark still holds the filler.
  w()->rowCount = 3;
  w()->helpIconShown = 1;
  w()->helpIcon = 5;
  bcmPanelOpenItemList();
  const BcmPanelItemRow* items = w()->rows.items;
  EXPECT_EQ(calls, (std::vector<std::string>{"number " + quad_name(items[0].countDigits) + " 2 10 1",
                                             "number " + quad_name(items[1].countDigits) + " 2 11 1",
                                             "number " + quad_name(items[2].countDigits) + " 2 12 1"}));
  EXPECT_EQ(frame(items[2].countMark) + " " + frame(items[2].mark), "40 26/6");
  EXPECT_EQ(frame(items[3].mark), "-");  // not in use: untouched
  EXPECT_EQ(frame(w()->helpIconQuad), "37/6");

  // Skills: cost kinds 0 and 1 pick the HP or SP icon; another kind leaves the icon.
  bcmPanelCloseList();
  calls.clear();
  const int32_t kinds[3] = {0, 1, 2};
  for (int i = 0; i < 3; ++i) {
    w()->rows.skills[i].costKind = kinds[i];
    w()->rows.skills[i].cost = 100 * (i + 1);
    // Clears the icon so that the row with kind 2, which selects no icon, reads "-" instead of an
    // earlier frame.
    std::memset(&w()->rows.skills[i].costIcon, 0, sizeof(BpQuad));
  }
  w()->helpIconShown = 0;
  // The icon number changes while the shown flag is 0, so the quad must still hold the 37/6 left
  // by the item list.
  w()->helpIcon = 1;
  bcmPanelOpenSkillList();
  const BcmPanelSkillRow* skills = w()->rows.skills;
  EXPECT_EQ(frame(skills[0].costIcon) + " " + frame(skills[1].costIcon) + " " + frame(skills[2].costIcon), "48 49 -");
  EXPECT_EQ(frame(skills[1].mark), "43/6");
  EXPECT_EQ(calls.back(), "number " + quad_name(skills[2].costDigits) + " 3 300 1");
  EXPECT_EQ(frame(w()->helpIconQuad), "37/6");  // not shown: left

  // Tactics: six rows of three kinds.
  bcmPanelCloseList();
  w()->rowCount = 6;
  w()->extraRows = 2;
  // Kinds 0 and 2 put frame 47 in the first quad and leave the second alone. Kind 1 puts frame 41
  // in both and frame 42 in the fourth.
  const int32_t rowKinds[6] = {0, 0, 0, 0, 1, 2};
  for (int i = 0; i < 6; ++i) {
    w()->rows.operations[i].kind = rowKinds[i];
    std::memset(w()->rows.operations[i].quads, 0, sizeof w()->rows.operations[i].quads);
  }
  bcmPanel00222fa0();
  std::string ops;
  for (const BcmPanelOperationRow& r : w()->rows.operations) ops += frame(r.quads[0]) + frame(r.quads[1]) + " ";
  EXPECT_EQ(ops, "47- 47- 47- 47- 4141 47- ");
  EXPECT_EQ(frame(w()->rows.operations[4].quads[3]), "42");

  // Semblans: marks of the rows in use, the two list marks, the level digits.
  bcmPanelCloseList();
  calls.clear();
  w()->rowCount = 2;
  w()->rows.semblans[0].level = 7;
  w()->rows.semblans[1].level = 42;
  std::memset(&w()->rows.semblans[2].mark, 0, sizeof(BpQuad));
  bcmPanelOpenSemblanList();
  const BcmPanelSemblanRow* semblans = w()->rows.semblans;
  EXPECT_EQ(frame(semblans[1].mark) + " " + frame(semblans[2].mark), "68 -");
  // The two list marks are set once for the list, from sets 3 and 1, apart from the marks of its
  // rows.
  EXPECT_EQ(frame(w()->rows.marks.semblanMarks[0]) + " " + frame(w()->rows.marks.semblanMarks[1]), "19/3 75/1");
  EXPECT_EQ(calls, (std::vector<std::string>{"number " + quad_name(semblans[0].levelDigits) + " 2 7 1",
                                             "number " + quad_name(semblans[1].levelDigits) + " 2 42 1"}));
  EXPECT_TRUE(asserts.empty());

  // A refresh for a list the rows do not hold is reported.
  bcmPanelRefreshItemRows();
  bcmPanelRefreshSkillRows();
  bcmPanelRefreshOperationRows();
  bcmPanelRefreshSemblanRows();
  FUN_002254A0();
  // Five calls give four reports, because the Semblan list is the open one and its own refresh is
  // accepted. The last number comes from opening the sub-window without the tactics list.
  EXPECT_EQ(asserts, (std::vector<int>{1596, 1549, 1689, 2419}));
}

TEST_F(BcmPanel, TheSubWindowMarksTheVisibleRowAndPlacesItsThumb) {
  func_0021f150(3);
  w()->rowCount = 6;
  for (int i = 0; i < 6; ++i) {
    w()->rows.operations[i].kind = 0;
    w()->rows.operations[i].tactic = 0x100000 + i;
  }
  bcmPanel00222fa0();
  // The marker row is cursor minus scroll top, 3 - 1 = 2. The tactic is read with that visible row
  // as index, giving 0x100002 and not the 0x100003 of entry 3.
  w()->cursor = 3;
  w()->scrollTop = 1;
  w()->subRowCount = 3;
  w()->subEntryCount = 3;
  // Zeroed so that row 3, beyond the three sub rows in use, can be told from the marked rows.
  for (BcmPanelSubRow& r : w()->subRows) std::memset(&r.mark, 0, sizeof r.mark);
  FUN_002254A0();
  EXPECT_EQ(w()->markerRow, 2);
  EXPECT_EQ(w()->markerTactic, 0x100002u);
  EXPECT_EQ(w()->animKind, kBcmPanelAnimSubOpen);
  EXPECT_EQ(w()->subState, 1);
  EXPECT_EQ(w()->flags & kBcmPanelSubMoving, kBcmPanelSubMoving);
  EXPECT_EQ(frame(w()->subCursorBar[0]) + " " + frame(w()->subCursorBar[1]) + " " + frame(w()->operationMarker),
            "37 37~1122 47");
  std::string pieces;
  for (const BpQuad& q : w()->subPieces) pieces += frame(q) + " ";
  EXPECT_EQ(pieces, "30 31 32 33 30~1122 31~1122 ");
  EXPECT_EQ(frame(w()->subScroll[2]) + " " + frame(w()->subStripes[9]) + " " + frame(w()->subThumb), "38~3223 44~1122 29");
  EXPECT_EQ(frame(w()->subRows[2].mark) + " " + frame(w()->subRows[3].mark), "41 -");

  // The thumb: frame 29's size (39 x 129) at x 60, 36 below the window top, moved over 55 pixels.
  struct Case {
    int32_t entries, rows, top;
    float y;
  };
  // The offset is 55 * top / (entries - rows), added to 273. Nine entries in four rows at top 5
  // give the full 55, so 328; six in four at top 1 give half, so 300.5. With three entries in
  // three rows nothing scrolls and the thumb stays at 273.
  for (const Case c : {Case{3, 3, 0, 273.0f}, Case{9, 4, 5, 328.0f}, Case{6, 4, 1, 300.5f}}) {
    SCOPED_TRACE(c.entries);
    w()->subEntryCount = c.entries;
    w()->subRowCount = c.rows;
    w()->subScrollTop = c.top;
    FUN_00225670();
    const BpQuad& t = w()->subThumb;
    EXPECT_EQ(t.v[0].x, 60.0f);
    EXPECT_EQ(t.v[0].y, c.y);
    // Vertex 2 is the corner opposite vertex 0, so it lies one frame width and height further: 60
    // + 39 = 99.
    EXPECT_EQ(t.v[2].x, 99.0f);
    EXPECT_EQ(t.v[2].y, c.y + 129.0f);
  }
  EXPECT_TRUE(asserts.empty());
}

TEST_F(BcmPanel, TheConfirmedEntryReplacesTheRowsUntilEitherHideRuns) {
  func_0021f150(1);
  w()->rowCount = 0;
  bcmPanelOpenSkillList();
  w()->confirmed.skill.costKind = 1;
  w()->confirmed.skill.cost = 25;
  bcmPanelShowConfirmedSkill();
  // The state tells which kind of entry is confirmed: 3 for a skill and 4 for an item. Each is
  // followed here by its own hide function, and both hides return the state to 0.
  EXPECT_EQ(w()->subState, 3);
  EXPECT_EQ(frame(w()->infoBar[0]) + " " + frame(w()->infoBar[1]) + " " + frame(w()->infoBar[2]), "66 66~1122 67");
  EXPECT_EQ(frame(w()->confirmed.skill.costIcon) + " " + frame(w()->confirmed.skill.mark), "49 43/6");
  EXPECT_EQ(calls.back(), "number " + quad_name(w()->confirmed.skill.costDigits) + " 3 25 1");
  FUN_0022C0A0();
  EXPECT_EQ(w()->subState, 0);

  w()->confirmed.item.stock = 9;
  FUN_0022C0E0();
  EXPECT_EQ(w()->subState, 4);
  EXPECT_EQ(frame(w()->confirmed.item.countMark) + " " + frame(w()->confirmed.item.mark), "40 26/6");
  EXPECT_EQ(calls.back(), "number " + quad_name(w()->confirmed.item.countDigits) + " 2 9 1");
  FUN_0022C1D0();
  EXPECT_EQ(w()->subState, 0);
}

TEST_F(BcmPanel, AnUnboundOrClosedPanelIsReported) {
  bcmPanelDraw();  // root not open: reported, the frame still runs
  EXPECT_EQ(asserts, std::vector<int>{337});
  // One help entry and one layout entry: the report does not cut the draw short.
  EXPECT_EQ(calls.size(), 2u);
  asserts.clear();
  bcmPanelDestroy();
  EXPECT_EQ(bcmPanelWork(), nullptr);
  // The record's memory outlives the unbinding, so the test can clear the flags here and later see
  // that no operation wrote to them.
  w()->flags = 0;
  func_0021f150(2);
  bcmPanelMoveCursorDown(3);
  bcmPanelOpenItemList();
  EXPECT_EQ(bcmPanelIsTransitioning(), 0);
  // One report for each of the four calls, all with the same number; the transition query also
  // answers 0 instead of reading a record.
  EXPECT_EQ(asserts, (std::vector<int>{230, 230, 230, 230}));
  EXPECT_EQ(w()->flags, 0u);  // nothing written
}

}  // namespace
