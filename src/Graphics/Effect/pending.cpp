// Trap bodies of the effects core, which is not built yet.
#include "Graphics/Effect/mdl_effect.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void mdlEffectInit() { QZPC_PENDING("mdlEffectInit"); }
KwlnTask* AfPackCreateAfterEffectRenderTask() {
  QZPC_PENDING("AfPackCreateAfterEffectRenderTask");
  return nullptr;
}
