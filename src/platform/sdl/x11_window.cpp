// The program window as the X server has it (SDL2 talks to the server through Xlib; its
// connection is the window's).
#include "platform/sdl/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

#include "platform/diag/diag.h"
#include "platform/sdl/x11_display.h"

namespace {

// SDL's connection and the window's X id, on the x11 driver once the program's handlers are in.
bool x11_window(SDL_Window* window, Display** display, Window* xwindow) {
  if (!window || !qz_sdl_x11_watching() || qz_sdl_display_lost() || qz_sdl_window_destroyed()) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *xwindow = info.info.x11.window;
  return *display && *xwindow;
}

// The one window a WINDOW property of `on` names, 0 without one.
Window window_property(Display* display, Window on, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  if (XGetWindowProperty(display, on, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
          Success &&
      type == XA_WINDOW && format == 32 && count == 1 && data)
    named = Window(reinterpret_cast<unsigned long*>(data)[0]);
  if (data) XFree(data);
  return named;
}

std::atomic<uint64_t> sGeometryQueries{0};

// The size the server last gave, held for the frame (each query is a round trip to the server).
// The lock is never held across a request: an X error handler that ends the run does so on the
// thread of the request.
struct HeldSize {
  SDL_Window* window = nullptr;  // null: none held
  int width = 0, height = 0;
  uint64_t renewals = 0;  // a query's answer is held only when no renewal came while it was asked
};
std::mutex sHeldLock;
HeldSize sHeld;

bool ask_size(Display* display, Window xwindow, int* width, int* height) {
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  sGeometryQueries.fetch_add(1, std::memory_order_relaxed);
  // (A window destroyed from outside fails here as in its other requests: the run then ends.)
  if (!XGetGeometry(display, xwindow, &root, &x, &y, &w, &h, &border, &depth) || w == 0 || h == 0) return false;
  *width = int(w);
  *height = int(h);
  return true;
}

// Asks the server and holds its answer, unless a renewal came meanwhile.
bool ask_and_hold(SDL_Window* window, Display* display, Window xwindow, int* width, int* height) {
  uint64_t renewals = 0;
  {
    std::lock_guard<std::mutex> lock(sHeldLock);
    renewals = sHeld.renewals;
  }
  if (!ask_size(display, xwindow, width, height)) return false;
  std::lock_guard<std::mutex> lock(sHeldLock);
  if (sHeld.renewals == renewals) sHeld = {window, *width, *height, renewals};
  return true;
}

}  // namespace

bool qz_sdl_x11_window_size(SDL_Window* window, int* width, int* height) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!x11_window(window, &display, &xwindow)) return false;
  qz_sdl_x11_window_size_renew();
  return ask_and_hold(window, display, xwindow, width, height);
}

bool qz_sdl_x11_frame_window_size(SDL_Window* window, int* width, int* height) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!x11_window(window, &display, &xwindow)) return false;
  {
    std::lock_guard<std::mutex> lock(sHeldLock);
    if (sHeld.window == window) {
      *width = sHeld.width;
      *height = sHeld.height;
      return true;
    }
  }
  return ask_and_hold(window, display, xwindow, width, height);
}

void qz_sdl_x11_window_size_renew() {
  std::lock_guard<std::mutex> lock(sHeldLock);
  sHeld = {nullptr, 0, 0, sHeld.renewals + 1};
}

uint64_t qz_sdl_x11_window_size_queries() { return sGeometryQueries.load(std::memory_order_relaxed); }

bool qz_sdl_x11_full_screen_grantable(SDL_Window* window, std::string* name) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!x11_window(window, &display, &xwindow)) return true;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, xwindow, &attributes)) return true;
  const Window root = attributes.root;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  bool grantable = false;
  if (const Window wm = window_property(display, root, check); wm != 0) {
    // A window manager that ended leaves its root property behind, naming a window that is gone:
    // its own check window names itself only while it runs.
    qz_sdl_x11_pass_over_errors_of(wm);
    const Window self = window_property(display, wm, check);
    const bool gone = qz_sdl_x11_passed_over_error();
    if (!gone && self == wm) {
      const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
      const Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after,
                             &data) == Success &&
          type == XA_ATOM && format == 32 && data) {
        const unsigned long* atoms = reinterpret_cast<unsigned long*>(data);
        for (unsigned long i = 0; i < count && !grantable; ++i) grantable = atoms[i] == full;
      }
      if (data) XFree(data);
    }
  }
  if (!grantable && name) {
    const char* shown = DisplayString(display);
    *name = qzdiag_escaped(shown && *shown ? shown : "(unnamed)");
  }
  return grantable;
}
