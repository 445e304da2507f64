// Trap bodies of the models, which are not built yet.
#include "Graphics/Model/mdl.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void mdlClearListTails() { QZPC_PENDING("mdlClearListTails"); }
void PrimInterpRegister() { QZPC_PENDING("PrimInterpRegister"); }
