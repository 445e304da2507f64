// The event draw tasks through the kernel's task pass under a viewer task that holds an event
// work: their creation and order, and each request drawn in the pass that meets it and not in
// the next, recorded at the draws' calls of the engine and the 2D helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Event/evt_work.h"
#include "Event/mt_misc.h"
#include "Kernel/main.h"
#include "Scene/mt_scene.h"
#include "sg/sg.h"
#include "sg/sg_math.h"

namespace {

// The gaps bound how large each planted block may grow: 0x2000 bytes for the work, 0x1000 for the
// camera and for the path. A larger block would run into the next one.
constexpr GuestAddress kWork = 0x1E10000;
constexpr GuestAddress kCamera = 0x1E12000;
constexpr GuestAddress kPath = 0x1E13000;
constexpr GuestAddress kCurve = 0x1E14000;

// One recorded draw call. The layout of values depends on what: a square keeps six floats a
// vertex, lines three a point, and the other shapes a fixed list, so tests read them by index.
struct Shape {
  std::string what;  // "begin", "end", "square", "axes", "sphere", "lines", "rect", "line", "text"
  std::vector<float> values;
  std::string text;
};
// The recorders capture nothing, so the log and gBegins have to live outside the fixture. Both
// outlast a test, which is why SetUp resets them.
std::vector<Shape>& shapes() {
  static std::vector<Shape> s;
  return s;
}
// Decides the begin recorder's answer: false makes it return null, as a camera update that could
// not start.
bool gBegins = true;
std::vector<std::string> whats() {
  std::vector<std::string> out;
  for (const Shape& s : shapes()) out.push_back(s.what);
  return out;
}

// The entries are matched to the fields of EvtDrawCalls by position, so their order must follow
// that struct. The call taking two uint32_t values leaves no trace in the log.
const EvtDrawCalls kRecorders = {
    [] { return qz_g2h(kCamera); },
    [](void* c) -> void* {
      // Logged before the result is chosen, so a refused begin still shows up as "begin".
      shapes().push_back({"begin", {}, ""});
      return gBegins ? c : nullptr;
    },
    [](void* c) -> void* {
      shapes().push_back({"end", {}, ""});
      return c;
    },
    [](uint32_t, uint32_t) {},
    [](SgIm2DVertex* v, int32_t n) {
      Shape s{"square", {}, ""};
      // Green and blue are not kept, so vertex i starts at index 6 * i with x, y, z, recipZ, r, a.
      for (int32_t i = 0; i < n; ++i) s.values.insert(s.values.end(), {v[i].x, v[i].y, v[i].z, v[i].recipZ, v[i].r, v[i].a});
      shapes().push_back(s);
    },
    [](const SgMatrix* m, float length, int32_t) {
      shapes().push_back({"axes", {m->pos.x, m->pos.y, m->pos.z, length}, ""});
    },
    [](const float* c, float r, const uint8_t* rgba, int32_t) {
      shapes().push_back({"sphere", {c[0], c[1], c[2], r, float(rgba[0]), float(rgba[1]), float(rgba[2])}, ""});
    },
    [](const float (*p)[3], int32_t n, const uint8_t*) {
      Shape s{"lines", {}, ""};
      for (int32_t i = 0; i < n; ++i) s.values.insert(s.values.end(), {p[i][0], p[i][1], p[i][2]});
      shapes().push_back(s);
    },
    [](float depth, const float* p, const float* size, const uint8_t* c) {
      // Stored as position, size, depth, then only the first and fourth colour bytes.
      shapes().push_back({"rect", {p[0], p[1], size[0], size[1], depth, float(c[0]), float(c[3])}, ""});
    },
    [](float depth, const float* a, const float* b, const uint8_t*) {
      shapes().push_back({"line", {a[0], a[1], b[0], b[1], depth}, ""});
    },
    [](int32_t x, int32_t y, float depth, int32_t colour, const char* text) {
      shapes().push_back({"text", {float(x), float(y), depth, float(colour)}, text});
    },
};

class DrawTasksTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();  // the engine memory the resource manager takes
    qzsg__sgVectorSetMultFn(nullptr, nullptr, nullptr, nullptr);
    // The call table is shared by the whole process; TearDown puts this copy back so that later
    // tests do not draw into the recorders.
    saved_ = evt_draw_calls();
    evt_draw_calls() = kRecorders;
    shapes().clear();
    gBegins = true;
    std::memset(qz_g2h(kWork), 0, kEvtWorkBytes);
    work_ = qz_guest_ptr<EvtWork>(kWork);
    work_->self = kWork;
    std::memset(qz_g2h(kCamera), 0, 0x100);
    // These two values reappear in the square's vertices: z is the 1000 itself and recipZ is 1 /
    // 0.5 = 2.
    const float nearClip = 0.5f, nearZ = 1000.0f;
    std::memcpy(qz_g2h(kCamera + kSgCameraNearClip), &nearClip, 4);
    std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &nearZ, 4);
    // The work travels as the viewer's work data. The draw tasks carry none of their own and
    // depend on what their parent holds.
    viewer_ = kwlnTaskCreate(nullptr, "viewer", 15, task_test::logging_update, nullptr, work_);
    mtMiscCreateEventDrawTasks(viewer_);
    pass();  // the tasks start
    shapes().clear();
  }
  void TearDown() override { evt_draw_calls() = saved_; }
  // One pass; the shapes it drew.
  std::vector<std::string> frame() {
    // Cleared before the pass, so after frame() returns, shapes() still holds exactly that pass
    // for a test to inspect.
    shapes().clear();
    pass();
    return whats();
  }

  EvtWork* work_ = nullptr;
  KwlnTask* viewer_ = nullptr;

 private:
  EvtDrawCalls saved_{};
};

TEST_F(DrawTasksTest, BothTasksAreChildrenOfTheViewerIn3DThen2DOrderAndKeepRunning) {
  KwlnTask* d3 = kwlnTaskGetTaskByName("event Draw 3D");
  KwlnTask* d2 = kwlnTaskGetTaskByName("event Draw 2D");
  ASSERT_NE(d3, nullptr);
  ASSERT_NE(d2, nullptr);
  EXPECT_EQ(d3->parent, qz_h2g(viewer_));
  EXPECT_EQ(d2->parent, qz_h2g(viewer_));
  EXPECT_EQ(d3->priority, 4182u);
  EXPECT_EQ(d2->priority, 4207u);
  EXPECT_EQ(kwlnTaskGetWorkData(d3), nullptr);
  // The 3D pass comes before the 2D one: both requests armed, the camera bracket first.
  const float curve[4] = {0.25f, 0.75f, 0.5f, 0.5f};
  // The preview request is given an address, so the curve has to lie in guest memory rather than
  // on the stack.
  std::memcpy(qz_g2h(kCurve), curve, sizeof curve);
  mtMiscRequestCurvePreview(work_, qz_guest_ptr<float>(kCurve));
  mtMiscRequestDebugQuad(work_, 10, 20);
  const auto drawn = frame();
  // Guards the begin() + 4 below, which would run past the end of a shorter list.
  ASSERT_GE(drawn.size(), 4u);
  // The square belongs to the 3D task and the rect to the 2D task, so a rect after "end" shows
  // that the 3D bracket closed first.
  EXPECT_EQ((std::vector<std::string>(drawn.begin(), drawn.begin() + 4)),
            (std::vector<std::string>{"begin", "square", "end", "rect"}));
  // With no request armed the 3D task still opens and closes the camera, while the 2D task draws
  // nothing.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(), (std::vector<std::string>{"begin", "end"}));
  EXPECT_EQ(kwlnTaskGetState(d3), static_cast<int>(kKwlnTaskRunning));
  EXPECT_EQ(kwlnTaskGetState(d2), static_cast<int>(kKwlnTaskRunning));
}

TEST_F(DrawTasksTest, TheScreenSquareIsAClosedOutlineOfFiveVerticesDrawnForOneFrame) {
  mtMiscRequestDebugQuad(work_, 10, 20);
  EXPECT_EQ(frame(), (std::vector<std::string>{"begin", "square", "end"}));
  // Index 0 is the "begin" entry, so the square is at 1.
  const std::vector<float>& v = shapes()[1].values;
  ASSERT_EQ(v.size(), 30u);
  // The side is 512: 10 + 512 = 522 and 20 + 512 = 532. The fifth vertex repeats the first to
  // close the outline.
  const float corners[5][2] = {{10, 20}, {522, 20}, {522, 532}, {10, 532}, {10, 20}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(v[6 * i], corners[i][0]);
    EXPECT_EQ(v[6 * i + 1], corners[i][1]);
    EXPECT_EQ(v[6 * i + 2], 1000.0f);  // the near screen z
    EXPECT_EQ(v[6 * i + 3], 2.0f);     // 1 / the near plane
    EXPECT_EQ(v[6 * i + 4], 200.0f);
    EXPECT_EQ(v[6 * i + 5], 245.0f);
  }
  EXPECT_EQ(frame(), (std::vector<std::string>{"begin", "end"}));
}

TEST_F(DrawTasksTest, WithoutTheCameraUpdateNothingIsDrawnAndTheRequestWaits) {
  mtMiscRequestDebugQuad(work_, 0, 0);
  gBegins = false;
  // A refused begin skips both the shapes and the matching end, and leaves the request armed for
  // the next pass.
  EXPECT_EQ(frame(), std::vector<std::string>{"begin"});
  gBegins = true;
  EXPECT_EQ(frame(), (std::vector<std::string>{"begin", "square", "end"}));
  // A viewer without a work: neither task draws.
  kwlnTaskSetWorkData(viewer_, nullptr);
  mtMiscRequestDebugQuad(work_, 0, 0);
  // Unlike the refused begin above, not even "begin" is logged here.
  EXPECT_TRUE(frame().empty());
}

TEST_F(DrawTasksTest, TheAxisCrossTheFocusSphereAndTheResourceAxes) {
  SgMatrix m{};
  m.pos = {1.0f, 2.0f, 3.0f};
  mtMiscRequestDebugAxes(12.0f, work_, &m);
  const float position[3] = {5.0f, 10.0f, 15.0f};
  FUN_00396270(10.0f, work_, position);
  // The axes request yields the cross and a sphere at the same place; the second sphere comes from
  // the other request.
  EXPECT_EQ(frame(), (std::vector<std::string>{"begin", "axes", "sphere", "sphere", "end"}));
  EXPECT_EQ(shapes()[1].values, (std::vector<float>{1, 2, 3, 12}));
  // The radius is 12 / 6 = 2.
  EXPECT_EQ(shapes()[2].values, (std::vector<float>{1, 2, 3, 2, 0xFF, 0x14, 0x14}));  // size / 6, red
  // The centre's y is 10 + 1.2 * 10 = 22; x and z are unchanged.
  EXPECT_EQ(shapes()[3].values, (std::vector<float>{5, 22, 15, 10, 0xFF, 0x14, 0x14}));  // raised 1.2 r
  // Null works are ignored.
  mtMiscRequestDebugAxes(1.0f, nullptr, &m);
  FUN_00396270(1.0f, nullptr, position);
  FUN_00395910(nullptr);
  mtMiscRequestDebugQuad(nullptr, 0, 0);
  mtMiscRequestDebugPath(nullptr, nullptr, 0);
  mtMiscRequestCurvePreview(nullptr, nullptr);
  EXPECT_EQ(frame(), (std::vector<std::string>{"begin", "end"}));
}

TEST_F(DrawTasksTest, TheResourceAxesCrossEveryPositionResource) {
  std::memset(qz_g2h(0x1E20000), 0, sizeof(SceneInfo));
  qz_guest_write32(kSceneInfoWord, 0x1E20000);
  qz_guest_ptr<SceneInfo>(0x1E20000)->manager = qz_h2g(resrcMngCreate());
  auto* manager = qz_guest_ptr<ResrcManager>(qz_guest_ptr<SceneInfo>(0x1E20000)->manager);
  for (uint32_t i : {3u, 4u}) {
    // A resource id holds the type above bit 10 and the index below it.
    SceneRes* r = resrcMngCreateRes(manager, (uint32_t(kResPoint) << 10) | i);
    ASSERT_NE(r, nullptr);
    r->pos[0] = 100.0f * static_cast<float>(i);
  }
  FUN_00395910(work_);
  EXPECT_EQ(frame(), (std::vector<std::string>{"begin", "axes", "sphere", "axes", "sphere", "end"}));
  // Each resource gives an axes and sphere pair, so the crosses are at 1 and 3. Sorting keeps the
  // test independent of the order in which the resources are visited.
  std::vector<float> xs = {shapes()[1].values[0], shapes()[3].values[0]};
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ(xs, (std::vector<float>{300, 400}));
  EXPECT_EQ(shapes()[1].values[3], 15.0f);
  // Unhooks the planted scene so that later tests do not find it through this word.
  qz_guest_write32(kSceneInfoWord, 0);
}

TEST_F(DrawTasksTest, APathDrawsItsControlPointsAndTwentyPiecesASegment) {
  std::memset(qz_g2h(kPath), 0, kEvtPathBlockBytes);
  auto* path = qz_guest_ptr<EvtPathBlock>(kPath);
  // n = 0: nothing.
  mtMiscRequestDebugPath(work_, path, -1);
  EXPECT_EQ(frame(), (std::vector<std::string>{"begin", "end"}));
  path->segments = 1;
  // One segment takes four points: anchors 0 and 3 with handles 1 and 2 between them.
  const float points[4][3] = {{0, 0, 0}, {10, 0, 0}, {20, 10, 0}, {30, 10, 0}};
  std::memcpy(path->points, points, sizeof points);
  mtMiscRequestDebugPath(work_, path, 2);
  // Handle 1 gives an axes and sphere pair, while the highlighted handle 2 gives a single larger
  // sphere. That puts point 2 at index 4 and the polyline at 6.
  EXPECT_EQ(frame(), (std::vector<std::string>{"begin", "sphere", "axes", "sphere", "sphere", "sphere", "lines", "end"}));
  EXPECT_EQ(shapes()[1].values[3], 7.5f);   // anchor 0
  EXPECT_EQ(shapes()[2].values[3], 20.0f);  // handle 1, an axis cross of 20
  EXPECT_EQ(shapes()[4].values[3], 15.0f);  // the highlighted point 2
  EXPECT_EQ(shapes()[4].values[4], 0xFF);
  EXPECT_EQ(shapes()[5].values[3], 7.5f);   // anchor 3
  const std::vector<float>& line = shapes()[6].values;
  // Twenty pieces with two end points each make 40 points of three floats; the last point starts
  // at 3 * 39 = 117.
  ASSERT_EQ(line.size(), 40u * 3u);
  EXPECT_EQ((std::vector<float>(line.begin(), line.begin() + 3)), (std::vector<float>{0, 0, 0}));
  EXPECT_NEAR(line[117], 30.0f, 1e-3f);
  EXPECT_NEAR(line[118], 10.0f, 1e-3f);
  // An odd k is the end of a piece and k + 1 the start of the next. The comparison is exact, so
  // both must come out bit for bit equal.
  for (size_t k = 1; k + 1 < 40; k += 2)  // pieces join end to start
    for (int c = 0; c < 3; ++c) EXPECT_EQ(line[3 * k + c], line[3 * (k + 1) + c]);
  EXPECT_EQ(frame(), (std::vector<std::string>{"begin", "end"}));
}

TEST_F(DrawTasksTest, TheCurvePreviewMapsTheUnitSquareToItsBox) {
  const float curve[4] = {0.25f, 0.75f, 0.5f, 1.0f};  // x1, x2, y1, y2
  std::memcpy(qz_g2h(kCurve), curve, sizeof curve);
  mtMiscRequestCurvePreview(work_, qz_guest_ptr<float>(kCurve));
  frame();
  std::vector<Shape> rects, texts, lines;
  // Anything that is not a text or a line lands in rects, so "begin" and "end" take its first two
  // places and the real rectangles start at 2.
  for (const Shape& s : shapes())
    (s.what == "rect" ? rects : s.what == "text" ? texts : s.what == "line" ? lines : rects).push_back(s);
  ASSERT_EQ(rects.size(), 6u);  // with begin and end of the 3D pass
  EXPECT_EQ(rects[2].values, (std::vector<float>{210, 70, 220, 220, 8, 40, 220}));
  // The box maps x to 210 + 220 * x and y to 290 - 220 * y, so y grows upwards. The point (0.25,
  // 0.5) lands on 265, 180, and (0.75, 1.0) on 375, 70.
  EXPECT_EQ(rects[3].values, (std::vector<float>{265, 180, 3, 3, 7, 128, 255}));
  EXPECT_EQ(rects[4].values, (std::vector<float>{375, 70, 3, 3, 7, 128, 255}));
  EXPECT_EQ(rects[5].values, (std::vector<float>{36, 72, 160, 36, 7, 40, 220}));
  ASSERT_EQ(texts.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(texts[i].values, (std::vector<float>{36, 72.0f + 12 * i, 7, 0}));
  EXPECT_NE(texts[0].text.find("0.250"), std::string::npos);
  EXPECT_NE(texts[1].text.find("0.750"), std::string::npos);
  ASSERT_EQ(lines.size(), 40u);
  // The curve starts at the box's lower left corner, the unit square's (0, 0), and the last piece
  // ends at the upper right, (1, 1).
  EXPECT_EQ((std::vector<float>(lines[0].values.begin(), lines[0].values.begin() + 2)), (std::vector<float>{210, 290}));
  EXPECT_NEAR(lines[39].values[2], 430.0f, 1e-2f);
  EXPECT_NEAR(lines[39].values[3], 70.0f, 1e-2f);
  for (const Shape& l : lines) EXPECT_EQ(l.values[4], 4.0f);
  shapes().clear();
  EXPECT_EQ(frame(), (std::vector<std::string>{"begin", "end"}));
}

}  // namespace
