// 3D debug primitives through spies of the immediate 2D and 3D calls and the render states: the
// square's near-plane cull and projection, lines and axes, circles against the view, closed
// loops, spheres and cylinders, and the state bracket.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Graphics/Model/mdl_prim.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "draw_fixture.h"
#include "sg/sg_camera.h"
#include "sg/sg_lifecycle.h"

namespace mdltest {
namespace {

struct Shape {
  std::string kind;  // "im2d 4", "im2d 2", "line"
  std::vector<SgIm2DVertex> screen;
  std::vector<std::array<float, 3>> points;
  std::vector<std::array<uint8_t, 4>> colours;
};
std::vector<Shape>& shapes() {
  static std::vector<Shape> s;
  return s;
}

class Prims : public Drawing {
 protected:
  void SetUp() override {
    Drawing::SetUp();
    shapes().clear();
    MdlCalls& c = mdl_calls();
    c.im2d_primitive = [](int32_t type, SgIm2DVertex* v, int32_t n) {
      seen().calls.push_back("im2d " + std::to_string(type));
      shapes().push_back({"im2d " + std::to_string(type), std::vector<SgIm2DVertex>(v, v + n), {}, {}});
    };
    c.im3d_transform = [](void* v, int32_t n, void* m, uint32_t flags) -> void* {
      EXPECT_EQ(flags, 2u);
      EXPECT_EQ(static_cast<SgMatrix*>(m)->flags & 0x20003u, 0x20003u);
      Shape s{"line", {}, {}, {}};
      for (int32_t i = 0; i < n; ++i) {
        const uint8_t* p = static_cast<const uint8_t*>(v) + 36 * i;
        std::array<float, 3> pos;
        std::memcpy(pos.data(), p, 12);
        s.points.push_back(pos);
        s.colours.push_back({p[12], p[13], p[14], p[15]});
      }
      shapes().push_back(s);
      seen().calls.push_back("transform " + std::to_string(n));
      return v;
    };
    c.im3d_line = [](int32_t a, int32_t b) {
      seen().calls.push_back("line " + std::to_string(a) + "," + std::to_string(b));
      return 1;
    };
    c.im3d_end = [] {
      seen().calls.push_back("end");
      return 1;
    };
    // A camera at the origin looking along +z (view matrix identity), near 1 and far 100, whose
    // frustum is |x| <= z, |y| <= z between the planes; screen z 0 at the near plane, 1 at the far.
    camera_ = gblock(sizeof(SgCamera));
    std::memset(qz_g2h(camera_), 0, sizeof(SgCamera));
    SgCamera& cam = *qz_guest_ptr<SgCamera>(camera_);
    cam.viewMatrix.right = {1, 0, 0};
    cam.viewMatrix.up = {0, 1, 0};
    cam.viewMatrix.at = {0, 0, 1};
    cam.viewMatrix.flags = 0x20003;
    cam.nearPlane = 1.0f;
    cam.farPlane = 100.0f;
    const float h = 0.70710677f;
    const SgV3d normals[6] = {{0, 0, 1}, {0, 0, -1}, {h, 0, -h}, {-h, 0, -h}, {0, h, -h}, {0, -h, -h}};
    const float distances[6] = {100, -1, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
      cam.planes[i].normal = normals[i];
      cam.planes[i].distance = distances[i];
    }
    saved_words_[0] = qz_guest_read32(kwln::kMainCamera);
    saved_words_[1] = qz_guest_read32(kSgCurrentCameraWord);
    saved_words_[2] = qz_guest_read32(kwln::kSgNearScreenZ);
    saved_words_[3] = qz_guest_read32(kwln::kSgFarScreenZ);
    qz_guest_write32(kwln::kMainCamera, camera_);
    qz_guest_write32(kSgCurrentCameraWord, camera_);
    qz_guest_write32(kwln::kSgNearScreenZ, qzpc_ee_bits(0.0f));
    qz_guest_write32(kwln::kSgFarScreenZ, qzpc_ee_bits(1.0f));
  }
  void TearDown() override {
    qz_guest_write32(kwln::kMainCamera, saved_words_[0]);
    qz_guest_write32(kSgCurrentCameraWord, saved_words_[1]);
    qz_guest_write32(kwln::kSgNearScreenZ, saved_words_[2]);
    qz_guest_write32(kwln::kSgFarScreenZ, saved_words_[3]);
    Drawing::TearDown();
  }
  GuestAddress camera_ = 0;
  uint32_t saved_words_[4] = {};
};

const uint8_t kWhite[4] = {255, 255, 255, 255};
// The bracket of a primitive with set states: the six states read and set, the texture, the
// console states; then the six put back (the fake's reads answer 1).
const std::vector<std::string> kBracketIn = {"get 14",  "state 14=0", "get 12",    "state 12=1",  "get 7",
                                             "state 7=2", "get 20",   "state 20=1", "get 6",       "state 6=1",
                                             "get 8",   "state 8=0",  "state 1=0", "gs 2=0x48",   "gs 3=0x71801"};
const std::vector<std::string> kBracketOut = {"state 14=1", "state 12=1", "state 7=1",
                                              "state 20=1", "state 6=1",  "state 8=1"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b,
                                const std::vector<std::string>& c) {
  a.insert(a.end(), b.begin(), b.end());
  a.insert(a.end(), c.begin(), c.end());
  return a;
}

TEST_F(Prims, ASquareOnOrBehindTheNearPlaneOrPastTheFarOneDrawsNothingAndLeavesTheStates) {
  for (float z : {1.0f, 0.5f, -3.0f, 100.0f, 150.0f}) {
    const float p[3] = {0, 0, z};
    primQuad3D(p, kWhite, 8.0f, 1);
  }
  EXPECT_TRUE(seen().calls.empty());
}

TEST_F(Prims, ASquareIsProjectedAroundItsPointInStripOrderWithTheDepthTestOff) {
  const float p[3] = {1, 2, 10};
  const uint8_t rgba[4] = {10, 20, 30, 40};
  primQuad3D(p, rgba, 8.0f, 1);
  std::vector<std::string> in = kBracketIn;
  in.push_back("state 6=0");
  EXPECT_EQ(seen().calls, joined(in, {"im2d 4"}, kBracketOut));
  ASSERT_EQ(shapes().size(), 1u);
  const std::vector<SgIm2DVertex>& v = shapes()[0].screen;
  ASSERT_EQ(v.size(), 4u);
  const float xs[4] = {60, 60, 68, 68}, ys[4] = {85.6f, 93.6f, 85.6f, 93.6f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(v[i].x, xs[i], 1e-4) << i;
    EXPECT_NEAR(v[i].y, ys[i], 1e-4) << i;
    // z = Zf + (n / cz) (cz - f) (Zn - Zf) / (n - f) = 1 - 9 / 99.
    EXPECT_NEAR(v[i].z, 1.0f - 9.0f / 99.0f, 1e-5);
    EXPECT_NEAR(v[i].recipZ, 99.0f / 90.0f, 1e-5);
    EXPECT_EQ(v[i].r, 10.0f);
    EXPECT_EQ(v[i].a, 40.0f);
  }
}

TEST_F(Prims, WithSetStatesZeroOnlyTheShapeIsSent) {
  const float a[3] = {0, 0, 5}, b[3] = {1, 2, 3};
  primLine3D(a, b, kWhite, 0);
  EXPECT_EQ(seen().calls, (std::vector<std::string>{"transform 2", "line 0,1", "end"}));
  seen().calls.clear();
  primLine3D(a, b, kWhite, 1);
  EXPECT_EQ(seen().calls, joined(kBracketIn, {"transform 2", "line 0,1", "end"}, kBracketOut));
  ASSERT_EQ(shapes().size(), 2u);
  EXPECT_EQ(shapes()[0].points[1], (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(shapes()[0].colours[0], (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST_F(Prims, AxesRunFromTheMatrixPositionInRedBlueAndGreen) {
  SgMatrix m{};
  m.right = {0, 1, 0};
  m.up = {-1, 0, 0};
  m.at = {0, 0, 1};
  m.pos = {5, 6, 7};
  primAxisLine3D(&m, 2.0f, 0);
  ASSERT_EQ(shapes().size(), 3u);
  const std::array<float, 3> ends[3] = {{5, 8, 7}, {3, 6, 7}, {5, 6, 9}};
  const std::array<uint8_t, 4> colours[3] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(shapes()[i].points[0], (std::array<float, 3>{5, 6, 7}));
    EXPECT_EQ(shapes()[i].points[1], ends[i]) << i;
    EXPECT_EQ(shapes()[i].colours[1], colours[i]) << i;
  }
}

TEST_F(Prims, ACircleJustOutsideTheViewThatReachesInIsDrawnAsAClosedLoop) {
  // The centre lies 2 outside the side x = z (distance 1.41 to that plane).
  const float centre[3] = {12, 0, 10};
  primCircleLine3D(centre, 1.0f, kWhite, nullptr, 1);
  EXPECT_TRUE(seen().calls.empty());
  primCircleLine3D(centre, 2.0f, kWhite, nullptr, 0);
  ASSERT_EQ(shapes().size(), 1u);
  EXPECT_EQ(shapes()[0].kind, "im2d 2");
  const std::vector<SgIm2DVertex>& v = shapes()[0].screen;
  ASSERT_EQ(v.size(), 21u);
  EXPECT_EQ(std::memcmp(&v[20], &v[0], sizeof v[0]), 0);
  EXPECT_NE(v[5].x, v[0].x);
  // Vertex 0 is the point (r, 0, 0) of the circle: (14, 0, 10) on screen at 14 / 10 x 640.
  EXPECT_NEAR(v[0].x, 896.0f, 1e-3);
  EXPECT_EQ(v[0].y, 0.0f);
  // Vertex 5 (90 degrees) is (12, 0, 12).
  EXPECT_NEAR(v[5].x, 640.0f, 1e-2);
}

TEST_F(Prims, SpheresDrawEighteenCirclesAndCylindersEightRingsAndTwentyLines) {
  const float centre[3] = {0, 0, 20};
  primSphereLine3D(centre, 2.0f, kWhite, 1);
  EXPECT_EQ(count("im2d 2"), 18u);
  EXPECT_EQ(count("get 14"), 1u);  // one bracket for the whole sphere
  seen().calls.clear();
  shapes().clear();
  primCylinderLine3D(centre, 1.0f, 4.0f, kWhite, 0);
  EXPECT_EQ(count("im2d 2"), 8u);
  EXPECT_EQ(count("transform 2"), 20u);
  // The first vertical line at angle 0 runs from the bottom to the top at x = r.
  const Shape* first = nullptr;
  for (const Shape& s : shapes())
    if (s.kind == "line") {
      first = &s;
      break;
    }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->points[0], (std::array<float, 3>{1, -2, 20}));
  EXPECT_EQ(first->points[1], (std::array<float, 3>{1, 2, 20}));
  // Out of view: nothing at all.
  seen().calls.clear();
  const float away[3] = {0, 0, -50};
  primCylinderLine3D(away, 1.0f, 4.0f, kWhite, 1);
  primSphereLine3D(away, 1.0f, kWhite, 1);
  EXPECT_TRUE(seen().calls.empty());
}

}  // namespace
}  // namespace mdltest
