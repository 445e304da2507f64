// The program's own X error handlers under SDL's x11 driver (SDL2 talks to the server through
// Xlib; the program links the same libX11, whose handlers are process-wide).
#include "platform/sdl/x11_display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/diag/diag.h"
#include "platform/os/box_process.h"
#include "platform/os/clock.h"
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
  // Mend: the handler before ours (SDL's, then Xlib's default) ends the run with exit(), whose
  // handlers wrote the log's clean mark: the run is marked as ending on a fault while it runs.
  qz_os_exit_fault("an X request failed");
  const int answer = sPrevious ? sPrevious(display, e) : 0;
  qz_os_exit_fault(nullptr);  // it went on: no end
  return answer;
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

// What the probe process's attempt to open a display reports, over its pipe.
struct Report {
  int opened;   // 1 when XOpenDisplay gave a display
  int error;    // errno after a failed XOpenDisplay
  int screens;  // the opened display's screen count
};

// What an attempt to open a display found: whether it opened (and its screen count), its errno,
// what Xlib and the server wrote to standard error meanwhile (a server's refusal), and whether it
// ended before the deadline. `unchecked` says why no attempt could be made or seen to its end.
struct Opened {
  bool opened = false;
  int error = 0;
  int screens = 0;
  std::string said;
  bool answered = true;
  std::string unchecked;
  bool unreported = false;  // the probe ended without its report (killed from outside)
};

constexpr size_t kSaidBytes = 512;  // of a refusal, as much as a line shows

// The nanoseconds left until `deadline_ns` (0 for none: -1, no bound), as poll's milliseconds.
int ms_until(uint64_t deadline_ns) {
  if (deadline_ns == 0) return -1;
  const uint64_t now = qz_os_now_ns();
  return now >= deadline_ns ? 0 : int((deadline_ns - now + 999999) / 1000000);
}

// In the probe process: the attempt, its standard error the pipe `said`, its report on `told`.
[[noreturn]] void attempt_in_probe(const char* name, int said, int told) {
  // The terminal's Ctrl+C is the run's to take: the run's end ends the probe.
  setpgid(0, 0);
  dup2(said, STDERR_FILENO);
  errno = 0;
  Display* display = XOpenDisplay(name);
  const Report report{display ? 1 : 0, errno, display ? ScreenCount(display) : 0};
  fflush(stderr);  // what Xlib wrote through the stream comes before the report
  const ssize_t written = write(told, &report, sizeof report);
  _exit(written == ssize_t(sizeof report) ? 0 : 1);
}

// XOpenDisplay(name) in a process of its own (the probe), one of the run's box processes, so that
// the run's end ends it too: libxcb writes a server's refusal straight to standard error during the
// connection's set-up, and the probe's standard error is a pipe, where the run's stays its log.
// Waited for until `deadline_ns` when it is not 0: then the probe is ended.
//
// Mend: the attempt was made here with standard error pointed at a temporary file for the whole
// wait, so that every line written meanwhile (a quit's line, the summary, the clean mark) was
// lost from the log, and a quit during a network display's wait read as a crash at the next start.
Opened open_display(const char* name, uint64_t deadline_ns) {
  Opened opened;
  int said[2] = {-1, -1}, told[2] = {-1, -1};
  if (pipe2(said, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(told, O_CLOEXEC | O_NONBLOCK) != 0) {
    opened.unchecked = std::string("no pipe for its check (") + strerror(errno) + ")";
    for (const int fd : {said[0], said[1]})
      if (fd >= 0) close(fd);
    return opened;
  }
  fflush(stdout);
  fflush(stderr);
  qz_os_box_process_begin();
  const pid_t probe = fork();
  if (probe == 0) attempt_in_probe(name, said[1], told[1]);
  const int fork_error = errno;
  close(said[1]);
  close(told[1]);
  Report report{};
  size_t got = 0;
  if (probe < 0) {
    opened.unchecked = std::string("no process for its check (") + strerror(fork_error) + ")";
  } else {
    // The probe's end, seen even should another fork of the run hold the pipes' other ends.
    const int ended = int(syscall(SYS_pidfd_open, probe, 0));
    bool over = false, said_open = true;
    // One read of each pipe: what the probe said (as much as a line shows is kept), and its report.
    const auto read_said = [&] {
      char text[256];
      const ssize_t n = read(said[0], text, sizeof text);
      if (n > 0 && opened.said.size() < kSaidBytes) opened.said.append(text, size_t(n));
      return n;
    };
    const auto read_report = [&] {
      const ssize_t n = read(told[0], reinterpret_cast<char*>(&report) + got, sizeof report - got);
      if (n > 0) got += size_t(n);
      return n;
    };
    while (!over && got < sizeof report) {
      const int wait_ms = ms_until(deadline_ns);
      if (wait_ms == 0) break;
      pollfd look[3] = {{told[0], POLLIN, 0}, {said_open ? said[0] : -1, POLLIN, 0}, {ended, POLLIN, 0}};
      if (poll(look, 3, wait_ms) < 0) {
        if (errno == EINTR) continue;  // a signal the run handles
        opened.unchecked = std::string("its wait failed (") + strerror(errno) + ")";
        break;
      }
      if (look[1].revents && read_said() == 0) said_open = false;
      if (look[0].revents && read_report() == 0) over = true;
      // Once ended, what it wrote is in the pipes: read below.
      if (look[2].revents) over = true;
    }
    if (!over && got < sizeof report) {
      kill(probe, SIGKILL);
      if (opened.unchecked.empty()) opened.answered = false;
    }
    while (waitpid(probe, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (ended >= 0) close(ended);
    while (got < sizeof report && read_report() > 0) {
    }
    while (opened.said.size() < kSaidBytes && read_said() > 0) {
    }
    if (opened.answered && got < sizeof report && opened.unchecked.empty()) {
      opened.unchecked = "its check's process ended without an answer";
      opened.unreported = true;
    }
  }
  qz_os_box_process_end();
  close(said[0]);
  close(told[0]);
  if (opened.said.size() > kSaidBytes) opened.said.resize(kSaidBytes);
  if (got == sizeof report) opened.opened = report.opened != 0, opened.error = report.error, opened.screens = report.screens;
  return opened;
}

// What answered at a display's address over the network, as a short connection of this program's
// own finds it: the connection's set-up request of the X protocol (no authority), and the first
// bytes of the answer.
struct Answered {
  enum What { kXServer, kRefused, kUnreachable, kClosed, kNotX, kSilent } what = kSilent;
  int error = 0;        // kUnreachable: the connect's
  std::string answer;   // kNotX: the answer's first bytes
};

Answered what_answers(const addrinfo* found, uint64_t deadline_ns) {
  Answered probed;
  probed.what = Answered::kRefused;
  int fd = -1;
  for (const addrinfo* at = found; at && fd < 0; at = at->ai_next) {
    fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
    if (fd < 0) continue;
    int error = connect(fd, at->ai_addr, at->ai_addrlen) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
      pollfd look{fd, POLLOUT, 0};
      int n;
      while ((n = poll(&look, 1, ms_until(deadline_ns))) < 0 && errno == EINTR) {
      }
      if (n == 0) {
        close(fd);
        probed.what = Answered::kSilent;
        return probed;
      }
      socklen_t size = sizeof error;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    }
    if (error != 0) {
      close(fd), fd = -1;
      probed.what = error == ECONNREFUSED ? Answered::kRefused : Answered::kUnreachable;
      probed.error = error;
    }
  }
  if (fd < 0) return probed;
  // 'l': least significant byte first; protocol 11.0; no authority's name or data.
  static const unsigned char kSetUp[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  unsigned char got[40];
  size_t n = 0;
  probed.what = Answered::kSilent;
  if (send(fd, kSetUp, sizeof kSetUp, MSG_NOSIGNAL) < 0 && errno != EAGAIN) probed.what = Answered::kClosed;
  while (probed.what == Answered::kSilent) {
    pollfd look{fd, POLLIN, 0};
    const int ready = poll(&look, 1, ms_until(deadline_ns));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;  // silent until the deadline
    const ssize_t r = recv(fd, got + n, sizeof got - n, 0);
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (r > 0) n += size_t(r);
    // (An end or a reset after them.)
    switch (qz_sdl_x11_answer_kind(got, n, r <= 0)) {
      case QzX11Answer::kUndecided: break;
      case QzX11Answer::kXServer: probed.what = Answered::kXServer; break;
      case QzX11Answer::kClosed: probed.what = Answered::kClosed; break;
      case QzX11Answer::kNotX: probed.what = Answered::kNotX; break;
    }
  }
  if (probed.what == Answered::kNotX) {
    // As much of its first line as came with it.
    for (ssize_t r; n < sizeof got && (r = recv(fd, got + n, sizeof got - n, MSG_DONTWAIT)) > 0;) n += size_t(r);
    probed.answer = qz_sdl_x11_answer_shown(got, n);
  }
  close(fd);
  return probed;
}

// Why a display could not be checked, in the log; its opening is then left to SDL.
bool unchecked(const char* name, const std::string& why) {
  fprintf(stderr, "qzpc: the X display %s was not checked (%s); the run goes on to open it\n", name, why.c_str());
  return false;
}

}  // namespace

QzX11Answer qz_sdl_x11_answer_kind(const unsigned char* got, size_t n, bool ended) {
  if (n == 0) return ended ? QzX11Answer::kClosed : QzX11Answer::kUndecided;
  // 0 (failed) or 1 (success) and the protocol's version 11, or 2 (authenticate).
  const bool can_be_x = got[0] == 2 || (got[0] < 2 && (n < 4 || (got[2] | got[3] << 8) == 11));
  if (!can_be_x) return QzX11Answer::kNotX;
  if (n >= kQzX11AnswerHeadBytes) return QzX11Answer::kXServer;
  return ended ? QzX11Answer::kNotX : QzX11Answer::kUndecided;
}

std::string qz_sdl_x11_answer_shown(const unsigned char* got, size_t n) {
  std::string shown;
  for (size_t i = 0; i < n && got[i] != '\r' && got[i] != '\n'; ++i) {
    // The escape of the log's values from outside, and of the bytes it passes as they are.
    if (got[i] == 0 || got[i] >= 0x80) {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02X", got[i]);
      shown += hex;
    } else {
      const char one[2] = {char(got[i]), 0};
      shown += qzdiag_escaped(one);
    }
  }
  return shown;
}

namespace {

// The said text's lines, each without its ends' spaces and NUL bytes (an authenticate answer's
// reason is padded with them), and without `prefix` at its start when given; empty lines dropped.
std::vector<std::string> said_lines(const std::string& said, const char* prefix = nullptr) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < said.size()) {
    size_t end = said.find_first_of("\r\n", at);
    if (end == std::string::npos) end = said.size();
    std::string line = said.substr(at, end - at);
    at = end + 1;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\0'; };
    while (!line.empty() && space(line.back())) line.pop_back();
    size_t first = 0;
    while (first < line.size() && space(line[first])) ++first;
    if (prefix && line.compare(first, strlen(prefix), prefix) == 0) {
      first += strlen(prefix);
      while (first < line.size() && space(line[first])) ++first;
    }
    if (first < line.size()) lines.push_back(line.substr(first));
  }
  return lines;
}

constexpr const char* kXlibPrefix = "Xlib:";

}  // namespace

QzX11Refusal qz_sdl_x11_refusal_kind(const std::string& said) {
  const std::vector<std::string> lines = said_lines(said);
  if (lines.empty()) return QzX11Refusal::kNone;
  // libxcb writes the server's reason before Xlib writes anything of its own.
  if (lines[0].compare(0, strlen(kXlibPrefix), kXlibPrefix) == 0) return QzX11Refusal::kBrokenAnswer;
  std::string lower;
  for (const std::string& line : lines)
    for (const char c : line) lower += char(tolower(static_cast<unsigned char>(c)));
  for (const char* about : {"authori", "authenticat", "cookie", "protocol specified"})
    if (lower.find(about) != std::string::npos) return QzX11Refusal::kAuthority;
  return QzX11Refusal::kOther;
}

std::string qz_sdl_x11_refusal_shown(const std::string& said) {
  const bool xlib = qz_sdl_x11_refusal_kind(said) == QzX11Refusal::kBrokenAnswer;
  std::string text;
  for (const std::string& line : said_lines(said, xlib ? kXlibPrefix : nullptr)) text += (text.empty() ? "" : " ") + line;
  // Escaped a piece at a time, a NUL byte among them as "\x00".
  std::string shown;
  for (size_t at = 0;;) {
    const size_t nul = text.find('\0', at);
    shown += qzdiag_escaped(text.substr(at, nul == std::string::npos ? std::string::npos : nul - at).c_str());
    if (nul == std::string::npos) return shown;
    shown += "\\x00";
    at = nul + 1;
  }
}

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
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> found(nullptr, freeaddrinfo);
  if (network) {
    // Mend: a host the resolver could not answer was looked up by Xlib and then again here, the
    // resolver's wait twice before the line: it is looked up once, before any connection.
    const std::string port = std::to_string(kQzX11FirstPort + parts.number);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int looked = getaddrinfo(parts.host.c_str(), port.c_str(), &hints, &list);
    found.reset(list);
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
  // is bounded, and the line says that no X server answered there. The bound is the whole check's.
  // Mend: a local display's server that never answered (one stopped) held the start for good with
  // nothing said: its wait is bounded too, by a bound a live server never nears.
  const int bound = network ? kQzX11NetworkBoundSeconds : kQzX11LocalBoundSeconds;
  const uint64_t deadline = qz_os_now_ns() + uint64_t(bound) * 1000000000ull;
  const auto silent = [&] {
    if (network)
      snprintf(why, size, "no X server answered at %s (the X display %s) within %d s%s", server.c_str(), name, bound,
               kElsewhere);
    else
      snprintf(why, size, "no X server answered at the X display %s within %d s%s", name, bound, kElsewhere);
    return true;
  };
  const auto no_server = [&](int error) {
    if (error == ECONNREFUSED || error == ENOENT || error == 0)
      snprintf(why, size, "no X server answers at the X display %s%s", name, kElsewhere);
    else
      snprintf(why, size, "the X display %s cannot be reached: %s%s", name, strerror(error), kElsewhere);
    return true;
  };
  // What the check's own connection to a display over the network found when that is no X server
  // (said, true), or false for an X server that answered.
  const auto said_by_own_connection = [&](const Answered& probed) {
    switch (probed.what) {
      case Answered::kSilent:
        return silent();
      case Answered::kClosed:
        snprintf(why, size, "something at %s (the X display %s) answered, but not as an X server: it closed the connection at once%s",
                 server.c_str(), name, kElsewhere);
        return true;
      case Answered::kNotX:
        snprintf(why, size,
                 "something at %s (the X display %s) answered, but not as an X server: its answer (\"%s\") is not the X "
                 "protocol's%s",
                 server.c_str(), name, probed.answer.c_str(), kElsewhere);
        return true;
      case Answered::kRefused:
        return no_server(ECONNREFUSED);
      case Answered::kUnreachable:
        return no_server(probed.error);
      case Answered::kXServer:
        break;
    }
    return false;
  };
  const Opened opened = open_display(given, deadline);
  // Mend: a probe that ended without its report (killed from outside) left a display over the
  // network to SDL's open, which has no bound: the check's own connection gives the verdict, within
  // the same bound; only an X server answering there leaves the display to SDL.
  if (opened.unreported && network && said_by_own_connection(what_answers(found.get(), deadline))) return true;
  if (!opened.unchecked.empty()) return unchecked(name, opened.unchecked);
  if (opened.opened) return false;
  if (!opened.answered) return silent();
  // What Xlib and the server said of a refusal, on one line.
  // Mend: Xlib's own words on an answer it could not read as a set-up, and a server's reason that
  // is not about its authority, were told as a refusal of this user's authority: each is said as
  // what it is.
  switch (qz_sdl_x11_refusal_kind(opened.said)) {
    case QzX11Refusal::kNone:
      break;
    case QzX11Refusal::kBrokenAnswer:
      snprintf(why, size, "the X server of the X display %s answered the connection's set-up, but its answer was broken (Xlib: %s)%s",
               name, qz_sdl_x11_refusal_shown(opened.said).c_str(), kElsewhere);
      return true;
    case QzX11Refusal::kOther:
      snprintf(why, size, "the X server of the X display %s refused the connection: %s%s", name,
               qz_sdl_x11_refusal_shown(opened.said).c_str(), kElsewhere);
      return true;
    case QzX11Refusal::kAuthority:
      // Mend: a refusal said "set DISPLAY", which is set: the server refused this user's authority.
      snprintf(why, size,
               "the X server of the X display %s refused this user: %s; it lets in only the holders of its authority: "
               "set XAUTHORITY to its authority file (this user's is %s), or run as the desktop's user",
               name, qz_sdl_x11_refusal_shown(opened.said).c_str(), qzdiag_escaped(authority_file().c_str()).c_str());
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
    const Opened server0 = open_display(parts.without_screen.c_str(), deadline);
    if (!server0.answered) return silent();
    if (server0.opened) {
      const int screens = server0.screens;
      if (screens == 1)
        snprintf(why, size, "the X display %s has no screen %d: its X server has one screen, screen 0%s", name,
                 parts.screen, kElsewhere);
      else
        snprintf(why, size, "the X display %s has no screen %d: its X server has %d screens, 0 to %d%s", name,
                 parts.screen, screens, screens - 1, kElsewhere);
      return true;
    }
  }
  // Mend: over the network the line gave the errno Xlib left behind ("Transport endpoint is not
  // connected" for a port that closed the connection at once, "Resource temporarily unavailable"
  // for one that answered an HTTP server's bytes): a connection of the program's own finds what
  // answered there, within the same bound.
  if (network) {
    if (said_by_own_connection(what_answers(found.get(), deadline))) return true;
    snprintf(why, size, "the X server at %s (the X display %s) answered, but the display could not be opened%s",
             server.c_str(), name, kElsewhere);
    return true;
  }
  return no_server(opened.error);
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
