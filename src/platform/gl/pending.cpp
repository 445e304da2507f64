// Trap bodies of the parts of GL drawing not built yet.
#include "platform/gl/atomic.h"
#include "platform/gl/device.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void qzgl_im3d_context_lost() { QZPC_PENDING("qzgl_im3d_context_lost"); }
int qzgl_im3d_transform(const void*, int32_t, const void*) { return QZPC_PENDING("qzgl_im3d_transform"); }
void qzgl_im3d_end() { QZPC_PENDING("qzgl_im3d_end"); }
int qzgl_im3d_draw(int32_t, const uint16_t*, int32_t) { return QZPC_PENDING("qzgl_im3d_draw"); }
