// Motions of model resources, footsteps and the floor material under a position.
#include <gtest/gtest.h>

#include <array>

#include "scene_fixture.h"

using namespace scene_test;
using namespace scene_res;

namespace {

// Drives motion changes, motion queues, footsteps and floor material lookups on resource records,
// and checks the engine calls they log, the text they print and the fields they leave behind.
// SetUp opens the manager and fills the guest floor tables, so a scene of major 10, minor 3 has
// floor material 4. A resource id is the type shifted left by ten bits plus an index: 0x0C05 is
// type 3, index 5. The call log keeps growing within a test, so it is cleared just before the step
// whose calls are compared.
constexpr GuestAddress kFloorTable10 = 0x1F9E000;  // bytes by minor for major 10
constexpr GuestAddress kFloorTable22 = 0x1F9E100;  // for major 22

class SceneMotionTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    open_manager();
    // Sixty-four pointers of four bytes each. A major left at zero has no table, which the major 5
    // case of the dungeon test depends on.
    std::memset(qz_g2h(kSceneFloorTables), 0, 4 * 64);
    qz_guest_write32(kSceneFloorTables + 4 * 10, kFloorTable10);
    qz_guest_write32(kSceneFloorTables + 4 * 22, kFloorTable22);
    for (int i = 0; i < 64; ++i) {
      // The two tables hold different bytes at equal indexes, so a result shows both the table and
      // the index used: 4 can only be index 3 of the first, 111 only index 11 of the second.
      qz_guest_ptr<uint8_t>(kFloorTable10)[i] = static_cast<uint8_t>(i + 1);
      qz_guest_ptr<uint8_t>(kFloorTable22)[i] = static_cast<uint8_t>(100 + i);
    }
    set_vec(kSceneFloorUp, 0, 1, 0);
    scene()->major = 10;
    scene()->minor = 3;
  }
  // Being a member, it is built before SetUp runs and destroyed after TearDown, so setup and test
  // body share one float mode.
  QzpcEeFloatModeScope float_mode;
};

TEST_F(SceneMotionTest, ChangingAMotionStartsTheEntryUnlessItIsAPlaceholder) {
  void* model = new_object();
  MT_Scene_CreateResModelChar(0, 0, model);
  SceneRes* r = MT_Scene_GetRes(0x0400);
  // Set by hand so that its disappearance after the change proves that a direct change cancels a
  // waiting motion.
  r->flags |= kResFlagMotionQueued;
  const std::string m = hx(model);
  calls().clear();
  std::string out = printed([&] { EXPECT_EQ(MT_Scene_ChangeResMotionById(0x0400, 1, 12, 4, 2, 30, 0.5f), 1); });
  // The placeholder query has to come first, since its answer decides whether the other three
  // calls happen. The fifth argument, 2 here, reaches mdlAnimSet as 0; the field model test passes
  // 1 and sees 1.
  EXPECT_EQ(calls(), (std::vector<std::string>{"mdlAnimEntryIsPlaceholder " + m + " 1 12",
                                               "mdlAnimSetSpeed " + m + " 1 0.5", "mdlAnimSet " + m + " 1 12 4 0",
                                               "mdlAnim00318770 " + m + " 1 30"}));
  char line[96];
  std::snprintf(line, sizeof line, "motion change hModel=%x,groupno=1 minorno=12\n", g(model));
  EXPECT_EQ(out, line);
  EXPECT_EQ(r->flags & kResFlagMotionQueued, 0u);
  // A placeholder entry: nothing printed, the motion stays, a queued motion's flag still goes.
  state().placeholder = 1;
  r->flags |= kResFlagMotionQueued;
  calls().clear();
  // The return value is still 1: a placeholder counts as handled, not as a failure.
  out = printed([&] { EXPECT_EQ(MT_Scene_ChangeResMotion(r, 0, 3, 0, 1, 0, 1.0f), 1); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(calls(), (std::vector<std::string>{"mdlAnimEntryIsPlaceholder " + m + " 0 3"}));
  EXPECT_EQ(r->flags & kResFlagMotionQueued, 0u);
}

TEST_F(SceneMotionTest, FieldModelsChangeButDoNotQueueAndOtherTypesRefuseBoth) {
  void* model = new_object();
  MT_Scene_CreateResModelFld(0, model);
  // Type 10 has a model but refuses the queue, so callers must check the result before counting on
  // a later motion.
  EXPECT_EQ(MT_Scene_QueueResMotionById(0x2800, 0, 1, 0, 0, 0, 1.0f), 0);
  calls().clear();
  printed([] { EXPECT_EQ(MT_Scene_ChangeResMotionById(0x2800, 0, 1, 0, 1, 0, 1.0f), 1); });
  EXPECT_EQ(calls_of("mdlAnimSet "), (std::vector<std::string>{"mdlAnimSet " + hx(model) + " 0 1 0 1"}));
  MT_Scene_CreateResType07(0);
  // 0x1C00 exists but is type 7, which takes no motions; 0x1C01 below was never created. Both give
  // the same 0, so the result does not tell a wrong type from a missing resource.
  EXPECT_EQ(MT_Scene_ChangeResMotionById(0x1C00, 0, 1, 0, 1, 0, 1.0f), 0);
  EXPECT_EQ(MT_Scene_QueueResMotionById(0x1C00, 0, 1, 0, 1, 0, 1.0f), 0);
  EXPECT_EQ(MT_Scene_ChangeResMotionById(0x1C01, 0, 1, 0, 1, 0, 1.0f), 0);
  EXPECT_EQ(MT_Scene_QueueResMotion(nullptr, 0, 1, 0, 1, 0, 1.0f), 0);
  EXPECT_EQ(MT_Scene_ChangeResMotion(nullptr, 0, 1, 0, 1, 0, 1.0f), 0);
}

TEST_F(SceneMotionTest, QueuedMotionsFillTheTypesSlot) {
  MT_Scene_CreateResModelNpc(0, 0, new_object());
  MT_Scene_CreateResModelUnk(0, new_object());
  for (uint32_t id : {0x0C00u, 0x0800u}) {
    SceneRes* r = MT_Scene_GetRes(id);
    ASSERT_EQ(MT_Scene_QueueResMotionById(id, 1, 2, 3, 4, 5, 2.5f), 1);
    // The slot's offset depends on the resource type, so code that reads it must choose by type
    // first.
    const uint32_t slot = id == 0x0C00 ? kMotionSlotCharNpc : kMotionSlotUnk;
    // The slot is six words: the five integer arguments in call order, then the float at byte 20.
    // Passing 1 to 5 makes a swapped pair show up.
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(res_word(r, slot + 4 * i), i + 1) << id;
    EXPECT_EQ(res_float(r, slot + 20), 2.5f);
    EXPECT_TRUE(r->flags & kResFlagMotionQueued);
  }
}

TEST_F(SceneMotionTest, NpcMotionPairPlaysThenQueuesTheNextUnlessItIsMinusOne) {
  void* model = new_object();
  MT_Scene_CreateResModelNpc(5, 0, model);
  SceneRes* r = MT_Scene_GetRes(0x0C05);
  const std::string m = hx(model);
  calls().clear();
  // Both 0x405 here and plain 5 below reach NPC 0x0C05. Of the other arguments the low 16 bits
  // count: 0x10003 plays motion 3, and 0x20009 with 0xFFFF0002 queues motion 9 with 2.
  printed([] { MT_Scene_SetResMotionSlot(0x405, 0x10003, 6, 0x20009, 0xFFFF0002); });  // 16-bit values
  EXPECT_EQ(calls_of("mdlAnimSet "), (std::vector<std::string>{"mdlAnimSet " + m + " 0 3 6 0"}));
  EXPECT_TRUE(r->flags & kResFlagMotionQueued);
  EXPECT_EQ(res_word(r, kMotionSlotCharNpc + 4), 9u);
  EXPECT_EQ(res_word(r, kMotionSlotCharNpc + 8), 2u);
  EXPECT_EQ(res_word(r, kMotionSlotCharNpc + 12), 1u);
  calls().clear();
  // 0xFFFF is -1 in 16 bits, so nothing is queued. The motion then starts with a last argument of
  // 1 instead of 0, and starting it also drops the flag left by the first pair.
  printed([] { MT_Scene_SetResMotionSlot(5, 4, 1, 0xFFFF, 0); });
  EXPECT_EQ(calls_of("mdlAnimSet "), (std::vector<std::string>{"mdlAnimSet " + m + " 0 4 1 1"}));
  EXPECT_EQ(r->flags & kResFlagMotionQueued, 0u);
  calls().clear();
  MT_Scene_SetResMotionSlot(6, 4, 1, 2, 0);  // no such NPC
  EXPECT_TRUE(calls().empty());
}

TEST_F(SceneMotionTest, FloorMaterialIsTheFieldsDefaultOutsideTheQuadsAndTheQuadsWithinReach) {
  const float centre[3] = {0, 10, 0};
  // Sides of 20 around (0, 10, 0) put the corners at -10 and 10 on x and z, at height 10. The case
  // heights are measured from that 10: y = 60 is 50 above, y = -89 is 99 below.
  MT_Scene_CreateResType21(0, centre, 20, 20, 0, 0);
  res_word(MT_Scene_GetRes(0x5400), kHitMaterial) = 7;
  struct Case {
    float y;
    std::vector<int32_t> hits;  // answers of the triangle test in order
    int32_t material;
  };
  // A hit counts only when the height difference is under 100. A hit out of reach does not end the
  // search, so those cases script an answer for the second triangle too.
  const std::vector<Case> cases = {
      {60.0f, {1}, 7},         // 50 above, in the first triangle
      {160.0f, {1, 1}, 4},     // 150 above: out of reach in both, the default
      {60.0f, {0, 1}, 7},      // in the second triangle
      {60.0f, {0, 0}, 4},      // in neither
      {-89.0f, {1}, 7},        // 99 below
      {-90.0f, {1, 1}, 4},     // 100 below: not strictly within
  };
  for (const Case& c : cases) {
    state().point_in_triangle = c.hits;
    // The scripted answers are read through this index; without the reset a case would start
    // partway into its list.
    state().next_triangle = 0;
    const float p[3] = {1, c.y, 1};
    EXPECT_EQ(MT_Scene_GetFloorMaterial(p), c.material) << c.y;
  }
  // The triangles are (0, 1, 2) then (1, 2, 3) of the corners.
  calls().clear();
  state().point_in_triangle = {};
  const float p[3] = {1, 10, 1};
  MT_Scene_GetFloorMaterial(p);
  // The log shows the point and then the triangle's first corner, which is enough to tell corner 0
  // at (-10, 10, -10) from corner 1 at (10, 10, -10).
  EXPECT_EQ(calls(), (std::vector<std::string>{"Q_FldFrame_IsPointInTriangle 1 10 1 / -10 10 -10",
                                               "Q_FldFrame_IsPointInTriangle 1 10 1 / 10 10 -10"}));
}

TEST_F(SceneMotionTest, DungeonMinorsFromFiftyReadTheTableFromIndexOne) {
  const float p[3] = {0, 0, 0};
  struct Case {
    int32_t major, minor, material;
  };
  // For major 22, minor 60 reads index 60 - 49 = 11, giving 111, and minor 50 reads index 1. Minor
  // 49 is still used directly, giving 149, and major 10 is not shifted at all: minor 60 gives 61.
  // Major 5 has a null table and gives 0.
  for (const Case& c : {Case{22, 60, 111}, Case{22, 50, 101}, Case{22, 49, 149}, Case{10, 60, 61}, Case{5, 1, 0}}) {
    scene()->major = c.major;
    scene()->minor = c.minor;
    EXPECT_EQ(MT_Scene_GetFloorMaterial(p), c.material) << c.major << "/" << c.minor;
  }
  // A negative major must give 0 without being used as an index into the pointer table.
  scene()->major = -1;
  EXPECT_EQ(MT_Scene_GetFloorMaterial(p), 0);
}

TEST_F(SceneMotionTest, FootstepsStepOnTheFirstFrameAfterTheDelayThenEveryIntervalAndCloseTheWalk) {
  SceneRes* r = MT_Scene_GetRes(MT_Scene_CreateResType08(0));
  // Far enough away that the move is still running after all nine frames, so no closing step mixes
  // with the regular ones.
  const float far[3] = {0, 0, 1000};
  MT_Scene_BeginResMove(r, far, 1.0f);
  // Sound 9, an interval of 3 and a delay of 2: frames 1 and 2 use up the delay, frame 3 steps,
  // then frames 6 and 9.
  ASSERT_EQ(MT_Scene_SetResFootsteps(r->resID, 1, 9, 3, 2), 1);
  std::vector<int> stepFrames;
  for (int frame = 1; frame <= 9; ++frame) {
    calls().clear();
    MT_Scene_UpdateRes(r);
    if (!calls_of("sdkSndStartStream").empty()) stepFrames.push_back(frame);
  }
  EXPECT_EQ(stepFrames, (std::vector<int>{3, 6, 9}));
  // Cues m * 4 + step number in the sound set (material 4 of field 10 minor 3), the step
  // number cycling 0..3.
  r->stepNumber = 3;
  calls().clear();
  MT_Scene_StopResAnimsById(r->resID);
  MT_Scene_UpdateRes(r);
  EXPECT_EQ(calls(), (std::vector<std::string>{"sdkSndStartStream 0 9 1 19"}));  // the closing step
  EXPECT_EQ(r->stepMode, 0);
  EXPECT_EQ(r->stepNumber, 0);
  MT_Scene_UpdateRes(r);
  // The log was not cleared after the closing step, so a size of 1 means the second update added
  // nothing.
  EXPECT_EQ(calls().size(), 1u);
  EXPECT_EQ(MT_Scene_SetResFootsteps(0x2001, 1, 0, 1, 0), 0);
}

TEST_F(SceneMotionTest, ZeroIntervalStepsOnceAfterTheDelayWithoutAClosingStep) {
  SceneRes* r = MT_Scene_GetRes(MT_Scene_CreateResType08(0));
  r->rot[1] = 0.0f;
  const float target[3] = {0, 90, 0};
  MT_Scene_BeginResRotate(r, target, 30, 0);
  MT_Scene_SetResFootsteps(r->resID, 2, 1, 0, 1);
  int steps = 0;
  for (int i = 0; i < 40; ++i) {
    calls().clear();
    MT_Scene_UpdateRes(r);
    steps += static_cast<int>(calls_of("sdkSndStartStream").size());
    // With a delay of 1 the first update only waits and the second steps. An interval of 0 then
    // ends the footsteps at once, while the loop runs on to catch a repeat or a closing step.
    if (i == 1) {
      EXPECT_EQ(r->stepMode, 0);
    }
  }
  EXPECT_EQ(steps, 1);
}

TEST_F(SceneMotionTest, HeldResourcesCountNoFootstepFrames) {
  SceneRes* r = MT_Scene_GetRes(MT_Scene_CreateResType08(0));
  const float far[3] = {0, 0, 1000};
  MT_Scene_BeginResMove(r, far, 1.0f);
  MT_Scene_SetResFootsteps(r->resID, 1, 0, 2, 1);
  // Passing 1 holds the resource: without it the delay of 1 would be used up and a step would
  // sound within these five updates.
  MT_Scene_SetResEnabled(r, 1);
  for (int i = 0; i < 5; ++i) MT_Scene_UpdateRes(r);
  EXPECT_EQ(r->stepDelay, 1);
  EXPECT_TRUE(calls_of("sdkSndStartStream").empty());
}

}  // namespace
