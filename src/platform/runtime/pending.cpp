// Trap bodies for runtime functions that are not built yet: the program links and stops
// clearly at the first call.
#include "platform/runtime/pending.h"

#include "platform/runtime/trap.h"

void qzdt_work_note() { QZPC_PENDING("qzdt_work_note"); }
int qzdt_sub_update() { return QZPC_PENDING("qzdt_sub_update"); }
