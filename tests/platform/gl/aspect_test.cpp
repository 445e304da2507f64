// The widescreen aspect factor and the widening of perspective cameras during their updates.
#include "platform/gl/aspect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "case_in_child.h"
#include "own_x_server.h"
#include "platform/gl/context.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/guest_memory.h"
#include "platform/sdl/sdl.h"
#include "platform/sdl/window.h"
#include "platform/settings/jq_platform.h"
#include "platform/settings/settings.h"
#include "platform/settings/video.h"
#include "sg/sg.h"
#include "sg/sg_frame.h"
#include "temp_dir.h"

extern int sAspectMode;

namespace {

constexpr GuestAddress kCamera = 0x1200000;
constexpr GuestAddress kFrame = 0x1201000;
constexpr GuestAddress kRaster = 0x1202000;

struct Camera {
  uint8_t* r() { return static_cast<uint8_t*>(qz_g2h(kCamera)); }
  float f(uint32_t off) {
    float v;
    std::memcpy(&v, r() + off, 4);
    return v;
  }
  void set(uint32_t off, uint32_t v) { std::memcpy(r() + off, &v, 4); }
  void setf(uint32_t off, float v) { std::memcpy(r() + off, &v, 4); }
};

// A perspective camera with a frame, its view window 1 x 0.75.
void plant_camera(Camera& cam) {
  std::memset(qz_g2h(kCamera), 0, 0x3000);
  sg_link_init(kSgDirtyFrameList);
  auto* frame = qz_guest_ptr<SgFrame>(kFrame);
  frame->root = kFrame;
  cam.set(20, 1);  // perspective
  cam.set(kSgObjectFrame, kFrame);
  cam.setf(104, 1.0f);
  cam.setf(112, 1.0f);
  cam.setf(108, 0.75f);
}

class Aspect : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    ASSERT_EQ(jqws_active(), 0) << "the game's own widescreen mode is off without settings";
    plant_camera(cam);
  }
  void TearDown() override { qzgl_aspect_set(1.0f); }
  static uint8_t frame_flags() { return qz_guest_ptr<SgFrame>(kFrame)->privateFlags; }
  static void clear_frame_flags() {
    qz_guest_ptr<SgFrame>(kFrame)->privateFlags = 0;
    sg_link_init(kSgDirtyFrameList);
  }
  Camera cam;
};

TEST_F(Aspect, FactorSetsTheNativeWidth) {
  struct {
    float factor;
    uint32_t width;
    int32_t result;
  } cases[] = {{1.2f, 768, 768}, {4.0f / 3.0f, 853, 853}, {1.0f, 640, 640}, {0.0001f, 1, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(qzgl_aspect_set(c.factor), c.result) << c.factor;
    EXPECT_EQ(qzgl_aspect_native_width, c.width) << c.factor;
    EXPECT_EQ(qzgl_aspect_width, c.factor);
  }
}

TEST_F(Aspect, UpdateAspectFollowsTheSetting) {
  const int saved = sAspectMode;
  sAspectMode = 1;
  updateAspect(nullptr);
  EXPECT_EQ(qzgl_aspect_width, 4.0f / 3.0f);
  sAspectMode = 2;  // auto without a window: unchanged
  updateAspect(nullptr);
  EXPECT_EQ(qzgl_aspect_width, 4.0f / 3.0f);
  sAspectMode = 0;
  updateAspect(nullptr);
  EXPECT_EQ(qzgl_aspect_width, 1.0f);
  EXPECT_EQ(qzgl_aspect_native_width, 640u);
  sAspectMode = saved;
}

TEST_F(Aspect, PerspectiveCameraIsWidenedDuringItsUpdate) {
  qzgl_aspect_set(1.2f);
  qzgl_aspect_camera_begin(cam.r());
  EXPECT_EQ(cam.f(104), 1.2f);
  EXPECT_EQ(cam.f(112), 1.0f / 1.2f);
  EXPECT_EQ(cam.f(108), 0.75f);  // the height stays
  EXPECT_EQ(frame_flags(), 0x0F);  // the frame was marked for its frustum
  EXPECT_EQ(qzgl_camera_retail_view_x(cam.r()), 1.0f);
  EXPECT_EQ(qzgl_camera_wide_scale(cam.r()), 1.2f);
  clear_frame_flags();
  qzgl_aspect_camera_end(cam.r());
  EXPECT_EQ(cam.f(104), 1.0f);
  EXPECT_EQ(cam.f(112), 1.0f);
  EXPECT_EQ(frame_flags(), 0x0F);
  EXPECT_EQ(qzgl_camera_retail_view_x(cam.r()), 1.0f);
}

TEST_F(Aspect, TextureAndParallelCamerasAndTheFactorOneAreLeftAlone) {
  qzgl_aspect_set(1.2f);
  cam.set(kSgCameraRaster, kRaster);
  *static_cast<uint8_t*>(qz_g2h(kRaster + 32)) = 5;  // a camera-texture raster
  qzgl_aspect_camera_begin(cam.r());
  EXPECT_EQ(cam.f(104), 1.0f);
  EXPECT_EQ(frame_flags(), 0);
  EXPECT_EQ(qzgl_camera_wide_scale(cam.r()), 1.0f);
  qzgl_aspect_camera_end(cam.r());
  cam.set(kSgCameraRaster, 0);
  cam.set(20, 2);  // parallel
  qzgl_aspect_camera_begin(cam.r());
  EXPECT_EQ(cam.f(104), 1.0f);
  qzgl_aspect_camera_end(cam.r());
  cam.set(20, 1);
  qzgl_aspect_set(1.0f);
  qzgl_aspect_camera_begin(cam.r());
  EXPECT_EQ(cam.f(104), 1.0f);
  qzgl_aspect_camera_end(cam.r());  // no stack in use: balanced by definition
  EXPECT_EQ(qzgl_camera_wide_scale(nullptr), 1.0f);
}

TEST_F(Aspect, EightNestedUpdatesAndNoMore) {
  qzgl_aspect_set(1.2f);
  for (int i = 0; i < 8; ++i) qzgl_aspect_camera_begin(cam.r());
  EXPECT_DEATH(qzgl_aspect_camera_begin(cam.r()), "qzgl: widescreen camera nesting exceeds device stack\n");
  for (int i = 0; i < 8; ++i) qzgl_aspect_camera_end(cam.r());
  EXPECT_EQ(cam.f(104), 1.0f);  // widened eight times over, restored in reverse
  EXPECT_DEATH(qzgl_aspect_camera_end(cam.r()), "qzgl: unbalanced widescreen camera update\n");
}

// Aspect auto as a player has it: a settings file with aspect = auto and a window size, the
// renderer's context opened on an X server of the test's own, so that the factor comes from the
// size the server gave the program's window. A 16:10 window gives 1.2 (native width 768) and
// cameras widened by it, 5:4 narrows them by 0.9375, and a 16:9 window leaves the widening to the
// game's own widescreen (factor 4/3, cameras untouched). Each window in a process of its own:
// the widescreen decision is made once a process.
TEST(AspectWindow, AutoTakesTheFactorFromTheSizeOfTheProgramsWindow) {
  struct Case {
    int width, height;
    float factor;
    uint32_t native;
    int gameWidescreen;
    float widened;  // a view window 1 wide during a camera update
  };
  static const Case cases[] = {
      {1680, 1050, 1.2f, 768, 0, 1.2f},
      {1280, 1024, 0.9375f, 600, 0, 0.9375f},
      {1920, 1080, 4.0f / 3.0f, 853, 1, 1.0f},
  };
  if (const char* child = std::getenv("VANTREL_ASPECT_WINDOW")) {
    const Case& c = cases[std::atoi(child)];
    // The player's settings file, read as a run reads it at its start (the test environment had
    // the process start from empty settings), before anything asks for the widescreen decision.
    qzcfg_clear();
    ASSERT_EQ(qzcfg_video()->aspect, 2) << qzcfg_path();
    ASSERT_EQ(qz_guest_init(), 0);
    Camera cam;
    plant_camera(cam);
    ASSERT_EQ(qzgl_context_open(), 0);
    int w = 0, h = 0;
    ASSERT_TRUE(qz_sdl_drawable_size(qzpc_pad_sdl_window(), &w, &h));
    ASSERT_EQ(w, c.width);
    ASSERT_EQ(h, c.height);
    EXPECT_EQ(sAspectMode, 2);
    EXPECT_FLOAT_EQ(qzgl_aspect_width, c.factor);
    EXPECT_EQ(qzgl_aspect_native_width, c.native);
    EXPECT_EQ(jqws_active(), c.gameWidescreen);
    qzgl_aspect_camera_begin(cam.r());
    EXPECT_FLOAT_EQ(cam.f(104), c.widened);
    EXPECT_EQ(cam.f(108), 0.75f);
    qzgl_aspect_camera_end(cam.r());
    EXPECT_EQ(cam.f(104), 1.0f);
    qzgl_context_close();
    qzgl_aspect_set(1.0f);
    return;
  }
  OwnXServer server("1920x1200x24");
  ASSERT_TRUE(server.ok()) << server.why();
  TempDir dir;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string settings = dir.write("vantrel" + std::to_string(i) + ".ini",
                                           "[video]\nwidth = " + std::to_string(c.width) + "\nheight = " +
                                               std::to_string(c.height) + "\naspect = auto\n");
    case_runs_here({{"VANTREL_ASPECT_WINDOW", std::to_string(i)},
                    {"DISPLAY", server.display()},
                    {"QZPC_CONFIG", settings},
                    {"LIBGL_ALWAYS_SOFTWARE", "1"},
                    {"QZPC_CI_GL_MODE", "software-reference"},
                    // Empty: the test environment's own choices for a display stay out, and the
                    // settings file's defaults hold.
                    {"QZPC_PRESENT", ""},
                    {"QZPC_PRESENT_FIT", ""}},
                   {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "QZPC_OFFSCREEN", "QZPC_GL_API", "QZPC_ASPECT"});
  }
}

}  // namespace
