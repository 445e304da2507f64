// Trap bodies of the parts of GL drawing not built yet.
#include "platform/gl/device.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void qzgl_atomic_context_lost() { QZPC_PENDING("qzgl_atomic_context_lost"); }
