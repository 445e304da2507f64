// Video settings applied to the running window and frame target (with roll-back), and the
// renderer's settings rows, on real GL through SDL's offscreen driver.
#include "platform/gl/video_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "case_in_child.h"
#include "gl_test_env.h"
#include "platform/gl/context.h"
#include "platform/gl/frame_target.h"
#include "platform/pad/pad_hooks.h"
#include "platform/sdl/sdl.h"
#include "platform/settings/settings.h"
#include "platform/settings/video.h"
#include "temp_dir.h"

namespace {

std::vector<std::string> gWindowCalls;
bool gRefuseFullscreen = false;
bool gFullscreen = false;

bool rec_is_fullscreen(SDL_Window*) { return gFullscreen; }
int rec_set_fullscreen(SDL_Window*, bool on) {
  gWindowCalls.push_back(on ? "fullscreen" : "windowed");
  if (gRefuseFullscreen) return -1;
  gFullscreen = on;
  return 0;
}
void rec_size(SDL_Window*, int* w, int* h) {
  *w = 640;
  *h = 448;
}
int rec_set_size(SDL_Window*, int w, int h) {
  gWindowCalls.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
  return 0;
}
void rec_set_resizable(SDL_Window*, bool on) { gWindowCalls.push_back(on ? "resizable" : "fixed"); }

const std::vector<std::pair<std::string, std::string>> kOffscreen = {{"QZPC_OFFSCREEN", "1"},
                                                                     {"SDL_VIDEODRIVER", "offscreen"}};
const std::vector<std::string> kNoDisplay = {"DISPLAY", "QZPC_PRESENT", "QZPC_PRESENT_FIT"};

class VideoRows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test_open_context());
    saved_ = qzgl_window_services();
    gWindowCalls.clear();
    gRefuseFullscreen = gFullscreen = false;
  }
  void TearDown() override {
    qzgl_window_services() = saved_;
    unsetenv("QZPC_CONFIG");
    qzcfg_clear();
    qzcfg_parse_text("");
    EXPECT_EQ(applySettings(qzcfg_video(), nullptr), 0) << "back to the console frame";
    qz_sdl_window_set_size(qzpc_pad_sdl_window(), 640, 448);
  }
  // A settings file holding `text`, loaded as the process's settings.
  void settings(const std::string& text) {
    path_ = dir_.write("vantrel.ini", text);
    setenv("QZPC_CONFIG", path_.c_str(), 1);
    qzcfg_clear();
    qzcfg_load();
  }
  static void stand_ins() {
    qzgl_window_services() =
        QzglWindowServices{rec_is_fullscreen, rec_set_fullscreen, rec_size, rec_set_size, rec_set_resizable};
  }
  static std::string shown(void (*format)(char*, size_t)) {
    char out[64] = "";
    format(out, sizeof out);
    return out;
  }
  static std::pair<uint32_t, uint32_t> target() {
    uint32_t w = 0, h = 0;
    qzgl_readback_pixel_size(&w, &h);
    return {w, h};
  }
  TempDir dir_;
  std::string path_;
  QzglWindowServices saved_;
};

// The frame target's sizes of the offscreen road, where native is the window's every pixel (a
// window on a display fits the console's shape into it): the binary's offscreen entries, or a
// child of a run on a display.
TEST_F(VideoRows, ResolutionRowCyclesAppliesAndSaves) {
  if (!case_runs_here(kOffscreen, kNoDisplay)) return;
  settings("[video]\nresolution = scale:4\n");
  EXPECT_EQ(shown(resolutionFormat), "4x");
  struct Step {
    int direction;
    const char* value;
    const char* label;
  } steps[] = {{1, "native", "Match window"}, {0, "native:3", "Up to 3x"}, {-1, "native", "Match window"},
               {-1, "scale:4", "4x"},         {-1, "scale:3", "3x"},       {1, "scale:4", "4x"}};
  int W = 0, H = 0;
  ASSERT_TRUE(qz_sdl_drawable_size(qzpc_pad_sdl_window(), &W, &H));
  for (const Step& s : steps) {
    resolutionAdjust(s.direction);
    EXPECT_STREQ(qzcfg_get("video.resolution"), s.value);
    EXPECT_EQ(read_file(path_).find(std::string("resolution = ") + s.value) != std::string::npos, true) << s.value;
    char value[48];
    resolutionValue(value);
    EXPECT_STREQ(value, s.value);
    EXPECT_EQ(shown(resolutionFormat), s.label);
    // The frame target follows: scale N is N times the console frame, native the window.
    const std::string v = s.value;
    const auto want = v.rfind("scale:", 0) == 0 ? std::make_pair(uint32_t(640 * (v[6] - '0')), uint32_t(448 * (v[6] - '0')))
                                                : std::make_pair(uint32_t(W), uint32_t(H));
    EXPECT_EQ(target(), want) << s.value;
    EXPECT_EQ(qzgl_context_present_blit(), 1) << "these sizes are fitted into the window";
  }
}

TEST_F(VideoRows, OtherValuesAreShownAsTheyAreAndStepToTheFirstChoice) {
  struct Case {
    const char* value;
    const char* label;
  } cases[] = {{"1280x960", "1280x960"}, {"native:5", "Up to 5x"}, {"scale:7", "7x"}};
  for (const Case& c : cases) {
    for (int direction : {1, -1}) {
      settings(std::string("[video]\nresolution = ") + c.value + "\n");
      EXPECT_EQ(shown(resolutionFormat), c.label);
      resolutionAdjust(direction);
      EXPECT_STREQ(qzcfg_get("video.resolution"), "native:3") << c.value << " " << direction;
    }
  }
}

TEST_F(VideoRows, PictureShapeAndMovieFitCycleAndSave) {
  settings("");
  EXPECT_EQ(shown(aspectFormat), "4:3");
  EXPECT_EQ(shown(movieFitFormat), "Bars");
  const char* const aspects[] = {"16:9", "Auto", "4:3"};
  for (const char* a : aspects) {
    aspectAdjust(1);
    EXPECT_EQ(shown(aspectFormat), a);
  }
  aspectAdjust(-1);
  EXPECT_STREQ(qzcfg_get("video.aspect"), "auto");
  movieFitAdjust(-1);
  EXPECT_STREQ(qzcfg_get("video.movie_fit"), "stretch");
  EXPECT_EQ(shown(movieFitFormat), "Stretch");
  movieFitAdjust(0);
  EXPECT_EQ(shown(movieFitFormat), "Bars");
  movieFitAdjust(1);
  EXPECT_EQ(shown(movieFitFormat), "Zoom");
  // Without a settings file nothing can be saved: the rows say so.
  setenv("QZPC_CONFIG", (dir_ / "missing/vantrel.ini").c_str(), 1);
  qzcfg_clear();
  qzcfg_load();
  testing::internal::CaptureStderr();
  aspectAdjust(1);
  movieFitAdjust(1);
  resolutionAdjust(1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzpc settings: Could not save aspect setting\n"
            "qzpc settings: Could not save movie fit setting\n"
            "qzpc settings: Resolution unchanged: could not apply or save\n");
  EXPECT_EQ(target(), std::make_pair(640u, 448u)) << "the target that could not be saved was rolled back";
}

TEST_F(VideoRows, RefusedFullScreenAndFailedSaveRollBack) {
  settings("");
  stand_ins();
  VideoSettings v = *qzcfg_video();
  v.fullscreen = 1;
  v.scale = 2;
  v.present = 1;
  gRefuseFullscreen = true;
  EXPECT_EQ(applySettings(&v, "scale:2"), -1);
  EXPECT_EQ(gWindowCalls, std::vector<std::string>{"fullscreen"});
  EXPECT_EQ(target(), std::make_pair(640u, 448u));
  EXPECT_EQ(qzcfg_get("video.resolution"), nullptr);
  // Accepted, but the value cannot be saved: full screen is left again and the target kept.
  setenv("QZPC_CONFIG", (dir_ / "missing/vantrel.ini").c_str(), 1);
  qzcfg_clear();
  qzcfg_load();
  gWindowCalls.clear();
  gRefuseFullscreen = false;
  EXPECT_EQ(applySettings(&v, "scale:2"), -1);
  EXPECT_EQ(gWindowCalls, (std::vector<std::string>{"fullscreen", "windowed"}));
  EXPECT_EQ(target(), std::make_pair(640u, 448u));
  // A windowed size change is put back the same way.
  gWindowCalls.clear();
  v.fullscreen = 0;
  v.window_width = 800;
  v.window_height = 600;
  EXPECT_EQ(applySettings(&v, "scale:2"), -1);
  EXPECT_EQ(gWindowCalls, (std::vector<std::string>{"size 800x600", "size 640x448"}));
  // Without a value to save the same record applies.
  gWindowCalls.clear();
  EXPECT_EQ(applySettings(&v, nullptr), 0);
  EXPECT_EQ(gWindowCalls, (std::vector<std::string>{"size 800x600", "resizable"}));
  EXPECT_EQ(target(), std::make_pair(1280u, 896u));
}

// Offscreen, where a size or full screen asked of the window is its size at once: the binary's
// offscreen entries, or a child of a run on a display.
TEST_F(VideoRows, TheWindowFollowsThroughTheLayer) {
  if (!case_runs_here(kOffscreen, kNoDisplay)) return;
  settings("");
  SDL_Window* window = qzpc_pad_sdl_window();
  VideoSettings v = *qzcfg_video();
  v.window_width = 800;
  v.window_height = 600;
  v.resolution_mode = 1;  // native: the window's pixels
  v.present = 1;
  ASSERT_EQ(applySettings(&v, nullptr), 0);
  int w = 0, h = 0;
  ASSERT_TRUE(qz_sdl_drawable_size(window, &w, &h));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(target(), std::make_pair(800u, 600u));
  EXPECT_FALSE(qz_sdl_window_fullscreen(window));
  v.fullscreen = 1;
  ASSERT_EQ(applySettings(&v, nullptr), 0);
  EXPECT_TRUE(qz_sdl_window_fullscreen(window));
  ASSERT_TRUE(qz_sdl_drawable_size(window, &w, &h));
  EXPECT_EQ(target(), std::make_pair(uint32_t(w), uint32_t(h)));
  v.fullscreen = 0;
  ASSERT_EQ(applySettings(&v, nullptr), 0);
  EXPECT_FALSE(qz_sdl_window_fullscreen(window));
}

}  // namespace
