// The stratum presentation task: creation (mode, external control, pulse delays, mesh, flag), the
// dispatch of its states to the stages (by mode in state 29; 25, 30 and past 48 idle), its own
// closing states 46 to 48 and the closing fades the stages run, the release at its end (handle
// word, configuration list unless externally driven, the field's resources shown again) and the
// start and wait commands. Fades, flags, the stages and the sprite hide are a recorder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "Harlow/Field/field.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Pennick/w_misc.h"
#include "Pennick/w_stparts_proc.h"
#include "Scene/mt_scene.h"
#include "sg/sg_memory.h"

namespace field_test {
namespace {

// Fade, type, stage and hide calls go into lines in the order they were made, so one comparison
// checks both the calls and their order. fadeDone is the test's switch for whether a fade has
// finished.
struct Rec {
  std::vector<std::string> lines;
  std::vector<int> flags;  // value of each set of flag 5149
  bool fadeDone = false;
};
Rec& rec() {
  static Rec r;
  return r;
}
void note(const std::string& s) { rec().lines.push_back(s); }

// The entries match the members of StratumCalls by position, so their order must follow that
// struct. The stage entry returns 0 and changes nothing, which leaves the state and the update's
// result to the dispatcher alone.
const StratumCalls kRecorder = {
    [](int32_t flag, int32_t v) {
      EXPECT_EQ(flag, kStratumFlag);
      rec().flags.push_back(v);
    },
    [] {
      note("fade_out");
      return 1;
    },
    [] {
      note("fade_in");
      return 1;
    },
    [](int16_t t) { note("type " + std::to_string(t)); },
    [] { return rec().fadeDone ? 1 : 0; },
    [](KwlnTask*, int32_t kind) -> GuestAddress {
      note("stage " + std::to_string(kind));
      return 0;
    },
    [](KwlnTask*) { note("hide"); },
};

// Most tests call the update and closing steps by hand, which makes the return value visible and
// lets a test go on using the task after kKwlnTaskEnd.
class StratumProc : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    rec() = Rec{};
    W_StParts_UseStratumCalls(&kRecorder);
    qz_guest_write32(kStratumTaskWord, 0);
    qz_guest_write32(kStratumCfgWord, 0);
  }
  void TearDown() override {
    W_StParts_UseStratumCalls(nullptr);
    FieldUnits::TearDown();
  }
  KwlnTask* create(int mode, int external, KwlnTask* parent = nullptr) {
    KwlnTask* t = nullptr;
    run([&] { t = W_StParts_CreateStratumPartsProcTask(parent, mode, external); });
    EXPECT_NE(t, nullptr);
    return t;
  }
  GuestAddress update(KwlnTask* t) {
    GuestAddress r = 0;
    run([&] { r = W_StParts_UpdateStratumPartsProcTask(t); });
    return r;
  }
  GuestAddress closing(KwlnTask* t) {
    GuestAddress r = 0;
    run([&] { r = W_StParts_StepStratumClosing(t); });
    return r;
  }
  // A zeroed 64-byte block takes the place of the list, enough for tests that check only whether
  // the list word is cleared or kept. It comes from sg_calloc because the code under test frees
  // it.
  static GuestAddress cfg_list() {
    const GuestAddress a = qz_h2g(sg_calloc(1, 64, 0));
    qz_guest_write32(kStratumCfgWord, a);
    return a;
  }
};

TEST_F(StratumProc, CreationSetsModeControlPulsesMeshAndFlag) {
  KwlnTask* parent = nullptr;
  run([&] { parent = kwlnTaskCreate(nullptr, "dungeon", 100, nullptr, nullptr, nullptr); });
  KwlnTask* t = create(1, 0, parent);
  EXPECT_STREQ(t->name, kStratumTaskName);
  EXPECT_EQ(t->parent, qz_h2g(parent));
  const StratumPartsWork* w = stratum_parts(t);
  EXPECT_EQ(w->state, 0);
  EXPECT_EQ(w->mode, 1);
  EXPECT_EQ(w->external, 0);
  EXPECT_NE(w->titleMesh, 0u);
  EXPECT_EQ(w->pulseCounters[0], 0);
  EXPECT_EQ(w->pulseCounters[1], 0);
  EXPECT_EQ(w->pulseDelays[0], 0);
  // Both pulse counters start at 0; this delay alone sets the second pulse behind the first.
  EXPECT_EQ(w->pulseDelays[1], 6);
  EXPECT_EQ(rec().flags, std::vector<int>{1});
}

TEST_F(StratumProc, StatesGoToTheirStagesAndIdleStatesDoNothing) {
  struct Case {
    uint8_t state, mode;
    const char* stage;  // null: nothing runs
  };
  const Case cases[] = {
      {0, 0, "stage 0"},  {12, 1, "stage 0"}, {24, 0, "stage 0"}, {26, 0, "stage 1"}, {27, 1, "stage 1"},
      {28, 0, "stage 1"}, {29, 0, "stage 2"}, {29, 1, "stage 3"}, {31, 0, "stage 2"}, {33, 0, "stage 2"},
      {36, 0, "stage 2"}, {42, 0, "stage 2"}, {34, 1, "stage 3"}, {35, 1, "stage 3"}, {43, 1, "stage 3"},
      {45, 1, "stage 3"}, {25, 0, nullptr},   {30, 1, nullptr},   {49, 0, nullptr},   {255, 1, nullptr},
  };
  // One task serves all rows, with state and mode forced before each update. State 29 is the one
  // tried in both modes: mode 0 goes to stage 2 and mode 1 to stage 3.
  KwlnTask* t = create(0, 0);
  for (const Case& c : cases) {
    rec().lines.clear();
    stratum_parts(t)->state = c.state;
    stratum_parts(t)->mode = c.mode;
    EXPECT_EQ(update(t), 0u);
    EXPECT_EQ(rec().lines, c.stage ? std::vector<std::string>{c.stage} : std::vector<std::string>{})
        << int(c.state);
    EXPECT_EQ(stratum_parts(t)->state, c.state);
  }
}

TEST_F(StratumProc, ClosingStatesFadeWaitAndCountBeforeTheEnd) {
  KwlnTask* t = create(0, 0);
  StratumPartsWork* w = stratum_parts(t);
  w->state = kStratumFadeOut;
  EXPECT_EQ(update(t), 0u);
  EXPECT_EQ(rec().lines, (std::vector<std::string>{"fade_out", "type 5"}));
  EXPECT_EQ(w->state, kStratumFadeWait);
  EXPECT_EQ(update(t), 0u);  // the fade runs
  rec().fadeDone = true;
  EXPECT_EQ(update(t), kKwlnTaskEnd);
  EXPECT_EQ(rec().flags, (std::vector<int>{1, 0}));

  // State 48 counts 20 frames.
  w->state = kStratumEndCount;
  w->endWait = 0;
  rec().flags.clear();
  // Calls 1 to 19 return 0 and the twentieth ends the task; the flag changes only in that last
  // call.
  for (int i = 1; i < 20; ++i) ASSERT_EQ(update(t), 0u) << i;
  EXPECT_TRUE(rec().flags.empty());
  EXPECT_EQ(update(t), kKwlnTaskEnd);
  EXPECT_EQ(rec().flags, std::vector<int>{0});
}

TEST_F(StratumProc, StagesCloseWithAFadeOutThenFadeInOrEndDark) {
  struct Case {
    uint8_t state, external;
    std::vector<std::string> after;  // once the fade-out is done
    bool ends;
  };
  // After the fade-out, state 38 fades back in, 35 and 44 hide the sprites before doing so, and 40
  // and 42 end at once with the screen still dark.
  const Case cases[] = {
      {38, 0, {"fade_in"}, false},        {35, 0, {"hide", "fade_in"}, false}, {44, 0, {"hide", "fade_in"}, false},
      {40, 0, {}, true},                  {42, 0, {}, true},
  };
  for (const Case& c : cases) {
    // fadeDone has to return to false for each case, or the second closing call would already find
    // the fade-out finished.
    rec() = Rec{};
    KwlnTask* t = create(c.state == 38 || c.state == 40 || c.state == 42 ? 0 : 1, c.external);
    StratumPartsWork* w = stratum_parts(t);
    w->state = c.state;
    EXPECT_EQ(closing(t), 0u);
    EXPECT_EQ(w->leaving, 1);
    // The leaving mark set by the first call keeps this one from starting the fade again: the
    // record still holds a single fade_out and type 5.
    EXPECT_EQ(closing(t), 0u);  // still fading out
    EXPECT_EQ(rec().lines, (std::vector<std::string>{"fade_out", "type 5"})) << int(c.state);
    rec().lines.clear();
    rec().fadeDone = true;
    EXPECT_EQ(closing(t), c.ends ? kKwlnTaskEnd : 0u) << int(c.state);
    EXPECT_EQ(rec().lines, c.after) << int(c.state);
    // A close that fades in goes on to kStratumFadeWait, where the update step waits for the fade
    // and then ends the task; the flag is therefore still 1 here.
    EXPECT_EQ(w->state, c.ends ? c.state : static_cast<uint8_t>(kStratumFadeWait));
    EXPECT_EQ(rec().flags.back(), c.ends ? 0 : 1);
  }
  // With external control the arrival states stay where they are.
  rec() = Rec{};
  KwlnTask* t = create(0, 1);
  stratum_parts(t)->state = 40;
  EXPECT_EQ(closing(t), 0u);
  EXPECT_TRUE(rec().lines.empty());
  EXPECT_EQ(stratum_parts(t)->leaving, 0);
}

TEST_F(StratumProc, StartCommandsReplaceTheHandleAndWaitFreesTheList) {
  // 363 with no presentation: done at once, the list freed.
  cfg_list();
  int32_t r = -1;
  run([&] { r = W_Misc_ScrCmd_WAIT_STRATUM_PARTS(); });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(qz_guest_read32(kStratumCfgWord), 0u);

  run([&] { r = W_Misc_ScrCmd_START_STRATUM_PARTS(); });
  EXPECT_EQ(r, 1);
  KwlnTask* menu = qz_guest_ptr<KwlnTask>(qz_guest_read32(kStratumTaskWord));
  EXPECT_EQ(stratum_parts(menu)->mode, 1);
  EXPECT_EQ(menu->parent, 0u);
  run([&] { r = FUN_004252d0(); });  // 471: replaces the handle, the menu task lives on
  KwlnTask* arrival = qz_guest_ptr<KwlnTask>(qz_guest_read32(kStratumTaskWord));
  EXPECT_NE(arrival, menu);
  EXPECT_EQ(stratum_parts(arrival)->mode, 0);
  EXPECT_EQ(kwlnTaskExists(menu), 1);
  const GuestAddress list = cfg_list();
  // The handle word still names a task, so the wait answers 0 and leaves the list alone.
  run([&] { r = FUN_00425320(); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(qz_guest_read32(kStratumCfgWord), list);
}

TEST_F(StratumProc, TheEndReleasesTheHandleTheListAndShowsTheFieldAgain) {
  plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResFld, 0, 0x2);
  struct Case {
    uint8_t external;
    bool listFreed;
  };
  for (const Case c : {Case{0, true}, Case{1, false}}) {
    fld_state()->fieldResHidden = 1;
    int32_t r = 0;
    run([&] { r = FUN_004252d0(); });
    KwlnTask* t = qz_guest_ptr<KwlnTask>(qz_guest_read32(kStratumTaskWord));
    stratum_parts(t)->external = c.external;
    stratum_parts(t)->state = kStratumEndCount;
    // One count short of the limit, so the next update ends the task.
    stratum_parts(t)->endWait = kStratumEndWait - 1;
    const GuestAddress list = cfg_list();
    // These passes take the task through its real end and so through its release, where an update
    // called by hand would only return kKwlnTaskEnd.
    for (int i = 0; i < 4; ++i) pass();
    EXPECT_EQ(kwlnTaskExists(t), 0);
    EXPECT_EQ(qz_guest_read32(kStratumTaskWord), 0u);  // releases the waiting commands
    EXPECT_EQ(qz_guest_read32(kStratumCfgWord), c.listFreed ? 0u : list);
    EXPECT_EQ(fld_state()->fieldResHidden, c.listFreed ? 0 : 1);
    int32_t w = 0;
    // With the handle word at 0 the wait answers 1 and frees the list that the externally driven
    // presentation left; in the other case the list is already gone.
    run([&] { w = W_Misc_ScrCmd_WAIT_STRATUM_PARTS(); });
    EXPECT_EQ(w, 1);
    EXPECT_EQ(qz_guest_read32(kStratumCfgWord), 0u);
  }
}

}  // namespace
}  // namespace field_test
