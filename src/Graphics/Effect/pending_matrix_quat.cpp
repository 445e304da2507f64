// Trap body of the effect maths' matrix-to-quaternion conversion, which is built with the keyed
// tracks and is not built yet.
#include "Graphics/Effect/eff_misc.h"

#include "platform/runtime/trap.h"

void effMiscMatrixToQuatVU(const float*) { QZPC_PENDING("effMiscMatrixToQuatVU"); }
