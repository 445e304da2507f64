// Trap bodies of the battle panels' parts not built yet.
#include "Main/Battle/Panel/bcm_panel.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void func_00221b60() { QZPC_PENDING("func_00221b60"); }
void FUN_0022B630() { QZPC_PENDING("FUN_0022B630"); }
void bcmPanelLayoutFrame() { QZPC_PENDING("bcmPanelLayoutFrame"); }
