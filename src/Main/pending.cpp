// Trap bodies of the parts of the game data store that are not built yet.
#include "Main/dat.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void datClearRequestSlots() { QZPC_PENDING("datClearRequestSlots"); }
void datLoadHelpAndItemTables() { QZPC_PENDING("datLoadHelpAndItemTables"); }
void datClearSocialLinkDates() { QZPC_PENDING("datClearSocialLinkDates"); }
void datInitSocialLink() { QZPC_PENDING("datInitSocialLink"); }
void datCompendiumInit() { QZPC_PENDING("datCompendiumInit"); }
void datInitSemblan(int32_t) { QZPC_PENDING("datInitSemblan"); }
int32_t datSemblanSetPcSemblan(int32_t, int32_t) { return QZPC_PENDING("datSemblanSetPcSemblan"); }
int32_t func_001755c0() { return QZPC_PENDING("func_001755c0"); }
void datSetEquipmentId(int32_t, int32_t, int32_t) { QZPC_PENDING("datSetEquipmentId"); }
void datSetEquipPairId(int32_t, int32_t, int32_t) { QZPC_PENDING("datSetEquipPairId"); }
void datSetEquipPairValue(int32_t, int32_t, int32_t) { QZPC_PENDING("datSetEquipPairValue"); }
void datSetItemCount(int32_t, int32_t, int32_t) { QZPC_PENDING("datSetItemCount"); }
void datClearPartySavedEquipments() { QZPC_PENDING("datClearPartySavedEquipments"); }
void datSetEquipPresetLevel(int32_t, int32_t) { QZPC_PENDING("datSetEquipPresetLevel"); }
int32_t datCreateEquipmentPlain(int32_t, DatEquipEntry*) { return QZPC_PENDING("datCreateEquipmentPlain"); }
int32_t datAddHeroEquipment(const DatEquipEntry*) { return QZPC_PENDING("datAddHeroEquipment"); }
void datResetTotalBtl() { QZPC_PENDING("datResetTotalBtl"); }
void datClearCharIdBits() { QZPC_PENDING("datClearCharIdBits"); }
void datInitShufflePickCounter() { QZPC_PENDING("datInitShufflePickCounter"); }
void datInitShopStockHistory() { QZPC_PENDING("datInitShopStockHistory"); }
void datClearShopDelivery() { QZPC_PENDING("datClearShopDelivery"); }
void datClearSemblanSlotBits() { QZPC_PENDING("datClearSemblanSlotBits"); }
void datSemblanInit(DatSemblan*, int32_t) { QZPC_PENDING("datSemblanInit"); }
void FUN_0017cd30(const DatSemblan*) { QZPC_PENDING("FUN_0017cd30"); }
