// The latency trace's switch: QZPC_LATENCY_TRACE unset, empty or "0" leaves it off.
#include <cstdlib>
#include <cstring>

#include "platform/diag/diag.h"
#include "platform/diag/pending.h"

namespace {
int enabled = -1;  // -1 undecided
}  // namespace

int qzlat_enabled() {
  if (enabled < 0) {
    const char* v = getenv("QZPC_LATENCY_TRACE");
    enabled = v && *v && strcmp(v, "0") != 0;
  }
  return enabled;
}

int qzlat_install() {
  if (!qzlat_enabled()) return 0;
  return qzlat_start_trace();
}
