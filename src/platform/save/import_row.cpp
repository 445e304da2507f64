// The settings screen's "Import save" row: a press opens the desktop's file (or folder) dialog,
// whose answer may arrive on another thread; the next drawing of the row while the screen is
// open imports the chosen save into card 0 and shows the outcome on the status line.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/disc/desktop_dialog.h"
#include "platform/save/import.h"
#include "platform/settings/settings.h"

namespace {

enum : int { kIdle = 0, kDialogOpen = 1, kChoiceReady = 2, kErrorReady = 3 };

std::atomic<int> pending{kIdle};
std::atomic<char*> selected{nullptr};
char picker_error[192];
int choose_folder = 0;  // 0 file, 1 folder
std::string dialog_error;  // the dialog runner's reason when the dialog could not be shown

const QzDialogFilter kFilters[] = {{"PS2 saves", "psv;PSV;psu;PSU;max;MAX;cbs;CBS;sps;SPS;xps;XPS;ps2;PS2"},
                                   {"All files", "*"}};

void value(char* out, size_t size, void*) {
  if (qz_settings_active()) {
    const int state = pending.load();
    if (state == kErrorReady) {
      qz_settings_message(picker_error);
      pending.store(kIdle);
    } else if (state == kChoiceReady) {
      char* path = selected.exchange(nullptr);
      pending.store(kIdle);
      if (path) {
        char card[kImportPathMax + 1];
        if (qzsave_default_card(card, sizeof card) != 0) {
          qz_settings_message("Cannot locate save folder");
        } else {
          char message[kImportMessageSize];
          message[0] = 0;
          const int rc = qzsave_import(path, card, -1, message, sizeof message);
          const char* slots = rc == 0 && strstr(message, "; slots") ? strstr(message, " slots") : nullptr;
          if (slots) {
            char shown[192];
            snprintf(shown, sizeof shown, "Imported%.127s. Use LOAD GAME.", slots);
            qz_settings_message(shown);
          } else {
            qz_settings_message(message);
          }
        }
        free(path);
      }
    }
  }
  if (out && size) snprintf(out, size, "%s", pending.load() != kIdle ? "Wait..." : choose_folder ? "Folder" : "File");
}

void activate(int direction, void*) {
  if (pending.load() != kIdle) return;
  if (direction != 0) {
    choose_folder = !choose_folder;
    return;
  }
  pending.store(kDialogOpen);
  const bool folder = choose_folder != 0;
  // Linux: the desktop's dialog program runs on a worker thread, standing in for the platform's
  // asynchronous dialog; its completion arrives there.
  std::thread([folder] {
    std::string why;
    const std::string path = qz_dialog_run(qz_dialog_command("Import save", folder, kFilters, 2), 4096, &why);
    if (path.empty() && !why.empty()) {
      dialog_error = why;
      qzsave_import_dialog_result(nullptr, nullptr);
      return;
    }
    const char* list[2] = {path.empty() ? nullptr : path.c_str(), nullptr};
    qzsave_import_dialog_result(nullptr, list);
  }).detach();
}

}  // namespace

void qzsave_import_dialog_result(void*, const char* const* paths) {
  if (!paths) {
    snprintf(picker_error, sizeof picker_error, "Cannot choose save: %s", dialog_error.c_str());
    pending.store(kErrorReady);
    return;
  }
  if (paths[0]) {
    char* copy = strdup(paths[0]);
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
  static const SettingsRow entry = {"Import save", value, activate, nullptr, 0, nullptr, 0x20, "Confirm: import a save."};
  qz_settings_register(&entry);
}
