// Scene cameras driving the main camera, the screen shake frame by frame, and the scene manager
// task's update.
#include <gtest/gtest.h>

#include <cmath>

#include "scene_fixture.h"

using namespace scene_test;
using namespace scene_res;

namespace {

// Checks how a scene camera resource drives the main camera and how the screen shake changes from
// one update to the next. The shake state is a handful of guest memory globals that outlast a
// call, so SetUp clears them and the small accessors read them back. MT_Scene_StartShake fills
// them, MT_Scene_UpdateShake moves the offset using the scripted random values, and
// MT_Scene_ApplyCameraResource adds the offset to the view. The manager task test runs the shake,
// the resource updates and the active camera together.
class SceneCameraTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    open_manager();
    // These are the fractions of the amplitude beyond which an axis steps back instead of taking a
    // random step: 0.8 across and 0.6 up and down.
    set_float(kSceneShakeReturnH, 0.8f);
    set_float(kSceneShakeReturnV, 0.6f);
    for (GuestAddress a : {kSceneShakeActive, kSceneShakeFrames, kSceneShakeAmpH, kSceneShakeAmpV})
      qz_guest_write32(a, 0);
    std::memset(qz_g2h(kSceneShakeOffset), 0, 16);
  }
  // The counters are 16 bits wide. Reading the frame count as signed is what makes the endless
  // value appear as -1.
  static int16_t active() { return *qz_guest_ptr<int16_t>(kSceneShakeActive); }
  static int16_t frames() { return *qz_guest_ptr<int16_t>(kSceneShakeFrames); }
  static uint16_t amp_h() { return *qz_guest_ptr<uint16_t>(kSceneShakeAmpH); }
  static uint16_t amp_v() { return *qz_guest_ptr<uint16_t>(kSceneShakeAmpV); }
  static float offset(int i) { return qz_guest_ptr<float>(kSceneShakeOffset)[i]; }
  static SceneRes* camera(uint32_t index) { return MT_Scene_GetRes(MT_Scene_CreateResType07(index)); }
  QzpcEeFloatModeScope float_mode;
};

TEST_F(SceneCameraTest, OnlyOneCameraIsActiveAndOnlyCamerasCanBe) {
  SceneRes* a = camera(0);
  SceneRes* b = camera(1);
  MT_Scene_CreateResType08(0);
  EXPECT_EQ(MT_Scene_SetActiveCameraRes(0x1C00), 1);
  EXPECT_EQ(MT_Scene_SetActiveCameraRes(0x1C01), 1);
  EXPECT_EQ(res_word(a, kCameraActive), 0u);
  EXPECT_EQ(res_word(b, kCameraActive), 1u);
  // A point resource and a camera that was never created are both refused, and the refusal must
  // not switch off the camera that is already active.
  EXPECT_EQ(MT_Scene_SetActiveCameraRes(0x2000), 0);
  EXPECT_EQ(MT_Scene_SetActiveCameraRes(0x1C02), 0);
  EXPECT_EQ(res_word(b, kCameraActive), 1u);
  MT_Scene_ClearActiveCameraRes();
  EXPECT_EQ(res_word(b, kCameraActive), 0u);
}

TEST_F(SceneCameraTest, FollowFieldsAreSetAndClearedOnCamerasOnly) {
  SceneRes* c = camera(0);
  FUN_003bb390(0x1C00, 0x0C03, 12.5f);
  EXPECT_EQ(res_word(c, kCameraFollowed), 0x0C03u);
  EXPECT_EQ(res_float(c, kCameraFollowDistance), 12.5f);
  // Neither id names a camera: 0x2000 is of type 8 and 0x1C05 was never created. The fields of the
  // one real camera must stay as they were.
  FUN_003bb390(0x2000, 0x0C04, 1.0f);
  FUN_003bb390(0x1C05, 0x0C04, 1.0f);
  EXPECT_EQ(res_word(c, kCameraFollowed), 0x0C03u);
  FUN_003bb400(0x1C00);
  EXPECT_EQ(res_word(c, kCameraFollowed), 0u);
  EXPECT_EQ(res_float(c, kCameraFollowDistance), 0.0f);
}

TEST_F(SceneCameraTest, ACameraThatFollowsNothingPlacesTheMainCameraAtItsPosition) {
  SceneRes* c = camera(0);
  const float pos[3] = {3, 4, 5}, rot[3] = {10, 20, 30};
  // The null last argument gives no scale, as only the position and rotation matter here.
  MT_Scene_ApplyResTransform(c, pos, rot, nullptr);
  res_float(c, kCameraFov) = 50.0f;
  calls().clear();
  MT_Scene_ApplyCameraResource(c);
  const std::vector<std::string> got = calls();
  // The eye point (the offset by distance 0), then the camera matrix.
  const std::vector<std::string> want_tail = {
      "qzsg_SgMatrixRotate (0 1 0) 20 1",     "qzsg_SgMatrixRotate (1 0 0) 10 1",
      "qzsg_SgMatrixRotate (0 0 1) 30 1",     "qzsg_SgMatrixTranslate 3 4 5 2",
      "qzsg_SgFrameSetIdentity " + hx(kCameraFrame), "qzsg_SgFrameTransform " + hx(kCameraFrame) + " pos 3 4 5 0",
  };
  ASSERT_GE(got.size(), want_tail.size() + 3);
  // The last nine calls are fixed: six that build and place the matrix, then its destruction and
  // two for the field of view. Earlier calls, which find the eye point, are left open. The matrix
  // address depends on how many fake objects were handed out, so its destroy call is matched by
  // prefix.
  EXPECT_EQ(std::vector<std::string>(got.end() - 9, got.end() - 3), want_tail);
  EXPECT_EQ(got[got.size() - 3].rfind("qzsg_SgMatrixDestroy ", 0), 0u);
  EXPECT_EQ(got[got.size() - 2], "jqws_scene_fov 50");
  EXPECT_EQ(got.back(), "Q_View_SetFov " + hx(kCamera) + " 50");
  EXPECT_EQ(bits(c->pos[0]), bits(3.0f));
  EXPECT_EQ(bits(c->pos[2]), bits(5.0f));
  // No camera or no frame: nothing.
  calls().clear();
  MT_Scene_ApplyCameraResource(nullptr);
  // With the frame word cleared the main camera has no frame to place, so the call must return
  // before it makes a single engine call.
  qz_guest_write32(kCamera + kSgObjectFrame, 0);
  MT_Scene_ApplyCameraResource(c);
  EXPECT_TRUE(calls().empty());
}

TEST_F(SceneCameraTest, AFollowingCameraLooksFromBesideTheFollowedResource) {
  SceneRes* c = camera(0);
  MT_Scene_CreateResModelNpc(2, 0, new_object());
  SceneRes* npc = MT_Scene_GetRes(0x0C02);
  npc->pos[0] = 10;
  npc->pos[1] = 1;
  npc->pos[2] = -4;
  const float rot[3] = {0, 90, 0};
  std::memcpy(c->rot, rot, 12);
  FUN_003bb390(0x1C00, 0x0C02, 0.0f);
  float eye[3];
  // The 99 must have no effect: while the followed resource exists, the distance stored with it, 0
  // here, is used instead.
  FUN_003bb620(eye, c, 99.0f);
  // The right row of a 90 degree yaw, normalised; the target moves by -15 times its x and z.
  SgMatrix m;
  mat_identity(&m);
  const float ay[3] = {0, 1, 0}, ax[3] = {1, 0, 0}, az[3] = {0, 0, 1};
  standin::matrix_rotate(&m, ay, 90.0f, 1);
  standin::matrix_rotate(&m, ax, 0.0f, 1);
  standin::matrix_rotate(&m, az, 0.0f, 1);
  float right[3];
  v3_normalize(right, &m.right.x);
  // A yaw of 90 makes the right row (0, 0, -1), so x stays about 10 and z becomes -4 + 15 = 11.
  // Height is not shifted by the right row.
  EXPECT_EQ(bits(eye[0]), bits(fsub(fadd(10.0f, -15.0f * right[0]), 0.0f)));
  EXPECT_EQ(bits(eye[1]), bits(1.0f));
  EXPECT_EQ(bits(eye[2]), bits(fsub(fadd(-4.0f, -15.0f * right[2]), 0.0f)));
  EXPECT_NEAR(eye[2], -4.0f + 15.0f, 1e-4f);
  // A followed resource that is gone: the camera's own position and the given distance.
  FUN_003bb390(0x1C00, 0x0C09, 0.0f);
  c->pos[0] = 1;
  c->pos[1] = 2;
  c->pos[2] = 3;
  std::memset(c->rot, 0, 12);
  FUN_003bb620(eye, c, 4.0f);
  EXPECT_EQ(bits(eye[0]), bits(1.0f));
  EXPECT_EQ(bits(eye[2]), bits(7.0f));  // back along the reference (0, 0, -1) by 4
}

TEST_F(SceneCameraTest, ShakeOfStrengthFiveRunsUntilStoppedWithinItsAmplitudes) {
  // A length of 0 frames means no limit and is stored as -1. Strength 5 gives amplitudes of 50
  // vertically and 20 horizontally, in hundredths of a unit of offset.
  MT_Scene_StartShake(0, 5);
  EXPECT_EQ(active(), 1);
  EXPECT_EQ(frames(), -1);
  EXPECT_EQ(amp_v(), 50);
  EXPECT_EQ(amp_h(), 20);
  EXPECT_EQ(calls(), (std::vector<std::string>{"effSeqStart 0 5"}));
  uint32_t seed = 12345;
  for (int i = 0; i < 200; ++i) {
    seed = seed * 1103515245u + 12345u;
    state().rand_values.push_back(static_cast<float>(seed >> 8 & 0xFFFFFF) / 16777216.0f);
  }
  for (int i = 0; i < 100; ++i) {
    MT_Scene_UpdateShake();
    ASSERT_LE(std::fabs(offset(0)), 20 * 0.01f);
    ASSERT_LE(std::fabs(offset(1)), 50 * 0.01f);
  }
  EXPECT_EQ(amp_v(), 50);
  EXPECT_EQ(active(), 1);
  float out[2] = {9, 9};
  EXPECT_EQ(MT_Scene_GetShakeOffset(out), 1);
  EXPECT_EQ(out[1], offset(1));
  calls().clear();
  MT_Scene_StopShake();
  EXPECT_EQ(calls(), (std::vector<std::string>{"effSeqStop"}));
  // The marker shows that a stopped shake returns 0 without writing to the output. The stored
  // offset itself is zeroed by the next update.
  out[0] = 9;
  EXPECT_EQ(MT_Scene_GetShakeOffset(out), 0);
  EXPECT_EQ(out[0], 9.0f);
  MT_Scene_UpdateShake();
  EXPECT_EQ(offset(0), 0.0f);
  EXPECT_EQ(offset(1), 0.0f);
}

TEST_F(SceneCameraTest, TimedShakeLosesAmplitudeEachFrameAndTurnsOffOnTheEleventhUpdate) {
  MT_Scene_StartShake(10, 10);
  state().rand_values.assign(100, 0.9f);
  std::vector<int> vertical;
  for (int i = 0; i < 10; ++i) {
    MT_Scene_UpdateShake();
    vertical.push_back(amp_v());
    EXPECT_EQ(active(), 1);
  }
  // Each frame: a -= a / (frames left + 5).
  std::vector<int> want;
  int a = 100;
  // The division is on integers: 100 / 15 is 6, leaving 94, then 94 / 14 is 6, leaving 88.
  // Expected values must round down the same way.
  for (int left = 10; left > 0; --left) want.push_back(a -= a / (left + 5));
  EXPECT_EQ(vertical, want);
  EXPECT_EQ(vertical[0], 94);
  MT_Scene_UpdateShake();
  EXPECT_EQ(active(), 0);
  float out[2];
  EXPECT_EQ(MT_Scene_GetShakeOffset(out), 0);
  EXPECT_NE(offset(1), 0.0f);  // cleared one update later
  MT_Scene_UpdateShake();
  EXPECT_EQ(offset(1), 0.0f);
  // Strength 0 turns it off at once.
  MT_Scene_StartShake(10, 3);
  calls().clear();
  MT_Scene_StartShake(5, 0);
  EXPECT_EQ(active(), 0);
  // An empty log shows that strength 0 neither starts nor stops the effect sequence.
  EXPECT_TRUE(calls().empty());
}

TEST_F(SceneCameraTest, ShakeStepsFollowTheConsoleArithmetic) {
  MT_Scene_StartShake(0, 5);
  // The values are taken in the order horizontal size, horizontal direction, vertical size,
  // vertical direction.
  state().rand_values = {0.25f, 0.75f, 0.5f, 0.125f};
  MT_Scene_UpdateShake();
  // Horizontal: A = 20 x 0.01, r = (0.25 A) 0.5 + A 0.5; |0| < k A: a random step with 0.75.
  const float ah = 20.0f * 0.01f;
  // With A = 0.2 the size is 0.025 + 0.1 = 0.125, and the offset is 0.125 x 0.25 x 2 = 0.0625.
  // Vertically A = 0.5 gives a size of 0.375 and an offset of -0.28125.
  const float rh = fadd((0.25f * ah) * 0.5f, ah * 0.5f);
  const float oh = fadd(0.0f, (rh * fsub(0.75f, 0.5f)) * 2.0f);
  EXPECT_EQ(bits(offset(0)), bits(oh));
  const float av = 50.0f * 0.01f;
  const float rv = fadd((0.5f * av) * 0.5f, av * 0.5f);
  const float ov = fadd(0.0f, (rv * fsub(0.125f, 0.5f)) * 2.0f);
  EXPECT_EQ(bits(offset(1)), bits(ov));
  // Far out past k A: a step back across zero, one random value per axis.
  qz_guest_ptr<float>(kSceneShakeOffset)[0] = 0.19f;
  qz_guest_ptr<float>(kSceneShakeOffset)[1] = -0.45f;
  state().rand_values = {0.5f, 0.0f};
  // The list was replaced, so its read index has to go back to 0 as well.
  state().next_rand = 0;
  MT_Scene_UpdateShake();
  EXPECT_EQ(state().next_rand, 2u);
  // 0.19 is beyond 0.8 x 0.2 = 0.16 and 0.45 is beyond 0.6 x 0.5 = 0.3, so both axes step back:
  // 0.19 - 0.15 = 0.04 and -0.45 + 0.25 = -0.2.
  EXPECT_EQ(bits(offset(0)), bits(fsub(0.19f, fadd((0.5f * ah) * 0.5f, ah * 0.5f))));
  EXPECT_EQ(bits(offset(1)), bits(fadd(-0.45f, fadd((0.0f * av) * 0.5f, av * 0.5f))));
}

TEST_F(SceneCameraTest, ActiveShakeMovesTheViewInTheCamerasOwnPlane) {
  SceneRes* c = camera(0);
  MT_Scene_StartShake(0, 5);
  qz_guest_ptr<float>(kSceneShakeOffset)[0] = 0.125f;
  qz_guest_ptr<float>(kSceneShakeOffset)[1] = -0.25f;
  calls().clear();
  MT_Scene_ApplyCameraResource(c);
  const std::vector<std::string> t = calls_of("qzsg_SgMatrixTranslate");
  // The first translation is the camera position. The second exists only while a shake is active,
  // and its mode of 1, where the position uses 2, applies it along the camera's own axes.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1], "qzsg_SgMatrixTranslate 0.125 -0.25 0 1");
}

TEST_F(SceneCameraTest, ManagerTaskUpdatesTheShakeEveryResourceAndTheFirstActiveCamera) {
  SceneRes* a = camera(0);
  SceneRes* b = camera(1);
  SceneRes* p = MT_Scene_GetRes(MT_Scene_CreateResType08(0));
  p->rot[1] = 720.0f;  // every resource is updated: its rotation is wrapped
  a->pos[0] = 1;
  b->pos[0] = 2;
  // The second camera is the active one, so the x of 2 checked below shows that the task looks for
  // the active flag and does not just take the first camera.
  res_word(b, kCameraActive) = 1;
  MT_Scene_StartShake(1, 2);
  calls().clear();
  EXPECT_EQ(MT_SceneFunc_UpdateSceneMngTask(nullptr), 0u);
  EXPECT_EQ(p->rot[1], 0.0f);
  EXPECT_EQ(frames(), 0);  // the shake advanced
  const std::vector<std::string> fr = calls_of("qzsg_SgFrameTransform");
  EXPECT_EQ(fr, (std::vector<std::string>{"qzsg_SgFrameTransform " + hx(kCameraFrame) + " pos 2 0 0 0"}));
  // No active camera: the main camera is left where it is.
  MT_Scene_ClearActiveCameraRes();
  calls().clear();
  MT_SceneFunc_UpdateSceneMngTask(nullptr);
  EXPECT_TRUE(calls_of("qzsg_SgFrameTransform").empty());
}

}  // namespace
