// Trap bodies of the input layer, which is not built yet.
#include "platform/pad/input_script.h"
#include "platform/runtime/trap.h"

int qzpc_input_script_active() { return QZPC_PENDING("qzpc_input_script_active"); }
void qzpc_input_script_log_line(const char*) { QZPC_PENDING("qzpc_input_script_log_line"); }
