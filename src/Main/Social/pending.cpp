// Trap bodies of the card game, which is not built yet.
#include "Main/Social/card_game.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Main/Social/gc_model.h"


#include "Main/Social/sfl_card.h"
#include "Main/Social/sfl_res.h"


#include "Main/Social/card_scene.h"


// The card game's round logic and reward.
#include "Main/Social/sfl_root.h"

int32_t sflRootDoubleChance(int32_t) {
  return QZPC_PENDING("sflRootDoubleChance (the further-round chances in the executable's data)");
}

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

