// The "field root" task: its states driven one update at a time, events, transitions, shutdown
// and destroy, the script phase rules, and a field brought up and taken down on the main road.
#include <functional>

#include "field_fixture.h"

#include "Kernel/h_cdvd.h"
#include "Kernel/h_fade.h"

namespace {

using namespace field_test;
using Names = std::vector<std::string>;

// Drives the field root task through its states and checks the state word, the log of service
// calls and the printed text. Most tests call Q_Field_UpdateRootTask by hand: answers() decides
// what the services report, so a zero there holds the root in a waiting state, and calls() lists
// what the root asked of them. The field archive is never read from disc; load_request_by_hand
// completes its request with a small archive built in the test. The last test runs the kernel's
// own task pass instead and compares memory before and after.
constexpr GuestAddress kScriptImage = 0x1F80000;

// One row of a driven walk: `before` changes the conditions, one update follows, and `state` is
// where the root must then stand. A null `before` means the update alone must give that state.
struct Step {
  const char* what;
  std::function<void(KwlnTask* root)> before;
  uint32_t state;  // after the update
};

class FieldRoot : public FieldTest {
 protected:
  // Ends a root and its children (the kernel ends them over its next passes).
  static void destroy(KwlnTask* root) {
    // Other live tasks are updated by these passes too, so a second root advances unless its
    // answers hold it.
    kwlnTaskDestroyWithHierarchy(root);
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
  }
  // Runs the steps, one update each, checking the state after each.
  void drive(KwlnTask* root, const std::vector<Step>& steps) {
    // A failed ASSERT leaves only this helper: the remaining steps are skipped, but the calling
    // test goes on with its later checks. The trace names the step that failed.
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      if (s.before) s.before(root);
      EXPECT_EQ(Q_Field_UpdateRootTask(root), 0u);
      ASSERT_EQ(work(root)->state, s.state);
    }
  }
  // Stands in for a script running to its end, which the phase states wait for.
  static void end_script(KwlnTask* root) { end(work(root)->scriptTask); }
  static std::string script_name(KwlnTask* root) {
    KwlnTask* t = task_at(work(root)->scriptTask);
    return t ? t->name : "none";
  }
};

// All gates start closed and are opened one at a time, so each wait is seen to hold before it is
// passed.
TEST_F(FieldRoot, ANormalFieldWalksItsStatesToTheIdleState) {
  FieldAnswers& a = answers();
  a.script_image = kScriptImage;
  a.script_size = 64;
  a.startup_ready = a.script_installed = a.event_table_installed = a.scene_finished = 0;
  a.party_set_up = a.pop_ready = a.fade_done = 0;
  KwlnTask* root = field_root(10, 3, 2);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(work(root)->state, kFldRootStartup);
  EXPECT_EQ(calls(), (Names{"field_takes_over", "release_all_scripts", "reset_main_camera",
                            "reset_follower_and_smap", "create epl delay(harlow)"}));
  // The archive name carries major and minor as three digits each: field 10, 3 gives F010_003.
  ASSERT_NE(pac(), nullptr);
  EXPECT_STREQ(pac()->name, "VOL:\\FIELD\\PACK\\F010_003.PAC");
  EXPECT_EQ(pac()->archive, 1u);
  // One update can enter the next state and stop at its gate. With the start-up data in, the root
  // moves from kFldRootStartup to kFldRootPac and waits there for the archive. kFldRootReady has
  // two gates: the pop scheduler must be ready and the fade-in hold must be off, so setting the
  // hold together with pop_ready keeps the root in place.
  drive(root, {
      {"start-up data not in", nullptr, kFldRootStartup},
      {"archive not loaded", [&](KwlnTask*) { a.startup_ready = 1; }, kFldRootPac},
      {"script not installed",
       [&](KwlnTask*) { ASSERT_TRUE(load_request_by_hand(pac(), field_archive({{"x.bin", "x"}}))); },
       kFldRootScript},
      {"phase 0 runs", [&](KwlnTask*) { a.script_installed = 1; }, kFldRootScene},
      {"event table not in", end_script, kFldRootLoad},
      {"scene not loaded", [&](KwlnTask*) { a.event_table_installed = 1; }, kFldRootLoad},
      {"phase 3 runs", [&](KwlnTask*) { a.scene_finished = 1; }, kFldRootCamera},
      {"party not set up", end_script, kFldRootParty},
      {"party set up", [&](KwlnTask*) { a.party_set_up = 1; }, kFldRootPhase1},
      {"phase 1 runs", nullptr, kFldRootHelpers},
      {"pop scheduler not ready", end_script, kFldRootReady},
      {"held", [&](KwlnTask* r) { a.pop_ready = 1, Q_Field_SetFadeInHold(r, 1); }, kFldRootReady},
      {"fading in", [&](KwlnTask* r) { Q_Field_SetFadeInHold(r, 0); }, kFldRootFadeIn},
      {"phase 2 runs", [&](KwlnTask*) { a.fade_done = 1; }, kFldRootPhase2},
      {"phase 2 running", nullptr, kFldRootPhase2},
      {"handed to the player", end_script, kFldRootIdle},
      {"idle", nullptr, kFldRootIdle},
  });
  // The scripts start in the order of phases 0, 3, 1, 2. Phase 1, third in the list, is the one
  // created from a header.
  EXPECT_EQ(calls_of("create script"), (Names{"create script memory 2", "create script memory 2",
                                               "create script header 2", "create script memory 2"}));
  EXPECT_EQ(calls_of("scene_"), (Names{"scene_load 10 3", "scene_placement 0", "scene_alt_minor 0"}));
  EXPECT_TRUE(called("create_pc_units 2"));
  EXPECT_TRUE(called("create w_smap draw proc"));
  EXPECT_TRUE(called("show w_smap draw proc 1"));
  EXPECT_EQ(calls_of("time_limit"), (Names{"time_limit_frozen 0", "time_limit_paused 0"}));
  EXPECT_EQ(calls_of("fade_duration"), Names{});
  EXPECT_EQ(calls_of("pop pause").size(), 1u);
  EXPECT_EQ(Q_Field_GetScriptPhase(), 2);
  EXPECT_NE(state()->padTask, 0u);
  testing::internal::CaptureStdout();
  Q_Field_SetShouldShutdown(root, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "shutdown field proc\n");
  // Shutdown takes two updates: the first moves to kFldRootEnd and still returns 0, the second
  // returns all ones.
  EXPECT_EQ(Q_Field_UpdateRootTask(root), 0u);
  EXPECT_EQ(work(root)->state, kFldRootEnd);
  EXPECT_EQ(Q_Field_UpdateRootTask(root), 0xFFFFFFFFu);
}

// The script phase rules by field id: which script each phase starts.
TEST_F(FieldRoot, ScriptPhaseRulesByFieldId) {
  // `scripts` is compared as a whole list, so an extra script fails a case as surely as a missing
  // one.
  struct Case {
    int32_t major, minor;
    Names scripts;  // phases 0, 3, 1, 2
  } cases[] = {
      {10, 3, {"create script memory 2", "create script memory 2", "create script header 2", "create script memory 2"}},
      {22, 52, {"create script memory 2", "create script memory 2", "create script header 2", "create script memory 2"}},
      {22, 5, {}},
      {10, 0, {}},  // procedure -1 starts nothing
      {21, 0, {"create script memory 2", "create script memory 0"}},  // the dungeon and block scripts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << "/" << c.minor);
    // Each case compares the complete call log and loads its own archive, so nothing of the case
    // before may remain.
    reset();
    Q_Fldrc_DestroyArchives();
    FieldAnswers& a = answers();
    a.script_image = kScriptImage;
    a.dungeon_script = 0x1F81000;
    a.block_image = 0x1F82000;
    a.block_loaded = 0;
    KwlnTask* root = field_root(c.major, c.minor);
    ASSERT_TRUE(load_request_by_hand(pac(), field_archive({{"x.bin", "x"}})));
    // The bound turns a root that never gets to idle into a failed check below instead of an
    // endless loop.
    for (int i = 0; i < 40 && work(root)->state != kFldRootIdle; ++i) {
      // The block script is reported as loaded only once the root stands in kFldRootReady, so
      // field 21 has to get that far without it.
      if (work(root)->state == kFldRootReady) a.block_loaded = 1;
      // Ending the script before every update lets each phase finish at once, so the loop need not
      // know which phase is running.
      end_script(root);
      Q_Field_UpdateRootTask(root);
    }
    EXPECT_EQ(work(root)->state, kFldRootIdle);
    EXPECT_EQ(calls_of("create script"), c.scripts);
    const bool dungeon = c.major == 21;
    EXPECT_EQ(called("request_block_script"), dungeon);
    EXPECT_EQ(called("destroy_block_script 50"), dungeon);
    kwlnTaskDestroyWithHierarchy(root);
  }
}

// The answers keep their defaults here, so no gate is opened by hand. The duration call follows
// the fade-in it applies to; field 10, 3 above makes no such call.
TEST_F(FieldRoot, Field32_2FadesInOver40Frames) {
  KwlnTask* root = field_root(32, 2);
  ASSERT_TRUE(load_request_by_hand(pac(), field_archive({{"x.bin", "x"}})));
  for (int i = 0; i < 20 && work(root)->state != kFldRootIdle; ++i) Q_Field_UpdateRootTask(root);
  EXPECT_EQ(work(root)->state, kFldRootIdle);
  EXPECT_EQ(calls_of("fade_"), (Names{"fade_in", "fade_duration 40"}));
}

TEST_F(FieldRoot, EventModeStates) {
  // `states` lists the state after each recorded update, beginning with the first. `placeRead`
  // says whether the event's place record can be read, and `placeMajor` is the major it then
  // gives.
  struct Case {
    const char* what;
    int32_t keyFree;
    int32_t placeRead, placeMajor;
    std::vector<uint32_t> states;
  } cases[] = {
      {"key-free start", 3, 1, 12, {kFldRootPac, kFldRootEventPlay, kFldRootEventParty, kFldRootEventPhase1, kFldRootFadeIn, kFldRootPhase2,
                                     kFldRootIdle}},
      {"no key-free start", -1, 1, 12, {kFldRootPac, kFldRootEventPlay, kFldRootEnd}},
      {"bad place record", -1, 0, 0, {kFldRootPac}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    Q_Fldrc_DestroyArchives();
    FieldAnswers& a = answers();
    a.key_free_start = c.keyFree;
    a.place_read = c.placeRead;
    a.place[0] = c.placeMajor;
    a.place[1] = 4;
    // The root is created for field 9, 1 while the place record names 12, 4, so the archive name
    // tells which of the two was used.
    KwlnTask* root = Q_Field_CreateRootTask(nullptr, 9, 1, 0, 0, 0, 0, 0, 0, 0, 700, 2, 3, 0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(work(root)->state, kFldRootEventWait);
    EXPECT_TRUE(called("reader 700 2 3 0"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(Q_Field_UpdateRootTask(root), 0u);
    const std::string out = testing::internal::GetCapturedStdout();
    // Text is printed exactly when the place record cannot be read; the root then keeps the field
    // it was created with and asks for F009_001.
    EXPECT_EQ(out.empty(), c.placeRead != 0) << out;
    ASSERT_NE(pac(), nullptr);
    EXPECT_STREQ(pac()->name, c.placeRead ? "VOL:\\FIELD\\PACK\\F012_004.PAC" : "VOL:\\FIELD\\PACK\\F009_001.PAC");
    ASSERT_TRUE(load_request_by_hand(pac(), field_archive({{"x.bin", "x"}})));
    std::vector<uint32_t> seen{work(root)->state};
    // The list of expected states sets the number of updates. The bad-record case lists one state,
    // already in `seen`, so its loop body does not run.
    while (seen.size() < c.states.size()) {
      // The additional update shows that the root waits while the viewer lives. It is not
      // recorded, so kFldRootEventPlay appears once in `seen`.
      if (work(root)->state == kFldRootEventPlay) {
        Q_Field_UpdateRootTask(root);  // the viewer still plays
        ASSERT_EQ(work(root)->state, kFldRootEventPlay);
        end(work(root)->eventViewerTask);
      }
      Q_Field_UpdateRootTask(root);
      seen.push_back(work(root)->state);
    }
    EXPECT_EQ(seen, c.states);
    // The four models go in every case, even the one that stops at kFldRootPac. Units are created
    // only with a key-free start, whose value 3 is passed on to create_pc_units.
    EXPECT_EQ(calls_of("destroy_pc_model").size(), 4u);
    EXPECT_EQ(called("create_pc_units 3"), c.keyFree == 3);
    EXPECT_EQ(called("apply_camera_resource"), c.keyFree == 3);  // the event's camera over the party
    kwlnTaskDestroyWithHierarchy(root);
  }
}

TEST_F(FieldRoot, TransitionFadesOutThenSwitchesToTheFieldSequence) {
  // With the fade unfinished the root must stay in kFldRootTransition; otherwise the first update
  // could already switch the sequence.
  answers().fade_done = 0;
  KwlnTask* root = field_root(10, 1);
  // The request acts at once, before any update: the state, the fade-out and the halt of thinking
  // are all in place when it returns.
  Q_Field_RequestTransition(root, 11, 2, 3);
  EXPECT_EQ(work(root)->state, kFldRootTransition);
  EXPECT_EQ(calls_of("fade_out"), Names{"fade_out 2"});
  EXPECT_TRUE(called("suspend_all_think"));
  Q_Field_UpdateRootTask(root);
  EXPECT_EQ(work(root)->state, kFldRootTransition);
  answers().fade_done = 1;
  Q_Field_UpdateRootTask(root);
  EXPECT_EQ(work(root)->state, kFldRootEnd);
  // The requested 11, 2, 3 reach the sequence change unaltered, and only after the fade is done.
  EXPECT_EQ(calls_of("change_seq"), Names{"change_seq 2 28 11 2 3 0 0"});
}

// The root's fade-out of a kind is a fade of that kind: the fade service's protocol gives the kind
// after the fade-out (which starts every fade as kind 0), and a fade that exists is left alone.
TEST_F(FieldRoot, TheKernelsFadeOutStartsAFadeOfTheKindItIsGiven) {
  *H_Fade_Work() = HFadeWork{};
  // This goes through the default kernel calls and the real fade work area, not the recorded
  // answers. The result is 1 when a fade was started and 0 when one was already active.
  EXPECT_EQ(fld_default_calls().kernel.fade_out(kFadeKindArea), 1);
  EXPECT_EQ(H_Fade_Work()->active, 1u);
  EXPECT_EQ(H_Fade_Work()->kind, kFadeKindArea);
  EXPECT_EQ(fld_default_calls().kernel.fade_out(kFadeKindColour2), 0);
  EXPECT_EQ(H_Fade_Work()->kind, kFadeKindArea);
  *H_Fade_Work() = HFadeWork{};
}

TEST_F(FieldRoot, ShutdownGoesToTheDungeonWhenThereIsOne) {
  KwlnTask* root = field_root(10, 1);
  answers().dungeon_shutdown = 1;
  Q_Field_RequestShutdown();
  // The dungeon accepted the request, so the root's own flag stays clear. Only the second request,
  // which the dungeon declines, sets it.
  EXPECT_EQ(work(root)->shutdownRequest, 0);
  answers().dungeon_shutdown = 0;
  testing::internal::CaptureStdout();
  Q_Field_RequestShutdown();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "shutdown field proc\n");
  EXPECT_EQ(work(root)->shutdownRequest, 1);
  // The log is not emptied between the two requests, so these lists cover both.
  EXPECT_EQ(calls_of("stop_sound").size(), 2u);
  EXPECT_EQ(calls_of("time_limit"), (Names{"time_limit_stop", "time_limit_stop"}));
}

TEST_F(FieldRoot, DestroyPrintsTheNextSequenceAndKeepsTheSceneForFieldSequences) {
  // Sequences 2, 3 and 5 keep the scene and 7 destroys it. The time limit is frozen and paused for
  // all four.
  for (int32_t next : {2, 3, 5, 7}) {
    SCOPED_TRACE(next);
    reset();
    answers().next_seq = next;
    KwlnTask* root = field_root(10, 1);
    ASSERT_NE(pac(), nullptr);
    testing::internal::CaptureStdout();
    destroy(root);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "next seq--------------------->" + std::to_string(next) + "\n");
    EXPECT_EQ(called("scene_destroy"), next == 7);
    EXPECT_EQ(calls_of("time_limit"), (Names{"time_limit_frozen 1", "time_limit_paused 1"}));
    EXPECT_EQ(pac(), nullptr);
    EXPECT_EQ(state()->rootTask, 0u);
  }
}

// Fields 4, 10 and a floor change on a dungeon floor tear down the scene as well. Field 33, 1
// releases battle effects only when the current floor is 0: the same field on floor 2 gives an
// empty list.
TEST_F(FieldRoot, DestroyByFieldKind) {
  struct Case {
    const char* what;
    int32_t major, minor, floor, floorChange;
    Names want;  // the lines of these kinds, in order
  } cases[] = {
      {"ordinary", 10, 1, 0, 0, {}},
      {"field 4/10", 4, 10, 0, 0, {"reset_pc_model_slots", "scene_destroy", "clear_floor_change"}},
      {"dungeon floor change", 22, 0, 1, 1, {"reset_pc_model_slots", "scene_destroy", "clear_floor_change"}},
      {"battle-effect field", 33, 1, 0, 0, {"request_battle_effects", "destroy_battle_effects"}},
      {"battle-effect major on a floor", 33, 1, 2, 0, {}},
  };
  const Names kinds = {"reset_pc_model_slots", "scene_destroy", "clear_floor_change", "request_battle_effects",
                       "destroy_battle_effects"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    answers().current_floor = c.floor;
    answers().floor_change = c.floorChange;
    KwlnTask* root = field_root(c.major, c.minor);
    testing::internal::CaptureStdout();
    destroy(root);
    testing::internal::GetCapturedStdout();
    Names got;
    // The log is the outer loop, so `got` keeps the order of the calls and the comparison checks
    // order too: effects are requested before they are destroyed. Lines must match a kind in full.
    for (const std::string& line : calls())
      for (const std::string& k : kinds)
        if (line == k) got.push_back(line);
    EXPECT_EQ(got, c.want);
    EXPECT_TRUE(called("destroy_all_units"));
    EXPECT_TRUE(called("clear_effect_slots"));
  }
}

// Creating the second root makes the shared root word name it. The destroy of the first must clear
// that word only if it still names itself, or the running field would lose its root.
TEST_F(FieldRoot, DestroyingAnOlderRootKeepsTheNewerRootWord) {
  KwlnTask* older = field_root(10, 1);
  KwlnTask* newer = field_root(10, 2);
  ASSERT_TRUE(older && newer);
  answers().startup_ready = 0;  // both wait in state 1
  testing::internal::CaptureStdout();
  destroy(older);
  EXPECT_EQ(state()->rootTask, qz_h2g(newer));
  destroy(newer);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(state()->rootTask, 0u);
}

// The main road: the kernel's task pass runs the root of a field whose archive our builder made
// up to the idle state; the shutdown releases every task and the archive.
TEST_F(FieldRoot, MainRoadUpAndDownReleasesEverything) {
  // Counts the entries of non-zero size in the allocation table at the start of the game arena.
  auto game_blocks = [] {
    int n = 0;
    const auto* table = static_cast<const HMallocBlockEntry*>(qz_g2h(kGameArena));
    for (uint32_t i = 0; i < kHMallocEntryCount; ++i) n += table[i].size != 0;
    return n;
  };
  // Both baselines are taken before the root exists, so whatever the fixture holds is in both
  // sides of the later comparison.
  const int blocks = game_blocks();
  const uint32_t bytes = qz_guest_read32(kSgByteTotal);
  KwlnTask* root = field_root(10, 1);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(load_request_by_hand(pac(), field_archive({{"f010.bf", std::string(64, 's')}})));
  // Once the archive is loaded, its member is found in the file cache under the pack directory, in
  // lower case.
  EXPECT_NE(H_Cdvd_CacheFindFile("field/pack/f010.bf", nullptr), nullptr);
  for (int i = 0; i < 30 && work(root)->state != kFldRootIdle; ++i) kwlnTaskMain();
  ASSERT_EQ(work(root)->state, kFldRootIdle);
  // Proves that the running field does hold blocks, so the equal count after shutdown means they
  // were released.
  EXPECT_GT(game_blocks(), blocks);
  Q_Field_RequestShutdown();
  testing::internal::CaptureStdout();
  // The passes cover the update into kFldRootEnd, the one that returns all ones, and the removal
  // of the root and its children. The disc service then runs once before its queue and cache are
  // checked.
  for (int i = 0; i < 4; ++i) kwlnTaskMain();
  H_Cdvd_Read();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(kwlnTaskGetTaskByName("field root"), nullptr);
  EXPECT_EQ(game_blocks(), blocks);
  EXPECT_EQ(cdvd_test::queue(), Names{});
  EXPECT_EQ(cdvd_test::cache_in_use(), 0);
  EXPECT_EQ(qz_guest_read32(kSgByteTotal), bytes);
  EXPECT_EQ(state()->rootTask, 0u);
}

}  // namespace
