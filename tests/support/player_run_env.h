// What the program's process tests share about player and testing runs: the variables that make
// a testing run, and a small boot executable with a disc that holds it.
#pragma once
#include <string>
#include <vector>

// Every variable that makes a run a testing run (unset them all for a player run), and the
// displays, which a test names itself when it wants one.
const std::vector<std::string>& testing_run_variables();

// A boot executable of 0x180 bytes of code at 0x100000 in a segment of 0x1000 bytes: the
// loader's line for it is kSmallBootLoadedLine.
std::string small_boot_executable();
constexpr const char* kSmallBootLoadedLine = "qzpc: loaded 0x00100000..0x00101000";
