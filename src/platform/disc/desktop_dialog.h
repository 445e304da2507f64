// The desktop's open-file and choose-folder dialogs. SDL2 has no file dialog: the desktop's
// dialog program (zenity, else kdialog) is run and its answer read.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// A file filter: a name and its extensions separated by ";" ("iso;ISO"), or "*" for all files.
struct QzDialogFilter {
  const char* name;
  const char* extensions;
};

// The dialog program's argument vector, or an empty vector when neither program is installed.
std::vector<std::string> qz_dialog_command(const char* title, bool folder, const QzDialogFilter* filters,
                                           size_t count);
// Runs the dialog and returns the chosen path (the first line of its answer, cut to
// `max_path` - 1 bytes), or "" when it was cancelled. When the program cannot be run at all,
// "" and, when `error` is given, a reason in it.
std::string qz_dialog_run(const std::vector<std::string>& command, size_t max_path, std::string* error = nullptr);
