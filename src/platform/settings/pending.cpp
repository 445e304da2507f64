// Trap bodies of settings and support, which are not built yet.
#include <cstdlib>
#include <cstring>

#include "platform/runtime/trap.h"
#include "platform/settings/settings.h"

void qzsettings_init() { QZPC_PENDING("qzsettings_init"); }

#include "platform/settings/jq_platform.h"
#include "platform/runtime/bindings.h"

void jq_platform_init() { QZPC_PENDING("jq_platform_init"); }
