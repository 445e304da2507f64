// The battle panel facade: the work block and its two tasks, a decision locked once and read as
// its kind, requests reported ready without a decision, the archive and battle-end gates, the
// suspension and the strip over the target selector, the proposal dialogs' message ids, and the
// teardown. The sub-panels are not built yet: their trap lines (first call of each) show the
// facade's calls; what its own decisions rest on comes from recording stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../../../Kernel/engine_standin.h"
#include "../../../Kernel/task_fixture.h"
#include "Battle/btl_work.h"
#include "Main/Battle/Cmd/bpc_main.h"
#include "Main/Battle/Cmd/bpp_main.h"
#include "Main/Battle/Panel/bp_root_internal.h"
#include "Main/Battle/Panel/bp_semblan.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/Social/bi_main.h"
#include "Main/dat.h"
#include "fresh_process.h"
#include "platform/runtime/trap.h"
#include "battle_table_builder.h"

namespace {

// Builds the panel task pair under a battle task, sets the answers that the facade asks for
// through a call table, runs single updates or draws by calling the task functions directly, and
// reads the flag word at the start of the work block. Answers, call table and trap setting are
// process-wide, so make_panels resets them before it creates the tasks. Tests that need to see
// which trap lines appear run as plain functions in a child process, where exit code 0 means that
// the function reached its end.
constexpr GuestAddress kBattleWork = 0x1E00000;
constexpr GuestAddress kCaption = 0x1F00000;  // a caption text in guest memory

struct Answers {
  int32_t decided = 0, rush = 0, wait = 0, command = 0, skill = 0, item = 0, semblan = 0;
  int32_t ready = 0, loading = 0, strip = 0, banner = 0, offer = 0;
  // The one member that counts: it rises with each lock call, so a test can tell a single lock
  // from a repeated one.
  int locks = 0;
};
// A function-local static lets the lambdas in the table, which capture nothing, share one set of
// answers with the tests.
Answers& ans() {
  static Answers a;
  return a;
}
// The entries are matched by position, and apart from the second they share one signature. A
// swapped pair would still compile and feed the wrong answer to the facade.
const BpRootCalls kStandIns = {
    [] { return ans().decided; }, [] { ++ans().locks; },       [] { return ans().rush; },
    [] { return ans().wait; },    [] { return ans().command; }, [] { return ans().skill; },
    [] { return ans().item; },    [] { return ans().semblan; }, [] { return ans().ready; },
    [] { return ans().loading; }, [] { return ans().strip; },   [] { return ans().banner; },
    [] { return ans().offer; }};

// Picks the trap names out of captured stderr text. A name runs from the prefix to the next space,
// or to the end of the line when no space follows, because substr cuts an oversized length down.
std::vector<std::string> traps(const std::string& err) {
  std::vector<std::string> out;
  std::istringstream in(err);
  const std::string trap = "qzpc: TRAP ";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(trap, 0) == 0) out.push_back(line.substr(trap.size(), line.find(' ', trap.size()) - trap.size()));
  return out;
}
bool has(const std::vector<std::string>& v, const char* name) { return std::find(v.begin(), v.end(), name) != v.end(); }

// Copies the bytes because the work block is a plain byte array, and reading through a cast
// pointer would depend on alignment and aliasing.
uint32_t rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The panels under a battle task of their own, with traps continuing.
struct Panels {
  KwlnTask* battle = nullptr;
  KwlnTask* panel = nullptr;
  uint8_t* w = nullptr;
  uint32_t flags() const { return rd32(w); }
  // Calls the panel's frame function directly, without the scheduler, so one call is one frame and
  // the draw task does not run along with it.
  void update() const { bpRootUpdateBattlePanelTask(panel); }
  void draw() const { bpRootUpdateBattlePanelDrawTask(panel); }
};

Panels make_panels() {
  engine_standin::install();
  setenv("QZPC_TRAP_CONTINUE", "1", 1);
  // The setting has to be in the environment before this call, which makes it take effect.
  // TearDown uses the same pair in the same order to undo it.
  qzpc_trap_configure();
  // These guest words name the battle work, the panel task and the Semblan slot. They are cleared
  // so that nothing from an earlier test is taken for a live object.
  for (GuestAddress a : {kBtlWorkPointer, kBpRootTask, kBpSemblanSlot}) qz_guest_write32(a, 0);
  ans() = Answers{};
  battle_table::plant_fusion_table(0x1D40000);  // offers no fusion spell
  // Installed before the tasks are created, so the facade's questions are answered from Answers
  // from the start.
  bp_root_use_calls(&kStandIns);
  Panels p;
  p.battle = kwlnTaskCreate(nullptr, "battle", 10, nullptr, nullptr, nullptr);
  p.panel = bpRootCreateTasks(p.battle);
  p.w = p.panel ? static_cast<uint8_t*>(kwlnTaskGetWorkData(p.panel)) : nullptr;
  return p;
}

class BpRoot : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    // Capturing starts before the panels are made, because creating them may already write trap
    // lines. GoogleTest allows one stderr capture at a time, so TearDown has to end this one.
    testing::internal::CaptureStderr();  // the sub-panels' trap lines
    p = make_panels();
    ASSERT_NE(p.panel, nullptr);
  }
  void TearDown() override {
    testing::internal::GetCapturedStderr();
    bp_root_use_calls(nullptr);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  Panels p;
};

TEST_F(BpRoot, TheWorkBlockBelongsToBothTasksAndGoesWithThem) {
  EXPECT_STREQ(p.panel->name, "battle panel");
  EXPECT_EQ(p.panel->priority, 11u);  // one above the battle task's, from base 10
  EXPECT_EQ(p.panel->parent, qz_h2g(p.battle));
  const GuestAddress w = qz_h2g(p.w);
  // The allocator's next address minus the block's start gives the block's size, which holds as
  // long as the block was the last thing allocated.
  EXPECT_EQ(engine_standin::state().next - w, kBpRootWorkSize);
  EXPECT_EQ(qz_guest_read32(kBpRootTask), qz_h2g(p.panel));
  EXPECT_EQ(rd32(p.w), 0u);
  EXPECT_EQ(rd32(p.w + 4), 0u);
  EXPECT_EQ(rd32(p.w + 12), 0xCDCDCDCDu);  // only the first eight bytes are cleared
  const GuestAddress draw_address = rd32(p.w + bp_root::kDrawTask);
  ASSERT_NE(draw_address, 0u);
  EXPECT_EQ(p.panel->child, draw_address);
  const auto* draw = qz_guest_ptr<KwlnTask>(draw_address);
  EXPECT_STREQ(draw->name, "battle panel draw");
  EXPECT_EQ(draw->priority, 4207u);
  EXPECT_EQ(draw->startDelay, 1);
  EXPECT_EQ(draw->destroyDelay, 2);
  EXPECT_EQ(draw->work, w);
  // The draw task points at the same block but has no destroy function, so releasing the block is
  // left to the panel task.
  EXPECT_EQ(draw->destroy, 0u);
  EXPECT_EQ(qz_guest_read32(kBpSemblanSlot), w + bp_root::kSemblan);

  kwlnTaskDestroyWithHierarchy(p.battle);
  // Destruction is delayed, by 2 for the draw task, so several rounds of the task loop must pass
  // before the slots are cleared and the block is freed.
  for (int i = 0; i < 4; ++i) kwlnTaskMain();
  EXPECT_EQ(qz_guest_read32(kBpRootTask), 0u);
  EXPECT_EQ(qz_guest_read32(kBpSemblanSlot), 0u);
  const auto& freed = engine_standin::state().freed;
  EXPECT_NE(std::find(freed.begin(), freed.end(), w), freed.end());
  EXPECT_EQ(kwlnTaskGetTaskByName("battle panel draw"), nullptr);
}

TEST_F(BpRoot, ADecisionLocksTheMenuOnceAndIsReadAsItsKind) {
  EXPECT_EQ(bpRootHasCommandResult(), 0);  // no input open
  bpRootBeginCommandInput();
  EXPECT_EQ(p.flags(), kBpInputOpen);
  p.update();
  EXPECT_EQ(bpRootHasCommandResult(), 0);
  ans().decided = 1;
  p.update();
  // The decision is still reported in this second update, yet the lock count stays at 1, because
  // the first update already recorded it.
  p.update();
  EXPECT_EQ(ans().locks, 1);
  // A decision answers 8 while a waiting request answers 1, so callers should test for nonzero and
  // not for 1.
  EXPECT_EQ(bpRootHasCommandResult(), 8);

  struct Case {
    int32_t command, rush, wait;
    uint32_t kind;
    uint16_t item, skill, semblan;
  };
  // The three ids are present in every case, so the expected zeros show that just the id belonging
  // to the chosen command is copied: skill for 1, item for 2, Semblan for 4.
  ans().skill = 77, ans().item = 12, ans().semblan = 9;
  // The kind is the command plus one for 0, 1, 2, 4, 5 and 6, while 3 and 7 give 0. A wait
  // shortcut turns command 1 into kind 7 and drops its skill id; with both shortcuts set, rush
  // wins with 13.
  for (const Case& c : {Case{0, 0, 0, 1, 0, 0, 0}, Case{1, 0, 0, 2, 0, 77, 0}, Case{2, 0, 0, 3, 12, 0, 0},
                        Case{4, 0, 0, 5, 0, 0, 9}, Case{5, 0, 0, 6, 0, 0, 0}, Case{6, 0, 0, 7, 0, 0, 0},
                        Case{3, 0, 0, 0, 0, 0, 0}, Case{7, 0, 0, 0, 0, 0, 0},
                        // The shortcuts come before the root command: Square waits, Triangle toggles rush.
                        Case{1, 0, 1, 7, 0, 0, 0}, Case{1, 1, 1, 13, 0, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "command " << c.command << " rush " << c.rush << " wait " << c.wait);
    ans().command = c.command, ans().rush = c.rush, ans().wait = c.wait;
    BtlCommandResult r{};
    // Planted so that the 0 read back must have been written by the call.
    r.subKind = 99;
    bpRootGetCommandResult(&r);
    EXPECT_EQ(r.subKind, 0u);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.itemId, c.item);
    EXPECT_EQ(r.skillId, c.skill);
    EXPECT_EQ(r.semblanId, c.semblan);
    EXPECT_EQ(r.unitId, 0u);
  }
  // Re-opened after a refused command, the next decision locks again.
  bpRoot001fdec0();
  EXPECT_EQ(p.flags(), kBpInputOpen);
  p.update();
  EXPECT_EQ(ans().locks, 2);
  bpRootEndCommandInput();
  EXPECT_EQ(p.flags(), 0u);
  p.update();
  // The decision is still set, so an update that reached the menu could have locked again; the
  // unchanged count shows that it did not.
  EXPECT_EQ(ans().locks, 2);  // no input, no menu update
}

TEST_F(BpRoot, RequestsAreReportedReadyWithoutADecision) {
  bpRootBeginCommandInput();
  struct Case {
    int32_t kind;
    uint32_t sub;
    uint16_t skill;
  };
  // Request kind 0 becomes sub kind 1, kind 1 becomes sub kind 2 and carries skill 324, and kind 5
  // becomes sub kind 0. The result kind is 4 each time, although no update has run and nothing is
  // decided.
  for (const Case& c : {Case{0, 1, 0}, Case{1, 2, 324}, Case{5, 0, 0}}) {
    SCOPED_TRACE(c.kind);
    bpRoot001fe510(c.kind);
    EXPECT_EQ(p.flags(), kBpInputOpen | kBpSelectionPending);
    EXPECT_EQ(bpRootHasCommandResult(), 1);
    BtlCommandResult r{};
    bpRootGetCommandResult(&r);
    EXPECT_EQ(r.kind, 4u);
    EXPECT_EQ(r.subKind, c.sub);
    EXPECT_EQ(r.skillId, c.skill);
  }
  // An analyze request comes before the selection request.
  bpRootRequestAnalyze(0x1234);
  // The selection request from the loop is still pending here, so the kind 10 read below shows
  // which of the two is answered first.
  EXPECT_EQ(bpRootHasCommandResult(), 1);
  BtlCommandResult r{};
  bpRootGetCommandResult(&r);
  EXPECT_EQ(r.kind, 10u);
  EXPECT_EQ(r.unitId, 0x1234u);
  bpRootCompleteAnalyze();
  bpRoot001fe3b0(7);
  // Both requests have to be finished separately, and after that the input-open flag alone is
  // left.
  EXPECT_EQ(p.flags(), kBpInputOpen);
  EXPECT_EQ(bpRootHasCommandResult(), 0);
}

TEST_F(BpRoot, WhileTheArchiveLoadsOrTheBattleHasEndedTheMenuStandsStill) {
  bpRootBeginCommandInput();
  // Set beforehand, so any update that reaches the menu shows up as a lock.
  ans().decided = 1;
  bpRootRequestResources();
  // The query returns the flag bit itself and not 1.
  EXPECT_EQ(bpRootIsLoadingResources(), static_cast<int32_t>(kBpResourcesLoading));
  ans().loading = 1;
  p.update();
  EXPECT_EQ(ans().locks, 0);
  EXPECT_NE(p.flags() & kBpResourcesLoading, 0u);
  ans().loading = 0;
  // One update both clears the loading flag and runs the menu, so no extra frame passes before the
  // decision is locked.
  p.update();
  EXPECT_EQ(bpRootIsLoadingResources(), 0);
  EXPECT_EQ(ans().locks, 1);

  // The battle's end reached outside the turn loop (0x80 without 0x800) holds the panels.
  std::memset(qz_g2h(kBattleWork), 0, sizeof(BtlWork));
  qz_guest_write32(kBtlWorkPointer, kBattleWork);
  // Forgets the decision locked above; without this the count would stay at 1 whether or not the
  // battle flags hold the menu.
  bpRoot001fdec0();
  btlWork()->flags = 0x80;
  p.update();
  EXPECT_EQ(ans().locks, 1);
  // With 0x800 added to 0x80 the end counts as reached inside the turn loop, and the menu runs
  // again.
  btlWork()->flags = 0x880;
  p.update();
  EXPECT_EQ(ans().locks, 2);
}

TEST_F(BpRoot, OverlayAndOfferFlagsClearOnceTheirPanelsAreDone) {
  bpRoot001febf0(1);
  EXPECT_EQ(rd32(p.w + bp_root::kBannerKind), 1u);
  bpRoot001fec50();
  EXPECT_EQ(p.flags(), kBpBannerKindStored | kBpBannerRunning);
  ans().banner = 1;
  p.update();
  EXPECT_EQ(p.flags(), kBpBannerKindStored | kBpBannerRunning);
  ans().banner = 0;
  p.update();
  // The running flag goes but the stored-kind flag stays, so the stored banner kind outlives the
  // run.
  EXPECT_EQ(p.flags(), kBpBannerKindStored);
  // No fusion spell available (the battle rules answer none): no offer is opened.
  FUN_001FEAB0();
  EXPECT_EQ(bpRoot001feb30(), 0);
}

TEST(BpRootDialog, EachCharacterHasItsProposalTextsAndOthersHaveNone) {
  ASSERT_EQ(qz_guest_init(), 0);
  struct Case {
    int32_t character;
    uint32_t scenario;
    int flag223;
    int32_t roundup[3], escape[3];
  };
  // Texts come in threes, one run for the round-up and one for the escape. Flag 223 swaps just the
  // first round-up id of character 3, from 230 to 231, and scenario 1 moves character 9 from 246
  // to 252 and from 273 to 279. The extra id 231 is why the two runs lie 28 apart for character 2
  // but 27 apart from character 4 on.
  const Case cases[] = {
      {2, 0, 0, {227, 228, 229}, {255, 256, 257}}, {3, 0, 0, {230, 232, 233}, {258, 259, 260}},
      {3, 0, 1, {231, 232, 233}, {258, 259, 260}}, {4, 0, 0, {234, 235, 236}, {261, 262, 263}},
      {5, 0, 0, {237, 238, 239}, {264, 265, 266}}, {7, 0, 0, {240, 241, 242}, {267, 268, 269}},
      {8, 0, 0, {243, 244, 245}, {270, 271, 272}}, {9, 0, 0, {246, 247, 248}, {273, 274, 275}},
      {9, 1, 0, {252, 253, 254}, {279, 280, 281}}, {10, 0, 0, {249, 250, 251}, {276, 277, 278}},
      {0x10009, 0, 0, {246, 247, 248}, {273, 274, 275}},  // read as a 16-bit id
      {1, 0, 0, {0, 0, 0}, {0, 0, 0}},             {6, 0, 0, {0, 0, 0}, {0, 0, 0}},
      {11, 0, 0, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "character " << c.character << " scenario " << c.scenario);
    datSetScenarioMode(c.scenario);
    datSetFlag(223, c.flag223);
    // Left uninitialised, so for characters without texts the function has to write the three
    // zeros itself.
    int32_t ids[3];
    bp_root_dialog_ids(c.character, false, ids);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + 3), std::vector<int32_t>(c.roundup, c.roundup + 3));
    bp_root_dialog_ids(c.character, true, ids);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + 3), std::vector<int32_t>(c.escape, c.escape + 3));
  }
  // The scenario mode is process-wide and would carry over into later tests. Flag 223 needs no
  // reset, as the last case already set it to 0.
  datSetScenarioMode(0);
}

// ---- The facade's calls, in fresh processes (trap lines are written once per name) ----

void set_up_child() {
  CHILD_CHECK(qz_guest_init() == 0);
  std::memset(qz_g2h(0x7CE040), 0, 0x100);
  // The child functions run without the task fixture, so the heap and the tick count it would
  // provide are set up here.
  H_Malloc_Init(qz_g2h(task_test::kArena), task_test::kArenaSize);
  qz_dt_ticks = 1;
}

void SuspendingHidesTheSelectorDrawUntilResumed() {
  set_up_child();
  Panels p;
  stderr_of([&] { p = make_panels(); });
  CHILD_CHECK(p.panel != nullptr);
  stderr_of([] { bpRootBeginCommandInput(); });
  // A two-target selection stands open; nothing has laid it out yet.
  stderr_of([] {
    bpcAddSelectedUnit(7);
    bpcAddSelectedUnit(8);
    bpcSetSkillId(20);
    func_002441b0(0);
  });
  // Open is the sole flag, which gives the later checks their baseline: the laid-out flag can come
  // only from a draw.
  CHILD_CHECK(bpcWork()->flags == kBpcOpen);
  // A trap name is printed once per process, so an empty list means that no new name was reached;
  // a name already printed would not show again.
  const auto suspend = traps(stderr_of([] { bpRoot001fe120(); }));
  CHILD_CHECK(suspend.empty() && (bppMainWork()->flags & kBppMainHiddenMenu));  // the party panel hides
  CHILD_CHECK(p.flags() == (kBpInputOpen | kBpSuspended | kBpSuspendedInMenu));
  const auto drawn = traps(stderr_of([&] { p.draw(); }));
  // The draw ran while the panel was suspended, and the laid-out flag is still clear, so the
  // selector was skipped. The same draw after resuming sets it.
  CHILD_CHECK(drawn.empty() && !(bpcWork()->flags & kBpcLaidOut));  // the HP gauges draw without a trap
  const auto resume = traps(stderr_of([] { bpRoot001fe1a0(); }));
  CHILD_CHECK(resume.empty() && !(bppMainWork()->flags & kBppMainHiddenMenu));
  CHILD_CHECK(p.flags() == kBpInputOpen);
  stderr_of([&] { p.draw(); });
  CHILD_CHECK(bpcWork()->flags & kBpcLaidOut);  // the selector's render pass ran
}
// EXPECT_EXIT runs the block in a child and compares its exit code. _exit ends the child at once,
// without running exit handlers or static destructors.
TEST(BpRootCalls, SuspendingHidesTheSelectorDrawUntilResumed) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        SuspendingHidesTheSelectorDrawUntilResumed();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

void AStripDuringTargetSelectionHidesThePlateUntilItIsIdle() {
  set_up_child();
  Panels p;
  stderr_of([&] { p = make_panels(); });
  // Uses up the names that an ordinary update prints, so the lists read later show what the strip
  // call itself reaches.
  stderr_of([&] { p.update(); });  // every per-frame trap once
  // A strip outside target selection hides nothing.
  std::strcpy(static_cast<char*>(qz_g2h(kCaption)), "x");
  const char* caption = static_cast<const char*>(qz_g2h(kCaption));
  CHILD_CHECK(!has(traps(stderr_of([&] { bpRoot001fe9b0(caption); })), "FUN_00245e00"));
  CHILD_CHECK(p.flags() == 0);
  stderr_of([] {
    bpRootAddSelectedUnit(7);
    bpRootAddSelectedUnit(8);
    bpRootBeginTargetSelection(324);
  });
  CHILD_CHECK(p.flags() == kBpTargetOpen);
  CHILD_CHECK(bpcWork()->flags == kBpcOpen && bpcWork()->kind == kBpcKindAnalysis);
  stderr_of([&] { bpRoot001fe9b0(caption); });
  CHILD_CHECK(p.flags() == (kBpTargetOpen | kBpSelectorHidden));
  CHILD_CHECK(bpcWork()->flags & kBpcPlateHidden);
  // The strip reports that it is busy, so the update must leave both the facade's flag and the
  // selector's plate flag set. The next update, with 0, clears the two together.
  ans().strip = 1;
  stderr_of([&] { p.update(); });
  CHILD_CHECK(p.flags() == (kBpTargetOpen | kBpSelectorHidden));
  CHILD_CHECK(bpcWork()->flags & kBpcPlateHidden);
  ans().strip = 0;
  stderr_of([&] { p.update(); });
  CHILD_CHECK(p.flags() == kBpTargetOpen);
  CHILD_CHECK(!(bpcWork()->flags & kBpcPlateHidden));
  stderr_of([] { bpRootConfirmTargetSelection(); });
  CHILD_CHECK(p.flags() == 0);
  // Masking with both bits and comparing with one checks two things at once: closing has begun and
  // open is gone. The selected units are dropped at the same moment.
  CHILD_CHECK((bpcWork()->flags & (kBpcOpen | kBpcClosing)) == kBpcClosing && bpcWork()->selectedCount == 0);
}
TEST(BpRootCalls, AStripDuringTargetSelectionHidesThePlateUntilItIsIdle) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        AStripDuringTargetSelectionHidesThePlateUntilItIsIdle();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

void APopUpIsDroppedWhenNoSlotIsFree() {
  set_up_child();
  Panels p;
  stderr_of([&] { p = make_panels(); });
  BpInfoRequest q{};
  q.first = -30;
  q.flags = 0x4 | 0x10 | 0x40;
  q.target = 0x20005;
  q.hitCount = 3;
  // The battle has no unit of that id (a hook only); sixteen pop-ups fill the sixteen info slots.
  for (int32_t i = 0; i < kBiSlots; ++i) {
    // Values run from 0 down to -15. A slot keeps the size and the sign apart: -5 is stored as 5
    // with the negative flag, and 0 has no negative flag.
    q.first = -i;
    CHILD_CHECK(traps(stderr_of([&] { FUN_001FE650(&q); })).empty());
  }
  const BiMainWork* bi = biMainWork();
  // The pop-up work is not allocated by itself: it lies inside the panel's work block at a fixed
  // offset and goes with it.
  CHILD_CHECK(bi && reinterpret_cast<const uint8_t*>(bi) == p.w + bp_root::kBi);
  for (int32_t i = 0; i < kBiSlots; ++i) {
    const BiSlot& s = bi->slots[i];
    CHILD_CHECK(s.kind == 3 && s.unit == 0x20005 && s.firstValue == i && s.hitCount == 3 && s.hitIndex == 0);
    const uint32_t want = kBiActive | kBiKindSet | kBiBurst | kBiHitSet | kBiFirstShown | (i ? kBiFirstNegative : 0);
    CHILD_CHECK(s.flags == want);
  }
  // The seventeenth is dropped.
  q.first = -99;
  stderr_of([&] { FUN_001FE650(&q); });
  for (const BiSlot& s : bi->slots) CHILD_CHECK(s.firstValue != 99);
}
TEST(BpRootCalls, APopUpIsDroppedWhenNoSlotIsFree) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        APopUpIsDroppedWhenNoSlotIsFree();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
