// The program on a synthetic executable whose data holds the drawing device (a driver table and a
// device record): the engine's open fills the standard functions, the game's last draw phase shows
// the camera raster through the flip, and the frame target appears in the window. Runs under its
// own Xvfb; the pictures are read from the X server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game_executable.h"
#include "gl_test_env.h"
#include "png_write.h"
#include "run_program.h"
#include "temp_dir.h"
#include "x11_screen.h"

namespace {

using ::testing::HasSubstr;

// The opening root's first request, once its parts are bound: the logo file (not on the test disc).
constexpr const char* kOpeningLogoRequest = "jqpc: cdvd: VOL:\\OPED\\OP_LOGO.BIN cannot be opened; its request fails";

std::string game_executable(const TempDir& dir, bool with_raster_create) {
  return GameExecutable()
      .boot_tables()
      .engine_data()
      .game_device(with_raster_create)
      .write(dir / "SLUS_000.00");
}

std::vector<std::pair<std::string, std::string>> game_env(const TempDir& dir, const std::string& iso) {
  return {{"QZPC_ISO", iso},
          {"QZPC_DIAG", "0"},
          {"QZPC_TRAP_CONTINUE", "1"},
          {"QZPC_VIRTUAL_CLOCK", "1"},
          {"QZPC_PRESENT", "blit"},
          {"HOME", dir.path()},
          {"XDG_DATA_HOME", dir.file("config")},
          {"QZPC_SAVE_DIR", dir.file("save")}};
}

constexpr uint8_t kRoot[3] = {200, 30, 40};
// Both frames lie where the opening shows its first logo: after the opening fade's 20 frames, in
// the 75 it is shown (frames 90 to 160 on the virtual clock).
constexpr int kPictureFrame = 120;  // the window is read once this frame is presented
constexpr int kLastFrame = 125;     // the reference verdict on this frame ends the run

struct WindowRun {
  RunResult result;
  bool taken = false;
  ScreenPicture window, corner;
};

// The program runs on a disc with the opening's archives until its present reaches kPictureFrame
// (a test window action that keeps the size marks it) and the window is read from the server; the
// program itself ends the run at kLastFrame with the verdict of comparing its frame target against
// an all-white reference.
WindowRun run_to_frame(const TempDir& dir, const char* render_thread) {
  X11Screen screen;
  WindowRun run;
  if (!screen.connected() || !screen.paint_root(kRoot[0], kRoot[1], kRoot[2])) return run;
  const std::string iso = dir.write("disc.iso", opening_disc(""));
  const std::string reference = dir.write("white.rgb", std::string(640 * 448 * 3, '\xFF'));
  std::vector<std::pair<std::string, std::string>> env = game_env(dir, iso);
  for (const auto& kv : std::vector<std::pair<std::string, std::string>>{
           {"QZPC_RENDER_THREAD", render_thread},
           {"QZPC_TEST_RESIZE", std::to_string(kPictureFrame) + ":640x448"},
           {"QZPC_CAPTURE_FRAMES", std::to_string(kLastFrame)},
           {"QZPC_CAPTURE_PNG", dir.file("frame_%u.png")},
           {"QZPC_CAPTURE_REF", reference},
           {"QZPC_CAPTURE_REF_MAX", "0"}})
    env.push_back(kv);
  RunLimits limits{"qzgl: test window action at frame " + std::to_string(kPictureFrame), 120000};
  // The root's bottom right corner, wherever the screen of the display ends (xvfb-run's own
  // default screen is 1280x1024).
  int sw = 0, sh = 0;
  if (!screen.screen_size(&sw, &sh) || sw < 640 + 8 || sh < 448 + 8) return run;
  limits.at_stop = [&] {
    run.taken = screen.window_picture("Vantrel", &run.window) && screen.root_picture(sw - 20, sh - 20, 8, 8, &run.corner);
  };
  limits.stop_signal = 0;
  run.result = run_program(VANTREL_EXE, {game_executable(dir, true)}, env, {}, limits);
  return run;
}

// The pixels of a picture that differ from `rgb`.
int differing(const ScreenPicture& p, const uint8_t* rgb) {
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* px = p.at(x, y);
      n += px[0] != rgb[0] || px[1] != rgb[1] || px[2] != rgb[2];
    }
  return n;
}

// The pixels of a picture that differ from `inside` within columns [x0, x1) and from `outside`
// elsewhere.
int differing_in_columns(const ScreenPicture& p, int x0, int x1, const uint8_t* inside, const uint8_t* outside) {
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* px = p.at(x, y);
      const uint8_t* rgb = x >= x0 && x < x1 ? inside : outside;
      n += px[0] != rgb[0] || px[1] != rgb[1] || px[2] != rgb[2];
    }
  return n;
}

// The engine starts on the game's road, so the main camera exists and the game's show-raster
// phase flips its raster. The frame is the opening's first logo: its quad covers the screen in
// white, and with the logo archive's members absent it has no raster, so the whole frame is
// white, which an empty back buffer or a frame that never reached the window cannot pass. (The
// game's clear colour cannot be planted: its word is zero-initialised data, and the opening
// sets it black.)
// The test process's own window is on the display too, as every GL case of a whole run leaves it:
// of the program's name, it is never the window read.
TEST(GameFrame, TheFlipPresentsTheFrameTargetInTheWindowWithTheRenderThreadOffAndOn) {
  ASSERT_TRUE(gl_test_open_context());
  const uint8_t white[3] = {255, 255, 255};
  std::vector<ScreenPicture> windows;
  for (const char* render_thread : {"0", "1"}) {
    SCOPED_TRACE(std::string("QZPC_RENDER_THREAD=") + render_thread);
    TempDir dir;
    const WindowRun run = run_to_frame(dir, render_thread);
    const std::string& err = run.result.err;
    ASSERT_TRUE(run.taken) << "no window to read\n" << err;
    // A person's look at the frame.
    const std::string png = std::string("game_frame_window_rt") + render_thread + ".png";
    EXPECT_TRUE(write_rgba_png(png, run.window.rgba.data(), uint32_t(run.window.width), uint32_t(run.window.height)));

    // The program ended the run itself, on the frame target's verdict, without a crash or a stop.
    EXPECT_EQ(run.result.exit_code, 0) << err;
    const std::string last = std::to_string(kLastFrame);
    EXPECT_THAT(err, HasSubstr("qzgl: frame " + last + " mean abs diff from " + dir.file("white.rgb") + " = 0.0000%\n"))
        << err;
    EXPECT_THAT(err, ::testing::Not(HasSubstr("CRASH"))) << err;
    EXPECT_THAT(err, ::testing::Not(HasSubstr("before the device data is known"))) << err;
    EXPECT_THAT(err, ::testing::Not(HasSubstr("unassigned engine standard function"))) << err;
    // The device opened on the game's road and its frames were fitted into the window.
    EXPECT_THAT(err, HasSubstr("qzgl: rendering 640x448 pixels in virtual640x448 space\n")) << err;
    EXPECT_THAT(err, HasSubstr("qzgl: window 640x448 pixels, 640x448 frame shown at ")) << err;

    // The window holds the frame target's white fitted at the console's 4:3 shape (448 rows,
    // 448 x 4 / 3 = 597 columns, centred) with black bars beside it, where the root behind it
    // shows the colour painted before the program started.
    ASSERT_EQ(run.window.width, 640);
    ASSERT_EQ(run.window.height, 448);
    const int shown = 448 * 4 / 3, left = (640 - shown) / 2;
    EXPECT_THAT(err, HasSubstr("qzgl: window 640x448 pixels, 640x448 frame shown at " + std::to_string(left) +
                               ",0 size " + std::to_string(shown) + "x448\n"))
        << err;
    const uint8_t black[3] = {0, 0, 0};
    EXPECT_EQ(differing_in_columns(run.window, left, left + shown, white, black), 0);
    EXPECT_EQ(differing(run.corner, kRoot), 0);
    windows.push_back(run.window);
  }
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_TRUE(windows[0].rgba == windows[1].rgba);
}

// On the game's road the device takes the executable's device data: the context opens on the
// program window with its frame target at the console mode's size, and no device message is
// refused. The boot runs on through the game root's boot memory-card check to the opening, whose
// task with its resources, logos, fade, title screen, title intro and title menu is made; the
// run is stopped while the opening shows its first logo (the test disc holds the opening's
// archives, so the opening does not stop at its wait for them).
TEST(GameFrame, TheDeviceOpensFromTheExecutablesDeviceDataOnTheGamesRoad) {
  for (const char* render_thread : {"0", "1"}) {
    SCOPED_TRACE(std::string("QZPC_RENDER_THREAD=") + render_thread);
    TempDir dir;
    X11Screen screen;
    ASSERT_TRUE(screen.connected());
    const std::string iso = dir.write("disc.iso", opening_disc(""));
    std::vector<std::pair<std::string, std::string>> env = game_env(dir, iso);
    env.push_back({"QZPC_RENDER_THREAD", render_thread});
    env.push_back({"QZPC_TEST_RESIZE", std::to_string(kPictureFrame) + ":640x448"});
    ScreenPicture window;
    bool found = false;
    const std::string action = "qzgl: test window action at frame " + std::to_string(kPictureFrame);
    RunLimits limits{action, 120000};
    limits.at_stop = [&] { found = screen.window_picture("Vantrel", &window); };
    const RunResult r = run_program(VANTREL_EXE, {game_executable(dir, true)}, env, {}, limits);
    EXPECT_THAT(r.err, HasSubstr(action)) << r.err;
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("OP_LOGO.BIN cannot be opened"))) << r.err;
    // The game root's boot memory-card check runs (its 2D priority needs the open camera): it
    // makes its memory-card window with its panel streams, shows its checking message with the
    // message panels sliding and fading in and drawn, steps the boot area check over the empty
    // card, closes its window on success and gives way to the opening.
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("TRAP bootupCheckMemcardCreateTask"))) << r.err;
    for (const char* name : {"fclPanelStreamCreate", "fclPanelStreamStartPanel", "fclPanelStreamApplyRecord",
                             "fclPanelStreamUpdate", "fclPanelStreamForEach", "fclPanelStreamDestroy", "fclDrawRect",
                             "fclDrawTriangle"})
      EXPECT_THAT(r.err, ::testing::Not(HasSubstr(std::string("TRAP ") + name + " "))) << r.err;
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("TRAP opRootCreateTask"))) << r.err;
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("TRAP opTitleInit"))) << r.err;
    for (const char* part : {"opWaitInit", "opMenuInit"})
      EXPECT_THAT(r.err, ::testing::Not(HasSubstr(std::string("TRAP ") + part))) << r.err;
    EXPECT_THAT(r.out, HasSubstr(" ### ChkMemcardAreaSeq = 0 ###\n")) << r.out;
    EXPECT_THAT(r.err, HasSubstr("qzgl: rendering 640x448 pixels in virtual640x448 space\n")) << r.err;
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("before the device data is known"))) << r.err;
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("CRASH"))) << r.err;
    // The sound engine's settings and its per-VBLANK step (the virtual clock calls it every
    // period) have bodies.
    for (const char* name : {"qzsnd_set_user_volume", "qzsnd_set_latency", "qzsnd_virtual_tick"})
      EXPECT_THAT(r.err, ::testing::Not(HasSubstr(std::string("TRAP ") + name + " "))) << r.err;
    // The started engine's 2D toolkit opens on the main camera with its standard set-up, its
    // object module, triangulator lists and pipeline slots, then the 2D animation toolkit's pools.
    for (const char* name : {"func_004aa550", "func_004aa390", "func_004aa3d0", "func_004a9f20", "func_004aa410",
                             "func_004ac870", "func_004a5400", "func_004a9330", "func_004aa6c0", "func_004aaa60",
                             "func_004c1f70", "FUN_004c1e60", "func_004b1090", "func_004adb80", "FUN_004b1100",
                             "func_004b6350"})
      EXPECT_THAT(r.err, ::testing::Not(HasSubstr(std::string("TRAP ") + name + " "))) << r.err;
    // The particle-tank plug-in is attached and its engine open runs at the engine's start: all
    // six tank pipelines are built, and none of their callbacks runs.
    for (const char* name : {"qzsg_func_003a16c0", "qzsg_func_003a7f80", "qzsg_func_003a8500", "qzsg_func_003a6ba0",
                             "qzsg_func_003a7160", "qzsg_func_003a8ca0", "qzsg_func_003a92d0", "qzsg_func_003d0850",
                             "qzsg_func_003a6570", "qzsg_func_003a7970", "qzsg_func_003a6df0"})
      EXPECT_THAT(r.err, ::testing::Not(HasSubstr(std::string("TRAP ") + name + " "))) << r.err;
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("particle-tank"))) << r.err;
    // The game's keyframe scheme is registered before the engine starts, and the model lists are
    // cleared in the subsystems' start-up: neither traps.
    for (const char* name : {"PrimInterpRegister", "mdlClearListTails"})
      EXPECT_THAT(r.err, ::testing::Not(HasSubstr(std::string("TRAP ") + name + " "))) << r.err;
    // The started engine opened the random generator: the kernel's seeding finds its table.
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("engine random generator is not open"))) << r.err;
    // The window the context opened on, at the video settings' 640 x 448.
    EXPECT_TRUE(found);
    EXPECT_EQ(window.width, 640);
    EXPECT_EQ(window.height, 448);
  }
}

// A slot that the game's driver table leaves without a function keeps the unassigned body: the
// started engine creates the camera whose raster create finds the slot unassigned.
TEST(GameFrame, AStandardFunctionTheDriverTableLeavesOutStopsTheProgram) {
  TempDir dir;
  const std::string iso = dir.write("disc.iso", boot_disc());
  const RunResult r = run_program(VANTREL_EXE, {game_executable(dir, false)}, game_env(dir, iso), {},
                                  RunLimits{"", 120000});
  EXPECT_THAT(r.err, HasSubstr("qzgl: call to an unassigned engine standard function\n")) << r.err;
  EXPECT_EQ(r.exit_code, 3) << r.err;  // the abort report's exit
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("qzgl: window "))) << r.err;
}

// With QZPC_TEXTURE_DUMP naming a folder that does not exist yet, the dump starts once the
// renderer runs: its notice names the folder, and the image folder and inventory are made.
TEST(GameFrame, TheTextureDumpStartsWithTheRenderer) {
  TempDir dir;
  X11Screen screen;
  ASSERT_TRUE(screen.connected());
  const std::string iso = dir.write("disc.iso", boot_disc());
  const std::string out = dir.file("new/dump");
  std::vector<std::pair<std::string, std::string>> env = game_env(dir, iso);
  env.push_back({"QZPC_TEXTURE_DUMP", out});
  RunLimits limits{kOpeningLogoRequest, 120000};
  const RunResult r = run_program(VANTREL_EXE, {game_executable(dir, true)}, env, {}, limits);
  const std::string notice =
      "texture dump: original player-disc assets only; do not distribute Brenk assets. Output: " + out + "\n";
  EXPECT_THAT(r.err, HasSubstr(notice)) << r.err;
  EXPECT_EQ(r.err.find(notice), r.err.rfind(notice)) << "printed once";
  EXPECT_LT(r.err.find("qzgl: rendering 640x448 pixels"), r.err.find(notice)) << "after the renderer started";
  EXPECT_TRUE(std::filesystem::is_directory(out + "/textures/qztex-v1"));
  EXPECT_TRUE(std::filesystem::is_regular_file(out + "/inventory.jsonl"));
}

}  // namespace
