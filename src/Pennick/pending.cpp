// Trap bodies of the dungeon map displays, which are not built yet.
#include "Pennick/w_misc.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void W_Misc_LoadSmapTextures() { QZPC_PENDING("W_Misc_LoadSmapTextures"); }
KwlnTask* W_Smap_CreateTask(KwlnTask*, uint64_t) {
  QZPC_PENDING("W_Smap_CreateTask");
  return nullptr;
}
int32_t FUN_0042ba30(KwlnTask*) { return QZPC_PENDING("FUN_0042ba30"); }
void W_Smap_Show(KwlnTask*, int32_t) { QZPC_PENDING("W_Smap_Show"); }
void W_Misc_ResetFollowerAndSmapState() { QZPC_PENDING("W_Misc_ResetFollowerAndSmapState"); }
uint8_t W_Misc_GetUnitThinkMode(uint32_t) { return static_cast<uint8_t>(QZPC_PENDING("W_Misc_GetUnitThinkMode")); }
