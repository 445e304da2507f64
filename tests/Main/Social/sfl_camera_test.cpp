// Card game camera over the pose animator and the engine's maths, with stand-ins for the matrix
// free list and the frame translation: the root's straight look, a turned target, the node list's
// checks and an update before the camera is set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../dat_fixture.h"
#include "Kernel/process.h"
#include "Main/Social/sfl_camera.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_math.h"

namespace sfl_camera_test {
namespace {

constexpr GuestAddress kBlock = 0x1C00000;
struct Block {
  GcPoseWork poses;
  SflCameraWork work;
  SflCameraNode node, other;
  GcPose position, target;
  SgMatrix scratch;
  SgCamera camera;
  SgFrame frame;
};
Block& b() { return *qz_guest_ptr<Block>(kBlock); }

struct Rec {
  std::vector<SgV3d> translations;
  std::vector<int32_t> combines;
  std::vector<int> asserts;
} gRec;
void on_assert(const char* source, int line) {
  if (std::string(source) == "Main/Social/sfl_camera") gRec.asserts.push_back(line);
}

const SflCameraCalls kRec = {
    qzsg_SgV3dNormalize,
    []() -> SgMatrix* { return &b().scratch; },
    [](SgMatrix*) { return 1; },
    qzsg_SgtQuatConvertFromMatrix,
    [](SgFrame* f, const SgV3d* v, int32_t combine) {
      gRec.translations.push_back(*v);
      gRec.combines.push_back(combine);
      return f;
    },
};

void fixed(GcPose* pose, float x, float y, float z) {
  const float p[3] = {x, y, z};
  gcPose0024fd10(pose);
  gcPoseSetPosition(pose, p);
  gcPoseRegister(pose);
  gcPose0024f090(pose);
}

class SflCamera : public dat_test::DatTest {
 protected:
  void SetUp() override {
    DatTest::SetUp();
    gRec = Rec{};
    std::memset(&b(), 0, sizeof(Block));
    qz_guest_write32(kSgCurrentCameraWord, 0);
    b().camera.frame = qz_h2g(&b().frame);
    Q_AssertObserve(on_assert);
    sflCameraUseCalls(&kRec);
    gcPoseUseRandom([]() -> uint32_t { return 12345; });  // the node's sway pose draws its points
    gcPoseInit(&b().poses);
    sflCameraInit(&b().work);
  }
  void TearDown() override {
    sflCameraShutdown();
    gcPoseShutdown();
    gcPoseUseRandom(nullptr);
    sflCameraUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    DatTest::TearDown();
  }
  // The root's set-up with the target at (tx, ty, tz).
  void set_up(float tx, float ty, float tz) {
    fixed(&b().position, 0.0f, 100.0f, 0.0f);
    fixed(&b().target, tx, ty, tz);
    sflCameraInitNode(&b().node);
    sflCameraRegisterNode(0, &b().node);
    sflCameraSetPositionPose(&b().node, &b().position);
    sflCameraSetTargetPose(&b().node, &b().target);
    sflCameraSetCamera(&b().node, &b().camera);
    sflCameraActivateNode(0);
  }
  static void frame() {
    func_0024db90();
    func_0024dc10();
    sflCameraUpdate();
  }
  static void expect_row(const SgV3d& r, float x, float y, float z) {
    EXPECT_NEAR(r.x, x, 1e-4f);
    EXPECT_NEAR(r.y, y, 1e-4f);
    EXPECT_NEAR(r.z, z, 1e-4f);
  }
};

TEST_F(SflCamera, TheRootsPosesPlaceTheCameraAt0100LookingAlongZWithoutATurn) {
  set_up(0.0f, 100.0f, 200.0f);
  frame();
  EXPECT_NEAR(b().node.rotation[3], 1.0f, 1e-6f);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(b().node.rotation[i], 0.0f, 1e-6f);
  const SgMatrix& m = b().frame.modelling;
  expect_row(m.right, 1, 0, 0);
  expect_row(m.up, 0, 1, 0);
  expect_row(m.at, 0, 0, 1);
  expect_row(m.pos, 0, 0, 0);
  EXPECT_EQ(m.flags & kMatrixTypeMask, kMatrixTypeOrthonormal);
  ASSERT_EQ(gRec.translations.size(), 1u);
  expect_row(gRec.translations[0], 0, 100, 0);
  EXPECT_EQ(gRec.combines[0], CombinePostConcat);
  EXPECT_EQ(b().node.frameCounter, 0x10000);
  EXPECT_TRUE(gRec.asserts.empty());
}

TEST_F(SflCamera, ATargetOffToTheSideTurnsTheCameraAboutTheVertical) {
  set_up(100.0f, 100.0f, 100.0f);
  frame();
  const float h = std::sqrt(0.5f);
  const SgMatrix& m = b().frame.modelling;
  expect_row(m.at, h, 0, h);
  expect_row(m.right, h, 0, -h);
  expect_row(m.up, 0, 1, 0);
  // Moving the target pose turns the camera the next frame.
  const float ahead[3] = {0.0f, 100.0f, 50.0f};
  gcPoseSetPosition(&b().target, ahead);
  frame();
  expect_row(b().frame.modelling.at, 0, 0, 1);
  EXPECT_EQ(b().node.frameCounter, 0x20000);
}

// A target above or below and to the side tilts the view: at is the unit vector to the target,
// right = (a.z, 0, -a.x) normalised, up = at x right normalised. The quaternion then has all four
// parts, so every term of the frame's rows counts.
TEST_F(SflCamera, ATargetAboveOrBelowAndToTheSideTiltsTheView) {
  const float h = std::sqrt(0.5f), t = 1.0f / std::sqrt(3.0f), u = 1.0f / std::sqrt(6.0f);
  struct Case {
    float target[3];
    SgV3d right, up, at;
  } cases[] = {
      // 100 right, 100 up, 100 ahead: at (1, 1, 1) / sqrt 3, up (-1, 2, -1) / sqrt 6.
      {{100.0f, 200.0f, 100.0f}, {h, 0, -h}, {-u, 2 * u, -u}, {t, t, t}},
      // 100 left, 100 down, 100 ahead: at (-1, -1, 1) / sqrt 3, up (-1, 2, 1) / sqrt 6.
      {{-100.0f, 0.0f, 100.0f}, {h, 0, h}, {-u, 2 * u, u}, {-t, -t, t}},
  };
  set_up(0.0f, 100.0f, 200.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.target[0]) + ", " + std::to_string(c.target[1]));
    gcPoseSetPosition(&b().target, c.target);
    frame();
    for (int i = 0; i < 4; ++i) EXPECT_GT(std::fabs(b().node.rotation[i]), 0.05f) << "quaternion part " << i;
    const SgMatrix& m = b().frame.modelling;
    expect_row(m.right, c.right.x, c.right.y, c.right.z);
    expect_row(m.up, c.up.x, c.up.y, c.up.z);
    expect_row(m.at, c.at.x, c.at.y, c.at.z);
    expect_row(m.pos, 0, 0, 0);
    expect_row(gRec.translations.back(), 0, 100, 0);
  }
  EXPECT_TRUE(gRec.asserts.empty());
}

TEST_F(SflCamera, NothingMovesBeforeACameraIsSetAndANodeActivated) {
  fixed(&b().position, 0.0f, 100.0f, 0.0f);
  sflCameraInitNode(&b().node);
  sflCameraRegisterNode(0, &b().node);
  sflCameraSetPositionPose(&b().node, &b().position);
  frame();
  sflCameraSetCamera(&b().node, &b().camera);
  frame();
  EXPECT_TRUE(gRec.translations.empty());
  EXPECT_EQ(b().node.frameCounter, 0);
}

TEST_F(SflCamera, ASecondNodeWithAUsedIdIsReportedAndStillAppended) {
  sflCameraInitNode(&b().node);
  sflCameraRegisterNode(0, &b().node);
  sflCameraInitNode(&b().other);
  sflCameraRegisterNode(0, &b().other);
  EXPECT_EQ(gRec.asserts, std::vector<int>{3});
  EXPECT_EQ(b().work.head, qz_h2g(&b().node));
  EXPECT_EQ(b().work.tail, qz_h2g(&b().other));
  EXPECT_EQ(b().node.next, qz_h2g(&b().other));
  EXPECT_EQ(b().other.previous, qz_h2g(&b().node));
  EXPECT_EQ(sflCamera0024d3b0(0), 1);
  EXPECT_EQ(sflCamera0024d3b0(1), 0);
  // An unknown id is a caller error and activates nothing.
  sflCameraActivateNode(7);
  EXPECT_EQ(gRec.asserts, (std::vector<int>{3, 5}));
  EXPECT_FALSE(b().work.flags & kSflCameraActive);
}

}  // namespace
}  // namespace sfl_camera_test
