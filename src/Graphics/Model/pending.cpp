// Trap bodies of the models, which are not built yet.
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_hierarchy.h"
#include "Graphics/Model/mdl_reader.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

int32_t mdlAnimEntryIsPlaceholder(void*, int32_t, int32_t) { return QZPC_PENDING("mdlAnimEntryIsPlaceholder"); }
void mdlAnimSetSpeed(void*, int32_t, float) { QZPC_PENDING("mdlAnimSetSpeed"); }
void mdlAnimSet(void*, int32_t, int32_t, int32_t, int32_t) { QZPC_PENDING("mdlAnimSet"); }
void mdlAnim00318770(void*, int32_t, float) { QZPC_PENDING("mdlAnim00318770"); }
int32_t mdlGetHelperMatrix(uint32_t, uint16_t, SgMatrix*) { return QZPC_PENDING("mdlGetHelperMatrix"); }
void mdlSetAttachedWpnParentMatrix(MdlModel*, const SgMatrix*) { QZPC_PENDING("mdlSetAttachedWpnParentMatrix"); }
void primSphereLine3D(const float*, float, const uint8_t*, int32_t) { QZPC_PENDING("primSphereLine3D"); }
void primCylinderLine3D(const float*, float, float, const uint8_t*, int32_t) { QZPC_PENDING("primCylinderLine3D"); }
void primAxisLine3D(const SgMatrix*, float, int32_t) { QZPC_PENDING("primAxisLine3D"); }
void mdlDraw(void*) { QZPC_PENDING("mdlDraw"); }
uint32_t func_00319490(uint32_t, uint16_t, uint16_t, int16_t, uint32_t) {
  return static_cast<uint32_t>(QZPC_PENDING("func_00319490"));
}
uint32_t func_003192a0(uint32_t, uint16_t, uint16_t, int16_t, const char*, uint32_t) {
  return static_cast<uint32_t>(QZPC_PENDING("func_003192a0"));
}
void mdl003196d0(uint32_t, uint16_t, int32_t) { QZPC_PENDING("mdl003196d0"); }
