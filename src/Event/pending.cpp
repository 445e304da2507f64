// Trap bodies of the event scene runtime, which is not built yet.
#include "Event/mt_misc.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

KwlnTask* mtMiscCreateKomaManagerTask(KwlnTask*) {
  QZPC_PENDING("mtMiscCreateKomaManagerTask");
  return nullptr;
}
