// Test program for the self-restart: records its arguments like the game run does, and with
// RESTART_PROBE_LOG set requests a restart twice on its first start and reports on the relaunch
// in that file.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/os/restart.h"

namespace {
// Descriptor left open without close-on-exec by the first start; the relaunch must not have it.
constexpr int kLeakFd = 20;
}  // namespace

int main(int argc, char** argv) {
  // Checked before anything here opens a descriptor that could take the number.
  bool leaked = fcntl(kLeakFd, F_GETFD) != -1;
  if (qz_os_restart_init(argc, argv) != 0) return 1;

  const char* log_path = std::getenv("RESTART_PROBE_LOG");
  if (!log_path || !*log_path) return 0;
  bool first = access(log_path, F_OK) != 0;
  FILE* log = std::fopen(log_path, "ae");
  if (!log) return 1;
  if (first) {
    std::fprintf(log, "first pid=%ld\n", static_cast<long>(getpid()));
    std::fclose(log);
    // RESTART_PROBE_UNLINK: the program file is gone by the time of the restart.
    if (std::getenv("RESTART_PROBE_UNLINK") && unlink(argv[0]) != 0) return 1;
    if (dup2(STDOUT_FILENO, kLeakFd) != kLeakFd) return 1;
    // The caller's strings may change after they were recorded (as when a program rewrites its
    // argument area); the relaunch must still see the original arguments.
    for (int i = 1; i < argc; ++i) std::memset(argv[i], '#', std::strlen(argv[i]));
    // Signal state changed after start-up; the relaunch starts with the state of the first start.
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, nullptr);
    std::signal(SIGUSR2, SIG_IGN);
    int a = qz_os_request_restart("probe restart");
    int b = qz_os_request_restart("probe restart again");
    std::fprintf(stderr, "probe: requests returned %d %d\n", a, b);
    return 0;
  }
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  struct sigaction usr2;
  sigaction(SIGUSR2, nullptr, &usr2);
  std::fprintf(log, "relaunched pid=%ld leaked=%d blocked=%d ignored=%d args=", static_cast<long>(getpid()),
               leaked ? 1 : 0, sigismember(&mask, SIGUSR1), usr2.sa_handler == SIG_IGN ? 1 : 0);
  for (int i = 1; i < argc; ++i) std::fprintf(log, "[%s]", argv[i]);
  std::fputc('\n', log);
  std::fclose(log);
  return 0;
}
