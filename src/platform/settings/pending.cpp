// Trap bodies of settings and support, which are not built yet.
#include <cstdlib>
#include <cstring>

#include "platform/runtime/trap.h"
#include "platform/settings/settings.h"

void qziso_player_log() {
  // Only a player run opens the player log; other runs have nothing to do here.
  if (!qzcfg_player_run()) return;
  QZPC_PENDING("qziso_player_log");
}
void qzsettings_init() { QZPC_PENDING("qzsettings_init"); }
const char* qzcfg_get(const char* key) {
  // The environment override answers without the settings file.
  if (key && std::strcmp(key, "video.framerate") == 0) {
    const char* v = std::getenv("QZPC_FRAMERATE");
    if (v && *v) return v;
  }
  return reinterpret_cast<const char*>(uintptr_t(QZPC_PENDING("qzcfg_get")));
}

#include "platform/settings/jq_platform.h"
#include "platform/runtime/bindings.h"

void jq_platform_init() { QZPC_PENDING("jq_platform_init"); }
int jqws_active() { return QZPC_PENDING("jqws_active"); }
