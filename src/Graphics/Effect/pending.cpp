// Trap bodies of the parts of the effects core and the effect kinds that are not built yet.
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_emitter.h"
#include "Graphics/Effect/eff_flare.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_particle.h"
#include "Graphics/Effect/mdl_effect.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void FUN_0034f910(GuestAddress, int32_t) { qzpc_trap("FUN_0034f910 (no body yet)", 0x34F910, __builtin_return_address(0)); }
QZ_NATIVE(0x34F910, FUN_0034f910, "vii");

// Where the lens flares' set table and quad indices lie in the console data.
EffFlareTables effFlareDataTables() {
  QZPC_PENDING("effFlareDataTables (the flare-set table and the flare quad indices)");
  return EffFlareTables{};
}
