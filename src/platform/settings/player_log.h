// The player log: on a player run standard output and standard error go to "vantrel.log" beside
// the settings file, and the previous run's log is kept as "vantrel.prev.log" (and copied to
// "vantrel.unclean.log" when that run did not exit cleanly).
#pragma once
#include <cstddef>

// Rotates the log at `path`: 0 when done or nothing to rotate, -1 when the sibling names do not
// fit or the rename fails. The unclean copy is made whether or not the rename succeeded.
int qziso_rotate_log(const char* path);
// A log the rotation could not move gets each run's log after it; it is kept to its newest
// `kQzisoAppendedLogBytes` bytes (from the first line start in them) before a run adds to it.
constexpr size_t kQzisoAppendedLogBytes = size_t{4} << 20;
// Cuts the log at `path` to its newest part when it is longer than the bound; the bytes dropped
// (0 when it was within the bound or could not be read or cut).
size_t qziso_bound_appended_log(const char* path);
// Writes into `out` (1,100 bytes) the path with `tag` inserted before the file name's extension
// ("a/vantrel.log", "prev" -> "a/vantrel.prev.log"); 0, or -1 when the result does not fit.
int sibling_log(const char* path, const char* tag, char* out);
// Writes "qzdiag: clean exit" to standard error once per run (later calls do nothing): the
// diagnostics run's last line, and the player log's at-exit line when the diagnostics did not run.
void qziso_clean_exit_line();
// The open player log's path, or null when this run keeps none.
const char* qziso_player_log_path();
// Shows a line that ends a player run (with or without its "qzpc: " and its newline) in the error
// box the start-up problems use, with the player log's path; the box that qz_os_ending_box_set
// takes.
void qziso_show_ending_box(const char* line);
