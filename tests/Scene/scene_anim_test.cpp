// Timed jobs of scene resources advanced frame by frame by the per-frame update.
#include <gtest/gtest.h>

#include <array>

#include "scene_fixture.h"

using namespace scene_test;
using namespace scene_res;

namespace {

// Starts jobs on scene resources and checks what each MT_Scene_UpdateRes call leaves in them. A
// Begin call stores a target, a length and a flag bit in the resource. Each update then writes the
// value for the progress so far and advances the progress, and the update that finds the job
// complete writes the target exactly and clears the bit. A job of n frames therefore takes n + 1
// updates, and the first one shows the starting value. SetUp opens a manager and plants the float
// constants and easing curves in guest memory before a job can read them.
class SceneAnimTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // This has to follow the base SetUp, which zeroes the scene record that holds the manager's
    // address.
    open_manager();
    set_float(kSceneChordStep, 0.05f);
    set_float(kSceneEndParameter, 0.99f);
    const float linear[6][4] = {{0.25f, 0.75f, 0.25f, 0.75f}, {0.25f, 0.75f, 0.0f, 0.0f}, {0, 1, 1, 0},
                                {0, 1, 1, 0},                 {0, 1, 1, 0},             {0, 1, 1, 0}};
    // The copy fills six curves of four control values each, so the table in guest memory must
    // have room for 24 floats.
    std::memcpy(qz_g2h(kSceneEasingCurves), linear, sizeof linear);
  }
  // Makes a resource of type 8, whose ids start at 0x2000. The tests use it where a job needs no
  // model or effect.
  SceneRes* point(uint32_t index = 0) { return MT_Scene_GetRes(MT_Scene_CreateResType08(index)); }
  // Runs n updates and gives the value f reads after each.
  template <class F>
  static std::vector<float> run(SceneRes* r, int n, F f) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) {
      MT_Scene_UpdateRes(r);
      out.push_back(f(r));
    }
    return out;
  }
  // As a fixture member this is built before SetUp and lives until the test object is destroyed,
  // so the float mode covers the whole test body.
  QzpcEeFloatModeScope float_mode;
};

TEST_F(SceneAnimTest, TimedMoveStepsOneFrameAtATimeAndEndsOnTheEleventhUpdate) {
  SceneRes* r = point();
  const float target[3] = {10, 0, 0};
  ASSERT_EQ(MT_Scene_BeginResTimedMoveById(r->resID, target, 10, 0), 1);
  EXPECT_EQ(MT_Scene_IsResMoving(r->resID), 1);
  for (int i = 0; i < 10; ++i) {
    MT_Scene_UpdateRes(r);
    // The value is written before the frame count advances, so update i + 1 shows i frames of
    // movement: 0 after the first and 9 after the tenth.
    EXPECT_EQ(bits(r->pos[0]), bits(static_cast<float>(i))) << i;
    EXPECT_TRUE(r->flags & kResFlagMoving);
  }
  MT_Scene_UpdateRes(r);
  EXPECT_EQ(bits(r->pos[0]), bits(10.0f));
  EXPECT_EQ(MT_Scene_IsResMoving(r->resID), 0);
  // Index 1 of type 8 was never created, so the lookup fails and no job starts.
  EXPECT_EQ(MT_Scene_BeginResTimedMoveById(0x2001, target, 10, 0), 0);
}

TEST_F(SceneAnimTest, TimedMoveWithEasingTakesTheEasedFrames) {
  SceneRes* r = point();
  r->pos[0] = 2.0f;
  const float target[3] = {12, 0, 0};
  MT_Scene_BeginResTimedMoveById(r->resID, target, 4, 1);  // curve 1: y = 3t^2 - 2t^3 shaped by its controls
  const std::vector<float> xs = run(r, 5, [](SceneRes* s) { return s->pos[0]; });
  for (int i = 0; i < 4; ++i) {
    // The expected value repeats the calculation step by step because the comparison is on bits:
    // the rate is (12 - 2) / 4 = 2.5 per frame, and it is multiplied by the eased frame number
    // instead of i.
    const float rate = fdiv(fsub(12.0f, 2.0f), 4.0f);
    const float want = fadd(2.0f, rate * MT_Scene_EvalEasing(1, 4.0f, static_cast<float>(i)));
    EXPECT_EQ(bits(xs[i]), bits(want)) << i;
  }
  EXPECT_EQ(bits(xs[4]), bits(12.0f));
}

TEST_F(SceneAnimTest, ZeroFrameMoveJumpsAndReportsTheFlagWord) {
  void* model = new_object();
  MT_Scene_CreateResModelFld(0, model);
  SceneRes* r = MT_Scene_GetRes(0x2800);
  const float target[3] = {3, 4, 5};
  MT_Scene_BeginResTimedMoveById(0x2800, target, 0, 0);
  // The log is emptied after the setup calls so that it holds what the update alone does.
  calls().clear();
  const std::string out = printed([&] { MT_Scene_UpdateRes(r); });
  // The printed number equals the flags read after the update, so the moving bit is already
  // cleared when the message is made.
  EXPECT_EQ(out, "move length0  end=" + std::to_string(r->flags) + "\n");
  EXPECT_EQ(r->flags & kResFlagMoving, 0u);
  EXPECT_EQ(r->pos[2], 5.0f);
  EXPECT_EQ(calls_of("mdlTranslate"), (std::vector<std::string>{"mdlTranslate " + hx(model) + " 3 4 5 2"}));
}

TEST_F(SceneAnimTest, SpeedMoveStepsBySpeedAndSnapsWithinOneStep) {
  SceneRes* r = point();
  const float target[3] = {5, 0, 0};
  MT_Scene_BeginResMoveById(r->resID, target, 2.0f);
  std::string out;
  std::vector<float> xs;
  out = printed([&] { xs = run(r, 3, [](SceneRes* s) { return s->pos[0]; }); });
  // From 4 the remaining distance is 1, less than the speed of 2, so the third step lands on 5
  // instead of passing it at 6.
  EXPECT_EQ(xs, (std::vector<float>{2, 4, 5}));
  EXPECT_EQ(out, "move idou end=" + std::to_string(r->flags) + "\n");
  EXPECT_EQ(r->flags & kResFlagMoving, 0u);
  // Held, a move still snaps once within one speed of the target.
  r->pos[0] = 4.5f;
  MT_Scene_BeginResMove(r, target, 2.0f);
  // Passing 1 holds the resource, and the hold stays in force for the second move started below.
  MT_Scene_SetResEnabled(r, 1);
  printed([&] { MT_Scene_UpdateRes(r); });
  EXPECT_EQ(r->pos[0], 5.0f);
  r->pos[0] = 0.0f;
  MT_Scene_BeginResMove(r, target, 2.0f);
  MT_Scene_UpdateRes(r);
  EXPECT_EQ(r->pos[0], 0.0f);  // held further away: it does not move
  EXPECT_EQ(MT_Scene_BeginResMove(nullptr, target, 1.0f), 0);
}

TEST_F(SceneAnimTest, RotationTurnsTheShortWayAndItsFirstUpdateHolds) {
  SceneRes* r = point();
  r->rot[1] = 350.0f;
  const float target[3] = {0, 10, 0};
  ASSERT_EQ(MT_Scene_BeginResRotateById(r->resID, target, 4, 0), 1);
  EXPECT_TRUE(r->flags & kResFlagRotating);
  // From 350 to 10 the plain difference is -340, which is +20 the short way, or 5 degrees a frame.
  // The step from 355 reaches 360 and is stored as 0.
  EXPECT_EQ(run(r, 5, [](SceneRes* s) { return s->rot[1]; }), (std::vector<float>{350, 355, 0, 5, 10}));
  EXPECT_EQ(r->flags & kResFlagRotating, 0u);
  // A zero-frame rotation turns at once.
  const float back[3] = {-90, 0, 0};
  MT_Scene_BeginResRotate(r, back, 0, 0);
  EXPECT_EQ(r->rotTarget[0], 270.0f);  // the target is wrapped at the start
  MT_Scene_UpdateRes(r);
  EXPECT_EQ(r->rot[0], 270.0f);
  EXPECT_EQ(r->flags & kResFlagRotating, 0u);
}

TEST_F(SceneAnimTest, HeldResourceFreezesTimersUntilAFastForward) {
  SceneRes* r = point();
  const float target[3] = {0, 100, 0};
  MT_Scene_BeginResRotateById(r->resID, target, 10, 0);
  MT_Scene_SetResEnabled(r, 1);
  for (int i = 0; i < 5; ++i) MT_Scene_UpdateRes(r);
  // Neither the frame count nor the angle has moved after five updates, so a hold stops the timer
  // and does not just hide its effect.
  EXPECT_EQ(r->rotDone, 0u);
  EXPECT_EQ(r->rot[1], 0.0f);
  // The call takes a frame count and no resource. The next update uses the count up, which is why
  // the flag and the fastForward field are both back to 0 afterwards.
  FUN_003b83d0(20);
  MT_Scene_UpdateRes(r);
  EXPECT_EQ(r->rotDone, 20u);
  EXPECT_EQ(r->flags & kResFlagFastForward, 0u);
  EXPECT_EQ(r->fastForward, 0);
  MT_Scene_UpdateRes(r);
  // The resource is still held, but 20 frames done is past the length of 10, so this update
  // finishes the job and writes the target.
  EXPECT_EQ(r->rot[1], 100.0f);
  EXPECT_EQ(r->flags & kResFlagRotating, 0u);
  // A negative fast-forward counts as no frames.
  MT_Scene_BeginResRotateById(r->resID, target, 10, 0);
  MT_Scene_SetResEnabled(r, 0);
  FUN_003b83d0(-4);
  MT_Scene_UpdateRes(r);
  EXPECT_EQ(r->rotDone, 0u);
}

TEST_F(SceneAnimTest, FastForwardAdvancesATimedMoveByItsFrames) {
  SceneRes* r = point();
  const float target[3] = {10, 0, 0};
  MT_Scene_BeginResTimedMoveById(r->resID, target, 10, 0);
  MT_Scene_UpdateRes(r);  // x 0, one frame done
  // The fast-forward replaces the update's own step of one frame: 1 + 6 gives the 7 checked below,
  // not 8. The position shows the progress from before the jump, so x reaches 7 one update later.
  FUN_003b83d0(6);
  MT_Scene_UpdateRes(r);  // x 1, then seven frames done
  EXPECT_EQ(r->pos[0], 1.0f);
  EXPECT_EQ(r->moveProgress, 7u);
  MT_Scene_UpdateRes(r);
  EXPECT_EQ(r->pos[0], 7.0f);
}

TEST_F(SceneAnimTest, ScaleFadeAndFieldOfViewRunToTheirTargets) {
  SceneRes* r = point();
  const float big[3] = {3, 5, 1};
  ASSERT_EQ(MT_Scene_BeginResScaleById(r->resID, big, 2), 1);
  // The scale starts at 1, and y has to gain 4 in two frames, so it moves by 2 a frame.
  EXPECT_EQ(run(r, 3, [](SceneRes* s) { return s->scale[1]; }), (std::vector<float>{1, 3, 5}));
  EXPECT_EQ(r->flags & kResFlagScale, 0u);

  MT_Scene_CreateResType07(0);
  SceneRes* cam = MT_Scene_GetRes(0x1C00);
  EXPECT_EQ(MT_Scene_BeginCameraFovById(0x2000, 50.0f, 4), 0);  // not a camera
  ASSERT_EQ(MT_Scene_BeginCameraFovById(0x1C00, 55.0f, 4), 1);
  // A new camera starts with a field of view of 35, so reaching 55 in four frames takes 5 a frame.
  EXPECT_EQ(run(cam, 5, [](SceneRes* s) { return res_float(s, kCameraFov); }),
            (std::vector<float>{35, 40, 45, 50, 55}));
  EXPECT_EQ(cam->flags & kResFlagFov, 0u);
  MT_Scene_BeginCameraFovById(0x1C00, 20.0f, 0);
  MT_Scene_UpdateRes(cam);
  EXPECT_EQ(res_float(cam, kCameraFov), 20.0f);

  // An effect's alpha runs from its tree's colour to the target.
  MT_Scene_CreateResType06(0, new_object(), 0);
  SceneRes* eff = MT_Scene_GetRes(0x1800);
  const std::string tree = hx(res_word(eff, kEffectTree));
  EXPECT_EQ(MT_Scene_BeginResFade(r, 0, 4, 0), 0);  // a point has no colour
  ASSERT_EQ(MT_Scene_BeginResFadeById(0x1800, 200, 4, 0), 1);
  EXPECT_EQ(eff->fadeStart, 100);
  calls().clear();
  for (int i = 0; i < 5; ++i) MT_Scene_UpdateRes(eff);
  EXPECT_EQ(calls_of("effSetPackedColor"), (std::vector<std::string>{
                                               "effSetPackedColor " + tree + " 1 2 3 100",
                                               "effSetPackedColor " + tree + " 1 2 3 125",
                                               "effSetPackedColor " + tree + " 1 2 3 150",
                                               "effSetPackedColor " + tree + " 1 2 3 175",
                                               "effSetPackedColor " + tree + " 1 2 3 200",
                                           }));
  EXPECT_EQ(eff->flags & kResFlagFade, 0u);
  EXPECT_EQ(calls_of("effStep").size(), 5u);  // the tree advances every update
}

TEST_F(SceneAnimTest, NpcFadeSetsOrClearsTheSpecialTransparency) {
  void* model = new_object();
  MT_Scene_CreateResModelNpc(0, 0, model);
  SceneRes* r = MT_Scene_GetRes(0x0C00);
  const std::string m = hx(model);
  MT_Scene_BeginResFadeById(0x0C00, 128, 1, 1);
  EXPECT_EQ(r->fadeStart, 200);
  EXPECT_EQ(r->specialTrans, 1);
  calls().clear();
  EXPECT_EQ(printed([&] { MT_Scene_UpdateRes(r); }), "tokushu trans on\n");
  // The prefix "mdl" gathers every model call, so this also fixes the order: the colour is read,
  // the transparency switched, then the new colour set.
  EXPECT_EQ(calls_of("mdl"), (std::vector<std::string>{"mdlGetColor " + m, "mdlSetSpecialTransparency " + m,
                                                       "mdlSetColor " + m + " 10 20 30 200"}));
  calls().clear();
  // The fade lasts one frame: the first update showed the starting alpha of 200, and this one
  // reaches 128.
  printed([&] { MT_Scene_UpdateRes(r); });
  EXPECT_EQ(calls_of("mdlSetColor"), (std::vector<std::string>{"mdlSetColor " + m + " 10 20 30 128"}));
  // To 255 the special transparency goes, whatever the mode.
  MT_Scene_BeginResFadeById(0x0C00, 255, 0, 1);
  calls().clear();
  EXPECT_EQ(printed([&] { MT_Scene_UpdateRes(r); }), "");
  EXPECT_EQ(calls_of("mdl"), (std::vector<std::string>{"mdlGetColor " + m, "mdlClearSpecialTransparency " + m,
                                                       "mdlSetColor " + m + " 10 20 30 255"}));
  // Mode 0 clears it for any alpha.
  MT_Scene_BeginResFadeById(0x0C00, 10, 0, 0);
  calls().clear();
  MT_Scene_UpdateRes(r);
  EXPECT_EQ(calls_of("mdlClearSpecialTransparency").size(), 1u);
}

TEST_F(SceneAnimTest, PathAnimationWalksLoopsAndEnds) {
  ScenePath p;
  std::memset(&p, 0, sizeof p);
  p.count = 1;
  const float zs[4] = {0, 4, 8, 12};
  // Four evenly spaced points on a line make a Bezier curve that is straight, with z = 12t, so the
  // length is 12 and the distance covered equals z.
  for (int i = 0; i < 4; ++i) p.points[i][2] = zs[i];
  SceneRes* r = point();
  std::string out = printed([&] { ASSERT_EQ(MT_Scene_BeginResPathAnimById(r->resID, &p, 5.0f, 0), 1); });
  // For a path job moveLength and moveProgress hold the bits of floats, a distance, while a timed
  // move keeps whole frame counts in moveProgress. They have to be read according to the kind of
  // job.
  const float length = qzpc_ee_float(static_cast<uint32_t>(r->moveLength));
  EXPECT_NEAR(length, 12.0f, 1e-4f);
  // The length's digits come from the decimal tables of the console executable, not planted here.
  EXPECT_EQ(out.rfind("path bezier max kyori = ", 0), 0u) << out;
  EXPECT_EQ(out.substr(out.size() - 2), " \n");
  ASSERT_NE(r->path, 0u);
  // Kept to show later that a second path job on the same resource uses this block again instead
  // of allocating another.
  const GuestAddress block = r->path;
  EXPECT_EQ(r->flags & (kResFlagMoving | kResFlagPathLoop), kResFlagMoving);
  // At speed 5 the distances are 0, 5, 10 and 15. The last is past 12, so the fourth update takes
  // the end point.
  std::vector<float> zsSeen = run(r, 4, [](SceneRes* s) { return s->pos[2]; });
  EXPECT_EQ(bits(zsSeen[0]), 0u);
  EXPECT_NEAR(zsSeen[1], 5.0f, 1e-3f);
  EXPECT_NEAR(zsSeen[2], 10.0f, 1e-3f);
  EXPECT_EQ(bits(zsSeen[3]), bits(12.0f));  // past the end: the end point, and the job ends
  EXPECT_EQ(r->flags & (kResFlagMoving | kResFlagPathLoop), 0u);
  MT_Scene_UpdateRes(r);
  EXPECT_EQ(bits(r->pos[2]), bits(12.0f));

  // Looping: the progress wraps by the length and the job keeps running; the block is reused.
  printed([&] { MT_Scene_BeginResPathAnim(r, &p, 5.0f, 1); });
  EXPECT_EQ(r->path, block);
  EXPECT_TRUE(r->flags & kResFlagPathLoop);
  run(r, 4, [](SceneRes* s) { return s->pos[2]; });
  EXPECT_TRUE(r->flags & kResFlagMoving);
  const float progress = qzpc_ee_float(r->moveProgress);
  EXPECT_NEAR(progress, 20.0f - 12.0f, 1e-3f);  // 15 wrapped to 3, then 5 more
  // The path turns the resource unless it is held.
  EXPECT_EQ(bits(r->rot[1]), 0u);
}

TEST_F(SceneAnimTest, StopKeepsValuesAndClearsTheJobBits) {
  SceneRes* r = point();
  const float target[3] = {10, 10, 10};
  MT_Scene_BeginResTimedMoveById(r->resID, target, 10, 0);
  MT_Scene_BeginResRotateById(r->resID, target, 10, 0);
  MT_Scene_BeginResScaleById(r->resID, target, 10);
  // Extra bits are set by hand to see which ones a stop removes: the active bit and 0x10000 must
  // survive, while the path loop and queued motion bits go along with the job bits.
  r->flags |= kResFlagActive | kResFlagHeld | kResFlagPathLoop | kResFlagMotionQueued | 0x10000;
  // The held bit is dropped again so that the four updates below really advance the jobs and leave
  // values partway to their targets.
  r->flags &= ~kResFlagHeld;
  for (int i = 0; i < 4; ++i) MT_Scene_UpdateRes(r);
  const float x = r->pos[0], rx = r->rot[0], sx = r->scale[0];
  ASSERT_EQ(MT_Scene_StopResAnimsById(r->resID), 1);
  EXPECT_EQ(r->flags, kResFlagActive | 0x10000u);
  MT_Scene_UpdateRes(r);
  EXPECT_EQ(r->pos[0], x);
  EXPECT_EQ(r->rot[0], rx);
  EXPECT_EQ(r->scale[0], sx);
  EXPECT_EQ(MT_Scene_StopResAnimsById(0x2001), 0);
}

TEST_F(SceneAnimTest, UpdateWrapsRotationEveryFrameAndStepsIcons) {
  void* model = new_object();
  MT_Scene_CreateResModelChar(0, 0, model);
  SceneRes* r = MT_Scene_GetRes(0x0400);
  // There is no rotation job here, so the wrapping has to come from the update itself: -10 + 360 =
  // 350 and 400 - 360 = 40.
  r->rot[0] = -10.0f;
  r->rot[2] = 400.0f;
  void* icon = new_object();
  void* special = new_object();
  res_word(r, kIconSlot0) = g(icon);
  res_word(r, kIcon10) = g(special);
  calls().clear();
  MT_Scene_UpdateRes(r);
  EXPECT_EQ(r->rot[0], 350.0f);
  EXPECT_EQ(r->rot[2], 40.0f);
  // Comparing the whole log also shows that an idle character makes no model calls.
  EXPECT_EQ(calls(), (std::vector<std::string>{"effStep " + hx(icon), "effStep " + hx(special)}));
  MT_Scene_UpdateRes(nullptr);
}

TEST_F(SceneAnimTest, QueuedMotionStartsWhenItsGroupsMotionHasEnded) {
  void* model = new_object();
  MT_Scene_CreateResModelUnk(0, model);
  SceneRes* r = MT_Scene_GetRes(0x0800);
  ASSERT_EQ(MT_Scene_QueueResMotionById(0x0800, 2, 7, 3, 1, 0, 1.5f), 1);
  EXPECT_TRUE(r->flags & kResFlagMotionQueued);
  calls().clear();
  // new_object zeroes the model, so the ended byte of each group is 0 and the queued motion has to
  // wait.
  MT_Scene_UpdateRes(r);
  EXPECT_TRUE(calls_of("mdlAnimSet").empty());
  // The ended bytes lie one stride apart, so this marks group 2, the group the motion was queued
  // for.
  static_cast<uint8_t*>(model)[kMdlAnimSlotEnded + 2 * kMdlAnimSlotStride] = 1;
  printed([&] { MT_Scene_UpdateRes(r); });
  // The speed is set before the motion starts. The prefix matches both calls because
  // mdlAnimSetSpeed begins with mdlAnimSet.
  EXPECT_EQ(calls_of("mdlAnimSet"), (std::vector<std::string>{"mdlAnimSetSpeed " + hx(model) + " 2 1.5",
                                                              "mdlAnimSet " + hx(model) + " 2 7 3 1"}));
  EXPECT_EQ(r->flags & kResFlagMotionQueued, 0u);
}

}  // namespace
