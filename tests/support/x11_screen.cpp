/*
 * Finds other processes' windows by title on an X display, reads their pixels, place and
 * properties, and can focus, close or destroy them; it also fakes keys and paints the root. The
 * public methods take the process-wide turn first and the error guard second, because the guard's
 * state is static and the turn protects it. A title is looked up afresh in each call that takes
 * one, so no window id is kept between calls. Without a display the methods answer false. The
 * picture methods end in picture(), which relies on the turn and guard of its caller.
 */
#include "x11_screen.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace {

Display* dpy(void* d) { return static_cast<Display*>(d); }

// Whether the window says it is this process's (_NET_WM_PID, which SDL sets on its windows).
bool of_this_process(Display* d, Window w) {
  // True asks for the atom without making it: if it does not exist on the server, no window can
  // carry the property.
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", True);
  if (pid_atom == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool mine = false;
  // Xlib hands 32-bit items back as longs, whatever the size of a long, hence the cast below. A
  // window without the property, or with one of another shape, counts as not ours.
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data && type == XA_CARDINAL && format == 32 && count == 1)
    mine = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == getpid();
  if (data) XFree(data);
  return mine;
}

// Depth-first search below `parent` for a mapped window named `name` of another process. Mend:
// the test process's own window (its GL context's, which the GL cases of a whole run leave open
// for the process's life) has the program's name too, and was taken for the program's window.
Window find_named(Display* d, Window parent, const std::string& name) {
  Window root_return = 0, parent_return = 0, *children = nullptr;
  unsigned int n = 0;
  // The window may have gone since its parent listed it; the failed query then just ends this
  // branch of the search.
  if (!XQueryTree(d, parent, &root_return, &parent_return, &children, &n)) return 0;
  Window found = 0;
  // XQueryTree lists children from the bottom of the stack up, so of two siblings with the same
  // title the lower one is found.
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    // A window is viewable when it and all its ancestors are mapped, so nothing below a window
    // that is not viewable can be wanted and its whole subtree is skipped.
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    // The name's bytes whatever their encoding (SDL's message box writes WM_NAME as UTF8_STRING
    // under a UTF-8 locale, which XFetchName does not read).
    XTextProperty title{};
    if (XGetWMName(d, children[i], &title) && title.value) {
      if (title.format == 8 && name == std::string(reinterpret_cast<char*>(title.value), title.nitems) &&
          !of_this_process(d, children[i]))
        found = children[i];
      XFree(title.value);
    }
    // Window managers often put a program's window inside a frame of their own, so the title may
    // sit deeper than the root's direct children.
    if (!found) found = find_named(d, children[i], name);
  }
  if (children) XFree(children);
  return found;
}

// The channel of a pixel under a mask, scaled to 8 bits.
uint8_t channel(unsigned long pixel, unsigned long mask) {
  // An empty mask would keep the loop below from finding a set bit. For mask 0xF800 the shift is
  // 11 and max is 31, so a field of 31 gives 255 and one of 16 gives 16 * 255 / 31 = 131, rounded
  // down.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long max = mask >> shift;
  return uint8_t(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

// Xlib's own state is shared by every connection: connections used on several threads (player
// runs side by side) take turns with every call, and Xlib is made thread-aware before the first.
static std::recursive_mutex& xlib_turn() {
  // Recursive, so a thread that holds the turn may take it again. As a local static it is made on
  // first use, ready even for a screen built during static initialisation.
  static std::recursive_mutex turn;
  return turn;
}
// While a call runs, an error of its own connection (a window another client destroyed between
// two requests, as a box that closes is) is passed over, and the request answers as failed; the
// errors of the process's other connections (the program's own, in a test process) go on to the
// handler installed before. Taken under xlib_turn; the outermost guard of a call acts.
class PassOverErrors {
 public:
  explicit PassOverErrors(void* d) : d_(static_cast<Display*>(d)) {
    // Without a display nothing is counted, and the destructor makes the same test first, so the
    // depth stays balanced.
    if (!d_ || depth_++ > 0) return;
    // Requests are buffered and their errors arrive later. This sync brings in the errors of
    // earlier requests while the old handler is still in place.
    XSync(d_, False);
    ours_ = d_;
    previous_ = XSetErrorHandler(pass_over);
  }
  ~PassOverErrors() {
    if (!d_ || --depth_ > 0) return;
    // Errors of this call's last requests must arrive while pass_over is installed. Later they
    // would reach the previous handler, and Xlib's default one ends the process.
    XSync(d_, False);
    XSetErrorHandler(previous_);
    ours_ = nullptr;
  }
  PassOverErrors(const PassOverErrors&) = delete;
  PassOverErrors& operator=(const PassOverErrors&) = delete;

 private:
  static int pass_over(Display* d, XErrorEvent* e) {
    if (d == ours_) return 0;
    return previous_ ? previous_(d, e) : 0;
  }
  // Static because Xlib has one error handler for the whole process, not one per connection.
  static inline int depth_ = 0;
  static inline Display* ours_ = nullptr;
  static inline XErrorHandler previous_ = nullptr;
  Display* d_;
};

static Display* open_display(const char* name) {
  std::lock_guard<std::recursive_mutex> turn(xlib_turn());
  static const bool threads = XInitThreads() != 0;
  (void)threads;
  return XOpenDisplay(name);
}

// A null name makes XOpenDisplay use the DISPLAY variable. If the connection fails, display_ is
// null and the object can still be used; its methods answer false.
X11Screen::X11Screen() : display_(open_display(nullptr)) {}
X11Screen::X11Screen(const std::string& display) : display_(open_display(display.empty() ? nullptr : display.c_str())) {}
X11Screen::~X11Screen() {
  std::lock_guard<std::recursive_mutex> turn(xlib_turn());
  if (display_) XCloseDisplay(dpy(display_));
}

bool X11Screen::paint_root(uint8_t r, uint8_t g, uint8_t b) {
  std::lock_guard<std::recursive_mutex> turn(xlib_turn());
  PassOverErrors pass_over(display_);
  if (!display_) return false;
  Display* d = dpy(display_);
  const int screen = DefaultScreen(d);
  XColor colour{};
  // Times 257 spreads 8 bits over X's 16, so that 0xFF becomes 0xFFFF and 0x80 becomes 0x8080.
  colour.red = uint16_t(r * 257);
  colour.green = uint16_t(g * 257);
  colour.blue = uint16_t(b * 257);
  colour.flags = DoRed | DoGreen | DoBlue;
  if (!XAllocColor(d, DefaultColormap(d, screen), &colour)) return false;
  const Window root = RootWindow(d, screen);
  XSetWindowBackground(d, root, colour.pixel);
  // Setting the background does not repaint what is already shown; the clear does.
  XClearWindow(d, root);
  XSync(d, False);
  return true;
}

bool X11Screen::window_picture(const std::string& name, ScreenPicture* out) {
  std::lock_guard<std::recursive_mutex> turn(xlib_turn());
  PassOverErrors pass_over(display_);
  if (!display_) return false;
  Display* d = dpy(display_);
  const Window w = find_named(d, DefaultRootWindow(d), name);
  XWindowAttributes a;
  if (!w || !XGetWindowAttributes(d, w, &a)) return false;
  // The attributes' size leaves out the border, and 0, 0 is the corner inside it, so the picture
  // holds the window's contents alone.
  return picture(w, 0, 0, a.width, a.height, out);
}

bool X11Screen::drawable_picture(unsigned long window, ScreenPicture* out) {
  std::lock_guard<std::recursive_mutex> turn(xlib_turn());
  PassOverErrors pass_over(display_);
  if (!display_) return false;
  XWindowAttributes a;
  if (!window || !XGetWindowAttributes(dpy(display_), window, &a)) return false;
  return picture(window, 0, 0, a.width, a.height, out);
}

bool X11Screen::resize_drawable(unsigned long window, int width, int height) {
  std::lock_guard<std::recursive_mutex> turn(xlib_turn());
  PassOverErrors pass_over(display_);
  // X refuses a size of 0, and a negative one would turn into a huge unsigned number.
  if (!display_ || !window || width < 1 || height < 1) return false;
  XResizeWindow(dpy(display_), window, unsigned(width), unsigned(height));
  XSync(dpy(display_), False);
  XWindowAttributes a;
  // A window manager may change a resize or carry it out later, so true means that the size read
  // after the sync is the one asked for.
  return XGetWindowAttributes(dpy(display_), window, &a) && a.width == width && a.height == height;
}

bool X11Screen::window_rectangle(const std::string& name, ScreenRectangle* out) {
  std::lock_guard<std::recursive_mutex> turn(xlib_turn());
  PassOverErrors pass_over(display_);
  if (!display_) return false;
  Display* d = dpy(display_);
  XSync(d, False);
  const Window w = find_named(d, DefaultRootWindow(d), name);
  XWindowAttributes a;
  Window child = 0;
  // The position in the attributes counts from the parent, which may be a window manager's frame,
  // so the window's origin is translated to root coordinates instead.
  if (!w || !XGetWindowAttributes(d, w, &a) ||
      !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &out->x, &out->y, &child))
    return false;
  out->width = a.width;
  out->height = a.height;
  return true;
}

bool X11Screen::close_window(const std::string& name) {
  std::lock_guard<std::recursive_mutex> turn(xlib_turn());
  PassOverErrors pass_over(display_);
  Display* d = dpy(display_);
  if (!d) return false;
  const Window w = find_named(d, DefaultRootWindow(d), name);
  if (!w) return false;
  XEvent e{};
  // The message a window manager sends for its close button: the program decides whether and when
  // to go, and may ask its user first.
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. True means it
  // was sent, not that the window has closed.
  const bool sent = XSendEvent(d, w, False, NoEventMask, &e) != 0;
  XFlush(d);
  return sent;
}

bool X11Screen::destroy_window(const std::string& name) {
  std::lock_guard<std::recursive_mutex> turn(xlib_turn());
  PassOverErrors pass_over(display_);
  Display* d = dpy(display_);
  if (!d) return false;
  const Window w = find_named(d, DefaultRootWindow(d), name);
  if (!w) return false;
  // Unlike close_window this does not ask: the server removes the window whatever its program is
  // doing.
  XDestroyWindow(d, w);
  XSync(d, False);
  return true;
}

bool X11Screen::window_pid(const std::string& name, long* pid) {
  std::lock_guard<std::recursive_mutex> turn(xlib_turn());
  PassOverErrors pass_over(display_);
  Display* d = dpy(display_);
  if (!d) return false;
  const Window w = find_named(d, DefaultRootWindow(d), name);
  if (!w) return false;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // One 32-bit CARDINAL is the accepted shape; with anything else *pid keeps its old value and the
  // call answers false.
  const bool read = XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                                       &format, &items, &after, &data) == Success &&
                    data && type == XA_CARDINAL && format == 32 && items == 1;
  if (read) *pid = long(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return read;
}

bool X11Screen::focus_window(const std::string& name) {
  std::lock_guard<std::recursive_mutex> turn(xlib_turn());
  PassOverErrors pass_over(display_);
  Display* d = dpy(display_);
  if (!d) return false;
  const Window w = find_named(d, DefaultRootWindow(d), name);
  if (!w) return false;
  // If the window later goes away, the focus falls back to its closest viewable ancestor. True
  // means the request was made; a refusal by the server is passed over by the guard.
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  return true;
}

bool X11Screen::key(const std::string& key, bool down) {
  std::lock_guard<std::recursive_mutex> turn(xlib_turn());
  PassOverErrors pass_over(display_);
  Display* d = dpy(display_);
  int event = 0, error = 0, major = 0, minor = 0;
  if (!d || !XTestQueryExtension(d, &event, &error, &major, &minor)) return false;
  // Takes X keysym names such as "Return" or "a". An unknown name and a key absent from the
  // keyboard map both end with code 0 and answer false.
  const KeySym sym = XStringToKeysym(key.c_str());
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
  if (code == 0) return false;
  // The key goes to whatever has the focus, as a real one would, so focus_window belongs before
  // it. It stays down until a call with `down` false. No modifier is added: "A" usually shares its
  // keycode with "a" and needs Shift pressed separately.
  XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
  XSync(d, False);
  return true;
}

namespace {
// The 32-bit items of a property (windows or atoms), none when it cannot be read.
std::vector<unsigned long> property_items(Display* d, Window w, const char* property, Atom type) {
  std::vector<unsigned long> items;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Reads at most 4096 items; a longer list is cut there without a sign to the caller.
  if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 4096, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data && actual == type && format == 32)
    items.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
  if (data) XFree(data);
  return items;
}
bool holds(const std::vector<unsigned long>& items, unsigned long item) {
  for (unsigned long i : items)
    if (i == item) return true;
  return false;
}
}  // namespace

bool X11Screen::window_manager(bool* full_screen, bool* marked) {
  std::lock_guard<std::recursive_mutex> turn(xlib_turn());
  PassOverErrors pass_over(display_);
  // Cleared before the first return, so a failed call leaves no old answers behind. Either pointer
  // may be null.
  if (full_screen) *full_screen = false;
  if (marked) *marked = false;
  Display* d = dpy(display_);
  if (!d) return false;
  const Window root = DefaultRootWindow(d);
  // Two steps: the root names a check window, and that window must name itself in the same
  // property. If the root says 0x400001, `marked` becomes true at once, but the call succeeds only
  // if window 0x400001 also says 0x400001.
  const std::vector<unsigned long> check = property_items(d, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (check.size() != 1) return false;
  if (marked) *marked = true;
  // (A window manager that ended may leave the root's property naming a window that is gone.)
  const std::vector<unsigned long> self = property_items(d, Window(check[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (self.size() != 1 || self[0] != check[0]) return false;
  if (full_screen)
    *full_screen = holds(property_items(d, root, "_NET_SUPPORTED", XA_ATOM), XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
  return true;
}

bool X11Screen::window_in_full_screen(const std::string& name) {
  std::lock_guard<std::recursive_mutex> turn(xlib_turn());
  PassOverErrors pass_over(display_);
  Display* d = dpy(display_);
  if (!d) return false;
  const Window w = find_named(d, DefaultRootWindow(d), name);
  // Goes by the state recorded on the window, not by its size: a window that merely covers the
  // screen answers false.
  return w && holds(property_items(d, w, "_NET_WM_STATE", XA_ATOM), XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
}

bool X11Screen::screen_size(int* width, int* height) {
  std::lock_guard<std::recursive_mutex> turn(xlib_turn());
  PassOverErrors pass_over(display_);
  if (!display_) return false;
  // These macros read Xlib's own record of the connection and send no request to the server.
  Display* d = dpy(display_);
  *width = DisplayWidth(d, DefaultScreen(d));
  *height = DisplayHeight(d, DefaultScreen(d));
  return true;
}

bool X11Screen::root_picture(int x, int y, int width, int height, ScreenPicture* out) {
  std::lock_guard<std::recursive_mutex> turn(xlib_turn());
  PassOverErrors pass_over(display_);
  if (!display_) return false;
  return picture(DefaultRootWindow(dpy(display_)), x, y, width, height, out);
}

// The caller must hold the turn and an error guard and have checked display_, which is not tested
// here.
bool X11Screen::picture(unsigned long drawable, int x, int y, int width, int height, ScreenPicture* out) {
  Display* d = dpy(display_);
  XSync(d, False);
  // The server refuses a rectangle that reaches outside the drawable or a window that is not
  // viewable. The guard passes that error over, the image is null, and `out` is left untouched.
  XImage* image = XGetImage(d, drawable, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return false;
  out->width = width;
  out->height = height;
  out->rgba.resize(size_t(width) * size_t(height) * 4);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      const unsigned long p = XGetPixel(image, col, row);
      // Rows run from the top without padding: column 3 of row 2 in a picture 10 wide starts at
      // byte (2 * 10 + 3) * 4 = 92.
      uint8_t* px = out->rgba.data() + (size_t(row) * size_t(width) + size_t(col)) * 4;
      px[0] = channel(p, image->red_mask);
      px[1] = channel(p, image->green_mask);
      px[2] = channel(p, image->blue_mask);
      px[3] = 255;
    }
  // Frees the pixel data along with the image structure.
  XDestroyImage(image);
  return true;
}
