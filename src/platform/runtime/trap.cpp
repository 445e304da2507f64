// Trap policy, trap log and the exit summary.
#include "platform/runtime/trap.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/os/crash.h"
#include "platform/os/exit_handlers.h"
#include "platform/os/quit.h"
#include "platform/os/terminal.h"

namespace {

struct TrapEntry {
  const char* name;
  GuestAddress guest;
  uint32_t calls;
};

constexpr unsigned kTrapLogSize = 4096;
TrapEntry trap_log[kTrapLogSize];
unsigned n_traps = 0;
unsigned total_traps = 0;
int trap_continue = 0;
// The run is ending at a pending body: what the exit handlers reach is only logged.
bool stopping = false;
QzpcStopHook stop_hook = nullptr;
thread_local bool probe_open = false;
thread_local bool probe_hit = false;
constexpr char kPendingMark[] = " (no body yet)";

bool is_pending(const char* name) {
  const size_t n = strlen(name), m = sizeof kPendingMark - 1;
  return n > m && strcmp(name + n - m, kPendingMark) == 0;
}

void report_traps() {
  if (total_traps != 0) fprintf(stderr, "qzpc: %u distinct traps, %u calls\n", n_traps, total_traps);
}

// A guest function without a body: the Part's trap stop, through the abort report.
[[noreturn]] void stop_at_trap() {
  qz_os_problem_line("qzpc: stopping at trap (QZPC_TRAP_CONTINUE=1 logs and continues)\n");
  qz_os_abort();
}

// Departure: a pending body ends the run with its own exit code, not as a trap stop (exit code 3):
// it is an expected end of this build's run, not a crash. One line says where it
// stopped; the exit is orderly, so the diagnostics' summary and the clean-exit line close the log.
[[noreturn]] void stop_at_pending(const char* file, const char* name) {
  char part[256];
  char line[768];
  snprintf(line, sizeof line, "qzpc: stopped at %.*s: %s is not built yet (exit code %d)\n",
           static_cast<int>(strlen(name) - (sizeof kPendingMark - 1)), name, qzpc_trap_part(file, part, sizeof part),
           kPendingStopExitCode);
  qzpc_stop_in_order(line);
}

int report(const char* file, const char* name, GuestAddress g, const void* caller) {
  const bool pending = is_pending(name);
  if (pending && probe_open) {
    probe_hit = true;
    return 0;
  }
  ++total_traps;
  bool seen = false;
  for (unsigned i = 0; i < n_traps && !seen; ++i) {
    if (strcmp(trap_log[i].name, name) != 0) continue;
    ++trap_log[i].calls;
    seen = true;
  }
  const bool goes_on = trap_continue || stopping;
  if (seen && goes_on) return 0;
  char line[768] = "";
  if (!seen) {
    if (n_traps < kTrapLogSize) trap_log[n_traps++] = {name, g, 1};
    snprintf(line, sizeof line, "qzpc: TRAP %s (PS2 0x%08x) called from %p\n", name, g, caller);
    if (goes_on) {
      fputs(line, stderr);
      return 0;
    }
  }
  if (pending) stop_at_pending(file, name);
  qz_os_problem_line(line);
  qz_os_show_ending(line, "a trap stop", 3);  // the abort's exit code
  stop_at_trap();
}

// Guest code addresses without a body that were called while traps continue, each logged once.
constexpr unsigned kUnboundLogSize = 1024;
GuestAddress unbound_log[kUnboundLogSize];
unsigned n_unbound = 0;

// Callers of a null guest function word that were reached while traps continue, each logged once.
constexpr unsigned kNullWordLogSize = 256;
const void* null_word_log[kNullWordLogSize];
unsigned n_null_word = 0;

// The function a return address lies in, for a person to find the call site: its demangled name
// with the module and offset when the program's symbols name it, the module and offset otherwise.
void describe_caller(char* out, size_t size, const void* caller) {
  char where[160];
  describe(where, reinterpret_cast<uintptr_t>(caller));
  Dl_info dl{};
  // A return address may lie just past its function (a call that ends it): the call's own byte.
  const void* call = caller ? static_cast<const char*>(caller) - 1 : nullptr;
  if (call && dladdr(call, &dl) && dl.dli_sname) {
    int status = -1;
    char* plain = abi::__cxa_demangle(dl.dli_sname, nullptr, nullptr, &status);
    const char* name = status == 0 && plain ? plain : dl.dli_sname;
    // The name without its parameter list (the last bracketed group): the function is what a
    // reader looks for.
    int n = static_cast<int>(strlen(name));
    if (const char* close = status == 0 ? strrchr(name, ')') : nullptr) {
      int depth = 0;
      for (const char* p = close; p >= name; --p) {
        if (*p == ')') ++depth;
        if (*p == '(' && --depth == 0) {
          n = static_cast<int>(p - name);
          break;
        }
      }
    }
    snprintf(out, size, "%.*s at %s", n > 120 ? 120 : n, name, where);
    free(plain);
  } else {
    snprintf(out, size, "%s", where);
  }
}

// The bad-call hook: a call through the registry's unbound tag runs the unbound-call entry.
uintptr_t divert_unbound_call(uintptr_t target) {
  if ((target >> 48) != 0xDEAD) return 0;
  return reinterpret_cast<uintptr_t>(&qzpc_unbound_call_entry);
}

}  // namespace

void qzpc_set_stop_hook_for_test(QzpcStopHook hook) { stop_hook = hook; }

void qzpc_stop_in_order(const char* line) {
  if (stop_hook) {
    stop_hook(line);
    abort();  // a hook must not return
  }
  stopping = true;
  qz_os_problem_line(line);
  // Addition: a player run shows the line in a box too, as it shows the start-up problems.
  qz_os_show_ending(line, "a stop in order", kPendingStopExitCode);
  // Mend: exit() had no bound, and an exit handler that never returned kept a stopped run alive;
  // the quit layer's exit bounds it (once the box, if any, is closed).
  qz_os_quit_exit("a stop in order", kPendingStopExitCode);
}

// Departure: a call through a guest code address that nothing binds ends the run as a trap body
// does (exit code 4, the log closed in order), not as a crash: it is a piece not written yet.
extern "C" uint64_t qzpc_unbound_call_report(uint64_t target, const void* caller) {
  const auto g = static_cast<GuestAddress>(target & 0xFFFFFFFFu);
  ++total_traps;
  if (trap_continue || stopping) {
    for (unsigned i = 0; i < n_unbound; ++i)
      if (unbound_log[i] == g) return 0;
    if (n_unbound < kUnboundLogSize) unbound_log[n_unbound++] = g;
    ++n_traps;
    fprintf(stderr, "qzpc: TRAP guest function 0x%08x: no body is bound, called from %p\n", g, caller);
    return 0;
  }
  ++n_traps;
  char line[160];
  snprintf(line, sizeof line, "qzpc: stopped at guest function 0x%08x: no body is bound (exit code %d)\n", g,
           kPendingStopExitCode);
  qzpc_stop_in_order(line);
}

// Departure: a call through guest function word 0 where nothing checks the word ends the run as
// an unbound address does (exit code 4, the log closed in order), not as a jump to address 0.
extern "C" uint64_t qzpc_null_word_call_report(const void* caller) {
  ++total_traps;
  char where[224];
  describe_caller(where, sizeof where, caller);
  if (trap_continue || stopping) {
    for (unsigned i = 0; i < n_null_word; ++i)
      if (null_word_log[i] == caller) return 0;
    if (n_null_word < kNullWordLogSize) null_word_log[n_null_word++] = caller;
    ++n_traps;
    fprintf(stderr, "qzpc: TRAP guest function word 0 (no function set) called from %s\n", where);
    return 0;
  }
  ++n_traps;
  char line[320];
  snprintf(line, sizeof line, "qzpc: stopped at a call of guest function word 0 (no function set) from %s (exit code %d)\n",
           where, kPendingStopExitCode);
  qzpc_stop_in_order(line);
}

void qzpc_trap_configure() {
  const char* v = getenv("QZPC_TRAP_CONTINUE");
  trap_continue = v && strcmp(v, "1") == 0;
  qz_os_init();
  qz_os_bad_call = divert_unbound_call;
  QZ_OS_AT_EXIT(report_traps);
}

int qzpc_trap_set_continue(int on) {
  const int was = trap_continue;
  trap_continue = on ? 1 : 0;
  return was;
}

int qzpc_trap_args(const char* name, GuestAddress g, const void* caller, const uint32_t* /*words*/) {
  return report(nullptr, name, g, caller);
}

int qzpc_trap_in(const char* file, const char* name, GuestAddress g, const void* caller) {
  return report(file, name, g, caller);
}

const char* qzpc_trap_part(const char* file, char* out, size_t size) {
  if (!out || size == 0) return out;
  out[0] = 0;
  if (!file) return out;
  const char* start = file;
  for (const char* p = file; (p = strstr(p, "src/")) != nullptr; p += 4)
    if (p == file || p[-1] == '/') start = p + 4;
  const char* slash = strrchr(start, '/');
  if (!slash) {
    snprintf(out, size, "%s", start == file ? "this part of the program" : "src");
    return out;
  }
  snprintf(out, size, "%s%.*s", start == file ? "" : "src/", static_cast<int>(slash - start), start);
  return out;
}

void qzpc_pending_probe_begin() {
  probe_open = true;
  probe_hit = false;
}

bool qzpc_pending_probe_end() {
  probe_open = false;
  return probe_hit;
}

uint32_t qzpc_trap_word(uint64_t value) {
  uint64_t base = reinterpret_cast<uintptr_t>(qz_guest_base);
  if (value > 0xFFFFFFFFull && value >= base && value - base < 0x100000000ull)
    return static_cast<uint32_t>(value - base);
  return static_cast<uint32_t>(value);
}

// Called by the generated trap stubs with the four register arguments of the call.
extern "C" int qzpc_trap_stub_report(const char* name, uint32_t guest, const void* caller, const uint64_t* args) {
  const uint32_t words[4] = {qzpc_trap_word(args[0]), qzpc_trap_word(args[1]), qzpc_trap_word(args[2]),
                             qzpc_trap_word(args[3])};
  return qzpc_trap_args(name, guest, caller, words);
}

namespace {
constexpr unsigned kUnknownPlaceLogSize = 128;
const char* unknown_places[kUnknownPlaceLogSize];
unsigned n_unknown_places = 0;
std::mutex unknown_places_lock;

bool unknown_place_seen(const char* what) {
  for (unsigned i = 0; i < n_unknown_places; ++i)
    if (strcmp(unknown_places[i], what) == 0) return true;
  return false;
}
}  // namespace

void qzpc_unknown_place(const char* what, const char* default_text) {
  std::lock_guard<std::mutex> hold(unknown_places_lock);
  if (unknown_place_seen(what)) return;
  if (n_unknown_places < kUnknownPlaceLogSize) unknown_places[n_unknown_places++] = what;
  fprintf(stderr, "jqpc: %s: its place in the executable's data is not known; using %s\n", what, default_text);
}

bool qzpc_unknown_place_noted(const char* what) {
  std::lock_guard<std::mutex> hold(unknown_places_lock);
  return unknown_place_seen(what);
}
