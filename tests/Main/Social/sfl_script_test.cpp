// The shuffle command script: record layout in the buffer, the overflow guard, the dispatcher's
// frame rules and each handler, over recording stand-ins of the card actions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../dat_fixture.h"
#include "Kernel/process.h"
#include "Main/Social/sfl_script.h"

namespace sfl_script_test {
namespace {

// The work struct sits at this address and the command buffer 0x100 bytes above it, so both lie in
// the one block that SetUp clears.
constexpr GuestAddress kWork = 0x1C00000;
constexpr GuestAddress kBuffer = 0x1C00100;  // 16-byte aligned, as the root work's buffer

struct Rec {
  std::vector<std::string> log;
  int32_t pending = 0, shuffling = 0;
  std::vector<int> asserts;
} gRec;
std::string n(int64_t v) { return std::to_string(v); }
void note(const std::string& s) { gRec.log.push_back(s); }

// The entries are matched to the members of SflScriptCalls by position, so their order must follow
// that struct. The lambdas capture nothing and therefore keep all their state in gRec.
const SflScriptCalls kRec = {
    [](int32_t a, int32_t b) { note("pair " + n(a) + " " + n(b)); },
    [](int32_t a, int32_t b) { note("range " + n(a) + " " + n(b)); },
    [](int32_t p) { note("remove " + n(p)); },
    [] { return gRec.pending; },
    [] { note("apply"); },
    [](int32_t f) { note("speed " + n(f)); },
    [] { note("shuffle"); },
    [] { return gRec.shuffling; },
};

// Keeps the line number of each assert raised under this one source name and ignores the others.
// The expected numbers in the tests are line numbers, so they shift when code above those asserts
// is added or removed.
void on_assert(const char* source, int line) {
  if (std::string(source) == "Main/Social/sfl_script") gRec.asserts.push_back(line);
}

class SflScript : public dat_test::DatTest {
 protected:
  void SetUp() override {
    DatTest::SetUp();
    gRec = Rec{};
    // 0x500 bytes cover the 0x100 before the buffer plus its 1024 bytes, so no record of an
    // earlier test is left to be dispatched.
    std::memset(qz_g2h(kWork), 0, 0x500);
    Q_AssertObserve(on_assert);
    sflScriptUseCalls(&kRec);
    sflScriptInit(work());
    sflScriptConfigureCommandBuffer(kBuffer, 1024);
  }
  void TearDown() override {
    sflScriptClearWork();
    sflScriptUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    DatTest::TearDown();
  }
  static SflScriptWork* work() { return qz_guest_ptr<SflScriptWork>(kWork); }
  static uint16_t u16(GuestAddress a) {
    uint16_t v;
    std::memcpy(&v, qz_g2h(a), 2);
    return v;
  }
  // One dispatch; the handlers' calls and the printed lines.
  std::vector<std::string> frame() {
    // Emptied first so that the returned log holds the calls of this dispatch alone. out_ is
    // likewise replaced, not appended to.
    gRec.log.clear();
    testing::internal::CaptureStdout();
    sflScriptDispatchCommands();
    out_ = testing::internal::GetCapturedStdout();
    return gRec.log;
  }
  std::string out_;
};

// An id takes two bytes and its arguments start at the next multiple of four. WAIT at 0 has its
// argument at 4 and ends at 6; SET_CARD_VALUE at 6 has its argument at 8; OPEN at 20 ends its id
// at 22, so its argument skips to 24.
TEST_F(SflScript, RecordsPutTheirArgumentsOnTheNextWordAndStartOnEvenAddresses) {
  sflScriptQueueWaitCommand(10);
  sflScriptQueueSetCardValueCommand(0x12345);  // truncated to 16 bits
  sflScriptQueueSwapCommand(1, -2);
  sflScriptQueueShuffleCommand();
  sflScriptQueueStartActionsCommand();
  sflScriptQueueOpenCommand(0);
  sflScriptQueueEndCommand();
  const struct {
    uint32_t at;
    uint16_t word;
  } words[] = {{0, kSflCmdWait},   {4, 10},           {6, kSflCmdSetCardValue}, {8, 0x2345},
               {10, kSflCmdSwap},  {12, 1},           {14, 0xFFFE},             {16, kSflCmdShuffle},
               {18, kSflCmdStartAct}, {20, kSflCmdOpen}, {24, 0},              {26, kSflCmdEnd}};
  for (const auto& w : words) EXPECT_EQ(u16(kBuffer + w.at), w.word) << w.at;
  EXPECT_EQ(work()->write, kBuffer + 28);
}

// With no lead the id is at 0, the argument at 4 and the end at 6, which makes 6 bytes. With one
// lead the id is at 2, the argument still at 4 and the end at 6, which makes 4.
TEST_F(SflScript, ATwoByteArgumentTakesSixBytesFromAWordAndFourFromTwoPastOne) {
  struct Case {
    int lead;  // argument-less records before it
    uint32_t length;
  } cases[] = {{0, 6}, {1, 4}, {2, 6}, {3, 4}};
  for (const Case& c : cases) {
    // Configuring again moves the write position back to the aligned start, so each lead count is
    // measured from offset 0.
    sflScriptConfigureCommandBuffer(kBuffer, 1024);
    for (int i = 0; i < c.lead; ++i) sflScriptQueueWaitForActionsCommand();
    const GuestAddress before = work()->write;
    sflScriptQueueWaitCommand(3);
    EXPECT_EQ(work()->write - before, c.length) << c.lead;
    EXPECT_EQ(work()->write % 2, 0u);
  }
  // The argument length leaves out the id and any padding: SWAP has two 16-bit arguments, hence 4.
  EXPECT_EQ(sflScriptArgumentLength(kSflCmdSwap), 4);
  EXPECT_EQ(sflScriptArgumentLength(kSflCmdShuffle), 0);
}

TEST_F(SflScript, AnAppendPastTheCapacityIsReportedAndWritesNothing) {
  sflScriptConfigureCommandBuffer(kBuffer, 8);
  // The fill runs 8 bytes past the capacity, so a stray write by the rejected append would show.
  std::memset(qz_g2h(kBuffer), 0xAA, 16);
  // The id at 0 and the arguments at 4 and 6 end exactly at 8, so a record that fills the buffer
  // to its last byte is accepted. The END after it would need bytes 8 and 9.
  sflScriptQueueSwapCommand(1, 2);  // 8 bytes: fits
  EXPECT_TRUE(gRec.asserts.empty());
  sflScriptQueueEndCommand();
  EXPECT_EQ(gRec.asserts, std::vector<int>{178});
  EXPECT_EQ(work()->write, kBuffer + 8);
  for (uint32_t k = 8; k < 16; ++k) EXPECT_EQ(*qz_guest_ptr<uint8_t>(kBuffer + k), 0xAA) << k;
}

TEST_F(SflScript, InstantCommandsRunInTheFrameOfTheNextWaitingOne) {
  sflScriptQueueSetCardValueCommand(12);
  sflScriptQueueSwapCommand(0, 3);
  sflScriptQueueStartActionsCommand();
  sflScriptQueueWaitForActionsCommand();
  sflScriptQueueCloseCommand(1, 2);
  sflScriptQueueOpenCommand(0);
  sflScriptQueueEndCommand();
  EXPECT_TRUE(frame().empty());  // not started: no handler runs
  sflScriptStartQueuedCommands();
  // Actions still pending make the wait command hold, so the first dispatch runs the three
  // commands before it and stops there.
  gRec.pending = 1;
  EXPECT_EQ(frame(), (std::vector<std::string>{"speed 12", "pair 0 3", "apply"}));
  EXPECT_EQ(out_, "sfli: SWAP 0, 3\nsfli: START_ACT\n");
  const GuestAddress waitAct = work()->read;
  EXPECT_TRUE(frame().empty());
  EXPECT_EQ(work()->read, waitAct);  // the same command again
  gRec.pending = 0;
  EXPECT_EQ(frame(), (std::vector<std::string>{"range 1 2", "remove 0"}));
  EXPECT_EQ(out_, "sfli: CLOSE 1, 2\nsfli: OPEN 0\nsfli: END\n");
  EXPECT_EQ(sflScriptIsRunning(), 0);
  // The read position stays on the END record instead of moving past it, and later dispatches
  // print nothing.
  EXPECT_EQ(u16(work()->read), kSflCmdEnd);
  EXPECT_TRUE(frame().empty());
  EXPECT_EQ(out_, "");
}

TEST_F(SflScript, WaitHoldsTheScriptForItsFramesAndWaitZeroPassesAtOnce) {
  sflScriptQueueWaitCommand(0);
  sflScriptQueueWaitCommand(10);
  sflScriptQueueShuffleCommand();
  sflScriptQueueEndCommand();
  sflScriptStartQueuedCommands();
  gRec.shuffling = 1;
  frame();  // frame 1: WAIT 0 passes, WAIT 10 starts
  EXPECT_EQ(out_, "sfli: WAIT 0\nsfli: WAIT 10\n");
  EXPECT_TRUE(work()->flags & kSflScriptWaiting);
  // The dispatch that starts WAIT 10 is frame 1, so frames 2 to 10 are nine silent ones and the
  // next command runs in frame 11.
  for (int f = 2; f <= 10; ++f) EXPECT_TRUE(frame().empty()) << f;
  EXPECT_EQ(out_, "");
  EXPECT_EQ(frame(), std::vector<std::string>{"shuffle"});  // frame 11
  EXPECT_FALSE(work()->flags & kSflScriptWaiting);
}

TEST_F(SflScript, AShuffleTakesAtLeastTwoDispatchesAndCanStartAgainAfterIt) {
  sflScriptQueueShuffleCommand();
  sflScriptQueueShuffleCommand();
  sflScriptQueueEndCommand();
  sflScriptStartQueuedCommands();
  // Even with the shuffle reported as finished from the start, the first dispatch only starts it
  // and returns. Completion is looked at from the next dispatch on, which is why two records need
  // two frames to log two shuffles.
  gRec.shuffling = 0;
  EXPECT_EQ(frame(), std::vector<std::string>{"shuffle"});
  // The shuffle ended at once; the next dispatch completes it and starts the second.
  EXPECT_EQ(frame(), std::vector<std::string>{"shuffle"});
  gRec.shuffling = 1;
  EXPECT_TRUE(frame().empty());
  gRec.shuffling = 0;
  frame();
  EXPECT_EQ(sflScriptIsRunning(), 0);
}

TEST_F(SflScript, AScriptLeftInsideAShuffleDoesNotSpoilTheNextScriptsShuffle) {
  sflScriptQueueShuffleCommand();
  sflScriptQueueEndCommand();
  sflScriptStartQueuedCommands();
  // Leaves the first script held inside its shuffle. If that state survived into the next script,
  // its SHUFFLE would be taken as already started and the last frame would log nothing.
  gRec.shuffling = 1;
  EXPECT_EQ(frame(), std::vector<std::string>{"shuffle"});
  // Skipped: the next round's script starts over.
  sflScriptConfigureCommandBuffer(kBuffer, 1024);
  sflScriptQueueShuffleCommand();
  sflScriptQueueEndCommand();
  sflScriptStartQueuedCommands();
  gRec.shuffling = 0;
  EXPECT_EQ(frame(), std::vector<std::string>{"shuffle"});
}

TEST_F(SflScript, AnIdOutsideTheTableEndsTheScript) {
  // The id is copied straight into the first record's place, bypassing the queue calls. The
  // dispatch must stop the script without calling a handler.
  const uint16_t bad = 9;
  std::memcpy(qz_g2h(kBuffer), &bad, 2);
  sflScriptStartQueuedCommands();
  EXPECT_TRUE(frame().empty());
  EXPECT_EQ(sflScriptIsRunning(), 0);
}

TEST_F(SflScript, EveryOperationButInitAssertsWithoutABoundWork) {
  sflScriptClearWork();
  gRec.asserts.clear();
  sflScriptQueueEndCommand();
  sflScriptStartQueuedCommands();
  EXPECT_EQ(sflScriptIsRunning(), 0);
  sflScriptDispatchCommands();
  // One entry for each of the four calls above, all with the same line. sflScriptIsRunning also
  // has to return 0 when no work is bound.
  EXPECT_EQ(gRec.asserts, (std::vector<int>{67, 67, 67, 67}));
  // Binds the work again so that TearDown has one to clear.
  sflScriptInit(work());
}

}  // namespace
}  // namespace sfl_script_test
