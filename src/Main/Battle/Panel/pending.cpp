// Trap bodies of the battle panels' parts not built yet.
#include "Main/Battle/Panel/bcm_panel.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void func_002265d0() { QZPC_PENDING("func_002265d0"); }
void func_00228e40() { QZPC_PENDING("func_00228e40"); }
void func_0022a2b0() { QZPC_PENDING("func_0022a2b0"); }
void func_00224940() { QZPC_PENDING("func_00224940"); }
void func_0022c2d0() { QZPC_PENDING("func_0022c2d0"); }
void func_00223290() { QZPC_PENDING("func_00223290"); }
void func_00227f30() { QZPC_PENDING("func_00227f30"); }
void FUN_002257F0() { QZPC_PENDING("FUN_002257F0"); }
void FUN_00227800() { QZPC_PENDING("FUN_00227800"); }
void FUN_0022C5A0() { QZPC_PENDING("FUN_0022C5A0"); }
void func_0022ae80() { QZPC_PENDING("func_0022ae80"); }
void func_00229b40() { QZPC_PENDING("func_00229b40"); }
void FUN_00225040() { QZPC_PENDING("FUN_00225040"); }
void func_00224150() { QZPC_PENDING("func_00224150"); }
void FUN_002289B0() { QZPC_PENDING("FUN_002289B0"); }
