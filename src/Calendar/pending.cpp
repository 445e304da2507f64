// Trap bodies of the calendar and social links, which are not built yet.
#include "Calendar/calendar.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

int func_003bd280() { return qzpc_trap("func_003bd280 (no body yet)", 0x3BD280, __builtin_return_address(0)); }
QZ_NATIVE(0x3BD280, func_003bd280, "i");
int32_t clndGetCurrentWeekDay() { return QZPC_PENDING("clndGetCurrentWeekDay"); }
int32_t clndIsHolidayOrSunday() { return QZPC_PENDING("clndIsHolidayOrSunday"); }
KwlnTask* bootupCheckMemcardCreateTask(KwlnTask*) {
  QZPC_PENDING("bootupCheckMemcardCreateTask");
  return nullptr;
}
KwlnTask* clndCreateTask() {
  QZPC_PENDING("clndCreateTask");
  return nullptr;
}
KwlnTask* clndCreateNewGameTask() {
  QZPC_PENDING("clndCreateNewGameTask");
  return nullptr;
}
KwlnTask* clndCreateRurezCalendarTask(int32_t) {
  QZPC_PENDING("clndCreateRurezCalendarTask");
  return nullptr;
}
