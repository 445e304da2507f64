// The keyboard for real: keys pressed through the X server's XTEST extension reach the packet
// through SDL's keyboard state and its key events and the default bindings; and a script's `key F11` reaches the
// settings screen's event hook with the scripted-key marker without touching full screen; and the
// window's own keys (Alt+Return, F11) switch full screen where a window manager grants it and
// press nothing in the game (run under Xvfb with SDL's x11 driver).
#include <gmock/gmock.h>

#include "own_window_manager.h"
#include "own_x_server.h"
#include "pad_fixture.h"
#include "temp_dir.h"
#include "platform/pad/input_script.h"
#include "platform/pad/input_script_lang.h"
#include "platform/pad/input_script_ring.h"
#include "platform/pad/pad_hooks.h"
#include "platform/pad/pad_window.h"
#include "platform/runtime/update_rate.h"
#include "platform/settings/video.h"
#include <SDL.h>
#include <sstream>
#include <vector>
// Xlib's macros (None, Bool, Status) clash with GoogleTest's names: after its headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace pad_test;

namespace {

// Gives the program's window the keyboard focus and presses or releases keys on the server.
struct XKeys {
  Display* display = XOpenDisplay(nullptr);
  XKeys() {
    CHILD_CHECK(display != nullptr);
    int ev = 0, err = 0, major = 0, minor = 0;
    CHILD_CHECK(XTestQueryExtension(display, &ev, &err, &major, &minor));
  }
  ~XKeys() { XCloseDisplay(display); }
  // The program's window: the mapped window named as the program names it (a top-level one, or
  // inside the frame a window manager gives it).
  static Window named_program(Display* d, Window parent) {
    Window root = 0, up = 0, *children = nullptr;  // NOLINT
    unsigned n = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
      char* name = nullptr;
      if (XFetchName(d, children[i], &name) && name && strcmp(name, "Vantrel") == 0) found = children[i];
      if (name) XFree(name);
      if (!found) found = named_program(d, children[i]);
    }
    if (children) XFree(children);
    return found;
  }
  void focus_program_window() {
    const Window target = named_program(display, DefaultRootWindow(display));
    CHILD_CHECK(target != 0);
    XSetInputFocus(display, target, RevertToParent, CurrentTime);
    XSync(display, False);
  }
  void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down ? True : False, CurrentTime);
    XSync(display, False);
  }
};

// Reads until the packet's buttons are `want` (the server's events arrive within a few pumps).
bool read_until(uint16_t want) {
  for (int i = 0; i < 200; ++i) {
    CHILD_CHECK(read_pad() == 32);
    if (buttons() == want) return true;
  }
  return false;
}

void held_keys_press_their_buttons() {
  open_port0();
  CHILD_CHECK(scePadSetMainMode(0, 0, 1, 3) == 1);
  set_frame(9);
  CHILD_CHECK(read_pad() == 32);
  XKeys x;
  x.focus_program_window();
  // Up to the focus change reaching SDL.
  for (int i = 0; i < 20; ++i) read_pad();

  x.key(XK_Left, true);
  CHILD_CHECK(read_until(0x0080));
  CHILD_CHECK(packet()[8 + 1] == 255);
  CHILD_CHECK(packet()[6] == 0 && packet()[7] == 0x80);
  x.key(XK_z, true);
  CHILD_CHECK(read_until(0x4080));
  CHILD_CHECK(packet()[8 + 6] == 255);
  x.key(XK_z, false);
  x.key(XK_Left, false);
  CHILD_CHECK(read_until(0x0000));
  CHILD_CHECK(packet()[6] == 0x80);
  // Pressed and released at once, between two reads: a read holds it, and the next one does not.
  x.key(XK_z, true);
  x.key(XK_z, false);
  CHILD_CHECK(read_until(0x4000));
  CHILD_CHECK(read_pad() == 32 && buttons() == 0);

  // With a gamepad's stick pushed right, holding Left keeps the stick's byte.
  const int index = qz_sdl_virtual_gamepad_attach("Vantrel test gamepad", 26);
  CHILD_CHECK(index >= 0);
  SDL_Joystick* stick = qz_sdl_virtual_open(index);
  for (int i = 0; i < 5 && !qzpc_pad_gamepad(); ++i) read_pad();
  CHILD_CHECK(qzpc_pad_gamepad() != nullptr);
  CHILD_CHECK(qz_sdl_virtual_set_axis(stick, kQzAxisLeftX, 20000) == 0);
  qz_sdl_joystick_update();
  x.key(XK_Left, true);
  CHILD_CHECK(read_until(0x0080));
  CHILD_CHECK(packet()[6] == 231);
  // And with the stick centred again, Left moves it full left.
  CHILD_CHECK(qz_sdl_virtual_set_axis(stick, kQzAxisLeftX, 0) == 0);
  qz_sdl_joystick_update();
  CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(packet()[6] == 0);
  x.key(XK_Left, false);
  CHILD_CHECK(read_until(0x0000));
}

// What the settings event hook was handed: key events with their window id (the marker) and
// scancode. It takes none, so each goes on to the pump's own handling.
struct SettingsSeen {
  int keys = 0;
  uint32_t window = 0;
  int scancode = 0;
};
SettingsSeen sSeen;
int settings_event(const void* raw) {
  const auto* e = static_cast<const SDL_Event*>(raw);
  if (e->type == SDL_KEYDOWN || e->type == SDL_KEYUP) {
    ++sSeen.keys;
    sSeen.window = e->key.windowID;
    sSeen.scancode = e->key.keysym.scancode;
  }
  return 0;
}
uint32_t sClock = 0;
uint32_t script_clock() { return sClock; }

void scripted_f11_reaches_the_settings_hook(const std::string& config) {
  setenv("QZPC_CONFIG", config.c_str(), 1);
  setenv("QZPC_INPUT", "script", 1);
  setenv("QZPC_SETTINGS_TEST", "1", 1);
  CHILD_CHECK(qzcfg_video()->present == 1);  // a window F11 could switch
  qzpc_input_script_set_active_for_test(1);
  parseScript("key F11\nsleep 100\n");
  qzpc_pad_set_settings_hooks(&settings_event, nullptr, nullptr, nullptr);
  qzpc_pad_autopress_set_clock(script_clock);
  open_port0();
  for (sClock = 0; sClock < 10; ++sClock) CHILD_CHECK(read_pad() == 32);
  CHILD_CHECK(sSeen.keys == 2);  // down and up
  CHILD_CHECK(sSeen.window == 0x515A5549);
  CHILD_CHECK(sSeen.scancode == SDL_SCANCODE_F11);
  CHILD_CHECK(qzpc_pad_sdl_window() != nullptr);
  CHILD_CHECK(!qz_sdl_window_fullscreen(qzpc_pad_sdl_window()));
}

// The window's keys against the pad trace: keys held on the server as a player holds them, the
// pad read at the game's 30 updates a second (every read a tick) or at the raised 60 (a tick and
// an interpolated read in turn). Each phase records the trace's frames it read.
struct Phase {
  const char* name;
  uint32_t first = 0, last = 0;  // trace frames
  bool start = false, triangle = false;  // a row of the phase had Start / Triangle pressed
};

struct Player {
  int fps;
  uint32_t frame = 10;
  bool tick = true;
  // Reads the pad for `ms` at the cadence, one trace row a read.
  void hold(int ms) {
    const int period_us = 1000000 / fps;
    for (int elapsed = 0; elapsed < ms * 1000; elapsed += period_us) {
      usleep(period_us);
      qz_dt_ticks = tick ? 1 : 0;
      if (fps == 60) tick = !tick;
      set_frame(++frame);
      CHILD_CHECK(scePadRead(0, 0, packet()) == 32);
    }
    qz_dt_ticks = 1;
  }
};

uint32_t sToolClock = 0;
uint32_t tool_clock() { return ++sToolClock; }

// The trace's rows: frame and the packet's buttons (active low).
std::vector<std::pair<uint32_t, uint16_t>> trace_rows(const std::string& path) {
  std::vector<std::pair<uint32_t, uint16_t>> rows;
  std::istringstream in(read_file(path));
  std::string line;
  std::getline(in, line);
  CHILD_CHECK(line.rfind("flip,frame,ns,", 0) == 0);
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string c; std::getline(row, c, ',');) cells.push_back(c);
    CHILD_CHECK(cells.size() == 23);
    rows.emplace_back(uint32_t(std::stoul(cells[1])), uint16_t(std::stoul(cells[11])));
  }
  return rows;
}

void window_keys_press_nothing(int fps, const std::string& config, const std::string& trace) {
  setenv("QZPC_CONFIG", config.c_str(), 1);
  setenv("QZPC_PAD_TRACE", trace.c_str(), 1);
  qzpc_pad_autopress_set_clock(tool_clock);
  open_port0();
  CHILD_CHECK(scePadSetMainMode(0, 0, 1, 3) == 1);
  CHILD_CHECK(qzcfg_video()->present == 1);  // a window the keys switch
  XKeys x;
  x.focus_program_window();
  Player p{fps};
  p.hold(400);  // up to the focus change reaching SDL
  SDL_Window* const window = qzpc_pad_sdl_window();
  CHILD_CHECK(window && !qz_sdl_window_fullscreen(window));

  std::vector<Phase> phases;
  auto phase = [&](const char* name, const std::function<void()>& keys) {
    Phase ph{name};
    ph.first = p.frame + 1;
    keys();
    p.hold(150);  // what a release leaves waiting is handed out
    ph.last = p.frame;
    phases.push_back(ph);
  };
  auto key = [&](KeySym sym, bool down, int then_ms) {
    x.key(sym, down);
    p.hold(then_ms);
  };
  // Alt held, Return tapped: the switch to full screen.
  phase("alt+return tapped", [&] {
    key(XK_Alt_L, true, 60);
    key(XK_Return, true, 70);
    key(XK_Return, false, 50);
    key(XK_Alt_L, false, 0);
  });
  CHILD_CHECK(qz_sdl_window_fullscreen(window));
  // Held long past the key repeat's start, and Return held on after Alt's release: still the
  // window's, until Return is released.
  phase("alt+return held, then return alone", [&] {
    key(XK_Alt_R, true, 40);
    key(XK_Return, true, 450);
    key(XK_Alt_R, false, 250);
    key(XK_Return, false, 0);
  });
  CHILD_CHECK(!qz_sdl_window_fullscreen(window));
  // F11, bound to Triangle by the settings as well.
  phase("f11 tapped", [&] {
    key(XK_F11, true, 40);
    key(XK_F11, false, 0);
  });
  CHILD_CHECK(qz_sdl_window_fullscreen(window));
  phase("f11 held", [&] {
    key(XK_F11, true, 350);
    key(XK_F11, false, 0);
  });
  CHILD_CHECK(!qz_sdl_window_fullscreen(window));
  // Return pressed first, Alt after: the player's Start, and no switch.
  phase("return, then alt", [&] {
    key(XK_Return, true, 120);
    key(XK_Alt_L, true, 100);
    key(XK_Return, false, 40);
    key(XK_Alt_L, false, 0);
  });
  CHILD_CHECK(!qz_sdl_window_fullscreen(window));
  // Triangle's other key still presses it.
  phase("c tapped", [&] {
    key(XK_c, true, 80);
    key(XK_c, false, 0);
  });

  const auto rows = trace_rows(trace);
  for (const auto& [frame, active_low] : rows)
    for (Phase& ph : phases)
      if (frame >= ph.first && frame <= ph.last) {
        ph.start |= !(active_low & kQzPadStart);
        ph.triangle |= !(active_low & kQzPadTriangle);
      }
  CHILD_CHECK(rows.size() >= p.frame - 10 - 1);  // a row a read
  const bool want_start[] = {false, false, false, false, true, false};
  const bool want_triangle[] = {false, false, false, false, false, true};
  bool ok = true;
  for (size_t i = 0; i < phases.size(); ++i)
    if (phases[i].start != want_start[i] || phases[i].triangle != want_triangle[i]) {
      fprintf(stderr, "phase '%s' at %d fps: Start %d, Triangle %d\n", phases[i].name, fps, phases[i].start,
              phases[i].triangle);
      ok = false;
    }
  CHILD_CHECK(ok);
}

// Alt+Return and F11 under the pad trace, at 30 and 60 updates a second, on an X server of the
// case's own where a window manager grants full screen, as a desktop's does; ends with 0 or a
// report.
void window_keys_case(int fps) {
  TempDir dir;
  OwnXServer server("1280x720x24");
  ASSERT_TRUE(server.ok()) << server.why();
  OwnWindowManager manager(server.display(), dir.mkdirs("window_manager"));
  ASSERT_TRUE(manager.ok()) << manager.why();
  const std::string config =
      dir.write("vantrel.ini", "[video]\npresent = blit\n[input]\nkb.triangle = C, F11\n");
  const std::string trace = dir / "trace.csv";
  const ChildRun r = child_with_stderr([&] {
    child_start();
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    QzpcEeFloatModeScope console;
    window_keys_press_nothing(fps, config, trace);
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, ::testing::HasSubstr("qzpc pad: input.kb.triangle: F11 switches full screen; it presses "
                                          "nothing in the game\n"));
  // The pad's own lines: Start once (the press with Alt after it), Triangle once (C), nothing else.
  std::vector<std::string> changes;
  std::istringstream lines(r.err);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("qzpc pad: port0 buttons ", 0) == 0) changes.push_back(line.substr(24));
  EXPECT_EQ(changes, (std::vector<std::string>{"0x0000", "0x0008", "0x0000", "0x1000", "0x0000"})) << r.err;
}

// Whether the binary was given an X server for its windows: a display (a run by hand keeps only
// one that xvfb-run started for it) and no video driver but X11's (the offscreen entry names its own).
bool x11_here() {
  const char* display = getenv("DISPLAY");
  const char* driver = getenv("SDL_VIDEODRIVER");
  return display && *display && (!driver || !*driver || strcmp(driver, "x11") == 0);
}

// In a case's child: what the binary's entry under Xvfb gives its cases, which a run by hand does not.
void x11_entry_environment() {
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("QZPC_GL_API", "gl", 0);
}

TEST(PadKeyboardX11, AltReturnAndF11SwitchFullScreenAndPressNothingInTheGameAt30UpdatesASecond) { window_keys_case(30); }

TEST(PadKeyboardX11, AltReturnAndF11SwitchFullScreenAndPressNothingInTheGameAt60UpdatesASecond) { window_keys_case(60); }

TEST(PadKeyboardX11, AScriptedF11ReachesTheSettingsHookWithItsMarkerAndLeavesFullScreenAlone) {
  if (!x11_here()) GTEST_SKIP() << "needs an X server (the pad_keyboard_x11 test runs it under Xvfb; by hand, xvfb-run -a)";
  TempDir dir;
  const std::string config = dir.write("vantrel.ini", "[video]\npresent = blit\n");
  EXPECT_EQ(run_in_child([&] {
              child_start();
              x11_entry_environment();
              QzpcEeFloatModeScope console;
              scripted_f11_reaches_the_settings_hook(config);
              _exit(0);
            }),
            0);
}

TEST(PadKeyboardX11, HeldKeysPressTheirButtonsAndTheArrowsMoveACentredStick) {
  if (!x11_here()) GTEST_SKIP() << "needs an X server (the pad_keyboard_x11 test runs it under Xvfb; by hand, xvfb-run -a)";
  EXPECT_EQ(run_in_child([] {
              child_start();
              x11_entry_environment();
              QzpcEeFloatModeScope console;
              held_keys_press_their_buttons();
              _exit(0);
            }),
            0);
}

}  // namespace
