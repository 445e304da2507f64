// Trap bodies of the script processes, which are not built yet.
#include "Script/scrScriptProcess.h"
#include "platform/runtime/trap.h"

void scrScriptProcess(KwlnTask*) { QZPC_PENDING("scrScriptProcess"); }
int32_t scrGetIntPara(int32_t) { return QZPC_PENDING("scrGetIntPara"); }
