#include "own_window_manager.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "x11_screen.h"

extern char** environ;

namespace {
// How long the window manager may take to start on a loaded machine, and to end once asked.
constexpr int kStartMs = 60000, kEndMs = 10000;
}  // namespace

OwnWindowManager::OwnWindowManager(const std::string& display, const std::string& folder) {
  // Its environment, made before the fork (the child only execs): this process's, with its own
  // display and folders.
  const std::vector<std::pair<std::string, std::string>> own = {{"DISPLAY", display},
                                                                {"HOME", folder},
                                                                {"XDG_CONFIG_HOME", folder + "/config"},
                                                                {"XDG_CACHE_HOME", folder + "/cache"},
                                                                {"XDG_DATA_HOME", folder + "/data"}};
  std::vector<std::string> entries;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : own) replaced = replaced || entry.rfind(name + "=", 0) == 0;
    if (!replaced) entries.push_back(entry);
  }
  for (const auto& [name, value] : own) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  char name[] = "openbox", option[] = "--sm-disable";
  char* argv[] = {name, option, nullptr};
  pid_ = fork();
  if (pid_ == 0) {
    // Its own process group, ended with the thread that started it should the test die; its
    // chatter to /dev/null.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) dup2(null, 0), dup2(null, 1), dup2(null, 2);
    execvpe("openbox", argv, envp.data());
    _exit(127);
  }
  if (pid_ < 0) {
    why_ = "could not start openbox";
    return;
  }
  X11Screen screen(display);
  for (int waited = 0; waited < kStartMs; waited += 20) {
    if (screen.window_manager()) {
      ok_ = true;
      return;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      why_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                 ? "openbox (Debian package openbox) is not installed"
                 : "openbox ended before it managed the screen of " + display;
      return;
    }
    usleep(20000);
  }
  why_ = "openbox did not manage the screen of " + display + " within 60 s";
}

OwnWindowManager::~OwnWindowManager() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int waited = 0; waited <= kEndMs; waited += 20) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    usleep(20000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

void OwnWindowManager::end_abruptly() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}
