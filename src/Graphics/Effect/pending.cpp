// Trap bodies of the parts of the effects core and the effect kinds that are not built yet.
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/mdl_effect.h"

#include "platform/runtime/bindings.h"
#include "Graphics/Effect/eff_misc.h"
#include "platform/runtime/trap.h"

void mdlEffectCrossfadeStep(KwlnTask*) { QZPC_PENDING("mdlEffectUpdateCrossfadeTask (a running crossfade)"); }
void AfPackRunPacks() { QZPC_PENDING("AfPackUpdateAfterEffectRenderTask (packs in the list)"); }

void FUN_0034c390(GuestAddress) { qzpc_trap("FUN_0034c390 (no body yet)", 0x34C390, __builtin_return_address(0)); }
QZ_NATIVE(0x34C390, FUN_0034c390, "vi");
void ObjectParticleDraw(GuestAddress) { QZPC_PENDING("ObjectParticleDraw"); }
void ParticleDrawBillboards(GuestAddress) { QZPC_PENDING("ParticleDrawBillboards"); }
void FUN_0034f910(GuestAddress, int32_t) { qzpc_trap("FUN_0034f910 (no body yet)", 0x34F910, __builtin_return_address(0)); }
QZ_NATIVE(0x34F910, FUN_0034f910, "vii");

void mdlEffectSeqStart(int32_t, int32_t) { QZPC_PENDING("mdlEffectSeqStart"); }
void mdlEffectSeqStop() { QZPC_PENDING("mdlEffectSeqStop"); }

void* AfPackCreate(const void*, GuestAddress) {
  QZPC_PENDING("AfPackCreate");
  return nullptr;
}
void AfPackMarkDirty(void*) { QZPC_PENDING("AfPackMarkDirty"); }
void AfPackRefreshEndpoints(void*) { QZPC_PENDING("AfPackRefreshEndpoints"); }
void AfPackRelease(void*) { QZPC_PENDING("AfPackRelease"); }
void AfPackSetColor(void*, uint32_t) { QZPC_PENDING("AfPackSetColor"); }
void AfPackReleaseByOwner(GuestAddress) { QZPC_PENDING("AfPackReleaseByOwner"); }
void effMiscMatrixToQuatVU(const float*) { QZPC_PENDING("effMiscMatrixToQuatVU"); }
