// Full screen as a player meets it, on an X server of the test's own (1920x1080): the synthetic
// disc played to the title menu with a player's settings (the file a first run writes: a 1280x960
// window, the frame fitted 4:3, native render size, the real clock), then Alt+Enter twice and F11,
// held as a player holds them, with no window manager on the server; then a window manager (openbox)
// starts, as a desktop's does after the program, and Alt+Enter and F11 again. After each, the
// window's size as the server has it and the frame's layout agree by pixels: the picture read back
// from the server is the title menu's own frame fitted 4:3 into that size, whole, with black bars
// beside it. Without a window manager (a kiosk's server, some remote set-ups) nothing grants full
// screen: the window stays as it is, also when the settings file asks for full screen from the
// start, and the log says so once; under the window manager the keys switch to full screen and
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "own_window_manager.h"
#include "own_x_server.h"
#include "platform/settings/settings.h"
#include "player_keys.h"
#include "png_read.h"
#include "png_write.h"
#include "run_logs.h"
#include "temp_dir.h"
#include "test_game_run.h"
#include "x11_screen.h"

namespace {

using namespace player_keys;
using test_game_run::make_disc;
using test_game_run::stage_steps;

constexpr int kScreenW = 1920, kScreenH = 1080;
// The settings file's window.
constexpr int kWindowW = 1280, kWindowH = 960;
// Frames of the game a switch is given for the window manager's answer, and frames after it for
// the present to show the window's new size.
constexpr int kSwitchFrames = 150, kShowFrames = 10;

constexpr const char* kReady = "THE TITLE MENU";
constexpr const char* kLeft = "THE TITLE MENU LEFT";

// To the title menu (its list, the cursor on its first item, faded in), its frame captured; then
// what the game does until the window closes (the menu idles back to the logos some 400 frames on).
std::string script() {
  return stage_steps("card_check") + stage_steps("logo_0") + stage_steps("movie") + stage_steps("title_menu") +
         "shot title_menu\nsleep 4\n" + say(kReady) + wait("!title=9") + say(kLeft) + "sleep 1000000\n";
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// Where a player's settings (fit 4:3, aspect 4:3) show the frame in a window of W x H pixels:
// 4:3, as large as fits, centred.
Rect fitted(int W, int H) {
  if (H * 4 < W * 3) return {(W - H * 4 / 3) / 2, 0, H * 4 / 3, H};
  return {0, (H - W * 3 / 4) / 2, W, W * 3 / 4};
}

struct Frame {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * width + size_t(x)) * 4]; }
};

// Pixels of a frame's flat parts (its quads' insides: within kFlat of their neighbours two frame
// pixels around) are compared, so that the frame drawn at another size or filtered into the window
// counts the same; the title menu's background shimmers by a few levels, inside kNear.
constexpr int kFlat = 12, kNear = 24;

struct Agreement {
  int compared = 0, differing = 0;  // the frame's flat pixels inside the shown rectangle
  int bars = 0, bars_lit = 0;       // the pixels outside it, which are black
  std::string first;                // the first that differs
};

bool flat(const Frame& f, int fx, int fy) {
  const uint8_t* c = f.at(fx, fy);
  for (int y = std::max(0, fy - 2); y <= std::min(int(f.height) - 1, fy + 2); ++y)
    for (int x = std::max(0, fx - 2); x <= std::min(int(f.width) - 1, fx + 2); ++x)
      for (int k = 0; k < 3; ++k)
        if (std::abs(int(f.at(x, y)[k]) - int(c[k])) > kFlat) return false;
  return true;
}

std::string colour(const uint8_t* c) {
  return "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")";
}

// The window's picture against the frame fitted into the window's size.
Agreement agree(const ScreenPicture& window, const Frame& frame) {
  Agreement a;
  const Rect r = fitted(window.width, window.height);
  for (int y = 0; y < window.height; ++y)
    for (int x = 0; x < window.width; ++x) {
      const uint8_t* c = window.at(x, y);
      if (x < r.x || x >= r.x + r.w || y < r.y || y >= r.y + r.h) {
        ++a.bars;
        if (c[0] || c[1] || c[2]) {
          if (a.bars_lit++ == 0 && a.first.empty())
            a.first = "bar pixel " + std::to_string(x) + "," + std::to_string(y) + " " + colour(c);
        }
        continue;
      }
      const int fx = int((int64_t(x - r.x) * 2 + 1) * frame.width / (2 * int64_t(r.w)));
      const int fy = int((int64_t(y - r.y) * 2 + 1) * frame.height / (2 * int64_t(r.h)));
      if (!flat(frame, fx, fy)) continue;
      ++a.compared;
      const uint8_t* want = frame.at(fx, fy);
      if (std::abs(c[0] - want[0]) > kNear || std::abs(c[1] - want[1]) > kNear || std::abs(c[2] - want[2]) > kNear) {
        if (a.differing++ == 0 && a.first.empty())
          a.first = "pixel " + std::to_string(x) + "," + std::to_string(y) + " " + colour(c) + " where the frame has " +
                    colour(want);
      }
    }
  return a;
}

// One look at the window: after the start, or after a key.
struct Look {
  std::string what;
  bool read = false;
  ScreenRectangle rect;
  bool full_screen = false;  // the window manager's word (_NET_WM_STATE)
  ScreenPicture picture;
  std::string png;
  bool managed = false;     // taken while the window manager ran
  bool expect_full = false;  // full screen is what the keys so far ask for there
};

// The ways to the server: each starts without a window manager, and gets one after its first keys.
struct Road {
  const char* name;
  bool ended_manager;      // one ran there before and ended without clearing its marks
  bool full_screen_start;  // the settings file asks for full screen
};

// A key as a player presses it: Alt held first, the key tapped, Alt let go.
void press(X11Screen& x, bool alt, const char* key) {
  x.focus_window("Vantrel");
  if (alt) {
    x.key("Alt_L", true);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  x.key(key, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  x.key(key, false);
  if (alt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    x.key("Alt_L", false);
  }
}

// The window once the switch is answered (its size `w` x `h`, or the last the server gave within
// kSwitchFrames) and the present was given kShowFrames to show it. The picture is compared once
// the run has ended: the title menu idles away some 400 frames after it came.
Look look(Player& p, X11Screen& x, const std::string& what, int w, int h, const std::string& png) {
  Look l;
  l.what = what;
  l.png = png;
  for (int n = 0; n < kSwitchFrames && !p.ended; ++n) {
    if (x.window_rectangle("Vantrel", &l.rect) && l.rect.width == w && l.rect.height == h) break;
    p.wait_frames_after(now_ns(), 1);
  }
  p.wait_frames_after(now_ns(), kShowFrames);
  l.read = x.window_rectangle("Vantrel", &l.rect) && x.window_picture("Vantrel", &l.picture) &&
           l.picture.width == l.rect.width && l.picture.height == l.rect.height;
  l.full_screen = x.window_in_full_screen("Vantrel");
  return l;
}

struct Keys {
  bool alt;
  const char* key;
  bool managed;  // pressed once the window manager runs, which switches each time
  const char* what;
  const char* png;  // the look's picture's name
};
constexpr Keys kKeys[] = {{true, "Return", false, "Alt+Enter", "1_alt_enter"},
                          {true, "Return", false, "Alt+Enter again", "1_alt_enter_again"},
                          {false, "F11", false, "F11", "1_f11"},
                          {true, "Return", true, "Alt+Enter under a window manager", "3_alt_enter_managed"},
                          {false, "F11", true, "F11 under a window manager", "4_f11_managed"}};

void play_road(const Road& road, const std::string& iso, RunLogs& logs) {
  SCOPED_TRACE(road.name);
  OwnXServer server("1920x1080x24");
  ASSERT_TRUE(server.ok()) << server.why();
  TempDir manager_home;
  std::unique_ptr<OwnWindowManager> manager;
  if (road.ended_manager) {
    manager = std::make_unique<OwnWindowManager>(server.display(), manager_home.path());
    ASSERT_TRUE(manager->ok()) << manager->why();
    manager->end_abruptly();
    manager.reset();
    bool marked = false;
    ASSERT_FALSE(X11Screen(server.display()).window_manager(nullptr, &marked));
    ASSERT_TRUE(marked) << "the ended window manager's mark is not on the root window";
  }
  TempDir home;
  // A first run's settings file, which the program writes (the disc named on the command line);
  // or that file asking for full screen.
  std::string settings;
  if (road.full_screen_start) {
    settings = qzcfg_template();
    const size_t at = settings.find("\nfullscreen = 0\n");
    ASSERT_NE(at, std::string::npos);
    settings.replace(at, 16, "\nfullscreen = 1\n");
  }
  PlayerMachine machine{server.display(), false, true};
  machine.also = {{"QZPC_CAPTURE_PNG", home.file("frame_%u.png")}};
  std::vector<Look> looks;
  bool left = false;
  int frames_used = 0;
  std::string manager_why;
  const std::string prefix = std::string("TestGameFullScreen_") + road.name + "_";
  auto size = [](bool f) { return f ? std::make_pair(kScreenW, kScreenH) : std::make_pair(kWindowW, kWindowH); };
  const RunResult run = player_run(
      home, iso, script(), settings, "",
      [&](Player& p) {
        if (!p.wait_said(kReady)) return;
        const int ready = p.reads();
        X11Screen x = p.screen();
        bool full = false;
        looks.push_back(look(p, x, "the start", kWindowW, kWindowH, prefix + "0_start.png"));
        for (size_t i = 0; i < std::size(kKeys) && !p.ended; ++i) {
          if (kKeys[i].managed && !manager) {
            manager = std::make_unique<OwnWindowManager>(server.display(), manager_home.path());
            if (!manager->ok()) {
              manager_why = manager->why();
              return;
            }
            // Where the window manager puts the window (in its frame), before any key.
            looks.push_back(look(p, x, "a window manager started", kWindowW, kWindowH, prefix + "2_managed.png"));
            looks.back().managed = true;
          }
          press(x, kKeys[i].alt, kKeys[i].key);
          if (kKeys[i].managed) full = !full;
          looks.push_back(look(p, x, kKeys[i].what, size(full).first, size(full).second, prefix + kKeys[i].png + ".png"));
          looks.back().managed = kKeys[i].managed;
          looks.back().expect_full = full;
        }
        left = p.said(kLeft) != 0;
        frames_used = p.reads() - ready;
      },
      machine);
  manager.reset();
  const std::string log = read_file(home.file("data/Vantrel/DuskmereVell/vantrel.log"));
  const std::string kept = logs.write(std::string("test_game_full_screen_") + road.name, log);
  SCOPED_TRACE("the run's log: " + kept);
  EXPECT_EQ(manager_why, "") << "the window manager did not start";
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(log.size() >= 19 && log.compare(log.size() - 19, 19, "qzdiag: clean exit\n") == 0) << "the log's end";
  ASSERT_EQ(looks.size(), 2 + std::size(kKeys)) << "the road did not reach the title menu and its keys";
  std::printf("[ FULL SCREEN] %s: the looks took %d of the game's frames on the title menu\n", road.name, frames_used);
  EXPECT_FALSE(left) << "the title menu idled away before the last look";
  Frame frame;
  ASSERT_TRUE(read_rgba_png(home.file("shot_title_menu.png"), &frame.width, &frame.height, &frame.rgba))
      << "the title menu's frame was not captured";
  EXPECT_TRUE(write_rgba_png(prefix + "frame.png", frame.rgba.data(), frame.width, frame.height));

  // Where the window stands as a window: without the window manager, and under it (its frame).
  ScreenRectangle windowed[2]{};
  for (const Look& l : looks) {
    SCOPED_TRACE(l.what + " (" + l.png + ")");
    const bool full = l.expect_full;
    ASSERT_TRUE(l.read) << "the window's picture was not read";
    EXPECT_TRUE(write_rgba_png(l.png, l.picture.rgba.data(), uint32_t(l.picture.width), uint32_t(l.picture.height)));
    const Agreement a = agree(l.picture, frame);
    const Rect r = fitted(l.rect.width, l.rect.height);
    std::printf("[ FULL SCREEN] %s, %s: the window %dx%d at %d,%d%s, the frame fitted at %d,%d size %dx%d: %d of %d "
                "of its flat pixels differ, %d of %d bar pixels lit\n",
                road.name, l.what.c_str(), l.rect.width, l.rect.height, l.rect.x, l.rect.y,
                l.full_screen ? " (full screen)" : "", r.x, r.y, r.w, r.h, a.differing, a.compared, a.bars_lit, a.bars);
    EXPECT_EQ(l.full_screen, full) << "the window manager's state of the window";
    if (full) {
      EXPECT_EQ(l.rect.width, kScreenW);
      EXPECT_EQ(l.rect.height, kScreenH);
      EXPECT_EQ(l.rect.x, 0);
      EXPECT_EQ(l.rect.y, 0);
    } else {
      EXPECT_EQ(l.rect.width, kWindowW);
      EXPECT_EQ(l.rect.height, kWindowH);
      // The window stays, and comes back, where it was.
      ScreenRectangle& at = windowed[l.managed];
      if (at.width == 0) at = l.rect;
      EXPECT_EQ(l.rect.x, at.x);
      EXPECT_EQ(l.rect.y, at.y);
    }
    // The whole frame in the window: most of it compared, none of it elsewhere.
    EXPECT_GT(a.compared, r.w * r.h / 2) << "too little of the frame is flat to compare";
    EXPECT_EQ(a.differing, 0) << a.first;
    EXPECT_EQ(a.bars_lit, 0) << a.first;
  }

  // The present's lines name the sizes the window had; the log says once that full screen is not
  // granted (at the start when the settings ask for it, else at the first key), and never again.
  const std::string refused = "qzpc: full screen is not granted: no window manager on the X display " +
                              server.display() +
                              " takes the request (none that supports _NET_WM_STATE_FULLSCREEN runs there); the window "
                              "stays 1280x960\n";
  EXPECT_EQ(occurrences(log, refused), 1);
  EXPECT_EQ(occurrences(log, "qzpc: full screen is not granted"), 1);
  for (size_t at = log.find("qzgl: window "); at != std::string::npos; at = log.find("qzgl: window ", at + 1)) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    const bool known =
        line.rfind("qzgl: window 1280x960 pixels, ", 0) == 0 || line.rfind("qzgl: window 1920x1080 pixels, ", 0) == 0;
    EXPECT_TRUE(known) << line;
  }
  // Full screen only once the window manager ran: the window's lines before it name its own size.
  const size_t first_full = log.find("qzgl: window 1920x1080 pixels, ");
  EXPECT_NE(first_full, std::string::npos) << "full screen under the window manager";
  EXPECT_LT(log.find(refused), first_full) << "refused before the window manager ran";
  if (road.full_screen_start) {
    EXPECT_LT(log.find(refused), log.find("qzgl: window ")) << "said as the window opened";
  }
  // The window as the run's report of its display has it, once it opened.
  EXPECT_EQ(occurrences(log, "qzdiag: display: SDL video driver x11, window 1280x960 px, "), 1);
}

TEST(TestGameFullScreen, TheFrameFollowsTheSizeTheWindowReallyHasWithoutAWindowManagerAndUnderOne) {
  TempDir disc;
  const std::string iso = disc.file("game.iso");
  const RunResult made = make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  RunLogs logs;
  // One run holds the roads: the start in full screen and the keys on a server without a window
  // manager (the marks of one that ended there left behind, which are no manager's), then the keys
  // under one. A plain server's keys the window cases take in process (Window.WithoutAWindowManager…).
  const Road roads[] = {
      {"full_screen_start", true, true},
  };
  for (const Road& road : roads) play_road(road, iso, logs);
}

}  // namespace
