// The X connection under SDL's x11 video driver: the program's own handlers of its errors, so
// that a display that goes away or a window destroyed by another client ends the run in order
// instead of in Xlib's default handlers (which call exit inside Xlib, with the display locked
// while other threads wait for it).
#pragma once

#include <cstddef>
#include <string>

struct SDL_Window;

// On SDL's x11 driver: installs the program's X error and I/O error handlers for `window`'s
// connection (once; nothing on other drivers). The I/O error handler ends the run at once with
// "qzpc: the X display <name> was lost (...), exiting" (the name escaped as the log's values from
// outside are), the display marked lost first. An error of
// a request on `window` that says the window or drawable no longer exists (BadWindow,
// BadDrawable: another client destroyed it) asks for the run's end as the window's close does;
// errors that follow it are passed over. Other errors go to the handler that was installed before.
void qz_sdl_x11_watch(SDL_Window* window);
// Called after an exit handler that may use the display was installed: a display lost during an
// exit ends the process with that exit's code (one line, no exit handler run again), and a
// forked child that meets the loss ends alone. Nothing when no display is watched.
void qz_sdl_x11_exit_watch();
// Before SDL's own message box, which SDL's x11 driver shows from a child process it forks with a
// connection of its own: the lost-connection handler is installed for every connection of the
// process (also before any window), so that such a child that meets the loss ends alone.
void qz_sdl_x11_box_watch();
// The exit code a lost display ends the process with when no end is under way: 0 (a player's end
// of the run) unless set. A test binary sets a code that is not 0: its cases did not finish.
void qz_sdl_x11_set_lost_display_code(int code);
// True once the X connection was lost: nothing may then wait for a thread that uses the display
// (it waits for good for the display's lock), nor use the display's GL context.
bool qz_sdl_display_lost();
// True once the program's handlers are installed (qz_sdl_x11_watch on SDL's x11 driver).
bool qz_sdl_x11_watching();
// For a request about a window of another client's, which may be gone at any moment: from
// qz_sdl_x11_pass_over_errors_of(window) on, the errors of requests on it are passed over (they
// would end the run in Xlib's default handler), until qz_sdl_x11_passed_over_error() says whether
// one came. Requests of one thread at a time; only while the handlers are installed.
void qz_sdl_x11_pass_over_errors_of(unsigned long resource);
bool qz_sdl_x11_passed_over_error();
// True once the window was destroyed from outside.
bool qz_sdl_window_destroyed();
// True when DISPLAY names an X display that cannot be opened (no server there, a host not found,
// a screen the server lacks, a name that is no display's, a server that refuses this user's
// authority or refuses for another reason it gives, or one whose answer to the connection's set-up
// Xlib finds broken); `why` then says which display, why, and what the player may do, the names
// and the server's words escaped as the log's values from outside are. False without DISPLAY. A
// display over the network has its host looked up once, before any connection, and no X server
// answering at the host's port (6000 + the display's number) within kQzX11NetworkBoundSeconds (the
// whole check's bound) is said so, as is something there that answers, but not as an X server; a
// local display's server that does not answer within kQzX11LocalBoundSeconds (one stopped) is said
// so too. The attempt to open the display runs in a box process of its own (box_process.h), which
// the run's end ends: the run's standard error, its log, is never taken from it. False, with a line
// in the log, when no such process can be had, or when it ends without its report and (over the
// network) the check's own connection finds an X server there.
constexpr int kQzX11FirstPort = 6000;
constexpr int kQzX11NetworkBoundSeconds = 5;
// A live local server answers the connection's set-up within a small part of a second even on a
// loaded machine.
constexpr int kQzX11LocalBoundSeconds = 30;
bool qz_sdl_x11_display_fails(char* why, size_t size);
// What a failed attempt's standard error (what libxcb and Xlib wrote during the connection's
// set-up) says: nothing; Xlib's own words on an answer it could not read as a set-up (its first
// line begins "Xlib:": "Broken initial reply", "invalid setup"); or the server's reason for
// refusing, about its authority (an authorization, a cookie) or about something else.
enum class QzX11Refusal { kNone, kBrokenAnswer, kAuthority, kOther };
QzX11Refusal qz_sdl_x11_refusal_kind(const std::string& said);
// Those words on one line as a line shows them: the lines joined by a space (Xlib's without its
// "Xlib:"), escaped as the log's values from outside are.
std::string qz_sdl_x11_refusal_shown(const std::string& said);
// What the first `n` bytes of an answer to the X protocol's connection set-up request (sent least
// significant byte first) say answered, `ended` when the peer ended or reset the connection after
// them: an X server (its answer's first 8 bytes: failed or success with protocol version 11, or
// authenticate), a peer that closed the connection before any byte, one whose answer is not the X
// protocol's, or undecided while more bytes may tell.
enum class QzX11Answer { kUndecided, kXServer, kClosed, kNotX };
constexpr size_t kQzX11AnswerHeadBytes = 8;
QzX11Answer qz_sdl_x11_answer_kind(const unsigned char* got, size_t n, bool ended);
// The answer's first line (up to a CR or LF, within `n` bytes) as a line shows it: escaped as the
// log's values from outside are, NUL and bytes from 0x80 as "\xNN" too.
std::string qz_sdl_x11_answer_shown(const unsigned char* got, size_t n);
// As qz_sdl_x11_display_fails for a display over the network only (false, and nothing tried, for
// any other), its verdict kept for the DISPLAY it was made for: a box or a dialog program shown
// there would wait for that display's silence (its connection's retries) before anything is said.
bool qz_sdl_x11_network_display_fails(char* why, size_t size);
// A player run's window needs its display: once required, qz_sdl_x11_check_display (called as the
// window layer starts SDL) ends the run with exit code 1 and the no-display line saying which
// display and why, when DISPLAY names one that cannot be opened.
void qz_sdl_x11_require_display();
void qz_sdl_x11_check_display();
