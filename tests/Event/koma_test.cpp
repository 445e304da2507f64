// The comic-panel manager over the kernel's task system: a panel's course through loading, ready,
// shown and free, ending before and after it is shown, restarting a busy slot, the two script
// commands, and the manager's own end; the cut-in player is a recording stand-in of child tasks.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "../Script/script_fixture.h"
#include "Event/evt_service.h"
#include "Event/mt_misc.h"
#include "Kernel/process.h"

namespace {

struct Player {
  std::vector<std::string> calls;
  std::set<KwlnTask*> ready;
  std::vector<KwlnTask*> made;
};
Player& player() {
  static Player p;
  return p;
}
void note(const std::string& s) { player().calls.push_back(s); }
GuestAddress idle(KwlnTask*) { return 0; }
// Makes a real kernel task under the given parent, so the tests can destroy it or check its
// existence like any other task. The four key values go into the line in memory order.
KwlnTask* create_player(KwlnTask* parent, const uint16_t* key) {
  note("create " + std::string(parent ? parent->name : "-") + " " + std::to_string(key[0]) + "," +
       std::to_string(key[1]) + "," + std::to_string(key[2]) + "," + std::to_string(key[3]));
  KwlnTask* t = kwlnTaskCreate(parent, "H_CutInPlayer", 20, idle, nullptr, nullptr);
  player().made.push_back(t);
  return t;
}
// Turns a task into its creation number, so that "play 0" means the first player made; a task that
// create_player did not make gives -1.
int index_of(KwlnTask* t) {
  for (size_t i = 0; i < player().made.size(); ++i)
    if (player().made[i] == t) return static_cast<int>(i);
  return -1;
}
void set_offset(KwlnTask* t, float x, float y) {
  note("offset " + std::to_string(index_of(t)) + " " + std::to_string(int(x)) + " " + std::to_string(int(y)));
}
// Loading never finishes by itself here: a player is ready only once the test has inserted it into
// the set.
int32_t ready(KwlnTask* t) { return player().ready.count(t) ? 1 : 0; }
void play(KwlnTask* t) { note("play " + std::to_string(index_of(t))); }
void end_play(KwlnTask* t) { note("end " + std::to_string(index_of(t))); }
void end_banks() { note("banks end"); }

class KomaTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    // The tests compare the effect pool's count with exact values, 36 with the manager alive and 0
    // after its end, so it has to start from zero.
    std::memset(gEvtPoolBytes, 0, sizeof gEvtPoolBytes);
    player() = Player{};
    saved_ = koma_calls();
    koma_calls() = {create_player, set_offset, ready, play, end_play, end_banks};
    manager_ = mtMiscCreateKomaManagerTask(nullptr);
    ASSERT_NE(manager_, nullptr);
  }
  void TearDown() override { koma_calls() = saved_; }
  void frame() { kwlnTaskMain(); }
  KomaManagerWork* work() { return static_cast<KomaManagerWork*>(kwlnTaskGetWorkData(manager_)); }

  KwlnTask* manager_ = nullptr;

 private:
  KomaCalls saved_{};
};

TEST_F(KomaTest, APanelLoadsBecomesReadyIsShownOnRequestAndIsFreedWhenItsPlayerEnds) {
  EXPECT_STREQ(manager_->name, "koma_Manager");
  EXPECT_EQ(manager_->priority, 16u);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolEffect], 36);
  EXPECT_EQ(mtMiscStartKoma(1, 120, -40, 3, 4, 5, 6), 1);
  EXPECT_EQ(player().calls, (std::vector<std::string>{"create koma_Manager 3,4,5,6", "offset 0 120 -40", "banks end"}));
  EXPECT_EQ(mtMiscGetKomaState(1), kKomaLoading);
  // A show request made while loading takes effect in the frame the panel becomes ready.
  EXPECT_EQ(mtMiscShowKoma(1), 1);
  // The show request is already pending, but the player is not in the ready set, so this pass must
  // leave the panel loading.
  frame();
  EXPECT_EQ(mtMiscGetKomaState(1), kKomaLoading);
  player().ready.insert(player().made[0]);
  frame();
  EXPECT_EQ(mtMiscGetKomaState(1), kKomaShown);
  EXPECT_EQ(player().calls.back(), "play 0");
  // The player ends by itself: the slot is free again.
  kwlnTaskDestroy(player().made[0]);
  // The manager learns of the player's end only in its own pass, which then clears the slot's
  // player address along with its state.
  frame();
  EXPECT_EQ(mtMiscGetKomaState(1), kKomaFree);
  EXPECT_EQ(work()->slots[1].player, 0u);
}

TEST_F(KomaTest, AReadyPanelWaitsForItsShowRequest) {
  mtMiscStartKoma(0, 0, 0, 1, 1, 1, 1);
  player().ready.insert(player().made[0]);
  frame();
  // The second pass shows that ready is a resting state: without a request, further passes do not
  // move the panel on.
  frame();
  EXPECT_EQ(mtMiscGetKomaState(0), kKomaReady);
  mtMiscShowKoma(0);
  frame();
  EXPECT_EQ(mtMiscGetKomaState(0), kKomaShown);
}

TEST_F(KomaTest, EndingALoadingPanelDestroysItAndEndingAShownOneLetsItPlayItsEnd) {
  mtMiscStartKoma(0, 0, 0, 1, 2, 3, 4);
  KwlnTask* loading = player().made[0];
  mtMiscEndKoma(0);
  // A destroyed task may stay in the kernel's lists until a later pass, so either being gone or
  // being in the ending state counts as destroyed.
  EXPECT_FALSE(kwlnTaskExists(loading) && kwlnTaskGetState(loading) != static_cast<int>(kKwlnTaskEnding));
  EXPECT_EQ(mtMiscGetKomaState(0), kKomaFree);
  mtMiscStartKoma(2, 0, 0, 1, 2, 3, 4);
  KwlnTask* shown = player().made[1];
  player().ready.insert(shown);
  // Requested while still loading, so the single frame below takes the panel through ready to
  // shown.
  mtMiscShowKoma(2);
  frame();
  ASSERT_EQ(mtMiscGetKomaState(2), kKomaShown);
  mtMiscEndKoma(2);
  EXPECT_EQ(player().calls.back(), "end 1");
  // The slot is free at once while the player task lives on to play its end; from here the slot no
  // longer refers to it.
  EXPECT_TRUE(kwlnTaskExists(shown));
  EXPECT_EQ(mtMiscGetKomaState(2), kKomaFree);
  EXPECT_EQ(work()->slots[2].player, 0u);
  // Ending a free slot, an invalid slot or with no manager does nothing.
  const size_t calls = player().calls.size();
  mtMiscEndKoma(2);
  // Slots run from 0 to 2, so 3 is the first invalid one. The unchanged call count shows that
  // neither request reached a player.
  mtMiscEndKoma(3);
  EXPECT_EQ(player().calls.size(), calls);
}

TEST_F(KomaTest, StartingABusySlotReplacesItsPanelAndInvalidSlotsAnswerZero) {
  mtMiscStartKoma(1, 0, 0, 1, 1, 1, 1);
  KwlnTask* first = player().made[0];
  mtMiscStartKoma(1, 5, 6, 2, 2, 2, 2);
  EXPECT_FALSE(kwlnTaskExists(first) && kwlnTaskGetState(first) != static_cast<int>(kKwlnTaskEnding));
  // The slot must hold the second player's guest address; keeping the first one would leave it
  // pointing at a task that is ending.
  EXPECT_EQ(work()->slots[1].player, qz_h2g(player().made[1]));
  for (int32_t slot : {-1, 3}) {
    EXPECT_EQ(mtMiscStartKoma(slot, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(mtMiscShowKoma(slot), 0);
    EXPECT_EQ(mtMiscGetKomaState(slot), 0);
  }
  EXPECT_EQ(mtMiscShowKoma(0), 0);  // no panel in slot 0
  // Two players for the two starts on slot 1: the refused starts on slots -1 and 3 returned before
  // creating anything.
  EXPECT_EQ(player().made.size(), 2u);
}

TEST_F(KomaTest, TheManagersEndDestroysItsPanelsAndReturnsItsWork) {
  mtMiscStartKoma(0, 0, 0, 1, 1, 1, 1);
  mtMiscStartKoma(2, 0, 0, 1, 1, 1, 1);
  // This clears the slots with the manager still alive, and the states read free without a frame
  // in between; slot 1 is then started to give the manager's end a panel to destroy.
  mtMiscDestroyAllKomaSlots();
  for (int s = 0; s < 3; ++s) EXPECT_EQ(mtMiscGetKomaState(s), kKomaFree);
  mtMiscStartKoma(1, 0, 0, 1, 1, 1, 1);
  // Taken now because work() reads through the manager task, which no longer exists when the freed
  // address is compared.
  const GuestAddress w = qz_h2g(work());
  KwlnTask* panel = player().made.back();
  kwlnTaskDestroyWithHierarchy(manager_);
  // Destruction completes over later passes, so the loop runs frames until the task is gone, with
  // a limit of four so that a failure cannot hang the test.
  for (int i = 0; i < 4 && kwlnTaskExists(manager_); ++i) frame();
  ASSERT_FALSE(kwlnTaskExists(manager_));
  for (int i = 0; i < 4 && kwlnTaskExists(panel); ++i) frame();
  EXPECT_FALSE(kwlnTaskExists(panel));
  ASSERT_FALSE(engine_standin::state().freed.empty());
  EXPECT_EQ(engine_standin::state().freed.back(), w);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolEffect], 0);
  EXPECT_EQ(mtMiscStartKoma(0, 0, 0, 1, 1, 1, 1), 0);  // no manager any more
}

}  // namespace

// ---- The two script commands ----

namespace {

using namespace script_test;

constexpr int kPlay = 201, kEnd = 202;

class KomaCommandTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    engine_standin::install();
    player() = Player{};
    saved_ = koma_calls();
    koma_calls() = {create_player, set_offset, ready, play, end_play, end_banks};
    manager_ = mtMiscCreateKomaManagerTask(nullptr);
    // The counts 7 and 1 are the parameters each command takes, matching the values the script
    // below pushes before it.
    command(kPlay, 7, evtCutinPlayKomaCommand);
    command(kEnd, 1, evtCutinEndKomaCommand);
  }
  void TearDown() override {
    kwlnTaskDestroyWithHierarchy(manager_);
    koma_calls() = saved_;
    ScriptTest::TearDown();
  }
  KwlnTask* manager_ = nullptr;

 private:
  KomaCalls saved_{};
};

TEST_F(KomaCommandTest, PlayWaitsUntilThePanelIsShownAndEndTakesTwoCalls) {
  ScriptBuilder s;
  s.proc("k");
  // Read from the last push backwards: slot 1, x 100, y 50, then the key 7, 8, 9, 10, which is
  // what the two recorded lines below show.
  for (int16_t v : {10, 9, 8, 7, 50, 100, 1}) s.push_short(v);  // parameter 0 (the slot) last
  s.comm(kPlay).push_short(1).comm(kProbe).push_short(1).comm(kEnd).push_short(2).comm(kProbe).end();
  ScrProcessRecord* r = start(s);
  EXPECT_EQ(scrForceTraceCode(r), 1);  // started
  ASSERT_GE(player().calls.size(), 2u);
  EXPECT_EQ(player().calls[0], "create koma_Manager 7,8,9,10");
  EXPECT_EQ(player().calls[1], "offset 0 100 50");
  EXPECT_EQ(scrForceTraceCode(r), 1);  // show requested
  EXPECT_EQ(scrForceTraceCode(r), 1);  // still loading
  player().ready.insert(player().made[0]);
  // Only the manager is updated, so the script stays at its play command and the probe list is
  // still empty.
  kwlnTaskUpdate(manager_);  // ready and shown in one pass
  EXPECT_TRUE(probes().empty());
  // One call runs three steps: play sees the panel shown and finishes, the first probe records,
  // and the end command ends player 0 and then waits.
  EXPECT_EQ(scrForceTraceCode(r), 1);  // done; the end's first call
  ASSERT_EQ(probes().size(), 1u);
  EXPECT_EQ(player().calls.back(), "end 0");
  // The end command's second call lets the script go on to the second probe and its end, reported
  // as 2 instead of the 1 of a waiting script.
  EXPECT_EQ(scrForceTraceCode(r), 2);
  EXPECT_EQ(probes().size(), 2u);
  scrReleaseScript(r);
}

}  // namespace
