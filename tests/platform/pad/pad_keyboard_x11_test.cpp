// The keyboard for real: keys pressed through the X server's XTEST extension reach the packet
// through SDL's keyboard state and its key events and the default bindings; and a script's `key F11` reaches the
// settings screen's event hook with the scripted-key marker without touching full screen (run
// under Xvfb with SDL's x11 driver).
#include "pad_fixture.h"
#include "temp_dir.h"
#include "platform/pad/input_script.h"
#include "platform/pad/input_script_lang.h"
#include "platform/pad/input_script_ring.h"
#include "platform/pad/pad_hooks.h"
#include "platform/pad/pad_window.h"
#include "platform/settings/video.h"
#include <SDL.h>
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
  // The one mapped top-level window is the program's.
  void focus_program_window() {
    Window root = 0, parent = 0, *children = nullptr;  // NOLINT
    unsigned n = 0;
    CHILD_CHECK(XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &n));
    Window target = 0;
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable) target = children[i];
    }
    if (children) XFree(children);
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

TEST(PadKeyboardX11, AScriptedF11ReachesTheSettingsHookWithItsMarkerAndLeavesFullScreenAlone) {
  const char* display = getenv("DISPLAY");
  const char* driver = getenv("SDL_VIDEODRIVER");
  if (!display || !*display || !driver || strcmp(driver, "x11") != 0)
    GTEST_SKIP() << "needs an X server and SDL_VIDEODRIVER=x11 (the pad_keyboard_x11 test runs it under Xvfb)";
  TempDir dir;
  const std::string config = dir.write("vantrel.ini", "[video]\npresent = blit\n");
  EXPECT_EQ(run_in_child([&] {
              child_start();
              QzpcEeFloatModeScope console;
              scripted_f11_reaches_the_settings_hook(config);
              _exit(0);
            }),
            0);
}

TEST(PadKeyboardX11, HeldKeysPressTheirButtonsAndTheArrowsMoveACentredStick) {
  const char* display = getenv("DISPLAY");
  const char* driver = getenv("SDL_VIDEODRIVER");
  if (!display || !*display || !driver || strcmp(driver, "x11") != 0)
    GTEST_SKIP() << "needs an X server and SDL_VIDEODRIVER=x11 (the pad_keyboard_x11 test runs it under Xvfb)";
  EXPECT_EQ(run_in_child([] {
              child_start();
              QzpcEeFloatModeScope console;
              held_keys_press_their_buttons();
              _exit(0);
            }),
            0);
}

}  // namespace
