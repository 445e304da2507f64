// The program window under Xvfb: the frame target fitted into the window's own framebuffer, the
// swap's escalation on failures, context loss and recovery, and the window keys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "case_in_child.h"
#include "gl_test_env.h"
#include "platform/gl/context.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/probes.h"
#include "platform/os/clock.h"
#include "platform/pad/pad_hooks.h"
#include "platform/pad/pad_window.h"
#include "platform/sdl/sdl.h"
#include "png_write.h"
#include "platform/os/quit.h"
#include "fresh_process.h"
#include "x11_screen.h"
#include <SDL.h>
#include <SDL_syswm.h>

namespace {

// The window's back buffer as the present left it, read just before the real swap.
std::vector<uint8_t> gShown;
int gShownW = 0, gShownH = 0;
int gSwaps = 0;
QzSdlSwapFn gRealSwap = nullptr;
const char* gFailText = nullptr;  // non-null: the swap fails with this reason

int capturing_swap(SDL_Window* window) {
  ++gSwaps;
  if (gFailText) {
    qz_sdl_set_error(gFailText);
    return -1;
  }
  qz_sdl_drawable_size(window, &gShownW, &gShownH);
  gShown = gl_test_read_window(gShownW, gShownH);
  return gRealSwap(window);
}

// The window's drawable size once X reports `w` x `h`, or the last size it reported. A loaded
// server may take long: the 30 s only stop a wait for a size that never comes (a resize takes
// milliseconds).
std::pair<int, int> drawable_size_after_events(SDL_Window* window, int w, int h) {
  int W = 0, H = 0;
  const uint64_t deadline = qz_os_now_ns() + 30000000000ull;
  do {
    qz_sdl_pump_events();
    qz_sdl_drawable_size(window, &W, &H);
    if (W == w && H == h) break;
    usleep(5000);
  } while (qz_os_now_ns() < deadline);
  return {W, H};
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test_open_context());
    gRealSwap = qz_sdl_set_swap(capturing_swap);
    gFailText = nullptr;
    // The size the window opened at, before any test resized it.
    if (sOpened.first == 0) qz_sdl_drawable_size(qzpc_pad_sdl_window(), &sOpened.first, &sOpened.second);
  }
  // The window as it opened, windowed and at its size, for the next test in whatever order.
  void TearDown() override {
    qz_sdl_set_swap(nullptr);
    SDL_Window* window = qzpc_pad_sdl_window();
    if (!window || sOpened.first == 0) return;
    if (qz_sdl_window_fullscreen(window)) qz_sdl_window_set_fullscreen(window, false);
    int w = 0, h = 0;
    qz_sdl_drawable_size(window, &w, &h);
    if (std::make_pair(w, h) == sOpened) return;  // no frame more: some runs count their frames
    EXPECT_TRUE(resize(sOpened.first, sOpened.second)) << "the window back at its size";
    qzgl_context_present();  // the present's own record of the window's size too
  }
  static inline std::pair<int, int> sOpened{0, 0};

  // Resizes the window and waits for X to report the new size.
  static bool resize(int w, int h) {
    SDL_Window* window = qzpc_pad_sdl_window();
    qz_sdl_window_set_size(window, w, h);
    return drawable_size_after_events(window, w, h) == std::make_pair(w, h);
  }
};


const uint8_t* at(const std::vector<uint8_t>& px, int w, int x, int y) { return &px[(size_t(y) * w + x) * 4]; }

// A scaled present filters linearly: in the console's round-toward-zero mode even a uniform
// colour may come out one step lower.
bool near_colour(const uint8_t* c, int r, int g, int b) {
  return abs(c[0] - r) <= 1 && abs(c[1] - g) <= 1 && abs(c[2] - b) <= 1;
}

TEST_F(Window, OpensAtTheSizeOfTheVideoSettings) {
  SDL_Window* window = qzpc_pad_sdl_window();
  ASSERT_NE(window, nullptr);
  int W = 0, H = 0;
  ASSERT_TRUE(qz_sdl_drawable_size(window, &W, &H));
  EXPECT_EQ(W, 640);  // no settings file: 640 x 448
  EXPECT_EQ(H, 448);
  EXPECT_EQ(qzgl_context_present_blit(), 1);
  EXPECT_EQ(qzpc_pad_sdl_init(), 0);  // a second start-up only answers
  EXPECT_EQ(qzpc_pad_sdl_window(), window);
}

TEST_F(Window, PresentsTheTargetFittedIntoTheWindowWithBlackBars) {
  ASSERT_TRUE(resize(1920, 1080));
  testing::internal::CaptureStderr();
  // The driver takes the window's new size at a swap, usually the first; on a loaded machine X
  // may report it a few frames later, so frames are presented until one is shown at that size.
  for (int frame = 0; frame < 20; ++frame) {
    gl_test_fill_target(30, 160, 220);
    qzgl_context_present();
    if (frame >= 1 && gShownW == 1920 && gShownH == 1080 && near_colour(at(gShown, 1920, 960, 540), 30, 160, 220))
      break;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("qzgl: window 1920x1080 pixels, 640x448 frame shown at 320,60 size 1280x960\n"),
            std::string::npos)
      << err;
  ASSERT_EQ(gShownW, 1920);
  ASSERT_EQ(gShownH, 1080);
  // The frame fills (320, 60) to (1600, 1020); bars are black. Interior and bar pixels only.
  struct Probe {
    int x, y;
    bool frame;
  };
  const Probe probes[] = {{320, 60, true},  {1599, 1019, true}, {960, 540, true}, {321, 1018, true},
                          {319, 540, false}, {1600, 540, false}, {960, 59, false}, {960, 1020, false},
                          {0, 0, false},     {1919, 1079, false}};
  for (const Probe& p : probes) {
    const uint8_t* c = at(gShown, 1920, p.x, p.y);
    if (p.frame) EXPECT_TRUE(near_colour(c, 30, 160, 220)) << p.x << "," << p.y << ": " << int(c[0]) << " " << int(c[1]) << " " << int(c[2]);
    else EXPECT_TRUE(c[0] == 0 && c[1] == 0 && c[2] == 0) << p.x << "," << p.y;
  }
  size_t wrong = 0;
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1920; ++x) {
      const bool inside = x >= 320 && x < 1600 && y >= 60 && y < 1020;
      const uint8_t* c = at(gShown, 1920, x, y);
      if (inside ? !near_colour(c, 30, 160, 220) : (c[0] | c[1] | c[2]) != 0) ++wrong;
    }
  EXPECT_EQ(wrong, 0u);
  // A person can look at the frame.
  EXPECT_TRUE(write_rgba_png("gl_renderer_present_1920x1080.png", gShown.data(), 1920, 1080));
  // The frame target is bound for the next frame's drawing.
  GLint bound = 0;
  qzgl_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(GLuint(bound), qzgl_readback_framebuffer());
}

// Eight stripes of distinct colours across the frame target, from black through the sRGB curve's
// straight part to white.
constexpr uint8_t kStripes[8][3] = {{0, 0, 0},       {10, 20, 30},   {25, 60, 90},  {128, 128, 128},
                                    {200, 100, 50},  {255, 255, 255}, {64, 192, 32}, {240, 16, 128}};
// The frame target painted texel by texel: `colour` gives the three bytes of the texel at (x, y)
// of a w x h target (GL's rows, bottom up).
void paint_target(const uint8_t* (*colour)(uint32_t x, uint32_t y, uint32_t w, uint32_t h)) {
  uint32_t w = 0, h = 0;
  qzgl_readback_pixel_size(&w, &h);
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      std::memcpy(p, colour(x, y, w, h), 3);
      p[3] = 255;
    }
  qzgl_glBindTexture(GL_TEXTURE_2D, qzgl_readback_texture());
  qzgl_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  qzgl_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  qzgl_glBindTexture(GL_TEXTURE_2D, 0);
}
// A byte of sRGB-encoded colour as the linear byte the decode shader gives a window that stores
// what it is given.
int srgb_decoded(int v) {
  const double c = v / 255.0;
  const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  return int(std::lround(linear * 255.0));
}

// A window that encodes sRGB by itself gets the frame through the decoding draw; Xvfb's window
// stores what it is given, so that frame shows as the blit's pixels decoded, pixel for pixel (the
// frame is fitted 4:3, so both draws filter linearly, in the encoded values), black bars included.
TEST_F(Window, TheDecodingPresentShowsTheBlitsPixelsDecoded) {
  struct Size {
    int w, h;
  };
  for (const Size& size : {Size{640, 480}, Size{1920, 1080}}) {
    ASSERT_TRUE(resize(size.w, size.h));
    std::vector<uint8_t> shown[2];
    for (const bool decode : {false, true}) {
      if (decode) setenv("QZPC_WINDOW_SRGB", "decode", 1);
      else unsetenv("QZPC_WINDOW_SRGB");
      testing::internal::CaptureStderr();
      probe_window_srgb();
      testing::internal::GetCapturedStderr();
      ASSERT_EQ(qzgl_gl_window_srgb(), decode ? 1 : 0);
      // The window's size is taken at the swap: the second frame is drawn at it.
      for (int frame = 0; frame < 2; ++frame) {
        paint_target([](uint32_t x, uint32_t, uint32_t w, uint32_t) { return kStripes[x * 8 / w]; });
        testing::internal::CaptureStderr();
        qzgl_context_present();
        testing::internal::GetCapturedStderr();
      }
      ASSERT_EQ(gShownW, size.w);
      ASSERT_EQ(gShownH, size.h);
      shown[decode] = gShown;
    }
    unsetenv("QZPC_WINDOW_SRGB");
    testing::internal::CaptureStderr();
    probe_window_srgb();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(qzgl_gl_window_srgb(), 0);
    size_t wrong = 0;
    for (size_t i = 0; i < shown[0].size(); ++i) {
      if (i % 4 == 3) continue;
      const int want = srgb_decoded(shown[0][i]);
      // One byte for the blit's own rounding of a filtered value, one for the decode's slope.
      if (std::abs(shown[1][i] - want) > 2 && wrong++ < 8)
        ADD_FAILURE() << size.w << "x" << size.h << " byte " << i << ": blit " << int(shown[0][i]) << ", decoded "
                      << int(shown[1][i]) << ", want " << want;
    }
    EXPECT_EQ(wrong, 0u) << size.w << "x" << size.h;
    // The stripes' centres: the blit shows the frame itself, the decoding draw its linear values
    // (mid grey 128 is 55 in linear light).
    // The integer fit of the test run: 640 x 480 times the largest whole factor that fits.
    const int fit_w = 640 * std::min(size.w / 640, size.h / 480), fit_x = (size.w - fit_w) / 2;
    for (int i = 0; i < 8; ++i) {
      const int x = fit_x + fit_w * (2 * i + 1) / 16, y = size.h / 2;
      const uint8_t* c = at(shown[0], size.w, x, y);
      EXPECT_TRUE(near_colour(c, kStripes[i][0], kStripes[i][1], kStripes[i][2])) << "stripe " << i;
      const uint8_t* d = at(shown[1], size.w, x, y);
      EXPECT_TRUE(near_colour(d, srgb_decoded(kStripes[i][0]), srgb_decoded(kStripes[i][1]), srgb_decoded(kStripes[i][2])))
          << "stripe " << i << ": " << int(d[0]) << " " << int(d[1]) << " " << int(d[2]);
    }
    EXPECT_EQ(srgb_decoded(128), 55);
  }
}

// The window's sRGB probe reads the window's own framebuffer and binds back what it found bound
// for drawing and for reading, two framebuffers of the program's or the window's.
TEST_F(Window, TheSrgbProbeLeavesTheFramebufferBindingsAsItFoundThem) {
  GLuint tex[2] = {}, fb[2] = {};
  qzgl_glGenTextures(2, tex);
  qzgl_glGenFramebuffers(2, fb);
  for (int i = 0; i < 2; ++i) {
    qzgl_glBindTexture(GL_TEXTURE_2D, tex[i]);
    qzgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, fb[i]);
    qzgl_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[i], 0);
    ASSERT_EQ(qzgl_glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  }
  qzgl_glBindTexture(GL_TEXTURE_2D, 0);
  struct Case {
    const char* what;
    GLuint draw, read;
  };
  const Case cases[] = {{"both the program's", fb[0], fb[1]},
                        {"drawing the program's, reading the window's", fb[1], 0},
                        {"both the window's", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.draw);
    qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, c.read);
    testing::internal::CaptureStderr();
    probe_window_srgb();
    testing::internal::GetCapturedStderr();
    GLint draw = -1, read = -1;
    qzgl_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    qzgl_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    EXPECT_EQ(draw, static_cast<GLint>(c.draw));
    EXPECT_EQ(read, static_cast<GLint>(c.read));
  }
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, 0);
  qzgl_glDeleteFramebuffers(2, fb);
  qzgl_glDeleteTextures(2, tex);
  EXPECT_EQ(qzgl_glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Window, FailedSwapsRebindAndRebuildTheContextAfterThirtyThenSixtyBinds) {
  ASSERT_TRUE(resize(640, 480));  // small: many frames on a software renderer
  const uint32_t recoveries = qzgl_context_recoveries();
  gFailText = "BadMatch";
  testing::internal::CaptureStderr();
  qzgl_context_present();  // fails: a rebind is pending
  EXPECT_EQ(qzgl_context_surface().rebind_pending, 1);
  EXPECT_EQ(qzgl_context_surface().failed_swaps, 1u);
  for (int i = 0; i < 29; ++i) qzgl_context_present();  // 29 rebinds, each followed by a failure
  EXPECT_EQ(qzgl_context_surface().binds_since_good, 29u);
  EXPECT_EQ(qzgl_context_recoveries(), recoveries);
  qzgl_context_present();  // the 30th bind fails too: the context is built again
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(qzgl_context_recoveries(), recoveries + 1);
  EXPECT_EQ(qzgl_context_surface().rebuilds, 1u);
  EXPECT_EQ(qzgl_context_surface().binds_since_good, 0u);
  EXPECT_NE(err.find("qzgl: 30 binds to the window's surface were followed by failed swaps (BadMatch); the GL context "
                     "is built again\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("qzgl: GL context replaced; textures uploaded again"), std::string::npos);
  // The next rebuild waits for 60 binds.
  testing::internal::CaptureStderr();
  for (int i = 0; i < 59; ++i) qzgl_context_present();
  EXPECT_EQ(qzgl_context_recoveries(), recoveries + 1);
  qzgl_context_present();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(qzgl_context_recoveries(), recoveries + 2);
  EXPECT_EQ(qzgl_context_surface().rebuilds, 2u);

  // A good swap clears the counters, and the picture is shown again on the new context.
  gFailText = nullptr;
  gl_test_fill_target(250, 10, 10);
  qzgl_context_present();  // rebinds and swaps
  EXPECT_EQ(qzgl_context_surface().rebind_pending, 0);
  EXPECT_EQ(qzgl_context_surface().failed_swaps, 0u);
  EXPECT_EQ(qzgl_context_surface().rebuilds, 0u);
  ASSERT_EQ(gShownW, 640);
  const uint8_t* c = at(gShown, 640, 320, 240);
  EXPECT_TRUE(c[0] == 250 && c[1] == 10 && c[2] == 10);
}

TEST_F(Window, ALostContextErrorRebuildsAtOnce) {
  const uint32_t recoveries = qzgl_context_recoveries();
  gFailText = "eglSwapBuffers failed: EGL_CONTEXT_LOST (0x300e)";
  testing::internal::CaptureStderr();
  qzgl_context_present();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(qzgl_context_recoveries(), recoveries + 1);
  gFailText = nullptr;
  qzgl_context_present();
  EXPECT_EQ(qzgl_context_surface().failed_swaps, 0u);
  EXPECT_TRUE(qzgl_context_is_current());
}

// The test's X connection, for the cases that need the window's picture as the server has it and
// a server without a window manager (the entry's Xvfb); the reason to skip otherwise.
std::string bare_x11_server(X11Screen& screen) {
  const char* driver = qz_sdl_video_driver();
  if (!driver || strcmp(driver, "x11") != 0) return "needs SDL's x11 driver (its entry runs it under Xvfb)";
  if (!screen.connected()) return "no connection to the X display";
  if (screen.window_manager()) return "a window manager runs on this display: this case needs a bare one (xvfb-run)";
  return "";
}

unsigned long x_window_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return static_cast<unsigned long>(info.info.x11.window);
}

// Eight cells of distinct colours over the frame target, four across and two down.
constexpr uint8_t kCells[8][3] = {{200, 40, 40}, {40, 200, 40},  {40, 40, 200}, {200, 200, 40},
                                  {40, 200, 200}, {200, 40, 200}, {120, 120, 120}, {250, 250, 250}};
// (The picture's top row is the target's last.)
const uint8_t* cell_colour(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  return kCells[x * 4 / w + 4 * ((h - 1 - y) * 2 / h)];
}

// The pixels of a window's picture that are not the cells fitted as the entry's fit "integer"
// shows a frame in a window of that size (a whole multiple of 640x480 centred, else 4:3 centred),
// black outside; each cell's two-pixel edge left out, where filtering blends two cells.
int cells_wrong(const ScreenPicture& p, std::string* first) {
  const int W = p.width, H = p.height, k = std::min(W / 640, H / 480);
  int x0 = 0, y0 = 0, w = W, h = H;
  if (k > 0) w = 640 * k, h = 480 * k;
  else if (H * 4 < W * 3) w = H * 4 / 3;
  else h = W * 3 / 4;
  x0 = (W - w) / 2, y0 = (H - h) / 2;
  int wrong = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint8_t* c = p.at(x, y);
      const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
      bool ok = true;
      if (!inside) {
        ok = (c[0] | c[1] | c[2]) == 0;
      } else {
        const int cx = (x - x0) * 4, cy = (y - y0) * 2;
        if (cx % w < 2 * 4 || cx % w >= w - 2 * 4 || cy % h < 2 * 2 || cy % h >= h - 2 * 2) continue;
        const uint8_t* want = kCells[cx / w + 4 * (cy / h)];
        ok = near_colour(c, want[0], want[1], want[2]);
      }
      if (!ok && wrong++ == 0)
        *first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(c[0]) + " " +
                 std::to_string(c[1]) + " " + std::to_string(c[2]) + (inside ? " in the frame" : " in a bar");
    }
  return wrong;
}

// Where SDL's idea of the window is not the size the server gives it (SDL told full screen on a
// server where nothing grants it, which SDL takes as granted at once, as it does under a window
// manager that then refuses), the present fits the frame into the size the window really has:
// the picture read back from the server is the whole frame, not the part of a screen-sized one
// that falls inside the window.
TEST_F(Window, ThePresentFitsTheFrameIntoTheSizeTheServerGivesTheWindow) {
  SDL_Window* window = qzpc_pad_sdl_window();
  ASSERT_NE(window, nullptr);
  X11Screen screen;
  if (const std::string skip = bare_x11_server(screen); !skip.empty()) GTEST_SKIP() << skip;
  int W = 0, H = 0;
  ASSERT_TRUE(qz_sdl_drawable_size(window, &W, &H));
  SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  qz_sdl_pump_events();
  int sdl_w = 0, sdl_h = 0;
  SDL_GL_GetDrawableSize(window, &sdl_w, &sdl_h);
  ASSERT_NE(std::make_pair(sdl_w, sdl_h), std::make_pair(W, H)) << "SDL's idea of the window is its real size";
  testing::internal::CaptureStderr();
  ScreenPicture picture;
  int wrong = -1;
  std::string first;
  // The driver takes the window's size at a swap; frames are presented until one is shown whole.
  for (int frame = 0; frame < 20 && wrong != 0; ++frame) {
    paint_target(cell_colour);
    qzgl_context_present();
    if (!screen.drawable_picture(x_window_of(window), &picture)) continue;
    first.clear();
    wrong = cells_wrong(picture, &first);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // SDL back to the window as it is, for the next test.
  SDL_SetWindowFullscreen(window, 0);
  SDL_SetWindowSize(window, W, H);
  qz_sdl_pump_events();
  ASSERT_EQ(std::make_pair(picture.width, picture.height), std::make_pair(W, H)) << "the window's picture";
  EXPECT_TRUE(write_rgba_png("Window.ThePresentFitsTheFrameIntoTheSizeTheServerGivesTheWindow.png", picture.rgba.data(),
                             uint32_t(W), uint32_t(H)));
  EXPECT_EQ(wrong, 0) << first;
  EXPECT_EQ(err.find("qzgl: window " + std::to_string(sdl_w) + "x" + std::to_string(sdl_h) + " pixels"), std::string::npos)
      << err;
}

// The window's size is asked of the server once a frame, however many read it (the present, and
// between two presents the texture binds and the menu's bounds), and a size another client gives
// the window between two frames (a window manager's, a player's drag) is the next present's: the
// picture read back from the server is the whole frame fitted into the new size.
TEST_F(Window, TheSizeIsAskedOfTheServerOnceAFrameAndAResizeFromOutsideIsTheNextFrames) {
  SDL_Window* window = qzpc_pad_sdl_window();
  ASSERT_NE(window, nullptr);
  X11Screen screen;
  if (const std::string skip = bare_x11_server(screen); !skip.empty()) GTEST_SKIP() << skip;
  int W = 0, H = 0;
  ASSERT_TRUE(qz_sdl_drawable_size(window, &W, &H));
  auto frame = [&] {
    paint_target(cell_colour);
    qzgl_context_present();
    int w = 0, h = 0;
    float bounds[4];
    EXPECT_TRUE(qz_sdl_drawable_size(window, &w, &h));
    EXPECT_EQ(qzgl_context_menu_bounds(bounds), 1);
  };
  constexpr int kFrames = 10;
  testing::internal::CaptureStderr();
  const uint64_t before = qz_sdl_drawable_size_queries();
  for (int n = 0; n < kFrames; ++n) frame();
  const uint64_t asked = qz_sdl_drawable_size_queries() - before;
  EXPECT_GE(asked, 1u) << "the size is the server's";
  EXPECT_LE(asked, uint64_t(kFrames)) << "asked in " << kFrames << " frames";

  const int w = W + 256, h = H + 152;
  ASSERT_TRUE(screen.resize_drawable(x_window_of(window), w, h));
  frame();
  const std::string err = testing::internal::GetCapturedStderr();
  ScreenPicture picture;
  const bool read = screen.drawable_picture(x_window_of(window), &picture);
  // The window back at its size, from outside as it was changed, for the next test.
  EXPECT_TRUE(screen.resize_drawable(x_window_of(window), W, H));
  qz_sdl_pump_events();
  ASSERT_TRUE(read);
  EXPECT_THAT(err, ::testing::HasSubstr("qzgl: window " + std::to_string(w) + "x" + std::to_string(h) + " pixels, "));
  EXPECT_EQ(std::make_pair(gShownW, gShownH), std::make_pair(w, h)) << "the frame presented after the resize";
  ASSERT_EQ(std::make_pair(picture.width, picture.height), std::make_pair(w, h)) << "the window's picture";
  EXPECT_TRUE(write_rgba_png("Window.TheSizeIsAskedOfTheServerOnceAFrameAndAResizeFromOutsideIsTheNextFrames.png",
                             picture.rgba.data(), uint32_t(w), uint32_t(h)));
  std::string first;
  EXPECT_EQ(cells_wrong(picture, &first), 0) << first;
  frame();  // the present's own record of the window's size back at its own
}

// On an X server where no window manager runs (the entry's Xvfb), nothing can grant full screen:
// F11 and Alt+Return leave the window windowed at the size the server gives it, SDL's idea of it
// the same, and the cursor shown. (Where a window manager grants it, the keys switch: the pad's
// keyboard test, and the program's own run on both servers.)
TEST_F(Window, WithoutAWindowManagerF11AndAltReturnLeaveTheWindowAsItIs) {
  SDL_Window* window = qzpc_pad_sdl_window();
  ASSERT_NE(window, nullptr);
  X11Screen screen;
  if (const std::string skip = bare_x11_server(screen); !skip.empty()) GTEST_SKIP() << skip;
  int w0 = 0, h0 = 0, sw0 = 0, sh0 = 0;
  ASSERT_TRUE(qz_sdl_drawable_size(window, &w0, &h0));
  qz_sdl_window_size(window, &sw0, &sh0);
  ASSERT_FALSE(qz_sdl_window_fullscreen(window));
  auto press = [&](int scancode, bool alt) {
    QzSdlEvent e;
    e.type = QzSdlEventType::kKeyDown;
    e.window_id = qz_sdl_window_id(window);
    e.scancode = scancode;
    e.alt = alt;
    qz_sdl_push_event(e);
    usleep(3000);  // past the pump's 2 ms throttle
    qz_settings_pump();
  };
  for (const bool alt : {false, true, false, true}) {
    SCOPED_TRACE(alt ? "Alt+Return" : "F11");
    press(alt ? qz_sdl_scancode_return() : qz_sdl_scancode_f11(), alt);
    qz_sdl_pump_events();
    int w = 0, h = 0, sw = 0, sh = 0;
    EXPECT_TRUE(qz_sdl_drawable_size(window, &w, &h));
    qz_sdl_window_size(window, &sw, &sh);
    EXPECT_FALSE(qz_sdl_window_fullscreen(window));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(w0, h0)) << "the window's size as the server has it";
    EXPECT_EQ(std::make_pair(sw, sh), std::make_pair(sw0, sh0)) << "SDL's idea of the window's size";
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE) << "the cursor hidden over the window";
  }
}

TEST_F(Window, ForegroundAndDeviceResetFlagsAreTakenOnce) {
  QzSdlEvent e;
  e.type = QzSdlEventType::kForeground;
  qz_sdl_push_event(e);
  e.type = QzSdlEventType::kDeviceReset;
  qz_sdl_push_event(e);
  usleep(3000);
  qz_settings_pump();
  EXPECT_EQ(qzpc_pad_sdl_take_foreground(), 1);
  EXPECT_EQ(qzpc_pad_sdl_take_foreground(), 0);
  EXPECT_EQ(qzpc_pad_sdl_take_device_reset(), 1);
  EXPECT_EQ(qzpc_pad_sdl_take_device_reset(), 0);
}

// A close request for the window exits with zero, seen by the pad's pump or, in a game that reads
// no input, by the quit check of its waits, which polls the window's queue and then lets the pump
// take the request as it always does.
TEST(WindowDeathTest, ACloseRequestForTheWindowExitsWithZero) {
  FreshProcess fresh;
  for (void (*seen_by)() : {+[] { qz_settings_pump(); }, +[] { qz_os_quit_check(); }}) {
    EXPECT_EXIT(
        {
          setenv("QZPC_PRESENT", "blit", 1);
          if (qzpc_pad_sdl_init() != 0) exit(3);
          QzSdlEvent e;
          e.type = QzSdlEventType::kCloseRequest;
          e.window_id = qz_sdl_window_id(qzpc_pad_sdl_window());
          qz_sdl_push_event(e);
          seen_by();
          exit(4);
        },
        testing::ExitedWithCode(0), "qzpc pad: window close requested\nqzpc pad: window closed, exiting\n");
  }
}

// The loss comes at the second frame of the process: the case runs in a fresh child with
// QZPC_TEST_CONTEXT_LOSS=2, whichever case or repetition ran here before.
TEST_F(Window, ContextLossAtTheNamedFrameRebuildsTheContextAndTheTarget) {
  if (!case_runs_fresh({{"QZPC_TEST_CONTEXT_LOSS", "2"}})) return;
  uint32_t w0 = 0, h0 = 0;
  qzgl_readback_pixel_size(&w0, &h0);
  testing::internal::CaptureStderr();
  qzgl_context_present();  // frame 1
  EXPECT_EQ(qzgl_context_recoveries(), 0u);
  qzgl_context_present();  // frame 2: lost and recovered
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(qzgl_context_recoveries(), 1u);
  EXPECT_NE(err.find("qzgl: GL context replaced; textures uploaded again ("), std::string::npos) << err;
  EXPECT_NE(qzgl_context_handle(), nullptr);
  EXPECT_TRUE(qzgl_context_is_current());
  uint32_t w = 0, h = 0;
  qzgl_readback_pixel_size(&w, &h);
  EXPECT_EQ(w, w0);
  EXPECT_EQ(h, h0);
  // The new target draws and presents.
  gl_test_fill_target(5, 99, 7);
  qzgl_context_present();
  int W = 0, H = 0;
  qz_sdl_drawable_size(qzpc_pad_sdl_window(), &W, &H);
  ASSERT_EQ(gShownW, W);
  const uint8_t* c = at(gShown, W, W / 2, H / 2);
  EXPECT_TRUE(c[0] == 5 && c[1] == 99 && c[2] == 7);
}

}  // namespace

namespace {

// The actions come at frames 4 to 6 of the process: the case runs in a fresh child with
// QZPC_TEST_RESIZE=4:800x600,5:0x600,bad,6:1024x768 (and its entry's context loss at frame 2).
TEST_F(Window, TestWindowActionsApplyAtTheirFramesAndReadingStopsAtABadItem) {
  if (!case_runs_fresh({{"QZPC_TEST_RESIZE", "4:800x600,5:0x600,bad,6:1024x768"}})) return;
  while (qzgl_context_presented() < 3) qzgl_context_present();
  SDL_Window* window = qzpc_pad_sdl_window();
  auto size_after_events = [&](int want_w, int want_h) { return drawable_size_after_events(window, want_w, want_h); };
  testing::internal::CaptureStderr();
  qzgl_context_present();  // frame 4 (the line shows 12 characters of the text after the colon)
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("qzgl: test window action at frame 4: 800x600,5:0x\n"), std::string::npos) << err;
  EXPECT_EQ(size_after_events(800, 600), std::make_pair(800, 600));
  testing::internal::CaptureStderr();
  qzgl_context_present();  // frame 5: a size of 0 x 600 prints the line and changes nothing
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("qzgl: test window action at frame 5: 0x600,bad,6:\n"), std::string::npos) << err;
  testing::internal::CaptureStderr();
  qzgl_context_present();  // frame 6 comes after the bad item: not read
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("test window action"), std::string::npos) << err;
  usleep(20000);
  EXPECT_EQ(size_after_events(800, 600), std::make_pair(800, 600));
}

}  // namespace

namespace {

int gConsumed = 0;
int consume_keys(const void*) { return ++gConsumed, 1; }

TEST_F(Window, AKeyTheSettingsScreenConsumesSetsTheFenceAndGoesNoFurther) {
  SDL_Window* window = qzpc_pad_sdl_window();
  // What earlier tests left queued (a resize's or a full-screen change's window events) is taken
  // before the hook counts.
  usleep(3000);
  qz_settings_pump();
  qzpc_pad_sdl_take_foreground();
  qzpc_pad_sdl_take_device_reset();
  qzpc_pad_settings_fence_clear();
  qzpc_pad_set_settings_hooks(consume_keys, nullptr, nullptr, nullptr);
  const bool start = qz_sdl_window_fullscreen(window);
  QzSdlEvent e;
  e.type = QzSdlEventType::kKeyDown;
  e.window_id = qz_sdl_window_id(window);
  e.scancode = qz_sdl_scancode_f11();
  qz_sdl_push_event(e);
  e.type = QzSdlEventType::kForeground;  // consumed too, so it is dropped
  qz_sdl_push_event(e);
  usleep(3000);
  gConsumed = 0;
  qz_settings_pump();
  EXPECT_EQ(gConsumed, 2);
  EXPECT_EQ(qzpc_pad_settings_fenced(), 1);
  EXPECT_EQ(qz_sdl_window_fullscreen(window), start);  // F11 never reached the window
  EXPECT_EQ(qzpc_pad_sdl_take_foreground(), 0);
  // A consumed device reset still reaches the pump's own handling.
  e.type = QzSdlEventType::kDeviceReset;
  qz_sdl_push_event(e);
  usleep(3000);
  qz_settings_pump();
  EXPECT_EQ(qzpc_pad_sdl_take_device_reset(), 1);
  qzpc_pad_set_settings_hooks(nullptr, nullptr, nullptr, nullptr);
  qzpc_pad_settings_fence_clear();
}

TEST(WindowDeathTest, InScriptModeSdlStartsWithoutGamepads) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        setenv("QZPC_INPUT", "script", 1);
        if (qzpc_pad_sdl_init() != 0 || qzpc_pad_input_mode() != 1) exit(2);
        if (qz_sdl_gamepad_subsystem_running() || qzpc_pad_gamepad()) exit(3);
        fprintf(stderr, "script mode\n");
        exit(0);
      },
      testing::ExitedWithCode(0), "script mode");
  EXPECT_EXIT(
      {
        unsetenv("QZPC_INPUT");
        if (qzpc_pad_sdl_init() != 0 || qzpc_pad_input_mode() != 0) exit(2);
        if (!qz_sdl_gamepad_subsystem_running()) exit(3);
        fprintf(stderr, "normal mode\n");
        exit(0);
      },
      testing::ExitedWithCode(0), "normal mode");
}

}  // namespace

namespace {

int gOffered = 0;
int count_offers(const void*) { return ++gOffered, 0; }

TEST(WindowDeathTest, InScriptModeOnlyMarkedTestEventsReachTheSettingsScreen) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        setenv("QZPC_INPUT", "script", 1);
        setenv("QZPC_SETTINGS_TEST", "1", 1);
        if (qzpc_pad_sdl_init() != 0) exit(2);
        qzpc_pad_set_settings_hooks(count_offers, nullptr, nullptr, nullptr);
        constexpr uint32_t kMarker = 0x515A5549;
        QzSdlEvent e;
        e.type = QzSdlEventType::kKeyDown;
        e.window_id = kMarker;
        qz_sdl_push_event(e);  // offered
        e.window_id = qz_sdl_window_id(qzpc_pad_sdl_window());
        qz_sdl_push_event(e);  // a real key: not offered
        e = QzSdlEvent{};
        e.type = QzSdlEventType::kMouseButtonDown;
        e.device = int32_t(kMarker);
        qz_sdl_push_event(e);  // offered
        e.type = QzSdlEventType::kFinger;
        e.device = 7;
        qz_sdl_push_event(e);  // not offered
        qz_settings_pump();
        fprintf(stderr, "offered %d\n", gOffered);
        exit(0);
      },
      testing::ExitedWithCode(0), "offered 2\n");
}

}  // namespace
