// Trap bodies of the opening, title and ending, which are not built yet.
#include "Main/OpEd/op_menu.h"
#include "Main/OpEd/op_wait.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void opWaitInit(void*) { QZPC_PENDING("opWaitInit"); }
void opWaitShutdown() { QZPC_PENDING("opWaitShutdown"); }
void opWaitStart() { QZPC_PENDING("opWaitStart"); }
void opWaitStop() { QZPC_PENDING("opWaitStop"); }
void opWaitSkipIntro() { QZPC_PENDING("opWaitSkipIntro"); }
void opWaitBeginOutro() { QZPC_PENDING("opWaitBeginOutro"); }
uint32_t opWaitIsIntroRunning() {
  QZPC_PENDING("opWaitIsIntroRunning");
  return 0;
}
uint32_t opWaitIsTimerRunning() {
  QZPC_PENDING("opWaitIsTimerRunning");
  return 0;
}
void opWaitUpdate() { QZPC_PENDING("opWaitUpdate"); }
void opWaitDraw() { QZPC_PENDING("opWaitDraw"); }

#include "Main/OpEd/bp_select.h"

void bpSelectInit(void*) { QZPC_PENDING("bpSelectInit"); }
void bpSelectShutdown() { QZPC_PENDING("bpSelectShutdown"); }
void bpSelectShow() { QZPC_PENDING("bpSelectShow"); }
void bpSelectHide() { QZPC_PENDING("bpSelectHide"); }
void bpSelectSetPosition(const float*) { QZPC_PENDING("bpSelectSetPosition"); }
void bpSelectUpdate() { QZPC_PENDING("bpSelectUpdate"); }
void bpSelectDraw() { QZPC_PENDING("bpSelectDraw"); }
