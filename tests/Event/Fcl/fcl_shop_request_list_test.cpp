// The request counter's take and cancel nodes frame by frame over a planted request table, with
// real command lists driven through the pads, recording stand-ins for the message window, the
// sounds and the screen panels, and the list's panels by their draw values.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_row_menu.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_helpers.h"
#include "Event/Fcl/fcl_shop_list_draw.h"
#include "Event/Fcl/fcl_shop_request_list.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Main/g_data_internal.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "fcl_draw_recorder.h"
#include "fcl_fixture.h"
#include "platform/runtime/registry.h"

namespace {

using Log = std::vector<std::string>;
Log gLog;
void say(const std::string& s) { gLog.push_back(s); }
std::string n(int32_t v) { return std::to_string(v); }
// gMesOpen becomes 1 when a message is requested and stays so until the test sets it back to 0,
// which plays the part of the player closing the window. gChoice is the answer the node reads: 0
// for yes, 1 for no.
int32_t gMesOpen = 0, gChoice = 0;
FclShopCalls gShop;

// Guest addresses the fixture plants data at: the request table, eight records of 64 bytes, and
// the descriptor the nodes are created from.
constexpr GuestAddress kRequests = 0x1700000, kDesc = 0x1684000;
// Day 0 is 5 April, so 25 days later is 30 April and day 26 is 1 May. The end dates in the tests
// are chosen around it.
constexpr int32_t kMay1 = 26;
constexpr uint16_t kCross = 0x0040, kCircle = 0x0020, kDown = 0x4000;

// Each test plants its requests and calls start(), then drives the node with frame() and button(),
// emptying the log between steps. finish() destroys the node, so a test that calls start() again
// has to call finish() first.
class RequestListTest : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    gLog.clear();
    gMesOpen = gChoice = 0;
    // Assertions raised while a test runs are ignored here; the checks rest on states, flags and
    // the log.
    Q_AssertObserve([](const char*, int) {});
    std::memset(qz_g2h(kRequests), 0, 64 * 8);
    savedTable = qz_guest_read32(kFclRequestTableWord);
    qz_guest_write32(kFclRequestTableWord, kRequests);
    qz_guest_write32(kFclRequestCountWord, 8);
    datClearRequestSlots();
    datClearFlagAll();
    datSetMoney(1000);
    datGameData().dayCount = kMay1;
    std::strcpy(qz_guest_ptr<char>(0x7CD7C8), "%d");
    std::strcpy(qz_guest_ptr<char>(kFclIntegerFormat), "%d");
    // A request has to pass several conditions to be listed, so every record gets a non-zero list
    // number and no list flags (0xFFFF). The weekday mask alone then decides: 0x7F covers all
    // seven days, 0 none.
    for (int id = 0; id < 8; ++id) {
      rec(id).takenFlag = static_cast<uint16_t>(2000 + id);
      rec(id).doneFlag = static_cast<uint16_t>(2100 + id);
      rec(id).listFlags[0] = rec(id).listFlags[1] = 0xFFFF;
      rec(id).weekdays = id < 4 ? 0x7F : 0;  // requests 0-3 are listed
      rec(id).listNumber = static_cast<int16_t>(10 + id);
    }
    // Starts from the current call table, so an entry that is not replaced below keeps its
    // function.
    gShop = fclShopCalls();
    gShop.sound = [](int32_t, int32_t, int32_t, int32_t cue) { say("cue " + n(cue)); };
    gShop.mes_request = [](int32_t r) {
      say("mes " + n(r));
      gMesOpen = 1;
      return 0;
    };
    gShop.mes_open_state = [] { return gMesOpen; };
    gShop.mes_release = [] { return 0; };
    gShop.mes_queue_choice = [](int32_t) {
      say("choice");
      return 0;
    };
    gShop.mes_default_choice = [](int32_t) {};
    gShop.mes_choice = [] { return gChoice; };
    gShop.mes_set_string = [](int32_t slot, const char* text) { say("string " + n(slot) + " " + text); };
    gShop.play_panel = [](FclShopContext*, int32_t p, int32_t k) { say("panel " + n(p) + " " + n(k)); };
    fclShopUseCalls(&gShop);
    fclShopUseListDrawCalls(&drawtest::kRecorder);
    // Only the work size at offset 16 of the descriptor is filled in; the other fields stay zero.
    std::memset(qz_g2h(kDesc), 0, 36);
    qz_guest_write32(kDesc + 16, sizeof(FclShopRequestWork));
    seq = nmSeqAllocContext(0, sizeof(FclShopContext));
    ASSERT_NE(seq, 0u);
    press(0);
  }
  void TearDown() override {
    press(0);
    fclShopUseListDrawCalls(nullptr);
    fclShopUseCalls(nullptr);
    qz_guest_write32(kFclRequestTableWord, savedTable);
    Q_AssertObserve(nullptr);
    Guest::TearDown();
  }
  static FclRequest& rec(int id) { return *qz_guest_ptr<FclRequest>(kRequests + 64u * id); }
  static void take(int id) { ASSERT_EQ(fclShopAcceptRequest(id), 1); }
  // Clears six pad half-words first, so nothing held over from an earlier call is read as input.
  // New presses go to offset 0x0E and repeating ones to 0x12; the cursor test moves with the
  // repeat value, the buttons use the press value.
  static void press(uint16_t pressed, uint16_t repeat = 0) {
    for (uint32_t o : {0x0Cu, 0x0Eu, 0x12u, 0x16u, 0x18u, 0x1Au}) *qz_guest_ptr<uint16_t>(kwln::kPads + o) = 0;
    *qz_guest_ptr<uint16_t>(kwln::kPads + 0x0E) = pressed;
    *qz_guest_ptr<uint16_t>(kwln::kPads + 0x12) = repeat;
  }
  // Kinds 8 and 9 are the take and cancel nodes. The kind is remembered because frame() and
  // finish() have to call the functions that belong to the node created here.
  void start(bool cancel) {
    isCancel = cancel;
    node = nmSeqCreateNode(seq, cancel ? 9 : 8, kDesc, 0, 2);
    ASSERT_NE(node, 0u);
    if (cancel) fclShopQuestCancelNodeInit(qz_g2h(seq), qz_g2h(node));
    else fclShopQuestNodeInit(qz_g2h(seq), qz_g2h(node));
    ASSERT_EQ(work()->state, 1);
  }
  // The work is looked up from the node at each call, so a helper never holds a pointer from an
  // earlier node.
  FclShopRequestWork* work() const { return qz_guest_ptr<FclShopRequestWork>(nmSeqNodeGetWork(node)); }
  GuestAddress list() const { return work()->list; }
  // Runs one update. The result stays null while the node is running and is non-null once it has
  // ended.
  void* frame() {
    return isCancel ? fclShopQuestCancelNodeUpdate(qz_g2h(seq), qz_g2h(node))
                    : fclShopQuestNodeUpdate(qz_g2h(seq), qz_g2h(node));
  }
  // The command flags lie two steps away: the list holds the address of its extra block, and the
  // flags are in that block.
  uint32_t list_flags() const { return qz_guest_read32(qz_guest_read32(list() + kNmListExtra) + kNmCmdFlags); }
  // The list opens over several frames before it takes input. The mask tests both bits at once, so
  // a list that is active but still locked keeps waiting; 40 frames is the limit before the test
  // fails.
  void until_input() {
    press(0);
    for (int i = 0; i < 40; ++i) {
      if ((list_flags() & (kNmCmdInputActive | kNmCmdInputLocked)) == kNmCmdInputActive) return;
      ASSERT_EQ(frame(), nullptr);
    }
    FAIL() << "the list never took input";
  }
  // The button is down for exactly one update and released afterwards, so the next frame() cannot
  // read the same press again.
  void button(uint16_t b) {
    press(b);
    frame();
    press(0);
  }
  // Swapping empties the log as it is read, so each check covers only what happened since the
  // previous call. Several tests call it just to drop the entries of the opening frames.
  static Log taken() {
    Log l;
    l.swap(gLog);
    return l;
  }
  // Follows the node links from the head, so the result is the order of the rows in the list, not
  // the order of the ids.
  static std::vector<int16_t> ids(GuestAddress l) {
    std::vector<int16_t> v;
    for (GuestAddress r = qz_guest_read32(l + kNmListHead); r; r = qz_guest_read32(r + kNmNodeNext))
      v.push_back(fclShopRequestRowOf(r)->request);
    return v;
  }
  static const FclShopRequestRow* row(GuestAddress l, int16_t id) {
    for (GuestAddress r = qz_guest_read32(l + kNmListHead); r; r = qz_guest_read32(r + kNmNodeNext))
      if (fclShopRequestRowOf(r)->request == id) return fclShopRequestRowOf(r);
    return nullptr;
  }
  void finish() {
    if (isCancel) fclShopQuestCancelNodeDestroy(qz_g2h(seq), qz_g2h(node));
    else fclShopQuestNodeDestroy(qz_g2h(seq), qz_g2h(node));
  }
  GuestAddress savedTable = 0, seq = 0, node = 0;
  bool isCancel = false;
};

// ---- The list ----

TEST_F(RequestListTest, TakeListShowsListedRequestsHighestNumberFirstWithTheirStates) {
  take(1);
  datSetFlag(4464 + 2, 1);  // done
  datSetFlag(4351 + 3, 1);  // seen in an earlier visit
  // Requests 4 to 7 have no weekday and stay out. The others carry list numbers 13 down to 10,
  // which gives the order 3, 2, 1, 0.
  const GuestAddress l = fclShopCreateRequestList(0, 0);
  EXPECT_EQ(ids(l), (std::vector<int16_t>{3, 2, 1, 0}));
  // Columns are id, flags, marks and state. Flag 0x10 goes with a done or taken row, states 3 and
  // 1. Requests 2 and 1 were never seen either, yet only the open request 0 gets the new mark.
  const struct { int16_t id; uint8_t flags, marks; int16_t state; } cases[] = {
      {3, 0, 0, 0}, {2, 0x10, 0, 3}, {1, 0x10, 0, 1}, {0, 0, 0x01, 0}};
  for (const auto& c : cases) {
    const FclShopRequestRow* r = row(l, c.id);
    ASSERT_NE(r, nullptr) << c.id;
    EXPECT_EQ(r->flags, c.flags) << c.id;
    EXPECT_EQ(r->marks, c.marks) << c.id;
    EXPECT_EQ(r->state, c.state) << c.id;
  }
  EXPECT_EQ(fclShopRequestListExtraOf(l)->flags, 0);
  EXPECT_NE(fclShopRequestListExtraOf(l)->panels, 0u);
  fclShopRequestListDestroy(l);
}

TEST_F(RequestListTest, CancelListShowsTakenSlotsAndAnEmptyOneWhenNothingIsTaken) {
  const GuestAddress none = fclShopCreateRequestList(0, 1);
  EXPECT_TRUE(ids(none).empty());
  EXPECT_EQ(fclShopRequestListExtraOf(none)->flags, kFclRequestCancelList);
  fclShopRequestListDestroy(none);
  take(0);
  take(6);  // not listed today, yet taken: its condition fails
  datSetFlag(4464 + 0, 1);
  take(3);
  const GuestAddress l = fclShopCreateRequestList(0, 1);
  // The list numbers 16, 13 and 10 set the order, whatever order the slots were filled in. A taken
  // request reads as state 1, as 2 when its listing condition fails, and as 3 when it is done.
  EXPECT_EQ(ids(l), (std::vector<int16_t>{6, 3, 0}));
  EXPECT_EQ(row(l, 6)->state, 2);
  EXPECT_EQ(row(l, 3)->state, 1);
  EXPECT_EQ(row(l, 0)->state, 3);
  fclShopRequestListDestroy(l);
}

// ---- The request node ----

TEST_F(RequestListTest, TakingAnOpenRequestAsksThenRefreshesTheRowAndTellsTheEndDate) {
  // The end word packs a kind from bit 12 up, the month from bit 6 and the day in the low six
  // bits: 4096 + 320 + 20 = 4436 here.
  rec(3).endWord = 1 << 12 | 5 << 6 | 20;  // ends 20 May
  start(false);
  until_input();
  // The cursor row is seen at once; its new mark stays for this list.
  EXPECT_EQ(datGetFlag(4351 + 3), 1);
  // The seen flag is already set, but the mark was worked out when the list was built, so the row
  // still shows as new until a list is built again.
  EXPECT_EQ(row(list(), 3)->marks, kFclRequestRowNew);
  taken();
  button(kCross);
  EXPECT_EQ(work()->state, 3);
  frame();
  EXPECT_EQ(taken(), (Log{"cue 1", "mes 1", "choice"}));
  // The window closes with yes. The next update fills the slot, changes the row to state 1 and
  // moves on to state 5, which shows the closing message one frame later.
  gMesOpen = 0;
  gChoice = 0;
  frame();
  EXPECT_NE(datFindRequestSlot(3), nullptr);
  EXPECT_EQ(row(list(), 3)->state, 1);
  EXPECT_EQ(work()->state, 5);
  frame();
  EXPECT_EQ(taken(), (Log{"string 0 5", "string 1 20", "mes 2"}));
  gMesOpen = 0;
  frame();
  EXPECT_EQ(work()->state, 1);
  finish();
}

TEST_F(RequestListTest, DeadlineStandingPicksTheTakenMessage) {
  // Today is 1 May. An end word of 0 has no end date and gives message 3, 1 May itself is the last
  // day and gives message 4, and 1 June is still ahead and gives message 2.
  const struct { uint16_t endWord; const char* message; } cases[] = {
      {0, "mes 3"}, {1 << 12 | 5 << 6 | 1, "mes 4"}, {1 << 12 | 6 << 6 | 1, "mes 2"}};
  for (const auto& c : cases) {
    // Without this the request taken in the previous case would still fill its slot, and its row
    // would refuse the button.
    datClearRequestSlots();
    rec(3).endWord = c.endWord;
    start(false);
    until_input();
    button(kCross);
    frame();
    gMesOpen = 0;
    frame();
    taken();
    frame();
    // Only the last entry is compared, because a message with a date is preceded by the strings
    // for its month and day.
    EXPECT_EQ(taken().back(), c.message) << c.endWord;
    finish();
  }
}

TEST_F(RequestListTest, RefusalsBuzzOnClosedRowsAndShowTheFullMessageWithThreeTaken) {
  datSetFlag(4464 + 3, 1);  // the top row is done
  start(false);
  until_input();
  taken();
  // A closed row answers with cue 8 and goes to state 2, without requesting any message.
  button(kCross);
  EXPECT_EQ(taken(), (Log{"cue 8"}));
  EXPECT_EQ(work()->state, 2);
  finish();

  datSetFlag(4464 + 3, 0);
  // These three are not listed today but still fill the three places. The top row is again request
  // 3, now open, so the refusal comes from the count and not from the row.
  for (int id : {5, 6, 7}) take(id);
  start(false);
  until_input();
  taken();
  button(kCross);
  EXPECT_EQ(work()->state, 7);
  frame();
  EXPECT_EQ(taken(), (Log{"cue 1", "mes 5"}));
  // Closing the full message leads straight back to the list, and request 3 has not been given a
  // slot.
  gMesOpen = 0;
  frame();
  EXPECT_EQ(work()->state, 1);
  EXPECT_EQ(datFindRequestSlot(3), nullptr);
  EXPECT_EQ(datCountRequests(), 3);
  finish();
}

TEST_F(RequestListTest, AnsweringNoReturnsToTheListWithInputUnlocked) {
  start(false);
  until_input();
  button(kCross);
  frame();
  gMesOpen = 0;
  gChoice = 1;
  frame();
  EXPECT_EQ(work()->state, 1);
  // Returning to state 1 does not by itself show that the list takes input again; the lock is
  // checked after one more update in that state.
  frame();
  EXPECT_EQ(list_flags() & kNmCmdInputLocked, 0u);
  EXPECT_EQ(datCountRequests(), 0);
  finish();
}

TEST_F(RequestListTest, CancelLeavesTheListAndTheNodeEndsOnceItHasClosed) {
  start(false);
  until_input();
  taken();
  button(kCircle);
  EXPECT_EQ(taken(), (Log{"cue 2"}));
  // Flag 0x01 records that the player left with the button. The cancel node leaves it clear when
  // its list closes because no request remains.
  EXPECT_EQ(work()->flags & 0x01, 0x01);
  EXPECT_EQ(work()->state, 0);
  void* done = nullptr;
  // State 0 lasts while the list closes. The loop stops at the first non-null result and gives up
  // after 30 frames.
  for (int i = 0; i < 30 && !done; ++i) done = frame();
  EXPECT_NE(done, nullptr);
  EXPECT_EQ(work()->result, 0);
  finish();
}

TEST_F(RequestListTest, CursorMovesPlayTheMoveCueAndMarkEachRowSeen) {
  start(false);
  until_input();
  taken();
  // The cursor starts on request 3 and moves one row down to request 2. Request 1 has not been
  // reached, so its seen flag must stay clear.
  press(0, kDown);
  frame();
  press(0);
  EXPECT_EQ(taken(), (Log{"cue 0"}));
  EXPECT_EQ(datGetFlag(4351 + 2), 1);
  EXPECT_EQ(datGetFlag(4351 + 1), 0);
  finish();
}

// ---- The cancel node ----

TEST_F(RequestListTest, CancellingPaysHalfTheFeeDropsTheRowAndClosesAfterTheLast) {
  take(1);
  take(3);
  // An odd fee shows the rounding: 101 / 2 is 50, leaving 950 of the 1000 set in SetUp. The later
  // fee of 40 costs 20 and leaves 930.
  rec(3).fee = 101;
  rec(1).fee = 40;
  start(true);
  until_input();
  taken();
  button(kCross);
  EXPECT_EQ(work()->state, 3);
  frame();
  // The halved fee goes into string 0 before the message that shows it is requested, and panel 2
  // opens with the question. Its last argument is 0 here, 1 after a cancellation and 2 after a
  // refusal.
  EXPECT_EQ(taken(), (Log{"cue 1", "string 0 50", "mes 6", "choice", "panel 2 0"}));
  gMesOpen = 0;
  gChoice = 0;
  frame();
  EXPECT_EQ(work()->state, 5);
  frame();
  EXPECT_EQ(taken(), (Log{"mes 7"}));
  gMesOpen = 0;
  frame();
  EXPECT_EQ(datGetMoney(), 950u);
  EXPECT_EQ(datFindRequestSlot(3), nullptr);
  EXPECT_EQ(datGetFlag(rec(3).takenFlag), 0);
  EXPECT_EQ(ids(list()), (std::vector<int16_t>{1}));
  EXPECT_EQ(work()->confirmed, 0u);
  EXPECT_EQ(taken(), (Log{"panel 2 1"}));
  frame();
  EXPECT_EQ(work()->state, 1);

  // Second round for the remaining request 1. gChoice is still 0, so closing the question answers
  // yes and the next close ends message 7.
  until_input();
  button(kCross);
  frame();
  gMesOpen = 0;
  frame();
  frame();
  gMesOpen = 0;
  frame();
  EXPECT_EQ(datGetMoney(), 930u);
  frame();  // none left: the list closes by itself
  EXPECT_EQ(work()->state, 0);
  void* done = nullptr;
  for (int i = 0; i < 30 && !done; ++i) done = frame();
  EXPECT_NE(done, nullptr);
  EXPECT_EQ(work()->flags & 0x01, 0);
  finish();
}

TEST_F(RequestListTest, DecliningTheCancellationKeepsTheRequestAndHidesTheFeePanel) {
  take(2);
  // Half of this fee would be 15, so the untouched 1000 below shows that answering no charges
  // nothing.
  rec(2).fee = 30;
  start(true);
  until_input();
  button(kCross);
  frame();
  taken();
  gMesOpen = 0;
  gChoice = 1;
  frame();
  EXPECT_EQ(taken(), (Log{"panel 2 2"}));
  EXPECT_EQ(work()->state, 1);
  EXPECT_NE(datFindRequestSlot(2), nullptr);
  EXPECT_EQ(datGetMoney(), 1000u);
  finish();
}

// ---- Panels and drawing ----

class RequestDrawTest : public RequestListTest {
 protected:
  // Lets the opening panels and fades settle, then records one draw of the list.
  std::vector<drawtest::Draw> draw_settled() {
    until_input();
    for (int i = 0; i < 12; ++i) frame();
    // Draws recorded by earlier tests or steps are dropped, so the vector holds exactly one pass.
    drawtest::drawn.clear();
    // The take node's draw function serves here for both kinds. The title test also draws a cancel
    // node through it, so the title must come from the list and not from the function called.
    fclShopQuestNodeDraw(qz_g2h(seq), qz_g2h(node));
    return drawtest::drawn;
  }
  static bool has(const std::vector<drawtest::Draw>& d, int32_t entry) {
    return std::any_of(d.begin(), d.end(), [&](const drawtest::Draw& x) { return x.what == 's' && x.a == entry; });
  }
  // Gives the first match as a pointer into the vector passed in, so it is only good until that
  // vector is assigned again.
  static const drawtest::Draw* find(const std::vector<drawtest::Draw>& d, int32_t entry) {
    for (const auto& x : d)
      if (x.what == 's' && x.a == entry) return &x;
    return nullptr;
  }
};

TEST_F(RequestDrawTest, TitleAndScrollBarFollowTheListKindAndItsLength) {
  start(false);
  auto d = draw_settled();
  EXPECT_TRUE(has(d, 28) && has(d, 29));
  EXPECT_FALSE(has(d, 105));
  EXPECT_FALSE(has(d, 43));  // four rows: no scroll bar
  EXPECT_TRUE(has(d, 27));
  finish();

  // A fifth listed request is what brings in the scroll bar, sprite 43; with four rows it is
  // absent.
  rec(4).weekdays = 0x7F;
  start(false);
  d = draw_settled();
  ASSERT_TRUE(has(d, 43));
  EXPECT_EQ(find(d, 43)->x, 617);
  EXPECT_EQ(find(d, 43)->y, 101);
  finish();

  take(2);
  start(true);
  d = draw_settled();
  EXPECT_TRUE(has(d, 105) && has(d, 106));
  EXPECT_FALSE(has(d, 28));
  finish();
}

TEST_F(RequestDrawTest, RowsUseTheirStatePlatesAndTheCurrentRowTheCursorSet) {
  datSetFlag(4464 + 2, 1);  // row 2 (second) is done
  start(false);
  const auto d = draw_settled();
  // Current row (request 3, open): P = 4; the done row: P = 3 and 80 % alpha.
  EXPECT_TRUE(has(d, 48) && has(d, 56));
  // The two plates are sprites 44 + P and 52 + P, so P = 3 gives 47 and 55.
  EXPECT_TRUE(has(d, 47) && has(d, 55));
  EXPECT_TRUE(has(d, 44) && has(d, 52));  // the open rows 1 and 0: P = 0
  // Row 3 has no end date: sprite 97 + 4; the done row 97 + 3 at 80 %.
  ASSERT_NE(find(d, 101), nullptr);
  ASSERT_NE(find(d, 100), nullptr);
  // The expected value multiplies before it divides, in whole numbers: an alpha of 128 would have
  // to become 102.
  EXPECT_EQ(find(d, 100)->b, find(d, 101)->b * 8 / 10);
  // List numbers, highest row first.
  std::vector<int32_t> numbers;
  for (const auto& x : d)
    if (x.what == 'n' && x.a == 1) numbers.push_back(x.c);
  // The records carry list numbers 13 to 10, so the values 1 to 4 are places in the list counted
  // from the top.
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3, 4}));
  // The cursor at full dimmed alpha on the current row only.
  int cursors = 0;
  for (const auto& x : d) cursors += x.what == 's' && x.a == 79;
  EXPECT_EQ(cursors, 1);
  finish();
}

TEST_F(RequestDrawTest, EndDatesShowMonthAndDayOrTheTodaySprite) {
  rec(3).endWord = 1 << 12 | 5 << 6 | 20;
  rec(2).endWord = 1 << 12 | 5 << 6 | 1;  // ends today
  start(false);
  const auto d = draw_settled();
  // Months are drawn at x 503 and days at x 514. Only request 3 gives a pair: requests 1 and 0
  // have no end date, and request 2 ends today and shows a sprite in place of the numbers.
  std::vector<std::pair<int32_t, int32_t>> dates;
  for (const auto& x : d)
    if (x.what == 'n' && x.a == 3 && (x.x == 503 || x.x == 514)) dates.push_back({x.x, x.c});
  EXPECT_EQ(dates, (std::vector<std::pair<int32_t, int32_t>>{{503, 5}, {514, 20}}));
  EXPECT_TRUE(has(d, 89 + 0));  // request 2, not current: the today sprite
  finish();
}

TEST_F(RequestDrawTest, DetailShowsTheCurrentRequestsMoneyRewardAndDifficultyStars) {
  rec(3).rewardKind = 3;  // money
  // The reward amount is a 32-bit value at offset 40 of the 64-byte record.
  qz_guest_write32(kRequests + 64u * 3 + 40, 500);
  rec(3).difficulty = 2;
  start(false);
  const auto d = draw_settled();
  const auto money = std::find_if(d.begin(), d.end(), [](const drawtest::Draw& x) { return x.what == 'n' && x.b == 8; });
  ASSERT_NE(money, d.end());
  EXPECT_EQ(*money, (drawtest::Draw{'n', 3, 123, 388, 8, 500}));
  std::vector<std::pair<int32_t, int32_t>> stars;
  for (const auto& x : d)
    if (x.what == 's' && x.a == 87) stars.push_back({x.x, x.c});
  // Five stars stand 23 apart, and a difficulty of 2 lights the first two, which carry 1 as their
  // last value.
  EXPECT_EQ(stars, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {23, 1}, {46, 0}, {69, 0}, {92, 0}}));
  finish();
}

TEST_F(RequestDrawTest, PanelDrawerSkipsNearlyTransparentPanels) {
  start(false);
  until_input();
  const GuestAddress stream = fclShopRequestListExtraOf(list())->panels;
  const GuestAddress panel = fclPanelStreamFind(stream, 6);
  ASSERT_NE(panel, 0u);
  FclRowMenuDrawContext ctx{0, 0, 1, 0, list(), 0};
  // The limit lies between 254 and 255. The case of 0 comes after the drawn one, so an empty
  // record there cannot be left over from an earlier step.
  const struct { int16_t panelAlpha; bool drawn; } cases[] = {{254, false}, {255, true}, {0, false}};
  for (const auto& c : cases) {
    qz_guest_ptr<FclPanel>(panel)->alpha = c.panelAlpha;
    drawtest::drawn.clear();
    fclShopDrawRequestPanel(nullptr, qz_g2h(panel), &ctx);
    EXPECT_EQ(!drawtest::drawn.empty(), c.drawn) << c.panelAlpha;
  }
  finish();
}

// ---- Bindings ----

TEST_F(RequestListTest, TheNodeKindSlotsAndListCallbacksAreBoundToTheseBodies) {
  const struct {
    GuestAddress slot;
    const void* body;
  } slots[] = {
      {0x6A7140, reinterpret_cast<const void*>(fclShopQuestNodeInit)},
      {0x6A7148, reinterpret_cast<const void*>(fclShopQuestNodeUpdate)},
      {0x6A7174, reinterpret_cast<const void*>(fclShopQuestCancelNodeDestroy)},
      {0x6A717C, reinterpret_cast<const void*>(fclShopQuestCancelNodeDraw)},
  };
  // The game's data holds its own function addresses; these stand for them (a range no other
  // binding test uses, as a bound address keeps its body for the whole run).
  constexpr GuestAddress kStandIns = 0x3EED00;
  uint32_t before[std::size(slots)];
  for (size_t i = 0; i < std::size(slots); ++i) before[i] = qz_guest_read32(slots[i].slot);
  for (size_t i = 0; i < std::size(slots); ++i) qz_guest_write32(slots[i].slot, kStandIns + 8 * static_cast<GuestAddress>(i));
  qzpc_apply_patches();
  // The slots go back: a later binding pass must not meet these addresses in them.
  for (size_t i = 0; i < std::size(slots); ++i) qz_guest_write32(slots[i].slot, before[i]);
  for (size_t i = 0; i < std::size(slots); ++i)
    EXPECT_EQ(qz_fn_g2h(kStandIns + 8 * static_cast<GuestAddress>(i)), slots[i].body) << i;
  // These three callbacks are bound at fixed addresses, so they need no slot to be planted.
  EXPECT_EQ(qz_fn_g2h(0x405DB0), reinterpret_cast<const void*>(fclShopCompareRequestRows));
  EXPECT_EQ(qz_fn_g2h(0x407180), reinterpret_cast<const void*>(fclShopDrawRequestList));
  EXPECT_EQ(qz_fn_g2h(0x406CA0), reinterpret_cast<const void*>(fclShopDrawRequestPanel));
}

}  // namespace
