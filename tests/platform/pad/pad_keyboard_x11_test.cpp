// The keyboard for real: keys pressed through the X server's XTEST extension reach the packet
// through SDL's keyboard state and the default bindings (run under Xvfb with SDL's x11 driver).
#include "pad_fixture.h"
#include "platform/pad/pad_window.h"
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
