// The selection and analyze request records over planted blocks, with recording stand-ins for the
// facade's posts and the cue: what each request posts and stores, how completion and cancel leave
// the bits, the reads asserted while pending, and the operations without a record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/process.h"
#include "Main/Battle/Cmd/bas_main.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Cmd/bse_main.h"

namespace {

// Drives the bse and bas request functions against two records in guest memory and checks three
// things: the record fields, the events sent out, and the asserts raised. SetUp installs the
// recording tables and then binds fresh records, so each test starts with no request pending.
// Posts and cues share gEvents, which lets a test check their order as well as their content.
// Asserts go to gAsserts and do not stop the call, so the answer given after one can be checked
// too.
constexpr GuestAddress kBse = 0x1D00000, kBas = 0x1D00100;

std::vector<std::string> gEvents;
std::vector<std::string> gAsserts;

void post_selection(int32_t kind) { gEvents.push_back("select " + std::to_string(kind)); }
void post_analyze(int32_t unit) { gEvents.push_back("analyze " + std::to_string(unit)); }
void cue(int32_t a, int32_t b, int32_t c, int32_t d) {
  gEvents.push_back("cue " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                    std::to_string(d));
}
const BseCalls kBseCalls = {post_selection, cue};
const BasCalls kBasCalls = {post_analyze};

class Requests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    // Filled with 0xCD before the init calls, so the tests that expect flags to be 0 prove that
    // init clears them, not that the memory happened to be zero.
    std::memset(qz_g2h(kBse), 0xCD, sizeof(BseWork));
    std::memset(qz_g2h(kBas), 0xCD, sizeof(BasWork));
    gEvents.clear();
    gAsserts.clear();
    // The observer lambda captures nothing and writes to gAsserts, which therefore has to live at
    // namespace scope.
    Q_AssertObserve(
        [](const char* source, int line) { gAsserts.push_back(std::string(source) + ":" + std::to_string(line)); });
    bseUseCalls(&kBseCalls);
    basUseCalls(&kBasCalls);
    bseInit(qz_g2h(kBse));
    basInit(qz_g2h(kBas));
    // Fetched after bseInit, which writes the work pointer. The member keeps its value when a test
    // later shuts the record down.
    bse = bseWork();
    bas = basWork();
  }
  void TearDown() override {
    bseUseCalls(nullptr);
    basUseCalls(nullptr);
    Q_AssertObserve(nullptr);
  }
  BseWork* bse = nullptr;
  BasWork* bas = nullptr;
};

TEST_F(Requests, ASelectionIsPendingUntilCompletedOrCancelled) {
  ASSERT_EQ(qz_h2g(bse), kBse);
  EXPECT_EQ(qz_guest_read32(kBseWorkPointer), kBse);
  EXPECT_EQ(bse->flags, 0u);

  bseRequestSelection(1);
  EXPECT_EQ(bse->kind, 1);
  EXPECT_NE(bseIsSelectionPending(), 0);
  EXPECT_TRUE(gAsserts.empty());
  // Reading the answer while still pending is asserted (and still answered).
  bseWasSelectionCancelled();
  bseGetSelectionResult();
  // The two early reads give one entry each, in call order. The request and the pending query
  // before them add none.
  EXPECT_EQ(gAsserts, (std::vector<std::string>{"bse_main:71", "bse_main:79"}));
  gAsserts.clear();

  bseCancelSelection();
  EXPECT_EQ(bseIsSelectionPending(), 0);
  EXPECT_NE(bseWasSelectionCancelled(), 0);

  // A cancelled selection requested again starts with the cancelled bit clear.
  bseRequestSelection(0);
  // Compares the whole word rather than masking it, so a cancelled bit left over from the first
  // request would fail here.
  EXPECT_EQ(bse->flags, kBsePending);
  EXPECT_EQ(bse->kind, 0);

  // A completed selection never reads as cancelled.
  bseCompleteSelection(0x1234);
  EXPECT_EQ(bseIsSelectionPending(), 0);
  EXPECT_EQ(bseWasSelectionCancelled(), 0);
  EXPECT_EQ(bseGetSelectionResult(), 0x1234);
  EXPECT_TRUE(gAsserts.empty());
  // Cancelling plays the cue; completing adds no event, so nothing follows the second request.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"select 1", "cue 0 0 0 2", "select 0"}));

  bseShutdown();
  EXPECT_EQ(qz_guest_read32(kBseWorkPointer), 0u);
}

TEST_F(Requests, AnAnalyzeIsPostedStoredAndClearedByTheFacade) {
  EXPECT_EQ(qz_guest_read32(kBasWorkPointer), kBas);
  EXPECT_EQ(bas->flags, 0u);
  EXPECT_EQ(basIsAnalyzePending(), 0);
  basRequestAnalyze(77);
  EXPECT_EQ(gEvents, std::vector<std::string>{"analyze 77"});
  EXPECT_EQ(bas->unitId, 77);
  EXPECT_NE(basIsAnalyzePending(), 0);
  basClearAnalyzePending();
  EXPECT_EQ(basIsAnalyzePending(), 0);
  // Clearing drops the pending state but leaves the unit number in the record.
  EXPECT_EQ(bas->unitId, 77);
  basShutdown();
  EXPECT_EQ(qz_guest_read32(kBasWorkPointer), 0u);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(Requests, WithoutARecordEveryOperationAssertsAndAnswersZero) {
  bseShutdown();
  basShutdown();
  bseRequestSelection(1);
  EXPECT_EQ(bseIsSelectionPending(), 0);
  EXPECT_EQ(bseWasSelectionCancelled(), 0);
  EXPECT_EQ(bseGetSelectionResult(), 0);
  bseCancelSelection();
  bseCompleteSelection(3);
  basRequestAnalyze(5);
  EXPECT_EQ(basIsAnalyzePending(), 0);
  basClearAnalyzePending();
  // Six selection calls and three analyze calls give nine entries, one per call. The empty gEvents
  // below shows that a request without a record is not posted and a cancel plays no cue.
  EXPECT_EQ(gAsserts, (std::vector<std::string>{"bse_main:30", "bse_main:30", "bse_main:30", "bse_main:30",
                                                "bse_main:30", "bse_main:30", "bas_main:29", "bas_main:29",
                                                "bas_main:29"}));
  EXPECT_TRUE(gEvents.empty());
}

}  // namespace
