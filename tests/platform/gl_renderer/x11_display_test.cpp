// The program's handler of a lost X connection, in processes of the test's own: an exit under way
// keeps its code when the display goes away during it, and a forked child that meets the loss
// ends alone, without the exit handlers of the process it was forked from. Each case's process
// opens a window on an X server the test starts and kills.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "fresh_process.h"
#include "own_x_server.h"
#include "platform/sdl/x11_display.h"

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

}  // namespace
