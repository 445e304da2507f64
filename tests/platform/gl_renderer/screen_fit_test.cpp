// A window larger than the display's usable area opens fitted into it: the rule on its own, and
// the program's default window (the settings template's 1280x960) on a 1366x768 screen under
// its own Xvfb, read back from the X server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game_executable.h"
#include "own_x_server.h"
#include "platform/sdl/window.h"
#include "platform/settings/settings.h"
#include "run_program.h"
#include "temp_dir.h"
#include "x11_screen.h"

namespace {

using ::testing::HasSubstr;

TEST(FitIntoDisplay, AWindowTooLargeIsShrunkKeepingItsShapeAndCentred) {
  struct Case {
    const char* what;
    int w, h, ax, ay, aw, ah;
    QzWindowFit fit;
  };
  const Case cases[] = {
      {"fits", 1280, 960, 0, 0, 1920, 1080, {0, 0, 1280, 960, false}},
      {"exactly the area", 1366, 768, 0, 0, 1366, 768, {0, 0, 1366, 768, false}},
      {"too tall: the height decides", 1280, 960, 0, 0, 1366, 768, {171, 0, 1024, 768, true}},
      {"too wide: the width decides", 1920, 1080, 0, 0, 1280, 1024, {0, 152, 1280, 720, true}},
      {"an area below a top panel", 1280, 960, 0, 32, 1366, 736, {192, 32, 981, 736, true}},
      {"a second display's area", 2560, 1440, 1920, 0, 1280, 1024, {1920, 152, 1280, 720, true}},
      {"wider than the area only by one pixel", 1367, 600, 0, 0, 1366, 768, {0, 84, 1366, 599, true}},
      {"no area known", 1280, 960, 0, 0, 0, 0, {0, 0, 1280, 960, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QzWindowFit f = qz_window_fit(c.w, c.h, c.ax, c.ay, c.aw, c.ah);
    EXPECT_EQ(f.shrunk, c.fit.shrunk);
    EXPECT_EQ(f.width, c.fit.width);
    EXPECT_EQ(f.height, c.fit.height);
    if (f.shrunk) {
      EXPECT_EQ(f.x, c.fit.x);
      EXPECT_EQ(f.y, c.fit.y);
      EXPECT_GE(f.x, c.ax);
      EXPECT_GE(f.y, c.ay);
      EXPECT_LE(f.x + f.width, c.ax + c.aw);
      EXPECT_LE(f.y + f.height, c.ay + c.ah);
    }
  }
}

// On an X server of its own of 1366x768 (no window manager: the usable area is the whole screen),
// whatever display or driver the test process itself has.
TEST(ScreenFit, TheDefaultWindowOpensInsideA1366x768Screen) {
  OwnXServer server("1366x768x24");
  ASSERT_TRUE(server.ok()) << server.why();
  X11Screen screen(server.display());
  ASSERT_TRUE(screen.connected()) << "no connection to " << server.display();
  int sw = 0, sh = 0;
  ASSERT_TRUE(screen.screen_size(&sw, &sh));
  ASSERT_EQ(sw, 1366);
  ASSERT_EQ(sh, 768);
  TempDir dir;
  // The settings file a first player run writes; named here, so that the run stays a testing
  // run that prints to this test.
  const std::string ini = dir.write("vantrel.ini", qzcfg_template());
  const std::string iso = dir.write("disc.iso", boot_disc());
  const std::string executable = GameExecutable().boot_tables().engine_data().game_device(true).write(dir / "SLUS_000.00");
  const std::vector<std::pair<std::string, std::string>> env = {
      {"QZPC_CONFIG", ini},           {"QZPC_ISO", iso},           {"QZPC_DIAG", "0"},
      {"QZPC_TRAP_CONTINUE", "1"},    {"QZPC_VIRTUAL_CLOCK", "1"}, {"HOME", dir.path()},
      {"XDG_DATA_HOME", dir.file("config")}, {"QZPC_SAVE_DIR", dir.file("save")}, {"DISPLAY", server.display()}};
  ScreenRectangle window;
  bool found = false;
  RunLimits limits{"qzgl: window ", 120000};
  limits.at_stop = [&] { found = screen.window_rectangle("Vantrel", &window); };
  // A window on that server, as a player's run opens it: none of the test process's offscreen
  // or presenting switches.
  const RunResult r = run_program(VANTREL_EXE, {executable}, env,
                                  {"QZPC_FULLSCREEN", "QZPC_WINDOW_W", "QZPC_WINDOW_H", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY",
                                   "QZPC_OFFSCREEN", "QZPC_PRESENT", "QZPC_PRESENT_FIT", "XAUTHORITY"},
                                  limits);
  ASSERT_TRUE(found) << r.err;
  EXPECT_THAT(r.err, HasSubstr("qzpc: the window of 1280x960 is larger than the display's usable area of 1366x768: "
                               "it opens at 1024x768, centred\n"));
  EXPECT_EQ(window.width, 1024);
  EXPECT_EQ(window.height, 768);
  EXPECT_GE(window.x, 0);
  EXPECT_GE(window.y, 0);
  EXPECT_LE(window.x + window.width, 1366);
  EXPECT_LE(window.y + window.height, 768);
  EXPECT_EQ(window.x, 171) << "centred";
}

}  // namespace
