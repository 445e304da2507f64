// The "--import-save FILE_OR_FOLDER [--slot N]" command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/diag/diag.h"
#include "platform/os/files.h"
#include "platform/save/import.h"

namespace {

// A slot is a non-empty decimal number from 0 to 15 with nothing after it.
bool parse_slot(const char* text, int* slot) {
  if (!text || !*text) return false;
  int v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    if (v > 15) return false;
  }
  *slot = v;
  return true;
}

}  // namespace

int qzsave_import_cli(int argc, char** argv) {
  if (argc < 2 || !argv || !argv[1] || strcmp(argv[1], "--import-save") != 0) return -1;
  int slot = -1;
  if (argc == 5) {
    if (strcmp(argv[3], "--slot") != 0 || !parse_slot(argv[4], &slot)) {
      fprintf(stderr, "qzpc: --slot must be 0 through 15\n");
      return 2;
    }
  } else if (argc != 3) {
    fprintf(stderr,
            "Usage: qzpc --import-save FILE_OR_FOLDER [--slot N]\n"
            "Slots are zero-based (0..15); --slot explicitly replaces that slot.\n");
    return 2;
  }
  // Mend: a failed import leaves no folder behind that it created (the save root, the card).
  char card[2048];
  std::string root;
  bool root_existed = true, card_existed = true;
  if (qzsave_default_card_find(card, sizeof card) == 0) {
    root.assign(card, strrchr(card, '/'));
    root_existed = qz_os_is_dir_nofollow(root.c_str());
    card_existed = qz_os_is_dir_nofollow(card);
  }
  if (qzsave_default_card(card, sizeof card) != 0) {
    fprintf(stderr, "qzpc: cannot locate/create save folder\n");
    return 1;
  }
  char message[kImportMessageSize];
  message[0] = 0;
  int rc = qzsave_import(argv[2], card, slot, message, sizeof message);
  fprintf(stderr, "qzpc: %s\n", qzdiag_escaped(message).c_str());
  if (rc != 0) {
    // Only empty folders go: one that holds anything (a save committed before the failure) stays.
    if (!card_existed) qz_os_rmdir(card);
    if (!root_existed) qz_os_rmdir(root.c_str());
  }
  return rc == 0 ? 0 : 1;
}
