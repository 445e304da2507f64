// Input-script conditions over the game-state snapshot: each condition kind and snapshot field on
// planted game records, once holding and once not; the or-groups, the log ring and its lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Calendar/w_name_entry.h"
#include "Harlow/Field/q_event.h"
#include "Harlow/Field/q_vpad_pad.h"
#include "Main/Battle/Result/br_root.h"
#include "Main/dat_record.h"
#include "platform/pad/input_script.h"
#include "platform/pad/input_script_lang.h"
#include "platform/pad/input_script_ring.h"
#include "child.h"
#include "fresh_process.h"
#include "script_state_planter.h"

using Plant = std::function<void(ScriptStatePlanter&)>;

// The fixtures have external linkage, as the test classes derived from them have.
class ScriptCond : public ::testing::Test {
 protected:
  // The guest memory has to be up before a planter writes to it; the ASSERT makes a failed init
  // show up here rather than as wrong rows in the tables.
  static void SetUpTestSuite() { ASSERT_EQ(qz_guest_init(), 0); }
  // Scripted input is forced on, and the game doubles and counters are cleared, so that a test
  // does not depend on what an earlier one left. CountersAndTheHeroPosition, for one, leaves
  // counter 3 at 5 and relies on this loop to clear it.
  void SetUp() override {
    qzpc_input_script_set_active_for_test(1);
    qzpc_script_set_game_for_test(nullptr);
    for (int i = 0; i < kQzpcScriptCounters; ++i) qzpc_script_counters()[i] = 0;
  }
  void TearDown() override {
    // GameServicesThroughTheirDoubles installs a table that is a local of its own body, so it must
    // not stay installed once that test has ended.
    qzpc_script_set_game_for_test(nullptr);
    qzpc_input_script_set_active_for_test(-1);  // later tests decide from their environment
  }

  // Plants a fresh state, takes the snapshot at `flip` and evaluates the space-separated tokens.
  int holds(const std::string& tokens, const Plant& plant, uint32_t flip = 100) {
    // The planter is local to the call, so a table's rows do not share one. It stays in scope
    // until the return, which keeps the planted records in place for both the snapshot and the
    // evaluation.
    ScriptStatePlanter p;
    plant(p);
    std::vector<QzpcScriptCond> conds;
    std::istringstream in(tokens);
    // The split is on white space, so "msg or choice" becomes three entries, with "or" parsed as a
    // token of its own. It also means that a condition with a space inside it cannot go through
    // holds(); the log test parses those itself.
    for (std::string t; in >> t;) {
      conds.emplace_back();
      parseCond(t.c_str(), &conds.back(), 1);
    }
    // The snapshot comes after planting and before evaluation, since the conditions are judged
    // against state_. The default flip of 100 is what makes the row "flip=100" hold and "flip=101"
    // fail.
    qzpc_script_snapshot(state_.get(), flip);
    return qzpc_script_conds_true(conds.data(), int(conds.size()), state_.get());
  }
  // One buffer per test, filled again by each holds() call. A test that evaluates a condition
  // directly has to take its own snapshot into it first.
  std::unique_ptr<QzpcScriptState> state_ = std::make_unique<QzpcScriptState>();
};

namespace {

// For rows where the condition has to be decided with no game record planted, such as "title=-1"
// or "nobattle".
void none(ScriptStatePlanter&) {}

// The field-event task's work with the hero free to move, and the pad task free.
void hero_free(ScriptStatePlanter& p) {
  // The first word of this block is the one "event=" reads, as the event rows show; 1 is the value
  // that goes with a hero who can move. The "control" rows build on this state and spoil one thing
  // at a time.
  const GuestAddress ev = p.task("field event");
  p.w32(ev, 1);
  const GuestAddress pad = p.task("player pad proc");
  p.w32(pad, 1);
}

// One table row: the tokens, the state to plant for them, and the exact result.
struct Case {
  const char* conds;
  Plant plant;
  // Compared for equality, so a condition that holds has to give 1 and not just some nonzero
  // value.
  int want;
};

}  // namespace

// Runs a table of rows through holds(). The check is an EXPECT, so a failing row does not keep the
// later ones from running, and cleanup code after run() is still reached.
class ScriptCondTable : public ScriptCond {
 public:
  void run(const std::vector<Case>& cases) {
    // The index is kept for the failure message: the same tokens often stand in several rows with
    // different plants, so the text alone would not tell which one failed.
    for (size_t i = 0; i < cases.size(); ++i)
      EXPECT_EQ(holds(cases[i].conds, cases[i].plant), cases[i].want) << cases[i].conds << " (row " << i << ")";
  }
};

// The first "control" row holds with hero_free alone. The failing ones add a single obstacle to
// that state: the town map task, an open message window, the H_CampDraw task, a battle, the
// interaction lock, or either of two pad fields. "task=" compares whole names, so "alphabet" does
// not satisfy "task=alpha".
TEST_F(ScriptCondTable, FieldControlAndTasks) {
  run({
      {"field=f12_3", [](ScriptStatePlanter& p) { p.scene(12, 3); }, 1},
      {"field=f12_4", [](ScriptStatePlanter& p) { p.scene(12, 3); }, 0},
      {"field=f0_0", none, 0},  // no scene: mgr is 0
      {"control", hero_free, 1},
      {"nocontrol", hero_free, 0},
      {"control", [](ScriptStatePlanter& p) { hero_free(p); p.w32(p.task("w_LMapMenu proc", 160) , 0); }, 0},
      {"control", [](ScriptStatePlanter& p) { hero_free(p); p.window(1, 0); }, 0},
      {"control", [](ScriptStatePlanter& p) { hero_free(p); p.task("H_CampDraw"); }, 0},
      {"control", [](ScriptStatePlanter& p) { hero_free(p); p.battle(); }, 0},
      {"control", [](ScriptStatePlanter& p) {
         // hero_free does not return the addresses of its blocks, so the rows that change a field
         // inside one plant both tasks themselves. Here the first word is still 1, which leaves
         // the lock as the sole reason for the 0.
         const GuestAddress ev = p.task("field event");
         p.w32(ev, 1);
         p.w32(ev + offsetof(FldEventWork, interactionLock), 1);
         p.w32(p.task("player pad proc"), 1);
       }, 0},
      {"control", [](ScriptStatePlanter& p) {
         p.w32(p.task("field event"), 1);
         const GuestAddress pad = p.task("player pad proc");
         p.w32(pad, 1);
         p.w32(pad + offsetof(VPadWork, controlFlags), 1);  // pad held by the game
       }, 0},
      {"control", [](ScriptStatePlanter& p) {
         p.w32(p.task("field event"), 1);
         const GuestAddress pad = p.task("player pad proc");
         p.w32(pad, 1);
         p.w32(pad + offsetof(VPadWork, controlMode), 1);  // pad stopped by the field event task
       }, 0},
      {"task=alpha", [](ScriptStatePlanter& p) { p.task("beta"); p.task("alpha", 0, true); }, 1},
      {"task=alpha", [](ScriptStatePlanter& p) { p.task("alphabet"); }, 0},
      {"notask=alpha", [](ScriptStatePlanter& p) { p.task("beta"); }, 1},
      {"notask=alpha", [](ScriptStatePlanter& p) { p.task("alpha"); }, 0},
      {"event=3", [](ScriptStatePlanter& p) { p.w32(p.task("field event"), 3); }, 1},
      {"event=-1", [](ScriptStatePlanter& p) { p.task("field event", 0); }, 1},  // no work block
      {"event=3", [](ScriptStatePlanter& p) { p.w32(p.task("field event"), 1); }, 0},
      {"prompt", [](ScriptStatePlanter& p) { const GuestAddress ev = p.task("field event"); p.w32(ev, 1); p.w32(ev + offsetof(FldEventWork, prompt), 1); }, 1},
      {"prompt", [](ScriptStatePlanter& p) { const GuestAddress ev = p.task("field event"); p.w32(ev, 2); p.w32(ev + offsetof(FldEventWork, prompt), 1); }, 0},
      {"flip=100", none, 1},
      {"flip=101", none, 0},
  });
}

// "msg" follows the first argument of window() and "choice" the second; "msg_closed" fails as soon
// as the second is 1. "msg_ready" goes by the flags in the third: 4 and 0x104 hold, while 5 fails
// because bit 0 is set too, and 0 fails because bit 2 is missing. "choice_ready" wants 2 where
// "choice" is content with 1.
TEST_F(ScriptCondTable, MessageWindowsTitleAndTownMap) {
  // The town map rows need byte 0 of the task's block to be 5; with 4, neither the menu nor its
  // slot is reported. The slot is the byte at 143 plus the cursor: cursor 2 reads +145 and cursor
  // 5 reads +148. Cursor 6 has no slot and gives -1.
  run({
      {"msg", [](ScriptStatePlanter& p) { p.window(1, 0); }, 1},
      {"msg", [](ScriptStatePlanter& p) { p.window(0, 0); }, 0},
      {"msg_closed", [](ScriptStatePlanter& p) { p.window(0, 0); }, 1},
      {"msg_closed", [](ScriptStatePlanter& p) { p.window(0, 1); }, 0},
      {"msg_ready", [](ScriptStatePlanter& p) { p.window(0, 0, 4); p.window(2, 0, 0x104); }, 1},
      {"msg_ready", [](ScriptStatePlanter& p) { p.window(1, 0, 5); }, 0},
      {"msg_ready", [](ScriptStatePlanter& p) { p.window(1, 0, 0); }, 0},  // text shown, flags 0
      {"choice", [](ScriptStatePlanter& p) { p.window(0, 1); }, 1},
      {"nochoice", [](ScriptStatePlanter& p) { p.window(0, 1); }, 0},
      {"nochoice", [](ScriptStatePlanter& p) { p.window(3, 0); }, 1},
      {"choice_ready", [](ScriptStatePlanter& p) { p.window(0, 2); }, 1},
      {"choice_ready", [](ScriptStatePlanter& p) { p.window(0, 1); }, 0},
      {"choice_cursor=2", [](ScriptStatePlanter& p) { p.window(0, 2, 0, 1); p.window(0, 2, 0, 2); }, 1},  // the last one
      {"choice_cursor=1", [](ScriptStatePlanter& p) { p.window(0, 2, 0, 1); p.window(0, 2, 0, 2); }, 0},
      {"title=8", [](ScriptStatePlanter& p) { const GuestAddress o = p.block(17712); p.w32(0x7CE388, o); p.w32(o + 4, 8); }, 1},
      {"title=-1", none, 1},
      {"title=8", none, 0},
      {"title_cursor=2", [](ScriptStatePlanter& p) { const GuestAddress o = p.block(17712); p.w32(0x7CE388, o); p.w32(o + 17696, 2); }, 1},
      {"title_cursor=0", none, 0},
      {"title_ready", [](ScriptStatePlanter& p) {
         // Title 8 is ready through two further records: the byte 4 in the block at 0x7CE3AC and
         // the word 0xC in the block at 0x7CE3B8. The global at 0x7CE388 leads to the title number
         // at +4.
         const GuestAddress o = p.block(17712);
         p.w32(0x7CE388, o);
         p.w32(o + 4, 8);
         const GuestAddress screen = p.block(16), wait = p.block(16);
         p.w32(0x7CE3AC, screen), p.w8(screen, 4);
         p.w32(0x7CE3B8, wait), p.w32(wait, 0xC);
       }, 1},
      {"title_ready", [](ScriptStatePlanter& p) {
         // The same state as in the row above except for the last word, 0x8 in place of 0xC: with
         // bit 2 missing, the title is not ready.
         const GuestAddress o = p.block(17712);
         p.w32(0x7CE388, o);
         p.w32(o + 4, 8);
         const GuestAddress screen = p.block(16), wait = p.block(16);
         p.w32(0x7CE3AC, screen), p.w8(screen, 4);
         p.w32(0x7CE3B8, wait), p.w32(wait, 0x8);
       }, 0},
      {"title_ready", [](ScriptStatePlanter& p) {
         // Title 17 is ready with a block at 0x7CE3B4; the two globals that title 8 needs are not
         // planted here.
         const GuestAddress o = p.block(17712), menu = p.block(16);
         p.w32(0x7CE388, o), p.w32(o + 4, 17);
         p.w32(0x7CE3B4, menu);
       }, 1},
      {"title_ready", [](ScriptStatePlanter& p) {
         // Differs from the title 17 row in two ways, the title number 9 and the first byte 8 of
         // the menu block, and must not count as ready.
         const GuestAddress o = p.block(17712), menu = p.block(16);
         p.w32(0x7CE388, o), p.w32(o + 4, 9);
         p.w32(0x7CE3B4, menu), p.w8(menu, 8);
       }, 0},
      {"menu=townmap", [](ScriptStatePlanter& p) { p.w8(p.task("w_LMapMenu proc", 160), 5); }, 1},
      {"menu=townmap", [](ScriptStatePlanter& p) { p.w8(p.task("w_LMapMenu proc", 160), 4); }, 0},
      {"cursor=2", [](ScriptStatePlanter& p) { const GuestAddress w = p.task("w_LMapMenu proc", 160); p.w8(w, 5); p.w8(w + 150, 2); }, 1},
      {"cursor=3", [](ScriptStatePlanter& p) { const GuestAddress w = p.task("w_LMapMenu proc", 160); p.w8(w, 5); p.w8(w + 150, 2); }, 0},
      {"slot=7", [](ScriptStatePlanter& p) { const GuestAddress w = p.task("w_LMapMenu proc", 160); p.w8(w, 5); p.w8(w + 150, 2); p.w8(w + 145, 7); }, 1},
      {"slot=-1", [](ScriptStatePlanter& p) { const GuestAddress w = p.task("w_LMapMenu proc", 160); p.w8(w, 5); p.w8(w + 150, 6); }, 1},
      {"slot=9", [](ScriptStatePlanter& p) { const GuestAddress w = p.task("w_LMapMenu proc", 160); p.w8(w, 5); p.w8(w + 150, 5); p.w8(w + 148, 9); }, 1},  // the last cursor with a slot
      {"slot=7", [](ScriptStatePlanter& p) { const GuestAddress w = p.task("w_LMapMenu proc", 160); p.w8(w, 4); p.w8(w + 145, 7); p.w8(w + 150, 2); }, 0},
  });
}

namespace {
// A battle with the hero (unit 1) and unit 2 in the party and enemies 1 and 2.
void a_battle(ScriptStatePlanter& p) {
  // The numbers are chosen so that the rows can tell units apart: HP 40 and 5 in the party, 90 and
  // 30 among the enemies, with SP 10, 3, 20 and 8. Enemy 2 carries bit 20, which "efdown2" finds
  // and "efdown1" must not. Changing a value here moves the limits in the table below.
  p.battle_unit(false, 1, 40, 10);
  p.battle_unit(false, 2, 5, 3);
  p.battle_unit(true, 1, 90, 20, 0, 4, 1);
  p.battle_unit(true, 2, 30, 8, 1u << 20, 4, 0);
}
// The side's unit planted `index`-th.
GuestAddress unit_of(ScriptStatePlanter&, bool enemy, int index) {
  // List 1 holds the enemies and list 0 the party. Starting from the oldest unit and following
  // next gives planting order, so index 0 is the first one planted. The side must have more than
  // `index` units, as the walk does not check for the end of the list.
  GuestAddress u = btlWork()->unitLists[enemy ? 1 : 0].oldest;
  for (int i = 0; i < index; ++i) u = qz_guest_ptr<BtlUnit>(u)->next;
  return u;
}
// The state-6 action of the hero targeting enemy 2 (30 HP) with a target count of 1.
void targeting(ScriptStatePlanter& p) {
  // The units come first, because unit_of finds them through the battle's lists. The state-5
  // action of unit 2 is there to be passed over: "turn=1" holds, so the acting unit is taken from
  // the hero's state-6 action.
  a_battle(p);
  p.action(5, unit_of(p, false, 1));
  p.action(6, unit_of(p, false, 0), unit_of(p, true, 1), 1);
}
}  // namespace

// The limits come in pairs that pin the value read: "herohp<41" holds and "herohp<40" fails, so
// the reading is 40. "battle=command" holds with a state-5 action or with an offer at 0x7CE2E8
// whose first word is not 0x20. In the affinity rows, +6 is the 16-bit word with index 3, so
// "efweak1_3" sees it and "efweak1_2" does not.
TEST_F(ScriptCondTable, BattleUnitsAndActions) {
  run({
      {"battle", a_battle, 1},
      {"battle", none, 0},
      {"nobattle", none, 1},
      {"nobattle", a_battle, 0},
      {"battle=command", [](ScriptStatePlanter& p) { a_battle(p); p.action(5); }, 1},
      {"battle=command", [](ScriptStatePlanter& p) { a_battle(p); p.action(4); }, 0},
      {"battle=command", [](ScriptStatePlanter& p) { a_battle(p); p.w32(0x7CE2E8, p.block(32)); }, 1},  // idle offer
      {"battle=command", [](ScriptStatePlanter& p) { a_battle(p); const GuestAddress o = p.block(32); p.w32(0x7CE2E8, o); p.w32(o, 0x20); }, 0},
      {"battle=target", targeting, 1},
      {"battle=target", [](ScriptStatePlanter& p) { a_battle(p); p.action(5); }, 0},
      {"battle=allout", [](ScriptStatePlanter& p) { a_battle(p); p.action(28); }, 1},
      {"battle=allout", targeting, 0},
      {"herohp<41", a_battle, 1},
      {"herohp<40", a_battle, 0},
      {"herosp<11", a_battle, 1},
      {"herosp<10", a_battle, 0},
      {"herobad=8", [](ScriptStatePlanter& p) { p.battle_unit(false, 1, 40, 10, 8); }, 1},
      {"herobad", [](ScriptStatePlanter& p) { p.battle_unit(false, 1, 40, 10, 0x20); }, 0},
      {"allylow<6", a_battle, 1},
      {"allylow<5", a_battle, 0},
      {"anydead", [](ScriptStatePlanter& p) { a_battle(p); p.battle_unit(false, 3, 0, 0, 1u << 19); }, 1},
      {"anydead", a_battle, 0},
      {"bpc2<6", a_battle, 1},
      {"bpc2<5", a_battle, 0},
      {"bsp2<4", a_battle, 1},
      {"bsp2<3", a_battle, 0},
      {"bdead3", [](ScriptStatePlanter& p) { a_battle(p); p.battle_unit(false, 3, 0, 0, 1u << 19); }, 1},
      {"bdead2", a_battle, 0},
      {"efoe1", a_battle, 1},
      {"efoe3", a_battle, 0},
      {"efhp1<91", a_battle, 1},
      {"efhp1<90", a_battle, 0},
      {"efsp1<21", a_battle, 1},
      {"efsp1<20", a_battle, 0},
      {"efdown2", a_battle, 1},
      {"efdown1", a_battle, 0},
      {"atac2_7", [](ScriptStatePlanter& p) { p.battle_unit(false, 2, 5, 3, 0, 0, 0, 7); }, 1},
      {"atac2_6", [](ScriptStatePlanter& p) { p.battle_unit(false, 2, 5, 3, 0, 0, 0, 7); }, 0},
      {"efweak1_3", [](ScriptStatePlanter& p) { a_battle(p); p.w16(p.affinity_table(2) + 32 + 6, 0x800); }, 1},
      {"efnull1_3", [](ScriptStatePlanter& p) { a_battle(p); p.w16(p.affinity_table(2) + 32 + 6, 0x800); }, 0},
      {"efnull1_3", [](ScriptStatePlanter& p) { a_battle(p); p.w16(p.affinity_table(2) + 32 + 6, 0x0100); }, 1},
      {"efweak1_2", [](ScriptStatePlanter& p) { a_battle(p); p.w16(p.affinity_table(2) + 32 + 6, 0x800); }, 0},
      {"turn=1", targeting, 1},
      {"turn=2", targeting, 0},
      {"turn=2", [](ScriptStatePlanter& p) { a_battle(p); p.action(5, unit_of(p, false, 0)); p.action(5, unit_of(p, false, 1)); }, 1},
      {"target=2", targeting, 1},
      {"target=0", targeting, 1},
      {"target=1", targeting, 0},
      {"tcount=1", targeting, 1},
      {"tcount=2", targeting, 0},
      {"tweak", targeting, 1},    // 30 is the lowest enemy HP
      {"tstrong", targeting, 0},  // 90 is higher
      {"tstrong", [](ScriptStatePlanter& p) {
         // With a single enemy, the target has the highest HP there is, so "tstrong" holds. The 0
         // passed to action() leaves it without an acting unit, which the target conditions do not
         // need.
         p.battle_unit(true, 1, 90);
         p.action(6, 0, unit_of(p, true, 0));
       }, 1},
      {"tweak", [](ScriptStatePlanter& p) {
         // The target is the first enemy with 90 HP while the second has 10, so it is not the
         // weakest one.
         p.battle_unit(true, 1, 90);
         p.battle_unit(true, 2, 10);
         p.action(6, 0, unit_of(p, true, 0));
       }, 0},
  });
}

namespace {
// The command menu in state `state`, with flag word +0 bit 2 set and the wheel at 2.
GuestAddress menu_in(ScriptStatePlanter& p, uint32_t state) {
  // Plants the battle too, since the menu rows are meant to be read inside one, and returns the
  // menu's address so that a row can add its own fields on top.
  a_battle(p);
  const GuestAddress m = p.command_menu();
  p.w32(m, 4);
  p.w32(m + 48, state);
  // Set whatever the state is. "wheel=2" then fails in state 1 because of the state and not for
  // want of the value.
  p.w32(m + 68, 2);
  return m;
}
}  // namespace

// The battle result's state: the result global's record, its state word; no result without the
// global.
TEST_F(ScriptCondTable, TheBattleResultsState) {
  // The result global is set through its own function and not through the planter, so this test
  // saves it and puts it back itself.
  const GuestAddress before = br_root_work_global();
  // Makes a plant for a given state. The value is captured by copy because the returned lambda
  // runs later, inside run(), when this call is long over.
  const auto result_in = [](int32_t state) {
    return [state](ScriptStatePlanter& p) {
      const GuestAddress w = p.block(sizeof(BrRootWork));
      p.w32(w + offsetof(BrRootWork, state), uint32_t(state));
      br_root_set_work_global(w);
    };
  };
  // A global of 0 has to read as -1. State 0 is a real state, as the row "result=0" with a record
  // shows, so the two cases must stay distinct.
  const auto no_result = [](ScriptStatePlanter&) { br_root_set_work_global(0); };
  run({
      {"result=7", result_in(7), 1},
      {"result=2", result_in(7), 0},
      {"result=0", result_in(0), 1},
      {"result=-1", no_result, 1},
      {"result=0", no_result, 0},
  });
  // Reached even when rows fail, as run() does not stop the test on a failure.
  br_root_set_work_global(before);
}

// The name entry's names: the glyphs of each that are not the blank glyph, while its keyboard
// task runs; the glyphs before or after a blank count alike.
TEST_F(ScriptCondTable, TheNameEntrysGlyphs) {
  // The plants below overwrite both name rows directly, so their bytes are kept here and copied
  // back at the end.
  char family[kNameEntryNameBytes], given[kNameEntryNameBytes];
  std::memcpy(family, sNameEntryRow0, sizeof family);
  std::memcpy(given, sNameEntryRow1, sizeof given);
  // The family name's glyphs at the positions in `f`, the given name's in `g`, a letter glyph
  // "AA" on a blank "__".
  const auto names = [](std::vector<int> f, std::vector<int> g, bool keyboard) {
    // Copies the position lists and the flag, which are parameters of the outer lambda and gone by
    // the time the row runs.
    return [=](ScriptStatePlanter& p) {
      // A glyph takes two bytes, so the blank is 0x5F5F, the same two underscores that fill the
      // names below.
      p.w16(kNameEntryBlankGlyph, uint16_t('_' | '_' << 8));
      for (char* name : {sNameEntryRow0, sNameEntryRow1}) {
        // Clears the whole name before laying down blanks, so that letters from the previous row
        // cannot be counted again.
        std::memset(name, 0, kNameEntryNameBytes);
        for (int i = 0; i < kNameEntryFieldGlyphs; ++i) std::memcpy(name + 2 * i, "__", 2);
      }
      // Glyph i starts at byte 2 * i: positions 0 and 5 write bytes 0 and 10. With 7 in the given
      // name, that row counts "2:1" although blanks lie between and before the letters.
      for (int i : f) std::memcpy(sNameEntryRow0 + 2 * i, "AA", 2);
      for (int i : g) std::memcpy(sNameEntryRow1 + 2 * i, "AA", 2);
      // The last row has full names but no keyboard task, and must fail: the names count while the
      // task is there.
      if (keyboard) p.task("M_Name_KeyProc");
    };
  };
  const std::vector<int> full = {0, 1, 2, 3, 4, 5, 6, 7};
  run({
      {"name=8:2", names(full, {0, 1}, true), 1},
      {"name=8:2", names({0, 1, 2, 3, 4, 5, 6}, {0, 1}, true), 0},
      {"name=8:2", names(full, {0}, true), 0},
      {"name=7:2", names(full, {0, 1}, true), 0},
      {"name=8:1", names(full, {0, 1}, true), 0},
      {"name=2:1", names({0, 5}, {7}, true), 1},
      {"name=0:0", names({}, {}, true), 1},
      {"name=8:2", names(full, {0, 1}, false), 0},
  });
  std::memcpy(sNameEntryRow0, family, sizeof family);
  std::memcpy(sNameEntryRow1, given, sizeof given);
}

// A list reading belongs to one menu state: skills to 1, items to 2, "semblanid" to 3, tactics to
// 4. The skill id sits at 76 plus 8 times the cursor: cursor 1 reads +84. Cursor 8 would reach
// +140, and the row that plants 77 there still fails, so the cursor is checked against the length
// of the list.
TEST_F(ScriptCondTable, TheCommandMenu) {
  // What blocks "ui_ready" also depends on the state: 0x40 at +32 does in state 1, and 1 at +36
  // does in state 4, but 1 at +32 in state 3 does not. "wheel_ready" needs an action in state 5
  // besides the menu.
  run({
      {"wheel=2", [](ScriptStatePlanter& p) { menu_in(p, 0); }, 1},
      {"wheel=2", [](ScriptStatePlanter& p) { menu_in(p, 1); }, 0},
      {"bstate=3", [](ScriptStatePlanter& p) { menu_in(p, 3); }, 1},
      {"bstate=3", [](ScriptStatePlanter& p) { menu_in(p, 2); }, 0},
      {"bsub=5", [](ScriptStatePlanter& p) { p.w32(menu_in(p, 3) + 52, 5); }, 1},
      {"bsub=5", [](ScriptStatePlanter& p) { menu_in(p, 3); }, 0},
      {"skill=77 skillcur=1", [](ScriptStatePlanter& p) { const GuestAddress m = menu_in(p, 1); p.w32(m + 30340, 1); p.w16(m + 84, 77); }, 1},
      {"skill=77", [](ScriptStatePlanter& p) { const GuestAddress m = menu_in(p, 1); p.w32(m + 30340, 8); p.w16(m + 140, 77); }, 0},
      {"skillok", [](ScriptStatePlanter& p) { const GuestAddress m = menu_in(p, 1); p.w32(m + 72, 4); }, 1},
      {"skillok", [](ScriptStatePlanter& p) { const GuestAddress m = menu_in(p, 1); p.w32(m + 72, 2); }, 0},
      {"itemid=4010", [](ScriptStatePlanter& p) { const GuestAddress m = menu_in(p, 2); p.w32(m + 30392, 3); p.w16(m + 194, 4010); }, 1},
      {"itemid=4010", [](ScriptStatePlanter& p) { const GuestAddress m = menu_in(p, 2); p.w32(m + 30392, 224); }, 0},
      {"semblanid=12", [](ScriptStatePlanter& p) { const GuestAddress m = menu_in(p, 3); p.w32(m + 30444, 2); p.w16(m + 664, 12); }, 1},
      {"semblanid=12", [](ScriptStatePlanter& p) { const GuestAddress m = menu_in(p, 1); p.w32(m + 30444, 2); p.w16(m + 664, 12); }, 0},
      {"tacticcur=3", [](ScriptStatePlanter& p) { p.w32(menu_in(p, 4) + 30548, 3); }, 1},
      {"tacticcur=3", [](ScriptStatePlanter& p) { p.w32(menu_in(p, 0) + 30548, 3); }, 0},
      {"ui_ready", [](ScriptStatePlanter& p) { menu_in(p, 1); }, 1},
      {"ui_ready", [](ScriptStatePlanter& p) { p.w32(menu_in(p, 1) + 32, 0x40); }, 0},
      {"ui_ready", [](ScriptStatePlanter& p) { p.w32(menu_in(p, 3) + 32, 0x1); }, 1},
      {"ui_ready", [](ScriptStatePlanter& p) { p.w32(menu_in(p, 4) + 36, 0x1); }, 0},
      {"wheel_ready", [](ScriptStatePlanter& p) { menu_in(p, 0); p.action(5); }, 1},
      {"wheel_ready", [](ScriptStatePlanter& p) { menu_in(p, 0); }, 0},  // no action in state 5
      {"ui_ready", targeting, 1},  // a state-6 action makes the menu ready
  });
}

// "fhp" takes the lowest HP: with 50 and 10 it reads 10, and character 6 with 1 HP is left out of
// it. It gives no result during a battle. Death is bit 19 of the flags, so HP 0 without that bit
// does not satisfy "fdead".
TEST_F(ScriptCondTable, CharactersOutsideBattle) {
  run({
      {"fhp<20", [](ScriptStatePlanter& p) { p.character(1, 50, 5); p.character(3, 10, 5); }, 1},
      {"fhp<10", [](ScriptStatePlanter& p) { p.character(1, 50, 5); p.character(3, 10, 5); p.character(6, 1, 1); }, 0},
      {"fhp<20", [](ScriptStatePlanter& p) { p.character(1, 10, 5); p.battle(); }, 0},
      {"fhero<51", [](ScriptStatePlanter& p) { p.character(1, 50, 5); }, 1},
      {"fhero<51", [](ScriptStatePlanter& p) { p.character(1, 50, 5, 0, 1, false); }, 0},
      {"fhero<51", [](ScriptStatePlanter& p) { p.character(1, 0, 5); }, 0},  // HP 0 and not dead: absent
      {"fsp<6", [](ScriptStatePlanter& p) { p.character(1, 50, 5); }, 1},
      {"fsp<5", [](ScriptStatePlanter& p) { p.character(1, 50, 5); }, 0},
      {"fdead", [](ScriptStatePlanter& p) { p.character(1, 50, 5); p.character(4, 0, 0, 1u << 19); }, 1},
      {"fdead", [](ScriptStatePlanter& p) { p.character(1, 50, 5); p.character(4, 0, 0); }, 0},
      {"fpc3<11", [](ScriptStatePlanter& p) { p.character(3, 10, 5); }, 1},
      {"fpc3<11", [](ScriptStatePlanter& p) { p.character(3, 0, 5); }, 0},  // HP 0 and not dead: no reading
      {"fspc3<6", [](ScriptStatePlanter& p) { p.character(3, 10, 5); }, 1},
      {"fspc3<5", [](ScriptStatePlanter& p) { p.character(3, 10, 5); }, 0},
      {"flv<10", [](ScriptStatePlanter& p) { p.character(1, 10, 5, 0, 9); }, 1},
      {"flv<9", [](ScriptStatePlanter& p) { p.character(1, 10, 5, 0, 9); }, 0},
  });
}

// Day 0 is 4/5. April has 30 days, so day 25 is 4/30 and day 26 is 5/1, which is why the two
// "date=5/1" rows differ. "have=" without a count asks for at least one, and ":0" holds when
// nothing is planted. The flag rows set a neighbouring number to catch a wrong bit.
TEST_F(ScriptCondTable, DataStoreWords) {
  // "equipped" goes through two steps: the slot word picks an entry of the stock, and the entry
  // gives the id. Slot 2 finds 33, slot 1 does not, and slot 12 gives -1. The "slactive" word is
  // read as signed 16 bits, so 0xFFFF is -1.
  run({
      {"flag=100", [](ScriptStatePlanter& p) { p.flag(100, true); }, 1},
      {"flag=100", [](ScriptStatePlanter& p) { p.flag(101, true); }, 0},
      {"noflag=100", [](ScriptStatePlanter& p) { p.flag(101, true); }, 1},
      {"noflag=40", [](ScriptStatePlanter& p) { p.flag(40, true); }, 0},
      {"day=12", [](ScriptStatePlanter& p) { p.calendar(12, 0); }, 1},
      {"date=4/5 day=0", [](ScriptStatePlanter& p) { p.calendar(0, 0); }, 1},
      {"date=5/1", [](ScriptStatePlanter& p) { p.calendar(26, 0); }, 1},
      {"date=5/1", [](ScriptStatePlanter& p) { p.calendar(25, 0); }, 0},
      {"time=3", [](ScriptStatePlanter& p) { p.calendar(0, 3); }, 1},
      {"time=3", [](ScriptStatePlanter& p) { p.calendar(0, 4); }, 0},
      {"have=4010", [](ScriptStatePlanter& p) { p.item(4010, 1); }, 1},
      {"have=4010", none, 0},
      {"have=4010:0", none, 1},
      {"have=4010:3", [](ScriptStatePlanter& p) { p.item(4010, 2); }, 0},
      {"equipped=33", [](ScriptStatePlanter& p) { p.w16(DAT_AT(equippedStockSlot), 2); datGameData().stock[2].id = 33; }, 1},
      {"equipped=-1", [](ScriptStatePlanter& p) { p.w16(DAT_AT(equippedStockSlot), 12); }, 1},
      {"equipped=33", [](ScriptStatePlanter& p) { p.w16(DAT_AT(equippedStockSlot), 1); datGameData().stock[2].id = 33; }, 0},
      {"slrank=4:3", [](ScriptStatePlanter& p) { p.w8(0x836276 + 4, 3); }, 1},
      {"slrank=4:>3", [](ScriptStatePlanter& p) { p.w8(0x836276 + 4, 3); }, 0},
      {"slrank=4:>2", [](ScriptStatePlanter& p) { p.w8(0x836276 + 4, 3); }, 1},
      {"slrank=30:0", [](ScriptStatePlanter& p) { p.w8(0x836276 + 30, 3); }, 1},  // no link 30
      {"slactive=-1", [](ScriptStatePlanter& p) { p.w16(0x836274, 0xFFFF); }, 1},
      {"slactive=2", [](ScriptStatePlanter& p) { p.w16(0x836274, 1); }, 0},
  });
}

TEST_F(ScriptCondTable, FieldEnemiesHitBoxesAndTheAccessPoint) {
  // Two boxes, so that a search has to pick by number. The numbers in the tokens are hexadecimal:
  // "hit=10" finds box 0x10.
  const auto boxes = [](ScriptStatePlanter& p) {
    p.scene(1, 1);
    // The list is four x, z corners: (0,0), (4,0), (4,6) and (0,6). Their mean is x = 2 and z = 3,
    // the centre expected below; the 2.0f before them comes back as its height.
    p.hit_box(0x10, 2.0f, {0, 0, 4, 0, 4, 6, 0, 6});
    p.hit_box(0x22, 0.0f, {0, 0, 1, 1, 2, 2, 3, 3});
  };
  run({
      {"enemy", [](ScriptStatePlanter& p) { p.field_enemy(0, 1, 2, 3, -1); p.field_enemy(1, 1, 2, 3, 4); }, 1},
      {"enemy", [](ScriptStatePlanter& p) { p.field_enemy(0, 1, 2, 3, -1); }, 0},
      {"enemy<4", [](ScriptStatePlanter& p) { p.field_enemy(2, 1, 2, 3, 3); }, 1},
      {"enemy<3", [](ScriptStatePlanter& p) { p.field_enemy(2, 1, 2, 3, 3); }, 0},
      {"hit=10", boxes, 1},
      {"hit=11", boxes, 0},
      {"nohit=11", boxes, 1},
      {"nohit=22", boxes, 0},
      {"access", [](ScriptStatePlanter& p) { p.w32(0x86E580, 1); }, 1},
      {"access", [](ScriptStatePlanter& p) { p.w32(0x86E580, 2); }, 0},
  });
  // findHit is called without holds(), so the scene needs a planter that lives until the end of
  // the test.
  ScriptStatePlanter p;
  boxes(p);
  float centre[3];
  // An ASSERT, because centre has no initial values and means nothing unless the box was found.
  ASSERT_EQ(findHit(0x10, centre), 1);
  EXPECT_EQ(centre[0], 2.0f);
  EXPECT_EQ(centre[1], 2.0f);
  EXPECT_EQ(centre[2], 3.0f);
}

TEST_F(ScriptCondTable, GameServicesThroughTheirDoubles) {
  // The doubles are lambdas without captures, so the values they return have to be static for the
  // test to change them between calls.
  static int flag_value = 0, floor = 0;
  // The first double answers the same for whatever flag number it is asked, and the last gives the
  // floor. The three services in between are left null, as the conditions used here do not concern
  // them.
  const QzpcScriptGame game = {[](int32_t) { return int32_t(flag_value); }, nullptr, nullptr, nullptr,
                               [] { return int32_t(floor); }};
  qzpc_script_set_game_for_test(&game);
  // No flag is planted, so these results come from the double. At value 1 the plain "flag=100"
  // holds while "flag=100:2" compares with 2 and fails.
  flag_value = 1;
  EXPECT_EQ(holds("flag=100:2", none), 0);
  EXPECT_EQ(holds("flag=100", none), 1);
  flag_value = 2;
  EXPECT_EQ(holds("flag=100:2", none), 1);
  floor = 4;
  EXPECT_EQ(holds("floor=4", none), 1);
  EXPECT_EQ(holds("floor=5", none), 0);
}

// In "word=0x300000>8:5" the word at 0x300000 is an address, 8 is added to it and the word there
// is compared with 5: 0x300100 + 8 = 0x300108. Values are signed, so 0xFFFFFFFE matches -2, and an
// address outside the readable range reads 0.
TEST_F(ScriptCondTable, MemoryWatches) {
  // The two kinds differ on a broken chain: "word" with "!" then holds, while a task watch holds
  // neither way. A task name may contain a colon, as "ctl:task" does. In the "tw16" row, the word
  // at +4 points to w + 16, and 2 more reaches w + 18, where 0xFFFF is read as -1.
  run({
      {"word=0x300000>8:5", none, 0},   // null word: the chain is broken
      {"word=0x300000>8:!5", none, 1},
      {"word=0x300000>8:5", [](ScriptStatePlanter& p) { p.w32(0x300000, 0x300100); p.w32(0x300108, 5); }, 1},
      {"word=0x300000>8:!5", [](ScriptStatePlanter& p) { p.w32(0x300000, 0x300100); p.w32(0x300108, 5); }, 0},
      {"word=0x300000:-2", [](ScriptStatePlanter& p) { p.w32(0x300000, 0xFFFFFFFE); }, 1},
      {"word=0x50:0", none, 1},  // below the readable range: reads 0
      {"word=0x300000>0x7FFFFFFF:!0", [](ScriptStatePlanter& p) { p.w32(0x300000, 0x300000); }, 0},  // out of range: 0
      {"tw=ctl:task:8:7", [](ScriptStatePlanter& p) { p.w32(p.task("ctl:task") + 8, 7); }, 1},
      {"tw=ctl:task:8:!7", [](ScriptStatePlanter& p) { p.w32(p.task("ctl:task") + 8, 7); }, 0},
      {"tw16=t:4>2:-1", [](ScriptStatePlanter& p) { const GuestAddress w = p.task("t"); p.w32(w + 4, w + 16); p.w16(w + 18, 0xFFFF); }, 1},
      {"tw8=t:4>2:!-1", [](ScriptStatePlanter& p) { p.task("t"); }, 0},  // broken chain: never holds
      {"tw8=t:1:-1", [](ScriptStatePlanter& p) { p.w8(p.task("t") + 1, 0xFF); }, 1},
      {"tw=t:0:0", [](ScriptStatePlanter& p) { p.task("t", 0); }, 0},  // no work block
  });
}

TEST_F(ScriptCondTable, CountersAndTheHeroPosition) {
  // Set after SetUp has cleared the counters. 5 against 5 and 6 shows that the limit itself counts
  // for ">=".
  qzpc_script_counters()[3] = 5;
  EXPECT_EQ(holds("ctr3>=5", none), 1);
  EXPECT_EQ(holds("ctr3>=6", none), 0);
  const float pos[3] = {120, 0, 160};
  // The position is stamped with flip 97, so it is 3 frames old at flip 100 and still good. From
  // (120, 160) to (100, 200) is 20 in x and 40 in z, about 44.7: inside a radius of 50, outside
  // 39.
  qzpc_input_script_hero(pos, 97);
  EXPECT_EQ(holds("near=100,200,50", none, 100), 1);
  EXPECT_EQ(holds("near=100,200,39", none, 100), 0);
  EXPECT_EQ(holds("near=100,200,50", none, 101), 0);  // 4 frames old
}

// "or" splits the tokens into groups: the conditions within a group must all hold, and one group
// that holds is enough. So "msg choice" fails with a message alone, and a leading or trailing "or"
// makes an empty group that lets the whole line hold.
TEST_F(ScriptCondTable, OrGroupsAndNegation) {
  const auto msg = [](ScriptStatePlanter& p) { p.window(1, 0); };
  const auto choice = [](ScriptStatePlanter& p) { p.window(0, 1, 0, 0, 2); };
  run({
      {"msg or choice", msg, 1},
      {"msg or choice", choice, 1},
      {"msg or choice", none, 0},
      {"msg choice", msg, 0},
      {"msg choice", [](ScriptStatePlanter& p) { p.window(1, 1); }, 1},
      {"choice or", none, 1},  // a trailing or: an empty group holds
      {"or msg", none, 1},
      {"!msg", none, 1},
      {"!msg", msg, 0},
      {"battle or !battle", none, 1},
  });
}

TEST_F(ScriptCondTable, LogLinesAfterTheMark) {
  // In a child, so that the lines stay out of this process's ring.
  const ChildRun r = child_with_stderr([&] {
  // Logged before the mark is set, so "log=done" must miss it even though the text matches; the
  // later "now done" is found.
  qzpc_input_script_log_line("done early");
  qzpc_script_set_mark(qzpc_input_script_ring_mark());
  CHILD_CHECK((holds("log=done", none)) == 0);
  qzpc_input_script_log_line("now done");
  CHILD_CHECK((holds("log=done", none)) == 1);
  // A start line must satisfy "proc" and not "proc_end", though both name the same procedure.
  qzpc_input_script_log_line("procedure start <town>");
  CHILD_CHECK((holds("proc=town", none)) == 1);
  CHILD_CHECK((holds("proc_end=town", none)) == 0);
  // 300 lines in one wait: the oldest 44 are gone.
  qzpc_script_set_mark(qzpc_input_script_ring_mark());
  char line[32];
  for (int i = 0; i < 300; ++i) {
    // The fixed width and the closing semicolon make each number match its own line and no other.
    snprintf(line, sizeof line, "wait line %03d;", i);
    qzpc_input_script_log_line(line);
  }
  QzpcScriptCond c;
  parseCond("log=line 044;", &c, 1);
  QzpcScriptState* s = state_.get();
  qzpc_script_snapshot(s, 1);
  CHILD_CHECK((condTrue1(&c, s)) == 1);
  parseCond("log=line 043;", &c, 1);
  CHILD_CHECK((condTrue1(&c, s)) == 0);
  qzpc_script_set_mark(0);
  });
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(ScriptCondTable, TheRingUnderLoadNeverMatchesATornLine) {
  const ChildRun r = child_with_stderr([&] {
  // Each line is its number and then 150 copies of one letter chosen by the writer and the number
  // ('a'..'m' for one writer, 'n'..'z' for the other); two different letters side by side can only
  // come from an entry that one line half overwrote.
  std::atomic<int> running{2};
  // Runs in both threads at once. Writer 0 uses 'a' + n % 13 and writer 1 starts 13 letters later:
  // for n = 14, they write 'b' and 'o'. A line is 6 + 150 characters and a terminator, which fits
  // the 192 bytes.
  const auto writer = [&](int who) {
    char text[192];
    for (int n = 0; n < 10000; ++n) {
      const int len = snprintf(text, sizeof text, "%05d:", n);
      memset(text + len, 'a' + 13 * who + n % 13, 150);
      // memset has just overwritten the terminator that snprintf wrote at text[len], so a new one
      // is needed before the text is logged.
      text[len + 150] = 0;
      qzpc_input_script_log_line(text);
    }
    // Counted down after the writer's last line, so the search loop below goes on for as long as
    // either thread may still be writing.
    --running;
  };
  // Taken before the threads start, so their lines all fall after it; the final count is measured
  // from it too.
  const uint32_t start = qzpc_input_script_ring_mark();
  std::thread a(writer, 0), b(writer, 1);
  int torn = 0, found = 0, rounds = 0;
  char pattern[3] = {0, 0, 0};
  // A round looks for 25 mixed pairs with one first letter, and 26 rounds go through the alphabet.
  // Trying all the pairs in every round would be 650 searches.
  const auto search_round = [&] {
    ++rounds;
    const char x = char('a' + rounds % 26);  // one first letter a round, every second letter
    for (char y = 'a'; y <= 'z'; ++y) {
      // Two equal letters side by side are what a whole line looks like, so that pair would count
      // as torn by mistake.
      if (x == y) continue;
      pattern[0] = x, pattern[1] = y;
      torn += ringFind(pattern, start);
    }
    // Shows that the search can find something at all; without it, a ringFind that never matched
    // would pass as "nothing torn".
    for (char same : {'a', 'n'}) {  // whole lines of either writer
      pattern[0] = pattern[1] = same;
      found += ringFind(pattern, start);
    }
  };
  while (running > 0) {
    search_round();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // Both threads use locals of this body by reference, so they must end before it does. The last
  // round and the line count also need the writing to be over.
  a.join();
  b.join();
  // One more round once both have written: on a loaded machine the writers can finish before the
  // searches above meet a single whole line.
  search_round();
  CHILD_CHECK(torn == 0);
  // The last round makes sure of this: of the last 256 lines, one writer wrote at least 128 in a
  // row, and one in 13 of those is made of its first letter, 'a' or 'n'.
  CHILD_CHECK(found > 0);
  // Two writers with 10000 lines each: the mark advances by one per line, and none may be lost
  // when both log at the same time.
  CHILD_CHECK(qzpc_input_script_ring_mark() == start + 20000);
  });
  EXPECT_EQ(r.status, 0) << r.err;
}
