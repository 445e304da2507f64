// The field's developer tools: the debug window's quads and opening animation, the debug list
// box's entries, pad handling and drawing, the debug draw markers and the tiled screenshot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../../Kernel/cdvd_fixture.h"
#include "../../sg/sg_objects_fixture.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_devtools.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_dbprt.h"
#include "Kernel/h_pad.h"
#include "Kernel/main.h"
#include "fresh_process.h"
#include "platform/gl/gs_render_state.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg_clump_modules.h"
#include "../../support/frame_bound.h"

namespace {

// The game heap gets this range in SetUp: 640 * 1024 is 0xA0000 bytes, so it runs from 0x1EC0000
// up to, but not including, 0x1F60000.
constexpr GuestAddress kGameArena = 0x1EC0000;
constexpr uint32_t kGameArenaSize = 640 * 1024;
// The clip planes of the test camera. Expected depths follow from them: the quad atomic's bounding
// sphere, for instance, must sit at z = (10 + 1000) / 2 = 505.
constexpr float kNear = 10.0f, kFar = 1000.0f;

// ---- Recorders ----

struct Draw {
  // One atomic as it reached the pipeline, with the render states in force at that moment. A state
  // set after the draw therefore can't satisfy a check.
  GuestAddress atomic;
  uint32_t depthTest, depthWrite, gsAlpha, gsTest;
};
// Collects what the replaced services were asked to do. It is one global because the recorders are
// plain functions without a context argument; SetUp assigns a fresh Log, so nothing carries over
// from one test to the next.
struct Log {
  std::vector<Draw> draws;
  uint32_t state[32] = {};
  int begins = 0, ends = 0;
  struct Prim {
    std::string kind;
    float centre[3];
    float radius, height;
    uint32_t colour;
    SgMatrix matrix;
    int32_t flag;
  };
  std::vector<Prim> prims;
  std::vector<std::vector<float>> rays;
  int32_t rayResult = 0;
  float rayHit[3] = {};
  std::vector<std::string> bmps;
  std::vector<void*> callbackValues;
} rec;

// Stands in for the guest's render state setter and keeps the latest word under its state number.
// Numbers outside 0 to 31 are dropped but still answered with 1, so the array can't be overrun.
int32_t record_state(int32_t s, int32_t v) {
  if (s >= 0 && s < 32) rec.state[s] = static_cast<uint32_t>(v);
  return 1;
}
// Replaces the pipeline run, so drawing an atomic just adds a Draw. States 6 and 8 come from what
// record_state saw; 2 and 3 are read back through SgpGsRenderStateGet, which gives them in the
// renderer's own form, so expected values have to be read the same way.
void* record_execute(void*, void* object, int32_t) {
  uint32_t alpha = 0, test = 0;
  SgpGsRenderStateGet(2, &alpha);
  SgpGsRenderStateGet(3, &test);
  rec.draws.push_back({qz_h2g(object), rec.state[6], rec.state[8], alpha, test});
  return object;
}
// A non-null address that is not run as a pipeline: record_execute ignores its first argument.
void* some_pipeline() { return qz_g2h(0x100); }
void* begin_update(void* c) {
  ++rec.begins;
  return c;
}
void* end_update(void* c) {
  ++rec.ends;
  return c;
}
void screen_640x448(int32_t* w, int32_t* h) { *w = 640, *h = 448; }
// Reads four colour bytes as one word. The low byte is the first one, so {R 255, G 0, B 0, A 255}
// gives 0xFF0000FF, and the A byte is the top eight bits. memcpy copes with a byte pointer of any
// alignment.
uint32_t word_of(const uint8_t* rgba) {
  uint32_t v;
  std::memcpy(&v, rgba, 4);
  return v;
}
void sphere(const float* c, float r, const uint8_t* rgba, int32_t flag) {
  rec.prims.push_back({"sphere", {c[0], c[1], c[2]}, r, 0, word_of(rgba), {}, flag});
}
void cylinder(const float* c, float r, float h, const uint8_t* rgba, int32_t flag) {
  rec.prims.push_back({"cylinder", {c[0], c[1], c[2]}, r, h, word_of(rgba), {}, flag});
}
// Axes have a length but no radius; the length is kept in the radius field, which is where the
// position marker test looks for it.
void axes(const SgMatrix* m, float length, int32_t flag) { rec.prims.push_back({"axes", {}, length, 0, 0, *m, flag}); }
// Stores the six floats of the line, start point first and then end point. The hit point is
// written just for a result of 1; with another result the caller's buffer stays as it was, as for
// a ray that meets nothing.
int32_t raycast(const float* line, float* hit) {
  rec.rays.push_back(std::vector<float>(line, line + 6));
  if (rec.rayResult == 1) std::memcpy(hit, rec.rayHit, 12);
  return rec.rayResult;
}
GuestAddress write_bmp(GuestAddress image, const char* path) {
  rec.bmps.push_back(path);
  return image;
}
void entry_callback(void* value) { rec.callbackValues.push_back(value); }

// The common ground of these tests: a zeroed main camera with known planes and view window, an
// empty game heap, and recorders in place of the drawing, ray and file services. Derived fixtures
// add helpers for one tool each and destroy the tasks they opened before they call this TearDown.
class DevTools : public sgtest::Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    ASSERT_TRUE(sgtest::open_clump_objects());
    rec = Log{};
    // A fresh kernel: no tasks listed, the game heap empty, every update a tick.
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    H_Malloc_Init(qz_g2h(kGameArena), kGameArenaSize);
    qz_dt_ticks = 1;
    ASSERT_TRUE(cdvd_test::set_up_guest_library());  // the formatter of the debug print needs it
    // The service table, the setter word and the tool calls outlive a single test, so each is
    // saved before it is replaced and put back in TearDown.
    savedAtomic_ = sg_atomic_services();
    sg_atomic_services().pipelineExecute = record_execute;
    sg_atomic_services().defaultPipeline = some_pipeline;
    savedSetter_ = qz_guest_read32(kwln::kSgRenderStateSetWord);
    // Guest code calls through an address held in guest memory, so the host function is registered
    // and its guest address stored. The string lists the return type and then the parameters:
    // "iii" is an int taking two ints, "pp" a pointer taking a pointer.
    qz_guest_write32(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&record_state), "iii"));
    savedCalls_ = q_devtool_calls();
    q_devtool_calls() = {screen_640x448, sphere, cylinder, axes, raycast, write_bmp};
    camera_ = qz_guest_ptr<SgCamera>(block(sizeof(SgCamera)));
    // Zeroing also leaves the view offset at 0, so the middle of the screen falls on x = y = 0 in
    // view space.
    std::memset(camera_, 0, sizeof(SgCamera));
    camera_->frame = qz_h2g(qzsg_SgFrameCreate());
    camera_->nearPlane = kNear;
    camera_->farPlane = kFar;
    // Half the view's width and height at depth 1. At depth 10 the screen therefore reaches from
    // -5 to 5 across and from -2.5 to 2.5 in height.
    camera_->viewWindow = SgV2d{0.5f, 0.25f};
    camera_->beginUpdate = qz_fn_h2g_sig(reinterpret_cast<const void*>(&begin_update), "pp");
    camera_->endUpdate = qz_fn_h2g_sig(reinterpret_cast<const void*>(&end_update), "pp");
    qz_guest_write32(kwln::kMainCamera, qz_h2g(camera_));
    // With gate B closed the window updates without drawing, so it has to be open for the draw
    // counts to hold.
    kwlnTaskSetPriorityGateB(1);
    // The console data the tools read.
    const uint32_t styles[8] = {0x11111111, 0x80222222, 0x33333333, 0x40444444,
                                0x55555555, 0x66666666, 0x77777777, 0x88888888};
    // The words form pairs of frame colour and background colour, and style n takes words 2n and
    // 2n + 1. Style 1 thus has frame 0x33333333 and background 0x40444444.
    std::memcpy(qz_g2h(kHrlStyleColours), styles, sizeof styles);
    qz_guest_write32(kHrlQuadPrelitColour, 0xFFFFFFFFu);
    qz_guest_write32(kHrlCursorMaterialColour, 0xFF8080FFu);
    std::strcpy(static_cast<char*>(qz_g2h(kHrlToggleLabel)), "FALSE");
    // The hold counters live in guest memory and not in a box. Left over from another test, a high
    // count would turn a step of 100 into one of 1000.
    qz_guest_write32(kHrlHoldL2, 0);
    qz_guest_write32(kHrlHoldR2, 0);
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
    H_Dbprt_Flush();
  }
  // Task passes until the tasks being ended have ended (their destroy functions run).
  static void finish_ending_tasks() {
    for (int i = 0; i < 4; ++i) kwlnTaskMain();
  }
  void TearDown() override {
    // The ending tasks must run their destroy functions first, while the camera, the clump objects
    // and the recorders they may use are still in place. The services go back after that, and the
    // objects are closed last.
    finish_ending_tasks();
    H_Dbprt_Flush();
    q_devtool_calls() = savedCalls_;
    qz_guest_write32(kwln::kSgRenderStateSetWord, savedSetter_);
    sg_atomic_services() = savedAtomic_;
    qz_guest_write32(kwln::kMainCamera, 0);
    sgtest::close_clump_objects();
    Objects::TearDown();
  }
  // Gives the expected view-space position of a screen point by running the tools' own conversion
  // under the same float mode, which allows exact comparison. The conversion works on four
  // vertices at a time, so the point is passed four times and the first result taken.
  static SgV3d placed(float x, float y, int32_t depth) {
    QzpcEeFloatModeScope mode;
    SgV3d v[4] = {{x, y, 0}, {x, y, 0}, {x, y, 0}, {x, y, 0}};
    func_001e7b10(v, func_001e7c20(depth));
    return v[0];
  }
  // Quad q owns vertices 4q to 4q + 3 of the first morph target, in the order upper left, upper
  // right, lower left, lower right. In a window quads 0 to 3 are the top, right, bottom and left
  // edges and quad 4 is the background.
  static SgV3d* quad(SgpAtomic* atomic, int q) {
    auto* g = qz_guest_ptr<SgpGeometry>(atomic->geometry);
    return qz_guest_ptr<SgV3d>(sg_geometry_morph_target(g, 0)->verts) + 4 * q;
  }
  // Other values in every state the tools set, so that a draw shows what it set itself.
  static void scramble_states() {
    SgpGsRenderStateSet(2, 0x42);
    SgpGsRenderStateSet(3, 0x3C803);
    rec.state[6] = rec.state[8] = 7;
  }
  // Fills the first pad's record. Cursor moves and value steps are read from the repeat word,
  // Cross and Circle from the pressed word, and the long-hold counters from the held word, so a
  // test must put a button into the word its action reads.
  static void pad(uint16_t repeat, uint16_t pressed = 0, uint16_t held = 0) {
    auto* p = qz_guest_ptr<HPadRecord>(kwln::kPads);
    p->repeat = repeat;
    p->pressed = pressed;
    p->held = held;
  }
  SgCamera* camera_ = nullptr;
  SgAtomicServices savedAtomic_{};
  GuestAddress savedSetter_ = 0;
  QDevToolCalls savedCalls_{};
};

// Compares exactly, by value and not by bytes, so 0 and -0 count as equal; mirrored coordinates
// can give either.
bool same(const SgV3d& a, const SgV3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// ---- Quads and placement ----

TEST_F(DevTools, DepthValuesSpanTheClipPlanesAndScreenCornersMapOntoTheViewWindow) {
  // Guest arithmetic is done under the console's float rules for as long as this object lives, so
  // results match those the tools compute.
  QzpcEeFloatModeScope mode;
  // The formula's products round (console rules): the planes come back within a few units in the
  // last place.
  EXPECT_NEAR(func_001e7c20(0xFFFF), kNear, 1e-5);
  EXPECT_NEAR(func_001e7c20(0), kFar, 1e-2);
  const float z = func_001e7c20(0xFFF0);
  EXPECT_GT(z, kNear);
  EXPECT_LT(z, func_001e7c20(0xFFE0));  // smaller depth values lie farther away
  // The screen is 640 by 448 and the depth 10, so half the width is 0.5 * 10 = 5 and half the
  // height 0.25 * 10 = 2.5. Screen x = 0 becomes +5 and x = 640 becomes -5: view-space x grows
  // towards the left, while y grows upwards.
  SgV3d v[4] = {{0, 0, 0}, {640, 0, 0}, {320, 224, 0}, {640, 448, 0}};
  func_001e7b10(v, 10.0f);
  EXPECT_TRUE(same(v[0], SgV3d{5.0f, 2.5f, 10.0f}));
  EXPECT_TRUE(same(v[1], SgV3d{-5.0f, 2.5f, 10.0f}));
  EXPECT_TRUE(same(v[2], SgV3d{0.0f, 0.0f, 10.0f}));
  EXPECT_TRUE(same(v[3], SgV3d{-5.0f, -2.5f, 10.0f}));
}

TEST_F(DevTools, AQuadAtomicHasTwoTrianglesAQuadOnTheCameraFrameWithASphereBetweenThePlanes) {
  QzpcEeFloatModeScope mode;
  // Five quads are what a window needs: four edges and a background. They give 5 * 4 = 20 vertices
  // and 5 * 2 = 10 triangles.
  SgpAtomic* atomic = func_001e78c0(5, kHrlQuadFormat);
  ASSERT_NE(atomic, nullptr);
  EXPECT_EQ(atomic->frame, camera_->frame);
  auto* g = qz_guest_ptr<SgpGeometry>(atomic->geometry);
  EXPECT_EQ(g->numVertices, 20);
  ASSERT_EQ(g->numTriangles, 10);
  const SgpTriangle* t = qz_guest_ptr<SgpTriangle>(g->triangles);
  for (int k = 0; k < 5; ++k) {
    // For k = 1 the triangles are (4, 6, 5) and (5, 6, 7). They share the diagonal from upper
    // right to lower left and wind the same way round, so both face the same side.
    const uint16_t a[3] = {uint16_t(4 * k), uint16_t(4 * k + 2), uint16_t(4 * k + 1)};
    const uint16_t b[3] = {uint16_t(4 * k + 1), uint16_t(4 * k + 2), uint16_t(4 * k + 3)};
    EXPECT_EQ(std::memcmp(t[2 * k].vertIndex, a, 6), 0) << k;
    EXPECT_EQ(std::memcmp(t[2 * k + 1].vertIndex, b, 6), 0) << k;
  }
  const SgSphere s = sg_geometry_morph_target(g, 0)->boundingSphere;
  EXPECT_TRUE(same(s.centre, SgV3d{0, 0, 505.0f}));
  EXPECT_EQ(s.radius, 0.0f);
  func_001e7a60(atomic);
}

// ---- The window ----

class HrlWindow : public DevTools {
 protected:
  // Opens a window and remembers it for TearDown. Colour words have red in the low byte: the
  // default background 0x80405060 has A = 0x80, which makes 128 the alpha its fade aims for.
  KwlnTask* open(HrlRect r, uint32_t frame = 0xFF102030u, uint32_t back = 0x80405060u) {
    KwlnTask* t = Q_SceneDraw_CreateHrlWindowTask(nullptr, &r, reinterpret_cast<const uint8_t*>(&frame),
                                                  reinterpret_cast<const uint8_t*>(&back));
    EXPECT_NE(t, nullptr);
    tasks_.push_back(t);
    return t;
  }
  static HrlWindowWork* w(KwlnTask* t) { return static_cast<HrlWindowWork*>(kwlnTaskGetWorkData(t)); }
  static SgpAtomic* atomic(KwlnTask* t) { return qz_guest_ptr<SgpAtomic>(w(t)->atomic); }
  // Calls the update function directly and not through a task pass, so one call is one frame and
  // no other task runs. A result of 0 tells the kernel to keep the task.
  static void update(KwlnTask* t) {
    QzpcEeFloatModeScope mode;
    EXPECT_EQ(Q_SceneDraw_UpdateHrlWindowTask(t), 0u);
  }
  void TearDown() override {
    for (KwlnTask* t : tasks_) kwlnTaskDestroy(t);  // its destroy function frees what it made
    DevTools::TearDown();
  }
  std::vector<KwlnTask*> tasks_;
};

TEST_F(HrlWindow, TheFrameGrowsClockwiseEdgeByEdgeInThreeFramesAndIsDrawnEachFrame) {
  uint32_t alpha = 0, test = 0;  // the renderer's forms of the words the window draws with
  SgpGsRenderStateSet(2, 0x44);
  SgpGsRenderStateSet(3, 0x717FB);
  SgpGsRenderStateGet(2, &alpha);
  SgpGsRenderStateGet(3, &test);
  KwlnTask* t = open({20, 30, 100, 60});
  EXPECT_EQ(w(t)->request, 1u);
  EXPECT_EQ(w(t)->scratchSize, uint32_t(12 * 7 + 32));
  // The first update builds the atomic and also draws it, still with edges of no length, before
  // the state moves on to the top edge.
  update(t);  // build
  ASSERT_NE(w(t)->atomic, 0u);
  EXPECT_EQ(w(t)->state, uint32_t(kHrlWinTop));
  EXPECT_EQ(w(t)->targetAlpha, 128.0f);
  EXPECT_EQ(w(t)->backgroundColour[3], 0);
  // The background has its full size from the start: its lower right corner is (20 + 100, 30 + 60)
  // = (120, 90). Until the fade it can't be seen, because its alpha is 0.
  EXPECT_TRUE(same(quad(atomic(t), 4)[3], placed(120, 90, kHrlDepthBackGrowing)));
  // The top edge shows 0, 50 and 100 pixels; then the right edge 0, 30, 60; bottom and left follow.
  struct Step {
    int quad, vertex;
    float x, y;
  };
  const Step steps[] = {{0, 1, 20, 30},  {0, 1, 70, 30},  {0, 1, 120, 30},  {1, 2, 118, 30}, {1, 2, 118, 60},
                        {1, 2, 118, 90}, {2, 0, 120, 88}, {2, 0, 70, 88},   {2, 0, 20, 88},  {3, 0, 20, 90},
                        {3, 0, 20, 60},  {3, 0, 20, 30}};
  for (const Step& s : steps) {
    // Needed before each update: without it, states left from the previous draw would pass the
    // checks even if this update set none.
    scramble_states();
    update(t);
    EXPECT_TRUE(same(quad(atomic(t), s.quad)[s.vertex], placed(s.x, s.y, kHrlDepthEdgeGrowing)))
        << "quad " << s.quad << " at " << s.x << "," << s.y;
  }
  EXPECT_EQ(w(t)->state, uint32_t(kHrlWinFade));
  // Every update drew the atomic once with the depth test on, no depth write, blended.
  ASSERT_EQ(rec.draws.size(), 13u);
  for (const Draw& d : rec.draws) {
    EXPECT_EQ(d.atomic, w(t)->atomic);
    EXPECT_EQ(d.depthTest, 1u);
    EXPECT_EQ(d.depthWrite, 0u);
    EXPECT_EQ(d.gsAlpha, alpha);
    EXPECT_EQ(d.gsTest, test);
  }
  // Frame edges take the frame material, the background its own with alpha 0 for now.
  auto* g = qz_guest_ptr<SgpGeometry>(atomic(t)->geometry);
  const SgpTriangle* tri = qz_guest_ptr<SgpTriangle>(g->triangles);
  // Triangles 0 to 7 belong to the four edges and 8 and 9 to the background, so comparing 0 with 7
  // covers the first and last edge.
  auto* frame = qzsg_SgpGeometryTriangleGetMaterial(g, &tri[0]);
  auto* back = qzsg_SgpGeometryTriangleGetMaterial(g, &tri[8]);
  EXPECT_EQ(frame, qzsg_SgpGeometryTriangleGetMaterial(g, &tri[7]));
  EXPECT_EQ(word_of(frame->colour), 0xFF102030u);
  EXPECT_EQ(word_of(back->colour), 0x00405060u);
  // Vertex 19 is the last of the 20, which shows that the prelit colours were filled to the end.
  EXPECT_EQ(qz_guest_ptr<uint32_t>(g->preLitLum)[19], 0xFFFFFFFFu);
}

// The step is the target divided by 8 with the fraction dropped, but at least 1. For 255 it is 31:
// eight steps reach 248, the ninth would give 279 and is cut to 255. For 4 the division gives 0,
// so the alpha climbs by 1.
TEST_F(HrlWindow, TheBackgroundFadesInByAnEighthOfItsTargetStepsAtLeastOneAndStopsAtTheTarget) {
  struct Case {
    uint8_t target;
    std::vector<int> alphas;  // the A byte after each fade frame, until steady
  };
  // The last value is repeated because reaching the target and turning steady take separate
  // updates: the window goes steady on the update that finds the alpha already there. With target
  // 0 that is the first one.
  const Case cases[] = {
      {0, {0}},
      {4, {1, 2, 3, 4, 4}},
      {16, {2, 4, 6, 8, 10, 12, 14, 16, 16}},
      {255, {31, 62, 93, 124, 155, 186, 217, 248, 255, 255}},
  };
  for (const Case& c : cases) {
    rec = Log{};
    KwlnTask* t = open({0, 0, 16, 16}, 0xFFFFFFFFu, uint32_t(c.target) << 24 | 0x00102030u);
    ASSERT_GE(test_support::frames_until([&] { return w(t)->state == kHrlWinFade; }, [&] { update(t); }, 200,
                                         "the window's fade"),
              0)
        << int(c.target);
    for (size_t i = 0; i < c.alphas.size(); ++i) {
      ASSERT_NE(w(t)->state, uint32_t(kHrlWinSteady)) << int(c.target) << " frame " << i;
      update(t);
      EXPECT_EQ(w(t)->backgroundColour[3], c.alphas[i]) << int(c.target) << " frame " << i;
      auto* back = qz_guest_ptr<SgpMaterial>(w(t)->backgroundMaterial);
      // The faded alpha has to reach the material too, since drawing takes its colour from there
      // and not from the work data.
      EXPECT_EQ(back->colour[3], c.alphas[i]);
    }
    EXPECT_EQ(w(t)->state, uint32_t(kHrlWinSteady)) << int(c.target);
    // Returns 0 once the window is steady; while it is still opening it returns 1, which the next
    // test uses as its loop condition.
    EXPECT_EQ(func_001a2390(t), 0);
  }
}

TEST_F(HrlWindow, HiddenItStillOpensLayoutWaitsForSteadyAndTheStoredRectangleWinsEachFrame) {
  KwlnTask* t = open({10, 10, 40, 40});
  // Hiding stops the drawing but not the animation, so the window is ready as soon as it is shown
  // again.
  Q_SceneDraw_SetHrlWindowRequest(t, 0);
  update(t);
  const HrlRect other{200, 100, 60, 60};
  Q_SceneDraw_LayoutHrlWindow(t, &other);  // before steady: no effect
  EXPECT_TRUE(same(quad(atomic(t), 4)[0], placed(10, 10, kHrlDepthBackGrowing)));
  // Starts at 1 to count the building update above. The limit of 40 ends the loop if the window
  // doesn't become steady.
  int frames = 1;
  while (func_001a2390(t) == 1 && frames < 40) update(t), ++frames;
  EXPECT_EQ(frames, 1 + 12 + 9);  // build, four edges of three frames, the fade of 128 in nine
  EXPECT_TRUE(rec.draws.empty());
  // Steady: a layout of another rectangle takes effect, the next update lays out the stored one.
  Q_SceneDraw_LayoutHrlWindow(t, &other);
  // A steady window uses another depth value than a growing one, so the expected positions switch
  // to the constants without "Growing". The right edge starts at 200 + 60 - 2 = 258.
  EXPECT_TRUE(same(quad(atomic(t), 4)[0], placed(200, 100, kHrlDepthBack)));
  EXPECT_TRUE(same(quad(atomic(t), 1)[0], placed(258, 100, kHrlDepthEdge)));
  Q_SceneDraw_SetHrlWindowRequest(t, 1);
  update(t);
  // The layout call moved the vertices but left the stored rectangle alone, so the next update
  // goes back to (10, 10). A lasting move needs the rectangle in the work data changed.
  EXPECT_TRUE(same(quad(atomic(t), 4)[0], placed(10, 10, kHrlDepthBack)));
  EXPECT_TRUE(same(quad(atomic(t), 2)[3], placed(50, 50, kHrlDepthEdge)));
  EXPECT_EQ(rec.draws.size(), 1u);
  // A closed gate B holds the drawing back.
  kwlnTaskSetPriorityGateB(0);
  update(t);
  kwlnTaskSetPriorityGateB(1);
  EXPECT_EQ(rec.draws.size(), 1u);
}

// ---- The list box ----

class HrlListBox : public DevTools {
 protected:
  KwlnTask* box(int32_t x = 40, int32_t y = 20, uint32_t style = 0) {
    KwlnTask* t = Q_SceneDraw_CreateHrlListBoxTask(nullptr, x, y, style);
    EXPECT_NE(t, nullptr);
    boxes_.push_back(t);
    return t;
  }
  static HrlListBoxWork* w(KwlnTask* t) { return static_cast<HrlListBoxWork*>(kwlnTaskGetWorkData(t)); }
  // The window is created by the box during its updates; before that the stored address is 0, so
  // test it before use.
  static KwlnTask* window(KwlnTask* t) { return qz_guest_ptr<KwlnTask>(w(t)->window); }
  static void update(KwlnTask* t) {
    QzpcEeFloatModeScope mode;
    EXPECT_EQ(Q_SceneDraw_UpdateHrlListBoxTask(t), 0u);
  }
  // Shows the box and runs it and its window until the box is active.
  static void activate(KwlnTask* t) {
    sdkLboxSetRequest(t, 1);
    for (int i = 0; i < 40 && w(t)->state != 3; ++i) {
      update(t);
      if (w(t)->window) {
        QzpcEeFloatModeScope mode;
        Q_SceneDraw_UpdateHrlWindowTask(window(t));
      }
    }
    ASSERT_EQ(w(t)->state, 3u);
  }
  // One active frame with the pad words given; the texts it printed.
  static std::vector<std::string> frame(KwlnTask* t, uint16_t repeat = 0, uint16_t pressed = 0, uint16_t held = 0) {
    H_Dbprt_Flush();
    pad(repeat, pressed, held);
    update(t);
    pad(0);
    std::vector<std::string> texts;
    for (int i = 0; const char* text = H_Dbprt_Text3D(i, nullptr, nullptr, nullptr); ++i) texts.push_back(text);
    return texts;
  }
  void TearDown() override {
    for (KwlnTask* t : boxes_) kwlnTaskDestroyWithHierarchy(t);  // the window ends with its box
    DevTools::TearDown();
  }
  std::vector<KwlnTask*> boxes_;
};

TEST_F(HrlListBox, ABoxShownBeforeAnyEntryHasA128SquareWindowButNoBarAndIgnoresThePad) {
  KwlnTask* t = box(40, 20, 1);
  // Unlike a window, which is created with its request set, a box stays in state 0 until
  // sdkLboxSetRequest is called.
  update(t);
  EXPECT_EQ(w(t)->state, 0u);  // waits for its request
  activate(t);
  auto* win = static_cast<HrlWindowWork*>(kwlnTaskGetWorkData(window(t)));
  // With no entries there is nothing to measure, so the box falls back to a fixed size of 128 by
  // 128.
  EXPECT_EQ(win->rect.width, 128);
  EXPECT_EQ(win->rect.height, 128);
  EXPECT_EQ(word_of(win->frameColour), 0x33333333u);  // style 1's pair
  EXPECT_EQ(word_of(win->backgroundColour) & 0x00FFFFFFu, 0x00444444u);
  EXPECT_EQ(qz_guest_read32(kHrlCursorBarColour), 0xFF000054u);
  rec.draws.clear();
  // With an empty list Down must not move the cursor, or it would stand on a row without an entry;
  // no text and no bar are drawn either.
  EXPECT_TRUE(frame(t, kPadDown).empty());
  EXPECT_TRUE(rec.draws.empty());
  EXPECT_EQ(w(t)->cursorRow, 0);
  EXPECT_EQ(sdkLboxGetSelectedId(t), -1);
}

TEST_F(HrlListBox, TheWidthFitsTheWidestEntryAndTheHeightTheVisibleRows) {
  struct Case {
    uint32_t kind;
    uint32_t hex;
    int32_t width;  // for the name "ABCD"
  };
  // A character is 12 pixels wide and the frame takes 2 on each side. "ABCD" alone needs 12 * 4 +
  // 4 = 52. Values add columns by kind: a text its length plus one space, a toggle 6, an integer 9
  // or, in hex, 11 for a space, "0x" and eight digits, and a float 8.
  const Case cases[] = {{kLboxPlain, 0, 12 * 4 + 4},  {kLboxText, 0, 12 * (4 + 3 + 1) + 4},
                        {kLboxToggle, 0, 12 * (4 + 6) + 4}, {kLboxInt, 0, 12 * (4 + 9) + 4},
                        {kLboxInt, 1, 12 * (4 + 11) + 4}, {kLboxFloat, 0, 12 * (4 + 8) + 4}};
  for (const Case& c : cases) {
    KwlnTask* t = box();
    const int32_t id = sdkLboxAddEntry(t, "ABCD");
    if (c.kind == kLboxText) sdkLboxSetEntryText(t, id, "xyz");
    if (c.kind == kLboxToggle) sdkLboxSetEntryToggle(t, id, 0);
    if (c.kind == kLboxInt) sdkLboxSetEntryInt(t, id, 0, 0, 9, c.hex);
    if (c.kind == kLboxFloat) sdkLboxSetEntryFloat(t, id, 0, 0, 9);
    EXPECT_EQ(w(t)->rect.width, c.width) << c.kind << "/" << c.hex;
    EXPECT_EQ(w(t)->rect.height, 16);
  }
  KwlnTask* t = box();
  for (int i = 0; i < 12; ++i) sdkLboxAddEntry(t, "e");
  // Twelve entries, but at most ten rows are visible, so the height stops at 12 * 10 + 4 = 124.
  EXPECT_EQ(w(t)->rect.height, 12 * 10 + 4);
  // A kind is set only on a plain entry.
  const int32_t id = sdkLboxAddEntry(t, "n");
  sdkLboxSetEntryInt(t, id, 5, 0, 9, 0);
  sdkLboxSetEntryText(t, id, "text");
  // The text set after the integer is ignored, so the entry keeps both its kind and its value.
  EXPECT_EQ(sdkLboxFindEntry(t, id)->kind, uint32_t(kLboxInt));
  EXPECT_EQ(*sdkLboxGetValuePtr(t, id), 5);
}

// The selected entry is the one at scroll + cursorRow. As the ids here run from 0 in list order,
// the selected id equals that sum, and the largest scroll is 12 - 10 = 2.
TEST_F(HrlListBox, TwelveEntriesInTenRowsScrollAndWrapBothWays) {
  KwlnTask* t = box();
  for (int i = 0; i < 12; ++i) sdkLboxAddEntry(t, ("entry" + std::to_string(i)).c_str());
  activate(t);
  struct Step {
    uint16_t button;
    int repeat;
    int row, scroll, selected;
  };
  // The rows continue from one another, so their order matters. Down moves the cursor until it
  // stands on row 9 and then changes the scroll; wrapping sets both at once, to row 0 and scroll 0
  // or to row 9 and scroll 2.
  const Step steps[] = {
      {kPadDown, 9, 9, 0, 9},   // to the last visible row
      {kPadDown, 1, 9, 1, 10},  // scrolls by one
      {kPadDown, 1, 9, 2, 11},  // the last entry
      {kPadDown, 1, 0, 0, 0},   // wraps to the first entry
      {kPadUp, 1, 9, 2, 11},    // up from the first wraps to the last, the last ten visible
      {kPadUp, 9, 0, 2, 2},     // up to the first visible row
      {kPadUp, 1, 0, 1, 1},     // scrolls back by one
  };
  for (const Step& s : steps) {
    for (int i = 0; i < s.repeat; ++i) frame(t, s.button);
    EXPECT_EQ(w(t)->cursorRow, s.row);
    EXPECT_EQ(w(t)->scroll, s.scroll);
    EXPECT_EQ(sdkLboxGetSelectedId(t), s.selected);
  }
  // Rows show the entries from the scroll position, names at the left edge, one row each 12 pixels.
  frame(t);
  float x = 0, y = 0;
  ASSERT_NE(H_Dbprt_Text3D(9, &x, &y, nullptr), nullptr);
  EXPECT_STREQ(H_Dbprt_Text3D(0, nullptr, nullptr, nullptr), "entry1");
  EXPECT_STREQ(H_Dbprt_Text3D(9, nullptr, nullptr, nullptr), "entry10");
  EXPECT_EQ(x, 42.0f);
  // The tenth row is at 20 + 2 + 12 * 9 = 130: the box's top, its frame and nine rows above it.
  EXPECT_EQ(y, 20.0f + 2 + 12 * 9);
  EXPECT_EQ(H_Dbprt_Text3D(10, nullptr, nullptr, nullptr), nullptr);
  // The cursor bar sits on the cursor row, drawn without depth test.
  ASSERT_FALSE(rec.draws.empty());
  EXPECT_EQ(rec.draws.back().atomic, w(t)->cursorAtomic);
  EXPECT_EQ(rec.draws.back().depthTest, 0u);
  auto* bar = qz_guest_ptr<SgpAtomic>(w(t)->cursorAtomic);
  const int32_t width = w(t)->rect.width;
  // The cursor is on row 0 here, so the bar spans y = 22 to 34, one row of 12 pixels, and keeps 2
  // pixels away from the box's outer edges on either side.
  EXPECT_TRUE(same(quad(bar, 0)[0], placed(42, 22, kHrlDepthEdge)));
  EXPECT_TRUE(same(quad(bar, 0)[3], placed(float(40 + width - 2), 34, kHrlDepthEdge)));
}

TEST_F(HrlListBox, IntegersWrapAtTheirBoundsAndTogglesFlipToOne) {
  KwlnTask* t = box();
  const int32_t big = sdkLboxAddEntry(t, "big");
  sdkLboxSetEntryInt(t, big, 1020, 0, 1023, 0);
  activate(t);
  struct Case {
    int32_t from;
    uint16_t button;
    int32_t to;
  };
  // A result outside the range jumps to the opposite bound and does not carry the excess over: 50
  // - 100 = -50 becomes 1023, not 973. From 2000, Left gives 1999, which is still above the
  // maximum and so becomes 0. Left and Right step by 1, L2 and R2 by 100.
  const Case cases[] = {{1020, kPadR1, 0},    {5, kPadL1, 1023},    {1022, kPadRight, 1023}, {1023, kPadRight, 0},
                        {0, kPadLeft, 1023},  {500, kPadR2, 600},   {50, kPadL2, 1023},      {2000, kPadLeft, 0},
                        {2000, kPadRight, 0}};
  for (const Case& c : cases) {
    *sdkLboxGetValuePtr(t, big) = c.from;
    frame(t, c.button);
    EXPECT_EQ(*sdkLboxGetValuePtr(t, big), c.to) << c.from << " " << c.button;
  }
  // A value beyond the maximum is shown as it is until the first press.
  *sdkLboxGetValuePtr(t, big) = 2000;
  // Name and value are separate texts, and the number is padded with spaces to its nine columns so
  // that it ends at the right edge.
  EXPECT_EQ(frame(t), (std::vector<std::string>{"big", "     2000"}));
  // R2 held for 150 updates steps by 1000.
  qz_guest_write32(kHrlHoldR2, 149);
  *sdkLboxGetValuePtr(t, big) = 3;
  // The button has to be in both words: held moves the counter from 149 to 150 with one tick per
  // update, and repeat triggers the step. The result 1003 is still within the maximum of 1023, so
  // no wrap hides the step size.
  frame(t, kPadR2, 0, kPadR2);
  EXPECT_EQ(qz_guest_read32(kHrlHoldR2), 150u);
  EXPECT_EQ(*sdkLboxGetValuePtr(t, big), 1003);
  frame(t);
  EXPECT_EQ(qz_guest_read32(kHrlHoldR2), 0u);  // released

  const int32_t flag = sdkLboxAddEntry(t, "flag");
  sdkLboxSetEntryToggle(t, flag, 3);
  frame(t, kPadDown);
  ASSERT_EQ(sdkLboxGetSelectedId(t), flag);
  // All six buttons act alike on a toggle. Starting from 3 shows that the flip gives 1 for a value
  // other than 1; a plain logical not would give 0.
  for (uint16_t b : {kPadRight, kPadLeft, kPadR1, kPadL1, kPadR2, kPadL2}) {
    *sdkLboxGetValuePtr(t, flag) = 3;
    frame(t, b);
    EXPECT_EQ(*sdkLboxGetValuePtr(t, flag), 1) << b;
    frame(t, b);
    EXPECT_EQ(*sdkLboxGetValuePtr(t, flag), 0) << b;
  }
  const std::vector<std::string> shown = frame(t);
  EXPECT_EQ(shown.back(), " FALSE");
}

TEST_F(HrlListBox, AFloatDeclaredAsTwoShowsTwoPointZeroZeroAndStepsByHundredths) {
  KwlnTask* t = box();
  const int32_t id = sdkLboxAddEntry(t, "scale");
  // Value and bounds are passed as integers and stored as floats, so the same value has to be read
  // through the float pointer.
  sdkLboxSetEntryFloat(t, id, 2, -5, 5);
  EXPECT_EQ(*sdkLboxGetFloatValuePtr(t, id), 2.0f);
  activate(t);
  const std::vector<std::string> shown = frame(t);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], " 2.00");
  float x = 0;
  uint32_t colour = 0;
  H_Dbprt_Text3D(1, &x, nullptr, &colour);
  // A value is placed from the box's right edge: 8 columns of 12 pixels plus the 2 of the frame
  // make 98.
  EXPECT_EQ(x, float(40 + w(t)->rect.width - 98));
  EXPECT_EQ(colour, kLboxValueColour);
  frame(t, kPadRight);
  EXPECT_EQ(frame(t)[1], " 2.01");
  *sdkLboxGetFloatValuePtr(t, id) = 4.5f;
  // R2 adds 1.0 to a float and L1 takes off 0.1. As with integers, crossing a bound jumps to the
  // other one: 4.5 + 1 = 5.5 gives -5, and -5 - 0.1 = -5.1 gives 5.
  frame(t, kPadR2);  // 5.5 lies above the maximum
  EXPECT_EQ(*sdkLboxGetFloatValuePtr(t, id), -5.0f);
  frame(t, kPadL1);  // -5.1 below the minimum
  EXPECT_EQ(*sdkLboxGetFloatValuePtr(t, id), 5.0f);
}

TEST_F(HrlListBox, IdsThatNameNoEntryChangeNothingAndRemovalKeepsTheCursorOnAnEntry) {
  KwlnTask* t = box();
  EXPECT_EQ(sdkLboxGetSelectedId(t), -1);
  // In an empty list both ids are unknown: lookups must return null, and setting or removing must
  // return without touching the list.
  for (int32_t id : {-1, 7}) {
    EXPECT_EQ(sdkLboxFindEntry(t, id), nullptr);
    EXPECT_EQ(sdkLboxGetEntryName(t, id), nullptr);
    EXPECT_EQ(sdkLboxGetValuePtr(t, id), nullptr);
    EXPECT_EQ(sdkLboxGetFloatValuePtr(t, id), nullptr);
    sdkLboxSetEntryInt(t, id, 1, 0, 2, 0);
    sdkLboxRemoveEntry(t, id);
  }
  EXPECT_EQ(w(t)->count, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sdkLboxAddEntry(t, "x"), i);
  EXPECT_EQ(sdkLboxFindEntry(t, 7), nullptr);
  // The cursor is put on the last row directly, as the box isn't active and would ignore the pad.
  w(t)->cursorRow = 2;
  sdkLboxRemoveEntry(t, 2);
  EXPECT_EQ(w(t)->count, 2);
  // The removed entry was the one under the cursor and the last in the list, so the cursor moves
  // up to row 1, the new last entry.
  EXPECT_EQ(w(t)->cursorRow, 1);
  EXPECT_EQ(sdkLboxGetSelectedId(t), 1);
  sdkLboxRemoveEntry(t, 0);
  // One entry is left, so the cursor drops from row 1 to row 0 and still selects id 1. An id stays
  // with its entry when others are removed.
  EXPECT_EQ(sdkLboxGetSelectedId(t), 1);
  const HrlLboxEntry* only = qz_guest_ptr<HrlLboxEntry>(w(t)->first);
  EXPECT_EQ(only->id, 1);
  // The entry that moved to the head must lose its link to the removed one, or walking backwards
  // would reach freed memory.
  EXPECT_EQ(only->previous, 0u);
  sdkLboxRemoveEntry(t, 1);
  EXPECT_EQ(w(t)->first, 0u);
  EXPECT_EQ(sdkLboxGetSelectedId(t), -1);
  // Clearing empties the list; ids go on growing.
  sdkLboxAddEntry(t, "a");
  sdkLboxAddEntry(t, "b");
  sdkLboxClearEntries(t);
  EXPECT_EQ(w(t)->count, 0);
  // "a" and "b" took ids 3 and 4, so the next is 5. Ids are not reused after a clear, so an old id
  // can't come to mean a new entry.
  EXPECT_EQ(sdkLboxAddEntry(t, "c"), 5);
}

TEST_F(HrlListBox, DescriptorsDeclareEntriesAndCrossHandsTheCallbackTheSelectedValue) {
  KwlnTask* t = box();
  // Descriptors hold guest addresses, so each string is copied into guest memory, with one extra
  // byte for its terminator.
  auto text = [this](const char* s) {
    const GuestAddress a = block(uint32_t(std::strlen(s)) + 1);
    std::strcpy(static_cast<char*>(qz_g2h(a)), s);
    return a;
  };
  const GuestAddress callback = qz_fn_h2g_sig(reinterpret_cast<const void*>(&entry_callback), "vp");
  auto* table = qz_guest_ptr<HrlLboxDescriptor>(block(5 * sizeof(HrlLboxDescriptor)));
  // The fields are name, kind, text, value, minimum, maximum, hex flag and callback. Those that a
  // kind doesn't use are left 0, and a callback of 0 means that Cross does nothing.
  table[0] = {text("LABEL"), kLboxPlain, 0, 0, 0, 0, 0, callback};
  table[1] = {text("NAME"), kLboxText, text("hero"), 0, 0, 0, 0, callback};
  table[2] = {text("ON"), kLboxToggle, 0, 1, 0, 0, 0, 0};
  table[3] = {text("OFFSET"), kLboxInt, 0, -3, -10, 10, 1, callback};
  table[4] = {text("SPEED"), kLboxFloat, 0, -2, -8, 8, 0, callback};
  sdkLboxAddDescriptors(t, table, 5);
  ASSERT_EQ(w(t)->count, 5);
  EXPECT_STREQ(sdkLboxGetEntryName(t, 1), "NAME");
  EXPECT_STREQ(sdkLboxFindEntry(t, 1)->text, "hero");
  EXPECT_EQ(*sdkLboxGetValuePtr(t, 2), 1);
  EXPECT_EQ(sdkLboxFindEntry(t, 3)->minimum, -10);
  EXPECT_EQ(*sdkLboxGetFloatValuePtr(t, 4), -2.0f);
  EXPECT_EQ(sdkLboxFindEntry(t, 2)->callback, 0u);
  activate(t);
  const std::vector<std::string> shown = frame(t);
  // A label prints just its name; the other entries print name and value as two texts, the value
  // with at least one leading space. The hex form shows all 32 bits, so -3 becomes 0xFFFFFFFD.
  const std::vector<std::string> want = {"LABEL", "NAME", " hero", "ON", "  TRUE", "OFFSET", " 0xFFFFFFFD", "SPEED", " -2.00"};
  EXPECT_EQ(shown, want);
  // Cross calls the selected entry's callback with its value: null for a label, then the text
  // buffer, nothing for the toggle without a callback, the integer and the float.
  std::vector<void*> expected = {nullptr, sdkLboxFindEntry(t, 1)->text, sdkLboxGetValuePtr(t, 3),
                                 sdkLboxGetFloatValuePtr(t, 4)};
  // Five presses of Down over five entries also wrap the cursor back to row 0, which the check on
  // the hidden box further down relies on.
  for (int i = 0; i < 5; ++i) {
    frame(t, 0, kPadCross);
    frame(t, kPadDown);
  }
  EXPECT_EQ(rec.callbackValues, expected);
  // A box hidden again ignores the pad.
  sdkLboxSetRequest(t, 0);
  EXPECT_TRUE(frame(t, kPadDown).empty());
  EXPECT_EQ(w(t)->cursorRow, 0);
  // The box passes its request on to its window, so hiding the box hides both.
  EXPECT_EQ(static_cast<HrlWindowWork*>(kwlnTaskGetWorkData(window(t)))->request, 0u);
}

TEST_F(HrlListBox, DestroyingABoxEndsItsWindowAndGivesBackEverythingBothMade) {
  // The first round leaves the engine's free lists their blocks; the second must add nothing.
  int live = 0;
  for (int round = 0; round < 2; ++round) {
    // Taken at the start of the second round, after the first box and its window are gone, so
    // blocks that stay behind in free lists are already counted and just a real leak changes the
    // number.
    if (round == 1) live = sgtest::arena().live;
    // Created directly and not through box(), because the test destroys it itself and TearDown
    // would otherwise destroy it again.
    KwlnTask* t = Q_SceneDraw_CreateHrlListBoxTask(nullptr, 10, 10, 2);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 3; ++i) sdkLboxAddEntry(t, "entry");
    activate(t);
    KwlnTask* win = window(t);
    frame(t);
    H_Dbprt_Flush();
    kwlnTaskDestroyWithHierarchy(t);
    finish_ending_tasks();
    // The window's address was read before the box went away; here it serves as a key to look up
    // in the task lists.
    EXPECT_FALSE(kwlnTaskExists(win));
  }
  EXPECT_EQ(sgtest::arena().live, live);
}

// ---- Markers ----

class Markers : public DevTools {
 protected:
  KwlnTask* keep(KwlnTask* t) {
    EXPECT_NE(t, nullptr);
    tasks_.push_back(t);
    return t;
  }
  // One helper serves the different markers: it runs the given update function directly, under the
  // console's float rules, and hands back its result so that a test can see whether the task wants
  // to end.
  static GuestAddress update(KwlnTask* t, KwlnTaskUpdateFn fn) {
    QzpcEeFloatModeScope mode;
    return fn(t);
  }
  void TearDown() override {
    for (KwlnTask* t : tasks_) kwlnTaskDestroyWithHierarchy(t);
    DevTools::TearDown();
  }
  std::vector<KwlnTask*> tasks_;
};

TEST_F(Markers, PointAndCylinderDrawNothingUntilTheirDrawWordIsSet) {
  KwlnTask* point = keep(Q_Draw_CreatePointTask(nullptr));
  KwlnTask* cyl = keep(Q_Draw_CreateCylinderTask(nullptr));
  EXPECT_STREQ(point->name, "draw point");
  EXPECT_STREQ(cyl->name, "field camera cylinder");
  EXPECT_EQ(point->priority, kDrawMarkerBasePriority);
  update(point, Q_Draw_UpdatePointTask);
  update(cyl, Q_Draw_UpdateCylinderTask);
  EXPECT_TRUE(rec.prims.empty());
  const float p[3] = {1, 2, 3}, c[3] = {4, 5, 6};
  const uint8_t blue[4] = {0, 0, 255, 255};
  Q_Draw_SetPointCenter(point, p);
  Q_Draw_SetPointColor(point, blue);
  Q_Draw_SetPointDrawEnabled(point, 1);
  Q_Draw_SetCylinderCenter(cyl, c);
  Q_Draw_SetCylinderRadius(cyl, 150.0f);
  Q_Draw_SetCylinderHeight(cyl, 80.0f);
  Q_Draw_SetCylinderDrawEnabled(cyl, 1);
  EXPECT_EQ(update(point, Q_Draw_UpdatePointTask), 0u);
  EXPECT_EQ(update(cyl, Q_Draw_UpdateCylinderTask), 0u);
  ASSERT_EQ(rec.prims.size(), 2u);
  const Log::Prim& s = rec.prims[0];
  EXPECT_EQ(s.kind, "sphere");
  EXPECT_EQ(std::vector<float>(s.centre, s.centre + 3), std::vector<float>(p, p + 3));
  // No radius was set on the point, so this is the default it was created with.
  EXPECT_EQ(s.radius, 10.0f);
  EXPECT_EQ(s.colour, word_of(blue));
  EXPECT_EQ(s.flag, 1);
  const Log::Prim& y = rec.prims[1];
  EXPECT_EQ(y.kind, "cylinder");
  EXPECT_EQ(std::vector<float>(y.centre, y.centre + 3), std::vector<float>(c, c + 3));
  EXPECT_EQ(y.radius, 150.0f);
  EXPECT_EQ(y.height, 80.0f);
  EXPECT_EQ(y.colour, 0xFF00FF00u);  // the fixed cylinder colour
  EXPECT_EQ(y.flag, 1);
}

TEST_F(Markers, ANewPositionMarkerDrawsRedAxesAndSphereAtTheOriginInsideACameraUpdate) {
  KwlnTask* t = keep(Q_Draw_CreatePositionTask(nullptr));
  EXPECT_STREQ(t->name, "position draw");
  EXPECT_EQ(t->priority, kDrawPositionPriority);
  const SgMatrix* m = Q_Draw_GetPositionMatrix(t);
  EXPECT_EQ(m->flags, 0x20003u);
  EXPECT_TRUE(same(m->right, SgV3d{1, 0, 0}) && same(m->up, SgV3d{0, 1, 0}) && same(m->at, SgV3d{0, 0, 1}));
  update(t, Q_Draw_UpdatePositionTask);
  // The begin and end counts must match: a camera update left open would spoil whatever is drawn
  // next.
  EXPECT_EQ(rec.begins, 1);
  EXPECT_EQ(rec.ends, 1);
  ASSERT_EQ(rec.prims.size(), 2u);
  EXPECT_EQ(rec.prims[0].kind, "axes");
  EXPECT_EQ(rec.prims[0].radius, 60.0f);
  // Compares the bytes of the whole matrix, flags included, so the axes must be drawn with an
  // unchanged copy.
  EXPECT_EQ(std::memcmp(&rec.prims[0].matrix, m, sizeof(SgMatrix)), 0);
  EXPECT_EQ(rec.prims[1].kind, "sphere");
  EXPECT_EQ(rec.prims[1].radius, 20.0f);
  EXPECT_EQ(rec.prims[1].colour, 0xFF0000FFu);  // R 255, G 0, B 0, A 255
  EXPECT_EQ(std::vector<float>(rec.prims[1].centre, rec.prims[1].centre + 3), std::vector<float>(3, 0.0f));
  // Without a camera update nothing is drawn.
  camera_->beginUpdate = 0;
  update(t, Q_Draw_UpdatePositionTask);
  EXPECT_EQ(rec.prims.size(), 2u);
}

TEST_F(Markers, AMarkerTurnsAboutItsOwnPositionMovesAlongADirectionAndDropsOntoTheGround) {
  KwlnTask* t = keep(Q_Draw_CreatePositionTask(nullptr));
  QzpcEeFloatModeScope mode;
  const float p[3] = {100, 0, 0}, yAxis[3] = {0, 1, 0};
  Q_Draw_SetPositionPos(t, p);
  Q_Draw_RotatePosition(t, yAxis, 90.0f);
  const SgMatrix* m = Q_Draw_GetPositionMatrix(t);
  // A turn about the world origin would have carried (100, 0, 0) to (0, 0, -100). Staying at 100
  // shows that the marker turns about its own position.
  EXPECT_NEAR(m->pos.x, 100.0f, 1e-3);
  EXPECT_NEAR(m->pos.y, 0.0f, 1e-3);
  EXPECT_NEAR(m->pos.z, 0.0f, 1e-3);
  // The right axis turned from +x to -z.
  EXPECT_NEAR(m->right.x, 0.0f, 1e-5);
  EXPECT_NEAR(m->right.z, -1.0f, 1e-5);
  // Despite the name this is +z. The marker now faces +x, so a direction in its own axes would end
  // at x = 105; z = 5 shows that the direction is taken in world space.
  const float down[3] = {0, 0, 1};
  Q_Draw_MovePositionInDir(t, down, 5.0f);
  float at[3];
  Q_Draw_CopyPositionCenter(at, t);
  EXPECT_NEAR(at[0], 100.0f, 1e-3);
  EXPECT_NEAR(at[2], 5.0f, 1e-3);

  // Two units above the ground: placed three above it; the ray runs 800 straight down.
  const float high[3] = {5, 10, 7};
  Q_Draw_SetPositionPos(t, high);
  rec.rayResult = 1;
  rec.rayHit[0] = 5, rec.rayHit[1] = 8, rec.rayHit[2] = 7;
  func_001a5000(t);
  ASSERT_EQ(rec.rays.size(), 1u);
  // The ray starts at the marker and ends 800 lower, at y = 10 - 800 = -790, with x and z
  // unchanged.
  EXPECT_EQ(rec.rays[0], (std::vector<float>{5, 10, 7, 5, -790, 7}));
  Q_Draw_CopyPositionCenter(at, t);
  // The ground is at y = 8 and the marker is put 3 above it, at 11, so a marker closer than that
  // is lifted.
  EXPECT_EQ(std::vector<float>(at, at + 3), (std::vector<float>{5, 11, 7}));
  // Nothing below: the marker stays.
  rec.rayResult = 0;
  func_001a5000(t);
  Q_Draw_CopyPositionCenter(at, t);
  EXPECT_EQ(std::vector<float>(at, at + 3), (std::vector<float>{5, 11, 7}));
}

TEST_F(Markers, TheColourBoxEditsTheFourBytesThroughAListBoxUntilCircle) {
  // The colour belongs to the caller and is edited in place through its guest address, so it has
  // to outlive the task.
  const GuestAddress colour = block(4);
  const uint8_t start[4] = {10, 20, 30, 40};
  std::memcpy(qz_g2h(colour), start, 4);
  KwlnTask* t = keep(Q_Draw_CreateColorBoxTask(nullptr, colour));
  EXPECT_STREQ(t->name, "color box");
  auto* w = static_cast<DrawColorBoxWork*>(kwlnTaskGetWorkData(t));
  // The list box is made on the first update and not at creation; before that there is no box to
  // look up.
  update(t, Q_Draw_UpdateColorBoxTask);
  ASSERT_EQ(w->state, 1);
  auto* box = qz_guest_ptr<KwlnTask>(w->box);
  EXPECT_STREQ(box->name, "hrl list box");
  auto* lbox = static_cast<HrlListBoxWork*>(kwlnTaskGetWorkData(box));
  EXPECT_EQ(lbox->rect.x, 256);
  EXPECT_EQ(lbox->rect.y, 200);
  EXPECT_EQ(lbox->request, 1u);
  const char* names[4] = {"RED", "GREEN", "BLUE", "ALPHA"};
  for (int i = 0; i < 4; ++i) {
    const HrlLboxEntry* e = sdkLboxFindEntry(box, i);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, names[i]);
    EXPECT_EQ(e->kind, uint32_t(kLboxInt));
    EXPECT_EQ(e->value, start[i]);
    EXPECT_EQ(e->maximum, 255);
    EXPECT_EQ(e->hex, 0u);
  }
  // Each update writes the box's values back, over a change made elsewhere meanwhile.
  *sdkLboxGetValuePtr(box, 2) = 200;
  // This byte was 10 and is changed behind the box's back. The next update restores 10, because
  // the entries and not the colour hold the current values while the box is open.
  qz_guest_ptr<uint8_t>(colour)[0] = 99;
  update(t, Q_Draw_UpdateColorBoxTask);
  const uint8_t want[4] = {10, 20, 200, 40};
  EXPECT_EQ(std::memcmp(qz_g2h(colour), want, 4), 0);
  // Circle is read from the pressed word. It moves the task to state 2, and the update after that
  // returns the end code, so closing takes two updates.
  pad(0, kPadCircle);
  update(t, Q_Draw_UpdateColorBoxTask);
  pad(0);
  EXPECT_EQ(w->state, 2);
  EXPECT_EQ(update(t, Q_Draw_UpdateColorBoxTask), kKwlnTaskEnd);
}

// ---- The tiled screenshot ----

class TileShot : public DevTools {
 protected:
  // Traps go on past the tile renderer, whatever an earlier test of this process left.
  void SetUp() override {
    DevTools::SetUp();
    // The variable must be set before qzpc_trap_configure runs, since that call is what makes the
    // new setting take effect.
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
  }
  void TearDown() override {
    // Just one of the tests creates the probe task, so the pointer may still be null here.
    if (pass_) kwlnTaskDestroy(pass_);
    DevTools::TearDown();
  }
  static void default_trap_policy() {
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  KwlnTask* pass_ = nullptr;
};

std::vector<int> gate_seen;
// A task that notes the state of gate B each time a pass reaches it, so the length of gate_seen is
// also the number of passes. It returns 0 to stay in the list.
GuestAddress gate_probe(KwlnTask*) {
  gate_seen.push_back(kwlnTaskIsPriorityGateBOpen() ? 1 : 0);
  return 0;
}

// The death test's statement runs in a child process, so the default trap policy set there doesn't
// reach the other tests. The pattern is a regular expression, which is why its brackets are
// escaped.
TEST_F(TileShot, TheShotEndsInTheTrapReportOfTheTileRenderer) {
  FreshProcess fresh;
  // Under the default trap policy (the test process lets traps go on).
  EXPECT_DEATH(
      {
        default_trap_policy();
        func_001e7720();
      },
      "TRAP func_004bf540 \\(PS2 0x004bf540\\)");
}

TEST_F(TileShot, TilesRenderOnePassWithGateBClosedAndAreNamedByTheShotCounterAndPosition) {
  // Render callback: the tile camera's view goes into the main camera; one task pass with gate B
  // closed; the gate open again after.
  pass_ = kwlnTaskInit("tile pass probe", 100, gate_probe, nullptr, nullptr);
  ASSERT_NE(pass_, nullptr);
  auto* tile = qz_guest_ptr<SgCamera>(block(sizeof(SgCamera)));
  *tile = *camera_;
  // The tile camera begins as a copy of the main one and then differs in its view and in its near
  // plane. That tells apart the fields the callback copies from the one it must leave alone.
  tile->viewWindow = SgV2d{0.25f, 0.125f};
  tile->viewOffset = SgV2d{-0.25f, 0.125f};
  tile->viewMatrix.pos = SgV3d{1, 2, 3};
  tile->corners[7] = SgV3d{7, 8, 9};
  tile->nearPlane = 55.0f;
  gate_seen.clear();
  EXPECT_EQ(func_001e75b0(qz_h2g(tile)), qz_h2g(tile));
  // A single 0 proves two things: exactly one pass ran, and gate B was closed during it.
  EXPECT_EQ(gate_seen, std::vector<int>{0});
  EXPECT_TRUE(kwlnTaskIsPriorityGateBOpen());
  EXPECT_EQ(camera_->viewWindow.x, 0.25f);
  EXPECT_EQ(camera_->viewOffset.x, -0.25f);
  EXPECT_TRUE(same(camera_->viewMatrix.pos, SgV3d{1, 2, 3}));
  EXPECT_TRUE(same(camera_->corners[7], SgV3d{7, 8, 9}));
  EXPECT_EQ(camera_->nearPlane, kNear);  // only the view is copied

  // Archive callback: "hst:image<shot>_<x>_<y>.bmp", the host file system word cleared.
  qz_guest_write32(kShotCounter, 4);
  const GuestAddress image = block(64);
  for (int tileIndex = 0; tileIndex < 4; ++tileIndex) {
    // Set again before each call, so every tile has to clear the word itself.
    qz_guest_write32(kHostFsReady, 1);
    // The low bit of the index picks the column and the next bit the row: tile 2 gives x = 0 and y
    // = 448, hence "hst:image4_0_448.bmp". These are pixel offsets, not tile numbers.
    EXPECT_EQ(func_001e7540(image, 640 * (tileIndex & 1), 448 * (tileIndex >> 1), 0), image);
    EXPECT_EQ(qz_guest_read32(kHostFsReady), 0u);
  }
  const std::vector<std::string> names = {"hst:image4_0_0.bmp", "hst:image4_640_0.bmp", "hst:image4_0_448.bmp",
                                          "hst:image4_640_448.bmp"};
  EXPECT_EQ(rec.bmps, names);

  // The shot: with traps going on past the tile renderer, the main camera's view is written
  // back and the counter moves on.
  camera_->viewWindow = SgV2d{9, 9};
  // A full copy with an unusual view window of 9 by 9. If the shot left a tile's view in the main
  // camera, the byte comparison below would fail.
  const SgCamera changed = *camera_;
  // This returns because SetUp lets traps go on; under the default policy the process would end
  // here, before the view is written back and the counter moves from 4 to 5.
  func_001e7720();
  EXPECT_EQ(std::memcmp(camera_, &changed, sizeof(SgCamera)), 0);
  EXPECT_EQ(qz_guest_read32(kShotCounter), 5u);
}

}  // namespace
