// Trap bodies of the battle panels' parts not built yet.
#include "Main/Battle/Panel/bcm_panel.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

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
