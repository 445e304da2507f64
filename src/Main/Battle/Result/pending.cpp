// Trap bodies of the battle results and Semblan growth, which are not built yet.
#include "Main/Battle/Result/btl_result.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void func_001fc590(uint32_t, uint32_t) { QZPC_PENDING("func_001fc590"); }
int32_t func_001fc720(uint32_t) { return QZPC_PENDING("func_001fc720"); }
