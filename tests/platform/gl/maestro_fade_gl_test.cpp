// An animated fade's animation drawn by the GL renderer: the fade service's fade-in file plays in
// its "H_DrawMaestro" task under the kernel's task pass, and every shape of its scene goes to the
// renderer's atomic draw under the main camera (llvmpipe, 640 x 448). The middle frame is read back,
// its square checked by pixels where its cue places it and nowhere else, and written as a PNG;
// after its last frame the task is gone.
#include <memory>

#include "../../sg/anim2d/maestro_task_fixture.h"
#include "gl_test_env.h"
#include "raster_gl_fixture.h"
#include "platform/gl/aspect.h"
#include "platform/gl/camera.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/renderer_services.h"
#include "test_picture.h"

namespace anim2dtest {
namespace {

constexpr int kW = 640, kH = 448;

void* gl_draw(void* atomic) {
  qzgl_atomic_draw(atomic);
  return atomic;
}

class MaestroFadeGl : public MaestroTask {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test_open_context());
    kept_ = std::make_unique<KeptEngineWords>();
    MaestroTask::SetUp();
    qzgl_state_save(&states_);
    qzgl_aspect_set(1.0f);
    qzgl_camera_reset();
    Draws::renderer() = gl_draw;
    camera_->farPlane = 1000.0f;  // a game camera's far plane, well past the 2D device's depth
  }
  void TearDown() override {
    qzgl_camera_reset();
    gl_restore_drawing_state(&states_);
    qzgl_atomic_context_lost();
    MaestroTask::TearDown();
    kept_.reset();
  }
  // The frame target bound and cleared, the main camera's update begun on it.
  void begin_frame() {
    ASSERT_EQ(qzgl_readback_configure(1, kW, kH), 0);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, kW, kH);
    qzgl_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    qzgl_glDepthMask(GL_TRUE);
    qzgl_glClearColor(0, 0, 0, 1);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The camera draws into the bound frame target: its raster has no GL side here.
    const GuestAddress raster = camera_->frameBuffer;
    camera_->frameBuffer = 0;
    ASSERT_EQ(func_004d84c0(nullptr, camera_, 0), 1);
    camera_->frameBuffer = raster;
  }
  // One kernel pass inside a camera update on the cleared frame target; the shapes drawn.
  int gl_pass() {
    begin_frame();
    const int n = pass();
    EXPECT_EQ(func_004d8e80(nullptr, camera_, 0), 1);
    return n;
  }
  std::vector<uint8_t> read() {
    std::vector<uint8_t> px(size_t(kW) * kH * 4, 0xEE);
    EXPECT_EQ(qzgl_readback_rgba(kW, kH, px.data()), 0);
    return px;
  }
  QzglStateSnapshot states_{};
  std::unique_ptr<KeptEngineWords> kept_;
};

TEST_F(MaestroFadeGl, TheFadeInAnimationDrawsItsSquareWhereItsCuePlacesItAndEnds) {
  file("camp/fade/if_lr_0a.anm", text_of(square_anm()));
  file("camp/fade/if_lr_0b.anm", text_of(square_anm()));
  ASSERT_NE(kwlnRootCreateEtcDrawTask(), nullptr);
  ASSERT_EQ(H_Fade_FadeOut(), 1);
  for (int k = 0; k < 20 && !H_Fade_IsHolding(); ++k) gl_pass();
  ASSERT_EQ(H_Fade_IsHolding(), 1);
  ASSERT_EQ(H_Fade_FadeIn(), 1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(gl_pass(), 0);
  KwlnTask* in = maestro_task();
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(work(in)->state, kMaestroPlaying);
  for (int frame = 1; frame <= 9; ++frame) {
    begin_frame();
    EXPECT_EQ(pass(), 1) << frame;
    if (frame != 5) {
      EXPECT_EQ(func_004d8e80(nullptr, camera_, 0), 1);
      continue;
    }
    const std::vector<uint8_t> px = read();
    EXPECT_TRUE(put_test_png("maestro-fade-in-frame5.png", px.data(), kW, kH));
    // The square of cue 1 (60 x 60 at (300, 448 - 250 - 60) from the top left), red inside.
    auto at = [&](int x, int y) { return &px[(size_t(y) * kW + x) * 4]; };
    const int left = int(kAt[1][0]), top = int(448 - (kAt[1][1] + 448) - kSide);
    int inside = 0, outside = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint8_t* p = at(x, y);
        const bool lit = p[0] > 200 && p[1] < 40 && p[2] < 40;
        const bool in_box = x >= left + 2 && x < left + int(kSide) - 2 && y >= top + 2 && y < top + int(kSide) - 2;
        const bool near_box = x >= left - 2 && x < left + int(kSide) + 2 && y >= top - 2 && y < top + int(kSide) + 2;
        if (in_box && lit) ++inside;
        if (!near_box && (p[0] | p[1] | p[2])) ++outside;
      }
    EXPECT_EQ(inside, (int(kSide) - 4) * (int(kSide) - 4));
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(func_004d8e80(nullptr, camera_, 0), 1);
  }
  EXPECT_EQ(kwlnTaskGetState(in), int(kKwlnTaskEnding));
  gl_pass();
  EXPECT_EQ(maestro_task(), nullptr) << "the task is gone after its last frame";
  EXPECT_EQ(H_Fade_Work()->active, 0u);
}

}  // namespace
}  // namespace anim2dtest
