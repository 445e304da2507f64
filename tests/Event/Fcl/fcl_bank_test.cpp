// Portrait banks: placing requests, the bank-hit rule, opening with the same-side close, the
// slide and fade frames, close-all inside and outside an event, kills, the queue when every bank
// is taken, and the busy answer; over portrait slots that a recording stand-in plays.
#include <string>
#include <vector>

#include "Event/Fcl/fcl_bank.h"
#include "Kernel/h_dbprt.h"
#include "Text/nm_list.h"
#include "fcl_fixture.h"

namespace {

// A portrait slot as the stand-in keeps it: 0 empty, 1 loading, 3 loaded and hidden, 4 shown.
struct SlotDouble {
  int state = 0;
  int requests = 0, releases = 0;
  int32_t character = -1, outfit = -1, expression = -1;
  int32_t middle = -1, top = -1;
  float x = -999, y = -999;
  int alpha = -1;
  std::vector<int> alphas;
  std::vector<float> xs;
};
SlotDouble gSlots[3];
bool gEventFlag = false;
bool gLoadAtOnce = true;

void request_bust(int16_t s, int32_t c, int32_t o, int32_t e) {
  SlotDouble& d = gSlots[s];
  ++d.requests;
  d.character = c, d.outfit = o, d.expression = e;
  d.state = gLoadAtOnce ? 3 : 1;
}
void set_middle(int16_t s, int32_t on) { gSlots[s].middle = on; }
void set_top(int16_t s, int32_t on) { gSlots[s].top = on; }
void set_position(int16_t s, float x, float y) {
  gSlots[s].x = x, gSlots[s].y = y;
  gSlots[s].xs.push_back(x);
}
void set_alpha(int16_t s, uint8_t a) {
  gSlots[s].alpha = a;
  gSlots[s].alphas.push_back(a);
}
void release(int16_t s) {
  ++gSlots[s].releases;
  gSlots[s].state = 0;
}
int32_t is_shown(int16_t s) { return gSlots[s].state == 3; }
void touch(int16_t s, int16_t) {
  if (gSlots[s].state == 3) gSlots[s].state = 4;
}
int32_t get_flag(int32_t flag) { return flag == kFclBankEventFlag && gEventFlag; }
const FclBankServices kDoubles = {request_bust, set_middle, set_top, set_position, set_alpha,
                                  release,      is_shown,   touch,   get_flag};

constexpr int32_t kOpen = 0x0200, kSide1 = 0x0100;
int32_t pid(int c, int o, int e) { return c << 16 | o << 8 | e; }

class FclBankManagerTest : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    for (SlotDouble& s : gSlots) s = SlotDouble{};
    gEventFlag = false;
    gLoadAtOnce = true;
    fclBankUseServices(&kDoubles);
    ASSERT_NE(fclBankManagerCreate(), 0u);
  }
  void TearDown() override {
    fclBankUseServices(nullptr);
    Guest::TearDown();
  }
  void restart() {
    TearDown();
    SetUp();
  }
  static FclBank& bank(int i) { return fclBankManagerGet()->banks[i]; }
  static void frame(int n = 1) {
    for (int i = 0; i < n; ++i) fclBankManagerUpdateTask(nullptr);
  }
  static int pending() { return *qz_guest_ptr<uint16_t>(qz_guest_read32(kFclBankManagerWord) + kNmListCount); }
  static std::string last_log() { return H_Dbprt_LogCount() ? H_Dbprt_LogLine(H_Dbprt_LogCount() - 1) : ""; }
  // Logged lines equal to `line` among the last `n`.
  static int logged(const std::string& line, int n = kDbprtLogLines) {
    int c = 0;
    for (int i = H_Dbprt_LogCount() - 1; i >= 0 && n-- > 0; --i) c += line == H_Dbprt_LogLine(i);
    return c;
  }
  // Requests, places, settles and fully slides in a portrait (6 frames).
  static void open_settled(int32_t id, int32_t side) {
    fclBankManager003cf160(id, kOpen | side);
    frame(6);
  }
};

TEST_F(FclBankManagerTest, ARequestIsPlacedLoadedThenSlidesAndFadesInOnItsSideInFiveFrames) {
  struct Case {
    int32_t side;
    std::vector<float> xs;
  };
  const Case cases[] = {{0, {282, 276, 269, 263, 256}}, {kSide1, {-152, -146, -139, -133, -126}}};
  for (const Case& c : cases) {
    restart();
    gLoadAtOnce = false;
    EXPECT_EQ(fclBankManager003cf160(pid(7, 2, 3), kOpen | c.side), 1);
    EXPECT_EQ(last_log(), "70203:7:2:3\n");
    EXPECT_EQ(pending(), 1);
    EXPECT_EQ(fclBankManagerIsBusy(), 1);  // queued
    frame();
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(bank(0).flags, (kFclBankInUse | kFclBankLoading | kOpen | c.side));
    EXPECT_EQ(bank(0).id, static_cast<uint32_t>(pid(7, 2, 3)));
    EXPECT_EQ(bank(0).slot, 0);
    EXPECT_EQ(gSlots[0].requests, 1);
    EXPECT_EQ(gSlots[0].character, 7);
    EXPECT_EQ(gSlots[0].outfit, 2);
    EXPECT_EQ(gSlots[0].expression, 3);
    EXPECT_EQ(gSlots[0].middle, 1);
    EXPECT_EQ(gSlots[0].top, 0);
    frame(3);  // still loading: nothing moves
    EXPECT_TRUE(gSlots[0].xs.empty());
    EXPECT_EQ(fclBankManagerIsBusy(), 1);
    gSlots[0].state = 3;  // the portrait is in
    for (int f = 0; f < 5; ++f) {
      frame();
      EXPECT_EQ(fclBankManagerIsBusy(), f < 4) << f;
      EXPECT_EQ(gSlots[0].state, 4);  // shown from the first frame
    }
    EXPECT_EQ(gSlots[0].xs, c.xs);
    EXPECT_EQ(gSlots[0].alphas, (std::vector<int>{51, 102, 153, 204, 255}));
    EXPECT_EQ(gSlots[0].y, 0.0f);
    EXPECT_EQ(bank(0).flags, kFclBankInUse | kFclBankSettled | kFclBankOpen | c.side);
    EXPECT_EQ(bank(0).step, 3);
    EXPECT_EQ(fclBankManager003cf3a0(c.side), pid(7, 2, 3));
    EXPECT_EQ(fclBankManager003cf3a0(c.side ? 0 : 1), 0);
    EXPECT_EQ(fclBankManager003cf8f0(pid(7, 2, 3)), 0);
    EXPECT_EQ(fclBankManager003cf8f0(pid(7, 2, 4)), -1);
  }
}

TEST_F(FclBankManagerTest, ARequestForAnIdABankHoldsRewritesItsRequestBitsAndQueuesNothing) {
  // Loaded without showing; the later open request for the same id opens it through the hit.
  EXPECT_EQ(fclBankManager003cf160(pid(3, 0, 1), 0), 1);
  frame(2);
  EXPECT_EQ(bank(0).flags, kFclBankInUse | kFclBankSettled);
  EXPECT_TRUE(gSlots[0].xs.empty());
  EXPECT_EQ(fclBankManager003cf160(pid(3, 0, 1), kOpen | kSide1), 0);
  EXPECT_EQ(last_log(), "fclBankManagerRequest:Bank Hit[0]!!!\n");
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(bank(0).flags, kFclBankInUse | kFclBankSettled | kOpen | kSide1);
  frame();
  EXPECT_EQ(gSlots[0].xs.back(), -152.0f);
  frame(4);
  // A hit also cancels a close asked for before it: the high byte is replaced.
  fclBankManagerSetState(pid(3, 0, 1), 0x0400 | kSide1);
  EXPECT_EQ(last_log(), "fclBankManagerSetState:Bank Hit[0]!!!\n");
  fclBankManagerRequest(pid(3, 0, 1), kOpen | kSide1);
  EXPECT_EQ(bank(0).flags & 0xFF00, kOpen | kSide1);
  frame();
  EXPECT_EQ(bank(0).flags, kFclBankInUse | kFclBankSettled | kFclBankOpen | kSide1);  // already open
  // SetState finds only banks: an id still queued is not touched.
  fclBankManagerRequest(pid(9, 0, 0), kOpen);
  EXPECT_EQ(fclBankManagerSetState(pid(9, 0, 0), 0x0400), 0);
  EXPECT_EQ(pending(), 1);
}

TEST_F(FclBankManagerTest, OpeningBesideASettledPortraitClosesItAndBothAnimationsOverlap) {
  // The other portrait in the higher bank fades out in the same frame: load C into bank 0
  // without showing it, open A in bank 1, load D into bank 2, then B (no free bank) takes the
  // first closed bank, 0, over.
  fclBankManager003cf160(pid(4, 0, 0), 0);
  frame(2);
  open_settled(pid(5, 0, 0), 0);
  fclBankManager003cf160(pid(9, 0, 0), 0);  // bank 2, loaded and closed too
  frame(2);
  ASSERT_EQ(bank(1).step, 3);
  fclBankManager003cf160(pid(6, 0, 0), kOpen);
  gSlots[1].alphas.clear();
  // B is placed in bank 0 (the closed one), whose slot is asked for the new portrait; loaded at
  // once it opens, and A gets the close and starts fading in the same frame.
  frame();
  EXPECT_EQ(gSlots[0].requests, 2);
  EXPECT_EQ(gSlots[0].character, 6);
  EXPECT_EQ(gSlots[0].xs.back(), 282.0f);
  EXPECT_EQ(gSlots[1].alphas, std::vector<int>{204});
  frame(4);
  EXPECT_EQ(gSlots[1].alphas, (std::vector<int>{204, 153, 102, 51, 0}));
  EXPECT_EQ(gSlots[0].xs.back(), 256.0f);
  EXPECT_EQ(bank(1).flags, kFclBankInUse | kFclBankSettled);  // loaded and closed
  EXPECT_EQ(bank(1).step, 0);
  EXPECT_EQ(fclBankManager003cf3a0(0), pid(6, 0, 0));

  // The other portrait in the lower bank fades out one frame later.
  restart();
  open_settled(pid(5, 0, 0), 0);
  fclBankManager003cf160(pid(6, 0, 0), kOpen);
  gSlots[0].alphas.clear();
  frame();  // placed and opened: bank 0 only got the close request
  EXPECT_EQ(gSlots[1].xs, std::vector<float>{282});
  EXPECT_TRUE(gSlots[0].alphas.empty());
  EXPECT_TRUE(bank(0).flags & kFclBankCloseRequest);
  frame();
  EXPECT_EQ(gSlots[0].alphas, std::vector<int>{204});
  EXPECT_EQ(gSlots[1].xs.back(), 276.0f);
}

TEST_F(FclBankManagerTest, OpeningWhileTheOtherStillSlidesInWaitsUntilItHasClosed) {
  fclBankManager003cf160(pid(5, 0, 0), kOpen);
  frame(3);  // placed and opened, three frames into the slide
  fclBankManager003cf160(pid(6, 0, 0), kOpen);
  frame();  // bank 1 placed and settled: its open is held, bank 0 asked to close
  EXPECT_TRUE(bank(0).flags & kFclBankCloseRequest);
  EXPECT_TRUE(bank(1).flags & kOpen);
  frame();  // bank 0 finishes sliding (its fifth frame) ...
  EXPECT_EQ(gSlots[0].xs.back(), 256.0f);
  EXPECT_TRUE(gSlots[0].alphas.size() == 5 && gSlots[0].alphas.back() == 255);
  frame();  // ... then fades
  EXPECT_EQ(gSlots[0].alphas.back(), 204);
  frame(4);
  EXPECT_EQ(gSlots[0].alphas.back(), 0);
  EXPECT_TRUE(gSlots[1].xs.empty());
  EXPECT_EQ(fclBankManagerIsBusy(), 0);
  frame();  // bank 0 is closed: bank 1 opens
  EXPECT_EQ(gSlots[1].xs, std::vector<float>{282});
}

TEST_F(FclBankManagerTest, ChangingOnlyTheExpressionShowsTheNewBankInPlaceWhileTheOldFades) {
  struct Case {
    int32_t side;
    float x;
  };
  for (const Case& c : {Case{0, 256}, Case{kSide1, -126}}) {
    restart();
    open_settled(pid(8, 1, 0), c.side);
    fclBankManager003cf160(pid(8, 1, 5), kOpen | c.side);
    frame(7);
    EXPECT_EQ(gSlots[1].xs, std::vector<float>(5, c.x));
    EXPECT_EQ(gSlots[0].alphas.back(), 0);
    EXPECT_TRUE(bank(1).flags & kFclBankInPlace);
    // Closed and opened again it keeps appearing in place.
    fclBankManagerSetState(pid(8, 1, 5), 0x0400 | c.side);
    frame(6);
    EXPECT_EQ(bank(1).flags & kFclBankOpen, 0);
    fclBankManagerSetState(pid(8, 1, 5), kOpen | c.side);
    gSlots[1].xs.clear();
    frame();
    EXPECT_EQ(gSlots[1].xs, std::vector<float>{c.x});
  }
}

TEST_F(FclBankManagerTest, CloseAllInsideAnEventOnlyClosesAndOutsideAlsoFreesAfterTheFade) {
  for (bool inEvent : {true, false}) {
    restart();
    gEventFlag = inEvent;
    open_settled(pid(5, 0, 0), 0);
    fclBankManager003cf160(pid(6, 0, 0), kOpen | kSide1);
    frame(6);
    fclBankManagerRequest(pid(7, 0, 0), kOpen);  // a pending request is dropped
    fclBankManager003cf440();
    EXPECT_EQ(pending(), 0);
    frame(6);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(gSlots[i].alphas.back(), 0) << inEvent;
      EXPECT_EQ(gSlots[i].releases, inEvent ? 0 : 1) << inEvent;
      EXPECT_EQ(bank(i).flags, inEvent ? kFclBankInUse | kFclBankSettled | (i ? kSide1 : 0) : i ? kSide1 : 0)
          << inEvent << i;
    }
    EXPECT_EQ(logged("END\n", 6), inEvent ? 0 : 2);
    EXPECT_EQ(fclBankManagerIsBusy(), 0);
  }
  // The form that keeps the queue.
  restart();
  open_settled(pid(5, 0, 0), 0);
  fclBankManagerRequest(pid(7, 0, 0), 0);
  fclBankManager003cf520();
  EXPECT_EQ(pending(), 1);
  EXPECT_EQ(bank(0).flags & (kFclBankCloseRequest | kFclBankEndRequest), kFclBankCloseRequest | kFclBankEndRequest);
}

TEST_F(FclBankManagerTest, AKillFreesAnOpenBankWithoutFadingAndTheEndFormFreesOnlyClosedOnes) {
  open_settled(pid(5, 0, 0), 0);
  gSlots[0].alphas.clear();
  fclBankManagerSetState(pid(5, 0, 0), 0x1000);
  frame();
  EXPECT_EQ(last_log(), "KILL\n");
  EXPECT_EQ(gSlots[0].releases, 1);
  EXPECT_TRUE(gSlots[0].alphas.empty());
  EXPECT_EQ(bank(0).flags & kFclBankInUse, 0);
  // 003cf5d0 (the comic cut-in) ends the banks in use that are not open.
  fclBankManager003cf160(pid(1, 0, 0), 0);
  open_settled(pid(2, 0, 0), kSide1);
  fclBankManager003cf5d0();
  frame();
  EXPECT_EQ(bank(0).flags & kFclBankInUse, 0);
  EXPECT_EQ(bank(1).flags, kFclBankInUse | kFclBankSettled | kFclBankOpen | kSide1);
}

TEST_F(FclBankManagerTest, AFourthRequestWaitsQueuedUntilABankClosesThenTakesItOver) {
  open_settled(pid(1, 0, 0), 0);
  open_settled(pid(2, 0, 0), kSide1);
  gLoadAtOnce = false;
  fclBankManager003cf160(pid(3, 0, 0), 0);  // loading: neither open nor takeable
  fclBankManager003cf160(pid(4, 0, 0), kOpen);
  fclBankManager003cf160(pid(5, 0, 0), kOpen);
  for (int f = 0; f < 3; ++f) {
    frame();
    EXPECT_EQ(last_log(), "No Bank!!!\n") << f;
    EXPECT_EQ(logged("No Bank!!!\n", 2), 1) << f;  // once a frame
    EXPECT_EQ(pending(), 2);
    EXPECT_EQ(fclBankManagerIsBusy(), 1);
  }
  gSlots[2].state = 3;  // bank 2 is loaded: it settles closed, and the next frame takes it
  frame(2);
  EXPECT_EQ(pending(), 1);
  EXPECT_EQ(bank(2).id, static_cast<uint32_t>(pid(4, 0, 0)));
  EXPECT_EQ(gSlots[2].requests, 2);  // the slot reloaded with the new portrait
  EXPECT_EQ(gSlots[2].character, 4);
  // Queued requests keep their order: the fifth waits for another bank.
  fclBankManagerSetState(pid(2, 0, 0), 0x0400 | kSide1);
  frame(7);
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(bank(1).id, static_cast<uint32_t>(pid(5, 0, 0)));
}

TEST_F(FclBankManagerTest, ACloseAskedForWhileLoadingCancelsTheOpenOnceShown) {
  gLoadAtOnce = false;
  fclBankManager003cf160(pid(5, 0, 0), kOpen);
  frame();
  fclBankManagerSetState(pid(5, 0, 0), 0x0400);
  gSlots[0].state = 3;
  frame(3);
  EXPECT_EQ(bank(0).flags, kFclBankInUse | kFclBankSettled);
  EXPECT_TRUE(gSlots[0].xs.empty());
  EXPECT_EQ(fclBankManagerIsBusy(), 0);
}

}  // namespace
