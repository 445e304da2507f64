// The comma key bound to Cross, by the settings file and by the settings screen's capture, pressed
// for real: the key held on an X server of the case's own through its XTEST extension, as a
// player holds it, reaches the pad read through SDL's x11 driver (in the pad_keyboard_x11 entry).
// And a player run from a terminal whose settings file has key lines the program cannot follow as
// written: each is said on the terminal and in the log, and Cross and Start keep keys that press
// them.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dialog_stand_in.h"
#include "own_x_server.h"
#include "pad_fixture.h"
#include "platform/pad/pad_hooks.h"
#include "platform/sdl/window.h"
#include "platform/settings/settings_screen.h"
#include "player_run_env.h"
#include "run_program.h"
#include "temp_dir.h"
#include "test_game_disc.h"
#include "x11_screen.h"

using namespace pad_test;

namespace {

// Reads the pad for about `ms`, a read every few milliseconds; the buttons any read had pressed.
uint16_t read_for(int ms) {
  uint16_t seen = 0;
  const uint64_t end = qz_sdl_ticks_ms() + uint64_t(ms);
  while (qz_sdl_ticks_ms() < end) {
    CHILD_CHECK(read_pad() == 32);
    seen |= buttons();
  }
  return seen;
}

// The program's window with the keyboard focus, as a player's click gives it.
void focus_the_window() {
  SDL_Window* window = qzpc_pad_sdl_window();
  CHILD_CHECK(window != nullptr);
  SDL_SetWindowInputFocus(window);
  for (int i = 0; i < 2000 && SDL_GetKeyboardFocus() != window; ++i) CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(SDL_GetKeyboardFocus() == window);
}

// Holds the key of the keysym named `key` for `ms`, then lets it go; the buttons the pad reads
// had pressed while it was held and in the 100 ms after.
uint16_t hold(X11Screen& x, const char* key, int ms) {
  CHILD_CHECK(x.key(key, true));
  uint16_t seen = read_for(ms);
  CHILD_CHECK(x.key(key, false));
  return seen | read_for(100);
}

int settings_event(const void* event) { return qz_settings_event(static_cast<const SDL_Event*>(event)); }

// Runs `body` in a child on the case's own X server with SDL's x11 driver and the settings file
// `config`; the case passes when the child ends with 0.
void on_own_server(const std::string& config, void (*body)(const std::string& config)) {
  OwnXServer server("1280x720x24");
  ASSERT_TRUE(server.ok()) << server.why();
  const ChildRun r = child_with_stderr([&] {
    child_start();
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("QZPC_CONFIG", config.c_str(), 1);
    QzpcEeFloatModeScope console;
    body(config);
  });
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(PadKeyboardX11, TheCommaKeyBoundByTheFilePressesCross) {
  TempDir dir;
  on_own_server(dir.write("vantrel.ini", "[input]\nkb.cross = Comma\n"), [](const std::string&) {
    open_port0();
    set_frame(9);
    focus_the_window();
    X11Screen x;
    CHILD_CHECK(hold(x, "comma", 150) == kQzPadCross);
    CHILD_CHECK(hold(x, "z", 150) == 0);  // Cross's default key is the comma now
  });
}

TEST(PadKeyboardX11, TheCommaKeyCapturedByTheSettingsScreenPressesCross) {
  TempDir dir;
  on_own_server(dir.write("vantrel.ini", qzcfg_template()), [](const std::string& config) {
    setenv("QZPC_SETTINGS_TEST", "1", 1);
    qzpc_pad_set_settings_hooks(settings_event, qz_settings_model_capturing, qz_settings_active, qz_settings_pad);
    open_port0();
    set_frame(9);
    focus_the_window();
    X11Screen x;
    CHILD_CHECK(hold(x, "comma", 150) == 0);  // unbound
    // The CONTROLS page, KEY CROSS (1): the next key pressed is Cross's first key.
    jqcfg_begin();
    int controls = -1;
    for (int i = 0; i < jqcfg_count() && controls < 0; ++i) {
      CfgRowView v;
      if (jqcfg_row(i, &v) == 0 && strcmp(v.label, "CONTROLS") == 0) controls = i;
    }
    CHILD_CHECK(controls >= 0 && jqcfg_activate(controls, 0) == 2);
    CHILD_CHECK(jqcfg_activate(8, 0) == 1 && jqcfg_capturing() == 1);
    CHILD_CHECK(hold(x, "comma", 150) == 0);  // the screen takes it
    CHILD_CHECK(jqcfg_capturing() == 0);
    CfgRowView cross;
    CHILD_CHECK(jqcfg_row(8, &cross) == 0 && strcmp(cross.value, "Comma") == 0);
    CHILD_CHECK(read_file(config).find("\nkb.cross = Comma, none\n") != std::string::npos);
    jqcfg_end();
    CHILD_CHECK(hold(x, "comma", 150) == kQzPadCross);
    CHILD_CHECK(hold(x, "z", 150) == 0);
    // And a run that starts from that file binds it too.
    qzcfg_clear();
    qzpc_pad_bindings_reset();
    qzpc_pad_reload_bindings();
    CHILD_CHECK(qzpc_pad_key_buttons(SDL_SCANCODE_COMMA) == kQzPadCross);
  });
}

// A player's run from a terminal on the synthetic disc, in a window on an X server of the case's
// own, with no script: its settings file leaves Cross and Start without a key, names a key and a
// gamepad button that are none, an empty key name and a third key. The terminal and the log say
// each line once, and the player's Z, Return and X, held as a finger holds them once the game
// reads the pad, press Cross, Start and Circle by their default keys. SIGTERM then ends the run in
// order.
TEST(PadKeyboardX11, KeyLinesTheFileCannotFollowAreSaidOnTheTerminalAndInTheLogAndCrossAndStartKeepKeys) {
  OwnXServer server;
  ASSERT_TRUE(server.ok()) << server.why();
  TempDir home;
  const std::string disc = home.write("disc.iso", test_game_disc());
  const std::string folder = home.mkdirs("data/Vantrel/DuskmereVell");
  home.write("data/Vantrel/DuskmereVell/vantrel.ini",
             "[game]\niso = " + disc +
                 "\n[video]\nresolution = native:1\n[input]\nkb.cross = none, none\nkb.start = @\nkb.circle = ,\n"
                 "kb.l1 = Q, G, H\npad.start = jump\n");
  const std::string log_path = folder + "/vantrel.log";
  const std::vector<std::string> lines = {
      "qzpc pad: input.kb.cross: Cross and Start keep at least one key, so that the keyboard can always confirm and "
      "leave: Cross keeps its default key Z",
      "qzpc pad: input.kb.circle: empty key name '', and Circle keeps its default key X",
      "qzpc pad: input.kb.start: unknown key '@', and Start keeps its default key Return",
      "qzpc pad: input.pad.start: unknown gamepad button 'jump', and Start keeps its default button start",
      "qzpc pad: input.kb.l1: a button takes two keys at most; H is left out",
  };
  // The player: once the game reads the pad, each key held 150 ms, then the pad's line of its
  // button waited for (a few seconds at most) before the next.
  struct Press {
    const char* key;
    const char* seen;
  };
  const Press presses[] = {{"z", "qzpc pad: port0 buttons 0x4000\n"},
                           {"Return", "qzpc pad: port0 buttons 0x0008\n"},
                           {"x", "qzpc pad: port0 buttons 0x2000\n"}};
  std::atomic<bool> ended{false}, done{false};
  const auto wait_for = [&](const std::string& text, size_t from, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ended && std::chrono::steady_clock::now() < until) {
      const std::string log = read_file(log_path);
      if (log.size() > from && log.find(text, from) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  std::thread player([&] {
    if (wait_for("qzpc pad: port0 buttons 0x0000\n", 0, 240000)) {
      X11Screen x(server.display());
      for (const Press& p : presses) {
        const size_t from = read_file(log_path).size();
        x.focus_window("Vantrel");
        x.key(p.key, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        x.key(p.key, false);
        wait_for(p.seen, from, 5000);
      }
    }
    done = true;
  });
  const std::vector<std::pair<std::string, std::string>> env = {{"HOME", home.path()},
                                                                 {"XDG_DATA_HOME", home.file("data")},
                                                                 {"PATH", DialogStandIn(home).bin()},
                                                                 {"DISPLAY", server.display()}};
  TerminalStop stop;
  stop.ready = [&] { return done.load(); };
  stop.stop_signal = SIGTERM;
  std::string left = "the run's end was not seen";
  stop.at_exit = [&](pid_t pid) { left = run_processes_left(pid, home.path()); };
  const RunResult r = run_on_terminal(VANTREL_EXE, {}, env, player_run_unset(set_names(env)), 300000, stop);
  ended = true;
  player.join();
  const std::string log = read_file(log_path);
  EXPECT_EQ(r.exit_code, 0) << r.out << log;
  EXPECT_EQ(left, "") << "processes of the run still ran at its end";
  for (const std::string& line : lines) {
    EXPECT_EQ(occurrences(r.out, line + "\r\n"), 1) << line << "\nthe terminal showed:\n" << r.out;
    EXPECT_EQ(occurrences(log, "\n" + line + "\n"), 1) << line << "\n" << log;
  }
  for (const Press& p : presses) EXPECT_NE(log.find(p.seen), std::string::npos) << p.key << " pressed nothing\n" << log;
  EXPECT_EQ(player_run_log_fault(log, set_names(env)), "");
}

}  // namespace
