// The program's own X error handlers under SDL's x11 driver (SDL2 talks to the server through
// Xlib; the program links the same libX11, whose handlers are process-wide).
#include "platform/sdl/x11_display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/exit_handlers.h"
#include "platform/os/quit.h"
#include "platform/os/terminal.h"

namespace {

std::atomic<bool> sLost{false};
std::atomic<bool> sDestroyed{false};
std::atomic<unsigned long> sWindow{0};
bool sWatching = false;
bool sDisplayRequired = false;
XErrorHandler sPrevious = nullptr;
char sLostWhy[256];
// The code of the exit under way (-1 before one), noted by an exit handler that runs before
// those that use the display; the process the handlers were installed in.
std::atomic<int> sExitCode{-1};
pid_t sRunPid = 0;

void note_exit(int code, void*) {
  int none = -1;
  sExitCode.compare_exchange_strong(none, code);
}

// One line, as the quit layer writes its own, and the process's end with nothing more run.
[[noreturn]] void end_now(const char* line, int code) {
  qz_os_quit_line("%s", line);
  _exit(code);
}

const char* error_name(int code) {
  switch (code) {
    case BadWindow: return "BadWindow";
    case BadDrawable: return "BadDrawable";
    default: return "?";
  }
}

// Mend: Xlib's default handler of a lost connection calls exit on the thread that met it, which
// holds the display's lock through the exit handlers; the render thread, waiting for that lock
// inside the driver's swap, then held the exit handlers' join for good. The run ends from here,
// the display marked lost first, so that nothing at exit waits for a thread on the display.
int on_io_error(Display* display) {
  sLost.store(true);
  const char* name = DisplayString(display);
  if (!name || !*name) name = "(unnamed)";
  char line[400];
  // Mend: the exit this handler started when the connection broke during an exit ran the exit
  // handlers a second time and ended with 0 in place of the code under way (a stop's 4, a test
  // binary's failing 1). That exit keeps its code, and none of its handlers runs again.
  if (const int code = sExitCode.load(); code >= 0) {
    snprintf(line, sizeof line,
             "qzpc: the X display %s was lost during the run's end; the process ends now with its exit code %d\n", name,
             code);
    end_now(line, code);
  }
  // Mend: a child this process forked (SDL shows its message box in one) ran the run's exit
  // handlers in the child, and the GL driver's faulted there. The child ends alone.
  if (getpid() != sRunPid) {
    snprintf(line, sizeof line, "qzpc: the X display %s was lost in process %d, a child of the run; the child ends\n",
             name, int(getpid()));
    end_now(line, 1);
  }
  snprintf(sLostWhy, sizeof sLostWhy, "the X display %s was lost (its server ended or closed the connection)", name);
  qz_os_quit_now_from_any_thread(sLostWhy);
}

// Called with the display locked, on whichever thread read the error: no request from here.
int on_error(Display* display, XErrorEvent* e) {
  const unsigned long window = sWindow.load();
  const bool gone =
      window != 0 && e->resourceid == window && (e->error_code == BadWindow || e->error_code == BadDrawable);
  if (gone && !sDestroyed.exchange(true)) {
    // Mend: Xlib's default handler ended the run with exit code 1, the code of a game that could
    // not start; a window another client destroyed is the window's close.
    fprintf(stderr, "qzpc: the window was destroyed from outside (%s on window 0x%lx, request %d.%d)\n",
            error_name(e->error_code), window, int(e->request_code), int(e->minor_code));
    qz_os_quit_request("the window was destroyed from outside");
    return 0;
  }
  // The window's later requests (the swaps until the run ends, the context's release) fail alike.
  if (sDestroyed.load() || sLost.load()) return 0;
  return sPrevious ? sPrevious(display, e) : 0;
}

}  // namespace

void qz_sdl_x11_watch(SDL_Window* window) {
  if (sWatching || !window) return;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || strcmp(driver, "x11") != 0) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  sWatching = true;
  sWindow.store(static_cast<unsigned long>(info.info.x11.window));
  // SDL's own handler (it puts the desktop's display mode back, then calls Xlib's) stays behind ours.
  sPrevious = XSetErrorHandler(on_error);
  XSetIOErrorHandler(on_io_error);
  sRunPid = getpid();
  qz_sdl_x11_exit_watch();
}

void qz_sdl_x11_exit_watch() {
  if (sWatching) qz_os_on_exit(note_exit, nullptr, "note_exit");
}

bool qz_sdl_display_lost() { return sLost.load(); }
bool qz_sdl_window_destroyed() { return sDestroyed.load(); }

bool qz_sdl_x11_display_fails(char* why, size_t size) {
  const char* name = getenv("DISPLAY");
  if (!name || !*name) return false;
  // What Xlib and the server say of a refusal goes to standard error: it is kept for the line.
  fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  FILE* said = tmpfile();
  if (saved >= 0 && said) dup2(fileno(said), STDERR_FILENO);
  errno = 0;
  Display* display = XOpenDisplay(name);
  const int error = errno;
  if (saved >= 0 && said) dup2(saved, STDERR_FILENO);
  if (saved >= 0) close(saved);
  char text[200] = "";
  if (said) {
    rewind(said);
    const size_t n = fread(text, 1, sizeof text - 1, said);
    text[n] = 0;
    fclose(said);
  }
  if (display) {
    XCloseDisplay(display);
    return false;
  }
  for (char* c = text; *c; ++c)
    if (*c == '\n' || *c == '\r') *c = ' ';
  size_t n = strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
  if (*text)
    snprintf(why, size, "the X display %s refused the connection: %s", name, text);
  else if (error == ECONNREFUSED || error == ENOENT || error == 0)
    snprintf(why, size, "no X server answers at the X display %s", name);
  else
    snprintf(why, size, "the X display %s cannot be reached: %s", name, strerror(error));
  return true;
}

void qz_sdl_x11_require_display() { sDisplayRequired = true; }

void qz_sdl_x11_check_display() {
  char why[400];
  if (!sDisplayRequired || !qz_sdl_x11_display_fails(why, sizeof why)) return;
  char line[512];
  snprintf(line, sizeof line, "qzpc: no display: %s; set DISPLAY or WAYLAND_DISPLAY, or run under a desktop\n", why);
  qz_os_problem_line(line);
  qz_os_quit_exit("no display", 1);  // bounded, as every end of a run
}
