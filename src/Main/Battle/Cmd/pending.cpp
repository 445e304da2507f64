// Trap bodies of the battle command menu and its small panels, which are not built yet.
#include "Main/Battle/Cmd/bcm_main.h"
#include "Main/Battle/Cmd/bp_cmd.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void bcmBuildOperationRows() { QZPC_PENDING("bcmBuildOperationRows"); }
void FUN_00204480() { QZPC_PENDING("FUN_00204480"); }
void FUN_00204BE0() { QZPC_PENDING("FUN_00204BE0"); }
void FUN_00204CC0() { QZPC_PENDING("FUN_00204CC0"); }
void bcmUpdateOperationRows() { QZPC_PENDING("bcmUpdateOperationRows"); }
void bcmUpdateTacticsList() { QZPC_PENDING("bcmUpdateTacticsList"); }
void bcmUpdateSupportList() { QZPC_PENDING("bcmUpdateSupportList"); }
