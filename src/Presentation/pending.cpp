// Trap bodies of the cut-ins and portraits, which are not built yet.
#include "Presentation/presentation.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"
