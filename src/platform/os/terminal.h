// The terminal a player started the program from. On a player run the player log takes over
// standard error; the terminal it was is kept here, so that a problem that ends the run still
// reaches the player as well as the log.
#pragma once

// Keeps `fd` (a descriptor of the terminal, or -1 for none) as the terminal; an earlier one is
// closed.
void qz_os_terminal_keep(int fd);
// Writes the text to the kept terminal with write(2), nothing when none is kept. Safe in a signal
// handler.
void qz_os_terminal_write(const char* text);
// A line that ends the run: written to standard error and, when standard error no longer is the
// terminal the program started from, to that terminal too. `line` ends with its newline.
void qz_os_problem_line(const char* line);

// The box a line that ends the run is shown in: set on a player run once its log is open (none on
// a testing run). It is called at most once a run, and never from a signal handler.
using QzOsEndingBox = void (*)(const char* line);
void qz_os_ending_box_set(QzOsEndingBox box);
// Shows `line` (a line that ends the run, ending with its newline) in that box: nothing without one,
// or once a box has been shown. The run's end (`why`, exit code `code`, which the caller's
// qz_os_quit_exit then takes) is claimed before the box (qz_os_quit_claim): whatever else ends the
// run while the box is up keeps that cause and code.
void qz_os_show_ending(const char* line, const char* why, int code);
