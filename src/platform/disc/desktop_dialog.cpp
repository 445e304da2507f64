// The desktop's file and folder dialogs, run as the desktop's dialog program.
#include "platform/disc/desktop_dialog.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// Finds a desktop dialog program, builds its command line, runs it as a child process and returns
// the path it prints. qz_dialog_command prefers zenity to kdialog and gives an empty vector when
// neither is in PATH; qz_dialog_run turns that empty vector into an error. An empty result with
// error set means the dialog could not be started, while a non-zero exit gives an empty result and
// leaves error alone.
extern char** environ;

namespace {

// Full path of an executable `name` in PATH, or "".
std::string find_program(const char* name) {
  const char* path = getenv("PATH");
  if (!path) return "";
  std::string all = path;
  size_t start = 0;
  // With "/usr/bin:/bin" (13 characters) start goes 0, 9, 14 and the loop ends. Empty entries are
  // skipped, so they never stand for the current directory.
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

// The filter's extensions as glob patterns: "iso;ISO" gives "*.iso *.ISO", "*" stays "*".
std::string patterns(const QzDialogFilter& f) {
  const std::string ext = f.extensions ? f.extensions : "*";
  if (ext == "*") return "*";
  std::string out;
  size_t start = 0;
  while (start <= ext.size()) {
    size_t end = ext.find(';', start);
    if (end == std::string::npos) end = ext.size();
    // Empty pieces add nothing: "iso;;bin" gives "*.iso *.bin".
    if (end > start) out += (out.empty() ? "*." : " *.") + ext.substr(start, end - start);
    start = end + 1;
  }
  return out;
}

}  // namespace

std::vector<std::string> qz_dialog_command(const char* title, bool folder, const QzDialogFilter* filters,
                                           size_t count) {
  std::string zenity = find_program("zenity");
  if (!zenity.empty()) {
    std::vector<std::string> c = {zenity, "--file-selection", std::string("--title=") + title};
    if (folder) c.push_back("--directory");
    for (size_t i = 0; i < count && !folder; ++i)
      c.push_back(std::string("--file-filter=") + filters[i].name + " | " + patterns(filters[i]));
    return c;
  }
  std::string kdialog = find_program("kdialog");
  if (!kdialog.empty()) {
    if (folder) return {kdialog, "--title", title, "--getexistingdirectory", "."};
    std::string filter;
    // kdialog takes one string with a filter per line, patterns before the name, the reverse of
    // the zenity order above.
    for (size_t i = 0; i < count; ++i) filter += (i ? "\n" : "") + patterns(filters[i]) + "|" + filters[i].name;
    return {kdialog, "--title", title, "--getopenfilename", ".", filter};
  }
  return {};
}

std::string qz_dialog_run(const std::vector<std::string>& command, size_t max_path, std::string* error) {
  auto failed = [&](const char* why) {
    if (error) *error = why;
    return std::string();
  };
  if (command.empty()) return failed("no desktop file dialog (zenity or kdialog) is installed");
  int fds[2];
  // Close-on-exec keeps the original pipe ends out of the child; the dup2 copy on its stdout stays
  // open.
  if (pipe2(fds, O_CLOEXEC) != 0) return failed(strerror(errno));
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    close(fds[0]);
    close(fds[1]);
    return failed("cannot start the desktop file dialog");
  }
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or the read loop would never see end of file.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return failed(strerror(rc));
  }
  std::string out;
  char buffer[512];
  for (;;) {
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Output past 64 KiB is still read but dropped, so the child cannot block on a full pipe.
    if (out.size() < 64 * 1024) out.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  size_t eol = out.find('\n');
  if (eol != std::string::npos) out.resize(eol);
  // Leaves room for a terminator: max_path 256 keeps at most 255 characters, and 0 means no limit.
  if (max_path && out.size() > max_path - 1) out.resize(max_path - 1);
  return out;
}
