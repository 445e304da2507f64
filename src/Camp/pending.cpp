// Trap bodies of the pause menu's parts that are not built yet.
#include "Camp/camp_menu.h"
#include "Camp/camp_status.h"
#include "Camp/h_camp.h"
#include "Camp/h_camp_item.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

KwlnTask* h_campSystemCreateConfigMenuDrawTask(KwlnTask*) {
  QZPC_PENDING("h_campSystemCreateConfigMenuDrawTask");
  return nullptr;
}

// ---- Task bodies of the menu's companions and sub-screens ----
GuestAddress h_campSystemUpdateMenuDrawTask(KwlnTask*) { return static_cast<GuestAddress>(QZPC_PENDING("h_campSystemUpdateMenuDrawTask")); }
QZ_HOSTFN(h_campSystemUpdateMenuDrawTask, "ip");
void h_campSystemDestroyMenuDrawTask(KwlnTask*) { QZPC_PENDING("h_campSystemDestroyMenuDrawTask"); }
QZ_HOSTFN(h_campSystemDestroyMenuDrawTask, "vp");

// The social-link screen's card names: a table of text words in the game data whose address is
// not known yet.
const char* h_campComuCardName(int32_t) {
  QZPC_PENDING("h_campComuCardName");
  return nullptr;
}

// ---- The item screen's element drawers ----
int32_t h_campItemDrawRecord(MixTransition*, uint32_t, CampItemWork*) { return QZPC_PENDING("h_campItemDrawRecord"); }
QZ_NATIVE(0x145520, h_campItemDrawRecord, "ipip");
int32_t h_campItemDrawEquipmentRecord(MixTransition*, uint32_t, CampItemWork*) {
  return QZPC_PENDING("h_campItemDrawEquipmentRecord");
}
QZ_NATIVE(0x148880, h_campItemDrawEquipmentRecord, "ipip");
int32_t h_campItemDrawKeyItemRecord(MixTransition*, uint32_t, CampItemWork*) {
  return QZPC_PENDING("h_campItemDrawKeyItemRecord");
}
QZ_NATIVE(0x14C290, h_campItemDrawKeyItemRecord, "ipip");
