// The player log files: rotation of the previous run's log and redirection of the standard
// streams into the new one.
#include "platform/settings/player_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/diag/diag.h"
#include "platform/os/exit_handlers.h"
#include "platform/os/files.h"
#include "platform/os/terminal.h"
#include "platform/sdl/sdl.h"
#include "platform/settings/settings.h"

namespace {

constexpr size_t kSiblingCapacity = 1100;
constexpr size_t kLogPathCapacity = 1024;
constexpr size_t kTailBytes = 1023;
constexpr char kCleanExit[] = "qzdiag: clean exit";
// The first line a run writes when it adds its log to the last run's (a rotation that failed).
constexpr char kAppendedRunStart[] = "qzpc: the previous log could not be moved to ";

bool clean_exit_written = false;
// The open log's path ("" while none is open).
char log_path[kLogPathCapacity] = "";

// An orderly exit of a player run ends the log with the clean-exit line even when the diagnostics
// did not run (switched off, or an exit before they start), so that the next start's rotation
// does not take the run for a crash.
void log_at_exit() { qziso_clean_exit_line(); }

// Strict UTF-8 check with the limits of the wide-path conversion (4,096 UTF-16 units).
bool valid_utf8_path(const char* s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  size_t units = 0;
  while (*p) {
    unsigned c = *p;
    int extra;
    unsigned cp;
    if (c < 0x80) {
      extra = 0;
      cp = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    ++p;
    for (int i = 0; i < extra; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (*p & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    units += cp > 0xFFFF ? 2 : 1;
    if (units >= 4096) return false;
  }
  return true;
}

// Copies `from` to `to` (created or truncated) in 8 KiB blocks, stopping at the end or at a
// short write.
// Mend: both were opened as they were, so that a pipe under either name held the start for good;
// the log is read only as a regular file and the copy, the program's own name, is made afresh.
void copy_file(const char* from, const char* to) {
  FILE* in = qz_os_fopen_regular_rb(from);
  if (!in) return;
  FILE* out = qz_os_fopen_fresh_wb(to);
  if (!out) {
    std::fclose(in);
    return;
  }
  char block[8192];
  for (;;) {
    size_t n = std::fread(block, 1, sizeof block, in);
    if (n == 0) break;
    if (std::fwrite(block, 1, n, out) != n) break;
  }
  std::fclose(out);
  std::fclose(in);
}

}  // namespace

int sibling_log(const char* path, const char* tag, char* out) {
  if (!path || !tag || !out) return -1;
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  if (backslash > slash) slash = backslash;
  std::string result;
  if (!dot || (slash && dot < slash)) {
    result = std::string(path) + "." + tag;
  } else {
    result.assign(path, dot);
    result += ".";
    result += tag;
    result += dot;
  }
  if (result.empty() || result.size() >= kSiblingCapacity) return -1;
  std::memcpy(out, result.c_str(), result.size() + 1);
  return 0;
}

namespace {

// Mend: the mark counted anywhere in the tail, so that a line echoing it (an environment value
// the diagnostics header shows) made a run that crashed soon after read as clean. It counts as a
// line of its own: at a line's start, ending it. `from` is where the tail begins in `text`. The
// result is where the last such line ends (after its newline, when it has one), or SIZE_MAX.
size_t clean_exit_line_end(const char* text, size_t size, size_t from) {
  constexpr size_t n = sizeof kCleanExit - 1;
  size_t last = SIZE_MAX;
  for (size_t at = from; at + n <= size; ++at) {
    const void* found = memmem(text + at, size - at, kCleanExit, n);
    if (!found) break;
    at = size_t(static_cast<const char*>(found) - text);
    const bool starts = at == 0 || text[at - 1] == '\n';
    const bool ends = at + n == size || text[at + n] == '\n';
    if (starts && ends) last = at + n + (at + n < size ? 1 : 0);
  }
  return last;
}

// Mend: a run added after a failed rotation whose start line a crash cut within its first bytes,
// or left as NUL bytes, left the earlier run's mark the last line: such bytes after a mark (from
// `after` on) are a later run's cut start, and that run is unclean. The program writes no NUL;
// the start is an empty line and then kAppendedRunStart.
bool cut_start_follows(const char* text, size_t size, size_t after) {
  if (std::memchr(text + after, '\0', size - after)) return true;
  size_t line = size;
  while (line > after && text[line - 1] != '\n') --line;
  if (line == after) return false;
  const size_t cut = size - line;
  constexpr size_t n = sizeof kAppendedRunStart - 1;
  if (cut >= n || std::memcmp(text + line, kAppendedRunStart, cut) != 0) return false;
  // The start's empty line: its newline follows the mark's, or a line's end after it.
  return line - 1 == after || text[line - 2] == '\n';
}

// Where the last run's own lines begin in the text from `from` on: at the last line that starts a
// run added to the log before it, or at `from` when there is none.
size_t last_run_start(const char* text, size_t size, size_t from) {
  constexpr size_t n = sizeof kAppendedRunStart - 1;
  size_t start = from;
  for (size_t at = from; at + n <= size; ++at) {
    const void* found = memmem(text + at, size - at, kAppendedRunStart, n);
    if (!found) break;
    at = size_t(static_cast<const char*>(found) - text);
    if (at == 0 || text[at - 1] == '\n') start = at;
  }
  return start;
}

}  // namespace

int qziso_rotate_log(const char* path) {
  // A name that holds no regular file has no tail to read (its open would wait on a pipe); the
  // new log's open below refuses it too.
  FILE* log = qz_os_fopen_regular_rb(path);
  if (!log) return 0;
  struct stat st;
  if (fstat(fileno(log), &st) != 0 || st.st_size <= 0) {
    std::fclose(log);
    return 0;
  }
  // The tail, and the byte before it when there is one (it tells whether the tail begins a line).
  const bool whole = st.st_size <= off_t(kTailBytes);
  const size_t tail = whole ? size_t(st.st_size) : kTailBytes + 1;
  char buffer[kTailBytes + 1];
  size_t got = 0;
  if (std::fseek(log, long(st.st_size - off_t(tail)), SEEK_SET) == 0)
    got = std::fread(buffer, 1, tail, log);
  std::fclose(log);
  // Mend: a run added to the last run's log (its rotation failed) that ended without its mark
  // after writing little read as clean by the earlier run's mark in the tail: only a mark after
  // the last run's start counts.
  const size_t mark_end = clean_exit_line_end(buffer, got, last_run_start(buffer, got, whole ? 0 : 1));
  const bool clean = mark_end != SIZE_MAX && !cut_start_follows(buffer, got, mark_end);

  char prev[kSiblingCapacity];
  char unclean[kSiblingCapacity];
  if (sibling_log(path, "prev", prev) != 0 || sibling_log(path, "unclean", unclean) != 0)
    return -1;
  // Mend: only the answer of a move made (its folder commit may have failed) means rotated; a
  // rename that failed with EIO is no rotation, and "prev" is not the previous log then.
  const bool moved = qz_os_replace_file_durable(path, prev) >= 0;
  // Mend: the unclean copy was not made when the move failed, so the crash notice, which looks
  // for it, said nothing of an unclean run; it is made from the log, which then stayed where it
  // was. (The move's error stays the caller's to read.)
  const int move_error = errno;
  if (!clean) copy_file(moved ? prev : path, unclean);
  errno = move_error;
  return moved ? 0 : -1;
}

size_t qziso_bound_appended_log(const char* path) {
  const int fd = qz_os_open_regular(path, O_RDWR, 0);
  if (fd < 0) return 0;
  FILE* log = fdopen(fd, "r+b");
  if (!log) {
    close(fd);
    return 0;
  }
  struct stat st;
  if (fstat(fileno(log), &st) != 0 || st.st_size <= off_t(kQzisoAppendedLogBytes)) {
    std::fclose(log);
    return 0;
  }
  // The newest bytes within the bound and the one before them, which tells whether they start a
  // line.
  std::string kept(kQzisoAppendedLogBytes + 1, '\0');
  if (qz_os_pread(log, kept.data(), kept.size(), uint64_t(st.st_size) - kept.size()) != 0) {
    std::fclose(log);
    return 0;
  }
  const size_t line = kept.find('\n');
  kept.erase(0, line != std::string::npos && line + 1 < kept.size() ? line + 1 : 1);
  const bool cut = std::fwrite(kept.data(), 1, kept.size(), log) == kept.size() && std::fflush(log) == 0 &&
                   ftruncate(fileno(log), off_t(kept.size())) == 0;
  std::fclose(log);
  return cut ? size_t(st.st_size) - kept.size() : 0;
}

int qziso_player_log() {
  if (!qzcfg_player_run()) return 0;
  qzcfg_load();
  std::string settings;
  if (const char* cfg = qzcfg_path()) {
    settings = cfg;
  } else {
    char* dir = qzcfg_pref_dir_path();
    if (!dir) return 0;
    settings = std::string(dir) + "vantrel.ini";
    std::free(dir);
  }
  size_t sep = settings.find_last_of("/\\");
  if (sep == std::string::npos) return 0;
  const std::string folder = settings.substr(0, sep + 1);
  char why[200];
  if (qzcfg_folder_writable(folder.c_str(), why, sizeof why) != 0) {
    // Mend: the player hears once that nothing is kept, rather than nothing at all; the run goes on.
    char text[1400];
    std::snprintf(text, sizeof text,
                  "The folder %s cannot be written (%s): the settings file, the log and the memory cards cannot be "
                  "kept there. The game goes on without them.",
                  folder.c_str(), why);
    qz_os_problem_line(("qzpc: " + qzdiag_escaped(text) + "\n").c_str());  // the box shows it as it is
    qz_sdl_error_box("Duskmere Vell", text);
    return 0;
  }
  std::string path = folder + "vantrel.log";
  if (path.size() >= kLogPathCapacity || !valid_utf8_path(path.c_str())) return 0;

  errno = 0;
  const bool rotated = qziso_rotate_log(path.c_str()) == 0;
  const int rotate_error = errno;

  // Open the new log first so that a failure leaves both streams as they were.
  std::fflush(stdout);
  std::fflush(stderr);
  // Mend: a rotation that failed left the previous run's log where it was, the only copy of it
  // (the one an unclean run's notice and report need): this run's log is added after it rather
  // than truncating it, and says so.
  // Mend: a rotation that fails on every run added each run's log to the last with no bound: the
  // log is cut to its newest part first.
  const size_t dropped = rotated ? 0 : qziso_bound_appended_log(path.c_str());
  // Mend: the log was opened as it was, so that a pipe under its name held the start until a
  // reader came; a name that holds no regular file is no log, and the terminal says so.
  int fd = qz_os_open_regular(path.c_str(), O_WRONLY | O_CREAT | (rotated ? O_TRUNC : O_APPEND), 0644);
  if (fd < 0) {
    if (errno == ENOTSUP || errno == ENXIO)
      std::fprintf(stderr, "qzpc: log: %s is not a file (a pipe, a socket or a device); the run has no log\n",
                   qzdiag_escaped(path.c_str()).c_str());
    return 0;
  }
  // A player started from a terminal still sees there what a message box shows.
  int terminal = isatty(STDERR_FILENO) ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
  if (dup2(fd, STDOUT_FILENO) < 0) {
    close(fd);
    if (terminal >= 0) close(terminal);
    return 0;
  }
  dup2(fd, STDERR_FILENO);
  close(fd);
  std::memcpy(log_path, path.c_str(), path.size() + 1);
  qz_os_terminal_keep(terminal);
  static bool at_exit_registered = false;
  if (!at_exit_registered) at_exit_registered = qz_os_at_exit_closing(log_at_exit, "log_at_exit") == 0;
  static char out_buffer[4096];
  std::setvbuf(stdout, out_buffer, _IOLBF, sizeof out_buffer);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  if (!rotated) {
    // Departure: the rotation's failure is said in the log (the Part prints nothing).
    char prev[kSiblingCapacity];
    if (sibling_log(path.c_str(), "prev", prev) != 0) std::snprintf(prev, sizeof prev, "its previous name");
    // Mend: the paths went in as they are, so that a folder name holding a newline wrote lines of
    // its own (a mark among them, after the run's start): escaped, the line stays one.
    std::fprintf(stderr, "\n%s%s%s%s; this run's log follows it in %s\n", kAppendedRunStart, qzdiag_escaped(prev).c_str(),
                 rotate_error ? ": " : "", rotate_error ? std::strerror(rotate_error) : "",
                 qzdiag_escaped(path.c_str()).c_str());
    if (dropped)
      std::fprintf(stderr, "qzpc: the log's oldest %zu bytes were dropped to keep it within %zu bytes\n", dropped,
                   kQzisoAppendedLogBytes);
  }
  // The load above wrote the settings file before the log existed: the log tells it too, its path
  // escaped as every path from outside is (a folder named with a newline and the mark writes no
  // mark of its own).
  if (qzcfg_wrote_template())
    std::fprintf(stderr, "qzpc: wrote the settings file %s\n", qzdiag_escaped(qzcfg_path()).c_str());
  // Mend: the load's word that the settings file is no file reached only the terminal, and the log
  // said later only that the disc image's path could not be saved: the log tells it too.
  if (const char* refused = qzcfg_load_refused_line()) std::fputs(refused, stderr);
  // No console window to detach from here.
  return 1;
}

namespace {

// Whether standard error's file ends a line (or is empty, or no file whose end can be read). The
// log is open for writing only: its last byte is read through a descriptor of its own.
bool stderr_ends_a_line() {
  struct stat st;
  if (fstat(STDERR_FILENO, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return true;
  const int fd = open("/proc/self/fd/2", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char last = '\n';
  const bool ends = pread(fd, &last, 1, st.st_size - 1) != 1 || last == '\n';
  close(fd);
  return ends;
}

}  // namespace

void qziso_clean_exit_line() {
  if (clean_exit_written) return;
  clean_exit_written = true;
  std::fflush(stdout);
  // Mend: an end on a fault through exit() (Xlib's on a failed request) wrote the mark, and the
  // next start took that run for a clean one: its log ends with why instead.
  if (const char* fault = qz_os_exit_faulted()) {
    std::fprintf(stderr, "%sqzpc: the run ends on a fault (%s): no clean exit\n", stderr_ends_a_line() ? "" : "\n",
                 fault);
    std::fflush(stderr);
    return;
  }
  // Mend: console text without a newline (standard output shares the log) put the mark at the end
  // of its line, where the rotation does not count it: the mark starts a line of its own.
  std::fprintf(stderr, "%s%s\n", stderr_ends_a_line() ? "" : "\n", kCleanExit);
  std::fflush(stderr);
}

const char* qziso_player_log_path() { return log_path[0] ? log_path : nullptr; }

void qziso_show_ending_box(const char* line) {
  if (!line) return;
  std::string text = std::strncmp(line, "qzpc: ", 6) == 0 ? line + 6 : line;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (const char* log = qziso_player_log_path()) text += std::string("\n\nThe log: ") + log;
  qz_sdl_error_box("Duskmere Vell", text.c_str());
}
