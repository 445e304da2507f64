// Card reward's flow over the game data store and recording stand-ins for the message window, the
// card textures and table, the shown cards, the Semblan selection, the Cup effect, the sound and
// the random generator: plain and presented rewards, the suit grants by value, the selection when
// the stock is full, the closing script's default and a planted script run by the interpreter.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "../dat_fixture.h"
#include "Kernel/game_heap.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Social/sfl_data.h"
#include "Main/Social/sfl_result.h"
#include "Main/dat.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "script_builder.h"

namespace sfl_result_flow_test {
namespace {

// Fixed places in guest memory, spaced so that the areas don't overlap; the heap runs from
// 0x1D00000 to 0x1D80000. kCupEffect is just a handle handed back by cup_create, and the fakes
// never read through it.
constexpr GuestAddress kWork = 0x1C00000;
constexpr GuestAddress kImage = 0x1C80000;
constexpr GuestAddress kHeap = 0x1D00000;
constexpr uint32_t kHeapSize = 512 * 1024;
constexpr GuestAddress kCupEffect = 0x1CF0000;
constexpr GuestAddress kCounts = 0x1CE0000;  // the hero's item counts

// One record holds both what the fakes answer and what they saw. SetUp replaces it whole, so no
// answer or log line passes from one test to the next.
struct Rec {
  std::vector<std::string> log;
  // Random values are handed out from the front. Once the queue is empty the generator returns 0,
  // and drawsTaken counts those draws as well.
  std::deque<uint32_t> draws;
  int32_t drawsTaken = 0;
  // By default the textures are ready, the cards are at rest, the archives are loaded and no
  // selection runs, so a reward passes through its waits unless a test changes one of these.
  int32_t texturesPending = 0, cardsReturning = 0, packsLoaded = 1, pselRunning = 0;
  int32_t windowOpen = 0;
  std::vector<int16_t> kept, released;
  std::vector<uint16_t> party{1, 3};
  std::vector<int> asserts;
  SflConditionRow cup[kSflSuitRewardRows] = {};
  int32_t maxHp = 100, maxSp = 50;
  bool realScript = false;
  // When this is not empty it takes precedence over realScript, both in starting and in tracing
  // the script.
  std::deque<int32_t> traces;  // results of a stand-in script's traces
} gRec;

BrRewardWork* work() { return qz_guest_ptr<BrRewardWork>(kWork); }
void note(const std::string& s) { gRec.log.push_back(s); }
std::string n(int64_t v) { return std::to_string(v); }
// The distance from the start of the entry array gives the entry's index, so the log names cards
// in the order they were registered.
int entry_of(const BrRewardEntry* e) { return static_cast<int>(e - work()->entries); }

// Filled by position, so the order must follow the fields of BrRewardCalls. Current HP, SP and
// condition come from the real data store, while the maxima are fixed at 100 and 50 so that
// percentage heals have known results.
const BrRewardCalls kCalls = {
    datGetHp,
    [](int32_t) { return gRec.maxHp; },
    datGetSp,
    [](int32_t) { return gRec.maxSp; },
    datGetBadStatusNoDown,
    datGetPhysicalCondition,
    [](uint16_t* ids, int32_t* count) {
      for (size_t i = 0; i < gRec.party.size(); ++i) ids[i] = gRec.party[i];
      *count = static_cast<int32_t>(gRec.party.size());
    },
    []() -> const SflConditionRow* { return gRec.cup; },
    [](int32_t s, int32_t v) { note("release suit " + n(s) + " " + n(v)); },
    [](int32_t id) { note("release semblan " + n(id)); },
    [](ScrProcessRecord* p) {
      // The real release runs only when the real interpreter started the script; a record handed
      // out for planted traces is no script and must not reach it.
      note("release script");
      if (gRec.realScript) scrReleaseScript(p);
    },
    [](PscModel*) {},
};

// The table starts zeroed and is filled by field name, so its order here is free. The entries
// either log the call or answer from gRec, and some do both.
BrRewardFlowCalls make_flow() {
  BrRewardFlowCalls c{};
  c.request_suit = [](int32_t s, int32_t v) { note("request suit " + n(s) + " " + n(v)); };
  c.request_semblan = [](int32_t id) { note("request semblan " + n(id)); };
  c.textures_pending = [] { return gRec.texturesPending; };
  c.cards_return = [] { note("cards return"); };
  c.cards_returning = [] { return gRec.cardsReturning; };
  c.cards_reset = [] { note("cards reset"); };
  c.cards_end_render = [] { note("cards end render"); };
  c.set_up_card = [](BrRewardEntry* e) { note("set up " + n(entry_of(e))); };
  c.turn_card = [](BrRewardEntry* e) { note("turn " + n(entry_of(e))); };
  c.place_card = [](BrRewardEntry* e, float x) { note("place " + n(entry_of(e)) + " " + n(static_cast<int>(x))); };
  c.move_card = [](BrRewardEntry* e, float x) { note("move " + n(entry_of(e)) + " " + n(static_cast<int>(x))); };
  c.show_card = [](BrRewardEntry*, int32_t) {};
  c.message_data = []() -> const void* { return nullptr; };
  c.window_open = [](void*) {
    note("window open");
    return 1;
  };
  // A message marks the window as open, and the next window_update closes it again. The flow
  // therefore gets past one message per update, which the frame-by-frame tests below count on.
  c.window_message = [](int32_t m) {
    note("message " + n(m));
    gRec.windowOpen = 1;
    return 1;
  };
  // A message ends on the first update after its request.
  c.window_update = [](int32_t) { gRec.windowOpen = 0; };
  c.window_state = [] { return gRec.windowOpen; };
  c.window_close = [](int32_t close) {
    note("close " + n(close));
    return 1;
  };
  c.window_destroy = [] {
    note("window destroy");
    return 1;
  };
  c.window_string = [](int32_t slot, const char* s) { note("string " + n(slot) + " " + s); };
  c.window_value = [](int32_t slot, int32_t, int32_t v) { note("value " + n(slot) + " " + n(v)); };
  c.script_start = [](void* image, uint32_t bytes) -> ScrProcessRecord* {
    note("script start");
    // The flow needs a non-null record to begin tracing, so any valid guest address will do; the
    // matching trace function never looks into it.
    if (!gRec.traces.empty()) return qz_guest_ptr<ScrProcessRecord>(kImage);
    return gRec.realScript ? scrStartScriptFirstPrcd(image, bytes) : nullptr;
  };
  c.script_trace = [](ScrProcessRecord* p) {
    note("script trace");
    if (!gRec.traces.empty()) {
      const int32_t r = gRec.traces.front();
      // The last result is never taken out, so it repeats for as long as the flow keeps tracing.
      // With {1, 1, 0} the third trace and any later one give 0.
      if (gRec.traces.size() > 1) gRec.traces.pop_front();
      return r;
    }
    return gRec.realScript ? scrForceTraceCode(p) : 2;
  };
  c.packs_loaded = [] { return gRec.packsLoaded; };
  c.destroy_archives = [] { note("destroy archives"); };
  c.psel_add = [](int32_t id) { note("psel add " + n(id)); };
  c.psel_open = [] { note("psel open"); };
  c.psel_running = [] { return gRec.pselRunning; };
  // The ids are written into the caller's array without a limit, so a test must not plant more
  // than the flow has room for.
  c.psel_kept = [](int16_t* ids, int32_t* count) {
    std::copy(gRec.kept.begin(), gRec.kept.end(), ids);
    *count = static_cast<int32_t>(gRec.kept.size());
  };
  c.psel_released = [](int16_t* ids, int32_t* count) {
    std::copy(gRec.released.begin(), gRec.released.end(), ids);
    *count = static_cast<int32_t>(gRec.released.size());
  };
  c.psel_close = [] { note("psel close"); };
  c.cup_create = [] {
    note("cup create");
    return kCupEffect;
  };
  c.cup_place = [](GuestAddress) { note("cup place"); };
  c.cup_destroy = [](GuestAddress) { note("cup destroy"); };
  c.equip_rolled = [](int32_t item, DatEquipEntry* out) {
    note("equip rolled " + n(item));
    // Only the item and a rank of 3 are filled in, since the tests check the item that reaches the
    // bag and not its rolled properties.
    out->itemId = static_cast<uint16_t>(item);
    out->rank = 3;
    return 1;
  };
  c.equip_ranked = [](int32_t item, int32_t rank, int32_t effect, DatEquipEntry* out) {
    note("equip ranked " + n(item) + " " + n(rank) + " " + n(effect));
    out->itemId = static_cast<uint16_t>(item);
    out->rank = static_cast<uint8_t>(rank);
    out->effect = static_cast<uint8_t>(effect);
    return 1;
  };
  // The first three numbers are joined without spaces: cue(1, 0, 6, 8) is logged as "cue 106 8".
  c.cue = [](int32_t a, int32_t b, int32_t cc, int32_t d) { note("cue " + n(a) + n(b) + n(cc) + " " + n(d)); };
  c.random = [] {
    ++gRec.drawsTaken;
    if (gRec.draws.empty()) return 0u;
    const uint32_t v = gRec.draws.front();
    gRec.draws.pop_front();
    return v;
  };
  return c;
}
const BrRewardFlowCalls kFlow = make_flow();

// Picks the log lines that start with one of the prefixes and keeps their order. The break lists a
// line once even if two prefixes match it.
std::vector<std::string> only(std::initializer_list<const char*> prefixes) {
  std::vector<std::string> out;
  for (const std::string& s : gRec.log)
    for (const char* p : prefixes)
      if (s.rfind(p, 0) == 0) {
        out.push_back(s);
        break;
      }
  return out;
}
using Lines = std::vector<std::string>;

class SflResultFlow : public dat_test::DatTest {
 protected:
  void SetUp() override {
    DatTest::SetUp();
    // The whole store is cleared after the base fixture's set-up, so money, flags, stock and
    // conditions start from zero in each test; the equipped slot and the hero's counts are then
    // put back by hand.
    std::memset(&datGameData(), 0, sizeof(DatGameData));
    gRec = Rec{};
    // The hero's stock: Semblan 5 equipped in slot 0 (capacity 4).
    datGameData().equippedStockSlot = 0;
    // The counts live outside DatGameData, so clearing the store does not clear them. They are 300
    // halfwords, and the store is given their guest address.
    std::memset(qz_g2h(kCounts), 0, 300 * 2);
    datGameData().heroCounts = kCounts;
    hold(0, 5);
    std::memset(qz_g2h(kWork), 0, sizeof(BrRewardWork));
    Q_AssertObserve([](const char* src, int line) {
      if (std::string(src) == "Main/Social/sfl_result") gRec.asserts.push_back(line);
    });
    // Both call tables are in place before brRewardInit, and TearDown shuts the reward down before
    // it takes them away, so a release made during the shutdown still reaches the fakes.
    brRewardUseCalls(&kCalls);
    brRewardUseFlowCalls(&kFlow);
    brRewardUseScriptImage(nullptr, 0);
    brRewardInit(work());
  }
  void TearDown() override {
    brRewardShutdown();
    brRewardUseScriptImage(nullptr, 0);
    brRewardUseFlowCalls(nullptr);
    brRewardUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    DatTest::TearDown();
  }
  static void hold(int slot, uint16_t id) {
    DatSemblan& s = datGameData().stock[slot];
    s.flags = 1;
    s.id = id;
    s.level = 10;
  }
  // A card is registered as three numbers: its kind, then the suit or the Semblan's id, then the
  // value, which is 0 for a Semblan.
  static void reg(int32_t kind, int32_t suit, int32_t value) {
    const int32_t card[3] = {kind, suit, value};
    brRewardRegisterEntry(card);
  }
  // Starts the reward and runs it to its end (at most `frames` updates); the frames it took.
  static int run(int frames = 200) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    brRewardStart();
    int i = 0;
    // The frame limit ends a reward that never finishes, so the test fails on its state instead of
    // hanging.
    while (brRewardIsActive() && i < frames) {
      brRewardUpdate();
      ++i;
    }
    stdout_ = testing::internal::GetCapturedStdout();
    stderr_ = testing::internal::GetCapturedStderr();
    return i;
  }
  // Static because run is static; they hold the output of the latest run and are overwritten by
  // the next one.
  static inline std::string stdout_, stderr_;
};

TEST_F(SflResultFlow, OneWonCardRunsPlainWithoutTexturesAndEndsOnTheDefaultScriptWithItsLine) {
  gRec.kept = {};
  reg(kBrRewardSuit, 2, 1);  // a Wand card
  const SflStatRow& row = func_00209cc0()[1];
  // The roll lands in the experience chance (the last of the six).
  int32_t before = 0;
  // A stat row holds six pairs of chance and amount. Adding the first five chances gives the
  // smallest roll that falls past them, into the sixth pair, whose amount at index 11 is the
  // experience percent. The check that follows makes sure this last chance isn't zero.
  for (int k = 0; k < 5; ++k) before += row.values[2 * k];
  ASSERT_GT(row.values[10], 0);
  gRec.draws = {static_cast<uint32_t>(before)};
  run();
  EXPECT_EQ(work()->mode, kBrRewardModePlain);
  EXPECT_EQ(work()->state, 9);
  EXPECT_EQ(work()->flags & kBrRewardActive, 0u);
  // A single card runs plain: no texture is requested and no card is set up or placed.
  EXPECT_EQ(only({"request", "cards", "set up", "place"}), Lines{});
  EXPECT_EQ(only({"message", "cue", "window", "close", "script"}),
            (Lines{"cue 106 8", "message 30", "close 0", "window destroy", "window open"}));
  EXPECT_EQ(brRewardGetExpPercent(), row.values[11]);
  EXPECT_EQ(gRec.drawsTaken, 1);
  EXPECT_EQ(stderr_,
            "jqpc: card game closing script: its place in the executable's data is not known; using no script "
            "(the reward ends as if it had finished)\n");
  EXPECT_NE(stdout_.find("wand\nrank 1\n"), std::string::npos);
  EXPECT_NE(stdout_.find("work:13\n"), std::string::npos);
  // The line comes once: a second reward says nothing.
  brRewardShutdown();
  // The work is wiped and bound afresh, yet the notice stays silent, so the fact that it has been
  // given is not kept in the work.
  std::memset(qz_g2h(kWork), 0, sizeof(BrRewardWork));
  brRewardInit(work());
  reg(kBrRewardSuit, 2, 1);
  gRec.draws = {static_cast<uint32_t>(before)};
  run();
  EXPECT_EQ(stderr_, "");
}

TEST_F(SflResultFlow, TwoWandCardsOfValueOneAndTwoMultiplyTheExperiencePercentAndThePresentationMovesTheCards) {
  // Semblans and suit cards are registered alternately, so Semblans are entries 0 and 2 and suit
  // cards entries 1 and 3. The lay-out has to separate them into two rows by kind and not by
  // index.
  reg(kBrRewardSemblan, 46, 0);
  reg(kBrRewardSuit, 2, 1);
  reg(kBrRewardSemblan, 47, 0);
  reg(kBrRewardSuit, 2, 2);
  const SflStatRow* rows = func_00209cc0();
  // Gives the smallest roll that reaches the experience pair of the row for a card value, by the
  // same sum as in the plain test.
  auto exp_roll = [&](int value) {
    int32_t before = 0;
    for (int k = 0; k < 5; ++k) before += rows[value].values[2 * k];
    return static_cast<uint32_t>(before);
  };
  ASSERT_EQ(rows[1].values[11], 120);
  ASSERT_EQ(rows[2].values[11], 140);
  gRec.draws = {exp_roll(1), exp_roll(2)};
  // Two waits are tested in turn while the state stays 0: first the textures being loaded, then
  // the cards still returning. Only when both have ended does the next update lay the cards out.
  gRec.texturesPending = 1;
  testing::internal::CaptureStdout();
  brRewardStart();
  EXPECT_EQ(work()->mode, kBrRewardModePresented);
  EXPECT_EQ(only({"request", "cards"}),
            (Lines{"request semblan 46", "request suit 2 1", "request semblan 47", "request suit 2 2", "cards return"}));
  for (int i = 0; i < 3; ++i) brRewardUpdate();  // the first frame, then waiting for the textures
  EXPECT_EQ(work()->state, 0);
  gRec.texturesPending = 0;
  gRec.cardsReturning = 1;
  brRewardUpdate();
  EXPECT_EQ(work()->state, 0);
  gRec.cardsReturning = 0;
  gRec.log.clear();
  brRewardUpdate();
  // Lay-out: every entry set up, the Semblans and the suit cards each from x 320 in steps of 220.
  EXPECT_EQ(only({"cards", "set up", "place", "message", "string", "cue"}),
            (Lines{"cards reset", "cards end render", "set up 0", "set up 1", "set up 2", "set up 3", "place 0 320",
                   "place 2 540", "place 1 320", "place 3 540", "string 0 " + std::string(datSemblanGetRow(46) ? datSemblanGetRow(46) : ""),
                   "message 9", "cue 106 10"}));
  EXPECT_EQ(work()->state, 2);
  EXPECT_TRUE(work()->flags & kBrRewardFadeA);
  // The Semblans are added to the stock during the lay-out, before their messages are shown.
  EXPECT_EQ(work()->addedCount, 2);  // the stock has room
  gRec.log.clear();
  brRewardUpdate();
  // For the next card the row moves left by one step of 220: entry 0 goes from 320 to 100 and
  // entry 2 from 540 to 320. The closing call gets 0 because another message of the same group
  // follows.
  EXPECT_EQ(only({"move", "message", "close"}), (Lines{"close 0", "move 0 100", "move 2 320", "message 9"}));
  EXPECT_TRUE(work()->flags & kBrRewardLastMessage);
  gRec.log.clear();
  brRewardUpdate();
  // The suit cards: placed again, fade B in and fade A out; the first Wand card applied.
  EXPECT_EQ(only({"close", "set up", "turn", "place", "message", "move"}),
            (Lines{"close 1", "turn 1", "place 1 320", "turn 3", "place 3 540", "message 30"}));
  EXPECT_EQ(work()->fadeA.kind, 1);
  // Both fades run together here, the Semblan row going out while the suit row comes in.
  EXPECT_EQ(work()->flags & (kBrRewardFadeA | kBrRewardFadeB), kBrRewardFadeA | kBrRewardFadeB);
  EXPECT_EQ(brRewardGetExpPercent(), 120);
  gRec.log.clear();
  brRewardUpdate();
  EXPECT_EQ(only({"close", "message", "move"}), (Lines{"close 0", "message 30", "move 1 100", "move 3 320"}));
  // The percents multiply and do not add: 120 * 140 / 100 = 168.
  EXPECT_EQ(brRewardGetExpPercent(), 168);
  brRewardUpdate();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(work()->state, 9);
  uint16_t ids[8] = {};
  int32_t count = 0;
  sflResult001f9800(ids, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ids[0], 46);
  EXPECT_EQ(ids[1], 47);
  EXPECT_EQ(gRec.drawsTaken, 2);
}

TEST_F(SflResultFlow, SemblansThatFindTheStockFullOpenTheSelectionAndItsReleasedAndKeptSemblansAreAnnounced) {
  // Slots 1 to 3 get the ids 11, 12 and 13. With the Semblan from SetUp the stock is at its
  // capacity of 4, so neither won Semblan can be added directly.
  for (int s = 1; s < 4; ++s) hold(s, static_cast<uint16_t>(10 + s));  // 4 of 4 held
  reg(kBrRewardSemblan, 46, 0);
  reg(kBrRewardSemblan, 47, 0);
  gRec.packsLoaded = 0;
  gRec.pselRunning = 1;
  gRec.kept = {47};
  gRec.released = {11, 12};
  testing::internal::CaptureStdout();
  brRewardStart();
  gRec.log.clear();
  // Six updates are enough to show both messages and reach state 3, where the flow is held because
  // packsLoaded is 0.
  for (int i = 0; i < 6; ++i) brRewardUpdate();  // first frame, lay-out, two Semblan messages
  EXPECT_EQ(work()->state, 3);
  EXPECT_TRUE(work()->flags & kBrRewardNoRoom);
  EXPECT_EQ(work()->addedCount, 0);
  brRewardUpdate();
  EXPECT_EQ(work()->state, 3);  // waits for the field archives
  gRec.packsLoaded = 1;
  gRec.log.clear();
  brRewardUpdate();
  // The whole log is compared, which fixes the order: the archives are destroyed first, then both
  // won Semblans are handed to the selection, and only then is it opened.
  EXPECT_EQ(gRec.log, (Lines{"destroy archives", "psel add 46", "psel add 47", "psel open"}));
  EXPECT_EQ(work()->state, 4);
  brRewardUpdate();
  EXPECT_EQ(work()->state, 4);  // the selection runs
  gRec.pselRunning = 0;
  gRec.log.clear();
  for (int i = 0; i < 10 && brRewardIsActive(); ++i) brRewardUpdate();
  testing::internal::GetCapturedStdout();
  // The name lookups may return null, and building a std::string from null is undefined, so an
  // empty string takes its place here and in the lambda.
  const std::string hero = datSemblanGetFullName(1) ? datSemblanGetFullName(1) : "";
  auto name = [](int id) { return std::string(datSemblanGetRow(id) ? datSemblanGetRow(id) : ""); };
  // Released Semblans are announced first, one message 14 for each, and then the kept one with
  // message 16. Strings 0 and 1 are set again before every message. Semblan 46 was offered but not
  // kept, so no message names it.
  EXPECT_EQ(only({"psel", "message", "string"}),
            (Lines{"psel close", "string 0 " + hero, "string 1 " + name(11), "message 14", "string 0 " + hero,
                   "string 1 " + name(12), "message 14", "string 0 " + hero, "string 1 " + name(47),
                   "message 16"}));
  EXPECT_EQ(work()->state, 9);
  uint16_t ids[8] = {};
  int32_t count = 0;
  // The first getter returns the released ids and the second the ones kept, so Semblan 46 appears
  // in neither.
  sflResult001f9770(ids, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ids[0], 11);
  EXPECT_EQ(ids[1], 12);
  sflResult001f9800(ids, &count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ids[0], 47);
}

TEST_F(SflResultFlow, ASwordCardGrantsTheRolledEntryOfItsRowAndTheBagGetsItAtTheEnd) {
  // Equipment rows are indexed by card value, so row 3 belongs to the card of value 3 registered
  // below.
  const SflEquipmentRow& row = func_00209c40()[3];
  // The entry whose cumulative weight first exceeds the roll; roll into the second entry.
  int32_t sum = 0, count = 0;
  while (count < kSflEquipmentEntries && row.entries[count].item != -1) sum += row.entries[count++].weight;
  ASSERT_GE(count, 2);
  // Adding seven times the sum shows that the roll is reduced by the total weight. With weights 10
  // and 20, for example, the roll is 10 + 210 = 220, and 220 % 30 = 10, which is no longer below
  // 10 and so takes the second entry.
  const uint32_t roll = static_cast<uint32_t>(row.entries[0].weight + sum * 7);  // r % sum = weight of entry 0
  gRec.draws = {roll};
  reg(kBrRewardSuit, 0, 3);
  run();
  const SflEquipmentEntry& e = row.entries[1];
  // A rank of -1 in the table asks for a rolled item; any other rank passes the row's own rank and
  // effect on.
  const std::string made = e.rank == -1 ? "equip rolled " + n(e.item)
                                        : "equip ranked " + n(e.item) + " " + n(e.rank) + " " + n(e.effect);
  EXPECT_EQ(only({"equip", "message", "cue"}), (Lines{"cue 106 6", made, "message 10"}));
  EXPECT_EQ(datGetEquipmentId(-1, 0), e.item);
  EXPECT_NE(stdout_.find("rnd " + n(row.entries[0].weight) + "/" + n(sum) + "\n"), std::string::npos);
  EXPECT_NE(stdout_.find("work:1\n"), std::string::npos);
}

TEST_F(SflResultFlow, CoinCardsGrantMoneyDoubledByItsFlagAndCappedAndItemsCappedAtNinetyNine) {
  // Static storage lets the lambda below reach the rows without a capture, and keeps them in place
  // for as long as the provider is set.
  static SflCoinRow rows[kSflSuitRewardRows] = {};
  std::memset(rows, 0, sizeof rows);
  // Kind -1 marks an entry as unused, and zero would mean money, so clearing the rows is not
  // enough. Row 4 then gets two valid entries, 300 money and five of item 4010, and the roll picks
  // one by its remainder modulo 2.
  for (auto& r : rows)
    for (auto& e : r.entries) e.kind = -1;
  rows[4].entries[0] = {0, 0, {300}, 0, 0};
  rows[4].entries[1].kind = 1;
  rows[4].entries[1].item = 4010;
  rows[4].entries[1].count = 5;
  sflDataUseCoinRewardRows([](int32_t) -> const SflCoinRow* { return rows; });
  struct Case {
    uint32_t roll, money;
    int32_t flag, items;
    uint32_t moneyAfter;
    int32_t itemsAfter;
    const char* message;
  };
  // Two cases meet a limit: 9,999,900 + 300 would be 10,000,200 and stays at 9,999,999, and 97 + 5
  // would be 102 and stays at 99.
  const Case cases[] = {
      {0, 1000, 0, 0, 1300, 0, "message 12"},          // money
      {2, 1000, 1, 0, 1600, 0, "message 12"},          // doubled by flag 3025 (2 % 2 = entry 0)
      {0, 9999900, 0, 0, 9999999, 0, "message 12"},    // stops at 9,999,999
      {1, 0, 0, 3, 0, 8, "message 11"},                // an item
      {3, 0, 0, 97, 0, 99, "message 11"},              // stops at 99
  };
  for (const Case& c : cases) {
    // A finished reward can't simply be started again: the old one is shut down, its memory
    // cleared and the work bound anew. The data store is not part of this, so each case sets its
    // own money, flag and item count.
    brRewardShutdown();
    std::memset(qz_g2h(kWork), 0, sizeof(BrRewardWork));
    brRewardInit(work());
    gRec.log.clear();
    datSetMoney(c.money);
    datSetFlag(3025, c.flag);
    datSetItemCount(1, 4010, c.items);
    gRec.draws = {c.roll};
    reg(kBrRewardSuit, 1, 4);
    run();
    EXPECT_EQ(datGetMoney(), c.moneyAfter) << c.roll << " " << c.money;
    EXPECT_EQ(datGetItemCount(1, 4010), c.itemsAfter) << c.roll;
    EXPECT_EQ(only({"message"}), Lines{c.message});
  }
  // Without coin rows a coin card grants nothing and takes no roll.
  sflDataUseCoinRewardRows([](int32_t) -> const SflCoinRow* { return nullptr; });
  brRewardShutdown();
  std::memset(qz_g2h(kWork), 0, sizeof(BrRewardWork));
  brRewardInit(work());
  gRec.log.clear();
  gRec.drawsTaken = 0;
  datSetMoney(500);
  reg(kBrRewardSuit, 1, 4);
  run();
  EXPECT_EQ(datGetMoney(), 500u);
  EXPECT_EQ(gRec.drawsTaken, 0);
  EXPECT_EQ(only({"message"}), Lines{});
  EXPECT_EQ(work()->state, 9);
  // The provider outlives this test, so it is taken out again before other tests ask for coin
  // rows.
  sflDataUseCoinRewardRows(nullptr);
}

TEST_F(SflResultFlow, CupCardsHealWhatTheirWeightedEffectsFindAndShowMessage44WhenNothingIsToHeal) {
  // An effect is a weight followed by an amount, and its index chooses whom and what it heals.
  // Effects with nothing to heal take no part, which the first reward shows by drawing no random
  // number at all.
  gRec.cup[5].effects[0] = {1, 50};   // hero HP + 50 %
  gRec.cup[5].effects[3] = {3, 100};  // party SP full
  datSetHp(1, 100);
  datSetSp(1, 50);
  datSetSp(3, 50);
  // Nothing to heal: message 44, no roll.
  reg(kBrRewardSuit, 3, 5);
  run();
  EXPECT_EQ(only({"message", "cup"}), (Lines{"cup create", "message 44", "cup place", "cup destroy"}));
  EXPECT_EQ(gRec.drawsTaken, 0);
  // The hero hurt and a member's SP spent: weights 1 and 3, a roll of 1 takes the party SP.
  brRewardShutdown();
  std::memset(qz_g2h(kWork), 0, sizeof(BrRewardWork));
  brRewardInit(work());
  gRec.log.clear();
  // The hero now has 20 of 100 HP and member 3 has 10 of 50 SP, so both effects can be drawn. A
  // roll of 1 is past the first weight of 1 and falls into the second effect.
  datSetHp(1, 20);
  datSetSp(3, 10);
  gRec.draws = {1};
  reg(kBrRewardSuit, 3, 5);
  run();
  // An amount of 100 percent restores the SP to the maximum of 50, while the hero's HP stays
  // untouched, since one card applies one effect.
  EXPECT_EQ(datGetSp(3), 50);
  EXPECT_EQ(datGetHp(1), 20);
  EXPECT_EQ(only({"message"}), Lines{"message 34"});
  // A roll of 0 takes the hero's HP: 20 + 50 % of 100.
  brRewardShutdown();
  std::memset(qz_g2h(kWork), 0, sizeof(BrRewardWork));
  brRewardInit(work());
  gRec.log.clear();
  gRec.draws = {4};  // 4 % 4 = 0
  reg(kBrRewardSuit, 3, 5);
  run();
  EXPECT_EQ(datGetHp(1), 70);
  EXPECT_EQ(only({"message"}), Lines{"message 31"});
}

// The condition effects: the odd ones from 7 on change the hero alone, the even ones the whole
// party (the hero and the member, both in condition 4 before).
TEST_F(SflResultFlow, CupConditionEffectsReachTheHeroAloneOrEveryPartyMember) {
  // The message number follows the effect's index as 31 + index: effect 7 gives 38 and effect 12
  // gives 43. This agrees with messages 31 and 34 for effects 0 and 3 in the healing test.
  const struct {
    int32_t effect;
    int32_t hero, member;  // the conditions after
    int32_t message;
  } rows[] = {{7, 0, 4, 38}, {8, 0, 0, 39}, {9, 1, 4, 40}, {10, 1, 1, 41}, {11, 2, 4, 42}, {12, 2, 2, 43}};
  for (const auto& row : rows) {
    brRewardShutdown();
    std::memset(qz_g2h(kWork), 0, sizeof(BrRewardWork));
    brRewardInit(work());
    gRec.log.clear();
    gRec.cup[6] = {};
    // The row was cleared just before, so this is its one weighted effect and a roll of 0 must
    // choose it.
    gRec.cup[6].effects[row.effect] = {1, 0};
    // The previous pass changed these conditions, so both are set back to 4; otherwise an effect
    // that reaches the hero alone could not be told from one that reaches the whole party.
    datSetPhysicalCondition(1, 4);
    datSetPhysicalCondition(3, 4);
    gRec.draws = {0};
    reg(kBrRewardSuit, 3, 6);
    run();
    EXPECT_EQ(datGetPhysicalCondition(1), row.hero) << "effect " << row.effect;
    EXPECT_EQ(datGetPhysicalCondition(3), row.member) << "effect " << row.effect;
    EXPECT_EQ(only({"message"}), Lines{"message " + n(row.message)}) << "effect " << row.effect;
  }
}

// The won cards are shown from two on, whatever their kinds; one card runs plain.
TEST_F(SflResultFlow, TheWonCardsAreShownFromTwoCardsOn) {
  const struct {
    const char* what;
    std::vector<std::array<int32_t, 3>> cards;
    int32_t mode;
  } rows[] = {{"one suit card", {{kBrRewardSuit, 2, 1}}, kBrRewardModePlain},
              {"a Semblan and a suit card", {{kBrRewardSemblan, 46, 0}, {kBrRewardSuit, 2, 1}}, kBrRewardModePresented},
              {"two suit cards", {{kBrRewardSuit, 2, 1}, {kBrRewardSuit, 1, 4}}, kBrRewardModePresented},
              {"two Semblan cards", {{kBrRewardSemblan, 46, 0}, {kBrRewardSemblan, 47, 0}}, kBrRewardModePresented}};
  for (const auto& row : rows) {
    brRewardShutdown();
    std::memset(qz_g2h(kWork), 0, sizeof(BrRewardWork));
    brRewardInit(work());
    for (const auto& c : row.cards) reg(c[0], c[1], c[2]);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The mode is chosen in brRewardStart, so no update is needed here. Each reward is left
    // unfinished, and the next pass, or TearDown for the last one, shuts it down.
    brRewardStart();
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(work()->mode, row.mode) << row.what;
  }
}

TEST_F(SflResultFlow, RandomPointsRaiseTheHerosSemblanStatByStatAndTheirListFollowsMessage22) {
  // Row 1's chances: roll into the random points (after the stat bonus chance).
  const SflStatRow& row = func_00209cc0()[1];
  ASSERT_GT(row.values[2], 0);
  const int32_t points = row.values[3];
  // At least two points are needed so that both stats 3 and 1 receive one.
  ASSERT_GE(points, 2);
  // The second chance begins where the first ends, so a roll equal to the first chance is the
  // smallest one that reaches the random points.
  gRec.draws = {static_cast<uint32_t>(row.values[0])};
  // Points go to stats 3, 1, 3, ... (alternating).
  for (int i = 0; i < points; ++i) gRec.draws.push_back(i % 2 ? 1u : 3u);
  const uint8_t before1 = datGameData().stock[0].natural[1], before3 = datGameData().stock[0].natural[3];
  reg(kBrRewardSuit, 2, 1);
  run();
  // Even draws go to stat 3 and odd ones to stat 1, so stat 3 gets the extra point of an odd
  // number: five points give three to stat 3 and two to stat 1.
  const int32_t to3 = (points + 1) / 2, to1 = points / 2;
  EXPECT_EQ(datGameData().stock[0].natural[3], before3 + to3);
  EXPECT_EQ(datGameData().stock[0].natural[1], before1 + to1);
  // One draw chooses the kind of reward, and each point then takes a draw of its own to choose its
  // stat.
  EXPECT_EQ(gRec.drawsTaken, 1 + points);
  // Message 22, then message 23 for the list from position 1: stat 3 with its points.
  EXPECT_EQ(only({"message", "value"}), (Lines{"message 22", "value 1 " + n(to3), "message 23"}));
}

TEST_F(SflResultFlow, APlantedClosingScriptRunsThroughTheInterpreterBeforeTheRewardEnds) {
  // The real interpreter runs in this test, so the game heap is initialised first. The global area
  // is cleared as well, so the 7 read at the end can only have been written by the script.
  H_Malloc_Init(qz_g2h(kHeap), kHeapSize);
  std::memset(qz_g2h(kScrGlobalArea), 0, 2 * kScrGlobalCount * 4);
  ScriptBuilder s;
  // The script pushes 7 and stores it in global integer 0, which gives it an effect that can be
  // seen after it has ended.
  s.proc("main").push_short(7).pop_global_int(0).end();
  const std::vector<uint8_t> image = s.build();
  std::memcpy(qz_g2h(kImage), image.data(), image.size());
  brRewardUseScriptImage(qz_g2h(kImage), static_cast<uint32_t>(image.size()));
  gRec.realScript = true;
  reg(kBrRewardSuit, 2, 1);
  const SflStatRow& row = func_00209cc0()[1];
  int32_t before = 0;
  for (int k = 0; k < 5; ++k) before += row.values[2 * k];
  // The experience reward is rolled here too, as it needs a single message and so leads quickly to
  // the closing script.
  gRec.draws = {static_cast<uint32_t>(before)};
  run();
  EXPECT_EQ(work()->state, 9);
  EXPECT_EQ(qz_guest_read32(kScrGlobalArea), 7u);
  EXPECT_EQ(stderr_, "");
  EXPECT_EQ(only({"script"}).front(), "script start");
  // The record is still held in the work after the reward has ended; it is let go in the shutdown,
  // while realScript is still set and the real release is called.
  EXPECT_NE(work()->script, 0u);
}

TEST_F(SflResultFlow, ARunningClosingScriptIsTracedEveryFrameAndOneReportingAFaultEndsTheReward) {
  brRewardUseScriptImage(qz_g2h(kImage), 64);  // any image: the stand-in interpreter answers
  // The script reports 1 twice, which keeps the flow tracing, and then 0, the fault. As 0 would
  // repeat for ever, exactly three traces show that the flow stopped at the first one.
  gRec.traces = {1, 1, 0};
  reg(kBrRewardSuit, 2, 1);
  const SflStatRow& row = func_00209cc0()[1];
  int32_t before = 0;
  for (int k = 0; k < 5; ++k) before += row.values[2 * k];
  gRec.draws = {static_cast<uint32_t>(before)};
  const int frames = run(20);
  EXPECT_EQ(std::count(gRec.log.begin(), gRec.log.end(), "script trace"), 3);
  // The number is the one passed to the assertion hook, so this fails if the module reports it
  // under another line number.
  EXPECT_EQ(gRec.asserts, std::vector<int>{474});
  EXPECT_EQ(work()->state, 9);  // ended rather than traced for ever
  // Fewer frames than the limit means that the reward ended by itself and was not cut off by run.
  EXPECT_LT(frames, 20);
}

}  // namespace
}  // namespace sfl_result_flow_test
