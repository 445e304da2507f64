// Reads what an X server shows, for tests of a program's window under Xvfb: the picture a person
// would see, taken from the server and not from the program's own GL.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ScreenPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top row first, alpha 255
  const uint8_t* at(int x, int y) const { return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

// A window's place on the screen: its top-left corner in root coordinates and its size.
struct ScreenRectangle {
  int x = 0, y = 0, width = 0, height = 0;
};

// Connection to $DISPLAY, or to the display named ("" for $DISPLAY); every call fails (false)
// without one. A window looked up by name is another process's: never one of the test process's
// own (its GL context's window has the program's name too).
class X11Screen {
 public:
  X11Screen();
  explicit X11Screen(const std::string& display);
  ~X11Screen();
  X11Screen(const X11Screen&) = delete;
  X11Screen& operator=(const X11Screen&) = delete;
  bool connected() const { return display_ != nullptr; }

  // Paints the root window's background in one colour, so that anything not drawn over shows it.
  bool paint_root(uint8_t r, uint8_t g, uint8_t b);
  // The mapped top-level window whose name is `name`: its contents in `out`; false when there is
  // no such window.
  bool window_picture(const std::string& name, ScreenPicture* out);
  // The contents of the window of X id `window`, whichever process's it is (this one's too).
  bool drawable_picture(unsigned long window, ScreenPicture* out);
  // Resizes the window of X id `window` from this connection, as a window manager or another
  // client does, once the server has done it; false when the server did not give it that size.
  bool resize_drawable(unsigned long window, int width, int height);
  // The mapped top-level window whose name is `name`: where it lies on the screen.
  bool window_rectangle(const std::string& name, ScreenRectangle* out);
  // Asks the mapped top-level window named `name` to close, as a window manager does when the
  // player clicks its close box (WM_DELETE_WINDOW); false when there is no such window.
  bool close_window(const std::string& name);
  // Destroys the mapped top-level window named `name`, as another client may (xdotool's
  // windowclose); false when there is no such window.
  bool destroy_window(const std::string& name);
  // The process that made the mapped top-level window named `name`, as its _NET_WM_PID property
  // says; false when there is no such window or property.
  bool window_pid(const std::string& name, long* pid);
  // Gives the mapped top-level window named `name` the keyboard focus; false when there is none.
  bool focus_window(const std::string& name);
  // Presses (`down`) or releases the key of the keysym named `key` ("z", "Down") through the
  // server's XTEST extension, as the keyboard does; false without the extension or the key.
  bool key(const std::string& key, bool down);
  // Whether a window manager runs on the display: an EWMH one, whose check window (the root's
  // _NET_SUPPORTING_WM_CHECK) names itself; `full_screen`, when given, is whether it lists
  // _NET_WM_STATE_FULLSCREEN among what it supports, and `marked` whether the root names a check
  // window at all (one that ended without clearing its marks leaves it naming a window gone).
  bool window_manager(bool* full_screen = nullptr, bool* marked = nullptr);
  // The mapped top-level window named `name`: whether its _NET_WM_STATE holds
  // _NET_WM_STATE_FULLSCREEN (a window manager's word that it is in full screen).
  bool window_in_full_screen(const std::string& name);
  // The default screen's size in pixels.
  bool screen_size(int* width, int* height);
  // The screen's contents in the rectangle.
  bool root_picture(int x, int y, int width, int height, ScreenPicture* out);

 private:
  bool picture(unsigned long drawable, int x, int y, int width, int height, ScreenPicture* out);
  void* display_ = nullptr;
};
