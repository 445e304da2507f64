#include "player_run_env.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>

#include "elf_builder.h"

extern char** environ;

const std::vector<std::string>& testing_run_variables() {
  static const std::vector<std::string> kVariables = {
      "SDL_AUDIODRIVER",    "SDL_VIDEODRIVER",   "QZPC_TURBO",          "QZPC_VIRTUAL_CLOCK", "QZPC_HIDDEN_WINDOW",
      "QZPC_AUTOPRESS",     "QZPC_AUTOPRESS_NEWGAME", "QZPC_AUTOPRESS_LOAD", "QZPC_CAPTURE_FRAMES",
      "QZPC_CAPTURE_STATE", "QZPC_START_BATTLE", "QZPC_START_MENU",     "QZPC_CONFIG",        "QZPC_WALK_SCRIPT",
      "QZPC_BATTLE_DRIVER", "QZPC_TITLE_FRAME",  "DISPLAY",             "WAYLAND_DISPLAY"};
  return kVariables;
}

namespace {

// What a player's shell hands the program that this process may pass on: the path, the locale,
// the cache folder (this process's is the test's own), and what the suite gives every run it
// starts, the build's and not the program's: the sanitizer runtime's options of a sanitizer build
// (without them its leak check would fail every run) and Mesa's shader cache in the build folder
// (without it, the run's Mesa falls back on the test's own cache folder, which starts empty or is
// not there at all). (The home, the data folder and the display are the ones the test names: this
// process's are the test's own, its X server's or none.)
bool players_own(const std::string& name) {
  static const char* const kNames[] = {"PATH",         "LANG",          "LANGUAGE",     "XDG_CACHE_HOME",
                                       "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "MESA_SHADER_CACHE_DIR"};
  for (const char* n : kNames)
    if (name == n) return true;
  return name.rfind("LC_", 0) == 0;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> this_display() {
  const char* display = std::getenv("DISPLAY");
  const char* authority = std::getenv("XAUTHORITY");
  std::vector<std::pair<std::string, std::string>> env = {{"DISPLAY", display ? display : ""}};
  if (authority && *authority) env.push_back({"XAUTHORITY", authority});
  return env;
}

std::vector<std::string> set_names(const std::vector<std::pair<std::string, std::string>>& env) {
  std::vector<std::string> names;
  for (const auto& [name, value] : env) names.push_back(name);
  return names;
}

std::vector<std::string> player_run_unset(const std::vector<std::string>& asked) {
  std::vector<std::string> unset;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    const std::string name = eq ? std::string(*e, size_t(eq - *e)) : std::string(*e);
    if (!players_own(name) && !listed(asked, name)) unset.push_back(name);
  }
  return unset;
}

std::string unasked_run_variables(const std::string& log, const std::vector<std::string>& asked) {
  const std::string mark = "qzdiag: environment: ";
  const size_t at = log.find(mark);
  if (at == std::string::npos) return "";
  const size_t end = log.find('\n', at);
  std::istringstream line(log.substr(at + mark.size(), end == std::string::npos ? std::string::npos : end - at - mark.size()));
  std::string unasked;
  // (A value may hold spaces: only the pieces that begin with a variable's name count.)
  for (std::string piece; line >> piece;) {
    const size_t eq = piece.find('=');
    if (piece.rfind("QZPC_", 0) != 0 || eq == std::string::npos) continue;
    if (!listed(asked, piece.substr(0, eq))) unasked += (unasked.empty() ? "" : " ") + piece;
  }
  return unasked;
}

std::string player_run_log_fault(const std::string& log, const std::vector<std::string>& asked) {
  if (log.find("qzdiag: ---- diagnostic header") == std::string::npos) return "the run's log has no diagnostics header";
  // ("Failed to create <folder> for shader cache (...)---disabling.": the suite's cache did not
  // reach the run, or cannot be used.)
  const size_t off = log.find(" for shader cache ");
  if (off != std::string::npos) {
    const size_t before = log.rfind('\n', off);
    const size_t from = before == std::string::npos ? 0 : before + 1;
    return "Mesa's shader cache was off in the run: " + log.substr(from, log.find('\n', off) - from);
  }
  // The variables the environment line leaves out (paths, and the log's own).
  static const char* const kLeftOut[] = {"QZPC_ISO",    "QZPC_ELF",         "QZPC_SAVE_DIR", "QZPC_LOG_FILE",
                                         "QZPC_CONFIG", "QZPC_APP_VERSION", "QZPC_LOGCAT"};
  std::string shown;
  for (const std::string& name : asked) {
    if (name.rfind("QZPC_", 0) != 0) continue;
    if (std::find(std::begin(kLeftOut), std::end(kLeftOut), name) == std::end(kLeftOut)) shown = name;
  }
  const bool line = log.find("qzdiag: environment: ") != std::string::npos;
  if (!shown.empty() && !line) return "the run's log has no environment line (it was given " + shown + ")";
  const std::string unasked = unasked_run_variables(log, asked);
  if (!unasked.empty()) return "testing variables the test did not set reached the player run: " + unasked;
  return "";
}

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string small_boot_executable() {
  ElfBuilder b;
  b.entry(0x100000);
  std::vector<uint8_t> code(0x180);
  for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<uint8_t>(i * 7 + 3);
  b.segment(0x100000, code, 0x1000);
  const std::vector<uint8_t> bytes = b.build();
  return std::string(bytes.begin(), bytes.end());
}
