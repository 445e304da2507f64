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
GuestAddress h_campSkillUpdateSkillDrawTask(KwlnTask*) { return static_cast<GuestAddress>(QZPC_PENDING("h_campSkillUpdateSkillDrawTask")); }
QZ_HOSTFN(h_campSkillUpdateSkillDrawTask, "ip");
void h_campSkillDestroySkillDrawTask(KwlnTask*) { QZPC_PENDING("h_campSkillDestroySkillDrawTask"); }
QZ_HOSTFN(h_campSkillDestroySkillDrawTask, "vp");
GuestAddress h_campComuUpdateDrawTask(KwlnTask*) { return static_cast<GuestAddress>(QZPC_PENDING("h_campComuUpdateDrawTask")); }
QZ_HOSTFN(h_campComuUpdateDrawTask, "ip");
void h_campComuDestroyDrawTask(KwlnTask*) { QZPC_PENDING("h_campComuDestroyDrawTask"); }
QZ_HOSTFN(h_campComuDestroyDrawTask, "vp");
GuestAddress h_campSystemUpdateMenuDrawTask(KwlnTask*) { return static_cast<GuestAddress>(QZPC_PENDING("h_campSystemUpdateMenuDrawTask")); }
QZ_HOSTFN(h_campSystemUpdateMenuDrawTask, "ip");
void h_campSystemDestroyMenuDrawTask(KwlnTask*) { QZPC_PENDING("h_campSystemDestroyMenuDrawTask"); }
QZ_HOSTFN(h_campSystemDestroyMenuDrawTask, "vp");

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
