// Trap bodies of the GL renderer core, which is not built yet.
#include "platform/gl/gs_render_state.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

int SgpGsRenderStateSet(int32_t, uint32_t) { return QZPC_PENDING("SgpGsRenderStateSet"); }

#include "platform/gl/gl_context.h"

int qzgl_context_apply_settings() { return QZPC_PENDING("qzgl_context_apply_settings"); }
