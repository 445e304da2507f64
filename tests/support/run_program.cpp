#include "run_program.h"

#include <chrono>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool name_matches(const char* entry, const std::string& name) {
  return std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
}

std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& env_set,
                                           const std::vector<std::string>& env_unset) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    bool dropped = false;
    for (const std::string& name : env_unset) dropped = dropped || name_matches(*e, name);
    for (const auto& kv : env_set) dropped = dropped || name_matches(*e, kv.first);
    if (!dropped) env.emplace_back(*e);
  }
  for (const auto& kv : env_set) env.push_back(kv.first + "=" + kv.second);
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

RunResult run_program(const std::string& exe, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env_set,
                      const std::vector<std::string>& env_unset, const RunLimits& limits) {
  RunResult result{127, {}, {}};
  std::vector<std::string> argv_strings{exe};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<std::string> env_strings = child_environment(env_set, env_unset);
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);

  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    result.err = std::string("run_program: pipe: ") + std::strerror(errno);
    close_fd(out_pipe[0]);
    close_fd(out_pipe[1]);
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = -1;
  const int spawn_error = posix_spawnp(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  if (spawn_error != 0) {
    close_fd(out_pipe[0]);
    close_fd(err_pipe[0]);
    result.err = "run_program: cannot start " + exe + ": " + std::strerror(spawn_error);
    return result;
  }

  // Drain both pipes together so that neither can fill up and stall the child.
  int fds[2] = {out_pipe[0], err_pipe[0]};
  std::string* sinks[2] = {&result.out, &result.err};
  const auto started = std::chrono::steady_clock::now();
  bool killed = false, stopped = false;
  auto kill_when_done = [&] {
    if (killed) return;
    if (limits.timeout_ms > 0 &&
        std::chrono::steady_clock::now() - started > std::chrono::milliseconds(limits.timeout_ms)) {
      kill(pid, SIGKILL);
      killed = true;
      return;
    }
    if (stopped || limits.stop_at.empty()) return;
    const size_t at = result.err.find(limits.stop_at);
    if (at == std::string::npos || result.err.find('\n', at) == std::string::npos) return;
    stopped = true;
    if (limits.at_stop) limits.at_stop();
    if (limits.stop_signal != 0) kill(pid, limits.stop_signal);
    killed = limits.stop_signal == SIGKILL;
  };
  const bool limited = !limits.stop_at.empty() || limits.timeout_ms > 0;
  while (fds[0] >= 0 || fds[1] >= 0) {
    pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    const int ready = poll(p, 2, limited && !killed ? 50 : -1);
    if (limited) kill_when_done();
    if (ready == 0) continue;
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0 || p[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i], buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close_fd(fds[i]);
      }
    }
  }
  close_fd(fds[0]);
  close_fd(fds[1]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return result;
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
  return result;
}

RunResult run_on_terminal(const std::string& exe, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env_set,
                          const std::vector<std::string>& env_unset, int timeout_ms) {
  return run_on_terminal(exe, args, env_set, env_unset, timeout_ms, TerminalStop{});
}

RunResult run_on_terminal(const std::string& exe, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env_set,
                          const std::vector<std::string>& env_unset, int timeout_ms, const TerminalStop& stop) {
  RunResult result{127, {}, {}};
  if (stop.signal_to_end_ms) *stop.signal_to_end_ms = -1;
  std::vector<std::string> argv_strings{exe};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<std::string> env_strings = child_environment(env_set, env_unset);
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    result.err = std::string("run_on_terminal: openpty: ") + std::strerror(errno);
    return result;
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_adddup2(&actions, slave, fd);
  posix_spawn_file_actions_addclose(&actions, slave);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);  // the terminal becomes its own
  pid_t pid = -1;
  const int spawn_error = posix_spawnp(&pid, exe.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close_fd(slave);
  if (spawn_error != 0) {
    close_fd(master);
    result.err = "run_on_terminal: cannot start " + exe + ": " + std::strerror(spawn_error);
    return result;
  }
  // The terminal ends (EIO) once the program and everything it started have closed it.
  const auto started = std::chrono::steady_clock::now();
  auto signalled_at = started;
  bool killed = false, signalled = false;
  for (;;) {
    pollfd p = {master, POLLIN, 0};
    const int ready = poll(&p, 1, 50);
    if (!signalled && !killed && stop.ready && stop.ready()) {
      kill(pid, stop.stop_signal);
      signalled = true;
      signalled_at = std::chrono::steady_clock::now();
    }
    if (timeout_ms > 0 && !killed &&
        std::chrono::steady_clock::now() - started > std::chrono::milliseconds(timeout_ms)) {
      kill(pid, SIGKILL);
      killed = true;
    }
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      if (ready < 0) break;
      continue;
    }
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) result.out.append(buffer, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  if (signalled && stop.signal_to_end_ms)
    *stop.signal_to_end_ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled_at).count());
  close_fd(master);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return result;
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
  return result;
}

std::string find_in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  for (const char* start = path;; ++start) {
    const char* end = std::strchr(start, ':');
    if (!end) end = start + std::strlen(start);
    // An empty entry means the current directory.
    const std::string dir = end == start ? std::string(".") : std::string(start, end);
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (*end == '\0') return {};
    start = end;
  }
}
