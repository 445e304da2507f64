// Self-restart: argument checks in this process, and the whole restart cycle end to end through
// the restart probe (and the program itself), whose relaunched process is not our child: its
// output arrives through the pipe that both processes inherit, read until every writer is gone.
#include "platform/os/restart.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ProcessRun {
  pid_t pid = -1;
  int exit_code = -1;   // -1 when the process did not exit normally
  std::string output;   // standard output and error of the process and of whatever it started
};

// Variables this file sets for its children; inherited values are dropped.
const char* const kOwnVariables[] = {"QZPC_TEST_RESTART", "RESTART_PROBE_LOG", "RESTART_PROBE_UNLINK", "MARKER_FMT", "MARKER_PID"};

ProcessRun run_restart(const std::vector<std::string>& args, const std::vector<std::string>& env_set) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool own = false;
    for (const char* name : kOwnVariables)
      own = own || entry.rfind(std::string(name) + "=", 0) == 0;
    if (!own) env.push_back(entry);
  }
  env.insert(env.end(), env_set.begin(), env_set.end());
  std::vector<char*> envp, argv;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_copy = args;
  for (auto& s : arg_copy) argv.push_back(s.data());
  argv.push_back(nullptr);

  ProcessRun run;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  // The program leads a group of its own: whatever it and its relaunch started and left behind
  // is ended with the group once the output is over.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  int rc = posix_spawn(&run.pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    ADD_FAILURE() << "cannot start " << args[0] << ": " << std::strerror(rc);
    return run;
  }

  // A safety bound only, so that a relaunch that never ends cannot hang the suite.
  int waited_ms = 0;
  char buffer[4096];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    int ready = poll(&p, 1, 100);
    if (ready == 0) {
      waited_ms += 100;
      if (waited_ms >= 60000) {
        ADD_FAILURE() << "output of " << args[0] << " did not end; so far:\n" << run.output;
        break;
      }
      continue;
    }
    if (ready < 0 && errno == EINTR) continue;
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  // Before the program is reaped, its group id names no one else.
  kill(-run.pid, SIGKILL);
  int status = 0;
  if (waitpid(run.pid, &status, 0) == run.pid && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

// 64-bit FNV-1a over each argument and its terminating zero.
uint64_t fnv1a_arguments(const std::vector<std::string>& args) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (const auto& a : args) {
    for (size_t i = 0; i <= a.size(); ++i) {
      h ^= static_cast<unsigned char>(a.c_str()[i]);
      h *= 0x100000001B3ull;
    }
  }
  return h;
}

std::string hex16(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

std::string pass_line(long old_pid, long new_pid) {
  return "qzpc restart test: PASS: old pid=" + std::to_string(old_pid) + " new pid=" + std::to_string(new_pid) +
         ", fresh image, same arguments, drained exit\n";
}

// Reads the new process id from the PASS line; -1 when the line is not there.
long passed_new_pid(const std::string& output, long old_pid) {
  std::string prefix = "qzpc restart test: PASS: old pid=" + std::to_string(old_pid) + " new pid=";
  size_t at = output.find(prefix);
  if (at == std::string::npos) return -1;
  return std::strtol(output.c_str() + at + prefix.size(), nullptr, 10);
}

class RestartCycle : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string marker_ = dir_ / "marker";
};

TEST(RestartBookkeeping, MisuseBeforeInitialisationFailsWithEinval) {
  char program[] = "program";
  char* only_null[] = {nullptr};
  char* good[] = {program, nullptr};
  struct Case {
    const char* name;
    int argc;
    char** argv;
  } cases[] = {
      {"no arguments", 0, good},
      {"negative count", -1, good},
      {"null vector", 1, nullptr},
      {"null program name", 1, only_null},
  };
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(qz_os_restart_init(c.argc, c.argv), -1) << c.name;
    EXPECT_EQ(errno, EINVAL) << c.name;
  }
  // Nothing was recorded, so a request is refused and schedules nothing.
  testing::internal::CaptureStderr();
  errno = 0;
  EXPECT_EQ(qz_os_request_restart("too early"), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(RestartCycle, SelfTestRelaunchesWithTheSameArgumentsAfterADrainedExit) {
  std::vector<std::string> args = {RESTART_PROBE_EXE, "--flag", "", "two words", "dummy/path"};
  ProcessRun run = run_restart(args, {"QZPC_TEST_RESTART=" + marker_});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  long new_pid = passed_new_pid(run.output, run.pid);
  EXPECT_GT(new_pid, 0) << run.output;
  EXPECT_NE(new_pid, run.pid);
  EXPECT_EQ(run.output, "qzpc restart: scheduled: synthetic once-only restart\n" + pass_line(run.pid, new_pid));
  EXPECT_EQ(read_file(marker_), "requested " + hex16(fnv1a_arguments(args)) + " pid=" + std::to_string(run.pid) +
                                    "\ndrained\nsecond\n");
}

TEST_F(RestartCycle, SelfTestJudgesTheFirstStartsMarker) {
  const std::vector<std::string> args = {RESTART_PROBE_EXE, "--flag", "x y"};
  const std::string hash = hex16(fnv1a_arguments(args));
  const std::string differ = "qzpc restart test: FAIL: arguments or drained-exit marker differ\n";
  // `marker` is a printf format whose %s takes the recorded process id: `pid`, or the probe's own
  // when empty. A null marker makes the marker path a directory.
  struct Case {
    const char* name;
    const char* marker_tail;   // after "requested <hash> pid=%s\n"
    std::string hash;
    const char* pid;
    int exit_code;
    std::string failure;       // empty: the PASS line is expected
  } cases[] = {
      {"intact marker", "drained\n", hash, "1", 0, ""},
      {"drained without its line feed", "drained", hash, "1", 1, differ},
      {"a further line", "drained\nsecond\n", hash, "1", 1, differ},
      {"further text on the drained line", "drained again\n", hash, "1", 1, differ},
      {"no drained line", "", hash, "1", 1, differ},
      {"other arguments", "drained\n", hex16(fnv1a_arguments(args) ^ 1), "1", 1, differ},
      {"own process id", "drained\n", hash, "", 1, "qzpc restart test: FAIL: process was not replaced\n"},
      {"unreadable marker", nullptr, hash, "1", 1, "qzpc restart test: FAIL: cannot read marker\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(marker_);
    std::string format = c.marker_tail ? "requested " + c.hash + " pid=%s\n" + c.marker_tail : "";
    if (!c.marker_tail) fs::create_directory(marker_);
    // The shell writes the marker and then becomes the probe, so "$$" is the probe's own id.
    std::vector<std::string> command = {"/bin/sh", "-c",
                                        "if [ -n \"$MARKER_FMT\" ]; then "
                                        "printf \"$MARKER_FMT\" \"${MARKER_PID:-$$}\" > \"$QZPC_TEST_RESTART\" || exit 99; "
                                        "fi; exec \"$@\"",
                                        "sh"};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<std::string> env = {"QZPC_TEST_RESTART=" + marker_, "MARKER_FMT=" + format};
    if (*c.pid) env.push_back(std::string("MARKER_PID=") + c.pid);
    ProcessRun run = run_restart(command, env);

    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    long recorded_pid = *c.pid ? std::atol(c.pid) : run.pid;
    EXPECT_EQ(run.output, c.failure.empty() ? pass_line(recorded_pid, run.pid) : c.failure);
    if (c.marker_tail) {
      std::string written = "requested " + c.hash + " pid=" + std::to_string(recorded_pid) + "\n" + c.marker_tail;
      EXPECT_EQ(read_file(marker_), c.failure.empty() ? written + "second\n" : written);
    }
  }
}

TEST_F(RestartCycle, RestartRequestedTwiceStartsOneCleanProcess) {
  std::string log = dir_ / "probe.log";
  ProcessRun run = run_restart({RESTART_PROBE_EXE, "--x", "", "a b"}, {"RESTART_PROBE_LOG=" + log});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, "qzpc restart: scheduled: probe restart\nprobe: requests returned 0 0\n");

  std::string first = "first pid=" + std::to_string(run.pid) + "\n";
  std::string text = read_file(log);
  ASSERT_EQ(text.rfind(first, 0), 0u) << text;
  long relaunched = -1;
  ASSERT_EQ(std::sscanf(text.c_str() + first.size(), "relaunched pid=%ld", &relaunched), 1) << text;
  EXPECT_NE(relaunched, run.pid);
  // One relaunch, with the same arguments, no descriptor beyond the standard three, and the
  // signal state of the first start rather than the one at exit.
  EXPECT_EQ(text, first + "relaunched pid=" + std::to_string(relaunched) +
                      " leaked=0 blocked=0 ignored=0 args=[--x][][a b]\n");
}

TEST_F(RestartCycle, FailedRelaunchEndsTheOldProcessWithExitCodeOne) {
  // A copy of the probe that removes its own file before the restart is due.
  std::string probe = dir_ / "probe";
  fs::copy_file(RESTART_PROBE_EXE, probe);
  fs::permissions(probe, fs::perms::owner_all);
  std::string log = dir_ / "probe.log";
  ProcessRun run = run_restart({probe}, {"RESTART_PROBE_LOG=" + log, "RESTART_PROBE_UNLINK=1"});
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_EQ(run.output, "qzpc restart: scheduled: probe restart\nprobe: requests returned 0 0\n"
                        "qzpc restart: CreateProcess failed: " + std::to_string(ENOENT) + "\n"
                        "qzpc restart: relaunch failed after cleanup: " + std::strerror(EIO) + "\n");
  EXPECT_EQ(read_file(log), "first pid=" + std::to_string(run.pid) + "\n");
}

TEST_F(RestartCycle, ProgramRunsTheSelfTestAsItsFirstStartUpStep) {
  std::vector<std::string> args = {VANTREL_EXE, dir_ / "no-such-dir/SLUS_730.18"};
  ProcessRun run = run_restart(args, {"QZPC_TEST_RESTART=" + marker_});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  long new_pid = passed_new_pid(run.output, run.pid);
  EXPECT_GT(new_pid, 0) << run.output;
  EXPECT_NE(new_pid, run.pid);
  EXPECT_EQ(read_file(marker_), "requested " + hex16(fnv1a_arguments(args)) + " pid=" + std::to_string(run.pid) +
                                    "\ndrained\nsecond\n");
}

}  // namespace
