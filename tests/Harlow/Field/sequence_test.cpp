// The field's sequence rows, the view angle in both aspect modes, the next free scene resource
// index, the holiday flags, and the delayed model release, model fade and script shutdown tasks.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/q_sequence.h"
#include "Main/dat.h"
#include "Scene/resrc_mng.h"
#include "field_fixture.h"
#include "fresh_process.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/settings/settings.h"
#include "sg/sg_camera.h"
#include "sg/sg_memory.h"

namespace {

using namespace field_test;

class FieldSequence : public FieldTest {
 protected:
  // Gives the kernel three passes to finish a destroy before a test asks whether the tasks still
  // exist.
  static void reap() {
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
  }
  static void end_and_reap(KwlnTask* task) {
    kwlnTaskDestroy(task);
    reap();
  }
};

// An update that returns 0 keeps its task alive, so the tasks using it end only when something
// else ends them.
GuestAddress idle(KwlnTask*) { return 0; }

TEST_F(FieldSequence, TheSequenceTableRowsAreTheFieldsFunctions) {
  // The slots come in runs of three words: call, exit, check. The three words from 0x68F050 to
  // 0x68F058 are not covered here.
  const struct {
    GuestAddress slot;
    const void* fn;
  } rows[] = {
      {0x68F038, reinterpret_cast<const void*>(&Q_Seq_CallField)},
      {0x68F03C, reinterpret_cast<const void*>(&Q_Seq_ExitField)},
      {0x68F040, reinterpret_cast<const void*>(&Q_Seq_CheckField)},
      {0x68F044, reinterpret_cast<const void*>(&Q_Seq_CallField2)},
      {0x68F048, reinterpret_cast<const void*>(&Q_Seq_ExitField2)},
      {0x68F04C, reinterpret_cast<const void*>(&Q_Seq_CheckField2)},
      {0x68F05C, reinterpret_cast<const void*>(&Q_Seq_CallDungeon)},
      {0x68F060, reinterpret_cast<const void*>(&Q_Seq_ExitDungeon)},
      {0x68F064, reinterpret_cast<const void*>(&Q_Seq_CheckDungeon)},
  };
  // The executable's table names its functions; the program's bodies are bound to those names.
  for (size_t i = 0; i < std::size(rows); ++i) qz_guest_write32(rows[i].slot, 0x1F01000 + 8 * uint32_t(i));
  // The slots now hold nine distinct addresses, 0x1F01000 to 0x1F01040. The patches must run after
  // that, because they bind the functions to the addresses found in the table; a shared address
  // could not lead to two functions.
  qzpc_apply_patches();
  for (const auto& r : rows)
    EXPECT_EQ(reinterpret_cast<const void*>(qz_fn_g2h(qz_guest_read32(r.slot))), r.fn) << std::hex << r.slot;
}

// The check functions return 0 while the root task lives and 1 once it is gone. Both routes to 1
// are covered: a root word that still names an ended task, and one that is already 0.
TEST_F(FieldSequence, FieldAndField2CreateTheRootAndCheckClearsItOnceItHasEnded) {
  FldSeqParams p{};
  // The values all differ, so a field copied to the wrong place would show.
  p.major = 7, p.minor = 1, p.startPosition = 3, p.placement = 2, p.altMinor = 4;
  Q_Seq_CallField(0, &p);
  KwlnTask* root = task_at(state()->rootTask);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(work(root)->major, 7);
  EXPECT_EQ(work(root)->startPosition, 3);
  EXPECT_EQ(work(root)->altMinor, 4);
  EXPECT_EQ(state()->floorParam1, 6);
  EXPECT_EQ(state()->floorParam2, 128);
  EXPECT_EQ(Q_Seq_CheckField(), 0);
  // The root ends by itself; the word may still name it.
  testing::internal::CaptureStdout();
  end_and_reap(root);
  testing::internal::GetCapturedStdout();
  // Puts the ended task's address back in case ending it cleared the word. From here root is only
  // an address, and the check has to find out that no such task exists.
  state()->rootTask = qz_h2g(root);
  EXPECT_EQ(Q_Seq_CheckField(), 1);
  EXPECT_EQ(state()->rootTask, 0u);

  FldSeq2Params e{};
  e.eventMajor = 120, e.eventMinor = 5, e.eventVariant = 2;
  Q_Seq_CallField2(0, &e);
  root = task_at(state()->rootTask);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(work(root)->eventId, 120);
  // An event's number goes to eventId and leaves major at 0, unlike the plain field call above.
  EXPECT_EQ(work(root)->major, 0);
  EXPECT_EQ(Q_Seq_CheckField2(), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Q_Seq_ExitField2(), 0);
  reap();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(state()->rootTask, 0u);
  EXPECT_FALSE(kwlnTaskExists(root));
  EXPECT_EQ(Q_Seq_CheckField2(), 1);
}

// The widescreen decision is made once per process: each mode runs in a fresh binary.
void view_in(const char* aspect, uint32_t aspect_bits) {
  FreshProcess fresh;
  // The statement runs in a child process, so its environment and settings never reach the other
  // tests. The aspect has to be set before anything asks for it. The window holds half sizes: for
  // 60 degrees the height is tan 30 = 0.5773503, and the wide width is that times 1.7777777, or
  // 1.0264004. The width is compared by bits because it must be exactly one multiplication in this
  // float mode.
  EXPECT_EXIT(
      {
        qzcfg_clear();
        qzcfg_parse_text("");
        setenv("QZPC_ASPECT", aspect, 1);
        QzpcEeFloatModeScope mode;
        CHILD_CHECK(qz_guest_init() == 0);
        auto* camera = qz_guest_ptr<SgCamera>(0x1F70000);
        std::memset(camera, 0, sizeof *camera);
        Q_View_SetFov(camera, 60.0f);
        const float h = camera->viewWindow.y;
        CHILD_CHECK(std::abs(h - 0.5773503f) < 1e-6f);
        CHILD_CHECK(qzpc_ee_bits(camera->viewWindow.x) == qzpc_ee_bits(h * qzpc_ee_float(aspect_bits)));
        CHILD_CHECK(std::abs(Q_View_GetFov(camera) - 60.0f) < 1e-4f);
        if (aspect_bits == kQViewAspectWideBits) CHILD_CHECK(std::abs(camera->viewWindow.x - 1.0264004f) < 1e-6f);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(FieldView, SixtyDegreesInTheWidescreenAndTheFourToThreeModes) {
  view_in("16:9", kQViewAspectWideBits);
  view_in("4:3", kQViewAspectNarrowBits);
  // Pinned as bits because the wide value is cut off, not rounded: 16.0f / 9.0f rounded to nearest
  // gives 0x3FE38E39. The narrow value is 4 / 3 rounded to nearest.
  EXPECT_EQ(kQViewAspectWideBits, 0x3FE38E38u);
  EXPECT_EQ(kQViewAspectNarrowBits, 0x3FAAAAABu);
}

TEST_F(FieldSequence, TheNextFreeResourceIndexFillsTheFirstGap) {
  ResrcManager* manager = resrcMngCreate();
  ASSERT_NE(manager, nullptr);
  // The search takes only a type, so it finds the manager through the scene record.
  qz_guest_ptr<SceneInfo>(kSceneRecord)->manager = qz_h2g(manager);
  // An id is the type shifted left by 10 plus the index: index 3 of type 8 is 8195, and index 1024
  // would be 9216, the first id of type 9.
  constexpr uint32_t kType = 8;
  EXPECT_EQ(Q_Misc_FindNextFreeResId(kType), 0) << "an empty list";
  // Indices 3, 1, 0 in that order: the walk starts again at each hit.
  for (uint32_t i : {3u, 1u, 0u}) ASSERT_NE(resrcMngCreateRes(manager, (kType << 10) | i), nullptr);
  // Walking 3, 1, 0 with candidate 0 hits the last entry and moves on to 1. Without a restart the
  // walk would end there and return 1, which is taken; starting again finds 1, then settles on 2.
  EXPECT_EQ(Q_Misc_FindNextFreeResId(kType), 2);
  EXPECT_EQ(Q_Misc_FindNextFreeResId(kType + 1), 0) << "another type's list";
  // A full type has no free index (1024 would be the next type's first id).
  for (uint32_t i = 2; i < 1024; ++i) {
    // Indices 0, 1 and 3 exist already, so this fills the type to exactly 1024 entries.
    if (i == 3) continue;
    ASSERT_NE(resrcMngCreateRes(manager, (kType << 10) | i), nullptr) << i;
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(Q_Misc_FindNextFreeResId(kType), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no free scene resource index of type 8"), std::string::npos);
  resrcMngDestroy(manager);
  // The record outlives the manager, so its address is cleared once the manager is destroyed.
  qz_guest_ptr<SceneInfo>(kSceneRecord)->manager = 0;
}

// The calendar's answers for the holiday flags.
struct Day {
  int32_t sunday, month, day;
};
// The calendar callbacks take no context, so the day under test is passed to them through this
// variable.
Day sDay;
int32_t day_in(int32_t m1, int32_t d1, int32_t m2, int32_t d2) {
  // Month and day become one number, 30 July being 730, and both ends count as inside. A range
  // that runs over the new year would match nothing, since its start is greater than its end.
  const int32_t v = sDay.month * 100 + sDay.day;
  return v >= m1 * 100 + d1 && v <= m2 * 100 + d2;
}

int32_t day_is_sunday() { return sDay.sunday; }

TEST_F(FieldSequence, HolidayFlagsByTheDay) {
  const FldCalendarQueries calendar = {day_is_sunday, day_in};
  Q_Misc_UseCalendar(&calendar);
  // Exactly one of the two flags is expected in each row. 30 September is seasonal on a Sunday and
  // plain otherwise, while 30 July is plain on both.
  const struct {
    Day day;
    int32_t plain, season;
  } cases[] = {
      {{1, 7, 30}, 1, 0}, {{1, 9, 30}, 0, 1}, {{0, 9, 30}, 1, 0}, {{0, 7, 30}, 1, 0},
      {{1, 8, 10}, 1, 0}, {{1, 8, 16}, 0, 1}, {{1, 11, 20}, 1, 0}, {{1, 7, 26}, 0, 1},
  };
  for (const auto& c : cases) {
    sDay = c.day;
    // Both flags start at the opposite of the expected value, so the call has to set one and clear
    // the other; a flag left alone fails.
    datSetFlag(kFldFlagHolidayPlain, 1 - c.plain);
    datSetFlag(kFldFlagHolidaySeason, 1 - c.season);
    func_001a5cd0();
    EXPECT_EQ(datGetFlag(kFldFlagHolidayPlain) != 0, c.plain != 0) << c.day.month << "/" << c.day.day;
    EXPECT_EQ(datGetFlag(kFldFlagHolidaySeason) != 0, c.season != 0) << c.day.month << "/" << c.day.day;
  }
  // The calendar is a local of this test, so it must be uninstalled before the test returns.
  Q_Misc_UseCalendar(nullptr);
}

// Runs one kernel update of a task directly: its update's result.
GuestAddress step(KwlnTask* task) {
  // The call bypasses the kernel, so nobody acts on the result: a task that returns kKwlnTaskEnd
  // stays until the test destroys it.
  return qz_fn_call_target<GuestAddress(KwlnTask*)>(task->update, qz_fn_sig_parse("ip"))(task);
}

TEST_F(FieldSequence, ModelFadesStepTowardsTheTargetAndAZeroFrameFadeEndsAtOnce) {
  QzpcEeFloatModeScope mode;
  auto* model = static_cast<MdlModel*>(sg_calloc(1, sizeof(MdlModel), 0));
  const GuestAddress m = qz_h2g(model);
  EXPECT_EQ(Q_Misc_CreateRmdFadeTask(nullptr, 0, 255, 4), nullptr) << "no model, no task";

  KwlnTask* in = Q_Misc_CreateRmdFadeTask(nullptr, m, 200, 4);
  ASSERT_NE(in, nullptr);
  EXPECT_STREQ(in->name, "rmd fade(harlow)");
  EXPECT_EQ(model->colour[3], 0) << "a fade in starts from alpha 0";
  std::vector<int> alphas;
  // The step is 200 / 4 = 50 an update. The fourth update reaches the target but still returns 0;
  // only the fifth reports the end.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(step(in), 0u);
    alphas.push_back(model->colour[3]);
  }
  EXPECT_EQ(alphas, (std::vector<int>{50, 100, 150, 200}));
  EXPECT_EQ(step(in), kKwlnTaskEnd);
  // The AND of three bytes is 255 only if each is 255, so the fade has left the model's colour
  // white.
  EXPECT_EQ(model->colour[0] & model->colour[1] & model->colour[2], 255);
  kwlnTaskDestroy(in);

  KwlnTask* out = Q_Misc_CreateRmdFadeTask(nullptr, m, 0, 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(model->colour[3], 255) << "a fade out starts from alpha 255";
  EXPECT_EQ(step(out), kKwlnTaskEnd);
  EXPECT_EQ(model->colour[3], 0) << "0 frames: the target on the first update";
  kwlnTaskDestroy(out);
  // Freed only after both fade tasks, which work on this model, are destroyed.
  sg_free(model);
}

TEST_F(FieldSequence, AScriptShutdownEndsItsTaskWithItsChildrenOnce) {
  KwlnTask* target = kwlnTaskCreate(nullptr, "target", 10, idle, nullptr, nullptr);
  KwlnTask* child = kwlnTaskCreate(target, "child", 10, idle, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  KwlnTask* shutdown = Q_Misc_CreateScrShutdownTask(target);
  ASSERT_NE(shutdown, nullptr);
  // One update is enough to ask for the end; the passes that follow remove the target and its
  // child.
  EXPECT_EQ(step(shutdown), kKwlnTaskEnd);
  end_and_reap(shutdown);
  EXPECT_FALSE(kwlnTaskExists(target));
  EXPECT_FALSE(kwlnTaskExists(child));
  // A second shutdown of the same, already ended task ends nothing else.
  KwlnTask* again = Q_Misc_CreateScrShutdownTask(target);
  // Here target is only the address of an ended task, yet the shutdown still finishes on its first
  // update.
  EXPECT_EQ(step(again), kKwlnTaskEnd);
  end_and_reap(again);
}

TEST_F(FieldSequence, ADelayedFreeOfAModelWithNoLoadLeftCountsItAsLoaded) {
  const GuestAddress m = mdlInit(1, 7);
  ASSERT_NE(m, 0u);
  KwlnTask* task = Q_Misc_CreateDelayMdlFreeTask(m);
  ASSERT_NE(task, nullptr);
  EXPECT_STREQ(task->name, "delay model free");
  testing::internal::CaptureStderr();
  // The free takes two updates: this one settles the load count and moves state to 1, returning 0
  // so that the task lives on for the second.
  EXPECT_EQ(step(task), 0u);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no load in progress"), std::string::npos);
  EXPECT_EQ(static_cast<FldDelayMdlFreeWork*>(kwlnTaskGetWorkData(task))->state, 1u);
  // The next update destroys the model; the model destroy reaches the after-image packs, which
  // are not built yet, so the test stops here.
  kwlnTaskDestroy(task);
}

}  // namespace
