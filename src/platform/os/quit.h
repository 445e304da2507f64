// Quit requests from outside the game: SIGTERM, SIGINT, and the window's close button as the
// window layer reports it. The run then ends in order (exit code 0, the exit handlers close the
// log with its summary) at the game thread's next check: wherever it waits for the next event or
// finishes a frame. When the game thread reaches no check within half a second and does not use its
// processor meanwhile (it is held in a native wait), a watcher thread parks it and ends the run in
// its place ("qzpc: the game thread reached no quit check within half a second (parked); ..."); one
// that works (slow frames on a loaded machine) gets up to 5 s from the request to reach its check
// ("... within 5 s, though it was working ..." when it does not). An end whose exit handlers do
// not finish within 10 seconds (one waits for a thread held in a driver, a lock that is never
// released) is cut short there: its line in the log, then the process ends with the end's code.
// The whole has one bound: from a quit's request (a signal, the window's close) to the process's
// end at most kQuitBoundSeconds (21 s), whatever waits on the way: a save's hold (10 s from the
// request), a working game thread (5 s from the request), the half second the game thread has
// for its check once a hold is over, the exit handlers' 10 s. An end without a request (a lost
// display, a stop in order once its box is closed) has the exit handlers' 10 s. With
// QZPC_TEST_HELD_END=1 (a testing seam) an exit handler holds every end for good.
#pragma once
#include <cstdint>

// Installs the SIGTERM and SIGINT handlers and starts the watcher thread; the calling thread is
// the game thread. Idempotent. Installed before the window layer starts, so that it keeps them.
void qz_os_quit_install();
// Asks for the end of the run; `why` names the request in the run's last line ("SIGTERM",
// "the window was closed"). Safe to call from a signal handler (a literal `why`).
void qz_os_quit_request(const char* why);
bool qz_os_quit_requested();
// On the game thread: ends the run when a quit was requested. With `poll_window`, every 10 ms
// at most it first runs the window layer's poll (when one is set), which looks for a close request
// or quit event held in the window's event queue and acts on it as its own event pump does.
void qz_os_quit_check(bool poll_window = true);
extern void (*qz_os_quit_poll)();
// Ends the run in order now: one line "qzpc: <why>, exiting" and exit code 0. Should the exit
// handlers not finish within kQuitEndBoundSeconds, the line "qzpc: the run's end (<why>) did not
// finish within 10 s; the process ends now" ends the log and the process, with the same code.
[[noreturn]] void qz_os_quit_now(const char* why);
// As qz_os_quit_now, from any thread and with exit code `code`: off the game thread the game
// thread is parked first, as the watcher parks it, so that the exit handlers do not run beside it.
// `why` must outlive the call. During a claimed end's box (qz_os_quit_claim) the run ends at once
// with the claim's cause and code, the line "qzpc: <why> while the run's end (<claim's why>)
// showed its box; the run ends with its exit code N" first.
[[noreturn]] void qz_os_quit_now_from_any_thread(const char* why, int code = 0);
// Claims the run's end (`why`, exit code `code`) for an end that shows a box before its exit: the
// claim, then the box, then qz_os_quit_exit on the same thread. While the box is up the end is
// under way: a quit request (the watcher's), a quit check or qz_os_quit_now_from_any_thread (a
// lost display) ends the run at once with the claim's cause and code, and the bound starts there;
// otherwise the bound starts at qz_os_quit_exit, so that it never cuts a box the player reads.
// False (and nothing claimed) when an end is already under way.
bool qz_os_quit_claim(const char* why, int code);
// Ends the process with `code` through exit(), as every end of a run that is not a quit does (the
// window's close, a stop in order): no line of its own; should the exit handlers not finish
// within kQuitEndBoundSeconds, the line "qzpc: the run's end (<why>) did not finish within 10 s;
// the process ends now" ends the log and the process, with `code`. `why` must outlive the call.
// An end already under way keeps its cause and its code (the claim's, after qz_os_quit_claim).
[[noreturn]] void qz_os_quit_exit(const char* why, int code);
// Writes one line straight to standard error, as the end of a run writes its own lines: a thread
// that cannot go on (the game thread, not parked) may hold the stream's lock for good. What the
// streams hold is written first, unless such a thread holds them.
void qz_os_quit_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As qz_os_quit_line, and to the terminal the player started the run from when the log took
// standard error's place (terminal.h).
void qz_os_quit_line_to_terminal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The exit handlers' time, from the end's start.
constexpr int kQuitEndBoundSeconds = 10;
// A save's hold on a requested quit, from the request.
constexpr int kQuitHoldBoundSeconds = 10;
// A working game thread's time to reach its check, from the request.
constexpr int kQuitWorkingSeconds = 5;
// The game thread's time to reach its check (again once a hold is over), and the watcher's look
// at the hold.
constexpr int kQuitCheckGraceMs = 500;
constexpr int kQuitHoldPollMs = 10;
// From a quit's request to the process's end.
constexpr int kQuitBoundSeconds = 21;
static_assert((kQuitHoldBoundSeconds > kQuitWorkingSeconds ? kQuitHoldBoundSeconds * 1000 + kQuitHoldPollMs
                                                           : kQuitWorkingSeconds * 1000) +
                      kQuitCheckGraceMs + kQuitEndBoundSeconds * 1000 <=
                  kQuitBoundSeconds * 1000,
              "the quit's waits add up within its bound");
// A hold on the run's end while the game thread writes a save. An in-order quit (SIGTERM, SIGINT,
// the window's close) asked for meanwhile is taken at the first check after the last hold is
// released, and the watcher waits for that while the game thread steps the save; should the holds
// last kQuitHoldBoundSeconds from the request, the run ends without them. Lines (to the terminal
// too): "qzpc: a save is being written; the run ends once it is whole (<why>)", and at the bound
// "qzpc: the save was not whole within 10 s; the run ends without it". Counted: each hold is
// released once.
void qz_os_quit_hold();
void qz_os_quit_release();
bool qz_os_quit_held();
