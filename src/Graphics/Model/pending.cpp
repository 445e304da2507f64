// Trap bodies of the models, which are not built yet.
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_hierarchy.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void mdlDestroy(void*) { QZPC_PENDING("mdlDestroy"); }
int32_t mdlAnimEntryIsPlaceholder(void*, int32_t, int32_t) { return QZPC_PENDING("mdlAnimEntryIsPlaceholder"); }
void mdlAnimSetSpeed(void*, int32_t, float) { QZPC_PENDING("mdlAnimSetSpeed"); }
void mdlAnimSet(void*, int32_t, int32_t, int32_t, int32_t) { QZPC_PENDING("mdlAnimSet"); }
void mdlAnim00318770(void*, int32_t, float) { QZPC_PENDING("mdlAnim00318770"); }
int32_t mdlGetHelperMatrix(uint32_t, uint16_t, SgMatrix*) { return QZPC_PENDING("mdlGetHelperMatrix"); }
void mdlSetAttachedWpnParentMatrix(MdlModel*, const SgMatrix*) { QZPC_PENDING("mdlSetAttachedWpnParentMatrix"); }
int32_t mdlStreamRead(GuestAddress) { return QZPC_PENDING("mdlStreamRead"); }
void primSphereLine3D(const float*, float, const uint8_t*, int32_t) { QZPC_PENDING("primSphereLine3D"); }
void mdlDraw(void*) { QZPC_PENDING("mdlDraw"); }
void* mdlCreateFromPath(int32_t, int32_t, const char*, int32_t) {
  QZPC_PENDING("mdlCreateFromPath");
  return nullptr;
}
