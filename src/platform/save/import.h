// Save import: the command-line form and the settings row that bring saves from other formats.
#pragma once
#include <cstddef>

constexpr size_t kImportMessageSize = 2304;

int qzsave_import(const char* source, const char* card, int slot, char* message, size_t message_size);
int qzsave_import_cli(int argc, char** argv);
int qzsave_default_card(char* out, size_t size);
// Registers the settings screen's "Import save" row, once.
void qzsave_import_settings_init();
// The file dialog's completion (any thread): the chosen paths (null-terminated list; its first
// entry is taken), an empty list when cancelled, or null when the dialog failed.
void qzsave_import_dialog_result(void* user, const char* const* list, int filter);
