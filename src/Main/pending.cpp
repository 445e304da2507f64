// Trap bodies of the parts of the game data store that are not built yet.
#include "Main/dat.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void datClearRequestSlots() { QZPC_PENDING("datClearRequestSlots"); }
void datClearSocialLinkDates() { QZPC_PENDING("datClearSocialLinkDates"); }
void datInitSocialLink() { QZPC_PENDING("datInitSocialLink"); }
void datCompendiumInit() { QZPC_PENDING("datCompendiumInit"); }
void datInitSemblan(int32_t) { QZPC_PENDING("datInitSemblan"); }
int32_t datSemblanSetPcSemblan(int32_t, int32_t) { return QZPC_PENDING("datSemblanSetPcSemblan"); }
int32_t func_001755c0() { return QZPC_PENDING("func_001755c0"); }
void datResetTotalBtl() { QZPC_PENDING("datResetTotalBtl"); }
void datClearCharIdBits() { QZPC_PENDING("datClearCharIdBits"); }
void datInitShufflePickCounter() { QZPC_PENDING("datInitShufflePickCounter"); }
void datInitShopStockHistory() { QZPC_PENDING("datInitShopStockHistory"); }
void datClearShopDelivery() { QZPC_PENDING("datClearShopDelivery"); }
void datClearSemblanSlotBits() { QZPC_PENDING("datClearSemblanSlotBits"); }
