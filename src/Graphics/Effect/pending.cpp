// Trap bodies of the parts of the effects core and the effect kinds that are not built yet.
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_flare.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_particle.h"
#include "Graphics/Effect/mdl_effect.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void FUN_0034c390(GuestAddress) { qzpc_trap("FUN_0034c390 (no body yet)", 0x34C390, __builtin_return_address(0)); }
QZ_NATIVE(0x34C390, FUN_0034c390, "vi");
void ObjectParticleDraw(GuestAddress) { QZPC_PENDING("ObjectParticleDraw"); }
void ParticleDrawBillboards(GuestAddress) { QZPC_PENDING("ParticleDrawBillboards"); }
void FUN_0034f910(GuestAddress, int32_t) { qzpc_trap("FUN_0034f910 (no body yet)", 0x34F910, __builtin_return_address(0)); }
QZ_NATIVE(0x34F910, FUN_0034f910, "vii");

void mdlEffectSeqStart(int32_t, int32_t) { QZPC_PENDING("mdlEffectSeqStart"); }
void mdlEffectSeqStop() { QZPC_PENDING("mdlEffectSeqStop"); }

// The particle kind's per-tick slots.
int32_t ParticleAdvanceEmitterAndProject(GuestAddress) { return QZPC_PENDING("ParticleAdvanceEmitterAndProject"); }
QZ_PATCH(0x69BE58, ParticleAdvanceEmitterAndProject, "ii");
int32_t ParticleAdvanceEmitterAndUpdate(GuestAddress) { return QZPC_PENDING("ParticleAdvanceEmitterAndUpdate"); }
QZ_PATCH(0x69BE5C, ParticleAdvanceEmitterAndUpdate, "ii");
int32_t ParticleProjectVerticesUnitScale(GuestAddress) { return QZPC_PENDING("ParticleProjectVerticesUnitScale"); }
QZ_PATCH(0x69BE60, ParticleProjectVerticesUnitScale, "ii");
void ParticleResetEmitterTicks(GuestAddress) { QZPC_PENDING("ParticleResetEmitterTicks"); }
QZ_PATCH(0x69BE70, ParticleResetEmitterTicks, "vi");
void ParticleSetEmitterPosition(GuestAddress, const float*) { QZPC_PENDING("ParticleSetEmitterPosition"); }
QZ_PATCH(0x69BE74, ParticleSetEmitterPosition, "vip");
void ParticleSetEmitterRotation(GuestAddress, const float*) { QZPC_PENDING("ParticleSetEmitterRotation"); }
QZ_PATCH(0x69BE78, ParticleSetEmitterRotation, "vip");
void mdlEffectSetScaleAndNotify(GuestAddress, float) { QZPC_PENDING("mdlEffectSetScaleAndNotify"); }
QZ_PATCH(0x69BE7C, mdlEffectSetScaleAndNotify, "vix");

// Where the lens flares' set table and quad indices lie in the console data.
EffFlareTables effFlareDataTables() {
  QZPC_PENDING("effFlareDataTables (the flare-set table and the flare quad indices)");
  return EffFlareTables{};
}
