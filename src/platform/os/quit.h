// Quit requests from outside the game: SIGTERM, SIGINT, and the window's close button as the
// window layer reports it. The run then ends in order (exit code 0, the exit handlers close the
// log with its summary) at the game thread's next check: wherever it waits for the next event or
// finishes a frame. When the game thread reaches no check within half a second (it is held in a
// native wait), a watcher thread parks it and ends the run in its place.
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
// Ends the run in order now: one line "qzpc: <why>, exiting" and exit code 0.
[[noreturn]] void qz_os_quit_now(const char* why);
