// Trap bodies of the guest library, which is not built yet.
#include "platform/guestlib/heap.h"
#include "platform/runtime/trap.h"

int qzpc_heap_init(void*, uint32_t) { return QZPC_PENDING("qzpc_heap_init"); }
