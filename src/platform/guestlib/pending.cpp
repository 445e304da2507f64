// Trap bodies of the guest library, which is not built yet.
#include "platform/runtime/trap.h"

