// Trap bodies of the event scene runtime, which is not built yet.
#include "Event/evt_card_effect.h"
#include "Event/evt_custom_event.h"
#include "Event/evt_light.h"
#include "Event/evt_service.h"
#include "Event/evt_viewer.h"
#include "Event/mt_misc.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

// ---- The event editor ----
void evtMenuPushPage(int32_t, int32_t, int32_t, EvtWork*) { QZPC_PENDING("evtMenuPushPage"); }
GuestAddress evtMenuUpdateState(KwlnTask*) { return static_cast<GuestAddress>(QZPC_PENDING("evtMenuUpdateState")); }
QZ_HOSTFN(evtMenuUpdateState, "ip");
