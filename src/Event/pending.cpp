// Trap bodies of the event scene runtime, which is not built yet.
#include "Event/mt_misc.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

KwlnTask* mtMiscCreateKomaManagerTask(KwlnTask*) {
  QZPC_PENDING("mtMiscCreateKomaManagerTask");
  return nullptr;
}
KwlnTask* evtCardEffectCreateTask(KwlnTask*, int32_t, int32_t, int32_t) {
  QZPC_PENDING("evtCardEffectCreateTask");
  return nullptr;
}
KwlnTask* evtCustomEventCreateHanDenwaTask(KwlnTask*, int32_t) {
  QZPC_PENDING("evtCustomEventCreateHanDenwaTask");
  return nullptr;
}
void mtMiscPlayEventAdx(int32_t, int32_t, int32_t) { QZPC_PENDING("mtMiscPlayEventAdx"); }
void mtMiscStopSoundChannel(int32_t, int32_t) { QZPC_PENDING("mtMiscStopSoundChannel"); }
int32_t evtGetCutFlag(int32_t) { return QZPC_PENDING("evtGetCutFlag"); }
void evtMenuClearSlots() { QZPC_PENDING("evtMenuClearSlots"); }
int32_t evtNodeKindHasConditionColumn(int32_t) { return QZPC_PENDING("evtNodeKindHasConditionColumn"); }
