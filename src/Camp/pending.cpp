// Trap bodies of the pause menu's parts that are not built yet.
#include "Camp/camp_menu.h"
#include "Camp/camp_status.h"
#include "Camp/h_camp.h"
#include "Camp/h_camp_item.h"
#include "Camp/h_camp_system.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"
#include "platform/settings/settings_screen.h"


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
// The settings mode of h_campSystemDrawConfigRecord (elements 3 to 6 and 99 with the settings rows listed).
int32_t h_campSystemDrawConfigSettingsRecord(MixTransition*, GuestAddress*, uint32_t, int32_t, int32_t*) {
  return QZPC_PENDING("h_campSystemDrawConfigRecord (settings mode)");
}
// The settings rows' input; while the settings screen is disabled it never takes the frame's input.
int32_t jqcfgInput(CampSystemWork*) { return jqcfg_enabled() ? QZPC_PENDING("jqcfgInput") : 0; }
