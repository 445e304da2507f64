// Trap bodies of the card game, which is not built yet.
#include "Main/Social/card_game.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Main/Social/gc_model.h"


#include "Main/Social/sfl_card.h"
#include "Main/Social/sfl_res.h"


#include "Main/Social/card_scene.h"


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

// The card table ground's light rings and sparkles, bursts and dust effect.
#include "Main/Social/sfl_ground.h"

void sfl_ground_step_bands(SflGroundWork*) { QZPC_PENDING("sfl_ground_step_bands (the ground's burst band counter)"); }
void sfl_ground_update_glow(SflGroundWork*) { QZPC_PENDING("sfl_ground_update_glow (the ground's burst glow)"); }
void sfl_ground_update_streaks(SflGroundWork*) { QZPC_PENDING("sfl_ground_update_streaks (the ground's burst streaks and bands)"); }
void sfl_ground_draw_streaks(SflGroundWork*) { QZPC_PENDING("sfl_ground_draw_streaks (the ground's burst streaks)"); }
void sfl_ground_draw_glow_and_bands(SflGroundWork*) { QZPC_PENDING("sfl_ground_draw_glow_and_bands (the ground's burst glow and bands)"); }
