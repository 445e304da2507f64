// Trap bodies of the facilities, which are not built yet.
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
