// Trap bodies of the pause menu, which is not built yet.
#include "Camp/camp_menu.h"
#include "Camp/camp_status.h"

#include "platform/runtime/trap.h"

const char* h_camp_getAcademicLevelString(int32_t) {
  QZPC_PENDING("h_camp_getAcademicLevelString");
  return nullptr;
}
const char* h_camp_getCharmLevelString(int32_t) {
  QZPC_PENDING("h_camp_getCharmLevelString");
  return nullptr;
}
const char* h_camp_getCourageLevelString(int32_t) {
  QZPC_PENDING("h_camp_getCourageLevelString");
  return nullptr;
}
KwlnTask* h_campCreateTask(KwlnTask*) {
  QZPC_PENDING("h_campCreateTask");
  return nullptr;
}
KwlnTask* h_campSemblanCreateDispCtlFreeTask(GuestAddress, HCdvdRequest*) {
  QZPC_PENDING("h_campSemblanCreateDispCtlFreeTask");
  return nullptr;
}
KwlnTask* h_campSystemCreateConfigMenuDrawTask(KwlnTask*) {
  QZPC_PENDING("h_campSystemCreateConfigMenuDrawTask");
  return nullptr;
}
