// Trap bodies of the parts of the game data store that are not built yet.
#include "Main/dat.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

