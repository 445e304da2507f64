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
KwlnTask* evtCreateReaderTask(KwlnTask*, int32_t, int32_t, int32_t, int32_t) {
  QZPC_PENDING("evtCreateReaderTask");
  return nullptr;
}
int32_t evtIsReaderReady(KwlnTask*) { return QZPC_PENDING("evtIsReaderReady"); }
int32_t evtReadPlaceRecord(KwlnTask*, FldEventPlace*) { return QZPC_PENDING("evtReadPlaceRecord"); }
KwlnTask* evtCreateViewerTask(KwlnTask*, KwlnTask*) {
  QZPC_PENDING("evtCreateViewerTask");
  return nullptr;
}
int32_t evtGetKeyFreeStart(KwlnTask*) { return QZPC_PENDING("evtGetKeyFreeStart"); }
int32_t func_003982d0(int32_t) { return QZPC_PENDING("func_003982d0"); }
void mtMiscLerpMotionMatrix(int32_t, float, const void*, const void*, void*) { QZPC_PENDING("mtMiscLerpMotionMatrix"); }
float evtLerpFloatIfEnabled(int32_t, float, float, float) {
  return static_cast<float>(QZPC_PENDING("evtLerpFloatIfEnabled"));
}
void FUN_00398390(int32_t*, int32_t) { QZPC_PENDING("FUN_00398390"); }
int32_t FUN_003983a0(int32_t*) { return QZPC_PENDING("FUN_003983a0"); }
