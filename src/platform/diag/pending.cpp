// Trap bodies of the diagnostics that are not built yet.
#include "platform/diag/diag.h"
#include "platform/diag/pending.h"
#include "platform/runtime/trap.h"

void qzdiag_start_run(const char*) { QZPC_PENDING("qzdiag_startup"); }
int qzlat_start_trace() { return QZPC_PENDING("qzlat_install"); }
void qzpc_fpu_state_log(const char*) { QZPC_PENDING("qzpc_fpu_state_log"); }
