// Trap bodies of the calendar and social links, which are not built yet.
#include "Calendar/calendar.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

int func_003bd280() { return qzpc_trap("func_003bd280 (no body yet)", 0x3BD280, __builtin_return_address(0)); }
QZ_NATIVE(0x3BD280, func_003bd280, "i");
int32_t clndGetCurrentWeekDay() { return QZPC_PENDING("clndGetCurrentWeekDay"); }
int32_t clndIsHolidayOrSunday() { return QZPC_PENDING("clndIsHolidayOrSunday"); }
int32_t clndIsDateInRange(int32_t, int32_t, int32_t, int32_t) { return QZPC_PENDING("clndIsDateInRange"); }
int32_t clndGetMonthFromDaysSinceApr5(int32_t) { return QZPC_PENDING("clndGetMonthFromDaysSinceApr5"); }
int32_t clndGetDayOfMonthFromDaysSinceApr5(int32_t) { return QZPC_PENDING("clndGetDayOfMonthFromDaysSinceApr5"); }


#include "Calendar/comu_table.h"

int32_t clndGetCurrentMonth() { return QZPC_PENDING("clndGetCurrentMonth"); }
int32_t clndGetCurrentDay() { return QZPC_PENDING("clndGetCurrentDay"); }
int32_t clndGetDaysSinceStartFromDate(int32_t, int32_t) { return QZPC_PENDING("clndGetDaysSinceStartFromDate"); }
int32_t FUN_003be8e0(int32_t, uint8_t*) { return QZPC_PENDING("FUN_003be8e0"); }
int32_t comuEventExecStep(uint8_t*, int32_t*, int32_t) { return QZPC_PENDING("comuEventExecStep"); }
int32_t FUN_003bffa0(int32_t*) { return QZPC_PENDING("FUN_003bffa0"); }
int32_t FUN_003beab0(int32_t, int32_t, int32_t*) { return QZPC_PENDING("FUN_003beab0"); }
int32_t FUN_003bded0(int32_t) { return QZPC_PENDING("FUN_003bded0"); }
int32_t FUN_003beca0(int32_t*) { return QZPC_PENDING("FUN_003beca0"); }
GuestAddress FUN_003bee80(int32_t, int32_t*) { return static_cast<GuestAddress>(QZPC_PENDING("FUN_003bee80")); }
const char* comuGetEventPlaceName(int32_t) {
  QZPC_PENDING("comuGetEventPlaceName");
  return nullptr;
}
const char* comuGetLinkTitle(int32_t) {
  QZPC_PENDING("comuGetLinkTitle");
  return nullptr;
}
KwlnTask* comuTimerCreateRevMailSeqTask(KwlnTask*, int32_t) {
  QZPC_PENDING("comuTimerCreateRevMailSeqTask");
  return nullptr;
}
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
void func_0017f8d0() { QZPC_PENDING("func_0017f8d0"); }
KwlnTask* nowLoadingCreateTask(KwlnTask*) {
  QZPC_PENDING("nowLoadingCreateTask");
  return nullptr;
}
void nowLoadingRequestFadeOut(KwlnTask*) { QZPC_PENDING("nowLoadingRequestFadeOut"); }
void clndTimeLimit(int32_t) { QZPC_PENDING("clndTimeLimit"); }
int32_t W_TimeLimit_GetSeconds() { return QZPC_PENDING("W_TimeLimit_GetSeconds"); }
