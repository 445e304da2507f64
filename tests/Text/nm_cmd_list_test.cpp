// Command-list menus frame by frame over the pad record: scrolling, holding and wrapping, paging,
// result mode, fades and their results, removal keeping the window full, labels and the item
// drawing pass with its callbacks.
#include <cstring>
#include <string>

#include "nm_fixture.h"

namespace {

using namespace nmtest;

constexpr uint16_t kUp = 0x1000, kDown = 0x4000, kR2 = 0x0002, kL2 = 0x0001, kCross = 0x40, kCircle = 0x20;

// The pad record the menus read: held, pressed and repeat words (buttons), the stick's words clear.
void pad(uint16_t held, uint16_t pressed, uint16_t repeat) {
  std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadRecordSize);
  *qz_guest_ptr<uint16_t>(kwln::kPads + 0x0C) = held;
  *qz_guest_ptr<uint16_t>(kwln::kPads + 0x0E) = pressed;
  *qz_guest_ptr<uint16_t>(kwln::kPads + 0x12) = repeat;
}

// The repeat rule of the pad service: the press, then 7 frames later and every 3 frames after.
struct Holder {
  uint16_t button;
  int frames = 0;
  void frame() {
    const bool rep = frames == 0 || (frames >= 7 && (frames - 7) % 3 == 0);
    pad(button, frames == 0 ? button : 0, rep ? button : 0);
    ++frames;
  }
};

std::vector<std::string> gDraws;
void item_cb(int32_t x, int32_t y, int32_t alpha, GuestAddress, GuestAddress item) {
  gDraws.push_back(std::to_string(rd(item + kNmNodeId)) + "@" + std::to_string(x) + "," + std::to_string(y) + "/" +
                   std::to_string(alpha));
}
std::vector<GuestAddress> gExits;
int32_t exit_cb(GuestAddress, GuestAddress item) {
  gExits.push_back(item);
  return 0;
}

class NmCmdList : public Guest {
 protected:
  // An open vertical menu of n items (ids 1..n), 4 rows, 20 pixels apart.
  GuestAddress open_menu(int n, uint32_t options = 0) {
    const GuestAddress m = nmCmdListCreate(options, 16, 4, 20);
    for (int i = 1; i <= n; ++i) nmCmdListAddItem(m, i, 0, 0);
    nmCmdListRequestOpen(m);
    pad(0, 0, 0);
    for (int i = 0; i < 6; ++i) nmCmdListUpdate(m);
    EXPECT_EQ(nmCmdListGetDisplayState(m), 1);
    return m;
  }
  static GuestAddress rec(GuestAddress m) { return rd(m + kNmListExtra); }
  static int32_t row(GuestAddress node) { return static_cast<int32_t>(rd(rd(node + kNmNodeData) + kNmItemRow)); }
  static int32_t cursor_row(GuestAddress m) { return row(rd(m + kNmListCursor)); }
  static int32_t top_row(GuestAddress m) { return row(rd(rec(m) + kNmCmdTop)); }
  static void press(GuestAddress m, uint16_t b) {
    pad(b, b, b);
    nmCmdListUpdate(m);
    pad(0, 0, 0);
    nmCmdListUpdate(m);  // released: the walk is reset
  }
};

TEST_F(NmCmdList, DownScrollsAtTheFourthRowHoldingStopsAtTheEndAndANewPressWraps) {
  const GuestAddress m = open_menu(10);
  ASSERT_EQ(cursor_row(m), 1);
  for (int expect = 2; expect <= 4; ++expect) {
    press(m, kDown);
    EXPECT_EQ(cursor_row(m), expect);
  }
  EXPECT_EQ(top_row(m), 2);  // rows 2-5
  for (int i = 0; i < 6; ++i) press(m, kDown);
  EXPECT_EQ(cursor_row(m), 10);
  EXPECT_EQ(top_row(m), 7);  // rows 7-10
  press(m, kDown);
  EXPECT_EQ(cursor_row(m), 1);
  EXPECT_EQ(top_row(m), 1);

  // Holding down from row 1 with the pad's repeat rule stops at row 10.
  Holder h{kDown};
  for (int f = 0; f < 60; ++f) {
    h.frame();
    nmCmdListUpdate(m);
  }
  EXPECT_EQ(cursor_row(m), 10);
  EXPECT_EQ(top_row(m), 7);
  pad(0, 0, 0);
  nmCmdListUpdate(m);  // released
  press(m, kDown);
  EXPECT_EQ(cursor_row(m), 1);
  EXPECT_EQ(top_row(m), 1);
  // Up from row 1 wraps to the tail with the window ending on the last item.
  press(m, kUp);
  EXPECT_EQ(cursor_row(m), 10);
  EXPECT_EQ(top_row(m), 7);
}

TEST_F(NmCmdList, PagingMovesWindowAndCursorByTheVisibleRowsAndStopsAtTheEnd) {
  const GuestAddress m = open_menu(10);
  pad(kR2, kR2, kR2);
  nmCmdListUpdate(m);
  EXPECT_EQ(top_row(m), 5);
  EXPECT_EQ(cursor_row(m), 5);
  EXPECT_NE(nmCmdListWasPagedDown(m), 0);
  pad(kR2, 0, kR2);
  nmCmdListUpdate(m);  // rows 7-10: only two more
  EXPECT_EQ(top_row(m), 7);
  pad(kR2, 0, kR2);
  nmCmdListUpdate(m);
  EXPECT_EQ(top_row(m), 7);
  EXPECT_EQ(nmCmdListWasPagedDown(m), 0);
  pad(kL2, kL2, kL2);
  nmCmdListUpdate(m);
  EXPECT_EQ(top_row(m), 3);
  EXPECT_NE(nmCmdListWasPagedUp(m), 0);
}

TEST_F(NmCmdList, ResultModeReturnsTheConfirmedIdOrOneForCancel) {
  const GuestAddress m = nmCmdListCreate(1, 0, 4, 20);
  for (int i = 1; i <= 9; ++i) nmCmdListAddItem(m, i, 0, 0);
  pad(0, 0, 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(nmCmdListUpdate(m), 0);
  for (int i = 0; i < 6; ++i) press(m, kDown);
  ASSERT_EQ(cursor_row(m), 7);
  pad(kCross, kCross, kCross);
  EXPECT_EQ(nmCmdListUpdate(m), 7);
  EXPECT_EQ(nmCmdListGetConfirmed(m), static_cast<int32_t>(rd(m + kNmListCursor)));
  pad(0, 0, 0);
  EXPECT_EQ(nmCmdListUpdate(m), 0);
  pad(kCircle, kCircle, kCircle);
  EXPECT_EQ(nmCmdListUpdate(m), 1);
  // Locked input takes no press.
  nmCmdListLockInput(m);
  pad(kCross, kCross, kCross);
  EXPECT_EQ(nmCmdListUpdate(m), 0);
  EXPECT_EQ(nmCmdListGetStatus(m), 1u | (1u << 30) | (1u << 31));
}

TEST_F(NmCmdList, FadesRunFiveFramesAndTheResultTellsClosedAndFinished) {
  const GuestAddress m = nmCmdListCreate(0, 0, 4, 20);
  nmCmdListAddItem(m, 1, 0, 0);
  pad(0, 0, 0);
  EXPECT_EQ(nmCmdListUpdate(m), 2);  // closed, idle
  nmCmdListRequestOpen(m);
  std::vector<int32_t> alphas;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(nmCmdListUpdate(m), 0);
    alphas.push_back(static_cast<int32_t>(rd(rec(m) + kNmCmdAlpha)));
    if (i < 4) {
      EXPECT_EQ(nmCmdListGetDisplayState(m), 12);
    }
  }
  EXPECT_EQ(alphas, (std::vector<int32_t>{51, 102, 153, 204, 255}));
  EXPECT_EQ(nmCmdListGetDisplayState(m), 1);
  nmCmdListRequestClose(m);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(nmCmdListUpdate(m), 0);
  EXPECT_EQ(nmCmdListUpdate(m), 2);
  EXPECT_EQ(rd(rec(m) + kNmCmdAlpha), 0u);
  nmCmdListRequestOpen(m);
  for (int i = 0; i < 5; ++i) nmCmdListUpdate(m);
  FUN_003c6f50(m);  // close and finish
  for (int i = 0; i < 4; ++i) EXPECT_EQ(nmCmdListUpdate(m), 0);
  EXPECT_EQ(nmCmdListUpdate(m), 3);
}

TEST_F(NmCmdList, RemovingTheTopItemAtTheEndKeepsTheWindowFullAndRenumbers) {
  gExits.clear();
  const GuestAddress m = open_menu(10);
  nmCmdListSetExitCallback(m, guest_fn((void*)exit_cb, "iii"));
  for (int i = 0; i < 9; ++i) press(m, kDown);
  ASSERT_EQ(top_row(m), 7);
  const GuestAddress top = rd(rec(m) + kNmCmdTop);
  nmCmdListRemoveItem(m, top);
  EXPECT_EQ(gExits, std::vector<GuestAddress>{top});
  EXPECT_EQ(count(m), 9);
  EXPECT_EQ(top_row(m), 6);  // rows 6-9 of the nine left
  std::vector<int32_t> rows;
  for (GuestAddress n = rd(m + kNmListHead); n; n = rd(n + kNmNodeNext)) rows.push_back(row(n));
  EXPECT_EQ(rows, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  gExits.clear();
  nmCmdListDestroy(m);
  EXPECT_EQ(gExits.size(), 9u);
  EXPECT_EQ(live(), live_at_start);
}

TEST_F(NmCmdList, LabelsAreCutTo31CharactersAndTheItemPassDrawsTheVisibleRows) {
  const GuestAddress m = nmCmdListCreate(0, 0, 3, 20);
  const std::string long_label(40, 'x');
  const GuestAddress node = nmCmdListAddItem(m, 1, 8, guest_text(long_label.c_str()));
  const GuestAddress item = rd(node + kNmNodeData);
  EXPECT_EQ(rd(item + kNmItemUser), item + 32);
  const GuestAddress label = rd(item + kNmItemLabel);
  EXPECT_EQ(label, item + 40);
  EXPECT_EQ(std::string(qz_guest_ptr<const char>(label)), std::string(31, 'x'));
  // Unlabelled items drawn by the check walk: rows 2-4 of five, 20 pixels apart from (100, 50).
  gDraws.clear();
  const GuestAddress plain = nmCmdListCreate(0, 0, 3, 20);
  for (int i = 1; i <= 5; ++i) nmCmdListAddItem(plain, i, 0, 0);
  nmCmdListSetPosition(plain, 100, 50);
  nmCmdListSetItemCallback(plain, guest_fn((void*)item_cb, "viiiii"));
  qz_guest_write32(rec(plain) + kNmCmdTop, rd(rd(plain + kNmListHead) + kNmNodeNext));
  nmCmdListAddFlags(plain, kNmCmdItemsDrawn);
  qz_guest_write32(rec(plain) + kNmCmdAlpha, 128);
  nmCmdListDraw(plain);
  EXPECT_EQ(gDraws, (std::vector<std::string>{"2@100,50/128", "3@100,70/128", "4@100,90/128"}));
  EXPECT_EQ(count(plain), 5);  // the drawing walk removes nothing
}

TEST_F(NmCmdList, ScrollBarValuesFollowCursorAndWindow) {
  const GuestAddress m = open_menu(10);
  for (int i = 0; i < 9; ++i) press(m, kDown);
  EXPECT_EQ(rd(rec(m) + kNmCmdCursorPos), 0xFFFFu);
  EXPECT_EQ(rd(rec(m) + kNmCmdWindowPos), 0xFFFFu);  // top row 7 of 7 possible
  EXPECT_EQ(nmCmdListGetVisibleCount(m), 4);
  EXPECT_EQ(nmCmdListGetCursorRow(m), 3);
}

}  // namespace
