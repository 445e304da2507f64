// A setting kept across two starts of the program on the synthetic disc, after the town field's
// exit and its animated fade: back in the field the pause menu's system page opens the
// configuration page, whose settings rows follow the game's
// seven options; the pad takes the cursor down to the volume row and left lowers the volume, which
// the settings file keeps. The system page's quit takes the game back to the title, and closing the
// window ends the program. A second start on the same home folder reads the file: the title menu's
// configuration shows the page again with the changed volume, and the settings line says so.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "run_logs.h"
#include "run_program.h"
#include "temp_dir.h"
#include "test_game_disc_config.h"
#include "test_game_disc_fade.h"
#include "test_game_run.h"
#include "x11_screen.h"
#include "platform/settings/settings.h"

using namespace test_game_run;

namespace {

using ::testing::HasSubstr;

// The merged list's volume row: the seven options, then the settings root page's rows (full
// screen, resolution, picture shape, fit, v-sync, movie fit, volume, ...).
constexpr int kVolumeIndex = 7 + 6;
// At rest the page's rows lie 33 pixels apart from y = 92; with the cursor on the volume row the
// window's top is kVolumeIndex - 7, so the cursor row is the window's last (row 7).
constexpr int kRowY = 92 + 33 * 7;
// The value's rectangle of a settings row (x 388 + 1, 117 x 30) and the cursor bar's left end,
// before the label (drawn from x 95 + 5).
constexpr int kValueX = 389, kValueY = kRowY + 1, kValueW = 117, kValueH = 30;
constexpr Rgb kValueBox = {14, 138, 234};
// The row's value column, where its value text is drawn (centred at x 450; "100%" reaches past
// the rectangle's ends).
constexpr int kColumnX = 380, kColumnY = kRowY - 3, kColumnW = 160, kColumnH = 36;

std::string downs(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "press down\nsleep 6\n";
  return s;
}

// The field's exit first: left on the pad takes the hero into the exit's hit area far to his left,
// whose field change asks for the area fade. Its fade-out animation task comes and goes, and the
// screen is covered; the town field loads again, the fade-in animation plays and the fade ends
// with the hero at the return marker and the pad his again. The fade's work words (kFadeWork):
// active, then the fade-out animation's task; once that task plays (its state 4), 14 frames on
// its picture is caught mid-fade.
const std::string kFade =
    "hold left until word=0x7CDED4:1 timeout=900\n"
    "shot fade_start\nsleep 1\n"
    "wait !word=0x7CDED8:0 timeout=60\n"
    "wait tw=H_DrawMaestro:0:4 timeout=120\nsleep 14\n"
    "shot fade_middle\nsleep 1\n"
    "wait word=0x7CDED8:0 timeout=600\n"
    "shot fade_covered\nsleep 1\n"
    "wait word=0x7CDED4:0 timeout=1800\n"
    "wait control timeout=1800\n"
    "sleep 20\n"
    "shot fade_back\nsleep 4\n";

// The first run from the field: triangle opens the pause menu, down six times takes its cursor to
// the system page (as the play-through's save stages go), cross opens it; up twice from its first
// entry wraps to the quit row and goes on to the configuration, and cross opens that page.
const std::string kToPage =
    "wait control timeout=300\n"
    "press triangle\n"
    "wait task=H_CampDraw timeout=120\n"
    "sleep 60\n"
    "shot pause_menu\nsleep 4\n" +
    downs(6) +
    "press cross\n"
    "wait task=H_CampSystemMenuDraw timeout=300\n"
    "wait tw=H_CampSystemMenuDraw:0:3 timeout=300\n"
    "sleep 60\n"
    "shot system_page\nsleep 4\n"
    "press up\nsleep 8\npress up\nsleep 8\n"
    "press cross\n"
    "wait tw=H_CampSystemMenuDraw:0:8 timeout=300\n"
    "sleep 30\n"
    "shot config_page\nsleep 4\n";

// Down to the volume row; left lowers it by 5; circle on a settings row closes the page unsaved
// (the volume was written when it changed) and the system menu is back, its cursor on the
// configuration; down to the quit row, cross asks, up answers yes and cross quits to the title,
// where the logo comes again. Then the window is closed (by the test) and the script waits.
const std::string kChangeAndQuit =
    downs(kVolumeIndex) +
    "sleep 14\n"
    "shot config_volume\nsleep 4\n"
    "press left\n"
    "sleep 20\n"
    "shot config_changed\nsleep 4\n"
    "press circle\n"
    "wait tw=H_CampSystemMenuDraw:0:3 timeout=300\n"
    "sleep 20\n"
    "shot config_closed\nsleep 4\n"
    "press down\nsleep 8\n"
    "press cross\n"
    "wait choice_ready choice_cursor=1 timeout=300\n"
    "sleep 20\n"
    "shot quit_question\nsleep 4\n"
    "press up\n"
    "wait choice_ready choice_cursor=0 timeout=60\n"
    "sleep 10\n"
    "press cross\n"
    "wait notask=H_CampSystemMenuDraw timeout=600\n"
    "wait title=1 stable=40 timeout=3000\n"
    "shot title_again\nsleep 4\n"
    "log closing the window\n"
    "sleep 100000\n"
    "exit 7\n";

// The second run: the title menu as the play-through reaches it, down to its configuration entry,
// cross starts the configuration task, and the pad goes down to the volume row again.
const std::string kSecondStart =
    "spam down every=12 hold=2 until title=9 title_cursor=2 timeout=600\n"
    "wait title=9 title_ready title_cursor=2 stable=3 timeout=300\n"
    "press cross\n"
    "wait task=H_ConfigMenuDraw timeout=600\n"
    "wait tw=H_ConfigMenuDraw:0:8 timeout=600\n"
    "sleep 30\n"
    "shot config_again\nsleep 4\n" +
    downs(kVolumeIndex) +
    "sleep 14\n"
    "shot config_volume_again\nsleep 4\n"
    "exit 0\n";

// The script of the play-through's stages up to (and with) `last`, then `more`.
std::string stages_then(const char* last, const std::string& more) {
  std::string s;
  for (const Stage& st : kStages) {
    s += std::string(st.steps) + "shot " + st.name + "\nsleep 4\n";
    if (std::string(st.name) == last) break;
  }
  return s + more;
}

// A run as run_game makes it, with the program's settings rows on the configuration page (a
// testing run shows them only when asked) and, when `close` is set, the window closed once the
// script says so: through the X server as a window manager closes it, or without a display by the
// terminate signal a desktop session sends. The frames are checked as run_game checks them.
RunResult run_config(const TempDir& dir, const std::string& iso, const std::string& script, bool close) {
  const char* driver = game_video_driver();
  auto env = run_env(dir, iso, script, "1");
  env.push_back({"QZPC_SETTINGS_TEST", "1"});
  RunLimits limits{"", 240000};
  bool closed = false;
  if (close) {
    limits.stop_at = "closing the window";
    if (std::strcmp(driver, "x11") == 0) {
      limits.at_stop = [&closed] {
        X11Screen screen;
        closed = screen.close_window("Vantrel");
      };
      limits.stop_signal = 0;
    } else {
      limits.at_stop = [&closed] { closed = true; };
      limits.stop_signal = SIGTERM;
    }
  }
  // The test process's own data folder (the GL fixture's TARVIX_DATA) is not the player's: the
  // program finds its settings file in the home's data folder, as a player's does.
  RunResult r = run_program(VANTREL_EXE, {}, env, {"QZPC_TRAP_CONTINUE", "TARVIX_DATA"}, limits);
  if (close) {
    EXPECT_TRUE(closed) << "the program's window was not found";
  }
  EXPECT_THAT(r.err, HasSubstr(std::string("qzdiag: display: SDL video driver ") + driver + ", window 640x448 px"));
  const std::string mark = "qzgl: captured the window at frame ";
  int windows = 0;
  for (size_t at = r.err.find(mark); at != std::string::npos; at = r.err.find(mark, at + 1)) {
    const size_t to = r.err.find(") to ", at), end = r.err.find('\n', at);
    if (to == std::string::npos || end == std::string::npos || to > end) continue;
    const std::string window_png = r.err.substr(to + 5, end - to - 5);
    const std::string frame_png = window_png.substr(0, window_png.size() - std::strlen(".win.png"));
    Picture f, w;
    EXPECT_TRUE(read_rgba_png(frame_png, &f.width, &f.height, &f.rgba));
    EXPECT_TRUE(read_rgba_png(window_png, &w.width, &w.height, &w.rgba));
    EXPECT_TRUE(f.width == w.width && f.height == w.height && f.rgba == w.rgba) << frame_png;
    ++windows;
  }
  EXPECT_GT(windows, 0) << r.err;
  return r;
}

// The pixels of a rectangle, row by row.
std::vector<uint8_t> region(const Picture& p, int x, int y, int w, int h) {
  std::vector<uint8_t> out;
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx) {
      const Rgb c = p.at(xx, yy);
      out.insert(out.end(), {c.r, c.g, c.b});
    }
  return out;
}

// Where a rectangle shows the settings rows' value text (220, 242, 255): the text's shape, the same
// over any backdrop.
constexpr Rgb kValueText = {220, 242, 255};
// The colour the fade service covers the screen with between an animated fade's two animations.
constexpr Rgb kFadeCover = {15, 31, 40};
std::vector<bool> text_shape(const Picture& p, int x, int y, int w, int h) {
  std::vector<bool> out;
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx) out.push_back(same(p.at(xx, yy), kValueText));
  return out;
}

// The pixels of two pictures that differ outside a rectangle.
int differing_outside(const Picture& a, const Picture& b, int x, int y, int w, int h) {
  int n = 0;
  for (int yy = 0; yy < 448; ++yy)
    for (int xx = 0; xx < 640; ++xx)
      if ((xx < x || xx >= x + w || yy < y || yy >= y + h) && !same(a.at(xx, yy), b.at(xx, yy))) ++n;
  return n;
}

// The settings file where the program looks for it in a home whose data folder is XDG_DATA_HOME.
std::string settings_file(const TempDir& dir) { return dir.file("data/Vantrel/DuskmereVell/vantrel.ini"); }

TEST(TestGameConfig, AVolumeChangedOnTheConfigurationPageIsShownAgainOnTheNextStart) {
  TempDir dir;
  const std::string iso = dir.file("game.iso");
  const RunResult made = make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // A player's first start writes the settings file's template (a testing run writes none): the
  // home holds the file that start left.
  std::filesystem::create_directories(dir.file("data/Vantrel/DuskmereVell"));
  dir.write("data/Vantrel/DuskmereVell/vantrel.ini", qzcfg_template());
  ASSERT_THAT(read_file(settings_file(dir)), HasSubstr("\nvolume = 100\n"));

  RunLogs logs;
  const RunResult first =
      run_config(dir, iso, dir.write("first.txt", stages_then("field", kFade + kToPage + kChangeAndQuit)), true);
  logs.write("test_game_config_first", first.err);
  // Closed, the program ends by its own road (exit code 0), not at the script's end.
  EXPECT_EQ(first.exit_code, 0) << first.err;
  if (std::strcmp(game_video_driver(), "x11") == 0) {
    EXPECT_THAT(first.err, HasSubstr("qzpc pad: window close requested\n"));
  }
  EXPECT_THAT(first.err, ::testing::Not(HasSubstr("[input_script] exit 7")));
  EXPECT_THAT(first.err, HasSubstr("audio.volume=100"));
  for (const char* bad : {"qzpc: TRAP", "qzpc: stopped", "CRASH", "TIMEOUT", "no body yet"})
    EXPECT_THAT(first.out + first.err, ::testing::Not(HasSubstr(bad))) << bad;
  // The file holds the new volume, and only that changed in it.
  std::string expected = qzcfg_template();
  const size_t at = expected.find("\nvolume = 100\n");
  ASSERT_NE(at, std::string::npos);
  expected.replace(at, 14, "\nvolume = 95\n");
  EXPECT_EQ(read_file(settings_file(dir)), expected);

  const RunResult second = run_config(dir, iso, dir.write("second.txt", stages_then("title_menu", kSecondStart)), false);
  logs.write("test_game_config_second", second.err);
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_THAT(second.err, HasSubstr("[input_script] exit 0 at flip="));
  EXPECT_THAT(second.err, HasSubstr("audio.volume=95"));
  EXPECT_EQ(read_file(settings_file(dir)), expected);

  RoadFrames road;
  road.png_prefix = "test_game_config_";
  for (const char* s : {"field", "fade_start", "fade_middle", "fade_covered", "fade_back", "pause_menu", "system_page", "config_page", "config_volume", "config_changed",
                        "config_closed", "quit_question", "title_again", "config_again", "config_volume_again"})
    road.add(dir, s, s);
  write_contact_sheet("test_game_config_contact_sheet.png", road.pictures);
  // The fade: the field as the fade starts, the screen covered by the fade's covering colour, the
  // field again once it has ended.
  const Picture *start = road.shot("fade_start"), *covered = road.shot("fade_covered"), *back = road.shot("fade_back");
  ASSERT_TRUE(start && covered && back);
  Rgb first_off{};
  EXPECT_EQ(differing(*covered, 0, 0, 640, 448, kFadeCover, &first_off), 0) << text(first_off);
  EXPECT_TRUE(floor_colour(start->at(40, 440))) << text(start->at(40, 440));
  // Mid-fade: the fade-out animation over the field, drawn nowhere else. Its task plays from the
  // frame after it is asked to, advancing 1/30 s per frame, so 14 frames on (give or take the
  // shot's own frame) it stands between its cue 1 (10.4 frames) and cue 2 (20.4): the reference is
  // the field as the fade started with the cue's red square and the idle grey button on it.
  if (const Picture* middle = road.shot("fade_middle")) {
    const int side = int(kFadeSquareSide), sx = int(kFadeSquareAt[1][0]), sy = int(-kFadeSquareAt[1][1]) - side;
    const int bx = int(kFadeButtonAt[0]), by = int(-kFadeButtonAt[1]) - 100;
    EXPECT_EQ(differing(*middle, sx, sy, side, side, Rgb{255, 0, 0}, &first_off), 0) << text(first_off);
    // The grey's 128 comes out as 127 or 128 (the renderer's colour output truncates).
    int off_grey = 0;
    for (int y = by + 2; y < by + 98; ++y)
      for (int x = bx + 2; x < bx + 98; ++x) {
        const Rgb c = middle->at(x, y);
        off_grey += std::abs(c.r - 128) > 1 || std::abs(c.g - 128) > 1 || std::abs(c.b - 128) > 1;
      }
    EXPECT_EQ(off_grey, 0) << "the button";
    int elsewhere = 0;
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 640; ++x) {
        const bool near_square = x >= sx - 2 && x < sx + side + 2 && y >= sy - 2 && y < sy + side + 2;
        const bool near_button = x >= bx - 2 && x < bx + 102 && y >= by - 2 && y < by + 102;
        if (!near_square && !near_button && !same(middle->at(x, y), start->at(x, y))) ++elsewhere;
      }
    EXPECT_EQ(elsewhere, 0) << "the field under the animation changed";
  }
  EXPECT_TRUE(floor_colour(back->at(40, 440))) << text(back->at(40, 440));
  const Picture *before = road.shot("config_volume"), *after = road.shot("config_changed"),
                *again = road.shot("config_volume_again");
  ASSERT_TRUE(before && after && again);
  // The cursor bar on the window's last row, left of its label, and the value's rectangle beside it.
  EXPECT_EQ(differing(*before, 87, kRowY, 12, 30, kConfigCursorBar, &first_off), 0) << text(first_off);
  int box = 0;
  for (int y = kValueY + 2; y < kValueY + kValueH - 2; ++y)
    for (int x = kValueX + 2; x < kValueX + kValueW - 2; ++x) box += same(before->at(x, y), kValueBox);
  EXPECT_GT(box, (kValueW - 4) * (kValueH - 4) / 3) << "the value's rectangle";
  // Left changed the value's text and nothing else on the page.
  EXPECT_NE(region(*before, kColumnX, kColumnY, kColumnW, kColumnH), region(*after, kColumnX, kColumnY, kColumnW, kColumnH));
  EXPECT_EQ(differing_outside(*before, *after, kColumnX, kColumnY, kColumnW, kColumnH), 0);
  // The second start shows the changed value, as the first run left it (the title's configuration
  // draws its own backdrop behind the page, where the pause menu shows the field).
  const std::vector<bool> shape = text_shape(*after, kColumnX, kColumnY, kColumnW, kColumnH);
  EXPECT_GT(std::count(shape.begin(), shape.end(), true), 50);
  EXPECT_NE(text_shape(*before, kColumnX, kColumnY, kColumnW, kColumnH), shape);
  EXPECT_EQ(text_shape(*again, kColumnX, kColumnY, kColumnW, kColumnH), shape);
  EXPECT_EQ(differing(*again, 87, kRowY, 12, 30, kConfigCursorBar, &first_off), 0) << text(first_off);
}

}  // namespace
