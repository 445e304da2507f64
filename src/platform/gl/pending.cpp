// Trap bodies of the GL renderer core, which is not built yet.
#include "platform/gl/gs_render_state.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

int SgpGsRenderStateSet(int32_t, uint32_t) { return QZPC_PENDING("SgpGsRenderStateSet"); }

#include "platform/gl/gl_context.h"

int qzgl_context_apply_settings() { return QZPC_PENDING("qzgl_context_apply_settings"); }

// The widescreen widening of a camera's view window between its begin and end update.
void qzgl_aspect_camera_begin(void*) { QZPC_PENDING("qzgl_aspect_camera_begin"); }
void qzgl_aspect_camera_end(void*) { QZPC_PENDING("qzgl_aspect_camera_end"); }
