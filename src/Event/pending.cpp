// Trap bodies of the event scene runtime, which is not built yet.
#include "Event/evt_light.h"
#include "Event/evt_service.h"
#include "Event/mt_misc.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

KwlnTask* evtCardEffectCreateTask(KwlnTask*, int32_t, int32_t, int32_t) {
  QZPC_PENDING("evtCardEffectCreateTask");
  return nullptr;
}
KwlnTask* evtCustomEventCreateHanDenwaTask(KwlnTask*, int32_t) {
  QZPC_PENDING("evtCustomEventCreateHanDenwaTask");
  return nullptr;
}
KwlnTask* evtCreateViewerTask(KwlnTask*, KwlnTask*) {
  QZPC_PENDING("evtCreateViewerTask");
  return nullptr;
}
int32_t evtGetKeyFreeStart(KwlnTask*) { return QZPC_PENDING("evtGetKeyFreeStart"); }
int32_t evtCutinGetSequenceValue(EvtWork*, int32_t, uint16_t*) { return QZPC_PENDING("evtCutinGetSequenceValue"); }
void evtMessageWindowResetTyped(uint32_t*) { QZPC_PENDING("evtMessageWindowResetTyped"); }
void evtMessageWindowOpenType0(uint32_t*, void*) { QZPC_PENDING("evtMessageWindowOpenType0"); }
void evtMessageWindowRequest(uint32_t*, int32_t, int32_t, int32_t) { QZPC_PENDING("evtMessageWindowRequest"); }
void evtMessageWindowSetTextArg(uint32_t*, int32_t, const char*) { QZPC_PENDING("evtMessageWindowSetTextArg"); }
void evtMessageWindowUpdate(uint32_t*) { QZPC_PENDING("evtMessageWindowUpdate"); }
int32_t evtMessageWindowIsDone(uint32_t*) { return QZPC_PENDING("evtMessageWindowIsDone"); }
void evtMessageWindowClose(uint32_t*) { QZPC_PENDING("evtMessageWindowClose"); }
void evtMessageWindowOpenType2(uint32_t*, void*) { QZPC_PENDING("evtMessageWindowOpenType2"); }
int32_t evtMessageWindowIsOpen(uint32_t*) { return QZPC_PENDING("evtMessageWindowIsOpen"); }
