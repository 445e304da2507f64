// The facility row menu: rows from planted topic tables by event flags, the staggered unfolding,
// folding and select animations, the trailing highlight, the close sequence on hiding, the drawing
// order with the cursor row last, and the panel drawer's sprites per panel id and menu kind.
#include <cstring>
#include <string>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_row_menu.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_root.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "fcl_fixture.h"

namespace rowmenutest {

using Log = std::vector<std::string>;
// Shared by the recording callbacks and the tests. Entries keep call order, so comparing whole
// logs checks drawing order as well as content. SetUp clears it, and tests clear it again before
// the calls they want to inspect.
Log gLog;
void say(const std::string& s) { gLog.push_back(s); }
// The cast truncates toward zero, so logged coordinates are whole pixels: 208.9 becomes "208" and
// -0.5 becomes "0".
std::string num(float v) { return std::to_string(static_cast<int>(v)); }

// The lambdas capture nothing, so they convert to plain function pointers; that is why they log
// through a global. SetUp installs this table in place of the real drawing and TearDown removes it
// with a null pointer.
const FclRowMenuDrawCalls kRecording = {
    [](float x, float y, float depth, int32_t alpha, int32_t s, int32_t frame) {
      say("s" + std::to_string(s) + " " + num(x) + "," + num(y) + " d" + num(depth) + " a" + std::to_string(alpha) +
          " f" + std::to_string(frame));
    },
    [](float x, float y, float, int32_t alpha, int32_t s, int32_t, int32_t, int32_t, float, float sx, float sy) {
      // Depth and the three integers after the sprite number are left out of the log, so no test
      // here pins them. A scale other than exactly 1 on either axis adds " scaled".
      say("x" + std::to_string(s) + " " + num(x) + "," + num(y) + " a" + std::to_string(alpha) +
          (sx == 1.0f && sy == 1.0f ? "" : " scaled"));
    },
    [](float x, float y, float, uint32_t colour, int32_t style, int32_t size, const char* text, int32_t) {
      char b[96];
      std::snprintf(b, sizeof b, "t%s %d,%d c%08X st%d/%d", text, static_cast<int>(x), static_cast<int>(y), colour,
                    style, size);
      say(b);
      return 0;
    },
    [](int32_t x, int32_t y, int32_t alpha) {
      say("date " + std::to_string(x) + "," + std::to_string(y) + " a" + std::to_string(alpha));
    },
};

// Entries and labels sit 0x1000 bytes apart and both advance 16 bytes per topic, so one `base`
// offset moves a table's entries and labels together.
constexpr GuestAddress kEntries = 0x6B0000, kLabels = 0x6B1000;
struct Topic {
  int32_t flag1, flag2;
  const char* label;
};

// Plants the descriptor at `table` with its entries and labels (entries at kEntries + base).
void plant(GuestAddress table, const std::vector<Topic>& topics, uint32_t base = 0) {
  const GuestAddress entries = kEntries + base;
  *qz_guest_ptr<FclRowTopicTable>(table) = {entries, static_cast<int32_t>(topics.size())};
  // Entry i lies at entries + 16 * i and points to its label in the matching 16-byte slot. With
  // base 0x400 the first entry is at 0x6B0400 and its label at 0x6B1400.
  for (size_t i = 0; i < topics.size(); ++i) {
    const GuestAddress label = kLabels + base + 16u * static_cast<uint32_t>(i);
    // The copy has no length check: a label may have at most 15 characters plus its terminator, or
    // it runs into the next label's slot.
    std::strcpy(qz_guest_ptr<char>(label), topics[i].label);
    *qz_guest_ptr<FclRowTopic>(entries + 16u * static_cast<uint32_t>(i)) = {topics[i].flag1, topics[i].flag2, label,
                                                                            static_cast<int32_t>(100 + i)};
  }
}
// Both flags are 0, so no topic is dropped and n topics give n rows. There are nine names, so n
// must not exceed 9.
std::vector<Topic> plain(int n) {
  static const char* names[] = {"R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8"};
  std::vector<Topic> t;
  for (int i = 0; i < n; ++i) t.push_back({0, 0, names[i]});
  return t;
}

FclRowMenu& M(GuestAddress menu) { return *qz_guest_ptr<FclRowMenu>(menu); }
GuestAddress rec(GuestAddress list) { return qz_guest_read32(list + kNmListExtra); }
// Follows the next links from the head until a zero link, so the result is in list order. It is a
// snapshot of node addresses, which goes stale if rows are added or the menu is destroyed.
std::vector<GuestAddress> rows(GuestAddress menu) {
  std::vector<GuestAddress> v;
  for (GuestAddress n = qz_guest_read32(M(menu).list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext)) v.push_back(n);
  return v;
}
// Three steps lead to the record: the node's data word gives the item, the item's user word gives
// the row record, and that address is turned into a host pointer.
FclRowMenuRow& row(GuestAddress node) {
  return *qz_guest_ptr<FclRowMenuRow>(qz_guest_read32(qz_guest_read32(node + kNmNodeData) + kNmItemUser));
}
// A missing panel fails the test but returns a static dummy, so the caller's field reads go on
// instead of going through guest address 0.
FclPanel& panel(GuestAddress stream, int32_t id) {
  const GuestAddress p = fclPanelStreamFind(stream, id);
  EXPECT_NE(p, 0u) << "panel " << id;
  static FclPanel none{};
  return p ? *qz_guest_ptr<FclPanel>(p) : none;
}
// The walk takes a plain function, so the ids are gathered here rather than in a captured local;
// ids_of clears it first and returns a copy.
std::vector<int32_t> gIds;
std::vector<int32_t> ids_of(GuestAddress stream) {
  gIds.clear();
  fclPanelStreamForEach(
      stream, [](GuestAddress, GuestAddress p, GuestAddress) { gIds.push_back(qz_guest_ptr<FclPanel>(p)->id); }, 0);
  return gIds;
}
// Writes the list's cursor word directly, without pad input or any frame passing, so a test sees
// the effect from its next call on.
void set_cursor(GuestAddress menu, GuestAddress node) {
  qz_guest_write32(M(menu).list + kNmListCursor, node);
}
// The menu's panels and every row panel have settled (the cursor's highlight restarts every frame).
bool all_settled(GuestAddress menu) {
  // The menu's own stream is asked as a whole, but for a row only panel 0 counts. The lookup
  // result is dereferenced unchecked, so every row must already have its panel 0.
  if (!fclPanelStreamIsSettled(M(menu).panels)) return false;
  for (GuestAddress n : rows(menu))
    if (!(qz_guest_ptr<FclPanel>(fclPanelStreamFind(row(n).panels, 0))->flags & kFclPanelSettled)) return false;
  return true;
}
// Runs frames until those have settled; the list stays shown.
void settle(GuestAddress menu) {
  // Sixty frames is a bound that turns a menu that never settles into a failure instead of a hang.
  // A failed ASSERT here leaves only this helper; the calling test carries on.
  for (int i = 0; i < 60 && !all_settled(menu); ++i) ASSERT_EQ(fclRowMenuUpdate(menu), 0);
  ASSERT_TRUE(all_settled(menu));
}

// Each test starts with no event flags, empty request slots, zeroed stock and an empty log,
// because flags and stock decide which rows exist and which are available.
class RowMenuTest : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    gLog.clear();
    datClearFlagAll();
    datClearRequestSlots();
    std::memset(&datGameData().stock, 0, sizeof datGameData().stock);
    fclRowMenuUseDrawCalls(&kRecording);
  }
  void TearDown() override {
    // The menu goes first, while guest memory and the recording table are still in place. A test
    // that destroys its own menu must set `menu` to 0, or it would be destroyed twice.
    if (menu) fclRowMenuDestroy(menu);
    fclRowMenuUseDrawCalls(nullptr);
    Guest::TearDown();
  }
  // Keeps the address in the fixture so that TearDown destroys the menu. There is room for one: a
  // second call overwrites the first address.
  GuestAddress make(int32_t kind) {
    menu = fclRowMenuCreate(kind);
    EXPECT_NE(menu, 0u);
    return menu;
  }
  GuestAddress menu = 0;
};

}  // namespace rowmenutest

using namespace rowmenutest;

// Only flag 102 is set. B fails on its first flag (100) and C on its second (101), while a flag of
// 0 counts as no condition, so A, D and E remain and are numbered 1, 2 and 3.
TEST_F(RowMenuTest, RowsComeFromTheKindsTopicsWhoseFlagsHold) {
  datSetFlag(102, 1);
  // Unset flags drop a row, also a second flag behind a first condition of 0; ids stay consecutive.
  plant(kFclRowMenuTopicTables, {{0, 0, "A"}, {100, 0, "B"}, {0, 101, "C"}, {102, 0, "D"}, {0, 102, "E"}});
  const GuestAddress m = make(0);
  EXPECT_EQ(M(m).kind, 0);
  EXPECT_EQ(nmCmdListUserArea(M(m).list), m);
  const GuestAddress r = rec(M(m).list);
  EXPECT_EQ(qz_guest_read32(r + kNmCmdVisibleRows), 7u);
  EXPECT_EQ(qz_guest_read32(r + kNmCmdRowStep), 28u);
  EXPECT_EQ(*qz_guest_ptr<int16_t>(r + kNmCmdFadeInLength), 10);
  EXPECT_EQ(*qz_guest_ptr<int16_t>(r + kNmCmdFadeOutLength), 10);
  EXPECT_EQ(qz_guest_read32(r + kNmCmdUpdateFn), 0x40D330u);
  EXPECT_EQ(qz_guest_read32(r + kNmCmdDrawFn), 0x40D3B0u);
  EXPECT_EQ(qz_guest_read32(r + kNmCmdExitFn), 0x40C460u);
  std::vector<std::string> got;
  for (GuestAddress n : rows(m)) {
    const FclRowTopic& t = *qz_guest_ptr<FclRowTopic>(row(n).topic);
    got.push_back(std::to_string(qz_guest_read32(n + kNmNodeId)) + qz_guest_ptr<const char>(t.label));
    EXPECT_EQ(row(n).flags, 0u);
    EXPECT_EQ(qz_guest_ptr<FclPanelStream>(row(n).panels)->owner, kFclRowMenuTopicTables);
    EXPECT_EQ(ids_of(row(n).panels), (std::vector<int32_t>{0, 1}));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"1A", "2D", "3E"}));
  EXPECT_EQ(ids_of(M(m).panels), (std::vector<int32_t>{4, 2, 3, 7}));
  EXPECT_EQ(qz_guest_ptr<FclPanelStream>(M(m).panels)->owner, m);
}

// Unlike the numbering from 1 for kind 0, ids here are tied to the table position: the first four
// entries are 10 to 13 and the last two 3 and 4. Dropping "cancel" therefore leaves a gap at 11
// instead of moving "book" up.
TEST_F(RowMenuTest, RequestCounterRowsTakeTheirIdsByTablePositionAndItsAvailability) {
  plant(0x6A53A0, {{0, 0, "take"}, {100, 0, "cancel"}, {0, 0, "book"}, {0, 0, "regist"}, {0, 0, "talk"}, {0, 0, "bye"}});
  const GuestAddress m = make(2);
  std::vector<std::string> got;
  for (GuestAddress n : rows(m)) got.push_back(std::to_string(qz_guest_read32(n + kNmNodeId)) + ":" + std::to_string(row(n).flags));
  // Row 11 is skipped by its flag; 13 is unavailable with no Semblan to register.
  EXPECT_EQ(got, (std::vector<std::string>{"10:0", "12:0", "13:1", "3:0", "4:0"}));
  EXPECT_EQ(ids_of(M(m).panels), (std::vector<int32_t>{4, 5, 6}));
}

TEST_F(RowMenuTest, OpeningUnfoldsTheRowsStaggeredFromTheFirstRowsPlace) {
  plant(kFclRowMenuTopicTables + 8, plain(7));
  const GuestAddress m = make(1);
  const auto rs = rows(m);
  ASSERT_EQ(rs.size(), 7u);
  // The stagger is not simply the row index: the fourth and fifth rows share delay 3, so the
  // seventh starts at 5.
  const int16_t delays[] = {0, 1, 2, 3, 3, 4, 5};
  for (size_t i = 0; i < rs.size(); ++i) {
    const FclPanel& p = panel(row(rs[i]).panels, 0);
    EXPECT_EQ(p.delay, delays[i]) << i;
    // The offset is relative to the row's own place. Row 6 belongs at 6 x 28 = 168 and starts at
    // -168, which is where the first row stands.
    EXPECT_EQ(p.y0, -28 * static_cast<int>(i)) << i;
    EXPECT_EQ(p.y1, 0);
    EXPECT_EQ(p.alpha1, 255);
    EXPECT_EQ(p.duration, 10);
    const FclPanel& h = panel(row(rs[i]).panels, 1);
    EXPECT_EQ(h.alpha0, 0);
    EXPECT_EQ(h.alpha1, 0);
    EXPECT_EQ(h.duration, 1);
  }
  struct Menu {
    int32_t id, x0, frames;
  };
  // Panels 2 and 3 slide in from the left while fading in; 4 and 7 fade in without moving.
  for (const Menu& c : {Menu{2, -300, 14}, Menu{3, -600, 14}, Menu{4, 0, 14}, Menu{7, 0, 14}}) {
    const FclPanel& p = panel(M(m).panels, c.id);
    EXPECT_EQ(p.x0, c.x0) << c.id;
    EXPECT_EQ(p.x1, 0);
    EXPECT_EQ(p.alpha0, 0);
    EXPECT_EQ(p.alpha1, 255);
    EXPECT_EQ(p.duration, c.frames);
  }
  settle(m);
  EXPECT_EQ(qz_guest_read32(rec(M(m).list) + kNmCmdAlpha), 255u);
  for (GuestAddress n : rs) {
    EXPECT_EQ(panel(row(n).panels, 0).y, 0);
    EXPECT_EQ(panel(row(n).panels, 0).alpha, 255);
  }
}

TEST_F(RowMenuTest, ConfirmFoldsTheOtherRowsAwayAndReopeningUnfoldsAllAgain) {
  plant(kFclRowMenuTopicTables + 8, plain(5));
  const GuestAddress m = make(1);
  settle(m);
  const auto rs = rows(m);
  // The cursor has to be placed before the fold starts, since the row under it is the one that
  // keeps its alpha.
  set_cursor(m, rs[3]);
  FUN_0040c650(m);
  EXPECT_EQ(panel(M(m).panels, 7).alpha1, 0);
  settle(m);
  for (size_t i = 0; i < rs.size(); ++i) {
    // The chosen row travels too: row 3 ends at -84, in the first row's place, still at alpha 255,
    // while the others reach their folded offsets at alpha 0.
    const FclPanel& p = panel(row(rs[i]).panels, 0);
    EXPECT_EQ(p.y, -28 * static_cast<int>(i)) << i;
    EXPECT_EQ(p.alpha, i == 3 ? 255 : 0) << i;
  }
  FUN_0040c6a0(m);
  // Reopening starts from the folded position, -28 x 4 = -112, with the same delay 3 that the
  // fifth row has on first opening.
  EXPECT_EQ(panel(row(rs[4]).panels, 0).y0, -112);
  EXPECT_EQ(panel(row(rs[4]).panels, 0).delay, 3);
  settle(m);
  for (GuestAddress n : rs) {
    EXPECT_EQ(panel(row(n).panels, 0).y, 0);
    EXPECT_EQ(panel(row(n).panels, 0).alpha, 255);
  }
  EXPECT_EQ(panel(M(m).panels, 7).alpha, 255);
}

TEST_F(RowMenuTest, HighlightStaysOnTheCursorRowAndTrailsOffTheRowLeft) {
  plant(kFclRowMenuTopicTables + 8, plain(3));
  const GuestAddress m = make(1);
  const auto rs = rows(m);
  set_cursor(m, rs[0]);
  settle(m);
  // settle does not look at the highlight panel, so these extra frames give it time to reach full
  // alpha before it is checked.
  for (int i = 0; i < 3; ++i) fclRowMenuUpdate(m);
  EXPECT_EQ(panel(row(rs[0]).panels, 1).alpha, 255);
  EXPECT_EQ(panel(row(rs[1]).panels, 1).alpha, 0);
  set_cursor(m, rs[1]);
  std::vector<int> old, now;
  for (int i = 0; i < 5; ++i) {
    fclRowMenuUpdate(m);
    old.push_back(panel(row(rs[0]).panels, 1).alpha);
    now.push_back(panel(row(rs[1]).panels, 1).alpha);
  }
  // The first 255 is the frame a restarted panel spends waiting. The rest fits a linear fall in
  // four steps with the change truncated: 255 / 4 = 63.75, so 255 - 63 = 192, then 128, 64 and 0.
  EXPECT_EQ(old, (std::vector<int>{255, 192, 128, 64, 0}));
  EXPECT_EQ(now, (std::vector<int>{255, 255, 255, 255, 255}));
}

TEST_F(RowMenuTest, HidingTheListPlaysTheCloseSequenceAndFinishingReportsThree) {
  plant(kFclRowMenuTopicTables, plain(3));
  const GuestAddress m = make(0);
  settle(m);
  nmCmdListRequestClose(M(m).list);
  int32_t r = 0;
  // The update returns 0 while the list is shown and 2 once it is hidden, which is when the
  // closing records checked below have been applied.
  for (int i = 0; i < 30 && r == 0; ++i) r = fclRowMenuUpdate(m);
  ASSERT_EQ(r, 2);
  for (int32_t id : {2, 3, 4, 7}) {
    EXPECT_EQ(panel(M(m).panels, id).alpha1, 0) << id;
    EXPECT_EQ(panel(M(m).panels, id).duration, 10) << id;
  }
  const auto rs = rows(m);
  EXPECT_EQ(panel(row(rs[2]).panels, 0).y1, -56);
  EXPECT_EQ(panel(row(rs[2]).panels, 0).alpha1, 0);
  FUN_003c6f50(M(m).list);
  // `r` is still 2 here, so the loop runs until the update reports 3, again within 30 frames.
  for (int i = 0; i < 30 && r != 3; ++i) r = fclRowMenuUpdate(m);
  EXPECT_EQ(r, 3);
}

TEST_F(RowMenuTest, DrawingPutsRowsAtTheirPlacesAndTheCursorRowLast) {
  plant(kFclRowMenuTopicTables, plain(8));
  const GuestAddress m = make(0);
  const auto rs = rows(m);
  // Eight rows in a window of seven, scrolled down by one: the window shows rows 2 to 8.
  qz_guest_write32(rec(M(m).list) + kNmCmdTop, rs[1]);
  set_cursor(m, rs[3]);
  settle(m);
  // The cursor's fraction (row 4 of 8: 3 x 65535 / 7) and the window's (top row 2 of the 2 tops
  // there are: 65535) differ; the thumb follows the window.
  ASSERT_EQ(qz_guest_read32(rec(M(m).list) + kNmCmdCursorPos), 28086u);
  ASSERT_EQ(qz_guest_read32(rec(M(m).list) + kNmCmdWindowPos), 65535u);
  gLog.clear();
  fclRowMenuDraw(m);
  Log want = {"s84 0,0 d2 a255 f0", "s85 0,0 d0 a255 f0", "s86 0,0 d1 a255 f0", "x90 0,0 a255", "x91 0,0 a255",
              // thumb at 84 + 65535 x 124 / 65535 = 208 (the cursor's fraction would put it at 137)
              "x92 374,208 a255"};
  // Index i is the place in the window, not in the list. The top is the second row, so place i
  // shows label R(i+1) at 28 * i. Place 2 is left out because it holds the cursor row (list index
  // 3 minus top index 1).
  for (int i : {0, 1, 3, 4, 5, 6}) {
    const std::string y = std::to_string(28 * i);
    want.push_back("s88 0," + y + " d0 a255 f0");
    want.push_back("s89 0," + y + " d0 a255 f0");
    want.push_back("tR" + std::to_string(i + 1) + " 64," + std::to_string(28 * i + 87) + " cFFFFFFFF st6/1");
  }
  // The cursor row differs by frame 1 and text style 5, and is followed by its two highlight
  // sprites.
  want.insert(want.end(), {"s88 0,56 d0 a255 f1", "s89 0,56 d0 a255 f1", "tR3 64,143 cFFFFFFFF st5/1",
                           "s93 0,56 d0 a255 f0", "s94 0,56 d0 a255 f0"});
  EXPECT_EQ(gLog, want);
}

TEST_F(RowMenuTest, PanelDrawerFollowsPanelIdAndMenuKind) {
  // The list, its single row and the draw context are built by hand, without fclRowMenuCreate, so
  // kind, panel id and alphas can be varied independently.
  const GuestAddress list = nmCmdListCreate(0, sizeof(FclRowMenu), 7, 28);
  const GuestAddress user = nmCmdListUserArea(list);
  plant(0x6B8000, {{0, 0, "Row"}}, 0x400);
  const GuestAddress node = nmCmdListAddItem(list, 1, sizeof(FclRowMenuRow), 0);
  row(node).topic = kEntries + 0x400;
  const GuestAddress ctx = 0x6B9000;
  struct Case {
    int32_t kind, id, ctxAlpha, alpha, x, y;
    uint32_t rowFlags;
    bool withRowPanel;
    Log want;
  };
  // The drawn alpha is the context's times the panel's over 255: 128 x 255 / 255 = 128. In the
  // dimmed case the label's alpha is the low colour byte, 201 / 2 = 100 = 0x64. With a row panel
  // at (5, -7), the highlight at (10, 20) is drawn at (15, 13).
  const Case cases[] = {
      {2, 2, 255, 255, 10, 20, 0, false, {}},
      {2, 3, 255, 255, 10, 20, 0, false, {}},
      {1, 2, 255, 255, 10, 20, 0, false, {"s18 10,20 d2 a255 f0"}},
      {1, 3, 255, 255, 10, 20, 0, false, {"s19 10,20 d0 a255 f0"}},
      {0, 4, 255, 255, 10, 20, 0, false, {}},
      {2, 4, 255, 255, 10, 20, 0, false, {"s1 10,20 d10 a255 f0"}},
      {0, 5, 255, 255, 10, 20, 0, false, {"s2 10,20 d1 a255 f0"}},
      {1, 6, 128, 255, 10, 20, 0, false, {"date 10,20 a128"}},
      // Products below 255 draw nothing; 255 x 1 draws at alpha 1.
      {1, 5, 1, 254, 0, 0, 0, false, {}},
      {1, 5, 255, 1, 0, 0, 0, false, {"s2 0,0 d1 a1 f0"}},
      // A dimmed row keeps its frame at full alpha and halves its label's.
      {1, 0, 255, 201, 0, 0, 1, false, {"s20 0,0 d0 a201 f0", "s21 0,0 d0 a201 f0", "tRow 64,97 cFFFFFF64 st6/1"}},
      {0, 0, 255, 255, 0, 0, 0, false, {"s88 0,0 d0 a255 f0", "s89 0,0 d0 a255 f0", "tRow 64,87 cFFFFFFFF st6/1"}},
      // The highlight follows the row panel of its stream and needs one.
      {1, 1, 255, 255, 10, 20, 0, false, {}},
      {1, 1, 255, 255, 10, 20, 0, true, {"s22 15,13 d0 a255 f0", "s23 15,13 d0 a255 f0"}},
      // A scroll bar only for a list with at least as many rows as it shows (here 1 of 7).
      {0, 7, 255, 255, 0, 0, 0, false, {}},
  };
  for (const Case& c : cases) {
    qz_guest_ptr<FclRowMenu>(user)->kind = c.kind;
    row(node).flags = c.rowFlags;
    const GuestAddress s = fclPanelStreamCreate(user);
    if (c.withRowPanel) {
      FclPanel& rp = *qz_guest_ptr<FclPanel>(fclPanelStreamStartPanel(s, 0, 0));
      rp.x = 5, rp.y = -7, rp.alpha = 0;  // its own alpha does not matter
    }
    // Started under 9 to get a separate panel: a new panel's id stays 0 until it is set, so
    // starting 0 here would return the row panel made above.
    const GuestAddress pa = fclPanelStreamStartPanel(s, 9, 0);
    FclPanel& p = *qz_guest_ptr<FclPanel>(pa);
    // Fields are written directly and no update runs, so the drawer sees exactly these values.
    p.id = c.id, p.x = static_cast<int16_t>(c.x), p.y = static_cast<int16_t>(c.y), p.alpha = static_cast<int16_t>(c.alpha);
    *qz_guest_ptr<FclRowMenuDrawContext>(ctx) = {0, 0, static_cast<int16_t>(c.ctxAlpha), 0, list, node};
    gLog.clear();
    FUN_0040cc30(s, pa, ctx);
    EXPECT_EQ(gLog, c.want) << "kind " << c.kind << " id " << c.id;
    fclPanelStreamDestroy(s);
  }
  nmCmdListDestroy(list);
}

TEST_F(RowMenuTest, DestroyingFreesTheListTheMenuStreamAndEveryRowStream) {
  plant(kFclRowMenuTopicTables + 8, plain(4));
  // The baseline is taken before the menu exists. An equal live count afterwards shows that
  // nothing leaked, and an unchanged bad-free count that nothing was freed wrongly; the check in
  // between proves that something was allocated at all.
  const uint32_t live = sgtest::arena().live, bad = sgtest::arena().bad_frees;
  const GuestAddress m = make(1);
  settle(m);
  fclRowMenuDraw(m);
  EXPECT_GT(sgtest::arena().live, live);
  fclRowMenuDestroy(m);
  menu = 0;
  EXPECT_EQ(sgtest::arena().live, live);
  EXPECT_EQ(sgtest::arena().bad_frees, bad);
}

// The request counter's root node runs the real row menu: it opens, draws, and reports the chosen row.
TEST_F(RowMenuTest, RequestCounterRootNodeRunsTheRowMenu) {
  constexpr GuestAddress kRootKind = 0x6A7040;
  plant(0x6A53A0, {{0, 0, "take"}, {0, 0, "cancel"}, {0, 0, "book"}, {0, 0, "regist"}, {0, 0, "talk"}, {0, 0, "bye"}});
  // Static because the shop code is handed its address, which stays in use until
  // fclShopUseCalls(nullptr) at the end. It starts as a copy of the current calls, with only the
  // sound and panel ones replaced by logging.
  static FclShopCalls calls;
  calls = fclShopCalls();
  calls.sound = [](int32_t, int32_t, int32_t, int32_t cue) { say("sound " + std::to_string(cue)); };
  calls.play_panel = [](FclShopContext*, int32_t p, int32_t k) { say("panel " + std::to_string(p) + "/" + std::to_string(k)); };
  fclShopUseCalls(&calls);
  fclShopUseRootCalls(nullptr);
  std::memset(qz_g2h(kRootKind), 0, kNmSeqTemplateSize);
  qz_guest_write32(kRootKind + kNmSeqTplCreate, 0x3E90B0);
  qz_guest_write32(kRootKind + kNmSeqTplDestroy, 0x3E9160);
  qz_guest_write32(kRootKind + kNmSeqTplUpdate, 0x3E94F0);
  qz_guest_write32(kRootKind + kNmSeqTplDraw, 0x3E96F0);
  qz_guest_write32(kRootKind + kNmSeqTplWorkSize, sizeof(FclShopRootWork));
  std::strcpy(qz_guest_ptr<char>(kRootKind + kNmSeqTplName), "shopRoot");
  GuestAddress seq = nmSeqAllocContext(0, sizeof(FclShopContext));
  ASSERT_NE(seq, 0u);
  qz_guest_write32(kFclShopContextWord, seq);
  FclShopContext& shop = *fclShopRecord();
  std::memset(&shop, 0, sizeof shop);
  // The type is set after the record is zeroed and before the root node starts; with this type the
  // node creates a row menu of kind 2.
  shop.type = kFclShopElevatorGirl;
  ASSERT_NE(fclShopRootNodeStart(&shop), nullptr);
  auto& root = *qz_guest_ptr<FclShopRootWork>(nmSeqNodeGetWork(shop.rootNode));
  // Kept in a local and not in the fixture's `menu`, since the root node holds this menu and
  // TearDown must not destroy it.
  const GuestAddress m = root.rowMenu;
  ASSERT_NE(m, 0u);
  EXPECT_EQ(M(m).kind, 2);
  const auto rs = rows(m);
  ASSERT_EQ(rs.size(), 6u);
  set_cursor(m, rs[2]);
  for (int i = 0; i < 40 && !root.opened; ++i) nmSeqUpdate(seq);
  EXPECT_EQ(root.opened, 1);
  gLog.clear();
  nmSeqDraw(seq);
  const Log head(gLog.begin(), gLog.begin() + 3);
  EXPECT_EQ(head, (Log{"s1 0,0 d10 a255 f0", "s2 0,0 d1 a255 f0", "date 0,0 a255"}));
  EXPECT_EQ(gLog.back(), "s23 0,56 d0 a255 f0");  // the cursor row's highlight comes last
  gLog.clear();
  *qz_guest_ptr<uint16_t>(kwln::kPads + 0x0E) = 0x0040;  // cross pressed
  // The press is visible for exactly one update and then cleared. The cursor is on the third row,
  // so the result is its id, 10 + 2 = 12.
  nmSeqUpdate(seq);
  *qz_guest_ptr<uint16_t>(kwln::kPads + 0x0E) = 0;
  EXPECT_EQ(fclShopRootNodeTakeResult(&shop), 12);
  nmSeqDestroyContext(seq);
  qz_guest_write32(kFclShopContextWord, 0);
  fclShopUseCalls(nullptr);
}
