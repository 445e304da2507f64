// Running the desktop's dialog programs and reading their answer.
#include "platform/os/dialog.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/os/box_process.h"

extern char** environ;

std::string qz_os_find_program(const char* name) {
  const char* path = getenv("PATH");
  if (!path) return "";
  std::string all = path;
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string dir = all.substr(start, end - start);
    if (!dir.empty()) {
      std::string full = dir + "/" + name;
      struct stat st;
      if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0) return full;
    }
    start = end + 1;
  }
  return "";
}

int qz_os_run_dialog(const std::vector<std::string>& command, size_t max_bytes, std::string* line,
                     std::string* error) {
  line->clear();
  error->clear();
  if (command.empty()) {
    *error = "no dialog program";
    return -1;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = strerror(errno);
    return -1;
  }
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Mend: the dialog program outlived a run that ended while it was up (a quit, a lost display),
  // its window on the screen: it is one of the run's box processes, forked (a spawn takes no part
  // in that) and ended with the run.
  qz_os_box_process_begin();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls here, the child of a process with threads.
    if (dup2(fds[1], STDOUT_FILENO) < 0) _exit(127);
    const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (none < 0 || dup2(none, STDIN_FILENO) < 0) _exit(127);
    execve(argv[0], argv.data(), environ);
    _exit(127);
  }
  const int fork_error = errno;
  close(fds[1]);
  if (pid < 0) {
    qz_os_box_process_end();
    close(fds[0]);
    *error = strerror(fork_error);
    return -1;
  }
  std::string out;
  char buffer[512];
  for (;;) {
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (out.size() < 64 * 1024) out.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  qz_os_box_process_end();
  if (!WIFEXITED(status)) {
    *error = "the dialog program stopped";
    return -1;
  }
  if (WEXITSTATUS(status) == 1) return 1;
  if (WEXITSTATUS(status) == 127 && out.empty()) {
    *error = "the dialog program could not be started";
    return -1;
  }
  if (WEXITSTATUS(status) != 0) {
    *error = "the dialog program failed";
    return -1;
  }
  size_t eol = out.find('\n');
  if (eol != std::string::npos) out.resize(eol);
  if (max_bytes && out.size() > max_bytes - 1) out.resize(max_bytes - 1);
  if (out.empty()) return 1;
  *line = out;
  return 0;
}
