// Trap bodies of the battle core, which is not built yet.
#include "Battle/btl_boot.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void btlBootInit() { QZPC_PENDING("btlBootInit"); }

#include "Battle/btl_script.h"

int32_t datScriptIsCurrent(ScrProcessRecord*) { return QZPC_PENDING("datScriptIsCurrent"); }
