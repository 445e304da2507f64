// SDL2 behind the layer of sdl.h.
#include "platform/sdl/sdl.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/diag/diag.h"
#include "platform/os/box_process.h"
#include "platform/os/dialog.h"
#include "platform/os/terminal.h"
#include "platform/sdl/x11_display.h"
#include "platform/sdl/x11_window.h"

namespace {

// About 70 characters to a line, which fits the box on any screen in SDL's font.
constexpr size_t kBoxLineWidth = 70;

int sdl_own_box(const char* title, const char* text) {
  qz_sdl_x11_box_watch();
  // Mend: the process SDL forks to show its box outlived a run that ended while the box was up
  // (it kept the quit layer's SIGTERM handler, which nothing of it serves): it is one of the run's
  // box processes, ended with the run.
  qz_os_box_process_begin();
  const int rc = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
  qz_os_box_process_end();
  return rc == 0 ? 0 : -1;
}

QzSdlMessageBoxFn own_box = sdl_own_box;

// Runs the desktop's dialog program for a box: 0 once it was shown and closed, -1 when it failed.
int desktop_box(const std::vector<std::string>& command) {
  std::string line, error;
  return qz_os_run_dialog(command, 2, &line, &error) < 0 ? -1 : 0;
}

int sdl_error_box(const char* title, const char* text) {
  if (!qz_sdl_display_named()) return -1;
  // Mend: under a display over the network that nothing answers, the box's program (SDL's own or
  // the dialog program) waited for the connection's retries, minutes with nothing said, after the
  // problem's line: no box is shown there, and the line says why, once.
  char why[1024];
  if (qz_sdl_x11_network_display_fails(why, sizeof why)) {
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) qz_os_problem_line((std::string("qzpc: no box can be shown: ") + why + "\n").c_str());
    return -1;
  }
  // Linux adaptation: the desktop's dialog program (zenity, else kdialog) shows the box in the
  // desktop's own look, as it shows the file dialog; SDL's own box when neither is installed.
  const std::string zenity = qz_os_find_program("zenity");
  if (!zenity.empty() &&
      desktop_box({zenity, "--error", std::string("--title=") + title, "--no-markup", std::string("--text=") + text}) == 0)
    return 0;
  const std::string kdialog = zenity.empty() ? qz_os_find_program("kdialog") : "";
  if (!kdialog.empty() && desktop_box({kdialog, "--title", title, "--error", text}) == 0) return 0;
  // SDL's box sizes itself to its longest line, wider than the screen for a long text.
  return own_box(title, qz_sdl_box_lines(text, kBoxLineWidth).c_str());
}

QzSdlMessageBoxFn error_box = sdl_error_box;

}  // namespace

bool qz_sdl_display_named() {
  const char* x11 = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

// A copy, so that callers release every path of theirs with free() rather than SDL's own.
char* qz_sdl_pref_path(const char* organisation, const char* application) {
  char* path = SDL_GetPrefPath(organisation, application);
  if (!path) return nullptr;
  char* copy = strdup(path);
  SDL_free(path);
  return copy;
}

int qz_sdl_error_box(const char* title, const char* text) { return error_box(title, text); }

std::string qz_sdl_box_lines(const char* text, size_t width) {
  std::string out;
  if (!text) return out;
  if (width == 0) width = 1;
  size_t line = 0;  // characters on the current output line
  for (const char* p = text; *p;) {
    if (*p == '\n') {
      out += '\n';
      line = 0;
      ++p;
      continue;
    }
    if (*p == ' ') {
      ++p;
      continue;
    }
    const char* end = p;
    while (*end && *end != ' ' && *end != '\n') ++end;
    auto count = [](const char* from, const char* to) {
      size_t chars = 0;  // UTF-8 sequences, not bytes
      for (const char* c = from; c < to; ++c) chars += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
      return chars;
    };
    const size_t chars = count(p, end);
    // A space kept between two words; one word longer than a line stands alone on its line.
    if (line > 0 && line + 1 + chars > width) {
      out += '\n';
      line = 0;
    } else if (line > 0) {
      out += ' ';
      ++line;
    }
    if (chars <= width) {
      out.append(p, end);
      line += chars;
    } else {
      // A word wider than the box (a path) breaks before a '/' where the line is full; a piece
      // still wider stands alone.
      for (const char* piece = p; piece < end;) {
        const char* next = piece + 1;
        while (next < end && *next != '/') ++next;
        const size_t n = count(piece, next);
        if (line > 0 && line + n > width) {
          out += '\n';
          line = 0;
        }
        out.append(piece, next);
        line += n;
        piece = next;
      }
    }
    p = end;
  }
  return out;
}

QzSdlMessageBoxFn qz_sdl_set_own_box(QzSdlMessageBoxFn fn) {
  QzSdlMessageBoxFn old = own_box;
  own_box = fn ? fn : sdl_own_box;
  return old;
}

QzSdlMessageBoxFn qz_sdl_set_error_box(QzSdlMessageBoxFn fn) {
  QzSdlMessageBoxFn old = error_box;
  error_box = fn ? fn : sdl_error_box;
  return old;
}

const char* qz_sdl_platform() { return SDL_GetPlatform(); }
int qz_sdl_cpu_count() { return SDL_GetCPUCount(); }
int qz_sdl_system_ram_mib() { return SDL_GetSystemRAM(); }
const char* qz_sdl_video_driver() { return SDL_GetCurrentVideoDriver(); }

void qz_sdl_window_info(SDL_Window* window, QzSdlWindowInfo* out) {
  *out = QzSdlWindowInfo{};
  if (!window) return;
  qz_sdl_drawable_size(window, &out->width, &out->height);
  out->fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  const int display = SDL_GetWindowDisplayIndex(window);
  if (display >= 0) out->display_name = SDL_GetDisplayName(display);
  SDL_DisplayMode mode;
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) {
    out->mode_width = mode.w;
    out->mode_height = mode.h;
    out->refresh_hz = static_cast<float>(mode.refresh_rate);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    out->pixel_density = w > 0 ? static_cast<float>(out->width) / static_cast<float>(w) : 0.0f;
  }
  if (SDL_GL_GetCurrentContext()) out->swap_interval = SDL_GL_GetSwapInterval();
}

int qz_sdl_open_url(const char* url) { return url && SDL_OpenURL(url) == 0 ? 0 : -1; }

uint64_t qz_sdl_ticks_ms() { return SDL_GetTicks64(); }
uint64_t qz_sdl_performance_counter() { return SDL_GetPerformanceCounter(); }
uint64_t qz_sdl_performance_frequency() { return SDL_GetPerformanceFrequency(); }

static_assert(kQzScancodeReturn == SDL_SCANCODE_RETURN && kQzScancodeEscape == SDL_SCANCODE_ESCAPE &&
              kQzScancodeF1 == SDL_SCANCODE_F1 && kQzScancodeDelete == SDL_SCANCODE_DELETE &&
              kQzScancodeCount == SDL_NUM_SCANCODES);

const char* qz_sdl_scancode_name(int scancode) {
  if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return "";
  return SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
}

void qz_sdl_read_input(const SDL_Event* event, QzSdlInput* out) {
  *out = QzSdlInput{};
  if (!event) return;
  switch (event->type) {
    case SDL_KEYDOWN:
      out->kind = QzSdlInputKind::kKeyDown;
      out->scancode = event->key.keysym.scancode;
      out->repeat = event->key.repeat ? 1 : 0;
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      out->kind = event->type == SDL_CONTROLLERBUTTONDOWN ? QzSdlInputKind::kPadButtonDown
                                                          : QzSdlInputKind::kPadButtonUp;
      out->pad = event->cbutton.which + 1;
      const char* name =
          SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(event->cbutton.button));
      out->button = name ? name : "";
      break;
    }
    case SDL_CONTROLLERAXISMOTION:
      out->kind = QzSdlInputKind::kPadAxis;
      out->pad = event->caxis.which + 1;
      break;
    default:
      break;
  }
}

void qz_sdl_pad_state(SDL_GameController* pad, QzSdlPadState* out) {
  *out = QzSdlPadState{};
  if (!pad) return;
  SDL_Joystick* joystick = SDL_GameControllerGetJoystick(pad);
  // SDL2 numbers instances from 0; SDL3's ids are never 0, which the callers take as none.
  out->id = joystick ? SDL_JoystickInstanceID(joystick) + 1 : 0;
  out->back = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_BACK) != 0;
  out->start = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_START) != 0;
}
const char* qz_sdl_error() {
  // A buffer without a destructor: an exit handler may still ask after the thread's objects went.
  thread_local char shown[4096];
  qzdiag_escape_into(SDL_GetError(), shown, sizeof shown);
  return shown;
}
void qz_sdl_set_error(const char* text) { SDL_SetError("%s", text ? text : ""); }

int qz_sdl_init(bool gamepads) {
  const Uint32 flags = SDL_INIT_VIDEO | (gamepads ? SDL_INIT_GAMECONTROLLER : 0u);
  return SDL_Init(flags) == 0 ? 0 : -1;
}

void qz_sdl_set_hint(const char* name, const char* value) { SDL_SetHint(name, value); }

void qz_sdl_gl_reset_attributes() { SDL_GL_ResetAttributes(); }

void qz_sdl_gl_set_attributes(bool es) {
  if (es) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  } else {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  }
  SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
}

SDL_Window* qz_sdl_create_window(const char* title, int width, int height, const QzSdlWindowFlags& f) {
  qz_sdl_x11_window_size_renew();
  Uint32 flags = SDL_WINDOW_OPENGL;
  if (f.resizable) flags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (f.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (f.hidden) {
    // SDL2 has no property sets: the hidden window is made with its flags and position directly.
    flags |= SDL_WINDOW_HIDDEN | SDL_WINDOW_UTILITY | SDL_WINDOW_SKIP_TASKBAR;
    return SDL_CreateWindow(title, -32000, -32000, width, height, flags);
  }
  if (f.positioned && !f.fullscreen) return SDL_CreateWindow(title, f.x, f.y, width, height, flags);
  return SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags);
}

bool qz_sdl_usable_area(int* x, int* y, int* width, int* height) {
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(0, &r) != 0 || r.w <= 0 || r.h <= 0) return false;
  *x = r.x;
  *y = r.y;
  *width = r.w;
  *height = r.h;
  return true;
}

void qz_sdl_show_cursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }
bool qz_sdl_window_minimized(SDL_Window* w) { return (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) != 0; }
// SDL3's full screen is one flag and a boolean switch, borderless on the desktop's mode; SDL2
// names that FULLSCREEN_DESKTOP, whose bits include the exclusive FULLSCREEN bit read here.
bool qz_sdl_window_fullscreen(SDL_Window* w) { return (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0; }
namespace {
// Full screen that cannot be granted here, said the first time: the window stays as the server has it.
bool full_screen_refused(SDL_Window* w) {
  std::string display;
  if (qz_sdl_x11_full_screen_grantable(w, &display)) return false;
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) {
    int width = 0, height = 0;
    qz_sdl_drawable_size(w, &width, &height);
    fprintf(stderr,
            "qzpc: full screen is not granted: no window manager on the X display %s takes the request (none that "
            "supports _NET_WM_STATE_FULLSCREEN runs there); the window stays %dx%d\n",
            display.c_str(), width, height);
  }
  return true;
}
}  // namespace

int qz_sdl_window_set_fullscreen(SDL_Window* w, bool on) {
  // Mend: with no window manager to grant it, SDL took the full screen it asked for as the
  // window's (its flag, the screen's size) while the window stayed as it was, and leaving it then
  // changed nothing: SDL is not asked where nothing can grant it.
  if (on && !qz_sdl_window_fullscreen(w) && full_screen_refused(w)) return -1;
  qz_sdl_x11_window_size_renew();
  return SDL_SetWindowFullscreen(w, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0 ? 0 : -1;
}

bool qz_sdl_window_refused_full_screen(SDL_Window* w) {
  if (!w || !qz_sdl_window_fullscreen(w) || !full_screen_refused(w)) return false;
  // SDL back to the window the server has: windowed, at its size.
  int width = 0, height = 0;
  SDL_SetWindowFullscreen(w, 0);
  if (qz_sdl_x11_window_size(w, &width, &height)) SDL_SetWindowSize(w, width, height);
  return true;
}
void qz_sdl_window_set_resizable(SDL_Window* w, bool on) { SDL_SetWindowResizable(w, on ? SDL_TRUE : SDL_FALSE); }
void qz_sdl_window_size(SDL_Window* w, int* width, int* height) {
  *width = *height = 0;
  if (w) SDL_GetWindowSize(w, width, height);
}
// The program's own changes of the window are seen by the next read of its size, in the same frame.
void qz_sdl_window_minimize(SDL_Window* w) {
  SDL_MinimizeWindow(w);
  qz_sdl_x11_window_size_renew();
}
void qz_sdl_window_restore(SDL_Window* w) {
  SDL_RestoreWindow(w);
  qz_sdl_x11_window_size_renew();
}
void qz_sdl_window_set_size(SDL_Window* w, int width, int height) {
  SDL_SetWindowSize(w, width, height);
  qz_sdl_x11_window_size_renew();
}

bool qz_sdl_drawable_size(SDL_Window* w, int* width, int* height) {
  *width = *height = 0;
  if (!w) return false;
  // Mend: SDL2 answers the size it asked a window manager for (full screen's) before any answer,
  // and keeps it when none comes: the frame was fitted to a size the window never had, and only
  // part of it was seen. The size is the server's where it can say, asked once a frame.
  if (!qz_sdl_x11_frame_window_size(w, width, height)) SDL_GL_GetDrawableSize(w, width, height);
  return *width > 0 && *height > 0;
}

void qz_sdl_drawable_size_next_frame() { qz_sdl_x11_window_size_renew(); }
uint64_t qz_sdl_drawable_size_queries() { return qz_sdl_x11_window_size_queries(); }

int qz_sdl_window_refresh_hz(SDL_Window* w) {
  const int display = SDL_GetWindowDisplayIndex(w);
  SDL_DisplayMode mode;
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

uint32_t qz_sdl_window_id(SDL_Window* w) { return w ? SDL_GetWindowID(w) : 0; }

QzSdlGlContext qz_sdl_gl_create_context(SDL_Window* w) { return SDL_GL_CreateContext(w); }
// SDL2 deletes a context where SDL3 destroys it.
void qz_sdl_gl_delete_context(QzSdlGlContext c) {
  if (c) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(c));
}
int qz_sdl_gl_make_current(SDL_Window* w, QzSdlGlContext c) {
  return SDL_GL_MakeCurrent(w, static_cast<SDL_GLContext>(c)) == 0 ? 0 : -1;
}
QzSdlGlContext qz_sdl_gl_current_context() { return SDL_GL_GetCurrentContext(); }
void* qz_sdl_gl_proc_address(const char* name) { return SDL_GL_GetProcAddress(name); }
int qz_sdl_gl_set_swap_interval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0 ? 0 : -1; }

namespace {
// SDL2's swap returns nothing: a swap it made counts as a good one.
int sdl_swap(SDL_Window* w) {
  SDL_GL_SwapWindow(w);
  return 0;
}
QzSdlSwapFn swap_fn = sdl_swap;

QzSdlEventType event_type(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: return QzSdlEventType::kQuit;
    case SDL_APP_DIDENTERFOREGROUND: return QzSdlEventType::kForeground;
    case SDL_WINDOWEVENT:
      return e.window.event == SDL_WINDOWEVENT_CLOSE ? QzSdlEventType::kCloseRequest : QzSdlEventType::kOther;
    case SDL_KEYDOWN: return QzSdlEventType::kKeyDown;
    case SDL_KEYUP: return QzSdlEventType::kKeyUp;
    case SDL_CONTROLLERDEVICEADDED: return QzSdlEventType::kGamepadAdded;
    case SDL_CONTROLLERDEVICEREMOVED: return QzSdlEventType::kGamepadRemoved;
    case SDL_RENDER_DEVICE_RESET: return QzSdlEventType::kDeviceReset;
    case SDL_CONTROLLERAXISMOTION: return QzSdlEventType::kGamepadAxis;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: return QzSdlEventType::kGamepadButton;
    case SDL_MOUSEMOTION: return QzSdlEventType::kMouseMotion;
    case SDL_MOUSEBUTTONDOWN: return QzSdlEventType::kMouseButtonDown;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: return QzSdlEventType::kFinger;
    default: return QzSdlEventType::kOther;
  }
}

SDL_Event last_event;
}  // namespace

int qz_sdl_gl_swap(SDL_Window* w) { return swap_fn(w); }
QzSdlSwapFn qz_sdl_set_swap(QzSdlSwapFn fn) {
  QzSdlSwapFn old = swap_fn;
  swap_fn = fn ? fn : sdl_swap;
  return old;
}

void qz_sdl_pump_events() { SDL_PumpEvents(); }

bool qz_sdl_quit_pending(uint32_t window_id) {
  SDL_PumpEvents();
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
  SDL_Event events[32];
  const int n = SDL_PeepEvents(events, 32, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  for (int i = 0; i < n; ++i)
    if (events[i].window.event == SDL_WINDOWEVENT_CLOSE && events[i].window.windowID == window_id) return true;
  return false;
}

bool qz_sdl_poll_event(QzSdlEvent* out) {
  if (SDL_PeepEvents(&last_event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) return false;
  *out = QzSdlEvent{};
  out->type = event_type(last_event);
  out->raw = &last_event;
  switch (out->type) {
    case QzSdlEventType::kCloseRequest: out->window_id = last_event.window.windowID; break;
    case QzSdlEventType::kKeyDown:
    case QzSdlEventType::kKeyUp:
      out->window_id = last_event.key.windowID;
      out->scancode = last_event.key.keysym.scancode;
      out->repeat = last_event.key.repeat != 0;
      out->alt = (last_event.key.keysym.mod & KMOD_ALT) != 0;
      break;
    case QzSdlEventType::kGamepadAdded:
    case QzSdlEventType::kGamepadRemoved: out->device = last_event.cdevice.which; break;
    case QzSdlEventType::kGamepadAxis:
      out->device = last_event.caxis.which;
      out->axis = last_event.caxis.axis;
      out->value = last_event.caxis.value;
      break;
    case QzSdlEventType::kGamepadButton:
      out->device = last_event.cbutton.which;
      out->button = last_event.cbutton.button;
      out->down = last_event.type == SDL_CONTROLLERBUTTONDOWN;
      break;
    case QzSdlEventType::kMouseMotion: out->device = int32_t(last_event.motion.which); break;
    case QzSdlEventType::kMouseButtonDown: out->device = int32_t(last_event.button.which); break;
    case QzSdlEventType::kFinger: out->device = int32_t(uint32_t(last_event.tfinger.touchId)); break;
    default: break;
  }
  return true;
}

void qz_sdl_push_event(const QzSdlEvent& ev) {
  SDL_Event e;
  SDL_zero(e);
  switch (ev.type) {
    case QzSdlEventType::kQuit: e.type = SDL_QUIT; break;
    case QzSdlEventType::kForeground: e.type = SDL_APP_DIDENTERFOREGROUND; break;
    case QzSdlEventType::kCloseRequest:
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_CLOSE;
      e.window.windowID = ev.window_id;
      break;
    case QzSdlEventType::kKeyDown:
    case QzSdlEventType::kKeyUp:
      e.type = ev.type == QzSdlEventType::kKeyDown ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.windowID = ev.window_id;
      e.key.repeat = ev.repeat ? 1 : 0;
      e.key.keysym.scancode = static_cast<SDL_Scancode>(ev.scancode);
      e.key.keysym.mod = ev.alt ? KMOD_LALT : KMOD_NONE;
      e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
      e.key.state = ev.type == QzSdlEventType::kKeyDown ? SDL_PRESSED : SDL_RELEASED;
      break;
    case QzSdlEventType::kDeviceReset: e.type = SDL_RENDER_DEVICE_RESET; break;
    case QzSdlEventType::kMouseMotion:
      e.type = SDL_MOUSEMOTION;
      e.motion.which = uint32_t(ev.device);
      break;
    case QzSdlEventType::kMouseButtonDown:
      e.type = SDL_MOUSEBUTTONDOWN;
      e.button.which = uint32_t(ev.device);
      break;
    case QzSdlEventType::kFinger:
      e.type = SDL_FINGERDOWN;
      e.tfinger.touchId = SDL_TouchID(uint32_t(ev.device));
      break;
    default: return;
  }
  SDL_PushEvent(&e);
}

int qz_sdl_scancode_f11() { return SDL_SCANCODE_F11; }
int qz_sdl_scancode_return() { return SDL_SCANCODE_RETURN; }

int qz_sdl_joystick_count() { return SDL_NumJoysticks(); }
bool qz_sdl_is_gamepad(int index) { return SDL_IsGameController(index) == SDL_TRUE; }
SDL_GameController* qz_sdl_gamepad_open(int index) { return SDL_GameControllerOpen(index); }
void qz_sdl_gamepad_close(SDL_GameController* pad) { SDL_GameControllerClose(pad); }
const char* qz_sdl_gamepad_name(SDL_GameController* pad) {
  const char* n = SDL_GameControllerName(pad);
  return n ? n : "?";
}
int32_t qz_sdl_gamepad_instance(SDL_GameController* pad) {
  return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
}
bool qz_sdl_gamepad_back_and_start(SDL_GameController* pad) {
  return SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_BACK) &&
         SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_START);
}
bool qz_sdl_gamepad_subsystem_running() { return SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0; }

// ---- The pad read's host devices ----

const uint8_t* qz_sdl_keyboard_state(int* count) {
  int n = 0;
  const Uint8* keys = SDL_GetKeyboardState(&n);
  if (count) *count = keys ? n : 0;
  return keys;
}

int qz_sdl_scancode_from_name(const char* name) {
  const SDL_Scancode code = SDL_GetScancodeFromName(name);
  return code == SDL_SCANCODE_UNKNOWN ? 0 : static_cast<int>(code);
}

static_assert(kQzGamepadButtonCount == SDL_CONTROLLER_BUTTON_MAX);
static_assert(int(kQzAxisTriggerRight) == int(SDL_CONTROLLER_AXIS_TRIGGERRIGHT) && int(kQzAxisLeftY) == int(SDL_CONTROLLER_AXIS_LEFTY));

int qz_sdl_gamepad_button_from_name(const char* name) {
  return static_cast<int>(SDL_GameControllerGetButtonFromString(name));
}

bool qz_sdl_gamepad_button(SDL_GameController* pad, int button) {
  if (!pad || button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return false;
  return SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(button)) != 0;
}

int qz_sdl_gamepad_axis(SDL_GameController* pad, int axis) {
  if (!pad) return 0;
  return SDL_GameControllerGetAxis(pad, static_cast<SDL_GameControllerAxis>(axis));
}

int qz_sdl_virtual_gamepad_attach(const char* name, int buttons) {
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = static_cast<Uint16>(buttons);
  desc.name = name;
  // The result alone tells success: SDL leaves unrelated error texts behind a good attach.
  return SDL_JoystickAttachVirtualEx(&desc);
}

SDL_Joystick* qz_sdl_virtual_open(int index) { return SDL_JoystickOpen(index); }
void qz_sdl_virtual_close(SDL_Joystick* joystick) {
  if (joystick) SDL_JoystickClose(joystick);
}
int qz_sdl_virtual_set_axis(SDL_Joystick* joystick, int axis, int value) {
  return SDL_JoystickSetVirtualAxis(joystick, axis, static_cast<Sint16>(value));
}
int qz_sdl_virtual_set_button(SDL_Joystick* joystick, int button, bool down) {
  return SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
}
void qz_sdl_joystick_update() { SDL_JoystickUpdate(); }
int qz_sdl_virtual_detach(int index) { return SDL_JoystickDetachVirtual(index); }
