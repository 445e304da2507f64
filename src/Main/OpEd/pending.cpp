// Trap bodies of the opening, title and ending, which are not built yet.
#include "Main/OpEd/op_menu.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void opMenuInit(void*) { QZPC_PENDING("opMenuInit"); }
void opMenuShutdown() { QZPC_PENDING("opMenuShutdown"); }
void opMenuStart() { QZPC_PENDING("opMenuStart"); }
void opMenuStop() { QZPC_PENDING("opMenuStop"); }
void opMenuSelectItem(int32_t) { QZPC_PENDING("opMenuSelectItem"); }
void opMenuSelectSecondItem(int32_t) { QZPC_PENDING("opMenuSelectSecondItem"); }
void opMenuShowMainList() { QZPC_PENDING("opMenuShowMainList"); }
void opMenuShowGameList() { QZPC_PENDING("opMenuShowGameList"); }
uint32_t opMenuIsIntroPlaying() {
  QZPC_PENDING("opMenuIsIntroPlaying");
  return 0;
}
void opMenuUpdate() { QZPC_PENDING("opMenuUpdate"); }
void opMenuDrawTitleRasters() { QZPC_PENDING("opMenuDrawTitleRasters"); }
void opMenuDrawTitleSprite() { QZPC_PENDING("opMenuDrawTitleSprite"); }

#include "Main/OpEd/bp_select.h"

void bpSelectInit(void*) { QZPC_PENDING("bpSelectInit"); }
void bpSelectShutdown() { QZPC_PENDING("bpSelectShutdown"); }
void bpSelectShow() { QZPC_PENDING("bpSelectShow"); }
void bpSelectHide() { QZPC_PENDING("bpSelectHide"); }
void bpSelectSetPosition(const float*) { QZPC_PENDING("bpSelectSetPosition"); }
void bpSelectUpdate() { QZPC_PENDING("bpSelectUpdate"); }
void bpSelectDraw() { QZPC_PENDING("bpSelectDraw"); }
