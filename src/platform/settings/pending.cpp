// Trap bodies of settings and support, which are not built yet.
#include "platform/runtime/trap.h"
#include "platform/settings/settings.h"

void qziso_player_log() {
  // Only a player run opens the player log; other runs have nothing to do here.
  if (!qzcfg_player_run()) return;
  QZPC_PENDING("qziso_player_log");
}
void qzsettings_init() { QZPC_PENDING("qzsettings_init"); }
