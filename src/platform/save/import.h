// Save import: the command-line form and the settings row that bring saves from other formats.
#pragma once
#include <cstddef>

constexpr size_t kImportMessageSize = 2304;

int qzsave_import(const char* source, const char* card, int slot, char* message, size_t message_size);
int qzsave_import_cli(int argc, char** argv);
int qzsave_default_card(char* out, size_t size);
void qzsave_import_settings_init();
