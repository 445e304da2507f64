// Trap bodies of the battle panels' parts not built yet.
#include "Main/Battle/Panel/baus_main.h"
#include "Main/Battle/Panel/bcm_panel.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void bausInit(void*) { QZPC_PENDING("bausInit"); }
void bausShutdown() { QZPC_PENDING("bausShutdown"); }
void func_00208b30() { QZPC_PENDING("func_00208b30"); }
void func_002094f0() { QZPC_PENDING("func_002094f0"); }
void func_00209540() { QZPC_PENDING("func_00209540"); }
void func_002095a0() { QZPC_PENDING("func_002095a0"); }

void func_00221b60() { QZPC_PENDING("func_00221b60"); }
void FUN_0022B630() { QZPC_PENDING("FUN_0022B630"); }
void bcmPanelLayoutFrame() { QZPC_PENDING("bcmPanelLayoutFrame"); }
