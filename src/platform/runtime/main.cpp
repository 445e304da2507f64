// The process entry: informational command forms, the save-import form, or a game run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/diag/diag.h"
#include "platform/disc/qziso.h"
#include "platform/gl/build_id.h"
#include "platform/os/crash.h"
#include "platform/os/exit_handlers.h"
#include "platform/os/files.h"
#include "platform/os/memory.h"
#include "platform/os/restart.h"
#include "platform/os/quit.h"
#include "platform/os/terminal.h"
#include "platform/runtime/entry.h"
#include "platform/runtime/loader.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/pending.h"
#include "platform/runtime/trap.h"
#include "platform/save/import.h"
#include "platform/sdl/sdl.h"
#include "platform/sdl/x11_display.h"
#include "platform/settings/player_log.h"
#include "platform/settings/settings.h"

namespace {

// The program's file name for the usage rows: after the last "/" or "\", "jqpc" when unnamed.
const char* program_name(int argc, char** argv) {
  const char* name = argc > 0 && argv[0] && argv[0][0] ? argv[0] : "jqpc";
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

void print_usage(FILE* out, const char* name) {
  fprintf(out, "%s: %s (%s) on PC, played from your own disc image.\n\nusage:\n", "Vantrel", "Aldmark: Duskmere Vell", "USA");
  static const char* const kRows[][2] = {
      {"", "play; the first run asks for your disc image"},
      {"<DISC.iso>", "play from this disc image (a player run remembers it)"},
      {"<SLUS_730.18>", "start from an extracted game executable instead"},
      {"--import-save FILE_OR_FOLDER [--slot N]", "copy a PS2 save into the game's memory card"},
      {"--version", "print the release and the commit this build came from"},
      {"--help", "this text"},
  };
  for (const auto& row : kRows) fprintf(out, "  %s %-40s %s\n", name, row[0], row[1]);
  fprintf(out,
          "\nThe disc image is the one on the command line, else the QZPC_ISO environment variable, else `iso` under "
          "[game] in vantrel.ini.\n");
  // Addition: where the settings file and the player log are, which a player is asked for.
  char path[1024];
  if (qzcfg_file_path(path, sizeof path) != 0) {
    fprintf(out, "No settings file is used.\n");
    return;
  }
  const std::string settings = path;
  fprintf(out, "The settings file is %s.\n", settings.c_str());
  fprintf(out, "A player run writes its log to %svantrel.log (the run before it: vantrel.prev.log).\n",
          settings.substr(0, settings.find_last_of("/\\") + 1).c_str());
}

void print_version() {
  char text[200];
  qz_build_describe(text, sizeof text);
  printf("%s\n", text);
}

// A variable that is set and not empty.
bool getenv_set(const char* name) {
  const char* value = getenv(name);
  return value && *value;
}

bool is_one_of(const char* arg, std::initializer_list<const char*> forms) {
  for (const char* f : forms)
    if (strcmp(arg, f) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && argv[1]) {
    const char* first = argv[1];
    if (is_one_of(first, {"--help", "-h", "/?", "--version", "-V", "--import-save"})) qz_os_console_attach();
    if (is_one_of(first, {"--help", "-h", "/?"})) {
      print_usage(stdout, program_name(argc, argv));
      return 0;
    }
    if (is_one_of(first, {"--version", "-V"})) {
      print_version();
      return 0;
    }
    // Mend: an option this program does not know is not taken for the path of an executable.
    if (first[0] == '-' && strcmp(first, "--import-save") != 0) {
      fprintf(stderr, "%s: unknown option %s\n\n", program_name(argc, argv), first);
      print_usage(stderr, program_name(argc, argv));
      return 2;
    }
  }

  qz_os_heap_keep_freed_memory();  // before the first large allocations
  if (qz_os_restart_init(argc, argv) != 0) return 1;
  qz_os_quit_install();  // before the window layer starts, which then keeps these handlers
  qz_os_crash_build_set(qz_build_id());
  int import = qzsave_import_cli(argc, argv);
  if (import >= 0) return import;

  // The argument is a disc image (an ISO 9660 image) or else an extracted executable; further
  // arguments are ignored.
  const char* argument = argc >= 2 ? argv[1] : nullptr;
  const bool disc_argument = argument && qziso_is_disc_image(argument);
  // Addition: both forms keep the player log, so that a loader failure is in it too.
  qziso_player_log();
  // Addition: a player run that stops or ends on an error says so in a box, not only in the log.
  if (qzcfg_player_run()) qz_os_ending_box_set(qziso_show_ending_box);
  // Addition: a testing run's diagnostics log names its exit handlers as they start and end.
  qz_os_exit_trace_set(!qzcfg_player_run() && qzdiag_active());
  fprintf(stderr, "jqpc: build %s\n", qz_build_id());
  // Mend: a player run with no display would play on SDL's offscreen driver, with no window. A
  // video driver the player chose (kmsdrm needs no display) is left to SDL.
  if (qzcfg_player_run() && !qz_sdl_display_named() && !getenv_set("SDL_VIDEODRIVER")) {
    qz_os_problem_line("qzpc: no display: set DISPLAY or WAYLAND_DISPLAY, or run under a desktop\n");
    return 1;
  }
  char startup_path[1100];
  const char* path = argument;
  if (!argument || disc_argument) {
    if (disc_argument) qziso_set_argument_image(argument);
    if (qziso_prepare(startup_path, sizeof startup_path) != 0) qz_os_quit_exit(kStartProblemEnd, 1);
    path = startup_path;
    qzpc_set_image_disc(qziso_image());
  }

  // Mend: a named X display that cannot be opened gave SDL's offscreen driver too, a run with no
  // window: the window's start ends such a run. With WAYLAND_DISPLAY named as well, SDL goes on
  // to that display.
  if (qzcfg_player_run() && !getenv_set("SDL_VIDEODRIVER") && !getenv_set("WAYLAND_DISPLAY")) qz_sdl_x11_require_display();

  qzlat_install();
  qzdiag_startup(path);
  qzpc_trap_configure();
  uint32_t entry = qzpc_load_image(path);
  qzdiag_image_loaded();
  qziso_image_loaded();
  size_t patched = qzpc_apply_patches();
  fprintf(stderr, "jqpc: patched %zu function pointers\n", patched);
  fprintf(stderr, "jqpc: entering game (PS2 entry 0x%08x)\n", entry);
  qzsave_import_settings_init();
  qzsettings_init();
  qzpc_start();
  return 0;
}
