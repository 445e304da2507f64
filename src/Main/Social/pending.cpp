// Trap bodies of the card game's units that are not built yet.
#include "Main/Social/gc_model.h"

#include "platform/runtime/trap.h"

void pscBuildModelMatrix(SgMatrix*, PscModel*) { QZPC_PENDING("pscBuildModelMatrix"); }
