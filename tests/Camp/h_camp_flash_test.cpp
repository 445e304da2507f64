// The pause menu's animation task: screen requests and their table, the clip steps with their
// files, cues and slots, the blends and fades, and its end. The clip players are recording
// stand-in tasks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camp_fixture.h"

namespace {

using namespace camp_test;

// Runs the real animation task with recording clip players. SetUp spends one pass on the task's
// start, so a test begins with a task ready for a request.
class CampMenuAnimTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    menu_ = h_campCreateMenuTask(root_);
    ASSERT_NE(menu_, nullptr);
    pass();  // starts
    w_ = work<CampMenuAnimWork>(menu_);
  }
  // A clip already playing in slot n.
  GuestAddress plant(int32_t n, const char* path) {
    // The clip is a child of the menu task, as the real ones are, and it is marked ready and
    // playing so that fades can act on it at once. Making it leaves a line in calls(), which is
    // why tests clear the record after planting.
    const GuestAddress c = qz_h2g(si_clip_create(menu_, kCampClipPriority, path));
    clip(c).ready = clip(c).playing = true;
    // Slots are numbered from 5: 5 is the root's background in clips[0], 6 the main clip in
    // clips[1], 7 the page clip in clips[2].
    w_->clips[n - 5] = c;
    return c;
  }
  KwlnTask* menu_ = nullptr;
  CampMenuAnimWork* w_ = nullptr;
};

TEST_F(CampMenuAnimTest, OpeningPlaysTheRootClipOnceAndShowsTheEntriesAsItStarts) {
  EXPECT_STREQ(menu_->name, "h_camp_flash_control");
  EXPECT_EQ(menu_->priority, 6335u);
  // 1 means the request was accepted; 0 means it was refused because a step is still running.
  ASSERT_EQ(h_campRequestRootMenuTransition(menu_, kCampScreenRoot), 1);
  EXPECT_EQ(w_->state, 1);
  EXPECT_EQ(w_->screen, 1);
  pass();
  EXPECT_EQ(w_->state, 2);
  pass();
  ASSERT_EQ(calls(), std::vector<std::string>{"create camp/main_all/if_c_mai01.anm"});
  // A new clip waits in prepared and moves to its slot when the step ends, so clips[0] stays 0
  // until then.
  const GuestAddress c = w_->prepared;
  ASSERT_NE(c, 0u);
  EXPECT_EQ(task_at(c)->parent, qz_h2g(menu_));
  EXPECT_EQ(task_at(c)->priority, 6333u);

  // While the clip loads, and while it plays, every request is refused and changes nothing.
  for (int i = 0; i < 3; ++i) pass();
  EXPECT_EQ(w_->shown, 0);
  EXPECT_EQ(h_campRequestRootMenuTransition(menu_, kCampScreenItems), 0);
  EXPECT_EQ(w_->state, 2);
  EXPECT_EQ(w_->screen, 1);

  clip(c).ready = true;
  calls().clear();
  pass();
  EXPECT_EQ(calls(), (std::vector<std::string>{"play camp/main_all/if_c_mai01.anm", "cue 0003"}));
  EXPECT_EQ(clip(c).stop, 1);
  // The shown flag is set in the pass that starts the clip, 24 updates before the step ends, so a
  // screen can draw its entries while the clip plays.
  EXPECT_EQ(h_campGetRootMenuTransitionComplete(menu_), 1);
  // 23 further updates leave the step running; the pass after the loop is the one that puts the
  // clip in its slot and frees the state.
  for (int i = 1; i < 24; ++i) pass();
  EXPECT_EQ(w_->state, 2);
  EXPECT_EQ(w_->clips[0], 0u);
  pass();  // the 24th update after the start
  EXPECT_EQ(w_->state, 0);
  EXPECT_EQ(w_->clips[0], c);
  EXPECT_EQ(w_->prepared, 0u);

  // The current screen again: shown at once, no clip.
  calls().clear();
  EXPECT_EQ(h_campRequestRootMenuTransition(menu_, kCampScreenRoot), 1);
  EXPECT_EQ(w_->state, 0);
  EXPECT_EQ(w_->shown, 1);
  EXPECT_TRUE(calls().empty());
}

// (requested, current) -> the state started, or -1 for the shown flag at once, or 0 for nothing.
TEST_F(CampMenuAnimTest, RequestsFollowTheirTable) {
  struct Row {
    int32_t want, from, result;
  };
  // Each pair has its own result, and direction matters: 16 from 15 starts state 47, 15 from 16
  // starts state 49.
  const Row rows[] = {
      {0, 9, 13},  {1, 0, 1},   {1, 1, -1},  {1, 5, 0},   {1, 16, 11}, {1, 10, 0},  {2, 1, 3},   {2, 13, -1},
      {2, 3, 9},   {2, 4, 0},   {3, 3, 7},   {3, 9, -1},  {3, 4, 0},   {4, 1, 45},  {4, 5, 55},  {5, 4, 53},
      {6, 1, 57},  {7, 1, 33},  {7, 8, 37},  {8, 7, 35},  {9, 0, -1},  {9, 1, 15},  {9, 14, 19}, {9, 11, 23},
      {9, 12, 29}, {10, 13, 17}, {11, 1, 15}, {11, 9, 21}, {11, 12, 31}, {12, 9, 25}, {12, 11, 27}, {13, 10, -1},
      {13, 1, 39}, {13, 14, 43}, {14, 13, 41}, {15, 1, 45}, {15, 16, 49}, {16, 15, 47}, {16, 1, 0},  {17, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.want) + " from " + std::to_string(r.from));
    // Shown starts at 1 so that a request that clears it can be told from one that leaves it
    // alone.
    w_->state = 0, w_->shown = 1, w_->screen = r.from;
    // A pair without a step is accepted as well: the screen number is taken over, shown becomes 0
    // and the state stays 0.
    EXPECT_EQ(h_campRequestRootMenuTransition(menu_, r.want), 1);
    EXPECT_EQ(w_->state, r.result > 0 ? r.result : 0);
    EXPECT_EQ(w_->shown, r.result == -1 ? 1 : 0);
    EXPECT_EQ(w_->screen, r.want);
  }
}

// Each clip step: the file, the idle updates before it is made, its cue, how it finishes and the
// slot it ends in; the clips it replaces end, the root's background stays.
enum Pattern { kMain24, kMainEnd, kPage, kChange };
// The pattern sets how a step ends and what it replaces. kMain24 ends after 24 updates, the others
// when the clip reports its end. kPage fills slot 7 and keeps the main clip at alpha 0; the rest
// fill slot 6 and end both the old main clip and the page.
struct StepCase {
  int32_t state;
  const char* path;
  int idle;
  const char* cue;
  Pattern pattern;
};
// Takes the planted clips from CampMenuAnimTest and one StepCase per run.
class CampClipStepTest : public CampMenuAnimTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(CampClipStepTest, TheStepPlaysItsClipIntoItsSlot) {
  const StepCase& c = GetParam();
  // All three slots are filled, so the checks at the end show which clips a step ends, which it
  // hides and which it leaves.
  const GuestAddress root_clip = plant(5, "root"), main_clip = plant(6, "main"), page_clip = plant(7, "page");
  calls().clear();
  // The state is set directly, without a request, so a step can be run whatever the current screen
  // is.
  w_->state = c.state;
  pass();
  // The first pass enters the step, then come the idle ones, and the next pass makes the clip:
  // with idle 2 that is the fourth pass.
  for (int i = 0; i < c.idle; ++i) pass();
  EXPECT_TRUE(calls().empty());
  pass();
  ASSERT_EQ(calls(), std::vector<std::string>{std::string("create ") + c.path});
  const GuestAddress made = w_->prepared;
  pass();  // not loaded yet
  clip(made).ready = true;
  calls().clear();
  pass();
  EXPECT_EQ(calls(), (std::vector<std::string>{std::string("play ") + c.path, c.cue}));
  // State 35 is the exception among the page steps: it sets the shown flag as its clip starts
  // instead of at its end, and it also takes the root's background to alpha 0.
  const bool social_detail = c.state == 35;
  EXPECT_EQ(w_->shown, c.pattern == kPage && !social_detail ? 0 : 1);
  if (c.pattern == kMain24) {
    // The pass that started the clip is not counted: 23 run here, and the one after the branch is
    // the 24th.
    for (int i = 1; i < 24; ++i) pass();
  } else {
    // One update with the clip still running must not end the step; only the reported end does.
    pass();
    EXPECT_NE(w_->state, 0);
    clip(made).atEnd = true;
  }
  pass();
  EXPECT_EQ(w_->state, 0);
  EXPECT_EQ(w_->shown, 1);
  EXPECT_EQ(w_->prepared, 0u);
  EXPECT_TRUE(alive(root_clip));
  const int dest = c.pattern == kPage ? 7 : 6;
  EXPECT_EQ(w_->clips[dest - 5], made);
  if (c.pattern == kPage) {
    EXPECT_TRUE(alive(main_clip));
    EXPECT_FALSE(alive(page_clip));
    EXPECT_EQ(clip(main_clip).alpha, 0.0f);
    // The background is expected at 0 where the step hides it and at -1 in the other cases. The
    // clip itself stays alive either way, since the way back to the root fades it in again.
    EXPECT_EQ(clip(root_clip).alpha, social_detail ? 0.0f : -1.0f);
  } else {
    EXPECT_FALSE(alive(main_clip));
    EXPECT_FALSE(alive(page_clip));
    EXPECT_EQ(w_->clips[2], 0u);
    EXPECT_EQ(clip(root_clip).alpha, c.pattern == kChange ? -1.0f : 0.0f);
  }
}

// The state numbers are the ones requests start, for example 45 for the equipment screen and 47
// for its detail page. In this table the page and change steps have no idle updates; the steps
// with two are main clips.
INSTANTIATE_TEST_SUITE_P(
    Steps, CampClipStepTest,
    ::testing::Values(StepCase{3, "camp/status/anm/if_c_sta01.anm", 2, "cue 0003", kMain24},
                      StepCase{7, "camp/status/anm/if_c_sta07.anm", 0, "cue 0005", kMain24},
                      StepCase{9, "camp/status/anm/if_c_sta09.anm", 0, "cue 0005", kMain24},
                      StepCase{15, "camp/item/anm/i_c_ite01.anm", 2, "cue 0003", kMainEnd},
                      StepCase{39, "camp/skill/anm/if_c_skl01.anm", 2, "cue 0003", kMainEnd},
                      StepCase{45, "camp/EQUIP/anm/if_c_equ01.anm", 2, "cue 0003", kMainEnd},
                      StepCase{51, "camp/semblan/anm/if_c_sbn01.anm", 2, "cue 0003", kMainEnd},
                      StepCase{57, "camp/system/anm/if_c_sys01.anm", 2, "cue 0003", kMainEnd},
                      StepCase{33, "camp/commu/anm/i_c_com01.anm", 0, "cue 0003", kMainEnd},
                      StepCase{17, "camp/item/anm/i_c_ite02.anm", 0, "cue 0005", kPage},
                      StepCase{41, "camp/skill/anm/if_c_skl02.anm", 0, "cue 0005", kPage},
                      StepCase{47, "camp/EQUIP/anm/if_c_equ02.anm", 0, "cue 0005", kPage},
                      StepCase{53, "camp/semblan/anm/if_c_sbn02.anm", 0, "cue 0005", kPage},
                      StepCase{35, "camp/commu/anm/i_c_com02.anm", 0, "cue 0003", kPage},
                      StepCase{21, "camp/item/anm/i_c_ite03.anm", 0, "cue 0005", kChange},
                      StepCase{23, "camp/item/anm/i_c_ite08.anm", 0, "cue 0005", kChange},
                      StepCase{25, "camp/item/anm/i_c_ite06.anm", 0, "cue 0005", kChange},
                      StepCase{27, "camp/item/anm/i_c_ite04.anm", 0, "cue 0005", kChange},
                      StepCase{29, "camp/item/anm/i_c_ite05.anm", 0, "cue 0005", kChange},
                      StepCase{31, "camp/item/anm/i_c_ite07.anm", 0, "cue 0005", kChange}));

// A clip whose player could not be made, or whose player ended before it was built (its file could
// not be opened), would hold its step, the menu's requests and the screens waiting for the shown
// flag for ever: the run stops in order with a line naming the clip. A main clip, a page clip and
// a page change, each both ways.
KwlnTask* no_clip(KwlnTask*, uint32_t, const char* path) {
  calls().push_back(std::string("create ") + path);
  return nullptr;
}
TEST_F(CampMenuAnimTest, AClipThatCannotBePlayedStopsTheRunInOrderNamingIt) {
  struct Case {
    int32_t state;
    const char* path;
  } cases[] = {{45, "camp/EQUIP/anm/if_c_equ01.anm"}, {47, "camp/EQUIP/anm/if_c_equ02.anm"}, {21, "camp/item/anm/i_c_ite03.anm"}};
  CampMenuAnimServices unmade = kClipStandIns;
  unmade.clip_create = no_clip;
  for (const bool made : {true, false}) {
    h_campUseMenuAnimServices(made ? &kClipStandIns : &unmade);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.path) + (made ? ", its player ended unbuilt" : ", no player made"));
      w_->state = c.state;
      w_->prepared = 0;
      calls().clear();
      // Stops at the first recorded line, because the idle updates differ: state 45 makes its clip
      // in the fourth pass, 47 and 21 in the second.
      for (int i = 0; i < 6 && calls().empty(); ++i) pass();
      ASSERT_EQ(calls(), std::vector<std::string>{std::string("create ") + c.path});
      if (made) {
        ASSERT_NE(w_->prepared, 0u);
        // A clip still loading keeps the step waiting, and says nothing.
        pass();
        EXPECT_EQ(w_->state, c.state + 1);
        // The clip is destroyed before it was ever ready, which is how a player looks whose file
        // could not be opened.
        kwlnTaskDestroyWithHierarchy(task_at(w_->prepared));
      }
      // The pass runs in a child process, which exits with code 4. The parent's task keeps its
      // state, so the lines below reset it by hand for the next case.
      EXPECT_EXIT(pass(), ::testing::ExitedWithCode(4),
                  std::string("qzpc: stopped: the pause menu cannot go on without its clip ") + c.path +
                      ", which could not be played \\(exit code 4\\)\n");
      w_->state = 0;
      w_->prepared = 0;
    }
  }
}

TEST_F(CampMenuAnimTest, BlendBackFadesThePageOutOverFiveUpdates) {
  // Each of these steps returns from a page to the main screen beneath it, and all four share one
  // fade.
  for (int32_t state : {19, 43, 49, 55}) {
    SCOPED_TRACE(state);
    const GuestAddress main_clip = plant(6, "main"), page_clip = plant(7, "page");
    w_->state = state;
    pass();
    for (int i = 0; i < 4; ++i) {
      pass();
      EXPECT_EQ(w_->shown, 0);
    }
    EXPECT_EQ(clip(main_clip).alphas, std::vector<float>{1.0f});
    // After c updates the page's alpha is 1 - c / 5: 0.8, 0.6, 0.4 and 0.2. The fifth update sets
    // 0, ends the page clip and sets the shown flag. The main clip goes to 1 once, at the start,
    // so it is already there behind the fading page.
    EXPECT_EQ(clip(page_clip).alphas, (std::vector<float>{0.8f, 0.6f, 0.4f, 0.2f}));
    EXPECT_TRUE(alive(page_clip));
    pass();
    EXPECT_EQ(clip(page_clip).alpha, 0.0f);
    EXPECT_FALSE(alive(page_clip));
    EXPECT_EQ(w_->clips[2], 0u);
    EXPECT_EQ(w_->shown, 1);
    EXPECT_EQ(w_->state, 0);
  }
}

TEST_F(CampMenuAnimTest, BackToTheRootFadesTheBackgroundInBehindTheScreen) {
  const GuestAddress root_clip = plant(5, "root"), main_clip = plant(6, "main");
  pass();  // the planted clips start running
  // Any nonzero value will do: the step has to clear this field by its end.
  w_->afterPrepared = 7;
  w_->screen = kCampScreenItems;
  ASSERT_EQ(h_campRequestRootMenuTransition(menu_, kCampScreenRoot), 1);
  EXPECT_EQ(w_->state, 11);
  pass();
  pass();  // idle
  calls().clear();
  pass();
  EXPECT_EQ(calls(), std::vector<std::string>{"cue 0004"});
  // The shown flag comes with the cue, at the start of the fade, so the root's entries need not
  // wait for the ten updates.
  EXPECT_EQ(w_->shown, 1);
  // The order decides when a new alpha takes effect: with the menu task first, the background uses
  // it in the same pass.
  EXPECT_EQ(qz_guest_ptr<KwlnTask>(menu_->next), task_at(root_clip));  // updates just before the background
  for (int i = 0; i < 9; ++i) pass();
  ASSERT_EQ(clip(root_clip).alphas.size(), 9u);
  // The alpha is (i + 1) / 10, so nine updates give 0.1 to 0.9. The tenth sets 1 and ends the main
  // clip, which stayed at 1 until then.
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(clip(root_clip).alphas[i], float(i + 1) / 10.0f) << i;
  EXPECT_EQ(clip(main_clip).alpha, 1.0f);
  EXPECT_TRUE(alive(main_clip));
  pass();
  EXPECT_EQ(w_->state, 0);
  EXPECT_FALSE(alive(main_clip));
  EXPECT_EQ(w_->clips[1], 0u);
  EXPECT_EQ(w_->afterPrepared, 0u);
  EXPECT_EQ(clip(root_clip).alpha, 1.0f);
  EXPECT_TRUE(alive(root_clip));
}

TEST_F(CampMenuAnimTest, LeavingFadesTheBackgroundOutOverTwentyUpdates) {
  const GuestAddress root_clip = plant(5, "root"), main_clip = plant(6, "main");
  ASSERT_EQ(h_campRequestRootMenuTransition(menu_, kCampScreenClosed), 1);
  EXPECT_EQ(w_->state, 13);
  pass();
  pass();
  calls().clear();
  pass();
  EXPECT_EQ(calls(), std::vector<std::string>{"cue 0004"});
  for (int i = 1; i < 20; ++i) pass();
  ASSERT_EQ(clip(root_clip).alphas.size(), 19u);
  // After c updates the background has (20 - c) / 20 and the main clip c / 20; at c = 5 that is
  // 0.75 and 0.25. The twentieth update sets the background to 0 and ends the main clip, while the
  // background's clip stays alive.
  for (int c = 1; c < 20; ++c) {
    EXPECT_FLOAT_EQ(clip(root_clip).alphas[c - 1], float(20 - c) / 20.0f) << c;
    EXPECT_FLOAT_EQ(clip(main_clip).alphas[c - 1], float(c) / 20.0f) << c;
  }
  EXPECT_TRUE(alive(main_clip));
  pass();
  EXPECT_EQ(w_->state, 0);
  EXPECT_FALSE(alive(main_clip));
  EXPECT_EQ(clip(root_clip).alpha, 0.0f);
  EXPECT_TRUE(alive(root_clip));
}

TEST_F(CampMenuAnimTest, SocialDetailBackFadesTheMainClipInOverFiveUpdates) {
  const GuestAddress main_clip = plant(6, "main"), page_clip = plant(7, "page");
  pass();
  w_->screen = kCampScreenSocialDetail;
  ASSERT_EQ(h_campRequestRootMenuTransition(menu_, kCampScreenSocial), 1);
  EXPECT_EQ(w_->state, 37);
  for (int i = 0; i < 3; ++i) pass();
  // As on the way back to the root, the menu task is moved in front of the clip it fades, here the
  // main clip.
  EXPECT_EQ(qz_guest_ptr<KwlnTask>(menu_->next), task_at(main_clip));
  for (int i = 0; i < 4; ++i) pass();
  EXPECT_EQ(w_->shown, 0);
  pass();
  EXPECT_EQ(w_->shown, 1);
  EXPECT_EQ(w_->state, 0);
  ASSERT_EQ(clip(main_clip).alphas.size(), 5u);
  // Five updates give 0.2, 0.4, 0.6, 0.8 and 1. The shown flag waits for the last of them, unlike
  // the fade back to the root.
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(clip(main_clip).alphas[i], float(i + 1) / 5.0f) << i;
  EXPECT_FALSE(alive(page_clip));
}

TEST_F(CampMenuAnimTest, StateSixEndsTheTaskAndItsDestroyReleasesItsFileRequests) {
  const GuestAddress c = plant(5, "root");
  auto* r = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, 64, 0));
  // One request slot is filled and the others stay 0, so the single release line below also shows
  // that empty slots are skipped.
  w_->requests[1] = qz_h2g(r);
  w_->state = 5;
  pass();
  EXPECT_EQ(w_->state, 6);
  calls().clear();
  pass();
  // The further passes give the kernel time to carry out the destruction, which takes the child
  // clip along with the menu task.
  for (int i = 0; i < 3; ++i) pass();
  EXPECT_EQ(kwlnTaskExists(menu_), 0);
  EXPECT_FALSE(alive(c));
  EXPECT_EQ(calls(), std::vector<std::string>{"release " + std::to_string(qz_h2g(r))});
}

}  // namespace
