// Trap bodies of the battle results and Semblan growth, which are not built yet.
#include "Main/Battle/Result/btl_result.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void func_001fa0d0() { QZPC_PENDING("func_001fa0d0"); }
void brfUpdateFriendEquip() { QZPC_PENDING("brfUpdateFriendEquip"); }
void func_001f1c20(KwlnTask*) { QZPC_PENDING("func_001f1c20"); }
