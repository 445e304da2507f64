// Trap bodies of the event scene runtime, which is not built yet.
#include "Event/evt_card_effect.h"
#include "Event/evt_custom_event.h"
#include "Event/evt_light.h"
#include "Event/evt_service.h"
#include "Event/evt_viewer.h"
#include "Event/mt_misc.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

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
