// The program's handler of a lost X connection, in processes of the test's own: an exit under way
// keeps its code when the display goes away during it, a forked child that meets the loss ends
// alone, without the exit handlers of the process it was forked from, each line is formatted whole
// by the quit layer's writer, and a test binary whose display is lost mid-case does not end with
// 0. Each case's process opens a window on an X server the test starts and kills. And the display
// check's reasons for a display that cannot be opened.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "fresh_process.h"
#include "gl_test_env.h"
#include "own_x_server.h"
#include "platform/gl/context.h"
#include "platform/os/quit.h"
#include "platform/pad/pad_window.h"
#include "platform/sdl/sdl.h"
#include "platform/sdl/x11_display.h"
#include "run_program.h"
#include "temp_dir.h"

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

// A body run in a forked child with its standard error in a file: its exit code (-1 when a signal
// ended it) and what it wrote there.
struct ChildEnd {
  int code = -1;
  std::string err;
};
ChildEnd in_child(const TempDir& dir, const std::function<void()>& body) {
  const std::string path = dir.file("child-stderr.txt");
  fflush(stdout);
  fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(97);
    close(fd);
    body();
    _exit(99);
  }
  int status = 0;
  while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ChildEnd end;
  end.code = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  end.err = read_file(path);
  return end;
}

// A display name longer than the quit layer's line, naming the server's own socket.
std::string long_name(const std::string& display) { return "unix/" + std::string(450, 'h') + display; }

// What the quit layer's writer makes of `line`.
std::string written(const std::string& line) {
  return stderr_of([&] { qz_os_quit_line("%s", line.c_str()); });
}

// The handler's lines are formatted by the quit layer's writer, which cuts a line too long for it
// with its own end: a long display name gives the writer's line, never one cut before it. A loss at
// play in a test binary ends it with 1.
TEST(X11Display, ALongDisplayNameGivesTheLineTheQuitLayersWriterMakes) {
  TempDir dir;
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
       // (The writer cuts the line inside the name, before the child's process number.)
       1, "qzpc: the X display NAME was lost in process 0, a child of the run; the child ends\n", ""},
      {"a loss at play",
       [](const std::string& name) {
         open_watched_window(name);
         lose_the_display();
       },
       1, "qzpc: the X display NAME was lost (its server ended or closed the connection), exiting\n",
       "an exit handler ran after the loss\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    OwnXServer server;  // each row's own: the loss ends it
    ASSERT_TRUE(server.ok()) << server.why();
    gServer = server.pid();
    const std::string name = long_name(server.display());
    std::string line = row.line;
    line.replace(line.find("NAME"), 4, name);
    const ChildEnd end = in_child(dir, [&] { row.body(name); });
    EXPECT_EQ(end.code, row.code) << end.err;
    EXPECT_EQ(end.err, written(line) + row.after);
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

// The display check says why a named display cannot be opened, and what the player may do.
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
  // (A host name with a character no host name has: the resolver refuses it without a query.)
  const std::string no_host = "no-such-host!";
  const struct {
    const char* what;
    std::string display;
    std::string why;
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
  };
  // (The environment is put back when the test ends.)
  setenv("XAUTHORITY", no_cookie.c_str(), 1);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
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

}  // namespace
