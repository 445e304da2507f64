// The program's exit handlers, registered with their names. In a testing run (once the trace is
// set on) each handler's start and end are said in the log ("qzpc: exit handler <name> starts",
// "qzpc: exit handler <name> ended after <n> ms"), so that a run's end that takes long names the
// handler it waited in. The lines are written as the quit layer writes its own, taking no stream's
// lock. The trace stops at the handler that writes the log's closing line: nothing is said after
// that line. As the first handler starts, the process's threads of a lower priority than the
// calling thread's get its priority (where the system lets it), so that they stop promptly.
#pragma once

// As atexit(handler), under `name` (a literal); 0 when registered.
int qz_os_at_exit(void (*handler)(), const char* name);
// As on_exit(handler, arg), under `name`.
int qz_os_on_exit(void (*handler)(int code, void* arg), void* arg, const char* name);
// As qz_os_at_exit, for the handler that writes the log's closing line: its start is the trace's
// last line.
int qz_os_at_exit_closing(void (*handler)(), const char* name);

// Whether the trace is on: the start sets it on in a testing run, off in a player run. Read as
// the exit handlers run; off until set.
void qz_os_exit_trace_set(bool on);
// An end through exit() that is no end in order (`why`, a literal; null takes the mark back):
// Xlib's default handler of a failed request ends the run so. The log's closing then writes no
// clean mark, so that the next start keeps the log as an unclean run's. Any thread may call it.
void qz_os_exit_fault(const char* why);
// The fault the run ends on, null when none.
const char* qz_os_exit_faulted();

// Registers `handler` under its own name.
#define QZ_OS_AT_EXIT(handler) qz_os_at_exit(handler, #handler)
