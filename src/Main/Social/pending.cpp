// Trap bodies of the card game, which is not built yet.
#include "Main/Social/card_game.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Main/Social/gc_model.h"

void pscBuildModelMatrix(SgMatrix*, PscModel*) { QZPC_PENDING("pscBuildModelMatrix"); }

#include "Main/Social/sfl_card.h"
#include "Main/Social/sfl_res.h"

void sflCardSetNodePos(int32_t, float*) { QZPC_PENDING("sflCardSetNodePos"); }
SflCardNode* sflCardFindNodeById(int32_t) {
  QZPC_PENDING("sflCardFindNodeById");
  return nullptr;
}
void sflCardApplyGlobalAlpha(float, SflCardNode*) { QZPC_PENDING("sflCardApplyGlobalAlpha"); }
SgRaster* sflResGetBaseRaster(int32_t) {
  QZPC_PENDING("sflResGetBaseRaster");
  return nullptr;
}
SgRaster* sflResGetGroundRaster(int32_t) {
  QZPC_PENDING("sflResGetGroundRaster");
  return nullptr;
}
void sflResInit(void*) { QZPC_PENDING("sflResInit"); }
void sflGroundInit(void*) { QZPC_PENDING("sflGroundInit"); }
