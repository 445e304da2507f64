#include "own_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// How long a server may take to start on a loaded machine, and to end once asked.
constexpr int kStartMs = 60000, kEndMs = 10000;

bool ended_within(pid_t pid, int ms) {
  for (int waited = 0; waited <= ms; waited += 20) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    usleep(20000);
  }
  return false;
}

// Whether a server listens on the socket at `path` (a server stopped by a test still takes the
// connection into its queue).
bool answers(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;  // cannot tell: keep it
  const bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                        (errno != ECONNREFUSED && errno != ENOENT);
  close(fd);
  return answered;
}
}  // namespace

OwnXServer::OwnXServer(const std::string& screen, const std::string& auth, const std::string& fonts) {
  int fds[2];
  if (pipe(fds) != 0) {
    why_ = "no pipe for the server's display number";
    return;
  }
  const std::string fd = std::to_string(fds[1]);  // (made before the fork: the child only execs)
  pid_ = fork();
  if (pid_ == 0) {
    // The server's own process group, so that nothing signalled to the test's group reaches it
    // before the test ends it, but ended with the thread that started it should the test die
    // (the programs on it then lose their display and end too); its chatter to /dev/null.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) dup2(null, 0), dup2(null, 1), dup2(null, 2);
    if (auth.empty())
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-noreset", "-nolisten", "tcp",
             "-fp", fonts.c_str(), static_cast<char*>(nullptr));
    else
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-noreset", "-nolisten", "tcp",
             "-fp", fonts.c_str(), "-auth", auth.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    why_ = "could not start Xvfb";
    return;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  for (int waited = 0; waited < kStartMs && number.find('\n') == std::string::npos; waited += 100) {
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;  // the server ended before it said its number
    number.append(buffer, size_t(n));
  }
  close(fds[0]);
  if (number.empty() || number.find('\n') == std::string::npos) {
    why_ = "Xvfb (Debian package xvfb) did not start or said no display number";
    return;
  }
  display_ = ":" + std::to_string(std::atoi(number.c_str()));
}

OwnXServer::~OwnXServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  kill(pid_, SIGCONT);  // a server a test stopped takes the signal too
  if (!ended_within(pid_, kEndMs)) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // A server killed (by a case that takes its display away, or here at the end's bound) leaves
  // its socket: removed, unless a server that has taken the number since answers there. (A server
  // that picks its own number writes no lock file.)
  if (display_.empty()) return;
  const std::string socket = x_socket_path(display_);
  if (!answers(socket)) unlink(socket.c_str());
}

std::string x_socket_path(const std::string& display) { return "/tmp/.X11-unix/X" + display.substr(1); }

const std::string& own_x_display() {
  // Never destroyed: a forked child's exit (a death test's) must not end the process's server,
  // which ends with the thread that started it.
  static const OwnXServer* server = new OwnXServer;
  return server->display();
}

std::string x_authority_for_every_display() {
  auto counted = [](const std::string& bytes) {
    return std::string{char(bytes.size() >> 8), char(bytes.size() & 0xFF)} + bytes;
  };
  return std::string("\xFF\xFF") + counted("") + counted("") + counted("MIT-MAGIC-COOKIE-1") +
         counted("0123456789abcdef");
}

std::string unused_x_display() {
  for (int n = 9999;; ++n) {
    struct stat st;
    if (stat(x_socket_path(":" + std::to_string(n)).c_str(), &st) != 0 &&
        stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) != 0)
      return ":" + std::to_string(n);
  }
}
