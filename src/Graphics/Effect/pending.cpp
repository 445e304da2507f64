// Trap bodies of the parts of the effects core and the effect kinds that are not built yet.
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_emitter.h"
#include "Graphics/Effect/eff_flare.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_particle.h"
#include "Graphics/Effect/eff_screen_quad.h"
#include "Graphics/Effect/mdl_effect.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

