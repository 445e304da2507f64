// Trap bodies of the facilities, which are not built yet.
#include "Event/Fcl/fcl.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Event/Fcl/fcl_combine.h"

#include "platform/runtime/trap.h"

#include "Event/Fcl/fcl_shop.h"

#include "platform/runtime/trap.h"

int32_t fclShopRequestWantsEnemyDefeat(int32_t, int32_t) { return QZPC_PENDING("fclShopRequestWantsEnemyDefeat"); }
int32_t FUN_00403740(int32_t) { return QZPC_PENDING("FUN_00403740"); }
int32_t FUN_00403130(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return QZPC_PENDING("FUN_00403130");
}
int32_t FUN_00403220(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return QZPC_PENDING("FUN_00403220");
}
void* fclShopCreateBuyList(int32_t, int32_t) {
  QZPC_PENDING("fclShopCreateBuyList");
  return nullptr;
}
void FUN_003eff00(int32_t, DatStockSnapshot*) { QZPC_PENDING("FUN_003eff00"); }
void fclShopCreateTasks(uint32_t) { QZPC_PENDING("fclShopCreateTasks"); }
int32_t fclShopIsActive() { return QZPC_PENDING("fclShopIsActive"); }

#include "Event/Fcl/ps_status.h"

KwlnTask* psStatusStart(KwlnTask*, int32_t, int16_t, int16_t) {
  QZPC_PENDING("psStatusStart");
  return nullptr;
}
void psStatusSetPreview(KwlnTask*, const DatSemblan*, const void*) { QZPC_PENDING("psStatusSetPreview"); }
void psStatusSetSemblanTint(KwlnTask*, int32_t) { QZPC_PENDING("psStatusSetSemblanTint"); }
void psStatusSetStateON(KwlnTask*, uint32_t) { QZPC_PENDING("psStatusSetStateON"); }
void psStatusSetLabelMode(KwlnTask*, int32_t) { QZPC_PENDING("psStatusSetLabelMode"); }
int32_t psStatusIsLoaded(KwlnTask*) { return QZPC_PENDING("psStatusIsLoaded"); }
void psStatusSetPreviewSemblan(KwlnTask*, const DatSemblan*) { QZPC_PENDING("psStatusSetPreviewSemblan"); }
void psStatusSetStateOFF(KwlnTask*, uint32_t) { QZPC_PENDING("psStatusSetStateOFF"); }

#include "Event/Fcl/ps_model.h"

KwlnTask* psModelCreateTask(KwlnTask*, int32_t) {
  QZPC_PENDING("psModelCreateTask");
  return nullptr;
}
void psModelSetSemblan(KwlnTask*, int32_t) { QZPC_PENDING("psModelSetSemblan"); }
int32_t func_003cdc80(KwlnTask*) { return QZPC_PENDING("func_003cdc80"); }
void FUN_003cde00(KwlnTask*, int32_t) { QZPC_PENDING("FUN_003cde00"); }
