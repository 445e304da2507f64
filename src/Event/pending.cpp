// Trap bodies of the event scene runtime, which is not built yet.
#include "Event/evt_card_effect.h"
#include "Event/evt_custom_event.h"
#include "Event/evt_light.h"
#include "Event/evt_service.h"
#include "Event/evt_viewer.h"
#include "Event/mt_misc.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

// ---- The custom events' kinds ----
GuestAddress evtCustomEventUpdateHiruSasoiTask(KwlnTask*) {
  return static_cast<GuestAddress>(QZPC_PENDING("evtCustomEventUpdateHiruSasoiTask"));
}
QZ_HOSTFN(evtCustomEventUpdateHiruSasoiTask, "ip");
void evtCustomEventDestroyHiruSasoiTask(KwlnTask*) { QZPC_PENDING("evtCustomEventDestroyHiruSasoiTask"); }
QZ_HOSTFN(evtCustomEventDestroyHiruSasoiTask, "vp");
GuestAddress evtCustomEventUpdateBasho2SasoiTask(KwlnTask*) {
  return static_cast<GuestAddress>(QZPC_PENDING("evtCustomEventUpdateBasho2SasoiTask"));
}
QZ_HOSTFN(evtCustomEventUpdateBasho2SasoiTask, "ip");
void evtCustomEventDestroyBasho2SasoiTask(KwlnTask*) { QZPC_PENDING("evtCustomEventDestroyBasho2SasoiTask"); }
QZ_HOSTFN(evtCustomEventDestroyBasho2SasoiTask, "vp");
GuestAddress evtCustomEventUpdateParamUdTask(KwlnTask*) {
  return static_cast<GuestAddress>(QZPC_PENDING("evtCustomEventUpdateParamUdTask"));
}
QZ_HOSTFN(evtCustomEventUpdateParamUdTask, "ip");
void evtCustomEventDestroyParamUdTask(KwlnTask*) { QZPC_PENDING("evtCustomEventDestroyParamUdTask"); }
QZ_HOSTFN(evtCustomEventDestroyParamUdTask, "vp");
GuestAddress evtCustomEventUpdateUwakiHakkakuTask(KwlnTask*) {
  return static_cast<GuestAddress>(QZPC_PENDING("evtCustomEventUpdateUwakiHakkakuTask"));
}
QZ_HOSTFN(evtCustomEventUpdateUwakiHakkakuTask, "ip");
void evtCustomEventDestroyUwakiHakkakuTask(KwlnTask*) { QZPC_PENDING("evtCustomEventDestroyUwakiHakkakuTask"); }
QZ_HOSTFN(evtCustomEventDestroyUwakiHakkakuTask, "vp");
GuestAddress evtCustomEventUpdateAgeruPresentTask(KwlnTask*) {
  return static_cast<GuestAddress>(QZPC_PENDING("evtCustomEventUpdateAgeruPresentTask"));
}
QZ_HOSTFN(evtCustomEventUpdateAgeruPresentTask, "ip");
void evtCustomEventDestroyAgeruPresentTask(KwlnTask*) { QZPC_PENDING("evtCustomEventDestroyAgeruPresentTask"); }
QZ_HOSTFN(evtCustomEventDestroyAgeruPresentTask, "vp");
GuestAddress evtCustomEventUpdateHidukeMessageTask(KwlnTask*) {
  return static_cast<GuestAddress>(QZPC_PENDING("evtCustomEventUpdateHidukeMessageTask"));
}
QZ_HOSTFN(evtCustomEventUpdateHidukeMessageTask, "ip");
void evtCustomEventDestroyHidukeMessageTask(KwlnTask*) { QZPC_PENDING("evtCustomEventDestroyHidukeMessageTask"); }
QZ_HOSTFN(evtCustomEventDestroyHidukeMessageTask, "vp");
GuestAddress evtCustomEventUpdateGameOverTask(KwlnTask*) {
  return static_cast<GuestAddress>(QZPC_PENDING("evtCustomEventUpdateGameOverTask"));
}
QZ_HOSTFN(evtCustomEventUpdateGameOverTask, "ip");
void evtCustomEventDestroyGameOverTask(KwlnTask*) { QZPC_PENDING("evtCustomEventDestroyGameOverTask"); }
QZ_HOSTFN(evtCustomEventDestroyGameOverTask, "vp");
GuestAddress evtCustomEventUpdateHaveSbnuTask(KwlnTask*) {
  return static_cast<GuestAddress>(QZPC_PENDING("evtCustomEventUpdateHaveSbnuTask"));
}
QZ_HOSTFN(evtCustomEventUpdateHaveSbnuTask, "ip");
void evtCustomEventDestroyHaveSbnuTask(KwlnTask*) { QZPC_PENDING("evtCustomEventDestroyHaveSbnuTask"); }
QZ_HOSTFN(evtCustomEventDestroyHaveSbnuTask, "vp");
GuestAddress evtCustomEventUpdateLvupMesHaveSbnuTask(KwlnTask*) {
  return static_cast<GuestAddress>(QZPC_PENDING("evtCustomEventUpdateLvupMesHaveSbnuTask"));
}
QZ_HOSTFN(evtCustomEventUpdateLvupMesHaveSbnuTask, "ip");
void evtCustomEventDestroyLvupMesHaveSbnuTask(KwlnTask*) { QZPC_PENDING("evtCustomEventDestroyLvupMesHaveSbnuTask"); }
QZ_HOSTFN(evtCustomEventDestroyLvupMesHaveSbnuTask, "vp");
GuestAddress evtCustomEventUpdateSbnukoeTask(KwlnTask*) {
  return static_cast<GuestAddress>(QZPC_PENDING("evtCustomEventUpdateSbnukoeTask"));
}
QZ_HOSTFN(evtCustomEventUpdateSbnukoeTask, "ip");
void evtCustomEventDestroySbnukoeTask(KwlnTask*) { QZPC_PENDING("evtCustomEventDestroySbnukoeTask"); }
QZ_HOSTFN(evtCustomEventDestroySbnukoeTask, "vp");

// ---- What the event viewer calls of the scene runtime not built yet ----
void FUN_003890e0(EvtWork*) { QZPC_PENDING("FUN_003890e0"); }
void FUN_00388ff0(EvtWork*) { QZPC_PENDING("FUN_00388ff0"); }
void FUN_00389f40() { QZPC_PENDING("FUN_00389f40"); }
void FUN_00386d50(EvtWork*) { QZPC_PENDING("FUN_00386d50"); }
void FUN_0038a6c0(EvtWork*) { QZPC_PENDING("FUN_0038a6c0"); }
void FUN_0038a730(EvtWork*) { QZPC_PENDING("FUN_0038a730"); }


// ---- The event editor ----
void evtMenuPushPage(int32_t, int32_t, int32_t, EvtWork*) { QZPC_PENDING("evtMenuPushPage"); }
GuestAddress evtMenuUpdateState(KwlnTask*) { return static_cast<GuestAddress>(QZPC_PENDING("evtMenuUpdateState")); }
QZ_HOSTFN(evtMenuUpdateState, "ip");
