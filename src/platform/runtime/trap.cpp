// Trap policy, trap log and the exit summary.
#include "platform/runtime/trap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/crash.h"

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

void report_traps() {
  if (total_traps != 0) fprintf(stderr, "qzpc: %u distinct traps, %u calls\n", n_traps, total_traps);
}

[[noreturn]] void stop_at_trap() {
  fprintf(stderr, "qzpc: stopping at trap (QZPC_TRAP_CONTINUE=1 logs and continues)\n");
  qz_os_abort();
}

}  // namespace

void qzpc_trap_configure() {
  const char* v = getenv("QZPC_TRAP_CONTINUE");
  trap_continue = v && strcmp(v, "1") == 0;
  qz_os_init();
  atexit(report_traps);
}

int qzpc_trap_args(const char* name, GuestAddress g, const void* caller, const uint32_t* /*words*/) {
  ++total_traps;
  for (unsigned i = 0; i < n_traps; ++i) {
    if (strcmp(trap_log[i].name, name) != 0) continue;
    ++trap_log[i].calls;
    if (trap_continue) return 0;
    stop_at_trap();
  }
  if (n_traps < kTrapLogSize) trap_log[n_traps++] = {name, g, 1};
  fprintf(stderr, "qzpc: TRAP %s (PS2 0x%08x) called from %p\n", name, g, caller);
  if (trap_continue) return 0;
  stop_at_trap();
}

int qzpc_trap(const char* name, GuestAddress g, const void* caller) {
  return qzpc_trap_args(name, g, caller, nullptr);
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
