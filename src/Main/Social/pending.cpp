// Trap bodies of the card game, which is not built yet.
#include "Main/Social/card_game.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Main/Social/gc_model.h"

void pscBuildModelMatrix(SgMatrix*, PscModel*) { QZPC_PENDING("pscBuildModelMatrix"); }
