// Disc image preparation: finds the user's disc image (environment, settings file, then the
// desktop's file dialog), checks it holds the boot executable in its root, records the choice and
// extracts the executable beside the settings file for the loader.
#include "platform/disc/qziso.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/diag/diag.h"
#include "platform/disc/iso9660.h"
#include "platform/os/dialog.h"
#include "platform/os/exit_handlers.h"
#include "platform/os/files.h"
#include "platform/os/quit.h"
#include "platform/os/terminal.h"
#include "platform/sdl/sdl.h"
#include "platform/sdl/x11_display.h"
#include "platform/settings/settings.h"

extern char** environ;

namespace {

constexpr const char* kBootFile = "SLUS_730.18";
constexpr size_t kDialogPathMax = 1024;

// Environment reads of this module: unset and empty read alike as null.
const char* host_getenv(const char* name) {
  const char* value = getenv(name);
  return value && *value ? value : nullptr;
}

// A problem the player must see: standard error (the player log on a player run) and, on a player
// run, a message box and the terminal the program was started from, when it was. A problem that
// ends the run (`ends`: the start-up's exit code 1 follows) claims the run's end before its box.
void show_problem(const char* text, bool ends = true) {
  // Linux adaptation: a player often starts the program from a terminal, whose line the log hides.
  // The line escaped as every path and name from outside is (the box shows the text as it is).
  const std::string line = "qzpc: " + qzdiag_escaped(text) + "\n";
  qz_os_problem_line(line.c_str());
  if (!qzcfg_player_run()) return;
  // Mend: a lost display or a quit while the box was up ended the run with 0 in place of 1.
  if (ends) qz_os_quit_claim(kStartProblemEnd, 1);
  qz_sdl_error_box("Duskmere Vell", text);
}

struct LocateState {
  uint64_t offset = 0;
  uint64_t size = 0;
  bool found = false;
};

void visit(void* state, const char* path, uint64_t offset, uint64_t size) {
  auto* s = static_cast<LocateState*>(state);
  if (strcmp(path, kBootFile) != 0) return;
  s->offset = offset;
  s->size = size;
  s->found = true;
}

// Opens an image for reading: regular files only (a folder or a pipe is no image).
// Mend: a pipe named as the image held the start in its open for good, before the log and with
// nothing said: it is opened without waiting for a writer and refused.
FILE* open_image(const char* path) { return qz_os_fopen_regular_rb(path); }

int qziso_locate_elf(const char* image, uint64_t* offset, uint64_t* size) {
  if (!image || !*image) return -1;
  FILE* f = open_image(image);
  if (!f) return -1;
  LocateState state;
  int rc = iso_walk(f, 0, visit, &state);
  fclose(f);
  if (rc != 0 || !state.found || state.size == 0) return -1;
  *offset = state.offset;
  *size = state.size;
  return 0;
}

// The desktop's open-file dialog program (zenity, else kdialog) and its argument vector, or an
// empty vector when neither is installed.
std::vector<std::string> dialog_command() {
  std::string zenity = qz_os_find_program("zenity");
  if (!zenity.empty())
    return {zenity, "--file-selection", "--title=Duskmere Vell",
            "--file-filter=Disc images (*.iso) | *.iso *.ISO", "--file-filter=All files | *"};
  std::string kdialog = qz_os_find_program("kdialog");
  if (!kdialog.empty())
    return {kdialog, "--title", "Duskmere Vell", "--getopenfilename", ".",
            "*.iso *.ISO|Disc images (*.iso)\n*|All files"};
  return {};
}

// Runs the dialog program: 0 and the chosen path (first line of its output, up to 1,023 bytes), 1
// when it was cancelled, -1 when it failed (the reason in `error`).
int run_dialog(const std::vector<std::string>& command, std::string* picked, std::string* error) {
  return qz_os_run_dialog(command, kDialogPathMax, picked, error);
}

// Linux adaptation: the dialog programs need a display; with none named no dialog can be shown.
bool display_named() { return qz_sdl_display_named(); }

// Mend: under a display over the network that nothing answers, the dialog program waited for the
// connection's retries (minutes, nothing said): no dialog is shown there. True, with why, then.
bool display_silent(std::string* why) {
  char said[1024];
  if (!qz_sdl_x11_network_display_fails(said, sizeof said)) return false;
  *why = said;
  return true;
}

constexpr const char* kSetThePath =
    "Set the QZPC_ISO environment variable, or `iso` under [game] in vantrel.ini, to the path of your Duskmere Vell "
    "(USA) disc image.";

// The settings file's path, or the preference folder's "vantrel.ini" when there is none.
std::string settings_file_path() {
  if (const char* cfg = qzcfg_path()) return cfg;
  char* dir = qzcfg_pref_dir_path();
  if (!dir) return "";
  std::string path = std::string(dir) + "vantrel.ini";
  free(dir);
  return path;
}

// The folder part of a path, up to and including its last '/' (or, with none, its last '\\');
// "" when it has neither.
std::string folder_of(const std::string& path) {
  size_t sep = path.rfind('/');
  if (sep == std::string::npos) sep = path.rfind('\\');
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

void show_problem_formatted(bool ends, const char* format, va_list args) {
  char text[1200];
  vsnprintf(text, sizeof text, format, args);
  show_problem(text, ends);
}
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  show_problem_formatted(true, format, args);
  va_end(args);
}
// A problem after which the run goes on (a dialog follows).
void report_going_on(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report_going_on(const char* format, ...) {
  va_list args;
  va_start(args, format);
  show_problem_formatted(false, format, args);
  va_end(args);
}

// Reads the whole file at `path` when its size is `size`; false otherwise.
bool read_same_size_file(const char* path, uint64_t size, std::vector<unsigned char>* bytes) {
  // Mend: a pipe under the executable's name (whose open waited for a writer for good), a terminal
  // or a device is no earlier extraction.
  FILE* f = qz_os_fopen_regular_rb(path);
  if (!f) return false;
  struct stat st;
  bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == size;
  if (ok) {
    bytes->resize(size);
    ok = fread(bytes->data(), 1, size, f) == size;
  }
  fclose(f);
  return ok;
}

// Writes the bytes to `target` through a fresh temporary file beside it and a durable rename,
// so a failed or interrupted write never leaves a partial executable under the target's name.
bool write_durably(const std::string& target, const std::vector<unsigned char>& bytes) {
  const std::string temp = target + ".tmp";
  FILE* out = qz_os_fopen_utf8(temp.c_str(), "wbx");
  if (!out && errno == EEXIST) {
    // Left behind by an interrupted earlier run.
    qz_os_remove_utf8(temp.c_str());
    out = qz_os_fopen_utf8(temp.c_str(), "wbx");
  }
  if (!out) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  ok = fclose(out) == 0 && ok;
  // Mend: a move whose folder commit failed has put the executable in place (its line says so);
  // only a move not made is a failed write.
  if (ok && qz_os_replace_file_durable(temp.c_str(), target.c_str()) >= 0) return true;
  qz_os_remove_utf8(temp.c_str());
  return false;
}

// Why an image that failed the check cannot be used, in words: it does not exist, cannot be read,
// is a folder or no file at all, or is not the game's disc. `wrong_path` tells the first and the third (the path
// itself is wrong) from the others.
std::string image_problem(const char* image, bool* wrong_path = nullptr) {
  struct stat st;
  bool wrong = true;
  std::string why;
  if (stat(image, &st) != 0) {
    wrong = errno == ENOENT || errno == ENOTDIR;
    why = wrong ? "does not exist" : std::string("cannot be read: ") + strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    why = "is a folder, not a disc image file";
  } else if (!S_ISREG(st.st_mode)) {
    why = "is not a file (a pipe, a socket or a device), not a disc image file";
  } else {
    wrong = false;
    why = "has no SLUS_730.18 in its root: it is not a Duskmere Vell (USA, SLUS-73018) disc image";
  }
  if (wrong_path) *wrong_path = wrong;
  return why;
}

std::string argument_image;

std::string temporary;  // a temporary folder the executable was read to, "" for none

void remove_temporary() {
  if (temporary.empty()) return;
  qz_os_remove_utf8((temporary + kBootFile).c_str());
  rmdir(temporary.c_str());
  temporary.clear();
}

// A fresh temporary folder ending in "/", removed with its executable once it loaded (or at the
// exit); "" when none can be made.
std::string temporary_folder() {
  if (!temporary.empty()) return temporary;
  const char* base = host_getenv("TMPDIR");
  std::string pattern = std::string(base ? base : "/tmp") + "/vantrel-XXXXXX";
  if (!mkdtemp(pattern.data())) return "";
  temporary = pattern + "/";
  static bool registered = false;
  if (!registered) registered = QZ_OS_AT_EXIT(remove_temporary) == 0;
  return temporary;
}
std::string prepared_image;  // the image the executable came from
std::string image_to_remember;  // a picked or named image, written once its executable loaded

}  // namespace

int qziso_is_disc_image(const char* path) {
  FILE* f = path && *path ? open_image(path) : nullptr;
  if (!f) return 0;
  const bool iso = iso_has_primary_descriptor(f, 0);
  fclose(f);
  return iso ? 1 : 0;
}

void qziso_set_argument_image(const char* path) {
  argument_image = path ? path : "";
  // Remembered for later runs, which may start in another folder: the absolute path.
  if (char* full = path && *path ? realpath(path, nullptr) : nullptr) {
    argument_image = full;
    free(full);
  }
}

const char* qziso_image() { return prepared_image.empty() ? nullptr : prepared_image.c_str(); }

void qziso_stop_advice(char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  const char* image = qziso_image();
  const char* stored = qzcfg_str("game.iso", nullptr);
  if (!qzcfg_player_run() || !image || !stored || strcmp(stored, image) != 0) return;
  const char* settings = qzcfg_path();
  // Mend: the paths went in as they are, so that a folder name holding a newline broke the stop's
  // line in two (and could write a line of its own): escaped as the display lines are.
  snprintf(out, size,
           "The settings file remembers the disc image %.400s, so every run without another one plays it: to "
           "play another image, name it on the command line (vantrel /path/to/image.iso), or empty `iso` under "
           "[game] in %.400s.",
           qzdiag_escaped(image).c_str(), qzdiag_escaped(settings && *settings ? settings : "vantrel.ini").c_str());
}

void qziso_image_loaded() {
  remove_temporary();
  if (image_to_remember.empty() || !qzcfg_player_run()) return;
  const char* stored = qzcfg_str("game.iso", nullptr);
  if ((!stored || image_to_remember != stored) && qzcfg_set_str("game.iso", image_to_remember.c_str()) != 0)
    fprintf(stderr, "qzpc: could not save the disc image's path to the settings file\n");
  image_to_remember.clear();
}

int qziso_prepare(char* path_out, size_t size) {
  if (!path_out || size == 0) return -1;
  path_out[0] = 0;
  prepared_image.clear();
  image_to_remember.clear();
  qzcfg_load();
  const bool player = qzcfg_player_run() != 0;

  std::string image, stored_problem;
  uint64_t offset = 0, length = 0;
  const std::vector<std::string> command = player ? dialog_command() : std::vector<std::string>();
  if (!argument_image.empty()) {
    // Addition: an image named on the command line goes first and is taken exactly as QZPC_ISO.
    image = argument_image;
    qz_os_setenv("QZPC_ISO", image.c_str(), 1);
  } else if (const char* env = host_getenv("QZPC_ISO")) {
    image = env;
  } else {
    const char* stored = qzcfg_str("game.iso", nullptr);
    if (stored && *stored) {
      if (qziso_locate_elf(stored, &offset, &length) == 0) {
        image = stored;
        qz_os_setenv("QZPC_ISO", image.c_str(), 1);
      } else {
        stored_problem = std::string("The disc image ") + stored + " from the settings file " + image_problem(stored);
        // Mend: the player sees why the image is not used (terminal and box), before the dialog;
        // with no dialog to follow, the one line below says it together with why none is shown.
        if (!player) {
          report("%s.", stored_problem.c_str());
        } else if (std::string silent; !command.empty() && display_named() && !display_silent(&silent)) {
          report_going_on("%s. Pick your disc image again.", stored_problem.c_str());
          stored_problem.clear();
        }
      }
    }
  }

  if (image.empty()) {
    if (!player) {
      show_problem("No disc image: set QZPC_ISO, or `iso` under [game] in the settings file.");
      return -1;
    }
    if (command.empty()) {
      if (!stored_problem.empty())
        report("%s, and no dialog can be shown to pick another. %s", stored_problem.c_str(), kSetThePath);
      else
        report("There is no disc image set and no dialog can be shown. %s", kSetThePath);
      return -1;
    }
    if (!display_named()) {
      if (!stored_problem.empty())
        report("%s, and there is no display to show the file dialog on (DISPLAY and WAYLAND_DISPLAY are not set). %s",
               stored_problem.c_str(), kSetThePath);
      else
        report("There is no disc image set and no display to show the file dialog on (DISPLAY and WAYLAND_DISPLAY "
               "are not set). %s",
               kSetThePath);
      return -1;
    }
    if (std::string silent; display_silent(&silent)) {
      if (!stored_problem.empty())
        report("%s, and the file dialog cannot be shown: %s. %s", stored_problem.c_str(), silent.c_str(), kSetThePath);
      else
        report("There is no disc image set and the file dialog cannot be shown: %s. %s", silent.c_str(), kSetThePath);
      return -1;
    }
    for (;;) {
      std::string picked, error;
      const int shown = run_dialog(command, &picked, &error);
      if (shown < 0) {
        // The dialog program failed rather than being cancelled: no dialog was shown.
        report("There is no disc image set and the file dialog could not be shown (%s: %s). %s",
               command[0].c_str(), error.c_str(), kSetThePath);
        return -1;
      }
      if (picked.empty()) {
        show_problem(
            "No disc image was chosen. Start the game again and pick the .iso of your own Aldmark: Duskmere "
            "Vell (USA) disc (SLUS-73018).");
        return -1;
      }
      if (qziso_locate_elf(picked.c_str(), &offset, &length) != 0) {
        show_problem(
            "That file is not a Duskmere Vell (USA) disc image: it has no SLUS_730.18 in its root. Pick the "
            ".iso of Aldmark: Duskmere Vell (USA, SLUS-73018).",
            false);
        continue;
      }
      image_to_remember = picked;
      qz_os_setenv("QZPC_ISO", picked.c_str(), 1);
      image = picked;
      break;
    }
  }

  const std::string settings = settings_file_path();
  if (player && !host_getenv("QZPC_SAVE_DIR")) {
    size_t sep = settings.rfind('/');
    if (sep == std::string::npos) sep = settings.rfind('\\');
    if (sep != std::string::npos) qz_os_setenv("QZPC_SAVE_DIR", (settings.substr(0, sep + 1) + "save").c_str(), 0);
  }

  // Mend: a missing path and a folder are told apart from a file that is not the game's disc.
  if (qziso_locate_elf(image.c_str(), &offset, &length) != 0) {
    bool wrong_path = false;
    const std::string why = image_problem(image.c_str(), &wrong_path);
    report("The disc image %s %s.%s%s", image.c_str(), why.c_str(), wrong_path ? " " : "", wrong_path ? kSetThePath : "");
    return -1;
  }
  // The command line's image is remembered as a picked one is, once its executable loaded.
  if (player && !argument_image.empty()) image_to_remember = image;
  prepared_image = image;

  std::string folder = folder_of(settings);
  if (qzcfg_folder_writable(folder.c_str(), nullptr, 0) != 0) {
    // Mend: with no folder of the game's to write in, the executable is read to a temporary
    // folder of its own, removed at the exit, rather than into the working folder.
    folder = temporary_folder();
    if (folder.empty()) {
      report("Cannot make a temporary folder for the game's executable.");
      return -1;
    }
  }
  const std::string target = folder + kBootFile;
  if (target.size() + 1 > size) {
    report("Cannot write the game's executable to %s.", target.c_str());
    return -1;
  }
  memcpy(path_out, target.c_str(), target.size() + 1);

  // The executable as on the disc.
  std::vector<unsigned char> bytes;
  {
    FILE* f = open_image(image.c_str());
    bool ok = f != nullptr && length <= SIZE_MAX;
    if (ok) {
      try {
        bytes.resize(static_cast<size_t>(length));
      } catch (const std::bad_alloc&) {
        ok = false;
      }
    }
    ok = ok && iso_read_at(f, offset, bytes.data(), bytes.size()) == 0;
    if (f) fclose(f);
    if (!ok) {
      path_out[0] = 0;
      show_problem("The game's executable could not be read from the disc image.");
      return -1;
    }
  }

  // An earlier extraction is reused only when its bytes are the disc's bytes.
  std::vector<unsigned char> existing;
  if (read_same_size_file(target.c_str(), length, &existing) && existing == bytes) return 0;

  if (!write_durably(target, bytes)) {
    path_out[0] = 0;
    report("Cannot write the game's executable to %s.", target.c_str());
    return -1;
  }
  fprintf(stderr, "qzpc: read %s from the disc (%lld bytes) to %s\n", kBootFile, static_cast<long long>(length),
          qzdiag_escaped(target.c_str()).c_str());
  return 0;
}
