// Trap bodies of the models, which are not built yet.
#include "Graphics/Model/mdl.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void mdlClearListTails() { QZPC_PENDING("mdlClearListTails"); }
void PrimInterpRegister() { QZPC_PENDING("PrimInterpRegister"); }

void mdlDestroy(void*) { QZPC_PENDING("mdlDestroy"); }
SgMatrix* mdlGetMatrix(void*) { return reinterpret_cast<SgMatrix*>(uintptr_t(QZPC_PENDING("mdlGetMatrix"))); }
void* mdlGetClumpFrame(void*) { return reinterpret_cast<void*>(uintptr_t(QZPC_PENDING("mdlGetClumpFrame"))); }
void mdlTranslate(void*, const float*, int32_t) { QZPC_PENDING("mdlTranslate"); }
void mdlRotate(void*, const float*, float, int32_t) { QZPC_PENDING("mdlRotate"); }
void mdlScale(void*, const float*, int32_t) { QZPC_PENDING("mdlScale"); }
int32_t mdlAnimEntryIsPlaceholder(void*, int32_t, int32_t) { return QZPC_PENDING("mdlAnimEntryIsPlaceholder"); }
void mdlAnimSetSpeed(void*, int32_t, float) { QZPC_PENDING("mdlAnimSetSpeed"); }
void mdlAnimSet(void*, int32_t, int32_t, int32_t, int32_t) { QZPC_PENDING("mdlAnimSet"); }
void mdlAnim00318770(void*, int32_t, float) { QZPC_PENDING("mdlAnim00318770"); }
uint8_t* mdlGetColor(void*) { return reinterpret_cast<uint8_t*>(uintptr_t(QZPC_PENDING("mdlGetColor"))); }
void mdlSetColor(void*, const uint8_t*) { QZPC_PENDING("mdlSetColor"); }
void mdlSetSpecialTransparency(void*) { QZPC_PENDING("mdlSetSpecialTransparency"); }
void mdlClearSpecialTransparency(void*) { QZPC_PENDING("mdlClearSpecialTransparency"); }
