// Trap bodies of the effects core, which is not built yet.
#include "Graphics/Effect/mdl_effect.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void mdlEffectInit() { QZPC_PENDING("mdlEffectInit"); }
KwlnTask* AfPackCreateAfterEffectRenderTask() {
  QZPC_PENDING("AfPackCreateAfterEffectRenderTask");
  return nullptr;
}

void* FUN_0034fcd0(const void*) {
  return reinterpret_cast<void*>(uintptr_t(qzpc_trap("FUN_0034fcd0 (no body yet)", 0x34FCD0, __builtin_return_address(0))));
}
QZ_NATIVE(0x34FCD0, FUN_0034fcd0, "pp");
void FUN_0034fcf0(void*) { qzpc_trap("FUN_0034fcf0 (no body yet)", 0x34FCF0, __builtin_return_address(0)); }
QZ_NATIVE(0x34FCF0, FUN_0034fcf0, "vp");
void FUN_0034fd30(void*) { qzpc_trap("FUN_0034fd30 (no body yet)", 0x34FD30, __builtin_return_address(0)); }
QZ_NATIVE(0x34FD30, FUN_0034fd30, "vp");
void func_0034fd70(void*, int32_t) { qzpc_trap("func_0034fd70 (no body yet)", 0x34FD70, __builtin_return_address(0)); }
QZ_NATIVE(0x34FD70, func_0034fd70, "vpi");
void FUN_0034ff70(void*, float) { qzpc_trap("FUN_0034ff70 (no body yet)", 0x34FF70, __builtin_return_address(0)); }
QZ_NATIVE(0x34FF70, FUN_0034ff70, "vpx");
void mdlEffectSetChildPositionVec(void*, const float*) { QZPC_PENDING("mdlEffectSetChildPositionVec"); }
void mdlEffectSetPackedColor(void*, const uint8_t*) { QZPC_PENDING("mdlEffectSetPackedColor"); }

void FUN_0034fd10(void*) { qzpc_trap("FUN_0034fd10 (no body yet)", 0x34FD10, __builtin_return_address(0)); }
QZ_NATIVE(0x34FD10, FUN_0034fd10, "vp");
void mdlEffectSetMatrixPose(void*, const SgMatrix*) { QZPC_PENDING("mdlEffectSetMatrixPose"); }
void mdlEffectBuildObjectMatrix(void*, SgMatrix*) { QZPC_PENDING("mdlEffectBuildObjectMatrix"); }
void mdlEffectGetPackedColor(void*, uint8_t*) { QZPC_PENDING("mdlEffectGetPackedColor"); }
void mdlEffectSeqStart(int32_t, int32_t) { QZPC_PENDING("mdlEffectSeqStart"); }
void mdlEffectSeqStop() { QZPC_PENDING("mdlEffectSeqStop"); }

void* FUN_0034fd50(void*) {
  return reinterpret_cast<void*>(uintptr_t(qzpc_trap("FUN_0034fd50 (no body yet)", 0x34FD50, __builtin_return_address(0))));
}
QZ_NATIVE(0x34FD50, FUN_0034fd50, "pp");
void* AfPackCreate(const void*, GuestAddress) {
  QZPC_PENDING("AfPackCreate");
  return nullptr;
}
void AfPackMarkDirty(void*) { QZPC_PENDING("AfPackMarkDirty"); }
void AfPackRefreshEndpoints(void*) { QZPC_PENDING("AfPackRefreshEndpoints"); }
void AfPackRelease(void*) { QZPC_PENDING("AfPackRelease"); }
void AfPackSetColor(void*, uint32_t) { QZPC_PENDING("AfPackSetColor"); }
