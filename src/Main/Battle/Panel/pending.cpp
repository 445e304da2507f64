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

void bcmPanelInit(void*) { QZPC_PENDING("bcmPanelInit"); }
void bcmPanelDestroy() { QZPC_PENDING("bcmPanelDestroy"); }
void func_0021f150(int32_t) { QZPC_PENDING("func_0021f150"); }
void func_0021f3c0() { QZPC_PENDING("func_0021f3c0"); }
void bcmPanelMoveCursorDown(int32_t) { QZPC_PENDING("bcmPanelMoveCursorDown"); }
void bcmPanelMoveCursorUp(int32_t) { QZPC_PENDING("bcmPanelMoveCursorUp"); }
void bcmPanel00222870() { QZPC_PENDING("bcmPanel00222870"); }
int32_t bcmPanelIsTransitioning() { return QZPC_PENDING("bcmPanelIsTransitioning"); }
void bcmPanelDraw() { QZPC_PENDING("bcmPanelDraw"); }
void func_00221b60() { QZPC_PENDING("func_00221b60"); }
void FUN_0022C0A0() { QZPC_PENDING("FUN_0022C0A0"); }
void FUN_0022C1D0() { QZPC_PENDING("FUN_0022C1D0"); }
