// Trap bodies of the opening, title and ending, which are not built yet.
#include "Main/OpEd/bp_select.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void bpSelectInit(void*) { QZPC_PENDING("bpSelectInit"); }
void bpSelectShutdown() { QZPC_PENDING("bpSelectShutdown"); }
void bpSelectShow() { QZPC_PENDING("bpSelectShow"); }
void bpSelectHide() { QZPC_PENDING("bpSelectHide"); }
void bpSelectSetPosition(const float*) { QZPC_PENDING("bpSelectSetPosition"); }
void bpSelectUpdate() { QZPC_PENDING("bpSelectUpdate"); }
void bpSelectDraw() { QZPC_PENDING("bpSelectDraw"); }
