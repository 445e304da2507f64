// The encounter fade: creation once per fade, the cover's three passes by mode, the delayed start,
// the 20 flash frames with their falling alphas, the wait for the screen fade service and the end
// of the task; the engine render states it keeps. Then its two drawers over a planted frame
// raster, main camera and near screen depth, with recording engine functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_2d_recorder.h"
#include "../Kernel/task_fixture.h"
#include "Battle/btl_fade.h"
#include "Battle/btl_light.h"
#include "platform/gl/raster_table.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"

namespace {

// Guest addresses the fixtures claim: the base handed to the 2D engine recorder, the address under
// which record_all is registered, and the planted main camera and frame raster.
constexpr GuestAddress kEngineFns = 0x1F04000;
constexpr GuestAddress kAllPrimFn = 0x1F04100;
constexpr GuestAddress kCamera = 0x1E90000;
constexpr GuestAddress kRaster = 0x1E91000;

// The seven engine render states the update keeps, with values planted before it runs.
constexpr uint32_t kKept[7][2] = {{14, 1}, {12, 0}, {7, 1}, {20, 2}, {9, 2}, {6, 1}, {8, 1}};

// The arguments of one quad call. The four colour bytes are copied out of the caller's pointer, so
// the checks made after the pass do not depend on that buffer.
struct Quad {
  float scale;
  uint8_t rgba[4];
  uint32_t blend, test, filter;
};
struct Fan {
  float radius;
  uint8_t centre[4], rim[4];
  uint32_t blend, test;
};
// What the recording calls write and the tests read, shared because those calls capture nothing.
// fade_out_done goes the other way: the test sets it, and the fade reads it as the service's
// answer. SetUp resets the whole record; frame() clears just the four lists, so fade_ins counts
// over a whole test.
struct Seen {
  std::vector<std::string> events;
  std::vector<Quad> quads;
  std::vector<Fan> fans;
  std::vector<uint8_t> screen;  // alpha of each white screen fill
  int32_t fade_out_done = 0;
  int fade_ins = 0;
} seen;

BtlFadeCalls recording() {
  BtlFadeCalls c{};
  c.gs_state = [](int32_t s, uint32_t v) {
    char b[32];
    std::snprintf(b, sizeof b, "gs %d=0x%X", s, v);
    seen.events.push_back(b);
    return 1;
  };
  // Stays 0 until the test sets it, so the test decides on which pass the wait for the screen fade
  // ends.
  c.fade_out_done = [] { return seen.fade_out_done; };
  c.fade_in = [] {
    ++seen.fade_ins;
    seen.events.push_back("fade in");
    return int32_t{1};
  };
  c.quad = [](float s, const uint8_t* rgba, uint32_t blend, uint32_t test, uint32_t filter) {
    seen.quads.push_back({s, {rgba[0], rgba[1], rgba[2], rgba[3]}, blend, test, filter});
    seen.events.push_back("quad");
  };
  c.fan = [](float r, const uint8_t* centre, const uint8_t* rim, uint32_t blend, uint32_t test) {
    Fan f{r, {}, {}, blend, test};
    std::memcpy(f.centre, centre, 4);
    std::memcpy(f.rim, rim, 4);
    seen.fans.push_back(f);
    seen.events.push_back("fan");
  };
  // White and a zero handle are checked on the spot, which leaves the alpha as the one value worth
  // storing.
  c.screen_colour = [](uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint32_t handle) {
    EXPECT_TRUE(r == 255 && g == 255 && b == 255 && handle == 0);
    seen.screen.push_back(a);
    seen.events.push_back("screen");
  };
  c.mask_pair = [] { seen.events.push_back("mask"); };
  c.mask_restore = [] { seen.events.push_back("unmask"); };
  return c;
}

// Runs the fade as a real task with its drawing and service calls replaced by recorders. The fade
// work, the record and the engine recorder are set up anew for each test, so no phase, mode or
// event carries over.
class BtlFadeTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine2d_test::install(kEngineFns);
    *btlFadeWork() = {};
    seen = {};
    // Static, so the table whose address is handed over here outlives SetUp.
    static const BtlFadeCalls c = recording();
    btlFadeUseCalls(&c);
    // Four different bytes, so a swapped or dropped channel shows when the base pass and the flash
    // quad are compared with them.
    const uint8_t base[4] = {0x80, 0x70, 0x60, 0x50};
    std::memcpy(qz_g2h(kBtlBaseSceneColour), base, 4);
  }
  void TearDown() override {
    btlFadeUseCalls(nullptr);
    engine2d_test::uninstall();
    *btlFadeWork() = {};
  }
  // Writes the values straight into the recorder's state table, so planting them adds no event to
  // its list.
  void plant_kept() {
    for (const auto& k : kKept) engine2d_test::recorder().values[k[0]] = k[1];
  }
  // One task pass; what the fade drew in it.
  void frame() {
    // The lists are emptied before the pass, so afterwards their sizes count the draws of that one
    // pass.
    seen.quads.clear();
    seen.fans.clear();
    seen.screen.clear();
    seen.events.clear();
    kwlnTaskMain();
  }
  // A member rather than a local, so the scope lasts through SetUp, the test body and TearDown,
  // and covers the test's own qzpc_ee_div as well.
  QzpcEeFloatModeScope mode;
};

TEST_F(BtlFadeTest, OneTaskPerFadeAndTheFirstModeStays) {
  KwlnTask* task = btlFadeCreateTask(1);
  ASSERT_NE(task, nullptr);
  EXPECT_STREQ(task->name, "battle_encount_fade");
  EXPECT_EQ(task->priority, 7359u);
  EXPECT_EQ(task->parent, 0u);
  EXPECT_EQ(task->destroy, 0u);
  EXPECT_EQ(kwlnTaskGetWorkData(task), btlFadeWork());
  EXPECT_EQ(btlFadeWork()->phase, kBtlFadeCover);
  // The phase becomes the flash at once, even with a delay of 5 still to run; the second creation
  // below must leave both the phase and the delay alone.
  btlFadeStart(5);
  EXPECT_EQ(btlFadeCreateTask(0), task);
  EXPECT_EQ(btlFadeWork()->mode, 1);
  EXPECT_EQ(btlFadeWork()->phase, kBtlFadeFlash) << "a second creation changes nothing";
  EXPECT_EQ(btlFadeWork()->delay, 5);
  EXPECT_EQ(btlFadeIsActive(), 1);
  EXPECT_EQ(btlFadeAllowsBattleTransition(), 1);
  EXPECT_EQ(btlFadeSuppressesFormationUpdates(), 0);
}

TEST_F(BtlFadeTest, TheCoverDrawsThreePassesByModeAndKeepsTheRenderStates) {
  // The mode picks the enlargement of the second and third pass and the alpha of the second: 1.025
  // and 24 for mode 0, 1.01 and 16 for mode 1. The first pass is at scale 1.0 in either mode.
  const struct {
    int32_t mode;
    float scale;
    uint8_t glow;
  } cases[] = {{0, 1.025f, 24}, {1, 1.01f, 16}};
  for (const auto& c : cases) {
    btlFadeCreateTask(c.mode);
    plant_kept();
    frame();
    ASSERT_EQ(seen.quads.size(), 3u) << c.mode;
    const Quad& base = seen.quads[0];
    EXPECT_EQ(base.scale, 1.0f);
    EXPECT_EQ(std::memcmp(base.rgba, "\x80\x70\x60\x50", 4), 0) << "the base scene colour";
    EXPECT_EQ(base.blend, 0x44u);
    EXPECT_EQ(base.filter, 1u);
    const Quad& glow = seen.quads[1];
    EXPECT_EQ(glow.scale, c.scale) << c.mode;
    // Builds the expected bytes as three 0xFF followed by the case's alpha, FF FF FF 18 for mode
    // 0. The temporary string lives until the comparison is done.
    EXPECT_EQ(std::memcmp(glow.rgba, std::string{"\xFF\xFF\xFF"}.append(1, char(c.glow)).data(), 4), 0) << c.mode;
    EXPECT_EQ(glow.blend, 0x44u);
    EXPECT_EQ(glow.filter, 2u);
    const Quad& haze = seen.quads[2];
    EXPECT_EQ(haze.scale, c.scale);
    EXPECT_EQ(std::memcmp(haze.rgba, "\xFF\xFF\xFF\x05", 4), 0);
    EXPECT_EQ(haze.blend, 0x48u);
    EXPECT_EQ(haze.filter, 2u);
    for (const Quad& q : seen.quads) EXPECT_EQ(q.test, 0x31801u);
    // The kept states come back, the raster is none and the console states are the frame's own.
    auto& values = engine2d_test::recorder().values;
    for (const auto& k : kKept) EXPECT_EQ(values[k[0]], k[1]) << "state " << k[0];
    EXPECT_EQ(values[1], 0u);
    const std::vector<std::string> tail(seen.events.end() - 2, seen.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"gs 2=0x44", "gs 3=0x717FB"}));
    EXPECT_TRUE(seen.fans.empty() && seen.screen.empty());
    // The task has to be gone before the next case: creating a fade while one exists returns the
    // old task and keeps its mode, so mode 1 would never be drawn.
    kwlnTaskDestroyWithHierarchy(kwlnTaskGetTaskByName(kBtlFadeTaskName));
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
    ASSERT_EQ(kwlnTaskGetTaskByName(kBtlFadeTaskName), nullptr);
  }
}

TEST_F(BtlFadeTest, ADelayedStartCoversThenFlashesTwentyFramesThenWaitsForTheFadeService) {
  KwlnTask* task = btlFadeCreateTask(0);
  btlFadeStart(3);
  // A delay of 3 gives exactly three more cover passes, and the fourth pass is the first flash
  // frame.
  for (int i = 0; i < 3; ++i) {
    frame();
    EXPECT_EQ(seen.quads.size(), 3u) << "cover frame " << i;
    EXPECT_TRUE(seen.screen.empty());
  }
  std::vector<uint8_t> screen, centre;
  for (int i = 1; i <= 20; ++i) {
    // Checked before the pass, so frame 20 still begins in the flash phase; it is that pass which
    // moves the phase on to the wait.
    EXPECT_EQ(btlFadeWork()->phase, kBtlFadeFlash) << i;
    frame();
    ASSERT_EQ(seen.screen.size(), 1u) << i;
    ASSERT_EQ(seen.fans.size(), 1u) << i;
    ASSERT_EQ(seen.quads.size(), 1u) << i;
    // Drops the two state settings at each end of the pass, leaving the draws: the fill and the
    // fan lie between the mask calls, and the scene quad follows once the mask is restored.
    const std::vector<std::string> order(seen.events.begin() + 2, seen.events.end() - 2);
    EXPECT_EQ(order, (std::vector<std::string>{"mask", "screen", "fan", "unmask", "quad"})) << i;
    EXPECT_EQ(seen.events[0], "gs 2=0x44");
    EXPECT_EQ(seen.events[1], "gs 3=0x31801");
    const Fan& f = seen.fans[0];
    // The radius grows from 0.1 on frame 1 to 2.0 on frame 20. The expected value uses the
    // console's division, since the host's could round the last bit differently and the comparison
    // is exact.
    EXPECT_EQ(f.radius, qzpc_ee_div(float(i), 10.0f)) << i;
    EXPECT_EQ(f.rim[3], seen.screen[0]) << "the rim takes the screen's alpha";
    EXPECT_EQ(f.blend, 0x44u);
    EXPECT_EQ(f.test, 0x31801u);
    const Quad& q = seen.quads[0];
    EXPECT_TRUE(q.scale == 1.0f && q.blend == 0x54u && q.test == 0x31801u && q.filter == 1u) << i;
    EXPECT_EQ(std::memcmp(q.rgba, "\x80\x70\x60\x50", 4), 0);
    screen.push_back(seen.screen[0]);
    centre.push_back(f.centre[3]);
  }
  // (1 - t^6) x 255 and (1 - t^2) x 160, truncated, at t = frame / 20.
  // At t = 0.05, t^6 lies below the console adder's guard bit under 1.0: the first flash frame
  // fills at full alpha; the second at 1 - 1e-6 truncates to 254.
  EXPECT_EQ(screen[0], 255);
  // Index i holds frame i + 1. Here t = 0.1, and 255 x 0.999999 = 254.9997 is cut to 254.
  EXPECT_EQ(screen[1], 254);
  EXPECT_EQ(screen[9], 251);  // t = 0.5: 1 - 1/64
  EXPECT_EQ(screen.back(), 0);
  // t = 0.05: 160 x 0.9975 = 159.6, cut to 159. Frame 10 below gives 160 x 0.75 = 120, and at t =
  // 1 nothing is left.
  EXPECT_EQ(centre.front(), 159);
  EXPECT_EQ(centre[9], 120);
  EXPECT_EQ(centre.back(), 0);
  // Equal neighbours are allowed because the sixth power barely moves at first: frame 3 gives
  // 254.997, which is cut to 254 just like frame 2.
  for (size_t i = 1; i < screen.size(); ++i) EXPECT_LE(screen[i], screen[i - 1]) << i;
  EXPECT_EQ(btlFadeWork()->phase, kBtlFadeWaitFadeIn);
  // The fade service has not covered the screen yet: the task waits and draws nothing.
  frame();
  EXPECT_TRUE(seen.quads.empty() && seen.fans.empty() && seen.fade_ins == 0);
  EXPECT_EQ(kwlnTaskGetTaskByName(kBtlFadeTaskName), task);
  // With the cover reported done, a single pass asks for the fade in and makes the fade inactive;
  // the task itself is looked for again after three more passes.
  seen.fade_out_done = 1;
  frame();
  EXPECT_EQ(seen.fade_ins, 1);
  EXPECT_EQ(btlFadeIsActive(), 0);
  EXPECT_EQ(seen.events.back(), "gs 3=0x717FB") << "the states are reset on the last frame too";
  for (int i = 0; i < 3; ++i) kwlnTaskMain();
  EXPECT_EQ(kwlnTaskGetTaskByName(kBtlFadeTaskName), nullptr);
  // A later encounter starts cleanly with its own mode.
  btlFadeCreateTask(1);
  // The earlier task is gone, so this creation starts over in the cover phase and takes its own
  // mode, unlike a creation during a running fade.
  EXPECT_EQ(btlFadeWork()->phase, kBtlFadeCover);
  EXPECT_EQ(btlFadeWork()->mode, 1);
}

TEST_F(BtlFadeTest, AnImmediateStartFlashesOnTheNextFrameAndAnUnstartedFadeKeepsCovering) {
  btlFadeCreateTask(0);
  // Thirty passes are more than the whole twenty-frame flash, which shows that the cover does not
  // end by itself.
  for (int i = 0; i < 30; ++i) {
    frame();
    ASSERT_EQ(seen.quads.size(), 3u) << "a battle that never gets ready stays covered";
  }
  btlFadeStartImmediate();
  frame();
  EXPECT_EQ(seen.screen.size(), 1u);
  EXPECT_EQ(btlFadeWork()->frame, 1);
}

// ---- The two drawers ----

struct Prim {
  int32_t type;
  std::vector<SgIm2DVertex> v;
};
std::vector<Prim> prims;
// Copies the vertices, and also notes the draw in the engine recorder's event list, so its place
// among the state settings can be checked.
int record_all(int32_t type, SgIm2DVertex* v, int32_t count) {
  prims.push_back({type, std::vector<SgIm2DVertex>(v, v + count)});
  engine2d_test::recorder().events.push_back("prim");
  return 1;
}

// Adds what the real drawers read: a primitive function, a main camera, a near screen depth and a
// frame raster.
class BtlFadeDrawTest : public BtlFadeTest {
 protected:
  void SetUp() override {
    BtlFadeTest::SetUp();
    // The signature text gives the int result first, then the type, the vertex pointer and the
    // count; it has to match record_all.
    qz_fn_register_sig(kAllPrimFn, reinterpret_cast<const void*>(&record_all), "iipi");
    kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, kAllPrimFn);
    prims.clear();
    std::memset(qz_g2h(kCamera), 0, 0x100);
    // The near depth is 0.25 and so is the reciprocal of the near clip 4.0, which is why z and
    // recipZ are both expected to be 0.25. These values are exact in binary, so plain equality
    // works.
    const float near_clip = 4.0f, near_z = 0.25f;
    std::memcpy(qz_g2h(kCamera + kSgCameraNearClip), &near_clip, 4);
    std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &near_z, 4);
    qz_guest_write32(kwln::kMainCamera, kCamera);
    std::memset(qz_g2h(kRaster), 0, sizeof(SgRaster));
    // Larger than the 640 x 448 screen, so the texture coordinates end at 640 / 1024 = 0.625 and
    // 448 / 512 = 0.875.
    qz_guest_ptr<SgRaster>(kRaster)->width = 1024;
    qz_guest_ptr<SgRaster>(kRaster)->height = 512;
    qz_guest_write32(kQzglFrameRasterWord, kRaster);
  }
  void TearDown() override {
    // Both words are cleared so that no later test finds the planted raster or camera through
    // them.
    qz_guest_write32(kQzglFrameRasterWord, 0);
    qz_guest_write32(kwln::kMainCamera, 0);
    BtlFadeTest::TearDown();
  }
};

TEST_F(BtlFadeDrawTest, TheFrameQuadCoversTheScreenOrScalesAboutItsCentre) {
  // Scale 0 means the plain screen rectangle. Other scales work about the centre (320, 224) and
  // shift by half a pixel: for 0.5 the left edge is 320 - 160 - 0.5 = 159.5 and the bottom is 224
  // + 112 - 0.5 = 335.5.
  const struct {
    float scale;
    float left, top, right, bottom;
  } cases[] = {{0.0f, 0, 0, 640, 448}, {1.0f, -0.5f, -0.5f, 639.5f, 447.5f}, {0.5f, 159.5f, 111.5f, 479.5f, 335.5f}};
  const uint8_t colour[4] = {10, 20, 30, 40};
  for (const auto& c : cases) {
    prims.clear();
    engine2d_test::recorder().events.clear();
    FUN_002fe0b0(c.scale, colour, 0x48, 0x31801, 2);
    ASSERT_EQ(prims.size(), 1u);
    ASSERT_EQ(prims[0].type, 4);
    ASSERT_EQ(prims[0].v.size(), 4u);
    // Left top, left bottom, right top, right bottom: the zigzag order in which four vertices form
    // a strip of two triangles.
    const float want[4][4] = {{c.left, c.top, 0, 0},
                              {c.left, c.bottom, 0, 0.875f},
                              {c.right, c.top, 0.625f, 0},
                              {c.right, c.bottom, 0.625f, 0.875f}};
    for (int i = 0; i < 4; ++i) {
      const SgIm2DVertex& v = prims[0].v[i];
      EXPECT_EQ(v.x, want[i][0]) << c.scale << " vertex " << i;
      EXPECT_EQ(v.y, want[i][1]) << c.scale << " vertex " << i;
      EXPECT_EQ(v.u, want[i][2]);
      EXPECT_EQ(v.v, want[i][3]);
      EXPECT_EQ(v.z, 0.25f);
      EXPECT_EQ(v.recipZ, 0.25f);
      EXPECT_TRUE(v.r == 10 && v.g == 20 && v.b == 30 && v.a == 40);
    }
    // The raster, state 1, is set just before the draw and taken away right after it.
    const std::vector<std::string> want_events = {
        "set 7=2", "set 20=1", "set 14=0", "set 6=0", "set 8=0", "set 12=1", "gs 2=0x48", "gs 3=0x31801",
        "set 9=2", "set 1=" + std::to_string(kRaster), "prim", "set 1=0"};
    std::vector<std::string> got = engine2d_test::recorder().events;
    // The console states went through the fade's own seam.
    got.insert(got.begin() + 6, seen.events.end() - 2, seen.events.end());
    EXPECT_EQ(got, want_events) << c.scale;
  }
}

TEST_F(BtlFadeDrawTest, WithoutAFrameRasterOrAMainCameraNoQuadIsDrawn) {
  const uint8_t colour[4] = {1, 2, 3, 4};
  qz_guest_write32(kQzglFrameRasterWord, 0);
  FUN_002fe0b0(1.0f, colour, 0x44, 0x31801, 1);
  // The raster is put back before the camera is removed, so the second quad call meets the missing
  // camera alone.
  qz_guest_write32(kQzglFrameRasterWord, kRaster);
  qz_guest_write32(kwln::kMainCamera, 0);
  FUN_002fe0b0(1.0f, colour, 0x44, 0x31801, 1);
  FUN_002fe780(1.0f, colour, colour, 0x44, 0x31801);
  EXPECT_TRUE(prims.empty());
}

TEST_F(BtlFadeDrawTest, TheRadialFanRingsTheCentreWithFortyRimVerticesAndClosesOnTheFirst) {
  const uint8_t centre[4] = {255, 255, 255, 160}, rim[4] = {200, 100, 50, 25};
  FUN_002fe780(1.0f, centre, rim, 0x44, 0x31801);
  ASSERT_EQ(prims.size(), 1u);
  const Prim& p = prims[0];
  EXPECT_EQ(p.type, 5);
  // The centre, forty rim vertices and one more that closes the ring.
  ASSERT_EQ(p.v.size(), 42u);
  EXPECT_TRUE(p.v[0].x == 320.0f && p.v[0].y == 224.0f && p.v[0].a == 160.0f);
  EXPECT_EQ(p.v[1].y, 224.0f) << "angle 0";
  // The square root of 320 x 320 + 224 x 224 is 390.61, so at radius 1.0 the rim passes through
  // the screen's corners.
  EXPECT_NEAR(p.v[1].x, 320.0f + 390.61f, 0.01f) << "the half diagonal";
  EXPECT_NEAR(p.v[11].x, 320.0f, 0.01f) << "a quarter turn: ten steps of pi / 20";
  EXPECT_NEAR(p.v[11].y, 224.0f + 390.61f, 0.01f);
  EXPECT_NEAR(p.v[21].x, 320.0f - 390.61f, 0.01f);
  // Vertex 40 is at 39 steps of pi / 20, 9 degrees short of a full turn: 390.61 x sin 9 degrees =
  // 61.1.
  EXPECT_NEAR(p.v[40].y, 224.0f - 61.1f, 0.1f) << "the last rim vertex stops one step short";
  // Compared byte for byte: the closing vertex equals the first rim vertex exactly, with no
  // rounding gap in the ring.
  EXPECT_EQ(std::memcmp(&p.v[41], &p.v[1], sizeof(SgIm2DVertex)), 0);
  for (int i = 1; i < 42; ++i) {
    EXPECT_TRUE(p.v[i].r == 200 && p.v[i].g == 100 && p.v[i].b == 50 && p.v[i].a == 25) << i;
    EXPECT_EQ(p.v[i].z, 0.25f);
  }
  const auto& events = engine2d_test::recorder().events;
  // The raster is cleared before the fan is drawn, so the fan is untextured, unlike the frame
  // quad.
  EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()), (std::vector<std::string>{"set 1=0", "prim"}));

  // A zero radius still submits the fan, with every vertex on the centre.
  prims.clear();
  FUN_002fe780(0.0f, centre, rim, 0x44, 0x31801);
  ASSERT_EQ(prims.size(), 1u);
  for (const SgIm2DVertex& v : prims[0].v) EXPECT_TRUE(v.x == 320.0f && v.y == 224.0f) << "a degenerate fan";
}

}  // namespace
