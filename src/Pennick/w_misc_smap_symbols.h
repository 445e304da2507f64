// The mini-map's symbols: the follower symbols with their halo, the enemy symbols with the
// reaper's pulse, the script markers, floor objects and teleport pad, and the sparkles that flare
// around a follower fighting a solo battle. (The drawers and the sparkle reset and cycle are declared in w_misc_smap_draw.h, the
// follower queries in w_misc.h.)
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Draws one sparkle of frame 13 centred on (px + w/4 + dx, py + h/4 + dy), grown and faded by its
// counter t (0 to 20). The position is two f32, x in the low half; the first argument is not used.
void W_Misc_DrawSmapPartySparkle(int32_t unused, uint64_t position, int32_t dx, int32_t dy, int32_t t);

// Script command 415 SET_SMAP_MARKER (entry, kind, world x, world z): 1, done at once.
int32_t W_Misc_ScrCmd_SET_SMAP_MARKER();

// The symbol drawers' calls into the sprite records, the random source, the status table and
// the distance test, behind one replaceable table: the program uses their own functions, tests
// put recorders in their place.
struct SmapSymbolCalls {
  GuestAddress (*make_sprite)(GuestAddress predecessor, GuestAddress set, int32_t frame);  // campD8MakeSprite
  void (*set_sprite)(GuestAddress sprite, int32_t setStates);                              // campD8SetSprite
  void (*submit_sprite)(GuestAddress sprite);                                              // campD8SubmitSprite
  float (*sprite_width)(GuestAddress sprite);                                              // func_001126b0
  float (*sprite_height)(GuestAddress sprite);                                             // func_00112740
  uint32_t (*random)();                                                                    // SgpRandom
  uint32_t (*bad_status)(int32_t character);  // datGetBadStatusNoDown
  int32_t (*within_dist)(GuestAddress a, GuestAddress b, float distance);  // Q_FldEvent_AreUnitsWithinDist
};
const SmapSymbolCalls& smap_symbol_calls();
const SmapSymbolCalls& smap_symbol_default_calls();
void W_Misc_UseSmapSymbolCalls(const SmapSymbolCalls* calls);  // null: the program's own
