// Trap bodies of the card game, which is not built yet.
#include "Main/Social/card_game.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Main/Social/gc_model.h"

void pscBuildModelMatrix(SgMatrix*, PscModel*) { QZPC_PENDING("pscBuildModelMatrix"); }

#include "Main/Social/sfl_card.h"
#include "Main/Social/sfl_res.h"

void sflCardSetNodePos(int32_t, float*) { QZPC_PENDING("sflCardSetNodePos"); }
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

#include "Main/Social/card_scene.h"

void sflResLoadGroundRasters(const void*) { QZPC_PENDING("sflResLoadGroundRasters"); }
void sflResUpdate() { QZPC_PENDING("sflResUpdate"); }
void sflResShutdown() { QZPC_PENDING("sflResShutdown"); }
void sflGroundUpdate() { QZPC_PENDING("sflGroundUpdate"); }
void sflGroundDraw() { QZPC_PENDING("sflGroundDraw"); }
void sflGroundShutdown() { QZPC_PENDING("sflGroundShutdown"); }
void sflGround0023d240() { QZPC_PENDING("sflGround0023d240"); }
void func_0020c590(PscModel*, int32_t) { QZPC_PENDING("func_0020c590"); }
void func_0020c5f0(PscModel*, int32_t, int32_t) { QZPC_PENDING("func_0020c5f0"); }
void pscModelDraw(PscModel*) { QZPC_PENDING("pscModelDraw"); }
void pscPanelSetColor(PscModel*, const uint8_t*) { QZPC_PENDING("pscPanelSetColor"); }

// The card game's root steps and reward that the battle result calls.
#include "Main/Social/sfl_root.h"

void sflRootRequestGroundArchive(KwlnTask*) { QZPC_PENDING("sflRootRequestGroundArchive"); }
int32_t func_001f4910(KwlnTask*) { return QZPC_PENDING("func_001f4910"); }
void func_001f4930(KwlnTask*) { QZPC_PENDING("func_001f4930"); }
int32_t func_001f4970(KwlnTask*) { return QZPC_PENDING("func_001f4970"); }
int32_t func_001f5810(KwlnTask*) { return QZPC_PENDING("func_001f5810"); }
int32_t brRewardGetExpPercent() { return QZPC_PENDING("brRewardGetExpPercent"); }
void sflResult001f9800(uint16_t*, int32_t*) { QZPC_PENDING("sflResult001f9800"); }

// The card game data unit's words in the executable's data, whose places are not known yet.
#include "Main/Social/sfl_data.h"

const SflCoinRow* sflDataCoinRewardRows(int32_t) {
  QZPC_PENDING("sflDataCoinRewardRows (the coin reward rows in the executable's data)");
  return nullptr;
}
float sflDataCardLowerEdge() {
  return static_cast<float>(QZPC_PENDING("sflDataCardLowerEdge (the card faces' lower edge in the executable's data)"));
}
