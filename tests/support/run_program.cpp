#include "run_program.h"

#include <dirent.h>
#include <sys/stat.h>

#include <time.h>

#include <algorithm>
#include <chrono>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_dir.h"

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
  // A run whose home the test names and that has no runtime folder gets one inside that home, as
  // a player's session has one: without it the sound server's client library makes its runtime
  // folder in the system's temporary folder, and leaves it there.
  const auto named = [&](const char* name) {
    const std::string prefix = std::string(name) + "=";
    for (const std::string& e : env)
      if (e.rfind(prefix, 0) == 0) return e.substr(prefix.size());
    return std::string();
  };
  const bool home_named =
      std::any_of(env_set.begin(), env_set.end(), [](const auto& kv) { return kv.first == "HOME" && !kv.second.empty(); });
  if (home_named && named("XDG_RUNTIME_DIR").empty()) {
    const std::string runtime = named("HOME") + "/.runtime";
    if (mkdir(runtime.c_str(), 0700) == 0 || errno == EEXIST) env.push_back("XDG_RUNTIME_DIR=" + runtime);
  }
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

// How long the output is still read once the program's group was ended: what the group wrote is
// in the pipe or the terminal already, and only a process that left the group (a session of its
// own) could hold it open longer.
constexpr auto kReadAfterEnd = std::chrono::seconds(5);

// A spawned program that leads a process group of its own (a session, on a terminal): ending it
// ends everything it started that stayed in the group, and it is ended once the program itself
// has ended, so that nothing it started outlives the run.
class GroupRun {
 public:
  explicit GroupRun(pid_t pid, std::function<void(pid_t)> at_exit = {}) : pid_(pid), at_exit_(std::move(at_exit)) {}
  // Whether the program itself has ended; it stays a zombie, so that its group id names no one
  // else until it is reaped, and once it has ended the rest of its group is ended.
  bool exited() {
    if (!exited_) {
      siginfo_t info{};
      exited_ = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
      if (exited_) {
        exited_at_ = std::chrono::steady_clock::now();
        if (at_exit_ && !ended_) at_exit_(pid_);
        end_group();
      }
    }
    return exited_;
  }
  std::chrono::steady_clock::time_point exited_at() const { return exited_at_; }
  void end_group() {
    if (ended_) return;
    kill(-pid_, SIGKILL);
    ended_ = true;
    ended_at_ = std::chrono::steady_clock::now();
  }
  bool ended() const { return ended_; }
  // True once the output has been read for kReadAfterEnd after the group was ended.
  bool reading_over() const { return ended_ && std::chrono::steady_clock::now() - ended_at_ > kReadAfterEnd; }
  // The exit status (128 + signal number when a signal ended it), once the program has ended.
  int reap() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) return 127;
    }
    if (!exited_) exited_ = true, exited_at_ = std::chrono::steady_clock::now();
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 127;
  }

 private:
  pid_t pid_;
  std::function<void(pid_t)> at_exit_;
  bool exited_ = false, ended_ = false;
  std::chrono::steady_clock::time_point ended_at_, exited_at_;
};

// Reads what is ready on `fd` into `sink` without waiting; false once it is closed.
bool read_ready(int fd, std::string* sink) {
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) sink->append(buffer, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR) return false;
  }
}

// What a run killed at its entry's deadline says after its own output.
void say_entry_bound(const std::string& exe, int timeout_ms, int bound_ms, std::string* err) {
  if (bound_ms > 0 && (timeout_ms <= 0 || bound_ms < timeout_ms))
    *err += "\n" + exe + " was killed " + std::to_string(bound_ms / 1000) +
            " s after its start, at the time its test entry's timeout leaves the case\n";
}

}  // namespace

int entry_bound_ms(int timeout_ms) {
  const char* deadline = std::getenv("VANTREL_TEST_DEADLINE_NS");
  if (!deadline || !*deadline) return timeout_ms;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long left_ms = (std::atoll(deadline) - (now.tv_sec * 1000000000LL + now.tv_nsec)) / 1000000;
  const int left = int(std::clamp(left_ms, 1LL, 24LL * 3600 * 1000));
  return timeout_ms > 0 ? std::min(timeout_ms, left) : left;
}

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
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);  // a group of its own, ended whole
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int spawn_error = posix_spawnp(&pid, exe.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  if (spawn_error != 0) {
    close_fd(out_pipe[0]);
    close_fd(err_pipe[0]);
    result.err = "run_program: cannot start " + exe + ": " + std::strerror(spawn_error);
    return result;
  }
  GroupRun run(pid, limits.at_exit);

  // Drain both pipes together so that neither can fill up and stall the child.
  int fds[2] = {out_pipe[0], err_pipe[0]};
  std::string* sinks[2] = {&result.out, &result.err};
  const auto started = std::chrono::steady_clock::now();
  const int bound_ms = entry_bound_ms(limits.timeout_ms);
  bool stopped = false, bounded = false;
  auto kill_when_done = [&] {
    if (run.ended()) return;
    if (bound_ms > 0 && std::chrono::steady_clock::now() - started > std::chrono::milliseconds(bound_ms)) {
      bounded = true;
      run.end_group();
      return;
    }
    if (stopped || limits.stop_at.empty()) return;
    const size_t at = result.err.find(limits.stop_at);
    if (at == std::string::npos || result.err.find('\n', at) == std::string::npos) return;
    stopped = true;
    if (limits.at_stop) limits.at_stop();
    if (limits.stop_signal == SIGKILL) run.end_group();
    else if (limits.stop_signal != 0) kill(pid, limits.stop_signal);
  };
  // Until the program has ended and its output is closed; once its group was ended, only for
  // kReadAfterEnd more.
  for (;;) {
    const bool open = fds[0] >= 0 || fds[1] >= 0;
    if ((!open && run.exited()) || run.reading_over()) break;
    pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    const int ready = poll(p, 2, open ? 50 : 5);
    kill_when_done();
    run.exited();
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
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
  for (int i = 0; i < 2; ++i)
    if (fds[i] >= 0) read_ready(fds[i], sinks[i]);
  close_fd(fds[0]);
  close_fd(fds[1]);
  run.end_group();
  result.exit_code = run.reap();
  if (bounded) say_entry_bound(exe, limits.timeout_ms, bound_ms, &result.err);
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
  // The program leads a session, and so a process group, of its own. The terminal ends (EIO)
  // once everything that holds it has closed it; a process the program started may keep it
  // after the program's end, so the run ends with the program, and then its whole group.
  GroupRun run(pid, stop.at_exit);
  const auto started = std::chrono::steady_clock::now();
  const int bound_ms = entry_bound_ms(timeout_ms);
  bool bounded = false;
  auto signalled_at = started;
  bool signalled = false;
  for (;;) {
    if ((master < 0 && run.exited()) || run.reading_over()) break;
    pollfd p = {master, POLLIN, 0};
    const int ready = poll(&p, 1, master >= 0 ? 50 : 5);
    if (!signalled && !run.ended() && stop.ready && stop.ready()) {
      kill(pid, stop.stop_signal);
      signalled = true;
      signalled_at = std::chrono::steady_clock::now();
    }
    if (bound_ms > 0 && !run.ended() && std::chrono::steady_clock::now() - started > std::chrono::milliseconds(bound_ms)) {
      bounded = true;
      run.end_group();
    }
    run.exited();
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0 || master < 0) continue;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) result.out.append(buffer, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR) close_fd(master);
  }
  if (master >= 0) read_ready(master, &result.out);
  close_fd(master);
  run.end_group();
  result.exit_code = run.reap();
  if (bounded) say_entry_bound(exe, timeout_ms, bound_ms, &result.out);
  // The time to the program's own end after the signal.
  if (signalled && stop.signal_to_end_ms) {
    const auto end = run.exited() ? run.exited_at() : std::chrono::steady_clock::now();
    *stop.signal_to_end_ms =
        static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(end - signalled_at).count());
  }
  return result;
}

std::vector<RunningProcess> running_processes(const std::string& home) {
  std::vector<RunningProcess> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  const std::string home_entry = "HOME=" + home;
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long other = std::strtol(e->d_name, &end, 10);
    if (other <= 0 || *end != '\0') continue;
    const std::string dir = std::string("/proc/") + e->d_name;
    // "pid (comm) state ppid pgrp ...": the command may hold spaces and parentheses.
    const std::string stat = read_file(dir + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0, group = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &ppid, &group) != 3 || state == 'Z' || state == 'X')
      continue;
    RunningProcess p{pid_t(other), pid_t(ppid), pid_t(group), false};
    if (!home.empty()) {
      const std::string environment = read_file(dir + "/environ");
      for (size_t at = 0; at < environment.size() && !p.in_home;) {
        const size_t next = environment.find('\0', at);
        const size_t n = (next == std::string::npos ? environment.size() : next) - at;
        p.in_home = environment.compare(at, n, home_entry) == 0;
        at += n + 1;
      }
    }
    found.push_back(p);
  }
  closedir(proc);
  return found;
}

std::string run_processes_left(pid_t pid, const std::string& home) {
  if (access("/proc/self/stat", R_OK) != 0) return "run_processes_left: no /proc\n";
  std::string left;
  for (const RunningProcess& p : running_processes(home)) {
    if (p.pid == pid || (p.group != pid && !p.in_home)) continue;
    std::string command = read_file("/proc/" + std::to_string(p.pid) + "/cmdline");
    std::replace(command.begin(), command.end(), '\0', ' ');
    left += std::to_string(p.pid) + ": " + command + "\n";
  }
  return left;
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
