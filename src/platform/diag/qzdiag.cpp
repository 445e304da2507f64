// The diagnostics run's on/off decision and its start.
#include <cstdlib>

#include "platform/diag/diag.h"
#include "platform/diag/pending.h"
#include "platform/settings/settings.h"

namespace {
int active = -1;  // -1 undecided
bool started = false;
}  // namespace

int qzdiag_active() {
  if (active < 0) {
    const char* v = getenv("QZPC_DIAG");
    if (v && v[0] == '0') active = 0;
    else if (v && v[0] == '1') active = 1;
    else active = qzcfg_player_run();
  }
  return active;
}

void qzdiag_startup(const char* executable_path) {
  if (started || !qzdiag_active()) return;
  started = true;
  qzdiag_start_run(executable_path);
}
