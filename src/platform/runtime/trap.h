// The trap reporter: calls of guest functions without a native body, and of platform
// functions whose subsystem has no body yet, stop here with a line naming them.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/runtime/guest_memory.h"

void qzpc_trap_configure();
int qzpc_trap_args(const char* name, GuestAddress g, const void* caller, const uint32_t* words);
// A trap reported from the source file `file`. A name ending in " (no body yet)" is a pending body:
// unless traps continue, the run ends there as an expected stop (kPendingStopExitCode) with one
// line naming the function and the part of the program not built yet (the file's folder), and an
// orderly exit. Any other name stops through the abort report (exit code 3).
int qzpc_trap_in(const char* file, const char* name, GuestAddress g, const void* caller);
#define qzpc_trap(name, g, caller) qzpc_trap_in(__FILE__, name, g, caller)

// The exit code of a stop at a pending body, and of every other stop in order.
constexpr int kPendingStopExitCode = 4;
// Ends the run in order where the program cannot go on (a pending body, a script that never gives
// the frame back): `line` goes to the terminal and the log, the exit handlers close the log, and
// the exit code is kPendingStopExitCode.
[[noreturn]] void qzpc_stop_in_order(const char* line);
// For fuzz targets and tests that must live past such a stop: the hook takes the line in place of
// the exit and must not return (it throws or jumps); null restores the exit.
using QzpcStopHook = void (*)(const char* line);
void qzpc_set_stop_hook_for_test(QzpcStopHook hook);
// The part of the program a source file belongs to, written into `out`: its source folder
// ("src/platform/sound" for ".../src/platform/sound/pending.cpp"), or the whole folder part when
// the path has no "src/" in it.
const char* qzpc_trap_part(const char* file, char* out, size_t size);

// While a probe is open on this thread, a pending body reports nothing and stops nothing: it only
// marks the probe. For callers that can go on without what a subsystem not built yet would give
// them (the diagnostics' audio figures). Probes do not nest.
void qzpc_pending_probe_begin();
// Ends the probe: true when a pending body was reached while it was open.
bool qzpc_pending_probe_end();
// A trapped call's argument as a 32-bit word: a host pointer into the guest block becomes its
// guest address, any other value keeps its low 32 bits.
uint32_t qzpc_trap_word(uint64_t value);

// The body of a function whose subsystem is not built yet: reports "<name> (no body yet)"
// through the reporter and returns what the trap policy says (0 when traps continue).
#define QZPC_PENDING(name) qzpc_trap(name " (no body yet)", 0, __builtin_return_address(0))
