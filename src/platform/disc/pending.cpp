// Trap bodies of the disc image layer, which is not built yet.
#include "platform/runtime/trap.h"

