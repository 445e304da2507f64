// The screen crossfade: the alphas of a fade and the update on which it is released, refused
// starts, a capture that cannot begin, and a start whose copy cannot be made, over the real
// engine's cameras, frames and rasters with the 2D draws recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../../Kernel/engine_2d_recorder.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_crossfade.h"
#include "Graphics/Effect/eff_misc.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "effect_engine_fixture.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "platform/gl/camera_target.h"
#include "sg/sg_lifecycle.h"

namespace crossfade_test {

using engine2d_test::recorder;

constexpr GuestAddress kHeap = 0x1800000;
constexpr GuestAddress kRecorderFns = 0x6E1000;

// An engine device call that fails. standard() puts it in the function table, and a second call
// with device_accepts lets the operation succeed again.
int32_t refuses(void*, void*, int32_t) { return 0; }

// Runs the crossfade on the real engine so that leaks show: SetUp counts the cameras, frames and
// rasters in use, and the tests compare later counts with those.
class EffCrossfade : public efftest::EffEngine {
 protected:
  void SetUp() override {
    EffEngine::SetUp();
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    H_Malloc_Init(qz_g2h(kHeap), 640 * 1024);
    engine2d_test::install(kRecorderFns);
    effMiscUseGsStateSet(engine2d_test::record_gs);
    main_ = static_cast<SgCamera*>(qzsg_SgCameraCreate());
    ASSERT_NE(main_, nullptr);
    // A far plane of 4 gives the main camera's draws a recipZ of 0.25, which tells them from the
    // capture's 0.1.
    main_->farPlane = 4.0f;
    kwln::set_word(kwln::kMainCamera, qz_h2g(main_));
    task_ = mdlEffectCreateCrossfadeTask();
    ASSERT_NE(task_, nullptr);
    work_ = static_cast<EffCrossfadeWork*>(kwlnTaskGetWorkData(task_));
    // Counted after the main camera is made, so a later difference is the crossfade's own doing.
    cameras_ = used_cameras(), frames_ = used_frames(), rasters_ = used_rasters();
  }
  void TearDown() override {
    effMiscUseGsStateSet(nullptr);
    engine2d_test::uninstall();
    kwln::set_word(kwln::kMainCamera, 0);
    EffEngine::TearDown();
  }
  static int used_rasters() { return used(kSgEngineGlobals + kRasterModule + 96); }
  static void standard(uint32_t n, int32_t (*fn_)(void*, void*, int32_t)) {
    qz_guest_write32(kSgStandardFunctions + 4 * n, sgtest::fn(fn_, "ippi"));
  }
  // The alphas of the full-screen draws over the main picture on one update each.
  std::vector<int> run(int updates, std::vector<int>* captures = nullptr) {
    std::vector<int> alphas;
    for (int i = 0; i < updates; ++i) {
      recorder().prims.clear();
      mdlEffectUpdateCrossfadeTask(task_);
      for (const auto& p : recorder().prims) {
        // The last vertex tells the draws apart: x = 640 is the screen-wide fade, and anything
        // else counts as the capture into the copy. int() drops the fraction of the alpha, and -1
        // stands for an update that drew nothing.
        if (p.v[3].x == 640.0f) alphas.push_back(int(p.v[3].a));
        else if (captures) captures->push_back(i);
      }
      if (recorder().prims.empty()) alphas.push_back(-1);
    }
    return alphas;
  }
  SgCamera* main_ = nullptr;
  KwlnTask* task_ = nullptr;
  EffCrossfadeWork* work_ = nullptr;
  int cameras_ = 0, frames_ = 0, rasters_ = 0;
};

TEST_F(EffCrossfade, EightFramesFadeOutAndTheCopyIsReleasedOnTheNinthUpdate) {
  ASSERT_EQ(mdlEffectStartCrossfade(8), 1);
  std::vector<int> captures;
  // After n updates the alpha is 255 * (8 - n) / 8, cut to a whole number: 223.125 becomes 223 at
  // n = 1, and 31.875 becomes 31 at n = 7. The first update both captures and draws at 255.
  EXPECT_EQ(run(8, &captures), (std::vector<int>{255, 223, 191, 159, 127, 95, 63, 31}));
  EXPECT_EQ(captures, std::vector<int>{0}) << "the picture is copied once, on the first update";
  EXPECT_EQ(used_cameras(), cameras_ + 1);
  EXPECT_EQ(used_rasters(), rasters_ + 1);
  // The eighth draw marks the fade finished but keeps its camera and raster; the ninth update
  // frees them.
  EXPECT_EQ(work_->state, kEffCrossfadeFinished);
  EXPECT_EQ(run(1), std::vector<int>{-1}) << "the ninth update draws nothing";
  EXPECT_EQ(work_->state, kEffCrossfadeIdle);
  EXPECT_EQ(work_->camera, 0u);
  EXPECT_EQ(work_->raster, 0u);
  EXPECT_EQ(used_cameras(), cameras_);
  EXPECT_EQ(used_frames(), frames_);
  EXPECT_EQ(used_rasters(), rasters_);
}

TEST_F(EffCrossfade, TheCaptureFillsTheCopyAndTheDrawCoversTheScreen) {
  const GuestAddress display = qz_h2g(qzsg_SgRasterCreate(512, 256, 32, 2));
  // func_004e3630 returns the display raster held in this word; the crossfade copies from that
  // raster and gives its own the same size.
  qz_guest_write32(0x7CEA70, display);
  ASSERT_EQ(func_004e3630(), display);
  ASSERT_EQ(mdlEffectStartCrossfade(12), 1);
  mdlEffectUpdateCrossfadeTask(task_);
  ASSERT_EQ(recorder().prims.size(), 2u);
  const auto& copy = recorder().prims[0];
  // Each row is x, y, u, v. The capture fills the 512 by 256 copy, while u and v measure the 640
  // by 448 screen against a raster of that size: 640 / 512 = 1.25 and 448 / 256 = 1.75.
  const float xyuv[4][4] = {{0, 0, 0, 0}, {0, 256, 0, 1.75f}, {512, 0, 1.25f, 0}, {512, 256, 1.25f, 1.75f}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(copy.v[i].x, xyuv[i][0]);
    EXPECT_EQ(copy.v[i].y, xyuv[i][1]);
    EXPECT_EQ(copy.v[i].u, xyuv[i][2]);
    EXPECT_EQ(copy.v[i].v, xyuv[i][3]);
    EXPECT_EQ(copy.v[i].a, 255.0f);
    EXPECT_EQ(copy.v[i].recipZ, 0.1f) << "1 / the crossfade camera's far plane (10)";
    EXPECT_EQ(recorder().prims[1].v[i].recipZ, 0.25f) << "1 / the main camera's far plane";
  }
  EXPECT_EQ(recorder().prims[1].v[3].u, 1.0f);
  EXPECT_EQ(recorder().prims[1].v[3].y, 448.0f);
  const auto* camera = qz_guest_ptr<SgCamera>(work_->camera);
  EXPECT_EQ(camera->projection, kSgParallel);
  EXPECT_EQ(camera->frameBuffer, work_->raster);
  const auto* raster = qz_guest_ptr<SgRaster>(work_->raster);
  EXPECT_EQ(raster->width, 512);
  EXPECT_EQ(raster->height, 256);
  // The capture copies (blend 0x2024) from the display raster; the draw blends the copy.
  const auto& ev = recorder().events;
  const auto at = [&](const std::string& e) { return std::find(ev.begin(), ev.end(), e) - ev.begin(); };
  EXPECT_LT(at("gs 2=0x2024"), at("set 1=" + std::to_string(display)));
  EXPECT_LT(at("set 1=" + std::to_string(display)), at("gs 2=0x44"));
  EXPECT_LT(at("gs 2=0x44"), at("set 1=" + std::to_string(work_->raster)));
  EXPECT_EQ(ev.back(), "set 1=0") << "no texture is left bound";
}

TEST_F(EffCrossfade, ShortFadesDrawOnceAndAreReleasedOnTheNextUpdate) {
  // Duration 0 draws once: 0 / 0 through the console's division and saturating truncation.
  for (const auto& [duration, alpha] : {std::pair{1, 255}, std::pair{0, 0}}) {
    SCOPED_TRACE(duration);
    ASSERT_EQ(mdlEffectStartCrossfade(duration), 1);
    EXPECT_EQ(run(2), (std::vector<int>{alpha, -1}));
    EXPECT_EQ(work_->state, kEffCrossfadeIdle);
    EXPECT_EQ(used_rasters(), rasters_);
  }
}

TEST_F(EffCrossfade, AStartIsRefusedWhileFadingOrWithoutTheTask) {
  ASSERT_EQ(mdlEffectStartCrossfade(8), 1);
  // Three updates use up 255, 223 and 191. The refused start must not disturb the fade, so it goes
  // on from 159 with its duration still 8.
  run(3);
  EXPECT_EQ(mdlEffectStartCrossfade(2), 0);
  EXPECT_EQ(work_->duration, 8);
  EXPECT_EQ(run(5), (std::vector<int>{159, 127, 95, 63, 31}));
  kwlnTaskDestroy(task_);
  EXPECT_EQ(mdlEffectStartCrossfade(8), 0);
}

TEST_F(EffCrossfade, ACaptureThatCannotBeginIsRetriedWithoutCounting) {
  standard(kSgStdCameraBeginUpdate, refuses);
  ASSERT_EQ(mdlEffectStartCrossfade(2), 1);
  EXPECT_EQ(run(2), (std::vector<int>{-1, -1}));
  EXPECT_EQ(work_->state, kEffCrossfadeCapture);
  EXPECT_EQ(work_->count, 0);
  standard(kSgStdCameraBeginUpdate, efftest::device_accepts);
  // The failed updates did not advance the count, so once the camera can begin the fade runs in
  // full: 255, then 127 from 127.5, then the release.
  EXPECT_EQ(run(3), (std::vector<int>{255, 127, -1}));
}

TEST_F(EffCrossfade, ACopyThatCannotBeMadeLeavesNothingBehindBeforeTheRetry) {
  standard(kSgStdRasterCreate, refuses);
  ASSERT_EQ(mdlEffectStartCrossfade(1), 1);
  EXPECT_EQ(run(3), (std::vector<int>{-1, -1, -1}));
  // A raster that cannot be made keeps the task in its start state, whereas a camera that cannot
  // begin leaves it at capture. The camera is made before the raster, so without the clean-up
  // repeated failures would pile up cameras and their frames.
  EXPECT_EQ(work_->state, kEffCrossfadeStart);
  EXPECT_EQ(work_->camera, 0u);
  EXPECT_EQ(used_cameras(), cameras_) << "the camera made before the failure is freed";
  EXPECT_EQ(used_frames(), frames_);
  standard(kSgStdRasterCreate, efftest::device_accepts);
  EXPECT_EQ(run(2), (std::vector<int>{255, -1}));
}

}  // namespace crossfade_test
