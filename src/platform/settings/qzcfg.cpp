// The player-run rule: a run driven by tests, automation or capture tools is not a player run.
#include <cstdlib>
#include <cstring>

#include "platform/settings/settings.h"

int qzcfg_player_run() {
  const char* audio = getenv("SDL_AUDIODRIVER");
  if (audio && *audio) return 0;
  static const char* const kTestingVariables[] = {
      "QZPC_TURBO",          "QZPC_VIRTUAL_CLOCK",   "QZPC_HIDDEN_WINDOW", "QZPC_AUTOPRESS",
      "QZPC_AUTOPRESS_NEWGAME", "QZPC_AUTOPRESS_LOAD", "QZPC_CAPTURE_FRAMES", "QZPC_CAPTURE_STATE",
      "QZPC_START_BATTLE",   "QZPC_START_MENU",      "QZPC_CONFIG",        "QZPC_WALK_SCRIPT",
      "QZPC_BATTLE_DRIVER",  "QZPC_TITLE_FRAME",
  };
  for (const char* name : kTestingVariables)
    if (getenv(name)) return 0;  // an empty value counts as set
  const char* video = getenv("SDL_VIDEODRIVER");
  if (video && (strcmp(video, "offscreen") == 0 || strcmp(video, "dummy") == 0)) return 0;
  return 1;
}
