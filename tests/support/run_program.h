// Runs a program as a child process and collects its exit status and output, for tests of
// command lines (the built program, Debian tools that check our files).
#pragma once
#include <csignal>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct RunResult {
  int exit_code;    // the exit status, 128 + signal number when a signal ended it, 127 when it could not start
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

// Runs `exe` (searched in PATH when it has no '/') with `args` after argv[0], standard input
// from /dev/null, and this process's environment with `env_unset` removed and `env_set` set.
// The program leads a process group of its own; once it has ended (or is killed), the rest of
// its group is killed too, and its output is read for a few seconds more at most, so that a
// process it started cannot hold the run open.
// For a program that may run on (a game loop): once standard error holds the whole line that
// contains `stop_at` (when not empty), or after `timeout_ms` (when above 0), the program is
// killed and what it wrote so far is returned, with exit code 128 + SIGKILL.
// With `at_stop` or another `stop_signal`, the line instead runs `at_stop` while the program
// still runs, then sends `stop_signal` (none for 0) and waits for the program's own end (still
// bounded by `timeout_ms`, after which it is killed).
// `at_exit` runs once the program itself has ended (a zombie not yet reaped), with its pid, before
// the rest of its group is ended: what the run left behind is still there to be seen.
struct RunLimits {
  std::string stop_at;
  int timeout_ms = 0;
  std::function<void()> at_stop = {};
  int stop_signal = SIGKILL;
  std::function<void(pid_t)> at_exit = {};
};

RunResult run_program(const std::string& exe, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env_set = {},
                      const std::vector<std::string>& env_unset = {}, const RunLimits& limits = {});

// Runs `exe` as run_program does, but with standard input, output and error on a new
// pseudo-terminal, as a player starting it from a terminal: `out` holds what the terminal showed
// (with the "\r\n" line ends the terminal makes), `err` stays empty. The program leads a session
// of its own, ended whole as run_program ends its group. After `timeout_ms` (when above 0) the
// program and its session's group are killed.
RunResult run_on_terminal(const std::string& exe, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env_set = {},
                          const std::vector<std::string>& env_unset = {}, int timeout_ms = 30000);

// run_on_terminal with a stop on the way: `ready` is asked every 50 ms while the program runs;
// once it answers true, `stop_signal` is sent to the program. `signal_to_end_ms`, when given,
// receives how long the program took to end after the signal (-1 when it never got the signal).
struct TerminalStop {
  std::function<bool()> ready;
  int stop_signal = SIGTERM;
  long* signal_to_end_ms = nullptr;
  std::function<void(pid_t)> at_exit = {};  // as RunLimits::at_exit
};
RunResult run_on_terminal(const std::string& exe, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env_set,
                          const std::vector<std::string>& env_unset, int timeout_ms, const TerminalStop& stop);

// What of a run is left once its program `pid` has ended: each process but the program that still
// runs (a zombie does not) in the program's process group, or with HOME=`home` in its environment
// (a process that left the group), one "pid: command line" line each; "" for none.
std::string run_processes_left(pid_t pid, const std::string& home);

// A process that runs now (a zombie does not): its number, its parent's, its process group's, and
// whether HOME=`home` is in its environment (running_processes' `home`; false when that is empty).
struct RunningProcess {
  pid_t pid, parent, group;
  bool in_home;
};
std::vector<RunningProcess> running_processes(const std::string& home = "");

// The bound of a test's child that runs for `timeout_ms` at most (0: no bound of its own): cut to
// what is left of the test entry's time when ctest gave the entry a timeout (the environment
// keeper's deadline, VANTREL_TEST_DEADLINE_NS: the entry's TIMEOUT less a margin), so that a run
// that does not end fails its case by name, before ctest's kill names only the entry. 0 when
// neither bounds it; at least 1 otherwise. run_program and run_on_terminal keep to it.
int entry_bound_ms(int timeout_ms);

// Full path of an executable `name` found in PATH, or "" when there is none.
std::string find_in_path(const std::string& name);
