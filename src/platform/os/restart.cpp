// Self-restart through an exit handler: the handler registered first runs last, after every
// other exit handler, and starts /proc/self/exe again with the recorded argument vector.
#include "platform/os/restart.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string_view>
#include <unistd.h>

#include "platform/os/exit_handlers.h"

extern char** environ;

namespace {

bool sInitialized = false;
int sArgc = 0;
char** sArgv = nullptr;          // owned copy, null-terminated
bool sRestartRequested = false;
const char* sTestMarker = nullptr;

// Signal state the program was started with, given back to the new process: blocked signals
// and ignored signals are inherited through exec, so a restart from a context that blocked or
// ignored signals would otherwise start in a different state than the first start did.
sigset_t sInitialMask;
sigset_t sInitialIgnored;

struct {
  int entered = 0;
} restart_test;

constexpr size_t kExePathMax = 32768;
constexpr size_t kMarkerReadMax = 4096;

uint64_t argument_hash(int argc, char** argv) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (int i = 0; i < argc; ++i) {
    const char* s = argv[i];
    do {
      h ^= static_cast<unsigned char>(*s);
      h *= 0x100000001B3ull;
    } while (*s++ != '\0');
  }
  return h;
}

// Copies the argument strings into one block: the caller's vector may not outlive the call.
char** copy_arguments(int argc, char** argv) {
  size_t bytes = 0;
  for (int i = 0; i < argc; ++i) bytes += std::strlen(argv[i]) + 1;
  size_t table = (static_cast<size_t>(argc) + 1) * sizeof(char*);
  auto* block = static_cast<char*>(std::malloc(table + bytes));
  if (!block) return nullptr;
  auto** vec = reinterpret_cast<char**>(block);
  char* text = block + table;
  for (int i = 0; i < argc; ++i) {
    size_t n = std::strlen(argv[i]) + 1;
    std::memcpy(text, argv[i], n);
    vec[i] = text;
    text += n;
  }
  vec[argc] = nullptr;
  return vec;
}

void record_signal_state() {
  pthread_sigmask(SIG_SETMASK, nullptr, &sInitialMask);
  sigemptyset(&sInitialIgnored);
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction sa;
    if (sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN) sigaddset(&sInitialIgnored, sig);
  }
}

void restart_after_cleanup() {
  if (!sRestartRequested) return;
  sRestartRequested = false;  // one new process at most
  std::fflush(nullptr);
  if (qz_os_restart_self(sArgc, sArgv) != 0) {
    std::fprintf(stderr, "qzpc restart: relaunch failed after cleanup: %s\n", std::strerror(errno));
    std::fflush(nullptr);
    _exit(1);
  }
}

// ---- self-test ----

[[noreturn]] void restart_test_fail(const char* reason) {
  std::fprintf(stderr, "qzpc restart test: FAIL: %s\n", reason);
  std::exit(1);
}

void restart_test_drained() {
  FILE* f = std::fopen(sTestMarker, "ae");
  bool ok = f && std::fputs("drained\n", f) >= 0;
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "qzpc restart test: cannot record drained exit\n");
    std::fflush(nullptr);
    _exit(1);
  }
}

// Parses a run of digits of the given base (at most max_digits) into *value.
bool parse_digits(std::string_view& s, int base, size_t max_digits, uint64_t* value) {
  uint64_t v = 0;
  size_t n = 0;
  while (n < s.size() && n <= max_digits) {
    char c = s[n];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    v = v * base + d;
    ++n;
  }
  if (n == 0 || n > max_digits) return false;
  s.remove_prefix(n);
  *value = v;
  return true;
}

bool take(std::string_view& s, std::string_view prefix) {
  if (s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// The first start's marker: "requested <hash> pid=<pid>\n" then exactly "drained\n".
bool parse_marker(std::string_view s, uint64_t* hash, long* pid) {
  uint64_t h, p;
  bool negative = false;
  if (!take(s, "requested ") || !parse_digits(s, 16, 16, &h) || !take(s, " pid=")) return false;
  if (take(s, "-")) negative = true;
  if (!parse_digits(s, 10, 18, &p) || !take(s, "\n") || s != "drained\n") return false;
  *hash = h;
  *pid = negative ? -static_cast<long>(p) : static_cast<long>(p);
  return true;
}

[[noreturn]] void restart_test_run() {
  if (++restart_test.entered > 1) restart_test_fail("same-process re-entry");
  uint64_t hash = argument_hash(sArgc, sArgv);
  long self = static_cast<long>(getpid());

  if (FILE* f = std::fopen(sTestMarker, "re")) {
    static char text[kMarkerReadMax + 1];
    size_t n = std::fread(text, 1, sizeof text, f);
    bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    if (read_error) restart_test_fail("cannot read marker");
    uint64_t recorded_hash;
    long old_pid;
    if (n > kMarkerReadMax || !parse_marker(std::string_view(text, n), &recorded_hash, &old_pid) ||
        recorded_hash != hash)
      restart_test_fail("arguments or drained-exit marker differ");
    if (old_pid == self) restart_test_fail("process was not replaced");
    FILE* out = std::fopen(sTestMarker, "ae");
    bool ok = out && std::fputs("second\n", out) >= 0;
    if (out && std::fclose(out) != 0) ok = false;
    if (!ok) restart_test_fail("cannot mark second start");
    std::fprintf(stderr,
                 "qzpc restart test: PASS: old pid=%ld new pid=%ld, fresh image, same arguments, drained exit\n",
                 old_pid, self);
    std::exit(0);
  }
  if (errno != ENOENT) restart_test_fail("cannot read marker");

  // First start.
  FILE* f = std::fopen(sTestMarker, "wxe");
  bool ok = f && std::fprintf(f, "requested %016llx pid=%ld\n", static_cast<unsigned long long>(hash), self) > 0;
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) restart_test_fail("cannot write first-start marker");
  if (QZ_OS_AT_EXIT(restart_test_drained) != 0) restart_test_fail("cannot register drain witness");
  if (qz_os_request_restart("synthetic once-only restart") != 0) restart_test_fail("cannot schedule restart");
  std::exit(0);
}

}  // namespace

int qz_os_restart_init(int argc, char** argv) {
  if (sInitialized) {
    const char* test = std::getenv("QZPC_TEST_RESTART");
    if (test && *test) restart_test_fail("same-process re-entry");
    return 0;
  }
  if (argc <= 0 || !argv || !argv[0]) {
    errno = EINVAL;
    return -1;
  }
  // A vector shorter than its count ends at its first null, as exec reads it.
  int count = 0;
  while (count < argc && argv[count]) ++count;
  char** copy = copy_arguments(count, argv);
  if (!copy) {
    errno = ENOMEM;
    return -1;
  }
  if (QZ_OS_AT_EXIT(restart_after_cleanup) != 0) {
    std::free(copy);
    errno = ENOMEM;
    return -1;
  }
  record_signal_state();
  sArgc = count;
  sArgv = copy;
  sInitialized = true;

  const char* test = std::getenv("QZPC_TEST_RESTART");
  if (!test || !*test) return 0;
  sTestMarker = strdup(test);
  if (!sTestMarker) restart_test_fail("cannot read marker");
  restart_test_run();
}

int qz_os_request_restart(const char* reason) {
  if (!sInitialized) {
    errno = EINVAL;
    return -1;
  }
  if (sRestartRequested) return 0;
  sRestartRequested = true;
  std::fprintf(stderr, "qzpc restart: scheduled: %s\n", reason ? reason : "requested");
  return 0;
}

int qz_os_restart_self(int argc, char** argv) {
  char** args = sArgv;
  if (!args) {
    if (argc <= 0 || !argv || !argv[0]) {
      errno = EINVAL;
      return -1;
    }
    args = argv;
  }

  // The program's own file, with a buffer that grows while the path fills it.
  static char path[kExePathMax];
  size_t size = 260;
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", path, size);
    if (n >= 0 && static_cast<size_t>(n) < size) {
      path[n] = '\0';
      break;
    }
    int error = n < 0 ? errno : ENAMETOOLONG;
    if (n < 0 || size == kExePathMax) {
      std::fprintf(stderr, "qzpc restart: executable lookup failed: %lu\n", static_cast<unsigned long>(error));
      errno = EIO;
      return -1;
    }
    size = size * 2 < kExePathMax ? size * 2 : kExePathMax;
  }

  // Only standard input, output and error pass to the new process; the start-up signal state
  // is given back.
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc == 0) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    if (rc == 0) rc = posix_spawnattr_init(&attr);
    if (rc == 0) {
      if (sInitialized) {
        sigset_t reset;
        sigemptyset(&reset);
        for (int sig = 1; sig < NSIG; ++sig) {
          struct sigaction sa;
          if (sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN && !sigismember(&sInitialIgnored, sig))
            sigaddset(&reset, sig);
        }
        posix_spawnattr_setsigmask(&attr, &sInitialMask);
        posix_spawnattr_setsigdefault(&attr, &reset);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
      }
      pid_t child;
      rc = posix_spawn(&child, path, &actions, &attr, args, environ);
      posix_spawnattr_destroy(&attr);
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  if (rc != 0) {
    std::fprintf(stderr, "qzpc restart: CreateProcess failed: %lu\n", static_cast<unsigned long>(rc));
    errno = EIO;
    return -1;
  }
  return 0;
}
