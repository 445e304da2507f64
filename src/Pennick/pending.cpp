// Trap bodies of the dungeon map displays, which are not built yet.
#include "Pennick/w_misc.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void W_Misc_LoadSmapTextures() { QZPC_PENDING("W_Misc_LoadSmapTextures"); }
