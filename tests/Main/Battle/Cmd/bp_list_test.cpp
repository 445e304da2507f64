// The list cursor step over planted pad words: steps, wraps, pages, the end latch against
// auto-repeat, button priority, and which cue record plays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_list.h"

namespace {

// The hooks that SetUp installs capture nothing, so what they hear lands in these two vectors.
// Both are emptied before each test, and the table test also empties cues for each row, so one
// row's sound cannot satisfy the next.
std::vector<std::string> cues;
std::vector<int> asserts;

// Resolved again at each call, so it may be used as soon as the guest memory is up, which SetUp
// sees to first.
HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }

// The rows below fill this by position: held, repeat, dir, dirRepeat. The two repeat words ask for
// steps, while held and dir tell whether something is still down, which is what keeps the end
// latch shut.
struct Pad {
  uint16_t held = 0, repeat = 0, dir = 0, dirRepeat = 0;
};
void put_pad(const Pad& p) {
  pad().held = p.held;
  pad().repeat = p.repeat;
  pad().dir = p.dir;
  pad().dirRepeat = p.dirRepeat;
}

// Cue record i: kind 0 (records 2 and 6: kind 2), parameters {i, 10 + i, 20 + i}.
BpList make(int32_t rows, int32_t visible, int32_t cursor, int32_t top, uint32_t flags = kBpListCues) {
  // Starts from zero, so a field that is not set below reads as 0.
  BpList l{};
  l.flags = flags;
  l.rowCount = rows;
  l.visibleRows = visible;
  l.cursor = cursor;
  l.top = top;
  for (uint8_t i = 0; i < 8; ++i) {
    // Records 2 and 6 get a kind that must stay silent; the others alternate, so record 3 is "1 3
    // 13 23". The three parameters lie in different ranges, which makes a swapped pair or a wrong
    // record visible.
    l.cues[i][0] = (i == 2 || i == 6) ? 2 : (i & 1);
    l.cues[i][1] = i;
    l.cues[i][2] = static_cast<uint8_t>(10 + i);
    l.cues[i][3] = static_cast<uint8_t>(20 + i);
  }
  return l;
}

struct ListCursor : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(&pad(), 0, sizeof(HPadRecord));
    cues.clear();
    asserts.clear();
    bpListUseCue([](int32_t kind, int32_t a, int32_t b, int32_t c) {
      cues.push_back(std::to_string(kind) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                     std::to_string(c));
    });
    Q_AssertObserve([](const char* source, int line) {
      // Asserts raised by other sources are dropped, so the checks below count the list's own.
      if (std::string(source) == "bp_list") asserts.push_back(line);
    });
  }
  void TearDown() override {
    bpListUseCue(nullptr);
    Q_AssertObserve(nullptr);
  }
};

// Expected text for a record that can play. It takes the kind as i & 1, so it does not describe
// records 2 and 6, which carry kind 2.
std::string cue_of(int i) {
  return std::to_string(i & 1) + " " + std::to_string(i) + " " + std::to_string(10 + i) + " " + std::to_string(20 + i);
}

TEST_F(ListCursor, OneStepByThePad) {
  constexpr uint16_t D = kPadDown, U = kPadUp, R2 = kPadR2, L2 = kPadL2;
  struct Case {
    const char* what;
    int32_t rows, visible, cursor, top;
    uint32_t flags;
    Pad pad;
    int32_t wantCursor, wantTop;
    uint32_t wantFlags;
    int wantCue;  // -1: none
  };
  const uint32_t C = kBpListCues, M = kBpListMoved, E = kBpListEndLatch;
  // Ten rows in a window of four put the highest top at 10 - 4 = 6. A down step from 2 would reach
  // the window's last row, 3, so the top moves to 1; from 8 to 9 it is already at 6 and stays.
  // Paging shifts cursor and top by 4 together: 2/0 becomes 6/4. From 5/2, L2 would need top -2,
  // so it goes to 0/0 although row 1 exists. Arriving at an end by a step or a page latches;
  // wrapping onto one does not.
  const Case cases[] = {
      {"no rows", 0, 0, 0, 0, C | E, {0, D, 0, 0}, 0, 0, C, -1},
      {"one row", 1, 1, 0, 0, C | E, {0, U | R2 | L2, 0, 0}, 0, 0, C, -1},
      {"no input", 10, 4, 3, 1, C, {}, 3, 1, C, -1},
      {"down inside the window", 10, 4, 1, 0, C, {0, D, 0, 0}, 2, 0, C | M, 0},
      {"down scrolls one row before the edge", 10, 4, 2, 0, C, {0, D, 0, 0}, 3, 1, C | M, 0},
      {"down onto the last row latches", 10, 4, 8, 6, C, {0, D, 0, 0}, 9, 6, C | M | E, 0},
      {"down from the stick's repeat word", 10, 4, 1, 0, C, {0, 0, 0, D}, 2, 0, C | M, 0},
      {"down on the last row wraps", 10, 4, 9, 6, C, {0, D, 0, 0}, 0, 0, C | M, 4},
      {"up on the first row wraps", 10, 4, 0, 0, C, {0, U, 0, 0}, 9, 6, C | M, 5},
      {"up scrolls at the window's top", 10, 4, 5, 4, C, {0, U, 0, 0}, 4, 3, C | M, 1},
      {"up onto the first row latches", 10, 4, 1, 0, C, {0, 0, 0, U}, 0, 0, C | M | E, 1},
      {"R2 pages", 10, 4, 2, 0, C, {0, R2, 0, 0}, 6, 4, C | M, 3},
      {"R2 near the end goes to the last row", 10, 4, 6, 4, C, {0, R2, 0, 0}, 9, 6, C | M | E, 3},
      {"R2 on the last row does nothing", 10, 4, 9, 6, C, {0, R2, 0, 0}, 9, 6, C, -1},
      {"R2 from the stick word does nothing", 10, 4, 2, 0, C, {0, 0, 0, R2}, 2, 0, C, -1},
      {"L2 pages back", 10, 4, 9, 6, C, {0, L2, 0, 0}, 5, 2, C | M, 7},
      {"L2 that cannot move a whole page goes to the top", 10, 4, 5, 2, C, {0, L2, 0, 0}, 0, 0, C | M | E, 7},
      {"L2 on the first row does nothing", 10, 4, 0, 0, C, {0, L2, 0, 0}, 0, 0, C, -1},
      {"down wins over up", 10, 4, 4, 2, C, {0, D | U, 0, 0}, 5, 3, C | M, 0},
      {"up wins over R2", 10, 4, 4, 2, C, {0, U | R2, 0, 0}, 3, 2, C | M, 1},
      {"R2 wins over L2", 10, 4, 2, 0, C, {0, R2 | L2, 0, 0}, 6, 4, C | M, 3},
      {"R2 on the last row does not hand over to L2", 10, 4, 9, 6, C, {0, R2 | L2, 0, 0}, 9, 6, C, -1},
      {"latched with a button held: nothing", 10, 4, 9, 6, C | E, {D, D, 0, 0}, 9, 6, C | E, -1},
      {"latched with the stick held: nothing", 10, 4, 9, 6, C | E, {0, 0, D, D}, 9, 6, C | E, -1},
      {"latched, held face button only: steps", 10, 4, 9, 6, C | E, {kPadCross, D, 0, 0}, 0, 0, C | M, 4},
      {"latched, released: the latch opens", 10, 4, 9, 6, C | E, {}, 9, 6, C, -1},
      {"cues off: moves silently", 10, 4, 1, 0, 0, {0, D, 0, 0}, 2, 0, M, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cues.clear();
    put_pad(c.pad);
    BpList l = make(c.rows, c.visible, c.cursor, c.top, c.flags);
    bpListUpdate(&l);
    EXPECT_EQ(l.cursor, c.wantCursor);
    EXPECT_EQ(l.top, c.wantTop);
    EXPECT_EQ(l.flags, c.wantFlags);
    // A move sounds exactly once, so the whole vector is compared rather than its last entry.
    if (c.wantCue < 0) EXPECT_TRUE(cues.empty());
    else EXPECT_EQ(cues, std::vector<std::string>{cue_of(c.wantCue)});
  }
  // Holds because no row starts with the moved bit set; an update that finds it set asserts.
  EXPECT_TRUE(asserts.empty());
}

TEST_F(ListCursor, HeldDownStopsOnTheLastRowAndOnlyAFreshPressWraps) {
  // Five rows with four visible leave a single scroll step, so the top can be 0 or 1.
  BpList l = make(5, 4, 0, 0);
  std::vector<int32_t> seen;
  for (int frame = 0; frame < 8; ++frame) {  // held, auto-repeating every frame
    put_pad({kPadDown, kPadDown, kPadDown, kPadDown});
    // Done by the owner before each update, since a moved bit left over from the last frame raises
    // an assert.
    l.flags &= ~kBpListMoved;
    bpListUpdate(&l);
    seen.push_back(l.cursor);
  }
  // The fourth frame lands on row 4 and latches; the other four frames find the button still down
  // and leave the cursor there.
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 4, 4, 4, 4}));
  EXPECT_EQ(l.top, 1);
  // Four moves, four sounds: the blocked frames are silent.
  EXPECT_EQ(cues.size(), 4u);
  put_pad({});  // released
  l.flags &= ~kBpListMoved;
  bpListUpdate(&l);
  // One frame with nothing held opens the latch without moving anything.
  EXPECT_EQ(l.flags, kBpListCues);
  put_pad({kPadDown, kPadDown, kPadDown, kPadDown});  // pressed again
  // The pad words equal those of the blocked frames; the open latch alone turns them into a wrap.
  bpListUpdate(&l);
  EXPECT_EQ(l.cursor, 0);
  EXPECT_EQ(l.top, 0);
  EXPECT_EQ(cues.back(), cue_of(4));
}

TEST_F(ListCursor, TheMovedBitIsTheOwnersToClear) {
  // Planted as an owner that did not clear the bit after the last move would leave it.
  BpList l = make(10, 4, 3, 1, kBpListCues | kBpListMoved);
  put_pad({});
  bpListUpdate(&l);
  EXPECT_EQ(l.flags, kBpListCues | kBpListMoved);  // untouched without a move
  EXPECT_EQ(asserts, std::vector<int>{21});        // and reported
}

TEST_F(ListCursor, ACueRecordPlaysOnlyWithCuesOnAndKindZeroOrOne) {
  BpList l = make(2, 2, 0, 0);
  // Calls the player directly, without an update, so each of the eight records gets its turn.
  for (int i = 0; i < 8; ++i) func_0024a630(&l, i);
  EXPECT_EQ(cues, (std::vector<std::string>{cue_of(0), cue_of(1), cue_of(3), cue_of(4), cue_of(5), cue_of(7)}));
  cues.clear();
  // Record 0 has just played, so its silence now comes from the cleared flag and not from its
  // kind.
  l.flags = 0;
  func_0024a630(&l, 0);
  EXPECT_TRUE(cues.empty());
}

}  // namespace
