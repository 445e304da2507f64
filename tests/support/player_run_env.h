// What the program's process tests share about player and testing runs: the variables that make
// a testing run, and a small boot executable with a disc that holds it.
#pragma once
#include <string>
#include <utility>
#include <vector>

// Every variable that makes a run a testing run (unset them all for a player run), and the
// displays, which a test names itself when it wants one.
const std::vector<std::string>& testing_run_variables();

// A player's environment for a run started from this process: the names of this process's
// environment to unset so that only the path, the locale and the cache folder of this process,
// what the suite gives every run (its shader cache, a sanitizer build's options) and the names in
// `asked` reach the run. What else a player's shell has (the home and data folders, the display
// when the run is to have one) is the test's to set, as the rest it means to set.
std::vector<std::string> player_run_unset(const std::vector<std::string>& asked);

// The display of this test process as a player's shell has it: DISPLAY ("" when unset) and, when
// set, XAUTHORITY (without it a server that asks for authority refuses the run).
std::vector<std::pair<std::string, std::string>> this_display();

// The names a run's environment settings set (the `asked` of the two below).
std::vector<std::string> set_names(const std::vector<std::pair<std::string, std::string>>& env);

// The variables on a run log's "qzdiag: environment:" line whose names are not in `asked`,
// space-separated ("" when none, or when the log has no such line).
std::string unasked_run_variables(const std::string& log, const std::vector<std::string>& asked);

// What a player run's log shows of its environment against `asked` (every name the test set
// for it): "" when the log's diagnostics header is there, its environment line names no QZPC_
// variable outside `asked` (the line is there when `asked` holds a QZPC_ name the line shows, and
// none when no such variable reached the run) and Mesa did not say its shader cache was off;
// otherwise what is wrong. Only a run
// that got as far as its diagnostics header can show it.
std::string player_run_log_fault(const std::string& log, const std::vector<std::string>& asked);

// How many times `what` stands in `text` (a line in a run's log, or on its terminal).
int occurrences(const std::string& text, const std::string& what);

// A boot executable of 0x180 bytes of code at 0x100000 in a segment of 0x1000 bytes: the
// loader's line for it is kSmallBootLoadedLine.
std::string small_boot_executable();
constexpr const char* kSmallBootLoadedLine = "qzpc: loaded 0x00100000..0x00101000";
