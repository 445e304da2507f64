// Trap bodies of the battle command menu and its small panels, which are not built yet.
#include "Main/Battle/Cmd/bcm_main.h"
#include "Main/Battle/Cmd/bp_cmd.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

