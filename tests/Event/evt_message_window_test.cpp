// The event message window over a recording message manager and the real event cut flags: the
// open record, the request's stages frame by frame, the placements of the three open types, the
// choice with its cut flag, resets and requests over a running request, a closed window, and the
// message arguments with their name lookups.
#include "Event/evt_message_window.h"

#include <map>

#include "event_fixture.h"

using namespace event_test;

namespace {

// Guest-side handle the recording manager hands out, so the recorded calls of an open window carry
// a 7 as their first number.
constexpr int32_t kHandle = 7;
constexpr GuestAddress kFile = 0x1E02000;

// What the recording manager answers.
struct Manager {
  int32_t handle = kHandle;
  // Polled by the update while a message is showing: 0x7F keeps it showing and 0x80 ends it.
  int32_t rowState = 0;
  // Polled while choosing: 1 leaves the choice undecided and 0xFFFF completes it. The "choice
  // state" recorder only logs, so this value changes only when a test sets it.
  int32_t choiceState = 0;
  int32_t cursor = 0;
  // The measure recorder reads this with operator[], so a record without an entry measures 0 wide.
  std::map<int32_t, int32_t> widths;  // record -> measured width
  int32_t linkArcana = 0, linkLevel = 0;
};
// The call table holds captureless lambdas, which can't carry a fixture pointer, so the manager's
// answers live in one function-local static that SetUp resets.
Manager& mgr() {
  static Manager m;
  return m;
}
std::string h(int32_t handle) { return std::to_string(handle); }
// Hands out C strings that outlive the call: map nodes don't move, and emplace returns the entry
// already there when the same text is asked for again.
const char* named(const std::string& s) {
  static std::map<std::string, std::string> texts;
  return texts.emplace(s, s).first->second.c_str();
}

// The entries are positional, so their order must follow the fields of EvtMessageWindowCalls.
// Entries that issue a command write a note, while plain state getters stay silent; an empty log
// can therefore still mean that states were polled. The cut flag entry is the real evtSetCutFlag,
// so a choice lands in the words that evtGetCutFlag reads.
const EvtMessageWindowCalls kRecorders = {
    [](void* file) { return note("init " + std::to_string(qz_h2g(file))), mgr().handle; },
    [](int32_t hd, int32_t type, int32_t option) {
      note("window type " + h(hd) + " " + std::to_string(type) + " " + std::to_string(option));
    },
    [](int32_t hd) { note("destroy " + h(hd)); },
    [](int32_t hd, int32_t slot, int32_t value, int32_t kind) {
      note("variable " + h(hd) + " " + std::to_string(slot) + " " + std::to_string(value) + " kind " +
           std::to_string(kind));
    },
    [](int32_t hd, int32_t slot, const char* text) {
      note("text " + h(hd) + " " + std::to_string(slot) + " " + (text ? text : "(null)"));
    },
    [](int32_t hd, int32_t record, int32_t page) {
      note("request " + h(hd) + " " + std::to_string(record) + " " + std::to_string(page));
      return 1;
    },
    [](int32_t hd, uint32_t bits) { note("set flags " + h(hd) + " " + std::to_string(bits)); },
    [](int32_t hd, uint32_t bits) { note("clear flags " + h(hd) + " " + std::to_string(bits)); },
    [](int32_t) { return mgr().rowState; },
    [](int32_t hd, int32_t s) { note("row state " + h(hd) + " " + std::to_string(s)); },
    [](int32_t hd) { note("close window " + h(hd)); },
    [](int32_t hd, int32_t row) { note("release row " + h(hd) + " " + std::to_string(row)); },
    [](int32_t hd, int32_t record, int32_t page) {
      note("measure " + h(hd) + " " + std::to_string(record) + " " + std::to_string(page));
      return mgr().widths[record];
    },
    [](int32_t hd, int32_t x, int32_t y) {
      note("row position " + h(hd) + " " + std::to_string(x) + " " + std::to_string(y));
    },
    [](int32_t hd, int32_t row) { note("choice cursor " + h(hd) + " " + std::to_string(row)); },
    [](int32_t hd, int32_t record) { note("open choice " + h(hd) + " " + std::to_string(record)); },
    [](int32_t) { return mgr().choiceState; },
    [](int32_t hd, int32_t s) { note("choice state " + h(hd) + " " + std::to_string(s)); },
    [](int32_t) { return mgr().cursor; },
    [](int32_t hd, uint32_t mask) { note("hidden " + h(hd) + " " + std::to_string(mask)); },
    [](int32_t) { return 12; },
    [](int32_t, int32_t n) { return static_cast<uint32_t>(n % 2); },
    evtSetCutFlag,
    [](int32_t link) { return note("title of " + std::to_string(link)), named("title" + std::to_string(link)); },
    [](int32_t arcana) {
      // The comma operator logs first and then yields the name, and the argument becomes part of
      // that name, so a later "text" note shows which lookup value produced it.
      return note("arcana name " + std::to_string(arcana)), named("arcana" + std::to_string(arcana));
    },
    [](int32_t link) { return note("arcana of " + std::to_string(link)), mgr().linkArcana; },
    [](int32_t link) { return note("level of " + std::to_string(link)), mgr().linkLevel; },
    [](int32_t place) { return note("place " + std::to_string(place)), named("place" + std::to_string(place)); },
    [](int32_t link, int32_t rank) {
      note("rank title " + std::to_string(link) + " " + std::to_string(rank));
      return named("rank" + std::to_string(rank));
    },
    [](int32_t arcana) {
      return note("ultimate " + std::to_string(arcana)), named("ultimate" + std::to_string(arcana));
    },
};

using Calls = std::vector<std::string>;

class MessageWindow : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    // The manager is static and would otherwise carry states and widths over from the previous
    // test.
    mgr() = Manager{};
    evtMessageWindowUseCalls(&kRecorders);
    // Starting at -1 makes a stored row, including row 0, stand out from a flag that was left
    // alone.
    for (int i = 0; i < 10; ++i) *cut_flag_word(i) = -1;
  }
  void TearDown() override {
    evtMessageWindowUseCalls(nullptr);
    EventTest::TearDown();
  }
  EvtMessageWindow& w() { return *reinterpret_cast<EvtMessageWindow*>(words_); }
  // The calls one update makes.
  Calls step() {
    // Clearing first limits the returned list to this one update, which is how the tests check
    // what happens on which frame.
    seen().calls.clear();
    evtMessageWindowUpdate(words_);
    return seen().calls;
  }
  // The log is emptied after opening, so the expectations that follow don't include the init and
  // window type calls.
  void open(int type) {
    auto* file = qz_g2h(kFile);
    if (type == 0) evtMessageWindowOpenType0(words_, file);
    if (type == 1) evtMessageWindowOpenType1(words_, file);
    if (type == 2) evtMessageWindowOpenType2(words_, file);
    seen().calls.clear();
  }
  // The teardown order shared by a normal end, a reset, a request over a running one and a close.
  // The row state goes to 0 before the window and row are released, and returns to 1 last, once
  // the flag bits are cleared.
  static Calls closing() {
    return {"row state 7 0", "close window 7", "release row 7 0", "clear flags 7 " + std::to_string(0x900000), "row state 7 1"};
  }
  // The window record as raw words: open, open type, handle, state, message, choice record, cut
  // flag, result. All zeros is a closed window.
  uint32_t words_[8] = {};
};

TEST_F(MessageWindow, OpeningRecordsTypeAndHandleAndSetsWindowTypeFour) {
  EXPECT_EQ(evtMessageWindowOpenType2(words_, qz_g2h(kFile)), kHandle);
  EXPECT_EQ(seen().calls, (Calls{"init " + std::to_string(kFile), "window type 7 4 0"}));
  EXPECT_EQ(std::vector<uint32_t>(words_, words_ + 8), (std::vector<uint32_t>{1, 2, 7, 0, 0, 0, 0, 0}));
  EXPECT_EQ(evtMessageWindowIsOpen(words_), 1);
  EXPECT_EQ(evtMessageWindowIsDone(words_), 1);  // open and idle
  EXPECT_TRUE(seen().asserts.empty());
  // Opening an open window is only reported.
  evtMessageWindowOpenType0(words_, qz_g2h(kFile));
  // The second open reports one assert but still goes through, so the open type changes from 2 to
  // 0.
  EXPECT_EQ(seen().asserts.size(), 1u);
  EXPECT_EQ(w().openType, 0);
}

TEST_F(MessageWindow, AFramedMessageWithoutChoiceRunsItsStagesOneAFrameAndEndsIdleWithResultMinusOne) {
  open(0);
  evtMessageWindowRequest(words_, 4, -1, -1);
  EXPECT_TRUE(seen().calls.empty());  // nothing shown before the next update
  EXPECT_EQ(w().state, kEvtMesRequested);
  EXPECT_EQ(w().result, -1);
  EXPECT_EQ(evtMessageWindowIsDone(words_), 0);
  // The framed type raises its flag before requesting the page and is neither measured nor
  // positioned. The choice state is put to 0xFFFF along with the request, before any choice opens.
  EXPECT_EQ(step(), (Calls{"set flags 7 " + std::to_string(0x200000), "request 7 4 0", "choice state 7 65535"}));
  EXPECT_EQ(w().state, kEvtMesShowing);
  // 0x7F sets all bits below 0x80, so it shows that none of them ends the message.
  mgr().rowState = 0x7F;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(step().empty());
  EXPECT_EQ(w().state, kEvtMesShowing);
  mgr().rowState = 0x80;
  step();
  EXPECT_EQ(w().state, kEvtMesTextRead);
  // With choice record -1 this update only changes the state; the teardown calls follow one update
  // later.
  EXPECT_TRUE(step().empty());
  EXPECT_EQ(w().state, kEvtMesClosing);
  EXPECT_EQ(evtMessageWindowIsDone(words_), 0);
  EXPECT_EQ(step(), closing());
  EXPECT_EQ(w().state, kEvtMesIdle);
  EXPECT_EQ(evtMessageWindowIsDone(words_), 1);
  EXPECT_EQ(evtMessageWindowGetResult(words_), -1);
  EXPECT_TRUE(step().empty());  // idle: nothing more
}

TEST_F(MessageWindow, FramelessTypesCentreTheMeasuredFirstPageOnColumn320) {
  struct Case {
    int type;
    int32_t width, x, y;
  };
  // x is 5120 - 16 * (width / 32) with integer division, where 5120 is 320 * 16. Width 31 divides
  // to 0 and stays at 5120, 32 gives 5104, and 1000 gives 31 steps, or 4624. The type decides only
  // y: 2208 for type 1 and 1520 for type 2.
  for (const Case c : {Case{1, 0, 5120, 2208}, Case{2, 0, 5120, 1520}, Case{1, 31, 5120, 2208},
                       Case{1, 32, 5104, 2208}, Case{2, 1000, 5120 - 16 * 31, 1520}}) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " width " << c.width);
    // Zeroing the record makes the window closed again, so the next open isn't an open over an
    // open one.
    std::memset(words_, 0, sizeof words_);
    open(c.type);
    mgr().widths[3] = c.width;
    evtMessageWindowRequest(words_, 3, -1, -1);
    // The measurement has to come first because x depends on it, and the row is placed before the
    // page is requested.
    EXPECT_EQ(step(), (Calls{"measure 7 3 0", "row position 7 " + std::to_string(c.x) + " " + std::to_string(c.y),
                             "request 7 3 0", "choice state 7 65535"}));
  }
}

TEST_F(MessageWindow, TheChoiceStoresTheSignedRowInCutFlagsZeroToNineOnly) {
  struct Case {
    int32_t cutFlag;
    int32_t cursor, row;
  };
  // Flags 0 and 9 are the ends of the accepted range, 10 and -1 lie just outside it. The cursor is
  // read as a signed 16-bit value, so 0xFFFE becomes row -2.
  for (const Case c : {Case{0, 2, 2}, Case{9, 0xFFFE, -2}, Case{10, 1, 1}, Case{-1, 3, 3}}) {
    SCOPED_TRACE(testing::Message() << "cut flag " << c.cutFlag);
    std::memset(words_, 0, sizeof words_);
    for (int i = 0; i < 10; ++i) *cut_flag_word(i) = -1;
    open(0);
    mgr().rowState = 0x80;
    mgr().choiceState = 1;
    mgr().cursor = c.cursor;
    evtMessageWindowRequest(words_, 2, 5, c.cutFlag);
    // With the row state already at 0x80, the first update shows the message, the second marks it
    // read, and the third opens the choice.
    step();
    step();
    EXPECT_EQ(step(), (Calls{"choice cursor 7 0", "open choice 7 5"}));
    EXPECT_EQ(w().state, kEvtMesChoosing);
    EXPECT_TRUE(step().empty());  // undecided
    mgr().choiceState = 0xFFFF;
    step();
    EXPECT_EQ(w().state, kEvtMesClosing);
    // The result keeps the row even when the cut flag number is out of range and no flag is
    // written.
    EXPECT_EQ(evtMessageWindowGetResult(words_), c.row);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(evtGetCutFlag(i), i == c.cutFlag ? c.row : -1) << "flag " << i;
    EXPECT_EQ(step(), closing());
    EXPECT_EQ(evtMessageWindowIsDone(words_), 1);
  }
}

TEST_F(MessageWindow, ANegativeMessageGoesStraightToTheChoiceList) {
  open(1);
  evtMessageWindowRequest(words_, -1, 6, 4);
  EXPECT_TRUE(step().empty());  // neither measured nor shown
  EXPECT_EQ(w().state, kEvtMesTextRead);
  EXPECT_EQ(step(), (Calls{"choice cursor 7 0", "open choice 7 6"}));
}

TEST_F(MessageWindow, ARequestOverARunningOneClosesItFirstAndResetsRunOnlyWhileBusy) {
  open(0);
  // A reset acts only on a state other than idle, so here it must not touch the handle.
  evtMessageWindowResetTyped(words_);  // idle: nothing
  EXPECT_TRUE(seen().calls.empty());
  evtMessageWindowRequest(words_, 1, 2, 3);
  step();
  seen().calls.clear();
  evtMessageWindowRequest(words_, 8, -1, 10);
  // The teardown happens inside the request itself, not at the next update, and only then are the
  // new request's fields stored.
  EXPECT_EQ(seen().calls, closing());
  // State 1 is requested, then message 8, no choice, cut flag 10, and the result back at -1.
  EXPECT_EQ(std::vector<uint32_t>(words_ + 3, words_ + 8), (std::vector<uint32_t>{1, 8, 0xFFFFFFFFu, 10, 0xFFFFFFFFu}));
  seen().calls.clear();
  // The second request hasn't been updated yet, but a requested state already counts as busy, so
  // the full teardown runs.
  evtMessageWindowReset(words_);
  EXPECT_EQ(seen().calls, closing());
  EXPECT_EQ(w().state, kEvtMesIdle);
  // Closing resets a busy window, destroys the handle and zeroes the record.
  evtMessageWindowRequest(words_, 1, -1, -1);
  seen().calls.clear();
  evtMessageWindowClose(words_);
  // The row and window are released through the handle, so destroying it has to come last.
  Calls expected = closing();
  expected.push_back("destroy 7");
  EXPECT_EQ(seen().calls, expected);
  EXPECT_EQ(std::vector<uint32_t>(words_, words_ + 8), std::vector<uint32_t>(8, 0));
  EXPECT_EQ(evtMessageWindowIsOpen(words_), 0);
  EXPECT_EQ(evtMessageWindowIsDone(words_), 1);
}

TEST_F(MessageWindow, AClosedWindowIgnoresEverythingButTheNameLookups) {
  mgr().linkArcana = 0x105;
  evtMessageWindowRequest(words_, 1, -1, -1);
  evtMessageWindowUpdate(words_);
  evtMessageWindowReset(words_);
  evtMessageWindowClose(words_);
  evtMessageWindowSetHiddenMask(words_, 3);
  evtMessageWindowSetNumberArg(words_, 0, 5);
  evtMessageWindowSetTextArg(words_, 0, "x");
  EXPECT_TRUE(seen().calls.empty());
  EXPECT_EQ(std::vector<uint32_t>(words_, words_ + 8), std::vector<uint32_t>(8, 0));
  // The manager would answer 12; a closed window returns 0 without asking.
  EXPECT_EQ(evtMessageWindowRecordCount(words_), 0);
  EXPECT_EQ(evtMessageWindowIsDone(words_), 1);
  // The lookups run before the open check matters: 0x105 reaches the name lookup as 261, but no
  // text call follows.
  evtMessageWindowSetLinkArcanaNameArg(words_, 1, 4);
  EXPECT_EQ(seen().calls, (Calls{"arcana of 4", "arcana name 261"}));
  EXPECT_TRUE(seen().asserts.empty());
  evtMessageWindowGetResult(words_);
  FUN_0039f750(words_, 0);
  EXPECT_EQ(seen().asserts.size(), 2u);  // reported only
}

TEST_F(MessageWindow, ArgumentsFillTheHandlesVariableSlots) {
  open(0);
  // The two users of this value differ: the arcana name lookup gets all of 0x1FE, which is 510,
  // while the ultimate name lookup gets the low byte 0xFE as -2.
  mgr().linkArcana = 0x1FE;  // as a signed byte: -2
  mgr().linkLevel = 0x1FF;   // as a signed byte: -1
  evtMessageWindowSetNumberArg(words_, 0, 1234);
  evtMessageWindowSetTextArg(words_, 1, "Iori");
  evtMessageWindowSetLinkTitleArg(words_, 2, 5);
  evtMessageWindowSetLinkArcanaNameArg(words_, 3, 5);
  evtMessageWindowSetLinkLevelArg(words_, 4, 5);
  // 0x1229 reaches the place lookup as its low byte, 0x29, which is 41.
  evtMessageWindowSetEventPlaceArg(words_, 5, 0x1229);
  FUN_0039f120(words_, 6, 5, 9);
  evtMessageWindowSetUltimateSemblanNameArg(words_, 7, 5);
  evtMessageWindowSetHiddenMask(words_, 6);
  EXPECT_EQ(seen().calls, (Calls{"variable 7 0 1234 kind 0", "text 7 1 Iori", "title of 5", "text 7 2 title5",
                                 "arcana of 5", "arcana name 510", "text 7 3 arcana510", "level of 5",
                                 "variable 7 4 -1 kind 0", "place 41", "text 7 5 place41", "rank title 5 9",
                                 "text 7 6 rank9", "arcana of 5", "ultimate -2", "text 7 7 ultimate-2", "hidden 7 6"}));
  EXPECT_EQ(evtMessageWindowRecordCount(words_), 12);
  // The recorder answers n % 2, so 3 gives 1.
  EXPECT_EQ(FUN_0039f750(words_, 3), 1u);
}

}  // namespace
