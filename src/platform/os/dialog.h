// The desktop's dialog programs (zenity, kdialog): SDL2 has no file dialog of its own.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Full path of an executable `name` in PATH, or "".
std::string qz_os_find_program(const char* name);
// Runs a dialog program (argument vector, program first) and reads the first line it prints, cut
// to `max_bytes` - 1: 0 with the line, 1 when it was cancelled (exit code 1, or no line), -1 when
// it could not run or failed (`error` then says why).
int qz_os_run_dialog(const std::vector<std::string>& command, size_t max_bytes, std::string* line,
                     std::string* error);
