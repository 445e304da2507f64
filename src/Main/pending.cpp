// Trap bodies of the game data store, which is not built yet.
#include "Main/dat.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void datAllocHeroEquipmentBag() { QZPC_PENDING("datAllocHeroEquipmentBag"); }
void datSetAuxData(int32_t, int32_t) { QZPC_PENDING("datSetAuxData"); }
void datClearRequestSlots() { QZPC_PENDING("datClearRequestSlots"); }
void datLoadHelpAndItemTables() { QZPC_PENDING("datLoadHelpAndItemTables"); }
