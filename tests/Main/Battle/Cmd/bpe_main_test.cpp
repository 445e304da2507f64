// Fusion-spell offer over the data store's own event flags, with recording stand-ins for the
// available spell, the panel message files, the message windows and the names: the first offer
// of a game explains before it announces, later offers announce at once, each spell is offered
// once, and the window sequence runs to its end.
#include "Main/Battle/Cmd/bpe_main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/process.h"
#include "Main/dat.h"

namespace {

// The two planted message files sit 0x100 bytes apart, so index i of message_file maps to kFiles +
// 0x100 * i, and file_name turns the address back into a word for the log.
constexpr GuestAddress kBlock = 0x1D00000, kFiles = 0x1D10000;
constexpr int16_t kSpell = 12, kFirst = 40, kSecond = 77;

std::vector<std::string> gLog;
std::vector<int> gAsserts;
// Laid out as spell id, then the two semblan ids. Tests change the first entry to make the
// available spell differ from the ids handed to open().
int16_t gRow[3] = {kSpell, kFirst, kSecond};
bool gHasRow = true;
// Zero means closed and lets an update move the sequence on; 1 and 2 both count as still running.
int32_t gOpen = 1;  // the window's open state

std::string file_name(const void* image) {
  if (image == qz_g2h(kFiles)) return "explanation";
  if (image == qz_g2h(kFiles + 0x100)) return "announcement";
  return "?";
}

const int16_t* fusion_spell() { return gHasRow ? gRow : nullptr; }
void* message_file(int32_t i) { return i == 0 || i == 1 ? qz_g2h(kFiles + 0x100 * static_cast<GuestAddress>(i)) : nullptr; }
int32_t open_current(void* image) {
  gLog.push_back("open " + file_name(image));
  return 1;
}
void set_string(int32_t slot, const char* text) { gLog.push_back("text " + std::to_string(slot) + " " + text); }
void set_value(int32_t slot, int32_t kind, int32_t value) {
  gLog.push_back("value " + std::to_string(slot) + " kind " + std::to_string(kind) + " " + std::to_string(value));
}
int32_t request_message(int32_t r) {
  gLog.push_back("message " + std::to_string(r));
  return 1;
}
void update_current(int32_t close) { gLog.push_back("update " + std::to_string(close)); }
int32_t open_state() { return gOpen; }
int32_t close_current(int32_t close) {
  gLog.push_back("close " + std::to_string(close));
  return 1;
}
int32_t destroy_message() {
  gLog.push_back("destroy");
  return 1;
}
// Takes a guest address where open_current takes a host pointer, so it is converted first and both
// log the same file names.
int32_t assist_open(GuestAddress image) {
  gLog.push_back("assist " + file_name(qz_g2h(image)));
  return 1;
}
int32_t assist_prompt(int32_t m) {
  gLog.push_back("prompt " + std::to_string(m));
  return 1;
}
// Each of the two ids gets its own static buffer, so a caller may hold both names at once; with
// one buffer the second call would overwrite the first.
const char* semblan_name(int32_t id) {
  static std::string names[2];
  std::string& s = names[id == kSecond];
  s = "semblan" + std::to_string(id);
  return s.c_str();
}
// Only character 1 has a real name, so asking for another one shows up as "?" in the log
// comparison.
const char* full_name(int32_t c) { return c == 1 ? "Hero Name" : "?"; }
const BpeCalls kCalls = {fusion_spell, message_file,  open_current,   set_string,    set_value,
                         request_message, update_current, open_state, close_current, destroy_message,
                         assist_open,  assist_prompt, semblan_name, full_name};

// Slots 0 and 1 take the semblan names and slot 2 the spell id 12 as a value of kind 5, all set
// before the message is requested.
const std::vector<std::string> kAnnouncement = {"open announcement", "text 0 semblan40", "text 1 semblan77",
                                                "value 2 kind 5 12", "message 0"};

class Bpe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    gLog.clear();
    gAsserts.clear();
    gHasRow = true;
    gOpen = 1;
    Q_AssertObserve([](const char* s, int line) {
      if (std::string(s) == "bpe_main") gAsserts.push_back(line);
    });
    // The marks live in the data store, not in the block, so bpeInit is not relied on to clear
    // them. A mark left by another test would skip the explanation or refuse the offer.
    for (int32_t f : {kBpeExplainedFlag, kBpeAnnouncedFlagBase + kSpell, kBpeAnnouncedFlagBase + 13}) datSetFlag(f, 0);
    bpeUseCalls(&kCalls);
    // The block is filled with junk so that the zero flags seen after bpeInit must come from
    // bpeInit itself.
    std::memset(qz_g2h(kBlock), 0xA5, sizeof(BpeWork));
    bpeInit(qz_g2h(kBlock));
  }
  void TearDown() override {
    if (bpeWork()) bpeShutdown();
    bpeUseCalls(nullptr);
    Q_AssertObserve(nullptr);
  }
  static BpeWork* work() { return qz_guest_ptr<BpeWork>(kBlock); }
  static void open() { func_00249420(kSpell, kFirst, kSecond); }
};

TEST_F(Bpe, InitBindsTheBlockWithNoOfferShowing) {
  EXPECT_EQ(qz_guest_read32(kBpeWorkPointer), kBlock);
  EXPECT_EQ(work()->flags, 0u);
  EXPECT_EQ(bpeIsActive(), 0);
}

TEST_F(Bpe, TheFirstOfferOfAGameExplainsFirst) {
  EXPECT_EQ(func_00249650(kSpell), 1);
  open();
  const std::vector<std::string> want = {"assist explanation", "text 0 Hero Name", "prompt 0"};
  EXPECT_EQ(gLog, want);
  EXPECT_EQ(work()->stage, kBpeStageExplanation);
  EXPECT_EQ(work()->spell, kSpell);
  EXPECT_EQ(work()->firstSemblan, kFirst);
  EXPECT_EQ(work()->secondSemblan, kSecond);
  EXPECT_EQ(bpeIsActive(), 1);
  // Both marks are made at opening: the spell is not offered again, the explanation not shown again.
  EXPECT_EQ(datGetFlag(kBpeExplainedFlag), 1);
  EXPECT_EQ(datGetFlag(kBpeAnnouncedFlagBase + kSpell), 1);
  EXPECT_EQ(func_00249650(kSpell), 0);
  // Marks are kept per spell: flag base + 12 is set now, while base + 13 is still clear.
  EXPECT_EQ(func_00249650(13), 1);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(Bpe, LaterOffersAnnounceAtOnce) {
  datSetFlag(kBpeExplainedFlag, 1);
  open();
  EXPECT_EQ(gLog, kAnnouncement);
  EXPECT_EQ(work()->stage, kBpeStageAnnouncement);
  EXPECT_EQ(bpeIsActive(), 1);
  EXPECT_EQ(func_00249650(kSpell), 0);
}

TEST_F(Bpe, PressingThroughTheExplanationOpensTheAnnouncementInTheSameFrame) {
  open();
  gLog.clear();
  bpeUpdate();  // the explanation still runs
  EXPECT_EQ(gLog, std::vector<std::string>{"update 0"});
  gOpen = 0;
  gLog.clear();
  // One update runs the explanation window, finds it closed, destroys it and opens the
  // announcement. The explanation passes 0 to update and close, the announcement passes 1.
  bpeUpdate();
  std::vector<std::string> want = {"update 0", "close 0", "destroy"};
  want.insert(want.end(), kAnnouncement.begin(), kAnnouncement.end());
  EXPECT_EQ(gLog, want);
  EXPECT_EQ(work()->stage, kBpeStageAnnouncement);
  EXPECT_EQ(bpeIsActive(), 1);
  // The announcement ends when its window reports closed.
  gOpen = 2;
  gLog.clear();
  bpeUpdate();
  EXPECT_EQ(gLog, std::vector<std::string>{"update 1"});
  gOpen = 0;
  gLog.clear();
  bpeUpdate();
  EXPECT_EQ(gLog, (std::vector<std::string>{"update 1", "close 1", "destroy"}));
  EXPECT_EQ(bpeIsActive(), 0);
  gLog.clear();
  bpeUpdate();  // idle: nothing runs
  EXPECT_TRUE(gLog.empty());
}

TEST_F(Bpe, TheMarkedSpellIsTheOneAvailableAtOpening) {
  datSetFlag(kBpeExplainedFlag, 1);
  gRow[0] = 13;
  // The row says 13 while open() passes 12: the mark lands on base + 13, yet the window text still
  // shows 12.
  open();
  // SetUp does not reset the row, so it is restored here for the tests that follow.
  gRow[0] = kSpell;
  EXPECT_EQ(datGetFlag(kBpeAnnouncedFlagBase + 13), 1);
  EXPECT_EQ(datGetFlag(kBpeAnnouncedFlagBase + kSpell), 0);
  EXPECT_EQ(gLog, kAnnouncement);  // the window shows the ids it was given
}

TEST_F(Bpe, OpeningWithoutAnAvailableSpellIsReportedAndMarksTheOfferedOne) {
  datSetFlag(kBpeExplainedFlag, 1);
  // With no row to read, the mark falls back to the spell id passed in, 12, after one report.
  gHasRow = false;
  open();
  EXPECT_EQ(gAsserts.size(), 1u);
  EXPECT_EQ(datGetFlag(kBpeAnnouncedFlagBase + kSpell), 1);
  EXPECT_EQ(bpeIsActive(), 1);
}

TEST_F(Bpe, ShutdownTearsAShowingWindowDown) {
  struct Case {
    bool showing;
    std::vector<std::string> log;
  };
  for (const Case& c : {Case{false, {}}, Case{true, {"destroy"}}}) {
    SCOPED_TRACE(c.showing);
    // Each pass binds the block again, since the shutdown at the end of the previous pass cleared
    // the work pointer.
    bpeInit(qz_g2h(kBlock));
    if (c.showing) open();
    gLog.clear();
    bpeShutdown();
    // A showing window is destroyed directly, with no close call logged before it.
    EXPECT_EQ(gLog, c.log);
    EXPECT_EQ(qz_guest_read32(kBpeWorkPointer), 0u);
  }
}

TEST_F(Bpe, OperationsWithoutTheBlockAreReported) {
  bpeShutdown();
  gAsserts.clear();
  open();
  bpeUpdate();
  EXPECT_EQ(bpeIsActive(), 0);
  EXPECT_EQ(func_00249650(kSpell), 1);  // still answered from the flags
  bpeShutdown();
  // Five calls were made without a block, including the two queries that still return an answer,
  // and five reports came back.
  EXPECT_EQ(gAsserts.size(), 5u);
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(datGetFlag(kBpeAnnouncedFlagBase + kSpell), 0);  // nothing was opened
}

}  // namespace
