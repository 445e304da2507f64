// Trap bodies of the card game, which is not built yet.
#include "Main/Social/card_game.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Main/Social/gc_model.h"


#include "Main/Social/sfl_card.h"
#include "Main/Social/sfl_res.h"

void sflGroundInit(void*) { QZPC_PENDING("sflGroundInit"); }

#include "Main/Social/card_scene.h"

void sflGroundUpdate() { QZPC_PENDING("sflGroundUpdate"); }
void sflGroundDraw() { QZPC_PENDING("sflGroundDraw"); }
void sflGroundShutdown() { QZPC_PENDING("sflGroundShutdown"); }
void sflGround0023d240() { QZPC_PENDING("sflGround0023d240"); }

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

const float* sflCardTurnAxis() {
  QZPC_PENDING("sflCardTurnAxis (the axis of the cards' first half turn in the executable's data)");
  return nullptr;
}
