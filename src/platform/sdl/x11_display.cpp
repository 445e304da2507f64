// The program's own X error handlers under SDL's x11 driver (SDL2 talks to the server through
// Xlib; the program links the same libX11, whose handlers are process-wide).
#include "platform/sdl/x11_display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <netdb.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/diag/diag.h"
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
// The lost display's cause, whole: the quit layer's writer cuts a line too long for it.
char sLostWhy[1024];
// The code of the exit under way (-1 before one), noted by an exit handler that runs before
// those that use the display; the process the handlers were installed in.
std::atomic<int> sExitCode{-1};
pid_t sRunPid = 0;
// The code a lost display ends the process with when no end is under way (a player's: 0).
int sLostCode = 0;
// A resource of another client's whose errors are passed over while it is asked about (0: none),
// and whether one came.
std::atomic<unsigned long> sPassedOver{0};
std::atomic<bool> sPassedError{false};

void note_exit(int code, void*) {
  int none = -1;
  sExitCode.compare_exchange_strong(none, code);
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
//
// Mend: each line was cut at 400 bytes here (a long display name), before the quit layer's
// writer, which then wrote it without its newline; the writer formats it whole and cuts it with
// its own end. Then the process ends with nothing more run.
int on_io_error(Display* display) {
  sLost.store(true);
  const char* named = DisplayString(display);
  // Mend: the name was written as it is, so that one holding a newline wrote a line of its own
  // (a "qzdiag: clean exit" the log's rotation takes for a clean end).
  const std::string shown = qzdiag_escaped(named && *named ? named : "(unnamed)");
  const char* name = shown.c_str();
  // Mend: the exit this handler started when the connection broke during an exit ran the exit
  // handlers a second time and ended with 0 in place of the code under way (a stop's 4, a test
  // binary's failing 1). That exit keeps its code, and none of its handlers runs again.
  if (const int code = sExitCode.load(); code >= 0) {
    qz_os_quit_line("qzpc: the X display %s was lost during the run's end; the process ends now with its exit code %d\n",
                    name, code);
    _exit(code);
  }
  // Mend: a child this process forked (SDL shows its message box in one) ran the run's exit
  // handlers in the child, and the GL driver's faulted there. The child ends alone.
  if (getpid() != sRunPid) {
    qz_os_quit_line("qzpc: the X display %s was lost in process %d, a child of the run; the child ends\n", name,
                    int(getpid()));
    _exit(1);
  }
  // An end whose box is up (claimed in the quit layer) ends with its own code.
  snprintf(sLostWhy, sizeof sLostWhy, "the X display %s was lost (its server ended or closed the connection)", name);
  qz_os_quit_now_from_any_thread(sLostWhy, sLostCode);
}

// The process's own handler of a lost connection, for every connection of the process (SDL's own
// box opens one in the child it forks), and the process it was installed in.
void set_io_handler() {
  sRunPid = getpid();
  XSetIOErrorHandler(on_io_error);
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
  if (const unsigned long passed = sPassedOver.load(); passed != 0 && e->resourceid == passed) {
    sPassedError.store(true);
    return 0;
  }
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
  set_io_handler();
  qz_sdl_x11_exit_watch();
}

void qz_sdl_x11_exit_watch() {
  if (sWatching) qz_os_on_exit(note_exit, nullptr, "note_exit");
}

// Mend: before any window the child SDL forks for its box met a lost display in Xlib's default
// handler, whose exit ran the run's exit handlers in the child and closed the run's log twice.
void qz_sdl_x11_box_watch() {
  const char* name = getenv("DISPLAY");
  if (name && *name) set_io_handler();
}

void qz_sdl_x11_set_lost_display_code(int code) { sLostCode = code; }

bool qz_sdl_display_lost() { return sLost.load(); }
bool qz_sdl_x11_watching() { return sWatching; }

void qz_sdl_x11_pass_over_errors_of(unsigned long resource) {
  sPassedError.store(false);
  sPassedOver.store(resource);
}
bool qz_sdl_x11_passed_over_error() {
  sPassedOver.store(0);
  return sPassedError.exchange(false);
}
bool qz_sdl_window_destroyed() { return sDestroyed.load(); }

namespace {

// A display name's parts, as Xlib reads them: [protocol/][host]:number[.screen].
struct DisplayName {
  std::string protocol, host;
  int number = 0;
  int screen = 0;
  std::string without_screen;  // the name with no screen part
};

bool parse_display_name(const char* name, DisplayName* out) {
  std::string text = name;
  const size_t slash = text.find('/');
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  if (slash != std::string::npos && slash < colon) {
    out->protocol = text.substr(0, slash);
    out->host = text.substr(slash + 1, colon - slash - 1);
  } else {
    out->host = text.substr(0, colon);
  }
  // A host:: name (DECnet) has two colons; its number follows them.
  const size_t number = colon + 1;
  size_t end = number;
  while (end < text.size() && isdigit(static_cast<unsigned char>(text[end]))) ++end;
  if (end == number) return false;
  out->number = int(std::min(strtol(text.c_str() + number, nullptr, 10), 99999L));
  out->without_screen = text.substr(0, end);
  if (end == text.size()) return true;
  if (text[end] != '.' || end + 1 == text.size()) return false;
  for (size_t i = end + 1; i < text.size(); ++i)
    if (!isdigit(static_cast<unsigned char>(text[i]))) return false;
  out->screen = atoi(text.c_str() + end + 1);
  return true;
}

// Whether the display is reached over the network (a host that is not this machine's "unix").
bool over_the_network(const DisplayName& d) {
  if (d.protocol == "unix" || d.protocol == "local") return false;
  return !d.host.empty() && d.host != "unix";
}

// The authority file this user's connections take (Xlib's: XAUTHORITY, else ~/.Xauthority).
std::string authority_file() {
  const char* named = getenv("XAUTHORITY");
  if (named && *named) return named;
  const char* home = getenv("HOME");
  return std::string(home && *home ? home : "~") + "/.Xauthority";
}

// An attempt to open a display on a thread of its own, shared with the caller that waits for it:
// a caller that stops waiting leaves it to the thread, which closes a display opened too late.
struct Attempt {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false, abandoned = false;
  std::string name;
  Display* display = nullptr;
  int error = 0;
};

// What XOpenDisplay gave: the display (null when it failed), its errno and what Xlib wrote to
// standard error meanwhile (a server's refusal); `answered` is false when the bound passed first.
struct Opened {
  Display* display = nullptr;
  int error = 0;
  std::string said;
  bool answered = true;
};

// XOpenDisplay(name), waited for at most `bound` seconds when `bound` is not 0.
Opened open_display(const char* name, int bound) {
  fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  FILE* said = tmpfile();
  if (saved >= 0 && said) dup2(fileno(said), STDERR_FILENO);
  Opened opened;
  std::shared_ptr<Attempt> attempt;
  if (bound > 0) {
    attempt = std::make_shared<Attempt>();
    attempt->name = name;
    try {
      std::thread([attempt] {
        errno = 0;
        Display* display = XOpenDisplay(attempt->name.c_str());
        const int error = errno;
        std::lock_guard<std::mutex> hold(attempt->lock);
        if (attempt->abandoned) {
          if (display) XCloseDisplay(display);
          return;
        }
        attempt->display = display, attempt->error = error, attempt->done = true;
        attempt->ended.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      attempt.reset();  // no thread: the attempt is made here, unbounded
    }
  }
  if (attempt) {
    std::unique_lock<std::mutex> hold(attempt->lock);
    attempt->ended.wait_for(hold, std::chrono::seconds(bound), [&] { return attempt->done; });
    if (attempt->done)
      opened.display = attempt->display, opened.error = attempt->error;
    else
      attempt->abandoned = true, opened.answered = false;
  } else {
    errno = 0;
    opened.display = XOpenDisplay(name);
    opened.error = errno;
  }
  if (saved >= 0 && said) dup2(saved, STDERR_FILENO);
  if (saved >= 0) close(saved);
  if (said) {
    char text[200];
    rewind(said);
    const size_t n = fread(text, 1, sizeof text - 1, said);
    opened.said.assign(text, n);
    fclose(said);
  }
  return opened;
}

}  // namespace

bool qz_sdl_x11_display_fails(char* why, size_t size) {
  const char* given = getenv("DISPLAY");
  if (!given || !*given) return false;
  // Mend: the names were written as they are, so that a DISPLAY holding a newline wrote a line of
  // its own (a "qzdiag: clean exit" the log's rotation takes for a clean end).
  const std::string shown = qzdiag_escaped(given);
  const char* name = shown.c_str();
  constexpr const char* kElsewhere = "; set DISPLAY or WAYLAND_DISPLAY, or run under a desktop";
  DisplayName parts;
  const bool parsed = parse_display_name(given, &parts);
  const bool network = parsed && over_the_network(parts);
  std::string server;  // host:port of a display over the network
  if (network) {
    // Mend: a host the resolver could not answer was looked up by Xlib and then again here, the
    // resolver's wait twice before the line: it is looked up once, before any connection.
    const std::string port = std::to_string(kQzX11FirstPort + parts.number);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int looked = getaddrinfo(parts.host.c_str(), nullptr, &hints, &found);
    if (found) freeaddrinfo(found);
    const std::string host = qzdiag_escaped(parts.host.c_str());
    if (looked != 0) {
      snprintf(why, size, "the host %s of the X display %s is not found (%s)%s", host.c_str(), name,
               gai_strerror(looked), kElsewhere);
      return true;
    }
    server = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
  }
  // Mend: a display over the network whose address nothing answered held the start for the
  // connection's retries (over two minutes) with nothing said, then told a bare errno; the attempt
  // is bounded, and the line says that no X server answered there.
  const int bound = network ? kQzX11NetworkBoundSeconds : 0;
  const Opened opened = open_display(given, bound);
  if (opened.display) {
    XCloseDisplay(opened.display);
    return false;
  }
  if (!opened.answered) {
    snprintf(why, size, "no X server answered at %s (the X display %s) within %d s%s", server.c_str(), name, bound,
             kElsewhere);
    return true;
  }
  // What Xlib and the server said of a refusal, on one line.
  std::string text = opened.said;
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // Mend: a refusal said "set DISPLAY", which is set: the server refused this user's authority.
  if (!text.empty()) {
    snprintf(why, size,
             "the X server of the X display %s refused this user: %s; it lets in only the holders of its authority: "
             "set XAUTHORITY to its authority file (this user's is %s), or run as the desktop's user",
             name, qzdiag_escaped(text.c_str()).c_str(), qzdiag_escaped(authority_file().c_str()).c_str());
    return true;
  }
  // Mend: a name that is no display's and a screen the server lacks (and a host not found, above)
  // were told with whatever errno Xlib left (often "Resource temporarily unavailable"), as if no
  // server answered.
  if (!parsed) {
    snprintf(why, size, "DISPLAY=%s is not an X display's name ([host]:number[.screen])%s", name, kElsewhere);
    return true;
  }
  if (parts.screen > 0) {
    const Opened server0 = open_display(parts.without_screen.c_str(), bound);
    if (server0.display) {
      const int screens = ScreenCount(server0.display);
      XCloseDisplay(server0.display);
      if (screens == 1)
        snprintf(why, size, "the X display %s has no screen %d: its X server has one screen, screen 0%s", name,
                 parts.screen, kElsewhere);
      else
        snprintf(why, size, "the X display %s has no screen %d: its X server has %d screens, 0 to %d%s", name,
                 parts.screen, screens, screens - 1, kElsewhere);
      return true;
    }
  }
  const int error = opened.error;
  if (error == ECONNREFUSED || error == ENOENT || error == 0)
    snprintf(why, size, "no X server answers at the X display %s%s", name, kElsewhere);
  else
    snprintf(why, size, "the X display %s cannot be reached: %s%s", name, strerror(error), kElsewhere);
  return true;
}

bool qz_sdl_x11_network_display_fails(char* why, size_t size) {
  static std::mutex kept_lock;
  static std::string kept_for, kept_why;  // the DISPLAY of the kept verdict, and why it fails
  static bool kept = false, kept_fails = false;
  const char* given = getenv("DISPLAY");
  DisplayName parts;
  if (!given || !*given || !parse_display_name(given, &parts) || !over_the_network(parts)) return false;
  std::lock_guard<std::mutex> hold(kept_lock);
  if (!kept || kept_for != given) {
    char said[1024] = "";
    kept_fails = qz_sdl_x11_display_fails(said, sizeof said);
    kept_why = said;
    kept_for = given;
    kept = true;
  }
  if (kept_fails && size > 0) snprintf(why, size, "%s", kept_why.c_str());
  return kept_fails;
}

void qz_sdl_x11_require_display() { sDisplayRequired = true; }

void qz_sdl_x11_check_display() {
  char why[1024];
  if (!sDisplayRequired || !qz_sdl_x11_display_fails(why, sizeof why)) return;
  char line[1100];
  snprintf(line, sizeof line, "qzpc: no display: %s\n", why);
  qz_os_problem_line(line);
  qz_os_quit_exit("no display", 1);  // bounded, as every end of a run
}
