// The loading icon "NOW LOADING": a planted main camera whose update begin and end are recording
// stand-ins, recording stand-ins in the engine's render-state and immediate 2D primitive words,
// and the task pass that runs the icon as the program does.
#include "Calendar/now_loading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_2d_recorder.h"
#include "../Kernel/task_fixture.h"
#include "Calendar/calendar.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Main/dat.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"
#include "sg/sg_math.h"
#include "frame_bound.h"

namespace {

constexpr GuestAddress kFns = 0x1F04000;
constexpr GuestAddress kCameraFns = 0x1F04100;
constexpr GuestAddress kCamera = 0x1C00000;
constexpr float kNearScreenZ = 500.0f, kNearClip = 0.25f;

bool sBeginFails = false;
void* camera_begin(void* camera) {
  engine2d_test::recorder().events.push_back("begin");
  return sBeginFails ? nullptr : camera;
}
void* camera_end(void* camera) {
  engine2d_test::recorder().events.push_back("end");
  return camera;
}

class NowLoading : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    datClearFlagAll();
    engine2d_test::install(kFns);
    qzsg__sgVectorSetMultFn(nullptr, nullptr, nullptr, nullptr);
    std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
    auto* camera = qz_guest_ptr<SgCamera>(kCamera);
    qz_fn_register_sig(kCameraFns, reinterpret_cast<const void*>(&camera_begin), "pp");
    qz_fn_register_sig(kCameraFns + 0x10, reinterpret_cast<const void*>(&camera_end), "pp");
    camera->beginUpdate = kCameraFns;
    camera->endUpdate = kCameraFns + 0x10;
    camera->nearPlane = kNearClip;
    kwln::set_word(kwln::kMainCamera, kCamera);
    std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &kNearScreenZ, 4);
    sBeginFails = false;
    drawn.values[14] = 1;  // fog was on before the icon's frame
  }
  void TearDown() override {
    kwln::set_word(kwln::kMainCamera, 0);
    engine2d_test::uninstall();
  }

  static NowLoadingWork* work(KwlnTask* t) { return static_cast<NowLoadingWork*>(kwlnTaskGetWorkData(t)); }
  // One task pass; returns the alphas drawn in it.
  std::vector<int> frame() {
    const size_t before = drawn.prims.size();
    pass();
    std::vector<int> alphas;
    for (size_t i = before; i < drawn.prims.size(); ++i) alphas.push_back(static_cast<int>(drawn.prims[i].v[0].a));
    return alphas;
  }
  // Passes until the icon draws; the number of passes.
  int frames_to_first_draw(int limit = 40) {
    for (int n = 1; n <= limit; ++n)
      if (!frame().empty()) return n;
    return -1;
  }

  engine2d_test::Recorder& drawn = engine2d_test::recorder();
};

// The screen corners of the drawn quad as bit patterns, in strip order.
std::vector<uint32_t> corners(const engine2d_test::Prim& p) {
  std::vector<uint32_t> xy;
  for (int i = 0; i < 4; ++i) {
    xy.push_back(qzpc_ee_bits(p.v[i].x));
    xy.push_back(qzpc_ee_bits(p.v[i].y));
  }
  return xy;
}

TEST_F(NowLoading, IsATopLevelTaskWithZeroedGameHeapWorkThatItsDestroyFrees) {
  KwlnTask* field_root = make("field root", 100);
  KwlnTask* icon = nowLoadingCreateTask(field_root);
  ASSERT_NE(icon, nullptr);
  EXPECT_STREQ(icon->name, "NOW LOADING");
  EXPECT_EQ(icon->priority, 7382u);
  EXPECT_EQ(icon->parent, 0u);
  const NowLoadingWork* w = work(icon);
  ASSERT_NE(w, nullptr);
  const GuestAddress wa = qz_h2g(w);
  EXPECT_TRUE(wa >= task_test::kArena && wa + sizeof *w <= task_test::kArena + task_test::kArenaSize);
  EXPECT_EQ(w->state | w->delay | w->alpha | w->spin | w->tilt, 0);
  // Ending its creator does not end it.
  kwlnTaskDestroyWithHierarchy(field_root);
  for (int i = 0; i < 4; ++i) pass();
  EXPECT_EQ(kwlnTaskGetState(icon), 2);
  // Ended, its destroy gives the block back to the game heap.
  kwlnTaskDestroyWithHierarchy(icon);
  for (int i = 0; i < 4; ++i) pass();
  ASSERT_EQ(kwlnTaskExists(icon), 0);
  const auto* table = qz_guest_ptr<HMallocBlockEntry>(task_test::kArena);
  for (uint32_t i = 0; i < kHMallocEntryCount; ++i)
    EXPECT_FALSE(table[i].address == wa && table[i].size != 0) << "the work is still held";
}

TEST_F(NowLoading, ItDrawsAfterItsDelayFadesInByTwentyToFullAndStaysThere) {
  nowLoadingCreateTask(nullptr);
  // One set-up frame and eleven of delay, then the first drawn frame.
  EXPECT_EQ(frames_to_first_draw(), 13);
  ASSERT_EQ(drawn.prims.size(), 1u);
  EXPECT_EQ(drawn.prims[0].v[0].a, 0.0f);
  std::vector<int> alphas;
  for (int i = 0; i < 15; ++i)
    for (int a : frame()) alphas.push_back(a);
  const std::vector<int> want = {20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 255, 255, 255};
  EXPECT_EQ(alphas, want);
}

TEST_F(NowLoading, EachFrameRunsInsideACameraUpdateWithFogOffAndRestoredAfter) {
  nowLoadingCreateTask(nullptr);
  frame();  // the set-up frame: nothing drawn, the bracket all the same
  const std::vector<std::string> setup = {"begin", "get 14", "set 14=0", "set 14=1", "end"};
  EXPECT_EQ(drawn.events, setup);
  frames_to_first_draw();
  drawn.events.clear();
  frame();
  const std::vector<std::string> drawing = {
      "begin",     "get 14",    "set 14=0", "set 6=1",  "set 7=2",  "set 8=1",    "set 9=2", "set 12=1",
      "set 10=5",  "set 11=6",  "set 2=4",  "set 14=0", "set 1=0",  "prim 4x4",   "set 14=1", "end"};
  EXPECT_EQ(drawn.events, drawing);
}

TEST_F(NowLoading, AFrameWhoseCameraUpdateCannotBeginNeitherDrawsNorAdvances) {
  KwlnTask* icon = nowLoadingCreateTask(nullptr);
  sBeginFails = true;
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_EQ(work(icon)->state, kNowLoadingSetUp);
  EXPECT_TRUE(drawn.prims.empty());
  EXPECT_TRUE(drawn.states.empty());
  for (const std::string& e : drawn.events) EXPECT_EQ(e, "begin");
  sBeginFails = false;
  EXPECT_EQ(frames_to_first_draw(), 13);
}

// Tilt 40 and the spins of the first, 14th and 26th drawn frames (250 degrees is drawn as -110),
// worked out with the console float model.
struct Pose {
  int drawn_frame;
  uint32_t xy[8];
};
const Pose kPoses[] = {
    {1, {0x4412E9A4, 0x43BDC0AB, 0x4418A872, 0x43C764F9, 0x440BD78D, 0x43CE9B07, 0x4411965C, 0x43D83F55}},
    {14, {0x4411D2F5, 0x43BDC0AB, 0x440E218A, 0x43C764F9, 0x44165E75, 0x43CE9B07, 0x4412AD0B, 0x43D83F55}},
    {26, {0x441205FB, 0x43BDC0AB, 0x44100EEF, 0x43C764F9, 0x44147110, 0x43CE9B07, 0x44127A05, 0x43D83F55}},
};

TEST_F(NowLoading, TheQuadIsTiltedFortyDegreesAndSpinsTenDegreesADrawnFrame) {
  QzpcEeFloatModeScope console_floats;
  nowLoadingCreateTask(nullptr);
  frames_to_first_draw();
  ASSERT_GE(test_support::frames_until([&] { return drawn.prims.size() >= 26; }, [&] { frame(); }, 200,
                                       "26 drawn frames"),
            0);
  for (const Pose& pose : kPoses) {
    SCOPED_TRACE(pose.drawn_frame);
    const engine2d_test::Prim& p = drawn.prims[static_cast<size_t>(pose.drawn_frame - 1)];
    EXPECT_EQ(p.type, 4);
    EXPECT_EQ(p.count, 4);
    EXPECT_EQ(corners(p), std::vector<uint32_t>(pose.xy, pose.xy + 8));
    for (const SgIm2DVertex& v : p.v) {
      EXPECT_EQ(v.z, 500.0f);
      EXPECT_EQ(v.recipZ, 4.0f);
      EXPECT_EQ(v.u, 0.0f);
      EXPECT_EQ(v.v, 0.0f);
      EXPECT_EQ(v.r, 14.0f);
      EXPECT_EQ(v.g, 139.0f);
      EXPECT_EQ(v.b, 236.0f);
    }
  }
  // Angles are brought into -180..180 first: whole turns draw the same quad.
  auto draw = [&](int tilt, int spin) {
    nowLoadingDrawIcon(tilt, spin, 255);
    return corners(drawn.prims.back());
  };
  EXPECT_EQ(draw(400, 490), std::vector<uint32_t>(kPoses[1].xy, kPoses[1].xy + 8));
  EXPECT_EQ(draw(-320, -230), std::vector<uint32_t>(kPoses[1].xy, kPoses[1].xy + 8));
  EXPECT_EQ(draw(40, 250), std::vector<uint32_t>(kPoses[2].xy, kPoses[2].xy + 8));
}

TEST_F(NowLoading, WhileFlag5153IsSetItHidesAndComesBackFromZeroWithTheSpinKept) {
  KwlnTask* icon = nowLoadingCreateTask(nullptr);
  frames_to_first_draw();
  for (int i = 0; i < 13; ++i) frame();  // 14 drawn: alpha now 255, spin 140
  datSetFlag(kNowLoadingHideFlag, 1);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(frame().empty());
  EXPECT_EQ(work(icon)->alpha, 0);
  EXPECT_EQ(work(icon)->spin, 140);
  datSetFlag(kNowLoadingHideFlag, 0);
  EXPECT_EQ(frame(), std::vector<int>{0});
  EXPECT_EQ(frame(), std::vector<int>{20});
  EXPECT_EQ(work(icon)->spin, 160);
}

TEST_F(NowLoading, AfterTheFadeOutRequestItDrawsThirteenMoreTimesAndEndsOnTheLast) {
  KwlnTask* icon = nowLoadingCreateTask(nullptr);
  frames_to_first_draw();
  ASSERT_GE(test_support::frames_until([&] { return work(icon)->alpha >= 255; }, [&] { frame(); }, 200,
                                       "the icon fully faded in"),
            0);
  nowLoadingRequestFadeOut(icon);
  drawn.prims.clear();
  std::vector<GuestAddress> results;
  drawn.events.clear();
  for (int i = 0; i < 13; ++i) results.push_back(nowLoadingUpdateTask(icon));
  std::vector<int> alphas;
  for (const auto& p : drawn.prims) alphas.push_back(static_cast<int>(p.v[0].a));
  const std::vector<int> want = {255, 235, 215, 195, 175, 155, 135, 115, 95, 75, 55, 35, 15};
  EXPECT_EQ(alphas, want);
  for (size_t i = 0; i + 1 < results.size(); ++i) EXPECT_EQ(results[i], 0u) << i;
  EXPECT_EQ(results.back(), kKwlnTaskEnd);
  // Each fading frame restores the fog and ends the camera update once.
  int begins = 0, ends = 0, restores = 0;
  for (const std::string& e : drawn.events) {
    begins += e == "begin";
    ends += e == "end";
    restores += e == "set 14=1";
  }
  EXPECT_EQ(begins, 13);
  EXPECT_EQ(ends, 13);
  EXPECT_EQ(restores, 13);
}

TEST_F(NowLoading, AFadeOutRequestedDuringTheDelayEndsAfterOneFrameAtAlphaZero) {
  KwlnTask* icon = nowLoadingCreateTask(nullptr);
  frame();
  frame();
  ASSERT_EQ(work(icon)->state, kNowLoadingDelay);
  nowLoadingRequestFadeOut(icon);
  EXPECT_EQ(frame(), std::vector<int>{0});
  EXPECT_EQ(kwlnTaskGetState(icon), 3);  // ending: its destroy runs after the kernel's delay
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(frame().empty());
  EXPECT_EQ(kwlnTaskExists(icon), 0);
  nowLoadingRequestFadeOut(nullptr);  // a failed creation's null handle is ignored
}

}  // namespace
