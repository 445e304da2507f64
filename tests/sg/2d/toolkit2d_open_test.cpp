// The 2D toolkit's open and close, the device and view, and the transformation stack.
#include "toolkit2d_fixture.h"

namespace t2dtest {
namespace {

bool is_identity(const SgMatrix* m) {
  return m->right.x == 1 && m->right.y == 0 && m->right.z == 0 && m->up.x == 0 && m->up.y == 1 && m->up.z == 0 &&
         m->at.x == 0 && m->at.y == 0 && m->at.z == 1 && m->pos.x == 0 && m->pos.y == 0 && m->pos.z == 0;
}

TEST_F(Toolkit, OpenSetsTheDefaultsAndCloseUndoesThem) {
  ASSERT_EQ(open(camera_), 1);
  const Toolkit2dState& s = t2d();
  EXPECT_EQ(s.ctmTop, 0);
  ASSERT_NE(s.ctmStack[0], 0u);
  EXPECT_TRUE(is_identity(level(0)));
  EXPECT_EQ(level(0)->flags & 0x20003u, 0x20003u);
  for (int i = 1; i < 32; ++i) EXPECT_EQ(s.ctmStack[i], 0u) << i;
  EXPECT_EQ(s.flatDepth, 1.0f);
  EXPECT_EQ(s.toleranceScale, 0.5f);
  EXPECT_EQ(s.curveSubdivision, 7);
  EXPECT_EQ(s.indexScratch, 0u);
  EXPECT_EQ(s.indexScratchCapacity, 0);
  EXPECT_NE(s.vertexScratch, 0u);
  EXPECT_NE(s.brushFreeList, 0u);
  EXPECT_NE(s.pathFreeList, 0u);
  EXPECT_NE(s.scratchPath, 0u);
  EXPECT_NE(s.fontFreeList, 0u);
  EXPECT_EQ(s.camera, qz_h2g(camera_));
  EXPECT_EQ(s.rasterWidth, 640.0f);
  EXPECT_EQ(s.rasterHeight, 448.0f);
  EXPECT_EQ(s.viewWidth, 1.0f);
  EXPECT_EQ(s.viewHeight, 0.7f);

  // The kernel's index scratch, then close frees both scratch blocks.
  void* index = arena_alloc(0xC000, 0x40000);
  qz_guest_write32(k2dIndexScratchWord, qz_h2g(index));
  qz_guest_write32(k2dIndexScratchCapacityWord, 0x3000);
  const GuestAddress vertices = s.vertexScratch;
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(arena_header_word(index, 1), kDead);
  EXPECT_EQ(arena_header_word(qz_g2h(vertices), 1), kDead);
  EXPECT_EQ(s.indexScratch, 0u);
  EXPECT_EQ(s.indexScratchCapacity, 0);
  EXPECT_EQ(s.vertexScratch, 0u);
  EXPECT_EQ(s.camera, 0u);
  EXPECT_EQ(s.ctmStack[0], 0u);
}

TEST_F(Toolkit, OpenAndCloseRoundsLeaveTheEngineAsItWas) {
  // A first round: the engine's matrix list gives its emptied block back on the first destroys.
  ASSERT_EQ(open(camera_), 1);
  close();
  const int lists = free_lists_linked();
  const uint32_t live = arena().live;
  for (int round = 0; round < 10; ++round) {
    ASSERT_EQ(open(camera_), 1);
    func_004aaa60();
    func_004aaa60();
    EXPECT_EQ(close(), 0);
  }
  EXPECT_EQ(free_lists_linked(), lists);
  EXPECT_EQ(arena().live, live);
}

#ifdef NDEBUG
TEST_F(Toolkit, ASecondOpenClosesTheFirst) {
  ASSERT_EQ(open(camera_), 1);
  const int lists = free_lists_linked();
  const uint32_t live = arena().live;
  ASSERT_EQ(open(camera_), 1);
  EXPECT_EQ(free_lists_linked(), lists);
  EXPECT_EQ(arena().live, live);
}
#endif

TEST_F(Toolkit, ACameraWithoutRasterOpensEverythingAndReturns0) {
  camera_->frameBuffer = 0;
  EXPECT_EQ(open(camera_), 0);
  EXPECT_EQ(t2d().camera, 0u);
  EXPECT_NE(t2d().pathFreeList, 0u);
}

TEST_F(Toolkit, TheWidescreenRuleSetsTheViewExtent) {
  struct Case {
    int wide, fade, menu;
    float width, height;
  } cases[] = {
      {0, 0, 0, 1.0f, 0.7f},
      {0, 1, 0, 1.0f, 0.7f},
      {1, 0, 0, 0.75f, 0.7f},
      {1, 0, 1, 1.0f, 0.7f},
      {1, 1, 0, 2.65625f * 0.5f * 0.75f, 2.65625f * 0.35f},
      {1, 1, 1, 2.65625f * 0.5f, 2.65625f * 0.35f},
  };
  ASSERT_EQ(open(camera_), 1);
  for (const Case& c : cases) {
    Wide::active() = c.wide;
    Wide::fade() = c.fade;
    Wide::menu() = c.menu;
    t2d().deviceValid = 1;
    ASSERT_EQ(func_004aa410(camera_), 1);
    EXPECT_FLOAT_EQ(t2d().viewWidth, c.width) << c.wide << c.fade << c.menu;
    EXPECT_FLOAT_EQ(t2d().viewHeight, c.height) << c.wide << c.fade << c.menu;
    EXPECT_EQ(t2d().deviceValid, 0);
  }
  EXPECT_FLOAT_EQ(1.9921875f * 0.5f, 2.65625f * 0.5f * 0.75f);
}

TEST_F(Toolkit, ThePauseMenuQueryReadsTheCampSpriteWord) {
  qz_guest_write32(kCampSprSetupTask, 0);
  EXPECT_EQ(jqws_menu_open(), 0);
  qz_guest_write32(kCampSprSetupTask, 0x1234);
  EXPECT_EQ(jqws_menu_open(), 1);
}

int saved_calls = 0;
int saved_end_update(GuestAddress camera) {
  ++saved_calls;
  return static_cast<int>(camera) + 1;
}

TEST_F(Toolkit, TheHookReplacesTheEndUpdateOnceAndForwards) {
  const GuestAddress original = fn(&saved_end_update, "ii");
  camera_->endUpdate = original;
  ASSERT_EQ(open(camera_), 1);
  EXPECT_EQ(camera_->endUpdate, kEndUpdateHook);
  EXPECT_EQ(t2d().savedEndUpdate, original);
  ASSERT_EQ(func_004aa410(camera_), 1);
  EXPECT_EQ(t2d().savedEndUpdate, original);
  saved_calls = 0;
  const GuestAddress cam = qz_h2g(camera_);
  EXPECT_EQ(FUN_004a9be0(cam), static_cast<int>(cam) + 1);
  EXPECT_EQ(saved_calls, 1);
  // Nothing saved: the hook gives the camera back instead of calling guest 0.
  t2d().savedEndUpdate = 0;
  EXPECT_EQ(FUN_004a9be0(cam), static_cast<int>(cam));
}

TEST_F(Toolkit, NonPositiveSettingsAreRefused) {
  ASSERT_EQ(open(camera_), 1);
  for (float bad : {0.0f, -1.0f}) {
    EXPECT_EQ(func_004aa3d0(bad), 0);
    EXPECT_EQ(func_004aa390(bad), 0);
  }
  EXPECT_EQ(t2d().flatDepth, 1.0f);
  EXPECT_EQ(t2d().toleranceScale, 0.5f);
  t2d().deviceValid = t2d().toleranceValid = 1;
  EXPECT_EQ(func_004aa3d0(2.0f), 1);
  EXPECT_EQ(t2d().deviceValid, 0);
  EXPECT_EQ(t2d().toleranceValid, 1);
  EXPECT_EQ(func_004aa390(0.25f), 1);
  EXPECT_EQ(t2d().toleranceValid, 0);
}

TEST_F(Toolkit, TheStandardMetricMakesOnePixelOneUnit) {
  QzpcEeFloatModeScope mode;
  ASSERT_EQ(open(camera_), 1);
  func_004aa390(0.5f);
  func_004aa3d0(1.01f * 0.5f);
  func_004a9f20(0.0f, 0.0f, 640.0f, 448.0f);
  EXPECT_EQ(t2d().ctmTop, 0);
  const GuestAddress v = block(24);
  func_004a9d80(v, v + 8, v + 16);
  const float* f = qz_guest_ptr<float>(v);
  const float want[6] = {1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(f[i], want[i], 1e-5) << i;
  EXPECT_NEAR(func_004aa2c0(), 0.25f, 1e-5);
  EXPECT_EQ(t2d().toleranceValid, 1);
  // Metric (0, 0) lands on the view's bottom-left corner at depth v.
  const SgV3d corner = map(&t2d().deviceMatrix, 0.0f, 0.0f);
  const float depth = 1.01f * 0.5f;
  EXPECT_NEAR(corner.x, 0.5f * depth, 1e-5);
  EXPECT_NEAR(corner.y, -0.35f * depth, 1e-5);
}

TEST_F(Toolkit, AParallelCameraPlacesAtDepthOneButTheToleranceUsesFlatDepth) {
  QzpcEeFloatModeScope mode;
  SgCamera* parallel = make_camera(kSgParallel);
  ASSERT_EQ(open(parallel), 1);
  func_004aa3d0(2.0f);
  func_004aae60();
  const SgV3d corner = map(&t2d().deviceMatrix, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(corner.x, 0.5f);
  EXPECT_FLOAT_EQ(corner.y, -0.35f);
  const SgV3d unit = map(&t2d().deviceMatrix, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(unit.x - corner.x, -0.7f);
  // d = (1 / 640) * 2 * 0.5 in camera units, 0.7 camera units per default unit.
  const float d = (1.0f / 640.0f) / 0.7f;
  EXPECT_NEAR(func_004aa2c0(), d * d, d * d * 1e-4);
}

TEST_F(Toolkit, WithoutACameraTheDeviceIsTheIdentity) {
  EXPECT_EQ(open(nullptr), 0);
  func_004aa390(0.5f);
  func_004a9f20(0.0f, 0.0f, 640.0f, 448.0f);
  const GuestAddress m = func_004aae60();
  EXPECT_TRUE(is_identity(qz_guest_ptr<SgMatrix>(m)));
  EXPECT_FLOAT_EQ(func_004aa2c0(), 0.25f);
}

TEST_F(Toolkit, ThirtyOnePushesFitAndTheThirtySecondFails) {
  ASSERT_EQ(open(camera_), 1);
  for (int i = 0; i < 31; ++i) ASSERT_EQ(func_004aaa60(), 1) << i;
  EXPECT_EQ(t2d().ctmTop, 31);
  EXPECT_EQ(func_004aaa60(), 0);
  t2d().deviceValid = 1;
  EXPECT_EQ(func_004aab40(0), 0);
  EXPECT_EQ(t2d().deviceValid, 0);
  EXPECT_EQ(t2d().ctmTop, 31);
}

TEST_F(Toolkit, AFailedMatrixCreateCountsAsAFullStack) {
  ASSERT_EQ(open(camera_), 1);
  arena().fail_after = 0;
  const int lists = free_lists_linked();
  int pushed = 0;
  while (pushed < 31 && func_004aaa60()) ++pushed;
  arena().fail_after = -1;
  EXPECT_EQ(t2d().ctmTop, pushed);
  for (int i = pushed + 1; i < 32; ++i) EXPECT_EQ(t2d().ctmStack[i], 0u);
  EXPECT_EQ(free_lists_linked(), lists);
}

TEST_F(Toolkit, PushPopPushReusesTheLevelsMatrix) {
  ASSERT_EQ(open(camera_), 1);
  ASSERT_EQ(func_004aaa60(), 1);
  const GuestAddress first = FUN_004ab0c0();
  EXPECT_EQ(func_004aad50(), 1);
  ASSERT_EQ(func_004aaa60(), 1);
  EXPECT_EQ(FUN_004ab0c0(), first);
  EXPECT_EQ(func_004aad50(), 1);
  t2d().deviceValid = t2d().toleranceValid = 1;
  EXPECT_EQ(func_004aad50(), 0);
  EXPECT_EQ(t2d().deviceValid, 1);
  EXPECT_EQ(t2d().toleranceValid, 1);
}

TEST_F(Toolkit, ScaleAndTranslateApplyInLocalCoordinates) {
  ASSERT_EQ(open(camera_), 1);
  EXPECT_EQ(func_004aada0(2.0f, 3.0f), 1);
  EXPECT_EQ(func_004aae00(1.0f, 1.0f), 1);
  const SgV3d a = map(level(0), 0.0f, 0.0f), b = map(level(0), 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(a.x, 2.0f);
  EXPECT_FLOAT_EQ(a.y, 3.0f);
  EXPECT_FLOAT_EQ(b.x, 4.0f);
  EXPECT_FLOAT_EQ(b.y, 3.0f);
  // Push and multiply puts the object's matrix first; push and load replaces.
  SgMatrix* object = qzsg_SgMatrixCreate();
  const SgV3d t{5.0f, 0.0f, 0.0f};
  qzsg_SgMatrixTranslate(object, &t, CombineReplace);
  ASSERT_EQ(func_004aab40(qz_h2g(object)), 1);
  EXPECT_FLOAT_EQ(map(level(1), 0.0f, 0.0f).x, 12.0f);
  ASSERT_EQ(func_004aac70(qz_h2g(object)), 1);
  EXPECT_FLOAT_EQ(map(level(2), 0.0f, 0.0f).x, 5.0f);
  func_004a9bf0();
  EXPECT_TRUE(is_identity(level(2)));
  EXPECT_EQ(level(2)->flags & 0x20003u, 0x20003u);
  qzsg_SgMatrixDestroy(object);
}

TEST_F(Toolkit, TheMetricOnAFullStackKeepsTheCallersTop) {
  ASSERT_EQ(open(camera_), 1);
  for (int i = 0; i < 31; ++i) func_004aaa60();
  func_004aada0(3.0f, 3.0f);
  const SgMatrix before = *level(31);
  func_004a9f20(0.0f, 0.0f, 640.0f, 448.0f);
  EXPECT_EQ(t2d().ctmTop, 31);
  EXPECT_EQ(std::memcmp(level(31), &before, sizeof before), 0);
}

}  // namespace
}  // namespace t2dtest

namespace t2dtest {
namespace {

TEST_F(Toolkit, WithTheEngineNotStartedOpenOpensNothing) {
  const uint32_t opened = qz_guest_read32(kSgMatrixOpenCount);
  qz_guest_write32(kSgMatrixOpenCount, 0);
  const uint32_t live = arena().live;
  EXPECT_EQ(open(camera_), 0);
  EXPECT_EQ(t2d().pathFreeList, 0u);
  EXPECT_EQ(t2d().ctmStack[0], 0u);
  EXPECT_EQ(arena().live, live);
  EXPECT_EQ(close(), 0);
  qz_guest_write32(kSgMatrixOpenCount, opened);
}

}  // namespace
}  // namespace t2dtest

namespace t2dtest {
namespace {

TEST_F(Toolkit, TheStandardSetUpOnAToolkitNotOpenChangesNothing) {
  const uint32_t live = arena().live;
  EXPECT_EQ(func_004aa390(0.5f), 1);
  EXPECT_EQ(func_004aa3d0(0.505f), 1);
  EXPECT_EQ(func_004a9f20(0.0f, 0.0f, 640.0f, 448.0f), 0);
  EXPECT_EQ(func_004aaa60(), 0);
  EXPECT_EQ(func_004aada0(2.0f, 2.0f), 0);
  EXPECT_EQ(func_004aa410(camera_), 1);
  const GuestAddress m = func_004aae60();
  EXPECT_EQ(qz_guest_ptr<SgMatrix>(m)->right.x, 1.0f);
  EXPECT_EQ(t2d().ctmTop, 0);
  EXPECT_EQ(arena().live, live);
}

}  // namespace
}  // namespace t2dtest
