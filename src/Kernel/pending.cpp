// Trap bodies of the game kernel, which is not built yet.
#include "Kernel/main.h"
#include "Kernel/task.h"
#include "platform/runtime/trap.h"

int jq_retail_main(int, void*) { return QZPC_PENDING("jq_retail_main"); }
void kwlnTaskPrintTrees() { QZPC_PENDING("kwlnTaskPrintTrees"); }
