// Trap bodies of the game data store, which is not built yet.
#include "Main/dat.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void datAllocHeroEquipmentBag() { QZPC_PENDING("datAllocHeroEquipmentBag"); }
void datSetAuxData(int32_t, int32_t) { QZPC_PENDING("datSetAuxData"); }
void datClearRequestSlots() { QZPC_PENDING("datClearRequestSlots"); }
void datLoadHelpAndItemTables() { QZPC_PENDING("datLoadHelpAndItemTables"); }
int32_t datGetFlag(int32_t) { return QZPC_PENDING("datGetFlag"); }
void datSetFlag(int32_t, int32_t) { QZPC_PENDING("datSetFlag"); }
int32_t datGetTime() { return QZPC_PENDING("datGetTime"); }
int32_t datIsFlagSet(int32_t) { return QZPC_PENDING("datIsFlagSet"); }
void datSetFlagOn(int32_t) { QZPC_PENDING("datSetFlagOn"); }
void datClearFlag(int32_t) { QZPC_PENDING("datClearFlag"); }
