// Trap bodies of the pause menu's parts that are not built yet.
#include "Camp/camp_menu.h"
#include "Camp/camp_status.h"
#include "Camp/h_camp.h"
#include "Camp/h_camp_system.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

// ---- Task bodies of the menu's companions and sub-screens ----
GuestAddress h_campSkillUpdateSkillDrawTask(KwlnTask*) { return static_cast<GuestAddress>(QZPC_PENDING("h_campSkillUpdateSkillDrawTask")); }
QZ_HOSTFN(h_campSkillUpdateSkillDrawTask, "ip");
void h_campSkillDestroySkillDrawTask(KwlnTask*) { QZPC_PENDING("h_campSkillDestroySkillDrawTask"); }
QZ_HOSTFN(h_campSkillDestroySkillDrawTask, "vp");
GuestAddress h_campUpdateNewItemTask(KwlnTask*) { return static_cast<GuestAddress>(QZPC_PENDING("h_campUpdateNewItemTask")); }
QZ_HOSTFN(h_campUpdateNewItemTask, "ip");
void h_campItemDestroyNewItemTask(KwlnTask*) { QZPC_PENDING("h_campItemDestroyNewItemTask"); }
QZ_HOSTFN(h_campItemDestroyNewItemTask, "vp");
GuestAddress h_campComuUpdateDrawTask(KwlnTask*) { return static_cast<GuestAddress>(QZPC_PENDING("h_campComuUpdateDrawTask")); }
QZ_HOSTFN(h_campComuUpdateDrawTask, "ip");
void h_campComuDestroyDrawTask(KwlnTask*) { QZPC_PENDING("h_campComuDestroyDrawTask"); }
QZ_HOSTFN(h_campComuDestroyDrawTask, "vp");

// ---- System page: the pages' element drawers, the settings rows, the old-document texts ----
int32_t h_campSystemDrawFusionSpellRecord(MixTransition*, GuestAddress*, int32_t, int32_t, int32_t) {
  return qzpc_trap("h_campSystemDrawFusionSpellRecord (no body yet)", 0x156240, __builtin_return_address(0));
}
QZ_NATIVE(0x156240, h_campSystemDrawFusionSpellRecord, "ippiii");
int32_t h_campSystemDrawQuestRecord(MixTransition*, GuestAddress*, uint32_t, int32_t) {
  return qzpc_trap("h_campSystemDrawQuestRecord (no body yet)", 0x156F80, __builtin_return_address(0));
}
QZ_NATIVE(0x156F80, h_campSystemDrawQuestRecord, "ippii");
int32_t h_campSystemDrawCalendarRecord(MixTransition*, GuestAddress*, uint32_t, int32_t, int32_t) {
  return qzpc_trap("h_campSystemDrawCalendarRecord (no body yet)", 0x1599F0, __builtin_return_address(0));
}
QZ_NATIVE(0x1599F0, h_campSystemDrawCalendarRecord, "ippiii");
int32_t h_campSystemDrawConfigSettingsRecord(MixTransition*, GuestAddress*, uint32_t, int32_t, int32_t*) {
  return QZPC_PENDING("h_campSystemDrawConfigSettingsRecord");
}
int32_t jqcfgInput(CampSystemWork*) { return QZPC_PENDING("jqcfgInput"); }
// The old-document text table lies in the executable's data; its place is not known yet.
GuestAddress h_campSystemGetOldDocumentTable() {
  return static_cast<GuestAddress>(QZPC_PENDING("h_campSystemGetOldDocumentTable"));
}
