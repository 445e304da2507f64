// Card reward over recording stand-ins: registration of the picked cards, the blank card, the
// Semblan query, the Cup card's usefulness against the party's state, the queries of the result
// screen, the frame rules of the update and the draw of the shown cards, and shut-down.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "../dat_fixture.h"
#include "Kernel/process.h"
#include "Main/Social/sfl_data.h"
#include "Main/Social/sfl_result.h"

namespace sfl_result_test {
namespace {

constexpr GuestAddress kWork = 0x1C00000;
constexpr GuestAddress kScript = 0x1C80000;

// The defaults describe a member for whom none of the weighted effects in the Cup test has
// anything to do: full HP and SP, no ailment bits, condition 2. A case therefore plants just its
// one deviation, and a changed default would turn expected zeros into ones.
struct Member {
  int32_t hp = 100, maxHp = 100, sp = 50, maxSp = 50;
  uint32_t bad = 0;
  int32_t condition = 2;
};

struct Rec {
  std::vector<std::string> log;
  std::vector<int> asserts;
  std::array<Member, 12> m{};  // by character id
  // Id 1 plays the hero and id 3 the other member in battle. Id 4 exists in m but not here, which
  // is how a case shows that members outside the battle are not looked at.
  std::vector<uint16_t> party{1, 3};
  SflConditionRow cup[kSflSuitRewardRows] = {};
} gRec;

BrRewardWork* work() { return qz_guest_ptr<BrRewardWork>(kWork); }

// The initialisers are positional, so their order must follow the fields of BrRewardCalls. The
// first six share one signature, and swapping two of them would still compile and quietly feed,
// say, SP where HP is read.
const BrRewardCalls kRec = {
    [](int32_t id) { return gRec.m[id].hp; },
    [](int32_t id) { return gRec.m[id].maxHp; },
    [](int32_t id) { return gRec.m[id].sp; },
    [](int32_t id) { return gRec.m[id].maxSp; },
    [](int32_t id) { return gRec.m[id].bad; },
    [](int32_t id) { return gRec.m[id].condition; },
    [](uint16_t* ids, int32_t* count) {
      // Writes the whole planted party without knowing the size of the caller's array, so a test
      // must not plant more ids than that array holds.
      for (size_t i = 0; i < gRec.party.size(); ++i) ids[i] = gRec.party[i];
      *count = static_cast<int32_t>(gRec.party.size());
    },
    []() -> const SflConditionRow* { return gRec.cup; },
    [](int32_t s, int32_t v) { gRec.log.push_back("release suit " + std::to_string(s) + " " + std::to_string(v)); },
    [](int32_t id) { gRec.log.push_back("release semblan " + std::to_string(id)); },
    [](ScrProcessRecord* p) {
      // A script pointer other than kScript adds a question mark to the line, so the comparison
      // with the expected log also checks which script is released.
      gRec.log.push_back(std::string("release script") + (qz_h2g(p) == kScript ? "" : " ?"));
    },
    [](PscModel* m) {
      // The entry is found by the address of its model, which makes the log show entry indices in
      // draw order. A model outside the entries leaves no line at all.
      for (int i = 0; i < kBrRewardMax; ++i)
        if (m == &work()->entries[i].model) gRec.log.push_back("draw " + std::to_string(i));
    },
};

class SflResult : public dat_test::DatTest {
 protected:
  void SetUp() override {
    DatTest::SetUp();
    gRec = Rec{};
    std::memset(qz_g2h(kWork), 0, sizeof(BrRewardWork));  // the root's work is zero-filled
    // The flags and both counts are dirtied on purpose. On a zero-filled block the test of Init
    // could not tell a cleared field from an untouched one.
    work()->flags = 0xFFFF;                                // Init clears what it owns
    work()->entryCount = 5;
    work()->suitCount = 5;
    // Asserts from other sources are dropped, so the lists compared in the tests hold the reward's
    // own asserts alone, in the order they fired.
    Q_AssertObserve([](const char* src, int line) {
      if (std::string(src) == "Main/Social/sfl_result") gRec.asserts.push_back(line);
    });
    brRewardUseCalls(&kRec);
    brRewardInit(work());
  }
  void TearDown() override {
    // Shut-down comes first because it releases through the installed calls and still needs the
    // work to be bound. A test that shuts down by itself therefore has to bind the work again
    // before it ends.
    brRewardShutdown();
    brRewardUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    DatTest::TearDown();
  }
  // Builds the three words of a card: the kind, then the suit or the Semblan id, then the value.
  // The result is the number of entries after the call, which stays at 8 once the lists are full.
  static int32_t reg(int32_t kind, int32_t suit, int32_t value) {
    const int32_t card[3] = {kind, suit, value};
    return brRewardRegisterEntry(card);
  }
  static int32_t has(int32_t id) {
    const int32_t card[3] = {kBrRewardSemblan, id, 0};
    return brRewardHasEntry(card);
  }
};

// SetUp has already bound the work, so the Init call in this test is the second one and must raise
// exactly one assert.
TEST_F(SflResult, InitClearsFlagsAndCountsAndBindingTwiceIsReported) {
  EXPECT_EQ(work()->flags, 0u);
  EXPECT_EQ(work()->entryCount, 0);
  EXPECT_EQ(work()->suitCount, 0);
  EXPECT_EQ(brRewardIsActive(), 0);
  brRewardInit(work());
  EXPECT_EQ(gRec.asserts, (std::vector<int>{146}));
}

// The two lists hold indices into entries, not card values. Suit, Semblan, suit become entries 0,
// 1 and 2, so the suit list reads 0, 2 and the Semblan list reads 1.
TEST_F(SflResult, PickedCardsFillTheSemblanAndSuitListsInPickOrder) {
  EXPECT_EQ(reg(kBrRewardSuit, 1, 4), 1);
  EXPECT_EQ(reg(kBrRewardSemblan, 0x2A, 0), 2);
  EXPECT_EQ(reg(kBrRewardSuit, 3, 10), 3);
  const BrRewardWork* w = work();
  EXPECT_EQ(w->suitCount, 2);
  EXPECT_EQ(w->suitList[0], 0);
  EXPECT_EQ(w->suitList[1], 2);
  EXPECT_EQ(w->semblanCount, 1);
  EXPECT_EQ(w->semblanList[0], 1);
  EXPECT_EQ(w->entries[2].kind, kBrRewardSuit);
  EXPECT_EQ(w->entries[2].suit, 3);
  EXPECT_EQ(w->entries[2].value, 10);
  EXPECT_TRUE(gRec.asserts.empty());
}

// The blank card resets the suit list's count but leaves the entry count at 3. The next suit card
// therefore becomes entry 3, and the restarted list begins with index 3 rather than 0.
TEST_F(SflResult, ABlankCardLosesTheSuitCardsButKeepsTheSemblans) {
  reg(kBrRewardSuit, 0, 2);
  reg(kBrRewardSemblan, 0x2A, 0);
  reg(kBrRewardSuit, 2, 5);
  sflResult001f9630();
  EXPECT_EQ(work()->suitCount, 0);
  EXPECT_EQ(work()->semblanCount, 1);
  EXPECT_EQ(work()->entryCount, 3);  // the entries stay registered
  EXPECT_EQ(has(0x2A), 1);
  // Later suit cards start the list again.
  reg(kBrRewardSuit, 1, 1);
  EXPECT_EQ(work()->suitCount, 1);
  EXPECT_EQ(work()->suitList[0], 3);
}

// Eight entries are the limit for suits and Semblans together. Each refused card returns the
// unchanged count 8 and raises one assert, hence two in the list. A copy of released[0] is
// compared as well, as a field that a refused registration must leave alone.
TEST_F(SflResult, ANinthCardIsRefusedWithoutWritingPastTheLists) {
  for (int i = 0; i < 8; ++i) EXPECT_EQ(reg(kBrRewardSuit, 1, i + 1), i + 1);
  const int32_t after = work()->entryCount;
  const int16_t released0 = work()->released[0];
  EXPECT_EQ(reg(kBrRewardSuit, 1, 9), 8);
  EXPECT_EQ(reg(kBrRewardSemblan, 5, 0), 8);
  EXPECT_EQ(work()->entryCount, after);
  EXPECT_EQ(work()->suitCount, 8);
  EXPECT_EQ(work()->semblanCount, 0);
  EXPECT_EQ(work()->released[0], released0);
  EXPECT_EQ(gRec.asserts, (std::vector<int>{845, 845}));
}

// The id is the low half of the second word: 0x7777002A and 0x2A both give 0x2A and match. The
// suit card registered first carries the same number, which shows that the kind is compared before
// the id counts.
TEST_F(SflResult, HasEntryMatchesOnlySemblanCardsByTheirSixteenBitId) {
  EXPECT_EQ(has(0x2A), 0);  // no entries
  reg(kBrRewardSuit, 0x2A, 1);
  EXPECT_EQ(has(0x2A), 0);  // a suit card of that number is no Semblan
  reg(kBrRewardSemblan, 0x7777002A, 0);  // only the first half of the word is the id
  EXPECT_EQ(has(0x2A), 1);
  EXPECT_EQ(has(0x12B), 0);
}

// The Cup card's usefulness: each effect's condition with only that effect weighted.
struct CupCase {
  const char* name;
  int effect;
  void (*plant)();
  int32_t expected;
};

// Effects come in pairs, the hero's first and then the party's: 0 and 1 look at HP, 2 and 3 at SP,
// 4 and 5 at ailment bit 0x80. Effect 6 stays useless even with the hero at 0 HP. The later
// effects look at the condition number.
TEST_F(SflResult, CupCardIsUsefulOnlyWhenAWeightedEffectHasSomethingToDo) {
  const CupCase cases[] = {
      {"hero hurt", 0, [] { gRec.m[1].hp = 99; }, 1},
      {"member hurt, hero effect", 0, [] { gRec.m[3].hp = 1; }, 0},
      {"member hurt, party effect", 1, [] { gRec.m[3].hp = 1; }, 1},
      {"nobody hurt", 1, [] {}, 0},
      {"hero low SP", 2, [] { gRec.m[1].sp = 0; }, 1},
      {"member low SP", 3, [] { gRec.m[3].sp = 49; }, 1},
      {"member not in battle", 3, [] { gRec.m[4].sp = 0; }, 0},
      {"hero ailment", 4, [] { gRec.m[1].bad = 0x80; }, 1},
      {"other ailment bits", 4, [] { gRec.m[1].bad = 0x7F; }, 0},
      {"member ailment", 5, [] { gRec.m[3].bad = 0x81; }, 1},
      {"effect 6 never", 6, [] { gRec.m[1].hp = 0; gRec.m[1].condition = 4; }, 0},
      {"hero condition 5", 7, [] { gRec.m[1].condition = 5; }, 1},
      {"hero condition 1", 7, [] { gRec.m[1].condition = 1; }, 0},
      {"member condition 3", 8, [] { gRec.m[3].condition = 3; }, 1},
      {"hero condition 0", 9, [] { gRec.m[1].condition = 0; }, 1},
      {"hero condition 1 for 9", 9, [] { gRec.m[1].condition = 1; }, 0},
      {"member condition 6", 10, [] { gRec.m[3].condition = 6; }, 1},
      {"hero condition 1 for 11", 11, [] { gRec.m[1].condition = 1; }, 1},
      {"hero condition 2", 11, [] {}, 0},
      {"member condition 1", 12, [] { gRec.m[3].condition = 1; }, 1},
  };
  for (const CupCase& c : cases) {
    gRec.m = {};
    std::memset(gRec.cup, 0, sizeof gRec.cup);
    // The row index is the card's value, so only a Cup of value 4 has a weighted effect. Asking
    // for value 5 in the same state must give 0.
    gRec.cup[4].effects[c.effect].weight = 3;
    c.plant();
    EXPECT_EQ(brRewardCupCardIsUseful(4), c.expected) << c.name;
    EXPECT_EQ(brRewardCupCardIsUseful(5), 0) << c.name << " (another value's row is unweighted)";
  }
  // Weight 0 never counts, whatever the state.
  gRec.m = {};
  std::memset(gRec.cup, 0, sizeof gRec.cup);
  gRec.m[1].hp = 1;
  gRec.cup[4].effects[1].weight = 1;
  // Effect 0 gets a percentage but no weight. The hero is hurt, so effect 0 would apply; the later
  // answer 0 shows that the weight alone decides whether an effect counts. The 1 before it comes
  // from party effect 1, which covers the hero too.
  gRec.cup[4].effects[0].percent = 50;
  EXPECT_EQ(brRewardCupCardIsUseful(4), 1);
  gRec.cup[4].effects[1].weight = 0;
  EXPECT_EQ(brRewardCupCardIsUseful(4), 0);
  // Valid values run from 0 to kSflSuitRewardRows - 1. One step outside either end must answer 0
  // instead of reading a row.
  EXPECT_EQ(brRewardCupCardIsUseful(-1), 0);
  EXPECT_EQ(brRewardCupCardIsUseful(kSflSuitRewardRows), 0);
}

TEST_F(SflResult, ResultScreenListsAndExperiencePercentAreCopiedOut) {
  BrRewardWork* w = work();
  w->expPercent = 168;
  w->added[0] = 0x2A;
  w->added[1] = 0x105;
  w->addedCount = 2;
  w->released[0] = 7;
  w->releasedCount = 1;
  uint16_t ids[8] = {};
  int32_t count = -1;
  sflResult001f9800(ids, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ids[0], 0x2A);
  EXPECT_EQ(ids[1], 0x105);
  sflResult001f9770(ids, &count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ids[0], 7);
  EXPECT_EQ(brRewardGetExpPercent(), 168);
  // A count out of range copies nothing.
  w->addedCount = 9;
  sflResult001f9800(ids, &count);
  EXPECT_EQ(count, 0);
}

TEST_F(SflResult, AnIdleRewardDoesNothingEachFrameAndDrawsNothing) {
  reg(kBrRewardSuit, 1, 1);
  reg(kBrRewardSuit, 1, 2);
  // The whole work is compared byte for byte, so a counter that moves in an idle reward fails the
  // test even if no call is made.
  const std::vector<uint8_t> before(qz_guest_ptr<uint8_t>(kWork), qz_guest_ptr<uint8_t>(kWork) + sizeof(BrRewardWork));
  for (int i = 0; i < 3; ++i) {
    brRewardUpdate();
    brRewardDraw();
  }
  EXPECT_EQ(std::memcmp(before.data(), qz_g2h(kWork), before.size()), 0);
  EXPECT_TRUE(gRec.log.empty());
}

// The first update is used up by clearing its own bit: fade A is already requested, yet its frame
// stays 0. Fades would otherwise be one frame ahead of the start.
TEST_F(SflResult, TheFirstFrameOfAStartedRewardOnlyClearsItsBit) {
  work()->flags = kBrRewardActive | kBrRewardFirstFrame | kBrRewardFadeA;
  brRewardUpdate();
  EXPECT_EQ(work()->flags, kBrRewardActive | kBrRewardFadeA);
  EXPECT_EQ(work()->fadeA.frame, 0);
}

TEST_F(SflResult, FadesRunThirtyFramesInAndOutAndClearTheirBits) {
  BrRewardWork* w = work();
  w->flags = kBrRewardActive | kBrRewardFadeA | kBrRewardFadeB;
  w->state = 1;  // a step that does nothing
  // The first word sets the direction: with 0 the alpha rises from 0 to 256, with 1 it falls from
  // 256 to 0. The last word is the frame count, so halfway at frame 15 the rising fade stands at
  // 128. The loop runs one frame past the end to catch a fade that goes on.
  w->fadeA = {0, 0, 0};
  w->fadeB = {1, 256, 0};
  std::vector<int32_t> a, b;
  for (int i = 0; i < 31; ++i) {
    brRewardUpdate();
    a.push_back(w->fadeA.alpha);
    b.push_back(w->fadeB.alpha);
  }
  EXPECT_EQ(a[0], 8);    // 1 / 30 x 256, truncated
  EXPECT_EQ(b[0], 247);  // (1 - 1 / 30) x 256
  EXPECT_EQ(a[14], 128);
  EXPECT_EQ(a[29], 256);
  EXPECT_EQ(b[29], 0);
  EXPECT_EQ(w->flags & (kBrRewardFadeA | kBrRewardFadeB), 0u);
  EXPECT_EQ(a[30], 256);  // a finished fade stays where it ended
  EXPECT_EQ(w->fadeA.frame, 30);
}

// Entries 1 and 3 are the Semblans, so they are drawn before suits 0 and 2. The two later draws
// each lack one condition, first the presented mode and then the shown bit, and share one check of
// the empty log.
TEST_F(SflResult, ShownCardsAreDrawnSemblansFirstInPresentedModeOnly) {
  reg(kBrRewardSuit, 1, 1);
  reg(kBrRewardSemblan, 9, 0);
  reg(kBrRewardSuit, 2, 3);
  reg(kBrRewardSemblan, 11, 0);
  BrRewardWork* w = work();
  w->flags = kBrRewardActive | kBrRewardShown;
  w->mode = kBrRewardModePresented;
  brRewardDraw();
  EXPECT_EQ(gRec.log, (std::vector<std::string>{"draw 1", "draw 3", "draw 0", "draw 2"}));
  gRec.log.clear();
  w->mode = kBrRewardModePlain;
  brRewardDraw();
  w->mode = kBrRewardModePresented;
  w->flags = kBrRewardActive;
  brRewardDraw();
  EXPECT_TRUE(gRec.log.empty());
}

// The releases depend on the textures bit and on a non-zero script, and follow the registered
// cards: id 0x12A is logged as 298. After shut-down the work is unbound, so a query answers 0 and
// raises an assert.
TEST_F(SflResult, ShutdownReleasesThePresentationTexturesAndTheScript) {
  reg(kBrRewardSuit, 3, 7);
  reg(kBrRewardSemblan, 0x12A, 0);
  BrRewardWork* w = work();
  w->flags = kBrRewardTextures;
  w->mode = kBrRewardModePresented;
  w->state = 4;
  w->script = kScript;
  brRewardShutdown();
  EXPECT_EQ(gRec.log, (std::vector<std::string>{"release suit 3 7", "release semblan 298", "release script"}));
  EXPECT_EQ(w->flags & kBrRewardTextures, 0u);
  EXPECT_EQ(w->state, 0);
  // Unbound now: calls are reported.
  gRec.asserts.clear();
  EXPECT_EQ(brRewardIsActive(), 0);
  EXPECT_EQ(gRec.asserts, (std::vector<int>{140}));
  // A reward that never started releases nothing.
  brRewardInit(work());
  w->script = 0;
  gRec.log.clear();
  brRewardShutdown();
  EXPECT_TRUE(gRec.log.empty());
  // Binds the work once more, because TearDown shuts the reward down again and expects a bound
  // one.
  brRewardInit(work());
}

}  // namespace
}  // namespace sfl_result_test
