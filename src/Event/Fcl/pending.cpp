// Trap bodies of the shop facilities, which are not built yet.
#include "Event/Fcl/fcl_shop.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void fclShopCreateTasks(uint32_t) { QZPC_PENDING("fclShopCreateTasks"); }
int32_t fclShopIsActive() { return QZPC_PENDING("fclShopIsActive"); }
