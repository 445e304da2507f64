// Trap bodies of the facilities, which are not built yet.
#include "Event/Fcl/fcl_combine.h"

#include "platform/runtime/trap.h"

int32_t fclCombineGetArrivalMessage(int32_t) { return QZPC_PENDING("fclCombineGetArrivalMessage"); }
