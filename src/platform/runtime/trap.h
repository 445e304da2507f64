// The trap reporter: calls of guest functions without a native body, and of platform
// functions whose subsystem has no body yet, stop here with a line naming them.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/runtime/guest_memory.h"

void qzpc_trap_configure();
// Whether traps continue (as QZPC_TRAP_CONTINUE=1 says when configured); returns the setting it
// replaces, so that a test that needs one gives the other back.
int qzpc_trap_set_continue(int on);
int qzpc_trap_args(const char* name, GuestAddress g, const void* caller, const uint32_t* words);
// A trap reported from the source file `file`. A name ending in " (no body yet)" is a pending body:
// unless traps continue, the run ends there as an expected stop (kPendingStopExitCode) with one
// line naming the function and the part of the program not built yet (the file's folder), and an
// orderly exit. Any other name stops through the abort report (exit code 3).
int qzpc_trap_in(const char* file, const char* name, GuestAddress g, const void* caller);
#define qzpc_trap(name, g, caller) qzpc_trap_in(__FILE__, name, g, caller)

// Entered in place of a call through a guest code address without a body (the registry's unbound
// tag, in r11): reports it through qzpc_unbound_call_report and answers 0 (rax and xmm0) when
// the run goes on. Installed by qzpc_trap_configure as the crash handler's bad-call hook.
extern "C" void qzpc_unbound_call_entry();
// Unless traps continue, ends the run with "qzpc: stopped at guest function 0x%08x: no body is
// bound (exit code 4)"; otherwise logs the address once and answers 0.
extern "C" uint64_t qzpc_unbound_call_report(uint64_t target, const void* caller);

// Entered in place of a call through guest function word 0 (what the registry's call targets give
// for it): reports it through qzpc_null_word_call_report with the caller's return address and
// answers 0 (rax and xmm0) when the run goes on.
extern "C" void qzpc_null_word_call_entry();
// Unless traps continue, ends the run with "qzpc: stopped at a call of guest function word 0 (no
// function set) from <caller> (exit code 4)"; otherwise logs each caller once and answers 0.
extern "C" uint64_t qzpc_null_word_call_report(const void* caller);

// The exit code of a stop at a pending body.
constexpr int kPendingStopExitCode = 4;
// Ends the run as a stop at a pending body does: `line` (one line, ending in a newline) on the
// problem channel, then an orderly exit with kPendingStopExitCode. For a road the program cannot
// go on from (a file the game needs and cannot read).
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

// Console data whose place in the executable's data no one knows: the caller uses a named default
// instead, and the first use of each `what` says so in one line, "jqpc: <what>: its place in the
// executable's data is not known; using <default>". Both texts must outlive the run (literals).
void qzpc_unknown_place(const char* what, const char* default_text);
// Whether that line has been written for `what` in this run.
bool qzpc_unknown_place_noted(const char* what);
