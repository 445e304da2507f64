// The keys that ask for the settings screen, in a player's own run: the real program on the
// synthetic disc with no input script and no variable of the tests' (the default settings, the
// real clock, a window on an X server of the test's own), every key pressed through the X server
// (XTEST) and held as a finger holds it. F1 on the title screen, the main list, the story list and
// in the town field, and Escape on the second story's first floor, each start the program's walk
// to the Config page, which opens; Escape on the open screen is the Config page's back. While a
// binding is captured on the CONTROLS page, Escape cancels the capture and Delete clears the
// binding. What the program does is read where a player's run shows it: the walk's own lines in
// the log (where it started, each press it made, a drop), the settings file, and the window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "own_x_server.h"
#include "platform/pad/pad_read.h"
#include "player_keys.h"
#include "png_write.h"
#include "temp_dir.h"
#include "test_game_disc.h"
#include "test_game_disc_camp.h"
#include "test_game_disc_config.h"
#include "test_game_disc_second_story.h"
#include "test_game_run.h"
#include "x11_screen.h"

namespace {

using namespace player_keys;

// A finger's press, and the look at the screen before a press.
constexpr int kTapMs = 120, kLookMs = 400;
// The frames (the program's own count) a step of the game's may take to show what it brings.
constexpr long kGameFrames = 3600;

// The walk's lines: where it started (the title screen 8, the story list 17, the main list 9, or
// the field with the pad the player's), and its last press on each road.
constexpr const char* kFromField = "[input_script] line 1 ok ";
constexpr const char* kFromTitle = "[input_script] line 2 ok ";
constexpr const char* kFromStoryList = "[input_script] line 3 ok ";
constexpr const char* kFromMainList = "[input_script] line 4 ok ";
constexpr const char* kFromNowhere = "[input_script] line 5 ok ";
constexpr const char* kFieldLastPress = "[input_script] line 18 ok ";
constexpr const char* kTitleLastPress = "[input_script] line 29 ok ";
constexpr const char* kDropped = "the Config request was dropped";

using test_game_run::prelit;
using test_game_run::within;

// The pixel at (x, y) of the console's 640 x 448 frame, in a window of any size.
Rgb frame_pixel(const ScreenPicture& p, int x, int y) {
  return screen_pixel(p, x * p.width / 640, y * p.height / 448);
}
// The share of the window's pixels within `levels` of `c`.
double share(const ScreenPicture& p, Rgb c, int levels) {
  return p.width > 0 && p.height > 0 ? double(pixels_near(p, c, levels)) / (double(p.width) * double(p.height)) : 0;
}

// The main list's cursor (0 Load, 1 New game, 2 Configuration, 3 the story list), or -1 when the
// main list is not up: each item's middle shows its selected image or its unselected one.
int main_list_cursor(const ScreenPicture& p) {
  constexpr int kMiddleY[4] = {308, 333, 356, 381}, kSelected[4] = {0, 2, 4, 25}, kUnselected[4] = {6, 7, 8, 27};
  int cursor = -1;
  for (int i = 0; i < 4; ++i) {
    const Rgb c = frame_pixel(p, 100, kMiddleY[i]);
    if (within(c, title_frame_colour(kSelected[i]), 8)) {
      if (cursor >= 0) return -1;
      cursor = i;
    } else if (!within(c, title_frame_colour(kUnselected[i]), 8)) {
      return -1;
    }
  }
  return cursor;
}
// The story list's cursor (0 the main story, 1 the second), or -1 when the story list is not up:
// the chosen story's item shows its selected image.
int story_list_cursor(const ScreenPicture& p) {
  const bool first = within(frame_pixel(p, 100, 355), title_frame_colour(28), 8);
  const bool second = within(frame_pixel(p, 100, 392), title_frame_colour(30), 8);
  return first == second ? -1 : first ? 0 : 1;
}
// The title's lists' backdrop (the story list's and the main list's), where the title screen was.
bool title_lists(const ScreenPicture& p) { return share(p, Rgb{0, 3, 75}, 12) > 0.2; }
// Whether the title's lists stand still: their items' place (the frame's x 0 to 320, y 280 to 420)
// alike in two pictures, within the few levels by which the backdrop's light moves.
bool lists_alike(const ScreenPicture& a, const ScreenPicture& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = 280 * a.height / 448; y < 420 * a.height / 448; ++y)
    for (int x = 0; x < 320 * a.width / 640; ++x)
      if (!within(screen_pixel(a, x, y), screen_pixel(b, x, y), 8)) return false;
  return true;
}

// The Config page, on any of its views (its root list, wherever it is scrolled to, and its
// sub-pages): its two title strips, and the cursor bar on a row.
bool config_page(const ScreenPicture& p) {
  return share(p, camp_config_piece(0, 20).colour, 6) > 0.01 && share(p, camp_config_piece(0, 30).colour, 6) > 0.01 &&
         share(p, kConfigCursorBar, 6) > 0.005;
}
// The pause menu's system page, the Config page closed: its entries' row plates, one entry's
// label lit (the others' may be dimmed: the second story's are).
bool system_page(const ScreenPicture& p) {
  double lit = 0;
  for (int e = 0; e < 6; ++e) lit += share(p, camp_system_piece(0, e).colour, 4);
  return share(p, camp_system_piece(0, 14).colour, 4) > 0.02 && lit > 0.005 && !config_page(p);
}
// The name entry's keyboard: its key tiles.
bool name_entry(const ScreenPicture& p) { return share(p, kNameEntryTile, 6) > 0.05; }
// A field's floor under the camera: the town field's, or the second story's first floor's.
bool town_field(const ScreenPicture& p) { return share(p, prelit(kFieldFloorColour), 4) > 0.2; }
bool first_floor(const ScreenPicture& p) { return share(p, prelit(kVellFloorColour), 6) > 0.3; }

// A player of a run of his own (no script, no trace) and what he sees of it: the window, the log.
class OwnRun {
 public:
  OwnRun(Player& p, const std::string& name, const std::string& settings)
      : p_(p), name_(name), settings_(settings) {}
  bool ok() const { return ok_; }
  // The run's settings file as it is now.
  std::string settings() const { return read_file(settings_); }
  std::string log() const { return read_file(p_.log_path()); }
  // The log's length: a mark from which on `said` looks.
  size_t mark() const { return log().size(); }
  bool said(const std::string& text, size_t from) const {
    const std::string l = log();
    return from < l.size() && l.find(text, from) != std::string::npos;
  }
  // The frames the program presented so far, by its own count (its perf lines, every 10 s).
  long frames() const {
    const std::string l = log();
    long n = 0;
    const std::string mark = "qzdiag: perf t=";
    for (size_t at = l.find(mark); at != std::string::npos; at = l.find(mark, at + 1)) {
      const size_t count = l.find(" n=", at), end = l.find('\n', at);
      if (count != std::string::npos && count < end) n += std::atol(l.c_str() + count + 3);
    }
    return n;
  }
  // Whether `what` came to hold within `most` more frames, while the program ran.
  bool wait(const std::function<bool()>& what, long most = kGameFrames) {
    const long from = frames();
    for (;;) {
      if (what()) return true;
      if (p_.ended || frames() - from > most) return what();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  bool look(ScreenPicture* out) { return p_.screen().window_picture("Vantrel", out); }
  // Whether the window came to show what `test` sees (the picture kept in `out`).
  bool wait_for_picture(const std::function<bool(const ScreenPicture&)>& test, ScreenPicture* out,
                        long most = kGameFrames) {
    return wait([&] { return look(out) && test(*out); }, most);
  }
  // `what` comes, said in the log after `from`, or the case fails with `why`.
  bool expect_said(const std::string& what, size_t from, const std::string& why, long most = kGameFrames) {
    if (!ok_) return false;
    if (wait([&] { return said(what, from); }, most)) return true;
    ADD_FAILURE() << why << " (\"" << what << "\" never came" << (p_.ended ? "; the program ended" : "") << ")";
    return ok_ = false;
  }
  // The window comes to show what `test` sees, its picture written under the case's name and
  // `shot`, or the case fails with `why`.
  bool expect_picture(const std::function<bool(const ScreenPicture&)>& test, const std::string& shot,
                      const std::string& why, long most = kGameFrames) {
    if (!ok_) return false;
    ScreenPicture p;
    return picture_seen(wait_for_picture(test, &p, most), p, shot, why);
  }
  // The title's list comes to show what `test` sees and stands still (a list sliding in takes no
  // press): the same in two pictures ten frames apart. Its picture under `shot`.
  bool expect_standing_list(const std::function<bool(const ScreenPicture&)>& test, const std::string& shot,
                            const std::string& why) {
    if (!ok_) return false;
    ScreenPicture before, after;
    const bool seen = wait([&] {
      if (!look(&before) || !test(before)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(long(10 * frame_ms())));
      return look(&after) && test(after) && lists_alike(before, after);
    });
    return picture_seen(seen, after, shot, why);
  }
  // A key pressed as a finger presses it, once the player has looked at the screen.
  void press(const char* key, int ms = kTapMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs));
    X11Screen x = p_.screen();
    x.focus_window("Vantrel");
    if (!x.key(key, true)) ADD_FAILURE() << "no key " << key;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    x.key(key, false);
  }
  // The time of a frame, as the program's last perf line gives it (a tenth of a second before
  // the first).
  double frame_ms() const {
    const std::string l = log();
    const size_t at = l.rfind("qzdiag: perf t=");
    const size_t avg = at == std::string::npos ? std::string::npos : l.find(" avg=", at);
    const double ms = avg == std::string::npos ? 100 : std::atof(l.c_str() + avg + 5);
    return ms > 0 ? ms : 100;
  }
  // A game button's key pressed, once the player has looked, until the game has read it: the
  // pad's line of its bit comes in the log, and the release's after it.
  bool tap(const char* key, uint16_t bit) {
    if (!ok_) return false;
    const size_t from = mark();
    press(key);
    char line[64];
    std::snprintf(line, sizeof line, "qzpc pad: port0 buttons 0x%04x\n", bit);
    const bool read = wait([&] {
      const std::string l = log();
      const size_t at = from < l.size() ? l.find(line, from) : std::string::npos;
      return at != std::string::npos && l.find("qzpc pad: port0 buttons 0x0000\n", at) != std::string::npos;
    }, 300);
    if (!read) ADD_FAILURE() << "the game never read " << key << " (its pad line " << line << ")";
    return ok_ = read;
  }
  // Taps a game button until the window shows what `test` sees (at most `most` taps): a press
  // that brought nothing within `frames` frames (three seconds at least) is made again. (A press
  // that chooses is made once, on a screen that stands still: a second one would choose again on
  // the next screen.)
  bool tap_until_picture(const char* key, uint16_t bit, const std::function<bool(const ScreenPicture&)>& test,
                         int most, const std::string& shot, const std::string& why, int frames = 60) {
    if (!ok_) return false;
    ScreenPicture p;
    for (int n = 0; n < most && !p_.ended && tap(key, bit); ++n) {
      const auto until = tap_deadline(frames);
      bool seen = false;
      while (!seen && !p_.ended && std::chrono::steady_clock::now() < until) {
        seen = look(&p) && test(p);
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (seen) break;
    }
    return expect_picture(test, shot, why, 0);
  }
  // Taps a game button until `what` is said after the first tap (at most `most` taps), each given
  // sixty frames (three seconds at least).
  bool tap_until_said(const char* key, uint16_t bit, const std::string& what, int most, const std::string& why) {
    if (!ok_) return false;
    const size_t from = mark();
    for (int n = 0; n < most && !p_.ended && tap(key, bit); ++n) {
      const auto until = tap_deadline(60);
      while (!said(what, from) && !p_.ended && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (said(what, from)) return true;
    }
    return expect_said(what, from, why, 0);
  }
  // The settings key pressed in a field until the walk starts from there (the pad is the player's
  // a moment after the field shows; before, the walk finds no place to start from and says so):
  // it makes its last press and the Config page opens, with no drop; its picture under `shot`.
  bool open_settings_in_field(const char* key, const std::string& shot, const std::string& where) {
    if (!ok_) return false;
    const size_t field = mark();
    for (int n = 0; n < 20 && !p_.ended && !said(kFromField, field); ++n) {
      const size_t from = mark();
      press(key);
      wait([&] { return said(kFromField, from) || said(kFromNowhere, from); }, 90);
    }
    if (!expect_said(kFromField, field, key + std::string(" in ") + where + " started no walk from the field", 0))
      return false;
    return walk_opened(field, kFieldLastPress, shot, where);
  }
  // The settings key pressed where the walk is to start from `from_line`: the walk starts there,
  // makes its last press and the Config page opens, with no drop; its picture under `shot`.
  bool open_settings(const char* key, const char* from_line, const char* last_press, const std::string& shot,
                     const std::string& where) {
    if (!ok_) return false;
    const size_t from = mark();
    press(key);
    if (!expect_said(from_line, from, key + std::string(" ") + where + " started no walk from there")) return false;
    return walk_opened(from, last_press, shot, where);
  }

 private:
  // The picture of a wait for the window (`seen` whether it came) written under the case's name
  // and `shot`; a wait that did not see it fails the case with `why`.
  bool picture_seen(bool seen, const ScreenPicture& p, const std::string& shot, const std::string& why) {
    if (p.width > 0) write_rgba_png(name_ + "_" + shot + ".png", p.rgba.data(), uint32_t(p.width), uint32_t(p.height));
    if (seen) return true;
    ADD_FAILURE() << why << " (the window's last picture: " << name_ << "_" << shot << ".png"
                  << (p_.ended ? "; the program ended" : "") << ")";
    return ok_ = false;
  }
  // How long a tap is given to bring what it brings: `frames` frames, three seconds at least.
  std::chrono::steady_clock::time_point tap_deadline(int frames) const {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(long(frames * frame_ms()), 3000L));
  }
  // The walk that started after `from` makes its last press and the Config page opens (its
  // picture under `shot`), with no drop.
  bool walk_opened(size_t from, const char* last_press, const std::string& shot, const std::string& where) {
    if (!expect_said(last_press, from, "the walk from " + where + " never made its last press")) return false;
    if (!expect_picture(config_page, shot, "the Config page did not open from " + where)) return false;
    if (said(kDropped, from)) ADD_FAILURE() << "the walk from " << where << " was dropped";
    return ok_;
  }

  Player& p_;
  std::string name_, settings_;
  bool ok_ = true;
};

// A player's own run on the synthetic disc with `settings` in its settings file, `drive` beside
// it; its log is kept under `name`, and neither a script nor a trace was given it.
DiscPlayerRun own_run(RunLogs& logs, const std::string& name, const std::string& settings,
                      const std::function<void(OwnRun&)>& drive) {
  PlayerMachine machine{"", false, false};
  machine.watched = false;
  const DiscPlayerRun run = disc_player_run(
      logs, name, "", settings,
      [&](Player& p, const TempDir& home) {
        OwnRun own(p, name, home.file("data/Vantrel/DuskmereVell/vantrel.ini"));
        drive(own);
      },
      machine, 900000);
  EXPECT_EQ(run.log.find("[input_script] DONE"), std::string::npos) << "a script ran (the run's log: " << run.kept << ")";
  return run;
}

// F1 on the title screen (its walk passes the story list and the main list on its way), on the
// main list, on the story list and in the town field after a New Game: each opens the Config
// page; Escape on it goes back to where it was opened from.
TEST(TestGameSettingsKeys, F1OpensTheSettingsScreenFromTheTitleScreenTheListsAndTheTownField) {
  const std::string name = "test_game_settings_keys_f1";
  RunLogs logs;
  const DiscPlayerRun run = own_run(logs, name, "", [&](OwnRun& g) {
    // The opening: once its movie has started, F1 until the title screen takes it (F1 elsewhere
    // starts a walk that finds no place to start from, which says so and presses nothing).
    if (!g.expect_said("##### MOVIE START #####", 0, "the opening movie never started")) return;
    const size_t opening = g.mark();
    for (int n = 0; n < 40 && !g.said(kFromTitle, opening); ++n) {
      const size_t from = g.mark();
      g.press("F1");
      g.wait([&] { return g.said("[input_script] line ", from); }, 60);
      g.wait([&] { return g.said(kFromTitle, from) || g.said(kFromNowhere, from); }, 60);
    }
    if (!g.expect_said(kFromTitle, opening, "F1 never reached the title screen", 0)) return;
    if (!g.expect_said(kTitleLastPress, opening, "the walk from the title screen never made its last press")) return;
    if (!g.expect_picture(config_page, "from_title_screen", "the Config page did not open from the title screen"))
      return;
    // Escape: the Config page's back, to the main list with its cursor on Configuration.
    const auto back_to_main_list = [&](const std::string& shot) {
      g.press("Escape");
      return g.expect_standing_list([](const ScreenPicture& p) { return main_list_cursor(p) == 2; }, shot,
                                    "Escape did not take the Config page back to the main list");
    };
    if (!back_to_main_list("back_to_main_list")) return;
    if (!g.open_settings("F1", kFromMainList, kTitleLastPress, "from_main_list", "the main list")) return;
    if (!back_to_main_list("back_again")) return;
    // Down to the story list's item, Z (Cross) on it: the story list, the main story chosen.
    if (!g.tap_until_picture("Down", kQzPadDown, [](const ScreenPicture& p) { return main_list_cursor(p) == 3; }, 5,
                             "on_the_story_list_item", "Down did not move the main list's cursor"))
      return;
    g.tap("z", kQzPadCross);
    if (!g.expect_standing_list([](const ScreenPicture& p) { return story_list_cursor(p) == 0; }, "story_list",
                                "Z on the story list's item did not show the story list"))
      return;
    if (!g.open_settings("F1", kFromStoryList, kTitleLastPress, "from_story_list", "the story list")) return;
    if (!back_to_main_list("back_from_story_list")) return;
    // Up to New game and Z: the first morning's name entry. Z types the names' glyphs, Return
    // (Start) asks whether they are right, Z turns the question's page and Z says yes.
    if (!g.tap_until_picture("Up", kQzPadUp, [](const ScreenPicture& p) { return main_list_cursor(p) == 1; }, 5,
                             "on_new_game", "Up did not move the main list's cursor"))
      return;
    g.tap("z", kQzPadCross);
    if (!g.expect_picture(name_entry, "name_entry", "New game did not open the name entry")) return;
    if (!g.expect_said("start <first_morning>", 0, "the first morning's script never started")) return;
    for (int round = 0; round < 3 && g.ok(); ++round) {
      for (int typed = 0; typed < 10 && g.ok(); ++typed) g.tap("z", kQzPadCross);
      const size_t asked = g.mark();
      g.tap("Return", kQzPadStart);
      if (g.wait([&] { return g.said("open message request!!", asked); }, 150)) break;
    }
    if (!g.tap_until_said("z", kQzPadCross, "push kai page button!!", 10, "the name's question never turned its page"))
      return;
    if (!g.tap_until_said("z", kQzPadCross, "ok button push", 10, "the name's choice was never taken")) return;
    // The forenoon's event: its message, closed with Z; after school, the town field.
    const size_t event = g.mark();
    if (!g.expect_said("itfMesMngRequestMessage() type=4", event, "the event's message never came")) return;
    if (!g.tap_until_said("z", kQzPadCross, "push kai page button!!", 10, "the event's message was never closed"))
      return;
    if (!g.expect_said("evt Shutdown", event, "the event never ended")) return;
    if (!g.expect_picture(town_field, "town_field", "the town field never showed")) return;
    // In the field, once the pad is the player's: F1 starts the walk from the field.
    if (!g.open_settings_in_field("F1", "from_town_field", "the town field")) return;
    g.press("Escape");
    g.expect_picture(system_page, "back_to_system_page", "Escape did not take the Config page back to the system page");
  });
  SCOPED_TRACE("the run's log: " + run.kept);
  EXPECT_EQ(run.r.exit_code, 0) << run.r.err;
  EXPECT_EQ(run.log.find(kDropped), std::string::npos);
}

// The second story's first floor, reached as a player reaches it: Escape there opens the Config
// page. Its CONTROLS page (the root list's link after the seven options, the eight video and audio
// rows and the import row): Z on KEY UP (1) starts a capture, Escape cancels it (Z then starts it
// again, rather than being captured), and Delete clears the binding, which the settings file
// keeps; Escape goes back to the root list, and Escape again to the system page.
TEST(TestGameSettingsKeys, EscapeOpensTheSettingsScreenOnTheSecondStorysFirstFloorAndWorksItsCapture) {
  const std::string name = "test_game_settings_keys_escape";
  RunLogs logs;
  bool cleared = false;
  const DiscPlayerRun run = own_run(logs, name, "", [&](OwnRun& g) {
    if (!g.expect_said("##### MOVIE START #####", 0, "the opening movie never started")) return;
    // Return on the title screen, each press given ninety frames to show the lists' backdrop (a
    // press on the list would choose its story); the list slides in with the title, and takes no
    // press before it stands still.
    if (!g.tap_until_picture("Return", kQzPadStart, title_lists, 40, "title_left", "Return never left the title screen",
                             90))
      return;
    if (!g.expect_standing_list([](const ScreenPicture& p) { return story_list_cursor(p) == 0; }, "story_list",
                                "Return never showed the story list"))
      return;
    if (!g.tap_until_picture("Down", kQzPadDown, [](const ScreenPicture& p) { return story_list_cursor(p) == 1; }, 5,
                             "on_the_second_story", "Down did not move the story list's cursor"))
      return;
    g.tap("z", kQzPadCross);
    if (!g.expect_standing_list([](const ScreenPicture& p) { return main_list_cursor(p) == 0; }, "main_list",
                                "Z on the second story did not show its main list"))
      return;
    if (!g.tap_until_picture("Down", kQzPadDown, [](const ScreenPicture& p) { return main_list_cursor(p) == 1; }, 5,
                             "on_new_game", "Down did not move the main list's cursor"))
      return;
    g.tap("z", kQzPadCross);
    if (!g.expect_picture(first_floor, "first_floor", "the second story's New Game never showed its first floor"))
      return;
    if (!g.open_settings_in_field("Escape", "from_first_floor", "the first floor")) return;
    // Down to the CONTROLS link and Z: its page. Z on its first row starts a capture.
    for (int row = 0; row < 7 + 8 + 1 && g.ok(); ++row) g.tap("Down", kQzPadDown);
    g.tap("z", kQzPadCross);
    const size_t page = g.mark();
    g.tap("z", kQzPadCross);
    const std::string asked = "qzpc settings: Press a key. Back cancels.\n";
    if (!g.expect_said(asked, page, "Z on the CONTROLS page's first row started no capture")) return;
    const std::string before = g.settings();
    const size_t cancel = g.mark();
    g.press("Escape");
    g.press("z");
    if (!g.expect_said(asked, cancel, "after Escape, Z did not start the capture again (Escape did not cancel it)"))
      return;
    EXPECT_EQ(g.settings(), before) << "Escape changed a binding";
    g.press("Delete");
    cleared = g.wait([&] { return g.settings().find("kb.up = none, W\n") != std::string::npos; }, 300);
    EXPECT_TRUE(cleared) << "Delete did not clear KEY UP (1); the settings file:\n" << g.settings();
    // Escape: the root list; Escape again: the system page.
    g.press("Escape");
    if (!g.expect_picture(config_page, "back_to_the_root_list", "Escape on the CONTROLS page closed the Config page"))
      return;
    g.press("Escape");
    g.expect_picture(system_page, "back_to_system_page", "Escape did not take the Config page back to the system page");
  });
  SCOPED_TRACE("the run's log: " + run.kept);
  EXPECT_EQ(run.r.exit_code, 0) << run.r.err;
  EXPECT_EQ(run.log.find(kDropped), std::string::npos);
  EXPECT_TRUE(cleared);
}

}  // namespace
