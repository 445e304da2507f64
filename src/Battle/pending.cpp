// Trap bodies of the battle functions that are not built yet: none is left.
#include "platform/runtime/trap.h"
