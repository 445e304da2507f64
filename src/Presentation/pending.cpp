// Trap bodies of the cut-ins and portraits, which are not built yet.
#include "Presentation/presentation.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

KwlnTask* H_Maestro_CreateTask(KwlnTask*, uint32_t, const char*) {
  QZPC_PENDING("H_Maestro_CreateTask");
  return nullptr;
}
int H_Maestro_FinishedInit(KwlnTask*) { return QZPC_PENDING("H_Maestro_FinishedInit"); }
void H_Maestro_RequestDraw(KwlnTask*) { QZPC_PENDING("H_Maestro_RequestDraw"); }
int H_Maestro_00111cb0(KwlnTask*) { return qzpc_trap("H_Maestro_00111cb0 (no body yet)", 0x111CB0, __builtin_return_address(0)); }
QZ_NATIVE(0x111CB0, H_Maestro_00111cb0, "ip");
void H_Maestro_00111f20(KwlnTask*, int32_t) { qzpc_trap("H_Maestro_00111f20 (no body yet)", 0x111F20, __builtin_return_address(0)); }
QZ_NATIVE(0x111F20, H_Maestro_00111f20, "vpi");
void H_Maestro_SetShouldLoop(KwlnTask*, int32_t) { QZPC_PENDING("H_Maestro_SetShouldLoop"); }
void H_Maestro_SetAlphaMult(KwlnTask*, float) { QZPC_PENDING("H_Maestro_SetAlphaMult"); }
void func_00111ca0(KwlnTask*, int32_t) { qzpc_trap("func_00111ca0 (no body yet)", 0x111CA0, __builtin_return_address(0)); }
QZ_NATIVE(0x111CA0, func_00111ca0, "vpi");
void func_00111f10(KwlnTask*, int32_t) { qzpc_trap("func_00111f10 (no body yet)", 0x111F10, __builtin_return_address(0)); }
QZ_NATIVE(0x111F10, func_00111f10, "vpi");
void H_Maestro_00111c50(KwlnTask*) { qzpc_trap("H_Maestro_00111c50 (no body yet)", 0x111C50, __builtin_return_address(0)); }
QZ_NATIVE(0x111C50, H_Maestro_00111c50, "vp");
