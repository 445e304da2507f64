// Trap bodies of the event scene runtime, which is not built yet.
#include "Event/evt_card_effect.h"
#include "Event/evt_light.h"
#include "Event/evt_service.h"
#include "Event/mt_misc.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

KwlnTask* evtCustomEventCreateHanDenwaTask(KwlnTask*, int32_t) {
  QZPC_PENDING("evtCustomEventCreateHanDenwaTask");
  return nullptr;
}
KwlnTask* evtCreateViewerTask(KwlnTask*, KwlnTask*) {
  QZPC_PENDING("evtCreateViewerTask");
  return nullptr;
}
int32_t evtGetKeyFreeStart(KwlnTask*) { return QZPC_PENDING("evtGetKeyFreeStart"); }
