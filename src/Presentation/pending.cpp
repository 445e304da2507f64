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

#include "Presentation/sbn_efect.h"

// The battle cut-in effects.
KwlnTask* func_001166a0(KwlnTask*, int32_t, int32_t) {
  QZPC_PENDING("func_001166a0");
  return nullptr;
}
int32_t func_00116760(KwlnTask*) { return QZPC_PENDING("func_00116760"); }
void func_00116780(KwlnTask*) { QZPC_PENDING("func_00116780"); }
int32_t func_001167c0(KwlnTask*, int32_t) { return QZPC_PENDING("func_001167c0"); }
void H_Maestro_RequestEndSbnEfect0(KwlnTask*) { QZPC_PENDING("H_Maestro_RequestEndSbnEfect0"); }
KwlnTask* func_00116e20(KwlnTask*, int32_t) {
  QZPC_PENDING("func_00116e20");
  return nullptr;
}
int32_t func_00116ed0(KwlnTask*) { return QZPC_PENDING("func_00116ed0"); }
void func_00116ef0(KwlnTask*) { QZPC_PENDING("func_00116ef0"); }
int32_t func_00116f10() { return QZPC_PENDING("func_00116f10"); }
int32_t func_00116f30(KwlnTask*) { return QZPC_PENDING("func_00116f30"); }
void func_00116f50(KwlnTask*) { QZPC_PENDING("func_00116f50"); }
int32_t H_Maestro_GetSbnEfect1Frame(KwlnTask*) { return QZPC_PENDING("H_Maestro_GetSbnEfect1Frame"); }
KwlnTask* h_sbnmixefcCreateBtlEscEfectDrawTask(KwlnTask*, int32_t) {
  QZPC_PENDING("h_sbnmixefcCreateBtlEscEfectDrawTask");
  return nullptr;
}
int32_t h_sbnmixefcIsBtlEscEfectReady(KwlnTask*) { return QZPC_PENDING("h_sbnmixefcIsBtlEscEfectReady"); }
void h_sbnmixefcStartBtlEscEfect(KwlnTask*) { QZPC_PENDING("h_sbnmixefcStartBtlEscEfect"); }
int32_t h_sbnmixefcIsBtlEscEfectHeld(KwlnTask*) { return QZPC_PENDING("h_sbnmixefcIsBtlEscEfectHeld"); }
void h_sbnmixefcReleaseBtlEscEfect(KwlnTask*) { QZPC_PENDING("h_sbnmixefcReleaseBtlEscEfect"); }
int32_t h_sbnmixefcGetBtlEscEfectFrame(KwlnTask*) { return QZPC_PENDING("h_sbnmixefcGetBtlEscEfectFrame"); }
int32_t func_0018f0a0() { return QZPC_PENDING("func_0018f0a0"); }
