// Trap bodies of the facilities, which are not built yet.
#include "Event/Fcl/fcl.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void fclSpritePackInit(GuestAddress, int32_t) { QZPC_PENDING("fclSpritePackInit"); }
int32_t FUN_0040e390() { return QZPC_PENDING("FUN_0040e390"); }
void fclSpritePackDestroy() { QZPC_PENDING("fclSpritePackDestroy"); }
void fclDrawPackSprite(float, float, float, int32_t, int32_t, int32_t) { QZPC_PENDING("fclDrawPackSprite"); }
void fclDrawPackSpriteEx(float, float, float, int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float) {
  QZPC_PENDING("fclDrawPackSpriteEx");
}
void fclDrawRect(float, float, float, float, float, uint32_t) { QZPC_PENDING("fclDrawRect"); }
void fclDrawTriangle(float, float, float, float, float, float, uint32_t, float, float) { QZPC_PENDING("fclDrawTriangle"); }
void FUN_0041c180(GuestAddress, int32_t, int32_t) { QZPC_PENDING("FUN_0041c180"); }
int32_t FUN_0041c140(int32_t) { return QZPC_PENDING("FUN_0041c140"); }
QZ_HOSTFN(FUN_0041c140, "ii");
void FUN_0040d5b0(int32_t, int32_t, int32_t, int32_t, uint32_t) { QZPC_PENDING("FUN_0040d5b0"); }
GuestAddress FUN_003efef0() { return static_cast<GuestAddress>(QZPC_PENDING("FUN_003efef0")); }
void FUN_0040ec20(float, float, float, uint32_t, int32_t, const char*, int32_t, int32_t, GuestAddress) {
  QZPC_PENDING("FUN_0040ec20");
}
#include "Event/Fcl/fcl_combine.h"

#include "platform/runtime/trap.h"

int32_t fclCombineGetArrivalMessage(int32_t) { return QZPC_PENDING("fclCombineGetArrivalMessage"); }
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
