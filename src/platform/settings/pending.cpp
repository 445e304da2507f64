// Trap bodies of settings and support, which are not built yet.
#include "platform/runtime/trap.h"
#include "platform/settings/settings.h"

void qzsettings_init() { QZPC_PENDING("qzsettings_init"); }
