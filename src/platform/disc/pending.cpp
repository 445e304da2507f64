// Trap bodies of the disc image layer, which is not built yet.
#include "platform/disc/qziso.h"
#include "platform/runtime/trap.h"

int qziso_prepare(char* path_out, size_t size) {
  if (path_out && size) path_out[0] = 0;
  // A continued trap leaves no executable path: report failure so start-up ends cleanly.
  QZPC_PENDING("qziso_prepare");
  return 1;
}
