// Trap bodies of the event scene runtime, which is not built yet.
#include "Event/evt_card_effect.h"
#include "Event/evt_custom_event.h"
#include "Event/evt_light.h"
#include "Event/evt_menu.h"
#include "Event/evt_service.h"
#include "Event/evt_viewer.h"
#include "Event/mt_misc.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

// ---- The event editor ----

// ---- The event editor's pages not built yet ----
#define EVT_PENDING_PAGE(name) \
  int32_t name(int32_t, int32_t, EvtWork*) { return static_cast<int32_t>(QZPC_PENDING(#name)); }
EVT_PENDING_PAGE(FUN_0037b5d0)
EVT_PENDING_PAGE(FUN_00367190)
EVT_PENDING_PAGE(FUN_00373700)
EVT_PENDING_PAGE(FUN_003674b0)
#undef EVT_PENDING_PAGE

// ---- The editor's value windows not built yet ----
GuestAddress evtMenuOpenFieldNoWindow(EvtWork*) { return static_cast<GuestAddress>(QZPC_PENDING("evtMenuOpenFieldNoWindow")); }
GuestAddress evtMenuOpenPcControlWindow(EvtWork*) { return static_cast<GuestAddress>(QZPC_PENDING("evtMenuOpenPcControlWindow")); }
GuestAddress evtMenuOpenUseCounterWindow(EvtWork*) { return static_cast<GuestAddress>(QZPC_PENDING("evtMenuOpenUseCounterWindow")); }
GuestAddress evtMenuOpenSpuFileWindow(EvtWork*, int32_t) { return static_cast<GuestAddress>(QZPC_PENDING("evtMenuOpenSpuFileWindow")); }
GuestAddress evtMenuOpenLightWindow(EvtWork*) { return static_cast<GuestAddress>(QZPC_PENDING("evtMenuOpenLightWindow")); }
GuestAddress evtMenuOpenBustupWindow(EvtWork*, GuestAddress) { return static_cast<GuestAddress>(QZPC_PENDING("evtMenuOpenBustupWindow")); }
GuestAddress evtMenuOpenEffectCreateWindow(EvtWork*) { return static_cast<GuestAddress>(QZPC_PENDING("evtMenuOpenEffectCreateWindow")); }
GuestAddress evtMenuOpenEffectMoveWindow(EvtWork*) { return static_cast<GuestAddress>(QZPC_PENDING("evtMenuOpenEffectMoveWindow")); }
GuestAddress evtMenuOpenEffectAlphaWindow(EvtWork*, int32_t, int32_t, int32_t) {
  return static_cast<GuestAddress>(QZPC_PENDING("evtMenuOpenEffectAlphaWindow"));
}
GuestAddress evtMenuOpenUnitPickWindow(EvtWork*, int32_t, int32_t) { return static_cast<GuestAddress>(QZPC_PENDING("evtMenuOpenUnitPickWindow")); }
GuestAddress evtMenuOpenUnitAlphaWindow(EvtWork*, int32_t, int32_t, int32_t) {
  return static_cast<GuestAddress>(QZPC_PENDING("evtMenuOpenUnitAlphaWindow"));
}
GuestAddress evtMenuOpenUnitScaleWindow(EvtWork*, int32_t, float) { return static_cast<GuestAddress>(QZPC_PENDING("evtMenuOpenUnitScaleWindow")); }
GuestAddress evtMenuOpenPadActWindow(EvtWork*, int32_t, int32_t, int32_t, int32_t) {
  return static_cast<GuestAddress>(QZPC_PENDING("evtMenuOpenPadActWindow"));
}
GuestAddress FUN_00386130(EvtWork*, const float*, const float*) { return static_cast<GuestAddress>(QZPC_PENDING("FUN_00386130")); }
GuestAddress FUN_00386310(EvtWork*) { return static_cast<GuestAddress>(QZPC_PENDING("FUN_00386310")); }
GuestAddress FUN_00386230(EvtWork*, const float*, const float*) { return static_cast<GuestAddress>(QZPC_PENDING("FUN_00386230")); }
