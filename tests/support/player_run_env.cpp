#include "player_run_env.h"

#include <cstdint>

#include "elf_builder.h"

const std::vector<std::string>& testing_run_variables() {
  static const std::vector<std::string> kVariables = {
      "SDL_AUDIODRIVER",    "SDL_VIDEODRIVER",   "QZPC_TURBO",          "QZPC_VIRTUAL_CLOCK", "QZPC_HIDDEN_WINDOW",
      "QZPC_AUTOPRESS",     "QZPC_AUTOPRESS_NEWGAME", "QZPC_AUTOPRESS_LOAD", "QZPC_CAPTURE_FRAMES",
      "QZPC_CAPTURE_STATE", "QZPC_START_BATTLE", "QZPC_START_MENU",     "QZPC_CONFIG",        "QZPC_WALK_SCRIPT",
      "QZPC_BATTLE_DRIVER", "QZPC_TITLE_FRAME",  "DISPLAY",             "WAYLAND_DISPLAY"};
  return kVariables;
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
