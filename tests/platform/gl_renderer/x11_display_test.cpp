// The program's handler of a lost X connection, in processes of the test's own: an exit under way
// keeps its code when the display goes away during it, a forked child that meets the loss ends
// alone, without the exit handlers of the process it was forked from, each line is formatted whole
// by the quit layer's writer, and a test binary whose display is lost mid-case does not end with
// 0. Each case's process opens a window on an X server the test starts and kills: a fresh process
// (the binary again), never a fork of one whose earlier cases left a window and X connection open.
// And the display check's reasons for a display that cannot be opened, a display over the network
// among them (on loopback only: no packet leaves the machine, no name is asked of a resolver).
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fresh_process.h"
#include "gl_test_env.h"
#include "own_x_server.h"
#include "platform/gl/context.h"
#include "platform/os/quit.h"
#include "platform/pad/pad_window.h"
#include "platform/sdl/sdl.h"
#include "platform/sdl/x11_display.h"
#include "platform/settings/player_log.h"
#include "run_program.h"
#include "silent_listener.h"
#include "temp_dir.h"

// Every lookup of a host name in this binary comes here first, Xlib's own included (the binary's
// definition stands before the C library's for every library): a name under the reserved TLD
// ".invalid" is counted and answered "not found" at once, no query sent; any other goes on.
std::atomic<int> gInvalidLookups{0};
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** found) {
  using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  static const Lookup real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
  const size_t n = node ? strlen(node) : 0;
  if (n >= 8 && strcmp(node + n - 8, ".invalid") == 0) {
    ++gInvalidLookups;
    return EAI_NONAME;
  }
  return real ? real(node, service, hints, found) : EAI_SYSTEM;
}

namespace {

pid_t gServer = 0;

// The case's X server. Its death tests run in fresh processes (the binary again, from the case's
// start): a forked one kept the SDL video an earlier case of the run left initialised, whose
// window went on its display. The fresh process takes the server its parent started, which the
// parent names in the environment.
constexpr const char* kServerVariable = "X11_DISPLAY_TEST_SERVER";
class CaseServer {
 public:
  CaseServer() {
    char display[32] = {};
    int pid = -1;
    const char* given = getenv(kServerVariable);
    if (given && std::sscanf(given, "%31s %d", display, &pid) == 2) {
      display_ = display, pid_ = pid;
      return;
    }
    own_.emplace();
    if (!own_->ok()) return;
    display_ = own_->display(), pid_ = own_->pid();
    setenv(kServerVariable, (display_ + " " + std::to_string(pid_)).c_str(), 1);
  }
  ~CaseServer() {
    if (own_) unsetenv(kServerVariable);
  }
  bool ok() const { return !display_.empty(); }
  std::string why() const { return own_ ? own_->why() : "no server named in " + std::string(kServerVariable); }
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  std::optional<OwnXServer> own_;
  std::string display_;
  pid_t pid_ = -1;
};
Display* gDisplay = nullptr;

// Kills the server, then makes requests until the connection's loss reaches the handler (which
// does not return); 99 when it never does.
void lose_the_display() {
  kill(gServer, SIGKILL);
  for (int i = 0; i < 1000; ++i) {
    XSync(gDisplay, False);
    usleep(10000);
  }
  _exit(99);
}

// An exit handler that runs after the one that meets the loss, should the exit go on.
void said_after() { fputs("an exit handler ran after the loss\n", stderr); }

// A window on `display` under SDL's x11 driver, its connection watched by the program's handlers.
void open_watched_window(const std::string& display) {
  setenv("DISPLAY", display.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) _exit(98);
  SDL_Window* window = SDL_CreateWindow("X11Display", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  if (!window) _exit(98);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) _exit(98);
  gDisplay = info.info.x11.display;
  atexit(said_after);
  qz_sdl_x11_watch(window);
}

TEST(X11Display, AnExitUnderWayWhenTheDisplayIsLostKeepsItsCode) {
  FreshProcess fresh;
  // A test binary's failing 1 and a stop's 4: neither may become 0.
  for (const int code : {1, 4}) {
    SCOPED_TRACE(code);
    CaseServer server;
    ASSERT_TRUE(server.ok()) << server.why();
    gServer = server.pid();
    EXPECT_EXIT(
        {
          open_watched_window(server.display());
          atexit(lose_the_display);  // an exit handler that uses the display, as the GL driver's do
          qz_sdl_x11_exit_watch();
          exit(code);
        },
        ::testing::ExitedWithCode(code),
        "qzpc: the X display " + server.display() + " was lost during the run's end; the process ends now with its exit code " +
            std::to_string(code) + "\n$");
  }
}

TEST(X11Display, AForkedChildThatMeetsTheLossEndsAloneWithoutTheRunsExitHandlers) {
  FreshProcess fresh;
  CaseServer server;
  ASSERT_TRUE(server.ok()) << server.why();
  gServer = server.pid();
  EXPECT_EXIT(
      {
        open_watched_window(server.display());
        qz_sdl_x11_exit_watch();
        // The child, as SDL's message box is shown in one.
        const pid_t child = fork();
        if (child == 0) lose_the_display();
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) _exit(97);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 96);
      },
      ::testing::ExitedWithCode(1), "^qzpc: the X display " + server.display() + " was lost in process [0-9]+, a child of the run; the child ends\n$");
}

// A request that fails on another client's resource (a window id nothing holds) reaches the
// handlers before ours, whose default ends the process with exit(1): the log's closing (here the
// call a player log's exit handler makes) then writes why, never the clean mark, so that the next
// start keeps the log as an unclean run's.
void close_the_log() { qziso_clean_exit_line(); }
TEST(X11Display, ARequestThatFailsEndsTheRunWithoutTheCleanMark) {
  FreshProcess fresh;
  CaseServer server;
  ASSERT_TRUE(server.ok()) << server.why();
  EXPECT_EXIT(
      {
        atexit(close_the_log);  // the last exit handler, as the log's
        open_watched_window(server.display());
        XMapWindow(gDisplay, 0x1FFFFFF);
        XSync(gDisplay, False);
        _exit(99);
      },
      ::testing::ExitedWithCode(1),
      "X Error of failed request: +BadWindow.*\nan exit handler ran after the loss\nqzpc: the run ends on a fault \\(an X request failed\\): no clean "
      "exit\n$");
}

// A display name longer than the quit layer's line, naming the server's own socket.
std::string long_name(const std::string& display) { return "unix/" + std::string(450, 'h') + display; }
// A display name holding control characters, naming the server's own socket, and as the lines
// show it.
std::string name_with_controls(const std::string& display) { return "unix/a\tb\nqzdiag: clean exit\n\x1b" + display; }
std::string escaped_controls(const std::string& display) { return "unix/a\\tb\\nqzdiag: clean exit\\n\\x1B" + display; }

// A pattern that matches `text` as it is.
std::string literal_pattern(const std::string& text) {
  std::string pattern;
  for (const char c : text) {
    if (strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// What the quit layer's writer makes of `line`.
std::string written(const std::string& line) {
  return stderr_of([&] { qz_os_quit_line("%s", line.c_str()); });
}

// The handler's lines are formatted by the quit layer's writer, which cuts a line too long for it
// with its own end: a long display name gives the writer's line, never one cut before it; a name
// holding control characters is written escaped, a line with no line of its own inside. A loss at
// play in a test binary ends it with 1. Each row runs in a fresh process (the binary again): a
// forked one would share the window and X connection an earlier case of the run left open.
TEST(X11Display, ALongDisplayNameGivesTheLineTheQuitLayersWriterMakes) {
  FreshProcess fresh;
  struct Row {
    const char* what;
    void (*body)(const std::string& name);
    int code;
    std::string line;  // the whole line with NAME for the display's name
    std::string after;  // what the process writes after it
  };
  const Row rows[] = {
      {"a loss during an exit",
       [](const std::string& name) {
         open_watched_window(name);
         atexit(lose_the_display);
         qz_sdl_x11_exit_watch();
         exit(4);
       },
       4, "qzpc: the X display NAME was lost during the run's end; the process ends now with its exit code 4\n", ""},
      {"a loss in a forked child",
       [](const std::string& name) {
         open_watched_window(name);
         const pid_t child = fork();
         if (child == 0) lose_the_display();
         int status = 0;
         if (child < 0 || waitpid(child, &status, 0) != child) _exit(97);
         _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 96);
       },
       // (The writer cuts the line inside the long name, before the child's process number.)
       1, "qzpc: the X display NAME was lost in process PID, a child of the run; the child ends\n", ""},
      {"a loss at play",
       [](const std::string& name) {
         open_watched_window(name);
         lose_the_display();
       },
       1, "qzpc: the X display NAME was lost (its server ended or closed the connection), exiting\n",
       "an exit handler ran after the loss\n"},
  };
  for (const Row& row : rows) {
    for (const bool controls : {false, true}) {
      SCOPED_TRACE(std::string(row.what) + (controls ? ", a name with control characters" : ", a long name"));
      CaseServer server;  // each row's own: the loss ends it
      ASSERT_TRUE(server.ok()) << server.why();
      gServer = server.pid();
      const std::string name = controls ? name_with_controls(server.display()) : long_name(server.display());
      std::string line = row.line;
      line.replace(line.find("NAME"), 4, controls ? escaped_controls(server.display()) : name);
      const std::string whole = written(line) + row.after;
      // The child's process number, where the line keeps it, is any number.
      const size_t pid = whole.find("PID");
      if (pid == std::string::npos) {
        EXPECT_EXIT(row.body(name), ::testing::ExitedWithCode(row.code), ::testing::Matcher<const std::string&>(whole));
      } else {
        EXPECT_EXIT(row.body(name), ::testing::ExitedWithCode(row.code),
                    "^" + literal_pattern(whole.substr(0, pid)) + "[0-9]+" + literal_pattern(whole.substr(pid + 3)) + "$");
      }
    }
  }
}

// A failing case of this binary's, planted only under VANTREL_TEST_PLANTED_DISPLAY_LOSS=1 (no run
// of the suite has it): it fails, opens the program's window and presents frames while resizing
// the window until its X server is lost (two minutes at most, a hang guard).
class PlantedLoss : public ::testing::Test {
  void TestBody() override {
    ADD_FAILURE() << "a planted failure";
    ASSERT_TRUE(gl_test_open_context());
    SDL_Window* window = qzpc_pad_sdl_window();
    ASSERT_NE(window, nullptr);
    fputs("the planted case presents\n", stderr);
    for (int frame = 0; frame < 12000; ++frame) {
      gl_test_fill_target(uint8_t(frame), 80, 160);
      qzgl_context_present();
      qz_sdl_window_set_size(window, 640 + frame % 64, 448 + frame % 32);
      qz_sdl_pump_events();
      usleep(10000);
    }
  }
};

const bool kPlanted = [] {
  const char* on = getenv("VANTREL_TEST_PLANTED_DISPLAY_LOSS");
  if (on && strcmp(on, "1") == 0)
    ::testing::RegisterTest("X11DisplayPlanted", "AFailingCaseWhoseDisplayIsLost", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new PlantedLoss; });
  return true;
}();

// This binary run with the planted failing case, its X server killed while the case presents
// frames: the binary does not end with 0 (the program's handler would end a player's run so).
TEST(X11Display, ATestBinaryWhoseDisplayIsLostMidCaseDoesNotReadAsPassed) {
  (void)kPlanted;
  OwnXServer server;
  ASSERT_TRUE(server.ok()) << server.why();
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  RunLimits limits;
  limits.stop_at = "the planted case presents";
  limits.at_stop = [&] { kill(server.pid(), SIGKILL); };
  limits.stop_signal = 0;  // the binary ends by itself
  limits.timeout_ms = 180000;
  const RunResult r = run_program(self, {"--gtest_filter=X11DisplayPlanted.*"},
                                  {{"DISPLAY", server.display()}, {"VANTREL_TEST_PLANTED_DISPLAY_LOSS", "1"}},
                                  {"SDL_VIDEODRIVER", "QZPC_OFFSCREEN"}, limits);
  EXPECT_NE(r.err.find("the planted case presents\n"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.err.find("qzpc: the X display " + server.display() + " was lost (its server ended or closed the connection), exiting\n"),
            std::string::npos)
      << r.out << r.err;
  EXPECT_NE(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.exit_code, 128 + SIGKILL) << "the binary ended by itself\n" << r.out << r.err;
}

// The display check says why a named display cannot be opened, and what the player may do; the
// names from outside (DISPLAY, XAUTHORITY) written escaped, no line of their own inside.
TEST(X11Display, TheDisplayCheckSaysEachReasonADisplayCannotBeOpened) {
  TempDir files;
  OwnXServer open_to_all;
  ASSERT_TRUE(open_to_all.ok()) << open_to_all.why();
  // A server that lets in only the holders of its cookie; this user's authority file has none.
  OwnXServer refusing("1280x720x24", files.write("server.auth", x_authority_for_every_display()));
  ASSERT_TRUE(refusing.ok()) << refusing.why();
  const std::string no_cookie = files.file("no-cookie.auth");
  const std::string nobody = unused_x_display();
  const std::string elsewhere = "; set DISPLAY or WAYLAND_DISPLAY, or run under a desktop";
  const std::string no_host = "no-such-host.invalid";
  const std::string mark = "\nqzdiag: clean exit\n", escaped_mark = "\\nqzdiag: clean exit\\n";
  const struct {
    const char* what;
    std::string display;
    std::string why;
    std::string authority = "";  // this user's authority file when not the one without a cookie
  } rows[] = {
      {"no server", nobody, "no X server answers at the X display " + nobody + elsewhere},
      {"a screen the server lacks", open_to_all.display() + ".1",
       "the X display " + open_to_all.display() + ".1 has no screen 1: its X server has one screen, screen 0" + elsewhere},
      {"a host not found", no_host + ":0",
       "the host " + no_host + " of the X display " + no_host + ":0 is not found (Name or service not known)" + elsewhere},
      {"a name that is no display's", "display", "DISPLAY=display is not an X display's name ([host]:number[.screen])" + elsewhere},
      {"a refused authority", refusing.display(),
       "the X server of the X display " + refusing.display() +
           " refused this user: Authorization required, but no authorization protocol specified; it lets in only the "
           "holders of its authority: set XAUTHORITY to its authority file (this user's is " + no_cookie +
           "), or run as the desktop's user"},
      {"no server, control characters in the name", "unix/\t" + mark + "\x7f" + nobody,
       "no X server answers at the X display unix/\\t" + escaped_mark + "\\x7F" + nobody + elsewhere},
      {"a host not found, control characters in its name", "a\x01" + mark + ".invalid:0",
       "the host a\\x01" + escaped_mark + ".invalid of the X display a\\x01" + escaped_mark +
           ".invalid:0 is not found (Name or service not known)" + elsewhere},
      {"no display's name, control characters in it", "display" + mark,
       "DISPLAY=display" + escaped_mark + " is not an X display's name ([host]:number[.screen])" + elsewhere},
      {"a refused authority, control characters in the authority file's name", refusing.display(),
       "the X server of the X display " + refusing.display() +
           " refused this user: Authorization required, but no authorization protocol specified; it lets in only the "
           "holders of its authority: set XAUTHORITY to its authority file (this user's is " + files.file("no") +
           escaped_mark + "cookie.auth), or run as the desktop's user",
       files.file("no") + mark + "cookie.auth"},
  };
  // (The environment is put back when the test ends.)
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    setenv("XAUTHORITY", (row.authority.empty() ? no_cookie : row.authority).c_str(), 1);
    setenv("DISPLAY", row.display.c_str(), 1);
    char why[1024] = "";
    EXPECT_TRUE(qz_sdl_x11_display_fails(why, sizeof why));
    EXPECT_EQ(std::string(why), row.why);
  }
  for (const std::string& opens : {open_to_all.display(), open_to_all.display() + ".0"}) {
    setenv("DISPLAY", opens.c_str(), 1);
    char why[1024] = "";
    EXPECT_FALSE(qz_sdl_x11_display_fails(why, sizeof why)) << opens << ": " << why;
  }
}

// The display check run in a child of its own, so that its attempt's thread goes with it: its
// verdict and line, and the seconds it took. A child that has not ended after `guard` seconds is
// killed: `ended` is then false.
struct Verdict {
  bool ended = false, fails = false;
  double seconds = 0;
  std::string why;
};
class CheckInChild {
 public:
  // With `own_group`, the child leads a process group of its own and passes over SIGINT, as a run
  // started from a terminal takes the terminal's Ctrl+C (interrupt()) with its own handler.
  // With a `gate` (a pipe's two ends), the child starts its check once every write end is closed.
  CheckInChild(const TempDir& dir, const std::string& display, int guard, bool own_group = false,
               const int* gate = nullptr)
      : path_(dir.file("verdict-" + std::to_string(++count_) + ".txt")), guard_(guard) {
    fflush(stdout);
    fflush(stderr);
    pid_ = fork();
    if (pid_ > 0 && own_group) setpgid(pid_, pid_);
    if (pid_ != 0) return;
    if (gate) {
      close(gate[1]);
      char byte;
      while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
      }
      close(gate[0]);
    }
    if (own_group) {
      setpgid(0, 0);
      signal(SIGINT, SIG_IGN);
    }
    // Nothing of the parent's X connections is touched here: the check opens its own, and the
    // child ends with _exit.
    setenv("DISPLAY", display.c_str(), 1);
    const auto start = std::chrono::steady_clock::now();
    char why[1024] = "";
    const bool fails = qz_sdl_x11_display_fails(why, sizeof why);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    FILE* out = fopen(path_.c_str(), "w");
    if (!out) _exit(97);
    fprintf(out, "%d %.3f\n%s", fails ? 1 : 0, seconds, why);
    fclose(out);
    _exit(0);
  }
  Verdict wait() {
    Verdict v;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(guard_);
    int status = 0;
    while (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > give_up) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        return v;
      }
      usleep(20000);
    }
    v.ended = pid_ > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const std::string text = read_file(path_);
    int fails = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "%d %lf\n%n", &fails, &v.seconds, &used) >= 2) {
      v.fails = fails != 0;
      v.why = text.substr(size_t(used));
    }
    return v;
  }
  // The terminal's Ctrl+C: SIGINT to the child's process group.
  void interrupt() const {
    if (pid_ > 0) kill(-pid_, SIGINT);
  }
  pid_t pid() const { return pid_; }

 private:
  static inline int count_ = 0;
  std::string path_;
  int guard_;
  pid_t pid_ = -1;
};

// For each row's answers a listener on loopback, and the check of its display in a child of its
// own, all started before any is waited for (their waits run side by side). A listener that could
// not listen is not ok(): the case ends at that row.
struct ChecksAtListeners {
  std::vector<std::unique_ptr<AnsweringListener>> listeners;
  std::vector<std::unique_ptr<CheckInChild>> checks;
  // Every listener is made before any child is forked, and the children start their checks only
  // once all are forked: a fork while a listener's thread answers a connection (and so holds the
  // allocator's lock, as the sanitizers' allocator does) would leave the child waiting on that
  // lock for good.
  ChecksAtListeners(const TempDir& dir, const std::vector<std::vector<AnsweringListener::Answer>>& answers, int guard) {
    for (const auto& row : answers) {
      listeners.push_back(std::make_unique<AnsweringListener>(row));
      if (!listeners.back()->ok()) return;
    }
    int gate[2];
    if (pipe2(gate, O_CLOEXEC) != 0) return;
    for (const auto& listener : listeners)
      checks.push_back(std::make_unique<CheckInChild>(dir, listener->display(), guard, false, gate));
    close(gate[0]);
    close(gate[1]);
  }
  bool ok() const { return checks.size() == listeners.size(); }
};

// A display over the network: its host looked up once, not found said at once; an address where
// no X server answers (the first packet unanswered, or a connection never spoken to) said within
// the check's bound, with the host and port tried. (Loopback only: no packet leaves this machine.)
TEST(X11Display, ADisplayOverTheNetworkIsLookedUpOnceAndItsSilenceBounded) {
  for (const std::string host : {"no-such-host.invalid", "a.b.invalid"}) {
    SCOPED_TRACE(host);
    setenv("DISPLAY", (host + ":0").c_str(), 1);
    const int before = gInvalidLookups.load();
    char why[1024] = "";
    EXPECT_TRUE(qz_sdl_x11_display_fails(why, sizeof why));
    EXPECT_EQ(gInvalidLookups.load() - before, 1) << "the lookups of " << host << " (Xlib's own included)";
    EXPECT_EQ(std::string(why), "the host " + host + " of the X display " + host +
                                    ":0 is not found (Name or service not known); set DISPLAY or WAYLAND_DISPLAY, "
                                    "or run under a desktop");
  }
  TempDir dir;
  // A guard far inside the connect's own retries (over two minutes) and far past the bound.
  constexpr int kGuard = 60;
  constexpr double kAfterTheBoundSeconds = 2;
  const struct {
    const char* what;
    bool full;
  } rows[] = {{"the first packet unanswered", true}, {"a connection never spoken to", false}};
  std::vector<std::unique_ptr<SilentListener>> listeners;
  std::vector<std::unique_ptr<CheckInChild>> checks;
  for (const auto& row : rows) {
    listeners.push_back(std::make_unique<SilentListener>(row.full));
    ASSERT_TRUE(listeners.back()->ok()) << row.what << ": " << strerror(errno);
    checks.push_back(std::make_unique<CheckInChild>(dir, listeners.back()->display(), kGuard));
  }
  // A connection taken in and never spoken to, and the terminal's Ctrl+C during the wait: the
  // attempt is not the terminal's to end (the run takes the signal, and its end ends the attempt),
  // so the check still says the silence.
  AnsweringListener held({AnsweringListener::Answer{AnsweringListener::Answer::kHold}});
  ASSERT_TRUE(held.ok()) << strerror(errno);
  CheckInChild interrupted(dir, held.display(), kGuard, true);
  for (int waited_ms = 0; held.connections() == 0 && waited_ms < kGuard * 1000; waited_ms += 10) usleep(10000);
  EXPECT_EQ(held.connections(), 1) << "the check's attempt connected";
  interrupted.interrupt();
  {
    SCOPED_TRACE("a Ctrl+C during the wait");
    const Verdict v = interrupted.wait();
    EXPECT_TRUE(v.ended);
    EXPECT_TRUE(v.fails);
    EXPECT_EQ(v.why, "no X server answered at 127.0.0.1:" + std::to_string(held.port()) + " (the X display " +
                         held.display() + ") within " + std::to_string(kQzX11NetworkBoundSeconds) +
                         " s; set DISPLAY or WAYLAND_DISPLAY, or run under a desktop");
  }
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].what);
    const Verdict v = checks[i]->wait();
    if (!v.ended) {
      ADD_FAILURE() << "no verdict within " << kGuard << " s";
      continue;
    }
    EXPECT_TRUE(v.fails);
    EXPECT_GE(v.seconds, kQzX11NetworkBoundSeconds - 0.01) << "the check waits out its bound";
    // The bound is the check's own timed wait; what follows it (the attempt's end, the line) is
    // short even on a loaded machine.
    EXPECT_LE(v.seconds, kQzX11NetworkBoundSeconds + kAfterTheBoundSeconds) << "the check ends at its bound";
    EXPECT_EQ(v.why, "no X server answered at 127.0.0.1:" + std::to_string(listeners[i]->port()) + " (the X display " +
                         listeners[i]->display() + ") within " + std::to_string(kQzX11NetworkBoundSeconds) +
                         " s; set DISPLAY or WAYLAND_DISPLAY, or run under a desktop");
  }
}

// A display over the network whose port answers, but not as an X server: the line says what
// answered there (it closed the connection at once, or its answer is not the X protocol's), as a
// connection of the check's own finds it, never an errno Xlib left behind; a port nothing listens
// at is no X server answering. (Loopback only.)
TEST(X11Display, SomethingAtADisplaysPortThatIsNoXServerIsSaidSo) {
  using Answer = AnsweringListener::Answer;
  const std::string http = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  // An X server's refusal, least significant byte first: failed, 4 bytes of reason, 11.0, one word.
  const std::string x_refusal("\0\4\13\0\0\0\1\0Nope", 12);
  const std::string elsewhere = "; set DISPLAY or WAYLAND_DISPLAY, or run under a desktop";
  const struct {
    const char* what;
    std::vector<Answer> answers;  // the listener's, one a connection
    std::string why;              // with WHERE for "host:port (the X display name)", NAME for the name
  } rows[] = {
      {"closes at once", {Answer{Answer::kClose}},
       "something at WHERE answered, but not as an X server: it closed the connection at once" + elsewhere},
      {"answers other bytes", {Answer{Answer::kReply, http}},
       "something at WHERE answered, but not as an X server: its answer (\"HTTP/1.1 400 Bad Request\") is not the X "
       "protocol's" + elsewhere},
      {"answers bytes no text can show", {Answer{Answer::kReply, std::string("\xff\x00\x80\x1b[2J\\", 8)}},
       "something at WHERE answered, but not as an X server: its answer (\"\\xFF\\x00\\x80\\x1B[2J\\\\\") is not the X "
       "protocol's" + elsewhere},
      {"an X protocol version that is not 11", {Answer{Answer::kReply, std::string("\1\0\14\0\0\0\0\0", 8)}},
       "something at WHERE answered, but not as an X server: its answer (\"\\x01\\x00\\x0C\\x00\\x00\\x00\\x00\\x00\") "
       "is not the X protocol's" + elsewhere},
      {"an X server's answer to the check's own connection alone",
       {Answer{Answer::kReply, http}, Answer{Answer::kReply, x_refusal}},
       "the X server at WHERE answered, but the display could not be opened" + elsewhere},
  };
  TempDir dir;
  constexpr int kGuard = 60;
  std::vector<std::vector<Answer>> answers;
  for (const auto& row : rows) answers.push_back(row.answers);
  const ChecksAtListeners started(dir, answers, kGuard);
  ASSERT_TRUE(started.ok()) << strerror(errno);
  const auto& listeners = started.listeners;
  const auto& checks = started.checks;
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].what);
    const Verdict v = checks[i]->wait();
    ASSERT_TRUE(v.ended) << "no verdict within " << kGuard << " s";
    EXPECT_TRUE(v.fails);
    std::string why = rows[i].why;
    why.replace(why.find("WHERE"), 5,
                "127.0.0.1:" + std::to_string(listeners[i]->port()) + " (the X display " + listeners[i]->display() + ")");
    EXPECT_EQ(v.why, why);
    EXPECT_EQ(listeners[i]->connections(), 2) << "Xlib's connection, then the check's own";
  }
  // A port nothing listens at: a socket bound there keeps it so for the case.
  int port = 0;
  const int bound = loopback_socket(-1, &port);
  ASSERT_GT(port, kQzX11FirstPort) << strerror(errno);
  const std::string nobody = "127.0.0.1:" + std::to_string(port - kQzX11FirstPort);
  const Verdict v = CheckInChild(dir, nobody, kGuard).wait();
  close(bound);
  ASSERT_TRUE(v.ended);
  EXPECT_TRUE(v.fails);
  EXPECT_EQ(v.why, "no X server answers at the X display " + nobody + elsewhere);
}

// An X server's answer to the connection's set-up, least significant byte first: `status` (0
// failed, 2 authenticate) with `reason`, or (1, success) the given words of its body alone.
std::string x_answer(int status, const std::string& reason) {
  std::string body = reason;
  body.resize((body.size() + 3) / 4 * 4, '\0');
  const size_t words = body.size() / 4;
  std::string head = {char(status), char(status == 1 ? 0 : reason.size()), 11, 0, 0, 0, char(words & 0xFF), char(words >> 8)};
  return head + body;
}

// What the connection's set-up met is said as what it is: a server's reason that is about its
// authority with the advice on XAUTHORITY, one that is not as the server gave it (escaped), and an
// answer Xlib finds broken (its success too short to hold a set-up) as a broken answer, never as a
// refusal of this user. (Over loopback: a listener answers Xlib's connection.)
TEST(X11Display, TheServersAnswerToTheSetUpIsSaidAsWhatItIs) {
  using Answer = AnsweringListener::Answer;
  TempDir dir;
  const std::string authority = dir.file("no-cookie.auth");
  setenv("XAUTHORITY", authority.c_str(), 1);  // (the environment is put back when the test ends)
  const std::string elsewhere = "; set DISPLAY or WAYLAND_DISPLAY, or run under a desktop";
  const struct {
    const char* what;
    std::string answer;
    std::string why;  // NAME for the display's name
  } rows[] = {
      {"a success too short for a set-up", x_answer(1, std::string(4, '\0')),
       "the X server of the X display NAME answered the connection's set-up, but its answer was broken (Xlib: Broken "
       "initial reply: Too short (4))" + elsewhere},
      {"a refusal for a reason not about authority", x_answer(0, "Maximum number of clients reached"),
       "the X server of the X display NAME refused the connection: Maximum number of clients reached" + elsewhere},
      {"a refusal whose reason holds control characters", x_answer(0, "busy\x1b[2J\tqzdiag: clean exit"),
       "the X server of the X display NAME refused the connection: busy\\x1B[2J\\tqzdiag: clean exit" + elsewhere},
      {"a refusal of a cookie", x_answer(0, "Invalid MIT-MAGIC-COOKIE-1 key"),
       "the X server of the X display NAME refused this user: Invalid MIT-MAGIC-COOKIE-1 key; it lets in only the "
       "holders of its authority: set XAUTHORITY to its authority file (this user's is " + authority +
           "), or run as the desktop's user"},
      {"an authentication asked", x_answer(2, "Authentication needed"),
       "the X server of the X display NAME refused this user: Authentication needed; it lets in only the holders of its "
       "authority: set XAUTHORITY to its authority file (this user's is " + authority + "), or run as the desktop's user"},
  };
  constexpr int kGuard = 60;
  std::vector<std::vector<Answer>> answers;
  for (const auto& row : rows) answers.push_back({Answer{Answer::kReply, row.answer}});
  const ChecksAtListeners started(dir, answers, kGuard);
  ASSERT_TRUE(started.ok()) << strerror(errno);
  const auto& listeners = started.listeners;
  const auto& checks = started.checks;
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].what);
    const Verdict v = checks[i]->wait();
    ASSERT_TRUE(v.ended) << "no verdict within " << kGuard << " s";
    EXPECT_TRUE(v.fails);
    std::string why = rows[i].why;
    why.replace(why.find("NAME"), 4, listeners[i]->display());
    EXPECT_EQ(v.why, why);
  }
}

// The reading of what a failed attempt wrote, on its own: which it is, and its words on one line.
TEST(X11Display, TheWordsOfAFailedSetUpAreReadAsWhatTheyAre) {
  const struct {
    std::string said;
    QzX11Refusal kind;
    std::string shown;
  } rows[] = {
      {"", QzX11Refusal::kNone, ""},
      {" \r\n\n", QzX11Refusal::kNone, ""},
      {"Authorization required, but no authorization protocol specified\n", QzX11Refusal::kAuthority,
       "Authorization required, but no authorization protocol specified"},
      {"No protocol specified\n", QzX11Refusal::kAuthority, "No protocol specified"},
      {"Client is not authorized to connect to Server\n", QzX11Refusal::kAuthority,
       "Client is not authorized to connect to Server"},
      {"Xlib: connection to \"h:1\" invalid setup\n", QzX11Refusal::kBrokenAnswer, "connection to \"h:1\" invalid setup"},
      {"Xlib: Broken initial reply: Too short (4)\n", QzX11Refusal::kBrokenAnswer, "Broken initial reply: Too short (4)"},
      {"Protocol version mismatch\n", QzX11Refusal::kOther, "Protocol version mismatch"},
      {"two\r\nlines  \n", QzX11Refusal::kOther, "two lines"},
      {std::string("a\0b\x7f\\", 5), QzX11Refusal::kOther, "a\\x00b\\x7F\\\\"},
      {std::string("Authentication needed\0\0\0", 24), QzX11Refusal::kAuthority, "Authentication needed"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(qz_sdl_x11_answer_shown(reinterpret_cast<const unsigned char*>(row.said.data()), row.said.size()));
    EXPECT_EQ(qz_sdl_x11_refusal_kind(row.said), row.kind);
    EXPECT_EQ(qz_sdl_x11_refusal_shown(row.said), row.shown);
  }
}

// The check's probe ended from outside (killed) while a display over the network holds its
// connection: the check ends within its bound with what its own connection finds there (no X
// server answering, or something that is none), never leaving the display to an open with no
// bound; an X server that answers its own connection leaves the display to the run's open.
TEST(X11Display, AProbeKilledFromOutsideEndsTheCheckWithItsOwnConnectionsVerdict) {
  using Answer = AnsweringListener::Answer;
  const std::string elsewhere = "; set DISPLAY or WAYLAND_DISPLAY, or run under a desktop";
  const struct {
    const char* what;
    Answer own;      // how the check's own connection is met (Xlib's is held)
    bool fails;
    std::string why;  // with WHERE for "host:port (the X display name)"
  } rows[] = {
      {"nothing answers its own connection either", Answer{Answer::kHold}, true,
       "no X server answered at WHERE within " + std::to_string(kQzX11NetworkBoundSeconds) + " s" + elsewhere},
      {"its own connection closed at once", Answer{Answer::kClose}, true,
       "something at WHERE answered, but not as an X server: it closed the connection at once" + elsewhere},
      {"an X server answers its own connection", Answer{Answer::kReply, x_answer(0, "Nope")}, false, ""},
  };
  TempDir dir;
  constexpr int kGuard = 60;
  std::vector<std::vector<Answer>> answers;
  for (const auto& row : rows) answers.push_back({Answer{Answer::kHold}, row.own});
  const ChecksAtListeners started(dir, answers, kGuard);
  ASSERT_TRUE(started.ok()) << strerror(errno);
  const auto& listeners = started.listeners;
  const auto& checks = started.checks;
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].what);
    for (int waited_ms = 0; listeners[i]->connections() == 0 && waited_ms < kGuard * 1000; waited_ms += 10) usleep(10000);
    ASSERT_EQ(listeners[i]->connections(), 1) << "the probe connected";
    // The probe: the check's one child.
    std::vector<pid_t> probes;
    for (const RunningProcess& p : running_processes())
      if (p.parent == checks[i]->pid()) probes.push_back(p.pid);
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(kill(probes[0], SIGKILL), 0);
  }
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].what);
    const Verdict v = checks[i]->wait();
    ASSERT_TRUE(v.ended) << "no verdict within " << kGuard << " s";
    EXPECT_EQ(v.fails, rows[i].fails) << v.why;
    std::string why = rows[i].why;
    if (const size_t at = why.find("WHERE"); at != std::string::npos)
      why.replace(at, 5, "127.0.0.1:" + std::to_string(listeners[i]->port()) + " (the X display " + listeners[i]->display() + ")");
    EXPECT_EQ(v.why, why);
    EXPECT_LE(v.seconds, kQzX11NetworkBoundSeconds + 2.0) << "within the check's bound";
    EXPECT_EQ(listeners[i]->connections(), 2) << "the probe's connection, then the check's own";
  }
}

// A local server that is stopped: the check ends at its bound with its line (the test takes that
// long, there being no shorter bound), and once continued the same server opens.
TEST(X11Display, AStoppedLocalServerEndsTheCheckAtItsBound) {
  OwnXServer server;
  ASSERT_TRUE(server.ok()) << server.why();
  StoppedXServer stopped(server);
  ASSERT_TRUE(stopped.ok());
  TempDir dir;
  const int guard = kQzX11LocalBoundSeconds * 3;
  const Verdict v = CheckInChild(dir, server.display(), guard).wait();
  ASSERT_TRUE(v.ended) << "no verdict within " << guard << " s";
  EXPECT_TRUE(v.fails);
  EXPECT_GE(v.seconds, kQzX11LocalBoundSeconds - 0.01) << "the check waits out its bound";
  EXPECT_EQ(v.why, "no X server answered at the X display " + server.display() + " within " +
                       std::to_string(kQzX11LocalBoundSeconds) + " s; set DISPLAY or WAYLAND_DISPLAY, or run under a desktop");
  ASSERT_TRUE(stopped.continued());
  const Verdict live = CheckInChild(dir, server.display(), guard).wait();
  ASSERT_TRUE(live.ended);
  EXPECT_FALSE(live.fails) << live.why;
}

}  // namespace
