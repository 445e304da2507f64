// The settings screen's "Import save" row: a file (or folder) dialog, then the import into the
// default card while the screen is open.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/dialog.h"
#include "platform/save/import.h"
#include "platform/settings/settings_screen.h"

namespace {

enum { kIdle = 0, kDialogOpen = 1, kChoiceReady = 2, kErrorReady = 3 };

std::atomic<int> pending{kIdle};
std::atomic<char*> selected{nullptr};
char picker_error[192];
int choose_folder = 0;
std::string dialog_error;  // the dialog worker's failure text, read by the result it reports

struct Filter {
  const char* name;
  const char* pattern;
};
const Filter kFilters[] = {
    {"PS2 saves", "psv;PSV;psu;PSU;max;MAX;cbs;CBS;sps;SPS;xps;XPS;ps2;PS2"},
    {"All files", "*"},
};

// "psv;PSV" as a dialog program's glob list "*.psv *.PSV".
std::string globs(const char* pattern) {
  if (strcmp(pattern, "*") == 0) return "*";
  std::string out, all = pattern;
  size_t pos = 0;
  while (pos <= all.size()) {
    size_t semi = all.find(';', pos);
    if (semi == std::string::npos) semi = all.size();
    if (!out.empty()) out += ' ';
    out += "*." + all.substr(pos, semi - pos);
    pos = semi + 1;
  }
  return out;
}

// SDL2 has no file dialog: the desktop's dialog program stands in (zenity, else kdialog), or an
// empty command when neither is installed.
std::vector<std::string> dialogCommand(bool folder) {
  const std::string zenity = qz_os_find_program("zenity");
  if (!zenity.empty()) {
    std::vector<std::string> c = {zenity, "--file-selection", "--title=Import save"};
    if (folder) {
      c.push_back("--directory");
    } else {
      for (const Filter& f : kFilters) c.push_back(std::string("--file-filter=") + f.name + " | " + globs(f.pattern));
    }
    return c;
  }
  const std::string kdialog = qz_os_find_program("kdialog");
  if (!kdialog.empty()) {
    if (folder) return {kdialog, "--title", "Import save", "--getexistingdirectory", "."};
    std::string filter;
    for (const Filter& f : kFilters) filter += (filter.empty() ? "" : "\n") + globs(f.pattern) + "|" + f.name;
    return {kdialog, "--title", "Import save", "--getopenfilename", ".", filter};
  }
  return {};
}

void value(char* out, size_t size, void*) {
  if (qz_settings_active()) {
    if (pending.load() == kErrorReady) {
      qz_settings_message(picker_error);
      pending.store(kIdle);
    } else if (pending.load() == kChoiceReady) {
      char* path = selected.exchange(nullptr);
      pending.store(kIdle);
      if (path) {
        char card[2048];
        char message[kImportMessageSize];
        message[0] = 0;
        if (qzsave_default_card(card, sizeof card) != 0) {
          qz_settings_message("Cannot locate save folder");
        } else {
          const int rc = qzsave_import(path, card, -1, message, sizeof message);
          const char* slots = strstr(message, "; slots");
          if (rc == 0 && slots) {
            char text[160];
            snprintf(text, sizeof text, "Imported%.127s. Use LOAD GAME.", strstr(slots, " slots"));
            qz_settings_message(text);
          } else {
            qz_settings_message(message);
          }
        }
        free(path);
      }
    }
  }
  snprintf(out, size, "%s", pending.load() != kIdle ? "Wait..." : choose_folder ? "Folder" : "File");
}

void activate(int direction, void*) {
  if (pending.load() != kIdle) return;
  if (direction != 0) {
    choose_folder = !choose_folder;
    return;
  }
  std::vector<std::string> command = dialogCommand(choose_folder != 0);
  if (command.empty()) {
    // Without a dialog program the row says how to import instead.
    qz_settings_message("No file dialog (zenity or kdialog) here. Import from the command line: "
                        "vantrel --import-save FILE_OR_FOLDER");
    return;
  }
  pending.store(kDialogOpen);
  std::thread([command = std::move(command)] {
    qz_os_thread_float_defaults();
    std::string line;
    const int rc = qz_os_run_dialog(command, 2048, &line, &dialog_error);
    if (rc < 0) {
      qzsave_import_dialog_result(nullptr, nullptr, -1);
    } else {
      const char* list[2] = {rc == 0 ? line.c_str() : nullptr, nullptr};
      qzsave_import_dialog_result(nullptr, list, -1);
    }
  }).detach();
}

}  // namespace

void qzsave_import_dialog_result(void*, const char* const* list, int) {
  if (!list) {
    snprintf(picker_error, sizeof picker_error, "Cannot choose save: %s", dialog_error.c_str());
    pending.store(kErrorReady);
    return;
  }
  if (list[0]) {
    char* copy = strdup(list[0]);
    if (!copy) {
      snprintf(picker_error, sizeof picker_error, "Out of memory choosing save");
      pending.store(kErrorReady);
      return;
    }
    free(selected.exchange(copy));
  }
  pending.store(kChoiceReady);
}

void qzsave_import_settings_init() {
  static bool initialized = false;
  if (initialized) return;
  initialized = true;
  static const SettingsRow entry = {"Import save", value, activate, nullptr, 0, nullptr, kRowAction,
                                    "Confirm: import a save."};
  qz_settings_register(&entry);
}
