// Trap bodies of the battle results and Semblan growth, which are not built yet.
#include "Main/Battle/Result/btl_result.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void func_001fc590(uint32_t, uint32_t) { QZPC_PENDING("func_001fc590"); }
int32_t func_001fc720(uint32_t) { return QZPC_PENDING("func_001fc720"); }

#include "Battle/btl_main_state_calls.h"

KwlnTask* brRootStartBattleResult(BtlResultRecord*) {
  QZPC_PENDING("brRootStartBattleResult");
  return nullptr;
}
void brRootBeginResult(KwlnTask*) { QZPC_PENDING("brRootBeginResult"); }
int32_t brRootIsResultActive(KwlnTask*) { return QZPC_PENDING("brRootIsResultActive"); }
void func_001f1b20(KwlnTask*) { QZPC_PENDING("func_001f1b20"); }
int32_t func_001f1b40(KwlnTask*) { return QZPC_PENDING("func_001f1b40"); }
int32_t func_001f1f40() { return QZPC_PENDING("func_001f1f40"); }
