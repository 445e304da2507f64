// Trap bodies of the save importer's parts that are not built yet.
#include "platform/runtime/trap.h"
#include "platform/save/import.h"

void qzsave_import_settings_init() { QZPC_PENDING("qzsave_import_settings_init"); }
