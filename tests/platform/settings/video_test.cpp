/*
 * Derives the video record from settings text and environment variables and compares it field by
 * field, together with the complaints printed on standard error. The store is global to the
 * process, so use_settings clears the variables and the store before it parses a text, and the
 * fixture clears both again afterwards. Parsing comes last because the record is derived from the
 * store and the environment together. The widescreen decision cannot be taken back within a
 * process, so those tests run their checks in freshly started ones and report through the exit
 * code.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fresh_process.h"
#include "platform/settings/jq_platform.h"
#include "platform/settings/settings.h"
#include "platform/settings/video.h"
#include "temp_dir.h"

namespace {

// A variable that overrides a video setting or changes the kind of run belongs in this list; one
// left out could leak from the shell or from one test into the next.
const char* const kVariables[] = {
    "SDL_AUDIODRIVER",  "SDL_VIDEODRIVER",   "QZPC_CONFIG",        "QZPC_SETTINGS_TEST",
    "TARVIX_DATA",      "QZPC_FULLSCREEN",   "QZPC_WINDOW_W",      "QZPC_WINDOW_H",
    "QZPC_VSYNC",       "QZPC_RESOLUTION",   "QZPC_PRESENT_FIT",   "QZPC_PRESENT",
    "QZPC_CUTSCENE_FOV", "QZPC_ASPECT",      "QZPC_MOVIE_FIT",     "QZPC_DYNRES",
    "QZPC_FEEDBACK",    "QZPC_TURBO",        "QZPC_HIDDEN_WINDOW", "QZPC_VIRTUAL_CLOCK",
};

// A settings store holding `ini`, on a run that is not a player run unless `player`.
void use_settings(const std::string& ini, bool player = false) {
  for (const char* v : kVariables) unsetenv(v);
  // The dummy audio driver marks the run as no player run, which changes defaults such as the
  // missing resolution.
  if (!player) setenv("SDL_AUDIODRIVER", "dummy", 1);
  qzcfg_clear();
  qzcfg_parse_text(ini.c_str());
}

class Video : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* v : kVariables) unsetenv(v);
    qzcfg_clear();
  }
};

TEST_F(Video, ResolutionTexts) {
  struct Case {
    const char* text;
    int scale, mode, limit, width, height;
    bool complaint;
  };
  // The mode is 0 for a scale, 1 for native and 2 for a fixed size. A refused text gives scale 1
  // in mode 0 plus a complaint. Limits run from 1 to 8 and sides from 1 to 16384, without leading
  // zeros. A note after the size needs white space before its "#" or ";", so "1920x1080#" is
  // refused.
  const Case cases[] = {
      {"native", 1, 1, 0, 0, 0, false},
      {"native:3", 1, 1, 3, 0, 0, false},
      {"native:8 ", 1, 1, 8, 0, 0, false},
      {"native:9", 1, 0, 0, 0, 0, true},
      {"native:", 1, 0, 0, 0, 0, true},
      {"native:33", 1, 0, 0, 0, 0, true},
      {"scale:4", 4, 0, 0, 0, 0, false},
      {"scale:0", 1, 0, 0, 0, 0, true},
      {"scale:12", 1, 0, 0, 0, 0, true},
      {"1920x1080", 1, 2, 0, 1920, 1080, false},
      {"1920X1080 # note", 1, 2, 0, 1920, 1080, false},
      {"1920x1080\t;note", 1, 2, 0, 1920, 1080, false},
      {"16384x1", 1, 2, 0, 16384, 1, false},
      {"16385x100", 1, 0, 0, 0, 0, true},
      {"0x1080", 1, 0, 0, 0, 0, true},
      {"01920x1080", 1, 0, 0, 0, 0, true},
      {"1920x1080 px", 1, 0, 0, 0, 0, true},
      {"1920x1080#", 1, 0, 0, 0, 0, true},
      {"Native", 1, 0, 0, 0, 0, true},
  };
  use_settings("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VideoSettings v{};
    ::testing::internal::CaptureStderr();
    qzcfg_video_preview_resolution(c.text, &v);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(v.scale, c.scale);
    EXPECT_EQ(v.resolution_mode, c.mode);
    EXPECT_EQ(v.native_limit, c.limit);
    EXPECT_EQ(v.fixed_width, c.width);
    EXPECT_EQ(v.fixed_height, c.height);
    // The complaint quotes the text as it was given, and an accepted text must print nothing at
    // all.
    if (c.complaint) {
      EXPECT_EQ(err, std::string("qzpc: invalid video.resolution '") + c.text +
                         "': expected native, native:1..8, WxH (1..16384), or scale:1..8; "
                         "using scale:1\n");
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

TEST_F(Video, MissingResolutionDependsOnThePlayerRun) {
  use_settings("", /*player=*/false);
  VideoSettings v = *qzcfg_video();
  EXPECT_EQ(v.resolution_mode, 0);
  EXPECT_EQ(v.scale, 1);
  // A key with an empty value counts as missing. On a player run the default is then native with a
  // limit of 3, where a testing run gets scale 1.
  use_settings("[video]\nresolution =\n", /*player=*/true);
  v = *qzcfg_video();
  EXPECT_EQ(v.resolution_mode, 1);
  EXPECT_EQ(v.native_limit, 3);
}

TEST_F(Video, PreviewTakesTheEnvironmentsResolutionFirst) {
  use_settings("[video]\nresolution = scale:2\n");
  VideoSettings v{};
  qzcfg_video_preview_resolution("scale:5", &v);
  EXPECT_EQ(v.scale, 5);
  EXPECT_EQ(qzcfg_video()->scale, 2) << "the process's record is not touched";
  // The variable wins over the text being previewed, just as it would win over the saved setting,
  // so the preview shows what would really be used.
  setenv("QZPC_RESOLUTION", "scale:7", 1);
  qzcfg_video_preview_resolution("scale:5", &v);
  EXPECT_EQ(v.scale, 7);
}

TEST_F(Video, KeyByKey) {
  struct Case {
    const char* ini;
    // A pointer to a member lets one loop check a different field in each case.
    int VideoSettings::*field;
    int expected;
  };
  // Numbers are clamped: a width of 100 becomes 160 and a height of 50 becomes 112, while "1024px"
  // counts by its leading digits and a word gives the default. Case matters for some keys and not
  // for others: "vsync = OFF" works, "aspect = AUTO" falls back to 0. Dynamic resolution needs a
  // scale above 1, so scale:1 and native switch it off.
  const Case cases[] = {
      {"", &VideoSettings::window_width, 640},
      {"", &VideoSettings::window_height, 448},
      {"width = 100", &VideoSettings::window_width, 160},
      {"width = wide", &VideoSettings::window_width, 640},
      {"width = 99999999999", &VideoSettings::window_width, 16384},
      {"width = 1024px", &VideoSettings::window_width, 1024},
      {"height = 50", &VideoSettings::window_height, 112},
      {"fullscreen = yes", &VideoSettings::fullscreen, 1},
      {"fullscreen = maybe", &VideoSettings::fullscreen, 0},
      {"", &VideoSettings::vsync, 2},
      {"vsync = OFF", &VideoSettings::vsync, 0},
      {"vsync = yes", &VideoSettings::vsync, 1},
      {"vsync = maybe", &VideoSettings::vsync, 2},
      {"vsync = Auto", &VideoSettings::vsync, 2},
      {"aspect = 16:9", &VideoSettings::aspect, 1},
      {"aspect = auto", &VideoSettings::aspect, 2},
      {"aspect = AUTO", &VideoSettings::aspect, 0},
      {"movie_fit = zoom", &VideoSettings::movie_fit, 1},
      {"movie_fit = stretch", &VideoSettings::movie_fit, 2},
      {"movie_fit = other", &VideoSettings::movie_fit, 0},
      {"cutscene_fov = wide", &VideoSettings::narrow_scene_fov, 0},
      {"cutscene_fov = Wide", &VideoSettings::narrow_scene_fov, 1},
      {"feedback = FULL", &VideoSettings::feedback_native, 0},
      {"feedback = grid", &VideoSettings::feedback_native, 1},
      {"fit = 4:3", &VideoSettings::fit, 1},
      {"fit = integer", &VideoSettings::fit, 2},
      {"fit = other", &VideoSettings::fit, 0},
      {"dynamic = on\nresolution = scale:2", &VideoSettings::dynamic, 1},
      {"dynamic = on\nresolution = scale:1\nwidth = 800", &VideoSettings::dynamic, 0},
      {"dynamic = on\nresolution = native", &VideoSettings::dynamic, 0},
      {"dynamic = off\nresolution = scale:3", &VideoSettings::dynamic, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    use_settings(std::string("[video]\n") + c.ini + "\n");
    ::testing::internal::CaptureStderr();
    // Some of these values may print a complaint; it is captured and dropped, since this test is
    // about the values.
    const VideoSettings v = *qzcfg_video();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(v.*c.field, c.expected);
  }
}

TEST_F(Video, EnvironmentOverridesApply) {
  use_settings("[video]\nwidth = 800\naspect = 4:3\n");
  // The record may already have been derived, so changing the variables needs the second parse to
  // take effect.
  setenv("QZPC_WINDOW_W", "1024", 1);
  setenv("QZPC_ASPECT", "16:9", 1);
  qzcfg_parse_text("[video]\nwidth = 800\naspect = 4:3\n");  // the record is derived again
  EXPECT_EQ(qzcfg_video()->window_width, 1024);
  EXPECT_EQ(qzcfg_video()->aspect, 1);
}

TEST_F(Video, Present) {
  struct Case {
    const char* ini;
    int present;
    bool complaint;
    int width, height, fullscreen;  // after the decision
  };
  // Direct drawing survives only at scale 1 in a 640x448 window, not fullscreen and not 16:9;
  // otherwise present becomes 1 with a complaint. The window and fullscreen values stay as asked.
  // Without a request for direct, the same fallback happens silently, as for a width of 800, and
  // the unknown "Blit" acts like auto.
  const Case cases[] = {
      {"present = direct\nwidth = 1280\nheight = 960", 1, true, 1280, 960, 0},
      {"present = direct\nresolution = scale:1", 0, false, 640, 448, 0},
      {"present = direct\nresolution = scale:1\naspect = 16:9", 1, true, 640, 448, 0},
      {"present = direct\nresolution = scale:1\nfullscreen = 1", 1, true, 640, 448, 1},
      {"present = direct\nresolution = scale:2", 1, true, 640, 448, 0},
      {"present = auto\nresolution = scale:1", 0, false, 640, 448, 0},
      {"resolution = scale:1", 0, false, 640, 448, 0},
      {"width = 800", 1, false, 800, 448, 0},
      {"present = blit\nresolution = scale:1", 1, false, 640, 448, 0},
      {"present = Blit\nresolution = scale:1", 0, false, 640, 448, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    use_settings(std::string("[video]\n") + c.ini + "\n");
    ::testing::internal::CaptureStderr();
    const VideoSettings v = *qzcfg_video();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(v.present, c.present);
    EXPECT_EQ(v.window_width, c.width);
    EXPECT_EQ(v.window_height, c.height);
    EXPECT_EQ(v.fullscreen, c.fullscreen);
    if (c.complaint) {
      char expected[200];
      snprintf(expected, sizeof expected,
               "qzpc: video.present = direct cannot do scale %d / fullscreen / a %dx%d window: "
               "drawing offscreen and fitting instead\n",
               v.scale, c.width, c.height);
      EXPECT_EQ(err, expected);
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

TEST_F(Video, ASettingsWriteIsSeenByTheNextRecord) {
  TempDir dir;
  const std::string path = dir.write("vantrel.ini", "[video]\nfit = 4:3\n");
  for (const char* v : kVariables) unsetenv(v);
  setenv("QZPC_CONFIG", path.c_str(), 1);
  qzcfg_clear();
  qzcfg_load();
  EXPECT_EQ(qzcfg_video()->fit, 1);
  // Writing one key must make the earlier record stale without a new load.
  ASSERT_EQ(qzcfg_set_str("video.fit", "integer"), 0);
  EXPECT_EQ(qzcfg_video()->fit, 2);
}

TEST(CapNative, LowersToTheLimit) {
  struct Case {
    int n, frame, w, h, want_w, want_h;
  };
  // The limit is n times the frame width by n times 448, and each side is lowered by itself. For n
  // = 3 and a width of 640 that is 1920x1344, so 3840x2160 loses on both sides. With 512 the limit
  // is 1536x1344 and 1000x1000 stays. Zero or a negative n means no limit.
  const Case cases[] = {
      {0, 640, 5000, 5000, 5000, 5000},  {-1, 640, 5000, 5000, 5000, 5000},
      {3, 640, 3840, 2160, 1920, 1344},  {3, 512, 1000, 1000, 1000, 1000},
      {1, 512, 1920, 1080, 512, 448},
  };
  for (const Case& c : cases) {
    int w = c.w, h = c.h;
    qzcfg_cap_native(c.n, c.frame, &w, &h);
    EXPECT_EQ(w, c.want_w) << c.n;
    EXPECT_EQ(h, c.want_h) << c.n;
  }
}

// The widescreen decision is made once per process: each case runs in a freshly started binary.
void in_fresh_process(const char* aspect, const char* fov, void (*body)()) {
  FreshProcess fresh;
  // The variables are set after use_settings, which would clear them, and before the body, which
  // triggers the decision. Reaching the end gives exit code 0.
  EXPECT_EXIT(
      {
        use_settings("");
        if (aspect) setenv("QZPC_ASPECT", aspect, 1);
        if (fov) setenv("QZPC_CUTSCENE_FOV", fov, 1);
        body();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Widescreen, FixedAspectsDecideAtOnce) {
  in_fresh_process("16:9", nullptr, [] {
    // A fixed aspect counts before a window shape has been reported.
    CHILD_CHECK(jqws_active() == 1);
    jqws_decide_auto(1280, 800);
    CHILD_CHECK(jqws_active() == 1);
  });
  in_fresh_process("4:3", nullptr, [] {
    jqws_decide_auto(1280, 720);  // a fixed 4:3 is not overruled by the window's shape
    CHILD_CHECK(jqws_active() == 0);
  });
}

TEST(Widescreen, AutoWaitsForTheFirstWindowShape) {
  struct Case {
    int w, h;
    int active;
  };
  // 1366x768 is not exactly 16:9 but near enough to count. 1280x800 is too narrow and 2560x1080
  // too wide, so a wider window alone does not switch widescreen on.
  static const Case cases[] = {{1280, 720, 1}, {1366, 768, 1}, {1280, 800, 0}, {2560, 1080, 0}};
  // The body is a plain function pointer, so its lambda cannot capture; the index and the cases
  // are static to be reachable from it.
  static int index;
  for (index = 0; index < int(std::size(cases)); ++index) {
    SCOPED_TRACE(index);
    in_fresh_process("auto", nullptr, [] {
      const Case& c = cases[index];
      CHILD_CHECK(jqws_active() == 0);
      // A shape with a zero side must be ignored. If either of these calls settled the matter, the
      // real size that follows would come too late.
      jqws_decide_auto(c.w, 0);
      jqws_decide_auto(0, c.h);
      jqws_decide_auto(c.w, c.h);
      CHILD_CHECK(jqws_active() == c.active);
      // The second shape argues for the opposite answer, 1280x1024 against an active decision and
      // 1920x1080 against an inactive one, so a decision made anew would show.
      jqws_decide_auto(c.active ? 1280 : 1920, c.active ? 1024 : 1080);  // decided for good
      CHILD_CHECK(jqws_active() == c.active);
    });
  }
}

TEST(Widescreen, SceneFieldOfViewNarrowsInWidescreenOnly) {
  // Widescreen narrows a field of view of 60 to 47.701862 unless cutscene_fov is "wide"; in 4:3
  // the value passes through unchanged. The comparison is exact, so even a small change in the
  // arithmetic fails here.
  in_fresh_process("16:9", nullptr, [] { CHILD_CHECK(jqws_scene_fov(60.0f) == 47.701862f); });
  in_fresh_process("16:9", "wide", [] { CHILD_CHECK(jqws_scene_fov(60.0f) == 60.0f); });
  in_fresh_process("4:3", nullptr, [] { CHILD_CHECK(jqws_scene_fov(60.0f) == 60.0f); });
}

}  // namespace
