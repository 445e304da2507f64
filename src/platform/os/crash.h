// Crash and abort reports: the fault handler, the abort handler and what feeds them (build id,
// context note, crash marker file, per-thread signal stacks and stack bounds).
#pragma once
#include <cstddef>
#include <cstdint>

// Called with the faulting data address of an access violation (guest memory installs its note).
// Runs inside the fault handler: it may only format into stack buffers and write(2).
extern void (*qz_os_fault_note)(uintptr_t address);
// Called with the target of an indirect call or jump that faulted on a non-canonical address
// (the registry's tag for a guest code address without a body), inside the fault handler. A
// nonzero answer is a host function that runs in the branch's place, entered as if the branch had
// reached it, with the target in r11; 0 leaves the fault to the crash report.
extern uintptr_t (*qz_os_bad_call)(uintptr_t target);
// Called once before the process ends after a crash or abort report; it has 5 seconds.
extern void (*qz_os_crash_cleanup)();

// Installs the fault handler (SIGSEGV, SIGBUS, SIGILL, SIGFPE) and the abort handler (SIGABRT),
// and gives the calling (main) thread its signal stack. Idempotent. In the fuzzing build
// (VANTREL_FUZZ) the fault handler only diverts calls for qz_os_bad_call and hands every other
// fault back to the sanitizers, and no abort handler is installed.
void qz_os_init();
// Gives the calling thread its own alternate signal stack, so that a fault on an exhausted stack
// is still reported, and sets the thread's stack bounds to its own stack. Every host thread the
// program starts calls it first; idempotent per thread. 0, or -1 with errno.
int qz_os_thread_signal_stack();

// The stack the calling thread runs on, as the crash report names it: base is the top (highest
// address), limit the lowest usable address, dealloc the bottom of the whole allocation.
struct QzStackBounds {
  void* base;
  void* limit;
  void* dealloc;
};
// The bounds of the stack that runs, when a coroutine's: the coroutine switch points this at the
// bounds its handle keeps (coroutine_switch.S sets it by this name). Null: the thread's own
// record, which the two calls below set.
extern "C" __thread const QzStackBounds* qz_os_stack_bounds_running
    __attribute__((tls_model("initial-exec"), visibility("hidden")));
// Sets the calling thread's stack bounds; dealloc becomes limit.
void qz_os_stack_bounds_set(void* base, void* limit);
// Puts back a record taken with qz_os_stack_bounds(), all three fields.
void qz_os_stack_bounds_restore(const QzStackBounds& bounds);
QzStackBounds qz_os_stack_bounds();

// The build id shown by reports: at most 95 characters are kept; returns the length stored.
size_t qz_os_crash_build_set(const char* text);
// The context note shown by reports: the first 255 bytes of text (nothing for null).
void qz_os_crash_note_set(const char* text);

// Crash marker: a file that a crash (or an explicit write) fills with the latest marker.
// open: creates or truncates the file (closing an earlier one, emptying the marker); 0 or -1.
int qz_os_crash_marker_open(const char* path);
void qz_os_crash_marker_close();
// Publishes a marker of at most 2,048 bytes; -1 (nothing changed) when longer or no file is open.
int qz_os_crash_marker_set(const void* bytes, size_t length);
// Writes the current marker at offset 0 of the file and flushes it to disk; safe in a handler.
void qz_os_crash_marker_write();

// Ends the process through the abort report (exit code 3), installing the handler if needed.
[[noreturn]] void qz_os_abort();
// Writes "0x%08llx (module+0x%llx)" or "0x%08llx" for an address, at most 160 bytes.
void describe(char* buffer, uintptr_t address);
// Formats into a stack buffer (at most 511 bytes) and writes it to standard error with write(2):
// for report lines that must appear while the heap or the stdio locks are broken.
void qz_os_report(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
