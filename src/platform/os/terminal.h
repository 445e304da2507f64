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
