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

// The card game's root steps and reward that the battle result calls.
#include "Main/Social/sfl_root.h"

void sflRootRequestGroundArchive(KwlnTask*) { QZPC_PENDING("sflRootRequestGroundArchive"); }
int32_t func_001f4910(KwlnTask*) { return QZPC_PENDING("func_001f4910"); }
void func_001f4930(KwlnTask*) { QZPC_PENDING("func_001f4930"); }
int32_t func_001f4970(KwlnTask*) { return QZPC_PENDING("func_001f4970"); }
int32_t func_001f5810(KwlnTask*) { return QZPC_PENDING("func_001f5810"); }
int32_t brRewardGetExpPercent() { return QZPC_PENDING("brRewardGetExpPercent"); }
void sflResult001f9800(uint16_t*, int32_t*) { QZPC_PENDING("sflResult001f9800"); }
