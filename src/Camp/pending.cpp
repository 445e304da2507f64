// Trap bodies of the pause menu's parts that are not built yet.
#include "Camp/camp_menu.h"
#include "Camp/camp_status.h"
#include "Camp/h_camp.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

KwlnTask* h_campSystemCreateConfigMenuDrawTask(KwlnTask*) {
  QZPC_PENDING("h_campSystemCreateConfigMenuDrawTask");
  return nullptr;
}

// ---- Task bodies of the menu's companions and sub-screens ----
GuestAddress h_campUpdateNewItemTask(KwlnTask*) { return static_cast<GuestAddress>(QZPC_PENDING("h_campUpdateNewItemTask")); }
QZ_HOSTFN(h_campUpdateNewItemTask, "ip");
void h_campItemDestroyNewItemTask(KwlnTask*) { QZPC_PENDING("h_campItemDestroyNewItemTask"); }
QZ_HOSTFN(h_campItemDestroyNewItemTask, "vp");
GuestAddress h_campComuUpdateDrawTask(KwlnTask*) { return static_cast<GuestAddress>(QZPC_PENDING("h_campComuUpdateDrawTask")); }
QZ_HOSTFN(h_campComuUpdateDrawTask, "ip");
void h_campComuDestroyDrawTask(KwlnTask*) { QZPC_PENDING("h_campComuDestroyDrawTask"); }
QZ_HOSTFN(h_campComuDestroyDrawTask, "vp");
GuestAddress h_campSystemUpdateMenuDrawTask(KwlnTask*) { return static_cast<GuestAddress>(QZPC_PENDING("h_campSystemUpdateMenuDrawTask")); }
QZ_HOSTFN(h_campSystemUpdateMenuDrawTask, "ip");
void h_campSystemDestroyMenuDrawTask(KwlnTask*) { QZPC_PENDING("h_campSystemDestroyMenuDrawTask"); }
QZ_HOSTFN(h_campSystemDestroyMenuDrawTask, "vp");
