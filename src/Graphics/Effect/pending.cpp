// Trap bodies of the parts of the effects core and the effect kinds that are not built yet.
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/mdl_effect.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void mdlEffectCrossfadeStep(KwlnTask*) { QZPC_PENDING("mdlEffectUpdateCrossfadeTask (a running crossfade)"); }

void FUN_0034c390(GuestAddress) { qzpc_trap("FUN_0034c390 (no body yet)", 0x34C390, __builtin_return_address(0)); }
QZ_NATIVE(0x34C390, FUN_0034c390, "vi");
void ObjectParticleDraw(GuestAddress) { QZPC_PENDING("ObjectParticleDraw"); }
void ParticleDrawBillboards(GuestAddress) { QZPC_PENDING("ParticleDrawBillboards"); }
void FUN_0034f910(GuestAddress, int32_t) { qzpc_trap("FUN_0034f910 (no body yet)", 0x34F910, __builtin_return_address(0)); }
QZ_NATIVE(0x34F910, FUN_0034f910, "vii");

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
